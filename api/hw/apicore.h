// Small helpers every part of HalvexAPI shares: the error convention, the
// worker-thread helper, the time seam used for pacing and the message-box hook.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace halvex {

// --- error convention -----------------------------------------------------
// Codes the system headers do not all name.
constexpr DWORD kErrorInvalidDriver = 2001;  // the kernel driver's interface version is not ours
// Every BOOL operation sets the thread's last-error code on every return.
inline BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
inline BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}
// A Windows error number (0 = success) turned into the BOOL convention.
inline BOOL FromCode(DWORD code) { return code ? Fail(code) : Succeed(); }

// --- stream memory ---------------------------------------------------------------
// Stream buffers are whole committed pages, allocated at a stream's start.
inline void* PageAlloc(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}
// `count` elements of `size` bytes each. The byte count is worked out in 64
// bits from the caller's length, so a length that the address space cannot
// hold gives null instead of a short buffer (the 32-bit build would wrap).
inline void* PageAllocArray(uint64_t count, uint32_t size) {
  if (count == 0 || size == 0 || count > SIZE_MAX / size) return nullptr;
  return PageAlloc(static_cast<size_t>(count) * size);
}
// Frees a PageAlloc block and clears the pointer.
template <typename T>
void PageFree(T*& p) {
  if (p) VirtualFree(p, 0, MEM_RELEASE);
  p = nullptr;
}

// --- worker threads -----------------------------------------------------------
// A worker thread: created suspended, given its priority, resumed, ended by
// its own manual-reset stop event and joined without a time limit.
class TWorkerThread {
 public:
  using Entry = void (*)(void* arg);

  TWorkerThread() = default;
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  ~TWorkerThread() { Stop(); }

  // 0 on success; the event's Windows error, or the run-time library's error
  // number when the thread cannot be created (nothing stays half-started).
  DWORD Start(Entry entry, void* arg, int priority);
  // Sets the stop event, joins the thread and closes both handles.
  void Stop();
  // Signals the stop event without joining (the thread ends at its next wait).
  void RequestStop() const {
    if (stopEvent_) SetEvent(stopEvent_);
  }

  bool Running() const { return thread_ != nullptr; }
  HANDLE StopEvent() const { return stopEvent_; }
  HANDLE Handle() const { return thread_; }

 private:
  static unsigned __stdcall Trampoline(void* self);
  HANDLE thread_ = nullptr;
  HANDLE stopEvent_ = nullptr;
  Entry entry_ = nullptr;
  void* arg_ = nullptr;
};

// Tests make a creation fail through this seam: while a hook is set, each
// Start asks it first, and a false answer fails the start as the run-time
// library would when it has no thread to give (EAGAIN). Null: none.
using ThreadCreationHook = bool (*)();
void SetThreadCreationHook(ThreadCreationHook hook);

// --- time seam ------------------------------------------------------------------
// Pacing reads time and waits through this seam so that a test can drive it.
class IApiClock {
 public:
  virtual ~IApiClock() = default;
  virtual int64_t Now() = 0;        // counter ticks
  virtual int64_t Frequency() = 0;  // ticks per second
  // Waits on `event` for at most `ms` milliseconds: WAIT_OBJECT_0 when the
  // event is set, WAIT_TIMEOUT otherwise.
  virtual DWORD WaitFor(HANDLE event, DWORD ms) = 0;
};

// The performance counter and real waits.
IApiClock& SystemClock();
// The clock every pacing loop uses; null restores the system clock.
IApiClock& ApiClock();
void SetApiClock(IApiClock* clock);
// A fixed pause (hardware settling times), through the clock's wait.
void Pause(DWORD ms);

// --- the library's module -----------------------------------------------------------
// Where the library's own resources are found: the DLL's module (set by its
// entry), else the program's (static-library builds link them in there).
extern HMODULE gModuleHandle;
HMODULE LibraryModule();

// --- message boxes ----------------------------------------------------------------
// Every prompt the library raises goes through this hook (MessageBoxA by default).
using MessageBoxHook = int (*)(HWND owner, const char* text, const char* caption, UINT type);
void SetMessageBoxHook(MessageBoxHook hook);  // null restores MessageBoxA
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace halvex
