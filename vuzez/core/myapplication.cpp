// The application object: command line and debug switches, the log file in
// the user's documents, the window class every window of the program is made
// from, the pool of window-procedure entry thunks, and the message loops.
#include "myapplication.h"
#include "mystaticorder.h"

#include <shlobj.h>

#include <cstring>

#include "myfile.h"
#include "mylocks.h"
#include "myregistry.h"
#include "mysysinfo.h"

static_assert(sizeof(void*) == 4, "the entry thunks are x86-32 machine code");

// Built after the trace clock and before every other global that traces,
// so those find the registry and the debug switches in place.
TmyApplication gApplication __attribute__((init_priority(kStaticApplication)));

namespace {

const char kClassName[] = "TmyComponent";

// Class procedure of "TmyComponent": forwards to the window framework's
// initial procedure once it is installed.
LRESULT CALLBACK ClassWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC initial = gApplication.GetInitialWndProc();
  if (initial) return initial(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Writes the thunk for (target, object) into the 13 bytes at `at`.
void WriteThunk(uint8_t* at, TmyThunkTarget target, void* object) {
  at[0] = 0xC7;  // mov dword [esp+4], imm32: the object replaces the handle
  at[1] = 0x44;
  at[2] = 0x24;
  at[3] = 0x04;
  uint32_t obj = uint32_t(uintptr_t(object));
  std::memcpy(at + 4, &obj, 4);
  at[8] = 0xE9;  // jmp rel32, relative to the end of the thunk
  int32_t rel = int32_t(uintptr_t(reinterpret_cast<void*>(target)) - (uintptr_t(at) + 13));
  std::memcpy(at + 9, &rel, 4);
}

void RedirectThunk(uint8_t* at, TmyThunkTarget target) {
  int32_t rel = int32_t(uintptr_t(reinterpret_cast<void*>(target)) - (uintptr_t(at) + 13));
  std::memcpy(at + 9, &rel, 4);
}

// Names of the bits of protection, state and type words, by bit number.
const char* const kMemoryBitNames[32] = {
    "NOACCESS", "RDONLY",    "RW",       "WRTCPY",      "EXEC",       "EXEC_RD",    "EXEC_RW",
    "EXEC_WRTCPY", "GUARD",  "NOCACHE",  "WRTCOMB",     "",           "COMMIT",     "RESERVE",
    "DECOMMIT", "RELEASE",   "FREE",     "PRIVATE",     "MAPPED",     "RESET",      "TOP_DOWN",
    "WRT_WATCH", "PHYSICAL", "SEC_FILE", "SEC_IMAGE",   "SEC_VLM",    "SEC_RESERVE", "SEC_COMMIT",
    "SEC_NOCACHE", "",       "",         "4MB_PAGES"};

void AppendBitNames(char* line, size_t room, uint32_t word) {
  for (int bit = 0; bit < 32; ++bit) {
    if (!(word & (1u << bit))) continue;
    size_t len = std::strlen(line);
    MsvcrtSnprintf(line + len, room - len, ",%s", kMemoryBitNames[bit]);
  }
}

}  // namespace

// --- command line ------------------------------------------------------------

const char* NextCommandLineToken(const char* text, TmyString* token) {
  char collected[4096];
  unsigned n = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (IsBlank(*p)) ++p;
  while (p[0] == '"' && p[1] == '"') {
    // An empty quoted argument is no argument.
    p += 2;
    while (IsBlank(*p)) ++p;
  }
  // Past 4095 characters the rest of the token is read (quotes and all) but
  // not kept: re-read as a token of its own, a quoted argument's inside
  // would surface as switches.
  auto keep = [&](unsigned char c) {
    if (n < 4095) collected[n++] = char(c);
  };
  while (*p && !IsBlank(*p)) {
    if (*p == '"') {
      ++p;
      while (*p && *p != '"') keep(*p++);
      if (*p == '"') ++p;
    } else {
      keep(*p++);
    }
  }
  *token = TmyString(collected, int(n));
  return reinterpret_cast<const char*>(p);
}

TmyString TmyApplication::GetParamOf(const char* commandLine, unsigned index) {
  TmyString token;
  const char* p = NextCommandLineToken(commandLine, &token);  // the program itself
  for (unsigned i = 1; i <= index; ++i) {
    p = NextCommandLineToken(p, &token);
    if (token.GetLength() == 0) return token;
  }
  return token;
}

unsigned TmyApplication::GetParamCountOf(const char* commandLine) {
  TmyString token;
  const char* p = NextCommandLineToken(commandLine, &token);
  unsigned count = 1;
  for (;;) {
    p = NextCommandLineToken(p, &token);
    if (token.GetLength() == 0) return count;
    ++count;
  }
}

TmyString TmyApplication::GetParam(unsigned index) const {
  if (index == 0) {
    TmyString path(4096);
    DWORD n = GetModuleFileNameA(nullptr, path.GetText(), path.GetCapacity() - 1);
    path.GetText()[n < path.GetCapacity() ? n : path.GetCapacity() - 1] = 0;
    path.UpdateLength();
    return path;
  }
  return GetParamOf(GetCommandLineA(), index);
}

unsigned TmyApplication::GetParamCount() const { return GetParamCountOf(GetCommandLineA()); }

// --- shell services -------------------------------------------------------------

TmyString& GetMyDocumentsPath(TmyString& path) {
  path = GetSpecialFolderPath(CSIDL_PERSONAL);
  unsigned len = path.GetLength();
  if (len && path.GetText()[len - 1] == '\\') path.DeleteLast(1);
  return path;
}

TmyString TmyApplication::LogFilePathFor(TmyString programPath) {
  TmyString name = programPath.ExtractFileName();
  int dot = name.FindLastChar('.', unsigned(-1));
  if (dot >= 0) name = name.SubString(0, unsigned(dot));
  TmyString documents;
  GetMyDocumentsPath(documents);
  if (documents.GetLength() == 0) return documents;
  return documents + "\\Quellant\\" + name + ".log";
}

// --- construction and destruction -------------------------------------------------

TmyApplication::TmyApplication()
    : profiler(nullptr),
      hoverMonitor(nullptr),
      csMonitor(nullptr),
      logFile(nullptr),
      heartbeat(0),
      tickSource(nullptr),
      defaultCursor(nullptr),
      classAtom(0),
      thunkPool(nullptr),
      usedSlots(0, kThunkSlots - 1),
      highestSlot(0),
      mainWindow(nullptr),
      activeComponent(nullptr),
      quit(0),
      instance(nullptr),
      toolTip(nullptr),
      initialWndProc(nullptr) {
  std::memset(&message, 0, sizeof message);
  gTypeRegistry = new TmyBinaryTree;
  RegisterTypeId(this, 34, "Application");

  unsigned count = GetParamCount();
  for (unsigned i = 1; i < count; ++i) {
    TmyString arg = GetParam(i).ToLower();
    if (arg == "/l") {
      gDebugFlags |= 1;
      traceFlags = gDebugFlags;
    } else if (arg == "/ll") {
      gDebugFlags |= 3;
      traceFlags = gDebugFlags;
    }
  }

  // Locks count their hits and waiting time in debug runs only.
  gCriticalSectionProfiling = traceFlags != 0;

  if (gDebugFlags & 2) {
    TmyString path = LogFilePathFor(GetParam(0));
    if (path.GetLength()) {
      CreateFolderTree(path.ExtractFilePath());
      logFile = new TmyFile(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL);
      if (logFile->GetHandle()) SetTraceLogWriter(WriteLogLine, this);
    }
  }

  MEMORY_BASIC_INFORMATION mbi;
  if (VirtualQuery(reinterpret_cast<void*>(&ClassWndProc), &mbi, sizeof mbi))
    instance = static_cast<HINSTANCE>(mbi.AllocationBase);
  defaultCursor = LoadCursorA(nullptr, IDC_ARROW);

  thunkPool = static_cast<uint8_t*>(
      VirtualAlloc(nullptr, kThunkPoolBytes, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));

  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = ClassWndProc;
  wc.hInstance = instance;
  wc.hCursor = defaultCursor;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kClassName;
  classAtom = RegisterClassA(&wc);

  if (gDebugFlags) profiler = new TmyProfiler;
}

TmyApplication::~TmyApplication() {
  DeleteOwnedObjects();
  if (traceFlags & 2) ReportMemory(0x21004);

  if (classAtom && !UnregisterClassA(reinterpret_cast<LPCSTR>(uintptr_t(classAtom)), instance))
    TraceDebug(this, 0, "Class failed to unregister, err=%d\r\n", int(GetLastError()));
  classAtom = 0;

  if (thunkPool) {
    for (int slot = usedSlots.FindFirstSet(); slot >= 0; slot = usedSlots.FindFirstSet()) {
      void* object;
      std::memcpy(&object, thunkPool + kThunkSize * unsigned(slot) + 4, 4);
      TraceDebug(this, 0, "Undeleted thunk control: %p [%d]", object, slot);
      usedSlots.ClearBit(unsigned(slot));
    }
    VirtualFree(thunkPool, 0, MEM_RELEASE);
    thunkPool = nullptr;
  }

  if (TmyBinaryTree* tree = gTypeRegistry) {
    int empty = tree->CountEmptyLinks();
    int depth = tree->GetDepth();
    TmyList entries;
    int n = tree->ForEach(&entries);
    gTypeRegistry = nullptr;
    for (int i = 0; i < entries.GetCount(); ++i) delete static_cast<TmyTypeIdEntry*>(entries.GetItem(unsigned(i)));
    delete tree;
    if (gDebugFlags) {
      char line[128];
      MsvcrtSnprintf(line, sizeof line, "Type IDs count: %d [empty %d, depth=%d]\r\n", n, empty, depth);
      DebugOutput(line);
      MsvcrtSnprintf(line, sizeof line, "Max. thunk index: %d / %d\r\n", highestSlot, int(kThunkSlots));
      DebugOutput(line);
    }
  }

  if (logFile) {
    SetTraceLogWriter(nullptr, nullptr);
    delete logFile;
    logFile = nullptr;
  }
}

void TmyApplication::WriteLogLine(void* context, const char* text, unsigned length) {
  TmyApplication* app = static_cast<TmyApplication*>(context);
  if (app->logFile) app->logFile->Write(text, int(length));
}

void TmyApplication::SetDebugFlags(unsigned flags) {
  quit = 0;
  traceFlags = flags;
  gDebugFlags = flags;
  gCriticalSectionProfiling = flags != 0;
  if (flags && !profiler) {
    profiler = new TmyProfiler;
  } else if (!flags && profiler) {
    TmyProfiler* p = profiler;
    delete p;  // reports while it is still the application's profiler
    profiler = nullptr;
  }
}

void TmyApplication::DeleteOwnedObjects() {
  if (TmyObject* m = hoverMonitor) {
    hoverMonitor = nullptr;
    delete m;
  }
  if (TmyProfiler* p = profiler) {
    delete p;
    profiler = nullptr;
  }
  if (TmyObject* m = csMonitor) {
    csMonitor = nullptr;  // cleared first: locks ask for it while it goes
    delete m;
  }
  if (TmyObject* t = toolTip) {
    toolTip = nullptr;
    delete t;
  }
}

uint64_t TmyApplication::ReportMemory(uint32_t mask) {
  uint64_t total = 0;
  const uintptr_t kPage = 4096;
  for (uintptr_t address = 0; address < 0x80000000u;) {
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(reinterpret_cast<void*>(address), &mbi, sizeof mbi) && !(mbi.Protect & PAGE_NOACCESS) &&
        mbi.State != MEM_FREE && (mask & mbi.Protect) && (mask & mbi.State) && (mask & mbi.Type)) {
      uintptr_t start = uintptr_t(mbi.BaseAddress);
      uintptr_t end = start + mbi.RegionSize;
      char line[1024];
      MsvcrtSnprintf(line, sizeof line, "Allocated remains: %08x-%08X", unsigned(start), unsigned(end));
      AppendBitNames(line, sizeof line, mbi.Protect);
      AppendBitNames(line, sizeof line, mbi.State);
      AppendBitNames(line, sizeof line, mbi.Type);
      size_t len = std::strlen(line);
      MsvcrtSnprintf(line + len, sizeof line - len, " [%08x,%dkB", unsigned(uintptr_t(mbi.AllocationBase)),
                     int(mbi.RegionSize / 1024));
      AppendBitNames(line, sizeof line, mbi.AllocationProtect);
      len = std::strlen(line);
      MsvcrtSnprintf(line + len, sizeof line - len, "]\r\n");
      DebugOutput(line);
      total += mbi.RegionSize;
      if (end <= address) break;
      address = end;
    } else {
      address += kPage;
    }
  }
  if (total) {
    char line[64];
    MsvcrtSnprintf(line, sizeof line, "TotalSize: %.3fMB\r\n\r\n", double(total) / 1048576.0);
    DebugOutput(line);
  }
  return total;
}

// --- thunks --------------------------------------------------------------------

void* TmyApplication::AllocThunk(TmyThunkTarget target, void* object) {
  int slot = thunkPool ? usedSlots.FindFirstClear() : -1;
  if (slot < 0) {
    DebugOutput("No free WndProc thunk\r\n");
    return nullptr;
  }
  if (slot > highestSlot) highestSlot = slot;
  usedSlots.SetBit(unsigned(slot));
  uint8_t* at = thunkPool + kThunkSize * unsigned(slot);
  WriteThunk(at, target, object);
  FlushInstructionCache(GetCurrentProcess(), at, kThunkSize);
  TraceDebug(this, 0, "Thunk: %p [%d]", object, slot);
  return at;
}

void TmyApplication::FreeThunk(void* thunk) {
  uintptr_t offset = uintptr_t(thunk) - uintptr_t(thunkPool);
  unsigned slot = unsigned(offset / kThunkSize);
  // An address outside the pool or off the grid is never written to.
  bool valid = thunkPool && offset % kThunkSize == 0 && slot < kThunkSlots;
  if (!valid || !usedSlots.TestBit(slot)) {
    if (gDebugFlags || !valid) {
      TraceDebug(this, 0, "Trying to free nonexisting WNDPROC thunk");
      return;
    }
  }
  uint8_t* at = thunkPool + kThunkSize * slot;
  RedirectThunk(at, OrphanThunkProc);
  FlushInstructionCache(GetCurrentProcess(), at, kThunkSize);
  usedSlots.ClearBit(slot);
}

void* TmyApplication::ControlByThunk(const void* thunk) {
  uintptr_t offset = uintptr_t(thunk) - uintptr_t(thunkPool);
  if (!thunkPool || offset > kThunkSize * (kThunkSlots - 1)) {
    TraceDebug(this, 0, "ControlByThunk not found, thunk=%p, Space=%p, Size=%x", thunk,
               static_cast<void*>(thunkPool), unsigned(kThunkPoolBytes));
    return nullptr;
  }
  if (offset % kThunkSize) {
    TraceDebug(this, 0, "ControlByThunk not aligned, thunk=%p, Space=%p, Size=%x", thunk,
               static_cast<void*>(thunkPool), unsigned(kThunkPoolBytes));
    return nullptr;
  }
  void* object;
  std::memcpy(&object, thunkPool + offset + 4, 4);
  return object;
}

LRESULT CALLBACK OrphanThunkProc(void* object, UINT message, WPARAM, LPARAM) {
  char line[96];
  MsvcrtSnprintf(line, sizeof line, "Message %x to non-existing control %x\r\n", unsigned(message),
                 unsigned(uintptr_t(object)));
  DebugOutput(line);
  return 0;
}

// --- message loops ---------------------------------------------------------------

int TmyApplication::Run() {
  message.message = WM_NULL;
  int result = 0;
  while (!quit) {
    result = GetMessageA(&message, nullptr, 0, 0);
    if (result == 0 || result == -1) break;
    Beat();
    TranslateMessage(&message);
    DispatchMessageA(&message);
    message.message = WM_NULL;
  }
  return result;
}

void TmyApplication::ProcessMessages(HWND window) {
  MSG msg;
  // A long task that keeps the interface alive this way is no stall.
  Beat();
  while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
    Beat();
    if (msg.message == WM_QUIT) {
      // Leave the quit message to the loop that runs the program.
      PostQuitMessage(int(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
