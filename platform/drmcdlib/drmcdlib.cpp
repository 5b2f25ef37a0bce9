// Stand-in for the outside DRM decoder library "drmcdlib.dll": the five
// stdcall exports HalvexDRM calls, decoding nothing but following a script
// ("drmcdlib.script" beside the DLL) and logging what it was asked to do
// ("drmcdlib.log" beside the DLL). See README.md for both formats.
#include <windows.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xmmintrin.h>

namespace {

constexpr int kServices = 4, kEntries = 4;
constexpr int32_t kOutputFrames = 19200;  // the caller's output area

// The decoder's status record as this library fills it.
#pragma pack(push, 1)
struct TService {
  uint32_t Flags;
  char Texts[4][256];
  uint8_t Unused[4];
  uint8_t Values[32];
};
struct TEntry {
  uint32_t Present;
  uint8_t Kind;
  uint8_t Free[3];
  uint32_t Flag;
  uint32_t Value;
};
struct TStatus {
  uint32_t Valid;
  uint32_t A[4];
  uint16_t B[2];
  uint32_t C1;
  uint8_t Unused28[4];
  uint64_t D1;
  uint8_t E1;
  uint8_t Unused41[3];
  uint16_t F[2];
  uint8_t G1;
  uint8_t Unused49[7];
  uint64_t H[4];
  char Label[152];
  TService Services[kServices];
  TEntry Entries[kEntries];
  uint8_t Reserved[8];
};
#pragma pack(pop)
static_assert(sizeof(TStatus) == 4568);

struct TControl {
  uint32_t Reset;
  uint16_t AudioService;
  uint16_t DataService;
};

struct TScript {
  bool Silent = false;
  char SilentEvent[128] = "";
  bool Noise = false;
  int32_t HangAt = 0;
  char HangEvent[128] = "";
  int32_t FramesPerBlock = 8192;
  int32_t OddFramesAt = 0, OddFrames = 0;
  int32_t FailAt = 0, FailCode = 0;
  double ToneHz = 1000, Left = 8192, Right = 8192;
  int32_t ValidFrom = 1;
  TStatus Status = {};
};

TScript gScript;
wchar_t gFolder[MAX_PATH];
int32_t gCalls = 0;
uint64_t gFrame = 0;  // the tone's running phase, in frames

void Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line - 2, format, args);
  va_end(args);
  if (n < 0) return;
  if (n > int(sizeof line - 2)) n = sizeof line - 2;
  line[n++] = '\n';
  wchar_t path[MAX_PATH + 16];
  _snwprintf(path, MAX_PATH + 16, L"%lsdrmcdlib.log", gFolder);
  path[MAX_PATH + 15] = 0;
  HANDLE h = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD put;
  WriteFile(h, line, DWORD(n), &put, nullptr);
  CloseHandle(h);
}

// One word after another; the rest of the line for the last text.
char* Word(char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
  char* w = p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  if (*p) *p++ = 0;
  return w;
}

void CopyText(char* to, size_t size, const char* from) {
  strncpy(to, from, size - 1);
  to[size - 1] = 0;
}

void ParseLine(char* p) {
  TScript& s = gScript;
  const char* key = Word(p);
  if (!strcmp(key, "silent")) {
    s.Silent = true;
    CopyText(s.SilentEvent, sizeof s.SilentEvent, Word(p));
  }
  else if (!strcmp(key, "noise")) s.Noise = true;
  else if (!strcmp(key, "hang")) {
    s.HangAt = atoi(Word(p));
    CopyText(s.HangEvent, sizeof s.HangEvent, Word(p));
  } else if (!strcmp(key, "frames")) s.FramesPerBlock = atoi(Word(p));
  else if (!strcmp(key, "frames-at")) {
    s.OddFramesAt = atoi(Word(p));
    s.OddFrames = atoi(Word(p));
  } else if (!strcmp(key, "fail-at")) {
    s.FailAt = atoi(Word(p));
    s.FailCode = atoi(Word(p));
  } else if (!strcmp(key, "tone")) {
    s.ToneHz = atof(Word(p));
    s.Left = atof(Word(p));
    s.Right = atof(Word(p));
  } else if (!strcmp(key, "valid-from")) s.ValidFrom = atoi(Word(p));
  else if (!strcmp(key, "flags")) {
    for (int i = 0; i < kServices; ++i) s.Status.Services[i].Flags = uint32_t(strtoul(Word(p), nullptr, 0));
  } else if (!strcmp(key, "label")) {
    while (*p == ' ') ++p;
    CopyText(s.Status.Label, sizeof s.Status.Label, p);
  } else if (!strcmp(key, "text")) {
    const int i = atoi(Word(p)), j = atoi(Word(p));
    while (*p == ' ') ++p;
    if (i >= 0 && i < kServices && j >= 0 && j < 4) CopyText(s.Status.Services[i].Texts[j], 256, p);
  } else if (!strcmp(key, "entry")) {
    const int i = atoi(Word(p));
    if (i < 0 || i >= kEntries) return;
    TEntry& e = s.Status.Entries[i];
    e.Present = uint32_t(atoi(Word(p)));
    e.Kind = uint8_t(atoi(Word(p)));
    e.Flag = uint32_t(atoi(Word(p)));
    e.Value = uint32_t(strtoul(Word(p), nullptr, 0));
  }
}

void ReadScript() {
  wchar_t path[MAX_PATH + 16];
  _snwprintf(path, MAX_PATH + 16, L"%lsdrmcdlib.script", gFolder);
  path[MAX_PATH + 15] = 0;
  FILE* f = _wfopen(path, L"rb");
  if (!f) return;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    line[strcspn(line, "\r\n")] = 0;
    ParseLine(line);
  }
  fclose(f);
}

void MakeNoise(const char* what) {
  char text[64];
  const int n = snprintf(text, sizeof text, "stand-in %s\n", what);
  DWORD put;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, DWORD(n), &put, nullptr);
  fputs(text, stdout);
  fflush(stdout);
}

uint32_t X87ControlWord() {
  uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  GetModuleFileNameW(module, gFolder, MAX_PATH);
  gFolder[MAX_PATH - 1] = 0;
  if (wchar_t* slash = wcsrchr(gFolder, L'\\')) slash[1] = 0;
  ReadScript();
  Log("attach %lu", GetCurrentProcessId());
  // A decoder that never finishes loading: its host never answers.
  if (gScript.Silent) {
    if (HANDLE e = gScript.SilentEvent[0] ? OpenEventA(EVENT_MODIFY_STATE, FALSE, gScript.SilentEvent) : nullptr) {
      SetEvent(e);
      CloseHandle(e);
    }
    for (;;) Sleep(INFINITE);
  }
  return TRUE;
}

extern "C" __declspec(dllexport) void __stdcall DrmCdLibInit() {
  Log("init fpcw 0x%04x mxcsr 0x%04x", unsigned(X87ControlWord()), unsigned(_mm_getcsr()));
  if (gScript.Noise) MakeNoise("init");
}

extern "C" __declspec(dllexport) void __stdcall DrmCdLibDone() { Log("done"); }

extern "C" __declspec(dllexport) void __stdcall DrmCdLibClearControl(void* control) {
  memset(control, 0, sizeof(TControl));
  Log("clear");
}

#ifndef DRMCDLIB_WITHOUT_STRERROR
extern "C" __declspec(dllexport) const char* __stdcall DrmCdLibStrError(int32_t code) {
  return code ? "stand-in error" : "no error";
}
#endif

extern "C" __declspec(dllexport) int32_t __stdcall DrmCdLibProcess(void* controlBlock, const int16_t* samples,
                                                                  int32_t count, int16_t* audio, int32_t* frames,
                                                                  void* statusOut) {
  TControl* control = static_cast<TControl*>(controlBlock);
  TStatus* status = static_cast<TStatus*>(statusOut);
  const TScript& s = gScript;
  const int32_t call = ++gCalls;
  int64_t sum = 0;
  for (int32_t k = 0; k < count; ++k) sum += samples[k];
  Log("call %d reset %u audio %u data %u count %d sum %lld", call, unsigned(control->Reset),
      unsigned(control->AudioService), unsigned(control->DataService), count, (long long)sum);
  control->Reset = 0;  // the restart is this library's to acknowledge
  if (s.Noise) MakeNoise("call");
  if (call == s.HangAt) {
    if (HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, s.HangEvent)) {
      SetEvent(e);
      CloseHandle(e);
    }
    for (;;) Sleep(INFINITE);
  }

  int32_t n = s.FramesPerBlock;
  if (n > kOutputFrames) n = kOutputFrames;
  for (int32_t k = 0; k < n; ++k, ++gFrame) {
    const double v = s.ToneHz ? sin(2 * M_PI * s.ToneHz * double(gFrame) / 48000) : 1.0;
    audio[2 * k] = int16_t(lrint(s.Left * v));
    audio[2 * k + 1] = int16_t(lrint(s.Right * v));
  }
  *frames = call == s.OddFramesAt ? s.OddFrames : n;
  *status = s.Status;
  status->Valid = s.ValidFrom && call >= s.ValidFrom ? 1 : 0;
  status->A[0] = uint32_t(call);
  return call == s.FailAt ? s.FailCode : 0;
}
