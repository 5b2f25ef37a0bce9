// The helpers every worker and operation of the library shares: the worker
// thread's start and stop, and the error convention's last-error codes.
#include <gtest/gtest.h>

#include <atomic>

#include "apicore.h"

using namespace halvex;

namespace {

struct Probe {
  TWorkerThread* thread = nullptr;
  std::atomic<int> priority{-99};
  std::atomic<bool> sawStop{false};
};

void ProbeEntry(void* arg) {
  auto* p = static_cast<Probe*>(arg);
  // Read before anything else runs: the thread was resumed only after its
  // priority was set.
  p->priority = GetThreadPriority(GetCurrentThread());
  p->sawStop = WaitForSingleObject(p->thread->StopEvent(), INFINITE) == WAIT_OBJECT_0;
}

// Counts and widths that multiply past the address space give no buffer,
// whatever the build's pointer width; a small array is whole zeroed pages.
TEST(PageAllocArray, RefusesByteCountsThatDoNotFitTheAddressSpace) {
  EXPECT_EQ(PageAllocArray(uint64_t(1) << 61, 8), nullptr);
  EXPECT_EQ(PageAllocArray(UINT64_MAX, 1), nullptr);
  EXPECT_EQ(PageAllocArray(0, 8), nullptr);
  if (sizeof(void*) == 4) {
    EXPECT_EQ(PageAllocArray(0x20000400u, 8), nullptr);  // 8 KB after a 32-bit wrap
  }
  void* p = PageAllocArray(1000, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(p)[7999], 0);
  PageFree(p);
  EXPECT_EQ(p, nullptr);
}

TEST(WorkerThread, StartsAtItsPriorityAndStopsByItsOwnEvent) {
  for (int priority : {THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL}) {
    TWorkerThread t;
    Probe p;
    p.thread = &t;
    ASSERT_EQ(t.Start(&ProbeEntry, &p, priority), 0u);
    EXPECT_TRUE(t.Running());
    EXPECT_EQ(t.Start(&ProbeEntry, &p, priority), static_cast<DWORD>(ERROR_BUSY));  // one thread per helper
    t.Stop();  // joins: the entry has returned
    EXPECT_FALSE(t.Running());
    EXPECT_EQ(t.StopEvent(), nullptr);
    EXPECT_EQ(p.priority, priority);
    EXPECT_TRUE(p.sawStop);
  }
}

TEST(WorkerThread, StoppingAHelperThatNeverStartedDoesNothing) {
  TWorkerThread t;
  t.Stop();
  EXPECT_FALSE(t.Running());
}

TEST(ErrorConvention, EveryResultSetsTheLastErrorCode) {
  SetLastError(123);
  EXPECT_TRUE(Succeed());
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(Fail(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_FALSE(FromCode(ERROR_BUSY));
  EXPECT_EQ(GetLastError(), 170u);
  SetLastError(5);
  EXPECT_TRUE(FromCode(0));
  EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace
