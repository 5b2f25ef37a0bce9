// The simulated card's bridge side: reset and clock registers, interrupt
// status and routing, the two-wire bus with its EEPROM, the general-purpose
// lines with the power and monitoring controller, the configuration loader
// and the SPI flash; plus the public face of HalvexCard.
#include <string.h>

#include <algorithm>

#include "cardstate.h"

namespace halvex::card {

// --- configuration image format ----------------------------------------------

uint32_t FpgaImageCrc(const uint8_t* data, size_t bytes) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < bytes; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

static uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool FpgaImageWellFormed(const uint8_t* data, size_t bytes) {
  if (bytes != R::kFpgaImageBytes) return false;
  if (memcmp(data, kFpgaSync, 4) != 0) return false;
  if (LoadU32(data + 4) != bytes) return false;
  return FpgaImageCrc(data, bytes - 4) == LoadU32(data + bytes - 4);
}

std::vector<uint8_t> MakeFpgaImage(uint32_t seed) {
  std::vector<uint8_t> image(R::kFpgaImageBytes);
  memcpy(image.data(), kFpgaSync, 4);
  for (int i = 0; i < 4; ++i) image[4 + i] = uint8_t(R::kFpgaImageBytes >> (8 * i));
  uint32_t x = seed ? seed : 0x9E3779B9u;
  for (size_t i = 8; i + 4 < image.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    image[i] = uint8_t(x);
  }
  const uint32_t crc = FpgaImageCrc(image.data(), image.size() - 4);
  for (int i = 0; i < 4; ++i) image[image.size() - 4 + i] = uint8_t(crc >> (8 * i));
  return image;
}

// --- SPI flash ------------------------------------------------------------------

uint8_t SpiFlash::ReadByte(uint32_t address) const {
  address %= kBytes;
  auto it = sectors.find(address / kSectorBytes);
  return it == sectors.end() ? 0xFF : it->second[address % kSectorBytes];
}

void SpiFlash::ProgramByte(uint32_t address, uint8_t value) {
  address %= kBytes;
  auto& sector = sectors[address / kSectorBytes];
  if (sector.empty()) sector.assign(kSectorBytes, 0xFF);
  sector[address % kSectorBytes] &= value;  // programming only clears bits
}

void SpiFlash::Erase(uint32_t address, uint32_t bytes) {
  for (uint32_t a = address; a < address + bytes; ++a) {
    auto it = sectors.find((a % kBytes) / kSectorBytes);
    if (it == sectors.end()) {
      a |= kSectorBytes - 1;  // already erased: skip the rest of the sector
      continue;
    }
    it->second[a % kSectorBytes] = 0xFF;
  }
}

static uint32_t Address24(const std::vector<uint8_t>& c) {
  return uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
}

uint8_t SpiFlash::Exchange(uint8_t out) {
  if (!selected) return 0xFF;
  if (command.size() < 8) command.push_back(out);
  const uint8_t op = command[0];
  const size_t n = command.size();
  if (busyReads > 0 && op != 0x05) return 0xFF;  // a write in progress ignores all but status
  switch (op) {
    case 0x05: {  // read status: bit 0 write in progress, bit 1 write enabled
      if (n < 2) return 0xFF;
      const uint8_t status = uint8_t((busyReads || stuckWriting ? 1 : 0) | (writeEnabled ? 2 : 0));
      if (busyReads) --busyReads;
      return status;
    }
    case 0x9F:  // identification, three bytes high first
      return n >= 2 && n <= 4 ? uint8_t(jedecId >> (8 * (4 - n))) : 0xFF;
    case 0x03:  // read: three address bytes, then data for as long as clocked
      if (n == 4) streamAddress = Address24(command);
      return n > 4 ? ReadByte(streamAddress++) : 0xFF;
    case 0x02:  // page program: data is committed when the chip is released
      if (n == 4) {
        streamAddress = Address24(command);
        pageData.clear();
      } else if (n > 4) {
        pageData.push_back(out);
      }
      return 0xFF;
    default:
      return 0xFF;
  }
}

void SpiFlash::Deselect() {
  selected = false;
  if (command.empty()) return;
  const uint8_t op = command[0];
  if (busyReads == 0) {
    if (op == 0x06 && command.size() == 1) writeEnabled = true;
    if (op == 0x04) writeEnabled = false;
    if (writeEnabled && op == 0x02 && command.size() >= 4) {
      // A page wraps within itself; only the last 256 bytes sent survive.
      const size_t first = pageData.size() > kPageBytes ? pageData.size() - kPageBytes : 0;
      const uint32_t page = streamAddress & ~(kPageBytes - 1);
      uint32_t column = streamAddress + uint32_t(first);
      for (size_t i = first; i < pageData.size(); ++i, ++column)
        ProgramByte(page | (column % kPageBytes), pageData[i]);
      writeEnabled = false;
      busyReads = 2;
    } else if (writeEnabled && (op == 0xD8 || op == 0x20) && command.size() >= 4) {
      const uint32_t size = op == 0xD8 ? kSectorBytes : 4096;
      Erase(Address24(command) & ~(size - 1), size);
      writeEnabled = false;
      busyReads = op == 0xD8 ? 5 : 3;
    } else if (writeEnabled && (op == 0xC7 || op == 0x60) && command.size() == 1) {
      sectors.clear();
      writeEnabled = false;
      busyReads = 10;
    }
  }
  command.clear();
  pageData.clear();
}

// --- bridge ---------------------------------------------------------------------

HalvexCard::State::State(const CardConfig& c) : config(c) {
  flash.jedecId = c.flashJedecId;
  for (unsigned i = 0; i < R::kUpChannels; ++i) up[i].channel = i;
  for (unsigned i = 0; i < R::kDownChannels; ++i) {
    down[i].up = false;
    down[i].channel = i;
  }
  spiControl = R::kSpiChipSelect;
}

bool IdentityHostMemory::Read(uint64_t bus, void* destination, size_t bytes) {
  memcpy(destination, reinterpret_cast<const void*>(static_cast<uintptr_t>(bus)), bytes);
  return true;
}

bool IdentityHostMemory::Write(uint64_t bus, const void* source, size_t bytes) {
  memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(bus)), source, bytes);
  return true;
}

void HalvexCard::State::Evaluate(bool event) {
  const uint32_t routed = bridge[R::kIntConfig0 / 4] | bridge[R::kIntConfig1 / 4] |
                          bridge[R::kIntConfig2 / 4] | bridge[R::kIntConfig3 / 4];
  const bool level = (intStatus & routed) != 0;
  if (level && (event || !lineLevel)) raisePending = true;
  lineLevel = level;
}

void HalvexCard::State::FpgaIrqEvent() {
  gpioIntStatus |= R::kGpioFpgaIrq;
  if (gpioMask & R::kGpioFpgaIrq) return;
  intStatus |= R::kIntSourceGpio;
  Evaluate(true);
}

void HalvexCard::State::PowerFpgaDown() {
  configured = false;
  loader = Loader::Idle;
  if (running) ResetFpgaLogic();
  running = false;
}

static bool RunConditions(const HalvexCard::State& s) {
  return s.configured && s.supplyOn && !s.supplyFault && (s.driven & R::kGpioFpgaRun) &&
         (s.bridge[R::kSysConfig / 4] & R::kSysConfigReset12);
}

static void UpdateRunning(HalvexCard::State& s) {
  const bool run = RunConditions(s);
  if (s.running && !run) s.ResetFpgaLogic();
  s.running = run;
}

void HalvexCard::State::SetLines(uint32_t out, uint32_t oe) {
  gpioOut = out;
  gpioOe = oe;
  const uint32_t now = out & oe;
  const uint32_t rose = now & ~driven, fell = driven & ~now;
  driven = now;

  if (rose & R::kGpioSupplyEnable) supplyOn = true;
  if (fell & R::kGpioSupplyEnable) {
    supplyOn = false;
    PowerFpgaDown();
  }
  if (config.controllerPresent) {
    if (rose & R::kGpioCmdMode) {
      commandMode = true;
      controllerValue = R::kControllerHello;
      commandBits = 0;
      commandByte = 0;
    }
    if (fell & R::kGpioCmdMode) commandMode = false;
    // The controller samples the data line on the rising clock edge, most
    // significant bit first, and answers after the eighth bit.
    if (commandMode && (rose & R::kGpioCmdClock)) {
      commandByte = uint8_t(commandByte << 1 | ((now & R::kGpioCmdData) ? 1 : 0));
      if (++commandBits == 8) {
        controllerValue = commandByte == R::kControllerCmdVersion ? config.controllerAnswer & 0x7F : 0;
        commandBits = 0;
        commandByte = 0;
      }
    }
  }
  UpdateRunning(*this);
}

uint32_t HalvexCard::State::GpioInput() const {
  uint32_t v = 0;
  const bool supplyGood = supplyOn && !supplyFault;
  if (commandMode)
    v |= (controllerValue & R::kGpioValueMask) << R::kGpioValueShift;
  else if (supplyGood && config.controllerPresent)
    v |= (temperature & R::kGpioValueMask) << R::kGpioValueShift;
  else if (!supplyOn && chainIn)
    v |= R::kGpioChainIn;
  if (deviceStateLine) v |= R::kGpioDeviceState;
  if (supplyGood) v |= R::kGpioSupplyGood;
  return v;
}

void HalvexCard::State::TwoWireStart(uint32_t device) {
  const bool reading = (bridge[R::kTwiControl / 4] & R::kTwiControlRead) != 0;
  // Without its clock the interface does nothing: no completion, no error.
  if (!(bridge[R::kLocalControl / 4] & R::kLocalTwoWireEnable) || twiSilent) {
    twiTx.clear();
    return;
  }
  TwoWireTransfer t{reading, uint8_t(device), eepromPointer, 0, false};
  if (device != R::kEepromDeviceAddress || twiNack) {
    twiIntStatus |= R::kTwiIntNack;
    twiTx.clear();
    twiLog.push_back(t);
    intStatus |= R::kIntSourceTwoWire;
    Evaluate();
    return;
  }
  t.acked = true;
  if (reading) {
    const uint32_t n = bridge[R::kTwiTransferSize / 4];
    twiRx.clear();
    if (n == 0 || n > R::kTwiFifoBytes) {
      twiIntStatus |= R::kTwiIntError;
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        twiRx.push_back(eeprom[eepromPointer]);
        eepromPointer = uint16_t((eepromPointer + 1) % R::kEepromBytes);
      }
      t.dataBytes = n;
      twiIntStatus |= R::kTwiIntDone;
    }
  } else if (twiTx.size() < 2 || twiTx.size() > R::kTwiFifoBytes) {
    twiIntStatus |= R::kTwiIntError;  // no address, or the FIFO overflowed
  } else {
    eepromPointer = uint16_t(((twiTx[0] << 8) | twiTx[1]) % R::kEepromBytes);
    t.pointer = eepromPointer;
    // Data bytes wrap within the 64-byte page, as the EEPROM's own page
    // buffer does; the address pointer stays where the transfer began.
    const uint16_t page = uint16_t(eepromPointer & ~(R::kEepromPageBytes - 1));
    for (size_t i = 2; i < twiTx.size(); ++i) {
      const uint16_t a = uint16_t(page | ((eepromPointer + i - 2) % R::kEepromPageBytes));
      if (!eepromWriteProtect) eeprom[a] = twiTx[i];
    }
    t.dataBytes = uint32_t(twiTx.size() - 2);
    twiIntStatus |= R::kTwiIntDone;
  }
  twiTx.clear();
  twiLog.push_back(t);
  intStatus |= R::kIntSourceTwoWire;
  Evaluate();
}

void HalvexCard::State::LoaderLines(uint32_t value) {
  const uint32_t old = loaderLines;
  loaderLines = value;
  if (loaderEnable != R::kLoaderEnableValue || loaderControl != 0) return;
  const uint32_t fell = old & ~value, rose = value & ~old;
  if (fell & R::kLoaderLineEnable) {
    // A configuration starts: the FPGA drops what it held.
    loader = Loader::InReset;
    configured = false;
    UpdateRunning(*this);
    image.clear();
    image.reserve(R::kFpgaImageBytes);
    shift = 0;
    shiftBits = 0;
    load = FpgaLoadReport{};
    return;
  }
  if (rose & R::kLoaderLineEnable) {
    if (loader == Loader::InReset) {
      loader = supplyOn && !supplyFault ? Loader::Receiving : Loader::Idle;
      load.started = loader == Loader::Receiving;
    }
    return;
  }
  if (!(rose & R::kLoaderLineClock) || !(value & R::kLoaderLineEnable)) return;
  if (loader != Loader::Receiving && loader != Loader::Done) return;
  ++load.clocks;
  if (image.size() < R::kFpgaImageBytes) {
    shift = uint8_t(shift | ((value & R::kLoaderLineData) ? 1u : 0u) << shiftBits);
    if (++shiftBits == 8) {
      image.push_back(shift);
      shift = 0;
      shiftBits = 0;
      load.imageBytes = uint32_t(image.size());
      if (image.size() == R::kFpgaImageBytes)
        load.wellFormed = FpgaImageWellFormed(image.data(), image.size());
    }
    return;
  }
  ++load.extraClocks;
  if (loader == Loader::Receiving && load.wellFormed && load.extraClocks >= R::kLoaderExtraClocks) {
    loader = Loader::Done;
    load.done = true;
    configured = true;
    loaderInterrupt = true;
    intStatus |= R::kIntSourceLoader;
    Evaluate();
  }
}

uint32_t HalvexCard::State::ReadBridge(uint32_t offset) {
  switch (offset) {
    case R::kClockControl: {
      const uint32_t v = bridge[offset / 4];
      return (v & R::kClockMask) == R::kClockExpected ? v | R::kClockLocked : v & ~R::kClockLocked;
    }
    case R::kIntStatus:
      return intStatus;
    case R::kTwiStatus:
      return 0;
    case R::kTwiData: {
      if (twiRx.empty()) return 0;
      const uint8_t b = twiRx.front();
      twiRx.pop_front();
      return b;
    }
    case R::kTwiIntStatus: {
      const uint32_t v = twiIntStatus;
      twiIntStatus = 0;
      return v;
    }
    case R::kGpioOutput:
      return gpioOut;
    case R::kGpioOutputEnable:
      return gpioOe;
    case R::kGpioInput:
      return GpioInput();
    case R::kGpioIntMaskClear:
    case R::kGpioIntMaskSet:
      return gpioMask;
    case R::kGpioIntStatus: {
      const uint32_t v = gpioIntStatus;
      gpioIntStatus = 0;
      return v;
    }
    case R::kLoaderControl:
      return loaderControl;
    case R::kLoaderStatus:
      return (loader == Loader::Done ? R::kLoaderStatusDone : 0) |
             (loader == Loader::Receiving || loader == Loader::Done ? R::kLoaderStatusReady : 0);
    case R::kLoaderLines:
      return loaderLines;
    case R::kLoaderEnable:
      return loaderEnable;
    case R::kLoaderInterrupt: {
      const uint32_t v = loaderInterrupt ? 1 : 0;
      loaderInterrupt = false;
      return v;
    }
    case R::kFpgaId0:
      return config.fpgaIds[0];
    case R::kFpgaId1:
      return config.fpgaIds[1];
    case R::kSpiControl: {
      bool busy = spiStuck;
      if (!busy && spiBusyReads) {
        --spiBusyReads;
        busy = true;
      }
      return (spiControl & ~R::kSpiBusy) | (busy ? R::kSpiBusy : 0);
    }
    case R::kSpiReceive:
      return spiReceive;
    default:
      return bridge[offset / 4];
  }
}

void HalvexCard::State::WriteBridge(uint32_t offset, uint32_t value) {
  switch (offset) {
    case R::kSysConfig:
      bridge[offset / 4] = value;
      UpdateRunning(*this);
      return;
    case R::kIntStatus:
      intStatus &= ~value;  // write one to clear
      // The GPIO bit is the summary of line 11's request, which only the
      // read of the GPIO status acknowledges: a request that came after
      // that read keeps the bit set through the write-back, so the routine
      // its own message runs still finds it.
      if (gpioIntStatus & ~gpioMask & R::kGpioFpgaIrq) intStatus |= R::kIntSourceGpio;
      Evaluate();
      return;
    case R::kIntConfig0:
    case R::kIntConfig1:
    case R::kIntConfig2:
    case R::kIntConfig3:
      bridge[offset / 4] = value;
      Evaluate();
      return;
    case R::kTwiData:
      twiTx.push_back(uint8_t(value));
      return;
    case R::kTwiAddress:
      bridge[offset / 4] = value;
      TwoWireStart(value & 0x7F);
      return;
    case R::kGpioOutput:
      SetLines(value, gpioOe);
      return;
    case R::kGpioOutputEnable:
      SetLines(gpioOut, value);
      return;
    case R::kGpioIntMaskClear:
      gpioMask &= ~value;
      if (gpioIntStatus & ~gpioMask & R::kGpioFpgaIrq) intStatus |= R::kIntSourceGpio;
      Evaluate();
      return;
    case R::kGpioIntMaskSet:
      gpioMask |= value;
      return;
    case R::kGpioIntStatus:
    case R::kGpioInput:
      return;
    case R::kLoaderControl:
      loaderControl = value;
      if (value & R::kLoaderControlReset) loader = configured ? Loader::Done : Loader::Idle;
      return;
    case R::kLoaderEnable:
      loaderEnable = value;
      return;
    case R::kLoaderLines:
      LoaderLines(value);
      return;
    case R::kSpiControl: {
      const bool wasSelected = !(spiControl & R::kSpiChipSelect);
      spiControl = value & ~R::kSpiBusy;
      const bool selected = !(spiControl & R::kSpiChipSelect);
      if (selected && !wasSelected) {
        flash.selected = true;
        flash.command.clear();
      } else if (!selected && wasSelected) {
        flash.Deselect();
      }
      return;
    }
    case R::kSpiTransmit:
      spiReceive = flash.Exchange(uint8_t(value));
      spiBusyReads = 1;
      return;
    case R::kSpiReceive:
    case R::kFpgaId0:
    case R::kFpgaId1:
      return;
    default:
      bridge[offset / 4] = value;
      return;
  }
}

// --- public face ------------------------------------------------------------------

namespace {
// Takes the card lock for one call and reports a rising interrupt edge after
// the lock is dropped, so the interrupt path may read registers at once.
class Access {
 public:
  explicit Access(HalvexCard::State& s) : s_(s), hold_(s.lock) {}
  ~Access() {
    std::function<void()> raise;
    if (s_.raisePending) {
      s_.raisePending = false;
      raise = s_.onInterrupt;
    }
    hold_.unlock();
    if (raise) raise();
  }

 private:
  HalvexCard::State& s_;
  std::unique_lock<std::mutex> hold_;
};

bool Aligned(Window w, uint32_t offset) {
  const uint32_t size = w == Window::Fpga ? R::kFpgaWindowBytes : R::kBridgeWindowBytes;
  return offset % 4 == 0 && offset < size;
}
}  // namespace

HalvexCard::HalvexCard(const CardConfig& config) : s_(std::make_unique<State>(config)) {}
HalvexCard::~HalvexCard() = default;

uint32_t HalvexCard::Read(Window window, uint32_t offset) {
  if (!Aligned(window, offset)) return 0xFFFFFFFF;
  Access a(*s_);
  return window == Window::Fpga ? s_->ReadFpga(offset) : s_->ReadBridge(offset);
}

void HalvexCard::Write(Window window, uint32_t offset, uint32_t value) {
  if (!Aligned(window, offset)) return;
  Access a(*s_);
  if (window == Window::Fpga)
    s_->WriteFpga(offset, value);
  else
    s_->WriteBridge(offset, value);
}

void HalvexCard::SetHostMemory(IHostMemory* memory) {
  Access a(*s_);
  s_->host = memory ? memory : &s_->identity;
}

void HalvexCard::SetInterruptCallback(std::function<void()> callback) {
  Access a(*s_);
  s_->onInterrupt = std::move(callback);
}

bool HalvexCard::InterruptAsserted() const {
  std::lock_guard<std::mutex> g(s_->lock);
  return s_->lineLevel;
}

unsigned HalvexCard::ServiceDma(unsigned maxBlocksPerChannel) {
  Access a(*s_);
  unsigned n = 0;
  for (auto& ch : s_->up) n += s_->Service(ch, maxBlocksPerChannel);
  for (auto& ch : s_->down) n += s_->Service(ch, maxBlocksPerChannel);
  return n;
}

unsigned HalvexCard::ServiceChannel(bool up, unsigned channel, unsigned maxBlocks) {
  if (channel >= (up ? R::kUpChannels : R::kDownChannels)) return 0;
  Access a(*s_);
  return s_->Service(s_->Chan(up, channel), maxBlocks);
}

// One setter under the card lock.
template <class F>
static void Locked(HalvexCard::State& s, F change) {
  Access a(s);
  change(s);
}

void HalvexCard::SetTemperature(unsigned degrees) { Locked(*s_, [&](State& s) { s.temperature = degrees; }); }
void HalvexCard::SetChainIn(bool driven) { Locked(*s_, [&](State& s) { s.chainIn = driven; }); }
void HalvexCard::SetDeviceStateLine(bool high) { Locked(*s_, [&](State& s) { s.deviceStateLine = high; }); }
void HalvexCard::SetAdcPeak(uint16_t peak) { Locked(*s_, [&](State& s) { s.adcPeak = peak; }); }
void HalvexCard::SetTimestamp(unsigned unit, uint64_t value) {
  Locked(*s_, [&](State& s) {
    if (unit < 2) s.timestamp[unit] = value;
  });
}
void HalvexCard::SetSupplyFault(bool fault) {
  Locked(*s_, [&](State& s) {
    s.supplyFault = fault;
    UpdateRunning(s);
  });
}
void HalvexCard::SetTwoWireNack(bool nack) { Locked(*s_, [&](State& s) { s.twiNack = nack; }); }
void HalvexCard::SetTwoWireSilent(bool silent) { Locked(*s_, [&](State& s) { s.twiSilent = silent; }); }
void HalvexCard::SetEepromWriteProtect(bool on) { Locked(*s_, [&](State& s) { s.eepromWriteProtect = on; }); }
void HalvexCard::SetSpiStuckBusy(bool stuck) { Locked(*s_, [&](State& s) { s.spiStuck = stuck; }); }
void HalvexCard::SetFlashStuckWriting(bool stuck) { Locked(*s_, [&](State& s) { s.flash.stuckWriting = stuck; }); }

std::vector<uint8_t> HalvexCard::Eeprom() const {
  std::lock_guard<std::mutex> g(s_->lock);
  return s_->eeprom;
}
void HalvexCard::LoadEeprom(const std::vector<uint8_t>& image) {
  std::lock_guard<std::mutex> g(s_->lock);
  s_->eeprom.assign(R::kEepromBytes, 0xFF);
  std::copy_n(image.begin(), std::min<size_t>(image.size(), R::kEepromBytes), s_->eeprom.begin());
}
std::vector<TwoWireTransfer> HalvexCard::TwoWireLog() const {
  std::lock_guard<std::mutex> g(s_->lock);
  return s_->twiLog;
}
void HalvexCard::ClearTwoWireLog() {
  std::lock_guard<std::mutex> g(s_->lock);
  s_->twiLog.clear();
}
FpgaLoadReport HalvexCard::LastLoad() const {
  std::lock_guard<std::mutex> g(s_->lock);
  return s_->load;
}
bool HalvexCard::SupplyOn() const {
  std::lock_guard<std::mutex> g(s_->lock);
  return s_->supplyOn && !s_->supplyFault;
}
bool HalvexCard::FpgaConfigured() const {
  std::lock_guard<std::mutex> g(s_->lock);
  return s_->configured;
}
bool HalvexCard::FpgaRunning() const {
  std::lock_guard<std::mutex> g(s_->lock);
  return s_->running;
}
bool HalvexCard::ChainOut() const {
  std::lock_guard<std::mutex> g(s_->lock);
  return !s_->supplyOn && (s_->driven & R::kGpioCmdData);
}
uint32_t HalvexCard::FpgaRegister(uint32_t offset) const {
  std::lock_guard<std::mutex> g(s_->lock);
  return offset % 4 == 0 && offset < R::kFpgaWindowBytes ? s_->fpga[offset / 4] : 0;
}
uint32_t HalvexCard::BridgeRegister(uint32_t offset) const {
  std::lock_guard<std::mutex> g(s_->lock);
  switch (offset) {
    case R::kIntStatus: return s_->intStatus;
    case R::kGpioOutput: return s_->gpioOut;
    case R::kGpioOutputEnable: return s_->gpioOe;
    case R::kGpioIntMaskSet: return s_->gpioMask;
    case R::kLoaderControl: return s_->loaderControl;
    case R::kLoaderEnable: return s_->loaderEnable;
    case R::kLoaderLines: return s_->loaderLines;
    case R::kSpiControl: return s_->spiControl;
    default: return offset % 4 == 0 && offset < R::kBridgeWindowBytes ? s_->bridge[offset / 4] : 0;
  }
}
DdcUnitState HalvexCard::Unit(unsigned unit) const {
  std::lock_guard<std::mutex> g(s_->lock);
  return unit < 2 ? s_->units[unit] : DdcUnitState{};
}
DmaChannelStats HalvexCard::Channel(bool up, unsigned channel) const {
  std::lock_guard<std::mutex> g(s_->lock);
  if (channel >= (up ? R::kUpChannels : R::kDownChannels)) return {};
  DmaChannelStats st = s_->Chan(up, channel).stats;
  st.armedSlots = unsigned(s_->Chan(up, channel).armedOrder.size());
  return st;
}
std::vector<uint8_t> HalvexCard::LastDownBlock(unsigned channel) const {
  std::lock_guard<std::mutex> g(s_->lock);
  return channel < R::kDownChannels ? s_->down[channel].lastDown : std::vector<uint8_t>{};
}
std::vector<uint8_t> HalvexCard::Flash(uint32_t address, uint32_t bytes) const {
  std::lock_guard<std::mutex> g(s_->lock);
  std::vector<uint8_t> out(bytes);
  for (uint32_t i = 0; i < bytes; ++i) out[i] = s_->flash.ReadByte(address + i);
  return out;
}
void HalvexCard::LoadFlash(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> g(s_->lock);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint32_t a = uint32_t((address + i) % SpiFlash::kBytes);
    auto& sector = s_->flash.sectors[a / SpiFlash::kSectorBytes];
    if (sector.empty()) sector.assign(SpiFlash::kSectorBytes, 0xFF);
    sector[a % SpiFlash::kSectorBytes] = bytes[i];
  }
}

}  // namespace halvex::card
