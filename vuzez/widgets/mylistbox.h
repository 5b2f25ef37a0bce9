// TmyListBox: a list of one-line rows that the control paints itself on a
// panel with a vertical scroll bar of its own, in one of four behaviours:
// single selection by click (0), single selection following the mouse (1,
// the windowed combo box's drop-down list), multiple selection with Ctrl and
// Shift (2), and the drum display (3) that shows the selected row large in
// the middle with its neighbours around it, wrapping.
#pragma once

#include <cstdint>

#include "mylist.h"
#include "mypanel.h"

class Tmy_ScrollBar;

// One row of a list box that owns its items.
struct TmyLBitem {
  TmyString text;
  uint32_t flags = 0;  // bit 0: selected
};

class TmyListBox : public TmyPanel {
public:
  enum : int { kModeClick = 0, kModeFollow = 1, kModeMulti = 2, kModeDrum = 3 };

  // Without items the list only shows SetRowCount rows that OnDrawItem draws.
  TmyListBox(HWND parent, int x, int y, int width, int height, int mode, int hasItems);
  ~TmyListBox() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnRButtonDown(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnKeyDown(int key, int keyFlags) override;
  void DoOnResize() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  void SetFont(HFONT newFont) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void DoOnScroll();
  virtual void DoOnSelChange();
  virtual void DoOnItemClick();
  virtual void DoOnItemDblClick();

  // Item operations; without an item list they return 0 (or "", -1).
  int AddItem(TmyString text);
  int InsertItem(TmyString text, unsigned index);
  int DeleteItem(unsigned index);
  void SetItemText(unsigned index, TmyString text);
  TmyString GetItemText(unsigned index) const;
  int IndexOf(TmyString text) const;
  void SwapItems(unsigned a, unsigned b);
  void Clear();
  int SetRowCount(int n);
  unsigned GetCount() const;
  int GetItemIndex() const { return itemIndex; }
  void SetSelected(unsigned index, int select);
  int IsSelected(unsigned index) const;
  int SetTopIndex(int index);
  int GetTopIndex() const;
  int GetVisibleRows();
  Tmy_ScrollBar* GetScrollBar() const { return scrollBar; }
  int ItemAtY(unsigned y) const;
  void SetSelectionBackColor(COLORREF colour);
  void SetSelectionTextColor(COLORREF colour);
  int GetMode() const { return mode; }
  HFONT GetBigFont() const { return bigFont; }

  TmyEvent<void(TmyControl* sender)> OnScroll;
  TmyEvent<void(TmyControl* sender)> OnItemClick;
  TmyEvent<void(TmyControl* sender)> OnItemDblClick;
  TmyEvent<void(TmyControl* sender)> OnSelChange;
  // Raised before each row is drawn; a handler that clears drawDefault has
  // drawn the row itself.
  TmyEvent<void(TmyControl* sender, HDC dc, RECT* rowRect, int index, bool& drawDefault)> OnDrawItem;

private:
  void ScrollChanged(TmyControl* sender);
  // The bar's range again with max as given, min and position kept, the
  // visible rows as page.
  void UpdateRange(int64_t max);
  bool InsideBorder(int x, int y, int b);
  void PaintDrum(HDC dc, const RECT& inner);
  void PaintRows(HDC dc, const RECT& inner);

  int mode;
  Tmy_ScrollBar* scrollBar;
  int hasItems;
  int itemIndex;
  TmyTypeList<TmyLBitem>* items;
  int rowCount;
  HFONT bigFont;
  COLORREF selBackColor;
  COLORREF selTextColor;
  uint32_t lastClickTick;
  int lastClickIndex;
};
