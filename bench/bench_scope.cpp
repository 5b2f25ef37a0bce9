// The zoomed scope's cost a frame: PaintGraph of a 65536-value spectrum
// whose data band is twice the full range, on a 1600 x 400 plot at zoom 1,
// 16 and 64, then the trace layer rebuilt and the frame copied into a
// memory DC, with one and three traces, the grid cached or repainted every
// frame. The scopes are 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("myscopezoomed.h")
#include <windows.h>

#include <cmath>
#include <vector>

#include "mybitmap.h"
#include "mycomponent.h"
#include "myscopezoomed.h"

namespace {

constexpr int kPlotWidth = 1600, kPlotHeight = 400;
constexpr uint32_t kValues = 65536;

std::vector<float> Spectrum() {
  std::vector<float> v(kValues);
  uint32_t seed = 1;
  for (uint32_t i = 0; i < kValues; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double d = (i - 30000.0) / 400.0;
    v[i] = static_cast<float>(-115.0 + (seed >> 16) % 10 + 70.0 * std::exp(-d * d));
  }
  return v;
}

// args: zoom, traces, grid repainted every frame (1) or cached (0).
void BM_ZoomedFrame(benchmark::State& state) {
  const float zoom = static_cast<float>(state.range(0));
  const uint32_t traces = static_cast<uint32_t>(state.range(1));
  const bool repaintGrid = state.range(2) != 0;
  TmyComponent window("bench", WS_POPUP, 0, 0, 0, kPlotWidth + 200, kPlotHeight + 200, nullptr);
  TmyScopeZoomed* scope = new TmyScopeZoomed(&window, 0, 0, kPlotWidth + 100, kPlotHeight + 100, traces);
  scope->Resize(kPlotWidth + (scope->GetBoundsWidth() - scope->GetPlotWidth()),
                kPlotHeight + (scope->GetBoundsHeight() - scope->GetPlotHeight()));
  const int64_t fc = 7100000;
  scope->SetFullRange(fc - 50000, fc + 50000, fc, 200000);
  scope->SetFrequencyZoom(zoom);
  scope->SetCenterFrequency(fc + 5000);
  const std::vector<float> spectrum = Spectrum();
  TmyBitmap32 frame(scope->GetBoundsWidth(), scope->GetBoundsHeight());
  HDC dc = frame.GetDC();
  scope->WMPaint(dc);
  for (auto _ : state) {
    for (uint32_t t = 0; t < traces; ++t) scope->PaintGraph(t, spectrum.data(), kValues);
    if (repaintGrid) scope->InvalidateGrid();
    scope->WMPaint(dc);
    GdiFlush();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["points"] = scope->GetTrace(0)->pointCount;
}
BENCHMARK(BM_ZoomedFrame)
    ->ArgNames({"zoom", "traces", "grid"})
    ->ArgsProduct({{1, 16, 64}, {1, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
#endif

BENCHMARK_MAIN();
