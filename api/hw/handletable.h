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

}  // namespace halvex
