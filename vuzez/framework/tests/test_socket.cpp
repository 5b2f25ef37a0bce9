// Hidden windows on this thread's message loop, no desktop needed.
// Window-message sockets over loopback: exchange in both modes, the input
// stream's limit, data before the close (whose handler may delete the
// socket) on every path, the output stream's limit, failed sends, accepts
// and look-ups; HTTP answers from a small server inside the test, and
// malformed, endless and stalling ones from a peer thread; UDP.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mysocket.h"
#include "pumpmessages.h"

// Objects made by NewWatched live on pages of their own, which their delete
// decommits instead of freeing: any later use of the object faults on the
// spot, and the fault ends the program with a message and a failing exit
// status instead of going unseen in reused memory.
namespace watched {

struct Region {
  void* base;
  size_t size;
};
Region regions[256];
std::atomic<int> count{0};

bool Holds(const Region& r, const void* at) {
  auto p = reinterpret_cast<uintptr_t>(at), b = reinterpret_cast<uintptr_t>(r.base);
  return p >= b && p < b + r.size;
}

const Region* Find(const void* at) {
  for (int i = 0, n = count.load(); i < n; ++i) {
    if (Holds(regions[i], at)) return &regions[i];
  }
  return nullptr;
}

LONG CALLBACK OnFault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  const void* at = reinterpret_cast<const void*>(r->ExceptionInformation[1]);
  if (!Find(at)) return EXCEPTION_CONTINUE_SEARCH;
  fprintf(stderr, "FAILED: a deleted object was used at %p\n", at);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

template <class T, class... Args>
T* NewWatched(Args&&... args) {
  static PVOID handler = AddVectoredExceptionHandler(1, &OnFault);
  (void)handler;
  size_t size = (sizeof(T) + 4095) & ~size_t(4095);
  void* at = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  int n = count.load();
  if (!at || n >= int(sizeof regions / sizeof regions[0])) throw std::bad_alloc();
  regions[n] = Region{at, size};
  count.store(n + 1);
  return new (at) T(std::forward<Args>(args)...);
}

}  // namespace watched

void operator delete(void* p) noexcept {
  if (const watched::Region* r = p ? watched::Find(p) : nullptr) {
    VirtualFree(r->base, r->size, MEM_DECOMMIT);  // stays reserved: never handed out again
    return;
  }
  free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

// Collects what the library writes to the debugger output.
struct DebugCapture {
  std::vector<std::string> debugLines;
  DebugCapture() { SetDebugOutputSink(&DebugCapture::Line, this); }
  ~DebugCapture() { SetDebugOutputSink(nullptr, nullptr); }
  static void Line(void* self, const char* text, unsigned length) {
    static_cast<DebugCapture*>(self)->debugLines.emplace_back(text, length);
  }
  bool Has(const char* text) const {
    for (const auto& l : debugLines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Runs this thread's message loop until done() holds, for at most `bound` ms.
template <class Done>
bool PumpUntil(Done done, DWORD bound = 20000) {
  DWORD start = GetTickCount();
  MSG msg;
  // One message at a time, so done() is asked after every one.
  while (!done()) {
    if (GetTickCount() - start > bound) return false;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  return true;
}

uint16_t LocalPort(SOCKET s) {
  sockaddr_in a{};
  int size = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + seed + i / 1000) & 0xFF);
  return s;
}

// Records what one socket reports; takes its input unless told otherwise.
struct Peer {
  std::string got;
  std::vector<std::string> events;
  bool take = true;
  size_t takeFrom = 0;  // start taking once this much is waiting
  bool sawFull = false;
  size_t most = 0;  // the most the input held at a read notification
  bool connected = false;
  bool deleteOnClose = false;
  bool deleted = false;
  int closes = 0;
  unsigned short closeError = 0;
  size_t gotAtClose = 0;

  void Bind(TmySocket* s) {
    s->OnRead.Bind(&Peer::Read, this);
    s->OnClose.Bind(&Peer::Close, this);
  }
  void Read(TmySocket* s, int n) {
    events.push_back("read");
    if (size_t(n) >= 0x1000000) sawFull = true;
    most = std::max(most, size_t(n));
    if (!take || size_t(n) < takeFrom) return;
    takeFrom = 0;
    std::string part(size_t(n), '\0');
    if (s->Receive(part.data(), unsigned(n), 1)) got += part;
  }
  void Close(TmySocket* s, unsigned short error) {
    events.push_back("close");
    ++closes;
    closeError = error;
    gotAtClose = got.size() + size_t(s->GetInputSize());
    if (deleteOnClose) {
      delete s;
      deleted = true;
    }
  }
  void Connected(TmySocket*) { connected = true; }
};

// A listening socket on a free port that accepts one connection.
struct Server {
  TmyServerSocket listener;
  std::unique_ptr<TmySocket> accepted;
  Peer peer;
  uint16_t port = 0;

  Server() {
    listener.OnAccept.Bind(&Server::Accepted, this);
    if (listener.Listen(0)) port = LocalPort(listener.GetSocket());
  }
  void Accepted(TmySocket*) {
    accepted.reset(listener.Accept());
    peer.Bind(accepted.get());
  }
};

class SocketTest : public ::testing::Test {
protected:
  // A client connected to the server, both sides reporting.
  void Connect(TmyClientSocket* client, Peer* peer) {
    client->OnConnect.Bind(&Peer::Connected, peer);
    peer->Bind(client);
    ASSERT_NE(server.port, 0);
    ASSERT_EQ(client->Connect("127.0.0.1", server.port), 1);
    ASSERT_TRUE(PumpUntil([&] { return peer->connected && server.accepted; }));
  }
  // Waits until the socket's output stream is empty.
  static bool Drained(TmySocket* s) {
    return PumpUntil([&] { return s->GetOutputFree() == 0x1000000u; });
  }
  Server server;
};

TEST_F(SocketTest, BufferedAndDirectBytesArriveInOrder) {
  TmyClientSocket client;
  Peer c;
  ASSERT_NO_FATAL_FAILURE(Connect(&client, &c));
  // Collected without posting, then flushed by one send that posts.
  ASSERT_EQ(client.Send("hello ", 6, 1), 1);
  ASSERT_EQ(client.Send("world", 5, 0), 1);
  ASSERT_TRUE(PumpUntil([&] { return server.peer.got.size() >= 11; }));
  EXPECT_EQ(server.peer.got, "hello world");
  server.accepted->SetBuffered(0);
  c.take = false;
  ASSERT_EQ(server.accepted->Send("back!", 5, 0), 1);
  ASSERT_TRUE(PumpUntil([&] { return client.GetInputSize() == 5; }));
  char two[2];
  EXPECT_EQ(client.Receive(two, 2, 0), 1);  // a peek
  EXPECT_EQ(client.GetInputSize(), 5);
  EXPECT_EQ(client.Receive(nullptr, 2, 1), 1);  // discarded
  char rest[4] = {};
  EXPECT_EQ(client.Receive(rest, 4, 1), 0);  // fewer are waiting
  EXPECT_EQ(client.Receive(rest, 3, 1), 1);
  EXPECT_EQ(std::string(two, 2) + std::string(rest, 3), "back!");
  EXPECT_EQ(client.GetRemoteAddress(), 0x7F000001u);
  EXPECT_EQ(client.GetRemotePort(), server.port);
  EXPECT_EQ(server.accepted->GetLocalAddress(), 0x7F000001u);
}

TEST_F(SocketTest, ALargeDirectSendThroughASmallSendBufferArrivesWhole) {
  TmyClientSocket client;
  Peer c;
  int small = 4096;
  setsockopt(client.GetSocket(), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
  ASSERT_NO_FATAL_FAILURE(Connect(&client, &c));
  client.SetBuffered(0);
  std::string block = Bytes(4 << 20, 1);
  ASSERT_EQ(client.Send(block.data(), unsigned(block.size()), 0), 1);
  std::string tail = Bytes(1000, 2);
  ASSERT_EQ(client.Send(tail.data(), unsigned(tail.size()), 0), 1);  // behind what still waits
  ASSERT_TRUE(PumpUntil([&] { return server.peer.got.size() >= block.size() + tail.size(); }));
  EXPECT_TRUE(server.peer.got == block + tail);
}

TEST_F(SocketTest, ABlockLargerThanTheInputRoomIsReadInParts) {
  TmyClientSocket client;
  Peer c;
  ASSERT_NO_FATAL_FAILURE(Connect(&client, &c));
  client.SetBuffered(0);
  server.peer.takeFrom = 0x1000000;  // nothing is taken before the stream is full
  std::string block = Bytes(0x1000000 + 300000, 3);
  ASSERT_EQ(client.Send(block.data(), unsigned(block.size()), 0), 1);
  ASSERT_TRUE(PumpUntil([&] { return server.peer.got.size() >= block.size(); }));
  EXPECT_TRUE(server.peer.sawFull);
  EXPECT_TRUE(server.peer.got == block);
}

TEST_F(SocketTest, UnreadDataArriveBeforeOnCloseWhoseHandlerMayDeleteTheSocket) {
  auto* client = new TmyClientSocket;
  Peer c;
  c.deleteOnClose = true;
  ASSERT_NO_FATAL_FAILURE(Connect(client, &c));
  server.accepted->SetBuffered(0);
  std::string block = Bytes(100000, 4);
  ASSERT_EQ(server.accepted->Send(block.data(), unsigned(block.size()), 0), 1);
  ASSERT_TRUE(Drained(server.accepted.get()));
  server.accepted.reset();  // the peer closes
  ASSERT_TRUE(PumpUntil([&] { return c.deleted; }));
  EXPECT_EQ(c.gotAtClose, block.size());
  EXPECT_TRUE(c.got == block);
  EXPECT_EQ(c.events.back(), "close");
}

TEST_F(SocketTest, AFullInputStreamAtTheCloseDoesNotHang) {
  TmyClientSocket client;
  Peer c;
  ASSERT_NO_FATAL_FAILURE(Connect(&client, &c));
  c.take = false;
  server.accepted->SetBuffered(0);
  std::string block = Bytes(0x1000000 + 65536, 5);
  ASSERT_EQ(server.accepted->Send(block.data(), unsigned(block.size()), 0), 1);
  ASSERT_TRUE(PumpUntil([&] { return client.GetInputSize() == 0x1000000; }));
  ASSERT_TRUE(Drained(server.accepted.get()));
  server.accepted.reset();
  // Wine holds the close back while data wait; Windows reports it when the
  // peer's close arrives, as sent here, with 64 KB still in the system.
  u_long waiting = 0;
  ASSERT_TRUE(PumpUntil([&] { return ioctlsocket(client.GetSocket(), FIONREAD, &waiting) == 0 && waiting == 65536; }));
  // The reads that filled the stream took turns: the close may wait for
  // the next.
  SendMessageA(client.GetHandle(), kMsgSocket, client.GetSocket(), FD_CLOSE);
  ASSERT_TRUE(PumpUntil([&] { return c.closes > 0; }));
  EXPECT_EQ(c.closes, 1);
  EXPECT_EQ(client.GetSocket(), INVALID_SOCKET);
  EXPECT_EQ(client.GetInputSize(), 0x1000000);  // what was taken in stays for the owner
}

TEST_F(SocketTest, AFullInputStreamWhoseOwnerTakesNothingWaitsForReceive) {
  TmyClientSocket client;
  Peer c;
  ASSERT_NO_FATAL_FAILURE(Connect(&client, &c));
  c.take = false;
  server.accepted->SetBuffered(0);
  std::string block = Bytes(0x1000000 + 300000, 6);
  ASSERT_EQ(server.accepted->Send(block.data(), unsigned(block.size()), 0), 1);
  ASSERT_TRUE(PumpUntil([&] { return client.GetInputSize() == 0x1000000; }));
  // A read notification that can neither take bytes in nor see any taken
  // does not post itself again: the socket's window falls quiet.
  MSG msg;
  ASSERT_TRUE(PumpUntil([&] { return !PeekMessageA(&msg, client.GetHandle(), 0, 0, PM_NOREMOVE); }, 5000));
  size_t reads = c.events.size();
  // Taking data resumes the reading of what the system still holds.
  c.take = true;
  ASSERT_EQ(client.Receive(nullptr, 1000, 1), 1);
  ASSERT_TRUE(PumpUntil([&] { return c.got.size() >= block.size() - 1000; }));
  EXPECT_TRUE(c.got == block.substr(1000));
  EXPECT_GT(c.events.size(), reads);
}

// Below an input limit the socket takes from the system only up to the
// limit; the rest stays with the system (whose flow control holds the
// sender) until the owner has taken what it has, and then arrives whole
// and in order.
TEST_F(SocketTest, AnInputLimitLeavesTheRestWithTheSystemUntilTheOwnerTakes) {
  TmyClientSocket client;
  Peer c;
  ASSERT_NO_FATAL_FAILURE(Connect(&client, &c));
  TmySocket* s = server.accepted.get();
  s->SetInputLimit(4000);
  server.peer.take = false;
  client.SetBuffered(0);
  const std::string block = Bytes(100000, 8);
  ASSERT_EQ(client.Send(block.data(), unsigned(block.size()), 0), 1);
  u_long waiting = 0;
  ASSERT_TRUE(PumpUntil([&] {
    return s->GetInputSize() == 4000 && ioctlsocket(s->GetSocket(), FIONREAD, &waiting) == 0 &&
           waiting == block.size() - 4000;
  })) << s->GetInputSize() << " taken in, " << waiting << " with the system";
  server.peer.take = true;
  std::string first(4000, '\0');
  ASSERT_EQ(s->Receive(first.data(), 4000, 1), 1);
  server.peer.got = first;
  ASSERT_TRUE(PumpUntil([&] { return server.peer.got.size() >= block.size(); }));
  EXPECT_TRUE(server.peer.got == block);
  EXPECT_LE(server.peer.most, 4000u);
}

// Whether a connection is ending: not while the peer is there; once the
// peer has gone, asked of the system even before the close notification has
// come; and without asking once the notification has come.
TEST_F(SocketTest, AConnectionWhosePeerHasGoneIsEndingBeforeItsCloseIsCarriedOut) {
  auto* client = new TmyClientSocket;
  Peer c;
  ASSERT_NO_FATAL_FAILURE(Connect(client, &c));
  TmySocket* s = server.accepted.get();
  EXPECT_FALSE(s->IsEnding(false));
  EXPECT_FALSE(s->IsEnding(true));
  delete client;  // the peer goes; nothing is pumped yet
  WSAPOLLFD end{s->GetSocket(), POLLRDNORM, 0};
  ASSERT_EQ(WSAPoll(&end, 1, 20000), 1);
  EXPECT_FALSE(s->IsEnding(false)) << "its notification has not come";
  EXPECT_TRUE(s->IsEnding(true));
  ASSERT_TRUE(PumpUntil([&] { return server.peer.closes > 0; }));
  EXPECT_TRUE(s->IsEnding(false));
}

// The system's send taking the first 100 bytes, then failing as a broken
// connection does.
std::atomic<int> gSendCalls{0};
int WSAAPI PartThenReset(SOCKET s, const char* data, int length, int flags) {
  if (gSendCalls++ == 0) return send(s, data, std::min(length, 100), flags);
  WSASetLastError(WSAECONNRESET);
  return SOCKET_ERROR;
}

TEST_F(SocketTest, ADirectSendThatFailsAfterAPartIsAFailure) {
  TmyClientSocket client;
  Peer c;
  ASSERT_NO_FATAL_FAILURE(Connect(&client, &c));
  client.SetBuffered(0);
  std::string block = Bytes(1000, 7);
  gSendCalls = 0;
  SetSocketSendFunction(&PartThenReset);
  int sent = client.Send(block.data(), unsigned(block.size()), 0);
  SetSocketSendFunction(nullptr);
  EXPECT_EQ(gSendCalls.load(), 2);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(client.GetOutputFree(), 0x1000000u);  // nothing kept for a connection that is gone
  ASSERT_TRUE(PumpUntil([&] { return server.peer.got.size() >= 100; }));
  EXPECT_EQ(server.peer.got, block.substr(0, 100));
}

struct FailCase {
  const char* host;
  bool closedPort;
  unsigned short error;
};

class SocketFailures : public SocketTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(SocketFailures, CloseWithTheirCodeAndTheHandlerMayDeleteTheSocket) {
  uint16_t port = server.port;
  if (GetParam().closedPort) {
    // A port that was just free and is closed again.
    TmyServerSocket probe;
    ASSERT_EQ(probe.Listen(0), 1);
    port = LocalPort(probe.GetSocket());
  }
  auto* client = new TmyClientSocket;
  Peer c;
  c.deleteOnClose = true;
  c.Bind(client);
  ASSERT_EQ(client->Connect(GetParam().host, port), 1);
  ASSERT_TRUE(PumpUntil([&] { return c.deleted; }));
  EXPECT_EQ(c.closeError, GetParam().error);
  EXPECT_FALSE(c.connected);
}

INSTANTIATE_TEST_SUITE_P(Paths, SocketFailures,
                         ::testing::Values(FailCase{"no-such-host.invalid", false, 9701},
                                           FailCase{"127.0.0.1", true, WSAECONNREFUSED}));

TEST_F(SocketTest, ABufferedSendPastSixteenMegabytesIsRefusedWhole) {
  TmyClientSocket client;  // never connected: noPost keeps it all queued
  std::string big(0x1000000 - 10, 'x');
  EXPECT_EQ(client.Send(big.data(), unsigned(big.size()), 1), 1);
  EXPECT_EQ(client.GetOutputFree(), 10u);
  EXPECT_EQ(client.Send("0123456789a", 11, 1), 0);
  EXPECT_EQ(client.GetOutputFree(), 10u);
  EXPECT_EQ(client.Send("0123456789", 10, 1), 1);
  EXPECT_EQ(client.GetOutputFree(), 0u);
}

TEST_F(SocketTest, AFailedAcceptReturnsAClosedSocket) {
  DebugCapture capture;
  std::unique_ptr<TmySocket> none(server.listener.Accept());  // nobody is connecting
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetSocket(), INVALID_SOCKET);
  EXPECT_TRUE(capture.Has("Socket not Async, err="));
  EXPECT_EQ(none->GetRemoteAddress(), 0u);
  EXPECT_EQ(none->GetRemoteName().GetLength(), 0u);
}

// Storms on one thread: what the sockets report is noted beside the ticks
// of a timer of the same thread, so the order shows whether the timer was
// served while a storm was still under way.
std::string* gStormEvents = nullptr;
void CALLBACK StormTimerTick(HWND, UINT, UINT_PTR, DWORD) {
  if (gStormEvents) *gStormEvents += 't';
}

// Whether the timer ticked after the first and before the last of `what`.
bool TickedAmid(const std::string& events, char what) {
  const size_t first = events.find(what), last = events.rfind(what);
  return first != std::string::npos && events.find('t', first) < last;
}

struct StormServer {
  TmyServerSocket listener;
  std::vector<std::unique_ptr<TmySocket>> accepted;
  std::string events;
  int closes = 0;
  void Accepted(TmySocket*) {
    accepted.emplace_back(listener.Accept());
    accepted.back()->OnClose.Bind(&StormServer::Closed, this);
    events += 'a';
  }
  void Closed(TmySocket*, unsigned short) {
    ++closes;
    events += 'c';
  }
};

// A hundred connections waiting at once, then a hundred closes: the
// system posts one notification behind the other, and a timer message only
// comes when no posted one waits. The accepts and closes take turns with
// the timer, and none of them is lost to it.
TEST(SocketTurns, AStormOfAcceptsAndClosesLetsTheThreadsTimersIn) {
  constexpr int kLinks = 100;
  StormServer server;
  server.listener.OnAccept.Bind(&StormServer::Accepted, &server);
  ASSERT_EQ(server.listener.Listen(0), 1);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(LocalPort(server.listener.GetSocket()));
  std::vector<SOCKET> clients;
  for (int i = 0; i < kLinks; ++i) {
    SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(c, INVALID_SOCKET);
    // Completed by the system's backlog, before anything is accepted.
    ASSERT_EQ(connect(c, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << i;
    clients.push_back(c);
  }
  gStormEvents = &server.events;
  const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &StormTimerTick);
  ASSERT_NE(timer, 0u);
  const bool allAccepted = PumpUntil([&] { return server.accepted.size() == size_t(kLinks); }, 60000);
  const std::string accepting = server.events;
  server.events.clear();
  const auto open = std::count_if(server.accepted.begin(), server.accepted.end(),
                                  [](const std::unique_ptr<TmySocket>& a) { return a->GetSocket() != INVALID_SOCKET; });

  for (SOCKET c : clients) closesocket(c);
  // Every close has reached the accepted sockets before the loop runs.
  std::vector<WSAPOLLFD> ends;
  for (auto& a : server.accepted) ends.push_back({a->GetSocket(), POLLRDNORM, 0});
  for (DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
    if (WSAPoll(ends.data(), ULONG(ends.size()), 100) < 0) break;
    if (std::all_of(ends.begin(), ends.end(), [](const WSAPOLLFD& e) { return e.revents != 0; })) break;
  }
  const bool allClosed = PumpUntil([&] { return server.closes == kLinks; }, 60000);
  KillTimer(nullptr, timer);
  gStormEvents = nullptr;

  ASSERT_TRUE(allAccepted);
  EXPECT_EQ(open, kLinks) << "every connection accepted";
  EXPECT_TRUE(TickedAmid(accepting, 'a')) << accepting;
  ASSERT_TRUE(allClosed);
  EXPECT_TRUE(TickedAmid(server.events, 'c')) << server.events;
  EXPECT_EQ(std::count(server.events.begin(), server.events.end(), 'c'), kLinks) << "each close once";
}

// An owner that takes its input a little at a time and asks for another
// turn each time: the turns it asks for let the thread's timers in.
struct Nibbler {
  std::string got;
  std::string* events = nullptr;
  void Read(TmySocket* s, int n) {
    *events += 'r';
    std::string part(size_t(std::min(n, 100)), '\0');
    if (s->Receive(part.data(), unsigned(part.size()), 1)) got += part;
    if (s->GetInputSize() > 0) s->PostRead();
  }
};

TEST_F(SocketTest, ReadTurnsAnOwnerAsksForLetTheThreadsTimersIn) {
  TmyClientSocket client;
  Peer peer;
  Connect(&client, &peer);
  std::string events;
  Nibbler nibbler;
  nibbler.events = &events;
  server.accepted->OnRead.Bind(&Nibbler::Read, &nibbler);
  const std::string block = Bytes(20000, 3);
  client.SetBuffered(0);
  gStormEvents = &events;
  const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &StormTimerTick);
  ASSERT_NE(timer, 0u);
  ASSERT_EQ(client.Send(block.data(), unsigned(block.size()), 0), 1);
  const bool all = PumpUntil([&] { return nibbler.got.size() >= block.size(); }, 60000);
  KillTimer(nullptr, timer);
  gStormEvents = nullptr;
  ASSERT_TRUE(all);
  EXPECT_EQ(nibbler.got, block);
  EXPECT_TRUE(TickedAmid(events, 'r')) << events.size() << " events";
}

// A socket's window only takes the system's messages: sockets, accepted
// ones among them, add no window of their own to the thread's windows (the
// display driver never sees them, and the modal loops' walks do not visit
// them), and their messages still arrive.
BOOL CALLBACK CountThreadWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}
int ThreadWindowCount() {
  int n = 0;
  EnumThreadWindows(GetCurrentThreadId(), &CountThreadWindow, reinterpret_cast<LPARAM>(&n));
  return n;
}

TEST_F(SocketTest, SocketsAddNoWindowToTheThreadsWindowsAndStillReport) {
  const int before = ThreadWindowCount();
  std::vector<std::unique_ptr<TmySocket>> made;
  for (int i = 0; i < 10; ++i) made.emplace_back(new TmyClientSocket());
  EXPECT_EQ(ThreadWindowCount(), before);
  for (const auto& s : made) EXPECT_NE(s->GetHandle(), nullptr);
  TmyClientSocket client;
  Peer peer;
  Connect(&client, &peer);
  EXPECT_EQ(ThreadWindowCount(), before) << "the accepted one";
  ASSERT_EQ(client.Send("ping", 4, 0), 1);
  EXPECT_TRUE(PumpUntil([&] { return server.peer.got == "ping"; }));
}

// Look-up buffers from the test's own blocks, each filled with 0xA5, so
// the test sees whether one was given back and whether the system wrote it.
struct LookupBlocks {
  struct Block {
    std::vector<char> bytes;
    bool released = false;
  };
  std::deque<Block> blocks;
  static char* Allocate(void* self, unsigned size) {
    auto& b = static_cast<LookupBlocks*>(self)->blocks.emplace_back();
    b.bytes.assign(size, char(0xA5));
    return b.bytes.data();
  }
  static void Release(void* self, char* buffer) {
    for (Block& b : static_cast<LookupBlocks*>(self)->blocks) {
      if (b.bytes.data() == buffer) b.released = true;
    }
  }
  bool Written(size_t i) const {
    for (size_t k = 0; k < sizeof(hostent); ++k) {
      if (blocks[i].bytes[k] != char(0xA5)) return true;
    }
    return false;
  }
};

TEST_F(SocketTest, AClientDeletedDuringItsLookUpLeavesTheBufferToTheLookUp) {
  // The blocks outlive the test: an abandoned look-up may write at any time.
  static LookupBlocks lookups;
  static const TmyLookupBufferSeam seam{&lookups, &LookupBlocks::Allocate, &LookupBlocks::Release};
  struct Restore {
    ~Restore() { SetLookupBufferSeam(nullptr); }
  } restore;
  SetLookupBufferSeam(&seam);
  size_t first = lookups.blocks.size();
  auto* early = new TmyClientSocket;
  ASSERT_EQ(early->Connect("localhost", server.port), 1);
  ASSERT_EQ(lookups.blocks.size(), first + 1);
  delete early;
  // Wine's cancel does not stop the look-up, which writes the host entry
  // later: the buffer must still be the look-up's then, never given back.
  bool written = PumpUntil([&] { return lookups.Written(first); }, 5000);
  RecordProperty("WrittenAfterTheDelete", written ? "yes" : "no");
  EXPECT_FALSE(lookups.blocks[first].released);
  // A second look-up of the same name connects, and gives its own buffer
  // back once it has come back.
  TmyClientSocket client;
  Peer c;
  ASSERT_NO_FATAL_FAILURE(Connect(&client, &c));
  EXPECT_TRUE(c.connected);
  ASSERT_EQ(lookups.blocks.size(), first + 2);
  EXPECT_TRUE(lookups.blocks[first + 1].released);
  EXPECT_FALSE(lookups.blocks[first].released);
}

// --- HTTP ----------------------------------------------------------------------------------

class TestHttp : public TmyHttpSocket {
public:
  TestHttp(int timeoutMs, int port) : TmyHttpSocket(timeoutMs) { serverPort = port; }
  void ServeAt(int port) { serverPort = port; }
};

struct HttpEvents {
  std::vector<std::string> events;
  int reads = 0;
  unsigned short closeError = 0;
  void Data(TmySocket*) { events.push_back("data"); }
  void Done(TmySocket*) { events.push_back("done"); }
  void Timeout(TmySocket*) { events.push_back("timeout"); }
  void Close(TmySocket*, unsigned short error) {
    events.push_back("close");
    closeError = error;
  }
  void Bind(TmyHttpSocket* http) {
    http->OnData.Bind(&HttpEvents::Data, this);
    http->OnDone.Bind(&HttpEvents::Done, this);
    http->OnTimeout.Bind(&HttpEvents::Timeout, this);
    http->OnClose.Bind(&HttpEvents::Close, this);
    http->OnRead.Bind(&HttpEvents::Read, this);
  }
  void Read(TmySocket*, int) { ++reads; }
  bool Has(const std::string& e) const {
    for (const auto& x : events) {
      if (x == e) return true;
    }
    return false;
  }
};

struct HttpCase {
  const char* name;
  std::vector<std::string> pieces;
  bool serverCloses;
  const char* body;
  std::vector<std::string> ending;  // the last events
};

class HttpTest : public SocketTest {
protected:
  // Starts the request and waits until the server has read all of it.
  void Request(TestHttp* http, HttpEvents* e) {
    e->Bind(http);
    ASSERT_EQ(http->Get("127.0.0.1", "/x", "X-Test: 1\r\n"), 1);
    ASSERT_TRUE(PumpUntil([&] { return server.peer.got.find("\r\n\r\n") != std::string::npos; }));
    EXPECT_EQ(server.peer.got,
              "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nUser-Agent: vuZEZ\r\nX-Test: 1\r\n\r\n");
    server.accepted->SetBuffered(0);
  }
};

class HttpAnswers : public HttpTest, public ::testing::WithParamInterface<HttpCase> {};

TEST_P(HttpAnswers, BodyAndEventsFollowTheHeader) {
  const HttpCase& c = GetParam();
  TestHttp http(60000, server.port);
  HttpEvents e;
  ASSERT_NO_FATAL_FAILURE(Request(&http, &e));
  for (const std::string& piece : c.pieces) {
    // One piece per notification, so the parser meets every split.
    int before = e.reads;
    ASSERT_EQ(server.accepted->Send(piece.data(), unsigned(piece.size()), 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return e.reads > before; })) << piece;
  }
  if (c.serverCloses) server.accepted.reset();
  ASSERT_TRUE(PumpUntil([&] { return e.events.size() >= c.ending.size() && e.events.back() == c.ending.back(); }))
      << ::testing::PrintToString(e.events) << " closed with " << e.closeError;
  std::vector<std::string> last(e.events.end() - long(c.ending.size()), e.events.end());
  EXPECT_EQ(last, c.ending);
  TmyStream* body = http.GetBody();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body->GetPointer()), body->GetSize()), c.body);
  // A finished transfer closes the socket itself.
  EXPECT_EQ(http.GetSocket(), INVALID_SOCKET);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpAnswers,
    ::testing::Values(
        HttpCase{"LengthWithSpace", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}, false, "hello", {"done"}},
        HttpCase{"LengthWithoutSpace",
                 {"HTTP/1.1 200 OK\r\nContent-Length:12\r\n\r\nhello", " world!"},
                 false,
                 "hello world!",
                 {"data", "done"}},
        HttpCase{"LengthZero", {"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"}, false, "", {"done"}},
        HttpCase{"HeaderInTwoPieces", {"HTTP/1.1 200 OK\r\nContent-Len", "gth: 2\r\n\r\nok"}, false, "ok",
                 {"data", "done"}},
        HttpCase{"ChunksSplitAcrossNotifications",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "lo\r\n3\r\nabc\r\n", "a\r\n0123456789",
                  "\r\n0\r\n\r\n"},
                 false,
                 "helloabc0123456789",
                 {"data", "done"}},
        // A size line in three pieces, with an extension behind the size; a
        // piece that ends no line is nothing to tell the owner of.
        HttpCase{"ChunkSizeLineSplitAcrossNotifications",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1", "0;x=y\r", "\n0123456789abcdef\r\n0\r\n\r\n"},
                 false,
                 "0123456789abcdef",
                 {"done"}},
        HttpCase{"ContinueIsDropped",
                 {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
                 false,
                 "ok",
                 {"done"}},
        HttpCase{"ReadUntilClose", {"HTTP/1.1 200 OK\r\n\r\nabc", "def"}, true, "abcdef", {"done", "close"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTest, ATimeOutLeavesTheConnectionOpen) {
  TestHttp http(60000, server.port);
  HttpEvents e;
  ASSERT_NO_FATAL_FAILURE(Request(&http, &e));
  // The timer's message, as the system would send it.
  SendMessageA(http.GetHandle(), WM_TIMER, 1, 0);
  EXPECT_EQ(e.events, std::vector<std::string>{"timeout"});
  EXPECT_NE(http.GetSocket(), INVALID_SOCKET);
  // The answer may still come.
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  ASSERT_EQ(server.accepted->Send(answer.data(), unsigned(answer.size()), 0), 1);
  ASSERT_TRUE(PumpUntil([&] { return e.Has("done"); }));
}

TEST_F(HttpTest, EachRequestStartsClean) {
  TestHttp http(60000, server.port);
  HttpEvents e;
  ASSERT_NO_FATAL_FAILURE(Request(&http, &e));
  std::string answer = "HTTP/1.1 200 OK\r\n\r\nabc";
  ASSERT_EQ(server.accepted->Send(answer.data(), unsigned(answer.size()), 0), 1);
  ASSERT_TRUE(PumpUntil([&] { return e.reads > 0; }));
  server.accepted.reset();  // the body ends with the connection
  ASSERT_TRUE(PumpUntil([&] { return e.Has("close"); }));
  EXPECT_EQ(e.events, (std::vector<std::string>{"data", "done", "close"}));
  // The next request, to a port that refuses it, reports only its failure:
  // nothing of the read-until-close answer before is left to end it.
  uint16_t refusing;
  {
    TmyServerSocket probe;
    ASSERT_EQ(probe.Listen(0), 1);
    refusing = LocalPort(probe.GetSocket());
  }
  http.AttachSocket(0, SOCK_STREAM, IPPROTO_TCP);
  http.ServeAt(refusing);
  e.events.clear();
  ASSERT_EQ(http.Get("127.0.0.1", "/y", ""), 1);
  EXPECT_EQ(http.GetBody()->GetSize(), 0u);
  ASSERT_TRUE(PumpUntil([&] { return e.Has("close"); }));
  EXPECT_EQ(e.events, std::vector<std::string>{"close"});
  EXPECT_EQ(e.closeError, WSAECONNREFUSED);
}

// --- HTTP against a peer thread ----------------------------------------------------------

// A server on a thread of its own with blocking Winsock: it listens on
// 127.0.0.1, takes one connection, reads the request and plays its script.
// Every wait of it is bounded, each script bounds its bytes, and it stops
// when the client goes or the test ends.
class PeerThread {
public:
  using Script = void (*)(PeerThread& peer);
  static constexpr DWORD kWaitMs = 10000;

  explicit PeerThread(Script script) : script(script) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener, 1) == 0)
      port = LocalPort(listener);
    thread = std::thread([this] { Run(); });
  }
  ~PeerThread() {
    SetEvent(stop);
    thread.join();
    closesocket(listener);
    CloseHandle(stop);
    WSACleanup();
  }

  // False once the client is gone or the test has ended.
  bool Send(const std::string& bytes) {
    if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return false;
    return send(connection, bytes.data(), int(bytes.size()), 0) == int(bytes.size());
  }
  // Sends `total` bytes of `fill` in 64 KB pieces, until the client is gone.
  void Stream(char fill, size_t total) {
    std::string piece(0x10000, fill);
    for (size_t sent = 0; sent < total; sent += piece.size()) {
      if (!Send(piece)) return;
    }
  }
  // Sends one byte at a time, `ms` apart.
  void Drip(const std::string& bytes, DWORD ms) {
    for (char b : bytes) {
      if (!Send(std::string(1, b)) || WaitForSingleObject(stop, ms) == WAIT_OBJECT_0) return;
    }
  }
  // Keeps the connection open until the client closes it or the test ends.
  void Hold() {
    char sink[4096];
    for (DWORD start = GetTickCount(); GetTickCount() - start < 3 * kWaitMs;) {
      if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return;
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(connection, &readable);
      timeval wait{0, 20000};
      int ready = select(0, &readable, nullptr, nullptr, &wait);
      if (ready < 0 || (ready > 0 && recv(connection, sink, sizeof sink, 0) <= 0)) return;
    }
  }

  uint16_t port = 0;
  std::string request;

private:
  void Run() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval wait{LONG(kWaitMs / 1000), 0};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) return;
    connection = accept(listener, nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    DWORD bound = kWaitMs;
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound);
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound);
    char part[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 0x10000) {
      int got = recv(connection, part, sizeof part, 0);
      if (got <= 0) break;
      request.append(part, size_t(got));
    }
    if (request.find("\r\n\r\n") != std::string::npos) script(*this);
    closesocket(connection);
  }

  Script script;
  HANDLE stop;
  SOCKET listener;
  SOCKET connection = INVALID_SOCKET;
  std::thread thread;
};

constexpr const char* kChunkedHeader = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// A case's peer, playing its script from the start of the test.
template <class Case>
class PeerTest : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override { ASSERT_NE(peer.port, 0); }
  PeerThread peer{this->GetParam().script};
};

constexpr auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

struct RefusedCase {
  const char* name;
  PeerThread::Script script;
  unsigned short error;
};

class HttpRefused : public PeerTest<RefusedCase> {};

TEST_P(HttpRefused, EndTheRequestWithTheirErrorAndTheSocketClosed) {
  TestHttp http(60000, peer.port);
  HttpEvents e;
  e.Bind(&http);
  ASSERT_EQ(http.Get("127.0.0.1", "/x", ""), 1);
  ASSERT_TRUE(PumpUntil([&] { return e.Has("close"); }));
  EXPECT_EQ(e.closeError, GetParam().error);
  EXPECT_FALSE(e.Has("done"));
  EXPECT_EQ(http.GetSocket(), INVALID_SOCKET);
  EXPECT_LE(http.GetBody()->GetSize(), 0x1000000u);
  // Nothing more comes of it.
  size_t seen = e.events.size();
  Pump();
  EXPECT_EQ(e.events.size(), seen);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HttpRefused,
    ::testing::Values(
        RefusedCase{"HeaderThatNeverEnds",
                    [](PeerThread& p) {
                      if (p.Send("HTTP/1.1 200 OK\r\nX-Long: ")) p.Stream('a', 20 << 20);
                      p.Hold();
                    },
                    kHttpErrorTooLarge},
        RefusedCase{"ChunkSizeLineThatNeverEnds",
                    [](PeerThread& p) {
                      if (p.Send(kChunkedHeader)) p.Stream('1', 20 << 20);
                      p.Hold();
                    },
                    kHttpErrorTooLarge},
        RefusedCase{"NegativeLength",
                    [](PeerThread& p) {
                      p.Send("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc");
                      p.Hold();
                    },
                    kHttpErrorMalformed},
        RefusedCase{"LengthThatIsNoNumber",
                    [](PeerThread& p) {
                      p.Send("HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nabc");
                      p.Hold();
                    },
                    kHttpErrorMalformed},
        RefusedCase{"LengthPastTheBodyStream",
                    [](PeerThread& p) {
                      if (p.Send("HTTP/1.1 200 OK\r\nContent-Length: 20971520\r\n\r\n")) p.Stream('b', 20 << 20);
                      p.Hold();
                    },
                    kHttpErrorTooLarge},
        RefusedCase{"ChunkOfTwoGigabytes",
                    [](PeerThread& p) {
                      if (p.Send(std::string(kChunkedHeader) + "80000000\r\n")) p.Stream('c', 1 << 20);
                      p.Hold();
                    },
                    kHttpErrorTooLarge},
        RefusedCase{"ChunkSizeThatIsNoHexNumber",
                    [](PeerThread& p) {
                      p.Send(std::string(kChunkedHeader) + "5\r\nhello\r\nzz\r\nabc\r\n0\r\n\r\n");
                      p.Hold();
                    },
                    kHttpErrorMalformed},
        RefusedCase{"ChunkWithoutItsLineEnd",
                    [](PeerThread& p) {
                      p.Send(std::string(kChunkedHeader) + "5\r\nhelloXY3\r\nabc\r\n0\r\n\r\n");
                      p.Hold();
                    },
                    kHttpErrorMalformed},
        RefusedCase{"ChunksPastTheBodyStream",
                    [](PeerThread& p) {
                      std::string chunk = "100000\r\n" + std::string(0x100000, 'd') + "\r\n";
                      if (!p.Send(kChunkedHeader)) return;
                      for (int i = 0; i < 17 && p.Send(chunk); ++i) {
                      }
                      p.Send("0\r\n\r\n");
                      p.Hold();
                    },
                    kHttpErrorTooLarge},
        RefusedCase{"BodyUntilTheClosePastTheBodyStream",
                    [](PeerThread& p) {
                      if (p.Send("HTTP/1.1 200 OK\r\n\r\n")) p.Stream('e', 17 << 20);
                    },
                    kHttpErrorTooLarge}),
    kCaseName);

struct WaitCase {
  const char* name;
  PeerThread::Script script;
  int timeoutMs;
};

class HttpWaits : public PeerTest<WaitCase> {};

TEST_P(HttpWaits, AreBoundedAndTimeOutWithTheConnectionLeftOpen) {
  TestHttp http(GetParam().timeoutMs, peer.port);
  HttpEvents e;
  e.Bind(&http);
  ASSERT_EQ(http.Get("127.0.0.1", "/x", ""), 1);
  // Far inside what the peer's scripts take to end on their own (13 s and
  // more) and past the slow body's bound of 20 time-outs (4 s).
  ASSERT_TRUE(PumpUntil([&] { return e.Has("timeout"); }, 10000));
  EXPECT_FALSE(e.Has("done"));
  EXPECT_FALSE(e.Has("close"));
  EXPECT_NE(http.GetSocket(), INVALID_SOCKET);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HttpWaits,
    ::testing::Values(
        WaitCase{"ChunkSizeLineThatStalls",
                 [](PeerThread& p) {
                   p.Send(std::string(kChunkedHeader) + "5\r\nhello\r\n1");
                   p.Hold();
                 },
                 300},
        WaitCase{"BodyThatNeverComes",
                 [](PeerThread& p) {
                   p.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
                   p.Hold();
                 },
                 300},
        // 135 bytes at 100 ms each against a time-out of 500 ms.
        WaitCase{"HeaderDrippedAByteAtATime",
                 [](PeerThread& p) {
                   p.Drip("HTTP/1.1 200 OK\r\nServer: a peer that takes its time\r\n"
                          "X-Note: one byte at a time, each well inside the time-out\r\nContent-Length: 2\r\n\r\nok",
                          100);
                   p.Hold();
                 },
                 500},
        // Each byte well within the time-out of 200 ms, the whole body far
        // beyond the request's bound of 20 time-outs.
        WaitCase{"BodyDrippedAByteAtATime",
                 [](PeerThread& p) {
                   if (p.Send("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n")) p.Drip(std::string(400, 'f'), 50);
                   p.Hold();
                 },
                 200}),
    kCaseName);

// Deletes the socket from the handler of one event.
struct Deleter {
  TmyHttpSocket* http = nullptr;
  std::string on;
  bool deleted = false;
  void Delete(const char* event) {
    if (deleted || on != event) return;
    deleted = true;
    delete http;
  }
  void Data(TmySocket*) { Delete("data"); }
  void Done(TmySocket*) { Delete("done"); }
  void Timeout(TmySocket*) { Delete("timeout"); }
  void Close(TmySocket*, unsigned short) { Delete("close"); }
  void Read(TmySocket*, int) { Delete("read"); }
};

struct DeleteCase {
  const char* name;
  const char* on;
  PeerThread::Script script;
  int timeoutMs;
};

class HttpHandlers : public PeerTest<DeleteCase> {};

TEST_P(HttpHandlers, MayDeleteTheSocket) {
  Deleter d;
  d.on = GetParam().on;
  auto* http = watched::NewWatched<TestHttp>(GetParam().timeoutMs, int(peer.port));
  d.http = http;
  http->OnData.Bind(&Deleter::Data, &d);
  http->OnDone.Bind(&Deleter::Done, &d);
  http->OnTimeout.Bind(&Deleter::Timeout, &d);
  http->OnClose.Bind(&Deleter::Close, &d);
  http->OnRead.Bind(&Deleter::Read, &d);
  ASSERT_EQ(http->Get("127.0.0.1", "/x", ""), 1);
  bool deleted = PumpUntil([&] { return d.deleted; });
  if (!deleted) delete http;
  ASSERT_TRUE(deleted);
  // Whatever was still due for the deleted socket finds nothing of it.
  Pump();
}

INSTANTIATE_TEST_SUITE_P(
    Events, HttpHandlers,
    ::testing::Values(
        DeleteCase{"OnDone", "done",
                   [](PeerThread& p) {
                     p.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
                     p.Hold();
                   },
                   60000},
        DeleteCase{"OnDoneAtTheClose", "done",
                   [](PeerThread& p) { p.Send("HTTP/1.1 200 OK\r\n\r\nhello"); }, 60000},
        DeleteCase{"OnData", "data",
                   [](PeerThread& p) {
                     p.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello");
                     p.Hold();
                   },
                   60000},
        DeleteCase{"OnRead", "read",
                   [](PeerThread& p) {
                     p.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello");
                     p.Hold();
                   },
                   60000},
        DeleteCase{"OnTimeout", "timeout", [](PeerThread& p) { p.Hold(); }, 200},
        DeleteCase{"OnCloseOfARefusedAnswer", "close",
                   [](PeerThread& p) {
                     p.Send("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n");
                     p.Hold();
                   },
                   60000}),
    kCaseName);

// --- UDP -----------------------------------------------------------------------------------

struct Datagrams {
  std::vector<std::string> data;
  uint32_t address = 0;
  uint16_t port = 0;
  void Receive(TmySocket*, const char* bytes, int length, uint32_t from, uint16_t fromPort) {
    data.emplace_back(bytes, size_t(length));
    address = from;
    port = fromPort;
  }
};

TEST(Udp, EachDatagramIsReportedOnceWithItsSenderInHostOrder) {
  TmyUDP a(0, 1);
  TmyUDP b(0, 0);
  ASSERT_NE(a.GetSocket(), INVALID_SOCKET);
  ASSERT_NE(b.GetSocket(), INVALID_SOCKET);
  Datagrams got;
  b.OnReceive.Bind(&Datagrams::Receive, &got);
  uint16_t portA = LocalPort(a.GetSocket());
  ASSERT_EQ(a.SendTo("ping", 4, 0x7F000001, LocalPort(b.GetSocket())), 1);
  ASSERT_EQ(a.SendTo("second", 6, 0x7F000001, LocalPort(b.GetSocket())), 1);
  ASSERT_TRUE(PumpUntil([&] { return got.data.size() >= 2; }));
  EXPECT_EQ(got.data, (std::vector<std::string>{"ping", "second"}));
  EXPECT_EQ(got.address, 0x7F000001u);
  EXPECT_EQ(got.port, portA);
  // A notification with nothing waiting reads nothing.
  SendMessageA(b.GetHandle(), kMsgSocket, b.GetSocket(), FD_READ);
  EXPECT_EQ(got.data.size(), 2u);
}

TEST(Udp, AnEmptyDatagramIsDroppedAndTheNextOnesArrive) {
  TmyUDP a(0, 0);
  TmyUDP b(0, 0);
  ASSERT_NE(b.GetSocket(), INVALID_SOCKET);
  Datagrams got;
  b.OnReceive.Bind(&Datagrams::Receive, &got);
  ASSERT_EQ(a.SendTo("", 0, 0x7F000001, LocalPort(b.GetSocket())), 1);
  ASSERT_EQ(a.SendTo("after", 5, 0x7F000001, LocalPort(b.GetSocket())), 1);
  ASSERT_TRUE(PumpUntil([&] { return !got.data.empty(); }, 5000));
  ASSERT_EQ(a.SendTo("more", 4, 0x7F000001, LocalPort(b.GetSocket())), 1);
  ASSERT_TRUE(PumpUntil([&] { return got.data.size() >= 2; }, 5000));
  EXPECT_EQ(got.data, (std::vector<std::string>{"after", "more"}));
}

TEST(Udp, ABindFailureLeavesTheSocketClosed) {
  TmyUDP first(0, 0);
  DebugCapture capture;
  TmyUDP second(LocalPort(first.GetSocket()), 0);
  EXPECT_EQ(second.GetSocket(), INVALID_SOCKET);
  EXPECT_TRUE(capture.Has("UDP Socket bind failed, err="));
}

}  // namespace
