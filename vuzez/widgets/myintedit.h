// The 64-bit integer edits: Tmy_IntEdit on the windowless text edit and
// TmyIntEdit on the system's edit window. Both keep a value inside optional
// limits, commit typed text on Enter or focus loss, step with the wheel or
// an attached up-down, offer a drop-down list of values and the digit wheel.
// The float, frequency, time and date edits are built on them.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "myedit.h"

class Tmy_Btn2;
class Tmy_UpDown;
class TmyUpDown;
class TmyFloatingSelection;
class TmyFloatingSelection2;

// What the two twins share: the value with its limits, step and snapping,
// the decimal or hexadecimal text, the wheel's arithmetic and the layout of
// the drop-down list.
struct TmyIntValueModel {
  int64_t value = 0;
  int64_t min = 0;
  int64_t max = 0;  // min = max = 0: no limits
  int format = 0;   // 0 decimal, 1 hex lower case, 2 hex upper case
  int64_t step = 1;
  bool digitWheelMode = false;
  bool commitOnFocusLoss = true;
  bool wheelSnap = false;
  bool valueSnap = false;
  int autoStepDigits = 0;
  int64_t listStep = 1;
  int64_t dropListStep = 0;

  bool LimitsActive() const { return min != 0 || max != 0; }
  // The automatic step keeps autoStepDigits + 1 adjustable leading digits.
  int64_t StepForValue(int64_t v) const;
  // Snapping (with valueSnap) and the limits, max first.
  int64_t Constrain(int64_t v) const;
  TmyString Format(int64_t v) const;
  // False when no digit could be read.
  bool Parse(const TmyString& text, int64_t* out) const;
  // The value one wheel turn of notches gives; false when the value sits at
  // the limit it turns towards. Stores the step it used.
  bool WheelTarget(int notches, int64_t* out);
  // The digit wheel's range: no limits turn into 0 .. 10^16 - 1.
  void WheelRange(int64_t* low, int64_t* high) const;
  // Plans the drop-down list with the table of spacings; returns the entry
  // count and the entry of the value through selected.
  int PlanList(const int64_t* table, int entries, int* selected);
  int64_t ListItem(int index) const;
};

// The integer edit on either text edit: Base is Tmy_Edit (windowless, with
// a Tmy_UpDown) or TmyEdit (windowed, with a TmyUpDown). Everything the twins
// do alike lives here; the classes below add what differs.
template <class Base, class Spin>
class TmyIntEditT : public Base {
public:
  static constexpr bool kWindowless = std::is_base_of_v<Tmy_Edit, Base>;

  template <class... Args>
  explicit TmyIntEditT(Args&&... args) : Base(std::forward<Args>(args)...) {}
  ~TmyIntEditT() override;

  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnChar(unsigned* character, int keyFlags) override;
  void AdjustBounds(int* x, int* y, int* width, int* height) override;
  void DoOnFocus(bool gained) override;
  void RouteMouseEvent(int type, int keys, int x, int y) override;
  void RouteKeyDown(int key, int keyFlags) override;
  void RouteKeyUp(int key, int keyFlags) override;
  void RouteChar(unsigned* character, int keyFlags) override;
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  void SetEnabled(bool enable) override;
  void SetVisible(bool show) override;
  void SetTextColor(int colour) override;

  virtual void DoOnValueChange();
  // Fills and shows a new digit wheel: range, value, OnDigitWheelOpen.
  virtual void PrepareDigitWheel(TmyFloatingSelection2* wheel);
  using Base::SetUnit;
  virtual void SetUnit(const char* text);
  virtual TmyString FormatValue(int64_t v);
  // The value of a text; the current value when no digit can be read.
  virtual int64_t ParseText(TmyString text);

  // The wheel handler: takes the typed text over, then steps the value.
  void MouseWheel(int wheelParam, TmyControl* sender);
  void SetValue(int64_t v);
  int64_t GetValue() const { return model.value; }
  void SetMin(int64_t m);
  void SetMax(int64_t m);
  int64_t GetMin() const { return model.min; }
  int64_t GetMax() const { return model.max; }
  // Steps of 0 or less are refused: snapping and the list divide by them.
  void SetStep(int64_t s);
  void SetSnapToStep(int wheelSnap, int valueSnap);
  void SetAutoStepDigits(int digits) { model.autoStepDigits = digits; }
  void SetFormat(int f);
  int GetFormat() const { return model.format; }
  // 0 none, 1 narrow up-down, 2 wide up-down, 3 drop button, 4 digit wheel
  // while Shift is held.
  void SetSpinStyle(int spinStyle);
  void SetCommitOnFocusLoss(int on) { model.commitOnFocusLoss = on != 0; }
  Spin* GetUpDown() const { return upDown; }
  Tmy_Btn2* GetButton() const { return dropButton; }
  // True while the edit applies a value the user entered (Enter, a commit on
  // focus loss, the wheel or up-down, a pick in a pop-up); false for values
  // set by code.
  bool IsUserEntry() const { return userEntry > 0; }
  TmyFloatingSelection* GetDropList() const { return dropList; }
  TmyFloatingSelection2* GetDigitWheel() const { return digitWheel; }
  int64_t GetListStep() const { return model.listStep; }
  // Opens the drop-down list, as the drop button's click and hover do.
  void DropDown(TmyControl* sender);

  TmyEvent<void(TmyControl* sender)> OnValueChange;
  TmyEvent<void(TmyControl* sender, TmyFloatingSelection* list)> OnDropDown;
  TmyEvent<void(TmyControl* sender, TmyFloatingSelection2* wheel)> OnDigitWheelOpen;
  TmyEvent<void(TmyControl* sender, int64_t value, TmyString* text)> OnFormatValue;
  TmyEvent<void(TmyControl* sender, TmyString text, int64_t* value)> OnParseText;

protected:
  // The rest of construction, once the derived class has registered its type.
  void Init(int format, int64_t value, int64_t min, int64_t max, int spinStyle);
  // The character goes into the text: the windowless edit inserts it, the
  // windowed one lets its native window do so.
  void InsertChar(unsigned* character, int keyFlags);
  // SetValue of the typed text, as the user's entry.
  void Commit();
  void SetUserValue(int64_t v);
  // The focus goes to the edit's surroundings.
  void LeaveEdit();
  void ListText(TmyControl* sender, int index, TmyString* out);
  void ListSelect(TmyControl* sender, int index);
  void PopupClosed(TmyControl* sender);
  void WheelValue(TmyControl* sender, int64_t v);
  void ButtonEvent(TmyControl* sender) { DropDown(sender); }
  void ClosePopups();
  void DeleteSpinControls();
  void SpinControlGone(TmyControl* sender);
  // The start and end of the selection in the edit's text.
  void SelectionRange(unsigned* start, unsigned* end);

  Spin* upDown = nullptr;
  Tmy_Btn2* dropButton = nullptr;
  TmyIntValueModel model;
  TmyFloatingSelection* dropList = nullptr;
  TmyFloatingSelection2* digitWheel = nullptr;
  int userEntry = 0;
};

class Tmy_IntEdit : public TmyIntEditT<Tmy_Edit, Tmy_UpDown> {
public:
  Tmy_IntEdit(TmyControl* parent, int x, int y, int width, int height, int format, int64_t value, int64_t min,
              int64_t max, int rightAlign, int spinStyle);

  void SetFont(HFONT newFont) override;
  int64_t GetStep() const { return model.step; }
  // Negative spacings are refused; 0 chooses one by the range.
  void SetDropListStep(int steps);
};

class TmyIntEdit : public TmyIntEditT<TmyEdit, TmyUpDown> {
public:
  TmyIntEdit(HWND parent, int x, int y, int width, int height, int format, int64_t value, int64_t min, int64_t max,
             int rightAlign, int spinStyle);
};
