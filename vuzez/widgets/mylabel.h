// Labels: Tmy_Label, the windowless text of nearly every static text of the
// program, and TmyLabel, a windowed label on the panel whose caption is its
// window text.
#pragma once

#include "mycontrol.h"
#include "mypanel.h"

class Tmy_Label : public TmyControl {
public:
  // With width and height both 0 the label sizes itself to the text;
  // otherwise the text is only stored.
  Tmy_Label(TmyString text, TmyControl* parent, int x, int y, int width, int height);

  // Nothing when the text is the current one; with autoSize the label takes
  // the text's size plus twice its border width (and 2 for a text shadow).
  // True.
  virtual bool SetText(TmyString newText, bool autoSize);
  // Null is taken as the empty text.
  virtual bool SetText(const char* newText, bool autoSize);
  TmyString GetText() const { return text; }
  int GetAlignment() const { return alignment; }
  void SetAlignment(int flags);

  // Frame first, then the face inside it (unless transparent), then the text.
  void WMPaint(HDC dc) override;
  void DoOnResize() override;

protected:
  TmyString text;
  int alignment;
};

class TmyLabel : public TmyPanel {
public:
  // Border style 0, text left and top; with width and height both 0 the
  // label fits itself to the text.
  TmyLabel(const char* text, HWND parentWindow, int x, int y, int width, int height, DWORD style);

  // Sets the window text, fits the label to it with autoSize, repaints;
  // the result of SetWindowText.
  virtual LRESULT SetCaption(TmyString text, bool autoSize);
  virtual LRESULT SetCaption(const char* text, bool autoSize);
  // Repaints only: a label has no children to align.
  void DoOnResize() override;
};
