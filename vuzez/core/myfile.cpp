// TmyFile and the file-system functions of the class library (tests, folder
// trees, listings, deletion, version resources), and the folder, open and save
// dialogs with their filter and extension rules.
#include "myfile.h"

#include <shlobj.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <cwchar>
#include <cwctype>

#include "mylist.h"
#include "mymodalwindows.h"
#include "mynestedloop.h"
#include "mystringlist.h"

// --- TmyFile ---------------------------------------------------------------------

TmyFile::TmyFile(TmyString fileName, unsigned access, unsigned creation, unsigned share,
                 unsigned flagsAndAttributes)
    : handle(nullptr), name(fileName) {
  RegisterTypeId(this, 48, "File");
  // A file opened only for reading is never created.
  if (!(access & GENERIC_WRITE) && creation == OPEN_ALWAYS) creation = OPEN_EXISTING;
  HANDLE h = CreateFileA(name.GetText(), access, share, nullptr, creation, flagsAndAttributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    TraceDebug(this, 0, "File not opened, err=%d", int(GetLastError()));
    return;
  }
  handle = h;
}

TmyFile::~TmyFile() {
  if (handle) CloseHandle(handle);
}

uint64_t TmyFile::GetSize() {
  if (!handle) return 0;
  LARGE_INTEGER size;
  if (GetFileSizeEx(handle, &size)) return uint64_t(size.QuadPart);
  GET_LENGTH_INFORMATION info;
  DWORD got = 0;
  if (DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info, sizeof info, &got, nullptr))
    return uint64_t(info.Length.QuadPart);
  return 0;
}

uint64_t TmyFile::GetPosition() {
  if (!handle) return 0;
  LONG high = 0;
  DWORD low = SetFilePointer(handle, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return 0;
  return (uint64_t(uint32_t(high)) << 32) | low;
}

bool TmyFile::Seek(uint64_t position) {
  if (!handle) return false;
  LONG high = LONG(position >> 32);
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(handle, LONG(uint32_t(position)), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

int TmyFile::Write(const void* data, int bytes) {
  DWORD done = 0;
  if (!handle || bytes < 0 || !WriteFile(handle, data, DWORD(bytes), &done, nullptr)) return 0;
  return int(done);
}

int TmyFile::Read(void* data, int bytes) {
  DWORD done = 0;
  if (!handle || bytes < 0 || !ReadFile(handle, data, DWORD(bytes), &done, nullptr)) return 0;
  return int(done);
}

// --- TmyFileReplacement ------------------------------------------------------------

namespace {

BOOL SystemWrite(HANDLE file, const void* data, DWORD bytes, DWORD* written) {
  return WriteFile(file, data, bytes, written, nullptr);
}

TmyFileWriteSeam gFileWrite = &SystemWrite;

std::wstring WideName(const TmyString& name) {
  const int cells = MultiByteToWideChar(CP_ACP, 0, name.GetText(), int(name.GetLength()), nullptr, 0);
  std::wstring wide(size_t(cells > 0 ? cells : 0), L'\0');
  if (cells > 0) MultiByteToWideChar(CP_ACP, 0, name.GetText(), int(name.GetLength()), &wide[0], cells);
  return wide;
}

// The turn of every replacement of one file: a mutex named after its full
// path, case folded as the file system folds names (a hash keeps the name
// short and free of backslashes, which a mutex name may not carry).
std::wstring TurnName(const std::wstring& target) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(target.c_str(), DWORD(full.size()), &full[0], nullptr);
  if (length >= full.size()) {
    full.assign(length, L'\0');
    length = GetFullPathNameW(target.c_str(), DWORD(full.size()), &full[0], nullptr);
  }
  full.resize(length < full.size() ? length : 0);
  if (full.empty()) full = target;
  std::wstring folded(full.size(), L'\0');
  if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, full.c_str(), int(full.size()), &folded[0],
                   int(folded.size())) != int(full.size()))
    folded = full;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
  for (wchar_t c : folded) {
    hash ^= uint16_t(c);
    hash *= 1099511628211ull;
  }
  std::wstring name = L"Local\\vuzez.replace.";
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 15];
  return name;
}

BOOL SystemFlush(HANDLE file) { return FlushFileBuffers(file); }

TmyFileFlushSeam gFileFlush = &SystemFlush;

// The file beside a target is the target's name + ".~" + eight hex digits +
// ".tmp": a name of each save's own (made only where no file stands), so a
// user's own "X.tmp" is never written over or removed, and a shape precise
// enough that a save holding the turn can tell what a crashed save left.
constexpr wchar_t kTemporaryMark[] = L".~";
constexpr wchar_t kTemporaryEnd[] = L".tmp";
constexpr size_t kTemporaryDigits = 8;

size_t NameStart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? 0 : slash + 1;
}

bool IsTemporaryOf(const std::wstring& targetName, const wchar_t* name) {
  const std::wstring entry(name);
  const size_t mark = targetName.size(), digits = mark + 2, end = digits + kTemporaryDigits;
  if (entry.size() != end + 4) return false;
  if (_wcsnicmp(entry.c_str(), targetName.c_str(), mark) != 0) return false;
  if (entry.compare(mark, 2, kTemporaryMark) != 0) return false;
  for (size_t i = digits; i < end; ++i)
    if (!iswxdigit(entry[i])) return false;
  return _wcsnicmp(entry.c_str() + end, kTemporaryEnd, 4) == 0;
}

// What saves of the target that ended without their destructor (a killed
// program) left beside it. Called only while the target's turn is held, so
// no live save of it owns one of these files.
void RemoveLeftTemporaries(const std::wstring& target) {
  const size_t start = NameStart(target);
  const std::wstring folder = target.substr(0, start), name = target.substr(start);
  if (name.empty()) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((target + kTemporaryMark + L"*" + kTemporaryEnd).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryOf(name, found.cFileName))
      DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// A name for this save's file beside the target, different in every save
// of this process and apart from other processes' (the process id).
std::wstring NextTemporaryName(const std::wstring& target) {
  static LONG counter = 0;
  const uint32_t value = (uint32_t(GetCurrentProcessId()) << 16) ^ uint32_t(InterlockedIncrement(&counter));
  std::wstring name = target + kTemporaryMark;
  for (int shift = 28; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(value >> shift) & 15];
  return name + kTemporaryEnd;
}

// Another replacement of the same file holds its turn only while it writes
// and moves one file; a turn not given within this long is a stuck writer,
// and this save fails (the target kept) rather than wait on it for ever.
constexpr DWORD kTurnWaitMs = 20000;

}  // namespace

void SetFileWriteSeam(TmyFileWriteSeam seam) { gFileWrite = seam ? seam : &SystemWrite; }
void SetFileFlushSeam(TmyFileFlushSeam seam) { gFileFlush = seam ? seam : &SystemFlush; }

TmyFileReplacement::TmyFileReplacement(const TmyString& name, bool keepOld) : target(WideName(name)) {
  Open(keepOld, kTurnWaitMs);
}

TmyFileReplacement::TmyFileReplacement(const TmyWString& name, bool keepOld)
    : target(name.GetText(), name.GetLength()) {
  Open(keepOld, kTurnWaitMs);
}

TmyFileReplacement::TmyFileReplacement(const TmyWString& name, bool keepOld, unsigned turnWaitMs)
    : target(name.GetText(), name.GetLength()) {
  Open(keepOld, turnWaitMs);
}

void TmyFileReplacement::Open(bool keepOld, unsigned turnWaitMs) {
  if (target.empty()) return;
  turn = CreateMutexW(nullptr, FALSE, TurnName(target).c_str());
  if (turn) {
    // An abandoned turn (its owner ended mid-save) is this one's all the
    // same: the file beside the target is made afresh.
    const DWORD waited = WaitForSingleObject(turn, turnWaitMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      CloseHandle(turn);
      turn = nullptr;
      turnRefused = waited == WAIT_TIMEOUT;
      return;
    }
  }
  if (turn) RemoveLeftTemporaries(target);
  // A name that is taken is someone else's file: another name is tried.
  for (int attempt = 0; attempt < 64 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = NextTemporaryName(target);
    handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    temporary.clear();  // not ours to remove
    return;
  }
  // A device name ("CON", "NUL") is no file to replace.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    temporary.clear();
    return;
  }
  ok = true;
  if (!keepOld) return;
  HANDLE old = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (old == INVALID_HANDLE_VALUE) {
    // Nothing to append to is an empty start; a file that is there but
    // cannot be read must not be replaced by what follows alone.
    ok = GetLastError() == ERROR_FILE_NOT_FOUND;
    return;
  }
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(old, buffer, sizeof buffer, &got, nullptr)) ok = false;
    if (!ok || got == 0 || !Write(buffer, got)) break;
  }
  CloseHandle(old);
}

TmyFileReplacement::~TmyFileReplacement() {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (!temporary.empty()) DeleteFileW(temporary.c_str());
  EndTurn();
}

void TmyFileReplacement::EndTurn() {
  if (!turn) return;
  ReleaseMutex(turn);
  CloseHandle(turn);
  turn = nullptr;
}

bool TmyFileReplacement::Write(const void* data, unsigned bytes) {
  if (!ok || released) return false;
  const char* p = static_cast<const char*>(data);
  while (bytes) {
    const DWORD piece = bytes < (1u << 20) ? bytes : (1u << 20);
    DWORD written = 0;
    if (!gFileWrite(handle, p, piece, &written) || written != piece) {
      ok = false;
      return false;
    }
    p += piece;
    bytes -= piece;
  }
  return true;
}

std::wstring TmyFileReplacement::ReleaseForWriter() {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  released = true;
  return ok ? temporary : std::wstring();
}

bool TmyFileReplacement::Commit() {
  if (handle != INVALID_HANDLE_VALUE) {
    if (ok && !gFileFlush(handle)) ok = false;
    if (!CloseHandle(handle)) ok = false;
    handle = INVALID_HANDLE_VALUE;
  }
  if (!ok || temporary.empty()) return false;
  // What a writer filled by its name is on the disk before the move, as
  // every other save's bytes are; a file the writer did not make is no save.
  if (released) {
    HANDLE written = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (written == INVALID_HANDLE_VALUE) return false;
    const bool flushed = gFileFlush(written) != 0;
    CloseHandle(written);
    if (!flushed) return false;
  }
  // Windows refuses to replace a read-only file; the move under Wine does
  // not, so the flag is looked at here and the save fails on both.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
  temporary.clear();
  EndTurn();
  return true;
}

bool AppendWhole(HANDLE file, const void* data, DWORD bytes) {
  LARGE_INTEGER end, none;
  none.QuadPart = 0;
  if (!file || file == INVALID_HANDLE_VALUE || !SetFilePointerEx(file, none, &end, FILE_END)) return false;
  DWORD written = 0;
  if (gFileWrite(file, data, bytes, &written) && written == bytes) return true;
  // The cut piece goes: the next append starts on a line of its own.
  SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  return false;
}

namespace {

// The bytes in pieces a single write takes, then the move into place.
bool WriteWhole(TmyFileReplacement* file, const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes) {
    const unsigned piece = bytes < (1u << 30) ? unsigned(bytes) : (1u << 30);
    if (!file->Write(p, piece)) return false;
    p += piece;
    bytes -= piece;
  }
  return file->Commit();
}

}  // namespace

bool ReplaceFileContents(const TmyString& target, const void* data, size_t bytes) {
  TmyFileReplacement file(target);
  return WriteWhole(&file, data, bytes);
}

// --- saves that wait for their turn on a worker ------------------------------------

namespace {

// One target's save that waits for the worker: the newest bytes not yet
// written. The entry stays from its queuing to the end of its last write.
struct QueuedSave {
  std::wstring key;     // the target's turn name
  std::wstring target;
  std::string bytes;
  bool waiting = false;  // bytes hold a save the worker has not started
  HWND notify = nullptr;
  UINT message = 0;
};

struct SaveQueue {
  CRITICAL_SECTION lock;  // guards saves and running; never held while a turn is waited for
  std::vector<QueuedSave> saves;  // the worker writes the first one; others append
  bool running = false;
  HANDLE idle;  // manual-reset, set while no worker runs
  SaveQueue() : idle(CreateEventW(nullptr, TRUE, TRUE, nullptr)) { InitializeCriticalSection(&lock); }
};

// Made once and never destroyed: a worker may still end while the program's
// static objects go.
SaveQueue& Queue() {
  static SaveQueue* queue = new SaveQueue;
  return *queue;
}

DWORD WINAPI RunQueuedSaves(void*) {
  SaveQueue& queue = Queue();
  EnterCriticalSection(&queue.lock);
  while (!queue.saves.empty()) {
    const std::wstring target = queue.saves.front().target;
    const std::string bytes = std::move(queue.saves.front().bytes);
    queue.saves.front().waiting = false;
    LeaveCriticalSection(&queue.lock);
    bool saved;
    {
      TmyFileReplacement file{TmyWString(target.c_str(), int(target.size()))};
      saved = WriteWhole(&file, bytes.data(), bytes.size());
    }
    EnterCriticalSection(&queue.lock);
    QueuedSave& done = queue.saves.front();
    if (done.waiting) continue;  // newer bytes came meanwhile: they are what counts
    if (!saved && done.notify) PostMessageA(done.notify, done.message, 0, 0);
    queue.saves.erase(queue.saves.begin());
  }
  queue.running = false;
  SetEvent(queue.idle);
  LeaveCriticalSection(&queue.lock);
  return 0;
}

}  // namespace

TmySaveResult ReplaceFileContentsInTurn(const TmyString& target, const void* data, size_t bytes, HWND notify,
                                        UINT message) {
  const std::wstring wide = WideName(target);
  if (wide.empty()) return TmySaveResult::Failed;
  const std::wstring key = TurnName(wide);
  SaveQueue& queue = Queue();
  EnterCriticalSection(&queue.lock);
  QueuedSave* save = nullptr;
  for (QueuedSave& s : queue.saves)
    if (s.key == key) save = &s;
  if (!save) {
    // Nothing of this target waits: a turn that is free now is taken here.
    TmyFileReplacement file(TmyWString(wide.c_str(), int(wide.size())), false, 0);
    if (!file.TurnRefused()) {
      const bool saved = WriteWhole(&file, data, bytes);
      LeaveCriticalSection(&queue.lock);
      return saved ? TmySaveResult::Saved : TmySaveResult::Failed;
    }
    queue.saves.push_back(QueuedSave{key, wide, std::string(), false, nullptr, 0});
    save = &queue.saves.back();
  }
  save->bytes.assign(static_cast<const char*>(data), bytes);
  save->waiting = true;
  save->notify = notify;
  save->message = message;
  if (!queue.running) {
    HANDLE worker = CreateThread(nullptr, 0, &RunQueuedSaves, nullptr, 0, nullptr);
    if (!worker) {
      queue.saves.erase(queue.saves.begin() + (save - queue.saves.data()));
      LeaveCriticalSection(&queue.lock);
      return TmySaveResult::Failed;
    }
    CloseHandle(worker);
    queue.running = true;
    ResetEvent(queue.idle);
  }
  LeaveCriticalSection(&queue.lock);
  return TmySaveResult::Queued;
}

void FinishQueuedSaves() { WaitForSingleObject(Queue().idle, INFINITE); }

// --- file-system functions ---------------------------------------------------------

bool FileExists(TmyString path, WIN32_FIND_DATAA* data) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.GetText(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  if (data) *data = found;
  FindClose(search);
  return !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(TmyString path, WIN32_FIND_DATAA* data) {
  unsigned len = path.GetLength();
  if (len == 0) return true;
  if (path.GetText()[len - 1] == '\\') path = path.SubString(0, len - 1);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.GetText(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A drive root ("C:") has no find record of its own.
    DWORD attributes = GetFileAttributesA((path + "\\").GetText());
    return path.GetLength() == 2 && path.GetText()[1] == ':' && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  if (data) *data = found;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateFolderTree(TmyString path) {
  int drive = path.Find(":\\", 2, 0);
  unsigned scan = unsigned(drive + 1);  // the backslash after the drive colon, else 0
  for (int at = path.FindChar('\\', scan); at >= 0; at = path.FindChar('\\', unsigned(at) + 1)) {
    if (at > 0) CreateDirectoryA(path.SubString(0, unsigned(at)).GetText(), nullptr);
  }
  CreateDirectoryA(path.GetText(), nullptr);
  return FolderExists(path);
}

uint64_t GetFileLength(TmyString path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.GetText(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return (uint64_t(found.nFileSizeHigh) << 32) + found.nFileSizeLow;
}

namespace {

TmyString WithBackslash(TmyString folder) {
  unsigned len = folder.GetLength();
  if (len == 0 || folder.GetText()[len - 1] != '\\') folder += "\\";
  return folder;
}

// Calls visit(record) for every entry of the folder not beginning with ".".
template <class Visit>
bool ForEachEntry(TmyString folder, Visit visit) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((WithBackslash(folder) + "*").GetText(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    if (found.cFileName[0] != '.') visit(found);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

void AddName(TmyStringList* list, const TmyString& text, bool sorted) {
  if (sorted)
    list->AddSorted(text);
  else
    list->Add(text, -1);
}

// Junctions and symbolic links to folders are folders with a reparse tag.
bool IsLinkFolder(const WIN32_FIND_DATAA& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool ListFolder(TmyString folder, TmyStringList* folders, TmyStringList* files, bool withPath, bool sorted) {
  TmyString prefix = withPath ? WithBackslash(folder) : TmyString("");
  return ForEachEntry(folder, [&](const WIN32_FIND_DATAA& found) {
    TmyString text = prefix + found.cFileName;
    AddName((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? folders : files, text, sorted);
  });
}

bool ListFolderEntries(TmyString folder, TmyList* entries) {
  return ForEachEntry(folder, [&](const WIN32_FIND_DATAA& found) {
    WIN32_FIND_DATAA* copy = new WIN32_FIND_DATAA(found);
    if (entries->Insert(copy, unsigned(-1)) < 0) delete copy;
  });
}

void ListFilesInTree(TmyString folder, TmyStringList* files, bool sorted) {
  TmyStringList subfolders(16, 0);
  TmyString prefix = WithBackslash(folder);
  ForEachEntry(folder, [&](const WIN32_FIND_DATAA& found) {
    TmyString text = prefix + found.cFileName;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      AddName(files, text, sorted);
    else if (!IsLinkFolder(found))
      AddName(&subfolders, text, sorted);
  });
  for (int i = 0; i < subfolders.GetCount(); ++i) ListFilesInTree(*subfolders.GetString(unsigned(i)), files, sorted);
}

bool DeleteFolderTree(TmyString folder) {
  TmyStringList subfolders(16, 0), links(4, 0), files(16, 0);
  ForEachEntry(folder, [&](const WIN32_FIND_DATAA& found) {
    TmyString text(found.cFileName);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      files.Add(text, -1);
    else if (IsLinkFolder(found))
      links.Add(text, -1);
    else
      subfolders.Add(text, -1);
  });
  TmyString base = WithBackslash(folder);
  for (int i = 0; i < files.GetCount(); ++i) DeleteFileA((base + *files.GetString(unsigned(i))).GetText());
  // A link goes as a link: removing it leaves the folder it points at alone.
  for (int i = 0; i < links.GetCount(); ++i) RemoveDirectoryA((base + *links.GetString(unsigned(i))).GetText());
  for (int i = 0; i < subfolders.GetCount(); ++i) DeleteFolderTree(base + *subfolders.GetString(unsigned(i)));
  RemoveDirectoryA(folder.GetText());
  return !FolderExists(folder);
}

TmyString GetCurrentFolder() {
  DWORD size = GetCurrentDirectoryA(0, nullptr);
  TmyString folder(static_cast<int>(size ? size : 1));
  GetCurrentDirectoryA(folder.GetCapacity(), folder.GetText());
  folder.UpdateLength();
  return folder;
}

namespace {

// version.dll is loaded on first use: the program links no import of it.
struct VersionApi {
  using SizeProc = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using InfoProc = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryProc = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  SizeProc size = nullptr;
  InfoProc info = nullptr;
  QueryProc query = nullptr;
  bool loaded = false;
};

const VersionApi& GetVersionApi() {
  static VersionApi api;
  if (!api.loaded) {
    HMODULE dll = LoadLibraryA("version.dll");
    if (dll) {
      api.size = reinterpret_cast<VersionApi::SizeProc>(
          reinterpret_cast<void*>(GetProcAddress(dll, "GetFileVersionInfoSizeA")));
      api.info = reinterpret_cast<VersionApi::InfoProc>(
          reinterpret_cast<void*>(GetProcAddress(dll, "GetFileVersionInfoA")));
      api.query = reinterpret_cast<VersionApi::QueryProc>(
          reinterpret_cast<void*>(GetProcAddress(dll, "VerQueryValueA")));
    }
    api.loaded = true;
  }
  return api;
}

}  // namespace

uint64_t GetFileVersion(TmyString fileName) {
  const VersionApi& api = GetVersionApi();
  if (!api.size || !api.info || !api.query) return 0;
  DWORD handle = 0;
  DWORD size = api.size(fileName.GetText(), &handle);
  if (size == 0) return 0;
  uint8_t* block = new uint8_t[size];
  uint64_t version = 0;
  if (api.info(fileName.GetText(), 0, size, block)) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (api.query(block, "\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
        length >= sizeof(VS_FIXEDFILEINFO))
      version = (uint64_t(fixed->dwFileVersionMS) << 32) + fixed->dwFileVersionLS;
  }
  delete[] block;
  return version;
}

TmyString GetFileVersionString(TmyString fileName, bool shortForm) {
  uint64_t v = GetFileVersion(fileName);
  TmyString text;
  if (v == 0) return TmyString("");
  unsigned major = unsigned(v >> 48) & 0xFFFF, minor = unsigned(v >> 32) & 0xFFFF;
  unsigned release = unsigned(v >> 16) & 0xFFFF, build = unsigned(v) & 0xFFFF;
  if (shortForm)
    text.Format("%u.%u%u", major, minor, release);
  else
    text.Format("%u.%u.%u.%u", major, minor, release, build);
  return text;
}

// --- dialogs -----------------------------------------------------------------------

namespace {

TmyFileDialogHook gFileDialogHook = nullptr;
TmyBrowseFolderHook gBrowseFolderHook = nullptr;

int CALLBACK BrowseForFolderCallback(HWND window, UINT message, LPARAM, LPARAM user) {
  if (message == BFFM_INITIALIZED) SendMessageA(window, BFFM_SETSELECTIONA, 1, user);
  return 0;
}

void CopyCut(char* buffer, const TmyString& text) {
  // The dialog buffers hold 260 characters; longer texts are cut.
  unsigned n = text.GetLength() < 259 ? text.GetLength() : 259;
  std::memcpy(buffer, text.GetText(), n);
  buffer[n] = 0;
}

bool IsConcreteExtension(const TmyString& ext) {
  return ext.GetLength() && ext.FindChar('*', 0) < 0 && ext.FindChar('?', 0) < 0;
}

TmyString RunFileDialog(HWND owner, const char* filter, TmyString initialFile, TmyString title,
                        TmyString defaultExt, unsigned flags, bool saving) {
  char file[260] = {}, titleBuffer[260] = {}, folder[260] = {};
  CopyCut(titleBuffer, title);
  CopyCut(folder, initialFile.ExtractFilePath());

  OPENFILENAMEA record;
  std::memset(&record, 0, sizeof record);
  record.lStructSize = sizeof record;  // 88
  record.hwndOwner = owner;
  record.lpstrFilter = filter;
  record.nFilterIndex = 1;
  record.lpstrFile = file;
  record.nMaxFile = sizeof file;
  record.lpstrInitialDir = folder;
  record.lpstrTitle = titleBuffer;
  record.Flags = flags;
  record.lpstrDefExt = defaultExt.GetLength() ? defaultExt.GetText() : nullptr;
  if (initialFile.ExtractFileName().GetLength()) CopyCut(file, initialFile);

  TmyStringList extensions(16, 0);
  GetFilterExtensions(filter, &extensions);
  record.nFilterIndex = DWORD(GetFilterIndexFor(&extensions, initialFile));

  // The program's other windows stay disabled while the system dialog runs,
  // as under a modal window of the program itself.
  TmyDisabledWindows* disabled = DisableThreadWindows(owner);
  // Its loop delivers a close as well; the close waits for its return.
  TmyNestedLoop loop;
  BOOL ok;
  if (gFileDialogHook)
    ok = gFileDialogHook(&record, saving);
  else
    ok = saving ? GetSaveFileNameA(&record) : GetOpenFileNameA(&record);
  RestoreThreadWindows(disabled);
  if (!ok) return TmyString("");

  TmyString chosen(file);
  TmyString ext = record.nFilterIndex >= 1 ? *extensions.GetString(record.nFilterIndex - 1) : TmyString("");
  return CompleteDialogFileName(chosen, ext);
}

}  // namespace

void SetFileDialogHook(TmyFileDialogHook hook) { gFileDialogHook = hook; }
void SetBrowseFolderHook(TmyBrowseFolderHook hook) { gBrowseFolderHook = hook; }

void GetFilterExtensions(const char* filter, TmyStringList* extensions) {
  if (!filter) return;
  const char* p = filter;
  while (*p) {
    p += std::strlen(p) + 1;  // the description
    TmyString pattern(p);
    extensions->Add(pattern.ExtractFileExt().ToLower(), -1);
    if (!*p) break;
    p += std::strlen(p) + 1;
  }
}

int GetFilterIndexFor(TmyStringList* extensions, TmyString initialFile) {
  TmyString ext = initialFile.ExtractFileExt().ToLower();
  int index = 1;
  for (int i = 0; i < extensions->GetCount(); ++i)
    if (*extensions->GetString(unsigned(i)) == ext) index = i + 1;
  return index;
}

TmyString CompleteDialogFileName(TmyString chosen, TmyString filterExtension) {
  if (chosen.ExtractFileExt().GetLength() == 0 && IsConcreteExtension(filterExtension))
    return chosen + "." + filterExtension;
  return chosen;
}

TmyString OpenFileDialog(HWND owner, const char* filter, TmyString initialFile, TmyString title,
                         TmyString defaultExt, unsigned flags) {
  return RunFileDialog(owner, filter, initialFile, title, defaultExt, flags, false);
}

TmyString SaveFileDialog(HWND owner, const char* filter, TmyString initialFile, TmyString title,
                         TmyString defaultExt, unsigned flags) {
  return RunFileDialog(owner, filter, initialFile, title, defaultExt, flags, true);
}

TmyString BrowseForFolder(HWND owner, TmyString initialFolder, unsigned flags, TmyString title) {
  TmyNestedLoop loop;  // a close waits for the dialog's return
  if (gBrowseFolderHook) return gBrowseFolderHook(owner, initialFolder, flags, title);
  BROWSEINFOA info;
  std::memset(&info, 0, sizeof info);
  info.hwndOwner = owner;
  info.ulFlags = flags;
  info.lpszTitle = title.GetLength() ? title.GetText() : nullptr;
  info.lpfn = BrowseForFolderCallback;
  info.lParam = LPARAM(initialFolder.GetText());
  TmyString result("");
  TmyDisabledWindows* disabled = DisableThreadWindows(owner);
  LPITEMIDLIST items = SHBrowseForFolderA(&info);
  RestoreThreadWindows(disabled);
  if (items) {
    char path[MAX_PATH + 1] = {};
    if (SHGetPathFromIDListA(items, path)) result = path;
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
      allocator->Free(items);
      allocator->Release();
    }
  }
  return result;
}
