// The receiver panel's DDC view in the running program: the real start-up
// with "/demo" over the real receiver library and its simulated receiver,
// three channels of a first start. OnSpectrumReady at 32768 bins (the DDC
// scope's trace and the waterfall's line), the GUI thread's half of
// control message 5 (the label and S-meter readouts), SetupUI and
// SetupScopes, one tick of each of the panel's periodic timers, and the
// waterfall lines a second against the spectra a second over 10 s at 20
// and at 100 spectra a second. Targets: the DDC view within a tenth of the
// GUI thread at 32768 bins and 100 spectra a second (OnSpectrumReady plus
// message 5 within 1 ms), as many lines as spectra, none dropped. The
// program is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("panelUnit.h")
#include <windows.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "demostartup.h"
#include "k418markermenu.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mycombobox.h"
#include "myfftbuffer.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "panelUnit.h"

namespace {

constexpr int kFinestResolution = 7;  // 32768 points
constexpr UINT kControlMessage = 31129;

void RunProgram(std::function<void(TK418window*)> body) {
  RunDemoProgram<TK418window>("Software\\Quellant\\HalvexBenchDDC", std::move(body));
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Takes the panel's posted control messages off the queue without running
// them (they carry the panel as target, not a window of their own).
void DropControlMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, kControlMessage, kControlMessage + 16, PM_REMOVE)) {
  }
}

// The finest resolution with the stream stopped, so that only the
// benchmark feeds the DDC view, and two labels on the DDC scope.
TK418Panel* PrepareFinest(TK418window* window, unsigned spectraPerSecond) {
  TK418Panel* panel = window->GetPanel();
  panel->DDCResolutionList->SetItemIndex(kFinestResolution);
  panel->SetDDCRefresh(spectraPerSecond);
  window->GetData()->Device->StopDDC1();
  Pump();
  const int64_t centre = static_cast<int64_t>(window->GetData()->DDCFrequency);
  for (int64_t at : {centre + 1000, centre - 1000}) {
    std::unique_ptr<TK418MarkerMenu> menu(panel->BuildLabelMenu(false, at));
    panel->RunLabelCommand(*menu, menu->place.GetId(), panel->DDCScope, false);
  }
  return panel;
}

// A spectrum of noise around -110 dB with a carrier at the centre.
std::vector<float> Levels(uint32_t bins) {
  std::vector<float> levels(bins);
  uint32_t x = 12345;
  for (uint32_t i = 0; i < bins; ++i) {
    x = x * 214013u + 2531011u;
    levels[i] = -110.0f + static_cast<float>((x >> 16) & 0x3FF) / 100.0f;
  }
  levels[bins / 2] = -40.0f;
  return levels;
}

void BM_OnSpectrumReady32768(benchmark::State& state) {
  RunProgram([&state](TK418window* window) {
    TK418Panel* panel = PrepareFinest(window, 100);
    TmySpectrumBuffer* buffer = panel->GetDDCSpectrumBuffer();
    const std::vector<float> levels = Levels(buffer->GetBinCount());
    if (static_cast<uint32_t>(panel->Waterfall->GetBitmapWidth()) != levels.size()) {
      state.SkipWithError("the waterfall's history does not match the bins");
      return;
    }
    for (auto _ : state) {
      // The buffer's own commit and callback, as the DDC1 thread runs them.
      buffer->AddSpectrum(levels.data(), static_cast<uint32_t>(levels.size()));
      state.PauseTiming();
      DropControlMessages();
      state.ResumeTiming();
    }
    state.counters["bins"] = static_cast<double>(levels.size());
  });
}
BENCHMARK(BM_OnSpectrumReady32768)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_Message5(benchmark::State& state) {
  RunProgram([&state](TK418window* window) {
    TK418Panel* panel = PrepareFinest(window, 100);
    TmySpectrumBuffer* buffer = panel->GetDDCSpectrumBuffer();
    const std::vector<float> levels = Levels(buffer->GetBinCount());
    buffer->AddSpectrum(levels.data(), static_cast<uint32_t>(levels.size()));
    DropControlMessages();
    for (auto _ : state) panel->DoOnControlMessage(TK418Panel::kMsgMarkers, 0);
  });
}
BENCHMARK(BM_Message5)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// arg 0: SetupUI, 1: SetupScopes, each from its request as the message
// loop would run it.
void BM_SetUp(benchmark::State& state) {
  const bool scopes = state.range(0) != 0;
  RunProgram([&state, scopes](TK418window* window) {
    TK418Panel* panel = window->GetPanel();
    Pump();
    for (auto _ : state) {
      if (scopes) {
        panel->PostSetupScopes();
        panel->SetupScopes();
      } else {
        panel->PostSetupUI();
        panel->SetupUI();
      }
      state.PauseTiming();
      DropControlMessages();
      if (!scopes) panel->SetupScopes();  // the request SetupUI made
      state.ResumeTiming();
    }
  });
}
BENCHMARK(BM_SetUp)->ArgName("scopes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// One tick of the timer: 0 fast (10 ms), 1 slow (200 ms), 2 level (50 ms).
void BM_TimerTick(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  RunProgram([&state, which](TK418window* window) {
    TK418Panel* panel = window->GetPanel();
    panel->ToggleScopeOverlay(true);
    panel->ToggleScopeOverlay(false);
    Pump();
    const int id = which == 0 ? panel->GetFastTimer() : which == 1 ? panel->GetSlowTimer() : panel->GetLevelTimer();
    for (auto _ : state) {
      if (which == 2) panel->UpdateLevelReadouts();
      else panel->DoOnTimer(id);
      state.PauseTiming();
      DropControlMessages();
      state.ResumeTiming();
    }
  });
}
BENCHMARK(BM_TimerTick)->ArgName("timer")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The running program for 10 s at the finest resolution: waterfall lines
// and DDC spectra a second (message 5 follows every spectrum), and the
// difference between them.
void BM_WaterfallLinesOver10s(benchmark::State& state) {
  const unsigned rate = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    RunProgram([&state, rate](TK418window* window) {
      TK418Panel* panel = window->GetPanel();
      panel->DDCResolutionList->SetItemIndex(kFinestResolution);
      panel->SetDDCRefresh(rate);
      Pump();
      const int height = panel->Waterfall->GetBitmapHeight();
      const unsigned row0 = panel->Waterfall->GetWriteRow();
      uint64_t spectra = 0;
      const ULONGLONG start = GetTickCount64();
      const ULONGLONG end = start + 10000;
      MSG msg;
      for (ULONGLONG now = start; now < end; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
          if (msg.message == kControlMessage + TK418Panel::kMsgMarkers) ++spectra;
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
      }
      const double seconds = static_cast<double>(GetTickCount64() - start) / 1000.0;
      const unsigned row = panel->Waterfall->GetWriteRow();
      // The history's write row moves on by one a line.
      const int moved = static_cast<int>(row) - static_cast<int>(row0);
      const unsigned lines = static_cast<unsigned>(((moved % height) + height) % height);
      window->GetData()->Device->StopDDC1();
      Pump();
      state.counters["lines/s"] = static_cast<double>(lines) / seconds;
      state.counters["spectra/s"] = static_cast<double>(spectra) / seconds;
      state.counters["dropped"] = static_cast<double>(spectra > lines ? spectra - lines : 0);
    });
  }
}
BENCHMARK(BM_WaterfallLinesOver10s)->ArgName("spectra/s")->Arg(20)->Arg(100)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace
#endif

BENCHMARK_MAIN();
