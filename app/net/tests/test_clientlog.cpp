// HALVEX_GUI_TEST: the log window is a real window beside a real main window on the scripted receiver.
// The connection log window: every line since the start, oldest first, a
// new one scrolled into view, the three time stamps, the one column as
// wide as the visible area, the save that replaces the file, the kept
// place (0, 0, 400 x 200 at first), the menu's caption 66/99, the close by
// the user, and the main window opening it while a connection is set up.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "apidouble.h"
#include "clientlogwindow.h"
#include "k418hostlink.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mydatetime.h"
#include "myfile.h"
#include "myformat.h"
#include "mymenu.h"
#include "myscrollbar.h"
#include "mystringgrid.h"
#include "rmtclient.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// Opens the log window through the main window's menu command and checks what it shows, draws,
// saves and stores. Lines go in through data->AddNetworkLog and are read back from data->ClientLog
// or through the window's GetLogLine. The menu command toggles, so a second run closes the window.
// Hooks answer the popup menu and the file dialog, steered by gChosenFile and reporting through
// gDialogShown, while a clock seam takes the time from gLocal. Tests that destroy the main window
// themselves create a new one and fetch data again.
std::string gChosenFile;
bool gDialogShown = false;
// An empty gChosenFile plays the user's cancel: FALSE comes back and the proposed name stays.
// Otherwise the chosen path replaces it and TRUE stands for Save. The flag check ignores the upper
// 16 bits.
BOOL AnswerSave(OPENFILENAMEA* record, bool) {
  gDialogShown = true;
  EXPECT_EQ(record->Flags & 0xFFFF, 0x800Cu);
  EXPECT_STREQ(record->lpstrTitle, "Save file");
  EXPECT_NE(std::string(record->lpstrFile).find("ClientLog.txt"), std::string::npos);
  if (gChosenFile.empty()) return FALSE;
  std::strncpy(record->lpstrFile, gChosenFile.c_str(), record->nMaxFile - 1);
  return TRUE;
}
// Answers the popup at once with the id of the item at position 0, so no menu waits for a click.
// The save test relies on Save being that item.
UINT ChooseFirst(HMENU menu, UINT, int, int, HWND) { return GetMenuItemID(menu, 0); }

// Binary mode keeps each \r\n as two bytes, which the comparison with the saved log needs. A file
// that cannot be opened also reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// 2026-12-28 14:05:09 local time.
int64_t gLocal = 0;
// gLocal holds a local time as a 64-bit FILETIME count. For UTC it is split into its 32-bit
// halves, converted and joined again.
int64_t FixedNow(bool local) {
  if (local) return gLocal;
  FILETIME l, u;
  l.dwLowDateTime = DWORD(gLocal);
  l.dwHighDateTime = DWORD(uint64_t(gLocal) >> 32);
  LocalFileTimeToFileTime(&l, &u);
  return int64_t((uint64_t(u.dwHighDateTime) << 32) | u.dwLowDateTime);
}

class ClientLogTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxclog", true, 3);
    LoadTextTable();
    main = new TK418window(device);
    data = main->GetData();
  }
  // gHostLink is global, so its visibility and window list are reset here, or a test that hid the
  // windows would affect the next. The loop dispatches what the destruction left in the queue.
  void TearDown() override {
    gHostLink.windowsVisible = true;
    gHostLink.GetWindows()->Clear();
    delete main;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    SetFileDialogHook(nullptr);
    SetTrackPopupHook(nullptr);
    SetMainClockSeam(nullptr);
    TK418WindowFixture::TearDown();
  }
  TClientLogWindow* Log() { return static_cast<TClientLogWindow*>(main->GetToolWindow(kToolConnectionLog)); }
  std::string MenuCaption() {
    char text[128] = {};
    const TmyMenuItem item = main->GetMenuItem(kMenuConnectionLog);
    GetMenuStringA(item.GetHandle(), item.GetId(), text, sizeof text, MF_BYCOMMAND);
    return text;
  }
  // Fills in just the row and lets the window answer. A null textPtr becomes an empty string,
  // which is how a row past the last line shows up.
  std::string Row(int row) {
    TmyGridCellInfo info = {};
    info.row = row;
    Log()->GetLogLine(Log()->GetGrid(), &info);
    return info.textPtr ? info.textPtr : "";
  }
  RECT Rect() {
    RECT r;
    GetWindowRect(Log()->GetHandle(), &r);
    return r;
  }

  TK418window* main = nullptr;
  TK418windowData* data = nullptr;
};

TEST_F(ClientLogTest, ShowsEveryLineOldestFirstAndKeepsTheNewestInView) {
  // These lines exist before the window does, so it has to take them from the stored log when it
  // opens.
  for (int i = 0; i < 30; ++i) data->AddNetworkLog(false, TmyString("line ") + IntToStr(i, 0, 0));
  EXPECT_EQ(MenuCaption(), TableText(66));
  main->RunMenuCommand(kMenuConnectionLog);
  ASSERT_NE(Log(), nullptr);
  EXPECT_EQ(MenuCaption(), TableText(99));
  TmyStringGrid* grid = Log()->GetGrid();
  EXPECT_EQ(grid->GetRowCount(), 30u);
  EXPECT_NE(Row(0).find(" line 0"), std::string::npos) << Row(0);
  EXPECT_NE(Row(29).find(" line 29"), std::string::npos);
  EXPECT_EQ(Row(30), "") << "past the lines: no text";
  data->AddNetworkLog(false, "the newest");
  EXPECT_EQ(grid->GetRowCount(), 31u);
  EXPECT_EQ(grid->GetCurrentRow(), 30);
  // Scrolled so that the bottom row ends inside the visible area.
  RECT cell;
  // Row 30 is the 31st line. A top of at least 0 and a bottom within the grid's height mean that
  // the whole row is visible.
  grid->CellRect(0, 30, &cell);
  EXPECT_GT(grid->GetVertScrollBar()->GetPosition(), 0);
  EXPECT_LE(cell.bottom, grid->GetBoundsHeight());
  EXPECT_GE(cell.top, 0);
  EXPECT_NE(Row(30).find("the newest"), std::string::npos);
  // The server's log is not this one.
  data->AddNetworkLog(true, "server line");
  EXPECT_EQ(grid->GetRowCount(), 31u);
  main->RunMenuCommand(kMenuConnectionLog);
  EXPECT_EQ(Log(), nullptr);
  EXPECT_EQ(MenuCaption(), TableText(66));
}

TEST_F(ClientLogTest, DrawsARowOfTextPerLineAndNothingBelowTheLast) {
  for (const char* line : {"Connecting to 127.0.0.1:2000", "Connected", "Audio 48 kHz"}) data->AddNetworkLog(false, line);
  main->RunMenuCommand(kMenuConnectionLog);
  HWND h = Log()->GetHandle();
  TmyStringGrid* grid = Log()->GetGrid();
  // RDW_UPDATENOW paints before the call returns and GdiFlush finishes batched drawing, so the
  // copy below holds the finished picture.
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  GdiFlush();
  RECT client;
  GetClientRect(h, &client);
  HDC window = GetDC(h);
  HDC copy = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateCompatibleBitmap(window, client.right, client.bottom);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
  ReleaseDC(h, window);
  POINT origin = {};
  grid->GetWindowOffset(&origin);
  const int rowHeight = grid->GetRowHeight(), right = grid->GetColumnWidth(0) - 2;
  ASSERT_GT(rowHeight, 6);
  // The colours a row's band holds, off its edges.
  auto colours = [&](int row) {
    // Counts the distinct colours inside one row, leaving out one pixel at top and bottom and two
    // at each side. With a row height of 16 and origin.y 0, row 1 covers y 17 to 30. One colour
    // means an empty row; text brings at least a second.
    std::vector<COLORREF> seen;
    for (int y = origin.y + row * rowHeight + 1; y < origin.y + (row + 1) * rowHeight - 1; ++y)
      for (int x = origin.x + 2; x < origin.x + right; ++x) {
        const COLORREF c = GetPixel(copy, x, y);
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      }
    return seen.size();
  };
  EXPECT_GT(colours(0), 1u) << "the oldest line's text";
  EXPECT_GT(colours(1), 1u);
  EXPECT_EQ(colours(4), 1u) << "past the lines: the bare background";
  EXPECT_EQ(colours(5), 1u);
  // GDI does not delete a bitmap while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(copy, old);
  DeleteObject(bitmap);
  DeleteDC(copy);
}

TEST_F(ClientLogTest, LinesBeginWithTheTimeInTheChosenForm) {
  SYSTEMTIME t = {2026, 12, 1, 28, 14, 5, 9, 0};
  FILETIME f;
  SystemTimeToFileTime(&t, &f);
  gLocal = int64_t((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  TK418ClockSeam seam;
  seam.now = FixedNow;
  SetMainClockSeam(&seam);
  // What 14:05:09 local is in UTC here.
  SYSTEMTIME universal;
  // A null zone means the machine's own, so the expected text is worked out at run time and no
  // offset is written into the test.
  TzSpecificLocalTimeToSystemTime(nullptr, &t, &universal);
  char utc[32];
  std::snprintf(utc, sizeof utc, "%02u:%02u:%02u (UTC) ", universal.wHour, universal.wMinute, universal.wSecond);
  struct {
    int time12, utc;
    std::string prefix;
    bool dayHalf;
  } cases[] = {{0, 0, "14:05:09 ", false}, {1, 0, "02:05:09 ", true}, {0, 1, utc, false}};
  for (const auto& c : cases) {
    data->Time12 = c.time12;
    data->UTC = c.utc;
    data->AddNetworkLog(false, "Connecting");
    const std::string line = data->ClientLog.GetString(unsigned(data->ClientLog.GetCount() - 1))->GetText();
    EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 11), " Connecting") << line;
    // A 24-hour line is 9 + 10 = 19 characters, with nothing between prefix and text. A 12-hour
    // line must exceed 9 + 11 = 20, so at least one character stands between the two spaces.
    if (c.dayHalf) EXPECT_GT(line.size(), c.prefix.size() + 11) << "the day-half designator follows: " << line;
    else EXPECT_EQ(line.size(), c.prefix.size() + 10) << line;
  }
}

TEST_F(ClientLogTest, OneColumnAsWideAsTheVisibleAreaAndNoSidewaysBar) {
  main->RunMenuCommand(kMenuConnectionLog);
  TmyStringGrid* grid = Log()->GetGrid();
  for (int width : {400, 650, 300}) {
    SetWindowPos(Log()->GetHandle(), nullptr, 0, 0, width, 250, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(grid->GetColumnCount(), 1u);
    EXPECT_EQ(grid->GetColumnWidth(0), grid->GetBoundsWidth() - grid->GetVertScrollBar()->GetBoundsWidth()) << width;
    EXPECT_EQ(grid->GetHorzScrollBar()->GetBoundsHeight(), 0);
    EXPECT_EQ(grid->GetBoundsWidth(), Log()->GetWidth()) << "the grid fills the window";
  }
}

TEST_F(ClientLogTest, SaveReplacesTheFileAndCancelWritesNothing) {
  main->RunMenuCommand(kMenuConnectionLog);
  SetFileDialogHook(&AnswerSave);
  SetTrackPopupHook(&ChooseFirst);
  gChosenFile = documents + "\\client-saved.txt";
  {
    // This content would remain if the save did not truncate the file. The braces close the stream
    // before the save opens the same path.
    std::ofstream old(gChosenFile, std::ios::binary);
    old << "an older and longer file than the log";
  }
  // Runs the whole chain in one call: the right click raises the popup, ChooseFirst picks Save,
  // and AnswerSave supplies the path.
  Log()->DoOnLogRightClick(Log()->GetGrid(), MK_RBUTTON, 3, 3);
  EXPECT_EQ(ReadFile(gChosenFile), "") << "an empty log writes an empty file";
  data->AddNetworkLog(false, "one");
  data->AddNetworkLog(false, "two");
  Log()->DoOnLogRightClick(Log()->GetGrid(), MK_RBUTTON, 3, 3);
  const std::string expected = std::string(data->ClientLog.GetString(0)->GetText()) + "\r\n" +
                               data->ClientLog.GetString(1)->GetText() + "\r\n";
  EXPECT_EQ(ReadFile(gChosenFile), expected);
  // Copied before the path is cleared: the empty string makes AnswerSave cancel, while the file
  // still has to be read and deleted.
  const std::string chosen = gChosenFile;
  gChosenFile.clear();
  // Reset so that the check below proves the dialog was reached this time; an unchanged file alone
  // could also mean that nothing ran.
  gDialogShown = false;
  data->AddNetworkLog(false, "three");
  Log()->DoOnLogRightClick(Log()->GetGrid(), MK_RBUTTON, 3, 3);
  EXPECT_TRUE(gDialogShown);
  EXPECT_EQ(ReadFile(chosen), expected) << "cancelled: unchanged";
  DeleteFileA(chosen.c_str());
}

TEST_F(ClientLogTest, ReopensWhereItWasAndForgetsItselfWhenTheUserClosesIt) {
  // The four values are left, top, width and height, not right and bottom.
  EXPECT_EQ(data->ClientWindowRects[0], 0);
  EXPECT_EQ(data->ClientWindowRects[1], 0);
  EXPECT_EQ(data->ClientWindowRects[2], 400);
  EXPECT_EQ(data->ClientWindowRects[3], 200);
  main->RunMenuCommand(kMenuConnectionLog);
  RECT r = Rect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 200);
  MoveWindow(Log()->GetHandle(), 50, 60, 500, 300, TRUE);
  main->RunMenuCommand(kMenuConnectionLog);
  main->RunMenuCommand(kMenuConnectionLog);
  r = Rect();
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 300);
  // Closed by its own close box: forgotten, the caption back to 66, the
  // place kept.
  MoveWindow(Log()->GetHandle(), 70, 80, 420, 220, TRUE);
  SendMessageA(Log()->GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(Log(), nullptr);
  EXPECT_EQ(MenuCaption(), TableText(66));
  EXPECT_EQ(data->ClientWindowRects[0], 70);
  EXPECT_EQ(data->ClientWindowRects[2], 420);
  // A log open at the main window's end goes with it, its place stored.
  main->RunMenuCommand(kMenuConnectionLog);
  MoveWindow(Log()->GetHandle(), 90, 95, 430, 230, TRUE);
  delete main;
  main = nullptr;
  EXPECT_EQ(StoredDword("ClientLogX"), 90u);
  EXPECT_EQ(StoredDword("ClientLogH"), 230u);
  main = new TK418window(device);
  data = main->GetData();
}

TEST_F(ClientLogTest, MainWindowsCloseTakesTheLogFirst) {
  main->RunMenuCommand(kMenuConnectionLog);
  // Both handles are taken first, because main and Log() cannot be used once the main window has
  // deleted itself.
  HWND log = Log()->GetHandle(), mainHandle = main->GetHandle();
  MoveWindow(log, 33, 44, 410, 210, TRUE);
  PostMessageA(mainHandle, WM_CLOSE, 0, 0);
  MSG msg;
  // Ends when the window is gone or after 200 turns that wait at most 20 ms each, about 4 seconds.
  // An arriving message cuts a wait short.
  for (int i = 0; i < 200 && IsWindow(mainHandle); ++i) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (IsWindow(mainHandle)) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  EXPECT_FALSE(IsWindow(log));
  // If the window survived, the assertion leaves the test with main still set, and TearDown
  // deletes it.
  ASSERT_FALSE(IsWindow(mainHandle)) << "the main window closes after the log";
  main = nullptr;  // it deleted itself
  EXPECT_EQ(StoredDword("ClientLogX"), 33u) << "the log's place stored before the main window's settings";
  main = new TK418window(device);
  data = main->GetData();
}

TEST_F(ClientLogTest, StaysHiddenWhileTheHostKeepsTheWindowsHiddenAndComesBackWithThem) {
  // A log opened in this state is created hidden and listed in gHostLink; SetVisible(true) shows
  // it and empties the list.
  gHostLink.windowsVisible = false;
  main->RunMenuCommand(kMenuConnectionLog);
  HWND log = Log()->GetHandle();
  EXPECT_FALSE(IsWindowVisible(log));
  EXPECT_GE(gHostLink.GetWindows()->IndexOf(log), 0);
  gHostLink.SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(log)) << "shown with the main window";
  EXPECT_EQ(gHostLink.GetWindows()->GetCount(), 0);
}

TEST_F(ClientLogTest, OpensByItselfWhileAConnectionIsBeingSetUp) {
  // A server that takes the connection and never answers.
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET held = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets Windows choose a free port, which getsockname reads back for Connect.
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Windows completes the handshake for a listening socket without an accept call, so the TCP
  // connection is made and the link keeps waiting for an answer.
  listen(held, 1);
  int n = sizeof a;
  getsockname(held, reinterpret_cast<sockaddr*>(&a), &n);
  TK418RMT_Client* link = main->GetNetClient();
  ASSERT_TRUE(link->Connect("127.0.0.1", ntohs(a.sin_port), data));
  MSG msg;
  for (int i = 0; i < 200 && !Log(); ++i) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (!Log()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  EXPECT_NE(Log(), nullptr);
  EXPECT_EQ(MenuCaption(), TableText(99));
  link->Disconnect(0);
  closesocket(held);
  WSACleanup();
}

}  // namespace
