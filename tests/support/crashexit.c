/* Linked into every test program of both trees: an exception that nothing
 * handles ends the program at once, with the exception's code as its exit
 * status and a report on standard error that ctest's output check matches.
 *
 * Left to Wine, an unhandled exception starts its crash debugger (the prefix
 * sets AeDebug to start it without a dialog), which prints a backtrace and
 * then ends the program from outside. Wine then gives the Unix process the
 * status of whichever of its threads ends last: the crashed thread ends with
 * the exception's code, every other one with 0, so a crashed test with a few
 * threads of its own often "passed". A program that ends itself ends with the
 * code it names, so this filter runs before the debugger would be started
 * and ends the program here. A fault in the project's own code ends it the
 * same way even where the system would catch it (a timer callback). */
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

static void Report(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int n = _vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0 || n > (int)sizeof line - 1) n = (int)sizeof line - 1;
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, (DWORD)n, &written, NULL);
}

/* "name.exe+0x1234" for a code address, "no module" outside every module
 * (the result then is 0). */
static int Where(ULONG_PTR address, char* out, size_t size) {
  HMODULE module = NULL;
  char path[MAX_PATH];
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         (LPCSTR)address, &module) &&
      GetModuleFileNameA(module, path, sizeof path)) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
      if (*p == '\\' || *p == '/') name = p + 1;
    _snprintf(out, size - 1, "%s+0x%lx", name, (unsigned long)(address - (ULONG_PTR)module));
    out[size - 1] = 0;
    return 1;
  }
  _snprintf(out, size - 1, "no module");
  out[size - 1] = 0;
  return 0;
}

static int Readable(const void* p, size_t n) {
  MEMORY_BASIC_INFORMATION info;
  if (!VirtualQuery(p, &info, sizeof info) || info.State != MEM_COMMIT) return 0;
  if (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) return 0;
  return (const char*)p + n <= (const char*)info.BaseAddress + info.RegionSize;
}

/* One line of the backtrace; 0 when the address lies in no module, which
 * ends the walk (a frame pointer the code did not keep leads anywhere). */
static int Frame(int index, ULONG_PTR pc) {
  char where[300];
  if (!Where(pc, where, sizeof where) && index > 0) return 0;
  Report("  #%d 0x%p (%s)\n", index, (void*)pc, where);
  return 1;
}

/* The caller chain, as far as it can be followed: by the unwind tables on
 * x86-64, by the saved frame pointers on x86 (code built without them ends
 * the walk early). Addresses are absolute, for addr2line on the program. */
static void Backtrace(const CONTEXT* context) {
  enum { kMaxFrames = 32 };
#ifdef _WIN64
  CONTEXT c = *context;
  for (int i = 0; i < kMaxFrames && c.Rip; ++i) {
    if (!Frame(i, c.Rip)) break;
    DWORD64 base = 0;
    PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(c.Rip, &base, NULL);
    if (!entry) {
      /* A leaf function: the return address is on top of the stack. */
      if (!Readable((void*)c.Rsp, sizeof(DWORD64))) break;
      c.Rip = *(DWORD64*)c.Rsp;
      c.Rsp += 8;
      continue;
    }
    PVOID handlerData = NULL;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, c.Rip, entry, &c, &handlerData, &establisher, NULL);
  }
#else
  Frame(0, context->Eip);
  const DWORD* frame = (const DWORD*)context->Ebp;
  int frames = 1;
  for (; frames < kMaxFrames && Readable(frame, 2 * sizeof(DWORD)); ++frames) {
    if (!frame[1] || !Frame(frames, frame[1])) break;
    const DWORD* next = (const DWORD*)frame[0];
    if (next <= frame) break; /* frames go up the stack; anything else is not a chain */
    frame = next;
  }
  if (frames < 3) {
    /* Most code here keeps no frame pointers: the words on top of the
     * stack that point into a module's code are likely return addresses. */
    const DWORD* top = (const DWORD*)context->Esp;
    int shown = 0;
    for (int i = 0; i < 512 && shown < 16 && Readable(top + i, sizeof(DWORD)); ++i) {
      char where[300];
      MEMORY_BASIC_INFORMATION info;
      if (VirtualQuery((void*)top[i], &info, sizeof info) && (info.Protect & 0xF0) &&
          Where(top[i], where, sizeof where)) {
        Report("  ? 0x%p (%s) on the stack\n", (void*)top[i], where);
        ++shown;
      }
    }
  }
#endif
}

static LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  char where[300];
  Where((ULONG_PTR)record->ExceptionAddress, where, sizeof where);
  Report("Unhandled exception 0x%08lX at 0x%p (%s) on thread %lu", (unsigned long)record->ExceptionCode,
         record->ExceptionAddress, where, (unsigned long)GetCurrentThreadId());
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
    Report(": %s 0x%p", record->ExceptionInformation[0] == 1 ? "write to" : "read of",
           (void*)record->ExceptionInformation[1]);
  Report("\n");
  Backtrace(pointers->ContextRecord);
  TerminateProcess(GetCurrentProcess(), record->ExceptionCode ? record->ExceptionCode : 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

/* A fault in the code of the test program or of the project's libraries,
 * seen before any handler runs. The project handles no such fault itself (the
 * CPUID probe steps over its own with a handler of its own, called before this
 * one), but the system catches and drops a fault in a timer callback: without
 * this, a crashing timer procedure would pass its test. A fault inside a
 * system library is left to the handlers there (some calls guard bad pointers
 * themselves) and, if nothing handles it, to the filter below. */
static int IsFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_IN_PAGE_ERROR:
      return 1;
    default:
      return 0;
  }
}

/* Code outside the system folder: the program and the project's libraries. */
static int InProjectCode(const void* address) {
  HMODULE module = NULL;
  wchar_t path[MAX_PATH], system[MAX_PATH];
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCWSTR)address, &module) ||
      !GetModuleFileNameW(module, path, MAX_PATH))
    return 0;
  UINT n = GetSystemWindowsDirectoryW(system, MAX_PATH);
  return n == 0 || n >= MAX_PATH || _wcsnicmp(path, system, n) != 0;
}

static LONG WINAPI EndOnFaultInProjectCode(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (!IsFault(record->ExceptionCode) || !InProjectCode(record->ExceptionAddress)) return EXCEPTION_CONTINUE_SEARCH;
  return EndOnUnhandledException(pointers);
}

/* Installed before main (and before the test program's own static objects
 * where the link order allows), so a crash during start-up is caught too. */
__attribute__((constructor)) static void InstallCrashExit(void) {
  SetUnhandledExceptionFilter(EndOnUnhandledException);
  AddVectoredExceptionHandler(0, EndOnFaultInProjectCode);
}
