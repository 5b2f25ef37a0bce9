// What a network link needs of its socket, behind a small interface: the
// link runs on the window framework's TCP sockets through TK418RMT_WinSocket
// and, in tests and benchmarks, on an in-memory socket with the same rules
// (a packet is taken whole or not at all; bytes wait in the input until
// taken). Notifications arrive on the thread that owns the socket.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "myevent.h"

class TmySocket;

class TK418RMT_Socket {
public:
  virtual ~TK418RMT_Socket() = default;

  virtual void SetBuffered(bool on) = 0;
  // False when fewer than `bytes` are waiting; else copies them (buffer may
  // be null) and takes them when `remove` is set.
  virtual bool Receive(void* buffer, unsigned bytes, bool remove) = 0;
  virtual unsigned GetInputSize() = 0;
  // True when the whole block was taken, false when nothing was. A
  // zero-length send only tells the socket that a round ended.
  virtual bool Send(const void* data, unsigned bytes, bool noPost) = 0;
  virtual uint32_t GetRemoteAddress() = 0;
  virtual uint16_t GetRemotePort() = 0;
  // Starts the reverse look-up into buffer; null when refused.
  virtual HANDLE GetRemoteNameAsync(char* buffer, int size) = 0;
  // Stops a pending look-up, so that its buffer can go.
  virtual void CancelRemoteName(HANDLE task) = 0;
  virtual bool IsWriteWaiting() = 0;
  virtual unsigned GetOutputFree() = 0;
  // Ends sending (a refused peer's notice is the last it gets).
  virtual void ShutdownSend() = 0;
  // Another read notification on a later turn of the message loop, for
  // what the owner left in the input this time.
  virtual void RequestRead() = 0;
  // Bytes are taken from the system only while the input holds fewer than
  // this; the rest waits there and holds the sender back.
  virtual void SetInputLimit(unsigned) {}
  // The connection is closed or its close is on its way (askSystem: the
  // system is asked as well, a call into it).
  virtual bool IsEnding(bool) { return false; }

  TmyEvent<void(TK418RMT_Socket* sender, unsigned bytesWaiting)> OnRead;
  TmyEvent<void(TK418RMT_Socket* sender)> OnWrite;
  TmyEvent<void(TK418RMT_Socket* sender, int error)> OnClose;
  TmyEvent<void(TK418RMT_Socket* sender, WPARAM task, LPARAM status)> OnGetHost;
};

// The link's socket on a connected TCP socket of the window framework,
// which it owns.
class TK418RMT_WinSocket : public TK418RMT_Socket {
public:
  explicit TK418RMT_WinSocket(TmySocket* socket);
  ~TK418RMT_WinSocket() override;
  TK418RMT_WinSocket(const TK418RMT_WinSocket&) = delete;
  TK418RMT_WinSocket& operator=(const TK418RMT_WinSocket&) = delete;

  void SetBuffered(bool on) override;
  bool Receive(void* buffer, unsigned bytes, bool remove) override;
  unsigned GetInputSize() override;
  bool Send(const void* data, unsigned bytes, bool noPost) override;
  uint32_t GetRemoteAddress() override;
  uint16_t GetRemotePort() override;
  HANDLE GetRemoteNameAsync(char* buffer, int size) override;
  void CancelRemoteName(HANDLE task) override;
  bool IsWriteWaiting() override;
  unsigned GetOutputFree() override;
  void ShutdownSend() override;
  void RequestRead() override;
  void SetInputLimit(unsigned bytes) override;
  bool IsEnding(bool askSystem) override;

  TmySocket* GetSocket() const { return socket; }
  // Framework sockets that links and refusals hold now, process-wide.
  static int GetLiveCount();

private:
  void Read(TmySocket* sender, int bytesWaiting);
  void Write(TmySocket* sender);
  void Closed(TmySocket* sender, unsigned short error);
  void Host(TmySocket* sender, WPARAM task, LPARAM status);

  TmySocket* socket;
};
