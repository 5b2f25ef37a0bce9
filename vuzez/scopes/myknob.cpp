// The tuning knob: rings rendered pixel by pixel with a light from the upper
// left into a face layer, the dimple's rings over a copy of it, and the press,
// repeat and hover handling on the knob's own 20 ms timer.
#include "myknob.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "myapplication.h"
#include "mydrawing.h"
#include "myinput.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLight = 0.7071067812;  // the light comes from the upper left
constexpr int kTimerMs = 20;
constexpr int kRepeatTicks = 12;

// Black shape with a white rim on a transparent ground.
bool InBowl(int x, int y) {
  // The arc is centred on (16, 8) and only rows from 8 down count, which leaves the lower half of
  // a ring two pixels thick. (16, 17) gives d2 = 81 and belongs to it; (16, 19) gives 121 and does
  // not.
  const int dx = x - 16, dy = y - 8;
  const int d2 = dx * dx + dy * dy;
  if (y >= 8 && d2 >= 9 * 9 && d2 < 11 * 11) return true;
  // Arrow heads over both upper ends of the bowl, pointing up.
  for (int tip : {6, 26}) {
    const int rise = 8 - y;  // 0 at the base, 6 at the tip
    // The half width shrinks with the rise, so the rows from the base up are 9, 7, 7, 5, 5, 1 and
    // 1 pixels wide.
    if (rise >= 0 && rise <= 6 && std::abs(x - tip) <= (6 - rise) / 2 + (rise < 5 ? 1 : 0)) return true;
  }
  return false;
}

}  // namespace

void BuildKnobCursorMasks(bool arch, uint8_t andMask[128], uint8_t xorMask[128]) {
  // An AND bit of 1 with an XOR bit of 0 leaves the screen pixel as it is, so untouched pixels
  // stay transparent. With the AND bit cleared, XOR 0 gives black and XOR 1 gives white.
  std::memset(andMask, 0xFF, 128);
  std::memset(xorMask, 0x00, 128);
  for (int y = 0; y < 32; ++y) {
    const int sy = arch ? 31 - y : y;
    for (int x = 0; x < 32; ++x) {
      bool shape = InBowl(x, sy), rim = false;
      if (!shape) {
        // A rim pixel is one outside the shape with at least one of its eight neighbours inside.
        // Neighbours at -1 or 32 need no range check, because InBowl computes from the coordinates
        // and reads no table.
        for (int ny = -1; ny <= 1 && !rim; ++ny)
          for (int nx = -1; nx <= 1 && !rim; ++nx) rim = InBowl(x + nx, sy + ny);
      }
      if (!shape && !rim) continue;
      // A row takes four bytes and its leftmost pixel is the highest bit: x = 10, y = 2 is bit
      // 0x20 of byte 9.
      const int byte = y * 4 + x / 8;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      andMask[byte] = static_cast<uint8_t>(andMask[byte] & ~bit);
      if (rim) xorMask[byte] = static_cast<uint8_t>(xorMask[byte] | bit);
    }
  }
}

namespace {

HCURSOR MakeKnobCursor(bool arch) {
  uint8_t andMask[128], xorMask[128];
  BuildKnobCursorMasks(arch, andMask, xorMask);
  return CreateCursor(gApplication.GetHInstance(), 11, 4, 32, 32, andMask, xorMask);
}

}  // namespace

// The layer pointers must start as null because CreateLayers deletes whatever they hold, and a
// timer of -1 means that none is running.
Tmy_Knob::Tmy_Knob(TmyControl* parent, int x, int y, int width, int height)
    : TmyControl(parent, x, y, width, height),
      finalLayer(nullptr),
      faceLayer(nullptr),
      value(0.0),
      knobRadius(0),
      dimpleRadius(0),
      faceValid(0),
      dimpleValid(0),
      speed(0),
      shading(0.5f),
      shadingStep(0.0f),
      repeatDelay(0),
      repeatArmed(0),
      repeating(0),
      hovering(0),
      baseShading(0.5f),
      timer(-1),
      lowerCursor(MakeKnobCursor(false)),
      upperCursor(MakeKnobCursor(true)) {
  RegisterTypeId(this, 42, "_Knob");
  CreateLayers(width, height);
}

Tmy_Knob::~Tmy_Knob() {
  if (timer != -1) StopTimer(timer);
  delete finalLayer;
  delete faceLayer;
  if (lowerCursor) DestroyCursor(lowerCursor);
  if (upperCursor) DestroyCursor(upperCursor);
}

// Sizes below 1 are raised to 1, so a control smaller than its own border still has layers to
// render into. The new bitmaps hold no picture yet, hence both flags are cleared; the rendering
// itself waits for WMPaint.
void Tmy_Knob::CreateLayers(int w, int h) {
  delete finalLayer;
  delete faceLayer;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  finalLayer = new TmyBitmap32(w, h);
  faceLayer = new TmyBitmap32(w, h);
  faceValid = dimpleValid = 0;
}

void Tmy_Knob::FaceStale() { faceValid = 0; }

void Tmy_Knob::DoOnResize() {
  const int border = GetBorderWidth();
  CreateLayers(GetBoundsWidth() - 2 * border, GetBoundsHeight() - 2 * border);
  TmyControl::DoOnResize();
}

void Tmy_Knob::SetBackColor(int colour) {
  TmyControl::SetBackColor(colour);
  FaceStale();
}

void Tmy_Knob::SetFaceColor(int colour) {
  TmyControl::SetFaceColor(colour);
  FaceStale();
}

void Tmy_Knob::SetBorderSize(int size) {
  TmyControl::SetBorderSize(size);
  FaceStale();
}

void Tmy_Knob::SetBorderStyle(int frameStyle) {
  TmyControl::SetBorderStyle(frameStyle);
  FaceStale();
}

// Rings stack outward in list order, so the innermost has to be added first. The start of 0 is a
// placeholder that RenderRings overwrites.
void Tmy_Knob::AddBevel(int width, COLORREF colour, float depth, int convex, int reverse) {
  faceRings.Insert(new TmyKnobBevel{0, width, depth, colour, convex, reverse}, static_cast<unsigned>(-1));
  FaceStale();
  Invalidate();
}

void Tmy_Knob::AddDimpleBevel(int width, COLORREF colour, float depth, int convex, int reverse) {
  dimpleRings.Insert(new TmyKnobBevel{0, width, depth, colour, convex, reverse}, static_cast<unsigned>(-1));
  dimpleValid = 0;
  Invalidate();
}

void Tmy_Knob::ClearBevels() {
  faceRings.Clear();
  dimpleRings.Clear();
  FaceStale();
  Invalidate();
}

// Only the dimple is marked stale: the face rings stay cached, so a turn costs one layer copy and
// the few pixels of the dimple.
void Tmy_Knob::SetValue(double turns) {
  value = turns;
  dimpleValid = 0;
  Invalidate();
}

void Tmy_Knob::SetDimpleRadius(int pixels) {
  dimpleRadius = pixels;
  dimpleValid = 0;
  Invalidate();
}

void Tmy_Knob::SetShading(float shade) {
  baseShading = shading = shade;
  FaceStale();
  Invalidate();
}

void Tmy_Knob::SetDimpleRingColor(unsigned index, COLORREF colour) {
  TmyKnobBevel* ring = dimpleRings.Get(index);
  if (!ring) return;
  ring->color = colour;
  dimpleValid = 0;
  Invalidate();
}

COLORREF Tmy_Knob::GetDimpleRingColor(unsigned index) const {
  const TmyKnobBevel* ring = dimpleRings.Get(index);
  return ring ? ring->color : CLR_INVALID;
}

// A turn does not change value here. The dimple moves once the owner calls SetValue, for example
// from its OnTurn handler. The handler gets a pointer to the local direction, so a change it makes
// there ends with this call.
void Tmy_Knob::DoOnTurn(int turnSpeed, int direction) {
  OnTurn.Invoke(this, turnSpeed, &direction);
  Invalidate();
}

int Tmy_Knob::RenderRings(TmyBitmap32* layer, TmyTypeList<TmyKnobBevel>* rings, int cx, int cy) {
  const int count = rings->GetCount();
  int total = 0;
  // Lays the rings end to end: widths 3, 5 and 2 start at 0, 3 and 8 and give a total of 10. A
  // negative width counts as 0.
  for (int k = 0; k < count; ++k) {
    TmyKnobBevel* ring = rings->Get(static_cast<unsigned>(k));
    ring->start = total;
    total += ring->width > 0 ? ring->width : 0;
  }
  if (total <= 0) return 0;

  // Working copies with the colours resolved and the shading applied.
  const COLORREF face = static_cast<COLORREF>(GetFaceColor());
  const COLORREF back = static_cast<COLORREF>(GetBackColor());
  const COLORREF text = static_cast<COLORREF>(GetTextColor());
  std::vector<TmyKnobBevel> work(static_cast<size_t>(count));
  // Looks up the ring for a whole distance from the centre; widths 3 and 5 fill it with 0, 0, 0,
  // 1, 1, 1, 1, 1.
  std::vector<int> ringAt(static_cast<size_t>(total));
  for (int k = 0; k < count; ++k) {
    TmyKnobBevel ring = *rings->Get(static_cast<unsigned>(k));
    const bool faceColoured = ring.color == CLR_INVALID;
    COLORREF colour = faceColoured ? face : ring.color == static_cast<COLORREF>(-2) ? back : ring.color;
    const COLORREF base = faceColoured || ring.width >= 10 ? face : text;
    // The shade moves the colour away from its base and scales the depth as well, so hovering
    // strengthens both. This happens on a copy; writing it back to the list would compound the
    // effect with each render.
    ring.color = BlendColorsF(base, colour, shading);
    ring.depth = ring.depth * shading;
    work[static_cast<size_t>(k)] = ring;
    for (int j = ring.start; j < ring.start + (ring.width > 0 ? ring.width : 0); ++j) ringAt[static_cast<size_t>(j)] = k;
  }

  auto shade = [&](const TmyKnobBevel& ring, double d, double light) {
    const double u = ring.reverse ? ring.width - 1 - (d - ring.start) : d - ring.start;
    // The lighting grows linearly across the ring. With start 10 and width 5, d = 13 gives u = 3,
    // or 1 when reversed. The division is sound because a ring without width never gets an entry
    // in ringAt.
    const double amount = ring.depth * u / ring.width * (ring.convex ? light : -light);
    return LightenColor(ring.color, amount);
  };
  auto fraction = [](const TmyKnobBevel& ring, double d) {
    const double u = ring.reverse ? ring.width - 1 - (d - ring.start) : d - ring.start;
    return u - std::floor(u);
  };

  const int w = layer->GetWidth(), h = layer->GetHeight();
  const int x0 = cx - total < 0 ? 0 : cx - total, x1 = cx + total >= w ? w - 1 : cx + total;
  const int y0 = cy - total < 0 ? 0 : cy - total, y1 = cy + total >= h ? h - 1 : cy + total;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const int dx = x - cx, dy = y - cy;
      const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
      const int i = static_cast<int>(std::floor(d));
      if (i >= total) continue;
      // This is the cosine between the pixel's direction and the diagonal to the lower right: 1
      // there, -1 at the upper left, 0 across it. The centre has no direction and takes 1, which
      // also avoids dividing by 0.
      const double light = d > 0.0 ? (dx * kLight + dy * kLight) / d : 1.0;
      const TmyKnobBevel& ring = work[static_cast<size_t>(ringAt[static_cast<size_t>(i)])];
      COLORREF colour = shade(ring, d, light);
      // The outer edge of a ring fades into what lies beyond it: the next
      // ring, or the picture outside the knob.
      if (i == total - 1) {
        // Reads what the layer already holds, so the caller must have filled the ground first. The
        // swaps are needed because layer pixels keep red and blue in the opposite order to a
        // COLORREF.
        colour = BlendColorsF(colour, SwapRedBlue(layer->GetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y))),
                              fraction(ring, d));
      } else if (ringAt[static_cast<size_t>(i + 1)] != ringAt[static_cast<size_t>(i)]) {
        const TmyKnobBevel& next = work[static_cast<size_t>(ringAt[static_cast<size_t>(i + 1)])];
        colour = BlendColorsF(colour, shade(next, d, light), fraction(ring, d));
      }
      layer->SetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y), SwapRedBlue(colour));
    }
  }
  return total;
}

void Tmy_Knob::WMPaint(HDC dc) {
  const int w = faceLayer->GetWidth(), h = faceLayer->GetHeight();
  if (!faceValid) {
    const DWORD face = SwapRedBlue(static_cast<COLORREF>(GetFaceColor()));
    for (int y = 0; y < h; ++y) faceLayer->FillRow(0, y, w, face);
    knobRadius = RenderRings(faceLayer, &faceRings, w / 2, h / 2);
    faceValid = 1;
    // The final layer starts as a copy of the face, so a new face also forces the dimple to be
    // rendered again.
    dimpleValid = 0;
  }
  if (!dimpleValid) {
    // Copying the whole face wipes out the dimple at its former place. It relies on both layers
    // having the same size, which CreateLayers ensures.
    std::memcpy(finalLayer->GetBits(), faceLayer->GetBits(),
                static_cast<size_t>(faceLayer->GetStride()) * static_cast<size_t>(h));
    // Value counts turns from three o'clock, and rows grow downward, so 0.25 puts the dimple
    // straight below the centre and rising values run clockwise. Whole turns make no difference.
    const double angle = 2.0 * kPi * value;
    const int x = static_cast<int>(w / 2 + std::cos(angle) * dimpleRadius);
    const int y = static_cast<int>(h / 2 + std::sin(angle) * dimpleRadius);
    RenderRings(finalLayer, &dimpleRings, x, y);
    dimpleValid = 1;
  }
  GdiFlush();
  RECT area = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  DrawFrame(dc, &area);
  const int border = GetBorderWidth();
  finalLayer->Draw(dc, border, border, nullptr, SRCCOPY);
  TmyControl::WMPaint(dc);
}

int Tmy_Knob::DistanceSquared(int x, int y) const {
  const int dx = x - finalLayer->GetWidth() / 2, dy = y - finalLayer->GetHeight() / 2;
  return dx * dx + dy * dy;
}

bool Tmy_Knob::CursorInside() {
  POINT cursorAt = {0, 0}, origin = {0, 0};
  // Asks for the real pointer position instead of using message coordinates, so the timer can
  // notice the pointer leaving even when no mouse message arrives.
  InputCursorPos(&cursorAt);
  if (parent) parent->GetScreenPosition(&origin, true);
  RECT r = bounds;
  OffsetRect(&r, origin.x, origin.y);
  return PtInRect(&r, cursorAt) != FALSE;
}

void Tmy_Knob::DoOnLButtonDown(int keys, int x, int y) {
  TmyControl::DoOnLButtonDown(keys, x, y);
  const int d2 = DistanceSquared(x, y);
  // A press on the exact centre is dropped because a speed of 0 stands for no press. The radius
  // comes from the last face rendering, so before the first paint it is 0 and no press counts.
  if (d2 > knobRadius * knobRadius || d2 == 0) return;
  speed = static_cast<int>(std::sqrt(static_cast<double>(d2)));
  const bool lower = y >= finalLayer->GetHeight() / 2;
  // The left button turns up in the lower half; the right one reverses.
  if (lower != ((keys & MK_LBUTTON) != 0)) speed = -speed;
  DoOnTurn(speed < 0 ? -speed : speed, speed < 0 ? -1 : 1);
  repeatArmed = 1;
  // The second turn comes after 12 ticks of 20 ms, about 240 ms, and then one follows per tick.
  // The ticks come from the timer that DoOnMouseMove starts on hovering.
  repeatDelay = kRepeatTicks;
}

void Tmy_Knob::DoOnRButtonDown(int keys, int x, int y) {
  TmyControl::DoOnRButtonDown(keys, x, y);
  Tmy_Knob::DoOnLButtonDown(keys, x, y);
}

void Tmy_Knob::DoOnRButtonUp(int keys, int x, int y) {
  TmyControl::DoOnRButtonUp(keys, x, y);
  Tmy_Knob::DoOnLButtonUp(keys, x, y);
}

void Tmy_Knob::DoOnLButtonUp(int keys, int x, int y) {
  // The speed must be cleared before the call below: DoOnMouseMove calls this method again for a
  // point off the knob while speed is not 0, and the two would never stop calling each other.
  if (speed != 0) repeating = repeatArmed = speed = 0;
  DoOnMouseMove(keys, x, y);
}

void Tmy_Knob::DoOnMouseMove(int keys, int x, int y) {
  TmyControl::DoOnMouseMove(keys, x, y);
  if (!hovering) {
    if (!CursorInside()) {
      shadingStep = -0.1f;
      hovering = 0;
    } else {
      hovering = 1;
      // A fade-out may still be running on the old timer; stopping it first keeps the control at
      // one timer.
      if (timer != -1) StopTimer(timer);
      timer = StartTimer(kTimerMs);
      shadingStep = 0.1f;
      // The first step is taken at once, ahead of the first tick: a resting shade of 0.5 shows as
      // 0.6 right away and the timer climbs from there to 1.
      shading = baseShading + 0.1f < 1.0f ? baseShading + 0.1f : 1.0f;
      FaceStale();
      Invalidate();
    }
  }
  if (DistanceSquared(x, y) <= knobRadius * knobRadius) {
    SetCursor(y < finalLayer->GetHeight() / 2 ? upperCursor : lowerCursor);
  } else {
    SetCursor(nullptr);
    if (speed != 0) DoOnLButtonUp(0, x, y);
  }
}

void Tmy_Knob::DoOnTimer(int timerId) {
  (void)timerId;
  // The timer goes on running after full shade is reached, since the hover check and the repeat
  // below depend on it.
  if (shadingStep > 0.0f && shading < 1.0f) {
    shading += shadingStep;
    if (shading >= 1.0f) {
      shading = 1.0f;
      shadingStep = 0.0f;
    }
    FaceStale();
    Invalidate();
  }
  if (shadingStep < 0.0f && shading > baseShading) {
    shading += shadingStep;
    FaceStale();
    Invalidate();
    // Back at the resting shade (steps of 0.1 land on it exactly as often
    // as just below it): the fade is over and the timer stops.
    if (shading <= baseShading + 1e-4f) {
      shading = baseShading;
      if (timer != -1) StopTimer(timer);
      timer = -1;
      shadingStep = 0.0f;
    }
  }
  if (hovering && !CursorInside()) {
    shadingStep = -0.1f;
    hovering = 0;
  }
  const int magnitude = speed < 0 ? -speed : speed;
  const int direction = speed < 0 ? -1 : 1;
  // A press arms the countdown, the turn at its end switches to repeating, and from then on each
  // tick turns once until DoOnLButtonUp clears the state.
  if (!repeating) {
    if (!repeatArmed) return;
    if (--repeatDelay == 0) {
      DoOnTurn(magnitude, direction);
      repeatArmed = 0;
      repeating = 1;
    }
  } else {
    DoOnTurn(magnitude, direction);
  }
}
