// HalvexHardwareOps: the table of the 39 operations through which Halvexx64
// touches the card (resources, bridge and controller, power, FPGA upload,
// EEPROM and flash, the DDC, IF, output and wide-band units, transfers).
// Filled at AddDevice with HalvexFillHardwareOps; every operation takes the
// extension first and, unless noted, runs under DeviceMutex at passive level.
// The callers (control-code handlers, dispatch routines) hold the mutex; no
// operation takes it itself.
#pragma once

#include <stdint.h>

#include "halvexdma.h"
#include "kservices.h"

struct HalvexDeviceExtension;
typedef HalvexDeviceExtension HXEXT;

struct HalvexHardwareOps {
  NTSTATUS (*HwStartDevice)(HXEXT*, PIO_STACK_LOCATION stack);                      // 1
  VOID (*HwStopDevice)(HXEXT*);                                                     // 2
  VOID (*HwReleaseResources)(HXEXT*);                                               // 3
  VOID (*HwReinitBridge)(HXEXT*, BOOLEAN reinit);                                   // 4
  NTSTATUS (*HwSetPower)(HXEXT*, BOOLEAN on);                                       // 5
  NTSTATUS (*HwLoadFpga)(HXEXT*, const UCHAR* image, ULONG length);                 // 6
  NTSTATUS (*HwResetFpga)(HXEXT*);                                                  // 7
  NTSTATUS (*HwSetNoiseBlanker)(HXEXT*, USHORT value);                              // 8
  NTSTATUS (*HwWriteControl)(HXEXT*, ULONG value);                                  // 9
  NTSTATUS (*HwWriteControl2)(HXEXT*, ULONG value);                                 // 10
  NTSTATUS (*HwGetAdcPeak)(HXEXT*, USHORT* peak);                                   // 11
  NTSTATUS (*HwGetTemperature)(HXEXT*, ULONG* temperature);                         // 12 no mutex needed
  NTSTATUS (*HwGetDeviceState)(HXEXT*, ULONG* state);                               // 13 no mutex needed
  VOID (*HwReleaseTransfer)(HXEXT*, PIRP irp);                                      // 14 any IRQL <= DISPATCH
  NTSTATUS (*HwStartTransfer)(HXEXT*, HalvexStream* stream, PIRP irp);              // 15 shared stream lock
  NTSTATUS (*HwStartIf)(HXEXT*, USHORT setting);                                    // 16
  VOID (*HwStopIf)(HXEXT*);                                                         // 17
  NTSTATUS (*HwStartDdc)(HXEXT*, ULONG unit, const uint32_t* coefficients, ULONG count);  // 18
  NTSTATUS (*HwArmDdc)(HXEXT*, ULONG unit);                                         // 19
  VOID (*HwStopDdc)(HXEXT*, ULONG unit);                                            // 20
  NTSTATUS (*HwSetDdcFrequency)(HXEXT*, ULONG unit);                                // 21
  NTSTATUS (*HwSetDdcPhase)(HXEXT*, ULONG unit);                                    // 22
  NTSTATUS (*HwStartOutput)(HXEXT*, ULONG mode);                                    // 23
  VOID (*HwStopOutput)(HXEXT*);                                                     // 24
  NTSTATUS (*HwStartWideband)(HXEXT*, const uint32_t* coefficients, ULONG count);   // 25
  VOID (*HwStopWideband)(HXEXT*);                                                   // 26
  NTSTATUS (*HwSetWidebandFrequency)(HXEXT*);                                       // 27
  NTSTATUS (*HwReadEeprom)(HXEXT*, ULONG offset, UCHAR* buffer, ULONG length);      // 28
  NTSTATUS (*HwWriteEeprom)(HXEXT*, ULONG offset, const UCHAR* data, ULONG length); // 29
  NTSTATUS (*HwWriteSerialNumber)(HXEXT*, const CHAR* serial8);                     // 30
  NTSTATUS (*HwSetChainProbe)(HXEXT*, ULONG value);                                 // 31
  NTSTATUS (*HwGetChainProbe)(HXEXT*, ULONG* value);                                // 32
  NTSTATUS (*HwSetSyncConfig)(HXEXT*, ULONG mode, UCHAR position);                  // 33
  NTSTATUS (*HwTrigger)(HXEXT*, UCHAR position);                                    // 34
  NTSTATUS (*HwGetDdcTimestamp)(HXEXT*, ULONG unit, ULONG* lowHigh);                // 35
  NTSTATUS (*HwSpiWrite)(HXEXT*, const UCHAR* bytes, ULONG count);                  // 36
  NTSTATUS (*HwSpiRead)(HXEXT*, UCHAR* buffer, ULONG count);                        // 37
  NTSTATUS (*HwSpiSelect)(HXEXT*, BOOLEAN on);                                      // 38 no mutex
  NTSTATUS (*HwGetFpgaIds)(HXEXT*, ULONG* id0, ULONG* id1);                         // 39 no mutex
};
static_assert(sizeof(HalvexHardwareOps) == 39 * sizeof(void*), "39 operations in table order");

// Fills the table in the order above.
VOID HalvexFillHardwareOps(HalvexHardwareOps* ops);

// The EEPROM serial-number pattern: two digits, a letter "A"-"L", five digits.
BOOLEAN HalvexSerialNumberValid(const CHAR* serial8);
// The image the driver caches when the EEPROM carries no valid serial number.
VOID HalvexDefaultEepromImage(UCHAR* image8192);
