// The simulated receiver card: bridge, power and monitoring controller,
// configuration loader, EEPROM, SPI flash, FPGA units and DMA engine, reached
// through two register windows, one interrupt line and DMA into host memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace halvex::card {

// The card's view of host memory: bus addresses as the driver programs them.
// A range the host has not mapped for DMA is refused (false) and the
// transfer faults.
class IHostMemory {
 public:
  virtual ~IHostMemory() = default;
  virtual bool Read(uint64_t bus, void* destination, size_t bytes) = 0;       // host -> card
  virtual bool Write(uint64_t bus, const void* source, size_t bytes) = 0;     // card -> host
};

// Bus addresses are host virtual addresses (a flat, identity-mapped bus).
class IdentityHostMemory final : public IHostMemory {
 public:
  bool Read(uint64_t bus, void* destination, size_t bytes) override;
  bool Write(uint64_t bus, const void* source, size_t bytes) override;
};

// Which register window an access goes to.
enum class Window { Fpga, Bridge };

struct CardConfig {
  bool controllerPresent = true;
  uint8_t controllerAnswer = 0x35;  // answer to the version command: major << 4 | minor
  bool syncLoopback = true;         // the FPGA's synchronisation line test reads back
  uint32_t fpgaIds[2] = {0x48580001, 0x00020107};
  uint32_t flashJedecId = 0x1920BA;  // three bytes, sent high byte first (0xBA20 family, 0x19 size)
};

// One two-wire transfer as the bus saw it.
struct TwoWireTransfer {
  bool read;
  uint8_t device;
  uint16_t pointer;    // EEPROM address the transfer started at
  uint32_t dataBytes;  // data bytes moved (address bytes not counted)
  bool acked;
};

// What the configuration loader saw during the last configuration.
struct FpgaLoadReport {
  bool started = false;       // the enable line was pulsed low and high again
  uint64_t clocks = 0;        // rising clock edges while receiving
  uint32_t imageBytes = 0;    // bytes assembled, least significant bit first
  bool wellFormed = false;    // the image passed the format check
  uint64_t extraClocks = 0;   // clock edges after the last image byte
  bool done = false;          // configuration done was raised
};

// A DDC unit's registers and its coefficient memory.
struct DdcUnitState {
  uint32_t control = 0, frequency = 0, phase = 0, words12 = 0, words34 = 0;
  unsigned coefficientLoads = 0;        // load starts seen
  std::vector<uint32_t> coefficients;   // in the order written to the port
};

// Transfer counters of one DMA channel.
struct DmaChannelStats {
  uint64_t blocks = 0;
  uint64_t bytes = 0;
  uint32_t lastBlockBytes = 0;
  uint32_t lastBlockElements = 0;
  unsigned armedSlots = 0;    // slots programmed and not yet transferred
  uint64_t faults = 0;        // bad descriptor lists, unmapped addresses, re-armed slots
};

class HalvexCard {
 public:
  explicit HalvexCard(const CardConfig& config = {});
  ~HalvexCard();
  HalvexCard(const HalvexCard&) = delete;
  HalvexCard& operator=(const HalvexCard&) = delete;

  // --- the bus side: what the host sees of the card -----------------------
  uint32_t Read(Window window, uint32_t offset);
  void Write(Window window, uint32_t offset, uint32_t value);
  // Where DMA goes; identity mapping unless set. Not owned.
  void SetHostMemory(IHostMemory* memory);
  // Called, outside the card's lock, for every interrupt message: each time a
  // routed source becomes pending, also while others still are (the bridge
  // signals like a message-signalled interrupt). It may be called on any
  // thread that touches the card, also one inside a driver lock, so it should
  // only signal the interrupt.
  void SetInterruptCallback(std::function<void()> callback);
  bool InterruptAsserted() const;

  // --- the signal side: the world around the card --------------------------
  // Moves up to maxBlocks blocks (programmed slots, in the order programmed)
  // on every channel whose unit delivers data, raising the interrupt for the
  // finished slots. Returns the number of blocks moved.
  unsigned ServiceDma(unsigned maxBlocksPerChannel = 2);
  unsigned ServiceChannel(bool up, unsigned channel, unsigned maxBlocks);

  void SetTemperature(unsigned degrees);       // controller's reading, 7 bits
  void SetChainIn(bool driven);                 // incoming chain line
  void SetDeviceStateLine(bool high);
  void SetAdcPeak(uint16_t peak);
  void SetTimestamp(unsigned unit, uint64_t value);
  void SetSupplyFault(bool fault);              // supply-good never comes up
  void SetTwoWireNack(bool nack);               // the EEPROM stops answering
  void SetTwoWireSilent(bool silent);           // transfers never finish
  void SetEepromWriteProtect(bool on);          // writes are acknowledged and dropped
  void SetSpiStuckBusy(bool stuck);             // the SPI exchange never finishes
  void SetFlashStuckWriting(bool stuck);        // the flash's write-in-progress bit stays set

  // --- inspection ------------------------------------------------------------
  std::vector<uint8_t> Eeprom() const;
  void LoadEeprom(const std::vector<uint8_t>& image);  // up to 8192 bytes, rest 0xFF
  std::vector<TwoWireTransfer> TwoWireLog() const;
  void ClearTwoWireLog();
  FpgaLoadReport LastLoad() const;
  bool SupplyOn() const;
  bool FpgaConfigured() const;
  bool FpgaRunning() const;
  bool ChainOut() const;
  uint32_t FpgaRegister(uint32_t offset) const;    // last value written, no side effects
  uint32_t BridgeRegister(uint32_t offset) const;  // the value the card holds, no side effects
  DdcUnitState Unit(unsigned unit) const;
  DmaChannelStats Channel(bool up, unsigned channel) const;
  std::vector<uint8_t> LastDownBlock(unsigned channel) const;  // bytes the card took last
  std::vector<uint8_t> Flash(uint32_t address, uint32_t bytes) const;
  void LoadFlash(uint32_t address, const std::vector<uint8_t>& bytes);

  struct State;

 private:
  std::unique_ptr<State> s_;
};

// --- the configuration image format -------------------------------------------
// The card's FPGA accepts an image of kFpgaImageBytes bytes: a 4-byte sync
// word, the image length as u32, the design, and a CRC-32 (reflected,
// polynomial 0xEDB88320) of everything before it as the last four bytes.
constexpr uint8_t kFpgaSync[4] = {0xB5, 0x2C, 0x91, 0x6E};
uint32_t FpgaImageCrc(const uint8_t* data, size_t bytes);
bool FpgaImageWellFormed(const uint8_t* data, size_t bytes);
// A well-formed image whose design bytes are a pseudo-random sequence from seed.
std::vector<uint8_t> MakeFpgaImage(uint32_t seed = 1);

}  // namespace halvex::card
