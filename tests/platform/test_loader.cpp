// How Wine starts every test program: the address ranges Windows programs
// need are reserved before the system's dynamic loader maps anything, a test
// is the loader's own process (not the child of a start.exe hop), and a
// process that dies while it starts names its cause on the test's output.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <string>

namespace {

// Wine's debug channel record, as its ntdll reads it: the bit of a class is
// set when WINEDEBUG turns that class of the channel on.
struct TDebugChannel {
  unsigned char flags;
  char name[15];
};
using TChannelFlags = unsigned char(__cdecl*)(TDebugChannel*);
constexpr unsigned char kErrorClass = 1 << 1;
constexpr unsigned char kLazyInit = 1 << 7;

}  // namespace

// The loader starts every program through the preloader beside it when that
// file is there ("wine-preloader" for 32-bit programs, "wine64-preloader" for
// 64-bit ones, whichever word size the test is). Without it the ranges are
// reserved only after the dynamic loader and the C library have mapped their
// own memory, and a 64-bit process whose heap the kernel placed over the
// shared user data page dies while it starts.
TEST(Loader, PreloadersStandBesideTheLoader) {
  char loader[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableA("WINELOADER", loader, sizeof loader), 0u);
  std::string folder(loader);
  ASSERT_NE(folder.rfind('/'), std::string::npos) << folder;
  folder.resize(folder.rfind('/') + 1);
  for (const char* name : {"wine-preloader", "wine64-preloader"}) {
    const std::string path = "Z:" + folder + name;
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES)
        << path << " is missing (scripts/setup installs wine32-preloader and wine64-preloader)";
  }
}

TEST(Loader, TestIsTheLoadersOwnProcess) {
  const DWORD self = GetCurrentProcessId();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  std::string parentName;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more && parent; more = Process32Next(snapshot, &entry))
    if (entry.th32ProcessID == parent) parentName = entry.szExeFile;
  CloseHandle(snapshot);
  EXPECT_NE(_stricmp(parentName.c_str(), "start.exe"), 0)
      << "started by start.exe: the tree's tests run under a loader of the other word size";
}

TEST(Loader, LoaderErrorsReachTheOutput) {
  auto flagsOf = reinterpret_cast<TChannelFlags>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "__wine_dbg_get_channel_flags")));
  ASSERT_NE(flagsOf, nullptr);
  // The channels of a DLL that cannot be loaded, of a process that cannot be
  // created and of an address range that cannot be mapped.
  for (const char* name : {"module", "process", "virtual"}) {
    SCOPED_TRACE(name);
    TDebugChannel channel{kLazyInit, {}};
    std::strncpy(channel.name, name, sizeof channel.name - 1);
    EXPECT_NE(flagsOf(&channel) & kErrorClass, 0);
  }
}
