// Core of the kernel-services stand-in: fault reports, debug output, the
// virtual clock, per-thread IRQL, spin locks, dispatcher objects and waits,
// executive resources, system threads and pool.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <thread>
#include <vector>

#include "detachedthread.h"
#include "kinternal.h"

namespace ks::detail {

// This mutex is not recursive, so code that holds it must use gNow directly rather than Now() or
// AdvanceClock(), which lock it again. gReportMutex may be taken while it is held, because
// Violation is called inside several locked sections; taking the two in the opposite order could
// deadlock.
std::mutex gDisp;
std::condition_variable gDispCv;
Counters gCounters;

namespace {

std::mutex gReportMutex;  // guards the handler, the log and the counters below
// Runs on the faulting thread, sometimes with gDisp held (KeReleaseMutex, ExDeleteResourceLite),
// so a handler must not call anything that locks gDisp.
ViolationHandler gHandler;
size_t gViolations = 0;
std::vector<std::string> gDebugLog;
bool gDebugEcho = false;

// Virtual clock and timed waits, under gDisp.
uint64_t gNow = 0;
// Keyed by absolute deadline in gNow units, so begin() is the next one due. A thread is listed
// only while it sits in the wait of BlockLocked, which adds and removes its own entry.
std::multimap<uint64_t, ThreadInfo*> gTimedWaiters;
size_t gUntimedWaiters = 0;  // threads blocked in a wait without a time-out
// Told when gUntimedWaiters grows (a waiter of its own: notifying gDispCv from
// a blocking thread would wake every other waiter into another round).
std::condition_variable gBlockedCv;
// Number of threads with clockWoken set, plus system threads that have been created but have not
// set the flag yet. RunClockFor moves on only when it is zero, so each increment needs one
// matching decrement, in NoteBlockedLocked or in the failure path of PsCreateSystemThread.
size_t gClockWokenActive = 0;
// System time at boot: 1 January 2026, 100 ns units since 1601.
constexpr uint64_t kBootSystemTime = 134116992000000000ull;

// The next `skip` calls succeed and the `count` calls after them fail. With skip 2 and count 1,
// calls one and two pass, call three fails and later calls pass again.
struct FaultPlan {
  uint32_t skip = 0;
  uint32_t count = 0;
};
std::mutex gFaultMutex;
// Indexed by the numeric value of Fault, so each enumerator must stay below 8.
FaultPlan gFaults[8];

}  // namespace

// Text beyond 511 characters is cut off. The call returns when a handler is installed, so code
// after each report must still leave consistent state.
void Violation(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ReportViolation(text);
}

bool ShouldFail(Fault fault) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  FaultPlan& plan = gFaults[static_cast<int>(fault)];
  // A plan with count 0 is inactive and does not use up its skip.
  if (plan.count == 0) return false;
  if (plan.skip > 0) {
    plan.skip--;
    return false;
  }
  plan.count--;
  return true;
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

}  // namespace ks::detail

// Kernel thread object: waitable (signalled at exit), reference counted.
struct _KTHREAD {
  // Must stay the first member: waits receive the object as an untyped pointer and read it as a
  // DISPATCHER_HEADER.
  DISPATCHER_HEADER Header;
  std::atomic<long> references{1};
  KPRIORITY priority = 8;
  bool system = false;
};

namespace ks::detail {

// The record lives as long as the process: thread-local objects with
// destructors are not reliable at thread exit on this run time, and the
// threads that end (system threads, I/O workers) are few.
ThreadInfo& Self() {
  thread_local ThreadInfo* info = nullptr;
  if (!info) info = new ThreadInfo();
  // Threads not started through PsCreateSystemThread get a thread object here on first use, so
  // mutex and resource ownership can be compared by pointer. System threads swap theirs for the
  // object their creator holds.
  if (!info->thread) {
    info->thread = new _KTHREAD();
    info->thread->Header.Type = ThreadObject;
    info->thread->Header.SignalState = 0;
  }
  return *info;
}

// Gives back this thread's share of gClockWokenActive. The flag makes it count once per wake-up,
// however often the thread blocks afterwards, and the notification lets RunClockFor recheck the
// total.
void NoteBlockedLocked(ThreadInfo& self) {
  if (self.clockWoken) {
    self.clockWoken = false;
    gClockWokenActive--;
    gDispCv.notify_all();
  }
}

}  // namespace ks::detail

using namespace ks::detail;

// ---------------------------------------------------------------------------
// Reports, debug output, faults, accounting
// ---------------------------------------------------------------------------
namespace ks {

void SetViolationHandler(ViolationHandler handler) {
  std::lock_guard<std::mutex> lock(gReportMutex);
  gHandler = std::move(handler);
}

// The handler is copied under the lock and called outside it, so it can itself call ViolationCount
// or DebugLog without deadlocking. Without a handler the process aborts, after the message has
// been flushed.
void ReportViolation(const std::string& what) {
  ViolationHandler handler;
  {
    std::lock_guard<std::mutex> lock(gReportMutex);
    gViolations++;
    handler = gHandler;
  }
  if (handler) {
    handler(what);
    return;
  }
  fprintf(stderr, "kernel stand-in: driver fault: %s\n", what.c_str());
  fflush(stderr);
  abort();
}

size_t ViolationCount() {
  std::lock_guard<std::mutex> lock(gReportMutex);
  return gViolations;
}

std::vector<std::string> DebugLog() {
  std::lock_guard<std::mutex> lock(gReportMutex);
  return gDebugLog;
}

void SetDebugEcho(bool echo) {
  std::lock_guard<std::mutex> lock(gReportMutex);
  gDebugEcho = echo;
}

// Replaces any earlier plan for the same fault, including what was left of its skip and count.
void InjectFault(Fault fault, uint32_t skip, uint32_t count) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  gFaults[static_cast<int>(fault)] = {skip, count};
}

void ClearFaults() {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  for (auto& plan : gFaults) plan = {};
}

// Each counter is read on its own, so the result is a consistent snapshot only while no other
// thread changes them.
Accounting GetAccounting() {
  Accounting a;
  a.poolBlocks = gCounters.poolBlocks;
  a.poolBytes = gCounters.poolBytes;
  a.commonBuffers = gCounters.commonBuffers;
  a.scatterGatherLists = gCounters.scatterGatherLists;
  a.adapters = gCounters.adapters;
  a.mappings = gCounters.mappings;
  a.interrupts = gCounters.interrupts;
  a.liveIrps = gCounters.liveIrps;
  a.systemThreads = gCounters.systemThreads;
  a.deviceObjects = gCounters.deviceObjects;
  return a;
}

void ResetMachine() {
  ClearFaults();
  ResetHal();
  ResetIo();
}

// ---------------------------------------------------------------------------
// Virtual clock
// ---------------------------------------------------------------------------
uint64_t Now() {
  std::lock_guard<std::mutex> lock(gDisp);
  return gNow;
}

// Moves the clock in one jump and does not wait for the threads it wakes. Periodic waiters may
// therefore see several periods pass at once; RunClockFor is the call that steps through each
// deadline.
void AdvanceClock(uint64_t delta) {
  std::lock_guard<std::mutex> lock(gDisp);
  gNow += delta;
  gDispCv.notify_all();
}

// Walks the clock from deadline to deadline and lets the woken threads finish their step before it
// goes on. At time 100 with delta 50 and a thread that waits 20 units at a time, it stops at 120
// and 140, leaves the deadline at 160 alone and ends at 150. The 20 s limits are real time and
// catch threads that never block again.
void RunClockFor(uint64_t delta) {
  std::unique_lock<std::mutex> lock(gDisp);
  // System threads just created count as woken until they first block, so
  // a timer loop that has not reached its first wait yet is not skipped.
  if (!gDispCv.wait_for(lock, std::chrono::seconds(20), [] { return gClockWokenActive == 0; })) {
    lock.unlock();
    Violation("a new system thread did not reach a wait within 20 s");
    return;
  }
  const uint64_t target = gNow + delta;
  for (;;) {
    // Looked up afresh each round, since woken threads have removed their entries and may have
    // added new ones that also fall before the target.
    auto due = gTimedWaiters.begin();
    if (due == gTimedWaiters.end() || due->first > target) break;
    // A deadline can already lie behind the clock if AdvanceClock passed it and the waiter has not
    // run yet; the maximum keeps time from going backwards.
    gNow = std::max(gNow, due->first);
    for (auto it = gTimedWaiters.begin(); it != gTimedWaiters.end() && it->first <= gNow; ++it) {
      // A thread still marked from an earlier wake-up is not counted twice, because it will give
      // back only one.
      if (!it->second->clockWoken) {
        it->second->clockWoken = true;
        gClockWokenActive++;
      }
    }
    gDispCv.notify_all();
    // The woken threads take their time-out, run their step and block again.
    bool settled = gDispCv.wait_for(lock, std::chrono::seconds(20), [] { return gClockWokenActive == 0; });
    if (!settled) {
      lock.unlock();
      Violation("a thread woken by the clock did not block again within 20 s");
      return;
    }
  }
  // Another thread may have pushed the clock past the target while the lock was released in the
  // waits above.
  gNow = std::max(gNow, target);
  gDispCv.notify_all();
}

size_t TimedWaiterCount() {
  std::lock_guard<std::mutex> lock(gDisp);
  return gTimedWaiters.size();
}

size_t BlockedThreadCount() {
  std::lock_guard<std::mutex> lock(gDisp);
  return gUntimedWaiters;
}

// The time-out is in real milliseconds, not virtual time. Threads waiting with a deadline are not
// counted here; TimedWaiterCount covers those.
bool WaitForBlockedThreads(size_t count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(gDisp);
  return gBlockedCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [count] { return gUntimedWaiters >= count; });
}

// Only observes the state: unlike a kernel wait it does not reset a synchronization event or take
// a mutex, and the caller does not appear in the waiter counts. The time-out is real time.
bool WaitSignalled(void* object, uint32_t timeoutMs) {
  auto* header = static_cast<DISPATCHER_HEADER*>(object);
  std::unique_lock<std::mutex> lock(gDisp);
  return gDispCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [header] { return header->SignalState != 0; });
}

}  // namespace ks

// ---------------------------------------------------------------------------
// IRQL and spin locks
// ---------------------------------------------------------------------------
KIRQL KeGetCurrentIrql() { return Self().irql; }

// The IRQL is a number in the thread's own record; raising it holds back no other thread and
// serves the checks in the other calls. A wrong direction is reported, and the new level is set
// all the same.
KIRQL KfRaiseIrql(KIRQL newIrql) {
  ThreadInfo& self = Self();
  KIRQL old = self.irql;
  if (newIrql < old) Violation("KfRaiseIrql to %u below the current IRQL %u", newIrql, old);
  self.irql = newIrql;
  return old;
}

VOID KeLowerIrql(KIRQL newIrql) {
  ThreadInfo& self = Self();
  if (newIrql > self.irql) Violation("KeLowerIrql to %u above the current IRQL %u", newIrql, self.irql);
  self.irql = newIrql;
}

VOID KeInitializeSpinLock(PKSPIN_LOCK spinLock) { __atomic_store_n(spinLock, 0, __ATOMIC_SEQ_CST); }

namespace {
// The lock word holds the address of the holder's ThreadInfo, or 0 when free. That address
// identifies a thread for good because the records are never freed.
void SpinAcquire(PKSPIN_LOCK lock, const char* what) {
  ULONG_PTR me = reinterpret_cast<ULONG_PTR>(&Self());
  // A relaxed read is enough: only this thread ever stores its own address, so the comparison
  // can't match by a race. After the report the lock is still held once, not twice, so one release
  // frees it.
  if (__atomic_load_n(lock, __ATOMIC_RELAXED) == me) {
    Violation("%s: spin lock %p taken again by its holder", what, static_cast<void*>(lock));
    return;
  }
  for (unsigned spins = 0;; ++spins) {
    ULONG_PTR expected = 0;
    if (__atomic_compare_exchange_n(lock, &expected, me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    // The holder is an ordinary thread that may have been preempted, so after a short spin the
    // processor is handed over.
    if (spins > 64) std::this_thread::yield();
  }
}
void SpinRelease(PKSPIN_LOCK lock, const char* what) {
  ULONG_PTR me = reinterpret_cast<ULONG_PTR>(&Self());
  if (__atomic_load_n(lock, __ATOMIC_RELAXED) != me) {
    Violation("%s: spin lock %p released by a thread that does not hold it", what, static_cast<void*>(lock));
    return;
  }
  // Pairs with the acquire exchange in SpinAcquire, so the next holder sees all writes made under
  // the lock.
  __atomic_store_n(lock, 0, __ATOMIC_RELEASE);
}
}  // namespace

KIRQL KeAcquireSpinLockRaiseToDpc(PKSPIN_LOCK spinLock) {
  ThreadInfo& self = Self();
  if (self.irql > DISPATCH_LEVEL) Violation("KeAcquireSpinLock at IRQL %u", self.irql);
  KIRQL old = self.irql;
  // Raised before spinning, so the thread is already at DISPATCH_LEVEL when it gets the lock. The
  // old level goes back to the caller, who must pass it to KeReleaseSpinLock.
  self.irql = DISPATCH_LEVEL;
  SpinAcquire(spinLock, "KeAcquireSpinLock");
  return old;
}

// The lock is given up first and the IRQL lowered second, so the thread never holds the lock below
// DISPATCH_LEVEL.
VOID KeReleaseSpinLock(PKSPIN_LOCK spinLock, KIRQL newIrql) {
  SpinRelease(spinLock, "KeReleaseSpinLock");
  KeLowerIrql(newIrql);
}

// Leaves the IRQL alone, so the caller must already be at DISPATCH_LEVEL or above and pair it with
// KeReleaseSpinLockFromDpcLevel.
VOID KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK spinLock) {
  if (Self().irql < DISPATCH_LEVEL) Violation("KeAcquireSpinLockAtDpcLevel at IRQL %u", Self().irql);
  SpinAcquire(spinLock, "KeAcquireSpinLockAtDpcLevel");
}

VOID KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK spinLock) {
  if (Self().irql < DISPATCH_LEVEL) Violation("KeReleaseSpinLockFromDpcLevel at IRQL %u", Self().irql);
  SpinRelease(spinLock, "KeReleaseSpinLockFromDpcLevel");
}

// Used by the interrupt part for the interrupt spin lock.
namespace ks::detail {
void AcquireRawSpinLock(PKSPIN_LOCK lock) { SpinAcquire(lock, "interrupt spin lock"); }
void ReleaseRawSpinLock(PKSPIN_LOCK lock) { SpinRelease(lock, "interrupt spin lock"); }
}  // namespace ks::detail

VOID KeMemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

// Takes no real time: the stall is added to the virtual clock, which can make other threads'
// deadlines expire.
VOID KeStallExecutionProcessor(ULONG microseconds) { ks::AdvanceClock(uint64_t(microseconds) * ks::kMicrosecond); }

// ---------------------------------------------------------------------------
// Dispatcher objects and waits
// ---------------------------------------------------------------------------
VOID KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state) {
  std::lock_guard<std::mutex> lock(gDisp);
  event->Header.Type = type == NotificationEvent ? EventNotificationObject : EventSynchronizationObject;
  event->Header.SignalState = state ? 1 : 0;
}

// Wakes every waiter, but a synchronization event still releases just one: the first to get gDisp
// back resets the state to 0 in TrySatisfyLocked and the others block again. A notification event
// stays set and lets them all through. The priority and wait arguments are ignored.
LONG KeSetEvent(PRKEVENT event, KPRIORITY, BOOLEAN) {
  if (Self().irql > DISPATCH_LEVEL) Violation("KeSetEvent at IRQL %u", Self().irql);
  std::lock_guard<std::mutex> lock(gDisp);
  LONG previous = event->Header.SignalState;
  event->Header.SignalState = 1;
  gDispCv.notify_all();
  return previous;
}

VOID KeClearEvent(PRKEVENT event) {
  std::lock_guard<std::mutex> lock(gDisp);
  event->Header.SignalState = 0;
}

LONG KeResetEvent(PRKEVENT event) {
  std::lock_guard<std::mutex> lock(gDisp);
  LONG previous = event->Header.SignalState;
  event->Header.SignalState = 0;
  return previous;
}

LONG KeReadStateEvent(PRKEVENT event) {
  std::lock_guard<std::mutex> lock(gDisp);
  return event->Header.SignalState;
}

// SignalState is 1 when free, 0 when held once and one lower for each further acquisition by the
// owner.
VOID KeInitializeMutex(PRKMUTEX mutex, ULONG level) {
  std::lock_guard<std::mutex> lock(gDisp);
  mutex->Header.Type = MutantObject;
  mutex->Header.SignalState = 1;
  mutex->OwnerThread = nullptr;
  mutex->Level = level;
}

LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN) {
  std::lock_guard<std::mutex> lock(gDisp);
  if (mutex->OwnerThread != Self().thread) {
    Violation("KeReleaseMutex of a mutex the thread does not own");
    return 0;
  }
  LONG previous = mutex->Header.SignalState;
  // Undoes one acquisition. A mutex taken twice stands at -1; the first release brings it to 0 and
  // keeps the owner, the second to 1, which clears the owner and wakes the waiters. The state
  // before the release is returned, so 0 means it is now free.
  mutex->Header.SignalState = mutex->Header.SignalState + 1;
  if (mutex->Header.SignalState == 1) {
    mutex->OwnerThread = nullptr;
    gDispCv.notify_all();
  }
  return previous;
}

namespace {

// With gDisp held: takes the object if it is signalled.
bool TrySatisfyLocked(PVOID object, ThreadInfo& self) {
  auto* header = static_cast<DISPATCHER_HEADER*>(object);
  switch (header->Type) {
    case EventNotificationObject:
      return header->SignalState != 0;
    case EventSynchronizationObject:
      if (header->SignalState == 0) return false;
      header->SignalState = 0;
      return true;
    case MutantObject: {
      auto* mutex = static_cast<PRKMUTEX>(object);
      if (header->SignalState == 1 || mutex->OwnerThread == self.thread) {
        header->SignalState = header->SignalState - 1;
        mutex->OwnerThread = self.thread;
        return true;
      }
      return false;
    }
    case ThreadObject:
      return header->SignalState != 0;
    default:
      Violation("wait on an object that is not a dispatcher object (type %u)", header->Type);
      // Counts as satisfied, so that with a handler installed the caller does not block on
      // something that can never be signalled.
      return true;
  }
}

// Waits until `ready` (checked with gDisp held) or the deadline (absolute
// clock time; UINT64_MAX none). Returns false on time-out.
template <typename Ready>
bool BlockLocked(std::unique_lock<std::mutex>& lock, ThreadInfo& self, uint64_t deadline, Ready ready) {
  for (;;) {
    if (ready()) return true;
    if (deadline != UINT64_MAX && gNow >= deadline) return false;
    // end() doubles as the mark for "no deadline"; it stays valid while other threads insert and
    // erase entries.
    std::multimap<uint64_t, ThreadInfo*>::iterator entry = gTimedWaiters.end();
    if (deadline != UINT64_MAX) {
      entry = gTimedWaiters.emplace(deadline, &self);
    } else {
      gUntimedWaiters++;
      gBlockedCv.notify_all();
    }
    // Comes after the registration and under the same lock, so when RunClockFor sees the count
    // reach zero this thread's next deadline is already in the list.
    NoteBlockedLocked(self);
    gDispCv.wait(lock);
    if (entry != gTimedWaiters.end()) gTimedWaiters.erase(entry);
    else gUntimedWaiters--;
  }
}

// Call with gDisp held, as it reads gNow. No time-out means no deadline. Zero or negative values
// are relative: -10000 gives gNow + 10000, one millisecond ahead. Positive values are system time
// since 1601 and are shifted to the clock's zero: boot time + 500 gives 500, and a time before
// boot gives 0, which has already passed.
uint64_t DeadlineFrom(PLARGE_INTEGER timeout) {
  if (!timeout) return UINT64_MAX;
  LONGLONG t = timeout->QuadPart;
  if (t <= 0) return gNow + static_cast<uint64_t>(-t);
  uint64_t absolute = static_cast<uint64_t>(t);
  return absolute > kBootSystemTime ? absolute - kBootSystemTime : 0;
}

}  // namespace

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER timeout) {
  ThreadInfo& self = Self();
  // A zero time-out never blocks, so it is the one form allowed at DISPATCH_LEVEL; it makes a
  // single attempt and does not enter the thread as a waiter.
  bool poll = timeout && timeout->QuadPart == 0;
  if (self.irql >= DISPATCH_LEVEL && !poll) {
    Violation("KeWaitForSingleObject at IRQL %u with a non-zero time-out", self.irql);
    return STATUS_TIMEOUT;
  }
  std::unique_lock<std::mutex> lock(gDisp);
  if (poll) return TrySatisfyLocked(object, self) ? STATUS_SUCCESS : STATUS_TIMEOUT;
  uint64_t deadline = DeadlineFrom(timeout);
  return BlockLocked(lock, self, deadline, [&] { return TrySatisfyLocked(object, self); }) ? STATUS_SUCCESS
                                                                                           : STATUS_TIMEOUT;
}

// The sleeping thread moves the clock forward itself instead of blocking, so the delay takes no
// real time and the thread never shows up among the timed waiters. An interval of -20 adds 20
// units; an absolute time already past adds nothing.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER interval) {
  ThreadInfo& self = Self();
  if (self.irql > APC_LEVEL) {
    Violation("KeDelayExecutionThread at IRQL %u", self.irql);
    return STATUS_SUCCESS;
  }
  LONGLONG t = interval ? interval->QuadPart : 0;
  uint64_t delta;
  {
    std::lock_guard<std::mutex> lock(gDisp);
    delta = t <= 0 ? static_cast<uint64_t>(-t) : (DeadlineFrom(interval) > gNow ? DeadlineFrom(interval) - gNow : 0);
  }
  // Called after the block above has released gDisp, because AdvanceClock locks it again.
  ks::AdvanceClock(delta);
  return STATUS_SUCCESS;
}

VOID KeQuerySystemTime(PLARGE_INTEGER currentTime) {
  std::lock_guard<std::mutex> lock(gDisp);
  currentTime->QuadPart = static_cast<LONGLONG>(kBootSystemTime + gNow);
}

ULONGLONG KeQueryInterruptTime() {
  std::lock_guard<std::mutex> lock(gDisp);
  return gNow;
}

LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency) {
  // Ten million ticks per second match the clock's 100 ns units, so the counter is simply the
  // interrupt time.
  if (frequency) frequency->QuadPart = 10000000;
  LARGE_INTEGER now;
  now.QuadPart = static_cast<LONGLONG>(KeQueryInterruptTime());
  return now;
}

VOID KeEnterCriticalRegion() { Self().criticalRegion++; }

VOID KeLeaveCriticalRegion() {
  ThreadInfo& self = Self();
  if (self.criticalRegion == 0) Violation("KeLeaveCriticalRegion without KeEnterCriticalRegion");
  else self.criticalRegion--;
}

PKTHREAD KeGetCurrentThread() { return Self().thread; }

KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority) {
  KPRIORITY old = thread->priority;
  thread->priority = priority;
  return old;
}

// ---------------------------------------------------------------------------
// Executive resources
// ---------------------------------------------------------------------------
namespace {
// Below APC_LEVEL the caller must be inside a critical region; at exactly APC_LEVEL none is
// required. Breaches are reported and the acquire goes on.
void CheckResourceContext(const char* what) {
  ThreadInfo& self = Self();
  if (self.irql > APC_LEVEL) Violation("%s at IRQL %u", what, self.irql);
  else if (self.irql < APC_LEVEL && self.criticalRegion == 0)
    Violation("%s outside a critical region", what);
}
}  // namespace

NTSTATUS ExInitializeResourceLite(PERESOURCE resource) {
  std::lock_guard<std::mutex> lock(gDisp);
  resource->ActiveShared = 0;
  resource->ExclusiveCount = 0;
  resource->ExclusiveOwner = nullptr;
  resource->Initialized = 0x52534552;  // "RESR"
  return STATUS_SUCCESS;
}

BOOLEAN ExAcquireResourceSharedLite(PERESOURCE resource, BOOLEAN wait) {
  CheckResourceContext("ExAcquireResourceSharedLite");
  ThreadInfo& self = Self();
  std::unique_lock<std::mutex> lock(gDisp);
  if (resource->Initialized != 0x52534552) Violation("ExAcquireResourceSharedLite of an uninitialised resource");
  if (resource->ExclusiveOwner == self.thread) {
    // Counted with the exclusive acquisitions, since ExReleaseResourceLite checks for the
    // exclusive owner first. Exclusive followed by shared gives 2 and needs two releases.
    resource->ExclusiveCount++;  // the exclusive holder may take it shared
    return TRUE;
  }
  // Only an actual exclusive owner keeps shared callers out; a thread still waiting for exclusive
  // access does not hold them back.
  auto free = [&] { return resource->ExclusiveOwner == nullptr; };
  if (!wait && !free()) return FALSE;
  // The result can be ignored: without a deadline the wait returns only once the resource is free,
  // with gDisp held, so the count below is raised before anyone else can take it.
  BlockLocked(lock, self, UINT64_MAX, free);
  resource->ActiveShared++;
  return TRUE;
}

BOOLEAN ExAcquireResourceExclusiveLite(PERESOURCE resource, BOOLEAN wait) {
  CheckResourceContext("ExAcquireResourceExclusiveLite");
  ThreadInfo& self = Self();
  std::unique_lock<std::mutex> lock(gDisp);
  if (resource->Initialized != 0x52534552) Violation("ExAcquireResourceExclusiveLite of an uninitialised resource");
  if (resource->ExclusiveOwner == self.thread) {
    resource->ExclusiveCount++;
    return TRUE;
  }
  // A thread that already holds the resource shared does not pass this test, so asking for
  // exclusive access without releasing first fails when wait is false and blocks on its own share
  // otherwise.
  auto free = [&] { return resource->ExclusiveOwner == nullptr && resource->ActiveShared == 0; };
  if (!wait && !free()) return FALSE;
  BlockLocked(lock, self, UINT64_MAX, free);
  resource->ExclusiveOwner = self.thread;
  resource->ExclusiveCount = 1;
  return TRUE;
}

// Shared holders are kept as a bare count, not by thread, so only the exclusive owner is
// identified here. Waiters are woken after each release and recheck their own condition.
VOID ExReleaseResourceLite(PERESOURCE resource) {
  ThreadInfo& self = Self();
  std::lock_guard<std::mutex> lock(gDisp);
  if (resource->ExclusiveOwner == self.thread) {
    if (--resource->ExclusiveCount == 0) resource->ExclusiveOwner = nullptr;
  } else if (resource->ActiveShared > 0) {
    resource->ActiveShared--;
  } else {
    Violation("ExReleaseResourceLite of a resource that is not held");
    return;
  }
  gDispCv.notify_all();
}

NTSTATUS ExDeleteResourceLite(PERESOURCE resource) {
  std::lock_guard<std::mutex> lock(gDisp);
  if (resource->ExclusiveOwner || resource->ActiveShared) Violation("ExDeleteResourceLite of a held resource");
  // Clearing the mark makes a later acquire report an uninitialised resource.
  resource->Initialized = 0;
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// System threads and objects
// ---------------------------------------------------------------------------
namespace {
struct ThreadTypeTag {};
// Serves only as a unique address; ObReferenceObjectByHandle compares the pointer and nothing
// reads the contents.
ThreadTypeTag gThreadType;
POBJECT_TYPE gThreadTypePointer = reinterpret_cast<POBJECT_TYPE>(&gThreadType);
struct TerminateThread {};
}  // namespace
POBJECT_TYPE* PsThreadType = &gThreadTypePointer;

NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ULONG, POBJECT_ATTRIBUTES, HANDLE, PCLIENT_ID,
                              PKSTART_ROUTINE startRoutine, PVOID startContext) {
  if (Self().irql != PASSIVE_LEVEL) Violation("PsCreateSystemThread at IRQL %u", Self().irql);
  if (ShouldFail(ks::Fault::SystemThread)) return STATUS_INSUFFICIENT_RESOURCES;
  auto* thread = new _KTHREAD();
  thread->Header.Type = ThreadObject;
  thread->Header.SignalState = 0;
  thread->system = true;
  // Set before the thread starts, so neither side can free the object while the other still uses
  // it, whichever finishes first.
  thread->references = 2;  // the handle and the running thread
  gCounters.systemThreads++;
  {
    std::lock_guard<std::mutex> lock(gDisp);
    // Done by the creator, so a RunClockFor called right after this function returns waits even if
    // the new thread has not been scheduled yet.
    gClockWokenActive++;  // taken over by the new thread, given back when it first blocks
  }
  const bool started = StartDetachedThread([thread, startRoutine, startContext] {
    ThreadInfo& self = Self();
    // Self() has just made a substitute object. It is replaced by the one behind the handle, so
    // that KeGetCurrentThread and ownership checks agree with what the creator sees.
    delete self.thread;
    self.thread = thread;
    {
      std::lock_guard<std::mutex> lock(gDisp);
      // Only the flag is set here; the count was already raised by the creator.
      self.clockWoken = true;
    }
    try {
      startRoutine(startContext);
    } catch (const TerminateThread&) {
    }
    if (self.irql != PASSIVE_LEVEL) Violation("system thread ended at IRQL %u", self.irql);
    if (self.criticalRegion != 0) Violation("system thread ended inside a critical region");
    // A thread stops counting as running before its object is signalled: a
    // driver that waits for its thread to end and then reads the count must
    // not see the ended thread still there.
    gCounters.systemThreads--;
    {
      std::lock_guard<std::mutex> lock(gDisp);
      // From here a waiter may wake and close its handle. The object survives until the
      // dereference below because the running thread still has its own reference.
      thread->Header.SignalState = 1;
      NoteBlockedLocked(self);
      gDispCv.notify_all();
    }
    // Cleared before the reference is dropped, since the dereference may delete the object.
    self.thread = nullptr;
    ObfDereferenceObject(thread);
  });
  if (!started) {
    {
      // Takes back the count raised for a thread that will never block, or RunClockFor would wait
      // its full 20 s.
      std::lock_guard<std::mutex> lock(gDisp);
      gClockWokenActive--;
      gDispCv.notify_all();
    }
    gCounters.systemThreads--;
    delete thread;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  *threadHandle = static_cast<HANDLE>(thread);
  return STATUS_SUCCESS;
}

// Unwinds out of the start routine to the catch in PsCreateSystemThread, where the normal
// end-of-thread steps run. It may be called only on a thread started there, and driver code in
// between must not swallow the exception. The exit status is dropped.
NTSTATUS PsTerminateSystemThread(NTSTATUS) { throw TerminateThread(); }

// A handle is the object pointer itself. The reference added here is separate from the handle's,
// so the object outlives ZwClose until ObfDereferenceObject is called.
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK, POBJECT_TYPE objectType, KPROCESSOR_MODE,
                                   PVOID* object, POBJECT_HANDLE_INFORMATION) {
  if (objectType != *PsThreadType || !handle) return STATUS_INVALID_PARAMETER;
  auto* thread = static_cast<_KTHREAD*>(handle);
  thread->references++;
  *object = thread;
  return STATUS_SUCCESS;
}

// The pointer is taken to be a thread object without a check, so no other kind may be passed.
VOID ObfReferenceObject(PVOID object) { static_cast<_KTHREAD*>(object)->references++; }

VOID ObfDereferenceObject(PVOID object) {
  auto* thread = static_cast<_KTHREAD*>(object);
  // The decision rests on the value of this one atomic decrement, so of two threads dropping the
  // last references only one sees 0 and deletes.
  long left = --thread->references;
  if (left < 0) Violation("thread object dereferenced more often than referenced");
  if (left == 0) delete thread;
}

NTSTATUS ZwClose(HANDLE handle) {
  if (!handle) return STATUS_INVALID_PARAMETER;
  ObfDereferenceObject(handle);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Pool, strings, debug output
// ---------------------------------------------------------------------------
namespace {
constexpr uint64_t kPoolLive = 0x4C4F4F504C495645ull;  // "EVILPOOL"
constexpr uint64_t kPoolFreed = 0x4445455246524545ull;
// Sits directly before the memory the driver gets. The alignment makes its size a multiple of 16,
// so the address behind it is as well aligned as the header itself.
struct alignas(16) PoolHeader {
  uint64_t magic;
  SIZE_T bytes;
  ULONG tag;
  ULONG type;
};
PVOID PoolAllocate(POOL_TYPE type, SIZE_T bytes, ULONG tag) {
  auto* header = static_cast<PoolHeader*>(malloc(sizeof(PoolHeader) + bytes));
  if (!header) return nullptr;
  header->magic = kPoolLive;
  header->bytes = bytes;
  header->tag = tag;
  header->type = type;
  gCounters.poolBlocks++;
  // Counts the requested size without the header; ExFreePool subtracts the same recorded value.
  gCounters.poolBytes += bytes;
  // Fresh pool holds garbage, not zeros: code that forgets to clear shows.
  memset(header + 1, 0xA5, bytes);
  return header + 1;
}
}  // namespace

namespace ks::detail {
PVOID SystemPoolAllocate(SIZE_T bytes, ULONG tag) { return PoolAllocate(PagedPool, bytes, tag); }
}  // namespace ks::detail

PVOID ExAllocatePoolWithTag(POOL_TYPE poolType, SIZE_T numberOfBytes, ULONG tag) {
  KIRQL irql = Self().irql;
  if (irql > DISPATCH_LEVEL || (poolType == PagedPool && irql > APC_LEVEL))
    Violation("ExAllocatePoolWithTag (type %d) at IRQL %u", poolType, irql);
  // Checked after the IRQL, so a call at a forbidden level is reported even when it is also chosen
  // to fail.
  if (ShouldFail(ks::Fault::Pool)) return nullptr;
  return PoolAllocate(poolType, numberOfBytes, tag);
}

// Needs the exact pointer the allocation returned, because the header is found by stepping back
// one PoolHeader from it.
VOID ExFreePool(PVOID p) {
  if (!p) {
    Violation("ExFreePool(NULL)");
    return;
  }
  auto* header = static_cast<PoolHeader*>(p) - 1;
  if (header->magic != kPoolLive) {
    Violation("ExFreePool of a block that is not live pool (double free?)");
    return;
  }
  header->magic = kPoolFreed;
  gCounters.poolBlocks--;
  gCounters.poolBytes -= header->bytes;
  free(header);
}

// The tag is compared only for a live block, which leaves null and dead pointers to be reported
// once by ExFreePool. A wrong tag is reported and the block is freed anyway.
VOID ExFreePoolWithTag(PVOID p, ULONG tag) {
  if (p && (static_cast<PoolHeader*>(p) - 1)->magic == kPoolLive && (static_cast<PoolHeader*>(p) - 1)->tag != tag)
    Violation("ExFreePoolWithTag with another tag than the allocation's");
  ExFreePool(p);
}

// Returns how many leading bytes agree, not an ordering: "abcd" against "abxd" gives 2, and
// equality means the result is the full length.
SIZE_T RtlCompareMemory(const VOID* source1, const VOID* source2, SIZE_T length) {
  auto* a = static_cast<const UCHAR*>(source1);
  auto* b = static_cast<const UCHAR*>(source2);
  SIZE_T i = 0;
  while (i < length && a[i] == b[i]) i++;
  return i;
}

// Points at the source without copying it, so the source must outlive the string. Lengths are in
// bytes: with a two-byte WCHAR, L"abc" gives Length 6 and MaximumLength 8, the terminator
// included. A null source gives an empty string with both lengths 0.
VOID RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) {
  size_t n = source ? wcslen(source) : 0;
  destination->Buffer = const_cast<PWCH>(source);
  destination->Length = static_cast<USHORT>(n * sizeof(WCHAR));
  destination->MaximumLength = static_cast<USHORT>(source ? (n + 1) * sizeof(WCHAR) : 0);
}

// The buffer must be a pool block, not text set by RtlInitUnicodeString. Clearing the fields makes
// a second call do nothing.
VOID RtlFreeUnicodeString(PUNICODE_STRING string) {
  if (string->Buffer) ExFreePool(string->Buffer);
  string->Buffer = nullptr;
  string->Length = string->MaximumLength = 0;
}

// Each call becomes one log entry, cut at 1023 characters, whether echo is on or not. Formatting
// is done before the lock is taken.
ULONG DbgPrint(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(gReportMutex);
  gDebugLog.emplace_back(text);
  if (gDebugEcho) fputs(text, stderr);
  return STATUS_SUCCESS;
}

VOID KeAssertionFailed(const char* expression, const char* file, int line) {
  Violation("assertion failed: %s (%s:%d)", expression, file, line);
}

const GUID GUID_BUS_TYPE_PCI = {0xC8EBDFB0, 0xB510, 0x11D0, {0x80, 0xE5, 0x00, 0xA0, 0xC9, 0x25, 0x42, 0xE3}};
