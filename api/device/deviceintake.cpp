// The DDC1 intake: converts each DDC1 block once, fans it out to the
// channels fed from DDC1 (each through its own feed mixer), then hands the
// untouched block to the host.
#include <algorithm>
#include <string.h>

#include "device.h"
#include "devicekernels.h"

namespace halvex {

namespace {

size_t ResamplingChannels(const std::vector<TDDC2Channel*>& list) {
  return static_cast<size_t>(
      std::count_if(list.begin(), list.end(), [](const TDDC2Channel* c) { return c->FeedMode == FEED_RESAMPLE; }));
}

// Blocks enough that the intake always finds a free one: each resampling
// channel holds at most its two input blocks.
size_t FeedBlocksFor(size_t resampling) { return resampling ? 2 * resampling + 1 : 0; }

}  // namespace

bool TDevice::AddFeedChannel(TDDC2Channel* channel) {
  EnterCriticalSection(&feedLock_);
  bool ok = true;
  if (std::find(feedList_.begin(), feedList_.end(), channel) == feedList_.end()) {
    const size_t want = FeedBlocksFor(ResamplingChannels(feedList_) + (channel->FeedMode == FEED_RESAMPLE));
    while (ok && feedBlocks_.size() < want) {
      auto b = std::make_unique<TFeedBlock>();
      b->Data = static_cast<float*>(PageAllocArray(ddc1BlockLength_, 8));
      if (b->Data)
        feedBlocks_.push_back(std::move(b));
      else
        ok = false;
    }
    if (ok) feedList_.push_back(channel);
  }
  LeaveCriticalSection(&feedLock_);
  return ok;
}

void TDevice::RemoveFeedChannel(TDDC2Channel* channel) {
  EnterCriticalSection(&feedLock_);
  feedList_.erase(std::remove(feedList_.begin(), feedList_.end(), channel), feedList_.end());
  TrimFeedBlocks(FeedBlocksFor(ResamplingChannels(feedList_)));
  LeaveCriticalSection(&feedLock_);
}

void TDevice::TrimFeedBlocks(size_t keep) {
  for (size_t i = feedBlocks_.size(); i-- > 0 && feedBlocks_.size() > keep;) {
    if (feedBlocks_[i]->Users.load(std::memory_order_acquire) != 0) continue;
    PageFree(feedBlocks_[i]->Data);
    feedBlocks_.erase(feedBlocks_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TDevice::ProcessDDC1Block(const void* block, uint32_t pairs) {
  EnterCriticalSection(&feedLock_);
  if (!feedList_.empty() && ddc1Float_) {
    const uint32_t n = pairs < ddc1BlockLength_ ? pairs : ddc1BlockLength_;
    if (ddc1Type_ == ddc2Type_) {
      ConvertDDC1(ddc1Float_, block, n);
      for (TDDC2Channel* c : feedList_) ReblockDDC2(c, ddc1Float_, n, true);
    } else {
      DistributeFeedBlock(block, n);
    }
  }
  LeaveCriticalSection(&feedLock_);

  const TCallout callout(this, CALLOUT_DDC1, 0, false);
  TSharedLock hold(callbackLock_);
  if (callback_) callback_->Halvex_DDC1StreamCallback(this, block, pairs, ddc1Info_.BitsPerSample);
}

void TDevice::ConvertDDC1(float* out, const void* block, uint32_t n) const {
  if (ddc1Info_.BitsPerSample == 16)
    DeviceKernels.ConvertInt16ToFloat(out, static_cast<const int16_t*>(block), static_cast<int32_t>(n));
  else
    DeviceKernels.ConvertInt32ToFloat(out, static_cast<const int32_t*>(block), static_cast<int32_t>(n));
}

// Feed mode 1: the block is converted once, into a shared feed block that
// every resampling channel reads; each channel thread mixes it with its own
// feed mixer piece by piece as it resamples (MixAndResample). A per-channel
// mixed copy would take each wide block (6.4 MB at 40 MHz) through memory
// twice more for every channel, and with three channels that traffic, not
// the arithmetic, is what the threads wait on.
void TDevice::DistributeFeedBlock(const void* block, uint32_t n) {
  TFeedBlock* shared = nullptr;
  for (auto& b : feedBlocks_)
    if (b->Users.load(std::memory_order_acquire) == 0) {
      shared = b.get();
      break;
    }
  if (!shared) {  // every block is still held (a channel that let none go)
    for (TDDC2Channel* c : feedList_) ++c->DroppedBlocks;
    return;
  }
  ConvertDDC1(shared->Data, block, n);
  // The intake holds it too until every channel has it, so a channel that
  // finishes early cannot leave it looking free half-way through.
  shared->Users.store(1, std::memory_order_relaxed);
  for (TDDC2Channel* c : feedList_) {
    auto* d = static_cast<TBlockDescriptor*>(c->FreeInput.Pop());
    if (!d) {  // the channel is behind: it misses this block
      ++c->DroppedBlocks;
      continue;
    }
    shared->Users.fetch_add(1, std::memory_order_relaxed);
    d->Source = shared;
    d->Data = shared->Data;
    d->Count = n;
    c->FullInput.Push(d);
  }
  shared->Users.fetch_sub(1, std::memory_order_release);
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
