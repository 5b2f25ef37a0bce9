// The nested loops of a thread: a close met while one is open is kept, once
// per window, and posted again when the outermost one ends; another
// thread's loops keep nothing of this one's.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "mynestedloop.h"

namespace {

// A message-only window of this thread, gone with the object.
class TPlainWindow {
public:
  TPlainWindow() : handle(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
  ~TPlainWindow() {
    if (IsWindow(handle)) DestroyWindow(handle);
  }
  HWND handle;
};

int QueuedCloses(HWND window) {
  MSG msg;
  int n = 0;
  while (PeekMessageA(&msg, window, WM_CLOSE, WM_CLOSE, PM_REMOVE)) ++n;
  return n;
}

TEST(NestedLoop, WithoutALoopACloseIsNotKept) {
  TPlainWindow window;
  EXPECT_FALSE(TmyNestedLoop::IsOpen());
  EXPECT_FALSE(TmyNestedLoop::DeferClose(window.handle));
  EXPECT_EQ(QueuedCloses(window.handle), 0);
}

TEST(NestedLoop, KeptClosesArePostedOncePerWindowWhenTheOutermostLoopEnds) {
  TPlainWindow first, second;
  {
    TmyNestedLoop outer;
    EXPECT_TRUE(TmyNestedLoop::IsOpen());
    EXPECT_TRUE(TmyNestedLoop::DeferClose(first.handle));
    {
      TmyNestedLoop inner;
      EXPECT_TRUE(TmyNestedLoop::DeferClose(first.handle));
      EXPECT_TRUE(TmyNestedLoop::DeferClose(second.handle));
    }
    EXPECT_TRUE(TmyNestedLoop::IsOpen());
    EXPECT_EQ(QueuedCloses(first.handle), 0) << "the outer loop is still open";
    EXPECT_EQ(QueuedCloses(second.handle), 0);
  }
  EXPECT_FALSE(TmyNestedLoop::IsOpen());
  EXPECT_EQ(QueuedCloses(first.handle), 1);
  EXPECT_EQ(QueuedCloses(second.handle), 1);
  {
    TmyNestedLoop next;
  }
  EXPECT_EQ(QueuedCloses(first.handle), 0) << "each kept close is posted once";
}

TEST(NestedLoop, AWindowGoneMeanwhileGetsNothingAndAnotherThreadKeepsItsOwn) {
  HWND gone;
  {
    TPlainWindow window;
    gone = window.handle;
    TmyNestedLoop loop;
    EXPECT_TRUE(TmyNestedLoop::DeferClose(window.handle));
    DestroyWindow(window.handle);
  }
  EXPECT_FALSE(IsWindow(gone));
  TmyNestedLoop loop;
  bool otherOpen = true;
  std::thread other([&] { otherOpen = TmyNestedLoop::IsOpen(); });
  other.join();
  EXPECT_FALSE(otherOpen) << "a loop belongs to the thread that runs it";
}

}  // namespace
