// Opening a recording through "vmqwave.dll"'s probe, as the recorder panel
// does on the GUI thread: a container of 1,000,000 zero-point blocks
// (20 MB) and a wave file of 1,000,000 empty chunks before its data (8 MB),
// beside the peer in the same run, the same files walked record by record
// with one positioned read for each header (as the probe read them before
// it read in large pieces). The probe is 32-bit only; in the x86-64 tree
// this is empty.
#include <benchmark/benchmark.h>

#if __has_include("vmqwave.h") && !defined(_WIN64)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vmqwave.h"

namespace {

constexpr uint32_t kEmptyRecords = 1000000;

PVMQWAVE_CREATE_INSTANCE Entry() {
  static const PVMQWAVE_CREATE_INSTANCE entry = [] {
    HMODULE dll = LoadLibraryA("vmqwave.dll");
    return dll ? reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(dll, "CreateInstance")))
               : nullptr;
  }();
  return entry;
}

void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// The two files, written once into the temporary folder and deleted at
// the end of the run.
struct TFiles {
  std::wstring names[2];
  bool written[2] = {};
  TFiles() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    names[0] = std::wstring(temp) + L"bench_recordings_empty.wav";
    names[1] = std::wstring(temp) + L"bench_recordings_empty.wwv";
  }
  ~TFiles() {
    for (const std::wstring& n : names) DeleteFileW(n.c_str());
  }
};
const std::wstring& File(bool container) {
  static TFiles files;
  std::wstring* names = files.names;
  bool* written = files.written;
  const std::wstring& name = names[container];
  if (written[container]) return name;
  std::vector<uint8_t> data;
  if (container) {
    uint8_t h[64] = {};
    std::memcpy(h, "VMQW", 4);
    const uint16_t version = 1, size = 64, bits = 32;
    std::memcpy(h + 4, &version, 2);
    std::memcpy(h + 6, &size, 2);
    h[8] = VMQ_CLASS_AUDIO, h[9] = VMQ_CODE_MONO, h[10] = 1, h[11] = 1;
    std::memcpy(h + 12, &bits, 2);
    const uint64_t word = VmqFormatWord(VMQ_KIND_AUDIO, 16, 48000);
    std::memcpy(h + 16, &word, 8);
    const uint32_t rate = 48000;
    std::memcpy(h + 24, &rate, 4);
    Put(data, h, sizeof h);
    const uint8_t block[20] = {'B', 'L', 'C', 'K', 12};  // size 12: time 0, 0 points
    for (uint32_t k = 0; k < kEmptyRecords; ++k) Put(data, block, sizeof block);
  } else {
    const uint32_t riff = 4 + 8 + 16 + kEmptyRecords * 8 + 8 + 200;
    Put(data, "RIFF", 4), Put(data, &riff, 4), Put(data, "WAVEfmt ", 8);
    const uint32_t fmtSize = 16, rate = 48000, bytes = 96000, dataSize = 200;
    const uint16_t pcm = 1, channels = 1, align = 2, bits = 16;
    Put(data, &fmtSize, 4), Put(data, &pcm, 2), Put(data, &channels, 2), Put(data, &rate, 4), Put(data, &bytes, 4),
        Put(data, &align, 2), Put(data, &bits, 2);
    const uint8_t junk[8] = {'j', 'u', 'n', 'k'};
    for (uint32_t k = 0; k < kEmptyRecords; ++k) Put(data, junk, sizeof junk);
    Put(data, "data", 4), Put(data, &dataSize, 4);
    data.resize(data.size() + dataSize);
  }
  FILE* f = _wfopen(name.c_str(), L"wb");
  if (f) {
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
  }
  written[container] = true;
  return name;
}

void BM_ProbeOpen(benchmark::State& state) {
  const bool container = state.range(0) != 0;
  const std::wstring& path = File(container);
  IVmqWaveFileInfo* probe = nullptr;
  if (!Entry() || !Entry()(VMQWAVE_ID_FILE_INFO, reinterpret_cast<void**>(&probe))) {
    state.SkipWithError("vmqwave.dll not loaded");
    return;
  }
  for (auto _ : state)
    if (!probe->Open(path.c_str(), 0)) state.SkipWithError("open failed");
  probe->Release();
  state.counters["open_ms"] = benchmark::Counter(double(state.iterations()) / 1000, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
  state.SetLabel(container ? "container of 1M empty blocks" : "wave file of 1M empty chunks");
}

// The peer: every record header read with a positioned read of its own.
void BM_RecordByRecord(benchmark::State& state) {
  const bool container = state.range(0) != 0;
  const std::wstring& path = File(container);
  for (auto _ : state) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size;
    GetFileSizeEx(file, &size);
    uint64_t at = container ? 64 : 12, records = 0;
    for (;;) {
      uint32_t header[2];
      OVERLAPPED o = {};
      o.Offset = DWORD(at), o.OffsetHigh = DWORD(at >> 32);
      DWORD got = 0;
      if (at + 8 > uint64_t(size.QuadPart) || !ReadFile(file, header, 8, &got, &o) || got != 8) break;
      if (!container && std::memcmp(header, "data", 4) == 0) break;
      at += 8 + header[1];
      ++records;
    }
    CloseHandle(file);
    benchmark::DoNotOptimize(records);
  }
  state.counters["open_ms"] = benchmark::Counter(double(state.iterations()) / 1000, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
  state.SetLabel(container ? "container of 1M empty blocks" : "wave file of 1M empty chunks");
}

BENCHMARK(BM_ProbeOpen)->ArgName("container")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordByRecord)->ArgName("container")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
#endif

BENCHMARK_MAIN();
