// The spectrum buffer: framing of sample blocks at a fixed spectrum rate,
// the DSP library's transform into the ring's write slot, offsets and floor,
// commit and the owner's callback, all under the lock "Buffer".
#include "myfftbuffer.h"

#include <emmintrin.h>

#include <cstring>
#include <new>

PRUZODU_CREATE_INSTANCE gRuzOduCreateInstance = nullptr;

namespace {

// Null for a count of 0 or one whose size passes the address space.
template <class T>
T* NewArray(uint64_t count, bool zeroed) {
  if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
  return zeroed ? new (std::nothrow) T[static_cast<size_t>(count)]() : new (std::nothrow) T[static_cast<size_t>(count)];
}

// out[i] := out[i] + offsets[i] in double, or the floor when the nearest
// integer of that sum (ties to even: the processor's own conversion in its
// default rounding) is not above it. Bins are independent, so the vector
// body and the scalar tail give every bin the same bits. A NaN converts to
// the integer indefinite value and so comes out at the floor.
void ApplyOffsetsAndFloor(float* out, const float* offsets, uint32_t n, int32_t floor) {
  const __m128i floorInt = _mm_set1_epi32(floor);
  const __m128 floorValue = _mm_set1_ps(float(floor));
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 o = _mm_loadu_ps(out + i);
    const __m128 f = _mm_loadu_ps(offsets + i);
    const __m128d lo = _mm_add_pd(_mm_cvtps_pd(o), _mm_cvtps_pd(f));
    const __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(o, o)), _mm_cvtps_pd(_mm_movehl_ps(f, f)));
    const __m128i nearest = _mm_unpacklo_epi64(_mm_cvtpd_epi32(lo), _mm_cvtpd_epi32(hi));
    const __m128 keep = _mm_castsi128_ps(_mm_cmpgt_epi32(nearest, floorInt));
    const __m128 v = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    _mm_storeu_ps(out + i, _mm_or_ps(_mm_and_ps(keep, v), _mm_andnot_ps(keep, floorValue)));
  }
  for (; i < n; ++i) {
    const double v = double(out[i]) + double(offsets[i]);
    out[i] = _mm_cvtsd_si32(_mm_set_sd(v)) > floor ? float(v) : float(floor);
  }
}

const char* FaultText(TmySpectrumFault fault) {
  switch (fault) {
    case SPECTRUM_FAULT_NO_TRANSFORM: return "no FFT object from the DSP library";
    case SPECTRUM_FAULT_BAD_SIZE: return "FFT size or channel count refused";
    case SPECTRUM_FAULT_NO_MEMORY: return "no memory for the frame, the offsets or the ring";
    default: return "";
  }
}

}  // namespace

TmySpectrumBuffer::TmySpectrumBuffer(uint32_t fftSize_, uint32_t sampleRate_, int32_t sampleFormat_,
                                     uint32_t channels_, uint32_t spectraPerSecond_, int32_t fftKind)
    : callback(nullptr),
      fft(nullptr),
      ring(nullptr),
      frame(nullptr),
      offsets(nullptr),
      sampleFormat(sampleFormat_),
      bytesPerSample(sampleFormat_ == 0 ? 2 : 4),
      fftSize(fftSize_),
      fill(0),
      lock("Buffer"),
      spectraPerSecond(spectraPerSecond_ ? spectraPerSecond_ : 1),
      skip(0),
      channels(channels_),
      enabled(0),
      sampleRate(sampleRate_),
      floorLevel(-200),
      fault(SPECTRUM_FAULT_NONE),
      sizeRefused(false),
      generation(0) {
  ring = new TmyAveragingRing(-150.0f);
  ResizeRing(3ull * spectraPerSecond);
  const uint32_t kind = fftKind ? RUZODU_ID_FFT_PRECISE : RUZODU_ID_FFT;
  void* object = nullptr;
  if (gRuzOduCreateInstance && gRuzOduCreateInstance(kind, &object) && object) {
    fft = static_cast<IRuzOduFFT*>(object);
  } else {
    TraceDebug(this, 0, "CreateInstance(%u) of the DSP library failed, error %u", kind,
               gRuzOduCreateInstance ? unsigned(GetLastError()) : 0u);
  }
  if (fft) {
    fft->SetWindow(RUZODU_WINDOW_BLACKMAN);
    fft->SetFloorLevel(-200);
    if (ShapeAccepted()) sizeRefused = !fft->SetSize(fftSize);
  }
  if (ShapeAccepted()) {
    offsets = NewArray<float>(BinCountFor(fftSize, channels), true);
    frame = NewArray<uint8_t>(uint64_t(fftSize) * channels * bytesPerSample, false);
  }
  UpdateFault();
}

TmySpectrumBuffer::~TmySpectrumBuffer() {
  if (fft) fft->Release();
  delete ring;
  delete[] frame;
  delete[] offsets;
}

bool TmySpectrumBuffer::ShapeAccepted() const { return fftSize != 0 && (channels == 1 || channels == 2); }

uint32_t TmySpectrumBuffer::BinCountFor(uint32_t size, uint32_t channelCount) const {
  return static_cast<uint32_t>(uint64_t(size) * channelCount / 2);
}

void TmySpectrumBuffer::ResizeRing(uint64_t depthFrames) {
  if (!ShapeAccepted()) return;
  // A depth past 32 bits cannot be had; 0 leaves the ring without pages.
  ring->SetSize(BinCountFor(fftSize, channels), depthFrames > UINT32_MAX ? 0 : static_cast<uint32_t>(depthFrames));
}

void TmySpectrumBuffer::Reshape(bool newOffsets) {
  delete[] frame;
  frame = nullptr;
  if (ShapeAccepted()) {
    frame = NewArray<uint8_t>(uint64_t(fftSize) * channels * bytesPerSample, false);
    if (fft) sizeRefused = !fft->SetSize(fftSize);
  }
  fill = 0;
  skip = 0;
  ResizeRing(3ull * spectraPerSecond);
  if (newOffsets) {
    delete[] offsets;
    offsets = ShapeAccepted() ? NewArray<float>(BinCountFor(fftSize, channels), true) : nullptr;
  }
  ++generation;
  UpdateFault();
}

void TmySpectrumBuffer::UpdateFault() {
  TmySpectrumFault now = SPECTRUM_FAULT_NONE;
  if (!fft)
    now = SPECTRUM_FAULT_NO_TRANSFORM;
  else if (!ShapeAccepted() || sizeRefused)
    now = SPECTRUM_FAULT_BAD_SIZE;
  else if (!frame || !offsets || !ring->IsAllocated())
    now = SPECTRUM_FAULT_NO_MEMORY;
  if (now != SPECTRUM_FAULT_NONE && now != fault.load(std::memory_order_relaxed))
    TraceDebug(this, 0, "No spectra: %s (FFT size %u, %u channels, %u spectra a second)", FaultText(now), fftSize,
               channels, spectraPerSecond);
  fault.store(now, std::memory_order_relaxed);
}

void TmySpectrumBuffer::SetSampleRate(uint32_t hz) {
  TmyLockGuard guard(lock);
  sampleRate = hz;
  skip = 0;
}

void TmySpectrumBuffer::SetSpectraPerSecond(uint32_t n) {
  TmyLockGuard guard(lock);
  spectraPerSecond = n ? n : 1;
  skip = 0;
  ResizeRing(3ull * spectraPerSecond);
  UpdateFault();
}

void TmySpectrumBuffer::SetFFTSize(uint32_t n) {
  TmyLockGuard guard(lock);
  if (n == fftSize) return;
  if (n == 0) {
    TraceDebug(this, 0, "FFT size 0 refused; the size stays %u", fftSize);
    return;
  }
  fftSize = n;
  Reshape(true);
}

void TmySpectrumBuffer::SetFormat(uint32_t channels_, int32_t sampleFormat_) {
  TmyLockGuard guard(lock);
  if (channels_ != 1 && channels_ != 2) {
    TraceDebug(this, 0, "%u channels refused; the format stays %u channels, format %d", channels_, channels,
               sampleFormat);
    return;
  }
  // The bin count follows the channel count: offsets of the old count would
  // be read past their end.
  const bool newOffsets = channels_ != channels || !offsets;
  channels = channels_;
  sampleFormat = sampleFormat_;
  bytesPerSample = sampleFormat == 0 ? 2 : 4;
  Reshape(newOffsets);
}

void TmySpectrumBuffer::SetAverageCount(uint32_t n) {
  TmyLockGuard guard(lock);
  ring->SetAverageCount(n);
}

void TmySpectrumBuffer::SetRingDepth(uint32_t depth) {
  TmyLockGuard guard(lock);
  if (depth == 0) {
    TraceDebug(this, 0, "Ring depth 0 refused; the depth stays %u", ring->GetDepth());
    return;
  }
  ResizeRing(depth);
  UpdateFault();
}

void TmySpectrumBuffer::AddSamples(const void* data, uint32_t count) {
  if (!data || count == 0) return;
  TmyLockGuard guard(lock);
  const uint8_t* in = static_cast<const uint8_t*>(data);
  while (count > 0) {
    // A faulty buffer consumes what it is given and produces nothing; the
    // callback may have made it so by a setter.
    if (GetFault() != SPECTRUM_FAULT_NONE) return;
    const size_t pointBytes = size_t(channels) * size_t(bytesPerSample);
    if (skip > 0) {
      const uint32_t n = count < skip ? count : skip;
      skip -= n;
      count -= n;
      if (count == 0) return;
      in += n * pointBytes;
    }
    const uint32_t n = count < fftSize - fill ? count : fftSize - fill;
    std::memcpy(frame + fill * pointBytes, in, n * pointBytes);
    in += n * pointBytes;
    count -= n;
    fill += n;
    if (fill < fftSize) continue;

    fill = 0;
    if (enabled.load(std::memory_order_relaxed)) {
      const uint32_t before = generation;
      EmitSpectrum();
      // A callback that changed the size or format started the framing
      // afresh; the rest of the block goes into the new frame.
      if (generation != before) continue;
    }
    // Whether enabled or not: the next frame starts one step after this one.
    uint32_t step = sampleRate / spectraPerSecond;
    if (step == 0) step = 1;
    if (step < fftSize) {
      std::memmove(frame, frame + step * pointBytes, (fftSize - step) * pointBytes);
      fill = fftSize - step;
      skip = 0;
    } else {
      skip = step - fftSize;
    }
  }
}

void TmySpectrumBuffer::EmitSpectrum() {
  using TTransform = uint32_t (IRuzOduFFT::*)(float* out, const void* in);
  // [I/Q][format: 16-bit, 32-bit, float]
  static constexpr TTransform kTransforms[2][3] = {
      {&IRuzOduFFT::SpectrumFromInt16, &IRuzOduFFT::SpectrumFromInt32, &IRuzOduFFT::SpectrumFromFloat},
      {&IRuzOduFFT::SpectrumFromInt16IQ, &IRuzOduFFT::SpectrumFromInt32IQ, &IRuzOduFFT::SpectrumFromFloatIQ}};
  float* out = ring->GetFrame(ring->GetWriteIndex());
  const int form = sampleFormat == 0 ? 0 : sampleFormat == 1 ? 1 : 2;
  (fft->*kTransforms[channels == 2][form])(out, frame);
  // Offsets and floor block by block as the frame enters the running sums.
  const TFinish finish{offsets, floorLevel.load(std::memory_order_relaxed)};
  CommitSpectrum(out, &finish);
}

void TmySpectrumBuffer::CommitSpectrum(float* out, const TFinish* finish) {
  if (finish)
    ring->CommitFrame(
        [](float* values, uint32_t first, uint32_t count, const void* context) {
          const TFinish* f = static_cast<const TFinish*>(context);
          ApplyOffsetsAndFloor(values, f->offsets + first, count, f->floor);
        },
        finish);
  else
    ring->CommitFrame();
  if (TmyBufferCallback* target = callback.load(std::memory_order_relaxed))
    target->OnSpectrumReady(this, out, ring->GetBinCount());
}

void TmySpectrumBuffer::AddSpectrum(const float* data, uint32_t count) {
  if (!data) return;
  // The length is checked under the lock: the bin count changes with the
  // setters on another thread.
  TmyLockGuard guard(lock);
  if (!ring->IsAllocated() || count != ring->GetBinCount()) return;
  float* out = ring->GetFrame(ring->GetWriteIndex());
  std::memcpy(out, data, size_t(count) * sizeof(float));
  CommitSpectrum(out);
}

void TmySpectrumBuffer::AddSpectrumBytes(const uint8_t* data, uint32_t count, int32_t offset) {
  if (!data) return;
  TmyLockGuard guard(lock);
  if (!ring->IsAllocated() || count != ring->GetBinCount()) return;
  float* out = ring->GetFrame(ring->GetWriteIndex());
  for (uint32_t i = 0; i < count; ++i) out[i] = float(int64_t(data[i]) + offset);
  CommitSpectrum(out);
}
