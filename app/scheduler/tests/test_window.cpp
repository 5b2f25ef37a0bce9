// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The scheduler in the main window: "Scheduler.k4s" loaded at construction
// (its program tasks not asked about, a file that does not read whole set
// aside and reported) and saved at destruction (a failed save's box waiting
// for its answer), timer 1 running the tick on the receiver panel's channel
// and the plug-in host's link, the menu's file commands through the file
// dialog, and WM_CLOSE closing the task list before the main window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demodUnit.h"
#include "k418recorder.h"
#include "k418schedulerlist.h"
#include "k418schedulerreceiver.h"
#include "keptfiles.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "memorywindow.h"
#include "mycontrol.h"
#include "mydatetime.h"
#include "myfile.h"
#include "mystringgrid.h"
#include "panelUnit.h"
#include "schedulerdouble.h"
#include "startupglobals.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

constexpr uint32_t kMonday = 851731200;
std::vector<std::string> gBoxes;
std::vector<std::string> gPlugins;
int64_t gNow = 0;

int AnswerBox(HWND, const char* text, const char*, UINT) {
  gBoxes.push_back(text);
  return IDNO;
}

void StartPlugin(TK418windowData*, const char* name) { gPlugins.push_back(name); }

void SetNow(uint32_t seconds) {
  gNow = TmyDateTime::Ticks2000 + int64_t(seconds) * TmyDateTime::TicksPerSecond;
  TK418ClockSeam seam{};
  seam.now = [](bool) { return gNow; };
  SetMainClockSeam(&seam);
}

std::vector<unsigned char> ReadAll(const std::string& path) {
  std::vector<unsigned char> bytes;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(f, nullptr));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(f);
  bytes.resize(got);
  return bytes;
}

void WriteTasks(const std::string& path, const std::vector<TK418SchedulerEvent>& tasks) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  for (TK418SchedulerEvent t : tasks) {
    t.checksum = SchedulerEventChecksum(&t);
    DWORD written = 0;
    WriteFile(f, &t, sizeof t, &written, nullptr);
  }
  CloseHandle(f);
}

std::string gChosenFile;
std::string gDialogTitle;
BOOL AnswerFileDialog(OPENFILENAMEA* record, bool) {
  gDialogTitle = record->lpstrTitle ? record->lpstrTitle : "";
  EXPECT_STREQ(record->lpstrDefExt, "k4s");
  EXPECT_STREQ(record->lpstrFilter, "Scheduler");
  std::strncpy(record->lpstrFile, gChosenFile.c_str(), record->nMaxFile - 1);
  return TRUE;
}

class SchedulerWindowTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxsch", false);
    LoadTextTable();
    gBoxes.clear();
    gPlugins.clear();
    SetMessageBoxHook(&AnswerBox);
    folder = documents + "\\Quellant\\Halvex\\";
    CreateFolderTree(folder.c_str());
    TK418SchedulerPluginLink link;
    link.startPlugin = &StartPlugin;
    SetSchedulerPluginLink(&link);
  }
  void TearDown() override {
    delete window;
    window = nullptr;
    SetSchedulerPluginLink(nullptr);
    SetMainClockSeam(nullptr);
    SetFileDialogHook(nullptr);
    SetMessageBoxHook(nullptr);
    DeleteFileA((folder + "chosen.k4s").c_str());
    DeleteFileA((folder + "rx.wav").c_str());
    TK418WindowFixture::TearDown();
  }
  void Tick() { SendMessageA(window->GetHandle(), WM_TIMER, 1, 0); }
  std::string folder;
  TK418window* window = nullptr;
};

TEST_F(SchedulerWindowTest, TasksAreLoadedAtStartAndSavedAtExit) {
  TK418SchedulerEvent first = MakeTask(kMonday, 100);
  first.runState = 3;
  first.actions = kTaskProgram;
  std::strcpy(first.appPath, "C:\\Tools\\app.exe");
  TK418SchedulerEvent second = MakeTask(kMonday, 200);
  std::strcpy(second.description, "second");
  WriteTasks(folder + "Scheduler.k4s", {first, second});
  window = new TK418window(device);
  TK418SchedulerList& tasks = window->GetData()->Tasks;
  ASSERT_EQ(tasks.GetCount(), 2);
  EXPECT_EQ(tasks.Get(0)->runState, 0u);
  EXPECT_EQ(tasks.Get(0)->enabled, 1u) << "the program's own file is not asked about";
  EXPECT_TRUE(gBoxes.empty());
  std::strcpy(tasks.Get(1)->description, "renamed");
  delete window;
  window = nullptr;
  const std::vector<unsigned char> saved = ReadAll(folder + "Scheduler.k4s");
  ASSERT_EQ(saved.size(), 1400u);
  TK418SchedulerEvent back;
  std::memcpy(&back, &saved[700], 700);
  EXPECT_STREQ(back.description, "renamed");
  EXPECT_EQ(back.checksum, SchedulerEventChecksum(&back));
}

TEST_F(SchedulerWindowTest, TimerOneRunsTheTickOnTheReceiver) {
  HMODULE wave = LoadLibraryA("vmqwave.dll");
  ASSERT_NE(wave, nullptr);
  gVmqWaveCreateInstance =
      reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
  SetNow(kMonday + 6 * 3600);
  TK418SchedulerEvent plugin = MakeTask(kMonday, 6 * 3600);
  plugin.actions = kTaskPlugin;
  std::strcpy(plugin.pluginName, "Decoder");
  TK418SchedulerEvent audio = MakeTask(kMonday, 6 * 3600);
  audio.actions = kTaskRecord | kTaskPlugin;
  std::strcpy(audio.pluginName, "Logger");
  audio.maxRecordTime = 60;
  audio.frequency = 7100000;
  std::strcpy(audio.fileName, (folder + "rx.wav").c_str());
  WriteTasks(folder + "Scheduler.k4s", {plugin, audio});
  window = new TK418window(device);
  window->GetData()->AudioRecording.RecAction = 1;
  TK418SchedulerList& tasks = window->GetData()->Tasks;
  ASSERT_EQ(tasks.GetCount(), 2);
  Tick();
  EXPECT_EQ(gPlugins, (std::vector<std::string>{"Decoder", "Logger"}));
  EXPECT_EQ(tasks.Get(0)->nextTime, kTaskEnded);
  const TK418SchedulerEvent* recording = tasks.Get(1);
  ASSERT_NE(recording->runState, 0u);
  TK418virtDemod* channel = window->GetPanel()->GetDemod(static_cast<int>(recording->runState) - 1);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(window->GetPanel()->GetActiveRXFrequency(), 7100000u);
  EXPECT_TRUE(channel->GetRecorder()->IsRecording());
  SetNow(kMonday + 6 * 3600 + 30);
  Tick();
  EXPECT_EQ(gPlugins.size(), 2u) << "the plug-in starts once per recording";
  SetNow(kMonday + 6 * 3600 + 61);
  Tick();
  EXPECT_EQ(recording->runState, 0u);
  EXPECT_EQ(recording->nextTime, kTaskEnded);
  EXPECT_FALSE(channel->GetRecorder()->IsRecording());
  // The receiver off: the tick does nothing.
  tasks.Get(1)->nextTime = 0;
  device->SetPower(0);
  Tick();
  EXPECT_EQ(tasks.Get(1)->nextTime, 0u);
  gVmqWaveCreateInstance = nullptr;
}

// While the task list is open it follows the engine: a task's status cell
// is drawn again when its recording starts and when it ends, not only when
// the list is reopened.
TEST_F(SchedulerWindowTest, TheOpenTaskListRedrawsAStatusWhenItsTaskChangesState) {
  HMODULE wave = LoadLibraryA("vmqwave.dll");
  ASSERT_NE(wave, nullptr);
  gVmqWaveCreateInstance =
      reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
  SetNow(kMonday + 6 * 3600);
  TK418SchedulerEvent audio = MakeTask(kMonday, 6 * 3600);
  audio.maxRecordTime = 60;
  audio.frequency = 7100000;
  std::strcpy(audio.fileName, (folder + "rx.wav").c_str());
  WriteTasks(folder + "Scheduler.k4s", {audio});
  window = new TK418window(device);
  window->GetData()->AudioRecording.RecAction = 1;
  window->ShowTaskList();
  CK418SchedulerListDlg* list = window->GetData()->TaskListWindow;
  ASSERT_NE(list, nullptr);
  const TK418SchedulerEvent* task = window->GetData()->Tasks.Get(0);
  ASSERT_NE(task, nullptr);
  HWND h = list->GetHandle();
  // Whether the middle of the first task's status cell waits for a paint.
  auto statusPending = [&] {
    RECT cell;
    list->GetGrid()->CellRect(8, 1, &cell);
    POINT at = {0, 0};
    list->GetGrid()->GetWindowOffset(&at);
    HRGN pending = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(h, pending, FALSE);
    const bool inside = PtInRegion(pending, at.x + (cell.left + cell.right) / 2, at.y + (cell.top + cell.bottom) / 2);
    DeleteObject(pending);
    return inside;
  };
  UpdateWindow(h);
  ASSERT_FALSE(statusPending());
  EXPECT_STREQ(list->CellText(task, 8).GetText(), "Waiting");
  Tick();
  ASSERT_NE(task->runState, 0u);
  EXPECT_TRUE(statusPending()) << "the recording started: " << list->CellText(task, 8).GetText();
  UpdateWindow(h);
  SetNow(kMonday + 6 * 3600 + 61);
  Tick();
  ASSERT_EQ(task->runState, 0u);
  EXPECT_STREQ(list->CellText(task, 8).GetText(), "Ended");
  EXPECT_TRUE(statusPending()) << "the recording ended";
  gVmqWaveCreateInstance = nullptr;
}

TEST_F(SchedulerWindowTest, TheMenuCommandsSaveAndLoadAChosenFile) {
  window = new TK418window(device);
  TK418SchedulerList& tasks = window->GetData()->Tasks;
  TK418SchedulerEvent program = MakeTask(kMonday, 100);
  program.actions = kTaskProgram;
  std::strcpy(program.appPath, "C:\\Tools\\app.exe -now");
  tasks.Insert(new TK418SchedulerEvent(program), ~0u);
  SetFileDialogHook(&AnswerFileDialog);
  gChosenFile = folder + "chosen.k4s";
  window->SaveSchedulerAsCommand();
  EXPECT_EQ(gDialogTitle, "Save Scheduler");
  EXPECT_EQ(ReadAll(gChosenFile).size(), 700u);
  window->ShowTaskList();
  ASSERT_NE(window->GetData()->TaskListWindow, nullptr);
  window->LoadSchedulerCommand();
  EXPECT_EQ(gDialogTitle, "Load scheduler");
  ASSERT_EQ(tasks.GetCount(), 2);
  ASSERT_EQ(gBoxes.size(), 1u) << "a chosen file's program tasks are asked about";
  EXPECT_NE(gBoxes[0].find("C:\\Tools\\app.exe -now"), std::string::npos);
  EXPECT_EQ(tasks.Get(1)->enabled, 0u) << "\"No\" loads them disabled";
  EXPECT_EQ(window->GetData()->TaskListWindow->GetGrid()->GetRowCount(), 3u);
}

TmyString AnswerFolder(HWND, TmyString initial, unsigned, TmyString title) {
  EXPECT_STREQ(title.GetText(), "") << "the folder dialog has no title";
  EXPECT_STREQ(initial.GetText(), "C:\\old\\");
  return "D:\\Recordings";
}

TEST_F(SchedulerWindowTest, TheRecordingDirectoryKeepsATrailingBackslashAndTheListOpensOnce) {
  window = new TK418window(device);
  window->GetData()->SchedulerDirectory = "C:\\old\\";
  SetBrowseFolderHook(&AnswerFolder);
  window->ChooseSchedulerDirectory();
  SetBrowseFolderHook(nullptr);
  EXPECT_STREQ(window->GetData()->SchedulerDirectory.GetText(), "D:\\Recordings\\");
  window->ShowTaskList();
  CK418SchedulerListDlg* list = window->GetData()->TaskListWindow;
  ASSERT_NE(list, nullptr);
  char caption[64] = {};
  GetWindowTextA(list->GetHandle(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Task list");
  window->ShowTaskList();
  EXPECT_EQ(window->GetData()->TaskListWindow, list) << "created once";
  EXPECT_TRUE(IsWindowVisible(list->GetHandle()));
}

TEST_F(SchedulerWindowTest, CloseClosesTheTaskListThenTheMemoryWindowThenTheMainWindow) {
  window = new TK418window(device);
  window->ShowTaskList();
  window->ShowMemoryWindow();
  ASSERT_NE(window->GetData()->TaskListWindow, nullptr);
  ASSERT_NE(window->GetMemoryWindow(), nullptr);
  struct Watch {
    TmyControl* gone = nullptr;
    void Destroyed(TmyControl* sender) { gone = sender; }
  } watch;
  ASSERT_FALSE(window->OnDestroy.IsBound());
  window->OnDestroy.Bind(&Watch::Destroyed, &watch);
  const HWND main = window->GetHandle();
  const HWND list = window->GetData()->TaskListWindow->GetHandle();
  const HWND memory = window->GetMemoryWindow()->GetHandle();
  // Each pass closes one window and asks the main window again; the
  // main window closes on the third.
  std::vector<std::string> closed;
  PostMessageA(main, WM_CLOSE, 0, 0);
  MSG msg;
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_TRUE(PeekMessageA(&msg, main, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << pass;
    DispatchMessageA(&msg);
    // The tool window's own close, posted by that pass.
    while (PeekMessageA(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) && msg.hwnd != main) {
      PeekMessageA(&msg, msg.hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE);
      DispatchMessageA(&msg);
    }
    closed.push_back(std::string(IsWindow(list) ? "" : "list") + (IsWindow(memory) ? "" : "+memory") +
                     (IsWindow(main) ? "" : "+main"));
  }
  EXPECT_EQ(closed, (std::vector<std::string>{"list", "list+memory", "list+memory+main"}));
  EXPECT_EQ(watch.gone, window);
  window = nullptr;  // it deleted itself
}

// Messages the main window posts to itself at start (the box about a kept
// file) delivered, as the message loop would.
void Deliver() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

TEST_F(SchedulerWindowTest, AFileThatDoesNotReadWholeIsSetAsideWholeAndTheUserIsTold) {
  std::vector<unsigned char> random(1500);
  uint32_t seed = 12345;
  for (unsigned char& b : random) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>(seed >> 24);
  }
  struct Case {
    const char* name;
    int damaged;   // the record whose byte changes; -1 none
    int tail;      // bytes after the last whole record
    int loaded;
  } cases[] = {
      {"random bytes", -2, 0, 0},
      {"the second of three records damaged", 1, 0, 2},
      {"a cut record after two", -1, 100, 2},
  };
  const std::string path = folder + "Scheduler.k4s", aside = folder + "Scheduler (damaged).k4s";
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes;
    if (c.damaged == -2) {
      bytes = random;
    } else {
      for (int n = 0; n < 3 - (c.tail ? 1 : 0); ++n) {
        TK418SchedulerEvent task = MakeTask(kMonday, 100 * n);
        task.checksum = SchedulerEventChecksum(&task);
        const auto* p = reinterpret_cast<const unsigned char*>(&task);
        bytes.insert(bytes.end(), p, p + sizeof task);
      }
      if (c.damaged >= 0) bytes[700 * c.damaged + 90] ^= 0x20;
      bytes.insert(bytes.end(), static_cast<size_t>(c.tail), 0x5A);
    }
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
    gBoxes.clear();
    window = new TK418window(device);
    EXPECT_EQ(window->GetData()->Tasks.GetCount(), c.loaded) << c.name;
    Deliver();
    EXPECT_EQ(gBoxes, std::vector<std::string>{FileKeptText(path.c_str(), aside.c_str()).GetText()}) << c.name;
    delete window;
    window = nullptr;
    EXPECT_EQ(ReadAll(aside), bytes) << c.name << ": every byte kept";
    EXPECT_EQ(ReadAll(path).size(), 700u * static_cast<unsigned>(c.loaded)) << c.name << ": what read is saved";
    DeleteFileA(aside.c_str());
  }
  // A whole file is taken as it is, without a word.
  gBoxes.clear();
  window = new TK418window(device);
  Deliver();
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(GetFileAttributesA(aside.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A cut task file that another program reads at the start (without sharing
// its deletion) cannot be set aside: the run keeps it as it is, and tasks
// added meanwhile, which it cannot take, are not dropped without a word.
TEST_F(SchedulerWindowTest, AKeptTaskFileStaysAsItIsAndTasksAddedMeanwhileAreNotDroppedSilently) {
  const std::string path = folder + "Scheduler.k4s";
  std::vector<unsigned char> bytes;
  for (int n = 0; n < 2; ++n) {
    TK418SchedulerEvent task = MakeTask(kMonday, 100 * n);
    task.checksum = SchedulerEventChecksum(&task);
    const auto* p = reinterpret_cast<const unsigned char*>(&task);
    bytes.insert(bytes.end(), p, p + sizeof task);
  }
  bytes.insert(bytes.end(), 100, 0x5A);  // a cut record
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
  struct Case {
    const char* name;
    bool added, changed;
  } cases[] = {{"a task added", true, false}, {"a task changed", false, true}, {"nothing changed", false, false}};
  for (const Case& c : cases) {
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    gBoxes.clear();
    window = new TK418window(device);
    CloseHandle(reader);  // the holder lets go once the start is past
    Deliver();
    EXPECT_EQ(gBoxes, std::vector<std::string>{FileKeptText(path.c_str(), path.c_str()).GetText()}) << c.name;
    TK418SchedulerList& tasks = window->GetData()->Tasks;
    ASSERT_EQ(tasks.GetCount(), 2) << c.name;
    if (c.added) tasks.Insert(new TK418SchedulerEvent(MakeTask(kMonday, 500)), ~0u);
    if (c.changed) std::strcpy(tasks.Get(1)->description, "renamed");
    tasks.Get(0)->runState = 1;  // the engine's own marks are no change of the user's
    gBoxes.clear();
    delete window;
    window = nullptr;
    EXPECT_EQ(ReadAll(path), bytes) << c.name << ": every byte kept";
    EXPECT_EQ(gBoxes, c.added || c.changed ? std::vector<std::string>{"Unable to save the scheduler."}
                                           : std::vector<std::string>{})
        << c.name;
  }
}

bool gQuitWhileBoxUp = false;
int AnswerNoticingQuit(HWND, const char* text, const char*, UINT) {
  gBoxes.push_back(text);
  // A quit message waiting would end a real box's own loop at once.
  MSG msg;
  gQuitWhileBoxUp = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
  return IDOK;
}

TEST_F(SchedulerWindowTest, TheBoxAboutAFailedExitSaveWaitsForItsAnswer) {
  window = new TK418window(device);
  Deliver();
  // A read-only task file: the save at exit fails.
  const std::string blocker = folder + "Scheduler.k4s";
  CloseHandle(CreateFileA(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(SetFileAttributesA(blocker.c_str(), FILE_ATTRIBUTE_READONLY));
  gBoxes.clear();
  gQuitWhileBoxUp = true;
  SetMessageBoxHook(&AnswerNoticingQuit);
  const HWND main = window->GetHandle();
  SendMessageA(main, WM_CLOSE, 0, 0);
  ASSERT_FALSE(IsWindow(main));
  window = nullptr;  // it deleted itself
  EXPECT_EQ(gBoxes, std::vector<std::string>{"Unable to save the scheduler."});
  EXPECT_FALSE(gQuitWhileBoxUp) << "the box ran its loop with no quit waiting";
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the program still ends after the answer";
  SetFileAttributesA(blocker.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
