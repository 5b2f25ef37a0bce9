// The critical-section monitor of debug runs and the thread dump it writes,
// and the application's switch for it. The monitor reads the keys and the
// tick count through the input seam, as the loops stamp the heartbeat.
#include "mycsmonitor.h"

#include <cstring>

#include "myapplication.h"
#include "myinput.h"
#include "mysysinfo.h"

namespace {

// Return addresses kept per thread; deeper stacks are cut.
constexpr unsigned kMaxFrames = 256;

void AddedLock(void* monitor, TmyCriticalSection* lock) { static_cast<TmyCriticalSectionsMonitor*>(monitor)->Add(lock); }
void RemovedLock(void* monitor, TmyCriticalSection* lock) {
  static_cast<TmyCriticalSectionsMonitor*>(monitor)->Remove(lock);
}

uint64_t FileTimeValue(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Share of the elapsed time, rounded to the nearest whole percent.
unsigned Percent(uint64_t time, uint64_t elapsed) { return unsigned((time * 100 + elapsed / 2) / elapsed); }

using IOPendingQuery = BOOL(WINAPI*)(HANDLE thread, PBOOL pending);

// What is read of one thread while it stands still.
struct TThreadSnapshot {
  bool ioPending;
  unsigned userPercent, kernelPercent;
  bool haveRegisters;
  void* instruction;
};

// Reads the times, registers and return addresses of a thread that does not
// run (or of the caller, from its own frame). Nothing here may allocate or
// wait on anything the thread might hold: `returns` is prepared at its full
// size, and the calls go straight to the system.
void Snapshot(HANDLE thread, bool self, IOPendingQuery ioQuery, TmyList* returns, TThreadSnapshot* out) {
  BOOL pending = FALSE;
  out->ioPending = ioQuery && ioQuery(thread, &pending) && pending;

  out->userPercent = out->kernelPercent = 0;
  FILETIME creation, exit, kernel, user, now;
  if (GetThreadTimes(thread, &creation, &exit, &kernel, &user)) {
    GetSystemTimeAsFileTime(&now);
    const uint64_t elapsed = FileTimeValue(now) - FileTimeValue(creation);
    if (elapsed) {
      out->userPercent = Percent(FileTimeValue(user), elapsed);
      out->kernelPercent = Percent(FileTimeValue(kernel), elapsed);
    }
  }

  if (self) {
    // A running thread's own context is no snapshot: the caller's frame
    // chain starts here, and this function stands for its position.
    out->haveRegisters = true;
    out->instruction = reinterpret_cast<void*>(&Snapshot);
    WalkStack(__builtin_frame_address(0), nullptr, returns);
    return;
  }
  CONTEXT context;
  std::memset(&context, 0, sizeof context);
  context.ContextFlags = CONTEXT_CONTROL;
  out->haveRegisters = GetThreadContext(thread, &context) != FALSE;
  if (!out->haveRegisters) return;
  out->instruction = reinterpret_cast<void*>(uintptr_t(context.Eip));
  WalkStack(reinterpret_cast<void*>(uintptr_t(context.Ebp)), nullptr, returns);
}

// The module's file name at the start of an address description.
TmyString ModuleOf(const TmyString& description) {
  const int tab = description.FindChar('\t', 0);
  return tab < 0 ? description : description.SubString(0, unsigned(tab));
}

bool IsStartUpModule(const TmyString& module) {
  return module.FindNoCase("kernel", 6, 0) >= 0 || module.FindNoCase("ntdll", 5, 0) >= 0;
}

// "[module\tbase+offset\texport]->" for each address from the outermost
// return address inwards, then the instruction pointer.
void AppendFrames(TmyString* line, const TmyList& returns, void* instruction) {
  bool written = false;
  TmyString previous;
  const int count = returns.GetCount();
  for (int i = count; i >= 0; --i) {
    const bool isInstruction = i == 0;
    const void* address = isInstruction ? instruction : returns.GetItem(unsigned(i - 1));
    TmyString description = DescribeAddress(address, false);
    const TmyString module = ModuleOf(description);
    // The thread's start-up frames say nothing about where it is.
    if (!written && !isInstruction && IsStartUpModule(module)) continue;
    if (written && module == previous) {
      const int plus = description.FindChar('+', 0);
      if (plus >= 0) description.DeleteFirst(unsigned(plus + 1));
    }
    *line += "[";
    *line += description;
    *line += "]->";
    previous = module;
    written = true;
  }
  if (written) line->DeleteLast(2);
}

}  // namespace

// ---------------------------------------------------------------------------
// The monitor

TmyCriticalSectionsMonitor::TmyCriticalSectionsMonitor(unsigned timeoutMs)
    : listLock("CS List"), stopEvent(nullptr), thread(nullptr), timeout(timeoutMs) {
  RegisterTypeId(this, 35, "CriticalSectionMonitor");
  stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  watcher = {&AddedLock, &RemovedLock, this};
  SetCriticalSectionWatcher(&watcher);
  thread = StartThread(&TmyCriticalSectionsMonitor::ThreadProc, this, 0);
}

TmyCriticalSectionsMonitor::~TmyCriticalSectionsMonitor() {
  SetCriticalSectionWatcher(nullptr);
  if (stopEvent) SetEvent(stopEvent);
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  if (stopEvent) CloseHandle(stopEvent);
  TmyLockGuard guard(listLock);
  for (int i = list.GetCount() - 1; i >= 0; --i) list.Extract(unsigned(i));
}

void TmyCriticalSectionsMonitor::Add(TmyCriticalSection* section) {
  TmyLockGuard guard(listLock);
  list.Insert(section, unsigned(-1));
}

bool TmyCriticalSectionsMonitor::Remove(TmyCriticalSection* section) {
  TmyLockGuard guard(listLock);
  const int index = list.IndexOf(section);
  if (index < 0) return false;
  list.Extract(unsigned(index));
  return true;
}

void TmyCriticalSectionsMonitor::Dump() {
  DebugOutput("\r\nCS list follows:\r\n");
  {
    TmyLockGuard guard(listLock);
    for (int i = 0; i < list.GetCount(); ++i) {
      TmyCriticalSection* section = list.Get(unsigned(i));
      const CRITICAL_SECTION* system = section->GetSystemLock();
      const char* name = section->GetName();
      char line[1024];
      if (MsvcrtSnprintf(line, sizeof line, "CS#%5d:\towning threadID=%x,\tlock=%d,\trecurs=%d,\t%s\r\n", i,
                         unsigned(uintptr_t(system->OwningThread)), int(system->LockCount),
                         int(system->RecursionCount), name ? name : "") < 0)
        std::memcpy(line + sizeof line - 3, "\r\n", 3);  // a long name is cut, the line end stays
      DebugOutput(line);
    }
  }
  DumpThreads();
}

DWORD WINAPI TmyCriticalSectionsMonitor::ThreadProc(void* monitor) {
  return static_cast<TmyCriticalSectionsMonitor*>(monitor)->Watch();
}

DWORD TmyCriticalSectionsMonitor::Watch() {
  uint32_t reported = 0;
  // A time-out below 2 ms would make the wait a busy loop.
  const DWORD wait = timeout / 2 ? timeout / 2 : 1;
  for (;;) {
    if (WaitForSingleObject(stopEvent, wait) == WAIT_OBJECT_0) {
      TraceDebug(this, 0, "CS stop event signaled in thread %p!", static_cast<void*>(this));
      return 0;
    }
    // Under a debugger a stopped interface is the debugger's doing.
    if (!IsDebuggerPresent()) {
      const uint32_t beat = gApplication.GetHeartbeat();
      if (beat != reported && InputTickCount() - beat > timeout) {
        reported = beat;
        TraceDebug(this, 0, "CS monitor: Deadlock detected");
        Dump();
      }
    }
    if (GetModifierKeys() == 7) {
      TraceDebug(this, 0, "CS monitor: Shifts pressed");
      Dump();
    }
  }
}

// ---------------------------------------------------------------------------
// The thread dump

void DumpThreads() {
  TmyDwordList ids;
  ListProcessThreads(&ids);
  DebugOutput(ids.GetCount() > 0 ? "\r\nThreads dump follows:\r\n" : "Failed to get threads\r\n");

  const IOPendingQuery ioQuery = reinterpret_cast<IOPendingQuery>(
      reinterpret_cast<void*>(GetProcAddress(GetKernel32Handle(), "GetThreadIOPendingFlag")));
  const DWORD self = GetCurrentThreadId();
  TmyList returns(kMaxFrames, kMaxFrames);  // all the room a walk may take, before anything stops
  for (int i = 0; i < ids.GetCount(); ++i) {
    const DWORD id = ids.GetValue(unsigned(i));
    const bool isSelf = id == self;
    TmyString line;
    line.Format("%s%x: ", isSelf ? " *" : "  ", unsigned(id));
    HANDLE thread = OpenThread(THREAD_ALL_ACCESS, FALSE, id);
    if (thread) {
      // A thread that cannot be stopped is not read: its registers would
      // describe nothing.
      const bool suspended = !isSelf && SuspendThread(thread) != DWORD(-1);
      TThreadSnapshot snapshot = {};
      if (isSelf || suspended) Snapshot(thread, isSelf, ioQuery, &returns, &snapshot);
      if (suspended) ResumeThread(thread);
      CloseHandle(thread);

      TmyString part;
      part.Format("%sCPU:%u+%u%%\t", snapshot.ioPending ? "IO " : "   ", snapshot.userPercent, snapshot.kernelPercent);
      line += part;
      if (snapshot.haveRegisters) AppendFrames(&line, returns, snapshot.instruction);
    }
    line += "\r\n";
    DebugOutput(line.GetText());
  }
  DebugOutput("\r\n-------------Thread dump ended-------------\r\n\r\n");
}

// ---------------------------------------------------------------------------
// The application's switch

namespace {

UINT_PTR gHeartbeatTimer = 0;

void CALLBACK BeatTimer(HWND, UINT, UINT_PTR, DWORD) { gApplication.Beat(); }

}  // namespace

void TmyApplication::SetCSMonitor(bool on, int timeoutMs) {
  if (on && !GetCSMonitorObject()) {
    SetTickSource(&InputTickCount);
    const unsigned timeout = timeoutMs > 0 ? unsigned(timeoutMs) : 0;
    SetCSMonitorObject(new TmyCriticalSectionsMonitor(timeout));
    // An idle interface takes no messages; this timer keeps its heartbeat
    // going, in the program's loops and in the system's (menus, dialogs).
    // A thread that stops serving it stalls.
    const UINT period = timeout / 4 > USER_TIMER_MINIMUM ? timeout / 4 : USER_TIMER_MINIMUM;
    gHeartbeatTimer = ::SetTimer(nullptr, 0, period, &BeatTimer);
  } else if (!on && GetCSMonitorObject()) {
    if (gHeartbeatTimer) ::KillTimer(nullptr, gHeartbeatTimer);
    gHeartbeatTimer = 0;
    TmyObject* monitor = GetCSMonitorObject();
    SetCSMonitorObject(nullptr);  // cleared first: locks ask for it while it goes
    delete monitor;
  }
}

TmyCriticalSectionsMonitor* TmyApplication::GetCSMonitor() const {
  return static_cast<TmyCriticalSectionsMonitor*>(GetCSMonitorObject());
}
