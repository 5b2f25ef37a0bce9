// Two links over a real TCP connection on 127.0.0.1: one packet of every
// type each way arrives whole and byte for byte, through the window
// framework's sockets and their notifications (pumped under a time guard).
#include <gtest/gtest.h>

#include <winsock2.h>

#include <functional>
#include <vector>

#include "RMTunit.h"
#include "messagepump.h"
#include "mysocket.h"

namespace {

using Bytes = std::vector<uint8_t>;

class TRecordingLink : public TK418RMT_Connection {
public:
  using TK418RMT_Connection::TK418RMT_Connection;
  bool ProcessPacket(const TK418RMT_Packet* p) override {
    seen.emplace_back(p->Bytes(), p->Bytes() + p->header.totalLength);
    if (seen.size() == 1 && onFirst) onFirst();
    return true;
  }
  std::vector<Bytes> seen;
  std::function<void()> onFirst;
};

// A message-only window whose one message notes how many packets the link
// had framed when the message loop came to it.
struct TMarker {
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 7) {
      auto* marker = reinterpret_cast<TMarker*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      marker->seenThen = marker->link->seen.size();
      marker->served = true;
      return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }
  TMarker() {
    WNDCLASSA c{};
    c.lpfnWndProc = &Proc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "HalvexRMTLoopbackMarker";
    RegisterClassA(&c);
    window = CreateWindowExA(0, c.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, c.hInstance, nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TMarker() { DestroyWindow(window); }
  HWND window = nullptr;
  TRecordingLink* link = nullptr;
  size_t seenThen = 0;
  bool served = false;
};

struct TAcceptor {
  TmyServerSocket* server;
  TmySocket* accepted = nullptr;
  TmySocket* client = nullptr;
  bool connected = false;
  void Accept(TmySocket*) { accepted = server->Accept(); }
  void Connected(TmySocket*) { connected = true; }
};

Bytes Pattern(int type, int from) {
  uint32_t length = kRMTTypes[type].minimumLength + uint32_t(type * 37 % 300);
  Bytes b(length);
  for (uint32_t i = 12; i < length; ++i) b[i] = uint8_t(i * 13 + type + from);
  return b;
}

TEST(RMTLoopback, EveryTypeCrossesARealConnectionBothWays) {
  TmyServerSocket server;
  ASSERT_TRUE(server.Listen(0));
  sockaddr_in bound{};
  int size = sizeof bound;
  ASSERT_EQ(getsockname(server.GetSocket(), reinterpret_cast<sockaddr*>(&bound), &size), 0);
  TAcceptor acceptor{&server};
  server.OnAccept.Bind(&TAcceptor::Accept, &acceptor);
  auto* client = new TmyClientSocket();
  client->OnConnect.Bind(&TAcceptor::Connected, &acceptor);
  ASSERT_TRUE(client->Connect("127.0.0.1", ntohs(bound.sin_port)));
  ASSERT_TRUE(testpump::PumpUntil([&] { return acceptor.connected && acceptor.accepted; }));

  TRecordingLink serverLink(new TK418RMT_WinSocket(acceptor.accepted), nullptr, 1);
  TRecordingLink clientLink(new TK418RMT_WinSocket(client), nullptr, 0);
  ASSERT_EQ(serverLink.GetLinkState(), 1);
  EXPECT_EQ(serverLink.GetRemoteAddress(), 0x7F000001u);
  std::vector<Bytes> toServer, toClient;
  for (int type = 0; type < kRMTPacketTypeCount; ++type) {
    for (int from = 0; from < 2; ++from) {
      Bytes b = Pattern(type, from);
      TK418RMT_Packet* p = NewRMTPacket(type, type % 20, uint32_t(b.size()));
      ASSERT_NE(p, nullptr);
      memcpy(p->Payload(), b.data() + 12, b.size() - 12);
      TK418RMT_Connection& link = from == 0 ? static_cast<TK418RMT_Connection&>(clientLink) : serverLink;
      uint32_t stamp = 0;
      ASSERT_TRUE(link.QueuePacket(p, &stamp));
      // The header as queued, send time included (the packet itself may be
      // gone already: handed to the socket and freed).
      TK418RMT_Header h{uint8_t(type), 0, 0, uint8_t(type % 20), uint32_t(b.size()), stamp};
      memcpy(b.data(), &h, sizeof h);
      (from == 0 ? toServer : toClient).push_back(b);
    }
  }
  ASSERT_TRUE(testpump::PumpUntil([&] {
    return serverLink.seen.size() >= toServer.size() && clientLink.seen.size() >= toClient.size();
  }));
  ASSERT_EQ(serverLink.seen.size(), toServer.size());
  ASSERT_EQ(clientLink.seen.size(), toClient.size());
  for (size_t i = 0; i < toServer.size(); ++i) {
    EXPECT_EQ(serverLink.seen[i], toServer[i]) << "type " << i;
    EXPECT_EQ(clientLink.seen[i], toClient[i]) << "type " << i;
  }
  EXPECT_EQ(clientLink.GetStatistics()->bytesSent, serverLink.GetStatistics()->bytesReceived);
  EXPECT_EQ(clientLink.GetQueueCount(), 0);
}

// A peer that sends 20,000 pings at once and closes: the server's link
// frames them a bounded part per turn of the message loop, so a message
// posted at its first packet is served after the first turn; every ping
// arrives, and the close only after the last.
TEST(RMTLoopback, AFloodIsTakenInTurnsOfTheMessageLoopAndTheCloseComesLast) {
  TmyServerSocket server;
  ASSERT_TRUE(server.Listen(0));
  sockaddr_in bound{};
  int size = sizeof bound;
  ASSERT_EQ(getsockname(server.GetSocket(), reinterpret_cast<sockaddr*>(&bound), &size), 0);
  TAcceptor acceptor{&server};
  server.OnAccept.Bind(&TAcceptor::Accept, &acceptor);
  auto* client = new TmyClientSocket();
  client->OnConnect.Bind(&TAcceptor::Connected, &acceptor);
  ASSERT_TRUE(client->Connect("127.0.0.1", ntohs(bound.sin_port)));
  ASSERT_TRUE(testpump::PumpUntil([&] { return acceptor.connected && acceptor.accepted; }));

  TRecordingLink serverLink(new TK418RMT_WinSocket(acceptor.accepted), nullptr, 1);
  TMarker marker;
  marker.link = &serverLink;
  serverLink.onFirst = [&] { PostMessageA(marker.window, WM_USER + 7, 0, 0); };
  constexpr size_t kPings = 20000;
  Bytes flood(kPings * 12, 0);
  for (size_t i = 0; i < kPings; ++i) {
    TK418RMT_Header h{uint8_t(RMT_PKT_PING), 0, 0, 3, 12, uint32_t(i)};
    memcpy(flood.data() + i * 12, &h, sizeof h);
  }
  client->SetBuffered(0);
  ASSERT_TRUE(client->Send(reinterpret_cast<const char*>(flood.data()), unsigned(flood.size()), 0));
  ASSERT_TRUE(testpump::PumpUntil([&] { return client->GetOutputFree() == 0x1000000u; }));
  delete client;
  ASSERT_TRUE(testpump::PumpUntil([&] { return serverLink.GetLinkState() == 0; }));
  ASSERT_TRUE(marker.served);
  EXPECT_LE(marker.seenThen, 1000u) << "served after the first turn";
  ASSERT_EQ(serverLink.seen.size(), kPings);
  for (size_t i = 0; i < kPings; ++i) ASSERT_EQ(serverLink.seen[i][0], RMT_PKT_PING) << i;
  uint32_t stamp;
  memcpy(&stamp, serverLink.seen.back().data() + 8, 4);
  EXPECT_EQ(stamp, kPings - 1) << "in order";
}

}  // namespace
