// Halvexx64 control codes: the table that routes each code to its handler,
// the handlers, receiver power switching, the pending notification and the
// temperature monitor thread that completes it.
#include "halvexdevice.h"
#include "halvexregs.h"

namespace {

// Shared refusal status for requests that arrive in the wrong state. The usual case is an
// unconfigured FPGA, but ChainProbe returns it for the opposite reason, when the receiver is
// powered.
constexpr NTSTATUS kNotReady = STATUS_POWER_STATE_INVALID;  // not configured / not powered / wrong power state

// One request as a handler sees it.
struct Request {
  // Filled once per request by HalvexHandleControl and passed by reference. Handlers check
  // inLength and outLength themselves before they use In, Out or buffer, because neither helper
  // checks a length.
  HalvexDeviceExtension* ext;
  PIRP irp;
  ULONG code;
  ULONG inLength;
  ULONG outLength;
  // Input and output share this one block, so a handler has to take its input out before it writes
  // a result. LoadFpga and the EEPROM codes move their bulk data through the request's MDL
  // instead.
  PVOID buffer;  // system buffer: input, then output of buffered codes

  // Copies the input out by value, so the result does not depend on the buffer's alignment and
  // stays valid after Out overwrites the same memory. The caller must first have checked that
  // inLength covers sizeof(T).
  template <typename T>
  T In() const {
    T value;
    RtlCopyMemory(&value, buffer, sizeof value);
    return value;
  }
  // Writes the result over the input and sets Information, which tells the I/O manager how many
  // bytes of a buffered request to copy back to the caller. The handler must have matched
  // outLength to sizeof(T) before this.
  template <typename T>
  NTSTATUS Out(const T& value) {
    RtlCopyMemory(buffer, &value, sizeof value);
    irp->IoStatus.Information = sizeof value;
    return STATUS_SUCCESS;
  }
  // The unit a first/second DDC1 stream code addresses.
  ULONG Unit() const { return code >= IOCTL_HALVEX_START_DDC1_2 ? 1 : 0; }
};

// For requests completed outside the normal return path of HalvexHandleControl. The request must
// not be touched after IoCompleteRequest, so the status returned is the argument and is not read
// back from the IRP.
NTSTATUS CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

// The start handlers and the word setters call this with the device mutex held, so the answer
// still holds when they act on it.
bool StreamRunning(HalvexDeviceExtension* ext, ULONG stream) { return ext->Streams[stream].Running != 0; }

// --- the pending notification ------------------------------------------------------
// Takes the pending notification away from its cancel routine: the request
// to complete, or NULL when there is none or its cancel routine already runs
// (and completes it).
PIRP TakePendingNotification(HalvexDeviceExtension* ext) {
  // The slot is emptied under the lock whatever happens next, so two callers cannot both get the
  // same request. A caller that receives a non-null IRP owns it and must complete it.
  KIRQL irql;
  KeAcquireSpinLock(&ext->NotificationLock, &irql);
  PIRP irp = ext->PendingNotification;
  ext->PendingNotification = nullptr;
  // IoSetCancelRoutine swaps the pointer atomically. A null old value means cancellation has
  // already claimed the routine, so NotificationCancel will complete the request and completing it
  // here as well would be a double completion.
  if (irp && !IoSetCancelRoutine(irp, nullptr)) irp = nullptr;
  KeReleaseSpinLock(&ext->NotificationLock, irql);
  return irp;
}

// Runs when the I/O manager cancels the waiting request. It competes with TakePendingNotification
// and WaitNotification, and whichever side removes the cancel routine from the IRP completes it.
VOID NotificationCancel(PDEVICE_OBJECT deviceObject, PIRP irp) {
  // The I/O manager enters a cancel routine holding the system-wide cancel spin lock. It is
  // released first, so that it is not held while waiting for NotificationLock or during
  // completion.
  IoReleaseCancelSpinLock(irp->CancelIrql);
  auto* ext = static_cast<HalvexDeviceExtension*>(deviceObject->DeviceExtension);
  KIRQL irql;
  KeAcquireSpinLock(&ext->NotificationLock, &irql);
  // The slot is compared before clearing because TakePendingNotification may have emptied it
  // already and a newer request may have been stored since. That newer request must stay in place.
  if (ext->PendingNotification == irp) ext->PendingNotification = nullptr;
  KeReleaseSpinLock(&ext->NotificationLock, irql);
  CompleteIrp(irp, STATUS_CANCELLED, 0);
}

// --- handlers --------------------------------------------------------------------
// Each returns the request's status; STATUS_PENDING when the request stays
// with the driver (completed later by the DPC, the monitor or cancellation).
typedef NTSTATUS Handler(Request& r);

// Output lengths are matched exactly here and in the other fixed-size queries: a larger buffer is
// refused just as a smaller one is.
NTSTATUS GetInterfaceVersion(Request& r) {
  if (r.outLength != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  return r.Out<ULONG>(HALVEX_INTERFACE_VERSION);
}

NTSTATUS GetInterfaceType(Request& r) {
  if (r.outLength != 1) return STATUS_INVALID_PARAMETER;
  return r.Out<UCHAR>(r.ext->InterfaceType);
}

NTSTATUS GetDeviceInfo(Request& r) {
  if (r.outLength != sizeof(HalvexDriverDeviceInfo)) return STATUS_INVALID_PARAMETER;
  auto* info = static_cast<HalvexDriverDeviceInfo*>(r.buffer);
  // An EEPROM write fills its range before reading it back: copy the image
  // and the serial number only between writes.
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  // The record is built directly in the system buffer, so Out is not used and Information is set
  // by hand below.
  info->InterfaceType = r.ext->InterfaceType;
  RtlCopyMemory(info->SerialNumber, r.ext->SerialNumber, sizeof info->SerialNumber);
  info->Terminator = 0;
  RtlCopyMemory(info->EEPROM, r.ext->EepromImage, sizeof info->EEPROM);
  r.irp->IoStatus.Information = sizeof(HalvexDriverDeviceInfo);
  return STATUS_SUCCESS;
}

// Reports the device's present flag as all ones or zero. It does not look at Powered, so it does
// not follow SetPower.
NTSTATUS GetPower(Request& r) {
  if (r.outLength != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  return r.Out<ULONG>((r.ext->Flags & HALVEX_FLAG_PRESENT) ? 0xFFFFFFFF : 0);
}

// Any nonzero value means on. No lock is taken here because SwitchReceiverPower takes the device
// mutex itself.
NTSTATUS SetPower(Request& r) {
  if (r.inLength != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  return SwitchReceiverPower(r.ext, r.In<ULONG>() != 0);
}

NTSTATUS LoadFpga(Request& r) {
  // The image comes in the data buffer; its length is the output length. The
  // upload holds the device mutex for its whole length, so it is bounded.
  if (r.outLength == 0 || !r.irp->MdlAddress || r.outLength > HalvexRegs::kFpgaImageMaxBytes)
    return STATUS_INVALID_PARAMETER;
  // The mapping can fail when system address space is short and then gives null. This is settled
  // before the mutex is taken and before the streams are stopped, so a failed mapping leaves a
  // running receiver undisturbed.
  auto* image = static_cast<const UCHAR*>(
      MmGetSystemAddressForMdlSafe(r.irp->MdlAddress, NormalPagePriority | MdlMappingNoExecute));
  if (!image) return STATUS_INSUFFICIENT_RESOURCES;
  // StopAllStreams takes the same mutex again on this thread, so the device mutex has to remain
  // recursive.
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  // Only power is required here, not Configured, because a successful upload is what sets
  // Configured.
  if (!r.ext->Powered) return kNotReady;
  // The upload resets the FPGA logic and its DMA engine with it: requests of
  // streams still running would never complete.
  StopAllStreams(r.ext);
  NTSTATUS status = r.ext->Ops.HwLoadFpga(r.ext, image, r.outLength);
  if (NT_SUCCESS(status)) {
    // Configured is set before the wait below, but the mutex is still held, so handlers that test
    // the flag under the mutex cannot reach the FPGA until the settling time is over.
    r.ext->Configured = 1;
    LARGE_INTEGER settle;
    // A negative due time is relative and counts 100 ns units: 50 * 10000 is 500000 units, which
    // is 50 ms.
    settle.QuadPart = -50 * 10000LL;  // 50 ms for the FPGA logic to come up
    KeDelayExecutionThread(KernelMode, FALSE, &settle);
  } else {
    r.ext->Configured = 0;  // a failed upload leaves the FPGA held in reset, not configured
  }
  return status;
}

// Codes that pass one value to one operation while the FPGA is configured.
NTSTATUS SetNoiseBlanker(Request& r) {
  // The pattern of the setters: check the length without the lock, then take the mutex, then test
  // the state. Testing the state before locking would let a power-off or a failed upload slip in
  // before the hardware call.
  if (r.inLength != sizeof(USHORT)) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured) return kNotReady;
  return r.ext->Ops.HwSetNoiseBlanker(r.ext, r.In<USHORT>());
}

// Serves two control codes from the table. The request's code picks which of the two hardware
// operations receives the value.
NTSTATUS WriteControl(Request& r) {
  if (r.inLength != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured) return kNotReady;
  ULONG value = r.In<ULONG>();
  return r.code == IOCTL_HALVEX_WRITE_CONTROL ? r.ext->Ops.HwWriteControl(r.ext, value)
                                              : r.ext->Ops.HwWriteControl2(r.ext, value);
}

// Checks an EEPROM request and maps its data buffer. Offset and Length are
// added in 32 bits: a 16-bit sum would wrap past the 8192-byte bound.
NTSTATUS EepromRange(Request& r, HalvexEEPROMRequest& range, UCHAR** data) {
  // The request record travels in the system buffer while the EEPROM bytes travel in the MDL, so
  // both lengths are checked: the input against the record and the output length against
  // range.Length.
  if (r.inLength != sizeof(HalvexEEPROMRequest)) return STATUS_INVALID_PARAMETER;
  range = r.In<HalvexEEPROMRequest>();
  // A range may end exactly at the bound: offset 8190 with length 2 sums to 8192 and passes, while
  // length 3 gives 8193 and is refused. A zero length is refused too.
  if (range.Length == 0 || ULONG(range.Offset) + ULONG(range.Length) > HALVEX_EEPROM_SIZE ||
      !r.irp->MdlAddress || r.outLength != range.Length)
    return STATUS_INVALID_PARAMETER;
  *data = static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(r.irp->MdlAddress, NormalPagePriority | MdlMappingNoExecute));
  // On success the pointer is the caller's locked memory mapped into system space, and EepromRange
  // leaves range and data ready for use. On failure the caller must use neither.
  return *data ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS ReadEeprom(Request& r) {
  HalvexEEPROMRequest range;
  UCHAR* data;
  NTSTATUS status = EepromRange(r, range, &data);
  if (!NT_SUCCESS(status)) return status;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  // Served from the cached image, with no hardware access. The mutex keeps the copy from seeing a
  // range that WriteEepromLocked has filled but not yet read back.
  RtlCopyMemory(data, r.ext->EepromImage + range.Offset, range.Length);
  r.irp->IoStatus.Information = range.Length;
  return STATUS_SUCCESS;
}

// Builds the wanted contents in image, writes only the requested range, then reads that range back
// into the cached image and compares. The caller holds the device mutex and supplies image as
// HALVEX_EEPROM_SIZE bytes of scratch.
NTSTATUS WriteEepromLocked(HalvexDeviceExtension* ext, const HalvexEEPROMRequest& range, const UCHAR* data,
                           UCHAR* image) {
  // Starting from the whole cached image lets the fixed fields below be patched at their absolute
  // offsets, whether or not the requested range covers them.
  RtlCopyMemory(image, ext->EepromImage, HALVEX_EEPROM_SIZE);
  RtlCopyMemory(image + range.Offset, data, range.Length);
  // The driver's own fields win over what the caller sent.
  image[1] = 6;
  // Patched fields reach the hardware only where the range overlaps them. A write of 16 bytes at
  // offset 0 carries the serial number in bytes 8 to 15 whatever the caller sent there, and a
  // write at offset 100 sends none of these fields.
  RtlCopyMemory(image + 8, ext->SerialNumber, 8);
  if (ext->ControllerPresent) {
    // Stored low byte first: a version of 0x0102 puts 0x02 in byte 4 and 0x01 in byte 5.
    image[4] = static_cast<UCHAR>(ext->ControllerVersion & 0xFF);
    image[5] = static_cast<UCHAR>(ext->ControllerVersion >> 8);
  }
  NTSTATUS status = ext->Ops.HwWriteEeprom(ext, range.Offset, image + range.Offset, range.Length);
  if (!NT_SUCCESS(status)) return status;
  // Clears the old contents out of the cached range before the read-back, so that stale bytes left
  // there by a read that delivered nothing cannot pass for a verified write.
  RtlFillMemory(ext->EepromImage + range.Offset, range.Length, 0x7F);
  status = ext->Ops.HwReadEeprom(ext, range.Offset, ext->EepromImage + range.Offset, range.Length);
  if (!NT_SUCCESS(status)) return status;
  // RtlCompareMemory returns the number of leading bytes that match, so a result equal to Length
  // means the whole range was read back as written.
  if (RtlCompareMemory(ext->EepromImage + range.Offset, image + range.Offset, range.Length) != range.Length)
    return STATUS_UNEXPECTED_IO_ERROR;
  return STATUS_SUCCESS;
}

NTSTATUS WriteEeprom(Request& r) {
  HalvexEEPROMRequest range;
  UCHAR* data;
  NTSTATUS status = EepromRange(r, range, &data);
  if (!NT_SUCCESS(status)) return status;
  // The 8192-byte scratch image comes from the pool because a kernel stack is too small for it. It
  // is allocated before the mutex is taken.
  auto* image = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPoolNx, HALVEX_EEPROM_SIZE, HALVEX_POOL_TAG));
  if (!image) return STATUS_INSUFFICIENT_RESOURCES;
  {
    // The inner block ends the lock's scope, so the mutex is released before the scratch image is
    // freed.
    HalvexMutexGuard lock(&r.ext->DeviceMutex);
    status = WriteEepromLocked(r.ext, range, data, image);
  }
  ExFreePool(image);
  return status;
}

NTSTATUS WriteSerialNumber(Request& r) {
  if (r.inLength != 8) return STATUS_INVALID_PARAMETER;
  CHAR serial[8];
  // The eight characters carry no terminator, so they are copied by length and not treated as a
  // string.
  RtlCopyMemory(serial, r.buffer, 8);
  if (!HalvexSerialNumberValid(serial)) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  NTSTATUS status = r.ext->Ops.HwWriteSerialNumber(r.ext, serial);
  // The hardware is written first and the cached copies follow only on success. Both copies must
  // change together: WriteEepromLocked patches its image from SerialNumber, so a stale value there
  // would be written back over the new one.
  if (NT_SUCCESS(status)) {
    RtlCopyMemory(r.ext->EepromImage + 8, serial, 8);
    RtlCopyMemory(r.ext->SerialNumber, serial, 8);
    r.ext->SerialTerminator = 0;
  }
  return status;
}

NTSTATUS GetAdcPeak(Request& r) {
  if (r.outLength != sizeof(USHORT)) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured) return kNotReady;
  // The hardware operation fills a local value, and Out runs only on success, so a failed read
  // returns the status and no data.
  USHORT peak = 0;
  NTSTATUS status = r.ext->Ops.HwGetAdcPeak(r.ext, &peak);
  return NT_SUCCESS(status) ? r.Out(peak) : status;
}

NTSTATUS GetTemperature(Request& r) {
  if (r.outLength != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  ULONG temperature = 0;
  NTSTATUS status = r.ext->Ops.HwGetTemperature(r.ext, &temperature);
  return NT_SUCCESS(status) ? r.Out(temperature) : status;
}

NTSTATUS GetDeviceState(Request& r) {
  if (r.outLength != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  ULONG state = 0;
  NTSTATUS status = r.ext->Ops.HwGetDeviceState(r.ext, &state);
  if (!NT_SUCCESS(status)) return status;
  // The overheat flag is kept by the driver and merged into the hardware's state word. The monitor
  // thread powers the receiver off and sets the flag under this mutex, so the flag is not sampled
  // between those two steps.
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (r.ext->Overheat) state |= HALVEX_DEVICE_STATE_OVERHEAT;
  return r.Out(state);
}

// Parks the request until the monitor reports overheating, the device is cleaned up or the caller
// cancels. One request can wait at a time, and the device mutex serialises two callers that both
// find the slot empty.
NTSTATUS WaitNotification(Request& r) {
  HalvexDeviceExtension* ext = r.ext;
  PIRP irp = r.irp;
  HalvexMutexGuard lock(&ext->DeviceMutex);
  if (ext->PendingNotification) return HALVEX_STATUS_NOTIFICATION_PENDING;
  // The request is marked before it is stored, because another thread may complete it as soon as
  // the slot and the cancel routine are visible. From here on the handler must return
  // STATUS_PENDING.
  IoMarkIrpPending(irp);
  KIRQL irql;
  KeAcquireSpinLock(&ext->NotificationLock, &irql);
  ext->PendingNotification = irp;
  IoSetCancelRoutine(irp, NotificationCancel);
  // Catches a cancel that arrived before the routine was installed. If Cancel is set and the
  // routine can still be removed, nobody else will complete the request, so this handler does. If
  // the removal returns null, NotificationCancel is already on its way and will do it.
  bool cancelledAlready = irp->Cancel && IoSetCancelRoutine(irp, nullptr);
  if (cancelledAlready) ext->PendingNotification = nullptr;
  KeReleaseSpinLock(&ext->NotificationLock, irql);
  // Completed after the spin lock is released. The return value is still STATUS_PENDING, since the
  // IRP was marked pending and HalvexHandleControl must not complete it a second time.
  if (cancelledAlready) CompleteIrp(irp, STATUS_CANCELLED, 0);
  return STATUS_PENDING;
}

NTSTATUS StartIf(Request& r) {
  if (r.inLength != sizeof(USHORT)) return STATUS_INVALID_PARAMETER;
  USHORT period = r.In<USHORT>();
  // A zero period is refused before any lock or hardware access.
  if (period == 0) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured) return kNotReady;
  if (StreamRunning(r.ext, HALVEX_STREAM_IF)) return STATUS_DEVICE_BUSY;
  return r.ext->Ops.HwStartIf(r.ext, period);
}

NTSTATUS StopIf(Request& r) {
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  // Stopping with no configured FPGA skips the hardware and still succeeds, so a caller can stop
  // unconditionally.
  if (r.ext->Configured) r.ext->Ops.HwStopIf(r.ext);
  return STATUS_SUCCESS;
}

// Checks a stream configuration record and keeps its unit settings.
NTSTATUS TakeStreamConfig(Request& r, const HalvexDDCStreamConfig** config) {
  if (r.inLength != sizeof(HalvexDDCStreamConfig)) return STATUS_INVALID_PARAMETER;
  // The record is used in place: the pointer handed back refers to the system buffer and is valid
  // only until the request completes.
  auto* c = static_cast<const HalvexDDCStreamConfig*>(r.buffer);
  // The coefficient count is bounded here because the start operations receive it together with
  // the array pointer.
  if (c->CoefficientCount < 1 || c->CoefficientCount > HALVEX_DDC_MAX_COEFFICIENTS) return STATUS_INVALID_PARAMETER;
  *config = c;
  return STATUS_SUCCESS;
}

// Copies the settings into the extension, under the caller's device mutex. It runs before the
// start operations, which are passed only the coefficients and, for a DDC, the unit.
void KeepUnitSettings(HalvexDeviceExtension* ext, ULONG unit, const HalvexDDCStreamConfig* c, USHORT extraControl) {
  HalvexDdcUnitSettings& u = ext->DdcUnits[unit];
  // extraControl adds mode bits to the caller's control word: StartDdc passes 0, and StartWideband
  // passes the wide-band bit.
  u.Control = static_cast<USHORT>(c->ControlWord0 | extraControl);
  u.Word1 = c->ControlWord1;
  u.Word2 = c->ControlWord2;
  u.Word3 = c->ControlWord3;
  u.Word4 = c->ControlWord4;
  u.FrequencyWord = c->FrequencyWord;
  u.PhaseWord = c->PhaseWord;
}

NTSTATUS StartDdc(Request& r) {
  const HalvexDDCStreamConfig* c;
  NTSTATUS status = TakeStreamConfig(r, &c);
  if (!NT_SUCCESS(status)) return status;
  ULONG unit = r.Unit();
  ULONG stream = HALVEX_STREAM_DDC1_FIRST + unit;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured) return kNotReady;
  // The two DDC1 streams may run side by side, but neither may start while the wide-band stream
  // runs. StartWideband makes the matching check from its side.
  if (StreamRunning(r.ext, stream) || StreamRunning(r.ext, HALVEX_STREAM_WIDEBAND_READ)) return STATUS_DEVICE_BUSY;
  // The byte rate picks the second stream's transfer mode.
  r.ext->Streams[stream].BlockBytes = c->ByteRate;
  KeepUnitSettings(r.ext, unit, c, 0);
  return r.ext->Ops.HwStartDdc(r.ext, unit, c->Coefficients, c->CoefficientCount);
}

// A separate step from StartDdc with its own code. It requires a configured FPGA but does not test
// whether the stream is running.
NTSTATUS ArmDdc(Request& r) {
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured) return kNotReady;
  return r.ext->Ops.HwArmDdc(r.ext, r.Unit());
}

NTSTATUS StopDdc(Request& r) {
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  r.ext->Ops.HwStopDdc(r.ext, r.Unit());
  return STATUS_SUCCESS;
}

NTSTATUS SetDdcWord(Request& r) {
  if (r.inLength != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  ULONG unit = r.Unit();
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured || !StreamRunning(r.ext, HALVEX_STREAM_DDC1_FIRST + unit)) return kNotReady;
  // Folds a second-stream code onto its first-stream twin, so one comparison serves both units.
  // For unit 1 the offset is subtracted once, and for unit 0 the code stays as it is.
  ULONG base = r.code - unit * HALVEX_DDC1_STREAM2_OFFSET;
  if (base == IOCTL_HALVEX_SET_DDC1_FREQUENCY) {
    // The word is stored first because the hardware operation receives only the unit number, not
    // the value.
    r.ext->DdcUnits[unit].FrequencyWord = r.In<ULONG>();
    return r.ext->Ops.HwSetDdcFrequency(r.ext, unit);
  }
  r.ext->DdcUnits[unit].PhaseWord = r.In<ULONG>();
  return r.ext->Ops.HwSetDdcPhase(r.ext, unit);
}

// The counters are FPGA registers: like the ADC peak they are read only
// from a configured FPGA, not from the window of an unpowered card.
NTSTATUS GetDdcTimestamp(Request& r) {
  if (r.outLength != sizeof(ULONGLONG)) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured) return kNotReady;
  ULONG halves[2] = {0, 0};
  NTSTATUS status = r.ext->Ops.HwGetDdcTimestamp(r.ext, r.Unit(), halves);
  if (!NT_SUCCESS(status)) return status;
  // halves[0] is the low word and halves[1] the high one: halves of 2 and 1 give 0x100000002. The
  // cast before the shift matters, since shifting a 32-bit value by 32 is undefined.
  return r.Out<ULONGLONG>((ULONGLONG(halves[1]) << 32) | halves[0]);
}

NTSTATUS StartWideband(Request& r) {
  const HalvexDDCStreamConfig* c;
  NTSTATUS status = TakeStreamConfig(r, &c);
  if (!NT_SUCCESS(status)) return status;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured) return kNotReady;
  // Wide-band keeps its settings in unit 1, so it needs both DDC1 streams idle as well as no
  // wide-band stream of its own.
  if (StreamRunning(r.ext, HALVEX_STREAM_DDC1_FIRST) || StreamRunning(r.ext, HALVEX_STREAM_DDC1_SECOND) ||
      StreamRunning(r.ext, HALVEX_STREAM_WIDEBAND_READ))
    return STATUS_DEVICE_BUSY;
  r.ext->Streams[HALVEX_STREAM_WIDEBAND_READ].BlockBytes = c->ByteRate;
  KeepUnitSettings(r.ext, 1, c, HALVEX_DDC_CONTROL_WIDEBAND);
  return r.ext->Ops.HwStartWideband(r.ext, c->Coefficients, c->CoefficientCount);
}

NTSTATUS StopWideband(Request& r) {
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  r.ext->Ops.HwStopWideband(r.ext);
  return STATUS_SUCCESS;
}

NTSTATUS SetWidebandFrequency(Request& r) {
  if (r.inLength != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured || !StreamRunning(r.ext, HALVEX_STREAM_WIDEBAND_READ)) return kNotReady;
  // Kept in its own field and not in DdcUnits, and stored before the call, which takes no value
  // argument.
  r.ext->WidebandFrequency = r.In<ULONG>();
  return r.ext->Ops.HwSetWidebandFrequency(r.ext);
}

NTSTATUS StartOutput(Request& r) {
  // The mode is optional: an input of any length other than four bytes means mode 1. A four-byte
  // input has to hold 1 or 2, so a value of 3 is refused.
  ULONG mode = r.inLength == sizeof(ULONG) ? r.In<ULONG>() : 1;
  if (mode != 1 && mode != 2) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->Configured) return kNotReady;
  if (StreamRunning(r.ext, HALVEX_STREAM_OUTPUT)) return STATUS_DEVICE_BUSY;
  return r.ext->Ops.HwStartOutput(r.ext, mode);
}

NTSTATUS StopOutput(Request& r) {
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (r.ext->Configured) r.ext->Ops.HwStopOutput(r.ext);
  return STATUS_SUCCESS;
}

// The probe line is the controller's command-data line, and power switching
// rewrites the same output register: under the device mutex, so a power-on
// cannot land inside the probe's read-modify-write and be undone by it, and
// "switched off" still holds when the line is set or read.
NTSTATUS ChainProbe(Request& r) {
  bool set = r.code == IOCTL_HALVEX_SET_CHAIN_PROBE;
  // One handler serves both directions, so the length to check depends on the code: the input when
  // setting the line, the output when reading it.
  if ((set ? r.inLength : r.outLength) != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->ControllerExtended) return STATUS_NOT_SUPPORTED;
  // The state test is the reverse of the one in other handlers: the probe works only while the
  // receiver is switched off.
  if (r.ext->Powered) return kNotReady;
  if (set) return r.ext->Ops.HwSetChainProbe(r.ext, r.In<ULONG>());
  ULONG value = 0;
  NTSTATUS status = r.ext->Ops.HwGetChainProbe(r.ext, &value);
  return NT_SUCCESS(status) ? r.Out(value) : status;
}

NTSTATUS SetSyncConfig(Request& r) {
  if (r.inLength != sizeof(HalvexSyncConfig)) return STATUS_INVALID_PARAMETER;
  HalvexSyncConfig config = r.In<HalvexSyncConfig>();
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->ControllerExtended) return STATUS_NOT_SUPPORTED;
  // A controller without the extended functions is reported as unsupported before readiness is
  // tested, so the caller can tell a permanent refusal from one that configuring the FPGA would
  // lift.
  if (!r.ext->Configured) return kNotReady;
  return r.ext->Ops.HwSetSyncConfig(r.ext, config.Mode, config.Position);
}

NTSTATUS Trigger(Request& r) {
  if (r.inLength != 1) return STATUS_INVALID_PARAMETER;
  UCHAR position = r.In<UCHAR>();
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  if (!r.ext->ControllerExtended) return STATUS_NOT_SUPPORTED;
  if (!r.ext->Configured) return kNotReady;
  return r.ext->Ops.HwTrigger(r.ext, position);
}

NTSTATUS GetSyncStatus(Request& r) {
  if (r.outLength != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  // A capability query that touches no hardware, so it answers on an unconfigured receiver too.
  return r.Out<ULONG>(r.ext->SyncCapable ? 1 : 0);
}

// Flash transfers run under the device mutex (their busy waits share the
// bridge window with every other hardware operation) and in bounded pieces.
// The chip select is one bit the caller's sequence owns: it needs no mutex.
NTSTATUS SpiSelect(Request& r) {
  if (r.inLength != 1) return STATUS_INVALID_PARAMETER;
  if (!r.ext->FlashPresent) return STATUS_NOT_SUPPORTED;
  return r.ext->Ops.HwSpiSelect(r.ext, r.In<UCHAR>() != 0);
}

NTSTATUS SpiWrite(Request& r) {
  if (!r.ext->FlashPresent) return STATUS_NOT_SUPPORTED;
  // An empty transfer succeeds without touching the hardware, and the presence of the flash is
  // still checked first.
  if (r.inLength == 0 || !r.buffer) return STATUS_SUCCESS;
  if (r.inLength > HalvexRegs::kSpiMaxTransfer) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  return r.ext->Ops.HwSpiWrite(r.ext, static_cast<const UCHAR*>(r.buffer), r.inLength);
}

NTSTATUS SpiRead(Request& r) {
  if (!r.ext->FlashPresent) return STATUS_NOT_SUPPORTED;
  if (r.outLength == 0 || !r.buffer) return STATUS_SUCCESS;
  if (r.outLength > HalvexRegs::kSpiMaxTransfer) return STATUS_INVALID_PARAMETER;
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  NTSTATUS status = r.ext->Ops.HwSpiRead(r.ext, static_cast<UCHAR*>(r.buffer), r.outLength);
  // Information is set only on success and covers the whole requested length, since the data was
  // read straight into the system buffer.
  if (NT_SUCCESS(status)) r.irp->IoStatus.Information = r.outLength;
  return status;
}

NTSTATUS GetFpgaIds(Request& r) {
  if (r.outLength != 2 * sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
  if (!r.ext->FlashPresent) return STATUS_NOT_SUPPORTED;
  ULONG ids[2] = {0, 0};
  NTSTATUS status = r.ext->Ops.HwGetFpgaIds(r.ext, &ids[0], &ids[1]);
  if (!NT_SUCCESS(status)) return status;
  // Both identifiers go back in one eight-byte record, copied only after the operation has
  // succeeded.
  RtlCopyMemory(r.buffer, ids, sizeof ids);
  r.irp->IoStatus.Information = sizeof ids;
  return STATUS_SUCCESS;
}

NTSTATUS ResetHardware(Request& r) {
  HalvexMutexGuard lock(&r.ext->DeviceMutex);
  // With nothing configured there is nothing to restart, and the call succeeds. Configured is left
  // as it is after a reset.
  if (!r.ext->Configured) return STATUS_SUCCESS;
  StopAllStreams(r.ext);  // the restart resets the DMA engine, as an upload does
  return r.ext->Ops.HwResetFpga(r.ext);
}

// One stream block: queued to the stream's DMA channel, completed by the DPC
// with its full length, by the stream's stop or by cancellation.
NTSTATUS HandleStreamRequest(Request& r, ULONG index) {
  // Takes the stream's shared lock and not the device mutex, so several block requests can be
  // queued at once.
  HalvexStream* stream = &r.ext->Streams[index];
  // Normal kernel APCs must be disabled while an executive resource is held, or the thread could
  // be suspended while it owns the lock. Each exit therefore releases the resource first and then
  // leaves the region.
  KeEnterCriticalRegion();
  ExAcquireResourceSharedLite(&stream->ShareLock, TRUE);
  // Running is tested and the transfer started under one hold of the lock. This early return is
  // the only one that leaves completion to HalvexHandleControl, because the request has not been
  // marked pending yet.
  if (!stream->Running) {
    ExReleaseResourceLite(&stream->ShareLock);
    KeLeaveCriticalRegion();
    return STATUS_UNSUCCESSFUL;
  }
  IoMarkIrpPending(r.irp);
  // The extension and stream are attached before HwStartTransfer, because the request may
  // complete, or be cancelled, as soon as it is queued.
  r.irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_EXTENSION] = r.ext;
  r.irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_STREAM] = stream;
  NTSTATUS status = r.ext->Ops.HwStartTransfer(r.ext, stream, r.irp);
  ExReleaseResourceLite(&stream->ShareLock);
  KeLeaveCriticalRegion();
  // After a successful start the request may already be gone and must not be touched. A failed
  // start is completed here with its own status, and STATUS_PENDING is still returned because the
  // IRP was marked pending.
  if (!NT_SUCCESS(status)) CompleteIrp(r.irp, status, 0);
  return STATUS_PENDING;
}

NTSTATUS ReadIfStream(Request& r) { return HandleStreamRequest(r, HALVEX_STREAM_IF); }
NTSTATUS ReadDdcStream(Request& r) { return HandleStreamRequest(r, HALVEX_STREAM_DDC1_FIRST + r.Unit()); }
NTSTATUS ReadWidebandStream(Request& r) { return HandleStreamRequest(r, HALVEX_STREAM_WIDEBAND_READ); }
NTSTATUS WriteWidebandStream(Request& r) { return HandleStreamRequest(r, HALVEX_STREAM_WIDEBAND_WRITE); }
NTSTATUS WriteOutputStream(Request& r) { return HandleStreamRequest(r, HALVEX_STREAM_OUTPUT); }

// The control-code table. Codes that change what the card holds (FPGA and
// its restart, EEPROM, serial number, flash, control and noise-blanker
// registers) need a handle opened for writing; the code values stay
// any-access.
struct ControlCode {
  // HalvexHandleControl looks requests up by this value alone, so the order of the table has no
  // meaning but each code should appear once: with a duplicate, the later entry would win.
  ULONG code;
  Handler* handler;
  // Checked before the handler runs, so a handle without write access cannot reach a card-changing
  // handler even with a malformed request.
  bool writesCard;
};
constexpr ControlCode kControlCodes[] = {
    {IOCTL_HALVEX_GET_INTERFACE_VERSION, GetInterfaceVersion, false},
    {IOCTL_HALVEX_GET_INTERFACE_TYPE, GetInterfaceType, false},
    {IOCTL_HALVEX_GET_DEVICE_INFO, GetDeviceInfo, false},
    {IOCTL_HALVEX_GET_POWER, GetPower, false},
    {IOCTL_HALVEX_SET_POWER, SetPower, false},
    {IOCTL_HALVEX_LOAD_FPGA, LoadFpga, true},
    {IOCTL_HALVEX_SET_ADC_NOISE_BLANKER, SetNoiseBlanker, true},
    {IOCTL_HALVEX_WRITE_CONTROL, WriteControl, true},
    {IOCTL_HALVEX_READ_EEPROM, ReadEeprom, false},
    {IOCTL_HALVEX_WRITE_EEPROM, WriteEeprom, true},
    {IOCTL_HALVEX_WRITE_SERIAL_NUMBER, WriteSerialNumber, true},
    {IOCTL_HALVEX_GET_ADC_PEAK, GetAdcPeak, false},
    {IOCTL_HALVEX_GET_TEMPERATURE, GetTemperature, false},
    {IOCTL_HALVEX_GET_DEVICE_STATE, GetDeviceState, false},
    {IOCTL_HALVEX_WAIT_NOTIFICATION, WaitNotification, false},
    {IOCTL_HALVEX_WRITE_CONTROL2, WriteControl, true},
    {IOCTL_HALVEX_START_IF, StartIf, false},
    {IOCTL_HALVEX_STOP_IF, StopIf, false},
    {IOCTL_HALVEX_READ_IF_STREAM, ReadIfStream, false},
    {IOCTL_HALVEX_START_DDC1, StartDdc, false},
    {IOCTL_HALVEX_ARM_DDC1, ArmDdc, false},
    {IOCTL_HALVEX_STOP_DDC1, StopDdc, false},
    {IOCTL_HALVEX_SET_DDC1_FREQUENCY, SetDdcWord, false},
    {IOCTL_HALVEX_READ_DDC1_STREAM, ReadDdcStream, false},
    {IOCTL_HALVEX_SET_DDC1_PHASE, SetDdcWord, false},
    {IOCTL_HALVEX_GET_DDC1_TIMESTAMP, GetDdcTimestamp, false},
    {IOCTL_HALVEX_START_DDC1_2, StartDdc, false},
    {IOCTL_HALVEX_ARM_DDC1_2, ArmDdc, false},
    {IOCTL_HALVEX_STOP_DDC1_2, StopDdc, false},
    {IOCTL_HALVEX_SET_DDC1_FREQUENCY_2, SetDdcWord, false},
    {IOCTL_HALVEX_READ_DDC1_STREAM_2, ReadDdcStream, false},
    {IOCTL_HALVEX_SET_DDC1_PHASE_2, SetDdcWord, false},
    {IOCTL_HALVEX_GET_DDC1_TIMESTAMP_2, GetDdcTimestamp, false},
    {IOCTL_HALVEX_START_WIDEBAND, StartWideband, false},
    {IOCTL_HALVEX_STOP_WIDEBAND, StopWideband, false},
    {IOCTL_HALVEX_SET_WIDEBAND_FREQUENCY, SetWidebandFrequency, false},
    {IOCTL_HALVEX_READ_WIDEBAND_STREAM, ReadWidebandStream, false},
    {IOCTL_HALVEX_WRITE_WIDEBAND_STREAM, WriteWidebandStream, false},
    {IOCTL_HALVEX_START_OUTPUT, StartOutput, false},
    {IOCTL_HALVEX_STOP_OUTPUT, StopOutput, false},
    {IOCTL_HALVEX_WRITE_OUTPUT_STREAM, WriteOutputStream, false},
    {IOCTL_HALVEX_SET_CHAIN_PROBE, ChainProbe, false},
    {IOCTL_HALVEX_GET_CHAIN_PROBE, ChainProbe, false},
    {IOCTL_HALVEX_SET_SYNC_CONFIG, SetSyncConfig, false},
    {IOCTL_HALVEX_TRIGGER, Trigger, false},
    {IOCTL_HALVEX_GET_SYNC_STATUS, GetSyncStatus, false},
    {IOCTL_HALVEX_SPI_SELECT, SpiSelect, true},
    {IOCTL_HALVEX_SPI_WRITE, SpiWrite, true},
    {IOCTL_HALVEX_SPI_READ, SpiRead, true},
    {IOCTL_HALVEX_GET_FPGA_IDS, GetFpgaIds, false},
    {IOCTL_HALVEX_RESET_HARDWARE, ResetHardware, true},
};

}  // namespace

// Looks the code up, checks access, runs the handler and completes the request unless the handler
// answers STATUS_PENDING. In that case the IRP belongs to someone else and may already be freed,
// so nothing here touches it again.
NTSTATUS HalvexHandleControl(HalvexDeviceExtension* ext, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  Request r{ext,
            irp,
            stack->Parameters.DeviceIoControl.IoControlCode,
            stack->Parameters.DeviceIoControl.InputBufferLength,
            stack->Parameters.DeviceIoControl.OutputBufferLength,
            irp->AssociatedIrp.SystemBuffer};
  // Handlers that return data set Information themselves, so one that returns none reports zero
  // bytes on success.
  if (r.code != IOCTL_HALVEX_GET_POWER) irp->IoStatus.Information = 0;
  const ControlCode* entry = nullptr;
  for (const ControlCode& c : kControlCodes)
    if (c.code == r.code) entry = &c;
  NTSTATUS status;
  if (!entry) status = STATUS_INVALID_DEVICE_REQUEST;
  else if (entry->writesCard && !(stack->FileObject && stack->FileObject->WriteAccess)) status = STATUS_ACCESS_DENIED;
  else status = entry->handler(r);
  if (status != STATUS_PENDING) {
    // A failed request must report no output, even if the handler had set a length before it
    // failed.
    if (!NT_SUCCESS(status)) irp->IoStatus.Information = 0;
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
  }
  return status;
}

// --- receiver power, cleanup, the monitor ----------------------------------------------
NTSTATUS SwitchReceiverPower(HalvexDeviceExtension* ext, BOOLEAN on) {
  HalvexMutexGuard lock(&ext->DeviceMutex);
  if (ext->Flags & HALVEX_FLAG_SURPRISE_REMOVED) return STATUS_DELETE_PENDING;
  // Both enumerations grow towards deeper sleep, so anything above the working state or D0 refuses
  // the switch, in either direction.
  if (ext->SystemPowerState > PowerSystemWorking || ext->DevicePowerState > PowerDeviceD0) return kNotReady;
  // Both sides are reduced to true or false before comparing, so any nonzero value counts as on.
  // Asking for the present state succeeds and leaves the streams and the overheat flag alone.
  if ((ext->Powered != 0) == (on != 0)) return STATUS_SUCCESS;
  // Streams are stopped while the hardware still has power. If HwSetPower then fails, they stay
  // stopped and Powered keeps its old value.
  if (!on) StopAllStreams(ext);
  NTSTATUS status = ext->Ops.HwSetPower(ext, on);
  if (!NT_SUCCESS(status)) return status;
  ext->Powered = on ? 1 : 0;
  // Overheat survives the power-off that caused it, so GetDeviceState can report it until the next
  // successful power-on. Switching off drops Configured, so the FPGA needs a new upload after
  // power returns.
  if (on) ext->Overheat = 0;
  else ext->Configured = 0;
  return STATUS_SUCCESS;
}

VOID StopAllStreams(HalvexDeviceExtension* ext) {
  // Callers that hold the device mutex enter it again here. Each stop is issued without testing
  // Running, so the operations have to accept streams that are idle.
  HalvexMutexGuard lock(&ext->DeviceMutex);
  ext->Ops.HwStopIf(ext);
  ext->Ops.HwStopDdc(ext, 0);
  ext->Ops.HwStopDdc(ext, 1);
  ext->Ops.HwStopWideband(ext);
  ext->Ops.HwStopOutput(ext);
}

VOID CleanupDevice(HalvexDeviceExtension* ext) {
  // Must not be called with the device mutex held: the monitor thread takes that mutex in its
  // loop, and the wait for its exit below would then never end.
  SwitchReceiverPower(ext, FALSE);
  // A notification left pending would keep the file object, and with it the
  // open flag, alive after the handle is gone.
  if (PIRP irp = TakePendingNotification(ext)) CompleteIrp(irp, STATUS_CANCELLED, 0);
  if (ext->MonitorThread) {
    KeSetEvent(&ext->MonitorStopEvent, IO_NO_INCREMENT, FALSE);
    // Waits until the thread has really ended, since it uses the extension until then. The
    // reference taken in StartMonitorThread is dropped only after the wait.
    KeWaitForSingleObject(ext->MonitorThread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(ext->MonitorThread);
    ext->MonitorThread = nullptr;
  }
}

NTSTATUS StartMonitorThread(HalvexDeviceExtension* ext) {
  // CleanupDevice sets this event to end a thread. Clearing it first keeps a newly started monitor
  // from leaving on an old signal.
  KeClearEvent(&ext->MonitorStopEvent);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE handle;
  NTSTATUS status =
      PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, TemperatureMonitorThread, ext);
  if (!NT_SUCCESS(status)) return status;
  PVOID thread = nullptr;
  // The handle is exchanged for an object reference, so the thread object stays valid for the wait
  // in CleanupDevice after the handle is closed.
  ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, &thread, nullptr);
  ZwClose(handle);
  ext->MonitorThread = static_cast<PKTHREAD>(thread);
  // Priority 16 is the lowest of the real-time range, so ordinary threads do not hold the monitor
  // back.
  KeSetPriorityThread(ext->MonitorThread, 16);
  return STATUS_SUCCESS;
}

VOID TemperatureMonitorThread(PVOID context) {
  auto* ext = static_cast<HalvexDeviceExtension*>(context);
  ULONG hotReadings = 0;  // consecutive readings at or above the limit
  for (;;) {
    LARGE_INTEGER period;
    // Negative makes the timeout relative, so each pass starts a full period after the previous
    // one finished.
    period.QuadPart = -HALVEX_MONITOR_PERIOD;
    // One wait serves as both the pause and the stop signal. The test is for STATUS_SUCCESS
    // exactly, because the timeout status also counts as a success under NT_SUCCESS and would end
    // the thread after its first period.
    if (KeWaitForSingleObject(&ext->MonitorStopEvent, Executive, KernelMode, FALSE, &period) == STATUS_SUCCESS) break;
    // Declared inside the loop, so the mutex is released at the end of each pass and on continue,
    // and is never held during the wait.
    HalvexMutexGuard lock(&ext->DeviceMutex);
    if (!ext->Powered || (ext->Flags & HALVEX_FLAG_SURPRISE_REMOVED)) {
      // Readings from before a power-off do not count towards the next run.
      hotReadings = 0;
      continue;
    }
    ULONG temperature = 0;
    if (!NT_SUCCESS(ext->Ops.HwGetTemperature(ext, &temperature))) {
      // A temperature that cannot be read also switches the receiver off, but it neither sets
      // Overheat nor completes the notification.
      SwitchReceiverPower(ext, FALSE);
    } else if (temperature < HALVEX_OVERHEAT_DEGREES) {
      // One cooler reading starts the count again: hot, hot, cool, hot leaves it at 1, not 3.
      hotReadings = 0;
    } else if (++hotReadings >= HALVEX_OVERHEAT_READINGS) {
      SwitchReceiverPower(ext, FALSE);
      // Set after the switch-off and before the notification completes, so a caller woken by it
      // finds the overheat bit when it asks for the device state.
      ext->Overheat = 1;
      if (PIRP irp = TakePendingNotification(ext)) CompleteIrp(irp, STATUS_SUCCESS, 0);
      hotReadings = 0;
    }
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}
