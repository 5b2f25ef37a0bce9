// Input routing of the control tree: mouse events to the child under the
// pointer (or to the one that took the press), keys and characters along the
// focus path, Tab navigation, double clicks, wheel bubbling, thread timers
// and control messages; and the input seam they read the system through.
#include "myinput.h"

#include "myapplication.h"
#include "mycontrol.h"
#include "mytooltip.h"

// ---------------------------------------------------------------------------
// The seam

namespace {

TmyInputSeam gSeam = {};

}  // namespace

void SetInputSeam(const TmyInputSeam* seam) { gSeam = seam ? *seam : TmyInputSeam{}; }

DWORD InputTickCount() { return gSeam.tickCount ? gSeam.tickCount() : GetTickCount(); }
void InputLocalTime(SYSTEMTIME* out) {
  if (gSeam.localTime) gSeam.localTime(out);
  else GetLocalTime(out);
}
UINT InputDoubleClickTime() { return gSeam.doubleClickTime ? gSeam.doubleClickTime() : GetDoubleClickTime(); }
int InputSystemMetrics(int index) { return gSeam.systemMetrics ? gSeam.systemMetrics(index) : GetSystemMetrics(index); }
SHORT InputAsyncKeyState(int key) { return gSeam.asyncKeyState ? gSeam.asyncKeyState(key) : GetAsyncKeyState(key); }
BOOL InputCursorPos(POINT* p) { return gSeam.cursorPos ? gSeam.cursorPos(p) : GetCursorPos(p); }
BOOL InputSetCursorPos(int x, int y) { return gSeam.setCursorPos ? gSeam.setCursorPos(x, y) : SetCursorPos(x, y); }

int GetModifierKeys() {
  int keys = 0;
  if (InputAsyncKeyState(VK_MENU) & 0x8000) keys |= 1;
  if (InputAsyncKeyState(VK_SHIFT) & 0x8000) keys |= 2;
  if (InputAsyncKeyState(VK_CONTROL) & 0x8000) keys |= 4;
  return keys;
}

// ---------------------------------------------------------------------------
// Event raisers

void TmyControl::DoOnLButtonDown(int keys, int x, int y) { OnMouseDown.Invoke(this, keys, x, y); }
void TmyControl::DoOnLButtonUp(int keys, int x, int y) { OnMouseUp.Invoke(this, keys, x, y); }

void TmyControl::DoOnRButtonDown(int keys, int x, int y) {
  OnMouseDown.Invoke(this, keys, x, y);
  OnRightDown.Invoke(this, keys, x, y);
}

void TmyControl::DoOnRButtonUp(int keys, int x, int y) {
  OnMouseUp.Invoke(this, keys, x, y);
  OnRightUp.Invoke(this, keys, x, y);
}

void TmyControl::DoOnMouseMove(int keys, int x, int y) {
  gApplication.TrackHover(this);
  OnMouseMove.Invoke(this, keys, x, y);
}

void TmyControl::DoOnDblClick(int x, int y) { OnDblClick.Invoke(this, x, y); }

void TmyControl::DoOnKeyDown(int key, int keyFlags) {
  OnKeyDown.Invoke(this, key, keyFlags);
  if (TestFlag(kFlagForwardKeys)) {
    if (TmyControl* top = GetTopLevelWindow()) {
      int copy = key;
      top->DoOnChildKeyDown(this, &copy, keyFlags);
    }
  }
}

void TmyControl::DoOnKeyUp(int key, int keyFlags) { OnKeyUp.Invoke(this, key, keyFlags); }
void TmyControl::DoOnChar(unsigned* character, int keyFlags) { OnChar.Invoke(this, character, keyFlags); }
void TmyControl::DoOnHover() { OnHover.Invoke(this); }
void TmyControl::DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) { OnChildKeyDown.Invoke(child, key, keyFlags); }
void TmyControl::DoOnFocus(bool gained) { OnFocus.Invoke(this, gained); }
void TmyControl::DoOnTimer(int timerId) { OnTimer.Invoke(this, timerId); }

void TmyControl::DoOnMouseWheel(int wheelParam, TmyControl* sender) {
  const int delta = static_cast<int16_t>(static_cast<uint32_t>(wheelParam) >> 16);
  const int keys = wheelParam & 0xFFFF;
  int passOn = 1;
  OnMouseWheel.Invoke(sender, delta, keys, &passOn);
  if (passOn && parent) parent->DoOnMouseWheel(wheelParam, sender);
}

// ---------------------------------------------------------------------------
// Hit test and mouse routing

namespace {

// The first child on the focus path, or null.
TmyControl* FocusChild(TmyControl* c) {
  for (TmyControl* child = c->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child->TestFlag(TmyControl::kFlagFocusPath)) return child;
  }
  return nullptr;
}

}  // namespace

TmyControl* TmyControl::ChildAt(int x, int y, bool deep) {
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    const RECT& b = c->bounds;
    if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) continue;
    if (!c->IsEnabled() || c->IsHidden()) continue;
    if (!deep) return c;
    TmyControl* inner = c->ChildAt(x - b.left, y - b.top, true);
    return inner ? inner : c;
  }
  return nullptr;
}

void TmyControl::RouteMouseEvent(int type, int keys, int x, int y) {
  x = static_cast<int16_t>(x);
  y = static_cast<int16_t>(y);
  if (type == 0x8000) {
    if (TmyControl* f = FocusChild(this)) f->RouteMouseEvent(0x8000, keys, 0, 0);
    else DoOnMouseWheel(keys, this);
    return;
  }
  if (type & 0x8000) {
    const int button = type & 0xFFF;
    TmyControl* target;
    if ((button == 1 || button == 2) && mouseTarget) {
      target = mouseTarget;
      mouseTarget = nullptr;
    } else {
      target = ChildAt(x, y, false);
    }
    if (target && target != this) {
      target->RouteMouseEvent(type, keys, x - target->bounds.left, y - target->bounds.top);
      return;
    }
    if (button == 1) {
      const DWORD now = InputTickCount();
      const bool doubleClick = lastClickTime != 0 && now - lastClickTime <= InputDoubleClickTime() &&
                               abs(x - lastClickX) < InputSystemMetrics(SM_CXDOUBLECLK) &&
                               abs(y - lastClickY) < InputSystemMetrics(SM_CYDOUBLECLK);
      lastClickTime = now;
      lastClickX = x;
      lastClickY = y;
      DoOnLButtonUp(keys, x, y);
      if (doubleClick) DoOnDblClick(x, y);
    } else if (button == 2) {
      DoOnRButtonUp(keys, x, y);
    }
    return;
  }
  if (type != 0) {
    TmyControl* target = ChildAt(x, y, false);
    if (!target) target = this;
    if (type == 1 || type == 2) mouseTarget = target;
    if (target != this) {
      target->RouteMouseEvent(type, keys, x - target->bounds.left, y - target->bounds.top);
      return;
    }
    if (type != 1 && type != 2) return;
    // The press focuses the nearest focusable control at or above this one
    // (the top-level window when none before it can take the focus).
    TmyControl* top = GetTopLevelWindow();
    TmyControl* f = this;
    while (f && !f->TestFlag(kFlagFocusable) && f != top && f->parent) f = f->parent;
    if (f && !(f->TestFlag(kFlagFocusPath) && !FocusChild(f))) f->SetFocus();
    if (type == 1) DoOnLButtonDown(keys, x, y);
    else DoOnRButtonDown(keys, x, y);
    return;
  }
  TmyControl* target = mouseTarget ? mouseTarget : ChildAt(x, y, false);
  if (target && target != this) {
    target->RouteMouseEvent(0, keys, x - target->bounds.left, y - target->bounds.top);
    return;
  }
  DoOnMouseMove(keys, x, y);
  if (hint) {
    if (TmyToolTip* tip = gApplication.GetToolTip()) tip->Activate(hint);
  }
}

// ---------------------------------------------------------------------------
// Keys and focus

void TmyControl::RouteKeyDown(int key, int keyFlags) {
  if (TmyControl* f = FocusChild(this)) f->RouteKeyDown(key, keyFlags);
  else DoOnKeyDown(key, keyFlags);
}

void TmyControl::RouteKeyUp(int key, int keyFlags) {
  if (TmyControl* f = FocusChild(this)) f->RouteKeyUp(key, keyFlags);
  else DoOnKeyUp(key, keyFlags);
}

void TmyControl::RouteTextInput(TmyWString text) {
  if (TmyControl* f = FocusChild(this)) f->RouteTextInput(text);
  else DoOnTextInput(text);
}

void TmyControl::RouteChar(unsigned* character, int keyFlags) {
  if (TmyControl* f = FocusChild(this)) {
    f->RouteChar(character, keyFlags);
    return;
  }
  if (*character == 9) {
    const bool forward = !(InputAsyncKeyState(VK_SHIFT) & 0x8000);
    if (TmyControl* top = GetTopLevelWindow()) {
      if (!FocusNext(top, forward)) {
        top->SetFocusedChild(nullptr);
        FocusNext(top, forward);
      }
    }
    *character = 0;
  }
  if (*character) DoOnChar(character, keyFlags);
}

bool TmyControl::FocusNext(TmyControl* from, bool forward) {
  if (!from) return false;
  if (!from->TestFlag(kFlagFocusPath) && from->TestFlag(kFlagFocusable) && !from->IsHidden() && from->IsEnabled()) {
    from->SetFocus();
    return true;
  }
  TmyControl* f = FocusChild(from);
  if (forward) {
    for (TmyControl* c = f ? f : from->firstChild; c; c = c->nextSibling) {
      if (FocusNext(c, true)) return true;
    }
  } else {
    for (TmyControl* c = f ? f : from->GetLastChild(); c; c = c->GetPrevSibling()) {
      if (FocusNext(c, false)) return true;
    }
  }
  return false;
}

bool TmyControl::SetFocus() {
  if (!IsVisible() || !IsEnabled()) return false;
  TmyControl* windowed = this;
  while (windowed && !windowed->handle) windowed = windowed->parent;
  if (windowed) {
    windowed->SetFlag(kFlagFocusPath, true);
    ::SetFocus(windowed->handle);
  }
  SetFocusedChild(this);
  return true;
}

bool TmyControl::HasFocus() { return parent && parent->HasFocus() && TestFlag(kFlagFocusPath); }

void TmyControl::SetFocusedChild(TmyControl* child) {
  SetFlag(kFlagFocusPath, child != nullptr);
  bool cleared = false;
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    if (c != child && c->TestFlag(kFlagFocusPath)) {
      c->SetFocusedChild(nullptr);
      cleared = true;
    }
  }
  if (!child) {
    if (!cleared) DoOnFocus(false);
    return;
  }
  if (parent) parent->SetFocusedChild(this);
  if (child == this) DoOnFocus(true);
}

// ---------------------------------------------------------------------------
// Timers and control messages

namespace {

LRESULT CALLBACK TimerEntry(void* object, UINT, WPARAM timerId, LPARAM) {
  static_cast<TmyControl*>(object)->DoOnTimer(static_cast<int>(timerId));
  return 0;
}

}  // namespace

int TmyControl::StartTimer(int milliseconds) {
  if (gSeam.startTimer && gSeam.stopTimer) return gSeam.startTimer(this, milliseconds);
  if (!timerEntry) timerEntry = gApplication.AllocThunk(&TimerEntry, this);
  if (!timerEntry) return 0;
  const int id =
      static_cast<int>(SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), reinterpret_cast<TIMERPROC>(timerEntry)));
  if (id) systemTimers.push_back(id);
  return id;
}

void TmyControl::StopTimer(int timerId) {
  if (gSeam.startTimer && gSeam.stopTimer) gSeam.stopTimer(this, timerId);
  else KillTimer(nullptr, static_cast<UINT_PTR>(timerId));
  std::erase(systemTimers, timerId);
}

void TmyControl::PostControlMessage(TmyControl* target, int id, int param) {
  TmyControl* top = GetTopLevelWindow();
  if (!top || !top->GetHandle()) return;
  PostMessageA(top->GetHandle(), static_cast<UINT>(31129 + id), static_cast<WPARAM>(param),
               static_cast<LPARAM>(target ? target->GetControlId() : 0));
}
