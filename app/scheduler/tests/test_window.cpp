// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The scheduler in the main window: "Scheduler.k4s" loaded at construction
// (its program tasks not asked about, a file that does not read whole set
// aside and reported) and saved at destruction (a failed save's box waiting
// for its answer), timer 1 running the tick on the receiver panel's channel
// and the plug-in host's link, the menu's file commands through the file
// dialog, and WM_CLOSE closing the task list before the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "demodUnit.h"
#include "k418recorder.h"
#include "k418recorderpanel.h"
#include "k418scheduleredit.h"
#include "k418schedulerlist.h"
#include "k418schedulerreceiver.h"
#include "keptfiles.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "memorywindow.h"
#include "mycontrol.h"
#include "mydatetime.h"
#include "mydateedit.h"
#include "myfile.h"
#include "myintedit.h"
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

void Deliver();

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
    SetOverwriteQuestionHook(nullptr);
    gVmqWaveCreateInstance = nullptr;
    for (const std::string& path : made) DeleteFileA(path.c_str());
    TK418WindowFixture::TearDown();
  }
  void Tick() { SendMessageA(window->GetHandle(), WM_TIMER, 1, 0); }
  void UseWaveLibrary() {
    HMODULE wave = LoadLibraryA("vmqwave.dll");
    ASSERT_NE(wave, nullptr);
    gVmqWaveCreateInstance =
        reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
  }
  // A file of that name in the test's folder, so that a recording asks.
  std::string Existing(const char* name) {
    const std::string path = folder + name;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, "old", 3, &written, nullptr);
    CloseHandle(f);
    made.push_back(path);
    return path;
  }
  TK418SchedulerEvent AudioTask(uint32_t at, const char* file, uint64_t hz) {
    TK418SchedulerEvent task = MakeTask(kMonday, at);
    task.maxRecordTime = 60;
    task.frequency = hz;
    const std::string path = folder + file;
    std::strcpy(task.fileName, path.c_str());
    made.push_back(path);
    return task;
  }
  // A second channel, the first one active.
  void TwoChannels() {
    ASSERT_TRUE(window->GetPanel()->AddChannel(false));
    window->GetPanel()->SetActiveChannel(0);
    Deliver();
    ASSERT_EQ(window->GetData()->ActiveChannel, 0);
  }
  TK418Recorder* ChannelRecorder(int index) { return window->GetPanel()->GetDemod(index)->GetRecorder(); }
  std::string folder;
  std::vector<std::string> made;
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

// What the overwrite question saw while it was open, and what it answers.
struct TOpenQuestion {
  TK418window* window = nullptr;
  std::vector<std::string> files;
  std::vector<uint32_t> secondsTicked;  // timer 1 runs at each while it is open
  std::string statusWhileOpen;
  uint32_t secondRunStateWhileOpen = 99;
  int answer = 0;  // 0 "Yes"
} gQuestion;

int AnswerQuestionLater(HWND, const TmyString&, const TmyString& text) {
  gQuestion.files.push_back(text.GetText());
  if (gQuestion.files.size() == 1) {
    // The box's own loop would run timer 1: the next task falls due.
    for (uint32_t s : gQuestion.secondsTicked) {
      SetNow(kMonday + 6 * 3600 + s);
      SendMessageA(gQuestion.window->GetHandle(), WM_TIMER, 1, 0);
    }
    TK418SchedulerList& tasks = gQuestion.window->GetData()->Tasks;
    if (tasks.GetCount() > 1) {
      gQuestion.statusWhileOpen = tasks.Get(0)->nextTime == kTaskEnded ? "ended" : "planned";
      gQuestion.secondRunStateWhileOpen = tasks.Get(1)->runState;
    }
  }
  return gQuestion.answer;
}

// Two one-time tasks 10 s apart, the first onto a file that exists: the
// second falls due while the first one's question is open. Nothing hangs,
// the first records once "Yes" is answered, the second on a channel of its
// own at the next tick.
TEST_F(SchedulerWindowTest, ATaskFallingDueWhileAnotherOnesQuestionIsOpenWaitsForTheAnswer) {
  UseWaveLibrary();
  SetNow(kMonday + 6 * 3600);
  const std::string first = Existing("first.wav");
  WriteTasks(folder + "Scheduler.k4s",
             {AudioTask(6 * 3600, "first.wav", 7100000), AudioTask(6 * 3600 + 10, "second.wav", 7100000)});
  window = new TK418window(device);
  TwoChannels();
  window->GetData()->AudioRecording.RecAction = 0;
  gQuestion = TOpenQuestion();
  gQuestion.window = window;
  gQuestion.secondsTicked = {10, 15, 20};
  SetOverwriteQuestionHook(&AnswerQuestionLater);
  TK418SchedulerList& tasks = window->GetData()->Tasks;
  Tick();
  ASSERT_EQ(gQuestion.files.size(), 1u) << "one question for one occurrence";
  EXPECT_NE(gQuestion.files[0].find(first), std::string::npos);
  EXPECT_EQ(gQuestion.statusWhileOpen, "planned") << "not taken as stopped by hand";
  EXPECT_EQ(gQuestion.secondRunStateWhileOpen, 0u);
  EXPECT_EQ(tasks.Get(0)->runState, 1u);
  EXPECT_TRUE(ChannelRecorder(0)->IsRecording());
  EXPECT_EQ(std::string(ChannelRecorder(0)->GetFileName().GetText()), first);
  SetNow(kMonday + 6 * 3600 + 21);
  Tick();
  EXPECT_EQ(tasks.Get(0)->runState, 1u) << "the first task's recording goes on";
  EXPECT_EQ(tasks.Get(1)->runState, 2u);
  EXPECT_TRUE(ChannelRecorder(1)->IsRecording());
  // The time limit ends the first as the scheduler's own.
  SetNow(kMonday + 6 * 3600 + 61);
  Tick();
  EXPECT_EQ(tasks.Get(0)->runState, 0u);
  EXPECT_FALSE(ChannelRecorder(0)->IsRecording());
}

// A recording started by hand onto a file that exists: a task that falls
// due while its question is open neither waits on it nor takes its channel.
TEST_F(SchedulerWindowTest, ATaskFallingDueWhileAHandStartedQuestionIsOpenTakesAnotherChannel) {
  UseWaveLibrary();
  SetNow(kMonday + 6 * 3600);
  WriteTasks(folder + "Scheduler.k4s", {AudioTask(6 * 3600 + 10, "second.wav", 7100000)});
  window = new TK418window(device);
  TwoChannels();
  const std::string manual = Existing("manual.wav");
  window->GetData()->AudioRecording.RecAction = 0;
  gQuestion = TOpenQuestion();
  gQuestion.window = window;
  gQuestion.secondsTicked = {10};
  SetOverwriteQuestionHook(&AnswerQuestionLater);
  EXPECT_TRUE(ChannelRecorder(0)->StartRecording(manual.c_str()));
  ASSERT_EQ(gQuestion.files.size(), 1u);
  EXPECT_TRUE(ChannelRecorder(0)->IsRecording());
  EXPECT_EQ(std::string(ChannelRecorder(0)->GetFileName().GetText()), manual);
  TK418SchedulerList& tasks = window->GetData()->Tasks;
  EXPECT_EQ(tasks.Get(0)->runState, 2u) << "the free channel";
  EXPECT_TRUE(ChannelRecorder(1)->IsRecording());
}

std::vector<std::string> gAsked;
int AnswerPluginQuestion(HWND, const char* text, const char*, UINT) {
  gAsked.push_back(text);
  if (gAsked.size() == 1) {
    for (uint32_t s = 5; s <= 20; s += 5) {
      SetNow(kMonday + 6 * 3600 + s);
      SendMessageA(gQuestion.window->GetHandle(), WM_TIMER, 1, 0);
    }
  }
  return IDYES;
}
// A plug-in that asks its user in its start.
void StartAskingPlugin(TK418windowData*, const char* name) {
  gPlugins.push_back(name);
  ShowMessageBox(nullptr, "Start logging?", name, MB_YESNO);
}

// The plug-in's question stays open for 20 s while timer 1 runs: the hourly
// task is advanced once, the one-time task deleted when ended goes once,
// after its start has returned.
TEST_F(SchedulerWindowTest, APluginAskingInItsStartIsStartedOncePerOccurrence) {
  SetNow(kMonday + 6 * 3600);
  TK418SchedulerEvent hourly = MakeTask(kMonday, 6 * 3600);
  hourly.actions = kTaskPlugin;
  hourly.repeat = 1;
  hourly.repeatPeriod = 3600;
  std::strcpy(hourly.pluginName, "Decoder");
  TK418SchedulerEvent once = MakeTask(kMonday, 6 * 3600);
  once.actions = kTaskPlugin;
  once.deleteWhenEnded = 1;
  std::strcpy(once.pluginName, "Logger");
  std::strcpy(once.description, "once");
  WriteTasks(folder + "Scheduler.k4s", {hourly, once});
  window = new TK418window(device);
  gQuestion = TOpenQuestion();
  gQuestion.window = window;
  gAsked.clear();
  TK418SchedulerPluginLink link;
  link.startPlugin = &StartAskingPlugin;
  SetSchedulerPluginLink(&link);
  SetMessageBoxHook(&AnswerPluginQuestion);
  window->ShowTaskList();
  Tick();
  EXPECT_EQ(gPlugins, (std::vector<std::string>{"Decoder", "Logger"}));
  TK418SchedulerList& tasks = window->GetData()->Tasks;
  ASSERT_EQ(tasks.GetCount(), 1) << "the ended one is deleted";
  EXPECT_STREQ(tasks.Get(0)->pluginName, "Decoder");
  EXPECT_EQ(tasks.Get(0)->nextTime, kMonday + 7 * 3600u) << "advanced once";
  EXPECT_EQ(window->GetData()->TaskListWindow->GetGrid()->GetRowCount(), 2u);
}

// A DDC task and an audio task due in the same tick: the DDC recording
// holds the DDC at its frequency from its start, so the audio task, which
// the DDC cannot reach, waits.
TEST_F(SchedulerWindowTest, ADDCRecordingHoldsItsFrequencyAgainstATaskOfTheSameTick) {
  UseWaveLibrary();
  SetNow(kMonday + 6 * 3600);
  TK418SchedulerEvent ddc = AudioTask(6 * 3600, "wide.rxw", 7000000);
  ddc.modeIndex = -1;
  ddc.bandwidth = 0;
  WriteTasks(folder + "Scheduler.k4s", {ddc, AudioTask(6 * 3600, "narrow.wav", 10000000)});
  window = new TK418window(device);
  window->GetData()->DDCRecording.RecAction = 1;
  window->GetData()->AudioRecording.RecAction = 1;
  Tick();
  TK418SchedulerList& tasks = window->GetData()->Tasks;
  ASSERT_NE(tasks.Get(0)->runState, 0u);
  EXPECT_TRUE(window->GetPanel()->GetRecorder()->IsRecording());
  EXPECT_EQ(window->GetData()->DDCFrequency, 7000000u);
  EXPECT_EQ(tasks.Get(1)->runState, 0u) << "the audio task waits";
  EXPECT_FALSE(ChannelRecorder(0)->IsRecording());
}

// A channel that plays a file is never taken: the task records the
// station on another channel.
TEST_F(SchedulerWindowTest, ATaskNeverTakesAChannelThatPlaysAFile) {
  UseWaveLibrary();
  SetNow(kMonday + 6 * 3600);
  WriteTasks(folder + "Scheduler.k4s", {AudioTask(6 * 3600, "station.wav", 7100000)});
  window = new TK418window(device);
  TwoChannels();
  TK418windowData* state = window->GetData();
  state->AudioRecording.RecAction = 1;
  state->AudioRecording.LoopPlayback = 1;
  // A tone of its own to play on the first channel.
  const std::string tone = folder + "tone.wav";
  made.push_back(tone);
  {
    TK418Recorder maker(state, &state->AudioRecording, TK418Recorder::kAudio);
    maker.SetFormat(48000, 32, 2);
    ASSERT_TRUE(maker.StartRecording(tone.c_str()));
    std::vector<float> samples(4800);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 24) % 2 ? 0.5f : -0.5f;
    maker.WriteSamples(samples.data(), 4800);
    maker.StopRecording();
  }
  ASSERT_TRUE(ChannelRecorder(0)->StartPlayback(tone.c_str()));
  Tick();
  const TK418SchedulerEvent* task = state->Tasks.Get(0);
  EXPECT_EQ(task->runState, 2u);
  EXPECT_TRUE(ChannelRecorder(0)->IsPlaying());
  EXPECT_FALSE(ChannelRecorder(0)->IsRecording());
  EXPECT_TRUE(ChannelRecorder(1)->IsRecording());
  ChannelRecorder(0)->StopPlayback();
}

int AnswerYes(HWND, const TmyString&, const TmyString& text) {
  gQuestion.files.push_back(text.GetText());
  return 0;
}

// The engine puts the task on the second channel (the first is locked) and
// makes it active; its question comes up as it would on the first.
TEST_F(SchedulerWindowTest, ATaskOnAnotherChannelThanTheActiveOneAsksAboutItsFile) {
  UseWaveLibrary();
  SetNow(kMonday + 6 * 3600);
  window = new TK418window(device);
  TwoChannels();
  TK418virtDemod* first = window->GetPanel()->GetDemod(0);
  first->GetSettings()->Locked = 1;
  const std::string file = Existing("taken.wav");
  window->GetData()->Tasks.Insert(
      new TK418SchedulerEvent(AudioTask(6 * 3600, "taken.wav", static_cast<uint64_t>(first->GetSettings()->Freq))),
      ~0u);
  window->GetData()->AudioRecording.RecAction = 0;
  gQuestion = TOpenQuestion();
  SetOverwriteQuestionHook(&AnswerYes);
  Tick();
  ASSERT_EQ(gQuestion.files.size(), 1u);
  EXPECT_NE(gQuestion.files[0].find(file), std::string::npos);
  EXPECT_EQ(window->GetData()->Tasks.Get(0)->runState, 2u);
  EXPECT_TRUE(ChannelRecorder(1)->IsRecording());
  first->GetSettings()->Locked = 0;
}

// A task's squelch holds only while its recording runs: afterwards the
// channel has its own squelch again, off or on.
TEST_F(SchedulerWindowTest, ATasksSquelchEndsWithItsRecording) {
  UseWaveLibrary();
  struct Case {
    const char* name;
    int32_t on;
    uint32_t flags;
    uint32_t noise;
  } cases[] = {{"the channel's squelch was off", 0, 1, 0}, {"it was on, by noise", 1, 2, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetNow(kMonday + 6 * 3600);
    TK418SchedulerEvent task = AudioTask(6 * 3600, "squelched.wav", 7100000);
    task.squelchFlags = 1;
    task.levelSquelch = -50;
    WriteTasks(folder + "Scheduler.k4s", {task});
    window = new TK418window(device);
    window->GetData()->AudioRecording.RecAction = 1;
    TK418DemodSettings* s = window->GetPanel()->GetDemod(0)->GetSettings();
    s->SquelchValid = c.on;
    s->SquelchFlags = c.flags;
    s->NSquelch = c.noise;
    Tick();
    ASSERT_EQ(window->GetData()->Tasks.Get(0)->runState, 1u);
    EXPECT_EQ(s->SquelchValid, 1);
    EXPECT_EQ(s->SquelchFlags, 1u);
    EXPECT_EQ(s->LSquelch, -50);
    SetNow(kMonday + 6 * 3600 + 61);
    Tick();
    ASSERT_EQ(window->GetData()->Tasks.Get(0)->runState, 0u);
    EXPECT_EQ(s->SquelchValid, c.on);
    EXPECT_EQ(s->SquelchFlags, c.flags);
    EXPECT_EQ(s->NSquelch, c.noise);
    delete window;
    window = nullptr;
  }
}

int AcceptEditor(TmyComponent*) { return CK418SchedulerDlg::kResultOK; }

// A task added from the list takes the channel's squelch kinds only while
// that channel's squelch is on.
TEST_F(SchedulerWindowTest, ANewTaskTakesTheSquelchKindsOnlyWhenTheChannelsSquelchIsOn) {
  window = new TK418window(device);
  window->ShowTaskList();
  CK418SchedulerListDlg* list = window->GetData()->TaskListWindow;
  ASSERT_NE(list, nullptr);
  TK418DemodSettings* s = window->GetPanel()->GetDemod(-1)->GetSettings();
  SetSchedulerModalHook(&AcceptEditor);
  for (int32_t on : {0, 1}) {
    s->SquelchValid = on;
    s->SquelchFlags = 0x101;
    list->AddTask(nullptr);
  }
  SetSchedulerModalHook(nullptr);
  TK418SchedulerList& tasks = window->GetData()->Tasks;
  ASSERT_EQ(tasks.GetCount(), 2);
  uint32_t kinds[2] = {tasks.Get(0)->squelchFlags, tasks.Get(1)->squelchFlags};
  std::sort(kinds, kinds + 2);
  EXPECT_EQ(kinds[0], 0u) << "squelch off: no kinds";
  EXPECT_EQ(kinds[1], 0x101u);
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

// The task editor over the main window (and the task list) are drawn in the
// main window's font, in which the editor's start time and squelch level
// show whole (the system font
// that a window without a font leaves cut both at their left edge).
TEST_F(SchedulerWindowTest, TheTaskEditorTakesTheMainWindowsFontAndShowsItsFieldsWhole) {
  window = new TK418window(device);
  auto* editor = new CK418SchedulerDlg("Edit task", window->GetHandle(), window->GetData(), -1, -1);
  EXPECT_EQ(editor->GetFont(), window->GetFont());
  EXPECT_NE(editor->GetFont(), nullptr);
  auto* list = new CK418SchedulerListDlg("Tasks", window->GetData(), 10, 10);
  EXPECT_EQ(list->GetFont(), window->GetFont()) << "the task list, too";
  delete list;
  TK418SchedulerEvent task = MakeTask(kMonday, 19 * 3600 + 46 * 60 + 38);
  task.actions = kTaskRecord;
  task.squelchFlags = 1;
  task.levelSquelch = -50;
  editor->SetData(&task);
  editor->SetVisible(true);
  // Twice: a unit measured while painting places the text at the next paint.
  for (int i = 0; i < 2; ++i) {
    RedrawWindow(editor->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    MSG m;
    while (PeekMessageA(&m, editor->GetHandle(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  for (Tmy_Edit* edit : {static_cast<Tmy_Edit*>(editor->StartTimeEdit), static_cast<Tmy_Edit*>(editor->SquelchEdits[0])}) {
    SCOPED_TRACE(edit->GetText().GetText());
    RECT area;
    edit->GetTextArea(&area);
    EXPECT_LE(edit->GetTextExtentSize().cx, area.right - area.left - 2);
    EXPECT_GE(edit->GetTextOrigin().x, area.left + 1);
  }
  EXPECT_STREQ(editor->StartTimeEdit->GetText().GetText(), "19 : 46 : 38");
  EXPECT_STREQ(editor->SquelchEdits[0]->GetText().GetText(), "-50");
  delete editor;
}

}  // namespace
