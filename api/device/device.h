// TDevice: one receiver as the host sees it (IHalvexDevice). Owns its driver
// access object, the DDC1 path with its intake, three DDC2 channels, the
// callback pointer and its reader/writer lock.
#pragma once

#include <windows.h>
#include <atomic>
#include <memory>
#include <vector>

#include "HalvexAPI.h"
#include "ddc2channel.h"
#include "driver.h"
#include "playback.h"
#include "readwritelock.h"
#include "resampletable.h"

namespace halvex {

class TDevice;

// The longest DDC1 block: the sample kernels count a block's floats in 32
// bits, so a longer one (2 GB of floats) could not be processed even where
// it could be allocated.
constexpr uint64_t kMaxDDC1BlockLength = uint64_t(1) << 28;

// Which of a device's threads runs a callout (bit values, so an operation
// can name several).
enum TCalloutThread : uint32_t { CALLOUT_IF = 1, CALLOUT_DDC1 = 2, CALLOUT_CHANNEL = 4 };
constexpr uint32_t kAnyCalloutThread = CALLOUT_IF | CALLOUT_DDC1 | CALLOUT_CHANNEL;

// What a library thread is doing while it calls out to the host: whose
// callback it runs, on which of that device's threads (and channel), and
// whether it holds the channel's processing lock (the audio taps do). An
// operation that the callback calls on the same device reads it to tell
// whether it would have to join, or wait for, the very thread calling it.
// Lives on the calling thread's stack for the length of the callout.
struct TCallout {
  TCallout(const TDevice* device, TCalloutThread thread, uint32_t channel, bool holdsProcessingLock);
  ~TCallout();
  TCallout(const TCallout&) = delete;
  TCallout& operator=(const TCallout&) = delete;
  // The innermost callout of `device` on the calling thread, or null.
  static const TCallout* Of(const TDevice* device);

  const TDevice* Device;
  TCalloutThread Thread;
  uint32_t Channel;
  bool HoldsProcessingLock;
  TCallout* Outer;
};

class TDevice : public IHalvexDevice, public TDriverOwner {
 public:
  TDevice();
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;

  // --- IHalvexDevice, in slot order ---
  /*   0 */ uint32_t AddRef() override;
  /*   1 */ uint32_t Release() override;
  /*   2 */ BOOL Open(const HalvexDeviceInfo* device) override;
  /*   3 */ void Close() override;
  /*   4 */ BOOL IsOpen() override;
  /*   5 */ BOOL IsDeviceConnected() override;
  /*   6 */ void SetCallback(IHalvexDeviceCallback* callback) override;
  /*   7 */ IHalvexDeviceCallback* GetCallback() override;
  /*   8 */ BOOL GetDeviceInfo(HalvexDeviceInfo* info, uint32_t size) override;
  /*   9 */ BOOL SetPower(uint32_t power) override;
  /*  10 */ BOOL GetPower(uint32_t* power) override;
  /*  11 */ BOOL SetExternalReference(uint32_t enabled) override;
  /*  12 */ BOOL GetExternalReference(uint32_t* enabled) override;
  /*  13 */ BOOL SetAttenuator(uint32_t attenuation) override;
  /*  14 */ BOOL GetAttenuator(uint32_t* attenuation) override;
  /*  15 */ BOOL SetPreselectors(uint32_t low, uint32_t high) override;
  /*  16 */ BOOL GetPreselectors(uint32_t* low, uint32_t* high) override;
  /*  17 */ BOOL SetPreamp(uint32_t enabled) override;
  /*  18 */ BOOL GetPreamp(uint32_t* enabled) override;
  /*  19 */ BOOL SetInverted(uint32_t inverted) override;
  /*  20 */ BOOL GetInverted(uint32_t* inverted) override;
  /*  21 */ BOOL SetADCNoiseBlanker(uint32_t enabled) override;
  /*  22 */ BOOL GetADCNoiseBlanker(uint32_t* enabled) override;
  /*  23 */ BOOL SetADCNoiseBlankerThreshold(uint16_t threshold) override;
  /*  24 */ BOOL GetADCNoiseBlankerThreshold(uint16_t* threshold) override;
  /*  25 */ BOOL StartIF(uint16_t period) override;
  /*  26 */ BOOL StopIF() override;
  /*  27 */ BOOL GetDDCInfo(uint32_t ddcType, HalvexDDCInfo* info) override;
  /*  28 */ BOOL GetDDC1Count(uint32_t* count) override;
  /*  29 */ BOOL SetDDC1(uint32_t ddcType) override;
  /*  30 */ BOOL GetDDC1(uint32_t* ddcType, HalvexDDCInfo* info) override;
  /*  31 */ BOOL StartDDC1(uint32_t samplesPerBuffer) override;
  /*  32 */ BOOL StopDDC1() override;
  /*  33 */ BOOL StartDDC1Playback(uint32_t samplesPerBuffer, uint32_t bitsPerSample) override;
  /*  34 */ BOOL PauseDDC1Playback() override;
  /*  35 */ BOOL ResumeDDC1Playback() override;
  /*  36 */ BOOL SetDDC1Frequency(uint32_t frequency) override;
  /*  37 */ BOOL GetDDC1Frequency(uint32_t* frequency) override;
  /*  38 */ BOOL GetDDC2(uint32_t* ddcType, HalvexDDCInfo* info) override;
  /*  39 */ BOOL StartDDC2(uint32_t channel, uint32_t samplesPerBuffer) override;
  /*  40 */ BOOL StopDDC2(uint32_t channel) override;
  /*  41 */ BOOL SetDDC2Frequency(uint32_t channel, int32_t frequency) override;
  /*  42 */ BOOL GetDDC2Frequency(uint32_t channel, int32_t* frequency) override;
  /*  43 */ BOOL SetDDC2NoiseBlanker(uint32_t channel, uint32_t enabled) override;
  /*  44 */ BOOL GetDDC2NoiseBlanker(uint32_t channel, uint32_t* enabled) override;
  /*  45 */ BOOL SetDDC2NoiseBlankerThreshold(uint32_t channel, double threshold) override;
  /*  46 */ BOOL GetDDC2NoiseBlankerThreshold(uint32_t channel, double* threshold) override;
  /*  47 */ BOOL GetDDC2NoiseBlankerExcessValue(uint32_t channel, double* value) override;
  /*  48 */ BOOL GetSignalLevel(uint32_t channel, float* peak, float* rms) override;
  /*  49 */ BOOL SetAGC(uint32_t channel, uint32_t enabled) override;
  /*  50 */ BOOL GetAGC(uint32_t channel, uint32_t* enabled) override;
  /*  51 */ BOOL SetAGCParams(uint32_t channel, double attack, double decay, double referenceLevel) override;
  /*  52 */ BOOL GetAGCParams(uint32_t channel, double* attack, double* decay, double* referenceLevel) override;
  /*  53 */ BOOL SetMaxAGCGain(uint32_t channel, double maxGain) override;
  /*  54 */ BOOL GetMaxAGCGain(uint32_t channel, double* maxGain) override;
  /*  55 */ BOOL SetGain(uint32_t channel, double gain) override;
  /*  56 */ BOOL GetGain(uint32_t channel, double* gain) override;
  /*  57 */ BOOL GetCurrentGain(uint32_t channel, double* gain) override;
  /*  58 */ BOOL SetNotchFilter(uint32_t channel, uint32_t notch, uint32_t enabled) override;
  /*  59 */ BOOL GetNotchFilter(uint32_t channel, uint32_t notch, uint32_t* enabled) override;
  /*  60 */ BOOL SetNotchFilterFrequency(uint32_t channel, uint32_t notch, int32_t frequency) override;
  /*  61 */ BOOL GetNotchFilterFrequency(uint32_t channel, uint32_t notch, int32_t* frequency) override;
  /*  62 */ BOOL SetNotchFilterBandwidth(uint32_t channel, uint32_t notch, uint32_t bandwidth) override;
  /*  63 */ BOOL GetNotchFilterBandwidth(uint32_t channel, uint32_t notch, uint32_t* bandwidth) override;
  /*  64 */ BOOL SetNotchFilterLength(uint32_t channel, uint32_t notch, uint32_t length) override;
  /*  65 */ BOOL GetNotchFilterLength(uint32_t channel, uint32_t notch, uint32_t* length) override;
  /*  66 */ BOOL SetDemodulatorMode(uint32_t channel, uint32_t mode) override;
  /*  67 */ BOOL GetDemodulatorMode(uint32_t channel, uint32_t* mode) override;
  /*  68 */ BOOL SetDemodulatorFrequency(uint32_t channel, int32_t frequency) override;
  /*  69 */ BOOL GetDemodulatorFrequency(uint32_t channel, int32_t* frequency) override;
  /*  70 */ BOOL SetDemodulatorFilterBandwidth(uint32_t channel, uint32_t bandwidth) override;
  /*  71 */ BOOL GetDemodulatorFilterBandwidth(uint32_t channel, uint32_t* bandwidth) override;
  /*  72 */ BOOL SetDemodulatorFilterShift(uint32_t channel, int32_t shift) override;
  /*  73 */ BOOL GetDemodulatorFilterShift(uint32_t channel, int32_t* shift) override;
  /*  74 */ BOOL SetDemodulatorFilterLength(uint32_t channel, uint32_t length) override;
  /*  75 */ BOOL GetDemodulatorFilterLength(uint32_t channel, uint32_t* length) override;
  /*  76 */ BOOL SetDemodulatorParam(uint32_t channel, uint32_t code, const void* buffer, uint32_t size) override;
  /*  77 */ BOOL GetDemodulatorParam(uint32_t channel, uint32_t code, void* buffer, uint32_t size) override;
  /*  78 */ BOOL GetDemodulatorState(uint32_t channel, uint32_t code, void* buffer, uint32_t size) override;
  /*  79 */ BOOL StartAudio(uint32_t channel, uint32_t samplesPerBuffer) override;
  /*  80 */ BOOL StopAudio(uint32_t channel) override;
  /*  81 */ BOOL StartAudioPlayback(uint32_t channel, uint32_t samplesPerBuffer) override;
  /*  82 */ BOOL PauseAudioPlayback(uint32_t channel) override;
  /*  83 */ BOOL ResumeAudioPlayback(uint32_t channel) override;
  /*  84 */ BOOL SetAudioFilter(uint32_t channel, uint32_t enabled) override;
  /*  85 */ BOOL GetAudioFilter(uint32_t channel, uint32_t* enabled) override;
  /*  86 */ BOOL SetAudioFilterParams(uint32_t channel, uint32_t lowCut, uint32_t highCut, double tilt) override;
  /*  87 */ BOOL GetAudioFilterParams(uint32_t channel, uint32_t* lowCut, uint32_t* highCut, double* tilt) override;
  /*  88 */ BOOL SetAudioFilterLength(uint32_t channel, uint32_t length) override;
  /*  89 */ BOOL GetAudioFilterLength(uint32_t channel, uint32_t* length) override;
  /*  90 */ BOOL SetAudioGain(uint32_t channel, double gain) override;
  /*  91 */ BOOL GetAudioGain(uint32_t channel, double* gain) override;
  /*  92 */ BOOL SetVolume(uint32_t channel, uint8_t volume) override;
  /*  93 */ BOOL GetVolume(uint32_t channel, uint8_t* volume) override;
  /*  94 */ BOOL SetMute(uint32_t channel, uint32_t mute) override;
  /*  95 */ BOOL GetMute(uint32_t channel, uint32_t* mute) override;
  /*  96 */ BOOL Reserved96() override;
  /*  97 */ BOOL Reserved97() override;
  /*  98 */ BOOL GetSpectrumCompensation(uint32_t frequency, uint32_t span, float* buffer, uint32_t count) override;
  /*  99 */ BOOL SetFrequency(uint32_t channel, uint32_t frequency) override;
  /* 100 */ BOOL GetFrequency(uint32_t channel, uint32_t* frequency) override;
  /* 101 */ BOOL GetTemperature(uint32_t* temperature) override;
  /* 102 */ BOOL GetDeviceState(uint32_t* state) override;
  /* 103 */ BOOL SetDAC(uint32_t routing) override;
  /* 104 */ BOOL GetDAC(uint32_t* routing) override;
  /* 105 */ BOOL SetBuiltInTest(uint32_t enabled) override;
  /* 106 */ BOOL GetBuiltInTest(uint32_t* enabled) override;

  // --- used by other parts of the library ---
  BOOL PrepareDDC1(uint32_t samplesPerBuffer);
  BOOL ArmDDC1();
  BOOL SetDDC1PhaseShift(double degrees);
  BOOL GetDDC1PhaseShift(double* degrees);

  // Receiver-wide operations of the auxiliary objects and coherent sets:
  // argument checks, then the driver.
  BOOL ReadEEPROM(uint16_t offset, void* buffer, uint16_t length);
  BOOL WriteEEPROM(uint16_t offset, const void* data, uint16_t length);
  BOOL CalibrateFrequency(int32_t frequencyError, uint32_t store);
  BOOL SetCalibration(double ppm, uint32_t store);
  BOOL GetCalibration(double* ppm);
  BOOL SetSpectrumCompensation(const float* table, uint32_t count);
  BOOL SetControlMode(uint32_t mode);
  BOOL GetControlMode(uint32_t* mode);
  BOOL GetTimestampCounters(double* scaled, uint64_t* raw);
  BOOL ReadConfigFlash(uint32_t address, void* buffer, uint32_t length);
  BOOL WriteConfigFlash(uint32_t address, const void* data, uint32_t length);
  BOOL EraseConfigFlash(uint32_t address, uint32_t length);
  BOOL GetFPGAIds(uint32_t* first, uint32_t* second);
  // The converter's value of a mixed DAC sample.
  static int32_t DACConvert(float v);
  // The DAC tap: a channel's final audio block (after volume and mute).
  void DACTap(uint32_t channel, const float* block, uint32_t count);

  // Driver stream entry points (TDriverOwner).
  void ProcessDDC1Block(const void* block, uint32_t pairs) override;
  void QueueAuxDDC1Block(const int32_t* block, uint32_t pairs) override;
  void QueueWidebandBlock(const float* block, uint32_t pairs) override;
  uint32_t ActiveDDC1Stream() override { return ddc1Stream_; }
  void DeliverIFBlock(const int16_t* block, uint32_t count, uint16_t maxADCAmplitude,
                      uint32_t ADCSamplingRate) override;

  // Cuts float I/Q pairs into the channel's DDC2 blocks (mixing them with
  // the feed mixer when `mix` is set); a partly filled block stays.
  static void ReblockDDC2(TDDC2Channel* channel, const float* iq, uint32_t pairs, bool mix);

  // The DDC1 feed list: channels fed from the DDC1 path, in start order.
  // Adding a resampling channel grows the shared feed blocks to two per
  // resampling channel and one more (so a free one is always there for the
  // intake); false when they cannot be allocated, and the channel is not
  // added. Removing one frees those no longer needed that nobody holds.
  bool AddFeedChannel(TDDC2Channel* channel);
  void RemoveFeedChannel(TDDC2Channel* channel);

  // The processing thread's block: the chain under the callback lock (shared).
  void ProcessDDC2Block(TDDC2Channel* channel, float* x, uint32_t pairs);
  // The callback the taps call out through (the caller holds the callback lock).
  IHalvexDeviceCallback* TapCallback() const { return callback_; }

  TDDC2Channel& Channel(uint32_t i) { return *channels_[i]; }
  TDriver* Driver() { return driver_; }
  uint32_t DDC1Type() const { return ddc1Type_; }
  uint32_t DDC2Type() const { return ddc2Type_; }
  uint32_t DDC1BlockLength() const { return ddc1BlockLength_; }
  bool DDC1Running() const { return ddc1Running_ != 0; }
  bool ResampleStage1Active() const { return stage1Active_ != 0; }
  bool ResampleStage2Active() const { return stage2Active_ != 0; }
  double ExactDDC1SampleRate() const { return exactDDC1Rate_; }
  const float* PhasorTable() const { return phasors_; }
  float* DDC1FloatBuffer() { return ddc1Float_; }
  size_t FeedBlockCount() const { return feedBlocks_.size(); }

 protected:
  virtual ~TDevice();

 private:
  // One operation's hold on the control lock (controlLock_). A thread that
  // is not in a callback of this device waits for it. A DDC1, DDC2 or IF
  // callback waits too, but gives up as soon as the holder is stopping
  // threads of the device, one of which may be the caller's own. An audio
  // callback also gives up when the holder waits for a channel's processing
  // lock, which the callback may hold. An operation that does not get the
  // lock fails with 170 (ERROR_BUSY).
  class TControl {
   public:
    explicit TControl(TDevice& device);
    ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    bool Held() const { return held_; }

   private:
    TDevice& device_;
    bool held_ = false;
  };
  // Marks a holder of the control lock that stops (joins) threads of the
  // device, for the callbacks waiting for the lock.
  class TStopping {
   public:
    explicit TStopping(TDevice& device, bool active = true);
    ~TStopping();
    TStopping(const TStopping&) = delete;
    TStopping& operator=(const TStopping&) = delete;

   private:
    TDevice& device_;
    bool active_;
  };

  // The shared start of every operation but the seven exempt ones: false
  // (last error set) when the control lock was not had (170), the device is
  // not open or the channel is out of range; a lost power state is turned
  // into a power-off first (not from inside a callback, whose own thread
  // that would stop: the next call from outside does it).
  bool Prologue(const TControl& control);
  bool Prologue(const TControl& control, uint32_t channel);
  // True, with last error 170, when the calling thread runs a callback of
  // this device on one of `threads` (for CALLOUT_CHANNEL, of a channel in
  // the mask `channels`): an operation that would have to join that thread
  // refuses instead of waiting for itself for ever.
  bool RefusedOnOwnThread(uint32_t threads, uint32_t channels = 7) const;
  // Operations whose behaviour comes with the channel pipeline, audio,
  // playback and receiver-wide services: the prologue, then error 50.
  BOOL NotBuilt();
  BOOL NotBuilt(uint32_t channel);
  void SetFeedMode(TDDC2Channel& channel);
  // The channel pipeline's settings back to their defaults (Open), and the
  // channels re-rated for a new DDC2 type (SetDDC1).
  void ResetChannel(TDDC2Channel& channel);
  void OnDDC2TypeChanged();
  void FreeChannelStream(TDDC2Channel& channel);
  void FreeDDC1Buffers();
  // Entry of the thread that ends a device whose last reference went in a
  // callback.
  static unsigned __stdcall CloseAndDestroy(void* device);

  // Host audio into a channel's audio stage (pulled on the playback thread).
  struct TAudioPlaybackSource final : TPlayback::TSource {
    TDevice* Device = nullptr;
    uint32_t Channel = 0;
    TPlayback::TPull Pull(void* buffer) override;
    bool Deliver(void* buffer) override;
  };
  // The level-correction factor of one channel, or of all three, from the
  // compensation table or else the driver's level calibration.
  void UpdateLevelCorrection();
  void UpdateLevelCorrection(uint32_t channel);

  // DAC output: per channel a partial block and a queue of full ones.
  static constexpr uint32_t kDACQueueDepth = 128;
  static constexpr uint32_t kDACBuffers = 4;
  struct TDACQueue {
    float* Partial = nullptr;  // filled by the tap, under the channel's processing lock
    uint32_t Fill = 0;
    float* Ring[kDACQueueDepth] = {};
    uint32_t Count = 0, Read = 0, Write = 0;
    CRITICAL_SECTION Lock;     // guards Ring and its counts
  };
  void FreeDACQueue(uint32_t channel, bool queued);
  void MixDAC(int32_t* frames);
  static void DACThreadEntry(void* self);
  void RunDAC();
  DWORD StartDAC();
  void StopDAC();
  void FreeDACOutput();

  // Ends the channel's audio playback thread (the caller holds the control lock).
  void StopAudioPlayback(uint32_t channel);
  // A host DDC1 stream into the DDC1 intake (and, in feed mode 2, the
  // driver's wide-band input).
  struct TDDC1PlaybackSource final : TPlayback::TSource {
    TDevice* Device = nullptr;
    TPlayback::TPull Pull(void* buffer) override;
    bool Deliver(void* buffer) override;
  };
  void StopDDC1Playback();
  void SetHandOver(bool on);
  // The DDC1 block length for a caller's samples per buffer (0: one step;
  // else up to the next multiple of 64, or 1024 above 4 MHz), in 64 bits.
  uint64_t RoundDDC1BlockLength(uint32_t samplesPerBuffer) const;
  // The float work buffer and the phasor table of a DDC1 start.
  bool AllocateDDC1Buffers(uint32_t length);

  std::atomic<uint32_t> refCount_{1};
  // Serialises the device's operations (every one with the prologue, Open
  // and Close), so two threads never start, stop or free stream state at
  // once and no operation finds the driver gone under it. A mutex: taken
  // again by the operations that call each other through their slots, and
  // waitable together with stopping_. Taken before every other lock of the
  // device but the callback lock (see callbackLock_ for the order); no
  // holder takes the callback lock.
  HANDLE controlLock_ = nullptr;
  // Set while a holder of the control lock joins threads of this device
  // (stopDepth_ counts the nesting, under the control lock).
  HANDLE stopping_ = nullptr;
  uint32_t stopDepth_ = 0;
  // Set while a holder of the control lock waits for a channel's
  // processing lock (TDDC2Chain::Lock).
  HANDLE contended_ = nullptr;
  std::atomic<bool> open_{false};        // driver_ attached, for IsOpen without the lock
  TDriver* driver_ = nullptr;            // owned; NULL while closed
  IHalvexDeviceCallback* callback_ = nullptr;
  // Guards callback_: shared while calling out, exclusive in SetCallback.
  //
  // The order of the device's locks, outermost first: this lock (shared),
  // the control lock, a channel's processing lock, the feed lock, the feed
  // mixer's lock, the ring locks; the hand-over and DAC locks innermost. The
  // host's own locks that its callbacks take come after all of them: every
  // callback runs under this lock, and the audio callbacks (the taps of a
  // channel's audio stage, on its processing or audio playback thread) also
  // under the channel's processing lock, so a host thread that holds such a
  // lock of its own must not call the device, whose operations wait for the
  // control and processing locks. A callback that calls an operation takes
  // the control lock after the locks it runs under; it gives up (170) when
  // the holder stops the device's threads or, from an audio callback, waits
  // for a processing lock, so that one exception to the order cannot close
  // a cycle.
  TReadWriteLock callbackLock_;
  uint32_t power_ = 0;
  uint32_t adcNoiseBlanker_ = 0;
  uint16_t adcNoiseBlankerThreshold_ = 32767;
  uint32_t preselectorLow_ = 0, preselectorHigh_ = HALVEX_MAX_FREQUENCY;
  uint8_t ddc1Running_ = 0;
  uint8_t playbackActive_ = 0;
  uint32_t ddc1Type_ = 0;
  HalvexDDCInfo ddc1Info_ = {25000, 20000, 32};
  uint32_t ddc1Frequency_ = 15000000;
  double ddc1Phase_ = 0;
  uint32_t ddcTypeCount_ = HALVEX_DDC_TYPE_COUNT;
  uint32_t ddc1Stream_ = 0;
  uint32_t ddc1BlockLength_ = 0;
  float* spectrumCompensation_ = nullptr;
  uint32_t spectrumCompensationCount_ = 0;
  float* ddc1Float_ = nullptr;           // ddc1BlockLength_ pairs
  double exactDDC1Rate_ = 25000.0;
  uint32_t ddc2Type_ = 0;
  HalvexDDCInfo ddc2Info_ = {25000, 20000, 32};
  float* phasors_ = nullptr;             // ddc2Info_.SampleRate pairs (cos, -sin)
  uint8_t stage1Active_ = 0, stage2Active_ = 0;
  const HalvexDDC2ResampleRow* resampleRow_ = &HalvexDDC2ResampleTable[0];
  std::vector<TDDC2Channel*> feedList_;
  // The converted DDC1 blocks the resampling channels share, each of
  // ddc1BlockLength_ pairs; freed with the DDC1 buffers.
  std::vector<std::unique_ptr<TFeedBlock>> feedBlocks_;
  // Frees the feed blocks nobody holds beyond `keep` (under the feed lock).
  void TrimFeedBlocks(size_t keep);
  // A DDC1 block's n pairs as floats, in the receiver's sample format.
  void ConvertDDC1(float* out, const void* block, uint32_t n) const;
  // Feed mode 1: the block into a free shared feed block, queued for every
  // resampling channel with a free input block (under the feed lock).
  void DistributeFeedBlock(const void* block, uint32_t n);
  CRITICAL_SECTION feedLock_;            // guards feedList_ and feedBlocks_; taken before any ring lock
  TDDC2Channel* channels_[HALVEX_CHANNEL_COUNT] = {};
  // The device's role in a coherent set's chain, which only the set's
  // logic reads and writes: 1 on the chain's reference, and the place given
  // to the receiver's synchronisation logic.
  friend class TCohDeviceSet;
  uint32_t cohReference_ = 0;
  uint8_t cohChainPosition_ = 0;
  TAudioPlaybackSource audioSources_[HALVEX_CHANNEL_COUNT];
  TPlayback audioPlayback_[HALVEX_CHANNEL_COUNT];  // started and stopped under the control lock
  TDDC1PlaybackSource ddc1Source_;
  TPlayback ddc1Playback_;
  // Guards handOver_ and each hand-over of a played block to the driver's
  // wide-band input (set while channel 0 runs in feed mode 2 on played data).
  CRITICAL_SECTION handOverLock_;
  uint8_t handOver_ = 0;
  // Guards dacRouting_: exclusive while it changes, shared in the tap and
  // while an output buffer is mixed.
  TReadWriteLock dacLock_;
  uint32_t dacRouting_ = 0;  // two bits per channel
  TWorkerThread dacThread_;
  int32_t* dacBuffers_[kDACBuffers] = {};
  OVERLAPPED dacRequests_[kDACBuffers] = {};
  TDACQueue dacQueues_[HALVEX_CHANNEL_COUNT];
};

}  // namespace halvex
