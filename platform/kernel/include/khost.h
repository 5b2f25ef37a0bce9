// The machine around a driver running on the kernel-services stand-in: the
// PCI function and the card's side of it (register spaces, interrupts, bus
// master access to host memory), the Plug and Play and power manager, the
// virtual clock, fault injection and the reports of driver faults.
// Used by the simulated card and by test benches; the driver never includes it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

struct _DEVICE_OBJECT;
struct _DRIVER_OBJECT;
struct _UNICODE_STRING;

namespace ks {

// ---------------------------------------------------------------------------
// Faults of the driver
// ---------------------------------------------------------------------------
// Every misuse the stand-in detects (a wait at DISPATCH_LEVEL, a register
// access outside a live mapping, a request completed twice or with its cancel
// routine set, DMA to an address no adapter handed out, a spin lock released
// by a thread that does not hold it, ...) is reported here. The default
// handler prints the report and aborts; a test bench installs one that fails
// the running test.
using ViolationHandler = std::function<void(const std::string& what)>;
void SetViolationHandler(ViolationHandler handler);
void ReportViolation(const std::string& what);
size_t ViolationCount();

// Lines written with DbgPrint; echoed to stderr when echo is on.
std::vector<std::string> DebugLog();
void SetDebugEcho(bool echo);

// ---------------------------------------------------------------------------
// Virtual clock (100 ns units)
// ---------------------------------------------------------------------------
// Time moves only when a thread stalls or sleeps (KeStallExecutionProcessor,
// KeDelayExecutionThread: the interval passes at once) or when the bench
// moves it. Timed waits end when the clock reaches their deadline.
constexpr uint64_t kMicrosecond = 10;
constexpr uint64_t kMillisecond = 10000;
constexpr uint64_t kSecond = 10000000;

uint64_t Now();  // since boot
// Moves the clock forward and wakes the waits that became due; does not wait
// for them (what a stall does).
void AdvanceClock(uint64_t delta);
// Moves the clock forward deadline by deadline; after each step it waits (in
// real time) until every thread that step woke is blocked again or has ended,
// so a timer loop runs exactly once per period that passes.
void RunClockFor(uint64_t delta);
// Number of threads blocked in a timed wait right now.
size_t TimedWaiterCount();
// Threads blocked right now in a wait without a time-out (a mutex, an event,
// a resource), and a wait (real time, at most timeoutMs; false on time-out)
// until at least `count` are: a bench that makes two threads meet inside the
// driver learns so that the second one is being held off.
size_t BlockedThreadCount();
bool WaitForBlockedThreads(size_t count, uint32_t timeoutMs = 10000);
// Waits in real time (at most timeoutMs; false on time-out) until a
// notification event or a thread object is signalled, without taking it and
// without moving the clock: a bench's bounded wait for a thread to end.
bool WaitSignalled(void* object, uint32_t timeoutMs = 10000);

// ---------------------------------------------------------------------------
// The card's side of the bus
// ---------------------------------------------------------------------------
// One memory resource of the card: the stand-in routes every register access
// inside a mapping of it to these two calls (offset from the window start).
// Calls come from any driver thread, at any IRQL; an implementation guards
// its own state.
class RegisterSpace {
 public:
  virtual ~RegisterSpace() = default;
  virtual uint32_t Read32(uint32_t offset) = 0;
  virtual void Write32(uint32_t offset, uint32_t value) = 0;
};

// Bus-master access to host memory by bus address (common buffers and
// scatter/gather lists the adapter handed out and has not taken back). A range
// outside them is reported as a fault and nothing is copied (false).
bool DmaRead(uint64_t busAddress, void* destination, size_t length);       // host -> card
bool DmaWrite(uint64_t busAddress, const void* source, size_t length);     // card -> host

// Raises the card's interrupt: the interrupt thread calls the connected
// service routines for the vector. Raises that arrive before the routine ran
// coalesce into one call (a message-signalled interrupt).
void SignalInterrupt(uint32_t vector);
struct InterruptCounts {
  uint64_t claimed = 0;    // a service routine returned TRUE
  uint64_t unclaimed = 0;  // none did, or none was connected
};
InterruptCounts GetInterruptCounts(uint32_t vector);
// Returns when no interrupt is pending or being serviced and the DPC queue is
// empty and idle (real time, at most timeoutMs; false on time-out).
bool WaitInterruptsAndDpcsIdle(uint32_t timeoutMs = 10000);

// ---------------------------------------------------------------------------
// PCI function, drivers, Plug and Play and power
// ---------------------------------------------------------------------------
struct MemoryBar {
  uint64_t physical = 0;
  uint32_t length = 0;
  RegisterSpace* space = nullptr;  // NULL: a window the driver does not use
};
struct PciFunction {
  std::vector<MemoryBar> bars;  // in resource order
  bool hasInterrupt = true;
  uint32_t vector = 0x61;
  uint16_t level = 6;  // the interrupt's IRQL
  uint64_t affinity = 1;
  bool latched = true;  // CM_RESOURCE_INTERRUPT_LATCHED
  bool shared = false;
  bool pciBus = true;   // the bus type the device reports; false: another bus
};

using DriverEntryRoutine = long (*)(_DRIVER_OBJECT* driver, _UNICODE_STRING* registryPath);

// The bus driver's device object for the function (it completes every Plug
// and Play and power request it receives with success).
_DEVICE_OBJECT* CreatePhysicalDevice(const PciFunction& function);
void DeletePhysicalDevice(_DEVICE_OBJECT* physicalDevice);

// Calls the entry point with a new driver object; *status gets its result.
_DRIVER_OBJECT* LoadDriver(DriverEntryRoutine entry, const wchar_t* name, long* status);
// Calls the unload routine and frees the driver object.
void UnloadDriver(_DRIVER_OBJECT* driver);
long AddDevice(_DRIVER_OBJECT* driver, _DEVICE_OBJECT* physicalDevice);

// Sends a Plug and Play request to the top of the function's stack (start
// carries the raw and translated resources of the PciFunction) and returns
// its final status. Requests start with STATUS_NOT_SUPPORTED as their status,
// as the Plug and Play manager's do.
long SendPnp(_DEVICE_OBJECT* physicalDevice, uint8_t minorFunction);
// A system set-power request (1 working, 2-5 sleeping, 6 off) through the
// stack; returns its final status once the request has completed.
long SetSystemPower(_DEVICE_OBJECT* physicalDevice, int systemState);
// The device power state last reported with PoSetPowerState by the stack
// (1 D0 ... 4 D3; 0 before any report).
int ReportedDevicePowerState(_DEVICE_OBJECT* physicalDevice);
// The device on top of the function's stack (the driver's device object).
_DEVICE_OBJECT* TopOfStack(_DEVICE_OBJECT* physicalDevice);

// ---------------------------------------------------------------------------
// Fault injection
// ---------------------------------------------------------------------------
enum class Fault {
  Pool,           // ExAllocatePoolWithTag returns NULL
  CommonBuffer,   // AllocateCommonBuffer returns NULL
  ScatterGather,  // GetScatterGatherList fails with STATUS_INSUFFICIENT_RESOURCES
  MapIoSpace,     // MmMapIoSpace returns NULL
  MdlMapping,     // MmGetSystemAddressForMdlSafe returns NULL
  SystemThread,   // PsCreateSystemThread fails with STATUS_INSUFFICIENT_RESOURCES
  PowerIrp,       // PoRequestPowerIrp fails with STATUS_INSUFFICIENT_RESOURCES
  DmaAdapter,     // IoGetDmaAdapter returns NULL
};
// The next `skip` calls succeed, then `count` calls fail.
void InjectFault(Fault fault, uint32_t skip = 0, uint32_t count = 1);
void ClearFaults();
// Map registers IoGetDmaAdapter grants for 32-bit and 64-bit adapters.
void SetMapRegisterGrant(uint32_t for32BitAdapter, uint32_t for64BitAdapter);
// Whether the system has physical addresses above 4 GB (Mm64BitPhysicalAddress).
void SetSystemHas64BitAddresses(bool has);

// ---------------------------------------------------------------------------
// Accounting, for leak checks of a bench
// ---------------------------------------------------------------------------
struct Accounting {
  size_t poolBlocks = 0;
  size_t poolBytes = 0;
  size_t commonBuffers = 0;
  size_t scatterGatherLists = 0;
  size_t adapters = 0;
  size_t mappings = 0;      // MmMapIoSpace not yet unmapped
  size_t interrupts = 0;    // connected
  size_t liveIrps = 0;
  size_t systemThreads = 0; // running
  size_t deviceObjects = 0; // created by drivers, not yet deleted
};
Accounting GetAccounting();
// Clears injected faults, grants and counters of interrupts; between tests.
void ResetMachine();

}  // namespace ks
