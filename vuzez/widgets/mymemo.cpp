#include "mymemo.h"

#include "myapplication.h"

TmyMemo::TmyMemo(HWND parent, int x, int y, int width, int height, DWORD style)
    : TmyComponent("", (style & ~WS_VISIBLE) | WS_CHILD, 0, x, y, width, height, parent),
      scrollBar(nullptr),
      scrollColour(-1) {
  RegisterTypeId(this, 8, "Memo");
  HWND edit = CreateWindowExA(0, "EDIT", "", (style & ~WS_VISIBLE) | WS_CHILD, x, y, width, height, parent, nullptr,
                              gApplication.GetHInstance(), nullptr);
  if (edit) {
    Subclass(edit);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()), 1);
  }
  // Keys typed in the memo are the memo's own: its OnKeyDown handles them.
  SetForwardKeysToOwner(false);
  SetVisible(true);
}

void TmyMemo::SetScrollBar(bool on, int colour) {
  if (on) {
    if (!scrollBar && handle) {
      scrollBar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, kScrollBarWidth, 10,
                                  handle, nullptr, gApplication.GetHInstance(), nullptr);
      PlaceScrollBar();
      SendMessageA(handle, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, kScrollBarWidth));
    }
    scrollColour = colour;
    UpdateScrollBar();
  } else {
    if (scrollBar) DestroyWindow(scrollBar);
    scrollBar = nullptr;
    if (handle) SendMessageA(handle, EM_SETMARGINS, EC_RIGHTMARGIN, 0);
  }
}

void TmyMemo::SetReadOnly(bool readOnly) { SendMessageA(handle, EM_SETREADONLY, readOnly, 0); }

void TmyMemo::SetContent(const char* text) {
  SetWindowText(text);
  SendMessageA(handle, WM_COMMAND, kContentChanged, 0);
}

int TmyMemo::DoOnCommand(WPARAM wParam) {
  if (wParam != kContentChanged) return TmyComponent::DoOnCommand(wParam);
  UpdateScrollBar();
  OnChange.Invoke(this);
  return 0;
}

LRESULT TmyMemo::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The memo's own note of new content, sent to itself without a sender.
  if (message == WM_COMMAND && wParam == kContentChanged && lParam == 0) return DoOnCommand(wParam);
  LRESULT result = TmyComponent::WndProc(message, wParam, lParam);
  switch (message) {
    case WM_SIZE: PlaceScrollBar(); break;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN: UpdateScrollBar(); break;
    default: break;
  }
  return result;
}

void TmyMemo::PlaceScrollBar() {
  if (!scrollBar || !handle) return;
  RECT client;
  ::GetClientRect(handle, &client);
  MoveWindow(scrollBar, client.right - kScrollBarWidth, 0, kScrollBarWidth, client.bottom, TRUE);
}

void TmyMemo::UpdateScrollBar() {
  if (!scrollBar || !handle) return;
  RECT client;
  ::GetClientRect(handle, &client);
  const int lineHeight = GetTextHeight() > 0 ? GetTextHeight() : 1;
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = static_cast<int>(SendMessageA(handle, EM_GETLINECOUNT, 0, 0)) - 1;
  info.nPage = static_cast<UINT>(client.bottom / lineHeight);
  info.nPos = static_cast<int>(SendMessageA(handle, EM_GETFIRSTVISIBLELINE, 0, 0));
  SetScrollInfo(scrollBar, SB_CTL, &info, TRUE);
}
