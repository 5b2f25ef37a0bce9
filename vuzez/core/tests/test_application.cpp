// The application object: command-line tokens and debug switches, the log
// file of "/ll" runs (checked in a child process), the window class, the pool
// of x86-32 entry thunks called by real windows, and the message loops.
// HALVEX_GUI_TEST: its windows need the shared desktop to themselves.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "myapplication.h"
#include "myfile.h"
#include "myregistry.h"
#include "mystringlist.h"

namespace {

// Collects what goes to the debugger output while it lives.
class DebugCapture {
public:
  DebugCapture() { SetDebugOutputSink(&DebugCapture::Sink, this); }
  ~DebugCapture() { SetDebugOutputSink(nullptr, nullptr); }
  bool Contains(const std::string& text) const { return all.find(text) != std::string::npos; }
  std::string all;

private:
  static void Sink(void* context, const char* text, unsigned length) {
    static_cast<DebugCapture*>(context)->all.append(text, length);
  }
};

// Lets the application's own trace lines reach the capture.
class AppTraceOn {
public:
  AppTraceOn() : saved(gApplication.traceFlags) { gApplication.traceFlags = 1; }
  ~AppTraceOn() { gApplication.traceFlags = saved; }

private:
  unsigned saved;
};

std::string Str(const TmyString& s) { return std::string(s.GetText(), s.GetLength()); }

// --- command line --------------------------------------------------------------

TEST(ApplicationCommandLine, QuotedPathEmptyPairAndSwitchesGiveFourParameters) {
  const char* line = "\"C:\\x y\\p.exe\" /L \"\" \"a b\" x";
  EXPECT_EQ(TmyApplication::GetParamCountOf(line), 4u);
  EXPECT_EQ(Str(TmyApplication::GetParamOf(line, 0)), "C:\\x y\\p.exe");
  EXPECT_EQ(Str(TmyApplication::GetParamOf(line, 1)), "/L");
  EXPECT_EQ(Str(TmyApplication::GetParamOf(line, 2)), "a b");
  EXPECT_EQ(Str(TmyApplication::GetParamOf(line, 3)), "x");
  EXPECT_EQ(Str(TmyApplication::GetParamOf(line, 9)), "");
}

TEST(ApplicationCommandLine, TokensFollowBlankAndQuoteRules) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;  // after the first
  };
  const Case cases[] = {
      {"p /x=\"a b\" y", {"/x=a b", "y"}},
      {"p\t\x01/a\r\n/b", {"/a", "/b"}},
      {"p \xe9t\xe9 \"\"", {"\xe9t\xe9"}},
      {"p \"open", {"open"}},
      {"p \"\"  \"\" z", {"z"}},
      {"p", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TmyApplication::GetParamCountOf(c.text), 1 + c.tokens.size());
    for (size_t i = 0; i < c.tokens.size(); ++i)
      EXPECT_EQ(Str(TmyApplication::GetParamOf(c.text, unsigned(i + 1))), c.tokens[i]);
  }
}

// A token keeps its first 4095 characters; the rest of it, quoted parts and
// all, is skipped, so nothing inside a long quoted argument becomes a switch.
TEST(ApplicationCommandLine, LongArgumentIsCutAndItsRestSkipped) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> tokens;  // after the program
  };
  std::string a4095(4095, 'a'), a5000(5000, 'a');
  std::string quoted = "\"" + std::string(4090, 'q') + " /ll /x\"";
  std::vector<Case> cases = {
      {"plain", "p " + a5000 + " next", {a4095, "next"}},
      {"exactly 4095", "p " + a4095 + " next", {a4095, "next"}},
      {"quoted with switches past the cut", "p " + quoted + " /l", {std::string(4090, 'q') + " /ll ", "/l"}},
      {"quote opened past the cut", "p " + a4095 + "\"x y\" z", {a4095, "z"}},
      {"unclosed quote past the cut", "p " + a5000 + "\" /ll", {a4095}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TmyApplication::GetParamCountOf(c.line.c_str()), 1 + c.tokens.size());
    for (size_t i = 0; i < c.tokens.size(); ++i)
      EXPECT_EQ(Str(TmyApplication::GetParamOf(c.line.c_str(), unsigned(i + 1))), c.tokens[i]);
  }
}

TEST(ApplicationCommandLine, ParamZeroIsTheProgramFile) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  EXPECT_EQ(Str(gApplication.GetParam(0)), path);
  EXPECT_EQ(gApplication.GetParamCount(), TmyApplication::GetParamCountOf(GetCommandLineA()));
}

// --- the log file's place ----------------------------------------------------------

TEST(ApplicationLogPath, DocumentsFolderWithoutTrailingBackslash) {
  char shell[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, shell), S_OK);
  std::string expected = shell;
  if (!expected.empty() && expected.back() == '\\') expected.pop_back();
  TmyString docs("stale");
  TmyString& same = GetMyDocumentsPath(docs);
  EXPECT_EQ(&same, &docs);
  EXPECT_EQ(Str(docs), expected);
}

TEST(ApplicationLogPath, LogIsNamedAfterTheProgramWithoutItsExtension) {
  TmyString docs;
  GetMyDocumentsPath(docs);
  ASSERT_GT(docs.GetLength(), 0u);
  const struct {
    const char* program;
    const char* log;
  } cases[] = {
      {"C:\\x y\\p.exe", "p.log"},
      {"C:\\dir.v\\Halvex", "Halvex.log"},  // a dot in a folder is not an extension
      {"D:\\a.b.exe", "a.b.log"},           // only the last extension goes
      {"prog.EXE", "prog.log"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Str(TmyApplication::LogFilePathFor(TmyString(c.program))), Str(docs) + "\\Quellant\\" + c.log)
        << c.program;
}

// --- "/l" and "/ll" in a child process ---------------------------------------------

// The child half: runs only when the parent started this program with the
// environment variable below, and reports what it saw into a file.
TEST(ApplicationChild, ReportsSwitchesAndTraces) {
  const char* result = std::getenv("VZAPP_CHILD_RESULT");
  if (!result) GTEST_SKIP() << "runs only as the child of the switch tests";
  TmyStringList report(4, 0);
  TmyString line;
  line.Format("flags=%u trace=%u log=%d", gDebugFlags, gApplication.traceFlags,
              gApplication.GetLogFile() != nullptr);
  report.Add(line, -1);
  report.SaveToFile(TmyString(result), false);
  TraceDebug(&gApplication, 0, "child line %d", 42);
  // Left allocated on purpose: the exit report names it in the log.
  gApplication.AllocThunk(OrphanThunkProc, reinterpret_cast<void*>(0x1234));
}

class ApplicationSwitches : public ::testing::Test {
protected:
  void SetUp() override {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    program = exe;
    logPath = Str(TmyApplication::LogFilePathFor(TmyString(exe)));
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    resultPath = std::string(temp) + "vzapp_child_" + std::to_string(GetCurrentProcessId()) + ".txt";
  }
  void TearDown() override {
    DeleteFileA(resultPath.c_str());
    DeleteFileA(logPath.c_str());
  }

  // Runs the child test with the extra arguments; returns its report line.
  std::string RunChild(const std::string& arguments) {
    SetEnvironmentVariableA("VZAPP_CHILD_RESULT", resultPath.c_str());
    std::string command = "\"" + program + "\" --gtest_filter=ApplicationChild.* " + arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("VZAPP_CHILD_RESULT", nullptr);
    if (!started) return "<not started>";
    DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    TmyStringList report(4, 0);
    if (!report.LoadFromFile(TmyString(resultPath.c_str()))) return "<no report>";
    return Str(*report.GetString(0));
  }

  std::string ReadLog() {
    TmyStringList lines(64, 0);
    if (!lines.LoadFromFile(TmyString(logPath.c_str()))) return "<no log>";
    std::string all;
    for (int i = 0; i < lines.GetCount(); ++i) all += Str(*lines.GetString(unsigned(i))) + "\n";
    return all;
  }

  std::string program, logPath, resultPath;
};

TEST_F(ApplicationSwitches, DoubleLCreatesEmptiesAndFillsTheLogInDocuments) {
  ASSERT_FALSE(logPath.empty()) << "no documents folder";
  std::string name = program.substr(program.rfind('\\') + 1);
  name = name.substr(0, name.rfind('.'));
  EXPECT_NE(logPath.find("\\Quellant\\" + name + ".log"), std::string::npos) << logPath;
  CreateFolderTree(TmyString(logPath.c_str()).ExtractFilePath());
  TmyStringList old(4, 0);
  old.Add(TmyString("OLD CONTENT"), -1);
  ASSERT_EQ(old.SaveToFile(TmyString(logPath.c_str()), false), 1);

  EXPECT_EQ(RunChild("/LL"), "flags=3 trace=3 log=1");
  std::string log = ReadLog();
  EXPECT_EQ(log.find("OLD CONTENT"), std::string::npos) << "the log starts empty";
  EXPECT_NE(log.find("child line 42"), std::string::npos) << log;
  EXPECT_NE(log.find("Undeleted thunk control: 00001234 [0]"), std::string::npos) << "exit report in the log";
}

TEST_F(ApplicationSwitches, SingleLTracesWithoutLogFile) {
  DeleteFileA(logPath.c_str());
  EXPECT_EQ(RunChild("/l"), "flags=1 trace=1 log=0");
  EXPECT_EQ(GetFileAttributesA(logPath.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ApplicationSwitches, NoSwitchMeansNoTrace) {
  EXPECT_EQ(RunChild("/lll"), "flags=0 trace=0 log=0");
}

// --- the application's own state ------------------------------------------------------

TEST(ApplicationState, ModuleCursorClassAndRegistry) {
  EXPECT_EQ(gApplication.GetHInstance(), GetModuleHandleA(nullptr));
  EXPECT_EQ(gApplication.GetDefaultCursor(), LoadCursorA(nullptr, IDC_ARROW));
  WNDCLASSA wc;
  ASSERT_TRUE(GetClassInfoA(gApplication.GetHInstance(), "TmyComponent", &wc));
  EXPECT_EQ(wc.style, UINT(CS_PARENTDC));
  EXPECT_NE(gApplication.GetWindowClassAtom(), 0);

  const char* name = nullptr;
  EXPECT_EQ(GetTypeId(&gApplication, &name), 34);
  EXPECT_STREQ(name, "Application");
  TmyStringList list(4, 0);
  EXPECT_EQ(GetTypeId(&list, &name), 82);
  EXPECT_STREQ(name, "StringList");
  TmyWStringList wide(4, 0);
  EXPECT_EQ(GetTypeId(&wide, &name), 82);
  TmyRegistry reg(HKEY_CURRENT_USER, KEY_READ);
  EXPECT_EQ(GetTypeId(&reg, &name), 67);
  EXPECT_STREQ(name, "Registry");
}

TEST(ApplicationState, MemoryReportListsCommittedPrivateRegions) {
  DebugCapture capture;
  uint64_t total = TmyApplication::ReportMemory(0x21004);
  EXPECT_GT(total, 0u);
  EXPECT_TRUE(capture.Contains("Allocated remains: ")) << capture.all.substr(0, 200);
  EXPECT_TRUE(capture.Contains(",RW,COMMIT,PRIVATE [")) << capture.all.substr(0, 200);
  EXPECT_TRUE(capture.Contains("TotalSize: "));
}

// --- thunks ---------------------------------------------------------------------------

// An object reached through a thunk installed as a window procedure.
struct ThunkTarget {
  int calls = 0;
  UINT lastMessage = 0;
  WPARAM lastW = 0;
  LPARAM lastL = 0;
  void* seenAs = nullptr;
  bool quitOnMessage = false;

  static LRESULT CALLBACK Proc(void* object, UINT message, WPARAM wParam, LPARAM lParam) {
    ThunkTarget* self = static_cast<ThunkTarget*>(object);
    self->seenAs = object;
    if (message >= WM_USER) {
      ++self->calls;
      self->lastMessage = message;
      self->lastW = wParam;
      self->lastL = lParam;
      if (self->quitOnMessage) gApplication.Terminate();
      return LRESULT(1000 + wParam);
    }
    return 0;
  }
};

// A window of a test class whose procedure the thunk replaces.
class ThunkWindow {
public:
  ThunkWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VzThunkTestWindow";
    RegisterClassA(&wc);
    // Message-only: a real window with its own procedure and queue, and no
    // dependence on the display the tests run on.
    window = CreateWindowA("VzThunkTestWindow", "thunk", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                           nullptr);
  }
  ~ThunkWindow() {
    SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(DefWindowProcA));
    DestroyWindow(window);
  }
  void Install(void* thunk) { SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(thunk)); }
  HWND window;
};

class ApplicationThunks : public ::testing::Test {
protected:
  void TearDown() override {
    for (void* t : taken) gApplication.FreeThunk(t);
  }
  void* Take(void* object) {
    void* t = gApplication.AllocThunk(&ThunkTarget::Proc, object);
    if (t) taken.push_back(t);
    return t;
  }
  std::vector<void*> taken;
};

TEST_F(ApplicationThunks, ThunkHasTheDocumentedBytes) {
  ThunkTarget target;
  uint8_t* t = static_cast<uint8_t*>(Take(&target));
  ASSERT_EQ(t, gApplication.GetThunkPool()) << "slot 0 while nothing else holds a thunk";
  const uint8_t head[] = {0xC7, 0x44, 0x24, 0x04};
  EXPECT_EQ(std::memcmp(t, head, 4), 0);
  void* stored;
  std::memcpy(&stored, t + 4, 4);
  EXPECT_EQ(stored, &target);
  EXPECT_EQ(t[8], 0xE9);
  int32_t rel;
  std::memcpy(&rel, t + 9, 4);
  EXPECT_EQ(uintptr_t(t) + 13 + uintptr_t(rel), uintptr_t(reinterpret_cast<void*>(&ThunkTarget::Proc)));
  MEMORY_BASIC_INFORMATION mbi;
  ASSERT_TRUE(VirtualQuery(t, &mbi, sizeof mbi));
  EXPECT_EQ(mbi.Protect, DWORD(PAGE_EXECUTE_READWRITE));
}

TEST_F(ApplicationThunks, WindowMessageThroughThunkReachesItsObject) {
  ThunkWindow w;
  ASSERT_TRUE(w.window);
  ThunkTarget first, second;
  void* t1 = Take(&first);
  void* t2 = Take(&second);
  w.Install(t2);
  EXPECT_EQ(SendMessageA(w.window, WM_USER + 5, 11, 22), 1011);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(second.seenAs, &second) << "the window handle was replaced by the object";
  EXPECT_EQ(second.lastMessage, UINT(WM_USER + 5));
  EXPECT_EQ(second.lastW, WPARAM(11));
  EXPECT_EQ(second.lastL, LPARAM(22));
  EXPECT_EQ(first.calls, 0);

  w.Install(t1);
  PostMessageA(w.window, WM_USER + 6, 3, 4);
  gApplication.ProcessMessages(w.window);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(first.lastMessage, UINT(WM_USER + 6));
  EXPECT_EQ(gApplication.ControlByThunk(t1), &first);
  EXPECT_EQ(gApplication.ControlByThunk(t2), &second);
}

struct TimerTarget {
  int ticks = 0;
  UINT_PTR id = 0;
  static LRESULT CALLBACK Proc(void* object, UINT message, WPARAM wParam, LPARAM) {
    TimerTarget* self = static_cast<TimerTarget*>(object);
    if (message == WM_TIMER) {
      ++self->ticks;
      self->id = wParam;
    }
    return 0;
  }
};

TEST_F(ApplicationThunks, ThreadTimerThroughThunkReachesItsObject) {
  TimerTarget target;
  void* t = gApplication.AllocThunk(&TimerTarget::Proc, &target);
  ASSERT_TRUE(t);
  taken.push_back(t);
  UINT_PTR id = SetTimer(nullptr, 0, 1, reinterpret_cast<TIMERPROC>(t));
  ASSERT_NE(id, 0u);
  // Wait on the queue, not on the clock: the first WM_TIMER ends the wait.
  DWORD start = GetTickCount();
  while (target.ticks == 0 && GetTickCount() - start < 10000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_TIMER);
    gApplication.ProcessMessages(nullptr);
  }
  KillTimer(nullptr, id);
  EXPECT_GE(target.ticks, 1);
  EXPECT_EQ(target.id, id);
}

TEST_F(ApplicationThunks, FreedThunkEndsInOrphanProcAndSlotIsReused) {
  ThunkWindow w;
  ThunkTarget target;
  void* t = gApplication.AllocThunk(&ThunkTarget::Proc, &target);
  ASSERT_TRUE(t);
  w.Install(t);
  gApplication.FreeThunk(t);
  {
    DebugCapture capture;
    EXPECT_EQ(SendMessageA(w.window, WM_USER + 7, 1, 2), 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Message %x to non-existing control %x\r\n", WM_USER + 7,
                  unsigned(uintptr_t(&target)));
    EXPECT_TRUE(capture.Contains(expected)) << capture.all;
  }
  EXPECT_EQ(target.calls, 0);
  EXPECT_EQ(Take(&target), t) << "the lowest free slot is taken again";
}

TEST_F(ApplicationThunks, PoolHoldsExactly5041Thunks) {
  ThunkTarget target;
  void* t = nullptr;
  int count = 0;
  while ((t = Take(&target)) != nullptr) ++count;
  EXPECT_EQ(count, 5041);
  EXPECT_EQ(taken.back(), gApplication.GetThunkPool() + 13 * 5040);
  EXPECT_EQ(gApplication.GetHighestThunkSlot(), 5040);
  DebugCapture capture;
  EXPECT_EQ(gApplication.AllocThunk(&ThunkTarget::Proc, &target), nullptr);
  EXPECT_TRUE(capture.Contains("No free WndProc thunk\r\n"));
}

TEST_F(ApplicationThunks, ControlByThunkRejectsForeignAndMisalignedAddresses) {
  ThunkTarget a, b, c;
  Take(&a);
  Take(&b);
  Take(&c);
  const uint8_t* pool = gApplication.GetThunkPool();
  EXPECT_EQ(gApplication.ControlByThunk(pool + 26), &c);
  AppTraceOn trace;
  DebugCapture capture;
  EXPECT_EQ(gApplication.ControlByThunk(pool + 27), nullptr);
  EXPECT_TRUE(capture.Contains("ControlByThunk not aligned, thunk=")) << capture.all;
  EXPECT_TRUE(capture.Contains(", Size=10000")) << capture.all;
  EXPECT_EQ(gApplication.ControlByThunk(reinterpret_cast<void*>(&DefWindowProcA)), nullptr);
  EXPECT_TRUE(capture.Contains("ControlByThunk not found, thunk=")) << capture.all;
  EXPECT_EQ(gApplication.ControlByThunk(pool + 13 * 5041), nullptr) << "past the last slot";
}

TEST_F(ApplicationThunks, FreeingAFreeSlotIsReportedInDebugRuns) {
  ThunkTarget a;
  void* t = gApplication.AllocThunk(&ThunkTarget::Proc, &a);
  gApplication.FreeThunk(t);
  unsigned saved = gDebugFlags;
  gDebugFlags = 1;
  AppTraceOn trace;
  DebugCapture capture;
  gApplication.FreeThunk(t);
  gDebugFlags = saved;
  EXPECT_TRUE(capture.Contains("Trying to free nonexisting WNDPROC thunk")) << capture.all;
}

// --- the window class and the message loops -----------------------------------------------

int gInitialCalls = 0;
LRESULT CALLBACK CountingInitialProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) ++gInitialCalls;
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(ApplicationWindowClass, ComponentClassReachesTheInstalledInitialProc) {
  gApplication.SetInitialWndProc(CountingInitialProc);
  HWND w = CreateWindowA("TmyComponent", "c", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, gApplication.GetHInstance(),
                         nullptr);
  ASSERT_TRUE(w);
  EXPECT_EQ(gInitialCalls, 1);
  DestroyWindow(w);
  gApplication.SetInitialWndProc(nullptr);
}

// A loop that fails to end would wait for messages that never come: after
// five seconds a thread timer ends it through the quit flag, and the test
// fails on the results instead of hanging.
class RunGuard {
public:
  RunGuard() : id(SetTimer(nullptr, 0, 5000, &RunGuard::Expired)) {}
  ~RunGuard() { KillTimer(nullptr, id); }
  static bool expired;

private:
  static void CALLBACK Expired(HWND, UINT, UINT_PTR, DWORD) {
    expired = true;
    gApplication.Terminate();
  }
  UINT_PTR id;
};
bool RunGuard::expired = false;

class ApplicationLoops : public ApplicationThunks {
protected:
  void SetUp() override {
    thunk = Take(&target);
    window.Install(thunk);
    RunGuard::expired = false;
  }
  void TearDown() override {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    gApplication.SetDebugFlags(gDebugFlags);  // clears the quit flag
    ApplicationThunks::TearDown();
  }
  ThunkWindow window;
  ThunkTarget target;
  void* thunk = nullptr;
};

TEST_F(ApplicationLoops, ProcessMessagesKeepsTheQuitMessageForRun) {
  PostMessageA(window.window, WM_USER + 1, 0, 0);
  PostQuitMessage(5);
  gApplication.ProcessMessages(nullptr);
  EXPECT_EQ(target.calls, 1);
  RunGuard guard;
  EXPECT_EQ(gApplication.Run(), 0);
  EXPECT_FALSE(RunGuard::expired) << "the quit message was lost";
  EXPECT_EQ(gApplication.GetMessageRecord()->message, UINT(WM_QUIT));
  EXPECT_EQ(gApplication.GetMessageRecord()->wParam, WPARAM(5));
}

TEST_F(ApplicationLoops, RunEndsWhenAHandlerTerminates) {
  target.quitOnMessage = true;
  PostMessageA(window.window, WM_USER + 2, 0, 0);
  PostMessageA(window.window, WM_USER + 3, 0, 0);
  RunGuard guard;
  EXPECT_NE(gApplication.Run(), 0);
  EXPECT_FALSE(RunGuard::expired) << "the quit flag did not end the loop";
  EXPECT_TRUE(gApplication.IsTerminated());
  EXPECT_EQ(target.calls, 1) << "the loop stops before the next message";
  EXPECT_EQ(gApplication.GetMessageRecord()->message, UINT(WM_NULL));
}

}  // namespace
