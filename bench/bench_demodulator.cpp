// The demodulator kernel family: every implementation of every kernel (each
// level that has code of its own; the levels that alias a lower one's are
// not repeated) on one DDC2 block of 1024 pairs at 80000 Hz. items/s is
// pairs per second; compare each row with the kernel's Generic row.
// For medians of interleaved runs, run it several times and take each row's
// median (under Wine, --benchmark_enable_random_interleaving crashes the
// benchmark library).
#include <benchmark/benchmark.h>

#include <math.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cpufeatures.h"
#include "demodulator.h"
#include "demodulatorkernels.h"
#include "kerneltables.h"

using namespace halvex;

namespace {

constexpr uint32_t kPairs = 1024;
constexpr uint32_t kRate = 80000;
// Kernels work in place, so each call gets a fresh copy of the input: an
// iteration refills a pool of copies (256 KB with their work buffers, inside
// the second-level cache) and times one call on each, by the clock around
// the calls alone (pausing the benchmark's own timer costs more than a call).
constexpr uint32_t kPool = 16;

// Ends a block without further work: TrackCarrier's output kernel and the
// Hilbert path's combiner, so the kernel itself is what is timed.
void Discard(TDemodulator*, float*) {}

const std::vector<float>& Phasors() {
  static const std::vector<float> p = [] {
    std::vector<float> v(2 * kRate);
    for (uint32_t i = 0; i < kRate; ++i) {
      v[2 * i] = float(cos(2 * M_PI * i / kRate));
      v[2 * i + 1] = float(-sin(2 * M_PI * i / kRate));
    }
    return v;
  }();
  return p;
}

// A carrier 150 Hz off with 30 % AM and a little noise.
std::vector<float> Input() {
  std::vector<float> x(2 * kPairs);
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  for (uint32_t k = 0; k < kPairs; ++k) {
    const double env = 0.1 * (1 + 0.3 * cos(2 * M_PI * 1000.0 * k / kRate));
    const double ph = 2 * M_PI * 150.0 * k / kRate;
    x[2 * k] = float(env * cos(ph)) + noise(rng);
    x[2 * k + 1] = float(env * sin(ph)) + noise(rng);
  }
  return x;
}

void RunKernel(benchmark::State& state, DemodulatorKernel kernel) {
  static const std::vector<float> input = Input();
  std::vector<float> blocks(size_t(kPool) * 2 * kPairs), works(size_t(kPool) * 2 * kPairs);
  auto refill = [&] {
    for (uint32_t s = 0; s < kPool; ++s) {
      std::memcpy(&blocks[size_t(s) * 2 * kPairs], input.data(), input.size() * sizeof(float));
      std::memcpy(&works[size_t(s) * 2 * kPairs], input.data(), input.size() * sizeof(float));
    }
  };
  refill();
  TDemodulator d;
  d.Hilbert.SetLength(4);  // the one-sideband path's filter is the FIR family's cost, not this one's
  d.Audio = nullptr;       // Emit goes nowhere
  d.BlockLength = kPairs;
  d.InputRate = kRate;
  d.Phasors = Phasors().data();
  d.DcA = float(exp(-31.41592653589793 / kRate));
  d.DcB = 1.0f - d.DcA;
  d.FmA = float(exp(-6.283185307179586 / kRate));
  d.FmB = 1.0f - d.FmA;
  d.MixStep = 800;
  d.LoopAlpha = 480.0f / kRate;
  d.LoopBeta = d.LoopAlpha * d.LoopAlpha * 0.25f;
  d.LockA = float(exp(-12.566370614359172 / kRate));
  d.LockB = 1.0f - d.LockA;
  d.FrequencyMax = float(3000 * 0.5 * 2 * M_PI / kRate);
  d.FrequencyMin = -d.FrequencyMax;
  d.Mode = DEMODULATOR_MODE_AMS;
  d.SyncOutputKernel = Discard;
  d.CombineKernel = Discard;
  for (auto _ : state) {
    refill();
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t slot = 0; slot < kPool; ++slot) {
      d.WorkBuffer = &works[size_t(slot) * 2 * kPairs];
      kernel(&d, &blocks[size_t(slot) * 2 * kPairs]);
    }
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kPool);
  }
  d.WorkBuffer = nullptr;  // owned by the vector
  state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t features = dsp::GetCpuFeatures();
  InitKernelTables(features);
  using K = TDemodulatorKernels;
  const struct {
    const char* Name;
    DemodulatorKernel K::*Kernel;
  } kernels[] = {{"DiscriminateFM", &K::DiscriminateFM}, {"DetectAM", &K::DetectAM},
                 {"DetectUSB", &K::DetectUSB},           {"DetectLSB", &K::DetectLSB},
                 {"MixToReal", &K::MixToReal},           {"CombineBoth", &K::CombineBoth},
                 {"CombineLower", &K::CombineLower},     {"CombineUpper", &K::CombineUpper},
                 {"TrackCarrier", &K::TrackCarrier},     {"SyncOutputBoth", &K::SyncOutputBoth},
                 {"SyncOutputSingle", &K::SyncOutputSingle}};
  const dsp::KernelLevel levels[] = {dsp::KernelLevel::Generic, dsp::KernelLevel::SSE, dsp::KernelLevel::SSE3,
                                     dsp::KernelLevel::AVX, dsp::KernelLevel::AVX_FMA};
  for (const auto& k : kernels) {
    std::vector<DemodulatorKernel> seen;
    for (dsp::KernelLevel level : levels) {
      if (!dsp::LevelAvailable(features, level)) continue;
      const DemodulatorKernel f = DemodulatorKernelsAt(level).*k.Kernel;
      bool again = false;
      for (DemodulatorKernel s : seen) again = again || s == f;
      if (again) continue;  // this level uses a lower level's implementation
      seen.push_back(f);
      const std::string name = std::string(k.Name) + "/" + dsp::KernelLevelName(level);
      benchmark::RegisterBenchmark(name.c_str(), RunKernel, f)->UseManualTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
