// TDDC2Channel: construction and the feed rings' blocks.
#include "ddc2channel.h"

#include "apicore.h"

namespace halvex {

// Builds a DDC2 channel around four rings of block descriptors and manages the memory behind them.
// AllocateFeed starts from an empty state by calling FreeFeed, then fills the free rings; FreeFeed
// also cleans up after a failed allocation and in the destructor. Input descriptors borrow shared
// feed blocks and give them back, while DDC2 blocks are the channel's own pages.
TDDC2Channel::TDDC2Channel(TDevice* device, uint32_t index) : Device(device), Index(index) {
  FreeInput.Create(2, false);
  FullInput.Create(2, true);
  FreeDDC2.Create(4, false);
  FullDDC2.Create(4, true);
  InitializeCriticalSection(&FeedMixerLock);
  FeedMixer.SampleRate = 25000;
  FeedMixer.Frequency = 0;
  FeedMixer.Retune(true);
  Taps.Device = device;
  Taps.Index = index;
  Chain.Sink = &Taps;
  Chain.Audio.Sink = &Taps;
  for (dsp::TFIR_F32_2CH* s : {&Stage1, &Stage2}) {
    s->SetType(dsp::FIR_LOWPASS);
    s->SetWindow(11);
  }
}

TDDC2Channel::~TDDC2Channel() {
  FreeFeed();
  DeleteCriticalSection(&FeedMixerLock);
}

namespace {
float* PageFloats(uint32_t pairs) { return static_cast<float*>(PageAllocArray(pairs, 8)); }
}  // namespace

bool TDDC2Channel::AllocateFeed(uint32_t ddc1Length, uint32_t ddc2Length) {
  FreeFeed();
  DDC2BlockLength = ddc2Length;
  bool ok = true;
  (void)ddc1Length;  // the shared feed blocks have it; the device allocates them
  if (FeedMode == FEED_RESAMPLE) ok = (FeedWork = PageFloats(kFeedWorkPairs)) != nullptr;
  // The && stops allocating at the first failure, so later Data pointers stay null as FreeFeed
  // left them.
  for (TBlockDescriptor& d : DDC2Blocks) ok = ok && (d.Data = PageFloats(ddc2Length)) != nullptr;
  if (!ok) {
    FreeFeed();
    return false;
  }
  if (FeedMode == FEED_RESAMPLE)
    for (TBlockDescriptor& d : InputBlocks) FreeInput.Push(&d);
  for (TBlockDescriptor& d : DDC2Blocks) FreeDDC2.Push(&d);
  return true;
}

void TDDC2Channel::ReleaseInput(TBlockDescriptor* d) {
  // Release order keeps this thread's reads of the block ahead of the decrement.
  if (d->Source) d->Source->Users.fetch_sub(1, std::memory_order_release);
  d->Source = nullptr;
  d->Data = nullptr;
}

// Queued inputs are popped before the rings are cleared; otherwise their feed blocks would keep a
// holder and not become free again.
void TDDC2Channel::FreeFeed() {
  while (auto* d = static_cast<TBlockDescriptor*>(FullInput.Pop())) ReleaseInput(d);
  FreeInput.Clear();
  FullInput.Clear();
  FreeDDC2.Clear();
  FullDDC2.Clear();
  Filling = nullptr;
  for (TBlockDescriptor& d : InputBlocks) d = {};
  PageFree(FeedWork);
  FeedWork = nullptr;
  for (TBlockDescriptor& d : DDC2Blocks) {
    PageFree(d.Data);
    d = {};
  }
}

}  // namespace halvex
