// TmyFloatingSelection: the pop-up list of text rows under a fixed highlight
// line, turned with the wheel, the arrow and page keys, dragged with momentum
// or clicked. The drop-down lists of the combo boxes and the number edits,
// and a modal chooser through Execute.
#pragma once

#include "mycomponent.h"
#include "mystringlist.h"

class TmyFloatingSelection : public TmyComponent {
public:
  enum : int { kLeaveTimer = 1, kCoastTimer = 2, kLeaveTicks = 15 };

  // A hidden tool window at (x, y) in screen coordinates with count rows,
  // drawn in the owner's style and font.
  TmyFloatingSelection(TmyControl* owner, int x, int y, int width, int height, int count);
  ~TmyFloatingSelection() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnDblClick(int x, int y) override;
  void DoOnKeyDown(int key, int keyFlags) override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnTimer(int timerId) override;
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  int DoOnEraseBackground(HDC dc) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Posts WM_CLOSE to the own window.
  virtual void Close();

  // Measures, sizes, places and shows the list with row index under the
  // highlight line; alignment: bit 1 left, else bit 2 right, else centred.
  void Popup(int index, int alignment);
  // Modal: the rows are the list's strings; returns the row highlighted when
  // the list closed (index when it never moved).
  int Execute(HWND ownerWindow, TmyStringList* rows, int index, int alignment);
  void ScrollTo(int pos);
  // The text of a row: blank outside the list, else the item, the OnGetText
  // handler's text or the row's number.
  TmyString GetRowText(int row);

  int GetCount() const { return count; }
  TmyControl* GetOwner() const { return owner; }
  int GetHighlighted() const { return highlighted; }
  int GetRowHeight() const { return rowHeight; }
  int GetHighlightHeight() const { return highlightHeight; }
  int GetCursorY() const { return cursorY; }
  int GetScroll() const { return scroll; }
  int GetVelocity() const { return velocity; }
  int GetVelocityCountdown() const { return velocityCountdown; }
  int GetLeaveCountdown() const { return leaveCountdown; }
  // The scroll at which the last row, drawn highlighted, touches the inner
  // bottom; negative for a list shorter than the window.
  int GetMaxScroll();

  TmyEvent<void(TmyControl* sender, int index, TmyString* out)> OnGetText;
  TmyEvent<void(TmyControl* sender, int index)> OnSelect;
  TmyEvent<void(TmyControl* sender)> OnClose;

protected:
  int InnerHeight();
  // Moves the highlight to row (no change: nothing) and reports it.
  void Highlight(int row);

  int count;
  TmyControl* owner;
  int highlighted;
  int alignment;
  int rowHeight;
  int highlightHeight;
  int leaveTimer;
  int coastTimer;
  HFONT highlightFont;
  int cursorY;
  int scroll;
  int velocity;
  int velocityCountdown;
  int velocityReload;
  int dragFactor;
  int leaveCountdown;
  DWORD pressTick;
  int lastY;
  int pressY;
  bool untouched;
  TmyStringList* items;
};
