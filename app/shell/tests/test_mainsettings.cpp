// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main window's settings on the scripted receiver: a first start (the
// default geometry, the keys created, no value written until exit), the
// receiver calls of the load, factory defaults deleting the key tree, a
// hosted window keeping its placement and the environment overrides acting
// on the first load only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418hostlink.h"
#include "mainUnit.h"
#include "myregistry.h"
#include "mysplitter.h"
#include "panelUnit.h"
#include "startup.h"
#include "windowfixture.h"

namespace {

// Each test works on a registry key under HKEY_CURRENT_USER whose path is the fixture's key
// member. The order matters: values to be loaded are stored before the window is constructed, and
// values saved at exit are read after it has been destroyed.
class MainSettingsTest : public TK418WindowFixture {
protected:
  void SetUp() override { Prepare("hxset", false); }

  bool KeyExists(const std::string& path) {
    HKEY k;
    // The registry functions return 0 for success, so any other result counts as "not there". The
    // handle is closed again below, so that none is left open when a test deletes the tree.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k)) return false;
    RegCloseKey(k);
    return true;
  }
  // A missing key also gives 0, so a test that expects 0 has to show by KeyExists that the key, or
  // one below it, is there. Subkeys such as Panel1 and their values are not counted.
  DWORD ValueCount(const std::string& path) {
    HKEY k;
    DWORD count = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k)) return 0;
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(k);
    return count;
  }
  // The fixture's value helpers for the signed values these tests use.
  int Stored(const char* name, int missing = -99999) {
    // The casts keep the bit pattern: -5 is stored as 0xFFFFFFFB and comes back as -5. The default
    // for a missing value, -99999, is one that no test here expects, so a value that was not
    // written fails the comparison.
    return static_cast<int>(StoredDword(name, static_cast<DWORD>(missing)));
  }
  void Store(const char* name, int value) { StoreDword(name, static_cast<DWORD>(value)); }
};

TEST_F(MainSettingsTest, AFirstStartCentresTheDefaultWindowAndWritesOnlyAtExit) {
  TK418window* window = new TK418window(device);
  EXPECT_STREQ(window->GetData()->SettingsKey.GetText(), key.c_str());
  EXPECT_TRUE(KeyExists(key));
  EXPECT_TRUE(KeyExists(key + "\\Panel1"));
  EXPECT_EQ(ValueCount(key), 0u) << "nothing written until exit";
  // Taken after the constructor has returned, so the list holds what the load sent to the
  // receiver. The searches compare whole entries, not parts of them.
  std::vector<std::string> calls = DoubleCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetInverted"), calls.end()) << "the inversion reaches the receiver";
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "SetExternalReference"), calls.end()) << "ExtRef 0 does nothing";

  RECT r;
  GetWindowRect(window->GetHandle(), &r);
  // The window comes out wider than its default: with a frame of 4 pixels, 2 * 4 + 1024 = 1032.
  // The left edge below is still computed from 1024, so on a 1920 pixel wide screen it is (1920 -
  // 1024) / 2 = 448, whatever the frame adds.
  EXPECT_EQ(r.right - r.left, 2 * GetSystemMetrics(SM_CXFRAME) + 1024) << "the minimum tracking size bounds 1024";
  EXPECT_EQ(r.bottom - r.top, 600);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXFULLSCREEN) - 1024) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYFULLSCREEN) - 600) / 2);
  EXPECT_EQ(window->GetData()->DemodTaps, 200u);
  EXPECT_STREQ(window->GetViewSettings()->Palette.GetText(), "Gray");
  EXPECT_EQ(window->GetViewSettings()->PreSelAuto, 1);

  // All four numbers differ from the defaults, so the values read back below can come only from
  // the placement at exit.
  SetWindowPos(window->GetHandle(), nullptr, 40, 30, 1100, 640, SWP_NOZORDER | SWP_NOACTIVATE);
  delete window;
  // The count covers the values directly under the key. It has to be changed together with the
  // tables: one more saved value makes it 144.
  EXPECT_EQ(ValueCount(key), 143u) << "every value of the tables, no remembered server";
  EXPECT_EQ(Stored("Left"), 40);
  EXPECT_EQ(Stored("Top"), 30);
  EXPECT_EQ(Stored("Width"), 1100);
  EXPECT_EQ(Stored("Height"), 640);
  EXPECT_EQ(Stored("Power"), 1);
  EXPECT_EQ(Stored("PreSelAuto"), 1);
}

TEST_F(MainSettingsTest, StoredPlacementAndFrontEndFlagsApply) {
  // Everything is stored before the constructor runs, because that is where the placement is read.
  // The height of 520 is below the default of 600, which shows that the default is no lower bound.
  Store("Left", 50);
  Store("Top", 60);
  Store("Width", 1200);
  Store("Height", 520);
  Store("PlacementCmd", SW_SHOWNORMAL);
  Store("ExtRef", 1);
  Store("SignalInverted", 1);
  TK418window* window = new TK418window(device);
  RECT r;
  GetWindowRect(window->GetHandle(), &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
  EXPECT_EQ(r.right - r.left, 1200);
  EXPECT_EQ(r.bottom - r.top, 520);
  std::vector<std::string> calls = DoubleCalls();
  // The counterpart of the first start, where ExtRef is 0 and this call is missing from the list.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetExternalReference"), calls.end());
  EXPECT_EQ(window->GetData()->SignalInverted, 1);
  delete window;
}

TEST_F(MainSettingsTest, AStoredPlacementLargerThanTheScreenIsBroughtOntoIt) {
  MONITORINFO screen = {};
  // GetMonitorInfo fails unless cbSize has been filled in first.
  screen.cbSize = sizeof screen;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &screen));
  const RECT& work = screen.rcWork;
  const int wide = work.right - work.left, high = work.bottom - work.top;
  // Stored on a screen twice as large, right of and below this one.
  Store("Left", work.left + wide / 2);
  Store("Top", work.top + high / 2);
  // On a work area of 1920 x 1040 at 0, 0 this stores left 960, top 520 and a size of 3840 x 2080.
  // The window must then cover exactly 0, 0 to 1920, 1040: the size is cut to the work area and
  // the position moved to its corner.
  Store("Width", 2 * wide);
  Store("Height", 2 * high);
  Store("PlacementCmd", SW_SHOWNORMAL);
  TK418window* window = new TK418window(device);
  RECT r;
  GetWindowRect(window->GetHandle(), &r);
  EXPECT_EQ(r.left, work.left);
  EXPECT_EQ(r.top, work.top);
  EXPECT_EQ(r.right, work.right) << "the close box and On/Off on the screen";
  EXPECT_EQ(r.bottom, work.bottom) << "the bottom bar on the screen";
  delete window;
  // The exit replaces the doubled width with the one in use, so the next start has nothing left to
  // correct.
  EXPECT_EQ(Stored("Width"), wide) << "what was shown is stored";

  // Only moved when its size fits.
  Store("Left", work.right + 200);
  // The left edge stored above lies 200 pixels past the right end of the work area. With an area
  // ending at 1920, 2120 becomes 1920 - 1180 = 740. The top already fits and must stay as stored.
  // The work area has to hold 1180 x 720 for this part.
  Store("Top", work.top + 40);
  Store("Width", 1180);
  Store("Height", 720);
  window = new TK418window(device);
  GetWindowRect(window->GetHandle(), &r);
  EXPECT_EQ(r.right, work.right);
  EXPECT_EQ(r.top, work.top + 40);
  EXPECT_EQ(r.right - r.left, 1180);
  EXPECT_EQ(r.bottom - r.top, 720);
  delete window;
}

TEST_F(MainSettingsTest, AWindowTheUserMovesResizesAndClosesComesBackAsItWasLeft) {
  TK418window* window = new TK418window(device);
  SetWindowPos(window->GetHandle(), nullptr, 40, 30, 1100, 640, SWP_NOZORDER | SWP_NOACTIVATE);
  // The splitter dragged 40 pixels down with the mouse.
  Tmy_Splitter* splitter = window->GetSplitter();
  POINT p = {0, 0};
  // The mouse messages go to the main window's handle and carry its client coordinates, so the
  // splitter's own position has to be converted first. Half its width and height then put the
  // pointer on its middle.
  splitter->GetWindowOffset(&p);
  p.x += splitter->GetBoundsWidth() / 2;
  p.y += splitter->GetBoundsHeight() / 2;
  SendMessageA(window->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  // The move carries MK_LBUTTON, as a real drag does, and the release below repeats the same
  // point, so the splitter ends exactly 40 pixels lower.
  SendMessageA(window->GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y + 40));
  SendMessageA(window->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y + 40));
  // 340 is the height before the drag, 300, plus the 40 pixels. The test stops here if the drag
  // failed, since the stored and restored heights below depend on it.
  ASSERT_EQ(window->GetPanel()->GetBoundsHeight(), 340);
  // Closed as the user closes it: the window is gone before its settings
  // are saved.
  SendMessageA(window->GetHandle(), WM_CLOSE, 0, 0);
  MSG quit;
  // PM_REMOVE takes the WM_QUIT out of the thread's queue. Left there, it would end the next
  // message loop run by this process.
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the main window ended the loop";
  EXPECT_EQ(Stored("Left"), 40);
  EXPECT_EQ(Stored("Top"), 30);
  EXPECT_EQ(Stored("Width"), 1100);
  EXPECT_EQ(Stored("Height"), 640);
  EXPECT_EQ(Stored("RecHeight"), 340);

  // The old pointer is overwritten without a delete, because the window object went with its
  // close. A delete as in the other tests would free it twice.
  window = new TK418window(device);
  RECT r;
  GetWindowRect(window->GetHandle(), &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 1100);
  EXPECT_EQ(r.bottom - r.top, 640);
  EXPECT_EQ(window->GetPanel()->GetBoundsHeight(), 340);
  EXPECT_EQ(window->GetSplitter()->GetTop(), window->GetPanel()->GetBottom()) << "the splitter under the panel";
  delete window;
}

TEST_F(MainSettingsTest, AStoredPanelHeightKeepsToTheWindowsRules) {
  // 140 is the lower bound, which also catches negative values. A height of -1 marks the case
  // whose result depends on the window and is worked out in the loop.
  struct Case {
    int stored, height;
  } cases[] = {{220, 220}, {10, 140}, {-5, 140}, {5000, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // The exit of the case before left its own RecHeight in the key, so it is overwritten for each
    // case.
    Store("RecHeight", c.stored);
    TK418window* window = new TK418window(device);
    // Too high for the window: half of it, as a resize that squeezes the
    // wide-band view gives.
    const int expected = c.height < 0 ? window->GetHeight() / 2 : c.height;
    EXPECT_EQ(window->GetPanel()->GetBoundsHeight(), expected);
    delete window;
    // The corrected height is what gets saved: a stored 10 has become 140 after one start and
    // exit.
    EXPECT_EQ(Stored("RecHeight"), expected);
  }
}

TEST_F(MainSettingsTest, FactoryDefaultsDeleteTheKeyTree) {
  TK418window* window = new TK418window(device);
  // Written behind the back of the running window, which has already loaded 200. It takes effect
  // with the next LoadSettings.
  Store("DemodTaps", 500);
  HKEY channel;
  // A key with a subkey of its own below Panel1 shows that the deletion goes through the whole
  // tree, as RegDeleteKey alone would fail on a key that still has subkeys.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (key + "\\Panel1\\RX1").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &channel, nullptr),
            0);
  RegCloseKey(channel);
  window->LoadSettings(false, false);
  EXPECT_EQ(window->GetData()->DemodTaps, 500u);
  // The first argument chooses factory defaults. The call above, with false, picked up the stored
  // 500; this one drops it and returns to 200.
  window->LoadSettings(true, false);
  EXPECT_EQ(window->GetData()->DemodTaps, 200u);
  EXPECT_FALSE(KeyExists(key + "\\Panel1\\RX1")) << "the channel subkeys go with the key";
  // Panel1 exists again because the load creates its keys anew, while RX1, which the test added,
  // does not come back. The count of 0 below shows that the defaults themselves are not written at
  // this point.
  EXPECT_TRUE(KeyExists(key + "\\Panel1"));
  EXPECT_EQ(ValueCount(key), 0u);
  delete window;
}

TEST_F(MainSettingsTest, AHostedWindowKeepsItsPlacement) {
  Store("Left", 50);
  Store("Width", 1300);
  // Has to be set before the constructor, which decides there whether the stored placement
  // applies.
  gHostLink.hosted = true;
  gHostLink.windowsVisible = false;
  TK418window* window = new TK418window(device);
  RECT r;
  GetWindowRect(window->GetHandle(), &r);
  // The size a hosted window starts with is left open here. The test states just that the stored
  // numbers were not taken.
  EXPECT_NE(r.right - r.left, 1300) << "the host owns the geometry";
  EXPECT_NE(r.left, 50);
  SetWindowPos(window->GetHandle(), nullptr, 10, 20, 1100, 520, SWP_NOZORDER | SWP_NOACTIVATE);
  delete window;
  // Reset after the delete, so that the exit still runs as a hosted one. These are globals, and
  // left set they would reach the tests that follow.
  gHostLink.hosted = false;
  gHostLink.windowsVisible = true;
  EXPECT_EQ(Stored("Left"), 10) << "the current placement is still stored";
  EXPECT_EQ(Stored("Width"), 1100);
}

TEST_F(MainSettingsTest, EnvironmentOverridesActOnTheFirstLoadOnly) {
  SetEnvironmentVariableA("RMT_SERVER_PORT", "2001");
  gHostLink.environmentFlag = true;
  gNetServerMode = true;
  TK418window* window = new TK418window(device);
  EXPECT_EQ(window->GetData()->ServerPort, 2001u);
  // The first load clears the flag, and that is what keeps later loads from reading the
  // environment.
  EXPECT_FALSE(gHostLink.environmentFlag);
  // A third number, different from both the override and the default, would show up if the
  // environment were read again.
  SetEnvironmentVariableA("RMT_SERVER_PORT", "2002");
  window->LoadSettings(false, true);
  // 2000 is the default: the override of 2001 lived in memory, and nothing has been written to the
  // key before the exit.
  EXPECT_EQ(window->GetData()->ServerPort, 2000u) << "a later load reads the stored value only";
  window->GetData()->ServerPort = 2001;
  delete window;
  gNetServerMode = false;
  // A null value removes the variable from the process, so that later tests do not inherit it.
  SetEnvironmentVariableA("RMT_SERVER_PORT", nullptr);
  EXPECT_EQ(Stored("ServerPort"), 2001) << "saved at exit like any other value";
}

// Stored values no control could have produced: each start goes on with the
// default, or with the value brought into its control's limits, and what the
// exit stores is that value again, so the next start is clean too.
TEST_F(MainSettingsTest, StoredValuesOutsideTheirControlsStartWithTheDefaultOrTheLimit) {
  // Chooses the key a value is written to: the main key, its Panel1 subkey, or "Demod 0" below
  // that.
  enum Where { kMain, kPanel, kChannel };
  struct Value {
    Where where;
    const char* name;
    DWORD stored;
  };
  struct Case {
    const char* what;
    std::vector<Value> values;
    // Read back from the running window; the stored names are read again
    // after its exit.
    void (*check)(TK418window* window, IHalvexDevice* device);
    std::vector<std::pair<const char*, int>> saved;
  };
  // The second output is on (fed with audio) in the first channel, so its
  // buffers are made from the stored values at start.
  const Value vscOn = {kChannel, "VSC", 2};
  // The results show how each value is read. VSC_SR_Audio and VSC_BuffCount are unsigned, so
  // 0xffffffff is far too large and gives the upper limit, 96000 or 100. PBShift is signed, so
  // 0x80000000 is far too small and gives the lower limit. DDCindex falls back to 1 from both
  // sides, and ActiveChannel to 0.
  const Case cases[] = {
      {"audio rate 0x7fffffff",
       {vscOn, {kMain, "VSC_SR_Audio", 0x7fffffff}},
       [](TK418window* w, IHalvexDevice*) {
         EXPECT_EQ(w->GetData()->VSC_SR_Audio, 96000u);
         EXPECT_TRUE(w->GetPanel()->GetDemod(0)->IsVSCOn(true));
       },
       {{"VSC_SR_Audio", 96000}}},
      {"audio rate 0xffffffff",
       {vscOn, {kMain, "VSC_SR_Audio", 0xffffffff}},
       [](TK418window* w, IHalvexDevice*) { EXPECT_EQ(w->GetData()->VSC_SR_Audio, 96000u); },
       {{"VSC_SR_Audio", 96000}}},
      {"IF rate 0 and 200000",
       {{kMain, "VSC_SR_IF", 0}, {kMain, "VSC_SR_Audio", 200000}},
       [](TK418window* w, IHalvexDevice*) {
         EXPECT_EQ(w->GetData()->VSC_SR_IF, 1000u);
         EXPECT_EQ(w->GetData()->VSC_SR_Audio, 96000u);
       },
       {{"VSC_SR_IF", 1000}, {"VSC_SR_Audio", 96000}}},
      {"a million ms in 100 buffers",
       {vscOn, {kMain, "VSC_BuffSize", 1000000}, {kMain, "VSC_BuffCount", 100}},
       [](TK418window* w, IHalvexDevice*) {
         // Both values are limited separately, which bounds the total: 1000 ms in 100 buffers is
         // 100 seconds, where the stored size would have asked for 100 million ms. The output must
         // still be on afterwards.
         EXPECT_EQ(w->GetData()->VSC_BuffSize, 1000u);
         EXPECT_EQ(w->GetData()->VSC_BuffCount, 100u);
         EXPECT_TRUE(w->GetPanel()->GetDemod(0)->IsVSCOn(true));
       },
       {{"VSC_BuffSize", 1000}, {"VSC_BuffCount", 100}}},
      {"no buffer at all",
       {vscOn, {kMain, "VSC_BuffSize", 0}, {kMain, "VSC_BuffCount", 0xffffffff}},
       [](TK418window* w, IHalvexDevice*) {
         EXPECT_EQ(w->GetData()->VSC_BuffSize, 50u);
         EXPECT_EQ(w->GetData()->VSC_BuffCount, 100u);
       },
       {{"VSC_BuffSize", 50}, {"VSC_BuffCount", 100}}},
      {"active channel 3",
       {{kPanel, "ActiveChannel", 3}},
       [](TK418window* w, IHalvexDevice*) {
         EXPECT_EQ(w->GetData()->ActiveChannel, 0);
         EXPECT_NE(w->GetPanel()->GetActiveChannel(), nullptr);
       },
       {}},
      {"active channel 99",
       {{kPanel, "ActiveChannel", 99}},
       [](TK418window* w, IHalvexDevice*) { EXPECT_EQ(w->GetData()->ActiveChannel, 0); },
       {}},
      {"active channel -1",
       {{kPanel, "ActiveChannel", 0xffffffff}},
       [](TK418window* w, IHalvexDevice*) { EXPECT_EQ(w->GetData()->ActiveChannel, 0); },
       {}},
      {"DDC type -1",
       {{kPanel, "DDCindex", 0xffffffff}},
       [](TK418window* w, IHalvexDevice*) { EXPECT_EQ(w->GetData()->DDCType, 1u); },
       {}},
      {"DDC type 99",
       {{kPanel, "DDCindex", 99}},
       [](TK418window* w, IHalvexDevice*) { EXPECT_EQ(w->GetData()->DDCType, 1u); },
       {}},
      {"filter shift 0x7fffffff",
       {{kChannel, "PBShift", 0x7fffffff}},
       [](TK418window* w, IHalvexDevice* d) {
         TK418virtDemod* channel = w->GetPanel()->GetDemod(0);
         // The limit is asked from the channel and not written as a number here. The setting and
         // the receiver are compared separately, so a value corrected in one place but sent on
         // uncorrected would be noticed.
         EXPECT_EQ(channel->GetSettings()->PBShift, channel->GetMaxDemodOffset());
         EXPECT_EQ(DoubleChannel(d, 0)->filterShift, channel->GetMaxDemodOffset()) << "the receiver's shift";
       },
       {}},
      {"filter shift -0x80000000",
       {{kChannel, "PBShift", 0x80000000}},
       [](TK418window* w, IHalvexDevice* d) {
         TK418virtDemod* channel = w->GetPanel()->GetDemod(0);
         EXPECT_EQ(channel->GetSettings()->PBShift, channel->GetMinDemodOffset());
         EXPECT_EQ(DoubleChannel(d, 0)->filterShift, channel->GetMinDemodOffset()) << "the receiver's shift";
       },
       {}},
  };
  const std::string panel = key + "\\Panel1";
  const std::string channel = panel + "\\Demod 0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each exit saves a full set of values, so without this a case would start from the results of
    // the one before. The return value is ignored, as there may be no key to delete yet.
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    for (const Value& v : c.values) {
      const std::string& path = v.where == kMain ? key : v.where == kPanel ? panel : channel;
      HKEY stored;
      // Creates the key if needed. After the deletion above no window has run yet that could have
      // created it.
      ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stored, nullptr),
                0);
      RegSetValueExA(stored, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.stored), sizeof v.stored);
      RegCloseKey(stored);
    }
    TK418window* window = new TK418window(device);
    // The checks use the panel without testing it, so a missing one has to stop the test here.
    ASSERT_NE(window->GetPanel(), nullptr);
    c.check(window, device);
    delete window;
    // Read after the delete, as the values are written at exit. Cases that set nothing but panel
    // or channel values leave this list empty.
    for (const auto& [name, value] : c.saved) EXPECT_EQ(Stored(name), value) << name;
    // Starts from a value that cannot pass: with 0 here, a missing ActiveChannel would look like a
    // stored 0.
    DWORD active = 0xA5A5A5A5, size = sizeof active;
    RegGetValueA(HKEY_CURRENT_USER, panel.c_str(), "ActiveChannel", RRF_RT_REG_DWORD, nullptr, &active, &size);
    EXPECT_EQ(active, 0u) << "the first channel is stored as active";
  }
}

}  // namespace
