// Control codes of Halvexx64 through the device-I/O front end: the size
// rules, the interface version, the device info, access rights, the pending
// notification and the temperature monitor with its overheat switch-off.
#include "cardbench.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "halvexregs.h"

using namespace cardbench;

namespace {

constexpr long kInvalidDeviceRequest = long(0xC0000010);
constexpr long kAccessDenied = long(0xC0000022);
constexpr long kNotificationPending = long(0xC0000708);
// Writes the serial number into the EEPROM.
constexpr uint32_t kWriteSerialNumber = IOCTL_HALVEX_WRITE_SERIAL_NUMBER;

class Control : public Bench {
 protected:
  // Sends the code as an overlapped request with no buffers. The request object must outlive the
  // operation, so a test that pends one has to see it completed or cancelled before its local
  // variable goes out of scope.
  long Pend(uint32_t code, ks::Request& request) {
    return ks::DeviceIoControl(file, code, nullptr, 0, nullptr, 0, &request, nullptr);
  }
  // One monitor period of virtual time per reading.
  void Readings(unsigned count, unsigned degrees) {
    card.SetTemperature(degrees);
    // The product is formed before the division, so the step stays 2.5 virtual seconds in integer
    // arithmetic. Twenty-four readings therefore take 60 seconds of machine time.
    for (unsigned i = 0; i < count; ++i) ks::RunClockFor(25 * ks::kSecond / 10);
  }
  uint32_t DeviceState() {
    // The odd start value keeps a request that succeeds without writing its output from passing as
    // a state of zero.
    uint32_t state = 0xDEAD;
    EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_DEVICE_STATE, nullptr, 0, &state, 4), kSuccess);
    return state;
  }
};

TEST_F(Control, InterfaceVersionIsSevenInFourBytes) {
  uint32_t version = 0;
  uint32_t returned = 0;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_GET_INTERFACE_VERSION, nullptr, 0, &version, 4, &returned), kSuccess);
  EXPECT_EQ(version, 7u);
  EXPECT_EQ(returned, 4u);
  // The expected type is 0, so the byte starts as 0xFF; a driver that reported success without
  // storing anything would be caught.
  uint8_t type = 0xFF;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_GET_INTERFACE_TYPE, nullptr, 0, &type, 1, &returned), kSuccess);
  EXPECT_EQ(type, 0);
}

// Every fixed-size code refuses one byte less and one byte more, before any
// other check (the receiver is off and the FPGA unconfigured here).
struct SizeCase {
  const char* name;
  uint32_t code;
  uint32_t in;   // required input size (0: none)
  uint32_t out;  // required output size (0: none)
};
class FixedSize : public Control, public ::testing::WithParamInterface<SizeCase> {};

// Sends each code with its one buffer a byte short and then a byte long, while the other length
// stays as the table gives it. A size of 4 is tried as 3 and 5. A size of 1 is tried as 2 alone,
// because the short case would be length 0 and is skipped.
TEST_P(FixedSize, OneByteLessOrMoreIsAnInvalidParameter) {
  const SizeCase& c = GetParam();
  // One spare byte gives the oversized request real storage behind it, and keeps data() usable for
  // codes whose size is 0.
  std::vector<uint8_t> in(c.in + 1, 0), out(c.out + 1, 0);
  for (int delta : {-1, +1}) {
    // The sum is unsigned: 4 + (-1) wraps round to 3, and 1 + (-1) gives 0, which the comparison
    // drops.
    if (c.in && c.in + delta > 0) {
      EXPECT_EQ(Ioctl(c.code, in.data(), c.in + delta, out.data(), c.out), kInvalidParameter) << delta;
    }
    if (c.out && c.out + delta > 0) {
      EXPECT_EQ(Ioctl(c.code, in.data(), c.in, out.data(), c.out + delta), kInvalidParameter) << delta;
    }
  }
}

// A new fixed-size control code belongs in this table. Each name becomes part of a test name, so
// it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Codes, FixedSize,
    ::testing::Values(SizeCase{"InterfaceVersion", IOCTL_HALVEX_GET_INTERFACE_VERSION, 0, 4},
                      SizeCase{"InterfaceType", IOCTL_HALVEX_GET_INTERFACE_TYPE, 0, 1},
                      SizeCase{"DeviceInfo", IOCTL_HALVEX_GET_DEVICE_INFO, 0, 8202},
                      SizeCase{"GetPower", IOCTL_HALVEX_GET_POWER, 0, 4},
                      SizeCase{"SetPower", IOCTL_HALVEX_SET_POWER, 4, 0},
                      SizeCase{"NoiseBlanker", IOCTL_HALVEX_SET_ADC_NOISE_BLANKER, 2, 0},
                      SizeCase{"WriteControl", IOCTL_HALVEX_WRITE_CONTROL, 4, 0},
                      SizeCase{"WriteControl2", IOCTL_HALVEX_WRITE_CONTROL2, 4, 0},
                      SizeCase{"ReadEeprom", IOCTL_HALVEX_READ_EEPROM, 4, 0},
                      SizeCase{"WriteEeprom", IOCTL_HALVEX_WRITE_EEPROM, 4, 0},
                      SizeCase{"WriteSerialNumber", kWriteSerialNumber, 8, 0},
                      SizeCase{"AdcPeak", IOCTL_HALVEX_GET_ADC_PEAK, 0, 2},
                      SizeCase{"Temperature", IOCTL_HALVEX_GET_TEMPERATURE, 0, 4},
                      SizeCase{"DeviceState", IOCTL_HALVEX_GET_DEVICE_STATE, 0, 4},
                      SizeCase{"StartIf", IOCTL_HALVEX_START_IF, 2, 0},
                      SizeCase{"StartDdc1", IOCTL_HALVEX_START_DDC1, 1050, 0},
                      SizeCase{"StartDdc1Second", IOCTL_HALVEX_START_DDC1_2, 1050, 0},
                      SizeCase{"Ddc1Frequency", IOCTL_HALVEX_SET_DDC1_FREQUENCY, 4, 0},
                      SizeCase{"Ddc1FrequencySecond", IOCTL_HALVEX_SET_DDC1_FREQUENCY_2, 4, 0},
                      SizeCase{"Ddc1Phase", IOCTL_HALVEX_SET_DDC1_PHASE, 4, 0},
                      SizeCase{"Ddc1PhaseSecond", IOCTL_HALVEX_SET_DDC1_PHASE_2, 4, 0},
                      SizeCase{"Ddc1Timestamp", IOCTL_HALVEX_GET_DDC1_TIMESTAMP, 0, 8},
                      SizeCase{"Ddc1TimestampSecond", IOCTL_HALVEX_GET_DDC1_TIMESTAMP_2, 0, 8},
                      SizeCase{"StartWideband", IOCTL_HALVEX_START_WIDEBAND, 1050, 0},
                      SizeCase{"WidebandFrequency", IOCTL_HALVEX_SET_WIDEBAND_FREQUENCY, 4, 0},
                      SizeCase{"SetChainProbe", IOCTL_HALVEX_SET_CHAIN_PROBE, 4, 0},
                      SizeCase{"GetChainProbe", IOCTL_HALVEX_GET_CHAIN_PROBE, 0, 4},
                      SizeCase{"SyncConfig", IOCTL_HALVEX_SET_SYNC_CONFIG, 5, 0},
                      SizeCase{"Trigger", IOCTL_HALVEX_TRIGGER, 1, 0},
                      SizeCase{"SyncStatus", IOCTL_HALVEX_GET_SYNC_STATUS, 0, 4},
                      SizeCase{"SpiSelect", IOCTL_HALVEX_SPI_SELECT, 1, 0},
                      SizeCase{"FpgaIds", IOCTL_HALVEX_GET_FPGA_IDS, 0, 8}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(Control, UnknownCodesAreInvalidDeviceRequests) {
  uint32_t word = 0;
  // In the Windows control-code layout bits 14 and 15 hold the required access. The last entry is
  // thus 0x0022E800, which asks for read and write access. The bench's handle has both, so the
  // expected answer is an unknown code and not a denied one.
  for (uint32_t code : {0x222814u, 0x222A84u, 0x220000u, 0x00222800u | (3u << 14)})
    EXPECT_EQ(Ioctl(code, &word, 4, &word, 4), kInvalidDeviceRequest) << std::hex << code;
}

// Each switch is sent twice; the repeat must report success as well. BringUp relies on this when a
// test has already powered the receiver on.
TEST_F(Control, PowerOnAndOffAreIdempotentAndOffStopsTheSupply) {
  EXPECT_EQ(PowerOn(), kSuccess);
  EXPECT_TRUE(card.SupplyOn());
  EXPECT_EQ(PowerOn(), kSuccess);
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_POWER, 0), kSuccess);
  EXPECT_FALSE(card.SupplyOn());
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_POWER, 0), kSuccess);
}

TEST_F(Control, ConfiguredCodesAnswerNotReadyUntilTheFpgaIsLoaded) {
  ASSERT_EQ(PowerOn(), kSuccess);
  uint16_t peak = 0;
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_ADC_PEAK, nullptr, 0, &peak, 2), kPowerStateInvalid);
  // A write is tried as well as a read, since both depend on a configured FPGA.
  EXPECT_EQ(Set32(IOCTL_HALVEX_WRITE_CONTROL, 5), kPowerStateInvalid);
  BringUp();
  card.SetAdcPeak(0x1234);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_ADC_PEAK, nullptr, 0, &peak, 2), kSuccess);
  EXPECT_EQ(peak, 0x1234);
  EXPECT_EQ(Set32(IOCTL_HALVEX_WRITE_CONTROL, 5), kSuccess);
  // Looks at the register on the card's side, which shows that the value arrived and not merely
  // that the request succeeded.
  EXPECT_EQ(card.FpgaRegister(HalvexRegs::kFpgaControl), 5u);
  // Power-off forgets the configuration.
  ASSERT_EQ(Set32(IOCTL_HALVEX_SET_POWER, 0), kSuccess);
  // The supply is switched on again so that the refusal below can come from the lost configuration
  // alone, not from the receiver being off.
  ASSERT_EQ(PowerOn(), kSuccess);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_ADC_PEAK, nullptr, 0, &peak, 2), kPowerStateInvalid);
}

// The wide-band path uses the second DDC unit: it excludes the second DDC1
// stream and, by the start conditions, both DDC1 streams.
TEST_F(Control, StreamsThatShareAUnitExcludeEachOther) {
  BringUp();
  const HalvexDDCStreamConfig c = DdcConfig(1000000, 16);
  // With the wide-band path running, both DDC1 streams and a second wide-band start must be
  // refused. Stopping it has to free the units before the DDC1 half of the test.
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_START_WIDEBAND, &c, sizeof c), kSuccess);
  EXPECT_EQ(StartDdc1(0, c), kBusy);
  EXPECT_EQ(StartDdc1(1, c), kBusy);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_START_WIDEBAND, &c, sizeof c), kBusy);
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_STOP_WIDEBAND), kSuccess);
  ASSERT_EQ(StartDdc1(0, c), kSuccess);
  EXPECT_EQ(StartDdc1(0, c), kBusy);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_START_WIDEBAND, &c, sizeof c), kBusy);
  // The two DDC1 streams may run side by side; the exclusion is between them and the wide-band
  // path. The first stream is left running at the end, so TearDown's buffer accounting also checks
  // that closing the handle releases it.
  EXPECT_EQ(StartDdc1(1, c), kSuccess);
  // Frequency and phase need their own stream running.
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_STOP_DDC1_2), kSuccess);
  // The second stream has just been stopped while the first still runs, so the pair of calls shows
  // that each frequency code looks at its own stream. The value 77 must then turn up in unit 0.
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_DDC1_FREQUENCY_2, 77), kPowerStateInvalid);
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_DDC1_FREQUENCY, 77), kSuccess);
  EXPECT_EQ(card.Unit(0).frequency, 77u);
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_WIDEBAND_FREQUENCY, 5), kPowerStateInvalid);
}

TEST_F(Control, OutputModeIsOneOrTwoAndDefaultsToOne) {
  BringUp();
  // Both bad modes are sent while the output is stopped, so the answer can't be the busy status
  // that a running output gives.
  EXPECT_EQ(Set32(IOCTL_HALVEX_START_OUTPUT, 3), kInvalidParameter);
  EXPECT_EQ(Set32(IOCTL_HALVEX_START_OUTPUT, 0), kInvalidParameter);
  // No input at all selects mode 1. That differs from an explicit 0, which was refused above.
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_START_OUTPUT), kSuccess);
  EXPECT_EQ(card.FpgaRegister(HalvexRegs::kFpgaOutputMode), 1u);
  // Mode 2 is valid, so this refusal comes from the output already running; the same request
  // succeeds after the stop.
  EXPECT_EQ(Set32(IOCTL_HALVEX_START_OUTPUT, 2), kBusy);
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_STOP_OUTPUT), kSuccess);
  ASSERT_EQ(Set32(IOCTL_HALVEX_START_OUTPUT, 2), kSuccess);
  EXPECT_EQ(card.FpgaRegister(HalvexRegs::kFpgaOutputMode), 2u);
}

TEST_F(Control, ChainProbeWorksOnlyWithTheReceiverOff) {
  // SetUp leaves the receiver off, so the probe can be driven at once. The power-on further down
  // then closes both the set and the get code.
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_CHAIN_PROBE, 1), kSuccess);
  EXPECT_TRUE(card.ChainOut());
  ASSERT_EQ(PowerOn(), kSuccess);
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_CHAIN_PROBE, 0), kPowerStateInvalid);
  uint32_t in = 0;
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_CHAIN_PROBE, nullptr, 0, &in, 4), kPowerStateInvalid);
}

// The timestamp counters are FPGA registers: like the ADC peak they answer
// "not ready" until the FPGA is configured, instead of whatever the window of
// an unpowered card reads.
TEST_F(Control, TimestampsAnswerLikeThePeakUntilTheFpgaIsLoaded) {
  // Asks for the peak and both timestamps and expects one status from the three. Its failures
  // would carry the same source lines in every phase, so each call sits in a block with its own
  // trace text.
  auto expectAll = [this](long status) {
    uint16_t peak = 0;
    uint64_t stamp = 0;
    EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_ADC_PEAK, nullptr, 0, &peak, 2), status);
    EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_DDC1_TIMESTAMP, nullptr, 0, &stamp, 8), status);
    EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_DDC1_TIMESTAMP_2, nullptr, 0, &stamp, 8), status);
  };
  {
    SCOPED_TRACE("receiver off");
    expectAll(kPowerStateInvalid);
  }
  ASSERT_EQ(PowerOn(), kSuccess);
  {
    SCOPED_TRACE("receiver on, FPGA not loaded");
    expectAll(kPowerStateInvalid);
  }
  BringUp();
  {
    SCOPED_TRACE("FPGA loaded");
    expectAll(kSuccess);
  }
  // The two 32-bit halves differ, 9 above and 3 below, so swapped halves or a missing upper half
  // would change the result.
  card.SetTimestamp(0, 0x0000000900000003ull);
  uint64_t stamp = 0;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_GET_DDC1_TIMESTAMP, nullptr, 0, &stamp, 8), kSuccess);
  EXPECT_EQ(stamp, 0x0000000900000003ull);
  // A power-off forgets the configuration again.
  ASSERT_EQ(Set32(IOCTL_HALVEX_SET_POWER, 0), kSuccess);
  {
    SCOPED_TRACE("switched off again");
    expectAll(kPowerStateInvalid);
  }
}

// A register window that forwards to the card and lets a test act right
// after one read by the driver, on the thread that made it.
class TappedWindow final : public ks::RegisterSpace {
 public:
  explicit TappedWindow(ks::RegisterSpace* inner) : inner_(inner) {}
  // Runs `action` once, after this thread's next read of `offset`.
  void AfterRead(uint32_t offset, std::function<void()> action) {
    // The plain fields are filled before the release store to armed_. A driver thread whose
    // acquire load sees true therefore also sees the offset, the thread and the action; arming
    // first would let it read them half set.
    offset_ = offset;
    thread_ = std::this_thread::get_id();
    action_ = std::move(action);
    armed_.store(true, std::memory_order_release);
  }
  uint32_t Read32(uint32_t offset) override {
    // The value is fetched before the action runs and returned after it. The driver thus goes on
    // with what the register held earlier, which is the gap between read and write-back that the
    // race test needs.
    const uint32_t value = inner_->Read32(offset);
    // The flag is tested first because the other fields may be read only once it is seen set. The
    // thread check keeps a read by another driver thread, such as one the action starts, from
    // firing the tap.
    if (armed_.load(std::memory_order_acquire) && offset == offset_ && std::this_thread::get_id() == thread_) {
      // Disarmed before the call, so a read of the same register from inside the action doesn't
      // run it again.
      armed_.store(false, std::memory_order_relaxed);
      action_();
    }
    return value;
  }
  void Write32(uint32_t offset, uint32_t value) override { inner_->Write32(offset, value); }

 private:
  // Not owned: the card's window must stay alive for as long as the driver can reach this one.
  ks::RegisterSpace* inner_;
  std::atomic<bool> armed_{false};
  uint32_t offset_ = 0;
  std::thread::id thread_;
  std::function<void()> action_;
};

// The chain probe and power switching rewrite the same GPIO output register.
class ChainProbeRace : public Control {
 protected:
  ks::PciFunction Function() override {
    // SetUp calls this after it has created the bus and before it adds the device, so the driver
    // maps the tapped window from its first start.
    ks::PciFunction f = Control::Function();
    bridge = std::make_unique<TappedWindow>(f.bars[2].space);  // the third window: the bridge
    f.bars[2].space = bridge.get();
    return f;
  }
  // Must outlive the device that uses it. TearDown removes the device before the fixture's members
  // are destroyed.
  std::unique_ptr<TappedWindow> bridge;
};

// A power-on from another thread, issued while the probe has read the output
// register and not yet written it back, must not be undone by the write-back
// (power-on reporting success with the supply off): it waits for the probe.
TEST_F(ChainProbeRace, PowerOnInsideTheProbesRegisterUpdateKeepsTheSupplyOn) {
  std::thread other;
  long powerStatus = -1;
  bridge->AfterRead(HalvexRegs::kGpioOutput, [&] {
    // Counted before the second thread exists, so one more blocked thread than this means the
    // power-on is waiting.
    const size_t blocked = ks::BlockedThreadCount();
    other = std::thread([&] { powerStatus = PowerOn(); });
    // Held off by the probe, the power-on blocks at once; with nothing to
    // hold it off, it has switched the supply on by the end of this wait.
    ks::WaitForBlockedThreads(blocked + 1, 2000);
  });
  EXPECT_EQ(Set32(IOCTL_HALVEX_SET_CHAIN_PROBE, 1), kSuccess);
  // The thread exists only if the tap fired. Without this check the test could pass although the
  // probe never read the register.
  ASSERT_TRUE(other.joinable());
  // The join comes after the probe has returned, which lets the waiting power-on finish, and
  // before powerStatus is read, as that variable has no other synchronisation.
  other.join();
  EXPECT_EQ(powerStatus, kSuccess);
  EXPECT_TRUE(card.SupplyOn());
  EXPECT_NE(card.BridgeRegister(HalvexRegs::kGpioOutput) & HalvexRegs::kGpioSupplyEnable, 0u);
}

// --- the pending notification and the monitor -------------------------------------

TEST_F(Control, TwentyFourHotReadingsSwitchOffCompleteTheNotificationAndSetTheStateBit) {
  // The FPGA is loaded here so that the refused peak reading after the switch-off shows a change
  // of state, not a card that was never configured.
  BringUp();
  ks::Request notification;
  ASSERT_EQ(Pend(IOCTL_HALVEX_WAIT_NOTIFICATION, notification), kPending);
  // One reading short of the limit: 23 periods are 57.5 virtual seconds. Supply, notification and
  // state bit must all be untouched until the next one.
  Readings(23, 68);
  EXPECT_TRUE(card.SupplyOn());
  EXPECT_FALSE(notification.Done());
  EXPECT_EQ(DeviceState() & HALVEX_DEVICE_STATE_OVERHEAT, 0u);
  Readings(1, 68);
  EXPECT_FALSE(card.SupplyOn());
  ASSERT_TRUE(notification.Wait());
  EXPECT_EQ(notification.Status(), kSuccess);
  EXPECT_EQ(notification.Information(), 0u);
  EXPECT_EQ(DeviceState() & HALVEX_DEVICE_STATE_OVERHEAT, HALVEX_DEVICE_STATE_OVERHEAT);
  uint16_t peak;
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_ADC_PEAK, nullptr, 0, &peak, 2), kPowerStateInvalid);
  // The next power-on clears the overheat state; the FPGA must be loaded again.
  card.SetTemperature(40);
  ASSERT_EQ(PowerOn(), kSuccess);
  EXPECT_EQ(DeviceState() & HALVEX_DEVICE_STATE_OVERHEAT, 0u);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_ADC_PEAK, nullptr, 0, &peak, 2), kPowerStateInvalid);
}

TEST_F(Control, TwentyThreeHotReadingsThenOneBelowTheLimitRestartTheCount) {
  ASSERT_EQ(PowerOn(), kSuccess);
  Readings(23, 68);
  // At 67 degrees the count starts again. There are 46 hot readings by the next check, but no more
  // than 23 in a row. The final one at 69 is the 24th of its run and shows that values above 68
  // count too.
  Readings(1, 67);
  Readings(23, 68);
  EXPECT_TRUE(card.SupplyOn());
  EXPECT_EQ(DeviceState() & HALVEX_DEVICE_STATE_OVERHEAT, 0u);
  Readings(1, 69);
  EXPECT_FALSE(card.SupplyOn());
  EXPECT_EQ(DeviceState() & HALVEX_DEVICE_STATE_OVERHEAT, HALVEX_DEVICE_STATE_OVERHEAT);
}

TEST_F(Control, ReadingsWhileSwitchedOffDoNotCount) {
  ASSERT_EQ(PowerOn(), kSuccess);
  Readings(20, 70);
  ASSERT_EQ(Set32(IOCTL_HALVEX_SET_POWER, 0), kSuccess);
  Readings(5, 70);
  ASSERT_EQ(PowerOn(), kSuccess);
  // Neither the 20 readings before the power-off nor the 5 during it may carry over: with 23 more,
  // either group would take the count past 24.
  Readings(23, 70);
  EXPECT_TRUE(card.SupplyOn());
}

TEST_F(Control, OnlyOneNotificationPendsAndACancelledOneMakesRoom) {
  ks::Request first, second, third;
  ASSERT_EQ(Pend(IOCTL_HALVEX_WAIT_NOTIFICATION, first), kPending);
  EXPECT_EQ(Pend(IOCTL_HALVEX_WAIT_NOTIFICATION, second), kNotificationPending);
  ASSERT_TRUE(ks::CancelIo(file, &first));
  ASSERT_TRUE(first.Wait());
  EXPECT_EQ(first.Status(), kCancelled);
  EXPECT_EQ(Pend(IOCTL_HALVEX_WAIT_NOTIFICATION, third), kPending);
  // The third request is cancelled as well because it lives on this function's stack, which is
  // gone before TearDown closes the handle.
  ASSERT_TRUE(ks::CancelIo(file, &third));
  ASSERT_TRUE(third.Wait());
  EXPECT_EQ(third.Status(), kCancelled);
}

TEST_F(Control, ClosingTheHandleCompletesThePendingNotificationAsCancelledAndFreesTheDevice) {
  ks::Request notification;
  ASSERT_EQ(Pend(IOCTL_HALVEX_WAIT_NOTIFICATION, notification), kPending);
  ks::CloseDevice(file);
  // Cleared at once so that TearDown doesn't close the handle a second time if the reopen below
  // fails.
  file = nullptr;
  ASSERT_TRUE(notification.Wait());
  EXPECT_EQ(notification.Status(), kCancelled);
  // The close reached the driver, so the device can be opened again.
  const auto paths = ks::EnumerateInterfaces(&HALVEX_INTERFACE_CLASS);
  ASSERT_EQ(ks::OpenDevice(paths.back(), ks::kAccessRead | ks::kAccessWrite, &file), kSuccess);
}

TEST_F(Control, MemoryAndMappingFailuresAreInsufficientResources) {
  ASSERT_EQ(PowerOn(), kSuccess);
  // The range, offset 100 and length 4, is the input; the bytes to write travel in the output
  // buffer, as the image does in LoadFpga.
  const HalvexEEPROMRequest range = {100, 4};
  uint8_t data[4] = {1, 2, 3, 4};
  ks::InjectFault(ks::Fault::Pool);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_WRITE_EEPROM, &range, 4, data, 4), kNoMemory);
  ks::InjectFault(ks::Fault::MdlMapping);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_READ_EEPROM, &range, 4, data, 4), kNoMemory);
  ks::InjectFault(ks::Fault::MdlMapping);
  std::vector<uint8_t> image(4096, 0);
  EXPECT_EQ(LoadFpga(image), kNoMemory);
  // The mapping failure has to be met before the card sees the start of a load.
  EXPECT_FALSE(card.LastLoad().started);
  ks::ClearFaults();
  // The write that failed above is repeated unchanged, so the earlier failures must not have left
  // the EEPROM path blocked.
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_WRITE_EEPROM, &range, 4, data, 4), kSuccess);
}

// --- access rights -------------------------------------------------------------------

struct WriteCase {
  const char* name;
  uint32_t code;
  uint32_t in;
  uint32_t out;
};
class ReadOnlyHandle : public Control, public ::testing::WithParamInterface<WriteCase> {
 protected:
  void SetUp() override {
    Control::SetUp();
    // The first handle must go before the second open, since the device refuses a second handle as
    // busy.
    ks::CloseDevice(file);
    file = nullptr;
    const auto paths = ks::EnumerateInterfaces(&HALVEX_INTERFACE_CLASS);
    ASSERT_EQ(ks::OpenDevice(paths.back(), ks::kAccessRead, &file), kSuccess);
  }
};

TEST_P(ReadOnlyHandle, CodesThatWriteTheCardAreDenied) {
  const WriteCase& c = GetParam();
  std::vector<uint8_t> in(c.in + 1, 0), out(c.out + 1, 0);
  // The lengths are acceptable ones, so a size error can't hide the denial. The receiver is off
  // and this card has no flash, yet SpiSelect must answer access denied, not unsupported: the
  // access check comes first.
  EXPECT_EQ(Ioctl(c.code, in.data(), c.in, out.data(), c.out), kAccessDenied);
  // Reading codes still work on the same handle.
  uint32_t version = 0;
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_INTERFACE_VERSION, nullptr, 0, &version, 4), kSuccess);
}

// SpiRead is listed although its data flows back to the caller; it too needs write access.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReadOnlyHandle,
    ::testing::Values(WriteCase{"LoadFpga", IOCTL_HALVEX_LOAD_FPGA, 0, 4096},
                      WriteCase{"WriteEeprom", IOCTL_HALVEX_WRITE_EEPROM, 4, 4},
                      WriteCase{"WriteSerialNumber", kWriteSerialNumber, 8, 0},
                      WriteCase{"WriteControl", IOCTL_HALVEX_WRITE_CONTROL, 4, 0},
                      WriteCase{"WriteControl2", IOCTL_HALVEX_WRITE_CONTROL2, 4, 0},
                      WriteCase{"NoiseBlanker", IOCTL_HALVEX_SET_ADC_NOISE_BLANKER, 2, 0},
                      WriteCase{"ResetHardware", IOCTL_HALVEX_RESET_HARDWARE, 0, 0},
                      WriteCase{"SpiSelect", IOCTL_HALVEX_SPI_SELECT, 1, 0},
                      WriteCase{"SpiWrite", IOCTL_HALVEX_SPI_WRITE, 16, 0},
                      WriteCase{"SpiRead", IOCTL_HALVEX_SPI_READ, 0, 16}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// --- device info and the cached EEPROM image ----------------------------------------------

// A card whose EEPROM holds the given image (the rest reads 0xFF).
class EepromCard : public Control {
 protected:
  // The image goes in during construction because SetUp starts the device, and the driver's cached
  // copy has to come from this content.
  explicit EepromCard(std::vector<uint8_t> image) { card.LoadEeprom(image); }
  HalvexDriverDeviceInfo Info() {
    HalvexDriverDeviceInfo info;
    // The fill makes a field the driver leaves unwritten visible; the terminator and the long run
    // of zeros checked later could otherwise pass by luck.
    memset(&info, 0xEE, sizeof info);
    uint32_t returned = 0;
    EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_DEVICE_INFO, nullptr, 0, &info, sizeof info, &returned), kSuccess);
    EXPECT_EQ(returned, sizeof info);
    return info;
  }
};

class BlankEeprom : public EepromCard {
 protected:
  BlankEeprom() : EepromCard({}) {}
};

TEST_F(BlankEeprom, DeviceInfoCarriesTheDefaultImageAndSerial) {
  HalvexDriverDeviceInfo info = Info();
  EXPECT_EQ(info.InterfaceType, 0);
  EXPECT_EQ(std::string(info.SerialNumber, 8), "13E01001");
  EXPECT_EQ(info.Terminator, 0);
  const uint8_t* e = info.EEPROM;
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(e[1], 6);
  // Words are stored low byte first: bytes 0x00 and 0x01 give 256, and below 0x05 and 0x03 give
  // 0x0305.
  EXPECT_EQ(e[2] | e[3] << 8, 256);
  // The controller answered (version 3.5), so its word replaces the default.
  EXPECT_EQ(e[4] | e[5] << 8, 0x0305);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 8), 8), "13E01001");
  uint32_t calibration;
  memcpy(&calibration, e + 16, 4);
  EXPECT_EQ(calibration, 1000000000u);
  // Everything after the calibration word at offsets 16 to 19 must be zero, 8172 bytes in all. The
  // blank card itself reads 0xFF there.
  EXPECT_EQ(std::count(e + 20, e + 8192, 0), 8192 - 20);
  // Only the driver's cache was replaced, not the card's EEPROM.
  EXPECT_EQ(card.Eeprom()[8], 0xFF);
}

std::vector<uint8_t> FlashCardImage() {
  std::vector<uint8_t> image(64, 0);
  image[0] = 1;
  image[1] = 6;
  image[2] = 0x00;  // hardware word 512: the card has a configuration flash
  image[3] = 0x02;
  // Copies exactly eight characters to offset 8, without a terminator.
  memcpy(&image[8], "07B12345", 8);
  return image;
}

class FlashCard : public EepromCard {
 protected:
  FlashCard() : EepromCard(FlashCardImage()) {}
};

TEST_F(FlashCard, DeviceInfoCarriesTheCardsOwnSerial) {
  HalvexDriverDeviceInfo info = Info();
  EXPECT_EQ(std::string(info.SerialNumber, 8), "07B12345");
  EXPECT_EQ(info.EEPROM[2] | info.EEPROM[3] << 8, 512);
}

TEST_F(FlashCard, SpiTransfersAreBoundedAndEmptyOnesDoNothing) {
  // One byte over the limit, so the two refusals below test the bound itself.
  std::vector<uint8_t> bytes(HalvexRegs::kSpiMaxTransfer + 1, 0x03);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_SPI_WRITE, bytes.data(), uint32_t(bytes.size())), kInvalidParameter);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_SPI_READ, nullptr, 0, bytes.data(), uint32_t(bytes.size())), kInvalidParameter);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_SPI_WRITE), kSuccess);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_SPI_READ), kSuccess);
  uint32_t ids[2] = {};
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_GET_FPGA_IDS, nullptr, 0, ids, 8), kSuccess);
  EXPECT_EQ(ids[0], 0x48580001u);
}

TEST_F(Control, CardWithoutFlashRefusesFlashCodes) {
  uint8_t select = 1;
  uint32_t ids[2];
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_SPI_SELECT, &select, 1), kNotSupported);
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_FPGA_IDS, nullptr, 0, ids, 8), kNotSupported);
}

TEST_F(Control, SerialNumberWriteChecksThePatternAndUpdatesTheCache) {
  // The accepted form is two digits, a letter and five digits. This sample has M where the
  // accepted one has L, and the next has a letter in place of the second digit. The length of 8
  // leaves out the literal's closing zero.
  EXPECT_EQ(Ioctl(kWriteSerialNumber, "12M34567", 8), kInvalidParameter);
  EXPECT_EQ(Ioctl(kWriteSerialNumber, "1AL34567", 8), kInvalidParameter);
  ASSERT_EQ(Ioctl(kWriteSerialNumber, "21L34567", 8), kSuccess);
  HalvexDriverDeviceInfo info;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_GET_DEVICE_INFO, nullptr, 0, &info, sizeof info), kSuccess);
  EXPECT_EQ(std::string(info.SerialNumber, 8), "21L34567");
  // The serial is held in three places that must agree after a write: the record's own field, the
  // cached image at offset 8, and the card's EEPROM at the same offset.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.EEPROM + 8), 8), "21L34567");
  std::vector<uint8_t> eeprom = card.Eeprom();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&eeprom[8]), 8), "21L34567");
}

}  // namespace
