// Halvexx64 driver entry, AddDevice and the dispatch routines for create,
// close, cleanup, device control, Plug and Play and power: the device object's
// life from AddDevice to removal and the one-client-at-a-time open.
#include "halvexdevice.h"

const GUID GUID_DEVINTERFACE_HALVEX = {
    HALVEX_INTERFACE_CLASS.Data1,
    HALVEX_INTERFACE_CLASS.Data2,
    HALVEX_INTERFACE_CLASS.Data3,
    {HALVEX_INTERFACE_CLASS.Data4[0], HALVEX_INTERFACE_CLASS.Data4[1], HALVEX_INTERFACE_CLASS.Data4[2],
     HALVEX_INTERFACE_CLASS.Data4[3], HALVEX_INTERFACE_CLASS.Data4[4], HALVEX_INTERFACE_CLASS.Data4[5],
     HALVEX_INTERFACE_CLASS.Data4[6], HALVEX_INTERFACE_CLASS.Data4[7]}};

namespace {

HalvexDeviceExtension* ExtensionOf(PDEVICE_OBJECT device) {
  return static_cast<HalvexDeviceExtension*>(device->DeviceExtension);
}

NTSTATUS Complete(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

void SetPnpState(HalvexDeviceExtension* ext, LONG state) {
  ext->PreviousPnpState = ext->PnpState;
  ext->PnpState = state;
}

void ReportDevicePower(HalvexDeviceExtension* ext, DEVICE_POWER_STATE state) {
  POWER_STATE power;
  power.DeviceState = state;
  PoSetPowerState(ext->DeviceObject, DevicePowerState, power);
}

// Skips this device's stack location and hands the request down.
NTSTATUS PassDown(HalvexDeviceExtension* ext, PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(ext->LowerDeviceObject, irp);
}

NTSTATUS ForwardCompletion(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// Sends the request down and waits until the lower drivers have finished
// with it; the caller completes it.
NTSTATUS ForwardAndWait(HalvexDeviceExtension* ext, PIRP irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, ForwardCompletion, &done, TRUE, TRUE, TRUE);
  NTSTATUS status = IoCallDriver(ext->LowerDeviceObject, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = irp->IoStatus.Status;
  }
  return status;
}

void DeleteStreams(HalvexDeviceExtension* ext) {
  for (ULONG i = 0; i < HALVEX_STREAM_COUNT; i++) HalvexDeleteStream(&ext->Streams[i]);
}

// Surprise removal: the card is gone. Switches the receiver off while the
// registers are still mapped, closes the hardware gate and waits for the
// handlers still running, then lets the resources go.
void SurpriseRemove(HalvexDeviceExtension* ext) {
  SwitchReceiverPower(ext, FALSE);
  {
    HalvexMutexGuard device(&ext->DeviceMutex);
    // Also when the switch-off was refused (machine not in its working state):
    // nothing may stay queued on hardware that has gone.
    StopAllStreams(ext);
    ext->Powered = 0;
    ext->Configured = 0;
    HalvexMutexGuard state(&ext->StateMutex);
    ext->Flags &= ~HALVEX_FLAG_PRESENT;
    ext->Flags |= HALVEX_FLAG_SURPRISE_REMOVED;
  }
  if (NT_SUCCESS(IoAcquireRemoveLock(&ext->HardwareLock, ext))) IoReleaseRemoveLockAndWait(&ext->HardwareLock, ext);
  SetPnpState(ext, HALVEX_PNP_SURPRISE_REMOVED);
  ext->Ops.HwReleaseResources(ext);
}

// Query-stop and query-remove are refused while a handle is open: the
// hardware would go away under it.
NTSTATUS QueryGoingAway(HalvexDeviceExtension* ext, PIRP irp, LONG pendingState) {
  bool open;
  {
    HalvexMutexGuard lock(&ext->StateMutex);
    open = (ext->Flags & HALVEX_FLAG_OPEN) != 0;
    if (!open) SetPnpState(ext, pendingState);
  }
  if (open) return Complete(irp, STATUS_DEVICE_BUSY);
  irp->IoStatus.Status = STATUS_SUCCESS;
  return PassDown(ext, irp);
}

// --- power ------------------------------------------------------------------------
struct PowerContext {  // 16 bytes of non-paged pool
  HalvexDeviceExtension* Extension;
  PIRP SystemIrp;
};
static_assert(sizeof(PowerContext) == 16);

VOID DevicePowerDone(PDEVICE_OBJECT, UCHAR, POWER_STATE state, PVOID context, PIO_STATUS_BLOCK ioStatus) {
  auto* power = static_cast<PowerContext*>(context);
  HalvexDeviceExtension* ext = power->Extension;
  PIRP systemIrp = power->SystemIrp;
  if (NT_SUCCESS(ioStatus->Status) && state.DeviceState == PowerDeviceD0 && ext->DevicePowerState != PowerDeviceD0) {
    {
      HalvexMutexGuard lock(&ext->DeviceMutex);
      ext->Ops.HwReinitBridge(ext, TRUE);
      ext->DevicePowerState = PowerDeviceD0;
    }
    ReportDevicePower(ext, PowerDeviceD0);
  }
  systemIrp->IoStatus.Status = ioStatus->Status;
  PoStartNextPowerIrp(systemIrp);
  IoCompleteRequest(systemIrp, IO_NO_INCREMENT);
  ExFreePool(power);
  IoReleaseRemoveLock(&ext->RemoveLock, systemIrp);
}

NTSTATUS SystemPowerDone(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* ext = static_cast<HalvexDeviceExtension*>(context);
  if (irp->PendingReturned) IoMarkIrpPending(irp);
  if (!NT_SUCCESS(irp->IoStatus.Status)) {
    PoStartNextPowerIrp(irp);
    IoReleaseRemoveLock(&ext->RemoveLock, irp);
    return STATUS_SUCCESS;  // let completion continue
  }
  SYSTEM_POWER_STATE systemState = IoGetCurrentIrpStackLocation(irp)->Parameters.Power.State.SystemState;
  auto* power = static_cast<PowerContext*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(PowerContext), HALVEX_POOL_TAG));
  NTSTATUS status = STATUS_INSUFFICIENT_RESOURCES;
  if (power) {
    power->Extension = ext;
    power->SystemIrp = irp;
    POWER_STATE device;
    device.DeviceState = systemState == PowerSystemWorking ? PowerDeviceD0 : PowerDeviceD3;
    status = PoRequestPowerIrp(ext->LowerDeviceObject, IRP_MN_SET_POWER, device, DevicePowerDone, power, nullptr);
    if (status == STATUS_PENDING) return STATUS_MORE_PROCESSING_REQUIRED;
    ExFreePool(power);
  }
  PoStartNextPowerIrp(irp);
  irp->IoStatus.Status = status;
  IoReleaseRemoveLock(&ext->RemoveLock, irp);
  return status;
}

}  // namespace

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING) {
  driverObject->DriverUnload = HalvexUnload;
  driverObject->MajorFunction[IRP_MJ_CREATE] = HalvexDispatchCreate;
  driverObject->MajorFunction[IRP_MJ_CLOSE] = HalvexDispatchClose;
  driverObject->MajorFunction[IRP_MJ_DEVICE_CONTROL] = HalvexDispatchDeviceControl;
  driverObject->MajorFunction[IRP_MJ_CLEANUP] = HalvexDispatchCleanup;
  driverObject->MajorFunction[IRP_MJ_POWER] = HalvexDispatchPower;
  driverObject->MajorFunction[IRP_MJ_PNP] = HalvexDispatchPnp;
  driverObject->DriverExtension->AddDevice = HalvexAddDevice;
  return STATUS_SUCCESS;
}

// Everything is released at removal.
VOID HalvexUnload(PDRIVER_OBJECT) {}

NTSTATUS HalvexAddDevice(PDRIVER_OBJECT driverObject, PDEVICE_OBJECT physicalDevice) {
  GUID busType;
  ULONG length = 0;
  NTSTATUS status = IoGetDeviceProperty(physicalDevice, DevicePropertyBusTypeGuid, sizeof busType, &busType, &length);
  if (!NT_SUCCESS(status)) return status;
  if (!IsEqualGUID(busType, GUID_BUS_TYPE_PCI)) return STATUS_UNSUCCESSFUL;

  PDEVICE_OBJECT device;
  status = IoCreateDevice(driverObject, sizeof(HalvexDeviceExtension), nullptr, FILE_DEVICE_UNKNOWN, 0, TRUE, &device);
  if (!NT_SUCCESS(status)) return status;

  auto* ext = ExtensionOf(device);
  RtlZeroMemory(ext, sizeof *ext);
  ext->DriverObject = driverObject;
  ext->PhysicalDeviceObject = physicalDevice;
  ext->DeviceObject = device;
  device->Flags |= DO_DIRECT_IO | DO_POWER_PAGABLE;
  ext->PnpState = ext->PreviousPnpState = HALVEX_PNP_ADDED;
  ext->Flags = HALVEX_FLAG_PRESENT;
  ext->SystemPowerState = PowerSystemWorking;
  ext->DevicePowerState = PowerDeviceD0;
  IoInitializeRemoveLock(&ext->RemoveLock, HALVEX_POOL_TAG, 0, 0);
  IoInitializeRemoveLock(&ext->HardwareLock, HALVEX_POOL_TAG, 0, 0);
  KeInitializeMutex(&ext->DeviceMutex, 0);
  KeInitializeMutex(&ext->StateMutex, 0);
  KeInitializeEvent(&ext->MonitorStopEvent, NotificationEvent, FALSE);
  KeInitializeSpinLock(&ext->NotificationLock);
  for (ULONG i = 0; i < HALVEX_STREAM_COUNT; i++) HalvexInitializeStream(&ext->Streams[i], i);

  ext->InterfaceType = HALVEX_INTERFACE_TYPE_PCIE;
  HalvexFillHardwareOps(&ext->Ops);
  for (ULONG i = 0; i < HALVEX_STREAM_COUNT; i++) HalvexInitializeDmaChannel(&ext->DmaChannels[i], i);
  KeInitializeDpc(&ext->Dpc, HalvexDpc, ext);

  ext->LowerDeviceObject = IoAttachDeviceToDeviceStack(device, physicalDevice);
  if (!ext->LowerDeviceObject) {
    DeleteStreams(ext);
    IoDeleteDevice(device);
    return STATUS_DEVICE_REMOVED;
  }
  status = IoRegisterDeviceInterface(physicalDevice, &GUID_DEVINTERFACE_HALVEX, nullptr, &ext->InterfaceName);
  if (!NT_SUCCESS(status)) {
    IoDetachDevice(ext->LowerDeviceObject);
    DeleteStreams(ext);
    IoDeleteDevice(device);
    return status;
  }
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

NTSTATUS HalvexDispatchPnp(PDEVICE_OBJECT deviceObject, PIRP irp) {
  HalvexDeviceExtension* ext = ExtensionOf(deviceObject);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  NTSTATUS status = IoAcquireRemoveLock(&ext->RemoveLock, irp);
  if (!NT_SUCCESS(status)) return Complete(irp, status);

  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
      status = ForwardAndWait(ext, irp);
      if (NT_SUCCESS(status)) {
        ext->DevicePowerState = PowerDeviceD0;
        ReportDevicePower(ext, PowerDeviceD0);
        status = ext->Ops.HwStartDevice(ext, stack);
        if (NT_SUCCESS(status)) {
          IoSetDeviceInterfaceState(&ext->InterfaceName, TRUE);
          SetPnpState(ext, HALVEX_PNP_STARTED);
        }
      }
      Complete(irp, status);
      break;

    case IRP_MN_QUERY_REMOVE_DEVICE:
      status = QueryGoingAway(ext, irp, HALVEX_PNP_REMOVE_PENDING);
      break;

    case IRP_MN_REMOVE_DEVICE: {
      IoReleaseRemoveLockAndWait(&ext->RemoveLock, irp);
      IoSetDeviceInterfaceState(&ext->InterfaceName, FALSE);
      if (!(ext->Flags & HALVEX_FLAG_SURPRISE_REMOVED)) {
        // Normally off already (the handle was closed before the query);
        // the hardware is never left running when its resources go.
        SwitchReceiverPower(ext, FALSE);
        ext->Ops.HwReleaseResources(ext);
      }
      DeleteStreams(ext);
      SetPnpState(ext, HALVEX_PNP_REMOVED);
      irp->IoStatus.Status = STATUS_SUCCESS;
      PDEVICE_OBJECT lower = ext->LowerDeviceObject;
      status = PassDown(ext, irp);
      IoDetachDevice(lower);
      RtlFreeUnicodeString(&ext->InterfaceName);
      IoDeleteDevice(deviceObject);
      return status;
    }

    case IRP_MN_CANCEL_REMOVE_DEVICE:
      status = ForwardAndWait(ext, irp);
      if (NT_SUCCESS(status) && ext->PnpState == HALVEX_PNP_REMOVE_PENDING) ext->PnpState = ext->PreviousPnpState;
      Complete(irp, status);
      break;

    case IRP_MN_STOP_DEVICE:
      ext->Ops.HwStopDevice(ext);
      SetPnpState(ext, HALVEX_PNP_STOPPED);
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(ext, irp);
      break;

    case IRP_MN_QUERY_STOP_DEVICE:
      status = QueryGoingAway(ext, irp, HALVEX_PNP_STOP_PENDING);
      break;

    case IRP_MN_CANCEL_STOP_DEVICE:
      status = ForwardAndWait(ext, irp);
      if (NT_SUCCESS(status) && ext->PnpState == HALVEX_PNP_STOP_PENDING) ext->PnpState = ext->PreviousPnpState;
      Complete(irp, status);
      break;

    case IRP_MN_QUERY_CAPABILITIES:
      status = Complete(irp, ForwardAndWait(ext, irp));
      break;

    case IRP_MN_SURPRISE_REMOVAL:
      SurpriseRemove(ext);
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(ext, irp);
      break;

    default:
      status = PassDown(ext, irp);
      break;
  }
  IoReleaseRemoveLock(&ext->RemoveLock, irp);
  return status;
}

NTSTATUS HalvexDispatchPower(PDEVICE_OBJECT deviceObject, PIRP irp) {
  HalvexDeviceExtension* ext = ExtensionOf(deviceObject);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (!NT_SUCCESS(IoAcquireRemoveLock(&ext->RemoveLock, irp))) {
    PoStartNextPowerIrp(irp);
    return Complete(irp, STATUS_DELETE_PENDING);
  }
  if (stack->MinorFunction != IRP_MN_SET_POWER || stack->Parameters.Power.Type != SystemPowerState ||
      ext->PnpState == HALVEX_PNP_ADDED) {
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    NTSTATUS status = PoCallDriver(ext->LowerDeviceObject, irp);
    IoReleaseRemoveLock(&ext->RemoveLock, irp);
    return status;
  }

  SYSTEM_POWER_STATE systemState = stack->Parameters.Power.State.SystemState;
  if (systemState > PowerSystemWorking) {
    // Going to sleep: the receiver goes off through the normal path (streams
    // stopped, Powered and Configured cleared), before the machine leaves its
    // working state and power switching is refused.
    {
      HalvexMutexGuard lock(&ext->DeviceMutex);
      SwitchReceiverPower(ext, FALSE);
      ext->SystemPowerState = systemState;
    }
    if (ext->DevicePowerState == PowerDeviceD0) {
      ext->DevicePowerState = PowerDeviceD3;
      ReportDevicePower(ext, PowerDeviceD3);
    }
  } else {
    ext->SystemPowerState = systemState;
  }

  IoMarkIrpPending(irp);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, SystemPowerDone, ext, TRUE, TRUE, TRUE);
  PoCallDriver(ext->LowerDeviceObject, irp);
  return STATUS_PENDING;
}

NTSTATUS HalvexDispatchCreate(PDEVICE_OBJECT deviceObject, PIRP irp) {
  HalvexDeviceExtension* ext = ExtensionOf(deviceObject);
  irp->IoStatus.Information = 0;
  NTSTATUS status = IoAcquireRemoveLock(&ext->RemoveLock, irp);
  if (!NT_SUCCESS(status)) return Complete(irp, status);

  {
    HalvexMutexGuard lock(&ext->StateMutex);
    if (ext->Flags & HALVEX_FLAG_OPEN) status = STATUS_DEVICE_BUSY;
    else if (!(ext->Flags & HALVEX_FLAG_PRESENT) || ext->PnpState == HALVEX_PNP_REMOVE_PENDING)
      status = STATUS_DELETE_PENDING;
    else if (ext->PnpState != HALVEX_PNP_STARTED)  // stop pending or stopped: no hardware to talk to
      status = STATUS_DEVICE_BUSY;
    else ext->Flags |= HALVEX_FLAG_OPEN;
  }

  if (NT_SUCCESS(status)) {
    status = StartMonitorThread(ext);
    if (!NT_SUCCESS(status)) {
      HalvexMutexGuard lock(&ext->StateMutex);
      ext->Flags &= ~HALVEX_FLAG_OPEN;
    }
  }
  Complete(irp, status);
  IoReleaseRemoveLock(&ext->RemoveLock, irp);
  return status;
}

NTSTATUS HalvexDispatchCleanup(PDEVICE_OBJECT deviceObject, PIRP irp) {
  HalvexDeviceExtension* ext = ExtensionOf(deviceObject);
  irp->IoStatus.Information = 0;
  NTSTATUS status = IoAcquireRemoveLock(&ext->RemoveLock, irp);
  if (!NT_SUCCESS(status)) return Complete(irp, status);
  CleanupDevice(ext);
  Complete(irp, STATUS_SUCCESS);
  IoReleaseRemoveLock(&ext->RemoveLock, irp);
  return STATUS_SUCCESS;
}

NTSTATUS HalvexDispatchClose(PDEVICE_OBJECT deviceObject, PIRP irp) {
  HalvexDeviceExtension* ext = ExtensionOf(deviceObject);
  irp->IoStatus.Information = 0;
  NTSTATUS status = IoAcquireRemoveLock(&ext->RemoveLock, irp);
  if (!NT_SUCCESS(status)) return Complete(irp, status);
  {
    HalvexMutexGuard lock(&ext->StateMutex);
    ext->Flags &= ~HALVEX_FLAG_OPEN;
  }
  Complete(irp, STATUS_SUCCESS);
  IoReleaseRemoveLock(&ext->RemoveLock, irp);
  return STATUS_SUCCESS;
}

NTSTATUS HalvexDispatchDeviceControl(PDEVICE_OBJECT deviceObject, PIRP irp) {
  HalvexDeviceExtension* ext = ExtensionOf(deviceObject);
  NTSTATUS status = IoAcquireRemoveLock(&ext->RemoveLock, irp);
  if (!NT_SUCCESS(status)) {
    irp->IoStatus.Information = 0;
    return Complete(irp, status);
  }
  // After surprise removal the registers are gone: every code fails with the
  // removal status instead of reaching a handler.
  status = IoAcquireRemoveLock(&ext->HardwareLock, irp);
  if (!NT_SUCCESS(status)) {
    irp->IoStatus.Information = 0;
    Complete(irp, status);
  } else {
    status = HalvexHandleControl(ext, irp);
    IoReleaseRemoveLock(&ext->HardwareLock, irp);
  }
  IoReleaseRemoveLock(&ext->RemoveLock, irp);
  return status;
}
