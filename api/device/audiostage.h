// TAudioStage: the end of every DDC2 channel. It brings the demodulator's
// mono audio to 48000 Hz, cuts it into the host's block length and passes
// each block through gain, audio filter, volume and mute to the three
// audio taps and the DAC tap.
#pragma once

#include <stdint.h>

#include <memory>

#include "fir_f32.h"

namespace halvex {

// Where the finished blocks go. Tap 0 after the audio gain, 1 after the
// audio filter, 2 after volume and mute; the DAC tap gets tap 2's block.
class TAudioSink {
 public:
  virtual void OnAudio(uint32_t tap, const float* block, uint32_t count) = 0;
  virtual void OnDACAudio(const float* block, uint32_t count) { (void)block, (void)count; }

 protected:
  ~TAudioSink() = default;
};

// One row of the 48 kHz resampler table.
struct TAudioResampleRow {
  uint32_t Rate, Interpolation, Decimation, Taps, CutOff;
};
inline constexpr TAudioResampleRow kAudioResampleTable[] = {
    {25000, 48, 25, 2496, 10650}, {32000, 3, 2, 384, 15000},   {40000, 6, 5, 384, 17600},
    {50000, 24, 25, 2064, 21500}, {62500, 96, 125, 6144, 20300}, {80000, 3, 5, 384, 21600},
};
const TAudioResampleRow* FindAudioResampleRow(uint32_t rate);

// The fields are read and changed under the channel's processing lock;
// the stage itself takes no lock.
struct TAudioStage {
  TAudioStage();
  ~TAudioStage();
  TAudioStage(const TAudioStage&) = delete;
  TAudioStage& operator=(const TAudioStage&) = delete;

  uint8_t Running = 0;
  uint8_t PlaybackActive = 0, PlaybackPaused = 0;
  uint8_t ResamplerNeeded = 0;
  uint32_t OutputRate = 48000;                 // the demodulator's output rate
  std::unique_ptr<dsp::TFIR_F32> Resampler;    // low-pass, Blackman-Harris
  float* ResamplerBuffer = nullptr;
  uint32_t BlockLength = 0;                    // samples, multiple of 64
  float* Block = nullptr;
  uint32_t Fill = 0;
  uint32_t FilterOn = 0;
  std::unique_ptr<dsp::TFIR_F32> Filter;       // band-pass at 48000 Hz
  uint32_t FilterLength = 512;
  float GainLinear = 1.0f;
  double Gain = 0;                             // dB
  uint8_t Volume = 20;
  float VolumeFactor;                          // (Volume / 31)^3
  uint32_t Mute = 0;
  TAudioSink* Sink = nullptr;

  // Back to the defaults a device sets at Open (the sink stays).
  void SetDefaults();

  // Rebuilds the resampler for a new demodulator output rate. False when
  // the new filter cannot be built; the old one then stays.
  bool SetupResampler(uint32_t outputRate);
  // The buffer for the resampled output of one DDC2 block.
  static uint32_t ResamplerBufferLength(uint32_t ddc2Rate, uint32_t ddc2BlockLength, uint32_t outputRate);

  // Allocates the block (and the resampler buffer when resampling); 0 or
  // 14 with nothing allocated. Does not set Running.
  uint32_t Allocate(uint32_t samplesPerBuffer, uint32_t ddc2Rate, uint32_t ddc2BlockLength);
  void Free();
  // The rate change of a running stage: resampler and its buffer anew.
  // 0, or 14 with the old resampler and buffer kept.
  uint32_t OnRateChanged(uint32_t outputRate, uint32_t ddc2Rate, uint32_t ddc2BlockLength);

  // The audio intake: mono samples at 48000 Hz.
  void ProcessAudio(const float* samples, int32_t count);

  // Settings (the caller holds the processing lock). Each returns 0 or a
  // Windows error and clamps as the device slots document.
  void SetFilterParams(uint32_t low, uint32_t high, double tilt);
  // Builds the new filter first; 14 keeps the old filter.
  uint32_t SetFilterLength(uint32_t taps);
  void SetGain(double dB);
  void SetVolume(uint8_t volume);
  static uint32_t RoundFilterLength(uint32_t taps);
};

}  // namespace halvex
