// The waterfall (TmyScope3D): spectrum lines stored as level indexes
// (0..255) in an 8-bit history ring, resampled onto the plot columns (maximum
// hold when narrowing, 16.16 interpolation when widening) and coloured
// through a 256-entry table built from the palette, the three handle levels
// and the contrast curve; its scales, colour-mapping panel and scrolling.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mybitmap.h"
#include "mycontrol.h"
#include "mylocks.h"
#include "myscopeaxis.h"
#include "myscopelabel.h"
#include "mystring.h"

// Level indexes of one history row of `columns` bytes from `count` levels:
// (level - base) x scale clamped to 0..255 in float (a NaN and negatives give
// 0; an infinite scale from an empty level range is clamped as well), then
// rounded to the nearest index, ties to even. Columns past the levels get 0.
void LevelsToIndexes(const float* levels, unsigned count, uint8_t* row, unsigned columns, float base, float scale);
// The same from 16-bit levels: above max 255, below min 0, else
// (level - min) x 255 / (max - min) truncated; 0 for an empty range.
void LevelsToIndexes16(const int16_t* levels, unsigned count, uint8_t* row, unsigned columns, int min, int max);

// Keeps the largest index of the source columns falling on each destination
// column, walking an integer error accumulator from the last column.
void DecimateRowMax(const uint8_t* src, unsigned srcLen, uint8_t* dst, unsigned dstLen);
// Stretches count source columns from column start onto n destination
// columns (16.16 fixed point); columns at or past the last source column in
// reach take its value.
void InterpolateRow(const uint8_t* src, float start, float count, uint8_t* dst, unsigned n);
// The plain form of the same interpolation: signed arithmetic, no end fill,
// a zero step kept; its caller keeps every column it reads inside the row.
void InterpolateRowPlain(const uint8_t* src, float start, float count, uint8_t* dst, unsigned n);
// Row y of from into row y of to, at to's width; 0 (nothing copied) when the
// heights differ.
int ResampleRows(TmyBitmapBase* from, TmyBitmapBase* to);

// The effective colour table (DIB order) from the user colours and the
// levels of the handles "Top", "Bottom" and "Gravity", with or without the
// S-shaped contrast curve around the gravity level.
void BuildWaterfallColorTable(const uint32_t userColors[256], uint8_t top, uint8_t bottom, uint8_t gravity,
                              bool curve, uint32_t table[256]);
// The index the contrast curve maps level index i to (i without the curve).
int CurveIndex(int i, int gravity);

// What the rendering of history lines into the plot reads: the history (or
// its frozen copy) with the row of its newest line, and where the view's
// frequency window lies inside a line.
struct TmyWaterfallSource {
  TmyBitmapBase* history;
  unsigned newestRow;
  double visibleFraction;  // (high - low frequency) / the span of a line
  double windowPosition;   // 0: the window at the line's left end, 1: its right end
};
// Fills the plot rows first..end-1 (counted upward from its bottom row),
// columns x0..x1-1, with the lines of age vertPos + row, scrolled to horzPos
// zoomed pixels. No run reads outside a history row.
void RenderWaterfallRows(const TmyWaterfallSource& source, TmyBitmapBase* plot, unsigned first, unsigned end,
                         unsigned x0, unsigned x1, int vertPos, unsigned horzPos, float zoom);

// ---------------------------------------------------------------------------
// The waterfall control

class Tmy_ScrollBar;

// A frequency band drawn on the waterfall's frequency axis.
struct TmyScope3DMarker {
  int32_t used = 0;
  TmyString text;  // kept with the marker, not drawn
  int64_t centre = 0;
  int64_t width = 0;
  COLORREF colourLower = CLR_INVALID;  // -1: a shade of the back colour
  COLORREF colourUpper = CLR_INVALID;
};
constexpr unsigned kScope3DMarkerCount = 32;

// One handle of the colour-mapping panel.
struct TmyColorMapHandle {
  int32_t y = 0;  // row in the control
  uint8_t level = 0;
  TmyString name;
  SIZE textSize = {0, 0};
  RECT labelRect = {0, 0, 0, 0};
};
enum : int { kHandleTop = 0, kHandleBottom = 1, kHandleGravity = 2 };

class TmyScope3D : public TmyControl {
public:
  TmyScope3D(TmyControl* parent, int x, int y, int width, int height, int16_t levelMin, int16_t levelMax);
  ~TmyScope3D() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnRButtonDown(int keys, int x, int y) override;
  void DoOnRButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnResize() override;
  void DoOnEnabledChanged() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnTimer(int timerId) override;
  void DoOnControlMessage(int id, int param) override { (void)id, (void)param; }
  void SetFont(HFONT newFont) override;
  void SetBackColor(int colour) override;
  void SetTextColor(int colour) override;
  void SetBorderSize(int size) override;
  void SetBorderStyle(int style) override;

  // Paints the layers and the plot into area (shrunk to the plot); 0 when
  // the plot has no pixel memory.
  virtual int PaintTo(HDC dc, RECT* area, int horzPos, int vertPos, int vertPage, float zoom);
  virtual int Reserved2(int value) { (void)value; return 1; }
  virtual void DrawMarker(TmyBitmapBase* axis, unsigned index, int horzPos);
  virtual void DrawFrequencyLabel(HDC dc, unsigned index, int* y, int horzPos, float zoom);
  virtual void DrawFrequencyAxis(TmyBitmapBase** axis, int horzPos, float zoom);
  virtual void PaintTimeAxis(TmyBitmapBase** axis, int vertPos, int vertPage);
  virtual void DrawLevelBar(TmyBitmapBase** bar, const uint32_t* table);
  virtual void DrawTitleStrip(TmyBitmapBase** strip, int horzPos, float zoom);
  // The second half of AddLine, with the history lock held: the line
  // becomes the newest, the plot moves up a row and renders it.
  virtual void CommitLine();
  virtual void SetRangeSelection(int on) { rangeSelection = on; }

  // Lines from any thread: count levels (the caller's bin count); columns
  // past them get index 0, levels past the columns are not read.
  void AddLine(const float* levels, unsigned count);
  void AddLine(const int16_t* levels, unsigned count);

  void SetHistorySize(int columns, int lines);
  int GetBitmapWidth() const { return history->GetWidth(); }
  int GetBitmapHeight() const { return history->GetHeight(); }
  void Clear();
  void SetLevelRange(int16_t min, int16_t max);
  void SetPalette(const uint32_t colours[256]);
  void SetColorMapping(uint8_t top, uint8_t bottom, uint8_t gravity, uint8_t curveOn);
  void SetFrequencyRange(int64_t low, int64_t high, uint64_t span, int64_t centre);
  void SetLineTime(int seconds);
  void SetLineRate(float linesPerSecond);
  void SetMeasureLineRate(int on);
  void SetCursorFrequency(int64_t frequency);
  void SetTickColor(COLORREF colour);
  COLORREF GetTickColor() const { return tickColor; }
  void Freeze();
  void Unfreeze();
  bool IsFrozen() const { return frozenHistory != nullptr; }
  float GetZoom() const { return zoom; }
  Tmy_ScrollBar* GetScrollBar(bool vertical) const { return vertical ? vertScrollBar : horzScrollBar; }
  TmyScopeLabel* GetFrequencyLabel(unsigned index) { return index < kScopeLabelCount ? &labels[index] : nullptr; }
  TmyScope3DMarker* GetMarker(unsigned index) { return index < kScope3DMarkerCount ? &markers[index] : nullptr; }
  int64_t GetCursorFrequency() const { return cursorFrequency; }
  uint8_t GetTopLevel() const { return handles[kHandleTop].level; }
  uint8_t GetBottomLevel() const { return handles[kHandleBottom].level; }
  uint8_t GetGravityLevel() const { return handles[kHandleGravity].level; }
  uint8_t GetCurve() const { return curve; }
  void ShowMouseRowLine(int on) { showMouseRow = on; }
  // 0 the frequency axis, 1 the level bar, 2 the time axis, else the title
  // strip; null before the first paint made it.
  TmyBitmapBase* GetLayerBitmap(int which) const;

  int PaintToBitmap(TmyBitmapBase* target);
  void SetFrequencyLabel(unsigned index, int64_t frequency, TmyString text, TmyString text2, COLORREF colour);
  void SetMarker(unsigned index, int64_t centre, int64_t width, TmyString text, COLORREF colour);
  void SetTitle(TmyString text);
  void ShowCursorLine(int on);
  void SetTimeUnit(TmyString unit);
  void SetFrequencyUnit(TmyString unit);
  void SetTimeAxisWidth(int pixels);
  void SetOverlayBitmap(TmyBitmapBase* bitmap, int x, int y, uint8_t alpha, uint8_t maximumAlpha, int alignment);
  // A picture of the whole history with its scales; the caller owns it.
  TmyBitmap8* CreateHistoryImage();
  void DrawPlotTo(HDC dc, int x, int y, const RECT* source);

  void SetZoom(float z);
  void ScrollToFrequency(int64_t frequency);
  int64_t GetVisibleLowFrequency();
  int64_t GetVisibleHighFrequency();
  void MeasureLevelBar();
  void UpdatePanelLayout();
  HRGN GetPanelRegion(HDC dc);
  void PaintPanel(HDC dc);
  void GetLevelBarRect(RECT* r);

  // State a window and its tests read.
  const uint32_t* GetColorTable() const { return colorTable; }
  TmyBitmap8* GetHistory() const { return history; }
  TmyBitmap8* GetPlot() const { return plot; }
  const TmyColorMapHandle* GetColorMapHandle(int which) const { return which >= 0 && which < 3 ? &handles[which] : nullptr; }
  bool IsPanelOpen() const { return panelOpen != 0; }
  int GetSlideOffset() const { return slideOffset; }
  int GetHoveredHandle() const { return hoveredHandle; }
  const RECT* GetCurveBox() const { return &curveBox; }
  int GetLevelBarWidth() const { return levelBarWidth; }
  bool IsPlotValid() const { return plotValid != 0; }
  unsigned GetWriteRow() const { return writeRow; }
  int GetFrozenWriteRow() const { return frozenWriteRow; }
  float GetLineRate() const { return lineRate; }
  int64_t GetLowFrequency() const { return lowFrequency; }
  int64_t GetHighFrequency() const { return highFrequency; }
  uint64_t GetDataSpan() const { return dataSpan; }
  double GetWindowPosition() const { return windowPosition; }
  int64_t GetSelectionAnchor() const { return selectionAnchor; }
  int64_t GetSelectionEnd() const { return selectionEnd; }
  int GetMouseRow() const { return mouseRow; }
  uint8_t GetOverlayAlpha() const { return overlayAlpha; }
  // The plot x of a frequency at a scroll position and zoom.
  int PlotX(int64_t frequency, int horzPos, float atZoom) const;

  TmyEvent<void(TmyControl* sender, int64_t frequency, uint32_t keys)> OnFrequencyMouse;
  TmyEvent<void(TmyControl* sender, int64_t low, int64_t high)> OnRangeSelect;

  // The two cursors all waterfalls share, loaded by the first one.
  static HCURSOR ArrowCursor();
  static HCURSOR SizeCursor();

private:
  void OnScrollBarChange(TmyControl* sender);
  void RenderRows(unsigned first, unsigned end, unsigned x0, unsigned x1, int vertPos, unsigned horzPos, float atZoom);
  void TogglePanel();
  void PlaceHandle(int which);
  void PlaceHandleLabel(int which);
  void FlagOutline(int which, bool region, POINT out[6]);
  int64_t FrequencyAtPlotX(int px) const;
  int FrequencyAxisWidth() const { return frequencyAxis ? frequencyAxis->GetWidth() : 0; }
  int FrequencyAxisHeight() const { return frequencyAxis ? frequencyAxis->GetHeight() : 0; }
  int TitleStripHeight() const { return titleStrip ? titleStrip->GetHeight() : 0; }
  int HorzBarHeight() const;
  int VertBarWidth() const;
  void InvalidateScales();
  void ReplaceLayer(TmyBitmapBase** layer, TmyBitmapBase* with);
  // An 8-bit picture in the colour table; null when it gets no pixel memory.
  TmyBitmap8* NewIndexedBitmap(int width, int height) const;
  void DrawPlotView(HDC dc, int x, int y);

  TmyCriticalSection historyLock;  // the history, writeRow, the level range, the frozen copy
  int activeMarker;
  int16_t levelMin;
  int16_t levelMax;
  Tmy_ScrollBar* vertScrollBar;
  Tmy_ScrollBar* horzScrollBar;
  int64_t lowFrequency;
  int64_t highFrequency;
  int32_t frozenWriteRow;
  int32_t lastMouseX;
  TmyString timeUnit;
  TmyString frequencyUnit;
  int32_t scaleMargin;
  COLORREF tickColor;
  uint32_t colorTable[256];
  uint32_t userColors[256];
  int64_t selectionAnchor;
  int64_t selectionEnd;
  TmyString title;
  COLORREF cursorColor;
  int64_t cursorFrequency;
  int32_t mouseRow;
  int32_t showMouseRow;
  int32_t rangeSelection;
  int32_t measureLineRate;
  float lineRate;
  uint32_t lineCount;
  DWORD startTick;
  int32_t timeAxisMinWidth;
  int32_t showCursor;
  uint32_t writeRow;
  float zoom;
  uint64_t dataSpan;
  int64_t dataCentre;
  double windowPosition;
  int32_t lineTime;
  int32_t frozenLineTime;
  uint8_t panelOpen;
  TmyColorMapHandle handles[3];
  uint8_t dragging;
  int32_t dragStartY;
  int32_t dragStartHandleY;
  int32_t hoveredHandle;
  uint8_t curve;
  RECT curveBox;
  uint8_t boxPressed;
  int32_t slideOffset;
  int32_t slideStep;
  int32_t slideTimer;
  int32_t levelBarWidth;
  TmyBitmap8* history;
  TmyBitmap8* plot;
  TmyBitmap8* frozenHistory;
  TmyBitmapBase* titleStrip;
  TmyBitmapBase* frequencyAxis;
  TmyBitmapBase* timeAxis;
  TmyBitmapBase* levelBar;
  TmyBitmapBase* backBuffer;
  TmyBitmapBase* plotView;  // the plot in 32-bit pixels, made on each paint
  int32_t frequencyAxisValid;
  int32_t timeAxisValid;
  int32_t titleStripValid;
  int32_t plotValid;
  TmyScopeLabel labels[kScopeLabelCount];
  TmyScope3DMarker markers[kScope3DMarkerCount];
  TmyBitmapBase* overlayBitmap;
  uint8_t overlayAlpha;
  uint8_t overlayAlphaMin;
  uint8_t overlayAlphaMax;
  int32_t overlayX;
  int32_t overlayY;
  int32_t overlayAlign;
  TmyCriticalSection plotLock;  // the plot bitmap and the positions it was rendered at
  // The scroll positions the plot shows, stored under plotLock by the full
  // rendering and the scroll handling; data threads render with these, never
  // with the bars' 64-bit fields, which tear in the 32-bit build.
  int32_t lastHorzPosition;
  int32_t lastVertPosition;
};
