// IRuzOduVoiceDetector: voice content of an audio stream. Speech puts its
// energy in the voice band and lets it rise and fall with the syllables;
// noise and steady tones do neither. The score is the voice band's share of
// all energy times how strongly its 10 ms frame energies swing over the
// last second.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "fir_f32.h"
#include "windowfunc.h"
#include "ruzoduobjects.h"

namespace ruzodu {
namespace {

namespace dsp = halvex::dsp;

constexpr uint32_t kFrames = 100;      // one second of 10 ms frames
constexpr uint32_t kMinFrames = 20;    // frames needed before a score is given
constexpr double kSteadySwingDb = 2.0;  // frame-level spread of steady signals and noise
constexpr double kFullSwingDb = 6.0;    // spread from which the swing counts fully
constexpr double kSilence = 1e-10;      // mean power (full scale 1.0) below which there is nothing
constexpr uint32_t kChunk = 4096;

class TVoiceDetector final : public TRefCounted<IRuzOduVoiceDetector> {
 public:
  bool Init() {
    try {
      work_.resize(kChunk);
    } catch (const std::bad_alloc&) {
      return false;
    }
    band_.SetWindow(dsp::WINDOW_BLACKMAN_NUTTALL);
    band_.SetLength(256);
    band_.SetType(dsp::FIR_BANDPASS);
    return Configure(48000.0);
  }

  BOOL SetSampleRate(double hz) override {
    if (!(hz >= 1000.0 && hz <= 1e6)) return Fail(ERROR_INVALID_PARAMETER);
    return Configure(hz) ? Succeed() : Fail(ERROR_OUTOFMEMORY);
  }

  void Process(const float* in, uint32_t count) override {
    if (!in) return;
    while (count > 0) {
      const uint32_t n = std::min(count, kChunk);
      const uint32_t m = band_.Filter(work_.data(), in, n);
      for (uint32_t i = 0; i < n; ++i) {
        const double x = in[i], b = i < m ? work_[i] : 0.0;
        total_ += x * x;
        voice_ += b * b;
        if (++fill_ == frameLength_) EndFrame();
      }
      in += n;
      count -= n;
    }
  }

  double GetLevel() override { return level_; }

 private:
  bool Configure(double hz) {
    band_.SetSampleRate(hz);
    band_.SetBand(300.0, 3400.0, 0.0);
    band_.Reset();
    frameLength_ = std::max<uint32_t>(1, uint32_t(hz / 100.0));
    fill_ = 0, total_ = voice_ = 0;
    frames_ = next_ = 0;
    level_ = 0;
    return band_.LastError == dsp::FIR_ERROR_NONE;
  }

  void EndFrame() {
    frameTotal_[next_] = total_;
    frameVoice_[next_] = voice_;
    next_ = (next_ + 1) % kFrames;
    frames_ = std::min(frames_ + 1, kFrames);
    fill_ = 0, total_ = voice_ = 0;
    level_ = Score();
  }

  double Score() const {
    if (frames_ < kMinFrames) return 0;
    double total = 0, voice = 0, sum = 0, sumSq = 0;
    for (uint32_t i = 0; i < frames_; ++i) {
      total += frameTotal_[i];
      voice += frameVoice_[i];
      const double db = 10.0 * std::log10(frameVoice_[i] / frameLength_ + 1e-12);
      sum += db;
      sumSq += db * db;
    }
    if (total / (double(frames_) * frameLength_) < kSilence) return 0;
    const double mean = sum / frames_;
    const double spread = std::sqrt(std::max(0.0, sumSq / frames_ - mean * mean));
    const double swing = std::clamp((spread - kSteadySwingDb) / (kFullSwingDb - kSteadySwingDb), 0.0, 1.0);
    const double share = std::clamp(voice / total, 0.0, 1.0);
    return 100.0 * swing * share;
  }

  dsp::TFIR_F32 band_;           // the voice band, 300 to 3400 Hz
  std::vector<float> work_;      // band-filtered chunk
  uint32_t frameLength_ = 480;   // samples per frame
  uint32_t fill_ = 0;            // samples in the frame being summed
  double total_ = 0, voice_ = 0;  // energies of that frame
  double frameTotal_[kFrames] = {}, frameVoice_[kFrames] = {};
  uint32_t frames_ = 0, next_ = 0;
  double level_ = 0;
};

}  // namespace

IRuzOduVoiceDetector* NewVoiceDetector() { return MakeReady<TVoiceDetector>(); }

}  // namespace ruzodu
