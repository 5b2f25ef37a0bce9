// Start-up of the program: from CreateProcess of "Halvex.exe /demo
// /nosplash" to its main window shown with no paint pending (the median of
// ten runs, the wineserver warm), and the program's own share, from the
// start of start-up to the end of the main window's constructor, run
// in-process over the real system. The program is 32-bit only; in the
// x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("startup.h")
#include <windows.h>

#include <chrono>
#include <string>

#include "demostartup.h"
#include "mainUnit.h"

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path);
  return p.substr(0, p.find_last_of('\\'));
}

struct TFind {
  DWORD process;
  HWND window;
};

BOOL CALLBACK FindMain(HWND window, LPARAM lParam) {
  auto* find = reinterpret_cast<TFind*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char caption[32] = {};
  GetWindowTextA(window, caption, sizeof caption);
  if (pid != find->process || !IsWindowVisible(window) || lstrcmpA(caption, "VQ-Halvex") != 0) return TRUE;
  find->window = window;
  return FALSE;
}

void BM_ProcessToShownMainWindow(benchmark::State& state) {
  const std::string folder = ProgramFolder();
  for (auto _ : state) {
    std::string line = "\"" + folder + "\\Halvex.exe\" /demo /nosplash";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
      state.SkipWithError("Halvex.exe did not start");
      return;
    }
    TFind find{pi.dwProcessId, nullptr};
    // Shown, and nothing left to paint; the process's end (or 1 ms) paces
    // the look-ups, at most 20 s.
    for (int round = 0; round < 20000; ++round) {
      if (!find.window) EnumWindows(FindMain, reinterpret_cast<LPARAM>(&find));
      if (find.window && !GetUpdateRect(find.window, nullptr, FALSE)) break;
      if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
    }
    state.PauseTiming();
    if (!find.window) state.SkipWithError("no main window");
    else PostMessageA(find.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProcessToShownMainWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// The real start-up with the demo receiver, timed up to the end of the main
// window's constructor; the window is closed instead of running the loop.
// The settings live under a key of the benchmark's own, so the program's
// are left alone and every run is a first start.
class TTimedWindow : public TK418window {
public:
  explicit TTimedWindow(IHalvexDevice* device) : TK418window(device), constructed(std::chrono::steady_clock::now()) {}
  const std::chrono::steady_clock::time_point constructed;
};

void BM_OwnShareToConstructedWindow(benchmark::State& state) {
  for (auto _ : state) {
    std::chrono::steady_clock::time_point constructed;
    bool shown = false;
    const auto start = std::chrono::steady_clock::now();
    RunDemoProgram<TTimedWindow>("Software\\Quellant\\HalvexStartupBench", [&](TTimedWindow* window) {
      constructed = window->constructed;
      shown = true;
    });
    if (!shown) {
      state.SkipWithError("no main window");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(constructed - start).count());
  }
}
BENCHMARK(BM_OwnShareToConstructedWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace
#endif

BENCHMARK_MAIN();
