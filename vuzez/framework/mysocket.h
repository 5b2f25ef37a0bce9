// Window-message sockets: TmySocket (a non-blocking IPv4 socket whose
// network events arrive as messages of its hidden window, on the thread that
// created it) and its TCP client, TCP server, one-request HTTP client and
// UDP classes. Received bytes collect in an input stream; output goes to the
// system at once (direct) or through an output stream (buffered).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "mycomponent.h"
#include "myevent.h"
#include "mystream.h"
#include "mystring.h"
#include "mystringlist.h"

// Messages of the socket window.
enum : UINT {
  kMsgSocket = 1024,        // wParam the socket, lParam low word the FD_ event, high word its error
  kMsgSocketLookup = 1025,  // wParam the task, lParam high word the error, low word the size needed
};

// The errors with which an HTTP answer that cannot be taken ends its
// request through OnClose (the socket closed first).
enum : unsigned short {
  kHttpErrorTooLarge = 10040,   // WSAEMSGSIZE: a header, chunk-size line or body past its bound
  kHttpErrorMalformed = 12152,  // ERROR_HTTP_INVALID_SERVER_RESPONSE: a length or chunk framing that does not parse
};

// Test seams. The system's send, through which every socket sends (null:
// the system's own); where client look-up buffers come from and go back
// to (null: the heap), so a test can see what becomes of them.
using TmySocketSendFunction = int(WSAAPI*)(SOCKET s, const char* data, int length, int flags);
void SetSocketSendFunction(TmySocketSendFunction send);
struct TmyLookupBufferSeam {
  void* context;
  char* (*allocate)(void* context, unsigned size);
  void (*release)(void* context, char* buffer);
};
void SetLookupBufferSeam(const TmyLookupBufferSeam* seam);
// The blocking reverse look-up behind GetRemoteName, GetLocalName and
// LookUpHostName: the host name of an IPv4 address in host byte order, ""
// when unknown (null: the system's resolver). Tests give a slow one.
using TmyReverseLookupFunction = TmyString (*)(uint32_t address);
void SetReverseLookupFunction(TmyReverseLookupFunction lookup);
// The forward look-up in the system resolver's place: the IPv4 addresses
// of a host name in host byte order, none when unknown (null: the
// system's). A look-up started for another thread reads it where it starts
// and hands it to LookUpHostAddresses. Tests give a slow one.
using TmyForwardLookupFunction = std::vector<uint32_t> (*)(const char* name);
void SetForwardLookupFunction(TmyForwardLookupFunction lookup);
TmyForwardLookupFunction GetForwardLookupFunction();

class TmySocket : public TmyComponent {
public:
  TmySocket(int type, int protocol);
  // Adopts an accepted connection.
  explicit TmySocket(SOCKET s);
  ~TmySocket() override;

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The notifications; the first five take the error of the event.
  virtual void DoOnConnect(int error);
  virtual void DoOnClose(int error);
  virtual void DoOnWrite(int error);
  virtual void DoOnRead(int error);
  virtual void DoOnAccept(int error);
  virtual void DoOnGetHost(WPARAM taskHandle, LPARAM status);

  // s != 0 adopts s, s == 0 creates an AF_INET socket; either way the one
  // held so far is closed, and the new one reports to the own window.
  void AttachSocket(SOCKET s, int type, int protocol);
  void SetBuffered(int on) { buffered = on; }
  // 1 when the bytes were taken, 0 when refused. Buffered: queued (all or
  // nothing, at most 16 MB waiting) and sent from the message loop. Direct:
  // sent at once; what the system does not take yet is kept in order and
  // sent at its next write notification (IsWriteWaiting is then set). A
  // direct send that fails on the way, after a part went, is 0 as well.
  int Send(const char* data, unsigned bytes, int noPost);
  // 0 when fewer than `bytes` are waiting; else copies them (unless buffer
  // is null), removes them when `remove` is set, and returns 1. Taking data
  // from a full input stream resumes the reading held back for the room.
  int Receive(void* buffer, unsigned bytes, int remove);
  int GetInputSize() { return int(input->GetSize()); }
  SOCKET GetSocket() const { return sock; }
  int IsWriteWaiting() const { return writeWait; }
  unsigned GetOutputFree() { return output->GetMaxSize() - output->GetSize(); }
  // Host byte order; 0 when the system cannot tell.
  uint32_t GetRemoteAddress();
  uint16_t GetRemotePort();
  uint32_t GetLocalAddress();
  // Blocking reverse look-ups; "" when they fail. They wait on the
  // resolver: never call them on a thread that must stay responsive.
  TmyString GetRemoteName();
  TmyString GetLocalName();
  // The same for an address (host byte order); any thread.
  static TmyString LookUpHostName(uint32_t address);
  // Blocking forward look-up of a name's IPv4 addresses (host byte order),
  // through `lookup` when given, else the system's; any thread but one
  // that must stay responsive.
  static std::vector<uint32_t> LookUpHostAddresses(const char* name, TmyForwardLookupFunction lookup);
  // Asynchronous look-ups answered through DoOnGetHost; null when refused.
  HANDLE GetHostByNameAsync(TmyString name, char* buffer, int size);
  HANDLE GetRemoteNameAsync(char* buffer, int size);
  // Dispatches every message waiting for the own window.
  int ProcessMessages();
  // Asks for another read notification on a later turn of the message
  // loop, for an owner that took only part of the input this time.
  void PostRead();
  // The socket takes bytes from the system only while its input holds
  // fewer than `bytes` (at least 1; at most the stream's 16 MB, the
  // default): what waits beyond stays in the system, whose flow control
  // holds a faster sender back until the owner has taken what it has.
  void SetInputLimit(unsigned bytes);
  // The connection is over or about to be: closed, its close notification
  // waiting for a turn, or (with askSystem, a call into the system) the
  // peer's end or reset already with the system and nothing unread.
  bool IsEnding(bool askSystem);

  TmyEvent<void(TmySocket* sender)> OnWrite;
  // A handler of any event may delete the socket.
  TmyEvent<void(TmySocket* sender, int bytesWaiting)> OnRead;
  TmyEvent<void(TmySocket* sender, unsigned short error)> OnClose;
  TmyEvent<void(TmySocket* sender, WPARAM taskHandle, LPARAM status)> OnGetHost;

protected:
  // Watches the object across a call that may delete it (a handler may):
  // `dead` is set when it did, and then nothing of it may be touched.
  class LifeGuard {
  public:
    explicit LifeGuard(TmySocket* watched) : socket(watched), outer(watched->lifeGuards) { watched->lifeGuards = this; }
    ~LifeGuard() {
      if (!dead) socket->lifeGuards = outer;
    }
    LifeGuard(const LifeGuard&) = delete;
    LifeGuard& operator=(const LifeGuard&) = delete;
    bool dead = false;

  private:
    friend class TmySocket;
    TmySocket* socket;
    LifeGuard* outer;
  };

  // shutdown, closesocket, marked closed.
  void CloseSocket();

  TmyStream* input;   // received, not yet taken
  TmyStream* output;  // waiting to be sent
  SOCKET sock;        // INVALID_SOCKET when closed
  int writeWait;      // a write notification of the system is expected
  int buffered;

private:
  LifeGuard* lifeGuards = nullptr;  // the innermost call watching the object
  // A read notification found the input stream full and its owner taking
  // nothing: it waits for Receive to make room instead of posting itself.
  int readHeld = 0;
  // PostRead's notification is on its way (one at a time).
  int readPosted = 0;
  // A close notification came and is not carried out yet.
  int closeWaiting = 0;
  unsigned inputLimit;

  void Start();
  // The notification of a socket message (lParam: the event and its error).
  void Notify(LPARAM lParam);
  // Whether a costly notification may run now, in the thread's current
  // turn; when not, it waits for a later turn (handed out by TurnTimer).
  static bool TakeTurn(TmySocket* socket, LPARAM event);
  static void CALLBACK TurnTimer(HWND, UINT, UINT_PTR, DWORD);
  static bool HasTurnLeft();
  // Notify, its time counted against the turn.
  void TimedNotify(LPARAM lParam);
  // Drops the notifications this socket still has waiting for a turn.
  void LeaveTurns();
  int turnsWaiting = 0;
  // Receives up to `waiting` bytes into the free room of the input stream:
  // the recv result (0 when there is no room).
  int ReceiveWaiting(unsigned waiting);
  void ReadNotification(int error);
  void WriteNotification(int error);
  void CloseNotification(int error);
  // Sends the output stream until it is empty or the system takes no more;
  // false when the system refused with an error other than "would block".
  bool SendQueued();
};

class TmyClientSocket : public TmySocket {
public:
  TmyClientSocket();
  // Cancels a look-up still running before its buffer goes.
  ~TmyClientSocket() override;

  // Looks the host up and connects when the answer comes (OnConnect, or
  // OnClose with 9701 when the look-up fails, 11004 when connect fails at
  // once, the system's error when the connection is refused). 0 when the
  // socket is closed or the look-up cannot be started.
  int Connect(TmyString host, int port);
  void DoOnConnect(int error) override;
  void DoOnGetHost(WPARAM taskHandle, LPARAM status) override;

  TmyEvent<void(TmySocket* sender)> OnConnect;

protected:
  void EndLookup();
  // Cancels a look-up under way and lets its buffer go without freeing it.
  void AbandonLookup();
  // A look-up buffer from the heap or the test seam; null when none.
  static char* NewLookupBuffer(unsigned size);

  HANDLE lookupTask;
  char* lookupBuffer;
  uint16_t port;  // host byte order
  TmyString hostName;
};

class TmyServerSocket : public TmySocket {
public:
  TmyServerSocket();
  ~TmyServerSocket() override;

  // Binds every local address at the port and listens; 0 (and the socket
  // closed) on failure.
  int Listen(int port);
  // The accepted connection as a new socket object, owned by the caller;
  // already closed when accept failed.
  TmySocket* Accept();
  void DoOnAccept(int error) override;

  TmyEvent<void(TmySocket* sender)> OnAccept;
};

// One HTTP/1.1 GET: the answer's header lines and body, by declared length,
// by chunks or until the server closes. Every wait of a request is bounded
// by the time-out (the header, all of it, from the connection; then each
// read), the whole request by kRequestLimitFactor time-outs; either fires
// OnTimeout and leaves the connection open. An answer past its bounds (the
// header 64 KB, a chunk-size line 4 KB, the body 16 MB) or whose lengths
// or framing do not parse ends the request: the socket closes and OnClose
// reports kHttpErrorTooLarge or kHttpErrorMalformed. Each Get starts clean,
// and any handler may delete the socket.
class TmyHttpSocket : public TmyClientSocket {
public:
  explicit TmyHttpSocket(int timeoutMs);
  ~TmyHttpSocket() override;

  // extraHeaders: complete lines, each ending in CR LF.
  int Get(TmyString host, TmyString path, TmyString extraHeaders);

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DoOnConnect(int error) override;
  void DoOnClose(int error) override;
  void DoOnRead(int error) override;
  virtual void DoOnDone();
  virtual void DoOnTimeout();
  virtual void DoOnData();

  TmyStringList* GetHeaderLines() { return &headerLines; }
  TmyStream* GetBody() { return &body; }

  TmyEvent<void(TmySocket* sender)> OnData;
  TmyEvent<void(TmySocket* sender)> OnTimeout;
  TmyEvent<void(TmySocket* sender)> OnDone;

  static constexpr unsigned kHeaderMax = 0x10000;
  static constexpr unsigned kChunkLineMax = 0x1000;
  static constexpr int kRequestLimitFactor = 20;

protected:
  // The server's port; HTTP's own unless a test serves elsewhere.
  int serverPort = 80;

private:
  // What a pass over the input leaves to do: another pass; wait for more
  // (telling the owner of the progress); wait for more (nothing to tell);
  // nothing, the request is over (done, refused, or the socket deleted).
  enum class Pass { Again, Data, Wait, Over };
  Pass ReadPass(int& error);
  Pass ParseHeader(const TmyString& text);
  Pass ChunkBoundary(const char* in, unsigned n);
  // Reads a declared length (decimal) or a chunk size (hex, an extension
  // may follow); false when it ended the request instead: it does not
  // parse, or the body would not fit the body stream.
  bool TakeLength(const char* text, unsigned length, bool chunkSize, unsigned& value);
  // Ends the request with its body: the socket closed, then OnDone.
  void Finish(const char* trace);
  // Ends the request with an error: the socket closed, then OnClose.
  void Fail(unsigned short error, const char* trace);

  int headerExpected;
  int timeout;
  int remaining;  // -1: not declared, read until the server closes
  TmyString extra;
  TmyString host;
  TmyString path;
  TmyStringList headerLines;
  TmyStream body;
  int chunked;
  int readUntilClose;
  unsigned scanned = 0;  // input bytes already searched for the end of the header or chunk-size line
  int chunkEndDue = 0;         // the CR LF behind a chunk's data is still to come
};

class TmyUDP : public TmySocket {
public:
  TmyUDP(int port, int reuseAddress);
  ~TmyUDP() override;

  // Address and port in host byte order; 1 when the system took it.
  int SendTo(const char* data, int length, unsigned address, unsigned port);
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void DoOnReceive(const char* data, int length, uint32_t address, uint16_t port);

  // Each datagram once, with its sender in host byte order.
  TmyEvent<void(TmySocket* sender, const char* data, int length, uint32_t address, uint16_t port)> OnReceive;
};
