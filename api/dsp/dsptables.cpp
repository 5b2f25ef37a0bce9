// DSP tables and table registry: computed once at library load.
#include "dsptables.h"

#include <cmath>
#include <new>

namespace halvex::dsp {

float Log2TableF32[kLog2TableSize];
double Log2TableF64[kLog2TableSize];
float CosTable[kCircleTableSize];
float SinTable[kCircleTableSize];
float NegSinTable[kCircleTableSize];

namespace {
float ComputeLevelFactor() { return static_cast<float>(10.0 / (std::log(10.0) / std::log(2.0))); }
}  // namespace

float LevelFactor = ComputeLevelFactor();

FFTTableRegistryState FFTTableRegistry{};

void InitDspTables() {
  // The divisor is ln 2 rounded to float and widened, so that T[512] is
  // ln 2 / that value rather than exactly 1 in double (1.0 in float).
  const double l = static_cast<double>(std::log(2.0f));
  for (uint32_t i = 0; i < 512; ++i) Log2TableF64[i] = std::log(1.0 + i * (1.0 / 512)) / l;
  Log2TableF64[512] = std::log(2.0) * (1.0 / l);
  for (uint32_t i = 0; i < kLog2TableSize; ++i) Log2TableF32[i] = static_cast<float>(Log2TableF64[i]);

  const double pi = 3.14159265358979323846;
  for (uint32_t i = 0; i < kCircleTableSize; ++i) {
    const double x = i * 2.0 * pi * 0.001;
    CosTable[i] = static_cast<float>(std::cos(x));
    SinTable[i] = static_cast<float>(std::sin(x));
    NegSinTable[i] = -SinTable[i];
  }
}

void InitFFTTableRegistry() {
  FFTTableRegistryState& r = FFTTableRegistry;
  if (r.Ready) return;
  int made = 0;
  try {
    for (; made < 6; ++made) r.Maps[made] = new FFTTableMap();
  } catch (const std::bad_alloc&) {
    while (made > 0) {
      --made;
      delete r.Maps[made];
      r.Maps[made] = nullptr;
    }
    throw;
  }
  InitializeCriticalSection(&r.Lock);
  r.Ready = true;
}

void FreeFFTTableRegistry() {
  FFTTableRegistryState& r = FFTTableRegistry;
  if (!r.Ready) return;
  DeleteCriticalSection(&r.Lock);
  for (int i = 5; i >= 0; --i) {
    r.Maps[i]->clear();
    delete r.Maps[i];
    r.Maps[i] = nullptr;
  }
  r.Ready = false;
}

}  // namespace halvex::dsp
