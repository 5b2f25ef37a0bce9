// The DDC2 channel chain per channel, on one thread: the feed mixer and the
// two resampling stages from a software-resampled DDC1 type, then the whole
// processing chain at 80000 pairs per second (noise-blanker filter, channel
// filter, level, both notches, AGC, demodulator, 48 kHz audio stage).
// Counter rtf: seconds of signal processed per second of CPU, for all the
// channels of the run together (so 3 channels at rtf 4 means each channel
// costs a twelfth of a core). Each iteration is one DDC1 block of the length
// the program uses, 20 ms.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <math.h>

#include <memory>
#include <random>
#include <vector>

#include "HalvexAPI.h"
#include "cpufeatures.h"
#include "ddc2chain.h"
#include "ddc2channel.h"
#include "ddc2nb.h"
#include "ddctables.h"
#include "demodulatorkernels.h"
#include "devicekernels.h"
#include "fir_f32.h"
#include "fir_f32_2ch.h"
#include "oscillator.h"
#include "resampletable.h"

using namespace halvex;

namespace {

constexpr uint32_t kDDC2Block = 1024;

// Once per process, also when several benchmark threads start at once.
void InitOnce() {
  static const bool done = [] {
    const uint32_t f = dsp::GetCpuFeatures();
    dsp::InitFIR_F32Kernels(f);
    dsp::InitFIR_F32_2CHKernels(f);
    dsp::InitOscillatorKernels(f);
    InitDeviceKernels(static_cast<uint8_t>(f));
    InitDemodulatorKernels(f);
    return true;
  }();
  (void)done;
}

struct NullSink : TChainSink, TAudioSink {
  void OnDDC2(const float*, uint32_t) override {}
  void OnPreprocessedDDC2(const float*, uint32_t, float, float) override {}
  void OnAudio(uint32_t, const float*, uint32_t) override {}
};

// The DDC1 block length the program asks for, 20 ms of signal, as the device
// rounds it: up to a multiple of 1024 pairs above 4 MHz of bandwidth, else 64.
uint32_t ProgramBlockLength(uint32_t type) {
  const uint32_t step = HalvexDDCTypeTable[type].Bandwidth > 4000000 ? 1024 : 64;
  return (HalvexDDCTypeTable[type].SampleRate / 50 + step - 1) / step * step;
}

// The device's phasor table at the 80000-pair DDC2 rate.
std::vector<float> Phasors() {
  std::vector<float> p(2 * 80000);
  for (uint32_t i = 0; i < 80000; ++i) {
    p[2 * i] = float(cos(2 * M_PI * i / 80000));
    p[2 * i + 1] = float(-sin(2 * M_PI * i / 80000));
  }
  return p;
}

// A carrier at hz over a little noise, as interleaved float pairs.
std::vector<float> Signal(uint32_t pairs, uint32_t rate, double hz) {
  std::vector<float> x(2 * size_t(pairs));
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  for (uint32_t k = 0; k < pairs; ++k) {
    const double ph = 2 * M_PI * hz * k / rate;
    x[2 * k] = float(0.1 * cos(ph)) + noise(rng);
    x[2 * k + 1] = float(0.1 * sin(ph)) + noise(rng);
  }
  return x;
}

// One channel as its channel thread and its processing thread run it; the
// intake's share (one conversion of each DDC1 block, which every channel
// then reads) is the signal block the benchmark starts from.
struct Channel {
  dsp::TOscillator feed;
  CRITICAL_SECTION feedLock;
  dsp::TFIR_F32_2CH stage1, stage2;
  TDDC2Chain chain;
  // The channel thread's work area, page-aligned as the device allocates it.
  std::unique_ptr<float, decltype(&_aligned_free)> work{nullptr, &_aligned_free};
  std::vector<float> pending;
  NullSink sink;

  Channel(uint32_t ddc1Type, uint32_t taps, uint32_t mode, const float* phasors) {
    InitializeCriticalSection(&feedLock);
    const HalvexDDC2ResampleRow& row = HalvexDDC2ResampleTable[ddc1Type];
    const double rate = HalvexDDCTypeTable[ddc1Type].SampleRate;
    feed.SampleRate = uint32_t(rate);
    feed.Frequency = -12345;
    feed.Retune(true);
    for (auto* s : {&stage1, &stage2}) {
      s->SetType(dsp::FIR_LOWPASS);
      s->SetWindow(11);
    }
    auto setup = [](dsp::TFIR_F32_2CH& s, double r, const HalvexFilterStage& st) {
      s.SetRatio(1, 1);
      s.SetSampleRate(r);
      s.SetLength(st.Taps);
      s.SetRatio(st.Interpolation, st.Decimation);
      s.SetHighCut(st.CutOff);
    };
    setup(stage1, rate, row.Stage1);
    setup(stage2, stage1.GetOutputRate(), row.Stage2);
    chain.Sink = &sink;
    chain.Audio.Sink = &sink;
    chain.Link.Phasors = phasors;
    chain.SetRate(80000, 64000);
    chain.AllocateWork(kDDC2Block);
    chain.Running = 1;
    chain.SetFilterLength(taps);
    chain.SetFilterBandwidth(6000);
    chain.SetNotchFrequency(0, 700);
    chain.SetNotchFrequency(1, -1300);
    chain.SetNotch(0, 1);
    chain.SetNotch(1, 1);
    chain.SetAGCOn(1);
    chain.SetMode(mode);
    chain.StartAudio(1024);
    work.reset(static_cast<float*>(_aligned_malloc(8 * size_t(kFeedWorkPairs), 4096)));
  }
  ~Channel() { DeleteCriticalSection(&feedLock); }

  // The channel thread's share: the shared block mixed and resampled piece
  // by piece. stages: 0 the mixing alone, 1 with stage 1, 2 both; the
  // output goes to the chain when chain is set. Returns the pairs made.
  uint32_t Feed(const float* ddc1, uint32_t pairs, int stages, bool toChain) {
    uint32_t made = 0;
    MixAndResample(feed, &feedLock, stages >= 1 ? &stage1 : nullptr, stages >= 2 ? &stage2 : nullptr, work.get(),
                   ddc1, pairs, [&](const float* iq, uint32_t n) {
                     made += n;
                     if (toChain) Chain(iq, n);
                   });
    return made;
  }

  void Run(const float* ddc1, uint32_t pairs) { Feed(ddc1, pairs, 2, true); }

  // The processing thread's share: DDC2 pairs cut into blocks for the chain.
  void Chain(const float* ddc2, uint32_t n) {
    pending.insert(pending.end(), ddc2, ddc2 + 2 * size_t(n));
    size_t used = 0;
    while (pending.size() - used >= 2 * kDDC2Block) {
      chain.ProcessBlock(pending.data() + used, kDDC2Block);
      used += 2 * kDDC2Block;
    }
    pending.erase(pending.begin(), pending.begin() + used);
  }
};

// Args: DDC1 type, channels, channel filter taps, demodulator mode; a
// negative mode runs only the feed (mixer and resampling stages), which
// shows how much of a wide type's cost lies before the chain. Every channel
// reads the one shared block, as the device's channel threads do.
void BM_DDC2Chain(benchmark::State& state) {
  InitOnce();
  const uint32_t type = uint32_t(state.range(0)), count = uint32_t(state.range(1));
  const uint32_t taps = uint32_t(state.range(2));
  const uint32_t mode = state.range(3) < 0 ? uint32_t(DEMODULATOR_MODE_AM) : uint32_t(state.range(3));
  const uint32_t rate = HalvexDDCTypeTable[type].SampleRate;
  const uint32_t block = ProgramBlockLength(type);
  const std::vector<float> phasors = Phasors();
  const std::vector<float> ddc1 = Signal(block, rate, 12345.0);
  std::vector<std::unique_ptr<Channel>> channels;
  for (uint32_t c = 0; c < count; ++c) channels.push_back(std::make_unique<Channel>(type, taps, mode, phasors.data()));
  const bool feedOnly = state.range(3) < 0;
  for (auto _ : state) {
    for (auto& c : channels) {
      if (!feedOnly)
        c->Run(ddc1.data(), block);
      else
        benchmark::DoNotOptimize(c->Feed(ddc1.data(), block, int(3 + state.range(3)), false));
    }
  }
  state.counters["rtf"] =
      benchmark::Counter(double(block) / rate * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(dsp::KernelLevelName(dsp::SelectKernelLevel(dsp::GetCpuFeatures(),
                                                                          dsp::kLadderDemodulator))));
}

// A live receiver at a DDC1 type of 19 or above: channel 0 takes its DDC2
// from the receiver's second stream, so only channels 1 and 2 resample in
// software (three channels all resampling a wide type happen in DDC1
// playback of 32-bit files). Args: DDC1 type, channel filter taps, mode.
void BM_DDC2LiveWideType(benchmark::State& state) {
  InitOnce();
  const uint32_t type = uint32_t(state.range(0)), taps = uint32_t(state.range(1)), mode = uint32_t(state.range(2));
  const uint32_t rate = HalvexDDCTypeTable[type].SampleRate;
  const uint32_t block = ProgramBlockLength(type);
  const std::vector<float> phasors = Phasors();
  const std::vector<float> ddc1 = Signal(block, rate, 12345.0);
  std::vector<std::unique_ptr<Channel>> channels;
  for (uint32_t c = 0; c < 3; ++c) channels.push_back(std::make_unique<Channel>(type, taps, mode, phasors.data()));
  // Channel 0's DDC2 as the receiver would deliver it with each DDC1 block.
  const uint32_t ddc2Pairs = uint32_t(uint64_t(block) * 80000 / rate);
  const std::vector<float> ddc2 = Signal(ddc2Pairs, 80000, 700.0);
  for (auto _ : state) {
    channels[0]->Chain(ddc2.data(), ddc2Pairs);
    channels[1]->Run(ddc1.data(), block);
    channels[2]->Run(ddc1.data(), block);
  }
  state.counters["rtf"] =
      benchmark::Counter(double(block) / rate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DDC2LiveWideType)->Args({32, 512, DEMODULATOR_MODE_AM})->ArgNames({"type", "taps", "mode"})
    ->Unit(benchmark::kMillisecond);

// The three channels of type 32 as the device runs them, each on a thread of
// its own, mixing and resampling the one shared DDC1 block and running its
// chain. Counter rtf: seconds of signal per second of wall time, each
// channel alike, so the three run in real time while it is at least 1. It
// depends on the cores this machine has free; BM_DDC2Chain with three
// channels is the one-core figure.
void BM_DDC2ChannelThreads(benchmark::State& state) {
  InitOnce();
  constexpr uint32_t type = 32;
  const uint32_t rate = HalvexDDCTypeTable[type].SampleRate;
  const uint32_t block = ProgramBlockLength(type);
  static const std::vector<float> phasors = Phasors();
  static const std::vector<float> ddc1 = Signal(block, rate, 12345.0);
  Channel channel(type, 512, DEMODULATOR_MODE_AM, phasors.data());
  for (auto _ : state) channel.Run(ddc1.data(), block);
  state.counters["rtf"] = benchmark::Counter(double(block) / rate * double(state.iterations()),
                                             benchmark::Counter::kAvgThreadsRate);
}
BENCHMARK(BM_DDC2ChannelThreads)->Threads(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void Shapes(benchmark::internal::Benchmark* b) {
  // The widest type every channel resamples (18) and the widest type (32).
  for (int type : {18, 32})
    for (int count : {1, 3})
      for (int taps : {512, 32768}) b->Args({type, count, taps, DEMODULATOR_MODE_AM});
  for (int type : {18, 32}) b->Args({type, 1, 512, -1});
  // The feed of the widest type stage by stage: -3 the mixing alone, -2
  // with resampling stage 1 (-1, above, with both stages).
  for (int stages : {-3, -2}) b->Args({32, 1, 512, stages});
  // Each demodulator mode, one channel, the longest channel filter.
  for (int mode : {DEMODULATOR_MODE_CW, DEMODULATOR_MODE_FM, DEMODULATOR_MODE_LSB, DEMODULATOR_MODE_USB,
                   DEMODULATOR_MODE_AMS, DEMODULATOR_MODE_DSB, DEMODULATOR_MODE_ISB, DEMODULATOR_MODE_DRM})
    b->Args({18, 1, 32768, mode});
}
BENCHMARK(BM_DDC2Chain)->Apply(Shapes)->ArgNames({"type", "channels", "taps", "mode"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
