// 64-bit fields that one thread writes and others read (a channel's
// frequency, its measured doubles): on i686 a plain access is two 32-bit
// moves, so the readers go through these single 8-byte atomic accesses and
// never see half of a new value. The field must be 8-aligned.
#pragma once

#include <atomic>

template <class T>
inline T LoadShared(const T& field) {
  static_assert(sizeof(T) == 8);
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T>
inline void StoreShared(T& field, T value) {
  static_assert(sizeof(T) == 8);
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
