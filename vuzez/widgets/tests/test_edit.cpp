// HALVEX_GUI_TEST: the clipboard and the input method are the desktop's.
// The text edits: the windowless editor's keys, characters, limits, clipboard,
// mouse placement, password field and unit text, its selection and caret by
// pixels; the windowed edit's frame, unit area, margins and change event.
#include <gtest/gtest.h>

#include <string>

#include "myapplication.h"
#include "../../framework/tests/paintroot.h"
#include "mydrawing.h"
#include "myedit.h"
#include "myinput.h"

namespace {

// Held keys for the next key press. Key() sets the bits for a single call and clears them again,
// so a modifier can't leak from one key to the next; FakeKeys turns them into key states.
int gModifiers = 0;  // bit 0 Alt, bit 1 Shift, bit 2 Ctrl
SHORT FakeKeys(int key) {
  const bool down = (key == VK_MENU && (gModifiers & 1)) || (key == VK_SHIFT && (gModifiers & 2)) ||
                    (key == VK_CONTROL && (gModifiers & 4));
  // The high bit marks a held key, as in GetKeyState. As a SHORT the value is negative, so a test
  // for below zero and a test of the bit both see it.
  return down ? static_cast<SHORT>(0x8000) : 0;
}

void Pump() { gApplication.ProcessMessages(); }

// Returns false if the clipboard doesn't open, which tests wrap in ASSERT_TRUE so that they don't
// go on with stale data.
bool PutClipboardText(const char* text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  // CF_TEXT data end with a zero byte, so "xyz" takes four bytes.
  const size_t n = strlen(text) + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, n);
  memcpy(GlobalLock(memory), text, n);
  GlobalUnlock(memory);
  // From here on the system owns the memory, so it isn't freed. The handle must be movable and
  // unlocked by this point.
  SetClipboardData(CF_TEXT, memory);
  CloseClipboard();
  return true;
}

// A clipboard that won't open and one without text come back as marked strings, so a failed
// comparison shows which of the two happened.
std::string ClipboardText() {
  std::string result;
  if (!OpenClipboard(nullptr)) return "<closed>";
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    // The text is copied while the clipboard is still open: the handle belongs to the clipboard,
    // and may neither be freed here nor be used after closing.
    result = static_cast<const char*>(GlobalLock(data));
    GlobalUnlock(data);
  } else {
    result = "<empty>";
  }
  CloseClipboard();
  return result;
}

// A paint root that holds the keyboard focus, as the window of a real tree
// does while the user types in it.
class TFocusRoot : public TmyPaintRoot {
public:
  using TmyPaintRoot::TmyPaintRoot;
  // The tests can switch this answer while the edit itself keeps its state, which separates
  // "selected" from "painted as selected".
  bool HasFocus() override { return focused; }
  bool focused = true;
};

// Googletest builds a new fixture for each test, so text, selection, limits and filters start
// fresh. The helpers call the edit's handlers directly, and the seam stands in for the keyboard
// state.
class EditTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Static, because SetInputSeam gets a pointer and the table must outlive this function. Just
    // the key state entry is replaced.
    static const TmyInputSeam seam = {nullptr, nullptr, nullptr, &FakeKeys, nullptr};
    SetInputSeam(&seam);
    gModifiers = 0;
    edit->OnChange.Bind(&EditTest::Changed, this);
  }
  void TearDown() override {
    // The seam is global state. Left in place, it would feed the fake keys to tests that run later
    // in the same process.
    SetInputSeam(nullptr);
    gModifiers = 0;
  }
  void Changed(TmyControl*) { ++changes; }
  void Type(const char* s) {
    for (; *s; ++s) {
      // Going through unsigned char keeps bytes above 0x7F positive: '\xe9' arrives as 233 and not
      // as a sign-extended 0xFFFFFFE9.
      unsigned c = static_cast<unsigned char>(*s);
      edit->RouteChar(&c, 0);
    }
  }
  // The modifiers count during the handler alone; Type() leaves them untouched and so types
  // without any.
  void Key(int key, int modifiers = 0) {
    gModifiers = modifiers;
    edit->DoOnKeyDown(key, 0);
    gModifiers = 0;
  }
  std::string Text() { return edit->GetText().GetText(); }
  // The order matters: a new text moves the caret to the start, so the selection is set after it,
  // and the counter is cleared last because setting the text may fire OnChange. The caret comes
  // before the anchor: Set("abcde", 3, 1) selects "bc" with the caret at its right end.
  void Set(const char* t, unsigned caret, unsigned anchor) {
    edit->SetText(t);
    edit->SetSelection(caret, anchor);
    changes = 0;
  }

  // Declared before the edit, whose initializer takes its address; members are built in the order
  // of their declaration. The edit sits at 10, 10, hence the 10 added wherever a test turns edit
  // coordinates into root pixels.
  TFocusRoot root{320, 60};
  Tmy_Edit* edit = new Tmy_Edit(&root, 10, 10, 200, 30, kAlignLeft | kAlignVCenter);
  int changes = 0;
};

// One key press: the state before it, the key with its modifiers in the bits of gModifiers, and
// the state after it. The last field counts the OnChange calls caused by the key, not by the
// setup.
struct KeyCase {
  const char* name;
  const char* text;
  unsigned caret, anchor;
  int key, modifiers;
  const char* expected;
  unsigned caretAfter, anchorAfter;
  int changes;
};

// The names become parts of test names, so they must be unique and hold just letters, digits or
// underscores. Modifier 2 is Shift and 4 is Ctrl. In "abcd" with caret 1 and anchor 3, Backspace
// removes "bc" and leaves "ad" with both ends at 1. Keys that move or find nothing to delete must
// report 0 changes.
const KeyCase kKeyCases[] = {
    {"BackspaceAtStartChangesNothing", "abc", 0, 0, VK_BACK, 0, "abc", 0, 0, 0},
    {"BackspaceTakesThePreviousCharacter", "abc", 2, 2, VK_BACK, 0, "ac", 1, 1, 1},
    {"BackspaceTakesTheSelection", "abcd", 1, 3, VK_BACK, 0, "ad", 1, 1, 1},
    {"DeleteAtTheEndChangesNothing", "abc", 3, 3, VK_DELETE, 0, "abc", 3, 3, 0},
    {"DeleteTakesTheNextCharacter", "abc", 1, 1, VK_DELETE, 0, "ac", 1, 1, 1},
    {"ShiftRightSelectsOneCharacter", "abcde", 2, 2, VK_RIGHT, 2, "abcde", 3, 2, 0},
    {"RightCollapsesASelectionAtItsEnd", "abcde", 3, 2, VK_RIGHT, 0, "abcde", 3, 3, 0},
    {"LeftCollapsesASelectionAtItsStart", "abcde", 3, 1, VK_LEFT, 0, "abcde", 1, 1, 0},
    {"RightAtTheEndStays", "abc", 3, 3, VK_RIGHT, 0, "abc", 3, 3, 0},
    {"UpMovesRight", "abc", 1, 1, VK_UP, 0, "abc", 2, 2, 0},
    {"DownMovesLeft", "abc", 1, 1, VK_DOWN, 0, "abc", 0, 0, 0},
    {"PageUpMovesLeft", "abc", 2, 2, VK_PRIOR, 0, "abc", 1, 1, 0},
    {"PageDownMovesRight", "abc", 2, 2, VK_NEXT, 0, "abc", 3, 3, 0},
    {"HomeGoesToTheStart", "abc", 2, 2, VK_HOME, 0, "abc", 0, 0, 0},
    {"ShiftEndSelectsToTheEnd", "abc", 1, 1, VK_END, 2, "abc", 3, 1, 0},
    {"CtrlZAndCtrlADoNothing", "abc", 1, 1, 'Z', 4, "abc", 1, 1, 0},
};

class EditKeys : public EditTest, public ::testing::WithParamInterface<KeyCase> {};

}  // namespace

TEST_P(EditKeys, KeyGivesTextSelectionAndChanges) {
  const KeyCase& c = GetParam();
  Set(c.text, c.caret, c.anchor);
  Key(c.key, c.modifiers);
  unsigned anchor = 0;
  EXPECT_EQ(Text(), c.expected);
  // GetSelection returns the caret and writes the anchor through the pointer, so this line has to
  // run before the anchor is compared.
  EXPECT_EQ(edit->GetSelection(&anchor), c.caretAfter);
  EXPECT_EQ(anchor, c.anchorAfter);
  EXPECT_EQ(changes, c.changes);
}

// The name function puts the row's name in the test name in place of its index, so a failure
// points to its row.
INSTANTIATE_TEST_SUITE_P(Table, EditKeys, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(EditTest, SetTextFiresOnlyForANewTextAndReturnsToTheStart) {
  Set("hello", 3, 5);
  // The same text again is no change: it fires nothing and leaves the caret at 3.
  edit->SetText("hello");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(edit->GetSelection(), 3u);
  edit->SetText("world");
  EXPECT_EQ(changes, 1);
  // 9 lies outside the text, so a 0 afterwards shows that the anchor was really written.
  unsigned anchor = 9;
  EXPECT_EQ(edit->GetSelection(&anchor), 0u);
  EXPECT_EQ(anchor, 0u);
  EXPECT_EQ(edit->GetScrollOffset(), 0);
  // A hex escape runs on as long as hex digits follow. The t ends it here; a letter from a to f
  // would be taken into the number.
  edit->SetText("\xe9t\xe9");  // code page 1252
  EXPECT_EQ(edit->GetWideText(), TmyWString(L"\u00e9t\u00e9"));
  EXPECT_EQ(Text(), "\xe9t\xe9");
}

TEST_F(EditTest, TypedCharactersPassTheFiltersCaseAndLimit) {
  // Mode 1 turns typed letters to upper case and mode 2 to lower case. The mode acts on what is
  // typed: "AB" stays as it is when c arrives in mode 2.
  edit->SetCharCase(1);
  Type("ab");
  EXPECT_EQ(Text(), "AB");
  // One event for each typed character.
  EXPECT_EQ(changes, 2);
  edit->SetCharCase(2);
  Type("C");
  EXPECT_EQ(Text(), "ABc");

  Set("name", 4, 4);
  edit->SetFileNameFilter(true);
  Type(":\\/*?\"<>");
  EXPECT_EQ(Text(), "name");
  EXPECT_EQ(changes, 0) << "filtered characters are dropped silently";
  // Carriage return and Escape arrive as characters too, after their key presses.
  Type("\r\x1b");
  EXPECT_EQ(changes, 0) << "control characters are not text";

  Set("abcd", 4, 4);
  edit->SetMaxLength(5);
  // The file name filter and the lower case mode are still on, and "xyz" passes both. With a limit
  // of 5, x fills the last place, while y and z are cut to nothing but still fire, which gives 3.
  Type("xyz");
  EXPECT_EQ(Text(), "abcdx");
  EXPECT_EQ(changes, 3) << "every replacement fires, also one cut to nothing";

  // A limit below the present length cuts the text at once, "abcdx" to "abc", and pulls the caret
  // back from 5 to the new end at 3.
  edit->SetMaxLength(3);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(changes, 3) << "cutting to the limit fires nothing";
  EXPECT_EQ(edit->GetSelection(), 3u);
}

TEST_F(EditTest, MaxLengthZeroMeansNoLimitAndKeepsTheText) {
  Set("abcdef", 0, 0);
  edit->SetMaxLength(0);
  EXPECT_EQ(Text(), "abcdef");
  // The caret stands at 0, so the ten digits go in front of the letters and the text grows to 16
  // characters.
  Type("0123456789");
  EXPECT_EQ(Text(), "0123456789abcdef");
}

TEST_F(EditTest, PasteHonoursTheLengthLimit) {
  ASSERT_TRUE(PutClipboardText("xyz"));
  Set("abcd", 4, 4);
  edit->SetMaxLength(5);
  // True although two of the three characters didn't fit: the result tells that data were read,
  // not that all of it went in.
  EXPECT_TRUE(edit->PasteFromClipboard());
  EXPECT_EQ(Text(), "abcdx");
  // The limit of 5 still holds. The selected "cd" is removed before the room is counted, so 2 kept
  // and 3 pasted characters fit exactly.
  Set("abcd", 2, 4);
  Key('V', 4);
  EXPECT_EQ(Text(), "abxyz") << "over the selected cd it fits whole";
  // A paste is one replacement and fires once, unlike typing, which fires for each character.
  EXPECT_EQ(changes, 1);
  // Without this the next paste would be cut, since "abc" and "xyz" make 6 characters.
  edit->SetMaxLength(0);
  Set("abc", 1, 1);
  Key(VK_INSERT, 2);
  EXPECT_EQ(Text(), "axyzbc") << "Shift+Insert pastes";
}

TEST_F(EditTest, CopyCutAndTheirFailures) {
  Set("hello world", 0, 5);
  Key('C', 4);
  EXPECT_EQ(ClipboardText(), "hello");
  // A different word from the one just copied, so that the clipboard check can't pass on what the
  // copy left there.
  Set("hello world", 6, 11);
  Key('X', 4);
  EXPECT_EQ(ClipboardText(), "world");
  EXPECT_EQ(Text(), "hello ");
  Set("hello world", 0, 5);
  // Ctrl+Insert copies as Ctrl+C does. The clipboard held "world" before, so "hello" proves a new
  // copy.
  Key(VK_INSERT, 4);
  EXPECT_EQ(ClipboardText(), "hello");
  Set("abc", 0, 3);
  Key(VK_DELETE, 2);
  EXPECT_EQ(ClipboardText(), "abc") << "Shift+Delete cuts";
  EXPECT_EQ(Text(), "");

  // A password field refuses copying, and its cut keeps the selection.
  ASSERT_TRUE(PutClipboardText("keep"));
  edit->SetPasswordChar('*');
  // Set after the mask character, so that the counter starts at 0 for the refused cuts below.
  Set("secret", 0, 6);
  EXPECT_FALSE(edit->CopyToClipboard());
  // Both cut keys are tried. If the cut deleted after a refused copy, the text would be lost
  // without being on the clipboard.
  Key('X', 4);
  Key(VK_DELETE, 2);
  EXPECT_EQ(Text(), "secret");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(ClipboardText(), "keep") << "the clipboard is left as it was";
}

namespace {

// Holds the clipboard open on a thread of its own until released.
struct ClipboardHolder {
  // Both events are manual-reset and start unsignalled: they stay set once signalled, so it
  // doesn't matter which thread gets to its wait first.
  HANDLE opened = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = nullptr;
  // Static, since CreateThread takes a plain function; the holder arrives through p and must live
  // until the thread has ended.
  static DWORD WINAPI Run(void* p) {
    auto* self = static_cast<ClipboardHolder*>(p);
    // A window made on this thread gives the open clipboard a holder of its own. While it is open
    // for that window, OpenClipboard fails for others.
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const bool open = OpenClipboard(owner);
    // Signalled whether or not the clipboard opened, so Start() tells that the thread got this
    // far. The test checks separately that the clipboard is taken.
    SetEvent(self->opened);
    // The time limit keeps a stuck test from blocking the clipboard of the desktop for good.
    WaitForSingleObject(self->release, 10000);
    if (open) CloseClipboard();
    // A window can be destroyed only by the thread that made it, so this can't move to the
    // destructor.
    DestroyWindow(owner);
    return 0;
  }
  bool Start() {
    thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
    return WaitForSingleObject(opened, 10000) == WAIT_OBJECT_0;
  }
  // The order is fixed: release the thread, wait for its end, then close the handles. Run uses the
  // events and this object up to its last steps.
  ~ClipboardHolder() {
    SetEvent(release);
    if (thread) WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(opened);
    CloseHandle(release);
  }
};

}  // namespace

TEST_F(EditTest, CutKeepsTheSelectionWhenTheClipboardDoesNotOpen) {
  Set("abc", 0, 3);
  {
    // The inner scope ends the hold, so the clipboard is free again before the text is checked and
    // the next test runs.
    ClipboardHolder holder;
    ASSERT_TRUE(holder.Start());
    ASSERT_FALSE(OpenClipboard(nullptr)) << "the other thread holds it";
    // The cut deletes only after a copy that worked; here the copy fails, so "abc" must survive.
    Key('X', 4);
    EXPECT_FALSE(edit->PasteFromClipboard());
  }
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(changes, 0);
}

TEST_F(EditTest, ReadOnlyIgnoresTypingPastingCompositionAndFocus) {
  Set("abc", 3, 3);
  edit->SetReadOnly(true);
  // Being read-only takes the focusable flag away, which is why a press can't put the edit on the
  // focus path; line by line below, each way of entering text is tried as well.
  EXPECT_FALSE(edit->TestFlag(TmyControl::kFlagFocusable));
  ASSERT_TRUE(PutClipboardText("zz"));
  Type("x");
  // The result again speaks of reading the clipboard; the text is not touched.
  EXPECT_TRUE(edit->PasteFromClipboard()) << "the data were read";
  edit->DoOnTextInput(L"comp");
  Key(VK_BACK);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(edit->GetCompositionText().GetLength(), 0u);
  EXPECT_EQ(changes, 0);
  // This goes in at the root, in root coordinates. The point 20, 20 lies inside the edit, which
  // spans 10 to 210 across and 10 to 40 down.
  root.RouteMouseEvent(1, MK_LBUTTON, 20, 20);
  root.RouteMouseEvent(0x8001, 0, 20, 20);
  EXPECT_FALSE(edit->TestFlag(TmyControl::kFlagFocusPath)) << "a press does not focus it";
  edit->SetReadOnly(false);
  EXPECT_TRUE(edit->TestFlag(TmyControl::kFlagFocusable));
}

TEST_F(EditTest, CompositionShowsAfterTheTextUntilACharacterArrives) {
  Set("ab", 2, 2);
  root.Paint();
  // Taken after a painting, because the extent is measured then; reading it earlier would give no
  // width to compare with.
  const int plain = edit->GetTextExtentSize().cx;
  edit->DoOnTextInput(L"cd");
  // New composition text just marks the extent as out of date; the next painting measures it
  // again, with "cd" included.
  EXPECT_TRUE(edit->IsMeasureNeeded());
  root.Paint();
  EXPECT_GT(edit->GetTextExtentSize().cx, plain);
  EXPECT_EQ(changes, 0) << "composition text is no change";
  // The key belongs to the composition while one is shown. Without that rule "ab" would become "a"
  // here.
  Key(VK_BACK);
  EXPECT_EQ(Text(), "ab") << "Backspace waits while composing";
  // The arriving character ends the composition and enters the text itself. The shown "cd" is
  // dropped and never becomes text by itself, hence "abx" and not "abcdx".
  Type("x");
  EXPECT_EQ(edit->GetCompositionText().GetLength(), 0u);
  EXPECT_EQ(Text(), "abx");
}

TEST_F(EditTest, ClicksPlaceTheCaretByCharacterHalves) {
  Set("WMW", 0, 0);
  root.Paint();
  const int x0 = edit->GetTextOrigin().x;
  // XOfChar counts from the start of the text, so the x of character 1 is the width of W, and the
  // width of M is the difference of two positions.
  const int w0 = edit->XOfChar(1), w1 = edit->XOfChar(2) - w0;
  // Guards the probes below: in a cell of 4 pixels, 1 and 3 still fall on different sides of the
  // middle.
  ASSERT_GT(w0, 3);
  struct {
    int x;
    unsigned expected;
  } cases[] = {
      {x0 + 1, 0},                 // left half of W
      {x0 + w0 - 1, 1},            // right half of W
      {x0 + w0 + w1 - 2, 2},       // right half of M
      {x0 + w0 + 2, 1},            // left half of M
      {x0 - 20, 0},                // left of the text
      {x0 + edit->XOfChar(3) + 30, 3},  // right of the text
  };
  for (const auto& c : cases) {
    // The handler is called directly with the edit's own coordinates, so no 10 is added; 15 is
    // half the edit's height.
    edit->DoOnLButtonDown(MK_LBUTTON, c.x, 15);
    EXPECT_EQ(edit->GetSelection(), c.expected) << "x " << c.x;
  }
  // Dragging extends from the press; a double click selects all.
  edit->DoOnLButtonDown(MK_LBUTTON, x0 + 1, 15);
  // The pointer is past the last character, so the caret stops at 3 while the anchor stays where
  // the press set it.
  edit->DoOnMouseMove(MK_LBUTTON, x0 + edit->XOfChar(3) + 5, 15);
  unsigned anchor = 9;
  EXPECT_EQ(edit->GetSelection(&anchor), 3u);
  EXPECT_EQ(anchor, 0u);
  edit->DoOnMouseMove(0, x0 + 1, 15);
  EXPECT_EQ(edit->GetSelection(), 3u) << "no button, no drag";
  // Selecting all puts the caret at the start and the anchor at the end, the same way round as
  // gaining the focus does.
  edit->DoOnDblClick(x0 + 1, 15);
  EXPECT_EQ(edit->GetSelection(&anchor), 0u);
  EXPECT_EQ(anchor, 3u);
}

TEST_F(EditTest, PasswordFieldShowsOneMaskPerCharacter) {
  Set("abcd", 0, 0);
  edit->SetPasswordChar('*');
  root.Paint();
  SIZE masked;
  edit->GetTextExtent("****", &masked);
  // The measured width is that of the mask, which shows that the letters themselves aren't what
  // gets laid out.
  EXPECT_EQ(edit->GetTextExtentSize().cx, masked.cx);
  EXPECT_EQ(edit->GetText(), TmyString("abcd")) << "the text itself stays";
  edit->DoOnTextInput(L"xy");
  EXPECT_EQ(edit->GetCompositionText().GetLength(), 0u) << "no composition in a password field";
}

TEST_F(EditTest, UnitReservesItsWidthPlusTwo) {
  RECT before;
  edit->GetTextArea(&before);
  edit->SetUnit("Hz");
  SIZE hz;
  edit->GetTextExtent("Hz", &hz);
  EXPECT_EQ(edit->GetUnitWidth(), hz.cx + 2);
  RECT after;
  edit->GetTextArea(&after);
  // The text area gives up exactly the unit's width on its right. If "Hz" measures 14 pixels, the
  // unit takes 16 and the right edge moves left by 16.
  EXPECT_EQ(before.right - after.right, hz.cx + 2);
  // A long text scrolls so that the caret stays left of the unit.
  Set("0123456789012345678901234567890123456789", 40, 40);
  // Focus comes first because it selects all with the caret at the start; the selection set
  // afterwards puts the caret back at the end. An anchor of -1 means no selection, just a caret.
  edit->SetFocus();
  edit->SetSelection(40, static_cast<unsigned>(-1));
  root.Paint();
  EXPECT_LT(edit->GetScrollOffset(), 0);
  // The caret rests in the last column before the unit. With a border of 3 and a unit of 16, that
  // is 200 - 3 - 16 - 1 = 180.
  EXPECT_EQ(edit->GetCaretX(), edit->GetBoundsWidth() - edit->GetBorderWidth() - edit->GetUnitWidth() - 1);
  // An empty unit gives back the two extra pixels too, not just the width of its letters.
  edit->SetUnit("");
  EXPECT_EQ(edit->GetUnitWidth(), 0);
}

TEST_F(EditTest, SelectionFillLiesBetweenTheComputedColumns) {
  const COLORREF back = RGB(0, 0, 0), selection = RGB(0, 160, 0);
  edit->SetBackColor(static_cast<int>(back));
  // Style value 9 holds the colour of the selection fill, as the pixels below show.
  edit->SetStyleValue(9, static_cast<int>(selection));
  Set("abcdefgh", 0, 0);
  edit->SetFocus();
  // The caret lies right of the anchor here; the fill runs from the smaller index, 2, to the
  // larger, 5.
  edit->SetSelection(5, 2);
  root.Paint();
  const int left = 10 + edit->GetTextOrigin().x + edit->XOfChar(2);
  const int right = 10 + edit->GetTextOrigin().x + edit->XOfChar(5);
  RECT area;
  edit->GetTextArea(&area);
  // In this row no glyph can cover the fill, so the pixels have one of the two plain colours. The
  // assertion below makes sure that such a row exists.
  const int y = 10 + area.top;  // above the glyphs
  ASSERT_LT(area.top, edit->GetTextOrigin().y);
  EXPECT_EQ(root.Pixel(left, y), selection);
  // The right column is exclusive: the fill ends one pixel before the x of character 5.
  EXPECT_EQ(root.Pixel(right - 1, y), selection);
  EXPECT_EQ(root.Pixel(left - 1, y), back);
  EXPECT_EQ(root.Pixel(right, y), back);
  // Without the focus the selection stays but is not painted.
  root.focused = false;
  root.Paint();
  EXPECT_EQ(root.Pixel(left, y), back);
}

TEST_F(EditTest, BlinkTicksToggleTheXorCaretAndRestoreTheBackground) {
  // Black under a white caret makes the XOR easy to read: 0 XOR white is white, and a second XOR
  // gives 0 again.
  edit->SetBackColor(static_cast<int>(RGB(0, 0, 0)));
  edit->SetTextColor(static_cast<int>(RGB(255, 255, 255)));
  Set("ab", 0, 0);
  edit->SetFocus();
  edit->SetSelection(2, static_cast<unsigned>(-1));
  root.Paint();
  ASSERT_TRUE(edit->IsCaretDrawn());
  ASSERT_NE(edit->GetBlinkTimer(), -1);
  // The caret stands after "ab", and y is at half the text height, so the probe hits the caret's
  // line and no letter.
  const int x = 10 + edit->GetCaretX();
  const int y = 10 + edit->GetTextOrigin().y + edit->GetTextExtentSize().cy / 2;
  EXPECT_EQ(root.Pixel(x, y), RGB(255, 255, 255));
  // The timer handler is called by hand, so the test neither waits for real ticks nor depends on
  // their timing.
  edit->DoOnTimer(edit->GetBlinkTimer());
  EXPECT_FALSE(edit->IsCaretDrawn());
  EXPECT_EQ(root.Pixel(x, y), RGB(0, 0, 0)) << "the background as it was";
  edit->DoOnTimer(edit->GetBlinkTimer());
  EXPECT_EQ(root.Pixel(x, y), RGB(255, 255, 255));
  // Losing the focus also stops the timer, whose id goes back to -1. A tick after that would draw
  // a caret into an edit without the focus.
  edit->DoOnFocus(false);
  EXPECT_EQ(edit->GetBlinkTimer(), -1);
  EXPECT_EQ(root.Pixel(x, y), RGB(0, 0, 0)) << "losing the focus hides the caret";
}

TEST_F(EditTest, FocusSelectsAllWithTheCaretAtTheStart) {
  Set("abc", 2, 2);
  EXPECT_TRUE(edit->SetFocus());
  unsigned anchor = 0;
  // The earlier caret at 2 is not kept: gaining the focus replaces any selection.
  EXPECT_EQ(edit->GetSelection(&anchor), 0u);
  EXPECT_EQ(anchor, 3u);
  EXPECT_EQ(edit->GetTypeId(), 94);
  EXPECT_EQ(edit->GetBorderSize(), 3);
  EXPECT_EQ(edit->GetBorderStyle(), 3);
  EXPECT_EQ(edit->GetBackColor(), 0);
  EXPECT_EQ(edit->GetStyle()->GetValueCount(), 10);
}

TEST(EditInputMethod, APasswordFieldKeepsTheInputMethodOffItsWindowWhileFocused) {
  // This needs a real window, since an input context belongs to a window handle. Both edits are
  // windowless and share the one of their parent.
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 80, nullptr);
  Tmy_Edit* password = new Tmy_Edit(&window, 0, 0, 100, 30, 0x41);
  Tmy_Edit* plain = new Tmy_Edit(&window, 0, 40, 100, 30, 0x41);
  password->SetPasswordChar('*');
  HIMC original = ImmGetContext(window.GetHandle());
  ASSERT_NE(original, nullptr);
  // Each context obtained is released again; the handle is kept just for comparing.
  ImmReleaseContext(window.GetHandle(), original);

  ASSERT_TRUE(plain->SetFocus());
  HIMC context = ImmGetContext(window.GetHandle());
  EXPECT_EQ(context, original) << "a plain field leaves it on";
  ImmReleaseContext(window.GetHandle(), context);

  ASSERT_TRUE(password->SetFocus());
  // No context means that the input method is detached from the whole window, so the plain edit
  // has to get it back when it takes the focus.
  EXPECT_EQ(ImmGetContext(window.GetHandle()), nullptr);
  ASSERT_TRUE(plain->SetFocus());
  context = ImmGetContext(window.GetHandle());
  EXPECT_EQ(context, original) << "restored when the focus leaves";
  ImmReleaseContext(window.GetHandle(), context);

  // Becoming a password field while focused switches it off at once.
  plain->SetPasswordChar('#');
  EXPECT_EQ(ImmGetContext(window.GetHandle()), nullptr);
  // With 0 the field is a plain one again, and the very same context returns, not a new one.
  plain->SetPasswordChar(0);
  context = ImmGetContext(window.GetHandle());
  EXPECT_EQ(context, original);
  ImmReleaseContext(window.GetHandle(), context);
}

// ---------------------------------------------------------------------------
// TmyEdit

namespace {

// Stands in for the fixture's counter, since the windowed tests don't use the fixture.
struct ChangeCount {
  int n = 0;
  void Changed(TmyControl*) { ++n; }
};

// Paints the edit's client area into a memory DC through its own paint path.
class MemoryPaint {
public:
  MemoryPaint(HWND window, int w, int h) : bitmap(w, h) {
    // Marks the whole client area as needing paint, so that the message below isn't met by an
    // empty update region.
    InvalidateRect(window, nullptr, FALSE);
    // The edit takes a DC in wParam as its target, so the pixels come from its own painting and
    // don't depend on what covers the window on the screen.
    SendMessageA(window, WM_PAINT, reinterpret_cast<WPARAM>(bitmap.GetDC()), 0);
    // GDI may batch drawing calls; flushing completes them before the bits are read.
    GdiFlush();
  }
  COLORREF Pixel(int x, int y) { return ::GetPixel(bitmap.GetDC(), x, y); }

private:
  TmyBitmap32 bitmap;
};

}  // namespace

TEST(WindowedEdit, FrameUnitAreaMarginsAndChangeEvent) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 100, nullptr);
  // Declared after its parent and so destroyed before it.
  TmyEdit edit(window.GetHandle(), 10, 10, 150, 24, WS_CHILD | WS_VISIBLE | WS_DLGFRAME | ES_AUTOHSCROLL);
  EXPECT_EQ(edit.GetTypeId(), 7);
  char className[16] = {};
  GetClassNameA(edit.GetHandle(), className, sizeof className);
  EXPECT_STREQ(className, "Edit");
  EXPECT_EQ(TmyControl::FromHandle(edit.GetHandle()), &edit);
  // The message returns the left margin in the low word and the right one in the high word.
  const LRESULT margins = SendMessageA(edit.GetHandle(), EM_GETMARGINS, 0, 0);
  EXPECT_EQ(LOWORD(margins), 1);
  EXPECT_EQ(HIWORD(margins), 1);
  EXPECT_EQ(edit.GetBorderStyle(), 3);
  const int border = edit.GetBorderSize();
  EXPECT_GT(border, 0);
  EXPECT_EQ(edit.GetBorderWidth(), border);
  RECT client;
  GetClientRect(edit.GetHandle(), &client);
  EXPECT_EQ(client.right, 150 - 2 * border);
  EXPECT_EQ(client.bottom, 24 - 2 * border);

  // The unit's width is measured at the next frame painting and laid out
  // through the posted width message.
  edit.SetUnit("kHz");
  // Paints the frame at once, which measures the unit. The new width is then on its way as a
  // posted message, so the client area shrinks only after Pump().
  RedrawWindow(edit.GetHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  SIZE khz;
  edit.GetTextExtent("kHz", &khz);
  EXPECT_EQ(edit.GetUnitWidth(), khz.cx + 2);
  GetClientRect(edit.GetHandle(), &client);
  EXPECT_EQ(client.right, 150 - 2 * border - edit.GetUnitWidth());
  RECT editRect;
  edit.GetEditRect(&editRect);
  // The unit cancels out: with a border of 3 and a unit of 20 the client ends at 150 - 6 - 20 =
  // 124, and 124 - 3 + 20 = 141 is the same as 150 - 3 * 3.
  EXPECT_EQ(editRect.right, client.right - border + edit.GetUnitWidth());
  // Setting the width directly takes effect without pumping messages, unlike the measured one.
  edit.SetUnitWidth(0);
  GetClientRect(edit.GetHandle(), &client);
  EXPECT_EQ(client.right, 150 - 2 * border);

  ChangeCount count;
  edit.OnChange.Bind(&ChangeCount::Changed, &count);
  edit.SetText("123");
  EXPECT_EQ(count.n, 1);
  EXPECT_EQ(edit.GetText(), TmyString("123"));

  edit.SetPasswordChar('*');
  EXPECT_EQ(edit.GetPasswordChar(), '*');
  edit.SetMaxLength(7);
  EXPECT_EQ(edit.GetMaxLength(), 7);
  // Here -1 means a caret without a selection. Passed on unchanged to EM_SETSEL it would select to
  // the end, and the end below would be 3 and not 1.
  edit.SetSelection(1, -1);
  int end = 0;
  EXPECT_EQ(edit.GetSelection(&end), 1);
  EXPECT_EQ(end, 1);
  edit.SetSelection(0, 2);
  EXPECT_EQ(edit.GetSelection(&end), 0);
  EXPECT_EQ(end, 2);
  edit.SetReadOnly(true);
  EXPECT_TRUE(edit.IsReadOnly());
  edit.SetReadOnly(false);
  EXPECT_FALSE(edit.IsReadOnly());
}

TEST(WindowedEdit, WithoutTheFocusItPaintsItsOwnBackColour) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 100, nullptr);
  TmyEdit edit(window.GetHandle(), 10, 10, 150, 24, WS_CHILD | WS_VISIBLE | WS_DLGFRAME);
  edit.SetBackColor(static_cast<int>(RGB(0, 0, 120)));
  edit.SetText("x");
  // The focus goes to the parent, so the edit paints itself in its unfocused way.
  SetFocus(window.GetHandle());
  RECT client;
  GetClientRect(edit.GetHandle(), &client);
  MemoryPaint shot(edit.GetHandle(), client.right, client.bottom);
  // Near the right edge and far from the x at the left, so the pixel is background.
  EXPECT_EQ(shot.Pixel(client.right - 2, client.bottom / 2), RGB(0, 0, 120));
}
