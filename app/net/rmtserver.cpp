/*
 * Accepts peers on a listening socket, makes them answer a challenge, and fans spectrum lines,
 * demodulator results, audio and state changes out to the links whose hello was accepted. The link
 * at position 0 of the list is the master; when it goes, the next one is promoted. Links are added
 * and removed on the GUI thread, while other threads may walk the list under clientLock. Packets
 * that need sending from elsewhere are announced by a message to a hidden window, which flushes
 * them on the GUI thread. Init has to run first, because it creates that window and the
 * per-channel encoder slots and packers.
 */
#include "rmtserver.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <new>

#include "demodUnit.h"
#include "k418modes.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "myformat.h"
#include "myregistry.h"
#include "mysocket.h"
#include "mysysinfo.h"
#include "panelUnit.h"
#include "startupglobals.h"
#include "texttable.h"

namespace {

// Indexes into the table that TableText reads. The numbers have to agree with the entries there,
// so a new text needs its own entry before it is used here.
enum : unsigned {
  kTextDisconnectingClient = 255,
  kTextStoppingServer = 256,
  kTextCreatingSocket = 257,
  kTextSocketFailed = 258,
  kTextListening = 259,
  kTextPortFailed = 260,
  kTextMaxClients = 261,
  kTextClientFrom = 262,
  kTextExceedsMax = 263,
  kTextAcceptFailed = 264,
  kTextConnected = 265,
  kTextHasDisconnected = 266,
  kTextBecameMaster = 267,
  kTextSampleRate = 268,
  kTextBitrate = 269,
  kTextCompressionOff = 270,
  kTextAutoOff = 271,
  kTextAutoIn = 272,
  kTextMinutes = 273,
};

// At most this many links of one address wait for their hello; more are
// refused as on a full server.
constexpr int kWaitingPerAddress = 4;
// Bytes taken from a demodulator's results per packet, before packing; SendDemodResults picks the
// larger size for DRM. The block GetResults returns must be at least this long.
constexpr unsigned kResultsDRM = 8840;
constexpr unsigned kResultsOther = 100;

// Holds a lock for the enclosing scope and releases it on every way out, early returns included.
// It is not copyable, since a copy would leave the same lock twice. Methods that must let go
// midway call Enter and Leave by hand.
class Locked {
public:
  explicit Locked(TmyCriticalSection& lock) : lock(lock) { lock.Enter(); }
  ~Locked() { lock.Leave(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

private:
  TmyCriticalSection& lock;
};

// A level in dB as one byte: 1 dB steps, 150 dB up, nothing below 0; the
// low eight bits are kept, so levels above +105 dB wrap.
uint8_t LevelByte(float v) {
  // NaN is sorted out first, as no comparison below would catch it and converting it to an integer
  // is undefined. For normal levels, -73.4 rounds to -73 and is sent as 77; -150 gives 0.
  if (std::isnan(v)) return 0;
  double d = std::floor(double(v) + 0.5);
  if (d < -150.0) return 0;
  // Keeps huge or infinite values within what the integer conversion can represent.
  if (d > 1e6) d = 1e6;
  return uint8_t(int64_t(d) + 150);
}

}  // namespace

TK418RMT_Server::TK418RMT_Server() { TraceDebug(this, 0, "Server constructor"); }

// Both messages are private to the hidden window's class. The second one carries a pointer to a
// TLocalNameAnswer in lParam, and whoever takes the message out of the queue has to delete it.
constexpr UINT kFlushMessage = WM_USER + 1;
constexpr UINT kLocalNameMessage = WM_USER + 2;

// Travels from StartLocalNameLookup to the pool thread and back as a message. It holds everything
// the worker needs, so the worker never touches the server, which may be gone by then. One party
// owns it at a time.
struct TK418RMT_Server::TLocalNameAnswer {
  HWND window;
  uint32_t round;
  uint32_t address;
  TmyString name;
};

TK418RMT_Server::~TK418RMT_Server() {
  TraceDebug(this, 0, "Server destructor");
  // Comes first because links and the listener can still call back into this object and use the
  // slots that are freed further down.
  Disconnect(0);
  if (flushWindow) {
    // An answer already posted goes with its message. The system hands
    // out a pending quit whatever the filter: it is posted again for the
    // loop that runs the program.
    MSG msg;
    while (PeekMessageA(&msg, flushWindow, kLocalNameMessage, kLocalNameMessage, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        // Staying in the loop would fetch the quit just posted again, without end.
        break;
      }
      delete reinterpret_cast<TLocalNameAnswer*>(msg.lParam);
    }
    // Once the window is gone, a look-up still running fails to post its answer and deletes it
    // itself.
    DestroyWindow(flushWindow);
  }
  for (unsigned i = 0; i < channels; ++i) {
    // The resampler is a reference-counted interface, so it is released and not deleted.
    if (slots[i].resampler) slots[i].resampler->Release();
    delete resultPackers[i];
  }
  delete[] slots;
  delete[] resultPackers;
}

// The device's channel count capped at kMaxChannels, and 0 without an owner. SendSpectrum also
// uses this number as the channel index one past the receivers.
unsigned TK418RMT_Server::ReceiverChannels() const {
  if (!owner) return 0;
  return owner->DeviceInfo.ChannelCount < kMaxChannels ? owner->DeviceInfo.ChannelCount : kMaxChannels;
}

void TK418RMT_Server::Init(TK418windowData* data) {
  owner = data;
  // A second call only changes the owner. Slots and packers keep the count found the first time,
  // so the bounds checks compare against channels and not against the device's present count.
  if (slots) return;
  channels = ReceiverChannels();
  slots = new TK418RMT_EncoderSlot[channels];
  resultPackers = new TmyPackedStream*[channels];
  for (unsigned i = 0; i < channels; ++i) {
    // A slot that ends up without a resampler is not an error here: SendAudioBuffer returns early
    // for it, and the channel simply sends no audio.
    if (gRuzOduCreateInstance &&
        gRuzOduCreateInstance(RUZODU_ID_FILTER_REAL, reinterpret_cast<void**>(&slots[i].resampler)) && slots[i].resampler)
      slots[i].resampler->SetType(0);
    resultPackers[i] = new TmyPackedStream(65536, 16777216, 6);
  }
  // The window that takes the other threads' flush requests lives on this
  // (the GUI) thread, where the links' sockets notify.
  static const ATOM flushClass = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = &TK418RMT_Server::FlushWindowProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "HalvexRMTServerFlush";
    return RegisterClassA(&c);
  }();
  if (flushClass)
    flushWindow = CreateWindowExA(0, "HalvexRMTServerFlush", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
  // Messages sent during creation arrive before this pointer is set. The window procedure passes
  // them to the default handling and checks the pointer for its own two messages.
  if (flushWindow) SetWindowLongPtrA(flushWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Runs on the thread that created the window. For a name answer it either hands ownership to
// TakeLocalName or, with no server attached, deletes the answer on the spot.
LRESULT CALLBACK TK418RMT_Server::FlushWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kFlushMessage) {
    if (auto* server = reinterpret_cast<TK418RMT_Server*>(GetWindowLongPtrA(window, GWLP_USERDATA))) server->FlushLinks();
    return 0;
  }
  if (message == kLocalNameMessage) {
    auto* answer = reinterpret_cast<TLocalNameAnswer*>(lParam);
    if (auto* server = reinterpret_cast<TK418RMT_Server*>(GetWindowLongPtrA(window, GWLP_USERDATA)))
      server->TakeLocalName(answer);
    else
      delete answer;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Call it after listener has been set or cleared. The round is raised even when no look-up
// follows, so stopping also makes an answer still under way out of date.
void TK418RMT_Server::StartLocalNameLookup() {
  localName = TmyString();
  ++localNameRound;
  if (!flushWindow || !listener) return;
  // A reverse look-up waits on the resolver, seconds where it is slow: it
  // runs once per listening start on a pool thread, never on this one.
  auto* answer = new (std::nothrow) TLocalNameAnswer{flushWindow, localNameRound, listener->GetLocalAddress(), {}};
  // If the work item cannot be queued no worker will ever see the answer, so it is freed here and
  // the name stays empty.
  if (answer && !QueueUserWorkItem(&TK418RMT_Server::LocalNameWorker, answer, WT_EXECUTELONGFUNCTION)) delete answer;
}

// Runs on a pool thread and blocks in the resolver. After a successful post the answer belongs to
// the message and must not be touched again.
DWORD WINAPI TK418RMT_Server::LocalNameWorker(void* context) {
  auto* answer = static_cast<TLocalNameAnswer*>(context);
  answer->name = TmySocket::LookUpHostName(answer->address);
  if (!PostMessageA(answer->window, kLocalNameMessage, 0, reinterpret_cast<LPARAM>(answer))) delete answer;
  return 0;
}

// Takes an answer only if it belongs to the present listening start. If a look-up began in round 5
// and the server was stopped since, the round is 6 and the name is dropped.
void TK418RMT_Server::TakeLocalName(TLocalNameAnswer* answer) {
  const bool current = answer->round == localNameRound && listener;
  if (current) localName = answer->name;
  delete answer;
  // The comparison was stored beforehand because the answer is already deleted at this point.
  if (current) OnClientsChanged.Invoke(this);
}

// May be called from any thread that queues a packet. The atomic exchange lets one caller post;
// the others see the flag set and rely on that message. If posting fails the flag is cleared, so
// the next packet tries again.
void TK418RMT_Server::RequestFlush(TK418RMT_Connection*) {
  // One message however many links and packets wait: the handler takes
  // them all, and a packet queued after it cleared the flag posts again.
  if (!flushPosted.exchange(true) && !PostMessageA(flushWindow, kFlushMessage, 0, 0)) flushPosted = false;
}

void TK418RMT_Server::FlushLinks() {
  // Cleared before the links are flushed. If it were cleared afterwards, a packet queued during
  // the walk would find the flag set, post nothing, and wait for some later packet to trigger a
  // flush.
  flushPosted = false;
  // The sends run without the client lock, so the audio threads' fan-out
  // never waits for them: links are added and removed on this thread only,
  // so the ones taken here stay while they are flushed.
  {
    Locked hold(clientLock);
    flushing.clear();
    for (int i = 0; i < links.GetCount(); ++i) flushing.push_back(links.Get(unsigned(i)));
  }
  for (TK418RMT_Connection* link : flushing)
    if (link) link->Flush(nullptr);
}

void TK418RMT_Server::Log(const TmyString& text) {
  if (owner) owner->AddNetworkLog(true, text);
}

// While this is true, SendSpectrum, SendDemodResults and SendAudioBuffer send nothing; the state
// broadcasts further down are not held back.
bool TK418RMT_Server::ScannerRunning() const { return owner && owner->ScannerState == 2; }

TK418RMT_EncoderSlot* TK418RMT_Server::GetEncoderSlot(int channel) {
  return channel >= 0 && unsigned(channel) < channels ? &slots[channel] : nullptr;
}

bool TK418RMT_Server::Listen(uint16_t port) {
  // The password's salt and key as the settings hold them (sealed); without
  // them only this machine's peers are served.
  if (owner && owner->SettingsKey.GetLength() > 0) {
    TmyRegistry key(HKEY_CURRENT_USER, KEY_READ);
    TK418RMT_ServerSecret stored;
    // If the key does not open or the secret does not load, the secret already in place stays as
    // it is.
    if (key.OpenKey(owner->SettingsKey, 0, KEY_READ) && RMTLoadServerSecret(key, &stored)) SetSecret(stored);
  }
  Log(TableText(kTextCreatingSocket));
  auto* socket = new (std::nothrow) TmyServerSocket();
  if (!socket) {
    Log(TableText(kTextSocketFailed));
    return false;
  }
  socket->OnAccept.Bind(&TK418RMT_Server::OnAccept, this);
  if (!socket->Listen(port)) {
    Log(TableText(kTextPortFailed));
    delete socket;
    return false;
  }
  // The old listener is deleted only after the new one listens, so a failed start leaves the
  // former one running.
  delete listener;
  listener = socket;
  StartLocalNameLookup();
  Log(TableText(kTextListening));
  TraceDebug(this, 0, "Server listening");
  OnClientsChanged.Invoke(this);
  return true;
}

void TK418RMT_Server::OnAccept(TmySocket*) {
  // A notification can find the listener gone or nothing left to accept; both are ignored.
  if (!listener) return;
  TmySocket* accepted = listener->Accept();
  if (!accepted) return;
  auto* wrapped = new (std::nothrow) TK418RMT_WinSocket(accepted);
  if (!wrapped) {
    Log(TableText(kTextAcceptFailed));
    // Until the wrapper exists the accepted socket belongs to this method, so it is deleted here.
    delete accepted;
    return;
  }
  AcceptSocket(wrapped);
}

void TK418RMT_Server::SetSecret(const TK418RMT_ServerSecret& s) {
  secret.Clear();
  secret.set = s.set;
  memcpy(secret.salt, s.salt, sizeof secret.salt);
  memcpy(secret.key, s.key, sizeof secret.key);
}

// The signed difference keeps the test right when the 32-bit tick count wraps: with until = 500
// and now = 4294967040 it is 756, so the address still waits. An entry whose wait has run out
// stays in the table, and a further failure builds on its length.
bool TK418RMT_Server::BackedOff(uint32_t address) {
  const uint32_t now = MainTickCount();
  for (int i = 0; i < backoffCount; ++i)
    if (backoff[i].address == address) return int32_t(backoff[i].until - now) > 0;
  return false;
}

// Takes ownership of the socket on every path: it goes to Refuse, to a new link, or is deleted.
// The checks run from cheap to costly, and the list is counted and extended under one hold of
// clientLock, so the limit cannot change in between.
void TK418RMT_Server::AcceptSocket(TK418RMT_Socket* socket) {
  TraceDebug(this, 0, "Server OnAccept");
  const uint32_t address = socket->GetRemoteAddress();
  // Without a password only this machine's peers are served; an address
  // that failed the check waits out its back-off.
  if (!secret.set && !RMTIsLoopback(address)) {
    Refuse(socket, TableText(kTextServerPasswordNotSet));
    Log(IPAddressToStr(address, false) + ": " + TableText(kTextServerPasswordNotSet));
    return;
  }
  if (BackedOff(address)) {
    Refuse(socket, TableText(kTextAuthenticationFailed));
    Log(IPAddressToStr(address, false) + TableText(kTextFailedAuthentication));
    return;
  }
  clientLock.Enter();
  const int count = links.GetCount();
  // Without an owner the limit is 0, and since 0 live links already reach it, every peer is
  // refused.
  const unsigned most = owner ? owner->MaxClientsCount : 0;
  // A link whose close is on its way takes no place: after a storm of
  // links that came and went, their closes still wait behind the accepts.
  // The system is asked only when the cheap count says full.
  int live = 0, waiting = 0;
  auto countLinks = [&](bool askSystem) {
    live = waiting = 0;
    for (int i = 0; i < count; ++i) {
      TK418RMT_Connection* l = links.Get(unsigned(i));
      if (l->IsEnding(askSystem)) continue;
      ++live;
      // Counts links of the same address that have not yet passed their hello. With four of them
      // waiting, a fifth from that address is refused even if the server has room, while other
      // addresses can still join.
      if (!l->IsConnected() && l->GetRemoteAddress() == address) ++waiting;
    }
  };
  countLinks(false);
  if (unsigned(live) >= most || waiting >= kWaitingPerAddress) countLinks(true);
  if (unsigned(live) >= most || waiting >= kWaitingPerAddress) {
    clientLock.Leave();
    Refuse(socket, TableText(kTextMaxClients));
    Log(TmyString(TableText(kTextClientFrom)) + " " + IPAddressToStr(address, false) + " " + TableText(kTextExceedsMax));
    return;
  }
  // The role follows count and not live: a link that is ending still holds position 0 until its
  // close arrives, and the new link is then promoted by DoOnClientStateChanged.
  auto* link = new (std::nothrow) TK418RMT_Connection(socket, owner, count == 0 ? 1 : 3);
  if (!link) {
    clientLock.Leave();
    Log(TableText(kTextAcceptFailed));
    delete socket;
    return;
  }
  // The handlers are bound before the link enters the list, so no state change or hello can go
  // unheard once others can reach it.
  link->OnStateChanged.Bind(&TK418RMT_Server::DoOnClientStateChanged, this);
  link->OnNameChanged.Bind(&TK418RMT_Server::DoOnClientNameChanged, this);
  link->OnAudioFormat.Bind(&TK418RMT_Server::DoOnClientAudioFormat, this);
  link->OnHelloCheck.Bind(&TK418RMT_Server::CheckHello, this);
  // Bound only when the window exists, since RequestFlush has nowhere to post without it.
  if (flushWindow) link->OnFlushWanted.Bind(&TK418RMT_Server::RequestFlush, this);
  if (links.Insert(link, unsigned(-1)) < 0) {
    clientLock.Leave();
    Log(TableText(kTextAcceptFailed));
    delete link;
    return;
  }
  clientLock.Leave();
  Log(link->GetRemoteName() + " " + TableText(kTextConnected));
  // The challenge goes first; the peer's hello answers it.
  TK418RMT_Packet* challenge =
      NewRMTPacket(RMT_PKT_AUTH_CHALLENGE, int(link->ReceiverChannel()), sizeof(TK418RMT_AuthChallenge));
  if (challenge && RMTFillChallenge(reinterpret_cast<TK418RMT_AuthChallenge*>(challenge), secret, link->GetChallengeNonce())) {
    // A packet the link does not take remains this method's property and is freed here.
    if (!link->QueuePacket(challenge, nullptr)) FreeRMTPacket(challenge);
  } else {
    FreeRMTPacket(challenge);
    // Without a nonce no hello can be checked: the link waits for nothing.
    link->Disconnect(0);
    return;
  }
  OnClientsChanged.Invoke(this);
}

// Checks the hello's answer against the stored secret and the nonce this link was given. Success
// wipes the address's back-off; failure lengthens it, tells the peer and closes the link.
bool TK418RMT_Server::CheckHello(TK418RMT_Connection* link, const TK418RMT_ClientHello* hello) {
  const uint32_t address = link->GetRemoteAddress();
  const auto* answer = reinterpret_cast<const TK418RMT_HelloAuth*>(hello->authentication);
  int slot = -1;
  for (int i = 0; i < backoffCount; ++i)
    if (backoff[i].address == address) slot = i;
  if (RMTCheckHelloAuth(secret, link->GetChallengeNonce(), *answer)) {
    // The last entry fills the gap, which keeps the used part of the table contiguous without
    // shifting it.
    if (slot >= 0) backoff[slot] = backoff[--backoffCount];
    return true;
  }
  if (slot < 0) {
    // A full table forgets its oldest entry.
    if (backoffCount == kBackoffSlots) {
      memmove(backoff, backoff + 1, sizeof backoff[0] * (kBackoffSlots - 1));
      --backoffCount;
    }
    slot = backoffCount++;
    backoff[slot] = {address, 0, 0};
  }
  TBackoff& b = backoff[slot];
  // Repeated failures wait 1, 2, 4, 8, 16 and 32 seconds, then 60 from there on, because 32000 is
  // already past the 30000 mark.
  b.wait = b.wait == 0 ? 1000 : (b.wait >= 30000 ? 60000 : b.wait * 2);
  b.until = MainTickCount() + b.wait;
  link->SendNotice(TableText(kTextAuthenticationFailed));
  Log(IPAddressToStr(address, false) + TableText(kTextFailedAuthentication));
  link->Disconnect(2);
  return false;
}

// Takes the socket over. If the notice packet cannot be allocated, the peer is still cut off, just
// without a reason.
void TK418RMT_Server::Refuse(TK418RMT_Socket* socket, const TmyString& notice) {
  // The notice goes straight to the socket and sending ends at once; the
  // socket closes when the peer closes or at the next tick, so a stream of
  // refused connections never holds the GUI thread.
  unsigned length = unsigned(notice.GetLength()) + 13;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_NOTICE, int(ReceiverChannels() ? ReceiverChannels() : kMaxChannels), length);
  socket->SetBuffered(false);
  if (p) {
    memcpy(p->Payload(), notice.GetText(), length - 13);
    socket->Send(p, length, false);
    FreeRMTPacket(p);
  }
  socket->ShutdownSend();
  socket->OnClose.Bind(&TK418RMT_Server::RefusedClosed, this);
  // The list keeps the socket alive until RefusedClosed or DropRefused removes it; if it cannot be
  // listed, nothing would ever free it, so it goes at once.
  if (refused.Insert(socket, unsigned(-1)) < 0) delete socket;
}

void TK418RMT_Server::RefusedClosed(TK418RMT_Socket* sender, int) {
  for (int i = refused.GetCount() - 1; i >= 0; --i)
    if (refused.Get(unsigned(i)) == sender) {
      // Deleted from within its own close notification, which the socket
      // allows; nothing of it is touched afterwards.
      refused.Delete(unsigned(i));
      return;
    }
}

// Called at each CheckTimeouts and on Disconnect, which bounds how long a refused peer that does
// not close can hold a socket. Going backwards means a deletion does not move entries still to
// come.
void TK418RMT_Server::DropRefused() {
  for (int i = refused.GetCount() - 1; i >= 0; --i) refused.Delete(unsigned(i));
}

// Any state but 0 just refreshes the listeners' view. State 0 means the link has ended: it is
// removed from the list here, and link must not be used after that.
void TK418RMT_Server::DoOnClientStateChanged(TK418RMT_Connection* link) {
  if (link->GetLinkState() != 0) {
    OnClientsChanged.Invoke(this);
    return;
  }
  clientLock.Enter();
  int index = -1;
  for (int i = 0; i < links.GetCount(); ++i)
    if (links.Get(unsigned(i)) == link) index = i;
  Log((index >= 0 ? link->GetRemoteName() : TmyString()) + " " + TableText(kTextHasDisconnected));
  if (index >= 0) links.Delete(unsigned(index));
  // Position 0 was the master. Its listening marks on the demodulators are cleared first, then
  // whichever link moved up to position 0 takes over the role.
  if (index == 0) {
    TK418Panel* panel = owner && owner->Window ? owner->Window->GetPanel() : nullptr;
    for (unsigned k = 0; panel && k < owner->RXCount; ++k)
      if (TK418virtDemod* demod = panel->GetDemod(int(k))) demod->GetSettings()->RemoteListener = 0;
    if (TK418RMT_Connection* next = links.Get(0)) {
      Log(next->GetRemoteName() + " " + TableText(kTextBecameMaster));
      // A link still waiting for its hello becomes the master's only once
      // the hello is accepted: it is told then, by the hello's answer.
      if (next->IsConnected())
        next->SendInitMaster();
      else
        next->SetRole(1);
    }
  }
  clientLock.Leave();
  // The master may have set the scanner running; with it gone by any path
  // (its own close, a protocol error, a time-out, the queue cap) nothing
  // would clear that, and the streams of every link would stay stopped.
  if (index == 0 && owner && owner->Window) owner->Window->ResetScannerState();
  OnClientsChanged.Invoke(this);
}

void TK418RMT_Server::DoOnClientNameChanged(TK418RMT_Connection* link) {
  int index = -1;
  {
    Locked hold(clientLock);
    for (int i = 0; i < links.GetCount(); ++i)
      if (links.Get(unsigned(i)) == link) index = i;
  }
  // The handler is invoked outside the lock. A link that is no longer, or not yet, in the list has
  // no index to report and raises no event.
  if (index >= 0) OnClientNameChanged.Invoke(this, index);
}

void TK418RMT_Server::DoOnClientAudioFormat(TK418RMT_Connection*, int sampleRateIndex, int compressionIndex) {
  OnAudioFormatRequest.Invoke(this, sampleRateIndex, compressionIndex);
}

void TK418RMT_Server::DisconnectClient(int index) {
  TmyString line;
  line.Format("%s #%d: ", TableText(kTextDisconnectingClient), index);
  // Logged before the link is closed, while its name can still be looked up by index.
  Log(line + GetClientName(index));
  if (index == 0 && owner && owner->Window) owner->Window->ResetScannerState();
  Locked hold(clientLock);
  if (TK418RMT_Connection* link = links.Get(unsigned(index))) link->Disconnect(0);
}

// Frees the libvorbis state in the reverse order of its set-up; the info goes last because the dsp
// state refers to it. The caller must hold the slot's lock. An encoder that is not ready has
// nothing to free.
void TK418RMT_Server::ClearEncoder(TK418RMT_EncoderSlot& slot) {
  if (!slot.ready) return;
  vorbis_block_clear(&slot.block);
  vorbis_dsp_clear(&slot.dsp);
  vorbis_comment_clear(&slot.comment);
  vorbis_info_clear(&slot.info);
  slot.ready = false;
}

// Stops serving altogether, and can be called when nothing is listening: then no stop line is
// logged, but links, refused sockets and encoders are still cleared.
void TK418RMT_Server::Disconnect(int error) {
  if (owner && owner->Window) owner->Window->ResetScannerState();
  TraceDebug(this, 0, "Disconnecting, err=%d", error);
  if (listener) {
    TmyString text = TableText(kTextStoppingServer);
    if (error > 0 || (owner && owner->NetworkLogDetails)) {
      TmyString suffix;
      suffix.Format(", %s = %d: ", TableText(252), error);
      text = text + suffix + GetErrorText(error);
    }
    Log(text);
    delete listener;
    listener = nullptr;
    // With the listener already null this starts no look-up; it empties the name and outdates any
    // answer still on its way.
    StartLocalNameLookup();
  }
  {
    Locked hold(clientLock);
    for (int i = links.GetCount() - 1; i >= 0; --i) {
      // Dropped without their own closing lines or notifications.
      links.Get(unsigned(i))->OnStateChanged.Reset();
      links.Delete(unsigned(i));
    }
  }
  DropRefused();
  for (unsigned i = 0; i < channels; ++i) {
    // Taken after clientLock has been released. SendAudioBuffer takes the slot lock first and the
    // client lock inside it, so nesting them the other way here could deadlock.
    Locked hold(slots[i].lock);
    ClearEncoder(slots[i]);
  }
  OnClientsChanged.Invoke(this);
}

// Stores and logs only what differs from the present values. Encoders are not touched:
// SendAudioBuffer compares its slot with the new values at the next buffer and rebuilds it there.
void TK418RMT_Server::ApplySettings(unsigned rate, unsigned kbps, int minutes) {
  if (rate != sampleRate.load()) {
    sampleRate = rate;
    Log(TmyString(TableText(kTextSampleRate)) + " " + FrequencyToStr(int64_t(rate), true, -1));
  }
  // One kbps counts as 1024 bit/s here, so 64 becomes 65536. Zero switches compression off and
  // audio goes out as raw floats.
  const unsigned bits = kbps << 10;
  if (bits != bitrate.load()) {
    bitrate = bits;
    if (bits) {
      TmyString line;
      line.Format("%s %u kbps", TableText(kTextBitrate), kbps);
      Log(line);
    } else {
      Log(TableText(kTextCompressionOff));
    }
  }
  if (minutes != autoDisconnect) {
    autoDisconnect = minutes;
    if (minutes == -1) {
      Log(TableText(kTextAutoOff));
    } else {
      TmyString line;
      line.Format("%s %d %s", TableText(kTextAutoIn), minutes, TableText(kTextMinutes));
      Log(line);
    }
  }
}

void TK418RMT_Server::CheckTimeouts() {
  TK418RMT_Connection::StartLookups();
  const uint32_t now = MainTickCount();
  // The tick count before which a link counts as idle too long. With 10 minutes and a tick count
  // of 900000 it is 300000. It stays 0 when the setting is negative or the clock has not yet run
  // that long.
  uint32_t threshold = 0;
  if (autoDisconnect >= 0) {
    const uint64_t span = uint64_t(autoDisconnect) * 60000;
    // Both conditions protect the 32-bit subtraction: the span must fit in 32 bits, which 71582
    // minutes still do, and must not exceed now.
    if (span <= 0xFFFFFFFFu && now >= span) threshold = now - uint32_t(span);
  }
  {
    Locked hold(clientLock);
    // Counts down so that a link removed from the list during its own check does not shift the
    // ones still to be visited.
    for (int i = links.GetCount() - 1; i >= 0; --i)
      if (TK418RMT_Connection* link = links.Get(unsigned(i))) link->CheckTimeouts(threshold);
  }
  DropRefused();
}

// Takes no lock itself. The pointer is good only while clientLock is held, or on the GUI thread
// until a link is removed; the three getters below lock around both the call and its use.
TK418RMT_Connection* TK418RMT_Server::GetClient(int index) const {
  return index >= 0 ? links.Get(unsigned(index)) : nullptr;
}

TmyString TK418RMT_Server::GetClientName(int index) const {
  Locked hold(clientLock);
  TK418RMT_Connection* link = GetClient(index);
  return link ? link->GetRemoteName() : TmyString();
}

uint32_t TK418RMT_Server::GetClientAddress(int index) const {
  Locked hold(clientLock);
  TK418RMT_Connection* link = GetClient(index);
  return link ? link->GetRemoteAddress() : 0;
}

uint32_t TK418RMT_Server::GetClientPort(int index) const {
  Locked hold(clientLock);
  TK418RMT_Connection* link = GetClient(index);
  return link ? link->GetRemotePort() : 0;
}

// Asks the socket what it is bound to, and converts the port from network byte order. Returns 0 if
// nothing listens or the query fails.
uint16_t TK418RMT_Server::GetListenPort() const {
  if (!listener) return 0;
  sockaddr_in bound{};
  int size = sizeof bound;
  if (getsockname(listener->GetSocket(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) return 0;
  return ntohs(bound.sin_port);
}

// The one path for the broadcasts: it skips links still waiting for their hello and holds
// clientLock throughout, so a link cannot be deleted while the callback uses it. The callback must
// not take a slot lock.
template <class F>
void TK418RMT_Server::ForConnected(F each) {
  Locked hold(clientLock);
  for (int i = 0; i < links.GetCount(); ++i) {
    TK418RMT_Connection* link = links.Get(unsigned(i));
    if (link && link->IsConnected()) each(link);
  }
}

// ---- Data -------------------------------------------------------------------

void TK418RMT_Server::SendSpectrum(int channel, uint16_t kind, const float* values, unsigned count) {
  if (!HasClients() || ScannerRunning() || !values) return;
  // Computed in 64 bits, so a huge count cannot wrap around and pass the limit.
  if (uint64_t(count) + 27 > kRMTMaxPacket) return;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_SPECTRUM, channel, count + 26);
  if (!p) return;
  auto* line = reinterpret_cast<TK418RMT_SpectrumLine*>(p);
  line->kind = kind;
  line->adcPeak = unsigned(channel) == ReceiverChannels() && owner ? uint16_t(owner->ADCLevel) : 0;
  // Zero marks the bytes as unpacked. A line of 1024 levels that packs to 300 bytes is sent with
  // 1024 here and 300 as dataLength; one that would pack to 1100 keeps 0 and 1024.
  line->unpackedLength = 0;
  line->dataLength = count;
  line->lineCount = 1;
  line->flags = 0;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(line + 1);
  for (unsigned i = 0; i < count; ++i) bytes[i] = LevelByte(values[i]);
  {
    // One packer serves the lines of all channels, so packing, reading the size and taking the
    // bytes out must happen under a single hold.
    Locked hold(packLock);
    // Each packed line is one whole zlib stream of its own.
    if (spectrumPacker.Write(bytes, count) == int(count) && spectrumPacker.FinishPack()) {
      unsigned packed = spectrumPacker.GetSize();
      if (packed < count) {
        TK418RMT_Packet* q = NewRMTPacket(RMT_PKT_SPECTRUM, channel, packed + 27);
        if (q) {
          memcpy(q, p, sizeof(TK418RMT_SpectrumLine));
          // The copied line header brought the uncompressed packet's length along, so it is set
          // anew.
          q->header.totalLength = packed + 27;
          auto* small = reinterpret_cast<TK418RMT_SpectrumLine*>(q);
          small->unpackedLength = count;
          // All 32 bits: a line's packed size may pass 65535.
          small->dataLength = packed;
          spectrumPacker.Read(small + 1, packed, true);
          FreeRMTPacket(p);
          p = q;
        }
      }
    }
    // Runs whether or not packing worked, since leftover bytes would end up in the next line.
    spectrumPacker.Clear();
  }
  {
    Locked hold(clientLock);
    for (int i = links.GetCount() - 1; i >= 0; --i) {
      TK418RMT_Connection* link = links.Get(unsigned(i));
      if (link && link->IsConnected()) link->RelaySpectrum(p);
    }
  }
  FreeRMTPacket(p);
}

// The results go out packed or not at all: unlike a spectrum line there is no raw form to fall
// back on, so a failed pack drops this update. The force flag is passed to the links unchanged.
void TK418RMT_Server::SendDemodResults(int channel, bool force) {
  if (!owner || !owner->Window || !owner->Window->GetPanel() || ScannerRunning()) return;
  if (channel < 0 || unsigned(channel) >= channels) return;
  TK418virtDemod* demod = owner->Window->GetPanel()->GetDemod(channel);
  if (!demod) return;
  const unsigned raw = ModeCodeOf(demod->GetSettings()->ModeIndex) == kCodeDRM ? kResultsDRM : kResultsOther;
  TK418RMT_Packet* p = nullptr;
  {
    // Each channel has its own packer, but one lock covers them all, so two channels take turns
    // packing. It is released before the links are visited.
    Locked hold(resultsLock);
    TmyPackedStream* packer = resultPackers[channel];
    if (packer->Write(demod->GetResults(), raw) == int(raw) && packer->FinishPack()) {
      unsigned packed = packer->GetSize();
      p = NewRMTPacket(RMT_PKT_DEMOD_RESULTS, channel, packed + 21);
      if (p) {
        auto* r = reinterpret_cast<TK418RMT_Results*>(p);
        r->packedLength = packed;
        r->rawLength = raw;
        packer->Read(r + 1, packed, true);
      }
    }
    packer->Clear();
  }
  if (!p) return;
  ForConnected([&](TK418RMT_Connection* link) { link->RelayDemodResults(p, force); });
  FreeRMTPacket(p);
}

// Resamples 48 kHz mono samples to the server's rate, then either encodes them with Vorbis or
// sends the floats as they are. The resampler is used before the slot lock is taken, so calls for
// the same channel must not overlap.
void TK418RMT_Server::SendAudioBuffer(int channel, const float* samples, unsigned count) {
  if (!HasClients() || ScannerRunning() || !samples) return;
  TK418RMT_EncoderSlot* slot = GetEncoderSlot(channel);
  // Rate and bit rate are read once up front, so a change made by ApplySettings meanwhile affects
  // the next buffer and not half of this one.
  const unsigned R = sampleRate.load(), B = bitrate.load() == ~0u ? 0 : bitrate.load();
  if (!slot || !slot->resampler || R == 0) return;
  IRuzOduFilter* resampler = slot->resampler;
  // The ratio is worked out again only when the rate has changed; otherwise the filter carries on
  // from one buffer to the next.
  if (uint32_t(resampler->GetOutputRate()) != R || resampler->GetSampleRate() != 48000.0) {
    unsigned up = 1, down = 1;
    FindResampleRatio(48000.0, double(R), &up, &down, 500, 1e-6);
    resampler->SetSampleRate(48000.0);
    resampler->SetRatio(up, down);
  }
  uint32_t up = 1, down = 1;
  resampler->GetRatio(&up, &down);
  if (down == 0) return;
  // Upper bound for the output. For 480 samples at a ratio of 1 to 6 this is 81, so the packet is
  // allocated with 81 * 4 + 28 = 352 bytes.
  const uint64_t capacity = uint64_t(count) * up / down + 1;
  if (capacity * 4 + 28 > kRMTMaxPacket) return;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_AUDIO, channel, unsigned(capacity * 4 + 28));
  if (!p) return;
  auto* audio = reinterpret_cast<TK418RMT_AudioRaw*>(p);
  float* out = reinterpret_cast<float*>(audio + 1);
  uint32_t m = resampler->Process(out, samples, count);
  if (m > capacity) m = uint32_t(capacity);
  audio->sampleRate = R;
  audio->bitRate = 0;
  audio->count = m;
  // Cuts the length to what the resampler produced: 80 samples make 344 bytes. When the audio is
  // compressed, this packet serves merely as the work buffer.
  p->header.totalLength = 24 + 4 * m;

  slot->lock.Enter();
  // An encoder is fixed to one rate and bit rate. If either differs, or compression was turned
  // off, it is torn down here and, if still wanted, built again below.
  if (slot->ready && (unsigned(slot->info.bitrate_nominal) != B || unsigned(slot->info.rate) != R)) ClearEncoder(*slot);
  if (B != 0 && !slot->ready) {
    TraceDebug(this, 0, "Initializing vorbis encoder for %d kHz, %d kbps", int(R / 1000), int(B / 1024));
    vorbis_info_init(&slot->info);
    if (vorbis_encode_init(&slot->info, 1, long(R), -1, long(B), -1) != 0) {
      vorbis_info_clear(&slot->info);
      // Compression goes off for the whole server; audio goes on raw.
      bitrate = 0;
      TraceDebug(this, 0, "Failed to initialize the encoder");
    } else {
      vorbis_comment_init(&slot->comment);
      vorbis_comment_add_tag(&slot->comment, "Halvex RMT", "Audio stream");
      vorbis_analysis_init(&slot->dsp, &slot->info);
      vorbis_block_init(&slot->dsp, &slot->block);
      // The three headers are not sent: a client builds its own from the
      // rate and bit rate of each packet.
      ogg_packet h0, h1, h2;
      vorbis_analysis_headerout(&slot->dsp, &slot->comment, &h0, &h1, &h2);
      slot->ready = true;
    }
  }
  if (B != 0 && slot->ready) {
    float** buffer = vorbis_analysis_buffer(&slot->dsp, int(m));
    memcpy(buffer[0], out, size_t(m) * sizeof(float));
    vorbis_analysis_wrote(&slot->dsp, int(m));
    // libvorbis collects samples until a block is complete, so one buffer may yield no packet or
    // several.
    while (vorbis_analysis_blockout(&slot->dsp, &slot->block) == 1) {
      vorbis_analysis(&slot->block, nullptr);
      vorbis_bitrate_addblock(&slot->block);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&slot->dsp, &op)) {
        // The bytes still belong to the encoder and are valid only until its next step, so a link
        // has to finish with them within SendAudio.
        const TK418RMT_VorbisPacket v{op.packet, uint32_t(op.bytes), uint32_t(op.b_o_s), uint32_t(op.e_o_s),
                                      int64_t(op.granulepos), int64_t(op.packetno)};
        // The slot lock is held while the client lock is taken, never the
        // other way round.
        ForConnected([&](TK418RMT_Connection* link) { link->SendAudio(channel, R, B, v); });
      }
    }
    slot->lock.Leave();
    FreeRMTPacket(p);
    return;
  }
  slot->lock.Leave();
  // Sent after the slot lock is released, as the packet is independent of the encoder. It is freed
  // once all links have been visited.
  ForConnected([&](TK418RMT_Connection* link) { link->RelayAudio(p); });
  FreeRMTPacket(p);
}

// ---- Broadcasts ---------------------------------------------------------------

void TK418RMT_Server::SendDemodMode(int channel, int mode) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendDemodMode(channel, mode); });
}
void TK418RMT_Server::SendAudioFilter(int channel) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendAudioFilter(channel); });
}
void TK418RMT_Server::SendAGC(int channel) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendAGC(channel); });
}
void TK418RMT_Server::SendNoiseBlanker(int channel) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendNoiseBlanker(channel); });
}
void TK418RMT_Server::SendSquelch(int channel) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendSquelch(channel); });
}
void TK418RMT_Server::SendActiveChannel(int channel) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendActiveChannel(channel); });
}
void TK418RMT_Server::SendSpectrumRBW(int index, int spectrum) {
  // The link's method takes the spectrum first and the index second, the other way round from this
  // one.
  ForConnected([&](TK418RMT_Connection* l) { l->SendSpectrumRBW(spectrum, index); });
}
void TK418RMT_Server::SendDDC1Index(int index) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendDDC1Index(index); });
}
void TK418RMT_Server::SendTuning() {
  ForConnected([&](TK418RMT_Connection* l) { l->SendTuning(); });
}
void TK418RMT_Server::SendDemodCommon() {
  ForConnected([&](TK418RMT_Connection* l) { l->SendDemodCommon(); });
}
void TK418RMT_Server::SendDisplayOffset() {
  ForConnected([&](TK418RMT_Connection* l) { l->SendDisplayOffset(); });
}
void TK418RMT_Server::SendFrontEnd() {
  ForConnected([&](TK418RMT_Connection* l) { l->SendFrontEnd(); });
}
void TK418RMT_Server::SendDRMMultimedia(int channel, int service) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendDRMMultimedia(channel, service); });
}

// ---- The recorder, pause and scanner broadcasts ---------------------------------

void TK418RMT_Server::SendRecordingStatus(uint32_t state, uint64_t bytes, uint64_t time, const TmyString& fileName,
                                          uint32_t preBuffer, uint32_t openFlags) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendRecordingStatus(state, bytes, time, fileName, preBuffer, openFlags); });
}
void TK418RMT_Server::SendPlaybackStatus(uint32_t state, uint64_t position, uint64_t length, uint32_t rate,
                                         uint32_t bits, const TmyString& fileName, uint32_t timeStamp,
                                         uint64_t frequency) {
  ForConnected([&](TK418RMT_Connection* l) {
    l->SendPlaybackStatus(state, position, length, rate, bits, fileName, timeStamp, frequency);
  });
}
void TK418RMT_Server::SendRecorderOptions(uint32_t loop, uint32_t preBuffer, uint32_t storeFreq, uint32_t recAction,
                                          uint32_t splitLarge) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendRecorderOptions(loop, preBuffer, storeFreq, recAction, splitLarge); });
}
// Adds the longest pause allowed by the channel's own settings, read once so that all links are
// told the same. Without a panel or a demodulator for the channel nothing is sent.
void TK418RMT_Server::SendPauseState(int channel, uint32_t recording, uint32_t playing, uint32_t skip) {
  TK418Panel* panel = owner && owner->Window ? owner->Window->GetPanel() : nullptr;
  TK418virtDemod* demod = panel ? panel->GetDemod(channel) : nullptr;
  if (!demod) return;
  const uint32_t longest = demod->GetSettings()->MaxPauseLengthSecs;
  ForConnected([&](TK418RMT_Connection* l) { l->SendPauseState(channel, recording, playing, skip, longest); });
}
void TK418RMT_Server::SendPauseInfo(int channel, uint64_t readCount, uint64_t writtenCount, uint32_t pauseSeconds) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendPauseInfo(channel, readCount, writtenCount, pauseSeconds); });
}
void TK418RMT_Server::SendScanState(int state, int index) {
  ForConnected([&](TK418RMT_Connection* l) { l->SendScanState(state, index); });
}
