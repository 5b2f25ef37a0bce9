// The simulated receiver's streams against the wall clock, as a host program
// sees them through "HalvexAPI.dll": DDC1 pairs a second for a few types,
// and the audio samples a second that one demodulator channel delivers (its
// DDC2 stream at type 0, 960-sample audio blocks), each beside the rate the
// stream stands for. These are the figures the tests leave out: the tests
// pin what load cannot move (full blocks, never ahead of the rate, one
// output frame per audio sample at the DDC2 stream's pace), this shows how
// near the real time the streams run on this machine. Run on an idle
// machine; under load both fall behind and catch up within two seconds.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "HalvexAPI.h"

namespace {

// Counts what the receiver delivers; every other stream is ignored.
class TCounter : public IHalvexDeviceCallback {
 public:
  void Halvex_IFCallback(IHalvexDevice*, const int16_t*, uint32_t, uint16_t, uint32_t) override {}
  void Halvex_DDC1StreamCallback(IHalvexDevice*, const void*, uint32_t count, uint32_t) override { ddc1 += count; }
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) override { return FALSE; }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t count) override { ddc2 += count; }
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t, float, float) override {}
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t, uint32_t type, const float*, uint32_t count) override {
    if (type == 1) audio += count;
  }
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float*, uint32_t) override { return FALSE; }

  std::atomic<uint64_t> ddc1{0}, ddc2{0}, audio{0};
};

// The simulated receiver, opened and powered, or null with the reason.
IHalvexDevice* OpenReceiver(const char** why) {
  static HMODULE library = LoadLibraryA("HalvexAPI.dll");
  if (!library) {
    *why = "HalvexAPI.dll is not beside the benchmark";
    return nullptr;
  }
  auto create = reinterpret_cast<PHALVEX_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(library, "CreateInstance")));
  IHalvexDevice* device = nullptr;
  if (!create || !create(IID_IHalvexDevice, reinterpret_cast<void**>(&device)) || !device) {
    *why = "the library made no device";
    return nullptr;
  }
  if (!device->Open(nullptr) || !device->SetPower(1)) {
    device->Release();
    *why = "the simulated receiver did not open";
    return nullptr;
  }
  return device;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}

// arg: DDC type. Two seconds of DDC1 stream an iteration.
void BM_DDC1PairsPerSecond(benchmark::State& state) {
  const char* why = nullptr;
  IHalvexDevice* device = OpenReceiver(&why);
  if (!device) {
    state.SkipWithError(why);
    return;
  }
  TCounter counter;
  device->SetCallback(&counter);
  const uint32_t type = static_cast<uint32_t>(state.range(0));
  HalvexDDCInfo info = {};
  if (!device->SetDDC1(type) || !device->GetDDCInfo(type, &info) || info.SampleRate == 0) {
    state.SkipWithError("the DDC type was refused");
  } else {
    double seconds = 0;
    uint64_t pairs = 0;
    for (auto _ : state) {
      const uint64_t before = counter.ddc1;
      LARGE_INTEGER t0, t1;
      QueryPerformanceCounter(&t0);
      device->StartDDC1(info.SampleRate / 50);
      Sleep(2000);
      QueryPerformanceCounter(&t1);
      device->StopDDC1();
      seconds += Seconds(t0, t1);
      pairs += counter.ddc1 - before;
    }
    state.counters["pairs/s"] = double(pairs) / seconds;
    state.counters["type rate"] = info.SampleRate;
    state.counters["of the rate"] = double(pairs) / seconds / info.SampleRate;
  }
  device->SetCallback(nullptr);
  device->Release();
}
BENCHMARK(BM_DDC1PairsPerSecond)->ArgName("type")->Arg(0)->Arg(10)->Arg(22)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();

// Three seconds of one channel's audio an iteration, at DDC type 0.
void BM_ChannelAudioSamplesPerSecond(benchmark::State& state) {
  const char* why = nullptr;
  IHalvexDevice* device = OpenReceiver(&why);
  if (!device) {
    state.SkipWithError(why);
    return;
  }
  TCounter counter;
  device->SetCallback(&counter);
  HalvexDDCInfo ddc1 = {}, ddc2 = {};
  if (!device->SetDDC1(0) || !device->GetDDCInfo(0, &ddc1) || !device->GetDDC2(nullptr, &ddc2) ||
      ddc2.SampleRate == 0 || !device->SetDDC1Frequency(10000000)) {
    state.SkipWithError("the DDC type was refused");
  } else {
    double seconds = 0;
    uint64_t samples = 0, pairs = 0;
    for (auto _ : state) {
      const uint64_t before = counter.audio, pairsBefore = counter.ddc2;
      LARGE_INTEGER t0, t1;
      QueryPerformanceCounter(&t0);
      device->StartDDC1(ddc1.SampleRate / 50);
      device->StartDDC2(0, ddc2.SampleRate / 50);
      device->StartAudio(0, 960);
      Sleep(3000);
      QueryPerformanceCounter(&t1);
      device->StopAudio(0);
      device->StopDDC2(0);
      device->StopDDC1();
      seconds += Seconds(t0, t1);
      samples += counter.audio - before;
      pairs += counter.ddc2 - pairsBefore;
    }
    state.counters["samples/s"] = double(samples) / seconds;
    state.counters["of 48 kHz"] = double(samples) / seconds / 48000.0;
    state.counters["DDC2 pairs/s"] = double(pairs) / seconds;
  }
  device->SetCallback(nullptr);
  device->Release();
}
BENCHMARK(BM_ChannelAudioSamplesPerSecond)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
