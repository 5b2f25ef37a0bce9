// The invisible panel's background and the scroll panel's coupling of its
// content, viewport and bar.
#include "myscrollpanel.h"

#include "mydrawing.h"
#include "myscrollbar.h"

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
  // The parent's face colour makes the panel blend into it; without a parent control the panel
  // falls back on its own face colour.
  FillRectColor(dc, &r, static_cast<COLORREF>(owner ? owner->GetFaceColor() : GetFaceColor()));
  return 1;
}

// ---------------------------------------------------------------------------
// TmyScrollPanel

namespace {

constexpr DWORD kInnerStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

}  // namespace

TmyScrollPanel::TmyScrollPanel(HWND parent, int x, int y, int width, int height)
    : TmyPanel("", parent, x, y, width, height, kInnerStyle, 0), content(nullptr), viewport(nullptr), scrollBar(nullptr) {
  RegisterTypeId(this, 56, "ScrollPanel");
  scrollBar = new Tmy_ScrollBar(this, 1, 0, 0, 2 * GetBorderWidth() + 10, 100, 4);
  scrollBar->OnChange.Bind(&TmyScrollPanel::OnScroll, this);
  viewport = new TmyComponent("", kInnerStyle, 0, 0, 0, 100, 100, GetHandle());
  viewport->OnResize.Bind(&TmyScrollPanel::OnViewportResize, this);
  content = new TmyComponent("", kInnerStyle, 0, 0, 0, 100, 100, viewport->GetHandle());
  // Aligned last, once content exists, so that a resize caused by the docking finds something to
  // resize in OnViewportResize.
  viewport->SetAlign(7);
}

TmyScrollPanel::~TmyScrollPanel() = default;

void TmyScrollPanel::OnViewportResize(TmyControl* sender) {
  (void)sender;
  // The handler is bound before content is created, so it can be called while content is still
  // null.
  if (!content) return;
  // Just the width follows the viewport; the height stays the content's own and decides the scroll
  // range.
  content->Resize(viewport->GetWidth(), content->GetBoundsHeight());
  UpdateScrollBar();
}

void TmyScrollPanel::UpdateScrollBar() {
  if (!content || !scrollBar) return;
  const int64_t total = content->GetBoundsHeight(), page = viewport->GetHeight();
  scrollBar->SetRange(0, total, page, scrollBar->GetPosition(), 0, 0);
  // Equal heights hide the bar: with a viewport 200 high, content of 200 needs none and content of
  // 201 does.
  scrollBar->SetVisible(page < total);
}

void TmyScrollPanel::Update() { UpdateScrollBar(); }

void TmyScrollPanel::OnScroll(TmyControl* sender) {
  (void)sender;
  // Scrolling down moves the content up: position 40 puts its top edge at -40 inside the viewport.
  if (content) content->Move(0, static_cast<int>(-scrollBar->GetPosition()));
}
