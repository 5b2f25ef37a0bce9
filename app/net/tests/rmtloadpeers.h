// Peers of a real server on loopback, for the load test and the server's
// fan-out benchmark: threads that speak the protocol over blocking sockets,
// each bound to its own 127.0.0.x source address, and channel audio threads
// that feed the server as the receiver's audio callbacks would.
#pragma once

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RMTunit.h"
#include "k418windowdata.h"
#include "rmtauth.h"
#include "rmtserver.h"

namespace rmtload {

using Bytes = std::vector<uint8_t>;

inline double NowMs() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

inline uint32_t Address(int a, int b, int c, int d) {
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d);
}

inline bool SendAll(SOCKET s, const void* data, int bytes) {
  const char* at = static_cast<const char*>(data);
  while (bytes > 0) {
    const int sent = send(s, at, bytes, 0);
    if (sent <= 0) return false;
    at += sent;
    bytes -= sent;
  }
  return true;
}

// The packets of a blocking socket, read in large pieces (a receive per
// packet would cost the readers, and the machine, a wake-up each).
class TPacketReader {
public:
  explicit TPacketReader(SOCKET s) : s(s) {}
  bool Next(Bytes* packet) {
    for (;;) {
      if (buffer.size() - at >= 12) {
        uint32_t length;
        memcpy(&length, buffer.data() + at + 4, 4);
        if (length < 12 || length > kRMTMaxPacket) return false;
        if (buffer.size() - at >= length) {
          packet->assign(buffer.begin() + ptrdiff_t(at), buffer.begin() + ptrdiff_t(at + length));
          at += length;
          return true;
        }
      }
      buffer.erase(buffer.begin(), buffer.begin() + ptrdiff_t(at));
      at = 0;
      const size_t had = buffer.size();
      buffer.resize(had + kPiece);
      const int got = recv(s, reinterpret_cast<char*>(buffer.data() + had), int(kPiece), 0);
      buffer.resize(had + (got > 0 ? size_t(got) : 0));
      if (got <= 0) return false;
    }
  }
  // The first byte already here or waiting in the system; -1 when none.
  int Peek() {
    if (at < buffer.size()) return buffer[at];
    u_long waiting = 0;
    uint8_t first = 0;
    if (ioctlsocket(s, FIONREAD, &waiting) == 0 && waiting > 0 && recv(s, reinterpret_cast<char*>(&first), 1, 0) == 1)
      return first;
    return -1;
  }

private:
  static constexpr size_t kPiece = 65536;
  SOCKET s;
  Bytes buffer;
  size_t at = 0;
};

// A blocking socket from `from` to the server on this machine;
// receiveBuffer 0 keeps the system's size.
inline SOCKET Dial(uint32_t from, uint16_t port, int receiveBuffer = 0) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  if (receiveBuffer)
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(from);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(0x7F000001);
  server.sin_port = htons(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Ends a connection with a reset instead of an orderly close.
inline void Reset(SOCKET s) {
  linger hard{1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  closesocket(s);
}

// What every peer shares: the hello it sends and the key of the server's
// password.
struct TWorld {
  uint16_t port = 0;
  Bytes hello;
  uint8_t key[kRMTKeySize] = {};
  // The hello of a receiver like `data`'s: the profile's audio format, the
  // lines wanted (wide band, DDC, demodulator, audio) and their dividers.
  void MakeHello(TK418windowData* data, uint32_t sampleRateIndex, int32_t compressionIndex, const uint32_t wanted[4],
                 const uint32_t divider[4]) {
    Bytes state(size_t(RMTStateSize(data->RXCount)));
    TK418RMT_Connection probe(nullptr, data, 3);
    probe.FillReceiverState(reinterpret_cast<TK418RMT_ReceiverState*>(state.data()));
    hello.assign(152 + state.size(), 0);
    auto* h = reinterpret_cast<TK418RMT_ClientHello*>(hello.data());
    h->header = {RMT_PKT_CLIENT_HELLO, 0, 0, uint8_t(data->NetReceiverWide()), uint32_t(hello.size()), 0};
    h->sampleRateIndex = sampleRateIndex;
    h->compressionIndex = compressionIndex;
    for (int i = 0; i < 4; ++i) {
      h->wanted[i] = wanted[i];
      h->divider[i] = divider[i];
    }
    memcpy(hello.data() + 152, state.data(), state.size());
  }
  // The hello answering a challenge; a wrong key answers wrongly.
  Bytes Answer(const Bytes& challenge, bool rightKey) const {
    Bytes b = hello;
    if (challenge.size() < sizeof(TK418RMT_AuthChallenge)) return b;
    auto* c = reinterpret_cast<const TK418RMT_AuthChallenge*>(challenge.data());
    auto* answer = reinterpret_cast<TK418RMT_HelloAuth*>(b.data() + 52);
    answer->present = 1;
    uint8_t k[kRMTKeySize];
    memcpy(k, key, sizeof k);
    if (!rightKey) k[0] ^= 0x5A;
    RMTHmacSha256(k, sizeof k, c->nonce, sizeof c->nonce, answer->token);
    return b;
  }
};

// One peer on its own thread.
struct TPeer {
  enum Kind {
    kReader,    // answers rightly and reads everything
    kWrong,     // answers with a wrong key
    kHog,       // answers rightly, then reads nothing more
    kSilent,    // sends nothing at all, reads what comes
    kResetter,  // resets in the middle of a packet and dials again, `rounds` times
  };
  static constexpr int kChannels = 3;
  TPeer(const TWorld* world, Kind kind, uint32_t address, int rounds = 1)
      : world(world), kind(kind), address(address), rounds(rounds) {}
  ~TPeer() { Join(); }
  // A small stack each: a hundred peers fit the 32-bit address space.
  void Start() {
    thread = CreateThread(nullptr, 256 * 1024, &TPeer::Main, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  }
  static DWORD WINAPI Main(void* self) {
    static_cast<TPeer*>(self)->Run();
    return 0;
  }
  void Join() {
    if (!thread) return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
  }
  // Ends a peer from outside: its socket closes, its read ends.
  void Hang() {
    {
      std::lock_guard<std::mutex> hold(gate);
      release = true;
    }
    wake.notify_all();
    SOCKET s = sock.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) {
      shutdown(s, SD_BOTH);
      closesocket(s);
    }
  }

  void Run() {
    for (int round = 0; round < rounds; ++round) {
      SOCKET s = round == 0 && dialed != INVALID_SOCKET ? dialed : Dial(address, world->port, kind == kHog ? 2048 : 0);
      if (s == INVALID_SOCKET) {
        ++dialFailures;
        continue;
      }
      sock = s;
      if (kind == kResetter) Churn(s, round);
      else Serve(s);
    }
    finished = true;
  }
  void Serve(SOCKET s) {
    Bytes p;
    TPacketReader reader(s);
    while (reader.Next(&p)) {
      Take(p);
      if (p[0] == RMT_PKT_AUTH_CHALLENGE && kind != kSilent) {
        const Bytes hello = world->Answer(p, kind != kWrong);
        if (!SendAll(s, hello.data(), int(hello.size()))) break;
      }
      // A hog goes quiet once it is served: the server's queue for it grows.
      if (kind == kHog && served) {
        std::unique_lock<std::mutex> hold(gate);
        wake.wait(hold, [this] { return release.load(); });
        break;
      }
    }
    if (SOCKET mine = sock.exchange(INVALID_SOCKET); mine != INVALID_SOCKET) closesocket(mine);
    closed = true;
  }
  // Odd rounds reset inside the hello, even ones join and then reset inside
  // a ping's header; every round waits for the challenge first.
  void Churn(SOCKET s, int round) {
    Bytes p;
    bool joined = false;
    TPacketReader reader(s);
    while (reader.Next(&p)) {
      Take(p);
      if (p[0] == RMT_PKT_NOTICE) break;  // four of this address still wait: dial again
      if (p[0] == RMT_PKT_AUTH_CHALLENGE) {
        const Bytes hello = world->Answer(p, true);
        if (round % 2) {
          const int cut = 1 + int((uint32_t(round) * 2654435761u + address) % (hello.size() - 1));
          SendAll(s, hello.data(), cut);
          // Whatever came meanwhile: a master's initialisation would be
          // one given before the hello was accepted.
          if (reader.Peek() == RMT_PKT_INIT_MASTER) ++mastersMidHello;
          break;
        }
        if (!SendAll(s, hello.data(), int(hello.size()))) break;
      }
      if (p[0] == RMT_PKT_INIT_MASTER || p[0] == RMT_PKT_INIT_LISTENER) {
        joined = true;
        const uint8_t ping[6] = {RMT_PKT_PING, 0, 0, 0, 12, 0};
        SendAll(s, ping, sizeof ping);
        break;
      }
    }
    if (joined) ++joins;
    if (SOCKET mine = sock.exchange(INVALID_SOCKET); mine != INVALID_SOCKET) Reset(mine);
    ++resets;
  }
  void Take(const Bytes& p) {
    switch (p[0]) {
      case RMT_PKT_INIT_MASTER: ++masters; break;
      case RMT_PKT_INIT_LISTENER: ++listeners; break;
      case RMT_PKT_AUDIO:
        ++audio;
        bytes += p.size();
        if (p.size() >= sizeof(TK418RMT_AudioVorbis) && p[3] < kChannels) {
          // Vorbis packets are numbered per channel: a gap is a packet the
          // server dropped for this link.
          auto* v = reinterpret_cast<const TK418RMT_AudioVorbis*>(p.data());
          int64_t& last = lastPacket[p[3]];
          if (v->bitRate && last >= 0 && v->packetNumber > last + 1) gaps += int(v->packetNumber - last - 1);
          if (v->bitRate) last = v->packetNumber;
        }
        break;
      case RMT_PKT_SPECTRUM:
        ++lines;
        bytes += p.size();
        // A line the server skipped for this link counts in the next one's
        // line count (flag bit 0).
        if (p.size() > 25) {
          lineTotal += p[24];
          if (p[25] & 1) ++skipped;
        }
        break;
      case RMT_PKT_NOTICE: {
        std::lock_guard<std::mutex> hold(gate);
        const char* text = reinterpret_cast<const char*>(p.data()) + 12;
        notice.assign(text, strnlen(text, p.size() - 12));
        ++notices;
        break;
      }
      default: break;
    }
    if (masters || listeners) served = true;
  }
  std::string Notice() {
    std::lock_guard<std::mutex> hold(gate);
    return notice;
  }

  const TWorld* world;
  const Kind kind;
  const uint32_t address;
  const int rounds;
  HANDLE thread = nullptr;
  // The first round's connection when it was made before the thread
  // started (its place in the server's backlog then is known).
  SOCKET dialed = INVALID_SOCKET;
  std::atomic<SOCKET> sock{INVALID_SOCKET};
  std::atomic<int> masters{0}, listeners{0}, audio{0}, lines{0}, lineTotal{0}, skipped{0}, notices{0}, gaps{0};
  std::atomic<int> resets{0}, joins{0}, dialFailures{0}, mastersMidHello{0};
  std::atomic<uint64_t> bytes{0};
  std::atomic<bool> served{false}, closed{false}, finished{false}, release{false};
  int64_t lastPacket[kChannels] = {-1, -1, -1};
  std::mutex gate;
  std::condition_variable wake;
  std::string notice;
};

// One channel's audio thread, each SendAudioBuffer timed: a block every
// periodMs from a periodic waitable timer (20 ms: the receiver's audio
// clock), and, throttled, not before the throttle lets it (the test's
// readers near enough). `after` runs after each block, untimed.
struct TAudioThread {
  TAudioThread(TK418RMT_Server* server, int channel, unsigned samples, int blocks)
      : server(server), channel(channel), samples(samples), blocks(blocks) {}
  ~TAudioThread() { Join(); }
  void Start(std::function<bool(int sent)> mayGo = nullptr) {
    throttle = std::move(mayGo);
    thread = std::thread([this] { Run(); });
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
  void Run() {
    const double cpu0 = ThreadCpuMs();
    HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    LARGE_INTEGER due;
    due.QuadPart = -10000LL * periodMs;
    SetWaitableTimer(timer, &due, periodMs, nullptr, nullptr, FALSE);
    std::vector<float> block(samples);
    uint64_t phase = 0;
    for (int n = 0; n < blocks && !stop; ++n) {
      WaitForSingleObject(timer, 1000);
      if (throttle) {
        std::unique_lock<std::mutex> hold(lock);
        if (!wake.wait_for(hold, std::chrono::seconds(20), [&] { return stop.load() || throttle(n); })) break;
      }
      if (stop) break;
      for (float& x : block) x = float(0.3 * sin(6.283185307179586 * 700.0 * double(phase++) / 48000.0));
      const double start = NowMs();
      server->SendAudioBuffer(channel, block.data(), samples);
      durations.push_back(NowMs() - start);
      if (after) after(n);
      ++sent;
    }
    CancelWaitableTimer(timer);
    CloseHandle(timer);
    cpuMs = ThreadCpuMs() - cpu0;
    done = true;
  }
  // A thread's processor time (user and kernel), in ms; the system counts
  // it in ticks, so only a sum over many blocks tells.
  static double ThreadCpuMs(HANDLE thread = GetCurrentThread()) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
    auto ms = [](const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
  }
  // A throttled block may go now.
  void Nudge() { wake.notify_all(); }
  double Percentile(unsigned p) const {
    std::vector<double> d = durations;
    if (d.empty()) return 0;
    std::sort(d.begin(), d.end());
    return d[std::min(d.size() - 1, d.size() * p / 100)];
  }
  double Mean() const {
    double sum = 0;
    for (double d : durations) sum += d;
    return durations.empty() ? 0 : sum / double(durations.size());
  }

  TK418RMT_Server* server;
  const int channel;
  const unsigned samples;
  const int blocks;
  LONG periodMs = 20;
  std::function<bool(int)> throttle;
  std::function<void(int)> after;
  std::thread thread;
  std::vector<double> durations;
  double cpuMs = 0;  // the thread's processor time over the run, once done
  std::atomic<int> sent{0};
  std::atomic<bool> done{false}, stop{false};
  std::mutex lock;
  std::condition_variable wake;
};

}  // namespace rmtload
