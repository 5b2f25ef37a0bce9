// Two-channel FIR kernels: single-rate, decimating (by 4) and polyphase
// resampling (by 3/2) filters of 64 to 1024 taps, float to float, at every level this
// processor runs. Counters: output pairs per second, and x_generic, the
// speed relative to the Generic level on the same filter (Generic's time /
// this level's time). Stage1 is the first DDC2 resampling stage of the
// widest DDC1 type (272 taps, by 50, at 40 MHz) on pieces of 16384 input
// pairs (kFeedPiecePairs), as the channel thread runs it; its counter Mpairs_in is millions of
// input pairs per second, the best of several rounds (bench/stage1-yardstick
// runs it beside the native yardsticks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "cpufeatures.h"
#include "fir_f32_2ch.h"

using namespace halvex::dsp;

namespace {

constexpr uint32_t kBlockPairs = 4096;

struct Shape {
  const char* name;
  uint32_t L, M;
};
const Shape kShapes[] = {{"SingleRate", 1, 1}, {"Decimating4", 1, 4}, {"Decimating50", 1, 50}, {"Interpolating3by2", 3, 2}};

std::vector<float> Block() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(2 * kBlockPairs);
  for (float& x : v) x = d(rng);
  return v;
}

void Configure(TFIR_F32_2CH& f, const Shape& s, int taps, KernelLevel level) {
  f.SetLength(taps);
  f.SetRatio(s.L, s.M);
  f.SetType(FIR_LOWPASS);
  f.SelectKernels(FIR_F32_2CHKernelsAt(level));
}

// Nanoseconds per pair of `work`, which returns the pairs it did: the best
// of many short rounds, so that other work on the machine does not distort
// the ratios (on a machine whose every core is busy, a round of a few tens
// of microseconds mostly runs without being preempted; one of 20 ms seldom
// does).
template <class F>
double BestNsPer(F&& work) {
  using clock = std::chrono::steady_clock;
  double best = 1e300;
  const auto start = clock::now();
  for (int round = 0; round < 4000; ++round) {
    uint64_t pairs = 0;
    double ns = 0;
    const auto t0 = clock::now();
    do {
      pairs += work();
      ns = std::chrono::duration<double, std::nano>(clock::now() - t0).count();
    } while (ns < 2e4);
    best = std::min(best, ns / double(pairs));
    if (std::chrono::duration<double>(clock::now() - start).count() > 0.4) break;
  }
  return best;
}

// Nanoseconds per output pair of a filter.
double BestNsPerPair(const Shape& s, int taps, KernelLevel level) {
  TFIR_F32_2CH f;
  Configure(f, s, taps, level);
  const std::vector<float> in = Block();
  std::vector<float> out(in.size() * 2);
  return BestNsPer([&] { return f.Filter(out.data(), in.data(), kBlockPairs); });
}

void TwoChannel(benchmark::State& state, const Shape* s, KernelLevel level) {
  const int taps = int(state.range(0));
  TFIR_F32_2CH f;
  Configure(f, *s, taps, level);
  const std::vector<float> in = Block();
  std::vector<float> out(in.size() * 2);
  uint64_t pairs = 0;
  for (auto _ : state) {
    pairs += f.Filter(out.data(), in.data(), kBlockPairs);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pairs_per_s"] = benchmark::Counter(double(pairs), benchmark::Counter::kIsRate);
  // The ratio from interleaved best-of rounds of both levels.
  double generic = 1e300, mine = 1e300;
  for (int i = 0; i < 2; ++i) {
    generic = std::min(generic, BestNsPerPair(*s, taps, KernelLevel::Generic));
    mine = std::min(mine, BestNsPerPair(*s, taps, level));
  }
  state.counters["x_generic"] = generic / mine;
}

// The first stage of the widest type, as the device designs it.
constexpr uint32_t kStage1Pairs = 16384;  // the channel thread's piece, 128 kB
void ConfigureStage1(TFIR_F32_2CH& f, KernelLevel level) {
  f.SetType(FIR_LOWPASS);
  f.SetWindow(11);
  f.SetRatio(1, 1);
  f.SetSampleRate(40e6);
  f.SetLength(272);
  f.SetRatio(1, 50);
  f.SetHighCut(210000);
  f.SelectKernels(FIR_F32_2CHKernelsAt(level));
}

void Stage1(benchmark::State& state, KernelLevel level) {
  TFIR_F32_2CH f;
  ConfigureStage1(f, level);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> in(2 * kStage1Pairs), out(2 * (kStage1Pairs / 50 + 1));
  for (float& x : in) x = d(rng);
  auto once = [&] {
    f.Filter(out.data(), in.data(), kStage1Pairs);
    benchmark::DoNotOptimize(out.data());
  };
  for (auto _ : state) once();
  const double ns = BestNsPer([&] {
    once();
    return kStage1Pairs;
  });
  state.counters["Mpairs_in"] = 1e3 / ns;
}

// The two 256-bit levels' own decimators on the first stage (AVX_FMA's
// fused one, which its set does not install, and AVX's, which it does),
// timed in alternating single calls inside one process, so that both meet
// the same machine from one moment to the next: counters AVX_FMA and AVX
// are each one's best M input pairs per second, fma_over_avx their ratio
// (above 1: the fused decimator is the faster).
void Stage1Levels(benchmark::State& state) {
  TFIR_F32_2CH fused, plain;
  ConfigureStage1(fused, KernelLevel::AVX_FMA);
  ConfigureStage1(plain, KernelLevel::AVX);
  fused.SelectKernels(FIR_F32_2CHOwnKernelsAt(KernelLevel::AVX_FMA));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> in(2 * kStage1Pairs), out(2 * (kStage1Pairs / 50 + 1));
  for (float& x : in) x = d(rng);
  using clock = std::chrono::steady_clock;
  const auto once = [&](TFIR_F32_2CH& f) {
    const auto t0 = clock::now();
    f.Filter(out.data(), in.data(), kStage1Pairs);
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double, std::nano>(clock::now() - t0).count();
  };
  for (auto _ : state) {
    once(fused);
    once(plain);
  }
  double bestFused = 1e300, bestPlain = 1e300;
  const auto start = clock::now();
  for (int round = 0; round < 20000; ++round) {
    if (round % 2) {
      bestFused = std::min(bestFused, once(fused));
      bestPlain = std::min(bestPlain, once(plain));
    } else {
      bestPlain = std::min(bestPlain, once(plain));
      bestFused = std::min(bestFused, once(fused));
    }
    if (std::chrono::duration<double>(clock::now() - start).count() > 1.0) break;
  }
  state.counters["AVX_FMA"] = 1e3 * kStage1Pairs / bestFused;
  state.counters["AVX"] = 1e3 * kStage1Pairs / bestPlain;
  state.counters["fma_over_avx"] = bestPlain / bestFused;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t features = GetCpuFeatures();
  for (const Shape& s : kShapes) {
    for (KernelLevel level : kLadderFirF32_2CH) {
      if (!LevelAvailable(features, level)) continue;
      const std::string name = std::string("FIR_2CH/") + s.name + "/" + KernelLevelName(level);
      benchmark::RegisterBenchmark(name.c_str(), TwoChannel, &s, level)->RangeMultiplier(2)->Range(64, 1024);
    }
  }
  for (KernelLevel level : kLadderFirF32_2CH)
    if (LevelAvailable(features, level))
      benchmark::RegisterBenchmark((std::string("Stage1/") + KernelLevelName(level)).c_str(), Stage1, level);
  if (LevelAvailable(features, KernelLevel::AVX_FMA) && LevelAvailable(features, KernelLevel::AVX))
    benchmark::RegisterBenchmark("Stage1Levels", Stage1Levels);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
