// HALVEX_GUI_TEST: the task list is a real window on the shared desktop.
// The task list window: the cells of each column, sorting by header clicks,
// the right-click menu and the enable click, adding and deleting through
// the editor and the question (answered by the modal hook), the kept
// placement, and the pixels of the check mark and the Sunday letter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "k418scheduleredit.h"
#include "k418schedulerlist.h"
#include "k418windowdata.h"
#include "mainclock.h"
#include "mydatetime.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "myedit.h"
#include "mymenu.h"
#include "mymsgbox.h"
#include "mystringgrid.h"
#include "schedulerdouble.h"
#include "texttable.h"

namespace {

// Seconds from the start of 2000 to midnight of 2026-12-28: 9858 days of 86400 seconds.
constexpr uint32_t kMonday = 851731200;

struct Answers {
  // The meaning depends on the dialog: the editor takes 1 as OK and -1 as cancel, while the delete
  // question takes 0 as "Yes" and 1 as "No".
  std::vector<int> results;  // what the hook answers, in turn
  std::vector<std::string> captions;
  const char* description = nullptr;  // typed into an editor before OK
  TK418SchedulerList* removeFirst = nullptr;  // as the tick would, during the run
} gAnswers;

// Runs in place of the dialog's modal loop: it notes the caption, fills in the editor, lets the
// simulated tick remove a task and only then answers. The window therefore gets its answer when
// the list has already changed.
int AnswerModal(TmyComponent* dialog) {
  char caption[128] = {};
  GetWindowTextA(dialog->GetHandle(), caption, sizeof caption);
  gAnswers.captions.push_back(caption);
  // The delete question comes through the same hook and is no editor, so the cast gives null for
  // it and nothing is typed.
  if (auto* editor = dynamic_cast<CK418SchedulerDlg*>(dialog)) {
    if (gAnswers.description) editor->DescriptionEdit->SetText(gAnswers.description);
  }
  // This is not reset after use, so each further dialog of the test removes another first task.
  if (gAnswers.removeFirst) gAnswers.removeFirst->Delete(0);
  // Once the prepared answers are used up, dialogs are cancelled.
  if (gAnswers.results.empty()) return -1;
  const int result = gAnswers.results.front();
  gAnswers.results.erase(gAnswers.results.begin());
  return result;
}

struct Tracked {
  int count = 0;
  std::vector<std::string> items;
  int choose = -1;  // position of the item to choose
} gTracked;

// Stands in for the popup menu, which would otherwise wait for a user. It copies the item texts
// and returns the id of the item at the chosen position, or 0 for no choice.
UINT AnswerTrack(HMENU menu, UINT, int, int, HWND) {
  ++gTracked.count;
  gTracked.items.clear();
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    gTracked.items.push_back(text);
  }
  return gTracked.choose >= 0 ? GetMenuItemID(menu, gTracked.choose) : 0;
}

class ListTest : public ::testing::Test {
protected:
  void SetUp() override {
    LoadTextTable();
    key = "Software\\hxschedlist" + std::to_string(GetCurrentProcessId());
    // Clears what an earlier run with the same process id may have left, so that the window opens
    // without a kept placement.
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    // The key is a fixture member that does not change after this, so the pointer holds through
    // the test and TearDown.
    data.SettingsKey = key.c_str();
    data.SchedulerDirectory = "C:\\rec\\";
    data.DeviceInfo.ChannelCount = 3;
    // A task stores an index into this list: bandwidth 2 means 2000000 and shows as "2 MHz".
    for (uint32_t bw : {20000u, 100000u, 2000000u}) data.DDCBandwidths.Insert(bw, ~0u);
    // These globals outlive a test; fresh values keep one test's answers and counts out of the
    // next.
    gAnswers = Answers();
    gTracked = Tracked();
    SetSchedulerModalHook(&AnswerModal);
    SetTrackPopupHook(&AnswerTrack);
  }
  void TearDown() override {
    // The window goes first: closing it stores its placement under the key, so deleting the key
    // earlier would leave an entry behind in the registry. Tests that closed it themselves have
    // set the pointer to null.
    delete list;
    SetSchedulerModalHook(nullptr);
    SetTrackPopupHook(nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
  }
  TK418SchedulerEvent* Add(const TK418SchedulerEvent& t) {
    auto* task = new TK418SchedulerEvent(t);
    data.Tasks.Insert(task, ~0u);
    return task;
  }
  void Open() {
    list = new CK418SchedulerListDlg("Task list", &data, 40, 40);
    list->SetVisible(true);
  }
  // A mouse button pressed and released in a cell of the grid.
  void ClickCell(int col, int row, bool right = false) {
    RECT r;
    list->GetGrid()->CellRect(static_cast<unsigned>(col), static_cast<unsigned>(row), &r);
    POINT p = {0, 0};
    list->GetGrid()->GetWindowOffset(&p);
    // The middle of the cell, in the grid's coordinates, is shifted by the grid's place in the
    // window, since the messages go to the window and not to the grid. Row 0 is the header; task i
    // is in row i + 1.
    const LPARAM at = MAKELPARAM(p.x + (r.left + r.right) / 2, p.y + (r.top + r.bottom) / 2);
    const UINT down = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
    SendMessageA(list->GetHandle(), down, right ? MK_RBUTTON : MK_LBUTTON, at);
    // The button flag is 0 on release, because wParam names the buttons still held down.
    SendMessageA(list->GetHandle(), up, 0, at);
  }
  void ClickButton(TmyControl* button) {
    POINT p = {0, 0};
    button->GetWindowOffset(&p);
    // The buttons sit in a bar with its own window handle, so the position is relative to the bar
    // and the messages go there.
    HWND bar = list->GetButtonBar()->GetHandle();
    const LPARAM at = MAKELPARAM(p.x + button->GetBoundsWidth() / 2, p.y + button->GetBoundsHeight() / 2);
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(bar, WM_LBUTTONUP, 0, at);
  }
  std::vector<std::string> Descriptions() {
    std::vector<std::string> all;
    for (int i = 0; i < data.Tasks.GetCount(); ++i) all.push_back(data.Tasks.Get(static_cast<unsigned>(i))->description);
    return all;
  }
  TK418windowData data;
  CK418SchedulerListDlg* list = nullptr;
  std::string key;
};

TEST_F(ListTest, EachColumnShowsItsFieldOrNothing) {
  // 22 hours and 7 seconds, shown as "22:00:07". The next time below leaves out the 7 seconds, so
  // the column must come from the start time.
  TK418SchedulerEvent audio = MakeTask(kMonday, 3600 * 22 + 7);
  audio.repeat = 1;
  audio.useUntil = 1;
  audio.untilDate = kMonday + 5 * 86400;
  audio.nextTime = kMonday + 3600 * 22;
  TK418SchedulerEvent ddc = audio;
  ddc.modeIndex = -1;
  ddc.bandwidth = 2;
  ddc.runState = 4;
  // The end date copied from the audio task stays in the record, but with the flag off its cell
  // must be empty.
  ddc.useUntil = 0;
  // 90000 seconds is more than the 86400 of a day; the cell stops at 23:59:59 and does not show
  // 25:00:00.
  TK418SchedulerEvent plugin = MakeTask(kMonday, 90000);
  plugin.actions = kTaskPlugin;
  plugin.nextTime = kTaskEnded;
  plugin.runState = 0;
  TK418SchedulerEvent broken = MakeTask(kMonday, 60);
  // A mode outside the table empties the mode and bandwidth cells, while the frequency is still
  // shown.
  broken.modeIndex = 23;
  broken.runState = 2;
  std::memset(broken.description, 'x', sizeof broken.description);
  Open();
  struct {
    const TK418SchedulerEvent* task;
    const char* cells[10];
  } cases[] = {
      {&audio, {"", "2026-12-28", "2027-01-02", "22:00:07", "", "6 MHz", "6 kHz", "AM", "Waiting", "Task"}},
      {&ddc, {"", "2026-12-28", "", "22:00:07", "", "6 MHz", "2 MHz", "DDC", "Rec DDC", "Task"}},
      {&plugin, {"", "2026-12-28", "", "23:59:59", "", "", "", "", "Ended", "Task"}},
      {&broken, {"", "2026-12-28", "", "0:01:00", "", "6 MHz", "", "", "Rec RX2", nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells[8]);
    for (int col = 1; col < 10; ++col) {
      // Columns 0 and 4 are drawn as a check mark and weekday letters, which the pixel test
      // covers. A null cell is the unterminated description, compared after the loop.
      if (col == 4 || !c.cells[col]) continue;
      EXPECT_STREQ(list->CellText(c.task, col).GetText(), c.cells[col]) << "column " << col;
    }
  }
  EXPECT_EQ(list->CellText(&broken, 9), std::string(64, 'x').c_str()) << "the description ends at its field";
}

TEST_F(ListTest, HeaderClicksSortTheTaskListItself) {
  const char* names[] = {"c", "a", "b", "d"};
  const uint32_t until[] = {30, 10, 20, 40};
  const int32_t modes[] = {-1, 2, 0, -1};
  const uint32_t run[] = {0, 2, 0, 4};
  for (int i = 0; i < 4; ++i) {
    TK418SchedulerEvent t = MakeTask(kMonday, 100);
    std::strcpy(t.description, names[i]);
    t.untilDate = kMonday + until[i] * 86400;
    t.modeIndex = modes[i];
    t.runState = run[i];
    // The waiting tasks "c" and "b" get next times in that order, which decides between them in
    // the status sort; the running ones have 0.
    t.nextTime = run[i] ? 0 : kMonday + i;
    Add(t);
  }
  Open();
  ClickCell(0, 0);  // "En" does not sort
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"c", "a", "b", "d"}));
  // The sort column is still the one the window opened with.
  EXPECT_EQ(list->GetGrid()->GetSortColumn(), 1);
  ClickCell(2, 0);  // "To" ascending, then descending
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"a", "b", "c", "d"}));
  ClickCell(2, 0);
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"d", "c", "b", "a"}));
  // Modes are b 0, a 2, c -1 and d -1. The -1 must sort behind the real modes although it is the
  // smallest number. A click on another column starts ascending again.
  ClickCell(7, 0);  // "Mode": DDC after every audio task
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"b", "a", "c", "d"}));
  ClickCell(8, 0);  // "Status": waiting first, then by channel, the DDC last
  EXPECT_EQ(Descriptions()[0], "c");
  EXPECT_EQ(Descriptions()[1], "b");
  EXPECT_EQ(Descriptions()[2], "a");
  EXPECT_EQ(Descriptions()[3], "d");
}

TEST_F(ListTest, TheRightClickMenuActsOnItsRowAndNeverOnTheHeaderOrBelow) {
  Add(MakeTask(kMonday, 100));
  Open();
  ClickCell(3, 0, true);
  // With one task the grid has rows 0 and 1, so row 3 is below the last one.
  ClickCell(3, 3, true);
  EXPECT_EQ(gTracked.count, 0);
  gTracked.choose = 0;
  ClickCell(3, 1, true);
  ASSERT_EQ(gTracked.count, 1);
  // The texts were copied while the menu was up, when the task was still enabled, so the first
  // item reads "Disable" although the task is disabled by now.
  EXPECT_EQ(gTracked.items, (std::vector<std::string>{"Disable", "Tune to station", "Edit", "Delete"}));
  EXPECT_EQ(data.Tasks.Get(0)->enabled, 0u);
  ClickCell(3, 1, true);
  EXPECT_EQ(gTracked.items[0], "Enable");
  EXPECT_EQ(data.Tasks.Get(0)->enabled, 1u);
  // A left click on the check column toggles too.
  ClickCell(0, 1);
  EXPECT_EQ(data.Tasks.Get(0)->enabled, 0u);
}

TEST_F(ListTest, AddingThroughTheEditorAndDeletingThroughTheQuestion) {
  TK418SchedulerEvent early = MakeTask(kMonday - 86400, 100);
  std::strcpy(early.description, "early");
  Add(early);
  TK418SchedulerEvent late = MakeTask(kMonday + 9 * 86400, 100);
  std::strcpy(late.description, "late");
  Add(late);
  // Today is the Monday, 10:00.
  static const int64_t now = TmyDateTime::Ticks2000 + int64_t(kMonday + 36000) * TmyDateTime::TicksPerSecond;
  TK418ClockSeam seam{};
  seam.now = [](bool) { return now; };
  SetMainClockSeam(&seam);
  Open();
  gAnswers.results = {-1};
  ClickButton(list->GetAddButton());
  EXPECT_EQ(gAnswers.captions, (std::vector<std::string>{"Add task"}));
  EXPECT_EQ(data.Tasks.GetCount(), 2) << "cancelled";
  // Today's task lands between the two in date order and is selected.
  gAnswers.results = {1};
  gAnswers.description = "new one";
  ClickButton(list->GetAddButton());
  ASSERT_EQ(data.Tasks.GetCount(), 3);
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"early", "new one", "late"}));
  // The new task has index 1 in the list, which is row 2 under the header.
  EXPECT_EQ(list->GetGrid()->GetSelectedRow(), 2);
  EXPECT_EQ(list->GetGrid()->GetRowCount(), 4u);
  const TK418SchedulerEvent* added = data.Tasks.Get(1);
  EXPECT_EQ(added->repeatPeriod, 86400u);
  // Seven set bits, one for each weekday; with the period of 86400 seconds a new task is prepared
  // for daily use.
  EXPECT_EQ(added->weekDays, 0x7Fu);
  EXPECT_EQ(added->actions, kTaskRecord);
  EXPECT_EQ(added->nextTime, 0u);
  EXPECT_EQ(added->startDate, kMonday);
  // The clock's 10:00 on Monday is split into midnight of the day in startDate and 36000 seconds
  // in startTime.
  EXPECT_EQ(added->startTime, 36000u);
  // The seam is a local of this test, so it is taken out before it goes out of scope.
  SetMainClockSeam(nullptr);
  EXPECT_TRUE(list->GetEditButton()->IsEnabled());
  // "No" keeps the task, "Yes" deletes it and its row.
  gAnswers.captions.clear();
  gAnswers.results = {1, 0};
  ClickButton(list->GetDeleteButton());
  EXPECT_EQ(data.Tasks.GetCount(), 3);
  ClickButton(list->GetDeleteButton());
  EXPECT_EQ(gAnswers.captions, (std::vector<std::string>{"Delete scheduler event", "Delete scheduler event"}));
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(list->GetGrid()->GetRowCount(), 3u);
  // Editing the selected task through the editor re-plans it.
  data.Tasks.Get(0)->nextTime = kTaskEnded;
  list->GetGrid()->SelectRow(1);
  gAnswers.results = {1};
  gAnswers.description = "edited";
  ClickButton(list->GetEditButton());
  EXPECT_EQ(gAnswers.captions.back(), "Edit task");
  EXPECT_STREQ(data.Tasks.Get(0)->description, "edited");
  EXPECT_EQ(data.Tasks.Get(0)->nextTime, 0u);
}

TEST_F(ListTest, ATaskTheTickRemovesDuringTheEditorOrTheQuestionIsLeftAlone) {
  const char* names[] = {"first", "second", "third"};
  for (const char* name : names) {
    TK418SchedulerEvent t = MakeTask(kMonday, 100);
    std::strcpy(t.description, name);
    // Start dates one day apart keep the names in the same order when the window sorts by date.
    t.startDate += static_cast<uint32_t>(data.Tasks.GetCount()) * 86400;
    Add(t);
  }
  Open();
  gAnswers.removeFirst = &data.Tasks;
  // The first task edited while the tick removes it: nothing is written.
  list->GetGrid()->SelectRow(1);
  gAnswers.results = {1};
  gAnswers.description = "written";
  ClickButton(list->GetEditButton());
  // "written" appears nowhere: the edit was confirmed, but its task had left the list, and
  // "second", now in the same row, is untouched.
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"second", "third"}));
  // The third asked about while the tick removes "second": "Yes" deletes
  // the third, not the task that moved into its row.
  list->RefreshList();
  list->GetGrid()->SelectRow(2);
  gAnswers.results = {0};
  ClickButton(list->GetDeleteButton());
  // The tick took "second" and the answer took "third". A delete by the old row number would have
  // missed, since "third" had moved up to row 1.
  EXPECT_EQ(data.Tasks.GetCount(), 0);
  EXPECT_EQ(list->GetGrid()->GetRowCount(), 1u);
}

TEST_F(ListTest, ThePlacementIsKeptAndAMinimizedOneReopensNormal) {
  Open();
  SetWindowPos(list->GetHandle(), nullptr, 123, 77, 820, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT before;
  GetWindowRect(list->GetHandle(), &before);
  // Closing the window is what writes the placement, so the registry is read only after this.
  delete list;
  list = nullptr;
  WINDOWPLACEMENT stored = {};
  DWORD size = sizeof stored, type = 0;
  ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, key.c_str(), "TaskListPos", RRF_RT_ANY, &type, &stored, &size),
            ERROR_SUCCESS);
  // The size of a WINDOWPLACEMENT: three 4-byte fields, two points of 8 bytes and a rectangle of
  // 16.
  EXPECT_EQ(size, 44u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  Open();
  RECT after;
  GetWindowRect(list->GetHandle(), &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  delete list;
  list = nullptr;
  // Only the show state changes; position and size stay valid, so the window must refuse just the
  // minimized state.
  stored.showCmd = SW_SHOWMINIMIZED;
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
  RegSetValueExA(k, "TaskListPos", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&stored), 44);
  RegCloseKey(k);
  Open();
  EXPECT_FALSE(IsIconic(list->GetHandle()));
}

// The pixels of a cell of the grid as the window drew it.
std::vector<COLORREF> CellPixels(CK418SchedulerListDlg* list, int col, int row) {
  HWND window = list->GetHandle();
  // Paints at once, without waiting for the message loop, so the copy below shows the current
  // state of the list.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT client;
  GetClientRect(window, &client);
  TmyBitmap32 picture(client.right, client.bottom);
  HDC dc = GetDC(window);
  BitBlt(picture.GetDC(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
  // GDI may hold drawing calls back in a batch; this finishes the copy before its pixels are read.
  GdiFlush();
  RECT r;
  list->GetGrid()->CellRect(static_cast<unsigned>(col), static_cast<unsigned>(row), &r);
  POINT p = {0, 0};
  list->GetGrid()->GetWindowOffset(&p);
  std::vector<COLORREF> pixels;
  // One pixel is left out on each side so that lines at the cell's edge do not count as drawn
  // content.
  for (int y = r.top + 1; y < r.bottom - 1; ++y)
    for (int x = r.left + 1; x < r.right - 1; ++x) pixels.push_back(GetPixel(picture.GetDC(), p.x + x, p.y + y));
  return pixels;
}

int CountColour(const std::vector<COLORREF>& pixels, COLORREF colour) {
  int n = 0;
  // Only exact matches count, so blended pixels at the edge of a letter are left out; the tests
  // therefore ask for just a few.
  for (COLORREF c : pixels) n += c == colour;
  return n;
}

TEST_F(ListTest, TheCheckMarkAndTheSundayLetterAreDrawn) {
  TK418SchedulerEvent on = MakeTask(kMonday, 100);
  // Bit 0 is Sunday and bit 1 Monday, so the second task's 0x02 is Monday alone.
  on.weekDays = 0x03;  // Sunday and Monday
  TK418SchedulerEvent off = MakeTask(kMonday, 200);
  off.enabled = 0;
  off.weekDays = 0x02;
  Add(on);
  Add(off);
  Open();
  const COLORREF text = static_cast<COLORREF>(list->GetGrid()->GetTextColor());
  EXPECT_GT(CountColour(CellPixels(list, 0, 1), text), 4) << "the check mark";
  EXPECT_EQ(CountColour(CellPixels(list, 0, 2), text), 0) << "no mark on a disabled task";
  EXPECT_GT(CountColour(CellPixels(list, 4, 1), RGB(176, 80, 80)), 2) << "the Sunday letter";
  EXPECT_EQ(CountColour(CellPixels(list, 4, 2), RGB(176, 80, 80)), 0) << "no Sunday";
  // Shows that the second row's weekday cell was drawn at all, so the zero for the Sunday colour
  // above does not come from a blank cell.
  EXPECT_GT(CountColour(CellPixels(list, 4, 2), text), 2) << "the Monday letter";
}

}  // namespace
