// The network windows' log view and its save (see rmtloggrid.h).
#include "rmtloggrid.h"

#include "k418hostlink.h"
#include "myfile.h"
#include "mymenu.h"
#include "myscrollbar.h"
#include "mystringgrid.h"
#include "mystringlist.h"
#include "mystyles.h"
#include "texttable.h"

namespace {

constexpr int kAlignLeft = 1;  // the grid's code: left, centred vertically
constexpr unsigned kSaveFlags = OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN;
static_assert(kSaveFlags == 0x800C);
// The literal's own closing NUL follows the one after *.TXT, giving the double NUL that ends a
// filter list.
const char kTextFilter[] = "Text files\0*.TXT\0";

}  // namespace

TmyStringGrid* BuildLogGrid(TmyControl* parent, int textHeight) {
  auto* grid = new TmyStringGrid(parent, 0, 0, parent->GetBoundsWidth(), parent->GetBoundsHeight(), 1, 0, 100, 0, 0, 0, 0);
  if (TmyStyleRef* style = gCurrentStyles.Find("Panel")) {
    grid->GetVertScrollBar()->SetStyle(style);
    grid->GetHorzScrollBar()->SetStyle(style);
  }
  // Never sideways: the one column always fits.
  grid->GetHorzScrollBar()->SetBounds(0, 0, 0, 0);
  grid->SetRowHeight(textHeight > 0 ? textHeight : 14);
  grid->SetColumnAlign(0, kAlignLeft);
  grid->SetAlign(7);
  // Comes after the scroll bar has its style, because the column width is derived from that bar's
  // width.
  FitLogColumn(grid);
  return grid;
}

void FitLogColumn(TmyStringGrid* grid) {
  if (!grid) return;
  const int width = grid->GetBoundsWidth() - grid->GetVertScrollBar()->GetBoundsWidth();
  // A grid 300 wide with a 17 wide bar gives 283; a grid narrower than its bar gives 0, not a
  // negative width.
  grid->SetColumnWidth(0, width > 0 ? width : 0);
}

void ShowLogLines(TmyStringGrid* grid, TmyStringList* log) {
  if (!grid) return;
  const unsigned lines = unsigned(log->GetCount());
  grid->SetSize(lines, 1);
  // Skipped for an empty log, where lines - 1 would wrap round as unsigned.
  if (lines > 0) grid->SetCurrentCell(int(lines - 1), 0);
  grid->Invalidate();
}

void LogCellText(TmyStringList* log, TmyGridCellInfo* info) {
  if (info->row < 0 || info->row >= log->GetCount()) return;
  // The cell borrows the list's own text, so that string must outlive the use of info.
  info->textPtr = log->GetString(unsigned(info->row))->GetText();
}

bool ChooseSaveLogItem(HWND owner, unsigned itemText) {
  (void)owner;
  TmyPopupMenu menu;
  const TmyMenuItem save = menu.InsertItem(TableText(itemText), -1, 0, nullptr);
  POINT cursor = {};
  GetCursorPos(&cursor);
  return menu.TrackPopup(cursor.x, cursor.y, TPM_LEFTALIGN | TPM_RIGHTBUTTON).IsSame(save);
}

bool SaveLogAs(HWND owner, TmyStringList* log, const TmyString& folder, const char* fileName) {
  // The folder and name are joined as they stand, so folder must bring its own trailing separator.
  const TmyString chosen = SaveFileDialog(owner, kTextFilter, folder + fileName, "Save file", "txt", kSaveFlags);
  if (chosen.GetLength() == 0) return false;
  return log->SaveToFile(chosen, false) != 0;
}

void KeepHiddenForHost(HWND window, WINDOWPOS* pos) {
  if (gHostLink.windowsVisible || !pos) return;
  // The flags are edited in place before the change takes effect: 0x43 (show, no move, no size)
  // becomes 0x57 here and 0x17 once the show bit is cleared.
  pos->flags |= SWP_NOZORDER | SWP_NOACTIVATE;
  if (pos->flags & SWP_SHOWWINDOW) {
    pos->flags &= ~UINT(SWP_SHOWWINDOW);
    gHostLink.AddWindow(window);
  }
}
