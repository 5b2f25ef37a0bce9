// Feature-word decoding against recorded processors, and the selection rule
// of every kernel table's ladder under forced words.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "cpufeatures.h"

using namespace halvex::dsp;

namespace {

// A processor described by its CPUID leaves; absent leaves read as zero.
class FakeCpu final : public CpuidSource {
 public:
  // CPUID leaf 0 returns the vendor name in the register order EBX, EDX, ECX, so the second group
  // of four characters goes to edx: "GenuineIntel" is stored as "Genu", "ineI", "ntel". The copies
  // read 12 characters without a length check, so vendor must be at least that long. The highest
  // leaf numbers go into EAX of leaves 0 and 0x80000000.
  FakeCpu(const char* vendor, uint32_t maxBasic, uint32_t maxExt = 0x80000001u) {
    CpuidRegs l0{maxBasic, 0, 0, 0};
    std::memcpy(&l0.ebx, vendor + 0, 4);
    std::memcpy(&l0.edx, vendor + 4, 4);
    std::memcpy(&l0.ecx, vendor + 8, 4);
    leaves_[{0, 0}] = l0;
    leaves_[{0x80000000u, 0}] = CpuidRegs{maxExt, 0, 0, 0};
  }
  // Replaces what was stored for this leaf at subleaf 0, with EAX zero. Calling it for leaf 0 or
  // 0x80000000 would therefore wipe the highest-leaf number set by the constructor. Returning the
  // object lets calls be chained.
  FakeCpu& Leaf(uint32_t leaf, uint32_t ebx, uint32_t ecx, uint32_t edx) {
    leaves_[{leaf, 0}] = CpuidRegs{0, ebx, ecx, edx};
    return *this;
  }
  FakeCpu& Xcr0(uint64_t v) {
    xcr0_ = v;
    return *this;
  }
  // The subleaf is part of the key, so a request for an unregistered subleaf also reads as zero.
  // find leaves the map unchanged, which a const method needs; operator[] would insert an entry.
  CpuidRegs Cpuid(uint32_t leaf, uint32_t sub) const override {
    auto it = leaves_.find({leaf, sub});
    return it == leaves_.end() ? CpuidRegs{0, 0, 0, 0} : it->second;
  }
  // The register index is ignored. Without a call to Xcr0 the result is 0, which describes an
  // operating system that has enabled no extended state.
  uint64_t Xgetbv(uint32_t) const override { return xcr0_; }

 private:
  std::map<std::pair<uint32_t, uint32_t>, CpuidRegs> leaves_;
  uint64_t xcr0_ = 0;
};

// The bit number must be below 32, since a wider shift of a 32-bit value is undefined.
constexpr uint32_t B(unsigned bit) { return 1u << bit; }
// Leaf 1 ECX bits that make AVX usable when XCR0 allows it.
constexpr uint32_t kAvxEcx = B(26) | B(27) | B(28);
constexpr uint32_t kSseEdx = B(23) | B(25) | B(26);  // MMX, SSE, SSE2

}  // namespace

TEST(CpuFeatures, BasicLeafBitsMapToTheirFeatures) {
  FakeCpu cpu("GenuineIntel", 1, 0x80000000u);
  // ECX bits 0, 9 and 19 are SSE3, SSSE3 and SSE4.1. The whole word is compared below, so a stray
  // extra feature fails the test as surely as a lost one.
  cpu.Leaf(1, 0, B(0) | B(9) | B(19), kSseEdx);
  EXPECT_EQ(ComputeCpuFeatures(cpu), CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_SSE2 | CPU_FEATURE_SSE3 |
                                         CPU_FEATURE_SSSE3 | CPU_FEATURE_SSE41);
}

TEST(CpuFeatures, HighestBasicLeafZeroGivesEmptyWord) {
  FakeCpu cpu("GenuineIntel", 0);
  // Leaf 1 is filled with ones although leaf 0 reports 0 as the highest leaf. Decoding leaf 1
  // without first checking that limit would give a non-empty word.
  cpu.Leaf(1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(ComputeCpuFeatures(cpu), 0u);
}

// One row of the vendor table: ecx1 is ECX of leaf 1, while extEcx and extEdx belong to leaf
// 0x80000001.
struct VendorCase {
  const char* vendor;
  uint32_t ecx1, extEcx, extEdx;
  uint32_t expected;  // bits among SSE42, MMXEXT, SSE4A, 3DNOW, 3DNOWEXT
};

class VendorRules : public testing::TestWithParam<VendorCase> {};

TEST_P(VendorRules, VendorDecidesTheVendorSpecificBits) {
  const VendorCase& c = GetParam();
  FakeCpu cpu(c.vendor, 1);
  cpu.Leaf(1, 0, c.ecx1, 0).Leaf(0x80000001u, 0, c.extEcx, c.extEdx);
  // SSE4.1 is part of the mask too, so rows with bit 19 show that losing SSE4.2 does not take
  // SSE4.1 with it.
  const uint32_t mask = CPU_FEATURE_SSE42 | CPU_FEATURE_MMXEXT | CPU_FEATURE_SSE4A | CPU_FEATURE_3DNOW |
                        CPU_FEATURE_3DNOWEXT | CPU_FEATURE_SSE41;
  EXPECT_EQ(ComputeCpuFeatures(cpu) & mask, c.expected);
}

// MMXEXT has two source bits in the extended EDX, and the vendor decides which one counts: bit 22
// for AMD and bit 24 for Cyrix. Each vendor is also given the other's bit and must ignore it. Bit
// 6 of the extended ECX yields SSE4A for AMD alone.
INSTANTIATE_TEST_SUITE_P(
    Table, VendorRules,
    testing::Values(
        // SSE4.2 is an Intel-only bit; an AMD part with it keeps SSE4.1 only.
        VendorCase{"GenuineIntel", B(19) | B(20), 0, 0, CPU_FEATURE_SSE41 | CPU_FEATURE_SSE42},
        VendorCase{"AuthenticAMD", B(19) | B(20), 0, 0, CPU_FEATURE_SSE41},
        VendorCase{"AuthenticAMD", 0, B(6), B(22), CPU_FEATURE_SSE4A | CPU_FEATURE_MMXEXT},
        VendorCase{"AuthenticAMD", 0, 0, B(24), 0},
        VendorCase{"CyrixInstead", 0, B(6), B(24), CPU_FEATURE_MMXEXT},
        VendorCase{"CyrixInstead", 0, 0, B(22), 0},
        VendorCase{"GenuineIntel", 0, B(6), B(22) | B(24), 0},
        VendorCase{"SomeOtherCPU", B(20), B(6), B(22) | B(24), 0},
        // 3DNow bits come from any vendor.
        VendorCase{"SomeOtherCPU", 0, 0, B(30) | B(31), CPU_FEATURE_3DNOW | CPU_FEATURE_3DNOWEXT},
        // The vendor string is compared over all 12 characters.
        VendorCase{"GenuineIntex", B(20), 0, 0, 0}));

TEST(CpuFeatures, ExtendedLeafIgnoredWhenNotReported) {
  // The highest extended leaf is 0x80000000, one short of the leaf filled below. Its bits would
  // all count for this vendor, so an empty word proves that the limit was checked.
  FakeCpu cpu("AuthenticAMD", 1, 0x80000000u);
  cpu.Leaf(0x80000001u, 0, B(6), B(22) | B(30) | B(31));
  EXPECT_EQ(ComputeCpuFeatures(cpu), 0u);
}

struct AvxCase {
  const char* what;
  uint32_t maxBasic;
  uint32_t ecx1;
  uint64_t xcr0;
  uint32_t leaf7ebx;
  uint32_t expected;  // among AVX, FMA, AVX2
};

class AvxRules : public testing::TestWithParam<AvxCase> {};

TEST_P(AvxRules, AvxNeedsProcessorAndOperatingSystem) {
  const AvxCase& c = GetParam();
  FakeCpu cpu("GenuineIntel", c.maxBasic);
  // Leaf 7 is registered even in the row whose highest leaf is 6, so there the limit alone must
  // keep AVX2 (EBX bit 5) out.
  cpu.Leaf(1, 0, c.ecx1, 0).Leaf(7, c.leaf7ebx, 0, 0).Xcr0(c.xcr0);
  EXPECT_EQ(ComputeCpuFeatures(cpu) & (CPU_FEATURE_AVX | CPU_FEATURE_FMA | CPU_FEATURE_AVX2), c.expected)
      << c.what;
}

// XCR0 bit 1 stands for SSE state and bit 2 for AVX state, and both are needed: 0x7 has them, 0x3
// lacks the AVX one and 0x4 the SSE one. When AVX is refused, FMA (ECX bit 12) and AVX2 must go
// with it, although their own bits are set.
INSTANTIATE_TEST_SUITE_P(
    Table, AvxRules,
    testing::Values(
        AvxCase{"full support", 7, kAvxEcx | B(12), 0x7, B(5),
                CPU_FEATURE_AVX | CPU_FEATURE_FMA | CPU_FEATURE_AVX2},
        AvxCase{"os without AVX state", 7, kAvxEcx | B(12), 0x3, B(5), 0},
        AvxCase{"os without SSE state", 7, kAvxEcx | B(12), 0x4, B(5), 0},
        AvxCase{"no OSXSAVE", 7, B(26) | B(28) | B(12), 0x7, B(5), 0},
        AvxCase{"no XSAVE", 7, B(27) | B(28) | B(12), 0x7, B(5), 0},
        AvxCase{"AVX without FMA", 7, kAvxEcx, 0x7, 0, CPU_FEATURE_AVX},
        AvxCase{"leaf 7 not reported", 6, kAvxEcx | B(12), 0x7, B(5), CPU_FEATURE_AVX | CPU_FEATURE_FMA}));

struct LadderCase {
  const char* what;
  uint32_t word;
  KernelLevel fir, fft32, fft64, device, demod, osc;
};

class Ladders : public testing::TestWithParam<LadderCase> {};

TEST_P(Ladders, EachTableTakesTheFirstLevelTheWordMeets) {
  const LadderCase& c = GetParam();
  SCOPED_TRACE(c.what);
  // One expected level serves both FIR ladders, so they must choose alike for each word.
  EXPECT_EQ(SelectKernelLevel(c.word, kLadderFirF32), c.fir);
  EXPECT_EQ(SelectKernelLevel(c.word, kLadderFirF32_2CH), c.fir);
  EXPECT_EQ(SelectKernelLevel(c.word, kLadderFftF32), c.fft32);
  EXPECT_EQ(SelectKernelLevel(c.word, kLadderFftF64), c.fft64);
  EXPECT_EQ(SelectKernelLevel(c.word, kLadderDevice), c.device);
  EXPECT_EQ(SelectKernelLevel(c.word, kLadderDemodulator), c.demod);
  EXPECT_EQ(SelectKernelLevel(c.word, kLadderOscillator), c.osc);
}

using L = KernelLevel;
constexpr uint32_t kSseUpTo3 = CPU_FEATURE_SSE | CPU_FEATURE_SSE2 | CPU_FEATURE_SSE3;

// Ladders differ in their steps, so one word can give different levels. With AVX and FMA, the FIR
// and demodulator tables reach AVX_FMA while the others stop at AVX. FMA without AVX falls back to
// SSE3, or to SSE2 for the oscillator. SSE2 alone leaves the FIR and demodulator tables at
// Generic, and SSE alone does so for the 64-bit FFT and the oscillator.
INSTANTIATE_TEST_SUITE_P(
    ForcedWords, Ladders,
    testing::Values(
        LadderCase{"zero", 0, L::Generic, L::Generic, L::Generic, L::Generic, L::Generic, L::Generic},
        LadderCase{"AVX without FMA", kSseUpTo3 | CPU_FEATURE_AVX, L::AVX, L::AVX, L::AVX, L::AVX, L::AVX, L::AVX},
        LadderCase{"AVX and FMA", kSseUpTo3 | CPU_FEATURE_AVX | CPU_FEATURE_FMA, L::AVX_FMA, L::AVX, L::AVX, L::AVX,
                   L::AVX_FMA, L::AVX},
        LadderCase{"FMA without AVX", kSseUpTo3 | CPU_FEATURE_FMA, L::SSE3, L::SSE3, L::SSE3, L::SSE3, L::SSE3,
                   L::SSE2},
        LadderCase{"SSE and SSE2 without SSE3", CPU_FEATURE_SSE | CPU_FEATURE_SSE2, L::SSE, L::SSE2, L::SSE2,
                   L::SSE2, L::SSE, L::SSE2},
        LadderCase{"SSE2 alone", CPU_FEATURE_SSE2, L::Generic, L::SSE2, L::SSE2, L::SSE2, L::Generic, L::SSE2},
        LadderCase{"SSE alone", CPU_FEATURE_SSE, L::SSE, L::SSE, L::Generic, L::SSE, L::SSE, L::Generic},
        LadderCase{"unselected bits only", CPU_FEATURE_MMX | CPU_FEATURE_SSE42 | CPU_FEATURE_AVX2, L::Generic,
                   L::Generic, L::Generic, L::Generic, L::Generic, L::Generic}));

TEST(CpuFeatures, LiveWordIsStableAndConsistent) {
  ASSERT_TRUE(HasCpuid());
  const uint32_t w = GetCpuFeatures();
  EXPECT_EQ(GetCpuFeatures(), w);
  // Every x86-64 processor, and every one this library targets, has SSE2.
  EXPECT_TRUE(w & CPU_FEATURE_SSE);
  EXPECT_TRUE(w & CPU_FEATURE_SSE2);
  // Dependent bits never appear without usable AVX state.
  if (!(w & CPU_FEATURE_AVX)) {
    EXPECT_EQ(w & (CPU_FEATURE_FMA | CPU_FEATURE_AVX2), 0u);
  }
  // This is output for the log and checks nothing.
  std::printf("live feature word 0x%04x: FIR level %s\n", unsigned(w),
              KernelLevelName(SelectKernelLevel(w, kLadderFirF32)));
}

#if defined(__x86_64__) || defined(__i386__)
TEST(CpuFeatures, LiveWordMatchesTheCompilerIntrinsics) {
  // Fills the compiler runtime's own feature data, which the calls below read as a second opinion
  // on the same processor.
  __builtin_cpu_init();
  const uint32_t w = GetCpuFeatures();
  // Both sides are reduced to bool because the mask leaves the flag's own bit value and the
  // builtin promises just a nonzero integer; compared raw, two positive answers could differ.
  EXPECT_EQ(bool(w & CPU_FEATURE_SSE3), bool(__builtin_cpu_supports("sse3")));
  EXPECT_EQ(bool(w & CPU_FEATURE_SSE41), bool(__builtin_cpu_supports("sse4.1")));
  EXPECT_EQ(bool(w & CPU_FEATURE_AVX), bool(__builtin_cpu_supports("avx")));
}
#endif
