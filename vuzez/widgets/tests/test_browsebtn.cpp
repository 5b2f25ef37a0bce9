// HALVEX_GUI_TEST: real windows on the shared desktop.
// The browse button: its place beside the edit, the default extension taken
// from the filter, the three dialogs answered through the library's hooks
// (the button disabled while one runs), and a cancel that leaves the edit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mybrowsebtn.h"
#include "myedit.h"
#include "myfile.h"

namespace {

// Works in both directions: the test sets answer and result to decide how the dialog ends, and the
// hooks fill in the rest with what they were given.
struct Seen {
  bool enabled = true;
  bool saving = false;
  std::string title, defExt, initial, answer;
  DWORD flags = 0;
  BOOL result = TRUE;
  unsigned folderFlags = 0;
  int calls = 0;
};
// The hooks are plain functions without a context argument, so they reach the test's record and
// button through these. A test that clicks must set gButton first, as both hooks use it unchecked.
Seen* gSeen = nullptr;
TmyBrowseBtn* gButton = nullptr;

BOOL FileHook(OPENFILENAMEA* record, bool saving) {
  ++gSeen->calls;
  gSeen->enabled = gButton->IsEnabled();
  gSeen->saving = saving;
  // These pointers may be null in the record, and a std::string must not be built from null, so
  // null is recorded as an empty string.
  gSeen->title = record->lpstrTitle ? record->lpstrTitle : "";
  gSeen->defExt = record->lpstrDefExt ? record->lpstrDefExt : "";
  gSeen->initial = record->lpstrFile ? record->lpstrFile : "";
  gSeen->flags = record->Flags;
  // A cancel leaves the caller's buffer as it was. The copy is limited by nMaxFile, which includes
  // the terminating zero.
  if (gSeen->result) lstrcpynA(record->lpstrFile, gSeen->answer.c_str(), static_cast<int>(record->nMaxFile));
  return gSeen->result;
}

TmyString FolderHook(HWND, TmyString initial, unsigned flags, TmyString title) {
  ++gSeen->calls;
  gSeen->enabled = gButton->IsEnabled();
  gSeen->initial = initial.GetText();
  gSeen->title = title.GetText();
  gSeen->folderFlags = flags;
  // An empty string is how this hook reports a cancel.
  return gSeen->result ? TmyString(gSeen->answer.c_str()) : TmyString();
}

struct BrowseFixture : ::testing::Test {
  TmyComponent window{"window", WS_POPUP | WS_VISIBLE, 0, 10, 10, 400, 200, nullptr};
  Tmy_Edit* edit = new Tmy_Edit(&window, 20, 30, 150, 22, 0x41);
  Seen seen;
  void SetUp() override {
    gSeen = &seen;
    SetFileDialogHook(FileHook);
    SetBrowseFolderHook(FolderHook);
  }
  // Runs before the fixture's members are destroyed, so no hook or pointer is left that leads to
  // the dead record.
  void TearDown() override {
    SetFileDialogHook(nullptr);
    SetBrowseFolderHook(nullptr);
    gSeen = nullptr;
    gButton = nullptr;
  }
};

// Pairs of name and pattern, each ended by a zero. The literal's own final zero adds the empty
// string that closes the list.
const char kFilter[] = "Recordings\0*.wav\0All files\0*.*\0";

}  // namespace

// The extension is what follows the dot in the first pattern, up to a semicolon and at most three
// characters: "*.ab;*.cd" gives "ab" and "*.jpeg" gives "jpe". A star as extension, an empty
// pattern or a null filter gives an empty string.
TEST(BrowseButton, DefaultExtensionComesFromTheFirstPatternOnly) {
  struct Case {
    const char* filter;
    size_t length;
    const char* extension;
  } cases[] = {
      {"Wave\0*.wav\0", 12, "wav"},
      {"All\0*.*\0", 9, ""},
      {"Two\0*.ab;*.cd\0", 15, "ab"},
      {"Long\0*.jpeg\0", 13, "jpe"},
      {"None\0\0*.txt\0", 13, ""},  // the list ends before the pattern
      {"Text\0*.t\0Bin\0*.bin\0", 20, "t"},
  };
  for (const Case& c : cases) {
    // Built with an explicit length, since the zeros inside the filter would end an ordinary
    // string copy after the first name. The 12 of the first case counts its 11 characters and the
    // literal's closing zero.
    std::string copy(c.filter, c.length);
    copy.push_back('\0');
    EXPECT_STREQ(TmyBrowseBtn::DefaultExtension(copy.data()).GetText(), c.extension) << c.filter;
  }
  EXPECT_STREQ(TmyBrowseBtn::DefaultExtension(nullptr).GetText(), "");
}

TEST_F(BrowseFixture, SitsRightOfItsEditAsHighAsIt) {
  TmyBrowseBtn button(edit, kFilter, TmyBrowseBtn::kOpen, 60);
  // The edit starts at 20 and is 150 wide, so its right edge is 170; top and height are the edit's
  // own.
  EXPECT_EQ(button.GetLeft(), 170);
  EXPECT_EQ(button.GetTop(), 30);
  EXPECT_EQ(button.GetBoundsWidth(), 60);
  EXPECT_EQ(button.GetBoundsHeight(), 22);
  EXPECT_EQ(button.GetParent(), &window);
}

TEST_F(BrowseFixture, OpenAndSaveDialogsFillTheEditAndDisableTheButtonWhileOpen) {
  struct Case {
    int mode;
    const char* title;
    DWORD flags;
    bool saving;
  } cases[] = {{TmyBrowseBtn::kSave, "Save file", 0x800C, true}, {TmyBrowseBtn::kOpen, "Open file", 0x100C, false}};
  for (const Case& c : cases) {
    // A new button for each mode. It is deleted at the end of the round, before the handler object
    // bound to its click goes out of scope.
    auto* button = new TmyBrowseBtn(edit, kFilter, c.mode, 60);
    gButton = button;
    int clicks = 0;
    struct K {
      int* n;
      void Clicked(TmyControl*) { ++*n; }
    } k{&clicks};
    button->OnClick.Bind(&K::Clicked, &k);
    edit->SetText("C:\\old.wav");
    seen.answer = "C:\\new.wav";
    seen.calls = 0;
    button->PerformClick();
    EXPECT_EQ(seen.calls, 1);
    // This is the state recorded inside the hook, while the dialog counted as open; the next line
    // reads the state after it.
    EXPECT_FALSE(seen.enabled) << c.title;
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(seen.saving, c.saving);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.defExt, "wav");
    EXPECT_EQ(seen.initial, "C:\\old.wav");
    // Tests that the listed bits are set and lets others be set as well.
    EXPECT_EQ(seen.flags & c.flags, c.flags);
    EXPECT_STREQ(edit->GetText().GetText(), "C:\\new.wav");
    // The click is used up by the dialog and does not reach the button's OnClick handler.
    EXPECT_EQ(clicks, 0);
    delete button;
  }
}

TEST_F(BrowseFixture, ACancelLeavesTheEdit) {
  TmyBrowseBtn button(edit, kFilter, TmyBrowseBtn::kSave, 60);
  gButton = &button;
  edit->SetText("keep me");
  // The hook now returns FALSE without touching the file buffer, as a cancelled dialog does.
  seen.result = FALSE;
  button.PerformClick();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_STREQ(edit->GetText().GetText(), "keep me");
  EXPECT_TRUE(button.IsEnabled());
}

TEST_F(BrowseFixture, TheFolderDialogFillsAWindowedEdit) {
  // An edit with a window of its own, unlike the fixture's edit, which is a control drawn inside
  // the window. The button must read and fill both kinds.
  TmyEdit windowed(window.GetHandle(), 10, 100, 150, 22, WS_CHILD | WS_VISIBLE);
  TmyBrowseBtn button(&windowed, nullptr, TmyBrowseBtn::kFolder, 60);
  gButton = &button;
  EXPECT_EQ(button.GetLeft(), windowed.GetRight());
  windowed.SetText("C:\\start");
  seen.answer = "C:\\chosen";
  button.PerformClick();
  EXPECT_FALSE(seen.enabled);
  EXPECT_EQ(seen.initial, "C:\\start");
  EXPECT_EQ(seen.title, "");
  EXPECT_EQ(seen.folderFlags, 0x41u);
  EXPECT_STREQ(windowed.GetText().GetText(), "C:\\chosen");
  // The second run is cancelled, so the folder chosen in the first one has to stay.
  seen.result = FALSE;
  button.PerformClick();
  EXPECT_STREQ(windowed.GetText().GetText(), "C:\\chosen");
}
