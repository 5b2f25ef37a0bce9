// The Win32 device-I/O boundary and the switch to a stand-in.
#include "deviceio.h"

#include <setupapi.h>
#include <string.h>

#include <atomic>

#include "HalvexIoctl.h"

namespace halvex {

namespace {

class TWin32DeviceIo final : public IDeviceIo {
 public:
  DWORD ListDevices(std::vector<std::string>* paths) override {
    paths->clear();
    GUID cls;
    memcpy(&cls, &HALVEX_INTERFACE_CLASS, sizeof cls);
    HDEVINFO list = SetupDiGetClassDevsA(&cls, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HANDLE_VALUE) return GetLastError();
    SP_DEVICE_INTERFACE_DATA item{};
    item.cbSize = sizeof item;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(list, nullptr, &cls, i, &item); ++i) {
      DWORD size = 0;
      // Anything but "buffer too small" for the size query skips the interface.
      if (SetupDiGetDeviceInterfaceDetailA(list, &item, nullptr, 0, &size, nullptr) ||
          GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        continue;
      std::vector<uint8_t> buffer(size + 1, 0);
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
      if (!SetupDiGetDeviceInterfaceDetailA(list, &item, detail, size, nullptr, nullptr)) continue;
      paths->emplace_back(detail->DevicePath);
    }
    SetupDiDestroyDeviceInfoList(list);
    return 0;
  }

  HANDLE Open(const char* path, bool overlapped) override {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  }

  DWORD Control(HANDLE h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                OVERLAPPED* request, uint32_t* returned) override {
    DWORD got = 0;
    if (DeviceIoControl(h, code, const_cast<void*>(in), inSize, out, outSize, &got, request)) {
      if (returned) *returned = got;
      return 0;
    }
    return GetLastError();
  }

  DWORD Result(HANDLE h, OVERLAPPED* request, bool wait, uint32_t* returned) override {
    DWORD got = 0;
    if (!GetOverlappedResult(h, request, &got, wait)) return GetLastError();
    if (returned) *returned = got;
    return 0;
  }

  void CancelThreadIo(HANDLE h) override { ::CancelIo(h); }
  void Close(HANDLE h) override { CloseHandle(h); }
};

TWin32DeviceIo gWin32;
std::atomic<IDeviceIo*> gDeviceIo{nullptr};

}  // namespace

IDeviceIo& DeviceIo() {
  IDeviceIo* io = gDeviceIo.load(std::memory_order_acquire);
  return io ? *io : gWin32;
}

void SetDeviceIo(IDeviceIo* io) { gDeviceIo.store(io, std::memory_order_release); }

DWORD WaitedControl(HANDLE h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                    bool overlapped) {
  IDeviceIo& io = DeviceIo();
  if (!overlapped) return io.Control(h, code, in, inSize, out, outSize, nullptr, nullptr);
  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return GetLastError();
  DWORD err = io.Control(h, code, in, inSize, out, outSize, &ov, nullptr);
  if (err == ERROR_IO_PENDING) err = io.Result(h, &ov, true, nullptr);
  CloseHandle(ov.hEvent);
  return err;
}

}  // namespace halvex
