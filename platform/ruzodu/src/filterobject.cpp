// IRuzOduFilter on the FIR filters of the DSP library: TFIR_F32 for real
// samples, TFIR_F32_2CH for I/Q pairs. The library designs the taps and runs
// the kernels; this object maps the types, keeps the ratio as it was set and
// gives the 16-bit output its scale.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "fir_f32.h"
#include "fir_f32_2ch.h"
#include "windowfunc.h"
#include "ruzoduobjects.h"

namespace ruzodu {
namespace {

namespace dsp = halvex::dsp;

constexpr uint32_t kMaxTaps = 1u << 20;

template <class Fir, uint32_t Channels>
class TFilter final : public TRefCounted<IRuzOduFilter> {
 public:
  bool Init() {
    fir_.SetWindow(dsp::WINDOW_BLACKMAN_NUTTALL);
    fir_.SetType(dsp::FIR_NONE);
    fir_.SetSampleRate(48000.0);
    return fir_.LastError == dsp::FIR_ERROR_NONE;
  }

  BOOL SetSampleRate(double hz) override {
    return fir_.SetSampleRate(hz) ? Succeed() : Fail(ERROR_INVALID_PARAMETER);
  }
  double GetSampleRate() override { return fir_.GetInputRate(); }
  BOOL SetRatio(uint32_t up, uint32_t down) override {
    if (up == 0 || down == 0) return Fail(ERROR_INVALID_PARAMETER);
    if (!fir_.SetRatio(up, down)) return Fail(FirError());
    up_ = up, down_ = down;
    if (!lengthSet_ && !ApplyDefaultLength()) return Fail(FirError());
    return Succeed();
  }
  BOOL GetRatio(uint32_t* up, uint32_t* down) override {
    if (!up || !down) return Fail(ERROR_INVALID_PARAMETER);
    *up = up_, *down = down_;
    return Succeed();
  }
  double GetOutputRate() override { return fir_.GetOutputRate(); }
  BOOL SetLength(uint32_t taps) override {
    if (taps == 0 || taps > kMaxTaps) return Fail(ERROR_INVALID_PARAMETER);
    if (!fir_.SetLength(int32_t(taps))) return Fail(FirError());
    lengthSet_ = true;
    return Succeed();
  }
  BOOL SetType(int32_t type) override {
    uint32_t firType;
    switch (type) {
      case RUZODU_FILTER_RESAMPLER: firType = dsp::FIR_NONE; break;
      case RUZODU_FILTER_HIGHPASS: firType = dsp::FIR_HIGHPASS; break;
      case RUZODU_FILTER_BANDSTOP: firType = dsp::FIR_BANDSTOP; break;
      default: return Fail(ERROR_INVALID_PARAMETER);
    }
    fir_.SetType(firType);
    return Succeed();
  }
  BOOL SetHighCutoff(double hz) override {
    if (!std::isfinite(hz)) return Fail(ERROR_INVALID_PARAMETER);
    fir_.SetHighCut(hz);
    return Succeed();
  }
  BOOL SetLowCutoff(double hz) override {
    if (!std::isfinite(hz)) return Fail(ERROR_INVALID_PARAMETER);
    fir_.SetLowCut(hz);
    return Succeed();
  }
  BOOL SetOutputScale(double scale) override {
    if (!std::isfinite(scale)) return Fail(ERROR_INVALID_PARAMETER);
    scale_ = scale;
    return Succeed();
  }
  BOOL SetWindow(int32_t code) override {
    if (code < 0 || code >= int32_t(dsp::WINDOW_TYPE_COUNT)) return Fail(ERROR_INVALID_PARAMETER);
    fir_.SetWindow(uint32_t(code));
    return Succeed();
  }

  uint32_t Process(float* out, const float* in, uint32_t count) override {
    if (!out || !in || count == 0) return 0;
    // The interpolating kernels write outputs before they have read all
    // inputs, so a call in place goes through the work buffer.
    if (fir_.GetForm() == dsp::Interpolating && Overlap(out, in, count)) {
      float* work = Work(count);
      if (!work) return 0;
      const uint32_t n = fir_.Filter(work, in, count);
      std::memcpy(out, work, sizeof(float) * Channels * n);
      return n;
    }
    return fir_.Filter(out, in, count);
  }

  uint32_t ProcessInt16(int16_t* out, const float* in, uint32_t count) override {
    if (!out || !in || count == 0) return 0;
    float* work = Work(count);
    if (!work) return 0;
    const uint32_t n = fir_.Filter(work, in, count);
    const float scale = float(scale_);
    for (uint32_t i = 0; i < n * Channels; ++i) {
      const float v = std::nearbyint(work[i] * scale);
      out[i] = v >= 32767.0f ? int16_t(32767) : v <= -32768.0f ? int16_t(-32768) : v == v ? int16_t(v) : int16_t(0);
    }
    return n;
  }

 private:
  uint32_t FirError() const { return fir_.LastError ? fir_.LastError : uint32_t(ERROR_INVALID_PARAMETER); }

  // A resampler's prototype filter at the up-sampled rate: 100 taps for
  // every output and input phase, so the pass band stays flat whatever the
  // ratio.
  bool ApplyDefaultLength() {
    const uint64_t taps = 100ull * std::max(fir_.GetInterpolation(), fir_.GetDecimation());
    return fir_.SetLength(int32_t(std::clamp<uint64_t>(taps, 128, kMaxTaps)));
  }

  // Room for the outputs of count inputs: the kernels give at most
  // ceil(L / M) per input.
  uint64_t MaxOutputs(uint32_t count) const {
    const uint64_t L = fir_.GetInterpolation(), M = fir_.GetDecimation();
    return uint64_t(count) * ((L + M - 1) / M) + 1;
  }

  bool Overlap(const float* out, const float* in, uint32_t count) const {
    const float* outEnd = out + MaxOutputs(count) * Channels;
    const float* inEnd = in + uint64_t(count) * Channels;
    return out < inEnd && in < outEnd;
  }

  float* Work(uint32_t count) {
    const uint64_t need = MaxOutputs(count) * Channels;
    if (need > work_.size()) {
      try {
        work_.resize(size_t(need));
      } catch (const std::bad_alloc&) {
        SetLastError(ERROR_OUTOFMEMORY);
        return nullptr;
      }
    }
    return work_.data();
  }

  Fir fir_;
  uint32_t up_ = 1, down_ = 1;  // as the caller set them, not reduced
  bool lengthSet_ = false;
  double scale_ = 32767.0;
  std::vector<float> work_;  // grows to the largest call that needed it
};

}  // namespace

IRuzOduFilter* NewFilter(bool iq) {
  if (iq) return MakeReady<TFilter<dsp::TFIR_F32_2CH, 2>>();
  return MakeReady<TFilter<dsp::TFIR_F32, 1>>();
}

}  // namespace ruzodu
