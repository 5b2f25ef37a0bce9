// TDDC2Channel: one DDC2 channel of a device. This holds what the DDC1
// intake feeds (feed mode, rings, the block being filled, the feed mixer)
// and the settings the device reads; the channel's own pipeline threads
// build on it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <atomic>
#include <cstring>

#include "HalvexAPI.h"
#include "apicore.h"
#include "blockring.h"
#include "channeltaps.h"
#include "ddc2chain.h"
#include "fir_f32_2ch.h"
#include "oscillator.h"

namespace halvex {

class TDevice;

// One converted DDC1 block that the resampling channels share (feed mode
// 1): the intake converts each DDC1 block once into a free one and hands it
// to every channel; each channel thread reads it once and lets it go, and
// the block is free again when no channel holds it. Users counts the
// holders; only the intake, under the feed lock, takes a free block.
struct TFeedBlock {
  float* Data = nullptr;
  std::atomic<uint32_t> Users{0};
};

// One block of a channel ring: a count of I/Q pairs and their floats. An
// input block (feed mode 1) reads a shared feed block, Source.
struct TBlockDescriptor {
  uint32_t Count = 0;
  float* Data = nullptr;
  TFeedBlock* Source = nullptr;
};

enum TFeedMode : uint32_t {
  FEED_DIRECT = 0,    // the intake re-blocks (and mixes) DDC1 into DDC2 blocks
  FEED_RESAMPLE = 1,  // the intake mixes DDC1 blocks over to the channel thread
  FEED_HARDWARE = 2,  // the receiver's other stream delivers DDC2 directly
};

// Input pairs the channel thread mixes and resamples at a time (feed mode
// 1): the mixed piece (128 kB) is still in the cache when resampling stage 1
// reads it, so a wide DDC1 block (6.4 MB at 40 MHz) is read from memory once
// per channel and never written back mixed.
constexpr uint32_t kFeedPiecePairs = 16384;
// The channel thread's work area: the piece, then stage 1's output gathered
// over several pieces for stage 2, which thus runs on long stretches (its
// outputs near the start of a call read their windows through its ring).
constexpr uint32_t kFeedWorkPairs = 2 * kFeedPiecePairs;

// The channel thread's work on one DDC1 block in feed mode 1: pieces of
// kFeedPiecePairs pairs of in are mixed into work (kFeedWorkPairs pairs)
// with the feed mixer, under its lock, and run through stage 1 in place;
// stage 2 runs on stage 1's output gathered behind them. emit(iq, pairs)
// takes the output in order. Without stage 1 the mixed pieces are emitted;
// without stage 2, stage 1's. The stages continue their streams across
// calls, so the output is that of the whole block at once; the mixer,
// carried across pieces, agrees with one mix of the whole block to within
// its rounding.
template <class Emit>
void MixAndResample(dsp::TOscillator& mixer, CRITICAL_SECTION* mixerLock, dsp::TFIR_F32_2CH* stage1,
                    dsp::TFIR_F32_2CH* stage2, float* work, const float* in, uint32_t pairs, Emit&& emit) {
  float* gathered = work + 2 * size_t(kFeedPiecePairs);
  uint32_t held = 0;  // stage 1 output pairs waiting for stage 2
  auto flush = [&] {
    const uint32_t n = stage2->Filter(gathered, static_cast<const float*>(gathered), held);
    held = 0;
    if (n) emit(static_cast<const float*>(gathered), n);
  };
  for (uint32_t done = 0; done < pairs;) {
    const uint32_t n = pairs - done < kFeedPiecePairs ? pairs - done : kFeedPiecePairs;
    EnterCriticalSection(mixerLock);
    dsp::OscillatorMixToKernel(&mixer, work, in + 2 * size_t(done), static_cast<int32_t>(n), false);
    LeaveCriticalSection(mixerLock);
    done += n;
    if (!stage1) {
      emit(static_cast<const float*>(work), n);
      continue;
    }
    const uint32_t count = stage1->Filter(work, static_cast<const float*>(work), n);
    if (!stage2) {
      if (count) emit(static_cast<const float*>(work), count);
      continue;
    }
    // Stage 1 reduces the rate, so a piece's output fits behind the piece.
    if (held + count > kFeedPiecePairs) flush();
    std::memcpy(gathered + 2 * size_t(held), work, size_t(count) * 2 * sizeof(float));
    held += count;
  }
  if (stage2 && held) flush();
}

struct TDDC2Channel {
  TDDC2Channel(TDevice* device, uint32_t index);
  ~TDDC2Channel();
  TDDC2Channel(const TDDC2Channel&) = delete;
  TDDC2Channel& operator=(const TDDC2Channel&) = delete;

  // Allocates the rings' blocks: in feed mode 1 the two input descriptors
  // (their data are the device's shared feed blocks) and the channel
  // thread's work piece, and four DDC2 blocks of ddc2Length pairs, all
  // free. False on no memory (nothing stays allocated). ddc1Length is the
  // DDC1 block length the input blocks stand for.
  bool AllocateFeed(uint32_t ddc1Length, uint32_t ddc2Length);
  // Lets go of the shared blocks still queued and frees the channel's own.
  void FreeFeed();
  // An input block done with: its shared feed block loses one holder.
  static void ReleaseInput(TBlockDescriptor* d);

  TDevice* Device;
  uint32_t Index;
  uint8_t Running = 0;
  uint32_t FeedMode = FEED_DIRECT;
  int32_t DDC2Frequency = 0;         // Hz, offset from the DDC1 centre
  uint32_t DDC2BlockLength = 0;      // pairs

  TBlockDescriptor InputBlocks[2];
  float* FeedWork = nullptr;  // kFeedWorkPairs pairs: the channel thread's work area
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
