// The thread-window disabling of modal runs and the modal stack.
#include "mymodalwindows.h"

#include <new>

#include "mystaticorder.h"

TmyEvent<void(TmyComponent* sender, HWND window, unsigned char* allow)> gOnModalDisable
    __attribute__((init_priority(kStaticModalDisable)));
TmyList gModalWindows __attribute__((init_priority(kStaticModalWindows)));
TmyComponent* gModalComponent = nullptr;

BOOL CALLBACK DisableModalWindowProc(HWND window, LPARAM lParam) {
  TmyDisabledWindows* record = reinterpret_cast<TmyDisabledWindows*>(lParam);
  if (!IsWindowEnabled(window) || !IsWindowVisible(window) || window == record->keep || window == record->self)
    return TRUE;
  unsigned char allow = 1;
  gOnModalDisable.Invoke(gModalComponent, window, &allow);
  if (allow) {
    record->windows.Insert(window, static_cast<unsigned>(-1));
    EnableWindow(window, FALSE);
  }
  return TRUE;
}

TmyDisabledWindows* DisableThreadWindows(HWND keep) {
  TmyDisabledWindows* record = new (std::nothrow) TmyDisabledWindows{keep, nullptr, {}};
  if (!record) return nullptr;
  EnumThreadWindows(GetCurrentThreadId(), DisableModalWindowProc, reinterpret_cast<LPARAM>(record));
  gModalWindows.Insert(keep, static_cast<unsigned>(-1));
  return record;
}

void RestoreThreadWindows(TmyDisabledWindows* record) {
  if (!record) return;
  if (const int n = gModalWindows.GetCount()) gModalWindows.Remove(static_cast<unsigned>(n - 1));
  for (int i = 0; i < record->windows.GetCount(); ++i)
    EnableWindow(static_cast<HWND>(record->windows.GetItem(static_cast<unsigned>(i))), TRUE);
  if (record->keep) {
    SetForegroundWindow(record->keep);
    SetActiveWindow(record->keep);
  }
  delete record;
}

HWND GetTopModalWindow() {
  const int n = gModalWindows.GetCount();
  if (n == 0) return nullptr;
  HWND h = static_cast<HWND>(gModalWindows.GetItem(static_cast<unsigned>(n - 1)));
  if (!h) return nullptr;
  for (HWND next = GetWindow(h, GW_ENABLEDPOPUP); next && next != h; next = GetWindow(h, GW_ENABLEDPOPUP)) h = next;
  return h;
}
