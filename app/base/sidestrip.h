// The slide of a vertical tool strip: one step of its width towards open
// (one row, 20 pixels) or closed (0). The main window's timer 2 steps its
// two settings strips with it, and the receiver panel its tool strips.
#pragma once

class TmyControl;

constexpr int kSideStripWidth = 20;

// One step: 4 pixels while far from the target, 1 pixel over the last 4.
// True when the strip was already at its target and nothing changed.
bool AnimateSidePanel(TmyControl* strip, bool open);
