// The kernel-services stand-in's executive: IRQL rules, the virtual clock
// driving timed waits and timer threads, kernel mutexes, spin locks and
// executive resources, and how misuse is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "khost.h"
#include "kservices.h"

namespace {

class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    ks::ResetMachine();
    ks::SetViolationHandler([this](const std::string& what) { faults.push_back(what); });
  }
  void TearDown() override { ks::SetViolationHandler(nullptr); }

  std::vector<std::string> faults;
};

LARGE_INTEGER Relative(LONGLONG units) {
  LARGE_INTEGER t;
  t.QuadPart = -units;
  return t;
}

// Starts a system thread and references its object, as a driver does that
// waits for the thread later; NULL when either step fails.
PVOID StartSystemThread(PKSTART_ROUTINE routine, PVOID context) {
  HANDLE handle;
  if (PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, routine, context) != STATUS_SUCCESS)
    return nullptr;
  PVOID thread = nullptr;
  if (ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, &thread, nullptr) !=
      STATUS_SUCCESS)
    thread = nullptr;
  ZwClose(handle);
  return thread;
}

TEST_F(Machine, WaitWithATimeOutAtDispatchLevelIsADriverFault) {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
  LARGE_INTEGER poll = Relative(0);
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
  EXPECT_TRUE(faults.empty());  // polling is allowed
  LARGE_INTEGER timeout = Relative(ks::kMillisecond);
  KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
  KeLowerIrql(old);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("IRQL 2"), std::string::npos);
}

// A system thread that waits on its stop event with a 2.5 s time-out, as a
// driver's monitor does, counting its rounds.
struct Ticker {
  KEVENT stop;
  std::atomic<int> rounds{0};
  PVOID thread = nullptr;

  static VOID Run(PVOID context) {
    auto* t = static_cast<Ticker*>(context);
    for (;;) {
      LARGE_INTEGER period = Relative(25 * ks::kSecond / 10);
      if (KeWaitForSingleObject(&t->stop, Executive, KernelMode, FALSE, &period) == STATUS_SUCCESS) break;
      t->rounds++;
    }
    PsTerminateSystemThread(STATUS_SUCCESS);
  }
  void Start() {
    KeInitializeEvent(&stop, NotificationEvent, FALSE);
    thread = StartSystemThread(Run, this);
    ASSERT_NE(thread, nullptr);
  }
  void Stop() {
    KeSetEvent(&stop, 0, FALSE);
    KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(thread);
  }
};

TEST_F(Machine, RunClockForRunsATimerThreadExactlyOncePerPeriod) {
  Ticker ticker;
  ticker.Start();
  ks::RunClockFor(25 * ks::kSecond / 10);  // straight after the start: the first wait is not missed
  EXPECT_EQ(ticker.rounds, 1);
  ks::RunClockFor(2 * ks::kSecond);
  EXPECT_EQ(ticker.rounds, 1);
  ks::RunClockFor(ks::kSecond);
  EXPECT_EQ(ticker.rounds, 2);
  ks::RunClockFor(10 * ks::kSecond);
  EXPECT_EQ(ticker.rounds, 6);
  ticker.Stop();
  EXPECT_EQ(ticker.rounds, 6);
  EXPECT_TRUE(faults.empty());
}

TEST_F(Machine, StallsAndDelaysMoveTheClockAtOnce) {
  const uint64_t start = ks::Now();
  KeStallExecutionProcessor(300);
  EXPECT_EQ(ks::Now() - start, 300 * ks::kMicrosecond);
  LARGE_INTEGER sleep = Relative(20 * ks::kMillisecond);
  KeDelayExecutionThread(KernelMode, FALSE, &sleep);
  EXPECT_EQ(ks::Now() - start, 300 * ks::kMicrosecond + 20 * ks::kMillisecond);
  LARGE_INTEGER before, after;
  KeQuerySystemTime(&before);
  ks::AdvanceClock(ks::kSecond);
  KeQuerySystemTime(&after);
  EXPECT_EQ(after.QuadPart - before.QuadPart, LONGLONG(ks::kSecond));
}

TEST_F(Machine, KernelMutexIsRecursiveAndOnlyItsOwnerReleasesIt) {
  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  KeReleaseMutex(&mutex, FALSE);
  // Still owned once: another thread cannot take it, nor release it.
  struct Probe {
    PRKMUTEX mutex;
    NTSTATUS status = STATUS_PENDING;
    static VOID Run(PVOID context) {
      auto* p = static_cast<Probe*>(context);
      LARGE_INTEGER poll = Relative(0);
      p->status = KeWaitForSingleObject(p->mutex, Executive, KernelMode, FALSE, &poll);
      KeReleaseMutex(p->mutex, FALSE);
    }
  } probe{&mutex};
  PVOID thread = StartSystemThread(Probe::Run, &probe);
  ASSERT_NE(thread, nullptr);
  KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(thread);
  EXPECT_EQ(probe.status, STATUS_TIMEOUT);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("does not own"), std::string::npos);
  KeReleaseMutex(&mutex, FALSE);
  LARGE_INTEGER poll = Relative(0);
  EXPECT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, &poll), STATUS_SUCCESS);
  KeReleaseMutex(&mutex, FALSE);
}

// Threads come and go all the time (a monitor per open handle, the I/O
// manager's close workers): ending one must leave its thread object signalled,
// no longer counted as running, and the mutexes it used free, and nothing of
// it may run at exit that could take the process down.
TEST_F(Machine, EndedThreadsLeaveTheirObjectsSignalledAndTheirMutexesFree) {
  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  std::atomic<int> rounds{0};
  struct Worker {
    PRKMUTEX mutex;
    std::atomic<int>* rounds;
    static VOID Run(PVOID context) {
      auto* w = static_cast<Worker*>(context);
      KeWaitForSingleObject(w->mutex, Executive, KernelMode, FALSE, nullptr);
      (*w->rounds)++;
      KeReleaseMutex(w->mutex, FALSE);
    }
  } worker{&mutex, &rounds};
  // Real time, bounded: nothing moves the virtual clock here.
  auto ended = [](PVOID thread) { return ks::WaitSignalled(thread); };
  constexpr int kBatches = 8, kPerBatch = 8;
  for (int batch = 0; batch < kBatches; ++batch) {
    const size_t running = ks::GetAccounting().systemThreads;
    std::vector<PVOID> system;
    for (int i = 0; i < kPerBatch; ++i) {
      system.push_back(StartSystemThread(Worker::Run, &worker));
      ASSERT_NE(system.back(), nullptr);
    }
    std::vector<std::thread> plain;
    for (int i = 0; i < kPerBatch; ++i) plain.emplace_back([&worker] { Worker::Run(&worker); });
    for (auto& t : plain) t.join();
    for (PVOID thread : system) {
      EXPECT_TRUE(ended(thread));
      ObDereferenceObject(thread);
    }
    // A thread whose object is signalled no longer counts as running.
    EXPECT_EQ(ks::GetAccounting().systemThreads, running);
  }
  EXPECT_EQ(rounds, kBatches * kPerBatch * 2);
  LARGE_INTEGER poll = Relative(0);
  EXPECT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, &poll), STATUS_SUCCESS);
  KeReleaseMutex(&mutex, FALSE);
  EXPECT_TRUE(faults.empty());
}

// Drivers start a thread and close its handle at once; started back to back
// (a thread per open handle, the close workers), each must run its own
// routine with its own context, even while the one before has not begun.
TEST_F(Machine, SystemThreadsStartedBackToBackEachRunWithTheirOwnContext) {
  constexpr int kThreads = 1000;
  struct Slot {
    std::atomic<int>* left;
    std::mutex* m;
    std::condition_variable* cv;
    std::atomic<int> runs{0};
    static VOID Run(PVOID context) {
      auto* slot = static_cast<Slot*>(context);
      slot->runs++;
      if (--*slot->left == 0) {
        std::lock_guard<std::mutex> lock(*slot->m);
        slot->cv->notify_all();
      }
    }
  };
  std::atomic<int> left{kThreads};
  std::mutex m;
  std::condition_variable cv;
  std::vector<Slot> slots(kThreads);
  for (Slot& slot : slots) {
    slot.left = &left;
    slot.m = &m;
    slot.cv = &cv;
    HANDLE handle;
    ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, Slot::Run, &slot),
              STATUS_SUCCESS);
    ZwClose(handle);
  }
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return left == 0; })) << left << " never ran";
  }
  for (const Slot& slot : slots) EXPECT_EQ(slot.runs, 1);
  EXPECT_TRUE(faults.empty());
}

TEST_F(Machine, SpinLocksRaiseToDispatchAndReportMisuse) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeAcquireSpinLock(&lock, &old);
  EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
  KeAcquireSpinLockAtDpcLevel(&lock);  // taken again by its holder
  KeReleaseSpinLock(&lock, old);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  KeReleaseSpinLock(&lock, PASSIVE_LEVEL);  // not held any more
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("taken again"), std::string::npos);
  EXPECT_NE(faults[1].find("does not hold"), std::string::npos);
}

TEST_F(Machine, ResourceIsSharedAmongReadersAndMustBeTakenInACriticalRegion) {
  ERESOURCE resource;
  ExInitializeResourceLite(&resource);
  KeEnterCriticalRegion();
  EXPECT_TRUE(ExAcquireResourceSharedLite(&resource, TRUE));
  EXPECT_TRUE(ExAcquireResourceSharedLite(&resource, TRUE));
  EXPECT_FALSE(ExAcquireResourceExclusiveLite(&resource, FALSE));
  ExReleaseResourceLite(&resource);
  ExReleaseResourceLite(&resource);
  EXPECT_TRUE(ExAcquireResourceExclusiveLite(&resource, FALSE));
  ExReleaseResourceLite(&resource);
  KeLeaveCriticalRegion();
  EXPECT_TRUE(faults.empty());
  ExAcquireResourceSharedLite(&resource, TRUE);
  ExReleaseResourceLite(&resource);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("critical region"), std::string::npos);
  ExDeleteResourceLite(&resource);
}

TEST_F(Machine, PoolFaultsAreInjectedOnScheduleAndBlocksCounted) {
  const size_t blocks = ks::GetAccounting().poolBlocks;
  ks::InjectFault(ks::Fault::Pool, 1, 1);
  PVOID first = ExAllocatePoolWithTag(NonPagedPoolNx, 64, 0x74736554);
  PVOID second = ExAllocatePoolWithTag(NonPagedPoolNx, 64, 0x74736554);
  PVOID third = ExAllocatePoolWithTag(NonPagedPoolNx, 64, 0x74736554);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(ks::GetAccounting().poolBlocks, blocks + 2);
  ExFreePool(first);
  ExFreePoolWithTag(third, 0x74736554);
  EXPECT_EQ(ks::GetAccounting().poolBlocks, blocks);
  EXPECT_TRUE(faults.empty());
}

}  // namespace
