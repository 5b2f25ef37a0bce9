// Long-recording write rates: 1 GB in 1 MB pieces through the unbuffered
// TmyFileDirect (one block write in flight while the next piece is
// prepared) and through the plain buffered TmyFile. The widest DDC type
// streams 160 MB/s, which the direct writer must sustain.
// The class library is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("myfiledirect.h")
#include <windows.h>

#include <string>
#include <vector>

#include "myfiledirect.h"

namespace {

constexpr unsigned kPiece = 1024 * 1024;
constexpr unsigned kPieces = 1024;  // 1 GB

std::string BenchFile(const char* name) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  return std::string(base) + name + std::to_string(GetCurrentProcessId()) + ".bin";
}

std::vector<char> Piece() {
  std::vector<char> piece(kPiece);
  for (unsigned i = 0; i < kPiece; ++i) piece[i] = char(i * 131 + (i >> 9));
  return piece;
}

void BM_WriteDirect(benchmark::State& state) {
  auto piece = Piece();
  std::string name = BenchFile("vzbenchdirect");
  for (auto _ : state) {
    TmyFileDirect file(name.c_str(), false, true, kPiece);
    if (!file.GetHandle()) {
      state.SkipWithError("cannot create the file");
      break;
    }
    for (unsigned i = 0; i < kPieces; ++i) {
      if (file.IsPending() && file.WaitForAsync(-1) < 0) state.SkipWithError("write failed");
      if (file.WriteAsync(kPiece, piece.data()) < 0) state.SkipWithError("write refused");
    }
    file.WaitForAsync(-1);
  }
  DeleteFileA(name.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * kPiece * kPieces);
}
BENCHMARK(BM_WriteDirect)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_WriteBuffered(benchmark::State& state) {
  auto piece = Piece();
  std::string name = BenchFile("vzbenchplain");
  for (auto _ : state) {
    TmyFile file(name.c_str(), GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL);
    if (!file.GetHandle()) {
      state.SkipWithError("cannot create the file");
      break;
    }
    for (unsigned i = 0; i < kPieces; ++i) {
      if (file.Write(piece.data(), int(kPiece)) != int(kPiece)) state.SkipWithError("write failed");
    }
  }
  DeleteFileA(name.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * kPiece * kPieces);
}
BENCHMARK(BM_WriteBuffered)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
#endif

BENCHMARK_MAIN();
