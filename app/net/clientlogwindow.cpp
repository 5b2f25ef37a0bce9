// The connection log window and the main window's command for it (see
// clientlogwindow.h).
#include "clientlogwindow.h"

#include "k418windowdata.h"
#include "mainUnit.h"
#include "mydrawing.h"
#include "mypanel.h"
#include "mystringgrid.h"
#include "mystyles.h"
#include "rmtloggrid.h"
#include "texttable.h"

namespace {

constexpr unsigned kTextCaption = 161;
constexpr unsigned kTextSaveLog = 162;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

}  // namespace

// The font has to be settled before the grid is built, because BuildLogGrid takes the text height
// as an argument. The lines are loaded before the window is made visible, so it appears already
// filled.
TClientLogWindow::TClientLogWindow(TK418windowData* owner)
    : TmyComponent(TableText(kTextCaption), kStyle, 0, owner->ClientWindowRects[0], owner->ClientWindowRects[1],
                   owner->ClientWindowRects[2], owner->ClientWindowRects[3], nullptr),
      Owner(owner) {
  RegisterTypeId(this, 0, "ClientLogWindow");
  Owner->ClientLog.OnChange.Bind(&TClientLogWindow::DoOnLogChanged, this);
  if (Owner->Window) {
    HWND main = Owner->Window->GetHandle();
    if (LRESULT icon = SendMessageA(main, WM_GETICON, ICON_BIG, 0)) SendMessageA(handle, WM_SETICON, ICON_BIG, icon);
    SetFont(reinterpret_cast<HFONT>(SendMessageA(main, WM_GETFONT, 0, 0)));
  }
  // Font holds just a font made here. One borrowed from the main window leaves it null, so the
  // destructor does not delete a font that the main window still uses.
  if (!GetOwnFont()) {
    Font = MakeFont(-11, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
    SetFont(Font);
  }
  SetSkinned(true);
  if (TmyStyleRef* style = gCurrentStyles.Find("Panel")) SetStyle(style);
  Panel = new Tmy_Panel(this, 0, 0, GetWidth(), GetHeight());
  Panel->SetAlign(7);
  Grid = BuildLogGrid(Panel, GetTextHeight());
  if (TmyStyleRef* style = gCurrentStyles.Find("Edits")) Grid->SetStyle(style);
  Grid->OnDrawCell.Bind(&TClientLogWindow::GetLogLine, this);
  Grid->OnRightDown.Bind(&TClientLogWindow::DoOnLogRightClick, this);
  DoOnResize();
  ShowLogLines(Grid, &Owner->ClientLog);
  SetVisible(true);
}

// A null handle means the window is already gone and WM_DESTROY has stored the place. The log
// outlives this window, so its OnChange binding is dropped; otherwise the next line logged would
// call a deleted object.
TClientLogWindow::~TClientLogWindow() {
  if (handle) StorePlace();
  Owner->ClientLog.OnChange.Reset();
  if (Font) DeleteObject(Font);
}

// The normal rectangle is the restored one even while the window is minimized or maximized, so it
// does not reopen at an odd size. Left 100 and right 740 are stored as x 100 and width 640. If the
// query fails, the earlier place stays.
void TClientLogWindow::StorePlace() {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(handle, &placement)) return;
  const RECT& r = placement.rcNormalPosition;
  Owner->ClientWindowRects[0] = r.left;
  Owner->ClientWindowRects[1] = r.top;
  Owner->ClientWindowRects[2] = r.right - r.left;
  Owner->ClientWindowRects[3] = r.bottom - r.top;
}

void TClientLogWindow::DoOnLogChanged(TmyObject* sender) {
  (void)sender;
  ShowLogLines(Grid, &Owner->ClientLog);
}

// The grid asks for a cell's text while drawing it, and the answer comes straight from the log.
void TClientLogWindow::GetLogLine(TmyControl* sender, TmyGridCellInfo* info) {
  (void)sender;
  LogCellText(&Owner->ClientLog, info);
}

void TClientLogWindow::DoOnLogRightClick(TmyControl* sender, int keys, int x, int y) {
  (void)sender, (void)keys, (void)x, (void)y;
  if (ChooseSaveLogItem(handle, kTextSaveLog)) SaveLogAs(handle, &Owner->ClientLog, Owner->UserDataFolder, "ClientLog.txt");
}

void TClientLogWindow::DoOnResize() {
  TmyComponent::DoOnResize();
  FitLogColumn(Grid);
}

LRESULT TClientLogWindow::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A close by the user destroys the window before the object goes.
  if (message == WM_DESTROY && handle) StorePlace();
  if (message == WM_WINDOWPOSCHANGING) KeepHiddenForHost(handle, reinterpret_cast<WINDOWPOS*>(lParam));
  return TmyComponent::WndProc(message, wParam, lParam);
}

// ---- The main window's command ------------------------------------------------

void TK418window::ToggleConnectionLog() {
  if (TmyComponent* log = ToolWindows[kToolConnectionLog]) {
    // The slot is emptied before the delete, so code that runs during the destruction finds no
    // window there instead of a half-destroyed one.
    ToolWindows[kToolConnectionLog] = nullptr;
    MenuItems[kMenuConnectionLog].SetText(TableText(66));
    delete log;
    return;
  }
  OpenConnectionLog();
}

void TK418window::OpenConnectionLog() {
  if (ToolWindows[kToolConnectionLog]) return;
  MenuItems[kMenuConnectionLog].SetText(TableText(99));
  SetToolWindow(kToolConnectionLog, new TClientLogWindow(&data));
}
