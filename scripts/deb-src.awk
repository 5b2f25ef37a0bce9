# Reads apt's source files (one-line *.list files and deb822 *.sources
# files) and writes the deb-src entries that Debian's archive lacks: one for
# each suite that has a "deb" entry on a debian.org mirror and no "deb-src"
# entry anywhere, copied from the "deb" entry (so its options and Signed-By
# key match and apt sees no conflicting values). A suite that already has
# sources gets nothing, so apt never sees a target twice.
#   awk -v list_out=FILE -v sources_out=FILE -f deb-src.awk <source files>
# One-line entries go to list_out, deb822 stanzas to sources_out; a file
# gets no bytes when nothing of its kind is missing.

function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
function key(uri, suite) { sub(/\/+$/, "", uri); return uri " " suite }

# deb822 stanzas ----------------------------------------------------------
function stanza_reset() { st_n = 0; st_field = ""; delete st_line; delete st_of; delete st_val }
function stanza_end(   n, i, types, is_deb, is_src, nu, uris, ns, suites, u, s) {
  if (st_n == 0) return
  if (tolower(trim(st_val["enabled"])) != "no") {
    n = split(trim(st_val["types"]), types, /[ \t]+/)
    is_deb = is_src = 0
    for (i = 1; i <= n; i++) { if (types[i] == "deb") is_deb = 1; if (types[i] == "deb-src") is_src = 1 }
    nu = split(trim(st_val["uris"]), uris, /[ \t]+/)
    ns = split(trim(st_val["suites"]), suites, /[ \t]+/)
    if (is_src)
      for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) have[key(uris[u], suites[s])] = 1
    if (is_deb && st_val["uris"] ~ /debian\.org/) {
      kept++
      kept_n[kept] = st_n
      for (i = 1; i <= st_n; i++) { kept_line[kept, i] = st_line[i]; kept_of[kept, i] = st_of[i] }
      kept_uris[kept] = trim(st_val["uris"]); kept_suites[kept] = trim(st_val["suites"])
    }
  }
  stanza_reset()
}
# Prints kept stanza k for one of its URIs (all when uri is ""), with the
# suites in missing (all when it equals the stanza's own list).
function stanza_print(k, uri, missing,   i, f) {
  out = ""
  for (i = 1; i <= kept_n[k]; i++) {
    f = kept_of[k, i]
    if (f == "types" || (f == "suites" && missing != kept_suites[k]) || (f == "uris" && uri != "")) {
      if (kept_line[k, i] ~ /^[ \t]/) continue   # continuation of a replaced field
      if (f == "types") out = out "Types: deb-src\n"
      else if (f == "suites") out = out "Suites: " missing "\n"
      else out = out "URIs: " uri "\n"
    } else {
      out = out kept_line[k, i] "\n"
    }
  }
  printf "%s\n", out > sources_out
}

BEGIN { stanza_reset() }
FNR == 1 { stanza_end(); deb822 = (FILENAME ~ /\.sources$/) }

deb822 {
  if ($0 ~ /^[ \t]*$/) { stanza_end(); next }
  st_n++; st_line[st_n] = $0
  if ($0 ~ /^#/) { st_of[st_n] = ""; next }
  if ($0 ~ /^[ \t]/) { st_of[st_n] = st_field; st_val[st_field] = st_val[st_field] " " $0; next }
  st_field = tolower(substr($0, 1, index($0, ":") - 1))
  st_of[st_n] = st_field
  st_val[st_field] = substr($0, index($0, ":") + 1)
  next
}

# One-line entries: type [options] uri suite components...
{
  line = $0
  sub(/#.*/, "", line)
  if (line !~ /^[ \t]*deb(-src)?[ \t]/) next
  line = trim(line)
  type = substr(line, 1, index(line, " ") - 1)
  if (type == "") type = substr(line, 1, index(line, "\t") - 1)
  rest = trim(substr(line, length(type) + 1))
  fields = rest
  if (fields ~ /^\[/) fields = trim(substr(fields, index(fields, "]") + 1))
  split(fields, f, /[ \t]+/)
  if (type == "deb-src") { have[key(f[1], f[2])] = 1; next }
  if (f[1] ~ /debian\.org/) { ones++; one_key[ones] = key(f[1], f[2]); one_rest[ones] = rest }
}

END {
  stanza_end()
  printf "" > list_out
  printf "" > sources_out
  for (i = 1; i <= ones; i++)
    if (!(one_key[i] in have)) { print "deb-src " one_rest[i] > list_out; have[one_key[i]] = 1 }
  for (k = 1; k <= kept; k++) {
    nu = split(kept_uris[k], uris, /[ \t]+/)
    ns = split(kept_suites[k], suites, /[ \t]+/)
    for (u = 1; u <= nu; u++) {
      missing = ""
      for (s = 1; s <= ns; s++)
        if (!(key(uris[u], suites[s]) in have)) { missing = missing (missing == "" ? "" : " ") suites[s]; have[key(uris[u], suites[s])] = 1 }
      if (missing != "") stanza_print(k, nu > 1 ? uris[u] : "", missing)
    }
  }
}
