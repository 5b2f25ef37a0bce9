// A user's file that the program could not read completely: set aside
// under a name of its own beside it, so that no later save replaces it, and
// the user told where it is. The memory file and the task file use it.
#pragma once

#include "mystring.h"

// Renames path to "<name> (damaged).<ext>" beside it (" (damaged 2)" and on
// when that name is taken; nothing is ever replaced) and returns the new
// path; empty when the file could not be renamed.
TmyString SetFileAside(const TmyString& path);

// The message (text 607 between the two paths) that the file at path could
// not be read completely and is kept as keptAs.
TmyString FileKeptText(const TmyString& path, const TmyString& keptAs);
