// Processor feature word and kernel-variant selection for HalvexAPI.
// The word is read once at library load; every kernel table's initialiser
// picks its variant level from it with SelectKernelLevel and its own ladder.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace halvex::dsp {

enum CpuFeature : uint32_t {
  CPU_FEATURE_MMX = 0x0001,
  CPU_FEATURE_SSE = 0x0002,
  CPU_FEATURE_SSE2 = 0x0004,
  CPU_FEATURE_SSE3 = 0x0008,
  CPU_FEATURE_SSSE3 = 0x0010,
  CPU_FEATURE_SSE41 = 0x0020,
  CPU_FEATURE_SSE42 = 0x0040,
  CPU_FEATURE_AVX = 0x0080,
  CPU_FEATURE_3DNOW = 0x0100,
  CPU_FEATURE_MMXEXT = 0x0200,
  CPU_FEATURE_3DNOWEXT = 0x0400,
  CPU_FEATURE_SSE4A = 0x0800,
  CPU_FEATURE_AVX2 = 0x1000,
  CPU_FEATURE_FMA = 0x2000,
};

// Variant levels, least capable first.
enum class KernelLevel : uint8_t { Generic, SSE, SSE2, SSE3, AVX, AVX_FMA };

const char* KernelLevelName(KernelLevel level);

// True when the feature word meets the level's condition.
bool LevelAvailable(uint32_t features, KernelLevel level);

// A ladder lists a table's levels, most capable first, ending in Generic.
using KernelLadder = std::initializer_list<KernelLevel>;

// The first level of the ladder whose condition holds; Generic when none.
KernelLevel SelectKernelLevel(uint32_t features, KernelLadder ladder);

// The ladders of the library's kernel tables.
inline constexpr KernelLadder kLadderFirF32 = {KernelLevel::AVX_FMA, KernelLevel::AVX, KernelLevel::SSE3,
                                               KernelLevel::SSE, KernelLevel::Generic};
inline constexpr KernelLadder kLadderFirF32_2CH = kLadderFirF32;
inline constexpr KernelLadder kLadderFftF32 = {KernelLevel::AVX, KernelLevel::SSE3, KernelLevel::SSE2,
                                               KernelLevel::SSE, KernelLevel::Generic};
inline constexpr KernelLadder kLadderFftF64 = {KernelLevel::AVX, KernelLevel::SSE3, KernelLevel::SSE2,
                                               KernelLevel::Generic};
inline constexpr KernelLadder kLadderDevice = kLadderFftF32;
inline constexpr KernelLadder kLadderDemodulator = kLadderFirF32;
inline constexpr KernelLadder kLadderOscillator = {KernelLevel::AVX, KernelLevel::SSE2, KernelLevel::Generic};

// The source of CPUID and XGETBV results, so that the detection rules can be
// run against recorded processors as well as the live one.
struct CpuidRegs {
  uint32_t eax, ebx, ecx, edx;
};
class CpuidSource {
 public:
  virtual ~CpuidSource() = default;
  virtual CpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf) const = 0;
  virtual uint64_t Xgetbv(uint32_t index) const = 0;
};

// The feature word of the processor that the source describes.
uint32_t ComputeCpuFeatures(const CpuidSource& source);

// True when the CPUID instruction executes on this processor.
bool HasCpuid();

// The feature word of this processor and operating system.
uint32_t GetCpuFeatures();

}  // namespace halvex::dsp
