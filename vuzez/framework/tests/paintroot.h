// A stand-in for the window at the root of a control tree, for tests and the
// screenshot program: it paints into a 32-bit off-screen bitmap through the
// tree's own DoPaint, hands out that bitmap's DC, and collects the regions
// that the tree invalidates.
#pragma once

#include <windows.h>

#include "mybitmap.h"
#include "mycontrol.h"
#include "mydrawing.h"

class TmyPaintRoot : public TmyControl {
public:
  TmyPaintRoot(int width, int height)
      : TmyControl(nullptr, 0, 0, width, height), surface(width, height), invalid(CreateRectRgn(0, 0, 0, 0)) {
    SetFont(GetOwnFont());  // measures the text height, as a window does
    ClearInvalid();
  }
  ~TmyPaintRoot() override { DeleteObject(invalid); }

  // The bitmap DC with the window origin at 0 and the whole area as clip.
  HDC GetDC() override {
    HDC dc = surface.GetDC();
    SaveDC(dc);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    HRGN all = CreateRectRgn(0, 0, GetBoundsWidth(), GetBoundsHeight());
    SelectClipRgn(dc, all);
    DeleteObject(all);
    return dc;
  }
  void ReleaseDC(HDC dc) override { RestoreDC(dc, -1); }
  void InvalidateRgn(HRGN rgn) override {
    if (IsHidden()) return;
    CombineRgn(invalid, invalid, rgn, RGN_OR);
    ++invalidations;
  }
  bool IsVisible() override { return !IsHidden(); }
  TmyControl* GetTopLevelWindow() override { return this; }

  // Paints the tree as a window's paint handler would: the area to repaint
  // (default: everything) is the DC's clip region.
  void Paint(const RECT* area = nullptr) {
    HDC dc = surface.GetDC();
    SaveDC(dc);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    RECT all = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
    HRGN clip = CreateRectRgnIndirect(area ? area : &all);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    DoPaint(dc);
    RestoreDC(dc, -1);
    GdiFlush();
  }

  COLORREF Pixel(int x, int y) { return ::GetPixel(surface.GetDC(), x, y); }
  bool IsInvalid(int x, int y) const { return PtInRegion(invalid, x, y) != FALSE; }
  void ClearInvalid() {
    SetRectRgn(invalid, 0, 0, 0, 0);
    invalidations = 0;
  }
  HRGN GetInvalid() const { return invalid; }
  int GetInvalidations() const { return invalidations; }
  TmyBitmap32* GetSurface() { return &surface; }

private:
  TmyBitmap32 surface;
  HRGN invalid;
  int invalidations = 0;
};

// A control that fills its area with one colour (opaque or transparent) and
// counts its paints: the building block of the painting-order tests.
class TmyFillControl : public TmyControl {
public:
  TmyFillControl(TmyControl* parent, int x, int y, int width, int height, COLORREF colour)
      : TmyControl(parent, x, y, width, height), colour(colour) {}

  void WMPaint(HDC dc) override {
    RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
    FillRectColor(dc, &r, colour);
    ++paints;
    TmyControl::WMPaint(dc);
  }

  COLORREF colour;
  int paints = 0;
};
