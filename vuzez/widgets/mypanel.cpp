// The windowed panel (caption, frame, background picture in three drawing
// modes and its disabled silhouette) and the windowless framed panel.
#include "mypanel.h"

#include "myapplication.h"
#include "mybitmap.h"
#include "mydrawing.h"

namespace {

// Colours of a caption drawn on the given face: the text colour by state
// over the face, with the style's text shadow.
TmyFrameParams CaptionColours(TmyControl* control, COLORREF face) {
  TmyFrameParams p = {};
  p[1] = static_cast<int>(face);
  p[2] = control->IsEnabled() ? control->GetTextColor() : control->GetDisabledTextColor();
  p[7] = control->GetStyleValue(kStyleTextShadow);
  return p;
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  GetObjectA(bitmap, sizeof info, &info);
  return {info.bmWidth, info.bmHeight};
}

}  // namespace

TmyPanel::TmyPanel(const char* text, HWND parentWindow, int x, int y, int width, int height, DWORD style,
                   DWORD exStyle)
    : TmyComponent(text, style, exStyle, x, y, width, height, parentWindow),
      alignment(kAlignHCenter | kAlignVCenter),
      bitmapAlignment(kAlignHCenter | kAlignVCenter),
      drawFocusRect(false),
      bitmap(nullptr),
      disabledBitmap(nullptr),
      previousObject(nullptr),
      memoryDC(nullptr),
      backColorFill(true),
      halfSizeBitmap(true) {
  RegisterTypeId(this, 4, "Panel");
  if (!IsSkinned()) SetBorderStyle(4);
}

TmyPanel::~TmyPanel() { ReleaseBitmaps(); }

void TmyPanel::ReleaseBitmaps() {
  if (memoryDC) {
    SelectObject(memoryDC, previousObject);
    DeleteDC(memoryDC);
  }
  if (bitmap) DeleteObject(bitmap);
  if (disabledBitmap) DeleteObject(disabledBitmap);
  memoryDC = nullptr;
  previousObject = nullptr;
  bitmap = nullptr;
  disabledBitmap = nullptr;
}

void TmyPanel::SetAlignment(int flags) {
  alignment = flags;
  Invalidate();
}

void TmyPanel::SetBitmapAlignment(int flags) {
  bitmapAlignment = flags;
  Invalidate();
}

void TmyPanel::SetDrawFocusRect(bool on) {
  drawFocusRect = on;
  Invalidate();
}

void TmyPanel::SetBackColorFill(bool on) {
  backColorFill = on;
  Invalidate();
}

void TmyPanel::SetHalfSizeBitmap(bool on) {
  halfSizeBitmap = on;
  Invalidate();
}

COLORREF TmyPanel::BackgroundColour() const {
  return static_cast<COLORREF>(GetBorderStyle() == 3 && backColorFill ? GetBackColor() : GetFaceColor());
}

void TmyPanel::WMPaint(HDC dc) {
  RECT window;
  ::GetClientRect(handle, &window);
  RECT inner;
  GetClientRect(&inner);
  if (GetBorderStyle() == 2) inner = window;

  PaintBackground(dc, &inner);
  PaintBitmap(dc, &inner);
  const TmyString caption = GetText();
  if (caption.GetLength() > 0) {
    const TmyFrameParams colours = CaptionColours(this, static_cast<COLORREF>(GetFaceColor()));
    RECT r = inner;
    DrawShadowText(dc, &r, caption, GetFont(), alignment, &colours);
  }
  DrawFrame(dc, &window);
  if (drawFocusRect && GetFocus() == handle) DrawFocus(dc, &window);
  TmyComponent::WMPaint(dc);
}

void TmyPanel::PaintBackground(HDC dc, RECT* r) {
  if (OnPaintBackground.IsBound()) {
    OnPaintBackground.Invoke(this, dc, r);
    return;
  }
  FillRectColor(dc, r, BackgroundColour());
}

void TmyPanel::PaintBitmap(HDC dc, RECT* r) {
  if (!bitmap || !memoryDC) return;
  HBITMAP image = IsEnabled() ? bitmap : disabledBitmap;
  if (!image) return;
  SelectObject(memoryDC, image);
  const SIZE size = BitmapSize(image);
  const int w = size.cx, h = size.cy;
  // The picture's top-left pixel is its transparent colour.
  const COLORREF key = ::GetPixel(memoryDC, 0, 0);

  if (bitmapAlignment == kBitmapStretch) {
    RECT client;
    GetClientRect(&client);
    TransparentBlt(dc, client.left, client.top, client.right - client.left, client.bottom - client.top, memoryDC, 0,
                   0, w, h, key);
    return;
  }
  if (halfSizeBitmap) {
    POINT at = {w / 2, h / 2};
    AlignInRect(r, bitmapAlignment, &at);
    // The 2:1 reduction averages the picture into the panel's background.
    TmyBitmap24 work(w, h);
    HDC workDC = work.GetDC();
    const RECT all = {0, 0, w, h};
    FillRectColor(workDC, &all, BackgroundColour());
    TransparentBlt(workDC, 0, 0, w, h, memoryDC, 0, 0, w, h, key);
    GdiFlush();
    HalveBitmap(&work, &work);
    BitBlt(dc, at.x, at.y, w / 2, h / 2, workDC, 0, 0, SRCCOPY);
    return;
  }
  POINT at = {w, h};
  AlignInRect(r, bitmapAlignment, &at);
  StretchBlt(dc, at.x, at.y, w, h, memoryDC, 0, 0, w, h, SRCCOPY);
}

void TmyPanel::DrawFocus(HDC dc, RECT* r) { ::DrawFocusRect(dc, r); }

int TmyPanel::DoOnEraseBackground(HDC dc) {
  (void)dc;
  return 1;
}

void TmyPanel::AutoSize(int marginX, int marginY) {
  const int border = GetBorderWidth();
  TmyComponent::AutoSize(marginX + border, marginY + border);
}

bool TmyPanel::LoadBitmap(const char* name, HINSTANCE module) {
  if (module == ProgramModule()) module = gApplication.GetHInstance();
  ReleaseBitmaps();
  bitmap = ::LoadBitmapA(module, name);
  if (!bitmap) return false;
  HDC panelDC = GetDC();
  memoryDC = panelDC ? CreateCompatibleDC(panelDC) : nullptr;
  if (!memoryDC) {
    if (panelDC) ReleaseDC(panelDC);
    ReleaseBitmaps();
    return false;
  }
  previousObject = SelectObject(memoryDC, bitmap);

  // The silhouette: the transparent colour becomes black (the disabled
  // picture's own transparent colour), everything else the disabled-text
  // colour. Worked on a 32-bit copy, then put into a bitmap like the panel's.
  const SIZE size = BitmapSize(bitmap);
  TmyBitmap32 copy(size.cx, size.cy);
  BitBlt(copy.GetDC(), 0, 0, size.cx, size.cy, memoryDC, 0, 0, SRCCOPY);
  GdiFlush();
  const DWORD key = copy.GetPixel(0, 0) & 0xFFFFFF;
  const DWORD ink = SwapRedBlue(static_cast<COLORREF>(GetDisabledTextColor()));
  for (int y = 0; y < size.cy; ++y) {
    DWORD* row = reinterpret_cast<DWORD*>(copy.GetScanLine(static_cast<unsigned>(y)));
    for (int x = 0; x < size.cx; ++x) row[x] = (row[x] & 0xFFFFFF) == key ? 0 : ink;
  }
  disabledBitmap = CreateCompatibleBitmap(panelDC, size.cx, size.cy);
  if (disabledBitmap) {
    HDC second = CreateCompatibleDC(panelDC);
    HGDIOBJ before = SelectObject(second, disabledBitmap);
    BitBlt(second, 0, 0, size.cx, size.cy, copy.GetDC(), 0, 0, SRCCOPY);
    SelectObject(second, before);
    DeleteDC(second);
  }
  ReleaseDC(panelDC);
  Invalidate();
  return true;
}

bool TmyPanel::LoadDisabledBitmap(const char* name, HINSTANCE module) {
  // The picture to delete may be the one the memory DC holds.
  if (memoryDC && bitmap) SelectObject(memoryDC, bitmap);
  if (disabledBitmap) DeleteObject(disabledBitmap);
  disabledBitmap = ::LoadBitmapA(module, name);
  return disabledBitmap != nullptr;
}

void TmyPanel::FitToText() {
  char buffer[1024] = {};
  GetWindowText(buffer, sizeof buffer);
  UINT format = DT_CALCRECT | DT_NOPREFIX;
  // Left wins over right, right over centre.
  if (!(alignment & kAlignLeft)) {
    if (alignment & kAlignRight) format |= DT_RIGHT;
    else if (alignment & kAlignHCenter) format |= DT_CENTER;
  }
  RECT r = {0, 0, 0, 0};
  if (HDC dc = GetDC()) {
    HGDIOBJ previous = SelectObject(dc, GetFont());
    ::DrawTextA(dc, buffer, -1, &r, format);
    SelectObject(dc, previous);
    ReleaseDC(dc);
  }
  const int border = 2 * GetBorderWidth();
  Resize(r.right - r.left + border, r.bottom - r.top + border);
}

// ---------------------------------------------------------------------------

Tmy_Panel::Tmy_Panel(TmyControl* parent, int x, int y, int width, int height)
    : TmyControl(parent, x, y, width, height) {
  RegisterTypeId(this, 92, "_Panel");
  if (!IsSkinned()) SetBorderStyle(4);
}

void Tmy_Panel::WMPaint(HDC dc) {
  RECT r;
  GetClientRect(&r);
  if (GetBorderStyle() == 2) r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  FillRectColor(dc, &r, static_cast<COLORREF>(GetFaceColor()));
  RECT frame = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  DrawFrame(dc, &frame);
  TmyControl::WMPaint(dc);
}

void Tmy_Panel::AutoSize(int marginX, int marginY) {
  const int border = GetBorderWidth();
  TmyControl::AutoSize(marginX + border, marginY + border);
}
