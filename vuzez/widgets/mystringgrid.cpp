// TmyStringGrid: geometry, painting, rows and files, and the interaction
// (mouse, keys, current cell, selection, in-place editor, check boxes,
// column resizing, header clicks and sorting).
#include "mystringgrid.h"

#include <string>
#include <vector>

#include "mydrawing.h"
#include "myedit.h"
#include "myfile.h"
#include "myscrollbar.h"

namespace {

// As a row number it lies past every row, so SelectRow takes it as "no selection"; the grid's own
// inserts use it as the position for a new last row.
constexpr unsigned kNone = static_cast<unsigned>(-1);

}  // namespace

TmyStringGrid::TmyStringGrid(TmyControl* parent, int x, int y, int width, int height, unsigned cols, unsigned rowsArg,
                             int defColWidthArg, int fixedColArg, int headerRowArg, int cellFramesArg, int ownRowsArg)
    : TmyControl(parent, x, y, width, height),
      hScroll(nullptr),
      vScroll(nullptr),
      defColWidth(defColWidthArg),
      rowHeight(0),
      rowCount(0),
      colCount(0),
      curCol(-1),
      curRow(-1),
      fixedCol(fixedColArg),
      headerRow(headerRowArg),
      cellFrames(cellFramesArg),
      showFocus(1),
      editableColumns(kMaxCols),
      checkColumns(kMaxCols),
      lastHPos(0),
      lastVPos(0),
      sizeCursor(LoadCursorA(nullptr, IDC_SIZEWE)),
      allowColumnResize(0),
      pressedHeader(-1),
      pressedHeaderDown(0),
      sortCol(-1),
      sortDesc(0),
      resizeCol(-1),
      resizeStartWidth(0),
      resizeStartX(0),
      selRow(-1),
      selectFollowsCursor(1),
      ownRows(ownRowsArg),
      noHighlight(0),
      downCol(-1),
      downRow(-1),
      stretchLastColumn(0),
      minColWidth(0),
      sortOnHeaderClick(0),
      editor(nullptr) {
  RegisterTypeId(this, 24, "StringGrid");
  SetFlag(kFlagFocusable, true);
  // The grid's own cursor is the sizing one over a column edge; elsewhere it
  // has none (its window's shows), which is also how a header press knows
  // that it is no edge drag.
  SetCursor(nullptr);
  // Makes room for the grid's two own values before they are set below: 9 is the selected row's
  // background, 10 the text colour of header and fixed column.
  style.SetValueCount(11);
  minColWidth = 2 * GetBorderWidth();
  // Every possible column gets a width and alignment, not just those in use. PaintCell reads the
  // low two bits of the alignment, and 0x44 & 3 is 0, which centres the text.
  for (unsigned c = 0; c < kMaxCols; ++c) {
    colWidth[c] = defColWidth;
    colAlign[c] = 0x44;
  }
  // The bars must exist before SetSize and DoOnResize run, since DoOnResize uses both without a
  // null test.
  hScroll = new Tmy_ScrollBar(this, false, 0, 0, 20, 20, 0);
  vScroll = new Tmy_ScrollBar(this, true, 0, 0, 20, 20, 0);
  hScroll->OnChange.Bind(&TmyStringGrid::BarChanged, this);
  vScroll->OnChange.Bind(&TmyStringGrid::BarChanged, this);
  SIZE sample = {0, 0};
  GetTextExtent("abiyqtlexW10", &sample);
  // Text 16 high with a border width of 2 gives rows of 20.
  rowHeight = sample.cy + 2 * GetBorderWidth();
  // Used as a COLORREF, whose lowest byte is red: red and green 0x66, blue 0xAA.
  SetStyleValue(9, 0xAA6666);
  SetStyleValue(10, GetTextColor());
  SetSize(rowsArg, cols);
  DoOnResize();
}

TmyStringGrid::~TmyStringGrid() {
  // The rows go before the children (the bars and an open editor).
  rows.Clear();
}

// Position 0 stands in until the bars are created, so the geometry methods also work during
// construction.
int TmyStringGrid::HPos() const { return hScroll ? static_cast<int>(hScroll->GetPosition()) : 0; }
int TmyStringGrid::VPos() const { return vScroll ? static_cast<int>(vScroll->GetPosition()) : 0; }

// The sum of the first n widths is also the unscrolled left edge of column n: widths 50, 70 and 30
// put column 2 at 120.
int TmyStringGrid::SumColumnWidths(unsigned n) const {
  int sum = 0;
  for (unsigned c = 0; c < n && c < kMaxCols; ++c) sum += colWidth[c];
  return sum;
}

// ---------------------------------------------------------------------------
// Look

void TmyStringGrid::SetFont(HFONT newFont) {
  TmyControl::SetFont(newFont);
  SIZE sample = {0, 0};
  GetTextExtent("abcdexW10", &sample);
  // The height is worked out afresh, so one given to SetRowHeight is lost here. A header adds both
  // borders; without one, cell frames add one pixel above and below.
  rowHeight = sample.cy + (headerRow ? 2 * GetBorderWidth() : (cellFrames ? 2 : 0));
  UpdateScrollBars();
}

void TmyStringGrid::SetStyleValue(int index, int value) {
  TmyControl::SetStyleValue(index, value);
  if (index == 9) {
    if (selRow >= 0)
      for (unsigned c = 0; c < colCount; ++c) InvalidateCell(selRow, static_cast<int>(c));
  } else if (index == 10) {
    for (unsigned c = 0; c < colCount; ++c) InvalidateCell(0, static_cast<int>(c));
  } else if ((index == kStyleBorderSize || index == kStyleBorderStyle || index == -1) && hScroll) {
    // The border width is part of the row height, so the same font is set again to have the height
    // recalculated.
    SetFont(GetOwnFont());
  }
}

void TmyStringGrid::SetRowHeight(int height) {
  rowHeight = height;
  UpdateScrollBars();
  Invalidate();
}

void TmyStringGrid::SetCellFrames(int on) {
  cellFrames = on;
  Invalidate();
}

void TmyStringGrid::SetNoHighlight(int on) {
  noHighlight = on;
  Invalidate();
}

void TmyStringGrid::SetShowFocus(int on) {
  showFocus = on;
  Invalidate();
}

void TmyStringGrid::SetAllowColumnResize(int on) { allowColumnResize = on; }

void TmyStringGrid::SetStretchLastColumn(int on) {
  stretchLastColumn = on;
  if (on) {
    // UpdateScrollBars first flattens the horizontal bar to height 0; DoOnResize then lays out
    // both bars with that height and gives the last column the remaining width.
    UpdateScrollBars();
    DoOnResize();
  }
}

void TmyStringGrid::SetColumnAlign(unsigned col, int align) {
  if (col < colCount) colAlign[col] = align;
}

void TmyStringGrid::SetEditableColumn(unsigned col, int on) {
  if (col > kMaxCols) return;
  if (on) editableColumns.SetBit(col);
  else editableColumns.ClearBit(col);
}

void TmyStringGrid::SetCheckColumn(unsigned col, int on) {
  if (col > kMaxCols) return;
  if (on) checkColumns.SetBit(col);
  else checkColumns.ClearBit(col);
}

// ---------------------------------------------------------------------------
// Size, rows and cells

// A selection the row count has left behind moves to the last row (to none
// when that is the header row).
void TmyStringGrid::KeepSelectionInRows() {
  if (selRow < 0 || static_cast<unsigned>(selRow) < rowCount) return;
  // With the selection on row 4 and three rows left, row 2 is selected. If the header alone is
  // left, -1 becomes a huge unsigned number, which SelectRow reads as none.
  int last = static_cast<int>(rowCount) - 1;
  if (last == 0 && headerRow) last = -1;
  SelectRow(static_cast<unsigned>(last));
}

void TmyStringGrid::SetSize(unsigned newRows, unsigned cols) {
  if (cols > kMaxCols) cols = kMaxCols;
  if (fixedCol && cols < 1) cols = 1;
  if (headerRow && newRows < 1) newRows = 1;
  // Without own rows the grid holds nothing but counts, and the texts come from the OnDrawCell
  // handler.
  if (ownRows) {
    while (static_cast<unsigned>(rows.GetCount()) < newRows) rows.Insert(new TmyStringList(16, 1024), kNone);
    // Old and new rows alike are brought to exactly cols entries, so a column number below
    // colCount finds a string in each of them.
    for (int r = 0; r < rows.GetCount(); ++r) {
      TmyStringList* row = rows.Get(static_cast<unsigned>(r));
      while (static_cast<unsigned>(row->GetCount()) < cols) row->Add(TmyString(), -1);
      while (static_cast<unsigned>(row->GetCount()) > cols) row->Delete(row->GetCount() - 1);
    }
    while (static_cast<unsigned>(rows.GetCount()) > newRows) rows.Delete(static_cast<unsigned>(rows.GetCount() - 1));
  }
  // Columns that stay keep their width; added ones start at the default, even if that column was
  // used before with another width.
  for (unsigned c = colCount; c < cols; ++c) colWidth[c] = defColWidth;
  // The counts are set before the calls below, because the selection check, the scroll ranges and
  // CellRect all read them.
  rowCount = newRows;
  colCount = cols;
  // A current cell outside the new size goes back to the first data row or column, unlike the
  // selection, which goes to the last row. A value of -1, no cell, is left alone.
  if (curRow >= 0 && static_cast<unsigned>(curRow) >= rowCount) curRow = headerRow ? 1 : 0;
  if (curCol >= 0 && static_cast<unsigned>(curCol) >= colCount) curCol = fixedCol ? 1 : 0;
  KeepSelectionInRows();
  UpdateScrollBars();
  Invalidate();
}

void TmyStringGrid::SetRowCount(unsigned n) {
  Invalidate();
  if (!ownRows) {
    rowCount = colCount = 0;
    return;
  }
  // Zero drops the columns as well, and LoadFromFile relies on that to size them from the file.
  // For other counts the surplus is deleted from index 1, so row 0, the header if there is one,
  // survives.
  if (n == 0) {
    rows.Clear();
    rowCount = colCount = 0;
    return;
  }
  while (static_cast<unsigned>(rows.GetCount()) > n) rows.Delete(1);
  while (static_cast<unsigned>(rows.GetCount()) < n) {
    auto* row = new TmyStringList(16, 1024);
    for (unsigned c = 0; c < colCount; ++c) row->Add(TmyString(), -1);
    rows.Insert(row, kNone);
  }
  rowCount = n;
}

int TmyStringGrid::InsertRow(unsigned index, TmyStringList* values) {
  if (ownRows) {
    auto* row = new TmyStringList(1024, 1024);
    // The new row is given exactly colCount entries: missing values become empty texts and surplus
    // ones are dropped.
    for (unsigned c = 0; c < colCount; ++c)
      row->Add(values && static_cast<unsigned>(values->GetCount()) > c ? *values->GetString(c) : TmyString(), -1);
    rows.Insert(row, index);
  }
  ++rowCount;
  UpdateScrollBars();
  Invalidate();
  // This is the index of the last row, which is the inserted row's own index when it was added at
  // the end.
  return static_cast<int>(rowCount) - 1;
}

void TmyStringGrid::DeleteRow(unsigned row) {
  if (row >= rowCount) return;
  if (ownRows) rows.Delete(row);
  // The count goes down before the selection check, which compares against it; a selected last row
  // then moves up by one.
  --rowCount;
  KeepSelectionInRows();
  UpdateScrollBars();
  Invalidate();
}

void TmyStringGrid::SwapRows(int a, int b) {
  // The casts turn negative numbers into huge ones, so one comparison rejects both ends of the
  // range.
  if (static_cast<unsigned>(a) < static_cast<unsigned>(rows.GetCount()) &&
      static_cast<unsigned>(b) < static_cast<unsigned>(rows.GetCount()))
    rows.Swap(static_cast<unsigned>(a), static_cast<unsigned>(b));
}

int TmyStringGrid::SetCell(unsigned row, unsigned col, TmyString text) {
  if (row >= rowCount || col >= colCount) return 0;
  if (ownRows) {
    if (TmyStringList* r = Row(row)) r->SetString(col, text);
  }
  // Without own rows nothing is stored, but the cell is still repainted, so an owner that supplies
  // the texts can use this to show a changed one.
  InvalidateCell(static_cast<int>(row), static_cast<int>(col));
  return 1;
}

TmyString TmyStringGrid::GetCell(unsigned row, unsigned col) {
  if (!ownRows || row >= rowCount || col >= colCount) return TmyString();
  TmyStringList* r = Row(row);
  if (!r || col >= static_cast<unsigned>(r->GetCount())) return TmyString();
  return *r->GetString(col);
}

void TmyStringGrid::SetRowData(unsigned row, int value) {
  if (row >= rowCount) return;
  // The value sits in the row's own string list, so it exists just for rows that the grid holds;
  // GetRowData returns 0 for others.
  if (TmyStringList* r = Row(row)) r->Tag = value;
}

int TmyStringGrid::GetRowData(unsigned row) {
  if (row >= rowCount) return 0;
  TmyStringList* r = Row(row);
  return r ? r->Tag : 0;
}

// ---------------------------------------------------------------------------
// Geometry

int TmyStringGrid::ClampWidth(int width) const {
  // Raises the width to the larger of the two minimums; the upper limit is left to SetColumnWidth,
  // which refuses the change instead of clamping.
  if (width < 2 * GetBorderWidth()) width = 2 * GetBorderWidth();
  if (width < minColWidth) width = minColWidth;
  return width;
}

int TmyStringGrid::SetColumnWidth(unsigned col, int width) {
  if (col >= colCount) return 0;
  width = ClampWidth(width);
  if (width > kMaxColWidth) return 0;
  // The handler may change the width through the pointer, so all the limits are checked again
  // afterwards.
  OnColumnResizing.Invoke(this, static_cast<int>(col), &width);
  if (width < 2 * GetBorderWidth()) width = 2 * GetBorderWidth();
  if (width > kMaxColWidth) return 0;
  if (width < minColWidth) width = minColWidth;
  // An unchanged width counts as success, but causes no repaint and no OnColumnResized.
  if (colWidth[col] == width) return 1;
  // All columns to the right shift too, so the strip runs from this column's left edge to the
  // vertical bar. A fixed first column does not scroll, hence no offset for it.
  const int left = SumColumnWidths(col) - ((fixedCol && col == 0) ? 0 : HPos());
  const RECT strip = {left, 0, GetBoundsWidth() - vScroll->GetBoundsWidth(), GetBoundsHeight()};
  InvalidateRect(strip);
  colWidth[col] = width;
  if (stretchLastColumn && col != colCount - 1) {
    // The last column takes what the others leave. In a view of 300, if the others now add up to
    // 320, this column gives back 20 and the last one is asked for 0, which the call below raises
    // to the minimum.
    int rest = GetBoundsWidth() - vScroll->GetBoundsWidth() - SumColumnWidths(colCount - 1);
    if (rest < 0) {
      colWidth[col] += rest;
      rest = 0;
    }
    // This goes one level deep at most, since the inner call is for the last column and skips this
    // block.
    if (rest != colWidth[colCount - 1]) SetColumnWidth(colCount - 1, rest);
  }
  UpdateScrollBars();
  OnColumnResized.Invoke(this, static_cast<int>(col));
  return 1;
}

void TmyStringGrid::DoOnResize() {
  TmyControl::DoOnResize();
  const int w = GetBoundsWidth(), h = GetBoundsHeight();
  const int hh = hScroll->GetBoundsHeight(), vw = vScroll->GetBoundsWidth();
  // The bars keep their thickness and leave the corner free: in a grid of 400 by 300 with bars of
  // 20, the horizontal one is 380 wide at y = 280, the vertical one 280 high at x = 380.
  hScroll->SetBounds(0, h - hh, w - vw, hh);
  vScroll->SetBounds(w - vw, 0, vw, h - hScroll->GetBoundsHeight());
  UpdateScrollBars();
  if (stretchLastColumn && colCount > 0) {
    const int rest = w - vScroll->GetBoundsWidth() - SumColumnWidths(colCount - 1);
    SetColumnWidth(colCount - 1, rest > 0 ? rest : 0);
  }
}

void TmyStringGrid::UpdateScrollBars() {
  if (!hScroll || !vScroll) return;
  // The columns are fitted to the view in this mode, so the horizontal bar is reduced to no height
  // and takes no room from the rows.
  if (stretchLastColumn) hScroll->SetBounds(hScroll->GetLeft(), hScroll->GetTop(), hScroll->GetBoundsWidth(), 0);
  hScroll->SetRange(0, SumColumnWidths(colCount), GetBoundsWidth() - vScroll->GetBoundsWidth(), hScroll->GetPosition(),
                    0, 0);
  // Multiplied in 64 bits: 150 million rows of 20 pixels make 3,000,000,000, more than an int
  // holds. The header row is part of the range.
  vScroll->SetRange(0, static_cast<int64_t>(rowHeight) * rowCount, GetBoundsHeight() - hScroll->GetBoundsHeight(),
                    vScroll->GetPosition(), 0, 0);
  // Called even if the positions did not change, because the sizes may have: it repaints and puts
  // an open editor back over its cell.
  DoOnScroll();
}

void TmyStringGrid::CellRect(unsigned col, unsigned row, RECT* out) {
  *out = RECT{0, 0, 0, 0};
  // A cell outside the grid gives an empty rectangle, which InvalidateCell ignores, so callers may
  // pass -1 for "no cell".
  if (col >= colCount || row >= rowCount) return;
  out->left = SumColumnWidths(col);
  out->right = out->left + colWidth[col];
  out->top = static_cast<int>(row) * rowHeight;
  out->bottom = out->top + rowHeight;
  const bool header = headerRow && row == 0;
  if (!header) OffsetRect(out, 0, -VPos());
  if (!(fixedCol && col == 0)) OffsetRect(out, -HPos(), 0);
  // Under a header, a data row whose top has passed the upper edge is reported one row higher,
  // wholly out of view. With rows of 20 and position 50, row 2 is given as -30 to -10, not -10 to
  // 10. PaintCell computes its own rectangle without this shift.
  if (!header && headerRow && out->top < 0) OffsetRect(out, 0, -rowHeight);
}

TmyGridCell TmyStringGrid::CellFromPoint(int x, int y, int keepOutside) {
  TmyGridCell cell = {0, 0};
  if (headerRow && y < rowHeight) cell.row = 0;
  else cell.row = rowHeight > 0 ? (y + VPos()) / rowHeight : 0;
  if (fixedCol && x < colWidth[0]) {
    cell.col = 0;
  } else {
    // Walks the widths until x falls inside one. With widths 50, 70, 30 and position 60, x = 55
    // becomes 115, then 65, then -5: column 1. Past the last column c ends as colCount.
    x += HPos();
    unsigned c = 0;
    for (; c < colCount; ++c) {
      x -= colWidth[c];
      if (x < 0) break;
    }
    cell.col = static_cast<int>(c);
  }
  // With keepOutside the raw numbers are returned and the caller must check them against the
  // counts; otherwise anything outside becomes -1.
  if (!keepOutside) {
    if (static_cast<unsigned>(cell.col) >= colCount) cell.col = -1;
    if (static_cast<unsigned>(cell.row) >= rowCount) cell.row = -1;
  }
  return cell;
}

void TmyStringGrid::InvalidateRect(const RECT& r) {
  HRGN rgn = CreateRectRgnIndirect(&r);
  InvalidateRgn(rgn);
  DeleteObject(rgn);
}

void TmyStringGrid::InvalidateCell(int row, int col) {
  RECT r;
  CellRect(static_cast<unsigned>(col), static_cast<unsigned>(row), &r);
  if (IsRectEmpty(&r)) return;
  InvalidateRect(r);
}

// ---------------------------------------------------------------------------
// Painting

void TmyStringGrid::WMPaint(HDC dc) {
  RECT clip;
  GetClipBox(dc, &clip);
  if (clip.left < 0) clip.left = 0;
  if (clip.top < 0) clip.top = 0;
  if (clip.right > GetBoundsWidth()) clip.right = GetBoundsWidth();
  if (clip.bottom > GetBoundsHeight()) clip.bottom = GetBoundsHeight();
  if (clip.right <= 0 && clip.bottom <= 0) return;
  if (clip.right <= clip.left || clip.bottom <= clip.top) {
    TmyControl::WMPaint(dc);
    return;
  }

  // The cells of the clip box as if there were no header and fixed column.
  const int savedHeader = headerRow, savedFixed = fixedCol;
  // CellFromPoint reads these members, so they are cleared for the two calls and must be back
  // before any painting, which depends on them too.
  headerRow = fixedCol = 0;
  TmyGridCell first = CellFromPoint(clip.left, clip.top, 1);
  // The right and bottom edges of a clip box are exclusive, so the last pixel covered is one less.
  TmyGridCell last = CellFromPoint(clip.right - 1, clip.bottom - 1, 1);
  headerRow = savedHeader;
  fixedCol = savedFixed;
  // Clamps to 0 .. count - 1, and gives 0 for an empty grid; the loops over data cells therefore
  // check the real counts as well.
  auto limit = [](int v, unsigned count) { return count == 0 ? 0 : (v < 0 ? 0 : (v > static_cast<int>(count) - 1 ? static_cast<int>(count) - 1 : v)); };
  first.col = limit(first.col, colCount);
  last.col = limit(last.col, colCount);
  first.row = limit(first.row, rowCount);
  last.row = limit(last.row, rowCount);
  if (first.col > last.col) first.col = last.col;
  if (first.row > last.row) first.row = last.row;

  const int hpos = HPos(), vpos = VPos();
  // Painting goes from front to back: corner, header, fixed column, data cells, background. Each
  // finished part is cut out of the clip region, so scrolled cells that reach beneath it cannot
  // paint over it.
  if (headerRow && fixedCol && clip.left < colWidth[0] && clip.top < rowHeight) {
    PaintCell(dc, 0, 0);
    ExcludeClipRect(dc, 0, 0, colWidth[0], rowHeight);
  }
  if (headerRow && clip.top < rowHeight) {
    for (int c = first.col; c <= last.col; ++c) PaintCell(dc, static_cast<unsigned>(c), 0);
    ExcludeClipRect(dc, 0, 0, SumColumnWidths(colCount) - hpos, rowHeight);
  }
  if (fixedCol && clip.left < colWidth[0]) {
    for (int r = first.row; r <= last.row; ++r) PaintCell(dc, 0, static_cast<unsigned>(r));
    ExcludeClipRect(dc, 0, headerRow ? rowHeight : 0, colWidth[0], rowHeight * static_cast<int>(rowCount) - vpos);
  }
  // Row 0 and column 0 have been painted above if they are header or fixed, so the data cells
  // start at 1 there.
  const int firstRow = (headerRow && first.row == 0) ? 1 : first.row;
  const int firstCol = (fixedCol && first.col == 0) ? 1 : first.col;
  for (int r = firstRow; r <= last.row && r < static_cast<int>(rowCount); ++r)
    for (int c = firstCol; c <= last.col && c < static_cast<int>(colCount); ++c)
      PaintCell(dc, static_cast<unsigned>(c), static_cast<unsigned>(r));
  // The painted block of cells, cut off at the two bars, is excluded as well, so the fill below
  // reaches just the area no cell covers.
  int right = SumColumnWidths(static_cast<unsigned>(last.col) + 1) - hpos;
  if (right > GetBoundsWidth() - vScroll->GetBoundsWidth()) right = GetBoundsWidth() - vScroll->GetBoundsWidth();
  int bottom = (last.row + 1) * rowHeight - vpos;
  if (bottom > GetBoundsHeight() - hScroll->GetBoundsHeight()) bottom = GetBoundsHeight() - hScroll->GetBoundsHeight();
  if (rowCount > 0 && colCount > 0)
    ExcludeClipRect(dc, SumColumnWidths(static_cast<unsigned>(first.col)) - hpos, first.row * rowHeight - vpos, right,
                    bottom);
  RECT all = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  FillRectColor(dc, &all, static_cast<COLORREF>(GetFaceColor()));
  TmyControl::WMPaint(dc);
}

void TmyStringGrid::PaintCell(HDC dc, unsigned col, unsigned row) {
  TmyGridCellInfo info = {};
  info.dc = dc;
  info.col = static_cast<int>(col);
  info.row = static_cast<int>(row);
  info.text = TmyString(16);
  const int hpos = HPos(), vpos = VPos();
  const bool header = headerRow && row == 0;
  const bool fixed = !header && fixedCol && col == 0;
  const int width = col < kMaxCols ? colWidth[col] : 0;
  if (header) {
    const int left = SumColumnWidths(col) - ((fixedCol && col == 0) ? 0 : hpos);
    info.rect = RECT{left, 0, left + width, rowHeight};
    // A pressed header is drawn with frame 3 while the pointer is over it, and with 4 otherwise;
    // fixed cells use the same pair to mark the selected row.
    info.frameStyle = (!noHighlight && static_cast<int>(col) == pressedHeader && pressedHeaderDown) ? 3 : 4;
    info.frameSize = GetBorderSize();
    info.backColor = static_cast<COLORREF>(GetFaceColor());
    info.textColor = static_cast<COLORREF>(GetStyleValue(10));
  } else if (fixed) {
    const int top = static_cast<int>(row) * rowHeight - vpos;
    info.rect = RECT{0, top, colWidth[0], top + rowHeight};
    info.frameStyle = (!noHighlight && static_cast<int>(row) == selRow) ? 3 : 4;
    info.frameSize = GetBorderSize();
    info.backColor = static_cast<COLORREF>(GetFaceColor());
    info.textColor = static_cast<COLORREF>(GetStyleValue(10));
    if (checkColumns.TestBit(0)) info.flags |= 2;
  } else {
    const int left = SumColumnWidths(col) - hpos, top = static_cast<int>(row) * rowHeight - vpos;
    info.rect = RECT{left, top, left + width, top + rowHeight};
    info.frameStyle = cellFrames ? (editableColumns.TestBit(col) ? 1 : 5) : 0;
    info.frameSize = 1;
    info.backColor = static_cast<COLORREF>(GetBackColor());
    info.textColor = static_cast<COLORREF>(GetTextColor());
    if (checkColumns.TestBit(col)) info.flags |= 2;
  }
  // Tested before the text is fetched and OnDrawCell is called, so handlers are asked just for
  // cells that will show.
  if (!RectVisible(dc, &info.rect)) return;
  if (!noHighlight && static_cast<int>(row) == selRow && !fixed && !header)
    info.backColor = static_cast<COLORREF>(GetStyleValue(9));
  if (ownRows) info.text = GetCell(row, col);
  info.textPtr = nullptr;
  // Flag 1 asks for the focus rectangle, on the current cell and while the grid itself has the
  // focus; flag 2, set above, marks a check box cell.
  if (!noHighlight && HasFocus() && static_cast<int>(col) == curCol && static_cast<int>(row) == curRow && showFocus)
    info.flags |= 1;
  info.font = GetFont();
  info.handled = 0;
  info.align = col < kMaxCols ? colAlign[col] : 0;
  // Reached when the header is painted in a grid with no columns: the cell is drawn as plain
  // background without a frame.
  if (row >= rowCount || col >= colCount) {
    info.backColor = static_cast<COLORREF>(GetBackColor());
    info.frameStyle = info.frameSize = 0;
  }
  if (!IsEnabled()) info.textColor = static_cast<COLORREF>(GetDisabledTextColor());
  // The handler can draw the cell itself and set handled, or change colours, text, font or
  // alignment, which the code below then uses. A textPtr it sets takes precedence over text.
  OnDrawCell.Invoke(this, &info);
  if (info.handled) return;

  RECT r = info.rect;
  DrawFrame(dc, &r, info.frameStyle, info.frameSize, -1, GetFaceColor(), GetFaceColor());
  FillRectColor(dc, &r, info.backColor);
  if (info.flags & 1) DrawFocusRect(dc, &r);
  const COLORREF oldColour = ::SetTextColor(dc, info.textColor);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, info.font);
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
  // The low two bits choose the alignment: 0 centre, 1 left, 2 right. Left and right keep two
  // pixels off the cell's edge.
  switch (info.align & 3) {
    case 0: format |= DT_CENTER; break;
    case 1:
      format |= DT_LEFT;
      r.left += 2;
      break;
    case 2:
      format |= DT_RIGHT;
      r.right -= 2;
      break;
    default: break;
  }
  const int frameWidth = GetBorderWidth(info.frameStyle, info.frameSize);
  const bool sorted = header && static_cast<int>(col) == sortCol;
  // Keeps the text clear of the sort arrow. With rows of 20 and a frame of 2, 18 pixels are
  // reserved and the arrow drawn below is 8 high.
  if (sorted) r.right -= rowHeight - frameWidth;
  if (header || fixed || !(info.flags & 2)) {
    const char* text = info.textPtr ? info.textPtr : info.text.GetText();
    RECT t = r;
    ::DrawTextA(dc, text, -1, &t, format);
  } else {
    RECT box = info.rect;
    InflateRect(&box, -frameWidth, -frameWidth);
    const char* text = info.textPtr ? info.textPtr : info.text.GetText();
    // The bits of the first character are the state of the box: 1 checked, 2 pushed, 4 inactive.
    // The "!" stored by a click is 0x21, so it shows as checked and nothing else.
    const unsigned first = static_cast<unsigned char>(text[0]);
    UINT state = DFCS_BUTTONCHECK;
    if (first & 1) state |= DFCS_CHECKED;
    if (first & 2) state |= DFCS_PUSHED;
    if (first & 4) state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &box, DFC_BUTTON, state);
  }
  if (sorted) {
    const int s = (rowHeight - 2 * frameWidth) / 2;
    POINT at = {r.right, r.top + (r.bottom - r.top - s) / 2};
    DrawGlyph(dc, &at, s, sortDesc ? 2 : 1, static_cast<COLORREF>(GetStyleValue(10)));
  }
  // The device context is shared by all cells of one paint, so its font, mode and colour are put
  // back; the returns above come before any of them is changed.
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  ::SetTextColor(dc, oldColour);
}

// ---------------------------------------------------------------------------
// Files

int TmyStringGrid::SaveToFile(TmyString fileName) {
  // The rows go to a file beside the old one, which is replaced only when
  // every byte was written: a failure leaves the old file as it was.
  TmyFileReplacement file(fileName);
  for (unsigned r = 0; r < rowCount; ++r) {
    TmyString line;
    if (ownRows) {
      TmyStringList* row = Row(r);
      line = row ? row->GetCommaText() : TmyString();
    } else {
      TmyStringList texts(16, 1024);
      for (unsigned c = 0; c < colCount; ++c) {
        // Texts the grid does not hold are asked for through the paint event, with dc left null
        // and an empty rectangle, so a handler must be able to fill in the text without drawing.
        TmyGridCellInfo info = {};
        info.col = static_cast<int>(c);
        info.row = static_cast<int>(r);
        info.text = TmyString(16);
        info.textPtr = nullptr;
        OnDrawCell.Invoke(this, &info);
        texts.Add(info.textPtr ? TmyString(info.textPtr) : info.text, -1);
      }
      line = texts.GetCommaText();
    }
    line += "\r\n";
    // Returning before Commit is what keeps the old file in place.
    if (!file.Write(line.GetText(), line.GetLength())) return 0;
  }
  return file.Commit() ? 1 : 0;
}

int TmyStringGrid::LoadFromFile(TmyString fileName) {
  TmyFile file(fileName, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL);
  // A file that cannot be opened leaves the grid as it was; the rows are cleared only after the
  // reading is done.
  if (!file.GetHandle()) return 0;
  std::string content;
  char buffer[10240];
  for (int n; (n = file.Read(buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<size_t>(n));
  SetRowCount(0);
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    // A last line without a line break ends at the end of the content; start then lands one past
    // it and the loop stops.
    if (end == std::string::npos) end = content.size();
    size_t stop = end;
    if (stop > start && content[stop - 1] == '\r') --stop;
    // Empty lines are skipped and make no row.
    if (stop > start) {
      TmyStringList items(16, 0);
      items.SetCommaText(TmyString(content.data() + start, static_cast<int>(stop - start)));
      // A line with more items than there are columns widens the grid first, which pads the rows
      // already loaded; InsertRow pads shorter lines.
      if (static_cast<unsigned>(items.GetCount()) > colCount)
        SetSize(rowCount, static_cast<unsigned>(items.GetCount()));
      InsertRow(kNone, &items);
    }
    start = end + 1;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Interaction

void TmyStringGrid::DoOnLButtonDown(int keys, int x, int y) {
  TmyControl::DoOnLButtonDown(keys, x, y);
  const TmyGridCell cell = CellFromPoint(x, y, 1);
  const unsigned col = static_cast<unsigned>(cell.col), row = static_cast<unsigned>(cell.row);
  // A click below the last row clears both the selection and the current cell.
  if (row >= rowCount) {
    SelectRow(kNone);
    SetCurrentCell(-1, -1);
  }
  if (fixedCol && x < colWidth[0] && y > rowHeight) {
    const int r = (y + VPos()) / rowHeight;
    SelectRow(static_cast<unsigned>(r));
    // The current cell goes to column 1, because column 0 is the fixed one that was clicked.
    SetCurrentCell(r, 1);
  }
  // A cursor of its own means that the pointer is over a column edge, where a press starts a
  // resize and not a header click.
  if (headerRow && row == 0 && !GetCursor()) {
    pressedHeader = cell.col;
    pressedHeaderDown = 1;
    InvalidateCell(0, cell.col);
  }
  const bool dataRow = row > 0 || !headerRow;
  const bool dataCol = col > 0 || !fixedCol;
  if (dataRow && dataCol && row < rowCount) {
    // Remembered for the release: OnCellClick is raised only if the button comes up over the same
    // cell.
    downCol = cell.col;
    downRow = cell.row;
    SetCurrentCell(cell.row, cell.col);
    // SetCurrentCell selects the row just when the selection follows the cursor; a click selects
    // it in either case.
    if (selRow != curRow) SelectRow(static_cast<unsigned>(curRow));
  }
  if (dataRow && row < rowCount && col < colCount && checkColumns.TestBit(col)) {
    const int offset = x - (SumColumnWidths(col) - HPos());
    // The box reacts within a strip as wide as a row is high, centred in the column: with a width
    // of 100 and rows of 20, offsets 40 to 60.
    if ((colWidth[col] - rowHeight) / 2 <= offset && offset <= (colWidth[col] + rowHeight) / 2) {
      if (ownRows) {
        const TmyString text = GetCell(row, col);
        const bool set = !(static_cast<unsigned char>(text.GetText()[0]) & 1);
        SetCell(row, col, set ? "!" : "");
        OnCheckClick.Invoke(this, cell.row, cell.col, set ? 1 : 0);
      } else {
        // The grid does not know the state of a cell it does not store, so the last argument is a
        // plain 0 here and the handler must work out the new state itself.
        OnCheckClick.Invoke(this, cell.row, cell.col, 0);
      }
    }
  }
}

void TmyStringGrid::DoOnLButtonUp(int keys, int x, int y) {
  // With outside cells kept, the column is 0 or more, so a downCol or pressedHeader of -1 matches
  // nothing.
  const TmyGridCell cell = CellFromPoint(x, y, 1);
  if (cell.col == downCol && cell.row == downRow) OnCellClick.Invoke(this, cell.row, cell.col);
  if (cell.col == pressedHeader && cell.row == 0) {
    InvalidateCell(0, cell.col);
    DoOnHeaderClick(cell.col);
  }
  pressedHeader = -1;
  TmyControl::DoOnLButtonUp(keys, x, y);
}

void TmyStringGrid::DoOnMouseMove(int keys, int x, int y) {
  TmyControl::DoOnMouseMove(keys, x, y);
  // While a header is held down, moves do nothing but show it pressed or released; no column
  // resize can start until the button is up.
  if (pressedHeader != -1) {
    const TmyGridCell cell = CellFromPoint(x, y, 1);
    const int over = cell.row == 0 && cell.col == pressedHeader;
    if (over != pressedHeaderDown) {
      pressedHeaderDown = over;
      InvalidateCell(0, pressedHeader);
    }
    return;
  }
  if (resizeCol >= 0) {
    // The end of a resize is noticed here, on the first move without the button, since the release
    // handler does not touch resizeCol.
    if (!(keys & MK_LBUTTON)) {
      resizeCol = -1;
      return;
    }
    int px = x > 0 ? x : 0;
    // The edge of a scrolled column cannot be dragged into the fixed column.
    if (fixedCol && resizeCol != 0 && px < colWidth[0]) px = colWidth[0];
    // Measured from the values at the start of the drag, so rounding or clamping on the way does
    // not add up: a width of 80 taken at x = 100 becomes 110 at x = 130.
    SetColumnWidth(static_cast<unsigned>(resizeCol), ClampWidth(resizeStartWidth + px - resizeStartX));
    return;
  }
  if (!allowColumnResize || y > rowHeight) {
    SetCursor(nullptr);
    return;
  }
  int running = x > colWidth[0] + 5 ? x + HPos() : x;
  int hit = -1;
  for (unsigned c = 0; c < colCount; ++c) {
    // After the subtraction, running is the distance from this column's right edge, and up to 4
    // pixels on either side count as a hit. Widths 50 and 70 with x = 118 give 68, then -2: column
    // 1.
    running -= colWidth[c];
    if (running > -5 && running < 5) {
      hit = static_cast<int>(c);
      break;
    }
  }
  if (hit < 0) {
    SetCursor(nullptr);
    return;
  }
  SetCursor(sizeCursor);
  if (keys & MK_LBUTTON) {
    resizeCol = hit;
    resizeStartX = x;
    resizeStartWidth = colWidth[hit];
    // Forgets the pressed cell, so that the release at the end of the resize is not taken for a
    // cell click.
    downCol = downRow = -1;
  }
}

void TmyStringGrid::DoOnDblClick(int x, int y) {
  // Double clicks on the header are dropped before the base sees them.
  if (headerRow && y <= rowHeight) return;
  TmyControl::DoOnDblClick(x, y);
}

void TmyStringGrid::DoOnMouseWheel(int wheelParam, TmyControl*) {
  // The high word is signed and goes through int16_t to keep its sign: 0xFFFF gives -1, which
  // scrolls down by one row.
  const int notches = static_cast<int16_t>(static_cast<uint32_t>(wheelParam) >> 16);
  int p = VPos() - notches * rowHeight;
  // Lands on a whole row: with rows of 20, position 50 becomes 40.
  if (rowHeight > 0) p -= p % rowHeight;
  vScroll->SetPosition(p);
}

void TmyStringGrid::DoOnKeyDown(int key, int keyFlags) {
  // Whole rows per page: a page of 210 with rows of 20 moves by 10.
  const int page = rowHeight > 0 ? static_cast<int>(vScroll->GetPageSize() / rowHeight) : 0;
  const int top = headerRow ? 1 : 0;
  switch (key) {
    case VK_SPACE:
      SelectRow(static_cast<unsigned>(curRow));
      EnsureCellVisible();
      break;
    case VK_PRIOR: {
      int r = curRow - page;
      if (r < top) r = top;
      SetCurrentCell(r, curCol);
      break;
    }
    case VK_NEXT: {
      int r = curRow + page;
      if (r > static_cast<int>(rowCount) - 1) r = static_cast<int>(rowCount) - 1;
      SetCurrentCell(r, curCol);
      break;
    }
    case VK_END: SetCurrentCell(static_cast<int>(rowCount) - 1, curCol); break;
    case VK_HOME: SetCurrentCell(top, curCol); break;
    case VK_LEFT:
      // The keys do not enter the fixed column: with one, column 1 is the leftmost they reach.
      // VK_UP treats the header row the same way.
      if (curCol > 1 || (curCol > 0 && !fixedCol)) SetCurrentCell(curRow, curCol - 1);
      break;
    case VK_UP:
      if (curRow > 1 || (curRow > 0 && !headerRow)) SetCurrentCell(curRow - 1, curCol);
      break;
    case VK_RIGHT:
      if (curCol < static_cast<int>(colCount) - 1) SetCurrentCell(curRow, curCol + 1);
      break;
    case VK_DOWN:
      if (curRow < static_cast<int>(rowCount) - 1) SetCurrentCell(curRow + 1, curCol);
      break;
    default: break;
  }
  TmyControl::DoOnKeyDown(key, keyFlags);
}

void TmyStringGrid::DoOnFocus(bool gained) {
  TmyControl::DoOnFocus(gained);
  if (!showFocus) return;
  InvalidateCell(curRow, curCol);
  // Posted and not called directly, because SetCurrentCell may open an editor and move the focus,
  // which should wait until this focus change is finished.
  if (gained) PostControlMessage(this, 1, 0);
}

void TmyStringGrid::DoOnControlMessage(int id, int param) {
  // Naming the same cell again still has an effect: without an open editor SetCurrentCell goes
  // through and opens one if the column is editable.
  if (id == 1) SetCurrentCell(curRow, curCol);
  else if (id == 0) {
    // The old editor, by its control id: it may be gone already (deleted
    // by whoever made it its child).
    delete FromControlId(static_cast<uint32_t>(param));
  }
}

void TmyStringGrid::DoOnEnabledChanged() {
  // Closed without storing: text typed but not yet stored is dropped when the grid is disabled.
  if (!IsEnabled()) CloseEditor(0);
}

void TmyStringGrid::DoOnParentEnable(bool parentEnabled) {
  TmyControl::DoOnParentEnable(parentEnabled);
  if (!parentEnabled) CloseEditor(0);
}

void TmyStringGrid::PostEditorDeletion() {
  if (!editor) return;
  Tmy_Edit* old = editor;
  // Cleared first, so that anything called back while the old editor is hidden finds no open
  // editor. Its focus handler is removed before hiding for the same reason, or it could store the
  // text.
  editor = nullptr;
  // Hidden at once; deleted once its own handlers have returned.
  old->OnFocus.Reset();
  old->SetVisible(false);
  PostControlMessage(this, 0, static_cast<int>(old->GetControlId()));
}

void TmyStringGrid::SetCurrentCell(int row, int col) {
  if (row == curRow && col == curCol && editor) return;
  if (curRow != -1 || curCol != -1) {
    // The text is not stored here; that happens in EditorFocus when the editor loses the focus.
    PostEditorDeletion();
    InvalidateCell(curRow, curCol);
  }
  curCol = col;
  curRow = row;
  if (curCol != -1 && curRow != -1) InvalidateCell(curRow, curCol);
  if (selectFollowsCursor) SelectRow(static_cast<unsigned>(curRow));
  // Scrolls before the editor is created, as the rectangle it is given depends on the scroll
  // positions.
  EnsureCellVisible();
  if (curCol >= 0 && curRow >= 0 && editableColumns.TestBit(static_cast<unsigned>(curCol))) {
    RECT r;
    CellRect(static_cast<unsigned>(curCol), static_cast<unsigned>(curRow), &r);
    editor = new Tmy_Edit(this, r.left, r.top, r.right - r.left, r.bottom - r.top, 0x41);
    if (ownRows) editor->SetText(GetCell(static_cast<unsigned>(curRow), static_cast<unsigned>(curCol)));
    // The handler gets the address of the pointer and may replace the editor or set it to null to
    // have none, hence the second test.
    OnEditorCreated.Invoke(this, &editor);
    if (editor) {
      editor->SetVisible(true);
      editor->OnFocus.Bind(&TmyStringGrid::EditorFocus, this);
      editor->SetFocus();
    }
  }
  OnCellChange.Invoke(this);
}

void TmyStringGrid::EditorFocus(TmyControl* sender, bool gained) {
  // Acts only on losing the focus, and only for the editor now open; one already waiting for
  // deletion is ignored.
  if (gained || !editor || sender != editor) return;
  if (ownRows && curRow >= 0 && curCol >= 0)
    SetCell(static_cast<unsigned>(curRow), static_cast<unsigned>(curCol), editor->GetText());
  PostEditorDeletion();
}

void TmyStringGrid::CloseEditor(int commit) {
  if (!editor) return;
  if (commit && ownRows) {
    // Taking the focus away makes the editor store its text.
    ::SetFocus(nullptr);
    SetFocus();
  }
  // After a commit the focus handler has already cleared editor and this does nothing; otherwise
  // the editor goes and its text is dropped.
  PostEditorDeletion();
}

void TmyStringGrid::DoOnScroll() {
  Invalidate();
  if (editor) {
    RECT r;
    CellRect(static_cast<unsigned>(curCol), static_cast<unsigned>(curRow), &r);
    int x = r.left, y = r.top;
    if (headerRow) {
      // Keeps the editor off the header: with rows of 20, a top of 5 moves it out of sight to -20,
      // and a top of 12 moves it to 20, just below the header.
      if (y < rowHeight / 2) y = -rowHeight;
      else if (y < rowHeight) y = rowHeight;
    }
    if (fixedCol) {
      // The same for the fixed column, with half its width as the dividing line.
      if (x < colWidth[0] / 2) x = -colWidth[0];
      else if (x < colWidth[0]) x = colWidth[0];
    }
    editor->Move(x, y);
  }
  lastHPos = HPos();
  lastVPos = VPos();
}

void TmyStringGrid::EnsureCellVisible() {
  // Without a current cell there is nothing to show, and no scrolling happens.
  if (curRow < 0 || curCol < 0) return;
  const int viewRight = GetBoundsWidth() - vScroll->GetBoundsWidth();
  const int viewBottom = GetBoundsHeight() - hScroll->GetBoundsHeight();
  const int topLimit = headerRow ? rowHeight : 0;
  const int leftLimit = fixedCol ? colWidth[0] : 0;
  RECT r;
  CellRect(static_cast<unsigned>(curCol), static_cast<unsigned>(curRow), &r);
  // Scrolls by just the part that is cut off: a bottom edge at 230 in a view of 200 adds 30 to the
  // position.
  if (r.bottom > viewBottom) vScroll->SetPosition(vScroll->GetPosition() + r.bottom - viewBottom);
  if (r.top < topLimit) vScroll->SetPosition(vScroll->GetPosition() - (topLimit - r.top));
  // The margin of 10 stops a column wider than the view from being scrolled when its left edge is
  // already near the left limit; the next line does the same from the other side.
  if (r.right > viewRight && r.left > leftLimit + 10) hScroll->SetPosition(hScroll->GetPosition() + r.right - viewRight);
  if (r.left < leftLimit && r.right < viewRight - 10) hScroll->SetPosition(hScroll->GetPosition() - (leftLimit - r.left));
}

void TmyStringGrid::RowStrip(int row, RECT* out) {
  CellRect(0, static_cast<unsigned>(row), out);
  // The strip spans the whole grid, whatever the width and scroll position of column 0.
  out->left = 0;
  out->right = GetBoundsWidth();
}

void TmyStringGrid::SelectRow(unsigned row) {
  RECT strip;
  if (selRow >= 0) {
    RowStrip(selRow, &strip);
    InvalidateRect(strip);
  }
  // Any number past the last row, including -1 cast to unsigned, clears the selection.
  selRow = row >= rowCount ? -1 : static_cast<int>(row);
  if (selRow >= 0) {
    RowStrip(selRow, &strip);
    if (strip.top < 0) vScroll->SetPosition(vScroll->GetPosition() + strip.top);
    else if (strip.bottom > vScroll->GetPageSize())
      vScroll->SetPosition(vScroll->GetPosition() + strip.bottom - vScroll->GetPageSize());
    // Calculated again, because the scrolling above may have moved the row.
    RowStrip(selRow, &strip);
    InvalidateRect(strip);
  }
  // Raised on every call, also when the selected row stays the same, so a handler should not take
  // it for a change.
  OnSelect.Invoke(this);
}

void TmyStringGrid::SetSelectFollowsCursor(int on) {
  selectFollowsCursor = on;
  if (on) SelectRow(static_cast<unsigned>(curRow));
}

void TmyStringGrid::SetSortColumn(int col) {
  // The old header is repainted to lose its arrow and the new one to get it; the old cell must be
  // named before sortCol changes.
  if (sortCol >= 0) InvalidateCell(0, sortCol);
  sortCol = col;
  InvalidateCell(0, sortCol);
}

void TmyStringGrid::SetSortDescending(int on) {
  sortDesc = on;
  InvalidateCell(0, sortCol);
}

void TmyStringGrid::DoOnHeaderClick(int col) {
  InvalidateCell(0, sortCol);
  if (sortOnHeaderClick) {
    // A second click on the same header turns the order round; a newly clicked column starts in
    // descending order.
    sortDesc = col == sortCol ? !sortDesc : 1;
    SetSortColumn(col);
    // Sorts from the last row down to the first data row, leaving the header in place. Rows the
    // grid does not hold are left to the handler called below.
    if (ownRows) Sort(static_cast<int>(rowCount) - 1, headerRow ? 1 : 0);
  }
  OnHeaderClick.Invoke(this, col);
}

int TmyStringGrid::CompareRows(void* context, int i, int j) {
  auto* grid = static_cast<TmyStringGrid*>(context);
  const unsigned col = static_cast<unsigned>(grid->sortCol);
  // Tells only whether row i is greater than row j, so equal texts give 0; the direction is not
  // applied here but passed to QuickSort.
  return grid->GetCell(static_cast<unsigned>(i), col) > grid->GetCell(static_cast<unsigned>(j), col);
}

void TmyStringGrid::SwapRowsOf(void* context, int i, int j) { static_cast<TmyStringGrid*>(context)->SwapRows(i, j); }

void TmyStringGrid::Sort(int last, int first) {
  // The grid itself is the context, through which the two static callbacks reach its cells and
  // rows.
  QuickSort(this, CompareRows, SwapRowsOf, last, first, sortDesc);
  Invalidate();
}
