// The display the GUI tests run on: a window can be created, shown and
// activated, and then holds the foreground and the keyboard focus.
// HALVEX_GUI_TEST: runs alone on the shared desktop.
#include <gtest/gtest.h>
#include <windows.h>

namespace {
LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}
}  // namespace

TEST(Desktop, ShownWindowBecomesForegroundAndTakesFocus) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "HalvexDesktopProbe";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND w = CreateWindowExA(0, wc.lpszClassName, "probe", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);
  SetForegroundWindow(w);
  for (int i = 0; i < 50 && GetForegroundWindow() != w; ++i) {
    Pump();
    Sleep(20);
  }
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_EQ(GetFocus(), w);
  RECT r{};
  GetClientRect(w, &r);
  EXPECT_GT(r.right, 0);
  DestroyWindow(w);
  UnregisterClassA(wc.lpszClassName, wc.hInstance);
}
