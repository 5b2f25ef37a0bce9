// Screenshot program of the edit fields: text edits (focused with caret and
// selection, password, unit text), number edits with their spin styles and
// pop-ups, and the float and frequency edits, each saved as <name>.bmp in
// the folder given as the first argument (scripts/screens makes PNGs).
#include <windows.h>

#include "mybitmap.h"
#include "mybutton.h"
#include "mydigitwheel.h"
#include "mydrawing.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myfloatingselection.h"
#include "myinput.h"
#include "myintedit.h"
#include "paintroot.h"
#include "screenshots.h"

namespace {

using screens::Save;

// A root that holds the focus, so that caret and selection are painted.
class TFocusRoot : public TmyPaintRoot {
public:
  using TmyPaintRoot::TmyPaintRoot;
  bool HasFocus() override { return true; }
};

HFONT FieldFont() { return MakeFont(-13, "Tahoma", false, 0, 0, 0, 0, DEFAULT_CHARSET, DEFAULT_QUALITY); }

void StyleField(TmyControl* c) {
  c->SetBackColor(static_cast<int>(RGB(0x10, 0x18, 0x28)));
  c->SetTextColor(static_cast<int>(RGB(0xE0, 0xE8, 0xFF)));
  c->SetFaceColor(static_cast<int>(RGB(0x50, 0x58, 0x70)));
}

void RenderTextEdits() {
  TFocusRoot root(240, 112);
  root.SetFont(FieldFont());
  root.SetFaceColor(static_cast<int>(RGB(0x30, 0x34, 0x40)));
  auto* focused = new Tmy_Edit(&root, 8, 8, 224, 26, kAlignLeft | kAlignVCenter);
  auto* password = new Tmy_Edit(&root, 8, 42, 224, 26, kAlignLeft | kAlignVCenter);
  auto* unit = new Tmy_Edit(&root, 8, 76, 224, 26, kAlignRight | kAlignVCenter);
  for (Tmy_Edit* e : {focused, password, unit}) StyleField(e);
  focused->SetText("Selected text and caret");
  focused->SetFocus();
  focused->SetSelection(13, 4);
  password->SetText("secret");
  password->SetPasswordChar('*');
  unit->SetText("7050.000");
  unit->SetUnit("kHz");
  root.Paint();
  root.Paint();  // the unit's width, measured in the first paint, places the text
  Save(root.GetSurface(), "edit_text");
}

// Number edits of every spin style, a float edit and the tuning field with
// its small hertz digits.
void RenderNumberEdits() {
  TFocusRoot root(260, 250);
  root.SetFont(FieldFont());
  root.SetFaceColor(static_cast<int>(RGB(0x30, 0x34, 0x40)));
  StyleField(&root);
  root.SetFaceColor(static_cast<int>(RGB(0x30, 0x34, 0x40)));
  const char* units[5] = {"", "dB", "Hz", "ms", ""};
  for (int style = 0; style <= 4; ++style) {
    auto* e = new Tmy_IntEdit(&root, 8, 8 + style * 32, 120, 26, 0, 1200 + style, 0, 99999, 1, style);
    StyleField(e);
    e->SetUnit(units[style]);
  }
  auto* fraction = new Tmy_FloatEdit(&root, 8, 168, 120, 26, 2, 31415, 0, 0);
  StyleField(fraction);
  HFONT big = MakeFont(-22, "Tahoma", true, 0, 0, 0, 0, DEFAULT_CHARSET, DEFAULT_QUALITY);
  auto* tuning = new Tmy_FrequencyEdit(&root, 8, 200, 244, 40, 7050123, 0, 50000000);
  StyleField(tuning);
  tuning->SetFont(big);
  tuning->SetSmallDigitScale(800);
  root.Paint();
  root.Paint();
  Save(root.GetSurface(), "edit_numbers");
  DeleteObject(big);
}

// A pop-up's client area painted through its own paint path.
void SavePopup(TmyComponent* popup, const char* name) {
  RECT client;
  GetClientRect(popup->GetHandle(), &client);
  TmyBitmap32 shot(client.right, client.bottom);
  InvalidateRect(popup->GetHandle(), nullptr, FALSE);
  SendMessageA(popup->GetHandle(), WM_PAINT, reinterpret_cast<WPARAM>(shot.GetDC()), 0);
  GdiFlush();
  Save(&shot, name);
}

SHORT ShiftHeld(int key) { return key == VK_SHIFT ? static_cast<SHORT>(0x8000) : 0; }

void RenderPopups() {
  TmyComponent window("edits", WS_POPUP | WS_VISIBLE, 0, 40, 40, 300, 80, nullptr);
  window.SetFont(FieldFont());
  auto* listed = new Tmy_IntEdit(&window, 8, 8, 120, 26, 0, 2500, 0, 100000, 1, 3);
  StyleField(listed);
  listed->SetUnit("Hz");
  listed->DropDown(listed->GetButton());
  if (TmyFloatingSelection* list = listed->GetDropList()) SavePopup(list, "edit_drop_list");
  // A narrow list of levels: the bold highlighted row is wider than the
  // edit, and the list widens so that it shows whole.
  auto* level = new Tmy_IntEdit(&window, 140, 8, 64, 26, 0, -130, -140, 0, 1, 3);
  StyleField(level);
  level->SetUnit("dBm");
  level->DropDown(level->GetButton());
  if (TmyFloatingSelection* list = level->GetDropList()) SavePopup(list, "edit_drop_list_narrow");

  auto* wheeled = new Tmy_FrequencyEdit(&window, 8, 40, 200, 26, 7050000, 0, 30000000);
  StyleField(wheeled);
  wheeled->SetSmallDigitScale(800);
  wheeled->SetSpinStyle(4);
  TmyInputSeam seam = {};
  seam.asyncKeyState = ShiftHeld;
  SetInputSeam(&seam);
  wheeled->DoOnMouseMove(0, 5, 5);
  if (TmyFloatingSelection2* wheel = wheeled->GetDigitWheel()) {
    SendMessageA(wheel->GetHandle(), WM_MOUSEMOVE, 0,
                 MAKELPARAM(wheel->DigitX(4) + wheel->GetDigitWidth() / 2 + wheel->GetBorderWidth(), 20));
    SavePopup(wheel, "edit_digit_wheel");
  }
  SetInputSeam(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  RenderTextEdits();
  RenderNumberEdits();
  RenderPopups();
  return screens::End();
}
