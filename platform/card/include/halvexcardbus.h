// Plugs a simulated card into the kernel-services stand-in's machine: its two
// register windows become memory resources of a PCI function, its interrupt
// becomes the function's vector and its DMA goes through the machine's bus
// master access. For test benches; link the kernel stand-in with it.
#pragma once

#include "halvexcard.h"
#include "khost.h"

namespace halvex::card {

class CardOnBus {
 public:
  static constexpr uint64_t kFpgaPhysical = 0xE0000000;    // first memory resource
  static constexpr uint64_t kUnusedPhysical = 0xE0100000;  // second, not used by the driver
  static constexpr uint64_t kBridgePhysical = 0xE0200000;  // third
  static constexpr uint32_t kWindowBytes = 0x1000;

  explicit CardOnBus(HalvexCard& card, uint32_t vector = 0x61)
      : card_(card), vector_(vector), fpga_(card, Window::Fpga), bridge_(card, Window::Bridge) {
    card_.SetHostMemory(&host_);
    card_.SetInterruptCallback([v = vector_] { ks::SignalInterrupt(v); });
  }
  ~CardOnBus() {
    card_.SetInterruptCallback(nullptr);
    card_.SetHostMemory(nullptr);
  }
  CardOnBus(const CardOnBus&) = delete;
  CardOnBus& operator=(const CardOnBus&) = delete;

  // The PCI function to create the physical device from.
  ks::PciFunction Function() {
    ks::PciFunction f;
    f.bars = {{kFpgaPhysical, kWindowBytes, &fpga_},
              {kUnusedPhysical, kWindowBytes, nullptr},
              {kBridgePhysical, kWindowBytes, &bridge_}};
    f.vector = vector_;
    return f;
  }
  uint32_t Vector() const { return vector_; }

 private:
  class Space final : public ks::RegisterSpace {
   public:
    Space(HalvexCard& card, Window window) : card_(card), window_(window) {}
    uint32_t Read32(uint32_t offset) override { return card_.Read(window_, offset); }
    void Write32(uint32_t offset, uint32_t value) override { card_.Write(window_, offset, value); }

   private:
    HalvexCard& card_;
    Window window_;
  };
  class Host final : public IHostMemory {
   public:
    bool Read(uint64_t bus, void* destination, size_t bytes) override {
      return ks::DmaRead(bus, destination, bytes);
    }
    bool Write(uint64_t bus, const void* source, size_t bytes) override {
      return ks::DmaWrite(bus, source, bytes);
    }
  };

  HalvexCard& card_;
  uint32_t vector_;
  Space fpga_, bridge_;
  Host host_;
};

}  // namespace halvex::card
