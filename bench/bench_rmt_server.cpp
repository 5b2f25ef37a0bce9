// The network server's fan-out: one 20-ms round of three channels' audio
// (raw, or Vorbis at 64 kbps from one encoder per channel) and the four FFT
// lines, built once and relayed to 1, 10 and 100 initialised links on the
// in-memory socket; counters give the audio thread's time per 20-ms block,
// the bytes per link per second and the drops. Beside it, Vorbis encoding
// alone at 48 kHz, 128 kbps: the share of one core per channel. The server
// is 32-bit only; in the x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("rmtserver.h")
#include <windows.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "../app/net/tests/rmtmemsocket.h"
#include "k418windowdata.h"
#include "rmtserver.h"
#include "startupglobals.h"

namespace {

class TBenchLink : public TK418RMT_Connection {
public:
  using TK418RMT_Connection::TK418RMT_Connection;
  void SetState(int s) { linkState = s; }
};

bool LoadDSP() {
  if (gRuzOduCreateInstance) return true;
  HMODULE dsp = LoadLibraryA("ruzodu.dll");
  if (!dsp) return false;
  gRuzOduCreateInstance = reinterpret_cast<PRUZODU_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(dsp, "CreateInstance")));
  return gRuzOduCreateInstance != nullptr;
}

struct TFanOut {
  TK418windowData data;
  TK418RMT_Server server;
  std::vector<TMemSocket*> sockets;
  explicit TFanOut(int links, unsigned kbps) {
    data.DeviceInfo.ChannelCount = 3;
    data.RXCount = 3;
    data.MaxClientsCount = 1000;
    server.Init(&data);
    server.ApplySettings(48000, kbps, -1);
    for (int i = 0; i < links; ++i) {
      auto* s = new TMemSocket();
      // Each link at its own address: the per-address limit of waiting
      // links does not apply to these.
      s->address = 0x7F000001u + uint32_t(i);
      sockets.push_back(s);
      server.AcceptSocket(s);
      auto* link = static_cast<TBenchLink*>(server.GetClient(i));
      link->SetState(2);
      for (int k = 0; k < 5; ++k) link->SetSpectrumStream(k, {1, 0, 1});  // every other line
    }
  }
  uint64_t Drain() {
    uint64_t bytes = 0;
    for (TMemSocket* s : sockets) {
      bytes += s->output.size();
      s->output.clear();
    }
    return bytes;
  }
};

void BM_FanOut(benchmark::State& state) {
  if (!LoadDSP()) {
    state.SkipWithError("ruzodu.dll not found");
    return;
  }
  const int links = int(state.range(0));
  const unsigned kbps = unsigned(state.range(1));
  TFanOut f(links, kbps);
  std::vector<float> audio(960), wide(16384), ddc(4096), demod(2048), audioLine(1024);
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = float(0.3 * std::sin(2 * M_PI * 700.0 * double(i) / 48000.0));
  for (std::vector<float>* line : {&wide, &ddc, &demod, &audioLine})
    for (size_t i = 0; i < line->size(); ++i) (*line)[i] = -120.0f + float((i * 2654435761u) % 40);
  double audioSeconds = 0;
  uint64_t bytes = 0, rounds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int ch = 0; ch < 3; ++ch) f.server.SendAudioBuffer(ch, audio.data(), unsigned(audio.size()));
    audioSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.server.SendSpectrum(3, 1, wide.data(), unsigned(wide.size()));
    f.server.SendSpectrum(3, 0, ddc.data(), unsigned(ddc.size()));
    f.server.SendSpectrum(0, 0, demod.data(), unsigned(demod.size()));
    f.server.SendSpectrum(0, 1, audioLine.data(), unsigned(audioLine.size()));
    bytes += f.Drain();
    ++rounds;
  }
  // One round stands for 20 ms of the receiver's output.
  state.counters["audio_us_per_block"] = rounds ? audioSeconds / double(rounds * 3) * 1e6 : 0;
  state.counters["bytes_per_link_s"] = rounds ? double(bytes) / double(links) / (double(rounds) * 0.02) : 0;
  state.counters["realtime_x"] = benchmark::Counter(double(rounds) * 0.02, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FanOut)->ArgsProduct({{1, 10, 100}, {0, 64}})->Unit(benchmark::kMillisecond);

// Vorbis alone: one channel-second (50 blocks of 20 ms) at 48 kHz, 128 kbps,
// to one link; the time is the share of a core per channel.
void BM_VorbisChannelSecond(benchmark::State& state) {
  if (!LoadDSP()) {
    state.SkipWithError("ruzodu.dll not found");
    return;
  }
  TFanOut f(1, 128);
  std::vector<float> audio(960);
  unsigned phase = 0;
  for (auto _ : state) {
    for (int block = 0; block < 50; ++block) {
      for (float& v : audio) v = float(0.3 * std::sin(2 * M_PI * 700.0 * double(phase++) / 48000.0));
      f.server.SendAudioBuffer(0, audio.data(), unsigned(audio.size()));
    }
    f.Drain();
  }
  state.counters["core_share"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VorbisChannelSecond)->Unit(benchmark::kMillisecond);

}  // namespace
#endif

BENCHMARK_MAIN();
