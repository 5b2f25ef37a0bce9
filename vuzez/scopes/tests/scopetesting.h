// What the scope tests share: a scope whose protected view fields a test may
// set, a fixed colour set that tells the layers apart, and pixel reads of
// the trace layer and of ink boxes.
#pragma once

#include <windows.h>

#include "myscope.h"

// The scope with the fields that only its owners' data or the layout set
// opened to tests.
class TTestScope : public TmyScope {
public:
  using TmyScope::TmyScope;
  using TmyScope::SetPlotRect;
  using TmyScope::showGrid;
  using TmyScope::showLevelAxis;
  using TmyScope::showFrequencyAxis;
  using TmyScope::rangeSelect;
  using TmyScope::selectionStart;
  using TmyScope::selectionEnd;
  using TmyScope::sizeCursor;
  using TmyScope::handCursor;
};

// Colours no two layers share.
constexpr COLORREF kBack = RGB(0, 0, 0);
constexpr COLORREF kText = RGB(255, 255, 255);
constexpr COLORREF kGrid = RGB(0, 200, 0);
constexpr COLORREF kTrace0 = RGB(255, 255, 0);
constexpr COLORREF kTrace1 = RGB(0, 128, 255);

// Gives the scope a private style in the test colours, no border, a solid
// grid and its layers painted.
inline void UseTestColours(TmyScope* scope) {
  scope->SetBackColor(static_cast<int>(kBack));
  scope->SetTextColor(static_cast<int>(kText));
  scope->SetBorderStyle(0);
  scope->SetGridColor(kGrid);
  scope->SetSolidGrid(1);
  scope->SetTraceColor(0, kTrace0);
  scope->SetTraceColor(1, kTrace1);
  scope->GetTraceBitmap();
}

inline COLORREF LayerPixel(TmyScope* scope, int x, int y) {
  return ::GetPixel(scope->GetTraceBitmap()->GetDC(), x, y);
}

// The smallest box around the pixels of the rectangle that are neither the
// back colour nor the grid colour; empty (right < left) when there are none.
inline RECT InkBox(HDC dc, RECT area, COLORREF back = kBack, COLORREF grid = kGrid) {
  RECT box = {area.right, area.bottom, area.left - 1, area.top - 1};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const COLORREF c = ::GetPixel(dc, x, y);
      if (c == back || c == grid) continue;
      if (x < box.left) box.left = x;
      if (x > box.right) box.right = x;
      if (y < box.top) box.top = y;
      if (y > box.bottom) box.bottom = y;
    }
  }
  return box;
}
