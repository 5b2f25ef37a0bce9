// Readings and pass-through requests of a powered receiver on a simulated
// card: FPGA identification, temperature and state, timestamps, the
// synchronisation record, and the output stream with its mode and flag.
#include "cardsfixture.h"
#include "halvexregs.h"

using namespace cards;

namespace {

// Each case powers a receiver opened from card 0, sets a value in the simulated card or sends a
// request, and compares what the driver returns or what Sent recorded. Power comes first because a
// reading taken while off fails with 21 (not ready) and sends nothing. The output cases run one
// body over a table of hardware versions and flags, and also move a block of samples down to the
// card.
TEST_F(Cards, ReadingsComeFromTheCard) {
  AddCard();
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  uint32_t value = 0;
  EXPECT_FALSE(d->GetTemperature(&value));  // no request while off
  EXPECT_EQ(GetLastError(), 21u);
  EXPECT_TRUE(Sent(IOCTL_HALVEX_GET_TEMPERATURE).empty());
  ASSERT_TRUE(d->SetPower(1));
  sim.Card(0).SetTemperature(45);
  ASSERT_TRUE(d->GetTemperature(&value));
  EXPECT_EQ(value, 45u);
  uint32_t id0 = 0, id1 = 0;
  ASSERT_TRUE(d->GetFPGAIds(&id0, &id1));
  EXPECT_EQ(id0, 0x48580001u);
  EXPECT_EQ(id1, 0x00020107u);
  EXPECT_FALSE(d->GetFPGAIds(nullptr, &id1));
  EXPECT_EQ(GetLastError(), 87u);
  ASSERT_TRUE(d->GetDeviceState(&value));
  EXPECT_EQ(value & HALVEX_DEVICE_STATE_OVERHEAT, 0u);
  EXPECT_TRUE(d->GetPower());
}

TEST_F(Cards, TimestampsDropTheTopBitAndScaleToSamplesOfTheStream) {
  AddCard();
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SetPower(1));
  ASSERT_TRUE(d->StartDDC1(0, 0, 1024));
  // Bit 63 is set on top of the count, so raw equals 400000000 only if the driver masks it off.
  sim.Card(0).SetTimestamp(0, (uint64_t(1) << 63) | 400000000);
  double scaled = 0;
  uint64_t raw = 0;
  ASSERT_TRUE(d->GetTimestampCounters(0, &scaled, &raw));
  EXPECT_EQ(raw, 400000000u);
  // 400000000 ticks of 10 ns are 4 s, which at 25000 samples per second makes 100000 samples.
  EXPECT_DOUBLE_EQ(scaled, 25000 * 1e-8 * 400000000.0);  // four seconds of type 0
  // Both outputs are optional; null for each still succeeds.
  ASSERT_TRUE(d->GetTimestampCounters(0, nullptr, nullptr));
  ASSERT_TRUE(d->StopDDC1(0));
}

TEST_F(Cards, SynchronisationRecordIsTheFlagThenThePosition) {
  AddCard();
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SetPower(1));
  d->SetSyncConfig(1, 3);
  const auto sent = Sent(IOCTL_HALVEX_SET_SYNC_CONFIG);
  ASSERT_EQ(sent.size(), 1u);
  // Five bytes without padding: the flag as a 32-bit little-endian 1, then the position as a
  // single byte.
  EXPECT_EQ(sent[0].Input, (std::vector<uint8_t>{1, 0, 0, 0, 3}));
  d->Trigger(3);
  EXPECT_EQ(Sent(IOCTL_HALVEX_TRIGGER).back().Input, std::vector<uint8_t>{3});
  d->GetSyncStatus();
  EXPECT_EQ(Sent(IOCTL_HALVEX_GET_SYNC_STATUS).size(), 1u);
}

// One row of the table: the card to build, then the expected StartOutput result (0 is success) and
// the expected value of the output mode register.
struct OutputCase {
  const char* name;
  uint16_t hardware;
  uint8_t flags;
  DWORD code;
  uint32_t mode;
};
class OutputStream : public Cards, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputStream, StartsInTheModeOfTheHardwareAndNeedsItsFlag) {
  const OutputCase& k = GetParam();
  AddCard({.HardwareVersion = k.hardware, .Flags = k.flags});
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SetPower(1));
  EXPECT_EQ(d->StartOutput(), k.code);
  EXPECT_EQ(sim.Card(0).FpgaRegister(HalvexRegs::kFpgaOutputMode), k.mode);
  // A refused start has no stream to run, and the register check above has already shown mode 0.
  if (k.code) return;
  std::vector<uint8_t> samples(8 * 1024);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 5);
  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  void* block = VirtualAlloc(nullptr, samples.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  memcpy(block, samples.data(), samples.size());
  // 1024 samples of 8 bytes fill the 8192-byte block. 997 means pending, so block and ov must stay
  // valid until WaitIo returns.
  EXPECT_EQ(d->RunOutputStream(block, 1024, &ov), 997u);
  sim.Service(0, false, 1, 1000);
  sim.StartPump();
  EXPECT_TRUE(d->WaitIo(&ov));
  sim.StopPump();
  EXPECT_EQ(sim.Card(0).LastDownBlock(1), samples);
  EXPECT_EQ(d->StopOutput(), 0u);
  CloseHandle(ov.hEvent);
  VirtualFree(block, 0, MEM_RELEASE);
}

// 275 and 276 lie on either side of the mode change. Flags 0x15 lack bit 1 (0x02) of 0x17, and the
// start then fails with 50 (not supported).
INSTANTIATE_TEST_SUITE_P(Receivers, OutputStream,
                         ::testing::Values(OutputCase{"OlderHardware", 275, 0x17, 0, 1},
                                           OutputCase{"NewerHardware", 276, 0x17, 0, 2},
                                           OutputCase{"WithoutTheOutputFlag", 276, 0x15, 50, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
