// Window-message sockets: the hidden window's procedure turns the system's
// network events into the notification operations; the client's name
// look-up and connect, the server's accept, the HTTP answer parser and UDP.
#include "mysocket.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <cstring>

#include "myregistry.h"

namespace {

constexpr unsigned kStreamInitial = 0x4000;
constexpr unsigned kStreamMax = 0x1000000;
constexpr long kSelectedEvents = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

// The largest datagram UDP carries.
constexpr unsigned kDatagramMax = 0x10000;

TmySocketSendFunction gSend = nullptr;
const TmyLookupBufferSeam* gLookupSeam = nullptr;
TmyReverseLookupFunction gReverseLookup = nullptr;
TmyForwardLookupFunction gForwardLookup = nullptr;

int SendBytes(SOCKET s, const char* data, int length) {
  return gSend ? gSend(s, data, length, 0) : send(s, data, length, 0);
}

void ReleaseLookupBuffer(char* buffer) {
  if (gLookupSeam) {
    if (buffer) gLookupSeam->release(gLookupSeam->context, buffer);
  } else {
    free(buffer);
  }
}

uint32_t AddressOf(const sockaddr_in& a) { return ntohl(a.sin_addr.s_addr); }

TmyString HostNameOf(const sockaddr_in& a) { return TmySocket::LookUpHostName(AddressOf(a)); }

// Taking turns with the timers. The system posts its socket notifications,
// and a timer message comes only when no posted message waits: a storm of
// accepts or closes (milliseconds each, mostly round trips to the system),
// or a read carried on from turn to turn by posting, would hold every
// timer of the thread until it has passed. So the costly notifications
// (accept, close, a read the owner asked to continue) count against a turn
// of this thread: past its budget they wait in order for the turn timer,
// which the system delivers between the posted messages in due order with
// the other timers. Nothing waiting is dropped; a socket that goes takes
// its waiting notifications with it.
constexpr unsigned kTurnNotifications = 16;
constexpr DWORD kTurnMs = 20;

struct TTurns {
  struct Waiting {
    TmySocket* socket;
    LPARAM event;
  };
  std::deque<Waiting> waiting;
  unsigned spent = 0;   // costly notifications in the current turn
  DWORD spentMs = 0;    // and the time they took
  UINT_PTR timer = 0;   // the turn timer, while turns are counted
};
thread_local TTurns gTurns;

}  // namespace

bool TmySocket::TakeTurn(TmySocket* socket, LPARAM event) {
  TTurns& t = gTurns;
  if (!t.timer) {
    // The first costly notification since the thread was idle starts a
    // turn; the timer ends it.
    t.timer = ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &TmySocket::TurnTimer);
    if (!t.timer) return true;  // no timer to continue by: nothing is held
    t.spent = 0;
    t.spentMs = 0;
  }
  // Accepts go before the closes and reads waiting: a peer dialling behind
  // a storm is answered in the storm, and what is closing can wait.
  const bool accept = WSAGETSELECTEVENT(event) == FD_ACCEPT;
  const bool behind = accept ? !t.waiting.empty() && WSAGETSELECTEVENT(t.waiting.front().event) == FD_ACCEPT
                             : !t.waiting.empty();
  if (!behind && HasTurnLeft()) {
    ++t.spent;
    return true;
  }
  // One of each kind per socket is enough: a notification says "look".
  for (const TTurns::Waiting& w : t.waiting)
    if (w.socket == socket && WSAGETSELECTEVENT(w.event) == WSAGETSELECTEVENT(event)) return false;
  auto at = t.waiting.end();
  if (accept) {
    at = t.waiting.begin();
    while (at != t.waiting.end() && WSAGETSELECTEVENT(at->event) == FD_ACCEPT) ++at;
  }
  t.waiting.insert(at, {socket, event});
  ++socket->turnsWaiting;
  return false;
}

void CALLBACK TmySocket::TurnTimer(HWND, UINT, UINT_PTR, DWORD) {
  TTurns& t = gTurns;
  if (t.waiting.empty() && t.spent == 0) {
    // A whole turn without costly notifications: the thread is idle.
    ::KillTimer(nullptr, t.timer);
    t.timer = 0;
    return;
  }
  t.spent = 0;
  t.spentMs = 0;
  // A handler's own message loop (a dialog) may come back here: each
  // notification leaves the queue before it runs, so each runs once.
  while (!t.waiting.empty() && HasTurnLeft()) {
    TTurns::Waiting w = t.waiting.front();
    t.waiting.pop_front();
    --w.socket->turnsWaiting;
    ++t.spent;
    // Any handler may delete any socket; a deleted one has left the queue.
    LifeGuard guard(w.socket);
    w.socket->TimedNotify(w.event);
    if (guard.dead || WSAGETSELECTEVENT(w.event) != FD_ACCEPT) continue;
    // Each accept makes the system post the next one: taken here, the
    // turn's accepts are not one per turn behind the rest.
    MSG next;
    while (!guard.dead && HasTurnLeft() &&
           PeekMessageA(&next, w.socket->GetHandle(), kMsgSocket, kMsgSocket, PM_REMOVE)) {
      ++t.spent;
      if (SOCKET(next.wParam) == w.socket->sock) w.socket->TimedNotify(next.lParam);
    }
  }
}

bool TmySocket::HasTurnLeft() {
  const TTurns& t = gTurns;
  return t.spent < kTurnNotifications && t.spentMs < kTurnMs;
}

void TmySocket::TimedNotify(LPARAM lParam) {
  const DWORD start = GetTickCount();
  Notify(lParam);  // may delete this socket: nothing of it is touched after
  gTurns.spentMs += GetTickCount() - start;
}

void TmySocket::LeaveTurns() {
  if (!turnsWaiting) return;
  std::deque<TTurns::Waiting>& w = gTurns.waiting;
  w.erase(std::remove_if(w.begin(), w.end(), [this](const TTurns::Waiting& e) { return e.socket == this; }), w.end());
  turnsWaiting = 0;
}

TmyString TmySocket::LookUpHostName(uint32_t address) {
  if (gReverseLookup) return gReverseLookup(address);
  const uint32_t wire = htonl(address);
  hostent* h = gethostbyaddr(reinterpret_cast<const char*>(&wire), 4, AF_INET);
  return h && h->h_name ? TmyString(h->h_name) : TmyString();
}

void SetReverseLookupFunction(TmyReverseLookupFunction lookup) { gReverseLookup = lookup; }

std::vector<uint32_t> TmySocket::LookUpHostAddresses(const char* name, TmyForwardLookupFunction lookup) {
  if (lookup) return lookup(name);
  std::vector<uint32_t> addresses;
  // The entry is the calling thread's own until its next look-up.
  const hostent* h = gethostbyname(name);
  if (!h || h->h_addrtype != AF_INET || h->h_length != 4 || !h->h_addr_list) return addresses;
  for (int i = 0; h->h_addr_list[i]; ++i) {
    uint32_t wire;
    memcpy(&wire, h->h_addr_list[i], 4);
    addresses.push_back(ntohl(wire));
  }
  return addresses;
}

void SetForwardLookupFunction(TmyForwardLookupFunction lookup) { gForwardLookup = lookup; }

TmyForwardLookupFunction GetForwardLookupFunction() { return gForwardLookup; }

void SetSocketSendFunction(TmySocketSendFunction send) { gSend = send; }

void SetLookupBufferSeam(const TmyLookupBufferSeam* seam) { gLookupSeam = seam; }

// --- TmySocket ---------------------------------------------------------------------------

// The hidden window only takes the system's messages: a message-only
// window, which never reaches the display driver (a storm of connections
// would otherwise make a top-level window each on the GUI thread) and which
// the modal loops' walks over the thread's windows do not visit.
TmySocket::TmySocket(int type, int protocol)
    : TmyComponent("", 0, 0, 0, 0, 0, 0, HWND_MESSAGE), input(nullptr), output(nullptr), sock(INVALID_SOCKET),
      writeWait(0), buffered(1) {
  Start();
  AttachSocket(0, type, protocol);
}

TmySocket::TmySocket(SOCKET s)
    : TmyComponent("", 0, 0, 0, 0, 0, 0, HWND_MESSAGE), input(nullptr), output(nullptr), sock(INVALID_SOCKET),
      writeWait(0), buffered(1) {
  Start();
  AttachSocket(s, SOCK_STREAM, IPPROTO_TCP);
}

void TmySocket::Start() {
  inputLimit = kStreamMax;
  input = new TmyStream(kStreamInitial, kStreamMax);
  output = new TmyStream(kStreamInitial, kStreamMax);
  RegisterTypeId(this, 77, "Socket");
  WSADATA data;
  WSAStartup(MAKEWORD(1, 0), &data);
}

TmySocket::~TmySocket() {
  // Every call still watching the object learns that it is gone.
  for (LifeGuard* guard = lifeGuards; guard; guard = guard->outer) guard->dead = true;
  LeaveTurns();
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
  closeWaiting = 0;
  buffered = 1;
}

LRESULT TmySocket::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgSocket && sock != INVALID_SOCKET && SOCKET(wParam) == sock) {
    const int event = WSAGETSELECTEVENT(lParam);
    // A read comes again as soon as the system has more, so a steady
    // sender would hold the thread as a storm of accepts or closes does.
    if (event == FD_ACCEPT || event == FD_CLOSE || event == FD_READ) {
      if (event == FD_CLOSE) closeWaiting = 1;
      if (TakeTurn(this, lParam)) TimedNotify(lParam);
      return 0;
    }
    Notify(lParam);
    return 0;
  }
  if (message == kMsgSocketLookup) {
    DoOnGetHost(wParam, lParam);
    return 0;
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}

void TmySocket::Notify(LPARAM lParam) {
  if (sock == INVALID_SOCKET) return;
  {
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
  }
}

int TmySocket::ReceiveWaiting(unsigned waiting) {
  const unsigned limit = std::min(inputLimit, input->GetMaxSize());
  const unsigned held = input->GetSize();
  unsigned chunk = held < limit ? std::min(waiting, limit - held) : 0;
  if (chunk == 0) return 0;
  // Straight into the stream's free room, no copy on the way.
  char* into = reinterpret_cast<char*>(input->LockWrite(chunk));
  chunk = std::min(chunk, input->GetFree());
  int got = recv(sock, into, int(chunk), 0);
  input->UnlockWrite(got > 0 ? unsigned(got) : 0);
  return got;
}

void TmySocket::PostRead() {
  if (sock == INVALID_SOCKET || readPosted) return;
  readPosted = 1;
  // The posted read takes its turn with the others when it comes.
  PostMessageA(GetHandle(), kMsgSocket, sock, FD_READ);
}

void TmySocket::SetInputLimit(unsigned bytes) {
  const unsigned before = inputLimit;
  inputLimit = std::max(1u, std::min(bytes, kStreamMax));
  // A read held back for the old limit may go on under a higher one.
  if (inputLimit > before && readHeld) {
    readHeld = 0;
    PostRead();
  }
}

bool TmySocket::IsEnding(bool askSystem) {
  if (sock == INVALID_SOCKET || closeWaiting) return true;
  if (!askSystem) return false;
  // The system may hold the peer's end while its notification is still on
  // its way behind others; a look at the first unread byte tells.
  char first;
  const int got = recv(sock, &first, 1, MSG_PEEK);
  if (got == 0) return true;
  return got == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK;
}

void TmySocket::ReadNotification(int error) {
  const int posted = readPosted;
  readPosted = 0;
  u_long waiting = 0;
  if (ioctlsocket(sock, FIONREAD, &waiting) != 0) return;
  if (waiting == 0) {
    // Nothing new from the system, but the owner left input for a later
    // turn (PostRead): it gets the notification for what waits.
    if (posted && input->GetSize()) DoOnRead(error);
    return;
  }
  readHeld = 0;
  int got = ReceiveWaiting(unsigned(waiting));
  TraceDebug(this, 0, "Socket has received %d/%d bytes", got, int(waiting));
  unsigned held = input->GetSize();
  {
    LifeGuard guard(this);
    DoOnRead(error);
    if (guard.dead) return;
  }
  if (got >= int(waiting) || sock == INVALID_SOCKET) return;
  // The rest is read on a later turn, once the owner had the chance to take
  // data. A turn in which nothing came in and nothing was taken would only
  // repeat itself for ever: the rest then waits until Receive makes room.
  if (got > 0 || input->GetSize() < held) PostRead();
  else readHeld = 1;
}

bool TmySocket::SendQueued() {
  while (output->GetSize()) {
    unsigned n = output->GetSize();
    int sent = SendBytes(sock, reinterpret_cast<const char*>(output->LockRead()), int(n));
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
  closeWaiting = 1;
  for (;;) {
    u_long waiting = 0;
    if (ioctlsocket(sock, FIONREAD, &waiting) != 0) waiting = 0;
    // What the owner left for a later turn is read as well as what the
    // system still holds.
    int got = waiting ? ReceiveWaiting(unsigned(waiting)) : 0;
    unsigned held = input->GetSize();
    if (waiting == 0 && held == 0) break;
    readPosted = 0;
    LifeGuard guard(this);
    DoOnRead(error);
    // A handler that deleted or closed the socket has ended it already.
    if (guard.dead || sock == INVALID_SOCKET) return;
    if (readPosted) {
      // The owner takes the rest on later turns (PostRead): the close
      // comes after them.
      const LPARAM close = WSAMAKESELECTREPLY(FD_CLOSE, error);
      if (TakeTurn(this, close)) PostMessageA(GetHandle(), kMsgSocket, sock, close);
      return;
    }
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
    int sent = SendBytes(sock, data + done, int(bytes - done));
    if (sent == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (done == 0) return 0;
      // The connection is gone with the rest unsent: the caller relies on
      // whole sends, so the block failed.
      if (error != WSAEWOULDBLOCK) return 0;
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
  if (input->Read(buffer, bytes, remove != 0) < 0) return 0;
  if (remove && bytes && readHeld && sock != INVALID_SOCKET) {
    // There is room again for what the system still holds.
    readHeld = 0;
    PostRead();
  }
  return 1;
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
  // A cancelled look-up may still write its answer into the buffer: Wine's
  // cancel does not stop the look-up, which goes on and writes the host
  // entry later. So a buffer handed out stays allocated, never freed or
  // reused: a small leak instead of a write into freed memory.
  WSACancelAsyncRequest(lookupTask);
  lookupTask = nullptr;
  lookupBuffer = nullptr;
}

void TmyClientSocket::EndLookup() {
  lookupTask = nullptr;
  ReleaseLookupBuffer(lookupBuffer);
  lookupBuffer = nullptr;
}

char* TmyClientSocket::NewLookupBuffer(unsigned size) {
  return gLookupSeam ? gLookupSeam->allocate(gLookupSeam->context, size) : static_cast<char*>(malloc(size));
}

int TmyClientSocket::Connect(TmyString host, int newPort) {
  RegisterTypeId(this, 78, "ClientSocket");
  if (sock == INVALID_SOCKET) return 0;
  AbandonLookup();
  EndLookup();
  hostName = host;
  port = uint16_t(newPort);
  lookupBuffer = NewLookupBuffer(MAXGETHOSTSTRUCT);
  lookupTask = lookupBuffer ? GetHostByNameAsync(hostName, lookupBuffer, MAXGETHOSTSTRUCT) : nullptr;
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
    ReleaseLookupBuffer(lookupBuffer);
    lookupBuffer = NewLookupBuffer(unsigned(size));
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

namespace {

// Timer 1 bounds each wait of a request, timer 2 the whole request.
constexpr UINT kWaitTimer = 1;
constexpr UINT kRequestTimer = 2;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A length of the answer: digits in the given base with blanks around,
// nothing else (no sign), and after the digits, when `extension` is set, a
// ';' that starts what is ignored. 1 when it parses and is at most `most`,
// 0 when it parses but is larger, -1 when it does not parse.
int ParseLength(const char* text, unsigned length, int base, bool extension, unsigned most, unsigned& value) {
  unsigned i = 0;
  while (i < length && IsBlank(text[i])) ++i;
  uint64_t v = 0;
  unsigned digits = 0;
  for (; i < length; ++i, ++digits) {
    int d = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (d < 0) break;
    // Beyond the bound the digits are still checked, the value is not grown.
    if (v <= most) v = v * unsigned(base) + unsigned(d);
  }
  while (i < length && IsBlank(text[i])) ++i;
  bool ends = i == length || (extension && text[i] == ';');
  if (digits == 0 || !ends) return -1;
  if (v > most) return 0;
  value = unsigned(v);
  return 1;
}

}  // namespace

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
  // Each request starts clean, whatever the one before left behind.
  headerExpected = 0;
  scanned = 0;
  remaining = 0;
  chunked = 0;
  chunkEndDue = 0;
  readUntilClose = 0;
  headerLines.Clear();
  body.Clear();
  input->Clear();
  SetTimer(kWaitTimer, UINT(timeout));
  int64_t limit = int64_t(timeout) * kRequestLimitFactor;
  SetTimer(kRequestTimer, UINT(std::min<int64_t>(limit, USER_TIMER_MAXIMUM)));
  TraceDebug(this, 0, "Connecting to %s %s", host.GetText(), path.GetText());
  int started = Connect(host, serverPort);
  if (!started) {
    KillTimer(kWaitTimer);
    KillTimer(kRequestTimer);
  }
  return started;
}

LRESULT TmyHttpSocket::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && (wParam == kWaitTimer || wParam == kRequestTimer)) {
    KillTimer(kWaitTimer);
    if (wParam == kRequestTimer) KillTimer(kRequestTimer);
    LifeGuard guard(this);
    DoOnTimeout();
    if (guard.dead) return 0;
  }
  return TmySocket::WndProc(message, wParam, lParam);
}

void TmyHttpSocket::DoOnConnect(int error) {
  KillTimer(kWaitTimer);
  {
    LifeGuard guard(this);
    TmyClientSocket::DoOnConnect(error);
    if (guard.dead || error) return;  // the socket may be gone
  }
  TmyString request = TmyString("GET ") + path + " HTTP/1.1\r\nHost: " + host +
                      "\r\nConnection: close\r\nUser-Agent: vuZEZ\r\n" + extra + "\r\n";
  Send(request.GetText(), request.GetLength(), 0);
  headerExpected = 1;
  scanned = 0;
  headerLines.Clear();
  body.Clear();
  chunked = 0;
  chunkEndDue = 0;
  // The whole header has this one bound: its bytes do not extend it.
  SetTimer(kWaitTimer, UINT(timeout));
}

void TmyHttpSocket::DoOnClose(int error) {
  KillTimer(kWaitTimer);
  KillTimer(kRequestTimer);
  // Without a declared length the body ends with the connection, when the
  // server closed it in order; a broken connection cut the body short.
  if (readUntilClose) {
    readUntilClose = 0;
    if (error == 0) {
      LifeGuard guard(this);
      DoOnDone();
      if (guard.dead) return;
    }
  }
  TmySocket::DoOnClose(error);
}

void TmyHttpSocket::DoOnDone() {
  KillTimer(kWaitTimer);
  KillTimer(kRequestTimer);
  OnDone.Invoke(this);
}

void TmyHttpSocket::DoOnTimeout() {
  TraceDebug(this, 0, "DoOnTimeout HTTP socket");
  KillTimer(kWaitTimer);
  OnTimeout.Invoke(this);
}

void TmyHttpSocket::DoOnData() { OnData.Invoke(this); }

void TmyHttpSocket::Finish(const char* trace) {
  TraceDebug(this, 0, "%s", trace);
  readUntilClose = 0;
  CloseSocket();
  DoOnDone();  // last: a handler may delete the socket
}

void TmyHttpSocket::Fail(unsigned short error, const char* trace) {
  TraceDebug(this, 0, "%s, err=%d", trace, int(error));
  readUntilClose = 0;
  headerExpected = 0;
  CloseSocket();
  DoOnClose(error);  // last: a handler may delete the socket
}

void TmyHttpSocket::DoOnRead(int error) {
  LifeGuard guard(this);
  Pass pass;
  do pass = ReadPass(error);
  while (pass == Pass::Again);
  if (guard.dead || pass == Pass::Over || sock == INVALID_SOCKET) return;
  // Each wait for more has its bound; the header's runs from the connection.
  if (!headerExpected) SetTimer(kWaitTimer, UINT(timeout));
  if (pass == Pass::Data) DoOnData();  // last: a handler may delete the socket
}

bool TmyHttpSocket::TakeLength(const char* text, unsigned length, bool chunkSize, unsigned& value) {
  int parsed = ParseLength(text, length, chunkSize ? 16 : 10, chunkSize, body.GetMaxSize() - body.GetSize(), value);
  if (parsed > 0) return true;
  if (parsed < 0) Fail(kHttpErrorMalformed, chunkSize ? "HTTP chunk size refused" : "HTTP length refused");
  else Fail(kHttpErrorTooLarge, "HTTP body too long");
  return false;
}

TmyHttpSocket::Pass TmyHttpSocket::ParseHeader(const TmyString& text) {
  headerExpected = 0;
  scanned = 0;
  headerLines.AddText(text.GetText(), text.GetLength());
  if (headerLines.GetCount() > 0 && headerLines.GetString(0)->Find("100 Continue", 12, 0) >= 0) {
    headerLines.Clear();
    headerExpected = 1;
    // The server answered: the next header gets a bound of its own.
    SetTimer(kWaitTimer, UINT(timeout));
    return Pass::Again;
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
      unsigned length = 0;
      if (!TakeLength(t + 15, line.GetLength() - 15, false, length)) return Pass::Over;
      remaining = int(length);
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
    return Pass::Over;
  }
  return Pass::Again;
}

TmyHttpSocket::Pass TmyHttpSocket::ChunkBoundary(const char* in, unsigned n) {
  if (chunkEndDue) {
    // A chunk's data end with CR LF (a bare LF is taken too).
    unsigned ending = in[0] == '\n' ? 1 : (in[0] == '\r' && n >= 2 && in[1] == '\n' ? 2 : 0);
    if (ending == 0 && !(in[0] == '\r' && n == 1)) {
      input->UnlockRead(0);
      Fail(kHttpErrorMalformed, "HTTP chunk not ended");
      return Pass::Over;
    }
    input->UnlockRead(ending);
    if (ending == 0) return Pass::Wait;
    chunkEndDue = 0;
    return Pass::Again;
  }
  // As for the header, only what came in since the last pass is searched.
  unsigned scan = std::min(n, kChunkLineMax + 1);
  unsigned lf = scanned > scan ? 0 : scanned;
  while (lf < scan && in[lf] != '\n') ++lf;
  if (lf >= scan) {
    scanned = scan;
    input->UnlockRead(0);
    if (n > kChunkLineMax) {
      Fail(kHttpErrorTooLarge, "HTTP chunk size line too long");
      return Pass::Over;
    }
    return Pass::Wait;
  }
  scanned = 0;
  unsigned lineEnd = lf > 0 && in[lf - 1] == '\r' ? lf - 1 : lf;
  TmyString line(in, int(lineEnd));
  input->UnlockRead(lf + 1);
  unsigned size = 0;
  if (!TakeLength(line.GetText(), line.GetLength(), true, size)) return Pass::Over;
  remaining = int(size);
  TraceDebug(this, 0, "Chunk length: %x [%d/%d]", size, int(lf), int(n));
  if (remaining != 0) return Pass::Again;
  Finish("Transfer chunked finished");
  return Pass::Over;
}

TmyHttpSocket::Pass TmyHttpSocket::ReadPass(int& error) {
  {
    LifeGuard guard(this);
    TmySocket::DoOnRead(error);
    if (guard.dead) return Pass::Over;
  }
  if (sock == INVALID_SOCKET) return Pass::Over;
  unsigned n = unsigned(GetInputSize());
  TraceDebug(this, 0, "HTTP DoOnRead %d B (header=%d, Length=%d)", int(n), headerExpected, remaining);
  if (n == 0) return Pass::Wait;
  const char* in = reinterpret_cast<const char*>(input->LockRead());
  if (headerExpected) {
    // Only what came in since the last pass is searched, and no further
    // than the bound.
    unsigned scan = std::min(n, kHeaderMax);
    if (scanned > n) scanned = 0;  // the owner took input meanwhile
    int end = -1;
    for (unsigned i = std::max(3u, scanned); i < scan && end < 0; ++i) {
      if (in[i] == '\n' && ((in[i - 1] == '\r' && in[i - 2] == '\n' && in[i - 3] == '\r') || in[i - 1] == '\n'))
        end = int(i);
    }
    if (end < 0) {
      scanned = scan;
      input->UnlockRead(0);
      if (n >= kHeaderMax) {
        Fail(kHttpErrorTooLarge, "HTTP header too long");
        return Pass::Over;
      }
      return Pass::Data;
    }
    TmyString text(in, end + 1);
    input->UnlockRead(unsigned(end) + 1);
    return ParseHeader(text);
  }
  if (chunked && remaining == 0) return ChunkBoundary(in, n);
  unsigned take = std::min(n, unsigned(remaining));
  if (uint64_t(body.GetSize()) + take > body.GetMaxSize()) {
    input->UnlockRead(0);
    Fail(kHttpErrorTooLarge, "HTTP body too long");
    return Pass::Over;
  }
  body.Write(in, take);
  input->UnlockRead(take);
  if (remaining >= 0) remaining -= int(take);
  if (remaining == 0 && !chunked) {
    Finish("Transfer length finished");
    return Pass::Over;
  }
  if (remaining == 0) chunkEndDue = 1;
  if (GetInputSize() > 0) {
    error = 0;
    return Pass::Again;
  }
  return Pass::Data;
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
  if (waiting >= 100000000) return 0;
  // An empty datagram shows as nothing waiting, and the system reports
  // nothing more until it is read: so it is read (and dropped) with room
  // for any datagram, in case one came in meanwhile.
  if (waiting == 0) waiting = kDatagramMax;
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
