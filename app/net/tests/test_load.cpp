// HALVEX_GUI_TEST HALVEX_SERIAL_TEST: a real server on loopback beside a main window, peers on threads.
// The server under load on real loopback sockets: peer threads speak the
// protocol with blocking sockets, each bound to its own 127.0.0.x source
// address (so the per-address rules apply as to separate machines), while
// the GUI thread runs the server's 200-ms tick and audio threads feed its
// channels. It holds: a full house of authenticated clients and the next one
// refused, peers that read nothing held to the flow bounds and to the queue
// cap, peers resetting in the middle of packets, silent connections from
// one address, a steady pinger beside another timer of the GUI thread, a
// storm of links that came and went just before a fresh client; nothing is
// left behind and a fresh client is served afterwards. How long the GUI thread's tick and the audio threads wait
// meanwhile is the network benchmark's to measure, not this test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mainUnit.h"
#include "mainclock.h"
#include "rmtloadpeers.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

using namespace rmtload;

// The server's tick seam: the system's tick plus what a test moves it on.
std::atomic<uint32_t> gTickOffset{0};
DWORD Ticks() { return GetTickCount() + gTickOffset.load(); }

class LoadTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    LoadTextTable();
    Prepare("hxrmtload", true, 3);
    TK418ClockSeam seam;
    seam.tickCount = Ticks;
    SetMainClockSeam(&seam);
    gTickOffset = 0;
    window = new TK418window(device);
    data = window->GetData();
    data->MaxClientsCount = 100;
    server = new TK418RMT_Server();
    server->Init(data);
    server->ApplySettings(8000, 0, -1);
    TK418RMT_ServerSecret secret;
    ASSERT_TRUE(RMTMakeServerSecret("load test", &secret));
    server->SetSecret(secret);
    ASSERT_TRUE(RMTDeriveKey(RMTAnsiToUtf8("load test"), secret.salt, world.key));
    ASSERT_TRUE(server->Listen(0));
    world.port = server->GetListenPort();
    ASSERT_NE(world.port, 0);
    // The hello: raw audio (the server's own format), the wide-band lines
    // each.
    const uint32_t wanted[4] = {1, 0, 0, 0}, dividers[4] = {0, 0, 0, 0};
    world.MakeHello(data, 0, -1, wanted, dividers);
    liveLinks = TK418RMT_Connection::GetLiveCount();
    gTick = this;
    timer = SetTimer(nullptr, 0, 200, &LoadTest::OnTick);
  }
  void TearDown() override {
    KillTimer(nullptr, timer);
    gTick = nullptr;
    for (auto& p : peers) p->Hang();
    if (server) server->Disconnect(0);
    for (auto& p : peers) p->Join();
    peers.clear();
    delete server;
    Pump(5000, [&] { return TK418RMT_Connection::GetLiveCount() == liveLinks; });
    delete window;
    SetMainClockSeam(nullptr);
    TK418WindowFixture::TearDown();
    WSACleanup();
  }

  // The server window's tick: the server's time-outs every 200 ms.
  static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
    if (gTick) gTick->server->CheckTimeouts();
  }
  // Another window timer of the GUI thread, at 50 ms: its ticks counted,
  // and at each the most any link holds received and not yet framed.
  static void CALLBACK OnBeat(HWND, UINT, UINT_PTR, DWORD) {
    if (!gTick) return;
    ++gTick->beats;
    for (int i = 0; i < gTick->server->GetClientCount(); ++i)
      gTick->mostUnframed = std::max(gTick->mostUnframed, gTick->server->GetClient(i)->GetInputSize());
  }

  // Dispatches the GUI thread's messages until done() or the limit passes;
  // it waits for messages, never sleeps.
  template <class F> bool Pump(DWORD limitMs, F done) {
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (done()) return true;
      const DWORD waited = GetTickCount() - start;
      if (waited >= limitMs) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(limitMs - waited, 20), QS_ALLINPUT);
    }
  }
  // The same, asking done() after every message: a thread that a sender
  // keeps busy may never find its queue empty.
  template <class F> bool PumpEach(DWORD limitMs, F done) {
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      else MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      if (done()) return true;
      if (GetTickCount() - start >= limitMs) return false;
    }
  }
  TPeer* Add(TPeer::Kind kind, uint32_t address, int rounds = 1, SOCKET dialed = INVALID_SOCKET) {
    peers.push_back(std::make_unique<TPeer>(&world, kind, address, rounds));
    peers.back()->dialed = dialed;
    peers.back()->Start();
    EXPECT_NE(peers.back()->thread, nullptr) << "peer thread: error " << GetLastError();
    return peers.back().get();
  }
  int Connected() const {
    int n = 0;
    for (int i = 0; i < server->GetClientCount(); ++i) n += server->GetClient(i)->IsConnected();
    return n;
  }
  // After the load: a fresh client is served with the audio that flows.
  void FreshClientIsServed() {
    TPeer* fresh = Add(TPeer::kReader, Address(127, 0, 9, 9));
    ASSERT_TRUE(Pump(10000, [&] { return fresh->masters + fresh->listeners == 1; }));
    TAudioThread audio(server, 0, 960, 5);
    audio.Start();
    EXPECT_TRUE(Pump(10000, [&] { return audio.done && fresh->audio == 5; })) << fresh->audio;
    audio.Join();
  }
  // Stops the server and lets every peer go: no link and no socket remain.
  void NothingRemains() {
    server->Disconnect(0);
    for (auto& p : peers) p->Hang();
    for (auto& p : peers) p->Join();
    // The main window's own client link is the one link that stays.
    EXPECT_TRUE(Pump(5000, [&] {
      return TK418RMT_Connection::GetLiveCount() == liveLinks && TK418RMT_WinSocket::GetLiveCount() == 0;
    })) << TK418RMT_Connection::GetLiveCount() - liveLinks << " links, " << TK418RMT_WinSocket::GetLiveCount()
        << " sockets";
    EXPECT_EQ(server->GetRefusedCount(), 0);
  }

  static LoadTest* gTick;
  TK418window* window = nullptr;
  TK418windowData* data = nullptr;
  TK418RMT_Server* server = nullptr;
  TWorld world;
  std::vector<std::unique_ptr<TPeer>> peers;
  UINT_PTR timer = 0;
  int liveLinks = 0;
  int beats = 0;
  unsigned mostUnframed = 0;
};
LoadTest* LoadTest::gTick = nullptr;

// Wrong keys first (never the master, each refused with its notice), then
// a hundred right ones at once: the first of them the master, the others
// listeners, the 101st refused; every listener hears every audio block of
// two channels, none lost.
TEST_F(LoadTest, AHundredAuthenticatedClientsAndTheNextRefused) {
  std::vector<TPeer*> wrong;
  for (int i = 0; i < 3; ++i) wrong.push_back(Add(TPeer::kWrong, Address(127, 0, 4, 1 + i)));
  ASSERT_TRUE(Pump(20000, [&] {
    for (TPeer* p : wrong)
      if (!p->closed) return false;
    return server->GetClientCount() == 0;
  }));
  for (TPeer* p : wrong) {
    EXPECT_EQ(p->masters + p->listeners, 0);
    EXPECT_EQ(p->Notice(), "Authentication failed");
  }
  std::vector<TPeer*> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(Add(TPeer::kReader, Address(127, 0, 1, 1 + i)));
  ASSERT_TRUE(Pump(60000, [&] { return Connected() == 100; })) << Connected();
  TPeer* extra = Add(TPeer::kReader, Address(127, 0, 2, 1));
  ASSERT_TRUE(Pump(20000, [&] { return extra->closed.load(); }));
  EXPECT_EQ(extra->Notice(), "Max clients count exceeded");
  EXPECT_EQ(extra->masters + extra->listeners, 0);
  EXPECT_EQ(server->GetClientCount(), 100);
  int masters = 0, listeners = 0;
  for (TPeer* p : hundred) masters += p->masters, listeners += p->listeners;
  EXPECT_EQ(masters, 1);
  EXPECT_EQ(listeners, 99);

  constexpr int kBlocks = 100;
  TAudioThread a(server, 0, 960, kBlocks), b(server, 1, 960, kBlocks);
  a.Start();
  b.Start();
  const bool heard = Pump(60000, [&] {
    if (!a.done || !b.done) return false;
    for (TPeer* p : hundred)
      if (p->audio < 2 * kBlocks) return false;
    return true;
  });
  a.Join();
  b.Join();
  EXPECT_TRUE(heard);
  for (TPeer* p : hundred) EXPECT_EQ(p->audio, 2 * kBlocks) << std::hex << p->address;
  // The master leaves: the next one, authenticated as all are, takes over.
  TPeer* master = nullptr;
  for (TPeer* p : hundred)
    if (p->masters) master = p;
  ASSERT_NE(master, nullptr);
  master->Hang();
  ASSERT_TRUE(Pump(20000, [&] {
    int m = 0;
    for (TPeer* p : hundred) m += p->masters;
    return m == 2;
  }));
  EXPECT_EQ(server->GetClientCount(), 99);
  for (TPeer* p : hundred) p->Hang();
  ASSERT_TRUE(Pump(20000, [&] { return server->GetClientCount() == 0; }));
  FreshClientIsServed();
  NothingRemains();
}

// Peers that read nothing: the first is held at the audio and line bounds
// while small blocks flow (it stays connected), the second, joining when
// large blocks flow, reaches the 16-MiB cap and is closed; the readers
// beside them lose no block. The blocks go ten times faster than in real
// time, and never more than 200 ahead of the slowest reader.
TEST_F(LoadTest, PeersThatReadNothingAreBoundedThenCappedWhileOthersLoseNothing) {
  server->ApplySettings(48000, 0, -1);
  std::vector<TPeer*> readers;
  for (int i = 0; i < 3; ++i) readers.push_back(Add(TPeer::kReader, Address(127, 0, 5, 1 + i)));
  TPeer* hog = Add(TPeer::kHog, Address(127, 0, 5, 50));
  ASSERT_TRUE(Pump(20000, [&] { return Connected() == 4 && hog->served; }));
  TK418RMT_Connection* hogLink = nullptr;
  for (int i = 0; i < server->GetClientCount(); ++i)
    if (server->GetClient(i)->GetRemoteAddress() == hog->address) hogLink = server->GetClient(i);
  ASSERT_NE(hogLink, nullptr);
  // The slowest reader may lag at most 200 blocks: no reader's queue nears
  // the audio bound, only the hog's.
  auto slowest = [&](std::atomic<int> TPeer::*count) {
    int least = 1 << 30;
    for (TPeer* p : readers) least = std::min(least, (p->*count).load());
    return least;
  };
  // Small blocks until the hog's queue has stood at its bound for a
  // hundred blocks (the system's buffers take a few hundred first).
  int peak = 0, small = 0;
  {
    TAudioThread a(server, 0, 960, 6000);
    std::vector<float> line(1024, -80.0f);
    const int wide = data->NetReceiverWide();
    a.after = [&](int) { server->SendSpectrum(wide, 1, line.data(), unsigned(line.size())); };
    a.periodMs = 2;
    a.Start([&](int sent) { return slowest(&TPeer::audio) >= sent - 200; });
    int full = -1;
    const bool flowed = Pump(120000, [&] {
      peak = std::max(peak, hogLink->GetQueueCount());
      if (full < 0 && peak >= 1000) full = a.sent;
      if (full >= 0 && a.sent >= full + 100) a.stop = true;
      a.Nudge();
      return a.done && slowest(&TPeer::audio) == a.sent && slowest(&TPeer::lineTotal) == a.sent;
    });
    a.Join();
    small = a.sent;
    EXPECT_TRUE(flowed) << slowest(&TPeer::audio) << " of " << a.sent;
  }
  // Audio stops at 1000 queued packets, lines at four a stream.
  EXPECT_GE(peak, 1000);
  EXPECT_LE(peak, 1001 + 4);
  EXPECT_TRUE(hogLink->IsConnected());
  EXPECT_LT(hogLink->GetQueuedBytes(), kRMTQueueCap);
  // Every block reached the readers; the lines, sent far faster than the
  // receiver makes them, may be folded into later ones but every one is
  // counted.
  for (TPeer* p : readers) {
    EXPECT_EQ(p->audio, small);
    EXPECT_EQ(p->lineTotal, small);
  }

  // Blocks of 8192 samples (32 KiB packets): a second hog passes 16 MiB
  // within 1000 packets and is closed at the next tick.
  TPeer* hog2 = Add(TPeer::kHog, Address(127, 0, 5, 51));
  ASSERT_TRUE(Pump(20000, [&] { return hog2->served.load(); }));
  const int before = readers[0]->audio;
  auto listed = [&](uint32_t address) {
    for (int i = 0; i < server->GetClientCount(); ++i)
      if (server->GetClient(i)->GetRemoteAddress() == address) return true;
    return false;
  };
  int large = 0;
  {
    TAudioThread a(server, 1, 8192, 3000);
    a.periodMs = 2;
    a.Start([&](int sent) { return slowest(&TPeer::audio) >= before + sent - 200; });
    const bool flowed = Pump(120000, [&] {
      if (!listed(hog2->address)) a.stop = true;
      a.Nudge();
      return a.done && slowest(&TPeer::audio) == before + a.sent;
    });
    a.Join();
    large = a.sent;
    EXPECT_TRUE(flowed) << slowest(&TPeer::audio) - before << " of " << a.sent;
  }
  EXPECT_FALSE(listed(hog2->address)) << "the capped peer is closed";
  EXPECT_LT(large, 1000) << "the cap comes before the audio bound";
  EXPECT_EQ(server->GetClientCount(), 4);
  EXPECT_TRUE(hogLink->IsConnected()) << "the bounded one stays";
  for (TPeer* p : readers) EXPECT_EQ(p->audio, before + large);
  for (auto& p : peers) p->Hang();
  ASSERT_TRUE(Pump(20000, [&] { return server->GetClientCount() == 0; }));
  FreshClientIsServed();
  NothingRemains();
}

// Twenty peers reset in the middle of a hello or of a packet after joining
// and dial again, a hundred times each, while a master leaves: the master's
// role goes only to a link whose hello was accepted.
TEST_F(LoadTest, PeersResettingMidPacketAndReconnecting) {
  TPeer* first = Add(TPeer::kReader, Address(127, 0, 6, 1));
  ASSERT_TRUE(Pump(20000, [&] { return first->masters == 1; }));
  std::vector<TPeer*> churn;
  constexpr int kRounds = 100;
  for (int i = 0; i < 20; ++i) churn.push_back(Add(TPeer::kResetter, Address(127, 0, 7, 1 + i), kRounds));
  TPeer* second = Add(TPeer::kReader, Address(127, 0, 6, 2));
  ASSERT_TRUE(Pump(20000, [&] { return second->listeners == 1; }));
  first->Hang();
  TAudioThread a(server, 0, 960, 50);
  a.Start();
  const bool churned = Pump(240000, [&] {
    for (TPeer* p : churn)
      if (!p->finished) return false;
    return a.done.load();
  });
  a.Join();
  EXPECT_TRUE(churned);
  // Every waiting link that came first meanwhile held the role unannounced.
  ASSERT_TRUE(Pump(20000, [&] { return second->masters == 1; }));
  EXPECT_EQ(second->masters, 1);
  int resets = 0;
  for (TPeer* p : churn) {
    resets += p->resets;
    EXPECT_EQ(p->mastersMidHello, 0);
    EXPECT_EQ(p->dialFailures, 0);
  }
  EXPECT_EQ(resets, 20 * kRounds);
  int joins = 0;
  for (TPeer* p : churn) joins += p->joins;
  EXPECT_GT(joins, 0) << "even rounds join before they reset";
  ASSERT_TRUE(Pump(20000, [&] { return server->GetClientCount() == 1; })) << server->GetClientCount();
  FreshClientIsServed();
  NothingRemains();
}

// A peer that pings at a steady pace and reads nothing: a beat of `pings`
// pings every 10 ms from a periodic waitable timer (the sender's own
// clock), until told to stop or until its connection ends.
struct TPinger {
  TPinger(uint16_t port, uint32_t address, int pings) : port(port), address(address), pings(pings) {}
  ~TPinger() { Join(); }
  void Start() { thread = std::thread([this] { Run(); }); }
  void Run() {
    SOCKET s = Dial(address, port);
    if (s == INVALID_SOCKET) {
      ended = true;
      return;
    }
    sock = s;
    Bytes beat(size_t(pings) * 12, 0);
    for (int i = 0; i < pings; ++i) {
      beat[size_t(i) * 12] = RMT_PKT_PING;
      beat[size_t(i) * 12 + 4] = 12;
    }
    HANDLE clock = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    LARGE_INTEGER due;
    due.QuadPart = -100000LL;
    SetWaitableTimer(clock, &due, 10, nullptr, nullptr, FALSE);
    while (!stop) {
      WaitForSingleObject(clock, 1000);
      if (!SendAll(s, beat.data(), int(beat.size()))) break;
      ++beats;
    }
    CancelWaitableTimer(clock);
    CloseHandle(clock);
    if (SOCKET mine = sock.exchange(INVALID_SOCKET); mine != INVALID_SOCKET) closesocket(mine);
    ended = true;
  }
  // Ends it from outside: a send blocked in the system returns.
  void Stop() {
    stop = true;
    if (SOCKET s = sock.exchange(INVALID_SOCKET); s != INVALID_SOCKET) {
      shutdown(s, SD_BOTH);
      closesocket(s);
    }
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
  const uint16_t port;
  const uint32_t address;
  const int pings;
  std::thread thread;
  std::atomic<SOCKET> sock{INVALID_SOCKET};
  std::atomic<int> beats{0};
  std::atomic<bool> stop{false}, ended{false};
};

// A peer pinging at 3.6 MB a second (pings need no hello), faster than the
// server frames them, beside another timer of the GUI thread: the timer
// keeps its turns while the sender sends (at least one tick for every
// twenty of the sender's 10-ms beats, where it gets one for one or two),
// the link takes no more from the system than it frames, which holds the
// sender back, and the connect time-out drops the link while it still
// sends.
TEST_F(LoadTest, ASteadyPingerLeavesTheTimersTheirTurnsIsHeldBackAndTimesOut) {
  beats = 0;
  mostUnframed = 0;
  const UINT_PTR beat = SetTimer(nullptr, 0, 50, &LoadTest::OnBeat);
  ASSERT_NE(beat, 0u);
  TPinger pinger(world.port, Address(127, 0, 13, 1), 3000);
  pinger.Start();
  // Until the timer has had a hundred ticks or the sender four hundred
  // beats (14 MB, less than what a link could once take in unframed).
  const bool measured = PumpEach(120000, [&] { return beats >= 100 || pinger.beats >= 400 || pinger.ended; });
  const int ticks = beats, sent = pinger.beats;
  EXPECT_TRUE(measured);
  EXPECT_FALSE(pinger.ended) << "the sender ran throughout";
  EXPECT_GT(sent, 0);
  EXPECT_GE(ticks * 20, sent) << ticks << " ticks while the sender sent " << sent << " beats";
  EXPECT_LE(mostUnframed, 262144u) << "received and not framed";
  ASSERT_EQ(server->GetClientCount(), 1);
  EXPECT_FALSE(server->GetClient(0)->IsConnected());

  // Thirty seconds on without a hello: the link goes while pings still come.
  gTickOffset += 30001;
  const bool dropped = PumpEach(60000, [&] { return pinger.ended && server->GetClientCount() == 0; });
  KillTimer(nullptr, beat);
  pinger.Stop();
  pinger.Join();
  EXPECT_TRUE(dropped) << server->GetClientCount() << " links";
  FreshClientIsServed();
  NothingRemains();
}

// Three hundred connections that open and close at once, from as many
// addresses or all from the fresh client's own, with the fresh client's
// connection right behind them in the server's backlog: the links whose
// close still waits take no place, so the fresh client gets the challenge
// (and is served) instead of "Max clients count exceeded".
TEST_F(LoadTest, AFreshClientAfterAStormOfClosedLinksGetsTheChallenge) {
  for (const bool oneAddress : {false, true}) {
    SCOPED_TRACE(oneAddress ? "from the fresh client's address" : "from three hundred addresses");
    const uint32_t fresh = Address(127, 0, oneAddress ? 14 : 15, 1);
    std::vector<SOCKET> storm;
    for (int i = 0; i < 300; ++i) {
      // Completed by the system's backlog before anything is accepted.
      SOCKET s = Dial(oneAddress ? fresh : Address(127, 0, 16 + i / 200, 1 + i % 200), world.port);
      ASSERT_NE(s, INVALID_SOCKET) << i;
      storm.push_back(s);
    }
    for (SOCKET s : storm) closesocket(s);
    SOCKET behind = Dial(fresh, world.port);
    ASSERT_NE(behind, INVALID_SOCKET);
    TPeer* peer = Add(TPeer::kReader, fresh, 1, behind);
    ASSERT_TRUE(Pump(60000, [&] { return peer->served || peer->closed; }));
    EXPECT_TRUE(peer->served);
    EXPECT_EQ(peer->Notice(), "");
    peer->Hang();
    ASSERT_TRUE(Pump(60000, [&] { return server->GetClientCount() == 0 && server->GetRefusedCount() == 0; }))
        << server->GetClientCount() << " links, " << server->GetRefusedCount() << " refused";
  }
  FreshClientIsServed();
  NothingRemains();
}

// Fifty connections from one address that never speak: four wait for
// their hello, the others get the notice at once; the four go at the 30-s
// connect time-out on the driven tick.
TEST_F(LoadTest, FiftySilentConnectionsFromOneAddress) {
  std::vector<TPeer*> silent;
  for (int i = 0; i < 50; ++i) silent.push_back(Add(TPeer::kSilent, Address(127, 0, 8, 1)));
  ASSERT_TRUE(Pump(30000, [&] {
    int closed = 0;
    for (TPeer* p : silent) closed += p->closed;
    return closed == 46 && server->GetClientCount() == 4;
  })) << [&] {
    int closed = 0, notices = 0, served = 0;
    for (TPeer* p : silent) closed += p->closed, notices += p->notices, served += p->served;
    return std::to_string(closed) + " closed, " + std::to_string(notices) + " notices, " + std::to_string(server->GetClientCount()) + " links";
  }();
  for (TPeer* p : silent) {
    if (p->closed) {
      EXPECT_EQ(p->Notice(), "Max clients count exceeded");
    }
  }
  EXPECT_EQ(server->GetClientCount(), 4);
  gTickOffset += 30001;
  ASSERT_TRUE(Pump(20000, [&] {
    for (TPeer* p : silent)
      if (!p->closed) return false;
    return server->GetClientCount() == 0;
  }));
  FreshClientIsServed();
  NothingRemains();
}

}  // namespace
