// Layout of the control tree: bounds changes and the strips they repaint,
// align modes in four passes, anchors to the parent's edges, automatic size,
// and the lining-up helpers. Windowed children move in one deferred batch.
#include "mylayout.h"

#include <cstdarg>
#include <vector>

#include "mycontrol.h"

namespace {

constexpr int kNotAnchored = static_cast<int>(0x80000000u);
constexpr int kCentred = static_cast<int>(0x80000001u);

}  // namespace

RECT* TmyControl::GetClientRect(RECT* r) {
  const int b = GetBorderWidth();
  const int w = GetWidth(), h = GetHeight();
  *r = {0, 0, w, h};
  if (w >= b) {
    r->left = b;
    r->right = w - b;
  }
  if (h >= b) {
    r->top = b;
    r->bottom = h - b;
  }
  return r;
}

void TmyControl::SetBounds(int x, int y, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  AdjustBounds(&x, &y, &width, &height);
  const RECT old = bounds;
  const RECT now = {x, y, x + width, y + height};
  if (EqualRect(&old, &now)) return;
  const bool moved = old.left != now.left || old.top != now.top;
  const bool resized = old.right - old.left != width || old.bottom - old.top != height;
  const int b = GetBorderWidth();
  bounds = now;
  // Two rectangles combined into one region for the parent to repaint.
  auto invalidateInParent = [this](const RECT& a, const RECT& b, int mode) {
    HRGN area = CreateRectRgnIndirect(&a);
    HRGN other = CreateRectRgnIndirect(&b);
    CombineRgn(area, area, other, mode);
    if (parent) parent->InvalidateRgn(area);
    DeleteObject(other);
    DeleteObject(area);
  };
  if (moved) {
    invalidateInParent(old, now, RGN_OR);
  } else if (resized) {
    // Only the strips that change: what the size uncovers or covers, plus the
    // border that moves with the right or bottom edge.
    RECT before = old, after = now;
    if (now.right > old.right) before.right -= b;
    else if (now.right < old.right) after.right -= b;
    if (now.bottom > old.bottom) before.bottom -= b;
    else if (now.bottom < old.bottom) after.bottom -= b;
    invalidateInParent(before, after, RGN_XOR);
  }
  if (moved) DoOnMove();
  if (resized) DoOnResize();
}

bool TmyControl::Move(int x, int y) {
  SetBounds(x, y, GetBoundsWidth(), GetBoundsHeight());
  return true;
}

bool TmyControl::Resize(int width, int height) {
  SetBounds(bounds.left, bounds.top, width, height);
  return true;
}

void TmyControl::SetAlign(int mode) {
  alignMode = mode;
  if (parent) parent->AlignChildren();
}

void TmyControl::DoOnResize() {
  AlignChildren();
  if (alignMode && parent) parent->AlignChildren();
  OnResize.Invoke(this);
}

void TmyControl::AutoSize(int marginX, int marginY) {
  int right = 0, bottom = 0;
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    if (c->IsHidden()) continue;
    if (c->bounds.right > right) right = c->bounds.right;
    if (c->bounds.bottom > bottom) bottom = c->bounds.bottom;
  }
  Resize(marginX + right, marginY + bottom);
}

void TmyControl::SetAnchors(int anchorFlags) {
  if (anchorFlags == 0x44) {
    delete anchors;
    anchors = nullptr;
    return;
  }
  if (!anchors) anchors = new TmyAnchors;
  const int parentWidth = parent ? parent->GetWidth() : 0;
  const int parentHeight = parent ? parent->GetHeight() : 0;
  anchors->left = anchorFlags & 0x01 ? bounds.left : kNotAnchored;
  anchors->right = anchorFlags & 0x02 ? parentWidth - bounds.right : kNotAnchored;
  anchors->top = anchorFlags & 0x10 ? bounds.top : kNotAnchored;
  anchors->bottom = anchorFlags & 0x20 ? parentHeight - bounds.bottom : kNotAnchored;
  if (anchorFlags & 0x04) anchors->left = kCentred;
  if (anchorFlags & 0x40) anchors->top = kCentred;
}

namespace {

HDWP(WINAPI* gDeferWindowPos)(HDWP, HWND, HWND, int, int, int, int, UINT) = &::DeferWindowPos;

// The deferred moves of one layout pass. The windows already in the batch
// are kept, so that they are still placed one by one when a later
// DeferWindowPos fails: the failed call takes the whole batch with it.
struct TmyLayoutBatch {
  struct Move {
    HWND window;
    int x, y, w, h;
    UINT flags;
  };
  HDWP handle = nullptr;
  std::vector<Move> moves;

  void Place(TmyControl* child, int x, int y, int w, int h, UINT flags) {
    if (!child->GetHandle()) {
      child->SetBounds(x, y, w, h);
      return;
    }
    if (handle) {
      HDWP next = gDeferWindowPos(handle, child->GetHandle(), nullptr, x, y, w, h, flags);
      if (next) {
        handle = next;
        moves.push_back({child->GetHandle(), x, y, w, h, flags});
        return;
      }
      // The failed batch is gone: what it held and the rest go one by one.
      handle = nullptr;
      for (const Move& m : moves) SetWindowPos(m.window, nullptr, m.x, m.y, m.w, m.h, m.flags);
      moves.clear();
    }
    SetWindowPos(child->GetHandle(), nullptr, x, y, w, h, flags);
  }
  void End() {
    if (handle) EndDeferWindowPos(handle);
    handle = nullptr;
  }
};

// Passes a layout runs again when the children's own handling asked for it
// from inside it (a child whose resize realigns its parent): enough for
// windows, whose sizes arrive at the batch's end, while a layout that never
// settles (a child that will not take the size it is given, in a client
// area of no size) still ends.
constexpr int kAlignRepeats = 2;

}  // namespace

void SetDeferWindowPosHook(HDWP(WINAPI* hook)(HDWP, HWND, HWND, int, int, int, int, UINT)) {
  gDeferWindowPos = hook ? hook : &::DeferWindowPos;
}

void TmyControl::AlignChildren() {
  // A request from inside this control's own layout (a child's resize
  // realigning its parent) is one more pass after this one, never a nested
  // layout: nested, a child that changes what it was given recursed without
  // end.
  if (alignState & kAligning) {
    alignState |= kAlignAgain;
    return;
  }
  alignState = kAligning;
  for (int pass = 0; pass <= kAlignRepeats; ++pass) {
    alignState &= ~kAlignAgain;
    AlignChildrenOnce();
    if (!(alignState & kAlignAgain)) break;
  }
  alignState = 0;
}

void TmyControl::AlignChildrenOnce() {
  int count = 0;
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    if (c->alignMode || (c->anchors && c->handle)) ++count;
  }
  TmyLayoutBatch batch;
  if (count) batch.handle = BeginDeferWindowPos(count);
  const UINT alignFlags = SWP_NOACTIVATE | SWP_NOZORDER;
  RECT r;
  GetClientRect(&r);

  auto strips = [&](int topMode, int bottomMode) {
    for (TmyControl* c = firstChild; c; c = c->nextSibling) {
      const int h = c->GetBoundsHeight();
      if (c->alignMode == topMode) {
        batch.Place(c, r.left, r.top, r.right - r.left, h, alignFlags);
        if (!c->IsHidden()) r.top += h;
      } else if (c->alignMode == bottomMode) {
        batch.Place(c, r.left, r.bottom - h, r.right - r.left, h, alignFlags);
        if (!c->IsHidden()) r.bottom -= h;
      }
    }
  };
  strips(1, 2);
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    const int w = c->GetBoundsWidth();
    if (c->alignMode == 3) {
      batch.Place(c, r.left, r.top, w, r.bottom - r.top, alignFlags);
      if (!c->IsHidden()) r.left += w;
    } else if (c->alignMode == 4) {
      batch.Place(c, r.right - w, r.top, w, r.bottom - r.top, alignFlags);
      if (!c->IsHidden()) r.right -= w;
    }
  }
  strips(5, 6);
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    if (c->alignMode == 7) batch.Place(c, r.left, r.top, r.right - r.left, r.bottom - r.top, alignFlags);
  }

  // The anchor distances were measured against the parent's whole size, so
  // they are applied against it too: a layout without a size change then
  // moves nothing, whatever the border. Centring uses the client rectangle.
  RECT client;
  GetClientRect(&client);
  const int width = GetWidth(), height = GetHeight();
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    const TmyAnchors* a = c->anchors;
    if (!a || c->alignMode) continue;
    int x = c->bounds.left, y = c->bounds.top, w = c->GetBoundsWidth(), h = c->GetBoundsHeight();
    if (a->left == kCentred) {
      x = (client.right - client.left - w) / 2;
    } else if (a->right != kNotAnchored) {
      if (a->left == kNotAnchored) x = width - a->right - w;
      else w = width - a->right - a->left;
    }
    if (a->top == kCentred) {
      y = (client.bottom - client.top - h) / 2;
    } else if (a->bottom != kNotAnchored) {
      if (a->top == kNotAnchored) y = height - a->bottom - h;
      else h = height - a->bottom - a->top;
    }
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    batch.Place(c, x, y, w, h, SWP_FRAMECHANGED | SWP_NOZORDER);
  }
  batch.End();
}

void AlignControls(int flags, TmyControl* reference, ...) {
  if (!reference) return;
  va_list list;
  va_start(list, reference);
  while (TmyControl* c = va_arg(list, TmyControl*)) {
    const int refLeft = reference->GetLeft(), refTop = reference->GetTop();
    const int refW = reference->GetBoundsWidth(), refH = reference->GetBoundsHeight();
    if ((flags & 0x30) == 0x30) {
      c->Move(c->GetLeft(), refTop);
      c->Resize(c->GetBoundsWidth(), refH);
    } else if (flags & 0x10) {
      c->Move(c->GetLeft(), refTop);
    } else if (flags & 0x20) {
      c->Move(c->GetLeft(), refTop + refH - c->GetBoundsHeight());
    }
    if (flags & 0x40) c->Move(c->GetLeft(), refTop + refH / 2 - c->GetBoundsHeight() / 2);
    if ((flags & 0x03) == 0x03) {
      c->Move(refLeft, c->GetTop());
      c->Resize(refW, c->GetBoundsHeight());
    } else if (flags & 0x01) {
      c->Move(refLeft, c->GetTop());
    } else if (flags & 0x02) {
      c->Move(refLeft + refW - c->GetBoundsWidth(), c->GetTop());
    }
    if (flags & 0x04) c->Move(refLeft + refW / 2 - c->GetBoundsWidth() / 2, c->GetTop());
  }
  va_end(list);
}

void EqualizeSizes(bool sameWidth, bool sameHeight, ...) {
  int width = 0, height = 0;
  va_list list;
  va_start(list, sameHeight);
  while (TmyControl* c = va_arg(list, TmyControl*)) {
    if (c->GetBoundsWidth() > width) width = c->GetBoundsWidth();
    if (c->GetBoundsHeight() > height) height = c->GetBoundsHeight();
  }
  va_end(list);
  va_start(list, sameHeight);
  while (TmyControl* c = va_arg(list, TmyControl*)) {
    if (sameWidth) c->Resize(width, c->GetBoundsHeight());
    if (sameHeight) c->Resize(c->GetBoundsWidth(), height);
  }
  va_end(list);
}
