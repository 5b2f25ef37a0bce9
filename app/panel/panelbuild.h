// Small builders the panel's construction files share: a control made,
// placed and given its skin element in one call.
#pragma once

#include "mystring.h"
#include "mystyles.h"

class TmyControl;
class Tmy_Btn2;
class Tmy_ComboBox;
class Tmy_Label;
class Tmy_ScrollBar;

namespace panelbuild {

void UseScheme(TmyControl* control, const char* entry);
// A scroll bar's body takes `body`, its buttons "Scroll bar buttons".
void UseScrollSchemes(Tmy_ScrollBar* bar, const char* body);
// A button one row high.
Tmy_Btn2* Button(TmyControl* parent, TmyString caption, int x, int y, int width, const char* look = "Buttons");
// A "Buttons" button in a radio group, all-up or not, pressed without a click.
Tmy_Btn2* GroupButton(TmyControl* parent, TmyString caption, int x, int y, int width, int group, bool allUp,
                      bool down = false);
// A row-square button with a bitmap resource of the program as its glyph.
Tmy_Btn2* GlyphButton(TmyControl* parent, int x, int y, int resource);
// A label sized to its text.
Tmy_Label* Label(TmyControl* parent, TmyString text, int x, int y);
// A drop-down list one row high with its drop button.
Tmy_ComboBox* List(TmyControl* parent, int x, int y, int width);
// A list's selection set without its change handler running.
void SelectQuietly(Tmy_ComboBox* list, int index);

}  // namespace panelbuild
