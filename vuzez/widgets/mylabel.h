// Tmy_Label: a windowless line (or block) of text.
#pragma once

#include "mycontrol.h"

class Tmy_Label : public TmyControl {
public:
  // With width and height both 0 the label sizes itself to the text.
  Tmy_Label(TmyString text, TmyControl* parent, int x, int y, int width, int height);

  // Nothing when the text is the current one; with autoSize the label takes
  // the text's size plus its border (and 2 for a text shadow). True.
  virtual bool SetText(TmyString newText, bool autoSize);
  TmyString GetText() const { return text; }
  void WMPaint(HDC dc) override;

protected:
  TmyString text;
};
