// TCohDeviceSet: a coherent set of receivers (ICohHalvexDeviceSet) whose
// DDC1 streams start on one trigger, and TCohDevice, one receiver of it: a
// whole TDevice whose callbacks go to the set. The set joins the members'
// DDC1 blocks into one set callback per cycle (the rendezvous).
#pragma once

#include <windows.h>
#include <atomic>
#include <vector>

#include "HalvexAPI.h"
#include "apicore.h"
#include "device.h"
#include "readwritelock.h"

namespace halvex {

// Presents a group of receivers through a single interface and sends their callbacks to one host
// callback, tagged with the member's index. Most operations are one-line forwards through four
// templates: to all members, to the first, to a chosen one, or to channel 0 of a chosen one. Each
// takes the control lock through TControl and checks the set with Prologue. In the other direction
// a member calls its set by CallOut or, for DDC1, by the rendezvous, both of which mark the thread
// with a TSetCallout so that operations made from the callback can recognise it.
class TCohDeviceSet;

// One receiver of a set. Its own callback interface is its callback target;
// every callback is passed on to the set with the member's index.
class TCohDevice : public TDevice, public IHalvexDeviceCallback {
 public:
  // Stores the two values and nothing more; the set's Open later opens the device and makes the
  // member its own callback target.
  TCohDevice(TCohDeviceSet* set, uint32_t index) : Set(set), Index(index) {}

  void Halvex_IFCallback(IHalvexDevice*, const int16_t* buffer, uint32_t count, uint16_t maxADCAmplitude,
                         uint32_t ADCSamplingRate) override;
  void Halvex_DDC1StreamCallback(IHalvexDevice*, const void* buffer, uint32_t count, uint32_t bits) override;
  // Playback is not offered by a set: the member answers FALSE itself and the host's callback
  // hears nothing of it.
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) override { return FALSE; }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t, const float* buffer, uint32_t count) override;
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t, const float* buffer, uint32_t count,
                                             float peak, float rms) override;
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t, uint32_t type, const float* buffer,
                                  uint32_t count) override;
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float*, uint32_t) override { return FALSE; }

  // A plain pointer that holds no reference, since the set owns its members and releases them in
  // Close. A counted one would form a cycle and keep both alive.
  TCohDeviceSet* Set;
  // Equals the member's place in the set's list and its slot in the table of DDC1 blocks.
  uint32_t Index;

 protected:
  // Protected so that a member is given up through Release and not by a direct delete.
  ~TCohDevice() override = default;
};

// Makes member `index` of `set` (not yet open); null when there is no
// memory. Tests put members of their own in place through SetCohMemberFactory.
using TCohMemberFactory = TCohDevice* (*)(TCohDeviceSet* set, uint32_t index);
// An internal call of the static libraries for tests; null restores the default.
void SetCohMemberFactory(TCohMemberFactory factory);

// A reference-counted object that starts with one reference for its creator. Settings common to
// the set are written to all members and read from the first; settings of a DDC2 channel or of a
// single receiver take the member's index. Operations that may stop member threads pass true for
// joins, the others false. A new operation must choose this correctly: with false, a callback
// waiting for the control lock is not told to give up, and both threads wait for each other.
class TCohDeviceSet : public ICohHalvexDeviceSet {
 public:
  // Open cuts a larger count passed by the caller down to this instead of refusing it.
  static constexpr uint32_t kMaxMembers = 16;

  // Throws std::bad_alloc when the control lock or the stop event cannot be created, so a
  // constructed set has both.
  TCohDeviceSet();
  // A copy would share the handles and member references, and the members would still point to the
  // first set.
  TCohDeviceSet(const TCohDeviceSet&) = delete;
  TCohDeviceSet& operator=(const TCohDeviceSet&) = delete;

  /*   0 */ uint32_t AddRef() override { return ++refCount_; }
  /*   1 */ uint32_t Release() override;
  /*   2 */ BOOL Open(const HalvexDeviceInfo* devices, uint32_t count) override;
  /*   3 */ void Close() override;
  /*   4 */ BOOL IsOpen() override;
  /*   5 */ BOOL CohGetDeviceCount(uint32_t* count) override;
  /*   6 */ BOOL CohIsConnected() override;
  /*   7 */ void SetCallback(ICohHalvexDeviceSetCallback* callback) override;
  /*   8 */ ICohHalvexDeviceSetCallback* GetCallback() override { return callback_; }
  /*   9 */ BOOL CohGetDeviceInfo(uint32_t member, HalvexDeviceInfo* info) override;
  /*  10 */ BOOL CohGetDeviceInfos(HalvexDeviceInfo* buffer, uint32_t* count) override;
  /*  11 */ BOOL CohSetPower(uint32_t power) override;
  /*  12 */ BOOL CohGetPower(uint32_t* power) override;
  /*  13 */ BOOL CohSetAttenuator(uint32_t v) override { return ToAll(&TDevice::SetAttenuator, v); }
  /*  14 */ BOOL CohGetAttenuator(uint32_t* v) override { return ToFirst(&TDevice::GetAttenuator, v); }
  /*  15 */ BOOL CohSetPreselectors(uint32_t lo, uint32_t hi) override { return ToAll(&TDevice::SetPreselectors, lo, hi); }
  /*  16 */ BOOL CohGetPreselectors(uint32_t* lo, uint32_t* hi) override { return ToFirst(&TDevice::GetPreselectors, lo, hi); }
  /*  17 */ BOOL CohSetPreamp(uint32_t v) override { return ToAll(&TDevice::SetPreamp, v); }
  /*  18 */ BOOL CohGetPreamp(uint32_t* v) override { return ToFirst(&TDevice::GetPreamp, v); }
  /*  19 */ BOOL CohSetInverted(uint32_t v) override;
  /*  20 */ BOOL CohGetInverted(uint32_t* v) override { return ToFirst(&TDevice::GetInverted, v); }
  /*  21 */ BOOL CohSetADCNoiseBlanker(uint32_t v) override { return ToAll(&TDevice::SetADCNoiseBlanker, v); }
  /*  22 */ BOOL CohGetADCNoiseBlanker(uint32_t* v) override { return ToFirst(&TDevice::GetADCNoiseBlanker, v); }
  /*  23 */ BOOL CohSetADCNoiseBlankerThreshold(uint16_t v) override { return ToAll(&TDevice::SetADCNoiseBlankerThreshold, v); }
  /*  24 */ BOOL CohGetADCNoiseBlankerThreshold(uint16_t* v) override { return ToFirst(&TDevice::GetADCNoiseBlankerThreshold, v); }
  /*  25 */ BOOL CohStartIF(uint32_t m, uint16_t period) override { return ToMember(true, m, &TDevice::StartIF, period); }
  /*  26 */ BOOL CohStopIF(uint32_t m) override { return ToMember(true, m, &TDevice::StopIF); }
  /*  27 */ BOOL CohGetDDCInfo(uint32_t type, HalvexDDCInfo* info) override { return ToFirst(&TDevice::GetDDCInfo, type, info); }
  /*  28 */ BOOL CohGetDDC1Count(uint32_t* n) override { return ToFirst(&TDevice::GetDDC1Count, n); }
  /*  29 */ BOOL CohSetDDC1(uint32_t type) override { return ToAll(&TDevice::SetDDC1, type); }
  /*  30 */ BOOL CohGetDDC1(uint32_t* type, HalvexDDCInfo* info) override { return ToFirst(&TDevice::GetDDC1, type, info); }
  /*  31 */ BOOL CohStartDDC1(uint32_t samplesPerBuffer) override;
  /*  32 */ BOOL CohStopDDC1() override;
  /*  33 */ BOOL CohSetDDC1Frequency(uint32_t hz) override;
  /*  34 */ BOOL CohGetDDC1Frequency(uint32_t* hz) override { return ToFirst(&TDevice::GetDDC1Frequency, hz); }
  /*  35 */ BOOL CohSetDDC1PhaseShift(uint32_t m, double d) override { return ToMember(false, m, &TDevice::SetDDC1PhaseShift, d); }
  /*  36 */ BOOL CohGetDDC1PhaseShift(uint32_t m, double* d) override { return ToMember(false, m, &TDevice::GetDDC1PhaseShift, d); }
  /*  37 */ BOOL CohGetDDC2(uint32_t* type, HalvexDDCInfo* info) override { return ToFirst(&TDevice::GetDDC2, type, info); }
  /*  38 */ BOOL CohStartDDC2(uint32_t m, uint32_t n) override { return ToChannel(true, m, &TDevice::StartDDC2, n); }
  /*  39 */ BOOL CohStopDDC2(uint32_t m) override { return ToChannel(true, m, &TDevice::StopDDC2); }
  /*  40 */ BOOL CohSetDDC2Frequency(uint32_t m, int32_t f) override { return ToChannel(false, m, &TDevice::SetDDC2Frequency, f); }
  /*  41 */ BOOL CohGetDDC2Frequency(uint32_t m, int32_t* f) override { return ToChannel(false, m, &TDevice::GetDDC2Frequency, f); }
  /*  42 */ BOOL CohSetDDC2NoiseBlanker(uint32_t m, uint32_t v) override { return ToChannel(false, m, &TDevice::SetDDC2NoiseBlanker, v); }
  /*  43 */ BOOL CohGetDDC2NoiseBlanker(uint32_t m, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetDDC2NoiseBlanker, v); }
  /*  44 */ BOOL CohSetDDC2NoiseBlankerThreshold(uint32_t m, double v) override { return ToChannel(false, m, &TDevice::SetDDC2NoiseBlankerThreshold, v); }
  /*  45 */ BOOL CohGetDDC2NoiseBlankerThreshold(uint32_t m, double* v) override { return ToChannel(false, m, &TDevice::GetDDC2NoiseBlankerThreshold, v); }
  /*  46 */ BOOL CohGetDDC2NoiseBlankerExcessValue(uint32_t m, double* v) override { return ToChannel(false, m, &TDevice::GetDDC2NoiseBlankerExcessValue, v); }
  /*  47 */ BOOL CohGetSignalLevel(uint32_t m, float* peak, float* rms) override { return ToChannel(false, m, &TDevice::GetSignalLevel, peak, rms); }
  /*  48 */ BOOL CohSetAGC(uint32_t m, uint32_t v) override { return ToChannel(false, m, &TDevice::SetAGC, v); }
  /*  49 */ BOOL CohGetAGC(uint32_t m, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetAGC, v); }
  /*  50 */ BOOL CohSetAGCParams(uint32_t m, double a, double d, double r) override { return ToChannel(false, m, &TDevice::SetAGCParams, a, d, r); }
  /*  51 */ BOOL CohGetAGCParams(uint32_t m, double* a, double* d, double* r) override { return ToChannel(false, m, &TDevice::GetAGCParams, a, d, r); }
  /*  52 */ BOOL CohSetMaxAGCGain(uint32_t m, double v) override { return ToChannel(false, m, &TDevice::SetMaxAGCGain, v); }
  /*  53 */ BOOL CohGetMaxAGCGain(uint32_t m, double* v) override { return ToChannel(false, m, &TDevice::GetMaxAGCGain, v); }
  /*  54 */ BOOL CohSetGain(uint32_t m, double v) override { return ToChannel(false, m, &TDevice::SetGain, v); }
  /*  55 */ BOOL CohGetGain(uint32_t m, double* v) override { return ToChannel(false, m, &TDevice::GetGain, v); }
  /*  56 */ BOOL CohGetCurrentGain(uint32_t m, double* v) override { return ToChannel(false, m, &TDevice::GetCurrentGain, v); }
  /*  57 */ BOOL CohSetNotchFilter(uint32_t m, uint32_t n, uint32_t v) override { return ToChannel(false, m, &TDevice::SetNotchFilter, n, v); }
  /*  58 */ BOOL CohGetNotchFilter(uint32_t m, uint32_t n, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetNotchFilter, n, v); }
  /*  59 */ BOOL CohSetNotchFilterFrequency(uint32_t m, uint32_t n, int32_t v) override { return ToChannel(false, m, &TDevice::SetNotchFilterFrequency, n, v); }
  /*  60 */ BOOL CohGetNotchFilterFrequency(uint32_t m, uint32_t n, int32_t* v) override { return ToChannel(false, m, &TDevice::GetNotchFilterFrequency, n, v); }
  /*  61 */ BOOL CohSetNotchFilterBandwidth(uint32_t m, uint32_t n, uint32_t v) override { return ToChannel(false, m, &TDevice::SetNotchFilterBandwidth, n, v); }
  /*  62 */ BOOL CohGetNotchFilterBandwidth(uint32_t m, uint32_t n, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetNotchFilterBandwidth, n, v); }
  /*  63 */ BOOL CohSetNotchFilterLength(uint32_t m, uint32_t n, uint32_t v) override { return ToChannel(false, m, &TDevice::SetNotchFilterLength, n, v); }
  /*  64 */ BOOL CohGetNotchFilterLength(uint32_t m, uint32_t n, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetNotchFilterLength, n, v); }
  /*  65 */ BOOL CohSetDemodulatorMode(uint32_t m, uint32_t v) override { return ToChannel(false, m, &TDevice::SetDemodulatorMode, v); }
  /*  66 */ BOOL CohGetDemodulatorMode(uint32_t m, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetDemodulatorMode, v); }
  /*  67 */ BOOL CohSetDemodulatorFrequency(uint32_t m, int32_t v) override { return ToChannel(false, m, &TDevice::SetDemodulatorFrequency, v); }
  /*  68 */ BOOL CohGetDemodulatorFrequency(uint32_t m, int32_t* v) override { return ToChannel(false, m, &TDevice::GetDemodulatorFrequency, v); }
  /*  69 */ BOOL CohSetDemodulatorFilterBandwidth(uint32_t m, uint32_t v) override { return ToChannel(false, m, &TDevice::SetDemodulatorFilterBandwidth, v); }
  /*  70 */ BOOL CohGetDemodulatorFilterBandwidth(uint32_t m, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetDemodulatorFilterBandwidth, v); }
  /*  71 */ BOOL CohSetDemodulatorFilterShift(uint32_t m, int32_t v) override { return ToChannel(false, m, &TDevice::SetDemodulatorFilterShift, v); }
  /*  72 */ BOOL CohGetDemodulatorFilterShift(uint32_t m, int32_t* v) override { return ToChannel(false, m, &TDevice::GetDemodulatorFilterShift, v); }
  /*  73 */ BOOL CohSetDemodulatorFilterLength(uint32_t m, uint32_t v) override { return ToChannel(false, m, &TDevice::SetDemodulatorFilterLength, v); }
  /*  74 */ BOOL CohGetDemodulatorFilterLength(uint32_t m, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetDemodulatorFilterLength, v); }
  /*  75 */ BOOL CohSetDemodulatorParam(uint32_t m, uint32_t code, const void* b, uint32_t n) override { return ToChannel(false, m, &TDevice::SetDemodulatorParam, code, b, n); }
  /*  76 */ BOOL CohGetDemodulatorParam(uint32_t m, uint32_t code, void* b, uint32_t n) override { return ToChannel(false, m, &TDevice::GetDemodulatorParam, code, b, n); }
  /*  77 */ BOOL CohGetDemodulatorState(uint32_t m, uint32_t code, void* b, uint32_t n) override { return ToChannel(false, m, &TDevice::GetDemodulatorState, code, b, n); }
  /*  78 */ BOOL CohStartAudio(uint32_t m, uint32_t n) override { return ToChannel(true, m, &TDevice::StartAudio, n); }
  /*  79 */ BOOL CohStopAudio(uint32_t m) override { return ToChannel(true, m, &TDevice::StopAudio); }
  /*  80 */ BOOL CohSetAudioFilter(uint32_t m, uint32_t v) override { return ToChannel(false, m, &TDevice::SetAudioFilter, v); }
  /*  81 */ BOOL CohGetAudioFilter(uint32_t m, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetAudioFilter, v); }
  /*  82 */ BOOL CohSetAudioFilterParams(uint32_t m, uint32_t lo, uint32_t hi, double t) override { return ToChannel(false, m, &TDevice::SetAudioFilterParams, lo, hi, t); }
  /*  83 */ BOOL CohGetAudioFilterParams(uint32_t m, uint32_t* lo, uint32_t* hi, double* t) override { return ToChannel(false, m, &TDevice::GetAudioFilterParams, lo, hi, t); }
  /*  84 */ BOOL CohSetAudioFilterLength(uint32_t m, uint32_t v) override { return ToChannel(false, m, &TDevice::SetAudioFilterLength, v); }
  /*  85 */ BOOL CohGetAudioFilterLength(uint32_t m, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetAudioFilterLength, v); }
  /*  86 */ BOOL CohSetAudioGain(uint32_t m, double v) override { return ToChannel(false, m, &TDevice::SetAudioGain, v); }
  /*  87 */ BOOL CohGetAudioGain(uint32_t m, double* v) override { return ToChannel(false, m, &TDevice::GetAudioGain, v); }
  /*  88 */ BOOL CohSetVolume(uint32_t m, uint8_t v) override { return ToChannel(false, m, &TDevice::SetVolume, v); }
  /*  89 */ BOOL CohGetVolume(uint32_t m, uint8_t* v) override { return ToChannel(false, m, &TDevice::GetVolume, v); }
  /*  90 */ BOOL CohSetMute(uint32_t m, uint32_t v) override { return ToChannel(false, m, &TDevice::SetMute, v); }
  /*  91 */ BOOL CohGetMute(uint32_t m, uint32_t* v) override { return ToChannel(false, m, &TDevice::GetMute, v); }
  /*  92 */ BOOL Reserved92() override { return Fail(ERROR_NOT_SUPPORTED); }
  /*  93 */ BOOL Reserved93() override { return Fail(ERROR_NOT_SUPPORTED); }
  /*  94 */ BOOL CohGetSpectrumCompensation(uint32_t m, uint32_t f, uint32_t span, float* b, uint32_t n) override {
    return ToMember(false, m, &TDevice::GetSpectrumCompensation, f, span, b, n);
  }
  /*  95 */ BOOL CohGetTemperature(uint32_t m, uint32_t* v) override { return ToMember(false, m, &TDevice::GetTemperature, v); }
  /*  96 */ BOOL CohGetDeviceState(uint32_t m, uint32_t* v) override { return ToMember(false, m, &TDevice::GetDeviceState, v); }
  /*  97 */ BOOL CohSetDAC(uint32_t m, uint32_t routing) override { return ToMember(true, m, &TDevice::SetDAC, routing); }
  /*  98 */ BOOL CohGetDAC(uint32_t m, uint32_t* routing) override { return ToMember(false, m, &TDevice::GetDAC, routing); }
  /*  99 */ BOOL CohGetTimestampCounters(double* scaled, uint64_t* raw) override;
  /* 100 */ BOOL CohSetBuiltInTest(uint32_t m, uint32_t v) override { return ToMember(false, m, &TDevice::SetBuiltInTest, v); }
  /* 101 */ BOOL CohGetBuiltInTest(uint32_t m, uint32_t* v) override { return ToMember(false, m, &TDevice::GetBuiltInTest, v); }
  /* 102 */ BOOL CohSetConfiguration(uint32_t mode) override;
  /* 103 */ BOOL CohGetConfiguration(uint32_t* mode) override;
  /* 104 */ BOOL CohSetExtendedConfigurationParams(uint32_t index, uint32_t length, uint32_t step) override;
  /* 105 */ BOOL CohGetExtendedConfigurationParams(uint32_t* index, uint32_t* length, uint32_t* step) override;
  /* 106 */ BOOL CohTrigger() override;

  // --- what the members call ---
  // The rendezvous: member `index`'s DDC1 block of this cycle, entered on
  // that member's stream thread; returns when the cycle is over (or the set's
  // DDC1 stops), so the block stays valid during the set callback.
  void SynchronizeDDC1Block(uint32_t index, const void* buffer, uint32_t count, uint32_t bits);
  // Calls `call`(callback) under the callback lock shared, when a callback is set.
  template <typename F>
  void CallOut(F call);

  // For tests: the member's place in the chain and the reference index.
  uint32_t ReferenceIndex() const { return referenceIndex_; }
  // This and the next two accessors neither lock nor check the range: the set must be open and the
  // index below the member count.
  uint8_t ChainPosition(uint32_t member) const { return members_[member]->cohChainPosition_; }
  uint32_t ReferenceFlag(uint32_t member) const { return members_[member]->cohReference_; }
  TCohDevice* Member(uint32_t member) const { return members_[member]; }

 protected:
  // Virtual and protected: Release deletes the object when the last reference goes, and a derived
  // class can still be built on it.
  virtual ~TCohDeviceSet();
  // True when the calling thread runs one of this set's callbacks.
  bool InCallback() const;

 private:
  // One set operation's hold on the set's control lock. Outside a set
  // callback it waits; inside one it gives up (170) while the holder stops
  // member threads, one of which may be the caller's.
  class TControl {
   public:
    // joins says that the operation may stop member threads. It sets stopping_ while the lock is
    // held, so that a callback waiting for the lock gives up and its thread can end.
    TControl(TCohDeviceSet& set, bool joins);
    // Keeps the last error, because it runs after the operation has set its result.
    ~TControl();
    // A copy would release the mutex a second time.
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    // Must be tested before the set is touched. Prologue does so; operations that also work on a
    // closed set test it themselves.
    bool Held() const { return held_; }

   private:
    TCohDeviceSet& set_;
    bool held_ = false;
    // True just for the hold that set stopping_. Open calls Close, which calls CohSetPower, and
    // each asks to join, but the hold in Open alone sets the event and resets it at its end.
    bool joins_ = false;
  };
  // Not held (170) or not open (6): false with the last error set.
  bool Prologue(const TControl& control) const;
  // True (last error 170) when the calling thread runs one of this set's
  // callbacks: the operation would stop or wait for that very thread.
  bool RefusedInCallback() const;

  // P and A are separate packs so that the arguments may differ in type from the method's
  // parameters and convert at the call; a single pack would have to match exactly.
  template <typename... P, typename... A>
  BOOL ToAll(BOOL (TDevice::*op)(P...), A... args) {
    const TControl control(*this, false);
    if (!Prologue(control)) return FALSE;
    // Ends at the first refusal. If member 2 of four refuses, members 0 and 1 have the new value
    // and member 3 is not asked. CohSetDDC1Frequency and CohSetInverted differ: they go on to the
    // end and then report the first refusal.
    for (TCohDevice* m : members_)
      if (!(m->*op)(args...)) return FALSE;
    return Succeed();
  }
  template <typename... P, typename... A>
  BOOL ToFirst(BOOL (TDevice::*op)(P...), A... args) {
    const TControl control(*this, false);
    if (!Prologue(control)) return FALSE;
    // Member 0 speaks for the set, as ToAll gives the members the same value. Prologue has made
    // sure that it exists.
    return (members_[0]->*op)(args...);
  }
  template <typename... P, typename... A>
  BOOL ToMember(bool joins, uint32_t member, BOOL (TDevice::*op)(P...), A... args) {
    const TControl control(*this, joins);
    if (!Prologue(control)) return FALSE;
    // Checked under the lock and after Prologue, because Open and Close change the list.
    if (member >= members_.size()) return Fail(ERROR_INVALID_PARAMETER);
    return (members_[member]->*op)(args...);
  }
  template <typename... P, typename... A>
  BOOL ToChannel(bool joins, uint32_t member, BOOL (TDevice::*op)(uint32_t, P...), A... args) {
    // The device methods take the channel first, and the set always names channel 0, so its own
    // methods have no channel argument.
    return ToMember(joins, member, op, 0u, args...);
  }

  // Expects the control lock and stopped streams: a member thread still in the rendezvous would
  // use a list that is being emptied.
  void DestroyMembers();
  // Has to be called again after a change of the member list, the mode or, in mode 1, the chain
  // parameters. It just stores the positions; SetUpSync passes them on.
  void AssignChainPositions();
  // Moves the flag together with the index, so the old reference loses it before the new one gets
  // it.
  void MoveReference(uint32_t index);
  // The first half of a pair: configure the members, make the change, then call TriggerReference
  // in mode 0. In mode 1 the trigger comes from CohTrigger or from elsewhere in the chain.
  void SetUpSync();
  void TriggerReference();
  // The caller holds the control lock with joins set and is not in a callback, since this waits
  // for the stream threads. Without a running DDC1 it does nothing.
  void StopDDC1Locked();
  void PowerOffMembers();
  // Returns an error code instead of setting the last error. CohSetPower checks the
  // synchronisation after it.
  DWORD PowerOnMembers();
  // Needs an open set, so callers pass Prologue first; an empty list has no element to return.
  TCohDevice& Reference() const { return *members_[referenceIndex_]; }

  std::atomic<uint32_t> refCount_{1};
  // Serialises the set's operations (a mutex: operations call each other).
  // Taken before any member's control lock; never held by a rendezvous.
  HANDLE controlLock_ = nullptr;
  // Set while a holder of the control lock stops (joins) member threads.
  HANDLE stopping_ = nullptr;
  // The order is fixed at Open and sets the indices, the chain positions in mode 0 and the order
  // of the blocks in the set callback.
  std::vector<TCohDevice*> members_;  // owned (one reference each)
  // In mode 0 this member gives the trigger. Open starts with the middle one, and CohSetPower
  // settles on 0 or the middle by the synchronisation it finds.
  uint32_t referenceIndex_ = 0;
  ICohHalvexDeviceSetCallback* callback_ = nullptr;
  TReadWriteLock callbackLock_;  // guards callback_: shared around every set callback
  // 1 only once all members are on and have passed the synchronisation check; changes of mode and
  // chain parameters are refused while it is set.
  uint32_t power_ = 0;
  // Changed under the control lock. It also tells StopDDC1Locked that there is a table, and
  // perhaps events, to clean up.
  uint8_t ddc1Running_ = 0;
  // The rendezvous, while DDC1 runs: members waiting in the cycle, each
  // member's block of the cycle, and the three events.
  std::atomic<uint32_t> arrivals_{0};
  // One slot per member, present from CohStartDDC1 until the streams are stopped. A slot points
  // into the member's own buffer, which stays valid because that member's thread is held in the
  // rendezvous.
  std::atomic<const void*>* blocks_ = nullptr;
  // A cycle begins with the gate open and the release closed. The last arrival closes the gate,
  // the end of the callback opens the release, and the last member to leave closes the release and
  // opens the gate again.
  HANDLE gate_ = nullptr;     // open while a new cycle may begin
  HANDLE release_ = nullptr;  // set when the cycle's callback is done
  HANDLE stop_ = nullptr;     // set by CohStopDDC1
  // In mode 0 the set is the whole chain and triggers itself. In mode 1 it holds one receiver of a
  // longer chain, whose place the three fields below describe.
  uint32_t mode_ = 0;
  // Less than chainLength_. Index 0 carries the reference in mode 1 and is the one place from
  // which CohTrigger is accepted.
  uint32_t chainIndex_ = 0;
  // Signed on purpose: a positive value is multiplied by the number of places that follow, while a
  // negative one gives the position itself without its sign.
  int32_t chainStep_ = 1;
  // At least 1. The defaults of index 0, step 1 and length 1 give position 0.
  uint32_t chainLength_ = 1;
};

// The calling thread runs a callback of `set` for the length of this object.
struct TSetCallout {
  // Puts itself at the head of the thread's list. Objects must be destroyed in reverse order on
  // the same thread, which local variables ensure.
  explicit TSetCallout(const TCohDeviceSet* set);
  ~TSetCallout();
  TSetCallout(const TSetCallout&) = delete;
  TSetCallout& operator=(const TSetCallout&) = delete;
  // Looks at the calling thread alone; a callback running on another thread does not count.
  static bool Active(const TCohDeviceSet* set);

  // Compared by address in Active and not followed.
  const TCohDeviceSet* Set;
  // The callout that was active before, or null. It lies further up the same thread's stack and so
  // outlives this one.
  TSetCallout* Outer;
};

// Defined down here because it needs the complete TSetCallout.
template <typename F>
void TCohDeviceSet::CallOut(F call) {
  // Made before the lock is taken and destroyed after it is released, so the thread counts as in a
  // callback for as long as it holds the lock. SetCallback relies on this to refuse a wait for its
  // own thread.
  const TSetCallout callout(this);
  const TSharedLock hold(callbackLock_);
  // Without a callback the data is dropped. The pointer is read under the shared lock, so
  // SetCallback cannot replace it until the call has returned.
  if (callback_) call(callback_);
}

}  // namespace halvex
