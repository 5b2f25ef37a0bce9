// TmyPanel: a windowed panel whose window text is its caption.
#pragma once

#include "mycomponent.h"

class TmyPanel : public TmyComponent {
public:
  TmyPanel(const char* name, HWND parent, int x, int y, int width, int height, DWORD style, DWORD exStyle);

  // Sizes the panel to its text (up to 1024 characters, several lines
  // allowed) plus twice its border width.
  virtual void FitToText();
  // Alignment flags of the caption inside the panel (left and top at first).
  void SetTextAlign(int flags) { textAlign = flags; Invalidate(); }
  int GetTextAlign() const { return textAlign; }

  void WMPaint(HDC dc) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
  int textAlign;
};
