// Control-word tables of the two DDC engines and the stream configuration
// record; the coefficient sets come from the generated data file.
#include "ddcengine.h"

#include <string.h>

namespace halvex {

const HalvexEngineRow HalvexEngine0Table[kEngine0Types] = {
    {{0x0011, 0x0FC8, 0x0F40, 0x04A0, 456}},  // 0
    {{0x0011, 0x0FC8, 0x0C28, 0x04C8, 456}},  // 1
    {{0x0011, 0x0FC8, 0x0C28, 0x04A0, 456}},  // 2
    {{0x0011, 0x0FC8, 0x0F40, 0x0350, 296}},  // 3
    {{0x0011, 0x0FC8, 0x0F40, 0x0340, 236}},  // 4
    {{0x0011, 0x0FC8, 0x0C28, 0x0350, 296}},  // 5
    {{0x0011, 0x0FC8, 0x0C28, 0x0240, 236}},  // 6
    {{0x0011, 0x0FC8, 0x0A20, 0x0340, 236}},  // 7
    {{0x0011, 0x0FC8, 0x0C28, 0x0228, 148}},  // 8
    {{0x0011, 0x0B50, 0x0C28, 0x0350, 296}},  // 9
    {{0x0011, 0x0B50, 0x0A20, 0x0350, 296}},  // 10
    {{0x0011, 0x0B50, 0x0A20, 0x0340, 236}},  // 11
    {{0x0011, 0x0828, 0x0C28, 0x0350, 296}},  // 12
    {{0x0011, 0x0828, 0x0A20, 0x0350, 296}},  // 13
    {{0x0011, 0x0720, 0x0A20, 0x0350, 296}},  // 14
    {{0x0011, 0x0828, 0x0C28, 0x0228, 148}},  // 15
    {{0x0011, 0x0410, 0x0C28, 0x0350, 296}},  // 16
    {{0x0011, 0x0001, 0x1040, 0x0350, 296}},  // 17
    {{0x0011, 0x0001, 0x0E30, 0x0350, 196}},  // 18
    {{0x0011, 0x0001, 0x0D28, 0x0350, 296}},  // 19
    {{0x0011, 0x0001, 0x1040, 0x0228, 148}},  // 20
    {{0x0011, 0x0001, 0x0E30, 0x0228, 96}},   // 21
    {{0x0001, 0x0001, 0x0D28, 0x0228, 148}},  // 22
    {{0x0001, 0x0001, 0x0B20, 0x0228, 148}},  // 23
};

const HalvexEngineRow HalvexEngine1Table[kEngine1Types] = {
    {{0x0011, 0x0001, 0x0C28, 0x0350, 240}},  // 19
    {{0x0011, 0x0001, 0x0C28, 0x0240, 216}},  // 20
    {{0x0011, 0x0001, 0x0C28, 0x0230, 120}},  // 21
    {{0x0001, 0x0001, 0x0C28, 0x0228, 120}},  // 22
    {{0x0001, 0x0001, 0x0510, 0x0350, 240}},  // 23
    {{0x0001, 0x0001, 0x0510, 0x0340, 204}},  // 24
    {{0x0001, 0x0001, 0x0001, 0x0360, 240}},  // 25
    {{0x0001, 0x0001, 0x0001, 0x0350, 240}},  // 26
    {{0x0001, 0x0001, 0x0001, 0x0340, 192}},  // 27
    {{0x0001, 0x0001, 0x0001, 0x0230, 144}},  // 28
    {{0x0001, 0x0001, 0x0001, 0x0228, 120}},  // 29
    {{0x0001, 0x0001, 0x0001, 0x0220, 96}},   // 30
    {{0x0001, 0x0001, 0x0001, 0x0118, 60}},   // 31
    {{0x0001, 0x0001, 0x0001, 0x2128, 60}},   // 32
};

#include "ddccoefficients.inc"

const HalvexEngineRow* EngineRow(uint32_t engine, uint32_t t) {
  if (engine == 0) return t < kEngine0FirstType + kEngine0Types ? &HalvexEngine0Table[t - kEngine0FirstType] : nullptr;
  if (engine == 1 && t >= kEngine1FirstType && t < kEngine1FirstType + kEngine1Types)
    return &HalvexEngine1Table[t - kEngine1FirstType];
  return nullptr;
}

const int32_t* EngineCoefficients(uint32_t engine, uint32_t t) {
  if (!EngineRow(engine, t)) return nullptr;
  return engine == 0 ? HalvexEngine0Coefficients[t - kEngine0FirstType] : HalvexEngine1Coefficients[t - kEngine1FirstType];
}

uint32_t EngineCoefficientCount(uint32_t engine, uint32_t t) {
  const HalvexEngineRow* row = EngineRow(engine, t);
  if (!row) return 0;
  // Engine 0 holds half of its symmetric filter; engine 1 all of it, both
  // phases when the final stage interpolates.
  if (engine == 0) return row->Words[4] / 2u;
  return ((row->Words[3] >> 13) + 1u) * row->Words[4];
}

bool BuildStreamConfig(uint32_t engine, uint32_t t, uint16_t word0Or, uint32_t byteRate, uint32_t frequencyWord,
                       uint32_t phaseWord, HalvexDDCStreamConfig* c) {
  const HalvexEngineRow* row = EngineRow(engine, t);
  if (!row) return false;
  memset(c, 0, sizeof *c);
  c->ByteRate = byteRate;
  c->ControlWord0 = static_cast<uint16_t>(row->Words[0] | word0Or);
  c->ControlWord1 = row->Words[1];
  c->ControlWord2 = row->Words[2];
  c->ControlWord3 = row->Words[3];
  c->ControlWord4 = row->Words[4];
  c->FrequencyWord = frequencyWord;
  c->PhaseWord = phaseWord;
  c->CoefficientCount = EngineCoefficientCount(engine, t);
  const int32_t* set = EngineCoefficients(engine, t);
  for (uint32_t i = 0; i < c->CoefficientCount; ++i)
    c->Coefficients[i] = static_cast<uint32_t>(set[i]) & HALVEX_DDC_COEFFICIENT_MASK;
  return true;
}

}  // namespace halvex
