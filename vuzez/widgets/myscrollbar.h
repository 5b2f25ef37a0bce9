// Scroll bars: a position inside a 64-bit range with the visible part shown
// as a thumb between two arrow buttons. Tmy_ScrollBar is the windowless bar
// drawn by its parent (with a marked sub-range and an event for user
// actions); TmyScrollBar its windowed twin. Neither reacts to the wheel or
// to keys: owners compute a position and call SetPosition.
#pragma once

#include <cstdint>

#include "mybutton.h"
#include "mypanel.h"

// What both bars keep and compute alike: the values, the pointer positions
// of a drag and a track press, the three buttons, the layout and the rails.
class TmyScrollParts {
public:
  explicit TmyScrollParts(bool vertical);

  // The arrows and the thumb, children of the bar sharing one style block
  // of their own; arrows with arrow glyphs, the thumb never pressed.
  void Create(TmyControl* bar);
  // Rules shared by the range setters: max at least min, the page size
  // within [0, max - min], the position within [min, max - page size].
  void Clamp(int64_t* newMin, int64_t* newMax, int64_t* newPage, int64_t* newPosition) const;
  // Stores clamped values; true when the position changed.
  bool StoreRange(int64_t newMin, int64_t newMax, int64_t newPage, int64_t newPosition);
  bool StorePosition(int64_t p);
  // Stores the page size brought within [0, max - min]; true when the
  // position would now pass the end.
  bool StorePageSize(int64_t p);
  // A track press follows the pointer while the button is held.
  void TrackPointer(int keys, int x, int y);
  // A move over the thumb without the button takes the anchor (true);
  // false while dragging.
  bool TakeAnchor(int keys, int x, int y);
  void SetArrowColour(int colour);
  // Places arrows and thumb from the values. The windowed bar mirrors a
  // reversed thumb through the span rather than through the track.
  void Layout(TmyControl* bar, bool mirrorBySpan);
  // The thumb's cross size and place after the border changed.
  void RefitThumb(TmyControl* bar);
  // The arrow's step: the line step, divided by 10 with Shift and by 100
  // with Ctrl; negative for the arrow that decreases.
  int64_t ArrowDelta(TmyControl* arrow) const;
  // -1 for a track press before the thumb, 1 after it, 0 on it; mirrored
  // on a reversed bar.
  int PageDirection() const;
  // The position change for a drag to (x, y) in the thumb's coordinates.
  int64_t DragDelta(TmyControl* bar, int x, int y, bool snapToLine) const;
  // The skinned look: face, two rails along the track and, when the bar
  // has one, the marked band between them.
  void PaintSkinned(TmyControl* bar, HDC dc, bool railsInsideOnly, int64_t markLow, int64_t markHigh);

  bool vertical;
  bool reversed;
  int64_t min;
  int64_t max;
  int64_t pageSize;
  int64_t position;
  int anchorX;
  int anchorY;
  Tmy_Btn2* firstArrow;
  Tmy_Btn2* secondArrow;
  Tmy_Btn2* thumb;
  int clickX;
  int clickY;
  int64_t lineStep;
  int minThumbLength;
};

class Tmy_ScrollBar : public Tmy_Panel {
public:
  // A bar of range 0..100 with page size 10 at position 0; align is the
  // docking mode.
  Tmy_ScrollBar(TmyControl* parent, bool vertical, int x, int y, int width, int height, int align);
  ~Tmy_ScrollBar() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnResize() override;
  void DoOnEnabledChanged() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnTimer(int timerId) override;
  // Also the arrows' indicator colours.
  void SetTextColor(int colour) override;
  void SetBorderSize(int size) override;
  void SetBorderStyle(int style) override;

  virtual void DoOnChange();
  virtual int DoOnEraseBackground(HDC dc);
  // Clamps and stores; OnChange when the position moved, before the thumb
  // is laid out; nothing at all when every value is the stored one.
  virtual void SetRange(int64_t newMin, int64_t newMax, int64_t newPageSize, int64_t newPosition, int64_t newMarkLow,
                        int64_t newMarkHigh);
  virtual void SetPosition(int64_t newPosition);
  // Also the page step; a page that would pass max moves the position back.
  virtual void SetPageSize(int64_t newPageSize);
  // Ends outside the range are brought to it (an end at 0 stays).
  virtual void SetMarkedRange(int64_t low, int64_t high);

  void SetReversed(bool on);
  void SetLineStep(int64_t step) { parts.lineStep = step; }
  void SetPageStep(int64_t step) { pageStep = step; }
  void SetMinThumbLength(int pixels);
  bool IsVertical() const { return parts.vertical; }
  bool IsReversed() const { return parts.reversed; }
  int64_t GetPosition() const { return parts.position; }
  int64_t GetMin() const { return parts.min; }
  int64_t GetMax() const { return parts.max; }
  int64_t GetPageSize() const { return parts.pageSize; }
  int64_t GetLineStep() const { return parts.lineStep; }
  int64_t GetPageStep() const { return pageStep; }
  int64_t GetMarkLow() const { return markLow; }
  int64_t GetMarkHigh() const { return markHigh; }
  int GetMinThumbLength() const { return parts.minThumbLength; }
  // 0: the first arrow (top or left), 1: the thumb, else the second arrow.
  Tmy_Btn2* GetButton(int which) const;
  // A thumb drag under way or an arrow held.
  bool IsTracking();
  void UpdateThumb();
  void ArrowClicked(TmyControl* sender);

  TmyEvent<void(TmyControl* sender)> OnChange;
  // After every user action: arrow press and repeat, page click and
  // repeat, thumb release; also when the position did not move.
  TmyEvent<void(TmyControl* sender)> OnUserScroll;

  static constexpr int kRepeatDelay = 500;
  static constexpr int kRepeatPeriod = 100;

protected:
  void ThumbMove(TmyControl* sender, int keys, int x, int y);
  void ThumbUp(TmyControl* sender, int keys, int x, int y);
  void PageStep();

  TmyScrollParts parts;
  int repeatTimer;
  int64_t markLow;
  int64_t markHigh;
  int64_t pageStep;
};

class TmyScrollBar : public TmyPanel {
public:
  TmyScrollBar(HWND parentWindow, bool vertical, int x, int y, int width, int height, int align);
  ~TmyScrollBar() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnResize() override;
  void DoOnEnabledChanged() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnTimer(int timerId) override;
  void SetTextColor(int colour) override;
  void SetBorderSize(int size) override;
  void SetBorderStyle(int style) override;
  int DoOnEraseBackground(HDC dc) override;

  virtual void DoOnChange();
  // As the windowless bar's, without marks and without repainting.
  virtual void SetRange(int64_t newMin, int64_t newMax, int64_t newPageSize, int64_t newPosition);
  virtual void SetPosition(int64_t newPosition);
  virtual void SetPageSize(int64_t newPageSize);

  void SetReversed(bool on);
  // A drag moves the position in whole line steps (none for a 0 step).
  void SetLineStep(int64_t step) { parts.lineStep = step; }
  void SetMinThumbLength(int pixels);
  int64_t GetPosition() const { return parts.position; }
  int64_t GetMin() const { return parts.min; }
  int64_t GetMax() const { return parts.max; }
  int64_t GetPageSize() const { return parts.pageSize; }
  // A thumb drag under way.
  bool IsTracking();
  void UpdateThumb();
  void ArrowClicked(TmyControl* sender);

  TmyEvent<void(TmyControl* sender)> OnChange;

  // The page-click repeat is this window timer.
  static constexpr UINT kRepeatTimer = 1;

protected:
  void ThumbMove(TmyControl* sender, int keys, int x, int y);
  void ThumbUp(TmyControl* sender, int keys, int x, int y);
  void PageStep();

  TmyScrollParts parts;
};
