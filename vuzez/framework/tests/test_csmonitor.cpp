// HALVEX_GUI_TEST: real windows on the shared desktop.
// The critical-section monitor and the thread dump: the lock list and thread
// lines in their formats, the dump on Shift+Ctrl+Alt and on a stalled
// heartbeat (once per heartbeat), and the heartbeat that every message loop
// stamps with the tick count of the input seam.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "modalguard.h"
#include "myapplication.h"
#include "mycomponent.h"
#include "mycsmonitor.h"
#include "myinput.h"

namespace {

// What the library writes to the debugger output, from any thread; an event
// fires when a line containing the awaited text arrives.
class SharedCapture {
public:
  SharedCapture() : arrived(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    SetDebugOutputSink(&SharedCapture::Sink, this);
  }
  ~SharedCapture() {
    SetDebugOutputSink(nullptr, nullptr);
    CloseHandle(arrived);
  }
  SharedCapture(const SharedCapture&) = delete;
  SharedCapture& operator=(const SharedCapture&) = delete;

  // Waits (at most 10 s) until `count` lines containing the text are in.
  bool WaitFor(const std::string& text, int count = 1) {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(lock);
        if (Count(text) >= count) return true;
        awaited = text;
        ResetEvent(arrived);
      }
      if (WaitForSingleObject(arrived, 10000) != WAIT_OBJECT_0) return false;
    }
  }
  int CountOf(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    return Count(text);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(lock);
    return lines;
  }
  std::vector<DWORD> Writers() {
    std::lock_guard<std::mutex> hold(lock);
    return writers;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    lines.clear();
    writers.clear();
  }

private:
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos;
    return n;
  }
  static void Sink(void* self, const char* text, unsigned length) {
    SharedCapture* c = static_cast<SharedCapture*>(self);
    std::lock_guard<std::mutex> hold(c->lock);
    c->lines.emplace_back(text, length);
    c->writers.push_back(GetCurrentThreadId());
    if (!c->awaited.empty() && c->lines.back().find(c->awaited) != std::string::npos) SetEvent(c->arrived);
  }

  std::mutex lock;
  std::vector<std::string> lines;
  std::vector<DWORD> writers;  // the thread that wrote each line
  std::string awaited;
  HANDLE arrived;
};

// Tick count and modifier keys as the test sets them. Every pass of the
// monitor thread reads the three keys once, so the key reads count its
// passes.
struct Clock {
  static inline std::atomic<DWORD> now{100000};
  static inline std::atomic<bool> keysDown{false};
  static inline std::atomic<int> keyReads{0};
  static inline HANDLE passed = nullptr;
  static inline std::atomic<int> awaitedReads{0};

  Clock() {
    now = 100000;
    keysDown = false;
    keyReads = 0;
    awaitedReads = 0;
    passed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    TmyInputSeam seam = {};
    seam.tickCount = [] { return now.load(); };
    seam.asyncKeyState = [](int key) -> SHORT {
      const bool modifier = key == VK_MENU || key == VK_SHIFT || key == VK_CONTROL;
      const SHORT state = keysDown && modifier ? SHORT(0x8000) : SHORT(0);
      if (++keyReads >= awaitedReads && awaitedReads) SetEvent(passed);
      return state;
    };
    SetInputSeam(&seam);
    // As switching the monitor on does; and a fresh heartbeat, so that no
    // stall is left over from before.
    gApplication.SetTickSource(&InputTickCount);
    gApplication.Beat();
  }
  ~Clock() {
    SetInputSeam(nullptr);
    CloseHandle(passed);
  }
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // Waits until the monitor thread has finished `n` more passes.
  static bool WaitPasses(int n) {
    ResetEvent(passed);
    awaitedReads = keyReads + 3 * n;
    const bool done = WaitForSingleObject(passed, 10000) == WAIT_OBJECT_0;
    awaitedReads = 0;
    return done;
  }
};

// Switches the debug traces on for the monitor that a test builds.
struct DebugRun {
  DebugRun() : saved(gDebugFlags) { gDebugFlags = 1; }
  ~DebugRun() {
    gApplication.SetCSMonitor(false, 0);
    gDebugFlags = saved;
  }
  unsigned saved;
};

std::string Hex(unsigned value) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", value);
  return b;
}

std::string Hex8(const void* p) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", unsigned(uintptr_t(p)));
  return b;
}

// A thread that holds a lock (twice) until it is released.
struct Holder {
  TmyCriticalSection* section;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = nullptr;
  DWORD id = 0;

  explicit Holder(TmyCriticalSection* s) : section(s) {
    thread = CreateThread(nullptr, 0, &Holder::Run, this, 0, &id);
    EXPECT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
  }
  ~Holder() {
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "the holder was left suspended";
    CloseHandle(thread);
    CloseHandle(ready);
    CloseHandle(release);
  }
  static DWORD WINAPI Run(void* p) {
    Holder* h = static_cast<Holder*>(p);
    if (h->section) {
      h->section->Enter();
      h->section->Enter();
    }
    SetEvent(h->ready);
    WaitForSingleObject(h->release, 20000);
    if (h->section) {
      h->section->Leave();
      h->section->Leave();
    }
    return 0;
  }
};

bool gExpired = false;
void CALLBACK Expire(HWND, UINT, UINT_PTR, DWORD) { gExpired = true; }

int IndexOf(const std::vector<std::string>& lines, const std::string& text) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return int(i);
  return -1;
}

}  // namespace

TEST(CriticalSectionMonitor, ListsTheLocksBuiltWhileItLivesWithOwnerCountsAndName) {
  DebugRun run;
  TmyCriticalSection before("Before");
  gApplication.SetCSMonitor(true, 600000);
  TmyCriticalSectionsMonitor* monitor = gApplication.GetCSMonitor();
  ASSERT_NE(monitor, nullptr);
  gApplication.SetCSMonitor(true, 1000);
  EXPECT_EQ(gApplication.GetCSMonitor(), monitor) << "a second switch-on keeps the running monitor";
  EXPECT_EQ(monitor->GetTypeId(), 35);

  auto* gone = new TmyCriticalSection("Gone");
  TmyCriticalSection alpha("Alpha");
  TmyCriticalSection unnamed;
  TmyCriticalSection held("Held");
  delete gone;
  EXPECT_FALSE(monitor->Remove(&before)) << "built before the monitor";
  Holder holder(&held);

  SharedCapture capture;
  monitor->Dump();
  const std::vector<std::string> lines = capture.Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "\r\nCS list follows:\r\n");
  const CRITICAL_SECTION* free = alpha.GetSystemLock();
  const CRITICAL_SECTION* owned = held.GetSystemLock();
  char expected[3][256];
  std::snprintf(expected[0], 256, "CS#    0:\towning threadID=0,\tlock=%d,\trecurs=0,\tAlpha\r\n", int(free->LockCount));
  std::snprintf(expected[1], 256, "CS#    1:\towning threadID=0,\tlock=%d,\trecurs=0,\t\r\n",
                int(unnamed.GetSystemLock()->LockCount));
  std::snprintf(expected[2], 256, "CS#    2:\towning threadID=%x,\tlock=%d,\trecurs=2,\tHeld\r\n", unsigned(holder.id),
                int(owned->LockCount));
  EXPECT_EQ(lines[1], expected[0]);
  EXPECT_EQ(lines[2], expected[1]) << "no name: an empty text";
  EXPECT_EQ(lines[3], expected[2]);
  EXPECT_EQ(lines[4], "\r\nThreads dump follows:\r\n") << "the locks, then the threads";
  EXPECT_EQ(IndexOf(lines, "Before"), -1);
  EXPECT_EQ(IndexOf(lines, "Gone"), -1) << "a destroyed lock leaves the list";

  gApplication.SetCSMonitor(false, 0);
  EXPECT_EQ(gApplication.GetCSMonitor(), nullptr);
  // The sections outlive the monitor and still work.
  SetEvent(holder.release);
  ASSERT_EQ(WaitForSingleObject(holder.thread, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(TryEnterCriticalSection(held.GetSystemLock()));
  LeaveCriticalSection(held.GetSystemLock());
  alpha.Enter();
  alpha.Leave();
}

TEST(ThreadDump, WritesOneLinePerThreadWithTheCallerMarkedAndResumesTheOthers) {
  Holder other(nullptr);
  SharedCapture capture;
  DumpThreads();
  const std::vector<std::string> lines = capture.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "\r\nThreads dump follows:\r\n");
  EXPECT_EQ(lines.back(), "\r\n-------------Thread dump ended-------------\r\n\r\n");

  const std::string self = " *" + Hex(GetCurrentThreadId()) + ": ";
  const std::string worker = "  " + Hex(other.id) + ": ";
  // id, input/output state, the two shares in percent, then the frames
  // joined by "->", each "[module\tbase+offset...]" or, in the module of
  // the frame before it, "[offset...]".
  const std::regex shape("( \\*|  )[0-9a-f]+: (IO |   )CPU:[0-9]+\\+[0-9]+%\t(\\[[^\\]]*\\](->\\[[^\\]]*\\])*)?\r\n");
  int marked = 0;
  std::string selfLine, workerLine;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    if (line.compare(0, 2, " *") == 0) ++marked;
    if (line.compare(0, self.size(), self) == 0) selfLine = line;
    if (line.compare(0, worker.size(), worker) == 0) workerLine = line;
  }
  EXPECT_EQ(marked, 1);
  ASSERT_FALSE(selfLine.empty());
  ASSERT_FALSE(workerLine.empty());
  EXPECT_NE(workerLine.find("   CPU:"), std::string::npos) << "no input or output pending";
  // The caller's own frames: the test program with its module named once
  // and then left out for the frames that follow in it.
  EXPECT_NE(selfLine.find("[vuzez_csmonitor.exe\t0x"), std::string::npos) << selfLine;
  EXPECT_NE(selfLine.find("]->[0x"), std::string::npos) << selfLine;
  EXPECT_EQ(selfLine.find("->\r\n"), std::string::npos);
  // The other thread runs again: it is not left suspended.
  EXPECT_EQ(SuspendThread(other.thread), 0u);
  ResumeThread(other.thread);
}

TEST(CriticalSectionMonitor, ShiftCtrlAndAltHeldTogetherDumpFromTheMonitorThread) {
  Clock clock;
  DebugRun run;
  SharedCapture capture;
  gApplication.SetCSMonitor(true, 40);
  TmyCriticalSectionsMonitor* monitor = gApplication.GetCSMonitor();
  TmyCriticalSection named("Watched lock");
  ASSERT_TRUE(Clock::WaitPasses(2));
  EXPECT_EQ(capture.CountOf("CS list follows"), 0) << "no keys, no stall: nothing written";

  Clock::keysDown = true;
  ASSERT_TRUE(capture.WaitFor("Thread dump ended"));
  Clock::keysDown = false;
  const std::vector<std::string> lines = capture.Lines();
  const std::vector<DWORD> writers = capture.Writers();
  const int trace = IndexOf(lines, "CS monitor: Shifts pressed");
  ASSERT_GE(trace, 0);
  EXPECT_LT(trace, IndexOf(lines, "CS list follows"));
  EXPECT_GE(IndexOf(lines, "Watched lock"), 0);
  const DWORD monitorThread = writers[size_t(trace)];
  EXPECT_NE(monitorThread, GetCurrentThreadId());
  EXPECT_GE(IndexOf(lines, " *" + Hex(monitorThread) + ": "), 0) << "the monitor's own thread is the caller";
  EXPECT_GE(IndexOf(lines, "  " + Hex(GetCurrentThreadId()) + ": "), 0);

  capture.Clear();
  gApplication.SetCSMonitor(false, 0);
  EXPECT_GE(IndexOf(capture.Lines(), "CS stop event signaled in thread " + Hex8(monitor) + "!"), 0);
}

TEST(CriticalSectionMonitor, AStalledLoopIsReportedOncePerHeartbeat) {
  Clock clock;
  DebugRun run;
  SharedCapture capture;
  gApplication.SetCSMonitor(true, 40);
  gApplication.ProcessMessages();
  ASSERT_EQ(gApplication.GetHeartbeat(), 100000u);
  ASSERT_TRUE(Clock::WaitPasses(2));
  Clock::now = 100040;
  ASSERT_TRUE(Clock::WaitPasses(2));
  EXPECT_EQ(capture.CountOf("Deadlock detected"), 0) << "exactly the time-out is no stall yet";

  Clock::now = 100041;
  ASSERT_TRUE(capture.WaitFor("Thread dump ended"));
  ASSERT_TRUE(Clock::WaitPasses(3));
  EXPECT_EQ(capture.CountOf("CS monitor: Deadlock detected"), 1) << "one report for one heartbeat";
  EXPECT_EQ(capture.CountOf("CS list follows"), 1);

  gApplication.ProcessMessages();  // the loop takes messages again, and stalls again
  EXPECT_EQ(gApplication.GetHeartbeat(), 100041u);
  Clock::now = 100100;
  ASSERT_TRUE(capture.WaitFor("CS monitor: Deadlock detected", 2));
  ASSERT_TRUE(Clock::WaitPasses(2));
  EXPECT_EQ(capture.CountOf("CS monitor: Deadlock detected"), 2);
}

TEST(Heartbeat, EveryMessageLoopStampsTheTickCountOfTheInputSeam) {
  Clock clock;
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 10, 10, 100, 80, nullptr);
  Clock::now = 5000;
  gApplication.ProcessMessages();
  EXPECT_EQ(gApplication.GetHeartbeat(), 5000u) << "ProcessMessages";

  Clock::now = 6000;
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
  PostQuitMessage(0);
  EXPECT_EQ(gApplication.Run(), 0);
  EXPECT_EQ(gApplication.GetHeartbeat(), 6000u) << "Run";

  Clock::now = 7000;
  TScripted dialog(WS_POPUP, 20, 20, 80, 60, window.GetHandle());
  ModalGuard guard(&dialog);
  dialog.Post([](TScripted* self, void*) { self->EndModal(3); }, nullptr);
  EXPECT_EQ(dialog.ShowModal(nullptr), 3);
  EXPECT_EQ(gApplication.GetHeartbeat(), 7000u) << "ModalLoop";
}

TEST(Heartbeat, AnIdleInterfaceKeepsBeatingWhileTheMonitorRuns) {
  Clock clock;
  DebugRun run;
  gApplication.ProcessMessages();
  gApplication.SetCSMonitor(true, 40);
  Clock::now = 123456;
  // Only the monitor's heartbeat timer wakes this plain loop.
  gExpired = false;
  const UINT_PTR limit = SetTimer(nullptr, 0, 10000, &Expire);
  MSG msg;
  while (gApplication.GetHeartbeat() != 123456u && !gExpired && GetMessageA(&msg, nullptr, 0, 0) > 0)
    DispatchMessageA(&msg);
  KillTimer(nullptr, limit);
  EXPECT_FALSE(gExpired) << "no heartbeat within 10 s";
  EXPECT_EQ(gApplication.GetHeartbeat(), 123456u);
}
