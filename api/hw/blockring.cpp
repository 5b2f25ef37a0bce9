// TBlockRing implementation.
#include "blockring.h"

namespace halvex {

void TBlockRing::Create(uint32_t capacity, bool withEvent, DWORD spinCount) {
  Destroy();
  InitializeCriticalSectionAndSpinCount(&lock_, spinCount);
  created_ = true;
  capacity_ = capacity > kMaxCapacity ? kMaxCapacity : capacity;
  count_ = read_ = write_ = 0;
  event_ = withEvent ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
}

void TBlockRing::Destroy() {
  if (event_) CloseHandle(event_);
  event_ = nullptr;
  if (created_) DeleteCriticalSection(&lock_);
  created_ = false;
  capacity_ = count_ = read_ = write_ = 0;
}

bool TBlockRing::Push(void* block) {
  EnterCriticalSection(&lock_);
  bool ok = count_ < capacity_;
  if (ok) {
    slots_[write_] = block;
    write_ = (write_ + 1) % capacity_;
    if (count_++ == 0 && event_) SetEvent(event_);
  }
  LeaveCriticalSection(&lock_);
  return ok;
}

void* TBlockRing::Pop() {
  EnterCriticalSection(&lock_);
  void* block = nullptr;
  if (count_ != 0) {
    block = slots_[read_];
    read_ = (read_ + 1) % capacity_;
    if (--count_ == 0 && event_) ResetEvent(event_);
  }
  LeaveCriticalSection(&lock_);
  return block;
}

void TBlockRing::Clear() {
  EnterCriticalSection(&lock_);
  count_ = read_ = write_ = 0;
  if (event_) ResetEvent(event_);
  LeaveCriticalSection(&lock_);
}

uint32_t TBlockRing::Count() {
  EnterCriticalSection(&lock_);
  uint32_t n = count_;
  LeaveCriticalSection(&lock_);
  return n;
}

}  // namespace halvex
