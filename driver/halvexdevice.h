// HalvexDeviceExtension, the per-card state every part of Halvexx64 works on,
// and the driver's entry points: driver entry, AddDevice, the dispatch
// routines for create, close, cleanup, device control, Plug and Play and
// power, and the power and monitor routines the control codes share.
#pragma once

#include <stdint.h>

#include "HalvexIoctl.h"
#include "halvexdma.h"
#include "halvexhw.h"
#include "kservices.h"

// Pool tag 'Hlvx' (as it reads in a pool dump).
constexpr ULONG HALVEX_POOL_TAG = 0x78766C48;

// Interface class through which HalvexAPI finds the card.
extern const GUID GUID_DEVINTERFACE_HALVEX;

// Status of a second pending notification request.
#define HALVEX_STATUS_NOTIFICATION_PENDING ((NTSTATUS)0xC0000708L)

enum HalvexPnpState : LONG {
  HALVEX_PNP_ADDED = 0,
  HALVEX_PNP_STARTED = 1,
  HALVEX_PNP_STOP_PENDING = 2,
  HALVEX_PNP_STOPPED = 3,
  HALVEX_PNP_REMOVE_PENDING = 4,
  HALVEX_PNP_SURPRISE_REMOVED = 5,
  HALVEX_PNP_REMOVED = 6,
};

// Bits of HalvexDeviceExtension::Flags.
constexpr ULONG HALVEX_FLAG_PRESENT = 0x1;           // set at creation, cleared by surprise removal
constexpr ULONG HALVEX_FLAG_OPEN = 0x2;              // a handle is open (guarded by StateMutex)
constexpr ULONG HALVEX_FLAG_SURPRISE_REMOVED = 0x8;

// Settings of one DDC unit as the start request gave them (its bytes 4-21).
#pragma pack(push, 1)
struct HalvexDdcUnitSettings {
  USHORT Control;  // bit 0: the unit's run bit
  USHORT Word1;
  USHORT Word2;
  USHORT Word3;
  USHORT Word4;
  ULONG FrequencyWord;
  ULONG PhaseWord;
};
#pragma pack(pop)
static_assert(sizeof(HalvexDdcUnitSettings) == 18);

struct HalvexDeviceExtension {
  PDRIVER_OBJECT DriverObject;
  PDEVICE_OBJECT PhysicalDeviceObject;
  PDEVICE_OBJECT DeviceObject;
  PDEVICE_OBJECT LowerDeviceObject;  // every passed-down request goes here
  UNICODE_STRING InterfaceName;      // freed at removal
  UCHAR InterfaceType;               // 0: PCI Express
  IO_REMOVE_LOCK RemoveLock;
  LONG PnpState;                     // HalvexPnpState
  LONG PreviousPnpState;             // restored by cancel-stop and cancel-remove
  ULONG Flags;                       // HALVEX_FLAG_*
  LONG SystemPowerState;             // last system state of a system set-power request
  LONG DevicePowerState;             // 1 D0 or 4 D3
  USHORT ControllerVersion;          // major in the high byte, minor in the low byte
  UCHAR ControllerPresent;
  UCHAR ControllerExtended;          // ControllerVersion > 0x0304
  CHAR SerialNumber[8];              // EEPROM image bytes 8-15
  UCHAR SerialTerminator;            // always 0
  UCHAR EepromImage[8192];           // the cached configuration EEPROM
  // Guards the hardware, Powered, Configured, Overheat and PendingNotification;
  // taken by the handlers and dispatch routines (HalvexMutexGuard).
  KMUTEX DeviceMutex;
  // Guards Flags between create, close, the PnP queries and surprise removal;
  // taken inside DeviceMutex, never the other way round.
  KMUTEX StateMutex;
  UCHAR Powered;
  UCHAR Configured;                  // the FPGA holds a configuration
  UCHAR SyncCapable;
  PKTHREAD MonitorThread;            // referenced while it runs
  KEVENT MonitorStopEvent;
  UCHAR Overheat;                    // the monitor switched the receiver off
  PIRP PendingNotification;          // the one pending WAIT_NOTIFICATION, or NULL
  KSPIN_LOCK NotificationLock;       // guards PendingNotification against cancel and the monitor
  HalvexStream Streams[HALVEX_STREAM_COUNT];
  HalvexDdcUnitSettings DdcUnits[2];
  ULONG WidebandFrequency;
  HalvexHardwareOps Ops;
  ULONG Bar0Length;
  PUCHAR Bar0;                       // FPGA register window
  ULONG BridgeLength;
  PUCHAR Bridge;                     // bridge register window
  PKINTERRUPT Interrupt;
  UCHAR Descriptors64;               // 12-byte descriptors (64-bit adapter)
  ULONG DescriptorBufferSize;        // 0x8000 or 0x6000
  KDPC Dpc;
  PDMA_ADAPTER DmaAdapter;
  ULONG UpDone, UpMask, DownDone, DownMask;
  ULONG UpEnable, DownEnable;        // mirrored into FPGA registers 0x48 and 0x44
  UCHAR FlashPresent;
  HalvexDmaChannel DmaChannels[HALVEX_STREAM_COUNT];
  // Held by every control request while its handler runs; surprise removal
  // closes it and waits for the holders before the register windows go, so
  // no handler touches unmapped registers and later requests fail with
  // STATUS_DELETE_PENDING.
  IO_REMOVE_LOCK HardwareLock;
};

// Holds a kernel mutex of the extension (DeviceMutex or StateMutex) for one
// scope. DeviceMutex is owned by the control-code handlers and the dispatch
// routines: they take it around the hardware operations they call, and the
// operations never take it themselves. A kernel mutex may be taken again by
// the thread that owns it, so a shared routine that takes it (power
// switching, stopping the streams) also runs inside a handler holding it.
class HalvexMutexGuard {
 public:
  explicit HalvexMutexGuard(PRKMUTEX mutex) : mutex_(mutex) {
    KeWaitForSingleObject(mutex_, Executive, KernelMode, FALSE, nullptr);
  }
  ~HalvexMutexGuard() { KeReleaseMutex(mutex_, FALSE); }
  HalvexMutexGuard(const HalvexMutexGuard&) = delete;
  HalvexMutexGuard& operator=(const HalvexMutexGuard&) = delete;

 private:
  PRKMUTEX mutex_;
};

// --- entry points ---------------------------------------------------------------
extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath);
DRIVER_UNLOAD HalvexUnload;
DRIVER_ADD_DEVICE HalvexAddDevice;
DRIVER_DISPATCH HalvexDispatchCreate;
DRIVER_DISPATCH HalvexDispatchClose;
DRIVER_DISPATCH HalvexDispatchCleanup;
DRIVER_DISPATCH HalvexDispatchDeviceControl;
DRIVER_DISPATCH HalvexDispatchPnp;
DRIVER_DISPATCH HalvexDispatchPower;

// --- routines shared by the dispatch routines and the control codes ---------------
// The only way the driver changes Powered (takes DeviceMutex).
NTSTATUS SwitchReceiverPower(HalvexDeviceExtension* ext, BOOLEAN on);
// Stops every running stream, completing its requests as cancelled.
VOID StopAllStreams(HalvexDeviceExtension* ext);
// Cleanup of the open handle: receiver off, notification cancelled, monitor ended.
VOID CleanupDevice(HalvexDeviceExtension* ext);
NTSTATUS StartMonitorThread(HalvexDeviceExtension* ext);
KSTART_ROUTINE TemperatureMonitorThread;
// Routes one device-control request to its handler; returns its status.
NTSTATUS HalvexHandleControl(HalvexDeviceExtension* ext, PIRP irp);

// The temperature rule of the monitor: a reading at or above the limit counts,
// the switch-off comes at the given count of consecutive ones.
constexpr ULONG HALVEX_OVERHEAT_DEGREES = 68;
constexpr ULONG HALVEX_OVERHEAT_READINGS = 24;
constexpr LONGLONG HALVEX_MONITOR_PERIOD = 25000000;  // 2.5 s in 100 ns units
