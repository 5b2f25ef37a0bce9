// Detached threads of the stand-in, made with the C run-time's own call so
// that the thread owns its start record from the first instruction.
#include "detachedthread.h"

#include <windows.h>
#include <process.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace ks::detail {

namespace {
unsigned __stdcall DetachedEntry(void* record) {
  auto* body = static_cast<std::function<void()>*>(record);
  (*body)();
  delete body;
  return 0;
}
}  // namespace

bool StartDetachedThread(std::function<void()> body) {
  auto* record = new (std::nothrow) std::function<void()>(std::move(body));
  if (!record) return false;
  const uintptr_t thread = _beginthreadex(nullptr, 0, &DetachedEntry, record, 0, nullptr);
  if (!thread) {
    delete record;
    return false;
  }
  // The thread runs on; only our handle to it goes.
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}

void StartDetachedThreadOrDie(std::function<void()> body, const char* what) {
  if (StartDetachedThread(std::move(body))) return;
  fprintf(stderr, "kernel stand-in: no thread for %s\n", what);
  fflush(stderr);
  abort();
}

}  // namespace ks::detail
