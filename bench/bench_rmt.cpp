// The network link's costs: framing and dispatch of a mixed packet stream
// on the in-memory socket (packets per second on one core; target 200,000),
// beside its peer, a bare walk over the same headers; and a 100 MB queue of
// 4000-byte packets drained through a loopback TCP connection (target
// 50 MB/s), beside its peer, the same blocks sent straight through the
// window framework's socket. The link is 32-bit only; in the x86-64 tree
// this is empty.
#include <benchmark/benchmark.h>

#if __has_include("RMTunit.h")
#include <winsock2.h>

#include <cstring>
#include <vector>

#include "../app/net/tests/rmtmemsocket.h"
#include "RMTunit.h"
#include "k418windowdata.h"
#include "mysocket.h"

namespace {

class TBenchLink : public TK418RMT_Connection {
public:
  using TK418RMT_Connection::TK418RMT_Connection;
  void SetState(int s) { linkState = s; }
};

std::vector<uint8_t> MixedStream(int packets) {
  const int types[] = {RMT_PKT_PING, RMT_PKT_SPECTRUM_RATE, RMT_PKT_AUDIO_ECHO, RMT_PKT_SPECTRUM_ENABLE,
                       RMT_PKT_AUDIO, RMT_PKT_SPECTRUM};
  std::vector<uint8_t> s;
  for (int i = 0; i < packets; ++i) {
    int type = types[i % 6];
    uint32_t length = type == RMT_PKT_AUDIO ? 24 + 4 * 256 : (type == RMT_PKT_SPECTRUM ? 26 + 512 : kRMTTypes[type].minimumLength);
    std::vector<uint8_t> p(length, 0);
    TK418RMT_Header h{uint8_t(type), 0, 0, uint8_t(type == RMT_PKT_AUDIO ? 0 : 3), length, 0};
    memcpy(p.data(), &h, sizeof h);
    if (type == RMT_PKT_SPECTRUM_RATE || type == RMT_PKT_SPECTRUM_ENABLE) p[16] = 1;
    s.insert(s.end(), p.begin(), p.end());
  }
  return s;
}

void BM_FrameAndDispatch(benchmark::State& state) {
  TK418windowData data;
  data.DeviceInfo.ChannelCount = 3;
  data.RXCount = 1;
  auto* socket = new TMemSocket();
  TBenchLink link(socket, &data, 3);
  link.SetState(2);
  const int packets = 6000;
  std::vector<uint8_t> stream = MixedStream(packets);
  for (auto _ : state) {
    socket->Feed(stream);
    socket->output.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * packets);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_FrameAndDispatch)->Unit(benchmark::kMillisecond);

// The peer: the same stream walked header by header and copied out.
void BM_FrameAndDispatchPeer(benchmark::State& state) {
  const int packets = 6000;
  std::vector<uint8_t> stream = MixedStream(packets);
  std::vector<uint8_t> out(kRMTMaxPacket);
  for (auto _ : state) {
    size_t at = 0;
    int n = 0;
    while (at + 12 <= stream.size()) {
      TK418RMT_Header h;
      memcpy(&h, stream.data() + at, sizeof h);
      memcpy(out.data(), stream.data() + at, h.totalLength);
      at += h.totalLength;
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * packets);
}
BENCHMARK(BM_FrameAndDispatchPeer)->Unit(benchmark::kMillisecond);

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

struct TPair {
  TmyServerSocket server;
  TmySocket* accepted = nullptr;
  TmyClientSocket* client = new TmyClientSocket();
  bool connected = false;
  void Accept(TmySocket*) { accepted = server.Accept(); }
  void Connected(TmySocket*) { connected = true; }
  bool Open() {
    if (!server.Listen(0)) return false;
    sockaddr_in a{};
    int size = sizeof a;
    getsockname(server.GetSocket(), reinterpret_cast<sockaddr*>(&a), &size);
    server.OnAccept.Bind(&TPair::Accept, this);
    client->OnConnect.Bind(&TPair::Connected, this);
    if (!client->Connect("127.0.0.1", ntohs(a.sin_port))) return false;
    DWORD start = GetTickCount();
    while (!(connected && accepted) && GetTickCount() - start < 10000) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      Pump();
    }
    return connected && accepted;
  }
};

constexpr unsigned kBlock = 4000;
constexpr unsigned kBlocks = 25000;  // 100 MB

class TCountingLink : public TK418RMT_Connection {
public:
  using TK418RMT_Connection::TK418RMT_Connection;
  bool ProcessPacket(const TK418RMT_Packet*) override {
    ++received;
    return true;
  }
  unsigned received = 0;
};

void BM_QueueThroughLoopback(benchmark::State& state) {
  TPair pair;
  if (!pair.Open()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  TCountingLink sender(new TK418RMT_WinSocket(pair.client), nullptr, 0);
  TCountingLink receiver(new TK418RMT_WinSocket(pair.accepted), nullptr, 1);
  for (auto _ : state) {
    receiver.received = 0;
    for (unsigned i = 0; i < kBlocks; ++i) {
      TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_AUDIO, 0, kBlock);
      if (!sender.QueuePacket(p, nullptr)) FreeRMTPacket(p);
    }
    DWORD start = GetTickCount();
    while (receiver.received < kBlocks && GetTickCount() - start < 60000) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      Pump();
    }
    if (receiver.received < kBlocks) state.SkipWithError("the queue did not drain");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlock * kBlocks);
}
BENCHMARK(BM_QueueThroughLoopback)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: the same blocks sent through the framework's socket directly
// and counted on arrival.
struct TSink {
  TmySocket* socket;
  uint64_t bytes = 0;
  void Read(TmySocket*, int waiting) {
    socket->Receive(nullptr, unsigned(waiting), 1);
    bytes += unsigned(waiting);
  }
};

void BM_QueueThroughLoopbackPeer(benchmark::State& state) {
  TPair pair;
  if (!pair.Open()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  TSink sink{pair.accepted};
  pair.accepted->OnRead.Bind(&TSink::Read, &sink);
  std::vector<char> block(kBlock, 1);
  for (auto _ : state) {
    sink.bytes = 0;
    for (unsigned i = 0; i < kBlocks; ++i) {
      // A full output waits for the system to take some of it.
      while (!pair.client->Send(block.data(), kBlock, 0)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        Pump();
      }
    }
    DWORD start = GetTickCount();
    while (sink.bytes < uint64_t(kBlock) * kBlocks && GetTickCount() - start < 60000) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      Pump();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlock * kBlocks);
  delete pair.accepted;
  delete pair.client;
}
BENCHMARK(BM_QueueThroughLoopbackPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
#endif

BENCHMARK_MAIN();
