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
    local n=77
    while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    HALVEX_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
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
  for _ in $(seq 50); do
    pgrep -f 'explorer.exe /desktop' >/dev/null && break
    sleep 0.1
  done
}
