// Fixed-point and frequency edits: their text conversions, the point and
// unit letters, the digit-wise wheel of the windowless frequency edit, the
// small hertz digits with their own font and baseline, and their painting.
#include "myfloatedit.h"

#include <cmath>

#include "mydigitwheel.h"
#include "mydrawing.h"
#include "myformat.h"

namespace {

int64_t PowerOfTen(int n) {
  int64_t p = 1;
  for (int i = 0; i < n && i < 18; ++i) p *= 10;
  return p;
}

unsigned DigitCount(uint64_t v) {
  unsigned n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

bool HasPoint(const TmyString& text) { return text.FindChar('.', 0) >= 0; }

}  // namespace

TmyString FormatFixedPoint(int64_t value, int decimals) {
  uint64_t v = Magnitude(value);
  TmyString digits;
  for (int i = 0; i < decimals; ++i) {
    digits.InsertChar(static_cast<char>('0' + v % 10), 0);
    v /= 10;
  }
  if (decimals > 0) digits.InsertChar('.', 0);
  do {
    digits.InsertChar(static_cast<char>('0' + v % 10), 0);
    v /= 10;
  } while (v);
  if (value < 0) digits.InsertChar('-', 0);
  return digits;
}

bool ParseFixedPoint(const TmyString& text, int decimals, int64_t* out) {
  const char* s = text.GetText();
  const int length = static_cast<int>(text.GetLength());
  int i = 0;
  bool negative = false;
  if (i < length && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int point = -1;
  if (i < length && s[i] == '.') point = i++;
  // The magnitude a 64-bit value can carry with this sign. A number past it
  // is held there, so the field's limits take it in as too large rather
  // than a value wrapped round to something small.
  const uint64_t limit = negative ? uint64_t(1) << 63 : static_cast<uint64_t>(INT64_MAX);
  uint64_t v = 0;
  bool over = false;
  int last = -1;
  int fraction = 0;  // digits read after the point
  auto add = [&](unsigned digit) {
    if (over || v > (limit - digit) / 10) over = true;
    else v = v * 10 + digit;
  };
  while (i < length) {
    if (s[i] >= '0' && s[i] <= '9') {
      // Decimals past the field's own are cut off: they are never summed.
      if (point < 0) add(static_cast<unsigned>(s[i] - '0'));
      else if (fraction++ < decimals) add(static_cast<unsigned>(s[i] - '0'));
      last = i++;
    } else if (s[i] == '.' && point < 0 && last == i - 1) {
      point = i++;  // only the first point after digits counts
    } else {
      break;
    }
  }
  if (last < 0) return false;
  // Scaled to exactly the field's decimals; without a point, or with one
  // after the last digit ("12."), the number's last digit holds the units.
  const int kept = fraction < decimals ? fraction : (decimals > 0 ? decimals : 0);
  for (int p = kept; p < decimals; ++p) {
    if (over || v > limit / 10) over = true;
    else v *= 10;
  }
  for (int p = kept; p > decimals; --p) v /= 10;
  if (over) v = limit;
  *out = static_cast<int64_t>(negative ? 0 - v : v);
  return true;
}

int64_t UnpackFrequency32(uint32_t packed) {
  if (packed & 0x80000000u) return static_cast<int64_t>(packed & 0x7FFFFFFFu) * 10;
  return packed;
}

// ---------------------------------------------------------------------------
// Float edits

template <class Base>
TmyString TmyFloatEditT<Base>::FormatValue(int64_t v) {
  return FormatFixedPoint(v, decimals);
}

template <class Base>
int64_t TmyFloatEditT<Base>::ParseText(TmyString text) {
  int64_t v = this->model.value;
  ParseFixedPoint(text, decimals, &v);  // no digits: the value stays
  this->OnParseText.Invoke(this, text, &v);
  return v;
}

template <class Base>
void TmyFloatEditT<Base>::DoOnChar(unsigned* character, int keyFlags) {
  if (*character != '.') {
    Base::DoOnChar(character, keyFlags);
    return;
  }
  // One point; the windowed float edit lets its window take every point.
  if (Base::kWindowless && HasPoint(this->GetText())) *character = 0;
  else this->InsertChar(character, keyFlags);
}

template <class Base>
double TmyFloatEditT<Base>::GetValue() const {
  return static_cast<double>(this->model.value) / static_cast<double>(PowerOfTen(decimals));
}

template <class Base>
void TmyFloatEditT<Base>::SetValue(double v) {
  // Not a number: the value stays. Beyond the 64-bit range (infinities
  // too) the value is held at its end, which the limits then take in.
  if (std::isnan(v)) return;
  double scaled = v * static_cast<double>(PowerOfTen(decimals));
  if (Base::kWindowless) scaled = std::floor(scaled + 0.5);
  constexpr double kTop = 9223372036854775808.0;  // 2^63, the first double past INT64_MAX
  int64_t stored;
  if (scaled >= kTop) stored = INT64_MAX;
  else if (scaled < -kTop) stored = INT64_MIN;
  else stored = static_cast<int64_t>(scaled);
  Base::SetValue(stored);
}

template <class Base>
void TmyFloatEditT<Base>::SetDecimals(int n) {
  decimals = n;
  this->SetText(FormatValue(this->model.value));
}

template class TmyFloatEditT<Tmy_IntEdit>;
template class TmyFloatEditT<TmyIntEdit>;

Tmy_FloatEdit::Tmy_FloatEdit(TmyControl* parentControl, int x, int y, int width, int height, int places,
                             int64_t value, int64_t min, int64_t max)
    : TmyFloatEditT(places, parentControl, x, y, width, height, 0, value, min, max, 1, 0) {
  RegisterTypeId(this, 97, "_FloatEdit");
  SetText(FormatValue(model.value));
}

TmyFloatEdit::TmyFloatEdit(HWND parentWindow, int x, int y, int width, int height, int places, int64_t value,
                           int64_t min, int64_t max)
    : TmyFloatEditT(places, parentWindow, x, y, width, height, 0, value, min, max, 1, 0) {
  RegisterTypeId(this, 52, "FloatEdit");
  SetText(FormatValue(model.value));
}

// ---------------------------------------------------------------------------
// Frequency edits

const TmyFrequencyUnit kFrequencyUnits[5] = {
    {"Hz", 0, 1},
    {"kHz", 3, 1000},
    {"MHz", 6, 1000000},
    {"GHz", 9, 1000000000},
    {"THz", 12, 1000000000000},
};

namespace {

// The unit a letter selects, -1 for other characters.
int UnitOfLetter(unsigned c) {
  switch (c) {
    case 'H': case 'h': return 0;
    case 'K': case 'k': return 1;
    case 'M': case 'm': return 2;
    case 'G': case 'g': return 3;
    case 'T': case 't': return 4;
    default: return -1;
  }
}

}  // namespace

template <class Base>
TmyFrequencyEditT<Base>::~TmyFrequencyEditT() {
  if (smallFont) DeleteObject(smallFont);
  smallFont = nullptr;
}

template <class Base>
TmyString TmyFrequencyEditT<Base>::FormatValue(int64_t hz) {
  const TmyFrequencyUnit& unit = kFrequencyUnits[FormatUnit()];
  const uint64_t v = Magnitude(hz);
  const uint64_t scale = static_cast<uint64_t>(PowerOfTen(unit.decimals));
  TmyString text;
  text.Format("%s%I64u", hz < 0 ? "-" : "", v / scale);
  const uint64_t fraction = v % scale;
  if (unit.decimals > 0 && (fraction != 0 || !hideTrailingZeros)) {
    TmyString part;
    part.Format(".%0*I64u", unit.decimals, fraction);
    if (hideTrailingZeros) {
      unsigned n = part.GetLength();
      while (n > 0 && part.GetText()[n - 1] == '0') --n;
      if (n > 0 && part.GetText()[n - 1] == '.') --n;
      part = part.SubString(0, n);
    }
    text += part;
  }
  if (displayUnit != -1 && displayUnit != unitIndex) {
    unitIndex = displayUnit;
    this->SetUnit(TmyString(kFrequencyUnits[unitIndex].name));
  }
  return text;
}

template <class Base>
int64_t TmyFrequencyEditT<Base>::ParseText(TmyString text) {
  // Read in the unit index, not the display unit: the digits typed since
  // the last formatting belong to the unit shown beside them.
  int64_t v = this->model.value;
  ParseFixedPoint(text, kFrequencyUnits[unitIndex].decimals, &v);  // no digits: the value stays
  this->OnParseText.Invoke(this, text, &v);
  return v;
}

template <class Base>
void TmyFrequencyEditT<Base>::SetUnitIndex(int index) {
  if (index < 0 || index > 4 || index == unitIndex) return;
  unitIndex = index;
  this->SetUnit(TmyString(kFrequencyUnits[index].name));
}

template <class Base>
void TmyFrequencyEditT<Base>::SetDisplayUnit(int unit) {
  if (unit == displayUnit || unit < -1 || unit > 4) return;
  const int64_t typed = ParseText(this->GetText());
  displayUnit = unit;
  if (unit != -1) Base::SetValue(typed);
}

template <class Base>
void TmyFrequencyEditT<Base>::SetHideTrailingZeros(bool on) {
  if (on == hideTrailingZeros) return;
  hideTrailingZeros = on;
  Base::SetValue(this->model.value);
}

template <class Base>
void TmyFrequencyEditT<Base>::SetRange(int64_t low, int64_t high) {
  this->SetMin(low);
  this->SetMax(high);
  const int places = kFrequencyUnits[FormatUnit()].decimals;
  const uint64_t scale = static_cast<uint64_t>(PowerOfTen(places));
  const unsigned fraction = places > 0 ? static_cast<unsigned>(places) + 1 : 0;
  unsigned n = DigitCount(Magnitude(this->model.max) / scale) + fraction;
  if (this->model.min < 0) {
    const unsigned negative = DigitCount(Magnitude(this->model.min) / scale) + fraction + 1;
    if (negative > n) n = negative;
  }
  if constexpr (Base::kWindowless) this->SetMaxLength(n);
  else this->SetMaxLength(static_cast<int>(n));
}

template <class Base>
void TmyFrequencyEditT<Base>::CreateSmallFont() {
  LOGFONTA logFont = {};
  GetObjectA(this->GetFont(), sizeof logFont, &logFont);
  const int height = logFont.lfHeight * smallScale / 1000;
  if (smallFont) DeleteObject(smallFont);
  smallFont = nullptr;
  baselineOffset = 0;
  if (logFont.lfHeight == 0) return;
  logFont.lfHeight = height;
  logFont.lfWidth = 0;
  smallFont = CreateFontIndirectA(&logFont);
  if (!smallFont) return;
  HDC dc = this->GetDC();
  if (!dc) return;
  TEXTMETRICA large = {}, small = {};
  SIZE largeZero = {}, smallZero = {};
  HGDIOBJ previous = SelectObject(dc, this->GetFont());
  GetTextExtentPointA(dc, "0", 1, &largeZero);
  GetTextMetricsA(dc, &large);
  SelectObject(dc, smallFont);
  GetTextMetricsA(dc, &small);
  GetTextExtentPointA(dc, "0", 1, &smallZero);
  SelectObject(dc, previous);
  this->ReleaseDC(dc);
  baselineOffset = largeZero.cy + small.tmDescent - smallZero.cy - large.tmDescent;
}

template <class Base>
void TmyFrequencyEditT<Base>::PrepareDigitWheel(TmyFloatingSelection2* wheel) {
  // Filled and shown with or without a small font: an unfilled wheel would
  // stay hidden and take the edit's input until Shift is released.
  wheel->SetSmallFont(smallFont);
  Base::PrepareDigitWheel(wheel);
}

template <class Base>
void TmyFrequencyEditT<Base>::DoOnChar(unsigned* character, int keyFlags) {
  if (*character == '.') {
    if (HasPoint(this->GetText())) *character = 0;
    else this->InsertChar(character, keyFlags);
    return;
  }
  const int unit = UnitOfLetter(*character);
  if (unit >= 0) SetUnitIndex(unit);  // the digits typed so far are read in it
  Base::DoOnChar(character, keyFlags);
}

template class TmyFrequencyEditT<Tmy_IntEdit>;
template class TmyFrequencyEditT<TmyIntEdit>;

// ---------------------------------------------------------------------------
// Tmy_FrequencyEdit

Tmy_FrequencyEdit::Tmy_FrequencyEdit(TmyControl* parentControl, int x, int y, int width, int height, int64_t value,
                                     int64_t min, int64_t max)
    : TmyFrequencyEditT(parentControl, x, y, width, height, 0, value, min, max, 1, 0) {
  RegisterTypeId(this, 96, "_FreqEdit");
  Tmy_Edit::SetUnit(TmyString(kFrequencyUnits[1].name));
  SetText(FormatValue(model.value));
}

void Tmy_FrequencyEdit::SetSmallDigitScale(int perMille) {
  if (perMille == smallScale) return;
  smallScale = perMille;
  CreateSmallFont();
  RequestMeasure();
  Invalidate();
}

void Tmy_FrequencyEdit::SetSmallDigitColor(int colour) {
  if (colour == smallColour) return;
  smallColour = colour;
  RequestMeasure();
}

void Tmy_FrequencyEdit::SetFont(HFONT newFont) {
  Tmy_IntEdit::SetFont(newFont);
  CreateSmallFont();
  RequestMeasure();
}

void Tmy_FrequencyEdit::DoOnFocus(bool gained) { Tmy_IntEdit::DoOnFocus(gained); }

void Tmy_FrequencyEdit::DoOnMouseWheel(int wheelParam, TmyControl* sender) {
  const unsigned caretIndex = GetSelection();
  uint64_t multiply = static_cast<uint64_t>(kFrequencyUnits[unitIndex].hertz);
  const TmyString text = GetText();
  const int found = text.FindChar('.', 0);
  const unsigned point = found >= 0 ? static_cast<unsigned>(found) : text.GetLength();
  // The place value, in hertz, of the character right of the caret (for the
  // point itself, the units digit before it).
  for (unsigned i = point; i < caretIndex; ++i) multiply /= 10;
  for (unsigned i = caretIndex + 1; i < point; ++i) multiply *= 10;
  if (multiply == 0) multiply = 1;  // past the last digit: 1 Hz
  const int64_t savedStep = model.step;
  model.step = static_cast<int64_t>(multiply);
  const unsigned before = text.GetLength();
  MouseWheel(wheelParam, sender);
  unsigned newCaret = caretIndex;
  if (GetText().GetLength() > before) ++newCaret;  // a carry added a digit
  SetSelection(newCaret, static_cast<unsigned>(-1));
  model.step = savedStep;
}

void Tmy_FrequencyEdit::WMPaint(HDC dc) {
  if (smallScale == 1000 && smallColour == -1) {
    Tmy_Edit::WMPaint(dc);
    return;
  }
  const bool hadCaret = caretDrawn;
  if (caretDrawn) DrawCaret(dc);
  PaintUnit(dc);
  RECT area;
  GetTextArea(&area);
  HFONT large = GetFont();
  HFONT small = smallFont ? smallFont : large;
  const TmyWString shown = text;
  if (measureNeeded) {
    const int found = shown.FindChar(L'.', 0);
    const int point = found >= 0 ? found : static_cast<int>(shown.GetLength());
    static const int kFirstSmall[5] = {-3, 1, 4, 7, 10};
    int from = point + kFirstSmall[unitIndex];
    if (from < 0) from = 0;
    if (static_cast<unsigned>(from) < shown.GetLength()) {
      firstSmall = static_cast<unsigned>(from);
      smallCount = shown.GetLength() - firstSmall;
    } else {
      firstSmall = shown.GetLength();
      smallCount = 0;
    }
    // Both parts measured into the one width array, so that caret, clicks
    // and selection follow the two fonts.
    ReserveCharWidths(shown.GetLength());
    const SIZE largeSize = MeasureText(dc, large, shown.SubString(0, firstSmall), widths);
    largeWidth = largeSize.cx;
    smallWidth = smallCount ? MeasureText(dc, small, shown.SubString(firstSmall, smallCount), widths + firstSmall).cx : 0;
    extent = largeSize;
    extent.cx += smallWidth;
    measuredCount = shown.GetLength();
    PlaceText();
  }
  PaintSelection(dc, &area);
  InflateRectBy(&area, -1);
  const bool focused = HasFocus();
  if (focused) UpdateCaretPosition();
  TmyFrameParams p = {};
  p[1] = GetStyleValue(kStyleBack);
  p[2] = GetStyleValue(IsEnabled() ? kStyleText : kStyleDisabledText);
  p[7] = GetStyleValue(kStyleTextShadow);
  // The scroll offset applies here as in the caret and the selection, so a
  // field narrower than its text shows the digits the caret is on.
  const int x = origin.x + scrollOffset;
  DrawShadowTextW(dc, x, origin.y, shown.SubString(0, firstSmall), large, &p, &area);
  if (smallCount) {
    if (smallColour != -1 && IsEnabled()) p[2] = smallColour;
    DrawShadowTextW(dc, x + largeWidth, origin.y + baselineOffset, shown.SubString(firstSmall, smallCount),
                    small, &p, &area);
  }
  if (hadCaret || focused) DrawCaret(dc);
  RECT whole = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  DrawFrame(dc, &whole);
  TmyControl::WMPaint(dc);
}

// ---------------------------------------------------------------------------
// TmyFrequencyEdit

TmyFrequencyEdit::TmyFrequencyEdit(HWND parentWindow, int x, int y, int width, int height, int64_t value, int64_t min,
                                   int64_t max)
    : TmyFrequencyEditT(parentWindow, x, y, width, height, 0, value, min, max, 1, 0) {
  RegisterTypeId(this, 53, "FreqEdit");
  TmyEdit::SetUnit(TmyString(kFrequencyUnits[1].name));
  SetText(FormatValue(model.value));
}

void TmyFrequencyEdit::SetSmallDigitScale(int perMille) {
  smallScale = perMille;
  CreateSmallFont();
  if (::GetFocus() != handle) Invalidate();
}

void TmyFrequencyEdit::SetFont(HFONT newFont) {
  TmyEdit::SetFont(newFont);
  CreateSmallFont();
}

void TmyFrequencyEdit::WMPaint(HDC dc) {
  if (::GetFocus() == handle) {
    TmyEdit::WMPaint(dc);
    return;
  }
  char buffer[129] = {};
  GetWindowText(buffer, sizeof buffer);
  TmyString shown(buffer);
  RECT format = {};
  SendMessageA(handle, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  RECT client;
  ::GetClientRect(handle, &client);
  FillRectColor(dc, &client, static_cast<COLORREF>(GetBackColor()));
  TmyFrameParams p = {};
  p[1] = GetStyleValue(kStyleBack);
  p[7] = GetStyleValue(kStyleTextShadow);
  if (smallScale != 1000) {
    const unsigned n = shown.GetLength() < 3 ? shown.GetLength() : 3;
    const TmyString hertz = shown.SubString(shown.GetLength() - n, n);
    HFONT small = smallFont ? smallFont : GetFont();
    p[2] = IsEnabled() ? (smallColour != -1 ? smallColour : GetStyleValue(kStyleText))
                       : GetStyleValue(kStyleDisabledText);
    RECT r = format;
    OffsetRect(&r, 0, baselineOffset);
    DrawShadowText(dc, &r, hertz, small, kAlignRight | kAlignTop, &p);
    SIZE size;
    GetTextExtent(hertz, &size, small, nullptr);
    format.right -= size.cx;
    shown = shown.SubString(0, shown.GetLength() - n);
  }
  p[2] = GetStyleValue(IsEnabled() ? kStyleText : kStyleDisabledText);
  DrawShadowText(dc, &format, shown, GetFont(), kAlignRight | kAlignTop, &p);
  TmyControl::WMPaint(dc);
}
