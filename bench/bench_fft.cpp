// Spectrum engine, single precision: complex and real transforms through the
// engine's kernels at every level this processor runs, against FFTW 3
// (single precision, FFTW_MEASURE) on the same sizes in the same process.
// Counters: ns per transform, and speed relative to FFTW (x_fftw = FFTW's
// time / ours; 1.0 is as fast as FFTW).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cpufeatures.h"
#include "dsptables.h"
#include "fft.h"
#include "fftplan.h"

using namespace halvex::dsp;

namespace {

constexpr uint32_t kMinN = 256, kMaxN = 65536;

std::vector<float> RandomFrame(size_t n) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// Nanoseconds per call of f, over at least 0.2 s.
template <class F>
double TimePerCall(F&& f) {
  using clock = std::chrono::steady_clock;
  for (int i = 0; i < 3; ++i) f();
  long reps = 1;
  for (;;) {
    const auto t0 = clock::now();
    for (long i = 0; i < reps; ++i) f();
    const double ns = std::chrono::duration<double, std::nano>(clock::now() - t0).count();
    if (ns > 2e8) return ns / reps;
    reps *= 2;
  }
}

// FFTW's time for one transform of this kind and size, measured once.
double FftwNs(bool real, uint32_t n) {
  static std::map<std::pair<bool, uint32_t>, double> cache;
  const auto key = std::make_pair(real, n);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const std::vector<float> frame = RandomFrame(2 * size_t(n));
  double ns;
  if (real) {
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan p = fftwf_plan_dft_r2c_1d(int(n), in, out, FFTW_MEASURE);
    for (uint32_t i = 0; i < n; ++i) in[i] = frame[i];
    ns = TimePerCall([&] { fftwf_execute(p); });
    fftwf_destroy_plan(p);
    fftwf_free(in);
    fftwf_free(out);
  } else {
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    // FFTW_BACKWARD has the positive exponent, as ComplexPasses.
    fftwf_plan p = fftwf_plan_dft_1d(int(n), in, out, FFTW_BACKWARD, FFTW_MEASURE);
    for (uint32_t i = 0; i < n; ++i) in[i][0] = frame[2 * i], in[i][1] = frame[2 * i + 1];
    ns = TimePerCall([&] { fftwf_execute(p); });
    fftwf_destroy_plan(p);
    fftwf_free(in);
    fftwf_free(out);
  }
  cache[key] = ns;
  return ns;
}

// One transform from a natural-order frame: windowed bit-reversed load, then
// the transform (what FFTW's plan does from its input array).
void ComplexFft(benchmark::State& state, FFTKernelTableF32 k, bool passesOnly) {
  const uint32_t n = uint32_t(state.range(0));
  TFFTPlanOwnerF32 o(n);
  const std::vector<float> frame = RandomFrame(2 * size_t(n));
  k.LoadComplexF32(&o.plan, frame.data());
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!passesOnly) k.LoadComplexF32(&o.plan, frame.data());
    k.ComplexPasses(o.work.data(), o.complexTwiddles.data(), int32_t(2 * n));
    benchmark::DoNotOptimize(o.work.data());
    benchmark::ClobberMemory();
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                    double(state.iterations());
  state.counters["ns_per_fft"] = ns;
  state.counters["x_fftw"] = FftwNs(false, n) / ns;
}

// A real frame of n samples: load, then RealTransform over n/2 points.
void RealFft(benchmark::State& state, FFTKernelTableF32 k) {
  const uint32_t n = uint32_t(state.range(0));
  TFFTPlanOwnerF32 o(n);
  const std::vector<float> frame = RandomFrame(n);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    k.LoadRealF32(&o.plan, frame.data());
    k.RealTransform(o.work.data(), o.scratch.data(), o.realTwiddles.data(), n / 2);
    benchmark::DoNotOptimize(o.work.data());
    benchmark::ClobberMemory();
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                    double(state.iterations());
  state.counters["ns_per_fft"] = ns;
  state.counters["x_fftw"] = FftwNs(true, n) / ns;
}

void Fftw(benchmark::State& state, bool real) {
  const uint32_t n = uint32_t(state.range(0));
  const double ns = FftwNs(real, n);
  for (auto _ : state) state.SetIterationTime(ns * 1e-9);
  state.counters["ns_per_fft"] = ns;
}

}  // namespace

int main(int argc, char** argv) {
  InitDspTables();
  const uint32_t features = GetCpuFeatures();
  for (bool real : {false, true}) {
    benchmark::RegisterBenchmark(real ? "FFTW/Real" : "FFTW/Complex", Fftw, real)
        ->RangeMultiplier(2)
        ->Range(kMinN, kMaxN)
        ->UseManualTime()
        ->Iterations(1);
  }
  for (KernelLevel level : kLadderFftF32) {
    if (!LevelAvailable(features, level)) continue;
    const FFTKernelTableF32 k = FFTKernelSetF32(level);
    const std::string name = KernelLevelName(level);
    benchmark::RegisterBenchmark(("Complex/" + name).c_str(), ComplexFft, k, false)->RangeMultiplier(2)->Range(kMinN, kMaxN);
    benchmark::RegisterBenchmark(("ComplexPassesOnly/" + name).c_str(), ComplexFft, k, true)
        ->RangeMultiplier(2)
        ->Range(kMinN, kMaxN);
    benchmark::RegisterBenchmark(("Real/" + name).c_str(), RealFft, k)->RangeMultiplier(2)->Range(kMinN, kMaxN);
  }
  std::printf("Best level on this processor: %s\n", KernelLevelName(SelectKernelLevel(features, kLadderFftF32)));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
