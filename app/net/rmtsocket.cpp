// The link's socket on the window framework's TCP sockets.
#include "rmtsocket.h"

#include <atomic>

#include "mysocket.h"

namespace {
// Atomic, so the count stays right whichever thread makes, deletes or counts sockets.
std::atomic<int> gLiveSockets{0};
}

int TK418RMT_WinSocket::GetLiveCount() { return gLiveSockets.load(); }

// Takes ownership of the socket and binds its four notifications to the private methods below. The
// bindings hold a plain this pointer, so this object must live as long as the socket can notify.
TK418RMT_WinSocket::TK418RMT_WinSocket(TmySocket* socket) : socket(socket) {
  ++gLiveSockets;
  socket->OnRead.Bind(&TK418RMT_WinSocket::Read, this);
  socket->OnWrite.Bind(&TK418RMT_WinSocket::Write, this);
  socket->OnClose.Bind(&TK418RMT_WinSocket::Closed, this);
  socket->OnGetHost.Bind(&TK418RMT_WinSocket::Host, this);
}

TK418RMT_WinSocket::~TK418RMT_WinSocket() {
  --gLiveSockets;
  // Deleting the socket here ends the ownership taken in the constructor; nobody else may delete
  // it.
  delete socket;
}

void TK418RMT_WinSocket::SetBuffered(bool on) { socket->SetBuffered(on ? 1 : 0); }
bool TK418RMT_WinSocket::Receive(void* buffer, unsigned bytes, bool remove) {
  return socket->Receive(buffer, bytes, remove ? 1 : 0) != 0;
}
unsigned TK418RMT_WinSocket::GetInputSize() { return unsigned(socket->GetInputSize()); }
// A refused block returns at once, without asking for a write notification. With noPost set the
// caller gets none from here either, and a zero-length send is left out by the test on bytes.
bool TK418RMT_WinSocket::Send(const void* data, unsigned bytes, bool noPost) {
  if (!socket->Send(static_cast<const char*>(data), bytes, noPost ? 1 : 0)) return false;
  // Direct sending posts nothing: a round's last packet that the system
  // took at once would leave the rest of the queue waiting for a write
  // notification that never comes. Ask for one, as buffered sending does.
  if (bytes && !noPost && !socket->IsWriteWaiting())
    PostMessageA(socket->GetHandle(), kMsgSocket, socket->GetSocket(), FD_WRITE);
  return true;
}
uint32_t TK418RMT_WinSocket::GetRemoteAddress() { return socket->GetRemoteAddress(); }
uint16_t TK418RMT_WinSocket::GetRemotePort() { return socket->GetRemotePort(); }
HANDLE TK418RMT_WinSocket::GetRemoteNameAsync(char* buffer, int size) { return socket->GetRemoteNameAsync(buffer, size); }
// A null task, which is what a refused look-up returned, is ignored.
void TK418RMT_WinSocket::CancelRemoteName(HANDLE task) {
  if (task) WSACancelAsyncRequest(task);
}
bool TK418RMT_WinSocket::IsWriteWaiting() { return socket->IsWriteWaiting() != 0; }
unsigned TK418RMT_WinSocket::GetOutputFree() { return socket->GetOutputFree(); }
// Only the sending half is closed, so bytes from the peer can still be received.
void TK418RMT_WinSocket::ShutdownSend() { shutdown(socket->GetSocket(), SD_SEND); }
void TK418RMT_WinSocket::RequestRead() { socket->PostRead(); }
void TK418RMT_WinSocket::SetInputLimit(unsigned bytes) { socket->SetInputLimit(bytes); }
bool TK418RMT_WinSocket::IsEnding(bool askSystem) { return socket->IsEnding(askSystem); }

// The four handlers pass the notification on with this object as the sender, so owners never see
// the framework's socket.
void TK418RMT_WinSocket::Read(TmySocket*, int bytesWaiting) { OnRead.Invoke(this, unsigned(bytesWaiting)); }
void TK418RMT_WinSocket::Write(TmySocket*) { OnWrite.Invoke(this); }
void TK418RMT_WinSocket::Closed(TmySocket*, unsigned short error) { OnClose.Invoke(this, int(error)); }
void TK418RMT_WinSocket::Host(TmySocket*, WPARAM task, LPARAM status) { OnGetHost.Invoke(this, task, status); }
