// What the exported device and coherent-set functions share: running an
// operation on the object behind an integer handle of one of their tables.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "readwritelock.h"

namespace halvex {

// Runs `op` on the entry behind `handle` (entry i has handle first + i) with
// the table's lock held shared; a handle outside the table or of an empty
// entry gives 0 with last error 6. The operation's last-error code outlives
// the unlock.
template <typename T, size_t N, typename Op>
BOOL WithTableEntry(TReadWriteLock& lock, T* (&table)[N], int32_t first, int32_t handle, Op op) {
  lock.AcquireShared();
  const uint32_t index = static_cast<uint32_t>(handle) - static_cast<uint32_t>(first);
  BOOL result = FALSE;
  if (index >= N || !table[index])
    SetLastError(ERROR_INVALID_HANDLE);
  else
    result = op(table[index]);
  const DWORD code = GetLastError();
  lock.ReleaseShared();
  SetLastError(code);
  return result;
}

// Takes the entry behind `handle` out of the table under its exclusive lock,
// which waits for every operation running on it, and counts it closed; null
// with last error 6 for a handle outside the table or of an empty entry.
template <typename T, size_t N>
T* TakeTableEntry(TReadWriteLock& lock, T* (&table)[N], int32_t first, int32_t handle, uint32_t& openCount) {
  const uint32_t index = static_cast<uint32_t>(handle) - static_cast<uint32_t>(first);
  if (index >= N) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  TExclusiveLock hold(lock);
  T* entry = table[index];
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  table[index] = nullptr;
  --openCount;
  return entry;
}

}  // namespace halvex
