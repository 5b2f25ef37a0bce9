// The program's link to the multi-receiver host program: while hosted, the
// host's window, the windows the host hides and shows with it, and the last
// title sent.
#pragma once

#include <windows.h>

#include "mylist.h"
#include "myobject.h"
#include "mystring.h"

class TK418HostLink : public TmyObject {
public:
  // Not hosted: no host window, no windows, an empty title.
  TK418HostLink();
  // Frees the list and the title; sends nothing to the host.
  ~TK418HostLink() override;

  HWND GetHostWindow() const { return hostWindow; }
  bool IsNotHosted() const { return notHosted; }
  TmyList* GetWindows() { return &windows; }
  TmyString GetLastTitle() const { return lastTitle; }

private:
  HWND hostWindow;
  bool notHosted;
  TmyList windows;
  TmyString lastTitle;
};

extern TK418HostLink gHostLink;
