// Spectrum engine, single precision: complex and real transforms through the
// engine's kernels at every level this processor runs, against FFTW 3
// (single precision, FFTW_MEASURE) on the same sizes in the same process,
// in two builds: Debian's configuration and one with AVX2 and FMA.
// Counters: ns per transform, each FFTW's ns and the speed relative to it
// (x_fftw, x_fftw_avx2 = FFTW's time / ours; 1.0 is as fast as FFTW), timed
// in alternating batches; the Time column is Google Benchmark's own mean.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cpufeatures.h"
#include "dsptables.h"
#include "fft.h"
#include "fftplan.h"

// The second FFTW build, with AVX2 and FMA codelets: the same library with
// its names prefixed fftwf_avx2_ (scripts/setup-bench renames them).
#define FFTW_MANGLE_AVX2(name) FFTW_CONCAT(fftwf_avx2_, name)
extern "C" {
FFTW_DEFINE_API(FFTW_MANGLE_AVX2, float, fftwf_avx2_complex)
}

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

// Nanoseconds per call of each function: batches of at least 20 ms of each
// in turn, the fastest batch of each counting, so that all see the same
// conditions and other load on the machine disturbs the ratios little.
std::vector<double> TimeInTurn(const std::vector<std::function<void()>>& fns) {
  using clock = std::chrono::steady_clock;
  auto batch = [](const std::function<void()>& fn, long reps) {
    const auto t0 = clock::now();
    for (long i = 0; i < reps; ++i) fn();
    return std::chrono::duration<double, std::nano>(clock::now() - t0).count();
  };
  std::vector<long> reps(fns.size(), 1);
  for (size_t k = 0; k < fns.size(); ++k)
    while (batch(fns[k], reps[k]) < 2e7) reps[k] *= 2;
  std::vector<double> best(fns.size(), 1e300);
  for (int i = 0; i < 7; ++i)
    for (size_t k = 0; k < fns.size(); ++k) best[k] = std::min(best[k], batch(fns[k], reps[k]) / double(reps[k]));
  return best;
}

// An FFTW plan (FFTW_MEASURE) of one kind and size, made once and kept, as
// the call that runs it; X is the library's name prefix (the two FFTW
// builds of setup-bench: Debian's configuration, and with AVX2 and FMA).
#define HALVEX_FFTW_PLANNER(X, planner)                                                        \
  std::function<void()> planner(bool real, uint32_t n) {                                       \
    static std::map<std::pair<bool, uint32_t>, X(plan)> plans;                                 \
    const auto key = std::make_pair(real, n);                                                  \
    auto it = plans.find(key);                                                                 \
    if (it == plans.end()) {                                                                   \
      const std::vector<float> frame = RandomFrame(2 * size_t(n));                             \
      X(plan) p;                                                                               \
      if (real) {                                                                              \
        float* in = X(alloc_real)(n);                                                          \
        auto* out = X(alloc_complex)(n / 2 + 1);                                               \
        p = X(plan_dft_r2c_1d)(int(n), in, out, FFTW_MEASURE);                                 \
        for (uint32_t i = 0; i < n; ++i) in[i] = frame[i];                                     \
      } else {                                                                                 \
        auto* in = X(alloc_complex)(n);                                                        \
        auto* out = X(alloc_complex)(n);                                                       \
        /* FFTW_BACKWARD has the positive exponent, as ComplexPasses. */                       \
        p = X(plan_dft_1d)(int(n), in, out, FFTW_BACKWARD, FFTW_MEASURE);                      \
        for (uint32_t i = 0; i < n; ++i) in[i][0] = frame[2 * i], in[i][1] = frame[2 * i + 1]; \
      }                                                                                        \
      it = plans.emplace(key, p).first;                                                        \
    }                                                                                          \
    const X(plan) p = it->second;                                                              \
    return [p] { X(execute)(p); };                                                             \
  }
HALVEX_FFTW_PLANNER(FFTW_MANGLE_FLOAT, FftwPlan)
HALVEX_FFTW_PLANNER(FFTW_MANGLE_AVX2, FftwAvx2Plan)
#undef HALVEX_FFTW_PLANNER

// Reports ours against both FFTW builds' transform of the same kind and size.
template <class F>
void Compare(benchmark::State& state, bool real, uint32_t n, F&& once) {
  const std::vector<double> t = TimeInTurn({once, FftwPlan(real, n), FftwAvx2Plan(real, n)});
  state.counters["ns_per_fft"] = t[0];
  state.counters["fftw_ns"] = t[1];
  state.counters["x_fftw"] = t[1] / t[0];
  state.counters["fftw_avx2_ns"] = t[2];
  state.counters["x_fftw_avx2"] = t[2] / t[0];
}

// One transform from a natural-order frame: windowed bit-reversed load, then
// the transform (what FFTW's plan does from its input array).
void ComplexFft(benchmark::State& state, FFTKernelTableF32 k, bool passesOnly) {
  const uint32_t n = uint32_t(state.range(0));
  TFFTPlanOwnerF32 o(n);
  const std::vector<float> frame = RandomFrame(2 * size_t(n));
  k.LoadComplexF32(&o.plan, frame.data());
  auto once = [&] {
    if (!passesOnly) k.LoadComplexF32(&o.plan, frame.data());
    k.ComplexPasses(o.work.data(), o.complexTwiddles.data(), int32_t(2 * n));
    benchmark::DoNotOptimize(o.work.data());
    benchmark::ClobberMemory();
  };
  for (auto _ : state) once();
  Compare(state, false, n, once);
}

// The windowed bit-reversed load alone.
void LoadOnly(benchmark::State& state, FFTKernelTableF32 k) {
  const uint32_t n = uint32_t(state.range(0));
  TFFTPlanOwnerF32 o(n);
  const std::vector<float> frame = RandomFrame(2 * size_t(n));
  for (auto _ : state) {
    k.LoadComplexF32(&o.plan, frame.data());
    benchmark::DoNotOptimize(o.work.data());
    benchmark::ClobberMemory();
  }
}

// A real frame of n samples: load, then RealTransform over n/2 points (or
// the transform alone).
void RealFft(benchmark::State& state, FFTKernelTableF32 k, bool transformOnly) {
  const uint32_t n = uint32_t(state.range(0));
  TFFTPlanOwnerF32 o(n);
  const std::vector<float> frame = RandomFrame(n);
  k.LoadRealF32(&o.plan, frame.data());
  auto once = [&] {
    if (!transformOnly) k.LoadRealF32(&o.plan, frame.data());
    k.RealTransform(o.work.data(), o.scratch.data(), o.realTwiddles.data(), n / 2);
    benchmark::DoNotOptimize(o.work.data());
    benchmark::ClobberMemory();
  };
  for (auto _ : state) once();
  Compare(state, true, n, once);
}

}  // namespace

int main(int argc, char** argv) {
  InitDspTables();
  const uint32_t features = GetCpuFeatures();
  for (KernelLevel level : kLadderFftF32) {
    if (!LevelAvailable(features, level)) continue;
    const FFTKernelTableF32 k = FFTKernelSetF32(level);
    const std::string name = KernelLevelName(level);
    benchmark::RegisterBenchmark(("Complex/" + name).c_str(), ComplexFft, k, false)->RangeMultiplier(2)->Range(kMinN, kMaxN);
    benchmark::RegisterBenchmark(("ComplexPassesOnly/" + name).c_str(), ComplexFft, k, true)
        ->RangeMultiplier(2)
        ->Range(kMinN, kMaxN);
    benchmark::RegisterBenchmark(("ComplexLoadOnly/" + name).c_str(), LoadOnly, k)->RangeMultiplier(2)->Range(kMinN, kMaxN);
    benchmark::RegisterBenchmark(("Real/" + name).c_str(), RealFft, k, false)->RangeMultiplier(2)->Range(kMinN, kMaxN);
    benchmark::RegisterBenchmark(("RealTransformOnly/" + name).c_str(), RealFft, k, true)
        ->RangeMultiplier(2)
        ->Range(kMinN, kMaxN);
  }
  std::printf("Best level on this processor: %s\n", KernelLevelName(SelectKernelLevel(features, kLadderFftF32)));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
