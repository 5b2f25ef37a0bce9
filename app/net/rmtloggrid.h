// The log view both network windows show: a one-column grid without a
// horizontal scroll bar whose rows are the lines of a log list (oldest
// first), kept scrolled to the newest line, and the save of the whole log
// through the save dialog.
#pragma once

#include <windows.h>

#include "mystring.h"

class TmyControl;
class TmyStringGrid;
class TmyStringList;
struct TmyGridCellInfo;

// A grid filling parent (align 7): one column, rows as high as the font's
// text, texts left-aligned and centred vertically.
TmyStringGrid* BuildLogGrid(TmyControl* parent, int textHeight);
// The single column as wide as the grid beside its vertical scroll bar.
void FitLogColumn(TmyStringGrid* grid);
// One row per line, the last row made current (scrolled into view).
void ShowLogLines(TmyStringGrid* grid, TmyStringList* log);
// The cell-text step: a row below the line count gets that line's text.
void LogCellText(TmyStringList* log, TmyGridCellInfo* info);
// The pop-up at the cursor with the one item text id `itemText`; true when
// it was chosen.
bool ChooseSaveLogItem(HWND owner, unsigned itemText);
// The save dialog ("Save file", "Text files", flags 0x800C) proposing
// folder + fileName; the whole log is written, CR LF after each line,
// replacing the file. False when cancelled or not written.
bool SaveLogAs(HWND owner, TmyStringList* log, const TmyString& folder, const char* fileName);
