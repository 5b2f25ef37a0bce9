// Playback of host audio into a channel's audio stage: the pull through the
// device's callback, the delivery under the callback lock and the channel's
// processing lock, and the start, pause and resume slots.
#include <stdint.h>

#include "device.h"

namespace halvex {

namespace {
// Audio blocks are counted in 32 bits by the stage and must fit in memory.
constexpr uint64_t kMaxAudioBlockLength = 0x7FFFFFC0;
}  // namespace

TPlayback::TPull TDevice::TAudioPlaybackSource::Pull(void* buffer) {
  // A callout of the channel, so that an operation called from the host's
  // pull gives up instead of waiting on a stop that joins this thread.
  const TCallout callout(Device, CALLOUT_CHANNEL, Channel, false);
  TSharedLock hold(Device->callbackLock_);
  if (!Device->callback_) return TPlayback::PULL_NO_SOURCE;
  const uint32_t n = Device->audioPlayback_[Channel].BlockSamples();
  return Device->callback_->Halvex_AudioPlaybackStreamCallback(Device, Channel, static_cast<float*>(buffer), n)
             ? TPlayback::PULL_MORE
             : TPlayback::PULL_LAST;
}

bool TDevice::TAudioPlaybackSource::Deliver(void* buffer) {
  // The processing thread's lock order: callback lock, then processing lock.
  TSharedLock hold(Device->callbackLock_);
  TDDC2Chain& chain = Device->channels_[Channel]->Chain;
  TDDC2Chain::Lock lock(chain);
  if (chain.Audio.Running && chain.Audio.PlaybackActive)
    chain.Audio.ProcessAudio(static_cast<const float*>(buffer),
                             static_cast<int32_t>(Device->audioPlayback_[Channel].BlockSamples()));
  return true;
}

void TDevice::StopAudioPlayback(uint32_t channel) {
  TPlayback& p = audioPlayback_[channel];
  if (!p.Active()) return;
  const TStopping stopping(*this);
  p.Stop();
}

BOOL TDevice::StartAudioPlayback(uint32_t channel, uint32_t samplesPerBuffer) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  const uint64_t length = samplesPerBuffer == 0 ? 64 : (uint64_t(samplesPerBuffer) + 63) / 64 * 64;
  if (length > kMaxAudioBlockLength || length * sizeof(float) > SIZE_MAX) return Fail(ERROR_INVALID_PARAMETER);
  TDDC2Chain& chain = channels_[channel]->Chain;
  TPlayback& p = audioPlayback_[channel];
  if (chain.Audio.Running || p.Active()) {
    if (chain.Audio.PlaybackActive && p.Active() && p.BlockSamples() == length) return Succeed();
    // A restart would join the very thread that asks for it.
    if (p.OnOwnThread()) return Fail(ERROR_BUSY);
    if (!StopAudio(channel)) return FALSE;
  }
  const uint32_t err = chain.Audio.Allocate(uint32_t(length), chain.Link.SampleRate, chain.Link.BlockLength);
  if (err) return Fail(err);
  {
    TDDC2Chain::Lock lock(chain);
    chain.Audio.PlaybackActive = 1;
    chain.Audio.PlaybackPaused = 0;
    chain.Audio.Running = 1;
  }
  const DWORD code = p.Start(&audioSources_[channel], 48000, uint32_t(length), length * sizeof(float));
  if (code) {
    {
      TDDC2Chain::Lock lock(chain);
      chain.Audio.Running = 0;
      chain.Audio.PlaybackActive = 0;
    }
    chain.Audio.Free();
    return Fail(code);
  }
  return Succeed();
}

BOOL TDevice::PauseAudioPlayback(uint32_t channel) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  audioPlayback_[channel].Pause();
  TDDC2Chain::Lock lock(channels_[channel]->Chain);
  channels_[channel]->Chain.Audio.PlaybackPaused = audioPlayback_[channel].Paused();
  return Succeed();
}

BOOL TDevice::ResumeAudioPlayback(uint32_t channel) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  audioPlayback_[channel].Resume();
  TDDC2Chain::Lock lock(channels_[channel]->Chain);
  channels_[channel]->Chain.Audio.PlaybackPaused = 0;
  return Succeed();
}

}  // namespace halvex

// --- DDC1 playback ----------------------------------------------------------------------

namespace halvex {

TPlayback::TPull TDevice::TDDC1PlaybackSource::Pull(void* buffer) {
  const TCallout callout(Device, CALLOUT_DDC1, 0, false);
  TSharedLock hold(Device->callbackLock_);
  if (!Device->callback_) return TPlayback::PULL_NO_SOURCE;
  return Device->callback_->Halvex_DDC1PlaybackStreamCallback(Device, buffer, Device->ddc1BlockLength_,
                                                              Device->ddc1Info_.BitsPerSample)
             ? TPlayback::PULL_MORE
             : TPlayback::PULL_LAST;
}

bool TDevice::TDDC1PlaybackSource::Deliver(void* buffer) {
  EnterCriticalSection(&Device->handOverLock_);
  if (Device->handOver_ &&
      !Device->driver_->PushWidebandInput(buffer, Device->channels_[0]->ProcessingThread.StopEvent())) {
    LeaveCriticalSection(&Device->handOverLock_);
    return false;  // the first channel stopped while the thread waited for a buffer
  }
  LeaveCriticalSection(&Device->handOverLock_);
  Device->ProcessDDC1Block(buffer, Device->ddc1BlockLength_);
  return true;
}

void TDevice::SetHandOver(bool on) {
  EnterCriticalSection(&handOverLock_);
  handOver_ = on;
  LeaveCriticalSection(&handOverLock_);
}

BOOL TDevice::StartDDC1Playback(uint32_t samplesPerBuffer, uint32_t bitsPerSample) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!power_) return Fail(ERROR_NOT_READY);
  const uint32_t width = bitsPerSample ? bitsPerSample : HalvexDDCTypeTable[ddc1Type_].BitsPerSample;
  if (width != 16 && width != 32) return Fail(ERROR_INVALID_PARAMETER);
  // Worked out in 64 bits: a length near 2^32 must not wrap to a short one.
  const uint64_t length = RoundDDC1BlockLength(samplesPerBuffer);
  if (length > kMaxDDC1BlockLength || length * 2 * (width / 8) > SIZE_MAX) return Fail(ERROR_INVALID_PARAMETER);
  if (!StopDDC1()) return FALSE;  // refused on one of the threads it stops

  TDDC2Channel& c0 = *channels_[0];
  if (ddc1Type_ >= 22 && width == 16) {
    c0.FeedMode = FEED_HARDWARE;
    driver_->SetWidebandFrequency(static_cast<uint32_t>(c0.DDC2Frequency));
  } else {
    SetFeedMode(c0);
  }
  if (!AllocateDDC1Buffers(uint32_t(length))) return FALSE;
  SetHandOver(false);
  ddc1Running_ = 1;
  playbackActive_ = 1;
  ddc1Info_.BitsPerSample = width;
  const DWORD code = ddc1Playback_.Start(&ddc1Source_, HalvexDDCTypeTable[ddc1Type_].SampleRate, uint32_t(length),
                                         length * 2 * (width / 8));
  if (code) {
    ddc1Running_ = 0;
    playbackActive_ = 0;
    ddc1Info_.BitsPerSample = HalvexDDCTypeTable[ddc1Type_].BitsPerSample;
    FreeDDC1Buffers();
    return Fail(code);
  }
  return Succeed();
}

void TDevice::StopDDC1Playback() {
  {
    const TStopping stopping(*this);
    ddc1Playback_.Stop();
  }
  SetHandOver(false);
  playbackActive_ = 0;
  ddc1Info_.BitsPerSample = HalvexDDCTypeTable[ddc1Type_].BitsPerSample;
}

BOOL TDevice::PauseDDC1Playback() {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (playbackActive_) ddc1Playback_.Pause();
  return Succeed();
}

BOOL TDevice::ResumeDDC1Playback() {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (playbackActive_) ddc1Playback_.Resume();
  return Succeed();
}

}  // namespace halvex
