// The spectrum buffer's cost a spectrum: AddSamples of one frame step of
// input for each sample format, real and I/Q, FFT sizes 4096 to 65536, 20
// and 200 spectra a second, average counts 0, 1 and 59 (the running sums
// make 1 and 59 cost the same), the owner computing one average in its
// callback. "Own" runs a transform that only writes its bins,
// so the buffer's own work (framing copy, offsets and floor, commit, the
// average) shows apart; "Library" runs "ruzodu.dll"'s transform end to end.
// The buffer is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("myfftbuffer.h")
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "myfftbuffer.h"

namespace {

// Copies its bin count of plausible levels and does nothing else.
class TBinWriter final : public IRuzOduFFT {
 public:
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  uint32_t SpectrumFromInt16(float* out, const void*) override { return Write(out, size_ / 2); }
  uint32_t SpectrumFromInt16IQ(float* out, const void*) override { return Write(out, size_); }
  uint32_t SpectrumFromInt32(float* out, const void*) override { return Write(out, size_ / 2); }
  uint32_t SpectrumFromInt32IQ(float* out, const void*) override { return Write(out, size_); }
  uint32_t SpectrumFromFloat(float* out, const void*) override { return Write(out, size_ / 2); }
  uint32_t SpectrumFromFloatIQ(float* out, const void*) override { return Write(out, size_); }
  BOOL SetFloorLevel(int32_t) override { return TRUE; }
  uint32_t GetSize() override { return size_; }
  BOOL SetSize(uint32_t points) override {
    size_ = points;
    return TRUE;
  }
  BOOL SetWindow(int32_t) override { return TRUE; }

 private:
  ~TBinWriter() = default;
  uint32_t Write(float* out, uint32_t bins) {
    if (levels_.size() < bins) {
      levels_.resize(bins);
      for (uint32_t i = 0; i < bins; ++i) levels_[i] = -120.0f + float(i & 63);
    }
    std::memcpy(out, levels_.data(), bins * sizeof(float));
    return bins;
  }
  uint32_t refs_ = 1;
  uint32_t size_ = 1024;
  std::vector<float> levels_;
};

BOOL __stdcall BinWriterInstance(uint32_t, void** object) {
  *object = static_cast<IRuzOduFFT*>(new TBinWriter);
  return TRUE;
}

PRUZODU_CREATE_INSTANCE LibraryInstance() {
  static HMODULE module = LoadLibraryA("ruzodu.dll");
  static auto entry = module ? reinterpret_cast<PRUZODU_CREATE_INSTANCE>(
                                   reinterpret_cast<void*>(GetProcAddress(module, "CreateInstance")))
                             : nullptr;
  return entry;
}

// The owner's part: one average a spectrum, as a scope would draw it.
struct TOneAverage : TmyBufferCallback {
  void OnSpectrumReady(TmySpectrumBuffer* sender, float*, uint32_t) override {
    benchmark::DoNotOptimize(sender->GetAveragedSpectrum());
  }
};

// A DDC rate: steps of 100000 points at 20 a second (frames spaced apart)
// and 10000 at 200 (frames overlapping from 16384 points up).
constexpr uint32_t kRate = 2000000;

void AddSamples(benchmark::State& state, PRUZODU_CREATE_INSTANCE entry) {
  if (!entry) {
    state.SkipWithError("ruzodu.dll not found beside the benchmark");
    return;
  }
  const int32_t format = int32_t(state.range(0));
  const uint32_t channels = uint32_t(state.range(1));
  const uint32_t fftSize = uint32_t(state.range(2));
  const uint32_t perSecond = uint32_t(state.range(3));
  const uint32_t averageCount = uint32_t(state.range(4));
  gRuzOduCreateInstance = entry;
  TmySpectrumBuffer buffer(fftSize, kRate, format, channels, perSecond, 0);
  gRuzOduCreateInstance = nullptr;
  if (buffer.GetFault() != SPECTRUM_FAULT_NONE) {
    state.SkipWithError("no spectra");
    return;
  }
  TOneAverage owner;
  buffer.SetCallback(&owner);
  buffer.SetAverageCount(averageCount);
  buffer.SetEnabled(1);

  // Noise around a quarter of full scale in the format's samples.
  const uint32_t step = kRate / perSecond;
  const size_t points = std::max(step, fftSize);
  const size_t samples = points * channels;
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.25f);
  std::vector<uint8_t> block(samples * (format == 0 ? 2 : 4));
  for (size_t i = 0; i < samples; ++i) {
    const float x = noise(random);
    if (format == 0)
      reinterpret_cast<int16_t*>(block.data())[i] = int16_t(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
    else if (format == 1)
      reinterpret_cast<int32_t*>(block.data())[i] = int32_t(std::clamp(x, -1.0f, 1.0f) * 2147483520.0f);
    else
      reinterpret_cast<float*>(block.data())[i] = x;
  }
  // After the first frame every step of input completes exactly one more.
  // A pass through the whole ring first: its pages are touched (mapped) once
  // in a stream's life, not at every spectrum.
  buffer.AddSamples(block.data(), fftSize);
  for (uint32_t i = 0; i < buffer.GetRingDepth(); ++i) buffer.AddSamples(block.data(), step);
  for (auto _ : state) buffer.AddSamples(block.data(), step);
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["bins"] = double(buffer.GetBinCount());
}

void OwnWork(benchmark::State& state) { AddSamples(state, &BinWriterInstance); }
void Library(benchmark::State& state) { AddSamples(state, LibraryInstance()); }

void Arguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"format", "channels", "fft", "per_s", "avg"})
      ->ArgsProduct({{0, 1, 2}, {1, 2}, {4096, 16384, 65536}, {20, 200}, {0, 1, 59}})
      ->Unit(benchmark::kMicrosecond);
}
BENCHMARK(OwnWork)->Apply(Arguments);
BENCHMARK(Library)->Apply(Arguments);

}  // namespace
#endif

BENCHMARK_MAIN();
