// Hardware side of the kernel-services stand-in: register windows routed to
// the card's register spaces, the interrupt thread and interrupt objects, the
// DPC thread, DMA adapters with common buffers and scatter/gather lists in a
// bus address space the card reaches through DmaRead and DmaWrite.
#include <malloc.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <shared_mutex>
#include <vector>

#include "detachedthread.h"
#include "kinternal.h"

namespace ks::detail {
// The callers below raise and lower the IRQL themselves around these two, so the level to run at
// stays their choice.
void AcquireRawSpinLock(PKSPIN_LOCK lock);
void ReleaseRawSpinLock(PKSPIN_LOCK lock);
}  // namespace ks::detail

using namespace ks::detail;

// TakeBusPagesLocked reads this on each allocation. While it is FALSE, even an adapter that asked
// for 64-bit addresses gets its pages from the 32-bit range.
BOOLEAN Mm64BitPhysicalAddress = TRUE;

// ---------------------------------------------------------------------------
// Register windows
// ---------------------------------------------------------------------------
namespace {

struct Mapping {
  SIZE_T length;
  ks::RegisterSpace* space;  // NULL: a window without registers
  // Added to the distance from the window's base. A mapping that begins 0x1000 into the register
  // space has 0x1000 here, so an access at base + 0x10 reaches register offset 0x1010.
  uint32_t barOffset;        // offset of the mapping inside the window
};
// The shared hold lasts through Read32 and Write32, so an unmap waits for accesses under way. A
// register space must therefore not map or unmap a window from inside those calls.
std::shared_mutex gMapLock;  // guards gMappings; shared while a register is accessed
std::map<uintptr_t, Mapping> gMappings;

// The caller holds gMapLock, shared or exclusive. The mapping is copied out, and both outputs are
// left unset when the result is false.
bool Lookup(volatile ULONG* address, Mapping& mapping, uint32_t& offset) {
  auto a = reinterpret_cast<uintptr_t>(address);
  // upper_bound gives the first window that starts beyond the address, so the one before it is the
  // only candidate. At begin() there is no window at or below the address.
  auto it = gMappings.upper_bound(a);
  if (it == gMappings.begin()) return false;
  --it;
  // All four bytes must lie inside the window. With a length of 0x100, offset 0xFC passes (0xFC +
  // 4 = 0x100) and 0xFD does not.
  if (a - it->first + sizeof(ULONG) > it->second.length) return false;
  mapping = it->second;
  offset = static_cast<uint32_t>(a - it->first) + it->second.barOffset;
  return true;
}

}  // namespace

// Finds the register space that owns the physical range and records it under a fresh page-aligned
// address. That address serves as a key: register values never appear in the memory behind it, so
// a plain pointer access would not reach the card.
PVOID MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, SIZE_T numberOfBytes, MEMORY_CACHING_TYPE) {
  if (KeGetCurrentIrql() > DISPATCH_LEVEL) Violation("MmMapIoSpace at IRQL %u", KeGetCurrentIrql());
  ks::RegisterSpace* space = nullptr;
  uint64_t barStart = 0;
  if (!FindFunctionOwning(static_cast<uint64_t>(physicalAddress.QuadPart), numberOfBytes, &space, &barStart)) {
    Violation("MmMapIoSpace of 0x%llx (+%llu) outside every device resource",
              static_cast<unsigned long long>(physicalAddress.QuadPart), static_cast<unsigned long long>(numberOfBytes));
    return nullptr;
  }
  // Comes after the range check, so a range outside the device is reported even when a failure has
  // been asked for.
  if (ShouldFail(ks::Fault::MapIoSpace)) return nullptr;
  // Address space only: the driver reaches the window through the register
  // routines, which look the address up here.
  void* base = _aligned_malloc(numberOfBytes ? numberOfBytes : 1, PAGE_SIZE);
  std::unique_lock<std::shared_mutex> lock(gMapLock);
  gMappings[reinterpret_cast<uintptr_t>(base)] = {
      numberOfBytes, space, static_cast<uint32_t>(static_cast<uint64_t>(physicalAddress.QuadPart) - barStart)};
  gCounters.mappings++;
  return base;
}

VOID MmUnmapIoSpace(PVOID baseAddress, SIZE_T numberOfBytes) {
  {
    std::unique_lock<std::shared_mutex> lock(gMapLock);
    auto it = gMappings.find(reinterpret_cast<uintptr_t>(baseAddress));
    if (it == gMappings.end()) {
      lock.unlock();
      Violation("MmUnmapIoSpace of an address that is not mapped");
      return;
    }
    // A wrong length is reported, but the lookup goes by base address alone and the whole mapping
    // is still removed.
    if (it->second.length != numberOfBytes) Violation("MmUnmapIoSpace with another length than the mapping's");
    gMappings.erase(it);
    gCounters.mappings--;
  }
  // The entry must be gone before the memory is freed. Otherwise the allocator could give the same
  // address to a new window while the old entry still stood under it.
  _aligned_free(baseAddress);
}

ULONG READ_REGISTER_ULONG(volatile ULONG* registerAddress) {
  std::shared_lock<std::shared_mutex> lock(gMapLock);
  Mapping mapping;
  uint32_t offset;
  if (!Lookup(registerAddress, mapping, offset)) {
    lock.unlock();
    Violation("register read at %p outside every mapped window", (void*)registerAddress);
    // All ones is what a PCI read without an answering device gives, and a window without
    // registers gives the same below.
    return 0xFFFFFFFF;
  }
  // Judged on the offset in the register space, not on the host address, because barOffset takes
  // part in the alignment too.
  if (offset % 4) Violation("misaligned register read at offset 0x%x", offset);
  return mapping.space ? mapping.space->Read32(offset) : 0xFFFFFFFF;
}

VOID WRITE_REGISTER_ULONG(volatile ULONG* registerAddress, ULONG value) {
  std::shared_lock<std::shared_mutex> lock(gMapLock);
  Mapping mapping;
  uint32_t offset;
  if (!Lookup(registerAddress, mapping, offset)) {
    lock.unlock();
    Violation("register write at %p outside every mapped window", (void*)registerAddress);
    return;
  }
  if (offset % 4) Violation("misaligned register write at offset 0x%x", offset);
  if (mapping.space) mapping.space->Write32(offset, value);
}

// ---------------------------------------------------------------------------
// DPCs: one DPC thread at DISPATCH_LEVEL
// ---------------------------------------------------------------------------
namespace {

std::mutex gDpcMutex;  // guards the queue and the running flag
std::condition_variable gDpcCv;
std::deque<PRKDPC> gDpcQueue;
bool gDpcRunning = false;
PRKDPC gDpcCurrent = nullptr;  // the DPC being run
uint64_t gDpcGeneration = 0;  // DPCs finished
bool gDpcThreadStarted = false;

// Runs DPCs one at a time in the order queued. The thread raises its level once and stays there,
// so each routine is entered at DISPATCH_LEVEL.
void DpcThread() {
  KfRaiseIrql(DISPATCH_LEVEL);
  std::unique_lock<std::mutex> lock(gDpcMutex);
  for (;;) {
    gDpcCv.wait(lock, [] { return !gDpcQueue.empty(); });
    PRKDPC dpc = gDpcQueue.front();
    gDpcQueue.pop_front();
    // Everything needed is copied while the lock is held. Once DpcData is cleared and the lock
    // dropped, the same DPC can be queued again with other arguments, which would overwrite these.
    PVOID a1 = dpc->SystemArgument1, a2 = dpc->SystemArgument2;
    PKDEFERRED_ROUTINE routine = dpc->DeferredRoutine;
    PVOID context = dpc->DeferredContext;
    // Marks the DPC as no longer queued before its routine starts, so the routine can queue itself
    // again for a later run.
    dpc->DpcData = nullptr;
    gDpcRunning = true;
    gDpcCurrent = dpc;
    // The routine may call KeInsertQueueDpc or KeRemoveQueueDpc, which take this mutex, so it has
    // to run without it.
    lock.unlock();
    routine(dpc, context, a1, a2);
    // A routine that came back at a lower level would otherwise leave the next DPC running below
    // DISPATCH_LEVEL.
    if (KeGetCurrentIrql() != DISPATCH_LEVEL) {
      Violation("DPC routine returned at IRQL %u", KeGetCurrentIrql());
      KfRaiseIrql(DISPATCH_LEVEL);
    }
    lock.lock();
    gDpcRunning = false;
    gDpcCurrent = nullptr;
    gDpcGeneration++;
    gDpcCv.notify_all();
  }
}

// The caller holds gDpcMutex, which keeps the test and the set of the flag together so that only
// one thread is made. The new thread blocks on that mutex until the caller lets go.
void EnsureDpcThreadLocked() {
  if (!gDpcThreadStarted) {
    gDpcThreadStarted = true;
    StartDetachedThreadOrDie(DpcThread, "the DPC queue");
  }
}

}  // namespace

VOID KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE deferredRoutine, PVOID deferredContext) {
  // Also clears DpcData, the mark for being queued. A DPC that still sits in the queue must not be
  // initialised again, or it could be inserted a second time.
  memset(dpc, 0, sizeof *dpc);
  dpc->DeferredRoutine = deferredRoutine;
  dpc->DeferredContext = deferredContext;
  InitializeListHead(&dpc->DpcListEntry);
}

BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID systemArgument1, PVOID systemArgument2) {
  std::lock_guard<std::mutex> lock(gDpcMutex);
  if (!dpc->DeferredRoutine) Violation("KeInsertQueueDpc of a DPC that was not initialised");
  EnsureDpcThreadLocked();
  // A queued DPC keeps its place and its first arguments. Inserting with (1, 2) and again with (3,
  // 4) before it runs gives one run with (1, 2), and the second call returns FALSE.
  if (dpc->DpcData) return FALSE;
  dpc->DpcData = dpc;
  dpc->SystemArgument1 = systemArgument1;
  dpc->SystemArgument2 = systemArgument2;
  gDpcQueue.push_back(dpc);
  // Flushes and idle waits sleep on the same condition variable as the DPC thread. Waking just one
  // sleeper could pick one of those and leave the DPC thread asleep.
  gDpcCv.notify_all();
  return TRUE;
}

// Takes back only a DPC that has not started. One whose routine is already running has DpcData
// cleared, so the result is FALSE and the routine may still be running on return.
BOOLEAN KeRemoveQueueDpc(PRKDPC dpc) {
  std::lock_guard<std::mutex> lock(gDpcMutex);
  if (!dpc->DpcData) return FALSE;
  for (auto it = gDpcQueue.begin(); it != gDpcQueue.end(); ++it)
    if (*it == dpc) {
      gDpcQueue.erase(it);
      break;
    }
  dpc->DpcData = nullptr;
  return TRUE;
}

namespace ks::detail {
// A device's memory is going away: no DPC inside it may stay queued or run.
bool DropDpcsInRange(const void* begin, size_t bytes) {
  // Goes by the address of the DPC object, with the end left out: for a block at 0x1000 of 0x200
  // bytes, 0x11F8 is inside and 0x1200 is not.
  auto inside = [&](PRKDPC dpc) {
    auto a = reinterpret_cast<uintptr_t>(dpc), b = reinterpret_cast<uintptr_t>(begin);
    return a >= b && a < b + bytes;
  };
  std::unique_lock<std::mutex> lock(gDpcMutex);
  bool found = false;
  for (auto it = gDpcQueue.begin(); it != gDpcQueue.end();) {
    if (inside(*it)) {
      (*it)->DpcData = nullptr;
      it = gDpcQueue.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  // A DPC that was already taken off the queue may still be using the memory, so wait for its
  // routine to return. Calling this from a DPC inside the range would wait for itself. The result
  // tells only of queued DPCs that were removed, not of one waited for here.
  gDpcCv.wait(lock, [&] { return !gDpcRunning || !gDpcCurrent || !inside(gDpcCurrent); });
  return found;
}
}  // namespace ks::detail

VOID KeFlushQueuedDpcs() {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) Violation("KeFlushQueuedDpcs at IRQL %u", KeGetCurrentIrql());
  std::unique_lock<std::mutex> lock(gDpcMutex);
  // Waits for the whole queue, including DPCs added during the wait, and for the routine that is
  // running. A DPC routine that called this would never see the running flag drop.
  gDpcCv.wait(lock, [] { return gDpcQueue.empty() && !gDpcRunning; });
}

// ---------------------------------------------------------------------------
// Interrupts: one interrupt thread; service routines at the interrupt's IRQL
// ---------------------------------------------------------------------------
struct _KINTERRUPT {
  KSPIN_LOCK ownLock;
  // Either the driver's own lock or ownLock above. Objects given the same driver lock keep each
  // other's service routines and synchronised routines apart.
  PKSPIN_LOCK lock;
  PKSERVICE_ROUTINE routine;
  PVOID context;
  ULONG vector;
  KIRQL irql;
  // Never below irql, which IoConnectInterruptEx checks. KeAcquireInterruptSpinLock raises to this
  // level.
  KIRQL synchronizeIrql;
};

namespace {

std::mutex gIntMutex;  // guards the tables below and the pending set
std::condition_variable gIntCv;
std::map<ULONG, std::vector<PKINTERRUPT>> gConnected;
// A set, so several signals of one vector before it is served become a single pass over its
// objects.
std::set<ULONG> gPendingVectors;
std::map<ULONG, ks::InterruptCounts> gIntCounts;
PKINTERRUPT gServicing = nullptr;  // the object whose routine runs now
bool gIntThreadStarted = false;

// Serves one vector per pass and offers it to the connected objects in the order they were
// connected, until one claims it.
void InterruptThread() {
  std::unique_lock<std::mutex> lock(gIntMutex);
  for (;;) {
    gIntCv.wait(lock, [] { return !gPendingVectors.empty(); });
    // The set is sorted, so the lowest vector goes first: with 0x31 and 0x40 pending, 0x31 is
    // served. It is removed before the routines run, so a signal that arrives meanwhile earns
    // another pass.
    ULONG vector = *gPendingVectors.begin();
    gPendingVectors.erase(gPendingVectors.begin());
    // A copy, because the lock is dropped around each routine and a connect or disconnect may
    // change the live list in that time.
    std::vector<PKINTERRUPT> list = gConnected[vector];
    bool claimed = false;
    for (PKINTERRUPT interrupt : list) {
      // One of a shared vector's objects may have been disconnected meanwhile.
      const auto& live = gConnected[vector];
      // Only the pointer is compared. The object may already be deleted, so none of its fields may
      // be read before this check passes.
      if (std::find(live.begin(), live.end(), interrupt) == live.end()) continue;
      // Must be set before the lock is dropped: IoDisconnectInterruptEx waits on it before it
      // deletes the object.
      gServicing = interrupt;
      lock.unlock();
      KIRQL old = KfRaiseIrql(interrupt->irql);
      AcquireRawSpinLock(interrupt->lock);
      claimed = interrupt->routine(interrupt, interrupt->context);
      ReleaseRawSpinLock(interrupt->lock);
      if (KeGetCurrentIrql() != interrupt->irql) Violation("interrupt service routine changed the IRQL");
      KeLowerIrql(old);
      lock.lock();
      // The lock stays held from here until the next object is picked or the counts are updated,
      // so an idle wait cannot take the gap between two objects for the end of the pass.
      gServicing = nullptr;
      gIntCv.notify_all();
      if (claimed) break;
    }
    // Counted once per pass, not per object. A pass in which each object declined or had been
    // disconnected counts as unclaimed.
    if (claimed) gIntCounts[vector].claimed++;
    else gIntCounts[vector].unclaimed++;
    gIntCv.notify_all();
  }
}

}  // namespace

NTSTATUS IoConnectInterruptEx(PIO_CONNECT_INTERRUPT_PARAMETERS parameters) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) Violation("IoConnectInterruptEx at IRQL %u", KeGetCurrentIrql());
  if (parameters->Version != CONNECT_FULLY_SPECIFIED) return STATUS_NOT_SUPPORTED;
  auto& p = parameters->FullySpecified;
  if (!p.ServiceRoutine || !p.InterruptObject || !p.PhysicalDeviceObject) return STATUS_INVALID_PARAMETER;
  const ks::PciFunction* function = FunctionOfPhysicalDevice(p.PhysicalDeviceObject);
  // The vector must be the one assigned to this device's function, so a driver cannot connect to
  // another device's interrupt by mistake.
  if (!function || !function->hasInterrupt || function->vector != p.Vector) {
    Violation("IoConnectInterruptEx for vector 0x%lx the device was not given", p.Vector);
    return STATUS_INVALID_PARAMETER;
  }
  if (p.SynchronizeIrql < p.Irql) return STATUS_INVALID_PARAMETER;
  auto* interrupt = new _KINTERRUPT();
  interrupt->ownLock = 0;
  interrupt->lock = p.SpinLock ? p.SpinLock : &interrupt->ownLock;
  interrupt->routine = p.ServiceRoutine;
  interrupt->context = p.ServiceContext;
  interrupt->vector = p.Vector;
  interrupt->irql = p.Irql;
  interrupt->synchronizeIrql = p.SynchronizeIrql;
  std::lock_guard<std::mutex> lock(gIntMutex);
  auto& list = gConnected[p.Vector];
  if (!list.empty() && !p.ShareVector) {
    delete interrupt;
    return STATUS_INVALID_PARAMETER;
  }
  // All fields are filled in by now. The mutex is held until return, so the service routine cannot
  // run before the driver's InterruptObject pointer has been set.
  list.push_back(interrupt);
  if (!gIntThreadStarted) {
    gIntThreadStarted = true;
    StartDetachedThreadOrDie(InterruptThread, "interrupts");
  }
  gCounters.interrupts++;
  *p.InterruptObject = interrupt;
  return STATUS_SUCCESS;
}

VOID IoDisconnectInterruptEx(PIO_DISCONNECT_INTERRUPT_PARAMETERS parameters) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) Violation("IoDisconnectInterruptEx at IRQL %u", KeGetCurrentIrql());
  PKINTERRUPT interrupt = parameters->ConnectionContext.InterruptObject;
  std::unique_lock<std::mutex> lock(gIntMutex);
  auto& list = gConnected[interrupt->vector];
  auto it = std::find(list.begin(), list.end(), interrupt);
  if (it == list.end()) {
    lock.unlock();
    Violation("IoDisconnectInterruptEx of an interrupt that is not connected");
    return;
  }
  // Removal comes before the wait. From here the interrupt thread's check of the live list skips
  // the object, so at most the call already in progress remains.
  list.erase(it);
  // Deleting earlier would pull the lock and context from under a running routine. A service
  // routine must not disconnect its own object, since it would wait here for itself.
  gIntCv.wait(lock, [&] { return gServicing != interrupt; });
  gCounters.interrupts--;
  delete interrupt;
}

// Raises first and locks second, and the release below undoes this in reverse, so the lock is held
// only at the raised level. The returned level must be handed to the release.
KIRQL KeAcquireInterruptSpinLock(PKINTERRUPT interrupt) {
  KIRQL old = KfRaiseIrql(interrupt->synchronizeIrql);
  AcquireRawSpinLock(interrupt->lock);
  return old;
}

VOID KeReleaseInterruptSpinLock(PKINTERRUPT interrupt, KIRQL oldIrql) {
  ReleaseRawSpinLock(interrupt->lock);
  KeLowerIrql(oldIrql);
}

// The routine holds the same lock the interrupt thread takes around the service routine, so the
// two never overlap for this object.
BOOLEAN KeSynchronizeExecution(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE routine, PVOID context) {
  KIRQL old = KeAcquireInterruptSpinLock(interrupt);
  BOOLEAN result = routine(context);
  KeReleaseInterruptSpinLock(interrupt, old);
  return result;
}

namespace ks {

void SignalInterrupt(uint32_t vector) {
  std::lock_guard<std::mutex> lock(gIntMutex);
  // A signal with nobody connected is counted and dropped. It is not kept for an object that
  // connects later.
  if (gConnected[vector].empty()) {
    gIntCounts[vector].unclaimed++;
    return;
  }
  gPendingVectors.insert(vector);
  gIntCv.notify_all();
}

InterruptCounts GetInterruptCounts(uint32_t vector) {
  std::lock_guard<std::mutex> lock(gIntMutex);
  // A vector not seen before gets a fresh entry with zero counts.
  return gIntCounts[vector];
}

bool WaitInterruptsAndDpcsIdle(uint32_t timeoutMs) {
  // One fixed deadline for all rounds, so repeated settling does not stretch the timeout.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Interrupts queue DPCs and DPCs may lead the card to interrupt again:
  // settle until both are quiet together.
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(gIntMutex);
      if (!gIntCv.wait_until(lock, until, [] { return gPendingVectors.empty() && !gServicing; })) return false;
    }
    {
      std::unique_lock<std::mutex> lock(gDpcMutex);
      if (!gDpcCv.wait_until(lock, until, [] { return gDpcQueue.empty() && !gDpcRunning; })) return false;
    }
    // The two waits above look at different moments. If the last DPC made the card signal a
    // vector, the DPC queue is empty but the vector is pending, and only this check under both
    // locks notices and starts another round. Other code that needs both mutexes must take them in
    // this order.
    std::lock_guard<std::mutex> a(gIntMutex);
    std::lock_guard<std::mutex> b(gDpcMutex);
    if (gPendingVectors.empty() && !gServicing && gDpcQueue.empty() && !gDpcRunning) return true;
  }
}

}  // namespace ks

// ---------------------------------------------------------------------------
// Memory descriptor lists
// ---------------------------------------------------------------------------
PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG) {
  if (KeGetCurrentIrql() > DISPATCH_LEVEL) Violation("MmGetSystemAddressForMdlSafe at IRQL %u", KeGetCurrentIrql());
  // Asked on each call, so the request can fail even for an MDL that already has its system
  // address.
  if (ShouldFail(ks::Fault::MdlMapping)) return nullptr;
  // User buffers are reachable as they are: the system address is the caller's.
  if (!mdl->MappedSystemVa) mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
  return mdl->MappedSystemVa;
}

// ---------------------------------------------------------------------------
// DMA adapters and the bus address space
// ---------------------------------------------------------------------------
namespace {

std::mutex gBusMutex;  // guards the bus address space and the adapters' sets
// Bus page -> host page. Pages handed out to a scatter/gather list are not
// adjacent on the bus, so a card that ignores element boundaries is caught.
std::map<uint64_t, uint8_t*> gBusPages;
uint64_t gNextBus32 = 0x10000000;
// Starts above 4 GB, so a card that drops the upper half of an address is noticed: 0x200003000 cut
// to 32 bits is 0x3000, which lies below the start of the 32-bit range and was never handed out.
uint64_t gNextBus64 = 0x200000000ull;
uint32_t gGrant32 = 0x10000, gGrant64 = 0x10000;

struct CommonBuffer {
  PVOID virtualAddress;
  uint64_t bus;
  // The length as requested, not rounded to pages. FreeCommonBuffer compares against it and works
  // out the page count from it again.
  ULONG length;
};

struct Adapter {
  DMA_ADAPTER adapter;  // first: the driver's pointer
  bool bits64;
  // The largest number of pages one scatter/gather list of this adapter may span.
  ULONG mapRegisters;
  std::vector<CommonBuffer> commonBuffers;
  std::set<PSCATTER_GATHER_LIST> lists;
};

// The caller holds gBusMutex and enters the pages in gBusPages before letting go, because this
// only picks the addresses.
uint64_t TakeBusPagesLocked(bool bits64, ULONG pages, bool spaced) {
  const uint64_t stride = spaced ? 2 * PAGE_SIZE : PAGE_SIZE;
  // The extra page leaves a hole behind each allocation. Three spaced pages sit at +0, +0x2000 and
  // +0x4000 and take a span of 0x7000; three adjacent ones take 0x4000.
  const uint64_t span = uint64_t(pages) * stride + PAGE_SIZE;
  // This cursor only moves forward, so unlike the 32-bit range below it needs no search for pages
  // still in use.
  if (bits64 && Mm64BitPhysicalAddress) {
    uint64_t start = gNextBus64;
    gNextBus64 += span;
    return start;
  }
  // The 32-bit space wraps; skip ranges still in use by older buffers.
  for (;;) {
    // Starts over when the span would reach the limit. With the cursor at 0xFFEFF000 and a span of
    // 0x2000 the sum is 0xFFF01000, so the search resumes at 0x10000000.
    if (gNextBus32 + span >= 0xFFF00000ull) gNextBus32 = 0x10000000;
    uint64_t start = gNextBus32;
    gNextBus32 += span;
    bool free = true;
    for (ULONG i = 0; i < pages && free; i++) free = !gBusPages.count(start + uint64_t(i) * stride);
    if (free) return start;
  }
}

Adapter* AdapterOf(PDMA_ADAPTER dmaAdapter) { return reinterpret_cast<Adapter*>(dmaAdapter); }

VOID PutDmaAdapterImpl(PDMA_ADAPTER dmaAdapter) {
  Adapter* adapter = AdapterOf(dmaAdapter);
  {
    std::lock_guard<std::mutex> lock(gBusMutex);
    if (!adapter->commonBuffers.empty())
      Violation("DMA adapter released with %u common buffers still allocated", unsigned(adapter->commonBuffers.size()));
    if (!adapter->lists.empty())
      Violation("DMA adapter released with %u scatter/gather lists outstanding", unsigned(adapter->lists.size()));
  }
  gCounters.adapters--;
  delete adapter;
}

PVOID AllocateCommonBufferImpl(PDMA_ADAPTER dmaAdapter, ULONG length, PPHYSICAL_ADDRESS logicalAddress, BOOLEAN) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) Violation("AllocateCommonBuffer at IRQL %u", KeGetCurrentIrql());
  if (length == 0 || ShouldFail(ks::Fault::CommonBuffer)) return nullptr;
  Adapter* adapter = AdapterOf(dmaAdapter);
  // Rounds up to whole pages: 5000 bytes take 2 pages, and all 8192 bytes are allocated and
  // zeroed.
  ULONG pages = (length + PAGE_SIZE - 1) / PAGE_SIZE;
  auto* memory = static_cast<uint8_t*>(_aligned_malloc(size_t(pages) * PAGE_SIZE, PAGE_SIZE));
  if (!memory) return nullptr;
  memset(memory, 0, size_t(pages) * PAGE_SIZE);
  std::lock_guard<std::mutex> lock(gBusMutex);
  // Not spaced, since the driver receives a single logical address and counts on the buffer being
  // contiguous on the bus.
  uint64_t bus = TakeBusPagesLocked(adapter->bits64, pages, false);
  for (ULONG i = 0; i < pages; i++) gBusPages[bus + uint64_t(i) * PAGE_SIZE] = memory + size_t(i) * PAGE_SIZE;
  adapter->commonBuffers.push_back({memory, bus, length});
  gCounters.commonBuffers++;
  logicalAddress->QuadPart = static_cast<LONGLONG>(bus);
  return memory;
}

VOID FreeCommonBufferImpl(PDMA_ADAPTER dmaAdapter, ULONG length, PHYSICAL_ADDRESS logicalAddress,
                          PVOID virtualAddress, BOOLEAN) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) Violation("FreeCommonBuffer at IRQL %u", KeGetCurrentIrql());
  Adapter* adapter = AdapterOf(dmaAdapter);
  std::unique_lock<std::mutex> lock(gBusMutex);
  for (auto it = adapter->commonBuffers.begin(); it != adapter->commonBuffers.end(); ++it) {
    if (it->virtualAddress != virtualAddress) continue;
    // A mismatch is reported, but the release goes on with the recorded address and length, so
    // exactly the pages entered at allocation are removed.
    if (it->bus != static_cast<uint64_t>(logicalAddress.QuadPart) || it->length != length)
      Violation("FreeCommonBuffer with another address or length than the allocation's");
    ULONG pages = (it->length + PAGE_SIZE - 1) / PAGE_SIZE;
    // The bus pages go before the memory does. BusCopy works under the same mutex, so no copy is
    // in progress here, and a later transfer by the card is refused instead of touching freed
    // memory.
    for (ULONG i = 0; i < pages; i++) gBusPages.erase(it->bus + uint64_t(i) * PAGE_SIZE);
    adapter->commonBuffers.erase(it);
    gCounters.commonBuffers--;
    lock.unlock();
    _aligned_free(virtualAddress);
    return;
  }
  lock.unlock();
  Violation("FreeCommonBuffer of a buffer this adapter did not allocate");
}

// Builds the list and calls executionRoutine on the caller's thread before returning. When pages
// exceed the map registers it fails at once instead of waiting for some to come free.
NTSTATUS GetScatterGatherListImpl(PDMA_ADAPTER dmaAdapter, PDEVICE_OBJECT deviceObject, PMDL mdl, PVOID currentVa,
                                  ULONG length, PDRIVER_LIST_CONTROL executionRoutine, PVOID context,
                                  BOOLEAN writeToDevice) {
  if (KeGetCurrentIrql() != DISPATCH_LEVEL) Violation("GetScatterGatherList at IRQL %u", KeGetCurrentIrql());
  Adapter* adapter = AdapterOf(dmaAdapter);
  auto* start = static_cast<uint8_t*>(MmGetMdlVirtualAddress(mdl));
  auto* va = static_cast<uint8_t*>(currentVa);
  if (va < start || va + length > start + mdl->ByteCount || length == 0) {
    Violation("GetScatterGatherList for a range outside its MDL");
    return STATUS_INVALID_PARAMETER;
  }
  // Counts pages touched, not bytes divided by page size: 0x300 bytes from page offset 0xF00 touch
  // 2 pages.
  ULONG pages = ADDRESS_AND_SIZE_TO_SPAN_PAGES(va, length);
  if (pages > adapter->mapRegisters) return STATUS_INSUFFICIENT_RESOURCES;
  if (ShouldFail(ks::Fault::ScatterGather)) return STATUS_INSUFFICIENT_RESOURCES;
  size_t bytes = offsetof(SCATTER_GATHER_LIST, Elements) + size_t(pages) * sizeof(SCATTER_GATHER_ELEMENT);
  auto* list = static_cast<PSCATTER_GATHER_LIST>(malloc(bytes));
  list->NumberOfElements = pages;
  // Keeps the direction so that PutScatterGatherList can compare it with what the driver passes
  // there.
  list->Reserved = writeToDevice ? 1 : 0;
  {
    std::lock_guard<std::mutex> lock(gBusMutex);
    uint64_t bus = TakeBusPagesLocked(adapter->bits64, pages, true);
    uint8_t* page = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(va) & ~uintptr_t(PAGE_SIZE - 1));
    ULONG left = length;
    ULONG offset = BYTE_OFFSET(va);
    for (ULONG i = 0; i < pages; i++) {
      // The step of two pages must match the stride TakeBusPagesLocked uses for spaced pages,
      // which checked these same addresses.
      uint64_t busPage = bus + uint64_t(i) * 2 * PAGE_SIZE;
      gBusPages[busPage] = page + size_t(i) * PAGE_SIZE;
      // For 0x300 bytes from offset 0xF00, the first element gets 0x100 bytes at bus offset 0xF00.
      // The offset then drops to 0 and the second element gets the remaining 0x200.
      ULONG n = std::min<ULONG>(left, PAGE_SIZE - offset);
      list->Elements[i].Address.QuadPart = static_cast<LONGLONG>(busPage + offset);
      list->Elements[i].Length = n;
      list->Elements[i].Reserved = 0;
      left -= n;
      offset = 0;
    }
    adapter->lists.insert(list);
  }
  gCounters.scatterGatherLists++;
  // The routine may hand the list back at once, which takes gBusMutex and frees the list. So the
  // lock is already released, the list already registered and counted, and it is not touched after
  // this call.
  executionRoutine(deviceObject, nullptr, list, context);
  return STATUS_SUCCESS;
}

VOID PutScatterGatherListImpl(PDMA_ADAPTER dmaAdapter, PSCATTER_GATHER_LIST scatterGather, BOOLEAN writeToDevice) {
  if (KeGetCurrentIrql() != DISPATCH_LEVEL) Violation("PutScatterGatherList at IRQL %u", KeGetCurrentIrql());
  Adapter* adapter = AdapterOf(dmaAdapter);
  std::unique_lock<std::mutex> lock(gBusMutex);
  // Erasing by pointer value reads nothing from the list, so one that was already taken back and
  // freed is caught before its fields are used.
  if (!adapter->lists.erase(scatterGather)) {
    lock.unlock();
    Violation("PutScatterGatherList of a list this adapter did not build (or already took back)");
    return;
  }
  if ((scatterGather->Reserved != 0) != (writeToDevice != 0))
    Violation("PutScatterGatherList with another direction than the list was built for");
  for (ULONG i = 0; i < scatterGather->NumberOfElements; i++) {
    // The first element's address carries the offset into its page, while gBusPages is keyed by
    // page start: 0x10000F00 becomes 0x10000000.
    uint64_t bus = static_cast<uint64_t>(scatterGather->Elements[i].Address.QuadPart) & ~uint64_t(PAGE_SIZE - 1);
    gBusPages.erase(bus);
  }
  gCounters.scatterGatherLists--;
  lock.unlock();
  free(scatterGather);
}

// Filled by position, so the order must follow the fields of DMA_OPERATIONS. Drivers reach these
// functions through the adapter's DmaOperations pointer.
DMA_OPERATIONS gDmaOperations = {sizeof(DMA_OPERATIONS),  PutDmaAdapterImpl,        AllocateCommonBufferImpl,
                                 FreeCommonBufferImpl,    GetScatterGatherListImpl, PutScatterGatherListImpl};

// Copies from data to host memory when toHost is true, else the other way. The mutex is held
// throughout, so no page can be released mid-copy. A transfer that runs past the end of a
// scatter/gather element fails: after page 0x10000000 it needs 0x10001000, but the list continues
// at 0x10002000.
bool BusCopy(uint64_t bus, uint8_t* data, size_t length, bool toHost) {
  std::lock_guard<std::mutex> lock(gBusMutex);
  // Check the whole range first, so a bad transfer copies nothing.
  for (uint64_t a = bus & ~uint64_t(PAGE_SIZE - 1); a < bus + length; a += PAGE_SIZE)
    if (!gBusPages.count(a)) return false;
  while (length) {
    uint64_t page = bus & ~uint64_t(PAGE_SIZE - 1);
    size_t offset = bus - page;
    // Stops at the page end, because pages adjacent on the bus need not be adjacent in host
    // memory.
    size_t n = std::min<size_t>(length, PAGE_SIZE - offset);
    uint8_t* host = gBusPages[page] + offset;
    if (toHost) memcpy(host, data, n);
    else memcpy(data, host, n);
    bus += n;
    data += n;
    length -= n;
  }
  return true;
}

}  // namespace

PDMA_ADAPTER IoGetDmaAdapter(PDEVICE_OBJECT physicalDeviceObject, PDEVICE_DESCRIPTION deviceDescription,
                             PULONG numberOfMapRegisters) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) Violation("IoGetDmaAdapter at IRQL %u", KeGetCurrentIrql());
  if (!FunctionOfPhysicalDevice(physicalDeviceObject)) {
    Violation("IoGetDmaAdapter for a device object that is not a physical device");
    return nullptr;
  }
  if (!deviceDescription->Master || !deviceDescription->ScatterGather) return nullptr;  // only bus masters here
  if (ShouldFail(ks::Fault::DmaAdapter)) return nullptr;
  auto* adapter = new Adapter();
  adapter->adapter.Version = 1;
  adapter->adapter.Size = sizeof(DMA_ADAPTER);
  adapter->adapter.DmaOperations = &gDmaOperations;
  adapter->bits64 = deviceDescription->Dma64BitAddresses != 0;
  {
    std::lock_guard<std::mutex> lock(gBusMutex);
    // One page more than the length fills, for a transfer that starts inside a page: 0x10000 bytes
    // are 16 pages when aligned but can touch 17.
    ULONG wanted = deviceDescription->MaximumLength / PAGE_SIZE + 1;
    ULONG grant = adapter->bits64 ? gGrant64 : gGrant32;
    // Fixed for the adapter's life. A later SetMapRegisterGrant affects only adapters obtained
    // after it.
    adapter->mapRegisters = std::min(wanted, grant);
  }
  *numberOfMapRegisters = adapter->mapRegisters;
  gCounters.adapters++;
  return &adapter->adapter;
}

namespace ks {

bool DmaRead(uint64_t busAddress, void* destination, size_t length) {
  if (BusCopy(busAddress, static_cast<uint8_t*>(destination), length, false)) return true;
  Violation("card read %u bytes at bus address 0x%llx that no adapter handed out", unsigned(length),
            static_cast<unsigned long long>(busAddress));
  return false;
}

bool DmaWrite(uint64_t busAddress, const void* source, size_t length) {
  // The cast only fits BusCopy's shared signature; with toHost true the source bytes are read and
  // never written.
  if (BusCopy(busAddress, const_cast<uint8_t*>(static_cast<const uint8_t*>(source)), length, true)) return true;
  Violation("card wrote %u bytes at bus address 0x%llx that no adapter handed out", unsigned(length),
            static_cast<unsigned long long>(busAddress));
  return false;
}

void SetMapRegisterGrant(uint32_t for32BitAdapter, uint32_t for64BitAdapter) {
  std::lock_guard<std::mutex> lock(gBusMutex);
  gGrant32 = for32BitAdapter;
  gGrant64 = for64BitAdapter;
}

// Applies to bus pages handed out from now on. Addresses already given to buffers and lists keep
// working.
void SetSystemHas64BitAddresses(bool has) { Mm64BitPhysicalAddress = has ? TRUE : FALSE; }

}  // namespace ks

namespace ks::detail {
// Puts back the settings and clears the interrupt counts. Connected interrupts, register windows,
// bus pages and the running threads are left as they are.
void ResetHal() {
  ks::SetMapRegisterGrant(0x10000, 0x10000);
  Mm64BitPhysicalAddress = TRUE;
  std::lock_guard<std::mutex> lock(gIntMutex);
  gIntCounts.clear();
}
}  // namespace ks::detail
