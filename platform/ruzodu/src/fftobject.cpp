// IRuzOduFFT on the spectrum engines of the DSP library: kind 1 runs the
// single-precision engine, kind 2 the double-precision one. The window is
// normalised to its coherent gain and to the sample format's full scale, so
// the engines' 10 log10(power) output is already dB of full scale.
#include <cstring>
#include <memory>
#include <new>

#include "fftplan.h"
#include "windowfunc.h"
#include "ruzoduobjects.h"

namespace ruzodu {
namespace {

namespace dsp = halvex::dsp;

struct TSingle {
  using T = float;
  using Owner = dsp::TFFTPlanOwnerF32;
  static const dsp::FFTKernelTableF32& Kernels() { return dsp::FFTKernelsF32; }
  static constexpr dsp::KernelLadder Ladder() { return dsp::kLadderFftF32; }
};
struct TDouble {
  using T = double;
  using Owner = dsp::TFFTPlanOwnerF64;
  static const dsp::FFTKernelTableF64& Kernels() { return dsp::FFTKernelsF64; }
  static constexpr dsp::KernelLadder Ladder() { return dsp::kLadderFftF64; }
};

constexpr double kFullScale16 = 32768.0;
constexpr double kFullScale32 = 2147483648.0;

template <class E>
class TFFT final : public TRefCounted<IRuzOduFFT> {
  using T = typename E::T;

 public:
  bool Init() { return Build(1024, RUZODU_WINDOW_BLACKMAN); }

  uint32_t SpectrumFromInt16(float* out, const void* in) override {
    return Real(out, in, [](auto* p, const void* f) { E::Kernels().LoadRealI16(p, static_cast<const int16_t*>(f)); });
  }
  uint32_t SpectrumFromInt16IQ(float* out, const void* in) override {
    return Complex(out, in,
                   [](auto* p, const void* f) { E::Kernels().LoadComplexI16(p, static_cast<const int16_t*>(f)); });
  }
  uint32_t SpectrumFromInt32(float* out, const void* in) override {
    return Real(out, in, [](auto* p, const void* f) { E::Kernels().LoadRealI32(p, static_cast<const int32_t*>(f)); });
  }
  uint32_t SpectrumFromInt32IQ(float* out, const void* in) override {
    return Complex(out, in,
                   [](auto* p, const void* f) { E::Kernels().LoadComplexI32(p, static_cast<const int32_t*>(f)); });
  }
  uint32_t SpectrumFromFloat(float* out, const void* in) override {
    return Real(out, in, [](auto* p, const void* f) { E::Kernels().LoadRealF32(p, static_cast<const float*>(f)); });
  }
  uint32_t SpectrumFromFloatIQ(float* out, const void* in) override {
    return Complex(out, in,
                   [](auto* p, const void* f) { E::Kernels().LoadComplexF32(p, static_cast<const float*>(f)); });
  }

  BOOL SetFloorLevel(int32_t dB) override {
    floor_ = float(dB);
    return Succeed();
  }
  uint32_t GetSize() override { return size_; }
  BOOL SetSize(uint32_t points) override {
    if (points < RUZODU_FFT_MIN_SIZE || points > RUZODU_FFT_MAX_SIZE || (points & (points - 1)))
      return Fail(ERROR_INVALID_PARAMETER);
    if (points == size_) return Succeed();
    return Build(points, window_) ? Succeed() : Fail(ERROR_OUTOFMEMORY);
  }
  BOOL SetWindow(int32_t code) override {
    if (code < 0 || code >= int32_t(dsp::WINDOW_TYPE_COUNT)) return Fail(ERROR_INVALID_PARAMETER);
    if (code == window_) return Succeed();
    FillWindows(size_, code);
    window_ = code;
    return Succeed();
  }

 private:
  // A new plan and level array for n points; the old ones stay on failure.
  bool Build(uint32_t n, int32_t window) {
    try {
      auto plan = std::make_unique<typename E::Owner>(n);
      dsp::TAlignedArray<float> levels(n);
      plan_ = std::move(plan);
      levels_ = std::move(levels);
    } catch (const std::bad_alloc&) {
      return false;
    }
    size_ = n;
    FillWindows(n, window);
    return true;
  }

  // The periodic window of n points (the symmetric one of n + 1 points
  // without its last), scaled so that a full-scale tone reads 0 dB.
  void FillWindows(uint32_t n, int32_t code) {
    static const double kParams[2] = {0.16, 0.4};
    std::unique_ptr<double[]> half(new double[n / 2 + 1]);
    dsp::MakeWindow(kParams, uint32_t(code), half.get(), n + 1);  // half[k] = w(n/2 - k)
    auto w = [&](uint32_t j) { return j <= n / 2 ? half[n / 2 - j] : half[j - n / 2]; };
    double sum = 0;
    for (uint32_t j = 0; j < n; ++j) sum += w(j);
    // From SSE2 up, the engines' 16-bit loads take each sample times 65536.
    const bool shifted = dsp::SelectKernelLevel(dsp::GetCpuFeatures(), E::Ladder()) >= dsp::KernelLevel::SSE2;
    const double scale16 = kFullScale16 * (shifted ? 65536.0 : 1.0);
    for (uint32_t j = 0; j < n; ++j) {
      const double v = w(j) / sum;
      plan_->windowFloat[j] = T(v);
      plan_->window32[j] = T(v / kFullScale32);
      plan_->window16[j] = T(v / scale16);
    }
  }

  // Real frame: N/2 bins from bin 0 (the mean) up.
  template <class Load>
  uint32_t Real(float* out, const void* in, Load load) {
    if (!out || !in) return 0;
    auto& p = *plan_;
    load(&p.plan, in);
    E::Kernels().RealTransform(p.work.data(), p.scratch.data(), p.realTwiddles.data(), size_ / 2);
    E::Kernels().LevelsToF32(levels_.data(), p.work.data(), size_ / 2, floor_);
    std::memcpy(out, levels_.data(), sizeof(float) * (size_ / 2));
    return size_ / 2;
  }

  // I/Q frame: N bins from -rate/2 up. The engine's transform has the
  // positive exponent, so frequency f sits in its bin -f (mod N).
  template <class Load>
  uint32_t Complex(float* out, const void* in, Load load) {
    if (!out || !in) return 0;
    auto& p = *plan_;
    const uint32_t n = size_;
    load(&p.plan, in);
    E::Kernels().ComplexPasses(p.work.data(), p.complexTwiddles.data(), int32_t(2 * n));
    E::Kernels().LevelsToF32(levels_.data(), p.work.data(), n, floor_);
    for (uint32_t i = 0; i < n; ++i) out[i] = levels_[(n / 2 - i) & (n - 1)];
    return n;
  }

  std::unique_ptr<typename E::Owner> plan_;
  dsp::TAlignedArray<float> levels_;  // one frame's levels in the engine's order
  uint32_t size_ = 0;
  int32_t window_ = RUZODU_WINDOW_BLACKMAN;
  float floor_ = -200.0f;
};

}  // namespace

IRuzOduFFT* NewFFT(bool precise) {
  if (precise) return MakeReady<TFFT<TDouble>>();
  return MakeReady<TFFT<TSingle>>();
}

}  // namespace ruzodu
