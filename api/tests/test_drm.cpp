// DRM decoding as a host program sees it through HalvexAPI.dll on the
// simulated receiver: three channels in DRM mode run three 32-bit decoding
// processes (in both library builds), whose audio reaches every channel's
// taps and whose status reaches GetDemodulatorState code 5.
#include <gtest/gtest.h>

#include <math.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "HalvexAPI.h"
#include "HalvexDRMPipe.h"
#include "tests/drmtestdecoder.h"

namespace {

using namespace halvex;

// Tap 0 of each channel; `ready` once every channel has `target` samples.
class Taps : public IHalvexDeviceCallback {
 public:
  ~Taps() { CloseHandle(ready); }
  void Halvex_IFCallback(IHalvexDevice*, const int16_t*, uint32_t, uint16_t, uint32_t) override {}
  void Halvex_DDC1StreamCallback(IHalvexDevice*, const void*, uint32_t, uint32_t) override {}
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) override { return FALSE; }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t) override {}
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t, float, float) override {}
  // Blocks are appended whole until a channel reaches target, so a channel may end slightly above
  // it. The lock covers all three vectors because the check spans every channel. Setting the event
  // again on later blocks changes nothing, since it is manual reset.
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t c, uint32_t type, const float* x, uint32_t n) override {
    if (type != 0 || c >= 3) return;
    std::lock_guard<std::mutex> g(m);
    if (audio[c].size() < target) audio[c].insert(audio[c].end(), x, x + n);
    bool all = true;
    for (const auto& a : audio) all = all && a.size() >= target;
    if (all) SetEvent(ready);
  }
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float*, uint32_t) override { return FALSE; }

  std::mutex m;
  std::vector<float> audio[3];
  // 24576 samples are 0.512 s at 48000 Hz, exactly 512 periods of the 1000 Hz tone, so Amplitude
  // measures it without an error from a cut period.
  size_t target = 3 * 8192;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

// Amplitude of the f Hz component of 48000 Hz samples.
double Amplitude(const std::vector<float>& x, double f) {
  double re = 0, im = 0;
  for (size_t k = 0; k < x.size(); ++k) {
    const double ph = 2 * M_PI * f * double(k) / 48000;
    re += x[k] * cos(ph);
    im += x[k] * sin(ph);
  }
  return 2 * hypot(re, im) / double(x.size());
}

TEST(LibraryDRM, ThreeChannelsDecodeInThreeProcessesOfThe32BitProgram) {
  drmtest::TDecoderInstall install("LibraryDRM");
  // The script has to be installed and registered before a channel enters DRM mode, because that
  // is when the decoding processes start.
  ASSERT_TRUE(install.Install("tone 1000 16384 8192\nvalid-from 1\nflags 1 0 0 0\nlabel Halvex FM\n"));
  ASSERT_TRUE(install.Register());
  HMODULE library = LoadLibraryA("HalvexAPI.dll");
  ASSERT_NE(library, nullptr);
  auto create = reinterpret_cast<PHALVEX_CREATE_INSTANCE>(
      reinterpret_cast<void*>(GetProcAddress(library, "CreateInstance")));
  ASSERT_NE(create, nullptr);
  void* made = nullptr;
  ASSERT_TRUE(create(IID_IHalvexDevice, &made));
  IHalvexDevice* dev = static_cast<IHalvexDevice*>(made);
  Taps taps;
  ASSERT_TRUE(dev->Open(nullptr));
  ASSERT_TRUE(dev->SetPower(1));
  dev->SetCallback(&taps);
  ASSERT_TRUE(dev->SetDDC1(3));  // DDC2 at 50000 Hz
  for (uint32_t c = 0; c < 3; ++c) ASSERT_TRUE(dev->SetDemodulatorMode(c, DEMODULATOR_MODE_DRM)) << c;
  const std::vector<DWORD> decoders = drmtest::DecodingProcesses();
  // Counted before any stream is started: choosing the mode alone must have launched one process
  // per channel.
  ASSERT_EQ(decoders.size(), 3u);
  for (DWORD pid : decoders) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    ASSERT_NE(p, nullptr);
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(p, &wow64));
    // IsWow64Process reports TRUE only for a 32-bit process on 64-bit Windows, so this check needs
    // a 64-bit system.
    EXPECT_TRUE(wow64) << "the decoding program is the 32-bit one";
    CloseHandle(p);
  }
  ASSERT_TRUE(dev->StartDDC1(1024));
  for (uint32_t c = 0; c < 3; ++c) {
    ASSERT_TRUE(dev->StartDDC2(c, 1024)) << c;
    ASSERT_TRUE(dev->StartAudio(c, 1024)) << c;
  }
  ASSERT_EQ(WaitForSingleObject(taps.ready, 60000), WAIT_OBJECT_0);
  std::vector<uint8_t> raw(sizeof(HalvexDRMStatus));
  ASSERT_TRUE(dev->GetDemodulatorState(1, DEMODULATOR_STATE_DRM_STATUS, raw.data(), uint32_t(raw.size())));
  ASSERT_TRUE(dev->StopDDC1());
  {
    std::lock_guard<std::mutex> g(taps.m);
    for (uint32_t c = 0; c < 3; ++c) {
      const std::vector<float>& a = taps.audio[c];
      // 24576 is 16384 + 8192, the two levels in the script's tone line. Divided by 65536 it gives
      // 0.375, the mean of the two as fractions of 32768.
      EXPECT_NEAR(Amplitude(a, 1000), 24576.0 / 65536, 2e-3) << c;
    }
  }
  HalvexDRMStatus status;
  memcpy(&status, raw.data(), sizeof status);
  EXPECT_EQ(status.Valid, 1u);
  // The label and the first service's flag must come back as the script gave them, although only
  // channel 1 was asked.
  EXPECT_STREQ(status.Label, L"Halvex FM");
  EXPECT_EQ(status.Services[0].Flags, 1);
  // taps lives on this stack, so it is detached before the device is released.
  dev->SetCallback(nullptr);
  EXPECT_EQ(dev->Release(), 0u);
  // There is no wait here: the decoding processes must already be gone when the last Release
  // returns.
  EXPECT_TRUE(drmtest::DecodingProcesses().empty());
}

}  // namespace
