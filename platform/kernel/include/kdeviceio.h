// Device I/O front end of the kernel-services stand-in: what the I/O manager
// does for a user-mode caller. Opening, closing, (overlapped) device control
// and cancellation become create, cleanup, close and device-control requests
// on a file object of the driver's device. This is the boundary HalvexAPI's
// driver access layer talks to; it depends on no kernel or Windows header.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

// Symbolic link names of the enabled device interfaces of a class (the
// class id in its 16-byte GUID layout), in registration order.
std::vector<std::wstring> EnumerateInterfaces(const void* interfaceClassGuid);

enum Access : uint32_t {
  kAccessRead = 1,   // GENERIC_READ
  kAccessWrite = 2,  // GENERIC_WRITE
};

struct File;  // an open handle and its file object

// Opens the device behind an interface path: a create request with the
// access given. Returns its status; *file is set only on success.
long OpenDevice(const std::wstring& interfacePath, uint32_t access, File** file);
// Closes the handle: a cleanup request at once, the close request when the
// last outstanding request of the file object has completed.
void CloseDevice(File* file);
// File objects whose close request has not been sent yet (handles open or
// closed with requests still outstanding).
size_t OpenFileObjects();
// Waits (real time, at most timeoutMs; false on time-out) until every file
// object has had its close request: a close sent later by a worker included.
bool WaitUntilFileObjectsClosed(uint32_t timeoutMs = 10000);

// One overlapped request (the OVERLAPPED of the caller). It must not be
// destroyed or reused while its request is outstanding.
class Request {
 public:
  Request();
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  bool Done() const;
  // Waits up to timeoutMs of real time for completion; true when done.
  bool Wait(uint32_t timeoutMs = 10000) const;
  long Status() const;          // final status (STATUS_PENDING until done)
  uint64_t Information() const; // bytes returned
  // Called once for every later completion, on the completing thread (which
  // may be at DISPATCH_LEVEL), after Done() has turned true: what the I/O
  // manager's setting of an OVERLAPPED's event stands for. Set it before
  // issuing the request.
  void OnComplete(std::function<void(long status, uint64_t information)> callback);

  struct State;
  std::shared_ptr<State> state;
};

// A device-control request as DeviceIoControl issues it. Buffered codes get a
// system buffer (input copied in, Information bytes of output copied back on
// success); direct codes get an MDL for the output buffer. With `overlapped`
// the call returns the dispatch status (STATUS_PENDING with the request still
// outstanding); without, it waits for the final status. *returned (may be
// NULL) receives the Information of a completed request.
long DeviceIoControl(File* file, uint32_t controlCode, const void* input, uint32_t inputLength, void* output,
                     uint32_t outputLength, Request* overlapped, uint32_t* returned);
// Cancels one outstanding request (CancelIoEx), or all of the file's when
// `request` is NULL. True when a request was found.
bool CancelIo(File* file, Request* request = nullptr);

}  // namespace ks
