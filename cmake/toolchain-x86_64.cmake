# Cross-compiling for x86_64 Windows with the posix-thread mingw-w64 compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
include(${CMAKE_CURRENT_LIST_DIR}/halvex-cache.cmake)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${HALVEX_CODEC_DIR}/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under the 64-bit loader itself. The `wine` command starts the
# 32-bit loader wherever both are installed (Debian's does), which cannot load
# a 64-bit program: it starts start.exe instead, which creates the program as
# its child, one more process start per test that can fail on its own.
find_program(HALVEX_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(HALVEX_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HALVEX_WINE64})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
