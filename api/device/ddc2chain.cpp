// TDDC2Chain: the per-block chain of a DDC2 channel and its settings.
#include "ddc2chain.h"

#include <float.h>
#include <math.h>

#include "HalvexAPI.h"
#include "ddc2alloc.h"
#include "devicekernels.h"

namespace halvex {

namespace {

constexpr float kNoLevel = 2e-16f;  // the level of no signal, as the level kernel stores it

// A gain in dB that the chain can hold: finite, and finite once it is the
// linear float factor the kernels multiply by. A factor of infinity or NaN
// would reach the filter, AGC and demodulator state, and stay there after
// a good value came back, so such values are refused instead.
bool UsableGain(double dB) { return isfinite(dB) && isfinite(float(pow(10.0, dB * 0.05))); }

// Acts only on a changed frequency. A changed sample rate needs a retune too, even at the same
// frequency, so SetRate retunes the mixers itself.
void Retune(dsp::TOscillator& osc, int32_t frequency) {
  if (osc.Frequency == frequency) return;
  osc.Frequency = frequency;
  osc.Retune(false);
}

// A fresh two-channel filter of the given kind, or null when it cannot be
// allocated. `edge` is the high cut of a low-pass or the low cut of a
// high-pass.
std::unique_ptr<dsp::TFIR_F32_2CH> MakeFilter(uint32_t type, uint32_t taps, double rate, double edge) {
  if (AllocationSeamFails()) return nullptr;
  auto f = std::make_unique<dsp::TFIR_F32_2CH>();
  f->SetType(type);
  f->SetWindow(4);
  f->SetSampleRate(rate);
  // A filter without its buffers is dropped here, so callers only have to test for null.
  if (!f->SetLength(int32_t(taps)) || !f->IsAllocated()) return nullptr;
  if (type == dsp::FIR_HIGHPASS)
    f->SetLowCut(edge);
  else
    f->SetHighCut(edge);
  return f;
}

}  // namespace

// Each thread has its own count, and the reference lets the caller change it.
uint32_t& ControlLocksHeld() {
  thread_local uint32_t held = 0;
  return held;
}

TDDC2Chain::TDDC2Chain() : LevelCorrection(float(sqrt(0.1))) {
  // The lock has to exist before SetDefaults, which takes it.
  InitializeCriticalSection(&ProcessingLock);
  Link.SampleRate = 25000;
  Link.Bandwidth = 20000;
  ChannelFilter = MakeFilter(dsp::FIR_LOWPASS, 512, 25000, 3000);
  for (auto& n : Notch) n = MakeFilter(dsp::FIR_HIGHPASS, 256, 25000, 500);
  // Both links are set before SetDefaults, which already calls into the demodulator through
  // SetMode and Configure.
  Demodulator.Link = &Link;
  Demodulator.Audio = &Audio;
  SetDefaults();
}

// FreeWork takes no lock, so no thread may still be in ProcessBlock when the chain is destroyed.
TDDC2Chain::~TDDC2Chain() {
  FreeWork();
  DeleteCriticalSection(&ProcessingLock);
}

// Rounds up to a multiple of 64: 65 becomes 128, while 64 stays 64. Testing the upper limit first
// keeps the addition of 63 from wrapping.
uint32_t TDDC2Chain::RoundLength(uint32_t taps) {
  if (taps > kMaxFilterLength) return kMaxFilterLength;
  if (taps < 64) return 64;
  return (taps + 63) & ~63u;
}

void TDDC2Chain::SetDefaults() {
  Lock lock(*this);
  NoiseBlanker.SetDefaults();
  for (uint32_t i = 0; i < kNotchCount; ++i) {
    NotchOn[i] = 0;
    NotchFrequency[i] = 0;
    NotchBandwidth[i] = 1000;
    // A filter that already has the default length is kept, and its edge is set by SetRate below.
    // If a new one cannot be allocated, the old one stays.
    if (!Notch[i] || Notch[i]->GetLength() != 256)
      if (auto f = MakeFilter(dsp::FIR_HIGHPASS, 256, Link.SampleRate, 500)) Notch[i] = std::move(f);
  }
  // This replaces the coefficients as well; SetRate at the end computes them for the current rate.
  AGC = TDDC2AGC();
  Gain = 0;
  GainLinear = 1.0f;
  DemodulatorFrequency = 0;
  DemodulatorBandwidth = 6000;
  DemodulatorShift = 0;
  if (!ChannelFilter || ChannelFilter->GetLength() != 512)
    if (auto f = MakeFilter(dsp::FIR_LOWPASS, 512, Link.SampleRate, 3000)) ChannelFilter = std::move(f);
  Rms = Peak = kNoLevel;
  Audio.SetDefaults();
  Demodulator.SetMode(DEMODULATOR_MODE_AM);
  // Runs last because it carries the values stored above into filters, mixers, AGC and
  // demodulator. It takes the lock again on this thread, so the lock must allow nesting.
  SetRate(Link.SampleRate, Link.Bandwidth);
}

void TDDC2Chain::SetRate(uint32_t rate, uint32_t bandwidth) {
  Lock lock(*this);
  Link.SampleRate = rate;
  Link.Bandwidth = bandwidth;
  NoiseBlanker.SetRate(rate, bandwidth);
  // Only narrows: a later, wider bandwidth does not bring the earlier setting back.
  if (DemodulatorBandwidth > bandwidth) DemodulatorBandwidth = bandwidth;
  if (ChannelFilter) {
    ChannelFilter->SetSampleRate(rate);
    // The signal is complex and centred on 0 Hz, so the cut is half the width: 6000 Hz passes
    // -3000 to 3000 Hz.
    ChannelFilter->SetHighCut(DemodulatorBandwidth * 0.5);
  }
  for (uint32_t i = 0; i < kNotchCount; ++i) {
    if (!Notch[i]) continue;
    Notch[i]->SetSampleRate(rate);
    Notch[i]->SetLowCut(NotchBandwidth[i] * 0.5);
  }
  const uint32_t mixerRate = rate > 2 ? rate : 2;
  for (dsp::TOscillator* m : {&MixerA, &MixerB, &MixerN[0], &MixerN[1], &MixerE}) {
    if (m->SampleRate != mixerRate) {
      m->SampleRate = mixerRate;
      m->Retune(false);
    }
  }
  AGC.SetMaxGain(AGC.MaxGain);
  GainLinear = float(pow(10.0, Gain * 0.05));
  AGC.UpdateCoefficients(rate);
  // Needs the bandwidth already limited above, because the sideband modes derive their offset from
  // it.
  UpdateMixers();
  Demodulator.Configure(false);
}

// MixerA and MixerB bring the centre of the wanted passband to 0 Hz for the channel filter. Each
// active notch then moves its own frequency to 0 Hz for its high-pass, and MixerE makes the total
// shift -d again. Example: d 1000, LSB, w 3000, s 0, notch at 700. Then p is -1500, A is -1000, B
// is +1500 and t is 500; the notch mixer gets -1200, t becomes -700 and E gets -300. The sum is
// -1000.
void TDDC2Chain::UpdateMixers() {
  const int32_t d = DemodulatorFrequency;
  const int32_t w = int32_t(DemodulatorBandwidth);
  const int32_t s = DemodulatorShift;
  int32_t p = s;
  if (Demodulator.Mode == DEMODULATOR_MODE_LSB) p = s - w / 2;
  else if (Demodulator.Mode == DEMODULATOR_MODE_USB) p = s + w / 2;
  Retune(MixerA, -d);
  Retune(MixerB, -p);
  // t is the total shift so far: an input frequency f now sits at f + t. Notch frequencies count
  // from the same origin as d, not from the demodulator frequency.
  int32_t t = -(d + p);
  for (uint32_t i = 0; i < kNotchCount; ++i) {
    if (NotchOn[i]) {
      Retune(MixerN[i], -(NotchFrequency[i] + t));
      // The notch frequency is now at 0 Hz, so the total shift is its negative, whatever came
      // before.
      t = -NotchFrequency[i];
    } else {
      Retune(MixerN[i], 0);
    }
  }
  // With no notch on, this is +p and just undoes MixerB.
  Retune(MixerE, -(d + t));
}

uint32_t TDDC2Chain::AllocateWork(uint32_t blockLength) {
  float* w = AllocateFloats(uint64_t(blockLength) * 2);
  if (!w) return ERROR_OUTOFMEMORY;
  Lock lock(*this);
  // Buffer and block length change under one lock, so ProcessBlock cannot see a new length with an
  // old buffer.
  FreeFloats(WorkBuffer);
  WorkBuffer = w;
  Link.BlockLength = blockLength;
  return ERROR_SUCCESS;
}

void TDDC2Chain::FreeWork() {
  FreeFloats(WorkBuffer);
  WorkBuffer = nullptr;
}

// Works on x in place. The sink sees the block twice, untouched first and then after filters and
// gain, both times outside the lock taken here.
void TDDC2Chain::ProcessBlock(float* x, uint32_t n) {
  if (Sink) Sink->OnDDC2(x, n);
  {
    Lock lock(*this);
    // A block of another length than the work buffer was made for is dropped: no second sink call
    // and no audio.
    if (n != Link.BlockLength || !WorkBuffer) return;
    dsp::OscillatorMixKernel(&MixerA, x, int32_t(n));
    // The filtered copy goes to the work buffer, so the blanker gets it beside the unfiltered
    // block.
    NoiseBlanker.Filter.Filter(WorkBuffer, static_cast<const float*>(x), n);
    NoiseBlanker.Run(x, WorkBuffer, n);
    dsp::OscillatorMixKernel(&MixerB, x, int32_t(n));
    if (ChannelFilter) ChannelFilter->Filter(x, static_cast<const float*>(x), n);
    // Measured after the channel filter but before notches and gain, so those do not alter the
    // reported level.
    DeviceKernels.MeasureSignalLevel(x, n, LevelCorrection, &Peak, &Rms);
    for (uint32_t i = 0; i < kNotchCount; ++i) {
      if (!NotchOn[i] || !Notch[i]) continue;
      dsp::OscillatorMixKernel(&MixerN[i], x, int32_t(n));
      Notch[i]->Filter(x, static_cast<const float*>(x), n);
    }
    dsp::OscillatorMixKernel(&MixerE, x, int32_t(n));
    // AGC replaces the fixed gain rather than adding to it, and 0 dB is skipped because its factor
    // is 1.
    if (AGC.On)
      DeviceKernels.RunAGC(&AGC, x, n);
    else if (Gain != 0)
      DeviceKernels.ApplyGainClampedIQ(x, n, GainLinear);
  }
  if (Sink) Sink->OnPreprocessedDDC2(x, n, Peak, Rms);
  // The lock was released for the sink call, so the audio state is read afresh here.
  Lock lock(*this);
  if (Audio.Running && !Audio.PlaybackActive) {
    // The lock is held throughout, so only calls made on this thread from inside Demodulate can
    // find this flag set. SetMode and StartAudio then refuse with ERROR_BUSY, and StopAudio
    // postpones its cleanup.
    InDemodulate = 1;
    Demodulator.Demodulate(x);
    InDemodulate = 0;
    // Completes a stop requested during Demodulate, now that the demodulator has finished with the
    // block.
    if (AudioStopPending) FinishStopAudio();
  }
}

// --- notch ---------------------------------------------------------------------

uint32_t TDDC2Chain::SetNotch(uint32_t notch, uint32_t on) {
  if (notch >= kNotchCount) return ERROR_INVALID_PARAMETER;
  // Reduced to 0 or 1, so that 1 and 5 compare as the same state.
  const uint32_t v = on != 0;
  if (v != NotchOn[notch]) {
    Lock lock(*this);
    NotchOn[notch] = v;
    UpdateMixers();
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetNotchFrequency(uint32_t notch, int32_t hz) {
  if (notch >= kNotchCount) return ERROR_INVALID_PARAMETER;
  if (hz != NotchFrequency[notch]) {
    Lock lock(*this);
    NotchFrequency[notch] = hz;
    // For a notch that is off the value is just stored; SetNotch puts it into the mixers when
    // switching on.
    if (NotchOn[notch]) UpdateMixers();
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetNotchBandwidth(uint32_t notch, uint32_t hz) {
  if (notch >= kNotchCount) return ERROR_INVALID_PARAMETER;
  // Limited to 1 to 3000 Hz. The high-pass cuts at half of it, so 1000 removes 500 Hz on either
  // side of the notch frequency.
  const uint32_t v = hz == 0 ? 1 : (hz > 3000 ? 3000 : hz);
  if (v != NotchBandwidth[notch]) {
    Lock lock(*this);
    NotchBandwidth[notch] = v;
    if (Notch[notch]) Notch[notch]->SetLowCut(v * 0.5);
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetNotchLength(uint32_t notch, uint32_t taps) {
  if (notch >= kNotchCount) return ERROR_INVALID_PARAMETER;
  const uint32_t length = RoundLength(taps);
  // Compares the rounded length, so asking for 200 and then 256 builds nothing the second time.
  if (Notch[notch] && Notch[notch]->GetLength() == length) return ERROR_SUCCESS;
  // Built beside the old filter, which keeps running until the swap and
  // stays when the new one cannot be had.
  auto f = MakeFilter(dsp::FIR_HIGHPASS, length, Link.SampleRate, NotchBandwidth[notch] * 0.5);
  if (!f) return ERROR_OUTOFMEMORY;
  {
    Lock lock(*this);
    // After the swap f owns the old filter, which is destroyed on return, outside the lock.
    Notch[notch].swap(f);
  }
  return ERROR_SUCCESS;
}

// --- demodulator ---------------------------------------------------------------

uint32_t TDDC2Chain::SetMode(uint32_t mode) {
  if (mode == Demodulator.Mode) return ERROR_SUCCESS;
  Lock lock(*this);
  // Reached with the flag set only from inside Demodulate, where changing the mode would alter the
  // demodulator in mid-block.
  if (InDemodulate) return ERROR_BUSY;
  const uint32_t old = Demodulator.Mode;
  if (!Demodulator.SetMode(mode)) return ERROR_INVALID_PARAMETER;
  // DRM has a fixed output rate of 48000; the other modes put out audio at the demodulator's input
  // rate.
  const uint32_t rate = mode == DEMODULATOR_MODE_DRM ? 48000 : Demodulator.InputRate;
  if (Demodulator.OutputRate != rate) {
    // The audio stage could not be rebuilt for the new output rate (no
    // memory): the old mode, whose rate the stage still serves, comes back.
    Demodulator.SetMode(old);
    return ERROR_OUTOFMEMORY;
  }
  // The offset of half the bandwidth depends on the mode, so switching between AM and a sideband
  // moves the mixers.
  UpdateMixers();
  return ERROR_SUCCESS;
}

void TDDC2Chain::OnDDC2FrequencyChanged() {
  Lock lock(*this);
  if (Running) Demodulator.ResetSyncLoop();
}

uint32_t TDDC2Chain::SetDemodulatorFrequency(int32_t hz) {
  if (hz != DemodulatorFrequency) {
    {
      Lock lock(*this);
      DemodulatorFrequency = hz;
      UpdateMixers();
    }
    // A new frequency moves the signal under the sync loop, which therefore starts over if the
    // channel is running.
    OnDDC2FrequencyChanged();
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetFilterBandwidth(uint32_t hz) {
  // Limited to 1 Hz up to the channel's bandwidth; SetRate lowers the value again if that
  // bandwidth shrinks.
  const uint32_t v = hz == 0 ? 1 : (hz > Link.Bandwidth ? Link.Bandwidth : hz);
  if (v != DemodulatorBandwidth) {
    Lock lock(*this);
    DemodulatorBandwidth = v;
    if (ChannelFilter) ChannelFilter->SetHighCut(v * 0.5);
    // The width enters the mixer offsets in the sideband modes alone; elsewhere the passband
    // centre stays put.
    if (Demodulator.Mode == DEMODULATOR_MODE_LSB || Demodulator.Mode == DEMODULATOR_MODE_USB) UpdateMixers();
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetFilterShift(int32_t hz) {
  if (hz != DemodulatorShift) {
    Lock lock(*this);
    DemodulatorShift = hz;
    UpdateMixers();
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetFilterLength(uint32_t taps) {
  const uint32_t length = RoundLength(taps);
  if (ChannelFilter && ChannelFilter->GetLength() == length) return ERROR_SUCCESS;
  // Built outside the lock while the old filter keeps running, as in SetNotchLength.
  auto f = MakeFilter(dsp::FIR_LOWPASS, length, Link.SampleRate, DemodulatorBandwidth * 0.5);
  if (!f) return ERROR_OUTOFMEMORY;
  {
    Lock lock(*this);
    ChannelFilter.swap(f);
  }
  return ERROR_SUCCESS;
}

// --- noise blanker, AGC, gain --------------------------------------------------

uint32_t TDDC2Chain::SetNoiseBlanker(uint32_t on) {
  Lock lock(*this);
  NoiseBlanker.On = on != 0;
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetNoiseBlankerThreshold(double percent) {
  double v = percent;
  // Written as a negation so that NaN, which fails every comparison, also becomes 1.
  if (!(v >= 1.0)) v = 1.0;
  if (v > 400.0) v = 400.0;
  if (v != NoiseBlanker.Threshold) {
    Lock lock(*this);
    NoiseBlanker.SetThreshold(v);
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetAGCOn(uint32_t on) {
  const uint32_t v = on != 0;
  if (v != AGC.On) {
    Lock lock(*this);
    if (v) {
      // Start from the fixed gain, so the level does not jump to unity.
      AGC.E = 0;
      AGC.Gain = Running ? GainLinear : 1.0f;
    }
    AGC.On = v;
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetAGCParams(double attack, double decay, double reference) {
  // The reference is a level in dB and gets the same test as a gain; attack and decay only have to
  // be finite, as values below 0.001 are raised to it.
  if (!isfinite(attack) || !isfinite(decay) || !UsableGain(reference)) return ERROR_INVALID_PARAMETER;
  if (!(attack >= 0.001)) attack = 0.001;
  if (!(decay >= 0.001)) decay = 0.001;
  if (attack != AGC.Attack || decay != AGC.Decay || reference != AGC.ReferenceLevel) {
    Lock lock(*this);
    AGC.Attack = attack;
    AGC.Decay = decay;
    AGC.ReferenceLevel = reference;
    AGC.UpdateCoefficients(Link.SampleRate);
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetMaxAGCGain(double dB) {
  if (!UsableGain(dB)) return ERROR_INVALID_PARAMETER;
  if (dB != AGC.MaxGain) {
    Lock lock(*this);
    AGC.SetMaxGain(dB);
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetGain(double dB) {
  if (!UsableGain(dB)) return ERROR_INVALID_PARAMETER;
  if (dB != Gain) {
    Lock lock(*this);
    Gain = dB;
    // The dB value and its factor change together under the lock; 20 dB gives 10.
    GainLinear = float(pow(10.0, dB * 0.05));
  }
  return ERROR_SUCCESS;
}

double TDDC2Chain::CurrentGain() const {
  // With AGC off this is the gain as set, in dB; otherwise the running factor is converted to dB.
  if (!AGC.On) return Gain;
  // A running gain that has fallen to 0 (or below the smallest normal float)
  // reads as that smallest value, about -758 dB, never as minus infinity.
  return 20.0 * log10(fmax(double(AGC.Gain), double(FLT_MIN)));
}

// --- audio ---------------------------------------------------------------------

uint32_t TDDC2Chain::StartAudio(uint32_t samplesPerBuffer) {
  // Rounded up to a multiple of 64, so 100 becomes 128. The sum is 64-bit because adding 63 to a
  // length near the 32-bit limit would wrap.
  const uint64_t length = samplesPerBuffer == 0 ? 64 : (uint64_t(samplesPerBuffer) + 63) & ~uint64_t(63);
  if (Audio.Running && length == Audio.BlockLength && !Audio.PlaybackActive) return ERROR_SUCCESS;
  {
    Lock lock(*this);
    // A call from inside Demodulate is refused, since StopAudio would only postpone its cleanup
    // there.
    if (InDemodulate) return ERROR_BUSY;
  }
  // Old audio is stopped before anything new is tried, so every error return below leaves audio
  // stopped.
  StopAudio();
  if (!Running) return ERROR_NOT_READY;
  const uint32_t err = Audio.Allocate(samplesPerBuffer, Link.SampleRate, Link.BlockLength);
  if (err) return err;
  Lock lock(*this);
  // Set before Configure and cleared before the second Configure on failure, so that each call
  // meets the state it is to serve.
  Audio.Running = 1;
  if (!Demodulator.Configure(false)) {
    // No work buffer for the demodulator: audio stays stopped.
    Audio.Running = 0;
    Demodulator.Configure(false);
    Audio.Free();
    return ERROR_OUTOFMEMORY;
  }
  return ERROR_SUCCESS;
}

void TDDC2Chain::StopAudio() {
  // Running is already 0 while a stop is pending, so a second call returns here and leaves the
  // pending one alone.
  if (!Audio.Running) return;
  Lock lock(*this);
  Audio.Running = 0;
  Audio.PlaybackActive = Audio.PlaybackPaused = 0;
  if (InDemodulate) {
    // Demodulate is still on the call stack, so its buffers must outlive this call; ProcessBlock
    // finishes the stop.
    AudioStopPending = 1;
    return;
  }
  FinishStopAudio();
}

// Both callers hold the lock and have Running at 0. The demodulator is reconfigured before the
// audio buffers are freed.
void TDDC2Chain::FinishStopAudio() {
  AudioStopPending = 0;
  Demodulator.Configure(false);
  Audio.Free();
}

uint32_t TDDC2Chain::SetAudioFilter(uint32_t on) {
  const uint32_t v = on != 0;
  if (v != Audio.FilterOn) {
    Lock lock(*this);
    Audio.FilterOn = v;
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetAudioFilterParams(uint32_t low, uint32_t high, double tilt) {
  Lock lock(*this);
  Audio.SetFilterParams(low, high, tilt);
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetAudioFilterLength(uint32_t taps) {
  Lock lock(*this);
  // Runs wholly under the lock, so processing waits until the audio stage has handled the new
  // length.
  return Audio.SetFilterLength(taps);
}

uint32_t TDDC2Chain::SetAudioGain(double dB) {
  if (!UsableGain(dB)) return ERROR_INVALID_PARAMETER;
  if (dB != Audio.Gain) {
    Lock lock(*this);
    Audio.SetGain(dB);
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetVolume(uint8_t volume) {
  // Larger volumes count as 31 and are not refused.
  const uint8_t v = volume > 31 ? 31 : volume;
  if (v != Audio.Volume) {
    Lock lock(*this);
    Audio.SetVolume(v);
  }
  return ERROR_SUCCESS;
}

uint32_t TDDC2Chain::SetMute(uint32_t on) {
  const uint32_t v = on != 0;
  if (v != Audio.Mute) {
    Lock lock(*this);
    Audio.Mute = v;
  }
  return ERROR_SUCCESS;
}

}  // namespace halvex
