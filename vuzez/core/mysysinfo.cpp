// System information and small numeric helpers of the class library: what the
// critical-section monitor, the settings loader and the audio set-up ask of
// the machine and the running process.
#include "mysysinfo.h"

#include <shlobj.h>
#include <tlhelp32.h>
#include <intrin.h>
#include <mmintrin.h>
#include <cmath>
#include <cstring>

#include "myfile.h"
#include "mylist.h"
#include "mystringlist.h"

namespace {

HMODULE gKernel32 = nullptr;

using GlobalMemoryStatusExProc = BOOL(WINAPI*)(LPMEMORYSTATUSEX);
GlobalMemoryStatusExProc gGlobalMemoryStatusEx = nullptr;
bool gGlobalMemoryStatusExLooked = false;

template <typename Proc>
Proc KernelProc(const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(GetKernel32Handle(), name)));
}

TmyString RootOf(char drive) {
  char root[4] = {drive, ':', '\\', 0};
  return TmyString(root);
}

int WorkAreaEdge(int x, int y, int which) {
  POINT pt = {x, y};
  HMONITOR monitor = MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST);
  MONITORINFOEXA info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;  // 72
  if (!monitor || !GetMonitorInfoA(monitor, &info)) return 0;
  switch (which) {
    case 0: return info.rcWork.left;
    case 1: return info.rcWork.top;
    case 2: return info.rcWork.right;
    default: return info.rcWork.bottom;
  }
}

struct MemoryFigures {
  uint64_t availPhys, totalPhys, usedPageFile, totalVirtual;
};

// The 64-bit query on the NT family, else (or when it is missing) the old one.
MemoryFigures QueryMemory() {
  if (GetWindowsVersionCode(nullptr) >= kWinVerNT4) {
    if (!gGlobalMemoryStatusExLooked) {
      gGlobalMemoryStatusEx = KernelProc<GlobalMemoryStatusExProc>("GlobalMemoryStatusEx");
      gGlobalMemoryStatusExLooked = true;
    }
    MEMORYSTATUSEX ex;
    std::memset(&ex, 0, sizeof ex);
    ex.dwLength = sizeof ex;
    if (gGlobalMemoryStatusEx && gGlobalMemoryStatusEx(&ex))
      return {ex.ullAvailPhys, ex.ullTotalPhys, ex.ullTotalPageFile - ex.ullAvailPageFile, ex.ullTotalVirtual};
  }
  MEMORYSTATUS st;
  std::memset(&st, 0, sizeof st);
  st.dwLength = sizeof st;
  GlobalMemoryStatus(&st);
  return {st.dwAvailPhys, st.dwTotalPhys, uint64_t(st.dwTotalPageFile - st.dwAvailPageFile), st.dwTotalVirtual};
}

const char* const kWindowsNames[] = {
    "Windows 95", "Windows 98", nullptr, "Windows NT 4.0", "Windows 2000",
    "Windows XP", "Windows Vista", "Windows 2003 Server", "Windows 7",
    "Windows 2008 Server", "Windows 2008 Server R2", "Windows 8",
    "Windows 2012 Server", "Windows 8.1", "Windows 2012 Server R2",
    "Windows 10", "Windows Server Technical Preview"};

bool In(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (s == v) return true;
  return false;
}

const char* IntelName(int family, int model, int stepping) {
  if (family == 5) {
    switch (model) {
      case 0: return "Early Pentium";
      case 1:
        if (In(stepping, {3, 5})) return "Pentium 5V (FDIV)";
        if (stepping == 7) return "Pentium 5V";
        if (stepping == 10) return "Pentium (P5 overdrive - 120/133 MHz)";
        break;
      case 2:
        if (In(stepping, {1, 2})) return "Pentium 3.5 V (FDIV)";
        if (In(stepping, {4, 5, 6, 11, 12})) return "Pentium 3.5 V";
        break;
      case 3:
        if (stepping == 1) return "Pentium (486 overdrive 1.x)";
        if (stepping == 2) return "Pentium (486 overdrive 2.x)";
        break;
      case 4:
        if (In(stepping, {3, 4})) return "Pentium MMX";
        break;
      case 7:
        if (stepping == 0) return "Pentium P54C (mA4)";
        break;
      case 8: return "Pentium MMX (low voltage)";
    }
  } else if (family == 6) {
    switch (model) {
      case 0: return "Pentium Pro A";
      case 1:
        if (In(stepping, {1, 2, 6, 7, 9})) return "Pentium Pro (regular)";
        break;
      case 3:
        if (stepping == 2) return "Pentium II (Pentium Pro overdrive)";
        if (In(stepping, {3, 4})) return "Pentium II (Klamath)";
        break;
      case 5:
        if (stepping >= 0 && stepping <= 3) return "Pentium II";
        break;
      case 6:
        if (In(stepping, {0, 5, 10})) return "Pentium II";
        break;
      case 7:
        if (In(stepping, {2, 3})) return "Pentium II (Katmai)";
        break;
      case 8:
        if (In(stepping, {1, 3, 6})) return "Pentium III (Coppermine)";
        break;
      case 10: return "Pentium III (Cascades)";
    }
  } else if (family == 15) {
    return "Pentium 4 (Willamette)";
  }
  return "Intel";
}

const char* AmdName(int family, int model, int stepping) {
  if (family == 5) {
    switch (model) {
      case 0: if (In(stepping, {0, 1})) return "AMD K5"; break;
      case 1: if (In(stepping, {1, 2, 4})) return "AMD K5"; break;
      case 2:
      case 3: if (stepping == 4) return "AMD K5"; break;
      case 6: if (In(stepping, {1, 2})) return "AMD K6"; break;
      case 7: if (stepping == 0) return "AMD K6"; break;
      case 8: if (stepping == 0) return "AMD K6-2"; break;
      case 9: if (stepping == 1) return "AMD K6-III"; break;
      case 13: return "AMD K6-2+ or K6-III+";
    }
  } else if (family == 6) {
    switch (model) {
      case 1: return "AMD Athlon (Slot A, 25um)";
      case 2: return "AMD Athlon (Slot A, 18um)";
      case 3: return "AMD Duron";
      case 4: return "AMD Athlon";
    }
  }
  return "AMD";
}

const char* CyrixName(int family, int model, int stepping) {
  if (family == 5) return model == 4 ? "Cyrix GXm" : "Cyrix 6x86";
  if (family == 6) {
    if (stepping == 0) return "Cyrix 6x86 M II";
    if (stepping == 5) return "VIA Cyrix III (Joshua)";
  }
  return nullptr;  // the vendor text itself
}

bool CanRead(const void* p, size_t bytes) {
  MEMORY_BASIC_INFORMATION mbi;
  const char* c = static_cast<const char*>(p);
  const char* end = c + bytes;
  while (c < end) {
    if (!VirtualQuery(c, &mbi, sizeof mbi)) return false;
    if (mbi.State != MEM_COMMIT) return false;
    if (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD)) return false;
    c = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
  }
  return true;
}

// Export directory of a mapped or loaded image; null when it has none.
const IMAGE_EXPORT_DIRECTORY* ExportsOf(const IMAGE_NT_HEADERS* header, const void* base,
                                        DWORD* delta, bool loaded) {
  const IMAGE_DATA_DIRECTORY& dir = header->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (dir.Size == 0) return nullptr;
  *delta = 0;
  if (!loaded) {
    // A file image: relative addresses of the export section become file
    // positions through that section's header.
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(header);
    bool found = false;
    for (unsigned i = 0; i < header->FileHeader.NumberOfSections; ++i, ++section) {
      if (dir.VirtualAddress >= section->VirtualAddress &&
          dir.VirtualAddress < section->VirtualAddress + section->Misc.VirtualSize) {
        *delta = section->VirtualAddress - section->PointerToRawData;
        found = true;
        break;
      }
    }
    if (!found) return nullptr;
  }
  return reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(static_cast<const char*>(base) +
                                                         dir.VirtualAddress - *delta);
}

}  // namespace

HMODULE GetKernel32Handle() {
  if (!gKernel32) gKernel32 = GetModuleHandleA("kernel32.dll");
  return gKernel32;
}

int GetWindowsVersionCode(OSVERSIONINFOEXA* info) {
  OSVERSIONINFOEXA own;
  if (!info) {
    std::memset(&own, 0, sizeof own);
    own.dwOSVersionInfoSize = sizeof own;  // 156
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&own));
    info = &own;
  }
  const DWORD major = info->dwMajorVersion, minor = info->dwMinorVersion;
  const bool workstation = info->wProductType == VER_NT_WORKSTATION;
  if (info->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && major == 4) {
    if (minor < 10) return kWinVer95;
    if (minor < 90) return kWinVer98;
    return kWinVerMe;
  }
  if (major == 4) return kWinVerNT4;
  if (major == 5) {
    if (minor == 0) return kWinVer2000;
    if (minor == 1) return kWinVerXP;
    if (minor == 2) return workstation ? kWinVerXP : kWinVer2003;
  }
  if (major == 6) {
    switch (minor) {
      case 0: return workstation ? kWinVerVista : kWinVer2008;
      case 1: return workstation ? kWinVer7 : kWinVer2008R2;
      case 2: return workstation ? kWinVer8 : kWinVer2012;
      case 3: return workstation ? kWinVer81 : kWinVer2012R2;
    }
  }
  if (major == 10 && minor == 0) return workstation ? kWinVer10 : kWinVerServerTP;
  return kWinVer8;
}

TmyString GetWindowsVersionName(OSVERSIONINFOEXA* info) {
  OSVERSIONINFOEXA own;
  if (!info) {
    std::memset(&own, 0, sizeof own);
    own.dwOSVersionInfoSize = sizeof own;
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&own));
    info = &own;
  }
  int code = GetWindowsVersionCode(info);
  if (code >= 0 && code < int(sizeof kWindowsNames / sizeof kWindowsNames[0]) && kWindowsNames[code])
    return TmyString(kWindowsNames[code]);
  TmyString name;
  name.Format("Windows %u.%u", unsigned(info->dwMajorVersion), unsigned(info->dwMinorVersion));
  return name;
}

int GetFullScreenWidth() { return GetSystemMetrics(SM_CXFULLSCREEN); }
int GetFullScreenHeight() { return GetSystemMetrics(SM_CYFULLSCREEN); }

uint64_t GetDriveFreeSpace(char drive) {
  ULARGE_INTEGER avail, total, free;
  if (!GetDiskFreeSpaceExA(RootOf(drive).GetText(), &avail, &total, &free)) return 0;
  return free.QuadPart;
}

uint64_t GetDriveTotalSize(char drive) {
  ULARGE_INTEGER avail, total, free;
  if (!GetDiskFreeSpaceExA(RootOf(drive).GetText(), &avail, &total, &free)) return 0;
  return total.QuadPart;
}

UINT GetDriveTypeName(char drive, TmyString* name) {
  static const char* const kNames[] = {"unknown", "mounted", "removable", "hard disk",
                                       "remote", "cdrom", "ramdisk"};
  UINT type = GetDriveTypeA(RootOf(drive).GetText());
  if (name && type <= 6) *name = kNames[type];
  return type;
}

TmyString GetDriveLetters() {
  TmyString letters;
  DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) letters += char('A' + i);
  return letters;
}

TmyString GetSpecialFolderPath(int folder) {
  TmyString path(MAX_PATH);
  if (SHGetFolderPathA(nullptr, folder | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                       path.GetText()) != S_OK)
    return TmyString("");
  path.UpdateLength();
  return path;
}

int GetWorkAreaLeft(int x, int y) { return WorkAreaEdge(x, y, 0); }
int GetWorkAreaTop(int x, int y) { return WorkAreaEdge(x, y, 1); }
int GetWorkAreaRight(int x, int y) { return WorkAreaEdge(x, y, 2); }
int GetWorkAreaBottom(int x, int y) { return WorkAreaEdge(x, y, 3); }

int64_t RoundToSignificantDigits(int64_t value, int digits) {
  if (digits == 0 || value == 0) return value;
  double magnitude = std::fabs(double(value));
  int e = int(std::log10(magnitude)) - (digits - 1);
  if (e <= 0) return value;
  int64_t p = int64_t(std::pow(10.0, e) + 0.5);
  // (value +- p/2) / p * p, taken apart so that values near the ends of the
  // range do not overflow; a result past the range stays at the last
  // multiple of p that fits.
  int64_t q = value / p, r = value % p;
  if (value > 0 && r >= p / 2) {
    if (q >= INT64_MAX / p) return (INT64_MAX / p) * p;
    ++q;
  } else if (value < 0 && -r >= p / 2) {
    if (q <= INT64_MIN / p) return (INT64_MIN / p) * p;
    --q;
  }
  return q * p;
}

double FindResampleRatio(double inRate, double outRate, unsigned* up, unsigned* down,
                         unsigned upLimit, double tolerance) {
  if (upLimit < 2 || !(inRate > 0) || !(outRate > 0)) {
    *up = 1;
    *down = 1;
    return inRate / outRate - 1;
  }
  for (;;) {
    for (unsigned i = 1; i < upLimit; ++i) {
      double x = i * inRate;
      double d = std::floor(x / outRate);
      if (d < 1) d = 1;
      double err = (x / d) / outRate - 1;
      if (std::fabs(err) < tolerance) {
        *up = i;
        *down = unsigned(d);
        return err;
      }
    }
    tolerance *= 2;
  }
}

TmyString GetErrorText(int code) {
  DWORD c = code == -1 ? GetLastError() : DWORD(code);
  char buffer[1024];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, c,
                           LANG_USER_DEFAULT, buffer, sizeof buffer, nullptr);
  if (n >= sizeof buffer) n = sizeof buffer - 1;
  buffer[n] = 0;
  TmyString text(buffer);
  text.Trim();
  return text;
}

TmyString GetModulePath(HMODULE module) {
  char buffer[1024];
  DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return TmyString("");
  buffer[n] = 0;
  return TmyString(buffer);
}

SIZE_T GetModuleOfAddress(const void* address, void** base, DWORD* offset, TmyString* path) {
  MEMORY_BASIC_INFORMATION mbi;
  if (!VirtualQuery(address, &mbi, sizeof mbi)) return 0;
  if (!mbi.AllocationBase) return 0;
  if (base) *base = mbi.AllocationBase;
  if (offset) *offset = DWORD(static_cast<const char*>(address) - static_cast<const char*>(mbi.AllocationBase));
  if (path) *path = GetModulePath(static_cast<HMODULE>(mbi.AllocationBase));
  return mbi.RegionSize;
}

TmyString FindExportByAddress(const IMAGE_NT_HEADERS* header, const void* moduleBase, DWORD* offset,
                              bool loaded) {
  DWORD delta = 0;
  const IMAGE_EXPORT_DIRECTORY* exports = ExportsOf(header, moduleBase, &delta, loaded);
  if (!exports) return TmyString("");
  const char* base = static_cast<const char*>(moduleBase);
  const DWORD* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions - delta);
  const DWORD* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames - delta);
  const WORD* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals - delta);
  DWORD best = 0;
  int bestIndex = -1;
  for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
    DWORD rva = functions[i];
    if (rva != 0 && rva <= *offset && rva > best) {
      best = rva;
      bestIndex = int(i);
    }
  }
  if (bestIndex < 0) return TmyString("");
  for (DWORD n = 0; n < exports->NumberOfNames; ++n) {
    if (ordinals[n] == bestIndex) {
      *offset -= best;
      return TmyString(base + names[n] - delta);
    }
  }
  return TmyString("");
}

bool ListExports(const void* moduleBase, TmyStringList* names, TmyList* addresses) {
  const char* base = static_cast<const char*>(moduleBase);
  if (!base || base[0] != 'M' || base[1] != 'Z') return false;
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS* header = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  DWORD delta = 0;
  const IMAGE_EXPORT_DIRECTORY* exports = ExportsOf(header, base, &delta, true);
  if (!exports) return false;
  const DWORD* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
  const DWORD* nameTable = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  const WORD* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
    for (DWORD n = 0; n < exports->NumberOfNames; ++n) {
      if (ordinals[n] == i) {
        addresses->Insert(const_cast<char*>(base + functions[i]), unsigned(-1));
        names->Add(TmyString(base + nameTable[n]), -1);
        break;
      }
    }
  }
  return true;
}

TmyString DescribeAddress(const void* address, bool fullPath) {
  void* base = nullptr;
  DWORD offset = 0;
  TmyString path;
  SIZE_T size = GetModuleOfAddress(address, &base, &offset, &path);
  TmyString text = fullPath ? path : path.ExtractFileName();
  if (size == 0) return TmyString("");
  TmyString part;
  part.Format("\t0x%x+0x%x", unsigned(uintptr_t(base)), unsigned(offset));
  text += part;
  const char* b = static_cast<const char*>(base);
  if (CanRead(base, 4096) && b[0] == 'M' && b[1] == 'Z') {
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(b);
    const IMAGE_NT_HEADERS* header = nullptr;
    if (dos->e_lfanew > 0 && dos->e_lfanew < 4096 - LONG(sizeof(IMAGE_NT_HEADERS)))
      header = reinterpret_cast<const IMAGE_NT_HEADERS*>(b + dos->e_lfanew);
    // The address must lie inside the image: the region the query returned
    // is only the part with the address's protection, often far smaller.
    if (header && header->Signature == IMAGE_NT_SIGNATURE && offset < header->OptionalHeader.SizeOfImage) {
      TmyString name = FindExportByAddress(header, base, &offset, true);
      if (name.GetLength()) {
        text += "\t";
        text += name;
        if (offset) {
          part.Format("+0x%x", unsigned(offset));
          text += part;
        }
      }
    }
  }
  return text;
}

void WalkStack(const void* framePointer, TmyList* frames, TmyList* returnAddresses) {
  if (frames) frames->Clear(0);
  if (returnAddresses) returnAddresses->Clear(0);
  uintptr_t previous = 0;
  uintptr_t p = uintptr_t(framePointer);
  while (p && (p & 3) == 0 && p > previous && CanRead(reinterpret_cast<void*>(p), 8)) {
    const uintptr_t* words = reinterpret_cast<const uintptr_t*>(p);
    void* ret = reinterpret_cast<void*>(words[1]);
    MEMORY_BASIC_INFORMATION mbi;
    if (!VirtualQuery(ret, &mbi, sizeof mbi) || !mbi.AllocationBase) break;
    if (frames) frames->Insert(reinterpret_cast<void*>(p), unsigned(-1));
    if (returnAddresses) returnAddresses->Insert(ret, unsigned(-1));
    previous = p;
    p = words[0];
  }
}

int ListProcessThreads(TmyDwordList* ids) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return 1;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;  // 28
  DWORD pid = GetCurrentProcessId();
  if (Thread32First(snap, &entry)) {
    do {
      if (entry.th32OwnerProcessID == pid) ids->Insert(entry.th32ThreadID, unsigned(-1));
      entry.dwSize = sizeof entry;
    } while (Thread32Next(snap, &entry));
  }
  CloseHandle(snap);
  return 1;
}

TmyString GetCpuVendor() {
  int regs[4];
  __cpuid(regs, 0);
  char text[13];
  std::memcpy(text, &regs[1], 4);
  std::memcpy(text + 4, &regs[3], 4);
  std::memcpy(text + 8, &regs[2], 4);
  text[12] = 0;
  return TmyString(text, 12);
}

TmyString GetCpuBrand() {
  char text[49];
  for (int i = 0; i < 3; ++i) {
    int regs[4];
    __cpuid(regs, int(0x80000002u + unsigned(i)));
    std::memcpy(text + 16 * i, regs, 16);
  }
  text[48] = 0;
  return TmyString(text, 48);
}

uint64_t MeasureCpuClock(uint64_t unit, int milliseconds) {
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  uint64_t wait = uint64_t(frequency.QuadPart) / 1000 * uint64_t(milliseconds);
  uint64_t tsc0 = __rdtsc();
  QueryPerformanceCounter(&start);
  do {
    QueryPerformanceCounter(&now);
  } while (uint64_t(now.QuadPart - start.QuadPart) < wait);
  uint64_t tsc1 = __rdtsc();
  uint64_t ticks = uint64_t(now.QuadPart - start.QuadPart);
  if (ticks == 0 || unit == 0) return 0;
  uint64_t rate = (tsc1 - tsc0) * uint64_t(frequency.QuadPart) / ticks;
  return (rate + unit / 2) / unit;
}

TmyString GetCpuName(TmyString vendor, int family, int revision) {
  if (vendor.GetLength() == 0) vendor = GetCpuVendor();
  if (family == -1 || revision == -1) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    if (family == -1) family = info.wProcessorLevel;
    if (revision == -1) revision = info.wProcessorRevision;
  }
  int model = revision / 256, stepping = revision % 256;
  const char* name = nullptr;
  if (vendor.Find("Intel", 5, 0) >= 0)
    name = IntelName(family, model, stepping);
  else if (vendor.Find("AMD", 3, 0) >= 0)
    name = AmdName(family, model, stepping);
  else if (vendor.Find("Cyrix", 5, 0) >= 0)
    name = CyrixName(family, model, stepping);
  return name ? TmyString(name) : vendor;
}

uint64_t GetAvailablePhysicalMemory() { return QueryMemory().availPhys; }
uint64_t GetTotalPhysicalMemory() { return QueryMemory().totalPhys; }
uint64_t GetUsedPageFile() { return QueryMemory().usedPageFile; }
uint64_t GetTotalVirtualMemory() { return QueryMemory().totalVirtual; }

BOOL IsWow64() {
  using Proc = BOOL(WINAPI*)(HANDLE, PBOOL);
  Proc isWow64 = KernelProc<Proc>("IsWow64Process");
  BOOL result = FALSE;
  if (!isWow64 || !isWow64(GetCurrentProcess(), &result)) return FALSE;
  return result;
}

DWORD GetNativePageSize() {
  SYSTEM_INFO info;
  using Proc = void(WINAPI*)(LPSYSTEM_INFO);
  Proc native = IsWow64() ? KernelProc<Proc>("GetNativeSystemInfo") : nullptr;
  if (native)
    native(&info);
  else
    GetSystemInfo(&info);
  return info.dwPageSize;
}

BOOL SetWow64FsRedirection(bool enable) {
  using Proc = BOOLEAN(WINAPI*)(BOOLEAN);
  Proc redirect = KernelProc<Proc>("Wow64EnableWow64FsRedirection");
  return redirect ? BOOL(redirect(enable ? TRUE : FALSE)) : 0;
}

TmyString GetExceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return TmyString("EXCEPTION_ACCESS_VIOLATION");
    case EXCEPTION_DATATYPE_MISALIGNMENT: return TmyString("EXCEPTION_DATATYPE_MISALIGNMENT");
    case EXCEPTION_BREAKPOINT: return TmyString("EXCEPTION_BREAKPOINT");
    case EXCEPTION_SINGLE_STEP: return TmyString("EXCEPTION_SINGLE_STEP");
    case EXCEPTION_IN_PAGE_ERROR: return TmyString("EXCEPTION_IN_PAGE_ERROR");
    case EXCEPTION_ILLEGAL_INSTRUCTION: return TmyString("EXCEPTION_ILLEGAL_INSTRUCTION");
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return TmyString("EXCEPTION_NONCONTINUABLE_EXCEPTION");
    case EXCEPTION_INVALID_DISPOSITION: return TmyString("EXCEPTION_INVALID_DISPOSITION");
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return TmyString("EXCEPTION_ARRAY_BOUNDS_EXCEEDED");
    case EXCEPTION_FLT_DENORMAL_OPERAND: return TmyString("EXCEPTION_FLT_DENORMAL_OPERAND");
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return TmyString("EXCEPTION_FLT_DIVIDE_BY_ZERO");
    case EXCEPTION_FLT_INEXACT_RESULT: return TmyString("EXCEPTION_FLT_INEXACT_RESULT");
    case EXCEPTION_FLT_INVALID_OPERATION: return TmyString("EXCEPTION_FLT_INVALID_OPERATION");
    case EXCEPTION_FLT_OVERFLOW: return TmyString("EXCEPTION_FLT_OVERFLOW");
    case EXCEPTION_FLT_STACK_CHECK: return TmyString("EXCEPTION_FLT_STACK_CHECK");
    case EXCEPTION_FLT_UNDERFLOW: return TmyString("EXCEPTION_FLT_UNDERFLOW");
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return TmyString("EXCEPTION_INT_DIVIDE_BY_ZERO");
    case EXCEPTION_INT_OVERFLOW: return TmyString("EXCEPTION_INT_OVERFLOW");
    case EXCEPTION_PRIV_INSTRUCTION: return TmyString("EXCEPTION_PRIV_INSTRUCTION");
    case EXCEPTION_STACK_OVERFLOW: return TmyString("EXCEPTION_STACK_OVERFLOW");
  }
  TmyString number;
  number.Format("%u", unsigned(code));
  return number;
}

TmyString GetWindowsDirectoryPath() {
  char buffer[1024];
  UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return TmyString("");
  return TmyString(buffer);
}

TmyString GetSystemDirectoryPath() {
  char buffer[1024];
  UINT n = GetSystemDirectoryA(buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return TmyString("");
  return TmyString(buffer);
}

TmyString GetEnvironmentString(TmyString name) {
  DWORD n = GetEnvironmentVariableA(name.GetText(), nullptr, 0);
  if (n == 0) return TmyString("");
  TmyString value(static_cast<int>(n));
  DWORD got = GetEnvironmentVariableA(name.GetText(), value.GetText(), value.GetCapacity());
  if (got == 0 || got >= value.GetCapacity()) return TmyString("");
  value.UpdateLength();
  return value;
}

const IMAGE_NT_HEADERS* MapImageFile(TmyString fileName, HANDLE* file, HANDLE* mapping, void** view) {
  *file = nullptr;
  *mapping = nullptr;
  *view = nullptr;
  HANDLE f = CreateFileA(fileName.GetText(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  DWORD size = GetFileSize(f, nullptr);
  HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!m) {
    CloseHandle(f);
    return nullptr;
  }
  void* v = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
  if (!v) {
    CloseHandle(m);
    CloseHandle(f);
    return nullptr;
  }
  *file = f;
  *mapping = m;
  *view = v;
  const char* b = static_cast<const char*>(v);
  if (size < sizeof(IMAGE_DOS_HEADER) || b[0] != 'M' || b[1] != 'Z') return nullptr;
  const IMAGE_DOS_HEADER* dos = static_cast<const IMAGE_DOS_HEADER*>(v);
  if (dos->e_lfanew <= 0 || DWORD(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS) > size) return nullptr;
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(b + dos->e_lfanew);
}

void UnmapImageFile(HANDLE file, HANDLE mapping, void* view) {
  if (view) UnmapViewOfFile(view);
  if (mapping) CloseHandle(mapping);
  if (file && file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void ListModules(TmyStringList* list) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
  if (snap == INVALID_HANDLE_VALUE) return;
  MODULEENTRY32 entry;
  entry.dwSize = sizeof entry;  // 548
  if (Module32First(snap, &entry)) {
    do {
      uint32_t base = uint32_t(uintptr_t(entry.modBaseAddr));
      TmyString line;
      line.Format("\t%08x - %08x\t%s", unsigned(base), unsigned(base + entry.modBaseSize), entry.szModule);
      line.PadRight(40);
      line += "\t";
      TmyString version = GetFileVersionString(TmyString(entry.szExePath), false);
      if (version.GetLength()) line += TmyString("Version ") + version;
      line.PadRight(64);
      line += TmyString("\t[") + entry.szExePath + "]";
      list->Add(line, -1);
      entry.dwSize = sizeof entry;
    } while (Module32Next(snap, &entry));
  }
  CloseHandle(snap);
  list->Sort();
}

HANDLE StartThread(LPTHREAD_START_ROUTINE start, void* parameter, DWORD creationFlags) {
  DWORD id;
  return CreateThread(nullptr, 0, start, parameter, creationFlags, &id);
}

void ConvertInt32ToInt16(short* out, const int* in, unsigned count) {
  const __m64* src = reinterpret_cast<const __m64*>(in);
  __m64* dst = reinterpret_cast<__m64*>(out);
  for (unsigned i = 0; i < count / 8; ++i) {
    __m64 a = _mm_srai_pi32(src[4 * i + 0], 16), b = _mm_srai_pi32(src[4 * i + 1], 16);
    __m64 c = _mm_srai_pi32(src[4 * i + 2], 16), d = _mm_srai_pi32(src[4 * i + 3], 16);
    dst[2 * i + 0] = _mm_packs_pi32(a, b);
    dst[2 * i + 1] = _mm_packs_pi32(c, d);
  }
  _mm_empty();
}

void CopyBlocks32(void* out, const void* in, unsigned bytes) {
  const __m64* src = static_cast<const __m64*>(in);
  __m64* dst = static_cast<__m64*>(out);
  for (unsigned i = 0; i < bytes / 32; ++i) {
    __m64 a = src[4 * i], b = src[4 * i + 1], c = src[4 * i + 2], d = src[4 * i + 3];
    dst[4 * i] = a;
    dst[4 * i + 1] = b;
    dst[4 * i + 2] = c;
    dst[4 * i + 3] = d;
  }
  _mm_empty();
}

void ScaleFloatToInt32(int* out, const float* in, int count, float scale) {
  for (int i = count - 1; i >= 0; --i) out[i] = int(std::lrintf(in[i] * scale));
}

void ScaleFloatToInt16(short* out, const float* in, int count, float scale) {
  for (int i = count - 1; i >= 0; --i) out[i] = short(std::lrintf(in[i] * scale));
}

void ScaleInt32ToFloat(float* out, const int* in, int count, float scale) {
  for (int i = count - 1; i >= 0; --i) out[i] = float(in[i]) * scale;
}

void ScaleInt16ToFloat(float* out, const short* in, int count, float scale) {
  for (int i = count - 1; i >= 0; --i) out[i] = float(in[i]) * scale;
}
