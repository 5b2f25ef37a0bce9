// Class-library costs worth keeping on record: a trace call on an object
// whose tracing is off (it must be one flag test), character-by-character
// appends, each growing the block to its exact new size, against one append
// of the whole text, and a byte queue's take from the front at any fill.
// The class library is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("myobject.h") && __has_include("mystring.h")
#include <vector>

#include "myobject.h"
#include "mystream.h"
#include "mystring.h"

namespace {

void BM_TraceDebugOff(benchmark::State& state) {
  TmyObject object;
  object.traceFlags = 0;
  int i = 0;
  for (auto _ : state) {
    TraceDebug(&object, 0, "value %d", i++);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TraceDebugOff);

// Every append reallocates to exactly length + 1: the cost grows with the text.
void BM_StringAppendExactGrowth(benchmark::State& state) {
  const unsigned n = unsigned(state.range(0));
  for (auto _ : state) {
    TmyString s;
    for (unsigned i = 0; i < n; ++i) s += 'x';
    benchmark::DoNotOptimize(s.GetText());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_StringAppendExactGrowth)->Arg(16)->Arg(256)->Arg(4096);

// The same text in one append: one block of the final size, one copy.
void BM_StringAppendOnce(benchmark::State& state) {
  const unsigned n = unsigned(state.range(0));
  TmyString text;
  for (unsigned i = 0; i < n; ++i) text += 'x';
  for (auto _ : state) {
    TmyString s;
    s += text.GetText();
    benchmark::DoNotOptimize(s.GetText());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_StringAppendOnce)->Arg(16)->Arg(256)->Arg(4096);

// A consumer taking 12-byte records from the front of a queue filled to
// a size (the network link framing pings out of its input), refilled
// untimed when it runs dry: the cost of a take is the same at 64 KiB as at
// 16 MiB.
void BM_StreamTakeFromTheFront(benchmark::State& state) {
  const unsigned fill = unsigned(state.range(0));
  TmyStream s(0x4000, 0x1000000);
  std::vector<uint8_t> bytes(fill, 0x5A);
  uint8_t record[12];
  for (auto _ : state) {
    if (s.GetSize() < sizeof record) {
      state.PauseTiming();
      s.Write(bytes.data(), fill);
      state.ResumeTiming();
    }
    s.Read(record, sizeof record, true);
    benchmark::DoNotOptimize(record[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StreamTakeFromTheFront)->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 24);

}  // namespace
#endif

BENCHMARK_MAIN();
