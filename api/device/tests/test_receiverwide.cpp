// Receiver-wide operations on the simulated receiver: argument checks of the
// EEPROM, flash and control-mode pass-throughs, the DAC refusal and value
// conversion, spectrum compensation and the level-correction factor.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "HalvexAPI.h"
#include "device.h"

using namespace halvex;

namespace {

// A clock that never advances: the simulated streams stay silent.
class StillClock : public IApiClock {
 public:
  int64_t Now() override { return 1000; }
  int64_t Frequency() override { return 1000000; }
  // The requested timeout is ignored: a wait lasts at most 1 ms of real time and adds nothing to
  // Now(), so a loop that waits on this clock turns over quickly without ever seeing time pass.
  DWORD WaitFor(HANDLE event, DWORD) override { return WaitForSingleObject(event, 1); }
};

class ReceiverWide : public ::testing::Test {
 protected:
  // The clock goes in before the device is constructed, so no part of the device starts on another
  // time source.
  void SetUp() override {
    SetApiClock(&clock);
    dev = new TDevice();
    ASSERT_TRUE(dev->Open(nullptr));
  }
  // gtest runs this even when the ASSERT in SetUp fails. The device is released while its clock is
  // still installed; clearing the clock first would change the time source under a live device.
  void TearDown() override {
    dev->Release();
    SetApiClock(nullptr);
  }
  float Factor(uint32_t c) { return dev->Channel(c).Chain.LevelCorrection; }
  // The call under test is evaluated as the argument, so GetLastError here reads the code it left.
  // Keep other API calls out of the space between the two.
  void ExpectError(BOOL result, DWORD code, const char* what) {
    EXPECT_FALSE(result) << what;
    EXPECT_EQ(GetLastError(), code) << what;
  }
  StillClock clock;
  TDevice* dev = nullptr;
};

// Full scale is 2^31: 0.5 gives 0x40000000, while 1.0 would give 2^31, one more than an int32_t
// holds, and so saturates to 0x7FFFFFFF. Anything below -1.0 stops at 0x80000001, and NaN lands
// there too. 1e-10 scales to about 0.2 and becomes 0. The cast to uint32_t lets the table list bit
// patterns.
TEST(DACConversion, ValuesSaturateAndMinusOneIsTheOnlyWayToTheMostNegative) {
  struct {
    float in;
    uint32_t out;
  } cases[] = {{0.0f, 0},          {0.5f, 0x40000000},  {-0.5f, 0xC0000000},      {1.0f, 0x7FFFFFFF},
               {7.0f, 0x7FFFFFFF}, {-1.0f, 0x80000000}, {-1.0001f, 0x80000001}, {-50.0f, 0x80000001},
               {NAN, 0x80000001},  {1e-10f, 0}};
  for (const auto& c : cases) EXPECT_EQ(uint32_t(TDevice::DACConvert(c.in)), c.out) << c.in;
}

TEST_F(ReceiverWide, TheSimulatedReceiverHasNoDACOutput) {
  ExpectError(dev->SetDAC(1), ERROR_NOT_SUPPORTED, "SetDAC");
  // Starts at a value the getter must replace, so reading 0 proves that GetDAC wrote it.
  uint32_t routing = 7;
  ASSERT_TRUE(dev->GetDAC(&routing));
  EXPECT_EQ(routing, 0u);
  EXPECT_TRUE(dev->SetDAC(0x40));  // only the low six bits count: unchanged
  ExpectError(dev->GetDAC(nullptr), ERROR_INVALID_PARAMETER, "GetDAC");
}

TEST_F(ReceiverWide, ArgumentChecksComeBeforeTheDriver) {
  std::vector<uint8_t> buffer(70000);
  // The EEPROM ends at 8192: 8000 + 192 just fits, 193 is one byte too many, and a zero length is
  // accepted even at the end address itself.
  EXPECT_TRUE(dev->ReadEEPROM(8000, buffer.data(), 192));
  ExpectError(dev->ReadEEPROM(8000, buffer.data(), 193), ERROR_INVALID_PARAMETER, "ReadEEPROM 193");
  ExpectError(dev->ReadEEPROM(0, nullptr, 1), ERROR_INVALID_PARAMETER, "ReadEEPROM null");
  EXPECT_TRUE(dev->ReadEEPROM(8192, buffer.data(), 0));
  ExpectError(dev->WriteEEPROM(8191, buffer.data(), 2), ERROR_INVALID_PARAMETER, "WriteEEPROM");
  // Flash writes need both address and length in multiples of 0x100, and the range must end by
  // 0x2000000. Here 0x1FFFF00 + 0x200 gives 0x2000100, which is past it.
  ExpectError(dev->WriteConfigFlash(0x180, buffer.data(), 0x100), ERROR_INVALID_PARAMETER, "flash 0x180");
  ExpectError(dev->WriteConfigFlash(0x100, buffer.data(), 0x80), ERROR_INVALID_PARAMETER, "flash 0x80");
  ExpectError(dev->WriteConfigFlash(0x1FFFF00, buffer.data(), 0x200), ERROR_INVALID_PARAMETER, "flash end");
  ExpectError(dev->WriteConfigFlash(0x100, nullptr, 0x100), ERROR_INVALID_PARAMETER, "flash null");
  // Erasing works in units of 0x10000 under the same end limit: 0x1FF0000 + 0x20000 is 0x2010000.
  ExpectError(dev->EraseConfigFlash(0x8000, 0x10000), ERROR_INVALID_PARAMETER, "erase address");
  ExpectError(dev->EraseConfigFlash(0x10000, 0x8000), ERROR_INVALID_PARAMETER, "erase length");
  ExpectError(dev->EraseConfigFlash(0x1FF0000, 0x20000), ERROR_INVALID_PARAMETER, "erase end");
  // In 32 bits 0xFFFFFFFF + 2 is 1, which a plain comparison of the sum with the flash size would
  // accept.
  ExpectError(dev->ReadConfigFlash(0xFFFFFFFF, buffer.data(), 2), ERROR_INVALID_PARAMETER, "read wraps");
  EXPECT_TRUE(dev->ReadConfigFlash(0x2000000, buffer.data(), 0));
  EXPECT_TRUE(dev->EraseConfigFlash(0x10000, 0));
  ExpectError(dev->SetControlMode(3), ERROR_INVALID_PARAMETER, "mode 3");
  EXPECT_TRUE(dev->SetControlMode(0));  // the current mode: nothing is sent
  uint32_t mode = 9;
  ASSERT_TRUE(dev->GetControlMode(&mode));
  EXPECT_EQ(mode, 0u);
  double scaled;
  uint64_t raw;
  // Both pointers are valid, so this refusal comes from the receiver's state and not from the
  // arguments.
  ExpectError(dev->GetTimestampCounters(&scaled, &raw), ERROR_NOT_READY, "timestamps");
  ExpectError(dev->GetCalibration(nullptr), ERROR_INVALID_PARAMETER, "calibration");
  ExpectError(dev->GetTemperature(nullptr), ERROR_INVALID_PARAMETER, "temperature");
  ExpectError(dev->GetDeviceState(nullptr), ERROR_INVALID_PARAMETER, "state");
  uint32_t t = 0, s = 0;
  EXPECT_TRUE(dev->GetTemperature(&t));
  EXPECT_TRUE(dev->GetDeviceState(&s));
}

TEST_F(ReceiverWide, ExternalReferenceAndBuiltInTestFollowTheReceiver) {
  ExpectError(dev->SetExternalReference(1), ERROR_NOT_SUPPORTED, "external reference");
  ExpectError(dev->SetBuiltInTest(5), ERROR_NOT_SUPPORTED, "built-in test");
  uint32_t on = 7;
  ASSERT_TRUE(dev->GetExternalReference(&on));
  EXPECT_EQ(on, 0u);
  ASSERT_TRUE(dev->GetBuiltInTest(&on));
  EXPECT_EQ(on, 0u);
  // Switching off succeeds where switching on was refused, because off is already the state in
  // force.
  EXPECT_TRUE(dev->SetExternalReference(0));
  EXPECT_TRUE(dev->SetBuiltInTest(0));
}

// The factor is sqrt(0.1) times 10^(dB/20), with dB interpolated from the table. Four entries over
// 25000 Hz lie 6250 Hz apart starting at -12500, so the position is p = (f + 12500) / 6250.
TEST_F(ReceiverWide, CompensationTableSetsTheLevelCorrectionAcrossTheBand) {
  const float root = float(sqrt(0.1));
  for (uint32_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(Factor(c), root);  // the simulation's calibration is 0 dB
  // With shift and demodulator frequency at zero, channel 0 sits at the centre of the band until
  // its DDC2 frequency is moved.
  ASSERT_TRUE(dev->SetDemodulatorFilterShift(0, 0));
  ASSERT_TRUE(dev->SetDemodulatorFrequency(0, 0));
  ASSERT_TRUE(dev->SetDDC2Frequency(1, -12500));  // the lower edge of type 0 (25000 samples/s)
  const float table[4] = {0, 6, 12, 18};
  ASSERT_TRUE(dev->SetSpectrumCompensation(table, 4));
  EXPECT_NEAR(Factor(0), pow(10.0, 0.6) * sqrt(0.1), 1e-6);  // p = 2 at the centre
  // Channel 1 is at p = 0, where the entry is 0 dB, so its factor equals the one without a table.
  EXPECT_FLOAT_EQ(Factor(1), root);
  // Half-way between entries 2 and 3: 15 dB.
  ASSERT_TRUE(dev->SetDDC2Frequency(0, 3125));
  // p = (3125 + 12500) / 6250 = 2.5, and 15 dB / 20 is the exponent 0.75.
  EXPECT_NEAR(Factor(0), pow(10.0, 0.75) * sqrt(0.1), 1e-6);
  // At or beyond the last entry: 18 dB.
  ASSERT_TRUE(dev->SetDemodulatorFrequency(2, 9000));
  // From 6250 Hz upwards p is 3 or more and there is no next entry to interpolate towards, so the
  // last one holds.
  EXPECT_NEAR(Factor(2), pow(10.0, 0.9) * sqrt(0.1), 1e-6);
  // Removing the table goes back to the receiver's calibration.
  ASSERT_TRUE(dev->SetSpectrumCompensation(nullptr, 0));
  for (uint32_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(Factor(c), root);
  EXPECT_TRUE(dev->SetSpectrumCompensation(nullptr, 0));  // nothing stored: nothing to do
}

TEST_F(ReceiverWide, ACompensationCountWhoseBytesCannotExistIsRefused) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "only the 32-bit build's sizes wrap";
  const float table[4] = {1, 2, 3, 4};
  // 0x40000001 floats take 0x100000004 bytes, which wraps to 4 in a 32-bit size and would pass for
  // a table of one entry.
  ExpectError(dev->SetSpectrumCompensation(table, 0x40000001u), ERROR_INVALID_PARAMETER, "huge count");
  // A refused table must leave the earlier correction in force.
  EXPECT_FLOAT_EQ(Factor(0), float(sqrt(0.1)));
}

}  // namespace
