// The voice detector and the audio analyser of "ruzodu.dll" on signals
// whose answer is known.
#include <random>

#include "ruzodu_testing.h"

using namespace ruzodu_test;

namespace {

// Feeds v in blocks of 960 (one 20 ms audio block of the channels).
template <class I>
void Feed(I* object, const std::vector<double>& v) {
  std::vector<float> f(v.begin(), v.end());
  // The last block may be shorter: 20000 samples go in as 20 blocks of 960 and one of 800. An
  // empty signal makes no call.
  for (size_t i = 0; i < f.size(); i += 960) object->Process(f.data() + i, uint32_t(std::min<size_t>(960, f.size() - i)));
}

// The mean is zero, so the standard deviation equals the RMS level; a fixed seed repeats the same
// samples on every run.
std::vector<double> Noise(size_t n, double rms, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0.0, rms);
  std::vector<double> v(n);
  for (double& x : v) x = d(rng);
  return v;
}

TEST(VoiceDetector, ModulatedToneScoresAboveSteadyNoiseAndSilence) {
  const size_t n = 48000 * 2;
  // A 1 kHz tone whose level swings at a syllable rate of 4 Hz.
  std::vector<double> speechLike = Tones(n, {{0.3, 1000.0 / 48000, 0}});
  // The factor runs from 0.1 to 1.9, so the tone's peak moves between 0.03 and 0.57 and stays
  // below 1.
  for (size_t i = 0; i < n; ++i) speechLike[i] *= 1.0 + 0.9 * std::sin(2 * kPi * 4.0 * double(i) / 48000);
  struct TCase {
    const char* name;
    std::vector<double> signal;
    double low, high;
  };
  const TCase cases[] = {
      {"modulated tone", speechLike, 50, 100},
      {"white noise", Noise(n, 0.1, 1), 0, 10},
      {"steady tone", Tones(n, {{0.3, 1000.0 / 48000, 0}}), 0, 10},
      {"silence", std::vector<double>(n, 0.0), 0, 0},
  };
  double modulated = 0, noise = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new detector for each case, so no level carries over from the signal before.
    TObject<IRuzOduVoiceDetector> vd(RUZODU_ID_VOICE_DETECTOR);
    ASSERT_TRUE(vd->SetSampleRate(48000.0));
    EXPECT_EQ(vd->GetLevel(), 0.0);
    Feed(vd.get(), c.signal);
    EXPECT_GE(vd->GetLevel(), c.low);
    EXPECT_LE(vd->GetLevel(), c.high);
    // The first letter of the name picks the two levels compared after the loop, so it must stay
    // unique among the cases.
    if (c.name[0] == 'm') modulated = vd->GetLevel();
    if (c.name[0] == 'w') noise = vd->GetLevel();
  }
  EXPECT_GT(modulated, noise);
}

TEST(AudioAnalyzer, PureToneHasHighSinadAndLowThd) {
  TObject<IRuzOduAudioAnalyzer> a(RUZODU_ID_AUDIO_ANALYZER);
  ASSERT_TRUE(a->SetSampleRate(48000.0));
  EXPECT_EQ(a->GetFirstMeasure(), 0.0);
  EXPECT_EQ(a->GetSecondMeasure(), 0.0);
  Feed(a.get(), Tones(48000, {{0.5, 1000.0 / 48000, 0.2}}));
  EXPECT_GT(a->GetFirstMeasure(), 60.0);
  EXPECT_LT(a->GetSecondMeasure(), 0.1);
}

TEST(AudioAnalyzer, TenPercentHarmonicGivesTenPercentThd) {
  struct TCase {
    double harmonic;  // amplitude of the second harmonic relative to the tone
    double noiseRms;
    double thd, sinad;
  };
  // SINAD follows from the amplitude ratio: 20*log10(1/0.10) = 20 dB and 20*log10(1/0.03) = 30.5
  // dB. For the noise case the tone's RMS is 0.5/sqrt(2) = 0.354, and 20*log10(0.354/0.005) = 37
  // dB.
  for (TCase c : {TCase{0.10, 0, 10.0, 20.0}, TCase{0.03, 0, 3.0, 30.5}, TCase{0.0, 0.005, 0.0, 37.0}}) {
    SCOPED_TRACE(c.harmonic);
    TObject<IRuzOduAudioAnalyzer> a(RUZODU_ID_AUDIO_ANALYZER);
    auto v = Tones(48000, {{0.5, 1500.0 / 48000, 0}, {0.5 * c.harmonic, 3000.0 / 48000, 1}});
    if (c.noiseRms > 0) {
      const auto noise = Noise(v.size(), c.noiseRms, 3);
      for (size_t i = 0; i < v.size(); ++i) v[i] += noise[i];
    }
    Feed(a.get(), v);
    // Noise that falls on the harmonic's frequency can read as distortion, hence the wider
    // tolerance there.
    EXPECT_NEAR(a->GetSecondMeasure(), c.thd, c.noiseRms > 0 ? 0.5 : 0.2);
    EXPECT_NEAR(a->GetFirstMeasure(), c.sinad, 1.0);
  }
}

TEST(AudioAnalyzer, SilenceMeasuresNothing) {
  TObject<IRuzOduAudioAnalyzer> a(RUZODU_ID_AUDIO_ANALYZER);
  Feed(a.get(), std::vector<double>(20000, 0.0));
  // Exact equality also rejects a NaN from dividing zero by zero.
  EXPECT_EQ(a->GetFirstMeasure(), 0.0);
  EXPECT_EQ(a->GetSecondMeasure(), 0.0);
  EXPECT_FALSE(a->SetSampleRate(0.0));
}

}  // namespace
