// The network client link as the demodulator channels, the receiver panel,
// the recorder and the main window reach it through the state block: every
// setting their user changes goes to the server through these calls, which
// send nothing unless the link is initialised. The network option's client
// implements it; the layers below the network folder see only this.
#pragma once

#include <cstdint>

class TmyString;
class TmyStringList;

// What the link has carried and how fast, for the panel's data-rate overlay.
struct TK418NetLinkFigures {
  uint64_t bytesReceived = 0;
  uint64_t bytesSent = 0;
  // Bytes per second: all received, received audio, received FFT lines, sent.
  double receiveRate = 0, audioRate = 0, spectrumRate = 0, sendRate = 0;
  uint32_t audioSampleRate = 0;
  // 0 for uncompressed audio.
  uint32_t audioBitRate = 0;
  uint32_t latencyMs = 0;
  // Seconds since 2000 when the link was established.
  uint32_t connectTime = 0;
};

class TK418NetClientLink {
public:
  // The link is initialised (the channels' latency, the title, the menus).
  virtual bool IsLinkUp() const = 0;
  // A socket is attached: a connection is being set up or is up.
  virtual bool IsLinkReady() const = 0;
  // The server's name as the link knows it.
  virtual TmyString GetServerName() const = 0;
  virtual bool IsMaster() const = 0;

  virtual void SendDemodMode(int channel, int mode) = 0;
  virtual void SendAudioFilter(int channel) = 0;
  virtual void SendAGC(int channel) = 0;
  virtual void SendNoiseBlanker(int channel) = 0;
  virtual void SendDRMMultimedia(int channel, int service) = 0;
  virtual void SendSquelch(int channel) = 0;
  virtual void SendActiveChannel(int channel) = 0;
  virtual void SendSpectrumRBW(int spectrum, int index) = 0;
  virtual void SendDDC1Index(int index) = 0;
  virtual void SendTuning() = 0;
  virtual void SendDemodCommon() = 0;
  virtual void SendDisplayOffset() = 0;
  virtual void SendFrontEnd() = 0;
  virtual void SendClientRecording(int channel, bool recording) = 0;
  virtual void SendAudioMix(int channel, int mixSwitch, unsigned bits) = 0;
  virtual void SendSpectrumEnable(int spectrum, bool wanted) = 0;
  virtual void SendScanList(unsigned count, const void* items, int option1, int option2) = 0;
  // The scanner's state and entry index for the server's scanner.
  virtual void SendScanState(int state, int index) { (void)state, (void)index; }
  // A channel's pause state for the server's channel.
  virtual void SendPauseState(int channel, uint32_t recording, uint32_t playing, uint32_t skip, uint32_t maxSeconds) {
    (void)channel, (void)recording, (void)playing, (void)skip, (void)maxSeconds;
  }
  // The link's figures; false when it has none to give.
  virtual bool GetLinkFigures(TK418NetLinkFigures* out) { (void)out; return false; }
  // The server's recording list, waited for; false when it did not come.
  virtual bool RequestRecordingList(TmyStringList* list) = 0;

protected:
  ~TK418NetClientLink() = default;
};
