// A host program's view of HalvexAPI.dll: CreateInstance by name, the slot
// layout of the interfaces, and the simulated receiver streaming IF and DDC1.
// HALVEX_SERIAL_TEST: streams in real time and checks rates.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "HalvexAPI.h"

namespace {

// Slot number of a virtual member (Itanium ABI: vtable offset + 1).
template <typename F>
size_t SlotOf(F f) {
  // A pointer to member function is two words in this ABI, a pointer part and a this adjustment.
  // Only the first word is needed, hence at least and not equal.
  static_assert(sizeof(F) >= sizeof(ptrdiff_t));
  ptrdiff_t v;
  // Copied as bytes, since a member pointer cannot be cast to an integer.
  std::memcpy(&v, &f, sizeof v);
  // For a virtual member the first word is the byte offset in the vtable plus 1. With 8-byte
  // pointers slot 8 lies at offset 64, is stored as 65, and (65 - 1) / 8 gives 8 again.
  return static_cast<size_t>(v - 1) / sizeof(void*);
}

// Spot checks with the numbers written out, mostly last slots and slots beside reserved ones. A
// host compiled against the header calls by these numbers, so a shifted slot would make it call a
// different function without any error at load time.
TEST(InterfaceLayout, SlotsKeepTheirNumbers) {
  EXPECT_EQ(SlotOf(&IHalvexDevice::AddRef), 0u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::GetDeviceInfo), 8u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::StartDDC1), 31u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::GetSignalLevel), 48u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::SetDemodulatorParam), 76u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::GetMute), 95u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::Reserved96), 96u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::GetSpectrumCompensation), 98u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::GetBuiltInTest), 106u);
  EXPECT_EQ(SlotOf(&IHalvexDeviceCallback::Halvex_AudioPlaybackStreamCallback), 6u);
  EXPECT_EQ(SlotOf(&ICohHalvexDeviceSet::Reserved92), 92u);
  EXPECT_EQ(SlotOf(&ICohHalvexDeviceSet::CohTrigger), 106u);
  EXPECT_EQ(SlotOf(&ICohHalvexDeviceSetCallback::Halvex_CohAudioStreamCallback), 4u);
  EXPECT_EQ(SlotOf(&IHalvexDeviceEnumerator::GetDeviceInfo), 4u);
  EXPECT_EQ(SlotOf(&ICohHalvexDeviceSetEnumerator::GetDeviceSetInfo), 4u);
  EXPECT_EQ(SlotOf(&IHalvexEEPROM::GetCalibration), 9u);
  EXPECT_EQ(SlotOf(&IHalvexDebug::GetFPGAIds), 9u);
  EXPECT_EQ(SlotOf(&IHalvexSpectrumCompensation::SetCompensation), 4u);
  EXPECT_EQ(SlotOf(&ITarselDiag::WriteReport), 2u);
}

// Every slot of every interface, in declaration order: entry i of each list
// must sit in slot i, and the list length is the interface's slot count, so
// a member moved, dropped or added anywhere shows here.
#define HALVEX_SLOTS(I, ...) ExpectSlotsInOrder(#I, {__VA_ARGS__})
// One inserted member fails many entries: with a new member at slot 5, the entry expected in 5
// reports 6 and so does each one after it, always one too high. The first failure of an interface
// therefore marks the place of the change.
void ExpectSlotsInOrder(const char* name, std::initializer_list<size_t> slots) {
  size_t i = 0;
  for (size_t s : slots) EXPECT_EQ(s, i++) << name;
}

TEST(InterfaceLayout, EverySlotOfEveryInterfaceKeepsItsNumber) {
  // A member removed or renamed in the header stops the build at this list, while a moved one
  // compiles and fails when the test runs. The reserved members are listed as well, because they
  // keep the numbers of those behind them.
  HALVEX_SLOTS(IHalvexDevice,
               SlotOf(&IHalvexDevice::AddRef), SlotOf(&IHalvexDevice::Release), SlotOf(&IHalvexDevice::Open),
               SlotOf(&IHalvexDevice::Close), SlotOf(&IHalvexDevice::IsOpen), SlotOf(&IHalvexDevice::IsDeviceConnected),
               SlotOf(&IHalvexDevice::SetCallback), SlotOf(&IHalvexDevice::GetCallback),
               SlotOf(&IHalvexDevice::GetDeviceInfo), SlotOf(&IHalvexDevice::SetPower), SlotOf(&IHalvexDevice::GetPower),
               SlotOf(&IHalvexDevice::SetExternalReference), SlotOf(&IHalvexDevice::GetExternalReference),
               SlotOf(&IHalvexDevice::SetAttenuator), SlotOf(&IHalvexDevice::GetAttenuator),
               SlotOf(&IHalvexDevice::SetPreselectors), SlotOf(&IHalvexDevice::GetPreselectors),
               SlotOf(&IHalvexDevice::SetPreamp), SlotOf(&IHalvexDevice::GetPreamp), SlotOf(&IHalvexDevice::SetInverted),
               SlotOf(&IHalvexDevice::GetInverted), SlotOf(&IHalvexDevice::SetADCNoiseBlanker),
               SlotOf(&IHalvexDevice::GetADCNoiseBlanker), SlotOf(&IHalvexDevice::SetADCNoiseBlankerThreshold),
               SlotOf(&IHalvexDevice::GetADCNoiseBlankerThreshold), SlotOf(&IHalvexDevice::StartIF),
               SlotOf(&IHalvexDevice::StopIF), SlotOf(&IHalvexDevice::GetDDCInfo), SlotOf(&IHalvexDevice::GetDDC1Count),
               SlotOf(&IHalvexDevice::SetDDC1), SlotOf(&IHalvexDevice::GetDDC1), SlotOf(&IHalvexDevice::StartDDC1),
               SlotOf(&IHalvexDevice::StopDDC1), SlotOf(&IHalvexDevice::StartDDC1Playback),
               SlotOf(&IHalvexDevice::PauseDDC1Playback), SlotOf(&IHalvexDevice::ResumeDDC1Playback),
               SlotOf(&IHalvexDevice::SetDDC1Frequency), SlotOf(&IHalvexDevice::GetDDC1Frequency),
               SlotOf(&IHalvexDevice::GetDDC2), SlotOf(&IHalvexDevice::StartDDC2), SlotOf(&IHalvexDevice::StopDDC2),
               SlotOf(&IHalvexDevice::SetDDC2Frequency), SlotOf(&IHalvexDevice::GetDDC2Frequency),
               SlotOf(&IHalvexDevice::SetDDC2NoiseBlanker), SlotOf(&IHalvexDevice::GetDDC2NoiseBlanker),
               SlotOf(&IHalvexDevice::SetDDC2NoiseBlankerThreshold), SlotOf(&IHalvexDevice::GetDDC2NoiseBlankerThreshold),
               SlotOf(&IHalvexDevice::GetDDC2NoiseBlankerExcessValue), SlotOf(&IHalvexDevice::GetSignalLevel),
               SlotOf(&IHalvexDevice::SetAGC), SlotOf(&IHalvexDevice::GetAGC), SlotOf(&IHalvexDevice::SetAGCParams),
               SlotOf(&IHalvexDevice::GetAGCParams), SlotOf(&IHalvexDevice::SetMaxAGCGain),
               SlotOf(&IHalvexDevice::GetMaxAGCGain), SlotOf(&IHalvexDevice::SetGain), SlotOf(&IHalvexDevice::GetGain),
               SlotOf(&IHalvexDevice::GetCurrentGain), SlotOf(&IHalvexDevice::SetNotchFilter),
               SlotOf(&IHalvexDevice::GetNotchFilter), SlotOf(&IHalvexDevice::SetNotchFilterFrequency),
               SlotOf(&IHalvexDevice::GetNotchFilterFrequency), SlotOf(&IHalvexDevice::SetNotchFilterBandwidth),
               SlotOf(&IHalvexDevice::GetNotchFilterBandwidth), SlotOf(&IHalvexDevice::SetNotchFilterLength),
               SlotOf(&IHalvexDevice::GetNotchFilterLength), SlotOf(&IHalvexDevice::SetDemodulatorMode),
               SlotOf(&IHalvexDevice::GetDemodulatorMode), SlotOf(&IHalvexDevice::SetDemodulatorFrequency),
               SlotOf(&IHalvexDevice::GetDemodulatorFrequency), SlotOf(&IHalvexDevice::SetDemodulatorFilterBandwidth),
               SlotOf(&IHalvexDevice::GetDemodulatorFilterBandwidth), SlotOf(&IHalvexDevice::SetDemodulatorFilterShift),
               SlotOf(&IHalvexDevice::GetDemodulatorFilterShift), SlotOf(&IHalvexDevice::SetDemodulatorFilterLength),
               SlotOf(&IHalvexDevice::GetDemodulatorFilterLength), SlotOf(&IHalvexDevice::SetDemodulatorParam),
               SlotOf(&IHalvexDevice::GetDemodulatorParam), SlotOf(&IHalvexDevice::GetDemodulatorState),
               SlotOf(&IHalvexDevice::StartAudio), SlotOf(&IHalvexDevice::StopAudio),
               SlotOf(&IHalvexDevice::StartAudioPlayback), SlotOf(&IHalvexDevice::PauseAudioPlayback),
               SlotOf(&IHalvexDevice::ResumeAudioPlayback), SlotOf(&IHalvexDevice::SetAudioFilter),
               SlotOf(&IHalvexDevice::GetAudioFilter), SlotOf(&IHalvexDevice::SetAudioFilterParams),
               SlotOf(&IHalvexDevice::GetAudioFilterParams), SlotOf(&IHalvexDevice::SetAudioFilterLength),
               SlotOf(&IHalvexDevice::GetAudioFilterLength), SlotOf(&IHalvexDevice::SetAudioGain),
               SlotOf(&IHalvexDevice::GetAudioGain), SlotOf(&IHalvexDevice::SetVolume), SlotOf(&IHalvexDevice::GetVolume),
               SlotOf(&IHalvexDevice::SetMute), SlotOf(&IHalvexDevice::GetMute), SlotOf(&IHalvexDevice::Reserved96),
               SlotOf(&IHalvexDevice::Reserved97), SlotOf(&IHalvexDevice::GetSpectrumCompensation),
               SlotOf(&IHalvexDevice::SetFrequency), SlotOf(&IHalvexDevice::GetFrequency),
               SlotOf(&IHalvexDevice::GetTemperature), SlotOf(&IHalvexDevice::GetDeviceState),
               SlotOf(&IHalvexDevice::SetDAC), SlotOf(&IHalvexDevice::GetDAC), SlotOf(&IHalvexDevice::SetBuiltInTest),
               SlotOf(&IHalvexDevice::GetBuiltInTest));
  // The numbers of the set do not follow those of the device, although both have 107 slots:
  // SetPower is slot 9 there and CohSetPower slot 11 here, and the set has no playback members. A
  // number from one list cannot be reused in the other.
  HALVEX_SLOTS(ICohHalvexDeviceSet,
               SlotOf(&ICohHalvexDeviceSet::AddRef), SlotOf(&ICohHalvexDeviceSet::Release),
               SlotOf(&ICohHalvexDeviceSet::Open), SlotOf(&ICohHalvexDeviceSet::Close),
               SlotOf(&ICohHalvexDeviceSet::IsOpen), SlotOf(&ICohHalvexDeviceSet::CohGetDeviceCount),
               SlotOf(&ICohHalvexDeviceSet::CohIsConnected), SlotOf(&ICohHalvexDeviceSet::SetCallback),
               SlotOf(&ICohHalvexDeviceSet::GetCallback), SlotOf(&ICohHalvexDeviceSet::CohGetDeviceInfo),
               SlotOf(&ICohHalvexDeviceSet::CohGetDeviceInfos), SlotOf(&ICohHalvexDeviceSet::CohSetPower),
               SlotOf(&ICohHalvexDeviceSet::CohGetPower), SlotOf(&ICohHalvexDeviceSet::CohSetAttenuator),
               SlotOf(&ICohHalvexDeviceSet::CohGetAttenuator), SlotOf(&ICohHalvexDeviceSet::CohSetPreselectors),
               SlotOf(&ICohHalvexDeviceSet::CohGetPreselectors), SlotOf(&ICohHalvexDeviceSet::CohSetPreamp),
               SlotOf(&ICohHalvexDeviceSet::CohGetPreamp), SlotOf(&ICohHalvexDeviceSet::CohSetInverted),
               SlotOf(&ICohHalvexDeviceSet::CohGetInverted), SlotOf(&ICohHalvexDeviceSet::CohSetADCNoiseBlanker),
               SlotOf(&ICohHalvexDeviceSet::CohGetADCNoiseBlanker),
               SlotOf(&ICohHalvexDeviceSet::CohSetADCNoiseBlankerThreshold),
               SlotOf(&ICohHalvexDeviceSet::CohGetADCNoiseBlankerThreshold), SlotOf(&ICohHalvexDeviceSet::CohStartIF),
               SlotOf(&ICohHalvexDeviceSet::CohStopIF), SlotOf(&ICohHalvexDeviceSet::CohGetDDCInfo),
               SlotOf(&ICohHalvexDeviceSet::CohGetDDC1Count), SlotOf(&ICohHalvexDeviceSet::CohSetDDC1),
               SlotOf(&ICohHalvexDeviceSet::CohGetDDC1), SlotOf(&ICohHalvexDeviceSet::CohStartDDC1),
               SlotOf(&ICohHalvexDeviceSet::CohStopDDC1), SlotOf(&ICohHalvexDeviceSet::CohSetDDC1Frequency),
               SlotOf(&ICohHalvexDeviceSet::CohGetDDC1Frequency), SlotOf(&ICohHalvexDeviceSet::CohSetDDC1PhaseShift),
               SlotOf(&ICohHalvexDeviceSet::CohGetDDC1PhaseShift), SlotOf(&ICohHalvexDeviceSet::CohGetDDC2),
               SlotOf(&ICohHalvexDeviceSet::CohStartDDC2), SlotOf(&ICohHalvexDeviceSet::CohStopDDC2),
               SlotOf(&ICohHalvexDeviceSet::CohSetDDC2Frequency), SlotOf(&ICohHalvexDeviceSet::CohGetDDC2Frequency),
               SlotOf(&ICohHalvexDeviceSet::CohSetDDC2NoiseBlanker), SlotOf(&ICohHalvexDeviceSet::CohGetDDC2NoiseBlanker),
               SlotOf(&ICohHalvexDeviceSet::CohSetDDC2NoiseBlankerThreshold),
               SlotOf(&ICohHalvexDeviceSet::CohGetDDC2NoiseBlankerThreshold),
               SlotOf(&ICohHalvexDeviceSet::CohGetDDC2NoiseBlankerExcessValue),
               SlotOf(&ICohHalvexDeviceSet::CohGetSignalLevel), SlotOf(&ICohHalvexDeviceSet::CohSetAGC),
               SlotOf(&ICohHalvexDeviceSet::CohGetAGC), SlotOf(&ICohHalvexDeviceSet::CohSetAGCParams),
               SlotOf(&ICohHalvexDeviceSet::CohGetAGCParams), SlotOf(&ICohHalvexDeviceSet::CohSetMaxAGCGain),
               SlotOf(&ICohHalvexDeviceSet::CohGetMaxAGCGain), SlotOf(&ICohHalvexDeviceSet::CohSetGain),
               SlotOf(&ICohHalvexDeviceSet::CohGetGain), SlotOf(&ICohHalvexDeviceSet::CohGetCurrentGain),
               SlotOf(&ICohHalvexDeviceSet::CohSetNotchFilter), SlotOf(&ICohHalvexDeviceSet::CohGetNotchFilter),
               SlotOf(&ICohHalvexDeviceSet::CohSetNotchFilterFrequency),
               SlotOf(&ICohHalvexDeviceSet::CohGetNotchFilterFrequency),
               SlotOf(&ICohHalvexDeviceSet::CohSetNotchFilterBandwidth),
               SlotOf(&ICohHalvexDeviceSet::CohGetNotchFilterBandwidth),
               SlotOf(&ICohHalvexDeviceSet::CohSetNotchFilterLength),
               SlotOf(&ICohHalvexDeviceSet::CohGetNotchFilterLength), SlotOf(&ICohHalvexDeviceSet::CohSetDemodulatorMode),
               SlotOf(&ICohHalvexDeviceSet::CohGetDemodulatorMode),
               SlotOf(&ICohHalvexDeviceSet::CohSetDemodulatorFrequency),
               SlotOf(&ICohHalvexDeviceSet::CohGetDemodulatorFrequency),
               SlotOf(&ICohHalvexDeviceSet::CohSetDemodulatorFilterBandwidth),
               SlotOf(&ICohHalvexDeviceSet::CohGetDemodulatorFilterBandwidth),
               SlotOf(&ICohHalvexDeviceSet::CohSetDemodulatorFilterShift),
               SlotOf(&ICohHalvexDeviceSet::CohGetDemodulatorFilterShift),
               SlotOf(&ICohHalvexDeviceSet::CohSetDemodulatorFilterLength),
               SlotOf(&ICohHalvexDeviceSet::CohGetDemodulatorFilterLength),
               SlotOf(&ICohHalvexDeviceSet::CohSetDemodulatorParam), SlotOf(&ICohHalvexDeviceSet::CohGetDemodulatorParam),
               SlotOf(&ICohHalvexDeviceSet::CohGetDemodulatorState), SlotOf(&ICohHalvexDeviceSet::CohStartAudio),
               SlotOf(&ICohHalvexDeviceSet::CohStopAudio), SlotOf(&ICohHalvexDeviceSet::CohSetAudioFilter),
               SlotOf(&ICohHalvexDeviceSet::CohGetAudioFilter), SlotOf(&ICohHalvexDeviceSet::CohSetAudioFilterParams),
               SlotOf(&ICohHalvexDeviceSet::CohGetAudioFilterParams),
               SlotOf(&ICohHalvexDeviceSet::CohSetAudioFilterLength),
               SlotOf(&ICohHalvexDeviceSet::CohGetAudioFilterLength), SlotOf(&ICohHalvexDeviceSet::CohSetAudioGain),
               SlotOf(&ICohHalvexDeviceSet::CohGetAudioGain), SlotOf(&ICohHalvexDeviceSet::CohSetVolume),
               SlotOf(&ICohHalvexDeviceSet::CohGetVolume), SlotOf(&ICohHalvexDeviceSet::CohSetMute),
               SlotOf(&ICohHalvexDeviceSet::CohGetMute), SlotOf(&ICohHalvexDeviceSet::Reserved92),
               SlotOf(&ICohHalvexDeviceSet::Reserved93), SlotOf(&ICohHalvexDeviceSet::CohGetSpectrumCompensation),
               SlotOf(&ICohHalvexDeviceSet::CohGetTemperature), SlotOf(&ICohHalvexDeviceSet::CohGetDeviceState),
               SlotOf(&ICohHalvexDeviceSet::CohSetDAC), SlotOf(&ICohHalvexDeviceSet::CohGetDAC),
               SlotOf(&ICohHalvexDeviceSet::CohGetTimestampCounters), SlotOf(&ICohHalvexDeviceSet::CohSetBuiltInTest),
               SlotOf(&ICohHalvexDeviceSet::CohGetBuiltInTest), SlotOf(&ICohHalvexDeviceSet::CohSetConfiguration),
               SlotOf(&ICohHalvexDeviceSet::CohGetConfiguration),
               SlotOf(&ICohHalvexDeviceSet::CohSetExtendedConfigurationParams),
               SlotOf(&ICohHalvexDeviceSet::CohGetExtendedConfigurationParams), SlotOf(&ICohHalvexDeviceSet::CohTrigger));
  // The host implements this interface and the library calls it. It has no AddRef or Release, so
  // slot 0 is already a callback, and the library holds no reference that would keep the object
  // alive.
  HALVEX_SLOTS(IHalvexDeviceCallback,
               SlotOf(&IHalvexDeviceCallback::Halvex_IFCallback),
               SlotOf(&IHalvexDeviceCallback::Halvex_DDC1StreamCallback),
               SlotOf(&IHalvexDeviceCallback::Halvex_DDC1PlaybackStreamCallback),
               SlotOf(&IHalvexDeviceCallback::Halvex_DDC2StreamCallback),
               SlotOf(&IHalvexDeviceCallback::Halvex_DDC2PreprocessedStreamCallback),
               SlotOf(&IHalvexDeviceCallback::Halvex_AudioStreamCallback),
               SlotOf(&IHalvexDeviceCallback::Halvex_AudioPlaybackStreamCallback));
  // The order differs from the device's callback: DDC1 is slot 0 and IF slot 1 here, the other way
  // round there.
  HALVEX_SLOTS(ICohHalvexDeviceSetCallback,
               SlotOf(&ICohHalvexDeviceSetCallback::Halvex_CohDDC1StreamCallback),
               SlotOf(&ICohHalvexDeviceSetCallback::Halvex_CohIFCallback),
               SlotOf(&ICohHalvexDeviceSetCallback::Halvex_CohDDC2StreamCallback),
               SlotOf(&ICohHalvexDeviceSetCallback::Halvex_CohDDC2PreprocessedStreamCallback),
               SlotOf(&ICohHalvexDeviceSetCallback::Halvex_CohAudioStreamCallback));
  HALVEX_SLOTS(IHalvexDeviceEnumerator,
               SlotOf(&IHalvexDeviceEnumerator::AddRef), SlotOf(&IHalvexDeviceEnumerator::Release),
               SlotOf(&IHalvexDeviceEnumerator::Enumerate), SlotOf(&IHalvexDeviceEnumerator::GetCount),
               SlotOf(&IHalvexDeviceEnumerator::GetDeviceInfo));
  HALVEX_SLOTS(ICohHalvexDeviceSetEnumerator,
               SlotOf(&ICohHalvexDeviceSetEnumerator::AddRef), SlotOf(&ICohHalvexDeviceSetEnumerator::Release),
               SlotOf(&ICohHalvexDeviceSetEnumerator::Enumerate), SlotOf(&ICohHalvexDeviceSetEnumerator::GetCount),
               SlotOf(&ICohHalvexDeviceSetEnumerator::GetDeviceSetInfo));
  // This interface and the next two share their first four slots: AddRef, Release, SetDevice,
  // GetDevice. Reserved6 holds a place so that CalibrateFrequency stays in slot 7.
  HALVEX_SLOTS(IHalvexEEPROM,
               SlotOf(&IHalvexEEPROM::AddRef), SlotOf(&IHalvexEEPROM::Release), SlotOf(&IHalvexEEPROM::SetDevice),
               SlotOf(&IHalvexEEPROM::GetDevice), SlotOf(&IHalvexEEPROM::ReadEEPROM), SlotOf(&IHalvexEEPROM::WriteEEPROM),
               SlotOf(&IHalvexEEPROM::Reserved6), SlotOf(&IHalvexEEPROM::CalibrateFrequency),
               SlotOf(&IHalvexEEPROM::SetCalibration), SlotOf(&IHalvexEEPROM::GetCalibration));
  HALVEX_SLOTS(IHalvexDebug,
               SlotOf(&IHalvexDebug::AddRef), SlotOf(&IHalvexDebug::Release), SlotOf(&IHalvexDebug::SetDevice),
               SlotOf(&IHalvexDebug::GetDevice), SlotOf(&IHalvexDebug::SetControlMode),
               SlotOf(&IHalvexDebug::GetControlMode), SlotOf(&IHalvexDebug::ReadConfigFlash),
               SlotOf(&IHalvexDebug::EraseConfigFlash), SlotOf(&IHalvexDebug::WriteConfigFlash),
               SlotOf(&IHalvexDebug::GetFPGAIds));
  HALVEX_SLOTS(IHalvexSpectrumCompensation,
               SlotOf(&IHalvexSpectrumCompensation::AddRef), SlotOf(&IHalvexSpectrumCompensation::Release),
               SlotOf(&IHalvexSpectrumCompensation::SetDevice), SlotOf(&IHalvexSpectrumCompensation::GetDevice),
               SlotOf(&IHalvexSpectrumCompensation::SetCompensation));
  // Has no SetDevice, unlike the three before it, so WriteReport follows Release directly in slot
  // 2.
  HALVEX_SLOTS(ITarselDiag,
               SlotOf(&ITarselDiag::AddRef), SlotOf(&ITarselDiag::Release), SlotOf(&ITarselDiag::WriteReport));
  // The slot counts a host relies on.
  const struct {
    const char* name;
    // The count is the number of the last member plus 1, as in 106 + 1 = 107. A member put in
    // anywhere before the last one raises it.
    size_t slots, expected;
  } counts[] = {
      {"IHalvexDevice", SlotOf(&IHalvexDevice::GetBuiltInTest) + 1, 107},
      {"ICohHalvexDeviceSet", SlotOf(&ICohHalvexDeviceSet::CohTrigger) + 1, 107},
      {"IHalvexDeviceCallback", SlotOf(&IHalvexDeviceCallback::Halvex_AudioPlaybackStreamCallback) + 1, 7},
      {"ICohHalvexDeviceSetCallback", SlotOf(&ICohHalvexDeviceSetCallback::Halvex_CohAudioStreamCallback) + 1, 5},
      {"IHalvexDeviceEnumerator", SlotOf(&IHalvexDeviceEnumerator::GetDeviceInfo) + 1, 5},
      {"ICohHalvexDeviceSetEnumerator", SlotOf(&ICohHalvexDeviceSetEnumerator::GetDeviceSetInfo) + 1, 5},
      {"IHalvexEEPROM", SlotOf(&IHalvexEEPROM::GetCalibration) + 1, 10},
      {"IHalvexDebug", SlotOf(&IHalvexDebug::GetFPGAIds) + 1, 10},
      {"IHalvexSpectrumCompensation", SlotOf(&IHalvexSpectrumCompensation::SetCompensation) + 1, 5},
      {"ITarselDiag", SlotOf(&ITarselDiag::WriteReport) + 1, 3},
  };
  for (const auto& c : counts) EXPECT_EQ(c.slots, c.expected) << c.name;
}
#undef HALVEX_SLOTS

// Loads the DLL and finds its one factory function by name, the way a host does without an import
// library. Derived fixtures and tests get their objects through Make.
class Library : public ::testing::Test {
 protected:
  // Loaded once for the whole run, as a host program keeps it loaded.
  void SetUp() override {
    // The handle is static and not freed, so later tests find it set and skip the load.
    if (!module_) module_ = LoadLibraryA("HalvexAPI.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
    // The step through void* changes one function pointer type into another without a compiler
    // warning about mismatched signatures.
    create_ = reinterpret_cast<PHALVEX_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(module_, "CreateInstance")));
    ASSERT_NE(create_, nullptr);
  }
  // The caller owns the one reference of the returned object and has to release it. T must be the
  // interface that belongs to the id: the pointer passes through void*, so the compiler cannot
  // notice a wrong pair.
  template <typename T>
  T* Make(uint32_t id) {
    // Null beforehand, so a failed creation hands null to the caller, whose own check can stop the
    // test; the EXPECT lines here let it go on.
    void* p = nullptr;
    EXPECT_TRUE(create_(id, &p));
    EXPECT_EQ(GetLastError(), 0u);
    return static_cast<T*>(p);
  }
  static HMODULE module_;
  static PHALVEX_CREATE_INSTANCE create_;
};
HMODULE Library::module_ = nullptr;
PHALVEX_CREATE_INSTANCE Library::create_ = nullptr;

// Every object starts with count 1: AddRef gives 2, two releases free it.
template <typename T>
void ExpectFreshCount(T* o) {
  // Ends this helper alone, not the calling test, so the remaining ids are still tried.
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->AddRef(), 2u);
  EXPECT_EQ(o->Release(), 1u);
  // A count of 0 means the object is gone; the caller must not use the pointer after this helper.
  EXPECT_EQ(o->Release(), 0u);
}

TEST_F(Library, CreateInstanceAnswersEveryIdOfTheTable) {
  ExpectFreshCount(Make<IHalvexDeviceEnumerator>(IID_IHalvexDeviceEnumerator));
  ExpectFreshCount(Make<ICohHalvexDeviceSetEnumerator>(IID_ICohHalvexDeviceSetEnumerator));
  ExpectFreshCount(Make<IHalvexDevice>(IID_IHalvexDevice));
  ExpectFreshCount(Make<ICohHalvexDeviceSet>(IID_ICohHalvexDeviceSet));
  ExpectFreshCount(Make<IHalvexEEPROM>(IID_IHalvexEEPROM));
  ExpectFreshCount(Make<IHalvexDebug>(IID_IHalvexDebug));
  ExpectFreshCount(Make<IHalvexSpectrumCompensation>(IID_IHalvexSpectrumCompensation));
  ExpectFreshCount(Make<ITarselDiag>(IID_ITarselDiag));
  // Two devices are independent objects.
  auto* a = Make<IHalvexDevice>(IID_IHalvexDevice);
  auto* b = Make<IHalvexDevice>(IID_IHalvexDevice);
  EXPECT_NE(a, b);
  // Opening one device must leave the other closed, which would fail if both shared their state.
  ASSERT_TRUE(a->Open(nullptr));
  EXPECT_TRUE(a->IsOpen());
  EXPECT_FALSE(b->IsOpen());
  // Released while still open, with no Close before it: dropping the last reference has to be
  // enough.
  a->Release();
  b->Release();
}

TEST_F(Library, AuxiliaryObjectsRefuseWithoutADevice) {
  auto* e = Make<IHalvexEEPROM>(IID_IHalvexEEPROM);
  uint8_t buf[4];
  EXPECT_FALSE(e->ReadEEPROM(0, buf, 4));
  // 6 is ERROR_INVALID_HANDLE, the same answer that a closed handle gets from the exported
  // functions.
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_EQ(e->GetDevice(), nullptr);
  e->Release();
}

// An attached device carries one reference of the auxiliary object's, also
// when the same device is attached again while that reference is its only
// one; detaching or destroying the object drops it.
TEST_F(Library, AuxiliaryObjectsHoldOneReferenceOnTheirDevice) {
  auto* d = Make<IHalvexDevice>(IID_IHalvexDevice);
  auto* e = Make<IHalvexEEPROM>(IID_IHalvexEEPROM);
  auto* s = Make<IHalvexSpectrumCompensation>(IID_IHalvexSpectrumCompensation);
  ASSERT_TRUE(d && e && s);
  // The count goes from 1 to 2 here, and the release on the next line takes it back to 1, now held
  // by the attachment.
  e->SetDevice(d);
  EXPECT_EQ(d->Release(), 1u);  // the attachment's reference is left
  // The delicate case: the held reference is the last one. Dropping it before taking the new one
  // would bring the count to 0 and destroy the device that is about to be attached.
  e->SetDevice(d);
  ASSERT_EQ(e->GetDevice(), d);
  // 2 and not 3 shows that attaching the same device twice kept a single reference. This extra one
  // keeps the count visible through the next steps.
  EXPECT_EQ(d->AddRef(), 2u);
  s->SetDevice(d);
  // Attaching to the second object made the count 3, and detaching brings it back to 2. The
  // release below gives up the extra reference and leaves 1.
  s->SetDevice(nullptr);
  EXPECT_EQ(s->GetDevice(), nullptr);
  EXPECT_EQ(d->Release(), 1u);
  EXPECT_TRUE(d->Open(nullptr));  // still a live device
  // The attachment held the last reference, so the device goes with this object and d must not be
  // used afterwards.
  EXPECT_EQ(e->Release(), 0u);    // releases, and so destroys, the device
  // Nothing is attached here any more, so this release touches no device.
  EXPECT_EQ(s->Release(), 0u);
}

// The objects reach the attached device's receiver-wide operations, with
// their argument checks, on the simulated receiver.
TEST_F(Library, AuxiliaryObjectsWorkOnAnAttachedDevice) {
  auto* d = Make<IHalvexDevice>(IID_IHalvexDevice);
  auto* e = Make<IHalvexEEPROM>(IID_IHalvexEEPROM);
  auto* g = Make<IHalvexDebug>(IID_IHalvexDebug);
  auto* s = Make<IHalvexSpectrumCompensation>(IID_IHalvexSpectrumCompensation);
  ASSERT_TRUE(d && e && g && s);
  uint32_t mode = 0;
  // With no device attached the call fails with 6 although its argument is fine.
  EXPECT_FALSE(g->GetControlMode(&mode));
  EXPECT_EQ(GetLastError(), 6u);
  const float table[2] = {0, 1};
  EXPECT_FALSE(s->SetCompensation(table, 2));
  EXPECT_EQ(GetLastError(), 6u);
  // Three attachments bring the count of the device to 4 together with the reference held here.
  // The releases at the end of the test undo them one by one.
  e->SetDevice(d);
  g->SetDevice(d);
  s->SetDevice(d);
  // Large enough for the 200-byte read below, so that request is refused for its range and not for
  // a small buffer.
  uint8_t buf[200];
  EXPECT_FALSE(e->ReadEEPROM(0, buf, 4));  // attached but not open
  EXPECT_EQ(GetLastError(), 6u);
  ASSERT_TRUE(d->Open(nullptr));
  // 8000 + 192 ends exactly at 8192 and is accepted. The next read would end at 8200 and gets 87,
  // ERROR_INVALID_PARAMETER.
  EXPECT_TRUE(e->ReadEEPROM(8000, buf, 192));
  EXPECT_FALSE(e->ReadEEPROM(8000, buf, 200));
  EXPECT_EQ(GetLastError(), 87u);
  double ppm = 1;
  EXPECT_TRUE(e->GetCalibration(&ppm));
  // A refused mode must leave the old one in place: the read that follows still gives 0.
  EXPECT_FALSE(g->SetControlMode(3));
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_TRUE(g->GetControlMode(&mode));
  EXPECT_EQ(mode, 0u);
  // The length, 0x100 or 256 bytes, is more than buf holds. The call has to be refused by its
  // argument checks, before any byte of the buffer is read.
  EXPECT_FALSE(g->WriteConfigFlash(0x180, buf, 0x100));
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_TRUE(s->SetCompensation(table, 2));
  // A null table is accepted when its length is 0, unlike the null buffer with a size that the
  // device list refuses.
  EXPECT_TRUE(s->SetCompensation(nullptr, 0));
  e->Release();
  g->Release();
  s->Release();
  // 0 proves that each of the three objects gave back its reference when it was destroyed.
  EXPECT_EQ(d->Release(), 0u);
}

TEST_F(Library, ReportWithoutReceiversAndIntoAShortBuffer) {
  auto* r = Make<ITarselDiag>(IID_ITarselDiag);
  ASSERT_NE(r, nullptr);
  // One byte more than the size passed on, and zeroed, so the path ends in a zero even when it
  // fills the whole 1024.
  char path[1025] = {};
  GetModuleFileNameA(module_, path, 1024);
  // The report is compared as one text, so a change to its wording, spacing or line order has to
  // be made here too. The path comes from the same module handle that the tests loaded.
  const std::string expected = std::string("HalvexAPI diagnostic report - begin\n\nPath:    ") + path +
                               "\nVersion: 0.0.0.0\n\nNo Halvex receiver found.\n\nHalvexAPI diagnostic report - end\n";
  // Filled with a letter, so the text can only end in the right place if WriteReport writes the
  // terminating zero itself.
  std::vector<char> text(4096, 'x');
  // The result is the length of the text without its terminating zero.
  EXPECT_EQ(r->WriteReport(text.data(), uint32_t(text.size())), expected.size());
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(std::string(text.data()), expected);
  char small[20];
  memset(small, 'x', sizeof small);
  // The array has 20 bytes but the call is told 16: it may write 15 characters and a zero at index
  // 15. The result is still the full length, so a host can see that the text was cut.
  EXPECT_EQ(r->WriteReport(small, 16), expected.size());
  EXPECT_EQ(std::string(small), expected.substr(0, 15));
  // The first byte past the size given must be untouched.
  EXPECT_EQ(small[16], 'x');
  // A null buffer of size 0 is a query for the length. A host then allocates that many bytes plus
  // one for the terminating zero.
  EXPECT_EQ(r->WriteReport(nullptr, 0), expected.size());
  r->Release();
}

TEST_F(Library, CreateInstanceRefusesUnknownIdsAndNullOut) {
  for (uint32_t id : {0u, 1u, 0x35002u, 0x35103u, 0x9877u, 0xFFFFFFFFu}) {
    // Starts as a non-null value, so finding null afterwards proves that the failing call cleared
    // the output. A host that ignores the result then holds null and not a stray pointer.
    void* p = reinterpret_cast<void*>(1);
    SetLastError(0);
    EXPECT_FALSE(create_(id, &p));
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(p, nullptr);
  }
  SetLastError(0);
  // A valid id this time, so the refusal can only come from the missing output pointer.
  EXPECT_FALSE(create_(IID_IHalvexDevice, nullptr));
  EXPECT_EQ(GetLastError(), 87u);
}

TEST_F(Library, EnumeratorListsNoReceiversWithoutCards) {
  auto* e = Make<IHalvexDeviceEnumerator>(IID_IHalvexDeviceEnumerator);
  ASSERT_NE(e, nullptr);
  // Asked without a call to Enumerate before it; the answer is an empty list and not an error.
  EXPECT_EQ(e->GetCount(), 0u);
  HalvexDeviceInfo info;
  // With a count of 0 even index 0 is out of range, which is reported as 87, an invalid parameter.
  EXPECT_FALSE(e->GetDeviceInfo(0, &info, sizeof info));
  EXPECT_EQ(GetLastError(), 87u);
  e->Release();
  auto* c = Make<ICohHalvexDeviceSetEnumerator>(IID_ICohHalvexDeviceSetEnumerator);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetCount(), 0u);
  c->Release();
}

TEST_F(Library, OpenFirstAvailableWithoutCardsFailsWithFileNotFound) {
  auto* d = Make<IHalvexDevice>(IID_IHalvexDevice);
  // Unlike a null path, which opens the simulated receiver, this value asks for a real card. With
  // none present the open fails with 2, ERROR_FILE_NOT_FOUND, and does not fall back to the
  // simulation.
  EXPECT_FALSE(d->Open(HALVEX_FIRST_AVAILABLE_DEVICE));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_FALSE(d->IsOpen());
  d->Release();
}

// Collects what the simulated receiver delivers.
class Collector : public IHalvexDeviceCallback {
 public:
  // Runs while the test body waits or sleeps, so the fields are written under m. Apart from the
  // block counter, each value describes the latest block and replaces that of the one before.
  void Halvex_IFCallback(IHalvexDevice*, const int16_t* buffer, uint32_t count, uint16_t peak,
                         uint32_t rate) override {
    std::lock_guard<std::mutex> g(m);
    ifBlocks++;
    ifCount = count;
    ifPeak = peak;
    ifRate = rate;
    // Starts at 0, so this is the highest positive sample of the block; negative ones do not
    // count.
    int16_t mx = 0;
    for (uint32_t i = 0; i < count; ++i) mx = std::max<int16_t>(mx, buffer[i]);
    ifMax = mx;
    SetEvent(ifEvent);
  }
  // The count is in pairs, so the buffer holds twice as many values. The smallest and largest
  // block are both kept: when they are equal, all blocks seen had one length.
  void Halvex_DDC1StreamCallback(IHalvexDevice*, const void* buffer, uint32_t count, uint32_t bits) override {
    std::lock_guard<std::mutex> g(m);
    ddc1Pairs += count;
    ddc1Bits = bits;
    ddc1Smallest = std::min(ddc1Smallest, count);
    ddc1Largest = std::max(ddc1Largest, count);
    // Compared with at least, because the target need not fall on a block boundary: with blocks of
    // 500 a target of 700 is met at 1000. A target of 0 switches the signal off.
    if (ddc1Target && ddc1Pairs >= ddc1Target) SetEvent(ddc1Event);
    // Samples are kept until the requested number is reached and the rest of the block is dropped,
    // so the record has an exact length. Both widths are scaled to the range -1 to 1, by 2^31 or
    // 2^15.
    if (keep.size() < keepPairs * 2) {
      for (uint32_t i = 0; i < count * 2 && keep.size() < keepPairs * 2; ++i)
        keep.push_back(bits == 32 ? static_cast<const int32_t*>(buffer)[i] / 2147483648.0
                                  : static_cast<const int16_t*>(buffer)[i] / 32768.0);
    }
  }
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) override { return FALSE; }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t) override {}
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t, float,
                                             float) override {}
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t, uint32_t, const float*, uint32_t) override {}
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float*, uint32_t) override { return FALSE; }

  // Guards the counters and the record below. A test must not hold it while it stops a stream,
  // since the callback may be waiting for it.
  std::mutex m;
  // Auto-reset, so one wait uses up one signal; ddc1Event is manual-reset and has to be cleared by
  // the test.
  HANDLE ifEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  int ifBlocks = 0;
  uint32_t ifCount = 0, ifRate = 0;
  uint16_t ifPeak = 0;
  int16_t ifMax = 0;
  uint64_t ddc1Pairs = 0;
  uint32_t ddc1Bits = 0;
  uint32_t ddc1Smallest = UINT32_MAX, ddc1Largest = 0;  // block sizes seen
  uint64_t ddc1Target = 0;                               // pairs that set ddc1Event; 0: none
  HANDLE ddc1Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Zero keeps nothing, which spares the tests that only count from storing samples.
  size_t keepPairs = 0;
  std::vector<double> keep;
};

// Gives each test an opened and powered simulated receiver that reports to sink. No stream runs
// yet, so a test can set up the collector first.
class Demo : public Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    device = Make<IHalvexDevice>(IID_IHalvexDevice);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Open(nullptr));
    // Installed before any stream is started, so the first block is not missed.
    device->SetCallback(&sink);
    ASSERT_TRUE(device->SetPower(1));
  }
  void TearDown() override {
    // Null when the setup failed before the device was made, since TearDown runs in that case too.
    if (device) {
      // The callback is removed before the device is released, because the library only borrows
      // sink, which is destroyed with the fixture.
      device->SetCallback(nullptr);
      device->Release();
    }
  }
  IHalvexDevice* device = nullptr;
  Collector sink;
};

TEST_F(Demo, OpenWithoutPathGivesTheSimulatedReceiver) {
  HalvexDeviceInfo info;
  ASSERT_TRUE(device->GetDeviceInfo(&info, sizeof info));
  // The serial is six characters long, the last two being spaces; they are part of the text a host
  // compares.
  EXPECT_STREQ(info.SerialNumber, "DEMO  ");
  EXPECT_EQ(info.DevicePath[0], 0);
  EXPECT_EQ(info.ChannelCount, 3u);
  EXPECT_EQ(info.DDCTypeCount, 33u);
  EXPECT_TRUE(device->IsDeviceConnected());
}

TEST_F(Demo, IFCallbackDeliversFullBlocksAtTheAdcRate) {
  ASSERT_TRUE(device->StartIF(20));
  ASSERT_EQ(WaitForSingleObject(sink.ifEvent, 5000), WAIT_OBJECT_0);
  // The stream is stopped before the lock is taken. With m held here, a stop that waits for its
  // callback would hang, as that callback waits for m. After the stop the fields no longer change.
  ASSERT_TRUE(device->StopIF());
  std::lock_guard<std::mutex> g(sink.m);
  EXPECT_EQ(sink.ifCount, 65536u);
  EXPECT_EQ(sink.ifPeak, 1000u);
  EXPECT_EQ(sink.ifRate, 100000000u);
  // 127 + 511 + 127 of carriers plus at most 7 of noise.
  EXPECT_GT(sink.ifMax, 700);
  // The upper bound is 127 + 511 + 127 = 765 for the carriers plus 7 for the noise, 772 in all.
  // The lower bound asks for less, as the samples need not hit all three crests at the same
  // moment.
  EXPECT_LE(sink.ifMax, 772);
}

// The DDC1 stream of a few types: blocks of one length, at least the one
// asked for, in the type's bit width, and never more pairs than the type's
// rate gives for the time since the start, a bound a stream paced ahead of
// its rate crosses and a busy machine (which only delays blocks) cannot. That the pacing delivers
// exactly the elapsed samples is pinned under a driven clock in the driver's
// own tests; the rate on this machine is a figure of bench_streams.
TEST_F(Demo, DDC1BlocksArriveInTheTypesSizeAndWidthNeverAheadOfItsRate) {
  struct Case {
    // The narrow types deliver 32-bit values and the fast one 16-bit values, so both widths are
    // covered.
    uint32_t type, rate, bits;
  } cases[] = {{0, 25000, 32}, {10, 250000, 32}, {22, 4000000, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(device->SetDDC1(c.type));
    {
      // The collector still holds the figures of the case before. They are reset while no stream
      // runs, and in particular the smallest block has to go back to the maximum, or a 500-pair
      // block would spoil the next case.
      std::lock_guard<std::mutex> g(sink.m);
      sink.ddc1Pairs = 0;
      sink.ddc1Smallest = UINT32_MAX;
      sink.ddc1Largest = 0;
      sink.ddc1Target = c.rate / 2;  // half a second of the stream
      // Manual-reset, so a signal left from the last case would end the next wait at once.
      ResetEvent(sink.ddc1Event);
    }
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    // Read before the start, while the end time is read after the pairs were counted. The measured
    // time therefore covers more than the stream needed, so a delay can loosen the bound but not
    // break it.
    QueryPerformanceCounter(&t0);
    // A fiftieth of the rate is 20 ms of stream: 500, 5000 and 80000 pairs for the three cases.
    ASSERT_TRUE(device->StartDDC1(c.rate / 50));
    // A hang guard: half a second of stream, given a minute.
    const DWORD waited = WaitForSingleObject(sink.ddc1Event, 60000);
    uint64_t pairs;
    {
      std::lock_guard<std::mutex> g(sink.m);
      pairs = sink.ddc1Pairs;
      // No further signal is wanted, as blocks go on arriving until the stop.
      sink.ddc1Target = 0;
      EXPECT_EQ(sink.ddc1Bits, c.bits);
      // Full blocks, all of one length: the one asked for, as the library
      // rounds it.
      EXPECT_GE(sink.ddc1Smallest, c.rate / 50);
      EXPECT_EQ(sink.ddc1Largest, sink.ddc1Smallest);
    }
    QueryPerformanceCounter(&t1);
    // The stop comes before the check of the wait, since a failed ASSERT leaves the test at once
    // and would skip it. The lock was released above for the same reason as in the IF test.
    ASSERT_TRUE(device->StopDDC1());
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the stream delivered " << pairs << " pairs";
    const double seconds = double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart);
    // For type 0 the wait ends at 12500 pairs or a little more. These pass if at least 12499 /
    // 25000 = 0.49996 seconds went by; the one extra pair allows for the sample at time zero.
    EXPECT_LE(double(pairs), c.rate * seconds + 1.0) << "not ahead of the type's rate";
  }
}

TEST_F(Demo, DDC1SpectrumShowsTheThreeCarriersAtType0) {
  const size_t n = 25000;  // one second at 25000 pairs per second: 1 Hz bins
  {
    std::lock_guard<std::mutex> g(sink.m);
    // Set before the start, so the record begins with the first block. The type is not set in this
    // test: the calculation relies on a newly opened device delivering 25000 pairs per second.
    sink.keepPairs = n;
  }
  // Tuned to the middle carrier, which therefore appears at 0 Hz with the other two at -1000 and
  // 1000 Hz.
  ASSERT_TRUE(device->SetDDC1Frequency(15000000));
  ASSERT_TRUE(device->StartDDC1(1000));
  // Up to 100 waits of 50 ms, five seconds for one second of stream. The lock is taken after each
  // sleep and dropped before the next, so the callback is not held up.
  for (int i = 0; i < 100; ++i) {
    Sleep(50);
    std::lock_guard<std::mutex> g(sink.m);
    if (sink.keep.size() >= n * 2) break;
  }
  ASSERT_TRUE(device->StopDDC1());
  std::lock_guard<std::mutex> g(sink.m);
  // Exact, because the collector cuts the last block at the limit. Fewer values mean that the
  // stream was too slow or stopped.
  ASSERT_EQ(sink.keep.size(), n * 2);
  // Amplitude of the tone at `hz` by correlation over the whole record.
  auto amplitude = [&](double hz) {
    // Turns the record back by the frequency asked for and averages it. A tone at that frequency
    // stands still and adds up to its amplitude; one that is a whole number of hertz away makes
    // full turns within the second and cancels out.
    std::complex<double> acc = 0;
    for (size_t k = 0; k < n; ++k) {
      double w = -2 * M_PI * hz * double(k) / 25000.0;
      // Pair k lies at 2k and 2k + 1, taken as the real and the imaginary part.
      acc += std::complex<double>(sink.keep[2 * k], sink.keep[2 * k + 1]) * std::polar(1.0, w);
    }
    return std::abs(acc) / double(n);
  };
  // 127 / 32768 is close to 1/256 and 511 / 32768 close to 1/64, the carrier heights of the IF
  // test as fractions of 16-bit full scale. The tolerance is about an eighth of the smaller one.
  EXPECT_NEAR(amplitude(-1000), 1.0 / 256, 0.0005);
  EXPECT_NEAR(amplitude(0), 1.0 / 64, 0.0005);
  EXPECT_NEAR(amplitude(1000), 1.0 / 256, 0.0005);
  // Two frequencies without a carrier, both whole hertz, so the carriers cancel and mainly noise
  // is left. The limit is about a twentieth of a side carrier.
  EXPECT_LT(amplitude(500), 0.0002);
  EXPECT_LT(amplitude(3000), 0.0002);
}

}  // namespace

// The demodulator's parameter, state and sideband codes come from the
// public header alone, with the values the device understands.
TEST_F(Demo, DemodulatorCodesOfThePublicHeaderReachTheChannel) {
  // Checked when compiling: a host has these numbers built in, so a changed value must stop the
  // build here and not surface as a wrong parameter at run time.
  static_assert(DEMODULATOR_PARAM_AMS_SIDEBAND == 1 && DEMODULATOR_PARAM_AMS_RANGES == 2 &&
                DEMODULATOR_PARAM_TONE_FREQUENCY == 3 && DEMODULATOR_PARAM_DRM_AUDIO_SERVICE == 4 &&
                DEMODULATOR_PARAM_DRM_DATA_SERVICE == 5 && DEMODULATOR_PARAM_DSB_SIDEBAND == 6 &&
                DEMODULATOR_PARAM_ISB_SIDEBAND == 7);
  static_assert(DEMODULATOR_STATE_AMS_LOCK == 1 && DEMODULATOR_STATE_AMS_CARRIER_OFFSET == 2 &&
                DEMODULATOR_STATE_AM_DEPTH == 3 && DEMODULATOR_STATE_TUNING_ERROR == 4 &&
                DEMODULATOR_STATE_DRM_STATUS == 5 && DEMODULATOR_STATE_FM_DEVIATION == 6 &&
                DEMODULATOR_STATE_DSB_LOCK == 7 && DEMODULATOR_STATE_DSB_CARRIER_OFFSET == 8);
  // The two sidebands are separate bits, and both together are 1 + 2 = 3.
  static_assert(SIDEBAND_LOWER == 1 && SIDEBAND_UPPER == 2 && SIDEBAND_BOTH == 3);
  ASSERT_TRUE(device->SetDemodulatorMode(1, DEMODULATOR_MODE_ISB));
  // Named variables, because the parameter is passed by address and size. The wrong value is 3 + 1
  // = 4, the first one past the valid codes.
  const uint32_t lower = SIDEBAND_LOWER, wrong = SIDEBAND_BOTH + 1;
  ASSERT_TRUE(device->SetDemodulatorParam(1, DEMODULATOR_PARAM_ISB_SIDEBAND, &lower, sizeof lower));
  // Starts at 0, which is no sideband code, so the value compared below must have come from the
  // device.
  uint32_t got = 0;
  ASSERT_TRUE(device->GetDemodulatorParam(1, DEMODULATOR_PARAM_ISB_SIDEBAND, &got, sizeof got));
  EXPECT_EQ(got, uint32_t(SIDEBAND_LOWER));
  // Same size and same parameter as the accepted call, so the refusal with 87 is due to the value
  // alone.
  EXPECT_FALSE(device->SetDemodulatorParam(1, DEMODULATOR_PARAM_ISB_SIDEBAND, &wrong, sizeof wrong));
  EXPECT_EQ(GetLastError(), 87u);
  // Starts at 9, so the 0 checked below was written by the call. Asking for the lock in another
  // mode succeeds and reports no lock; it is not an error.
  uint32_t lock = 9;
  ASSERT_TRUE(device->GetDemodulatorState(1, DEMODULATOR_STATE_DSB_LOCK, &lock, sizeof lock));
  EXPECT_EQ(lock, 0u);  // not in DSB mode
}
