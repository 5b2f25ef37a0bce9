// Shared by the FIR filter tests: a straightforward double-precision model
// of the filters' outputs, deterministic test signals, and a runner that
// feeds a filter through one kernel slot in irregular blocks.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "cpufeatures.h"
#include "firformats.h"

namespace firtest {

using halvex::dsp::FirFormat;
using halvex::dsp::KernelLevel;

inline const KernelLevel kAllLevels[] = {KernelLevel::Generic, KernelLevel::SSE, KernelLevel::SSE3, KernelLevel::AVX,
                                         KernelLevel::AVX_FMA};

// The ladder levels this processor can execute.
inline std::vector<KernelLevel> RunnableLevels() {
  std::vector<KernelLevel> out;
  const uint32_t f = halvex::dsp::GetCpuFeatures();
  for (KernelLevel l : kAllLevels)
    if (halvex::dsp::LevelAvailable(f, l)) out.push_back(l);
  return out;
}

// Deterministic uniform values in [-1, 1).
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : s_(seed) {}
  double Next() {
    s_ = s_ * 1664525u + 1013904223u;
    return double(s_ >> 8) / double(1u << 23) - 1.0;
  }

 private:
  uint32_t s_;
};

// A format's input and output element types and scales.
template <FirFormat F> struct Fmt;
template <> struct Fmt<halvex::dsp::I16ToI16> { using In = int16_t; using Out = int16_t; };
template <> struct Fmt<halvex::dsp::I16ToF32> { using In = int16_t; using Out = float; };
template <> struct Fmt<halvex::dsp::I32ToI32> { using In = int32_t; using Out = int32_t; };
template <> struct Fmt<halvex::dsp::I32ToF32> { using In = int32_t; using Out = float; };
template <> struct Fmt<halvex::dsp::F32ToF32> { using In = float; using Out = float; };
template <> struct Fmt<halvex::dsp::F32ToI16> { using In = float; using Out = int16_t; };
template <> struct Fmt<halvex::dsp::F32ToI32> { using In = float; using Out = int32_t; };

template <class T> std::vector<T> Signal(size_t n, uint32_t seed) {
  Lcg g(seed);
  std::vector<T> v(n);
  for (auto& x : v) {
    const double u = g.Next();
    if constexpr (std::is_same_v<T, int16_t>) x = int16_t(std::lrint(u * 32767.0));
    else if constexpr (std::is_same_v<T, int32_t>) x = int32_t(std::lrint(u * 1.0e9));
    else x = float(u * 40000.0);  // float inputs large enough to reach the int16 limits
  }
  return v;
}

// The integer an ideal kernel stores for the sum y (saturating; NaN gives
// the lowest value); Generic truncates, the vector levels round to nearest.
template <class T> double ExpectedInteger(double y, bool truncate) {
  const double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
  if (!(y > lo)) return lo;
  if (y >= hi) return hi;
  return truncate ? std::trunc(y) : std::nearbyint(y);
}

// One real filter as the kernels define it: taps c (as the kernels hold them,
// rounded to float), zero history, form by L and M. Returns the output sums
// and, per output, the sum of |c * x| that bounds their rounding error.
struct Model {
  std::vector<double> y, mag;
};
inline Model ModelOutputs(std::vector<double> c, const std::vector<double>& x, uint32_t L, uint32_t M) {
  Model m;
  const int64_t N = int64_t(c.size());
  auto dot = [&](int64_t n, int64_t p, int64_t step) {  // sum over k of c[p + k*step] * x[n - k]
    double s = 0, a = 0;
    for (int64_t k = 0; p + k * step < N && k <= n; ++k) {
      s += c[p + k * step] * x[n - k];
      a += std::fabs(c[p + k * step] * x[n - k]);
    }
    m.y.push_back(s);
    m.mag.push_back(a);
  };
  if (L >= 2) {
    uint64_t p = 0;
    for (int64_t n = 0; n < int64_t(x.size()); ++n) {
      for (; p < L; p += M) dot(n, int64_t(p), L);
      p -= L;
    }
  } else {
    // direct form: c[N-1-k] meets x[n-k], i.e. phase 0 of the reversed taps
    std::reverse(c.begin(), c.end());
    for (int64_t n = 0; n < int64_t(x.size()); ++n)
      if (n % M == 0) dot(n, 0, 1);
  }
  return m;
}

// Block sizes that cycle through every small remainder.
inline const uint32_t kBlocks[] = {1, 7, 3, 0, 16, 5, 2, 31, 4, 9};

}  // namespace firtest
