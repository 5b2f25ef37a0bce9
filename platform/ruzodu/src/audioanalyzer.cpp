// IRuzOduAudioAnalyzer: SINAD and THD of the strongest tone of an audio
// stream, from the double-precision spectrum engine over Blackman-Harris
// windowed frames of 8192 samples (sidelobes 92 dB down, so leakage does not
// pass for distortion).
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "fftplan.h"
#include "windowfunc.h"
#include "ruzoduobjects.h"

namespace ruzodu {
namespace {

namespace dsp = halvex::dsp;

constexpr uint32_t kFrame = 8192;
constexpr int32_t kLobe = 4;          // half width of the window's main lobe, bins
constexpr double kLowEdgeHz = 20.0;   // below this nothing counts (DC, hum of the window)
constexpr double kMaxSinadDb = 150.0;

class TAudioAnalyzer final : public TRefCounted<IRuzOduAudioAnalyzer> {
 public:
  bool Init() {
    try {
      plan_ = std::make_unique<dsp::TFFTPlanOwnerF64>(kFrame);
      frame_ = std::make_unique<float[]>(kFrame);
      power_ = std::make_unique<double[]>(kFrame / 2);
      std::vector<double> half(kFrame / 2 + 1);
      static const double kParams[2] = {0.16, 0.4};
      dsp::MakeWindow(kParams, dsp::WINDOW_BLACKMAN_HARRIS, half.data(), kFrame + 1);
      for (uint32_t j = 0; j < kFrame; ++j)
        plan_->windowFloat[j] = j <= kFrame / 2 ? half[kFrame / 2 - j] : half[j - kFrame / 2];
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  BOOL SetSampleRate(double hz) override {
    if (!(hz >= 1000.0 && hz <= 1e6)) return Fail(ERROR_INVALID_PARAMETER);
    rate_ = hz;
    fill_ = 0;
    return Succeed();
  }

  void Process(const float* in, uint32_t count) override {
    if (!in) return;
    for (uint32_t i = 0; i < count; ++i) {
      frame_[fill_] = in[i];
      if (++fill_ == kFrame) {
        Measure();
        fill_ = 0;
      }
    }
  }

  double GetFirstMeasure() override { return sinad_; }
  double GetSecondMeasure() override { return thd_; }

 private:
  void Measure() {
    auto& p = *plan_;
    const auto& k = dsp::FFTKernelsF64;
    k.LoadRealF32(&p.plan, frame_.get());
    k.RealTransform(p.work.data(), p.scratch.data(), p.realTwiddles.data(), kFrame / 2);
    const int32_t bins = kFrame / 2;
    for (int32_t b = 0; b < bins; ++b) power_[b] = p.work[2 * b] * p.work[2 * b] + p.work[2 * b + 1] * p.work[2 * b + 1];

    const int32_t low = std::max<int32_t>(1, int32_t(std::ceil(kLowEdgeHz * kFrame / rate_)));
    double total = 0;
    int32_t peak = low;
    for (int32_t b = low; b < bins; ++b) {
      total += power_[b];
      if (power_[b] > power_[peak]) peak = b;
    }
    if (!(total > 1e-20)) {
      sinad_ = thd_ = 0;
      return;
    }
    // The tone: its lobe's power and its centre, which places the harmonics.
    double tone = 0, moment = 0;
    for (int32_t b = std::max(low, peak - kLobe); b <= std::min(bins - 1, peak + kLobe); ++b) {
      tone += power_[b];
      moment += b * power_[b];
    }
    const double centre = moment / tone;
    double harmonics = 0;
    for (int32_t h = 2;; ++h) {
      const int32_t c = int32_t(std::lround(h * centre));
      if (c + kLobe >= bins) break;
      for (int32_t b = c - kLobe; b <= c + kLobe; ++b) harmonics += power_[b];
    }
    const double rest = total - tone;
    sinad_ = rest > total * std::pow(10.0, -kMaxSinadDb / 10) ? 10.0 * std::log10(total / rest) : kMaxSinadDb;
    thd_ = 100.0 * std::sqrt(harmonics / tone);
  }

  std::unique_ptr<dsp::TFFTPlanOwnerF64> plan_;
  std::unique_ptr<float[]> frame_;   // the frame being filled
  std::unique_ptr<double[]> power_;  // power per bin of the last frame
  uint32_t fill_ = 0;
  double rate_ = 48000.0;
  double sinad_ = 0, thd_ = 0;
};

}  // namespace

IRuzOduAudioAnalyzer* NewAudioAnalyzer() { return MakeReady<TAudioAnalyzer>(); }

}  // namespace ruzodu
