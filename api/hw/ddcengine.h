// The receiver's two DDC engines as the library programs them: the control
// words of every DDC type each engine serves, the coefficient sets of their
// final stages, and the stream configuration record built from them.
#pragma once

#include <stdint.h>

#include "HalvexIoctl.h"

namespace halvex {

// One row of an engine table: the five control words. ControlWord1 to
// ControlWord3 are the three decimating stages (bits 3-7 the factor, bits
// 8-12 the scaling shift, 0x0001 a stage that passes samples through; bit 13
// of ControlWord3 a final stage that also interpolates by 2); ControlWord4 is
// the final filter's tap count (per phase when it interpolates).
struct HalvexEngineRow {
  uint16_t Words[5];
};

constexpr uint32_t kEngine0FirstType = 0, kEngine0Types = 24;   // DDC1 stream 0: types 0 to 23
constexpr uint32_t kEngine1FirstType = 19, kEngine1Types = 14;  // DDC1 stream 1: types 19 to 32
constexpr uint32_t kEngine0SetWords = 228, kEngine1SetWords = 240;
constexpr uint32_t kWidebandEngineType = 23;  // the offload path always runs engine 1's type-23 row

extern const HalvexEngineRow HalvexEngine0Table[kEngine0Types];
extern const HalvexEngineRow HalvexEngine1Table[kEngine1Types];
// Coefficient sets, one per row (generated from the library's FIR design):
// engine 0 holds the first half of its symmetric prototype, outermost tap
// first; engine 1 the whole prototype (type 32's as its even-numbered taps,
// then its odd-numbered ones), zero-padded to the count sent.
extern const int32_t HalvexEngine0Coefficients[kEngine0Types][kEngine0SetWords];
extern const int32_t HalvexEngine1Coefficients[kEngine1Types][kEngine1SetWords];

// Decoded stage of a control word.
inline uint32_t StageFactor(uint16_t word) { return (word >> 3) & 31; }
inline uint32_t StageShift(uint16_t word) { return (word >> 8) & 31; }
inline bool StagePasses(uint16_t word) { return word == 0x0001; }

// The row of `ddcType` on `engine` (0 or 1), or null when the engine does not
// serve that type.
const HalvexEngineRow* EngineRow(uint32_t engine, uint32_t ddcType);
// Its coefficient set, and how many words of it are sent.
const int32_t* EngineCoefficients(uint32_t engine, uint32_t ddcType);
uint32_t EngineCoefficientCount(uint32_t engine, uint32_t ddcType);

// Fills the 1050-byte start record of a DDC1 stream or the offload path:
// the row's words (ControlWord0 ORed with `word0Or`), the coefficients
// masked to 18 bits, the rate and the two words. False for a type the
// engine does not serve.
bool BuildStreamConfig(uint32_t engine, uint32_t ddcType, uint16_t word0Or, uint32_t byteRate, uint32_t frequencyWord,
                       uint32_t phaseWord, HalvexDDCStreamConfig* config);

}  // namespace halvex
