// The worker thread, the stream format check and the file names of
// "vmqwave.dll" (see vmqcommon.h).
#include "vmqcommon.h"

#include <cwchar>
#include <exception>

namespace vmqwave {

void WaitDelivering(HANDLE handle) {
  for (;;) {
    if (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0 + 1) return;
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // delivers what was sent
  }
}

struct TWorker::TState {
  TState() {
    InitializeCriticalSection(&lock);
    wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~TState() {
    if (thread) CloseHandle(thread);
    if (wake) CloseHandle(wake);
    DeleteCriticalSection(&lock);
  }
  CRITICAL_SECTION lock;  // guards tasks and quit
  HANDLE wake = nullptr;  // auto-reset: a task was queued or quit was set
  HANDLE thread = nullptr;
  DWORD id = 0;
  std::deque<std::function<void()>> tasks;
  bool quit = false;
};

bool TWorker::Start() {
  auto state = std::make_shared<TState>();
  if (!state->wake) return false;
  auto* handOver = new std::shared_ptr<TState>(state);
  state->thread = CreateThread(nullptr, 0, Main, handOver, 0, &state->id);
  if (!state->thread) {
    delete handOver;
    return false;
  }
  state_ = std::move(state);
  return true;
}

DWORD WINAPI TWorker::Main(void* p) {
  std::shared_ptr<TState> s = std::move(*static_cast<std::shared_ptr<TState>*>(p));
  delete static_cast<std::shared_ptr<TState>*>(p);
  for (;;) {
    WaitForSingleObject(s->wake, INFINITE);
    for (;;) {
      std::function<void()> task;
      EnterCriticalSection(&s->lock);
      const bool quit = s->quit;
      if (!quit && !s->tasks.empty()) {
        task = std::move(s->tasks.front());
        s->tasks.pop_front();
      }
      LeaveCriticalSection(&s->lock);
      if (quit) return 0;
      if (!task) break;
      // Nothing thrown on the library's own thread may end the host process:
      // a task that fails is dropped (Call hands its failure to the caller).
      try {
        task();
      } catch (...) {
      }
    }
  }
}

void TWorker::Post(std::function<void()> task) {
  if (!state_) return;
  EnterCriticalSection(&state_->lock);
  state_->tasks.push_back(std::move(task));
  LeaveCriticalSection(&state_->lock);
  SetEvent(state_->wake);
}

void TWorker::Call(const std::function<void()>& task) {
  if (!state_ || OnWorker()) {
    task();
    return;
  }
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!done) {
    task();  // no event to wait on: better run here than not at all
    return;
  }
  std::exception_ptr failure;
  try {
    Post([&task, &failure, done] {
      try {
        task();
      } catch (...) {
        failure = std::current_exception();
      }
      SetEvent(done);
    });
  } catch (...) {
    CloseHandle(done);
    throw;
  }
  WaitDelivering(done);
  CloseHandle(done);
  if (failure) std::rethrow_exception(failure);
}

bool TWorker::OnWorker() const { return state_ && GetCurrentThreadId() == state_->id; }

void TWorker::Stop() {
  if (!state_) return;
  EnterCriticalSection(&state_->lock);
  state_->quit = true;
  state_->tasks.clear();
  LeaveCriticalSection(&state_->lock);
  SetEvent(state_->wake);
  // From inside a task the thread ends by itself once the task returns.
  if (!OnWorker()) WaitDelivering(state_->thread);
  state_.reset();
}

bool MakeStreamFormat(uint8_t streamClass, uint32_t code, const uint64_t* word, const VmqSampleType* sample,
                      TStreamFormat& out) {
  if (!word || !sample) return false;
  if (code != VMQ_CODE_MONO && code != VMQ_CODE_IQ) return false;
  const bool taken = sample->FloatSamples ? sample->BitsPerSample == 32
                                          : (sample->BitsPerSample == 16 || sample->BitsPerSample == 32);
  const uint32_t rate = VmqFormatRate(*word);
  if (!taken || rate == 0) return false;
  out.streamClass = streamClass;
  out.code = uint8_t(code);
  out.channels = code == VMQ_CODE_IQ ? 2 : 1;
  out.sample = *sample;
  out.word = *word;
  out.rate = rate;
  return true;
}

namespace {
// Splits a path into the part before the extension and the extension (with
// its dot); a dot in a folder name is not an extension.
void SplitExtension(const std::wstring& path, std::wstring& stem, std::wstring& ext) {
  const size_t slash = path.find_last_of(L"\\/");
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
    stem = path, ext.clear();
  } else {
    stem = path.substr(0, dot), ext = path.substr(dot);
  }
}
}  // namespace

std::wstring PartName(const std::wstring& path, uint32_t part) {
  if (part <= 1) return path;
  std::wstring stem, ext;
  SplitExtension(path, stem, ext);
  wchar_t n[16];
  swprintf(n, 16, L".%03u", part);
  return stem + n + ext;
}

std::wstring IncrementedName(const std::wstring& path, uint32_t n) {
  std::wstring stem, ext;
  SplitExtension(path, stem, ext);
  return stem + L"_" + std::to_wstring(n) + ext;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

uint64_t NowFileTime() {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

}  // namespace vmqwave
