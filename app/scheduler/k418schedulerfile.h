// The scheduler file: bare 700-byte task records, loaded by appending the
// records whose checksum holds, saved into a file beside the old one that
// replaces it only when every record was written. Also the bounded readers
// of a task's texts and table indexes, since a loaded record may hold any
// bytes that match its checksum.
#pragma once

#include <windows.h>

#include <cstddef>

#include "k418schedulerevent.h"
#include "mystring.h"

class TmyControl;

// The text of a task's field, ending at its first NUL or at the field's end.
template <size_t N>
TmyString TaskText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length]) ++length;
  return TmyString(field, static_cast<int>(length));
}

// A mode list index (0..10) or -1 for the DDC; anything else is no mode.
bool TaskModeValid(const TK418SchedulerEvent& task);
bool TaskIsDDC(const TK418SchedulerEvent& task);

// Appends the checksum-valid records of the file to tasks, each with
// runState 0, and returns how many it added (0 when the file cannot be
// opened). With askAboutPrograms, enabled tasks that start a program make
// the loader ask once, listing their command lines (owner's message box, which
// tests answer through the framework's hook); "No" loads them with enabled 0,
// every other byte as stored. whole, when given, tells whether every byte of
// the file was a record that passed (false: a record failed its checksum,
// or a tail shorter than a record was left).
int LoadSchedulerFile(const TmyString& path, TK418SchedulerList* tasks, bool askAboutPrograms, TmyControl* owner,
                      bool* whole = nullptr);

// Writes every task (its checksum stored first) into a file beside path
// that takes its place (TmyFileReplacement). False when anything failed:
// the old file is then as it was and the new one is removed.
bool SaveSchedulerFile(const TmyString& path, TK418SchedulerList* tasks);
