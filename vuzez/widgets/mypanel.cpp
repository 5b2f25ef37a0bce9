#include "mypanel.h"

#include "mydrawing.h"

TmyPanel::TmyPanel(const char* name, HWND parent, int x, int y, int width, int height, DWORD style, DWORD exStyle)
    : TmyComponent(name, style, exStyle, x, y, width, height, parent), textAlign(kAlignLeft | kAlignTop) {
  RegisterTypeId(this, 4, "Panel");
}

void TmyPanel::FitToText() {
  char buffer[1025] = {};
  GetWindowText(buffer, sizeof buffer);
  UINT format = DT_CALCRECT | DT_NOPREFIX;
  if (textAlign & kAlignRight) format |= DT_RIGHT;
  else if (textAlign & kAlignHCenter) format |= DT_CENTER;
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

void TmyPanel::WMPaint(HDC dc) {
  RECT r = {0, 0, GetWidth(), GetHeight()};
  if (GetBorderWidth()) DrawFrame(dc, &r);
  InflateRect(&r, -GetBorderWidth(), -GetBorderWidth());
  DrawText(dc, &r, GetText(), textAlign);
  TmyComponent::WMPaint(dc);
}

LRESULT TmyPanel::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = TmyComponent::WndProc(message, wParam, lParam);
  if (message == WM_SETTEXT) Invalidate();  // the caption is drawn from the text
  return result;
}
