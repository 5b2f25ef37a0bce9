// The spectrum buffer on the DSP library itself: "ruzodu.dll" loaded by name
// from the program folder, as the start-up loads it, its "CreateInstance"
// in the program-wide pointer. A tone lands in its bin at its level in dB of
// full scale, real and I/Q, in every sample format and both FFT kinds.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "myfftbuffer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kSize = 1024;
constexpr uint32_t kRate = 48000;

class TLibrary : public ::testing::Environment {
 public:
  void SetUp() override {
    module = LoadLibraryA("ruzodu.dll");
    ASSERT_NE(module, nullptr) << "ruzodu.dll beside the test";
    gRuzOduCreateInstance =
        reinterpret_cast<PRUZODU_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(module, "CreateInstance")));
    ASSERT_NE(gRuzOduCreateInstance, nullptr);
  }
  void TearDown() override {
    gRuzOduCreateInstance = nullptr;
    if (module) FreeLibrary(module);
  }

 private:
  HMODULE module = nullptr;
};
const auto* const gLibrary = ::testing::AddGlobalTestEnvironment(new TLibrary);

struct TLast : TmyBufferCallback {
  std::vector<float> spectrum;
  void OnSpectrumReady(TmySpectrumBuffer*, float* s, uint32_t count) override { spectrum.assign(s, s + count); }
};

// One frame of a sum of complex tones {amplitude of full scale, bin}: the
// real part only for one channel, I/Q pairs for two, in the sample format.
struct TTone {
  double amplitude;
  int bin;
};
std::vector<uint8_t> Frame(int32_t format, uint32_t channels, std::initializer_list<TTone> tones) {
  const size_t sampleBytes = format == 0 ? 2 : 4;
  std::vector<uint8_t> bytes(kSize * channels * sampleBytes);
  const double fullScale = format == 0 ? 32768.0 : format == 1 ? 2147483648.0 : 1.0;
  for (uint32_t n = 0; n < kSize; ++n) {
    double v[2] = {0, 0};
    for (const TTone& t : tones) {
      const double phase = 2 * kPi * t.bin * double(n) / kSize + 0.3;
      v[0] += t.amplitude * std::cos(phase);
      v[1] += t.amplitude * std::sin(phase);
    }
    for (uint32_t c = 0; c < channels; ++c) {
      uint8_t* at = bytes.data() + (size_t(n) * channels + c) * sampleBytes;
      const double x = v[c] * fullScale;
      if (format == 0) {
        const int16_t s = int16_t(std::lround(x));
        std::memcpy(at, &s, 2);
      } else if (format == 1) {
        const int32_t s = int32_t(std::llround(x));
        std::memcpy(at, &s, 4);
      } else {
        const float s = float(x);
        std::memcpy(at, &s, 4);
      }
    }
  }
  return bytes;
}

struct TStandInCase {
  const char* name;
  int32_t format;
  uint32_t channels;
  int32_t kind;
};

class SpectrumBufferOnTheLibrary : public ::testing::TestWithParam<TStandInCase> {};

}  // namespace

TEST_P(SpectrumBufferOnTheLibrary, AToneLandsInItsBinAtItsLevel) {
  const TStandInCase& c = GetParam();
  TmySpectrumBuffer buffer(kSize, kRate, c.format, c.channels, 20, c.kind);
  ASSERT_EQ(buffer.GetFault(), SPECTRUM_FAULT_NONE);
  TLast last;
  buffer.SetCallback(&last);
  buffer.SetEnabled(1);
  // Real: bin 100 at half of full scale, -6.02 dB. I/Q: +100 bins at half
  // scale and -200 bins at a quarter (-12.04 dB), from -rate/2 up, so 0 Hz
  // is bin 512.
  const auto frame = c.channels == 1 ? Frame(c.format, 1, {{0.5, 100}})
                                     : Frame(c.format, 2, {{0.5, 100}, {0.25, -200}});
  buffer.AddSamples(frame.data(), kSize);
  ASSERT_EQ(last.spectrum.size(), kSize * c.channels / 2);
  struct TPeak {
    uint32_t bin;
    double dB;
  };
  const std::vector<TPeak> peaks = c.channels == 1 ? std::vector<TPeak>{{100, -6.0206}}
                                                   : std::vector<TPeak>{{612, -6.0206}, {312, -12.0412}};
  for (const TPeak& p : peaks) EXPECT_NEAR(last.spectrum[p.bin], p.dB, 0.05) << "bin " << p.bin;
  for (uint32_t i = 0; i < last.spectrum.size(); ++i) {
    bool nearPeak = false;
    for (const TPeak& p : peaks) nearPeak = nearPeak || (i + 8 > p.bin && i < p.bin + 8);
    if (!nearPeak) {
      ASSERT_LT(last.spectrum[i], -80.0f) << "bin " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SpectrumBufferOnTheLibrary,
                         ::testing::Values(TStandInCase{"Int16Real", 0, 1, 0}, TStandInCase{"Int16IQ", 0, 2, 0},
                                           TStandInCase{"Int32Real", 1, 1, 1}, TStandInCase{"Int32IQ", 1, 2, 1},
                                           TStandInCase{"Int32IQSingle", 1, 2, 0},
                                           TStandInCase{"FloatReal", 2, 1, 0}, TStandInCase{"FloatIQ", 2, 2, 0},
                                           TStandInCase{"FloatIQPrecise", 2, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpectrumBufferOnTheLibrarySizes, ASizeTheLibraryRefusesStopsTheSpectraAndAGoodOneResumesThem) {
  TmySpectrumBuffer buffer(kSize, kRate, 2, 2, 20, 0);
  TLast last;
  buffer.SetCallback(&last);
  buffer.SetEnabled(1);
  buffer.SetFFTSize(1000);  // not a power of two
  EXPECT_EQ(buffer.GetFault(), SPECTRUM_FAULT_BAD_SIZE);
  const auto frame = Frame(2, 2, {{0.5, 100}});
  buffer.AddSamples(frame.data(), kSize);
  EXPECT_TRUE(last.spectrum.empty());
  buffer.SetFFTSize(kSize);
  EXPECT_EQ(buffer.GetFault(), SPECTRUM_FAULT_NONE);
  buffer.AddSamples(frame.data(), kSize);
  ASSERT_EQ(last.spectrum.size(), kSize);
  EXPECT_NEAR(last.spectrum[612], -6.0206, 0.05);
}
