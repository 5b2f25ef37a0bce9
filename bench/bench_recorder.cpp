// The DDC recorder's cost per DDC1 block of 20 ms: its own work (the
// metadata items and the writer call) into a writer that discards, as a
// share of the block's duration; and the whole path through "vmqwave.dll"
// to a file in the build folder at DDC type 32 (40 MS/s of 16-bit I/Q,
// 160 MB/s) and type 21 (3.33 MS/s of 32-bit I/Q), fed at 200 MB/s: the rate
// the feed kept (feed_MBps), the writer's drain at the close (close_ms) and
// the rate with the close (bytes_per_second), beside its peer, the same
// blocks written straight to a file as fast as they go. The recording's
// length per run is HALVEX_BENCH_RECORD_SECONDS of material (default 3; 30
// for the full target run); a refused or lost block fails the run.
// The recorder is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("k418recorder.h")
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "k418recorder.h"
#include "startupglobals.h"

namespace {

struct TDdcType {
  uint32_t rate, bits;
};
constexpr TDdcType kType32 = {40000000, 16};
constexpr TDdcType kType21 = {3333333, 32};
constexpr double kFeedBytesPerSecond = 200e6;

// A writer that takes every call and keeps nothing: what remains is the
// recorder's own work.
class TDiscardingWriter final : public IVmqWaveFileWriter {
public:
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  BOOL SetCallback(IVmqWaveFileWriterCallback*) override { return TRUE; }
  BOOL SetFormat(uint8_t, uint32_t, uint32_t, const uint64_t*, const VmqSampleType*) override { return TRUE; }
  BOOL SetOption(uint32_t) override { return TRUE; }
  BOOL SetPreBuffer(uint32_t) override { return TRUE; }
  BOOL Open(const wchar_t*, uint32_t) override { return TRUE; }
  BOOL Close() override { return TRUE; }
  BOOL IsOpen() override { return TRUE; }
  uint32_t GetBufferState() override { return 0; }
  uint32_t GetError() override { return 0; }
  BOOL SetSplitSize(int32_t) override { return TRUE; }
  BOOL Write(const void* samples, uint32_t points, uint32_t) override {
    benchmark::DoNotOptimize(samples);
    benchmark::DoNotOptimize(points);
    return TRUE;
  }
  BOOL Pause() override { return TRUE; }
  BOOL Resume() override { return TRUE; }
  BOOL SetMetadata(int32_t item, const void* data, uint32_t size) override {
    benchmark::DoNotOptimize(item);
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(size);
    return TRUE;
  }
};
TDiscardingWriter gDiscard;

BOOL __stdcall DiscardingCreate(uint32_t id, void** object) {
  if (id != VMQWAVE_ID_WRITER) return FALSE;
  *object = static_cast<IVmqWaveFileWriter*>(&gDiscard);
  return TRUE;
}

PVMQWAVE_CREATE_INSTANCE LibraryEntry() {
  static HMODULE wave = LoadLibraryA("vmqwave.dll");
  return wave ? reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")))
              : nullptr;
}

std::vector<uint8_t> Block(const TDdcType& t) {
  const uint32_t points = t.rate / 50;
  std::vector<uint8_t> b(size_t(points) * 2 * (t.bits / 8));
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 131 + (i >> 9));
  return b;
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

void BM_RecorderOwnWork(benchmark::State& state, TDdcType type) {
  gVmqWaveCreateInstance = &DiscardingCreate;
  TK418windowData data;
  TK418Recorder recorder(&data, &data.DDCRecording, TK418Recorder::kDDC);
  recorder.SetFormat(type.rate, type.bits, type.bits == 32 ? 1 : 0);
  const std::vector<uint8_t> block = Block(type);
  const uint32_t points = type.rate / 50;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  for (auto _ : state) {
    data.DDCFrequency += 1;
    recorder.WriteSamples(block.data(), points);
  }
  QueryPerformanceCounter(&end);
  Pump();
  // The share of a 20-ms block's duration the recorder spends on it, in per cent.
  const double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
  state.counters["percent_of_block"] = seconds / (double(state.iterations()) * 0.020) * 100.0;
  gVmqWaveCreateInstance = nullptr;
}

void BM_RecorderToFile(benchmark::State& state, TDdcType type) {
  gVmqWaveCreateInstance = LibraryEntry();
  if (!gVmqWaveCreateInstance) {
    state.SkipWithError("vmqwave.dll not found");
    return;
  }
  const char* seconds = std::getenv("HALVEX_BENCH_RECORD_SECONDS");
  const int blocks = (seconds && std::atoi(seconds) > 0 ? std::atoi(seconds) : 3) * 50;
  const std::vector<uint8_t> block = Block(type);
  const uint32_t points = type.rate / 50;
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  const std::string path = std::string(folder) + "\\bench-recorder.rxw";
  TK418windowData data;
  data.DDCRecording.RecAction = 1;
  uint64_t written = 0;
  double feedSeconds = 0, closeSeconds = 0;
  for (auto _ : state) {
    TK418Recorder recorder(&data, &data.DDCRecording, TK418Recorder::kDDC);
    recorder.SetFormat(type.rate, type.bits, type.bits == 32 ? 1 : 0);
    if (!recorder.StartRecording(path.c_str())) {
      state.SkipWithError("cannot record");
      break;
    }
    // Blocks come at 200 MB/s, a quarter faster than the stream's own rate
    // at type 32: the writer must keep up (its queue is bounded, so a disk
    // that falls behind shows as refused blocks).
    const double interval = double(block.size()) / kFeedBytesPerSecond;
    LARGE_INTEGER frequency, start, now, fed, closed;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < blocks; ++i) {
      for (;;) {
        QueryPerformanceCounter(&now);
        const double due = i * interval - double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        if (due <= 0) break;
        Sleep(due > 0.002 ? DWORD(due * 1000) - 1 : 0);
      }
      recorder.WriteSamples(block.data(), points);
    }
    QueryPerformanceCounter(&fed);
    // The close waits for the writer's thread to have written everything.
    recorder.StopRecording();
    QueryPerformanceCounter(&closed);
    Pump();
    feedSeconds += double(fed.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    closeSeconds += double(closed.QuadPart - fed.QuadPart) / double(frequency.QuadPart);
    const uint64_t expected = uint64_t(blocks) * block.size();
    if (recorder.GetRecordedSize() != expected) {
      state.SkipWithError("blocks were refused or lost");
      break;
    }
    written += expected;
  }
  DeleteFileA(path.c_str());
  state.SetBytesProcessed(int64_t(written));
  if (feedSeconds > 0) state.counters["feed_MBps"] = double(written) / feedSeconds / 1e6;
  state.counters["close_ms"] = closeSeconds * 1000.0 / double(state.iterations());
  gVmqWaveCreateInstance = nullptr;
}

// The peer: the same blocks written straight to a file on this thread, as
// fast as the system takes them, closed the same way.
void BM_PlainFileWrite(benchmark::State& state, TDdcType type) {
  const char* seconds = std::getenv("HALVEX_BENCH_RECORD_SECONDS");
  const int blocks = (seconds && std::atoi(seconds) > 0 ? std::atoi(seconds) : 3) * 50;
  const std::vector<uint8_t> block = Block(type);
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  const std::string path = std::string(folder) + "\\bench-plain.bin";
  uint64_t written = 0;
  for (auto _ : state) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      state.SkipWithError("cannot create the file");
      break;
    }
    for (int i = 0; i < blocks; ++i) {
      DWORD done = 0;
      WriteFile(file, block.data(), DWORD(block.size()), &done, nullptr);
      written += done;
    }
    CloseHandle(file);
  }
  DeleteFileA(path.c_str());
  state.SetBytesProcessed(int64_t(written));
}

BENCHMARK_CAPTURE(BM_RecorderOwnWork, type32, kType32);
BENCHMARK_CAPTURE(BM_RecorderOwnWork, type21, kType21);
BENCHMARK_CAPTURE(BM_RecorderToFile, type32, kType32)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecorderToFile, type21, kType21)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainFileWrite, type32, kType32)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainFileWrite, type21, kType21)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
#endif

BENCHMARK_MAIN();
