// TK418RMT_Server: the serving side of the network option. It listens,
// accepts remote instances as links (the first the master, later ones
// listeners), hands the master role on when the master leaves, refuses
// peers past its limits without waiting on the GUI thread, and sends every
// link what the receiver produces: FFT lines packed once, demodulator
// results, raw or Vorbis-compressed audio (one encoder per channel shared
// by all links, run on the channel's audio thread), and every settings
// change through its broadcasts.
#pragma once

#include <vorbis/codec.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "RMTunit.h"
#include "k418netserver.h"
#include "rmtauth.h"
#include "mylist.h"
#include "mylocks.h"
#include "myevent.h"
#include "myobject.h"
#include "mystream.h"
#include "mystring.h"
#include "ruzodu.h"

class TmyServerSocket;
class TmySocket;
class TK418windowData;

// One per receiver channel: the resampler from 48 kHz and the Vorbis
// encoder of the channel's network audio.
struct TK418RMT_EncoderSlot {
  IRuzOduFilter* resampler = nullptr;
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  bool ready = false;
  TmyCriticalSection lock{"RMT Server Vorbis"};  // guards the Vorbis state and ready
};

// The server's links: removing one lets the link go (at once, or once the
// notification it is closing from has returned).
class TK418RMT_LinkList : public TmyTypeList<TK418RMT_Connection> {
public:
  ~TK418RMT_LinkList() override { Clear(); }
  int Delete(unsigned index) override {
    if (TK418RMT_Connection* link = Extract(index)) link->Release();
    return 0;
  }
  void Clear() {
    for (int i = GetCount() - 1; i >= 0; --i) Delete(unsigned(i));
  }
};

class TK418RMT_Server : public TmyObject, public TK418NetServer {
public:
  TK418RMT_Server();
  ~TK418RMT_Server() override;
  TK418RMT_Server(const TK418RMT_Server&) = delete;
  TK418RMT_Server& operator=(const TK418RMT_Server&) = delete;

  // Stores the owner; the first call also builds the per-channel encoder
  // slots and result packers, one per receiver channel.
  void Init(TK418windowData* data);
  bool Listen(uint16_t port);
  // Stops listening and drops every link; 0 = normal stop.
  void Disconnect(int error);
  void DisconnectClient(int index);
  // Sample rate in Hz, kbps (0: uncompressed), minutes (-1: never).
  void ApplySettings(unsigned sampleRate, unsigned kbps, int autoDisconnectMinutes);
  // The window's 200-ms tick: time-outs of the links, refused sockets closed.
  void CheckTimeouts();

  // The accept path for a connected link socket (the listening socket's
  // accept wraps the framework's socket; tests give in-memory ones).
  void AcceptSocket(TK418RMT_Socket* socket);

  bool IsActive() const { return listener != nullptr; }
  bool HasClients() const override { return links.GetCount() > 0; }
  int GetClientCount() const { return links.GetCount(); }
  TK418RMT_Connection* GetClient(int index) const;
  TmyString GetClientName(int index) const;
  uint32_t GetClientAddress(int index) const;
  uint32_t GetClientPort(int index) const;
  // The host name of the listening socket's local address, looked up once
  // when listening starts, off the GUI thread: "" until the answer comes
  // (the list's changes never wait on the resolver).
  TmyString GetLocalName() const { return localName; }
  // The port listened on (the system's choice when Listen was given 0); 0
  // when not listening.
  uint16_t GetListenPort() const;
  unsigned GetBitrate() const { return bitrate.load(); }
  unsigned GetSampleRate() const { return sampleRate.load(); }
  int GetAutoDisconnect() const { return autoDisconnect; }
  // The password's salt and key (copied; an unset one leaves only loopback
  // peers accepted). The settings hold it sealed.
  void SetSecret(const TK418RMT_ServerSecret& secret);
  bool HasPassword() const { return secret.set; }
  // Refused connections whose sockets are still open.
  int GetRefusedCount() const { return refused.GetCount(); }
  // The encoder slot of a receiver channel (null past the count).
  TK418RMT_EncoderSlot* GetEncoderSlot(int channel);

  // Data senders: any thread.
  void SendSpectrum(int channel, uint16_t kind, const float* values, unsigned count) override;
  void SendDemodResults(int channel, bool force) override;
  void SendAudioBuffer(int channel, const float* samples, unsigned count) override;

  // The broadcasts: each link that is initialised gets the change.
  void SendDemodMode(int channel, int mode) override;
  void SendAudioFilter(int channel) override;
  void SendAGC(int channel) override;
  void SendNoiseBlanker(int channel) override;
  void SendSquelch(int channel) override;
  void SendActiveChannel(int channel) override;
  void SendSpectrumRBW(int index, int spectrum) override;
  void SendDDC1Index(int index) override;
  void SendTuning() override;
  void SendDemodCommon() override;
  void SendDisplayOffset() override;
  void SendFrontEnd() override;
  void SendDRMMultimedia(int channel, int service) override;
  // The recorder's state and options, the channels' pause state and pause
  // information, the scanner's state.
  void SendRecordingStatus(uint32_t state, uint64_t bytes, uint64_t time, const TmyString& fileName, uint32_t preBuffer,
                           uint32_t openFlags);
  void SendPlaybackStatus(uint32_t state, uint64_t position, uint64_t length, uint32_t rate, uint32_t bits,
                          const TmyString& fileName, uint32_t timeStamp, uint64_t frequency);
  void SendRecorderOptions(uint32_t loop, uint32_t preBuffer, uint32_t storeFreq, uint32_t recAction,
                           uint32_t splitLarge);
  void SendPauseState(int channel, uint32_t recording, uint32_t playing, uint32_t skip) override;
  void SendPauseInfo(int channel, uint64_t readCount, uint64_t writtenCount, uint32_t pauseSeconds) override;
  void SendScanState(int state, int index);

  TmyEvent<void(TK418RMT_Server* sender)> OnClientsChanged;
  TmyEvent<void(TK418RMT_Server* sender, int index)> OnClientNameChanged;
  TmyEvent<void(TK418RMT_Server* sender, int sampleRateIndex, int compressionIndex)> OnAudioFormatRequest;

private:
  void OnAccept(TmySocket* sender);
  // Packets queued on audio and device threads: one message for all links,
  // whose handler (GUI thread) sends what they hold.
  void RequestFlush(TK418RMT_Connection* link);
  void FlushLinks();
  static LRESULT CALLBACK FlushWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The local name's look-up on a thread of the system's pool; its answer
  // comes back as a message of the flush window.
  struct TLocalNameAnswer;
  void StartLocalNameLookup();
  static DWORD WINAPI LocalNameWorker(void* context);
  void TakeLocalName(TLocalNameAnswer* answer);
  void DoOnClientStateChanged(TK418RMT_Connection* link);
  void DoOnClientNameChanged(TK418RMT_Connection* link);
  void DoOnClientAudioFormat(TK418RMT_Connection* link, int sampleRateIndex, int compressionIndex);
  // The hello's token against the link's challenge; a failure sends the
  // notice, logs the address, backs the address off and closes the link.
  bool CheckHello(TK418RMT_Connection* link, const TK418RMT_ClientHello* hello);
  // Whether an address is still refused after failed checks.
  bool BackedOff(uint32_t address);
  // Hands a refused peer its notice, shuts its sending down and keeps the
  // socket until the peer closes or the next tick.
  void Refuse(TK418RMT_Socket* socket, const TmyString& notice);
  void RefusedClosed(TK418RMT_Socket* sender, int error);
  void DropRefused();
  void Log(const TmyString& text);
  bool ScannerRunning() const;
  unsigned ReceiverChannels() const;
  void ClearEncoder(TK418RMT_EncoderSlot& slot);
  template <class F>
  void ForConnected(F each);

  TK418windowData* owner = nullptr;
  HWND flushWindow = nullptr;  // message-only, made by Init on the GUI thread
  std::atomic<bool> flushPosted{false};
  std::vector<TK418RMT_Connection*> flushing;  // GUI thread only
  TmyString localName;         // GUI thread only
  uint32_t localNameRound = 0;  // which listening start an answer belongs to
  int autoDisconnect = -2;  // no setting gives it: the first ApplySettings logs
  TmyServerSocket* listener = nullptr;
  TK418RMT_LinkList links;
  mutable TmyCriticalSection clientLock{"RMT Clients"};  // guards the link list
  std::atomic<unsigned> sampleRate{0};
  std::atomic<unsigned> bitrate{~0u};
  unsigned channels = 0;
  TmyPackedStream** resultPackers = nullptr;
  TmyCriticalSection resultsLock{"RMT Server Results"};  // serialises a channel's results packing
  TK418RMT_EncoderSlot* slots = nullptr;
  TmyCriticalSection packLock{"RMT Server Pack"};  // guards the spectrum packer
  TmyPackedStream spectrumPacker{65536, 16777216, 6};
  TmyTypeList<TK418RMT_Socket> refused;  // GUI thread only
  TK418RMT_ServerSecret secret;
  // Addresses that failed the check: refused until `until`, the wait
  // doubling from 1 s to 60 s with each failure, forgotten on a success.
  struct TBackoff {
    uint32_t address;
    uint32_t until;
    uint32_t wait;
  };
  static constexpr int kBackoffSlots = 256;
  TBackoff backoff[kBackoffSlots] = {};  // GUI thread only
  int backoffCount = 0;
};
