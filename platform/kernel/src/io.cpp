// I/O side of the kernel-services stand-in: driver and device objects, device
// stacks, IRPs with completion and cancel routines, remove locks, the Plug and
// Play and power manager with the bus driver's physical devices, device
// interfaces, and the device-I/O front end that turns handles into IRPs.
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "detachedthread.h"
#include "kdeviceio.h"
#include "kinternal.h"

using namespace ks::detail;

namespace {

std::mutex gIoMutex;  // guards the physical devices and the interface table

// A device object and what the stand-in keeps beside it. The DEVICE_OBJECT
// comes first: drivers hold pointers to it.
struct DeviceRecord {
  DEVICE_OBJECT object;
  // Set on attach and cleared on detach, as the mirror of the lower device's AttachedDevice.
  // Bottom follows this link down and Top follows AttachedDevice up, so the two must change
  // together.
  PDEVICE_OBJECT lower = nullptr;  // the device this one is attached to
  bool physical = false;
  ks::PciFunction function;                 // physical devices
  std::vector<uint64_t> resources;          // CM_RESOURCE_LIST, raw = translated
  int reportedPower = 0;                    // physical devices: the stack's last report
  // Kept because DEVICE_OBJECT holds only the extension's address. IoDeleteDevice needs the length
  // to search the whole extension for queued DPCs.
  size_t extensionBytes = 0;
};
// A plain cast, valid only for device objects that sit inside a DeviceRecord, as those from
// IoCreateDevice and CreatePhysicalDevice do.
DeviceRecord* RecordOf(PDEVICE_OBJECT device) { return reinterpret_cast<DeviceRecord*>(device); }
// Membership, not the physical flag, decides whether a device object counts as a physical device
// in the lookups below.
std::set<DeviceRecord*> gPhysical;

struct InterfaceRecord {
  uint8_t classId[16];
  std::wstring link;
  // A plain pointer, not ownership. DeletePhysicalDevice removes the matching interface records
  // before it frees the device, so no entry outlives its target.
  DeviceRecord* physical;
  bool enabled;
};
std::vector<InterfaceRecord> gInterfaces;
// Used and advanced under gIoMutex. It goes into each new link text, so two registrations of the
// same class on different devices get different links.
unsigned gNextFunctionNumber = 0;

PDEVICE_OBJECT Bottom(PDEVICE_OBJECT device) {
  while (RecordOf(device)->lower) device = RecordOf(device)->lower;
  return device;
}
PDEVICE_OBJECT Top(PDEVICE_OBJECT device) {
  while (device->AttachedDevice) device = device->AttachedDevice;
  return device;
}

// An IRP and its stack locations; how its completion reaches the issuer.
struct IrpRecord {
  IRP irp;  // first: drivers hold pointers to it
  std::vector<IO_STACK_LOCATION> stack;
  // Runs on whichever thread completes the IRP, at that thread's IRQL. Whoever sets it must also
  // drop the completion's reference there, because IofCompleteRequest releases the record itself
  // only when this is empty.
  std::function<void(IrpRecord*)> onTop;  // run when completion passes the top location
  // The record is deleted when this reaches zero. Issuers that touch the record after sending
  // start with two references, one for themselves and one for the completion.
  std::atomic<int> references{1};
  bool reachedTop = false;
  // Synchronous issuers wait here.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};
IrpRecord* RecordOf(PIRP irp) { return reinterpret_cast<IrpRecord*>(irp); }

// Builds an IRP that has not yet entered a driver. The current location starts one past the top:
// with stackSize 2, CurrentLocation is 3 and the pointer is Stack + 2, so the first IofCallDriver
// moves to location 2, which is Stack + 1. The caller states how many references it and the
// completion will drop between them.
IrpRecord* AllocateIrp(CCHAR stackSize, int references) {
  auto* rec = new IrpRecord();
  rec->references = references;
  rec->stack.resize(stackSize);
  memset(rec->stack.data(), 0, sizeof(IO_STACK_LOCATION) * stackSize);
  IRP& irp = rec->irp;
  memset(&irp, 0, sizeof irp);
  irp.Type = 6;
  irp.Size = sizeof(IRP);
  irp.StackCount = stackSize;
  irp.CurrentLocation = static_cast<CHAR>(stackSize + 1);
  // Points into the vector's storage, so the vector must not be resized after this.
  irp.Stack = rec->stack.data();
  irp.Tail.Overlay.CurrentStackLocation = irp.Stack + stackSize;
  irp.IoStatus.Status = STATUS_SUCCESS;
  InitializeListHead(&irp.Tail.Overlay.ListEntry);
  InitializeListHead(&irp.ThreadListEntry);
  gCounters.liveIrps++;
  return rec;
}

// May delete the record, so a caller must not touch the IRP after giving up its own reference.
void Release(IrpRecord* rec) {
  if (--rec->references == 0) {
    gCounters.liveIrps--;
    delete rec;
  }
}

void SignalDone(IrpRecord* rec) {
  // The flag is set under the mutex the waiter tests it with, so a completion that comes between
  // the waiter's test and its sleep is not lost.
  std::lock_guard<std::mutex> lock(rec->m);
  rec->done = true;
  rec->cv.notify_all();
}

// Sends the IRP and waits for its completion (real time, bounded).
NTSTATUS CallAndWait(PDEVICE_OBJECT target, IrpRecord* rec) {
  rec->onTop = [](IrpRecord* r) {
    SignalDone(r);
    Release(r);
  };
  IofCallDriver(target, &rec->irp);
  std::unique_lock<std::mutex> lock(rec->m);
  if (!rec->cv.wait_for(lock, std::chrono::seconds(60), [&] { return rec->done; })) {
    lock.unlock();
    // The last element is the location the first IofCallDriver used, so this names the major
    // function the issuer asked for, whatever the lower drivers did with theirs.
    Violation("request (major 0x%x) not completed within 60 s", rec->stack.back().MajorFunction);
    return STATUS_TIMEOUT;
  }
  return rec->irp.IoStatus.Status;
}

// Must be called before the IRP is sent. It gives the location the top device will see, which the
// issuer fills in.
PIO_STACK_LOCATION FirstLocation(IrpRecord* rec) { return IoGetNextIrpStackLocation(&rec->irp); }

// The bus driver of the physical devices: completes what it is given.
NTSTATUS BusDispatchPnp(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  // Starts from the status the IRP arrived with. A minor function not listed below completes with
  // it unchanged, so STATUS_NOT_SUPPORTED from SendPnp gets back to the caller unless a driver
  // above replaced it.
  NTSTATUS status = irp->IoStatus.Status;
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_QUERY_CAPABILITIES:
    case IRP_MN_SURPRISE_REMOVAL:
      status = STATUS_SUCCESS;
      break;
    default:
      break;
  }
  irp->IoStatus.Status = status;
  IofCompleteRequest(irp, IO_NO_INCREMENT);
  // Returned from the local copy, because completing the request may already have freed the IRP.
  return status;
}

NTSTATUS BusDispatchPower(PDEVICE_OBJECT, PIRP irp) {
  PoStartNextPowerIrp(irp);
  irp->IoStatus.Status = STATUS_SUCCESS;
  IofCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

NTSTATUS InvalidDeviceRequest(PDEVICE_OBJECT, PIRP irp) {
  irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
  irp->IoStatus.Information = 0;
  IofCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_INVALID_DEVICE_REQUEST;
}

DRIVER_OBJECT* BusDriver() {
  // Built once, on first use, and shared by the physical devices. It is never freed, so their
  // DriverObject pointers stay valid for the life of the process.
  static DRIVER_OBJECT* driver = [] {
    auto* d = new DRIVER_OBJECT();
    for (auto& f : d->MajorFunction) f = InvalidDeviceRequest;
    d->MajorFunction[IRP_MJ_PNP] = BusDispatchPnp;
    d->MajorFunction[IRP_MJ_POWER] = BusDispatchPower;
    return d;
  }();
  return driver;
}

const GUID kOtherBusType = {0x9D7DEBBC, 0xC85D, 0x11D1, {0x9E, 0xB4, 0x00, 0x60, 0x08, 0xC3, 0xA1, 0x9A}};

// A single lock for the cancel routines of all IRPs, so a cancel routine that holds it for long
// delays the cancelling of unrelated requests.
KSPIN_LOCK gCancelLock = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Lookups for the other parts
// ---------------------------------------------------------------------------
namespace ks::detail {

// The argument is only compared as an address, so a device object of any kind may be asked about.
// The result points into the device's record and is valid until DeletePhysicalDevice.
const PciFunction* FunctionOfPhysicalDevice(PDEVICE_OBJECT pdo) {
  std::lock_guard<std::mutex> lock(gIoMutex);
  auto it = gPhysical.find(RecordOf(pdo));
  return it == gPhysical.end() ? nullptr : &(*it)->function;
}

// The whole range must lie inside one window. For a window at 0x1000 of length 0x1000, physical
// 0x1F00 with length 0x100 ends at 0x2000 and matches, while length 0x101 does not. When nothing
// matches, the two output parameters are left unwritten.
const PciFunction* FindFunctionOwning(uint64_t physical, uint64_t length, RegisterSpace** space, uint64_t* barStart) {
  std::lock_guard<std::mutex> lock(gIoMutex);
  for (DeviceRecord* rec : gPhysical)
    for (const MemoryBar& bar : rec->function.bars)
      if (physical >= bar.physical && physical + length <= bar.physical + bar.length) {
        *space = bar.space;
        *barStart = bar.physical;
        return &rec->function;
      }
  return nullptr;
}

void ResetIo() {}

}  // namespace ks::detail

// ---------------------------------------------------------------------------
// Device objects and stacks
// ---------------------------------------------------------------------------
NTSTATUS IoCreateDevice(PDRIVER_OBJECT driverObject, ULONG deviceExtensionSize, PUNICODE_STRING, ULONG deviceType,
                        ULONG deviceCharacteristics, BOOLEAN exclusive, PDEVICE_OBJECT* deviceObject) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) Violation("IoCreateDevice at IRQL %u", KeGetCurrentIrql());
  auto* rec = new DeviceRecord();
  DEVICE_OBJECT& d = rec->object;
  memset(&d, 0, sizeof d);
  d.Type = 3;
  d.Size = sizeof(DEVICE_OBJECT);
  d.DriverObject = driverObject;
  // New devices go to the head of the driver's list. IoDeleteDevice unlinks them again, and
  // UnloadDriver expects the list to be empty.
  d.NextDevice = driverObject->DeviceObject;
  driverObject->DeviceObject = &d;
  d.Flags = DO_DEVICE_INITIALIZING | (exclusive ? DO_EXCLUSIVE : 0);
  d.Characteristics = deviceCharacteristics;
  d.DeviceType = deviceType;
  // A device on its own needs one stack location. IoAttachDeviceToDeviceStack raises this when the
  // device joins a stack.
  d.StackSize = 1;
  rec->extensionBytes = deviceExtensionSize;
  if (deviceExtensionSize) {
    // Must be freed with _aligned_free, as IoDeleteDevice does. With a size of zero,
    // DeviceExtension stays null from the memset above.
    d.DeviceExtension = _aligned_malloc(deviceExtensionSize, 64);
    memset(d.DeviceExtension, 0, deviceExtensionSize);
  }
  gCounters.deviceObjects++;
  *deviceObject = &d;
  return STATUS_SUCCESS;
}

VOID IoDeleteDevice(PDEVICE_OBJECT deviceObject) {
  DeviceRecord* rec = RecordOf(deviceObject);
  if (rec->lower || deviceObject->AttachedDevice) Violation("IoDeleteDevice of a device still in a stack");
  // Walks the addresses of the links rather than the devices, so removing the first device needs
  // no special case.
  PDEVICE_OBJECT* link = &deviceObject->DriverObject->DeviceObject;
  while (*link && *link != deviceObject) link = &(*link)->NextDevice;
  if (*link) *link = deviceObject->NextDevice;
  if (deviceObject->DeviceExtension) {
    // Has to come before the extension is freed: a DPC object that lives in the extension would
    // otherwise remain queued in released memory.
    if (DropDpcsInRange(deviceObject->DeviceExtension, rec->extensionBytes))
      Violation("IoDeleteDevice with a DPC of its extension still queued");
    _aligned_free(deviceObject->DeviceExtension);
  }
  gCounters.deviceObjects--;
  delete rec;
}

// The target may be any device of the stack, since the source goes on top of whatever is highest.
// The device returned is the one to pass requests down to, and it can differ from targetDevice.
PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT sourceDevice, PDEVICE_OBJECT targetDevice) {
  if (!targetDevice) return nullptr;
  PDEVICE_OBJECT top = Top(targetDevice);
  top->AttachedDevice = sourceDevice;
  RecordOf(sourceDevice)->lower = top;
  // One location more than the device below, so an IRP sized from the top device has one for each
  // device. A bus device has 1, the first device attached to it 2, the next 3.
  sourceDevice->StackSize = static_cast<CCHAR>(top->StackSize + 1);
  return top;
}

// Takes the lower device, the one that stays, and not the device being detached. Both links are
// cleared, which is what IoDeleteDevice checks for.
VOID IoDetachDevice(PDEVICE_OBJECT targetDevice) {
  PDEVICE_OBJECT above = targetDevice->AttachedDevice;
  if (!above) {
    Violation("IoDetachDevice of a device nothing is attached to");
    return;
  }
  RecordOf(above)->lower = nullptr;
  targetDevice->AttachedDevice = nullptr;
}

NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT deviceObject, DEVICE_REGISTRY_PROPERTY deviceProperty, ULONG bufferLength,
                             PVOID propertyBuffer, PULONG resultLength) {
  const ks::PciFunction* function = FunctionOfPhysicalDevice(deviceObject);
  if (!function) {
    Violation("IoGetDeviceProperty on a device object that is not a physical device");
    return STATUS_INVALID_DEVICE_REQUEST;
  }
  if (deviceProperty != DevicePropertyBusTypeGuid) return STATUS_INVALID_PARAMETER;
  *resultLength = sizeof(GUID);
  // The needed size has already been stored, so a caller can pass a short buffer, read 16 from
  // resultLength and call again.
  if (bufferLength < sizeof(GUID)) return STATUS_BUFFER_TOO_SMALL;
  memcpy(propertyBuffer, function->pciBus ? &GUID_BUS_TYPE_PCI : &kOtherBusType, sizeof(GUID));
  return STATUS_SUCCESS;
}

// Registering the same class on the same device again gives back the same link and leaves the
// enabled state alone. A new interface starts disabled, so EnumerateInterfaces and OpenDevice pass
// over it until IoSetDeviceInterfaceState enables it.
NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT physicalDeviceObject, const GUID* interfaceClassGuid,
                                   PUNICODE_STRING, PUNICODE_STRING symbolicLinkName) {
  std::wstring link;
  {
    std::lock_guard<std::mutex> lock(gIoMutex);
    DeviceRecord* pdo = RecordOf(physicalDeviceObject);
    if (!gPhysical.count(pdo)) {
      Violation("IoRegisterDeviceInterface on a device object that is not a physical device");
      return STATUS_INVALID_DEVICE_REQUEST;
    }
    for (auto& i : gInterfaces)
      if (i.physical == pdo && !memcmp(i.classId, interfaceClassGuid, 16)) link = i.link;
    if (link.empty()) {
      wchar_t text[160];
      const GUID& g = *interfaceClassGuid;
      swprintf(text, 160, L"\\\\?\\pci#ven_1a5b&dev_0418#%u#{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
               gNextFunctionNumber++, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
               g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
      link = text;
      InterfaceRecord rec{};
      memcpy(rec.classId, interfaceClassGuid, 16);
      rec.link = link;
      rec.physical = pdo;
      rec.enabled = false;
      gInterfaces.push_back(rec);
    }
  }
  // The caller gets its own pool copy, made outside the lock, which it then owns. MaximumLength
  // counts the terminator and Length does not: with 2-byte characters, a link of 10 gives 22
  // bytes, so Length is 20 and MaximumLength 22.
  size_t bytes = (link.size() + 1) * sizeof(WCHAR);
  symbolicLinkName->Buffer = static_cast<PWCH>(SystemPoolAllocate(bytes, 0x496F4966));
  memcpy(symbolicLinkName->Buffer, link.c_str(), bytes);
  symbolicLinkName->Length = static_cast<USHORT>(bytes - sizeof(WCHAR));
  symbolicLinkName->MaximumLength = static_cast<USHORT>(bytes);
  return STATUS_SUCCESS;
}

NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING symbolicLinkName, BOOLEAN enable) {
  // Length is in bytes and the buffer need not end in a null, so the string is built from an
  // explicit character count.
  std::wstring link(symbolicLinkName->Buffer, symbolicLinkName->Length / sizeof(WCHAR));
  std::lock_guard<std::mutex> lock(gIoMutex);
  for (auto& i : gInterfaces)
    if (i.link == link) {
      i.enabled = enable != 0;
      return STATUS_SUCCESS;
    }
  return STATUS_INVALID_PARAMETER;
}

// ---------------------------------------------------------------------------
// IRPs
// ---------------------------------------------------------------------------
NTSTATUS IofCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp) {
  if (KeGetCurrentIrql() > DISPATCH_LEVEL) Violation("IoCallDriver at IRQL %u", KeGetCurrentIrql());
  // Location 1 is the lowest. An IRP with one location goes from 2 to 1 on its first call, and a
  // second call is refused here, before the pointer would leave the array. The IRP is not
  // completed in that case, so it still belongs to the caller.
  if (irp->CurrentLocation <= 1) {
    Violation("IoCallDriver without a stack location left for the lower device");
    return STATUS_INVALID_PARAMETER;
  }
  irp->CurrentLocation--;
  irp->Tail.Overlay.CurrentStackLocation--;
  PIO_STACK_LOCATION stack = irp->Tail.Overlay.CurrentStackLocation;
  stack->DeviceObject = deviceObject;
  return deviceObject->DriverObject->MajorFunction[stack->MajorFunction](deviceObject, irp);
}

// Walks from the current location up to the top, running completion routines on the way. With two
// locations, a completion by the lower device starts at 1, runs the routine the upper device
// stored there, moves to 2, and ends at 3, past the top, where the issuer's onTop takes over.
VOID IofCompleteRequest(PIRP irp, CCHAR) {
  if (KeGetCurrentIrql() > DISPATCH_LEVEL) Violation("IoCompleteRequest at IRQL %u", KeGetCurrentIrql());
  IrpRecord* rec = RecordOf(irp);
  if (rec->reachedTop) {
    Violation("IoCompleteRequest of a request that has already completed");
    return;
  }
  if (irp->IoStatus.Status == STATUS_PENDING) Violation("IoCompleteRequest with STATUS_PENDING");
  // The completing driver has to take its cancel routine off first. Otherwise IoCancelIrp could
  // still claim a request that is already on its way back.
  if (irp->CancelRoutine) Violation("IoCompleteRequest of a request whose cancel routine is still set");
  while (irp->CurrentLocation <= irp->StackCount) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    // Read before Control is cleared below. It tells the routine above whether the lower driver
    // marked this location pending.
    irp->PendingReturned = (stack->Control & SL_PENDING_RETURNED) != 0;
    NTSTATUS status = irp->IoStatus.Status;
    bool invoke = stack->CompletionRoutine &&
                  ((NT_SUCCESS(status) && (stack->Control & SL_INVOKE_ON_SUCCESS)) ||
                   (!NT_SUCCESS(status) && (stack->Control & SL_INVOKE_ON_ERROR)) ||
                   (irp->Cancel && (stack->Control & SL_INVOKE_ON_CANCEL)));
    // Copied out and then cleared, so a walk that is stopped and later resumed cannot run the same
    // routine twice.
    PIO_COMPLETION_ROUTINE routine = stack->CompletionRoutine;
    PVOID context = stack->Context;
    stack->CompletionRoutine = nullptr;
    stack->Control = 0;
    // Moves up before the routine runs, so the routine sees the location of the driver that
    // registered it. A later IofCompleteRequest also resumes from here.
    IoSkipCurrentIrpStackLocation(irp);
    if (invoke) {
      // Past the top location there is no device, so a routine stored in the top location, which
      // only the issuer could have set, gets a null device.
      PDEVICE_OBJECT device =
          irp->CurrentLocation <= irp->StackCount ? IoGetCurrentIrpStackLocation(irp)->DeviceObject : nullptr;
      // The routine has taken the IRP back. Nothing here may touch it again, and it goes on
      // upwards only when the driver calls IofCompleteRequest once more.
      if (routine(device, irp, context) == STATUS_MORE_PROCESSING_REQUIRED) return;
    } else if (irp->PendingReturned && irp->CurrentLocation <= irp->StackCount) {
      // With no routine to do it, the pending mark is carried up here. A routine that does run has
      // to call IoMarkIrpPending itself when PendingReturned is set.
      IoMarkIrpPending(irp);
    }
  }
  rec->reachedTop = true;
  // Called through a copy, because the callback drops a reference and may delete the record, and
  // with it the function object that would be running.
  auto onTop = rec->onTop;
  if (onTop) onTop(rec);
  else Release(rec);
}

VOID IoAcquireCancelSpinLock(PKIRQL irql) { KeAcquireSpinLock(&gCancelLock, irql); }
VOID IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&gCancelLock, irql); }

// TRUE means a cancel routine was found and run, not that the request has completed. The caller
// must hold something that keeps the IRP alive, as CancelIo does with a reference.
BOOLEAN IoCancelIrp(PIRP irp) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  irp->Cancel = TRUE;
  // The routine is swapped out for null, so either this call or the driver gets it, not both. On
  // FALSE the Cancel flag stays set, and a driver can still see it when it next looks at the IRP.
  PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
  if (!routine) {
    IoReleaseCancelSpinLock(irql);
    return FALSE;
  }
  // The cancel routine is entered with the cancel lock held and must release it with this IRQL.
  // After the call only the local copy is used, since the routine may have completed the IRP.
  irp->CancelIrql = irql;
  routine(IoGetCurrentIrpStackLocation(irp)->DeviceObject, irp);
  if (KeGetCurrentIrql() != irql) Violation("cancel routine returned without releasing the cancel spin lock");
  return TRUE;
}

// ---------------------------------------------------------------------------
// Remove locks
// ---------------------------------------------------------------------------
VOID IoInitializeRemoveLockEx(PIO_REMOVE_LOCK lock, ULONG allocateTag, ULONG, ULONG, ULONG removeLockSize) {
  if (removeLockSize != sizeof(IO_REMOVE_LOCK)) Violation("IoInitializeRemoveLockEx with a foreign lock size");
  lock->Removed = FALSE;
  // The lock starts with a hold of its own, which keeps the count above zero until removal. One
  // request in flight plus the removing caller makes 3. IoReleaseRemoveLockAndWaitEx takes off 2
  // and waits, and the last release brings 0 and sets the event.
  lock->IoCount = 1;
  lock->Tag = allocateTag;
  KeInitializeEvent(&lock->RemoveEvent, NotificationEvent, FALSE);
}

NTSTATUS IoAcquireRemoveLockEx(PIO_REMOVE_LOCK lock, PVOID, const char*, ULONG, ULONG) {
  // Counted before Removed is tested, so a remover that is subtracting at the same moment sees
  // this hold. If removal has begun, the hold is given back, and that may be the decrement which
  // reaches zero and has to wake the remover.
  InterlockedIncrement(&lock->IoCount);
  if (lock->Removed) {
    if (InterlockedDecrement(&lock->IoCount) == 0) KeSetEvent(&lock->RemoveEvent, 0, FALSE);
    return STATUS_DELETE_PENDING;
  }
  return STATUS_SUCCESS;
}

VOID IoReleaseRemoveLockEx(PIO_REMOVE_LOCK lock, PVOID, ULONG) {
  LONG left = InterlockedDecrement(&lock->IoCount);
  if (left < 0) Violation("remove lock released more often than acquired");
  if (left == 0) KeSetEvent(&lock->RemoveEvent, 0, FALSE);
}

VOID IoReleaseRemoveLockAndWaitEx(PIO_REMOVE_LOCK lock, PVOID, ULONG) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) Violation("IoReleaseRemoveLockAndWait at IRQL %u", KeGetCurrentIrql());
  // Set before the holds are dropped, so that later acquires are refused and the count can fall to
  // zero.
  lock->Removed = TRUE;
  InterlockedDecrement(&lock->IoCount);  // the caller's own hold
  // This drops the hold from IoInitializeRemoveLockEx. A result of zero means nobody else is
  // inside, and the wait is skipped.
  if (InterlockedDecrement(&lock->IoCount) > 0)
    KeWaitForSingleObject(&lock->RemoveEvent, Executive, KernelMode, FALSE, nullptr);
}

// ---------------------------------------------------------------------------
// Power manager
// ---------------------------------------------------------------------------
POWER_STATE PoSetPowerState(PDEVICE_OBJECT deviceObject, POWER_STATE_TYPE type, POWER_STATE state) {
  POWER_STATE previous;
  previous.DeviceState = PowerDeviceUnspecified;
  if (type != DevicePowerState) return previous;
  std::lock_guard<std::mutex> lock(gIoMutex);
  DeviceRecord* pdo = RecordOf(Bottom(deviceObject));
  previous.DeviceState = static_cast<DEVICE_POWER_STATE>(pdo->reportedPower);
  pdo->reportedPower = state.DeviceState;
  return previous;
}

// Sends a device power IRP from the top of the stack, so the requesting driver sees it pass
// through its own dispatch routine. The real outcome arrives only through completionFunction. When
// STATUS_INSUFFICIENT_RESOURCES is returned, no IRP was sent and the callback does not run.
NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT deviceObject, UCHAR minorFunction, POWER_STATE powerState,
                           PREQUEST_POWER_COMPLETE completionFunction, PVOID context, PIRP* irp) {
  if (KeGetCurrentIrql() > DISPATCH_LEVEL) Violation("PoRequestPowerIrp at IRQL %u", KeGetCurrentIrql());
  if (ShouldFail(ks::Fault::PowerIrp)) return STATUS_INSUFFICIENT_RESOURCES;
  PDEVICE_OBJECT top = Top(Bottom(deviceObject));
  // One reference is enough because nobody waits here. The completion drops it, and the IRP may be
  // gone before IofCallDriver returns.
  IrpRecord* rec = AllocateIrp(top->StackSize, 1);
  PIO_STACK_LOCATION s = FirstLocation(rec);
  s->MajorFunction = IRP_MJ_POWER;
  s->MinorFunction = minorFunction;
  s->Parameters.Power.Type = DevicePowerState;
  s->Parameters.Power.State = powerState;
  rec->irp.IoStatus.Status = STATUS_NOT_SUPPORTED;
  rec->onTop = [deviceObject, minorFunction, powerState, completionFunction, context](IrpRecord* r) {
    if (completionFunction) completionFunction(deviceObject, minorFunction, powerState, context, &r->irp.IoStatus);
    Release(r);
  };
  // Stored before the send, because the IRP can reach the driver, and even complete, inside the
  // call below.
  if (irp) *irp = &rec->irp;
  IofCallDriver(top, &rec->irp);
  return STATUS_PENDING;
}

NTSTATUS PoCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp) { return IofCallDriver(deviceObject, irp); }

// Does nothing, because no power IRPs are queued here: PoCallDriver passes each one straight to
// the next driver.
VOID PoStartNextPowerIrp(PIRP) {}

// ---------------------------------------------------------------------------
// The machine: physical devices, drivers, Plug and Play
// ---------------------------------------------------------------------------
namespace ks {

// Unlike IoCreateDevice, this neither links the device into its driver's list nor counts it in
// gCounters.deviceObjects.
_DEVICE_OBJECT* CreatePhysicalDevice(const PciFunction& function) {
  auto* rec = new DeviceRecord();
  memset(&rec->object, 0, sizeof rec->object);
  rec->object.Type = 3;
  rec->object.Size = sizeof(DEVICE_OBJECT);
  rec->object.DriverObject = BusDriver();
  rec->object.StackSize = 1;
  rec->object.DeviceType = FILE_DEVICE_UNKNOWN;
  rec->physical = true;
  rec->function = function;
  // One resource list, raw and translated alike: memory windows in order,
  // then the interrupt.
  ULONG count = static_cast<ULONG>(function.bars.size()) + (function.hasInterrupt ? 1 : 0);
  // The list structure ends in an array declared with one descriptor, so the size is taken up to
  // that array plus the descriptors needed, and at least one. Rounding up to 64-bit words also
  // keeps the list 8-byte aligned: 44 bytes become 6 words.
  size_t bytes = offsetof(CM_RESOURCE_LIST, List[0].PartialResourceList.PartialDescriptors) +
                 sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR) * (count ? count : 1);
  rec->resources.assign((bytes + 7) / 8, 0);
  auto* list = reinterpret_cast<PCM_RESOURCE_LIST>(rec->resources.data());
  list->Count = 1;
  list->List[0].InterfaceType = PCIBus;
  list->List[0].PartialResourceList.Version = 1;
  list->List[0].PartialResourceList.Revision = 1;
  list->List[0].PartialResourceList.Count = count;
  PCM_PARTIAL_RESOURCE_DESCRIPTOR d = list->List[0].PartialResourceList.PartialDescriptors;
  for (const MemoryBar& bar : function.bars) {
    d->Type = CmResourceTypeMemory;
    d->ShareDisposition = CmResourceShareDeviceExclusive;
    d->Flags = CM_RESOURCE_MEMORY_READ_WRITE;
    d->u.Memory.Start.QuadPart = static_cast<LONGLONG>(bar.physical);
    d->u.Memory.Length = bar.length;
    d++;
  }
  if (function.hasInterrupt) {
    d->Type = CmResourceTypeInterrupt;
    d->ShareDisposition = function.shared ? CmResourceShareShared : CmResourceShareDeviceExclusive;
    d->Flags = function.latched ? CM_RESOURCE_INTERRUPT_LATCHED : CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE;
    d->u.Interrupt.Level = function.level;
    d->u.Interrupt.Group = 0;
    d->u.Interrupt.Vector = function.vector;
    d->u.Interrupt.Affinity = function.affinity;
  }
  // The record enters the set only when it is fully filled in, so a concurrent lookup cannot see a
  // half-built device.
  std::lock_guard<std::mutex> lock(gIoMutex);
  gPhysical.insert(rec);
  return &rec->object;
}

void DeletePhysicalDevice(_DEVICE_OBJECT* physicalDevice) {
  DeviceRecord* rec = RecordOf(physicalDevice);
  if (physicalDevice->AttachedDevice) Violation("physical device deleted with a device still attached to it");
  std::lock_guard<std::mutex> lock(gIoMutex);
  for (auto it = gInterfaces.begin(); it != gInterfaces.end();)
    it = it->physical == rec ? gInterfaces.erase(it) : it + 1;
  gPhysical.erase(rec);
  delete rec;
}

_DRIVER_OBJECT* LoadDriver(DriverEntryRoutine entry, const wchar_t* name, long* status) {
  auto* driver = new DRIVER_OBJECT();
  memset(driver, 0, sizeof *driver);
  driver->Type = 4;
  driver->Size = sizeof(DRIVER_OBJECT);
  driver->DriverExtension = new DRIVER_EXTENSION();
  driver->DriverExtension->DriverObject = driver;
  driver->DriverExtension->AddDevice = nullptr;
  // RtlInitUnicodeString stores the pointer and copies nothing, so the name must stay valid as
  // long as the driver object is used.
  RtlInitUnicodeString(&driver->DriverName, name);
  // Filled before the entry routine runs, so a major function the driver does not set completes
  // with STATUS_INVALID_DEVICE_REQUEST instead of calling through null.
  for (auto& f : driver->MajorFunction) f = InvalidDeviceRequest;
  UNICODE_STRING registryPath;
  RtlInitUnicodeString(&registryPath, L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Halvexx64");
  long result = entry(driver, &registryPath);
  if (status) *status = result;
  // A failed entry routine gets no DriverUnload call. The objects are freed and the caller gets
  // null, with the reason in *status if it asked for one.
  if (!NT_SUCCESS(result)) {
    delete driver->DriverExtension;
    delete driver;
    return nullptr;
  }
  return driver;
}

void UnloadDriver(_DRIVER_OBJECT* driver) {
  if (driver->DeviceObject) Violation("driver unloaded with device objects left");
  if (driver->DriverUnload) driver->DriverUnload(driver);
  delete driver->DriverExtension;
  delete driver;
}

long AddDevice(_DRIVER_OBJECT* driver, _DEVICE_OBJECT* physicalDevice) {
  if (!driver->DriverExtension->AddDevice) return STATUS_NOT_SUPPORTED;
  return driver->DriverExtension->AddDevice(driver, physicalDevice);
}

long SendPnp(_DEVICE_OBJECT* physicalDevice, uint8_t minorFunction) {
  PDEVICE_OBJECT top = Top(physicalDevice);
  IrpRecord* rec = AllocateIrp(top->StackSize, 2);
  PIO_STACK_LOCATION s = FirstLocation(rec);
  s->MajorFunction = IRP_MJ_PNP;
  s->MinorFunction = minorFunction;
  if (minorFunction == IRP_MN_START_DEVICE) {
    auto* list = reinterpret_cast<PCM_RESOURCE_LIST>(RecordOf(physicalDevice)->resources.data());
    s->Parameters.StartDevice.AllocatedResources = list;
    s->Parameters.StartDevice.AllocatedResourcesTranslated = list;
  }
  // The starting value shows whether any driver handled the request. If it comes back unchanged,
  // nobody claimed it.
  rec->irp.IoStatus.Status = STATUS_NOT_SUPPORTED;
  NTSTATUS status = CallAndWait(top, rec);
  Release(rec);
  return status;
}

long SetSystemPower(_DEVICE_OBJECT* physicalDevice, int systemState) {
  PDEVICE_OBJECT top = Top(physicalDevice);
  IrpRecord* rec = AllocateIrp(top->StackSize, 2);
  PIO_STACK_LOCATION s = FirstLocation(rec);
  s->MajorFunction = IRP_MJ_POWER;
  s->MinorFunction = IRP_MN_SET_POWER;
  s->Parameters.Power.Type = SystemPowerState;
  s->Parameters.Power.State.SystemState = static_cast<SYSTEM_POWER_STATE>(systemState);
  // Only the working state is sent as no action. Any other value of systemState is sent as a sleep
  // transition.
  s->Parameters.Power.ShutdownType = systemState == PowerSystemWorking ? PowerActionNone : PowerActionSleep;
  rec->irp.IoStatus.Status = STATUS_NOT_SUPPORTED;
  NTSTATUS status = CallAndWait(top, rec);
  Release(rec);
  return status;
}

int ReportedDevicePowerState(_DEVICE_OBJECT* physicalDevice) {
  std::lock_guard<std::mutex> lock(gIoMutex);
  return RecordOf(physicalDevice)->reportedPower;
}

_DEVICE_OBJECT* TopOfStack(_DEVICE_OBJECT* physicalDevice) { return Top(physicalDevice); }

// ---------------------------------------------------------------------------
// Device-I/O front end
// ---------------------------------------------------------------------------
struct File {
  FILE_OBJECT object;
  PDEVICE_OBJECT physical;
  bool closed = false;
  // Requests sent but not yet completed. The close request waits until this is zero and the handle
  // is closed.
  size_t outstanding = 0;
  std::vector<std::pair<IrpRecord*, const void*>> pending;  // IRP and the request state it feeds
};

// Held by shared pointer from both the Request and the completion callback, so a completion that
// arrives after the Request is gone still has valid memory to write to.
struct Request::State {
  std::mutex m;
  std::condition_variable cv;
  bool issued = false;
  bool done = false;
  long status = STATUS_PENDING;
  uint64_t information = 0;
  std::function<void(long, uint64_t)> onComplete;
};

namespace {

std::mutex gFileMutex;  // guards every File's outstanding count, pending list and closed flag
size_t gOpenFiles = 0;
std::condition_variable gFilesClosedCv;  // told when gOpenFiles falls to 0

void SendClose(File* file) {
  PDEVICE_OBJECT top = Top(file->physical);
  IrpRecord* rec = AllocateIrp(top->StackSize, 2);
  PIO_STACK_LOCATION s = FirstLocation(rec);
  s->MajorFunction = IRP_MJ_CLOSE;
  s->FileObject = &file->object;
  CallAndWait(top, rec);
  Release(rec);
  {
    // Counted down only after the close request has been waited for, so WaitUntilFileObjectsClosed
    // does not report success while a driver is still handling it.
    std::lock_guard<std::mutex> lock(gFileMutex);
    if (--gOpenFiles == 0) gFilesClosedCv.notify_all();
  }
  delete file;
}

// Completion of a front-end request has left the file: close it when the
// handle is gone and this was the last request.
void RequestLeft(File* file, IrpRecord* rec) {
  bool closeNow = false;
  {
    std::lock_guard<std::mutex> lock(gFileMutex);
    for (auto it = file->pending.begin(); it != file->pending.end(); ++it)
      if (it->first == rec) {
        file->pending.erase(it);
        break;
      }
    file->outstanding--;
    // Decided under the same lock CloseDevice uses, so exactly one side sends the close. If
    // CloseDevice finds one request outstanding, it leaves, and the completion that brings the
    // count to 0 closes. If the count is already 0, CloseDevice does it.
    closeNow = file->closed && file->outstanding == 0;
  }
  // The completing thread may be at DISPATCH_LEVEL: close on a worker.
  if (closeNow) StartDetachedThreadOrDie([file] { SendClose(file); }, "a close request");
}

}  // namespace

std::vector<std::wstring> EnumerateInterfaces(const void* interfaceClassGuid) {
  std::vector<std::wstring> links;
  std::lock_guard<std::mutex> lock(gIoMutex);
  for (auto& i : gInterfaces)
    if (i.enabled && !memcmp(i.classId, interfaceClassGuid, 16)) links.push_back(i.link);
  return links;
}

long OpenDevice(const std::wstring& interfacePath, uint32_t access, File** file) {
  DeviceRecord* physical = nullptr;
  {
    std::lock_guard<std::mutex> lock(gIoMutex);
    for (auto& i : gInterfaces)
      if (i.link == interfacePath && i.enabled) physical = i.physical;
  }
  // Unknown and disabled interfaces give the same error.
  if (!physical) return static_cast<long>(0xC0000034);  // STATUS_OBJECT_NAME_NOT_FOUND
  auto* f = new File();
  memset(&f->object, 0, sizeof f->object);
  f->object.Type = 5;
  f->object.Size = sizeof(FILE_OBJECT);
  f->object.DeviceObject = &physical->object;
  f->object.ReadAccess = (access & kAccessRead) != 0;
  f->object.WriteAccess = (access & kAccessWrite) != 0;
  f->physical = &physical->object;
  IO_SECURITY_CONTEXT security{};
  security.DesiredAccess = ((access & kAccessRead) ? 0x80000000UL : 0) | ((access & kAccessWrite) ? 0x40000000UL : 0);
  PDEVICE_OBJECT top = Top(f->physical);
  IrpRecord* rec = AllocateIrp(top->StackSize, 2);
  PIO_STACK_LOCATION s = FirstLocation(rec);
  s->MajorFunction = IRP_MJ_CREATE;
  s->FileObject = &f->object;
  s->Parameters.Create.SecurityContext = &security;
  rec->irp.Tail.Overlay.OriginalFileObject = &f->object;
  NTSTATUS status = CallAndWait(top, rec);
  Release(rec);
  // A failed create leaves no open file: no cleanup or close request follows, and gOpenFiles is
  // not raised.
  if (!NT_SUCCESS(status)) {
    delete f;
    return status;
  }
  {
    std::lock_guard<std::mutex> lock(gFileMutex);
    gOpenFiles++;
  }
  *file = f;
  return status;
}

// Sends cleanup at once, even with requests outstanding, which gives the driver the chance to
// finish them. The close follows here or from the last completion. The caller must not use the
// file afterwards, since it may already be deleted.
void CloseDevice(File* file) {
  PDEVICE_OBJECT top = Top(file->physical);
  IrpRecord* rec = AllocateIrp(top->StackSize, 2);
  PIO_STACK_LOCATION s = FirstLocation(rec);
  s->MajorFunction = IRP_MJ_CLEANUP;
  s->FileObject = &file->object;
  CallAndWait(top, rec);
  Release(rec);
  bool closeNow;
  {
    std::lock_guard<std::mutex> lock(gFileMutex);
    file->closed = true;
    closeNow = file->outstanding == 0;
  }
  if (closeNow) SendClose(file);
}

size_t OpenFileObjects() {
  std::lock_guard<std::mutex> lock(gFileMutex);
  return gOpenFiles;
}

bool WaitUntilFileObjectsClosed(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(gFileMutex);
  return gFilesClosedCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return gOpenFiles == 0; });
}

Request::Request() : state(std::make_shared<State>()) {}

Request::~Request() {
  std::lock_guard<std::mutex> lock(state->m);
  // Only a request that was issued and has not completed counts. One that was never used, or has
  // finished, may be destroyed freely.
  if (state->issued && !state->done) ReportViolation("an overlapped request was destroyed while outstanding");
}

bool Request::Done() const {
  std::lock_guard<std::mutex> lock(state->m);
  return state->done;
}

bool Request::Wait(uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(state->m);
  return state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->done; });
}

long Request::Status() const {
  std::lock_guard<std::mutex> lock(state->m);
  return state->status;
}

uint64_t Request::Information() const {
  std::lock_guard<std::mutex> lock(state->m);
  return state->information;
}

// Takes effect only if set before the completion copies it. Set later, it is not called for that
// request, though it stays for the next use of the same Request.
void Request::OnComplete(std::function<void(long, uint64_t)> callback) {
  std::lock_guard<std::mutex> lock(state->m);
  state->onComplete = std::move(callback);
}

long DeviceIoControl(File* file, uint32_t controlCode, const void* input, uint32_t inputLength, void* output,
                     uint32_t outputLength, Request* overlapped, uint32_t* returned) {
  // A synchronous call uses this private request, so both kinds of call share the same completion
  // and waiting code.
  Request local;
  Request* request = overlapped ? overlapped : &local;
  std::shared_ptr<Request::State> state = request->state;
  {
    std::lock_guard<std::mutex> lock(state->m);
    if (state->issued && !state->done) ReportViolation("an overlapped request was reused while outstanding");
    state->issued = true;
    state->done = false;
    state->status = STATUS_PENDING;
    state->information = 0;
  }
  // The low two bits choose how buffers travel: 0 copies both ways through a system buffer, 3
  // hands over the caller's own pointers, and 1 and 2 copy the input and describe the output with
  // an MDL. A code ending in hex 7, for example, gives 7 & 3 = 3.
  const uint32_t method = controlCode & 3;
  PDEVICE_OBJECT top = Top(file->physical);
  IrpRecord* rec = AllocateIrp(top->StackSize, 2);
  IRP& irp = rec->irp;
  PIO_STACK_LOCATION s = FirstLocation(rec);
  s->MajorFunction = IRP_MJ_DEVICE_CONTROL;
  s->FileObject = &file->object;
  s->Parameters.DeviceIoControl.IoControlCode = controlCode;
  s->Parameters.DeviceIoControl.InputBufferLength = inputLength;
  s->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
  irp.RequestorMode = UserMode;
  irp.Tail.Overlay.OriginalFileObject = &file->object;
  irp.IoStatus.Status = STATUS_SUCCESS;
  irp.IoStatus.Information = 0;
  void* systemBuffer = nullptr;
  PMDL mdl = nullptr;
  if (method == 3) {
    s->Parameters.DeviceIoControl.Type3InputBuffer = const_cast<void*>(input);
    irp.UserBuffer = output;
  } else {
    // With method 0, input and output share one buffer, so it must hold the larger: 8 bytes in and
    // 32 out give 32, of which the last 24 start as zero. With methods 1 and 2 it carries the
    // input only.
    uint32_t bytes = method == 0 ? std::max(inputLength, outputLength) : inputLength;
    if (bytes) {
      systemBuffer = malloc(bytes);
      memset(systemBuffer, 0, bytes);
      if (input && inputLength) memcpy(systemBuffer, input, inputLength);
    }
    irp.AssociatedIrp.SystemBuffer = systemBuffer;
    if (method != 0 && output && outputLength) {
      mdl = new MDL();
      memset(mdl, 0, sizeof *mdl);
      // Splits the address into page and offset. With 4 KB pages, output at 0x12345 gives StartVa
      // 0x12000 and ByteOffset 0x345.
      mdl->StartVa = reinterpret_cast<PVOID>(reinterpret_cast<uintptr_t>(output) & ~uintptr_t(PAGE_SIZE - 1));
      mdl->ByteOffset = BYTE_OFFSET(output);
      mdl->ByteCount = outputLength;
      irp.MdlAddress = mdl;
    }
  }
  {
    // Registered before the send, because the driver may complete inside IofCallDriver, and
    // RequestLeft then has to find the entry and count it down.
    std::lock_guard<std::mutex> lock(gFileMutex);
    file->outstanding++;
    file->pending.emplace_back(rec, state.get());
  }
  rec->onTop = [file, state, method, output, outputLength, systemBuffer, mdl](IrpRecord* r) {
    NTSTATUS status = r->irp.IoStatus.Status;
    ULONG_PTR information = r->irp.IoStatus.Information;
    // The top two bits are the severity, and 3 means error. A warning such as 0x80000005 gives 2
    // and its data is still copied out, while 0xC0000001 gives 3 and leaves the output untouched.
    if (method == 0 && (static_cast<ULONG>(status) >> 30) != 3 && output && information) {
      if (information > outputLength) {
        ReportViolation("a buffered request completed with more information than its output buffer holds");
        information = outputLength;
      }
      memcpy(output, systemBuffer, information);
    }
    free(systemBuffer);
    delete mdl;
    // Comes before the request is marked done, so a caller that waits and then closes the handle
    // finds this request already out of the count. The file must not be used below this point,
    // since a worker may be deleting it.
    RequestLeft(file, r);
    std::function<void(long, uint64_t)> notify;
    {
      std::lock_guard<std::mutex> lock(state->m);
      state->done = true;
      state->status = status;
      state->information = information;
      // Copied under the lock and called after it is released, because the callback may ask the
      // Request for its status, which takes the same mutex.
      notify = state->onComplete;
      state->cv.notify_all();
    }
    if (notify) notify(status, information);
    SignalDone(r);
    Release(r);
  };
  NTSTATUS dispatched = IofCallDriver(top, &irp);
  // Any value but STATUS_PENDING promises that the request has already completed with that same
  // status. Both halves of the promise are checked here.
  if (dispatched != STATUS_PENDING) {
    std::unique_lock<std::mutex> lock(state->m);
    if (!state->done) {
      lock.unlock();
      Violation("device control 0x%x returned 0x%lx without completing the request", controlCode, dispatched);
    } else if (state->status != dispatched) {
      long completed = state->status;
      lock.unlock();
      Violation("device control 0x%x returned 0x%lx but completed with 0x%lx", controlCode, dispatched, completed);
    }
  }
  Release(rec);
  // The result comes later through the Request, and *returned is not written.
  if (overlapped && dispatched == STATUS_PENDING) return STATUS_PENDING;
  if (!request->Wait(60000)) {
    Violation("device control 0x%x not completed within 60 s", controlCode);
    return STATUS_TIMEOUT;
  }
  if (returned) *returned = static_cast<uint32_t>(request->Information());
  // An overlapped call gets here only when the driver finished at once, so its dispatch value is
  // the answer. A synchronous call may have waited, so it takes the final status from the request.
  return overlapped ? dispatched : request->Status();
}

// A null request selects everything pending on the file. True means that at least one matching
// request was found, not that it was cancelled, since it may complete normally or have no cancel
// routine.
bool CancelIo(File* file, Request* request) {
  std::vector<IrpRecord*> targets;
  {
    std::lock_guard<std::mutex> lock(gFileMutex);
    for (auto& [rec, state] : file->pending)
      if (!request || state == request->state.get()) {
        // Taken while the entry is still in the pending list. Completion removes the entry under
        // this lock before it drops its own reference, so the record is alive here and stays so
        // until the Release below.
        rec->references++;
        targets.push_back(rec);
      }
  }
  // Done without gFileMutex, because a cancel routine may complete the IRP on this thread, and
  // RequestLeft then locks that mutex itself.
  for (IrpRecord* rec : targets) {
    IoCancelIrp(&rec->irp);
    Release(rec);
  }
  return !targets.empty();
}

}  // namespace ks
