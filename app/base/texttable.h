// The text table: every caption, label and message of the program by its
// number, from the language file when there is one, else built-in English.
#pragma once

#include "mystringlist.h"

// Entries are narrow texts in the ANSI code page, indexed by text id. Read
// them with GetString(id): an id at or beyond the count reads as an empty
// text. Texts are shown as they stand and never used as format strings (a
// translation may hold "%").
extern TmyStringList gTextTable;

// The text of an id, as the table holds it now.
inline const char* TableText(unsigned id) { return gTextTable.GetString(id)->GetText(); }

// The highest id a language file may define.
constexpr int kMaxTextId = 999;

// Fills gTextTable from "Language.txt" in the working Defs folder
// (appfolders.h) when that file exists, with the built-in English texts for
// every id beyond the file's highest one; without the file, from the
// built-in table alone (ids 0 to 609). Replaces what the table held.
void LoadTextTable();
