// What the exported device and coherent-set functions share: running an
// operation on the object behind an integer handle of one of their tables,
// and taking an object out of its table once no exported call runs on it.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include <new>

#include "readwritelock.h"

namespace halvex {

// The exported calls running on an object of a handle table. The table's
// lock is held only to find the object and count the call in; the call
// itself runs without it, so an operation that joins one of the object's
// threads never holds the lock that thread's callback needs (the lock
// prefers writers: a waiting open or close would otherwise refuse the
// callback's shared hold while the join waits for the callback).
class TTableUse {
 public:
  TTableUse() : drained_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    if (!drained_) throw std::bad_alloc();
  }
  ~TTableUse() { CloseHandle(drained_); }
  TTableUse(const TTableUse&) = delete;
  TTableUse& operator=(const TTableUse&) = delete;

  // Counted in only under the table's lock, while the object is in the table.
  void Enter() { InterlockedIncrement(&uses_); }
  void Leave() {
    if (InterlockedDecrement(&uses_) == 0) SetEvent(drained_);
  }
  // Once the object has left its table (so nothing counts in any more):
  // gives up the table's own use and waits for the calls still running.
  void WaitUntilUnused() {
    Leave();
    WaitForSingleObject(drained_, INFINITE);
  }

 private:
  volatile LONG uses_ = 1;  // the table's own use, plus one per running call
  HANDLE drained_;          // set when the last use has gone
};

// Runs `op` on the entry behind `handle` (entry i has handle first + i),
// counted in as a use of it; a handle outside the table or of an empty entry
// gives 0 with last error 6. The operation's last-error code outlives the
// count's release. T derives from TTableUse.
template <typename T, size_t N, typename Op>
BOOL WithTableEntry(TReadWriteLock& lock, T* (&table)[N], int32_t first, int32_t handle, Op op) {
  const uint32_t index = static_cast<uint32_t>(handle) - static_cast<uint32_t>(first);
  T* entry = nullptr;
  {
    TSharedLock hold(lock);
    if (index < N && (entry = table[index]) != nullptr) entry->Enter();
  }
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const BOOL result = op(entry);
  const DWORD code = GetLastError();
  entry->Leave();
  SetLastError(code);
  return result;
}

// Takes the entry behind `handle` out of the table under its exclusive lock
// and counts it closed, then waits (without the lock) until no exported call
// runs on it any more. Null with last error 6 for a handle outside the table
// or of an empty entry; null with 170, the entry left in place, when the
// calling thread runs one of the object's own callbacks (`InOwnCallback`):
// closing there would end the thread that is asking.
template <typename T, size_t N>
T* TakeTableEntry(TReadWriteLock& lock, T* (&table)[N], int32_t first, int32_t handle, uint32_t& openCount) {
  const uint32_t index = static_cast<uint32_t>(handle) - static_cast<uint32_t>(first);
  if (index >= N) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  T* entry;
  {
    TExclusiveLock hold(lock);
    entry = table[index];
    if (!entry) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (entry->InOwnCallback()) {
      SetLastError(ERROR_BUSY);
      return nullptr;
    }
    table[index] = nullptr;
    --openCount;
  }
  entry->WaitUntilUnused();
  return entry;
}

}  // namespace halvex
