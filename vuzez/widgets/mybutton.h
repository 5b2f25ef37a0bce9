// Tmy_Btn and Tmy_Btn2: the windowless buttons every window is built from.
// Tmy_Btn is the classic button (push, radio or toggle member of a group,
// check box, symbol and bitmap-glyph buttons, auto-repeat); Tmy_Btn2 adds the
// skinned gradient face with a fading hover highlight, a faster repeat on one
// shared timer and an optional back buffer.
#pragma once

#include "mycontrol.h"

class TmyBitmap32;
class TmyBitmapDD;

// Indicator kinds of Tmy_Btn::SetKind: the symbols of DrawGlyph, and 7, a
// check box drawn by the system.
enum : int {
  kBtnKindNone = 0,
  kBtnKindCheckBox = 7,
};

class Tmy_Btn : public TmyControl {
public:
  Tmy_Btn(const char* caption, TmyControl* parent, int x, int y, int width, int height);
  ~Tmy_Btn() override;

  // Overrides of the control's operations.
  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnEnabledChanged() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnTimer(int timerId) override;
  void SetStyleValue(int index, int value) override;

  // Operations of buttons, in their slot order.
  virtual void DrawIndicator(HDC dc, RECT* r);
  virtual void DrawCaption(HDC dc, RECT* r, int alignFlags, TmyString text);
  virtual void RedrawState();
  // pressing 0: may the button be released (another member down, or all may
  // be up)? pressing 1: releases every other down member and says 1.
  virtual int CheckGroup(int pressing);
  virtual void Changed();
  // Ends the modal run of the nearest window with the command (when not 0),
  // then raises OnClick.
  virtual void Click();
  virtual void Press();

  void PerformClick() { Click(); }
  bool IsDown() const { return down != 0; }
  bool IsPressed() const { return pressed != 0; }
  void ClearPressed();
  void SetDown(int isDown, int click);
  void SetKind(int newKind);
  int GetKind() const { return kind; }
  void SetCaption(TmyString text);
  TmyString GetCaption() const { return caption; }
  void SetAlignment(int flags);
  int GetAlignment() const { return alignment; }
  void SetGroup(int newGroup);
  int GetGroup() const { return group; }
  void SetAllowAllUp(int flag);
  int GetAllowAllUp() const { return allowAllUp; }
  void SetCommand(int id) { command = id; }
  int GetCommand() const { return command; }
  void SetLinkedControl(TmyControl* control);
  void SetPressable(int flag);
  bool IsPressable() const { return pressable != 0; }
  void SetOutline(int flag);
  // -1: by state (the text colour up, the face colour down or pressed).
  void SetIndicatorColor(COLORREF colour);
  void SetIndicatorDownColor(COLORREF colour);
  COLORREF GetIndicatorColor() const { return indicatorColor; }
  COLORREF GetIndicatorDownColor() const { return indicatorDownColor; }
  void SetIndicatorAlignment(int flags);
  // The indicator's size in pixels; 0 = two thirds of the inner size.
  void SetGlyphSize(int pixels);
  void SetGlyphOffset(int dx, int dy);
  void SetGlyphFollowsStyle(int flag) { glyphFollowsStyle = flag; }
  // module 0: the program's own module; -1: the application's instance. A
  // resource that cannot be loaded leaves the glyph as it was.
  void LoadGlyph(const char* name, HINSTANCE module);
  // 0 the bitmap's own colours (its top-left colour transparent); 1, 2, 3
  // its grey levels as alpha, tinted with the face, disabled-text or text
  // colour (premultiplied).
  void SetGlyphColorMode(int mode);
  int GetGlyphColorMode() const { return glyphMode; }
  TmyBitmap32* GetGlyph() const { return glyph; }
  // The auto-repeat timer (0 while none runs).
  int GetRepeatTimer() const { return repeatTimer; }

  TmyEvent<void(TmyControl* sender)> OnChange;
  TmyEvent<void(TmyControl* sender)> OnClick;
  TmyEvent<void(TmyControl* sender)> OnPress;

protected:
  // The release of a press, up to the click: the pressed look goes and a
  // group member toggles; true when a click is due.
  bool ReleasePress(int keys, int x, int y);
  // The glyph centred in r with its per-pixel alpha, in the state's mode.
  void DrawGlyphBitmap(HDC dc, RECT* r);
  int IndicatorSize();

  TmyString caption;
  int alignment;
  TmyBitmap32* glyph;
  HBITMAP glyphSource;
  int glyphMode;
  int outline;
  int repeatTimer;
  int down;
  int pressed;
  int glyphFollowsStyle;
  int firstRepeat;
  int kind;
  COLORREF indicatorColor;
  int indicatorAlignment;
  int indicatorSize;
  COLORREF indicatorDownColor;
  int group;
  int allowAllUp;
  int pressable;
  POINT indicatorOffset;
  int command;
  TmyControl* linkedControl;
};

class Tmy_Btn2 : public Tmy_Btn {
public:
  Tmy_Btn2(TmyString caption, TmyControl* parent, int x, int y, int width, int height);
  ~Tmy_Btn2() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnResize() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnTimer(int timerId) override;
  void SetEnabled(bool enable) override;

  void SetTabStyle(int flag);
  void SetPlainDown(int flag);
  void SetDoubleBuffered(int flag);
  TmyBitmapDD* GetBackBuffer() const { return backBuffer; }
  // The timer of the fade and the auto-repeat, -1 while none runs.
  int GetFadeTimer() const { return fadeTimer; }
  int GetHoverLevel() const { return hoverLevel; }
  bool IsHovering() const { return hovering != 0; }

  // Highest highlight level, steps per tick, and the repeat delay used up
  // by each 20 ms tick.
  enum : int { kHoverMax = 80, kHoverStep = 20, kRepeatDelay = 500, kRepeatTick = 30 };

private:
  void RestartFade(int ms);
  void StopFade();
  void PaintSkinned(HDC dc);

  unsigned char hovering;
  int hoverLevel;
  int hoverStep;
  int repeatWait;
  int repeatCountdown;
  int repeating;
  int tabStyle;
  int fadeTimer;
  int plainDown;
  TmyBitmapDD* backBuffer;
};
