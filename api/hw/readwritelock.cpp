// TReadWriteLock: uncontended paths are one read and one compare-and-swap;
// only waiting touches a semaphore.
#include "readwritelock.h"

namespace halvex {

namespace {
// Exchanging 0 for 0 leaves the word as it was whatever it holds, so this is an atomic read with a
// full barrier.
inline uint32_t Load(volatile LONG& s) { return static_cast<uint32_t>(InterlockedCompareExchange(&s, 0, 0)); }
inline bool Cas(volatile LONG& s, uint32_t expected, uint32_t desired) {
  return static_cast<uint32_t>(InterlockedCompareExchange(&s, static_cast<LONG>(desired),
                                                          static_cast<LONG>(expected))) == expected;
}
// Subtracts one step from a field in a compare-and-swap loop.
void DecrementField(volatile LONG& s, uint32_t mask, uint32_t step) {
  // Another thread may change any field between the read and the swap; the swap then fails and the
  // loop starts over from the fresh word, so no update is lost.
  for (;;) {
    uint32_t old = Load(s);
    if (Cas(s, old, TReadWriteLock::FieldAdd(old, mask, step, true))) return;
  }
}
}  // namespace

void TReadWriteLock::Create() {
  // Both counts start at 0, so a wait blocks until a release; a release that comes before the wait
  // stays counted.
  ReaderSemaphore = CreateSemaphoreA(nullptr, 0, kMaxReaders, nullptr);
  WriterSemaphore = CreateSemaphoreA(nullptr, 0, kMaxWriters, nullptr);
  State = 0;
}

void TReadWriteLock::Destroy() {
  if (ReaderSemaphore) CloseHandle(ReaderSemaphore);
  if (WriterSemaphore) CloseHandle(WriterSemaphore);
  ReaderSemaphore = WriterSemaphore = nullptr;
}

void TReadWriteLock::AcquireShared() {
  for (;;) {
    uint32_t old = Load(State);
    // A registered writer is enough to turn new readers away, so a steady stream of readers cannot
    // starve it.
    if (!WriterHeld(old) && WaitingWriters(old) == 0 && ActiveReaders(old) < kMaxReaders) {
      if (Cas(State, old, FieldAdd(old, kActiveReadersMask, kActiveReaderStep, false))) return;
      continue;
    }
    // One more waiter at 4095 would wrap the field to 0, so the thread yields and tries again
    // unregistered.
    if (WaitingReaders(old) == kMaxReaders) {
      Sleep(0);
      continue;
    }
    // Registering comes before sleeping, since a releaser wakes by this count. Waking grants
    // nothing: the thread takes its count back and competes again from the top.
    if (!Cas(State, old, FieldAdd(old, kWaitingReadersMask, kWaitingReaderStep, false))) continue;
    WaitForSingleObject(ReaderSemaphore, INFINITE);
    DecrementField(State, kWaitingReadersMask, kWaitingReaderStep);
  }
}

void TReadWriteLock::ReleaseShared() {
  uint32_t now = 0;
  for (;;) {
    uint32_t old = Load(State);
    if (ActiveReaders(old) == 0) {
      now = old;
      break;
    }
    now = FieldAdd(old, kActiveReadersMask, kActiveReaderStep, true);
    if (Cas(State, old, now)) break;
  }
  // With two readers and one waiting writer, 0x01002000 becomes 0x01001000 and then 0x01000000;
  // the second release finds no reader left and wakes the writer.
  if (ActiveReaders(now) == 0 && WaitingWriters(now) != 0) {
    ReleaseSemaphore(WriterSemaphore, 1, nullptr);
  } else if (WaitingReaders(now) != 0) {
    ReleaseSemaphore(ReaderSemaphore, static_cast<LONG>(WaitingReaders(now)), nullptr);
  }
}

void TReadWriteLock::AcquireExclusive() {
  for (;;) {
    uint32_t old = Load(State);
    if (!WriterHeld(old) && ActiveReaders(old) == 0) {
      if (Cas(State, old, old | kWriterActive)) return;
      continue;
    }
    if (WaitingWriters(old) == static_cast<uint32_t>(kMaxWriters)) {
      Sleep(0);
      continue;
    }
    if (!Cas(State, old, FieldAdd(old, kWaitingWritersMask, kWaitingWriterStep, false))) continue;
    WaitForSingleObject(WriterSemaphore, INFINITE);
    DecrementField(State, kWaitingWritersMask, kWaitingWriterStep);
  }
}

void TReadWriteLock::ReleaseExclusive() {
  uint32_t now = 0;
  for (;;) {
    uint32_t old = Load(State);
    if (!WriterHeld(old)) {
      now = old;
      break;
    }
    now = old & ~kWriterActive;
    if (Cas(State, old, now)) break;
  }
  // One writer is woken, as two could not hold the lock together; the registered readers can share
  // it, so they are released together when no writer waits.
  if (WaitingWriters(now) != 0) {
    ReleaseSemaphore(WriterSemaphore, 1, nullptr);
  } else if (WaitingReaders(now) != 0) {
    ReleaseSemaphore(ReaderSemaphore, static_cast<LONG>(WaitingReaders(now)), nullptr);
  }
}

}  // namespace halvex
