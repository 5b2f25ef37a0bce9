# Test-session helpers (sourced): one persistent wineserver for the prefix,
# so each test executable starts Wine in well under a second, and an Xvfb
# display of our own when none is set. Both are stopped on exit.
halvex_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${HALVEX_XVFB_PID:-}" ]; then kill "$HALVEX_XVFB_PID" 2>/dev/null || true; fi
}

halvex_session_start() {
  trap halvex_session_stop EXIT
  if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display itself and writes its number once it accepts
    # connections: a number free in this /tmp may still be taken by a server
    # of another root (a chroot, a container) sharing the abstract sockets.
    local dir n=
    dir=$(mktemp -d)
    mkfifo "$dir/display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
    HALVEX_XVFB_PID=$!
    read -r -t 30 n <"$dir/display" || true
    rm -rf "$dir"
    if [ -z "$n" ]; then
      echo "session: Xvfb did not start" >&2
      return 1
    fi
    export DISPLAY=":$n"
  fi
  # Keep the server alive between test executables, and start Wine's own
  # services (device manager, explorer) here, detached from every test's
  # output: a service started by the first test would hold its output pipe
  # open and ctest would wait on it until the time limit.
  wineserver -p >/dev/null 2>&1 || true
  timeout 120 wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  timeout 120 wine 'C:\windows\syswow64\cmd.exe' /c exit </dev/null >/dev/null 2>&1 || true
  # The virtual desktop is held open for the whole session: left to itself,
  # explorer ends with the last window and the next GUI test would start it
  # again, tied to that test's output.
  setsid wine explorer.exe /desktop=Default,1600x1000 </dev/null >/dev/null 2>&1 &
  # Other prefixes may have desktops of their own on this machine: wait for
  # the explorer whose environment names this prefix.
  for _ in $(seq 50); do
    halvex_desktop_running && break
    sleep 0.1
  done
}

halvex_desktop_running() {
  local pid
  for pid in $(pgrep -u "$(id -u)" -if 'system32.explorer\.exe /desktop'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
