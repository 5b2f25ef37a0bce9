// "ruzodu.dll" as the program sees it: the entry by name, the ids it knows
// and refuses, reference counting, and the slot layout of its interfaces.
#include "ruzodu_testing.h"

using namespace ruzodu_test;

namespace {

// The first list holds every id that CreateInstance has a case for, the second some that must fall
// to its default branch. A new object needs its id added to the first list.
TEST(RuzOduLibrary, CreatesEveryKnownObjectAndRefusesOthers) {
  makerdll_test::ExpectEntryMakesOnly(CreateInstanceEntry(),
                                      {RUZODU_ID_FFT, RUZODU_ID_FFT_PRECISE, RUZODU_ID_FILTER_REAL,
                                       RUZODU_ID_FILTER_IQ, RUZODU_ID_VOICE_DETECTOR, RUZODU_ID_AUDIO_ANALYZER},
                                      {0u, 3u, 0x10002u, 0x40001u, 0x7601u});
}

// Wraps the arguments in braces, so that each interface's slots pass as one list in the order
// written.
#define RUZODU_SLOTS(...) makerdll_test::ExpectSlotsInOrder({__VA_ARGS__})

// The program calls these objects through their vtables, so a method's position is part of the
// binary contract. Inserting, removing or reordering a virtual method shifts the ones after it,
// and a caller built for the old layout would land in the wrong method. The lists give the order
// that must hold, with AddRef and Release leading each interface.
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
  using makerdll_test::SlotCount;
  // The counts catch what the order check cannot: a method appended after the last one listed.
  // Each number equals the length of that interface's list above.
  EXPECT_EQ(SlotCount<IRuzOduFFT>(), 12u);
  EXPECT_EQ(SlotCount<IRuzOduFilter>(), 15u);
  EXPECT_EQ(SlotCount<IRuzOduVoiceDetector>(), 5u);
  EXPECT_EQ(SlotCount<IRuzOduAudioAnalyzer>(), 6u);
}

}  // namespace
