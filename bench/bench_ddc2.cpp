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

void InitOnce() {
  static bool done = false;
  if (done) return;
  const uint32_t f = dsp::GetCpuFeatures();
  dsp::InitFIR_F32Kernels(f);
  dsp::InitFIR_F32_2CHKernels(f);
  dsp::InitOscillatorKernels(f);
  InitDeviceKernels(static_cast<uint8_t>(f));
  InitDemodulatorKernels(f);
  done = true;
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

// One channel as the intake, its channel thread and its processing thread
// run it.
struct Channel {
  dsp::TOscillator feed;
  dsp::TFIR_F32_2CH stage1, stage2;
  TDDC2Chain chain;
  // The channel's input block, page-aligned as the device allocates it.
  std::unique_ptr<float, decltype(&_aligned_free)> input{nullptr, &_aligned_free};
  std::vector<float> pending;
  NullSink sink;

  Channel(uint32_t ddc1Type, uint32_t taps, uint32_t mode, const float* phasors, uint32_t ddc1Block) {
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
    input.reset(static_cast<float*>(_aligned_malloc(8 * size_t(ddc1Block), 4096)));
  }

  // The intake's share: the DDC1 block into the channel's input block,
  // through the feed mixer, around the cache as the device decides it for
  // the channels of the run.
  void Intake(const float* ddc1, uint32_t pairs, size_t channels) {
    dsp::OscillatorMixToKernel(&feed, input.get(), ddc1, int32_t(pairs), IntakeBypassesCache(channels, pairs));
  }

  // The channel thread's share: both resampling stages in place; the DDC2
  // pairs made. stages: 1 stage 1 only, 2 both.
  uint32_t Resample(uint32_t pairs, int stages = 2) {
    const uint32_t n = stage1.Filter(input.get(), static_cast<const float*>(input.get()), pairs);
    if (stages < 2) return n;
    return stage2.Filter(input.get(), static_cast<const float*>(input.get()), n);
  }

  void Run(uint32_t pairs) { Chain(input.get(), Resample(pairs)); }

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
// shows how much of a wide type's cost lies before the chain. The intake
// serves every channel first, as the device does, then each channel runs.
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
  for (uint32_t c = 0; c < count; ++c)
    channels.push_back(std::make_unique<Channel>(type, taps, mode, phasors.data(), block));
  const bool feedOnly = state.range(3) < 0;
  for (auto _ : state) {
    for (auto& c : channels) c->Intake(ddc1.data(), block, channels.size());
    for (auto& c : channels) {
      if (!feedOnly)
        c->Run(block);
      else if (state.range(3) > -3)
        benchmark::DoNotOptimize(c->Resample(block, int(3 + state.range(3))));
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
  for (uint32_t c = 0; c < 3; ++c)
    channels.push_back(std::make_unique<Channel>(type, taps, mode, phasors.data(), block));
  // Channel 0's DDC2 as the receiver would deliver it with each DDC1 block.
  const uint32_t ddc2Pairs = uint32_t(uint64_t(block) * 80000 / rate);
  const std::vector<float> ddc2 = Signal(ddc2Pairs, 80000, 700.0);
  for (auto _ : state) {
    channels[1]->Intake(ddc1.data(), block, 2);
    channels[2]->Intake(ddc1.data(), block, 2);
    channels[0]->Chain(ddc2.data(), ddc2Pairs);
    channels[1]->Run(block);
    channels[2]->Run(block);
  }
  state.counters["rtf"] =
      benchmark::Counter(double(block) / rate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DDC2LiveWideType)->Args({32, 512, DEMODULATOR_MODE_AM})->ArgNames({"type", "taps", "mode"})
    ->Unit(benchmark::kMillisecond);

void Shapes(benchmark::internal::Benchmark* b) {
  // The widest type every channel resamples (18) and the widest type (32).
  for (int type : {18, 32})
    for (int count : {1, 3})
      for (int taps : {512, 32768}) b->Args({type, count, taps, DEMODULATOR_MODE_AM});
  for (int type : {18, 32}) b->Args({type, 1, 512, -1});
  // The feed of the widest type stage by stage: -3 the intake's mixing copy
  // alone, -2 with resampling stage 1.
  for (int stages : {-3, -2}) b->Args({32, 1, 512, stages});
  // Each demodulator mode, one channel, the longest channel filter.
  for (int mode : {DEMODULATOR_MODE_CW, DEMODULATOR_MODE_FM, DEMODULATOR_MODE_LSB, DEMODULATOR_MODE_USB,
                   DEMODULATOR_MODE_AMS, DEMODULATOR_MODE_DSB, DEMODULATOR_MODE_ISB, DEMODULATOR_MODE_DRM})
    b->Args({18, 1, 32768, mode});
}
BENCHMARK(BM_DDC2Chain)->Apply(Shapes)->ArgNames({"type", "channels", "taps", "mode"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
