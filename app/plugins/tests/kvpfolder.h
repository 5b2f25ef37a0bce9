// A folder of test plug-ins for one test: copies of the fixture modules
// under the names the test gives, each copy loaded by the test first so
// that it can choose the copy's behaviour and read its log, and everything
// removed again at the end.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "kvpfixture.h"

class TKvpFolder {
public:
  explicit TKvpFolder(const char* tag) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // A name never used before: under Wine a module that failed to load
    // keeps its file open, so the file stays behind and stays locked for
    // as long as the wineserver runs, past the end of this program.
    static int made = 0;
    path = std::string(temp) + tag + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount()) +
           "_" + std::to_string(++made);
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path << " " << GetLastError();
  }
  ~TKvpFolder() {
    for (HMODULE m : modules) FreeLibrary(m);
    for (const std::string& f : files) DeleteFileA(f.c_str());
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryA(it->c_str());
    RemoveDirectoryA(path.c_str());
  }

  // The fixtures' folder in the build tree.
  static std::string FixtureFolder() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string bin(exe);
    return bin.substr(0, bin.find_last_of('\\')) + "\\..\\kvpfixtures";
  }

  // A plain copy of a fixture file (not loaded by the test).
  std::string Copy(const char* fixture, const std::string& name) {
    const std::string target = path + "\\" + name;
    EXPECT_TRUE(CopyFileA((FixtureFolder() + "\\" + fixture).c_str(), target.c_str(), FALSE))
        << target << " " << GetLastError();
    files.push_back(target);
    return target;
  }
  void Folder(const std::string& name) {
    folders.push_back(path + "\\" + name);
    CreateDirectoryA(folders.back().c_str(), nullptr);
  }

  // A copy of the logging plug-in, loaded here, with its state to set.
  TKvpFixtureState* Plugin(const std::string& fileName, const char* fixture = "testplugin.kvp") {
    const std::string target = Copy(fixture, fileName);
    HMODULE module = LoadLibraryA(target.c_str());
    EXPECT_NE(module, nullptr) << target;
    if (!module) return nullptr;
    modules.push_back(module);
    auto state = reinterpret_cast<TKvpFixtureStateFn>(reinterpret_cast<void*>(GetProcAddress(module, "kvpFixtureState")));
    return state ? state() : nullptr;
  }
  // The copy's own host call (with its handle; from a new thread if asked).
  static int32_t Call(const TKvpFixtureState* state, int32_t code, int32_t a, int32_t b, void* p, bool otherThread = false) {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const char*>(state), &module);
    auto call = reinterpret_cast<TKvpFixtureCallFn>(reinterpret_cast<void*>(GetProcAddress(module, "kvpFixtureCall")));
    return call(code, a, b, p, otherThread ? 1 : 0);
  }

  // The notifications the copy received, in order (code only), and the
  // last one of a code.
  static std::vector<int32_t> Codes(const TKvpFixtureState* state) {
    std::vector<int32_t> codes;
    for (long i = 0; i < state->count && i < 4096; ++i)
      if (state->calls[i].entry == TKvpFixtureState::kEntryNotify) codes.push_back(state->calls[i].code);
    return codes;
  }
  static const TKvpFixtureCall* Last(const TKvpFixtureState* state, int32_t code) {
    for (long i = (state->count < 4096 ? state->count : 4096) - 1; i >= 0; --i)
      if (state->calls[i].entry == TKvpFixtureState::kEntryNotify && state->calls[i].code == code)
        return &state->calls[i];
    return nullptr;
  }
  static void Clear(TKvpFixtureState* state) { state->count = 0; }

  std::string path;

private:
  std::vector<HMODULE> modules;
  std::vector<std::string> files;
  std::vector<std::string> folders;
};
