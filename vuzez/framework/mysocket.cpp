// Window-message sockets: the hidden window's procedure turns the system's
// network events into the notification operations; the client's name
// look-up and connect, the server's accept, the HTTP answer parser and UDP.
#include "mysocket.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "myregistry.h"

namespace {

constexpr unsigned kStreamInitial = 0x4000;
constexpr unsigned kStreamMax = 0x1000000;
constexpr long kSelectedEvents = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

uint32_t AddressOf(const sockaddr_in& a) { return ntohl(a.sin_addr.s_addr); }

TmyString HostNameOf(const sockaddr_in& a) {
  hostent* h = gethostbyaddr(reinterpret_cast<const char*>(&a.sin_addr), 4, AF_INET);
  return h && h->h_name ? TmyString(h->h_name) : TmyString();
}

}  // namespace

// --- TmySocket ---------------------------------------------------------------------------

TmySocket::TmySocket(int type, int protocol)
    : TmyComponent("", 0, 0, 0, 0, 0, 0, nullptr), input(nullptr), output(nullptr), sock(INVALID_SOCKET),
      writeWait(0), buffered(1) {
  Start();
  AttachSocket(0, type, protocol);
}

TmySocket::TmySocket(SOCKET s)
    : TmyComponent("", 0, 0, 0, 0, 0, 0, nullptr), input(nullptr), output(nullptr), sock(INVALID_SOCKET),
      writeWait(0), buffered(1) {
  Start();
  AttachSocket(s, SOCK_STREAM, IPPROTO_TCP);
}

void TmySocket::Start() {
  input = new TmyStream(kStreamInitial, kStreamMax);
  output = new TmyStream(kStreamInitial, kStreamMax);
  RegisterTypeId(this, 77, "Socket");
  WSADATA data;
  WSAStartup(MAKEWORD(1, 0), &data);
}

TmySocket::~TmySocket() {
  if (sock != INVALID_SOCKET) CloseSocket();
  WSACleanup();
  delete input;
  delete output;
}

void TmySocket::CloseSocket() {
  shutdown(sock, SD_BOTH);
  closesocket(sock);
  sock = INVALID_SOCKET;
}

void TmySocket::AttachSocket(SOCKET s, int type, int protocol) {
  if (s != 0) {
    if (sock != INVALID_SOCKET) closesocket(sock);
    sock = s;
  } else {
    SOCKET created = socket(AF_INET, type, protocol);
    if (sock != INVALID_SOCKET) closesocket(sock);
    sock = created;
  }
  if (WSAAsyncSelect(sock, GetHandle(), kMsgSocket, kSelectedEvents) != 0) {
    char text[64];
    MsvcrtSnprintf(text, sizeof text, "Socket not Async, err=%d\r\n", int(GetLastError()));
    DebugOutput(text);
    if (sock != INVALID_SOCKET) closesocket(sock);
    sock = INVALID_SOCKET;
  }
  writeWait = 0;
  buffered = 1;
}

LRESULT TmySocket::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgSocket && sock != INVALID_SOCKET && SOCKET(wParam) == sock) {
    int error = WSAGETSELECTERROR(lParam);
    switch (WSAGETSELECTEVENT(lParam)) {
      case FD_READ: ReadNotification(error); break;
      case FD_WRITE: WriteNotification(error); break;
      case FD_ACCEPT: DoOnAccept(error); break;
      case FD_CONNECT:
        // The system reports once the connection can take data.
        writeWait = 1;
        DoOnConnect(error);
        break;
      case FD_CLOSE: CloseNotification(error); break;
      default: break;
    }
    return 0;
  }
  if (message == kMsgSocketLookup) {
    DoOnGetHost(wParam, lParam);
    return 0;
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}

int TmySocket::ReceiveWaiting(unsigned waiting) {
  unsigned chunk = std::min(waiting, input->GetMaxSize() - input->GetSize());
  if (chunk == 0) return 0;
  // Straight into the stream's free room, no copy on the way.
  char* into = reinterpret_cast<char*>(input->LockWrite(chunk));
  chunk = std::min(chunk, input->GetFree());
  int got = recv(sock, into, int(chunk), 0);
  input->UnlockWrite(got > 0 ? unsigned(got) : 0);
  return got;
}

void TmySocket::ReadNotification(int error) {
  u_long waiting = 0;
  if (ioctlsocket(sock, FIONREAD, &waiting) != 0 || waiting == 0) return;
  int got = ReceiveWaiting(unsigned(waiting));
  TraceDebug(this, 0, "Socket has received %d/%d bytes", got, int(waiting));
  DoOnRead(error);
  // The rest is read on a later turn, once the owner had the chance to take data.
  if (got < int(waiting) && sock != INVALID_SOCKET) PostMessageA(GetHandle(), kMsgSocket, sock, FD_READ);
}

bool TmySocket::SendQueued() {
  while (output->GetSize()) {
    unsigned n = output->GetSize();
    int sent = send(sock, reinterpret_cast<const char*>(output->LockRead()), int(n), 0);
    output->UnlockRead(sent > 0 ? unsigned(sent) : 0);
    if (sent <= 0) {
      // Only a refusal that the system will follow with a write
      // notification is worth waiting for.
      writeWait = 1;
      return sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK;
    }
  }
  return true;
}

void TmySocket::WriteNotification(int error) {
  writeWait = 0;
  // A partial send is followed by another until the system refuses, so a
  // write notification is sure to come for what is left.
  SendQueued();
  DoOnWrite(error);
}

void TmySocket::CloseNotification(int error) {
  for (;;) {
    u_long waiting = 0;
    if (ioctlsocket(sock, FIONREAD, &waiting) != 0 || waiting == 0) break;
    int got = ReceiveWaiting(unsigned(waiting));
    unsigned held = input->GetSize();
    DoOnRead(error);
    // A full stream whose owner takes nothing can make no progress.
    if (got <= 0 && input->GetSize() >= held) break;
  }
  TraceDebug(this, 0, "Socket closed");
  CloseSocket();
  DoOnClose(error);  // last: a handler may delete the socket
}

void TmySocket::DoOnConnect(int) {}

void TmySocket::DoOnClose(int error) { OnClose.Invoke(this, static_cast<unsigned short>(error)); }

void TmySocket::DoOnWrite(int) { OnWrite.Invoke(this); }

void TmySocket::DoOnRead(int) {
  if (input->GetSize()) OnRead.Invoke(this, int(input->GetSize()));
}

void TmySocket::DoOnAccept(int) {}

void TmySocket::DoOnGetHost(WPARAM taskHandle, LPARAM status) { OnGetHost.Invoke(this, taskHandle, status); }

int TmySocket::Send(const char* data, unsigned bytes, int noPost) {
  if (buffered) {
    if (uint64_t(output->GetSize()) + bytes > output->GetMaxSize()) return 0;
    output->Write(data, bytes);
    if (!writeWait && !noPost) PostMessageA(GetHandle(), kMsgSocket, sock, FD_WRITE);
    return 1;
  }
  if (output->GetSize()) {
    // The rest of an earlier send still waits: these bytes go behind it.
    if (uint64_t(output->GetSize()) + bytes > output->GetMaxSize()) return 0;
    output->Write(data, bytes);
    return 1;
  }
  unsigned done = 0;
  while (done < bytes) {
    int sent = send(sock, data + done, int(bytes - done), 0);
    if (sent == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (done == 0) return 0;
      if (error != WSAEWOULDBLOCK) return 1;  // the connection is gone
      output->Write(data + done, bytes - done);
      writeWait = 1;
      return 1;
    }
    done += unsigned(sent);
  }
  return 1;
}

int TmySocket::Receive(void* buffer, unsigned bytes, int remove) {
  if (input->GetSize() < bytes) return 0;
  return input->Read(buffer, bytes, remove != 0) >= 0 ? 1 : 0;
}

uint32_t TmySocket::GetRemoteAddress() {
  sockaddr_in a{};
  int size = sizeof a;
  return getpeername(sock, reinterpret_cast<sockaddr*>(&a), &size) == 0 ? AddressOf(a) : 0;
}

uint16_t TmySocket::GetRemotePort() {
  sockaddr_in a{};
  int size = sizeof a;
  return getpeername(sock, reinterpret_cast<sockaddr*>(&a), &size) == 0 ? ntohs(a.sin_port) : 0;
}

uint32_t TmySocket::GetLocalAddress() {
  sockaddr_in a{};
  int size = sizeof a;
  return getsockname(sock, reinterpret_cast<sockaddr*>(&a), &size) == 0 ? AddressOf(a) : 0;
}

TmyString TmySocket::GetRemoteName() {
  TmyProfilerScope scope(__LINE__, __FILE__, "TmySocket::GetRemoteName");
  sockaddr_in a{};
  int size = sizeof a;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&a), &size) != 0) return TmyString();
  return HostNameOf(a);
}

TmyString TmySocket::GetLocalName() {
  sockaddr_in a{};
  int size = sizeof a;
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&a), &size) != 0) return TmyString();
  return HostNameOf(a);
}

HANDLE TmySocket::GetHostByNameAsync(TmyString name, char* buffer, int size) {
  return WSAAsyncGetHostByName(GetHandle(), kMsgSocketLookup, name.GetText(), buffer, size);
}

HANDLE TmySocket::GetRemoteNameAsync(char* buffer, int size) {
  sockaddr_in a{};
  int length = sizeof a;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&a), &length) != 0) return nullptr;
  return WSAAsyncGetHostByAddr(GetHandle(), kMsgSocketLookup, reinterpret_cast<const char*>(&a.sin_addr), 4,
                               AF_INET, buffer, size);
}

int TmySocket::ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, GetHandle(), 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  return 0;
}

// --- TmyClientSocket ---------------------------------------------------------------------

TmyClientSocket::TmyClientSocket()
    : TmySocket(SOCK_STREAM, IPPROTO_TCP), lookupTask(nullptr), lookupBuffer(nullptr), port(0) {}

TmyClientSocket::~TmyClientSocket() {
  AbandonLookup();
  EndLookup();
}

void TmyClientSocket::AbandonLookup() {
  if (!lookupTask) return;
  // A cancelled look-up may still write its answer into the buffer (Wine's
  // cancel stops nothing), so a buffer handed out stays allocated: a small
  // leak instead of a write into freed memory.
  WSACancelAsyncRequest(lookupTask);
  lookupTask = nullptr;
  lookupBuffer = nullptr;
}

void TmyClientSocket::EndLookup() {
  lookupTask = nullptr;
  free(lookupBuffer);
  lookupBuffer = nullptr;
}

int TmyClientSocket::Connect(TmyString host, int newPort) {
  RegisterTypeId(this, 78, "ClientSocket");
  if (sock == INVALID_SOCKET) return 0;
  AbandonLookup();
  EndLookup();
  hostName = host;
  port = uint16_t(newPort);
  lookupBuffer = static_cast<char*>(malloc(MAXGETHOSTSTRUCT));
  lookupTask = GetHostByNameAsync(hostName, lookupBuffer, MAXGETHOSTSTRUCT);
  if (!lookupTask) {
    EndLookup();
    return 0;
  }
  return 1;
}

void TmyClientSocket::DoOnGetHost(WPARAM taskHandle, LPARAM status) {
  if (!lookupTask || reinterpret_cast<HANDLE>(taskHandle) != lookupTask) {
    TmySocket::DoOnGetHost(taskHandle, status);
    return;
  }
  int error = WSAGETASYNCERROR(status);
  if (error == WSAENOBUFS) {
    // The host entry needs more room: ask again with the size the system named.
    int size = WSAGETASYNCBUFLEN(status);
    free(lookupBuffer);
    lookupBuffer = static_cast<char*>(malloc(size_t(size)));
    lookupTask = lookupBuffer ? GetHostByNameAsync(hostName, lookupBuffer, size) : nullptr;
    if (lookupTask) return;
    error = WSAENOBUFS;
  }
  const hostent* entry = reinterpret_cast<const hostent*>(lookupBuffer);
  sockaddr_in a{};
  bool found = !error && entry && entry->h_length == 4 && entry->h_addr_list && entry->h_addr_list[0];
  if (found) {
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    memcpy(&a.sin_addr, entry->h_addr_list[0], 4);
  }
  EndLookup();
  if (!found) {
    CloseSocket();
    DoOnClose(9701);
    return;
  }
  if (connect(sock, reinterpret_cast<const sockaddr*>(&a), sizeof a) == SOCKET_ERROR) {
    int failure = WSAGetLastError();
    if (failure != WSAEWOULDBLOCK) {
      TraceDebug(this, 0, "Socket failed to connect, err=%d,", failure);
      CloseSocket();
      DoOnClose(11004);
    }
  }
}

void TmyClientSocket::DoOnConnect(int error) {
  if (error & 0xFFFF) DoOnClose(error);
  else OnConnect.Invoke(this);
}

// --- TmyServerSocket ---------------------------------------------------------------------

TmyServerSocket::TmyServerSocket() : TmySocket(SOCK_STREAM, IPPROTO_TCP) {}

TmyServerSocket::~TmyServerSocket() = default;

int TmyServerSocket::Listen(int port) {
  RegisterTypeId(this, 79, "ServerSocket");
  if (sock == INVALID_SOCKET) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(uint16_t(port));
  if (bind(sock, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && listen(sock, SOMAXCONN) == 0) return 1;
  CloseSocket();
  return 0;
}

TmySocket* TmyServerSocket::Accept() { return new TmySocket(accept(sock, nullptr, nullptr)); }

void TmyServerSocket::DoOnAccept(int) { OnAccept.Invoke(this); }

// --- TmyHttpSocket -----------------------------------------------------------------------

TmyHttpSocket::TmyHttpSocket(int timeoutMs)
    : headerExpected(0), timeout(timeoutMs), remaining(0), headerLines(1024, 0x40000), body(4096, kStreamMax),
      chunked(0), readUntilClose(0) {
  RegisterTypeId(this, 80, "HttpSocket");
}

TmyHttpSocket::~TmyHttpSocket() = default;

int TmyHttpSocket::Get(TmyString newHost, TmyString newPath, TmyString extraHeaders) {
  host = newHost;
  path = newPath;
  extra = extraHeaders;
  SetTimer(1, UINT(timeout));
  remaining = 0;
  TraceDebug(this, 0, "Connecting to %s %s", host.GetText(), path.GetText());
  return Connect(host, serverPort);
}

LRESULT TmyHttpSocket::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    KillTimer(1);
    DoOnTimeout();
  }
  return TmySocket::WndProc(message, wParam, lParam);
}

void TmyHttpSocket::DoOnConnect(int error) {
  KillTimer(1);
  TmyClientSocket::DoOnConnect(error);
  if (error) return;  // the socket may be gone
  TmyString request = TmyString("GET ") + path + " HTTP/1.1\r\nHost: " + host +
                      "\r\nConnection: close\r\nUser-Agent: vuZEZ\r\n" + extra + "\r\n";
  Send(request.GetText(), request.GetLength(), 0);
  headerExpected = 1;
  headerLines.Clear();
  body.Clear();
  chunked = 0;
  SetTimer(1, UINT(timeout));
}

void TmyHttpSocket::DoOnClose(int error) {
  KillTimer(1);
  // Without a declared length the body ends with the connection.
  if (readUntilClose) DoOnDone();
  TmySocket::DoOnClose(error);
}

void TmyHttpSocket::DoOnDone() {
  KillTimer(1);
  OnDone.Invoke(this);
}

void TmyHttpSocket::DoOnTimeout() {
  TraceDebug(this, 0, "DoOnTimeout HTTP socket");
  KillTimer(1);
  OnTimeout.Invoke(this);
}

void TmyHttpSocket::DoOnData() { OnData.Invoke(this); }

void TmyHttpSocket::Finish(const char* trace) {
  TraceDebug(this, 0, "%s", trace);
  DoOnDone();
  CloseSocket();
}

void TmyHttpSocket::DoOnRead(int error) {
  while (ReadPass(error)) {
  }
}

bool TmyHttpSocket::ParseHeader(const TmyString& text) {
  headerExpected = 0;
  headerLines.AddText(text.GetText(), text.GetLength());
  if (headerLines.GetCount() > 0 && headerLines.GetString(0)->Find("100 Continue", 12, 0) >= 0) {
    headerLines.Clear();
    headerExpected = 1;
    return true;
  }
  readUntilClose = 1;
  bool declaredZero = false;
  for (int i = 0; i < headerLines.GetCount(); ++i) {
    TmyString line = headerLines.GetString(unsigned(i))->ToLower();
    const char* t = line.GetText();
    if (line.GetLength() >= 18 && strncmp(t, "transfer-encoding:", 18) == 0) {
      chunked = 1;
      remaining = 0;
      readUntilClose = 0;
    } else if (line.GetLength() >= 15 && strncmp(t, "content-length:", 15) == 0) {
      chunked = 0;
      // Optional white space may follow the colon, or none at all.
      TmyString value = line.SubString(15, line.GetLength() - 15);
      remaining = int(strtol(value.Trim().GetText(), nullptr, 10));
      declaredZero = remaining == 0;
      readUntilClose = 0;
    }
  }
  if (readUntilClose) {
    chunked = 0;
    TraceDebug(this, 0, "No length specified in the HTTP header");
    remaining = -1;
  }
  if (declaredZero && !chunked) {
    // An empty body is complete with its header.
    Finish("Transfer length finished");
    return false;
  }
  return true;
}

bool TmyHttpSocket::ReadPass(int& error) {
  KillTimer(1);
  TmySocket::DoOnRead(error);
  int n = GetInputSize();
  TraceDebug(this, 0, "HTTP DoOnRead %d B (header=%d, Length=%d)", n, headerExpected, remaining);
  if (n == 0) return false;
  const char* in = reinterpret_cast<const char*>(input->LockRead());
  if (headerExpected) {
    int end = -1;
    for (int i = 3; i < n && end < 0; ++i) {
      if (in[i] == '\n' && ((in[i - 1] == '\r' && in[i - 2] == '\n' && in[i - 3] == '\r') || in[i - 1] == '\n')) end = i;
    }
    TmyString text = end >= 0 ? TmyString(in, end + 1) : TmyString();
    input->UnlockRead(end >= 0 ? unsigned(end) + 1 : 0);
    if (end >= 0) return ParseHeader(text);
  } else if (chunked && remaining == 0) {
    // At a chunk boundary: the end of the previous chunk, then the size line.
    int skip = 0;
    while (skip < n && static_cast<signed char>(in[skip]) < 32) ++skip;
    int lf = skip;
    while (lf < n && in[lf] != '\n') ++lf;
    if (lf >= n) {
      input->UnlockRead(0);
      return false;
    }
    unsigned size = 0;
    TmyString line(in + skip, lf - skip);
    sscanf(line.GetText(), " %x", &size);
    remaining = int(size);
    TraceDebug(this, 0, "Chunk length: %x [%d/%d]", size, lf, n);
    input->UnlockRead(unsigned(lf) + 1);
    if (remaining != 0) return true;
    Finish("Transfer chunked finished");
    return false;
  } else {
    unsigned take = std::min(unsigned(n), unsigned(remaining));
    body.Write(in, take);
    input->UnlockRead(take);
    if (remaining >= 0) remaining -= int(take);
    if (remaining == 0 && !chunked) {
      Finish("Transfer length finished");
      return false;
    }
    if (GetInputSize() > 0) {
      error = 0;
      return true;
    }
  }
  DoOnData();
  SetTimer(1, UINT(timeout));
  return false;
}

// --- TmyUDP ------------------------------------------------------------------------------

TmyUDP::TmyUDP(int port, int reuseAddress) : TmySocket(SOCK_DGRAM, IPPROTO_UDP) {
  char text[64];
  if (reuseAddress) {
    int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
      MsvcrtSnprintf(text, sizeof text, "UDP Socket setsockopt failed, err=%d\r\n", WSAGetLastError());
      DebugOutput(text);
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(uint16_t(port));
  if (bind(sock, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    MsvcrtSnprintf(text, sizeof text, "UDP Socket bind failed, err=%d\r\n", WSAGetLastError());
    DebugOutput(text);
    CloseSocket();
  }
}

TmyUDP::~TmyUDP() = default;

int TmyUDP::SendTo(const char* data, int length, unsigned address, unsigned port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(uint16_t(port));
  int sent = sendto(sock, data, length, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (sent < 0) TraceDebug(this, 0, "SendTo err=%d", int(GetLastError()));
  return sent >= 0 ? 1 : 0;
}

LRESULT TmyUDP::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kMsgSocket || sock == INVALID_SOCKET || SOCKET(wParam) != sock)
    return TmySocket::WndProc(message, wParam, lParam);
  if (WSAGETSELECTEVENT(lParam) != FD_READ) return 0;
  u_long waiting = 0;
  if (ioctlsocket(sock, FIONREAD, &waiting) != 0) TraceDebug(this, 0, "ioctl UDP returns %d", int(GetLastError()));
  if (waiting == 0 || waiting >= 100000000) return 0;
  char* data = static_cast<char*>(malloc(waiting));
  if (!data) return 0;
  sockaddr_in from{};
  int size = sizeof from;
  int got = recvfrom(sock, data, int(waiting), 0, reinterpret_cast<sockaddr*>(&from), &size);
  if (got < 1) TraceDebug(this, 0, "UDP socket recvfrom (%dB) err=%d", int(waiting), int(GetLastError()));
  else DoOnReceive(data, got, AddressOf(from), ntohs(from.sin_port));
  free(data);
  return 0;
}

void TmyUDP::DoOnReceive(const char* data, int length, uint32_t address, uint16_t port) {
  OnReceive.Invoke(this, data, length, address, port);
}
