# Test helpers: GoogleTest from Debian's source tree, built with the target
# toolchain, and one ctest entry (one Wine start) per test executable.
enable_testing()
set(HALVEX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# GoogleTest looks for Python for its own tests, which are not built here:
# without Python installed it would report it as missing on every configure.
set(CMAKE_DISABLE_FIND_PACKAGE_Python ON)
add_subdirectory(${HALVEX_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
unset(CMAKE_DISABLE_FIND_PACKAGE_Python)

# Every test program links this: a crash ends it at once with the exception's
# code as its exit status and a report on its output (tests/support).
add_library(halvex_crash_exit OBJECT ${CMAKE_SOURCE_DIR}/tests/support/crashexit.c)

include(${CMAKE_CURRENT_LIST_DIR}/HalvexTestOutput.cmake)

# halvex_guard_test(<test> [PROGRAM <target>])
# Gives a registered test the output check, and the program it runs (a target
# of this tree) the crash exit.
function(halvex_guard_test name)
  cmake_parse_arguments(G "" "PROGRAM" "" ${ARGN})
  set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "${HALVEX_TEST_FAILURE_OUTPUT}")
  if(G_PROGRAM)
    target_link_libraries(${G_PROGRAM} PRIVATE halvex_crash_exit)
  endif()
endfunction()

# halvex_add_test(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>] [GUI] [SERIAL])
# Builds <name>.exe and registers it; ctest runs it through Wine. GUI tests
# share one desktop, where only one window can hold the foreground, so they
# never run at the same time as each other. SERIAL tests stream in real time
# and measure rates, so they run with the machine to themselves. A source
# file that contains HALVEX_GUI_TEST or HALVEX_SERIAL_TEST (in a comment) is
# marked so without naming it here.
function(halvex_add_test name)
  cmake_parse_arguments(T "GUI;SERIAL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  foreach(src IN LISTS T_SOURCES)
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    else()
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(EXISTS ${path})
      file(STRINGS ${path} gui_marker REGEX "HALVEX_GUI_TEST" LIMIT_COUNT 1)
      file(STRINGS ${path} serial_marker REGEX "HALVEX_SERIAL_TEST" LIMIT_COUNT 1)
      if(gui_marker)
        set(T_GUI ON)
      endif()
      if(serial_marker)
        set(T_SERIAL ON)
      endif()
    endif()
  endforeach()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  halvex_guard_test(${name} PROGRAM ${name})
  if(T_GUI)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK halvex_desktop)
  endif()
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# halvex_glob_tests(<prefix> <dir> LIBS <targets...>)
# Every <dir>/test_<family>.cpp becomes the test executable <prefix>_<family>,
# so a new test family is one new file and no edit of a shared list.
function(halvex_glob_tests prefix dir)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/test_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "^test_" "" family ${stem})
    halvex_add_test(${prefix}_${family} SOURCES ${src} LIBS ${T_LIBS})
  endforeach()
endfunction()
