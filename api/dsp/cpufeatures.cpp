// Processor feature detection: CPUID/XGETBV decoding and the selection rule.
#include "cpufeatures.h"

#include <windows.h>

#include <cstring>

namespace halvex::dsp {

// The kernel table tests use these names as test name suffixes, so keep them distinct and limited
// to letters, digits and underscores.
const char* KernelLevelName(KernelLevel level) {
  switch (level) {
    case KernelLevel::Generic: return "Generic";
    case KernelLevel::SSE: return "SSE";
    case KernelLevel::SSE2: return "SSE2";
    case KernelLevel::SSE3: return "SSE3";
    case KernelLevel::AVX: return "AVX";
    case KernelLevel::AVX_FMA: return "AVX_FMA";
  }
  return "?";
}

// A level is judged by its own bit alone, without checking the levels below it; only AVX_FMA asks
// for two.
bool LevelAvailable(uint32_t f, KernelLevel level) {
  switch (level) {
    case KernelLevel::AVX_FMA: return (f & CPU_FEATURE_AVX) && (f & CPU_FEATURE_FMA);
    case KernelLevel::AVX: return f & CPU_FEATURE_AVX;
    case KernelLevel::SSE3: return f & CPU_FEATURE_SSE3;
    case KernelLevel::SSE2: return f & CPU_FEATURE_SSE2;
    case KernelLevel::SSE: return f & CPU_FEATURE_SSE;
    case KernelLevel::Generic: return true;
  }
  return false;
}

// The ladder's order is the priority, so the best level comes first. With AVX and FMA present, a
// ladder of AVX then Generic yields AVX, since unlisted levels are not considered. An empty or
// unmatched ladder gives Generic.
KernelLevel SelectKernelLevel(uint32_t features, KernelLadder ladder) {
  for (KernelLevel level : ladder)
    if (LevelAvailable(features, level)) return level;
  return KernelLevel::Generic;
}

namespace {
inline bool Bit(uint32_t value, unsigned bit) { return (value >> bit) & 1u; }
}  // namespace

uint32_t ComputeCpuFeatures(const CpuidSource& src) {
  const CpuidRegs l0 = src.Cpuid(0, 0);
  const uint32_t maxBasic = l0.eax;
  // CPUID returns the vendor text in the order EBX, EDX, ECX. The 12 bytes have no terminator,
  // hence memcmp below.
  char vendor[12];
  std::memcpy(vendor + 0, &l0.ebx, 4);
  std::memcpy(vendor + 4, &l0.edx, 4);
  std::memcpy(vendor + 8, &l0.ecx, 4);
  if (maxBasic < 1) return 0;

  const CpuidRegs l1 = src.Cpuid(1, 0);
  const uint32_t maxExt = src.Cpuid(0x80000000u, 0).eax;
  uint32_t w = 0;
  if (Bit(l1.ecx, 19)) w |= CPU_FEATURE_SSE41;
  if (Bit(l1.ecx, 9)) w |= CPU_FEATURE_SSSE3;
  if (Bit(l1.ecx, 0)) w |= CPU_FEATURE_SSE3;
  if (Bit(l1.edx, 26)) w |= CPU_FEATURE_SSE2;
  if (Bit(l1.edx, 25)) w |= CPU_FEATURE_SSE;
  if (Bit(l1.edx, 23)) w |= CPU_FEATURE_MMX;

  // A processor asked for a leaf above its maximum may answer with unrelated data. Zeroed
  // registers make every extended feature read as absent instead.
  CpuidRegs ext{0, 0, 0, 0};
  if (maxExt >= 0x80000001u) ext = src.Cpuid(0x80000001u, 0);
  if (Bit(ext.edx, 31)) w |= CPU_FEATURE_3DNOW;
  if (Bit(ext.edx, 30)) w |= CPU_FEATURE_3DNOWEXT;

  // These bits are taken only from the vendor named; any other vendor string adds none of them.
  if (std::memcmp(vendor, "AuthenticAMD", 12) == 0) {
    if (Bit(ext.ecx, 6)) w |= CPU_FEATURE_SSE4A;
    if (Bit(ext.edx, 22)) w |= CPU_FEATURE_MMXEXT;
  } else if (std::memcmp(vendor, "GenuineIntel", 12) == 0) {
    if (Bit(l1.ecx, 20)) w |= CPU_FEATURE_SSE42;
  } else if (std::memcmp(vendor, "CyrixInstead", 12) == 0) {
    if (Bit(ext.edx, 24)) w |= CPU_FEATURE_MMXEXT;
  }

  // AVX needs the processor (XSAVE, OSXSAVE, AVX) and the operating system
  // (SSE and AVX register state enabled in XCR0).
  if (Bit(l1.ecx, 26) && Bit(l1.ecx, 27) && Bit(l1.ecx, 28)) {
    // XGETBV is an illegal instruction unless the system has set OSXSAVE (bit 27), so the test
    // above must come first.
    const uint64_t xcr0 = src.Xgetbv(0);
    // Both state bits are required: a value of 0x2, SSE state only, leaves AVX out, and FMA and
    // AVX2 with it.
    if ((xcr0 & 0x6) == 0x6) {
      w |= CPU_FEATURE_AVX;
      if (Bit(l1.ecx, 12)) w |= CPU_FEATURE_FMA;
    }
  }
  if ((w & CPU_FEATURE_AVX) && maxBasic >= 7 && Bit(src.Cpuid(7, 0).ebx, 5)) w |= CPU_FEATURE_AVX2;
  return w;
}

namespace {

class LiveCpuid final : public CpuidSource {
 public:
  CpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf) const override {
    CpuidRegs r;
    __asm__ __volatile__("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
    return r;
  }
  uint64_t Xgetbv(uint32_t index) const override {
    uint32_t lo, hi;
    // Encoded by hand so that no target attribute is needed here.
    __asm__ __volatile__(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(index));
    return (uint64_t(hi) << 32) | lo;
  }
};

// The guard around the first CPUID: mingw has no structured exception
// blocks, so a vectored handler steps over the two-byte instruction when it
// faults, and the probe reads that as "no CPUID".
volatile LONG gCpuidFaulted = 0;
// Never called: it only gives C++ the address of the label that HasCpuid places on its CPUID
// instruction.
extern "C" void HalvexCpuidProbeSite() __asm__("halvex_cpuid_probe_site");

LONG CALLBACK CpuidGuard(PEXCEPTION_POINTERS info) {
  if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION) return EXCEPTION_CONTINUE_SEARCH;
  // Only a fault at the probe itself is swallowed. Illegal instructions anywhere else in the
  // process go on to their own handlers.
  if (info->ExceptionRecord->ExceptionAddress != reinterpret_cast<void*>(&HalvexCpuidProbeSite))
    return EXCEPTION_CONTINUE_SEARCH;
  gCpuidFaulted = 1;
#if defined(__x86_64__)
  info->ContextRecord->Rip += 2;
#else
  info->ContextRecord->Eip += 2;
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

// The assembly defines a global label, so a second inlined or cloned copy of this body would
// define it twice and fail to assemble.
__attribute__((noinline, noclone)) bool HasCpuid() {
  PVOID handler = AddVectoredExceptionHandler(1, CpuidGuard);
  gCpuidFaulted = 0;
  uint32_t a = 0, b, c = 0, d;
  __asm__ __volatile__(
      ".globl halvex_cpuid_probe_site\n"
      "halvex_cpuid_probe_site:\n\t"
      "cpuid"
      : "+a"(a), "=b"(b), "+c"(c), "=d"(d)
      :
      : "memory");
  (void)b;
  (void)d;
  if (handler) RemoveVectoredExceptionHandler(handler);
  return gCpuidFaulted == 0;
}

uint32_t GetCpuFeatures() {
  // The probe must come first, because ComputeCpuFeatures runs CPUID unguarded. A result of 0
  // makes every ladder fall back to Generic.
  if (!HasCpuid()) return 0;
  return ComputeCpuFeatures(LiveCpuid());
}

}  // namespace halvex::dsp
