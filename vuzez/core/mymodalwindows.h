// Disabling of the GUI thread's windows while one window runs modally, and
// the stack of modal windows. Windows of the program and the system's own
// dialogs (the file dialogs) share it, so it lives below the framework.
#pragma once

#include <windows.h>

#include "myevent.h"
#include "mylist.h"

class TmyComponent;

// One disabling: the window kept enabled, the modal window itself (null for
// a system dialog) and the windows that were disabled, in enumeration order.
struct TmyDisabledWindows {
  HWND keep;
  HWND self;
  TmyList windows;
};

// The stack of modal windows (window handles, the innermost last).
extern TmyList gModalWindows;
// The component whose modal run is disabling the thread's windows; null
// outside that moment and for system dialogs.
extern TmyComponent* gModalComponent;
// Raised for each window about to be disabled; clearing *allow keeps it
// enabled. Nothing in the program binds it.
extern TmyEvent<void(TmyComponent* sender, HWND window, unsigned char* allow)> gOnModalDisable;

// The EnumThreadWindows callback; lParam is the TmyDisabledWindows record.
BOOL CALLBACK DisableModalWindowProc(HWND window, LPARAM lParam);
// For a system dialog: disables the thread's enabled, visible windows other
// than keep and pushes keep on the modal stack. Null when out of memory.
TmyDisabledWindows* DisableThreadWindows(HWND keep);
// Undoes DisableThreadWindows and deletes the record; null does nothing.
void RestoreThreadWindows(TmyDisabledWindows* record);
// The innermost enabled pop-up of the top modal window; null without one.
HWND GetTopModalWindow();
