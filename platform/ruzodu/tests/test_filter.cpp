// The filter objects of "ruzodu.dll": resampling by the ratio set, the
// output bound the callers size their buffers by, the 16-bit output and its
// scale, the high-pass and the band-stop the channels build.
#include <algorithm>
#include <cstdint>

#include "ruzodu_testing.h"

using namespace ruzodu_test;

namespace {

// Narrows the double signals of Tones to the float samples that the filters take.
std::vector<float> Floats(const std::vector<double>& v) { return std::vector<float>(v.begin(), v.end()); }

// Amplitude of the component at `cycles` per sample (a one-bin DFT).
double AmplitudeAt(const std::vector<float>& v, size_t from, double cycles) {
  double re = 0, im = 0;
  for (size_t i = from; i < v.size(); ++i) {
    re += v[i] * std::cos(2 * kPi * cycles * double(i));
    im += v[i] * std::sin(2 * kPi * cycles * double(i));
  }
  // A sine of amplitude A correlates to A / 2 per sample, hence the factor 2. The hypotenuse drops
  // the phase, so neither the filter's delay nor the start index changes the result.
  return 2 * std::hypot(re, im) / double(v.size() - from);
}

TEST(FilterResampler, FortyEightToFortyFourPointOneKeepsCountToneAndPhaseAcrossBlocks) {
  // Two objects with equal settings take the same input, one in small blocks and one in a single
  // call, so any state lost between calls shows as a difference.
  TObject<IRuzOduFilter> blocks(RUZODU_ID_FILTER_REAL), whole(RUZODU_ID_FILTER_REAL);
  for (IRuzOduFilter* f : {blocks.get(), whole.get()}) {
    ASSERT_TRUE(f->SetType(RUZODU_FILTER_RESAMPLER));
    ASSERT_TRUE(f->SetSampleRate(48000.0));
    ASSERT_TRUE(f->SetRatio(294, 320));  // kept as set, run as 147/160
  }
  uint32_t up = 0, down = 0;
  ASSERT_TRUE(blocks->GetRatio(&up, &down));
  EXPECT_EQ(up, 294u);
  EXPECT_EQ(down, 320u);
  EXPECT_DOUBLE_EQ(blocks->GetOutputRate(), 44100.0);
  EXPECT_DOUBLE_EQ(blocks->GetSampleRate(), 48000.0);

  const size_t total = 48000 * 4;
  const auto in = Floats(Tones(total, {{0.5, 1000.0 / 48000, 0}}));
  // The ratio is below one, so as many outputs as inputs is more than enough room: 192000 inputs
  // give about 176400 outputs.
  std::vector<float> outBlocks(total), outWhole(total);
  size_t used = 0, produced = 0;
  // Odd and very short blocks end the calls at many different phases of the 147/160 cycle. A
  // single sample may yield no output at all, so `produced` advances by the returned count and not
  // by a figure worked out from n.
  const uint32_t sizes[] = {960, 1, 333, 4096, 17, 1000, 2};
  for (size_t i = 0; used < total; ++i) {
    const uint32_t n = uint32_t(std::min<size_t>(sizes[i % 7], total - used));
    produced += blocks->Process(outBlocks.data() + produced, in.data() + used, n);
    used += n;
  }
  const uint32_t produced1 = whole->Process(outWhole.data(), in.data(), uint32_t(total));
  // count x up / down over the run.
  EXPECT_NEAR(double(produced), total * 147.0 / 160.0, 2.0);
  // Both counts must agree before the samples can be compared index by index.
  ASSERT_EQ(produced, produced1);
  // Cut into blocks the stream is the same stream.
  for (size_t i = 0; i < produced; ++i) ASSERT_NEAR(outBlocks[i], outWhole[i], 1e-6f) << i;
  // The tone stays at 1 kHz (now 1000 / 44100 cycles per sample) and keeps its level.
  outBlocks.resize(produced);
  // Skipping 20000 outputs leaves out the start, where the filter's history is still filling with
  // signal.
  EXPECT_NEAR(AmplitudeAt(outBlocks, 20000, 1000.0 / 44100), 0.5, 0.005);
  // The RMS takes in everything in the output, the previous line the tone alone. Together they
  // show that images or noise add nothing noticeable to the expected 0.354.
  EXPECT_NEAR(Rms(outBlocks, 20000), 0.5 / std::sqrt(2.0), 0.005);
}

TEST(FilterResampler, CallsFedTheCallersLimitNeverYieldMoreThan16384) {
  struct TRatio {
    uint32_t up, down;
  };
  // Ratios below, above and at one, including 499/480, whose terms share no factor and are nearly
  // equal.
  for (TRatio r : {TRatio{147, 160}, TRatio{160, 147}, TRatio{1, 6}, TRatio{6, 1}, TRatio{499, 480},
                   TRatio{2, 3}, TRatio{1, 1}}) {
    for (uint32_t id : {RUZODU_ID_FILTER_REAL, RUZODU_ID_FILTER_IQ}) {
      SCOPED_TRACE(testing::Message() << r.up << "/" << r.down << " id " << id);
      TObject<IRuzOduFilter> f(id);
      ASSERT_TRUE(f->SetSampleRate(48000.0));
      ASSERT_TRUE(f->SetRatio(r.up, r.down));
      const uint32_t channels = id == RUZODU_ID_FILTER_IQ ? 2 : 1;
      // The largest block whose output should fit in 16384, rounded down. For 147/160 this is
      // 2621440 / 147 = 17832 inputs, which make 16383.15 outputs on average, so a call may give
      // 16384 but no more. The multiplication comes first, or the integer division would lose the
      // fraction.
      const uint32_t count = r.down * 16384 / r.up;
      // The 64 spare frames let a small excess reach the assertions below without leaving the
      // buffer.
      std::vector<float> in(size_t(count) * channels, 0.25f), out(size_t(16384 + 64) * channels);
      std::vector<int16_t> out16(out.size());
      uint64_t inputs = 0, outputs = 0;
      for (int call = 0; call < 6; ++call) {
        // Shift the phase between calls with a short odd block.
        outputs += f->Process(out.data(), in.data(), 7);
        inputs += 7;
        const uint32_t m = f->Process(out.data(), in.data(), count);
        const uint32_t m16 = f->ProcessInt16(out16.data(), in.data(), count);
        ASSERT_LE(m, 16384u);
        ASSERT_LE(m16, 16384u);
        // The ceiling of count * up / down written in whole numbers, which is a tighter bound than
        // 16384 when the block was rounded down further. At 6/1 the block is 2730 inputs and the
        // limit 16380.
        ASSERT_LE(uint64_t(m) * r.down, uint64_t(count) * r.up + r.down - 1);
        // Process and ProcessInt16 run the same filter and advance the same phase, so the inputs
        // of both count towards the total.
        inputs += 2 * uint64_t(count);
        outputs += m + m16;
      }
      EXPECT_NEAR(double(outputs), double(inputs) * r.up / r.down, 3.0);
    }
  }
}

TEST(FilterOutput, ProcessInt16ScalesByTheOutputScaleAndTheIQObjectGivesPairs) {
  // At 1:1 the resampler type is a delay of (taps / 2 - 1) samples.
  TObject<IRuzOduFilter> real(RUZODU_ID_FILTER_REAL), iq(RUZODU_ID_FILTER_IQ);
  // 64 taps delay the signal by 31 samples, so the end of a 200-sample block has long settled to
  // the constant input.
  ASSERT_TRUE(real->SetLength(64));
  ASSERT_TRUE(iq->SetLength(64));
  ASSERT_TRUE(real->SetOutputScale(1000.0));
  ASSERT_TRUE(iq->SetOutputScale(1000.0));
  const uint32_t n = 200;
  std::vector<float> in(n, 0.5f), pairs(2 * n);
  for (uint32_t i = 0; i < n; ++i) pairs[2 * i] = 0.25f, pairs[2 * i + 1] = -0.5f;
  // The fill value shows whether a call writes past its last output.
  std::vector<int16_t> out(2 * n + 8, 7777);
  ASSERT_EQ(real->ProcessInt16(out.data(), in.data(), n), n);
  // The delay still yields silence here, while the last output is 0.5 * 1000 = 500.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[n - 1], 500);
  EXPECT_EQ(out[n], 7777);
  std::fill(out.begin(), out.end(), int16_t(7777));
  // Count and return value are in pairs for the I/Q object, so 200 means 400 values and the last
  // pair lies at 398 and 399.
  ASSERT_EQ(iq->ProcessInt16(out.data(), pairs.data(), n), n);
  EXPECT_EQ(out[2 * n - 2], 250);
  EXPECT_EQ(out[2 * n - 1], -500);
  EXPECT_EQ(out[2 * n], 7777);
  // Beyond 16 bits the output saturates; Process itself is not scaled.
  ASSERT_TRUE(real->SetOutputScale(32767.0));
  // 2.0 * 32767 = 65534 does not fit 16 bits and must clamp to 32767. Only the last sample is
  // checked, because the first ones still contain the 0.5 signal from the earlier call.
  std::vector<float> loud(n, 2.0f), y(n);
  real->ProcessInt16(out.data(), loud.data(), n);
  EXPECT_EQ(out[n - 1], 32767);
  real->Process(y.data(), loud.data(), n);
  EXPECT_FLOAT_EQ(y[n - 1], 2.0f);
}

TEST(FilterOutput, ProcessInPlaceGivesWhatASeparateBufferGets) {
  TObject<IRuzOduFilter> a(RUZODU_ID_FILTER_REAL), b(RUZODU_ID_FILTER_REAL);
  for (IRuzOduFilter* f : {a.get(), b.get()}) {
    f->SetSampleRate(32000.0);
    f->SetRatio(3, 2);
  }
  const auto in = Floats(Tones(1000, {{0.5, 0.01, 0}}));
  // At 3/2 the 1000 inputs give about 1500 outputs, so the shared buffer has to be larger than its
  // input.
  std::vector<float> inPlace(1600), separate(1600);
  std::copy(in.begin(), in.end(), inPlace.begin());
  // With more outputs than inputs, writing straight into the buffer would overwrite samples not
  // yet read. The equality below is exact because both objects start from the same state and run
  // the same arithmetic.
  const uint32_t m = a->Process(inPlace.data(), inPlace.data(), 1000);
  ASSERT_EQ(b->Process(separate.data(), in.data(), 1000), m);
  for (uint32_t i = 0; i < m; ++i) ASSERT_EQ(inPlace[i], separate[i]) << i;
}

TEST(FilterHighPass, FiveKilohertzHighPassCutsOneAndPassesTenKilohertz) {
  // Limits on the gain in dB. The lower limit of -200 also fails a completely silent output, whose
  // gain would be minus infinity.
  struct TCase {
    double hz, minGainDb, maxGainDb;
  };
  for (TCase c : {TCase{1000, -200, -40}, TCase{10000, -0.2, 0.2}, TCase{16000, -0.2, 0.2}}) {
    SCOPED_TRACE(c.hz);
    TObject<IRuzOduFilter> f(RUZODU_ID_FILTER_REAL);
    ASSERT_TRUE(f->SetSampleRate(48000.0));
    ASSERT_TRUE(f->SetType(RUZODU_FILTER_HIGHPASS));
    ASSERT_TRUE(f->SetWindow(11));
    ASSERT_TRUE(f->SetLength(256));
    // For a high-pass the low cutoff is the edge: what lies above it passes.
    ASSERT_TRUE(f->SetLowCutoff(5000.0));
    const auto in = Floats(Tones(9600, {{0.5, c.hz / 48000, 0}}));
    std::vector<float> out(in.size());
    ASSERT_EQ(f->Process(out.data(), in.data(), uint32_t(in.size())), in.size());
    // The gain is the output RMS against that of a sine of amplitude 0.5. Starting at 512 skips
    // the start of the 256-tap filter.
    const double gainDb = 20 * std::log10(Rms(out, 512) / (0.5 / std::sqrt(2.0)));
    EXPECT_GE(gainDb, c.minGainDb);
    EXPECT_LE(gainDb, c.maxGainDb);
  }
}

TEST(FilterBandStop, NotchOverlayIsZeroDbInItsPassBandAndDeepInItsStopBand) {
  // As the channel builds its notch overlay: a band-stop of 512 taps at
  // twice the DDC2 rate, an impulse of n/2, and the FFT's real spectrum with
  // window 0.
  const double rate = 24000, centre = 6000, width = 1000;
  const uint32_t n = 2048;
  TObject<IRuzOduFilter> notch(RUZODU_ID_FILTER_REAL);
  TObject<IRuzOduFFT> fft(RUZODU_ID_FFT);
  ASSERT_TRUE(notch->SetType(RUZODU_FILTER_BANDSTOP));
  ASSERT_TRUE(notch->SetLength(512));
  ASSERT_TRUE(notch->SetSampleRate(2 * rate));
  ASSERT_TRUE(notch->SetLowCutoff(centre - width / 2));
  ASSERT_TRUE(notch->SetHighCutoff(centre + width / 2));
  ASSERT_TRUE(fft->SetWindow(0));
  ASSERT_TRUE(fft->SetSize(n));
  std::vector<float> impulse(n, 0.0f), overlay(n / 2);
  // An impulse has the same magnitude in every bin. A full-scale sine sums to n / 2 in its bin, so
  // an impulse of that height reads 0 dB, and the spectrum of the filtered impulse is the filter's
  // gain in dB.
  impulse[0] = float(n / 2);
  // Runs in place at 1:1. The 512-tap response fits in the 2048 samples, so the frame holds all of
  // it.
  ASSERT_EQ(notch->Process(impulse.data(), impulse.data(), n), n);
  ASSERT_EQ(fft->SpectrumFromFloat(overlay.data(), impulse.data()), n / 2);
  const double binHz = 2 * rate / n;
  for (uint32_t b = 1; b < n / 2; ++b) {
    const double f = b * binHz;
    // The stop band spans 5500 to 6500 Hz, and another 1500 Hz on each side is left for the
    // slopes. With bins of 23.4375 Hz, bins 1 to 170 and 342 to 1023 must be flat.
    if (std::abs(f - centre) > width / 2 + 1500) {
      ASSERT_NEAR(overlay[b], 0.0, 0.1) << f;
    }
  }
  // 6000 / 23.4375 is exactly bin 256, the middle of the notch.
  EXPECT_LT(overlay[uint32_t(centre / binHz)], -40.0f);
}

TEST(FilterSettings, RefusesValuesOutOfRange) {
  TObject<IRuzOduFilter> f(RUZODU_ID_FILTER_REAL);
  EXPECT_FALSE(f->SetRatio(0, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(f->SetType(1));
  EXPECT_FALSE(f->SetType(7));
  EXPECT_FALSE(f->SetWindow(13));
  EXPECT_FALSE(f->SetSampleRate(0.0));
  EXPECT_FALSE(f->SetLength(0));
  EXPECT_FALSE(f->GetRatio(nullptr, nullptr));
  uint32_t up = 0, down = 0;
  // The refused calls above must leave the settings alone: the ratio is still 1/1 and the output
  // rate still that of the initial 48000 Hz.
  EXPECT_TRUE(f->GetRatio(&up, &down));
  EXPECT_EQ(up, 1u);
  EXPECT_EQ(down, 1u);
  EXPECT_DOUBLE_EQ(f->GetOutputRate(), 48000.0);
}

}  // namespace
