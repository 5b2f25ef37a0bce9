// HalvexDRM: the 32-bit decoding program HalvexAPI starts for each DDC2
// channel in DRM mode. It loads the outside decoder library "drmcdlib.dll"
// and serves the library's requests over its standard input and output.
#include <windows.h>
#include <float.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <xmmintrin.h>

#include "HalvexDRMPipe.h"

namespace {

// The decoder's exports (stdcall, undecorated).
using InitFn = void(__stdcall*)();
using DoneFn = void(__stdcall*)();
using ClearControlFn = void(__stdcall*)(void* control);
using ProcessFn = int32_t(__stdcall*)(void* control, const int16_t* samples, int32_t count, int16_t* audio,
                                      int32_t* frames, HalvexDRMDecoderStatus* status);
using StrErrorFn = const char*(__stdcall*)(int32_t code);

// The control block the library owns, but for the words set here.
struct alignas(16) TControl {
  uint32_t Reset;          // 1 asks for a restart; only the library clears it
  uint16_t AudioService;   // 0 or 1..4
  uint16_t DataService;    // 0 or 1..4, for one block per change
  uint8_t LibraryOwned[4096 - 8];
};

// The multimedia viewers beside the decoder library; data services are
// selected only when all three are installed.
const wchar_t* const kViewers[] = {L"Viewers\\mdvslide.exe", L"Viewers\\mdvtext.exe", L"Viewers\\mdvweb.exe"};

constexpr DWORD kFirstMessageChecks = 500, kCheckMs = 10;
constexpr DWORD kMissingExport = ERROR_PROC_NOT_FOUND;  // 127

bool ReadAll(HANDLE h, void* to, DWORD size) {
  auto* p = static_cast<uint8_t*>(to);
  while (size) {
    DWORD got = 0;
    if (!ReadFile(h, p, size, &got, nullptr) || got == 0) return false;
    p += got;
    size -= got;
  }
  return true;
}

bool WriteAll(HANDLE h, const void* from, DWORD size) {
  auto* p = static_cast<const uint8_t*>(from);
  while (size) {
    DWORD put = 0;
    if (!WriteFile(h, p, size, &put, nullptr) || put == 0) return false;
    p += put;
    size -= put;
  }
  return true;
}

// The first message must be complete within 500 checks, 10 ms apart.
bool WaitForFirstMessage(HANDLE in) {
  for (DWORD check = 0; check < kFirstMessageChecks; ++check) {
    DWORD available = 0;
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available >= sizeof(HalvexDRMInit)) return true;
    Sleep(kCheckMs);
  }
  return false;
}

// Loads the library from its full path. Its own dependencies are searched
// for beside it and in the system folder, never in this program's folder
// (the temporary folder) or the current one.
HMODULE LoadDecoder(const char* path) {
  wchar_t wide[1024];
  if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 1024)) return nullptr;
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
    return LoadLibraryExW(wide, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  // A system without the restricted search: the library's folder takes the
  // place of this program's.
  return LoadLibraryExW(wide, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool ViewersInstalled(const char* libraryPath) {
  wchar_t base[1024];
  if (!MultiByteToWideChar(CP_ACP, 0, libraryPath, -1, base, 1024)) return false;
  wchar_t* slash = wcsrchr(base, L'\\');
  if (!slash) return false;
  slash[1] = 0;
  for (const wchar_t* viewer : kViewers) {
    wchar_t path[1024 + 64];
    _snwprintf(path, sizeof path / sizeof path[0], L"%ls%ls", base, viewer);
    path[sizeof path / sizeof path[0] - 1] = 0;
    const DWORD a = GetFileAttributesW(path);
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
  }
  return true;
}

// Which services the last valid status marked as carrying audio or data,
// and the data service last passed to the decoder.
struct TSelection {
  bool Audio[HALVEX_DRM_SERVICE_COUNT] = {};
  bool Data[HALVEX_DRM_SERVICE_COUNT] = {};
  uint32_t CurrentData = 0;
  bool DataSelectable = false;

  void Apply(const HalvexDRMRequest& r, TControl& c) {
    if (r.Reset) {
      c.Reset = 1;
      CurrentData = 0;
    }
    const uint32_t audio = r.AudioService;
    c.AudioService = audio >= 1 && audio <= 4 && Audio[audio - 1] ? uint16_t(audio) : 0;
    c.DataService = 0;
    if (!DataSelectable) return;
    const uint32_t data = r.DataService;
    if (data == 0) {
      CurrentData = 0;
    } else if (data <= 4 && data != CurrentData && Data[data - 1]) {
      c.DataService = uint16_t(data);
      CurrentData = data;
    }
  }

  void Follow(int32_t result, const HalvexDRMDecoderStatus& s) {
    if (result != 0) {
      for (uint32_t i = 0; i < HALVEX_DRM_SERVICE_COUNT; ++i) Audio[i] = Data[i] = false;
      CurrentData = 0;
      return;
    }
    if (s.Valid != 1) return;
    for (uint32_t i = 0; i < HALVEX_DRM_SERVICE_COUNT; ++i) {
      Audio[i] = (s.Services[i].Flags & HALVEX_DRM_SERVICE_AUDIO) != 0;
      Data[i] = (s.Services[i].Flags & HALVEX_DRM_SERVICE_DATA) != 0;
    }
    if (CurrentData && !Data[CurrentData - 1]) CurrentData = 0;
  }
};

// Per-process buffers, too large for the stack.
HalvexDRMRequest gRequest;
HalvexDRMReply gReply;
int16_t gSamples[HALVEX_DRM_BLOCK_SAMPLES];
int16_t gAudio[2 * HALVEX_DRM_MAX_FRAMES];  // the 76800-byte output area
TControl gControl;

int Serve(HANDLE in, HANDLE out) {
  HalvexDRMInit init;
  if (!WaitForFirstMessage(in) || !ReadAll(in, &init, sizeof init)) return 0;
  init.DecoderLibraryPath[sizeof init.DecoderLibraryPath - 1] = 0;

  DWORD answer = 0;
  ProcessFn process = nullptr;
  InitFn initialise = nullptr;
  ClearControlFn clear = nullptr;
  HMODULE library = LoadDecoder(init.DecoderLibraryPath);
  if (!library) {
    answer = GetLastError();
    if (answer == 0) answer = ERROR_MOD_NOT_FOUND;
  } else {
    auto find = [library](const char* name) {
      return reinterpret_cast<void*>(GetProcAddress(library, name));
    };
    initialise = reinterpret_cast<InitFn>(find("DrmCdLibInit"));
    void* done = find("DrmCdLibDone");
    clear = reinterpret_cast<ClearControlFn>(find("DrmCdLibClearControl"));
    process = reinterpret_cast<ProcessFn>(find("DrmCdLibProcess"));
    void* strError = find("DrmCdLibStrError");
    if (!initialise || !done || !clear || !process || !strError) answer = kMissingExport;
  }
  if (!WriteAll(out, &answer, sizeof answer)) return 0;
  TSelection selection;
  if (answer != 0) return 0;
  selection.DataSelectable = ViewersInstalled(init.DecoderLibraryPath);

  initialise();
  clear(&gControl);
  for (;;) {
    if (!ReadAll(in, &gRequest, sizeof gRequest)) break;
    selection.Apply(gRequest, gControl);
    memcpy(gSamples, gRequest.Samples, sizeof gSamples);
    int32_t frames = 0;
    int32_t result = process(&gControl, gSamples, HALVEX_DRM_BLOCK_SAMPLES, gAudio, &frames, &gReply.Status);
    // The output area holds 19200 frames; a decoder claiming more (or fewer
    // than none) has failed the block.
    if (result == 0 && (frames < 0 || frames > int32_t(HALVEX_DRM_MAX_FRAMES))) result = ERROR_INVALID_DATA;
    if (result != 0) frames = 0;
    selection.Follow(result, gReply.Status);
    gReply.Header.Status = result;
    gReply.Header.FrameCount = frames;
    if (!WriteAll(out, &gReply, sizeof gReply)) break;
    if (frames && !WriteAll(out, gAudio, DWORD(frames) * 4)) break;
  }
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The decoder runs with every floating-point exception masked and the x87
  // unit at 64-bit precision.
  _control87(_MCW_EM, _MCW_EM);
  _control87(_PC_64, _MCW_PC);
  _mm_setcsr(_mm_getcsr() | 0x1F80);

  // The pipes are this program's alone: the standard output handle and the
  // run-time's stdout are pointed away from the reply pipe, so nothing the
  // decoder prints can reach it.
  const HANDLE process = GetCurrentProcess();
  HANDLE in = nullptr, out = nullptr;
  if (!DuplicateHandle(process, GetStdHandle(STD_INPUT_HANDLE), process, &in, 0, FALSE, DUPLICATE_SAME_ACCESS) ||
      !DuplicateHandle(process, GetStdHandle(STD_OUTPUT_HANDLE), process, &out, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return 0;
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  fflush(stdout);
  if (!freopen("NUL", "w", stdout)) fclose(stdout);
  return Serve(in, out);
}
