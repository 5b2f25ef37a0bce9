// The device-I/O boundary: the one way the library lists, opens and talks to
// receivers of the kernel driver (the factory, the hardware driver access,
// both enumerators). The default is Win32 (SetupAPI, CreateFileA,
// DeviceIoControl); a stand-in can take its place through SetDeviceIo.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace halvex {

class IDeviceIo {
 public:
  virtual ~IDeviceIo() = default;
  // Paths of the present device interfaces of the receiver driver's class, in
  // the system's order: 0, or the listing's Windows error.
  virtual DWORD ListDevices(std::vector<std::string>* paths) = 0;
  // Opens `path` for reading and writing, without sharing, as an existing
  // device; `overlapped` for overlapped requests. INVALID_HANDLE_VALUE with
  // the last error on failure.
  virtual HANDLE Open(const char* path, bool overlapped) = 0;
  // Issues a control code. With `request` (a handle opened overlapped, its
  // hEvent a manual-reset event the boundary resets now and sets on
  // completion) it returns 0 when done at once, 997 while pending, else the
  // error; without, it waits and returns 0 or the error. `returned` (may be
  // NULL) gets the bytes returned of a request completed here.
  virtual DWORD Control(HANDLE device, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                        OVERLAPPED* request, uint32_t* returned) = 0;
  // The result of an overlapped request: 0 or its error, 996 while it is
  // still pending and `wait` is false.
  virtual DWORD Result(HANDLE device, OVERLAPPED* request, bool wait, uint32_t* returned) = 0;
  // Cancels every request the calling thread issued on the handle.
  virtual void CancelThreadIo(HANDLE device) = 0;
  virtual void Close(HANDLE device) = 0;
};

// The boundary every caller uses.
IDeviceIo& DeviceIo();
// Puts another boundary in place (not owned); null restores Win32. An
// internal call of the static libraries, for stand-ins: the shipped library
// never makes it.
void SetDeviceIo(IDeviceIo* io);

// One control request waited for: on a synchronous handle directly, on an
// overlapped one with a private manual-reset event. 0 or the error.
DWORD WaitedControl(HANDLE device, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                    bool overlapped);

}  // namespace halvex
