// The nested loops of a thread and the closes kept until the outermost one
// ends.
#include "mynestedloop.h"

namespace {

// Per thread: every window belongs to the thread that made it, and only that
// thread's loops can deliver its messages. The windows of a thread that can
// be closed are few (the main window and its tool windows); past the
// table's end a close is posted again at once and comes back here on the
// open loop's next pass, until that loop ends.
constexpr int kKeptCloses = 64;
thread_local int tlsDepth = 0;
thread_local int tlsKeptCount = 0;
thread_local HWND tlsKept[kKeptCloses];

}  // namespace

TmyNestedLoop::TmyNestedLoop() { ++tlsDepth; }

TmyNestedLoop::~TmyNestedLoop() {
  if (--tlsDepth > 0) return;
  tlsDepth = 0;
  // Taken off the table first: a window that closes now may run another
  // loop of this kind before the posts below are handled.
  HWND kept[kKeptCloses];
  const int count = tlsKeptCount;
  for (int i = 0; i < count; ++i) kept[i] = tlsKept[i];
  tlsKeptCount = 0;
  for (int i = 0; i < count; ++i)
    if (IsWindow(kept[i])) PostMessageA(kept[i], WM_CLOSE, 0, 0);
}

bool TmyNestedLoop::IsOpen() { return tlsDepth > 0; }

bool TmyNestedLoop::DeferClose(HWND window) {
  if (tlsDepth <= 0 || !window) return false;
  for (int i = 0; i < tlsKeptCount; ++i)
    if (tlsKept[i] == window) return true;
  if (tlsKeptCount < kKeptCloses) tlsKept[tlsKeptCount++] = window;
  else PostMessageA(window, WM_CLOSE, 0, 0);
  return true;
}
