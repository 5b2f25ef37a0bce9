// The toolchain and test-environment settlements every other test relies on:
// AVX code with 32-byte stack spills runs on threads the system started, the
// code page is pinned, waveOut has a device to play into, and a crash ends
// its program at once with the crash's code and a report.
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

// Run only as children of the test below. The first reads through a null
// pointer on a second thread, as a race in a library would, while other
// threads wait; the second writes through one in a timer callback, where the
// system catches the fault and goes on as if nothing had happened.
DWORD WINAPI NullRead(LPVOID p) { return *static_cast<volatile DWORD*>(p); }
DWORD WINAPI Idle(LPVOID event) { return WaitForSingleObject(event, INFINITE); }

TEST(TestEnvironment, DISABLED_CrashingChild) {
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  for (int i = 0; i < 4; ++i) CloseHandle(CreateThread(nullptr, 0, Idle, never, 0, nullptr));
  HANDLE t = CreateThread(nullptr, 0, NullRead, nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
}

static volatile LONG gTicks = 0;
static void CALLBACK NullWriteTick(HWND, UINT, UINT_PTR, DWORD) {
  InterlockedIncrement(&gTicks);
  *static_cast<volatile int*>(nullptr) = 1;
}

TEST(TestEnvironment, DISABLED_CrashingTimerChild) {
  ASSERT_NE(SetTimer(nullptr, 0, 1, NullWriteTick), 0u);
  // A dropped fault comes back at every tick; twenty of them end the child
  // with status 0, which the test below reads as the fault passing unseen.
  MSG msg;
  while (gTicks < 20 && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

struct ChildRun {
  DWORD waited = WAIT_FAILED;
  DWORD code = 0;
  std::string output;
};

// Runs one test of this program in a child whose output goes into a pipe, so
// its report stays out of this test's output; two minutes at most.
static void RunChild(const wchar_t* test, ChildRun* run) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + test;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  if (!started) CloseHandle(readEnd);
  ASSERT_TRUE(started);
  CloseHandle(pi.hThread);
  // Read while it runs (a full pipe would stop it).
  const DWORD start = GetTickCount();
  run->waited = WAIT_TIMEOUT;
  for (;;) {
    DWORD ready = 0;
    char chunk[4096];
    DWORD got = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &ready, nullptr) && ready &&
           ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got)
      run->output.append(chunk, got);
    if (run->waited == WAIT_OBJECT_0) break;  // one last read after the end
    run->waited = WaitForSingleObject(pi.hProcess, 50);
    if (run->waited != WAIT_OBJECT_0 && GetTickCount() - start > 120000) break;
  }
  if (run->waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  GetExitCodeProcess(pi.hProcess, &run->code);
  CloseHandle(pi.hProcess);
  CloseHandle(readEnd);
}

// The child's exit status is the exception's code, and its output carries the
// report that every test's output check (FAIL_REGULAR_EXPRESSION) fails on.
// Left to Wine's crash debugger the first child printed a backtrace and often
// ended with status 0; the second went on ticking: both crashes passed.
TEST(TestEnvironment, ACrashEndsTheProgramWithItsCodeAndAReport) {
  const struct {
    const wchar_t* test;
    const char* access;
  } cases[] = {
      {L"TestEnvironment.DISABLED_CrashingChild", ": read of 0x0"},
      {L"TestEnvironment.DISABLED_CrashingTimerChild", ": write to 0x0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.access);
    ChildRun run;
    ASSERT_NO_FATAL_FAILURE(RunChild(c.test, &run));
    ASSERT_EQ(run.waited, WAIT_OBJECT_0) << "the crashed child was still running after two minutes";
    EXPECT_EQ(run.code, DWORD(EXCEPTION_ACCESS_VIOLATION)) << run.output;
    EXPECT_NE(run.output.find("Unhandled exception 0xC0000005 at "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.access), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(env_environment.exe+0x"), std::string::npos) << run.output;
  }
}
