// TmyNestedLoop: the message loops the program does not run itself (a
// system message box or dialog, a call into a plug-in module) and the
// window closes that wait for them, so that no window is destroyed under
// the caller of such a loop.
#pragma once

#include <windows.h>

// One is made on the stack around each such loop on the thread that runs
// it. While one is open on a thread, a window of that thread that would be
// destroyed by a close hands the close to DeferClose instead; when the
// outermost one ends, every close it kept is posted again, once per window,
// and is carried out by the loop its caller returns to.
class TmyNestedLoop {
public:
  TmyNestedLoop();
  ~TmyNestedLoop();
  TmyNestedLoop(const TmyNestedLoop&) = delete;
  TmyNestedLoop& operator=(const TmyNestedLoop&) = delete;

  // Whether such a loop is open on the calling thread.
  static bool IsOpen();
  // With a loop open on this thread: keeps the window's close for the end
  // of the outermost one and says true. Without one: false, and the caller
  // closes at once.
  static bool DeferClose(HWND window);
};
