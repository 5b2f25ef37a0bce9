#include "mybutton.h"

#include "mycomponent.h"
#include "mydrawing.h"

Tmy_Btn::Tmy_Btn(TmyString text, TmyControl* parent, int x, int y, int width, int height)
    : TmyControl(parent, x, y, width, height), caption(text), command(0), pressed(false) {}

void Tmy_Btn::SetCaption(TmyString text) {
  if (text == caption) return;
  caption = text;
  Invalidate();
}

void Tmy_Btn::Click() {
  if (command != 0) {
    TmyControl* c = parent;
    while (c && !c->GetHandle()) c = c->GetParent();
    if (TmyComponent* window = dynamic_cast<TmyComponent*>(c)) window->EndModal(command);
  }
  OnClick.Invoke(this);
}

void Tmy_Btn::WMPaint(HDC dc) {
  RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  FillRectColor(dc, &r, pressed ? GetShadedFace(0, true) : static_cast<COLORREF>(GetFaceColor()));
  RECT frame = r;
  DrawFrame(dc, &frame, GetBorderStyle() ? -1 : 1);
  if (pressed) OffsetRect(&r, 1, 1);
  DrawText(dc, &r, caption, kAlignHCenter | kAlignVCenter);
  TmyControl::WMPaint(dc);
}

void Tmy_Btn::DoOnLButtonDown(int keys, int x, int y) {
  pressed = true;
  Invalidate();
  TmyControl::DoOnLButtonDown(keys, x, y);
}

void Tmy_Btn::DoOnLButtonUp(int keys, int x, int y) {
  const bool wasPressed = pressed;
  pressed = false;
  Invalidate();
  TmyControl::DoOnLButtonUp(keys, x, y);
  // A press released over the button is a click; a drag off it is not.
  if (wasPressed && x >= 0 && y >= 0 && x < GetBoundsWidth() && y < GetBoundsHeight()) Click();
}

Tmy_Btn2::Tmy_Btn2(TmyString text, TmyControl* parent, int x, int y, int width, int height)
    : Tmy_Btn(text, parent, x, y, width, height) {
  RegisterTypeId(this, 39, "Btn2");
}
