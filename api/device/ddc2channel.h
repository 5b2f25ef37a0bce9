// TDDC2Channel: one DDC2 channel of a device. This holds what the DDC1
// intake feeds (feed mode, rings, the block being filled, the feed mixer)
// and the settings the device reads; the channel's own pipeline threads
// build on it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <atomic>

#include "HalvexAPI.h"
#include "apicore.h"
#include "blockring.h"
#include "channeltaps.h"
#include "ddc2chain.h"
#include "fir_f32_2ch.h"
#include "oscillator.h"

namespace halvex {

class TDevice;

// One block of a channel ring: a count of I/Q pairs and their floats.
struct TBlockDescriptor {
  uint32_t Count = 0;
  float* Data = nullptr;
};

enum TFeedMode : uint32_t {
  FEED_DIRECT = 0,    // the intake re-blocks (and mixes) DDC1 into DDC2 blocks
  FEED_RESAMPLE = 1,  // the intake mixes DDC1 blocks over to the channel thread
  FEED_HARDWARE = 2,  // the receiver's other stream delivers DDC2 directly
};

// Whether the intake writes the input blocks of one DDC1 block around the
// cache: once the blocks for all resampling channels together outgrow what
// the processor's cache keeps until the channel threads read them (wide
// types with two or three channels), each block line written through the
// cache would first be read from memory only to be evicted unread. A single
// wide channel's block still comes back from the cache, so it stays there.
constexpr size_t kIntakeCachedBytes = size_t(8) << 20;
inline bool IntakeBypassesCache(size_t channels, uint32_t pairs) {
  return channels * size_t(pairs) * 2 * sizeof(float) > kIntakeCachedBytes;
}

struct TDDC2Channel {
  TDDC2Channel(TDevice* device, uint32_t index);
  ~TDDC2Channel();
  TDDC2Channel(const TDDC2Channel&) = delete;
  TDDC2Channel& operator=(const TDDC2Channel&) = delete;

  // Allocates the rings' blocks: two input blocks of ddc1Length pairs (feed
  // mode 1 only) and four DDC2 blocks of ddc2Length pairs, all free.
  // False on no memory (nothing stays allocated).
  bool AllocateFeed(uint32_t ddc1Length, uint32_t ddc2Length);
  void FreeFeed();

  TDevice* Device;
  uint32_t Index;
  uint8_t Running = 0;
  uint32_t FeedMode = FEED_DIRECT;
  int32_t DDC2Frequency = 0;         // Hz, offset from the DDC1 centre
  uint32_t DDC2BlockLength = 0;      // pairs

  TBlockDescriptor InputBlocks[2];
  TBlockRing FreeInput;   // capacity 2, no event
  TBlockRing FullInput;   // capacity 2, wakes the channel thread
  TBlockDescriptor DDC2Blocks[4];
  TBlockRing FreeDDC2;    // capacity 4, no event
  TBlockRing FullDDC2;    // capacity 4, wakes the processing thread
  TBlockDescriptor* Filling = nullptr;  // the DDC2 block the intake is filling

  dsp::TOscillator FeedMixer;     // DDC1 rate, -DDC2Frequency
  CRITICAL_SECTION FeedMixerLock; // guards FeedMixer

  // The signal chain the processing thread runs (mixers, filters, notch,
  // noise blanker, AGC, demodulator, audio stage) and its callback taps.
  TDDC2Chain Chain;
  TChannelTaps Taps;
  // Feed mode 1: the two resampling stages from DDC1 to the DDC2 rate
  // (low-pass, Blackman-Nuttall), run by the channel thread.
  dsp::TFIR_F32_2CH Stage1, Stage2;
  TWorkerThread ChannelThread;     // feed mode 1 only
  TWorkerThread ProcessingThread;  // every running channel
  // Input lost because the channel was behind: whole DDC1 blocks (feed
  // mode 1) or the rest of a DDC1 or hardware block (feed modes 0 and 2).
  std::atomic<uint32_t> DroppedBlocks{0};
};

}  // namespace halvex
