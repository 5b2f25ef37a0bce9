// The invisible panel's background and the scroll panel's coupling of its
// content, viewport and bar.
#include "myscrollpanel.h"

#include "mydrawing.h"

// ---------------------------------------------------------------------------
// TmyInvisiblePanel

TmyInvisiblePanel::TmyInvisiblePanel(HWND parent)
    : TmyComponent("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, 0, 0, 0, 10, 10,
                   parent) {
  RegisterTypeId(this, 16, "InvisiblePanel");
  SetAlign(7);
}

TmyInvisiblePanel::~TmyInvisiblePanel() = default;

int TmyInvisiblePanel::DoOnEraseBackground(HDC dc) {
  RECT r;
  ::GetClientRect(GetHandle(), &r);
  TmyControl* owner = GetParent();
  FillRectColor(dc, &r, static_cast<COLORREF>(owner ? owner->GetFaceColor() : GetFaceColor()));
  return 1;
}
