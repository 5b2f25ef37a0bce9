// The tuning knob (Tmy_Knob): concentric shaded rings with a dimple that its
// owner places with SetValue. A press on the knob turns it (button and half
// give the direction, the distance from the centre the speed) and holding
// the button repeats the turn; hovering lights it up on a 20 ms timer.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mybitmap.h"
#include "mycontrol.h"
#include "mylist.h"

struct TmyKnobBevel {
  int start;      // inner radius, filled in by RenderRings
  int width;
  float depth;    // strength of the lighting
  COLORREF color; // -1 the face colour, -2 the back colour
  int convex;     // lit with +cos of the light angle (raised), else sunken
  int reverse;    // the lighting ramp runs from the outer edge inward
};

// The 32 x 32 monochrome masks of the knob's cursors (AND then XOR, 128
// bytes each): the bowl-shaped double arrow for the lower half, or its
// mirror image, the arch, for the upper half. Hot spot (11, 4).
void BuildKnobCursorMasks(bool arch, uint8_t andMask[128], uint8_t xorMask[128]);

class Tmy_Knob : public TmyControl {
public:
  Tmy_Knob(TmyControl* parent, int x, int y, int width, int height);
  ~Tmy_Knob() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnRButtonDown(int keys, int x, int y) override;
  void DoOnRButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnResize() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnTimer(int timerId) override;
  void SetBackColor(int colour) override;
  void SetBorderSize(int size) override;
  void SetBorderStyle(int style) override;
  void SetFaceColor(int colour) override;

  virtual void DoOnTurn(int speed, int direction);
  // Renders the rings around (cx, cy) into the layer; the total radius.
  virtual int RenderRings(TmyBitmap32* layer, TmyTypeList<TmyKnobBevel>* rings, int cx, int cy);

  void AddBevel(int width, COLORREF colour, float depth, int convex, int reverse);
  void AddDimpleBevel(int width, COLORREF colour, float depth, int convex, int reverse);
  void ClearBevels();
  void SetValue(double turns);
  void SetDimpleRadius(int pixels);
  void SetShading(float shade);
  void SetDimpleRingColor(unsigned index, COLORREF colour);

  double GetValue() const { return value; }
  float GetShading() const { return shading; }
  float GetBaseShading() const { return baseShading; }
  // -1 for an index past the dimple rings.
  COLORREF GetDimpleRingColor(unsigned index) const;
  int GetKnobRadius() const { return knobRadius; }
  int GetDimpleRadius() const { return dimpleRadius; }
  bool IsHovering() const { return hovering != 0; }
  bool IsRepeating() const { return repeating != 0; }
  int GetTimer() const { return timer; }
  HCURSOR GetLowerCursor() const { return lowerCursor; }
  HCURSOR GetUpperCursor() const { return upperCursor; }
  TmyBitmap32* GetFinalLayer() const { return finalLayer; }

  TmyEvent<void(TmyControl* sender, int speed, int* direction)> OnTurn;

private:
  void CreateLayers(int w, int h);
  void FaceStale();
  bool CursorInside();
  int DistanceSquared(int x, int y) const;

  TmyBitmap32* finalLayer;
  TmyBitmap32* faceLayer;
  TmyTypeList<TmyKnobBevel> faceRings;
  TmyTypeList<TmyKnobBevel> dimpleRings;
  double value;
  int knobRadius;
  int dimpleRadius;
  int faceValid;
  int dimpleValid;
  int speed;
  float shading;
  float shadingStep;
  int repeatDelay;
  int repeatArmed;
  int repeating;
  int hovering;
  float baseShading;
  int timer;
  HCURSOR lowerCursor;
  HCURSOR upperCursor;
};
