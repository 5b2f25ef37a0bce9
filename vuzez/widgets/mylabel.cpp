// The windowless and the windowed label.
#include "mylabel.h"

#include "mydrawing.h"

// With a size given the text is stored without measuring. Otherwise SetText fits the label, and
// that virtual call reaches Tmy_Label's own version even in a derived class, whose part is not yet
// constructed.
Tmy_Label::Tmy_Label(TmyString initialText, TmyControl* parent, int x, int y, int width, int height)
    : TmyControl(parent, x, y, width, height), text(16), alignment(kAlignLeft | kAlignTop) {
  RegisterTypeId(this, 40, "_Label");
  SetBorderStyle(0);
  if (width != 0 || height != 0) text = initialText;
  else SetText(initialText, true);
}

bool Tmy_Label::SetText(const char* newText, bool autoSize) { return SetText(TmyString(newText ? newText : ""), autoSize); }

bool Tmy_Label::SetText(TmyString newText, bool autoSize) {
  // Equal text returns before measuring, so after a change of font alone, the same text with
  // autoSize leaves the size as it is.
  if (newText == text) return true;
  text = newText;
  if (autoSize) {
    // Measured as one block from the left, whatever the alignment.
    RECT r = {0, 0, 0, 0};
    HDC dc = GetDC();
    // Without a DC of its own the label measures on a memory DC. The two need different endings,
    // ReleaseDC or DeleteDC, so dc must keep telling them apart.
    HDC measuring = dc ? dc : CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(measuring, GetFont());
    ::DrawTextA(measuring, text.GetText(), static_cast<int>(text.GetLength()), &r, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(measuring, previous);
    if (dc) ReleaseDC(dc);
    else DeleteDC(measuring);
    // A text of 50 by 14 with border width 1 gives 52 by 16, and a text shadow makes that 54 by
    // 18.
    const int border = 2 * GetBorderWidth();
    int w = r.right - r.left + border, h = r.bottom - r.top + border;
    if (w != GetBoundsWidth() || h != GetBoundsHeight()) {
      if (GetStyleValue(kStyleTextShadow)) {
        w += 2;
        h += 2;
      }
      Resize(w, h);
    }
  }
  Invalidate();
  return true;
}

void Tmy_Label::SetAlignment(int flags) {
  alignment = flags;
  Invalidate();
}

void Tmy_Label::WMPaint(HDC dc) {
  RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  DrawFrame(dc, &r);
  if (!IsTransparent()) FillRectColor(dc, &r, static_cast<COLORREF>(GetFaceColor()));
  TmyFrameParams colours = {};
  colours[1] = GetFaceColor();
  colours[2] = IsEnabled() ? GetTextColor() : GetDisabledTextColor();
  colours[7] = GetStyleValue(kStyleTextShadow);
  DrawShadowText(dc, &r, text, GetFont(), alignment, &colours);
  TmyControl::WMPaint(dc);
}

void Tmy_Label::DoOnResize() {
  Invalidate();
  TmyControl::DoOnResize();
}

// ---------------------------------------------------------------------------

TmyLabel::TmyLabel(const char* text, HWND parentWindow, int x, int y, int width, int height, DWORD style)
    : TmyPanel(text, parentWindow, x, y, width, height, style, 0) {
  RegisterTypeId(this, 19, "Label");
  SetBorderStyle(0);
  alignment = kAlignLeft | kAlignTop;
  if (width == 0 && height == 0) FitToText();
}

LRESULT TmyLabel::SetCaption(const char* text, bool autoSize) {
  // The window text goes first because FitToText works from the caption, and the result is kept to
  // be returned after the fitting.
  const LRESULT result = SetWindowText(text);
  if (autoSize) FitToText();
  Invalidate();
  return result;
}

LRESULT TmyLabel::SetCaption(TmyString text, bool autoSize) { return SetCaption(text.GetText(), autoSize); }

void TmyLabel::DoOnResize() { Invalidate(); }
