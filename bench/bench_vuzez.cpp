// Class-library costs worth keeping on record: a trace call on an object
// whose tracing is off (it must be one flag test), and string appends with
// exact-size growth against the same appends into a reserved block.
// The class library is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("myobject.h") && __has_include("mystring.h")
#include "myobject.h"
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

// One reservation up front, then the appends fill the block.
void BM_StringAppendReserved(benchmark::State& state) {
  const unsigned n = unsigned(state.range(0));
  for (auto _ : state) {
    TmyString s;
    s.Unshare(n + 1);
    for (unsigned i = 0; i < n; ++i) s += 'x';
    benchmark::DoNotOptimize(s.GetText());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_StringAppendReserved)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace
#endif

BENCHMARK_MAIN();
