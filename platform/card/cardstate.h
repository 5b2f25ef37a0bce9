// Internal state of the simulated card, shared by the bridge side
// (halvexcard.cpp) and the FPGA side (cardfpga.cpp). One lock guards it all.
#pragma once

#include <deque>
#include <map>
#include <mutex>

#include "halvexcard.h"
#include "halvexregs.h"

namespace halvex::card {

namespace R = HalvexRegs;

// Serial NOR flash behind the bridge's SPI registers (24-bit addresses).
struct SpiFlash {
  static constexpr uint32_t kBytes = 16u << 20;
  static constexpr uint32_t kSectorBytes = 0x10000;
  static constexpr uint32_t kPageBytes = 256;
  std::map<uint32_t, std::vector<uint8_t>> sectors;  // sparse; absent sectors read 0xFF
  uint32_t jedecId = 0;
  bool selected = false;
  bool writeEnabled = false;
  unsigned busyReads = 0;  // status reads left that still report write-in-progress
  bool stuckWriting = false;  // a flash that never finishes its write (status bit 0 stays set)
  std::vector<uint8_t> command;  // bytes received since select
  uint32_t streamAddress = 0;
  std::vector<uint8_t> pageData;

  uint8_t ReadByte(uint32_t address) const;
  void ProgramByte(uint32_t address, uint8_t value);
  void Erase(uint32_t address, uint32_t bytes);
  uint8_t Exchange(uint8_t out);
  void Deselect();
};

struct DmaChannel {
  bool up = true;
  unsigned channel = 0;
  uint32_t slotHigh[R::kSlots] = {};
  uint64_t slotAddress[R::kSlots] = {};
  bool slotArmed[R::kSlots] = {};
  std::deque<unsigned> armedOrder;  // slots in the order they were programmed
  uint32_t pattern = 0;             // next word of the generated sample stream
  DmaChannelStats stats;
  std::vector<uint8_t> lastDown;
};

struct HalvexCard::State {
  CardConfig config;
  mutable std::mutex lock;
  IdentityHostMemory identity;
  IHostMemory* host = &identity;
  std::function<void()> onInterrupt;
  bool lineLevel = false;      // interrupt line as last evaluated
  bool raisePending = false;   // a rising edge to report once the lock is dropped

  // Bridge registers that are plain storage.
  std::array<uint32_t, R::kBridgeWindowBytes / 4> bridge{};
  uint32_t intStatus = 0;

  // Two-wire interface and EEPROM.
  std::vector<uint8_t> eeprom = std::vector<uint8_t>(R::kEepromBytes, 0xFF);
  std::deque<uint8_t> twiTx, twiRx;
  uint32_t twiIntStatus = 0;
  uint16_t eepromPointer = 0;
  bool twiNack = false;
  bool twiSilent = false;
  bool eepromWriteProtect = false;
  std::vector<TwoWireTransfer> twiLog;

  // General-purpose lines and the controller.
  uint32_t gpioOut = 0, gpioOe = 0, gpioMask = 0xFFFFFFFF, gpioIntStatus = 0;
  uint32_t driven = 0;  // gpioOut & gpioOe: what the lines carry
  bool supplyOn = false;
  bool supplyFault = false;
  bool commandMode = false;
  unsigned commandBits = 0;
  uint8_t commandByte = 0;
  uint32_t controllerValue = 0;  // 7-bit answer shown in command mode
  unsigned temperature = 35;
  bool chainIn = false;
  bool deviceStateLine = false;

  // Configuration loader.
  enum class Loader { Idle, InReset, Receiving, Done, Failed };
  Loader loader = Loader::Idle;
  uint32_t loaderControl = 0, loaderEnable = 0, loaderLines = R::kLoaderLineEnable;
  bool loaderInterrupt = false;
  std::vector<uint8_t> image;
  uint8_t shift = 0;
  unsigned shiftBits = 0;
  FpgaLoadReport load;
  bool configured = false;  // the FPGA holds a configuration
  bool running = false;     // ... and its logic runs (FPGA run line high)

  // SPI registers and flash.
  uint32_t spiControl = 0;
  uint8_t spiReceive = 0xFF;
  unsigned spiBusyReads = 0;
  bool spiStuck = false;
  SpiFlash flash;

  // FPGA registers.
  std::array<uint32_t, R::kFpgaWindowBytes / 4> fpga{};
  uint32_t upDone = 0, downDone = 0;
  uint16_t adcPeak = 0;
  uint64_t timestamp[2] = {};
  uint32_t timestampHighLatch[2] = {};
  DdcUnitState units[2];
  DmaChannel up[R::kUpChannels], down[R::kDownChannels];
  std::vector<uint32_t> scratch;  // one element of generated samples

  explicit State(const CardConfig& c);

  // Bridge side (halvexcard.cpp).
  uint32_t ReadBridge(uint32_t offset);
  void WriteBridge(uint32_t offset, uint32_t value);
  void TwoWireStart(uint32_t device);
  void SetLines(uint32_t out, uint32_t oe);
  uint32_t GpioInput() const;
  void LoaderLines(uint32_t value);
  void PowerFpgaDown();
  void FpgaIrqEvent();
  // Recomputes the interrupt line; a new event signals again while it is
  // already active.
  void Evaluate(bool event = false);

  // FPGA side (cardfpga.cpp).
  void ResetFpgaLogic();
  uint32_t ReadFpga(uint32_t offset);
  void WriteFpga(uint32_t offset, uint32_t value);
  DmaChannel& Chan(bool isUp, unsigned c) { return isUp ? up[c] : down[c]; }
  bool ChannelDelivers(const DmaChannel& ch) const;
  bool TransferSlot(DmaChannel& ch, unsigned slot);
  unsigned Service(DmaChannel& ch, unsigned maxBlocks);
};

}  // namespace halvex::card
