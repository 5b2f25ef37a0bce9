// HALVEX_GUI_TEST: the program's real boxes and windows on the shared desktop.
// Start-up as a process: Halvex.exe runs in prepared folders beside the
// maker's library stand-ins and the scripted receiver library, and a
// harness reads the boxes it shows, answers them and checks the exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "k418tunerequest.h"
#include "processfolder.h"
#include "texttable.h"

namespace {

std::string Text(unsigned id) {
  if (gTextTable.GetCount() == 0) LoadTextTable();
  return gTextTable.GetString(id)->GetText();
}

// A caption ending in "*" matches every caption that starts with the rest.
struct TFoundWindow {
  DWORD process;
  std::string caption;
  HWND window;
  bool Matches(const char* text) const {
    if (!caption.empty() && caption.back() == '*')
      return std::string(text).rfind(caption.substr(0, caption.size() - 1), 0) == 0;
    return caption == text;
  }
};

BOOL CALLBACK FindProc(HWND window, LPARAM lParam) {
  auto* find = reinterpret_cast<TFoundWindow*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char caption[256] = {};
  GetWindowTextA(window, caption, sizeof caption);
  if (pid == find->process && IsWindowVisible(window) && find->Matches(caption)) {
    find->window = window;
    return FALSE;
  }
  return TRUE;
}

// A running Halvex.exe.
class TChild {
public:
  TChild(const std::string& folder, const std::string& arguments, const std::string& workingFolder = "") {
    std::string line = "\"" + folder + "\\Halvex.exe\" " + arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string cwd = workingFolder.empty() ? folder : workingFolder;
    started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si, &pi) != 0;
    EXPECT_TRUE(started) << line;
  }
  ~TChild() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // The visible top-level window of the process with that caption; null
  // when the process ends or 30 s pass first.
  HWND WaitWindow(const std::string& caption) {
    for (int round = 0; round < 600; ++round) {
      TFoundWindow find{pi.dwProcessId, caption, nullptr};
      EnumWindows(FindProc, reinterpret_cast<LPARAM>(&find));
      if (find.window) return find.window;
      // The process's own end (or 50 ms) paces the look-ups.
      if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
  }
  // The exit code, or -1 when the process is still running after 30 s.
  long Exit() {
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return long(code);
  }

  bool started = false;
  PROCESS_INFORMATION pi = {};
};

// The text of a system message box (its static text control).
std::string BoxText(HWND box) {
  char text[1024] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  return text;
}

void PostKey(HWND window, int key) { PostMessageA(window, WM_KEYDOWN, WPARAM(key), 1); }

// The system boxes (dialogs of class "#32770") of one process.
struct TBoxSearch {
  DWORD process;
  std::vector<HWND> boxes;
};

BOOL CALLBACK BoxProc(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<TBoxSearch*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (pid == search->process && std::strcmp(name, "#32770") == 0) search->boxes.push_back(window);
  return TRUE;
}

// Waits up to 30 s for every child to end. A box any of them shows on the
// way is read, answered (so the child can end) and its text kept, so that a
// box nobody expected fails the test with its words instead of hanging it.
// A box just made may not hold its words yet: it is answered once they are
// there (or after some twenty looks, should it have none).
std::vector<std::string> WaitForExitsAnsweringBoxes(TChild* const* children, int count) {
  std::vector<HANDLE> processes;
  for (int i = 0; i < count; ++i) processes.push_back(children[i]->pi.hProcess);
  struct TSeenBox {
    HWND window;
    std::string text;
    int looks;
  };
  std::vector<TSeenBox> seen;
  for (int round = 0; round < 600; ++round) {
    for (int i = 0; i < count; ++i) {
      TBoxSearch search{children[i]->pi.dwProcessId, {}};
      EnumWindows(BoxProc, reinterpret_cast<LPARAM>(&search));
      for (HWND box : search.boxes) {
        auto known = std::find_if(seen.begin(), seen.end(), [&](const TSeenBox& b) { return b.window == box; });
        if (known == seen.end()) {
          seen.push_back({box, "", 0});
          known = seen.end() - 1;
        }
        char caption[256] = {};
        GetWindowTextA(box, caption, sizeof caption);
        const std::string words = BoxText(box);
        if (!words.empty()) known->text = std::string(caption) + ": " + words;
        if (!words.empty() || ++known->looks == 20) PostMessageA(box, WM_COMMAND, IDOK, 0);
      }
    }
    if (WaitForMultipleObjects(DWORD(processes.size()), processes.data(), TRUE, 50) != WAIT_TIMEOUT) break;
  }
  std::vector<std::string> texts;
  for (const TSeenBox& box : seen) texts.push_back(box.text.empty() ? "(no words read)" : box.text);
  return texts;
}

}  // namespace

TEST(StartupProcess, EveryFailureRowShowsItsBoxAndEndsWithZero) {
  struct Case {
    const char* name;
    const char* missing;   // left out of the folder
    const char* replaced;  // replaced by a library without "CreateInstance"
    std::string script, arguments;
    unsigned text;
  } cases[] = {
      {"nowave", "vmqwave.dll", nullptr, "", "", 0},
      {"nodsp", "ruzodu.dll", nullptr, "", "", 1},
      {"dspentry", nullptr, "ruzodu.dll", "", "", 3},
      {"noapi", "HalvexAPI.dll", nullptr, "", "", 4},
      {"apientry", nullptr, "HalvexAPI.dll", "", "", 5},
      {"nodevice", nullptr, nullptr, "nodevice", "", 5},
      {"noenum", nullptr, nullptr, "noenumerator", "", 6},
      {"serial", nullptr, nullptr, "receiver AA000001\nreceiver BB000002", "/#zz000009", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPreparedFolder folder(c.name);
    folder.Standard(c.script);
    if (c.missing) folder.Remove(c.missing);
    if (c.replaced) {
      folder.Remove(c.replaced);
      folder.Copy(BinFolder() + "\\myExcept.dll", c.replaced);
    }
    TChild child(folder.path, "/nosplash " + c.arguments);
    HWND box = child.WaitWindow(Text(2));
    ASSERT_NE(box, nullptr) << "no \"Error\" box; exit code " << child.Exit();
    EXPECT_EQ(BoxText(box), Text(c.text));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(child.Exit(), 0);
  }
}

TEST(StartupProcess, ALibraryPlantedInTheWorkingFolderOrOnThePathIsNotLoaded) {
  TPreparedFolder program("program");
  program.Standard("receiver AA000001");
  program.Remove("HalvexAPI.dll");
  TPreparedFolder planted("planted");
  planted.Copy(TPreparedFolder::DoubleLibrary(), "HalvexAPI.dll");
  planted.Write("apidouble.txt", "receiver AA000001\n");
  char oldPath[8192] = {};
  GetEnvironmentVariableA("PATH", oldPath, sizeof oldPath);
  SetEnvironmentVariableA("PATH", (planted.path + ";" + oldPath).c_str());
  TChild child(program.path, "/nosplash", planted.path);
  SetEnvironmentVariableA("PATH", oldPath);
  HWND box = child.WaitWindow(Text(2));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(BoxText(box), Text(4)) << "only the program's and the system's folders are searched";
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(child.Exit(), 0);
}

TEST(StartupProcess, TheNoReceiverBoxAnswersEachWay) {
  TPreparedFolder folder("box");
  folder.Standard("");
  {
    SCOPED_TRACE("Cancel (Escape)");
    TChild child(folder.path, "/nosplash");
    HWND box = child.WaitWindow(Text(7));
    ASSERT_NE(box, nullptr);
    PostKey(box, VK_ESCAPE);
    EXPECT_EQ(child.Exit(), 0);
  }
  {
    SCOPED_TRACE("Try again (Enter) shows the box again; then its close box");
    TChild child(folder.path, "/nosplash");
    HWND box = child.WaitWindow(Text(7));
    ASSERT_NE(box, nullptr);
    PostKey(box, VK_RETURN);
    // Each run of the box is a window of its own: the first one goes first.
    for (int i = 0; i < 600 && IsWindow(box); ++i) WaitForSingleObject(child.pi.hProcess, 50);
    HWND again = child.WaitWindow(Text(7));
    ASSERT_NE(again, nullptr);
    PostMessageA(again, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.Exit(), 0);
  }
  {
    SCOPED_TRACE("Run in demo mode (space)");
    TChild child(folder.path, "/nosplash");
    HWND box = child.WaitWindow(Text(7));
    ASSERT_NE(box, nullptr);
    PostKey(box, VK_SPACE);
    // Message 40, posted while the window is built, titles it at once.
    HWND main = child.WaitWindow("VQ-Halvex - #DEMO*");
    ASSERT_NE(main, nullptr);
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.Exit(), 0);
  }
}

TEST(StartupProcess, TwoInstancesPickTwoReceivers) {
  TPreparedFolder folder("two");
  const std::string log = folder.path + "\\calls.log";
  folder.Standard("receiver AA000001\nreceiver BB000002\nlog " + log);
  folder.files.push_back(log);
  TChild first(folder.path, "/nosplash");
  TChild second(folder.path, "/nosplash");
  TChild* children[2] = {&first, &second};
  HWND mains[2] = {nullptr, nullptr};
  std::vector<HWND> answered;
  // Each takes the first entry of a "Choose receiver" it shows: the one
  // that comes second finds it taken and opens the other.
  for (int round = 0; round < 600 && !(mains[0] && mains[1]); ++round) {
    for (int i = 0; i < 2; ++i) {
      if (mains[i]) continue;
      TFoundWindow main{children[i]->pi.dwProcessId, "VQ-Halvex - #*", nullptr};
      EnumWindows(FindProc, reinterpret_cast<LPARAM>(&main));
      mains[i] = main.window;
      TFoundWindow choose{children[i]->pi.dwProcessId, Text(572), nullptr};
      EnumWindows(FindProc, reinterpret_cast<LPARAM>(&choose));
      if (choose.window && std::find(answered.begin(), answered.end(), choose.window) == answered.end()) {
        answered.push_back(choose.window);
        PostKey(choose.window, VK_RETURN);
      }
    }
    if (WaitForSingleObject(first.pi.hProcess, 50) == WAIT_OBJECT_0) break;
  }
  ASSERT_NE(mains[0], nullptr);
  ASSERT_NE(mains[1], nullptr);
  EXPECT_GE(answered.size(), 1u) << "two receivers listed: the choice was offered";
  // The open that succeeded last for each receiver is held to the end.
  PostMessageA(mains[0], WM_CLOSE, 0, 0);
  PostMessageA(mains[1], WM_CLOSE, 0, 0);
  // Both save the same files of the one data folder as they end: neither
  // save may fail.
  const std::vector<std::string> boxes = WaitForExitsAnsweringBoxes(children, 2);
  for (const std::string& box : boxes) ADD_FAILURE() << "a box at exit: " << box;
  EXPECT_EQ(first.Exit(), 0);
  EXPECT_EQ(second.Exit(), 0);
  std::ifstream in(log);
  std::string line;
  int openA = 0, openB = 0;
  while (std::getline(in, line)) {
    openA += line == "Open AA000001";
    openB += line == "Open BB000002";
  }
  EXPECT_GE(openA, 1);
  EXPECT_EQ(openB, 1) << "the receiver left over was opened once, by the instance that came second";
}

TEST(StartupProcess, AHostedStartWithoutTheHostAsParentEndsSilently) {
  TPreparedFolder folder("hosted");
  const std::string log = folder.path + "\\calls.log";
  folder.Standard("receiver AA000001\nlog " + log);
  folder.files.push_back(log);
  HWND host = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  char handle[32];
  wsprintfA(handle, "%x", unsigned(reinterpret_cast<uintptr_t>(host)));
  TChild child(folder.path, std::string("/ztqhandle=") + handle);
  EXPECT_EQ(child.Exit(), 0);
  EXPECT_EQ(GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES) << "the receiver library was never used";
  DestroyWindow(host);
}

TEST(StartupProcess, DemoModeRunsOnTheSimulatedReceiverOfTheRealLibrary) {
  TChild child(BinFolder(), "/demo /nosplash");
  HWND main = child.WaitWindow("VQ-Halvex - #DEMO*");
  ASSERT_NE(main, nullptr);
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Exit(), 0);
}

TEST(StartupProcess, TheWindowsPlaceAndItsPanelHeightSurviveARestart) {
  char serial[16];
  wsprintfA(serial, "PL%06u", unsigned(GetCurrentProcessId() % 1000000));
  const std::string key = std::string("Software\\Quellant\\Halvex\\") + serial;
  RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
  TPreparedFolder folder("place");
  folder.Standard(std::string("receiver ") + serial);
  auto stored = [&](const char* name) {
    DWORD value = 0xA5A5A5A5, size = sizeof value;
    RegGetValueA(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return long(int32_t(value));
  };
  {
    SCOPED_TRACE("moved, resized, its splitter dragged 40 pixels down, closed");
    TChild child(folder.path, "/nosplash");
    HWND main = child.WaitWindow("VQ-Halvex - #*");
    ASSERT_NE(main, nullptr);
    SetWindowPos(main, nullptr, 40, 30, 1100, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    // The splitter lies under the receiver panel's 300 rows and the
    // window's one-pixel border, 4 rows high.
    PostMessageA(main, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(550, 302));
    PostMessageA(main, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(550, 342));
    PostMessageA(main, WM_LBUTTONUP, 0, MAKELPARAM(550, 342));
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.Exit(), 0);
  }
  EXPECT_EQ(stored("RecHeight"), 340);
  {
    SCOPED_TRACE("started again");
    TChild child(folder.path, "/nosplash");
    HWND main = child.WaitWindow("VQ-Halvex - #*");
    ASSERT_NE(main, nullptr);
    RECT r;
    GetWindowRect(main, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 1100);
    EXPECT_EQ(r.bottom - r.top, 640);
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.Exit(), 0);
  }
  EXPECT_EQ(stored("Left"), 40);
  EXPECT_EQ(stored("Height"), 640);
  EXPECT_EQ(stored("RecHeight"), 340) << "and kept by the second run";
  RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
}

namespace {

// Runs the host's stand-in in the folder with the script; its log's lines.
std::vector<std::string> RunHosted(TPreparedFolder& folder, const std::string& script, DWORD* exitCode) {
  folder.Copy(BinFolder() + "\\ZtqHub.exe", "ZtqHub.exe");
  folder.Write("host-script.txt", script);
  const std::string log = folder.path + "\\host-log.txt";
  folder.files.push_back(log);
  std::string line = "\"" + folder.path + "\\ZtqHub.exe\" \"" + log + "\" \"" + folder.path + "\\host-script.txt\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  *exitCode = 999;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.path.c_str(), &si, &pi)) {
    ADD_FAILURE() << line;
    return {};
  }
  if (WaitForSingleObject(pi.hProcess, 90000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 98);
  GetExitCodeProcess(pi.hProcess, exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

int IndexOfPrefix(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Started by the host with its window's handle: hidden, it tells the host
// its title once, its attenuation and its channel, takes the host's frame,
// show and close messages, and posts its own close at the end.
TEST(StartupProcess, AHostedProgramTalksWithItsHost) {
  TPreparedFolder folder("hosted");
  folder.Standard("receiver AA000001");
  DWORD code = 0;
  const std::vector<std::string> log = RunHosted(folder,
                                                 "start /nosplash\nwait title\nwait 1035\nwait 1034\n"
                                                 "send 1043 1 0\nsend 1025 1 0\nsend 1027 0 0\nwait exit\n",
                                                 &code);
  std::string all;
  for (const std::string& l : log) all += l + "\n";
  EXPECT_EQ(code, 0u) << all;
  const int title = IndexOfPrefix(log, "copy 1024 ");
  ASSERT_GE(title, 0) << all;
  EXPECT_EQ(log[static_cast<size_t>(title)], "copy 1024 AA000001");
  EXPECT_LT(IndexOfPrefix(log, "copy 1024 ", title + 1), 0) << "the title once:\n" << all;
  EXPECT_GE(IndexOfPrefix(log, "1035 "), 0) << all;
  // The channel report of a set-up, in its order.
  int at = IndexOfPrefix(log, "1042 ");
  for (const char* next : {"1028 ", "1041 ", "1033 ", "1034 "}) {
    ASSERT_GE(at, 0) << all;
    at = IndexOfPrefix(log, next, at + 1);
  }
  EXPECT_GE(at, 0) << all;
  const int close = IndexOfPrefix(log, "1027 ");
  EXPECT_GE(close, 0) << "the program's close to its host:\n" << all;
  EXPECT_EQ(log.empty() ? "" : log.back(), "exit 0") << all;
}

// A step from the host tunes the program, which then names the frequency
// after its band to the host.
TEST(StartupProcess, AHostedProgramNamesItsFrequencyToItsHost) {
  TPreparedFolder folder("hostname");
  folder.Standard("receiver AA000001");
  folder.MakeFolder("Defs");
  folder.Write("Defs\\Bands.csv", "Start (MHz),End (MHz),Name\n0,50,Test band\n");
  DWORD code = 0;
  const std::vector<std::string> log = RunHosted(folder,
                                                 "start /nosplash\nwait title\nwait 1034\nsend 1036 1 1\n"
                                                 "wait copy 1031\nsend 1027 0 0\nwait exit\n",
                                                 &code);
  std::string all;
  for (const std::string& l : log) all += l + "\n";
  EXPECT_EQ(code, 0u) << all;
  EXPECT_GE(IndexOfPrefix(log, "copy 1031 Test band"), 0) << all;
  EXPECT_EQ(log.empty() ? "" : log.back(), "exit 0") << all;
}

TEST(StartupProcess, AHostedProgramEndsWhenItsHostIsGone) {
  TPreparedFolder folder("hostgone");
  folder.Standard("receiver AA000001");
  DWORD code = 0;
  const std::vector<std::string> log = RunHosted(folder, "start /nosplash\nwait title\ndestroy\nwait exit\n", &code);
  std::string all;
  for (const std::string& l : log) all += l + "\n";
  EXPECT_EQ(code, 0u) << all;
  EXPECT_EQ(log.empty() ? "" : log.back(), "exit 0") << all;
}

// The host's tune request on the simulated receiver of the real library
// (whose DDC runs): the DDC recording it asks for, with a size limit of
// 16 KiB, starts and stops by itself; the host hears the recording state,
// then the end of the recording (sent) before the state after it.
TEST(StartupProcess, AHostedProgramRecordsOnTheHostsRequestAndTellsItsEnd) {
  TPreparedFolder folder("hostrec");
  for (const char* f : {"Halvex.exe", "vmqwave.dll", "ruzodu.dll", "myExcept.dll", "HalvexAPI.dll"})
    folder.Copy(BinFolder() + "\\" + f, f);
  TK418TuneRequest r;
  std::memset(&r, 0, sizeof r);
  const std::string recording = folder.path + "\\hosted.rxw";
  folder.files.push_back(recording);
  std::strncpy(r.FileName, recording.c_str(), sizeof r.FileName - 1);
  r.TargetDDC = 1;
  r.Frequency = 10000000;
  r.Mode = static_cast<int32_t>(0x80000000u);
  r.Bandwidth = 0x80000000u;
  r.ManualGain = r.Attenuator = r.Offset = static_cast<int32_t>(0x80000000u);
  r.AGC = -1;
  r.AudioFilter = -1;
  r.SquelchFlags = r.SquelchValue = 0xFFFF;
  r.SizeLimitKB = 16;
  const std::string request = folder.path + "\\request.bin";
  std::ofstream(request, std::ios::binary).write(reinterpret_cast<const char*>(&r), sizeof r);
  folder.files.push_back(request);
  DWORD code = 0;
  const std::vector<std::string> log =
      RunHosted(folder,
                "start /nosplash /demo\nwait title\nwait 1034\ntune 4 " + request +
                    "\nwait 1029 65536\nsend 1027 0 0\nwait exit\n",
                &code);
  std::string all;
  for (const std::string& l : log) all += l + "\n";
  EXPECT_EQ(code, 0u) << all;
  int at = IndexOfPrefix(log, "tune ");
  ASSERT_GE(at, 0) << all;
  EXPECT_EQ(log[static_cast<size_t>(at)], "tune 1") << "the request applied and its recording started";
  for (const char* next : {"1029 4 ", "1029 65536 ", "1029 0 "}) {
    at = IndexOfPrefix(log, next, at + 1);
    ASSERT_GE(at, 0) << next << " in order:\n" << all;
  }
}

// The top-level windows of one process, visible or not, in the order the
// system lists them.
struct TWindowSearch {
  DWORD process;
  std::vector<HWND> windows;
};

BOOL CALLBACK AllWindowsProc(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<TWindowSearch*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->process) search->windows.push_back(window);
  return TRUE;
}

// A close sent to every top-level window of the program, as scripts and
// installers close a program (the hidden ones among them): the program ends
// as after its own close, whatever window hears first.
TEST(StartupProcess, ACloseToEveryWindowOfTheProgramEndsItCleanly) {
  const struct {
    const char* order;
    const char* folder;
    bool everyWindow;  // false: the hover monitor, then the main window only
  } cases[] = {{"the hover monitor, then the main window", "closemain", false},
               {"the hover monitor, then every window as listed", "closeall", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    TPreparedFolder folder(c.folder);
    folder.Standard("receiver AA000001");
    TChild child(folder.path, "/nosplash");
    HWND main = child.WaitWindow("VQ-Halvex - #*");
    ASSERT_NE(main, nullptr);
    // The pointer resting on the window makes the hidden hover monitor.
    HWND monitor = nullptr;
    for (int round = 0; round < 600 && !monitor; ++round) {
      PostMessageA(main, WM_MOUSEMOVE, 0, MAKELPARAM(300, 200));
      monitor = FindWindowExA(nullptr, nullptr, nullptr, "myHoverMonitor");
      DWORD pid = 0;
      if (monitor) GetWindowThreadProcessId(monitor, &pid);
      if (pid != child.pi.dwProcessId) monitor = nullptr;
      if (!monitor && WaitForSingleObject(child.pi.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    ASSERT_NE(monitor, nullptr);
    TWindowSearch search{child.pi.dwProcessId, {}};
    EnumWindows(AllWindowsProc, reinterpret_cast<LPARAM>(&search));
    EXPECT_GT(search.windows.size(), 2u) << "hidden windows besides the main window and the monitor";
    PostMessageA(monitor, WM_CLOSE, 0, 0);
    if (c.everyWindow) {
      for (HWND window : search.windows)
        if (window != monitor) PostMessageA(window, WM_CLOSE, 0, 0);
    } else {
      PostMessageA(main, WM_CLOSE, 0, 0);
    }
    TChild* children[1] = {&child};
    const std::vector<std::string> boxes = WaitForExitsAnsweringBoxes(children, 1);
    for (const std::string& box : boxes) ADD_FAILURE() << "a box at exit: " << box;
    EXPECT_EQ(child.Exit(), 0);
  }
}
