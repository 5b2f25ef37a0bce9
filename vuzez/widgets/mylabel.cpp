#include "mylabel.h"

#include "mydrawing.h"

Tmy_Label::Tmy_Label(TmyString initialText, TmyControl* parent, int x, int y, int width, int height)
    : TmyControl(parent, x, y, width, height), text("") {
  RegisterTypeId(this, 40, "_Label");
  SetBorderStyle(0);
  if (width != 0 || height != 0) text = initialText;
  else SetText(initialText, true);
}

bool Tmy_Label::SetText(TmyString newText, bool autoSize) {
  if (newText == text) return true;
  text = newText;
  if (autoSize) {
    RECT r = {0, 0, 0, 0};
    HDC dc = GetDC();
    HDC measuring = dc ? dc : CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(measuring, GetFont());
    ::DrawTextA(measuring, text.GetText(), static_cast<int>(text.GetLength()), &r, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(measuring, previous);
    if (dc) ReleaseDC(dc);
    else DeleteDC(measuring);
    const int border = 2 * GetBorderWidth();
    const int extra = GetStyleValue(kStyleTextShadow) ? 2 : 0;
    const int w = r.right - r.left + border + extra, h = r.bottom - r.top + border + extra;
    if (w != GetBoundsWidth() || h != GetBoundsHeight()) Resize(w, h);
  }
  Invalidate();
  return true;
}

void Tmy_Label::WMPaint(HDC dc) {
  RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  if (!IsTransparent()) FillRectColor(dc, &r, static_cast<COLORREF>(GetFaceColor()));
  if (GetBorderWidth()) DrawFrame(dc, &r);
  InflateRect(&r, -GetBorderWidth(), -GetBorderWidth());
  DrawText(dc, &r, text, kAlignLeft | kAlignTop);
  TmyControl::WMPaint(dc);
}
