// The kernel-services stand-in's I/O side with a small driver of the test's
// own: buffered and direct device control through the front end, pending
// requests with cancel routines, cleanup before close, register windows and
// the DMA adapter's bus address space as the card sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kdeviceio.h"
#include "khost.h"
#include "kservices.h"

namespace {

const GUID kTestInterface = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};

constexpr ULONG kCodeEcho = 0x220000;          // buffered: output = input reversed
constexpr ULONG kCodeFill = 0x220006;          // direct output: fills the data buffer
constexpr ULONG kCodePend = 0x220008;          // pends with a cancel routine
constexpr ULONG kCodePendNoCancel = 0x22000C;  // pends; the test completes it

// The test driver's state (one device).
struct TestDriver {
  PDEVICE_OBJECT lower = nullptr;
  UNICODE_STRING link{};
  PIRP held = nullptr;
  int creates = 0, cleanups = 0, closes = 0;
};
TestDriver gDriver;

NTSTATUS Finish(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

VOID CancelHeld(PDEVICE_OBJECT, PIRP irp) {
  IoReleaseCancelSpinLock(irp->CancelIrql);
  gDriver.held = nullptr;
  Finish(irp, STATUS_CANCELLED);
}

NTSTATUS DispatchFile(PDEVICE_OBJECT, PIRP irp) {
  switch (IoGetCurrentIrpStackLocation(irp)->MajorFunction) {
    case IRP_MJ_CREATE: gDriver.creates++; break;
    case IRP_MJ_CLEANUP: gDriver.cleanups++; break;
    case IRP_MJ_CLOSE: gDriver.closes++; break;
  }
  return Finish(irp, STATUS_SUCCESS);
}

NTSTATUS DispatchControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION s = IoGetCurrentIrpStackLocation(irp);
  auto& p = s->Parameters.DeviceIoControl;
  switch (p.IoControlCode) {
    case kCodeEcho: {
      auto* b = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
      std::vector<UCHAR> in(b, b + p.InputBufferLength);
      ULONG n = std::min(p.InputBufferLength, p.OutputBufferLength);
      for (ULONG i = 0; i < n; i++) b[i] = in[in.size() - 1 - i];
      return Finish(irp, STATUS_SUCCESS, n);
    }
    case kCodeFill: {
      auto* data = static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority));
      if (!data) return Finish(irp, STATUS_INSUFFICIENT_RESOURCES);
      memset(data, 0x5A, MmGetMdlByteCount(irp->MdlAddress));
      return Finish(irp, STATUS_SUCCESS, MmGetMdlByteCount(irp->MdlAddress));
    }
    case kCodePend:
    case kCodePendNoCancel:
      IoMarkIrpPending(irp);
      gDriver.held = irp;
      if (p.IoControlCode == kCodePend) IoSetCancelRoutine(irp, CancelHeld);
      return STATUS_PENDING;
  }
  return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
  if (minor == IRP_MN_START_DEVICE) IoSetDeviceInterfaceState(&gDriver.link, TRUE);
  IoSkipCurrentIrpStackLocation(irp);
  NTSTATUS status = IoCallDriver(gDriver.lower, irp);
  if (minor == IRP_MN_REMOVE_DEVICE) {
    IoSetDeviceInterfaceState(&gDriver.link, FALSE);
    RtlFreeUnicodeString(&gDriver.link);
    IoDetachDevice(gDriver.lower);
    IoDeleteDevice(device);
  }
  return status;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  PDEVICE_OBJECT device;
  NTSTATUS status = IoCreateDevice(driver, 16, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  gDriver.lower = IoAttachDeviceToDeviceStack(device, pdo);
  IoRegisterDeviceInterface(pdo, &kTestInterface, nullptr, &gDriver.link);
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

long Entry(_DRIVER_OBJECT* driver, _UNICODE_STRING*) {
  driver->MajorFunction[IRP_MJ_CREATE] = DispatchFile;
  driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchFile;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchFile;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchControl;
  driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  driver->DriverExtension->AddDevice = AddDevice;
  return STATUS_SUCCESS;
}

// Register space of the function: remembers writes, reads back offset + value.
class Registers : public ks::RegisterSpace {
 public:
  uint32_t Read32(uint32_t offset) override { return last + offset; }
  void Write32(uint32_t, uint32_t value) override { last = value; }
  uint32_t last = 0;
};

class Io : public ::testing::Test {
 protected:
  void SetUp() override {
    ks::ResetMachine();
    ks::SetViolationHandler([this](const std::string& what) { faults.push_back(what); });
    gDriver = TestDriver();
    long status = -1;
    driver = ks::LoadDriver(Entry, L"KsTest", &status);
    ASSERT_EQ(status, STATUS_SUCCESS);
    ks::PciFunction function;
    function.bars = {{0xF0000000, 0x1000, &registers}};
    pdo = ks::CreatePhysicalDevice(function);
    ASSERT_EQ(ks::AddDevice(driver, pdo), STATUS_SUCCESS);
    ASSERT_EQ(ks::SendPnp(pdo, IRP_MN_START_DEVICE), STATUS_SUCCESS);
    auto links = ks::EnumerateInterfaces(&kTestInterface);
    ASSERT_EQ(links.size(), 1u);
    ASSERT_EQ(ks::OpenDevice(links[0], ks::kAccessRead | ks::kAccessWrite, &file), STATUS_SUCCESS);
  }
  void TearDown() override {
    if (file) ks::CloseDevice(file);
    ks::SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
    ks::DeletePhysicalDevice(pdo);
    ks::UnloadDriver(driver);
    EXPECT_EQ(ks::GetAccounting().liveIrps, 0u);
    ks::SetViolationHandler(nullptr);
  }

  Registers registers;
  std::vector<std::string> faults;
  _DRIVER_OBJECT* driver = nullptr;
  _DEVICE_OBJECT* pdo = nullptr;
  ks::File* file = nullptr;
};

TEST_F(Io, BufferedOutputIsCopiedBackUpToTheInformation) {
  const char in[4] = {'a', 'b', 'c', 'd'};
  char out[8];
  memset(out, '-', sizeof out);
  uint32_t returned = 0;
  ASSERT_EQ(ks::DeviceIoControl(file, kCodeEcho, in, 4, out, 8, nullptr, &returned), STATUS_SUCCESS);
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(std::string(out, 8), "dcba----");
  EXPECT_EQ(ks::DeviceIoControl(file, 0x22FFFC, nullptr, 0, nullptr, 0, nullptr, nullptr),
            STATUS_INVALID_DEVICE_REQUEST);
}

TEST_F(Io, DirectOutputWritesTheCallersBufferThroughItsMdl) {
  std::vector<uint8_t> data(10000, 0);
  uint32_t returned = 0;
  ASSERT_EQ(ks::DeviceIoControl(file, kCodeFill, nullptr, 0, data.data() + 3, 9000, nullptr, &returned),
            STATUS_SUCCESS);
  EXPECT_EQ(returned, 9000u);
  EXPECT_EQ(data[2], 0);
  EXPECT_EQ(data[3], 0x5A);
  EXPECT_EQ(data[9002], 0x5A);
  EXPECT_EQ(data[9003], 0);
  ks::InjectFault(ks::Fault::MdlMapping);
  EXPECT_EQ(ks::DeviceIoControl(file, kCodeFill, nullptr, 0, data.data(), 16, nullptr, nullptr),
            STATUS_INSUFFICIENT_RESOURCES);
}

TEST_F(Io, CancelIoRunsTheCancelRoutine) {
  ks::Request request;
  ASSERT_EQ(ks::DeviceIoControl(file, kCodePend, nullptr, 0, nullptr, 0, &request, nullptr), STATUS_PENDING);
  EXPECT_FALSE(request.Done());
  ASSERT_TRUE(ks::CancelIo(file, &request));
  ASSERT_TRUE(request.Wait());
  EXPECT_EQ(request.Status(), STATUS_CANCELLED);
  EXPECT_FALSE(ks::CancelIo(file, &request));  // nothing left to cancel
}

TEST_F(Io, CloseIsSentOnlyAfterTheLastOutstandingRequestCompletes) {
  ks::Request request;
  ASSERT_EQ(ks::DeviceIoControl(file, kCodePendNoCancel, nullptr, 0, nullptr, 0, &request, nullptr), STATUS_PENDING);
  ks::CloseDevice(file);
  file = nullptr;
  EXPECT_EQ(gDriver.cleanups, 1);
  EXPECT_EQ(gDriver.closes, 0);
  EXPECT_EQ(ks::OpenFileObjects(), 1u);
  Finish(gDriver.held, STATUS_SUCCESS);
  ASSERT_TRUE(request.Wait());
  EXPECT_TRUE(ks::WaitUntilFileObjectsClosed());  // the close goes out on a worker
  EXPECT_EQ(ks::OpenFileObjects(), 0u);
  EXPECT_EQ(gDriver.closes, 1);
}

TEST_F(Io, RegisterAccessReachesTheCardOnlyThroughALiveMapping) {
  PHYSICAL_ADDRESS physical;
  physical.QuadPart = 0xF0000000;
  auto* window = static_cast<volatile ULONG*>(MmMapIoSpace(physical, 0x1000, MmNonCached));
  ASSERT_NE(window, nullptr);
  WRITE_REGISTER_ULONG(window + 4, 0x100);
  EXPECT_EQ(registers.last, 0x100u);
  EXPECT_EQ(READ_REGISTER_ULONG(window + 2), 0x108u);
  MmUnmapIoSpace(const_cast<ULONG*>(window), 0x1000);
  EXPECT_TRUE(faults.empty());
  EXPECT_EQ(READ_REGISTER_ULONG(window + 2), 0xFFFFFFFFu);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("outside every mapped window"), std::string::npos);
  physical.QuadPart = 0xF0001000;
  EXPECT_EQ(MmMapIoSpace(physical, 0x1000, MmNonCached), nullptr);  // not a resource of any device
}

// The DMA adapter's list building runs at DISPATCH_LEVEL; the execution
// routine receives the list.
struct ListCatch {
  PSCATTER_GATHER_LIST list = nullptr;
  static VOID Ready(PDEVICE_OBJECT, PIRP, PSCATTER_GATHER_LIST list, PVOID context) {
    static_cast<ListCatch*>(context)->list = list;
  }
};

TEST_F(Io, DmaReachesOnlyBufferAndListAddressesTheAdapterHandedOut) {
  for (bool bits64 : {false, true}) {
    DEVICE_DESCRIPTION description = {};
    description.Version = DEVICE_DESCRIPTION_VERSION;
    description.Master = TRUE;
    description.ScatterGather = TRUE;
    description.Dma32BitAddresses = TRUE;
    description.Dma64BitAddresses = bits64;
    description.InterfaceType = PCIBus;
    description.MaximumLength = 0x7FFFFFFF;
    ULONG mapRegisters = 0;
    PDMA_ADAPTER adapter = IoGetDmaAdapter(pdo, &description, &mapRegisters);
    ASSERT_NE(adapter, nullptr);
    EXPECT_GE(mapRegisters, 2560u);

    PHYSICAL_ADDRESS bus;
    auto* common = static_cast<uint8_t*>(adapter->DmaOperations->AllocateCommonBuffer(adapter, 0x2000, &bus, FALSE));
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(uint64_t(bus.QuadPart) >= 0x100000000ull, bits64);
    const uint32_t word = 0xCAFEF00D;
    ASSERT_TRUE(ks::DmaWrite(uint64_t(bus.QuadPart) + 0x1FFC, &word, 4));
    EXPECT_EQ(memcmp(common + 0x1FFC, &word, 4), 0);

    // A three-page block: one element per page, the card writes each.
    std::vector<uint8_t> raw(4 * PAGE_SIZE, 0);
    auto* block = reinterpret_cast<uint8_t*>((uintptr_t(raw.data()) + PAGE_SIZE - 1) & ~uintptr_t(PAGE_SIZE - 1));
    MDL mdl = {};
    mdl.StartVa = block;
    mdl.ByteCount = 3 * PAGE_SIZE;
    ListCatch caught;
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    ASSERT_EQ(adapter->DmaOperations->GetScatterGatherList(adapter, nullptr, &mdl, block, 3 * PAGE_SIZE,
                                                           ListCatch::Ready, &caught, FALSE),
              STATUS_SUCCESS);
    KeLowerIrql(old);
    ASSERT_NE(caught.list, nullptr);
    ASSERT_EQ(caught.list->NumberOfElements, 3u);
    for (ULONG i = 0; i < 3; i++) {
      EXPECT_EQ(caught.list->Elements[i].Length, ULONG(PAGE_SIZE));
      std::vector<uint8_t> page(PAGE_SIZE, uint8_t(i + 1));
      ASSERT_TRUE(ks::DmaWrite(uint64_t(caught.list->Elements[i].Address.QuadPart), page.data(), PAGE_SIZE));
    }
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[2 * PAGE_SIZE + 17], 3);
    // Elements are not adjacent on the bus: running past one is a fault.
    EXPECT_FALSE(ks::DmaWrite(uint64_t(caught.list->Elements[0].Address.QuadPart) + PAGE_SIZE - 2, &word, 4));
    old = KfRaiseIrql(DISPATCH_LEVEL);
    adapter->DmaOperations->PutScatterGatherList(adapter, caught.list, FALSE);
    KeLowerIrql(old);
    adapter->DmaOperations->FreeCommonBuffer(adapter, 0x2000, bus, common, FALSE);
    faults.clear();
    EXPECT_FALSE(ks::DmaWrite(uint64_t(bus.QuadPart), &word, 4));  // freed: no longer reachable
    EXPECT_EQ(faults.size(), 1u);
    faults.clear();
    adapter->DmaOperations->PutDmaAdapter(adapter);
    EXPECT_TRUE(faults.empty());
  }
}

TEST_F(Io, TooFewMapRegistersAndInjectedFaultsFailTheAdapter) {
  ks::SetMapRegisterGrant(16, 4096);
  DEVICE_DESCRIPTION description = {};
  description.Master = TRUE;
  description.ScatterGather = TRUE;
  description.Dma32BitAddresses = TRUE;
  description.InterfaceType = PCIBus;
  description.MaximumLength = 0x7FFFFFFF;
  ULONG mapRegisters = 0;
  PDMA_ADAPTER adapter = IoGetDmaAdapter(pdo, &description, &mapRegisters);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(mapRegisters, 16u);
  PHYSICAL_ADDRESS bus;
  ks::InjectFault(ks::Fault::CommonBuffer);
  EXPECT_EQ(adapter->DmaOperations->AllocateCommonBuffer(adapter, 0x1000, &bus, FALSE), nullptr);
  adapter->DmaOperations->PutDmaAdapter(adapter);
  EXPECT_TRUE(faults.empty());
}

}  // namespace
