// Screenshot program of the widget set's tables and text views: the string
// grid with header, fixed column, a selected row, a sort arrow and check
// boxes; the tree view with icons, a selection and both bars; the memo with
// its bar; the month calendar with today and a selected day; the time and
// date fields and an open date picker. Each picture is saved as <name>.bmp in the folder given as the
// first argument (scripts/screens makes PNGs of them).
#include <windows.h>

#include <string>

#include "mybitmap.h"
#include "mycalendar.h"
#include "mydateedit.h"
#include "myinput.h"
#include "mymemo.h"
#include "myscrollbar.h"
#include "mystringgrid.h"
#include "mytreeview.h"
#include "paintroot.h"
#include "screenshots.h"

namespace {

using screens::CaptureWindow;
using screens::Pump;

using screens::Save;

const COLORREF kFace = RGB(92, 98, 112);
const COLORREF kBack = RGB(24, 40, 72);
const COLORREF kText = RGB(245, 245, 245);

// The grid is a local declared after its parent root, so it is destroyed first. Columns get their
// width, alignment and check boxes only after the cells are filled, and the whole is painted once
// at the end.
void RenderGrid() {
  TmyPaintRoot root(360, 170);
  root.SetFaceColor(static_cast<int>(kFace));
  root.SetTextColor(static_cast<int>(kText));
  TmyStringGrid grid(&root, 0, 0, 360, 170, 5, 12, 70, 1, 1, 1, 1);
  grid.SetFaceColor(static_cast<int>(kFace));
  grid.SetBackColor(static_cast<int>(kBack));
  grid.SetTextColor(static_cast<int>(kText));
  grid.SetStyleValue(10, RGB(255, 220, 120));
  // Both bars become 14 pixels thick and keep their length; DoOnResize is then called by hand so
  // that the grid lays itself out with bars of that size.
  grid.GetHorzScrollBar()->Resize(grid.GetHorzScrollBar()->GetBoundsWidth(), 14);
  grid.GetVertScrollBar()->Resize(14, grid.GetVertScrollBar()->GetBoundsHeight());
  grid.DoOnResize();
  const char* captions[] = {"#", "Station", "Frequency", "On", "Mode"};
  const char* stations[] = {"Radio A", "Coast", "Weather", "Time signal", "Beacon", "Amateur",
                            "Broadcast", "Pirate", "Utility", "Numbers", "Marine"};
  for (unsigned c = 0; c < 5; ++c) grid.SetCell(0, c, captions[c]);
  // Row 0 holds the captions, so the data rows run from 1 to 11 and stations is read at r - 1. Row
  // 11 takes the last of the 11 names; a further row needs a further name.
  for (unsigned r = 1; r < 12; ++r) {
    grid.SetCell(r, 0, std::to_string(r).c_str());
    grid.SetCell(r, 1, stations[r - 1]);
    // The numbers rise from 5731 in row 1 to 13041 in row 11, so the rows already stand in
    // ascending order of column 2, which gets the sort arrow below.
    grid.SetCell(r, 2, std::to_string(5000 + 731 * r).c_str());
    // Rows 3, 6 and 9 stay empty and the others get a mark, so the check column shows both
    // contents. The selected row 3 is one of the empty ones.
    grid.SetCell(r, 3, r % 3 ? "!" : "");
    grid.SetCell(r, 4, r % 2 ? "AM" : "USB");
  }
  grid.SetColumnWidth(0, 30);
  grid.SetColumnAlign(1, 0x41);
  grid.SetColumnAlign(2, 0x42);
  grid.SetCheckColumn(3, 1);
  grid.SetSortColumn(2);
  grid.SelectRow(3);
  root.Paint();
  Save(root.GetSurface(), "string_grid");
}

// A 14 x 14 icon in grey levels on its black key colour, tinted by the view.
void MakeIcon(TmyBitmap32* icon, bool open, bool item) {
  // Only x 1 to 12 and y 2 to 11 are drawn; the margin keeps the bitmap's initial colour. An item
  // is narrower, x 3 to 10. A closed folder leaves out y 2 and 3 beyond x 6, so a tab remains at
  // its top left; an open one is the full block.
  for (unsigned y = 2; y < 12; ++y)
    for (unsigned x = 1; x < 13; ++x) {
      if (item && (x < 3 || x > 10)) continue;
      if (!open && !item && y < 4 && x > 6) continue;
      // Light diagonals on a darker ground: x 3, y 2 adds up to 5 and is light, x 4, y 2 to 6 and
      // is dark. Equal channels make their order in the value irrelevant.
      icon->SetPixel(x, y, (x + y) % 5 == 0 ? 0xE0E0E0 : 0x808080);
    }
}

void RenderTreeAndMemo() {
  TmyComponent window("grid screens", WS_POPUP | WS_VISIBLE, 0, 40, 40, 520, 240, nullptr);
  window.SetFaceColor(static_cast<int>(kFace));

  TTreeView tree(window.GetHandle(), 0, 0, 200, 150);
  // Twelve values make index 11, the highest one set below, the last of the style block, so the
  // count is set first.
  tree.GetStyle()->SetValueCount(12);
  tree.SetFaceColor(static_cast<int>(kBack));
  tree.SetTextColor(static_cast<int>(kText));
  tree.SetStyleValue(9, RGB(60, 90, 160));
  tree.SetStyleValue(11, RGB(240, 200, 90));
  TmyBitmap32 folder(14, 14), open(14, 14), item(14, 14);
  MakeIcon(&folder, false, false);
  MakeIcon(&open, true, false);
  MakeIcon(&item, false, true);
  tree.SetBitmaps(&folder, &open, &item);
  TTreeNode* chosen = nullptr;
  for (int g = 0; g < 4; ++g) {
    TTreeNode* group = tree.AddChild(nullptr, ("Memory group " + std::to_string(g + 1)).c_str(), 0);
    for (int i = 0; i < 4; ++i) {
      TTreeNode* n = tree.AddChild(group, ("Broadcast station number " + std::to_string(i + 1)).c_str(), 0);
      n->SetItemIcon(1);
      // The second station of the second group. Its group is expanded, which makes it the eighth
      // row: group 1 with its four stations, group 2, one station, then this one.
      if (g == 1 && i == 1) chosen = n;
    }
    group->SetExpanded(g < 2);
  }
  tree.SetSelected(chosen);
  SetFocus(tree.GetHandle());
  CaptureWindow(tree.GetHandle(), "tree_view");

  TmyMemo memo(window.GetHandle(), 210, 0, 300, 150, 0x56410044);
  memo.SetScrollBar(true, static_cast<int>(kText));
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Line " + std::to_string(i) + " of the help text, shown read-only.\r\n";
  memo.SetReadOnly(true);
  memo.SetText(text.c_str());
  // The position is set after the text, because only the 30 lines give the bar something to scroll
  // over.
  memo.GetScrollBar()->SetPosition(6);
  CaptureWindow(memo.GetHandle(), "memo");
}

void RenderCalendar() {
  TmyInputSeam seam = {};
  // The fields are year, month, weekday, day and hour: Friday, 17 May 2024, 12:00. A fixed today
  // keeps the picture the same on whatever day it is made.
  seam.localTime = [](SYSTEMTIME* out) { *out = SYSTEMTIME{2024, 5, 5, 17, 12, 0, 0, 0}; };
  SetInputSeam(&seam);
  CtbCalendar calendar(nullptr, 60, 60, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
  calendar.SetFaceColor(static_cast<int>(kBack));
  calendar.SetBackColor(static_cast<int>(kBack));
  calendar.SetTextColor(static_cast<int>(kText));
  calendar.SetArrowColor(kText);
  // Six days after the fixed today, so that the two marks fall on different cells.
  calendar.SetDate(DateFromParts(2024, 5, 23));
  CaptureWindow(calendar.GetHandle(), "calendar");
  // The seam is a local whose address was handed out, so it is withdrawn before the function
  // returns.
  SetInputSeam(nullptr);
}

void Scheme(TmyControl* c) {
  c->SetFaceColor(static_cast<int>(kFace));
  c->SetBackColor(static_cast<int>(kBack));
  c->SetTextColor(static_cast<int>(kText));
}

void RenderDateFields() {
  TmyPaintRoot root(230, 60);
  Scheme(&root);
  // Times are given in seconds of the day: 47262 for 13:07:42 here, 34200 for 9:30 in the third
  // field.
  Tmy_TimeEdit time(&root, 10, 8, 90, 20, 13 * 3600 + 7 * 60 + 42, 1, 0, 1);
  Tmy_DateEdit date(&root, 110, 8, 110, 20, DateFromParts(2024, 5, 17), 1, 0);
  Tmy_TimeEdit shortTime(&root, 10, 34, 90, 20, 9 * 3600 + 30 * 60, 1, 0, 0);
  // The casts give the braced list a single element type; with three different pointer types the
  // loop would not compile.
  for (TmyControl* c : {static_cast<TmyControl*>(&time), static_cast<TmyControl*>(&date),
                        static_cast<TmyControl*>(&shortTime)}) {
    Scheme(c);
    c->SetBorderStyle(6);
  }
  root.Paint();
  Save(root.GetSurface(), "time_date_edits");
}

void RenderOpenPicker() {
  TmyInputSeam seam = {};
  seam.localTime = [](SYSTEMTIME* out) { *out = SYSTEMTIME{2024, 5, 5, 17, 12, 0, 0, 0}; };
  SetInputSeam(&seam);
  TmyComponent window("picker", WS_POPUP | WS_VISIBLE, 0, 300, 60, 160, 40, nullptr);
  Scheme(&window);
  Tmy_DatePicker picker(&window, 10, 10, 120, 20);
  picker.GetDateEdit()->SetFaceColor(static_cast<int>(kFace));
  picker.GetDateEdit()->SetBackColor(static_cast<int>(kBack));
  picker.GetDropButton()->SetIndicatorColor(kText);
  picker.SetDate(DateFromParts(2024, 5, 23));
  picker.DropDown(true);
  CtbCalendar* calendar = picker.GetCalendar();
  Pump();
  // The picture is read from the window DCs, which hold only what has been painted, so both
  // windows are repainted at once instead of at some later message. The calendar's frame is
  // included because GetWindowDC covers it too.
  RedrawWindow(window.GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RedrawWindow(calendar->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  Pump();
  GdiFlush();
  // The picker's window above the calendar pop-up, each read from its own DC.
  TmyBitmap32 bitmap(160, 40 + CtbCalendar::kHeight);
  HDC source = GetWindowDC(window.GetHandle());
  BitBlt(bitmap.GetDC(), 0, 0, 160, 40, source, 0, 0, SRCCOPY);
  ReleaseDC(window.GetHandle(), source);
  source = GetWindowDC(calendar->GetHandle());
  // The picker spans y 10 to 30 in its window, so the calendar goes to y 30, directly below. It
  // covers the last 10 rows of the 40-row strip copied before; in the other order the strip would
  // overwrite the calendar's top.
  BitBlt(bitmap.GetDC(), 10, 30, CtbCalendar::kWidth, CtbCalendar::kHeight, source, 0, 0, SRCCOPY);
  ReleaseDC(calendar->GetHandle(), source);
  // GDI may batch its drawing; the flush completes both copies before the bitmap is saved.
  GdiFlush();
  Save(&bitmap, "date_picker_open");
  picker.DropDown(false);
  SetInputSeam(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  RenderGrid();
  RenderTreeAndMemo();
  RenderCalendar();
  RenderDateFields();
  RenderOpenPicker();
  return screens::End();
}
