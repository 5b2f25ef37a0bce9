// Screenshot program of the edit fields: text edits (focused with caret and
// selection, password, unit text), number edits with their spin styles and
// pop-ups, and the float and frequency edits, each saved as <name>.bmp in
// the folder given as the first argument (scripts/screens makes PNGs).
#include <windows.h>

#include "mybitmap.h"
#include "mydrawing.h"
#include "myedit.h"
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

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  RenderTextEdits();
  return screens::End();
}
