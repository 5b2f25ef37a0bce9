// Hidden windows on this thread's message loop, no desktop needed.
// Window-message sockets over loopback: exchange in both modes, the input
// stream's limit, data before the close (whose handler may delete the
// socket) on every path, the output stream's limit, failed accepts and
// look-ups; HTTP answers from a small server inside the test; UDP.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mysocket.h"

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

// Runs this thread's message loop until done() holds, for at most 20 s.
template <class Done>
bool PumpUntil(Done done) {
  DWORD start = GetTickCount();
  MSG msg;
  // One message at a time: a socket whose owner takes nothing posts itself
  // a new read notification for every one it handles.
  while (!done()) {
    if (GetTickCount() - start > 20000) return false;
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
  Connect(&client, &c);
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
  Connect(&client, &c);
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
  Connect(&client, &c);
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
  Connect(client, &c);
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
  Connect(&client, &c);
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
  SendMessageA(client.GetHandle(), kMsgSocket, client.GetSocket(), FD_CLOSE);
  EXPECT_EQ(c.closes, 1);
  EXPECT_EQ(client.GetSocket(), INVALID_SOCKET);
  EXPECT_EQ(client.GetInputSize(), 0x1000000);  // what was taken in stays for the owner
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

TEST_F(SocketTest, AClientDeletedDuringItsLookUpIsHarmless) {
  auto* early = new TmyClientSocket;
  ASSERT_EQ(early->Connect("localhost", server.port), 1);
  delete early;
  // A second look-up of the same name: once it has come back, the first
  // one has had every chance to write into its buffer.
  TmyClientSocket client;
  Peer c;
  Connect(&client, &c);
  EXPECT_TRUE(c.connected);
}

// --- HTTP ----------------------------------------------------------------------------------

class TestHttp : public TmyHttpSocket {
public:
  TestHttp(int timeoutMs, int port) : TmyHttpSocket(timeoutMs) { serverPort = port; }
};

struct HttpEvents {
  std::vector<std::string> events;
  int reads = 0;
  void Data(TmySocket*) { events.push_back("data"); }
  void Done(TmySocket*) { events.push_back("done"); }
  void Timeout(TmySocket*) { events.push_back("timeout"); }
  void Close(TmySocket*, unsigned short) { events.push_back("close"); }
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
    http->OnData.Bind(&HttpEvents::Data, e);
    http->OnDone.Bind(&HttpEvents::Done, e);
    http->OnTimeout.Bind(&HttpEvents::Timeout, e);
    http->OnClose.Bind(&HttpEvents::Close, e);
    http->OnRead.Bind(&HttpEvents::Read, e);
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
  Request(&http, &e);
  for (const std::string& piece : c.pieces) {
    // One piece per notification, so the parser meets every split.
    int before = e.reads;
    ASSERT_EQ(server.accepted->Send(piece.data(), unsigned(piece.size()), 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return e.reads > before; })) << piece;
  }
  if (c.serverCloses) server.accepted.reset();
  ASSERT_TRUE(PumpUntil([&] { return e.events.size() >= c.ending.size() && e.events.back() == c.ending.back(); }));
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
  Request(&http, &e);
  // The timer's message, as the system would send it.
  SendMessageA(http.GetHandle(), WM_TIMER, 1, 0);
  EXPECT_EQ(e.events, std::vector<std::string>{"timeout"});
  EXPECT_NE(http.GetSocket(), INVALID_SOCKET);
  // The answer may still come.
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  ASSERT_EQ(server.accepted->Send(answer.data(), unsigned(answer.size()), 0), 1);
  ASSERT_TRUE(PumpUntil([&] { return e.Has("done"); }));
}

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

TEST(Udp, ABindFailureLeavesTheSocketClosed) {
  TmyUDP first(0, 0);
  DebugCapture capture;
  TmyUDP second(LocalPort(first.GetSocket()), 0);
  EXPECT_EQ(second.GetSocket(), INVALID_SOCKET);
  EXPECT_TRUE(capture.Has("UDP Socket bind failed, err="));
}

}  // namespace
