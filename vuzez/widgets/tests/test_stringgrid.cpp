// HALVEX_GUI_TEST: real windows on the shared desktop.
// The string grid: sizes, geometry and hit tests, painting only the clip
// box, the selected row, header and sort arrow by pixels, mouse and keys
// through the window's messages, the in-place editor, check boxes, column
// resizing, sorting, and the comma-text files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../framework/tests/inputfixture.h"
#include "mybitmap.h"
#include "myedit.h"
#include "myscrollbar.h"
#include "mystringgrid.h"
#include "../../framework/tests/pumpmessages.h"

namespace {

// The process id keeps two test runs at the same time from sharing a file. GetTempPathA returns
// the folder with its closing backslash, so the name is simply appended.
std::string TempPath(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "halvex_grid_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// Binary mode keeps CR and LF as they are in the file, so the tests can compare the saved bytes
// exactly.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is flushed and closed when it goes out of scope, so the file is complete before a
// test lets the grid load it.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Sets its flag when the control it is bound to goes.
struct TDestroyFlag {
  // Points to a variable outside the control, which can still be read after the control has been
  // deleted.
  bool* flag;
  void Gone(TmyControl*) { *flag = true; }
};

// The grid lies at 0, 0 of the window, so grid coordinates and the window's client coordinates are
// the same and the helpers need no conversion.
struct GridFixture : ::testing::Test {
  TInputFixture input;
  TmyComponent window{"window", WS_POPUP | WS_VISIBLE, 0, 10, 10, 400, 300, nullptr};
  TmyStringGrid* grid = nullptr;
  int selects = 0, cellChanges = 0, dblClicks = 0, headerClicks = 0, cellClicks = 0;
  std::vector<std::string> checks;

  // Takes columns before rows, while SetSize, SetCell and SetCurrentCell take the row first.
  // Columns start 60 pixels wide. With own at 0 the grid keeps no texts and asks for them through
  // OnDrawCell. The counters are not reset here.
  void Make(unsigned cols, unsigned rows, int fixed, int header, int own) {
    grid = new TmyStringGrid(&window, 0, 0, 300, 200, cols, rows, 60, fixed, header, 0, own);
    grid->OnSelect.Bind(&GridFixture::Selected, this);
    grid->OnCellChange.Bind(&GridFixture::CellChanged, this);
    grid->OnDblClick.Bind(&GridFixture::DblClicked, this);
    grid->OnHeaderClick.Bind(&GridFixture::HeaderClicked, this);
    grid->OnCellClick.Bind(&GridFixture::CellClicked, this);
    grid->OnCheckClick.Bind(&GridFixture::CheckClicked, this);
  }
  // Runs before the fixture's members are destroyed, so the window and the bound handlers still
  // exist while the grid goes. A test that deletes the grid itself has to make another one, or
  // this would delete it twice.
  void TearDown() override { delete grid; }
  void Selected(TmyControl*) { ++selects; }
  void CellChanged(TmyControl*) { ++cellChanges; }
  void DblClicked(TmyControl*, int, int) { ++dblClicks; }
  void HeaderClicked(TmyControl*, int) { ++headerClicks; }
  void CellClicked(TmyControl*, int, int) { ++cellClicks; }
  // Written as "row,col=state", so that one comparison checks the number, the order and the
  // contents of the events.
  void CheckClicked(TmyControl*, int row, int col, int state) {
    checks.push_back(std::to_string(row) + "," + std::to_string(col) + "=" + std::to_string(state));
  }

  // SendMessage returns after the message has been handled, so its effects can be checked at once.
  // Only what the grid posts for later needs Pump.
  void Send(UINT message, WPARAM keys, int x, int y) { SendMessageA(window.GetHandle(), message, keys, MAKELPARAM(x, y)); }
  void Click(int x, int y) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    Send(WM_LBUTTONUP, 0, x, y);
  }
  void Key(int vk) { SendMessageA(window.GetHandle(), WM_KEYDOWN, static_cast<WPARAM>(vk), 1); }
  // The middle of a cell as it stands on the screen.
  POINT Centre(unsigned col, unsigned row) {
    // CellRect takes the column first and gives an empty rectangle for a cell that does not exist,
    // so the centre means something only for real cells.
    RECT r;
    grid->CellRect(col, row, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void ClickCell(unsigned col, unsigned row) {
    const POINT p = Centre(col, row);
    Click(p.x, p.y);
  }
  void Fill() {
    for (unsigned r = 1; r < grid->GetRowCount(); ++r)
      for (unsigned c = 0; c < grid->GetColumnCount(); ++c)
        grid->SetCell(r, c, ("r" + std::to_string(r) + "c" + std::to_string(c)).c_str());
  }
};

}  // namespace

TEST_F(GridFixture, SizesAndWidthsFollowTheirLimits) {
  Make(4, 5, 1, 1, 1);
  EXPECT_EQ(grid->GetTypeId(), 24);
  const int bw = grid->GetBorderWidth();
  // Neither count goes below 1, and the columns stop at 1024.
  grid->SetSize(0, 0);
  EXPECT_EQ(grid->GetRowCount(), 1u);
  EXPECT_EQ(grid->GetColumnCount(), 1u);
  grid->SetSize(3, 2000);
  EXPECT_EQ(grid->GetColumnCount(), 1024u);
  grid->SetSize(3, 4);
  EXPECT_EQ(grid->GetColumnWidth(3), 60) << "columns that come back get the default width";

  struct Case {
    // Each row gives the minimum, the width asked for, the return value and the width kept. A
    // width of 0 is accepted but raised to the minimum, or to two borders when no minimum is set.
    // 1000000 is the last width taken; one more returns 0 and leaves the 60 as it was.
    int minWidth;
    int width;
    int result;
    int stored;
  } cases[] = {{0, 0, 1, 2 * bw}, {50, 0, 1, 50}, {0, 1000001, 0, 60}, {0, 1000000, 1, 1000000}, {0, 33, 1, 33}};
  for (const Case& c : cases) {
    // Done before the new minimum is set, while that of the previous case still holds. The largest
    // of them is 50, so 60 always gets through.
    grid->SetColumnWidth(2, 60);
    grid->SetMinColumnWidth(c.minWidth);
    EXPECT_EQ(grid->SetColumnWidth(2, c.width), c.result) << c.width;
    EXPECT_EQ(grid->GetColumnWidth(2), c.stored) << c.width;
  }
  EXPECT_EQ(grid->SetColumnWidth(4, 10), 0) << "no such column";
}

TEST_F(GridFixture, HitTestsAndCellRectanglesKeepHeaderAndFixedColumnInPlace) {
  Make(5, 30, 1, 1, 1);
  const int h = grid->GetRowHeight();
  EXPECT_GT(h, 0);
  // 279 / 60 gives column 4, the last of five.
  TmyGridCell cell = grid->CellFromPoint(299 - 20, 10, 1);
  EXPECT_EQ(cell.col, 4);
  grid->SetSize(30, 3);  // 180 pixels of columns: the right part is outside
  // With 1 as the last argument, a point right of all columns gives the column count, 3, and not
  // 250 / 60 = 4. With 0 the column is -1, while the row is still found.
  cell = grid->CellFromPoint(250, 3 * h + 1, 1);
  EXPECT_EQ(cell.col, 3);
  EXPECT_EQ(cell.row, 3);
  cell = grid->CellFromPoint(250, 3 * h + 1, 0);
  EXPECT_EQ(cell.col, -1);
  EXPECT_EQ(cell.row, 3);

  // Eight columns make 480 pixels in a grid 300 wide, so the sideways scroll by 30 below has room.
  grid->SetSize(30, 8);
  grid->GetVertScrollBar()->SetPosition(2 * h);
  grid->GetHorzScrollBar()->SetPosition(30);
  RECT r;
  grid->CellRect(2, 0, &r);
  EXPECT_EQ(r.top, 0) << "the header row never scrolls vertically";
  EXPECT_EQ(r.left, 120 - 30);
  grid->CellRect(0, 5, &r);
  EXPECT_EQ(r.left, 0) << "the fixed column never scrolls sideways";
  EXPECT_EQ(r.top, 5 * h - 2 * h);
  // The columns run from 0 to 7, so this one does not exist.
  grid->CellRect(8, 5, &r);
  EXPECT_TRUE(IsRectEmpty(&r));
  EXPECT_EQ(grid->CellFromPoint(5, 5, 1).col, 0);
  // The point lies just under the header. Scrolled by two rows it stands for 3 * h + 1 in the
  // contents, which is row 3.
  EXPECT_EQ(grid->CellFromPoint(5, h + 1, 1).row, 3);
}

TEST_F(GridFixture, PaintingAsksOnlyForTheCellsOfTheClipBox) {
  // The last argument is 0, so the grid has to ask for each cell it draws, and the number of
  // questions shows which cells were painted.
  Make(6, 40, 1, 1, 0);
  int asked = 0;
  struct Count {
    int* n;
    std::vector<std::pair<int, int>> cells;
    void Draw(TmyControl*, TmyGridCellInfo* info) {
      ++*n;
      cells.push_back({info->col, info->row});
    }
  } count{&asked, {}};
  grid->OnDrawCell.Bind(&Count::Draw, &count);
  TmyBitmap32 surface(300, 200);
  HDC dc = surface.GetDC();
  const int h = grid->GetRowHeight();
  // A small box inside data cell (2, 3) and a bit of (3, 3).
  HRGN clip = CreateRectRgn(170, 3 * h + 2, 185, 3 * h + 6);
  // The right edge of a region is exclusive: x runs from 170 to 184, and column 3 begins at 180,
  // so both columns are touched. SelectClipRgn works with a copy, which is why the region can be
  // deleted straight away.
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  grid->WMPaint(dc);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(count.cells, (std::vector<std::pair<int, int>>{{2, 3}, {3, 3}}));
  // The corner of the header and the fixed column: one cell.
  asked = 0;
  clip = CreateRectRgn(1, 1, 5, 5);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  grid->WMPaint(dc);
  EXPECT_EQ(asked, 1);
}

TEST_F(GridFixture, PaintsTheSelectedRowHeaderTextAndSortArrowInTheirStyleColours) {
  Make(4, 6, 1, 1, 1);
  grid->SetFaceColor(RGB(200, 200, 200));
  grid->SetBackColor(RGB(255, 255, 255));
  grid->SetStyleValue(10, RGB(0, 120, 0));
  grid->SetCell(0, 2, "WWWW");
  grid->SelectRow(3);
  grid->SetSortColumn(2);
  TmyBitmap32 surface(300, 200);
  HDC dc = surface.GetDC();
  grid->WMPaint(dc);
  const int h = grid->GetRowHeight();
  // x = 150 is in column 2, whose data cells are empty, so the pixel shows the background and no
  // text. A COLORREF holds blue in its high byte, so this value is RGB(0x66, 0x66, 0xAA).
  EXPECT_EQ(GetPixel(dc, 150, 3 * h + h / 2), 0xAA6666u) << "the selected row in value 9";
  EXPECT_EQ(GetPixel(dc, 150, 4 * h + h / 2), RGB(255, 255, 255));
  EXPECT_NE(GetPixel(dc, 10, 3 * h + h / 2), 0xAA6666u) << "the fixed column keeps its face";
  int headerText = 0;
  // Counts exact matches in the left half of the header cell, away from the arrow. Pixels blended
  // by font smoothing do not match, so a handful is enough.
  for (int x = 121; x < 150; ++x)
    for (int y = 1; y < h - 1; ++y) headerText += GetPixel(dc, x, y) == RGB(0, 120, 0);
  EXPECT_GT(headerText, 5) << "header text in value 10";
  // The arrow: right of the text box, in value 10.
  const int bw = grid->GetBorderWidth(4, grid->GetBorderSize());
  // The side of the arrow's box is half the inner height of the header. With h = 20 and bw = 2 it
  // is 8, arrowX is 180 - 2 - 18 = 160, and the box covers 160 to 167 across and 6 to 13 down.
  const int s = (h - 2 * bw) / 2;
  const int arrowX = 180 - bw - (h - bw);
  int arrow = 0;
  for (int x = arrowX; x < arrowX + s; ++x)
    for (int y = (h - s) / 2; y < (h + s) / 2; ++y) arrow += GetPixel(dc, x, y) == RGB(0, 120, 0);
  EXPECT_GT(arrow, s / 2);
  // The same place of an unsorted header cell holds none of it.
  int other = 0;
  // The same box one column of 60 pixels further right, in column 3.
  for (int x = arrowX + 60; x < arrowX + 60 + s; ++x)
    for (int y = (h - s) / 2; y < (h + s) / 2; ++y) other += GetPixel(dc, x, y) == RGB(0, 120, 0);
  EXPECT_EQ(other, 0);
}

TEST_F(GridFixture, AClickBelowTheRowsClearsSelectionAndCurrentCell) {
  Make(4, 4, 1, 1, 1);
  ClickCell(2, 2);
  EXPECT_EQ(grid->GetSelectedRow(), 2);
  EXPECT_EQ(grid->GetCurrentRow(), 2);
  EXPECT_EQ(grid->GetCurrentCol(), 2);
  EXPECT_EQ(cellClicks, 1);
  // The click above has already raised both counters, so they start again for the click that
  // follows.
  selects = cellChanges = 0;
  Click(150, 4 * grid->GetRowHeight() + 5);
  EXPECT_EQ(grid->GetSelectedRow(), -1);
  EXPECT_EQ(grid->GetCurrentRow(), -1);
  EXPECT_EQ(grid->GetCurrentCol(), -1);
  EXPECT_GE(selects, 1);
  EXPECT_GE(cellChanges, 1);
  // A click in the fixed column selects the row and makes column 1 current.
  Click(10, 3 * grid->GetRowHeight() + 3);
  EXPECT_EQ(grid->GetSelectedRow(), 3);
  // Column 0 is fixed and cannot be current, so the first column after it is taken.
  EXPECT_EQ(grid->GetCurrentCol(), 1);
}

TEST_F(GridFixture, KeysMoveTheCurrentCellAndStopAtTheEdges) {
  Make(4, 40, 1, 1, 1);
  ClickCell(1, 2);
  ASSERT_TRUE(grid->HasFocus());
  // Whole rows that fit into the view; a partly visible row does not count.
  const int page = static_cast<int>(grid->GetVertScrollBar()->GetPageSize() / grid->GetRowHeight());
  // The steps continue from each other, starting at row 2, column 1, so their order matters. Row 0
  // is the header and column 0 is fixed, so both directions stop at 1. Home and End change the row
  // and keep the column.
  struct Step {
    int key;
    int row;
    int col;
  } steps[] = {
      {VK_PRIOR, 1, 1}, {VK_UP, 1, 1},   {VK_LEFT, 1, 1},           {VK_DOWN, 2, 1}, {VK_RIGHT, 2, 2},
      {VK_HOME, 1, 2},  {VK_END, 39, 2}, {VK_DOWN, 39, 2},          {VK_RIGHT, 39, 3}, {VK_RIGHT, 39, 3},
      {VK_PRIOR, 39 - page, 3},          {VK_NEXT, 39, 3},          {VK_NEXT, 39, 3},
  };
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(grid->GetCurrentRow(), s.row) << "key " << s.key;
    EXPECT_EQ(grid->GetCurrentCol(), s.col) << "key " << s.key;
    EXPECT_EQ(grid->GetSelectedRow(), s.row) << "the selection follows";
  }
  RECT r;
  grid->CellRect(3, 39, &r);
  // The horizontal scroll bar takes its height from the bottom of the 200 pixels; it is 0 when the
  // bar is not needed.
  EXPECT_LE(r.bottom, 200 - grid->GetHorzScrollBar()->GetBoundsHeight()) << "the current cell is scrolled into view";
  // Page Up from row 2 with a page of ten rows stops at row 1.
  grid->SetCurrentCell(2, 1);
  Key(VK_PRIOR);
  EXPECT_EQ(grid->GetCurrentRow(), 1);
}

TEST_F(GridFixture, HeaderClicksSortDescendingFlagFirstThenAscendingFlag) {
  Make(3, 5, 1, 1, 1);
  grid->SetSortOnHeaderClick(1);
  // The first entry stands for the header row and is never stored.
  const char* texts[] = {"", "b", "d", "a", "c"};
  for (unsigned r = 1; r < 5; ++r) grid->SetCell(r, 1, texts[r]);
  ClickCell(1, 0);
  EXPECT_EQ(grid->GetSortColumn(), 1);
  EXPECT_EQ(grid->IsSortDescending(), 1);
  EXPECT_EQ(headerClicks, 1);
  std::string order;
  // The rows are read from top to bottom into one string. With the flag set they read abcd, with
  // it cleared dcba, which together give the string compared below.
  for (unsigned r = 1; r < 5; ++r) order += grid->GetCell(r, 1).GetText();
  const std::string first = order;
  ClickCell(1, 0);
  EXPECT_EQ(grid->IsSortDescending(), 0);
  order.clear();
  for (unsigned r = 1; r < 5; ++r) order += grid->GetCell(r, 1).GetText();
  EXPECT_EQ(first + order, "abcddcba");
  ClickCell(2, 0);
  EXPECT_EQ(grid->IsSortDescending(), 1) << "a new column starts again with the flag set";
  // A press that leaves the header cell before the release is no click.
  const POINT p = Centre(1, 0);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, p.x, p.y);
  Send(WM_MOUSEMOVE, MK_LBUTTON, p.x, p.y + 3 * grid->GetRowHeight());
  Send(WM_LBUTTONUP, 0, p.x, p.y + 3 * grid->GetRowHeight());
  // Three full clicks came before, two on column 1 and one on column 2. The press that was dragged
  // away adds none.
  EXPECT_EQ(headerClicks, 3);
}

TEST_F(GridFixture, ColumnEdgesShowTheSizingCursorWithinFourPixelsAndDragNoNarrowerThanTheMinimum) {
  Make(4, 5, 1, 1, 1);
  grid->SetAllowColumnResize(1);
  // LoadCursor returns the same shared handle for a system cursor each time, so comparing handles
  // is enough.
  const HCURSOR sizing = LoadCursorA(nullptr, IDC_SIZEWE);
  struct Case {
    // 120 is the edge between columns 1 and 2, and 60 the one between 0 and 1. Four pixels to
    // either side still count, five do not.
    int x;
    bool sizing;
  } cases[] = {{120 - 4, true}, {120 + 4, true}, {120 - 5, false}, {120 + 5, false}, {120, true}, {60 + 3, true}};
  for (const Case& c : cases) {
    Send(WM_MOUSEMOVE, 0, c.x, 5);
    EXPECT_EQ(grid->GetCursor() == sizing, c.sizing) << c.x;
  }
  Send(WM_MOUSEMOVE, 0, 120, grid->GetRowHeight() + 2);
  EXPECT_EQ(grid->GetCursor(), nullptr) << "outside the header band";

  int resized = 0;
  struct R {
    int* n;
    void Done(TmyControl*, int) { ++*n; }
  } done{&resized};
  grid->OnColumnResized.Bind(&R::Done, &done);
  grid->SetMinColumnWidth(15);
  Send(WM_MOUSEMOVE, 0, 121, 5);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 121, 5);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 121, 5);  // the drag starts on the edge
  // The drag began at 121, so 141 adds 20 to the width of 60. The move to 20 would give 60 - 101 =
  // -41, and the minimum of 15 holds instead.
  Send(WM_MOUSEMOVE, MK_LBUTTON, 141, 5);
  EXPECT_EQ(grid->GetColumnWidth(1), 80);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 20, 5);
  EXPECT_EQ(grid->GetColumnWidth(1), 15) << "never below the minimum";
  Send(WM_LBUTTONUP, 0, 20, 5);
  // A move without the button must no longer change the width.
  Send(WM_MOUSEMOVE, 0, 30, 5);
  EXPECT_EQ(grid->GetColumnWidth(1), 15) << "the drag ended";
  EXPECT_GE(resized, 2);
  EXPECT_EQ(headerClicks, 0) << "a press on an edge is no header click";
}

TEST_F(GridFixture, OneWheelNotchScrollsOneRowOnARowBoundary) {
  Make(4, 60, 1, 1, 1);
  // The click gives the grid the focus before the wheel messages are sent.
  ClickCell(1, 1);
  const int h = grid->GetRowHeight();
  // Starts three pixels past a row boundary. One notch down goes to the next boundary, 2 * h, and
  // not to 2 * h + 3.
  grid->GetVertScrollBar()->SetPosition(h + 3);
  // A negative delta scrolls down. The cast keeps the sign bits within the 16-bit high word of the
  // parameter.
  SendMessageA(window.GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(grid->GetVertScrollBar()->GetPosition(), 2 * h);
  SendMessageA(window.GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(grid->GetVertScrollBar()->GetPosition(), 3 * h);
  // 240 is two notches, so the position goes back from 3 * h to h.
  SendMessageA(window.GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
  EXPECT_EQ(grid->GetVertScrollBar()->GetPosition(), h);
}

TEST_F(GridFixture, ADoubleClickOnTheHeaderIsSwallowed) {
  Make(4, 5, 1, 1, 1);
  // The fixture's clock stands still between the clicks, so both fall within the double-click
  // time.
  input.ticks = 1000;
  ClickCell(2, 0);
  ClickCell(2, 0);
  EXPECT_EQ(dblClicks, 0);
  // Moves the clock far enough that the next click does not pair with those on the header.
  input.ticks = 5000;
  ClickCell(2, 2);
  ClickCell(2, 2);
  EXPECT_EQ(dblClicks, 1);
}

TEST_F(GridFixture, CheckBoxesToggleBetweenMarkAndEmptyText) {
  Make(4, 5, 1, 1, 1);
  grid->SetCheckColumn(2, 1);
  const POINT p = Centre(2, 3);
  Click(p.x, p.y);
  EXPECT_STREQ(grid->GetCell(3, 2).GetText(), "!");
  Click(p.x, p.y);
  EXPECT_STREQ(grid->GetCell(3, 2).GetText(), "");
  // Column 2 covers 120 to 180, so this point is inside the cell but at its left edge, far from
  // the box in the middle. It neither toggles nor raises an event.
  Click(121, p.y);  // outside the centred box
  EXPECT_STREQ(grid->GetCell(3, 2).GetText(), "");
  EXPECT_EQ(checks, (std::vector<std::string>{"3,2=1", "3,2=0"}));
}

TEST_F(GridFixture, WithoutOwnTextsACheckClickOnlyTellsTheOwner) {
  Make(4, 5, 1, 1, 0);
  grid->SetCheckColumn(2, 1);
  ClickCell(2, 3);
  // There is no stored text to toggle, so the state handed over is 0 and the cell stays empty.
  EXPECT_EQ(checks, (std::vector<std::string>{"3,2=0"}));
  EXPECT_STREQ(grid->GetCell(3, 2).GetText(), "");
}

TEST_F(GridFixture, TheEditorOpensOnAnEditableColumnStoresOnFocusLossAndIsDeletedLater) {
  Make(4, 5, 1, 1, 1);
  grid->SetEditableColumn(2, 1);
  grid->SetCell(2, 2, "old");
  int created = 0;
  struct E {
    int* n;
    void Made(TmyControl*, Tmy_Edit** e) {
      ++*n;
      ASSERT_NE(*e, nullptr);
    }
  } made{&created};
  grid->OnEditorCreated.Bind(&E::Made, &made);
  // Column 1 is not editable, so the click only makes the cell current.
  ClickCell(1, 2);
  EXPECT_EQ(grid->GetEditor(), nullptr);
  ClickCell(2, 2);
  ASSERT_NE(grid->GetEditor(), nullptr);
  EXPECT_EQ(created, 1);
  Tmy_Edit* editor = grid->GetEditor();
  EXPECT_STREQ(editor->GetText().GetText(), "old");
  EXPECT_TRUE(editor->HasFocus());
  // The flag is set when the editor is destroyed, which separates closing it from deleting it: the
  // grid forgets its editor at once, but the object lives until the posted message is handled.
  bool destroyed = false;
  TDestroyFlag gone{&destroyed};
  editor->OnDestroy.Bind(&TDestroyFlag::Gone, &gone);
  editor->SetText("new");
  grid->SetFocus();  // the editor loses the focus
  EXPECT_STREQ(grid->GetCell(2, 2).GetText(), "new");
  EXPECT_EQ(grid->GetEditor(), nullptr);
  EXPECT_FALSE(destroyed) << "not inside its own handler";
  Pump();
  EXPECT_TRUE(destroyed);

  // Moving the current cell closes an editor without storing.
  ClickCell(2, 3);
  ASSERT_NE(grid->GetEditor(), nullptr);
  grid->GetEditor()->SetText("dropped");
  // Moves from row 3 to row 2 of the same editable column, so the old editor closes without
  // storing and a new one opens there. That is the editor which the disabling below closes.
  Key(VK_UP);
  Pump();
  EXPECT_STREQ(grid->GetCell(3, 2).GetText(), "");
  // Disabling the grid closes its editor too.
  ASSERT_NE(grid->GetEditor(), nullptr);
  grid->SetEnabled(false);
  EXPECT_EQ(grid->GetEditor(), nullptr);
  // Handles the deletions still in the queue before the test ends.
  Pump();
}

TEST_F(GridFixture, AGridDeletedWhileItsOldEditorsDeletionIsQueuedLeavesTheMessageToNobody) {
  Make(4, 5, 1, 1, 1);
  grid->SetEditableColumn(2, 1);
  ClickCell(2, 2);
  ASSERT_NE(grid->GetEditor(), nullptr);
  ClickCell(2, 3);  // the first editor's deletion is posted
  ASSERT_NE(grid->GetEditor(), nullptr);
  // The posted message is still in the queue at this point. If it knew the grid by its address
  // alone, a new grid at that address would take it and lose its own editor.
  delete grid;      // and the grid goes with both editors before it arrives
  // A new grid, often at the old one's address, with an editor of its own.
  Make(4, 5, 1, 1, 1);
  grid->SetEditableColumn(2, 1);
  ClickCell(2, 2);
  Tmy_Edit* editor = grid->GetEditor();
  ASSERT_NE(editor, nullptr);
  bool destroyed = false;
  TDestroyFlag gone{&destroyed};
  // Bound to the new grid's editor, so the flag would show if the old message deleted the wrong
  // one.
  editor->OnDestroy.Bind(&TDestroyFlag::Gone, &gone);
  Pump();
  EXPECT_FALSE(destroyed) << "the old message reached the new grid";
  EXPECT_EQ(grid->GetEditor(), editor);
  // TearDown deletes the grid, and this editor with it, after the function has returned; a handler
  // still bound would then write to a variable that is gone.
  editor->OnDestroy.Reset();  // the flag lives on this stack only
}

TEST_F(GridFixture, DeletingTheOnlyDataRowUnderAHeaderLeavesNoSelection) {
  Make(3, 2, 1, 1, 1);
  grid->SelectRow(1);
  EXPECT_EQ(grid->GetSelectedRow(), 1);
  grid->DeleteRow(1);
  EXPECT_EQ(grid->GetSelectedRow(), -1);
  // There is no row 5, so nothing is deleted and the header remains as the only row.
  grid->DeleteRow(5);
  EXPECT_EQ(grid->GetRowCount(), 1u);
  grid->SelectRow(7);
  EXPECT_EQ(grid->GetSelectedRow(), -1);
}

TEST_F(GridFixture, ShrinkingTheGridMovesTheSelectionToTheLastRowOrToNoneAtTheHeader) {
  Make(3, 6, 1, 1, 1);
  grid->SelectRow(5);
  // Rows 0 to 3 remain, so the selection moves from 5 to 3. With a single row only the header is
  // left.
  grid->SetSize(4, 3);
  EXPECT_EQ(grid->GetSelectedRow(), 3);
  grid->SetSize(1, 3);
  EXPECT_EQ(grid->GetSelectedRow(), -1) << "the header row is never selected";
}

TEST_F(GridFixture, RowsInsertedDeletedAndTheirUserValues) {
  Make(3, 1, 1, 1, 1);
  TmyStringList values(4, 0);
  values.Add("x", -1);
  values.Add("y", -1);
  // The row -1 means the end, and the result is the new row's index. The list fills the columns
  // from 0 on; columns without an entry stay empty.
  EXPECT_EQ(grid->InsertRow(static_cast<unsigned>(-1), &values), 1);
  // The new empty row goes in at 1 and pushes the row with x and y down to 2. The result here is
  // 2, the row count before the call, and not the place of the new row.
  EXPECT_EQ(grid->InsertRow(1, nullptr), 2);
  EXPECT_STREQ(grid->GetCell(2, 1).GetText(), "y");
  EXPECT_STREQ(grid->GetCell(2, 2).GetText(), "");
  grid->SetRowData(2, 42);
  EXPECT_EQ(grid->GetRowData(2), 42);
  // A row that does not exist has the value 0, and storing a text outside the grid returns 0.
  EXPECT_EQ(grid->GetRowData(9), 0);
  EXPECT_EQ(grid->SetCell(9, 0, "no"), 0);
  EXPECT_EQ(grid->SetCell(1, 3, "no"), 0);
  grid->SetRowCount(2);
  EXPECT_EQ(grid->GetRowCount(), 2u);
}

TEST_F(GridFixture, StretchingTheLastColumnTakesTheRestAndNarrowsAnOverwideColumn) {
  Make(4, 3, 1, 1, 1);
  grid->SetStretchLastColumn(1);
  const int view = 300 - grid->GetVertScrollBar()->GetBoundsWidth();
  // The first three columns take 180 and the last gets what is left. With a scroll bar 17 wide the
  // view is 283 and the last column 103.
  EXPECT_EQ(grid->GetColumnWidth(3), view - 180);
  EXPECT_EQ(grid->GetHorzScrollBar()->GetBoundsHeight(), 0);
  grid->SetColumnWidth(1, 500);
  // Columns 0 and 2 keep their 60 each, so the wished 500 is cut to what remains of the view. The
  // last column then falls to its floor of two borders.
  EXPECT_EQ(grid->GetColumnWidth(1), view - 120);
  EXPECT_EQ(grid->GetColumnWidth(3), 2 * grid->GetBorderWidth());
}

TEST_F(GridFixture, SaveAndLoadRoundTripsTheCommaTextExactly) {
  // Without a header and a fixed column, row 0 and column 0 are ordinary data.
  Make(3, 3, 0, 0, 1);
  grid->SetCell(0, 0, "a");
  grid->SetCell(0, 1, "b c");
  grid->SetCell(0, 2, "");
  grid->SetCell(1, 0, "1");
  grid->SetCell(2, 2, "z");
  const std::string path = TempPath("round.csv");
  ASSERT_EQ(grid->SaveToFile(path.c_str()), 1);
  const std::string bytes = ReadAll(path);
  // Every field is quoted, even an empty one, and every line ends with CR LF, the last one too.
  EXPECT_EQ(bytes, "\"a\",\"b c\",\"\"\r\n\"1\",\"\",\"\"\r\n\"\",\"\",\"z\"\r\n");
  // Shrinks the grid first, so that the three rows found afterwards must come from the file.
  grid->SetSize(1, 1);
  ASSERT_EQ(grid->LoadFromFile(path.c_str()), 1);
  EXPECT_EQ(grid->GetRowCount(), 3u);
  EXPECT_STREQ(grid->GetCell(0, 1).GetText(), "b c");
  EXPECT_STREQ(grid->GetCell(2, 2).GetText(), "z");
  ASSERT_EQ(grid->SaveToFile(path.c_str()), 1);
  EXPECT_EQ(ReadAll(path), bytes);
  DeleteFileA(path.c_str());
}

TEST_F(GridFixture, WithoutOwnTextsTheOwnerSuppliesWhatIsSaved) {
  Make(2, 2, 0, 0, 0);
  struct Texts {
    // textPtr is a bare pointer, so the text must outlive Draw and cannot be a local variable. The
    // next call overwrites it, so each text has to be used before the next cell is asked for.
    std::string keep;
    void Draw(TmyControl*, TmyGridCellInfo* info) {
      keep = "c" + std::to_string(info->col) + "r" + std::to_string(info->row);
      // The owner can answer through either field; one column for each covers both.
      if (info->col == 0) info->textPtr = keep.c_str();
      else info->text = keep.c_str();
    }
  } texts;
  grid->OnDrawCell.Bind(&Texts::Draw, &texts);
  const std::string path = TempPath("owner.csv");
  ASSERT_EQ(grid->SaveToFile(path.c_str()), 1);
  EXPECT_EQ(ReadAll(path), "\"c0r0\",\"c1r0\"\r\n\"c0r1\",\"c1r1\"\r\n");
  DeleteFileA(path.c_str());
}

TEST_F(GridFixture, LoadingReadsEveryLineAndNeverMakesAMissingFile) {
  Make(1, 1, 0, 0, 1);
  const std::string missing = TempPath("missing.csv");
  // Removes a possible leftover, so that the file is really missing.
  DeleteFileA(missing.c_str());
  EXPECT_EQ(grid->LoadFromFile(missing.c_str()), 0);
  EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES) << "a load creates no file";

  const std::string path = TempPath("short.csv");
  // The longest line sets the column count of 3, and shorter lines leave their other cells empty.
  // The last line has no line end and still gives a row.
  WriteAll(path, "1\r\n22\r\n\r\n3\r\nfour,5,6\r\n7");
  ASSERT_EQ(grid->LoadFromFile(path.c_str()), 1);
  EXPECT_EQ(grid->GetRowCount(), 5u) << "an empty line gives no row; short lines all count";
  EXPECT_EQ(grid->GetColumnCount(), 3u);
  const char* first[] = {"1", "22", "3", "four", "7"};
  for (unsigned r = 0; r < 5; ++r) EXPECT_STREQ(grid->GetCell(r, 0).GetText(), first[r]);
  EXPECT_STREQ(grid->GetCell(3, 2).GetText(), "6");
  DeleteFileA(path.c_str());
}

TEST_F(GridFixture, AFailedSaveLeavesTheOldFile) {
  Make(2, 2, 0, 0, 1);
  grid->SetCell(0, 0, "new");
  const std::string path = TempPath("keep.csv");
  WriteAll(path, "old contents\r\n");
  // A read-only file is not replaced.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(grid->SaveToFile(path.c_str()), 0);
  EXPECT_EQ(ReadAll(path), "old contents\r\n");
  // Clears the attribute again, so that the last save can replace the file and the clean-up can
  // delete it.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(grid->SaveToFile((TempPath("no_such_folder") + "\\x.csv").c_str()), 0);
  ASSERT_EQ(grid->SaveToFile(path.c_str()), 1);
  EXPECT_EQ(ReadAll(path), "\"new\",\"\"\r\n\"\",\"\"\r\n");
  DeleteFileA(path.c_str());
}

TEST_F(GridFixture, TheRowHeightFollowsTheFontAndTheBorder) {
  Make(3, 4, 1, 1, 1);
  SIZE sample;
  // Measured once, since the border does not change the height of the text. A text 16 high with a
  // border width of 2 gives rows of 20.
  grid->GetTextExtent("abcdexW10", &sample);
  grid->SetBorderSize(5);
  EXPECT_EQ(grid->GetRowHeight(), sample.cy + 2 * grid->GetBorderWidth());
  grid->SetBorderSize(1);
  EXPECT_EQ(grid->GetRowHeight(), sample.cy + 2 * grid->GetBorderWidth());
  // The scroll range covers all four rows, the header included.
  EXPECT_EQ(grid->GetVertScrollBar()->GetMax(), 4 * grid->GetRowHeight());
}

TEST_F(GridFixture, AnOpenEditorFollowsItsCellWhenTheGridScrolls) {
  Make(4, 30, 1, 1, 1);
  grid->SetEditableColumn(2, 1);
  const int h = grid->GetRowHeight();
  // Making an editable cell current opens the editor, even without a click.
  grid->SetCurrentCell(5, 2);
  ASSERT_NE(grid->GetEditor(), nullptr);
  EXPECT_EQ(grid->GetEditor()->GetTop(), 5 * h);
  grid->GetVertScrollBar()->SetPosition(2 * h);
  EXPECT_EQ(grid->GetEditor()->GetTop(), 3 * h);
  grid->GetVertScrollBar()->SetPosition(5 * h);  // the cell lies under the header: hidden above
  // The cell's own top would be 5 * h - 5 * h = 0, right where the header is drawn. The editor is
  // put one row above the grid instead, so it does not cover the header.
  EXPECT_EQ(grid->GetEditor()->GetTop(), -h);
  grid->CloseEditor(0);
  EXPECT_EQ(grid->GetEditor(), nullptr);
  Pump();
}
