// Test helpers: captures what the class library writes to the debugger
// output and the log, gives the library a class registry for the test's
// lifetime, drives the performance counter, and probes a lock.
#pragma once

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mylist.h"
#include "mylocks.h"
#include "myobject.h"

// Whether another thread could take the lock now; never waits for it.
inline bool OtherThreadCanEnter(CRITICAL_SECTION* section) {
  BOOL got = FALSE;
  std::thread other([&] {
    got = TryEnterCriticalSection(section);
    if (got) LeaveCriticalSection(section);
  });
  other.join();
  return got != FALSE;
}

// A pointer as the Windows run time's "%p" writes it in this 32-bit
// program: 8 upper-case hex digits.
inline std::string Hex8(const void* p) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  return b;
}

struct TraceCapture {
  std::vector<std::string> debugLines;
  std::vector<std::string> logLines;

  TraceCapture() {
    SetDebugOutputSink(&TraceCapture::Debug, this);
    SetTraceLogWriter(&TraceCapture::Log, this);
  }
  ~TraceCapture() {
    SetDebugOutputSink(nullptr, nullptr);
    SetTraceLogWriter(nullptr, nullptr);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // The message part of a captured trace line: behind the second tab.
  static std::string MessageOf(const std::string& line) {
    size_t tab = line.find('\t');
    tab = line.find('\t', tab + 1);
    return tab == std::string::npos ? std::string() : line.substr(tab + 1);
  }

 private:
  static void Debug(void* self, const char* text, unsigned length) {
    static_cast<TraceCapture*>(self)->debugLines.emplace_back(text, length);
  }
  static void Log(void* self, const char* text, unsigned length) {
    static_cast<TraceCapture*>(self)->logLines.emplace_back(text, length);
  }
};

// A class registry for the lifetime of the object, freed as the application
// object frees its own.
struct ScopedTypeRegistry {
  ScopedTypeRegistry() { gTypeRegistry = new TmyBinaryTree; }
  ~ScopedTypeRegistry() {
    TmyBinaryTree* tree = gTypeRegistry;
    gTypeRegistry = nullptr;
    TmyList entries;
    tree->ForEach(&entries, nullptr);
    for (int i = 0; i < entries.GetCount(); ++i) delete static_cast<TmyTypeIdEntry*>(entries.GetItem(i));
    delete tree;
  }
};

// A performance counter that moves only when the test says so. Installed
// for the object's lifetime; starts where the trace clock started.
struct FakePerfCounter {
  static inline int64_t frequency = 10000000;
  static inline int64_t now = 0;

  FakePerfCounter(int64_t freq, int64_t start) {
    frequency = freq;
    now = start;
    SetPerfCounterSource({&Frequency, &Counter});
  }
  ~FakePerfCounter() { SetPerfCounterSource({nullptr, nullptr}); }

  static BOOL Frequency(LARGE_INTEGER* v) {
    v->QuadPart = frequency;
    return TRUE;
  }
  static BOOL Counter(LARGE_INTEGER* v) {
    v->QuadPart = now;
    return TRUE;
  }
};
