// The receiver's signal-strength meter (Tmy_SMeter: curved dBm, S-unit and
// microvolt scales with needle, squelch arc and readouts) and the small
// windowed balance meter of a block of 16-bit samples (TmyBalanceMeter).
// Both draw into off-screen layers of the framework and copy them out.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mybitmap.h"
#include "mycomponent.h"
#include "mycontrol.h"
#include "mystring.h"

// The readout texts of the meter, one per scale unit: the rounded level with
// " dBm"; the S unit ("S1" .. "S9+100") of the level, read 20 dB higher with
// the shift; the voltage at 50 ohms in "µV" or " mV".
TmyString SMeterDbmReadout(float level);
TmyString SMeterSUnitReadout(float level, bool sUnitShift);
TmyString SMeterMicrovoltReadout(float level);
// The level in dBm of v microvolts at 50 ohms.
double SMeterMicrovoltLevel(double microvolts);

class Tmy_SMeter : public TmyControl {
public:
  Tmy_SMeter(TmyControl* parent, int x, int y, int width, int height, int levelMin, int levelMax);
  ~Tmy_SMeter() override;

  void WMPaint(HDC dc) override;
  void DoOnResize() override;
  void DoOnEnabledChanged() override;
  void DoOnControlMessage(int id, int param) override;
  void SetBorderSize(int size) override;
  void SetBorderStyle(int style) override;

  virtual void DrawScale();
  virtual void SetNeedleColor(COLORREF colour);
  virtual COLORREF GetNeedleColor() { return needleColor; }
  virtual void SetUnderRange(int on);
  virtual void SetSUnitShift(int on);

  void SetLevel(float dbm);
  void SetSquelchLevel(float dbm);
  void SetSquelched(int on);
  void SetSquelchOff(int on);
  void SetSquelchColor(COLORREF colour);
  void SetAltColor(COLORREF colour);
  void SetScales(int db, int s, int microvolt);
  void SetReadouts(int dbm, int s, int microvolt);
  void SetValueText(TmyString text);
  void SetLeftText(TmyString text);
  void SetRightText(TmyString text);
  void SetScaleFontHeight(int height);
  void SetRange(int min, int max);
  void SetScaleLength(float factor);

  TmyString GetValueText() const { return valueText; }
  TmyString GetLeftText() const { return leftText; }
  float GetLevel() const { return level; }
  float GetSquelchLevel() const { return squelchLevel; }
  int GetUnderRange() const { return underRange; }
  int GetSquelched() const { return squelched; }
  int GetSquelchOff() const { return squelchOff; }
  float GetLevelMin() const { return levelMin; }
  float GetLevelMax() const { return levelMax; }
  COLORREF GetSquelchColor() const { return squelchColor; }
  COLORREF GetAltColor() const { return altColor; }
  float GetScaleLength() const { return radiusFactor; }
  bool IsScaleValid() const { return backgroundValid != 0; }
  // The scale geometry of the last DrawScale, in layer pixels; the angle 0
  // when the meter was too small or its range empty (then no scale shows).
  int GetCentreX() const { return centreX; }
  int GetArcCentreY() const { return arcCentreY; }
  int GetScaleRadius() const { return scaleRadius; }
  float GetHalfAngle() const { return halfAngle; }
  TmyBitmap32* GetScaleLayer() const { return background; }

private:
  void CreateLayers();
  // t: 0 at levelMin, 1 at levelMax.
  float AngleAt(float t) const;
  float PositionOf(float dbm) const;
  void DrawArc(int radius, float t0, float t1, COLORREF colour);
  void DrawTick(int radius, float t, int length, COLORREF colour);
  // Writes the text centred on the point at that radius and position; with
  // minLeft it starts no further left and moves minLeft past its right edge.
  void DrawLabelAt(HDC dc, TmyString text, int radius, float t, COLORREF colour, int* minLeft);
  void DrawNeedle(COLORREF colour);
  void DrawReadouts(HDC dc);
  void SetLayerPixel(TmyBitmap32* layer, int x, int y, COLORREF colour);

  TmyBitmap32* background;
  TmyBitmap32* foreground;
  int backgroundValid;
  float radiusFactor;
  float levelMin;
  float levelMax;
  float level;
  float squelchLevel;
  int underRange;
  int sUnitShift;
  int centreX;
  int arcCentreY;
  float halfAngle;
  int halfChord;
  int scaleRadius;
  int labelGap;
  int tickLength;
  HFONT scaleFont;
  COLORREF needleColor;
  int squelched;
  COLORREF squelchColor;
  COLORREF altColor;
  int showDbScale, showSScale, showUvScale;
  int showDbmReadout, showSReadout, showUvReadout;
  TmyString valueText;
  int squelchOff;
  TmyString rightText;
  TmyString leftText;
};

class TmyBalanceMeter : public TmyComponent {
public:
  TmyBalanceMeter(TmyControl* parent, int x, int y, int width, int height);
  ~TmyBalanceMeter() override;

  void WMPaint(HDC dc) override;
  void DoOnResize() override;
  int DoOnEraseBackground(HDC dc) override;

  // Shows the range of the samples; nothing without samples.
  void SetSamples(const int16_t* samples, int count);
  double GetLowPosition() const { return lowPosition; }
  double GetHighPosition() const { return highPosition; }
  TmyBitmapDD* GetBarBuffer() const { return barBuffer; }
  COLORREF GetFrameColor() const { return frameColor; }

private:
  COLORREF frameColor;
  // The bar's picture; the base's own back buffer is for double buffering.
  TmyBitmapDD* barBuffer;
  double lowPosition;
  double highPosition;
};
