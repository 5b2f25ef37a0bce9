// The user's memory file "Memory.k4m" in the data folder and the one rule
// that every save of it follows (the receiver panel's after each change,
// the main window's at the end), so that a file the start kept is never
// replaced by what the program read of it.
#pragma once

#include <cstdint>

#include "mystring.h"

class TK418windowData;
class TMemory;

// The values of TK418windowData::MemoryFileKept: how the start left the file.
enum : int {
  kMemoryFileRead = 0,     // read whole, or there was none
  kMemoryFileRefused = 1,  // refused (another version): kept while nothing is stored
  kMemoryFileCut = 2,      // cut but could not be set aside: kept for the whole run
};

TmyString UserMemoryFileName(const TK418windowData* state);

// A fingerprint of what the database would write, to tell at the end
// whether anything changed since the start.
uint64_t MemoryImagePrint(const TMemory* memory);

// Saves the database to the user's memory file unless the start kept it.
// During the run the save never keeps the window waiting for the file's
// turn: while another instance holds it, the change is written once the
// turn is free, and a save that then fails is reported to the main window
// (its kMemorySaveFailedMessage), as is the first change a kept file
// refuses. atEnd is the main window's last save: the queued ones end first,
// then this one waits for the turn itself. True when the file was written
// (or the write is under way).
bool SaveUserMemoryFile(TK418windowData* state, bool atEnd);
