// TDemodulator: construction, mode selection, the set-up after every mode,
// rate or stream change, block dispatch and output step, the parameter and
// state codes, and the DRM input path up to its 16-bit samples.
#include "demodulator.h"

#include <math.h>
#include <string.h>

#include "HalvexAPI.h"
#include "apicore.h"
#include "audiostage.h"
#include "ddc2alloc.h"
#include "demodulatorkernels.h"

namespace halvex {

namespace {

// Turns blocks of DDC2 pairs into audio or DRM samples according to the selected mode. SetMode
// picks the kernels, then Configure derives weights, loop limits, work buffer and output rate from
// Link and Audio. Demodulate runs the FM discriminator first and then the mode's kernel, or emits
// the discriminator's result in FM mode. Audio leaves through Emit, which resamples if needed,
// while DRM is resampled, narrowed to 16 bits and passed to ExchangeDRM. The work buffer exists
// just while the audio stage runs, and without it blocks are dropped.
struct TDRMPlanRow {
  uint32_t Rate, Interpolation, Decimation, Taps, IntermediateFrequency;
};
// Rate times interpolation over decimation is 48000 in each row, for example 62500 * 96 / 125.
constexpr TDRMPlanRow kDRMPlan[] = {
    {25000, 48, 25, 4096, 6000},  {32000, 3, 2, 512, 6000},      {40000, 6, 5, 1024, 12000},
    {50000, 24, 25, 3072, 12000}, {62500, 96, 125, 16384, 12000}, {80000, 3, 5, 1024, 12000},
};

bool IsAcceptedMode(uint32_t mode) {
  switch (mode) {
    case DEMODULATOR_MODE_CW: case DEMODULATOR_MODE_AM: case DEMODULATOR_MODE_FM:
    case DEMODULATOR_MODE_LSB: case DEMODULATOR_MODE_USB: case DEMODULATOR_MODE_AMS:
    case DEMODULATOR_MODE_DSB: case DEMODULATOR_MODE_ISB: case DEMODULATOR_MODE_DRM:
      return true;
    default:
      return false;
  }
}

bool ValidSideband(uint32_t s) { return s >= SIDEBAND_LOWER && s <= SIDEBAND_BOTH; }

// A lock level at or above this counts as locked (compared in double).
constexpr double kLockThreshold = 0.11;

}  // namespace

// Mode and ModeKernel must agree from the start, because SetMode returns early for the mode
// already set and would not repair a mismatch. The pointers are copied from the kernel table here,
// so the table has to be filled before construction.
TDemodulator::TDemodulator()
    : Mode(DEMODULATOR_MODE_AM),
      ModeKernel(DemodulatorKernelTable.DetectAM),
      CombineKernel(DemodulatorKernelTable.CombineBoth),
      SyncOutputKernel(DemodulatorKernelTable.SyncOutputBoth) {
  Hilbert.SetType(dsp::FIR_HILBERT);
  Hilbert.SetLength(1024);
  DRMResampler.SetType(dsp::FIR_BANDPASS);
  DRMHighPass.SetType(dsp::FIR_HIGHPASS);
  DRMHighPass.SetLowCut(6000);
  DRMHighPass.SetSampleRate(48000);
  DRMHighPass.SetLowCut(6000);  // the first call was limited to the old rate's band
  DRMHighPass.SetLength(256);
  DRMHighPass.SetWindow(4);
}

TDemodulator::~TDemodulator() {
  StopDRMProcess();
  PageFree(DRMAudio);
  FreeFloats(WorkBuffer);
  WorkBuffer = nullptr;
}

// Selecting the current mode again changes nothing, so loop and filter history survive. A refused
// mode returns false before any kernel is touched.
bool TDemodulator::SetMode(uint32_t mode) {
  if (mode == Mode) return true;
  if (mode > DEMODULATOR_MODE_DRM || !IsAcceptedMode(mode)) return false;
  const TDemodulatorKernels& k = DemodulatorKernelTable;
  switch (mode) {
    case DEMODULATOR_MODE_CW: ModeKernel = DemodulateCW; break;
    case DEMODULATOR_MODE_AM: ModeKernel = k.DetectAM; break;
    // FM needs no kernel of its own: Demodulate emits what the discriminator left in WorkBuffer.
    case DEMODULATOR_MODE_FM: ModeKernel = nullptr; break;
    case DEMODULATOR_MODE_LSB: ModeKernel = k.DetectLSB; break;
    case DEMODULATOR_MODE_USB: ModeKernel = k.DetectUSB; break;
    case DEMODULATOR_MODE_AMS:
    case DEMODULATOR_MODE_DSB: {
      const uint32_t s = mode == DEMODULATOR_MODE_AMS ? AMSSideband : DSBSideband;
      ModeKernel = k.TrackCarrier;
      // AMS and DSB share the carrier tracker but keep separate sideband settings. The output
      // kernel and the combiner must be chosen from the same setting.
      SyncOutputKernel = s == SIDEBAND_BOTH ? k.SyncOutputBoth : k.SyncOutputSingle;
      SelectSidebandCombiner(s);
      break;
    }
    case DEMODULATOR_MODE_ISB:
      ModeKernel = DemodulateISB;
      SelectSidebandCombiner(ISBSideband);
      break;
    case DEMODULATOR_MODE_DRM:
      DRMRestart = 1;
      ModeKernel = DemodulateDRM;
      // A decoding process that cannot start leaves the mode selected; the
      // exchange then drops the samples and the status reads as zeros.
      if (DRMNotRunning) DRMStartError = StartDRMProcess();
      break;
  }
  // Mode is stored before Configure, which reads it to choose loop limits, DRM plan, CW step and
  // output rate.
  Mode = mode;
  IsFM = mode == DEMODULATOR_MODE_FM;
  Configure(false);
  return true;
}

// Hilbert history and delay line are cleared together so that the in-phase and quadrature halves
// restart aligned. Calling this during reception therefore interrupts the audio briefly while both
// refill.
void TDemodulator::SelectSidebandCombiner(uint32_t sideband) {
  const TDemodulatorKernels& k = DemodulatorKernelTable;
  if (sideband == SIDEBAND_LOWER) CombineKernel = k.CombineLower;
  else if (sideband == SIDEBAND_UPPER) CombineKernel = k.CombineUpper;
  else if (sideband == SIDEBAND_BOTH) CombineKernel = k.CombineBoth;
  DcState = DcState2 = 0;
  Hilbert.Reset();
  DelayIndex = 0;
  memset(DelayLine, 0, sizeof DelayLine);
}

void TDemodulator::ComputeCWStep() {
  const uint32_t n = InputRate;
  const uint32_t h = n / 2;
  if (h == 0) {
    MixStep = 0;
    return;
  }
  // Widening to 64 bits makes negating the lowest 32-bit value well defined. At a rate of 48000, a
  // tone of 700 gives step 700 and -700 gives 47300, which is the same as stepping back by 700
  // modulo the rate.
  const int64_t t = ToneFrequency;
  MixStep = t >= 0 ? uint32_t(t % h) : uint32_t(n - uint32_t((-t) % h));
}

// Chooses where the DRM signal is placed before resampling: centred on 12 kHz from a rate of 34000
// up, else on 6 kHz, from where ShapeDRMSamples moves it up. Rates without a table row keep the
// 1:1 filter of 128 taps set first.
void TDemodulator::PlanDRM() {
  const uint32_t n = InputRate;
  DRMResampler.SetRatio(1, 1);
  DRMResampler.SetLength(128);
  DRMResampler.SetSampleRate(n);
  const bool high = n >= 34000;
  DRMLowRate = high ? 0 : 1;
  const uint32_t intermediate = high ? 12000 : 6000;
  DRMResampler.SetLowCut(high ? 6000 : 0);
  DRMResampler.SetHighCut(high ? 18000 : 12000);
  for (const TDRMPlanRow& r : kDRMPlan) {
    if (r.Rate != n) continue;
    DRMResampler.SetLength(int32_t(r.Taps));
    DRMResampler.SetRatio(r.Interpolation, r.Decimation);
    // The edges were limited by the band of the single-rate filter; set
    // them again for the resampler's band.
    DRMResampler.SetLowCut(high ? 6000 : 0);
    DRMResampler.SetHighCut(high ? 18000 : 12000);
  }
  DRMSinePhase = 0;
  DRMFill = 0;
  // The step is the intermediate frequency in Hz, reduced modulo half the rate: 25000 gives 6000 %
  // 12500 = 6000. A rate below 2 gives 0 instead of dividing by zero.
  MixStep = n / 2 ? intermediate % (n / 2) : 0;
}

// Brings everything that depends on rate, mode or stream into step. It returns false if the work
// buffer or the audio stage could not follow, but still completes the remaining set-up. FM
// measurements are cleared on a rate change or on request, the carrier loop on each call.
bool TDemodulator::Configure(bool resetMeasurements) {
  const uint32_t n = Link ? Link->SampleRate : 0;
  if (n != InputRate) {
    InputRate = n;
    // 31.4159 is 2 pi times 5, so this is a one-pole weight with a 5 Hz corner, like the noise
    // blanker's average. FmA below has a 1 Hz corner and LockA 2 Hz.
    DcA = n ? float(exp(-31.41592653589793 / n)) : 0.0f;
    DcB = 1.0f - DcA;
    DepthOldWeight = DepthNewWeight = 0.5f;
    if (n) Hilbert.SetSampleRate(n);
    FmPrevI = FmPrevQ = FmMean = FmDeviation = 0;
    FmA = n ? float(exp(-6.283185307179586 / n)) : 0.0f;
    FmB = 1.0f - FmA;
  } else if (resetMeasurements) {
    FmPrevI = FmPrevQ = FmMean = FmDeviation = 0;
  }
  Phasors = Link ? Link->Phasors : nullptr;

  bool ok = true;
  // Without running audio the buffer is freed, and Demodulate then returns before the
  // discriminator, so the FM measurements stand still as well.
  const bool audioRuns = Audio && Audio->Running;
  const uint32_t length = Link ? Link->BlockLength : 0;
  if (audioRuns) {
    // The buffer holds two floats per pair, since RunHilbertPath keeps the in-phase and quadrature
    // halves in it side by side.
    if (BlockLength != length || !WorkBuffer) {
      // The new buffer comes first: a failure keeps the old one.
      float* buffer = AllocateFloats(uint64_t(length) * 2);
      if (buffer) {
        FreeFloats(WorkBuffer);
        WorkBuffer = buffer;
        BlockLength = length;
      } else {
        ok = false;
      }
    }
  } else {
    FreeFloats(WorkBuffer);
    WorkBuffer = nullptr;
    BlockLength = 0;
  }

  LockLevel = 0;
  CarrierPhase = PhaseError = CarrierFrequency = 0;
  DcState = DcState2 = 0;
  Depth = 0;
  LockA = n ? float(exp(-12.566370614359172 / n)) : 0.0f;
  LockB = 1.0f - LockA;
  MixIndex = 0;
  Hilbert.Reset();
  DelayIndex = 0;
  memset(DelayLine, 0, sizeof DelayLine);

  if (Mode == DEMODULATOR_MODE_AMS) {
    Locked = 0;
    // Half a second in samples, 24000 at a rate of 48000. The 64-bit product cannot overflow at
    // high rates.
    LockDelay = int32_t(uint64_t(n) * 500 / 1000);
    // CaptureRange is the full width, so half of it applies on either side, in radians per sample:
    // 10000 Hz at a rate of 48000 allows 5000 Hz each way, about 0.654.
    FrequencyMax = n ? float(CaptureRange * 0.5 * 2 * M_PI / n) : 0.0f;
    FrequencyMin = -FrequencyMax;
  } else if (Mode == DEMODULATOR_MODE_DSB) {
    // DSB ignores the capture range and may track across the whole band.
    FrequencyMax = float(M_PI);
    FrequencyMin = float(-M_PI);
  }
  if (Mode == DEMODULATOR_MODE_AMS || Mode == DEMODULATOR_MODE_DSB) {
    // At a rate of 48000 alpha is 0.01 and beta 0.000025; scaling by the rate keeps the loop's
    // speed in seconds about the same.
    LoopAlpha = n ? float(480.0 / n) : 0.0f;
    LoopBeta = LoopAlpha * LoopAlpha * 0.25f;
  }
  if (Mode == DEMODULATOR_MODE_DRM) PlanDRM();
  else if (Mode == DEMODULATOR_MODE_CW) ComputeCWStep();

  // Services picked through SetParam are lost here, so they must be chosen again after a mode or
  // rate change.
  DRMAudioService = 1;
  DRMDataService = 0;

  // DRM leaves its resampler at 48000 whatever the input rate. This step follows the buffer set-up
  // because the audio stage is told the block length; with no buffer it gets Link's.
  const uint32_t r = Mode == DEMODULATOR_MODE_DRM ? 48000 : InputRate;
  if (r != OutputRate) {
    // A stage that cannot follow keeps its old resampler; the rate stays
    // as it was too, so the two agree and the next set-up tries again.
    if (!Audio || Audio->OnRateChanged(r, InputRate, BlockLength ? BlockLength : length) == ERROR_SUCCESS)
      OutputRate = r;
    else
      ok = false;
  }
  return ok;
}

void TDemodulator::Demodulate(float* block) {
  // A block of another length than the work buffer's (a failed
  // reallocation) is dropped rather than overrunning the buffer.
  if (!WorkBuffer || !Link || BlockLength != Link->BlockLength || !Phasors) return;
  // This has to precede the mode's kernel: CW and DRM mix the block in place, and the Hilbert path
  // overwrites WorkBuffer. Running it outside FM too lets GetState answer tuning error and
  // deviation in those modes.
  DemodulatorKernelTable.DiscriminateFM(this, block);
  if (IsFM)
    Emit(WorkBuffer, BlockLength);
  else if (ModeKernel)
    ModeKernel(this, block);
}

void TDemodulator::Emit(float* samples, uint32_t count) {
  // While playback is active the demodulated samples are discarded, though filters and loops
  // upstream keep running.
  if (!Audio || Audio->PlaybackActive) return;
  if (Audio->ResamplerNeeded && Audio->Resampler && Audio->ResamplerBuffer) {
    count = Audio->Resampler->Filter(Audio->ResamplerBuffer, static_cast<const float*>(samples), count);
    Audio->ProcessAudio(Audio->ResamplerBuffer, int32_t(count));
  } else {
    Audio->ProcessAudio(samples, int32_t(count));
  }
}

void TDemodulator::DemodulateCW(TDemodulator* d, float* block) {
  DemodulatorKernelTable.MixToReal(d, block);
  // The mixer leaves one real sample per pair, so the first BlockLength floats of the block are
  // the audio.
  d->Emit(block, d->BlockLength);
}

// Prepares the phasing method of sideband selection: the delayed in-phase samples end up in the
// first half of WorkBuffer and the Hilbert-filtered quadrature samples in the second, where
// CombineKernel finds them.
void TDemodulator::RunHilbertPath(TDemodulator* d, float* block) {
  const uint32_t n = d->BlockLength;
  float* w = d->WorkBuffer;
  for (uint32_t k = 0; k < n; ++k) {
    w[k] = block[2 * k];
    w[n + k] = block[2 * k + 1];
  }
  // The in-phase half waits 512 samples, as long as the 1024-tap Hilbert
  // filter delays the quadrature half.
  constexpr uint32_t delay = 512;
  uint32_t idx = d->DelayIndex;
  for (uint32_t k = 0; k < n; ++k) {
    // Swapping each sample with the oldest one in the ring gives the delay in place. The index is
    // kept between calls, so block lengths need not be multiples of 512.
    const float t = w[k];
    w[k] = d->DelayLine[idx];
    d->DelayLine[idx] = t;
    if (++idx >= delay) idx = 0;
  }
  d->DelayIndex = idx;
  d->Hilbert.Filter(w + n, static_cast<const float*>(w + n), n);
  d->CombineKernel(d, block);
}

void TDemodulator::DemodulateISB(TDemodulator* d, float* block) { RunHilbertPath(d, block); }

uint32_t TDemodulator::ResampleDRM(float* block) {
  DemodulatorKernelTable.MixToReal(this, block);
  // The largest planned ratio, 48/25, stays below 2, so the output fits the buffer's two floats
  // per pair: 1000 pairs give about 1920 samples.
  return DRMResampler.Filter(WorkBuffer, static_cast<const float*>(block), BlockLength);
}

const int16_t* TDemodulator::ShapeDRMSamples(uint32_t m) {
  float* x = WorkBuffer;
  // At low rates the signal sits around 6 kHz. Multiplying by a 6 kHz sine produces copies around
  // 0 and 12 kHz, and the high-pass keeps the upper one, where the high rates already have theirs.
  if (DRMLowRate) {
    int32_t p = int32_t(DRMSinePhase);
    for (uint32_t k = 0; k < m; ++k) {
      x[k] *= SineTable48000[p];
      // Going back 42000 in a circle of 48000 equals going forward 6000: 0, 6000, 12000 and so on,
      // eight samples to a cycle. The signed index makes the wrap test work.
      p -= 42000;
      if (p < 0) p += 48000;
    }
    DRMSinePhase = uint32_t(p);
    DRMHighPass.Filter(x, static_cast<const float*>(x), m);
  }
  // Narrowed in place: sample k's two bytes lie behind float k's four.
  int16_t* out = reinterpret_cast<int16_t*>(x);
  for (uint32_t k = 0; k < m; ++k) {
    // Limits are tested before the cast, because converting an out-of-range float to an integer is
    // undefined. The cast truncates: 0.5 becomes 16383.
    const float v = x[k] * 32767.0f;
    int16_t s;
    if (v >= 32767.0f) s = 32767;
    else if (v <= -32768.0f) s = -32768;
    else if (v == v) s = int16_t(int32_t(v));
    else s = 0;  // NaN
    out[k] = s;
  }
  return out;
}

void TDemodulator::DemodulateDRM(TDemodulator* d, float* block) {
  // The resampler runs even without a decoder, so its history stays continuous; shaping and
  // exchange are skipped.
  const uint32_t m = d->ResampleDRM(block);
  if (m == 0 || d->DRMNotRunning) return;
  d->ExchangeDRM(d->ShapeDRMSamples(m), m);
}

// Restarts the AMS loop from scratch, with the capture limits and the half-second delay Configure
// sets, but leaves the Hilbert path and DC state alone so the audio history is kept.
void TDemodulator::ResetSyncLoop() {
  if (Mode != DEMODULATOR_MODE_AMS) return;
  LockLevel = 0;
  CarrierPhase = PhaseError = CarrierFrequency = 0;
  Locked = 0;
  FrequencyMax = InputRate ? float(CaptureRange * 0.5 * 2 * M_PI / InputRate) : 0.0f;
  FrequencyMin = -FrequencyMax;
  LockDelay = int32_t(uint64_t(InputRate) * 500 / 1000);
}

void TDemodulator::SetSyncRanges(uint32_t captureHz, uint32_t lockHz) {
  const uint32_t c = captureHz < 50 ? 50 : (captureHz > 10000 ? 10000 : captureHz);
  const uint32_t l = lockHz < 50 ? 50 : (lockHz > 10000 ? 10000 : lockHz);
  // The clamped values are compared, so asking for 20 Hz when 50 is stored counts as no change and
  // does not drop the lock.
  if (c == CaptureRange && l == LockRange) return;
  LockRange = l;
  CaptureRange = c;
  Locked = 0;
  LockDelay = int32_t(uint64_t(InputRate) * 500 / 1000);
  if (Mode == DEMODULATOR_MODE_AMS) {
    FrequencyMax = InputRate ? float(c * 0.5 * 2 * M_PI / InputRate) : 0.0f;
    FrequencyMin = -FrequencyMax;
  }
}

uint32_t TDemodulator::SetParam(uint32_t code, const void* buffer, uint32_t size) {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  if (code < 1 || code > 7) return ERROR_INVALID_PARAMETER;
  const uint32_t expected = code == DEMODULATOR_PARAM_AMS_RANGES ? 8 : 4;
  // A wrong size for the ISB sideband has its own error code here, unlike in GetParam.
  if (size != expected) return code == DEMODULATOR_PARAM_ISB_SIDEBAND ? ERROR_INVALID_USER_BUFFER : ERROR_INVALID_PARAMETER;
  uint32_t v[2];
  memcpy(v, buffer, size);
  switch (code) {
    case DEMODULATOR_PARAM_AMS_SIDEBAND:
    case DEMODULATOR_PARAM_DSB_SIDEBAND: {
      if (!ValidSideband(v[0])) return ERROR_INVALID_PARAMETER;
      const bool ams = code == DEMODULATOR_PARAM_AMS_SIDEBAND;
      uint32_t& stored = ams ? AMSSideband : DSBSideband;
      if (v[0] != stored) {
        stored = v[0];
        // Kernels change just when the affected mode is active; otherwise the stored value waits
        // for SetMode.
        if (Mode == (ams ? DEMODULATOR_MODE_AMS : DEMODULATOR_MODE_DSB)) {
          SyncOutputKernel = v[0] == SIDEBAND_BOTH ? DemodulatorKernelTable.SyncOutputBoth
                                                   : DemodulatorKernelTable.SyncOutputSingle;
          SelectSidebandCombiner(v[0]);
        }
      }
      break;
    }
    case DEMODULATOR_PARAM_AMS_RANGES:
      SetSyncRanges(v[0], v[1]);
      break;
    case DEMODULATOR_PARAM_TONE_FREQUENCY:
      if (int32_t(v[0]) != ToneFrequency) {
        ToneFrequency = int32_t(v[0]);
        if (Mode == DEMODULATOR_MODE_CW) ComputeCWStep();
      }
      break;
    case DEMODULATOR_PARAM_DRM_AUDIO_SERVICE:
    case DEMODULATOR_PARAM_DRM_DATA_SERVICE:
      if (v[0] > 4) return ERROR_INVALID_PARAMETER;
      (code == DEMODULATOR_PARAM_DRM_AUDIO_SERVICE ? DRMAudioService : DRMDataService) = v[0];
      break;
    case DEMODULATOR_PARAM_ISB_SIDEBAND:
      if (!ValidSideband(v[0])) return ERROR_INVALID_PARAMETER;
      if (v[0] != ISBSideband) {
        if (Mode == DEMODULATOR_MODE_ISB) SelectSidebandCombiner(v[0]);
        ISBSideband = v[0];
      }
      break;
  }
  return ERROR_SUCCESS;
}

uint32_t TDemodulator::GetParam(uint32_t code, void* buffer, uint32_t size) const {
  if (!buffer || code < 1 || code > 7) return ERROR_INVALID_PARAMETER;
  const uint32_t expected = code == DEMODULATOR_PARAM_AMS_RANGES ? 8 : 4;
  if (size != expected) return ERROR_INVALID_PARAMETER;
  uint32_t v[2] = {0, 0};
  switch (code) {
    case DEMODULATOR_PARAM_AMS_SIDEBAND: v[0] = AMSSideband; break;
    case DEMODULATOR_PARAM_AMS_RANGES: v[0] = CaptureRange; v[1] = LockRange; break;
    case DEMODULATOR_PARAM_TONE_FREQUENCY: v[0] = uint32_t(ToneFrequency); break;
    case DEMODULATOR_PARAM_DRM_AUDIO_SERVICE: v[0] = DRMAudioService; break;
    case DEMODULATOR_PARAM_DRM_DATA_SERVICE: v[0] = DRMDataService; break;
    case DEMODULATOR_PARAM_DSB_SIDEBAND: v[0] = DSBSideband; break;
    case DEMODULATOR_PARAM_ISB_SIDEBAND: v[0] = ISBSideband; break;
  }
  memcpy(buffer, v, size);
  return ERROR_SUCCESS;
}

uint32_t TDemodulator::GetState(uint32_t code, void* buffer, uint32_t size) const {
  static constexpr uint32_t kSizes[9] = {0, 4, 8, 8, 4, kDRMStatusSize, 4, 4, 8};
  // Sizes must match exactly, and the range check comes first because code indexes the table.
  if (!buffer || code < 1 || code > 8 || size != kSizes[code]) return ERROR_INVALID_PARAMETER;
  const bool locked = double(LockLevel) >= kLockThreshold;
  // The factor is 1 / (2 pi), turning radians per sample into Hz: 0.06545 at a rate of 48000 is
  // about 500 Hz.
  const double offset = double(float(float(InputRate) * CarrierFrequency)) * 0.15915494309189535;
  switch (code) {
    case DEMODULATOR_STATE_AMS_LOCK:
    case DEMODULATOR_STATE_DSB_LOCK: {
      const uint32_t mode = code == DEMODULATOR_STATE_AMS_LOCK ? DEMODULATOR_MODE_AMS : DEMODULATOR_MODE_DSB;
      // A lock level left by the other synchronous mode does not count; the offset below likewise
      // reads 0 outside its own mode.
      const uint32_t v = Mode == mode && locked ? 1 : 0;
      memcpy(buffer, &v, 4);
      break;
    }
    case DEMODULATOR_STATE_AMS_CARRIER_OFFSET:
    case DEMODULATOR_STATE_DSB_CARRIER_OFFSET: {
      const uint32_t mode =
          code == DEMODULATOR_STATE_AMS_CARRIER_OFFSET ? DEMODULATOR_MODE_AMS : DEMODULATOR_MODE_DSB;
      const double v = Mode == mode ? offset : 0.0;
      memcpy(buffer, &v, 8);
      break;
    }
    case DEMODULATOR_STATE_AM_DEPTH: {
      const double v = (Mode == DEMODULATOR_MODE_AM || Mode == DEMODULATOR_MODE_AMS) ? double(Depth) * 100.0 : 0.0;
      memcpy(buffer, &v, 8);
      break;
    }
    case DEMODULATOR_STATE_TUNING_ERROR: {
      // A mean of 1 stands for half the rate, with the sign reversed: 0.25 at 48000 reports -6000
      // Hz. The deviation below uses a quarter of the rate, so 0.25 gives 3000.
      const int32_t v = int32_t(-(float(InputRate) * FmMean * 0.5f));
      memcpy(buffer, &v, 4);
      break;
    }
    case DEMODULATOR_STATE_DRM_STATUS: {
      HalvexDRMDecoderStatus copy;
      CopyDRMStatus(copy);
      WidenDRMStatus(buffer, copy);
      break;
    }
    case DEMODULATOR_STATE_FM_DEVIATION: {
      const uint32_t v = uint32_t(float(InputRate) * FmDeviation * 0.25f);
      memcpy(buffer, &v, 4);
      break;
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace halvex
