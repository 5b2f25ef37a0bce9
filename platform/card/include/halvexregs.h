// Register map, line assignments and DMA descriptor formats of the receiver
// card: the one description of the hardware that the driver programs and the
// simulated card implements. Depends on nothing but <stdint.h>.
#pragma once

#include <stdint.h>

namespace HalvexRegs {

// ---------------------------------------------------------------------------
// Bridge window (third memory resource). 32-bit registers.
// ---------------------------------------------------------------------------
constexpr uint32_t kBridgeWindowBytes = 0x1000;

constexpr uint32_t kSysConfig = 0x800;
constexpr uint32_t kSysConfigReset12 = 1u << 12;  // FPGA logic out of reset after an upload
constexpr uint32_t kSysConfigReset13 = 1u << 13;
constexpr uint32_t kSysConfigReset14 = 1u << 14;  // set once the bridge clock is settled
constexpr uint32_t kSysConfigReset15 = 1u << 15;
constexpr uint32_t kSysConfigResetLow = kSysConfigReset12 | kSysConfigReset13;
constexpr uint32_t kSysConfigResetHigh = kSysConfigReset14 | kSysConfigReset15;
constexpr uint32_t kSysConfigResetAll = kSysConfigResetLow | kSysConfigResetHigh;

constexpr uint32_t kLocalControl = 0x804;
constexpr uint32_t kLocalTwoWireEnable = 1u << 16;  // two-wire interface clocked

constexpr uint32_t kClockControl = 0x808;
constexpr uint32_t kClockMask = 0x0FF7F3FF;
constexpr uint32_t kClockExpected = 0x1F07C;   // value under kClockMask when set up
constexpr uint32_t kClockProgram = 0x0809F07C; // written first, then kClockExpected
constexpr uint32_t kClockLocked = 0xC0000000;  // bits 31 and 30: both PLLs locked
constexpr unsigned kClockLockPolls = 10;       // 200 us apart
constexpr unsigned kClockLockPollMicros = 200;

constexpr uint32_t kIntStatus = 0x814;  // written back to acknowledge
constexpr uint32_t kIntConfig0 = 0x820; // sources routed to the interrupt line
constexpr uint32_t kIntConfig1 = 0x824;
constexpr uint32_t kIntConfig2 = 0x828;
constexpr uint32_t kIntConfig3 = 0x82C;
constexpr uint32_t kIntSourceTwoWire = 1u << 0;
constexpr uint32_t kIntSourceLoader = 1u << 1;
constexpr uint32_t kIntSourceGpio = 1u << 15;
constexpr uint32_t kIntAckKeep = 0xC;  // bits the acknowledgement leaves alone

// Two-wire (serial EEPROM) interface.
constexpr uint32_t kTwiControl = 0x900;
constexpr uint32_t kTwiControlWrite = 0x4D4E;
constexpr uint32_t kTwiControlRead = 1u << 0;  // or-ed into the write value
constexpr uint32_t kTwiStatus = 0x904;
constexpr uint32_t kTwiStatusBusy = 1u << 8;
constexpr uint32_t kTwiAddress = 0x908;  // writing the device address starts a transfer
constexpr uint32_t kTwiData = 0x90C;     // byte FIFO
constexpr uint32_t kTwiIntStatus = 0x910; // read to clear
constexpr uint32_t kTwiIntDone = 1u << 0;
constexpr uint32_t kTwiIntNack = 1u << 2;
constexpr uint32_t kTwiIntError = 1u << 3;
constexpr uint32_t kTwiTransferSize = 0x914;  // bytes to read
constexpr unsigned kTwiFifoBytes = 8;
constexpr unsigned kTwiPolls = 2000000;

// General-purpose lines.
constexpr uint32_t kGpioDirection = 0xA04;
constexpr uint32_t kGpioOutputEnable = 0xA08;
constexpr uint32_t kGpioOutput = 0xA0C;
constexpr uint32_t kGpioInput = 0xA10;
constexpr uint32_t kGpioIntMaskClear = 0xA18;
constexpr uint32_t kGpioIntMaskSet = 0xA1C;
constexpr uint32_t kGpioIntStatus = 0xA20;  // read to acknowledge
constexpr uint32_t kGpioIntType = 0xA24;
constexpr uint32_t kGpioIntValue = 0xA28;

// Outputs.
constexpr uint32_t kGpioFpgaRun = 1u << 8;      // FPGA logic running
constexpr uint32_t kGpioCmdMode = 1u << 9;      // controller command mode
constexpr uint32_t kGpioCmdClock = 1u << 10;    // controller command clock
constexpr uint32_t kGpioCmdData = 1u << 12;     // command data; chain probe with the receiver off
constexpr uint32_t kGpioSupplyEnable = 1u << 14;
// Inputs.
constexpr unsigned kGpioValueShift = 1;         // bits 1-7: controller answer or temperature
constexpr uint32_t kGpioValueMask = 0x7F;
constexpr uint32_t kGpioChainIn = 1u << 7;      // with the receiver off
constexpr uint32_t kGpioDeviceState = 1u << 10;
constexpr uint32_t kGpioSupplyGood = 1u << 15;
// Interrupt line of the FPGA's DMA engine.
constexpr uint32_t kGpioFpgaIrq = 1u << 11;

// Direction and output-enable pairs of the controller protocol.
constexpr uint32_t kGpioDirDetect = 0x9CFE, kGpioOeDetect = 0x4300;
constexpr uint32_t kGpioDirFound = 0x88FE, kGpioOeFound = 0x5700;
constexpr uint32_t kGpioDirNone = 0x9EFE, kGpioOeNone = 0x4100;
constexpr uint32_t kGpioDirIdleExt = 0x8CFE, kGpioOeIdleExt = 0x5300;
constexpr uint32_t kGpioDirIdle = 0x9CFE, kGpioOeIdle = 0x4300;

// Power and monitoring controller.
constexpr uint32_t kControllerHello = 100;       // answer in command mode before any command
constexpr uint8_t kControllerCmdVersion = 91;    // answer: major << 4 | minor
constexpr uint16_t kControllerExtendedAbove = 0x0304;

// Configuration loader (passive serial FPGA upload).
constexpr uint32_t kLoaderControl = 0xB00;
constexpr uint32_t kLoaderControlReset = 0x40;
constexpr uint32_t kLoaderStatus = 0xB04;
constexpr uint32_t kLoaderStatusDone = 1u << 3;
constexpr uint32_t kLoaderStatusReady = 1u << 5;
constexpr uint32_t kLoaderLines = 0xB0C;
constexpr uint32_t kLoaderLineClock = 1u << 0;
constexpr uint32_t kLoaderLineData = 1u << 1;
constexpr uint32_t kLoaderLineEnable = 1u << 2;  // held at 1; a pulse to 0 starts a configuration
constexpr uint32_t kLoaderEnable = 0xB10;
constexpr uint32_t kLoaderEnableValue = 0x17;
constexpr uint32_t kLoaderClockDivider = 0xB1C;
constexpr uint32_t kLoaderInterrupt = 0xB20;  // read to clear
constexpr unsigned kLoaderPolls = 1000000;
constexpr unsigned kLoaderExtraClocks = 16;     // start-up clocks after the last image bit
constexpr unsigned kLoaderStatusEvery = 128;    // status read after byte 0 and every 128th

// FPGA identification and configuration flash (SPI).
constexpr uint32_t kFpgaId0 = 0xF00;
constexpr uint32_t kFpgaId1 = 0xF04;
constexpr uint32_t kSpiControl = 0xF08;
constexpr uint32_t kSpiChipSelect = 1u << 0;  // line level: 1 released, 0 asserted
constexpr uint32_t kSpiBusy = 1u << 5;
constexpr uint32_t kSpiControlStart = 3;
constexpr uint32_t kSpiTransmit = 0xF0C;  // writing a byte starts a one-byte exchange
constexpr uint32_t kSpiReceive = 0xF10;
constexpr uint8_t kSpiReadFiller = 0x55;

// ---------------------------------------------------------------------------
// FPGA window (first memory resource).
// ---------------------------------------------------------------------------
constexpr uint32_t kFpgaWindowBytes = 0x1000;

constexpr uint32_t kFpgaControl = 0x18;
constexpr uint32_t kFpgaControl2 = 0x1C;
constexpr uint32_t kFpgaIfSetting = 0x24;
constexpr uint32_t kFpgaAdcPeak = 0x28;   // low 16 bits
constexpr uint32_t kFpgaNoiseBlanker = 0x2C;
constexpr uint32_t kFpgaOutputMode = 0x30;

// DMA engine. Channels are numbered within their direction: device to host
// ("up") 0 IF, 1 first DDC1, 2 second DDC1, 3 wide-band read; host to device
// ("down") 0 wide-band write, 1 output. Each channel has two slots.
constexpr unsigned kUpChannels = 4;
constexpr unsigned kDownChannels = 2;
constexpr unsigned kSlots = 2;
constexpr uint32_t kDmaStart = 0x3C;   // channel start strobe
constexpr uint32_t kDmaFormat = 0x40;  // 1: 12-byte descriptors, 0: 8-byte
constexpr uint32_t kDmaDownEnable = 0x44;
constexpr uint32_t kDmaUpEnable = 0x48;
constexpr uint32_t kDmaDownDone = 0x4C;  // bit 2c slot 0, 2c+1 slot 1; read clears
constexpr uint32_t kDmaUpDone = 0x50;
constexpr uint32_t kDmaDownSlotBase = 0x54;
constexpr uint32_t kDmaUpSlotBase = 0x84;

constexpr uint32_t DmaStartBit(bool up, unsigned channel) {
  return up ? 1u << (channel + 16) : 1u << channel;
}
// Low half of a slot's descriptor-list bus address; the high half (12-byte
// descriptors only) is at +4 and is written first.
constexpr uint32_t DmaSlotRegister(bool up, unsigned channel, unsigned slot) {
  return (up ? kDmaUpSlotBase : kDmaDownSlotBase) + 16 * channel + 8 * slot;
}
constexpr uint32_t DmaDoneBit(unsigned channel, unsigned slot) { return 1u << (2 * channel + slot); }
constexpr uint32_t DmaChannelDoneMask(unsigned channel) { return 3u << (2 * channel); }

// DDC units (u = 0 or 1).
constexpr uint32_t kCoefficientPort = 0xF4;
constexpr uint32_t kCoefficientLoadStart = 0x08000000;
constexpr uint32_t kCoefficientMask = 0x3FFFF;  // 18 bits
constexpr unsigned kCoefficientUnitShift = 28;
constexpr uint32_t UnitControl(unsigned u) { return 0xF8 + 20 * u; }
constexpr uint32_t UnitFrequency(unsigned u) { return 0xFC + 20 * u; }
constexpr uint32_t UnitPhase(unsigned u) { return 0x100 + 20 * u; }
constexpr uint32_t UnitWords12(unsigned u) { return 0x104 + 20 * u; }  // (Word2 << 16) + Word1
constexpr uint32_t UnitWords34(unsigned u) { return 0x108 + 20 * u; }  // (Word3 << 16) + Word4 (unit 0: Word4 / 2)
constexpr uint32_t kUnitControlRun = 1u << 0;
constexpr uint32_t kUnitControlWideband = 1u << 15;
constexpr uint32_t kWidebandFrequency = 0x110;  // = UnitFrequency(1)
constexpr uint32_t kDdc2Mode = 0x120;           // second DDC1 stream's transfer mode
constexpr uint32_t kDdc2ModeNormal = 1;
constexpr uint32_t kDdc2ModeFast = 3;           // byte rate above kDdc2FastByteRate
constexpr uint32_t kDdc2FastByteRate = 100000000;
constexpr uint32_t kSyncControl = 0x140;
constexpr uint32_t kSyncTestOut = 1u << 14;
constexpr uint32_t kSyncTestIn = 1u << 15;
constexpr uint32_t kSyncCapable = 1u << 8;
constexpr uint32_t TimestampLow(unsigned u) { return 0x144 + 8 * u; }
constexpr uint32_t TimestampHigh(unsigned u) { return 0x148 + 8 * u; }
static_assert(kWidebandFrequency == UnitFrequency(1));

// ---------------------------------------------------------------------------
// DMA descriptor lists (little-endian, in a slot's common buffer).
// ---------------------------------------------------------------------------
// 12 bytes: u64 bus address, u32 length in 32-bit words. At most 341 fit in a
// 4096-byte page; the 4 bytes left over are skipped. 8 bytes: u32 bus
// address, u32 length in words, 512 per page. A zero descriptor ends a list.
constexpr uint32_t kDescriptorPageBytes = 4096;
constexpr uint32_t kDescriptor64Bytes = 12;
constexpr uint32_t kDescriptor32Bytes = 8;
constexpr uint32_t kDescriptorBuffer64 = 0x8000;
constexpr uint32_t kDescriptorBuffer32 = 0x6000;

// Byte offset of the next descriptor after one at `offset`: descriptors never
// straddle a page.
constexpr uint32_t NextDescriptorOffset(uint32_t offset, uint32_t size) {
  uint32_t next = offset + size;
  uint32_t left = kDescriptorPageBytes - next % kDescriptorPageBytes;
  return left < size ? next + left : next;
}
static_assert(NextDescriptorOffset(340 * 12, 12) == 4096);
static_assert(NextDescriptorOffset(0, 8) == 8);

// ---------------------------------------------------------------------------
// Sizes and bounds of the card.
// ---------------------------------------------------------------------------
constexpr uint32_t kEepromBytes = 8192;
constexpr uint8_t kEepromDeviceAddress = 0x51;
constexpr uint32_t kEepromPageBytes = 64;
constexpr uint32_t kEepromWriteChunk = 6;  // data bytes per write transfer (plus two address bytes)
constexpr uint32_t kEepromReadChunk = 8;   // bytes per read transfer

constexpr uint32_t kFpgaImageBytes = 718569;  // the configuration image of this card
// Largest image the driver will clock into the loader (the upload holds the
// device mutex for its whole length).
constexpr uint32_t kFpgaImageMaxBytes = 4u << 20;

constexpr uint32_t kStreamBlockMaxBytes = 0xA00000;  // 10 MB
constexpr uint32_t kStreamBlockGranule = 256;
constexpr uint32_t kMinMapRegisters = 2560;          // pages of the largest block

// Largest single SPI transfer: the flash is read and programmed in 256-byte
// pages; a read may take a whole 64 KB sector at once.
constexpr uint32_t kSpiMaxTransfer = 0x10000;
constexpr unsigned kSpiByteTimeoutMs = 1000;

}  // namespace HalvexRegs
