// Splitter drags: the shared pane resize of the two bars the windows use
// (limits for the pane and the filling pane, collapsing), and the base
// splitter's own batch move of both neighbouring windows.
#include "mysplitter.h"

namespace {

// The lowest int, which no pointer position reaches; Tmy_Splitter starts with it to tell "not
// pressed yet" from a press at 0.
constexpr int kNoPress = static_cast<int>(0x80000000u);

bool IsVerticalKind(int kind) { return kind == 3 || kind == 4; }
bool IsHorizontalKind(int kind) { return kind == 1 || kind == 2 || kind == 5 || kind == 6; }

HCURSOR CursorOfKind(int kind) {
  if (IsVerticalKind(kind)) return LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEWE));
  if (IsHorizontalKind(kind)) return LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZENS));
  return nullptr;
}

// Resizes the pane docked in front of the bar (the nearest preceding sibling
// with the bar's align mode) by the pointer's distance (dx, dy) from the
// press. With a fill limit, the first visible filling sibling behind the bar
// keeps at least that size. True when the pane changed.
bool DragPane(TmyControl* bar, int dx, int dy, int fillLimit, int paneLimit, bool collapsible) {
  const int mode = bar->GetAlign();
  TmyControl* pane = bar->GetPrevSibling();
  while (pane && pane->GetAlign() != mode) pane = pane->GetPrevSibling();
  if (!pane) return false;
  TmyControl* fill = nullptr;
  // Without a limit fill stays null, which switches off the clamps below and the Update of the
  // filling pane at the end.
  if (fillLimit) {
    for (TmyControl* c = bar->GetNextSibling(); c && !fill; c = c->GetNextSibling())
      if (c->GetAlign() == 7 && c->IsVisible()) fill = c;
  }
  const int paneWidth = pane->GetBoundsWidth(), paneHeight = pane->GetBoundsHeight();
  int d, size;
  switch (mode) {
    case 1:
    case 5:
      d = dy;
      if (d == 0) return false;
      // A bar docked at the top takes from the filling pane as it moves down. With fill 100 high,
      // a limit of 80 and d = 30, 70 would be left, so d becomes 20.
      if (fill && fill->GetBoundsHeight() - d < fillLimit) d = fill->GetBoundsHeight() - fillLimit;
      size = paneHeight + d;
      break;
    case 2:
    case 6:
      d = dy;
      if (d == 0) return false;
      // Mirror case: moving up (negative d) enlarges the pane. With fill 100, limit 80 and d =
      // -30, d becomes -20 and the pane grows by 20.
      if (fill && fill->GetBoundsHeight() + d < fillLimit) d = fillLimit - fill->GetBoundsHeight();
      size = paneHeight - d;
      break;
    case 3:
      // Unlike the horizontal kinds, a zero distance goes on here, so the limits below can still
      // correct a pane whose width breaks them.
      d = dx;
      if (fill && fill->GetBoundsWidth() - d < fillLimit) d = fill->GetBoundsWidth() - fillLimit;
      size = paneWidth + d;
      break;
    case 4:
      d = dx;
      if (fill && fill->GetBoundsWidth() + d < fillLimit) d = fillLimit - fill->GetBoundsWidth();
      size = paneWidth - d;
      break;
    default:
      return false;
  }
  // The pane's own limit comes after the fill limit and so wins when both cannot hold. With a
  // limit of 20, a collapsible pane snaps to 0 below 10, and sizes from 10 to 19 become 20.
  if (collapsible && size < paneLimit / 2) size = 0;
  else if (size < paneLimit) size = paneLimit;
  const bool sideways = IsVerticalKind(mode);
  if (size == (sideways ? paneWidth : paneHeight)) return false;
  if (sideways) pane->Resize(size, paneHeight);
  else pane->Resize(paneWidth, size);
  // The pane is resized but the bar is not moved here; that is left to the parent's layout. Both
  // panes are updated afterwards, when their new bounds are in place.
  if (TmyControl* parent = bar->GetParent()) parent->AlignChildren();
  pane->Update();
  if (fill) fill->Update();
  return true;
}

// One entry of the neighbours' batch; windowless controls move at once.
void Defer(HDWP* batch, TmyControl* c, int x, int y, int w, int h, UINT flags) {
  if (!c->GetHandle()) {
    // SetBounds takes all four values, so the parts that the flags tell SetWindowPos to ignore are
    // filled in from the current bounds.
    if (flags & SWP_NOMOVE) x = c->GetLeft(), y = c->GetTop();
    if (flags & SWP_NOSIZE) w = c->GetBoundsWidth(), h = c->GetBoundsHeight();
    c->SetBounds(x, y, w, h);
    return;
  }
  if (*batch) {
    // The returned handle can differ from the one passed in and must replace it. On null the batch
    // is given up: clearing it makes the caller skip EndDeferWindowPos, and this window and later
    // ones move singly.
    if (HDWP next = DeferWindowPos(*batch, c->GetHandle(), nullptr, x, y, w, h, flags | SWP_NOACTIVATE)) {
      *batch = next;
      return;
    }
    *batch = nullptr;
  }
  SetWindowPos(c->GetHandle(), nullptr, x, y, w, h, flags | SWP_NOACTIVATE);
}

}  // namespace

// ---------------------------------------------------------------------------
// TmySplitter

TmySplitter::TmySplitter(HWND parent, int kind, int thickness)
    : TmyPanel("", parent, 0, 0, thickness, thickness, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0),
      minSize(20),
      dragStartX(0),
      dragStartY(0),
      horizontal(IsHorizontalKind(kind)) {
  RegisterTypeId(this, 21, "Splitter");
  TmyControl::SetAlign(kind);
  SetCursor(CursorOfKind(kind));
}

TmySplitter::~TmySplitter() = default;

void TmySplitter::DoOnLButtonDown(int keys, int x, int y) {
  (void)keys;
  dragStartX = x;
  dragStartY = y;
}

void TmySplitter::DoOnMouseMove(int keys, int x, int y) {
  TmyControl::DoOnMouseMove(keys, x, y);
  if (!(keys & MK_LBUTTON)) return;
  TmyControl* parent = GetParent();
  if (!parent) return;
  // A copy, because the neighbour handled first may move at once, while the bar's new position
  // must be worked out from the bounds before this step.
  const RECT bar = *GetBoundsRect();
  const int mode = GetAlign();
  TmyControl* before = nullptr;
  TmyControl* after = nullptr;
  int d;
  if (horizontal) {
    d = y - dragStartY;
    if (d == 0) return;
    // Neighbours are found by touching edges, not by align mode: before must end exactly where the
    // bar starts, and after must start where it ends. If either is missing, the drag does nothing.
    for (TmyControl* c = GetPrevSibling(); c && !before; c = c->GetPrevSibling())
      if (c->GetBottom() == bar.top) before = c;
    for (TmyControl* c = GetNextSibling(); c && !after; c = c->GetNextSibling())
      if (c->GetTop() == bar.bottom) after = c;
    if (!before || !after) return;
    const int bh = before->GetBoundsHeight(), ah = after->GetBoundsHeight();
    const bool topDocked = mode == 1 || mode == 5;
    if (topDocked) {
      // With before 50 high, minSize 20 and d = -40, 10 would be left, so d becomes -30.
      if (bh + d < minSize) d = minSize - bh;
      const int am = after->GetAlign();
      // A neighbour docked to the same side is pushed along at its full size, so its limit is the
      // parent's edge and not minSize.
      if (am == 1 || am == 5) {
        if (after->GetBottom() + d > parent->GetHeight()) d = parent->GetHeight() - after->GetBottom();
      } else if (ah - d < minSize) {
        d = ah - minSize;
      }
    } else {
      if (ah - d < minSize) d = ah - minSize;
      const int bm = before->GetAlign();
      // The same rule upwards: a pane docked at the bottom is pushed as a whole and stops at the
      // parent's top edge.
      if (bm == 2 || bm == 6) {
        if (before->GetTop() + d < 0) d = -before->GetTop();
      } else if (bh + d < minSize) {
        d = minSize - bh;
      }
    }
    if (d == 0) return;
    // Room for three windows: both neighbours and the bar. If this returns null, Defer moves each
    // window directly.
    HDWP batch = BeginDeferWindowPos(3);
    if (topDocked) {
      Defer(&batch, before, 0, 0, before->GetBoundsWidth(), bh + d, SWP_NOZORDER | SWP_NOMOVE);
      Defer(&batch, this, bar.left, bar.top + d, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
      Defer(&batch, after, after->GetLeft(), after->GetTop() + d, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    } else {
      // Top and height change by opposite amounts, so the lower edge stays put: top 100 and height
      // 60 with d = 10 become 110 and 50, both ending at 160.
      Defer(&batch, after, after->GetLeft(), after->GetTop() + d, after->GetBoundsWidth(), ah - d, SWP_NOZORDER);
      Defer(&batch, this, bar.left, bar.top + d, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
      Defer(&batch, before, before->GetLeft(), before->GetTop() + d, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    }
    if (batch) EndDeferWindowPos(batch);
  } else {
    d = x - dragStartX;
    if (d == 0) return;
    for (TmyControl* c = GetPrevSibling(); c && !before; c = c->GetPrevSibling())
      if (c->GetRight() == bar.left) before = c;
    for (TmyControl* c = GetNextSibling(); c && !after; c = c->GetNextSibling())
      if (c->GetLeft() == bar.right) after = c;
    // Sideways, both neighbours must also be docked; an align mode of 0 on either one stops the
    // drag.
    if (!before || !after || !before->GetAlign() || !after->GetAlign()) return;
    const int bw = before->GetBoundsWidth(), aw = after->GetBoundsWidth();
    if (mode == 3) {
      if (bw + d < minSize) d = minSize - bw;
      if (after->GetAlign() == 3) {
        if (after->GetRight() + d > parent->GetWidth()) d = parent->GetWidth() - after->GetRight();
      } else if (aw - d < minSize) {
        d = aw - minSize;
      }
    } else if (mode == 4) {
      if (aw - d < minSize) d = aw - minSize;
      if (before->GetAlign() == 4) {
        if (before->GetLeft() + d < 0) d = -before->GetLeft();
      } else if (bw + d < minSize) {
        d = minSize - bw;
      }
    } else {
      return;
    }
    if (d == 0) return;
    HDWP batch = BeginDeferWindowPos(3);
    if (mode == 3) {
      Defer(&batch, before, 0, 0, bw + d, before->GetBoundsHeight(), SWP_NOZORDER | SWP_NOMOVE);
      Defer(&batch, this, bar.left + d, bar.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
      Defer(&batch, after, after->GetLeft() + d, after->GetTop(), 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    } else {
      Defer(&batch, after, after->GetLeft() + d, after->GetTop(), aw - d, after->GetBoundsHeight(), SWP_NOZORDER);
      Defer(&batch, this, bar.left + d, bar.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
      Defer(&batch, before, before->GetLeft() + d, before->GetTop(), 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    }
    if (batch) EndDeferWindowPos(batch);
  }
  // Updated after the batch has ended, when the windows have their final bounds.
  before->Update();
  after->Update();
}

// ---------------------------------------------------------------------------
// TmySplitter2

TmySplitter2::TmySplitter2(HWND parent, int kind, int thickness)
    : TmySplitter(parent, kind, thickness), minFillSize(0), collapsible(0) {
  RegisterTypeId(this, 21, "Splitter2");
}

TmySplitter2::~TmySplitter2() = default;

void TmySplitter2::DoOnMouseMove(int keys, int x, int y) {
  // Calls TmyControl's handler and not TmySplitter's, whose own drag would move the same
  // neighbours a second time.
  TmyControl::DoOnMouseMove(keys, x, y);
  if (!(keys & MK_LBUTTON)) return;
  // The distance is added to the pane's current size on each move and the press point is not
  // advanced, so x and y must be relative to the bar, which travels with the pane.
  if (DragPane(this, x - dragStartX, y - dragStartY, minFillSize, minSize, collapsible != 0)) OnResize.Invoke(this);
}

// ---------------------------------------------------------------------------
// Tmy_Splitter

Tmy_Splitter::Tmy_Splitter(TmyControl* parent, int kind, int thickness)
    : Tmy_Panel(parent, 0, 0, thickness, thickness),
      minFar(20),
      minNear(0),
      collapsible(0),
      dragStartX(kNoPress),
      dragStartY(kNoPress),
      horizontal(IsHorizontalKind(kind)) {
  RegisterTypeId(this, 103, "_Splitter");
  // SetKind changes the cursor just when the bar turns, so the first cursor is set here.
  SetCursor(CursorOfKind(kind));
  SetKind(kind);
}

Tmy_Splitter::~Tmy_Splitter() = default;

void Tmy_Splitter::SetKind(int kind) {
  const int old = GetAlign();
  const int width = GetBoundsWidth(), height = GetBoundsHeight();
  // Calls the base directly: this class's SetAlign leads back to SetKind and would recurse without
  // end.
  TmyControl::SetAlign(kind);
  // A vertical bar 5 by 200 set to kind 1 becomes 200 by 5. A change within one direction, such as
  // 3 to 4, keeps size and cursor.
  if (IsVerticalKind(old) && IsHorizontalKind(kind)) {
    horizontal = 1;
    SetCursor(CursorOfKind(kind));
    Resize(height, width);
  } else if (IsHorizontalKind(old) && IsVerticalKind(kind)) {
    horizontal = 0;
    SetCursor(CursorOfKind(kind));
    Resize(height, width);
  }
}

void Tmy_Splitter::DoOnLButtonDown(int keys, int x, int y) {
  (void)keys;
  dragStartX = x;
  dragStartY = y;
}

void Tmy_Splitter::DoOnMouseMove(int keys, int x, int y) {
  TmyControl::DoOnMouseMove(keys, x, y);
  // Until the first press on this bar, a pointer arriving with the button already held must not
  // drag, as there is no start point to measure from.
  if (!(keys & MK_LBUTTON) || dragStartX == kNoPress) return;
  if (DragPane(this, x - dragStartX, y - dragStartY, minNear, minFar, collapsible != 0)) OnResize.Invoke(this);
}
