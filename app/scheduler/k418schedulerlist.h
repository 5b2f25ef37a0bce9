// CK418SchedulerListDlg, the non-modal task list window: one grid row per
// scheduler task with its state, the buttons and the right-click menu that
// add, edit, delete, enable and disable tasks or tune to one, and sorting by
// any column but the first, which re-orders the main window's task list
// itself. Its placement is kept as "TaskListPos" under the settings key.
#pragma once

#include "k418schedulerevent.h"
#include "mycomponent.h"

class TK418windowData;
class CK418SchedulerDlg;
class Tmy_Btn2;
class TmyMsgBox;
class TmyPanel;
class TmyStringGrid;
struct TmyGridCellInfo;

// The list's editor and deletion question run modally; with a hook set, the
// hook gets the prepared window instead and its return value is the run's
// result (the editor: 1 OK, -1 cancel; the question: 0 "Yes", 1 "No").
using TK418SchedulerModalHook = int (*)(TmyComponent* dialog);
void SetSchedulerModalHook(TK418SchedulerModalHook hook);

class CK418SchedulerListDlg : public TmyComponent {
public:
  static constexpr int kClientWidth = 700;
  static constexpr int kClientHeight = 200;
  static constexpr int kBarHeight = 35;
  static constexpr int kColumns = 10;
  // The Sunday letter's colour.
  static constexpr COLORREF kSundayColour = RGB(176, 80, 80);

  CK418SchedulerListDlg(const char* caption, TK418windowData* state, int x, int y);
  ~CK418SchedulerListDlg() override;

  void DoOnResize() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void RefreshList();
  void Resort();
  void AddTask(TmyControl* sender);
  void EditTask(TmyControl* sender);
  void DeleteTask(TmyControl* sender);

  // The cell text of a task (columns 1 to 3 and 5 to 9).
  TmyString CellText(const TK418SchedulerEvent* task, int col);
  // Whether task a belongs after task b by that sort column's keys.
  static bool SortsAfter(const TK418SchedulerEvent* a, const TK418SchedulerEvent* b, int col);

  TmyStringGrid* GetGrid() const { return grid; }
  TmyPanel* GetButtonBar() const { return bar; }
  Tmy_Btn2* GetAddButton() const { return addButton; }
  Tmy_Btn2* GetEditButton() const { return editButton; }
  Tmy_Btn2* GetDeleteButton() const { return deleteButton; }
  Tmy_Btn2* GetCloseButton() const { return closeButton; }
  int GetSortColumn() const { return sortColumn; }

private:
  void OnDrawCell(TmyControl* sender, TmyGridCellInfo* info);
  void OnSelect(TmyControl* sender);
  void OnDoubleClick(TmyControl* sender, int x, int y);
  void OnGridKey(TmyControl* sender, int key, int flags);
  void OnGridMouseDown(TmyControl* sender, int keys, int x, int y);
  void OnGridRightDown(TmyControl* sender, int keys, int x, int y);
  void OnHeaderClick(TmyControl* sender, int col);
  void OnCloseClick(TmyControl* sender);
  // The task row under a point, or 0 (the header or below the last task).
  int TaskRowAt(int x, int y);
  TK418SchedulerEvent* SelectedTask();
  void PlaceEditor(CK418SchedulerDlg* editor);
  int RunModal(TmyComponent* dialog);
  void DrawCheckMark(HDC dc, const RECT& cell, COLORREF colour);
  void DrawDays(HDC dc, const RECT& cell, HFONT font, COLORREF colour, uint32_t days);
  void SavePlacement();

  TK418windowData* data;
  TmyStringGrid* grid = nullptr;
  TmyPanel* bar = nullptr;
  Tmy_Btn2* addButton = nullptr;
  Tmy_Btn2* editButton = nullptr;
  Tmy_Btn2* deleteButton = nullptr;
  Tmy_Btn2* closeButton = nullptr;
  CK418SchedulerDlg* editor = nullptr;
  TmyMsgBox* question = nullptr;
  int placeFirstEditor = 1;
  int sortColumn = 1;
};
