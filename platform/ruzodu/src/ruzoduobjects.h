// Private to "ruzodu.dll": the factories that CreateInstance calls, and the
// shared helpers of the maker's DLL stand-ins.
#pragma once
#define RUZODU_BUILDING
#include "makerdll.h"
#include "ruzodu.h"

namespace ruzodu {

using makerdll::Fail;
using makerdll::MakeReady;
using makerdll::Succeed;
using makerdll::TRefCounted;

// Factories; null when memory runs out.
IRuzOduFFT* NewFFT(bool precise);
IRuzOduFilter* NewFilter(bool iq);
IRuzOduVoiceDetector* NewVoiceDetector();
IRuzOduAudioAnalyzer* NewAudioAnalyzer();

}  // namespace ruzodu
