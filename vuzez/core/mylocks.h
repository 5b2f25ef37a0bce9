// The lock of the program (TmyCriticalSection, re-entrant, optionally named
// and profiled in debug runs) and the stopwatch on the performance counter
// that times traces, profiling and pacing.
#pragma once

#include <windows.h>

#include <cstdint>

#include "myobject.h"

// The performance counter is read through this seam so that tests can drive
// time exactly. Both functions follow QueryPerformanceFrequency/Counter.
using PerfCounterQuery = BOOL (*)(LARGE_INTEGER* value);
struct TmyPerfCounterSource {
  PerfCounterQuery frequency;
  PerfCounterQuery counter;
};
// Null members restore the system's functions.
void SetPerfCounterSource(const TmyPerfCounterSource& source);

// a * b / c computed without overflow of the 64-bit product (the result is
// exact when it fits in 64 bits). c must not be 0.
uint64_t MulDiv64(uint64_t a, uint64_t b, uint64_t c);

// Stopwatch started at construction and never restarted.
class TmyTimeCounter : public TmyObject {
public:
  // Throws the integer 0 when the counter frequency cannot be read.
  TmyTimeCounter();
  ~TmyTimeCounter() override;

  // Time since construction in the given units a second (1000 = ms,
  // 1,000,000,000 = ns).
  uint64_t GetElapsed(int unitsPerSecond) const;
  uint64_t TicksToUnits(uint64_t ticks, int unitsPerSecond) const;

  uint64_t GetFrequency() const { return frequency; }
  uint64_t GetStart() const { return start; }
  // The raw counter value now.
  static uint64_t ReadCounter();

private:
  uint64_t frequency;  // counter ticks a second, never 0
  uint64_t start;
};

// The clock of the trace line's millisecond field, built at program start.
extern TmyTimeCounter gTraceClock;

class TmyCriticalSection;

// The application's critical-section monitor hooks in here: each lock
// reports its construction and destruction (null = no monitor).
struct TmyCriticalSectionWatcher {
  void (*added)(void* context, TmyCriticalSection* lock);
  void (*removed)(void* context, TmyCriticalSection* lock);
  void* context;
};
void SetCriticalSectionWatcher(const TmyCriticalSectionWatcher* watcher);

// Whether locks count their acquisitions and waiting time; the application
// object switches it on with its own trace flags (debug runs).
extern bool gCriticalSectionProfiling;

// Re-entrant lock: the owning thread may enter again and leaves as often.
class TmyCriticalSection : public TmyObject {
public:
  explicit TmyCriticalSection(const char* name = nullptr);
  ~TmyCriticalSection() override;
  TmyCriticalSection(const TmyCriticalSection&) = delete;
  TmyCriticalSection& operator=(const TmyCriticalSection&) = delete;

  void Enter();
  void Leave();

  const char* GetName() const { return name; }
  uint64_t GetHits() const { return hits; }
  uint64_t GetWaitNanoseconds() const { return waitNs; }
  // The system lock, read by the monitor's dump (owner, lock and recursion
  // counts).
  CRITICAL_SECTION* GetSystemLock() { return &section; }

private:
  char* name;  // heap copy, null when none
  CRITICAL_SECTION section;
  TmyTimeCounter profileClock;
  // Statistics only: updated before the lock is held, so concurrent callers
  // may lose counts.
  uint64_t hits;
  uint64_t waitNs;
};

// Holds a lock for one scope.
class TmyLockGuard {
public:
  explicit TmyLockGuard(TmyCriticalSection& lock) : lock_(lock) { lock_.Enter(); }
  ~TmyLockGuard() { lock_.Leave(); }
  TmyLockGuard(const TmyLockGuard&) = delete;
  TmyLockGuard& operator=(const TmyLockGuard&) = delete;

private:
  TmyCriticalSection& lock_;
};
