// Spectrum engine, single precision: complex and real transforms through the
// engine's kernels at every level this processor runs, against FFTW 3
// (single precision, FFTW_MEASURE) on the same sizes in the same process.
// Counters: ns per transform, FFTW's ns and the speed relative to FFTW
// (x_fftw = FFTW's time / ours; 1.0 is as fast as FFTW), timed in alternating
// batches; the Time column is Google Benchmark's own mean.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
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

// Nanoseconds per call of f and of g: batches of at least 20 ms of each in
// turn, the fastest batch of each counting, so that both see the same
// conditions and other load on the machine disturbs the ratio little.
template <class F, class G>
std::pair<double, double> TimePair(F&& f, G&& g) {
  using clock = std::chrono::steady_clock;
  auto batch = [](auto& fn, long reps) {
    const auto t0 = clock::now();
    for (long i = 0; i < reps; ++i) fn();
    return std::chrono::duration<double, std::nano>(clock::now() - t0).count();
  };
  long rf = 1, rg = 1;
  while (batch(f, rf) < 2e7) rf *= 2;
  while (batch(g, rg) < 2e7) rg *= 2;
  double bf = 1e300, bg = 1e300;
  for (int i = 0; i < 7; ++i) {
    bf = std::min(bf, batch(f, rf) / double(rf));
    bg = std::min(bg, batch(g, rg) / double(rg));
  }
  return {bf, bg};
}

// An FFTW plan (FFTW_MEASURE) of one kind and size, made once and kept.
fftwf_plan FftwPlan(bool real, uint32_t n) {
  static std::map<std::pair<bool, uint32_t>, fftwf_plan> plans;
  const auto key = std::make_pair(real, n);
  if (auto it = plans.find(key); it != plans.end()) return it->second;
  const std::vector<float> frame = RandomFrame(2 * size_t(n));
  fftwf_plan p;
  if (real) {
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    p = fftwf_plan_dft_r2c_1d(int(n), in, out, FFTW_MEASURE);
    for (uint32_t i = 0; i < n; ++i) in[i] = frame[i];
  } else {
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    // FFTW_BACKWARD has the positive exponent, as ComplexPasses.
    p = fftwf_plan_dft_1d(int(n), in, out, FFTW_BACKWARD, FFTW_MEASURE);
    for (uint32_t i = 0; i < n; ++i) in[i][0] = frame[2 * i], in[i][1] = frame[2 * i + 1];
  }
  plans[key] = p;
  return p;
}

// Reports ours against FFTW's transform of the same kind and size.
template <class F>
void Compare(benchmark::State& state, bool real, uint32_t n, F&& once) {
  const fftwf_plan p = FftwPlan(real, n);
  const auto [ours, fftw] = TimePair(once, [p] { fftwf_execute(p); });
  state.counters["ns_per_fft"] = ours;
  state.counters["fftw_ns"] = fftw;
  state.counters["x_fftw"] = fftw / ours;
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
    benchmark::RegisterBenchmark(("ComplexLoadOnly/" + name).c_str(), LoadOnly, k)->RangeMultiplier(4)->Range(kMinN, kMaxN);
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
