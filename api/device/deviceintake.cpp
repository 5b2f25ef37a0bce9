// The DDC1 intake: converts each DDC1 block once, fans it out to the
// channels fed from DDC1 (each through its own feed mixer), then hands the
// untouched block to the host.
#include <algorithm>
#include <string.h>

#include "device.h"
#include "devicekernels.h"

namespace halvex {

void TDevice::AddFeedChannel(TDDC2Channel* channel) {
  EnterCriticalSection(&feedLock_);
  if (std::find(feedList_.begin(), feedList_.end(), channel) == feedList_.end()) feedList_.push_back(channel);
  LeaveCriticalSection(&feedLock_);
}

void TDevice::RemoveFeedChannel(TDDC2Channel* channel) {
  EnterCriticalSection(&feedLock_);
  feedList_.erase(std::remove(feedList_.begin(), feedList_.end(), channel), feedList_.end());
  LeaveCriticalSection(&feedLock_);
}

void TDevice::ProcessDDC1Block(const void* block, uint32_t pairs) {
  EnterCriticalSection(&feedLock_);
  if (!feedList_.empty() && ddc1Float_) {
    const uint32_t n = pairs < ddc1BlockLength_ ? pairs : ddc1BlockLength_;
    if (ddc1Info_.BitsPerSample == 16)
      DeviceKernels.ConvertInt16ToFloat(ddc1Float_, static_cast<const int16_t*>(block), static_cast<int32_t>(n));
    else
      DeviceKernels.ConvertInt32ToFloat(ddc1Float_, static_cast<const int32_t*>(block), static_cast<int32_t>(n));
    if (ddc1Type_ == ddc2Type_) {
      for (TDDC2Channel* c : feedList_) ReblockDDC2(c, ddc1Float_, n, true);
    } else {
      const bool bypass = IntakeBypassesCache(feedList_.size(), n);
      for (TDDC2Channel* c : feedList_) {
        auto* d = static_cast<TBlockDescriptor*>(c->FreeInput.Pop());
        if (!d) {  // the channel is behind: it misses this block
          ++c->DroppedBlocks;
          continue;
        }
        // The feed mixer runs as the block is copied: a separate pass over
        // the channel's copy would take each wide block (6.4 MB at 40 MHz)
        // through memory once more, and with three channels that traffic,
        // not the arithmetic, is what the intake and channel threads wait on.
        EnterCriticalSection(&c->FeedMixerLock);
        dsp::OscillatorMixToKernel(&c->FeedMixer, d->Data, ddc1Float_, static_cast<int32_t>(n), bypass);
        LeaveCriticalSection(&c->FeedMixerLock);
        d->Count = n;
        c->FullInput.Push(d);
      }
    }
  }
  LeaveCriticalSection(&feedLock_);

  const TCallout callout(this, CALLOUT_DDC1, 0, false);
  TSharedLock hold(callbackLock_);
  if (callback_) callback_->Halvex_DDC1StreamCallback(this, block, pairs, ddc1Info_.BitsPerSample);
}

void TDevice::ReblockDDC2(TDDC2Channel* c, const float* iq, uint32_t n, bool mix) {
  const uint32_t length = c->DDC2BlockLength;
  while (n > 0) {
    if (!c->Filling) {
      c->Filling = static_cast<TBlockDescriptor*>(c->FreeDDC2.Pop());
      if (!c->Filling) {  // no free block: the rest of this input is lost for the channel
        ++c->DroppedBlocks;
        return;
      }
      c->Filling->Count = 0;
    }
    TBlockDescriptor* b = c->Filling;
    const uint32_t space = length - b->Count;
    if (space > n) {
      memcpy(b->Data + 2 * b->Count, iq, static_cast<size_t>(n) * 8);
      b->Count += n;
      return;
    }
    memcpy(b->Data + 2 * b->Count, iq, static_cast<size_t>(space) * 8);
    b->Count = length;
    if (mix) {
      EnterCriticalSection(&c->FeedMixerLock);
      dsp::OscillatorMixKernel(&c->FeedMixer, b->Data, static_cast<int32_t>(length));
      LeaveCriticalSection(&c->FeedMixerLock);
    }
    c->FullDDC2.Push(b);
    c->Filling = nullptr;
    n -= space;
    iq += 2 * space;
  }
}

void TDevice::QueueAuxDDC1Block(const int32_t* block, uint32_t pairs) {
  TDDC2Channel* c = channels_[0];
  auto* d = static_cast<TBlockDescriptor*>(c->FreeDDC2.Pop());
  if (!d) {
    if (c->Running) ++c->DroppedBlocks;
    return;
  }
  const uint32_t n = pairs < c->DDC2BlockLength ? pairs : c->DDC2BlockLength;
  DeviceKernels.ConvertInt32ToFloat(d->Data, block, static_cast<int32_t>(n));
  d->Count = n;
  c->FullDDC2.Push(d);
}

void TDevice::QueueWidebandBlock(const float* block, uint32_t pairs) {
  TDDC2Channel* c = channels_[0];
  auto* d = static_cast<TBlockDescriptor*>(c->FreeDDC2.Pop());
  if (!d) {  // a running channel that is behind loses it, as with the hardware stream
    if (c->Running) ++c->DroppedBlocks;
    return;
  }
  const uint32_t n = pairs < c->DDC2BlockLength ? pairs : c->DDC2BlockLength;
  memcpy(d->Data, block, static_cast<size_t>(n) * 8);
  d->Count = n;
  c->FullDDC2.Push(d);
}

}  // namespace halvex
