// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main window on the scripted receiver: its size and place, what it
// asks of the device while it is built (the callback first) and torn down
// (the stream stopped, the power off, both auxiliary objects released, the
// device itself left to its creator), the state block it fills and the
// channel limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "apidouble.h"
#include "appfolders.h"
#include "k418hostlink.h"
#include "mainUnit.h"
#include "myapplication.h"
#include "myaveragingring.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mylogo.h"
#include "mypanel.h"
#include "mysplitter.h"
#include "mystyles.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "startup.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// Builds the main window on a scripted receiver whose calls are logged, then checks it through its
// getters, the Windows API and that log. SetUp stores a geometry before a test constructs its
// window, so the pixel sums further down start from known sizes. A test creates the window with
// new and deletes it itself, and what must hold after destruction is read from the log and the
// global objects. TearDown then requires that no scripted object is left alive. The rounding test
// needs no window, and the demo test loads the real library and does its own setup and cleanup.
class MainWindowTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxmain", false);
    // The stored geometry is the constructed one, so the settings load
    // keeps the layout these tests measure.
    const int width = 1024 + 2 * GetSystemMetrics(SM_CXSIZEFRAME), height = 600;
    // On a 1920 pixel wide screen with 4 pixel frames the width is 1032 and Left is (1920 - 1032)
    // / 2 = 444. On a screen smaller than the window the difference is negative, and the DWORD
    // carries its two's complement bits.
    StoreDword("Left", DWORD((GetSystemMetrics(SM_CXSCREEN) - width) / 2));
    StoreDword("Top", DWORD((GetSystemMetrics(SM_CYSCREEN) - height) / 2));
    StoreDword("Width", DWORD(width));
    StoreDword("Height", DWORD(height));
  }
  // The base class tears down first, so whatever it releases there is no longer counted. A
  // reference that a window or test failed to give back shows up here as a failure of that test.
  void TearDown() override {
    TK418WindowFixture::TearDown();
    EXPECT_EQ(LiveDoubleObjects(), 0);
  }
};

}  // namespace

// Pins the order of the construction calls, the state block, the native window and the teardown
// calls. The log is fetched twice, once after construction and once after deletion.
TEST_F(MainWindowTest, ConstructionRegistersTheCallbackFirstAndReadsTheReceiver) {
  TK418window* window = new TK418window(device);
  std::vector<std::string> calls = DoubleCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "SetCallback") << "before anything a callback could reach exists";
  // The cast gives the window's callback base, the type the device holds. With several base
  // classes its address can differ from that of the window itself.
  EXPECT_EQ(device->GetCallback(), static_cast<IHalvexDeviceCallback*>(window));
  EXPECT_EQ(calls[1], "GetDeviceInfo");
  // The end iterator is exclusive, so this compares entries 2, 3 and 4: one query per DDC type, in
  // index order, straight after the device information.
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.begin() + 5),
            (std::vector<std::string>{"GetDDCInfo 0", "GetDDCInfo 1", "GetDDCInfo 2"}));

  TK418windowData* data = window->GetData();
  EXPECT_EQ(data->Device, device);
  EXPECT_EQ(data->Window, window);
  EXPECT_EQ(data->DeviceInfo.ChannelCount, 20u) << "32 reported channels are held at 20";
  EXPECT_EQ(std::string(data->DeviceInfo.SerialNumber), "WIDE0032");
  // Fatal on a mismatch, because the lines below read indices up to 2.
  ASSERT_EQ(data->DDCBandwidths.GetCount(), 3);
  EXPECT_EQ(data->DDCBandwidths.GetValue(2), 100000u);
  EXPECT_EQ(data->DDCSampleRates.GetValue(1), 64000u);
  EXPECT_EQ(data->DDCBitsPerSample.GetValue(2), 32u);
  EXPECT_NE(data->EEPROM, nullptr);
  EXPECT_NE(data->SpectrumCompensation, nullptr);
  EXPECT_EQ(data->EEPROM->GetDevice(), device);
  EXPECT_GE(data->ProcessorCount, 1u);
  // The path ends in a backslash, so a file name can be appended to it directly.
  EXPECT_EQ(std::string(data->UserDataFolder.GetText()), documents + "\\Quellant\\Halvex\\");
  EXPECT_EQ(std::string(data->DefsFolder.GetText()), "C:\\Program Files\\Halvex\\Defs\\");
  EXPECT_NE(GetFileAttributesA(data->UserDataFolder.GetText()), INVALID_FILE_ATTRIBUTES) << "created";
  // A first start's three channels, numbers 0 to 2 at positions 0 to 2.
  for (int n = 0; n < 20; ++n) EXPECT_EQ(data->ChannelMap[n], n < 3 ? n : -1);

  HWND handle = window->GetHandle();
  char caption[64] = {};
  GetWindowTextA(handle, caption, sizeof caption);
  EXPECT_STREQ(caption, "VQ-Halvex");
  RECT r;
  GetWindowRect(handle, &r);
  EXPECT_EQ(r.right - r.left, 1024 + 2 * GetSystemMetrics(SM_CXSIZEFRAME));
  EXPECT_EQ(r.bottom - r.top, 600);
  // The stored position and both midpoints come from integer divisions, so one pixel of rounding
  // is allowed.
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1) << "centred";
  // GetWindowLongA returns a signed value and WS_POPUP is its top bit; the cast makes the
  // comparison below unsigned on both sides.
  const DWORD style = DWORD(GetWindowLongA(handle, GWL_STYLE));
  // The result is compared with the whole mask and not just with zero, because WS_CAPTION consists
  // of two bits, WS_BORDER and WS_DLGFRAME, and both must be set.
  for (DWORD bit : {DWORD(WS_POPUP), DWORD(WS_CLIPCHILDREN), DWORD(WS_CAPTION), DWORD(WS_SYSMENU),
                    DWORD(WS_THICKFRAME), DWORD(WS_MINIMIZEBOX), DWORD(WS_MAXIMIZEBOX)})
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  EXPECT_TRUE(IsWindowVisible(handle)) << "not hosted: shown at once";
  EXPECT_NE(SendMessageA(handle, WM_GETICON, ICON_BIG, 0), 0) << "the program icon";
  EXPECT_EQ(gHostLink.mainWindow, window);
  EXPECT_EQ(gApplication.GetMainWindow(), window);
  // A nonzero answer tells Windows that the background is dealt with, so it does not paint one
  // before the controls draw. The null argument shows that the answer needs no device context.
  EXPECT_EQ(window->DoOnEraseBackground(nullptr), 1);
  // Fatal, since the pointer is followed next. Index 4 means 1024 << 4 = 16384 points, and the
  // average holds half as many bins, 8192.
  ASSERT_NE(window->GetIFAverage(), nullptr);
  // The settings load has set the spectrum up at RBW index 4 (16384 points).
  EXPECT_EQ(window->GetIFAverage()->GetBinCount(), 8192u);
  EXPECT_EQ(window->GetIFAverage()->GetDepth(), 60u);

  // Empties the log, so that the list compared below holds teardown calls only.
  ClearDoubleCalls();
  delete window;
  // Order matters here: the stream stops before the power goes off, and the auxiliary objects go
  // before the panel stops its DDC streams. The two device entries end in 2 and 1.
  calls = DoubleCalls();
  // The receiver panel, deleted after the auxiliary objects, stops DDC1,
  // then its channels their DDC2 streams.
  EXPECT_EQ(calls, (std::vector<std::string>{"StopIF", "SetPower 0", "EEPROM Release", "Release 2",
                                              "Compensation Release", "Release 1", "StopDDC1", "StopDDC2 0",
                                              "StopDDC2 1", "StopDDC2 2"}))
      << "each auxiliary object gives back its own reference; the device stays";
  // The global link must not keep pointing at the deleted window.
  EXPECT_EQ(gHostLink.mainWindow, nullptr);
  EXPECT_TRUE(gApplication.IsTerminated()) << "the message loop ends with the window";
}

// Covers a receiver that offers neither auxiliary object: both pointers stay null, and teardown
// has to skip them without a call.
TEST_F(MainWindowTest, WithoutAuxiliaryObjectsTheWindowStillStands) {
  TDoubleScript script;
  script.noAux = true;
  // A fresh script replaces the current one as a whole, so the prefix has to be filled in again.
  // The process id keeps test runs in parallel processes apart.
  script.mutexPrefix = "hxmain" + std::to_string(GetCurrentProcessId());
  SetDoubleScript(script);
  TK418window* window = new TK418window(device);
  EXPECT_EQ(window->GetData()->EEPROM, nullptr);
  EXPECT_EQ(window->GetData()->SpectrumCompensation, nullptr);
  ClearDoubleCalls();
  delete window;
  // The first test's teardown list without its four release entries; the order of the rest is
  // unchanged.
  EXPECT_EQ(DoubleCalls(),
            (std::vector<std::string>{"StopIF", "SetPower 0", "StopDDC1", "StopDDC2 0", "StopDDC2 1", "StopDDC2 2"}));
}

TEST_F(MainWindowTest, AHostedWindowStartsHidden) {
  // Must be cleared before the constructor runs, which otherwise shows the window at once.
  gHostLink.windowsVisible = false;
  TK418window* window = new TK418window(device);
  EXPECT_FALSE(IsWindowVisible(window->GetHandle()));
  delete window;
  // The link is global and outlives this test, and the first test expects a visible window. The
  // check above is non-fatal, so this line is reached even when it fails.
  gHostLink.windowsVisible = true;
}

namespace {

// Takes left, top, width and height, not right and bottom. A failure is reported at a line in this
// helper, so the name is what tells which control was wrong.
void ExpectRect(TmyControl* c, int left, int top, int width, int height, const char* name) {
  EXPECT_EQ(c->GetLeft(), left) << name;
  EXPECT_EQ(c->GetTop(), top) << name;
  EXPECT_EQ(c->GetBoundsWidth(), width) << name;
  EXPECT_EQ(c->GetBoundsHeight(), height) << name;
}

// Compares the underlying blocks and not the style objects: a control passes only if it uses the
// very block of the named entry, not one that merely looks the same. The entry must exist, as the
// result of Find is followed unchecked.
bool Shares(TmyControl* c, const char* entry) {
  return c->GetStyle()->GetBlock() == gCurrentStyles.Find(entry)->GetBlock();
}

}  // namespace

// Checks the layout from the outside in: the stacked areas, the two pages, the toggles, the front
// end bar, and last what moves when the window grows.
TEST_F(MainWindowTest, TheLayoutStacksPanelSplitterWideBandAreaAndFrontEndBar) {
  // Has to come before the constructor, as the captions checked below are compared with texts from
  // this table.
  LoadTextTable();
  TK418window* window = new TK418window(device);
  const int w = window->GetWidth(), h = window->GetHeight();
  EXPECT_EQ(w, 1024);
  Tmy_Panel* main = window->GetMainPanel();
  ExpectRect(main, 0, 0, w, h, "MainPanel");
  EXPECT_TRUE(Shares(main, "Outer border"));
  // Read from the panel and not written as a number, so the sums below hold for whatever border
  // the style gives.
  const int b = main->GetBorderWidth();
  const int inner = w - 2 * b;
  ExpectRect(window->GetPanel(), b, b, inner, 300, "Panel");
  ExpectRect(window->GetSplitter(), b, b + 300, inner, 4, "Splitter");
  EXPECT_TRUE(Shares(window->GetSplitter(), "Outer border"));
  ExpectRect(window->GetBottomBar(), b, h - b - 20, inner, 20, "BottomBar");
  EXPECT_TRUE(Shares(window->GetBottomBar(), "Bottom panel"));
  // The area takes what is left: 304 is the panel's 300 plus the splitter's 4, and 20 is the bar.
  // With a border of 1 and a height of 560 that leaves 560 - 2 - 304 - 20 = 234.
  ExpectRect(window->GetHFArea(), b, b + 304, inner, h - 2 * b - 304 - 20, "HFArea");
  EXPECT_TRUE(Shares(window->GetHFArea(), "Inner border"));

  Tmy_TabControl* tabs = window->GetHFTabs();
  EXPECT_EQ(tabs->GetHeaderHeight(), 0) << "no visible tabs";
  EXPECT_TRUE(Shares(tabs, "Tab header"));
  ASSERT_EQ(tabs->GetTabCount(), 2);
  EXPECT_EQ(tabs->GetTabButton(0)->GetCaption(), TmyString(gTextTable.GetString(75)->GetText()));
  EXPECT_EQ(tabs->GetTabButton(1)->GetCaption(), TmyString(gTextTable.GetString(76)->GetText()));
  EXPECT_EQ(tabs->GetActiveTab(), 0);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Shares(tabs->GetTab(unsigned(i)), "Panel")) << i;

  // The buttons are crossed: the spectrum page, tab 0 with text 75, carries the waterfall button
  // with text 76, and the other way round. With a header height of 0 there are no tabs to click.
  struct Page { Tmy_Panel* bar; Tmy_Btn2* button; unsigned text; Tmy_Panel* strip; Tmy_Btn2* stripButton; } pages[] = {
      {window->GetSpectrumBar(), window->GetWaterfallButton(), 76, window->GetSpectrumStrip(),
       window->GetSpectrumStripButton()},
      {window->GetWaterfallBar(), window->GetSpectrumButton(), 75, window->GetWaterfallStrip(),
       window->GetWaterfallStripButton()}};
  for (int p = 0; p < 2; ++p) {
    const Page& page = pages[p];
    const int pageWidth = tabs->GetTab(unsigned(p))->GetBoundsWidth();
    ExpectRect(page.bar, 0, 0, pageWidth, 20, "bar");
    EXPECT_TRUE(Shares(page.bar, "HF panel"));
    ExpectRect(page.button, 3, 0, 60, 20, "page button");
    EXPECT_EQ(page.button->GetCaption(), TmyString(gTextTable.GetString(page.text)->GetText()));
    EXPECT_EQ(page.strip->GetBoundsWidth(), 0) << "closed at start";
    EXPECT_EQ(page.strip->GetAlign(), 4);
    ExpectRect(page.stripButton, pageWidth - page.bar->GetBorderWidth() * 0 - 20, 0, 20, 20, "strip button");
    EXPECT_TRUE(Shares(page.stripButton, "Icon buttons"));
    // Tops 0, 20 and 40 on both strips.
    for (int g = 0; g < 3; ++g) ExpectRect(window->GetStripGlyphButton(p, g), 0, 20 * g, 20, 20, "glyph");
  }
  // The next place in the column, 3 * 20 = 60.
  ExpectRect(window->GetFreezeButton(), 0, 60, 20, 20, "freeze");
  EXPECT_EQ(window->GetFreezeButton()->GetKind(), 12);

  // Each of these must switch on and off by itself. That takes a group of its own, so that
  // pressing one does not release another, and leave for the group to have no button down.
  Tmy_Btn2* toggles[] = {window->GetAttenButton(), window->GetAutoAttenButton(), window->GetPreampButton(),
                         window->GetRFFilterButton(), window->GetPreselAutoButton(), window->GetPowerButton(),
                         window->GetSpectrumStripButton(), window->GetWaterfallStripButton(), window->GetFreezeButton()};
  for (size_t i = 0; i < std::size(toggles); ++i) {
    EXPECT_NE(toggles[i]->GetGroup(), 0) << i;
    EXPECT_EQ(toggles[i]->GetAllowAllUp(), 1) << i;
    // Comparing only with earlier entries covers each pair once.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(toggles[i]->GetGroup(), toggles[j]->GetGroup()) << i << " " << j;
  }
  // Text 85 appears twice on purpose of the layout: the attenuator's and the preselector's
  // automatic buttons have the same caption but different widths.
  struct Front { Tmy_Btn2* button; unsigned text; int width; } front[] = {
      {window->GetAttenButton(), 83, 40},   {window->GetAutoAttenButton(), 85, 40}, {window->GetPreampButton(), 86, 50},
      {window->GetRFFilterButton(), 88, 50}, {window->GetPreselAutoButton(), 85, 50}, {window->GetPowerButton(), 90, 50}};
  for (const Front& f : front) {
    EXPECT_EQ(f.button->GetCaption(), TmyString(gTextTable.GetString(f.text)->GetText())) << f.text;
    EXPECT_EQ(f.button->GetBoundsWidth(), f.width) << f.text;
    EXPECT_EQ(f.button->GetBoundsHeight(), 20) << f.text;
    EXPECT_TRUE(Shares(f.button, "Buttons")) << f.text << ": a held toggle stays legible";
  }
  EXPECT_EQ(window->GetAttenButton()->GetLeft(), 3);
  EXPECT_EQ(window->GetAttenEdit()->GetLeft(), window->GetAttenButton()->GetRight());
  EXPECT_EQ(window->GetAutoAttenButton()->GetLeft(), window->GetAttenEdit()->GetButton()->GetRight())
      << "right after the edit's drop button";
  Tmy_Btn2* power = window->GetPowerButton();
  EXPECT_TRUE(power->IsDown()) << "on at start";
  EXPECT_TRUE(Shares(power, "Buttons"));
  EXPECT_EQ(power->GetRight(), window->GetBottomBar()->GetBoundsWidth() - window->GetBottomBar()->GetBorderWidth());
  ASSERT_NE(window->GetLogo(0), nullptr);
  ASSERT_NE(window->GetLogo(1), nullptr);
  EXPECT_EQ(window->GetLogo(1)->GetLeft(), window->GetLogo(0)->GetRight()) << "side by side";
  // The free space starts 10 pixels after the last control on the left. An odd remainder cannot be
  // halved evenly, 201 pixels giving 100 and 101, hence the tolerance of 1.
  const int gapLeft = window->GetLogo(0)->GetLeft() - (window->GetPreselAutoButton()->GetRight() + 10);
  const int gapRight = power->GetLeft() - window->GetLogo(1)->GetRight();
  EXPECT_LE(std::abs(gapLeft - gapRight), 1) << "centred between the controls and the power button";

  // Anchored to the right: a wider window keeps them at the right end.
  SetWindowPos(window->GetHandle(), nullptr, 0, 0, 1224 + 2 * GetSystemMetrics(SM_CXSIZEFRAME), 600,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // SetWindowPos delivers the size messages before it returns, so the new layout can be read at
  // once. The bar widths are fetched again, because the buttons must follow the grown bars.
  EXPECT_EQ(window->GetWidth(), 1224);
  EXPECT_EQ(power->GetRight(), window->GetBottomBar()->GetBoundsWidth() - window->GetBottomBar()->GetBorderWidth());
  EXPECT_EQ(window->GetSpectrumStripButton()->GetRight(), window->GetSpectrumBar()->GetBoundsWidth());
  delete window;
}

// The figures fit 100 MHz divided by the transform size: 1024 points give 97656, rounded to 98000,
// and 32768 give 3051, rounded to 3100. At 262144 points 381 becomes 380, while 1048576 points
// give 95, which already has two figures.
TEST(MainWindowLists, ResolutionBandwidthsRoundToTwoFigures) {
  const uint32_t expected[kRBWCount] = {98000, 49000, 24000, 12000, 6100, 3100, 1500};
  for (int i = 0; i < kRBWCount; ++i) EXPECT_EQ(RBWForTransformSize(1024u << i), expected[i]) << (1024u << i);
  EXPECT_EQ(RBWForTransformSize(262144), 380u) << "above 100 to the nearest 10";
  EXPECT_EQ(RBWForTransformSize(1048576), 95u);
}

TEST_F(MainWindowTest, ListsScopeAndWaterfallStartAsSetUp) {
  TK418window* window = new TK418window(device);
  for (Tmy_ComboBox* rbw : {window->GetSpectrumRBW(), window->GetWaterfallRBW()}) {
    std::vector<std::string> texts;
    for (unsigned i = 0; i < rbw->GetCount(); ++i) texts.push_back(rbw->GetItem(int(i)).GetText());
    // The same rounded values as labels: 6100 Hz becomes "6.1 kHz", and 98000 Hz has no decimals.
    EXPECT_EQ(texts, (std::vector<std::string>{"98 kHz", "49 kHz", "24 kHz", "12 kHz", "6.1 kHz", "3.1 kHz", "1.5 kHz"}));
    EXPECT_EQ(rbw->GetBoundsWidth(), 60);
    EXPECT_EQ(rbw->GetStyle()->GetBlock(), gCurrentStyles.Find("Edits")->GetBlock());
    EXPECT_EQ(rbw->GetButton()->GetStyle()->GetBlock(), gCurrentStyles.Find("Combo buttons")->GetBlock());
  }
  Tmy_ComboBox* low = window->GetPreselLow();
  Tmy_ComboBox* high = window->GetPreselHigh();
  ASSERT_EQ(low->GetCount(), 5u);
  ASSERT_EQ(high->GetCount(), 5u);
  EXPECT_EQ(low->GetItem(1), TmyString("850 kHz"));
  EXPECT_EQ(low->GetItem(4), TmyString("11.8 MHz"));
  EXPECT_EQ(high->GetItem(0), TmyString("3.1 MHz"));
  EXPECT_EQ(high->GetItem(4), TmyString("50 MHz"));
  // Lowest low edge and highest high edge, so the preselector starts fully open; the marker
  // checked below shows the same band.
  EXPECT_EQ(low->GetItemIndex(), 0);
  EXPECT_EQ(high->GetItemIndex(), 4);
  EXPECT_EQ(low->GetBoundsWidth(), 60);
  EXPECT_EQ(window->GetPalette()->GetBoundsWidth(), 80);

  TmyScopeZoomed* scope = window->GetHFScope();
  EXPECT_EQ(scope->GetAlign(), 7);
  EXPECT_EQ(scope->GetFrequencyLow(), 0);
  EXPECT_EQ(scope->GetFrequencyHigh(), 32000000);
  EXPECT_EQ(scope->GetTraceCount(), 1u);
  // A COLORREF holds blue, green and red from high to low byte, so this is red F4, green F2, blue
  // A4, a pale yellow.
  EXPECT_EQ(scope->GetTraceColor(0), COLORREF(0xA4F2F4));
  EXPECT_EQ(scope->GetGridColor(), COLORREF(0x643333)) << "the settings load put the scheme's display colours on";
  EXPECT_EQ(scope->GetReadoutColor(), COLORREF(0x3E3EF0));
  EXPECT_EQ(scope->GetActiveMarker(), 0);
  EXPECT_TRUE(scope->GetStyle()->GetBlock() == gCurrentStyles.Find("HF scope")->GetBlock());
  // Centre 25 MHz and width 50 MHz span 0 to 50 MHz, which reaches past the 32 MHz the scope
  // shows.
  TmyScopeMarker* presel = scope->GetMarker(1);
  EXPECT_EQ(presel->style, 5);
  EXPECT_EQ(presel->centre, 25000000);
  EXPECT_EQ(presel->width, 50000000);
  EXPECT_EQ(presel->colourLower, COLORREF(0x402424));

  TmyScope3D* waterfall = window->GetHFWaterfall();
  EXPECT_EQ(waterfall->GetAlign(), 7);
  EXPECT_EQ(waterfall->GetBitmapHeight(), 2000);
  // Integer division: 524288 / 100 gives 5242, the fraction dropped.
  EXPECT_EQ(waterfall->GetBitmapWidth(), 16384 * 32 / 100) << "the bins shown of 16384 points over 32 MHz";
  EXPECT_EQ(waterfall->GetTickColor(), COLORREF(0xFFB8B0));
  // 1000 / 300 is about 3.33 and has no exact float form, so the comparison allows for rounding.
  EXPECT_FLOAT_EQ(waterfall->GetLineRate(), 1000.0f / (50 * 6)) << "speed 5 of 10";
  EXPECT_TRUE(waterfall->GetStyle()->GetBlock() == gCurrentStyles.Find("HF waterfall")->GetBlock());
  delete window;
}

TEST_F(MainWindowTest, ShrinkingKeepsTheReceiverPanelAtLeast140High) {
  TK418window* window = new TK418window(device);
  // Frame and caption are added to the outer height, so that the sizes below speak of the inside
  // of the window.
  const int frame = GetSystemMetrics(SM_CYSIZEFRAME) * 2 + GetSystemMetrics(SM_CYCAPTION);
  // 300 + 4 + 20 and the spectrum bar leave the scope under 10 pixels.
  // Below the minimum tracking size only without the size check.
  const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING;
  // With about 340 inside, 300 + 4 + 20 leaves 16, less than the 20 pixel spectrum bar needs. The
  // panel then falls back to half the height, about 170, and the scope has room again.
  SetWindowPos(window->GetHandle(), nullptr, 0, 0, 800, 340 + frame, flags);
  EXPECT_EQ(window->GetPanel()->GetBoundsHeight(), window->GetHeight() / 2) << "the scope squeezed out";
  EXPECT_GE(window->GetHFScope()->GetBoundsHeight(), 10);
  // Half of about 200 would be 100, so here the lower limit of 140 decides.
  SetWindowPos(window->GetHandle(), nullptr, 0, 0, 800, 200 + frame, flags);
  EXPECT_EQ(window->GetPanel()->GetBoundsHeight(), 140) << "never less than 140";
  delete window;
}

// Runs without the fixture, so the documents folder, the library, the device and their cleanup are
// handled here.
TEST(MainWindowDemo, OnTheSimulatedReceiverOfTheLibrary) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string documents = std::string(temp) + "hxdemo" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(documents.c_str(), nullptr);
  // Set before the window exists, because its constructor creates the user data folder below this
  // one.
  SetDocumentsFolder(documents.c_str());
  HMODULE api = LoadLibraryA("HalvexAPI.dll");
  ASSERT_NE(api, nullptr);
  // GetProcAddress returns a generic function pointer; going through void* avoids a compiler
  // warning about converting between unlike function types.
  gHalvexCreateInstance =
      reinterpret_cast<PHALVEX_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(api, "CreateInstance")));
  IHalvexDevice* device = nullptr;
  ASSERT_TRUE(gHalvexCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&device)));
  ASSERT_TRUE(device->Open(nullptr));
  TK418window* window = new TK418window(device);
  TK418windowData* data = window->GetData();
  EXPECT_EQ(std::string(data->DeviceInfo.SerialNumber), "DEMO  ") << "two trailing blanks kept";
  EXPECT_EQ(data->DeviceInfo.ChannelCount, 3u);
  // Compared with the count the device reports, not with a fixed number, so the library may offer
  // more types.
  EXPECT_EQ(data->DDCBandwidths.GetCount(), int(data->DeviceInfo.DDCTypeCount));
  // Without this an empty list would pass the ordering loop below unnoticed.
  EXPECT_GT(data->DDCBandwidths.GetCount(), 0);
  // Starts at 1 to compare each bandwidth with the one before; equal neighbours fail too.
  for (int i = 1; i < data->DDCBandwidths.GetCount(); ++i)
    EXPECT_GT(data->DDCBandwidths.GetValue(unsigned(i)), data->DDCBandwidths.GetValue(unsigned(i - 1))) << i;
  EXPECT_NE(data->EEPROM, nullptr);
  EXPECT_NE(data->SpectrumCompensation, nullptr);
  EXPECT_EQ(device->GetCallback(), static_cast<IHalvexDeviceCallback*>(window));
  delete window;
  // Preset to 1, so a call that writes nothing cannot pass for a power that is off.
  uint32_t power = 1;
  device->GetPower(&power);
  EXPECT_EQ(power, 0u) << "switched off by the window";
  EXPECT_TRUE(device->IsOpen()) << "the device is its creator's to release";
  // The device's code lives in the library, so the last use of the device has to come before
  // FreeLibrary.
  device->Release();
  gHalvexCreateInstance = nullptr;
  FreeLibrary(api);
  // RemoveDirectoryA removes only empty folders, so the innermost goes first.
  RemoveDirectoryA((documents + "\\Quellant\\Halvex").c_str());
  RemoveDirectoryA((documents + "\\Quellant").c_str());
  RemoveDirectoryA(documents.c_str());
  SetDocumentsFolder("");
}

TEST_F(MainWindowTest, EditsStartWithTheirRangesAndValues) {
  TK418window* window = new TK418window(device);
  struct Case { Tmy_IntEdit* edit; int width; int64_t value, min, max, step; bool enabled; } cases[] = {
      // The settings' defaults: -110 dBm and speed 5.
      {window->GetSpectrumMinLevel(), 60, -110, -140, -20, 5, true},
      {window->GetWaterfallMinLevel(), 60, -110, -140, -20, 5, true},  // follows the spectrum page's
      {window->GetWaterfallSpeed(), 30, 5, 1, 10, 1, true},
      {window->GetAttenEdit(), 40, 3, 3, 21, 3, false},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.edit, nullptr);
    // Adds the width to failure messages inside the loop; the two level edits share 60, so it does
    // not tell those apart.
    SCOPED_TRACE(c.width);
    EXPECT_EQ(c.edit->GetBoundsWidth(), c.width);
    EXPECT_EQ(c.edit->GetBoundsHeight(), 20);
    EXPECT_EQ(c.edit->GetValue(), c.value);
    EXPECT_EQ(c.edit->GetMin(), c.min);
    EXPECT_EQ(c.edit->GetMax(), c.max);
    EXPECT_EQ(c.edit->GetStep(), c.step);
    EXPECT_EQ(c.edit->IsEnabled(), c.enabled);
    EXPECT_NE(c.edit->GetButton(), nullptr) << "a drop button";
    EXPECT_EQ(c.edit->GetStyle()->GetBlock(), gCurrentStyles.Find("Edits")->GetBlock());
  }
  // A separate loop, because setting a value here would upset the start values above: the
  // waterfall level follows the spectrum level, so raising the first to -20 could change the
  // second before it was read.
  for (const Case& c : cases) {
    // For the levels this asks for -20 + 100 = 80 and must get -20. The disabled attenuator edit
    // is clamped as well, to 21.
    c.edit->SetValue(c.max + 100);
    EXPECT_EQ(c.edit->GetValue(), c.max) << "clamped";
  }
  Tmy_FloatEdit* average = window->GetSpectrumAverage();
  ASSERT_NE(average, nullptr);
  EXPECT_EQ(average->GetBoundsWidth(), 40);
  EXPECT_EQ(average->GetValue(), 0);
  EXPECT_EQ(average->GetMin(), 0);
  EXPECT_EQ(average->GetMax(), 20) << "2.0 s in tenths";
  // Strictly less, as the label itself starts at that point and the edit comes after it.
  EXPECT_LT(window->GetSpectrumRBW()->GetButton()->GetRight() + 10, window->GetSpectrumMinLevel()->GetLeft())
      << "the level label 10 pixels right of the list";
  delete window;
}

TEST_F(MainWindowTest, AMaximisedWindowKeepsItsCaptionAndItsBoxesOnTheScreen) {
  TK418window* window = new TK418window(device);
  HWND handle = window->GetHandle();
  ASSERT_NE(GetMenu(handle), nullptr) << "the popup window with a menu";
  ShowWindow(handle, SW_SHOWNORMAL);
  ShowWindow(handle, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(handle));
  MONITORINFO screen = {};
  // GetMonitorInfoA fails unless the size is filled in beforehand.
  screen.cbSize = sizeof screen;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &screen));
  // The work area leaves out the taskbar, so a maximised window must not cover it.
  const RECT& work = screen.rcWork;
  const int frameX = GetSystemMetrics(SM_CXFRAME), frameY = GetSystemMetrics(SM_CYFRAME);
  RECT r;
  GetWindowRect(handle, &r);
  // With a work area from 0 to 1920 and a 4 pixel frame the window runs from -4 to 1924.
  EXPECT_EQ(r.left, work.left - frameX) << "only the sizing frame lies off the screen";
  EXPECT_EQ(r.top, work.top - frameY);
  EXPECT_EQ(r.right, work.right + frameX);
  EXPECT_EQ(r.bottom, work.bottom + frameY);
  // The close and restore boxes answer on the screen.
  const int y = r.top + frameY + GetSystemMetrics(SM_CYCAPTION) / 2;
  EXPECT_GE(y, work.top);
  // Listed from the right edge inwards, since the index also sets the distance in the loop.
  const int boxes[] = {HTCLOSE, HTMAXBUTTON};
  for (int i = 0; i < 2; ++i) {
    // Aims at the middle of a box. With a right edge of 1924, a frame of 4 and boxes 36 wide,
    // index 0 gives 1901 and index 1 gives 1865.
    const int x = r.right - frameX - GetSystemMetrics(SM_CXSIZE) * i - GetSystemMetrics(SM_CXSIZE) / 2 - 1;
    // The message takes screen coordinates packed into 16 bits each. The WORD casts keep the low
    // bits, so a negative coordinate on a monitor left of the main one survives.
    EXPECT_EQ(SendMessageA(handle, WM_NCHITTEST, 0, MAKELPARAM(WORD(x), WORD(y))), boxes[i]) << i;
  }
  ShowWindow(handle, SW_RESTORE);
  delete window;
}
