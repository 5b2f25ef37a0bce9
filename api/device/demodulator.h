// TDemodulator: the demodulator of one DDC2 channel. It takes the channel's
// processed complex baseband (tuned frequency at 0 Hz) block by block and
// hands real audio to the channel's audio stage. Its parameter, state and
// sideband codes are public (HalvexAPI.h): hosts pass them through the
// device's demodulator slots.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "HalvexAPI.h"
#include "HalvexDRMPipe.h"
#include "fir_f32.h"

namespace halvex {

struct TAudioStage;
struct TDemodulator;

// Size of the host's DRM status record (state code 5).
inline constexpr uint32_t kDRMStatusSize = sizeof(HalvexDRMStatus);  // 8740

// What the demodulator reads from its channel and device: the DDC2 rate,
// the device's phasor table (SampleRate pairs cos 2 pi k/N, -sin 2 pi k/N)
// and the channel's DDC2 block length. The channel keeps it current.
struct TDDC2Link {
  uint32_t SampleRate = 0;
  uint32_t Bandwidth = 0;
  uint32_t BlockLength = 0;
  const float* Phasors = nullptr;
};

// A kernel works in place on one block of BlockLength I/Q pairs and the
// work buffer.
using DemodulatorKernel = void (*)(TDemodulator* d, float* block);

// A plain record (no virtual table) embedded in its channel. Every
// operation runs under the channel's processing lock, or while the
// channel's processing thread cannot run.
struct TDemodulator {
  TDemodulator();
  ~TDemodulator();
  TDemodulator(const TDemodulator&) = delete;
  TDemodulator& operator=(const TDemodulator&) = delete;

  uint32_t BlockLength = 0;  // pairs in, samples out; 0 while audio is stopped
  uint32_t InputRate = 0;    // DDC2 rate
  uint32_t OutputRate = 0;   // 48000 in DRM, else InputRate
  const TDDC2Link* Link = nullptr;  // the owning channel's rates and tables
  TAudioStage* Audio = nullptr;     // the owning channel's audio stage
  uint32_t Mode;
  uint8_t IsFM = 0;
  const float* Phasors = nullptr;
  float* WorkBuffer = nullptr;  // 2 x BlockLength floats, whole pages
  float DcB = 0, DcA = 0;
  float DcState = 0, DcState2 = 0;
  float Depth = 0;
  float DepthNewWeight = 0.5f, DepthOldWeight = 0.5f;
  // Carrier loop of the synchronous detector.
  float LockLevel = 0, LockB = 0, LockA = 0, FrequencyMin = 0, FrequencyMax = 0;
  float LoopAlpha = 0, LoopBeta = 0, CarrierPhase = 0, PhaseError = 0, CarrierFrequency = 0;
  dsp::TFIR_F32 DRMResampler;
  dsp::TFIR_F32 DRMHighPass;
  uint8_t DRMLowRate = 0;
  uint32_t DRMSinePhase = 0;
  // Decoding process state (drmprocess.cpp). A start that fails leaves
  // DRMNotRunning set and its error in DRMStartError; the exchange then
  // drops the samples.
  uint8_t DRMNotRunning = 1;
  uint32_t DRMStartError = 0;
  HANDLE DRMReplyPipe = nullptr;    // read end, from the decoding process
  HANDLE DRMRequestPipe = nullptr;  // write end, to the decoding process
  HANDLE DRMProcess = nullptr;
  char DRMProgramFolder[MAX_PATH] = "";  // temporary path + "HalvexAPI\"
  char DRMProgramFile[MAX_PATH] = "";    // folder + "HalvexDRM.exe"
  HalvexDRMRequest DRMRequest = {};
  uint32_t DRMFill = 0;  // samples in the request being built
  HalvexDRMDecoderStatus DRMDecoderStatus = {};  // the last valid status (Valid 0: none)
  uint32_t DRMRestart = 0;
  uint32_t DRMAudioService = 1;
  uint32_t DRMDataService = 0;
  float* DRMAudio = nullptr;  // 153600 bytes: decoded frames, then their floats in place
  int32_t ToneFrequency = 800;
  uint32_t MixIndex = 0;
  uint32_t MixStep = 0;
  float DelayLine[512] = {};
  uint32_t DelayIndex = 0;
  dsp::TFIR_F32 Hilbert;
  uint32_t ISBSideband = SIDEBAND_BOTH;
  uint32_t AMSSideband = SIDEBAND_BOTH;
  uint32_t CaptureRange = 3000;
  uint32_t LockRange = 100;
  uint8_t Locked = 0;
  int32_t LockDelay = 0;
  uint32_t DSBSideband = SIDEBAND_BOTH;
  float FmPrevI = 0, FmPrevQ = 0;
  float FmMean = 0;
  float FmDeviation = 0;
  float FmB = 0, FmA = 0;
  DemodulatorKernel ModeKernel;
  DemodulatorKernel CombineKernel;
  DemodulatorKernel SyncOutputKernel;

  // False for a code the library does not demodulate (nothing changes).
  bool SetMode(uint32_t mode);
  // Follows every mode, rate, stream or audio change. False when a new work
  // buffer cannot be allocated: the old one (and BlockLength) are kept and
  // Demodulate drops blocks of another length.
  bool Configure(bool resetMeasurements);
  void Demodulate(float* block);
  void SelectSidebandCombiner(uint32_t sideband);
  // The output step: through the channel's 48 kHz resampler when it is in
  // use, into the audio stage; nothing while audio playback is active.
  void Emit(float* samples, uint32_t count);

  // Synchronous detector.
  void ResetSyncLoop();
  void SetSyncRanges(uint32_t captureHz, uint32_t lockHz);

  // The device slots 76 to 78 without the lock: 0 or a Windows error.
  uint32_t SetParam(uint32_t code, const void* buffer, uint32_t size);
  uint32_t GetParam(uint32_t code, void* buffer, uint32_t size) const;
  uint32_t GetState(uint32_t code, void* buffer, uint32_t size) const;

  // DRM: the front half (mix to the intermediate frequency and resample to
  // 48000 Hz into the work buffer; returns the sample count) and the shaping
  // into 16-bit samples at the front of the work buffer (IF moved to
  // 12000 Hz at the low rates, saturated to -32768..32767).
  uint32_t ResampleDRM(float* block);
  const int16_t* ShapeDRMSamples(uint32_t count);
  // The decoding process (started with the processing lock held): 0 or a
  // Windows error. Stop does nothing when no process runs.
  uint32_t StartDRMProcess();
  void StopDRMProcess();
  // The exchange: n samples at 48000 Hz go to the decoding process in
  // requests of 8192; its decoded audio goes to Emit.
  void ExchangeDRM(const int16_t* samples, uint32_t n);
  static void ConvertDRMStatus(HalvexDRMStatus& to, const HalvexDRMDecoderStatus& from);
  // State code 5: the decoder status copied (under the processing lock)...
  void CopyDRMStatus(HalvexDRMDecoderStatus& to) const { to = DRMDecoderStatus; }
  // ...and widened for the host afterwards (zeros without a valid status).
  static void WidenDRMStatus(void* buffer, const HalvexDRMDecoderStatus& copy);

  // The mode kernels with a single implementation.
  static void DemodulateCW(TDemodulator* d, float* block);
  static void DemodulateISB(TDemodulator* d, float* block);
  static void DemodulateDRM(TDemodulator* d, float* block);
  // Split, delay, Hilbert and CombineKernel: ISB and the single-sideband
  // synchronous output.
  static void RunHilbertPath(TDemodulator* d, float* block);

 private:
  void ComputeCWStep();
  void PlanDRM();
  // One complete request out, its reply in: false on a pipe failure.
  bool SendDRMBlock();
};

}  // namespace halvex
