// The frequency-axis arithmetic the spectrum scopes and the waterfall share:
// the 1-2-5 label step and the unit prefix with the decimals a step needs.
#pragma once

#include <cstdint>

// The 1-2-5 step of at least span / (pixels / minSpacing).
int64_t GetAxisStep(unsigned pixels, int64_t span, unsigned minSpacing);
// The unit of a frequency axis whose largest label is `largest` Hz (G, M
// or k strictly above 1e9, 1e6, 1e3; the prefix has its leading blank) and
// the decimals its labels need at that step.
struct TmyAxisUnit {
  int64_t divisor;
  const char* prefix;
  int decimals;
};
TmyAxisUnit GetAxisUnit(int64_t largest, int64_t step);
