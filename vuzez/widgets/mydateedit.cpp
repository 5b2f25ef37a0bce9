// Time and date fields: their texts, accepted characters and wheel steps;
// the date pickers opening and closing their calendar.
#include "mydateedit.h"

// ---------------------------------------------------------------------------
// Time edits

template <class Base>
void TmyTimeEditT<Base>::DoOnChar(unsigned* character, int keyFlags) {
  const unsigned c = *character;
  // The separator passes the integer edit's digits-only rule: the text
  // that the edit shows (and parses) holds it. Both forms insert it.
  if (c == static_cast<unsigned char>(separator)) {
    this->InsertChar(character, keyFlags);
    return;
  }
  if (c == '+' || c == '-' || c == '.') {
    *character = 0;
    return;
  }
  Base::DoOnChar(character, keyFlags);
}

template <class Base>
void TmyTimeEditT<Base>::DoOnMouseWheel(int wheelParam, TmyControl* sender) {
  unsigned start = 0, end = 0;
  this->SelectionRange(&start, &end);
  unsigned caret = 0, anchor = 0;
  if constexpr (Base::kWindowless) caret = this->GetSelection(&anchor);
  this->SetStep(start < 3 ? 3600 : (start < 8 ? 60 : 1));
  Base::DoOnMouseWheel(wheelParam, sender);
  if constexpr (Base::kWindowless) this->SetSelection(caret, anchor);
  else this->SetSelection(static_cast<int>(start), static_cast<int>(start));
}

template <class Base>
TmyString TmyTimeEditT<Base>::FormatValue(int64_t v) {
  return FormatTimeText(v, showSeconds != 0, separator, &hours, &minutes, &seconds);
}

template <class Base>
int64_t TmyTimeEditT<Base>::ParseText(TmyString text) {
  int64_t v = 0;
  if (!ParseTimeText(text.GetText(), separator, &v)) {
    this->SetText(FormatValue(this->model.value));
    return this->model.value;
  }
  this->OnParseText.Invoke(this, text, &v);
  return v;
}

template <class Base>
void TmyTimeEditT<Base>::SetTextKeepSelection(const char* text) {
  if constexpr (Base::kWindowless) {
    unsigned anchor = 0;
    const unsigned caret = this->GetSelection(&anchor);
    this->SetText(text);
    this->SetSelection(caret, anchor);
  } else {
    int end = 0;
    const int start = this->GetSelection(&end);
    this->SetWindowText(text);
    this->SetSelection(start, end);
  }
}

template class TmyTimeEditT<Tmy_IntEdit>;
template class TmyTimeEditT<TmyIntEdit>;

Tmy_TimeEdit::Tmy_TimeEdit(TmyControl* parent, int x, int y, int width, int height, int64_t value, int rightAligned,
                           int spinStyle, int showSeconds)
    : TmyTimeEditT(parent, x, y, width, height, value, rightAligned, spinStyle, showSeconds) {
  RegisterTypeId(this, 98, "_TimeEdit");
  SetValue(value);
}

TmyTimeEdit::TmyTimeEdit(HWND parent, int x, int y, int width, int height, int64_t value, int rightAligned,
                         int spinStyle, int showSeconds)
    : TmyTimeEditT(parent, x, y, width, height, value, rightAligned, spinStyle, showSeconds) {
  RegisterTypeId(this, 26, "TimeEdit");
  SetValue(value);
}

// ---------------------------------------------------------------------------
// Date edits

template <class Base>
void TmyDateEditT<Base>::DoOnChar(unsigned* character, int keyFlags) {
  const unsigned c = *character;
  if (c == '-') {
    if constexpr (!Base::kWindowless) TmyControl::DoOnChar(character, keyFlags);
    else *character = 0;
    return;
  }
  if (c == '+' || c == '.') {
    *character = 0;
    return;
  }
  Base::DoOnChar(character, keyFlags);
}

template <class Base>
void TmyDateEditT<Base>::DoOnMouseWheel(int wheelParam, TmyControl*) {
  const int notches = static_cast<int16_t>(static_cast<uint32_t>(wheelParam) >> 16);
  unsigned start = 0, end = 0;
  this->SelectionRange(&start, &end);
  unsigned caret = 0, anchor = 0;
  int windowedEnd = 0;
  if constexpr (Base::kWindowless) caret = this->GetSelection(&anchor);
  else this->GetSelection(&windowedEnd);
  const int part = start < 6 ? 0 : (start < 11 ? 1 : 2);
  this->SetUserValue(StepDate(this->model.value, notches, part, this->GetMin(), this->GetMax()));
  if constexpr (Base::kWindowless) this->SetSelection(caret, anchor);
  else this->SetSelection(static_cast<int>(start), windowedEnd);
}

template <class Base>
TmyString TmyDateEditT<Base>::FormatValue(int64_t v) {
  return FormatDateText(v);
}

template <class Base>
int64_t TmyDateEditT<Base>::ParseText(TmyString text) {
  int64_t v = ParseDateText(text.GetText());
  this->OnParseText.Invoke(this, text, &v);
  return v;
}

template class TmyDateEditT<Tmy_IntEdit>;
template class TmyDateEditT<TmyIntEdit>;

Tmy_DateEdit::Tmy_DateEdit(TmyControl* parent, int x, int y, int width, int height, int64_t value, int rightAligned,
                           int spinStyle)
    : TmyDateEditT(parent, x, y, width, height, value, rightAligned, spinStyle) {
  RegisterTypeId(this, 99, "_DateEdit");
  SetMaxLength(14);
  SetValue(value);
}

CtbDateEdit::CtbDateEdit(HWND parent, int x, int y, int width, int height, int64_t value, int rightAligned,
                         int spinStyle)
    : TmyDateEditT(parent, x, y, width, height, value, rightAligned, spinStyle) {
  RegisterTypeId(this, 89, "DateEdit");
  SetMaxLength(14);
  SetValue(value);
}

// ---------------------------------------------------------------------------
// Date pickers

template <class Base, class Edit>
TmyDatePickerT<Base, Edit>::~TmyDatePickerT() {
  delete calendar;
  calendar = nullptr;
}

template <class Base, class Edit>
void TmyDatePickerT<Base, Edit>::Build(Edit* edit, DWORD calendarStyle, DWORD calendarExStyle) {
  const int width = this->GetBoundsWidth(), height = this->GetBoundsHeight();
  dateEdit = edit;
  dateEdit->SetBorderStyle(6);
  dropButton = new Tmy_Btn2("", this, width - height, 0, height, height);
  dropButton->SetKind(1);
  dropButton->SetGlyphSize(10);
  dropButton->SetGroup(1);
  dropButton->SetAllowAllUp(1);
  dropButton->OnClick.Bind(&TmyDatePickerT::OnDropButton, this);
  calendar = new CtbCalendar(nullptr, this->GetLeft(), this->GetTop() + height, calendarStyle, calendarExStyle);
  calendar->TmyControl::SetFont(this->GetFont());
  calendar->SetBackColor(this->GetBackColor());
  calendar->SetTextColor(this->GetTextColor());
  calendar->SetFaceColor(this->GetFaceColor());
  calendar->SetArrowColor(static_cast<COLORREF>(this->GetTextColor()));
  calendar->SetSkinned(this->IsSkinned());
  calendar->OnDateChanged.Bind(&TmyDatePickerT::OnCalendarDate, this);
  calendar->OnFocus.Bind(&TmyDatePickerT::OnCalendarFocus, this);
}

template <class Base, class Edit>
void TmyDatePickerT<Base, Edit>::DropDown(bool show) {
  busy = 1;
  if (show) {
    POINT p = {0, 0};
    if constexpr (std::is_base_of_v<TmyComponent, Base>) {
      p.y = this->GetBoundsHeight();
      ClientToScreen(this->GetHandle(), &p);
    } else {
      this->GetScreenPosition(&p, true);
      p.y += this->GetBoundsHeight();
    }
    calendar->Move(p.x, p.y);
    // With another date this fires the calendar's change, which closes it
    // through OnCalendarDate; it is opened again below.
    calendar->SetDate(dateEdit->GetValue());
  }
  calendar->SetVisible(show);
  ::SetFocus(calendar->GetHandle());
  dropButton->SetDown(show, 0);
  busy = 0;
}

template <class Base, class Edit>
void TmyDatePickerT<Base, Edit>::OnDropButton(TmyControl*) {
  DropDown(dropButton->IsDown());
}

template <class Base, class Edit>
void TmyDatePickerT<Base, Edit>::OnCalendarDate(TmyControl*) {
  dateEdit->SetValue(calendar->GetDate());
  DropDown(false);
}

template <class Base, class Edit>
void TmyDatePickerT<Base, Edit>::OnCalendarFocus(TmyControl*, bool gained) {
  if (gained || busy) return;
  if (calendar->IsVisible()) DropDown(false);
}

template class TmyDatePickerT<TmyControl, Tmy_DateEdit>;
template class TmyDatePickerT<TmyComponent, CtbDateEdit>;

Tmy_DatePicker::Tmy_DatePicker(TmyControl* parent, int x, int y, int width, int height)
    : TmyDatePickerT(parent, x, y, width, height) {
  RegisterTypeId(this, 100, "_DatePicker");
  SetBorderStyle(0);
  Build(new Tmy_DateEdit(this, 0, 0, width - height, height, 0, 1, 0), WS_POPUP,
        WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE);
}

CtbDatePicker::CtbDatePicker(HWND parent, int x, int y, int width, int height)
    : TmyDatePickerT("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | 0x80, 0, x, y, width, height, parent) {
  RegisterTypeId(this, 90, "DatePicker");
  SetBorderStyle(0);
  Build(new CtbDateEdit(handle, 0, 0, width - height, height, 0, 1, 0), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
        WS_EX_TOOLWINDOW);
}
