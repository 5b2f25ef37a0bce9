// This host's IPv4 addresses for the Info boxes of the server window and
// the connection set-up dialog. The resolver may take seconds, so the
// look-up runs on a pool thread and its answer is posted to the owner's window.
#pragma once

#include <windows.h>

#include <memory>

#include "mystring.h"

class TK418RMT_LocalAddresses {
public:
  // The answer arrives as `message` posted to `window`, whose handler calls
  // Take on the window's thread.
  TK418RMT_LocalAddresses(HWND window, UINT message);
  // A look-up still running is abandoned: nothing is posted for it.
  ~TK418RMT_LocalAddresses();
  TK418RMT_LocalAddresses(const TK418RMT_LocalAddresses&) = delete;
  TK418RMT_LocalAddresses& operator=(const TK418RMT_LocalAddresses&) = delete;

  // Starts a look-up of this host's name unless one runs.
  void Start();
  bool IsRunning() const { return pending != nullptr; }
  // On the message: takes a finished look-up's answer; true when it did.
  bool Take();
  // Whether a look-up has answered since construction.
  bool IsKnown() const { return known; }
  // The addresses of the last answer in dotted decimal, separated by ", ";
  // "" when none could be had.
  const TmyString& GetText() const { return text; }

private:
  struct TShared;
  static DWORD WINAPI Worker(void* context);

  HWND window;
  UINT message;
  std::shared_ptr<TShared> pending;  // the look-up under way, null when none
  bool known = false;
  TmyString text;
};
