// TmyScope's mouse handling: frequency reports under the pointer, marker
// drags reported as frequency deltas (the owner moves the marker), the
// pointer shapes over draggable parts, and the right-button range selection
// in the frequency-axis band below the plot.
#include "myapplication.h"
#include "myscope.h"

namespace {

inline int32_t Distance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

}  // namespace

// Truncates where MoveFrequency rounds, and does not clamp: a column left of the plot gives less
// than frequencyLow, so HandlePress uses the result only for columns inside the plot. With a span
// of 1000 Hz over 300 columns, column 2 gives 2000 / 300 = 6 Hz here and (2000 + 150) / 300 = 7 Hz
// there.
int64_t TmyScope::PressFrequency(int32_t x) const {
  return frequencyLow + static_cast<int64_t>(x - plotLeft) * (frequencyHigh - frequencyLow) / plotWidth;
}

int64_t TmyScope::MoveFrequency(int32_t x) const {
  int64_t f = frequencyLow +
              (static_cast<int64_t>(x - plotLeft) * (frequencyHigh - frequencyLow) + plotWidth / 2) / plotWidth;
  if (f < frequencyLow) f = frequencyLow;
  if (f > frequencyHigh) f = frequencyHigh;
  return f;
}

void TmyScope::DoOnLButtonDown(int keys, int x, int y) {
  TmyControl::DoOnLButtonDown(keys, x, y);
  HandlePress(keys, x, y);
}

void TmyScope::DoOnRButtonDown(int keys, int x, int y) {
  TmyControl::DoOnRButtonDown(keys, x, y);
  HandlePress(keys, x, y);
}

void TmyScope::DoOnLButtonUp(int keys, int x, int y) {
  TmyControl::DoOnLButtonUp(keys, x, y);
  HandleRelease(keys, x, y);
}

void TmyScope::DoOnRButtonUp(int keys, int x, int y) {
  TmyControl::DoOnRButtonUp(keys, x, y);
  HandleRelease(keys, x, y);
}

// Takes control coordinates and removes the border itself, as HandleMove does, so callers pass x
// and y unchanged. Decides what the press starts: a range selection, a marker drag or a plain
// frequency report.
void TmyScope::HandlePress(int keys, int x, int y) {
  lastMouseFlags = static_cast<uint32_t>(keys);
  const int b = GetBorderWidth();
  x -= b;
  y -= b;
  const int64_t f = PressFrequency(x);
  const bool inColumns = plotLeft <= x && x <= plotLeft + plotWidth;
  if ((keys & MK_RBUTTON) && rangeSelect) {
    const bool inAxisBand = y > plotTop + plotHeight && inColumns;
    // One below frequencyLow means that no selection runs; a right press outside the axis band
    // therefore cancels one.
    const int64_t start = inAxisBand ? f : frequencyLow - 1;
    if (start != selectionStart) {
      selectionStart = start;
      Invalidate();
    }
    if (inAxisBand) return;
  }

  // From the highest index down; once a part is hit, only the active marker
  // and those above it may still replace it. So the active marker wins,
  // then the lowest hit above it, else the highest hit below it.
  dragCode = 0;
  bool hit = false;
  int32_t anywhere = -1;
  const COLORREF back = static_cast<COLORREF>(GetBackColor());
  for (int32_t i = kScopeMarkerCount - 1; i >= 0; --i) {
    const TmyScopeMarker& m = markers[i];
    if (!m.used || (hit && i < activeMarker)) continue;
    const int32_t x1 = FrequencyToX(m.centre - m.width / 2);
    const int32_t xc = FrequencyToX(m.centre);
    const int32_t x2 = FrequencyToX(m.centre + m.width / 2);
    uint32_t part = 0;
    // A part is hit within two columns either side. The centre line is tested first, so it wins on
    // a marker so narrow that its edges fall within the same reach.
    if ((m.style & kMarkerCentreLine) && Distance(x, xc) < 3) part = kDragCentre;
    else if ((m.style & kMarkerDragLower) && Distance(x, x1) < 3) part = kDragLowerEdge;
    else if ((m.style & kMarkerDragUpper) && Distance(x, x2) < 3) part = kDragUpperEdge;
    else if ((m.style & kMarkerDragBand) && x1 < x && x < xc && m.colourLower != back) part = kDragBand;
    else if ((m.style & kMarkerDragBand) && xc < x && x < x2 && m.colourUpper != back) part = kDragBand;
    else if (m.style & kMarkerPressAnywhere) anywhere = i;
    if (part) {
      // Marker index in the upper 16 bits, part in the lower: marker 3 gives 196608 + part. The
      // part is non-zero here, so marker 0 still differs from 0, which means no drag.
      dragCode = static_cast<uint32_t>(i) * 65536 + part;
      // Band drags are measured from this column, so the first move reports only the distance
      // since the press.
      lastMouseX = x;
      hit = true;
    }
  }
  if (!hit && anywhere >= 0) {
    dragCode = static_cast<uint32_t>(anywhere) * 65536 + kDragPressAnywhere;
    lastMouseX = x;
  }
  if (dragCode == 0 && plotTop < y && y < plotTop + plotHeight && inColumns)
    OnFrequencyMouse.Invoke(this, f, static_cast<uint32_t>(keys));
}

void TmyScope::DoOnMouseMove(int keys, int x, int y) {
  TmyControl::DoOnMouseMove(keys, x, y);
  HandleMove(keys, x, y);
}

void TmyScope::HandleMove(int keys, int x, int y) {
  lastMouseFlags = static_cast<uint32_t>(keys);
  const int b = GetBorderWidth();
  x -= b;
  y -= b;
  // Rows below the plot still pass, because the range selection is dragged there.
  if (y <= plotTop) return;
  if (x < plotLeft) x = plotLeft;
  if (x > plotLeft + plotWidth) x = plotLeft + plotWidth;
  // Purely vertical movement ends here, without an event or a change of pointer shape.
  if (x == lastMouseX) return;
  const int64_t f = MoveFrequency(x);
  if (selectionStart >= frequencyLow && (keys & MK_RBUTTON)) {
    if (f != selectionEnd) {
      selectionEnd = f;
      Invalidate();
    }
    return;
  }
  const bool inRows = plotTop < y && y < plotTop + plotHeight;
  const bool buttons = (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0;
  if (!buttons && inRows) {
    // The first marker from the top that offers a cursor, the active marker
    // and those below it winning over those above it.
    HCURSOR chosen = nullptr;
    const COLORREF back = static_cast<COLORREF>(GetBackColor());
    for (int32_t i = kScopeMarkerCount - 1; i >= 0; --i) {
      const TmyScopeMarker& m = markers[i];
      if (!m.used) continue;
      const int32_t x1 = FrequencyToX(m.centre - m.width / 2);
      const int32_t xc = FrequencyToX(m.centre);
      const int32_t x2 = FrequencyToX(m.centre + m.width / 2);
      HCURSOR found = nullptr;
      if (((m.style & kMarkerDragLower) && Distance(x, x1) < 3) ||
          ((m.style & kMarkerCentreLine) && Distance(x, xc) < 3) ||
          ((m.style & kMarkerDragUpper) && Distance(x, x2) < 3)) {
        found = sizeCursor;
      } else if ((m.style & kMarkerDragBand) && x1 < x && x < x2 &&
                 ((x < xc && m.colourLower != back) || (x > xc && m.colourUpper != back))) {
        found = handCursor;
      } else if (m.style & kMarkerPressAnywhere) {
        found = handCursor;
      }
      if (!found) continue;
      chosen = found;
      // With activeMarker at -1 this never breaks, and the lowest marker offering a cursor wins.
      if (i <= activeMarker) break;
    }
    SetCursor(chosen ? chosen : gApplication.GetDefaultCursor());
  }
  if (buttons && dragCode) {
    const TmyScopeMarker& m = markers[dragCode >> 16];
    int64_t delta;
    switch (dragCode & 0xFFFF) {
      // Edge and centre deltas run from the marker's present place, so a step the owner did not
      // apply is included in the next one. With centre 7100000 and width 3000 the lower edge is
      // 7098500; a pointer at 7098000 gives -500. The default case reports only the step since
      // lastMouseX.
      case kDragLowerEdge: delta = f - (m.centre - m.width / 2); break;
      case kDragCentre: delta = f - m.centre; break;
      case kDragUpperEdge: delta = f - (m.centre + m.width / 2); break;
      default: delta = static_cast<int64_t>(x - lastMouseX) * (frequencyHigh - frequencyLow) / plotWidth; break;
    }
    OnMarkerDrag.Invoke(this, dragCode, delta);
  }
  // Must follow the drag code above, which needs the previous column.
  lastMouseX = x;
  // A pointer left of the plot was clamped to plotLeft and still reports frequencyLow; one at or
  // past the right edge reports nothing.
  if (selectionStart < frequencyLow && dragCode == 0 && inRows && plotLeft <= x && x < plotLeft + plotWidth)
    OnFrequencyMouse.Invoke(this, f, static_cast<uint32_t>(keys));
}

void TmyScope::HandleRelease(int keys, int x, int y) {
  lastMouseFlags = static_cast<uint32_t>(keys);
  // Cleared before the move is replayed, so the release sends no further marker delta.
  dragCode = 0;
  DoOnMouseMove(keys, x, y);
  // A press without a drag to another frequency selects nothing.
  if (selectionStart >= frequencyLow && selectionEnd >= frequencyLow && selectionStart != selectionEnd) {
    const int64_t low = selectionStart < selectionEnd ? selectionStart : selectionEnd;
    const int64_t high = selectionStart < selectionEnd ? selectionEnd : selectionStart;
    const int column = x - GetBorderWidth();
    // Taken before the event, since the owner may change the frequency range in it.
    const int64_t before = MoveFrequency(column);
    OnRangeSelect.Invoke(this, low, high);
    // Uses frequencyLow as the owner left it. The old low less one, say 6999999, would count as a
    // running selection if the new range began at 0.
    selectionStart = selectionEnd = frequencyLow - 1;
    Invalidate();
    // When the owner zoomed to the range, the pointer's column stands for
    // another frequency, which the readout must show before the mouse moves.
    if (plotLeft <= column && column < plotLeft + plotWidth && MoveFrequency(column) != before) {
      // Keeps the next move within this column from reporting the same frequency again.
      lastMouseX = column;
      OnFrequencyMouse.Invoke(this, MoveFrequency(column), static_cast<uint32_t>(keys));
    }
  }
}
