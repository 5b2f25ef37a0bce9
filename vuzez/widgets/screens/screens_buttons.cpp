// Screenshot program of the buttons: classic and skinned buttons up, hovered,
// pressed, down and disabled; every indicator kind; a bitmap glyph in each
// colour mode. Each picture is saved as <name>.bmp in the folder given as the
// first argument (scripts/screens makes PNGs of them).
#include <windows.h>

#include "inputfixture.h"
#include "mybutton.h"
#include "mydrawing.h"
#include "paintroot.h"
#include "screenshots.h"
#include "testimages.h"

namespace {

using screens::Save;

const COLORREF kParentFace = RGB(48, 48, 56);
const COLORREF kFace = RGB(92, 98, 112);
const COLORREF kBack = RGB(36, 72, 140);
const COLORREF kText = RGB(245, 245, 245);
const COLORREF kDisabled = RGB(140, 140, 140);

void Scheme(TmyControl* c) {
  c->SetFaceColor(static_cast<int>(kFace));
  c->SetBackColor(static_cast<int>(kBack));
  c->SetTextColor(static_cast<int>(kText));
  c->SetDisabledTextColor(static_cast<int>(kDisabled));
}

TmyPaintRoot* NewRoot(int w, int h) {
  auto* root = new TmyPaintRoot(w, h);
  root->SetFaceColor(static_cast<int>(kParentFace));
  root->SetTextColor(static_cast<int>(kText));
  RECT all = {0, 0, w, h};
  FillRectColor(root->GetSurface()->GetDC(), &all, kParentFace);
  return root;
}

// One row per look: up, hovered, pressed, down, disabled.
void RenderStates(bool skinned, const char* name) {
  TInputFixture input;
  TmyPaintRoot* root = NewRoot(5 * 84 + 4, 36);
  Tmy_Btn2* b[5];
  const char* captions[5] = {"Up", "Hovered", "Pressed", "Down", "Disabled"};
  for (int i = 0; i < 5; ++i) {
    b[i] = new Tmy_Btn2(captions[i], root, 4 + 84 * i, 6, 80, 24);
    Scheme(b[i]);
    b[i]->SetBorderSize(skinned ? 2 : 3);
    b[i]->SetSkinned(skinned);
  }
  input.cursor = {4 + 84 + 10, 16};
  root->RouteMouseEvent(0, 0, 4 + 84 + 10, 16);
  for (int t = 0; t < 4; ++t) input.Tick(b[1]->GetFadeTimer());
  root->RouteMouseEvent(1, MK_LBUTTON, 4 + 168 + 10, 16);
  b[3]->SetDown(1, 0);
  b[4]->SetEnabled(false);
  root->Paint();
  Save(root->GetSurface(), name);
  root->RouteMouseEvent(0x8001, 0, 4 + 168 + 10, 16);
  delete root;
}

// Kinds 0 to 19 in a row of square symbol buttons, the check box up and
// ticked at the end.
void RenderIndicators() {
  const int n = 20;
  TmyPaintRoot* root = NewRoot(n * 28 + 2 * 90 + 4, 64);
  for (int kind = 0; kind < n; ++kind) {
    for (int row = 0; row < 2; ++row) {
      auto* b = new Tmy_Btn2("", root, 4 + 28 * kind, 4 + 30 * row, 24, 24);
      Scheme(b);
      b->SetSkinned(row == 1);
      b->SetKind(kind == kBtnKindCheckBox ? 0 : kind);
    }
  }
  for (int i = 0; i < 2; ++i) {
    auto* check = new Tmy_Btn("Check box", root, 4 + 28 * n + 90 * i, 4, 86, 24);
    Scheme(check);
    check->SetKind(kBtnKindCheckBox);
    check->SetIndicatorAlignment(kAlignLeft | kAlignVCenter);
    check->SetAlignment(kAlignRight | kAlignVCenter);
    check->SetDown(i, 0);
  }
  root->Paint();
  Save(root->GetSurface(), "buttons_indicators");
  delete root;
}

// The test glyph in its own colours, as a mask in the text colour, down
// (face colour) and disabled, on classic and skinned buttons.
void RenderGlyphs() {
  TmyPaintRoot* root = NewRoot(4 * 40 + 4, 2 * 40 + 4);
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 4; ++i) {
      auto* b = new Tmy_Btn2("", root, 4 + 40 * i, 4 + 40 * row, 36, 36);
      Scheme(b);
      b->SetSkinned(row == 1);
      b->LoadGlyph(TEST_GLYPH, nullptr);
      if (i == 1) b->SetGlyphFollowsStyle(1);
      if (i == 2) b->SetDown(1, 0);
      if (i == 3) b->SetEnabled(false);
    }
  }
  root->Paint();
  Save(root->GetSurface(), "buttons_glyphs");
  delete root;
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  RenderStates(false, "buttons_classic");
  RenderStates(true, "buttons_skinned");
  RenderIndicators();
  RenderGlyphs();
  return screens::End();
}
