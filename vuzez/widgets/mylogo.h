// Decorative controls of the widget set: the tinted logo that follows its
// parent's background, a bitmap inside the control's frame, an alpha-blended
// picture the owner draws into, and the one-line label whose text scrolls
// sideways when it is wider than the label.
#pragma once

#include "mybitmap.h"
#include "mycontrol.h"

// A grey-level picture tinted from the face colour (the background of the
// source picture) to the logo colour.
class TmyLogo : public TmyControl {
public:
  // The source bitmap stays the caller's; the control takes its size.
  TmyLogo(TmyControl* parent, int x, int y, HBITMAP source, COLORREF logoColor);
  ~TmyLogo() override;

  void WMPaint(HDC dc) override;
  // Also re-tints the palette: index 0 is the colour itself, 255 nearly the
  // logo colour.
  void SetFaceColor(int colour) override;

  COLORREF GetLogoColor() const { return logoColor; }
  TmyBitmap8* GetPicture() const { return picture; }

private:
  TmyBitmap8* picture;
  COLORREF logoColor;
};

// A copy of a bitmap drawn inside the control's frame.
class TmyBitmapControl : public TmyControl {
public:
  // The handle stays the caller's.
  TmyBitmapControl(TmyControl* parent, int x, int y, HBITMAP source);
  // An empty picture of that size.
  TmyBitmapControl(TmyControl* parent, int x, int y, int width, int height);
  ~TmyBitmapControl() override;

  void WMPaint(HDC dc) override;
  // A new border size or style makes the control the picture plus the frame.
  void SetStyleValue(int index, int value) override;

  TmyBitmapDD* GetBitmap() const { return bitmap; }

private:
  TmyBitmapDD* bitmap;
};

// A transparent control that blends its own picture over what lies below it
// with one constant alpha; the owner draws into the picture.
class TmyTransparentDC : public TmyControl {
public:
  TmyTransparentDC(TmyControl* parent, int x, int y, int width, int height, int alpha);
  ~TmyTransparentDC() override;

  void WMPaint(HDC dc) override;
  // A new size keeps the old picture at the top-left corner.
  void DoOnResize() override;

  TmyBitmapDD* GetBitmap() const { return bitmap; }
  int GetAlpha() const { return alpha; }

private:
  TmyBitmapDD* bitmap;
  int alpha;
};

// One line of text that moves left by one pixel a tick while it is wider
// than the label, a second copy following without a gap.
class TmyHorizScrollingLabel : public TmyControl {
public:
  TmyHorizScrollingLabel(TmyControl* parent, TmyString text, int interval, int x, int y, int width);
  ~TmyHorizScrollingLabel() override;

  void WMPaint(HDC dc) override;
  void DoOnTimer(int timerId) override;
  // Keeps the width and takes the height of one line plus the frame.
  void SetText(TmyString newText);

  TmyString GetText() const { return text; }
  int GetScrollOffset() const { return scrollOffset; }
  int GetTextWidth() const { return textWidth; }
  int GetTimerId() const { return timerId; }

private:
  TmyString text;
  TmyWString wideText;
  int interval;
  int scrollOffset;
  int textWidth;
  int timerId;
  TmyBitmapDD* buffer;
};
