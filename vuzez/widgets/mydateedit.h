// Time and date fields on the integer edits, and the date pickers that drop
// the month calendar below a date field: TmyTimeEdit and Tmy_TimeEdit hold
// seconds of the day, CtbDateEdit and Tmy_DateEdit dates (100-ns counts
// since 1601), CtbDatePicker and Tmy_DatePicker a date field, a drop button
// and the calendar as a pop-up.
#pragma once

#include "mycalendar.h"
#include "myintedit.h"

// The time edit on either integer edit.
template <class Base>
class TmyTimeEditT : public Base {
public:
  template <class Parent>
  TmyTimeEditT(Parent parent, int x, int y, int width, int height, int64_t value, int rightAligned, int spinStyle,
               int seconds)
      // The first value differs from the real one, so that setting the real
      // one formats it with the time edit's own text.
      : Base(parent, x, y, width, height, 0, value ^ 1, 0, 86400, rightAligned, spinStyle),
        separator(':'),
        showSeconds(seconds) {}

  // The separator goes into the text (the windowless edit inserts it, the
  // windowed one's native window does); '+', '-' and '.' are ignored.
  void DoOnChar(unsigned* character, int keyFlags) override;
  // The part under the selection start is stepped: hours, minutes, seconds.
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  TmyString FormatValue(int64_t v) override;
  // Fewer than two numbers: the value's text comes back and the value stays.
  int64_t ParseText(TmyString text) override;
  virtual void SetTextKeepSelection(const char* text);

  char GetSeparator() const { return separator; }
  int GetHours() const { return hours; }
  int GetMinutes() const { return minutes; }
  int GetSeconds() const { return seconds; }

protected:
  char separator;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int showSeconds;
};

class Tmy_TimeEdit : public TmyTimeEditT<Tmy_IntEdit> {
public:
  Tmy_TimeEdit(TmyControl* parent, int x, int y, int width, int height, int64_t value, int rightAligned, int spinStyle,
               int showSeconds);
};

class TmyTimeEdit : public TmyTimeEditT<TmyIntEdit> {
public:
  TmyTimeEdit(HWND parent, int x, int y, int width, int height, int64_t value, int rightAligned, int spinStyle,
              int showSeconds);
};

// The date edit on either integer edit.
template <class Base>
class TmyDateEditT : public Base {
public:
  template <class Parent>
  TmyDateEditT(Parent parent, int x, int y, int width, int height, int64_t value, int rightAligned, int spinStyle)
      : Base(parent, x, y, width, height, 0, value, 0, kDateMax, rightAligned, spinStyle) {}

  // '-' goes to the native window of the windowed edit and is dropped by
  // the windowless one; '+' and '.' are ignored.
  void DoOnChar(unsigned* character, int keyFlags) override;
  // The year, month or day under the selection start steps in whole days.
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  TmyString FormatValue(int64_t v) override;
  int64_t ParseText(TmyString text) override;
};

class Tmy_DateEdit : public TmyDateEditT<Tmy_IntEdit> {
public:
  Tmy_DateEdit(TmyControl* parent, int x, int y, int width, int height, int64_t value, int rightAligned,
               int spinStyle);
};

class CtbDateEdit : public TmyDateEditT<TmyIntEdit> {
public:
  CtbDateEdit(HWND parent, int x, int y, int width, int height, int64_t value, int rightAligned, int spinStyle);
};

// What both pickers do alike; Base is TmyControl or TmyComponent.
template <class Base, class Edit>
class TmyDatePickerT : public Base {
public:
  template <class... Args>
  explicit TmyDatePickerT(Args&&... args) : Base(std::forward<Args>(args)...) {}
  ~TmyDatePickerT() override;

  void SetDate(int64_t date) { dateEdit->SetValue(date); }
  int64_t GetDate() const { return dateEdit->GetValue(); }
  Edit* GetDateEdit() const { return dateEdit; }
  Tmy_Btn2* GetDropButton() const { return dropButton; }
  CtbCalendar* GetCalendar() const { return calendar; }
  // Opens the calendar below the picker with the field's date, or closes it.
  void DropDown(bool show);
  void OnDropButton(TmyControl* sender);
  void OnCalendarDate(TmyControl* sender);
  void OnCalendarFocus(TmyControl* sender, bool gained);
  bool IsBusy() const { return busy != 0; }

protected:
  // The parts, once the picker itself exists.
  void Build(Edit* edit, DWORD calendarStyle, DWORD calendarExStyle);

  Edit* dateEdit = nullptr;
  Tmy_Btn2* dropButton = nullptr;
  CtbCalendar* calendar = nullptr;
  int busy = 0;
};

class Tmy_DatePicker : public TmyDatePickerT<TmyControl, Tmy_DateEdit> {
public:
  Tmy_DatePicker(TmyControl* parent, int x, int y, int width, int height);
};

class CtbDatePicker : public TmyDatePickerT<TmyComponent, CtbDateEdit> {
public:
  CtbDatePicker(HWND parent, int x, int y, int width, int height);
};
