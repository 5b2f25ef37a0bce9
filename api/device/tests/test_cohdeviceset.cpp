// TCohDeviceSet on simulated members: opening with chain positions and the
// reference, parallel power-on and its failures, configuration modes and
// their refusals, the synchronised DDC1 start, the rendezvous (one set
// callback per cycle carrying every member's block, release on stop), and
// the set-wide operations. Members that refuse are test members put in
// place through the member factory. Every wait is bounded.
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <functional>
#include <vector>

#include "HalvexAPI.h"
#include "cohdeviceset.h"
#include "cpufeatures.h"
#include "kerneltables.h"

using namespace halvex;

namespace {

constexpr DWORD kBound = 30000;  // ms: far beyond any healthy wait

// Runs `f` on a thread of its own; a hang ends the program with a message
// instead of holding up the run.
DWORD WINAPI RunFunction(void* p) {
  (*static_cast<std::function<void()>*>(p))();
  return 0;
}
void Bounded(const char* what, std::function<void()> f) {
  HANDLE t = CreateThread(nullptr, 0, &RunFunction, &f, 0, nullptr);
  ASSERT_NE(t, nullptr);
  if (WaitForSingleObject(t, kBound) != WAIT_OBJECT_0) {
    fprintf(stderr, "coherent set test: no progress within %lu ms: %s\n", kBound, what);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  CloseHandle(t);
}

// What a test member does differently, by member index.
struct TMemberScript {
  int FailOpen = -1;            // this member's Open fails with ERROR_BAD_UNIT
  int FailPower = -1;           // this member's SetPower(1) fails with ERROR_NOT_READY
  int Refuse = -1;              // this member refuses the setters below with ERROR_GEN_FAILURE
  int Mute = -1;                // this member's stream delivers no block to the set
  std::atomic<uint32_t> Blocks[TCohDeviceSet::kMaxMembers] = {};  // DDC1 blocks each member delivered
  std::atomic<uint32_t> Routing{~0u};  // the last SetDAC routing a member received
};
TMemberScript* gScript = nullptr;

class TTestMember final : public TCohDevice {
 public:
  using TCohDevice::TCohDevice;
  BOOL Open(const HalvexDeviceInfo* d) override {
    if (int(Index) == gScript->FailOpen) return Fail(ERROR_BAD_UNIT);
    return TCohDevice::Open(d);
  }
  BOOL SetPower(uint32_t on) override {
    if (on && int(Index) == gScript->FailPower) return Fail(ERROR_NOT_READY);
    return TCohDevice::SetPower(on);
  }
  BOOL SetAttenuator(uint32_t v) override { return Refused() ? FALSE : TCohDevice::SetAttenuator(v); }
  BOOL SetDDC1Frequency(uint32_t v) override { return Refused() ? FALSE : TCohDevice::SetDDC1Frequency(v); }
  BOOL SetInverted(uint32_t v) override { return Refused() ? FALSE : TCohDevice::SetInverted(v); }
  BOOL SetDAC(uint32_t routing) override {
    gScript->Routing = routing;
    return Succeed();
  }
  void Halvex_DDC1StreamCallback(IHalvexDevice* d, const void* b, uint32_t n, uint32_t bits) override {
    if (int(Index) == gScript->Mute) return;
    ++gScript->Blocks[Index];
    TCohDevice::Halvex_DDC1StreamCallback(d, b, n, bits);
  }

 private:
  bool Refused() const {
    if (int(Index) != gScript->Refuse) return false;
    SetLastError(ERROR_GEN_FAILURE);
    return true;
  }
};

TCohDevice* MakeTestMember(TCohDeviceSet* set, uint32_t index) { return new TTestMember(set, index); }

// Records the set's DDC1 callbacks and checks each cycle as it happens.
class TSetRecorder : public ICohHalvexDeviceSetCallback {
 public:
  explicit TSetRecorder(uint32_t members) : members_(members), event_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  ~TSetRecorder() { CloseHandle(event_); }
  void Halvex_CohDDC1StreamCallback(ICohHalvexDeviceSet*, uint32_t n, const void* const* buffers, uint32_t count,
                                    uint32_t bits) override {
    const uint32_t k = calls_.load();
    bool ok = n == members_ && count == 1024 && bits == 32;
    for (uint32_t i = 0; ok && i < n; ++i) {
      // Every member has delivered exactly this cycle's block, none more.
      ok = buffers[i] != nullptr && gScript->Blocks[i].load() == k + 1;
      for (uint32_t j = 0; ok && j < i; ++j) ok = buffers[j] != buffers[i];
    }
    if (!ok) bad_ = true;
    calls_ = k + 1;
    SetEvent(event_);
  }
  void Halvex_CohIFCallback(ICohHalvexDeviceSet*, uint32_t, const int16_t*, uint32_t, uint16_t, uint32_t) override {}
  void Halvex_CohDDC2StreamCallback(ICohHalvexDeviceSet*, uint32_t, const float*, uint32_t) override {}
  void Halvex_CohDDC2PreprocessedStreamCallback(ICohHalvexDeviceSet*, uint32_t, const float*, uint32_t, float,
                                                float) override {}
  void Halvex_CohAudioStreamCallback(ICohHalvexDeviceSet*, uint32_t, uint32_t, const float*, uint32_t) override {}

  void AwaitCalls(uint32_t n) {
    while (calls_.load() < n)
      if (WaitForSingleObject(event_, kBound) != WAIT_OBJECT_0) FAIL() << "set callbacks stopped at " << calls_;
  }
  uint32_t Calls() const { return calls_; }
  bool Bad() const { return bad_; }

 private:
  uint32_t members_;
  HANDLE event_;
  std::atomic<uint32_t> calls_{0};
  std::atomic<bool> bad_{false};
};

class CohSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitKernelTables(dsp::GetCpuFeatures()); }
  void SetUp() override {
    gScript = &script;
    SetCohMemberFactory(&MakeTestMember);
    set = new TCohDeviceSet();
  }
  void TearDown() override {
    TCohDeviceSet* s = set;
    Bounded("the last release", [s] { s->Release(); });
    SetCohMemberFactory(nullptr);
    gScript = nullptr;
  }
  void OpenSimulated(uint32_t n) { ASSERT_TRUE(set->Open(nullptr, n)) << GetLastError(); }
  uint32_t MemberPower(uint32_t i) { return set->Member(i)->Driver()->Powered; }

  TMemberScript script;
  TCohDeviceSet* set = nullptr;
};

// --- open ------------------------------------------------------------------------------------

TEST_F(CohSet, SimulatedMembersTakeDescendingPositionsAndTheMiddleReference) {
  struct Case {
    uint32_t asked, members, reference;
  };
  for (const Case& c : {Case{3, 3, 1}, Case{1, 1, 0}, Case{4, 4, 2}, Case{20, 16, 8}}) {
    SCOPED_TRACE(c.asked);
    ASSERT_NO_FATAL_FAILURE(OpenSimulated(c.asked));
    uint32_t n = 0;
    ASSERT_TRUE(set->CohGetDeviceCount(&n));
    ASSERT_EQ(n, c.members);
    EXPECT_EQ(set->ReferenceIndex(), c.reference);
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(set->ChainPosition(i), n - 1 - i);
      EXPECT_EQ(set->ReferenceFlag(i), i == c.reference ? 1u : 0u);
    }
  }
}

TEST_F(CohSet, OpenRefusals) {
  EXPECT_FALSE(set->Open(nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // No coherent chain on this machine: the first one cannot be found.
  EXPECT_FALSE(set->Open(reinterpret_cast<const HalvexDeviceInfo*>(intptr_t(-1)), 2));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(set->IsOpen());
  uint32_t n = 7;
  EXPECT_TRUE(set->CohGetDeviceCount(&n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(set->CohGetDeviceCount(nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(set->CohSetPower(1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(CohSet, AMemberThatFailsToOpenLeavesTheSetClosedWithItsError) {
  script.FailOpen = 1;
  EXPECT_FALSE(set->Open(nullptr, 3));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_UNIT));
  EXPECT_FALSE(set->IsOpen());
  script.FailOpen = -1;
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(2));
}

TEST_F(CohSet, CloseKeepsTheExtendedParametersAndResetsTheMode) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(1));
  ASSERT_TRUE(set->CohSetConfiguration(1));
  ASSERT_TRUE(set->CohSetExtendedConfigurationParams(1, 3, 2));
  set->Close();
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(1));
  uint32_t mode = 9, index = 0, length = 0, step = 0;
  ASSERT_TRUE(set->CohGetConfiguration(&mode));
  EXPECT_EQ(mode, 0u);
  ASSERT_TRUE(set->CohGetExtendedConfigurationParams(&index, &length, &step));
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(step, 2u);
}

// --- power -----------------------------------------------------------------------------------

TEST_F(CohSet, PowerOnMovesTheReferenceToTheFirstMemberOfASynchronisedSet) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(3));
  ASSERT_EQ(set->ReferenceIndex(), 1u);
  ASSERT_TRUE(set->CohSetPower(1)) << GetLastError();
  EXPECT_EQ(set->ReferenceIndex(), 0u);
  EXPECT_EQ(set->ReferenceFlag(0), 1u);
  EXPECT_EQ(set->ReferenceFlag(1), 0u);
  uint32_t p = 0;
  ASSERT_TRUE(set->CohGetPower(&p));
  EXPECT_EQ(p, 1u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(MemberPower(i), 1u);
  ASSERT_TRUE(set->CohSetPower(0));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(MemberPower(i), 0u);
}

TEST_F(CohSet, APowerOnThatFailsOnOneMemberPowersTheOthersOff) {
  script.FailPower = 2;
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(3));
  EXPECT_FALSE(set->CohSetPower(1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(MemberPower(i), 0u) << i;
  uint32_t p = 1;
  ASSERT_TRUE(set->CohGetPower(&p));
  EXPECT_EQ(p, 0u);
}

// --- configuration ---------------------------------------------------------------------------

TEST_F(CohSet, ConfigurationModesAndTheirRefusals) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(2));
  EXPECT_FALSE(set->CohSetConfiguration(1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(set->CohSetConfiguration(2));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(set->CohTrigger());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));

  ASSERT_NO_FATAL_FAILURE(OpenSimulated(1));
  ASSERT_TRUE(set->CohSetConfiguration(1));
  ASSERT_TRUE(set->CohSetExtendedConfigurationParams(1, 3, 2));
  EXPECT_EQ(set->ChainPosition(0), 2u);  // 2 x (3 - 1 - 1)
  ASSERT_TRUE(set->CohSetExtendedConfigurationParams(0, 3, uint32_t(-5)));
  EXPECT_EQ(set->ChainPosition(0), 5u);  // a step below zero gives minus the step
  struct Bad {
    uint32_t index, length, step;
  };
  for (const Bad& b : {Bad{3, 3, 1}, Bad{0, 0, 1}, Bad{0, 3, 0}}) {
    EXPECT_FALSE(set->CohSetExtendedConfigurationParams(b.index, b.length, b.step));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  ASSERT_TRUE(set->CohSetExtendedConfigurationParams(0, 3, 1));
  EXPECT_FALSE(set->CohTrigger());  // mode 1, chain index 0, unpowered
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
  ASSERT_TRUE(set->CohSetPower(1));
  EXPECT_EQ(set->ReferenceFlag(0), 1u);
  EXPECT_TRUE(set->CohTrigger()) << GetLastError();
  EXPECT_FALSE(set->CohSetConfiguration(0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
  EXPECT_FALSE(set->CohSetExtendedConfigurationParams(0, 2, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
  EXPECT_TRUE(set->CohSetConfiguration(1));  // unchanged
}

// --- streams ---------------------------------------------------------------------------------

// A duplicate of member 0's DDC1 stream thread handle keeps its thread id
// from being reused, so a restart shows as another id.
DWORD StreamThreadId(TCohDeviceSet* set, HANDLE* keep) {
  HANDLE t = set->Member(0)->Driver()->Streams[0].Thread.Handle();
  DuplicateHandle(GetCurrentProcess(), t, GetCurrentProcess(), keep, 0, FALSE, DUPLICATE_SAME_ACCESS);
  return GetThreadId(*keep);
}

TEST_F(CohSet, StartingAgainWithTheStoredLengthKeepsTheStreamsRunning) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(2));
  ASSERT_TRUE(set->CohSetPower(1));
  HANDLE keep[3] = {};
  ASSERT_TRUE(set->CohStartDDC1(1024)) << GetLastError();
  const DWORD first = StreamThreadId(set, &keep[0]);
  ASSERT_TRUE(set->CohStartDDC1(1024));
  EXPECT_EQ(StreamThreadId(set, &keep[1]), first);
  // 1000 is stored as 1024, which differs from what was asked: a restart.
  ASSERT_TRUE(set->CohStartDDC1(1000));
  const DWORD second = StreamThreadId(set, &keep[2]);
  EXPECT_NE(second, first);
  EXPECT_EQ(set->Member(1)->DDC1BlockLength(), 1024u);
  for (HANDLE h : keep) CloseHandle(h);
  ASSERT_TRUE(set->CohStopDDC1());
  EXPECT_FALSE(set->Member(0)->DDC1Running());
}

TEST_F(CohSet, EachCycleMakesOneCallbackWithEveryMembersBlock) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(3));
  TSetRecorder recorder(3);
  set->SetCallback(&recorder);
  ASSERT_TRUE(set->CohSetPower(1));
  ASSERT_TRUE(set->CohStartDDC1(1024));
  recorder.AwaitCalls(40);
  Bounded("stop", [this] { EXPECT_TRUE(set->CohStopDDC1()); });
  EXPECT_FALSE(recorder.Bad());
  // Every member delivered each cycle's block (the recorder checked each
  // cycle as it came). Past the stop's start a member whose own stream is
  // not stopped yet keeps delivering and is turned away at the rendezvous:
  // under load that is any number of blocks, none of which makes a call.
  const uint32_t calls = recorder.Calls();
  for (uint32_t i = 0; i < 3; ++i) EXPECT_GE(script.Blocks[i].load(), calls);
  set->SetCallback(nullptr);
}

TEST_F(CohSet, WithoutASetCallbackCyclesStillComplete) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(2));
  ASSERT_TRUE(set->CohSetPower(1));
  ASSERT_TRUE(set->CohStartDDC1(1024));
  Bounded("cycles", [this] {
    while (script.Blocks[0].load() < 20 || script.Blocks[1].load() < 20) SwitchToThread();
  });
  ASSERT_TRUE(set->CohStopDDC1());
}

TEST_F(CohSet, StoppingReleasesMembersHeldByOneThatDeliversNothing) {
  script.Mute = 1;
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(3));
  TSetRecorder recorder(3);
  set->SetCallback(&recorder);
  ASSERT_TRUE(set->CohSetPower(1));
  ASSERT_TRUE(set->CohStartDDC1(1024));
  Bounded("members reach the rendezvous", [this] {
    while (script.Blocks[0].load() < 1 || script.Blocks[2].load() < 1) SwitchToThread();
  });
  // Held in its first cycle until the stop. Read before stopping: once
  // released, a member's stream delivers blocks until its own stop reaches
  // it (under load any number of them), and none of those makes a cycle.
  EXPECT_EQ(script.Blocks[0].load(), 1u);
  Bounded("stop", [this] { EXPECT_TRUE(set->CohStopDDC1()); });
  EXPECT_EQ(recorder.Calls(), 0u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(set->Member(i)->DDC1Running()) << "member " << i;
  // The set starts and runs again once every member delivers.
  script.Mute = -1;
  script.Blocks[0] = script.Blocks[1] = script.Blocks[2] = 0;
  ASSERT_TRUE(set->CohStartDDC1(1024));
  recorder.AwaitCalls(3);
  Bounded("power off", [this] { EXPECT_TRUE(set->CohSetPower(0)); });
  EXPECT_FALSE(recorder.Bad());
  set->SetCallback(nullptr);
}

TEST_F(CohSet, StreamOperationsAreRefusedFromInsideTheSetsCallback) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(2));
  struct TStopper : TSetRecorder {
    using TSetRecorder::TSetRecorder;
    void Halvex_CohDDC1StreamCallback(ICohHalvexDeviceSet* s, uint32_t n, const void* const* b, uint32_t c,
                                      uint32_t bits) override {
      if (!tried.exchange(true)) {
        stop = s->CohStopDDC1();
        stopError = GetLastError();
        power = s->CohSetPower(0);
        uint32_t count = 0;
        get = s->CohGetDeviceCount(&count) && count == 2;
      }
      TSetRecorder::Halvex_CohDDC1StreamCallback(s, n, b, c, bits);
    }
    std::atomic<bool> tried{false};
    BOOL stop = TRUE, power = TRUE, get = FALSE;
    DWORD stopError = 0;
  } stopper(2);
  set->SetCallback(&stopper);
  ASSERT_TRUE(set->CohSetPower(1));
  ASSERT_TRUE(set->CohStartDDC1(1024));
  stopper.AwaitCalls(3);
  Bounded("stop", [this] { EXPECT_TRUE(set->CohStopDDC1()); });
  EXPECT_FALSE(stopper.stop);
  EXPECT_EQ(stopper.stopError, DWORD(ERROR_BUSY));
  EXPECT_FALSE(stopper.power);
  EXPECT_TRUE(stopper.get);
  set->SetCallback(nullptr);
}

// The members' other callbacks reach the set with the member's index; the
// channel number stays behind (a member uses only channel 0).
TEST_F(CohSet, OtherStreamsReachTheSetWithTheMembersIndex) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(2));
  struct TSlots : TSetRecorder {
    using TSetRecorder::TSetRecorder;
    void Halvex_CohIFCallback(ICohHalvexDeviceSet*, uint32_t m, const int16_t* b, uint32_t n, uint16_t,
                              uint32_t) override {
      Note(0, m, b && n);
    }
    void Halvex_CohDDC2StreamCallback(ICohHalvexDeviceSet*, uint32_t m, const float* b, uint32_t n) override {
      Note(1, m, b && n == 512);
    }
    void Halvex_CohDDC2PreprocessedStreamCallback(ICohHalvexDeviceSet*, uint32_t m, const float* b, uint32_t n,
                                                  float, float) override {
      Note(2, m, b && n == 512);
    }
    void Halvex_CohAudioStreamCallback(ICohHalvexDeviceSet*, uint32_t m, uint32_t, const float* b,
                                       uint32_t n) override {
      Note(3, m, b && n == 512);
    }
    void Note(int slot, uint32_t member, bool ok) {
      if (!ok || member != (slot == 0 ? 1u : 0u)) bad = true;
      if (++seen[slot] == 1) SetEvent(events[slot]);
    }
    std::atomic<uint32_t> seen[4] = {};
    std::atomic<bool> bad{false};
    HANDLE events[4] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr),
                        CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  } slots(2);
  set->SetCallback(&slots);
  ASSERT_TRUE(set->CohSetPower(1));
  ASSERT_TRUE(set->CohStartIF(1, 5)) << GetLastError();
  ASSERT_TRUE(set->CohStartDDC1(1024));
  ASSERT_TRUE(set->CohStartDDC2(0, 512)) << GetLastError();
  ASSERT_TRUE(set->CohStartAudio(0, 512)) << GetLastError();
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(WaitForSingleObject(slots.events[slot], kBound), WAIT_OBJECT_0) << slot;
  Bounded("power off", [this] { EXPECT_TRUE(set->CohSetPower(0)); });
  set->SetCallback(nullptr);
  EXPECT_FALSE(slots.bad);
  for (HANDLE e : slots.events) CloseHandle(e);
}

// --- set-wide operations ---------------------------------------------------------------------

TEST_F(CohSet, SettersForAllStopAtTheFirstRefusingMember) {
  script.Refuse = 1;
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(3));
  EXPECT_FALSE(set->CohSetAttenuator(9));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
  uint32_t dB[3] = {};
  for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(set->Member(i)->GetAttenuator(&dB[i]));
  EXPECT_EQ(dB[0], 9u);
  EXPECT_EQ(dB[1], 0u);
  EXPECT_EQ(dB[2], 0u);
}

// Tuning goes on past a refusing member, so the others stay tuned together,
// and then reports the refusal instead of success.
TEST_F(CohSet, TuningReachesEveryMemberAndReportsTheFirstRefusal) {
  script.Refuse = 1;
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(3));
  EXPECT_FALSE(set->CohSetDDC1Frequency(7000000));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
  uint32_t hz[3] = {};
  for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(set->Member(i)->GetDDC1Frequency(&hz[i]));
  EXPECT_EQ(hz[0], 7000000u);
  EXPECT_EQ(hz[1], 15000000u);
  EXPECT_EQ(hz[2], 7000000u);
  EXPECT_FALSE(set->CohSetInverted(1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
  uint32_t inv = 0;
  ASSERT_TRUE(set->Member(2)->GetInverted(&inv));
  EXPECT_EQ(inv, 1u);
  script.Refuse = -1;
  EXPECT_TRUE(set->CohSetDDC1Frequency(8000000)) << GetLastError();
}

TEST_F(CohSet, MemberOperationsPastTheCountGiveInvalidParameter) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(2));
  HalvexDeviceInfo info;
  double d;
  int32_t f;
  uint32_t u;
  const std::function<BOOL()> calls[] = {
      [&] { return set->CohGetDeviceInfo(2, &info); },     [&] { return set->CohStartIF(2, 5); },
      [&] { return set->CohSetDDC1PhaseShift(2, 10); },    [&] { return set->CohGetDDC1PhaseShift(5, &d); },
      [&] { return set->CohSetDDC2Frequency(2, 100); },    [&] { return set->CohGetDDC2Frequency(2, &f); },
      [&] { return set->CohSetDAC(2, 1); },                [&] { return set->CohGetTemperature(2, &u); },
      [&] { return set->CohSetVolume(16, 3); },            [&] { return set->CohStartAudio(2, 512); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SetLastError(0);
    EXPECT_FALSE(calls[i]()) << i;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << i;
  }
  // In range they reach the member, on its channel 0.
  ASSERT_TRUE(set->CohSetDDC2Frequency(1, 1234));
  ASSERT_TRUE(set->Member(1)->GetDDC2Frequency(0, &f));
  EXPECT_EQ(f, 1234);
  ASSERT_TRUE(set->CohSetDDC1PhaseShift(1, 90));
  ASSERT_TRUE(set->CohGetDDC1PhaseShift(1, &d));
  EXPECT_EQ(d, 90.0);
  ASSERT_TRUE(set->CohSetDAC(1, 2));
  EXPECT_EQ(script.Routing.load(), 2u);
}

TEST_F(CohSet, DeviceInfosNeedRoomForEveryMember) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(3));
  HalvexDeviceInfo infos[3];
  uint32_t n = 1;
  EXPECT_FALSE(set->CohGetDeviceInfos(infos, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(n, 3u);
  EXPECT_FALSE(set->CohGetDeviceInfos(nullptr, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(set->CohGetDeviceInfos(infos, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(set->CohGetDeviceInfos(infos, &n));
  EXPECT_EQ(n, 3u);
}

TEST_F(CohSet, TimestampsNeedRunningDDC1) {
  ASSERT_NO_FATAL_FAILURE(OpenSimulated(2));
  ASSERT_TRUE(set->CohSetPower(1));
  double scaled = -1;
  uint64_t raw = 1;
  EXPECT_FALSE(set->CohGetTimestampCounters(&scaled, &raw));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
  ASSERT_TRUE(set->CohStartDDC1(1024));
  EXPECT_TRUE(set->CohGetTimestampCounters(&scaled, &raw));
  Bounded("stop", [this] { EXPECT_TRUE(set->CohStopDDC1()); });
}

}  // namespace
