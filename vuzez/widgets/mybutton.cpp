// The windowless buttons: group and toggle logic, mouse press, drag and
// release, auto-repeat, the classic and the skinned face, indicators and
// bitmap glyphs tinted with the style's colours.
#include "mybutton.h"

#include "myapplication.h"
#include "mybitmap.h"
#include "mycomponent.h"
#include "mydrawing.h"
#include "myinput.h"

namespace {

// The timer periods of Tmy_Btn's auto-repeat.
constexpr int kFirstRepeatMs = 500;
// A held Tmy_Btn raises OnPress at once, again after 500 ms, then at this period: 0, 500, 550, 600
// ms and so on.
constexpr int kRepeatMs = 50;
// Tmy_Btn2's one timer, while the mouse enters or holds the button and
// while its highlight fades out.
constexpr int kFadeMs = 20;
// The slower period once the cursor has left a skinned button that is not repeating. At 20 levels
// a tick, a full highlight of 80 is gone after four ticks, about 120 ms.
constexpr int kFadeOutMs = 30;

}  // namespace

// ---------------------------------------------------------------------------
// Tmy_Btn

Tmy_Btn::Tmy_Btn(const char* text, TmyControl* parentControl, int x, int y, int width, int height)
    : TmyControl(parentControl, x, y, width, height),
      caption(text),
      alignment(kAlignHCenter | kAlignVCenter),
      glyph(nullptr),
      glyphSource(nullptr),
      glyphMode(0),
      outline(0),
      repeatTimer(0),
      down(0),
      pressed(0),
      glyphFollowsStyle(0),
      firstRepeat(0),
      kind(kBtnKindNone),
      indicatorColor(static_cast<COLORREF>(-1)),
      indicatorAlignment(kAlignHCenter | kAlignVCenter),
      indicatorSize(0),
      indicatorDownColor(static_cast<COLORREF>(-1)),
      group(0),
      allowAllUp(0),
      pressable(1),
      indicatorOffset{0, 0},
      command(0),
      linkedControl(nullptr) {
  RegisterTypeId(this, 38, "Btn");
  SetGlyphSize(0);
}

// The button owns both the loaded bitmap and the 32-bit copy drawn from it, so both go here. The
// linked control is only referred to and stays.
Tmy_Btn::~Tmy_Btn() {
  if (repeatTimer) StopTimer(repeatTimer);
  repeatTimer = 0;
  if (glyphSource) DeleteObject(glyphSource);
  delete glyph;
}

// Takes back a press without a click: the release that follows finds pressed at 0. A move over the
// button with the left button still held presses it again.
void Tmy_Btn::ClearPressed() {
  pressed = 0;
  Invalidate();
}

void Tmy_Btn::SetDown(int isDown, int click) {
  const int value = isDown ? 1 : 0;
  // An unchanged state raises no event.
  if (value == down) return;
  if (group && !value && !CheckGroup(0)) return;  // the last one down stays down
  // Must be set before CheckGroup(1). Each member released there asks CheckGroup(0) whether
  // another one is down, and finds this button; with the old value still in place it would refuse
  // to go up.
  down = value;
  if (down && group) CheckGroup(1);
  Changed();
  if (click) Click();
  RedrawState();
  Invalidate();
}

// Members are the Tmy_Btn siblings under the same parent with an equal group number, so equal
// numbers under different parents do not affect each other. Asking (0) stops at the first other
// member that is down, while pressing (1) goes through the whole list.
int Tmy_Btn::CheckGroup(int pressing) {
  if (!pressing && allowAllUp) return 1;
  // Without a parent there are no siblings to take over, so a button that is down may not be
  // released.
  if (!parent) return pressing ? 1 : 0;
  for (TmyControl* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
    Tmy_Btn* member = dynamic_cast<Tmy_Btn*>(c);
    if (!member || member == this || member->group != group) continue;
    if (!pressing) {
      if (member->down) return 1;
    } else if (member->down) {
      // The released member raises its own OnChange and updates its linked control, but gets no
      // click.
      member->SetDown(0, 0);
    }
  }
  return pressing ? 1 : 0;
}

void Tmy_Btn::Changed() {
  // The linked control is switched before OnChange, so a handler already finds it in its new
  // state.
  if (linkedControl) linkedControl->SetEnabled(down != 0);
  OnChange.Invoke(this);
}

void Tmy_Btn::Click() {
  if (command != 0) {
    // The button has no window of its own, so the search climbs to the first ancestor with a
    // handle. EndModal is called only if that ancestor is a TmyComponent, and OnClick is raised in
    // either case.
    TmyControl* c = parent;
    while (c && !c->GetHandle()) c = c->GetParent();
    if (TmyComponent* window = dynamic_cast<TmyComponent*>(c)) window->EndModal(command);
  }
  OnClick.Invoke(this);
}

void Tmy_Btn::Press() { OnPress.Invoke(this); }

void Tmy_Btn::RedrawState() { Invalidate(); }

void Tmy_Btn::SetKind(int newKind) {
  if (newKind == kind) return;
  kind = newKind;
  // Only the change to a check box sets the border size; a later change to another kind leaves it
  // at 1.
  if (kind == kBtnKindCheckBox) SetStyleValue(kStyleBorderSize, 1);
  Invalidate();
}

void Tmy_Btn::SetCaption(TmyString text) {
  if (text == caption) return;
  caption = text;
  Invalidate();
}

void Tmy_Btn::SetAlignment(int flags) {
  alignment = flags;
  Invalidate();
}

void Tmy_Btn::SetGroup(int newGroup) {
  group = newGroup;
  // A button that is already down wins in its new group: the members down there are released.
  if (down) CheckGroup(1);
}

void Tmy_Btn::SetAllowAllUp(int flag) {
  // Stored before the siblings are visited. Each sibling passes the flag on in the same way, and
  // the recursion ends because members that already hold the value are skipped.
  allowAllUp = flag;
  if (!parent) return;
  for (TmyControl* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
    Tmy_Btn* member = dynamic_cast<Tmy_Btn*>(c);
    if (member && member != this && member->group == group && member->allowAllUp != flag) member->SetAllowAllUp(flag);
  }
}

void Tmy_Btn::SetLinkedControl(TmyControl* control) {
  linkedControl = control;
  if (linkedControl) linkedControl->SetEnabled(down != 0);
}

void Tmy_Btn::SetPressable(int flag) {
  pressable = flag;
  Invalidate();
}

void Tmy_Btn::SetOutline(int flag) {
  outline = flag;
  Invalidate();
}

void Tmy_Btn::SetIndicatorColor(COLORREF colour) {
  indicatorColor = colour;
  // Sets the colour for both states, so a different down colour has to be set after this call, not
  // before.
  SetIndicatorDownColor(colour);
  Invalidate();
}

void Tmy_Btn::SetIndicatorDownColor(COLORREF colour) {
  indicatorDownColor = colour;
  Invalidate();
}

void Tmy_Btn::SetIndicatorAlignment(int flags) {
  indicatorAlignment = flags;
  Invalidate();
}

void Tmy_Btn::SetGlyphSize(int pixels) {
  indicatorSize = pixels;
  Invalidate();
}

void Tmy_Btn::SetGlyphOffset(int dx, int dy) {
  if (dx == indicatorOffset.x && dy == indicatorOffset.y) return;
  indicatorOffset = {dx, dy};
  Invalidate();
}

void Tmy_Btn::SetStyleValue(int index, int value) {
  // The base goes first, because the tint below is read back through GetStyleValue and must see
  // the new value.
  TmyControl::SetStyleValue(index, value);
  if (glyphFollowsStyle && glyph) {
    // The tint follows the new colours: the mode is set again from scratch.
    const int mode = glyphMode;
    // No mode has the number -1, so SetGlyphColorMode does not return early and rebuilds the
    // pixels even though the mode is the same.
    glyphMode = -1;
    SetGlyphColorMode(mode);
  }
}

// ---------------------------------------------------------------------------
// Glyphs

void Tmy_Btn::LoadGlyph(const char* name, HINSTANCE module) {
  if (!module) module = GetModuleHandleA(nullptr);
  else if (module == reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(-1))) module = gApplication.GetHInstance();
  // Loaded before the old glyph is given up, so a failure can return with everything still in
  // place.
  HBITMAP loaded = LoadBitmapA(module, name);
  if (!loaded) return;
  delete glyph;
  if (glyphSource) DeleteObject(glyphSource);
  glyphSource = loaded;
  glyphMode = -1;
  glyph = new TmyBitmap32(glyphSource);
  SetGlyphColorMode(0);
}

void Tmy_Btn::SetGlyphColorMode(int mode) {
  // Painting asks for a mode each time; this return limits the rebuilding of pixels to real
  // changes of state.
  if (mode == glyphMode) return;
  if (!glyph || !glyphSource) {
    glyphMode = mode;
    return;
  }
  // The source read afresh: its top-left colour is the key, and every mode
  // is rebuilt from its colours in one pass. A mask's alpha is the source's
  // grey level, so building it again equals keeping the one already there.
  TmyBitmap32 source(glyphSource);
  const int w = glyph->GetWidth() < source.GetWidth() ? glyph->GetWidth() : source.GetWidth();
  const int h = glyph->GetHeight() < source.GetHeight() ? glyph->GetHeight() : source.GetHeight();
  // The fourth byte is masked off here and in the loop, so that only the colour decides whether a
  // pixel matches the key.
  const DWORD key = source.GetPixel(0, 0) & 0xFFFFFF;
  DWORD r = 0, g = 0, b = 0;
  if (mode != 0) {
    const int colourIndex = mode == 1 ? kStyleFace : mode == 2 ? kStyleDisabledText : kStyleText;
    const COLORREF colour = static_cast<COLORREF>(GetStyleValue(colourIndex));
    // A COLORREF holds red in its low byte, a 32-bit bitmap pixel holds blue there. The channels
    // are therefore taken apart here and put together in the other order below.
    r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  }
  for (int y = 0; y < h; ++y) {
    const DWORD* in = reinterpret_cast<const DWORD*>(source.GetScanLine(static_cast<unsigned>(y)));
    DWORD* out = reinterpret_cast<DWORD*>(glyph->GetScanLine(static_cast<unsigned>(y)));
    for (int x = 0; x < w; ++x) {
      const DWORD p = in[x] & 0xFFFFFF;
      if (p == key) {
        out[x] = 0;
      } else if (mode == 0) {
        out[x] = p | 0xFF000000u;
      } else {
        // The grey level is the alpha; the mode's colour premultiplied by it.
        const DWORD a = ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3;
        // A grey of 0x808080 gives an alpha of 128. Tinted with red 200, green 100, blue 0 it
        // becomes 200 * 128 / 256 = 100, 50 and 0, stored as 0x80643200.
        out[x] = (a << 24) | ((r * a / 256) << 16) | ((g * a / 256) << 8) | (b * a / 256);
      }
    }
  }
  glyphMode = mode;
}

void Tmy_Btn::DrawGlyphBitmap(HDC dc, RECT* r) {
  if (!glyph) return;
  // The order decides: disabled comes before held, held before following the style, and the
  // bitmap's own colours are left for the rest.
  const int mode = !IsEnabled() ? 2 : (down || pressed) ? 1 : glyphFollowsStyle ? 3 : 0;
  SetGlyphColorMode(mode);
  // Goes in as the glyph's size and comes back as its top-left position.
  POINT at = {glyph->GetWidth(), glyph->GetHeight()};
  AlignInRect(r, kAlignHCenter | kAlignVCenter, &at);
  const RECT target = {at.x, at.y, at.x + glyph->GetWidth(), at.y + glyph->GetHeight()};
  glyph->AlphaDrawPerPixel(dc, 255, &target, nullptr);
  glyph->ReleaseDC();
}

// ---------------------------------------------------------------------------
// Mouse and timer

void Tmy_Btn::DoOnLButtonDown(int keys, int x, int y) {
  TmyControl::DoOnLButtonDown(keys, x, y);
  // A button that is not pressable still raises OnPress and repeats, but with pressed at 0 its
  // release is no click and toggles nothing.
  if (pressable) pressed = 1;
  RedrawState();
  firstRepeat = 1;
  if (repeatTimer) StopTimer(repeatTimer);
  repeatTimer = StartTimer(kFirstRepeatMs);
  Press();
}

void Tmy_Btn::DoOnTimer(int timerId) {
  TmyControl::DoOnTimer(timerId);
  if (firstRepeat) {
    // The period is changed by replacing the timer, which happens once per press, on the first
    // tick.
    StopTimer(repeatTimer);
    firstRepeat = 0;
    repeatTimer = StartTimer(kRepeatMs);
  }
  Press();
}

void Tmy_Btn::DoOnMouseMove(int keys, int x, int y) {
  TmyControl::DoOnMouseMove(keys, x, y);
  // Only a drag that began on this button counts; a held mouse coming from elsewhere must not
  // press it.
  if (!(keys & MK_LBUTTON) || !parent || parent->GetCaptureChild() != this) return;
  RECT inner;
  GetClientRect(&inner);
  if (x < 0 || y < 0 || x >= inner.right || y >= inner.bottom) {
    // Dragged outside, the button looks released, and letting go there is no click. Sliding back
    // in presses it again in the other branch.
    pressed = 0;
    RedrawState();
  } else {
    if (!pressed) Invalidate();
    if (pressable) pressed = 1;
    RedrawState();
  }
}

// Kept apart from DoOnLButtonUp because the two button classes share it but end their timers
// differently.
bool Tmy_Btn::ReleasePress(int keys, int x, int y) {
  TmyControl::DoOnLButtonUp(keys, x, y);
  if (!pressed) {
    RedrawState();
    return false;
  }
  pressed = 0;
  if (!group) {
    RedrawState();
  } else if (down) {
    // A member that is down goes up only if CheckGroup allows it; otherwise it stays down and
    // raises no OnChange.
    if (CheckGroup(0)) {
      down = 0;
      RedrawState();
      Changed();
    }
  } else {
    // Set before CheckGroup(1) so that the other members agree to go up. Here this button's
    // OnChange comes before those of the members it releases; in SetDown it comes after them.
    down = 1;
    RedrawState();
    Changed();
    CheckGroup(1);
  }
  return true;  // a click, also when the release was refused
}

void Tmy_Btn::DoOnLButtonUp(int keys, int x, int y) {
  const bool click = ReleasePress(keys, x, y);
  // The timer ends before the click, so a click handler that runs its own message loop, such as a
  // dialog, gets no further repeats.
  if (repeatTimer) StopTimer(repeatTimer);
  repeatTimer = 0;
  if (click) Click();
}

void Tmy_Btn::DoOnEnabledChanged() {
  if (!pressed) return;
  // With the press dropped, the mouse release that follows is not taken as a click.
  pressed = 0;
  RedrawState();
  if (repeatTimer) StopTimer(repeatTimer);
  repeatTimer = 0;
}

// ---------------------------------------------------------------------------
// Painting

int Tmy_Btn::IndicatorSize() {
  if (indicatorSize) return indicatorSize;
  RECT inner;
  GetClientRect(&inner);
  const int w = inner.right - inner.left, h = inner.bottom - inner.top;
  int n = w < h ? w : h;
  // An inner size of 24 by 15 gives 15 * 2 / 3 = 10 pixels. Sizes up to 5 are used whole, since
  // two thirds of them would leave too little to see.
  if (n > 5) n = n * 2 / 3;
  return n;
}

void Tmy_Btn::DrawIndicator(HDC dc, RECT* r) {
  const int n = IndicatorSize();
  // An indicator that does not fit is left out, not clipped. The offset is added after this test
  // and may move it past the rectangle.
  if (n <= 0 || n > r->right - r->left || n > r->bottom - r->top) return;
  POINT at = {n, n};
  AlignInRect(r, indicatorAlignment, &at);
  at.x += indicatorOffset.x;
  at.y += indicatorOffset.y;
  const bool held = down || pressed;
  COLORREF colour;
  if (!IsEnabled()) {
    colour = static_cast<COLORREF>(GetDisabledTextColor());
  } else {
    colour = held ? indicatorDownColor : indicatorColor;
    // -1 stands for no colour of its own, and the style's colour for the state is used.
    if (colour == static_cast<COLORREF>(-1)) colour = static_cast<COLORREF>(held ? GetFaceColor() : GetTextColor());
  }
  if (kind == kBtnKindCheckBox) {
    RECT box = {at.x, at.y, at.x + n, at.y + n};
    // The system draws the box in its own colours, so the colour worked out above is not used for
    // this kind.
    UINT state = DFCS_BUTTONCHECK;
    if (down) state |= DFCS_CHECKED;
    if (pressed) state |= DFCS_PUSHED;
    DrawFrameControl(dc, &box, DFC_BUTTON, state);
  } else {
    DrawGlyph(dc, &at, n, kind, colour);
  }
}

void Tmy_Btn::DrawCaption(HDC dc, RECT* r, int alignFlags, TmyString text) {
  // A held button's content sinks by a pixel; a check box's caption stays.
  const bool shift = (pressed || down) && kind != kBtnKindCheckBox;
  if (shift) OffsetRect(r, 1, 1);
  DrawIndicator(dc, r);
  DrawText(dc, r, text, alignFlags, -1);
  // Moved back so that the caller's rectangle is unchanged after the call.
  if (shift) OffsetRect(r, -1, -1);
}

void Tmy_Btn::WMPaint(HDC dc) {
  const int w = GetBoundsWidth(), h = GetBoundsHeight();
  RECT r = {0, 0, w, h};
  // The classic look is always a bevel, raised or sunk by the state, not the
  // button's own border style.
  DrawFrame(dc, &r, (down || pressed) ? 3 : 4, -1, GetShadow() & 0xFF, -1, -1);
  if (outline) {
    // Stock objects need no deleting, but the previous pen and brush go back in, as the device
    // context belongs to the caller.
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    Rectangle(dc, 0, 0, w, h);
    SelectObject(dc, brush);
    SelectObject(dc, pen);
  }
  FillRectColor(dc, &r, static_cast<COLORREF>(GetFaceColor()));
  DrawGlyphBitmap(dc, &r);
  DrawCaption(dc, &r, alignment, caption);
  TmyControl::WMPaint(dc);
}

// ---------------------------------------------------------------------------
// Tmy_Btn2

Tmy_Btn2::Tmy_Btn2(TmyString text, TmyControl* parentControl, int x, int y, int width, int height)
    : Tmy_Btn(text.GetText(), parentControl, x, y, width, height),
      hovering(0),
      hoverLevel(0),
      hoverStep(0),
      repeatWait(0),
      repeatCountdown(0),
      repeating(0),
      tabStyle(0),
      fadeTimer(-1),
      plainDown(0),
      backBuffer(nullptr) {
  RegisterTypeId(this, 39, "Btn2");
  SetStyleValue(kStyleBorderStyle, 7);
}

Tmy_Btn2::~Tmy_Btn2() {
  delete backBuffer;
  backBuffer = nullptr;
  // The base destructor stops only repeatTimer, which this class never starts, so its own timer
  // has to be stopped here.
  StopFade();
}

void Tmy_Btn2::RestartFade(int ms) {
  // At most one timer runs at a time; DoOnTimer accepts only the id kept in fadeTimer.
  StopFade();
  fadeTimer = StartTimer(ms);
}

void Tmy_Btn2::StopFade() {
  if (fadeTimer != -1) StopTimer(fadeTimer);
  fadeTimer = -1;
}

void Tmy_Btn2::SetTabStyle(int flag) {
  tabStyle = flag;
  Invalidate();
}

void Tmy_Btn2::SetPlainDown(int flag) {
  // With the flag a held button keeps its raised caption colours; the face still changes to the
  // held base.
  plainDown = flag;
  Invalidate();
}

void Tmy_Btn2::SetDoubleBuffered(int flag) {
  if (flag && !backBuffer) {
    backBuffer = new TmyBitmapDD(GetBoundsWidth(), GetBoundsHeight());
  } else if (!flag && backBuffer) {
    delete backBuffer;
    backBuffer = nullptr;
  }
}

void Tmy_Btn2::DoOnResize() {
  const int w = GetBoundsWidth(), h = GetBoundsHeight();
  // A size of zero keeps the old buffer; the next real size replaces it.
  if (backBuffer && w && h) {
    delete backBuffer;
    backBuffer = new TmyBitmapDD(w, h);
  }
  TmyControl::DoOnResize();
  Invalidate();
}

void Tmy_Btn2::DoOnMouseMove(int keys, int x, int y) {
  // The position is tested because a drag also reports moves outside the button. Hovering is
  // cleared only in DoOnTimer, which compares the cursor with the button on each tick.
  if (!hovering && x >= 0 && x < GetBoundsWidth() && y >= 0 && y < GetBoundsHeight()) {
    Invalidate();
    if (IsSkinned()) {
      hoverStep = kHoverStep;
      RestartFade(kFadeMs);
    }
    hovering = 1;
  }
  Tmy_Btn::DoOnMouseMove(keys, x, y);
}

void Tmy_Btn2::DoOnLButtonDown(int keys, int x, int y) {
  // Calls the control's version, not Tmy_Btn's, which would start a second timer for the repeat.
  TmyControl::DoOnLButtonDown(keys, x, y);
  if (pressable) pressed = 1;
  RedrawState();
  repeatWait = 1;
  RestartFade(kFadeMs);
  // Each 20 ms tick takes 30 off the 500, so the first repeat comes on the 17th tick, after about
  // 340 ms. From then on each tick raises OnPress.
  repeatCountdown = kRepeatDelay;
  Press();
}

void Tmy_Btn2::DoOnLButtonUp(int keys, int x, int y) {
  // The timer runs on for the fade; it stops itself once all is still.
  const bool click = ReleasePress(keys, x, y);
  // Both flags are cleared before the click, so a handler that runs a message loop causes no more
  // presses.
  repeating = 0;
  repeatWait = 0;
  if (click) Click();
}

void Tmy_Btn2::DoOnTimer(int timerId) {
  if (timerId != fadeTimer) {
    MessageBeep(1);
    return;
  }
  // The level moves in steps of 20 and stops exactly at 80 or 0: entering gives 20, 40, 60, 80.
  if ((hoverStep > 0 && hoverLevel < kHoverMax) || (hoverStep < 0 && hoverLevel > 0)) {
    hoverLevel += hoverStep;
    Invalidate();
  }
  if (hovering) {
    POINT origin = {0, 0};
    // The bounds are relative to the parent and the cursor is in screen coordinates, so the
    // parent's origin is added first.
    if (parent) parent->GetScreenPosition(&origin, true);
    RECT onScreen = bounds;
    OffsetRect(&onScreen, origin.x, origin.y);
    POINT cursorAt;
    // If the cursor position cannot be read, the button counts as still hovered.
    if (InputCursorPos(&cursorAt) && !PtInRect(&onScreen, cursorAt)) {
      hovering = 0;
      Invalidate();
      if (IsSkinned()) hoverStep = -kHoverStep;
      else hoverLevel = 0;
      // While a press waits or repeats, the timer keeps its 20 ms, as a slower one would slow the
      // repeat too.
      if (IsSkinned() && !repeating && !repeatWait) RestartFade(kFadeOutMs);
    }
  } else if (hoverLevel == 0 && !repeating && !repeatWait) {
    StopFade();
  }
  if (repeatWait) {
    repeatCountdown -= kRepeatTick;
    if (repeatCountdown <= 0) {
      Press();
      repeatWait = 0;
      repeating = 1;
    }
  } else if (repeating) {
    Press();
  }
}

void Tmy_Btn2::SetEnabled(bool enable) {
  // One value means disabled and the other enabled, so they differ exactly when nothing would
  // change.
  if (TestFlag(kFlagDisabled) != enable) return;  // already as asked
  if (!enable) {
    StopFade();
    // Set at once, because with the timer stopped no tick is left to fade it.
    hoverLevel = 0;
    // A press cut short by disabling must not repeat after the next one.
    repeatWait = 0;
    repeating = 0;
  }
  TmyControl::SetEnabled(enable);
}

void Tmy_Btn2::WMPaint(HDC dc) {
  const int w = GetBoundsWidth(), h = GetBoundsHeight();
  HDC target = backBuffer ? backBuffer->GetDC() : dc;
  if (backBuffer) SetWindowOrgEx(target, 0, 0, nullptr);
  if (IsSkinned()) PaintSkinned(target);
  else Tmy_Btn::WMPaint(target);
  // An owner that draws over the button (in its client coordinates) does it
  // here, into the same buffer.
  OnPaint.Invoke(this, target);
  if (backBuffer) BitBlt(dc, 0, 0, w, h, target, 0, 0, SRCCOPY);
}

void Tmy_Btn2::PaintSkinned(HDC dc) {
  const int w = GetBoundsWidth(), h = GetBoundsHeight();
  RECT r = {0, 0, w, h};
  const bool held = down || pressed;
  const bool enabled = IsEnabled();
  // A held button's base is the back colour, or the disabled-text colour.
  const COLORREF heldBase = static_cast<COLORREF>(enabled ? GetBackColor() : GetDisabledTextColor());
  COLORREF base = held ? heldBase : static_cast<COLORREF>(GetFaceColor());
  double f = hoverLevel / 255.0;
  // A raised button gets half the highlight: level 80 is 80 / 255 = 0.31 on a held face and 0.16
  // on a raised one.
  if (!held) f /= 2;
  base = LightenColor(base, f);
  const int k = GetShadow() & 0xFF;

  DrawFrame(dc, &r, -1, -1, k, static_cast<int>(base), -1);
  // A tab's face runs down over the lower frame edge, so it has no line at the bottom.
  if (tabStyle) r.bottom = h;

  // Rows from lightened by k/255 at the top through the base colour in the
  // middle to darkened at the bottom.
  int half = (r.bottom - r.top) / 2;
  // A face one pixel high would otherwise divide by zero below.
  if (half == 0) half = 1;
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
  for (int y = r.top; y < r.bottom; ++y) {
    // With 20 rows and k = 51, half is 10: the top row gets 0.2, the row ten below it 0 and the
    // last one -0.18.
    const double t = static_cast<double>(half - (y - r.top)) / half * k / 255.0;
    // The stock DC pen takes a new colour for each row without a pen being created and deleted.
    SetDCPenColor(dc, LightenColor(base, t));
    MoveToEx(dc, r.left, y, nullptr);
    LineTo(dc, r.right, y);
  }
  SelectObject(dc, previousPen);

  const int frameStyle = GetBorderStyle() & 0xFF;
  const COLORREF parentFace = static_cast<COLORREF>(parent ? parent->GetFaceColor() : GetFaceColor());
  if (frameStyle == 8 || frameStyle == 0) {
    // Corner pixels in the parent's face colour make the button look rounded.
    SetPixelV(dc, r.left, r.top, parentFace);
    SetPixelV(dc, r.right - 1, r.top, parentFace);
    if (!tabStyle) {
      const COLORREF bottom = frameStyle == 8 ? 0 : parentFace;
      SetPixelV(dc, r.left, r.bottom - 1, bottom);
      SetPixelV(dc, r.right - 1, r.bottom - 1, bottom);
    }
  }

  TmyFrameParams p = {};
  if (!plainDown && held) {
    // The caption in the face colour on the held base.
    p[2] = GetFaceColor();
    p[1] = static_cast<int>(heldBase);
    // DrawIndicator below reads the member, so the colour is stored there and remains after the
    // paint.
    if (indicatorColor == static_cast<COLORREF>(GetTextColor())) indicatorDownColor = static_cast<COLORREF>(GetFaceColor());
  } else {
    p[2] = enabled ? GetTextColor() : GetDisabledTextColor();
    p[1] = GetFaceColor();
  }
  p[7] = enabled ? GetStyleValue(kStyleTextShadow) : 0;

  DrawGlyphBitmap(dc, &r);
  // Called directly and not through DrawCaption, so a held skinned button does not shift its
  // content, and an override of DrawCaption has no effect here.
  DrawIndicator(dc, &r);
  DrawShadowText(dc, &r, caption, GetFont(), alignment, &p);
  TmyControl::WMPaint(dc);
}
