// Starting the program of a scheduler task. The task holds one command
// line; the program is taken from it explicitly (never the first existing
// prefix of an unquoted path with blanks, never the current folder), then
// started with its own path as the application name.
#pragma once

#include <windows.h>

#include <string>

// The program and the rest of the command line: a leading quoted part is
// the program; otherwise the longest prefix ending at a blank or at the end
// that names an existing file, as written or with ".exe" added when it has
// no extension. A name without a folder is looked up in the system folders
// and along PATH. False when no program is found.
bool ResolveTaskProgram(const std::wstring& commandLine, std::wstring* program, std::wstring* arguments);

// Resolves and starts the command line (system code page text); the
// process's handles are closed at once. False when nothing started.
bool StartTaskProgram(const char* commandLine);

// Sees each started process before its handles are closed (tests wait for
// the program through a duplicate); null: none.
using TK418TaskProcessHook = void (*)(const PROCESS_INFORMATION& process, const std::wstring& program);
void SetTaskProcessHook(TK418TaskProcessHook hook);
