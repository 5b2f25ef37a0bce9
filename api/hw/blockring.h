// TBlockRing: a fixed queue of buffer pointers between two threads (capacity
// 2 or 4). Buffers circulate between a free and a filled ring of the same
// capacity, so a push never finds the ring full.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace halvex {

class TBlockRing {
 public:
  static constexpr uint32_t kMaxCapacity = 4;

  TBlockRing() = default;
  TBlockRing(const TBlockRing&) = delete;
  TBlockRing& operator=(const TBlockRing&) = delete;
  ~TBlockRing() { Destroy(); }

  // withEvent: a manual-reset event set while the ring is not empty, for a
  // consumer that waits on it.
  void Create(uint32_t capacity, bool withEvent, DWORD spinCount = 3000);
  void Destroy();

  // Stores at the write index; sets the event when the ring was empty.
  // Returns false (and stores nothing) when the ring is full.
  bool Push(void* block);
  // The oldest pointer or null; resets the event when the ring becomes empty.
  void* Pop();
  // Drops every pointer and resets the event.
  void Clear();

  uint32_t Count();
  uint32_t Capacity() const { return capacity_; }
  HANDLE Event() const { return event_; }

 private:
  CRITICAL_SECTION lock_{};  // guards slots_, count_, read_, write_
  bool created_ = false;
  HANDLE event_ = nullptr;
  void* slots_[kMaxCapacity] = {};
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
};

}  // namespace halvex
