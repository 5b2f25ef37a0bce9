// TReadWriteLock: the reader/writer lock of HalvexAPI (a state word changed by
// compare-and-swap and two semaphores). Guards handle tables and callback
// pointers; waiting writers block new readers; not re-entrant.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace halvex {

struct TReadWriteLock {
  // State word fields.
  static constexpr uint32_t kWaitingReadersMask = 0x00000FFF;  // bits 0-11
  static constexpr uint32_t kActiveReadersMask = 0x00FFF000;   // bits 12-23
  static constexpr uint32_t kWaitingWritersMask = 0x7F000000;  // bits 24-30
  static constexpr uint32_t kWriterActive = 0x80000000;        // bit 31
  static constexpr uint32_t kWaitingReaderStep = 0x00000001;
  static constexpr uint32_t kActiveReaderStep = 0x00001000;
  static constexpr uint32_t kWaitingWriterStep = 0x01000000;
  static constexpr LONG kMaxReaders = 4095;
  static constexpr LONG kMaxWriters = 127;

  HANDLE ReaderSemaphore = nullptr;  // waiting readers sleep here
  HANDLE WriterSemaphore = nullptr;  // waiting writers sleep here
  volatile LONG State = 0;

  void Create();
  void Destroy();

  void AcquireShared();
  void ReleaseShared();
  void AcquireExclusive();
  void ReleaseExclusive();

  // Field helpers (exposed for tests of the packing).
  static uint32_t WaitingReaders(uint32_t s) { return s & kWaitingReadersMask; }
  static uint32_t ActiveReaders(uint32_t s) { return (s & kActiveReadersMask) >> 12; }
  static uint32_t WaitingWriters(uint32_t s) { return (s & kWaitingWritersMask) >> 24; }
  static bool WriterHeld(uint32_t s) { return (s & kWriterActive) != 0; }
  // old with `step` added to (or, when negative, subtracted from) the field
  // `mask` only: a carry or borrow never reaches a neighbour.
  static uint32_t FieldAdd(uint32_t old, uint32_t mask, uint32_t step, bool subtract) {
    uint32_t moved = subtract ? old - step : old + step;
    return ((moved ^ old) & mask) ^ old;
  }
};

// Scoped holders.
class TSharedLock {
 public:
  explicit TSharedLock(TReadWriteLock& l) : l_(l) { l_.AcquireShared(); }
  ~TSharedLock() { l_.ReleaseShared(); }
  TSharedLock(const TSharedLock&) = delete;
  TSharedLock& operator=(const TSharedLock&) = delete;

 private:
  TReadWriteLock& l_;
};
class TExclusiveLock {
 public:
  explicit TExclusiveLock(TReadWriteLock& l) : l_(l) { l_.AcquireExclusive(); }
  ~TExclusiveLock() { l_.ReleaseExclusive(); }
  TExclusiveLock(const TExclusiveLock&) = delete;
  TExclusiveLock& operator=(const TExclusiveLock&) = delete;

 private:
  TReadWriteLock& l_;
};

}  // namespace halvex
