// Library-wide DSP tables of HalvexAPI: the log2 tables the spectrum engines'
// level kernels read, a 1000-step cosine/sine circle, the decibel factor and
// the (empty) table registry. All are written at load and read-only after.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>

namespace halvex::dsp {

inline constexpr uint32_t kLog2TableSize = 513;    // log2(1 + i/512), i = 0 .. 512
inline constexpr uint32_t kCircleTableSize = 1001;  // i = 0 .. 1000, one full turn

extern float Log2TableF32[kLog2TableSize];
extern double Log2TableF64[kLog2TableSize];
extern float CosTable[kCircleTableSize];     // cos(2 pi i / 1000)
extern float SinTable[kCircleTableSize];     // sin(2 pi i / 1000)
extern float NegSinTable[kCircleTableSize];  // -sin(2 pi i / 1000)

// 10 log10 2 in single precision: decibels per doubling of power. Set during
// static initialisation, before the library entry runs.
extern float LevelFactor;

// Fills the five tables; called once by the library entry at process attach.
void InitDspTables();

// Six ordered maps of 16-byte entries and a critical section beside them.
// Nothing in the library inserts, looks up or takes the lock; the registry is
// only built at load and released at unload.
using FFTTableMap = std::map<uint64_t, uint64_t>;
struct FFTTableRegistryState {
  FFTTableMap* Maps[6];
  CRITICAL_SECTION Lock;
  bool Ready;
};
extern FFTTableRegistryState FFTTableRegistry;

// Creates the six maps in order, then the critical section. Throws
// std::bad_alloc (after freeing the maps already made) when memory runs out.
// Calling it again while the registry exists does nothing.
void InitFFTTableRegistry();
// Deletes the critical section, then clears and frees the maps from the
// sixth back to the first. Does nothing when the registry does not exist.
void FreeFFTTableRegistry();

}  // namespace halvex::dsp
