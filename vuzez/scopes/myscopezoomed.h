// TmyScopeZoomed: the spectrum scope every display of the program uses. It
// shows a part of a full frequency and level range: a zoom stretches the
// full range over a canvas wider (or taller) than the plot and a scroll bar
// pans over it. Traces come as spectra covering a data band that may be
// wider than the full range; only its full-range part lands on the canvas.
#pragma once

#include <cstdint>

#include "myevent.h"
#include "myscope.h"
#include "myscrollbar.h"

class TmyScopeZoomed : public TmyScope {
public:
  TmyScopeZoomed(TmyControl* parent, int x, int y, int width, int height, uint32_t traceCount);
  ~TmyScopeZoomed() override;

  // Overrides of the scope.
  void DoOnResize() override;
  void CreateBitmaps(int32_t width, int32_t height) override;
  // The full level range; the visible one is its lowest 1 / zoom.
  void SetLevelRange(int32_t min, int32_t max) override;
  // The full range, for callers of the virtual getters.
  int64_t GetFrequencyLow() override { return fullLow; }
  int64_t GetFrequencyHigh() override { return fullHigh; }
  int32_t GetLevelMin() override { return fullLevelMin; }
  int32_t GetLevelMax() override { return fullLevelMax; }
  // 16-bit levels covering exactly the full range; any thread.
  int SetTraceData(uint32_t trace, const int16_t* values, uint32_t count) override;
  using TmyScope::SetTraceData;

  // The zoomed scope's own operations.
  virtual void OnScrollBarChange(TmyControl* bar);
  virtual void BuildPolyline(uint32_t trace, const float* values, uint32_t count);
  virtual void BuildPolyline(uint32_t trace, const int16_t* values, uint32_t count);
  virtual void BuildColumns(uint32_t trace, const float* values, uint32_t count);
  virtual void BuildColumns(uint32_t trace, const int16_t* values, uint32_t count);
  // dB values covering the data band; any thread, also inside a spectrum
  // buffer's callback. 0 for one value, else 1 (0 values empty the trace).
  virtual int PaintGraph(uint32_t trace, const float* values, uint32_t count);
  virtual float GetLevelZoom() { return levelZoom; }
  // Below 1 counts as 1.
  virtual void SetLevelZoom(float zoom);
  virtual float GetFrequencyZoom() { return frequencyZoom; }
  // Below 1 counts as 1; the column in the middle of the plot stays there.
  virtual void SetFrequencyZoom(float zoom);
  // centre and span 0: the data band is the full range.
  virtual void SetFullRange(int64_t low, int64_t high, int64_t centre, int64_t span);
  virtual int64_t GetVisibleLow() { return frequencyLow; }
  virtual int64_t GetVisibleHigh() { return frequencyHigh; }
  virtual void SetVertPosition(uint32_t position);
  virtual int64_t GetVertPosition();
  // Scrolls f to the middle of the plot.
  virtual void SetCenterFrequency(int64_t f);
  virtual void SetHorzPosition(uint32_t position);
  virtual int64_t GetHorzPosition();

  // The whole scope at zoom 1 into target; the zooms, positions and layers
  // are put back afterwards. 0 when a layer bitmap could not be made.
  int PaintToBitmap(TmyBitmapBase* target);
  Tmy_ScrollBar* GetHorzScrollBar() { return horzBar; }
  Tmy_ScrollBar* GetVertScrollBar() { return vertBar; }
  double GetDataFraction() const { return dataFraction; }

  // Fired after every change of the visible range, a zoom or the size, never
  // with the scope's lock held: owners answer it by passing their latest
  // spectrum again.
  TmyEvent<void(TmyScopeZoomed* sender)> OnViewChanged;

protected:
  // The horizontal bar's range for the current plot width and zoom.
  int64_t CanvasWidth() const;
  void FireViewChanged() { OnViewChanged.Invoke(this); }
  // The plot width the whole data band would take at zoom 1.
  int32_t DataBandWidth() const;
  // The one-point-per-value builder of both value types, under the lock.
  template <class T>
  void PolylineOf(uint32_t trace, const T* values, uint32_t n);

  float frequencyZoom;
  float levelZoom;
  int32_t fullLevelMin;
  int32_t fullLevelMax;
  int64_t fullLow;
  int64_t fullHigh;
  Tmy_ScrollBar* vertBar;
  Tmy_ScrollBar* horzBar;
  int64_t dataSpan;
  int64_t dataCentre;
  double dataFraction;
  // The bars' positions as the builders read them on the data threads,
  // copied under the lock whenever a bar reports a change.
  int64_t horzPosition;
  int64_t vertPosition;
};
