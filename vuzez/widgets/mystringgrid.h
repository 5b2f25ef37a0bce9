// TmyStringGrid: the program's table control, windowless. Text cells with an
// optional header row and fixed first column, per-column widths and
// alignments, two scroll bars of its own, one selected row, a current cell
// with an in-place editor, check-box columns, column resizing and sorting.
// Owners mostly keep their data themselves and supply each painted cell
// through OnDrawCell; the grid can also hold the texts (ownRows).
#pragma once

#include <cstdint>

#include "mycontrol.h"
#include "mylist.h"
#include "mystringlist.h"

class Tmy_ScrollBar;
class Tmy_Edit;

// What PaintCell hands to OnDrawCell; handlers read and change it.
struct TmyGridCellInfo {
  HDC dc;
  int col;
  int row;
  int handled;     // set by a handler that painted the cell itself
  int frameStyle;  // 0: none
  int frameSize;
  RECT rect;       // in the grid's coordinates
  unsigned flags;  // bit 0 focus rectangle, bit 1 check box instead of text
  int align;       // low two bits: 0 centred, 1 left, 2 right
  COLORREF backColor;
  COLORREF textColor;
  HFONT font;
  TmyString text;       // the stored text with own texts, else empty
  const char* textPtr;  // drawn instead of text when a handler sets it
};

struct TmyGridCell {
  int col;
  int row;
};

class TmyStringGrid : public TmyControl {
public:
  TmyStringGrid(TmyControl* parent, int x, int y, int width, int height, unsigned cols, unsigned rows,
                int defColWidth, int fixedCol, int headerRow, int cellFrames, int ownRows);
  ~TmyStringGrid() override;

  void DoOnParentEnable(bool parentEnabled) override;
  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnDblClick(int x, int y) override;
  void DoOnKeyDown(int key, int keyFlags) override;
  void DoOnResize() override;
  void DoOnEnabledChanged() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnFocus(bool gained) override;
  void DoOnControlMessage(int id, int param) override;
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  void SetFont(HFONT newFont) override;
  void SetStyleValue(int index, int value) override;

  virtual void DoOnScroll();
  virtual void PaintCell(HDC dc, unsigned col, unsigned row);
  virtual void DoOnHeaderClick(int col);
  virtual void UpdateScrollBars();
  virtual void EnsureCellVisible();
  virtual void InvalidateCell(int row, int col);
  virtual void DeleteRow(unsigned row);
  // 1 when stored or unchanged, 0 when refused.
  virtual int SetColumnWidth(unsigned col, int width);
  virtual void SetNoHighlight(int on);
  virtual void SetStretchLastColumn(int on);
  virtual void Sort(int last, int first);
  virtual void SetSize(unsigned rows, unsigned cols);
  // 0 for a cell outside the counts.
  virtual int SetCell(unsigned row, unsigned col, TmyString text);
  virtual void SetAllowColumnResize(int on);
  // A row at or past the count selects nothing.
  virtual void SelectRow(unsigned row);
  virtual void SetCurrentCell(int row, int col);
  virtual void SetCellFrames(int on);
  virtual void SetColumnAlign(unsigned col, int align);
  virtual void SetSelectFollowsCursor(int on);
  virtual void SetRowData(unsigned row, int value);
  virtual void SwapRows(int a, int b);
  virtual void SetSortColumn(int col);
  virtual void SetSortDescending(int on);
  virtual void SetShowFocus(int on);
  virtual void CloseEditor(int commit);

  Tmy_ScrollBar* GetHorzScrollBar() const { return hScroll; }
  Tmy_ScrollBar* GetVertScrollBar() const { return vScroll; }
  int GetSelectedRow() const { return selRow; }
  unsigned GetColumnCount() const { return colCount; }
  unsigned GetRowCount() const { return rowCount; }
  int GetRowHeight() const { return rowHeight; }
  int GetColumnWidth(unsigned col) const { return col < kMaxCols ? colWidth[col] : 0; }
  int GetColumnAlign(unsigned col) const { return col < kMaxCols ? colAlign[col] : 0; }
  int GetCurrentRow() const { return curRow; }
  int GetCurrentCol() const { return curCol; }
  int GetSortColumn() const { return sortCol; }
  int IsSortDescending() const { return sortDesc; }
  int GetMinColumnWidth() const { return minColWidth; }
  Tmy_Edit* GetEditor() const { return editor; }
  // keepOutside 0: a column or row past the counts comes back as -1.
  TmyGridCell CellFromPoint(int x, int y, int keepOutside);
  void CellRect(unsigned col, unsigned row, RECT* out);
  // The sum of the first n column widths.
  int SumColumnWidths(unsigned n) const;
  void SetRowCount(unsigned n);
  // Returns the new row's index.
  int InsertRow(unsigned index, TmyStringList* values);
  TmyString GetCell(unsigned row, unsigned col);
  int GetRowData(unsigned row);
  // 1 when the file was read; 0 when it cannot be opened (it is never made).
  int LoadFromFile(TmyString fileName);
  // Written beside the old file and put in its place at the end; 0 on any
  // failure, and the old file is left as it was.
  int SaveToFile(TmyString fileName);
  void SetMinColumnWidth(int width) { minColWidth = width; }
  void SetRowHeight(int height);
  void SetEditableColumn(unsigned col, int on);
  void SetCheckColumn(unsigned col, int on);
  void SetSortOnHeaderClick(int on) { sortOnHeaderClick = on; }

  TmyEvent<void(TmyControl* sender)> OnCellChange;
  TmyEvent<void(TmyControl* sender)> OnSelect;
  TmyEvent<void(TmyControl* sender, TmyGridCellInfo* info)> OnDrawCell;
  TmyEvent<void(TmyControl* sender, int row, int col)> OnCellClick;
  TmyEvent<void(TmyControl* sender, int col)> OnHeaderClick;
  TmyEvent<void(TmyControl* sender, int col)> OnColumnResized;
  TmyEvent<void(TmyControl* sender, int col, int* width)> OnColumnResizing;
  TmyEvent<void(TmyControl* sender, int row, int col, int state)> OnCheckClick;
  TmyEvent<void(TmyControl* sender, Tmy_Edit** editor)> OnEditorCreated;

  static constexpr unsigned kMaxCols = 1024;
  static constexpr int kMaxColWidth = 1000000;

private:
  int HPos() const;
  int VPos() const;
  TmyStringList* Row(unsigned row) const { return rows.Get(row); }
  void RowStrip(int row, RECT* out);
  void InvalidateRect(const RECT& r);
  void InvalidateStrip(int row);
  void EditorFocus(TmyControl* sender, bool gained);
  void BarChanged(TmyControl*) { DoOnScroll(); }
  void PostEditorDeletion();
  void KeepSelectionInRows();
  int ClampWidth(int width) const;
  static int CompareRows(void* context, int i, int j);
  static void SwapRowsOf(void* context, int i, int j);

  Tmy_ScrollBar* hScroll;
  Tmy_ScrollBar* vScroll;
  TmyTypeList<TmyStringList> rows;
  int colWidth[kMaxCols];
  int defColWidth;
  int rowHeight;
  unsigned rowCount;
  unsigned colCount;
  int curCol;
  int curRow;
  int fixedCol;
  int headerRow;
  int cellFrames;
  int showFocus;
  TmySet editableColumns;
  TmySet checkColumns;
  int lastHPos;
  int lastVPos;
  HCURSOR sizeCursor;
  int allowColumnResize;
  int pressedHeader;
  int pressedHeaderDown;
  int sortCol;
  int sortDesc;
  int resizeCol;
  int resizeStartWidth;
  int resizeStartX;
  int selRow;
  int colAlign[kMaxCols];
  int selectFollowsCursor;
  int ownRows;
  int noHighlight;
  int downCol;
  int downRow;
  int stretchLastColumn;
  int minColWidth;
  int sortOnHeaderClick;
  Tmy_Edit* editor;
};
