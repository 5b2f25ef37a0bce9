// The receiver panel's fast timer: the tuning row (knob and S-meter move up
// and shrink as the channel count grows, so the tab strip gets room) and
// the channel tab strip, whose widths approach their targets over ticks.
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainclock.h"
#include "mybutton.h"
#include "myfloatedit.h"
#include "myinput.h"
#include "myintedit.h"
#include "myknob.h"
#include "mylabel.h"
#include "mysmeter.h"
#include "panelUnit.h"

void TK418Panel::BuildKnobRings() {
  const int w = TuningKnob->GetBoundsWidth();
  TuningKnob->ClearBevels();
  TuningKnob->AddBevel(w / 2 - 8, static_cast<COLORREF>(-2), 0.27f, 1, 0);
  TuningKnob->AddBevel(4, static_cast<COLORREF>(-2), 0.98f, 0, 0);
  TuningKnob->AddBevel(1, 0, 0.0f, 1, 0);
  TuningKnob->AddBevel(3, static_cast<COLORREF>(-1), 0.24f, 1, 0);
  TuningKnob->AddDimpleBevel(3, 204, 0.78f, 0, 0);
  TuningKnob->AddDimpleBevel(2, static_cast<COLORREF>(-2), 0.78f, 1, 0);
  TuningKnob->SetDimpleRadius(w / 2 - 15);
}

int TK418Panel::LayoutTuningRow() {
  const unsigned n = State->RXCount;
  Tmy_Knob* knob = TuningKnob;
  const int editTop = FrequencyEdit->GetTop();
  if (n < 10) {
    if (knob->GetTop() > 10) {
      knob->Move(FrequencyEdit->GetRight(), 10);
      knob->Resize(knob->GetBoundsWidth() + 20, knob->GetBoundsHeight() + 20);
      BuildKnobRings();
    }
    if (SMeter->GetTop() > 10) {
      SMeter->Move(knob->GetRight(), 10);
      SMeter->Resize(SMeter->GetBoundsWidth(), SMeter->GetBoundsHeight() + 20);
    }
    return FrequencyEdit->GetRight();
  }
  if (n < 15) {
    if (knob->GetTop() < editTop) {
      const int h = FrequencyEdit->GetBoundsHeight() + FrequencyInfoLabel->GetBoundsHeight();
      knob->Resize(h, h);
      knob->Move(FrequencyEdit->GetRight() + 10, editTop);
      BuildKnobRings();
    }
    if (SMeter->GetTop() > 10) {
      SMeter->Move(knob->GetRight() + 10, 10);
      SMeter->Resize(SMeter->GetBoundsWidth(), SMeter->GetBoundsHeight() + 20);
    }
    return knob->GetRight();
  }
  if (knob->GetTop() < editTop) {
    knob->Resize(knob->GetBoundsWidth() - 20, knob->GetBoundsHeight() - 20);
    knob->Move(FrequencyEdit->GetRight() + 10, editTop);
    BuildKnobRings();
  }
  if (SMeter->GetTop() < editTop) {
    SMeter->Resize(SMeter->GetBoundsWidth(), SMeter->GetBoundsHeight() - 20);
    SMeter->Move(knob->GetRight() + 10, knob->GetTop());
  }
  return SMeter->GetRight();
}

void TK418Panel::LayoutTabStrip(int end) {
  const unsigned n = State->RXCount;
  if (n == 0) return;
  const int left = FrequencyEdit->GetLeft();
  const bool adding = AddChannelButton->IsVisible();
  const unsigned span = end > left ? static_cast<unsigned>(end - left) : 0;
  const unsigned addWidth = static_cast<unsigned>(AddChannelButton->GetBoundsWidth());
  const int share = adding ? static_cast<int>((span > addWidth ? span - addWidth : 0) / (n + 1)) : static_cast<int>(span / n);
  int x = left;
  const DWORD now = MainTickCount();
  for (unsigned i = 0; i < n; ++i) {
    Tmy_Btn2* tab = ChannelButtons[i];
    if (!tab) continue;
    const int target = adding && tab->Tag == Highlighted ? 2 * share : share;
    const int width = tab->GetBoundsWidth();
    const int d = target - width;
    bool changed = false;
    if (d != 0) {
      tab->Resize(width + (d > 5 || d < -5 ? d / 5 : (d > 0 ? 1 : -1)), tab->GetBoundsHeight());
      changed = true;
    }
    if (tab->GetLeft() != x) {
      tab->Move(x, tab->GetTop());
      changed = true;
    }
    x = tab->GetRight();
    // A tab whose place and face are as last painted is left alone: its
    // blinking marks and texts change only a few times a second, and a
    // repaint on every tick cost a tenth of a core.
    TChannelTabFace face;
    const bool shown = GetChannelTabFace(tab, now, &face);
    const unsigned position = static_cast<unsigned>(tab->Tag);
    if (changed || !shown || !PaintedTabFaces || position >= State->DeviceInfo.ChannelCount ||
        !(PaintedTabFaces[position] == face))
      tab->Invalidate();
  }
  BlinkDDCRecorderButton(now);
  AddChannelButton->Move(x, FrequencyEdit->GetTop() - AddChannelButton->GetBoundsHeight());
}

void TK418Panel::ResetHover() {
  POINT cursor = {0, 0}, origin = {0, 0};
  if (!InputCursorPos(&cursor)) return;
  TuningArea->GetScreenPosition(&origin, true);
  cursor.x -= origin.x;
  cursor.y -= origin.y;
  for (unsigned i = 0; i < State->RXCount; ++i) {
    Tmy_Btn2* tab = ChannelButtons[i];
    if (!tab) continue;
    const RECT r = {tab->GetLeft(), tab->GetTop(), tab->GetRight(), tab->GetBottom()};
    if (PtInRect(&r, cursor)) return;
  }
  Highlighted = State->ActiveChannel;
}

void TK418Panel::DoOnResize() {
  Tmy_Panel::DoOnResize();
  if (!DemodSide || !DDCSide || !ScopeArea) return;
  if (State->ActiveChannel < 0 || static_cast<unsigned>(State->ActiveChannel) >= State->RXCount) return;
  // Beside the DDC area the demodulator area keeps 500 pixels of width;
  // as a strip above it (the wide layout) it leaves the DDC area 80 of
  // height. A filling area takes what its neighbour leaves, so each rule
  // acts only in its own layout.
  if (DDCSide->GetAlign() == 3) {
    const int narrow = 500 - DemodSide->GetBoundsWidth();
    if (narrow > 0) DDCSide->Resize(DDCSide->GetBoundsWidth() - narrow, DDCSide->GetBoundsHeight());
  } else if (DemodSide->GetAlign() == 5) {
    const int d = DemodSide->GetBottom() - ScopeArea->GetBoundsHeight() + 80;
    if (d > 0) DemodSide->Resize(DemodSide->GetBoundsWidth(), DemodSide->GetBoundsHeight() - d);
  }
}
