// Private state shared by the parts of the kernel-services stand-in: the
// dispatcher lock every waitable object lives under, the per-thread record
// (IRQL, critical regions, thread object), and the bookkeeping of the machine.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>

#include "khost.h"
#include "kservices.h"

namespace ks::detail {

// Guards every dispatcher object (events, mutexes, thread objects, resources),
// the virtual clock and the list of timed waiters. Waiters block on gDispCv;
// any change that could satisfy a wait notifies all of them.
extern std::mutex gDisp;
extern std::condition_variable gDispCv;

struct ThreadInfo {
  KIRQL irql = PASSIVE_LEVEL;
  int criticalRegion = 0;
  PKTHREAD thread = nullptr;
  bool clockWoken = false;  // woken by RunClockFor and not yet blocked again
};
ThreadInfo& Self();

// Called with gDisp held when the current thread blocks or ends: a thread the
// clock woke has finished its step.
void NoteBlockedLocked(ThreadInfo& self);

void Violation(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Fault injection: true when this call is to fail.
bool ShouldFail(Fault fault);

// Pool blocks the stand-in itself allocates for the driver (interface names):
// counted like driver allocations but never failed by injection.
PVOID SystemPoolAllocate(SIZE_T bytes, ULONG tag);

// Accounting counters (atomics, updated by each part).
struct Counters {
  std::atomic<size_t> poolBlocks{0}, poolBytes{0}, commonBuffers{0}, scatterGatherLists{0}, adapters{0},
      mappings{0}, interrupts{0}, liveIrps{0}, systemThreads{0}, deviceObjects{0};
};
extern Counters gCounters;

// The physical-device record behind a PDO (io.cpp), for the parts that need
// the function's resources.
const PciFunction* FunctionOfPhysicalDevice(PDEVICE_OBJECT pdo);
const PciFunction* FindFunctionOwning(uint64_t physical, uint64_t length, RegisterSpace** space,
                                      uint64_t* barStart);

// Takes the DPCs that lie inside a block of memory off the queue and waits
// for one of them that runs; true when one was queued (hal.cpp).
bool DropDpcsInRange(const void* begin, size_t bytes);

// Map-register grants and 64-bit addressing (hal.cpp).
void ResetHal();
void ResetIo();

}  // namespace ks::detail
