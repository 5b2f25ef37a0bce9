// The colour-scheme entries as the scheme files and the colour dialog list
// them: the dialog's row order (which is also the order of a file's text
// shadows) and the two record orders of a file, each mapped by name onto
// the framework's live and default schemes.
#pragma once

#include <windows.h>

#include "mycontrol.h"

constexpr int kSchemeEntryCount = 30;
constexpr int kSchemePartACount = 16;
constexpr int kSchemePartCCount = 14;

// Row i of the colour dialog, and text shadow i of a scheme file.
extern const char* const kSchemeEntryNames[kSchemeEntryCount];
// The entries of a file's first and third parts, in file order.
extern const char* const kSchemePartA[kSchemePartACount];
extern const char* const kSchemePartC[kSchemePartCCount];

// Sizes and offsets of a ".csc" file.
constexpr DWORD kSchemeRecordSize = 28;  // values 0 to 6 of one entry
constexpr DWORD kSchemeFileSize = 2104;

// The live and the default entry of that row; null for a row past the end.
TmyStyleRef* SchemeEntry(int row);
TmyStyleRef* SchemeDefault(int row);
// The first control that draws with the live entry of that name (the
// entry's own reference is no control); null when none does.
TmyControl* FirstSchemeUser(const char* name);
template <class T>
T* FirstSchemeUserAs(const char* name) {
  return dynamic_cast<T*>(FirstSchemeUser(name));
}

