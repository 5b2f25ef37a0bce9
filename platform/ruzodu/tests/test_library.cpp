// "ruzodu.dll" as the program sees it: the entry by name, the ids it knows
// and refuses, reference counting, and the slot layout of its interfaces.
#include "ruzodu_testing.h"

using namespace ruzodu_test;

namespace {

TEST(RuzOduLibrary, CreatesEveryKnownObjectAndRefusesOthers) {
  auto create = CreateInstanceEntry();
  ASSERT_NE(create, nullptr);
  for (uint32_t id : {RUZODU_ID_FFT, RUZODU_ID_FFT_PRECISE, RUZODU_ID_FILTER_REAL, RUZODU_ID_FILTER_IQ,
                      RUZODU_ID_VOICE_DETECTOR, RUZODU_ID_AUDIO_ANALYZER}) {
    void* object = nullptr;
    SetLastError(1234);
    ASSERT_TRUE(create(id, &object)) << id;
    EXPECT_EQ(GetLastError(), 0u);
    ASSERT_NE(object, nullptr);
    // Every interface has AddRef and Release in slots 0 and 1.
    auto* o = static_cast<IRuzOduVoiceDetector*>(object);
    EXPECT_EQ(o->AddRef(), 2u);
    EXPECT_EQ(o->Release(), 1u);
    EXPECT_EQ(o->Release(), 0u);
  }
  for (uint32_t id : {0u, 3u, 0x10002u, 0x40001u, 0x7601u}) {
    void* object = &create;
    EXPECT_FALSE(create(id, &object)) << id;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_FALSE(create(RUZODU_ID_FFT, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

#define RUZODU_SLOTS(...) ExpectSlotsInOrder({__VA_ARGS__})
void ExpectSlotsInOrder(std::initializer_list<size_t> slots) {
  size_t i = 0;
  for (size_t s : slots) EXPECT_EQ(s, i++);
}

TEST(RuzOduLibrary, EverySlotKeepsItsNumber) {
  RUZODU_SLOTS(SlotOf(&IRuzOduFFT::AddRef), SlotOf(&IRuzOduFFT::Release), SlotOf(&IRuzOduFFT::SpectrumFromInt16),
               SlotOf(&IRuzOduFFT::SpectrumFromInt16IQ), SlotOf(&IRuzOduFFT::SpectrumFromInt32),
               SlotOf(&IRuzOduFFT::SpectrumFromInt32IQ), SlotOf(&IRuzOduFFT::SpectrumFromFloat),
               SlotOf(&IRuzOduFFT::SpectrumFromFloatIQ), SlotOf(&IRuzOduFFT::SetFloorLevel),
               SlotOf(&IRuzOduFFT::GetSize), SlotOf(&IRuzOduFFT::SetSize), SlotOf(&IRuzOduFFT::SetWindow));
  RUZODU_SLOTS(SlotOf(&IRuzOduFilter::AddRef), SlotOf(&IRuzOduFilter::Release),
               SlotOf(&IRuzOduFilter::SetSampleRate), SlotOf(&IRuzOduFilter::GetSampleRate),
               SlotOf(&IRuzOduFilter::SetRatio), SlotOf(&IRuzOduFilter::GetRatio),
               SlotOf(&IRuzOduFilter::GetOutputRate), SlotOf(&IRuzOduFilter::SetLength),
               SlotOf(&IRuzOduFilter::SetType), SlotOf(&IRuzOduFilter::SetHighCutoff),
               SlotOf(&IRuzOduFilter::SetLowCutoff), SlotOf(&IRuzOduFilter::SetOutputScale),
               SlotOf(&IRuzOduFilter::SetWindow), SlotOf(&IRuzOduFilter::Process),
               SlotOf(&IRuzOduFilter::ProcessInt16));
  RUZODU_SLOTS(SlotOf(&IRuzOduVoiceDetector::AddRef), SlotOf(&IRuzOduVoiceDetector::Release),
               SlotOf(&IRuzOduVoiceDetector::SetSampleRate), SlotOf(&IRuzOduVoiceDetector::Process),
               SlotOf(&IRuzOduVoiceDetector::GetLevel));
  RUZODU_SLOTS(SlotOf(&IRuzOduAudioAnalyzer::AddRef), SlotOf(&IRuzOduAudioAnalyzer::Release),
               SlotOf(&IRuzOduAudioAnalyzer::SetSampleRate), SlotOf(&IRuzOduAudioAnalyzer::Process),
               SlotOf(&IRuzOduAudioAnalyzer::GetFirstMeasure), SlotOf(&IRuzOduAudioAnalyzer::GetSecondMeasure));
}

}  // namespace
