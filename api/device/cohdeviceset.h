// TCohDeviceSet: a coherent set of receivers (ICohHalvexDeviceSet). The set
// is created closed; until coherent operation is built, Open is refused with
// error 50 and every member operation fails as on a set without members (6).
#pragma once

#include <atomic>

#include "HalvexAPI.h"
#include "apicore.h"
#include "readwritelock.h"

namespace halvex {

class TCohDeviceSet final : public ICohHalvexDeviceSet {
 public:
  TCohDeviceSet() { callbackLock_.Create(); }
  /*   0 */ uint32_t AddRef() override { return ++refCount_; }
  /*   1 */ uint32_t Release() override {
    uint32_t n = --refCount_;
    if (n == 0) {
      Close();
      delete this;
    }
    return n;
  }
  /*   2 */ BOOL Open(const HalvexDeviceInfo*, uint32_t) override { return Fail(ERROR_NOT_SUPPORTED); }
  /*   3 */ void Close() override {}
  /*   4 */ BOOL IsOpen() override {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  /*   7 */ void SetCallback(ICohHalvexDeviceSetCallback* callback) override {
    TExclusiveLock hold(callbackLock_);
    callback_ = callback;
  }
  /*   8 */ ICohHalvexDeviceSetCallback* GetCallback() override { return callback_; }
  /*   5 */ BOOL CohGetDeviceCount(uint32_t*) override { return NoMembers(); }
  /*   6 */ BOOL CohIsConnected() override { return NoMembers(); }
  /*   9 */ BOOL CohGetDeviceInfo(uint32_t, HalvexDeviceInfo*) override { return NoMembers(); }
  /*  10 */ BOOL CohGetDeviceInfos(HalvexDeviceInfo*, uint32_t*) override { return NoMembers(); }
  /*  11 */ BOOL CohSetPower(uint32_t) override { return NoMembers(); }
  /*  12 */ BOOL CohGetPower(uint32_t*) override { return NoMembers(); }
  /*  13 */ BOOL CohSetAttenuator(uint32_t) override { return NoMembers(); }
  /*  14 */ BOOL CohGetAttenuator(uint32_t*) override { return NoMembers(); }
  /*  15 */ BOOL CohSetPreselectors(uint32_t, uint32_t) override { return NoMembers(); }
  /*  16 */ BOOL CohGetPreselectors(uint32_t*, uint32_t*) override { return NoMembers(); }
  /*  17 */ BOOL CohSetPreamp(uint32_t) override { return NoMembers(); }
  /*  18 */ BOOL CohGetPreamp(uint32_t*) override { return NoMembers(); }
  /*  19 */ BOOL CohSetInverted(uint32_t) override { return NoMembers(); }
  /*  20 */ BOOL CohGetInverted(uint32_t*) override { return NoMembers(); }
  /*  21 */ BOOL CohSetADCNoiseBlanker(uint32_t) override { return NoMembers(); }
  /*  22 */ BOOL CohGetADCNoiseBlanker(uint32_t*) override { return NoMembers(); }
  /*  23 */ BOOL CohSetADCNoiseBlankerThreshold(uint16_t) override { return NoMembers(); }
  /*  24 */ BOOL CohGetADCNoiseBlankerThreshold(uint16_t*) override { return NoMembers(); }
  /*  25 */ BOOL CohStartIF(uint32_t, uint16_t) override { return NoMembers(); }
  /*  26 */ BOOL CohStopIF(uint32_t) override { return NoMembers(); }
  /*  27 */ BOOL CohGetDDCInfo(uint32_t, HalvexDDCInfo*) override { return NoMembers(); }
  /*  28 */ BOOL CohGetDDC1Count(uint32_t*) override { return NoMembers(); }
  /*  29 */ BOOL CohSetDDC1(uint32_t) override { return NoMembers(); }
  /*  30 */ BOOL CohGetDDC1(uint32_t*, HalvexDDCInfo*) override { return NoMembers(); }
  /*  31 */ BOOL CohStartDDC1(uint32_t) override { return NoMembers(); }
  /*  32 */ BOOL CohStopDDC1() override { return NoMembers(); }
  /*  33 */ BOOL CohSetDDC1Frequency(uint32_t) override { return NoMembers(); }
  /*  34 */ BOOL CohGetDDC1Frequency(uint32_t*) override { return NoMembers(); }
  /*  35 */ BOOL CohSetDDC1PhaseShift(uint32_t, double) override { return NoMembers(); }
  /*  36 */ BOOL CohGetDDC1PhaseShift(uint32_t, double*) override { return NoMembers(); }
  /*  37 */ BOOL CohGetDDC2(uint32_t*, HalvexDDCInfo*) override { return NoMembers(); }
  /*  38 */ BOOL CohStartDDC2(uint32_t, uint32_t) override { return NoMembers(); }
  /*  39 */ BOOL CohStopDDC2(uint32_t) override { return NoMembers(); }
  /*  40 */ BOOL CohSetDDC2Frequency(uint32_t, int32_t) override { return NoMembers(); }
  /*  41 */ BOOL CohGetDDC2Frequency(uint32_t, int32_t*) override { return NoMembers(); }
  /*  42 */ BOOL CohSetDDC2NoiseBlanker(uint32_t, uint32_t) override { return NoMembers(); }
  /*  43 */ BOOL CohGetDDC2NoiseBlanker(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  44 */ BOOL CohSetDDC2NoiseBlankerThreshold(uint32_t, double) override { return NoMembers(); }
  /*  45 */ BOOL CohGetDDC2NoiseBlankerThreshold(uint32_t, double*) override { return NoMembers(); }
  /*  46 */ BOOL CohGetDDC2NoiseBlankerExcessValue(uint32_t, double*) override { return NoMembers(); }
  /*  47 */ BOOL CohGetSignalLevel(uint32_t, float*, float*) override { return NoMembers(); }
  /*  48 */ BOOL CohSetAGC(uint32_t, uint32_t) override { return NoMembers(); }
  /*  49 */ BOOL CohGetAGC(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  50 */ BOOL CohSetAGCParams(uint32_t, double, double, double) override { return NoMembers(); }
  /*  51 */ BOOL CohGetAGCParams(uint32_t, double*, double*, double*) override { return NoMembers(); }
  /*  52 */ BOOL CohSetMaxAGCGain(uint32_t, double) override { return NoMembers(); }
  /*  53 */ BOOL CohGetMaxAGCGain(uint32_t, double*) override { return NoMembers(); }
  /*  54 */ BOOL CohSetGain(uint32_t, double) override { return NoMembers(); }
  /*  55 */ BOOL CohGetGain(uint32_t, double*) override { return NoMembers(); }
  /*  56 */ BOOL CohGetCurrentGain(uint32_t, double*) override { return NoMembers(); }
  /*  57 */ BOOL CohSetNotchFilter(uint32_t, uint32_t, uint32_t) override { return NoMembers(); }
  /*  58 */ BOOL CohGetNotchFilter(uint32_t, uint32_t, uint32_t*) override { return NoMembers(); }
  /*  59 */ BOOL CohSetNotchFilterFrequency(uint32_t, uint32_t, int32_t) override { return NoMembers(); }
  /*  60 */ BOOL CohGetNotchFilterFrequency(uint32_t, uint32_t, int32_t*) override { return NoMembers(); }
  /*  61 */ BOOL CohSetNotchFilterBandwidth(uint32_t, uint32_t, uint32_t) override { return NoMembers(); }
  /*  62 */ BOOL CohGetNotchFilterBandwidth(uint32_t, uint32_t, uint32_t*) override { return NoMembers(); }
  /*  63 */ BOOL CohSetNotchFilterLength(uint32_t, uint32_t, uint32_t) override { return NoMembers(); }
  /*  64 */ BOOL CohGetNotchFilterLength(uint32_t, uint32_t, uint32_t*) override { return NoMembers(); }
  /*  65 */ BOOL CohSetDemodulatorMode(uint32_t, uint32_t) override { return NoMembers(); }
  /*  66 */ BOOL CohGetDemodulatorMode(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  67 */ BOOL CohSetDemodulatorFrequency(uint32_t, int32_t) override { return NoMembers(); }
  /*  68 */ BOOL CohGetDemodulatorFrequency(uint32_t, int32_t*) override { return NoMembers(); }
  /*  69 */ BOOL CohSetDemodulatorFilterBandwidth(uint32_t, uint32_t) override { return NoMembers(); }
  /*  70 */ BOOL CohGetDemodulatorFilterBandwidth(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  71 */ BOOL CohSetDemodulatorFilterShift(uint32_t, int32_t) override { return NoMembers(); }
  /*  72 */ BOOL CohGetDemodulatorFilterShift(uint32_t, int32_t*) override { return NoMembers(); }
  /*  73 */ BOOL CohSetDemodulatorFilterLength(uint32_t, uint32_t) override { return NoMembers(); }
  /*  74 */ BOOL CohGetDemodulatorFilterLength(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  75 */ BOOL CohSetDemodulatorParam(uint32_t, uint32_t, const void*, uint32_t) override { return NoMembers(); }
  /*  76 */ BOOL CohGetDemodulatorParam(uint32_t, uint32_t, void*, uint32_t) override { return NoMembers(); }
  /*  77 */ BOOL CohGetDemodulatorState(uint32_t, uint32_t, void*, uint32_t) override { return NoMembers(); }
  /*  78 */ BOOL CohStartAudio(uint32_t, uint32_t) override { return NoMembers(); }
  /*  79 */ BOOL CohStopAudio(uint32_t) override { return NoMembers(); }
  /*  80 */ BOOL CohSetAudioFilter(uint32_t, uint32_t) override { return NoMembers(); }
  /*  81 */ BOOL CohGetAudioFilter(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  82 */ BOOL CohSetAudioFilterParams(uint32_t, uint32_t, uint32_t, double) override { return NoMembers(); }
  /*  83 */ BOOL CohGetAudioFilterParams(uint32_t, uint32_t*, uint32_t*, double*) override { return NoMembers(); }
  /*  84 */ BOOL CohSetAudioFilterLength(uint32_t, uint32_t) override { return NoMembers(); }
  /*  85 */ BOOL CohGetAudioFilterLength(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  86 */ BOOL CohSetAudioGain(uint32_t, double) override { return NoMembers(); }
  /*  87 */ BOOL CohGetAudioGain(uint32_t, double*) override { return NoMembers(); }
  /*  88 */ BOOL CohSetVolume(uint32_t, uint8_t) override { return NoMembers(); }
  /*  89 */ BOOL CohGetVolume(uint32_t, uint8_t*) override { return NoMembers(); }
  /*  90 */ BOOL CohSetMute(uint32_t, uint32_t) override { return NoMembers(); }
  /*  91 */ BOOL CohGetMute(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  92 */ BOOL Reserved92() override { return NoMembers(); }
  /*  93 */ BOOL Reserved93() override { return NoMembers(); }
  /*  94 */ BOOL CohGetSpectrumCompensation(uint32_t, uint32_t, uint32_t, float*, uint32_t) override { return NoMembers(); }
  /*  95 */ BOOL CohGetTemperature(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  96 */ BOOL CohGetDeviceState(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  97 */ BOOL CohSetDAC(uint32_t, uint32_t) override { return NoMembers(); }
  /*  98 */ BOOL CohGetDAC(uint32_t, uint32_t*) override { return NoMembers(); }
  /*  99 */ BOOL CohGetTimestampCounters(double*, uint64_t*) override { return NoMembers(); }
  /* 100 */ BOOL CohSetBuiltInTest(uint32_t, uint32_t) override { return NoMembers(); }
  /* 101 */ BOOL CohGetBuiltInTest(uint32_t, uint32_t*) override { return NoMembers(); }
  /* 102 */ BOOL CohSetConfiguration(uint32_t) override { return NoMembers(); }
  /* 103 */ BOOL CohGetConfiguration(uint32_t*) override { return NoMembers(); }
  /* 104 */ BOOL CohSetExtendedConfigurationParams(uint32_t, uint32_t, uint32_t) override { return NoMembers(); }
  /* 105 */ BOOL CohGetExtendedConfigurationParams(uint32_t*, uint32_t*, uint32_t*) override { return NoMembers(); }
  /* 106 */ BOOL CohTrigger() override { return NoMembers(); }

 private:
  ~TCohDeviceSet() { callbackLock_.Destroy(); }
  static BOOL NoMembers() { return Fail(ERROR_INVALID_HANDLE); }
  std::atomic<uint32_t> refCount_{1};
  ICohHalvexDeviceSetCallback* callback_ = nullptr;
  TReadWriteLock callbackLock_;  // guards callback_
};

}  // namespace halvex
