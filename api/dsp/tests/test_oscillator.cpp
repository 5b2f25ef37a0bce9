// Tone oscillator: the phase it walks, retuning with and without phase reset,
// the mixing and tone kernels of every level against the generic form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "cpufeatures.h"
#include "oscillator.h"

using namespace halvex::dsp;

namespace {

constexpr double kPi = 3.14159265358979323846;

TOscillator Make(uint32_t rate, int32_t freq) {
  TOscillator o;
  o.SampleRate = rate;
  o.Frequency = freq;
  o.Retune(true);
  return o;
}

std::vector<float> RandomBlock(int pairs, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(2 * pairs + 8);
  for (float& x : v) x = d(rng);
  return v;
}

// The mixing form of the vector kernels: cos and sin rounded to float and
// the products formed in float, on the same double recurrence.
void MixFloatModel(TOscillator* o, float* iq, int count) {
  double c = o->State1, prev = o->State2;
  for (int n = 0; n < count; ++n) {
    const double y = o->Coefficient * c - prev;
    const float cf = static_cast<float>(c), sf = static_cast<float>((prev - y) * o->SineScale);
    const float i = iq[2 * n], q = iq[2 * n + 1];
    iq[2 * n] = i * cf - q * sf;
    iq[2 * n + 1] = i * sf + q * cf;
    prev = c;
    c = y;
  }
  o->State1 = c;
  o->State2 = prev;
}

TEST(Oscillator, DefaultsAreThousandHertzAtFortyEightKilohertzPhaseZero) {
  TOscillator o;
  const double w = 2 * kPi * 1000 / 48000;
  EXPECT_EQ(o.SampleRate, 48000u);
  EXPECT_EQ(o.Frequency, 1000);
  EXPECT_NEAR(w, 0.1308996938995747, 1e-15);
  EXPECT_DOUBLE_EQ(o.Coefficient, 2 * std::cos(w));
  EXPECT_DOUBLE_EQ(o.SineScale, 1 / (2 * std::sin(w)));
  EXPECT_EQ(o.State1, 1.0);
  EXPECT_DOUBLE_EQ(o.State2, std::cos(-w));
}

TEST(Oscillator, FreshOscillatorMixingUnitBlockTracesCosineAndSine) {
  TOscillator o;
  std::vector<float> iq(2 * 480);
  for (int n = 0; n < 480; ++n) iq[2 * n] = 1.0f;
  TOscillator::MixComplex(&o, iq.data(), 480);
  EXPECT_EQ(iq[0], 1.0f);
  EXPECT_EQ(iq[1], 0.0f);
  for (int n = 0; n < 480; ++n) {
    const double p = 2 * kPi * 1000 * n / 48000;
    ASSERT_NEAR(iq[2 * n], std::cos(p), 2e-6) << n;
    ASSERT_NEAR(iq[2 * n + 1], std::sin(p), 2e-6) << n;
  }
}

TEST(Oscillator, RetuneKeepingPhaseReversesRotationWithoutJump) {
  TOscillator o;
  std::vector<float> iq(2 * 100, 0.0f);
  for (int n = 0; n < 100; ++n) iq[2 * n] = 1.0f;
  TOscillator::MixComplex(&o, iq.data(), 37);
  o.Frequency = -1000;
  o.Retune(false);
  TOscillator::MixComplex(&o, iq.data() + 2 * 37, 63);
  const double w = 2 * kPi * 1000 / 48000;
  for (int n = 0; n < 100; ++n) {
    const double p = n < 37 ? w * n : w * 37 - w * (n - 37);
    ASSERT_NEAR(iq[2 * n], std::cos(p), 1e-5) << n;
    ASSERT_NEAR(iq[2 * n + 1], std::sin(p), 1e-5) << n;
  }
}

TEST(Oscillator, RetuneWithResetStartsNextSampleAtPhaseZero) {
  TOscillator o;
  std::vector<float> iq(2 * 20, 0.0f);
  TOscillator::MixComplex(&o, iq.data(), 13);
  o.SampleRate = 96000;
  o.Retune(true);
  EXPECT_NEAR(o.Phase(), 0.0, 1e-12);
  iq[0] = 1.0f;
  iq[1] = 0.0f;
  iq[2] = 1.0f;
  iq[3] = 0.0f;
  TOscillator::MixComplex(&o, iq.data(), 2);
  EXPECT_EQ(iq[0], 1.0f);
  EXPECT_EQ(iq[1], 0.0f);
  EXPECT_NEAR(iq[2], std::cos(2 * kPi * 1000 / 96000), 1e-6);
  EXPECT_NEAR(iq[3], std::sin(2 * kPi * 1000 / 96000), 1e-6);
}

TEST(Oscillator, ZeroHertzLeavesBlockAndStateAloneAndToneAddsConstantToI) {
  TOscillator o = Make(48000, 0);
  EXPECT_EQ(o.SineScale, 0.0);
  EXPECT_EQ(o.State1, 1.0);
  EXPECT_EQ(o.State2, 1.0);
  for (OscillatorMixFn mix : {&TOscillator::MixComplex, &TOscillator::MixComplexSSE2, &TOscillator::MixComplexAVX}) {
    if (mix == &TOscillator::MixComplexAVX && !(GetCpuFeatures() & CPU_FEATURE_AVX)) continue;
    std::vector<float> iq = RandomBlock(7, 3), before = iq;
    mix(&o, iq.data(), 7);
    EXPECT_EQ(iq, before);
    EXPECT_EQ(o.State1, 1.0);
  }
  for (OscillatorToneFn tone : {&TOscillator::AddToneInt32, &TOscillator::AddToneInt32AVX}) {
    if (tone == &TOscillator::AddToneInt32AVX && !(GetCpuFeatures() & CPU_FEATURE_AVX)) continue;
    // Seven pairs and a guard pair: nothing beyond the count is touched.
    std::vector<int32_t> iq(16, 5);
    tone(&o, iq.data(), 7, 0.25f);
    for (int n = 0; n < 7; ++n) {
      EXPECT_EQ(iq[2 * n], 5 + (1 << 29)) << n;
      EXPECT_EQ(iq[2 * n + 1], 5) << n;
    }
    EXPECT_EQ(iq[14], 5);
    EXPECT_EQ(iq[15], 5);
  }
}

TEST(Oscillator, ToneOfAmplitudeTwoToMinusEightLiesAtNegativeFrequency) {
  TOscillator o = Make(48000, 3000);
  std::vector<int32_t> iq(2 * 64, 0);
  TOscillator::AddToneInt32(&o, iq.data(), 64, 1.0f / 256);
  const double a = 8388608.0;  // 2^23
  for (int n = 0; n < 64; ++n) {
    const double p = 2 * kPi * 3000 * n / 48000;
    ASSERT_NEAR(iq[2 * n], a * std::cos(p), 1.5) << n;
    ASSERT_NEAR(iq[2 * n + 1], -a * std::sin(p), 1.5) << n;
  }
}

TEST(Oscillator, FullScaleToneClampsInsteadOfFlippingSign) {
  TOscillator o = Make(48000, 1000);
  std::vector<int32_t> iq(8, 0);
  TOscillator::AddToneInt32(&o, iq.data(), 4, 1.0f);
  EXPECT_EQ(iq[0], INT32_MAX);
  EXPECT_EQ(iq[1], 0);
  EXPECT_GT(iq[2], 2000000000);
}

// Every level's kernels on the same blocks, over counts that cover every tail.
class OscillatorLevels : public ::testing::TestWithParam<KernelLevel> {
 protected:
  void SetUp() override {
    if (!LevelAvailable(GetCpuFeatures(), GetParam())) GTEST_SKIP() << "processor lacks this level";
    const uint32_t word = GetParam() == KernelLevel::AVX ? (CPU_FEATURE_AVX | CPU_FEATURE_SSE2)
                          : GetParam() == KernelLevel::SSE2 ? CPU_FEATURE_SSE2
                                                            : 0u;
    kernels_ = OscillatorKernelsForWord(word);
  }
  OscillatorKernels kernels_{};
};

TEST_P(OscillatorLevels, MixMatchesItsFormulaAndTheGenericForm) {
  // Short counts take the per-pair path; from 32 pairs on the vector forms
  // carry their pairs side by side, which may differ in the last bits.
  for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 32, 33, 39, 40, 257}) {
    TOscillator a = Make(192000, -12345), b = a;
    std::vector<float> x = RandomBlock(count, count), g = x;
    // Two calls, so the state hand-over between blocks is covered too.
    for (int rep = 0; rep < 2; ++rep) {
      kernels_.Mix(&a, x.data(), count);
      TOscillator::MixComplex(&b, g.data(), count);
    }
    EXPECT_NEAR(a.State1, b.State1, 1e-13) << count;
    EXPECT_NEAR(a.State2, b.State2, 1e-13) << count;
    if (GetParam() == KernelLevel::Generic) {
      EXPECT_EQ(a.State1, b.State1);
      EXPECT_EQ(a.State2, b.State2);
      continue;
    }
    TOscillator m = Make(192000, -12345);
    std::vector<float> model = RandomBlock(count, count);
    MixFloatModel(&m, model.data(), count);
    MixFloatModel(&m, model.data(), count);
    if (count < 32) {
      EXPECT_EQ(0, std::memcmp(model.data(), x.data(), x.size() * sizeof(float))) << count;
    }
    for (size_t k = 0; k < x.size(); ++k) {
      ASSERT_NEAR(x[k], model[k], 4e-7) << count << " " << k;
      ASSERT_NEAR(x[k], g[k], 1e-6) << count << " " << k;
    }
  }
}

// The intake mixes while it copies; its blocks must be the in-place mix bit
// for bit, state included, and leave the source alone, whether they are
// written through the cache or around it (aligned or not). 0 Hz is a copy.
TEST_P(OscillatorLevels, MixIntoAnotherBufferIsTheInPlaceMix) {
  struct alignas(32) Line {
    float f[8];
  };
  for (int32_t f : {-12345, 0, 9999999})
    for (int count : {0, 1, 7, 31, 32, 33, 100, 4099})
      for (bool bypass : {false, true})
        for (size_t shift : {0, 2}) {  // floats: an aligned and a misaligned block
          SCOPED_TRACE(::testing::Message() << f << " Hz, " << count << " pairs, bypass " << bypass << ", shift "
                                            << shift);
          TOscillator a = Make(40000000, f), b = a;
          const std::vector<float> src = RandomBlock(count + 1, count);
          std::vector<Line> store(src.size() / 8 + 2);
          ASSERT_EQ(reinterpret_cast<uintptr_t>(store.data()) % 32, 0u);
          float* const out = store[0].f + shift;
          std::fill(out, out + src.size(), -9.0f);
          std::vector<float> in;
          for (int rep = 0; rep < 2; ++rep) {  // the hand-over between calls too
            in = src;
            kernels_.MixTo(&a, out, src.data(), count, bypass);
            kernels_.Mix(&b, in.data(), count);
            ASSERT_EQ(0, std::memcmp(out, in.data(), size_t(2 * count) * sizeof(float)));
          }
          EXPECT_EQ(out[2 * count], -9.0f);  // nothing beyond the count
          EXPECT_EQ(a.State1, b.State1);
          EXPECT_EQ(a.State2, b.State2);
        }
}

// Long blocks at the widest receiver rate, at offsets where a lane scheme
// could go wrong: the lane step at or near a multiple of pi (rate/8,
// rate/4, rate/16; near rate/24 and rate/12 for twelve lanes), very slow
// and near-Nyquist rotations. The mixed unit
// block must stay on the true phasor, and the handed-over state with it.
TEST_P(OscillatorLevels, LongBlocksStayOnTheTruePhase) {
  if (GetParam() == KernelLevel::Generic) GTEST_SKIP() << "the reference itself";
  constexpr uint32_t rate = 40000000;
  constexpr int count = 1 << 18;
  for (int32_t f : {-12345, 1, -7, 5000000, -10000000, 2500000, 2500001, 1666667, -3333333, 19999999, -19000000}) {
    TOscillator a = Make(rate, f), b = a;
    std::vector<float> x(2 * count), g;
    for (int k = 0; k < count; ++k) x[2 * k] = 1.0f, x[2 * k + 1] = 0.0f;
    g = x;
    // Two blocks, the second starting from the lanes' hand-over.
    kernels_.Mix(&a, x.data(), count / 2 - 3);
    kernels_.Mix(&a, x.data() + 2 * (count / 2 - 3), count / 2 + 3);
    TOscillator::MixComplex(&b, g.data(), count);
    // Both forms against the true phasor; the generic walk itself drifts
    // at the slowest and the near-Nyquist rotations, where its coefficient
    // 2 cos w is closest to +-2.
    double lanes = 0, generic = 0;
    for (int k = 0; k < count; ++k) {
      const double ph = 2 * kPi * double(f) * double(k) / rate;
      lanes = std::max({lanes, std::fabs(x[2 * k] - std::cos(ph)), std::fabs(x[2 * k + 1] - std::sin(ph))});
      generic = std::max({generic, std::fabs(g[2 * k] - std::cos(ph)), std::fabs(g[2 * k + 1] - std::sin(ph))});
    }
    const double end = 2 * kPi * double(f) * double(count) / rate, w = 2 * kPi * double(f) / rate;
    EXPECT_LT(lanes, 1e-7) << f;  // float rounding of cos, sin and the products
    EXPECT_LE(lanes, generic + 1e-8) << f;
    EXPECT_NEAR(a.State1, std::cos(end), 1e-9) << f;
    EXPECT_NEAR(a.State2, std::cos(end - w), 1e-9) << f;
  }
}

TEST_P(OscillatorLevels, ToneIsBitIdenticalToGeneric) {
  for (int count : {1, 3, 4, 5, 8, 13, 100}) {
    TOscillator a = Make(64000, 777), b = a;
    std::vector<int32_t> x(2 * count + 4, 11), g = x;
    kernels_.Tone(&a, x.data(), count, 0.7f);
    TOscillator::AddToneInt32(&b, g.data(), count, 0.7f);
    EXPECT_EQ(x, g) << count;
    EXPECT_EQ(a.State1, b.State1);
  }
}

INSTANTIATE_TEST_SUITE_P(, OscillatorLevels,
                         ::testing::Values(KernelLevel::Generic, KernelLevel::SSE2, KernelLevel::AVX),
                         [](const auto& info) { return std::string(KernelLevelName(info.param)); });

TEST(Oscillator, InitialiserFollowsTheLadder) {
  struct Case {
    uint32_t word;
    OscillatorMixFn mix;
    OscillatorToneFn tone;
  } cases[] = {
      {0, &TOscillator::MixComplex, &TOscillator::AddToneInt32},
      {CPU_FEATURE_SSE, &TOscillator::MixComplex, &TOscillator::AddToneInt32},
      {CPU_FEATURE_SSE | CPU_FEATURE_SSE2, &TOscillator::MixComplexSSE2, &TOscillator::AddToneInt32},
      {CPU_FEATURE_SSE2 | CPU_FEATURE_SSE3, &TOscillator::MixComplexSSE2, &TOscillator::AddToneInt32},
      {CPU_FEATURE_AVX, &TOscillator::MixComplexAVX, &TOscillator::AddToneInt32AVX},
      {CPU_FEATURE_AVX | CPU_FEATURE_FMA | CPU_FEATURE_SSE2, &TOscillator::MixComplexAVX,
       &TOscillator::AddToneInt32AVX},
  };
  for (const Case& c : cases) {
    InitOscillatorKernels(c.word);
    EXPECT_EQ(OscillatorMixKernel, c.mix) << c.word;
    EXPECT_EQ(OscillatorToneKernel, c.tone) << c.word;
  }
  InitOscillatorKernels(GetCpuFeatures());
}

}  // namespace
