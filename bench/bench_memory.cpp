// The memory database's file work on the GUI thread, which every change
// repeats: Save and Load of 10,000 memories in 100 groups (target: each
// under 100 ms), beside their peer, the same bytes written and read as one
// plain file; a CSV import of 10,000 lines in 1,000 groups with the receiver
// panel's save of the whole database on each OnMemoryModified; and the
// import's two large cases, 20,000 lines in 20,000 groups and one line of a
// megabyte, beside their peer, the same text split into lines. The database
// is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("k418memory.h")
#include <windows.h>

#include <string>
#include <vector>

#include "k418memory.h"
#include "mystringlist.h"

namespace {

std::string Folder() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "halvex-bench-memory\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

void Fill(TMemory* memory, int groups, int items) {
  for (int g = 0; g < groups; ++g) {
    TMemoryFolder* folder = memory->CreateFolder(nullptr, ("Group " + std::to_string(g)).c_str(), false);
    for (int i = 0; i < items / groups; ++i) {
      TMemoryItemData d = {};
      SetMemoryText(d.callsign, 32, ("Station " + std::to_string(i)).c_str());
      SetMemoryText(d.description, 64, "A description of some length for the station");
      d.frequency = 100000u + 1000u * static_cast<unsigned>(g * items + i);
      d.flags = 0x1B;
      d.bandwidth = 2700;
      memory->AddItem(folder, &d, false);
    }
  }
}

void BM_Save(benchmark::State& state) {
  TMemory memory;
  Fill(&memory, 100, 10000);
  const std::string file = Folder() + "save.k4m";
  for (auto _ : state)
    if (!memory.Save(file.c_str())) state.SkipWithError("save failed");
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  const std::string file = Folder() + "load.k4m";
  {
    TMemory memory;
    Fill(&memory, 100, 10000);
    memory.Save(file.c_str());
  }
  TMemory memory;
  for (auto _ : state)
    if (!memory.Load(file.c_str())) state.SkipWithError("load failed");
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// The peer: the file's bytes as one write and one read.
void BM_PlainFileWriteRead(benchmark::State& state) {
  const std::string file = Folder() + "plain.bin";
  std::vector<uint8_t> bytes(10000 * 272 + 100 * 76 + 32, 0x5A);
  for (auto _ : state) {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
    h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
  }
}
BENCHMARK(BM_PlainFileWriteRead)->Unit(benchmark::kMillisecond);

// Saves the whole database whenever the import announces a change.
class TSaver : public TMemoryCallback {
public:
  explicit TSaver(std::string file) : File(std::move(file)) {}
  void OnMemoryModified(TMemory* memory) override { memory->Save(File.c_str()); }

private:
  std::string File;
};

void BM_ImportWithSaves(benchmark::State& state) {
  const std::string folder = Folder();
  const std::string csv = folder + "import.csv";
  {
    TMemory memory;
    Fill(&memory, 1000, 10000);
    ExportMemoryCSVFile(&memory, csv.c_str());
  }
  for (auto _ : state) {
    TMemory memory;
    TSaver saver(folder + "import.k4m");
    memory.AddListener(&saver);
    if (ImportMemoryCSVFile(&memory, csv.c_str()) != 10000) state.SkipWithError("import incomplete");
  }
}
BENCHMARK(BM_ImportWithSaves)->Unit(benchmark::kMillisecond)->Iterations(1);

// The import's large inputs, as lines in memory: one group per line, and
// one line of a megabyte of one-letter fields.
std::string ManyGroupsText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += "\"Memory/Group " + std::to_string(i) + "\",\"C" + std::to_string(i) + "\",\"\",\"7.1MHz\",\"USB\",\"2.7kHz\"\r\n";
  return text;
}
std::string LongLineText() {
  std::string text = "\"Memory\",\"long\"";
  while (text.size() < (1u << 20)) text += ",x";
  return text + "\r\n";
}

void ImportText(benchmark::State& state, const std::string& text, int expected) {
  TmyStringList lines(1024, 0x40000);
  lines.AddText(text.data(), static_cast<unsigned>(text.size()));
  for (auto _ : state) {
    TMemory memory;
    if (ImportMemoryCSVLines(&memory, &lines) != expected) state.SkipWithError("import incomplete");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The peer: the same text split into its lines, one pass over its bytes.
void SplitText(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    TmyStringList lines(1024, 0x40000);
    lines.AddText(text.data(), static_cast<unsigned>(text.size()));
    benchmark::DoNotOptimize(lines.GetCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ImportManyGroups(benchmark::State& state) { ImportText(state, ManyGroupsText(20000), 20000); }
BENCHMARK(BM_ImportManyGroups)->Unit(benchmark::kMillisecond);
void BM_SplitManyGroups(benchmark::State& state) { SplitText(state, ManyGroupsText(20000)); }
BENCHMARK(BM_SplitManyGroups)->Unit(benchmark::kMillisecond);
void BM_ImportLongLine(benchmark::State& state) { ImportText(state, LongLineText(), 1); }
BENCHMARK(BM_ImportLongLine)->Unit(benchmark::kMillisecond);
void BM_SplitLongLine(benchmark::State& state) { SplitText(state, LongLineText()); }
BENCHMARK(BM_SplitLongLine)->Unit(benchmark::kMillisecond);

}  // namespace
#endif

BENCHMARK_MAIN();
