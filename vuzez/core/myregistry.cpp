// TmyRegistry: the settings store of the program (one open key, typed values,
// enumeration, key-tree deletion); TmyProfiler and TmyProfilerScope: the
// per-site call and time counts of debug runs.
#include "myregistry.h"

#include <cstring>

#include "myapplication.h"
#include "mystringlist.h"
#include "mysysinfo.h"

// --- TmyRegistry -------------------------------------------------------------

TmyRegistry::TmyRegistry(HKEY root, REGSAM access) : key(nullptr) {
  RegisterTypeId(this, 67, "Registry");
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root, "", 0, access, &opened) == ERROR_SUCCESS) key = opened;
}

TmyRegistry::~TmyRegistry() {
  if (key) RegCloseKey(key);
}

int TmyRegistry::Open(HKEY root, REGSAM access) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root, "", 0, access, &opened) != ERROR_SUCCESS) return 0;
  if (key) RegCloseKey(key);
  key = opened;
  return 1;
}

int TmyRegistry::OpenKey(TmyString subKey, int create, REGSAM access) {
  HKEY opened = nullptr;
  LONG err = RegOpenKeyExA(key, subKey.GetText(), 0, access, &opened);
  if (err == ERROR_SUCCESS) {
    if (key) RegCloseKey(key);
    key = opened;
    return 1;
  }
  TraceDebug(this, 0, "Key %s not opened, err=%d", subKey.GetText(), int(err));
  if (!create) return 0;
  err = RegCreateKeyExA(key, subKey.GetText(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                        &opened, nullptr);
  if (err != ERROR_SUCCESS) {
    TraceDebug(this, 0, "Key %s not created, err=%d", subKey.GetText(), int(err));
    return 0;
  }
  if (key) RegCloseKey(key);
  key = opened;
  return 1;
}

TmyRegistry* TmyRegistry::OpenSubKey(TmyString subKey, int create, REGSAM access) {
  TmyRegistry* sub = new TmyRegistry(key, READ_CONTROL);
  if (!sub->OpenKey(subKey, create, access)) {
    delete sub;
    return nullptr;
  }
  return sub;
}

int TmyRegistry::Close() {
  if (key) RegCloseKey(key);
  key = nullptr;
  return 1;
}

int TmyRegistry::KeyExists(TmyString subKey) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(key, subKey.GetText(), 0, READ_CONTROL, &opened) != ERROR_SUCCESS) return 0;
  RegCloseKey(opened);
  return 1;
}

int TmyRegistry::ValueExists(TmyString name) {
  DWORD type = 0;
  return RegQueryValueExA(key, name.GetText(), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
}

int TmyRegistry::ReadInteger(TmyString name, int defaultValue) {
  DWORD type = 0, value = 0, size = sizeof value;
  LONG err = RegQueryValueExA(key, name.GetText(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (err != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return defaultValue;
  return int(value);
}

TmyString TmyRegistry::ReadString(TmyString name, TmyString defaultValue) {
  TmyString text(16);
  DWORD size = text.GetCapacity();
  LONG err = RegQueryValueExA(key, name.GetText(), nullptr, nullptr,
                              reinterpret_cast<BYTE*>(text.GetText()), &size);
  if (err == ERROR_MORE_DATA) {
    // The system told the size it needs; a value that grew in between fails.
    text = TmyString(int(size));
    size = text.GetCapacity();
    err = RegQueryValueExA(key, name.GetText(), nullptr, nullptr,
                           reinterpret_cast<BYTE*>(text.GetText()), &size);
  }
  if (err != ERROR_SUCCESS) return defaultValue;
  // A value stored without its NUL: the forced NUL in the last cell and the
  // zeroed cells behind the bytes read end the text.
  if (size < text.GetCapacity()) text.GetText()[size] = 0;
  text.UpdateLength();
  return text;
}

int TmyRegistry::ReadBinary(TmyString name, void* data, unsigned size, unsigned* type) {
  DWORD t = 0, bytes = size;
  if (RegQueryValueExA(key, name.GetText(), nullptr, &t, static_cast<BYTE*>(data), &bytes) != ERROR_SUCCESS)
    return 0;
  if (type) *type = t;
  return int(bytes);
}

int TmyRegistry::WriteInteger(TmyString name, int value) {
  DWORD v = DWORD(value);
  return RegSetValueExA(key, name.GetText(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) ==
         ERROR_SUCCESS;
}

int TmyRegistry::WriteString(TmyString name, TmyString value) {
  return RegSetValueExA(key, name.GetText(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetText()),
                        value.GetLength() + 1) == ERROR_SUCCESS;
}

int TmyRegistry::WriteBinary(TmyString name, const void* data, unsigned size, unsigned type) {
  return RegSetValueExA(key, name.GetText(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

int TmyRegistry::DeleteValue(TmyString name) {
  return RegDeleteValueA(key, name.GetText()) == ERROR_SUCCESS;
}

int TmyRegistry::DeleteKey(TmyString subKey) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(key, subKey.GetText(), 0, KEY_ENUMERATE_SUB_KEYS, &opened) == ERROR_SUCCESS) {
    static const DWORD kNameRoom = 16384;
    char* name = new char[kNameRoom + 1];
    for (;;) {
      DWORD room = kNameRoom;
      if (RegEnumKeyExA(opened, 0, name, &room, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      HKEY saved = key;
      key = opened;
      int err = DeleteKey(TmyString(name, int(room)));
      key = saved;
      if (err != ERROR_SUCCESS) {
        // Sub-key 0 would be found again and again: give up on this tree.
        delete[] name;
        RegCloseKey(opened);
        return err;
      }
    }
    delete[] name;
    RegCloseKey(opened);
  }
  return int(RegDeleteKeyA(key, subKey.GetText()));
}

int TmyRegistry::GetKeyNames(TmyStringList* list) {
  char name[257];
  for (DWORD index = 0;; ++index) {
    DWORD room = 256;
    LONG err = RegEnumKeyExA(key, index, name, &room, nullptr, nullptr, nullptr, nullptr);
    if (err != ERROR_SUCCESS) return int(err);
    list->Add(TmyString(name, int(room)), -1);
  }
}

int TmyRegistry::GetValueNames(TmyStringList* list) {
  static const DWORD kNameRoom = 32768;
  char* name = new char[kNameRoom + 1];
  LONG err;
  for (DWORD index = 0;; ++index) {
    DWORD room = kNameRoom;
    err = RegEnumValueA(key, index, name, &room, nullptr, nullptr, nullptr, nullptr);
    if (err != ERROR_SUCCESS) break;
    list->Add(TmyString(name, int(room)), -1);
  }
  delete[] name;
  return int(err);
}

// --- TmyProfiler ---------------------------------------------------------------

TmyProfiler::ThreadCycleTimeProc TmyProfiler::sQueryThreadCycleTime = nullptr;
TmyProfiler::ProcessCycleTimeProc TmyProfiler::sQueryProcessCycleTime = nullptr;

TmyProfiler::TmyProfiler() : enabled(0), startTicks(0), startProcessCycles(0) {
  std::memset(static_cast<void*>(table), 0, sizeof table);
  Start();
}

TmyProfiler::~TmyProfiler() { Report(); }

void TmyProfiler::Start() {
  RegisterTypeId(this, 65, "Profiler");
  enabled = 1;
  HMODULE kernel = GetKernel32Handle();
  sQueryThreadCycleTime = reinterpret_cast<ThreadCycleTimeProc>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "QueryThreadCycleTime")));
  sQueryProcessCycleTime = reinterpret_cast<ProcessCycleTimeProc>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "QueryProcessCycleTime")));
  startTicks = GetTicks();
  if (sQueryProcessCycleTime) {
    ULONG64 cycles = 0;
    sQueryProcessCycleTime(GetCurrentProcess(), &cycles);
    startProcessCycles = cycles;
  }
  for (TmyProfilerEntry& e : table) {
    e.hits = 0;
    e.nesting = 0;
    e.totalTicks = 0;
  }
}

TmyProfilerEntry* TmyProfiler::FindEntry(int line, const char* file, const char* function) {
  // Sites on lines past the table fold back into it; the probe wraps, and a
  // full table refuses the site instead of running past its end.
  unsigned start = unsigned(line) % kEntries;
  for (unsigned step = 0; step < kEntries; ++step) {
    TmyProfilerEntry* e = &table[(start + step) % kEntries];
    if (!e->function) {
      e->function = function;
      e->file = file;
      e->line = line;
      return e;
    }
    if (e->function == function && e->file == file && e->line == line) return e;
  }
  return nullptr;
}

void TmyProfiler::Report() {
  if (!enabled) return;
  uint64_t stopTicks = GetTicks();
  uint64_t stopCycles = 0;
  if (sQueryProcessCycleTime) {
    ULONG64 cycles = 0;
    sQueryProcessCycleTime(GetCurrentProcess(), &cycles);
    stopCycles = cycles;
  }
  enabled = 0;

  int order[kEntries];
  int taken = 0;
  for (int i = 0; i < kEntries; ++i)
    if (table[i].function) order[taken++] = i;
  if (taken == 0) return;

  double elapsedUs = double(counter.TicksToUnits(stopTicks - startTicks, 1000000));
  if (sQueryProcessCycleTime) {
    double cycles = double(stopCycles - startProcessCycles);
    TraceDebug(this, 0, "Profiler report [running %.6lf Gcycles = %.3lf seconds, avg %.3lf Mcycles/sec]",
               cycles / 1e9, elapsedUs / 1e6, elapsedUs > 0 ? cycles / elapsedUs : 0.0);
  } else {
    TraceDebug(this, 0, "Profiler report [running %.3lfsecs]", elapsedUs / 1e6);
  }
  TraceDebug(this, 0, "----------------");

  // Stable bubble sort by total ticks: the most expensive site comes last.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < taken; ++i) {
      if (table[order[i]].totalTicks > table[order[i + 1]].totalTicks) {
        int t = order[i];
        order[i] = order[i + 1];
        order[i + 1] = t;
        swapped = true;
      }
    }
  }

  uint64_t total = stopTicks - startTicks;
  if (total == 0) total = 1;
  for (int k = 0; k < taken; ++k) {
    const TmyProfilerEntry& e = table[order[k]];
    double percent = double(e.totalTicks) * 100.0 / double(total);
    double seconds = double(counter.TicksToUnits(e.totalTicks, 1000000)) / 1e6;
    double hits = e.hits ? double(e.hits) : 1.0;
    double usPerHit = double(counter.TicksToUnits(e.totalTicks, 1000000000)) / (hits * 1000.0);
    if (sQueryProcessCycleTime) {
      TraceDebug(this, 0,
                 "%.3lf%% %s, %s[%d] %d hits, [%.6lf Gclocks=%.6lfsec] <%.6lf Mclocks=%.3lf\xb5sec per hit>",
                 percent, e.function, e.file, e.line, int(e.hits), double(e.totalCycles) / 1e9, seconds,
                 double(e.totalCycles) / (hits * 1e6), usPerHit);
    } else {
      TraceDebug(this, 0, "%.3lf%% %s, %s[%d] %d hits, [%.6lfsec] <%.3lf\xb5s/hit>", percent, e.function,
                 e.file, e.line, int(e.hits), seconds, usPerHit);
    }
  }
  TraceDebug(this, 0, "----------------");
}

// --- TmyProfilerScope ------------------------------------------------------------

TmyProfilerScope::TmyProfilerScope(int line, const char* file, const char* function)
    : startTicks(0), startCycles(0), entry(nullptr), profiler(gApplication.GetProfiler()) {
  if (!profiler) return;
  entry = profiler->FindEntry(line, file, function);
  if (!entry) {
    profiler = nullptr;  // table full: this site is not counted
    return;
  }
  startTicks = profiler->GetTicks();
  if (TmyProfiler::sQueryThreadCycleTime) {
    ULONG64 cycles = 0;
    TmyProfiler::sQueryThreadCycleTime(GetCurrentThread(), &cycles);
    startCycles = cycles;
  }
  if (!profiler->IsEnabled()) {
    profiler = nullptr;  // began after the report: nothing to count or undo
    return;
  }
  InterlockedIncrement(&entry->hits);
  InterlockedIncrement(&entry->nesting);
}

TmyProfilerScope::~TmyProfilerScope() {
  if (!profiler || gApplication.GetProfiler() != profiler) return;
  // Only the scope that brings the nesting back to 0 adds its time, so
  // recursion and overlapping calls count once as wall time.
  if (InterlockedDecrement(&entry->nesting) != 0) return;
  uint64_t elapsed = profiler->GetTicks() - startTicks;
  uint64_t cycles = 0;
  if (TmyProfiler::sQueryThreadCycleTime) {
    ULONG64 now = 0;
    TmyProfiler::sQueryThreadCycleTime(GetCurrentThread(), &now);
    cycles = now - startCycles;
  }
  if (profiler->IsEnabled()) {
    entry->totalTicks += elapsed;
    entry->totalCycles += cycles;
  }
}
