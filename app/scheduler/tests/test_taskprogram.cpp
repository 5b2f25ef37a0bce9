// A task's program: which file a command line names (quoted, unquoted with
// blanks, without ".exe", a bare name along PATH but never in the current
// folder), and a real start that passes the arguments and closes the
// process's handles.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "k418taskprogram.h"

namespace {

// Widens char by char with no code page, so it fits ASCII paths only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Each test gets its own folder with three copies of the marker program: the target in "My Tools",
// the decoy "My.exe" beside that folder, and one reachable only through the current folder.
class TaskProgram : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    GetCurrentDirectoryA(MAX_PATH, previous);
    // The process id keeps runs at the same time apart, and the blank before "dir" means that even
    // base + "\\My" has to be resolved across a blank.
    base = std::string(temp) + "schedprog" + std::to_string(GetCurrentProcessId()) + " dir";
    tools = base + "\\My Tools";
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(tools.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(HALVEX_MARKER_PROGRAM, (tools + "\\app.exe").c_str(), FALSE));
    // The decoy the first prefix of the unquoted path would name.
    ASSERT_TRUE(CopyFileA(HALVEX_MARKER_PROGRAM, (base + "\\My.exe").c_str(), FALSE));
    local = "localonly" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CopyFileA(HALVEX_MARKER_PROGRAM, (base + "\\" + local + ".exe").c_str(), FALSE));
    // With base as the current folder, a search that included the current folder would find the
    // local program, so its two cases must come back empty.
    SetCurrentDirectoryA(base.c_str());
  }
  void TearDown() override {
    SetTaskProcessHook(nullptr);
    // Windows does not remove a folder that is a process's current one, so this comes before
    // RemoveDirectoryA, which also needs the folders emptied first, tools before base.
    SetCurrentDirectoryA(previous);
    for (const std::string& f : {tools + "\\app.exe", base + "\\My.exe", base + "\\" + local + ".exe",
                                 base + "\\marker.txt"})
      DeleteFileA(f.c_str());
    RemoveDirectoryA(tools.c_str());
    RemoveDirectoryA(base.c_str());
  }
  char previous[MAX_PATH] = {};
  std::string base, tools, local;
};

TEST_F(TaskProgram, TakesTheProgramThatTheCommandLineNames) {
  struct {
    std::string line;
    std::string program;  // "" when nothing may start
    std::string arguments;
  } cases[] = {
      {tools + "\\app.exe -x \"a b\"", tools + "\\app.exe", "-x \"a b\""},
      {"  " + tools + "\\app -x", tools + "\\app.exe", "-x"},
      {"\"" + tools + "\\app.exe\"   -y", tools + "\\app.exe", "-y"},
      {"\"" + tools + "\\app\"", tools + "\\app.exe", ""},
      {base + "\\My", base + "\\My.exe", ""},
      {base + "\\Nothing Here\\x.exe -z", "", ""},
      {"\"" + base + "\\My Tools\" app.exe", "", ""},
      {local, "", ""},
      {local + ".exe", "", ""},
      {"   ", "", ""},
  };
  // In the first case both base\My.exe and base\My Tools\app.exe exist, and the longer path must
  // win, leaving -x "a b" with its quotes as the arguments. In the quoted folder case the quotes
  // end at "My Tools", so the app.exe after them must not be joined on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::wstring program, arguments;
    const bool found = ResolveTaskProgram(Wide(c.line), &program, &arguments);
    ASSERT_EQ(found, !c.program.empty());
    if (!found) continue;
    // Paths are compared without regard to case, as Windows does; arguments must match exactly.
    EXPECT_EQ(_wcsicmp(program.c_str(), Wide(c.program).c_str()), 0);
    EXPECT_EQ(arguments, Wide(c.arguments));
  }
  // A bare name comes from the system folders.
  std::wstring program, arguments;
  ASSERT_TRUE(ResolveTaskProgram(L"cmd /c exit", &program, &arguments));
  EXPECT_NE(program.find(L"\\"), std::wstring::npos);
  EXPECT_EQ(arguments, L"/c exit");
}

// process is a duplicate that the test must close; the two values are bare numbers, kept only to
// check that the originals were closed.
struct Started {
  std::vector<std::wstring> programs;
  HANDLE process = nullptr;
  HANDLE processValue = nullptr;
  HANDLE threadValue = nullptr;
} gStarted;

void Watch(const PROCESS_INFORMATION& info, const std::wstring& program) {
  gStarted.programs.push_back(program);
  gStarted.processValue = info.hProcess;
  gStarted.threadValue = info.hThread;
  // SYNCHRONIZE is enough to wait on the process after the original handle is gone.
  DuplicateHandle(GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &gStarted.process, SYNCHRONIZE, FALSE, 0);
}

TEST_F(TaskProgram, StartsTheProgramWithItsArgumentsAndClosesItsHandles) {
  gStarted = Started();
  SetTaskProcessHook(&Watch);
  const std::string marker = base + "\\marker.txt";
  const std::string line = tools + "\\app.exe \"" + marker + "\" one two";
  ASSERT_TRUE(StartTaskProgram(line.c_str()));
  ASSERT_EQ(gStarted.programs.size(), 1u);
  ASSERT_NE(gStarted.process, nullptr);
  ASSERT_EQ(WaitForSingleObject(gStarted.process, 20000), WAIT_OBJECT_0);
  CloseHandle(gStarted.process);
  DWORD flags = 0;
  // Asked before CreateFileA below, since a new handle could reuse a closed one's value and make
  // this call succeed.
  EXPECT_FALSE(GetHandleInformation(gStarted.processValue, &flags));
  EXPECT_FALSE(GetHandleInformation(gStarted.threadValue, &flags));

  char text[1024] = {};
  HANDLE f = CreateFileA(marker.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD got = 0;
  ReadFile(f, text, sizeof text - 1, &got, nullptr);
  CloseHandle(f);
  const std::string written(text, got);
  EXPECT_NE(written.find("My Tools\\app.exe\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\none\ntwo\n"), std::string::npos) << written;

  EXPECT_FALSE(StartTaskProgram((base + "\\Nothing Here\\x.exe").c_str()));
  EXPECT_FALSE(StartTaskProgram(""));
  // Still one entry: neither failed start reached the hook.
  EXPECT_EQ(gStarted.programs.size(), 1u);
}

}  // namespace
