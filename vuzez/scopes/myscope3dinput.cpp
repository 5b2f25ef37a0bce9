// The waterfall's interactive side: the sliding colour-mapping panel with
// its three handles and curve box, the frequency under the mouse, range
// selection along the frequency axis, zoom, and scrolling that moves the
// plot in memory and renders only what comes into view.
#include <cstdlib>
#include <cstring>

#include "mydrawing.h"
#include "myscope3d.h"
#include "myscrollbar.h"

namespace {

// A COLORREF holds its bytes as 0x00BBGGRR, so this is a light red (red 0xFF, green and blue
// 0x50), not a blue.
constexpr COLORREF kHoveredFlag = 0x5050FF;

// Gives the control the cursor and also sets it on screen at once, so the change shows without
// waiting for another cursor message.
void ShowCursor(TmyControl* control, HCURSOR cursor) {
  control->SetCursor(cursor);
  ::SetCursor(cursor);
}

}  // namespace

// ---------------------------------------------------------------------------
// Layout

void TmyScope3D::DoOnResize() {
  // With a zero width or height nothing is laid out, so the bars and handles keep the places of
  // the last real size.
  if (GetBoundsWidth() == 0 || GetBoundsHeight() == 0) return;
  TmyControl::DoOnResize();
  RECT c;
  GetClientRect(&c);
  // The vertical bar takes the full client height and the horizontal one stops at its left edge.
  // In an 800 x 600 client with 17-pixel bars, the vertical bar starts at x 783 and the horizontal
  // one is 783 wide at y 583.
  const int vw = vertScrollBar->GetBoundsWidth(), hh = horzScrollBar->GetBoundsHeight();
  vertScrollBar->SetBounds(c.right - vw, c.top, vw, c.bottom - c.top);
  horzScrollBar->SetBounds(c.left, c.bottom - hh, c.right - c.left - vw, hh);
  UpdatePanelLayout();
  Invalidate();
}

void TmyScope3D::SetFont(HFONT newFont) {
  TmyControl::SetFont(newFont);
  MeasureLevelBar();
  UpdatePanelLayout();
  Invalidate();
}

// Measures outside painting, in a temporary memory DC. The handle text sizes and levelBarWidth
// found here feed every label box, which is why the layout is redone at the end. It has to run
// again when the font, the names, the level limits or scaleMargin change.
void TmyScope3D::MeasureLevelBar() {
  HDC screen = ::GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(dc, GetFont() ? GetFont() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  for (TmyColorMapHandle& h : handles) GetTextExtentPoint32A(dc, h.name.GetText(), h.name.GetLength(), &h.textSize);
  char low[16], high[16];
  wsprintfA(low, "%d", levelMin);
  wsprintfA(high, "%d", levelMax);
  SIZE a = {0, 0}, b = {0, 0};
  GetTextExtentPoint32A(dc, low, lstrlenA(low), &a);
  GetTextExtentPoint32A(dc, high, lstrlenA(high), &b);
  // The wider of the two limit texts decides: widths 28 and 14 with a scaleMargin of 5 give 28 + 5
  // + 9 = 42.
  levelBarWidth = (a.cx > b.cx ? a.cx : b.cx) + scaleMargin + 9;
  // The font must be out of the DC before the DC is deleted.
  SelectObject(dc, previous);
  DeleteDC(dc);
  UpdatePanelLayout();
}

// The bar's rectangle in control coordinates, right and bottom exclusive. Handle rows, label
// boxes, the slide and the hit tests all derive from it, so a change here moves them together.
void TmyScope3D::GetLevelBarRect(RECT* r) {
  const int border = GetBorderWidth();
  r->left = border;
  r->right = border + levelBarWidth;
  r->top = border + GetTextHeight();
  r->bottom = GetBoundsHeight() - scaleMargin - GetTextHeight() - HorzBarHeight();
}

void TmyScope3D::PlaceHandle(int which) {
  RECT r;
  GetLevelBarRect(&r);
  TmyColorMapHandle& h = handles[which];
  // Level 255 lies on r.top and level 0 on r.bottom - 1, rounded to the nearest row. With top 20
  // and bottom 148, level 128 gives 20 + 127 * 127 / 255 + 0.5 = 83.75, so row 83.
  int y = static_cast<int>(r.top + (255 - h.level) * (r.bottom - r.top - 1) * (1.0 / 255.0) + 0.5);
  if (y > r.bottom - 1) y = r.bottom - 1;
  h.y = y;
}

// Label boxes form a chain to the right, each starting 20 pixels past the one before, so after a
// width change they must be placed in index order. A drag alters rows only and may place a single
// one. The boxes are stored for the fully open panel; slideOffset is added when drawing.
void TmyScope3D::PlaceHandleLabel(int which) {
  RECT r;
  GetLevelBarRect(&r);
  TmyColorMapHandle& h = handles[which];
  RECT& box = h.labelRect;
  box.left = (which == kHandleTop ? r.right : handles[which - 1].labelRect.right) + 20;
  box.right = box.left + h.textSize.cx + 6;
  box.top = h.y - h.textSize.cy - 3;
  // A label that would rise above the bar hangs below its row instead. Its top then equals h.y
  // exactly, and FlagOutline recognises the hanging form by that equality.
  if (box.top < r.top) box.top = h.y;
  box.bottom = box.top + h.textSize.cy + 4;
  if (which == kHandleGravity) {
    // The curve box is a square as high as the label less 2 pixels above and below, and the
    // gravity label is widened to enclose it. A text height of 13 gives a 17-pixel label, a side
    // of 13 and 17 pixels of extra width.
    const int side = (box.bottom - 2) - (box.top + 2);
    curveBox = {box.right + 2, box.top + 2, box.right + 2 + side, box.bottom - 2};
    box.right = curveBox.right + 2;
  }
}

void TmyScope3D::UpdatePanelLayout() {
  for (int i = 0; i < 3; ++i) {
    PlaceHandle(i);
    PlaceHandleLabel(i);
  }
  RECT r;
  GetLevelBarRect(&r);
  // Closed means shifted left until the last label ends at the bar's right edge: an edge at 260
  // and a bar ending at 42 give -218. An open panel goes straight to 0, even in the middle of a
  // slide.
  slideOffset = panelOpen ? 0 : r.right - handles[kHandleGravity].labelRect.right;
}

// ---------------------------------------------------------------------------
// The colour-mapping panel

void TmyScope3D::TogglePanel() {
  // Each call reverses the direction, so a second click during a slide turns the panel round where
  // it is.
  slideStep = -slideStep;
  // Set for closing as well, because the panel must still be painted while it slides in; DoOnTimer
  // clears it on arrival.
  panelOpen = 1;
  if (!slideTimer) slideTimer = StartTimer(10);
  Invalidate();
}

void TmyScope3D::DoOnTimer(int timerId) {
  if (!slideTimer || timerId != slideTimer) {
    TmyControl::DoOnTimer(timerId);
    return;
  }
  RECT r;
  GetLevelBarRect(&r);
  slideOffset += slideStep;
  const int edge = handles[kHandleGravity].labelRect.right;
  // The closed end. With the bar ending at 42, an edge at 260 and a step of -20, an offset of -200
  // becomes -220, is set back to -218, and the timer stops.
  if (slideOffset + edge < r.right) {
    slideOffset = r.right - edge;
    StopTimer(slideTimer);
    slideTimer = 0;
    panelOpen = 0;
  } else if (slideOffset >= 0) {
    slideOffset = 0;
    StopTimer(slideTimer);
    slideTimer = 0;
  }
  Invalidate();
}

// Six points make one shape: a thin strip along the handle's row from the bar to the label, joined
// to the label's box. The two branches mirror each other for a label hanging below the row and one
// standing above it.
void TmyScope3D::FlagOutline(int which, bool region, POINT out[6]) {
  RECT r;
  GetLevelBarRect(&r);
  const TmyColorMapHandle& h = handles[which];
  RECT l = h.labelRect;
  OffsetRect(&l, slideOffset, 0);
  const int y = h.y, right = r.right;
  // Polygon draws its right and bottom outline, whereas a region leaves those edges out; the extra
  // pixel makes the region cover what is painted.
  const int e = region ? 1 : 0;  // the region is a pixel larger all round
  if (h.labelRect.top == y) {
    const POINT p[6] = {{right - 1, y - 1},         {l.right + e, y - 1},   {l.right + e, l.bottom + e},
                        {l.left - 1, l.bottom + e}, {l.left - 1, y + 1 + e}, {right - 1, y + 1 + e}};
    std::memcpy(out, p, sizeof p);
  } else {
    const POINT p[6] = {{right - 1, y + 1 + e}, {l.right + e, y + 1 + e}, {l.right + e, l.top - 1},
                        {l.left - 1, l.top - 1}, {l.left - 1, y - 1},     {right - 1, y - 1}};
    std::memcpy(out, p, sizeof p);
  }
}

// Returns null for a closed panel; otherwise the caller must delete the region. Regions use device
// coordinates, so the DC's window origin is subtracted from the outlines.
HRGN TmyScope3D::GetPanelRegion(HDC dc) {
  if (!panelOpen) return nullptr;
  POINT origin = {0, 0};
  GetWindowOrgEx(dc, &origin);
  POINT points[18];
  static const int order[3] = {kHandleGravity, kHandleBottom, kHandleTop};
  for (int k = 0; k < 3; ++k) {
    FlagOutline(order[k], true, points + 6 * k);
    for (int i = 0; i < 6; ++i) {
      points[6 * k + i].x -= origin.x;
      points[6 * k + i].y -= origin.y;
    }
  }
  static const INT counts[3] = {6, 6, 6};
  return CreatePolyPolygonRgn(points, counts, 3, WINDING);
}

void TmyScope3D::PaintPanel(HDC dc) {
  if (!panelOpen) return;
  RECT r;
  GetLevelBarRect(&r);
  const int saved = SaveDC(dc);
  // Keeps the flags off the bar, so they seem to slide out from behind it. It also hides the left
  // end of each outline, which starts at r.right - 1.
  ExcludeClipRect(dc, 0, 0, r.right, GetBoundsHeight());
  // The stock DC pen and brush take their colours from SetDCPenColor and SetDCBrushColor, so no
  // GDI object has to be created or freed for each flag.
  SelectObject(dc, GetStockObject(DC_PEN));
  SelectObject(dc, GetStockObject(DC_BRUSH));
  SelectObject(dc, GetFont());
  ::SetBkMode(dc, TRANSPARENT);
  const COLORREF back = static_cast<COLORREF>(GetBackColor());
  ::SetTextColor(dc, back);
  // Painted from the rightmost label to the leftmost, so a nearer label covers the strips that run
  // past it to the farther ones.
  static const int order[3] = {kHandleGravity, kHandleBottom, kHandleTop};
  for (int which : order) {
    const TmyColorMapHandle& h = handles[which];
    const COLORREF fill = which == hoveredHandle ? kHoveredFlag : static_cast<COLORREF>(GetTextColor());
    SetDCPenColor(dc, back);
    SetDCBrushColor(dc, fill);
    POINT flag[6];
    FlagOutline(which, false, flag);
    Polygon(dc, flag, 6);
    // The offsets 3 and 2 centre the text in the padding of 6 and 4 that PlaceHandleLabel adds.
    TextOutA(dc, h.labelRect.left + slideOffset + 3, h.labelRect.top + 2, h.name.GetText(), h.name.GetLength());
    if (which == kHandleGravity) {
      RECT box = curveBox;
      OffsetRect(&box, slideOffset, 0);
      Rectangle(dc, box.left, box.top, box.right, box.bottom);
      InflateRect(&box, -2, -2);
      SetDCBrushColor(dc, back);
      Rectangle(dc, box.left, box.top, box.right, box.bottom);
      if (curve) {
        InflateRect(&box, -1, -1);
        SetDCPenColor(dc, fill);
        // LineTo leaves out its end point, so both strokes aim one pixel past the box to fill
        // their last corner.
        MoveToEx(dc, box.left, box.top, nullptr);
        LineTo(dc, box.right, box.bottom);
        MoveToEx(dc, box.left, box.bottom - 1, nullptr);
        LineTo(dc, box.right, box.top - 1);
      }
    }
  }
  RestoreDC(dc, saved);
}

// ---------------------------------------------------------------------------
// Mouse

int64_t TmyScope3D::FrequencyAtPlotX(int px) const {
  // Scales px plus the scroll position over the zoomed axis width. With an axis of 500, zoom 2 and
  // position 250, px 250 is 500 / 1000, the middle of the window. px is not clamped, so a column
  // outside the plot gives a frequency outside the window.
  const int64_t zoomed = static_cast<int64_t>(FrequencyAxisWidth() * zoom);
  if (zoomed <= 0) return lowFrequency;
  return lowFrequency + (highFrequency - lowFrequency) * (px + horzScrollBar->GetPosition()) / zoomed;
}

void TmyScope3D::DoOnLButtonDown(int keys, int x, int y) {
  // The tests run in order of priority: a hovered handle starts a drag, then the curve box, then
  // the level bar, and only what is left reaches the frequency tracking.
  if (panelOpen && hoveredHandle >= 0) {
    TmyControl::DoOnLButtonDown(keys, x, y);
    dragStartY = y;
    // The handle's own row is kept beside the mouse row so that it does not jump to the pointer
    // when the drag begins.
    dragStartHandleY = handles[hoveredHandle].y;
    dragging = 1;
    return;
  }
  const POINT at = {x, y};
  if (panelOpen && PtInRect(&curveBox, at)) {
    boxPressed = 1;
    TmyControl::DoOnLButtonDown(keys, x, y);
    return;
  }
  if (levelBar && x - GetBorderWidth() < levelBar->GetWidth()) {
    boxPressed = 0;
    TogglePanel();
    return;
  }
  TmyControl::DoOnLButtonDown(keys, x, y);
  // DoOnMouseMove reports only a changed column above 0; clearing the last one makes a click on
  // the same column report again.
  lastMouseX = 0;
  DoOnMouseMove(keys, x, y);
}

void TmyScope3D::DoOnLButtonUp(int keys, int x, int y) {
  if (panelOpen) {
    const POINT at = {x, y};
    if (PtInRect(&curveBox, at)) {
      curve = !curve;
      SetPalette(userColors);
    }
    dragging = 0;
    boxPressed = 0;
  }
  TmyControl::DoOnLButtonUp(keys, x, y);
  // One below lowFrequency stands for "no selection"; the other mouse handlers test with >=
  // lowFrequency.
  selectionAnchor = selectionEnd = lowFrequency - 1;
  Invalidate();
}

void TmyScope3D::DoOnRButtonDown(int keys, int x, int y) {
  if (x < GetBorderWidth() + levelBarWidth) {
    TogglePanel();
    return;
  }
  if (dragging) return;
  TmyControl::DoOnRButtonDown(keys, x, y);
  lastMouseX = 0;
  if (!levelBar) return;
  // Runs before the new anchor is set, so the press itself does not set selectionEnd. Only a later
  // move does, and a right click without movement therefore selects nothing.
  DoOnMouseMove(keys, x, y);
  const int px = x - (GetBorderWidth() + levelBar->GetWidth());
  const int axisTop = GetBoundsHeight() - FrequencyAxisHeight() - HorzBarHeight();
  const int64_t anchor =
      rangeSelection && y > axisTop && px >= 0 && px <= FrequencyAxisWidth() ? FrequencyAtPlotX(px) : lowFrequency - 1;
  if (anchor != selectionAnchor) {
    selectionAnchor = anchor;
    Invalidate();
  }
}

void TmyScope3D::DoOnRButtonUp(int keys, int x, int y) {
  if (dragging) return;
  TmyControl::DoOnRButtonUp(keys, x, y);
  // Both ends must be set and differ. They are passed on in ascending order: an anchor of 300 and
  // an end of 200 report 200, 300.
  if (selectionAnchor >= lowFrequency && selectionEnd >= lowFrequency && selectionAnchor != selectionEnd) {
    const int px = x - (GetBorderWidth() + (levelBar ? levelBar->GetWidth() : 0));
    // Taken before the event, whose handler may change the frequency window that the conversion
    // depends on.
    const int64_t before = FrequencyAtPlotX(px);
    OnRangeSelect.Invoke(this, selectionAnchor < selectionEnd ? selectionAnchor : selectionEnd,
                         selectionAnchor < selectionEnd ? selectionEnd : selectionAnchor);
    // When the owner zoomed to the range, the pointer's column stands for
    // another frequency, which the readout must show before the mouse moves.
    if (levelBar && plot && px > 0 && px <= plot->GetWidth() && FrequencyAtPlotX(px) != before) {
      lastMouseX = px;
      OnFrequencyMouse.Invoke(this, FrequencyAtPlotX(px), static_cast<uint32_t>(keys));
    }
  }
  // Every right release ends the selection, reported or not: a click that
  // left its anchor set would silence the frequency tracking.
  selectionAnchor = selectionEnd = lowFrequency - 1;
  Invalidate();
}

void TmyScope3D::DoOnMouseMove(int keys, int x, int y) {
  TmyControl::DoOnMouseMove(keys, x, y);
  if (panelOpen) {
    if (boxPressed) return;
    RECT r;
    GetLevelBarRect(&r);
    if (dragging) {
      if (hoveredHandle < 0) return;
      // Keeps the grip distance: a press at row 102 on a handle at 100, moved to 150, puts the
      // handle at 148.
      int ny = y - dragStartY + dragStartHandleY;
      if (ny < r.top) ny = r.top;
      if (ny > r.bottom - 1) ny = r.bottom - 1;
      TmyColorMapHandle& h = handles[hoveredHandle];
      h.y = ny;
      PlaceHandleLabel(hoveredHandle);
      // The inverse of PlaceHandle, truncated: row 83 in a bar from 20 to 148 gives 255 - 63 * 255
      // / 127 = 128.5, so level 128.
      int level = static_cast<int>(255 - (ny - r.top) * 255.0 / (r.bottom - r.top - 1));
      TmyColorMapHandle& top = handles[kHandleTop];
      TmyColorMapHandle& bottom = handles[kHandleBottom];
      TmyColorMapHandle& gravity = handles[kHandleGravity];
      bool pushed = false;
      // Moves a handle that the dragged one has run into. toRow puts it on the same row, for an
      // equal level; otherwise its row is worked out from the new level.
      auto push = [&](TmyColorMapHandle& other, int which, int newLevel, bool toRow) {
        other.level = static_cast<uint8_t>(newLevel);
        if (toRow) other.y = ny;
        else PlaceHandle(which);
        PlaceHandleLabel(which);
        pushed = true;
      };
      if (hoveredHandle == kHandleTop) {
        // Top stays at 1 or more to leave a level for Bottom beneath it. Dragging Top to 90 with
        // Bottom at 100 and Gravity at 95 pushes Bottom to 89 and Gravity to 90.
        level = level < 1 ? 1 : level > 255 ? 255 : level;
        top.level = static_cast<uint8_t>(level);
        if (bottom.level >= level) push(bottom, kHandleBottom, level - 1, false);
        if (gravity.level > level) push(gravity, kHandleGravity, level, true);
      } else if (hoveredHandle == kHandleBottom) {
        level = level < 0 ? 0 : level > 254 ? 254 : level;
        bottom.level = static_cast<uint8_t>(level);
        if (top.level <= level) push(top, kHandleTop, level + 1, false);
        if (gravity.level < level) push(gravity, kHandleGravity, level, true);
      } else {
        level = level < 0 ? 0 : level > 255 ? 255 : level;
        gravity.level = static_cast<uint8_t>(level);
        // Gravity may share a level with either neighbour. The one it pushes moves away from the
        // other, so Bottom stays below Top.
        if (bottom.level > level) push(bottom, kHandleBottom, level, true);
        if (top.level < level) push(top, kHandleTop, level, true);
      }
      // The gravity level alone changes nothing while the curve is off.
      if (!(hoveredHandle == kHandleGravity && !curve && !pushed)) SetPalette(userColors);
      Invalidate();
      return;
    }
    if (x >= r.right) {
      for (int i = 0; i < 3; ++i) {
        // A handle is caught within 2 rows of its line, anywhere from the bar to its label's right
        // end. Where lines coincide, the lower index wins.
        if (x < handles[i].labelRect.right && std::abs(handles[i].y - y) <= 2) {
          ShowCursor(this, SizeCursor());
          if (hoveredHandle != i) {
            hoveredHandle = i;
            Invalidate();
          }
          return;
        }
      }
    }
  }
  if (hoveredHandle >= 0) {
    hoveredHandle = -1;
    Invalidate();
    ShowCursor(this, ArrowCursor());
  }
  if (!levelBar) return;
  const int px = x - (GetBorderWidth() + levelBar->GetWidth());
  const int64_t f = FrequencyAtPlotX(px);
  const int plotHeight = plot ? plot->GetHeight() : 0;
  if ((keys & MK_RBUTTON) && y >= plotHeight + TitleStripHeight()) {
    // The band below the plot belongs to range selection: the end follows
    // the mouse once a selection started there, and nothing is tuned.
    if (selectionAnchor >= lowFrequency) {
      const int64_t end = px >= 0 && px <= (plot ? plot->GetWidth() : 0) ? f : lowFrequency - 1;
      if (end != selectionEnd) {
        selectionEnd = end;
        Invalidate();
      }
    }
    return;
  }
  if (showMouseRow) mouseRow = y;
  // Only a change of column is reported; moving straight up or down is silent.
  if (px != lastMouseX && px > 0 && y >= TitleStripHeight()) {
    if (selectionAnchor < lowFrequency) OnFrequencyMouse.Invoke(this, f, static_cast<uint32_t>(keys));
    lastMouseX = px;
  }
}

// ---------------------------------------------------------------------------
// Zoom and scrolling

void TmyScope3D::SetZoom(float z) {
  if (z == zoom) return;
  const int64_t page = horzScrollBar->GetPageSize();
  // The view's centre in zoomed pixels, turned into an unzoomed column while the old zoom is still
  // set. From zoom 1 to 2 with a page of 800 at position 0, the centre 400 maps to 800 and the new
  // position is 400.
  const int64_t c = horzScrollBar->GetPosition() + page / 2;
  const uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(c) / zoom));
  // The zoom and the cleared flag change under one lock, so a thread that renders under plotLock
  // never meets the new zoom with a plot still marked valid.
  plotLock.Enter();
  zoom = z;
  plotValid = 0;
  plotLock.Leave();
  if (plot) {
    const int64_t pw = plot->GetWidth();
    const int64_t position = static_cast<int64_t>(static_cast<double>(u) * z) - pw / 2;
    horzScrollBar->SetRange(0, static_cast<int64_t>(static_cast<double>(pw) * z), pw, position, 0, 0);
  }
  horzScrollBar->SetVisible(z > 1.0f);
  frequencyAxisValid = 0;
  UpdatePanelLayout();
  Invalidate();
}

// Centres the frequency, rounded to the nearest zoomed pixel. With a page of 800 at zoom 2, the
// middle of the window is pixel 800 of 1600, so the position is 400. The frequency window must not
// be empty, as its span is the divisor.
void TmyScope3D::ScrollToFrequency(int64_t frequency) {
  const int64_t span = highFrequency - lowFrequency;
  const int64_t page = horzScrollBar->GetPageSize();
  const int64_t zoomed = static_cast<int64_t>(static_cast<double>(page) * zoom);
  horzScrollBar->SetPosition(((frequency - lowFrequency) * zoomed + span / 2) / span - page / 2);
}

int64_t TmyScope3D::GetVisibleLowFrequency() {
  const int64_t w = FrequencyAxisWidth(), zoomed = static_cast<int64_t>(w * zoom);
  // Before the first paint there is no axis: the unzoomed window.
  if (w == 0 || zoomed <= 0) return lowFrequency;
  return lowFrequency + (highFrequency - lowFrequency) * horzScrollBar->GetPosition() / zoomed;
}

int64_t TmyScope3D::GetVisibleHighFrequency() {
  const int64_t w = FrequencyAxisWidth(), zoomed = static_cast<int64_t>(w * zoom);
  if (w == 0 || zoomed <= 0) return highFrequency;
  // The right edge is the scroll position plus one axis width: with a width of 800, zoom 2 and
  // position 400 the view runs from a quarter to three quarters of the window.
  return lowFrequency + (highFrequency - lowFrequency) * (w + horzScrollBar->GetPosition()) / zoomed;
}

void TmyScope3D::OnScrollBarChange(TmyControl* sender) {
  if (!plot) return;
  // The history lock comes first because RenderRows reads history lines; code that needs both
  // locks must take them in this order or risk a deadlock.
  historyLock.Enter();
  plotLock.Enter();
  const int p = plot->GetWidth(), h = plot->GetHeight();
  const int stride = plot->GetStride();
  uint8_t* bits = plot->GetBits();
  const int vertPos = static_cast<int>(vertScrollBar->GetPosition());
  const int horzPos = static_cast<int>(horzScrollBar->GetPosition());
  const bool current = plotValid != 0;
  if (sender == vertScrollBar) {
    timeAxisValid = 0;
    // Measured from the position the plot was rendered at, so several bar changes before a paint
    // still add up correctly.
    const int d = vertPos - lastVertPosition;
    if (d >= h || -d >= h) {
      plotValid = 0;  // a whole view or more: the next paint renders it all
    } else if (current && d <= 0) {
      // Newer lines come into view at the bottom (memory row 0).
      std::memmove(bits + static_cast<size_t>(-d) * stride, bits, static_cast<size_t>(h + d) * stride);
      // Scrolling from 50 to 40 in a plot 300 high moves rows 0..289 to 10..299 and renders only
      // rows 0..9.
      RenderRows(0, static_cast<unsigned>(-d), 0, static_cast<unsigned>(p), vertPos, static_cast<unsigned>(horzPos), zoom);
    } else if (current) {
      // The opposite case: for d = 10, rows 10..299 move down to 0..289, and the older lines are
      // rendered into 290..299.
      std::memmove(bits, bits + static_cast<size_t>(d) * stride, static_cast<size_t>(h - d) * stride);
      RenderRows(static_cast<unsigned>(h - d), static_cast<unsigned>(h), 0, static_cast<unsigned>(p), vertPos,
                 static_cast<unsigned>(horzPos), zoom);
    }
  } else {
    frequencyAxisValid = 0;
    titleStripValid = 0;
    const int d = horzPos - lastHorzPosition;
    if (d >= p || -d >= p) {
      plotValid = 0;
    } else if (current && d > 0) {
      // Moved row by row so that no pixel crosses into a neighbouring row; memmove because source
      // and target overlap. With 800 columns and d = 5, columns 795..799 are then rendered.
      for (int row = 0; row < h; ++row) std::memmove(bits + row * stride, bits + row * stride + d, static_cast<size_t>(p - d));
      RenderRows(0, static_cast<unsigned>(h), static_cast<unsigned>(p - d), static_cast<unsigned>(p), vertPos,
                 static_cast<unsigned>(horzPos), zoom);
    } else if (current && d < 0) {
      for (int row = 0; row < h; ++row) std::memmove(bits + row * stride - d, bits + row * stride, static_cast<size_t>(p + d));
      RenderRows(0, static_cast<unsigned>(h), 0, static_cast<unsigned>(-d), vertPos, static_cast<unsigned>(horzPos), zoom);
    }
  }
  // While a bar's thumb or arrow is held the next paint renders in full.
  if (GetCapture()) plotValid = 0;
  // Stored even when the plot was marked invalid, and before plotLock is released, so the
  // positions and the shifted pixels change together.
  lastHorzPosition = horzPos;
  lastVertPosition = vertPos;
  plotLock.Leave();
  historyLock.Leave();
  Invalidate();
}
