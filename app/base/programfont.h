// The program's own font: the main window makes it and its dialogs take it
// from there. A dialog shown without the main window (a screenshot, a test)
// is given the same, so it is laid out and drawn as the program shows it.
#pragma once

#include <windows.h>

#include "mydrawing.h"

// Arial, 11 pixels high; the caller owns the font.
inline HFONT MakeProgramFont() { return MakeFont(-11, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0); }
