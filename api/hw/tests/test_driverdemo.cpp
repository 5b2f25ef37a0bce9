// The simulated receiver: its slot answers, the signal it synthesises, the
// pacing of its DDC1 stream under a driven clock, and the driver base rules.
#include <gtest/gtest.h>

#include <atomic>
#include <complex>
#include <cmath>
#include <mutex>
#include <vector>

#include "apicore.h"
#include "driverdemo.h"

using namespace halvex;

namespace {

// A clock a test drives: every wait advances time by the waited span, so a
// DDC1 thread sees exactly `step` ms per pass until `limit` passes are done.
class SteppedClock : public IApiClock {
 public:
  ~SteppedClock() override { CloseHandle(done); }
  int64_t Now() override { return now_.load(); }
  int64_t Frequency() override { return 1000; }  // ticks are milliseconds
  DWORD WaitFor(HANDLE event, DWORD ms) override {
    if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    if (passes_.fetch_add(1) >= limit) {
      SetEvent(done);
      return WaitForSingleObject(event, INFINITE);
    }
    now_ += ms;
    return WAIT_TIMEOUT;
  }
  std::atomic<int64_t> now_{0};
  std::atomic<int> passes_{0};
  int limit = 0;
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

class Owner : public TDriverOwner {
 public:
  void ProcessDDC1Block(const void* block, uint32_t pairs) override {
    std::lock_guard<std::mutex> g(m);
    blocks++;
    const int32_t* b = static_cast<const int32_t*>(block);
    last.assign(b, b + pairs * 2);
  }
  void QueueAuxDDC1Block(const int32_t*, uint32_t) override { aux++; }
  void QueueWidebandBlock(const float*, uint32_t) override { wideband++; }
  uint32_t ActiveDDC1Stream() override { return 0; }
  void DeliverIFBlock(const int16_t* block, uint32_t count, uint16_t peak, uint32_t rate) override {
    std::lock_guard<std::mutex> g(m);
    ifBlocks++;
    ifBlock.assign(block, block + count);
    ifPeak = peak;
    ifRate = rate;
  }
  std::mutex m;
  int ifBlocks = 0;
  std::vector<int16_t> ifBlock;
  uint16_t ifPeak = 0;
  uint32_t ifRate = 0;
  int blocks = 0, aux = 0, wideband = 0;
  std::vector<int32_t> last;
};

struct Demo : ::testing::Test {
  void SetUp() override {
    driver.reset(static_cast<TDriverDemo*>(TDriver::Create(&owner, nullptr)));
    ASSERT_NE(driver, nullptr);
  }
  void TearDown() override {
    if (driver) driver->SetPower(0);
    SetApiClock(nullptr);
  }
  // Declared first so that it outlives the driver's threads, which TearDown
  // stops even when a test ends early.
  SteppedClock clock;
  Owner owner;
  std::unique_ptr<TDriverDemo> driver;
};

TEST_F(Demo, SlotsAnswerAsAReceiverWithoutHardware) {
  EXPECT_TRUE(driver->IsDemo());
  EXPECT_STREQ(driver->Info.SerialNumber, "DEMO  ");
  EXPECT_EQ(driver->SetControlMode(0), 0u);
  EXPECT_EQ(driver->SetControlMode(1), 50u);
  EXPECT_EQ(driver->SetExternalReference(1), 50u);
  EXPECT_EQ(driver->StartOutput(), 50u);
  EXPECT_FALSE(driver->ReadFlash(0, nullptr, 0));
  EXPECT_EQ(GetLastError(), 50u);
  uint8_t eeprom[16];
  memset(eeprom, 0xAA, sizeof eeprom);
  EXPECT_TRUE(driver->ReadEEPROM(100, eeprom, 16));
  for (uint8_t b : eeprom) EXPECT_EQ(b, 0);
  EXPECT_TRUE(driver->GetPower());  // connected whether powered or not
}

TEST_F(Demo, StreamsNeedPowerAndStreamOneExcludesWideband) {
  EXPECT_FALSE(driver->StartIF(10));
  EXPECT_EQ(GetLastError(), 21u);
  ASSERT_TRUE(driver->SetPower(1));
  EXPECT_TRUE(driver->SetPower(1));
  EXPECT_FALSE(driver->StartWideband(21, 1024, 256));
  EXPECT_EQ(GetLastError(), 87u);
  clock.limit = 0;  // the first wait already holds the thread: no blocks
  SetApiClock(&clock);
  ASSERT_TRUE(driver->StartDDC1(1, 19, 1024));
  EXPECT_FALSE(driver->StartWideband(22, 1024, 256));
  EXPECT_EQ(GetLastError(), 170u);
  ASSERT_TRUE(driver->SetPower(0));
  EXPECT_EQ(driver->Streams[1].Running.load(), 0);
}

TEST(DemoNoise, ClaimingARunEqualsSteppingOneAtATime) {
  ResetDemoNoise();
  std::vector<int32_t> run(1000);
  DemoNoise(run.data(), 1000);
  uint32_t x = 0xAA55;
  for (int i = 0; i < 1000; ++i) {
    x = x * 214013u + 2531011u;
    ASSERT_EQ(run[i], static_cast<int32_t>((x >> 16) & 0x7FFF) - 16384) << i;
  }
}

TEST(DemoPack, SixteenBitValuesRoundToNearestHalvesUp) {
  int32_t v[6] = {65536 * 3, 65536 * 3 + 32768, 65536 * 3 + 32767, -65536, -32768, 0x7FFFFFFF};
  PackInt32To16(v, 6);
  const int16_t* s = reinterpret_cast<const int16_t*>(v);
  EXPECT_EQ(s[0], 3);
  EXPECT_EQ(s[1], 4);
  EXPECT_EQ(s[2], 3);
  EXPECT_EQ(s[3], -1);
  EXPECT_EQ(s[4], 0);
  EXPECT_EQ(s[5], 32767);
}

// Amplitude of the tone at `hz` in a 32-bit I/Q record at `rate`.
double Amplitude(const std::vector<int32_t>& iq, double hz, double rate) {
  std::complex<double> acc = 0;
  size_t n = iq.size() / 2;
  for (size_t k = 0; k < n; ++k)
    acc += std::complex<double>(iq[2 * k], iq[2 * k + 1]) * std::polar(1.0, -2 * M_PI * hz * double(k) / rate);
  return std::abs(acc) / double(n) / 2147483648.0;
}

TEST_F(Demo, DDC1BlocksCarryTheCarriersInBandOnly) {
  struct Case {
    uint32_t centre;
    double expected[3];  // at -1000, 0, +1000 Hz
  } cases[] = {{15000000, {1.0 / 256, 1.0 / 64, 1.0 / 256}}, {14900000, {0, 0, 0}}};
  for (const Case& c : cases) {
    TDriverStream& s = driver->Streams[0];
    s.DDCType = 0;
    s.SampleRate = 25000;
    s.Bandwidth = 20000;
    s.BitsPerSample = 32;
    s.SamplesPerBlock = 25000;
    s.Frequency = c.centre;
    dsp::TOscillator osc[3];
    for (auto& o : osc) {
      o.SampleRate = 25000;
      o.Frequency = 0;
      o.Retune(true);
    }
    bool inBand[3] = {};
    uint32_t lf = 0, li = 0;
    bool tuned = false;
    std::vector<int32_t> block(50000);
    driver->ProduceDDC1Block(&s, block.data(), osc, inBand, &lf, &li, &tuned);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(Amplitude(block, -1000.0 + 1000.0 * k, 25000), c.expected[k], 2e-4) << c.centre << " " << k;
    int32_t mx = 0;
    for (int32_t v : block) mx = std::max(mx, std::abs(v));
    if (c.expected[1] == 0) {
      EXPECT_LE(mx, 262144);  // noise only
    }
  }
}

TEST_F(Demo, DDC1PacingDeliversExactlyTheElapsedSamples) {
  clock.limit = 200;  // 200 passes of 5 ms: one second
  SetApiClock(&clock);
  ASSERT_TRUE(driver->SetPower(1));
  ASSERT_TRUE(driver->StartDDC1(0, 3, 1000));  // 50000 pairs per second
  ASSERT_EQ(WaitForSingleObject(clock.done, 10000), WAIT_OBJECT_0);
  driver->StopDDC1(0);
  std::lock_guard<std::mutex> g(owner.m);
  EXPECT_EQ(owner.blocks, 50);
  EXPECT_EQ(owner.aux, 0);
}

// The first IF block is the noise generator's next 65536 values shifted down
// by 11, added to the carrier table with 16-bit wrap-around.
TEST_F(Demo, IFBlockIsNoiseOverTheCarrierTable) {
  clock.limit = 1;  // exactly one block
  SetApiClock(&clock);
  ASSERT_TRUE(driver->SetPower(1));
  ResetDemoNoise();
  ASSERT_TRUE(driver->StartIF(20));
  ASSERT_EQ(WaitForSingleObject(clock.done, 10000), WAIT_OBJECT_0);
  driver->StopIFStream();
  std::lock_guard<std::mutex> g(owner.m);
  ASSERT_GE(owner.ifBlocks, 1);
  ASSERT_EQ(owner.ifBlock.size(), 65536u);
  EXPECT_EQ(owner.ifPeak, 1000u);
  EXPECT_EQ(owner.ifRate, 100000000u);
  uint32_t x = 0xAA55;
  int mismatches = 0;
  for (uint32_t n = 0; n < 65536; ++n) {
    double t = 127 * cos(2 * M_PI * 14999000.0 * n * 1e-8) + 511 * cos(2 * M_PI * 15000000.0 * n * 1e-8) +
               127 * cos(2 * M_PI * 15001000.0 * n * 1e-8);
    x = x * 214013u + 2531011u;
    const int32_t noise = static_cast<int32_t>((x >> 16) & 0x7FFF) - 16384;
    const int16_t want = static_cast<int16_t>(static_cast<int16_t>(t) + (noise >> 11));
    if (owner.ifBlock[n] != want && ++mismatches <= 5) ADD_FAILURE() << "sample " << n;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Demo, StoppingTheIFStreamEndsItsThreadAndFreesItsMemory) {
  ASSERT_TRUE(driver->SetPower(1));
  ASSERT_TRUE(driver->StartIF(1000));
  EXPECT_NE(driver->IFMemory, nullptr);
  driver->StopIFStream();  // within the current wait
  EXPECT_EQ(driver->IFMemory, nullptr);
  EXPECT_EQ(driver->IFRunning, 0);
}

TEST_F(Demo, WidebandOutputIsReblockedToTheOutputLength) {
  ASSERT_TRUE(driver->SetPower(1));
  ASSERT_TRUE(driver->StartWideband(22, 4000, 400));
  // Hand-fed output at the device-stage rate: bypass the host stages.
  driver->Wideband.Stage1Runs = false;
  std::vector<float> block(2 * 300, 0.25f);
  driver->DeliverWidebandOutput(block.data(), 300);
  EXPECT_EQ(owner.wideband, 0);
  EXPECT_EQ(driver->Wideband.OutputFill, 300u);
  driver->DeliverWidebandOutput(block.data(), 100);
  EXPECT_EQ(owner.wideband, 1);
  EXPECT_EQ(driver->Wideband.OutputFill, 0u);
  driver->SetPower(0);
}

}  // namespace
