# Environment shared by the setup, test and run scripts (sourced, not run).
# Everything machine-wide lives in one cache folder outside the clone.
HALVEX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export HALVEX_CACHE=${HALVEX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/halvex}
export WINEPREFIX=${HALVEX_WINEPREFIX:-$HALVEX_CACHE/wine}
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
