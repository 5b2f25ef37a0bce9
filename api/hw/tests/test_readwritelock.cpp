// TReadWriteLock: shared readers together, a writer alone, waiting writers
// ahead of new readers, and a stress run of mixed threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "readwritelock.h"

using halvex::TReadWriteLock;

namespace {

// Tests the lock through its packed state word as well as through the order in which threads get
// in. Most tests hold the lock on the test thread, start others that must block, and use WaitState
// to see them counted as waiting before releasing, so the outcome does not depend on how fast a
// thread starts. The last two run many threads at once and check exclusion and progress. The
// fixture creates the lock before each test and destroys it afterwards, so threads must be joined
// before a test ends.
class Lock : public ::testing::Test {
 protected:
  void SetUp() override { lock.Create(); }
  void TearDown() override { lock.Destroy(); }
  uint32_t State() { return static_cast<uint32_t>(lock.State); }
  // Spins (with a deadline) until the state word satisfies `pred`.
  template <typename P>
  bool WaitState(P pred) {
    // At least 5000 sleeps of 1 ms, so a lock that never reaches the state fails the test after
    // some seconds instead of hanging it.
    for (int i = 0; i < 5000; ++i) {
      if (pred(State())) return true;
      Sleep(1);
    }
    return false;
  }
  TReadWriteLock lock;
};

TEST(LockState, FieldUpdatesNeverCarryIntoNeighbours) {
  uint32_t s = TReadWriteLock::kWaitingReadersMask;  // waiting readers full
  // Adding 1 to a full field wraps it to 0, and the carry must not turn up as an active reader.
  uint32_t t = TReadWriteLock::FieldAdd(s, TReadWriteLock::kWaitingReadersMask, 1, false);
  EXPECT_EQ(TReadWriteLock::ActiveReaders(t), 0u);
  EXPECT_EQ(TReadWriteLock::WaitingReaders(t), 0u);
  // The opposite case: taking a reader from an empty field must not borrow from the writer fields.
  uint32_t u = TReadWriteLock::FieldAdd(0, TReadWriteLock::kActiveReadersMask, TReadWriteLock::kActiveReaderStep, true);
  EXPECT_EQ(TReadWriteLock::WaitingWriters(u), 0u);
  EXPECT_FALSE(TReadWriteLock::WriterHeld(u));
}

TEST_F(Lock, ReleaseExclusiveWithoutWaitersLeavesStateZero) {
  lock.AcquireExclusive();
  EXPECT_TRUE(TReadWriteLock::WriterHeld(State()));
  lock.ReleaseExclusive();
  EXPECT_EQ(State(), 0u);
}

TEST_F(Lock, TwoReadersHoldTogetherAndAWriterWaitsForBoth) {
  lock.AcquireShared();
  lock.AcquireShared();  // a second reader on another thread would do the same
  EXPECT_EQ(TReadWriteLock::ActiveReaders(State()), 2u);
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    lock.AcquireExclusive();
    wrote = true;
    lock.ReleaseExclusive();
  });
  // Without this wait, `wrote` could be false merely because the thread had not reached the lock
  // yet.
  ASSERT_TRUE(WaitState([](uint32_t s) { return TReadWriteLock::WaitingWriters(s) == 1; }));
  EXPECT_FALSE(wrote);
  lock.ReleaseShared();
  // Gives a writer woken too early, with one reader still inside, time to set `wrote`.
  Sleep(10);
  EXPECT_FALSE(wrote);
  lock.ReleaseShared();
  writer.join();
  EXPECT_TRUE(wrote);
  EXPECT_EQ(State(), 0u);
}

TEST_F(Lock, WaitingWriterBlocksNewReaders) {
  lock.AcquireShared();
  std::atomic<int> order{0};
  std::atomic<int> writerAt{0}, readerAt{0};
  std::thread writer([&] {
    lock.AcquireExclusive();
    writerAt = ++order;
    Sleep(20);
    lock.ReleaseExclusive();
  });
  ASSERT_TRUE(WaitState([](uint32_t s) { return TReadWriteLock::WaitingWriters(s) == 1; }));
  std::thread reader([&] {
    lock.AcquireShared();
    readerAt = ++order;
    lock.ReleaseShared();
  });
  // The lock is held only for reading here, so a reader counted as waiting proves that the queued
  // writer keeps it out.
  ASSERT_TRUE(WaitState([](uint32_t s) { return TReadWriteLock::WaitingReaders(s) == 1; }));
  lock.ReleaseShared();
  writer.join();
  reader.join();
  EXPECT_EQ(writerAt, 1);
  EXPECT_EQ(readerAt, 2);
}

TEST_F(Lock, ReleasingWriterWakesAWaitingWriterBeforeReaders) {
  lock.AcquireExclusive();
  std::atomic<int> order{0}, secondWriter{0}, reader{0};
  std::thread w([&] {
    lock.AcquireExclusive();
    secondWriter = ++order;
    Sleep(20);
    lock.ReleaseExclusive();
  });
  // The writer is queued first and the reader after it; both must be waiting before the release
  // below, or their order would prove nothing.
  ASSERT_TRUE(WaitState([](uint32_t s) { return TReadWriteLock::WaitingWriters(s) == 1; }));
  std::thread r([&] {
    lock.AcquireShared();
    reader = ++order;
    lock.ReleaseShared();
  });
  ASSERT_TRUE(WaitState([](uint32_t s) { return TReadWriteLock::WaitingReaders(s) == 1; }));
  lock.ReleaseExclusive();
  w.join();
  r.join();
  EXPECT_EQ(secondWriter, 1);
  EXPECT_EQ(reader, 2);
  EXPECT_EQ(State(), 0u);
}

TEST_F(Lock, StressOfReadersAndWritersKeepsExclusion) {
  std::atomic<int> readers{0}, writers{0};
  std::atomic<bool> broken{false};
  // Deliberately not atomic: two writers inside together could lose an increment and miss the
  // final 3 * 1000.
  long counter = 0;  // written only under the exclusive lock
  auto reader = [&] {
    for (int i = 0; i < 3000; ++i) {
      lock.AcquireShared();
      readers++;
      // Each side announces itself before it looks at the other's count, so an overlap can be
      // noticed from either side.
      if (writers != 0) broken = true;
      readers--;
      lock.ReleaseShared();
    }
  };
  auto writer = [&] {
    for (int i = 0; i < 1000; ++i) {
      lock.AcquireExclusive();
      // The post-increment yields the earlier count, so anything but 0 means another writer is
      // already inside.
      if (writers++ != 0 || readers != 0) broken = true;
      ++counter;
      writers--;
      lock.ReleaseExclusive();
    }
  };
  std::vector<std::thread> t;
  for (int i = 0; i < 6; ++i) t.emplace_back(reader);
  for (int i = 0; i < 3; ++i) t.emplace_back(writer);
  for (auto& x : t) x.join();
  EXPECT_FALSE(broken);
  EXPECT_EQ(counter, 3000);
  EXPECT_EQ(TReadWriteLock::ActiveReaders(State()), 0u);
  EXPECT_FALSE(TReadWriteLock::WriterHeld(State()));
}

// Readers that overlap without pause never leave the lock free; a waiting
// writer still gets in because it blocks new readers.
TEST_F(Lock, WritersAreNotStarvedByOverlappingReaders) {
  std::atomic<bool> stopReaders{false};
  std::atomic<long> reads{0};
  auto reader = [&] {
    while (!stopReaders) {
      lock.AcquireShared();
      // Holding the lock for a while makes the six readers' holds overlap.
      for (int spin = 0; spin < 200; ++spin) YieldProcessor();
      reads++;
      lock.ReleaseShared();
    }
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 6; ++i) readers.emplace_back(reader);
  while (reads < 1000) Sleep(1);  // the readers are streaming
  // Manual reset and initially unset; the writer sets it after its last release.
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  int writes = 0;  // written only under the exclusive lock
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      lock.AcquireExclusive();
      ++writes;
      lock.ReleaseExclusive();
    }
    SetEvent(done);
  });
  // A timed wait instead of a direct join, which would never return if the writer were starved.
  const bool finished = WaitForSingleObject(done, 30000) == WAIT_OBJECT_0;
  stopReaders = true;  // lets a starved writer through so that the test ends
  writer.join();
  for (auto& r : readers) r.join();
  // Closed after the join, since the writer thread still uses the handle in SetEvent.
  CloseHandle(done);
  EXPECT_TRUE(finished);
  EXPECT_EQ(writes, 200);
  EXPECT_EQ(State(), 0u);
}

}  // namespace
