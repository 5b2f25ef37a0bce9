// Streams of a powered receiver on a simulated card: the engine
// configuration each start sends, the requests kept outstanding, the card's
// running count arriving in order through the bench pump, IF inversion,
// the wide-band offload path and a stop that leaves nothing behind.
#include <errno.h>

#include "cardsfixture.h"
#include "ddcengine.h"
#include "khost.h"

using namespace cards;

namespace {

// Opens one simulated card per test, powers the receiver and drives its streams through start,
// read and stop. A start sends its configuration as a control request, which the tests read back
// from the simulator's log; the stream's thread then queues reads, so those are awaited with
// Eventually. Where data matters, Service sets a channel's block rate, the pump completes the
// reads, and the owner's queues show what arrived. The order is PowerOn, start the stream,
// Service, StartPump, then StopPump before the results are examined.
class Streams : public Cards {
 protected:
  void SetUp() override {
    Cards::SetUp();
    AddCard({.Flags = 0x17});
    d = Open(0);
    ASSERT_NE(d, nullptr);
  }
  // A failed ASSERT can leave a test with the pump still running, so it is stopped before the base
  // takes the cards down.
  void TearDown() override {
    sim.StopPump();
    Cards::TearDown();
  }
  // The baseline is taken with power on but no stream started, so a later difference in the counts
  // comes from the streams or from the power-off.
  void PowerOn(uint32_t controlMode = 0) {
    d->ControlMode = controlMode;
    ASSERT_TRUE(d->SetPower(1)) << GetLastError();
    baseline = ks::GetAccounting();
  }
  // Expects exactly one request of this code so far, so a test that starts the same stream twice
  // cannot use it after the second start. EXPECT does not leave the function, hence the guard; a
  // payload of another size gives an all-zero configuration.
  HalvexDDCStreamConfig Config(uint32_t code) {
    const auto sent = Sent(code);
    HalvexDDCStreamConfig c{};
    EXPECT_EQ(sent.size(), 1u);
    if (!sent.empty() && sent.back().Input.size() == sizeof c) memcpy(&c, sent.back().Input.data(), sizeof c);
    return c;
  }
  // The reads of `code` issued so far, each of `bytes`.
  bool AllReadsOf(uint32_t code, uint32_t bytes) {
    // With no reads issued this is true, so callers first wait until some are there.
    for (auto& r : Sent(code))
      if (r.OutputBytes != bytes) return false;
    return true;
  }
  TDriverHw* d = nullptr;
  ks::Accounting baseline;
};

struct ConfigCase {
  const char* name;
  uint32_t stream, type, pairs, controlMode;
  uint32_t requests, requestBytes, byteRate;
  uint16_t word0;
  uint32_t coefficients;
};

class StreamConfig : public Streams, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(StreamConfig, StartSendsTheEngineRowAndKeepsHalfASecondQueued) {
  const ConfigCase& k = GetParam();
  PowerOn(k.controlMode);
  const uint32_t offset = k.stream * HALVEX_DDC1_STREAM2_OFFSET;
  // Tuned before the start, so the frequency word must already be in the start request.
  ASSERT_TRUE(d->SetDDC1Frequency(k.stream, 15000000));
  ASSERT_TRUE(d->StartDDC1(k.stream, k.type, k.pairs)) << GetLastError();
  const HalvexDDCStreamConfig c = Config(IOCTL_HALVEX_START_DDC1 + offset);
  EXPECT_EQ(c.ByteRate, k.byteRate);
  EXPECT_EQ(c.ControlWord0, k.word0);
  EXPECT_EQ(c.CoefficientCount, k.coefficients);
  const HalvexEngineRow& row = *EngineRow(k.stream, k.type);
  EXPECT_EQ(c.ControlWord1, row.Words[1]);
  EXPECT_EQ(c.ControlWord4, row.Words[4]);
  EXPECT_EQ(c.FrequencyWord, DDC1FrequencyWord(15000000, 1000000000, false));
  const int32_t* set = EngineCoefficients(k.stream, k.type);
  // The card takes the low 18 bits of each signed coefficient: -1 is sent as 0x3FFFF.
  for (uint32_t i = 0; i < k.coefficients; ++i)
    ASSERT_EQ(c.Coefficients[i], static_cast<uint32_t>(set[i]) & 0x3FFFF) << i;
  // What the card's engine got.
  EXPECT_EQ(sim.Card(0).Unit(k.stream).coefficients.size(), k.coefficients);
  const uint32_t read = IOCTL_HALVEX_READ_DDC1_STREAM + offset;
  ASSERT_TRUE(Eventually([&] { return sim.Outstanding(read) == k.requests; }));
  EXPECT_TRUE(AllReadsOf(read, k.requestBytes));
  ASSERT_TRUE(d->StopDDC1(k.stream));
  // Checked without waiting: StopDDC1 may return only when no read is outstanding.
  EXPECT_EQ(sim.Outstanding(read), 0u);
}

// Half a second of type 0 is 25000 pairs * 8 bytes / 2 = 100000 bytes, or 12 whole requests of
// 8192. Type 32 has 4-byte pairs: 80000000 / 16384 would be 4882 requests, and the queue is held
// to 32. A block of 131072 bytes is already more than half a second, yet two requests stay queued
// so that one is waiting while the other is handled.
INSTANTIATE_TEST_SUITE_P(
    Types, StreamConfig,
    ::testing::Values(ConfigCase{"Type0", 0, 0, 1024, 0, 12, 8192, 200000, 0x0011, 228},
                      ConfigCase{"Type0InControlMode1", 0, 0, 1024, 1, 12, 8192, 200000, 0x4011, 228},
                      ConfigCase{"Type32OnTheSecondEngine", 1, 32, 4096, 0, 32, 16384, 160000000, 0x0001, 120},
                      ConfigCase{"ABlockLongerThanHalfASecond", 0, 0, 16384, 0, 2, 131072, 200000, 0x0011, 228}),
    [](const auto& info) { return std::string(info.param.name); });

// A start whose stream thread cannot be made stops the engine it started,
// so nothing is left running and the next start finds the stream free.
TEST_F(Streams, AStreamWhoseThreadDoesNotStartIsStoppedAgain) {
  PowerOn();
  SetThreadCreationHook([] { return false; });
  // Cleared so that an old code cannot pass for the start's own; the result is read before the
  // hook is reset, which might change it.
  SetLastError(0);
  const BOOL started = d->StartDDC1(0, 0, 1024);
  const DWORD error = GetLastError();
  SetThreadCreationHook(nullptr);
  EXPECT_FALSE(started);
  EXPECT_EQ(error, DWORD(EAGAIN));  // the run-time library's number
  const auto issued = sim.Issued();
  // The list's size stands for "not found", which the two ASSERT_LT checks below rely on.
  size_t start = issued.size(), stop = issued.size();
  for (size_t k = 0; k < issued.size(); ++k) {
    if (issued[k].Code == IOCTL_HALVEX_START_DDC1) start = k;
    if (issued[k].Code == IOCTL_HALVEX_STOP_DDC1) stop = k;
  }
  ASSERT_LT(start, issued.size());
  ASSERT_LT(stop, issued.size()) << "no STOP_DDC1 after the failed start";
  EXPECT_GT(stop, start);
  EXPECT_TRUE(Sent(IOCTL_HALVEX_READ_DDC1_STREAM).empty());
  EXPECT_FALSE(d->Streams[0].Running.load());
  ASSERT_TRUE(d->StartDDC1(0, 0, 1024)) << GetLastError();
  ASSERT_TRUE(d->StopDDC1(0));
}

TEST_F(Streams, ReadsOfAGigabyteBlockAskForTheWholeGigabyte) {
  PowerOn();
  // 2^27 pairs of 32-bit samples: 1 GB a request, which 32 bits would wrap to 0.
  const uint32_t read = IOCTL_HALVEX_READ_DDC1_STREAM;
  // Counted in bits the block is 2^27 * 64 = 2^33, which is 0 in 32 bits; in bytes it is 2^30,
  // which fits.
  ASSERT_TRUE(d->StartDDC1(0, 0, 1u << 27)) << GetLastError();
  ASSERT_TRUE(Eventually([&] { return Sent(read).size() >= 2; }));
  EXPECT_TRUE(AllReadsOf(read, 1u << 30));
  ASSERT_TRUE(d->StopDDC1(0));
}

TEST_F(Streams, TheRunningCountArrivesUnbrokenOverSeconds) {
  PowerOn();
  ASSERT_TRUE(d->StartDDC1(0, 0, 1024));
  ASSERT_EQ(d->ArmDDC1Stream(&d->Streams[0]), 0u);
  // One block holds 1024 pairs, so 25000 / 1024, about 24.4 blocks a second, is the real pace of
  // type 0.
  sim.Service(0, true, 1, 25000.0 / 1024);
  sim.StartPump();
  ASSERT_TRUE(owner.WaitFor(&owner.ddc1, 75));  // three seconds of type 0
  sim.StopPump();
  const auto words = owner.Copy(owner.ddc1);
  for (size_t k = 0; k < words.size(); ++k) ASSERT_EQ(words[k], k * 2048) << k;  // 2048 words a block
  EXPECT_EQ(owner.pairs, 1024u);
  EXPECT_TRUE(owner.Copy(owner.aux).empty());
  ASSERT_TRUE(d->StopDDC1(0));
}

TEST_F(Streams, TheOtherStreamGoesToTheAuxiliaryQueue) {
  PowerOn();
  ASSERT_TRUE(d->StartDDC1(1, 19, 2048));
  ASSERT_EQ(d->ArmDDC1Stream(&d->Streams[1]), 0u);
  sim.Service(0, true, 2, 1000);
  sim.StartPump();
  ASSERT_TRUE(owner.WaitFor(&owner.aux, 4));
  sim.StopPump();
  const auto words = owner.Copy(owner.aux);
  // 2048 pairs are 4096 words, so the first word of each block rises by 4096.
  for (size_t k = 0; k < words.size(); ++k) EXPECT_EQ(words[k], k * 4096) << k;
}

TEST_F(Streams, IFBlocksCarryThePeakAndInversionNegatesTheOddSamples) {
  PowerOn();
  sim.Card(0).SetAdcPeak(1234);
  ASSERT_TRUE(d->SetInverted(1));
  ASSERT_TRUE(d->StartIF(10));
  sim.Service(0, true, 0, 100);
  sim.StartPump();
  ASSERT_TRUE(owner.WaitForIF(4));
  sim.StopPump();
  std::lock_guard<std::mutex> g(owner.m_);
  EXPECT_EQ(owner.ifCount, 65536u);
  EXPECT_EQ(owner.ifPeak, 1234);
  EXPECT_EQ(owner.ifRate, 100000000u);
  // Block b holds the 32-bit count from b * 32768: sample 1 is its high half.
  for (int b = 0; b < 4; ++b) {
    // A block's 65536 samples are 32768 counts. The high half is 0 in blocks 0 and 1, where
    // negation cannot show; from block 2 (65536) it is 1, so sample 1 must be -1. That is why four
    // blocks are needed.
    const uint32_t first = uint32_t(b) * 32768;
    EXPECT_EQ(owner.ifBlocks[b][0], int16_t(first & 0xFFFF)) << b;
    EXPECT_EQ(owner.ifBlocks[b][1], int16_t(-int16_t(first >> 16))) << b;
    EXPECT_EQ(owner.ifBlocks[b][2], int16_t((first + 1) & 0xFFFF)) << b;
  }
}

TEST_F(Streams, WidebandSendsTheType23RowAndCarriesBlocksBothWays) {
  PowerOn();
  ASSERT_TRUE(d->SetWidebandFrequency(7000000));
  ASSERT_TRUE(d->StartWideband(27, 5120, 1024)) << GetLastError();
  // Type 27 was asked for, but the engine settings compared here are those of type 23.
  const HalvexDDCStreamConfig c = Config(IOCTL_HALVEX_START_WIDEBAND);
  EXPECT_EQ(c.ByteRate, 0u);
  EXPECT_EQ(c.ControlWord0, 0x8011);
  EXPECT_EQ(c.ControlWord3, EngineRow(1, 23)->Words[3]);
  EXPECT_EQ(c.CoefficientCount, 240u);
  EXPECT_EQ(c.PhaseWord, 0u);
  EXPECT_EQ(c.FrequencyWord, d->WidebandFrequencyWord(7000000));
  ASSERT_TRUE(Eventually([&] { return sim.Outstanding(IOCTL_HALVEX_READ_WIDEBAND_STREAM) == 2; }));
  // 1024 output pairs of 8 bytes each.
  EXPECT_TRUE(AllReadsOf(IOCTL_HALVEX_READ_WIDEBAND_STREAM, 8192));
  std::vector<int16_t> input(2 * 5120);
  for (size_t i = 0; i < input.size(); ++i) input[i] = int16_t(i);
  // Never set here; it is the event that would end a push waiting for a free buffer.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(d->PushWidebandInput(input.data(), stop));
  // The false direction carries input blocks to the card, the true one brings output blocks back.
  sim.Service(0, false, 0, 1000);
  sim.Service(0, true, 3, 1000);
  sim.StartPump();
  ASSERT_TRUE(Eventually([&] { return sim.Card(0).Channel(false, 0).blocks == 1; }));
  const auto taken = sim.Card(0).LastDownBlock(0);
  ASSERT_EQ(taken.size(), 20480u);
  EXPECT_EQ(memcmp(taken.data(), input.data(), taken.size()), 0);
  // Both input buffers come back: two more pushes do not block.
  ASSERT_TRUE(d->PushWidebandInput(input.data(), stop));
  ASSERT_TRUE(d->PushWidebandInput(input.data(), stop));
  ASSERT_TRUE(owner.WaitFor(&owner.wideband, 1));
  sim.StopPump();
  CloseHandle(stop);
  // Wide-band is still running and excludes stream 1, so the start fails with ERROR_BUSY (170).
  EXPECT_FALSE(d->StartDDC1(1, 19, 2048));
  EXPECT_EQ(GetLastError(), 170u);
}

TEST_F(Streams, PowerOffStopsEveryStreamAndLeavesNothingBehind) {
  PowerOn();
  ASSERT_TRUE(d->StartIF(20));
  ASSERT_TRUE(d->StartDDC1(1, 30, 8192));
  ASSERT_TRUE(Eventually([&] {
    return sim.Outstanding(IOCTL_HALVEX_READ_IF_STREAM) == 2 && sim.Outstanding(IOCTL_HALVEX_READ_DDC1_STREAM_2) == 32;
  }));
  // Stream 1 has to stop before wide-band may start, so the power-off below meets the IF and
  // wide-band streams running.
  ASSERT_TRUE(d->StopDDC1(1));
  ASSERT_TRUE(d->StartWideband(23, 4096, 2048));
  ASSERT_TRUE(Eventually([&] { return sim.Outstanding(IOCTL_HALVEX_READ_WIDEBAND_STREAM) == 2; }));
  ASSERT_TRUE(d->SetPower(0));
  // No Eventually here: SetPower(0) must have ended every one of these requests, the notification
  // wait included, by the time it returns.
  for (uint32_t code : {IOCTL_HALVEX_READ_IF_STREAM, IOCTL_HALVEX_READ_DDC1_STREAM_2,
                        IOCTL_HALVEX_READ_WIDEBAND_STREAM, IOCTL_HALVEX_WAIT_NOTIFICATION})
    EXPECT_EQ(sim.Outstanding(code), 0u) << std::hex << code;
  EXPECT_FALSE(d->IFRunning);
  EXPECT_FALSE(d->Streams[1].Running);
  EXPECT_FALSE(d->Wideband.Running);
  const ks::Accounting after = ks::GetAccounting();
  EXPECT_EQ(after.commonBuffers, baseline.commonBuffers);
  EXPECT_EQ(after.scatterGatherLists, baseline.scatterGatherLists);
}

TEST_F(Streams, FrequencyPhaseAndInversionReachTheRunningEngine) {
  PowerOn();
  ASSERT_TRUE(d->StartDDC1(0, 0, 1024));
  ASSERT_TRUE(d->SetDDC1Frequency(0, 15000000));
  ASSERT_TRUE(d->SetDDC1Phase(0, 90));
  EXPECT_EQ(sim.Card(0).Unit(0).frequency, DDC1FrequencyWord(15000000, 1000000000, false));
  // 90 degrees is a quarter of the 32-bit phase circle: 2^32 / 4.
  EXPECT_EQ(sim.Card(0).Unit(0).phase, 1073741824u);
  ASSERT_TRUE(d->SetInverted(1));
  // The frequency is not set again; SetInverted alone must send the running engine its new word.
  EXPECT_EQ(sim.Card(0).Unit(0).frequency, DDC1FrequencyWord(15000000, 1000000000, true));
  ASSERT_TRUE(d->StopDDC1(0));
}

}  // namespace
