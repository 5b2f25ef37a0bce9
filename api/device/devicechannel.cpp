// TDevice: the DDC2 channel operations (start, stop, the channel and
// processing threads, frequency, notch, noise blanker, AGC, demodulator,
// audio settings) and the callback taps of the channel chain.
#include <math.h>

#include "apicore.h"
#include "ddc2alloc.h"
#include "ddctables.h"
#include "device.h"

namespace halvex {

namespace {

uint64_t RoundTo64(uint32_t samplesPerBuffer) {
  return samplesPerBuffer == 0 ? 64 : (uint64_t(samplesPerBuffer) + 63) & ~uint64_t(63);
}

// Processing thread: one DDC2 block per wake, until the stop event.
void ProcessingThreadEntry(void* arg) {
  auto* c = static_cast<TDDC2Channel*>(arg);
  const HANDLE waits[2] = {c->ProcessingThread.StopEvent(), c->FullDDC2.Event()};
  while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    auto* d = static_cast<TBlockDescriptor*>(c->FullDDC2.Pop());
    if (!d) continue;
    c->Device->ProcessDDC2Block(c, d->Data, d->Count);
    c->FreeDDC2.Push(d);
  }
}

// Channel thread (feed mode 1): mixes each shared DDC1 block with the feed
// mixer and resamples it, piece by piece, then cuts it into DDC2 blocks.
void ChannelThreadEntry(void* arg) {
  auto* c = static_cast<TDDC2Channel*>(arg);
  TDevice* device = c->Device;
  const HANDLE waits[2] = {c->ChannelThread.StopEvent(), c->FullInput.Event()};
  while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    auto* d = static_cast<TBlockDescriptor*>(c->FullInput.Pop());
    if (!d) continue;
    dsp::TFIR_F32_2CH* stage1 = device->ResampleStage1Active() ? &c->Stage1 : nullptr;
    dsp::TFIR_F32_2CH* stage2 = stage1 && device->ResampleStage2Active() ? &c->Stage2 : nullptr;
    MixAndResample(c->FeedMixer, &c->FeedMixerLock, stage1, stage2, c->FeedWork, d->Data, d->Count,
                   [c](const float* iq, uint32_t pairs) { TDevice::ReblockDDC2(c, iq, pairs, false); });
    TDDC2Channel::ReleaseInput(d);
    c->FreeInput.Push(d);
  }
}

void SetupStage(dsp::TFIR_F32_2CH& s, double rate, const HalvexFilterStage& row) {
  s.SetRatio(1, 1);
  s.SetSampleRate(rate);
  s.SetLength(int32_t(row.Taps));
  s.SetRatio(row.Interpolation, row.Decimation);
  s.SetHighCut(row.CutOff);
  s.Reset();
}

}  // namespace

// --- taps -----------------------------------------------------------------------

// Each tap runs as a callout of the channel's processing thread; the audio
// taps run inside the chain's processing lock.
void TChannelTaps::OnDDC2(const float* iq, uint32_t pairs) {
  const TCallout callout(Device, CALLOUT_CHANNEL, Index, false);
  if (IHalvexDeviceCallback* cb = Device->TapCallback()) cb->Halvex_DDC2StreamCallback(Device, Index, iq, pairs);
}

void TChannelTaps::OnPreprocessedDDC2(const float* iq, uint32_t pairs, float peak, float rms) {
  const TCallout callout(Device, CALLOUT_CHANNEL, Index, false);
  if (IHalvexDeviceCallback* cb = Device->TapCallback())
    cb->Halvex_DDC2PreprocessedStreamCallback(Device, Index, iq, pairs, peak, rms);
}

void TChannelTaps::OnAudio(uint32_t tap, const float* block, uint32_t count) {
  const TCallout callout(Device, CALLOUT_CHANNEL, Index, true);
  if (IHalvexDeviceCallback* cb = Device->TapCallback())
    cb->Halvex_AudioStreamCallback(Device, Index, tap, block, count);
}

void TChannelTaps::OnDACAudio(const float* block, uint32_t count) { Device->DACTap(Index, block, count); }

void TDevice::ProcessDDC2Block(TDDC2Channel* c, float* x, uint32_t pairs) {
  TSharedLock hold(callbackLock_);
  c->Chain.ProcessBlock(x, pairs);
}

// --- defaults and rates -----------------------------------------------------------

void TDevice::ResetChannel(TDDC2Channel& c) {
  c.Chain.Link.SampleRate = ddc2Info_.SampleRate;
  c.Chain.Link.Bandwidth = ddc2Info_.Bandwidth;
  c.Chain.SetDefaults();
}

void TDevice::OnDDC2TypeChanged() {
  for (TDDC2Channel* c : channels_) c->Chain.SetRate(ddc2Info_.SampleRate, ddc2Info_.Bandwidth);
}

// --- start and stop ---------------------------------------------------------------

BOOL TDevice::GetDDC2(uint32_t* ddcType, HalvexDDCInfo* info) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (ddcType) *ddcType = ddc2Type_;
  if (info) *info = ddc2Info_;
  return Succeed();
}

void TDevice::FreeChannelStream(TDDC2Channel& c) {
  c.FreeFeed();
  {
    TDDC2Chain::Lock lock(c.Chain);
    c.Chain.FreeWork();
    c.Chain.Link.BlockLength = 0;
    c.Chain.Link.Phasors = nullptr;
  }
}

BOOL TDevice::StartDDC2(uint32_t channel, uint32_t samplesPerBuffer) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  TDDC2Channel& c = *channels_[channel];
  const uint64_t length = RoundTo64(samplesPerBuffer);
  if (c.Running) {
    if (length == c.DDC2BlockLength) return Succeed();
    if (!StopDDC2(channel)) return FALSE;  // refused on the channel's own thread
  }
  if (!ddc1Running_) return Fail(ERROR_NOT_READY);
  if (length > (1u << 24)) return Fail(ERROR_OUTOFMEMORY);
  const uint32_t L = uint32_t(length);

  if (c.Chain.Link.SampleRate != ddc2Info_.SampleRate || c.Chain.Link.Bandwidth != ddc2Info_.Bandwidth)
    c.Chain.SetRate(ddc2Info_.SampleRate, ddc2Info_.Bandwidth);
  if (!c.AllocateFeed(ddc1BlockLength_, L)) return Fail(ERROR_OUTOFMEMORY);
  if (c.Chain.AllocateWork(L)) {
    FreeChannelStream(c);
    return Fail(ERROR_OUTOFMEMORY);
  }
  {
    TDDC2Chain::Lock lock(c.Chain);
    c.Chain.Link.Phasors = phasors_;
    c.Chain.Demodulator.Configure(false);
  }
  c.DroppedBlocks = 0;
  DWORD err = c.ProcessingThread.Start(ProcessingThreadEntry, &c, THREAD_PRIORITY_ABOVE_NORMAL);
  if (err) {
    FreeChannelStream(c);
    return Fail(err);
  }
  auto fail = [&](DWORD code) {
    // In feed mode 2 the receiver's stream may already have reached the
    // processing thread, and with it a callback waiting for this operation.
    const TStopping stopping(*this);
    c.ChannelThread.Stop();
    c.ProcessingThread.Stop();
    FreeChannelStream(c);
    return Fail(code);
  };
  if (c.FeedMode == FEED_RESAMPLE) {
    if (stage1Active_) {
      SetupStage(c.Stage1, exactDDC1Rate_, resampleRow_->Stage1);
      if (stage2Active_) SetupStage(c.Stage2, c.Stage1.GetOutputRate(), resampleRow_->Stage2);
    }
    err = c.ChannelThread.Start(ChannelThreadEntry, &c, THREAD_PRIORITY_ABOVE_NORMAL);
    if (err) return fail(err);
  } else if (c.FeedMode == FEED_HARDWARE && playbackActive_) {
    // Played wide-band data goes through the driver's wide-band path.
    if (!driver_->StartWideband(ddc1Type_, ddc1BlockLength_, L)) return fail(GetLastError());
    SetHandOver(true);
  } else if (c.FeedMode == FEED_HARDWARE) {
    if (!driver_->StartDDC1(0, ddc2Type_, L)) return fail(GetLastError());
    err = driver_->ArmDDC1Stream(&driver_->Streams[0]);
    if (err) {
      if (driver_->Streams[0].Running.load(std::memory_order_relaxed)) driver_->StopDDC1Stream(&driver_->Streams[0]);
      return fail(err);
    }
  }
  {
    TDDC2Chain::Lock lock(c.Chain);
    c.Chain.Running = 1;
  }
  c.Running = 1;
  if (c.FeedMode != FEED_HARDWARE && !AddFeedChannel(&c)) {
    c.Running = 0;
    {
      TDDC2Chain::Lock lock(c.Chain);
      c.Chain.Running = 0;
    }
    return fail(ERROR_OUTOFMEMORY);
  }
  return Succeed();
}

BOOL TDevice::StopDDC2(uint32_t channel) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  TDDC2Channel& c = *channels_[channel];
  if (!c.Running) return Succeed();
  if (RefusedOnOwnThread(CALLOUT_CHANNEL, 1u << channel)) return FALSE;
  const TStopping stopping(*this);
  if (!c.Chain.Audio.PlaybackActive) StopAudio(channel);
  // Off the intake's list before its threads end: blocks handed to a
  // channel whose thread no longer takes them would count as dropped.
  if (c.FeedMode != FEED_HARDWARE) RemoveFeedChannel(&c);
  c.ProcessingThread.RequestStop();
  c.ChannelThread.RequestStop();
  if (c.FeedMode == FEED_RESAMPLE) c.ChannelThread.Stop();
  if (c.FeedMode == FEED_HARDWARE && driver_->Streams[0].Running.load(std::memory_order_relaxed)) driver_->StopDDC1Stream(&driver_->Streams[0]);
  if (channel == 0 && handOver_) {
    SetHandOver(false);
    if (driver_->Wideband.Running) driver_->StopWidebandStream();
  }
  c.Running = 0;
  c.ProcessingThread.Stop();
  FreeChannelStream(c);
  TDDC2Chain::Lock lock(c.Chain);
  c.Chain.Running = 0;
  c.Chain.Rms = c.Chain.Peak = 2e-16f;
  c.Chain.Demodulator.Configure(false);
  return Succeed();
}

BOOL TDevice::SetDDC2Frequency(uint32_t channel, int32_t hz) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  TDDC2Channel& c = *channels_[channel];
  if (hz == c.DDC2Frequency) return Succeed();
  c.DDC2Frequency = hz;
  if (c.FeedMode == FEED_HARDWARE) {
    driver_->SetDDC1Frequency(0, ddc1Frequency_ + uint32_t(hz));
  } else {
    EnterCriticalSection(&c.FeedMixerLock);
    c.FeedMixer.Frequency = -hz;
    c.FeedMixer.Retune(false);
    LeaveCriticalSection(&c.FeedMixerLock);
  }
  c.Chain.OnDDC2FrequencyChanged();
  UpdateLevelCorrection(channel);
  return Succeed();
}

BOOL TDevice::GetDDC2Frequency(uint32_t channel, int32_t* hz) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!hz) return Fail(ERROR_INVALID_PARAMETER);
  *hz = channels_[channel]->DDC2Frequency;
  return Succeed();
}

// --- noise blanker, level, AGC and gain ----------------------------------------------

BOOL TDevice::SetDDC2NoiseBlanker(uint32_t channel, uint32_t on) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetNoiseBlanker(on));
}

BOOL TDevice::GetDDC2NoiseBlanker(uint32_t channel, uint32_t* on) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!on) return Fail(ERROR_INVALID_PARAMETER);
  *on = channels_[channel]->Chain.NoiseBlanker.On;
  return Succeed();
}

BOOL TDevice::SetDDC2NoiseBlankerThreshold(uint32_t channel, double threshold) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetNoiseBlankerThreshold(threshold));
}

BOOL TDevice::GetDDC2NoiseBlankerThreshold(uint32_t channel, double* threshold) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!threshold) return Fail(ERROR_INVALID_PARAMETER);
  *threshold = channels_[channel]->Chain.NoiseBlanker.Threshold;
  return Succeed();
}

BOOL TDevice::GetDDC2NoiseBlankerExcessValue(uint32_t channel, double* value) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!value) return Fail(ERROR_INVALID_PARAMETER);
  *value = double(channels_[channel]->Chain.NoiseBlanker.Excess) * 100.0;
  return Succeed();
}

BOOL TDevice::GetSignalLevel(uint32_t channel, float* peak, float* rms) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  TDDC2Chain& chain = channels_[channel]->Chain;
  TDDC2Chain::Lock lock(chain);
  if (peak) *peak = chain.Peak;
  if (rms) *rms = chain.Rms;
  return Succeed();
}

BOOL TDevice::SetAGC(uint32_t channel, uint32_t on) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetAGCOn(on));
}

BOOL TDevice::GetAGC(uint32_t channel, uint32_t* on) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!on) return Fail(ERROR_INVALID_PARAMETER);
  *on = channels_[channel]->Chain.AGC.On;
  return Succeed();
}

BOOL TDevice::SetAGCParams(uint32_t channel, double attack, double decay, double referenceLevel) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetAGCParams(attack, decay, referenceLevel));
}

BOOL TDevice::GetAGCParams(uint32_t channel, double* attack, double* decay, double* referenceLevel) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  const TDDC2AGC& agc = channels_[channel]->Chain.AGC;
  if (attack) *attack = agc.Attack;
  if (decay) *decay = agc.Decay;
  if (referenceLevel) *referenceLevel = agc.ReferenceLevel;
  return Succeed();
}

BOOL TDevice::SetMaxAGCGain(uint32_t channel, double maxGain) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetMaxAGCGain(maxGain));
}

BOOL TDevice::GetMaxAGCGain(uint32_t channel, double* maxGain) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!maxGain) return Fail(ERROR_INVALID_PARAMETER);
  *maxGain = channels_[channel]->Chain.AGC.MaxGain;
  return Succeed();
}

BOOL TDevice::SetGain(uint32_t channel, double gain) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  TDDC2Channel& c = *channels_[channel];
  return FromCode(c.Chain.SetGain(gain));
}

BOOL TDevice::GetGain(uint32_t channel, double* gain) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!gain) return Fail(ERROR_INVALID_PARAMETER);
  *gain = channels_[channel]->Chain.Gain;
  return Succeed();
}

BOOL TDevice::GetCurrentGain(uint32_t channel, double* gain) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!gain) return Fail(ERROR_INVALID_PARAMETER);
  *gain = channels_[channel]->Chain.CurrentGain();
  return Succeed();
}

// --- notch filters ----------------------------------------------------------------------

BOOL TDevice::SetNotchFilter(uint32_t channel, uint32_t notch, uint32_t on) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetNotch(notch, on));
}

BOOL TDevice::GetNotchFilter(uint32_t channel, uint32_t notch, uint32_t* on) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (notch >= HALVEX_NOTCH_COUNT || !on) return Fail(ERROR_INVALID_PARAMETER);
  *on = channels_[channel]->Chain.NotchOn[notch];
  return Succeed();
}

BOOL TDevice::SetNotchFilterFrequency(uint32_t channel, uint32_t notch, int32_t frequency) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetNotchFrequency(notch, frequency));
}

BOOL TDevice::GetNotchFilterFrequency(uint32_t channel, uint32_t notch, int32_t* frequency) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (notch >= HALVEX_NOTCH_COUNT || !frequency) return Fail(ERROR_INVALID_PARAMETER);
  *frequency = channels_[channel]->Chain.NotchFrequency[notch];
  return Succeed();
}

BOOL TDevice::SetNotchFilterBandwidth(uint32_t channel, uint32_t notch, uint32_t bandwidth) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetNotchBandwidth(notch, bandwidth));
}

BOOL TDevice::GetNotchFilterBandwidth(uint32_t channel, uint32_t notch, uint32_t* bandwidth) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (notch >= HALVEX_NOTCH_COUNT || !bandwidth) return Fail(ERROR_INVALID_PARAMETER);
  *bandwidth = channels_[channel]->Chain.NotchBandwidth[notch];
  return Succeed();
}

BOOL TDevice::SetNotchFilterLength(uint32_t channel, uint32_t notch, uint32_t length) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetNotchLength(notch, length));
}

BOOL TDevice::GetNotchFilterLength(uint32_t channel, uint32_t notch, uint32_t* length) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (notch >= HALVEX_NOTCH_COUNT || !length) return Fail(ERROR_INVALID_PARAMETER);
  const auto& f = channels_[channel]->Chain.Notch[notch];
  *length = f ? f->GetLength() : 0;
  return Succeed();
}

// --- demodulator -------------------------------------------------------------------------

BOOL TDevice::SetDemodulatorMode(uint32_t channel, uint32_t mode) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetMode(mode));
}

BOOL TDevice::GetDemodulatorMode(uint32_t channel, uint32_t* mode) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!mode) return Fail(ERROR_INVALID_PARAMETER);
  *mode = channels_[channel]->Chain.Demodulator.Mode;
  return Succeed();
}

BOOL TDevice::SetDemodulatorFrequency(uint32_t channel, int32_t frequency) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!FromCode(channels_[channel]->Chain.SetDemodulatorFrequency(frequency))) return FALSE;
  UpdateLevelCorrection(channel);
  return Succeed();
}

BOOL TDevice::GetDemodulatorFrequency(uint32_t channel, int32_t* frequency) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!frequency) return Fail(ERROR_INVALID_PARAMETER);
  *frequency = channels_[channel]->Chain.DemodulatorFrequency;
  return Succeed();
}

BOOL TDevice::SetDemodulatorFilterBandwidth(uint32_t channel, uint32_t bandwidth) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetFilterBandwidth(bandwidth));
}

BOOL TDevice::GetDemodulatorFilterBandwidth(uint32_t channel, uint32_t* bandwidth) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!bandwidth) return Fail(ERROR_INVALID_PARAMETER);
  *bandwidth = channels_[channel]->Chain.DemodulatorBandwidth;
  return Succeed();
}

BOOL TDevice::SetDemodulatorFilterShift(uint32_t channel, int32_t shift) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!FromCode(channels_[channel]->Chain.SetFilterShift(shift))) return FALSE;
  UpdateLevelCorrection(channel);
  return Succeed();
}

BOOL TDevice::GetDemodulatorFilterShift(uint32_t channel, int32_t* shift) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!shift) return Fail(ERROR_INVALID_PARAMETER);
  *shift = channels_[channel]->Chain.DemodulatorShift;
  return Succeed();
}

BOOL TDevice::SetDemodulatorFilterLength(uint32_t channel, uint32_t length) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetFilterLength(length));
}

BOOL TDevice::GetDemodulatorFilterLength(uint32_t channel, uint32_t* length) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!length) return Fail(ERROR_INVALID_PARAMETER);
  const auto& f = channels_[channel]->Chain.ChannelFilter;
  *length = f ? f->GetLength() : 0;
  return Succeed();
}

BOOL TDevice::SetDemodulatorParam(uint32_t channel, uint32_t code, const void* buffer, uint32_t size) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
  TDDC2Chain& chain = channels_[channel]->Chain;
  TDDC2Chain::Lock lock(chain);
  return FromCode(chain.Demodulator.SetParam(code, buffer, size));
}

BOOL TDevice::GetDemodulatorParam(uint32_t channel, uint32_t code, void* buffer, uint32_t size) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.Demodulator.GetParam(code, buffer, size));
}

BOOL TDevice::GetDemodulatorState(uint32_t channel, uint32_t code, void* buffer, uint32_t size) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  TDDC2Chain& chain = channels_[channel]->Chain;
  if (code == DEMODULATOR_STATE_DRM_STATUS && buffer && size == kDRMStatusSize) {
    // The decoder status is copied under the lock and widened after it.
    HalvexDRMDecoderStatus copy;
    {
      TDDC2Chain::Lock lock(chain);
      chain.Demodulator.CopyDRMStatus(copy);
    }
    TDemodulator::WidenDRMStatus(buffer, copy);
    return Succeed();
  }
  TDDC2Chain::Lock lock(chain);
  return FromCode(chain.Demodulator.GetState(code, buffer, size));
}

// --- audio -------------------------------------------------------------------------------

BOOL TDevice::StartAudio(uint32_t channel, uint32_t samplesPerBuffer) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  TDDC2Channel& c = *channels_[channel];
  // Live audio replaces a playback of the channel.
  if (audioPlayback_[channel].Active() && !StopAudio(channel)) return FALSE;
  return FromCode(c.Chain.StartAudio(samplesPerBuffer));
}

BOOL TDevice::StopAudio(uint32_t channel) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  TDDC2Channel& c = *channels_[channel];
  StopAudioPlayback(channel);
  c.Chain.StopAudio();
  return Succeed();
}

BOOL TDevice::SetAudioFilter(uint32_t channel, uint32_t on) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetAudioFilter(on));
}

BOOL TDevice::GetAudioFilter(uint32_t channel, uint32_t* on) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!on) return Fail(ERROR_INVALID_PARAMETER);
  *on = channels_[channel]->Chain.Audio.FilterOn;
  return Succeed();
}

BOOL TDevice::SetAudioFilterParams(uint32_t channel, uint32_t lowCut, uint32_t highCut, double tilt) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetAudioFilterParams(lowCut, highCut, tilt));
}

BOOL TDevice::GetAudioFilterParams(uint32_t channel, uint32_t* lowCut, uint32_t* highCut, double* tilt) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  const dsp::TFIR_F32* f = channels_[channel]->Chain.Audio.Filter.get();
  if (lowCut) *lowCut = f ? uint32_t(f->GetLowEdge()) : 0;
  if (highCut) *highCut = f ? uint32_t(f->GetHighEdge()) : 0;
  if (tilt) *tilt = f ? f->GetTilt() : 0.0;
  return Succeed();
}

BOOL TDevice::SetAudioFilterLength(uint32_t channel, uint32_t length) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetAudioFilterLength(length));
}

BOOL TDevice::GetAudioFilterLength(uint32_t channel, uint32_t* length) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!length) return Fail(ERROR_INVALID_PARAMETER);
  *length = channels_[channel]->Chain.Audio.FilterLength;
  return Succeed();
}

BOOL TDevice::SetAudioGain(uint32_t channel, double gain) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetAudioGain(gain));
}

BOOL TDevice::GetAudioGain(uint32_t channel, double* gain) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!gain) return Fail(ERROR_INVALID_PARAMETER);
  *gain = channels_[channel]->Chain.Audio.Gain;
  return Succeed();
}

BOOL TDevice::SetVolume(uint32_t channel, uint8_t volume) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetVolume(volume));
}

BOOL TDevice::GetVolume(uint32_t channel, uint8_t* volume) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!volume) return Fail(ERROR_INVALID_PARAMETER);
  *volume = channels_[channel]->Chain.Audio.Volume;
  return Succeed();
}

BOOL TDevice::SetMute(uint32_t channel, uint32_t mute) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  return FromCode(channels_[channel]->Chain.SetMute(mute));
}

BOOL TDevice::GetMute(uint32_t channel, uint32_t* mute) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!mute) return Fail(ERROR_INVALID_PARAMETER);
  *mute = channels_[channel]->Chain.Audio.Mute;
  return Succeed();
}

}  // namespace halvex
