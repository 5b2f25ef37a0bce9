// The tool tip's registrations and timing, and the application's tool tip
// and hover monitor as the control tree reaches them.
#include "mytooltip.h"

#include "myapplication.h"
#include "myhover.h"
#include "myinput.h"

namespace {
// Hint texts live in one tool tip object, which the installed factory makes when it is first asked
// for; a control keeps just the 1-based index of its entry, and 0 stands for no hint. Activating a
// hint only starts the timer, and each tick then decides in DoOnTimer whether to show, refresh or
// hide the tip. The hover monitor is also made on demand and held by the application.
TmyToolTipFactory gToolTipFactory = nullptr;
}  // namespace

void SetToolTipFactory(TmyToolTipFactory factory) { gToolTipFactory = factory; }

TmyToolTip* TmyApplication::GetToolTip() {
  // Without a factory nothing is stored, so a later call tries again and a factory installed
  // meanwhile still takes effect.
  if (!GetToolTipObject() && gToolTipFactory) SetToolTipObject(gToolTipFactory());
  return static_cast<TmyToolTip*>(GetToolTipObject());
}

void TmyApplication::TrackHover(TmyControl* control) {
  TmyHoveringMonitor* monitor = static_cast<TmyHoveringMonitor*>(GetHoverMonitorObject());
  if (!monitor) {
    monitor = new TmyHoveringMonitor(500);
    SetHoverMonitorObject(monitor);
  }
  monitor->Watch(control);
}

void TmyApplication::UntrackHover(TmyControl* control) {
  if (TmyHoveringMonitor* monitor = static_cast<TmyHoveringMonitor*>(GetHoverMonitorObject())) monitor->Forget(control);
}

// ---------------------------------------------------------------------------

TmyToolTip::TmyToolTip()
    : TmyComponent("", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 10, 10, nullptr), activeHint(0) {
  RegisterTypeId(this, 70, "ToolTip");
  handsOnClose = true;
  GetStyle()->SetValue(kStyleFace, 0xEEFFFF, true);
  GetStyle()->SetValue(kStyleText, 0, true);
  SetBorderSize(1);
  SetBorderStyle(1);
  SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

TmyToolTip::~TmyToolTip() {
  KillTimer(kTimer);
  hints.Clear();
}

int TmyToolTip::SetHint(TmyControl* control, TmyString text, int index) {
  TmyHintStruct* hint = nullptr;
  // The caller's old index is used only while that entry still belongs to the control. Otherwise
  // the list is searched before an entry is added, so a control never gets a second one.
  if (index > 0 && index <= hints.GetCount() && hints.Get(static_cast<unsigned>(index - 1))->control == control) {
    hint = hints.Get(static_cast<unsigned>(index - 1));
  } else {
    index = 0;
    for (int i = 0; i < hints.GetCount() && !index; ++i) {
      if (hints.Get(static_cast<unsigned>(i))->control == control) index = i + 1;
    }
    if (!index) {
      hint = new TmyHintStruct{control, TmyString("")};
      index = hints.Insert(hint, static_cast<unsigned>(-1)) + 1;
      // An Insert result of -1 has become 0 here, the index for no hint, and the entry that was
      // not stored is freed.
      if (index == 0) {
        delete hint;
        return 0;
      }
    }
    hint = hints.Get(static_cast<unsigned>(index - 1));
  }
  hint->text = text;
  // Activate does nothing for the index already active, so the tip is dropped first to make the
  // new text wait a full period.
  if (index == activeHint) {
    Activate(0);
    Activate(index);
  }
  return index;
}

TmyString TmyToolTip::GetHint(int index) const {
  if (index <= 0 || index > hints.GetCount()) return TmyString("");
  return hints.Get(static_cast<unsigned>(index - 1))->text;
}

TmyControl* TmyToolTip::GetActiveControl() const {
  if (activeHint <= 0 || activeHint > hints.GetCount()) return nullptr;
  return hints.Get(static_cast<unsigned>(activeHint - 1))->control;
}

void TmyToolTip::Hide() {
  KillTimer(kTimer);
  if (IsWindowVisible(handle))
    SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  activeHint = 0;
}

void TmyToolTip::Activate(int index) {
  if (index != activeHint) {
    if (activeHint) KillTimer(kTimer);
    Hide();
  }
  // Hide has cleared activeHint if the index changed. A nonzero value here means the same hint is
  // already waiting or shown, and its timer runs on undisturbed.
  if (index == 0 || activeHint) return;
  activeHint = index;
  SetTimer(kTimer, kDelayMs);
}

void TmyToolTip::DoOnTimer(int timerId) {
  (void)timerId;
  TmyControl* control = GetActiveControl();
  if (!control) return;
  const TmyString text = GetHint(activeHint);
  if (text.GetLength() == 0) {
    Hide();
    return;
  }
  POINT at;
  control->GetScreenPosition(&at, true);
  POINT cursor = {0, 0};
  InputCursorPos(&cursor);
  // The right and bottom edges count as inside: for a control at x 100 with width 50, a cursor at
  // 150 keeps the tip and 151 hides it.
  if (cursor.x < at.x || cursor.y < at.y || cursor.x > at.x + control->GetBoundsWidth() ||
      cursor.y > at.y + control->GetBoundsHeight()) {
    Hide();
    return;
  }
  SetLabelText(text);
  AutoSize(0, 0);
  // Only the first showing places the tip, its bottom at the cursor's row. Later ticks refresh
  // text and size but do not let it follow the cursor.
  if (!IsWindowVisible(handle)) {
    Move(cursor.x, cursor.y - GetBoundsHeight());
    SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  }
}

// ---------------------------------------------------------------------------
// The control's side of its hint

void TmyControl::SetHint(TmyString text) {
  if (TmyToolTip* tip = gApplication.GetToolTip()) hint = tip->SetHint(this, text, hint);
}

TmyString TmyControl::GetHint() {
  TmyToolTip* tip = gApplication.GetToolTip();
  return tip ? tip->GetHint(hint) : TmyString("");
}
