// The zoomed scope's cost a frame: PaintGraph of a 65536-value spectrum for
// each trace (a spectrum of its own), whose data band is twice the full
// range, on a 1600 x 400 plot at zoom 1, 16 and 64, then the trace layer
// rebuilt and the frame copied into a memory DC, with one and three traces,
// the grid cached or repainted every frame. A scope that draws nothing costs nothing, so each case first
// proves that it draws: without a display, with the scope disabled or with
// any trace that leaves no pixel of its colour, it stops with the reason.
// The scopes are 32-bit only; in the x86-64 tree this is empty.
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

// Trace t's spectrum: its noise floor 15 dB above the one before (each
// floor spans 10 dB, so no two traces share a row of pixels there) and its
// carrier 2000 values further on, so every trace shows where the others are
// not and none lies under another.
std::vector<float> Spectrum(uint32_t t) {
  std::vector<float> v(kValues);
  uint32_t seed = 1 + t;
  const double floor = -115.0 + 15.0 * t, peak = 30000.0 + 2000.0 * t;
  for (uint32_t i = 0; i < kValues; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double d = (i - peak) / 400.0;
    v[i] = static_cast<float>(floor + (seed >> 16) % 10 + 70.0 * std::exp(-d * d));
  }
  return v;
}

// A scope on a hidden window whose plot is 1600 x 400 at zoom 1, showing a
// DDC band twice as wide as its full range at the given zoom.
struct TBenchScope {
  TBenchScope(float zoom, uint32_t traces)
      : window("bench", WS_POPUP, 0, 0, 0, kPlotWidth + 200, kPlotHeight + 200, nullptr),
        scope(new TmyScopeZoomed(&window, 0, 0, kPlotWidth + 100, kPlotHeight + 100, traces)),
        spectra{Spectrum(0), Spectrum(1), Spectrum(2)} {
    scope->Resize(kPlotWidth + (scope->GetBoundsWidth() - scope->GetPlotWidth()),
                  kPlotHeight + (scope->GetBoundsHeight() - scope->GetPlotHeight()));
    const int64_t fc = 7100000;
    scope->SetFullRange(fc - 50000, fc + 50000, fc, 200000);
    scope->SetFrequencyZoom(zoom);
    scope->SetCenterFrequency(fc + 5000);
  }
  TmyComponent window;
  TmyScopeZoomed* scope;  // the window deletes it
  std::vector<float> spectra[3];  // trace t draws spectra[t]
};

// Why the scope would draw nothing, or null when it draws: a screen with
// colours, an enabled scope whose layers have pixel memory, and after one
// frame pixels of every trace's colour in the plot of the frame.
const char* WhyNotDrawing(TBenchScope& b, uint32_t traces, TmyBitmap32& frame) {
  HDC screen = GetDC(nullptr);
  const int depth = screen ? GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  if (depth < 24) return "no true-colour display (run it on an X display or Xvfb: DISPLAY is not set or has few colours)";
  if (!b.scope->IsEnabled()) return "the scope is disabled: it draws no trace";
  if (!b.window.GetHandle()) return "the scope's window was not created";
  static const COLORREF kColours[3] = {RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)};
  for (uint32_t t = 0; t < traces; ++t) {
    b.scope->SetTraceColor(t, kColours[t % 3]);
    b.scope->PaintGraph(t, b.spectra[t % 3].data(), kValues);
  }
  b.scope->WMPaint(frame.GetDC());
  GdiFlush();
  const int b0 = b.scope->GetBorderWidth();
  for (uint32_t t = 0; t < traces; ++t) {
    bool seen = false;
    for (int y = 0; y < b.scope->GetPlotHeight() && !seen; ++y)
      for (int x = 0; x < b.scope->GetPlotWidth() && !seen; ++x)
        seen = GetPixel(frame.GetDC(), b0 + b.scope->GetPlotLeft() + x, b0 + b.scope->GetPlotTop() + y) == kColours[t % 3];
    if (!seen) return t == 0 ? "the trace left no pixel in the frame: the scope draws nothing"
                             : "a trace other than the first left no pixel in the frame";
  }
  return nullptr;
}

// args: zoom, traces, grid repainted every frame (1) or cached (0).
void BM_ZoomedFrame(benchmark::State& state) {
  const uint32_t traces = static_cast<uint32_t>(state.range(1));
  const bool repaintGrid = state.range(2) != 0;
  TBenchScope b(static_cast<float>(state.range(0)), traces);
  TmyBitmap32 frame(b.scope->GetBoundsWidth(), b.scope->GetBoundsHeight());
  HDC dc = frame.GetDC();
  if (const char* why = WhyNotDrawing(b, traces, frame)) {
    state.SkipWithError(why);
    return;
  }
  for (auto _ : state) {
    for (uint32_t t = 0; t < traces; ++t) b.scope->PaintGraph(t, b.spectra[t % 3].data(), kValues);
    if (repaintGrid) b.scope->InvalidateGrid();
    b.scope->WMPaint(dc);
    GdiFlush();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["points"] = b.scope->GetTrace(0)->pointCount;
}
BENCHMARK(BM_ZoomedFrame)
    ->ArgNames({"zoom", "traces", "grid"})
    ->ArgsProduct({{1, 16, 64}, {1, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reduction alone: one trace built from the spectrum, nothing drawn.
void BM_ZoomedBuild(benchmark::State& state) {
  TBenchScope b(static_cast<float>(state.range(0)), 1);
  for (auto _ : state) b.scope->PaintGraph(0, b.spectra[0].data(), kValues);
  state.counters["points"] = b.scope->GetTrace(0)->pointCount;
}
BENCHMARK(BM_ZoomedBuild)->ArgName("zoom")->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
#endif

BENCHMARK_MAIN();
