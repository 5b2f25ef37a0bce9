// The averaging ring: page-allocated frame slots and running double sums.
// The per-bin passes (commit, average) run two doubles at a time in SSE2,
// which the 32-bit program requires anyway; the scalar tails do the same
// arithmetic, so every bin gets the same bits whatever its position.
#include "myaveragingring.h"

#include <windows.h>

#include <emmintrin.h>

#include <cstring>

namespace {

// Whole pages from the virtual-memory allocator: committed, read-write and
// zero-filled. Null for a count of 0 or one whose size passes the address
// space.
template <class T>
T* AllocatePages(uint64_t count) {
  if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(VirtualAlloc(nullptr, static_cast<size_t>(count * sizeof(T)), MEM_COMMIT | MEM_RESERVE,
                                      PAGE_READWRITE));
}

template <class T>
void FreePages(T*& p) {
  if (p) VirtualFree(p, 0, MEM_RELEASE);
  p = nullptr;
}

// sums[i] := (sums[i] - leaving[i]) + entering[i]
void SlideSums(double* sums, const float* leaving, const float* entering, uint32_t n) {
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 out = _mm_loadu_ps(leaving + i);
    const __m128 in = _mm_loadu_ps(entering + i);
    __m128d lo = _mm_loadu_pd(sums + i);
    __m128d hi = _mm_loadu_pd(sums + i + 2);
    lo = _mm_add_pd(_mm_sub_pd(lo, _mm_cvtps_pd(out)), _mm_cvtps_pd(in));
    hi = _mm_add_pd(_mm_sub_pd(hi, _mm_cvtps_pd(_mm_movehl_ps(out, out))), _mm_cvtps_pd(_mm_movehl_ps(in, in)));
    _mm_storeu_pd(sums + i, lo);
    _mm_storeu_pd(sums + i + 2, hi);
  }
  for (; i < n; ++i) sums[i] = (sums[i] - double(leaving[i])) + double(entering[i]);
}

// average[i] := float(sums[i] / k)
void DivideSums(float* average, const double* sums, double k, uint32_t n) {
  const __m128d divisor = _mm_set1_pd(k);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 lo = _mm_cvtpd_ps(_mm_div_pd(_mm_loadu_pd(sums + i), divisor));
    const __m128 hi = _mm_cvtpd_ps(_mm_div_pd(_mm_loadu_pd(sums + i + 2), divisor));
    _mm_storeu_ps(average + i, _mm_movelh_ps(lo, hi));
  }
  for (; i < n; ++i) average[i] = float(sums[i] / k);
}

}  // namespace

TmyAveragingRing::TmyAveragingRing(float floorLevel_)
    : frames(nullptr),
      sums(nullptr),
      average(nullptr),
      minHold(nullptr),
      maxHold(nullptr),
      averageCount(0),
      filled(0),
      bins(0),
      depth(0),
      writeIndex(0),
      floorLevel(floorLevel_) {}

TmyAveragingRing::~TmyAveragingRing() { FreeArrays(); }

void TmyAveragingRing::FreeArrays() {
  FreePages(frames);
  FreePages(sums);
  FreePages(average);
  FreePages(minHold);
  FreePages(maxHold);
}

bool TmyAveragingRing::SetSize(uint32_t newBins, uint32_t newDepth) {
  if (frames && newBins == bins && newDepth == depth) return true;
  FreeArrays();
  bins = depth = writeIndex = filled = 0;
  frames = AllocatePages<float>(uint64_t(newBins) * newDepth);
  sums = AllocatePages<double>(newBins);
  average = AllocatePages<float>(newBins);
  minHold = AllocatePages<float>(newBins);
  maxHold = AllocatePages<float>(newBins);
  if (!frames || !sums || !average || !minHold || !maxHold) {
    FreeArrays();
    return false;
  }
  bins = newBins;
  depth = newDepth;
  writeIndex = depth - 1;
  if (averageCount >= depth) averageCount = depth - 1;
  ResetArrays(false);
  return true;
}

void TmyAveragingRing::AccumulateFrame(uint32_t slot, int sign) {
  const float* f = GetFrame(slot);
  if (sign > 0)
    for (uint32_t i = 0; i < bins; ++i) sums[i] += f[i];
  else
    for (uint32_t i = 0; i < bins; ++i) sums[i] -= f[i];
}

void TmyAveragingRing::CommitFrame() { CommitFrame(nullptr, nullptr); }

void TmyAveragingRing::CommitFrame(TPrepare prepare, const void* context) {
  if (!frames) return;
  if (filled < depth) ++filled;
  float* entering = GetFrame(writeIndex);
  if (averageCount == 0) {
    if (prepare) prepare(entering, 0, bins, context);
  } else {
    // Blocks of 4 KB of values: with their sums and the leaving frame's
    // values they stay in the first-level cache between the two steps.
    constexpr uint32_t kBlock = 1024;
    const float* leaving = GetFrame((writeIndex + averageCount) % depth);
    for (uint32_t first = 0; first < bins; first += kBlock) {
      const uint32_t n = bins - first < kBlock ? bins - first : kBlock;
      if (prepare) prepare(entering + first, first, n, context);
      SlideSums(sums + first, leaving + first, entering + first, n);
    }
  }
  writeIndex = (depth + writeIndex - 1) % depth;
}

void TmyAveragingRing::SetAverageCount(uint32_t n) {
  if (!frames) {
    averageCount = n;  // the next SetSize keeps it below the depth
    return;
  }
  if (n >= depth) n = depth - 1;
  if (n == averageCount) return;
  // The oldest frame in the window (with no window: the slot below the
  // newest). Growing walks to older slots, shrinking gives back the oldest
  // first; slots never written are zero and add nothing.
  uint32_t b = (writeIndex + averageCount) % depth;
  while (averageCount < n) {
    b = (b + 1) % depth;
    AccumulateFrame(b, +1);
    ++averageCount;
  }
  while (averageCount > n) {
    AccumulateFrame(b, -1);
    --averageCount;
    b = (b + depth - 1) % depth;
  }
}

void TmyAveragingRing::Reset() {
  if (frames) ResetArrays(true);
}

void TmyAveragingRing::ResetArrays(bool zeroFrames) {
  filled = 0;
  if (zeroFrames) {
    std::memset(frames, 0, size_t(bins) * depth * sizeof(float));
    std::memset(sums, 0, size_t(bins) * sizeof(double));
    std::memset(average, 0, size_t(bins) * sizeof(float));
  }
  for (uint32_t i = 0; i < bins; ++i) {
    minHold[i] = 100000.0f;
    maxHold[i] = floorLevel;
  }
  // The average count stays: over zero frames its sums are zero.
}

float* TmyAveragingRing::ComputeAverage() {
  if (!frames) return nullptr;
  if (averageCount == 0) return GetLatestFrame();
  uint32_t k = averageCount < filled ? averageCount : filled;
  if (k == 0) k = 1;
  DivideSums(average, sums, double(k), bins);
  return average;
}

float* TmyAveragingRing::GetAverage() {
  if (!frames) return nullptr;
  return averageCount ? average : GetLatestFrame();
}

float* TmyAveragingRing::GetLatestFrame() {
  if (!frames) return nullptr;
  return GetFrame((writeIndex + 1) % depth);
}
