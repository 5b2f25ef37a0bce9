// Receiver-wide operations of a device on simulated cards: EEPROM and flash
// through the driver, the flags the card's EEPROM grants, the timestamps
// and the DAC output's frames on the card's output channel.
#include <math.h>

#include <vector>

#include "auxobjects.h"
#include "cardsfixture.h"
#include "device.h"
#include "enumerator.h"

namespace cards {
namespace {

// Plays a constant level into channel 0's audio stage.
class Level final : public IHalvexDeviceCallback {
 public:
  // The playback callback writes this into the whole buffer, so a test can predict the converted
  // output word from one number.
  float value = 0.5f;
  void Halvex_IFCallback(IHalvexDevice*, const int16_t*, uint32_t, uint16_t, uint32_t) override {}
  void Halvex_DDC1StreamCallback(IHalvexDevice*, const void*, uint32_t, uint32_t) override {}
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) override { return FALSE; }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t) override {}
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t, float,
                                             float) override {}
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t, uint32_t, const float*, uint32_t) override {}
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float* buffer, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) buffer[i] = value;
    return TRUE;
  }
};

class DeviceOnCard : public Cards {
 protected:
  void TearDown() override {
    // The device is released while the simulator still answers its requests; the base class then
    // takes the simulator away.
    if (dev) dev->Release();
    Cards::TearDown();
  }
  // Opens card 0 through the enumerator's record.
  void OpenCard(const sim::TEepromSpec& eeprom) {
    AddCard(eeprom);
    OpenListed();
  }
  void OpenCardWith(const sim::TCardSpec& spec) {
    sim.AddCard(spec);
    OpenListed();
  }
  void OpenListed() {
    TEnumerator* list = new TEnumerator();
    HalvexDeviceInfo record;
    // The enumerator must see exactly the one card added before, since record 0 is the one opened.
    ASSERT_EQ(list->GetCount(), 1u);
    ASSERT_TRUE(list->GetDeviceInfo(0, &record, sizeof record));
    // The record is a local copy, so the enumerator can go before the device is opened from it.
    list->Release();
    dev = new TDevice();
    ASSERT_TRUE(dev->Open(&record)) << GetLastError();
  }
  TDevice* dev = nullptr;
};

TEST_F(DeviceOnCard, EEPROMAndFlashGoThroughTheDriverAndEmptyOnesSendNothing) {
  OpenCard({.Serial = "13E01234"});
  std::vector<uint8_t> image(192);
  // This read ends exactly at offset 8192 and must still succeed; the auxiliary-object test below
  // asks for bytes beyond that and is refused.
  ASSERT_TRUE(dev->ReadEEPROM(8000, image.data(), 192));
  std::vector<uint8_t> head(16);
  ASSERT_TRUE(dev->ReadEEPROM(0, head.data(), 16));
  // The word is stored low byte first: bytes 0x00 and 0x02 at offsets 2 and 3 give 0x0200.
  EXPECT_EQ(head[2] | head[3] << 8, 0x0200);  // the hardware version word
  // Opening and the reads above may have sent requests, so the record is emptied before checking
  // that nothing more goes out. Zero-length transfers succeed without a request, and so does
  // setting control mode 0 on a freshly opened device.
  sim.ClearIssued();
  EXPECT_TRUE(dev->ReadEEPROM(10, image.data(), 0));
  EXPECT_TRUE(dev->ReadConfigFlash(0, image.data(), 0));
  EXPECT_TRUE(dev->EraseConfigFlash(0, 0));
  EXPECT_TRUE(dev->SetControlMode(0));
  EXPECT_TRUE(sim.Issued().empty());
  // Two different bytes, so a swapped pair would not pass.
  const uint8_t word[2] = {0x5A, 0xA5};
  ASSERT_TRUE(dev->WriteEEPROM(100, word, 2));
  uint8_t back[2] = {};
  ASSERT_TRUE(dev->ReadEEPROM(100, back, 2));
  EXPECT_EQ(back[0], 0x5A);
  EXPECT_EQ(back[1], 0xA5);
  uint32_t id0 = 0, id1 = 0;
  ASSERT_TRUE(dev->SetPower(1));
  EXPECT_TRUE(dev->GetFPGAIds(&id0, &id1));
  std::vector<uint8_t> page(256, 0x3C), read(256);
  // Flash is erased before it is written, because programming can clear bits but not set them. The
  // erase covers 0x10000 to 0x1FFFF, and the page at 0x10100 to 0x101FF lies inside it.
  ASSERT_TRUE(dev->EraseConfigFlash(0x10000, 0x10000));
  ASSERT_TRUE(dev->WriteConfigFlash(0x10100, page.data(), 256));
  ASSERT_TRUE(dev->ReadConfigFlash(0x10100, read.data(), 256));
  EXPECT_EQ(read, page);
}

// The auxiliary objects as a host attaches them to a device on a card: each
// reaches the card through the device, and without a device each gives 6.
TEST_F(DeviceOnCard, AuxiliaryObjectsReachTheCardThroughTheirDevice) {
  OpenCard({.Serial = "13E01235", .Calibration = 1000000500});
  auto* eeprom = new THalvexEEPROM();
  auto* debug = new THalvexDebug();
  auto* compensation = new THalvexSpectrumCompensation();
  uint8_t head[8] = {};
  // Clearing the code first proves that the 6 below was set by the refused call and is no
  // leftover.
  SetLastError(0);
  EXPECT_FALSE(eeprom->ReadEEPROM(0, head, 8));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  uint32_t id0 = 0, id1 = 0;
  EXPECT_FALSE(debug->GetFPGAIds(&id0, &id1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  eeprom->SetDevice(dev);
  debug->SetDevice(dev);
  compensation->SetDevice(dev);

  // EEPROM: the cached image, a write that reaches the card, the calibration.
  ASSERT_TRUE(eeprom->ReadEEPROM(8, head, 8));
  // The eight serial characters start at offset 8 of the image.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 8), "13E01235");
  const uint8_t word[2] = {0x12, 0x34};
  ASSERT_TRUE(eeprom->WriteEEPROM(200, word, 2));
  // The requests have not been cleared since the card was opened, so this also shows that opening
  // it wrote nothing to the EEPROM.
  EXPECT_EQ(Sent(IOCTL_HALVEX_WRITE_EEPROM).size(), 1u);
  uint8_t back[2] = {};
  ASSERT_TRUE(eeprom->ReadEEPROM(200, back, 2));
  EXPECT_EQ(back[0], 0x12);
  EXPECT_EQ(back[1], 0x34);
  double ppm = 0;
  ASSERT_TRUE(eeprom->GetCalibration(&ppm));
  // The stored value is measured against 1000000000: 500 over that is 0.5 parts per million.
  EXPECT_DOUBLE_EQ(ppm, 0.5);
  ASSERT_TRUE(eeprom->SetCalibration(-1.25, 0));
  ASSERT_TRUE(eeprom->GetCalibration(&ppm));
  EXPECT_DOUBLE_EQ(ppm, -1.25);
  SetLastError(0);
  // Eight bytes from 8190 would end at 8198.
  EXPECT_FALSE(eeprom->ReadEEPROM(8190, head, 8));  // past the image
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // Debug: control mode, the configuration flash and the FPGA's identities.
  ASSERT_TRUE(debug->SetControlMode(1));
  uint32_t mode = 0;
  ASSERT_TRUE(debug->GetControlMode(&mode));
  EXPECT_EQ(mode, 1u);
  ASSERT_TRUE(debug->SetControlMode(0));
  ASSERT_TRUE(dev->SetPower(1));
  ASSERT_TRUE(debug->GetFPGAIds(&id0, &id1));
  const card::CardConfig defaults;
  EXPECT_EQ(id0, defaults.fpgaIds[0]);
  EXPECT_EQ(id1, defaults.fpgaIds[1]);
  std::vector<uint8_t> page(256), read(256);
  // As 7 is odd, i * 7 modulo 256 takes a different value for each of the 256 bytes (i = 37 gives
  // 3), so a shifted or repeated stretch cannot compare equal.
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7);
  ASSERT_TRUE(debug->EraseConfigFlash(0x20000, 0x10000));
  ASSERT_TRUE(debug->WriteConfigFlash(0x20000, page.data(), 256));
  ASSERT_TRUE(debug->ReadConfigFlash(0x20000, read.data(), 256));
  EXPECT_EQ(read, page);
  SetLastError(0);
  // A full page from 0x20010 would begin 16 bytes into one 256-byte page and run into the next.
  EXPECT_FALSE(debug->WriteConfigFlash(0x20010, page.data(), 256));  // not on a page
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // Spectrum compensation: the table replaces the card's level correction.
  const float table[4] = {6.0f, 6.0f, 6.0f, 6.0f};
  ASSERT_TRUE(compensation->SetCompensation(table, 4));
  // 6 dB is an amplitude factor of 10^(6/20), about 1.995; times sqrt(0.1), about 0.316, the
  // correction is about 0.631. With four equal entries the result does not depend on where the
  // channel is tuned.
  EXPECT_NEAR(dev->Channel(0).Chain.LevelCorrection, pow(10.0, 0.3) * sqrt(0.1), 1e-5);
  ASSERT_TRUE(compensation->SetCompensation(nullptr, 0));

  // A count of 0 means the test held the last reference: attaching a device adds none to the
  // auxiliary object itself.
  EXPECT_EQ(eeprom->Release(), 0u);
  EXPECT_EQ(debug->Release(), 0u);
  EXPECT_EQ(compensation->Release(), 0u);
}

// A channel tuned below 0 Hz reads the level table at 0 Hz (here 0 dB),
// not at the top of the range (here 30 dB).
TEST_F(DeviceOnCard, AChannelBelowZeroHertzReadsTheLevelTableAtZero) {
  sim::TCardSpec spec;
  const uint32_t format = 2;
  memcpy(spec.Eeprom.data() + 256, &format, 4);
  const uint8_t tables[] = {2, 0, 0, 0, 0, 0x50, 0xC3, 90,  // off: 0 kHz 0 dB, 50000 kHz 30 dB
                            0, 0};                          // on: empty
  memcpy(spec.Eeprom.data() + 260, tables, sizeof tables);
  OpenCardWith(spec);
  // Decibels become amplitude by 10^(dB/20), times the fixed sqrt(0.1): 0 dB gives about 0.316 and
  // 30 dB gives 31.62 * 0.316 = 10. The two are far enough apart for the tolerance to tell them.
  const double atZero = sqrt(0.1), atTop = pow(10.0, 1.5) * sqrt(0.1);
  // Tuning to the top first shows that the table is in use and makes the return to 0 Hz a visible
  // change.
  ASSERT_TRUE(dev->SetDDC1Frequency(50000000));
  EXPECT_NEAR(dev->Channel(0).Chain.LevelCorrection, atTop, 1e-4);
  ASSERT_TRUE(dev->SetDDC1Frequency(0));
  EXPECT_NEAR(dev->Channel(0).Chain.LevelCorrection, atZero, 1e-4);
  // DDC1 stands at 0 Hz, so the channel lies at -5000 Hz. Taken as an unsigned 32-bit number that
  // would be 4294962296, past the table's last point, and would read 30 dB.
  ASSERT_TRUE(dev->SetDDC2Frequency(0, -5000));
  EXPECT_NEAR(dev->Channel(0).Chain.LevelCorrection, atZero, 1e-4);
  ASSERT_TRUE(dev->SetDemodulatorFrequency(0, -2000));
  EXPECT_NEAR(dev->Channel(0).Chain.LevelCorrection, atZero, 1e-4);
}

TEST_F(DeviceOnCard, ExternalReferenceAndBuiltInTestFollowTheCardsFlags) {
  // 0x17 has bits 0, 1, 2 and 4 set. The next test keeps bit 1 alone and is refused both
  // functions, so what grants them is among the other three.
  OpenCard({.Flags = 0x17});
  ASSERT_TRUE(dev->SetExternalReference(1));
  ASSERT_TRUE(dev->SetBuiltInTest(1));
  uint32_t on = 0;
  ASSERT_TRUE(dev->GetExternalReference(&on));
  EXPECT_EQ(on, 1u);
  ASSERT_TRUE(dev->GetBuiltInTest(&on));
  EXPECT_EQ(on, 1u);
  ASSERT_TRUE(dev->SetControlMode(2));
  uint32_t mode = 0;
  ASSERT_TRUE(dev->GetControlMode(&mode));
  EXPECT_EQ(mode, 2u);
}

TEST_F(DeviceOnCard, ACardWithoutTheFlagsRefusesThem) {
  OpenCard({.Flags = 0x02});
  SetLastError(0);
  EXPECT_FALSE(dev->SetExternalReference(1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(dev->SetBuiltInTest(1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // Starts at 7 so that the 0 below must have been written by the getter, which works even where
  // setting is refused.
  uint32_t on = 7;
  ASSERT_TRUE(dev->GetExternalReference(&on));
  EXPECT_EQ(on, 0u);
}

TEST_F(DeviceOnCard, TimestampsNeedDDC1) {
  OpenCard({});
  // Power alone is not enough: DDC1 has not been started, so the counters are refused as not
  // ready.
  ASSERT_TRUE(dev->SetPower(1));
  double scaled = 0;
  uint64_t raw = 0;
  SetLastError(0);
  EXPECT_FALSE(dev->GetTimestampCounters(&scaled, &raw));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
}

struct DACCase {
  const char* name;
  // Decides which frame value an output uses: routing 1 fills the first value at 286 but the
  // second at 285.
  uint16_t hardware;
  uint32_t routing;  // channel 0's field
  int first, second;  // which frame values carry the level (1) or stay silent (0)
};
class DACOnCard : public DeviceOnCard, public ::testing::WithParamInterface<DACCase> {};

TEST_P(DACOnCard, MixedFramesReachTheOutputChannelConverted) {
  const DACCase& k = GetParam();
  OpenCard({.HardwareVersion = k.hardware, .Flags = 0x17});
  Level host;
  dev->SetCallback(&host);
  ASSERT_TRUE(dev->SetPower(1));
  ASSERT_TRUE(dev->SetVolume(0, 31));  // volume factor 1
  // The extra bit 0x40 must be dropped: routing 1 goes in as 0x41 and reads back as 1.
  ASSERT_TRUE(dev->SetDAC(k.routing | 0x40));
  uint32_t routing = 0;
  ASSERT_TRUE(dev->GetDAC(&routing));
  EXPECT_EQ(routing, k.routing);
  ASSERT_TRUE(dev->StartAudioPlayback(0, 2048));
  sim.Service(0, false, 1, 1000);
  sim.StartPump();
  const uint32_t level = uint32_t(TDevice::DACConvert(0.5f));
  // Copies the latest output block as 32-bit words; the result is empty until the card has
  // received one.
  auto frames = [&] {
    std::vector<uint8_t> b = sim.Card(0).LastDownBlock(1);
    std::vector<uint32_t> v(b.size() / 4);
    if (!v.empty()) memcpy(v.data(), b.data(), v.size() * 4);
    return v;
  };
  // The first block that carries audio (the converter also gets silence
  // while the channel's queue is empty).
  std::vector<uint32_t> v;
  EXPECT_TRUE(Eventually([&] {
    v = frames();
    // Either value may be the silent one, depending on the route, so one non-zero value in the
    // first frame is enough to end the wait.
    return v.size() >= 4096 && (v[0] || v[1]);
  }));
  sim.StopPump();
  ASSERT_GE(v.size(), 4096u);
  EXPECT_EQ(v[0], k.first ? level : 0u);
  EXPECT_EQ(v[1], k.second ? level : 0u);
  // Words 4094 and 4095 are frame 2047, the last of the 2048 frames of two values, so the level
  // must hold to the end of the block.
  EXPECT_EQ(v[4094], k.first ? level : 0u);
  EXPECT_EQ(v[4095], k.second ? level : 0u);
  // Playback ends while the callback object, a local of this test, still exists; the device is
  // released later, in TearDown.
  EXPECT_TRUE(dev->StopAudio(0));
  ASSERT_TRUE(dev->SetDAC(0));
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Routes, DACOnCard,
                         ::testing::Values(DACCase{"Output1Newer", 286, 1, 1, 0},
                                           DACCase{"Output1Older", 285, 1, 0, 1},
                                           DACCase{"Output2Newer", 286, 2, 0, 1},
                                           DACCase{"BothOutputs", 286, 3, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceOnCard, ChannelOneMovesToBothOutputsWhileTheOutputKeepsRunning) {
  OpenCard({.HardwareVersion = 286, .Flags = 0x17});
  ASSERT_TRUE(dev->SetPower(1));
  ASSERT_TRUE(dev->SetDAC(3));
  // A channel's field is two bits wide: 3 is both outputs for channel 0, and 3 << 2 = 12 is the
  // same for channel 1. Going straight from one to the other must neither stop nor restart the
  // output, hence one start request and no stop until routing 0.
  ASSERT_TRUE(dev->SetDAC(12));
  uint32_t routing = 0;
  ASSERT_TRUE(dev->GetDAC(&routing));
  EXPECT_EQ(routing, 12u);
  EXPECT_EQ(Sent(IOCTL_HALVEX_START_OUTPUT).size(), 1u);
  EXPECT_TRUE(Sent(IOCTL_HALVEX_STOP_OUTPUT).empty());
  ASSERT_TRUE(dev->SetDAC(0));
  EXPECT_EQ(Sent(IOCTL_HALVEX_STOP_OUTPUT).size(), 1u);
}

}  // namespace
}  // namespace cards
