// TmyScope: the windowless spectrum scope. Traces over a frequency axis
// (64-bit Hz) and a level axis (whole dB), up to 32 marker bands, 16
// frequency labels, a readout line, an overlay that fades in under the
// mouse and a right-button range selection. Two cached layers: the grid
// (myscopegrid.cpp) and the traces drawn over a copy of it. Mouse handling
// lives in myscopemouse.cpp.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mybitmap.h"
#include "mycontrol.h"
#include "myevent.h"
#include "mylist.h"
#include "mylocks.h"
#include "myscopelabel.h"
#include "mystring.h"

// One trace: segment k joins points[2k] and points[2k + 1]; counts holds a 2
// per segment, for one poly-polyline call.
struct TmyScopeTrace {
  TmyScopeTrace();
  ~TmyScopeTrace();
  TmyScopeTrace(const TmyScopeTrace&) = delete;
  TmyScopeTrace& operator=(const TmyScopeTrace&) = delete;

  // Room for n points. Growing empties the trace; a trace with room already
  // keeps its points. Arrays only grow.
  void Grow(uint32_t n);

  COLORREF colour = 0xFFFF;  // yellow
  POINT* points;
  uint32_t* counts;
  uint32_t capacity = 1;     // points the arrays hold
  uint32_t pointCount = 0;   // points in use
};

// Marker style bits.
enum : int32_t {
  kMarkerDragLower = 0x01,    // the lower edge can be dragged
  kMarkerCentreLine = 0x02,   // a centre line is drawn and the centre can be dragged
  kMarkerDragUpper = 0x04,    // the upper edge can be dragged
  kMarkerPressAnywhere = 0x08,  // a press that hits nothing else drags it
  kMarkerDragBand = 0x10,     // the band drags by a half whose colour is not the back colour
};

// One marker band; owners read and write the records through GetMarker.
struct TmyScopeMarker {
  int32_t used = 0;
  TmyString text;            // shown at the top of the plot
  int64_t centre = 0;        // Hz
  int64_t width = 0;         // Hz; the band is centre - width / 2 .. centre + width / 2
  COLORREF colourLower = 0;  // -1: automatic (the back colour shaded towards white)
  COLORREF colourUpper = 0;
  int32_t style = 0;         // kMarker... bits
  int32_t spare = 0;         // not used by the scope
};

constexpr unsigned kScopeMarkerCount = 32;
constexpr int32_t kNoActiveMarker = 32;

// Marker parts in a drag code (marker index x 65536 + part).
enum : uint32_t {
  kDragLowerEdge = 1,
  kDragCentre = 2,
  kDragUpperEdge = 3,
  kDragPressAnywhere = 4,
  kDragBand = 5,
};

class TmyScope : public TmyControl {
public:
  TmyScope(TmyControl* parent, int x, int y, int width, int height, uint32_t traceCount);
  ~TmyScope() override;

  // Overrides of the control.
  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnRButtonDown(int keys, int x, int y) override;
  void DoOnRButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnResize() override;
  void DoOnEnabledChanged() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnControlMessage(int id, int param) override;
  void SetFont(HFONT newFont) override;
  void SetBackColor(int colour) override;
  void SetTextColor(int colour) override;
  void SetDisabledTextColor(int colour) override;
  void SetBorderSize(int size) override;
  void SetBorderStyle(int style) override;

  // The scope's own virtual operations.
  virtual void DrawMarker(uint32_t index);
  virtual void CreateBitmaps(int32_t width, int32_t height);
  virtual void FreeBitmaps();
  virtual int32_t FrequencyToX(int64_t f);
  virtual int32_t LevelToY(float level);
  virtual int32_t LevelToY(int32_t level);
  virtual int64_t XToSampleIndex(int32_t x, int64_t n);
  virtual void PaintGrid();
  virtual void SetFrequencyRange(int64_t low, int64_t high);
  virtual void SetLevelRange(int32_t min, int32_t max);
  virtual int64_t GetFrequencyLow() { return frequencyLow; }
  virtual int64_t GetFrequencyHigh() { return frequencyHigh; }
  virtual int32_t GetLevelMin() { return levelMin; }
  virtual int32_t GetLevelMax() { return levelMax; }
  // Any thread. 1 when the trace was built, 0 for one value or a trace that
  // does not exist; 0 values empty it.
  virtual int SetTraceData(uint32_t trace, const int16_t* values, uint32_t count);
  // Bars of fractions of the plot height (0.0 bottom, 1.0 top); any thread.
  virtual int SetTraceData(uint32_t trace, const float* values, uint32_t count);

  // The grid step for a span shown over pixels pixels with steps at least
  // minPixels apart: 1-2-5 steps when nice, else a multiple of a power of
  // ten; never 0.
  static int64_t GetStep(uint32_t pixels, int64_t span, uint32_t minPixels, int32_t nice);

  // Traces.
  void SetTraceColor(uint32_t trace, COLORREF colour);
  COLORREF GetTraceColor(uint32_t trace);
  int AddTrace();
  int RemoveTrace(uint32_t trace);
  void ClearTraces();
  // The trace record for reading its points under Lock; null when absent.
  TmyScopeTrace* GetTrace(uint32_t trace) { return traces.Get(trace); }
  uint32_t GetTraceCount() const { return static_cast<uint32_t>(traces.GetCount()); }

  // Markers and labels.
  void SetMarker(uint32_t index, int64_t centre, int64_t width, TmyString text, COLORREF colour, int32_t style);
  TmyScopeMarker* GetMarker(uint32_t index) { return index < kScopeMarkerCount ? &markers[index] : nullptr; }
  void SetActiveMarker(int32_t index);
  int32_t GetActiveMarker() const { return activeMarker; }
  void SetMarkerColor(COLORREF colour);
  COLORREF GetMarkerColor() const { return markerColour; }
  void SetFrequencyLabel(uint32_t index, int64_t frequency, TmyString text, TmyString text2, COLORREF colour);
  TmyScopeLabel* GetFrequencyLabel(uint32_t index) { return index < kScopeLabelCount ? &labels[index] : nullptr; }

  // Readout line.
  void ShowCursorLine(int32_t show);
  void SetCursorLine(int64_t frequency, float level);
  int64_t GetCursorFrequency() const { return cursorFrequency; }
  float GetCursorLevel() const { return cursorLevel; }
  void SetReadoutColor(COLORREF colour);
  COLORREF GetReadoutColor() const { return readoutColour; }

  // Grid.
  void SetGridColor(COLORREF colour);
  COLORREF GetGridColor() const { return gridColour; }
  void SetSolidGrid(int32_t solid);
  int32_t GetSolidGrid() const { return solidGrid; }
  void SetUnit(TmyString text);
  void SetNiceSteps(int32_t nice);
  void SetRightLevelLabels(int32_t on);
  void SetMinMargins(int32_t left, int32_t right);
  void SetLevelOffset(float dB) { levelOffset = dB; }

  // Overlay: not owned; null removes it. align 2 in the low four bits counts
  // x from the right edge, 0x20 counts y from the bottom.
  void SetOverlayBitmap(TmyBitmapBase* bitmap, int32_t x, int32_t y, uint8_t minAlpha, uint8_t maxAlpha,
                        int32_t align);
  uint8_t GetOverlayAlpha() const { return overlayAlpha; }

  void InvalidateGrid();
  void InvalidateTraces();
  // Moves the mouse pointer to the frequency's column, keeping its row.
  void MoveMouseTo(int64_t frequency);
  // Refreshes the layers, then gives the trace layer.
  TmyBitmapDD* GetTraceBitmap();
  TmyBitmapDD* GetGridBitmap() const { return gridBitmap; }

  // The plot rectangle in trace-layer pixels, as the last grid paint left it.
  int32_t GetPlotLeft() const { return plotLeft; }
  int32_t GetPlotTop() const { return plotTop; }
  int32_t GetPlotWidth() const { return plotWidth; }
  int32_t GetPlotHeight() const { return plotHeight; }
  int64_t GetSelectionStart() const { return selectionStart; }
  int64_t GetSelectionEnd() const { return selectionEnd; }
  uint32_t GetDragCode() const { return dragCode; }

  // The scope's lock, for owners and tests that read trace points.
  void Lock() { lock.Enter(); }
  void Unlock() { lock.Leave(); }

  // (sender, dragCode, delta Hz) while a marker is dragged.
  TmyEvent<void(TmyScope* sender, uint32_t dragCode, int64_t delta)> OnMarkerDrag;
  // (sender, frequency, key flags) under the mouse in the plot.
  TmyEvent<void(TmyScope* sender, int64_t frequency, uint32_t keyFlags)> OnFrequencyMouse;
  // (sender, low, high) after a right-button selection.
  TmyEvent<void(TmyScope* sender, int64_t low, int64_t high)> OnRangeSelect;

protected:
  // Frees both bitmaps and makes them again at the client size.
  void RecreateBitmaps();
  // The mouse handling shared by both buttons (key flags tell them apart):
  // coordinates of the control, reduced here by the border.
  void HandlePress(int keys, int x, int y);
  void HandleMove(int keys, int x, int y);
  void HandleRelease(int keys, int x, int y);
  // The press and move positions as frequencies.
  int64_t PressFrequency(int32_t x) const;
  int64_t MoveFrequency(int32_t x) const;
  // The segment of column j from the row of its least value to that of its
  // greatest; the second form finds them among values[start..end].
  void PutColumn(POINT* p, uint32_t j, int32_t rowOfLeast, int32_t rowOfGreatest);
  void PutLevelColumn(POINT* p, uint32_t j, const int16_t* values, int64_t start, int64_t end);
  // Stores the plot rectangle under the lock (the data threads read it).
  void SetPlotRect(int32_t left, int32_t top, int32_t width, int32_t height);
  // The grid layer's picture into the trace layer (a copy of the pixels
  // when both have pixel memory of one size).
  void CopyGridToTraces();
  // Draws the readout, marker texts and labels into the trace layer.
  void DrawReadout(HDC dc);
  void DrawTexts(HDC dc);
  void DrawOverlay(HDC dc);

  TmyScopeMarker markers[kScopeMarkerCount];
  TmyScopeLabel labels[kScopeLabelCount];
  int32_t activeMarker;
  int32_t showGrid;
  int32_t showLevelAxis;
  int32_t showFrequencyAxis;
  int32_t rangeSelect;
  HCURSOR sizeCursor;
  HCURSOR handCursor;
  int32_t rightLevelLabels;
  TmyString unit;
  // The view fields below (span, levels, plot rectangle) are read by the
  // data threads that build traces: they are written under lock.
  int64_t frequencyLow;
  int64_t frequencyHigh;
  int32_t levelMin;
  int32_t levelMax;
  uint32_t lastMouseFlags;
  int32_t solidGrid;
  COLORREF gridColour;
  int32_t lastMouseX;
  uint32_t dragCode;
  int32_t showCursorLine;
  int64_t cursorFrequency;
  float cursorLevel;
  COLORREF readoutColour;
  COLORREF markerColour;
  int32_t niceSteps;
  int64_t selectionStart;
  int64_t selectionEnd;
  TmyBitmapDD* traceBitmap;
  TmyBitmapDD* gridBitmap;
  TmyBitmapBase* overlay;
  uint8_t overlayAlpha;
  uint8_t overlayMinAlpha;
  uint8_t overlayMaxAlpha;
  int32_t overlayX;
  int32_t overlayY;
  int32_t overlayAlign;
  TmyTypeList<TmyScopeTrace> traces;
  // Single words written without the lock: a lost clear only delays a
  // redraw to the next invalidation.
  volatile int32_t gridValid;
  volatile int32_t tracesValid;
  // "myScope", re-entrant: guards the trace points, the layer bitmaps, the
  // grid painting and the view fields. Taken inside a spectrum buffer's
  // "Buffer" and inside the window's paint; nothing is invalidated and no
  // event is fired while it is held.
  TmyCriticalSection lock;
  int32_t plotWidth;
  int32_t plotHeight;
  int32_t plotLeft;
  int32_t plotTop;
  int32_t minLeftMargin;
  int32_t minRightMargin;
  float levelOffset;
};
