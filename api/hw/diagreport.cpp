// The diagnostic report, built line by line in one work buffer. Receivers
// are reached through the device-I/O boundary under the library-wide mutex.
#include "diagreport.h"

#include <windows.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "HalvexIoctl.h"
#include "apicore.h"
#include "deviceio.h"

namespace halvex {

namespace {

const char kLibraryName[] = "HalvexAPI";
const char kOpenMutexName[] = "__HalvexAPI_MUTEX__";
constexpr size_t kWorkSize = 0x200000;

// Appends formatted text to a fixed work buffer; what does not fit is cut.
class TReport {
 public:
  explicit TReport(char* work) : work_(work) { work_[0] = 0; }
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (used_ >= kWorkSize - 1) return;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(work_ + used_, kWorkSize - used_, format, args);
    va_end(args);
    if (n > 0) used_ = used_ + size_t(n) < kWorkSize - 1 ? used_ + size_t(n) : kWorkSize - 1;
  }
  size_t Length() const { return used_; }

 private:
  char* work_;
  size_t used_ = 0;
};

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The module this code is part of (the library itself in the shipped build).
HMODULE OwnModule() {
  HMODULE m = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&WriteDiagnosticReport), &m);
  return m;
}

void AddVersion(TReport& r, const char* path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  uint32_t ms = 0, ls = 0;
  if (size) {
    std::vector<uint8_t> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoA(path, 0, size, data.data()) &&
        VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
        length >= sizeof *fixed) {
      ms = fixed->dwFileVersionMS;
      ls = fixed->dwFileVersionLS;
    }
  }
  r.Add("Version: %u.%u.%u.%u\n\n", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

void AddReceiver(TReport& r, uint32_t n, const std::string& path) {
  r.Add("%u. receiver\n", n);
  r.Add("    Device path:    %s\n", path.c_str());
  IDeviceIo& io = DeviceIo();
  HANDLE h = io.Open(path.c_str(), false);
  if (h == INVALID_HANDLE_VALUE) {
    r.Add("    Failed to open receiver [%08X].\n", unsigned(GetLastError()));
    r.Add("\n");
    return;
  }
  HalvexDriverDeviceInfo info;
  memset(&info, 0, sizeof info);
  if (const DWORD err = io.Control(h, IOCTL_HALVEX_GET_DEVICE_INFO, nullptr, 0, &info, sizeof info, nullptr, nullptr)) {
    r.Add("    Failed to read device configuration [%08X].\n", unsigned(err));
  } else {
    char serial[10];
    memcpy(serial, info.SerialNumber, 9);  // the eight characters and the record's terminator
    serial[9] = 0;
    const uint16_t hw = U16(info.EEPROM + 2);
    r.Add("    Serial number:  %s\n", serial);
    r.Add("    Interface:      %s\n", info.InterfaceType == 1 ? "USB" : "PCIe");
    r.Add("    EEPROM version: %X\n", unsigned(info.EEPROM[0]));
    r.Add("    HW version:     %04X\n", unsigned(hw));
    r.Add("    FW version:     %04X\n", unsigned(U16(info.EEPROM + 4)));
    r.Add("    Flags:          %08X\n", unsigned(info.EEPROM[20]));
    r.Add("    Calibration:    %.3f ppm\n", int32_t(U32(info.EEPROM + 16) - 1000000000u) * 0.001);
    if (hw >= 0x200) {
      uint32_t ids[2] = {};
      if (io.Control(h, IOCTL_HALVEX_GET_FPGA_IDS, nullptr, 0, ids, sizeof ids, nullptr, nullptr) == 0)
        r.Add("    Lattice:        %08X/%08X\n", unsigned(ids[0]), unsigned(ids[1]));
      else
        r.Add("    Lattice:\n");
    }
  }
  io.Close(h);
  r.Add("\n");
}

}  // namespace

uint32_t WriteDiagnosticReport(char* buffer, uint32_t size) {
  char* work = new (std::nothrow) char[kWorkSize];
  if (!work) {
    SetLastError(ERROR_OUTOFMEMORY);
    return 0;
  }
  TReport r(work);
  r.Add("%s diagnostic report - begin\n\n", kLibraryName);
  char path[1025] = {};
  GetModuleFileNameA(OwnModule(), path, 1024);
  r.Add("Path:    %s\n", path);
  AddVersion(r, path);

  std::vector<std::string> paths;
  if (const DWORD err = DeviceIo().ListDevices(&paths)) {
    r.Add("SetupDiGetClassDevs failed [%08X].\n", unsigned(err));
    r.Add("No Halvex receiver found.\n");
  } else {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, kOpenMutexName);
    if (mutex) WaitForSingleObject(mutex, INFINITE);
    uint32_t n = 0;
    for (const std::string& p : paths) AddReceiver(r, ++n, p);
    if (mutex) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
    if (n)
      r.Add("Total receivers found: %u\n", n);
    else
      r.Add("No Halvex receiver found.\n");
  }
  r.Add("\n%s diagnostic report - end\n", kLibraryName);

  const size_t length = r.Length();
  if (buffer && size) {
    const size_t n = length < size - 1 ? length : size - 1;
    memcpy(buffer, work, n);
    buffer[n] = 0;
  }
  delete[] work;
  SetLastError(ERROR_SUCCESS);
  return static_cast<uint32_t>(length);
}

}  // namespace halvex
