// The DRM decoding process of a DDC2 channel: start and stop of HalvexDRM
// (carried as resource 211, written to the temporary folder), the exchange
// of sample blocks and decoded audio over its two pipes, and the widening of
// the decoder's status into the host's record.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "HalvexAPI.h"
#include "HalvexDRMPipe.h"
#include "apicore.h"
#include "demodulator.h"

namespace halvex {

namespace {

constexpr WORD kProgramResource = 211;
constexpr char kFileLockName[] = "__RUZODU_HalvexAPI_DRM_LOCK__";
constexpr char kDecoderName[] = "drmcdlib.dll";
constexpr DWORD kReplyPipeSize = 102400;   // a reply with the most audio: 4576 + 76800
constexpr DWORD kRequestPipeSize = 20480;  // one request: 16387
// Every wait for the decoding process: 500 checks, 10 ms apart.
constexpr uint32_t kPipeChecks = 500;
constexpr DWORD kCheckMs = 10;
constexpr size_t kAudioBufferBytes = 153600;
// A frame (left + right, 16 bits each) becomes one float.
constexpr float kFrameScale = 1.0f / 65536.0f;

// The job that ends every decoding process with the host process. Made on
// first use, never closed: the system closes it when the host ends.
SRWLOCK gJobLock = SRWLOCK_INIT;  // guards gJob's creation
HANDLE gJob = nullptr;

HANDLE DecodingJob() {
  AcquireSRWLockExclusive(&gJobLock);
  if (!gJob) {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job && SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
      gJob = job;
    else if (job)
      CloseHandle(job);
  }
  HANDLE job = gJob;
  ReleaseSRWLockExclusive(&gJobLock);
  return job;
}

// The module this code lives in: the library, or a test program linked
// with it.
HMODULE OwnModule() {
  HMODULE m = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnModule), &m);
  return m;
}

struct TProgramImage {
  const uint8_t* Data = nullptr;
  DWORD Size = 0;
};

DWORD FindProgram(TProgramImage& image) {
  const HMODULE m = OwnModule();
  HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(kProgramResource), MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!r) return GetLastError();
  HGLOBAL g = LoadResource(m, r);
  if (!g) return GetLastError();
  image.Data = static_cast<const uint8_t*>(LockResource(g));
  image.Size = SizeofResource(m, r);
  return image.Data && image.Size ? ERROR_SUCCESS : ERROR_RESOURCE_DATA_NOT_FOUND;
}

// folder + name into `to` (MAX_PATH); false when it does not fit.
bool JoinPath(char (&to)[MAX_PATH], const char* folder, const char* name) {
  const size_t f = strlen(folder), n = strlen(name);
  const bool slash = f && folder[f - 1] == '\\';
  if (f + (slash ? 0 : 1) + n >= MAX_PATH) return false;
  memcpy(to, folder, f);
  size_t at = f;
  if (!slash) to[at++] = '\\';
  memcpy(to + at, name, n + 1);
  return true;
}

// "Path" of the decoder installation, or false.
bool RegisteredDecoderFolder(char (&folder)[MAX_PATH]) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quellant\\Mondeck", 0, KEY_READ, &key) != ERROR_SUCCESS &&
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\WOW6432Node\\Quellant\\Mondeck", 0, KEY_READ, &key) !=
          ERROR_SUCCESS)
    return false;
  DWORD type = 0, size = sizeof folder - 1;
  const LSTATUS r = RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ) return false;
  folder[size] = 0;  // a stored string need not end in its terminator
  return strlen(folder) < MAX_PATH - 1;
}

// Step one of a start: the decoder library, found where its installation
// says or beside the host program, and held as a data file (it is never run
// here). 0 with `path` and `data` set, else the error of the last attempt.
DWORD LocateDecoder(char (&path)[MAX_PATH], HMODULE& data) {
  DWORD error = ERROR_FILE_NOT_FOUND;
  auto tryPath = [&](const char* candidate) {
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(candidate, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) {
      error = n ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
      return false;
    }
    data = LoadLibraryExA(full, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!data) {
      error = GetLastError();
      return false;
    }
    memcpy(path, full, n + 1);
    return true;
  };
  char folder[MAX_PATH], candidate[MAX_PATH];
  if (RegisteredDecoderFolder(folder)) {
    if (!JoinPath(candidate, folder, kDecoderName)) error = ERROR_FILENAME_EXCED_RANGE;
    else if (tryPath(candidate)) return ERROR_SUCCESS;
  }
  const DWORD n = GetModuleFileNameA(nullptr, folder, MAX_PATH);
  if (n && n < MAX_PATH) {
    if (char* slash = strrchr(folder, '\\')) {
      slash[1] = 0;
      if (JoinPath(candidate, folder, kDecoderName) && tryPath(candidate)) return ERROR_SUCCESS;
    }
  }
  return error ? error : ERROR_FILE_NOT_FOUND;
}

bool SameContent(HANDLE file, const TProgramImage& image) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || size.QuadPart != image.Size) return false;
  uint8_t chunk[16384];
  for (DWORD at = 0; at < image.Size;) {
    const DWORD want = image.Size - at < sizeof chunk ? image.Size - at : DWORD(sizeof chunk);
    DWORD got = 0;
    if (!ReadFile(file, chunk, want, &got, nullptr) || got != want) return false;
    if (memcmp(chunk, image.Data + at, got) != 0) return false;
    at += got;
  }
  return true;
}

DWORD WriteProgram(const char* file, const TProgramImage& image) {
  // No one reads a half-written program.
  HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD put = 0;
  const BOOL ok = WriteFile(h, image.Data, image.Size, &put, nullptr) && put == image.Size;
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  CloseHandle(h);
  return error;
}

// Leaves the program file equal to resource 211 and returns it held open
// for reading, shared for reading only, so that it cannot change before
// the process is made from it. An existing file that differs is rewritten;
// when it cannot be (a process runs from it), the start fails.
DWORD HoldProgramFile(const char* file, const TProgramImage& image, HANDLE& held) {
  for (int pass = 0; pass < 2; ++pass) {
    HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      if (SameContent(h, image)) {
        held = h;
        return ERROR_SUCCESS;
      }
      CloseHandle(h);
    }
    if (pass == 1) return ERROR_FILE_INVALID;  // written, yet not what was written
    const DWORD error = WriteProgram(file, image);
    if (error) return error;
  }
  return ERROR_FILE_INVALID;
}

void CloseAndClear(HANDLE& h) {
  if (h) CloseHandle(h);
  h = nullptr;
}

// The named lock over writing and deleting the program file, shared by the
// decoding processes of every host process. A holder keeps it across its
// decoder's first reply (up to 5 s), so the wait is bounded well above that:
// a lock held longer (a host hung inside its start) fails this start with
// WAIT_TIMEOUT instead of holding up the channel's processing thread.
constexpr DWORD kFileLockWaitMs = 15000;

class TFileLock {
 public:
  TFileLock() : mutex_(CreateMutexA(nullptr, FALSE, kFileLockName)) {
    tried_ = mutex_ != nullptr;
    if (!mutex_) return;
    const DWORD r = ApiClock().WaitFor(mutex_, kFileLockWaitMs);
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;  // an abandoned lock is ours too
    if (!held_) {
      CloseHandle(mutex_);
      mutex_ = nullptr;
    }
  }
  ~TFileLock() { Release(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  // False when another holder kept the lock past the bound. Without a mutex
  // at all (none could be made) the work goes on unguarded, as before.
  bool Held() const { return held_ || !tried_; }
  void Release() {
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    mutex_ = nullptr;
  }

 private:
  HANDLE mutex_;
  bool tried_ = false;
  bool held_ = false;
};

enum class TPipeRead { Done, Failed, TimedOut };

// Reads `size` bytes from the reply pipe. It waits only while the pipe is
// empty, in checks of 10 ms (through the clock seam, on the process handle so
// a process that ends is seen at once), at most 500 per read.
TPipeRead ReadReply(HANDLE pipe, HANDLE process, void* to, DWORD size) {
  auto* p = static_cast<uint8_t*>(to);
  uint32_t waits = 0;
  while (size) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return TPipeRead::Failed;
    if (available == 0) {
      if (waits++ == kPipeChecks) return TPipeRead::TimedOut;
      ApiClock().WaitFor(process, kCheckMs);
      continue;
    }
    DWORD got = 0;
    if (!ReadFile(pipe, p, available < size ? available : size, &got, nullptr) || got == 0)
      return TPipeRead::Failed;
    p += got;
    size -= got;
  }
  return TPipeRead::Done;
}

bool WriteRequest(HANDLE pipe, const void* from, DWORD size) {
  auto* p = static_cast<const uint8_t*>(from);
  while (size) {
    DWORD put = 0;
    if (!WriteFile(pipe, p, size, &put, nullptr) || put == 0) return false;
    p += put;
    size -= put;
  }
  return true;
}

// ANSI text (the system code page) into a UTF-16 field of `capacity`
// characters, cut to fit and always terminated.
void WidenText(wchar_t* to, size_t capacity, const char* from, size_t fromSize) {
  const size_t length = strnlen(from, fromSize);
  int n = length ? MultiByteToWideChar(CP_ACP, 0, from, int(length), nullptr, 0) : 0;
  if (n > 0) {
    wchar_t wide[1024];
    n = MultiByteToWideChar(CP_ACP, 0, from, int(length), wide, 1024);
    if (n > int(capacity) - 1) n = int(capacity) - 1;
    if (n > 0) memcpy(to, wide, size_t(n) * sizeof(wchar_t));
  }
  if (n < 0) n = 0;
  memset(to + n, 0, (capacity - size_t(n)) * sizeof(wchar_t));
}

}  // namespace

uint32_t TDemodulator::StartDRMProcess() {
  HANDLE job = DecodingJob();
  TProgramImage image;
  if (DWORD error = FindProgram(image)) return error;

  char temp[MAX_PATH];
  const DWORD t = GetTempPathA(MAX_PATH, temp);
  if (t == 0) return GetLastError();
  if (t >= MAX_PATH || !JoinPath(DRMProgramFolder, temp, "HalvexAPI\\") ||
      !JoinPath(DRMProgramFile, DRMProgramFolder, "HalvexDRM.exe"))
    return ERROR_FILENAME_EXCED_RANGE;

  HalvexDRMInit init = {};
  char decoderPath[MAX_PATH];
  HMODULE decoderData = nullptr;
  if (DWORD error = LocateDecoder(decoderPath, decoderData)) return error;
  static_assert(sizeof decoderPath <= sizeof init.DecoderLibraryPath);
  memcpy(init.DecoderLibraryPath, decoderPath, strlen(decoderPath) + 1);
  if (!DRMAudio) DRMAudio = static_cast<float*>(PageAlloc(kAudioBufferBytes));
  if (!DRMAudio) {
    FreeLibrary(decoderData);
    return ERROR_NOT_ENOUGH_MEMORY;
  }

  TFileLock lock;
  if (!lock.Held()) {
    FreeLibrary(decoderData);
    return WAIT_TIMEOUT;
  }
  auto removeProgram = [this] {
    DeleteFileA(DRMProgramFile);
    RemoveDirectoryA(DRMProgramFolder);
  };
  HANDLE held = nullptr;
  CreateDirectoryA(DRMProgramFolder, nullptr);
  if (DWORD error = HoldProgramFile(DRMProgramFile, image, held)) {
    FreeLibrary(decoderData);
    removeProgram();
    return error;
  }

  // Both pipes are made inheritable; the host's ends are then taken back.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE replyRead = nullptr, replyWrite = nullptr, requestRead = nullptr, requestWrite = nullptr;
  auto closePipes = [&] {
    CloseAndClear(replyRead);
    CloseAndClear(replyWrite);
    CloseAndClear(requestRead);
    CloseAndClear(requestWrite);
  };
  if (!CreatePipe(&replyRead, &replyWrite, &inherit, kReplyPipeSize) ||
      !CreatePipe(&requestRead, &requestWrite, &inherit, kRequestPipeSize)) {
    const DWORD error = GetLastError();
    closePipes();
    CloseHandle(held);
    FreeLibrary(decoderData);
    removeProgram();
    return error;
  }
  SetHandleInformation(replyRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(requestWrite, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = requestRead;
  startup.hStdOutput = replyWrite;
  startup.hStdError = nullptr;
  // The program is named on its own (never split at spaces); the command
  // line only repeats it, quoted.
  char commandLine[MAX_PATH + 2];
  snprintf(commandLine, sizeof commandLine, "\"%s\"", DRMProgramFile);
  PROCESS_INFORMATION created = {};
  // Suspended until it belongs to the job, so it never runs outside it.
  if (!CreateProcessA(DRMProgramFile, commandLine, nullptr, nullptr, TRUE,
                      CREATE_BREAKAWAY_FROM_JOB | CREATE_SUSPENDED, nullptr, nullptr, &startup, &created)) {
    const DWORD error = GetLastError();
    CloseHandle(held);
    removeProgram();
    lock.Release();
    closePipes();
    FreeLibrary(decoderData);
    return error;
  }
  if (job) AssignProcessToJobObject(job, created.hProcess);
  ResumeThread(created.hThread);
  CloseHandle(created.hThread);
  CloseHandle(held);
  CloseAndClear(replyWrite);
  CloseAndClear(requestRead);

  DWORD error = ERROR_SUCCESS;
  if (!WriteRequest(requestWrite, &init, sizeof init)) error = GetLastError();
  uint32_t answer = 0;
  if (!error) {
    switch (ReadReply(replyRead, created.hProcess, &answer, sizeof answer)) {
      case TPipeRead::Done: error = answer; break;
      case TPipeRead::TimedOut: error = WAIT_TIMEOUT; break;
      case TPipeRead::Failed: error = GetLastError() ? GetLastError() : ERROR_BROKEN_PIPE; break;
    }
  }
  FreeLibrary(decoderData);
  if (error) {
    TerminateProcess(created.hProcess, 0);
    WaitForSingleObject(created.hProcess, INFINITE);
    CloseHandle(created.hProcess);
    closePipes();
    removeProgram();
    return error;
  }
  DRMProcess = created.hProcess;
  DRMReplyPipe = replyRead;
  DRMRequestPipe = requestWrite;
  DRMDecoderStatus.Valid = 0;  // a new decoder has told nothing yet
  DRMNotRunning = 0;
  return ERROR_SUCCESS;
}

void TDemodulator::StopDRMProcess() {
  if (DRMNotRunning) return;
  TerminateProcess(DRMProcess, 0);
  WaitForSingleObject(DRMProcess, INFINITE);
  CloseAndClear(DRMProcess);
  CloseAndClear(DRMReplyPipe);
  CloseAndClear(DRMRequestPipe);
  {
    // Both fail quietly while another decoding process runs from the file.
    // Past the lock's bound the file stays; the next start or stop removes it.
    TFileLock lock;
    if (lock.Held()) {
      DeleteFileA(DRMProgramFile);
      RemoveDirectoryA(DRMProgramFolder);
    }
  }
  DRMNotRunning = 1;
}

void TDemodulator::ExchangeDRM(const int16_t* samples, uint32_t n) {
  if (n == 0 || DRMNotRunning) return;
  while (n >= HALVEX_DRM_BLOCK_SAMPLES - DRMFill) {
    const uint32_t take = HALVEX_DRM_BLOCK_SAMPLES - DRMFill;
    memcpy(reinterpret_cast<uint8_t*>(&DRMRequest) + offsetof(HalvexDRMRequest, Samples) + 2 * DRMFill, samples,
           2 * size_t(take));
    samples += take;
    n -= take;
    DRMRequest.Reset = uint8_t(DRMRestart);
    DRMRequest.AudioService = uint8_t(DRMAudioService);
    DRMRequest.DataService = uint8_t(DRMDataService);
    DRMFill = 0;
    DRMRestart = 0;
    if (!SendDRMBlock()) {
      // The pipes are out of step or the decoder is gone: no status, and no
      // more requests to this process. The next selection of DRM starts anew.
      DRMDecoderStatus.Valid = 0;
      StopDRMProcess();
      return;
    }
  }
  memcpy(reinterpret_cast<uint8_t*>(&DRMRequest) + offsetof(HalvexDRMRequest, Samples) + 2 * DRMFill, samples,
         2 * size_t(n));
  DRMFill += n;
}

bool TDemodulator::SendDRMBlock() {
  HalvexDRMReply reply;
  if (!WriteRequest(DRMRequestPipe, &DRMRequest, sizeof DRMRequest)) return false;
  if (ReadReply(DRMReplyPipe, DRMProcess, &reply, sizeof reply) != TPipeRead::Done) return false;
  const int32_t frames = reply.Header.FrameCount;
  // The program's output area holds 19200 frames; another count means the
  // stream cannot be trusted.
  if (frames < 0 || frames > int32_t(HALVEX_DRM_MAX_FRAMES)) return false;
  if (reply.Header.Status == 0 && reply.Status.Valid == 1) DRMDecoderStatus = reply.Status;
  if (frames == 0) return true;
  // A short or failed audio read leaves the pipe out of step with the
  // replies, like any other pipe failure: the process is ended.
  if (ReadReply(DRMReplyPipe, DRMProcess, DRMAudio, DWORD(frames) * 4) != TPipeRead::Done) return false;
  if (reply.Header.Status != 0) return true;
  // In place: frame k's four bytes become float k.
  const int16_t* pairs = reinterpret_cast<const int16_t*>(DRMAudio);
  for (int32_t k = 0; k < frames; ++k) {
    const int32_t sum = int32_t(pairs[2 * k]) + pairs[2 * k + 1];
    DRMAudio[k] = float(sum) * kFrameScale;
  }
  Emit(DRMAudio, uint32_t(frames));
  return true;
}

void TDemodulator::ConvertDRMStatus(HalvexDRMStatus& to, const HalvexDRMDecoderStatus& from) {
  memset(&to, 0, sizeof to);
  to.Valid = 1;
  to.A1 = from.A1, to.A2 = from.A2, to.A3 = from.A3, to.A4 = from.A4;
  to.B1 = from.B1, to.B2 = from.B2;
  to.C1 = from.C1;
  to.D1 = from.D1;
  to.E1 = from.E1;
  to.F1 = from.F1, to.F2 = from.F2;
  to.G1 = from.G1;
  to.H1 = from.H1, to.H2 = from.H2, to.H3 = from.H3, to.H4 = from.H4;
  WidenText(to.Label, 145, from.Label, sizeof from.Label);
  for (uint32_t i = 0; i < HALVEX_DRM_SERVICE_COUNT; ++i) {
    const HalvexDRMDecoderService& s = from.Services[i];
    HalvexDRMService& d = to.Services[i];
    d.Flags = uint8_t(s.Flags);
    for (uint32_t j = 0; j < 4; ++j) WidenText(d.Texts[j], 256, s.Texts[j], sizeof s.Texts[j]);
    memcpy(d.Values, s.Values, sizeof d.Values);
  }
  for (uint32_t i = 0; i < HALVEX_DRM_ENTRY_COUNT; ++i) {
    const HalvexDRMDecoderEntry& s = from.Entries[i];
    HalvexDRMEntry& d = to.Entries[i];
    if (!s.Present) continue;  // an absent entry stays zero
    d.Present = 1;
    d.Kind = s.Kind;
    d.Flag = s.Flag ? 1 : 0;
    d.Value = s.Kind <= 2 ? s.Value : 0;
  }
}

void TDemodulator::WidenDRMStatus(void* buffer, const HalvexDRMDecoderStatus& copy) {
  if (copy.Valid != 1) {
    memset(buffer, 0, sizeof(HalvexDRMStatus));
    return;
  }
  HalvexDRMStatus wide;
  ConvertDRMStatus(wide, copy);
  memcpy(buffer, &wide, sizeof wide);
}

}  // namespace halvex
