// Window framework: a full repaint of a double-buffered 1200 x 800 window
// holding 200 framed, captioned windowless controls, in paints per second.
// The framework is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("mycomponent.h")
#include <cstdio>

#include "mycomponent.h"
#include "mydrawing.h"

namespace {

// A control as most of the program's look: face, frame and a caption.
class TCaptioned : public TmyControl {
public:
  TCaptioned(TmyControl* parent, int x, int y, int w, int h, int n) : TmyControl(parent, x, y, w, h) {
    std::snprintf(caption, sizeof caption, "Control %d", n);
  }
  void WMPaint(HDC dc) override {
    RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
    FillRectColor(dc, &r, static_cast<COLORREF>(GetFaceColor()));
    DrawFrame(dc, &r);
    DrawText(dc, &r, caption, kAlignHCenter | kAlignVCenter);
  }
  char caption[24];
};

void BM_DoubleBufferedFullRepaint(benchmark::State& state) {
  auto* window = new TmyComponent("bench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 1200, 800, nullptr);
  for (int i = 0; i < 200; ++i) {
    // Ten columns of twenty: each caption fits inside its frame, as in the
    // program's panels (a cut caption takes the slower ellipsis path).
    auto* c = new TCaptioned(window, (i % 10) * 120, (i / 10) * 40, 116, 36, i);
    c->SetBorderStyle(1 + i % 14);
    c->SetBorderSize(1 + i % 4);
  }
  window->SetDoubleBuffered(true);
  for (auto _ : state) {
    InvalidateRect(window->GetHandle(), nullptr, TRUE);
    UpdateWindow(window->GetHandle());
  }
  state.counters["paints/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  delete window;
}
BENCHMARK(BM_DoubleBufferedFullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
#endif

BENCHMARK_MAIN();
