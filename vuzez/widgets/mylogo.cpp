// The decorative controls: logo tinting from a brightness picture, the framed
// bitmap, the alpha-blended picture and the scrolling label's double-copy
// painting through its own buffer.
#include "mylogo.h"

#include "mydrawing.h"

// ---------------------------------------------------------------------------
// TmyLogo

TmyLogo::TmyLogo(TmyControl* parent, int x, int y, HBITMAP source, COLORREF colour)
    : TmyControl(parent, x, y, 0, 0), picture(nullptr), logoColor(colour) {
  RegisterTypeId(this, 55, "Logo");
  TmyBitmap32* copy = new TmyBitmap32(source);
  const int w = copy->GetWidth(), h = copy->GetHeight();
  Resize(w, h);
  picture = new TmyBitmap8(w, h, nullptr);
  // Brightness above the background's becomes the palette index, scaled so
  // that white would reach 255; darker pixels stay background.
  const int b0 = GetColorBrightness(copy->GetPixel(0, 0));
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      const int b = GetColorBrightness(copy->GetPixel(static_cast<unsigned>(x0), static_cast<unsigned>(y0)));
      const int index = b < b0 ? 0 : (b - b0) * 255 / (768 - b0);
      picture->SetPixel(static_cast<unsigned>(x0), static_cast<unsigned>(y0), static_cast<BYTE>(index));
    }
  }
  delete copy;
  SetFaceColor(GetFaceColor());
}

TmyLogo::~TmyLogo() { delete picture; }

void TmyLogo::SetFaceColor(int colour) {
  TmyControl::SetFaceColor(colour);
  if (!picture) return;
  for (int i = 0; i < 256; ++i) {
    const COLORREF c = BlendColors(static_cast<COLORREF>(colour), logoColor, i);
    picture->SetColorTableEntry(i, GetRValue(c), GetGValue(c), GetBValue(c));
  }
}

void TmyLogo::WMPaint(HDC dc) {
  TmyControl* owner = GetParent();
  if (owner && owner->GetFaceColor() != GetFaceColor()) SetFaceColor(owner->GetFaceColor());
  picture->Draw(dc, 0, 0, nullptr, SRCCOPY);
  TmyControl::WMPaint(dc);
}

// ---------------------------------------------------------------------------
// TmyBitmapControl

TmyBitmapControl::TmyBitmapControl(TmyControl* parent, int x, int y, HBITMAP source)
    : TmyControl(parent, x, y, 0, 0), bitmap(new TmyBitmapDD(source)) {
  RegisterTypeId(this, 57, "BitmapControl");
  Resize(bitmap->GetWidth(), bitmap->GetHeight());
}

TmyBitmapControl::TmyBitmapControl(TmyControl* parent, int x, int y, int width, int height)
    : TmyControl(parent, x, y, width, height), bitmap(new TmyBitmapDD(width, height)) {
  RegisterTypeId(this, 57, "BitmapControl");
}

TmyBitmapControl::~TmyBitmapControl() { delete bitmap; }

void TmyBitmapControl::WMPaint(HDC dc) {
  RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  DrawFrame(dc, &r);
  bitmap->Draw(dc, r.left, r.top, nullptr, SRCCOPY);
  TmyControl::WMPaint(dc);
}

void TmyBitmapControl::SetStyleValue(int index, int value) {
  TmyControl::SetStyleValue(index, value);
  if (index == kStyleBorderSize || index == kStyleBorderStyle) {
    const int b = 2 * GetBorderWidth();
    Resize(bitmap->GetWidth() + b, bitmap->GetHeight() + b);
  }
}

// ---------------------------------------------------------------------------
// TmyTransparentDC

TmyTransparentDC::TmyTransparentDC(TmyControl* parent, int x, int y, int width, int height, int a)
    : TmyControl(parent, x, y, width, height), bitmap(new TmyBitmapDD(width, height)), alpha(a) {
  SetTransparent(true);
}

TmyTransparentDC::~TmyTransparentDC() { delete bitmap; }

void TmyTransparentDC::WMPaint(HDC dc) {
  RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  bitmap->AlphaDraw(dc, static_cast<BYTE>(alpha), &r, nullptr);
  TmyControl::WMPaint(dc);
}

void TmyTransparentDC::DoOnResize() {
  const int w = GetBoundsWidth(), h = GetBoundsHeight();
  if (w != bitmap->GetWidth() || h != bitmap->GetHeight()) {
    TmyBitmapDD* grown = new TmyBitmapDD(w, h);
    bitmap->Draw(grown->GetDC(), 0, 0, nullptr, SRCCOPY);
    delete bitmap;
    bitmap = grown;
  }
  TmyControl::DoOnResize();
}

// ---------------------------------------------------------------------------
// TmyHorizScrollingLabel

TmyHorizScrollingLabel::TmyHorizScrollingLabel(TmyControl* parent, TmyString newText, int period, int x, int y,
                                               int width)
    : TmyControl(parent, x, y, width, 1),
      text(16),
      interval(period),
      scrollOffset(0),
      textWidth(0),
      timerId(0),
      buffer(nullptr) {
  RegisterTypeId(this, 43, "ScrollLabel");
  SetText(newText);
  timerId = StartTimer(interval);
  scrollOffset = 0;
}

TmyHorizScrollingLabel::~TmyHorizScrollingLabel() {
  StopTimer(timerId);
  delete buffer;
}

void TmyHorizScrollingLabel::SetText(TmyString newText) {
  wideText = TmyWString(newText.GetText(), CP_ACP, -1);
  text = newText;
  SIZE extent;
  GetTextExtent(text.GetLength() ? text : TmyString("X"), &extent);
  textWidth = extent.cx;
  Resize(GetBoundsWidth(), extent.cy + 2 * GetBorderWidth());
  Invalidate();
}

void TmyHorizScrollingLabel::DoOnTimer(int id) {
  TmyControl::DoOnTimer(id);
  if (!IsVisible() || !IsEnabled()) return;
  if (GetBoundsWidth() - 2 * GetBorderWidth() >= textWidth) return;
  if (++scrollOffset > textWidth) scrollOffset -= textWidth;
  Invalidate();
}

void TmyHorizScrollingLabel::WMPaint(HDC dc) {
  HFONT font = GetFont();
  HGDIOBJ previousFont = SelectObject(dc, font);
  TmyFrameParams colours = {};
  colours[1] = GetFaceColor();
  colours[2] = IsEnabled() ? GetTextColor() : GetDisabledTextColor();
  colours[7] = GetStyleValue(kStyleTextShadow);

  const char* measured = text.GetLength() ? text.GetText() : "X";
  SIZE extent = {0, 0};
  GetTextExtentPointA(dc, measured, lstrlenA(measured), &extent);
  textWidth = extent.cx;
  const int lineHeight = extent.cy;

  const int w = GetBoundsWidth(), h = GetBoundsHeight();
  if (!buffer || buffer->GetWidth() != w || buffer->GetHeight() != h) {
    delete buffer;
    buffer = new TmyBitmapDD(w, h);
  }
  HDC canvas = buffer->GetDC();
  RECT inside = {0, 0, w, h};
  DrawFrame(canvas, &inside);
  const int b = GetBorderWidth();
  if (h - 2 * b != lineHeight) {
    // The new size brings a new paint.
    Resize(w, lineHeight + 2 * b);
    SelectObject(dc, previousFont);
    TmyControl::WMPaint(dc);
    return;
  }
  FillRectColor(canvas, &inside, static_cast<COLORREF>(GetFaceColor()));
  inside.left += 2;
  inside.right -= 2;
  if (textWidth <= inside.right - inside.left) scrollOffset = 0;

  int x = inside.left - scrollOffset;
  RECT rest = inside;
  if (textWidth > inside.right - inside.left) {
    RECT first = inside;
    first.right = x + textWidth;
    DrawShadowTextW(canvas, x, inside.top, wideText, font, &colours, &first);
    x += textWidth;
    rest.left = x;
  }
  DrawShadowTextW(canvas, x, inside.top, wideText, font, &colours, &rest);

  buffer->Draw(dc, 0, 0, nullptr, SRCCOPY);
  SelectObject(dc, previousFont);
  TmyControl::WMPaint(dc);
}
