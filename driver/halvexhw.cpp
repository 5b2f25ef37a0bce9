// The hardware operations of Halvexx64: mapping the card at start, bridge and
// controller set-up, receiver power, the passive-serial FPGA upload, EEPROM
// and configuration-flash access, and the DDC, IF, output and wide-band units.
#include "halvexhw.h"

#include "halvexdevice.h"
#include "halvexio.h"
#include "halvexregs.h"

namespace R = HalvexRegs;

namespace {

inline VOID BridgeSet(HXEXT* x, ULONG offset, ULONG bits) { BridgeWriteFlush(x, offset, BridgeRead(x, offset) | bits); }
inline VOID BridgeClear(HXEXT* x, ULONG offset, ULONG bits) { BridgeWriteFlush(x, offset, BridgeRead(x, offset) & ~bits); }
inline VOID StallMicros(ULONG us) { KeStallExecutionProcessor(us); }
VOID SleepMillis(ULONG ms) {
  LARGE_INTEGER interval;
  interval.QuadPart = -10000LL * ms;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

// Changes bits of interrupt configuration 0, which the interrupt routine reads.
VOID SetInterruptConfig0(HXEXT* x, ULONG set, ULONG clear) {
  KIRQL old = 0;
  if (x->Interrupt) old = KeAcquireInterruptSpinLock(x->Interrupt);
  BridgeWriteFlush(x, R::kIntConfig0, (BridgeRead(x, R::kIntConfig0) & ~clear) | set);
  if (x->Interrupt) KeReleaseInterruptSpinLock(x->Interrupt, old);
}

inline VOID SetLines(HXEXT* x, ULONG direction, ULONG outputEnable) {
  BridgeWriteFlush(x, R::kGpioOutputEnable, outputEnable);
  BridgeWriteFlush(x, R::kGpioDirection, direction);
}
inline ULONG ControllerValue(HXEXT* x) {
  return (BridgeRead(x, R::kGpioInput) >> R::kGpioValueShift) & R::kGpioValueMask;
}

VOID ReleaseHardware(HXEXT* x) {
  // Streams still running here (the receiver could not be switched off, as
  // in a removal during sleep) would keep descriptor buffers and requests.
  for (ULONG i = 0; i < HALVEX_STREAM_COUNT; ++i)
    if (x->Streams[i].Running && x->DmaAdapter && x->Interrupt && x->Bar0) StopStream(x, i);
  if (x->Interrupt) {
    // Quiet the card's interrupt and let a DPC in progress finish before the
    // interrupt object (whose lock the DPC takes) goes away.
    if (x->Bridge) SetInterruptConfig0(x, 0, 0xFFFFFFFF);
    KeRemoveQueueDpc(&x->Dpc);
    KeFlushQueuedDpcs();
    IO_DISCONNECT_INTERRUPT_PARAMETERS d = {};
    d.Version = CONNECT_FULLY_SPECIFIED;
    d.ConnectionContext.InterruptObject = x->Interrupt;
    IoDisconnectInterruptEx(&d);
    x->Interrupt = NULL;
  }
  if (x->DmaAdapter) {
    x->DmaAdapter->DmaOperations->PutDmaAdapter(x->DmaAdapter);
    x->DmaAdapter = NULL;
  }
  if (x->Bar0) {
    MmUnmapIoSpace(x->Bar0, x->Bar0Length);
    x->Bar0 = NULL;
    x->Bar0Length = 0;
  }
  if (x->Bridge) {
    MmUnmapIoSpace(x->Bridge, x->BridgeLength);
    x->Bridge = NULL;
    x->BridgeLength = 0;
  }
}

// --- bridge and controller ---------------------------------------------------------

VOID InitBridge(HXEXT* x) {
  BridgeWriteFlush(x, R::kGpioIntMaskSet, 0xFFFFFFFF);
  static const ULONG configs[] = {R::kIntConfig0, R::kIntConfig1, R::kIntConfig2, R::kIntConfig3};
  for (ULONG r : configs) BridgeWriteFlush(x, r, 0);
  BridgeClear(x, R::kSysConfig, R::kSysConfigResetHigh);
  BridgeClear(x, R::kSysConfig, R::kSysConfigResetLow);
  if ((BridgeRead(x, R::kClockControl) & R::kClockMask) != R::kClockExpected) {
    BridgeWriteFlush(x, R::kClockControl, R::kClockProgram);
    BridgeWriteFlush(x, R::kClockControl, R::kClockExpected);
    for (unsigned i = 0; i < R::kClockLockPolls; ++i) {
      if ((BridgeRead(x, R::kClockControl) & R::kClockLocked) == R::kClockLocked) break;
      StallMicros(R::kClockLockPollMicros);
    }
  }
  BridgeSet(x, R::kSysConfig, R::kSysConfigReset14);
  StallMicros(100);
  BridgeWriteFlush(x, R::kGpioIntType, R::kGpioFpgaIrq);
  BridgeWriteFlush(x, R::kGpioIntValue, R::kGpioFpgaIrq);
  (void)BridgeRead(x, R::kGpioIntStatus);
  BridgeWriteFlush(x, R::kGpioIntMaskSet, 0xFFFFFFFF);
}

BOOLEAN DetectController(HXEXT* x) {
  const ULONG lines = R::kGpioFpgaRun | R::kGpioCmdMode | R::kGpioSupplyEnable;
  BridgeWriteFlush(x, R::kGpioDirection, R::kGpioDirDetect);
  BridgeClear(x, R::kGpioOutput, lines);
  BridgeWriteFlush(x, R::kGpioOutputEnable, R::kGpioOeDetect);
  BridgeClear(x, R::kGpioOutput, lines);
  SleepMillis(5);
  (void)BridgeRead(x, R::kGpioInput);
  BridgeSet(x, R::kGpioOutput, R::kGpioCmdMode);
  SleepMillis(30);
  if (ControllerValue(x) == R::kControllerHello) {
    BridgeWriteFlush(x, R::kGpioDirection, R::kGpioDirFound);
    BridgeClear(x, R::kGpioOutput, R::kGpioCmdClock | R::kGpioCmdData);
    BridgeWriteFlush(x, R::kGpioOutputEnable, R::kGpioOeFound);
    return TRUE;
  }
  BridgeWriteFlush(x, R::kGpioOutputEnable, R::kGpioOeNone);
  BridgeWriteFlush(x, R::kGpioDirection, R::kGpioDirNone);
  return FALSE;
}

// Eight bits, most significant first, clocked on the command clock line;
// the answer appears on input bits 1-7. About 52 ms.
ULONG QueryController(HXEXT* x, UCHAR command) {
  for (int bit = 7; bit >= 0; --bit) {
    if ((command >> bit) & 1)
      BridgeSet(x, R::kGpioOutput, R::kGpioCmdData);
    else
      BridgeClear(x, R::kGpioOutput, R::kGpioCmdData);
    StallMicros(1500);
    BridgeSet(x, R::kGpioOutput, R::kGpioCmdClock);
    StallMicros(3000);
    BridgeClear(x, R::kGpioOutput, R::kGpioCmdClock);
    StallMicros(1500);
  }
  StallMicros(4000);
  return ControllerValue(x);
}

VOID SetControllerIdle(HXEXT* x) {
  BridgeClear(x, R::kGpioOutput, R::kGpioCmdClock | R::kGpioCmdData);
  StallMicros(3000);
  BridgeClear(x, R::kGpioOutput, R::kGpioCmdMode);
  if (x->ControllerExtended)
    SetLines(x, R::kGpioDirIdleExt, R::kGpioOeIdleExt);
  else
    SetLines(x, R::kGpioDirIdle, R::kGpioOeIdle);
}

VOID PowerDownFpga(HXEXT* x) {
  BridgeClear(x, R::kSysConfig, R::kSysConfigResetHigh);
  BridgeClear(x, R::kGpioOutput, R::kGpioFpgaRun);
  BridgeWriteFlush(x, R::kSysConfig, BridgeRead(x, R::kSysConfig) & ~R::kSysConfigResetAll);
  BridgeWriteFlush(x, R::kLoaderLines, 0);
  StallMicros(50);
  BridgeWriteFlush(x, R::kLoaderLines, R::kLoaderLineEnable);
  (void)BridgeRead(x, R::kLoaderStatus);
  StallMicros(40);
}

// After an upload or reset: descriptor format and the synchronisation test.
VOID InitFpgaInterface(HXEXT* x) {
  FpgaWriteFlush(x, R::kDmaFormat, x->Descriptors64 ? 1 : 0);
  if (!x->ControllerExtended) {
    x->SyncCapable = 0;
    return;
  }
  BOOLEAN capable = TRUE;
  static const ULONG pattern[] = {0, 1, 0, 1, 0};
  for (ULONG bit : pattern) {
    FpgaWriteFlush(x, R::kSyncControl, bit ? R::kSyncTestOut : 0);
    const ULONG back = (FpgaRead(x, R::kSyncControl) & R::kSyncTestIn) ? 1 : 0;
    if (back != bit) capable = FALSE;
  }
  x->SyncCapable = capable;
  FpgaWriteFlush(x, R::kSyncControl, capable ? R::kSyncCapable : 0);
}

// First half of an upload or reset: FPGA interrupt off, logic held in reset.
VOID HoldFpga(HXEXT* x) {
  SetInterruptConfig0(x, 0, R::kIntSourceGpio);
  BridgeWriteFlush(x, R::kGpioIntMaskSet, R::kGpioFpgaIrq);
  BridgeClear(x, R::kSysConfig, R::kSysConfigResetLow);
  BridgeClear(x, R::kGpioOutput, R::kGpioFpgaRun);
}

// Second half: logic out of reset and running, its interrupt enabled.
VOID ReleaseFpga(HXEXT* x, ULONG extraSleepMs) {
  BridgeSet(x, R::kSysConfig, R::kSysConfigReset12);
  SleepMillis(20);
  BridgeSet(x, R::kGpioOutput, R::kGpioFpgaRun);
  SleepMillis(50);
  if (extraSleepMs) SleepMillis(extraSleepMs);
  InitFpgaInterface(x);
  (void)BridgeRead(x, R::kGpioIntStatus);
  SetInterruptConfig0(x, R::kIntSourceGpio, 0);
  BridgeWriteFlush(x, R::kGpioIntMaskClear, R::kGpioFpgaIrq);
}

BOOLEAN PollLoader(HXEXT* x, ULONG mask, ULONG want) {
  for (unsigned i = 0; i < R::kLoaderPolls; ++i)
    if ((BridgeRead(x, R::kLoaderStatus) & mask) == want) return TRUE;
  return FALSE;
}

// --- two-wire ---------------------------------------------------------------------------

BOOLEAN TwoWireIdle(HXEXT* x) {
  for (unsigned i = 0; i < R::kTwiPolls; ++i)
    if (!(BridgeRead(x, R::kTwiStatus) & R::kTwiStatusBusy)) return TRUE;
  return FALSE;
}

// Waits for the transfer to finish: TRUE on completion, FALSE on an error or
// time-out. With sleepMs the polls are that far apart.
BOOLEAN TwoWireWait(HXEXT* x, ULONG sleepMs, ULONG polls = R::kTwiPolls) {
  for (ULONG i = 0; i < polls; ++i) {
    const ULONG status = BridgeRead(x, R::kTwiIntStatus);
    if (status & (R::kTwiIntNack | R::kTwiIntError)) return FALSE;
    if (status & R::kTwiIntDone) return TRUE;
    if (sleepMs) SleepMillis(sleepMs);
  }
  return FALSE;
}

// A write transfer is polled 10 ms apart. The EEPROM finishes one within a
// few milliseconds; two seconds of silence means it is gone. (The device
// mutex is held meanwhile, and with it the temperature monitor waits.)
constexpr ULONG kTwiWriteWaitMs = 10;
constexpr ULONG kTwiWritePolls = 200;

inline BOOLEAN EepromRangeValid(ULONG offset, ULONG length) {
  // In 32 bits and without a wrapping sum.
  return length <= R::kEepromBytes && offset <= R::kEepromBytes - length;
}

// --- flash -------------------------------------------------------------------------------

// Waits for the one-byte exchange to finish, at most one second of system time.
BOOLEAN SpiWait(HXEXT* x) {
  const ULONGLONG start = KeQueryInterruptTime();
  while (BridgeRead(x, R::kSpiControl) & R::kSpiBusy) {
    if (KeQueryInterruptTime() - start > ULONGLONG(R::kSpiByteTimeoutMs) * 10000) return FALSE;
    StallMicros(10);  // lets time pass even where it is only counted by stalls
  }
  return TRUE;
}

// --- DDC units ------------------------------------------------------------------------------

VOID ConfigureDdcUnit(HXEXT* x, ULONG u, const uint32_t* coefficients, ULONG count) {
  const auto& s = x->DdcUnits[u];
  FpgaWriteFlush(x, R::UnitControl(u), s.Control & 0xFFFE);
  FpgaWriteFlush(x, R::UnitPhase(u), s.PhaseWord);
  FpgaWriteFlush(x, R::UnitFrequency(u), s.FrequencyWord);
  FpgaWriteFlush(x, R::UnitWords12(u), (ULONG(s.Word2) << 16) + s.Word1);
  // Unit 0 takes half of Word4; unit 1 takes it whole.
  const ULONG word4 = u == 0 ? ULONG(s.Word4) >> 1 : s.Word4;
  FpgaWriteFlush(x, R::UnitWords34(u), (ULONG(s.Word3) << 16) + word4);
  const ULONG port = u << R::kCoefficientUnitShift;
  FpgaWrite(x, R::kCoefficientPort, port + R::kCoefficientLoadStart);
  for (ULONG i = count; i-- > 0;) FpgaWrite(x, R::kCoefficientPort, port + (coefficients[i] & R::kCoefficientMask));
}

inline BOOLEAN CoefficientsValid(const uint32_t* coefficients, ULONG count) {
  return coefficients && count >= 1 && count <= 256;
}

inline VOID StopUnit(HXEXT* x, ULONG u) { FpgaWriteFlush(x, R::UnitControl(u), x->DdcUnits[u].Control & 0xFFFE); }

// --- the operations ---------------------------------------------------------------------------

NTSTATUS HwStartDevice(HXEXT* x, PIO_STACK_LOCATION stack) {
  PCM_RESOURCE_LIST resources = stack ? stack->Parameters.StartDevice.AllocatedResourcesTranslated : NULL;
  if (!resources || resources->Count == 0) return STATUS_INSUFFICIENT_RESOURCES;
  const CM_PARTIAL_RESOURCE_LIST& list = resources->List[0].PartialResourceList;
  ULONG memoryCount = 0;
  BOOLEAN haveInterrupt = FALSE, latched = FALSE, shared = FALSE;
  KIRQL level = 0;
  ULONG vector = 0;
  KAFFINITY affinity = 0;
  NTSTATUS status = STATUS_SUCCESS;
  for (ULONG i = 0; i < list.Count; ++i) {
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = list.PartialDescriptors[i];
    if (d.Type == CmResourceTypeMemory) {
      ++memoryCount;
      if (memoryCount != 1 && memoryCount != 3) continue;
      PVOID va = MmMapIoSpace(d.u.Memory.Start, d.u.Memory.Length, MmNonCached);
      if (!va) {
        ReleaseHardware(x);
        return STATUS_INSUFFICIENT_RESOURCES;
      }
      if (memoryCount == 1) {
        x->Bar0 = decltype(x->Bar0)(va);
        x->Bar0Length = d.u.Memory.Length;
      } else {
        x->Bridge = decltype(x->Bridge)(va);
        x->BridgeLength = d.u.Memory.Length;
      }
    } else if (d.Type == CmResourceTypeInterrupt) {
      haveInterrupt = TRUE;
      level = KIRQL(d.u.Interrupt.Level);
      vector = d.u.Interrupt.Vector;
      affinity = d.u.Interrupt.Affinity;
      latched = (d.Flags & CM_RESOURCE_INTERRUPT_LATCHED) != 0;
      shared = d.ShareDisposition == CmResourceShareShared;
    }
  }
  // Both register windows are needed as much as the interrupt.
  if (!haveInterrupt || !x->Bar0 || !x->Bridge) {
    ReleaseHardware(x);
    return STATUS_INSUFFICIENT_RESOURCES;
  }

  InitBridge(x);
  if (DetectController(x)) {
    x->ControllerPresent = 1;
    const ULONG a = QueryController(x, R::kControllerCmdVersion);
    x->ControllerVersion = USHORT((a >> 4) * 256 + (a & 15));
    x->ControllerExtended = x->ControllerVersion > R::kControllerExtendedAbove;
    SetControllerIdle(x);
  } else {
    x->ControllerVersion = 0;
    x->ControllerPresent = 0;
    x->ControllerExtended = 0;
  }

  DEVICE_DESCRIPTION dd = {};
  dd.Version = DEVICE_DESCRIPTION_VERSION;
  dd.Master = TRUE;
  dd.ScatterGather = TRUE;
  dd.Dma32BitAddresses = TRUE;
  dd.InterfaceType = PCIBus;
  dd.MaximumLength = 0x7FFFFFFF;
  ULONG mapRegisters = 0;
  x->DmaAdapter = IoGetDmaAdapter(x->PhysicalDeviceObject, &dd, &mapRegisters);
  if (!x->DmaAdapter) {
    ReleaseHardware(x);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  x->Descriptors64 = 0;
  x->DescriptorBufferSize = R::kDescriptorBuffer32;
  if (mapRegisters < R::kMinMapRegisters) {
    x->DmaAdapter->DmaOperations->PutDmaAdapter(x->DmaAdapter);
    x->DmaAdapter = NULL;
    if (!Mm64BitPhysicalAddress) {
      ReleaseHardware(x);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    dd.Dma64BitAddresses = TRUE;
    mapRegisters = 0;
    x->DmaAdapter = IoGetDmaAdapter(x->PhysicalDeviceObject, &dd, &mapRegisters);
    if (!x->DmaAdapter || mapRegisters < R::kMinMapRegisters) {
      ReleaseHardware(x);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    x->Descriptors64 = 1;
    x->DescriptorBufferSize = R::kDescriptorBuffer64;
  }

  IO_CONNECT_INTERRUPT_PARAMETERS p = {};
  p.Version = CONNECT_FULLY_SPECIFIED;
  p.FullySpecified.PhysicalDeviceObject = x->PhysicalDeviceObject;
  p.FullySpecified.InterruptObject = &x->Interrupt;
  p.FullySpecified.ServiceRoutine = HalvexInterruptService;
  p.FullySpecified.ServiceContext = x;
  p.FullySpecified.SpinLock = NULL;
  p.FullySpecified.SynchronizeIrql = level;
  p.FullySpecified.FloatingSave = FALSE;
  p.FullySpecified.ShareVector = shared;
  p.FullySpecified.Vector = vector;
  p.FullySpecified.Irql = level;
  p.FullySpecified.InterruptMode = latched ? Latched : LevelSensitive;
  p.FullySpecified.ProcessorEnableMask = affinity;
  status = IoConnectInterruptEx(&p);
  if (!NT_SUCCESS(status)) {
    x->Interrupt = NULL;
    ReleaseHardware(x);
    return status;
  }

  status = x->Ops.HwReadEeprom(x, 0, x->EepromImage, R::kEepromBytes);
  if (!NT_SUCCESS(status)) {
    ReleaseHardware(x);
    return status;
  }
  if (!HalvexSerialNumberValid(reinterpret_cast<const CHAR*>(x->EepromImage + 8)))
    HalvexDefaultEepromImage(x->EepromImage);
  if (x->ControllerPresent) {
    x->EepromImage[4] = UCHAR(x->ControllerVersion);
    x->EepromImage[5] = UCHAR(x->ControllerVersion >> 8);
  }
  RtlCopyMemory(x->SerialNumber, x->EepromImage + 8, 8);
  x->SerialTerminator = 0;
  const ULONG hardware = x->EepromImage[2] | (ULONG(x->EepromImage[3]) << 8);
  if (hardware < 512) {
    x->FlashPresent = 0;
  } else {
    x->FlashPresent = 1;
    BridgeWriteFlush(x, R::kSpiControl, R::kSpiControlStart);
    (void)BridgeRead(x, R::kFpgaId0);
  }
  return STATUS_SUCCESS;
}

VOID HwStopDevice(HXEXT* x) { ReleaseHardware(x); }
VOID HwReleaseResources(HXEXT* x) { ReleaseHardware(x); }

VOID HwReinitBridge(HXEXT* x, BOOLEAN reinit) {
  if (!reinit || !x->Bridge) return;
  InitBridge(x);
  if (x->ControllerPresent)
    SetControllerIdle(x);
  else
    SetLines(x, R::kGpioDirNone, R::kGpioOeNone);
  (void)BridgeRead(x, R::kGpioIntStatus);
  (void)BridgeRead(x, R::kIntStatus);
}

NTSTATUS HwSetPower(HXEXT* x, BOOLEAN on) {
  if (on) {
    BridgeSet(x, R::kGpioOutput, R::kGpioSupplyEnable);
    if (x->ControllerPresent) {
      StallMicros(300);
      if (!(BridgeRead(x, R::kGpioInput) & R::kGpioSupplyGood)) {
        BridgeClear(x, R::kGpioOutput, R::kGpioSupplyEnable);
        return STATUS_UNEXPECTED_IO_ERROR;
      }
    }
    return STATUS_SUCCESS;
  }
  SetInterruptConfig0(x, 0, 0xFFFFFFFF);
  BridgeWriteFlush(x, R::kGpioIntMaskSet, R::kGpioFpgaIrq);
  PowerDownFpga(x);
  BridgeClear(x, R::kGpioOutput, R::kGpioSupplyEnable);
  KeRemoveQueueDpc(&x->Dpc);
  SleepMillis(20);
  return STATUS_SUCCESS;
}

NTSTATUS HwLoadFpga(HXEXT* x, const UCHAR* image, ULONG length) {
  // The upload holds the device mutex throughout: bound its length.
  if (!image || length == 0 || length > R::kFpgaImageMaxBytes) return STATUS_INVALID_PARAMETER;
  HoldFpga(x);
  SleepMillis(10);
  BOOLEAN ok = FALSE;
  do {
    BridgeWriteFlush(x, R::kLoaderClockDivider, 0);
    BridgeWriteFlush(x, R::kLoaderControl, R::kLoaderControlReset);
    if (BridgeRead(x, R::kLoaderControl) != R::kLoaderControlReset) break;
    BridgeWriteFlush(x, R::kLoaderControl, 0);
    (void)BridgeRead(x, R::kLoaderInterrupt);
    BridgeWriteFlush(x, R::kLoaderEnable, R::kLoaderEnableValue);
    // A low pulse on the enable line starts the configuration.
    BridgeWrite(x, R::kLoaderLines, R::kLoaderLineEnable);
    BridgeWrite(x, R::kLoaderLines, 0);
    if (!PollLoader(x, R::kLoaderStatusDone | R::kLoaderStatusReady, 0)) break;
    BridgeWrite(x, R::kLoaderLines, R::kLoaderLineEnable);
    StallMicros(40);
    if (!PollLoader(x, R::kLoaderStatusReady, R::kLoaderStatusReady)) break;
    StallMicros(40);
    // Least significant bit first: data, then clock high.
    const ULONG E = R::kLoaderLineEnable, D = R::kLoaderLineData, C = R::kLoaderLineClock;
    for (ULONG i = 0; i < length; ++i) {
      const UCHAR byte = image[i];
      for (int bit = 0; bit < 8; ++bit) {
        const ULONG v = ((byte >> bit) & 1) ? E | D : E;
        BridgeWrite(x, R::kLoaderLines, v);
        BridgeWrite(x, R::kLoaderLines, v | C);
      }
      if (i % R::kLoaderStatusEvery == 0) (void)BridgeRead(x, R::kLoaderStatus);
    }
    for (unsigned i = 0; i < R::kLoaderExtraClocks; ++i) {
      BridgeWrite(x, R::kLoaderLines, E);
      BridgeWrite(x, R::kLoaderLines, E | C);
    }
    BridgeWriteFlush(x, R::kLoaderLines, E);
    ok = (BridgeRead(x, R::kLoaderStatus) & R::kLoaderStatusDone) != 0;
  } while (false);
  if (!ok) {
    BridgeClear(x, R::kGpioOutput, R::kGpioFpgaRun);
    return STATUS_UNEXPECTED_IO_ERROR;
  }
  ReleaseFpga(x, 0);
  return STATUS_SUCCESS;
}

NTSTATUS HwResetFpga(HXEXT* x) {
  HoldFpga(x);
  ReleaseFpga(x, 10);
  return STATUS_SUCCESS;
}

NTSTATUS HwSetNoiseBlanker(HXEXT* x, USHORT value) {
  FpgaWriteFlush(x, R::kFpgaNoiseBlanker, value);
  return STATUS_SUCCESS;
}
NTSTATUS HwWriteControl(HXEXT* x, ULONG value) {
  FpgaWriteFlush(x, R::kFpgaControl, value);
  return STATUS_SUCCESS;
}
NTSTATUS HwWriteControl2(HXEXT* x, ULONG value) {
  FpgaWriteFlush(x, R::kFpgaControl2, value);
  return STATUS_SUCCESS;
}
NTSTATUS HwGetAdcPeak(HXEXT* x, USHORT* peak) {
  *peak = USHORT(FpgaRead(x, R::kFpgaAdcPeak));
  return STATUS_SUCCESS;
}
NTSTATUS HwGetTemperature(HXEXT* x, ULONG* temperature) {
  *temperature = ControllerValue(x);
  return STATUS_SUCCESS;
}
NTSTATUS HwGetDeviceState(HXEXT* x, ULONG* state) {
  *state = (BridgeRead(x, R::kGpioInput) & R::kGpioDeviceState) ? 1 : 0;
  return STATUS_SUCCESS;
}

// The IF and output units: one setting register (0 is off) and one stream.
NTSTATUS StartSettingUnit(HXEXT* x, ULONG reg, ULONG setting, ULONG stream) {
  FpgaWriteFlush(x, reg, setting);
  const NTSTATUS status = StartStream(x, stream);
  if (!NT_SUCCESS(status)) FpgaWriteFlush(x, reg, 0);
  return status;
}
VOID StopSettingUnit(HXEXT* x, ULONG reg, ULONG stream) {
  if (!x->Streams[stream].Running) return;
  StopStream(x, stream);
  FpgaWriteFlush(x, reg, 0);
}

NTSTATUS HwStartIf(HXEXT* x, USHORT setting) {
  return StartSettingUnit(x, R::kFpgaIfSetting, setting, HALVEX_STREAM_IF);
}
VOID HwStopIf(HXEXT* x) { StopSettingUnit(x, R::kFpgaIfSetting, HALVEX_STREAM_IF); }

NTSTATUS HwStartDdc(HXEXT* x, ULONG unit, const uint32_t* coefficients, ULONG count) {
  if (unit > 1 || !CoefficientsValid(coefficients, count)) return STATUS_INVALID_PARAMETER;
  const NTSTATUS status = StartStream(x, unit + 1);
  if (!NT_SUCCESS(status)) return status;
  if (unit == 1)
    FpgaWriteFlush(x, R::kDdc2Mode, x->Streams[HALVEX_STREAM_DDC1_SECOND].BlockBytes > R::kDdc2FastByteRate
                                        ? R::kDdc2ModeFast
                                        : R::kDdc2ModeNormal);
  ConfigureDdcUnit(x, unit, coefficients, count);
  return STATUS_SUCCESS;
}
NTSTATUS HwArmDdc(HXEXT* x, ULONG unit) {
  if (unit > 1 || !x->Streams[unit + 1].Running) return STATUS_UNSUCCESSFUL;
  FpgaWriteFlush(x, R::UnitControl(unit), x->DdcUnits[unit].Control);
  return STATUS_SUCCESS;
}
VOID HwStopDdc(HXEXT* x, ULONG unit) {
  if (unit > 1 || !x->Streams[unit + 1].Running) return;
  StopStream(x, unit + 1);
  StopUnit(x, unit);
}
NTSTATUS HwSetDdcFrequency(HXEXT* x, ULONG unit) {
  if (unit > 1) return STATUS_INVALID_PARAMETER;
  FpgaWriteFlush(x, R::UnitFrequency(unit), x->DdcUnits[unit].FrequencyWord);
  return STATUS_SUCCESS;
}
NTSTATUS HwSetDdcPhase(HXEXT* x, ULONG unit) {
  if (unit > 1) return STATUS_INVALID_PARAMETER;
  FpgaWriteFlush(x, R::UnitPhase(unit), x->DdcUnits[unit].PhaseWord);
  return STATUS_SUCCESS;
}

NTSTATUS HwStartOutput(HXEXT* x, ULONG mode) {
  return StartSettingUnit(x, R::kFpgaOutputMode, mode, HALVEX_STREAM_OUTPUT);
}
VOID HwStopOutput(HXEXT* x) { StopSettingUnit(x, R::kFpgaOutputMode, HALVEX_STREAM_OUTPUT); }

NTSTATUS HwStartWideband(HXEXT* x, const uint32_t* coefficients, ULONG count) {
  if (!CoefficientsValid(coefficients, count)) return STATUS_INVALID_PARAMETER;
  ConfigureDdcUnit(x, 1, coefficients, count);
  FpgaWriteFlush(x, R::UnitControl(1), x->DdcUnits[1].Control);
  NTSTATUS status = StartStream(x, HALVEX_STREAM_WIDEBAND_READ);
  if (NT_SUCCESS(status)) {
    status = StartStream(x, HALVEX_STREAM_WIDEBAND_WRITE);
    if (!NT_SUCCESS(status)) StopStream(x, HALVEX_STREAM_WIDEBAND_READ);
  }
  if (!NT_SUCCESS(status)) StopUnit(x, 1);
  return status;
}
VOID HwStopWideband(HXEXT* x) {
  if (!x->Streams[HALVEX_STREAM_WIDEBAND_READ].Running) return;
  StopStream(x, HALVEX_STREAM_WIDEBAND_READ);
  StopStream(x, HALVEX_STREAM_WIDEBAND_WRITE);
  StopUnit(x, 1);
}
NTSTATUS HwSetWidebandFrequency(HXEXT* x) {
  FpgaWriteFlush(x, R::kWidebandFrequency, x->WidebandFrequency);
  return STATUS_SUCCESS;
}

NTSTATUS HwReadEeprom(HXEXT* x, ULONG offset, UCHAR* buffer, ULONG length) {
  if (!buffer || !EepromRangeValid(offset, length)) return STATUS_INVALID_PARAMETER;
  if (!(BridgeRead(x, R::kLocalControl) & R::kLocalTwoWireEnable)) BridgeSet(x, R::kLocalControl, R::kLocalTwoWireEnable);
  BridgeWriteFlush(x, R::kTwiControl, R::kTwiControlWrite);
  const ULONG control = BridgeRead(x, R::kTwiControl);
  BOOLEAN ok = FALSE;
  do {
    if (!TwoWireIdle(x)) break;
    StallMicros(100);
    (void)BridgeRead(x, R::kTwiIntStatus);
    // Set the EEPROM's address pointer, then read in FIFO-sized pieces.
    BridgeWrite(x, R::kTwiData, offset >> 8);
    BridgeWrite(x, R::kTwiData, offset & 0xFF);
    BridgeWrite(x, R::kTwiAddress, R::kEepromDeviceAddress);
    if (!TwoWireWait(x, 0)) break;
    BridgeWriteFlush(x, R::kTwiControl, control | R::kTwiControlRead);
    ULONG done = 0;
    while (done < length) {
      const ULONG n = length - done < R::kEepromReadChunk ? length - done : R::kEepromReadChunk;
      BridgeWriteFlush(x, R::kTwiTransferSize, n);
      BridgeWrite(x, R::kTwiAddress, R::kEepromDeviceAddress);
      if (!TwoWireWait(x, 0)) break;
      for (ULONG i = 0; i < n; ++i) buffer[done + i] = UCHAR(BridgeRead(x, R::kTwiData));
      done += n;
    }
    ok = done == length;
  } while (false);
  BridgeWriteFlush(x, R::kTwiControl, control | R::kTwiControlRead);
  BridgeClear(x, R::kLocalControl, R::kLocalTwoWireEnable);
  return ok ? STATUS_SUCCESS : STATUS_UNEXPECTED_IO_ERROR;
}

NTSTATUS HwWriteEeprom(HXEXT* x, ULONG offset, const UCHAR* data, ULONG length) {
  if (!data || !EepromRangeValid(offset, length)) return STATUS_INVALID_PARAMETER;
  if (!(BridgeRead(x, R::kLocalControl) & R::kLocalTwoWireEnable)) BridgeSet(x, R::kLocalControl, R::kLocalTwoWireEnable);
  (void)BridgeRead(x, R::kTwiIntStatus);
  (void)BridgeRead(x, R::kTwiStatus);
  BridgeWriteFlush(x, R::kTwiControl, R::kTwiControlWrite);
  (void)TwoWireIdle(x);
  StallMicros(100);
  ULONG done = 0;
  while (done < length) {
    // Two address bytes, then up to six data bytes, never across a page.
    BridgeWrite(x, R::kTwiData, offset >> 8);
    BridgeWrite(x, R::kTwiData, offset & 0xFF);
    ULONG n = 0;
    do {
      BridgeWrite(x, R::kTwiData, data[done++]);
      ++offset;
      ++n;
    } while (n < R::kEepromWriteChunk && done < length && offset % R::kEepromPageBytes != 0);
    BridgeWrite(x, R::kTwiAddress, R::kEepromDeviceAddress);
    if (!TwoWireWait(x, kTwiWriteWaitMs, kTwiWritePolls)) return STATUS_UNEXPECTED_IO_ERROR;
  }
  return STATUS_SUCCESS;
}

NTSTATUS HwWriteSerialNumber(HXEXT* x, const CHAR* serial8) {
  return HwWriteEeprom(x, 8, reinterpret_cast<const UCHAR*>(serial8), 8);
}

NTSTATUS HwSetChainProbe(HXEXT* x, ULONG value) {
  if (!x->ControllerExtended) return STATUS_NOT_SUPPORTED;
  if (x->Powered) return STATUS_POWER_STATE_INVALID;
  if (value)
    BridgeSet(x, R::kGpioOutput, R::kGpioCmdData);
  else
    BridgeClear(x, R::kGpioOutput, R::kGpioCmdData);
  return STATUS_SUCCESS;
}
NTSTATUS HwGetChainProbe(HXEXT* x, ULONG* value) {
  if (!x->ControllerExtended) return STATUS_NOT_SUPPORTED;
  if (x->Powered) return STATUS_POWER_STATE_INVALID;
  *value = (BridgeRead(x, R::kGpioInput) & R::kGpioChainIn) ? 1 : 0;
  return STATUS_SUCCESS;
}

NTSTATUS HwSetSyncConfig(HXEXT* x, ULONG mode, UCHAR position) {
  const ULONG base = mode ? 3 : 2;
  FpgaWriteFlush(x, R::kSyncControl, x->SyncCapable ? (ULONG(position) << 16) + 0x100 + base : base);
  return STATUS_SUCCESS;
}
NTSTATUS HwTrigger(HXEXT* x, UCHAR position) {
  FpgaWriteFlush(x, R::kSyncControl, x->SyncCapable ? (ULONG(position) << 16) + 0x107 : 7);
  return STATUS_SUCCESS;
}
NTSTATUS HwGetDdcTimestamp(HXEXT* x, ULONG unit, ULONG* lowHigh) {
  if (unit > 1) return STATUS_INVALID_PARAMETER;
  lowHigh[0] = FpgaRead(x, R::TimestampLow(unit));
  lowHigh[1] = FpgaRead(x, R::TimestampHigh(unit));
  return STATUS_SUCCESS;
}

NTSTATUS HwSpiWrite(HXEXT* x, const UCHAR* bytes, ULONG count) {
  if (!x->FlashPresent) return STATUS_NOT_SUPPORTED;
  if (count > R::kSpiMaxTransfer || (count && !bytes)) return STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; i < count; ++i) {
    BridgeWrite(x, R::kSpiTransmit, bytes[i]);
    if (!SpiWait(x)) return STATUS_IO_TIMEOUT;
  }
  return STATUS_SUCCESS;
}
NTSTATUS HwSpiRead(HXEXT* x, UCHAR* buffer, ULONG count) {
  if (!x->FlashPresent) return STATUS_NOT_SUPPORTED;
  if (count > R::kSpiMaxTransfer || (count && !buffer)) return STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; i < count; ++i) {
    BridgeWrite(x, R::kSpiTransmit, R::kSpiReadFiller);
    if (!SpiWait(x)) return STATUS_IO_TIMEOUT;
    buffer[i] = UCHAR(BridgeRead(x, R::kSpiReceive));
  }
  return STATUS_SUCCESS;
}
NTSTATUS HwSpiSelect(HXEXT* x, BOOLEAN on) {
  if (!x->FlashPresent) return STATUS_NOT_SUPPORTED;
  const ULONG v = BridgeRead(x, R::kSpiControl) & ~R::kSpiBusy;
  BridgeWriteFlush(x, R::kSpiControl, on ? v | R::kSpiChipSelect : v & ~R::kSpiChipSelect);
  return STATUS_SUCCESS;
}
NTSTATUS HwGetFpgaIds(HXEXT* x, ULONG* id0, ULONG* id1) {
  if (!x->FlashPresent) return STATUS_NOT_SUPPORTED;
  *id0 = BridgeRead(x, R::kFpgaId0);
  *id1 = BridgeRead(x, R::kFpgaId1);
  return STATUS_SUCCESS;
}

}  // namespace

BOOLEAN HalvexSerialNumberValid(const CHAR* s) {
  auto digit = [](CHAR c) { return c >= '0' && c <= '9'; };
  if (!s) return FALSE;
  if (!digit(s[0]) || !digit(s[1]) || s[2] < 'A' || s[2] > 'L') return FALSE;
  for (int i = 3; i < 8; ++i)
    if (!digit(s[i])) return FALSE;
  return TRUE;
}

VOID HalvexDefaultEepromImage(UCHAR* image) {
  RtlZeroMemory(image, R::kEepromBytes);
  image[0] = 1;
  image[1] = 6;
  image[2] = 0x00;  // hardware word 256
  image[3] = 0x01;
  image[4] = 0x00;  // controller word 256
  image[5] = 0x01;
  RtlCopyMemory(image + 8, "13E01001", 8);
  const ULONG calibration = 1000000000;
  for (int i = 0; i < 4; ++i) image[16 + i] = UCHAR(calibration >> (8 * i));
}

VOID HalvexFillHardwareOps(HalvexHardwareOps* ops) {
  *ops = HalvexHardwareOps{
      HwStartDevice,     HwStopDevice,       HwReleaseResources,  HwReinitBridge,      HwSetPower,
      HwLoadFpga,        HwResetFpga,        HwSetNoiseBlanker,   HwWriteControl,      HwWriteControl2,
      HwGetAdcPeak,      HwGetTemperature,   HwGetDeviceState,    HwReleaseTransfer,   HwStartTransfer,
      HwStartIf,         HwStopIf,           HwStartDdc,          HwArmDdc,            HwStopDdc,
      HwSetDdcFrequency, HwSetDdcPhase,      HwStartOutput,       HwStopOutput,        HwStartWideband,
      HwStopWideband,    HwSetWidebandFrequency, HwReadEeprom,    HwWriteEeprom,       HwWriteSerialNumber,
      HwSetChainProbe,   HwGetChainProbe,    HwSetSyncConfig,     HwTrigger,           HwGetDdcTimestamp,
      HwSpiWrite,        HwSpiRead,          HwSpiSelect,         HwGetFpgaIds,
  };
}
