// TDDC2Chain: the signal chain of one DDC2 channel, run block by block on
// the channel's processing thread: mixers, noise blanker, channel filter,
// level, notch filters, AGC or fixed gain, demodulator and audio stage,
// with the callback taps in between and the settings that steer them.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <memory>

#include "audiostage.h"
#include "ddc2nb.h"
#include "demodulator.h"
#include "fir_f32_2ch.h"
#include "oscillator.h"

namespace halvex {

// The DDC2 taps of a channel; the device forwards them to the host's
// callback (which it guards with its callback lock).
class TChainSink {
 public:
  virtual void OnDDC2(const float* iq, uint32_t pairs) = 0;
  virtual void OnPreprocessedDDC2(const float* iq, uint32_t pairs, float peak, float rms) = 0;

 protected:
  ~TChainSink() = default;
};

// How many device control locks the calling thread holds (the device
// counts them as it takes and leaves them).
uint32_t& ControlLocksHeld();

struct TDDC2Chain {
  static constexpr uint32_t kNotchCount = 2;
  static constexpr uint32_t kMaxFilterLength = 32768;

  TDDC2Chain();
  ~TDDC2Chain();
  TDDC2Chain(const TDDC2Chain&) = delete;
  TDDC2Chain& operator=(const TDDC2Chain&) = delete;

  // Guards everything the chain reads against the setters. Taken after the
  // device's callback lock (shared) and its control lock, never held while
  // a DDC2 tap runs; held while an audio tap calls the host (the device's
  // lock order: TDevice::callbackLock_).
  CRITICAL_SECTION ProcessingLock;
  // The device's event (manual reset, not owned) that a holder of its
  // control lock sets while it waits for this lock: an audio tap holds it,
  // and a call from that tap waiting for the control lock must give up.
  HANDLE ContendedEvent = nullptr;

  TDDC2Link Link;             // DDC2 rate, bandwidth, block length, phasors
  uint8_t Running = 0;        // the channel's DDC2 stream runs
  // Set while the processing thread demodulates (under the processing
  // lock), so while it is 1 only that thread, called back from an audio
  // tap, can hold the lock: the demodulator and audio stage are in use below
  // it, and are neither rebuilt nor freed then.
  uint8_t InDemodulate = 0;
  uint8_t AudioStopPending = 0;  // StopAudio from an audio tap, finished when Demodulate returns
  TChainSink* Sink = nullptr;

  dsp::TOscillator MixerA, MixerB, MixerN[kNotchCount], MixerE;
  TDDC2NoiseBlanker NoiseBlanker;
  float* WorkBuffer = nullptr;  // BlockLength pairs: the blanker filter's output

  uint32_t NotchOn[kNotchCount] = {};
  int32_t NotchFrequency[kNotchCount] = {};
  uint32_t NotchBandwidth[kNotchCount] = {1000, 1000};
  std::unique_ptr<dsp::TFIR_F32_2CH> Notch[kNotchCount];  // high-pass, Blackman

  TDDC2AGC AGC;
  double Gain = 0;          // dB, while the AGC is off
  float GainLinear = 1.0f;

  int32_t DemodulatorFrequency = 0;
  uint32_t DemodulatorBandwidth = 6000;
  int32_t DemodulatorShift = 0;
  std::unique_ptr<dsp::TFIR_F32_2CH> ChannelFilter;  // low-pass, Blackman

  TDemodulator Demodulator;
  float Rms = 2e-16f, Peak = 2e-16f;
  // The factor MeasureSignalLevel scales peak and rms by: sqrt(0.1), set at
  // construction and never changed; no calibration correction (attenuator,
  // preamplifier, frequency) enters it.
  float LevelCorrection;

  TAudioStage Audio;

  // The defaults a device sets at Open, for the current rate.
  void SetDefaults();
  // A new DDC2 type: every rate-dependent filter, mixer and coefficient.
  void SetRate(uint32_t rate, uint32_t bandwidth);
  // Mixer frequencies from the demodulator frequency, bandwidth, shift and
  // the notches; each mixer keeps its phase.
  void UpdateMixers();

  // The work buffer for a stream of blockLength pairs: 0 or 14 (the old
  // one kept).
  uint32_t AllocateWork(uint32_t blockLength);
  void FreeWork();

  // One DDC2 block of exactly Link.BlockLength pairs, in place. The caller
  // holds the device's callback lock shared.
  void ProcessBlock(float* x, uint32_t n);

  // Settings: each takes the processing lock itself and returns 0 or a
  // Windows error, clamping as the device slots document. A gain, maximum
  // gain, AGC time or reference that is not finite, or whose linear factor
  // is not, is refused with 87 and changes nothing.
  uint32_t SetNotch(uint32_t notch, uint32_t on);
  uint32_t SetNotchFrequency(uint32_t notch, int32_t hz);
  uint32_t SetNotchBandwidth(uint32_t notch, uint32_t hz);
  uint32_t SetNotchLength(uint32_t notch, uint32_t taps);
  uint32_t SetMode(uint32_t mode);
  uint32_t SetDemodulatorFrequency(int32_t hz);
  uint32_t SetFilterBandwidth(uint32_t hz);
  uint32_t SetFilterShift(int32_t hz);
  uint32_t SetFilterLength(uint32_t taps);
  uint32_t SetNoiseBlanker(uint32_t on);
  uint32_t SetNoiseBlankerThreshold(double percent);
  uint32_t SetAGCOn(uint32_t on);
  uint32_t SetAGCParams(double attack, double decay, double reference);
  uint32_t SetMaxAGCGain(double dB);
  uint32_t SetGain(double dB);
  double CurrentGain() const;
  // After a change of the DDC2 centre: the AMS loop restarts.
  void OnDDC2FrequencyChanged();

  // Audio (the audio stage's settings and start/stop). From an audio tap
  // of this channel StopAudio stops the audio at once (no tap is called
  // again) and frees the stage once the block's demodulation is over;
  // StartAudio with a change, and SetMode with another mode, are refused
  // there with 170, since the stage and the demodulator are in use.
  uint32_t StartAudio(uint32_t samplesPerBuffer);
  void StopAudio();
  void FinishStopAudio();  // under the processing lock
  uint32_t SetAudioFilter(uint32_t on);
  uint32_t SetAudioFilterParams(uint32_t low, uint32_t high, double tilt);
  uint32_t SetAudioFilterLength(uint32_t taps);
  uint32_t SetAudioGain(double dB);
  uint32_t SetVolume(uint8_t volume);
  uint32_t SetMute(uint32_t on);

  static uint32_t RoundLength(uint32_t taps);

  // RAII for the processing lock.
  struct Lock {
    explicit Lock(TDDC2Chain& c) : cs(&c.ProcessingLock) {
      if (TryEnterCriticalSection(cs)) return;
      if (!c.ContendedEvent || ControlLocksHeld() == 0) {
        EnterCriticalSection(cs);
        return;
      }
      const DWORD code = GetLastError();
      SetEvent(c.ContendedEvent);
      EnterCriticalSection(cs);
      ResetEvent(c.ContendedEvent);
      SetLastError(code);
    }
    ~Lock() { LeaveCriticalSection(cs); }
    CRITICAL_SECTION* cs;
  };
};

}  // namespace halvex
