// The simulated card's FPGA side: control registers, the DDC, IF, output and
// wide-band units, and the DMA engine that walks descriptor lists in host
// memory, fills or drains the blocks and signals finished slots on line 11.
#include <string.h>

#include "cardstate.h"

namespace halvex::card {

void HalvexCard::State::ResetFpgaLogic() {
  fpga.fill(0);
  upDone = downDone = 0;
  for (auto& u : units) {
    u.control = u.frequency = u.phase = u.words12 = u.words34 = 0;
  }
  for (auto* set : {static_cast<DmaChannel*>(up), static_cast<DmaChannel*>(down)}) {
    const unsigned n = set == up ? R::kUpChannels : R::kDownChannels;
    for (unsigned c = 0; c < n; ++c) {
      set[c].armedOrder.clear();
      set[c].slotArmed[0] = set[c].slotArmed[1] = false;
    }
  }
}

static bool SlotRegister(uint32_t offset, uint32_t base, unsigned channels, unsigned& c,
                         unsigned& k, bool& high) {
  if (offset < base || offset >= base + 16 * channels) return false;
  const uint32_t rel = offset - base;
  c = rel / 16;
  k = (rel % 16) / 8;
  high = (rel % 8) == 4;
  return true;
}

static int UnitOf(uint32_t offset, uint32_t (*reg)(unsigned)) {
  for (unsigned u = 0; u < 2; ++u)
    if (offset == reg(u)) return int(u);
  return -1;
}

uint32_t HalvexCard::State::ReadFpga(uint32_t offset) {
  // An FPGA without a configuration, or held in reset, does not answer.
  if (!running) return 0xFFFFFFFF;
  switch (offset) {
    case R::kFpgaAdcPeak:
      return adcPeak;
    case R::kDmaUpDone: {
      const uint32_t v = upDone;
      upDone = 0;
      return v;
    }
    case R::kDmaDownDone: {
      const uint32_t v = downDone;
      downDone = 0;
      return v;
    }
    case R::kSyncControl: {
      uint32_t v = fpga[offset / 4] & ~R::kSyncTestIn;
      if (config.syncLoopback && (v & R::kSyncTestOut)) v |= R::kSyncTestIn;
      return v;
    }
    default:
      break;
  }
  if (int u = UnitOf(offset, R::TimestampLow); u >= 0) {
    timestampHighLatch[u] = uint32_t(timestamp[u] >> 32);  // the pair reads consistently
    return uint32_t(timestamp[u]);
  }
  if (int u = UnitOf(offset, R::TimestampHigh); u >= 0) return timestampHighLatch[u];
  if (int u = UnitOf(offset, R::UnitControl); u >= 0) return units[u].control;
  if (int u = UnitOf(offset, R::UnitFrequency); u >= 0) return units[u].frequency;
  if (int u = UnitOf(offset, R::UnitPhase); u >= 0) return units[u].phase;
  if (int u = UnitOf(offset, R::UnitWords12); u >= 0) return units[u].words12;
  if (int u = UnitOf(offset, R::UnitWords34); u >= 0) return units[u].words34;
  return fpga[offset / 4];
}

void HalvexCard::State::WriteFpga(uint32_t offset, uint32_t value) {
  if (!running) return;
  const uint32_t before = fpga[offset / 4];
  fpga[offset / 4] = value;
  unsigned c, k;
  bool high;
  if (offset == R::kDmaStart) {
    for (unsigned i = 0; i < R::kUpChannels; ++i)
      if (value & R::DmaStartBit(true, i)) {
        up[i].armedOrder.clear();
        up[i].slotArmed[0] = up[i].slotArmed[1] = false;
        upDone &= ~R::DmaChannelDoneMask(i);
      }
    for (unsigned i = 0; i < R::kDownChannels; ++i)
      if (value & R::DmaStartBit(false, i)) {
        down[i].armedOrder.clear();
        down[i].slotArmed[0] = down[i].slotArmed[1] = false;
        downDone &= ~R::DmaChannelDoneMask(i);
      }
    return;
  }
  if (offset == R::kDmaUpEnable || offset == R::kDmaDownEnable) {
    // A channel that is switched off forgets its slots: their buffers are
    // about to be freed.
    const bool isUp = offset == R::kDmaUpEnable;
    const unsigned n = isUp ? R::kUpChannels : R::kDownChannels;
    for (unsigned i = 0; i < n; ++i)
      if ((before & ~value) & (1u << i)) {
        DmaChannel& ch = Chan(isUp, i);
        ch.armedOrder.clear();
        ch.slotArmed[0] = ch.slotArmed[1] = false;
      }
    return;
  }
  if (SlotRegister(offset, R::kDmaUpSlotBase, R::kUpChannels, c, k, high) ||
      SlotRegister(offset, R::kDmaDownSlotBase, R::kDownChannels, c, k, high)) {
    DmaChannel& ch = Chan(offset >= R::kDmaUpSlotBase, c);
    if (high) {
      ch.slotHigh[k] = value;
      return;
    }
    const bool wide = fpga[R::kDmaFormat / 4] & 1;
    if (ch.slotArmed[k]) {
      // Programmed again before it finished: the driver lost track of a slot.
      ++ch.stats.faults;
      std::erase(ch.armedOrder, k);
    }
    ch.slotAddress[k] = (wide ? uint64_t(ch.slotHigh[k]) << 32 : 0) | value;
    ch.slotArmed[k] = true;
    ch.armedOrder.push_back(k);
    return;
  }
  if (offset == R::kCoefficientPort) {
    const unsigned u = value >> R::kCoefficientUnitShift;
    if (u > 1) return;
    if (value & R::kCoefficientLoadStart) {
      units[u].coefficients.clear();
      ++units[u].coefficientLoads;
    } else {
      units[u].coefficients.push_back(value & R::kCoefficientMask);
    }
    return;
  }
  if (int u = UnitOf(offset, R::UnitControl); u >= 0) units[u].control = value;
  if (int u = UnitOf(offset, R::UnitFrequency); u >= 0) units[u].frequency = value;
  if (int u = UnitOf(offset, R::UnitPhase); u >= 0) units[u].phase = value;
  if (int u = UnitOf(offset, R::UnitWords12); u >= 0) units[u].words12 = value;
  if (int u = UnitOf(offset, R::UnitWords34); u >= 0) units[u].words34 = value;
}

// Whether the unit behind a channel produces (or takes) data right now.
bool HalvexCard::State::ChannelDelivers(const DmaChannel& ch) const {
  if (!running) return false;
  const uint32_t enable = fpga[(ch.up ? R::kDmaUpEnable : R::kDmaDownEnable) / 4];
  if (!(enable & (1u << ch.channel))) return false;
  const bool unit1Run = units[1].control & R::kUnitControlRun;
  const bool unit1Wide = units[1].control & R::kUnitControlWideband;
  if (ch.up) {
    switch (ch.channel) {
      case 0: return fpga[R::kFpgaIfSetting / 4] != 0;
      case 1: return units[0].control & R::kUnitControlRun;
      case 2: return unit1Run && !unit1Wide;
      default: return unit1Run && unit1Wide;
    }
  }
  return ch.channel == 0 ? unit1Run && unit1Wide : fpga[R::kFpgaOutputMode / 4] != 0;
}

static uint64_t LoadLe(const uint8_t* p, unsigned bytes) {
  uint64_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// Walks slot `slot`'s descriptor list and moves its block. False (and a
// fault counted) when the list or an element cannot be reached.
bool HalvexCard::State::TransferSlot(DmaChannel& ch, unsigned slot) {
  const bool wide = fpga[R::kDmaFormat / 4] & 1;
  const uint32_t size = wide ? R::kDescriptor64Bytes : R::kDescriptor32Bytes;
  const uint32_t limit = wide ? R::kDescriptorBuffer64 : R::kDescriptorBuffer32;
  const uint64_t list = ch.slotAddress[slot];
  ch.slotArmed[slot] = false;
  if (!ch.up) ch.lastDown.clear();
  uint32_t elements = 0;
  uint64_t bytes = 0;
  for (uint32_t offset = 0;; offset = R::NextDescriptorOffset(offset, size)) {
    if (offset + size > limit) {
      ++ch.stats.faults;  // ran off the descriptor buffer without a terminator
      return false;
    }
    uint8_t d[R::kDescriptor64Bytes];
    if (!host->Read(list + offset, d, size)) {
      ++ch.stats.faults;
      return false;
    }
    const uint64_t address = wide ? LoadLe(d, 8) : LoadLe(d, 4);
    const uint32_t words = uint32_t(LoadLe(d + (wide ? 8 : 4), 4));
    if (words == 0) {
      if (address != 0) {
        ++ch.stats.faults;
        return false;
      }
      break;
    }
    const size_t length = size_t(words) * 4;
    bool moved;
    if (ch.up) {
      // A running 32-bit count, so the host can check order and coverage.
      scratch.resize(words);
      for (uint32_t i = 0; i < words; ++i) scratch[i] = ch.pattern + i;
      moved = host->Write(address, scratch.data(), length);
      ch.pattern += words;
    } else {
      const size_t at = ch.lastDown.size();
      ch.lastDown.resize(at + length);
      moved = host->Read(address, ch.lastDown.data() + at, length);
    }
    if (!moved) {
      ++ch.stats.faults;
      return false;
    }
    ++elements;
    bytes += uint64_t(words) * 4;
  }
  ++ch.stats.blocks;
  ch.stats.bytes += bytes;
  ch.stats.lastBlockBytes = uint32_t(bytes);
  ch.stats.lastBlockElements = elements;
  if (ch.up) {
    upDone |= R::DmaDoneBit(ch.channel, slot);
    // The DDC units count ADC clocks; one block stands for its samples.
    if (ch.channel == 1 || ch.channel == 2) timestamp[ch.channel - 1] += bytes / 4;
  } else {
    downDone |= R::DmaDoneBit(ch.channel, slot);
  }
  FpgaIrqEvent();
  return true;
}

unsigned HalvexCard::State::Service(DmaChannel& ch, unsigned maxBlocks) {
  unsigned n = 0;
  while (n < maxBlocks && !ch.armedOrder.empty() && ChannelDelivers(ch)) {
    const unsigned slot = ch.armedOrder.front();
    ch.armedOrder.pop_front();
    if (!TransferSlot(ch, slot)) break;
    ++n;
  }
  return n;
}

}  // namespace halvex::card
