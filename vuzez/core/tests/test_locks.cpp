// The stopwatch on the performance counter and the program's lock.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mylocks.h"
#include "tracecapture.h"

// ---------------------------------------------------------------------------
// TmyTimeCounter

struct ElapsedCase {
  const char* name;
  int64_t frequency;
  uint64_t ticks;
  int units;
  uint64_t expected;
};

class TimeCounterUnits : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(TimeCounterUnits, ConvertsTicksWithoutOverflow) {
  const auto& c = GetParam();
  FakePerfCounter fake(c.frequency, 1000);
  TmyTimeCounter counter;
  EXPECT_EQ(counter.TicksToUnits(c.ticks, c.units), c.expected);
  FakePerfCounter::now = 1000 + static_cast<int64_t>(c.ticks);
  EXPECT_EQ(counter.GetElapsed(c.units), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeCounterUnits,
    ::testing::Values(
        ElapsedCase{"MillisecondsAt10MHz", 10000000, 12345678, 1000, 1234},
        // 30 minutes at 10 MHz: the plain product would already pass 2^64.
        ElapsedCase{"NanosecondsAfterHalfAnHourAt10MHz", 10000000, 18000000000ull, 1000000000, 1800000000000ull},
        ElapsedCase{"NanosecondsAfterADayAt10MHz", 10000000, 864000000000ull + 7, 1000000000, 86400000000700ull},
        ElapsedCase{"NanosecondsAfterAYearAtTheAcpiRate", 3579545, 3579545ull * 31536000 + 3579544, 1000000000,
                    31536000ull * 1000000000 + 999999720ull},
        // A counter so fast that even the remainder times the units passes
        // 2^64: the exact 128-bit path.
        ElapsedCase{"HugeFrequencyRemainder", 1099511627776ll, 1099511627776ull * 5 + 1099511627775ull, 1000000000,
                    5999999999ull},
        ElapsedCase{"Seconds", 10000000, 36000000000ull, 1, 3600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeCounter, AFailedFrequencyQueryThrowsZero) {
  SetPerfCounterSource({[](LARGE_INTEGER*) -> BOOL { return FALSE; }, nullptr});
  EXPECT_THROW({ TmyTimeCounter c; }, int);
  SetPerfCounterSource({nullptr, nullptr});
}

TEST(TimeCounter, AZeroFrequencyCountsAsOne) {
  FakePerfCounter fake(0, 0);
  TmyTimeCounter counter;
  EXPECT_EQ(counter.GetFrequency(), 1u);
  FakePerfCounter::now = 3;
  EXPECT_EQ(counter.GetElapsed(1000), 3000u);
}

TEST(MulDiv64, MatchesThePlainFormulaWhereItDoesNotOverflow) {
  const uint64_t cases[][3] = {{0, 5, 7}, {123456789, 1000, 10000000}, {~0ull, 1, 1}, {~0ull, 1, 3}, {1ull << 40, 1 << 20, 1 << 30}};
  for (const auto& c : cases) EXPECT_EQ(MulDiv64(c[0], c[1], c[2]), c[0] * c[1] / c[2]);
  EXPECT_EQ(MulDiv64(~0ull, ~0ull, ~0ull), ~0ull);
}

// ---------------------------------------------------------------------------
// TmyCriticalSection

TEST(CriticalSection, IsReentrantForItsOwnerAndExcludesOthers) {
  TmyCriticalSection lock("Main section");
  EXPECT_STREQ(lock.GetName(), "Main section");
  lock.Enter();
  lock.Enter();
  EXPECT_FALSE(OtherThreadCanEnter(lock.GetSystemLock()));
  lock.Leave();
  EXPECT_FALSE(OtherThreadCanEnter(lock.GetSystemLock()));
  lock.Leave();
  EXPECT_TRUE(OtherThreadCanEnter(lock.GetSystemLock()));
}

TEST(CriticalSection, KeepsACopyOfItsName) {
  char name[] = "Buffer";
  TmyCriticalSection lock(name);
  name[0] = 'X';
  EXPECT_STREQ(lock.GetName(), "Buffer");
  TmyCriticalSection unnamed;
  EXPECT_EQ(unnamed.GetName(), nullptr);
}

namespace {

// Each counter reading moves time on by 1.5 s, so every profiled Enter
// (two readings) counts 1.5 s of waiting.
struct SteppingCounter {
  static inline int64_t now = 0;
  static BOOL Frequency(LARGE_INTEGER* v) {
    v->QuadPart = 10000000;
    return TRUE;
  }
  static BOOL Counter(LARGE_INTEGER* v) {
    v->QuadPart = now;
    now += 15000000;
    return TRUE;
  }
};

class CriticalSectionProfile : public ::testing::Test {
protected:
  void SetUp() override { SetPerfCounterSource({&SteppingCounter::Frequency, &SteppingCounter::Counter}); }
  void TearDown() override {
    gCriticalSectionProfiling = false;
    SetPerfCounterSource({nullptr, nullptr});
  }
  TraceCapture capture;
};

}  // namespace

TEST_F(CriticalSectionProfile, ReportsHitsAndWaitingTimeWhenDestroyed) {
  gCriticalSectionProfiling = true;
  auto* lock = new TmyCriticalSection("Main section");
  lock->Enter();
  lock->Leave();
  lock->Enter();
  lock->Leave();
  EXPECT_EQ(lock->GetHits(), 2u);
  EXPECT_EQ(lock->GetWaitNanoseconds(), 3000000000u);
  const std::string expected = "Critical section [" + Hex8(lock) + "] Main section: 2 hits, 3.000sec\r\n";
  delete lock;
  ASSERT_EQ(capture.debugLines.size(), 1u);
  EXPECT_EQ(capture.debugLines[0], expected);
  EXPECT_TRUE(capture.logLines.empty());  // reports go to the debugger output only
}

TEST_F(CriticalSectionProfile, UnnamedLockReportsAnEmptyName) {
  gCriticalSectionProfiling = true;
  auto* lock = new TmyCriticalSection(nullptr);
  const std::string expected = "Critical section [" + Hex8(lock) + "] : 0 hits, 0.000sec\r\n";
  delete lock;
  ASSERT_EQ(capture.debugLines.size(), 1u);
  EXPECT_EQ(capture.debugLines[0], expected);
}

TEST_F(CriticalSectionProfile, AVeryLongNameIsCutInsideTheLine) {
  gCriticalSectionProfiling = true;
  const std::string name(400, 'n');
  delete new TmyCriticalSection(name.c_str());
  ASSERT_EQ(capture.debugLines.size(), 1u);
  EXPECT_EQ(capture.debugLines[0].size(), 255u);
  EXPECT_EQ(capture.debugLines[0].substr(253), "\r\n");
}

TEST_F(CriticalSectionProfile, WithoutProfilingNothingIsCountedOrReported) {
  auto* lock = new TmyCriticalSection("quiet");
  lock->Enter();
  lock->Leave();
  EXPECT_EQ(lock->GetHits(), 0u);
  delete lock;
  EXPECT_TRUE(capture.debugLines.empty());
}

TEST(CriticalSection, TellsTheMonitorAboutItsLife) {
  struct Seen {
    std::vector<TmyCriticalSection*> added, removed;
  } seen;
  TmyCriticalSectionWatcher watcher{
      [](void* c, TmyCriticalSection* l) { static_cast<Seen*>(c)->added.push_back(l); },
      [](void* c, TmyCriticalSection* l) { static_cast<Seen*>(c)->removed.push_back(l); }, &seen};
  SetCriticalSectionWatcher(&watcher);
  auto* lock = new TmyCriticalSection("watched");
  delete lock;
  SetCriticalSectionWatcher(nullptr);
  TmyCriticalSection after("unwatched");
  EXPECT_EQ(seen.added, std::vector<TmyCriticalSection*>{lock});
  EXPECT_EQ(seen.removed, std::vector<TmyCriticalSection*>{lock});
}

TEST(CriticalSection, SerialisesManyThreads) {
  TmyCriticalSection lock("counter");
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        TmyLockGuard hold(lock);
        long v = counter;
        counter = v + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(TypeIds, LocksAndCountersRegisterTheirClasses) {
  ScopedTypeRegistry registry;
  TmyCriticalSection lock;
  TmyTimeCounter counter;
  const char* name = nullptr;
  EXPECT_EQ(GetTypeId(&lock, &name), 35);
  EXPECT_STREQ(name, "CriticalSection");
  EXPECT_EQ(GetTypeId(&counter, &name), 76);
  EXPECT_STREQ(name, "TimeCounter");
}
