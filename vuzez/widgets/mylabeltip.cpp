/*
 * Builds a tool tip that shows its text in a label of its own, and registers its factory.
 */
#include "mylabeltip.h"

TmyLabelToolTip::TmyLabelToolTip() : label(nullptr) {
  RegisterTypeId(this, 70, "ToolTip");
  label = new Tmy_Label("", this, 0, 0, 0, 0);
  label->GetStyle()->Assign(GetStyle(), true);
}

namespace {
TmyToolTip* MakeToolTip() { return new TmyLabelToolTip; }
}  // namespace

void InstallToolTip() { SetToolTipFactory(&MakeToolTip); }
