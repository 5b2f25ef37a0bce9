// The averaging ring: the newest spectra of one stream with running sums of
// the last n of them, so an average costs one division a bin. Used by the
// spectrum buffer and, directly, by the main window's wide-band spectrum.
#pragma once

#include <cstdint>

// Frames are written downwards: the caller writes bins values into
// GetFrame(GetWriteIndex()) and calls CommitFrame, which moves the write
// index one slot down. The newest frame is then slot writeIndex + 1, the one
// before it writeIndex + 2 (mod depth), and the sums always cover slots
// writeIndex + 1 .. writeIndex + averageCount. Invariant: averageCount < depth.
//
// No lock of its own: the owner serialises every call and every access
// through the returned pointers, which stay valid until the next resize.
class TmyAveragingRing {
public:
  explicit TmyAveragingRing(float floorLevel);
  ~TmyAveragingRing();
  TmyAveragingRing(const TmyAveragingRing&) = delete;
  TmyAveragingRing& operator=(const TmyAveragingRing&) = delete;

  // Nothing when both equal the current values. Otherwise new, zeroed arrays
  // of the given size, writeIndex := depth - 1, the average count lowered
  // below the depth, and a reset. False when the pages cannot be had (or a
  // size is 0): the ring is then empty (no arrays, bins and depth 0) and
  // every other operation does nothing until a later SetSize succeeds.
  bool SetSize(uint32_t bins, uint32_t depth);
  bool IsAllocated() const { return frames != nullptr; }

  // Start of a frame slot (no bound check).
  float* GetFrame(uint32_t slot) { return frames + static_cast<size_t>(slot) * bins; }
  uint32_t GetWriteIndex() const { return writeIndex; }
  uint32_t GetBinCount() const { return bins; }
  uint32_t GetDepth() const { return depth; }
  uint32_t GetAverageCount() const { return averageCount; }
  // Frames committed since the last reset, saturating at the depth.
  uint32_t GetFilledCount() const { return filled; }

  // Takes in the frame just written at the write index.
  void CommitFrame();
  // The same, with prepare called first on each block of the frame's bins
  // (first bin, count) just before that block enters the sums, while it is
  // still in the processor's cache: a writer that finishes the values in
  // place (offsets, a floor) so costs one pass over the bins, not two.
  using TPrepare = void (*)(float* values, uint32_t first, uint32_t count, const void* context);
  void CommitFrame(TPrepare prepare, const void* context);
  // Frames in the running average, 0 = none; kept below the depth (a count
  // derived from a user's averaging time may reach it).
  void SetAverageCount(uint32_t n);
  // Every frame, sum and average back to zero; the average count stays.
  void Reset();
  // The average of the newest min(averageCount, filled) frames, computed
  // now; the newest frame when averaging is off.
  float* ComputeAverage();
  // The average as last computed, or the newest frame when averaging is off.
  float* GetAverage();
  float* GetLatestFrame();

  // Set by a reset to 100000.0 and to the floor level; nothing updates them.
  const float* GetMinHold() const { return minHold; }
  const float* GetMaxHold() const { return maxHold; }

private:
  void FreeArrays();
  // zeroFrames false: the arrays are fresh pages, already zero.
  void ResetArrays(bool zeroFrames);
  // Adds (sign +1) or subtracts (-1) frame slot to or from the sums.
  void AccumulateFrame(uint32_t slot, int sign);

  float* frames;    // bins x depth; slot i starts at element i x bins
  double* sums;     // running sums of the newest averageCount frames
  float* average;   // result of the last average computation
  float* minHold;
  float* maxHold;
  uint32_t averageCount;
  uint32_t filled;
  uint32_t bins;
  uint32_t depth;
  uint32_t writeIndex;
  float floorLevel;
};
