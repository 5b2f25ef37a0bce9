// Hardware operations of Halvexx64 seen through the front end and the card:
// FPGA upload, DDC unit programming, EEPROM transfers, unit start failures
// and the controller's version.
#include "cardbench.h"
#include "halvexregs.h"

namespace R = HalvexRegs;
using namespace cardbench;

namespace {

class Hardware : public Bench {};

TEST_F(Hardware, FpgaUploadNeedsPowerAndIsClockedLsbFirstWithSixteenExtraClocks) {
  const auto image = halvex::card::MakeFpgaImage(9);
  EXPECT_EQ(LoadFpga(image), kPowerStateInvalid);
  EXPECT_FALSE(card.LastLoad().started);

  ASSERT_EQ(PowerOn(), kSuccess);
  ASSERT_EQ(LoadFpga(image), kSuccess);
  const auto load = card.LastLoad();
  EXPECT_TRUE(load.wellFormed);  // the sync word arrived in the right bit order
  EXPECT_EQ(load.imageBytes, image.size());
  EXPECT_EQ(load.clocks, uint64_t(image.size()) * 8 + R::kLoaderExtraClocks);
  EXPECT_TRUE(load.done);
  EXPECT_TRUE(card.FpgaRunning());
  // The FPGA interface is set up: descriptor format (the 32-bit adapter
  // grants enough map registers here: 8-byte descriptors) and its interrupt.
  EXPECT_EQ(card.FpgaRegister(R::kDmaFormat), 0u);
  EXPECT_NE(card.BridgeRegister(R::kIntConfig0) & R::kIntSourceGpio, 0u);
}

TEST_F(Hardware, DamagedImageFailsTheUploadAndLeavesTheFpgaInReset) {
  ASSERT_EQ(PowerOn(), kSuccess);
  auto image = halvex::card::MakeFpgaImage(9);
  image[5000] ^= 1;
  EXPECT_EQ(LoadFpga(image), kIoError);
  EXPECT_FALSE(card.FpgaConfigured());
  EXPECT_FALSE(card.FpgaRunning());
  // Not configured: the units refuse.
  EXPECT_EQ(Set32(IOCTL_HALVEX_WRITE_CONTROL, 1), kPowerStateInvalid);
}

TEST_F(Hardware, OversizedImageIsRefusedBeforeTouchingTheLoader) {
  ASSERT_EQ(PowerOn(), kSuccess);
  std::vector<uint8_t> huge(R::kFpgaImageMaxBytes + 1, 0);
  EXPECT_EQ(LoadFpga(huge), kInvalidParameter);
  EXPECT_FALSE(card.LastLoad().started);
}

struct DdcCase {
  const char* name;
  unsigned stream;  // 0 first DDC1 stream (unit 0), 1 second (unit 1)
  uint32_t byteRate;
  uint32_t count;
  long status;
  uint32_t mode120;  // expected register 0x120 (0: untouched)
};

class DdcStart : public Bench, public ::testing::WithParamInterface<DdcCase> {};

TEST_P(DdcStart, ChecksTheCoefficientCountAndProgramsTheUnitStopped) {
  const DdcCase& k = GetParam();
  BringUp();
  const HalvexDDCStreamConfig c = DdcConfig(k.byteRate, k.count);
  ASSERT_EQ(StartDdc1(k.stream, c), k.status);
  const auto unit = card.Unit(k.stream);
  if (k.status != kSuccess) {
    EXPECT_EQ(unit.coefficientLoads, 0u);
    EXPECT_EQ(card.Channel(true, 1 + k.stream).armedSlots, 0u);
    return;
  }
  EXPECT_EQ(unit.control, c.ControlWord0 & 0xFFFEu);  // held stopped until armed
  EXPECT_EQ(unit.frequency, c.FrequencyWord);
  EXPECT_EQ(unit.phase, c.PhaseWord);
  EXPECT_EQ(unit.words12, (uint32_t(c.ControlWord2) << 16) + c.ControlWord1);
  const uint32_t word4 = k.stream == 0 ? c.ControlWord4 >> 1 : c.ControlWord4;
  EXPECT_EQ(unit.words34, (uint32_t(c.ControlWord3) << 16) + word4);
  ASSERT_EQ(unit.coefficientLoads, 1u);
  ASSERT_EQ(unit.coefficients.size(), k.count);
  for (uint32_t i = 0; i < k.count; ++i)  // last to first, 18 bits each
    EXPECT_EQ(unit.coefficients[i], c.Coefficients[k.count - 1 - i] & R::kCoefficientMask) << i;
  EXPECT_EQ(card.FpgaRegister(R::kDdc2Mode), k.mode120);
  // The channel was started and enabled.
  EXPECT_NE(card.FpgaRegister(R::kDmaUpEnable) & (1u << (1 + k.stream)), 0u);

  ASSERT_EQ(Ioctl(IOCTL_HALVEX_ARM_DDC1 + k.stream * HALVEX_DDC1_STREAM2_OFFSET), kSuccess);
  EXPECT_EQ(card.Unit(k.stream).control, c.ControlWord0);
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_STOP_DDC1 + k.stream * HALVEX_DDC1_STREAM2_OFFSET), kSuccess);
  EXPECT_EQ(card.Unit(k.stream).control, c.ControlWord0 & 0xFFFEu);
  EXPECT_EQ(card.FpgaRegister(R::kDmaUpEnable) & (1u << (1 + k.stream)), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DdcStart,
    ::testing::Values(DdcCase{"NoCoefficients", 0, 1000000, 0, kInvalidParameter, 0},
                      DdcCase{"TooManyCoefficients", 0, 1000000, 257, kInvalidParameter, 0},
                      DdcCase{"FirstStream", 0, 1000000, 48, kSuccess, 0},
                      DdcCase{"FirstStreamAllCoefficients", 0, 1000000, 256, kSuccess, 0},
                      DdcCase{"SecondStreamNormalRate", 1, 100000000, 1, kSuccess, R::kDdc2ModeNormal},
                      DdcCase{"SecondStreamFastRate", 1, 100000001, 64, kSuccess, R::kDdc2ModeFast}),
    [](const auto& info) { return std::string(info.param.name); });

class Eeprom : public Bench {};

TEST_F(Eeprom, WritesSplitAtSixBytesAndPageBoundariesAndReadBackInEights) {
  std::vector<uint8_t> data(20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0xA0 + i);
  const HalvexEEPROMRequest request = {60, 20};
  card.ClearTwoWireLog();
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_WRITE_EEPROM, &request, 4, data.data(), 20), kSuccess);
  std::vector<uint32_t> writes, reads;
  for (const auto& t : card.TwoWireLog()) {
    EXPECT_TRUE(t.acked);
    if (t.read)
      reads.push_back(t.dataBytes);
    else if (t.dataBytes)
      writes.push_back(t.dataBytes);
  }
  EXPECT_EQ(writes, (std::vector<uint32_t>{4, 6, 6, 4}));
  EXPECT_EQ(reads, (std::vector<uint32_t>{8, 8, 4}));
  const auto e = card.Eeprom();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), e.begin() + 60));

  std::vector<uint8_t> back(20);
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_READ_EEPROM, &request, 4, back.data(), 20), kSuccess);
  EXPECT_EQ(back, data);
}

struct RangeCase {
  uint16_t offset, length;
  long status;
};

class EepromRange : public Bench, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(EepromRange, OffsetPlusLengthIsBoundedWithoutWrapping) {
  const RangeCase& k = GetParam();
  const HalvexEEPROMRequest request = {k.offset, k.length};
  std::vector<uint8_t> data(k.length ? k.length : 1, 0x5A);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_WRITE_EEPROM, &request, 4, data.data(), k.length), k.status);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_READ_EEPROM, &request, 4, data.data(), k.length), k.status);
}

// 0xFFFF + 2 wraps to 1 in 16 bits and must still be refused.
INSTANTIATE_TEST_SUITE_P(Cases, EepromRange,
                         ::testing::Values(RangeCase{8187, 5, kSuccess}, RangeCase{8188, 5, kInvalidParameter},
                                           RangeCase{0xFFFF, 2, kInvalidParameter},
                                           RangeCase{2, 0xFFFF, kInvalidParameter}));

TEST_F(Eeprom, ReadBackThatDiffersFailsTheWrite) {
  card.SetEepromWriteProtect(true);
  const uint8_t data[4] = {1, 2, 3, 4};
  const HalvexEEPROMRequest request = {100, 4};
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_WRITE_EEPROM, &request, 4, const_cast<uint8_t*>(data), 4), kIoError);
}

class Wideband : public Bench {};

TEST_F(Wideband, StartThatCannotGetTheWriteStreamsBuffersStopsTheReadStreamAndTheUnit) {
  BringUp();
  const HalvexDDCStreamConfig c = DdcConfig(0, 16);
  // The read stream gets its two descriptor buffers, the write stream none.
  ks::InjectFault(ks::Fault::CommonBuffer, 2, 1);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_START_WIDEBAND, &c, sizeof c), kNoMemory);
  ks::ClearFaults();
  EXPECT_EQ(card.Unit(1).control & R::kUnitControlRun, 0u);
  EXPECT_EQ(card.FpgaRegister(R::kDmaUpEnable) & (1u << 3), 0u);
  EXPECT_EQ(ks::GetAccounting().commonBuffers, before.commonBuffers);
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_WIDEBAND_FREQUENCY, 5), kPowerStateInvalid);  // stream 3 not running
  // A second try with memory succeeds.
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_START_WIDEBAND, &c, sizeof c), kSuccess);
  EXPECT_EQ(card.Unit(1).control, uint32_t(c.ControlWord0 | R::kUnitControlWideband));
}

// The controller's version decides whether the chain probe is there.
class ControllerVersion : public Bench, public ::testing::WithParamInterface<std::pair<uint8_t, long>> {
 protected:
  ControllerVersion() : Bench(Config(GetParam().first)) {}
  static halvex::card::CardConfig Config(uint8_t answer) {
    halvex::card::CardConfig c;
    c.controllerAnswer = answer;
    return c;
  }
};

TEST_P(ControllerVersion, AboveThreeFourOffersTheChainProbe) {
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_CHAIN_PROBE, 1), GetParam().second);
  if (GetParam().second == kSuccess) EXPECT_TRUE(card.ChainOut());
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerVersion,
                         ::testing::Values(std::make_pair(uint8_t(0x35), kSuccess),
                                           std::make_pair(uint8_t(0x34), kNotSupported)));

}  // namespace
