// Window-message sockets: TmySocket (a non-blocking IPv4 socket whose
// network events arrive as messages of its hidden window, on the thread that
// created it) and its TCP client, TCP server, one-request HTTP client and
// UDP classes. Received bytes collect in an input stream; output goes to the
// system at once (direct) or through an output stream (buffered).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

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
  // sent at its next write notification (IsWriteWaiting is then set).
  int Send(const char* data, unsigned bytes, int noPost);
  // 0 when fewer than `bytes` are waiting; else copies them (unless buffer
  // is null), removes them when `remove` is set, and returns 1.
  int Receive(void* buffer, unsigned bytes, int remove);
  int GetInputSize() { return int(input->GetSize()); }
  SOCKET GetSocket() const { return sock; }
  int IsWriteWaiting() const { return writeWait; }
  unsigned GetOutputFree() { return output->GetMaxSize() - output->GetSize(); }
  // Host byte order; 0 when the system cannot tell.
  uint32_t GetRemoteAddress();
  uint16_t GetRemotePort();
  uint32_t GetLocalAddress();
  // Blocking reverse look-ups; "" when they fail.
  TmyString GetRemoteName();
  TmyString GetLocalName();
  // Asynchronous look-ups answered through DoOnGetHost; null when refused.
  HANDLE GetHostByNameAsync(TmyString name, char* buffer, int size);
  HANDLE GetRemoteNameAsync(char* buffer, int size);
  // Dispatches every message waiting for the own window.
  int ProcessMessages();

  TmyEvent<void(TmySocket* sender)> OnWrite;
  TmyEvent<void(TmySocket* sender, int bytesWaiting)> OnRead;
  // A handler may delete the socket.
  TmyEvent<void(TmySocket* sender, unsigned short error)> OnClose;
  TmyEvent<void(TmySocket* sender, WPARAM taskHandle, LPARAM status)> OnGetHost;

protected:
  // shutdown, closesocket, marked closed.
  void CloseSocket();

  TmyStream* input;   // received, not yet taken
  TmyStream* output;  // waiting to be sent
  SOCKET sock;        // INVALID_SOCKET when closed
  int writeWait;      // a write notification of the system is expected
  int buffered;

private:
  void Start();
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
// by chunks or until the server closes. A time-out fires OnTimeout and
// leaves the connection open.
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

protected:
  // The server's port; HTTP's own unless a test serves elsewhere.
  int serverPort = 80;

private:
  // One pass over the input; true when another pass is due.
  bool ReadPass(int& error);
  // Takes the complete header text; true when another pass is due.
  bool ParseHeader(const TmyString& text);
  void Finish(const char* trace);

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
