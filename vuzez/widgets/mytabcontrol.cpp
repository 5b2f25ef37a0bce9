// The tab controls: pages and their header buttons, page switching with the
// windowless cross-fade (off-screen composition, 10 ms steps) and the
// windowed fade (the old page floats as a layered window, 20 ms steps), and
// the painting of both header kinds.
#include "mytabcontrol.h"

#include "mybutton.h"
#include "mydrawing.h"
#include "myinput.h"

namespace {

// The frame over the whole control, in the face colour.
void PaintTabFrame(TmyControl* control, HDC dc, int width, int height) {
  RECT r = {0, 0, width, height};
  control->DrawFrame(dc, &r, -1, -1, -1, control->GetFaceColor(), control->GetFaceColor());
}

// The header band of the button-header controls below the top edge, with a
// line one pixel above its bottom: the text colour, or with buttons the
// first one's back colour darkened by its shadow.
void PaintButtonHeader(TmyControl* control, HDC dc, int width, int bw, int hh, Tmy_Btn2* first) {
  RECT band = {bw, bw, width - bw, hh + bw};
  FillRectColor(dc, &band, static_cast<COLORREF>(control->GetFaceColor()));
  COLORREF line = static_cast<COLORREF>(control->GetTextColor());
  if (first) line = LightenColor(static_cast<COLORREF>(first->GetBackColor()), -(first->GetShadow() & 0xFF) / 255.0);
  RECT stroke = {band.left, band.bottom - 1, band.right, band.bottom};
  FillRectColor(dc, &stroke, line);
}

// Places header buttons edge to edge from x = bw, as wide as the widest one
// when equal is set, one radio group in which exactly one is down.
void LayoutHeaderButtons(TmyTypeList<Tmy_Btn2>* buttons, int bw, int hh, bool equal) {
  int widest = 0;
  for (int i = 0; i < buttons->GetCount(); ++i) {
    const int w = buttons->Get(static_cast<unsigned>(i))->GetBoundsWidth();
    if (w > widest) widest = w;
  }
  int x = bw;
  for (int i = 0; i < buttons->GetCount(); ++i) {
    Tmy_Btn2* b = buttons->Get(static_cast<unsigned>(i));
    b->Move(x, bw);
    b->Resize(equal ? widest : b->GetBoundsWidth(), hh - 1);
    b->Tag = i;
    b->SetGroup(1);
    x += b->GetBoundsWidth();
  }
  if (buttons->GetCount()) buttons->Get(0)->SetAllowAllUp(0);
}

// A tab-style header button for a new page at index. All header buttons
// share one style block of their own, apart from their control's.
Tmy_Btn2* MakeHeaderButton(TmyControl* owner, TmyTypeList<Tmy_Btn2>* buttons, TmyString caption, int width, int bw,
                           int hh) {
  Tmy_Btn2* button = new Tmy_Btn2(caption, owner, 0, bw, width, hh - 1);
  button->SetTabStyle(1);
  if (Tmy_Btn2* first = buttons->Get(0)) button->GetStyle()->Assign(first->GetStyle(), true);
  else button->GetStyle()->MakeUnique();
  return button;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tmy_Tab

Tmy_Tab::Tmy_Tab(TmyString caption, TmyControl* parent) : TmyControl(parent, 0, 0, 0, 0) {
  (void)caption;  // shown by the header button
  RegisterTypeId(this, 101, "_Tab");
  SetFlag(kFlagHidden, true);
}

Tmy_Tab::~Tmy_Tab() = default;

void Tmy_Tab::WMPaint(HDC dc) {
  RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  DrawFrame(dc, &r);
  FillRectColor(dc, &r, static_cast<COLORREF>(GetFaceColor()));
  TmyControl::WMPaint(dc);
}

// ---------------------------------------------------------------------------
// Tmy_TabControl

Tmy_TabControl::Tmy_TabControl(TmyControl* parent, int x, int y, int width, int height)
    : TmyControl(parent, x, y, width, height),
      EqualTabWidths(1),
      activeTab(-1),
      fadeOnClick(1),
      fadingTab(-1),
      fadeTimer(-1),
      fadeAlpha(0),
      lastFadeStep(0),
      headerHeight(0),
      frameBuffer(nullptr),
      pageBuffer(nullptr) {
  RegisterTypeId(this, 102, "_TabControl");
  SetHeaderHeight(GetTextHeight() * 3 / 2);
}

Tmy_TabControl::~Tmy_TabControl() {
  if (fadeTimer != -1) StopTimer(fadeTimer);
  tabButtons.Clear(0);
  pages.Clear(0);
  DeleteBuffers();
}

Tmy_Btn2* Tmy_TabControl::GetTabButton(unsigned index) const {
  return index < static_cast<unsigned>(pages.GetCount()) ? tabButtons.Get(index) : nullptr;
}

Tmy_Tab* Tmy_TabControl::AddTab(TmyString caption, int reserved, unsigned index) {
  (void)reserved;
  const int bw = GetBorderWidth(), hh = headerHeight;
  Tmy_Tab* page = new Tmy_Tab(caption, this);
  page->SetBounds(bw, bw + hh, GetBoundsWidth() - 2 * bw, GetBoundsHeight() - 2 * bw - hh);
  const unsigned count = static_cast<unsigned>(pages.GetCount());
  if (index > count) index = count;
  pages.Insert(page, index);
  // The shown and the fading page keep their indexes on their own pages.
  if (activeTab != -1 && static_cast<int>(index) <= activeTab) ++activeTab;
  if (fadingTab != -1 && static_cast<int>(index) <= fadingTab) ++fadingTab;

  SIZE extent;
  GetTextExtent(caption, &extent);
  Tmy_Btn2* button = MakeHeaderButton(this, &tabButtons, caption, extent.cx + 10, bw, hh);
  button->OnClick.Bind(&Tmy_TabControl::HeaderClicked, this);
  tabButtons.Insert(button, index);
  LayoutTabButtons();
  if (activeTab == -1) SetActiveTab(0, 0);
  return page;
}

void Tmy_TabControl::HeaderClicked(TmyControl* sender) {
  SetActiveTab(static_cast<unsigned>(sender->Tag), fadeOnClick);
}

void Tmy_TabControl::LayoutTabButtons() {
  LayoutHeaderButtons(&tabButtons, GetBorderWidth(), headerHeight, EqualTabWidths != 0);
}

void Tmy_TabControl::SetHeaderHeight(int height) {
  headerHeight = height;
  DoOnResize();
}

void Tmy_TabControl::CreateBuffers() {
  const int bw = GetBorderWidth();
  const int w = GetBoundsWidth(), h = GetBoundsHeight();
  if (!frameBuffer) frameBuffer = new TmyBitmapDD(w, h);
  if (!pageBuffer) pageBuffer = new TmyBitmapDD(w - 2 * bw, h - 2 * bw - headerHeight);
}

void Tmy_TabControl::DeleteBuffers() {
  delete frameBuffer;
  delete pageBuffer;
  frameBuffer = nullptr;
  pageBuffer = nullptr;
}

void Tmy_TabControl::SetActiveTab(unsigned index, int fade) {
  if (index == static_cast<unsigned>(activeTab) || index >= static_cast<unsigned>(pages.GetCount())) return;
  if (Tmy_Tab* old = pages.Get(static_cast<unsigned>(fadingTab))) {
    old->SetVisible(false);
    old->SetTransparent(false);
  }
  fadingTab = -1;
  if (fadeTimer != -1) {
    StopTimer(fadeTimer);
    fadeTimer = -1;
  }
  if (fade && activeTab != -1) {
    fadingTab = activeTab;
    fadeTimer = StartTimer(10);
    fadeAlpha = 239;
    // A paint right after the start must not step on its own.
    lastFadeStep = InputTickCount();
    pages.Get(static_cast<unsigned>(fadingTab))->SetTransparent(true);
    CreateBuffers();
  }
  activeTab = static_cast<int>(index);
  for (int i = 0; i < pages.GetCount(); ++i)
    pages.Get(static_cast<unsigned>(i))->SetVisible(i == activeTab || i == fadingTab);
  tabButtons.Get(index)->SetDown(1, 0);
  Tmy_Tab* page = pages.Get(index);
  HRGN area = CreateRectRgnIndirect(page->GetBoundsRect());
  InvalidateRgn(area);
  DeleteObject(area);
  OnChange.Invoke(this);
}

void Tmy_TabControl::EndFade() {
  fadeAlpha = 0;
  if (Tmy_Tab* old = pages.Get(static_cast<unsigned>(fadingTab))) {
    old->SetVisible(false);
    old->SetTransparent(false);
  }
  DeleteBuffers();
  StopTimer(fadeTimer);
  fadeTimer = -1;
}

void Tmy_TabControl::DoOnTimer(int id) {
  const bool step = id == fadeTimer && fadeTimer != -1;
  if (step) {
    if (Tmy_Tab* old = pages.Get(static_cast<unsigned>(fadingTab))) {
      HRGN area = CreateRectRgnIndirect(old->GetBoundsRect());
      InvalidateRgn(area);
      DeleteObject(area);
    }
    if (fadeAlpha > 16) fadeAlpha -= 16;
    else EndFade();
  }
  TmyControl::DoOnTimer(id);
  if (step) lastFadeStep = InputTickCount();
}

void Tmy_TabControl::DoPaint(HDC dc) {
  if (!frameBuffer || !pageBuffer || fadingTab == -1) {
    TmyControl::DoPaint(dc);
    return;
  }
  const int w = GetBoundsWidth(), h = GetBoundsHeight(), bw = GetBorderWidth(), hh = headerHeight;
  // The area to repaint, in the control's coordinates (= the frame buffer's).
  POINT origin;
  GetWindowOrgEx(dc, &origin);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (GetClipRgn(dc, region) != 1) SetRectRgn(region, -origin.x, -origin.y, -origin.x + w, -origin.y + h);
  OffsetRgn(region, origin.x, origin.y);
  HRGN wanted = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(wanted, region, nullptr, RGN_COPY);
  HRGN box = CreateRectRgn(0, 0, 0, 0);

  HDC frame = frameBuffer->GetDC();
  HDC page = pageBuffer->GetDC();
  SelectObject(frame, GetStockObject(DC_PEN));
  SelectObject(frame, GetStockObject(DC_BRUSH));
  SelectObject(page, GetStockObject(DC_PEN));
  SelectObject(page, GetStockObject(DC_BRUSH));

  // Opaque children first, each excluded before the next.
  for (TmyControl* c = GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->GetHandle() || c->IsTransparent() || c->IsHidden()) continue;
    const RECT* b = c->GetBoundsRect();
    if (!RectInRegion(region, b)) continue;
    SetWindowOrgEx(frame, -b->left, -b->top, nullptr);
    SelectClipRgn(frame, region);
    IntersectClipRect(frame, 0, 0, c->GetBoundsWidth(), c->GetBoundsHeight());
    c->DoPaint(frame);
    SetRectRgn(box, b->left, b->top, b->right, b->bottom);
    CombineRgn(region, region, box, RGN_DIFF);
  }
  SetWindowOrgEx(frame, 0, 0, nullptr);
  SelectClipRgn(frame, region);
  WMPaint(frame);

  // Transparent children over it; the fading page into its own buffer.
  SelectClipRgn(frame, nullptr);
  for (TmyControl* c = GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->GetHandle() || !c->IsTransparent() || c->IsHidden()) continue;
    const RECT* b = c->GetBoundsRect();
    if (!RectInRegion(wanted, b)) continue;
    if (c == pages.Get(static_cast<unsigned>(fadingTab))) {
      SetWindowOrgEx(page, bw - b->left, bw + hh - b->top, nullptr);
      SelectClipRgn(page, nullptr);
      c->DoPaint(page);
      SetWindowOrgEx(page, 0, 0, nullptr);
    } else {
      SetWindowOrgEx(frame, -b->left, -b->top, nullptr);
      SelectClipRgn(frame, nullptr);
      IntersectClipRect(frame, 0, 0, c->GetBoundsWidth(), c->GetBoundsHeight());
      c->DoPaint(frame);
      SetWindowOrgEx(frame, 0, 0, nullptr);
      SelectClipRgn(frame, nullptr);
    }
  }
  RECT area = {bw, bw + hh, w - bw, h - bw};
  pageBuffer->AlphaDraw(frame, static_cast<BYTE>(fadeAlpha), &area, nullptr);
  frameBuffer->Draw(dc, 0, 0, nullptr, SRCCOPY);
  SelectClipRgn(page, nullptr);
  DeleteObject(box);
  DeleteObject(wanted);
  DeleteObject(region);

  // Painting can hold timer messages back; the fade then steps from here.
  if (InputTickCount() - lastFadeStep > 100 && fadeAlpha != 0 && fadeTimer != -1) DoOnTimer(fadeTimer);
}

void Tmy_TabControl::DoOnResize() {
  TmyControl::DoOnResize();
  const int bw = GetBorderWidth(), hh = headerHeight;
  for (int i = 0; i < pages.GetCount(); ++i)
    pages.Get(static_cast<unsigned>(i))->SetBounds(bw, bw + hh, GetBoundsWidth() - 2 * bw,
                                                   GetBoundsHeight() - 2 * bw - hh);
  if (frameBuffer) {
    DeleteBuffers();
    CreateBuffers();
  }
}

void Tmy_TabControl::SetBorderSize(int size) {
  TmyControl::SetBorderSize(size);
  DoOnResize();
}

void Tmy_TabControl::SetBorderStyle(int style) {
  TmyControl::SetBorderStyle(style);
  DoOnResize();
}

void Tmy_TabControl::WMPaint(HDC dc) {
  PaintTabFrame(this, dc, GetBoundsWidth(), GetBoundsHeight());
  PaintHeader(dc);
  TmyControl::WMPaint(dc);
}

void Tmy_TabControl::PaintHeader(HDC dc) {
  PaintButtonHeader(this, dc, GetBoundsWidth(), GetBorderWidth(), headerHeight, tabButtons.Get(0));
}

// ---------------------------------------------------------------------------
// TmyTab

TmyTab::TmyTab(TmyString caption, TmyComponent* parent)
    : TmyComponent(caption.GetText(), WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 10, 10,
                   parent ? parent->GetHandle() : nullptr),
      topLevelWindow(nullptr) {
  RegisterTypeId(this, 31, "Tab");
  if (TmyControl* top = GetTopLevelWindow()) topLevelWindow = top->GetHandle();
}

TmyTab::~TmyTab() = default;

void TmyTab::WMPaint(HDC dc) {
  RECT r;
  ::GetClientRect(GetHandle(), &r);
  DrawFrame(dc, &r);
  FillRectColor(dc, &r, static_cast<COLORREF>(GetFaceColor()));
  TmyComponent::WMPaint(dc);
}

int TmyTab::DoOnEraseBackground(HDC dc) {
  (void)dc;
  return 1;
}

LRESULT TmyTab::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Floating during a fade, the page hands the activation straight back.
  if (message == WM_ACTIVATE && LOWORD(wParam) == WA_ACTIVE && GetHandle() && !(GetWindowStyle() & WS_CHILD)) {
    SetActiveWindow(topLevelWindow);
    return 0;
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// TmyTabControl

namespace {

HWND NearestWindow(TmyControl* control) {
  while (control && !control->GetHandle()) control = control->GetParent();
  return control ? control->GetHandle() : nullptr;
}

constexpr DWORD kPageStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

}  // namespace

TmyTabControl::TmyTabControl(TmyControl* parent, int x, int y, int width, int height, DWORD style, DWORD exStyle)
    : TmyComponent("", style, exStyle, x, y, width, height, NearestWindow(parent)),
      headerHeight(20),
      activeTab(-1),
      inactiveDrop(2),
      headerColor(-1),
      captions(1024, 0x40000),
      fadeOnClick(1),
      fadingPage(nullptr),
      fadeTimerId(1),
      fadeAlpha(255) {
  RegisterTypeId(this, 30, "TabControl");
}

TmyTabControl::~TmyTabControl() {
  KillTimer(static_cast<UINT>(fadeTimerId));
  fadingPage = nullptr;
  pages.Clear(0);
}

void TmyTabControl::PlacePage(HWND page, UINT flags) {
  const int bw = GetBorderWidth();
  SetWindowPos(page, nullptr, bw, bw + headerHeight, GetBoundsWidth() - 2 * bw,
               GetBoundsHeight() - headerHeight - 2 * bw, flags | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TmyTabControl::DoOnChildComponentCreated(TmyComponent* child) {
  pages.Insert(child, static_cast<unsigned>(-1));
  char text[1024] = {};
  SendMessageA(child->GetHandle(), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  tabWidths.Insert(static_cast<uint32_t>(MeasureCaption(text)), static_cast<unsigned>(-1));
  captions.Add(text, -1);
  PlacePage(child->GetHandle(), 0);
}

TmyTab* TmyTabControl::AddTab(TmyString caption, int reserved, unsigned index) {
  (void)reserved;
  const unsigned count = static_cast<unsigned>(pages.GetCount());
  if (index > count) index = count;
  TmyTab* page = new TmyTab(caption, this);
  if (activeTab == -1) SetActiveTab(0, 0);
  return index == count ? page : dynamic_cast<TmyTab*>(pages.Get(index));
}

void TmyTabControl::DropPage(int index) {
  pages.Extract(static_cast<unsigned>(index));
  captions.Delete(index);
  tabWidths.Remove(static_cast<unsigned>(index));
  if (activeTab == index) activeTab = -1;
  else if (activeTab > index) --activeTab;
}

void TmyTabControl::RemoveChild(TmyControl* child) {
  const int index = pages.IndexOf(child);
  if (index >= 0) {
    if (fadingPage == child) {
      KillTimer(static_cast<UINT>(fadeTimerId));
      fadingPage = nullptr;
    }
    DropPage(index);
  }
  TmyComponent::RemoveChild(child);
}

int TmyTabControl::MeasureCaption(TmyString caption) {
  SIZE extent = {0, 0};
  GetTextExtent(caption, &extent, GetFont());
  return extent.cx + 10;
}

void TmyTabControl::SetHeaderHeight(int height) {
  if (height == headerHeight) return;
  headerHeight = height;
  for (int i = 0; i < pages.GetCount(); ++i) PlacePage(pages.Get(static_cast<unsigned>(i))->GetHandle(), 0);
  Invalidate();
}

void TmyTabControl::SetHeaderColor(COLORREF colour) {
  if (static_cast<int>(colour) == headerColor) return;
  headerColor = static_cast<int>(colour);
  Invalidate();
}

COLORREF TmyTabControl::GetHeaderColor() const {
  if (headerColor == -1) return LightenColor(static_cast<COLORREF>(GetFaceColor()), -0.25);
  return static_cast<COLORREF>(headerColor);
}

void TmyTabControl::SetTabWidth(unsigned index, int width) {
  if (index < static_cast<unsigned>(tabWidths.GetCount())) tabWidths.SetValue(index, static_cast<uint32_t>(width));
  Invalidate();
}

void TmyTabControl::PutBack(TmyComponent* page, DWORD style) {
  HWND h = page->GetHandle();
  ShowWindow(h, SW_HIDE);
  SetWindowLongA(h, GWL_EXSTYLE, 0);
  SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(style));
  SetParent(h, GetHandle());
  const int bw = GetBorderWidth();
  SetWindowPos(h, nullptr, bw, bw + headerHeight, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TmyTabControl::SetActiveTab(unsigned index, int fade) {
  if (index >= static_cast<unsigned>(pages.GetCount()) || index == static_cast<unsigned>(activeTab)) return;
  TmyComponent* shown = pages.Get(index);
  const BOOL enabled = IsWindowEnabled(shown->GetHandle());
  // Without a page on show there is nothing to fade out.
  if (!fade || activeTab == -1) {
    activeTab = static_cast<int>(index);
    for (int i = 0; i < pages.GetCount(); ++i)
      ShowWindow(pages.Get(static_cast<unsigned>(i))->GetHandle(), i == activeTab ? SW_SHOWNA : SW_HIDE);
  } else {
    if (fadingPage) {
      PutBack(fadingPage, kPageStyle | WS_TABSTOP);
      fadingPage = nullptr;
    }
    fadingPage = pages.Get(static_cast<unsigned>(activeTab));
    activeTab = static_cast<int>(index);
    fadeAlpha = 240;

    HWND old = fadingPage->GetHandle();
    POINT at;
    fadingPage->GetScreenPosition(&at, true);
    SetWindowLongA(old, GWL_STYLE, static_cast<LONG>(WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP));
    fadingPage->SetRedraw(false);
    SetParent(old, nullptr);
    SetWindowPos(old, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    fadingPage->SetRedraw(true);
    RedrawWindow(old, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    const int bw = GetBorderWidth();
    SetWindowPos(shown->GetHandle(), nullptr, bw, bw + headerHeight, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    SetWindowLongA(old, GWL_EXSTYLE, WS_EX_LAYERED);
    SetLayeredWindowAttributes(old, 0, static_cast<BYTE>(fadeAlpha), LWA_ALPHA);
    UpdateLayeredWindow(old, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    EnableWindow(old, enabled);
    SetTimer(static_cast<UINT>(fadeTimerId), 20);
  }
  Invalidate();
  OnChange.Invoke(this);
}

void TmyTabControl::DoOnTimer(int id) {
  if (id == fadeTimerId && fadingPage) {
    HWND page = fadingPage->GetHandle();
    fadeAlpha -= 20;
    if (fadeAlpha >= 20) {
      SetLayeredWindowAttributes(page, 0, static_cast<BYTE>(fadeAlpha), LWA_ALPHA);
      UpdateLayeredWindow(page, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    } else {
      KillTimer(static_cast<UINT>(fadeTimerId));
      const BOOL enabled = IsWindowEnabled(page);
      SetLayeredWindowAttributes(page, 0, 0, LWA_ALPHA);
      PutBack(fadingPage, kPageStyle);
      EnableWindow(page, enabled);
      fadingPage = nullptr;
    }
  }
  TmyComponent::DoOnTimer(id);
}

void TmyTabControl::DoOnLButtonDown(int keys, int x, int y) {
  TmyComponent::DoOnLButtonDown(keys, x, y);
  if (y > headerHeight) return;
  int sum = 0;
  for (int i = 0; i < pages.GetCount(); ++i) {
    const int w = GetTabWidth(static_cast<unsigned>(i));
    if (sum <= x && x < sum + w) {
      SetActiveTab(static_cast<unsigned>(i), fadeOnClick);
      return;
    }
    sum += w;
  }
}

void TmyTabControl::DoOnResize() {
  for (int i = 0; i < pages.GetCount(); ++i) PlacePage(pages.Get(static_cast<unsigned>(i))->GetHandle(), 0);
}

void TmyTabControl::SetBorderSize(int size) {
  TmyComponent::SetBorderSize(size);
  DoOnResize();
}

void TmyTabControl::SetBorderStyle(int style) {
  TmyComponent::SetBorderStyle(style);
  DoOnResize();
}

void TmyTabControl::PaintHeader(HDC dc) {
  const int bw = GetBorderWidth(), hh = headerHeight;
  RECT client;
  GetClientRect(&client);
  const COLORREF face = static_cast<COLORREF>(GetFaceColor());
  const COLORREF text = static_cast<COLORREF>(GetTextColor());
  const COLORREF header = GetHeaderColor();
  const COLORREF dimText = LightenColor(text, -0.5);
  RECT band = {client.left, client.top - bw, client.right + bw, client.top + hh + bw};
  SetBkColor(dc, face);
  ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &band, "", 0, nullptr);

  HGDIOBJ previousFont = SelectObject(dc, GetFont());
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
  const UINT previousAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  const int shadow = GetShadow() & 0xFF;
  int x = 0;
  for (int i = 0; i < pages.GetCount(); ++i) {
    const int width = GetTabWidth(static_cast<unsigned>(i));
    const bool active = i == activeTab;
    int top = active ? 0 : inactiveDrop;
    const int bottom = hh;
    int left = x, right = x + width - 1;
    for (int j = 0; j < bw; ++j) {
      if (active) {
        SetDCPenColor(dc, GetShadedFace(static_cast<unsigned>(bw - j - 1), false));
        MoveToEx(dc, left, bottom + j, nullptr);
        LineTo(dc, left, top);
        LineTo(dc, right, top);
        SetDCPenColor(dc, GetShadedFace(static_cast<unsigned>(bw - j - 1), true));
        LineTo(dc, right, bottom + j + 1);
      } else {
        const double f = static_cast<double>(bw - j) * shadow / (bw * 255.0);
        SetDCPenColor(dc, LightenColor(header, f));
        MoveToEx(dc, left, bottom - 1, nullptr);
        LineTo(dc, left, top);
        LineTo(dc, right, top);
        SetDCPenColor(dc, LightenColor(header, -f));
        LineTo(dc, right, bottom);
      }
      ++left;
      ++top;
      --right;
    }
    ++right;
    const TmyString caption = *captions.GetString(static_cast<unsigned>(i));
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, caption.GetText(), static_cast<int>(caption.GetLength()), &extent);
    RECT box = {left, top, right, bottom};
    ::SetTextColor(dc, active ? text : dimText);
    SetBkColor(dc, active ? face : header);
    ExtTextOutA(dc, (left + right - extent.cx) >> 1, (top + bottom - extent.cy) >> 1, ETO_OPAQUE, &box,
                caption.GetText(), caption.GetLength(), nullptr);
    x += width;
  }
  SetTextAlign(dc, previousAlign);
  SelectObject(dc, previousPen);
  SelectObject(dc, previousFont);
}

void TmyTabControl::WMPaint(HDC dc) {
  PaintHeader(dc);
  const int bw = GetBorderWidth(), hh = headerHeight;
  RECT r;
  GetClientRect(&r);
  r.left -= bw;
  r.top += hh - bw;
  r.right += bw - 1;
  r.bottom += bw - 1;
  int activeLeft = 0, activeRight = 0;
  if (activeTab >= 0) {
    for (int i = 0; i < activeTab; ++i) activeLeft += GetTabWidth(static_cast<unsigned>(i));
    activeRight = activeLeft + GetTabWidth(static_cast<unsigned>(activeTab));
  }
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
  for (int i = 0; i < bw; ++i) {
    SetDCPenColor(dc, GetShadedFace(static_cast<unsigned>(bw - i - 1), false));
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, activeLeft + i, r.top);
    MoveToEx(dc, activeRight - i, r.top, nullptr);
    LineTo(dc, r.right, r.top);
    SetDCPenColor(dc, GetShadedFace(static_cast<unsigned>(bw - i - 1), true));
    LineTo(dc, r.right, r.bottom);
    LineTo(dc, r.left - 1, r.bottom);
    InflateRect(&r, -1, -1);
  }
  SelectObject(dc, previousPen);
  TmyComponent::WMPaint(dc);
}

// ---------------------------------------------------------------------------
// TmyTabControlNewHeader

TmyTabControlNewHeader::TmyTabControlNewHeader(TmyControl* parent, int x, int y, int width, int height)
    : TmyTabControl(parent, x, y, width, height, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0),
      EqualTabWidths(1) {
  RegisterTypeId(this, 83, "TabControlNewHeader");
  headerHeight = GetTextHeight() * 3 / 2;
  SetBorderStyle(3);
}

TmyTabControlNewHeader::~TmyTabControlNewHeader() { tabButtons.Clear(0); }

Tmy_Btn2* TmyTabControlNewHeader::GetTabButton(unsigned index) const { return tabButtons.Get(index); }

void TmyTabControlNewHeader::DoOnChildComponentCreated(TmyComponent* child) {
  TmyTabControl::DoOnChildComponentCreated(child);
  const unsigned last = static_cast<unsigned>(pages.GetCount() - 1);
  Tmy_Btn2* button = MakeHeaderButton(this, &tabButtons, *captions.GetString(last),
                                      GetTabWidth(last), GetBorderWidth(), headerHeight);
  button->OnClick.Bind(&TmyTabControlNewHeader::HeaderClicked, this);
  tabButtons.Insert(button, last);
  LayoutTabButtons();
}

void TmyTabControlNewHeader::HeaderClicked(TmyControl* sender) {
  SetActiveTab(static_cast<unsigned>(sender->Tag), fadeOnClick);
}

void TmyTabControlNewHeader::LayoutTabButtons() {
  LayoutHeaderButtons(&tabButtons, GetBorderWidth(), headerHeight, EqualTabWidths != 0);
}

void TmyTabControlNewHeader::SetActiveTab(unsigned index, int fade) {
  TmyTabControl::SetActiveTab(index, fade);
  if (Tmy_Btn2* button = tabButtons.Get(index)) button->SetDown(1, 0);
}

void TmyTabControlNewHeader::DoOnResize() {
  TmyTabControl::DoOnResize();
  LayoutTabButtons();
}

void TmyTabControlNewHeader::DoOnLButtonDown(int keys, int x, int y) { OnMouseDown.Invoke(this, keys, x, y); }

void TmyTabControlNewHeader::DropPage(int index) {
  TmyTabControl::DropPage(index);
  tabButtons.Delete(static_cast<unsigned>(index));
  LayoutTabButtons();
}

void TmyTabControlNewHeader::RemoveChild(TmyControl* child) {
  const int button = tabButtons.IndexOf(child);
  if (button >= 0) tabButtons.Extract(static_cast<unsigned>(button));
  TmyTabControl::RemoveChild(child);
}

void TmyTabControlNewHeader::WMPaint(HDC dc) {
  PaintTabFrame(this, dc, GetWidth(), GetHeight());
  PaintHeader(dc);
  TmyComponent::WMPaint(dc);
}

void TmyTabControlNewHeader::PaintHeader(HDC dc) {
  PaintButtonHeader(this, dc, GetWidth(), GetBorderWidth(), headerHeight, tabButtons.Get(0));
}
