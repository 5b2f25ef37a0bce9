// TmyTimeCounter, the performance-counter seam and TmyCriticalSection.
#include "mylocks.h"
#include "mystaticorder.h"

#include <cstdlib>
#include <cstring>

namespace {

BOOL SystemFrequency(LARGE_INTEGER* v) { return QueryPerformanceFrequency(v); }
BOOL SystemCounter(LARGE_INTEGER* v) { return QueryPerformanceCounter(v); }

// Plain function pointers, constant-initialised, so static objects built in
// any order can read the counter.
PerfCounterQuery gFrequencyQuery = SystemFrequency;
PerfCounterQuery gCounterQuery = SystemCounter;

const TmyCriticalSectionWatcher* gWatcher = nullptr;

}  // namespace

void SetPerfCounterSource(const TmyPerfCounterSource& source) {
  gFrequencyQuery = source.frequency ? source.frequency : SystemFrequency;
  gCounterQuery = source.counter ? source.counter : SystemCounter;
}

uint64_t MulDiv64(uint64_t a, uint64_t b, uint64_t c) {
  if (b == 0 || a <= UINT64_MAX / b) return a * b / c;
  // Split a = q*c + r: q*b is the whole part, r*b/c the rest. r*b may still
  // overflow for large c and b; then work on the 128-bit product.
  uint64_t q = a / c, r = a % c;
  if (r == 0 || r <= UINT64_MAX / b) return q * b + r * b / c;
  // 128-bit product of r and b from 32-bit halves, then long division.
  uint64_t rl = r & 0xFFFFFFFFu, rh = r >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
  uint64_t ll = rl * bl, lh = rl * bh, hl = rh * bl, hh = rh * bh;
  uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  uint64_t lo = (ll & 0xFFFFFFFFu) | (mid << 32);
  uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  uint64_t quotient = 0, rem = 0;
  for (int bit = 127; bit >= 0; --bit) {
    bool carry = rem >> 63;
    rem = (rem << 1) | ((bit >= 64 ? hi >> (bit - 64) : lo >> bit) & 1);
    quotient <<= 1;
    if (carry || rem >= c) {
      rem -= c;
      quotient |= 1;
    }
  }
  return q * b + quotient;
}

// ---------------------------------------------------------------------------
// TmyTimeCounter

uint64_t TmyTimeCounter::ReadCounter() {
  LARGE_INTEGER v;
  if (!gCounterQuery(&v)) return 0;
  return static_cast<uint64_t>(v.QuadPart);
}

TmyTimeCounter::TmyTimeCounter() {
  RegisterTypeId(this, 76, "TimeCounter");
  LARGE_INTEGER f;
  if (!gFrequencyQuery(&f)) throw 0;
  frequency = f.QuadPart > 0 ? static_cast<uint64_t>(f.QuadPart) : 1;
  start = ReadCounter();
}

TmyTimeCounter::~TmyTimeCounter() = default;

uint64_t TmyTimeCounter::TicksToUnits(uint64_t ticks, int unitsPerSecond) const {
  // The plain product wraps after about 30 minutes at nanosecond resolution
  // and a 10 MHz counter; MulDiv64 keeps the full precision instead.
  return MulDiv64(ticks, static_cast<uint64_t>(static_cast<int64_t>(unitsPerSecond)), frequency);
}

uint64_t TmyTimeCounter::GetElapsed(int unitsPerSecond) const {
  return TicksToUnits(ReadCounter() - start, unitsPerSecond);
}

// Built before every static object that can trace (the colour schemes and
// lists before it never do), so that tracing constructors find a running clock.
TmyTimeCounter gTraceClock __attribute__((init_priority(kStaticTraceClock)));

// ---------------------------------------------------------------------------
// TmyCriticalSection

bool gCriticalSectionProfiling = false;

void SetCriticalSectionWatcher(const TmyCriticalSectionWatcher* watcher) { gWatcher = watcher; }

TmyCriticalSection::TmyCriticalSection(const char* name_) : name(nullptr), hits(0), waitNs(0) {
  RegisterTypeId(this, 35, "CriticalSection");
  if (name_) {
    size_t n = strlen(name_) + 1;
    name = static_cast<char*>(malloc(n));
    if (name) memcpy(name, name_, n);
  }
  InitializeCriticalSection(&section);
  if (const TmyCriticalSectionWatcher* w = gWatcher) w->added(w->context, this);
}

TmyCriticalSection::~TmyCriticalSection() {
  if (const TmyCriticalSectionWatcher* w = gWatcher) w->removed(w->context, this);
  DeleteCriticalSection(&section);
  if (gCriticalSectionProfiling) {
    char line[256];
    if (MsvcrtSnprintf(line, sizeof line, "Critical section [%p] %s: %I64u hits, %.3fsec\r\n", static_cast<void*>(this),
                       name ? name : "", hits, static_cast<double>(waitNs) / 1e9) < 0)
      memcpy(line + sizeof line - 3, "\r\n", 3);  // a long name is cut, the line end stays
    DebugOutput(line);
  }
  free(name);
}

void TmyCriticalSection::Enter() {
  if (!gCriticalSectionProfiling) {
    EnterCriticalSection(&section);
    return;
  }
  ++hits;
  uint64_t before = profileClock.GetElapsed(1000000000);
  EnterCriticalSection(&section);
  waitNs += profileClock.GetElapsed(1000000000) - before;
}

void TmyCriticalSection::Leave() { LeaveCriticalSection(&section); }
