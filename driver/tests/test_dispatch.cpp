// Halvexx64's device object through the front end and the Plug and Play and
// power manager: the single open, query-stop and query-remove, cleanup,
// surprise removal, system sleep and resume, and AddDevice's bus check.
#include "cardbench.h"
#include "halvexregs.h"

using namespace cardbench;

namespace {

constexpr long kDeletePending = long(0xC0000056);
constexpr uint8_t kPnpQueryRemove = 0x01;
constexpr uint8_t kPnpCancelRemove = 0x03;
constexpr uint8_t kPnpStop = 0x04;
constexpr uint8_t kPnpQueryStop = 0x05;
constexpr uint8_t kPnpCancelStop = 0x06;
constexpr uint8_t kPnpSurpriseRemoval = 0x17;

class Dispatch : public Bench {
 protected:
  std::wstring Path() {
    const auto paths = ks::EnumerateInterfaces(&HALVEX_INTERFACE_CLASS);
    return paths.empty() ? std::wstring() : paths.back();
  }
  long Open(ks::File** handle) { return ks::OpenDevice(Path(), ks::kAccessRead | ks::kAccessWrite, handle); }
  void Close() {
    ks::CloseDevice(file);
    file = nullptr;
  }
  long Temperature() {
    uint32_t t = 0;
    return Ioctl(IOCTL_HALVEX_GET_TEMPERATURE, nullptr, 0, &t, 4);
  }
};

TEST_F(Dispatch, SecondOpenIsRefusedAsBusyUntilTheFirstIsClosed) {
  ks::File* second = nullptr;
  EXPECT_EQ(Open(&second), kBusy);
  EXPECT_EQ(second, nullptr);
  Close();
  EXPECT_EQ(ks::OpenFileObjects(), 0u);
  ASSERT_EQ(Open(&file), kSuccess);
}

TEST_F(Dispatch, ClosingSwitchesTheReceiverOffAndEndsTheMonitor) {
  const size_t threadsBefore = ks::GetAccounting().systemThreads;
  ASSERT_EQ(PowerOn(), kSuccess);
  ASSERT_TRUE(card.SupplyOn());
  Close();
  EXPECT_FALSE(card.SupplyOn());
  EXPECT_EQ(ks::GetAccounting().systemThreads, threadsBefore - 1);
}

// Query-stop and query-remove would take the hardware away under an open
// handle: both are refused while it is open and accepted once it is closed.
class GoingAway : public Dispatch, public ::testing::WithParamInterface<std::pair<uint8_t, uint8_t>> {};

TEST_P(GoingAway, RefusedWhileOpenAndAcceptedWhenClosed) {
  const auto [query, cancel] = GetParam();
  ASSERT_EQ(PowerOn(), kSuccess);
  EXPECT_EQ(ks::SendPnp(pdo, query), kBusy);
  // The device stays started and usable.
  EXPECT_TRUE(card.SupplyOn());
  EXPECT_EQ(Temperature(), kSuccess);
  Close();
  EXPECT_EQ(ks::SendPnp(pdo, query), kSuccess);
  // While the stop or removal is pending nobody may open the device.
  ks::File* early = nullptr;
  EXPECT_NE(Open(&early), kSuccess);
  EXPECT_EQ(ks::SendPnp(pdo, cancel), kSuccess);
  ASSERT_EQ(Open(&file), kSuccess);
}

INSTANTIATE_TEST_SUITE_P(Minors, GoingAway,
                         ::testing::Values(std::make_pair(kPnpQueryStop, kPnpCancelStop),
                                           std::make_pair(kPnpQueryRemove, kPnpCancelRemove)));

TEST_F(Dispatch, StopReleasesTheCardAndTheNextStartMapsItAgain) {
  Close();
  const size_t mapped = ks::GetAccounting().mappings;
  ASSERT_EQ(ks::SendPnp(pdo, kPnpQueryStop), kSuccess);
  ASSERT_EQ(ks::SendPnp(pdo, kPnpStop), kSuccess);
  EXPECT_EQ(ks::GetAccounting().mappings, mapped - 2);
  EXPECT_EQ(ks::GetAccounting().interrupts, 0u);
  ks::File* stopped = nullptr;
  EXPECT_EQ(Open(&stopped), kBusy);  // no hardware to talk to while stopped
  ASSERT_EQ(ks::SendPnp(pdo, kPnpStart), kSuccess);
  EXPECT_EQ(ks::GetAccounting().mappings, mapped);
  ASSERT_EQ(Open(&file), kSuccess);
  BringUp();
}

// A start that cannot get its resources fails with insufficient resources
// and gives back what it had obtained; the next start succeeds.
struct StartFault {
  const char* name;
  void (*arrange)();
};
class FailedStart : public Dispatch, public ::testing::WithParamInterface<StartFault> {};

TEST_P(FailedStart, FailsWithInsufficientResourcesAndReleasesWhatItTook) {
  Close();
  ASSERT_EQ(ks::SendPnp(pdo, kPnpQueryStop), kSuccess);
  ASSERT_EQ(ks::SendPnp(pdo, kPnpStop), kSuccess);
  GetParam().arrange();
  EXPECT_EQ(ks::SendPnp(pdo, kPnpStart), kNoMemory);
  const ks::Accounting failed = ks::GetAccounting();
  EXPECT_EQ(failed.mappings, before.mappings);
  EXPECT_EQ(failed.adapters, before.adapters);
  EXPECT_EQ(failed.interrupts, before.interrupts);
  ks::ResetMachine();
  ASSERT_EQ(ks::SendPnp(pdo, kPnpStart), kSuccess);
  ASSERT_EQ(Open(&file), kSuccess);
  BringUp();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedStart,
    ::testing::Values(StartFault{"FpgaWindowMapping", [] { ks::InjectFault(ks::Fault::MapIoSpace); }},
                      StartFault{"BridgeWindowMapping", [] { ks::InjectFault(ks::Fault::MapIoSpace, 1, 1); }},
                      StartFault{"NoDmaAdapter", [] { ks::InjectFault(ks::Fault::DmaAdapter); }},
                      StartFault{"TooFewMapRegistersAndNo64BitAddresses",
                                 [] {
                                   ks::SetMapRegisterGrant(HalvexRegs::kMinMapRegisters - 1, 0x10000);
                                   ks::SetSystemHas64BitAddresses(false);
                                 }},
                      StartFault{"TooFewMapRegistersOnBothAdapters",
                                 [] {
                                   ks::SetMapRegisterGrant(HalvexRegs::kMinMapRegisters - 1,
                                                           HalvexRegs::kMinMapRegisters - 1);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, SurpriseRemovalSwitchesOffAndFailsEveryLaterRequestWithTheRemovalStatus) {
  BringUp();
  ks::Request notification;
  ASSERT_EQ(ks::DeviceIoControl(file, IOCTL_HALVEX_WAIT_NOTIFICATION, nullptr, 0, nullptr, 0, &notification, nullptr),
            kPending);
  ASSERT_EQ(ks::SendPnp(pdo, kPnpSurpriseRemoval), kSuccess);
  EXPECT_FALSE(card.SupplyOn());
  EXPECT_EQ(ks::GetAccounting().mappings, before.mappings);
  // No handler reaches the unmapped registers (a fault would be reported).
  uint32_t word = 0;
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_POWER, nullptr, 0, &word, 4), kDeletePending);
  EXPECT_EQ(Temperature(), kDeletePending);
  EXPECT_EQ(PowerOn(), kDeletePending);
  uint16_t period = 10;
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_START_IF, &period, 2), kDeletePending);
  ks::RunClockFor(10 * ks::kSecond);  // the monitor keeps its hands off as well
  ks::File* another = nullptr;
  EXPECT_EQ(Open(&another), kBusy);
  Close();
  ASSERT_TRUE(notification.Wait());
  EXPECT_EQ(notification.Status(), kCancelled);
  EXPECT_EQ(Open(&another), kDeletePending);
}

TEST_F(Dispatch, SleepSwitchesOffThroughThePowerOffPathAndResumeRestoresTheBridge) {
  BringUp();
  uint16_t period = 10;
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_START_IF, &period, 2), kSuccess);
  Block block(HALVEX_IF_BLOCK_BYTES);
  ks::Request read;
  ASSERT_EQ(Read(IOCTL_HALVEX_READ_IF_STREAM, block, read), kPending);

  ASSERT_EQ(ks::SetSystemPower(pdo, 4), kSuccess);  // S3
  EXPECT_EQ(ks::ReportedDevicePowerState(pdo), 4);
  EXPECT_FALSE(card.SupplyOn());
  ASSERT_TRUE(read.Wait());
  EXPECT_EQ(read.Status(), kCancelled);
  EXPECT_EQ(ks::GetAccounting().commonBuffers, before.commonBuffers);
  // Asleep, the receiver cannot be switched on.
  EXPECT_EQ(PowerOn(), kPowerStateInvalid);
  EXPECT_EQ(card.BridgeRegister(HalvexRegs::kSysConfig) & HalvexRegs::kSysConfigReset14, 0u);

  ASSERT_EQ(ks::SetSystemPower(pdo, 1), kSuccess);
  EXPECT_EQ(ks::ReportedDevicePowerState(pdo), 1);
  EXPECT_NE(card.BridgeRegister(HalvexRegs::kSysConfig) & HalvexRegs::kSysConfigReset14, 0u);
  // Powered and Configured were cleared at sleep: power-on really switches
  // the supply on, and the FPGA must be loaded again.
  uint16_t peak;
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_ADC_PEAK, nullptr, 0, &peak, 2), kPowerStateInvalid);
  ASSERT_EQ(PowerOn(), kSuccess);
  EXPECT_TRUE(card.SupplyOn());
  EXPECT_EQ(Ioctl(IOCTL_HALVEX_GET_ADC_PEAK, nullptr, 0, &peak, 2), kPowerStateInvalid);
  BringUp();
}

TEST_F(Dispatch, FailedPowerContextAllocationFailsTheSystemRequest) {
  ks::InjectFault(ks::Fault::Pool);
  EXPECT_EQ(ks::SetSystemPower(pdo, 4), kNoMemory);
  ks::ClearFaults();
  ASSERT_EQ(ks::SetSystemPower(pdo, 1), kSuccess);
}

TEST_F(Dispatch, FailedMonitorThreadFailsTheOpenAndLeavesTheDeviceClosed) {
  Close();
  ks::InjectFault(ks::Fault::SystemThread);
  EXPECT_EQ(Open(&file), kNoMemory);
  EXPECT_EQ(file, nullptr);
  ASSERT_EQ(Open(&file), kSuccess);
}

TEST_F(Dispatch, AddDeviceRefusesACardOnAnotherBus) {
  ks::PciFunction function = bus->Function();
  function.pciBus = false;
  for (auto& bar : function.bars) bar.physical += 0x10000000;  // its own windows
  _DEVICE_OBJECT* other = ks::CreatePhysicalDevice(function);
  EXPECT_EQ(ks::AddDevice(driver, other), kUnsuccessful);
  EXPECT_EQ(ks::TopOfStack(other), other);
  ks::DeletePhysicalDevice(other);
}

}  // namespace
