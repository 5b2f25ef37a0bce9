// The fixed-point and frequency edits on the integer edits: TmyFloatEdit and
// Tmy_FloatEdit show the stored integer with a decimal point before its last
// decimals digits; TmyFrequencyEdit and Tmy_FrequencyEdit keep hertz and show
// them in Hz to THz, optionally with the hertz digits in a smaller font (the
// receiver's tuning field), the windowless one turning the digit right of
// the caret with the wheel.
#pragma once

#include "myintedit.h"

// Text of a fixed-point value: exactly decimals digits after the point;
// the magnitude is taken unsigned, so the smallest 64-bit value formats.
TmyString FormatFixedPoint(int64_t value, int decimals);
// A number with at most one point, scaled to exactly decimals digits
// (surplus digits cut off); false, *out untouched, when no digit was read.
bool ParseFixedPoint(const TmyString& text, int decimals, int64_t* out);
// Hertz from the plug-in interface's packed form: with bit 31 set the low
// 31 bits count tens of hertz.
int64_t UnpackFrequency32(uint32_t packed);

// The float edit on either integer edit (Tmy_IntEdit or TmyIntEdit).
template <class Base>
class TmyFloatEditT : public Base {
public:
  template <class... Args>
  explicit TmyFloatEditT(int places, Args&&... args) : Base(std::forward<Args>(args)...), decimals(places) {}

  void DoOnChar(unsigned* character, int keyFlags) override;
  TmyString FormatValue(int64_t v) override;
  // No digit read: the value stays.
  int64_t ParseText(TmyString text) override;

  double GetValue() const;
  // The windowless edit rounds halves up, the windowed one truncates.
  void SetValue(double v);
  // The stored integer stays; the text shows it with the new point.
  void SetDecimals(int n);
  int GetDecimals() const { return decimals; }

protected:
  int decimals;
};

class Tmy_FloatEdit : public TmyFloatEditT<Tmy_IntEdit> {
public:
  // value, min and max are scaled integers (value x 10^decimals).
  Tmy_FloatEdit(TmyControl* parent, int x, int y, int width, int height, int decimals, int64_t value, int64_t min,
                int64_t max);
};

class TmyFloatEdit : public TmyFloatEditT<TmyIntEdit> {
public:
  TmyFloatEdit(HWND parent, int x, int y, int width, int height, int decimals, int64_t value, int64_t min, int64_t max);
};

// The unit table: 0 Hz, 1 kHz, 2 MHz, 3 GHz, 4 THz.
struct TmyFrequencyUnit {
  const char* name;
  int decimals;
  int64_t hertz;
};
extern const TmyFrequencyUnit kFrequencyUnits[5];

// The frequency edit on either integer edit.
template <class Base>
class TmyFrequencyEditT : public Base {
public:
  template <class... Args>
  explicit TmyFrequencyEditT(Args&&... args) : Base(std::forward<Args>(args)...) {}
  ~TmyFrequencyEditT() override;

  void DoOnChar(unsigned* character, int keyFlags) override;
  void PrepareDigitWheel(TmyFloatingSelection2* wheel) override;
  TmyString FormatValue(int64_t v) override;
  int64_t ParseText(TmyString text) override;

  // 0 to 4; the shown number is read in the new unit at the next commit.
  void SetUnitIndex(int index);
  int GetUnitIndex() const { return unitIndex; }
  // -1, or the unit every value is shown in from now on.
  void SetDisplayUnit(int unit);
  int GetDisplayUnit() const { return displayUnit; }
  void SetHideTrailingZeros(bool on);
  // The limits, and a text length that holds them with the point and the
  // unit's decimals, so that the maximum can be typed.
  void SetRange(int64_t min, int64_t max);
  // Remakes the small font from the control's font and measures the offset
  // that puts its baseline on the control font's.
  void CreateSmallFont();
  HFONT GetSmallFont() const { return smallFont; }
  int GetBaselineOffset() const { return baselineOffset; }

protected:
  // The unit values are formatted in.
  int FormatUnit() const { return displayUnit != -1 ? displayUnit : unitIndex; }

  bool hideTrailingZeros = false;
  int unitIndex = 1;
  int displayUnit = -1;
  int smallScale = 1000;  // per mille of the control font's height; 1000: no small digits
  int smallColour = -1;
  HFONT smallFont = nullptr;
  int baselineOffset = 0;
};

class Tmy_FrequencyEdit : public TmyFrequencyEditT<Tmy_IntEdit> {
public:
  Tmy_FrequencyEdit(TmyControl* parent, int x, int y, int width, int height, int64_t value, int64_t min, int64_t max);

  void WMPaint(HDC dc) override;
  void DoOnFocus(bool gained) override;
  // Steps the digit right of the caret.
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  void SetFont(HFONT newFont) override;

  void SetSmallDigitScale(int perMille);
  void SetSmallDigitColor(int colour);
  // The first small character and the large part's width, as last measured.
  unsigned GetFirstSmall() const { return firstSmall; }
  int GetLargeWidth() const { return largeWidth; }

protected:
  int largeWidth = 0;
  int smallWidth = 0;
  unsigned firstSmall = 0;
  unsigned smallCount = 0;
};

class TmyFrequencyEdit : public TmyFrequencyEditT<TmyIntEdit> {
public:
  TmyFrequencyEdit(HWND parent, int x, int y, int width, int height, int64_t value, int64_t min, int64_t max);

  void WMPaint(HDC dc) override;
  void SetFont(HFONT newFont) override;

  void SetSmallDigitScale(int perMille);
  void SetSmallDigitColor(int colour) { smallColour = colour; }
};
