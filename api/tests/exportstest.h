// What the tests of the exported functions share: HalvexAPI.dll loaded by
// name as a host program loads it, its exports taken with the types the
// public header declares, and a forwarding export called on a handle alone.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "HalvexAPI.h"

namespace exportstest {

inline HMODULE Library() {
  static HMODULE module = LoadLibraryA("HalvexAPI.dll");
  return module;
}

// The export `name` with the type the header declares for it.
template <typename F>
F Export(const char* name) {
  FARPROC p = GetProcAddress(Library(), name);
  EXPECT_NE(p, nullptr) << name;
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}
#define API(name) exportstest::Export<decltype(&::name)>(#name)

// Calls a forwarding export with the handle (device or set: both are
// int32_t) and every other argument zero (null pointers), which an unknown
// handle must refuse before any is read.
template <typename... A>
BOOL CallWithZeros(BOOL(HALVEXAPI_CALL* f)(int32_t, A...), int32_t handle) {
  return f(handle, A{}...);
}

struct TForwarder {
  const char* Name;
  BOOL (*Call)(int32_t handle);
};
// One TForwarder row of an X-macro list of forwarding exports.
#define HALVEX_FORWARDER(name, params, args) \
  {#name, [](int32_t h) { return exportstest::CallWithZeros(API(name), h); }},

}  // namespace exportstest
