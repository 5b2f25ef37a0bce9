// TK418virtDemod: one receiver channel of the program, that is one DDC2
// channel of the device with its demodulator, and everything the program
// hangs on it: its settings per channel and per mode, its measurements, its
// three spectrum buffers, its audio thread with the sound card and the
// virtual sound card, its time-shift pause buffer and its DSP objects. The
// receiver panel creates and owns the channels; the main window's device
// callbacks hand each channel its streams.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "HalvexAPI.h"
#include "k418modes.h"
#include "mycomponent.h"
#include "myevent.h"
#include "myfftbuffer.h"
#include "mylocks.h"
#include "mystring.h"
#include "mywave.h"
#include "ruzodu.h"
#include "shared64.h"

class TK418AudioSink;
class TK418Recorder;
struct TK418RecorderChannelItems;
class TK418windowData;
class TmyPauseBuffer;
class TmyRegistry;

// One record per mode index: 27 32-bit words.
struct TK418ModeSettings {
  int32_t DemodIndex;         // mode code given to SetDemodulatorMode
  int32_t Bandwidth;          // Hz
  int32_t AudioLow;           // Hz
  int32_t AudioHigh;          // Hz
  float DeEmph;               // dB per octave; stored x 10 as an integer
  int32_t ToneFreq;           // Hz, demodulator parameter 3
  int32_t Mute;
  int32_t Volume;             // 0 to 31
  int32_t AudioGain;
  int32_t EnableAudioFilter;
  int32_t DRMchannel;         // DRM service 0 to 3; written, never read back
  int32_t AFC;
  int32_t BWbtns[15];         // the panel's bandwidth presets, Hz
};
static_assert(sizeof(TK418ModeSettings) == 27 * 4);

// The channel's settings and run-time state. Freq and OverlayDDC2Centre are
// read on the device's threads: read them with LoadShared, write them with
// StoreShared (shared64.h).
struct TK418DemodSettings {
  int32_t ModeIndex;          // -1 before the first load
  alignas(8) int64_t Freq;    // absolute frequency of the channel, Hz
  int32_t IFShift;            // DDC2 centre minus DDC1 centre
  int32_t IFShift2;           // tuned frequency minus DDC2 centre
  int32_t PBShift;            // pass-band shift
  uint32_t SquelchFlags;      // bit 0 level, bit 1 noise, bit 8 voice
  int32_t SquelchValid;
  int32_t LSquelch;           // dBm
  uint32_t NSquelch;          // 0 to 100
  uint32_t VSquelch;
  int32_t IsAGC;
  int32_t SAGCindex;          // 0 to 5: slow, medium, fast, user 1 to 3
  uint32_t AGCattack[6];      // ms per speed
  uint32_t AGCdecay[6];       // ms per speed
  int32_t RefLevel;
  int32_t ManGain;
  int32_t MaxGain;
  int32_t Notch;
  int32_t NotchFreq;          // relative to the DDC2 centre
  int32_t NotchBW;
  int32_t Notch2;
  int32_t NotchFreq2;
  int32_t NotchBW2;
  int32_t NBenabled;
  uint32_t NBthreshold;
  int32_t SideBands;          // 1 lower, 2 upper, 3 both
  uint32_t AudioMix;          // bit 0 heard when not active, bit 1 left, bit 2 right
  int32_t Locked;
  uint32_t IndicatorTicks[3]; // the panel's lock, out-of-band and blink stamps
  int32_t Notch1OverlayCentre;  // 0x80000000: none built
  int32_t Notch2OverlayCentre;
  alignas(8) int64_t OverlayDDC2Centre;  // 0 makes the next block fetch the correction again
  int32_t Streaming;          // the DDC2 stream is started
  int32_t RemoteListener;     // a network client listens to this channel
  char WaveOut[64];           // sound card's product name
  char SecWaveOut[64];        // product name of the virtual sound card's wave device
  int32_t SecWaveOutIndex;    // -1: no device of that name
  int32_t PauseRecording;     // the pause buffer takes the DDC2 stream
  int32_t PausePlaying;       // the channel plays from the pause buffer
  uint32_t MaxPauseLengthSecs;  // at least 60
  uint32_t SampleRate;        // DDC2 rate last seen
};

// What the DDC2 intake of one block reads of the device. An audio callback
// holds a channel's processing lock in the device while it waits for the
// panel's channel lock, and the device's operations wait for that lock: so
// nothing is read of the device while the channel lock is held. The
// channel says what it needs under the lock (PlanDeviceReads), the main
// window reads it with the lock left (ReadDevice), and the channel takes
// it under the lock again (ProcessDDC2). Used by one channel thread at a
// time.
struct TK418DeviceReads {
  static constexpr uint32_t kMaxBins = 32768;
  // Asked for.
  uint32_t Channel = 0;
  bool Results = false;      // the measurements (the active channel)
  bool DRM = false;          // and the DRM status
  bool Compensation = false;  // the level correction over the IF spectrum
  int64_t CompensationCentre = 0;  // the centre it is read for
  uint32_t CompensationStart = 0, CompensationSpan = 0, CompensationBins = 0;
  // Read: each value with whether the device gave it.
  bool HaveTuning = false, HaveState3 = false, HaveState1 = false, HaveState2 = false, HaveState6 = false;
  bool HaveGain = false, HaveExcess = false, HaveLevel = false, HaveCompensation = false, HaveDRM = false;
  int32_t Tuning = 0;
  double State3 = 0, State2 = 0, Gain = 0, Excess = 0;
  uint8_t State1[4] = {}, State6[4] = {};
  float Peak = 0, Rms = 0;
  HalvexDRMStatus DRMStatus = {};
  float CompensationValues[kMaxBins] = {};

  // Clears what was read before.
  void Reset();
  // The device's answers to what is asked (no lock of the program held).
  void Read(IHalvexDevice* device);
};

// The channel's latest measurements. A wire record: the network server sends
// its first 100 bytes, or all 8840 in DRM mode, as they lie. The doubles are
// read on other threads: LoadShared / StoreShared.
#pragma pack(push, 1)
struct alignas(8) TK418DemodResults {
  double CurrentGain;       // GetCurrentGain
  double NoiseContent;      // 0 to 100
  double VoiceLevel;        // voice detector
  double AnalyzerMeasure1;  // SINAD, dB
  double AnalyzerMeasure2;  // THD, per cent
  float RMSLevel;           // dBm
  float PeakLevel;          // dBm
  float Peak;               // as the device returns it
  int32_t SquelchClosed;
  int32_t TuningOffset;     // demodulator state 4, Hz
  uint8_t Unused60[4];
  double State3;            // demodulator state 3
  uint8_t State6[4];        // demodulator state 6
  uint8_t State1[4];        // demodulator state 1
  double State2;            // demodulator state 2
  double NBExcess;          // noise-blanker excess, smoothed
  HalvexDRMStatus DRMStatus;  // demodulator state 5, DRM mode only
  uint8_t Unused8836[4];
};
#pragma pack(pop)
static_assert(sizeof(TK418DemodResults) == 8840);
static_assert(offsetof(TK418DemodResults, CurrentGain) == 0);
static_assert(offsetof(TK418DemodResults, NoiseContent) == 8);
static_assert(offsetof(TK418DemodResults, VoiceLevel) == 16);
static_assert(offsetof(TK418DemodResults, AnalyzerMeasure1) == 24);
static_assert(offsetof(TK418DemodResults, AnalyzerMeasure2) == 32);
static_assert(offsetof(TK418DemodResults, RMSLevel) == 40);
static_assert(offsetof(TK418DemodResults, PeakLevel) == 44);
static_assert(offsetof(TK418DemodResults, Peak) == 48);
static_assert(offsetof(TK418DemodResults, SquelchClosed) == 52);
static_assert(offsetof(TK418DemodResults, TuningOffset) == 56);
static_assert(offsetof(TK418DemodResults, Unused60) == 60);
static_assert(offsetof(TK418DemodResults, State3) == 64);
static_assert(offsetof(TK418DemodResults, State6) == 72);
static_assert(offsetof(TK418DemodResults, State1) == 76);
static_assert(offsetof(TK418DemodResults, State2) == 80);
static_assert(offsetof(TK418DemodResults, NBExcess) == 88);
static_assert(offsetof(TK418DemodResults, DRMStatus) == 96);
static_assert(offsetof(TK418DemodResults, Unused8836) == 8836);
static_assert(alignof(TK418DemodResults) == 8);
// What the server sends outside DRM mode.
constexpr unsigned kDemodResultsShortSize = 100;

class TK418virtDemod : public TmyComponent, public TmyBufferCallback {
public:
  // name: text 101 "RX" and the channel number. The panel then sets the
  // channel index, binds the three events and calls LoadSettings.
  TK418virtDemod(TmyString name, TK418windowData* owner);
  // Stops the DDC2 stream, joins the audio thread, releases the outputs and
  // the DSP objects.
  ~TK418virtDemod() override;

  // ---- identity and records ----------------------------------------------
  void SetChannelIndex(int32_t index) { ChannelIndex = index; }
  int32_t GetChannelIndex() const { return ChannelIndex; }
  TmyString GetName() const { return Name; }
  TK418Recorder* GetRecorder() const { return Recorder; }
  TK418DemodSettings* GetSettings() { return &Settings; }
  // index 0 to 10, or -1 for the current mode.
  TK418ModeSettings* GetModeSettings(int index);
  TK418DemodResults* GetResults() { return &Results; }
  // 0 IF spectrum, 1 audio spectrum, 2 output audio spectrum; else null.
  TmySpectrumBuffer* GetSpectrumBuffer(int kind);
  TmyPauseBuffer* GetPauseBuffer() const { return PauseBuffer; }
  TK418windowData* GetOwner() const { return Owner; }

  // ---- settings ----------------------------------------------------------
  // key: the channel's own open key; the mode records live in subkeys named
  // by the mode names.
  void LoadSettings(TmyRegistry* key);
  void SaveSettings(TmyRegistry* key);
  // Every stored setting to the device.
  void ApplySettings();

  // ---- stream intake (device threads) ------------------------------------
  // count I/Q pairs; may replace them in place (time shift, plug-ins). The
  // first form reads the device itself; the second takes what `reads`
  // brought (asked for by PlanDeviceReads for this block).
  void ProcessDDC2(float* samples, unsigned count);
  void ProcessDDC2(float* samples, unsigned count, const TK418DeviceReads& reads);
  void PlanDeviceReads(TK418DeviceReads* reads);
  // count I/Q pairs; feeds the IF-fed virtual sound card.
  void ProcessDDC2Preprocessed(const float* samples, unsigned count);
  // Audio tap 0: the audio spectrum while the mode's audio filter is on.
  void FeedAudioSpectrum(const float* samples, unsigned count);
  // Audio tap 1: into the one-second ring the audio thread drains.
  void QueueAudio(const float* samples, unsigned count);
  // Audio tap 2: not used.
  void DropAudio(const float* samples, unsigned count);
  // The audio thread's stage: spectrum, measures, then ProcessFinalAudio.
  void ProcessAudio(const float* samples, unsigned count);
  // Squelch, recorder, rate, server, then the outputs. Also called on the
  // GUI thread with a network client's decoded audio.
  void ProcessFinalAudio(const float* samples, unsigned count);
  void UpdateSquelch();

  // ---- tuning ------------------------------------------------------------
  int32_t GetRelativeFrequency() const { return Settings.IFShift + Settings.IFShift2; }
  int32_t GetMinDDC2Offset();
  int32_t GetMaxDDC2Offset();
  int32_t GetMinDemodOffset();
  int32_t GetMaxDemodOffset();
  int32_t GetMinRelativeFrequency();
  int32_t GetMaxRelativeFrequency();
  int32_t GetMinNotchFrequency();
  int32_t GetMaxNotchFrequency();
  int32_t GetMinNotch2Frequency();
  int32_t GetMaxNotch2Frequency();
  // The relative target is split between the DDC2 and the demodulator
  // offsets within their limits; demodFirst moves the demodulator first.
  void SetFreq(int64_t frequency, int32_t relative, bool demodFirst);
  // Clamped to that offset's limits.
  void SetTuningOffset(bool ddc2, int32_t value);
  // As given, without limits or notch tracking (network state, plug-ins).
  void SetTuning(int64_t frequency, int32_t ddc2Offset, int32_t demodOffset);
  void ResetShift();
  // Whether the channel can stream at its frequency from that DDC1 centre
  // (or its recorder plays); with apply, starts or stops its DDC2 stream.
  bool UpdateStreaming(int64_t ddc1Frequency, bool apply);
  void SetActive(bool on);
  bool IsActive() const { return Active; }
  // The demodulator's measured carrier offset, Hz.
  double GetTuningError();
  // The new DDC type's rate, after a DDC type change.
  void UpdateSampleRate();

  // ---- device setters (GUI thread) ---------------------------------------
  // 0 for an index of 11 or more (nothing changes); else 1 or the device's
  // answer.
  int SetMode(unsigned index);
  void SetBandwidth(int32_t hz);
  void SetSideBands(int32_t value);
  void SetFilterShift(int32_t hz);
  void SetToneFrequency(int32_t hz);
  void SetFilterLength(uint32_t taps);
  // Services above 3 are ignored.
  void SetDRMChannel(uint32_t service);
  void SetAMSCaptureRange(uint32_t tuneRange, uint32_t lockRange);
  void SetAGC(bool on);
  // Speed indexes above 5 are ignored.
  void SetAGCParams(int32_t referenceLevel, uint32_t speed);
  void SetGain(int32_t dB);
  void SetMaxAGCGain(int32_t dB);
  void SetNotch(bool on);
  void SetNotchFrequency(int32_t hz);
  void SetNotchBandwidth(int32_t hz);
  void SetNotch2(bool on);
  void SetNotch2Frequency(int32_t hz);
  void SetNotch2Bandwidth(int32_t hz);
  void SetNoiseBlanker(bool on);
  void SetNoiseBlankerThreshold(uint32_t threshold);
  void SetAudioFilter(bool on);
  void SetAudioFilterParams(int32_t low, int32_t high, double deEmphasis);
  void SetAudioGain(int32_t gain);
  // Stored in the current mode; the device gets 0 while muted or while the
  // host program mutes this program.
  void SetVolume(int32_t volume, bool mute);
  void ApplyVolume();

  // ---- spectra -----------------------------------------------------------
  // The IF spectrum's floor back to -150 and its correction rebuilt.
  void ResetIFSpectrum();
  // kind 0 the IF buffer, 1 both audio buffers.
  void SetSpectrumSize(int kind, unsigned fftSize);
  // The buffers average twice count spectra.
  void SetSpectrumAveraging(int kind, unsigned count);
  // f: audio Hz, or Hz relative to the DDC1 centre; 0 outside the spectrum.
  float GetSpectrumLevelAt(int64_t frequency, bool audio);
  void OnSpectrumReady(TmySpectrumBuffer* sender, float* spectrum, uint32_t count) override;

  // ---- outputs -----------------------------------------------------------
  int GetWaveOutQueued();
  // Bytes a second the sound card takes.
  double GetWaveOutRate();
  void SetWaveOutDevice(int device);
  TmySampleRateMeter* GetVSCRateMeter() { return &VSCRate; }
  TmySampleRateMeter* GetDDC2RateMeter() { return &DDC2Rate; }
  TmySampleRateMeter* GetAudioRateMeter() { return &AudioRate; }
  // audio: the audio-fed output, else the IF-fed one.
  bool IsVSCOn(bool audio);
  void UseVSC(bool audio, bool on);
  int GetVSCQueued();
  double GetVSCSampleRate();
  // The "VSC set-up" box's two lines for this channel (texts 140 and 141);
  // false, leaving them as they are, while neither output exists.
  bool GetVSCStatusLines(TmyString* line1, TmyString* line2);
  static bool OpenVscDevices(HANDLE* first, HANDLE* second);
  static int QueryVscDevice(HANDLE device);

  // ---- time shift --------------------------------------------------------
  // Seconds since 2000 of the newest buffered sample, of the one playing.
  uint32_t GetPauseEndTime();
  uint32_t GetPausePlayTime();
  // Seconds of stream the pause file's drive can still take.
  uint32_t GetPauseLength();
  void SetPauseRecording(bool on);
  void SetPausePlaying(bool on);
  // A skip that reaches the newest sample is back to live, as GoLive.
  void SkipPauseBuffer(uint32_t seconds);
  void ClearPauseBuffer();
  // Live reception again: neither recording nor playing, the buffer
  // emptied (what the Skip button does, and where the time shift ends when
  // playback catches up with the newest sample).
  void GoLive();
  void SetRemotePauseState(uint64_t readCount, uint64_t writtenCount, uint32_t serverPauseLength);

  // ---- timer and recorder ------------------------------------------------
  // Timer 1, every 500 ms: AFC and the pause info.
  void DoOnTimer(int timerId) override;
  virtual void OnPlaybackStarted(TK418Recorder* recorder);
  virtual void OnPlaybackPaused(TK418Recorder* recorder, bool paused);
  virtual void OnPlaybackStopped(TK418Recorder* recorder);

  // kind 0 IF, 1 audio, 2 output audio.
  TmyEvent<void(TK418virtDemod* sender, int kind, float* values, uint32_t count)> OnSpectrum;
  TmyEvent<void(TK418virtDemod* sender)> OnChange;
  TmyEvent<void(TK418virtDemod* sender)> OnPlaybackChange;

  static constexpr uint32_t kRingSize = 48000;
  static constexpr uint32_t kMaxPiece = 32768;
  static constexpr uint32_t kOverlaySize = 65536;  // twice the largest IF FFT size
  static constexpr int kTimerId = 1;

private:
  struct TAudioThread;
  static DWORD WINAPI AudioThreadEntry(void* parameter);
  void RunAudioThread();
  void DrainRing();
  // Decisions that read the recorder, the network and the panel.
  bool RecorderPlaying();
  // The audio recorder's items before each block (audio thread).
  void FillRecorderItems(TK418Recorder* recorder, TK418RecorderChannelItems* items);
  bool RecorderRecording();
  bool ClientConnected();
  uint32_t CurrentModeCode();
  uint32_t DDC2Bandwidth();
  uint32_t DDC2SampleRate();
  void Notify(uint32_t code, int32_t a, int32_t b, void* p);
  void NotifyFrequencyInfo(uint32_t kind, int64_t value);
  void RaiseChange();
  // The network messages of a change (the server's broadcast).
  enum TK418PeerMessage { kPeersMode, kPeersAGC, kPeersAudioFilter, kPeersNoiseBlanker, kPeersDRM };
  void TellPeers(TK418PeerMessage what);
  void ResetPauseForRate(uint32_t rate);
  void BuildNotchOverlay(float* overlay, int32_t centre, int32_t bandwidth, uint32_t rate, uint32_t bins);
  void TakeDeviceResults(const TK418DeviceReads& reads);
  void WriteVSCAudio(const float* samples, unsigned count);
  void FeedVSC(TK418AudioSink* out, const float* samples, unsigned count, unsigned channels);
  void ReplaceWaveOut(int device);
  void WriteSoundCard(const float* samples, unsigned count);
  void SetNotchCommon(int notch, bool on);
  void SetNotchFrequencyCommon(int notch, int32_t hz);
  void SetNotchBandwidthCommon(int notch, int32_t hz);
  void MoveNotches(int64_t oldCentre);
  void SendPauseState(uint32_t skip);

  int32_t ChannelIndex = 0;
  TK418windowData* Owner;
  TmyString Name;
  TK418Recorder* Recorder = nullptr;  // owned: records the final audio, plays files back
  TmySampleRateMeter VSCRate;
  TmySampleRateMeter DDC2Rate;
  TmySampleRateMeter AudioRate;
  TK418ModeSettings Modes[kModeCount];
  TK418DemodSettings Settings;
  TK418DemodResults Results;
  TmySpectrumBuffer IFSpectrum;
  TmySpectrumBuffer AudioSpectrum;
  TmySpectrumBuffer OutputSpectrum;
  // Lock order: the four channel locks below are never held two at once
  // (Device is re-entrant and SetFreq nests its own setters inside it). The
  // final-audio lock serialises ProcessFinalAudio's two callers (audio
  // thread, GUI thread with a client's audio) over its work buffers; it is
  // taken outside the four, which its body takes one after another.
  TmyCriticalSection DeviceLock;   // name + " Device": set-and-read-back pairs
  TmyCriticalSection VSCLock;      // name + " VSC": the virtual-sound-card outputs and resampler
  TmyCriticalSection AudioLock;    // name + " Audio": voice detector and analyser
  TmyCriticalSection WaveOutLock;  // name + " WaveOut": the sound-card output
  TmyCriticalSection FinalAudioLock;  // name + " Final": ProcessFinalAudio's buffers
  TmyPauseBuffer* PauseBuffer = nullptr;
  uint32_t ServerPauseLength = 0;
  uint32_t AudioAveraging = 0;
  uint32_t IFAveraging = 0;
  // The ring: the device thread writes samples and RingWrite, the audio
  // thread reads and writes RingRead.
  float* Ring = nullptr;
  volatile LONG RingWrite = 0;
  volatile LONG RingRead = 0;
  HANDLE AudioEvent = nullptr;
  volatile HANDLE AudioThread = nullptr;  // cleared to stop the thread
  uint8_t* AudioBlock = nullptr;  // plug-in block: header + 32768 floats + 4 spare
  uint8_t* DDC2Block = nullptr;   // plug-in block: header + 65536 I/Q pairs + 4 spare
  int16_t* OutputFrames = nullptr;  // 32768 stereo frames
  int16_t* VSCFrames = nullptr;     // 16384 resampled stereo frames, under the VSC lock
  float* Notch1Overlay = nullptr;
  float* Notch2Overlay = nullptr;
  float* CorrectionOverlay = nullptr;
  float* Impulse = nullptr;
  float* ImpulseSpectrum = nullptr;
  float* HighPassWork = nullptr;
  bool Active = false;
  TK418AudioSink* WaveOut = nullptr;
  IRuzOduFilter* VSCResampler = nullptr;
  TK418AudioSink* VSCAudioOut = nullptr;
  TK418AudioSink* VSCIFOut = nullptr;
  HANDLE VscDevice1 = INVALID_HANDLE_VALUE;
  HANDLE VscDevice2 = INVALID_HANDLE_VALUE;
  DWORD LastVSCCorrection = 0;
  double NoiseA = 0.0;
  double NoiseB = 0.0;
  double NoiseEnvelope = 0.0;
  IRuzOduVoiceDetector* VoiceDetector = nullptr;
  IRuzOduFilter* NotchFilter = nullptr;
  IRuzOduFilter* HighPass = nullptr;
  IRuzOduFFT* NotchFFT = nullptr;
  IRuzOduAudioAnalyzer* Analyzer = nullptr;
};
