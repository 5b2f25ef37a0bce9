// TmyToolTip, the application's one hover-hint window: controls register
// their hint texts with it, the mouse routing activates a control's hint, and
// the tip shows the text at the cursor a second later until the cursor has
// left the control. The text itself is shown by a label of the widget set,
// so the application builds its tip through the factory the widgets install.
#pragma once

#include "mycomponent.h"
#include "mylist.h"
#include "mystring.h"

class TmyControl;

struct TmyHintStruct {
  TmyControl* control;
  TmyString text;
};

class TmyToolTip : public TmyComponent {
public:
  TmyToolTip();
  ~TmyToolTip() override;

  // Registers or updates the control's hint (index: the one it got before,
  // or 0) and returns its 1-based index.
  int SetHint(TmyControl* control, TmyString text, int index);
  // Empty for 0 or an index beyond the registrations.
  TmyString GetHint(int index) const;
  // Starts waiting to show hint index; 0 hides the tip.
  void Activate(int index);
  int GetActiveHint() const { return activeHint; }
  // Null when no hint is active.
  TmyControl* GetActiveControl() const;
  // The check made once a second while a hint is active.
  void DoOnTimer(int timerId) override;

  enum : UINT { kTimer = 1, kDelayMs = 1000 };

protected:
  // Shows the text in the tip's label, sized to it.
  virtual void SetLabelText(TmyString text) = 0;

private:
  void Hide();

  TmyTypeList<TmyHintStruct> hints;
  int activeHint;
};

// Builds the application's tool tip on its first use; null (the default)
// means the program has none.
using TmyToolTipFactory = TmyToolTip* (*)();
void SetToolTipFactory(TmyToolTipFactory factory);
