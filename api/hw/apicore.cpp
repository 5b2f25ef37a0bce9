// Error, thread, clock and message-box helpers of HalvexAPI.
#include "apicore.h"

#include <atomic>
#include <errno.h>
#include <process.h>

namespace halvex {

namespace {
std::atomic<ThreadCreationHook> gThreadCreationHook{nullptr};
}  // namespace

void SetThreadCreationHook(ThreadCreationHook hook) { gThreadCreationHook = hook; }

DWORD TWorkerThread::Start(Entry entry, void* arg, int priority) {
  if (thread_) return ERROR_BUSY;
  stopEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!stopEvent_) return GetLastError();
  entry_ = entry;
  arg_ = arg;
  const ThreadCreationHook hook = gThreadCreationHook;
  uintptr_t h = 0;
  if (hook && !hook())
    errno = EAGAIN;
  else
    h = _beginthreadex(nullptr, 0, &TWorkerThread::Trampoline, this, CREATE_SUSPENDED, nullptr);
  if (!h) {
    DWORD err = errno ? static_cast<DWORD>(errno) : ERROR_NOT_ENOUGH_MEMORY;
    CloseHandle(stopEvent_);
    stopEvent_ = nullptr;
    return err;
  }
  thread_ = reinterpret_cast<HANDLE>(h);
  SetThreadPriority(thread_, priority);
  ResumeThread(thread_);
  return 0;
}

void TWorkerThread::Stop() {
  if (thread_) {
    SetEvent(stopEvent_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  if (stopEvent_) {
    CloseHandle(stopEvent_);
    stopEvent_ = nullptr;
  }
}

unsigned __stdcall TWorkerThread::Trampoline(void* self) {
  auto* t = static_cast<TWorkerThread*>(self);
  t->entry_(t->arg_);
  return 0;
}

namespace {

class TSystemClock final : public IApiClock {
 public:
  int64_t Now() override {
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return v.QuadPart;
  }
  int64_t Frequency() override {
    LARGE_INTEGER v;
    QueryPerformanceFrequency(&v);
    return v.QuadPart;
  }
  DWORD WaitFor(HANDLE event, DWORD ms) override { return WaitForSingleObject(event, ms); }
};

std::atomic<IApiClock*> gClock{nullptr};
std::atomic<MessageBoxHook> gMessageBox{nullptr};

}  // namespace

IApiClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

IApiClock& ApiClock() {
  IApiClock* c = gClock.load(std::memory_order_acquire);
  return c ? *c : SystemClock();
}

void SetApiClock(IApiClock* clock) { gClock.store(clock, std::memory_order_release); }

void Pause(DWORD ms) {
  static HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // never set
  ApiClock().WaitFor(never, ms);
}

HMODULE gModuleHandle = nullptr;

HMODULE LibraryModule() { return gModuleHandle ? gModuleHandle : GetModuleHandleA(nullptr); }

void SetMessageBoxHook(MessageBoxHook hook) { gMessageBox.store(hook); }

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  MessageBoxHook hook = gMessageBox.load();
  if (hook) return hook(owner, text, caption, type);
  return MessageBoxA(owner, text, caption, type);
}

}  // namespace halvex
