// Test support: "ruzodu.dll" loaded by name as the program loads it, its
// objects held for one test, and small signal helpers.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ruzodu.h"

namespace ruzodu_test {

constexpr double kPi = 3.14159265358979323846;

inline PRUZODU_CREATE_INSTANCE CreateInstanceEntry() {
  static HMODULE module = LoadLibraryA("ruzodu.dll");
  static auto entry = module ? reinterpret_cast<PRUZODU_CREATE_INSTANCE>(
                                   reinterpret_cast<void*>(GetProcAddress(module, "CreateInstance")))
                             : nullptr;
  return entry;
}

// One object of the library, released at the end of the scope.
template <class I>
class TObject {
 public:
  explicit TObject(uint32_t id) {
    auto create = CreateInstanceEntry();
    if (create) create(id, reinterpret_cast<void**>(&p_));
  }
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  ~TObject() {
    if (p_) p_->Release();
  }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  I* p_ = nullptr;
};

// Slot number of a virtual member (Itanium ABI: vtable offset + 1).
template <typename F>
size_t SlotOf(F f) {
  ptrdiff_t v;
  std::memcpy(&v, &f, sizeof v);
  return static_cast<size_t>(v - 1) / sizeof(void*);
}

// n samples of a sum of sines: {amplitude, cycles per sample, phase}.
struct TTone {
  double amplitude, frequency, phase;
};
inline std::vector<double> Tones(size_t n, std::initializer_list<TTone> tones, size_t start = 0) {
  std::vector<double> v(n, 0.0);
  for (const TTone& t : tones)
    for (size_t i = 0; i < n; ++i) v[i] += t.amplitude * std::sin(2 * kPi * t.frequency * double(start + i) + t.phase);
  return v;
}

// RMS of v from index `from` on.
inline double Rms(const std::vector<float>& v, size_t from = 0) {
  double s = 0;
  for (size_t i = from; i < v.size(); ++i) s += double(v[i]) * v[i];
  return std::sqrt(s / double(v.size() - from));
}

}  // namespace ruzodu_test
