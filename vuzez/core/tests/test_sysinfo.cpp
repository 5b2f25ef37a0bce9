// System information: version codes, processor names, rounding, resampling
// ratios, exception names and error texts from fixed inputs, and the address,
// stack, module and sample-conversion helpers on this process.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>

#include <cstring>
#include <string>

#include "mylist.h"
#include "mystringlist.h"
#include "mysysinfo.h"

namespace {

std::string Str(const TmyString& s) { return std::string(s.GetText(), s.GetLength()); }

OSVERSIONINFOEXA Version(DWORD platform, DWORD major, DWORD minor, BYTE product) {
  OSVERSIONINFOEXA v;
  std::memset(&v, 0, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  v.dwPlatformId = platform;
  v.dwMajorVersion = major;
  v.dwMinorVersion = minor;
  v.wProductType = product;
  return v;
}

TEST(SysInfoVersion, CodesAndNamesFromPlatformVersionAndProduct) {
  const DWORD NT = VER_PLATFORM_WIN32_NT, W9X = VER_PLATFORM_WIN32_WINDOWS;
  const BYTE WS = VER_NT_WORKSTATION, SRV = VER_NT_SERVER;
  struct Case {
    DWORD platform, major, minor;
    BYTE product;
    int code;
    const char* name;
  };
  const Case cases[] = {
      {W9X, 4, 0, WS, 0, "Windows 95"},         {W9X, 4, 10, WS, 1, "Windows 98"},
      {W9X, 4, 90, WS, 2, "Windows 4.90"},      {NT, 4, 0, WS, 3, "Windows NT 4.0"},
      {NT, 5, 0, WS, 4, "Windows 2000"},        {NT, 5, 1, SRV, 5, "Windows XP"},
      {NT, 5, 2, WS, 5, "Windows XP"},          {NT, 5, 2, SRV, 7, "Windows 2003 Server"},
      {NT, 6, 0, WS, 6, "Windows Vista"},       {NT, 6, 0, SRV, 9, "Windows 2008 Server"},
      {NT, 6, 1, WS, 8, "Windows 7"},           {NT, 6, 1, SRV, 10, "Windows 2008 Server R2"},
      {NT, 6, 2, WS, 11, "Windows 8"},          {NT, 6, 2, SRV, 12, "Windows 2012 Server"},
      {NT, 6, 3, WS, 13, "Windows 8.1"},        {NT, 6, 3, SRV, 14, "Windows 2012 Server R2"},
      {NT, 10, 0, WS, 15, "Windows 10"},        {NT, 10, 0, SRV, 16, "Windows Server Technical Preview"},
      {NT, 5, 3, WS, 11, "Windows 8"},          {NT, 11, 0, WS, 11, "Windows 8"},
  };
  for (const Case& c : cases) {
    OSVERSIONINFOEXA v = Version(c.platform, c.major, c.minor, c.product);
    EXPECT_EQ(GetWindowsVersionCode(&v), c.code) << c.major << "." << c.minor;
    EXPECT_EQ(Str(GetWindowsVersionName(&v)), c.name) << c.major << "." << c.minor;
  }
  EXPECT_GE(GetWindowsVersionCode(nullptr), 3) << "this system is of the NT family";
}

TEST(SysInfoCpu, NamesFromVendorFamilyAndRevision) {
  struct Case {
    const char* vendor;
    int family, model, stepping;
    const char* name;
  };
  const Case cases[] = {
      {"GenuineIntel", 5, 1, 5, "Pentium 5V (FDIV)"},
      {"GenuineIntel", 5, 2, 11, "Pentium 3.5 V"},
      {"GenuineIntel", 6, 8, 6, "Pentium III (Coppermine)"},
      {"GenuineIntel", 6, 10, 77, "Pentium III (Cascades)"},
      {"GenuineIntel", 15, 4, 1, "Pentium 4 (Willamette)"},
      {"GenuineIntel", 6, 158, 10, "Intel"},
      {"AuthenticAMD", 5, 3, 4, "AMD K5"},
      {"AuthenticAMD", 5, 13, 0, "AMD K6-2+ or K6-III+"},
      {"AuthenticAMD", 6, 2, 0, "AMD Athlon (Slot A, 18um)"},
      {"AuthenticAMD", 23, 1, 0, "AMD"},
      {"CyrixInstead", 5, 4, 0, "Cyrix GXm"},
      {"CyrixInstead", 6, 0, 5, "VIA Cyrix III (Joshua)"},
      {"CyrixInstead", 6, 0, 1, "CyrixInstead"},
      {"SomeOtherCPU", 6, 0, 0, "SomeOtherCPU"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Str(GetCpuName(TmyString(c.vendor), c.family, c.model * 256 + c.stepping)), c.name)
        << c.vendor << " " << c.family << "/" << c.model << "/" << c.stepping;
  TmyString vendor = GetCpuVendor();
  EXPECT_EQ(vendor.GetLength(), 12u);
  EXPECT_EQ(GetCpuBrand().GetLength(), 48u);
}

TEST(SysInfoNumbers, RoundToSignificantDigitsHalfAwayFromZero) {
  struct Case {
    int64_t value;
    int digits;
    int64_t result;
  };
  const Case cases[] = {
      {123456, 3, 123000}, {-1250, 2, -1300}, {999, 1, 1000}, {42, 5, 42}, {7, 0, 7},
      {0, 3, 0},           {1250, 2, 1300},   {1249, 2, 1200}, {-7, 1, -7}, {9223372036854775807LL, 1, 9000000000000000000LL},
      {9223372036854775807LL, 18, 9223372036854775800LL}, {-9223372036854775807LL - 1, 2, -9200000000000000000LL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoundToSignificantDigits(c.value, c.digits), c.result) << c.value << " " << c.digits;
}

TEST(SysInfoNumbers, ResampleRatioIsTheSmallestFactorWithinTolerance) {
  struct Case {
    double in, out;
    unsigned up, down;
  };
  const Case cases[] = {
      {48000, 44100, 147, 160}, {48000, 48000, 1, 1}, {44100, 48000, 160, 147}, {96000, 48000, 1, 2}, {8000, 48000, 6, 1},
  };
  for (const Case& c : cases) {
    unsigned up = 0, down = 0;
    double err = FindResampleRatio(c.in, c.out, &up, &down, 500, 1e-6);
    EXPECT_EQ(up, c.up) << c.in << "->" << c.out;
    EXPECT_EQ(down, c.down) << c.in << "->" << c.out;
    EXPECT_LT(std::abs(err), 1e-6);
  }
  unsigned up = 0, down = 0;
  double err = FindResampleRatio(48000, 44123, &up, &down, 10, 1e-9);
  EXPECT_GT(up, 0u) << "no exact factor: the tolerance is widened until one fits";
  EXPECT_LT(up, 10u);
  EXPECT_GT(std::abs(err), 0.0);
}

TEST(SysInfoTexts, ExceptionNamesAndErrorTexts) {
  EXPECT_EQ(Str(GetExceptionName(EXCEPTION_ACCESS_VIOLATION)), "EXCEPTION_ACCESS_VIOLATION");
  EXPECT_EQ(Str(GetExceptionName(EXCEPTION_STACK_OVERFLOW)), "EXCEPTION_STACK_OVERFLOW");
  EXPECT_EQ(Str(GetExceptionName(EXCEPTION_INT_DIVIDE_BY_ZERO)), "EXCEPTION_INT_DIVIDE_BY_ZERO");
  EXPECT_EQ(Str(GetExceptionName(12345)), "12345");

  TmyString text = GetErrorText(ERROR_FILE_NOT_FOUND);
  char expected[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                           LANG_USER_DEFAULT, expected, sizeof expected, nullptr);
  while (n && unsigned(expected[n - 1]) <= 32) --n;
  EXPECT_EQ(Str(text), std::string(expected, n));
  ASSERT_GT(text.GetLength(), 0u);
  EXPECT_GT(unsigned(text.GetText()[text.GetLength() - 1]), 32u) << "no trailing line break";
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Str(GetErrorText(-1)), Str(text));
  EXPECT_EQ(Str(GetErrorText(0x7FFF1234)), "");
}

TEST(SysInfoDrives, DriveTextsAndSizes) {
  TmyString letters = GetDriveLetters();
  EXPECT_NE(letters.FindChar('C', 0), -1);
  TmyString name;
  EXPECT_EQ(GetDriveTypeName('C', &name), UINT(DRIVE_FIXED));
  EXPECT_EQ(Str(name), "hard disk");
  EXPECT_GT(GetDriveTotalSize('C'), 0u);
  EXPECT_GE(GetDriveTotalSize('C'), GetDriveFreeSpace('C'));
  EXPECT_EQ(GetDriveFreeSpace('?'), 0u);
  EXPECT_GT(GetTotalPhysicalMemory(), 0u);
  EXPECT_GE(GetTotalPhysicalMemory(), GetAvailablePhysicalMemory());
  EXPECT_EQ(GetNativePageSize(), 4096u);
}

TEST(SysInfoFolders, SpecialFoldersAndEnvironment) {
  TmyString docs = GetSpecialFolderPath(CSIDL_PERSONAL);
  ASSERT_GT(docs.GetLength(), 3u);
  EXPECT_NE(GetFileAttributesA(docs.GetText()), INVALID_FILE_ATTRIBUTES);
  EXPECT_GT(GetWindowsDirectoryPath().GetLength(), 0u);
  EXPECT_GT(GetSystemDirectoryPath().GetLength(), 0u);
  SetEnvironmentVariableA("VZ_SYSINFO_TEST", "value 1");
  EXPECT_EQ(Str(GetEnvironmentString(TmyString("VZ_SYSINFO_TEST"))), "value 1");
  EXPECT_EQ(Str(GetEnvironmentString(TmyString("VZ_SYSINFO_NONE"))), "");
}

TEST(SysInfoAddresses, DescribeAddressNamesModuleAndExport) {
  EXPECT_EQ(Str(DescribeAddress(reinterpret_cast<void*>(0x10), false)), "") << "no module there";

  HMODULE kernel = GetKernel32Handle();
  ASSERT_EQ(kernel, GetModuleHandleA("kernel32.dll"));
  const char* exported = reinterpret_cast<const char*>(GetProcAddress(kernel, "GetTickCount"));
  std::string text = Str(DescribeAddress(exported + 1, false));
  char head[64];
  std::snprintf(head, sizeof head, "kernel32.dll\t0x%x+0x%x", unsigned(uintptr_t(kernel)),
                unsigned(exported + 1 - reinterpret_cast<const char*>(kernel)));
  EXPECT_EQ(text.substr(0, std::strlen(head)), head) << text;
  EXPECT_NE(text.find("\t"), std::string::npos);
  EXPECT_NE(text.find("+0x1"), std::string::npos) << text;

  TmyStringList names(64, 0);
  TmyList addresses;
  ASSERT_TRUE(ListExports(kernel, &names, &addresses));
  EXPECT_EQ(names.GetCount(), addresses.GetCount());
  bool found = false;
  for (int i = 0; i < names.GetCount(); ++i)
    if (*names.GetString(unsigned(i)) == "GetTickCount") {
      found = true;
      void* forwarded = addresses.GetItem(unsigned(i));
      EXPECT_NE(forwarded, nullptr);
    }
  EXPECT_TRUE(found);
  EXPECT_FALSE(ListExports(GetModuleHandleA(nullptr), &names, &addresses)) << "the test program exports nothing";

  // The program itself has no exports: only module, base and offset.
  std::string self = Str(DescribeAddress(reinterpret_cast<void*>(&DescribeAddress), false));
  EXPECT_EQ(std::count(self.begin(), self.end(), '\t'), 1) << self;
}

__attribute__((noinline)) int WalkHere(TmyList* frames, TmyList* returns) {
  void* fp = __builtin_frame_address(0);
  WalkStack(fp, frames, returns);
  return frames->GetCount();
}

TEST(SysInfoAddresses, WalkStackFollowsFramePointers) {
  TmyList frames, returns;
  frames.Insert(reinterpret_cast<void*>(1), unsigned(-1));  // emptied first
  EXPECT_GE(WalkHere(&frames, &returns), 2);
  EXPECT_EQ(frames.GetCount(), returns.GetCount());
  for (int i = 1; i < frames.GetCount(); ++i) EXPECT_GT(frames.GetItem(unsigned(i)), frames.GetItem(unsigned(i - 1)));
  WalkStack(reinterpret_cast<void*>(0x1002), &frames, &returns);
  EXPECT_EQ(frames.GetCount(), 0) << "a pointer off the 4-byte grid";
  WalkStack(nullptr, &frames, nullptr);
  EXPECT_EQ(frames.GetCount(), 0);
}

DWORD WINAPI Idle(void* event) {
  WaitForSingleObject(static_cast<HANDLE>(event), 10000);
  return 0;
}

TEST(SysInfoProcess, ThreadsAndModulesOfThisProcess) {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = StartThread(Idle, release, 0);
  ASSERT_TRUE(thread);
  TmyDwordList ids;
  EXPECT_EQ(ListProcessThreads(&ids), 1);
  bool mine = false, other = false;
  for (int i = 0; i < ids.GetCount(); ++i) {
    if (ids.GetValue(unsigned(i)) == GetCurrentThreadId()) mine = true;
    if (ids.GetValue(unsigned(i)) == GetThreadId(thread)) other = true;
  }
  EXPECT_TRUE(mine);
  EXPECT_TRUE(other);
  SetEvent(release);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
  CloseHandle(release);

  TmyStringList modules(32, 0);
  ListModules(&modules);
  ASSERT_GT(modules.GetCount(), 1);
  bool kernel = false;
  for (int i = 0; i < modules.GetCount(); ++i) {
    std::string line = Str(*modules.GetString(unsigned(i)));
    EXPECT_EQ(line[0], '\t');
    EXPECT_EQ(line.substr(9, 3), " - ") << line;
    if (line.find("\tkernel32.dll") != std::string::npos) {
      kernel = true;
      EXPECT_NE(line.find("Version "), std::string::npos) << line;
      EXPECT_NE(line.find("\t[C:\\"), std::string::npos) << line;
    }
    if (i) {
      EXPECT_LE(modules.GetString(unsigned(i - 1))->Compare(*modules.GetString(unsigned(i))), 0);
    }
  }
  EXPECT_TRUE(kernel);
}

TEST(SysInfoSamples, ConversionsScaleRoundAndSaturate) {
  alignas(8) int in32[16];
  for (int i = 0; i < 16; ++i) in32[i] = (i - 8) * 0x12345;
  in32[0] = 0x7FFFFFFF;
  in32[1] = int(0x80000000);
  alignas(8) short out16[16];
  ConvertInt32ToInt16(out16, in32, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out16[i], short(in32[i] >> 16)) << i;

  alignas(8) uint8_t src[64], dst[64] = {};
  for (int i = 0; i < 64; ++i) src[i] = uint8_t(i * 3);
  CopyBlocks32(dst, src, 64);
  EXPECT_EQ(std::memcmp(src, dst, 64), 0);

  const float f[4] = {0.5f, -0.5f, 1.25f, -2.75f};
  int i32[4];
  short i16[4];
  ScaleFloatToInt32(i32, f, 4, 2.0f);
  ScaleFloatToInt16(i16, f, 4, 2.0f);
  EXPECT_EQ(i32[0], 1);
  EXPECT_EQ(i32[1], -1);
  EXPECT_EQ(i32[2], 2) << "2.5 rounds to even";
  EXPECT_EQ(i32[3], -6) << "-5.5 rounds to even";
  EXPECT_EQ(i16[3], -6);
  float back[4];
  ScaleInt32ToFloat(back, i32, 4, 0.5f);
  EXPECT_FLOAT_EQ(back[3], -3.0f);
  ScaleInt16ToFloat(back, i16, 4, 0.25f);
  EXPECT_FLOAT_EQ(back[0], 0.25f);
}

TEST(SysInfoScreen, ScreenAndWorkArea) {
  EXPECT_GT(GetFullScreenWidth(), 0);
  EXPECT_GT(GetFullScreenHeight(), 0);
  EXPECT_GT(GetWorkAreaBottom(10, 10), GetWorkAreaTop(10, 10));
  EXPECT_GT(GetWorkAreaRight(10, 10), GetWorkAreaLeft(10, 10));
}

}  // namespace
