// HALVEX_GUI_TEST: real dialogs on the shared desktop.
// The memory item dialog: what it shows of a record, the enabling rules of
// the squelch and filter groups, DRM's filter, the hot-key list, what " OK "
// writes, and the three ways a run ends. Every run is answered through the
// dialog hook by posted clicks and keys.
#include <gtest/gtest.h>

#include <functional>

#include "memoryitemedit.h"
#include "memorytesting.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "texttable.h"

using namespace memtest;

namespace {

// What the hook does with the dialog inside its run: checks and changes,
// then whatever ends the run.
std::function<void(TMemoryItemEditWindow*)> gScript;
// An empty gScript leaves the dialog untouched. The cast holds because this fixture's Run opens
// only the item dialog, and a hook for another dialog type would need its own cast.
void Hook(TmyComponent* dialog) {
  if (gScript) gScript(static_cast<TMemoryItemEditWindow*>(dialog));
}

// Aims at the middle of the control: one at left 10 and 40 wide is hit at x = 30, before the
// panel's offset is added.
void PostClick(TmyComponent* window, TmyControl* control) {
  POINT p = {control->GetLeft() + control->GetBoundsWidth() / 2, control->GetTop() + control->GetBoundsHeight() / 2};
  // The controls sit on the content panel, which fills the client area.
  if (TmyControl* panel = control->GetParent()) {
    // The control's position is relative to its panel while the mouse message wants client
    // coordinates, so the panel's own offset is added.
    p.x += panel->GetLeft();
    p.y += panel->GetTop();
  }
  // PostMessageA only queues the press and the release, in that order, so the script can return
  // before the dialog handles them and closes.
  PostMessageA(window->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageA(window->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

// Gives each test a fresh memory database and installs the hook around it; a test supplies its
// script through Run.
class ItemEdit : public ::testing::Test {
protected:
  void SetUp() override {
    LoadTextTable();
    SetMemoryDialogHook(Hook);
  }
  void TearDown() override {
    SetMemoryDialogHook(nullptr);
    // gScript is global and outlives the fixture, so it is emptied here to keep one test's script
    // from answering a dialog of the next.
    gScript = nullptr;
  }
  bool Run(TMemoryItemData* record, std::function<void(TMemoryItemEditWindow*)> script) {
    // The script has to be in place before Execute, which returns only when the dialog has ended:
    // true for OK, false for the other ends.
    gScript = std::move(script);
    return TMemoryItemEditWindow::Execute(&memory, record, "Store frequency", nullptr);
  }
  TMemory memory;
};

TEST_F(ItemEdit, OkWritesTheControlsAndTheFixedFlags) {
  TMemoryItemData d = Record(std::string(32, 'c').c_str(), 14200000);
  // Every bit is set on entry, so the final 0x1B (bits 0, 1, 3 and 4) shows that OK clears the
  // lockout bit and all the higher ones instead of merging with the old value.
  d.flags = 0xFFFFFFFF;
  d.mode = 5;
  d.bandwidth = 2700;
  d.deEmphasis = -60;
  d.reserved221 = 0xABCD;
  d.reserved8 = 7;
  d.id = 99;
  ASSERT_TRUE(Run(&d, [](TMemoryItemEditWindow* w) {
    EXPECT_EQ(w->GetCallsign()->GetText(), std::string(31, 'c').c_str()) << "31 characters at most";
    EXPECT_TRUE(w->GetModeButton(3)->IsDown()) << "USB";
    // The record holds tenths: -60 appears as -6.0 and is written back as -60.
    EXPECT_EQ(w->GetDeEmphasis()->GetValue(), -6.0);
    EXPECT_TRUE(w->GetLockout()->IsDown());
    w->GetLockout()->SetDown(0, 1);
    w->GetDescription()->SetText("some text");
    w->GetFrequency()->SetValue(7050000);
    w->GetHotKey()->SetItemIndex(4);  // F5
    PostClick(w, w->GetOkButton());
  }));
  EXPECT_EQ(d.flags, 0x1Bu) << "mode, bandwidth, squelch and filter stored; lockout released";
  EXPECT_EQ(MemoryText(d.callsign, 32), std::string(31, 'c').c_str());
  EXPECT_EQ(MemoryText(d.description, 64), "some text");
  EXPECT_EQ(d.frequency, 7050000u);
  EXPECT_EQ(d.mode, 5u);
  EXPECT_EQ(d.bandwidth, 2700u);
  EXPECT_EQ(d.deEmphasis, -60);
  EXPECT_EQ(d.hotKey, static_cast<uint32_t>(VK_F5));
  EXPECT_EQ(d.reserved8, 0);
  EXPECT_EQ(d.reserved221, 0xABCDu) << "kept";
  EXPECT_EQ(d.id, 99u) << "kept";
  // 800000000 seconds are a little over 25 years, so this check also depends on the machine's
  // clock being set correctly.
  EXPECT_GT(d.timeStamp, 800000000u) << "seconds since 2000, now";
}

TEST_F(ItemEdit, TheRunEndsByItsButtonsKeysAndCloseBox) {
  struct Case { const char* what; std::function<void(TMemoryItemEditWindow*)> end; bool confirmed; };
  const Case cases[] = {
      {"OK", [](TMemoryItemEditWindow* w) { PostClick(w, w->GetOkButton()); }, true},
      {"Cancel", [](TMemoryItemEditWindow* w) { PostClick(w, w->GetCancelButton()); }, false},
      {"Enter", [](TMemoryItemEditWindow* w) {
         // The key is handed straight to the dialog's handler as if typed in the callsign field,
         // so the result does not depend on which window has the focus.
         int key = VK_RETURN;
         w->DoOnChildKeyDown(w->GetCallsign(), &key, 0);
       }, true},
      {"Escape", [](TMemoryItemEditWindow* w) {
         int key = VK_ESCAPE;
         w->DoOnChildKeyDown(w->GetCallsign(), &key, 0);
       }, false},
      {"close box", [](TMemoryItemEditWindow* w) { PostMessageA(w->GetHandle(), WM_CLOSE, 0, 0); }, false},
  };
  for (const Case& c : cases) {
    TMemoryItemData d = Record("x", 5000000);
    d.bandwidth = 500;
    const bool confirmed = Run(&d, c.end);
    EXPECT_EQ(confirmed, c.confirmed) << c.what;
    // Record leaves timeStamp at 0 and OK fills it in, so a nonzero value shows that the record
    // was written.
    EXPECT_EQ(d.timeStamp != 0, c.confirmed) << c.what << ": only OK writes the record";
  }
}

TEST_F(ItemEdit, DrmReleasesAndDisablesTheFilter) {
  TMemoryItemData d = Record("drm", 6000000);
  // 18 is the mode code behind button 8. The record asks for the filter as well, so the release
  // must already happen on opening.
  d.mode = 18;
  d.audioFilterOn = 1;
  ASSERT_TRUE(Run(&d, [](TMemoryItemEditWindow* w) {
    EXPECT_FALSE(w->GetFilterOn()->IsDown());
    EXPECT_FALSE(w->GetFilterOn()->IsEnabled());
    EXPECT_FALSE(w->GetLow()->IsEnabled());
    // AM enables the button again but leaves it released.
    w->GetModeButton(0)->SetDown(1, 1);
    EXPECT_TRUE(w->GetFilterOn()->IsEnabled());
    EXPECT_FALSE(w->GetFilterOn()->IsDown());
    // The filter's edge fields follow the filter button being down, not merely enabled.
    EXPECT_FALSE(w->GetHigh()->IsEnabled());
    w->GetModeButton(8)->SetDown(1, 1);  // DRM again
    PostClick(w, w->GetOkButton());
  }));
  EXPECT_EQ(d.mode, 18u);
  EXPECT_EQ(d.audioFilterOn, 0u);
}

TEST_F(ItemEdit, AModeWithoutAButtonIsKept) {
  TMemoryItemData d = Record("fmw", 6000000);
  // No button stands for code 3, so none is down on opening and OK must leave the stored mode
  // alone.
  d.mode = 3;
  ASSERT_TRUE(Run(&d, [](TMemoryItemEditWindow* w) {
    for (int i = 0; i < TMemoryItemEditWindow::kModeCount; ++i) EXPECT_FALSE(w->GetModeButton(i)->IsDown()) << i;
    PostClick(w, w->GetOkButton());
  }));
  EXPECT_EQ(d.mode, 3u);
}

TEST_F(ItemEdit, TheSquelchGroupEnablesByItsButtonsAndWritesItsStates) {
  TMemoryItemData d = Record("sq", 6000000);
  // 0x0A is bits 1 and 3; bit 0, the squelch button itself, is clear.
  d.squelchFlags = 0x0A;  // level and voice, squelch off
  d.levelSquelch = -80;
  d.voiceSquelch = 20;
  ASSERT_TRUE(Run(&d, [](TMemoryItemEditWindow* w) {
    EXPECT_FALSE(w->GetLevelOn()->IsEnabled());
    EXPECT_FALSE(w->GetLevel()->IsEnabled());
    EXPECT_TRUE(w->GetLevelOn()->IsDown());
    w->GetSquelchOn()->SetDown(1, 1);
    EXPECT_TRUE(w->GetLevelOn()->IsEnabled());
    // A threshold field needs both the squelch button and its own button down, which is why the
    // noise field stays disabled below.
    EXPECT_TRUE(w->GetLevel()->IsEnabled());
    EXPECT_FALSE(w->GetNoise()->IsEnabled()) << "its own button is up";
    EXPECT_TRUE(w->GetVoice()->IsEnabled());
    // Released again so that OK writes bit 0 clear and the result can equal the original 0x0A.
    w->GetSquelchOn()->SetDown(0, 1);
    EXPECT_FALSE(w->GetVoice()->IsEnabled());
    PostClick(w, w->GetOkButton());
  }));
  EXPECT_EQ(d.squelchFlags, 0x0A) << "the states are written while disabled";
  EXPECT_EQ(d.levelSquelch, -80);
  EXPECT_EQ(d.voiceSquelch, 20u);
}

TEST_F(ItemEdit, TheHotKeyListMarksKeysOtherMemoriesHold) {
  TMemoryItemData other = Record("other", 1, VK_F5);
  TMemoryItem* holder = memory.AddItem(nullptr, &other, false);
  TMemoryItemData d = Record("me", 2);
  ASSERT_FALSE(Run(&d, [](TMemoryItemEditWindow* w) {
    // Entry 0 is None, entry 4 is F5 and entry 5 is F6, which fits F2 to F12 filling the other
    // eleven places.
    ASSERT_EQ(w->GetHotKey()->GetCount(), 12u);
    EXPECT_EQ(w->GetHotKey()->GetItem(0), "None");
    EXPECT_EQ(w->GetHotKey()->GetItem(4), "* F5");
    EXPECT_EQ(w->GetHotKey()->GetItem(5), "F6");
    EXPECT_EQ(w->GetHotKey()->GetItemIndex(), 0);
    // Its drop button ends with the fields below, clear of the border.
    EXPECT_EQ(w->GetHotKey()->GetButton()->GetRight(), w->GetDescription()->GetRight());
    PostClick(w, w->GetCancelButton());
  }));
  // This run edits the holder's own record, so F5 is no longer another memory's key: it loses its
  // star and is the entry selected.
  TMemoryItemData own = holder->Data;
  ASSERT_FALSE(Run(&own, [](TMemoryItemEditWindow* w) {
    EXPECT_EQ(w->GetHotKey()->GetItem(4), "F5") << "its own key";
    EXPECT_EQ(w->GetHotKey()->GetItemIndex(), 4);
    PostClick(w, w->GetCancelButton());
  }));
}

}  // namespace
