// A receiver powered and driven through the kernel driver on a simulated
// card: the FPGA upload (own image, missing image, the developer's file),
// the control register at power-on, calibration stored in the EEPROM, EEPROM
// and flash access with their faults, the overheat notification and removal.
#include <stdio.h>

#include <fstream>

#include "cardsfixture.h"
#include "device.h"
#include "halvexcard.h"
#include "khost.h"

using namespace cards;

namespace {

// Most cases open card 0 as a TDriverHw and check each action from two sides: the requests that
// Sent returns for a control code, in order of issue, and the state of the simulated card itself.
// Word turns the first four input bytes of such a request into a register value for comparison
// with the shadow. Setters called before SetPower(1) change only that shadow, and power-on uploads
// the FPGA image and writes the register to the card. The Device cases go through TDevice instead
// and wait with Eventually for work done on other threads.
uint32_t Word(const sim::TIssued& r) {
  uint32_t v = 0;
  memcpy(&v, r.Input.data(), r.Input.size() < 4 ? r.Input.size() : 4);
  return v;
}

TEST_F(Cards, PowerOnUploadsTheLibrarysImageAndWritesTheShadowedFrontEnd) {
  AddCard({.HardwareVersion = 0x0109});
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->SetAttenuator(5), 0u);
  // The attenuator step sits in bits 2 to 4 of the register: 5 << 2 is 0x14, within the mask 0x1C.
  EXPECT_EQ(d->ControlRegister & 0x1C, 5u << 2);
  EXPECT_TRUE(Sent(IOCTL_HALVEX_WRITE_CONTROL).empty());  // off: only the shadow changed
  ASSERT_TRUE(d->SetPower(1)) << GetLastError();
  const card::FpgaLoadReport load = sim.Card(0).LastLoad();
  EXPECT_EQ(load.imageBytes, HALVEX_FPGA_IMAGE_SIZE);
  EXPECT_TRUE(load.wellFormed);
  EXPECT_TRUE(load.done);
  EXPECT_TRUE(sim.Card(0).FpgaRunning());
  EXPECT_EQ(Sent(IOCTL_HALVEX_LOAD_FPGA).size(), 1u);
  const auto writes = Sent(IOCTL_HALVEX_WRITE_CONTROL);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(Word(writes[0]), d->ControlRegister);
  EXPECT_EQ((Word(writes[0]) >> 2) & 7, 5u);
  EXPECT_TRUE(Sent(IOCTL_HALVEX_WRITE_CONTROL2).empty());
  EXPECT_EQ(gPrompts.count, 0);
  // From now on a setter writes through.
  ASSERT_EQ(d->SetAttenuator(2), 0u);
  EXPECT_EQ((Word(Sent(IOCTL_HALVEX_WRITE_CONTROL).back()) >> 2) & 7, 2u);
  ASSERT_TRUE(d->SetPower(0));
  EXPECT_FALSE(sim.Card(0).SupplyOn());
}

TEST_F(Cards, NewerHardwareTakesTheSecondControlCode) {
  // 266 is 0x010A, one above the 0x0109 of the case before, which is still written with
  // IOCTL_HALVEX_WRITE_CONTROL.
  AddCard({.HardwareVersion = 266});
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  d->SetAttenuator(5);
  ASSERT_TRUE(d->SetPower(1));
  const auto writes = Sent(IOCTL_HALVEX_WRITE_CONTROL2);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ((Word(writes[0]) >> 2) & 7, 5u);
  EXPECT_TRUE(Sent(IOCTL_HALVEX_WRITE_CONTROL).empty());
}

TEST_F(Cards, ControlModeOneLoadsTheImageTwice) {
  AddCard();
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  // Set before SetPower because it changes the power-on sequence: both the image and the control
  // register then go out twice.
  d->ControlMode = 1;
  ASSERT_TRUE(d->SetPower(1));
  EXPECT_EQ(Sent(IOCTL_HALVEX_LOAD_FPGA).size(), 2u);
  EXPECT_EQ(Sent(IOCTL_HALVEX_WRITE_CONTROL2).size(), 2u);
  EXPECT_TRUE(sim.Card(0).FpgaRunning());
}

TEST_F(Cards, WithoutTheImagePowerOnFailsAndTheCardStaysOff) {
  AddCard();
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  gModuleHandle = GetModuleHandleA("kernel32.dll");  // a module without resource 201
  EXPECT_FALSE(d->SetPower(1));
  EXPECT_EQ(GetLastError(), 1359u);
  // The handle is global, so leaving it on the wrong module would make power-on fail in later
  // cases too.
  gModuleHandle = nullptr;
  EXPECT_EQ(d->Powered, 0u);
  EXPECT_FALSE(sim.Card(0).SupplyOn());
  EXPECT_TRUE(Sent(IOCTL_HALVEX_LOAD_FPGA).empty());
  // The notification thread went with it: nothing is left pending.
  EXPECT_TRUE(Eventually([&] { return sim.Outstanding(IOCTL_HALVEX_WAIT_NOTIFICATION) == 0; }));
}

// "fpga_debug.rbf" beside the program.
class DebugImage : public Cards {
 protected:
  // The file has to go after each case, or a later power-on in this program would find it and ask
  // its question.
  void TearDown() override {
    DeleteFileA(Path().c_str());
    Cards::TearDown();
  }
  // Keeps the program's directory with its trailing backslash. Without a backslash in the name,
  // rfind gives npos, npos + 1 wraps to 0, and the bare file name is left.
  static std::string Path() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.rfind('\\') + 1) + "fpga_debug.rbf";
  }
  // Replaces any earlier file. The temporary stream is closed at the end of the statement, so the
  // bytes are on file before the next SetPower looks for them.
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream(Path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // An image the card refuses (so the test can tell which one went up).
  static std::vector<uint8_t> Refused(size_t bytes) { return std::vector<uint8_t>(bytes, 0x5A); }
};

TEST_F(DebugImage, AFileOfAnotherSizeIsIgnoredWithoutAQuestion) {
  // One byte short of the expected size is enough for the file to be passed over; power-on then
  // succeeds with the library's image.
  Write(Refused(HALVEX_FPGA_IMAGE_SIZE - 1));
  AddCard();
  ASSERT_NE(Open(0), nullptr);
  ASSERT_TRUE(driver->SetPower(1));
  EXPECT_EQ(gPrompts.count, 0);
  EXPECT_TRUE(sim.Card(0).LastLoad().wellFormed);
}

TEST_F(DebugImage, NoUploadsTheLibrarysImageAndYesTheFile) {
  Write(Refused(HALVEX_FPGA_IMAGE_SIZE));
  AddCard({.Serial = "13E04321"});
  ASSERT_NE(Open(0), nullptr);
  gPrompts.answer = IDNO;
  ASSERT_TRUE(driver->SetPower(1));
  EXPECT_EQ(gPrompts.count, 1);
  EXPECT_EQ(gPrompts.text, "Do you want to use fpga_debug.rbf?");
  EXPECT_EQ(gPrompts.caption, "HalvexAPI - 13E04321");
  EXPECT_EQ(gPrompts.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST));
  EXPECT_TRUE(sim.Card(0).LastLoad().wellFormed);
  ASSERT_TRUE(driver->SetPower(0));
  gPrompts.answer = IDYES;
  // The refusal is what proves the choice: the library's image would have been accepted. The
  // failed power-on also leaves the supply off.
  EXPECT_FALSE(driver->SetPower(1));  // the file's bytes went up, and the card refused them
  EXPECT_EQ(gPrompts.count, 2);
  EXPECT_FALSE(sim.Card(0).LastLoad().done);
  EXPECT_FALSE(sim.Card(0).SupplyOn());
  // A well-formed file is used once agreed to.
  Write(card::MakeFpgaImage(7));
  // The answer is still IDYES, and the question comes again because it is asked at each power-on,
  // not once per receiver.
  ASSERT_TRUE(driver->SetPower(1));
  EXPECT_EQ(gPrompts.count, 3);
  EXPECT_TRUE(sim.Card(0).LastLoad().wellFormed);
}

TEST_F(Cards, StoredCalibrationReachesTheEEPROMAndComesBack) {
  AddCard();
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SetCalibration(1.5, 1));
  const auto image = sim.Card(0).Eeprom();
  uint32_t stored;
  memcpy(&stored, image.data() + 16, 4);
  // The word is the rate scaled to 1000000000 nominal, so 1.5 ppm adds 1500. The ADC rate is a
  // tenth of it: 100000150 Hz, or 150 Hz above 100 MHz.
  EXPECT_EQ(stored, 1000001500u);
  EXPECT_EQ(d->ADCRate, 100000150u);
  double ppm = 0;
  ASSERT_TRUE(d->GetCalibration(&ppm));
  EXPECT_DOUBLE_EQ(ppm, 1.5);
  // A new receiver object has no memory of the earlier one, so the word it shows must have come
  // from the card's EEPROM.
  driver.reset();
  TDriverHw* again = Open(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->CalibrationWord, 1000001500u);
}

TEST_F(Cards, EEPROMWritesReachTheCardAndFailuresKeepTheCopy) {
  AddCard();
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  const uint8_t data[4] = {1, 2, 3, 4};
  ASSERT_TRUE(d->WriteEEPROM(300, data, 4)) << GetLastError();
  // Offset 302 is the third byte of the write at 300, hence 3.
  EXPECT_EQ(sim.Card(0).Eeprom()[302], 3);
  uint8_t back[4] = {};
  ASSERT_TRUE(d->ReadEEPROM(300, back, 4));
  EXPECT_EQ(back[3], 4);
  // Write protect: the card drops the bytes, the driver's read-back differs.
  sim.Card(0).SetEepromWriteProtect(true);
  const uint8_t other[4] = {9, 9, 9, 9};
  EXPECT_FALSE(d->WriteEEPROM(300, other, 4));
  EXPECT_NE(GetLastError(), 0u);
  // Protection is lifted first, so that the next failure can come only from the injected fault.
  sim.Card(0).SetEepromWriteProtect(false);
  // The library's read-back fails (its buffer cannot be mapped): that error
  // is the result, and the copy keeps its bytes.
  ks::InjectFault(ks::Fault::MdlMapping, 1, 1);
  EXPECT_FALSE(d->WriteEEPROM(300, other, 4));
  EXPECT_NE(GetLastError(), 0u);
  ks::ClearFaults();
  ASSERT_TRUE(d->ReadEEPROM(300, back, 4));
  EXPECT_EQ(back[0], 1);
}

TEST_F(Cards, FlashPagesAndSectorsGoToTheCard) {
  AddCard();
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SetPower(1));
  std::vector<uint8_t> page(512);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 3);
  // Flash has to be erased before it is written, as programming can only clear bits. The range
  // covers the later write at 0x20100.
  ASSERT_TRUE(d->EraseFlash(0x20000, 0x20000)) << GetLastError();
  std::vector<std::vector<uint8_t>> erases;
  for (auto& r : Sent(IOCTL_HALVEX_SPI_WRITE))
    if (r.Input.size() == 4 && r.Input[0] == 0xD8) erases.push_back(r.Input);
  // 0x20000 bytes are two sectors of 0x10000, at 0x20000 and 0x30000. Each command is 0xD8
  // followed by the 24-bit address, high byte first.
  EXPECT_EQ(erases, (std::vector<std::vector<uint8_t>>{{0xD8, 0x02, 0, 0}, {0xD8, 0x03, 0, 0}}));
  const std::vector<DWORD> pauses = clock.Pauses();
  // One 50 ms pause for each erased sector, recorded by the fixture's clock.
  EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 50u), 2);
  ASSERT_TRUE(d->WriteFlash(0x20100, page.data(), 512)) << GetLastError();
  EXPECT_EQ(sim.Card(0).Flash(0x20100, 512), page);
  std::vector<uint8_t> back(512);
  ASSERT_TRUE(d->ReadFlash(0x20100, back.data(), 512));
  EXPECT_EQ(back, page);
}

TEST_F(Cards, AFlashThatStaysBusyTimesOutWithItsChipSelectReleased) {
  AddCard();
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SetPower(1));
  sim.Card(0).SetFlashStuckWriting(true);
  const uint8_t page[256] = {};
  EXPECT_FALSE(d->WriteFlash(0, page, 256));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  const auto selects = Sent(IOCTL_HALVEX_SPI_SELECT);
  ASSERT_FALSE(selects.empty());
  // The last select request must carry 1, the released state, even on the timeout path; a select
  // left active would disturb the next flash command.
  EXPECT_EQ(selects.back().Input, std::vector<uint8_t>{1});
}

// --- faults through the device object ---------------------------------------------------

class Device : public Cards {
 protected:
  void SetUp() override {
    Cards::SetUp();
    AddCard();
    HalvexDeviceInfo info{};
    strcpy(info.DevicePath, sim.Path(0).c_str());
    device = new TDevice();
    ASSERT_TRUE(device->Open(&info)) << GetLastError();
  }
  // The pump is stopped before the device is released, and also in cases that never started it.
  void TearDown() override {
    sim.StopPump();
    device->Release();
    Cards::TearDown();
  }
  TDevice* device = nullptr;
};

TEST_F(Device, TwentyFourHotReadingsEndInPowerOffAtTheNextCall) {
  ASSERT_TRUE(device->SetPower(1));
  sim.Card(0).SetTemperature(70);
  sim.StartPump();
  // PowerLost is set from another thread, so it is polled. By then the supply is off, while the
  // device object learns of it only at its next call.
  ASSERT_TRUE(Eventually([&] { return device->Driver()->PowerLost.load() != 0; }));
  EXPECT_FALSE(sim.Card(0).SupplyOn());
  EXPECT_EQ(sim.Outstanding(IOCTL_HALVEX_WAIT_NOTIFICATION), 0u);
  uint32_t on = 1;
  ASSERT_TRUE(device->GetPower(&on));  // the call that finds the lost power switches off first
  EXPECT_EQ(on, 0u);
}

TEST_F(Device, SurpriseRemovalEndsTheStreamsAndTheConnection) {
  ASSERT_TRUE(device->SetPower(1));
  ASSERT_TRUE(device->StartDDC1(1024)) << GetLastError();
  // Removal is tested only once all 12 stream reads are pending, so the wait below shows that each
  // of them was ended.
  ASSERT_TRUE(Eventually([&] { return sim.Outstanding(IOCTL_HALVEX_READ_DDC1_STREAM) == 12; }));
  EXPECT_TRUE(device->IsDeviceConnected());
  sim.SurpriseRemove(0);
  ASSERT_TRUE(Eventually([&] { return sim.Outstanding(IOCTL_HALVEX_READ_DDC1_STREAM) == 0; }));
  SetLastError(0);
  EXPECT_FALSE(device->IsDeviceConnected());
  EXPECT_NE(GetLastError(), 0u);
  // Stopping still succeeds without the card, so a caller can clean up in the usual way.
  EXPECT_TRUE(device->StopDDC1());
}

}  // namespace
