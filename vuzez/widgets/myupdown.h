// Up-down controls: an up and a down button and, between them, an optional
// drag button that steps while the pointer is dragged along it. The up-down
// does not know the value it changes: each step reaches a target control as
// a wheel turn (the count in the high word, the up-down as sender), then
// OnStep follows. Tmy_UpDown is the windowless form, TmyUpDown the windowed.
#pragma once

#include "mybutton.h"
#include "mypanel.h"

// What both forms keep and do alike: the buttons, their layout and the
// drag that turns pointer travel into steps.
class TmyUpDownParts {
public:
  TmyUpDownParts();

  // The buttons as children of the up-down, sharing the up button's own
  // style block; the drag button only with the flag.
  void Create(TmyControl* owner, bool withDrag);
  // Vertical when the client area is higher than wide, else horizontal (the
  // increasing button on the left). The windowed form also gives the drag
  // button its look for the direction.
  void Layout(TmyControl* owner, bool setDragKind);
  void SetIndicatorColor(COLORREF colour);
  void SetPixelsPerStep(int n) { pixelsPerStep = n == 0 ? 1 : n; }
  // The drag button's press and release: it stays down while dragged.
  void BeginDrag(TmyControl* sender, int keys, int x, int y);
  void EndDrag(TmyControl* sender, int keys, int x, int y);
  // Steps for a drag to y (0 for none yet), keeping the pointer on its
  // monitor so that a drag goes on without limit.
  int DragTo(int y);

  Tmy_Btn2* up;
  Tmy_Btn2* down;
  Tmy_Btn2* drag;
  int pixelsPerStep;
  int accumulator;
  int lastY;
};

class TmyUpDown : public TmyPanel {
public:
  // align is the docking mode; withDrag adds the drag button.
  TmyUpDown(HWND parentWindow, int x, int y, int width, int height, int align, bool withDrag);
  ~TmyUpDown() override;

  void DoOnResize() override;
  void SetBorderSize(int size) override;
  int DoOnEraseBackground(HDC dc) override;
  // Positive steps increase, negative decrease; nothing for 0.
  virtual void Step(int steps);

  // The window whose control takes the steps; null: the parent window's.
  void SetNotifyWindow(HWND window) { notifyWindow = window; }
  void SetIndicatorColor(COLORREF colour) { parts.SetIndicatorColor(colour); }
  COLORREF GetIndicatorColor() const { return parts.up->GetIndicatorColor(); }
  void SetPixelsPerStep(int n) { parts.SetPixelsPerStep(n); }
  int GetPixelsPerStep() const { return parts.pixelsPerStep; }
  Tmy_Btn2* GetUpButton() const { return parts.up; }
  Tmy_Btn2* GetDownButton() const { return parts.down; }
  Tmy_Btn2* GetDragButton() const { return parts.drag; }

  TmyEvent<void(TmyControl* sender, int steps)> OnStep;

protected:
  void Pressed(TmyControl* sender);
  void DragMove(TmyControl* sender, int keys, int x, int y);

  TmyUpDownParts parts;
  HWND notifyWindow;
};

class Tmy_UpDown : public Tmy_Panel {
public:
  Tmy_UpDown(TmyControl* parent, int x, int y, int width, int height, int align, bool withDrag);
  ~Tmy_UpDown() override;

  void DoOnResize() override;
  void SetBorderSize(int size) override;
  virtual void Step(int steps);
  // The buttons cover the control: nothing to erase.
  virtual bool IsEraseSuppressed() { return true; }

  // The control that takes the steps; null: the parent control.
  void SetNotifyControl(TmyControl* control) { notifyControl = control; }
  void SetIndicatorColor(COLORREF colour) { parts.SetIndicatorColor(colour); }
  COLORREF GetIndicatorColor() const { return parts.up->GetIndicatorColor(); }
  void SetPixelsPerStep(int n) { parts.SetPixelsPerStep(n); }
  int GetPixelsPerStep() const { return parts.pixelsPerStep; }
  Tmy_Btn2* GetUpButton() const { return parts.up; }
  Tmy_Btn2* GetDownButton() const { return parts.down; }
  Tmy_Btn2* GetDragButton() const { return parts.drag; }

  TmyEvent<void(TmyControl* sender, int steps)> OnStep;

protected:
  void Pressed(TmyControl* sender);
  void DragMove(TmyControl* sender, int keys, int x, int y);

  TmyUpDownParts parts;
  TmyControl* notifyControl;
};
