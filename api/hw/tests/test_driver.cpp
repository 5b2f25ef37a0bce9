// The driver access base: the factory's refusal of a mismatched kernel
// driver (through the message-box hook), the power and stream rules of the
// non-virtual operations, and the wide-band path from input blocks to the
// device's DDC2 blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apicore.h"
#include "driverdemo.h"

using namespace halvex;

namespace {

class Owner : public TDriverOwner {
 public:
  void ProcessDDC1Block(const void*, uint32_t) override {}
  void QueueAuxDDC1Block(const int32_t*, uint32_t) override {}
  void QueueWidebandBlock(const float* block, uint32_t pairs) override {
    std::lock_guard<std::mutex> g(m);
    widebandBlocks++;
    widebandPairs = pairs;
    wideband.insert(wideband.end(), block, block + 2 * pairs);
    if (widebandBlocks == widebandTarget) SetEvent(widebandDone);
  }
  uint32_t ActiveDDC1Stream() override { return 0; }
  void DeliverIFBlock(const int16_t*, uint32_t, uint16_t, uint32_t) override {}

  std::mutex m;
  int widebandBlocks = 0, widebandTarget = -1;
  uint32_t widebandPairs = 0;
  std::vector<float> wideband;
  HANDLE widebandDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

// --- the factory ------------------------------------------------------------------

struct Prompt {
  int calls = 0;
  std::string text, caption;
  UINT type = 0;
};
Prompt gPrompt;
int RecordPrompt(HWND, const char* text, const char* caption, UINT type) {
  gPrompt.calls++;
  gPrompt.text = text;
  gPrompt.caption = caption;
  gPrompt.type = type;
  return IDOK;
}

struct Factory : ::testing::Test {
  void SetUp() override {
    gPrompt = Prompt{};
    SetMessageBoxHook(&RecordPrompt);
  }
  void TearDown() override { SetMessageBoxHook(nullptr); }
  Owner owner;
};

TEST_F(Factory, APathThatDoesNotOpenFailsWithTheOpensErrorAndNoPrompt) {
  SetLastError(0);
  EXPECT_EQ(TDriver::Create(&owner, "C:\\no such folder\\no such device"), nullptr);
  const DWORD err = GetLastError();
  EXPECT_TRUE(err == ERROR_PATH_NOT_FOUND || err == ERROR_FILE_NOT_FOUND) << err;
  EXPECT_EQ(gPrompt.calls, 0);
}

// A plain file opens like a device path but answers no control code: the
// interface-version request fails, which the factory treats as a driver of
// another release.
TEST_F(Factory, ADriverThatDoesNotAnswerItsVersionIsRefusedWithOnePrompt) {
  char dir[MAX_PATH], path[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, dir), 0u);
  ASSERT_NE(GetTempFileNameA(dir, "hvx", 0, path), 0u);
  SetLastError(0);
  EXPECT_EQ(TDriver::Create(&owner, path), nullptr);
  EXPECT_EQ(GetLastError(), kErrorInvalidDriver);
  DeleteFileA(path);  // also shows that the factory closed its handle
  EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(gPrompt.calls, 1);
  EXPECT_EQ(gPrompt.text,
            "Mismatched Halvex device driver detected.\nPlease be sure both driver and API are from the same release.");
  EXPECT_EQ(gPrompt.caption, "HalvexAPI");
  EXPECT_EQ(gPrompt.type, static_cast<UINT>(MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST));
}

// --- power and stream rules of the base ----------------------------------------------

// The simulated receiver with its stream and power slots counted in call
// order; its wide-band thread holds every input block until it is stopped.
class Counted : public TDriverDemo {
 public:
  explicit Counted(TDriverOwner* owner) : TDriverDemo(owner) { ReadDeviceInfo(); }
  DWORD StopOutput() override {
    calls.push_back("StopOutput");
    return TDriverDemo::StopOutput();
  }
  DWORD SwitchPower(bool on) override {
    calls.push_back(on ? "SwitchPower(1)" : "SwitchPower(0)");
    return switchResult;
  }
  DWORD StartDDC1Stream(TDriverStream* s) override {
    calls.push_back("StartDDC1Stream");
    return TDriverDemo::StartDDC1Stream(s);
  }
  void StopDDC1Stream(TDriverStream* s) override {
    calls.push_back("StopDDC1Stream");
    TDriverDemo::StopDDC1Stream(s);
  }
  DWORD RunDDC1Stream(TDriverStream* s) override {
    SetEvent(s->StartedEvent);
    CloseHandle(s->StartedEvent);
    s->StartedEvent = nullptr;
    WaitForSingleObject(s->Thread.StopEvent(), INFINITE);
    return 0;
  }
  DWORD RunWidebandStream() override {
    WaitForSingleObject(Wideband.Thread.StopEvent(), INFINITE);
    return 0;
  }
  std::vector<std::string> calls;
  DWORD switchResult = 0;
};

struct Base : ::testing::Test {
  void TearDown() override { driver.SetPower(0); }
  Owner owner;
  Counted driver{&owner};
};

TEST_F(Base, PowerOffStopsTheOutputStreamOnceThenSwitches) {
  ASSERT_TRUE(driver.SetPower(1));
  driver.calls.clear();
  EXPECT_TRUE(driver.SetPower(1));  // already on: nothing is called
  EXPECT_TRUE(driver.calls.empty());
  ASSERT_TRUE(driver.SetPower(0));
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"StopOutput", "SwitchPower(0)"}));
  EXPECT_EQ(driver.Powered, 0u);
}

TEST_F(Base, AFailedSwitchKeepsThePowerStateAndReportsItsCode) {
  driver.switchResult = ERROR_GEN_FAILURE;
  driver.PowerLost = 1;
  EXPECT_FALSE(driver.SetPower(1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(driver.Powered, 0u);
  EXPECT_EQ(driver.PowerLost.load(), 0u);  // cleared on every change attempt
}

TEST_F(Base, StartDDC1RestartsOnlyForAnotherTypeOrLength) {
  ASSERT_TRUE(driver.SetPower(1));
  driver.calls.clear();
  ASSERT_TRUE(driver.StartDDC1(0, 3, 1024));
  ASSERT_TRUE(driver.StartDDC1(0, 3, 1024));
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"StartDDC1Stream"}));
  ASSERT_TRUE(driver.StartDDC1(0, 3, 2048));
  ASSERT_TRUE(driver.StartDDC1(0, 4, 2048));
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"StartDDC1Stream", "StopDDC1Stream", "StartDDC1Stream",
                                                    "StopDDC1Stream", "StartDDC1Stream"}));
  EXPECT_EQ(driver.Streams[0].SampleRate, 62500u);
  EXPECT_EQ(driver.Streams[0].SamplesPerBlock, 2048u);
  EXPECT_TRUE(driver.StopDDC1(0));
  EXPECT_TRUE(driver.StopDDC1(0));  // stopping a stopped stream still succeeds
  EXPECT_EQ(driver.Streams[0].Running.load(), 0);
}

TEST_F(Base, WidebandAndStreamOneExcludeEachOther) {
  ASSERT_TRUE(driver.SetPower(1));
  ASSERT_TRUE(driver.StartWideband(22, 4000, 400));
  EXPECT_FALSE(driver.StartDDC1(1, 19, 1024));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_TRUE(driver.StartDDC1(0, 0, 1024));  // stream 0 may run beside it
  ASSERT_TRUE(driver.SetPower(0));
  EXPECT_EQ(driver.Wideband.Running, 0);
  EXPECT_EQ(driver.Streams[0].Running.load(), 0);
}

// The sample streams run above normal priority, the IF display stream at
// normal priority.
TEST_F(Base, StreamThreadsRunAtTheirPriorities) {
  ASSERT_TRUE(driver.SetPower(1));
  ASSERT_TRUE(driver.StartDDC1(0, 0, 1024));
  ASSERT_TRUE(driver.StartWideband(22, 4000, 400));
  ASSERT_TRUE(driver.StartIF(1000));
  EXPECT_EQ(GetThreadPriority(driver.Streams[0].Thread.Handle()), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_EQ(GetThreadPriority(driver.Wideband.Thread.Handle()), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_EQ(GetThreadPriority(driver.IFThread.Handle()), THREAD_PRIORITY_NORMAL);
  ASSERT_TRUE(driver.SetPower(0));
  EXPECT_FALSE(driver.Streams[0].Thread.Running());
  EXPECT_FALSE(driver.Wideband.Thread.Running());
  EXPECT_FALSE(driver.IFThread.Running());
}

TEST_F(Base, PushingWidebandInputWaitsForAFreeBufferOrTheStopEvent) {
  ASSERT_TRUE(driver.SetPower(1));
  ASSERT_TRUE(driver.StartWideband(22, 64, 16));
  std::vector<int16_t> block(128, 7);
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(driver.PushWidebandInput(block.data(), stop));
  ASSERT_TRUE(driver.PushWidebandInput(block.data(), stop));
  EXPECT_EQ(driver.Wideband.FilledRing.Count(), 2u);
  // Both buffers are held: a set stop event ends the wait at once.
  SetEvent(stop);
  EXPECT_FALSE(driver.PushWidebandInput(block.data(), stop));
  ResetEvent(stop);
  // A buffer coming back releases a waiting producer.
  std::atomic<int> pushed{-1};
  std::thread producer([&] { pushed = driver.PushWidebandInput(block.data(), stop) ? 1 : 0; });
  void* back = driver.Wideband.FilledRing.Pop();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<int16_t*>(back)[0], 7);
  driver.Wideband.FreeRing.Push(back);
  producer.join();
  EXPECT_EQ(pushed, 1);
  CloseHandle(stop);
}

// --- the simulated wide-band path -------------------------------------------------------

// Amplitude of the tone at `hz` in float I/Q pairs at `rate`.
double Amplitude(const float* iq, size_t pairs, double hz, double rate) {
  std::complex<double> acc = 0;
  for (size_t k = 0; k < pairs; ++k)
    acc += std::complex<double>(iq[2 * k], iq[2 * k + 1]) * std::polar(1.0, -2 * M_PI * hz * double(k) / rate);
  return std::abs(acc) / double(pairs);
}

// Type 22 (4 MHz): the device stage takes it to 200 kHz, host stage 1 to
// 80 kHz. A tone 1000 Hz above the wide-band frequency comes out at +1000 Hz.
TEST(WidebandPath, InputBlocksBecomeDDC2BlocksAtEightyKilohertz) {
  struct Case {
    uint32_t frequency;  // wide-band frequency
    double toneHz;       // tone in the input
    double outHz;        // where it must appear
  } cases[] = {{0, 1000, 1000}, {3000, 4000, 1000}, {0, -2000, -2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toneHz);
    Owner owner;
    std::unique_ptr<TDriver> driver(TDriver::Create(&owner, nullptr));
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->SetPower(1));
    ASSERT_TRUE(driver->SetWidebandFrequency(c.frequency));
    const uint32_t in = 20000, out = 400;  // 20000 pairs -> 1000 -> 400
    ASSERT_TRUE(driver->StartWideband(22, in, out));
    const int blocks = 40;
    owner.widebandTarget = blocks;
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<int16_t> block(2 * in);
    for (int b = 0; b < blocks; ++b) {
      for (uint32_t k = 0; k < in; ++k) {
        double ph = 2 * M_PI * c.toneHz * double(b * in + k) / 4000000.0;
        block[2 * k] = static_cast<int16_t>(lround(16384 * cos(ph)));
        block[2 * k + 1] = static_cast<int16_t>(lround(16384 * sin(ph)));
      }
      ASSERT_TRUE(driver->PushWidebandInput(block.data(), stop));
    }
    ASSERT_EQ(WaitForSingleObject(owner.widebandDone, 20000), WAIT_OBJECT_0);
    driver->SetPower(0);
    CloseHandle(stop);
    std::lock_guard<std::mutex> g(owner.m);
    EXPECT_EQ(owner.widebandBlocks, blocks);
    EXPECT_EQ(owner.widebandPairs, out);
    // The second half, after the filters have filled.
    const size_t half = owner.wideband.size() / 4;
    const float* tail = owner.wideband.data() + 2 * half;
    EXPECT_NEAR(Amplitude(tail, half, c.outHz, 80000), 0.5, 0.02);
    EXPECT_LT(Amplitude(tail, half, -c.outHz, 80000), 0.01);
  }
}

}  // namespace
