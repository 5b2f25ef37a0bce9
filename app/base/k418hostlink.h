// The program's link to the multi-receiver host program: while hosted, the
// host's window, the windows the host hides and shows with it, and the last
// title sent. One object, built by the static initialisation; the messages
// it exchanges with the host come with their own operations.
#pragma once

#include <windows.h>

#include "mylist.h"
#include "myobject.h"
#include "mystring.h"

class TK418window;

class TK418HostLink : public TmyObject {
public:
  // Not hosted: no host window, windows visible, no windows, an empty title.
  TK418HostLink();
  // Frees the list and the title; sends nothing to the host.
  ~TK418HostLink() override;

  HWND GetHostWindow() const { return hostWindow; }
  bool IsNotHosted() const { return !hosted; }
  TmyList* GetWindows() { return &hiddenWindows; }
  TmyString GetLastTitle() const { return lastTitle; }
  // Set while the host program mutes this program; every channel reads it.
  bool IsMuted() const { return muted; }

  // The host window's messages; each fails (false) without a host window.
  // SendToHost waits at most 5000 ms and is true when it was delivered.
  bool PostToHost(UINT message, WPARAM wParam, LPARAM lParam);
  bool SendToHost(UINT message, WPARAM wParam, LPARAM lParam);
  bool NotifyHost(UINT message, WPARAM wParam, LPARAM lParam);
  // The title (WM_COPYDATA 1024, without its terminating zero), sent only
  // when it differs from the last one the host took.
  void SendTitle(const TmyString& text);
  // Hiding keeps the main window as the host has it and hides every other
  // visible top-level window of the GUI thread; showing brings the main
  // window up (unless it is to stay hidden) and the hidden ones after it,
  // in the order they were hidden, without activating them.
  void SetVisible(bool visible);
  // While hidden: the window joins the end of the hidden list.
  void AddWindow(HWND window);
  // A change re-applies every channel's volume.
  void SetMuted(bool on);

  // Set by start-up when "/ztqhandle=" named a window of the host program.
  bool hosted;
  // The host program's window; cleared when it disappears.
  HWND hostWindow;
  // Lets the settings take the network ports and address from the
  // environment (set by the host check).
  bool environmentFlag;
  TK418window* mainWindow;
  // False while the host keeps this program's windows hidden.
  bool windowsVisible;
  // Re-showing the windows leaves the main window hidden.
  bool keepMainHidden;
  // Raised around the automatic "Connect to remote server" of a hosted start.
  bool clientStart;
  TmyString lastTitle;
  // The windows hidden with the main window, in the order they were hidden.
  TmyList hiddenWindows;
  // While set, every channel's volume is applied as 0.
  bool muted;
};

extern TK418HostLink gHostLink;
