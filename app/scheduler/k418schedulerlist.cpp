// The scheduler task list window (see k418schedulerlist.h).
#include "k418schedulerlist.h"

#include <cstdio>
#include <cstring>

#include "demodUnit.h"
#include "k418modes.h"
#include "k418scheduleredit.h"
#include "k418scheduler.h"
#include "k418schedulerfile.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybutton.h"
#include "mydatetime.h"
#include "mydrawing.h"
#include "myformat.h"
#include "mymenu.h"
#include "mymsgbox.h"
#include "mypanel.h"
#include "myregistry.h"
#include "myscrollbar.h"
#include "mystringgrid.h"
#include "mystyles.h"
#include "panelUnit.h"
#include "texttable.h"

namespace {

TK418SchedulerModalHook gModalHook = nullptr;

constexpr int kRightButton = MK_RBUTTON;
constexpr int kPlacementSize = 44;
const char kPlacementValue[] = "TaskListPos";

struct Column {
  unsigned header;
  int width;  // 0: the grid's default
  int align;  // the grid's codes: 1 left, 2 right
};
constexpr Column kColumnTable[CK418SchedulerListDlg::kColumns] = {
    {439, 30, 1}, {440, 65, 2}, {441, 65, 2}, {400, 65, 2}, {442, 80, 1},
    {399, 80, 2}, {443, 80, 2}, {417, 50, 1}, {444, 60, 1}, {396, 0, 1},
};

TmyString DateText(uint32_t seconds) {
  TmyDateTime date(0);
  date.SetSecondsSince2000(seconds);
  SYSTEMTIME t = {};
  date.ToSystemTime(&t);
  TmyString text;
  text.Format("%u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
  return text;
}

// Compares the keys of a sort column in order; 1 when a comes after b, -1
// when before, 0 when every key is equal.
int CompareKey(uint64_t a, uint64_t b) { return a > b ? 1 : a < b ? -1 : 0; }
int CompareDescription(const TK418SchedulerEvent* a, const TK418SchedulerEvent* b) {
  const int c = std::strncmp(a->description, b->description, sizeof a->description);
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

}  // namespace

void SetSchedulerModalHook(TK418SchedulerModalHook hook) { gModalHook = hook; }

CK418SchedulerListDlg::CK418SchedulerListDlg(const char* caption, TK418windowData* state, int x, int y)
    : TmyComponent(caption, WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_SYSMENU | WS_CLIPCHILDREN,
                   WS_EX_NOPARENTNOTIFY, x, y, kClientWidth, kClientHeight,
                   state->Window ? state->Window->GetHandle() : nullptr),
      data(state) {
  RegisterTypeId(this, 0x4C, "SchedList");
  if (data->Window) {
    HWND main = data->Window->GetHandle();
    HICON icon = reinterpret_cast<HICON>(SendMessageA(main, WM_GETICON, ICON_BIG, 0));
    if (icon) SendMessageA(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // The main window's own font: its window does not answer WM_GETFONT.
    SetFont(data->Window->GetFont());
  }
  SetStyle(gCurrentStyles.Find("Panel"));
  SetSkinned(true);

  bar = new TmyPanel("", handle, 0, kClientHeight - kBarHeight, kClientWidth, kBarHeight,
                     WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0);
  addButton = new Tmy_Btn2(TableText(432), bar, 5, 10, 50, 20);
  editButton = new Tmy_Btn2(TableText(433), bar, 60, 10, 50, 20);
  deleteButton = new Tmy_Btn2(TableText(434), bar, 115, 10, 50, 20);
  closeButton = new Tmy_Btn2(TableText(153), bar, kClientWidth - 55, 10, 50, 20);
  if (TmyStyleRef* buttons = gCurrentStyles.Find("Buttons")) {
    for (Tmy_Btn2* button : {addButton, editButton, deleteButton, closeButton}) button->SetStyle(buttons);
  }
  addButton->OnClick.Bind(&CK418SchedulerListDlg::AddTask, this);
  editButton->OnClick.Bind(&CK418SchedulerListDlg::EditTask, this);
  deleteButton->OnClick.Bind(&CK418SchedulerListDlg::DeleteTask, this);
  closeButton->OnClick.Bind(&CK418SchedulerListDlg::OnCloseClick, this);

  grid = new TmyStringGrid(this, 5, 5, kClientWidth - 10, kClientHeight - kBarHeight - 10, kColumns,
                           static_cast<unsigned>(data->Tasks.GetCount()) + 1, 80, 0, 1, 0, 0);
  for (int col = 0; col < kColumns; ++col) {
    if (kColumnTable[col].width) grid->SetColumnWidth(static_cast<unsigned>(col), kColumnTable[col].width);
    grid->SetColumnAlign(static_cast<unsigned>(col), kColumnTable[col].align);
  }
  grid->SetSortOnHeaderClick(1);
  grid->SetSortColumn(sortColumn);
  grid->SetSortDescending(1);  // the flag set: ascending
  grid->GetVertScrollBar()->SetStyle(gCurrentStyles.Find("Panel"));
  grid->GetHorzScrollBar()->SetStyle(gCurrentStyles.Find("Panel"));
  grid->OnDrawCell.Bind(&CK418SchedulerListDlg::OnDrawCell, this);
  grid->OnSelect.Bind(&CK418SchedulerListDlg::OnSelect, this);
  grid->OnDblClick.Bind(&CK418SchedulerListDlg::OnDoubleClick, this);
  grid->OnKeyDown.Bind(&CK418SchedulerListDlg::OnGridKey, this);
  grid->OnMouseDown.Bind(&CK418SchedulerListDlg::OnGridMouseDown, this);
  grid->OnRightDown.Bind(&CK418SchedulerListDlg::OnGridRightDown, this);
  grid->OnHeaderClick.Bind(&CK418SchedulerListDlg::OnHeaderClick, this);
  editButton->SetEnabled(false);
  deleteButton->SetEnabled(false);

  SetClientSize(kClientWidth, kClientHeight);
  // The placement the user left, a hidden or minimized one shown normally.
  TmyRegistry registry(HKEY_CURRENT_USER, KEY_READ);
  if (data->SettingsKey.GetLength() && registry.OpenKey(data->SettingsKey, 0, KEY_READ) &&
      registry.ValueExists(kPlacementValue)) {
    WINDOWPLACEMENT placement = {};
    unsigned type = 0;
    if (registry.ReadBinary(kPlacementValue, &placement, sizeof placement, &type) == kPlacementSize &&
        type == REG_BINARY) {
      placement.length = sizeof placement;
      if (placement.showCmd == SW_HIDE || placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE)
        placement.showCmd = SW_SHOWNORMAL;
      SetWindowPlacement(handle, &placement);
    }
  }
}

CK418SchedulerListDlg::~CK418SchedulerListDlg() {
  TraceDebug(this, 0, "Task window destruct");
  if (handle) SavePlacement();
  delete editor;
  delete question;
}

void CK418SchedulerListDlg::SavePlacement() {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(handle, &placement) || data->SettingsKey.GetLength() == 0) return;
  TmyRegistry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  if (registry.OpenKey(data->SettingsKey, 1, KEY_ALL_ACCESS))
    registry.WriteBinary(kPlacementValue, &placement, kPlacementSize, REG_BINARY);
}

LRESULT CK418SchedulerListDlg::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETMINMAXINFO) {
    // The smallest window holds a 700 x 200 client area.
    RECT r = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&r, GetWindowStyle(), FALSE, GetWindowExStyle());
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMinTrackSize.x = r.right - r.left;
    info->ptMinTrackSize.y = r.bottom - r.top;
    return 0;
  }
  if (message == WM_DESTROY && handle) SavePlacement();
  return TmyComponent::WndProc(message, wParam, lParam);
}

void CK418SchedulerListDlg::DoOnResize() {
  TmyComponent::DoOnResize();
  const int width = GetWidth(), height = GetHeight();
  if (bar) {
    bar->SetBounds(0, height - kBarHeight, width, kBarHeight);
    closeButton->Move(width - 55, 10);
  }
  if (grid) grid->Resize(width - 10, height - kBarHeight - 10);
}

void CK418SchedulerListDlg::RefreshList() {
  grid->SetSize(static_cast<unsigned>(data->Tasks.GetCount()) + 1, kColumns);
  grid->Invalidate();
  OnSelect(grid);
}

TK418SchedulerEvent* CK418SchedulerListDlg::SelectedTask() {
  const int row = grid->GetSelectedRow();
  if (row < 1 || row > data->Tasks.GetCount()) return nullptr;
  return data->Tasks.Get(static_cast<unsigned>(row - 1));
}

bool CK418SchedulerListDlg::SortsAfter(const TK418SchedulerEvent* a, const TK418SchedulerEvent* b, int col) {
  int c = 0;
  auto key = [&](uint64_t x, uint64_t y) {
    if (c == 0) c = CompareKey(x, y);
  };
  auto dates = [&]() {
    key(a->startDate, b->startDate);
    key(a->startTime, b->startTime);
    key(a->untilDate, b->untilDate);
  };
  switch (col) {
    case 1: dates(); break;
    case 2:
      key(a->untilDate, b->untilDate);
      key(a->startDate, b->startDate);
      key(a->startTime, b->startTime);
      break;
    case 3:
      key(a->startTime, b->startTime);
      key(a->startDate, b->startDate);
      key(a->untilDate, b->untilDate);
      break;
    case 4: key(a->weekDays, b->weekDays), dates(); break;
    case 5: key(a->frequency, b->frequency), dates(); break;
    case 6: key(a->bandwidth, b->bandwidth), dates(); break;
    case 7: key(static_cast<uint32_t>(a->modeIndex), static_cast<uint32_t>(b->modeIndex)), dates(); break;
    case 8: key(a->runState, b->runState), key(a->nextTime, b->nextTime), dates(); break;
    case 9:
      c = CompareDescription(a, b);
      dates();
      break;
    default: return false;
  }
  if (c == 0 && col != 8 && col != 9) c = CompareDescription(a, b);
  return c > 0;
}

void CK418SchedulerListDlg::Resort() {
  TK418SchedulerEvent* selected = SelectedTask();
  struct Context {
    TK418SchedulerList* tasks;
    int col;
  } context{&data->Tasks, sortColumn};
  QuickSort(
      &context,
      [](void* c, int i, int j) {
        auto* ctx = static_cast<Context*>(c);
        return SortsAfter(ctx->tasks->Get(static_cast<unsigned>(i)), ctx->tasks->Get(static_cast<unsigned>(j)),
                          ctx->col)
                   ? 1
                   : 0;
      },
      [](void* c, int i, int j) { static_cast<Context*>(c)->tasks->Swap(static_cast<unsigned>(i), static_cast<unsigned>(j)); },
      data->Tasks.GetCount() - 1, 0, grid->IsSortDescending());
  if (selected) {
    const int index = data->Tasks.IndexOf(selected);
    if (index >= 0 && index + 1 != grid->GetSelectedRow()) grid->SelectRow(static_cast<unsigned>(index + 1));
  }
  grid->Invalidate();
}

TmyString CK418SchedulerListDlg::CellText(const TK418SchedulerEvent* task, int col) {
  TmyString text;
  const bool record = (task->actions & kTaskRecord) != 0;
  switch (col) {
    case 1: return DateText(task->startDate);
    case 2: return task->repeat && task->useUntil ? DateText(task->untilDate) : text;
    case 3: {
      const uint32_t t = task->startTime > 86399 ? 86399 : task->startTime;
      text.Format("%u:%02u:%02u", t / 3600, t / 60 % 60, t % 60);
      return text;
    }
    case 5: return record ? FrequencyToStr(static_cast<int64_t>(task->frequency), true, -1) : text;
    case 6:
      if (!record || !TaskModeValid(*task)) return text;
      if (!TaskIsDDC(*task)) return FrequencyToStr(task->bandwidth, true, -1);
      if (task->bandwidth < static_cast<uint32_t>(data->DDCBandwidths.GetCount()))
        return FrequencyToStr(data->DDCBandwidths.GetValue(task->bandwidth), true, -1);
      return text;
    case 7:
      if (!record || !TaskModeValid(*task)) return text;
      return TaskIsDDC(*task) ? TmyString("DDC") : TmyString(kModeTable[task->modeIndex].Name);
    case 8: {
      const uint32_t n = data->DeviceInfo.ChannelCount > 20 ? 20 : data->DeviceInfo.ChannelCount;
      if (task->runState == 0) return TableText(task->nextTime == kTaskEnded ? 445 : 446);
      if (task->runState > n) return TableText(448);
      text.Format("%s%u", TableText(447), task->runState);
      return text;
    }
    case 9: return TaskText(task->description);
    default: return text;
  }
}

void CK418SchedulerListDlg::DrawCheckMark(HDC dc, const RECT& cell, COLORREF colour) {
  const int h = cell.bottom - cell.top;
  const int f = ((h - 7) / 3) * 3 + 1;
  if (f < 1) return;
  const int thickness = f / 3 + 1;
  const int left = cell.left + (cell.right - cell.left - f) / 2;
  const int top = cell.top + (h - f) / 2;
  // The lower point at a third of the width; the short arm rises to the
  // left edge, the long one to the right edge.
  const int lowX = left + f / 3, lowY = top + f - 1;
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  for (int i = 0; i < thickness; ++i) {
    MoveToEx(dc, left, lowY - f / 3 - i, nullptr);
    LineTo(dc, lowX, lowY - i);
    LineTo(dc, left + f, top - i + thickness - 1);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

void CK418SchedulerListDlg::DrawDays(HDC dc, const RECT& cell, HFONT font, COLORREF colour, uint32_t days) {
  static const char kLetters[] = "SMTWTFS";
  HGDIOBJ old = SelectObject(dc, font);
  SIZE w = {};
  GetTextExtentPoint32A(dc, "W", 1, &w);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < 7; ++i) {
    if (!((days >> i) & 1)) continue;
    SIZE s = {};
    GetTextExtentPoint32A(dc, &kLetters[i], 1, &s);
    const int centre = cell.left + 10 + i * w.cx;
    ::SetTextColor(dc, i == 0 ? kSundayColour : colour);
    TextOutA(dc, centre - s.cx / 2, cell.top + (cell.bottom - cell.top - s.cy) / 2, &kLetters[i], 1);
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, old);
}

void CK418SchedulerListDlg::OnDrawCell(TmyControl*, TmyGridCellInfo* info) {
  if (info->row == 0) {
    if (info->col >= 0 && info->col < kColumns) info->text = TableText(kColumnTable[info->col].header);
    info->align = 0;
    return;
  }
  if (info->row > data->Tasks.GetCount()) return;
  const TK418SchedulerEvent* task = data->Tasks.Get(static_cast<unsigned>(info->row - 1));
  if (info->col == 0 || info->col == 4) {
    FillRectColor(info->dc, &info->rect, info->backColor);
    if (info->col == 0 && task->enabled) DrawCheckMark(info->dc, info->rect, info->textColor);
    if (info->col == 4) DrawDays(info->dc, info->rect, info->font, info->textColor, task->weekDays);
    info->handled = 1;
    return;
  }
  info->text = CellText(task, info->col);
}

void CK418SchedulerListDlg::OnSelect(TmyControl*) {
  const bool task = SelectedTask() != nullptr;
  editButton->SetEnabled(task);
  deleteButton->SetEnabled(task);
}

void CK418SchedulerListDlg::OnDoubleClick(TmyControl*, int, int) { EditTask(grid); }

void CK418SchedulerListDlg::OnGridKey(TmyControl*, int key, int) {
  if (key == VK_RETURN) EditTask(grid);
  else if (key == VK_DELETE) DeleteTask(grid);
}

int CK418SchedulerListDlg::TaskRowAt(int x, int y) {
  const TmyGridCell cell = grid->CellFromPoint(x, y, 1);
  if (cell.row < 1 || cell.row > data->Tasks.GetCount()) return 0;
  return cell.row;
}

void CK418SchedulerListDlg::OnGridMouseDown(TmyControl*, int keys, int x, int y) {
  if (keys & kRightButton) return;
  const int row = TaskRowAt(x, y);
  if (row == 0 || grid->CellFromPoint(x, y, 1).col != 0) return;
  TK418SchedulerEvent* task = data->Tasks.Get(static_cast<unsigned>(row - 1));
  task->enabled = task->enabled ? 0 : 1;
  Resort();
}

void CK418SchedulerListDlg::OnGridRightDown(TmyControl*, int, int x, int y) {
  const int row = TaskRowAt(x, y);
  if (row == 0) return;
  grid->SelectRow(static_cast<unsigned>(row));
  TK418SchedulerEvent* task = data->Tasks.Get(static_cast<unsigned>(row - 1));
  TmyPopupMenu menu;
  const TmyMenuItem toggle = menu.InsertItem(TableText(task->enabled ? 449 : 151), -1, 0, nullptr);
  const TmyMenuItem tune = menu.InsertItem(TableText(450), -1, 0, nullptr);
  const TmyMenuItem edit = menu.InsertItem(TableText(433), -1, 0, nullptr);
  const TmyMenuItem remove = menu.InsertItem(TableText(434), -1, 0, nullptr);
  POINT cursor = {};
  GetCursorPos(&cursor);
  const TmyMenuItem chosen = menu.TrackPopup(cursor.x, cursor.y, TPM_LEFTALIGN | TPM_RIGHTBUTTON);
  if (data->Tasks.IndexOf(task) < 0) {
    // Removed by the tick while the menu was open.
  } else if (chosen.IsSame(toggle)) {
    task->enabled = task->enabled ? 0 : 1;
  } else if (chosen.IsSame(tune)) {
    if (TK418Panel* panel = data->Window ? data->Window->GetPanel() : nullptr) panel->SetFreq(task->frequency);
  } else if (chosen.IsSame(edit)) {
    EditTask(grid);
  } else if (chosen.IsSame(remove)) {
    DeleteTask(grid);
  }
  Resort();
}

void CK418SchedulerListDlg::OnHeaderClick(TmyControl*, int col) {
  if (col == 0) {
    grid->SetSortColumn(sortColumn);
  grid->SetSortDescending(1);  // the flag set: ascending
    return;
  }
  sortColumn = col;
  Resort();
}

void CK418SchedulerListDlg::OnCloseClick(TmyControl*) { PostMessageA(handle, WM_CLOSE, 0, 0); }

int CK418SchedulerListDlg::RunModal(TmyComponent* dialog) {
  if (gModalHook) return gModalHook(dialog);
  return dialog->ShowModal(handle);
}

void CK418SchedulerListDlg::PlaceEditor(CK418SchedulerDlg* dialog) {
  if (!placeFirstEditor) return;
  RECT r = {};
  GetWindowRect(handle, &r);
  int x = r.left + 10, y = r.top + 10;
  if (x < 5) x = 10;
  if (y < 5) y = 10;
  SetWindowPos(dialog->GetHandle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  placeFirstEditor = 0;
}

void CK418SchedulerListDlg::AddTask(TmyControl*) {
  editor = new CK418SchedulerDlg(TableText(435), handle, data, -1, -1);
  PlaceEditor(editor);
  editor->SetText(TableText(435));
  auto* task = new TK418SchedulerEvent;
  std::memset(task, 0, sizeof *task);
  const TK418SchedulerClock now = SchedulerClockOf(MainNow(true));
  task->enabled = 1;
  task->startDate = now.todayStart;
  task->untilDate = now.todayStart + 86400;
  task->startTime = now.secondsOfDay;
  task->weekDays = 0x7F;
  task->maxRecordTime = 60;
  TK418Panel* panel = data->Window ? data->Window->GetPanel() : nullptr;
  if (TK418virtDemod* active = panel ? panel->GetDemod(-1) : nullptr) {
    const TK418DemodSettings* settings = active->GetSettings();
    task->frequency = static_cast<uint64_t>(settings->Freq);
    task->modeIndex = settings->ModeIndex;
    // The kinds count only while the channel's squelch is on: a task made
    // on a channel without squelch records without it.
    task->squelchFlags = settings->SquelchValid ? settings->SquelchFlags : 0;
    task->levelSquelch = settings->LSquelch;
    task->noiseSquelch = settings->NSquelch;
    task->voiceSquelch = settings->VSquelch;
    if (const TK418ModeSettings* mode = active->GetModeSettings(-1)) {
      task->bandwidth = static_cast<uint32_t>(mode->Bandwidth);
      task->audioFilterOn = static_cast<uint32_t>(mode->EnableAudioFilter);
    }
  }
  if (!TaskModeValid(*task) || TaskIsDDC(*task)) task->modeIndex = 0;
  task->audioFilterLow = 10;
  task->audioFilterHigh = 4000;
  std::strncpy(task->description, TableText(397), sizeof task->description - 1);
  const TmyString file = data->SchedulerDirectory + TableText(397);
  std::strncpy(task->fileName, file.GetText(), 63);
  task->actions = kTaskRecord;
  task->repeatPeriod = 86400;
  editor->SetData(task);
  editor->CenterOnMonitor();
  if (RunModal(editor) == CK418SchedulerDlg::kResultOK) {
    task->runState = 0;
    editor->GetData(task);
    data->Tasks.Insert(task, ~0u);
    RefreshList();
    Resort();
    const int index = data->Tasks.IndexOf(task);
    if (index >= 0) grid->SelectRow(static_cast<unsigned>(index + 1));
  } else {
    delete task;
  }
  delete editor;
  editor = nullptr;
  grid->SetFocus();
}

void CK418SchedulerListDlg::EditTask(TmyControl*) {
  editor = new CK418SchedulerDlg(TableText(436), handle, data, 10, 10);
  PlaceEditor(editor);
  editor->SetText(TableText(436));
  if (TK418SchedulerEvent* task = SelectedTask()) {
    editor->SetData(task);
    // Timer 1 keeps ticking during the modal run and may have removed the
    // task meanwhile: it is written only while the list still holds it.
    if (RunModal(editor) == CK418SchedulerDlg::kResultOK && data->Tasks.IndexOf(task) >= 0) {
      editor->GetData(task);
      Resort();
    }
  }
  delete editor;
  editor = nullptr;
  grid->SetFocus();
}

void CK418SchedulerListDlg::DeleteTask(TmyControl*) {
  TK418SchedulerEvent* task = SelectedTask();
  if (!task) return;
  question = new TmyMsgBox(handle, 2, TableText(437));
  question->SetButtonText(0, TableText(384), 0);
  question->SetButtonText(1, TableText(385), 0);
  question->SetDefaultButton(0);
  question->SetCancelButton(1);
  const int answer = gModalHook ? gModalHook(question) : question->ShowMessage(TableText(438), true);
  // Looked up again: the tick may have removed tasks during the question.
  const int index = data->Tasks.IndexOf(task);
  if (answer == 0 && index >= 0) {
    // A task whose start runs (a plug-in's question open) is freed by the
    // engine once that start has returned.
    TK418SchedulerEvent* gone = data->Tasks.Extract(static_cast<unsigned>(index));
    if (!HandOverSchedulerTask(gone)) delete gone;
    grid->DeleteRow(static_cast<unsigned>(index + 1));
    RefreshList();
  }
  delete question;
  question = nullptr;
  grid->SetFocus();
}
