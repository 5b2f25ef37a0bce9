// The digit wheel pop-up: drums with carries and limits, the owner edit's
// layout taken over at Show, easing of the drums onto whole figures, the
// leave and Shift checks, and the off-screen drum picture.
#include "mydigitwheel.h"

#include <cmath>

#include "mydrawing.h"
#include "myedit.h"
#include "myinput.h"
#include "myintedit.h"

TmyFloatingSelection2::TmyFloatingSelection2(TmyControl* ownerControl, int x, int y, int width, int height)
    : TmyComponent("", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, x, y, width, height, nullptr),
      min(0),
      max(0),
      owner(ownerControl),
      value(0),
      hotDigit(-1),
      leaveTimer(kLeaveTimer),
      rollTimer(kRollTimer),
      smallFont(ownerControl ? ownerControl->GetFont() : nullptr),
      pointIndex(kNoPoint),
      pointWidth(0),
      smallMetrics{},
      smallWidths{},
      mainMetrics{},
      mainWidths{},
      pointABC{},
      unitWidth(0),
      rightMargin(0),
      unit(16),
      digitHeight(1),
      smallDigitHeight(1),
      bandHeight(1),
      edgeWidth(0),
      digitTop(0),
      digitCount(kMaxDigits),
      digitWidth(1),
      smallDigitWidth(1),
      bitmap(nullptr),
      offsets{},
      leaveCountdown(kLeaveTicks),
      lastY(0),
      untouched(true) {
  RegisterTypeId(this, 47, "FloatSel2");
  if (owner) {
    TmyComponent::SetFont(owner->GetFont());
    style.Assign(owner->GetStyle(), true);
  }
}

TmyFloatingSelection2::~TmyFloatingSelection2() {
  OnClose.Invoke(this);
  delete bitmap;
  bitmap = nullptr;
}

void TmyFloatingSelection2::SetRange(int64_t newMin, int64_t newMax) {
  min = newMin;
  max = newMax;
}

void TmyFloatingSelection2::SetValue(int64_t newValue) {
  value = newValue;
  int64_t v = newValue;
  for (int i = 0; i < digitCount; ++i) {
    offsets[i] = static_cast<int>(v % 10) * digitHeight;
    v /= 10;
  }
  Invalidate();
}

void TmyFloatingSelection2::SetSmallFont(HFONT font) {
  smallFont = font;
  Invalidate();
}

void TmyFloatingSelection2::MeasureDigits(HFONT font, TEXTMETRICA* metrics, ABC* abcWidths, int* height, int* maxWidth) {
  HDC dc = bitmap->GetDC();
  HGDIOBJ previous = SelectObject(dc, font);
  GetCharABCWidthsA(dc, '0', '9', abcWidths);
  GetTextMetricsA(dc, metrics);
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, "0123456789", 10, &size);
  *height = size.cy;
  *maxWidth = 0;
  for (int i = 0; i < 10; ++i) {
    const int w = abcWidths[i].abcA + static_cast<int>(abcWidths[i].abcB) + abcWidths[i].abcC;
    if (w > *maxWidth) *maxWidth = w;
  }
  SelectObject(dc, previous);
}

void TmyFloatingSelection2::Show() {
  const int border = GetBorderWidth();
  delete bitmap;
  bitmap = new TmyBitmap32(GetBoundsWidth() - 2 * border - 2, GetBoundsHeight() - 2 * border - 2);
  edgeWidth = GetBorderSize();
  MeasureDigits(GetFont(), &mainMetrics, mainWidths, &digitHeight, &digitWidth);
  MeasureDigits(smallFont ? smallFont : GetFont(), &smallMetrics, smallWidths, &smallDigitHeight, &smallDigitWidth);
  if (digitHeight <= 0) digitHeight = 1;
  if (digitWidth <= 0) digitWidth = 1;
  if (smallDigitWidth <= 0) smallDigitWidth = 1;
  {
    HDC dc = bitmap->GetDC();
    HGDIOBJ previous = SelectObject(dc, GetFont());
    GetCharABCWidthsA(dc, '.', '.', &pointABC);
    SelectObject(dc, previous);
    pointWidth = pointABC.abcA + static_cast<int>(pointABC.abcB) + pointABC.abcC;
  }
  // One drum per digit of the maximum; a maximum below 1 still shows one.
  digitCount = max > 0 ? static_cast<int>(std::trunc(std::log10(static_cast<double>(max)))) + 1 : 1;
  if (digitCount > kMaxDigits) digitCount = kMaxDigits;
  if (digitCount < 1) digitCount = 1;
  SetValue(value);
  bandHeight = digitHeight;
  digitTop = static_cast<int>(static_cast<unsigned>(bitmap->GetHeight() - bandHeight) / 2);

  auto pointFrom = [](const TmyString& text) {
    const int at = text.FindChar('.', 0);
    return at > 0 ? static_cast<int>(text.GetLength()) - 1 - at : static_cast<int>(kNoPoint);
  };
  if (auto* windowed = dynamic_cast<TmyIntEdit*>(owner)) {
    pointIndex = pointFrom(windowed->FormatValue(value));
    RECT format = {};
    SendMessageA(windowed->GetHandle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    rightMargin = windowed->GetWidth() - format.right;
    unitWidth = windowed->GetUnitWidth();
    unit = windowed->GetUnit();
  } else if (auto* windowless = dynamic_cast<Tmy_IntEdit*>(owner)) {
    pointIndex = pointFrom(windowless->FormatValue(value));
    rightMargin = 1;
    unitWidth = windowless->GetUnitWidth();
    unit = windowless->GetUnit();
  }

  hotDigit = -1;
  SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  if (owner) owner->SetFocus();
  SetFlag(kFlagFocusPath, true);
  SetCapture(handle);
  SetTimer(static_cast<UINT>(leaveTimer), 50);
}

void TmyFloatingSelection2::DoEnd() {
  TraceDebug(this, 0, "DoEnd");
  PostMessageA(handle, WM_CLOSE, 0, 0);
}

int TmyFloatingSelection2::DigitX(unsigned digit) {
  const int width = bitmap ? bitmap->GetWidth() : 0;
  const int i = static_cast<int>(digit);
  int x;
  if (i < 3) x = width - i * smallDigitWidth - smallDigitWidth - unitWidth - rightMargin;
  else x = width - 3 * smallDigitWidth - (i - 3) * digitWidth - digitWidth - unitWidth - rightMargin;
  if (i >= pointIndex) x -= pointWidth;
  return x;
}

int TmyFloatingSelection2::GetSmallShift() const {
  return (digitHeight - mainMetrics.tmDescent) - (smallDigitHeight - smallMetrics.tmDescent);
}

// ---------------------------------------------------------------------------
// Turning

int64_t TmyFloatingSelection2::DrumValue() {
  const int h = digitHeight;
  int64_t v = 0;
  for (int i = digitCount - 1; i >= 0; --i) {
    int d = h / 2 + offsets[i];
    if (d < 0) d = 0;
    if (d > 9 * h) d = 9 * h;
    v = v * 10 + d / h;
  }
  return v;
}

int TmyFloatingSelection2::RollDigit(unsigned digit, int delta, int snap) {
  if (digit >= static_cast<unsigned>(digitCount)) return 0;
  const int h = digitHeight;
  const int before = offsets[digit];
  int c = before + delta;
  if (c < -(h / 2)) {
    // Below 0: the drum wraps to 9 and borrows from the next digit.
    offsets[digit] = c + 10 * h;
    if (RollDigit(digit + 1, -h, 0)) return 1;
    offsets[digit] = before;
    return 0;
  }
  if (c >= 9 * h + h / 2) {
    // Past 9: the drum wraps to 0 and carries into the next digit.
    offsets[digit] = c - 10 * h;
    if (RollDigit(digit + 1, h, 0)) return 1;
    offsets[digit] = before;
    return 0;
  }
  if (snap) c = ((c + h / 2) / h) * h;
  offsets[digit] = c;
  Invalidate();
  const int64_t v = DrumValue();
  if (v > max || v < min) {
    offsets[digit] -= delta;  // springs back
    return 0;
  }
  if (v != value) {
    value = v;
    Invalidate();
    Update();
    OnValueChange.Invoke(this, value);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Input

void TmyFloatingSelection2::DoOnMouseMove(int keys, int x, int y) {
  if (bitmap) {
    leaveCountdown = kLeaveTicks;
    untouched = false;
    if (!(keys & MK_LBUTTON)) {
      int d = bitmap->GetWidth() - 1 - (x - GetBorderWidth());
      int digit = -1;
      if (d > unitWidth + rightMargin) {
        d -= unitWidth + rightMargin;
        if (d < 3 * smallDigitWidth) {
          digit = d / smallDigitWidth;
        } else {
          d -= 3 * smallDigitWidth;
          digit = d / digitWidth + 3;
          if (digit >= pointIndex) digit = (d - pointWidth) / digitWidth + 3;
        }
        if (digit >= digitCount) digit = -1;
      }
      if (digit != hotDigit) {
        hotDigit = digit;
        Invalidate();
      }
    } else {
      // The drum follows the pointer pixel for pixel; up raises the figure.
      RollDigit(static_cast<unsigned>(hotDigit), lastY - y, 0);
      lastY = y;
    }
  }
  TmyComponent::DoOnMouseMove(keys, x, y);
}

void TmyFloatingSelection2::DoOnLButtonDown(int keys, int x, int y) {
  if (x < 0 || y < 0 || x >= GetBoundsWidth() || y >= GetBoundsHeight()) {
    ReleaseCapture();
    DoEnd();
    return;
  }
  lastY = y;
  TmyComponent::DoOnLButtonDown(keys, x, y);
}

void TmyFloatingSelection2::DoOnLButtonUp(int keys, int x, int y) {
  TmyComponent::DoOnLButtonUp(keys, x, y);
  SetCapture(handle);
  SetTimer(static_cast<UINT>(rollTimer), 50);
}

void TmyFloatingSelection2::DoOnMouseWheel(int wheelParam, TmyControl* sender) {
  (void)sender;
  const int notches = static_cast<int16_t>(static_cast<uint32_t>(wheelParam) >> 16);
  RollDigit(static_cast<unsigned>(hotDigit), notches * digitHeight, 1);
  SetTimer(static_cast<UINT>(rollTimer), 50);
}

void TmyFloatingSelection2::DoOnDblClick(int x, int y) {
  (void)x, (void)y;
  Invalidate();
  DoEnd();
}

void TmyFloatingSelection2::DoOnKeyUp(int key, int keyFlags) {
  TmyComponent::DoOnKeyUp(key, keyFlags);
  if (key == VK_SHIFT) DoEnd();
}

void TmyFloatingSelection2::DoOnTimer(int timerId) {
  if (timerId == leaveTimer) {
    const int modifiers = GetModifierKeys();
    TraceDebug(this, 0, "Timer Startup=%d, hto=%d, shift=%d", untouched ? 1 : 0, leaveCountdown, modifiers);
    POINT p = {};
    InputCursorPos(&p);
    const bool outside = PtInRect(GetBoundsRect(), p) == FALSE;
    if ((!untouched && outside) || !(modifiers & 2)) {
      if (--leaveCountdown <= 0) DoEnd();
    }
  } else if (timerId == rollTimer) {
    const int h = digitHeight;
    bool moved = false;
    for (int i = 0; i < digitCount; ++i) {
      const int r = static_cast<int>(static_cast<unsigned>(offsets[i] + h) % static_cast<unsigned>(h));
      if (r == 0) continue;
      if (r > h / 2) offsets[i] += (r - h / 2) / 3 + 1;
      else offsets[i] -= r / 3 + 1;
      moved = true;
    }
    if (moved) Invalidate();
    else KillTimer(static_cast<UINT>(rollTimer));
  }
  TmyComponent::DoOnTimer(timerId);
}

int TmyFloatingSelection2::DoOnEraseBackground(HDC dc) {
  (void)dc;
  return 1;
}

LRESULT TmyFloatingSelection2::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return TmyComponent::WndProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Painting

void TmyFloatingSelection2::RenderWheels() {
  HDC dc = bitmap->GetDC();
  const COLORREF back = static_cast<COLORREF>(GetBackColor());
  const COLORREF textColour = static_cast<COLORREF>(GetTextColor());
  HGDIOBJ previousFont = SelectObject(dc, GetFont());
  const COLORREF previousBack = SetBkColor(dc, back);
  const COLORREF previousText = ::SetTextColor(dc, textColour);
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
  const int width = bitmap->GetWidth(), height = bitmap->GetHeight();
  RECT all = {0, 0, width, height};
  FillRectColor(dc, &all, back);
  const int h = digitHeight;
  for (int i = 0; i < digitCount; ++i) {
    int y = digitTop - offsets[i];
    while (y > 0) y -= 10 * h;
    const int x = DigitX(static_cast<unsigned>(i));
    const bool hot = i == hotDigit;
    const COLORREF ink = hot ? RGB(255, 0, 0) : textColour;
    const COLORREF paper = hot ? ShadeColor(back, 100) : back;
    const bool small = i < 3;
    const int shift = small ? GetSmallShift() : 0;
    SelectObject(dc, small && smallFont ? smallFont : GetFont());
    bool leadingZero = pointIndex == kNoPoint || i > pointIndex;
    for (int j = i; j < digitCount && leadingZero; ++j) leadingZero = offsets[j] == 0;
    const COLORREF faint = BlendColors(paper, textColour, 32);
    const int cellWidth = small ? smallDigitWidth : digitWidth;
    SetBkColor(dc, paper);
    for (int k = 0; y < height; ++k, y += h) {
      const char figure = static_cast<char>('0' + k % 10);
      ::SetTextColor(dc, leadingZero && figure == '0' ? faint : ink);
      RECT cell = {x, y, x + cellWidth, y + h};
      ExtTextOutA(dc, x, y + shift, ETO_CLIPPED | ETO_OPAQUE, &cell, &figure, 1, nullptr);
    }
    GdiFlush();
    // Darkened column edges, the outermost pixel the darkest.
    for (int j = 1; j <= edgeWidth; ++j) {
      const int amount = -((GetShadow() & 0xFF) * j / edgeWidth);
      const int columns[2] = {x + edgeWidth - j, x + cellWidth - 1 - edgeWidth + j};
      for (int row = 0; row < height; ++row) {
        uint32_t* pixels = reinterpret_cast<uint32_t*>(bitmap->GetScanLine(static_cast<unsigned>(row)));
        for (int column : columns) {
          if (column >= 0 && column < width) pixels[column] = ShadeColor(pixels[column], amount);
        }
      }
    }
  }
  SelectObject(dc, GetFont());
  ::SetTextColor(dc, textColour);
  SetBkMode(dc, TRANSPARENT);
  if (pointIndex != kNoPoint) TextOutA(dc, DigitX(static_cast<unsigned>(pointIndex)) + digitWidth, digitTop, ".", 1);
  if (unit.GetLength() > 0) TextOutA(dc, width - unitWidth, digitTop, unit.GetText(), static_cast<int>(unit.GetLength()));
  SetBkMode(dc, OPAQUE);
  SelectObject(dc, previousPen);
  SelectObject(dc, previousFont);
  SetBkColor(dc, previousBack);
  ::SetTextColor(dc, previousText);
  GdiFlush();
}

void TmyFloatingSelection2::ShadeDrum() {
  const int width = bitmap->GetWidth(), height = bitmap->GetHeight();
  auto row = [&](int y) { return y >= 0 && y < height ? reinterpret_cast<uint32_t*>(bitmap->GetScanLine(static_cast<unsigned>(y))) : nullptr; };
  const int half = static_cast<int>(static_cast<unsigned>(height) / 2);
  const int n = 2 * half / 3;
  // Top and bottom fade to black, a third of the height in.
  for (int r = 0; r < n; ++r) {
    uint32_t* top = row(r);
    uint32_t* bottom = row(height - 1 - r);
    for (int x = 0; x < width; ++x) {
      if (top) top[x] = BlendColors(0, top[x], r * 255 / n);
      if (bottom && bottom != top) bottom[x] = BlendColors(0, bottom[x], r * 255 / n);
    }
  }
  // The reading band, lighter at its top and more of the text colour below.
  const COLORREF t = SwapRedBlue(static_cast<COLORREF>(GetTextColor()));
  if (uint32_t* above = row(digitTop - 1)) {
    const COLORREF base = n < width ? above[n] : above[0];
    const COLORREF upper = BlendColors(base, t, 150), lower = BlendColors(base, t, 200);
    uint32_t* below = row(digitTop + bandHeight + 1);
    for (int x = 0; x < width; ++x) {
      above[x] = upper;
      if (below) below[x] = lower;
    }
  }
  for (int y = digitTop; y <= digitTop + bandHeight; ++y) {
    uint32_t* pixels = row(y);
    if (!pixels) continue;
    const int w = 200 - (y - digitTop) * 150 / bandHeight;
    for (int x = 0; x < width; ++x) pixels[x] = BlendColors(t, pixels[x], w);
  }
  // The shadow under the band.
  int m = digitHeight / 4;
  if (digitTop + bandHeight + m > height) m = height - digitTop - bandHeight;
  for (int k = 2; k <= m; ++k) {
    uint32_t* pixels = row(digitTop + bandHeight + k);
    if (!pixels) continue;
    for (int x = 0; x < width; ++x) pixels[x] = BlendColors(0, pixels[x], k * 200 / m + 55);
  }
}

void TmyFloatingSelection2::WMPaint(HDC dc) {
  if (!bitmap) return;
  TraceDebug(this, 0, "Bitmap=%p", static_cast<void*>(bitmap));
  RenderWheels();
  ShadeDrum();
  RECT r;
  ::GetClientRect(handle, &r);
  DrawFrame(dc, &r, GetBorderStyle(), GetBorderSize(), GetShadow() & 0xFF, GetFaceColor(), GetBackColor());
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ previousBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, previousBrush);
  SelectObject(dc, previousPen);
  bitmap->Draw(dc, r.left + 1, r.top + 1, nullptr, SRCCOPY);
  TmyControl::WMPaint(dc);
}
