// The waterfall's costs on one core, for a plot of 1600 x 600: a 4096-column
// line added and committed (one level conversion, one block move of the
// plot, one rendered row); a full render of 600 rows at zoom 1 and 16;
// scrolling by a row (move and render one row) and by a page (the full
// render that follows, with its paint); a whole paint with cached layers;
// and 32768-bin lines at 20 a second painted after each line, as a share of
// one core. The waterfall is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("myscope3d.h")
#include <windows.h>

#include <memory>
#include <vector>

#include "mybitmap.h"
#include "myscope3d.h"
#include "myscrollbar.h"

namespace {

constexpr int kPlotWidth = 1600, kPlotHeight = 600;

// The window at the top of the tree: always visible, invalidation costs
// nothing, a memory DC for measuring texts.
class TBenchRoot : public TmyControl {
public:
  TBenchRoot(int w, int h) : TmyControl(nullptr, 0, 0, w, h), surface(w, h) {
    SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  }
  HDC GetDC() override { return surface.GetDC(); }
  void ReleaseDC(HDC) override {}
  void InvalidateRgn(HRGN) override {}
  void Invalidate() override {}
  bool IsVisible() override { return true; }
  TmyControl* GetTopLevelWindow() override { return this; }
  TmyBitmap32 surface;
};

// A waterfall whose plot is 1600 x 600 after its first paint.
struct TBenchWaterfall {
  explicit TBenchWaterfall(int columns) : root(2000, 800) {
    scope = new TmyScope3D(&root, 0, 0, 100, 100, -140, 0);
    scope->SetBorderStyle(0);
    scope->SetHistorySize(columns, 2000);
    // Grow by what the layers took until the plot comes out at its size
    // (the time axis widens with the labels a taller axis carries).
    int w = 100, h = 100;
    for (int i = 0; i < 6; ++i) {
      Paint();
      const int dw = kPlotWidth - scope->GetPlot()->GetWidth(), dh = kPlotHeight - scope->GetPlot()->GetHeight();
      if (dw == 0 && dh == 0) break;
      w += dw;
      h += dh;
      scope->Resize(w, h);
    }
    Paint();
    levels.resize(static_cast<size_t>(columns));
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = -130.0f + static_cast<float>((i * 2654435761u) >> 26);
    for (int k = 0; k < 2000; ++k) AddLine();
  }
  ~TBenchWaterfall() { delete scope; }
  void Paint() { scope->WMPaint(root.surface.GetDC()); }
  void AddLine() { scope->AddLine(levels.data(), static_cast<unsigned>(levels.size())); }

  TBenchRoot root;
  TmyScope3D* scope;
  std::vector<float> levels;
};

void BM_AddLine4096(benchmark::State& state) {
  TBenchWaterfall w(4096);
  if (w.scope->GetPlot()->GetWidth() != kPlotWidth) state.SkipWithError("plot not at 1600 x 600");
  for (auto _ : state) w.AddLine();
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddLine4096)->Unit(benchmark::kMicrosecond);

void BM_RenderRows600(benchmark::State& state) {
  const float zoom = static_cast<float>(state.range(0));
  TmyBitmap8 history(4096, 2000, nullptr), plot(kPlotWidth, kPlotHeight, nullptr);
  for (int y = 0; y < 2000; ++y)
    for (int x = 0; x < 4096; ++x) history.GetScanLine(static_cast<unsigned>(y))[x] = static_cast<uint8_t>((x * 7 + y * 13) >> 3);
  const TmyWaterfallSource source = {&history, 1999, 1.0, 0.5};
  const unsigned position = zoom > 1.0f ? 3000u : 0u;  // inside the zoomed row
  for (auto _ : state) RenderWaterfallRows(source, &plot, 0, kPlotHeight, 0, kPlotWidth, 0, position, zoom);
  state.counters["renders/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderRows600)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ScrollByRow(benchmark::State& state) {
  TBenchWaterfall w(4096);
  Tmy_ScrollBar* bar = w.scope->GetScrollBar(true);
  int64_t step = 1;
  for (auto _ : state) {
    bar->SetPosition(bar->GetPosition() + step);
    step = -step;
  }
}
BENCHMARK(BM_ScrollByRow)->Unit(benchmark::kMicrosecond);

void BM_ScrollByPageAndPaint(benchmark::State& state) {
  TBenchWaterfall w(4096);
  Tmy_ScrollBar* bar = w.scope->GetScrollBar(true);
  int64_t step = kPlotHeight;
  for (auto _ : state) {
    bar->SetPosition(bar->GetPosition() + step);
    w.Paint();
    step = -step;
  }
}
BENCHMARK(BM_ScrollByPageAndPaint)->Unit(benchmark::kMillisecond);

void BM_PaintCachedLayers(benchmark::State& state) {
  TBenchWaterfall w(4096);
  for (auto _ : state) {
    w.Paint();
    GdiFlush();
  }
}
BENCHMARK(BM_PaintCachedLayers)->Unit(benchmark::kMillisecond);

// 20 lines a second, each painted: the share of one core is 20 x the cost.
void BM_Lines32768PaintedAt20PerSecond(benchmark::State& state) {
  TBenchWaterfall w(32768);
  for (auto _ : state) {
    w.AddLine();
    w.Paint();
    GdiFlush();
  }
  state.counters["core %"] = benchmark::Counter(static_cast<double>(state.iterations()) / 2000.0,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Lines32768PaintedAt20PerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
#endif

BENCHMARK_MAIN();
