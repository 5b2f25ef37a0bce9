// The application's tool tip as the widget set builds it: its text is shown
// by a label that shares the tip's colours. InstallToolTip makes it the one
// the application builds on first use.
#pragma once

#include "mylabel.h"
#include "mytooltip.h"

class TmyLabelToolTip : public TmyToolTip {
public:
  TmyLabelToolTip();
  Tmy_Label* GetLabel() const { return label; }

protected:
  void SetLabelText(TmyString text) override { label->SetText(text, true); }

private:
  Tmy_Label* label;
};

void InstallToolTip();
