// The network server as the demodulator channels, the receiver panel and
// the main window reach it through the state block: every change they make
// and every block of audio, FFT line and results block they produce goes
// through these calls, which do nothing while no client is connected. The
// network option's server implements it; the layers below the network
// folder see only this.
#pragma once

#include <cstdint>

class TK418NetServer {
public:
  // True while at least one link exists: callers skip building data for
  // the network otherwise.
  virtual bool HasClients() const = 0;
  // Any thread.
  virtual void SendSpectrum(int channel, uint16_t kind, const float* values, unsigned count) = 0;
  virtual void SendDemodResults(int channel, bool force) = 0;
  virtual void SendAudioBuffer(int channel, const float* samples, unsigned count) = 0;
  // The broadcasts of a change.
  virtual void SendDemodMode(int channel, int mode) = 0;
  virtual void SendAudioFilter(int channel) = 0;
  virtual void SendAGC(int channel) = 0;
  virtual void SendNoiseBlanker(int channel) = 0;
  virtual void SendSquelch(int channel) = 0;
  virtual void SendActiveChannel(int channel) = 0;
  virtual void SendSpectrumRBW(int index, int spectrum) = 0;
  virtual void SendDDC1Index(int index) = 0;
  virtual void SendTuning() = 0;
  virtual void SendDemodCommon() = 0;
  virtual void SendDisplayOffset() = 0;
  virtual void SendFrontEnd() = 0;
  virtual void SendDRMMultimedia(int channel, int service) = 0;
  // A channel's pause state (the channel's longest pause goes with it) and,
  // from its timer, its pause-buffer counts and free length.
  virtual void SendPauseState(int channel, uint32_t recording, uint32_t playing, uint32_t skip) {
    (void)channel, (void)recording, (void)playing, (void)skip;
  }
  virtual void SendPauseInfo(int channel, uint64_t readCount, uint64_t writtenCount, uint32_t pauseSeconds) {
    (void)channel, (void)readCount, (void)writtenCount, (void)pauseSeconds;
  }

protected:
  ~TK418NetServer() = default;
};
