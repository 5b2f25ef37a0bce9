// The library's kernel tables as the load-time initialisers leave them: for
// every processor level the initialisers can be forced to, no table holds
// an empty entry, and the device table's AGC is the variant of its ladder.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cpufeatures.h"
#include "ddc2nb.h"
#include "demodulatorkernels.h"
#include "devicekernels.h"
#include "fft.h"
#include "fir_f32.h"
#include "fir_f32_2ch.h"
#include "kerneltables.h"
#include "oscillator.h"

using namespace halvex;
using dsp::KernelLevel;

namespace {

// The feature word of a processor that has exactly the features of `level`
// (and those of every level below it).
uint32_t WordFor(KernelLevel level) {
  using namespace dsp;
  const uint32_t steps[] = {0,
                            CPU_FEATURE_MMX | CPU_FEATURE_SSE,
                            CPU_FEATURE_SSE2,
                            CPU_FEATURE_SSE3,
                            CPU_FEATURE_AVX,
                            CPU_FEATURE_FMA};
  uint32_t w = 0;
  for (int i = 0; i <= static_cast<int>(level); ++i) w |= steps[i];
  return w;
}

// A table of function pointers read entry by entry (its size must be a
// whole number of pointers).
template <class Table>
std::vector<uintptr_t> Entries(const Table& t) {
  static_assert(sizeof(Table) % sizeof(uintptr_t) == 0);
  std::vector<uintptr_t> e(sizeof(Table) / sizeof(uintptr_t));
  memcpy(e.data(), &t, sizeof(Table));
  return e;
}

class KernelTables : public ::testing::TestWithParam<KernelLevel> {
 protected:
  static void TearDownTestSuite() { InitKernelTables(dsp::GetCpuFeatures()); }
};

TEST_P(KernelTables, EveryEntryOfEveryTableIsFilled) {
  const KernelLevel level = GetParam();
  const uint32_t word = WordFor(level);
  ASSERT_EQ(dsp::SelectKernelLevel(word, {level, KernelLevel::Generic}), level);
  InitKernelTables(word);
  struct Table {
    const char* Name;
    std::vector<uintptr_t> Entries;
  } tables[] = {
      {"FIR_F32KernelTable", Entries(dsp::FIR_F32KernelTable)},
      {"FIR_F32_2CHKernelTable", Entries(dsp::FIR_F32_2CHKernelTable)},
      {"FFTKernelsF32", Entries(dsp::FFTKernelsF32)},
      {"FFTKernelsF64", Entries(dsp::FFTKernelsF64)},
      {"Oscillator", {reinterpret_cast<uintptr_t>(dsp::OscillatorMixKernel),
                      reinterpret_cast<uintptr_t>(dsp::OscillatorToneKernel),
                      reinterpret_cast<uintptr_t>(dsp::OscillatorMixToKernel)}},
      {"DeviceKernels", Entries(DeviceKernels)},
      {"DemodulatorKernelTable", Entries(DemodulatorKernelTable)},
  };
  EXPECT_EQ(tables[5].Entries.size(), 6u);
  EXPECT_EQ(tables[6].Entries.size(), kDemodulatorKernelCount);
  for (const Table& t : tables)
    for (size_t i = 0; i < t.Entries.size(); ++i)
      EXPECT_NE(t.Entries[i], 0u) << t.Name << " entry " << i << " at " << dsp::KernelLevelName(level);
  // The intake's mixing copy runs at the level of the in-place mixers.
  EXPECT_EQ(dsp::OscillatorMixToKernel, dsp::OscillatorKernelsForWord(word).MixTo);
  EXPECT_EQ(dsp::OscillatorMixKernel, dsp::OscillatorKernelsForWord(word).Mix);
  // The AGC's ladder: the VEX-encoded loop from AVX up, else the generic one.
  EXPECT_EQ(DeviceKernels.RunAGC, level >= KernelLevel::AVX ? RunAGC_AVX : RunAGC_Generic);
}

INSTANTIATE_TEST_SUITE_P(ForcedLevel, KernelTables,
                         ::testing::Values(KernelLevel::Generic, KernelLevel::SSE, KernelLevel::SSE2,
                                           KernelLevel::SSE3, KernelLevel::AVX, KernelLevel::AVX_FMA),
                         [](const ::testing::TestParamInfo<KernelLevel>& i) {
                           return std::string(dsp::KernelLevelName(i.param));
                         });

}  // namespace
