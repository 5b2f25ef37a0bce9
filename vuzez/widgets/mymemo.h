// TmyMemo: a multi-line text view on the system's edit window.
#pragma once

#include "mycomponent.h"

class TmyMemo : public TmyComponent {
public:
  // The style is applied without WS_VISIBLE; the memo then shows itself.
  TmyMemo(HWND parent, int x, int y, int width, int height, DWORD style);

  // On: a vertical scroll bar 16 pixels wide at the right edge (colour -1:
  // the default), the text kept clear of it. Off: no bar, no margin.
  virtual void SetScrollBar(bool on, int colour);
  virtual void SetReadOnly(bool readOnly);
  // Sets the text, then brings the scroll bar up to date and raises OnChange.
  virtual void SetContent(const char* text);
  HWND GetScrollBar() const { return scrollBar; }
  int GetScrollBarColour() const { return scrollColour; }

  int DoOnCommand(WPARAM wParam) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  TmyEvent<void(TmyControl* sender)> OnChange;

  static constexpr WPARAM kContentChanged = 0x06020000;
  static constexpr int kScrollBarWidth = 16;

private:
  void UpdateScrollBar();
  void PlaceScrollBar();

  HWND scrollBar;
  int scrollColour;
};
