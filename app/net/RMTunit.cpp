#include "RMTunit.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mydatetime.h"
#include "myformat.h"
#include "mysocket.h"
#include "mysysinfo.h"
#include "texttable.h"

namespace {

TK418RMT_LastPacket gLastPacket{0, 0};

// Holds a lock for a scope.
class Locked {
public:
  explicit Locked(TmyCriticalSection& lock) : lock(lock) { lock.Enter(); }
  ~Locked() { lock.Leave(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

private:
  TmyCriticalSection& lock;
};

constexpr unsigned kRoundBytes = 100000;
// A flush hands the socket up to this many bytes, or packets, in one send
// (a larger packet goes alone).
constexpr uint32_t kBatchBytes = 16384;
constexpr int kBatchPackets = 64;

// Where a flush joins the packets of one send: one buffer per thread, as
// flushes run on the GUI thread and, on a client, on any sending thread; a
// flush never runs inside another on one thread (the sockets notify through
// messages).
uint8_t* BatchBuffer() {
  static thread_local uint8_t buffer[kBatchBytes];
  return buffer;
}
// One read notification frames at most this many packets, or bytes, and
// asks for another turn for the rest: a peer that floods the link (pings
// need no hello) cannot hold the GUI thread, and every other link and
// window is served between the turns. The socket takes no more from the
// system than one notification frames (a whole packet always fits), so a
// faster sender waits in the system's flow control, not in our memory.
constexpr int kPacketsPerRead = 64;
constexpr uint32_t kBytesPerRead = 262144;
static_assert(kBytesPerRead >= kRMTMaxPacket);
constexpr int kAudioQueueLimit = 1000;
constexpr uint32_t kConnectTimeoutMs = 30000;
constexpr uint32_t kNoteIntervalMs = 1000;

}  // namespace

TK418RMT_Packet* NewRMTPacket(int type, int channel, unsigned totalLength) {
  if (totalLength < kRMTHeaderSize) return nullptr;
  auto* block = new (std::nothrow) uint8_t[totalLength];
  if (!block) return nullptr;
  memset(block, 0, totalLength);
  auto* packet = reinterpret_cast<TK418RMT_Packet*>(block);
  packet->header.type = uint8_t(type);
  packet->header.channel = uint8_t(channel);
  packet->header.totalLength = totalLength;
  return packet;
}

void FreeRMTPacket(TK418RMT_Packet* packet) { delete[] reinterpret_cast<uint8_t*>(packet); }

TK418RMT_LastPacket GetLastRMTPacket() { return gLastPacket; }
void ResetLastRMTPacket() { gLastPacket = {0, 0}; }

namespace {
std::atomic<int> gLiveLinks{0};
void FreeLookupBuffer(char* buffer);
}

int TK418RMT_Connection::GetLiveCount() { return gLiveLinks.load(); }

TK418RMT_Connection::TK418RMT_Connection(TK418RMT_Socket* socket, TK418windowData* owner, int role) {
  ++gLiveLinks;
  lastActivity = MainTickCount();
  this->role = role;  // before the socket: a server link looks its peer up only once accepted
  AttachSocket(socket, owner);
}

TK418RMT_Connection::~TK418RMT_Connection() {
  --gLiveLinks;
  CancelLookup();
  FreeLookupBuffer(lookupBuffer);
  socketLock.Enter();
  if (socket) {
    UnbindSocket(socket);
    delete socket;
    socket = nullptr;
  }
  linkState = 0;
  socketLock.Leave();
  queueLock.Enter();
  queue.Clear();
  queueLock.Leave();
  delete[] unpackers;
  delete retired;
}

unsigned TK418RMT_Connection::ReceiverChannel() const {
  if (!owner) return kMaxChannels;
  return owner->DeviceInfo.ChannelCount < kMaxChannels ? owner->DeviceInfo.ChannelCount : kMaxChannels;
}

void TK418RMT_Connection::BindSocket(TK418RMT_Socket* s) {
  s->OnRead.Bind(&TK418RMT_Connection::ReadNotification, this);
  s->OnWrite.Bind(&TK418RMT_Connection::WriteNotification, this);
  s->OnClose.Bind(&TK418RMT_Connection::CloseNotification, this);
  s->OnGetHost.Bind(&TK418RMT_Connection::HostNotification, this);
}

void TK418RMT_Connection::UnbindSocket(TK418RMT_Socket* s) {
  s->OnRead.Reset();
  s->OnWrite.Reset();
  s->OnClose.Reset();
  s->OnGetHost.Reset();
}

// Peers' name look-ups: at most two of the system's at a time in the whole
// process, the others wait in order. Each is a thread of the system's that
// a cancel does not stop, so a cancelled one keeps its place until its
// answer comes or 10 s pass: a storm of connections cannot start a thread
// each (a server link asks only once its hello is accepted). GUI thread only.
namespace {
constexpr int kLookupsAtOnce = 2;
constexpr uint32_t kLookupHoldMs = 10000;
struct TLookupSlot {
  HANDLE task;
  uint32_t since;
};
TLookupSlot gLookupSlots[kLookupsAtOnce] = {};
std::deque<TK418RMT_Connection*> gLookupsWaiting;

int FreeLookupSlot() {
  const uint32_t now = MainTickCount();
  for (int i = 0; i < kLookupsAtOnce; ++i)
    if (!gLookupSlots[i].task || now - gLookupSlots[i].since >= kLookupHoldMs) return i;
  return -1;
}

// The system's cancel does not stop a running look-up: it goes on and
// writes its host entry into the buffer it was given, seconds later (its
// answer then goes to a window that is gone). A link that goes while its
// look-up runs leaves the buffer here, freed once no look-up can still be
// running (the resolver gives up within half a minute; two minutes are
// waited).
constexpr uint32_t kAbandonedBufferMs = 120000;
struct TAbandonedBuffer {
  char* buffer;
  uint32_t since;
};
std::vector<TAbandonedBuffer> gAbandonedBuffers;
const TmyLookupBufferSeam* gBufferSeam = nullptr;

char* NewLookupBuffer() {
  char* buffer = gBufferSeam ? gBufferSeam->allocate(gBufferSeam->context, kRMTLookupBufferSize)
                             : new (std::nothrow) char[kRMTLookupBufferSize];
  if (buffer) memset(buffer, 0, kRMTLookupBufferSize);
  return buffer;
}

void FreeLookupBuffer(char* buffer) {
  if (!buffer) return;
  if (gBufferSeam)
    gBufferSeam->release(gBufferSeam->context, buffer);
  else
    delete[] buffer;
}

void FreeAbandonedBuffers() {
  const uint32_t now = MainTickCount();
  for (size_t i = gAbandonedBuffers.size(); i-- > 0;) {
    if (now - gAbandonedBuffers[i].since < kAbandonedBufferMs) continue;
    FreeLookupBuffer(gAbandonedBuffers[i].buffer);
    gAbandonedBuffers[i] = gAbandonedBuffers.back();
    gAbandonedBuffers.pop_back();
  }
}
}  // namespace

void SetRMTLookupBufferSeam(const TmyLookupBufferSeam* seam) { gBufferSeam = seam; }

void TK418RMT_Connection::WantLookup() {
  if (lookupHandle || lookupQueued || !socket) return;
  lookupQueued = true;
  gLookupsWaiting.push_back(this);
  StartLookups();
}

void TK418RMT_Connection::StartLookups() {
  FreeAbandonedBuffers();
  while (!gLookupsWaiting.empty()) {
    const int slot = FreeLookupSlot();
    if (slot < 0) return;
    TK418RMT_Connection* next = gLookupsWaiting.front();
    gLookupsWaiting.pop_front();
    next->lookupQueued = false;
    if (!next->lookupBuffer) next->lookupBuffer = NewLookupBuffer();
    next->lookupHandle = next->socket && next->lookupBuffer
                             ? next->socket->GetRemoteNameAsync(next->lookupBuffer, int(kRMTLookupBufferSize))
                             : nullptr;
    TraceDebug(next, 0, "GetRemoteNameAsync handle %d", int(reinterpret_cast<intptr_t>(next->lookupHandle)));
    if (next->lookupHandle) gLookupSlots[slot] = {next->lookupHandle, MainTickCount()};
  }
}

void TK418RMT_Connection::FinishLookup(HANDLE task) {
  for (TLookupSlot& slot : gLookupSlots)
    if (slot.task == task) slot.task = nullptr;
  StartLookups();
}

void TK418RMT_Connection::CancelLookup() {
  if (lookupQueued) {
    gLookupsWaiting.erase(std::find(gLookupsWaiting.begin(), gLookupsWaiting.end(), this));
    lookupQueued = false;
  }
  // The system writes the answer into the link's buffer, and a cancel may
  // not stop it: the buffer of a look-up still running stays until none
  // can write it.
  if (lookupHandle) {
    if (socket) socket->CancelRemoteName(lookupHandle);
    if (lookupBuffer) gAbandonedBuffers.push_back({lookupBuffer, MainTickCount()});
    lookupBuffer = nullptr;
  }
  lookupHandle = nullptr;
}

void TK418RMT_Connection::AttachSocket(TK418RMT_Socket* newSocket, TK418windowData* newOwner) {
  socketLock.Enter();
  if (socket && socket != newSocket) {
    CancelLookup();
    RetireSocket(socket);
  }
  socket = newSocket;
  if (socket) {
    socket->SetBuffered(false);
    socket->SetInputLimit(kBytesPerRead);
    BindSocket(socket);
    peerPort = socket->GetRemotePort();
    peerAddress = socket->GetRemoteAddress();
    peerName = IPAddressToStr(peerAddress, false);
    linkState = 1;
    if (!IsServerSide()) WantLookup();
  }
  socketLock.Leave();
  owner = newOwner;
  if (owner) {
    delete[] unpackers;
    unpackers = new TK418RMT_ResultsUnpacker[ReceiverChannel()];
    TraceDebug(this, 0, "Creating Results");
  }
  queueCapped = false;
  statistics.latency = 0;
  statistics.bytesReceived = 0;
  statistics.bytesSent = 0;
  statistics.connectTime = uint32_t(TmyDateTime(MainNow(true)).GetSecondsSince2000());
}

void TK418RMT_Connection::OnRemoteName(WPARAM task, LPARAM status) {
  unsigned error = unsigned(status) >> 16, size = unsigned(status) & 0xFFFF;
  TraceDebug(this, 0, "GetRemoteNameAsync calback handle %d, err=%d, sz=%d", int(task), int(error), int(size));
  FinishLookup(HANDLE(task));
  if (!lookupHandle || HANDLE(task) != lookupHandle) return;
  lookupHandle = nullptr;
  if (error != 0) return;
  if (!lookupBuffer) return;
  const hostent* entry = reinterpret_cast<const hostent*>(lookupBuffer);
  if (!entry->h_name) return;
  // The name lies in the buffer; never read past it.
  if (entry->h_name < lookupBuffer || entry->h_name >= lookupBuffer + kRMTLookupBufferSize) return;
  size_t room = kRMTLookupBufferSize - size_t(entry->h_name - lookupBuffer);
  peerName = TmyString(entry->h_name, int(strnlen(entry->h_name, room)));
  OnNameChanged.Invoke(this);
}

void TK418RMT_Connection::Release() {
  if (notificationDepth > 0) {
    releasePending = true;
    return;
  }
  delete this;
}

bool TK418RMT_Connection::LeaveNotification() {
  if (--notificationDepth > 0) return true;
  if (retired) {
    auto* gone = retired;
    retired = nullptr;
    delete gone;
  }
  if (releasePending) {
    delete this;
    return false;
  }
  return true;
}

void TK418RMT_Connection::RetireSocket(TK418RMT_Socket* old) {
  UnbindSocket(old);
  if (notificationDepth > 0) {
    if (!retired) retired = new TmyTypeList<TK418RMT_Socket>();
    if (retired->Insert(old, unsigned(-1)) >= 0) return;
  }
  delete old;
}

bool TK418RMT_Connection::IsEnding(bool askSystem) {
  Locked hold(socketLock);
  return linkState == 0 || !socket || socket->IsEnding(askSystem);
}

unsigned TK418RMT_Connection::GetInputSize() {
  Locked hold(socketLock);
  return socket ? socket->GetInputSize() : 0;
}

void TK418RMT_Connection::ReadNotification(TK418RMT_Socket* sender, unsigned bytesWaiting) {
  EnterNotification();
  OnReceive(sender, bytesWaiting);
  LeaveNotification();
}

void TK418RMT_Connection::WriteNotification(TK418RMT_Socket* sender) {
  EnterNotification();
  Flush(sender);
  LeaveNotification();
}

void TK418RMT_Connection::CloseNotification(TK418RMT_Socket* sender, int error) {
  EnterNotification();
  OnClose(sender, error);
  LeaveNotification();
}

void TK418RMT_Connection::HostNotification(TK418RMT_Socket*, WPARAM task, LPARAM status) {
  EnterNotification();
  OnRemoteName(task, status);
  LeaveNotification();
}

void TK418RMT_Connection::Log(const TmyString& text) {
  if (owner) owner->AddNetworkLog(IsServerSide(), text);
}

void TK418RMT_Connection::OnReceive(TK418RMT_Socket* sender, unsigned bytesWaiting) {
  // A stale socket's notification reads nothing; it goes once its own
  // notification has returned.
  if (!sender || sender != socket) return;
  EnterNotification();
  FramePackets(bytesWaiting);
  LeaveNotification();
}

bool TK418RMT_Connection::FramePackets(unsigned bytesWaiting) {
  int packets = 0;
  uint32_t bytes = 0;
  for (;;) {
    TK418RMT_Header header;
    if (!socket->Receive(&header, sizeof header, false)) return true;
    if (header.type >= kRMTPacketTypeCount || header.totalLength < kRMTHeaderSize || header.totalLength > kRMTMaxPacket) {
      TmyString text;
      int code;
      if (header.type >= kRMTPacketTypeCount) {
        text.Format("%s, ID=%u, size=%u, LastID=%u, LastSize=%u", TableText(kTextPacketUnknown), unsigned(header.type),
                    unsigned(header.totalLength), unsigned(gLastPacket.type), unsigned(gLastPacket.length));
        code = kRMTCloseBadTypeOrShort;
      } else if (header.totalLength < kRMTHeaderSize) {
        text.Format("%s, ID=%u, size=%u, LastID=%u", TableText(kTextPacketTooSmall), unsigned(header.type),
                    unsigned(header.totalLength), unsigned(gLastPacket.type));
        code = kRMTCloseBadTypeOrShort;
      } else {
        text.Format("%s, ID=%u, size=%u, LastID=%u", TableText(kTextPacketTooBig), unsigned(header.type),
                    unsigned(header.totalLength), unsigned(gLastPacket.type));
        code = kRMTCloseTooBig;
      }
      Log(text);
      Disconnect(code);
      return false;
    }
    if (bytesWaiting < header.totalLength) return true;
    TK418RMT_Packet* packet = NewRMTPacket(header.type, header.channel, header.totalLength);
    if (!packet) return true;
    if (!socket->Receive(packet, header.totalLength, true)) {
      FreeRMTPacket(packet);
      return true;
    }
    statistics.bytesReceived += header.totalLength;
    statistics.receiveRate.AddSamples(header.totalLength);
    if (packet->header.errorFlag != 0) {
      FreeRMTPacket(packet);
      Disconnect(kRMTCloseErrorFlag);
      return false;
    }
    if (packet->header.channel > ReceiverChannel()) {
      FreeRMTPacket(packet);
      Disconnect(kRMTCloseBadChannel);
      return false;
    }
    bool accepted = ProcessPacket(packet);
    gLastPacket = {header.type, header.totalLength};
    FreeRMTPacket(packet);
    // The link itself lives until this notification returns, so its
    // members may still be read here.
    if (!accepted || !socket) return accepted;
    bytesWaiting = socket->GetInputSize();
    if (bytesWaiting == 0) return true;
    bytes += header.totalLength;
    if (++packets >= kPacketsPerRead || bytes >= kBytesPerRead) {
      socket->RequestRead();
      return true;
    }
  }
}

bool TK418RMT_Connection::QueuePacket(TK418RMT_Packet* packet, uint32_t* sendTime) {
  if (linkState == 0) return false;
  uint32_t stamp = uint32_t(statistics.stopwatch.GetElapsed(1000));
  packet->header.sendTime = stamp;
  if (sendTime) *sendTime = stamp;
  queueLock.Enter();
  // A peer that reads nothing is not held for ever: past the cap nothing
  // more is queued, and the next time-out check (GUI thread) closes it.
  int added = -1;
  if (queue.GetBytes() + packet->header.totalLength > kRMTQueueCap)
    queueCapped = true;
  else
    added = queue.Append(packet);
  queueLock.Leave();
  if (added < 0) return false;
  if (OnFlushWanted.IsBound() && GetCurrentThreadId() != ownerThread) {
    OnFlushWanted.Invoke(this);
    return true;
  }
  // The queue lock is left before the socket lock is taken: the socket lock
  // always comes first.
  Locked hold(socketLock);
  if (socket && !socket->IsWriteWaiting()) Flush(socket);
  return true;
}

void TK418RMT_Connection::Flush(TK418RMT_Socket*) {
  Locked holdSocket(socketLock);
  if (!socket || socket->IsWriteWaiting()) return;
  uint64_t sent = 0;
  for (;;) {
    // Packets at the head go to the socket together, up to kBatchBytes in
    // one send: a send is a call into the system whatever its size, and the
    // peer wakes once for it. They are taken out for the send, so the queue
    // lock is not held across it: threads queueing meanwhile do not wait.
    // Only this round (under the socket lock) takes from the head.
    TK418RMT_Packet* batch[kBatchPackets];
    int n = 0;
    uint32_t bytes = 0;
    bool full = false, emptied;
    const unsigned room = socket->GetOutputFree();
    {
      Locked holdQueue(queueLock);
      while (n < kBatchPackets && queue.GetCount()) {
        const uint32_t length = queue.Get(0)->header.totalLength;
        if (uint64_t(bytes) + length > room) {
          full = true;
          break;
        }
        if (n && bytes + length > kBatchBytes) break;
        batch[n++] = queue.Extract(0);
        bytes += length;
        if (sent + bytes > kRoundBytes) break;
      }
      emptied = queue.GetCount() == 0;
    }
    if (n == 0) {
      // The head does not fit the socket's room: it waits for a later round.
      if (full) socket->Send(nullptr, 0, false);
      return;
    }
    // The round ends past its byte limit or with the queue. Only a round
    // that stops at its limit with packets left asks for a write
    // notification: an emptied queue is flushed again by the next
    // QueuePacket, so a notification per packet would only load the GUI
    // thread (one per link and audio block).
    const bool limit = sent + bytes > kRoundBytes;
    const void* data = batch[0];
    if (n > 1) {
      uint8_t* at = BatchBuffer();
      data = at;
      for (int i = 0; i < n; ++i) {
        memcpy(at, batch[i], batch[i]->header.totalLength);
        at += batch[i]->header.totalLength;
      }
    }
    if (!socket->Send(data, bytes, !(limit && !emptied))) {
      {
        Locked holdQueue(queueLock);
        for (int i = n - 1; i >= 0; --i) queue.Prepend(batch[i]);
      }
      socket->Send(nullptr, 0, false);
      return;
    }
    sent += bytes;
    for (int i = 0; i < n; ++i) {
      const uint32_t length = batch[i]->header.totalLength;
      statistics.bytesSent += length;
      statistics.sendRate.AddSamples(length);
      FreeRMTPacket(batch[i]);
    }
    if (full) {
      socket->Send(nullptr, 0, false);
      return;
    }
    if (limit || emptied) return;
  }
}

void TK418RMT_Connection::RemoveQueued(int type, int channel) {
  Locked hold(queueLock);
  for (int i = queue.GetCount() - 1; i >= 0; --i) {
    const TK418RMT_Packet* p = queue.Get(unsigned(i));
    if (p->header.type == type && (channel == -1 || p->header.channel == channel)) queue.Delete(unsigned(i));
  }
}

int TK418RMT_Connection::GetQueueCount() {
  Locked hold(queueLock);
  return queue.GetCount();
}

int TK418RMT_Connection::GetQueuedHeaders(TK418RMT_Header* out, int max) {
  Locked hold(queueLock);
  int n = queue.GetCount() < max ? queue.GetCount() : max;
  for (int i = 0; i < n; ++i) out[i] = queue.Get(unsigned(i))->header;
  return n;
}

void TK418RMT_Connection::TouchActivity() { lastActivity = MainTickCount(); }

void TK418RMT_Connection::Disconnect(int code) {
  TraceDebug(this, 0, "Disconnecting, err=%d", code);
  if (!owner) return;
  bool details = code > 0 || owner->NetworkLogDetails;
  TmyString text;
  if (IsServerSide()) {
    text = TmyString(TableText(kTextDisconnecting)) + " " + peerName;
    if (details) {
      TmyString suffix;
      suffix.Format(", %s = %d: ", TableText(kTextErrorCode), code);
      text = text + suffix + GetErrorText(code);
    }
  } else {
    text = TableText(kTextDisconnectingServer);
    if (details) {
      TmyString suffix;
      suffix.Format(" (%s = %d: ", TableText(kTextErrorCode), code);
      text = text + suffix + GetErrorText(code) + ")";
    }
  }
  Log(text);
  queueLock.Enter();
  queue.Clear();
  queueLock.Leave();
  bool had = false;
  socketLock.Enter();
  if (socket) {
    CancelLookup();
    RetireSocket(socket);
    socket = nullptr;
    linkState = 0;
    had = true;
  }
  socketLock.Leave();
  // Last: the owner may release the link from its handler.
  if (had) DoOnStateChanged();
}

void TK418RMT_Connection::OnClose(TK418RMT_Socket* sender, int error) {
  TraceDebug(this, 0, "Connection closed, err=%d", error);
  EnterNotification();
  if (owner) {
    TmyString suffix;
    if (error != 0) {
      suffix.Format(", err=%d: ", error);
      suffix = suffix + GetErrorText(error);
    }
    if (IsServerSide()) {
      if (role == 1 && owner->Window) owner->Window->ResetScannerState();
      Log(TmyString(TableText(kTextSocketTo)) + " " + peerName + " " + TableText(kTextClosed) + suffix);
    } else {
      Log(TmyString(TableText(kTextSocketClosed)) + suffix);
    }
  }
  linkState = 0;
  socketLock.Enter();
  if (sender && sender == socket) {
    CancelLookup();
    RetireSocket(socket);
    socket = nullptr;
  }
  socketLock.Leave();
  DoOnStateChanged();
  LeaveNotification();
}

uint64_t TK418RMT_Connection::GetQueuedBytes() {
  Locked hold(queueLock);
  return queue.GetBytes();
}

bool TK418RMT_Connection::CheckTimeouts(uint32_t threshold) {
  uint32_t now = MainTickCount();
  if (queueCapped) {
    TraceDebug(this, 0, "Send queue full");
    EnterNotification();
    Disconnect(kRMTCloseNormal);
    LeaveNotification();
    return false;
  }
  if (linkState != 2 && uint32_t(now - lastActivity) > kConnectTimeoutMs) {
    TraceDebug(this, 0, "Timeout while connecting");
    EnterNotification();
    SendNotice(TableText(kTextTimeoutConnecting));
    Log(peerName + " " + TableText(kTextTimeoutConnecting));
    Disconnect(kRMTCloseNormal);
    LeaveNotification();
    return false;
  }
  // Unsigned ticks: "threshold after the last activity" across a wrap.
  if (threshold != 0 && int32_t(threshold - lastActivity) > 0) {
    TraceDebug(this, 0, "Timeout");
    EnterNotification();
    SendNotice(TableText(kTextTimeoutInactivity));
    Log(peerName + " " + TableText(kTextTimeout));
    Disconnect(kRMTCloseNormal);
    LeaveNotification();
    return false;
  }
  return true;
}

void TK418RMT_Connection::UpdateLatency(uint32_t echoedSendTime) {
  uint32_t sample = uint32_t(statistics.stopwatch.GetElapsed(1000)) - echoedSendTime;
  statistics.latency = statistics.latency == 0 ? sample : uint32_t((uint64_t(statistics.latency) * 31 + sample) >> 5);
}

bool TK418RMT_Connection::QueueCopy(const TK418RMT_Packet* packet) {
  TK418RMT_Packet* copy = NewRMTPacket(packet->header.type, packet->header.channel, packet->header.totalLength);
  if (!copy) return false;
  memcpy(copy, packet, packet->header.totalLength);
  if (!QueuePacket(copy, nullptr)) {
    FreeRMTPacket(copy);
    return false;
  }
  return true;
}

void TK418RMT_Connection::RelaySpectrum(const TK418RMT_Packet* packet) {
  if (packet->header.totalLength < sizeof(TK418RMT_SpectrumLine)) return;
  auto* line = reinterpret_cast<const TK418RMT_SpectrumLine*>(packet);
  int stream;
  if (line->header.channel == ReceiverChannel())
    stream = line->kind == 0 ? 1 : 0;
  else if (line->kind <= 2)
    stream = 2 + line->kind;
  else
    return;
  TK418RMT_SpectrumStream& s = streams[stream];
  if (!s.enabled) return;
  if (s.countdown > 0) {
    --s.countdown;
    return;
  }
  s.countdown = int32_t(s.divider);
  TK418RMT_Packet* copy = NewRMTPacket(packet->header.type, packet->header.channel, packet->header.totalLength);
  if (!copy) return;
  memcpy(copy, packet, packet->header.totalLength);
  auto* out = reinterpret_cast<TK418RMT_SpectrumLine*>(copy);
  out->lineCount = uint8_t(s.divider + 1);
  unsigned skipped = 0;
  {
    // The queue lock alone: the socket lock is held across the system's
    // sends, and the audio threads that relay lines never wait on a socket.
    // A line a flush round has taken out for its send is no longer queued
    // and is not counted.
    Locked holdQueue(queueLock);
    int same = 0;
    for (int i = 0; i < queue.GetCount();) {
      const auto* q = reinterpret_cast<const TK418RMT_SpectrumLine*>(queue.Get(unsigned(i)));
      if (q->header.type == RMT_PKT_SPECTRUM && q->header.channel == line->header.channel && q->kind == line->kind &&
          ++same > 3) {
        skipped += q->lineCount;
        queue.Delete(unsigned(i));
        uint32_t now = MainTickCount();
        if (uint32_t(now - lastSpectrumSkipNote) > kNoteIntervalMs) {
          lastSpectrumSkipNote = now;
          int64_t rate = RoundToSignificantDigits(int64_t(statistics.sendRate.GetRate()), 2);
          Log(TmyString(TableText(kTextSkippedSpectrum)) + " " + peerName + " (" +
              ByteSizeToStr(uint64_t(rate < 0 ? 0 : rate), false, false) + "/s)");
        }
        continue;
      }
      ++i;
    }
  }
  if (skipped) {
    out->lineCount = uint8_t(out->lineCount + skipped);
    out->flags |= 1;
  }
  statistics.spectrumRate.AddSamples(copy->header.totalLength);
  if (!QueuePacket(copy, nullptr)) FreeRMTPacket(copy);
}

void TK418RMT_Connection::RelayDemodResults(const TK418RMT_Packet* packet, bool force) {
  if (!unpackers) return;
  unsigned ch = packet->header.channel;
  if (ch >= ReceiverChannel()) return;
  TK418RMT_ResultsUnpacker& u = unpackers[ch];
  if (!force && u.countdown > 0) {
    --u.countdown;
    return;
  }
  u.countdown = 3;
  // No socket lock (held across the system's sends): the audio threads that
  // relay results never wait on a socket.
  RemoveQueued(RMT_PKT_DEMOD_RESULTS, int(ch));
  QueueCopy(packet);
}

void TK418RMT_Connection::RelayAudio(const TK418RMT_Packet* packet) {
  statistics.audioRate.AddSamples(packet->header.totalLength);
  if (GetQueueCount() <= kAudioQueueLimit && QueueCopy(packet)) return;
  uint32_t now = MainTickCount();
  if (uint32_t(now - lastAudioSkipNote) > kNoteIntervalMs) {
    lastAudioSkipNote = now;
    Log(TmyString(TableText(kTextSkippedAudio)) + " " + peerName);
  }
}

void TK418RMT_Connection::SendAudio(int channel, uint32_t sampleRate, uint32_t bitRate,
                                    const TK418RMT_VorbisPacket& vorbis) {
  uint64_t length = uint64_t(vorbis.bytes) + 55;
  if (length > kRMTMaxPacket) return;
  if (GetQueueCount() > kAudioQueueLimit) return;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_AUDIO, channel, unsigned(length));
  if (!p) return;
  auto* audio = reinterpret_cast<TK418RMT_AudioVorbis*>(p);
  audio->sampleRate = sampleRate;
  audio->count = vorbis.bytes + 28;
  audio->bitRate = bitRate;
  audio->bytes = vorbis.bytes;
  audio->beginOfStream = vorbis.beginOfStream;
  audio->endOfStream = vorbis.endOfStream;
  audio->granulePosition = vorbis.granulePosition;
  audio->packetNumber = vorbis.packetNumber;
  if (vorbis.bytes) memcpy(audio + 1, vorbis.data, vorbis.bytes);
  statistics.audioRate.AddSamples(p->header.totalLength);
  if (!QueuePacket(p, nullptr)) FreeRMTPacket(p);
}

void TK418RMT_Connection::SendNotice(const TmyString& text) {
  unsigned length = unsigned(text.GetLength());
  if (uint64_t(length) + 13 > kRMTMaxPacket) length = kRMTMaxPacket - 13;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_NOTICE, int(ReceiverChannel()), length + 13);
  if (!p) return;
  memcpy(p->Payload(), text.GetText(), length);
  if (!QueuePacket(p, nullptr)) FreeRMTPacket(p);
}

namespace {
void SendTwo(TK418RMT_Connection* link, int type, uint32_t first, uint32_t second) {
  if (!link->IsConnected()) return;
  TK418RMT_Packet* p = NewRMTPacket(type, int(link->ReceiverChannel()), sizeof(TK418RMT_TwoValues));
  if (!p) return;
  auto* v = reinterpret_cast<TK418RMT_TwoValues*>(p);
  v->first = first;
  v->second = second;
  if (!link->QueuePacket(p, nullptr)) FreeRMTPacket(p);
}
}  // namespace

void TK418RMT_Connection::SendAudioFormat(int sampleRateIndex, int compressionIndex) {
  SendTwo(this, RMT_PKT_AUDIO_FORMAT, uint32_t(sampleRateIndex), uint32_t(compressionIndex));
}

void TK418RMT_Connection::SendSpectrumRate(int spectrum, int divider) {
  SendTwo(this, RMT_PKT_SPECTRUM_RATE, uint32_t(divider), uint32_t(spectrum));
}

void TK418RMT_Connection::SendSpectrumEnable(int spectrum, bool wanted) {
  bool on = wanted;
  if (on && owner && spectrum >= 0 && spectrum < 4) {
    uint32_t index = owner->ClientProfileIndex < kClientProfileCount ? owner->ClientProfileIndex : 0;
    on = owner->ClientProfiles[index].Enable[spectrum] != 0;
  }
  SendTwo(this, RMT_PKT_SPECTRUM_ENABLE, on ? 1u : 0u, uint32_t(spectrum));
}
