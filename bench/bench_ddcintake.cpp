// The receiver panel's DDC1 intake in the running program: the real
// start-up with "/demo" over the receiver library's simulated receiver,
// the DDC stream then stopped so that only the benchmark feeds the panel.
// One block (a fiftieth of a second) through TK418Panel::OnDDC1Stream with
// the DDC recorder idle: the rate meter, the plug-ins' stream block and the
// DDC spectrum buffer, at the widest DDC type (40 MHz sample rate, 16-bit)
// and the widest 32-bit one (3.33 MHz, the 2.5 MHz band). The counter
// "core share" is the time of a block over its 20 ms. Target: at most a
// tenth of a core at the widest type. The program is 32-bit only; in the
// x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("mainUnit.h")
#include <windows.h>

#include <cstdint>
#include <vector>

#include "demostartup.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "panelUnit.h"

namespace {

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The widest type of the given sample width in the receiver's table.
int WidestType(TK418windowData* data, uint32_t bits) {
  int best = -1;
  for (int t = 0; t < data->DDCBitsPerSample.GetCount(); ++t)
    if (data->DDCBitsPerSample.GetValue(static_cast<unsigned>(t)) == bits &&
        (best < 0 || data->DDCBandwidths.GetValue(static_cast<unsigned>(t)) >
                         data->DDCBandwidths.GetValue(static_cast<unsigned>(best))))
      best = t;
  return best;
}

// arg: bits per sample of the type (16 or 32).
void BM_OnDDC1StreamWidest(benchmark::State& state) {
  const uint32_t bits = static_cast<uint32_t>(state.range(0));
  RunDemoProgram<TK418window>("Software\\Quellant\\HalvexBenchDDC", [&state, bits](TK418window* window) {
    TK418windowData* data = window->GetData();
    TK418Panel* panel = window->GetPanel();
    const int type = WidestType(data, bits);
    if (type < 0) {
      state.SkipWithError("the receiver has no DDC type of that width");
      return;
    }
    panel->SetDDCIndex(type);
    data->Device->StopDDC1();
    Pump();
    const uint32_t rate = data->DDCSampleRates.GetValue(static_cast<unsigned>(type));
    const uint32_t pairs = rate / 50;
    // Noise-like samples, so the spectra are not trivially flat.
    std::vector<int32_t> block(2 * static_cast<size_t>(pairs));
    uint32_t seed = 12345;
    for (int32_t& v : block) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<int32_t>(seed >> 8) - (1 << 23);
    }
    const bool wide = bits == 32;
    for (auto _ : state) {
      panel->OnDDC1Stream(block.data(), pairs, wide);
      state.PauseTiming();
      Pump();
      state.ResumeTiming();
    }
    state.counters["sample rate"] = rate;
    state.counters["core share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.020,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  });
}
BENCHMARK(BM_OnDDC1StreamWidest)->ArgName("bits")->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
#endif

BENCHMARK_MAIN();
