// The network server's fan-out: one 20-ms round of three channels' audio
// (raw, or Vorbis at 64 kbps from one encoder per channel) and the four FFT
// lines, built once and relayed to 1, 10 and 100 initialised links on the
// in-memory socket; counters give the audio thread's time per 20-ms block,
// the bytes per link per second and the drops. Beside it, Vorbis encoding
// alone at 48 kHz, 128 kbps: the share of one core per channel. And the
// profiles on real loopback sockets: 100 peers at "ADSL" (48 kHz, 64 kbps,
// 10 lines a second) and 10 at "LAN" (48 kHz, 192 kbps, 20 lines a second),
// each a thread reading as a client would, fed in real time by three channel
// audio threads: the dropped audio packets, the GUI thread's busy share and
// the audio threads' time per block (the wall-clock time of each block's
// send, and the threads' processor time per block). A run lasts HALVEX_RMT_SECONDS seconds
// (5 unless set; 60 for the targets). The server is 32-bit only; in the
// x86-64 tree this is empty.
#include <benchmark/benchmark.h>

#if __has_include("rmtserver.h")
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "../app/net/tests/rmtloadpeers.h"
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

// A client profile as the server serves it: its audio format, each peer's
// line divider and the FFT sizes of the server's four lines.
struct TProfile {
  const char* name;
  int links;
  unsigned kbps;
  uint32_t divider;
  unsigned wide, ddc, demod, audio;  // bins
};
constexpr TProfile kProfiles[] = {
    {"ADSL", 100, 64, 1, 2048, 2048, 1024, 1024},
    {"LAN", 10, 192, 0, 16384, 8192, 8192, 8192},
};

void BM_LoopbackProfile(benchmark::State& state) {
  using namespace rmtload;
  if (!LoadDSP()) {
    state.SkipWithError("ruzodu.dll not found");
    return;
  }
  const TProfile& profile = kProfiles[state.range(0)];
  const char* setting = getenv("HALVEX_RMT_SECONDS");
  const int seconds = setting && atoi(setting) > 0 ? atoi(setting) : 5;
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  double busy = 0, meanMs = 0, p99Ms = 0, cpuMs = 0, perLink = 0, linesPerLink = 0;
  int dropped = 0, served = 0;
  for (auto _ : state) {
    TK418windowData data;
    data.DeviceInfo.ChannelCount = 3;
    data.RXCount = 3;
    data.MaxClientsCount = 1000;
    TK418RMT_Server server;
    server.Init(&data);
    server.ApplySettings(48000, profile.kbps, -1);
    if (!server.Listen(0)) {
      state.SkipWithError("cannot listen on loopback");
      return;
    }
    // The master is an in-memory link (a real one would have its receiver
    // state applied to a main window, which this benchmark has not); the
    // loopback peers are its listeners.
    auto* masterSocket = new TMemSocket();
    masterSocket->address = Address(127, 0, 9, 1);
    server.AcceptSocket(masterSocket);
    static_cast<TBenchLink*>(server.GetClient(0))->SetState(2);
    TWorld world;
    world.port = server.GetListenPort();
    const uint32_t wanted[4] = {1, 1, 1, 1};
    const uint32_t dividers[4] = {profile.divider, profile.divider, profile.divider, profile.divider};
    world.MakeHello(&data, 3, -1, wanted, dividers);
    std::vector<std::unique_ptr<TPeer>> peers;
    for (int i = 0; i < profile.links; ++i) {
      peers.push_back(std::make_unique<TPeer>(&world, TPeer::kReader, Address(127, 0, 10 + i / 200, 1 + i % 200)));
      peers.back()->Start();
    }
    auto pump = [&](double untilMs, auto done) {
      for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        masterSocket->output.clear();
        if (done()) return true;
        const double left = untilMs - NowMs();
        if (left <= 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min(left, 20.0)) + 1, QS_ALLINPUT);
      }
    };
    auto all = [&] {
      for (auto& p : peers)
        if (!p->served) return false;
      return true;
    };
    auto finish = [&] {
      server.Disconnect(0);
      for (auto& p : peers) p->Hang();
      for (auto& p : peers) p->Join();
    };
    if (!pump(NowMs() + 30000, all)) {
      finish();
      state.SkipWithError("the peers were not all served");
      return;
    }
    // Three channels' audio in real time; channel 0's thread also gives the
    // four lines 20 times a second (two in every five blocks), as the
    // receiver makes them: a noise floor with 1-dB steps of noise.
    const int blocks = seconds * 50;
    std::vector<float> wide(profile.wide), ddc(profile.ddc), demod(profile.demod), audioLine(profile.audio);
    uint32_t noise = 12345;
    for (std::vector<float>* line : {&wide, &ddc, &demod, &audioLine})
      for (float& v : *line) {
        noise = noise * 1664525u + 1013904223u;
        v = -120.0f + float((noise >> 24) % 12);
      }
    std::vector<std::unique_ptr<TAudioThread>> audio;
    for (int ch = 0; ch < 3; ++ch) audio.push_back(std::make_unique<TAudioThread>(&server, ch, 960, blocks));
    audio[0]->after = [&](int n) {
      if (n % 5 != 0 && n % 5 != 2) return;
      server.SendSpectrum(3, 1, wide.data(), unsigned(wide.size()));
      server.SendSpectrum(3, 0, ddc.data(), unsigned(ddc.size()));
      server.SendSpectrum(0, 0, demod.data(), unsigned(demod.size()));
      server.SendSpectrum(0, 1, audioLine.data(), unsigned(audioLine.size()));
    };
    HANDLE gui = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &gui, 0, FALSE, DUPLICATE_SAME_ACCESS);
    const double cpu0 = TAudioThread::ThreadCpuMs(gui), wall0 = NowMs();
    for (auto& a : audio) a->Start();
    pump(wall0 + seconds * 1000.0 + 30000, [&] {
      for (auto& a : audio)
        if (!a->done) return false;
      return true;
    });
    busy = (TAudioThread::ThreadCpuMs(gui) - cpu0) / (NowMs() - wall0);
    CloseHandle(gui);
    // The queues drain before the run ends: every peer holds what the
    // fullest one holds and no link has anything left.
    pump(NowMs() + 10000, [&] {
      int most = 0;
      for (auto& p : peers) most = std::max(most, p->audio.load());
      for (auto& p : peers)
        if (p->audio != most) return false;
      for (int i = 1; i < server.GetClientCount(); ++i)
        if (server.GetClient(i)->GetQueueCount()) return false;
      return true;
    });
    std::vector<double> all99, allMean;
    for (auto& a : audio) {
      a->Join();
      all99.push_back(a->Percentile(99));
      allMean.push_back(a->Mean());
    }
    p99Ms = *std::max_element(all99.begin(), all99.end());
    meanMs = (allMean[0] + allMean[1] + allMean[2]) / 3;
    // The audio threads' own work, without the time they wait for a
    // processor on this shared machine: channels 1 and 2, whose threads do
    // nothing but make and send their blocks (channel 0's also sends the
    // lines).
    cpuMs = (audio[1]->cpuMs + audio[2]->cpuMs) / double(std::max(1, audio[1]->sent + audio[2]->sent));
    uint64_t bytes = 0, lineCount = 0;
    dropped = 0;
    served = 0;
    for (auto& p : peers) {
      dropped += p->gaps;
      bytes += p->bytes;
      served += p->served;
      lineCount += uint64_t(p->lines);
    }
    perLink = double(bytes) / double(profile.links) / double(seconds);
    linesPerLink = double(lineCount) / double(profile.links) / double(seconds);
    finish();
  }
  state.SetLabel(profile.name);
  state.counters["links"] = served;
  state.counters["dropped_audio"] = dropped;
  state.counters["gui_busy"] = busy;
  state.counters["audio_ms_mean"] = meanMs;
  state.counters["audio_ms_p99"] = p99Ms;
  state.counters["audio_cpu_ms"] = cpuMs;
  state.counters["bytes_per_link_s"] = perLink;
  state.counters["lines_per_link_s"] = linesPerLink;
  WSACleanup();
}
BENCHMARK(BM_LoopbackProfile)->DenseRange(0, 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Storms of connections on real loopback sockets, against a server with a
// password and the GUI thread's 200-ms tick: the longest interval of that
// tick from the storm's start until it has passed, and the time a fresh
// client, dialling behind the storm, waits for its challenge. Row 0 is
// the peer: the same figures without a storm. Row 100: a hundred clients
// that answer the challenge and stay, all at once (the load test's case);
// row 1000: a thousand links opened and closed at once, each after its
// first packet.
// The open-and-close storm from one thread: every link dials at once
// (non-blocking connects from their own 127.0.x.y addresses), each closes as
// soon as its first bytes (the challenge) arrive or the server ends it.
struct TStorm {
  int links = 0;
  uint16_t port = 0;
  std::atomic<int> closed{0};
  std::atomic<bool> dialled{false}, done{false};
  std::thread thread;
  void Start() {
    thread = std::thread([this] { Run(); });
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
  void Run() {
    std::vector<WSAPOLLFD> open;
    for (int i = 0; i < links; ++i) {
      SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      if (s == INVALID_SOCKET) continue;
      u_long on = 1;
      ioctlsocket(s, FIONBIO, &on);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(rmtload::Address(127, 0, 20 + i / 200, 1 + i % 200));
      sockaddr_in server{};
      server.sin_family = AF_INET;
      server.sin_addr.s_addr = htonl(0x7F000001);
      server.sin_port = htons(port);
      if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
          (connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
        closesocket(s);
        ++closed;
        continue;
      }
      open.push_back({s, POLLRDNORM, 0});
    }
    dialled = true;
    const double until = rmtload::NowMs() + 60000;
    while (!open.empty() && rmtload::NowMs() < until) {
      if (WSAPoll(open.data(), ULONG(open.size()), 100) <= 0) continue;
      for (size_t k = open.size(); k-- > 0;) {
        if (!open[k].revents) continue;
        char first[64];
        recv(open[k].fd, first, sizeof first, 0);
        closesocket(open[k].fd);
        ++closed;
        open[k] = open.back();
        open.pop_back();
      }
    }
    for (WSAPOLLFD& left : open) closesocket(left.fd);
    done = true;
  }
};

struct TFreshClient {
  uint16_t port = 0;
  std::atomic<double> challengeMs{-1};
  std::thread thread;
  void Start() {
    thread = std::thread([this] {
      const double start = rmtload::NowMs();
      SOCKET s = rmtload::Dial(rmtload::Address(127, 0, 99, 1), port);
      if (s == INVALID_SOCKET) return;
      DWORD wait = 60000;
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
      rmtload::TPacketReader reader(s);
      rmtload::Bytes first;
      if (reader.Next(&first) && first[0] == RMT_PKT_AUTH_CHALLENGE) challengeMs = rmtload::NowMs() - start;
      closesocket(s);
    });
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
};

std::vector<double>* gStormTicks = nullptr;
double gStormLastTick = 0;
void CALLBACK StormTick(HWND, UINT, UINT_PTR, DWORD) {
  const double now = rmtload::NowMs();
  if (gStormTicks && gStormLastTick > 0) gStormTicks->push_back(now - gStormLastTick);
  gStormLastTick = now;
}

void BM_ConnectStorm(benchmark::State& state) {
  using namespace rmtload;
  const int links = int(state.range(0));
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  double longestTick = 0, challenge = 0;
  int finished = 0;
  for (auto _ : state) {
    TK418windowData data;
    data.DeviceInfo.ChannelCount = 3;
    data.RXCount = 3;
    data.MaxClientsCount = 1002;
    TK418RMT_Server server;
    server.Init(&data);
    server.ApplySettings(48000, 0, -1);
    TK418RMT_ServerSecret secret;
    TWorld world;
    if (!RMTMakeServerSecret("storm", &secret) || !RMTDeriveKey(RMTAnsiToUtf8("storm"), secret.salt, world.key)) {
      state.SkipWithError("no secret");
      return;
    }
    server.SetSecret(secret);
    if (!server.Listen(0)) {
      state.SkipWithError("cannot listen on loopback");
      return;
    }
    world.port = server.GetListenPort();
    // The master is an in-memory link, so that the loopback clients are
    // listeners (a master's state would need a main window).
    auto* masterSocket = new TMemSocket();
    masterSocket->address = Address(127, 0, 98, 1);
    server.AcceptSocket(masterSocket);
    static_cast<TBenchLink*>(server.GetClient(0))->SetState(2);
    const uint32_t wanted[4] = {0, 0, 0, 0}, dividers[4] = {0, 0, 0, 0};
    world.MakeHello(&data, 3, -1, wanted, dividers);

    std::vector<double> ticks;
    gStormTicks = &ticks;
    gStormLastTick = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, &StormTick);
    auto pump = [&](double untilMs, auto done) {
      for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        masterSocket->output.clear();
        if (done()) return true;
        const double left = untilMs - NowMs();
        if (left <= 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min(left, 20.0)) + 1, QS_ALLINPUT);
      }
    };
    // A second of the tick alone first: the storm starts between ticks.
    pump(NowMs() + 1000, [] { return false; });
    ticks.clear();

    std::vector<std::unique_ptr<TPeer>> peers;
    TStorm storm;
    storm.links = links == 100 ? 0 : links;
    storm.port = world.port;
    TFreshClient fresh;
    fresh.port = world.port;
    if (storm.links) storm.Start();
    if (links == 100)
      for (int i = 0; i < 100; ++i) {
        peers.push_back(std::make_unique<TPeer>(&world, TPeer::kReader, Address(127, 0, 10, 1 + i)));
        peers.back()->Start();
      }
    // The fresh client dials behind the storm: once every storm link has
    // dialled, or with the hundred clients.
    while (storm.links && !storm.dialled) pump(NowMs() + 20, [] { return false; });
    fresh.Start();
    auto stormOver = [&] {
      if (storm.links && !storm.done) return false;
      for (auto& p : peers)
        if (!p->served) return false;
      return fresh.challengeMs >= 0 && (links == 100 || server.GetClientCount() == 1);
    };
    const bool over = pump(NowMs() + 120000, stormOver);
    // A second more of the tick, as the storm ends.
    pump(NowMs() + 1000, [] { return false; });
    KillTimer(nullptr, timer);
    gStormTicks = nullptr;
    fresh.Join();
    longestTick = ticks.empty() ? 0 : *std::max_element(ticks.begin(), ticks.end());
    challenge = fresh.challengeMs;
    storm.Join();
    finished = storm.closed;
    server.Disconnect(0);
    for (auto& p : peers) p->Hang();
    for (auto& p : peers) finished += p->served, p->Join();
    if (!over) {
      state.SkipWithError("the storm did not pass within two minutes");
      return;
    }
  }
  state.counters["links"] = finished;
  state.counters["tick_ms_longest"] = longestTick;
  state.counters["challenge_ms"] = challenge;
  WSACleanup();
}
BENCHMARK(BM_ConnectStorm)->Arg(0)->Arg(100)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
#endif

BENCHMARK_MAIN();
