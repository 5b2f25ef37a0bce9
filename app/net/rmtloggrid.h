// What the network windows share: the log view (a one-column grid without
// a horizontal scroll bar whose rows are the lines of a log list, oldest
// first, kept scrolled to the newest line), the save of the whole log
// through the save dialog, and their place while the host program keeps
// this program's windows hidden.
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
// A window's WM_WINDOWPOSCHANGING while the host program keeps the windows
// hidden: a change that would show it leaves it hidden and hands it to the
// host link, to be shown with the main window; no change reorders or
// activates it.
void KeepHiddenForHost(HWND window, WINDOWPOS* pos);
