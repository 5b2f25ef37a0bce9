// A minimal owner of a spectrum-engine plan: aligned buffers, the two index
// tables, both twiddle tables and three windows (all 1 unless set), for the
// engines' tests and benchmarks and any owner that needs no more.
#pragma once
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "fft.h"

namespace halvex::dsp {

// A 32-byte aligned array of n values, zeroed.
template <class T>
class TAlignedArray {
 public:
  TAlignedArray() = default;
  explicit TAlignedArray(size_t n) : n_(n) {
    p_ = static_cast<T*>(_aligned_malloc((n ? n : 1) * sizeof(T), 32));
    if (!p_) throw std::bad_alloc();
    for (size_t i = 0; i < n; ++i) p_[i] = T();
  }
  TAlignedArray(const TAlignedArray&) = delete;
  TAlignedArray& operator=(const TAlignedArray&) = delete;
  TAlignedArray(TAlignedArray&& o) noexcept : p_(o.p_), n_(o.n_) { o.p_ = nullptr, o.n_ = 0; }
  TAlignedArray& operator=(TAlignedArray&& o) noexcept {
    if (this != &o) {
      _aligned_free(p_);
      p_ = o.p_, n_ = o.n_;
      o.p_ = nullptr, o.n_ = 0;
    }
    return *this;
  }
  ~TAlignedArray() { _aligned_free(p_); }
  T* data() { return p_; }
  const T* data() const { return p_; }
  size_t size() const { return n_; }
  T& operator[](size_t i) { return p_[i]; }
  const T& operator[](size_t i) const { return p_[i]; }

 private:
  T* p_ = nullptr;
  size_t n_ = 0;
};

template <class Plan, class T>
struct TFFTPlanOwner {
  // frameLength: a power of two, at least 16 (the real transform's minimum).
  explicit TFFTPlanOwner(uint32_t frameLength)
      : work(2 * size_t(frameLength)), scratch(frameLength / 2), realIndex(frameLength / 2),
        complexIndex(frameLength), window16(frameLength), window32(frameLength), windowFloat(frameLength),
        complexTwiddles(frameLength / 2 > 2 ? frameLength / 2 : 2), realTwiddles(frameLength) {
    MakeBitReversedIndex(realIndex.data(), frameLength / 2);
    MakeBitReversedIndex(complexIndex.data(), frameLength);
    MakeComplexTwiddles(complexTwiddles.data(), frameLength);
    MakeRealTwiddles(realTwiddles.data(), frameLength / 2);
    for (uint32_t i = 0; i < frameLength; ++i) window16[i] = window32[i] = windowFloat[i] = T(1);
    plan = Plan{frameLength,         work.data(),     realIndex.data(),  complexIndex.data(),
                window16.data(),     window32.data(), windowFloat.data()};
  }
  Plan plan;
  TAlignedArray<T> work, scratch;
  TAlignedArray<uint32_t> realIndex, complexIndex;
  TAlignedArray<T> window16, window32, windowFloat;
  TAlignedArray<T> complexTwiddles, realTwiddles;
};

using TFFTPlanOwnerF32 = TFFTPlanOwner<FFTPlanF32, float>;
using TFFTPlanOwnerF64 = TFFTPlanOwner<FFTPlanF64, double>;

}  // namespace halvex::dsp
