// TChannelTaps: where a DDC2 channel's chain and audio stage hand their
// blocks to the host: the device's callback, read at every tap while the
// processing thread holds the device's callback lock shared.
#pragma once

#include <stdint.h>

#include "audiostage.h"
#include "ddc2chain.h"

namespace halvex {

class TDevice;

struct TChannelTaps final : TChainSink, TAudioSink {
  TDevice* Device = nullptr;
  uint32_t Index = 0;

  void OnDDC2(const float* iq, uint32_t pairs) override;
  void OnPreprocessedDDC2(const float* iq, uint32_t pairs, float peak, float rms) override;
  void OnAudio(uint32_t tap, const float* block, uint32_t count) override;
  void OnDACAudio(const float* block, uint32_t count) override;
};

}  // namespace halvex
