// The folders the program reads its definition files from, kept in one
// place so that tests can point them at temporary folders.
#pragma once

#include "mystring.h"

// The Defs folder below the working folder (".\Defs\", with its backslash),
// where the language file lies; a translation follows the folder the
// program is started in, not the program's own folder.
TmyString GetWorkingDefsFolder();
// Replaces that folder (a trailing backslash is expected); an empty text
// restores ".\Defs\".
void SetWorkingDefsFolder(const TmyString& folder);

// The user's Documents folder (created when missing), without a trailing
// backslash; the user data folder lies below it.
TmyString GetDocumentsFolder();
// Replaces it for tests; an empty text restores the shell's folder.
void SetDocumentsFolder(const TmyString& folder);

// The folder of the program file (argument 0), without a trailing backslash.
TmyString GetProgramFolder();
// Replaces it for tests; an empty text restores the program's own folder.
void SetProgramFolder(const TmyString& folder);
