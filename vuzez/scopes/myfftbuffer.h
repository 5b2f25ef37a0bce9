// The spectrum buffer: sample blocks (16-bit, 32-bit or float, real or I/Q)
// cut into FFT frames at a fixed number of spectra per second, turned into
// dB spectra by the DSP library's FFT object, kept in an averaging ring and
// handed to the owner's callback one by one. No window is involved.
#pragma once

#include <atomic>
#include <cstdint>

#include "myaveragingring.h"
#include "mylocks.h"
#include "myobject.h"
#include "ruzodu.h"

// The DSP library's "CreateInstance", set by the start-up after it loaded
// "ruzodu.dll" by name; null until then. Every buffer makes its FFT object
// through it.
extern PRUZODU_CREATE_INSTANCE gRuzOduCreateInstance;

class TmySpectrumBuffer;

// The owner's side of a buffer: told of every new spectrum.
//
// Lock order: "Buffer" is the outermost lock of the spectrum path. The call
// comes on the thread that feeds the buffer, with the buffer's lock held;
// owners hand the spectrum on to a scope ("myScope") or a waterfall
// ("Scope3D BMP") from inside it, so those locks are only ever taken inside
// "Buffer", never the other way round. The buffer's getters may be called
// here (the lock is re-entrant).
class TmyBufferCallback {
public:
  // The newly committed frame (not the average) and its bin count; valid
  // until the buffer's next spectrum or resize.
  virtual void OnSpectrumReady(TmySpectrumBuffer* sender, float* spectrum, uint32_t count) {
    (void)sender;
    (void)spectrum;
    (void)count;
  }

protected:
  // One virtual operation and no data: owners are never deleted through it.
  ~TmyBufferCallback() = default;
};

// What keeps a buffer from producing spectra (GetFault). AddSamples still
// consumes its input; nothing is written and no callback is made.
enum TmySpectrumFault : int32_t {
  SPECTRUM_FAULT_NONE = 0,
  SPECTRUM_FAULT_NO_TRANSFORM = 1,   // no "CreateInstance", or it made no FFT object
  SPECTRUM_FAULT_BAD_SIZE = 2,       // FFT size 0, a channel count other than 1 or 2, or a size the FFT refused
  SPECTRUM_FAULT_NO_MEMORY = 3,      // the frame, the offsets or the ring's pages could not be had
};

class TmySpectrumBuffer : public TmyObject {
public:
  // sampleFormat 0: 16-bit integers, 1: 32-bit integers, other: floats.
  // channels 1: real samples, 2: I/Q pairs. fftKind non-zero selects the
  // library's precise transform (kind 2), else kind 1.
  TmySpectrumBuffer(uint32_t fftSize, uint32_t sampleRate, int32_t sampleFormat, uint32_t channels,
                    uint32_t spectraPerSecond, int32_t fftKind);
  ~TmySpectrumBuffer() override;
  TmySpectrumBuffer(const TmySpectrumBuffer&) = delete;
  TmySpectrumBuffer& operator=(const TmySpectrumBuffer&) = delete;

  // Single-word stores taken up by the next frame; any thread, no lock.
  void SetCallback(TmyBufferCallback* value) { callback.store(value, std::memory_order_relaxed); }
  void SetEnabled(int32_t value) { enabled.store(value, std::memory_order_relaxed); }
  void SetFloorLevel(int16_t dB) { floorLevel.store(dB, std::memory_order_relaxed); }

  // Under the lock. A new sample rate only clears the pending skip.
  void SetSampleRate(uint32_t hz);
  // 0 counts as 1; resizes the ring to three seconds of spectra.
  void SetSpectraPerSecond(uint32_t n);
  // Nothing for the current size; 0 is refused.
  void SetFFTSize(uint32_t n);
  // A channel count other than 1 or 2 is refused. A new channel count gives
  // new, zeroed offsets (the bin count changes).
  void SetFormat(uint32_t channels, int32_t sampleFormat);
  // Kept below the ring's depth.
  void SetAverageCount(uint32_t n);
  // Nothing in the program changes the depth; 0 is refused.
  void SetRingDepth(uint32_t depth);

  // count points of the current format (points x channels samples) from any
  // thread; one spectrum per frame step of input however the blocks are cut.
  void AddSamples(const void* data, uint32_t count);
  // A whole spectrum from elsewhere (bin count values, else ignored): into
  // the ring as it stands, then the callback. Nothing in the program calls it.
  void AddSpectrum(const float* data, uint32_t count);
  // A whole spectrum of byte levels: bin i := data[i] + offset dB; neither
  // offsets nor floor apply. The network client passes offset -150.
  void AddSpectrumBytes(const uint8_t* data, uint32_t count, int32_t offset);

  // Getters take no lock: inside the callback they are safe, elsewhere the
  // owner holds Lock while it reads or writes through the pointers, which
  // stay valid until the next resize. Pointers are null while the ring has
  // no pages (see GetFault).
  uint32_t GetBinCount() const { return ring->GetBinCount(); }
  uint32_t GetFFTSize() const { return fftSize; }
  uint32_t GetSpectraPerSecond() const { return spectraPerSecond; }
  uint32_t GetAverageCount() const { return ring->GetAverageCount(); }
  uint32_t GetRingDepth() const { return ring->GetDepth(); }
  // dB added bin by bin to every new spectrum (filter and notch overlays).
  float* GetOffsets() { return offsets; }
  float* GetLatestSpectrum() { return ring->GetLatestFrame(); }
  float* GetAveragedSpectrum() { return ring->ComputeAverage(); }
  float* GetAverage() { return ring->GetAverage(); }
  void Lock() { lock.Enter(); }
  void Unlock() { lock.Leave(); }

  // SPECTRUM_FAULT_NONE while spectra can be produced; any thread.
  TmySpectrumFault GetFault() const { return fault.load(std::memory_order_relaxed); }

private:
  // FFT size not 0 and one or two channels; nothing is allocated otherwise.
  bool ShapeAccepted() const;
  uint32_t BinCountFor(uint32_t size, uint32_t channelCount) const;
  // After a change of size or format: a new frame, the FFT's size, an empty
  // frame and no skip, the ring resized and, with newOffsets, new zeroed
  // offsets; then the fault state again.
  void Reshape(bool newOffsets);
  void ResizeRing(uint64_t depthFrames);
  void UpdateFault();
  // The transform of the full frame into the ring's write slot, offsets and
  // floor, commit, callback.
  void EmitSpectrum();
  // What turns a transformed frame into a finished spectrum.
  struct TFinish {
    const float* offsets;
    int32_t floor;
  };
  // The write slot, finished first by finish when given: commit and callback.
  void CommitSpectrum(float* out, const TFinish* finish = nullptr);

  std::atomic<TmyBufferCallback*> callback;  // not owned
  IRuzOduFFT* fft;                           // owned; null when it could not be made
  TmyAveragingRing* ring;                    // owned
  uint8_t* frame;                            // fftSize points being filled, interleaved by channel
  float* offsets;                            // one per bin
  int32_t sampleFormat;
  int32_t bytesPerSample;
  uint32_t fftSize;
  uint32_t fill;  // points already in the frame
  // Guards every field below it and above it except the three atomics set
  // without it; held by AddSamples throughout, transform and callback
  // included. The outermost lock of the spectrum path (see TmyBufferCallback).
  TmyCriticalSection lock;
  uint32_t spectraPerSecond;  // at least 1
  uint32_t skip;              // input points still to drop before filling resumes
  uint32_t channels;
  std::atomic<int32_t> enabled;
  uint32_t sampleRate;
  std::atomic<int16_t> floorLevel;
  std::atomic<TmySpectrumFault> fault;
  bool sizeRefused;      // the FFT object refused fftSize
  uint32_t generation;   // counts reshapes, so a callback that resizes is noticed
};
