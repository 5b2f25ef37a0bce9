// The trace state of a whole run: the first line of the process, and the
// thread-id form that every line takes once a second thread has traced.
// Its own executable, because that state is never reset within a run.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "myobject.h"
#include "tracecapture.h"

// Runs first (tests run in the order of the file): nothing has traced yet.
TEST(TraceRun, FirstLineIsNumberZeroThenThreadIdsOnceASecondThreadTraced) {
  ScopedTypeRegistry registry;
  TraceCapture capture;
  FakePerfCounter clock(static_cast<int64_t>(gTraceClock.GetFrequency()), static_cast<int64_t>(gTraceClock.GetStart()));
  TmyObject o;
  o.traceFlags = 1;

  // 25 ms after the trace clock was built.
  FakePerfCounter::now += static_cast<int64_t>(gTraceClock.GetFrequency()) * 25 / 1000 + 1;
  TraceDebug(&o, 0, "first");
  ASSERT_EQ(capture.debugLines.size(), 1u);
  EXPECT_EQ(capture.debugLines[0], "   0: [      25]\t<    Object:" + Hex8(&o) + ">\tfirst\r\n");

  TraceDebug(&o, 0, "same thread");
  EXPECT_EQ(capture.debugLines[1], "   1: [       0]\t<    Object:" + Hex8(&o) + ">\tsame thread\r\n");

  DWORD otherId = 0;
  std::thread other([&] {
    otherId = GetCurrentThreadId();
    TraceDebug(&o, 0, "other");
  });
  other.join();
  TraceDebug(&o, 0, "back");

  ASSERT_EQ(capture.debugLines.size(), 4u);
  char expected[128];
  std::snprintf(expected, sizeof expected, "   2: [       0]\t<    Object:%s-%6x>\tother\r\n", Hex8(&o).c_str(),
                static_cast<unsigned>(otherId));
  EXPECT_EQ(capture.debugLines[2], expected);
  std::snprintf(expected, sizeof expected, "   3: [       0]\t<    Object:%s-%6x>\tback\r\n", Hex8(&o).c_str(),
                static_cast<unsigned>(GetCurrentThreadId()));
  EXPECT_EQ(capture.debugLines[3], expected);
}
