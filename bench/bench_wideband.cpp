// The main window's wide-band path in the running program: the real
// start-up with "/demo" over the real receiver library and its simulated
// receiver. One IF block (blocks the simulated receiver delivered, its
// carriers at 15 MHz over noise) through ProcessIFBlock at the finest
// resolution (65536 points); the GUI thread's half of message 32 at 32768
// shown bins (the 50 MHz range), alone and with the paint it causes; and
// the trace updates a second over 30 s against the IF blocks a second.
// Targets: a block within 5 ms (a tenth of its 50 ms period), message 32
// within 5 ms, 20 updates a second with none lost. The program is 32-bit
// only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("mainUnit.h")
#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "demostartup.h"
#include "mainUnit.h"
#include "mycombobox.h"
#include "myfloatedit.h"

namespace {

constexpr uint32_t kBlockSamples = 65536;
constexpr int kFinestRBW = 6;

// The main window as the program builds it, counting the IF blocks the
// library delivers and the message-32 redraws the GUI thread runs, and
// keeping copies of the first blocks when asked.
class TCountingWindow : public TK418window {
public:
  explicit TCountingWindow(IHalvexDevice* device) : TK418window(device) {}
  ~TCountingWindow() override {
    if (captured) CloseHandle(captured);
  }

  void Halvex_IFCallback(IHalvexDevice* device, const int16_t* buffer, uint32_t count, uint16_t peak,
                         uint32_t rate) override {
    blocks.fetch_add(1, std::memory_order_relaxed);
    const uint32_t want = wanted.load(std::memory_order_acquire);
    if (want && count >= kBlockSamples) {
      copies.emplace_back(buffer, buffer + kBlockSamples);
      if (copies.size() >= want) {
        wanted.store(0, std::memory_order_release);
        SetEvent(captured);
      }
    }
    TK418window::Halvex_IFCallback(device, buffer, count, peak, rate);
  }
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    if (id == kRedrawMessage) ++redraws;
    TK418window::DoOnUserMessage(id, wParam, lParam);
  }

  // The next `count` blocks of the running stream, copied; false when they
  // do not come within 10 s.
  bool Capture(uint32_t count) {
    captured = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    wanted.store(count, std::memory_order_release);
    return WaitForSingleObject(captured, 10000) == WAIT_OBJECT_0;
  }

  std::atomic<uint64_t> blocks{0};
  uint64_t redraws = 0;
  std::vector<std::vector<int16_t>> copies;  // written on the IF thread until `captured`

private:
  std::atomic<uint32_t> wanted{0};
  HANDLE captured = nullptr;
};

// The program's start-up on the simulated receiver with a first start's
// settings; the benchmark's body runs in place of the message loop.
void RunProgram(std::function<void(TCountingWindow*)> body) {
  RunDemoProgram<TCountingWindow>("Software\\Quellant\\HalvexBench", std::move(body));
}

// Runs the messages waiting for this thread.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Takes the posted redraws off the queue without running them.
void DropRedraws(HWND window) {
  MSG msg;
  const UINT redraw = kMsgUserFirst + TK418window::kRedrawMessage;
  while (PeekMessageA(&msg, window, redraw, redraw, PM_REMOVE)) {
  }
}

// The finest resolution (and the range asked for) set up with real blocks
// of the stream in hand, the stream then stopped so that only the
// benchmark feeds the path. False when no blocks came.
bool PrepareFinest(TCountingWindow* window, bool range50, benchmark::State& state) {
  window->SetRange50MHz(range50);
  window->GetSpectrumRBW()->SetItemIndex(kFinestRBW);
  if (!window->Capture(8)) {
    state.SkipWithError("the simulated receiver delivered no IF blocks");
    return false;
  }
  window->GetData()->Device->StopIF();
  Pump();
  return true;
}

void BM_ProcessIFBlock65536(benchmark::State& state) {
  RunProgram([&state](TCountingWindow* window) {
    if (!PrepareFinest(window, false, state)) return;
    const HWND handle = window->GetHandle();
    size_t next = 0;
    for (auto _ : state) {
      const std::vector<int16_t>& block = window->copies[next];
      window->ProcessIFBlock(1000, block.data(), kBlockSamples, 100000000);
      next = (next + 1) % window->copies.size();
      state.PauseTiming();
      DropRedraws(handle);
      state.ResumeTiming();
    }
    state.counters["points"] = static_cast<double>(window->GetIFTransform()->GetSize());
  });
}
BENCHMARK(BM_ProcessIFBlock65536)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// args: 0 the handler alone (the trace built, the processor load), 1 the
// handler and the paint it causes, as the window's next WM_PAINT does it.
void BM_Message32At32768Bins(benchmark::State& state) {
  const bool painted = state.range(0) != 0;
  RunProgram([&state, painted](TCountingWindow* window) {
    if (!PrepareFinest(window, true, state)) return;
    // One second of averaging over a full ring of real spectra.
    window->GetSpectrumAverage()->Tmy_IntEdit::SetValue(10);
    for (uint32_t i = 0; i < 60; ++i) {
      const std::vector<int16_t>& block = window->copies[i % window->copies.size()];
      window->ProcessIFBlock(1000, block.data(), kBlockSamples, 100000000);
    }
    const HWND handle = window->GetHandle();
    DropRedraws(handle);
    Pump();
    for (auto _ : state) {
      window->OnIFRedraw();
      if (painted) {
        UpdateWindow(handle);
        GdiFlush();
      }
    }
    state.counters["shown bins"] = static_cast<double>(window->GetShownBinCount());
  });
}
BENCHMARK(BM_Message32At32768Bins)->ArgName("painted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The running program for 30 s on the GUI thread's own message loop:
// redraws and IF blocks a second, and the blocks whose redraw never ran
// once the stream has stopped and the queue is empty.
// arg: the resolution's index (4, the first start's, and 6, the finest).
void BM_TraceUpdatesOver30s(benchmark::State& state) {
  const int rbw = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RunProgram([&state, rbw](TCountingWindow* window) {
      window->GetSpectrumRBW()->SetItemIndex(rbw);
      Pump();
      const uint64_t blocks0 = window->blocks.load();
      const uint64_t redraws0 = window->redraws;
      const ULONGLONG start = GetTickCount64();
      const ULONGLONG end = start + 30000;
      for (ULONGLONG now = start; now < end; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        Pump();
      }
      const double seconds = static_cast<double>(GetTickCount64() - start) / 1000.0;
      const uint64_t blocks = window->blocks.load() - blocks0;
      const uint64_t redraws = window->redraws - redraws0;
      window->GetData()->Device->StopIF();
      Pump();
      const uint64_t allBlocks = window->blocks.load() - blocks0;
      const uint64_t allRedraws = window->redraws - redraws0;
      state.counters["updates/s"] = static_cast<double>(redraws) / seconds;
      state.counters["blocks/s"] = static_cast<double>(blocks) / seconds;
      state.counters["lost"] = static_cast<double>(allBlocks > allRedraws ? allBlocks - allRedraws : 0);
    });
  }
}
BENCHMARK(BM_TraceUpdatesOver30s)->ArgName("rbw")->Arg(4)->Arg(6)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace
#endif

BENCHMARK_MAIN();
