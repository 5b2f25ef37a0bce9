// The integer edits: the value pipeline, decimal and hexadecimal text, the
// character filter and commit keys, the wheel, the spin controls that follow
// the edit, the drop-down list of values and the digit wheel, and the input
// routing to an open pop-up. One template serves both twins.
#include "myintedit.h"

#include <cmath>
#include <cstdint>

#include "mybutton.h"
#include "mydigitwheel.h"
#include "mydrawing.h"
#include "myfloatingselection.h"
#include "myformat.h"
#include "myinput.h"
#include "myupdown.h"

namespace {

constexpr int64_t kNoLimitWheelMax = 9999999999999999LL;  // 10^16 - 1: sixteen drums

// Spacings of the drop-down list, in steps: the 1-2-5 sequence of the
// windowless edit and the 1-5 sequence of the windowed one, up to 10^8.
constexpr int64_t kListSpacings125[] = {1,       2,       5,       10,       20,       50,       100,
                                        200,     500,     1000,    2000,     5000,     10000,    20000,
                                        50000,   100000,  200000,  500000,   1000000,  2000000,  5000000,
                                        10000000, 20000000, 50000000, 100000000};
constexpr int64_t kListSpacings15[] = {1,      5,      10,      50,      100,      500,      1000,     5000,    10000,
                                       50000,  100000, 500000,  1000000, 5000000,  10000000, 50000000, 100000000};
static_assert(sizeof kListSpacings125 / sizeof kListSpacings125[0] == 25, "the 1-2-5 table has 25 entries");
static_assert(sizeof kListSpacings15 / sizeof kListSpacings15[0] == 17, "the 1-5 table has 17 entries");

// Counts the edit's user-entry depth up for a scope.
class UserEntry {
public:
  explicit UserEntry(int* depth) : depth(depth) { ++*depth; }
  ~UserEntry() { --*depth; }
  UserEntry(const UserEntry&) = delete;
  UserEntry& operator=(const UserEntry&) = delete;

private:
  int* depth;
};

}  // namespace

// ---------------------------------------------------------------------------
// The value model

int64_t TmyIntValueModel::StepForValue(int64_t v) const {
  if (autoStepDigits == 0) return step;
  const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (a == 0) return 1;
  int n = static_cast<int>(std::floor(std::log10(static_cast<double>(a)))) - autoStepDigits;
  if (n < 0) n = 0;
  int64_t result = 1;
  for (int i = 0; i < n && i < 18; ++i) result *= 10;
  return result;
}

int64_t TmyIntValueModel::Constrain(int64_t v) const {
  if (valueSnap) v = (v / step) * step;
  if (LimitsActive()) {
    if (v > max) v = max;
    if (v < min) v = min;
  }
  return v;
}

TmyString TmyIntValueModel::Format(int64_t v) const {
  if (format == 1) return IntToHex(static_cast<uint64_t>(v)).ToLower();
  if (format == 2) return IntToHex(static_cast<uint64_t>(v)).ToUpper();
  return IntToStr(v);
}

bool TmyIntValueModel::Parse(const TmyString& text, int64_t* out) const {
  // As scanf reads a number: spaces skipped, a sign, "0x" before hex digits;
  // the number ends at the first character that does not fit.
  const char* c = text.GetText();
  while (*c == ' ' || (*c >= '\t' && *c <= '\r')) ++c;
  bool negative = false;
  if (*c == '-' || *c == '+') negative = *c++ == '-';
  const bool hex = format != 0;
  bool any = false;
  if (hex && c[0] == '0' && (c[1] == 'x' || c[1] == 'X')) {
    any = true;  // "0x" alone reads as 0
    c += 2;
  }
  // What the field can carry: a decimal number its signed 64-bit range, a
  // hexadecimal one all 64 bits, as the field shows a negative value in
  // two's complement. A number past that is too large: it is held at the
  // end of the signed range, which the field's limits then take in, rather
  // than wrapped round to some small value.
  const unsigned base = hex ? 16 : 10;
  const uint64_t limit = hex ? UINT64_MAX : negative ? uint64_t(1) << 63 : static_cast<uint64_t>(INT64_MAX);
  uint64_t v = 0;
  bool over = false;
  for (;; ++c) {
    unsigned digit;
    if (*c >= '0' && *c <= '9') digit = static_cast<unsigned>(*c - '0');
    else if (hex && *c >= 'a' && *c <= 'f') digit = static_cast<unsigned>(*c - 'a' + 10);
    else if (hex && *c >= 'A' && *c <= 'F') digit = static_cast<unsigned>(*c - 'A' + 10);
    else break;
    if (over || v > (limit - digit) / base) over = true;
    else v = v * base + digit;
    any = true;
  }
  if (!any) return false;
  if (over) *out = negative ? INT64_MIN : INT64_MAX;
  else *out = static_cast<int64_t>(negative ? 0 - v : v);
  return true;
}

bool TmyIntValueModel::WheelTarget(int notches, int64_t* out) {
  if (LimitsActive() && ((value >= max && notches >= 0) || (value <= min && notches <= 0))) return false;
  step = notches > 0 ? StepForValue(value) : StepForValue(value + notches);
  int64_t v = value;
  if (wheelSnap) {
    // A value between grid points first moves to the neighbouring point in
    // the wheel's direction.
    v = (v / step) * step;
    if (notches < 0 && value > 0 && v != value) v += step;
    if (notches > 0 && value < 0 && v != value) v -= step;
  }
  v += static_cast<int64_t>(notches) * step;
  if (LimitsActive()) {
    if (v < min) v = min;
    if (v > max) v = max;
  }
  *out = v;
  return true;
}

void TmyIntValueModel::WheelRange(int64_t* low, int64_t* high) const {
  if (LimitsActive()) {
    *low = min;
    *high = max;
  } else {
    *low = 0;
    *high = kNoLimitWheelMax;
  }
}

namespace {

// The list's rows are measured in int pixels: it never holds more, whatever
// the range and a fixed spacing.
constexpr uint64_t kMaxListEntries = 100000;
// The rows the spacing tables aim at.
constexpr uint64_t kListRows = 1000;

// The product or sum, held at the 64-bit limit it passes: list entries past
// the range are lowered to max anyway.
int64_t SaturatingMul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
  return r;
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b < 0 ? INT64_MIN : INT64_MAX;
  return r;
}

}  // namespace

int TmyIntValueModel::PlanList(const int64_t* table, int entries, int* selected) {
  const uint64_t ustep = static_cast<uint64_t>(step);
  const uint64_t count = (static_cast<uint64_t>(max) - static_cast<uint64_t>(min)) / ustep;
  listStep = dropListStep;
  if (listStep == 0) {
    listStep = table[entries - 1];
    for (int i = 0; i < entries; ++i) {
      if (static_cast<uint64_t>(table[i]) * kListRows >= count) {
        listStep = table[i];
        break;
      }
    }
    // Past the table's end the spacing goes on in tens, so that a range as
    // wide as the 64-bit numbers still gets about a thousand rows (at most
    // 10^17 here: no product overflows).
    while (count / static_cast<uint64_t>(listStep) > kListRows) listStep *= 10;
  }
  const uint64_t ulistStep = static_cast<uint64_t>(listStep);
  const int64_t spacing = SaturatingMul(listStep, step);
  const int64_t base = (min / listStep) * listStep;
  const uint64_t last = kMaxListEntries - 1;
  uint64_t n = count / ulistStep;
  if (n > last) n = last;
  while (n < last && SaturatingAdd(base, SaturatingMul(static_cast<int64_t>(n), spacing)) / step * step < max) ++n;
  // ((value - min) / step + listStep / 2) / listStep, without overflow.
  const uint64_t offset = (static_cast<uint64_t>(value) - static_cast<uint64_t>(min)) / ustep;
  uint64_t pick = offset / ulistStep + (offset % ulistStep + ulistStep / 2 >= ulistStep ? 1 : 0);
  if (value < min || pick > n) pick = value < min ? 0 : n;
  *selected = static_cast<int>(pick);
  return static_cast<int>(n + 1);
}

int64_t TmyIntValueModel::ListItem(int index) const {
  const int64_t spacing = SaturatingMul(listStep, step);
  int64_t v = SaturatingMul(SaturatingAdd(min / spacing, index), spacing);
  if (v > max) v = max;
  if (v < min) v = min;
  return v;
}

// ---------------------------------------------------------------------------
// Construction and the value

template <class Base, class Spin>
TmyIntEditT<Base, Spin>::~TmyIntEditT() {
  // The spin controls live in the parent's tree but report to this edit:
  // they go with it.
  DeleteSpinControls();
  if (dropList) {
    dropList->OnClose.Reset();
    delete dropList;
  }
  if (digitWheel) {
    digitWheel->OnClose.Reset();  // its destructor would report to this edit
    delete digitWheel;
  }
  dropList = nullptr;
  digitWheel = nullptr;
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::Init(int format, int64_t value, int64_t min, int64_t max, int spinStyle) {
  model.min = min;
  model.max = max;
  SetFormat(format);
  SetSpinStyle(spinStyle);
  model.wheelSnap = model.valueSnap = false;
  SetValue(value);
  model.dropListStep = 0;
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetValue(int64_t v) {
  if constexpr (kWindowless) model.step = model.StepForValue(v);
  v = model.Constrain(v);
  const bool changed = v != model.value;
  model.value = v;
  TmyString text = FormatValue(v);
  OnFormatValue.Invoke(this, v, &text);
  // The text is refreshed on every call, also when the value stays.
  if (text.Compare(this->GetText()) != 0) this->SetText(text);
  if (changed) DoOnValueChange();
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetUserValue(int64_t v) {
  UserEntry entry(&userEntry);
  SetValue(v);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::Commit() {
  SetUserValue(ParseText(this->GetText()));
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::DoOnValueChange() {
  OnValueChange.Invoke(this);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetMin(int64_t m) {
  if (m == model.min) return;
  model.min = m;
  if (m >= model.max) model.max = m;
  if (model.value < model.min) SetValue(model.min);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetMax(int64_t m) {
  if (m == model.max) return;
  model.max = m;
  if (m <= model.min) model.min = m;
  if (model.value > model.max) SetValue(model.max);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetStep(int64_t s) {
  if (s > 0) model.step = s;
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetSnapToStep(int wheelSnap, int valueSnap) {
  model.wheelSnap = wheelSnap != 0;
  model.valueSnap = valueSnap != 0;
  SetValue(model.value);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetFormat(int f) {
  if (f == model.format) return;
  model.format = f;
  const int64_t v = model.value;
  model.value = 0;
  SetUnit(f != 0 ? "h" : "");
  SetValue(v);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetUnit(const char* text) {
  Base::SetUnit(TmyString(text));
}

template <class Base, class Spin>
TmyString TmyIntEditT<Base, Spin>::FormatValue(int64_t v) {
  return model.Format(v);
}

template <class Base, class Spin>
int64_t TmyIntEditT<Base, Spin>::ParseText(TmyString text) {
  int64_t v = model.value;
  model.Parse(text, &v);
  OnParseText.Invoke(this, text, &v);
  return v;
}

// ---------------------------------------------------------------------------
// Typing, focus, wheel

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SelectionRange(unsigned* start, unsigned* end) {
  if constexpr (kWindowless) {
    unsigned anchor = 0;
    const unsigned caret = this->GetSelection(&anchor);
    *start = caret < anchor ? caret : anchor;
    *end = caret < anchor ? anchor : caret;
  } else {
    int stop = 0;
    *start = static_cast<unsigned>(this->GetSelection(&stop));
    *end = static_cast<unsigned>(stop);
  }
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::InsertChar(unsigned* character, int keyFlags) {
  // The windowed edit's own window inserts what its base lets through.
  if constexpr (kWindowless) Base::DoOnChar(character, keyFlags);
  else TmyControl::DoOnChar(character, keyFlags);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::DoOnChar(unsigned* character, int keyFlags) {
  auto toBase = [&]() { InsertChar(character, keyFlags); };
  const unsigned c = *character;
  const bool hexDigit = model.format != 0 && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
  if ((c >= '0' && c <= '9') || hexDigit) {
    toBase();
  } else if (c == 13) {
    Commit();
    toBase();
    *character = 0;
    LeaveEdit();
    this->Invalidate();
  } else if (c == 27) {
    SetValue(model.value);  // the text of the value again
    *character = 0;
    toBase();
    LeaveEdit();
    this->Invalidate();
  } else if (c == '-' && model.format == 0) {
    unsigned start = 0, end = 0;
    SelectionRange(&start, &end);
    const TmyString text = this->GetText();
    const bool atStart = start == 0;
    if (atStart && (text.GetLength() == 0 || text.GetText()[0] != '-' || end > 0)) toBase();
    else *character = 0;
  } else if (c < 32) {
    toBase();
  } else {
    *character = 0;  // spaces and everything else that is no digit
  }
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::LeaveEdit() {
  TmyControl* c = this->GetParent();
  if (!c) return;
  if constexpr (kWindowless) {
    while (c->GetParent() && c->TestFlag(TmyControl::kFlagFocusable)) c = c->GetParent();
  } else {
    while (c->GetParent() && !c->TestFlag(TmyControl::kFlagFocusable)) c = c->GetParent();
  }
  c->SetFocus();
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::DoOnFocus(bool gained) {
  Base::DoOnFocus(gained);
  if (gained) return;
  if (model.commitOnFocusLoss) {
    Commit();
  } else {
    // The typed text is thrown away; the edit reports its value again.
    const int64_t v = model.value;
    model.value = INT64_MIN;
    SetValue(v);
  }
  ClosePopups();
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::ClosePopups() {
  if (dropList) PostMessageA(dropList->GetHandle(), WM_CLOSE, 0, 0);
  if (digitWheel) PostMessageA(digitWheel->GetHandle(), WM_CLOSE, 0, 0);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::MouseWheel(int wheelParam, TmyControl* sender) {
  (void)sender;
  const int notches = static_cast<int16_t>(static_cast<uint32_t>(wheelParam) >> 16);
  UserEntry entry(&userEntry);
  Commit();
  int64_t v = 0;
  if (model.WheelTarget(notches, &v)) SetValue(v);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::DoOnMouseWheel(int wheelParam, TmyControl* sender) {
  MouseWheel(wheelParam, sender);  // the wheel ends here, not at the parent
}

// ---------------------------------------------------------------------------
// Spin controls

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::DeleteSpinControls() {
  Spin* spin = upDown;
  Tmy_Btn2* button = dropButton;
  upDown = nullptr;
  dropButton = nullptr;
  if (spin) spin->OnDestroy.Reset();
  if (button) button->OnDestroy.Reset();
  delete spin;
  delete button;
  model.digitWheelMode = false;
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetSpinStyle(int spinStyle) {
  DeleteSpinControls();
  const int x = this->GetRight(), y = this->GetTop(), h = this->GetBoundsHeight();
  TmyControl* parentControl = this->GetParent();
  auto makeUpDown = [&](int width) {
    if constexpr (kWindowless) {
      upDown = new Spin(parentControl, x, y, width, h, 0, 1);
      upDown->SetNotifyControl(this);
    } else {
      HWND parentWindow = ::GetParent(this->GetHandle());
      upDown = new Spin(parentWindow, x, y, width, h, 0, 1);
      upDown->SetNotifyWindow(this->GetHandle());
    }
  };
  auto watch = [&](TmyControl* c) {
    if (c) c->OnDestroy.Bind(&TmyIntEditT::SpinControlGone, this);
  };
  switch (spinStyle) {
    case 1: {
      int width = static_cast<int>(static_cast<unsigned>(h) / 3);
      const int least = 2 * this->GetBorderSize() + 2;
      if (width < least) width = least;
      makeUpDown(width);
      upDown->SetBorderSize(1);
      break;
    }
    case 2:
      makeUpDown(3 * h);
      upDown->GetStyle()->Assign(this->GetStyle(), true);
      break;
    case 3:
      if (!parentControl) break;
      dropButton = new Tmy_Btn2("", parentControl, x, y, h, h);
      dropButton->SetKind(1);
      dropButton->GetStyle()->Assign(this->GetStyle(), true);
      dropButton->OnClick.Bind(&TmyIntEditT::ButtonEvent, this);
      dropButton->OnHover.Bind(&TmyIntEditT::ButtonEvent, this);
      break;
    case 4: model.digitWheelMode = true; break;
    default: break;
  }
  watch(upDown);
  watch(dropButton);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SpinControlGone(TmyControl* sender) {
  // Deleted with its parent's tree or window before the edit.
  if (sender == upDown) upDown = nullptr;
  if (sender == dropButton) dropButton = nullptr;
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::AdjustBounds(int* x, int* y, int* width, int* height) {
  auto follow = [&](TmyControl* c) {
    if (!c) return;
    c->Move(*x + *width, *y);
    if (c->GetBoundsHeight() != *height) c->Resize(c->GetBoundsWidth(), *height);
  };
  follow(upDown);
  follow(dropButton);
  Base::AdjustBounds(x, y, width, height);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetEnabled(bool enable) {
  Base::SetEnabled(enable);
  if (upDown) upDown->SetEnabled(enable);
  if (dropButton) dropButton->SetEnabled(enable);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetVisible(bool show) {
  Base::SetVisible(show);
  if (upDown) upDown->SetVisible(show);
  if (dropButton) dropButton->SetVisible(show);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::SetTextColor(int colour) {
  Base::SetTextColor(colour);
  if (upDown) upDown->SetIndicatorColor(colour);
}

// ---------------------------------------------------------------------------
// Pop-ups

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::DropDown(TmyControl* sender) {
  if (dropList) return;
  if (sender != dropButton && this->HasFocus()) return;
  int selected = 0;
  const int entries = kWindowless ? model.PlanList(kListSpacings125, 25, &selected)
                                  : model.PlanList(kListSpacings15, 17, &selected);
  POINT at;
  this->GetScreenPosition(&at, false);
  dropList = new TmyFloatingSelection(this, at.x, at.y + this->GetBoundsHeight(), this->GetBoundsWidth(), 200, entries);
  dropList->OnGetText.Bind(&TmyIntEditT::ListText, this);
  dropList->OnSelect.Bind(&TmyIntEditT::ListSelect, this);
  dropList->OnClose.Bind(&TmyIntEditT::PopupClosed, this);
  OnDropDown.Invoke(this, dropList);
  dropList->Popup(selected, kAlignRight | kAlignVCenter);
  if (dropButton) dropButton->ClearPressed();
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::ListText(TmyControl* sender, int index, TmyString* out) {
  (void)sender;
  const int64_t item = model.ListItem(index);
  *out = FormatValue(item);
  const TmyString unit = this->GetUnit();
  if (unit.GetLength() > 0) {
    *out += " ";
    *out += unit;
  }
  OnFormatValue.Invoke(this, item, out);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::ListSelect(TmyControl* sender, int index) {
  (void)sender;
  SetUserValue(model.ListItem(index));  // the value follows the highlight
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::WheelValue(TmyControl* sender, int64_t v) {
  (void)sender;
  SetUserValue(v);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::PopupClosed(TmyControl* sender) {
  if (sender == dropList) dropList = nullptr;
  if (sender == digitWheel) digitWheel = nullptr;
  // A pop-up closed because the focus went elsewhere leaves the focus there.
  if (this->TestFlag(TmyControl::kFlagFocusPath)) LeaveEdit();
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::DoOnMouseMove(int keys, int x, int y) {
  if constexpr (kWindowless) Base::DoOnMouseMove(keys, x, y);
  if (!model.digitWheelMode || !(GetModifierKeys() & 2) || digitWheel) return;
  POINT at;
  this->GetScreenPosition(&at, false);
  const int h = this->GetBoundsHeight();
  digitWheel = new TmyFloatingSelection2(this, at.x, at.y + h / 2 - h, this->GetBoundsWidth(), 2 * h);
  digitWheel->OnValueChange.Bind(&TmyIntEditT::WheelValue, this);
  digitWheel->OnClose.Bind(&TmyIntEditT::PopupClosed, this);
  PrepareDigitWheel(digitWheel);
  if (dropButton) dropButton->ClearPressed();
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::PrepareDigitWheel(TmyFloatingSelection2* wheel) {
  int64_t low = 0, high = 0;
  model.WheelRange(&low, &high);
  wheel->SetRange(low, high);
  wheel->SetValue(model.value);
  OnDigitWheelOpen.Invoke(this, wheel);
  wheel->Show();
}

// While a pop-up is open it takes the edit's input: the pop-ups never take
// the focus, so the keyboard and the wheel work them through the edit.
template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::RouteMouseEvent(int type, int keys, int x, int y) {
  if (dropList) dropList->RouteMouseEvent(type, keys, x, y);
  else if (digitWheel) digitWheel->RouteMouseEvent(type, keys, x, y);
  else Base::RouteMouseEvent(type, keys, x, y);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::RouteKeyDown(int key, int keyFlags) {
  if (dropList) dropList->RouteKeyDown(key, keyFlags);
  else if (digitWheel) digitWheel->RouteKeyDown(key, keyFlags);
  else Base::RouteKeyDown(key, keyFlags);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::RouteKeyUp(int key, int keyFlags) {
  if (dropList) dropList->RouteKeyUp(key, keyFlags);
  else if (digitWheel) digitWheel->RouteKeyUp(key, keyFlags);
  else Base::RouteKeyUp(key, keyFlags);
}

template <class Base, class Spin>
void TmyIntEditT<Base, Spin>::RouteChar(unsigned* character, int keyFlags) {
  if (dropList) dropList->RouteChar(character, keyFlags);
  else if (digitWheel) digitWheel->RouteChar(character, keyFlags);
  else Base::RouteChar(character, keyFlags);
}

template class TmyIntEditT<Tmy_Edit, Tmy_UpDown>;
template class TmyIntEditT<TmyEdit, TmyUpDown>;

// ---------------------------------------------------------------------------
// The twins

Tmy_IntEdit::Tmy_IntEdit(TmyControl* parentControl, int x, int y, int width, int height, int format, int64_t value,
                         int64_t min, int64_t max, int rightAlign, int spinStyle)
    : TmyIntEditT(parentControl, x, y, width, height, rightAlign ? kAlignRight | kAlignVCenter : kAlignLeft | kAlignVCenter) {
  RegisterTypeId(this, 95, "_IntEdit");
  Init(format, value, min, max, spinStyle);
}

void Tmy_IntEdit::SetFont(HFONT newFont) { Tmy_Edit::SetFont(newFont); }

void Tmy_IntEdit::SetDropListStep(int steps) {
  if (steps >= 0) model.dropListStep = static_cast<int64_t>(static_cast<uint32_t>(steps));
}

TmyIntEdit::TmyIntEdit(HWND parentWindow, int x, int y, int width, int height, int format, int64_t value, int64_t min,
                       int64_t max, int rightAlign, int spinStyle)
    : TmyIntEditT(parentWindow, x, y, width, height,
                  static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DLGFRAME | WS_TABSTOP |
                                     ES_AUTOHSCROLL | (rightAlign ? ES_RIGHT : 0))) {
  RegisterTypeId(this, 14, "IntEdit");
  Init(format, value, min, max, spinStyle);
}
