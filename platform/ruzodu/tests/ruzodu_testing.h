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

#include "makerdll_testing.h"
#include "ruzodu.h"

namespace ruzodu_test {

constexpr double kPi = 3.14159265358979323846;

inline PRUZODU_CREATE_INSTANCE CreateInstanceEntry() {
  static const PRUZODU_CREATE_INSTANCE entry = makerdll_test::LoadEntry("ruzodu.dll");
  return entry;
}

// One object of the library, released at the end of the scope.
template <class I>
struct TObject : makerdll_test::TObject<I> {
  explicit TObject(uint32_t id) : makerdll_test::TObject<I>(CreateInstanceEntry(), id) {}
};

using makerdll_test::SlotOf;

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
