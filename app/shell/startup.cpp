// Start-up: the command line, the host check, library loading, the device
// and the receiver selection loop (see startup.h). The dialogs and the
// system side of the seam are in startupsystem.cpp.
#include "startup.h"

#include <cstring>

#include "k418hostlink.h"
#include "myapplication.h"
#include "myfftbuffer.h"  // defines gRuzOduCreateInstance, which the spectrum buffers share
#include "texttable.h"
#include "ztqhostnames.h"

// --- command line -------------------------------------------------------------

int32_t ReadPositiveDecimal(const char* text) {
  if (!*text) return 0;
  int64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    // Past 32 signed bits the number would wrap when stored: not a size.
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(value);
}

bool ReadHexHandle(const char* text, uint32_t* value) {
  if (!*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<uint64_t>(digit);
    // Window handles are 32-bit values; a longer number would wrap.
    if (v > UINT32_MAX) return false;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

namespace {

bool StartsWith(const TmyString& text, const char* prefix) {
  return std::strncmp(text.GetText(), prefix, std::strlen(prefix)) == 0;
}

// Limits of the whole argument: longer ones are not read.
constexpr unsigned kDdcSplitArgumentLimit = 237;
constexpr unsigned kAudioSplitArgumentLimit = 235;

}  // namespace

void SplitCommandLine(const char* commandLine, TmyStringList* arguments) {
  unsigned count = TmyApplication::GetParamCountOf(commandLine);
  for (unsigned i = 0; i < count; ++i) arguments->Add(TmyApplication::GetParamOf(commandLine, i), -1);
}

void ReadStartupArguments(const TmyStringList& arguments, TStartupSystem* system, TStartupOptions* options) {
  for (int i = 0; i < arguments.GetCount(); ++i) {
    const TmyString arg = arguments.GetString(unsigned(i))->ToLower();
    if (arg == "/nosplash") {
      options->noSplash = true;
    } else if (arg == "/demo") {
      options->demo = true;
    } else if (StartsWith(arg, "/#")) {
      // The serial number as given (in upper case), not as lowered above.
      TmyString serial = arguments.GetString(unsigned(i))->SubString(2, 8).ToUpper();
      std::memset(options->serial, 0, sizeof options->serial);
      std::memcpy(options->serial, serial.GetText(), serial.GetLength());
    } else if (arg == "/netserver") {
      options->netServer = true;
    } else if (arg == "/netclient") {
      options->netClient = true;
    } else if (StartsWith(arg, "/ddcsplitfilesize=")) {
      if (arg.GetLength() < kDdcSplitArgumentLimit) {
        int32_t size = ReadPositiveDecimal(arg.GetText() + std::strlen("/ddcsplitfilesize="));
        if (size > 0) options->ddcSplitFileSize = size;
      }
    } else if (StartsWith(arg, "/audiosplitfilesize=")) {
      if (arg.GetLength() < kAudioSplitArgumentLimit) {
        int32_t size = ReadPositiveDecimal(arg.GetText() + std::strlen("/audiosplitfilesize="));
        if (size > 0) options->audioSplitFileSize = size;
      }
    } else if (StartsWith(arg, "/ztqhandle=")) {
      uint32_t handle = 0;
      if (ReadHexHandle(arg.GetText() + std::strlen("/ztqhandle="), &handle)) {
        options->hostHandleGiven = true;
        options->hostHandle = handle;
        HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
        if (handle != 0 && (system ? system->IsWindow(window) : ::IsWindow(window))) options->hosted = true;
      }
    }
  }
}

bool IsHostProgramName(const char* fileName) {
  for (const char* name : kHostProgramNames)
    if (lstrcmpiA(fileName, name) == 0) return true;
  return false;
}

bool IsHostParentProcess(TStartupSystem* system) {
  TmyString path;
  if (!system->GetParentProcessPath(&path)) return false;
  if (!IsHostProgramName(path.ExtractFileName().GetText())) return false;
  gHostLink.environmentFlag = gNetServerMode || gNetClientMode;
  return true;
}

// --- start-up -------------------------------------------------------------------

namespace {

// An exported function as the type it has.
void* AsPointer(FARPROC function) { return reinterpret_cast<void*>(function); }

bool SameSerial(const HalvexDeviceInfo& info, const char* serial) {
  return std::strncmp(info.SerialNumber, serial, 8) == 0;
}

TmyString SerialText(const HalvexDeviceInfo& info) {
  return TmyString(info.SerialNumber, int(strnlen(info.SerialNumber, 8)));
}

// The libraries and objects start-up holds, and the ways it lets them go.
struct TStartupRun {
  TStartupSystem* system;
  HMODULE except = nullptr;
  HMODULE wave = nullptr;
  HMODULE dsp = nullptr;
  HMODULE api = nullptr;
  IHalvexDevice* device = nullptr;
  IHalvexDeviceEnumerator* enumerator = nullptr;
  HANDLE mutex = nullptr;

  void Fail(unsigned textId) {
    system->ShowError(TableText(textId), TableText(2));
  }
  void Free(HMODULE module) {
    if (module) system->FreeLibrary(module);
  }
  // The DSP library, "myExcept.dll" and the interface library, in this order.
  void FreeLibraries() {
    Free(dsp);
    Free(except);
    Free(api);
  }
  // Objects of the interface library go before the library itself.
  void ReleaseObjects() {
    if (enumerator) enumerator->Release();
    enumerator = nullptr;
    if (device) device->Release();
    device = nullptr;
  }
  // Ends the run after the user cancelled a dialog (the mutex not held).
  int Cancelled() {
    system->CloseMutex(mutex);
    ReleaseObjects();
    FreeLibraries();
    return 0;
  }
  bool ReadInfo(uint32_t index, HalvexDeviceInfo* info) {
    std::memset(info, 0, sizeof *info);
    return enumerator->GetDeviceInfo(index, info, sizeof *info) != 0;
  }
  // Opens a listed receiver with that serial number: each match in list
  // order until one opens (the same receiver may be listed more than once,
  // and an entry that fails leaves the next one its chance).
  void OpenBySerial(const char* serial) {
    HalvexDeviceInfo info;
    for (uint32_t i = 0; i < enumerator->GetCount(); ++i) {
      if (ReadInfo(i, &info) && SameSerial(info, serial) && device->Open(&info)) return;
    }
  }
  int SelectReceiver(const char* serial);
};

// After this many failed opens of the one listed receiver the user is asked
// instead of the loop retrying for ever.
constexpr int kMaxFailedOpens = 3;

// The selection loop; 1 when the device is open, else the run has ended
// (0 is the exit code).
int TStartupRun::SelectReceiver(const char* serial) {
  int failedOpens = 0;
  for (;;) {
    if (device->IsOpen()) return 1;
    enumerator->Enumerate();
    if (enumerator->GetCount() == 0 || failedOpens >= kMaxFailedOpens) {
      failedOpens = 0;
      for (;;) {
        system->ReleaseMutex(mutex);
        system->HideSplash();
        int answer = system->AskNoReceiver();
        if (answer != 0 && answer != 1) return Cancelled();
        system->WaitMutex(mutex);
        if (answer == 1) {
          device->Open(nullptr);
          break;
        }
        enumerator->Enumerate();
        if (enumerator->GetCount() != 0) break;
      }
    }
    if (device->IsOpen() || enumerator->GetCount() == 0) continue;

    if (serial[0]) {
      OpenBySerial(serial);
      if (device->IsOpen()) continue;
      system->ReleaseMutex(mutex);
      system->CloseMutex(mutex);
      Fail(15);
      ReleaseObjects();
      FreeLibraries();
      return 0;
    }

    HalvexDeviceInfo info;
    if (enumerator->GetCount() == 1) {
      if (ReadInfo(0, &info) && device->Open(&info)) return 1;
      ++failedOpens;
      continue;
    }

    TmyStringList serials(0, 0);
    for (uint32_t i = 0; i < enumerator->GetCount(); ++i) serials.Add(ReadInfo(i, &info) ? SerialText(info) : TmyString(""), -1);
    system->ReleaseMutex(mutex);
    int chosen = system->ChooseReceiver(serials);
    system->WaitMutex(mutex);
    if (chosen < 0 || chosen >= serials.GetCount()) {
      // Held again: let the next instance have it before the handle goes.
      system->ReleaseMutex(mutex);
      return Cancelled();
    }
    char wanted[9] = {};
    std::strncpy(wanted, serials.GetString(unsigned(chosen))->GetText(), 8);
    OpenBySerial(wanted);
  }
}

}  // namespace

int RunStartup(TStartupSystem* system) {
  LoadTextTable();
  bool noSplash = system->IsDebuggerPresent();
  const bool underDebugger = noSplash;
  InitPreciseTime();

  TStartupOptions options;
  TmyStringList arguments(0, 0);
  system->GetArguments(&arguments);
  ReadStartupArguments(arguments, system, &options);
  noSplash = noSplash || options.noSplash;
  bool demo = options.demo || options.netClient;
  gNetServerMode = options.netServer;
  gNetClientMode = options.netClient;
  if (options.ddcSplitFileSize > 0) gDDCSplitFileSize = options.ddcSplitFileSize;
  if (options.audioSplitFileSize > 0) gAudioSplitFileSize = options.audioSplitFileSize;
  if (options.hostHandleGiven) gHostLink.hostWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(options.hostHandle));
  if (options.hosted) gHostLink.hosted = true;

  // A hosted start belongs to the host program: started by anything else it
  // ends without a word.
  if (gHostLink.hosted && !gHostLink.hostWindow) {
    gHostLink.hosted = false;
  } else if (gHostLink.hosted && !IsHostParentProcess(system)) {
    return 0;
  }
  if (gHostLink.hosted) {
    noSplash = true;
    gHostLink.windowsVisible = false;
  }

  if (!noSplash) system->CreateSplash();

  TStartupRun run{system};
  run.except = system->LoadLibrary(kExceptLibrary);
  run.wave = system->LoadLibrary(kWaveLibrary);
  if (!run.wave) {
    system->DeleteSplash();
    run.Fail(0);
    return 0;
  }
  gVmqWaveCreateInstance = reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(AsPointer(system->GetProcAddress(run.wave, "CreateInstance")));

  run.dsp = system->LoadLibrary(kDspLibrary);
  if (!run.dsp) {
    system->DeleteSplash();
    run.Fail(1);
    return 0;
  }
  gRuzOduCreateInstance = reinterpret_cast<PRUZODU_CREATE_INSTANCE>(AsPointer(system->GetProcAddress(run.dsp, "CreateInstance")));
  system->RepaintSplash();
  if (!gRuzOduCreateInstance) {
    system->DeleteSplash();
    run.Fail(3);
    run.Free(run.dsp);
    run.Free(run.except);
    return 0;
  }

  system->RepaintSplash();
  if (system->GetDebugFlags() && !underDebugger) system->SetCSMonitor(true, 5000);

  run.api = system->LoadLibrary(kApiLibrary);
  if (!run.api) {
    system->DeleteSplash();
    run.Fail(4);
    run.Free(run.dsp);
    run.Free(run.except);
    return 0;
  }
  gHalvexCreateInstance = reinterpret_cast<PHALVEX_CREATE_INSTANCE>(AsPointer(system->GetProcAddress(run.api, "CreateInstance")));
  if (gHalvexCreateInstance) gHalvexCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&run.device));
  if (!run.device) {
    system->DeleteSplash();
    run.Fail(5);
    run.FreeLibraries();
    return 0;
  }

  if (demo) run.device->Open(nullptr);

  run.mutex = system->CreateEnumMutex();
  system->WaitMutex(run.mutex);
  gHalvexCreateInstance(IID_IHalvexDeviceEnumerator, reinterpret_cast<void**>(&run.enumerator));
  if (!run.enumerator) {
    system->ReleaseMutex(run.mutex);
    system->CloseMutex(run.mutex);
    run.Fail(6);
    // The device is the library's object: it goes before its library does.
    run.ReleaseObjects();
    run.FreeLibraries();
    return 0;
  }

  if (!run.SelectReceiver(options.serial)) return 0;

  system->ReleaseMutex(run.mutex);
  system->CloseMutex(run.mutex);
  run.enumerator->Release();
  run.enumerator = nullptr;

  gHostLink.mainWindow = system->CreateMainWindow(run.device);
  system->DeleteSplash();
  system->RunMessageLoop();

  run.device->Release();
  run.device = nullptr;
  run.FreeLibraries();
  return 0;
}
