// The toolchain and test-environment settlements every other test relies on:
// AVX code with 32-byte stack spills runs on threads the system started, the
// code page is pinned, waveOut has a device to play into, and a crash ends
// its program at once instead of waiting in the debugger.
#include <gtest/gtest.h>
#include <immintrin.h>
#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Enough live 256-bit values to force spills to the stack, plus a call that
// the compiler must not inline so that the values cross a call boundary.
__attribute__((noinline, target("avx"))) __m256 Opaque(__m256 v) {
  __asm__ volatile("" : "+x"(v));
  return v;
}

__attribute__((noinline, target("avx"))) float AvxSpillKernel(const float* in, int n) {
  __m256 acc[12];
  for (int k = 0; k < 12; ++k) acc[k] = _mm256_set1_ps(float(k));
  for (int i = 0; i + 8 <= n; i += 8) {
    __m256 x = _mm256_loadu_ps(in + i);
    for (int k = 0; k < 12; ++k) acc[k] = _mm256_add_ps(acc[k], _mm256_mul_ps(x, Opaque(acc[k])));
  }
  __m256 s = acc[0];
  for (int k = 1; k < 12; ++k) s = _mm256_add_ps(s, acc[k]);
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, s);
  float r = 0;
  for (float v : lanes) r += v;
  return r;
}

float ScalarReference(const float* in, int n) {
  float acc[12][8];
  for (int k = 0; k < 12; ++k)
    for (int l = 0; l < 8; ++l) acc[k][l] = float(k);
  for (int i = 0; i + 8 <= n; i += 8)
    for (int k = 0; k < 12; ++k)
      for (int l = 0; l < 8; ++l) acc[k][l] = acc[k][l] + in[i + l] * acc[k][l];
  float r = 0;
  for (int l = 0; l < 8; ++l) {
    float s = acc[0][l];
    for (int k = 1; k < 12; ++k) s += acc[k][l];
    r += s;
  }
  return r;
}

struct ThreadJob {
  std::vector<float> data;
  float result = 0;
};

DWORD WINAPI AvxThread(LPVOID p) {
  auto* job = static_cast<ThreadJob*>(p);
  job->result = AvxSpillKernel(job->data.data(), int(job->data.size()));
  return 0;
}

bool OsHasAvx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

}  // namespace

TEST(Toolchain, AvxKernelWithStackSpillsRunsOnASystemThread) {
  if (!OsHasAvx()) GTEST_SKIP() << "processor or system without AVX";
  ThreadJob job;
  for (int i = 0; i < 64; ++i) job.data.push_back(0.001f * float(i % 7));
  HANDLE t = CreateThread(nullptr, 0, AvxThread, &job, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  CloseHandle(t);
  const float expect = ScalarReference(job.data.data(), 64);
  EXPECT_NEAR(job.result, expect, std::fabs(expect) * 1e-5f);
}

TEST(TestEnvironment, CodePageIsPinned) {
  EXPECT_EQ(GetACP(), 1252u);
  char buf[8] = {};
  ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, ".");
}

TEST(TestEnvironment, WaveOutHasAWorkingDevice) {
  ASSERT_GT(waveOutGetNumDevs(), 0u);
  WAVEFORMATEX fmt{};
  fmt.wFormatTag = WAVE_FORMAT_PCM;
  fmt.nChannels = 1;
  fmt.nSamplesPerSec = 48000;
  fmt.wBitsPerSample = 16;
  fmt.nBlockAlign = 2;
  fmt.nAvgBytesPerSec = 96000;
  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT wo = nullptr;
  ASSERT_EQ(waveOutOpen(&wo, WAVE_MAPPER, &fmt, DWORD_PTR(done), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  std::vector<short> samples(4800);
  WAVEHDR hdr{};
  hdr.lpData = reinterpret_cast<LPSTR>(samples.data());
  hdr.dwBufferLength = DWORD(samples.size() * sizeof(short));
  ASSERT_EQ(waveOutPrepareHeader(wo, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(wo, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  // The block is played (and discarded) by the null device in about 100 ms.
  for (int i = 0; i < 100 && !(hdr.dwFlags & WHDR_DONE); ++i) WaitForSingleObject(done, 100);
  EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
  waveOutReset(wo);
  waveOutUnprepareHeader(wo, &hdr, sizeof hdr);
  waveOutClose(wo);
  CloseHandle(done);
}

// Run only as the child of the test below: reads through a null pointer on a
// second thread, as a race in a library would.
DWORD WINAPI NullRead(LPVOID p) { return *static_cast<volatile DWORD*>(p); }

TEST(TestEnvironment, DISABLED_CrashingChild) {
  HANDLE t = CreateThread(nullptr, 0, NullRead, nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
}

TEST(TestEnvironment, ACrashEndsTheProgramAtOnce) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring line = L"\"" + std::wstring(self) +
                      L"\" --gtest_also_run_disabled_tests --gtest_filter=TestEnvironment.DISABLED_CrashingChild";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  // Ends with the debugger's backtrace on its output, well inside any test's
  // time limit; a crash dialog would keep it waiting.
  const DWORD waited = WaitForSingleObject(pi.hProcess, 120000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the crashed child was still waiting after two minutes";
  EXPECT_NE(code, 0u);
}
