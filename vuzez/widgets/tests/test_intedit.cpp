// HALVEX_GUI_TEST: pop-ups and the windowed twin are real windows.
// The integer edits: the value pipeline, limits, snapping, hexadecimal text,
// the character filter and commit keys, focus loss, the wheel with its
// automatic step, the drop-down list through real messages, the digit wheel
// on Shift, attached controls that follow the edit, and the user-entry flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "myapplication.h"
#include "../../framework/tests/inputfixture.h"
#include "mybutton.h"
#include "myhover.h"
#include "mydigitwheel.h"
#include "myfloatingselection.h"
#include "myintedit.h"
#include "myupdown.h"

namespace {

void Pump() { gApplication.ProcessMessages(); }

// The two vectors grow together, so an index means the same event in both. The user flag is read
// inside the event because a later change may alter it. The cast holds only for senders of type
// Tmy_IntEdit; the windowed twin needs a receiver of its own.
struct Recorder {
  std::vector<int64_t> values;
  std::vector<bool> user;
  void Changed(TmyControl* sender) {
    auto* e = static_cast<Tmy_IntEdit*>(sender);
    values.push_back(e->GetValue());
    user.push_back(e->IsUserEntry());
  }
};

class IntEdit : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running without a window.
  void SetUp() override { ASSERT_NE(window.GetHandle(), nullptr); }
  // The event is bound after construction, so the initial value is not recorded. The edit before
  // is not deleted; a test that calls this in a loop does that itself. Limits of 0 and 0 mean no
  // limits.
  Tmy_IntEdit* Make(int format, int64_t value, int64_t min, int64_t max, int spinStyle = 0) {
    edit = new Tmy_IntEdit(&window, 10, 10, 120, 24, format, value, min, max, 1, spinStyle);
    edit->OnValueChange.Bind(&Recorder::Changed, &recorder);
    return edit;
  }
  // Characters go straight to the edit, whoever has the focus. The cast to unsigned char keeps
  // those above 127 from turning into huge numbers; \r stands for Enter and \x1b for Escape.
  void Type(const char* s) {
    for (; *s; ++s) {
      unsigned c = static_cast<unsigned char>(*s);
      edit->RouteChar(&c, 0);
    }
  }
  // Here the high word counts whole notches, not 120 for each. The shift is done unsigned, so -1
  // becomes 0xFFFF0000.
  void Wheel(int notches) { edit->DoOnMouseWheel(static_cast<int>(static_cast<uint32_t>(notches) << 16), edit); }
  std::string Text() { return edit->GetText().GetText(); }

  TInputFixture input;
  TmyComponent window{"window", WS_POPUP | WS_VISIBLE, 0, 50, 50, 400, 120, nullptr};
  Tmy_IntEdit* edit = nullptr;
  Recorder recorder;
};

}  // namespace

TEST_F(IntEdit, ValuePipelineClampsSnapsAndFiresOnlyOnChange) {
  Make(0, 0, 0, 0);
  EXPECT_EQ(edit->GetTypeId(), 95);
  edit->SetValue(INT64_MAX);
  EXPECT_EQ(edit->GetValue(), INT64_MAX) << "no limits at all";
  // The smallest value has no positive counterpart in 64 bits, so its text cannot come from
  // negating it first.
  edit->SetValue(INT64_MIN);
  EXPECT_EQ(Text(), "-9223372036854775808");
  recorder.values.clear();

  edit->SetMax(100);
  edit->SetValue(150);
  EXPECT_EQ(edit->GetValue(), 100);
  edit->SetValue(-5);
  EXPECT_EQ(edit->GetValue(), 0);
  edit->SetValue(0);
  // Only 150, cut to 100, and -5, raised to 0, were reported. SetMax added no entry, although the
  // value was still INT64_MIN when the limit came.
  EXPECT_EQ(recorder.values, (std::vector<int64_t>{100, 0})) << "the same value fires nothing";
  // A minimum above the maximum takes the maximum along, and the value is then lifted into the new
  // range.
  edit->SetMin(200);
  EXPECT_EQ(edit->GetMax(), 200);
  EXPECT_EQ(edit->GetValue(), 200);
  EXPECT_EQ(Text(), "200");

  // Both limits back at 0 means none again, which the negative value below needs.
  edit->SetMin(0);
  edit->SetMax(0);
  edit->SetStep(10);
  // The second flag alone makes SetValue snap: 37 / 10 gives 3, and 3 times 10 is 30. The division
  // drops the fraction, so -37 goes up to -30 and not down to -40.
  edit->SetSnapToStep(0, 1);
  edit->SetValue(37);
  EXPECT_EQ(edit->GetValue(), 30);
  edit->SetValue(-37);
  EXPECT_EQ(edit->GetValue(), -30) << "truncation toward zero";
}

TEST_F(IntEdit, StepsOfZeroOrLessAndNegativeListSpacingsAreRefused) {
  Make(0, 37, 0, 0);
  edit->SetStep(10);
  // A refused step leaves the old one in force. Zero must never get in, since snapping divides by
  // the step.
  edit->SetStep(0);
  edit->SetStep(-5);
  EXPECT_EQ(edit->GetStep(), 10);
  // Switching the snapping on applies it at once to the value already there.
  edit->SetSnapToStep(1, 1);
  EXPECT_EQ(edit->GetValue(), 30);
  // The negative spacing is dropped, so the choice stays automatic: for 0 to 1000 that is 1. Spin
  // style 3 has to be set before DropDown, as it brings the button that is passed.
  edit->SetDropListStep(-3);
  edit->SetMax(1000);
  edit->SetSpinStyle(3);
  edit->DropDown(edit->GetButton());
  ASSERT_NE(edit->GetDropList(), nullptr);
  EXPECT_EQ(edit->GetListStep(), 1) << "the range chose the spacing";
}

namespace {

// Start value, limits and step for one turn of the wheel, with the value after it and the number
// of change events, which is 0 when the value already stands at the limit.
struct WheelCase {
  const char* name;
  int64_t value, min, max, step;
  bool snap;
  int autoDigits;
  int notches;
  int64_t expected;
  int changes;
};

// Snapping goes to the next multiple, so 37 turns down to 30, not 27. With one automatic digit
// 1000 rises by 100 but falls by 10, since the values below it have a digit less: 990, not 900.
// Three notches in one turn are a single change.
const WheelCase kWheelCases[] = {
    {"PlainStep", 5, 0, 0, 1, false, 0, 3, 8, 1},
    {"SnapDownFrom37", 37, 0, 0, 10, true, 0, -1, 30, 1},
    {"SnapUpFrom37", 37, 0, 0, 10, true, 0, 1, 40, 1},
    {"SnapUpFromMinus37", -37, 0, 0, 10, true, 0, 1, -30, 1},
    {"AutoStepUpFrom1000", 1000, 0, 0, 1, false, 1, 1, 1100, 1},
    {"AutoStepDownFrom1000", 1000, 0, 0, 1, false, 1, -1, 990, 1},
    {"AutoStepTwoDigits", 12345, 0, 0, 1, false, 2, 1, 12445, 1},
    {"AtMaxNothing", 100, 0, 100, 1, false, 0, 1, 100, 0},
    {"AtMinNothing", 0, 0, 100, 1, false, 0, -1, 0, 0},
    {"ClampedToMax", 95, 0, 100, 10, false, 0, 1, 100, 1},
};

class IntEditWheel : public IntEdit, public ::testing::WithParamInterface<WheelCase> {};

}  // namespace

TEST_P(IntEditWheel, OneTurnGivesTheValue) {
  const WheelCase& c = GetParam();
  Make(0, c.value, c.min, c.max);
  edit->SetStep(c.step);
  // The second flag stays 0 so that the start value of 37 is kept; snapped to 30 beforehand, one
  // notch down would end at 20.
  edit->SetSnapToStep(c.snap, 0);
  edit->SetAutoStepDigits(c.autoDigits);
  // Setting up may have fired events; only those of the turn are counted.
  recorder.values.clear();
  recorder.user.clear();
  Wheel(c.notches);
  EXPECT_EQ(edit->GetValue(), c.expected);
  EXPECT_EQ(static_cast<int>(recorder.values.size()), c.changes);
  // Without a change the vector is empty, and back() on it would be undefined.
  if (c.changes) {
    EXPECT_TRUE(recorder.user.back()) << "a wheel turn is the user's entry";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, IntEditWheel, ::testing::ValuesIn(kWheelCases),
                         [](const ::testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

TEST_F(IntEdit, HexadecimalTextAndFormatChanges) {
  Make(1, 255, 0, 0);
  EXPECT_EQ(Text(), "ff");
  EXPECT_EQ(edit->GetUnit(), TmyString("h"));
  edit->SetFormat(2);
  EXPECT_EQ(Text(), "FF");
  // Hexadecimal text shows the 64 bits as they are: -1 is sixteen Fs, not a minus sign and a 1.
  edit->SetValue(-1);
  EXPECT_EQ(Text(), "FFFFFFFFFFFFFFFF");
  edit->SetFormat(1);
  edit->SetText("");
  // Both cases of a digit are accepted whatever the format. The capital stays as typed until Enter
  // reads the text: 1 x 16 + 10 = 26.
  Type("1Ag");
  EXPECT_EQ(Text(), "1A") << "g is no hex digit";
  Type("\r");
  EXPECT_EQ(edit->GetValue(), 26);
  // ParseText only reads: the edit still holds 26 when the format changes below.
  EXPECT_EQ(edit->ParseText("0x10"), 16);

  recorder.values.clear();
  edit->SetFormat(0);
  EXPECT_EQ(edit->GetUnit(), TmyString(""));
  EXPECT_EQ(Text(), "26");
  EXPECT_EQ(recorder.values.size(), 1u) << "a format change of a non-zero value fires once";
  // Setting 0 is a change from 26 and fires, so the record is cleared after it and not before.
  edit->SetValue(0);
  recorder.values.clear();
  edit->SetFormat(1);
  EXPECT_TRUE(recorder.values.empty()) << "of 0, not at all";
}

TEST_F(IntEdit, ANumberPastWhatTheFieldHoldsIsTakenAsTooLarge) {
  // Without limits the text's value as read: a decimal number within the
  // signed 64 bits, a hexadecimal one within all 64 (two's complement, as
  // the field shows it); past that, the end of the signed range. Several
  // once wrapped round 2^64 to small numbers.
  const struct {
    int format;
    const char* text;
    int64_t expected;
  } cases[] = {
      {0, "9223372036854775807", INT64_MAX},
      {0, "9223372036854775808", INT64_MAX},
      {0, "18446744073709551616", INT64_MAX},
      {0, "18446744073709551617", INT64_MAX},
      {0, "100000000000000000000000000000000007", INT64_MAX},
      {0, "-9223372036854775808", INT64_MIN},
      {0, "-9223372036854775809", INT64_MIN},
      {0, "-18446744073709551617", INT64_MIN},
      {0, " 18446744073709551617 kHz", INT64_MAX},
      {1, "ffffffffffffffff", -1},
      {1, "8000000000000000", INT64_MIN},
      {1, "10000000000000000", INT64_MAX},
      {1, "0x10000000000000007", INT64_MAX},
      {2, "-10000000000000000", INT64_MIN},
  };
  for (const auto& c : cases) {
    // 42 is not among the expected results, so an edit that merely fell back to its value would be
    // noticed.
    Make(c.format, 42, 0, 0);
    EXPECT_EQ(edit->ParseText(c.text), c.expected) << c.format << " '" << c.text << "'";
    delete edit;
    edit = nullptr;
  }
  // Typed into a field with limits, such a number ends at the end its sign
  // points to.
  for (const char* typed : {"18446744073709551617\r", "-18446744073709551617\r"}) {
    Make(0, 5, -1000, 1000);
    ASSERT_TRUE(edit->SetFocus());
    edit->SetText("");
    Type(typed);
    EXPECT_EQ(edit->GetValue(), typed[0] == '-' ? -1000 : 1000) << typed;
    delete edit;
    edit = nullptr;
  }
}

TEST_F(IntEdit, EnterCommitsEscapeRestoresAndEmptyTextKeepsTheValue) {
  Make(0, 42, 0, 1000);
  ASSERT_TRUE(edit->SetFocus());
  // The old 42 is gone after typing: taking the focus selects the whole text, and the first digit
  // replaces it.
  Type("77");
  EXPECT_EQ(Text(), "77");
  Type("\x1b");
  EXPECT_EQ(Text(), "42");
  EXPECT_TRUE(recorder.values.empty()) << "Escape fires nothing";
  EXPECT_FALSE(edit->TestFlag(TmyControl::kFlagFocusPath)) << "the focus left the edit";

  // Escape and Enter both give up the focus, so it is taken again before each further entry.
  ASSERT_TRUE(edit->SetFocus());
  Type("123\r");
  EXPECT_EQ(edit->GetValue(), 123);
  ASSERT_EQ(recorder.user.size(), 1u);
  EXPECT_TRUE(recorder.user[0]);
  ASSERT_TRUE(edit->SetFocus());
  // An empty text is not read as 0: Enter keeps 123 and puts its text back.
  edit->SetText("");
  Type("\r");
  EXPECT_EQ(edit->GetValue(), 123);
  EXPECT_EQ(Text(), "123") << "shown again";
  // The last entry came from the keyboard, so this also shows that the user flag does not stick to
  // later changes made by code.
  edit->SetValue(5);
  ASSERT_FALSE(recorder.user.empty());
  EXPECT_FALSE(recorder.user.back()) << "a value set by code";
  Type(" x");
  EXPECT_EQ(Text(), "5") << "space and letters are swallowed";
}

namespace {

// Equal caret and anchor mean that nothing is selected; otherwise the typed sign replaces the text
// between them.
struct MinusCase {
  const char* text;
  unsigned caret, anchor;
  const char* expected;
};

// A minus is taken only at position 0 and only if no other sign would follow. With "-12" and the
// caret at 0 it is refused, but with the old sign selected it takes its place. Selecting all of
// "12" leaves the sign alone.
const MinusCase kMinusCases[] = {
    {"", 0, 0, "-"},
    {"12", 0, 0, "-12"},
    {"12", 2, 2, "12"},
    {"-12", 0, 0, "-12"},
    {"-12", 0, 1, "-12"},  // the selected sign is replaced by the new one
    {"-12", 1, 1, "-12"},
    {"12", 0, 2, "-"},
};

}  // namespace

TEST_F(IntEdit, MinusOnlyAtTheStartAndNotBeforeASign) {
  Make(0, 0, 0, 0);
  for (const MinusCase& c : kMinusCases) {
    edit->SetText(c.text);
    edit->SetSelection(c.caret, c.anchor);
    Type("-");
    EXPECT_EQ(Text(), c.expected) << "'" << c.text << "' at " << c.caret << "," << c.anchor;
  }
}

TEST_F(IntEdit, LeavingWithoutCommitOnFocusLossReportsTheOldValue) {
  Make(0, 10, 0, 100);
  // A second control is needed as a place for the focus to go.
  Tmy_Edit* other = new Tmy_Edit(&window, 10, 60, 100, 24, 0x41);
  ASSERT_TRUE(edit->SetFocus());
  Type("55");
  other->SetFocus();
  EXPECT_EQ(edit->GetValue(), 55) << "committed on focus loss";
  edit->SetCommitOnFocusLoss(0);
  ASSERT_TRUE(edit->SetFocus());
  Type("77");
  // Cleared after the typing, so that the one event left over comes from the loss of focus.
  recorder.values.clear();
  other->SetFocus();
  EXPECT_EQ(Text(), "55");
  // An exception to firing only on change: the typed 77 is dropped and the value stays 55, yet the
  // event comes once more, carrying 55.
  EXPECT_EQ(recorder.values, std::vector<int64_t>{55}) << "fired with the old value";
}

namespace {

// The range always starts at 0; listStep is the spacing the edit must choose for it, entries the
// number of rows that follow and last the value of the final row.
struct ListCase {
  const char* name;
  bool windowed;
  int64_t max;
  int64_t listStep;
  int entries;
  int64_t last;
};

// 100000 / 100 gives 1001 rows with row 0, and 30000 / 50 gives 601. INT64_MAX holds 922 whole
// spacings of 10^16, so rows 0 to 922 make 923; the maximum is no multiple and gets a row of its
// own, the 924th.
const ListCase kListCases[] = {
    {"Thousand", false, 1000, 1, 1001, 1000},
    {"HundredThousand", false, 100000, 100, 1001, 100000},
    {"ThirtyThousand", false, 30000, 50, 601, 30000},
    {"WindowedHundredThousand", true, 100000, 100, 1001, 100000},
    {"WindowedThirtyThousand", true, 30000, 50, 601, 30000},
    // Past the tables the spacing goes on in tens: about a thousand rows.
    {"WholeSixtyFourBits", false, INT64_MAX, 10000000000000000, 924, INT64_MAX},
    {"WindowedWholeSixtyFourBits", true, INT64_MAX, 10000000000000000, 924, INT64_MAX},
};

class IntEditList : public IntEdit, public ::testing::WithParamInterface<ListCase> {};

}  // namespace

TEST_P(IntEditList, TheDropButtonOpensAListOfAboutAThousandValues) {
  const ListCase& c = GetParam();
  TmyFloatingSelection* list = nullptr;
  TmyIntEdit* windowed = nullptr;
  if (c.windowed) {
    // The arguments after the size are those Make passes: format, value, minimum, maximum, step
    // and spin style 3 for the drop button.
    windowed = new TmyIntEdit(window.GetHandle(), 10, 10, 120, 24, 0, 0, 0, c.max, 1, 3);
    EXPECT_EQ(windowed->GetTypeId(), 14);
    ASSERT_NE(windowed->GetButton(), nullptr);
    windowed->DropDown(windowed->GetButton());
    list = windowed->GetDropList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(windowed->GetListStep(), c.listStep);
  } else {
    Make(0, 0, 0, c.max, 3);
    // A real click on the drop button, right of the edit.
    SendMessageA(window.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(140, 20));
    SendMessageA(window.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(140, 20));
    list = edit->GetDropList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(edit->GetListStep(), c.listStep);
  }
  EXPECT_EQ(list->GetCount(), c.entries);
  EXPECT_EQ(list->GetRowText(0), TmyString("0"));
  EXPECT_EQ(list->GetRowText(1), TmyString(std::to_string(c.listStep).c_str()));
  EXPECT_EQ(list->GetRowText(c.entries - 1), TmyString(std::to_string(c.last).c_str()));
  // Does nothing in the cases without a window of their own, where the pointer is still null.
  delete windowed;  // closes its list
}

INSTANTIATE_TEST_SUITE_P(Table, IntEditList, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(IntEdit, AFixedSpacingOverTheWhole64BitRangeGivesABoundedList) {
  // The distance between these limits does not fit a signed 64-bit number, and one row for each
  // value could never be held. The list stops at 100000 rows, starting from the minimum.
  Make(0, INT64_MAX, INT64_MIN, INT64_MAX, 3);
  edit->SetDropListStep(1);
  edit->DropDown(edit->GetButton());
  TmyFloatingSelection* list = edit->GetDropList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 100000);
  // INT64_MAX would be far beyond the last row, so the highlight is held at the last index there
  // is.
  EXPECT_EQ(list->GetHighlighted(), 99999) << "the value lies past the last row";
  EXPECT_EQ(list->GetRowText(0), TmyString(std::to_string(INT64_MIN).c_str()));
  EXPECT_EQ(list->GetRowText(1), TmyString(std::to_string(INT64_MIN + 1).c_str()));
}

TEST_F(IntEdit, TheValueFollowsTheListsHighlightAndKeysReachTheOpenList) {
  Make(0, 3, 0, 5, 3);
  // The unit is set before the list opens and then appears in each row that is read.
  edit->SetUnit("Hz");
  edit->SetFocus();
  edit->DropDown(edit->GetButton());
  TmyFloatingSelection* list = edit->GetDropList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 6);
  EXPECT_EQ(list->GetHighlighted(), 3);
  EXPECT_EQ(list->GetRowText(4), TmyString("4 Hz"));
  EXPECT_TRUE(edit->TestFlag(TmyControl::kFlagFocusPath)) << "the edit keeps the focus";
  // Keys sent to the window travel the focus path to the edit and on to the
  // list, whose short rows move the highlight line itself.
  SendMessageA(window.GetHandle(), WM_KEYDOWN, VK_UP, 0);
  // Turning up goes to the smaller index, and the edit takes over the row's value at once, without
  // waiting for the list to close.
  EXPECT_EQ(list->GetHighlighted(), 2);
  EXPECT_EQ(edit->GetValue(), 2);
  ASSERT_FALSE(recorder.user.empty());
  EXPECT_TRUE(recorder.user.back()) << "a pick in the list is the user's entry";
  SendMessageA(window.GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
  // The list is gone only after the queue has run, and only then must the edit no longer point to
  // it.
  Pump();
  EXPECT_EQ(edit->GetDropList(), nullptr) << "closed and forgotten";
  EXPECT_EQ(edit->GetValue(), 2) << "closing keeps the last value";
  EXPECT_FALSE(edit->TestFlag(TmyControl::kFlagFocusPath)) << "the focus left the edit";
}

TEST_F(IntEdit, RestingOnTheDropButtonOpensTheListAndAttachedControlsFollow) {
  Make(0, 0, 0, 100, 3);
  Tmy_Btn2* button = edit->GetButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetLeft(), edit->GetRight());
  EXPECT_EQ(button->GetBoundsWidth(), 24);
  // The pointer rests on the button: the hover monitor's check after the
  // delay opens the list.
  input.cursor = {50 + 140, 50 + 20};
  SendMessageA(window.GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(140, 20));
  auto* monitor = static_cast<TmyHoveringMonitor*>(gApplication.GetHoverMonitorObject());
  ASSERT_NE(monitor, nullptr);
  ASSERT_EQ(monitor->GetWatched(), button);
  // The clock is moved past the delay and the monitor's timer message is sent by hand, so the test
  // need not wait.
  input.ticks += 600;
  SendMessageA(monitor->GetHandle(), WM_TIMER, TmyHoveringMonitor::kTimer, 0);
  ASSERT_NE(edit->GetDropList(), nullptr);
  // The list is already open when the button reports resting again; this call must not disturb it.
  button->DoOnHover();  // one list at a time
  edit->SetBounds(30, 40, 100, 30);
  // The button's left edge follows the edit's right one: 30 + 100 = 130. Top and height are taken
  // over from the edit.
  EXPECT_EQ(button->GetLeft(), 130);
  EXPECT_EQ(button->GetTop(), 40);
  EXPECT_EQ(button->GetBoundsHeight(), 30);
  EXPECT_EQ(button->GetBoundsWidth(), 24) << "the width stays";
  edit->SetVisible(false);
  EXPECT_TRUE(button->IsHidden());
  edit->SetEnabled(false);
  EXPECT_FALSE(button->IsEnabled());
  edit->SetSpinStyle(0);
  EXPECT_EQ(edit->GetButton(), nullptr);
}

TEST_F(IntEdit, UpDownsOfSpinStylesOneAndTwo) {
  Make(0, 0, 0, 100, 1);
  ASSERT_NE(edit->GetUpDown(), nullptr);
  EXPECT_EQ(edit->GetUpDown()->GetBoundsWidth(), 8) << "24 / 3 with border size 3";
  edit->SetBorderSize(4);
  // The style is set again after the border size, and the width is read afterwards. A third of 24
  // is 8, which is less than 2 x 4 + 2 = 10, so the lower bound decides.
  edit->SetSpinStyle(1);
  EXPECT_EQ(edit->GetUpDown()->GetBoundsWidth(), 10) << "at least 2 x 4 + 2";
  edit->SetSpinStyle(2);
  EXPECT_EQ(edit->GetUpDown()->GetBoundsWidth(), 72);
  EXPECT_EQ(edit->GetUpDown()->GetLeft(), edit->GetRight());
  // A step of the up-down is one wheel notch of the edit.
  edit->GetUpDown()->Step(3);
  EXPECT_EQ(edit->GetValue(), 3);
  edit->SetBounds(0, 50, 100, 24);
  EXPECT_EQ(edit->GetUpDown()->GetLeft(), 100);
  EXPECT_EQ(edit->GetUpDown()->GetTop(), 50);
}

TEST_F(IntEdit, ShiftAndAMoveOpenTheDigitWheelAlsoWithoutLimits) {
  Make(0, 1234, 0, 0, 4);
  edit->SetFocus();
  edit->DoOnMouseMove(0, 10, 10);
  EXPECT_EQ(edit->GetDigitWheel(), nullptr) << "not without Shift";
  // The wheel opens on a move with Shift held, not on the key itself, so the same move is sent a
  // second time.
  input.PressKey(VK_SHIFT);
  edit->DoOnMouseMove(0, 10, 10);
  TmyFloatingSelection2* wheel = edit->GetDigitWheel();
  ASSERT_NE(wheel, nullptr);
  // The largest signed 64-bit number has nineteen digits; without limits the wheel stops at
  // sixteen, all of them nines.
  EXPECT_EQ(wheel->GetMax(), 9999999999999999LL) << "no limits: sixteen drums";
  EXPECT_EQ(wheel->GetDigitCount(), 16);
  EXPECT_EQ(wheel->GetBoundsHeight(), 48);
  // In screen coordinates: window 50, edit 10, half the edit's height 12, less half the wheel's
  // height 24, gives 48.
  EXPECT_EQ(wheel->GetTop(), 50 + 10 + 12 - 24) << "centred on the edit";
  EXPECT_TRUE(IsWindowVisible(wheel->GetHandle()));
  // Drums count from the units as 0, so drum 2 is the hundreds. Rolling by one digit height adds
  // one there: 1234 becomes 1334.
  EXPECT_TRUE(wheel->RollDigit(2, wheel->GetDigitHeight(), 1));
  EXPECT_EQ(edit->GetValue(), 1334) << "the edit follows the wheel";
  ASSERT_FALSE(recorder.user.empty());
  EXPECT_TRUE(recorder.user.back());
  // Keys reach the open wheel: releasing Shift ends it.
  input.ReleaseKey(VK_SHIFT);
  SendMessageA(window.GetHandle(), WM_KEYUP, VK_SHIFT, 0);
  Pump();
  EXPECT_EQ(edit->GetDigitWheel(), nullptr);
}

TEST_F(IntEdit, TheSpinControlsGoWithTheEditAndAnEditOutlivesThem) {
  Make(0, 0, 0, 100, 3);
  Tmy_Btn2* button = edit->GetButton();
  ASSERT_EQ(button->GetParent(), &window);
  delete edit;
  edit = nullptr;
  // The button's address is only compared here, never followed, because the object is gone by now.
  for (TmyControl* c = window.GetFirstChild(); c; c = c->GetNextSibling()) EXPECT_NE(c, button);
  // The parent's window destroyed from outside takes the windowed edit and
  // its up-down in whichever order.
  auto* host = new TmyComponent("host", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 60, nullptr);
  new TmyIntEdit(host->GetHandle(), 10, 10, 100, 24, 0, 5, 0, 10, 1, 1);
  // Nothing is compared in this part; the test holds if destroying the window and running the
  // queue afterwards get through.
  DestroyWindow(host->GetHandle());
  Pump();
}

TEST_F(IntEdit, TheWindowedTwinFiltersWhatItsWindowInserts) {
  TmyIntEdit windowed(window.GetHandle(), 10, 10, 120, 24, 0, 7, 0, 1000, 1, 0);
  int changes = 0;
  // A receiver of its own is used, as the Recorder casts its sender to the edit without a window.
  struct Count {
    int* n;
    void Changed(TmyControl*) { ++*n; }
  } count{&changes};
  windowed.OnValueChange.Bind(&Count::Changed, &count);
  SetFocus(windowed.GetHandle());
  // Everything is selected, so the first accepted character replaces the 7; the x and the space
  // must not be inserted.
  SendMessageA(windowed.GetHandle(), EM_SETSEL, 0, -1);
  for (char c : std::string("4x2 ")) SendMessageA(windowed.GetHandle(), WM_CHAR, static_cast<WPARAM>(c), 0);
  EXPECT_EQ(windowed.GetText(), TmyString("42"));
  SendMessageA(windowed.GetHandle(), WM_CHAR, 13, 0);
  EXPECT_EQ(windowed.GetValue(), 42);
  // Typing 4 and 2 reports nothing; the single change comes from Enter.
  EXPECT_EQ(changes, 1);
  EXPECT_NE(GetFocus(), windowed.GetHandle()) << "Enter leaves the edit";
}
