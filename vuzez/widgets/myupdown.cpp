// The up-down controls: their buttons and layout, steps delivered as wheel
// turns to the target, and the drag button's continuous stepping with the
// pointer wrapped around its monitor's top and bottom.
#include "myupdown.h"

#include <algorithm>

#include "mydrawing.h"
#include "myinput.h"

namespace {

// One wheel turn of steps notches, as the window procedure would deliver it.
void DeliverSteps(TmyControl* target, TmyControl* sender, int steps) {
  if (target) target->DoOnMouseWheel(static_cast<int>(static_cast<unsigned>(steps) << 16), sender);
}

}  // namespace

TmyUpDownParts::TmyUpDownParts()
    : up(nullptr), down(nullptr), drag(nullptr), pixelsPerStep(1), accumulator(0), lastY(0) {}

void TmyUpDownParts::Create(TmyControl* owner, bool withDrag) {
  const int width = owner->GetBoundsWidth();
  up = new Tmy_Btn2("", owner, 0, 0, width, 1);
  down = new Tmy_Btn2("", owner, 0, 0, width, 1);
  // Colours set on one button show on all.
  up->GetStyle()->MakeUnique();
  down->GetStyle()->Assign(up->GetStyle(), true);
  if (withDrag) {
    drag = new Tmy_Btn2("", owner, 0, 0, width, 1);
    drag->GetStyle()->Assign(up->GetStyle(), true);
    drag->SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZENS)));
    drag->OnMouseDown.Bind(&TmyUpDownParts::BeginDrag, this);
    drag->OnMouseUp.Bind(&TmyUpDownParts::EndDrag, this);
  }
  up->SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
  down->SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
  up->SetKind(kGlyphTriangleUp);
  down->SetKind(kGlyphTriangleDown);
}

void TmyUpDownParts::Layout(TmyControl* owner, bool setDragKind) {
  if (!up) return;
  RECT rc;
  owner->GetClientRect(&rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (h > w) {
    const int gap = drag ? std::max(2 * drag->GetBorderWidth(), 3) - 1 : 0;
    const int half = (h - gap) / 2;
    up->Move(rc.left, rc.top);
    up->Resize(w, half);
    down->Resize(up->GetBoundsWidth(), half);
    if (drag) {
      drag->Resize(up->GetBoundsWidth(), h - 2 * half);
      drag->Move(rc.left, rc.top + half);
      if (setDragKind) drag->SetKind(kGlyphUpDown);
    }
    down->Move(rc.left, rc.top + h - half);
  } else {
    const int gap = drag ? w / 3 : 0;
    const int half = (w - gap) / 2;
    up->Move(rc.left, rc.top);
    up->Resize(half, h);
    down->Resize(half, h);
    if (drag) {
      drag->Resize(w - 2 * half, h);
      drag->Move(rc.left + half, rc.top);
      if (setDragKind) drag->SetKind(0);
    }
    down->Move(rc.right - half, rc.top);
  }
}

void TmyUpDownParts::SetIndicatorColor(COLORREF colour) {
  // The button's setter gives its held look the same colour.
  for (Tmy_Btn2* b : {up, down, drag}) {
    if (b) b->SetIndicatorColor(colour);
  }
}

void TmyUpDownParts::BeginDrag(TmyControl* sender, int keys, int x, int y) {
  (void)sender, (void)keys, (void)x;
  accumulator = 0;
  lastY = y;
  drag->SetDown(1, 0);
}

void TmyUpDownParts::EndDrag(TmyControl* sender, int keys, int x, int y) {
  (void)sender, (void)keys, (void)x, (void)y;
  drag->SetDown(0, 0);
}

int TmyUpDownParts::DragTo(int y) {
  if (!drag || !drag->IsDown()) return 0;
  const int d = lastY - y;  // positive upwards
  accumulator += d;
  lastY = y;
  const int steps = accumulator / pixelsPerStep;
  accumulator %= pixelsPerStep;

  POINT cursor;
  if (!InputCursorPos(&cursor)) return steps;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor)) return steps;
  int jumpTo;
  if (d > 0 && cursor.y <= monitor.rcMonitor.top) jumpTo = monitor.rcMonitor.bottom - 1;
  else if (d < 0 && cursor.y == monitor.rcMonitor.bottom - 1) jumpTo = monitor.rcMonitor.top;
  else return steps;
  InputSetCursorPos(cursor.x, jumpTo);
  // The jump itself is no travel.
  POINT origin;
  drag->GetScreenPosition(&origin, false);
  lastY = jumpTo - origin.y;
  return steps;
}

// ---------------------------------------------------------------------------

TmyUpDown::TmyUpDown(HWND parentWindow, int x, int y, int width, int height, int align, bool withDrag)
    : TmyPanel("UpDown", parentWindow, x, y, width, height, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0),
      notifyWindow(nullptr) {
  RegisterTypeId(this, 27, "UpDown");
  parts.Create(this, withDrag);
  parts.up->OnPress.Bind(&TmyUpDown::Pressed, this);
  parts.down->OnPress.Bind(&TmyUpDown::Pressed, this);
  if (parts.drag) {
    parts.drag->OnMouseMove.Bind(&TmyUpDown::DragMove, this);
  }
  SetAlign(align);
  DoOnResize();
}

TmyUpDown::~TmyUpDown() = default;

void TmyUpDown::DoOnResize() {
  TmyControl::DoOnResize();
  parts.Layout(this, true);
}

void TmyUpDown::SetBorderSize(int size) {
  TmyPanel::SetBorderSize(size);
  DoOnResize();
}

int TmyUpDown::DoOnEraseBackground(HDC dc) {
  (void)dc;
  return 1;
}

void TmyUpDown::Step(int steps) {
  if (steps == 0) return;
  DeliverSteps(FromHandle(notifyWindow ? notifyWindow : ::GetParent(handle)), this, steps);
  OnStep.Invoke(this, steps);
}

void TmyUpDown::Pressed(TmyControl* sender) { Step(sender == parts.up ? 1 : -1); }

void TmyUpDown::DragMove(TmyControl* sender, int keys, int x, int y) {
  (void)sender, (void)keys, (void)x;
  Step(parts.DragTo(y));
}

// ---------------------------------------------------------------------------

Tmy_UpDown::Tmy_UpDown(TmyControl* parent, int x, int y, int width, int height, int align, bool withDrag)
    : Tmy_Panel(parent, x, y, width, height), notifyControl(nullptr) {
  RegisterTypeId(this, 27, "UpDown");
  parts.Create(this, withDrag);
  if (parts.drag) parts.drag->SetKind(kGlyphUpDown);
  parts.up->OnPress.Bind(&Tmy_UpDown::Pressed, this);
  parts.down->OnPress.Bind(&Tmy_UpDown::Pressed, this);
  if (parts.drag) {
    parts.drag->OnMouseMove.Bind(&Tmy_UpDown::DragMove, this);
  }
  SetAlign(align);
  DoOnResize();
}

Tmy_UpDown::~Tmy_UpDown() = default;

void Tmy_UpDown::DoOnResize() {
  TmyControl::DoOnResize();
  parts.Layout(this, false);
}

void Tmy_UpDown::SetBorderSize(int size) {
  Tmy_Panel::SetBorderSize(size);
  DoOnResize();
}

void Tmy_UpDown::Step(int steps) {
  if (steps == 0) return;
  DeliverSteps(notifyControl ? notifyControl : GetParent(), this, steps);
  OnStep.Invoke(this, steps);
}

void Tmy_UpDown::Pressed(TmyControl* sender) { Step(sender == parts.up ? 1 : -1); }

void Tmy_UpDown::DragMove(TmyControl* sender, int keys, int x, int y) {
  (void)sender, (void)keys, (void)x;
  Step(parts.DragTo(y));
}
