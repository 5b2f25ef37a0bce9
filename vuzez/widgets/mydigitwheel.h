// TmyFloatingSelection2: the digit wheel pop-up that lies over a number edit
// and shows its value as a row of drums, one per decimal digit, turned with
// the wheel or by dragging, with carries and the edit's limits. The picture
// is rendered off-screen with a shaded drum look.
#pragma once

#include <cstdint>

#include "mybitmap.h"
#include "mycomponent.h"

class TmyFloatingSelection2 : public TmyComponent {
public:
  enum : int { kLeaveTimer = 1, kRollTimer = 2, kLeaveTicks = 15, kMaxDigits = 16, kNoPoint = 0x7FFFFFFF };

  TmyFloatingSelection2(TmyControl* owner, int x, int y, int width, int height);
  ~TmyFloatingSelection2() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnDblClick(int x, int y) override;
  void DoOnKeyUp(int key, int keyFlags) override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnTimer(int timerId) override;
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  int DoOnEraseBackground(HDC dc) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Turns digit i (0 the lowest) by delta pixels of its drum; snap rests it
  // on the nearest figure. 1 when the turn was taken, by the digit or through
  // a carry or borrow; 0 when it would leave min or max (the drum springs
  // back) or the digit does not exist.
  virtual int RollDigit(unsigned digit, int delta, int snap);
  // Closes the pop-up; it deletes itself with its window.
  virtual void DoEnd();

  // Must precede Show.
  void SetRange(int64_t newMin, int64_t newMax);
  void SetValue(int64_t newValue);
  // The font of the three lowest digits (not owned).
  void SetSmallFont(HFONT font);
  // Measures, takes over the owner's layout and shows the pop-up.
  void Show();
  // x of digit i's left edge in the bitmap.
  int DigitX(unsigned digit);
  void MeasureDigits(HFONT font, TEXTMETRICA* metrics, ABC* abcWidths, int* height, int* maxWidth);
  // The two halves of the painting, in the bitmap: the figures, edges, point
  // and unit; then the fades, the reading band and its shadow.
  void RenderWheels();
  void ShadeDrum();

  int64_t GetValue() const { return value; }
  int64_t GetMin() const { return min; }
  int64_t GetMax() const { return max; }
  int GetDigitCount() const { return digitCount; }
  int GetDigitHeight() const { return digitHeight; }
  int GetDigitWidth() const { return digitWidth; }
  int GetSmallDigitWidth() const { return smallDigitWidth; }
  int GetOffset(unsigned digit) const { return digit < kMaxDigits ? offsets[digit] : 0; }
  int GetHotDigit() const { return hotDigit; }
  int GetPointIndex() const { return pointIndex; }
  int GetPointWidth() const { return pointWidth; }
  int GetUnitWidth() const { return unitWidth; }
  int GetRightMargin() const { return rightMargin; }
  TmyString GetUnit() const { return unit; }
  int GetDigitTop() const { return digitTop; }
  int GetLeaveCountdown() const { return leaveCountdown; }
  // Baseline shift of the small digits against the large ones.
  int GetSmallShift() const;
  HFONT GetSmallFont() const { return smallFont; }
  TmyBitmap32* GetBitmap() const { return bitmap; }
  TmyControl* GetOwner() const { return owner; }

  TmyEvent<void(TmyControl* sender, int64_t value)> OnValueChange;
  TmyEvent<void(TmyControl* sender)> OnClose;

protected:
  // The value the drums show, each counted to its nearest figure.
  int64_t DrumValue();

  int64_t min;
  int64_t max;
  TmyControl* owner;
  int64_t value;
  int hotDigit;
  int leaveTimer;
  int rollTimer;
  HFONT smallFont;
  int pointIndex;
  int pointWidth;
  TEXTMETRICA smallMetrics;
  ABC smallWidths[10];
  TEXTMETRICA mainMetrics;
  ABC mainWidths[10];
  ABC pointABC;
  int unitWidth;
  int rightMargin;
  TmyString unit;
  int digitHeight;
  int smallDigitHeight;
  int bandHeight;
  int edgeWidth;
  int digitTop;
  int digitCount;
  int digitWidth;
  int smallDigitWidth;
  TmyBitmap32* bitmap;
  int offsets[kMaxDigits];
  int leaveCountdown;
  int lastY;
  bool untouched;
};
