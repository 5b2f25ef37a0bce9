#!/bin/sh
# Reads the plain files that the writer test left in $1 with sox: the
# header (channels, rate, encoding, length) and a few sample values.
set -eu
dir=$1
fail() { echo "sox check: $*" >&2; exit 1; }
expect() {  # file field value: a line of what sox tells of the input, read as a wave file
  info=$(sox -V3 -t wav "$1" -n 2>&1) || fail "sox cannot read $1: $info"
  got=$(printf '%s\n' "$info" | sed -n "s/^$2 *: *//p" | head -1)
  [ "$got" = "$3" ] || fail "$1: sox gives $2 '$got', expected '$3'"
}
points() {  # file count: the length sox finds, in points
  got=$(sox -V3 -t wav "$1" -n 2>&1 | sed -n 's/^Duration.*= \([0-9]*\) samples.*/\1/p' | head -1)
  [ "$got" = "$2" ] || fail "$1: sox finds '$got' points, expected $2"
}
# value of sample (row) $3, column $4 (1 = first channel) of $1, read as type $2
value() {
  sox -t "$2" "$1" -t dat - 2>/dev/null | awk -v row="$3" -v col="$4" '!/^;/ { if (n++ == row) { print $(col + 1); exit } }'
}
near() {  # got expected label
  awk -v g="$1" -v e="$2" 'BEGIN { d = g - e; if (d < 0) d = -d; exit !(g != "" && d < 1e-6) }' ||
    fail "$3: sox reads '$1', expected $2"
}

a=$dir/audio.wav
expect "$a" Channels 1
expect "$a" "Sample Rate" 48000
expect "$a" Precision 25-bit
expect "$a" "Sample Encoding" "32-bit Floating Point PCM"
points "$a" 4800
near "$(value "$a" wav 0 1)" -0.5 "audio.wav sample 0"
near "$(value "$a" wav 75 1)" 0.25 "audio.wav sample 75"
near "$(value "$a" wav 4799 1)" 0.49 "audio.wav sample 4799"

d=$dir/iq.ddc
expect "$d" Channels 2
expect "$d" "Sample Rate" 50000
expect "$d" "Sample Encoding" "32-bit Signed Integer PCM"
expect "$d" Precision 32-bit
points "$d" 5000
near "$(value "$d" wav 100 1)" 0.0030517578125 "iq.ddc I of pair 100"
near "$(value "$d" wav 100 2)" -0.0030517578125 "iq.ddc Q of pair 100"
near "$(value "$d" wav 4999 1)" 0.152557373046875 "iq.ddc I of pair 4999"
echo "sox check: audio.wav and iq.ddc read as written"
