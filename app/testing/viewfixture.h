// The wide-band view's tests: a main window whose tuning is recorded, the
// input seam (modifier keys and cursor), popup menus answered by text
// through the tracking hook, mouse messages at points of a scope, and the
// averaging ring filled by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../vuzez/framework/tests/inputfixture.h"
#include "mainUnit.h"
#include "myaveragingring.h"
#include "mycombobox.h"
#include "mymenu.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "texttable.h"
#include "windowfixture.h"

// The main window with its tuning step recorded (the panel that tunes is
// not there yet).
class TTunedWindow : public TK418window {
public:
  using TK418window::TK418window;
  void TuneToFrequency(int64_t frequency) override { tunes.push_back(frequency); }
  std::vector<int64_t> tunes;
};

// What the tracking hook saw of the last menu and which item it chose.
struct TMenuAnswer {
  std::string pick;  // prefix of the item's text to choose; empty dismisses
  int tracked = 0;
  POINT at = {0, 0};
  std::vector<std::string> texts;  // the top level's item texts
};
inline TMenuAnswer gMenuAnswer;

inline UINT FindMenuItem(HMENU menu, const std::string& prefix) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      if (UINT id = FindMenuItem(sub, prefix)) return id;
      continue;
    }
    char text[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (std::strncmp(text, prefix.c_str(), prefix.size()) == 0) return GetMenuItemID(menu, i);
  }
  return 0;
}

inline UINT AnswerMenu(HMENU menu, UINT, int x, int y, HWND) {
  ++gMenuAnswer.tracked;
  gMenuAnswer.at = {x, y};
  gMenuAnswer.texts.clear();
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    gMenuAnswer.texts.push_back(text);
  }
  return gMenuAnswer.pick.empty() ? 0 : FindMenuItem(menu, gMenuAnswer.pick);
}

class TViewFixture : public TK418WindowFixture {
protected:
  void Open(const char* tag) {
    Prepare(tag, true);
    if (gTextTable.GetCount() == 0) LoadTextTable();
    SetTrackPopupHook(&AnswerMenu);
    gMenuAnswer = TMenuAnswer();
    window = new TTunedWindow(device);
    // The smallest transform: 1024 points, 512 bins, 327 of them shown.
    window->GetSpectrumRBW()->SetItemIndex(0);
  }
  void TearDown() override {
    delete window;
    window = nullptr;
    SetTrackPopupHook(nullptr);
    TK418WindowFixture::TearDown();
  }

  // A frame of levels(bin) committed to the ring; it becomes the latest.
  template <class F>
  void Commit(F levels) {
    TmyAveragingRing* ring = window->GetIFAverage();
    float* frame = ring->GetFrame(ring->GetWriteIndex());
    for (uint32_t i = 0; i < ring->GetBinCount(); ++i) frame[i] = levels(i);
    ring->CommitFrame();
  }

  // The window's client point of (x, y) in a control's own coordinates.
  POINT ClientPoint(TmyControl* control, int x, int y) {
    POINT at, origin = {0, 0};
    control->GetScreenPosition(&at, true);
    ClientToScreen(window->GetHandle(), &origin);
    return {at.x - origin.x + x, at.y - origin.y + y};
  }
  // A point in the spectrum scope's plot, `column` pixels right of its left
  // edge, half-way down.
  POINT PlotPoint(int column) {
    TmyScopeZoomed* scope = window->GetHFScope();
    const int b = scope->GetBorderWidth();
    return ClientPoint(scope, b + scope->GetPlotLeft() + column, b + scope->GetPlotTop() + scope->GetPlotHeight() / 2);
  }
  void Mouse(UINT message, WPARAM keys, POINT p) {
    SendMessageA(window->GetHandle(), message, keys, MAKELPARAM(p.x, p.y));
  }
  // The cursor seam at a client point of the window.
  void PutCursor(POINT client) {
    POINT screen = client;
    ClientToScreen(window->GetHandle(), &screen);
    input.cursor = screen;
  }

  TInputFixture input;
  TTunedWindow* window = nullptr;
};
