# The machine-wide cache that scripts/setup fills (cross-built codec and
# benchmark libraries): $HALVEX_CACHE when set, else the place scripts/env.sh
# gives it, so a plain CMake run without that environment finds it too.
if(DEFINED ENV{HALVEX_CACHE} AND NOT "$ENV{HALVEX_CACHE}" STREQUAL "")
  set(HALVEX_CACHE_DIR "$ENV{HALVEX_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(HALVEX_CACHE_DIR "$ENV{XDG_CACHE_HOME}/halvex")
else()
  set(HALVEX_CACHE_DIR "$ENV{HOME}/.cache/halvex")
endif()

# The codec libraries (libogg, libvorbis) scripts/setup builds, one folder
# per triplet under a link named after how they are built: a tree never
# links a set built another way, whichever set-up ran last on the machine.
# scripts/setup makes the same link.
set(HALVEX_CODEC_DIR "${HALVEX_CACHE_DIR}/deps/codecs-o3-sse2")
