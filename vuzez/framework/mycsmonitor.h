// TmyCriticalSectionsMonitor, the watchdog of debug runs: it keeps the list
// of live locks and, from a thread of its own, writes that list and a dump of
// every thread of the process to the debugger output when Shift, Ctrl and
// Alt are held together or when the user-interface heartbeat has stalled.
#pragma once

#include <windows.h>

#include "mylist.h"
#include "mylocks.h"

class TmyCriticalSectionsMonitor : public TmyObject {
public:
  // Every lock built from now on reports itself here until the monitor goes.
  explicit TmyCriticalSectionsMonitor(unsigned timeoutMs);
  // Stops the thread; the locks in the list stay alive and usable.
  ~TmyCriticalSectionsMonitor() override;
  TmyCriticalSectionsMonitor(const TmyCriticalSectionsMonitor&) = delete;
  TmyCriticalSectionsMonitor& operator=(const TmyCriticalSectionsMonitor&) = delete;

  void Add(TmyCriticalSection* section);
  // False (and nothing changed) when the section is not in the list.
  bool Remove(TmyCriticalSection* section);
  // The lock list, then DumpThreads.
  void Dump();
  unsigned GetTimeout() const { return timeout; }

private:
  static DWORD WINAPI ThreadProc(void* monitor);
  DWORD Watch();

  TmyCriticalSection listLock;  // "CS List": guards the list
  TmyTypeList<TmyCriticalSection> list;  // never deletes: sections only leave it
  HANDLE stopEvent;
  HANDLE thread;
  unsigned timeout;
  TmyCriticalSectionWatcher watcher;
};

// One line for every thread of the process (the caller marked " *"): its
// input/output state, its share of processor time and its call stack. The
// other threads are suspended one at a time, only while their registers and
// return addresses are read into storage prepared beforehand.
void DumpThreads();
