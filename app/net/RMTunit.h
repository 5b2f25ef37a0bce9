// TK418RMT_Connection: one end of a network link. It frames the byte stream
// of its socket into packets and hands each to the dispatcher, keeps the
// send queue with its flush rounds, coalescing and per-link flow control
// for spectra, results and audio, runs the time-outs and closes with the
// link's codes and log texts. The server keeps one per accepted client;
// the client object derives from it.
#pragma once

#include <atomic>
#include <cstdint>

#include "mylist.h"
#include "mylocks.h"
#include "myevent.h"
#include "myobject.h"
#include "mystream.h"
#include "mystring.h"
#include "mywave.h"
#include "rmtpackets.h"
#include "rmtsocket.h"

class TK418windowData;
class TK418window;
class TK418virtDemod;
struct TmyLookupBufferSeam;

// The links' look-up buffers: their size, and where they come from and go
// back to (null: the heap), so that a test sees what becomes of them.
constexpr unsigned kRMTLookupBufferSize = 1024;
void SetRMTLookupBufferSeam(const TmyLookupBufferSeam* seam);

// Whether index is an entry of the main window's wide-band resolution list.
bool RMTHFRBWInRange(TK418window* window, uint32_t index);
// Whether both are entries of the main window's preselector lists.
bool RMTPreselectorsInRange(TK418window* window, uint32_t low, uint32_t high);
// A received display offset as the state block may hold it: the magnitude
// the display-offset dialog allows (12 GHz) at most, whatever a peer sent.
constexpr uint64_t kRMTMaxDisplayOffset = 12000000000ull;
constexpr uint64_t RMTBoundedDisplayOffset(int64_t received) {
  return uint64_t(received) > kRMTMaxDisplayOffset ? kRMTMaxDisplayOffset : uint64_t(received);
}

// Allocates a packet of exactly totalLength bytes (at least the header),
// zero-filled, with type, channel and length set; null when it cannot.
TK418RMT_Packet* NewRMTPacket(int type, int channel, unsigned totalLength);
void FreeRMTPacket(TK418RMT_Packet* packet);

// Joins a peer's record or playback name to the server's recording folder:
// only the part after the last "\\" or "/" counts; it must not be empty, "."
// or "..", hold a control character or any of : * ? " < > |, end in a dot
// or blank, or be a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with
// or without extension); the folder must be set, and the canonical joined
// path must lie directly in the canonical folder (and, with mustExist, name
// an existing file). False refuses the name; *path is set only on success.
bool RMTRecordingPath(const TmyString& folder, const TmyString& peerName, bool mustExist, TmyString* path);
// Whether the canonical path fullPath lies directly in the canonical
// folder (no trailing separator), compared without regard to case.
bool RMTPathDirectlyIn(const wchar_t* folder, const wchar_t* fullPath);

// The type and total length of the last packet any link processed, for the
// framing error texts.
struct TK418RMT_LastPacket {
  uint32_t type;
  uint32_t length;
};
TK418RMT_LastPacket GetLastRMTPacket();
void ResetLastRMTPacket();

// The server log's "Profile from" line of a client hello; an index outside
// its table reads "?".
TmyString RMTProfileLine(const TmyString& peer, uint32_t sampleRateIndex, int32_t compressionIndex,
                         const uint32_t wanted[4], const uint32_t divider[4]);

// One packet of a channel's Vorbis stream as the server's encoder gives it.
struct TK418RMT_VorbisPacket {
  const uint8_t* data;
  uint32_t bytes;
  uint32_t beginOfStream;
  uint32_t endOfStream;
  int64_t granulePosition;
  int64_t packetNumber;
};

struct TK418RMT_SpectrumStream {
  uint32_t enabled = 0;
  int32_t countdown = 0;
  uint32_t divider = 0;
};

struct TK418RMT_ResultsUnpacker {
  TK418RMT_ResultsUnpacker() : stream(65536, 16777216, 6) {}
  TmyPackedStream stream;
  int32_t countdown = 1;
};

struct TK418RMT_Statistics {
  uint64_t bytesReceived = 0;
  uint64_t bytesSent = 0;
  TmySampleRateMeter receiveRate{100};
  TmySampleRateMeter sendRate{100};
  TmySampleRateMeter audioRate{100};
  TmySampleRateMeter spectrumRate{100};
  TmyTimeCounter stopwatch;
  uint32_t latency = 0;
  uint32_t connectTime = 0;
};

// The list the send queue is: owns its packets and counts their bytes.
class TK418RMT_PacketList : public TmyTypeList<TK418RMT_Packet> {
public:
  ~TK418RMT_PacketList() override { Clear(); }
  int Append(TK418RMT_Packet* packet) {
    int at = Insert(packet, unsigned(-1));
    if (at >= 0) bytes += packet->header.totalLength;
    return at;
  }
  // A packet taken from the head for sending and refused goes back there.
  int Prepend(TK418RMT_Packet* packet) {
    int at = Insert(packet, 0);
    if (at >= 0) bytes += packet->header.totalLength;
    return at;
  }
  TK418RMT_Packet* Extract(unsigned index) override {
    TK418RMT_Packet* packet = TmyTypeList<TK418RMT_Packet>::Extract(index);
    if (packet) bytes -= packet->header.totalLength;
    return packet;
  }
  int Delete(unsigned index) override {
    FreeRMTPacket(Extract(index));
    return 0;
  }
  void Clear() {
    for (int i = GetCount() - 1; i >= 0; --i) Delete(unsigned(i));
  }
  uint64_t GetBytes() const { return bytes; }

private:
  uint64_t bytes = 0;
};

// A link whose queue would pass this many bytes is closed (code 0) at its
// next time-out check; until then nothing more is queued.
constexpr uint64_t kRMTQueueCap = 16u << 20;

class TK418RMT_Connection : public TmyObject {
public:
  // Takes the socket (may be null); role 0 to 3.
  TK418RMT_Connection(TK418RMT_Socket* socket, TK418windowData* owner, int role);
  ~TK418RMT_Connection() override;
  TK418RMT_Connection(const TK418RMT_Connection&) = delete;
  TK418RMT_Connection& operator=(const TK418RMT_Connection&) = delete;

  // Links that exist now, in the whole process (a stopped server and its
  // peers leave none behind).
  static int GetLiveCount();
  // Starts the waiting name look-ups that may run now (the server's tick
  // calls it, so places held by cancelled ones come free).
  static void StartLookups();

  virtual void OnRemoteName(WPARAM task, LPARAM status);
  // The dispatcher; false when the packet closed the link.
  virtual bool ProcessPacket(const TK418RMT_Packet* packet);

  void AttachSocket(TK418RMT_Socket* socket, TK418windowData* owner);
  void OnReceive(TK418RMT_Socket* sender, unsigned bytesWaiting);
  void OnClose(TK418RMT_Socket* sender, int error);
  void Flush(TK418RMT_Socket* sender);

  bool QueuePacket(TK418RMT_Packet* packet, uint32_t* sendTime);
  void RemoveQueued(int type, int channel);
  void Disconnect(int code);
  bool CheckTimeouts(uint32_t threshold);
  void RelaySpectrum(const TK418RMT_Packet* packet);
  void RelayDemodResults(const TK418RMT_Packet* packet, bool force);
  void RelayAudio(const TK418RMT_Packet* packet);

  // Deletes the link, or, while one of its notifications is running, once
  // the outermost has returned. An owner that drops a link from within
  // OnStateChanged calls this instead of delete.
  void Release();

  // The receiver state record (room for the open channels' blocks) filled
  // from this receiver; a received record checked and applied, false when
  // it does not fit (the link then closed with -5).
  void FillReceiverState(TK418RMT_ReceiverState* record);
  bool ApplyReceiverState(const TK418RMT_ReceiverState* record);
  // The server's initialisations: the link becomes the master's (role 1)
  // or a listener's (role 3) and is told so.
  void SendInitMaster();
  void SendInitListener();
  // The four resolution indexes (wide-band, DDC, demodulator, audio) into
  // their lists; one outside its list is not applied.
  void ApplyRBWIndexes(uint32_t hf, uint32_t ddc, uint32_t demod, uint32_t audio);
  // The demodulator channels open in the owner's panel.
  unsigned OpenChannelCount() const;

  // Senders of the link's own packets.
  void SendNotice(const TmyString& text);
  void SendAudioFormat(int sampleRateIndex, int compressionIndex);
  void SendSpectrumRate(int spectrum, int divider);
  void SendSpectrumEnable(int spectrum, bool wanted);
  // The scanner's list for the server: at most 10922 items of 12 bytes
  // (more are logged and cut).
  void SendScanList(unsigned count, const void* items, int option1, int option2);
  // A compressed audio packet of a channel; dropped while more than 1000
  // packets wait. Any thread.
  void SendAudio(int channel, uint32_t sampleRate, uint32_t bitRate, const TK418RMT_VorbisPacket& packet);
  // The server's recording folder's DDC recordings as the answer to a
  // request.
  void SendRecordingList(const TK418RMT_Packet* request);

  // The setting senders: nothing unless the link is initialised (the
  // squelch aside); queued packets of the same setting are removed first.
  void SendSpectrumRBW(int spectrum, int index);
  void SendDDC1Index(int index);
  void SendTuning();
  void SendActiveChannel(int channel);
  void SendDemodMode(int channel, int mode);
  void SendAudioFilter(int channel);
  void SendAGC(int channel);
  void SendNoiseBlanker(int channel);
  void SendDemodCommon();
  void SendDisplayOffset();
  void SendDRMMultimedia(int channel, int service);
  void SendFrontEnd();
  void SendClientRecording(int channel, bool recording);
  void SendAudioMix(int channel, int mixSwitch, unsigned bits);
  void SendSquelch(int channel);
  // The recorder, pause and scanner senders. Record and playback starts
  // take the DDC recorder settings' file name and options; the status
  // senders carry only the name part of a file name.
  void SendRecordStart();
  void SendPlaybackStart();
  void SendRecorderPause(bool recording, bool paused);
  void SendRecorderStop(int what);
  void SendPlaybackPosition(uint64_t position);
  void SendRecordingStatus(uint32_t state, uint64_t bytes, uint64_t time, const TmyString& fileName,
                           uint32_t preBuffer, uint32_t openFlags);
  void SendRecorderOptions(uint32_t loop, uint32_t preBuffer, uint32_t storeFreq, uint32_t recAction,
                           uint32_t splitLarge);
  void SendPlaybackStatus(uint32_t state, uint64_t position, uint64_t length, uint32_t rate, uint32_t bits,
                          const TmyString& fileName, uint32_t timeStamp, uint64_t frequency);
  void SendPauseState(int channel, uint32_t recording, uint32_t playing, uint32_t skip, uint32_t maxSeconds);
  void SendPauseInfo(int channel, uint64_t readCount, uint64_t writtenCount, uint32_t pauseSeconds);
  void SendScanState(int state, int index);
  static bool IsRecorderType(int type);
  static bool IsSettingType(int type);
  int GetRemoteTuningDepth() const { return remoteTuningDepth; }
  // The server makes a waiting link the master's (role 1) before its hello.
  void SetRole(int newRole) { role = newRole; }

  TmyString GetRemoteName() const { return peerName; }
  uint32_t GetRemoteAddress() const { return peerAddress; }
  uint32_t GetRemotePort() const { return peerPort; }
  TK418RMT_Statistics* GetStatistics() { return &statistics; }
  bool IsReady() const { return socket != nullptr; }
  // The link is over or about to be: closed, without a socket, or its
  // socket's close on its way (askSystem: the system asked as well).
  bool IsEnding(bool askSystem);
  // Bytes received from the peer and not framed yet.
  unsigned GetInputSize();
  bool IsConnected() const { return linkState == 2; }
  int GetLinkState() const { return linkState; }
  int GetRole() const { return role; }
  bool IsServerSide() const { return role == 1 || role == 3; }
  TK418windowData* GetOwner() const { return owner; }
  // The receiver-wide channel byte N: the receiver's channel count (at most
  // 20); 20 without an owner.
  unsigned ReceiverChannel() const;
  int GetQueueCount();
  // Copies of the queued packets' headers, oldest first (at most max).
  int GetQueuedHeaders(TK418RMT_Header* out, int max);
  const TK418RMT_SpectrumStream& GetSpectrumStream(int i) const { return streams[i]; }
  void SetSpectrumStream(int i, const TK418RMT_SpectrumStream& s) { streams[i] = s; }
  uint32_t GetLastActivity() const { return lastActivity; }
  // Bytes waiting in the send queue; whether it met its cap.
  uint64_t GetQueuedBytes();
  bool IsQueueCapped() const { return queueCapped; }
  void TouchActivity();

  TmyEvent<void(TK418RMT_Connection* link)> OnStateChanged;
  TmyEvent<void(TK418RMT_Connection* link)> OnNameChanged;
  TmyEvent<void(TK418RMT_Connection* link, int sampleRateIndex, int compressionIndex)> OnAudioFormat;
  // Server side: asked first on a hello, before anything of it is read;
  // false refuses it (the handler has closed the link).
  TmyEvent<bool(TK418RMT_Connection* link, const TK418RMT_ClientHello* hello)> OnHelloCheck;
  // Bound by the server: a packet queued on another thread than the one
  // the link was made on (a channel's audio thread, a device thread) is
  // not sent there; the handler has the link's own thread flush it, so
  // those threads never wait on a socket. Unbound, every queueing thread
  // sends at once.
  TmyEvent<void(TK418RMT_Connection* link)> OnFlushWanted;
  // The nonce of the challenge this link was sent (server side).
  uint8_t* GetChallengeNonce() { return challengeNonce; }

protected:
  // The link closed or became initialised: fires OnStateChanged; a link
  // that keeps its own state in step first does so here.
  virtual void DoOnStateChanged() { OnStateChanged.Invoke(this); }
  // Writes a line to the server log (roles 1 and 3) or the client log.
  void Log(const TmyString& text);
  // The link's latency from an echoed send time.
  void UpdateLatency(uint32_t echoedSendTime);
  bool QueueCopy(const TK418RMT_Packet* packet);
  // Counts a notification in and out; the last out carries out a Release
  // asked for meanwhile and lets the sockets retired inside it go. Leave
  // returns false when the link is gone and must not be touched.
  void EnterNotification() { ++notificationDepth; }
  bool LeaveNotification();
  // Detaches a socket from the link and deletes it now or, inside a
  // notification, when the outermost has returned.
  void RetireSocket(TK418RMT_Socket* old);
  // Packets of the link's own dispatcher.
  bool HandleNotice(const TK418RMT_Packet* packet);
  bool HandleHello(const TK418RMT_Packet* packet);
  bool HandleInit(const TK418RMT_Packet* packet);
  bool HandleResults(const TK418RMT_Packet* packet);
  bool HandleSetting(const TK418RMT_Packet* packet);
  void ApplyTuning(const TK418RMT_Tuning* packet);
  // The recorder, pause and scanner packets of the dispatcher.
  bool HandleRecorderPacket(const TK418RMT_Packet* packet);
  bool HandleRecorderCommand(const TK418RMT_Packet* packet);
  bool HandleScanList(const TK418RMT_Packet* packet);
  // A peer's record or playback name joined to the recording folder; a
  // refused one is logged and answered with the recorder's true state.
  bool PeerRecordingPath(const TK418RMT_Packet* packet, unsigned nameAt, bool mustExist, TmyString* path);
  // Answers a refused recorder command: the DDC recorder's true state to
  // this link alone.
  void ReportRecorderState();

  bool QueueSetting(TK418RMT_Packet* packet, int channelKey);
  TK418virtDemod* Channel(int channel) const;

  TK418RMT_PacketList queue;
  TmyCriticalSection socketLock{"RMT Server Socket"};
  TmyCriticalSection queueLock{"RMT Server FIFO"};
  uint32_t lastActivity = 0;
  int role = 0;
  TmyString peerName;
  uint32_t peerAddress = 0;
  uint32_t peerPort = 0;
  // Where the system writes the peer's host entry: a heap block of
  // kRMTLookupBufferSize bytes from the first look-up on (see RMTunit.cpp:
  // one still written by a cancelled look-up outlives the link).
  char* lookupBuffer = nullptr;
  HANDLE lookupHandle = nullptr;
  TK418RMT_ResultsUnpacker* unpackers = nullptr;
  TK418RMT_SpectrumStream streams[5];
  TK418RMT_Socket* socket = nullptr;
  int remoteTuningDepth = 0;
  TK418RMT_Statistics statistics;
  uint32_t lastSpectrumSkipNote = 0;
  uint32_t lastAudioSkipNote = 0;
  int linkState = 0;
  TK418windowData* owner = nullptr;

private:
  void BindSocket(TK418RMT_Socket* s);
  static void UnbindSocket(TK418RMT_Socket* s);
  void CancelLookup();
  // The peer's name look-up, queued behind the ones running (see
  // RMTunit.cpp); GUI thread.
  void WantLookup();
  static void FinishLookup(HANDLE task);
  bool lookupQueued = false;
  void ReadNotification(TK418RMT_Socket* sender, unsigned bytesWaiting);
  void WriteNotification(TK418RMT_Socket* sender);
  void CloseNotification(TK418RMT_Socket* sender, int error);
  void HostNotification(TK418RMT_Socket* sender, WPARAM task, LPARAM status);
  // The framing; false when the link closed.
  bool FramePackets(unsigned bytesWaiting);

  int notificationDepth = 0;
  uint8_t challengeNonce[32] = {};
  std::atomic<bool> queueCapped{false};
  const DWORD ownerThread = GetCurrentThreadId();  // the thread of the socket's notifications
  bool releasePending = false;
  TmyTypeList<TK418RMT_Socket>* retired = nullptr;
};
