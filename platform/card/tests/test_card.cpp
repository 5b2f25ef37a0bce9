// The simulated card against its register map, driven the way a driver
// would: EEPROM transfers, the controller protocol, the configuration loader,
// the SPI flash and the DMA engine walking descriptor lists in host memory.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>

#include "halvexcard.h"
#include "halvexregs.h"

namespace R = HalvexRegs;
using halvex::card::CardConfig;
using halvex::card::HalvexCard;
using halvex::card::Window;

namespace {

constexpr Window B = Window::Bridge;
constexpr Window F = Window::Fpga;

// Reads the output register back and writes it with the bits changed, so the lines not named keep
// their level. The clear mask is applied last: a bit given in both arguments ends low.
void SetOut(HalvexCard& c, uint32_t set, uint32_t clear) {
  c.Write(B, R::kGpioOutput, (c.Read(B, R::kGpioOutput) | set) & ~clear);
}

// Clocks an image into the loader; lsbFirst false sends each byte reversed.
void ClockImage(HalvexCard& c, const std::vector<uint8_t>& image, bool lsbFirst, unsigned extraClocks) {
  c.Write(B, R::kLoaderClockDivider, 0);
  c.Write(B, R::kLoaderControl, R::kLoaderControlReset);
  c.Write(B, R::kLoaderControl, 0);
  c.Read(B, R::kLoaderInterrupt);
  c.Write(B, R::kLoaderEnable, R::kLoaderEnableValue);
  // Bit 2 of the line register goes high, low and high again before any data. While it is low
  // neither done nor ready may show; once it is back up, ready must be set before the first bit is
  // clocked.
  c.Write(B, R::kLoaderLines, 4);
  c.Write(B, R::kLoaderLines, 0);
  ASSERT_EQ(c.Read(B, R::kLoaderStatus) & (R::kLoaderStatusDone | R::kLoaderStatusReady), 0u);
  c.Write(B, R::kLoaderLines, 4);
  ASSERT_NE(c.Read(B, R::kLoaderStatus) & R::kLoaderStatusReady, 0u);
  for (uint8_t byte : image)
    for (int i = 0; i < 8; ++i) {
      const bool bit = (byte >> (lsbFirst ? i : 7 - i)) & 1;
      // Bit 1 carries the data and bit 0 the clock. The data is put out while the clock is low and
      // held while it rises: a one is written as 6 then 7, a zero as 4 then 5. Bit 2 stays high
      // throughout.
      c.Write(B, R::kLoaderLines, bit ? 6 : 4);
      c.Write(B, R::kLoaderLines, bit ? 7 : 5);
    }
  // Further clocks with the data low, after the last image bit. The loader reports done only after
  // enough of them: the cases below load with 16 and fail with 15.
  for (unsigned i = 0; i < extraClocks; ++i) {
    c.Write(B, R::kLoaderLines, 4);
    c.Write(B, R::kLoaderLines, 5);
  }
  c.Write(B, R::kLoaderLines, 4);
}

// Supply on, the image clocked in, FPGA out of reset and running.
void BringUp(HalvexCard& c, bool wideDescriptors) {
  c.Write(B, R::kGpioOutputEnable, R::kGpioOeFound);
  SetOut(c, R::kGpioSupplyEnable, 0);
  static const std::vector<uint8_t> image = halvex::card::MakeFpgaImage(7);
  ASSERT_NO_FATAL_FAILURE(ClockImage(c, image, true, R::kLoaderExtraClocks));
  c.Write(B, R::kSysConfig, R::kSysConfigReset12 | R::kSysConfigReset14);
  SetOut(c, R::kGpioFpgaRun, 0);
  ASSERT_TRUE(c.FpgaRunning());
  // The format register lies in the FPGA window, which answers only once the FPGA runs, so this
  // write has to come last. 1 selects the 12-byte descriptors, 0 the 8-byte ones.
  c.Write(F, R::kDmaFormat, wideDescriptors ? 1 : 0);
}

}  // namespace

TEST(CardImage, MadeImagesAreWellFormedAndDamageIsCaught) {
  auto image = halvex::card::MakeFpgaImage(3);
  ASSERT_EQ(image.size(), R::kFpgaImageBytes);
  EXPECT_TRUE(halvex::card::FpgaImageWellFormed(image.data(), image.size()));
  image[1000] ^= 0x10;
  EXPECT_FALSE(halvex::card::FpgaImageWellFormed(image.data(), image.size()));
  EXPECT_FALSE(halvex::card::FpgaImageWellFormed(image.data(), image.size() - 1));
}

// --- configuration loader ------------------------------------------------------

struct LoadCase {
  const char* name;
  bool lsbFirst;
  unsigned extraClocks;
  bool supply;
  bool done;
};

class CardLoader : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CardLoader, ReportsDoneOnlyForAWellFormedImageClockedLsbFirstWithSixteenExtraClocks) {
  const LoadCase& k = GetParam();
  HalvexCard card;
  card.Write(B, R::kGpioOutputEnable, R::kGpioOeFound);
  if (k.supply) SetOut(card, R::kGpioSupplyEnable, 0);
  const auto image = halvex::card::MakeFpgaImage(11);
  if (!k.supply) {
    // Without supply the FPGA never becomes ready for data.
    card.Write(B, R::kLoaderEnable, R::kLoaderEnableValue);
    card.Write(B, R::kLoaderLines, 0);
    card.Write(B, R::kLoaderLines, 4);
    EXPECT_EQ(card.Read(B, R::kLoaderStatus) & R::kLoaderStatusReady, 0u);
    return;
  }
  ASSERT_NO_FATAL_FAILURE(ClockImage(card, image, k.lsbFirst, k.extraClocks));
  const auto report = card.LastLoad();
  EXPECT_EQ(report.clocks, uint64_t(image.size()) * 8 + k.extraClocks);
  // Well formed and done are separate answers: with 15 extra clocks the image is well formed but
  // done stays clear, while an image sent the wrong way round fails both.
  EXPECT_EQ(report.wellFormed, k.lsbFirst);
  EXPECT_EQ(report.done, k.done);
  EXPECT_EQ((card.Read(B, R::kLoaderStatus) & R::kLoaderStatusDone) != 0, k.done);
  EXPECT_EQ(card.FpgaConfigured(), k.done);
}

INSTANTIATE_TEST_SUITE_P(Cases, CardLoader,
                         ::testing::Values(LoadCase{"LsbFirst16", true, 16, true, true},
                                           LoadCase{"MsbFirst", false, 16, true, false},
                                           LoadCase{"Only15Extra", true, 15, true, false},
                                           LoadCase{"NoSupply", true, 16, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardFpga, RegistersDoNotAnswerUntilConfiguredAndRunning) {
  HalvexCard card;
  EXPECT_EQ(card.Read(F, R::kFpgaControl), 0xFFFFFFFFu);
  card.Write(F, R::kFpgaControl, 5);
  // Asks the card directly instead of through the window, which shows that the write was dropped
  // and not merely hidden from the read.
  EXPECT_EQ(card.FpgaRegister(R::kFpgaControl), 0u);
  ASSERT_NO_FATAL_FAILURE(BringUp(card, true));
  card.Write(F, R::kFpgaControl, 5);
  EXPECT_EQ(card.Read(F, R::kFpgaControl), 5u);
  // Dropping the run line restarts the logic: registers come back cleared.
  SetOut(card, 0, R::kGpioFpgaRun);
  SetOut(card, R::kGpioFpgaRun, 0);
  EXPECT_EQ(card.Read(F, R::kFpgaControl), 0u);
  // Supply off loses the configuration.
  SetOut(card, 0, R::kGpioSupplyEnable);
  EXPECT_FALSE(card.FpgaConfigured());
}

// --- controller ---------------------------------------------------------------------

TEST(CardController, GreetsInCommandModeAndAnswersTheVersionCommandMsbFirst) {
  CardConfig config;
  config.controllerAnswer = 0x34;
  HalvexCard card(config);
  card.Write(B, R::kGpioOutputEnable, R::kGpioOeDetect);
  SetOut(card, R::kGpioCmdMode, 0);
  EXPECT_EQ((card.Read(B, R::kGpioInput) >> 1) & 0x7F, R::kControllerHello);
  card.Write(B, R::kGpioOutputEnable, R::kGpioOeFound);
  for (int i = 7; i >= 0; --i) {
    const bool bit = (R::kControllerCmdVersion >> i) & 1;
    // The data line is settled in a write of its own before the clock rises and falls, so the
    // level is stable at the edge.
    SetOut(card, bit ? R::kGpioCmdData : 0, bit ? 0 : R::kGpioCmdData);
    SetOut(card, R::kGpioCmdClock, 0);
    SetOut(card, 0, R::kGpioCmdClock);
  }
  EXPECT_EQ((card.Read(B, R::kGpioInput) >> 1) & 0x7F, 0x34u);
  // Out of command mode, with the supply on, the lines carry the temperature.
  SetOut(card, 0, R::kGpioCmdMode);
  SetOut(card, R::kGpioSupplyEnable, 0);
  card.SetTemperature(68);
  EXPECT_EQ((card.Read(B, R::kGpioInput) >> 1) & 0x7F, 68u);
  EXPECT_NE(card.Read(B, R::kGpioInput) & R::kGpioSupplyGood, 0u);
}

TEST(CardController, AbsentControllerNeverGreets) {
  CardConfig config;
  config.controllerPresent = false;
  HalvexCard card(config);
  card.Write(B, R::kGpioOutputEnable, R::kGpioOeDetect);
  SetOut(card, R::kGpioCmdMode, 0);
  EXPECT_EQ((card.Read(B, R::kGpioInput) >> 1) & 0x7F, 0u);
}

// --- two-wire EEPROM ----------------------------------------------------------------

class CardEeprom : public ::testing::Test {
 protected:
  void SetUp() override {
    card.Write(B, R::kLocalControl, R::kLocalTwoWireEnable);
    card.Write(B, R::kTwiControl, R::kTwiControlWrite);
  }
  // Queues the offset, high byte first, and the data, then starts the transfer by writing the
  // device address, which therefore has to come last. Returns the interrupt status. With no data
  // it merely sets the EEPROM's pointer, which ReadTransfer relies on.
  uint32_t WriteTransfer(uint16_t offset, std::initializer_list<uint8_t> data) {
    card.Write(B, R::kTwiControl, R::kTwiControlWrite);
    card.Write(B, R::kTwiData, offset >> 8);
    card.Write(B, R::kTwiData, offset & 0xFF);
    for (uint8_t b : data) card.Write(B, R::kTwiData, b);
    card.Write(B, R::kTwiAddress, R::kEepromDeviceAddress);
    return card.Read(B, R::kTwiIntStatus);
  }
  // Sets the pointer with an empty write, then turns the direction round. The size has to be in
  // place before the address write starts the transfer.
  std::vector<uint8_t> ReadTransfer(uint16_t offset, uint32_t n) {
    WriteTransfer(offset, {});
    card.Write(B, R::kTwiControl, R::kTwiControlWrite | R::kTwiControlRead);
    card.Write(B, R::kTwiTransferSize, n);
    card.Write(B, R::kTwiAddress, R::kEepromDeviceAddress);
    EXPECT_EQ(card.Read(B, R::kTwiIntStatus), R::kTwiIntDone);
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(uint8_t(card.Read(B, R::kTwiData)));
    return out;
  }
  HalvexCard card;
};

TEST_F(CardEeprom, WritesWrapInsideTheirPageAndReadBackSequentially) {
  EXPECT_EQ(WriteTransfer(60, {1, 2, 3, 4, 5, 6}), R::kTwiIntDone);
  const auto e = card.Eeprom();
  // Offsets 60-63, then the page's own start: 0 and 1.
  EXPECT_EQ(e[60], 1);
  EXPECT_EQ(e[63], 4);
  EXPECT_EQ(e[0], 5);
  EXPECT_EQ(e[1], 6);
  EXPECT_EQ(e[64], 0xFF);
  // Reading does not wrap at the page: from 62 it goes on to 64 and 65, which still hold the
  // erased 0xFF.
  EXPECT_EQ(ReadTransfer(62, 4), (std::vector<uint8_t>{3, 4, 0xFF, 0xFF}));
  const auto log = card.TwoWireLog();
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(log[0].pointer, 60);
  EXPECT_EQ(log[0].dataBytes, 6u);
}

TEST_F(CardEeprom, OverfullFifoOtherAddressesAndMissingClockAreRefused) {
  // Two offset bytes and seven data bytes make nine, one more than the test above gets through.
  // The whole transfer is refused, so the first data byte is not stored either.
  EXPECT_EQ(WriteTransfer(0, {1, 2, 3, 4, 5, 6, 7}), R::kTwiIntError);
  EXPECT_EQ(card.Eeprom()[0], 0xFF);
  card.Write(B, R::kTwiData, 0);
  card.Write(B, R::kTwiData, 0);
  card.Write(B, R::kTwiAddress, 0x50);
  EXPECT_EQ(card.Read(B, R::kTwiIntStatus), R::kTwiIntNack);
  card.Write(B, R::kLocalControl, 0);
  EXPECT_EQ(WriteTransfer(0, {1}), 0u);  // no clock: the transfer never finishes
}

// --- SPI flash ------------------------------------------------------------------------

TEST(CardFlash, ProgramsAPageAfterWriteEnableAndReadsItBack) {
  HalvexCard card;
  auto select = [&](bool on) { card.Write(B, R::kSpiControl, on ? 2 : 3); };
  auto xfer = [&](uint8_t b) {
    // SPI shifts both ways at once: each byte sent brings one back, valid once busy has cleared.
    // To read, a byte of no meaning is sent; 0x55 serves for that below.
    card.Write(B, R::kSpiTransmit, b);
    while (card.Read(B, R::kSpiControl) & R::kSpiBusy) {
    }
    return uint8_t(card.Read(B, R::kSpiReceive));
  };
  auto command = [&](std::initializer_list<uint8_t> bytes) {
    select(true);
    for (uint8_t b : bytes) xfer(b);
    select(false);
  };
  command({0x02, 0x01, 0x00, 0x00, 0xAA, 0x55});  // without write enable: ignored
  EXPECT_EQ(card.Flash(0x10000, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
  command({0x06});
  command({0x02, 0x01, 0x00, 0x00, 0xAA, 0x55});
  // The status command 0x05 keeps returning the current status for as long as the chip stays
  // selected, so the loop below polls without sending it again.
  select(true);
  xfer(0x05);
  EXPECT_EQ(xfer(0x55) & 1, 1);  // write in progress ...
  uint8_t status;
  while ((status = xfer(0x55)) & 1) {
  }
  select(false);
  EXPECT_EQ(status & 2, 0);  // ... and the write enable is spent
  select(true);
  for (uint8_t b : {0x03, 0x01, 0x00, 0x00}) xfer(b);
  EXPECT_EQ(xfer(0x55), 0xAA);
  EXPECT_EQ(xfer(0x55), 0x55);
  EXPECT_EQ(xfer(0x55), 0xFF);
  select(false);
}

// --- DMA engine ----------------------------------------------------------------------

namespace {
// Host memory below 4 GB, so both descriptor formats can address it.
class Arena final : public halvex::card::IHostMemory {
 public:
  static constexpr uint64_t kBase = 0x10000000;
  static constexpr size_t kData = 0x20000;  // data area; descriptor lists below it
  bool Read(uint64_t bus, void* d, size_t n) override {
    if (!Inside(bus, n)) return false;
    memcpy(d, mem.data() + (bus - kBase), n);
    return true;
  }
  bool Write(uint64_t bus, const void* s, size_t n) override {
    if (!Inside(bus, n)) return false;
    memcpy(mem.data() + (bus - kBase), s, n);
    return true;
  }
  uint32_t Word(size_t offset) const {
    uint32_t w;
    memcpy(&w, mem.data() + offset, 4);
    return w;
  }
  std::vector<uint8_t> mem = std::vector<uint8_t>(1 << 20, 0xEE);

 private:
  // The lower bound is tested first, so the subtraction cannot wrap. 256 bytes starting 128 before
  // the end come to 128 too many and are refused; a range ending exactly at the end passes.
  bool Inside(uint64_t bus, size_t n) const { return bus >= kBase && bus - kBase + n <= mem.size(); }
};
}  // namespace

class CardDma : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    card.SetHostMemory(&arena);
    card.SetInterruptCallback([this] { ++interrupts; });
    ASSERT_NO_FATAL_FAILURE(BringUp(card, GetParam()));
    card.Write(B, R::kIntConfig0, R::kIntSourceGpio);
    // The request status is read off before the FPGA's line is unmasked, so that a request left
    // from bringing the card up does not count as an interrupt of the test.
    card.Read(B, R::kGpioIntStatus);
    card.Write(B, R::kGpioIntMaskClear, R::kGpioFpgaIrq);
  }
  // Writes one descriptor per element (arena offset, bytes) into slot k's
  // list and arms the slot.
  void Program(unsigned channel, unsigned slot, const std::vector<std::pair<size_t, uint32_t>>& elements) {
    const bool wide = GetParam();
    const uint32_t size = wide ? R::kDescriptor64Bytes : R::kDescriptor32Bytes;
    // The place of a list depends on the slot alone and is spaced alike for both formats. Two
    // channels using the same slot number would overwrite each other's lists.
    const size_t list = slot * R::kDescriptorBuffer64;
    uint32_t offset = 0;
    // Appends one descriptor: the address, then the length in 32-bit words. In the narrow format
    // the first four bytes of the address are copied, which on a little-endian host is its lower
    // half; the arena lies below 4 GB, so nothing is lost.
    auto put = [&](uint64_t address, uint32_t words) {
      memcpy(arena.mem.data() + list + offset, &address, wide ? 8 : 4);
      memcpy(arena.mem.data() + list + offset + (wide ? 8 : 4), &words, 4);
      offset = R::NextDescriptorOffset(offset, size);
    };
    for (auto [at, bytes] : elements) put(Arena::kBase + at, bytes / 4);
    put(0, 0);
    const uint64_t bus = Arena::kBase + list;
    const uint32_t reg = R::DmaSlotRegister(true, channel, slot);
    // The upper half goes in first because the write of the lower half arms the slot; the other
    // way round it could be armed with half an address.
    if (wide) card.Write(F, reg + 4, uint32_t(bus >> 32));
    card.Write(F, reg, uint32_t(bus));
  }
  Arena arena;
  HalvexCard card;
  std::atomic<int> interrupts{0};
};

TEST_P(CardDma, FillsSlotsInProgrammedOrderOnlyWhileTheUnitRunsAndSignalsFinishedSlots) {
  const size_t a = Arena::kData, b = Arena::kData + 0x1000;
  card.Write(F, R::kDmaStart, R::DmaStartBit(true, 1));
  card.Write(F, R::kDmaUpEnable, 1u << 1);
  // Slot 1 is armed before slot 0 on purpose: filling by slot number would put the counting
  // pattern the wrong way round.
  Program(1, 1, {{a, 256}});
  Program(1, 0, {{b, 128}, {b + 128, 128}});
  EXPECT_EQ(card.ServiceDma(), 0u);  // unit 0 not armed yet
  card.Write(F, R::UnitControl(0), R::kUnitControlRun);
  EXPECT_EQ(card.ServiceDma(), 2u);
  // The card writes 32-bit words that count on from block to block. A 256-byte block has 64 words,
  // so the first gets 0 to 63 and the second 64 to 127, running on across its two elements.
  EXPECT_EQ(arena.Word(a), 0u);  // slot 1 was programmed first
  EXPECT_EQ(arena.Word(a + 252), 63u);
  EXPECT_EQ(arena.Word(b), 64u);
  EXPECT_EQ(arena.Word(b + 252), 127u);
  EXPECT_EQ(arena.Word(b + 256), 0xEEEEEEEEu);  // nothing beyond the block
  EXPECT_EQ(card.Read(F, R::kDmaUpDone), R::DmaDoneBit(1, 0) | R::DmaDoneBit(1, 1));
  EXPECT_EQ(card.Read(F, R::kDmaUpDone), 0u);  // read clears
  EXPECT_EQ(interrupts.load(), 1);  // one pass over the channels, one message
  EXPECT_NE(card.Read(B, R::kIntStatus) & R::kIntSourceGpio, 0u);
  EXPECT_EQ(card.Channel(true, 1).lastBlockElements, 2u);
  EXPECT_EQ(card.Channel(true, 1).faults, 0u);
}

TEST_P(CardDma, LongListsContinueOnTheNextDescriptorPage) {
  // 600 elements of 8 bytes: more than one page of either format.
  std::vector<std::pair<size_t, uint32_t>> elements;
  for (size_t i = 0; i < 600; ++i) elements.push_back({Arena::kData + 16 * i, 8});
  card.Write(F, R::kDmaUpEnable, 1u << 1);
  card.Write(F, R::UnitControl(0), R::kUnitControlRun);
  Program(1, 0, elements);
  EXPECT_EQ(card.ServiceChannel(true, 1, 1), 1u);
  EXPECT_EQ(card.Channel(true, 1).lastBlockElements, 600u);
  // Two words per element: element 599 holds 1198 and 1199, so this value is right only if the
  // count ran through without a skipped element.
  EXPECT_EQ(arena.Word(Arena::kData + 16 * 599 + 4), 1199u);
  EXPECT_EQ(card.Channel(true, 1).faults, 0u);
}

TEST_P(CardDma, DisabledChannelForgetsItsSlotsUnmappedMemoryFaultsAndMaskedLineStaysQuiet) {
  const size_t a = Arena::kData;
  card.Write(F, R::kDmaUpEnable, 1u << 1);
  card.Write(F, R::UnitControl(0), R::kUnitControlRun);
  Program(1, 0, {{a, 256}});
  card.Write(F, R::kDmaUpEnable, 0);
  card.Write(F, R::kDmaUpEnable, 1u << 1);
  EXPECT_EQ(card.ServiceDma(), 0u);
  EXPECT_EQ(arena.Word(a), 0xEEEEEEEEu);
  Program(1, 0, {{arena.mem.size() - 128, 256}});  // runs past the host's memory
  EXPECT_EQ(card.ServiceDma(), 0u);
  EXPECT_EQ(card.Channel(true, 1).faults, 1u);
  card.Write(B, R::kGpioIntMaskSet, R::kGpioFpgaIrq);
  Program(1, 0, {{a, 256}});
  EXPECT_EQ(card.ServiceDma(), 1u);
  // Covers the whole test: the earlier calls finished no block, and this last one ran with the
  // line masked.
  EXPECT_EQ(interrupts.load(), 0);
}

// The interrupt routine acknowledges the FPGA's request by reading the GPIO
// status, collects the finished slots, then writes the interrupt status back.
// A slot that finishes after the collection and before the write-back sends
// its own message; the routine that message runs must still find the GPIO
// source pending, or that slot is never collected and its stream stops.
TEST_P(CardDma, ARequestAfterTheGpioAcknowledgementSurvivesTheWriteBack) {
  const size_t a = Arena::kData, b = Arena::kData + 0x1000;
  card.Write(F, R::kDmaUpEnable, 1u << 1);
  card.Write(F, R::UnitControl(0), R::kUnitControlRun);
  Program(1, 0, {{a, 256}});
  Program(1, 1, {{b, 256}});
  // Serves one block, so slot 1 stays armed and can finish in the middle of the routine below.
  ASSERT_EQ(card.ServiceChannel(true, 1, 1), 1u);
  ASSERT_EQ(interrupts.load(), 1);
  // The routine of the first message.
  const uint32_t pending = card.Read(B, R::kIntStatus) & card.Read(B, R::kIntConfig0);
  ASSERT_NE(pending & R::kIntSourceGpio, 0u);
  EXPECT_NE(card.Read(B, R::kGpioIntStatus) & R::kGpioFpgaIrq, 0u);
  EXPECT_EQ(card.Read(F, R::kDmaUpDone), R::DmaDoneBit(1, 0));
  ASSERT_EQ(card.ServiceChannel(true, 1, 1), 1u);  // slot 1 finishes meanwhile
  EXPECT_EQ(interrupts.load(), 2);
  // Writes back what was read at the start, less kIntAckKeep. It must not wipe out the request
  // that slot 1 has raised since the GPIO read.
  card.Write(B, R::kIntStatus, pending & ~R::kIntAckKeep);
  // The routine of the second message.
  EXPECT_NE(card.Read(B, R::kIntStatus) & card.Read(B, R::kIntConfig0) & R::kIntSourceGpio, 0u);
  EXPECT_NE(card.Read(B, R::kGpioIntStatus) & R::kGpioFpgaIrq, 0u);
  EXPECT_EQ(card.Read(F, R::kDmaUpDone), R::DmaDoneBit(1, 1));
  // This time no request has come in since the GPIO read, so the same kind of write does clear the
  // source.
  card.Write(B, R::kIntStatus, R::kIntSourceGpio);
  // Nothing pending now: the acknowledgement clears the source.
  EXPECT_EQ(card.Read(B, R::kIntStatus) & R::kIntSourceGpio, 0u);
  EXPECT_EQ(interrupts.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, CardDma, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Descriptors12" : "Descriptors8"; });
