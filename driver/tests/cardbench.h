// Test bench for Halvexx64 on the simulated card: a machine with one card,
// the driver loaded, its device started and opened through the device-I/O
// front end, and helpers for control requests and page-aligned stream blocks.
// Tests see the driver only through the front end and the card.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "HalvexIoctl.h"
#include "halvexcard.h"
#include "halvexcardbus.h"
#include "kdeviceio.h"
#include "khost.h"

extern "C" long DriverEntry(_DRIVER_OBJECT* driver, _UNICODE_STRING* registryPath);

namespace cardbench {

// Kernel status values as the front end reports them.
constexpr long kSuccess = 0;
constexpr long kPending = 0x103;
constexpr long kUnsuccessful = long(0xC0000001);
constexpr long kInvalidParameter = long(0xC000000D);
constexpr long kNoMemory = long(0xC000009A);
constexpr long kIoError = long(0xC00000E9);
constexpr long kCancelled = long(0xC0000120);
constexpr long kPowerStateInvalid = long(0xC00002D3);
constexpr long kBusy = long(0x80000011);
constexpr long kNotSupported = long(0xC00000BB);

constexpr uint8_t kPnpStart = 0x00;
constexpr uint8_t kPnpRemove = 0x02;

// A page-aligned buffer, as stream blocks must be.
class Block {
 public:
  explicit Block(size_t bytes) : raw_(bytes + 4096, 0) {
    data_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw_.data()) + 4095) & ~uintptr_t(4095));
    size_ = bytes;
  }
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  uint32_t Word(size_t i) const {
    uint32_t w;
    memcpy(&w, data_ + 4 * i, 4);
    return w;
  }

 private:
  std::vector<uint8_t> raw_;
  uint8_t* data_;
  size_t size_;
};

class Bench : public ::testing::Test {
 protected:
  explicit Bench(const halvex::card::CardConfig& config = {}) : card(config) {}

  void SetUp() override {
    ks::ResetMachine();
    ks::SetViolationHandler([](const std::string& what) { ADD_FAILURE() << "driver fault: " << what; });
    ConfigureMachine();
    bus = std::make_unique<halvex::card::CardOnBus>(card);
    before = ks::GetAccounting();
    long status = -1;
    driver = ks::LoadDriver(DriverEntry, L"Halvexx64", &status);
    ASSERT_EQ(status, kSuccess);
    pdo = ks::CreatePhysicalDevice(Function());
    ASSERT_EQ(ks::AddDevice(driver, pdo), kSuccess);
    ASSERT_EQ(ks::SendPnp(pdo, kPnpStart), kSuccess);
    const auto paths = ks::EnumerateInterfaces(&HALVEX_INTERFACE_CLASS);
    ASSERT_FALSE(paths.empty());
    ASSERT_EQ(ks::OpenDevice(paths.back(), ks::kAccessRead | ks::kAccessWrite, &file), kSuccess);
  }

  void TearDown() override {
    if (file) ks::CloseDevice(file);
    file = nullptr;
    ks::WaitInterruptsAndDpcsIdle();
    if (pdo) {
      ks::SendPnp(pdo, kPnpRemove);
      ks::DeletePhysicalDevice(pdo);
    }
    if (driver) ks::UnloadDriver(driver);
    bus.reset();
    const ks::Accounting after = ks::GetAccounting();
    EXPECT_EQ(after.commonBuffers, before.commonBuffers);
    EXPECT_EQ(after.scatterGatherLists, before.scatterGatherLists);
    ks::SetViolationHandler(nullptr);
  }

  // Machine settings (map-register grants, faults) before the device starts.
  virtual void ConfigureMachine() {}
  // The PCI function the card sits on; a bench may put itself between the
  // driver and a register window here.
  virtual ks::PciFunction Function() { return bus->Function(); }

  long Ioctl(uint32_t code, const void* in = nullptr, uint32_t inLength = 0, void* out = nullptr,
             uint32_t outLength = 0, uint32_t* returned = nullptr) {
    return ks::DeviceIoControl(file, code, in, inLength, out, outLength, nullptr, returned);
  }
  long Set32(uint32_t code, uint32_t value) { return Ioctl(code, &value, 4); }

  long PowerOn() { return Set32(IOCTL_HALVEX_SET_POWER, 1); }
  long LoadFpga(const std::vector<uint8_t>& image) {
    return Ioctl(IOCTL_HALVEX_LOAD_FPGA, nullptr, 0, const_cast<uint8_t*>(image.data()), uint32_t(image.size()));
  }
  // Receiver on and the FPGA configured, as the library does after open.
  void BringUp() {
    ASSERT_EQ(PowerOn(), kSuccess);
    static const std::vector<uint8_t> image = halvex::card::MakeFpgaImage(5);
    ASSERT_EQ(LoadFpga(image), kSuccess);
    ASSERT_TRUE(card.FpgaRunning());
  }

  static HalvexDDCStreamConfig DdcConfig(uint32_t byteRate, uint32_t count) {
    HalvexDDCStreamConfig c = {};
    c.ByteRate = byteRate;
    c.ControlWord0 = 0x0011;  // run, 32-bit samples
    c.ControlWord1 = 0x1234;
    c.ControlWord2 = 0x0567;
    c.ControlWord3 = 0x2089;
    c.ControlWord4 = 0x0101;
    c.FrequencyWord = 0x12345678;
    c.PhaseWord = 0x9ABCDEF0;
    c.CoefficientCount = count;
    for (uint32_t i = 0; i < HALVEX_DDC_MAX_COEFFICIENTS; ++i) c.Coefficients[i] = 0xFFF00000u | (i * 977);
    return c;
  }
  long StartDdc1(unsigned stream, const HalvexDDCStreamConfig& c) {
    return Ioctl(IOCTL_HALVEX_START_DDC1 + stream * HALVEX_DDC1_STREAM2_OFFSET, &c, sizeof c);
  }

  // Issues an overlapped stream read of the whole block.
  long Read(uint32_t code, Block& block, ks::Request& request) {
    return ks::DeviceIoControl(file, code, nullptr, 0, block.data(), uint32_t(block.size()), &request, nullptr);
  }

  halvex::card::HalvexCard card;
  std::unique_ptr<halvex::card::CardOnBus> bus;
  ks::Accounting before;
  _DRIVER_OBJECT* driver = nullptr;
  _DEVICE_OBJECT* pdo = nullptr;
  ks::File* file = nullptr;
};

}  // namespace cardbench
