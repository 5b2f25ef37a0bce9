// The two executable names of the multi-receiver host program: the program
// takes a parent process of either name as its host, and the host stand-in
// is built under these names.
#pragma once

// Ten characters each; compared without regard to case.
constexpr const char* kHostProgramNames[2] = {"ZtqHub.exe", "ZtqDsk.exe"};
static_assert(__builtin_strlen("ZtqHub.exe") == 10 && __builtin_strlen("ZtqDsk.exe") == 10);
