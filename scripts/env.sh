# Environment shared by the setup, test and run scripts (sourced, not run).
#   . scripts/env.sh         the user's own Wine prefix (scripts/run, the program as a user runs it)
#   . scripts/env.sh tests   the tests' prefix (scripts/test, scripts/screens, the benchmarks)
# What can be made again (the cross-built codecs, fonts, logs, the tests'
# prefix) lives in a cache folder outside the clone; the user's prefix, which
# holds the program's settings (its registry) and data (memories, tasks,
# recordings in its Documents folder), lives in the user's data folder, never
# in the cache. HALVEX_WINEPREFIX names another prefix for either.
HALVEX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export HALVEX_CACHE=${HALVEX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/halvex}
export HALVEX_DATA=${HALVEX_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/halvex}
export HALVEX_USER_PREFIX=$HALVEX_DATA/wine
export HALVEX_TEST_PREFIX=$HALVEX_CACHE/test-wine
if [ "${1:-}" = tests ]; then
  export WINEPREFIX=${HALVEX_WINEPREFIX:-$HALVEX_TEST_PREFIX}
else
  export WINEPREFIX=${HALVEX_WINEPREFIX:-$HALVEX_USER_PREFIX}
fi
export WINEARCH=win64
# Wine's own messages stay off, except the errors of the loader's channels: a
# process that dies while it starts (a DLL it cannot load, an address range
# it cannot map) otherwise leaves only its parent's "could not be started".
export WINEDEBUG=${WINEDEBUG:--all,err+module,err+process,err+virtual}
# Tests see one locale and code page everywhere (Wine maps it to code page 1252).
export LC_ALL=C.UTF-8 LANG=C.UTF-8 TZ=UTC
# Sound: without a sound card, ALSA's null device is the default output, so
# waveOut opens a real device and the sound code runs.
export ALSA_CONFIG_PATH="$HALVEX_ROOT/scripts/alsa-null.conf"
mkdir -p "$HALVEX_CACHE"
