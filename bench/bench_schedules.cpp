// The panel's broadcast schedules, both read at every start: parsing a
// generated 5 MB file in each format (target within 50 ms), beside its peer,
// reading the same file and counting its lines; and one frequency look-up
// (target within 10 us), beside a lower_bound over the bare frequencies. The
// panel is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("textdb.h")
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "textdb.h"

namespace {

constexpr size_t kFileBytes = 5u << 20;

std::string Place(size_t width, std::initializer_list<std::pair<size_t, std::string>> fields) {
  std::string line(width, ' ');
  for (const auto& [column, text] : fields) line.replace(column, text.size(), text);
  return line + "\n";
}

// Lines in ascending frequency, a few stations on each, as the published
// schedules are.
std::string Generate(bool eibi) {
  std::string text = eibi ? "Generated schedule\n" + std::string(80, '=') + "\nkHz Time\n" + std::string(80, '=') + "\n"
                          : ";Generated schedule\n";
  for (int i = 0; text.size() < kFileBytes; ++i) {
    const std::string khz = std::to_string(2300 + i / 4);
    const std::string station = "Station " + std::to_string(i % 997);
    const std::string time = std::to_string(1000 + i % 24 * 100);
    text += eibi ? Place(80, {{0, khz}, {30, time.substr(0, 4)}, {34, station}, {63, "E"}})
                 : Place(140, {{0, khz}, {56, "ENG"}, {113, time.substr(0, 4)}, {117, std::to_string(i % 9999)}});
  }
  return text;
}

std::string FileOf(bool eibi) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string path = std::string(folder) + (eibi ? "hx-bench-eibi.txt" : "hx-bench-hfcc.txt");
  static bool written[2];
  if (!written[eibi]) {
    std::ofstream(path, std::ios::binary) << Generate(eibi);
    written[eibi] = true;
  }
  return path;
}

void BM_Parse(benchmark::State& state) {
  const bool eibi = state.range(0) == 0;
  const std::string path = FileOf(eibi);
  int items = 0;
  for (auto _ : state) {
    std::unique_ptr<TmyDB> db(eibi ? TmyDB::ParseEiBi(path.c_str()) : TmyDB::ParseHFCC(path.c_str()));
    items = db->GetCount();
    benchmark::DoNotOptimize(items);
  }
  state.counters["records"] = items;
  state.SetItemsProcessed(state.iterations());  // parses per second
  state.SetLabel(eibi ? "eibi" : "hfcc");
}
BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Peer: one read of the same file and a count of its lines.
void BM_ReadAndCountLines(benchmark::State& state) {
  const std::string path = FileOf(state.range(0) == 0);
  for (auto _ : state) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    std::vector<char> bytes(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    benchmark::DoNotOptimize(std::count(bytes.begin(), bytes.end(), '\n'));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 0 ? "eibi" : "hfcc");
}
BENCHMARK(BM_ReadAndCountLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state) {
  std::unique_ptr<TmyDB> db(TmyDB::ParseHFCC(FileOf(false).c_str()));
  TmyList out;
  int f = 2300000;
  for (auto _ : state) {
    db->Lookup(f, 1000, &out);
    benchmark::DoNotOptimize(out.GetCount());
    f = f >= 20000000 ? 2300000 : f + 7919;
  }
  state.SetItemsProcessed(state.iterations());  // look-ups per second
}
BENCHMARK(BM_Lookup);

// Peer: the first frequency in range by lower_bound over the bare values.
void BM_LowerBound(benchmark::State& state) {
  std::unique_ptr<TmyDB> db(TmyDB::ParseHFCC(FileOf(false).c_str()));
  std::vector<int32_t> frequencies;
  for (int i = 0; i < db->GetCount(); ++i) frequencies.push_back(db->GetItem(static_cast<unsigned>(i))->frequency);
  int f = 2300000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::lower_bound(frequencies.begin(), frequencies.end(), f - 1000));
    f = f >= 20000000 ? 2300000 : f + 7919;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LowerBound);

}  // namespace
#endif

BENCHMARK_MAIN();
