// Hardware operations of Halvexx64 seen through the front end and the card:
// FPGA upload, DDC unit programming, EEPROM transfers, unit start failures
// and the controller's version.
#include "cardbench.h"
#include "halvexregs.h"

namespace R = HalvexRegs;
using namespace cardbench;

namespace {

// Each test sends control codes through the front end and checks the returned status, then looks
// at what the simulated card itself recorded: registers, loader clocks, bus transactions, memory
// contents. Order matters, since an upload needs power and the units refuse work until an image is
// configured; tests that start past that point call BringUp, while the upload tests take the steps
// one by one. Failure tests also check what is left behind, by comparing buffer accounting with
// the snapshot in before or by repeating the request once the fault is gone. Parameterised suites
// hold the boundary values.
class Hardware : public Bench {};

TEST_F(Hardware, FpgaUploadNeedsPowerAndIsClockedLsbFirstWithSixteenExtraClocks) {
  const auto image = halvex::card::MakeFpgaImage(9);
  // The card has no power yet, so the refusal must come before the loader is started, not as a
  // failed load afterwards.
  EXPECT_EQ(LoadFpga(image), kPowerStateInvalid);
  EXPECT_FALSE(card.LastLoad().started);

  ASSERT_EQ(PowerOn(), kSuccess);
  ASSERT_EQ(LoadFpga(image), kSuccess);
  const auto load = card.LastLoad();
  EXPECT_TRUE(load.wellFormed);  // the sync word arrived in the right bit order
  EXPECT_EQ(load.imageBytes, image.size());
  // Each image byte takes eight clocks, one per bit, so a loader loop that stops at the last data
  // bit falls short by kLoaderExtraClocks.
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
  // One flipped bit far into the image is enough: the load runs, but the FPGA must not end up
  // configured.
  image[5000] ^= 1;
  EXPECT_EQ(LoadFpga(image), kIoError);
  EXPECT_FALSE(card.FpgaConfigured());
  EXPECT_FALSE(card.FpgaRunning());
  // Not configured: the units refuse.
  EXPECT_EQ(Set32(IOCTL_HALVEX_WRITE_CONTROL, 1), kPowerStateInvalid);
}

TEST_F(Hardware, OversizedImageIsRefusedBeforeTouchingTheLoader) {
  ASSERT_EQ(PowerOn(), kSuccess);
  // One byte above the limit. Power is on, so the status can only come from the size check, and
  // the loader must not have seen a single clock.
  std::vector<uint8_t> huge(R::kFpgaImageMaxBytes + 1, 0);
  EXPECT_EQ(LoadFpga(huge), kInvalidParameter);
  EXPECT_FALSE(card.LastLoad().started);
}

// An upload or a reset restarts the FPGA logic and its DMA engine: the
// requests of running streams end as cancelled instead of waiting forever,
// and after a failed upload the FPGA counts as unconfigured.
TEST_F(Hardware, FpgaRestartEndsRunningStreamsAndAFailedUploadLeavesItUnconfigured) {
  BringUp();
  const uint16_t period = 10;
  // Starts the IF stream and leaves one read pending, so that a request is in flight at the moment
  // the FPGA restarts.
  auto startIfWithRead = [&](Block& block, ks::Request& read) {
    ASSERT_EQ(Ioctl(IOCTL_HALVEX_START_IF, &period, 2), kSuccess);
    ASSERT_EQ(Read(IOCTL_HALVEX_READ_IF_STREAM, block, read), kPending);
  };
  // One block serves all three reads because each read has ended before the next one is issued.
  Block block(HALVEX_IF_BLOCK_BYTES);
  ks::Request beforeReset, beforeUpload, beforeFailure;

  startIfWithRead(block, beforeReset);
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_RESET_HARDWARE), kSuccess);
  ASSERT_TRUE(beforeReset.Wait());
  EXPECT_EQ(beforeReset.Status(), kCancelled);

  // Starting again without an upload shows that a reset keeps the FPGA configured and that the
  // cancelled stream counts as stopped.
  startIfWithRead(block, beforeUpload);
  ASSERT_EQ(LoadFpga(halvex::card::MakeFpgaImage(9)), kSuccess);
  ASSERT_TRUE(beforeUpload.Wait());
  EXPECT_EQ(beforeUpload.Status(), kCancelled);

  startIfWithRead(block, beforeFailure);
  auto damaged = halvex::card::MakeFpgaImage(9);
  damaged[100] ^= 0x10;
  EXPECT_EQ(LoadFpga(damaged), kIoError);
  ASSERT_TRUE(beforeFailure.Wait());
  EXPECT_EQ(beforeFailure.Status(), kCancelled);
  // Three streams were started and none was stopped by its own control code, so the restarts
  // themselves must have given back the descriptor buffers.
  EXPECT_EQ(ks::GetAccounting().commonBuffers, before.commonBuffers);
  EXPECT_EQ(Set32(IOCTL_HALVEX_WRITE_CONTROL, 1), kPowerStateInvalid);
  // A stream start is refused with the same status as a control write, so no stream can run on an
  // FPGA whose last upload failed.
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_START_IF, &period, 2), kPowerStateInvalid);
}

// One start of a DDC1 stream. The stream index selects the unit, the up channel (1 + stream) and
// the control codes. For a refused case mode120 is not compared, because the test returns before
// that check.
struct DdcCase {
  const char* name;
  unsigned stream;  // 0 first DDC1 stream (unit 0), 1 second (unit 1)
  uint32_t byteRate;
  uint32_t count;
  long status;
  uint32_t mode120;  // expected register 0x120 (0: untouched)
};

class DdcStart : public Bench, public ::testing::WithParamInterface<DdcCase> {};

// Follows one stream through start, arm and stop. Start programs everything but holds the unit
// stopped, arm lets it run, and stop holds it again and disables the channel.
TEST_P(DdcStart, ChecksTheCoefficientCountAndProgramsTheUnitStopped) {
  const DdcCase& k = GetParam();
  BringUp();
  const HalvexDDCStreamConfig c = DdcConfig(k.byteRate, k.count);
  ASSERT_EQ(StartDdc1(k.stream, c), k.status);
  const auto unit = card.Unit(k.stream);
  // A refused start must not leave half a setup: no coefficients loaded and no slot armed.
  if (k.status != kSuccess) {
    EXPECT_EQ(unit.coefficientLoads, 0u);
    EXPECT_EQ(card.Channel(true, 1 + k.stream).armedSlots, 0u);
    return;
  }
  // The mask 0xFFFE clears bit 0 and passes the other bits of the control word unchanged.
  EXPECT_EQ(unit.control, c.ControlWord0 & 0xFFFEu);  // held stopped until armed
  EXPECT_EQ(unit.frequency, c.FrequencyWord);
  EXPECT_EQ(unit.phase, c.PhaseWord);
  // Two 16-bit words share one register, the higher numbered one on top: word 2 = 0x0012 and word
  // 1 = 0x0034 give 0x00120034.
  EXPECT_EQ(unit.words12, (uint32_t(c.ControlWord2) << 16) + c.ControlWord1);
  // The first stream's unit gets word 4 halved, the second gets it as given: 100 becomes 50 on
  // unit 0 and stays 100 on unit 1.
  const uint32_t word4 = k.stream == 0 ? c.ControlWord4 >> 1 : c.ControlWord4;
  EXPECT_EQ(unit.words34, (uint32_t(c.ControlWord3) << 16) + word4);
  ASSERT_EQ(unit.coefficientLoads, 1u);
  ASSERT_EQ(unit.coefficients.size(), k.count);
  // With 48 coefficients, position 0 on the card holds the caller's element 47 and position 47
  // holds element 0.
  for (uint32_t i = 0; i < k.count; ++i)  // last to first, 18 bits each
    EXPECT_EQ(unit.coefficients[i], c.Coefficients[k.count - 1 - i] & R::kCoefficientMask) << i;
  EXPECT_EQ(card.FpgaRegister(R::kDdc2Mode), k.mode120);
  // The channel was started and enabled.
  EXPECT_NE(card.FpgaRegister(R::kDmaUpEnable) & (1u << (1 + k.stream)), 0u);

  // The second stream's control codes lie a fixed offset above the first's, so stream 0 adds
  // nothing and stream 1 adds the offset once.
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_ARM_DDC1 + k.stream * HALVEX_DDC1_STREAM2_OFFSET), kSuccess);
  // Arming writes the caller's word unmasked, so bit 0 now has the value the caller gave it.
  EXPECT_EQ(card.Unit(k.stream).control, c.ControlWord0);
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_STOP_DDC1 + k.stream * HALVEX_DDC1_STREAM2_OFFSET), kSuccess);
  EXPECT_EQ(card.Unit(k.stream).control, c.ControlWord0 & 0xFFFEu);
  EXPECT_EQ(card.FpgaRegister(R::kDmaUpEnable) & (1u << (1 + k.stream)), 0u);
}

// The counts sit on the limits: 0 and 257 are refused, 1 and 256 accepted. The rate limit is
// inclusive: 100000000 still selects the normal mode and one more selects the fast one. Starts of
// the first stream must leave the mode register at 0.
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
  // Empties the log so that the lists below hold only the transactions of this one write request.
  card.ClearTwoWireLog();
  // The input buffer carries only the range, two 16-bit fields. The data to write travels in the
  // output buffer, as it does for a read.
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_WRITE_EEPROM, &request, 4, data.data(), 20), kSuccess);
  std::vector<uint32_t> writes, reads;
  for (const auto& t : card.TwoWireLog()) {
    EXPECT_TRUE(t.acked);
    // Transactions without data bytes must be acknowledged too, but they are left out of both
    // lists.
    if (t.read)
      reads.push_back(t.dataBytes);
    else if (t.dataBytes)
      writes.push_back(t.dataBytes);
  }
  // Offset 60 lies four bytes before the page boundary at 64, so the pieces are 60-63, 64-69,
  // 70-75 and 76-79. A piece crossing the boundary would wrap inside the page on a real EEPROM.
  EXPECT_EQ(writes, (std::vector<uint32_t>{4, 6, 6, 4}));
  // No read was requested yet: these 20 bytes in 8, 8 and 4 are the write verifying itself.
  EXPECT_EQ(reads, (std::vector<uint32_t>{8, 8, 4}));
  // Looks into the card's memory directly, so an error shared by the driver's write and read paths
  // cannot hide.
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

// The last valid end is 8192: 8187 + 5 reaches it exactly, 8188 + 5 = 8193 is one too far. Write
// and read must apply the same limit.
TEST_P(EepromRange, OffsetPlusLengthIsBoundedWithoutWrapping) {
  const RangeCase& k = GetParam();
  const HalvexEEPROMRequest request = {k.offset, k.length};
  // At least one byte is allocated so that the data pointer would be usable for a zero length too.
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
  // The memory keeps its old contents, so only comparing the read-back bytes with the request
  // reveals the failure.
  card.SetEepromWriteProtect(true);
  const uint8_t data[4] = {1, 2, 3, 4};
  const HalvexEEPROMRequest request = {100, 4};
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_WRITE_EEPROM, &request, 4, const_cast<uint8_t*>(data), 4), kIoError);
}

TEST_F(Eeprom, SilentBusFailsTheWriteWithinSecondsOfDeviceTime) {
  card.SetTwoWireSilent(true);
  const uint8_t data[2] = {1, 2};
  const HalvexEEPROMRequest request = {200, 2};
  const uint64_t start = ks::Now();
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_WRITE_EEPROM, &request, 4, const_cast<uint8_t*>(data), 2), kIoError);
  // The limit is measured on the simulated clock, so waiting for acknowledgement must be bounded
  // in device time, not in test run time.
  EXPECT_LT(ks::Now() - start, 5 * ks::kSecond);
  card.SetTwoWireSilent(false);
  // The identical request succeeds once the bus answers, so a timed-out transfer must not leave
  // the bus or the driver blocked.
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_WRITE_EEPROM, &request, 4, const_cast<uint8_t*>(data), 2), kSuccess);
}

class Wideband : public Bench {};

TEST_F(Wideband, StartThatCannotGetTheWriteStreamsBuffersStopsTheReadStreamAndTheUnit) {
  BringUp();
  const HalvexDDCStreamConfig c = DdcConfig(0, 16);
  // The read stream gets its two descriptor buffers, the write stream none.
  ks::InjectFault(ks::Fault::CommonBuffer, 2, 1);
  // One control code starts two streams and a unit, so a failure at the second stream has to undo
  // the first.
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_START_WIDEBAND, &c, sizeof c), kNoMemory);
  ks::ClearFaults();
  EXPECT_EQ(card.Unit(1).control & R::kUnitControlRun, 0u);
  // Bit 3 belongs to the read stream's up channel.
  EXPECT_EQ(card.FpgaRegister(R::kDmaUpEnable) & (1u << 3), 0u);
  EXPECT_EQ(ks::GetAccounting().commonBuffers, before.commonBuffers);
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_WIDEBAND_FREQUENCY, 5), kPowerStateInvalid);  // stream 3 not running
  // A second try with memory succeeds.
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_START_WIDEBAND, &c, sizeof c), kSuccess);
  // Wideband runs on unit 1, the unit the second DDC1 stream uses as well; the wideband bit in the
  // control word tells the two uses apart.
  EXPECT_EQ(card.Unit(1).control, uint32_t(c.ControlWord0 | R::kUnitControlWideband));
}

// The controller's version decides whether the chain probe is there.
class ControllerVersion : public Bench, public ::testing::WithParamInterface<std::pair<uint8_t, long>> {
 protected:
  // Runs before the members exist, which works because GetParam and Config are both static. The
  // answer has to be in the configuration when Bench is constructed.
  ControllerVersion() : Bench(Config(GetParam().first)) {}
  static halvex::card::CardConfig Config(uint8_t answer) {
    halvex::card::CardConfig c;
    c.controllerAnswer = answer;
    return c;
  }
};

// The answer holds the major number in the high four bits and the minor in the low four: 0x35 is
// 3.5 and offers the probe, 0x34 is 3.4 and does not.
TEST_P(ControllerVersion, AboveThreeFourOffersTheChainProbe) {
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_CHAIN_PROBE, 1), GetParam().second);
  if (GetParam().second == kSuccess) {
    EXPECT_TRUE(card.ChainOut());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerVersion,
                         ::testing::Values(std::make_pair(uint8_t(0x35), kSuccess),
                                           std::make_pair(uint8_t(0x34), kNotSupported)));

TEST_F(Hardware, PowerOnWithoutSupplyGoodFailsAndSwitchesTheSupplyOffAgain) {
  card.SetSupplyFault(true);
  EXPECT_EQ(PowerOn(), kIoError);
  // The failed attempt had to enable the supply to test it, so it must also clear the enable bit
  // again.
  EXPECT_EQ(card.BridgeRegister(R::kGpioOutput) & R::kGpioSupplyEnable, 0u);
  card.SetSupplyFault(false);
  EXPECT_EQ(PowerOn(), kSuccess);
  EXPECT_TRUE(card.SupplyOn());
}

TEST_F(Hardware, ResetRestartsTheFpgaLogicAndSetsItsInterfaceUpAgain) {
  BringUp();
  // A marker value: it can only disappear if the FPGA logic really restarts.
  ASSERT_EQ(Set32(IOCTL_HALVEX_WRITE_CONTROL2, 0x77), kSuccess);
  EXPECT_EQ(card.FpgaRegister(R::kFpgaControl2), 0x77u);
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_RESET_HARDWARE), kSuccess);
  EXPECT_TRUE(card.FpgaRunning());
  EXPECT_EQ(card.FpgaRegister(R::kFpgaControl2), 0u);  // the logic restarted
  // The restart also clears the interface setup, so the driver has to write it again after each
  // reset.
  EXPECT_EQ(card.FpgaRegister(R::kSyncControl), R::kSyncCapable);
  EXPECT_NE(card.BridgeRegister(R::kIntConfig0) & R::kIntSourceGpio, 0u);
  EXPECT_EQ(card.LastLoad().clocks, uint64_t(R::kFpgaImageBytes) * 8 + R::kLoaderExtraClocks);  // no new upload
}

TEST_F(Hardware, RegistersOfTheUnitsAndCountersReachTheCard) {
  BringUp();
  card.SetAdcPeak(0x1234);
  // The two halves differ, 5 above and 7 below, so swapped or dropped halves show up. Index 1 is
  // the second stream, matching the control code below.
  card.SetTimestamp(1, 0x0000000500000007ull);
  uint16_t peak = 0;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_GET_ADC_PEAK, nullptr, 0, &peak, 2), kSuccess);
  EXPECT_EQ(peak, 0x1234);
  uint64_t stamp = 0;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_GET_DDC1_TIMESTAMP_2, nullptr, 0, &stamp, 8), kSuccess);
  EXPECT_EQ(stamp, 0x0000000500000007ull);
  const uint16_t threshold = 1000;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_SET_ADC_NOISE_BLANKER, &threshold, 2), kSuccess);
  EXPECT_EQ(card.FpgaRegister(R::kFpgaNoiseBlanker), 1000u);
  // Synchronisation: the loaded FPGA passed the line test.
  uint32_t sync = 0;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_GET_SYNC_STATUS, nullptr, 0, &sync, 4), kSuccess);
  EXPECT_EQ(sync, 1u);
  const HalvexSyncConfig config = {1, 3};
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_SET_SYNC_CONFIG, &config, 5), kSuccess);
  // The position goes to the upper half: 3 gives 0x00030103.
  EXPECT_EQ(card.FpgaRegister(R::kSyncControl), (3u << 16) + 0x100 + 3);
  const uint8_t position = 2;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_TRIGGER, &position, 1), kSuccess);
  // A trigger replaces the position with its own, keeps the 0x100 bit and raises the low byte from
  // 3 to 7: 0x00020107.
  EXPECT_EQ(card.FpgaRegister(R::kSyncControl), (2u << 16) + 0x107);
}

// A card with a configuration flash: hardware word 512 in a valid image.
class Flash : public Bench {
 protected:
  // Bytes 2 and 3 are little-endian, 0x0200 = 512. The serial fills its eight bytes at offset 8
  // without a terminator.
  void ConfigureMachine() override {
    std::vector<uint8_t> image(8192, 0);
    image[0] = 1;
    image[2] = 0x00;
    image[3] = 0x02;
    memcpy(image.data() + 8, "21K00042", 8);
    card.LoadEeprom(image);
  }
  // The control code takes the level of the select line, which is active low: 0 selects the flash
  // and 1 releases it.
  long Select(bool assert) {
    const uint8_t v = assert ? 0 : 1;
    return Ioctl(IOCTL_HALVEX_SPI_SELECT, &v, 1);
  }
};

TEST_F(Flash, CachedImageKeepsTheCardsSerialAndTheControllerVersion) {
  HalvexDriverDeviceInfo info;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_GET_DEVICE_INFO, nullptr, 0, &info, sizeof info), kSuccess);
  // The length is given explicitly because the serial number has no terminating zero.
  EXPECT_EQ(std::string(info.SerialNumber, 8), "21K00042");
  // These bytes are zero in the loaded image, so the value must have been filled in from the
  // controller: 5 in byte 4, 3 in byte 5.
  EXPECT_EQ(info.EEPROM[4] | info.EEPROM[5] << 8, 0x0305);  // controller answered 0x35
  EXPECT_EQ(card.BridgeRegister(R::kSpiControl), R::kSpiControlStart);
}

TEST_F(Flash, PageProgramAndReadBackThroughTheSpiCodes) {
  const uint8_t enable[] = {0x06};
  const uint8_t program[] = {0x02, 0x00, 0x01, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
  const uint8_t read[] = {0x03, 0x00, 0x01, 0x00};
  // Each command needs its own select frame: the flash accepts the write enable, and starts
  // programming, only when it is released.
  for (auto bytes : {std::vector<uint8_t>(enable, enable + 1), std::vector<uint8_t>(program, program + 8)}) {
    ASSERT_EQ(Select(true), kSuccess);
    ASSERT_EQ(Ioctl(IOCTL_HALVEX_SPI_WRITE, bytes.data(), uint32_t(bytes.size())), kSuccess);
    ASSERT_EQ(Select(false), kSuccess);
  }
  EXPECT_EQ(card.Flash(0x100, 4), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  // The flash ignores commands until its write has finished.
  ASSERT_EQ(Select(true), kSuccess);
  const uint8_t readStatus = 0x05;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_SPI_WRITE, &readStatus, 1), kSuccess);
  // Starts out busy so that the loop reads at least once.
  uint8_t status = 1;
  // The status can be read repeatedly in one select frame without sending the command again. Ten
  // tries bound the wait.
  for (int i = 0; i < 10 && (status & 1); ++i) ASSERT_EQ(Ioctl(IOCTL_HALVEX_SPI_READ, nullptr, 0, &status, 1), kSuccess);
  EXPECT_EQ(status & 1, 0);
  // Releasing the flash ends the status command; without it the read command would not be taken as
  // a new one.
  ASSERT_EQ(Select(false), kSuccess);
  ASSERT_EQ(Select(true), kSuccess);
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_SPI_WRITE, read, 4), kSuccess);
  uint8_t back[4] = {};
  uint32_t returned = 0;
  // Command and address went out in one transfer and the data comes in with another, so the flash
  // must stay selected between the two.
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_SPI_READ, nullptr, 0, back, 4, &returned), kSuccess);
  ASSERT_EQ(Select(false), kSuccess);
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST_F(Flash, TransfersAreBoundedAndAStuckExchangeTimesOut) {
  // One byte over the limit, which must be refused in both directions.
  std::vector<uint8_t> big(R::kSpiMaxTransfer + 1);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_SPI_WRITE, big.data(), uint32_t(big.size())), kInvalidParameter);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_SPI_READ, nullptr, 0, big.data(), uint32_t(big.size())), kInvalidParameter);
  card.SetSpiStuckBusy(true);
  const uint8_t status = 0x05;
  // A single byte is within bounds, so this status comes from the exchange that never finishes.
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_SPI_WRITE, &status, 1), long(0xC00000B5));
}

}  // namespace
