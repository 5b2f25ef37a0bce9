// Private to the stand-ins of the maker's DLLs: the error helpers, the
// reference-counting base of their objects and the factory behind their
// CreateInstance.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace makerdll {

// Every operation that reports ends in one of these.
inline BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
inline BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Runs the body of one operation of a DLL's C face, so nothing thrown
// crosses it: no memory fails with 14 (ERROR_OUTOFMEMORY), anything else
// with ERROR_INTERNAL_ERROR; the result is then 0.
template <class F>
auto Guarded(F&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_OUTOFMEMORY);
  } catch (...) {
    SetLastError(ERROR_INTERNAL_ERROR);
  }
  return decltype(body())(0);
}

// Slots 0 and 1 of every interface. The object starts with one reference.
template <class Interface>
class TRefCounted : public Interface {
 public:
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  virtual ~TRefCounted() = default;

 private:
  std::atomic<uint32_t> refs_{1};
};

// A new T whose Init() made its resources, or null when memory (or a
// thread) cannot be had.
template <class T>
T* MakeReady() {
  T* object = new (std::nothrow) T();
  if (object && !object->Init()) {
    object->Release();
    return nullptr;
  }
  return object;
}

}  // namespace makerdll
