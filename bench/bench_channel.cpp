// A demodulator channel's own work, on the real DSP library and the
// receiver library's simulated receiver (opened, not streaming), with a wave
// output that takes every block at once:
// - the output stage (ProcessAudio, which ends in ProcessFinalAudio) per
//   960-sample block without the virtual sound card, with its audio feed,
//   and with its IF feed (the 20 ms of pre-processed DDC2 pairs that go
//   with the block);
// - ProcessDDC2 of the active channel at the largest IF FFT size (32768);
// - wake-to-write: from the audio tap's QueueAudio to the sound card's write
//   on the audio thread, p50 and p99 over 400 paced blocks.
// Targets: one channel's output stage with a feed under 400 us a block (2%
// of a core); wake-to-write p99 under 2 ms on an idle machine. Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and
// read the medians side by side. The channels are 32-bit only; in the
// x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("demodUnit.h")
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "demodUnit.h"
#include "k418audiosink.h"
#include "k418windowdata.h"
#include "myregistry.h"

namespace {

// Takes every block at once; stamps the first write after a request.
class TBenchSink : public TK418AudioSink {
public:
  bool Write(const void*, unsigned) override {
    if (armed.exchange(false)) {
      LARGE_INTEGER now;
      QueryPerformanceCounter(&now);
      written.store(now.QuadPart);
      SetEvent(done);
    }
    return true;
  }
  int GetQueued() override { return 8; }  // between the latency limits
  unsigned GetBufferCount() override { return 128; }
  bool Reset() override { return true; }
  void ResetRateMeter() override {}
  double GetMeasuredRate() override { return 0; }
  std::atomic<bool> armed{false};
  std::atomic<int64_t> written{0};
  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
};

TBenchSink* gLastSink = nullptr;
TK418AudioSink* MakeSink(int, int, int, int, unsigned, int) { return gLastSink = new TBenchSink; }

bool NoVsc(HANDLE* a, HANDLE* b) {
  *a = *b = INVALID_HANDLE_VALUE;
  return false;
}

// The libraries, the simulated receiver and one state block for all runs.
struct TWorld {
  TWorld() {
    HMODULE dsp = LoadLibraryA("ruzodu.dll");
    HMODULE api = LoadLibraryA("HalvexAPI.dll");
    if (!dsp || !api) return;
    gRuzOduCreateInstance =
        reinterpret_cast<PRUZODU_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(dsp, "CreateInstance")));
    auto create = reinterpret_cast<PHALVEX_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(api, "CreateInstance")));
    if (!create || !create(IID_IHalvexDevice, reinterpret_cast<void**>(&device)) || !device->Open(nullptr)) return;
    device->SetPower(1);
    SetAudioSinkFactory(&MakeSink);
    TK418VscDriver driver{&NoVsc, nullptr};
    SetVscDriver(&driver);
    data.Device = device;
    uint32_t types = 0;
    device->GetDDC1Count(&types);
    for (uint32_t t = 0; t < types; ++t) {
      HalvexDDCInfo info = {};
      device->GetDDCInfo(t, &info);
      data.DDCSampleRates.Insert(info.SampleRate, static_cast<unsigned>(-1));
      data.DDCBandwidths.Insert(info.Bandwidth, static_cast<unsigned>(-1));
    }
    data.DDCType = 0;
    device->SetDDC1(0);
    device->GetDDC2(&data.DDC2Type, nullptr);
    data.DDCFrequency = 10000000;
    data.AudioMinBlocks = 5;
    data.AudioMaxBlocks = 20;
    data.VSC_SR_Audio = data.VSC_SR_IF = 32000;
    data.VSC_BuffSize = 200;
    data.VSC_BuffCount = 10;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    data.UserDataFolder = temp;
    ready = true;
  }
  // A channel loaded from an empty key, active, at volume 20.
  TK418virtDemod* Channel() {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\HalvexBenchChannel");
    TK418virtDemod* d = new TK418virtDemod("RX1", &data);
    TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    key.OpenKey("Software\\HalvexBenchChannel", 1, KEY_ALL_ACCESS);
    d->LoadSettings(&key);
    d->SetActive(true);
    return d;
  }
  IHalvexDevice* device = nullptr;
  TK418windowData data;
  bool ready = false;
};

TWorld& World() {
  static TWorld world;
  return world;
}

std::vector<float> Audio(unsigned n) {
  std::vector<float> v(n);
  for (unsigned i = 0; i < n; ++i)
    v[i] = 0.4f * static_cast<float>(std::sin(0.13 * i) + 0.2 * std::sin(1.7 * i));
  return v;
}

std::vector<float> Pairs(unsigned n) {
  std::vector<float> v(2 * n);
  for (unsigned i = 0; i < n; ++i) {
    v[2 * i] = 0.01f * static_cast<float>(std::cos(0.05 * i));
    v[2 * i + 1] = 0.01f * static_cast<float>(std::sin(0.05 * i));
  }
  return v;
}

// feed: 0 none, 1 the audio feed, 2 the IF feed.
void BM_OutputStage(benchmark::State& state) {
  TWorld& w = World();
  if (!w.ready) {
    state.SkipWithError("no simulated receiver or DSP library");
    return;
  }
  const int feed = static_cast<int>(state.range(0));
  TK418virtDemod* d = w.Channel();
  if (feed) d->UseVSC(feed == 1, true);
  const uint32_t pairs = w.data.DDCSampleRates.GetValue(w.data.DDC2Type) / 50;
  std::vector<float> audio = Audio(960), iq = Pairs(pairs);
  for (auto _ : state) {
    d->ProcessAudio(audio.data(), 960);
    if (feed == 2) d->ProcessDDC2Preprocessed(iq.data(), pairs);
    benchmark::ClobberMemory();
  }
  delete d;
}
BENCHMARK(BM_OutputStage)->Arg(0)->Arg(1)->Arg(2)->ArgName("vsc_feed")->Unit(benchmark::kMicrosecond);

void BM_ProcessDDC2LargestIFSize(benchmark::State& state) {
  TWorld& w = World();
  if (!w.ready) {
    state.SkipWithError("no simulated receiver or DSP library");
    return;
  }
  TK418virtDemod* d = w.Channel();
  d->SetSpectrumSize(0, 32768);
  d->SetNotch(true);
  const uint32_t pairs = w.data.DDCSampleRates.GetValue(w.data.DDC2Type) / 50;
  std::vector<float> source = Pairs(pairs), block(source);
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), block.begin());
    d->ProcessDDC2(block.data(), pairs);
    benchmark::ClobberMemory();
  }
  state.counters["pairs"] = pairs;
  delete d;
}
BENCHMARK(BM_ProcessDDC2LargestIFSize)->Unit(benchmark::kMicrosecond);

void BM_WakeToWrite(benchmark::State& state) {
  TWorld& w = World();
  if (!w.ready) {
    state.SkipWithError("no simulated receiver or DSP library");
    return;
  }
  TK418virtDemod* d = w.Channel();
  TBenchSink* card = gLastSink;
  std::vector<float> audio = Audio(960);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> delays;
  for (auto _ : state) {
    delays.clear();
    for (int i = 0; i < 400; ++i) {
      card->armed = true;
      LARGE_INTEGER start;
      QueryPerformanceCounter(&start);
      d->QueueAudio(audio.data(), 960);
      if (WaitForSingleObject(card->done, 1000) != WAIT_OBJECT_0) {
        state.SkipWithError("the audio thread did not write");
        break;
      }
      delays.push_back(static_cast<double>(card->written - start.QuadPart) * 1e6 / frequency.QuadPart);
      // Paced as the device delivers, one block at a time.
      WaitForSingleObject(card->done, 2);
    }
  }
  if (!delays.empty()) {
    std::sort(delays.begin(), delays.end());
    state.counters["p50_us"] = delays[delays.size() / 2];
    state.counters["p99_us"] = delays[delays.size() * 99 / 100];
  }
  delete d;
}
BENCHMARK(BM_WakeToWrite)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
#endif

BENCHMARK_MAIN();
