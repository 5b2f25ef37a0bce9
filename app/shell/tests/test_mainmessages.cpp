// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main window's messages: plug-in notifications batched into one
// message, the remote-update count, closing while busy, refused records,
// the minimum tracking size, the title refresh, the end of a playback with
// no channel to stop, and the menu-bar clock found by its pixels at the
// bar's right end.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "k418schedulerevent.h"
#include "mainUnit.h"
#include "myapplication.h"
#include "mainclock.h"
#include "mycontrol.h"
#include "mydatetime.h"
#include "windowfixture.h"

namespace {

struct TNotifications {
  std::vector<std::pair<uint32_t, int32_t>> seen;
  void Record(uint32_t code, int32_t a, int32_t, void*) { seen.push_back({code, a}); }
};

int64_t gClockNow;

class MainMessagesTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxmsg", false);
    StartWithoutChannels();
    TK418ClockSeam seam;
    seam.tickCount = [] { return DWORD(1000); };
    seam.now = [](bool) { return gClockNow; };
    seam.processTimes = [](int64_t* kernel, int64_t* user) {
      *kernel = *user = 0;
      return TRUE;
    };
    SYSTEMTIME st = {2026, 3, 0, 14, 13, 5, 9, 0};
    TmyDateTime t(0);
    t.FromSystemTime(st);
    gClockNow = t.GetValue();
    SetMainClockSeam(&seam);
    window = new TK418window(device);
  }
  void TearDown() override {
    delete window;
    SetMainClockSeam(nullptr);
    TK418WindowFixture::TearDown();
  }
  int Pending(UINT message) {
    MSG msg;
    int n = 0;
    while (PeekMessageA(&msg, window->GetHandle(), message, message, PM_REMOVE)) {
      ++n;
      DispatchMessageA(&msg);
    }
    return n;
  }
  TK418window* window = nullptr;
};

TEST_F(MainMessagesTest, TwoQueuedBitsGiveOneMessageAndTwoNotificationsInOrder) {
  // The settings load's front end queues its own batch first.
  Pending(2025);
  TNotifications log;
  window->OnPluginNotify.Bind(&TNotifications::Record, &log);
  window->QueueNotification(2);
  window->QueueNotification(1);
  window->QueueNotification(2);
  EXPECT_EQ(Pending(2025), 1) << "only the caller that found the word empty posts";
  ASSERT_EQ(log.seen.size(), 2u);
  EXPECT_EQ(log.seen[0], std::make_pair(uint32_t(0x0E30), 1));
  EXPECT_EQ(log.seen[1], std::make_pair(uint32_t(0x0E30), 2));
  window->QueueNotification(1);
  EXPECT_EQ(Pending(2025), 1) << "the next batch posts again";
  EXPECT_EQ(log.seen.size(), 3u);
}

TEST_F(MainMessagesTest, RemoteUpdatesCountUpAndDown) {
  window->BeginRemoteUpdate();
  window->BeginRemoteUpdate();
  window->EndRemoteUpdate();
  EXPECT_EQ(Pending(2026), 3);
  EXPECT_EQ(window->GetRemoteUpdateCount(), 1);
  SendMessageA(window->GetHandle(), 2026, 0, 0);
  EXPECT_EQ(window->GetRemoteUpdateCount(), 0);
}

TEST_F(MainMessagesTest, ABusyWindowStaysOpenOnClose) {
  window->SetBusyCount(1);
  EXPECT_EQ(SendMessageA(window->GetHandle(), WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window->GetHandle()));
  EXPECT_TRUE(window->IsClosing());
  window->SetBusyCount(0);
}

TEST_F(MainMessagesTest, RecordsOfTheWrongSizeAreRefused) {
  std::vector<char> bytes(5216, 0);
  const struct {
    ULONG_PTR code;
    DWORD size;
  } cases[] = {{1037, 5199}, {1037, 5201}, {4, 5215}, {7, 5217}, {4, 5216}};
  for (const auto& c : cases) {
    COPYDATASTRUCT record = {c.code, c.size, bytes.data()};
    EXPECT_EQ(SendMessageA(window->GetHandle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), 0)
        << c.code << " " << c.size;
  }
}

TEST_F(MainMessagesTest, TheMinimumTrackingSizeBoundsTheWindow) {
  MINMAXINFO info = {};
  SendMessageA(window->GetHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 2 * GetSystemMetrics(SM_CXFRAME) + 1024);
  EXPECT_EQ(info.ptMinTrackSize.y, 500);
  SetWindowPos(window->GetHandle(), nullptr, 0, 0, 600, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(window->GetHandle(), &r);
  EXPECT_EQ(r.right - r.left, info.ptMinTrackSize.x) << "the system keeps the window at least that large";
  EXPECT_EQ(r.bottom - r.top, 500);
}

TEST_F(MainMessagesTest, TheTitleNamesTheReceiverAndRestartsItsStream) {
  // The constructor posted the first one: the title is set once the loop runs.
  char title[64] = {};
  GetWindowTextA(window->GetHandle(), title, sizeof title);
  EXPECT_STREQ(title, "VQ-Halvex");
  Pending(1024 + 40);
  GetWindowTextA(window->GetHandle(), title, sizeof title);
  EXPECT_STREQ(title, "VQ-Halvex - #WIDE0032");
  SetWindowTextA(window->GetHandle(), "VQ-Halvex");
  ClearDoubleCalls();
  PostMessageA(window->GetHandle(), 1024 + 40, 0, 0);
  Pending(1024 + 40);
  GetWindowTextA(window->GetHandle(), title, sizeof title);
  EXPECT_STREQ(title, "VQ-Halvex - #WIDE0032");
  EXPECT_EQ(DoubleCalls(), (std::vector<std::string>{"GetDeviceInfo", "StartIF 50"}));
  EXPECT_EQ(window->GetData()->DeviceInfo.ChannelCount, 20u) << "32 reported channels held at 20";
}

std::vector<std::string> gTraceLines;
void CaptureTrace(void*, const char* text, unsigned length) { gTraceLines.emplace_back(text, length); }

TEST_F(MainMessagesTest, AStreamEndWithoutItsChannelOnlyTracesTheDDCStop) {
  // The panel's placeholder holds no recorder and no channel: wparam 0
  // traces the DDC stop, a channel's position (1 to 3) finds no channel and
  // anything beyond is no position at all; none of them reaches the device.
  const WPARAM ends[] = {0, 1, 2, 3, 4, 200, static_cast<WPARAM>(-1)};
  window->traceFlags = 1;
  SetDebugOutputSink(&CaptureTrace, nullptr);
  for (WPARAM end : ends) {
    gTraceLines.clear();
    ClearDoubleCalls();
    PostMessageA(window->GetHandle(), 1024 + 35, end, 0);
    EXPECT_EQ(Pending(1024 + 35), 1);
    int stops = 0;
    for (const std::string& line : gTraceLines) stops += line.find("Stopping DDC") != std::string::npos;
    EXPECT_EQ(stops, end == 0 ? 1 : 0) << "wparam " << end;
    EXPECT_EQ(DoubleCalls(), std::vector<std::string>{}) << "wparam " << end;
  }
  SetDebugOutputSink(nullptr, nullptr);
  window->traceFlags = 0;
}

// The clock's leftmost and rightmost dark columns in the bar, drawn on
// white into a copy of the window's area; -1 when nothing was drawn.
bool IsDark(COLORREF c) { return GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128; }

void ClockColumns(TK418window* window, RECT* bar, int* left, int* right) {
  *left = *right = -1;
  MENUBARINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMenuBarInfo(window->GetHandle(), OBJID_MENU, 0, &info)) return;
  RECT w;
  GetWindowRect(window->GetHandle(), &w);
  *bar = info.rcBar;
  OffsetRect(bar, -w.left, -w.top);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w.right - w.left, w.bottom - w.top);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all = {0, 0, w.right - w.left, w.bottom - w.top};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  window->DrawClock(dc);
  for (int x = bar->left; x < bar->right; ++x)
    for (int y = bar->top; y < bar->bottom; ++y)
      if (IsDark(GetPixel(dc, x, y))) {
        if (*left < 0) *left = x;
        *right = x;
        break;
      }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(MainMessagesTest, TheClockSitsAtTheBarsRightEndInItsFormats) {
  TK418windowData* data = window->GetData();
  EXPECT_EQ(std::string(window->FormatDateTime(gClockNow).GetText()).substr(
                window->FormatDateTime(gClockNow).GetLength() - 8),
            "13:05:09");
  data->Time12 = 1;
  const std::string twelve = window->FormatDateTime(gClockNow).GetText();
  EXPECT_NE(twelve.find("01:05:09"), std::string::npos) << twelve;
  data->UTC = 1;
  const std::string utc = window->FormatDateTime(gClockNow).GetText();
  EXPECT_EQ(utc.substr(utc.size() - 6), " (UTC)");

  RECT bar;
  struct Format {
    int utc, time12;
  } formats[] = {{0, 0}, {0, 1}, {1, 1}};
  int lefts[3];
  for (int i = 0; i < 3; ++i) {
    data->UTC = formats[i].utc;
    data->Time12 = formats[i].time12;
    int right;
    ClockColumns(window, &bar, &lefts[i], &right);
    ASSERT_GT(lefts[i], bar.left) << "drawn inside the bar";
    EXPECT_GT(lefts[i], bar.right - 16 - 400) << "at the bar's right end";
    EXPECT_LT(right, bar.right - 16) << "16 pixels from the end";
    EXPECT_GT(right, bar.right - 16 - 12) << "right-aligned";
  }
  EXPECT_LT(lefts[1], lefts[0]) << "the 12-hour text is longer";
  EXPECT_LT(lefts[2], lefts[1]) << "\" (UTC)\" follows";
}

// The program's hidden top-level windows on a first start (three channels)
// with the pointer once over the window. A script closing the program sends
// each of them a close: none goes, each asks the main window instead.
class MainHiddenWindowsTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxhidden", false);
    window = new TK418window(device);
    gApplication.TrackHover(window);
  }
  void TearDown() override {
    gApplication.UntrackHover(window);
    delete window;
    TK418WindowFixture::TearDown();
  }
  static BOOL CALLBACK Collect(HWND w, LPARAM lParam) {
    auto* test = reinterpret_cast<MainHiddenWindowsTest*>(lParam);
    // The program's own (the system's IME window of the thread is not).
    if (w != test->window->GetHandle() && !IsWindowVisible(w) && TmyControl::FromHandle(w)) test->hidden.push_back(w);
    return TRUE;
  }
  TK418window* window = nullptr;
  std::vector<HWND> hidden;
};

TEST_F(MainHiddenWindowsTest, EveryHiddenWindowHandsACloseToTheMainWindow) {
  EnumThreadWindows(GetCurrentThreadId(), &MainHiddenWindowsTest::Collect, reinterpret_cast<LPARAM>(this));
  ASSERT_GE(hidden.size(), 4u) << "the channels' windows and the hover monitor at least";
  const HWND main = window->GetHandle();
  for (HWND w : hidden) {
    char caption[64] = {};
    GetWindowTextA(w, caption, sizeof caption);
    SCOPED_TRACE(std::string(typeid(*TmyControl::FromHandle(w)).name()) + " \"" + caption + "\"");
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(w)) << "its owner still uses it";
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, main, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "the main window is asked to close";
  }
  EXPECT_TRUE(IsWindow(main));
}

// The question of File > Load scheduler about a chosen file's program tasks
// (a system box): a close the box's loop meets waits for the load to end.
HWND gClosedDuringBox = nullptr;
bool gWindowAfterBoxLoop = false;
int CloseWhileAsking(HWND, const char*, const char*, UINT) {
  PostMessageA(gClosedDuringBox, WM_CLOSE, 0, 0);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  gWindowAfterBoxLoop = IsWindow(gClosedDuringBox) != FALSE;
  return IDYES;
}

TEST_F(MainMessagesTest, ACloseWhileTheLoadSchedulerQuestionIsOpenWaitsForTheLoad) {
  TK418SchedulerEvent task;
  std::memset(&task, 0, sizeof task);
  task.actions = kTaskProgram;
  task.enabled = 1;
  std::strcpy(task.appPath, "run.exe");
  task.checksum = SchedulerEventChecksum(&task);
  const std::string path = documents + "\\chosen.k4s";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&task), sizeof task);
  const HWND main = window->GetHandle();
  gClosedDuringBox = main;
  gWindowAfterBoxLoop = false;
  SetMessageBoxHook(&CloseWhileAsking);
  window->LoadScheduler(path.c_str(), true);
  SetMessageBoxHook(nullptr);
  DeleteFileA(path.c_str());
  EXPECT_TRUE(gWindowAfterBoxLoop) << "the window stays while the question is open";
  ASSERT_TRUE(IsWindow(main));
  EXPECT_EQ(window->GetData()->Tasks.GetCount(), 1) << "the load went on in the window";
  MSG msg;
  for (int i = 0; i < 100 && IsWindow(main) && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&msg);
  EXPECT_FALSE(IsWindow(main)) << "closed once the load has returned";
  if (!IsWindow(main)) window = nullptr;
  PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  gApplication.ClearTerminated();
}

}  // namespace
