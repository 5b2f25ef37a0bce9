// The floating selection list: layout at Popup, the highlight line moved by
// the wheel and keys or the list scrolled under it, dragging with momentum
// that coasts on a 10 ms timer, and the leave check that closes it.
#include "myfloatingselection.h"

#include "mydrawing.h"
#include "myformat.h"
#include "myinput.h"
#include "mysysinfo.h"

namespace {

// The length 8 passed in TextHeightOf counts these characters, so the two have to change together.
const char kSample[] = "129WXfgq";

// The previous font goes back into the DC before returning. A font still selected in a DC can't be
// deleted, and Popup deletes and remakes the highlight font.
int TextHeightOf(HDC dc, HFONT font) {
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, kSample, 8, &size);
  SelectObject(dc, previous);
  return size.cy;
}

}  // namespace

// The layout values are placeholders until Popup measures the fonts; rowHeight starts at 1 because
// it is used as a divisor. Style and font come from the owner when there is one.
TmyFloatingSelection::TmyFloatingSelection(TmyControl* ownerControl, int x, int y, int width, int height, int rows)
    : TmyComponent("", WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, x, y, width, height, nullptr),
      count(rows),
      owner(ownerControl),
      highlighted(-1),
      alignment(0),
      rowHeight(1),
      highlightHeight(1),
      leaveTimer(kLeaveTimer),
      coastTimer(kCoastTimer),
      highlightFont(nullptr),
      cursorY(0),
      scroll(0),
      velocity(0),
      velocityCountdown(0),
      velocityReload(1),
      dragFactor(5),
      leaveCountdown(kLeaveTicks),
      pressTick(0),
      lastY(-1),
      pressY(0),
      untouched(true),
      items(nullptr) {
  RegisterTypeId(this, 46, "FloatSel");
  if (owner) {
    style.Assign(owner->GetStyle(), true);
    TmyComponent::SetFont(owner->GetFont());
  }
}

TmyFloatingSelection::~TmyFloatingSelection() {
  if (highlightFont) DeleteObject(highlightFont);
  highlightFont = nullptr;
}

int TmyFloatingSelection::InnerHeight() {
  RECT r;
  GetClientRect(&r);
  return r.bottom - r.top;
}

// The content is count - 1 normal rows plus one highlighted row, less the inner height. Ten rows
// of 16, a highlight of 18, bounds of 100 and a border of 1 give 160 - 16 + 18 - 100 + 2 = 64. The
// result is negative when the rows don't fill the list.
int TmyFloatingSelection::GetMaxScroll() {
  return count * rowHeight - rowHeight + highlightHeight - GetBoundsHeight() + 2 * GetBorderWidth();
}

// The order matters: fonts give the row heights, these give the window size, and only the final
// size gives scroll and cursorY. The highlight is set directly, so opening the list does not
// invoke OnSelect.
void TmyFloatingSelection::Popup(int index, int align) {
  alignment = align;
  highlighted = index;
  LOGFONTA logFont = {};
  GetObjectA(GetFont(), sizeof logFont, &logFont);
  if (highlightFont) DeleteObject(highlightFont);
  highlightFont = MakeFont(logFont.lfHeight - 1, logFont.lfFaceName, true, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  const int border = GetBorderWidth();
  // Without a DC the earlier row heights stay in force and the width is left alone.
  if (HDC dc = GetDC()) {
    rowHeight = TextHeightOf(dc, GetFont());
    highlightHeight = TextHeightOf(dc, highlightFont);
    // Any row may come up highlighted, in the wider bold font: the list is
    // made wide enough for the widest of them, so no row loses its end.
    HGDIOBJ previous = SelectObject(dc, highlightFont);
    int widest = 0;
    for (int i = 0; i < count; ++i) {
      const TmyString text = GetRowText(i);
      SIZE size = {0, 0};
      if (text.GetLength() > 0 &&
          GetTextExtentPoint32A(dc, text.GetText(), static_cast<int>(text.GetLength()), &size) && size.cx > widest)
        widest = size.cx;
    }
    SelectObject(dc, previous);
    ReleaseDC(dc);
    RECT inner;
    GetClientRect(&inner);
    // The 2 is one pixel of margin on each side, the same margin WMPaint keeps when it places a
    // row.
    if (widest + 2 > inner.right - inner.left) Resize(GetBoundsWidth() + widest + 2 - (inner.right - inner.left), -1);
  }
  if (rowHeight <= 0) rowHeight = 1;
  if (InnerHeight() > count * rowHeight) Resize(-1, (count - 1) * rowHeight + highlightHeight + 2 * border);
  // This minimum comes after the shrinking above and wins over it, so a list of one or two rows
  // still gets room for about three.
  if (InnerHeight() < 3 * rowHeight + 4) Resize(-1, highlightHeight + 2 * rowHeight + 2 * border + 4);
  // Puts the chosen row in the middle of the view. Row 20 with rows of 16, an inner height of 98
  // and a highlight of 18 gives 320 - 40 = 280.
  scroll = index * rowHeight - static_cast<int>(static_cast<unsigned>(InnerHeight() - highlightHeight) / 2);
  if (scroll < 0) scroll = 0;
  if (scroll > GetMaxScroll()) scroll = GetMaxScroll();  // negative for short lists: blank rows on top
  // cursorY is the highlight line's distance from the top of the view, so scroll + cursorY leads
  // back to the row: 280 + 40 = 320, and 320 / 16 = 20. ScrollTo relies on this.
  cursorY = index * rowHeight - scroll;
  // A list that would pass the bottom of the work area moves up by its own height and the owner's,
  // which puts it above an owner it was placed directly below.
  if (owner && GetBottom() > GetWorkAreaBottom(GetLeft(), GetTop()))
    Move(GetLeft(), GetTop() - GetBoundsHeight() - owner->GetBoundsHeight());
  velocityReload = rowHeight;
  SetVisible(true);
  if (owner) owner->SetFocus();
  // On the focus path, so that a press on the list never takes the focus
  // away from its owner.
  SetFlag(kFlagFocusPath, true);
  // With the capture held, presses outside the list arrive here too, and DoOnLButtonDown closes
  // the list on them.
  SetCapture(handle);
  leaveTimer = kLeaveTimer;
  coastTimer = kCoastTimer;
  SetTimer(static_cast<UINT>(leaveTimer), 50);
}

// The rows are only borrowed: the caller keeps them alive during the modal run, and the pointer is
// cleared afterwards. Closing does not bring back the starting row, so Escape also returns the row
// highlighted last, or -1 if there was none.
int TmyFloatingSelection::Execute(HWND ownerWindow, TmyStringList* rows, int index, int align) {
  items = rows;
  Popup(index, align);
  ShowModal(ownerWindow);
  items = nullptr;
  return highlighted;
}

// Posted, not sent, so the handler that asks for the close finishes before WM_CLOSE is handled.
void TmyFloatingSelection::Close() { PostMessageA(handle, WM_CLOSE, 0, 0); }

// OnSelect gets the owner as sender, not the list, and is invoked only when the row changes. The
// row is not range-checked here; callers limit it.
void TmyFloatingSelection::Highlight(int row) {
  if (row == highlighted) return;
  highlighted = row;
  Invalidate();
  Update();
  OnSelect.Invoke(owner, highlighted);
}

// The highlight line stays where it is and the row that arrives under it is highlighted. With
// cursorY 40 and rows of 16, scrolling from 280 to 300 moves the highlight from row 20 to 340 / 16
// = 21.
void TmyFloatingSelection::ScrollTo(int pos) {
  if (pos < 0) pos = 0;
  if (pos > GetMaxScroll()) pos = GetMaxScroll();
  if (pos != scroll) {
    scroll = pos;
    Invalidate();
  }
  unsigned row = static_cast<unsigned>(scroll + cursorY) / static_cast<unsigned>(rowHeight);
  if (static_cast<int>(row) == highlighted) return;
  if (row >= static_cast<unsigned>(count)) row = static_cast<unsigned>(count - 1);
  Highlight(static_cast<int>(row));
}

// Rows outside the list give blanks because WMPaint asks for every row position in the view, also
// past the last row of a short list.
TmyString TmyFloatingSelection::GetRowText(int row) {
  if (row < 0 || row >= count) return "  ";
  if (items) return *items->GetString(row);
  if (OnGetText.IsBound()) {
    TmyString out;
    OnGetText.Invoke(this, row, &out);
    return out;
  }
  return IntToStr(row);
}

// ---------------------------------------------------------------------------
// Mouse

void TmyFloatingSelection::DoOnLButtonDown(int keys, int x, int y) {
  if (x < 0 || y < 0 || x >= GetBoundsWidth() || y >= GetBoundsHeight()) {
    ReleaseCapture();
    Close();
    return;
  }
  pressTick = InputTickCount();
  lastY = y;
  // A press stops a coasting list at once.
  velocity = 0;
  KillTimer(static_cast<UINT>(coastTimer));
  pressY = y;
  TmyComponent::DoOnLButtonDown(keys, x, y);
}

void TmyFloatingSelection::DoOnMouseMove(int keys, int x, int y) {
  leaveCountdown = kLeaveTicks;
  untouched = false;
  if (keys & MK_LBUTTON) {
    // The time runs from the press, not from the last move, and is at least 1 because it divides.
    // A move of 12 pixels with t at 3 gives speed 4; with dragFactor 5 and no earlier velocity the
    // new velocity is 20 / 2 = 10.
    DWORD t = (InputTickCount() - pressTick) / 10;
    if (t < 1) t = 1;
    if (lastY == -1) lastY = y;
    const int speed = (lastY - y) / static_cast<int>(t);
    velocityCountdown = velocityReload;
    velocity = (speed * dragFactor + velocity) / 2;
    ScrollTo(lastY - y + scroll);
    const int d = lastY - y;
    lastY = y;
    // Endless drag: at the top or bottom of the work area the cursor jumps to
    // the other end and the drag goes on from there.
    POINT p;
    if (InputCursorPos(&p)) {
      const int top = GetWorkAreaTop(p.x, p.y), bottom = GetWorkAreaBottom(p.x, p.y);
      int jumpTo = p.y;
      if (d > 0 && p.y <= top) jumpTo = bottom - 1;
      else if (d < 0 && p.y >= bottom - 1) jumpTo = top;
      if (jumpTo != p.y && InputSetCursorPos(p.x, jumpTo)) {
        POINT client;
        GetScreenPosition(&client, true);
        // Rebased to the new cursor position; otherwise the next move would count the jump as a
        // drag across the whole screen.
        lastY = jumpTo - client.y;
      }
    }
  }
  TmyComponent::DoOnMouseMove(keys, x, y);
}

void TmyFloatingSelection::DoOnLButtonUp(int keys, int x, int y) {
  TmyComponent::DoOnLButtonUp(keys, x, y);
  // Taken again after the base handler, so that presses outside still reach the list once the
  // button is up.
  SetCapture(handle);
  if (velocity != 0) {
    SetTimer(static_cast<UINT>(coastTimer), 10);
    return;
  }
  // A release at another height ends a drag, not a click, and leaves the highlight as the drag set
  // it.
  if (y != pressY) return;
  const int border = GetBorderWidth();
  unsigned row = static_cast<unsigned>(y - border + scroll) / static_cast<unsigned>(rowHeight);
  if (row >= static_cast<unsigned>(count)) row = static_cast<unsigned>(count - 1);
  cursorY = static_cast<int>(row) * rowHeight - scroll;
  if (cursorY < rowHeight / 2) cursorY = rowHeight / 2;
  const int lowest = GetBoundsHeight() - 2 * border - highlightHeight / 2;
  if (cursorY > lowest) cursorY = lowest;
  // Needed besides Highlight, which returns without repainting when the row is unchanged.
  Invalidate();
  Highlight((cursorY + scroll) / rowHeight);
}

void TmyFloatingSelection::DoOnDblClick(int x, int y) {
  (void)x, (void)y;
  Close();
}

// ---------------------------------------------------------------------------
// Wheel, keys, timers

void TmyFloatingSelection::DoOnMouseWheel(int wheelParam, TmyControl* sender) {
  (void)sender;  // the list is the end of the wheel's way
  // The signed notch count sits in the high word; DoOnKeyDown packs its keys the same way, so the
  // modifier factors apply to them too.
  int notches = static_cast<int16_t>(static_cast<uint32_t>(wheelParam) >> 16);
  const int modifiers = GetModifierKeys();
  if (modifiers & 1) notches *= 3;
  else if (modifiers & 2) notches *= 10;
  else if (modifiers & 4) notches *= 30;
  notches = static_cast<int16_t>(notches);
  const int border = GetBorderWidth();
  const int height = GetBoundsHeight();
  const int band = static_cast<int>(static_cast<unsigned>(height - 2 * border - highlightHeight) / 2);
  // Turning up starts at the last row, turning down at the first. OnSelect is not invoked for this
  // jump.
  if (count != 0 && highlighted == -1) {
    // Nothing highlighted yet: the first turn jumps to an end of the list.
    highlighted = notches > 0 ? count - 1 : 0;
    scroll = highlighted * rowHeight - (height - highlightHeight) / 2;
    if (scroll < 0) scroll = 0;
    if (scroll > GetMaxScroll()) scroll = GetMaxScroll();
    cursorY = highlighted * rowHeight - scroll;
    Invalidate();
    return;
  }
  if (notches > 0) {
    // Away from the middle, or with the list at its end, the line itself moves, one row per event
    // whatever the notch count. With band 40 and rows of 16, an upward turn does so while cursorY
    // is above 56 or scroll is 0.
    if (cursorY > band + rowHeight || scroll <= 0) {
      if (highlighted > 0) {
        cursorY -= rowHeight;
        if (cursorY < rowHeight / 2) cursorY = rowHeight / 2;
        Highlight(highlighted - 1);
      }
      return;
    }
  } else if (cursorY < band - rowHeight || scroll >= GetMaxScroll()) {
    if (highlighted < count - 1) {
      cursorY += highlightHeight;
      const int lowest = height - 2 * border - highlightHeight / 2;
      if (cursorY > lowest) cursorY = lowest;
      Highlight(highlighted + 1);
    }
    return;
  }
  // The highlight line sits in the middle band: the list coasts under it.
  velocity -= notches;
  // The reload equals rowHeight, so one notch from rest moves exactly one row: velocity 1 lasts 16
  // ticks for rows of 16, then drops to 0. Three notches run at 3, 2 and 1 pixels for 16 ticks
  // each, 96 pixels or six rows.
  velocityCountdown = velocityReload;
  SetTimer(static_cast<UINT>(coastTimer), 10);
}

void TmyFloatingSelection::DoOnKeyDown(int key, int keyFlags) {
  TmyComponent::DoOnKeyDown(key, keyFlags);
  int notches = 0;
  switch (key) {
    case VK_ESCAPE: Close(); return;
    case VK_PRIOR: notches = 10; break;
    case VK_NEXT: notches = -10; break;
    case VK_UP: notches = 1; break;
    case VK_DOWN: notches = -1; break;
    default: return;
  }
  DoOnMouseWheel(static_cast<int>(static_cast<uint32_t>(notches) << 16), this);
}

void TmyFloatingSelection::DoOnTimer(int timerId) {
  if (timerId == leaveTimer) {
    POINT p = {};
    InputCursorPos(&p);
    const bool inside = PtInRect(GetBoundsRect(), p) != FALSE;
    // The countdown runs only after the mouse has moved over the list, and while the pointer is
    // outside, the list is at rest and it doesn't hold the capture. DoOnMouseMove refills it.
    if (!untouched && !inside && GetCapture() != handle && velocity == 0) {
      if (--leaveCountdown <= 0) Close();
    }
  } else if (timerId == coastTimer) {
    ScrollTo(scroll + velocity);
    if (--velocityCountdown <= 0) {
      velocityCountdown = velocityReload;
      const int half = velocity / 2;
      // Takes off half, but at least 1, so the velocity reaches zero: 5, 3, 2, 1, 0.
      velocity -= half != 0 ? half : (velocity > 0 ? 1 : velocity < 0 ? -1 : 0);
    }
    if (velocity == 0) KillTimer(static_cast<UINT>(coastTimer));
  }
  TmyComponent::DoOnTimer(timerId);
}

// ---------------------------------------------------------------------------
// Window messages and painting

int TmyFloatingSelection::DoOnEraseBackground(HDC dc) {
  (void)dc;
  return 1;  // every pixel is painted
}

LRESULT TmyFloatingSelection::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    OnClose.Invoke(this);
    if (highlightFont) DeleteObject(highlightFont);
    // Cleared so that the destructor or a later Popup does not delete the font twice; WMPaint uses
    // the row font when it is null.
    highlightFont = nullptr;
  } else if (message == WM_MOUSEACTIVATE) {
    return MA_NOACTIVATEANDEAT;
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}

void TmyFloatingSelection::WMPaint(HDC dc) {
  RECT inner;
  ::GetClientRect(handle, &inner);
  TmyFrameParams frame;
  for (int i = 0; i < 9; ++i) frame[i] = style.GetValue(i);
  DrawFrameStyle(dc, &inner, &frame, static_cast<COLORREF>(owner ? owner->GetFaceColor() : GetFaceColor()));
  HFONT rowFont = GetFont();
  HGDIOBJ previousFont = SelectObject(dc, rowFont);
  const COLORREF previousBack = SetBkColor(dc, static_cast<COLORREF>(GetBackColor()));
  const COLORREF previousText = ::GetTextColor(dc);
  const int h = GetTextHeight() > 0 ? GetTextHeight() : rowHeight;
  const int innerHeight = inner.bottom - inner.top;
  const int first = scroll / h, last = (scroll + innerHeight) / h;
  // Starts above the view when the first row is partly scrolled out: scroll 280 with rows of 16
  // gives row 17 and 272 - 280 + 2 = -6.
  int top = first * h - scroll + 2;
  for (int i = first; i <= last; ++i) {
    const TmyString rowText = GetRowText(i);
    const bool lit = i == highlighted;
    SelectObject(dc, lit && highlightFont ? highlightFont : rowFont);
    ::SetTextColor(dc, lit ? RGB(255, 0, 0) : static_cast<COLORREF>(GetTextColor()));
    SIZE size = {0, 0};
    if (rowText.GetLength() > 0) GetTextExtentPoint32A(dc, rowText.GetText(), static_cast<int>(rowText.GetLength()), &size);
    else GetTextExtentPoint32A(dc, "X", 1, &size);
    RECT r = {inner.left, top, inner.right, top + size.cy};
    RECT cut;
    IntersectRect(&cut, &r, &inner);
    if (!IsRectEmpty(&cut)) {
      int x;
      if (alignment & kAlignLeft) x = inner.left + 1;
      else if (alignment & kAlignRight) x = inner.right - size.cx - 1;
      else x = inner.left + (inner.right - inner.left - size.cx) / 2;
      // A row wider than the list (the highlighted row's bold font) keeps its
      // start clear of the left border: a sign or leading digits are never cut.
      if (x < inner.left + 1) x = inner.left + 1;
      ExtTextOutA(dc, x, top, ETO_CLIPPED | ETO_OPAQUE, &cut, rowText.GetText(), rowText.GetLength(), nullptr);
      // Each row starts where the last one ended, so the taller highlighted row pushes the
      // following rows down instead of overlapping them.
      top = cut.bottom;
    } else {
      top = r.bottom;
    }
  }
  SelectObject(dc, previousFont);
  SetBkColor(dc, previousBack);
  ::SetTextColor(dc, previousText);
  TmyControl::WMPaint(dc);
}
