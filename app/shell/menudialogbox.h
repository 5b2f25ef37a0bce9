// TK418MenuDialog: the dialog box the main menu's settings and option
// dialogs are built on. It is the program's dialog box in the dialog and
// button styles, with labels in a column and their controls beside them in
// rows of the standard height, and it keeps its value controls in the order
// they were added, for the code (and the tests) that read them back.
#pragma once

#include <vector>

#include "mymsgbox.h"

class TK418window;
class Tmy_ComboBox;
class Tmy_FloatEdit;
class Tmy_FrequencyEdit;
class Tmy_IntEdit;
class Tmy_Label;

class TK418MenuDialog : public TmyMsgBox {
public:
  // Two buttons are " OK " and "Cancel" (Enter and Esc); one is " OK ".
  TK418MenuDialog(HWND owner, unsigned buttonCount, const char* caption);
  ~TK418MenuDialog() override;

  static constexpr int kRow = 20;
  static constexpr int kMargin = 20;
  // The top of row r: rows are a standard height apart with half that as
  // the gap.
  static int RowTop(int row) { return kMargin + row * (kRow + kRow / 2); }

  // A label whose middle is on row r's, at x (the label column when -1).
  Tmy_Label* AddLabel(const char* text, int row, int x = -1);
  // Just right of the widest label added so far.
  int ControlColumn() const;
  Tmy_IntEdit* AddIntEdit(int x, int row, int width, int64_t value, int64_t min, int64_t max, int64_t step,
                          const char* unit);
  Tmy_FloatEdit* AddFloatEdit(int x, int row, int width, int decimals, int64_t value, int64_t min, int64_t max,
                              const char* unit);
  Tmy_FrequencyEdit* AddFrequencyEdit(int x, int row, int width, int64_t value, int64_t min, int64_t max);
  Tmy_ComboBox* AddList(int x, int y, int width);
  Tmy_Btn2* AddButton(const char* caption, int x, int row, int width);
  // Sizes the content to what it holds.
  void Finish();
  int Run();

  TmyControl* GetControl(int index) const { return Controls[static_cast<size_t>(index)]; }
  int GetControlCount() const { return static_cast<int>(Controls.size()); }
  std::vector<Tmy_Label*>& GetLabels() { return Labels; }

protected:
  template <class Edit>
  Edit* Styled(Edit* edit);

  HFONT Font = nullptr;
  std::vector<TmyControl*> Controls;
  std::vector<Tmy_Label*> Labels;
};
