// TAudioStage: 48 kHz resampling, block assembly, gain, audio filter,
// volume and mute of one DDC2 channel, and its three audio taps.
#include "audiostage.h"

#include <windows.h>
#include <math.h>

#include "ddc2alloc.h"
#include "devicekernels.h"

namespace halvex {

namespace {

// Collects mono samples at 48000 Hz into fixed-length blocks and hands each full block to Sink
// after gain, after the filter and after volume. Allocate provides Block, ProcessAudio fills it
// across calls and processes it in place, and Free gives it back. ProcessAudio does not resample:
// its input must already be at 48000 Hz, and this code only builds the filter and buffer for that
// step. OnRateChanged swaps both and rolls back on failure.
constexpr uint32_t kMaxFilterLength = 32768;

// A fresh band-pass of the audio filter's kind, or null when it cannot be
// allocated.
std::unique_ptr<dsp::TFIR_F32> MakeAudioFilter(uint32_t taps, double low, double high, double tilt) {
  if (AllocationSeamFails()) return nullptr;
  auto f = std::make_unique<dsp::TFIR_F32>();
  f->SetType(dsp::FIR_BANDPASS);
  f->SetWindow(4);
  f->SetSampleRate(48000);
  if (!f->SetLength(int32_t(taps)) || !f->IsAllocated()) return nullptr;
  f->SetBand(low, high, tilt);
  return f;
}

}  // namespace

// 48000 has no row, so null alone does not mean an unsupported rate; SetupResampler tests for
// 48000 separately.
const TAudioResampleRow* FindAudioResampleRow(uint32_t rate) {
  for (const TAudioResampleRow& r : kAudioResampleTable)
    if (r.Rate == rate) return &r;
  return nullptr;
}

TAudioStage::TAudioStage() {
  // Filter stays null if this fails. Its users test for null, and ProcessAudio then skips the
  // filter step.
  Filter = MakeAudioFilter(512, 300, 3000, 0);
  SetDefaults();
}

TAudioStage::~TAudioStage() { Free(); }

void TAudioStage::SetDefaults() {
  FilterOn = 0;
  if (Filter) {
    if (Filter->GetLength() != 512) {
      // If the 512-tap filter cannot be made, the present one stays at its own length, which is
      // why FilterLength is read back from the filter below.
      if (auto f = MakeAudioFilter(512, 300, 3000, 0)) Filter = std::move(f);
    }
    Filter->SetBand(300, 3000, 0);
  }
  FilterLength = Filter ? Filter->GetLength() : 512;
  GainLinear = 1.0f;
  Gain = 0;
  SetVolume(20);
  Mute = 0;
}

bool TAudioStage::SetupResampler(uint32_t outputRate) {
  const TAudioResampleRow* row = FindAudioResampleRow(outputRate);
  // A rate that is neither 48000 nor in the table returns false with ResamplerNeeded and
  // OutputRate already changed, so OnRateChanged saves both before it calls this.
  if (outputRate == 48000 || !row) {
    ResamplerNeeded = 0;
    OutputRate = outputRate;
    return outputRate == 48000;
  }
  if (AllocationSeamFails()) return false;
  auto f = std::make_unique<dsp::TFIR_F32>();
  f->SetType(dsp::FIR_LOWPASS);
  f->SetWindow(10);
  f->SetRatio(1, 1);
  f->SetLength(128);
  f->SetSampleRate(outputRate);
  // Interpolation over decimation leads to 48000, as in 32000 * 3 / 2. The filter is still local
  // here, so a failure drops it and leaves Resampler alone.
  if (!f->SetLength(int32_t(row->Taps)) || !f->SetRatio(row->Interpolation, row->Decimation) || !f->IsAllocated())
    return false;
  f->SetHighCut(row->CutOff);
  Resampler = std::move(f);
  ResamplerNeeded = 1;
  OutputRate = outputRate;
  return true;
}

uint32_t TAudioStage::ResamplerBufferLength(uint32_t ddc2Rate, uint32_t ddc2BlockLength, uint32_t outputRate) {
  if (outputRate == 0) return 0;
  // With both rates 25000 and a block of 1024 this gives 49999 * 1024 / 25000 = 2047, above the
  // 1966 samples that 48 / 25 yields. The 64-bit product keeps large rates from overflowing.
  return uint32_t((uint64_t(ddc2Rate) - 1 + outputRate) * ddc2BlockLength / outputRate);
}

uint32_t TAudioStage::Allocate(uint32_t samplesPerBuffer, uint32_t ddc2Rate, uint32_t ddc2BlockLength) {
  // Rounds up to a multiple of 64: 0 gives 64, 100 gives 128. The sum is 64-bit so that a request
  // near the 32-bit limit is refused below instead of wrapping to a tiny block.
  const uint64_t length = samplesPerBuffer == 0 ? 64 : (uint64_t(samplesPerBuffer) + 63) & ~uint64_t(63);
  if (length > 0xFFFFFFC0u) return ERROR_OUTOFMEMORY;
  float* resampled = nullptr;
  if (ResamplerNeeded) {
    resampled = AllocateFloats(ResamplerBufferLength(ddc2Rate, ddc2BlockLength, OutputRate));
    if (!resampled) return ERROR_OUTOFMEMORY;
  }
  float* block = AllocateFloats(length);
  if (!block) {
    FreeFloats(resampled);
    return ERROR_OUTOFMEMORY;
  }
  // Both new buffers exist by now, so running out of memory has left the old ones in place.
  Free();
  if (ResamplerNeeded && Resampler) Resampler->Reset();
  ResamplerBuffer = resampled;
  Block = block;
  Fill = 0;
  BlockLength = uint32_t(length);
  return ERROR_SUCCESS;
}

void TAudioStage::Free() {
  FreeFloats(ResamplerBuffer);
  FreeFloats(Block);
  ResamplerBuffer = nullptr;
  Block = nullptr;
}

uint32_t TAudioStage::OnRateChanged(uint32_t outputRate, uint32_t ddc2Rate, uint32_t ddc2BlockLength) {
  // The new resampler and buffer are made before the old ones go, so a
  // failure leaves the stage as it was.
  std::unique_ptr<dsp::TFIR_F32> oldResampler = std::move(Resampler);
  const uint8_t oldNeeded = ResamplerNeeded;
  const uint32_t oldRate = OutputRate;
  if (!SetupResampler(outputRate)) {
    Resampler = std::move(oldResampler);
    ResamplerNeeded = oldNeeded;
    OutputRate = oldRate;
    return ERROR_OUTOFMEMORY;
  }
  // For 48000 no filter was built, so the old one goes back instead of being destroyed.
  if (!Resampler) Resampler = std::move(oldResampler);
  // A stage that is not running gets just the filter here; Allocate makes its buffer.
  if (Running && ResamplerNeeded) {
    float* buffer = AllocateFloats(ResamplerBufferLength(ddc2Rate, ddc2BlockLength, OutputRate));
    if (!buffer) {
      if (oldResampler) Resampler = std::move(oldResampler);
      ResamplerNeeded = oldNeeded;
      OutputRate = oldRate;
      return ERROR_OUTOFMEMORY;
    }
    FreeFloats(ResamplerBuffer);
    ResamplerBuffer = buffer;
    Resampler->Reset();
  } else if (!ResamplerNeeded) {
    FreeFloats(ResamplerBuffer);
    ResamplerBuffer = nullptr;
  }
  return ERROR_SUCCESS;
}

void TAudioStage::ProcessAudio(const float* samples, int32_t count) {
  if (!Block || BlockLength == 0) return;
  // A tap that stops the audio (clears Running) ends the call: no tap sees
  // another block, and the caller frees the stage once it has returned.
  const uint8_t running = Running;
  auto stopped = [&] { return running && !Running; };
  while (count > 0 && !stopped()) {
    const uint32_t space = BlockLength - Fill;
    // With a block of 128, Fill at 100 and 300 new samples, 28 complete the first block, two more
    // follow and 16 stay for the next call. An exact fit is delivered at once, so Fill stays below
    // BlockLength.
    if (space > uint32_t(count)) {
      for (int32_t i = 0; i < count; ++i) Block[Fill + i] = samples[i];
      Fill += uint32_t(count);
      return;
    }
    for (uint32_t i = 0; i < space; ++i) Block[Fill + i] = samples[i];
    Fill = 0;
    samples += space;
    count -= int32_t(space);

    const uint32_t n = BlockLength;
    if (GainLinear != 1.0f) DeviceKernels.ApplyGainClamped(Block, n, GainLinear);
    if (Sink) Sink->OnAudio(0, Block, n);
    if (stopped()) return;
    // An off filter is not skipped: the block still goes through the same object by its delay-only
    // method.
    if (Filter) {
      if (FilterOn)
        Filter->Filter(Block, static_cast<const float*>(Block), n);
      else
        Filter->ProcessDelayOnly(Block, Block, int32_t(n));
    }
    if (Sink) Sink->OnAudio(1, Block, n);
    if (stopped()) return;
    if (Mute) {
      for (uint32_t i = 0; i < n; ++i) Block[i] = 0.0f;
    } else if (VolumeFactor != 1.0f) {
      DeviceKernels.ApplyGainClamped(Block, n, VolumeFactor);
    }
    if (Sink) {
      Sink->OnAudio(2, Block, n);
      if (stopped()) return;
      Sink->OnDACAudio(Block, n);
    }
  }
}

void TAudioStage::SetFilterParams(uint32_t low, uint32_t high, double tilt) {
  const double lo = low > 23999 ? 23999 : low;
  const double hi = high == 0 ? 1 : (high > 24000 ? 24000 : high);
  double t = tilt;
  if (t > 0) t = 0;
  else if (!(t >= -9.9)) t = -9.9;  // NaN included
  if (Filter) Filter->SetBand(lo, hi, t);
}

uint32_t TAudioStage::RoundFilterLength(uint32_t taps) {
  if (taps < 64) return 64;
  if (taps > kMaxFilterLength) return kMaxFilterLength;
  // 65 becomes 128. The upper limit is itself a multiple of 64, so rounding cannot pass it.
  return (taps + 63) & ~63u;
}

uint32_t TAudioStage::SetFilterLength(uint32_t taps) {
  const uint32_t length = RoundFilterLength(taps);
  if (Filter && length == Filter->GetLength()) return ERROR_SUCCESS;
  // The band and tilt in use are carried over, so a change of length keeps the settings of
  // SetFilterParams.
  auto f = MakeAudioFilter(length, Filter ? Filter->GetLowEdge() : 300, Filter ? Filter->GetHighEdge() : 3000,
                           Filter ? Filter->GetTilt() : 0);
  if (!f) return ERROR_OUTOFMEMORY;
  Filter = std::move(f);
  FilterLength = Filter->GetLength();
  return ERROR_SUCCESS;
}

void TAudioStage::SetGain(double dB) {
  Gain = dB;
  // 20 dB gives a factor of 10; 0 dB gives exactly 1, for which ProcessAudio leaves out the
  // multiplication.
  GainLinear = float(pow(10.0, dB * 0.05));
}

void TAudioStage::SetVolume(uint8_t volume) {
  if (volume > 31) volume = 31;
  Volume = volume;
  // The cube makes low steps finer: 20 gives about 0.27, and 31 gives 1, which ProcessAudio treats
  // as nothing to do.
  const double v = volume / 31.0;
  VolumeFactor = float(v * v * v);
}

}  // namespace halvex
