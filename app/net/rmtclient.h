// TK418RMT_Client: the client end of the network option, a link that opens
// its own TCP connection, answers the server's challenge with its hello,
// takes the bulk packets only a client receives (spectrum lines, audio
// blocks, the recording list) and decodes the network audio into the
// demodulator channels' final audio stage. Everything runs on the GUI thread.
#pragma once

#include <cstdint>

#include "RMTunit.h"
#include "k418netclient.h"
#include "mylocks.h"
#include "mystream.h"
#include "mystring.h"
#include "rmtauth.h"
#include "rmtvorbis.h"

class IRuzOduFilter;
class TmyClientSocket;
class TmySocket;
class TmyStringList;
class TK418virtDemod;

// A channel's audio path on the client: the stream's rate to 48000 Hz and
// the Vorbis decoder.
struct TK418RMT_AudioDecoder {
  TK418RMT_AudioDecoder();
  ~TK418RMT_AudioDecoder();
  TK418RMT_AudioDecoder(const TK418RMT_AudioDecoder&) = delete;
  TK418RMT_AudioDecoder& operator=(const TK418RMT_AudioDecoder&) = delete;

  static constexpr unsigned kOutputSize = 32768;
  static constexpr unsigned kInputSize = 4096;
  IRuzOduFilter* resampler = nullptr;
  float output[kOutputSize];
  // The resampler's input: a sample that is not a finite number (from the
  // wire or a damaged Vorbis packet) becomes 0 here, so that it cannot
  // stay in the resampler's state and silence the channel for good.
  float input[kInputSize];
  TK418RMT_VorbisDecoder vorbis;
  // The rate and bit rate of the last set-up that failed, so that a stream
  // the library refuses is logged once, not per block.
  uint32_t failedRate = 0, failedBitRate = 0;
};

class TK418RMT_Client : public TK418RMT_Connection, public TK418NetClientLink {
public:
  static constexpr unsigned kUnpackSize = 32768;
  static constexpr uint32_t kEchoIntervalMs = 500;
  static constexpr uint32_t kListWaitMs = 5000;
  static constexpr unsigned kMaxScanItems = 10922;

  TK418RMT_Client();
  ~TK418RMT_Client() override;

  // Starts the host look-up and connection; false when it cannot start.
  // Called only while the link is idle.
  bool Connect(const TmyString& host, uint16_t port, TK418windowData* owner);
  // What Connect does with its socket, for any socket: attaches it for
  // that server and makes the decoders. The socket's connection is
  // reported to OnSocketConnected.
  void Start(TK418RMT_Socket* socket, TK418windowData* owner, const TmyString& host, uint16_t port);
  // The TCP connection is up: the link takes the peer's address and waits
  // for the server's challenge, on which it sends its hello.
  void OnSocketConnected();

  bool ProcessPacket(const TK418RMT_Packet* packet) override;
  void DecodeAudio(TK418virtDemod* channel, const TK418RMT_Packet* packet);
  // Asks for the server's recording list and waits (dispatching the
  // program's messages) until it arrives or 5000 ms pass.
  bool RequestRecordingList(TmyStringList* list) override;
  bool GetLinkFigures(TK418NetLinkFigures* out) override;

  // What the rest of the program reaches through the state block.
  bool IsLinkUp() const override { return IsConnected(); }
  bool IsLinkReady() const override { return IsReady(); }
  TmyString GetServerName() const override { return GetRemoteName(); }
  bool IsMaster() const override { return role == 0; }
  void SendDemodMode(int channel, int mode) override { TK418RMT_Connection::SendDemodMode(channel, mode); }
  void SendAudioFilter(int channel) override { TK418RMT_Connection::SendAudioFilter(channel); }
  void SendAGC(int channel) override { TK418RMT_Connection::SendAGC(channel); }
  void SendNoiseBlanker(int channel) override { TK418RMT_Connection::SendNoiseBlanker(channel); }
  void SendDRMMultimedia(int channel, int service) override {
    TK418RMT_Connection::SendDRMMultimedia(channel, service);
  }
  void SendSquelch(int channel) override { TK418RMT_Connection::SendSquelch(channel); }
  void SendActiveChannel(int channel) override { TK418RMT_Connection::SendActiveChannel(channel); }
  void SendSpectrumRBW(int spectrum, int index) override { TK418RMT_Connection::SendSpectrumRBW(spectrum, index); }
  void SendDDC1Index(int index) override { TK418RMT_Connection::SendDDC1Index(index); }
  void SendTuning() override { TK418RMT_Connection::SendTuning(); }
  void SendDemodCommon() override { TK418RMT_Connection::SendDemodCommon(); }
  void SendDisplayOffset() override { TK418RMT_Connection::SendDisplayOffset(); }
  void SendFrontEnd() override { TK418RMT_Connection::SendFrontEnd(); }
  void SendClientRecording(int channel, bool recording) override {
    TK418RMT_Connection::SendClientRecording(channel, recording);
  }
  void SendAudioMix(int channel, int mixSwitch, unsigned bits) override {
    TK418RMT_Connection::SendAudioMix(channel, mixSwitch, bits);
  }
  void SendSpectrumEnable(int spectrum, bool wanted) override {
    TK418RMT_Connection::SendSpectrumEnable(spectrum, wanted);
  }
  void SendScanList(unsigned count, const void* items, int option1, int option2) override {
    TK418RMT_Connection::SendScanList(count, items, option1, option2);
  }
  void SendScanState(int state, int index) override { TK418RMT_Connection::SendScanState(state, index); }
  void SendPauseState(int channel, uint32_t recording, uint32_t playing, uint32_t skip, uint32_t maxSeconds) override {
    TK418RMT_Connection::SendPauseState(channel, recording, playing, skip, maxSeconds);
  }

  uint32_t GetAudioSampleRate() const { return audioSampleRate; }
  uint32_t GetAudioBitRate() const { return audioBitRate; }
  TmyString GetHost() const { return host; }
  uint16_t GetPort() const { return port; }
  // The password the hello answers with; Connect reads the stored one from
  // the settings key when none was set. StorePassword also seals it there.
  void SetPassword(const TmyString& password);
  bool StorePassword(const TmyString& password);
  unsigned GetKeyDerivations() const { return key.GetDerivations(); }
  // The server refused this connection's password (its notice came before
  // the link was initialised): retrying with the same key cannot succeed.
  // Cleared by the next Start.
  bool WasPasswordRefused() const { return passwordRefused; }
  unsigned GetDecoderCount() const { return decoderCount; }
  TK418RMT_AudioDecoder* GetDecoder(unsigned channel) { return channel < decoderCount ? decoders[channel] : nullptr; }

protected:
  void DoOnStateChanged() override;

private:
  void SocketConnected(TmySocket* sender);
  bool HandleChallenge(const TK418RMT_Packet* packet);
  // Marks a refusal of the password among the notices of a link still
  // being set up.
  void NoteRefusal(const TK418RMT_Packet* packet);
  void SendHello(const TK418RMT_HelloAuth& answer);
  bool HandleSpectrum(const TK418RMT_Packet* packet);
  bool HandleAudio(const TK418RMT_Packet* packet);
  void HandleRecordingList(const TK418RMT_Packet* packet);
  void SendEchoAndPing(const TK418RMT_Packet* audio);
  void MakeDecoders();
  // A server connected to joins the known servers (address and port) once.
  void RememberServer();
  // The stream's rate to 48000 Hz; false for a rate no resampler serves.
  bool SetupResampler(TK418RMT_AudioDecoder* decoder, uint32_t rate);
  // Resamples and hands samples to the channel (unless its recorder plays).
  void Deliver(TK418virtDemod* channel, TK418RMT_AudioDecoder* decoder, const float* samples, unsigned count);

  TmyString host;
  uint16_t port = 0;
  uint32_t lastEchoTick = 0;
  uint32_t audioSampleRate = 0;
  uint32_t audioBitRate = 0;
  uint8_t unpackBuffer[kUnpackSize];
  TK418RMT_AudioDecoder** decoders = nullptr;
  unsigned decoderCount = 0;
  TmyCriticalSection packLock{"RMT Client Pack"};  // guards packedStream
  TmyPackedStream packedStream{65536, 16777216, 6};
  TmyStringList* recordingListTarget = nullptr;
  bool recordingListReceived = false;
  uint32_t lastSkipNote = 0;
  TK418RMT_ClientKey key;
  bool passwordSet = false;
  bool helloSent = false;
  bool passwordRefused = false;
};
