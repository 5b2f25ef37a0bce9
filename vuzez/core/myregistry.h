// Registry access (TmyRegistry: one open key with typed values, enumeration
// and deletion of key trees) and the debug-run profiler (TmyProfiler with its
// per-site stack scopes, TmyProfilerScope).
#pragma once

#include <windows.h>

#include <cstdint>

#include "mylocks.h"
#include "myobject.h"
#include "mystring.h"

class TmyStringList;

// One open registry key. Values: 32-bit integers as REG_DWORD, texts as REG_SZ
// with their NUL, everything else as REG_BINARY blocks of its bytes. Every
// operation reports failure by its result; only OpenKey traces.
// Callers that only read (the plug-in search path below HKEY_LOCAL_MACHINE)
// open with KEY_READ: full access there is refused to a standard user.
class TmyRegistry : public TmyObject {
public:
  // Opens root itself with `access`; the result is not examined, so an object
  // whose key cannot be opened holds no usable key and its operations fail.
  TmyRegistry(HKEY root, REGSAM access);
  ~TmyRegistry() override;

  // Replaces the current key only on success; 1 or 0.
  int Open(HKEY root, REGSAM access);
  // Opens (or with create, creates) the sub-key below the current key and
  // makes it the current key; 1 or 0, the current key kept on failure.
  int OpenKey(TmyString subKey, int create, REGSAM access);
  // A new object on the sub-key, owned by the caller; null when it fails.
  TmyRegistry* OpenSubKey(TmyString subKey, int create, REGSAM access);
  int Close();
  HKEY GetKey() const { return key; }

  int KeyExists(TmyString subKey);
  int ValueExists(TmyString name);
  // The REG_DWORD value; the default when missing, of another type or size.
  int ReadInteger(TmyString name, int defaultValue);
  // Any value's bytes taken as text; the default when missing or unreadable.
  TmyString ReadString(TmyString name, TmyString defaultValue);
  // Bytes delivered (0 on failure or when the value is larger than size);
  // the value's type through `type` when given.
  int ReadBinary(TmyString name, void* data, unsigned size, unsigned* type);
  int WriteInteger(TmyString name, int value);
  int WriteString(TmyString name, TmyString value);
  int WriteBinary(TmyString name, const void* data, unsigned size, unsigned type);
  int DeleteValue(TmyString name);
  // Deletes the sub-key with its whole tree, depth first. Returns the system
  // error code: 0 when deleted; when a key of the tree cannot be deleted the
  // walk stops there and returns that key's error.
  int DeleteKey(TmyString subKey);
  // Append the names through the list's Add; return the code that ended the
  // enumeration (ERROR_NO_MORE_ITEMS after the last one).
  int GetKeyNames(TmyStringList* list);
  int GetValueNames(TmyStringList* list);

private:
  HKEY key;  // 0 when closed
};

// One call site's figures. An entry is free while `function` is null.
struct TmyProfilerEntry {
  const char* function;
  const char* file;
  int line;
  volatile LONG hits;
  volatile LONG nesting;
  uint64_t totalTicks;   // performance-counter ticks
  uint64_t totalCycles;  // thread cycles
};

// Counts calls and wall time per source site in debug runs; created and
// deleted by the application object, which makes the report on deletion.
class TmyProfiler : public TmyObject {
public:
  enum { kEntries = 5000 };

  TmyProfiler();            // table cleared, then Start
  ~TmyProfiler() override;  // Report

  void Start();
  void Report();
  int IsEnabled() const { return enabled; }
  uint64_t GetTicks() const { return TmyTimeCounter::ReadCounter(); }

  // The site's entry, claimed when free. The probe starts at the line folded
  // into the table and wraps at its end; null when every entry belongs to
  // another site (the site is then not counted).
  TmyProfilerEntry* FindEntry(int line, const char* file, const char* function);
  const TmyProfilerEntry* GetEntry(int index) const { return &table[index]; }

  // The system's optional cycle counters (null where the system lacks them).
  using ThreadCycleTimeProc = BOOL(WINAPI*)(HANDLE, PULONG64);
  using ProcessCycleTimeProc = BOOL(WINAPI*)(HANDLE, PULONG64);
  static ThreadCycleTimeProc sQueryThreadCycleTime;
  static ProcessCycleTimeProc sQueryProcessCycleTime;

private:
  TmyProfilerEntry table[kEntries];
  int enabled;
  uint64_t startTicks;
  uint64_t startProcessCycles;
  TmyTimeCounter counter;
};

// Times one execution of the enclosing block for the application's profiler:
// TmyProfilerScope scope(__LINE__, __FILE__, "TmyClass::Function");
// Without a profiler it costs one pointer test.
class TmyProfilerScope {
public:
  TmyProfilerScope(int line, const char* file, const char* function);
  ~TmyProfilerScope();
  TmyProfilerScope(const TmyProfilerScope&) = delete;
  TmyProfilerScope& operator=(const TmyProfilerScope&) = delete;

private:
  uint64_t startTicks;
  uint64_t startCycles;
  TmyProfilerEntry* entry;
  TmyProfiler* profiler;  // the one the scope began with; null: inert
};
