// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The receiver panel as the main window builds it on the scripted receiver:
// the places of representative controls, the states right after
// construction on every settings page, a receiver without channels, and the
// coalesced set-up requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apidouble.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydateedit.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "myknob.h"
#include "mylabel.h"
#include "mylogo.h"
#include "mysmeter.h"
#include "mypanel.h"
#include "myscrollbar.h"
#include "mystringgrid.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// Base of the control message numbers. The tests count base + 7 (31136) for a scope set-up and
// base + 8 (31137) for a UI set-up, so a shift of the base in the panel must be repeated here.
constexpr UINT kControlMessage = 31129;

// There is no SetUp here: each test calls Build itself, because the channel count and the files on
// disk must be settled before the window is constructed. A test that prepares its own folders
// skips Build and only assigns window and panel, and TearDown still cleans up after it.
class PanelConstructionTest : public TK418WindowFixture {
protected:
  // Everything the constructor reads has to be in place before the window is made, so the text
  // table, the prepared settings and the stored values come first. The return type must stay void,
  // since ASSERT_NE returns from the function it stands in.
  void Build(uint32_t channels = 32) {
    LoadTextTable();
    Prepare("hxpanel", false, channels);
    // The settings load then keeps what the constructor set up.
    StartWithoutChannels();
    // Stored before the window exists, so that its settings load finds it.
    // StatesRightAfterConstruction relies on this value when it expects "Peak" and "uV" pressed
    // and "dBm" released.
    StorePanelDword("SMeterPeak", 1);
    window = new TK418window(device);
    panel = window->GetPanel();
    ASSERT_NE(panel, nullptr);
  }
  // The queue is emptied while the window still lives, so that its pending messages reach a valid
  // object, and the fixture's own teardown comes last. A test that ended before the window was
  // made passes too: Drain skips a null window and delete ignores it.
  void TearDown() override {
    Drain();
    delete window;
    window = nullptr;
    TK418WindowFixture::TearDown();
  }
  // The window's queued messages in order, each removed; control messages
  // and 2026 are dispatched as the loop would.
  std::vector<MSG> TakeQueue() {
    std::vector<MSG> taken;
    MSG msg;
    // The handle limits the search to this window and its children. Each message is recorded
    // before its dispatch, and whatever a handler posts meanwhile is taken by a later pass, so the
    // result also holds follow-up messages. The dispatch is needed for the loop to end as well:
    // PM_REMOVE does not remove WM_PAINT, which goes only once the window has painted.
    while (PeekMessageA(&msg, window->GetHandle(), 0, 0, PM_REMOVE)) {
      taken.push_back(msg);
      DispatchMessageA(&msg);
    }
    return taken;
  }
  void Drain() {
    if (window) TakeQueue();
  }
  static int Count(const std::vector<MSG>& queue, UINT message) {
    int n = 0;
    for (const MSG& m : queue) n += m.message == message;
    return n;
  }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
};

}  // namespace

TEST_F(PanelConstructionTest, StandsInTheMainWindowAsItsTopStrip) {
  Build();
  EXPECT_EQ(panel->GetParent(), window->GetMainPanel());
  EXPECT_EQ(panel->GetAlign(), 1) << "the window's first top strip, above the splitter";
  EXPECT_EQ(panel->GetState(), window->GetData());
  RECT client;
  window->GetMainPanel()->GetClientRect(&client);
  // The bounds are compared with the parent's client area, not its outer width, because docking
  // leaves the parent's frame free.
  EXPECT_EQ(panel->GetBoundsWidth(), client.right - client.left) << "docked across its parent";
  EXPECT_EQ(window->GetData()->ActiveChannel, -1);
  EXPECT_EQ(window->GetData()->PlaybackDDCType, -1);
  EXPECT_TRUE(panel->IsReady()) << "set at the end of the window's construction";
}

TEST_F(PanelConstructionTest, TopAreaControlsSitWhereTheLayoutPutsThem) {
  Build();
  // The expected RECTs hold edges, not sizes: {10, 30, 280, 77} is 270 wide and 47 high.
  // Neighbours share an edge: the info label starts at 77, where the frequency edit ends, and the
  // knob at 280, to its right. The mode strip takes its left, top and right from itself, so for
  // that row only the height of 20 is really checked.
  struct Case {
    const char* name;
    TmyControl* control;
    RECT expected;
  } const cases[] = {
      {"frequency edit", panel->FrequencyEdit, {10, 30, 280, 77}},
      {"frequency info label", panel->FrequencyInfoLabel, {10, 77, 280, 99}},
      {"tuning knob", panel->TuningKnob, {280, 10, 367, 97}},
      {"S-meter", panel->SMeter, {367, 10, 547, 77}},
      {"dBm button", panel->SMeterUnitDBm, {367, 77, 397, 97}},
      {"AVG button", panel->SMeterAverage, {517, 77, 547, 97}},
      {"add-channel tab", panel->AddChannelButton, {0, 1, 20, 21}},
      {"mode strip", panel->ModeBar, {panel->ModeBar->GetLeft(), panel->ModeBar->GetTop(),
                                      panel->ModeBar->GetRight(), panel->ModeBar->GetTop() + 20}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.control, nullptr) << c.name;
    const RECT* r = c.control->GetBoundsRect();
    EXPECT_EQ(r->left, c.expected.left) << c.name;
    EXPECT_EQ(r->top, c.expected.top) << c.name;
    EXPECT_EQ(r->right, c.expected.right) << c.name;
    EXPECT_EQ(r->bottom, c.expected.bottom) << c.name;
  }
  EXPECT_EQ(panel->TopArea->GetBoundsHeight(), 104);
  EXPECT_EQ(panel->TopArea->GetBoundsWidth(), panel->GetBoundsWidth() - 2 * panel->GetBorderWidth());
  // With the S-meter's right edge at 547 the area is 557 wide. A control added to the right of the
  // meter would change this width.
  EXPECT_EQ(panel->TuningArea->GetBoundsWidth(), panel->SMeter->GetRight() + 10) << "sized to its children + 10";
  // The mode buttons touch without a gap: button 3 spans 90 to 120. The Tag must equal the index
  // into kPanelModeNames, so the order of buttons and names has to change together.
  for (int i = 0; i < kPanelModeCount; ++i) {
    Tmy_Btn2* mode = panel->ModeButtons[i];
    EXPECT_EQ(mode->GetLeft(), 30 * i) << i;
    EXPECT_EQ(mode->GetBoundsWidth(), 30) << i;
    EXPECT_EQ(mode->GetBoundsHeight(), 20) << i;
    EXPECT_STREQ(mode->GetCaption().GetText(), kPanelModeNames[i]) << i;
    EXPECT_EQ(mode->Tag, i);
  }
}

TEST_F(PanelConstructionTest, CenterAndAFCClearTheStepLabelAndTheModeList) {
  Build();
  Tmy_Btn2* center = panel->CenterButton;
  EXPECT_LT(center->GetRight(), panel->StepLabel->GetLeft()) << "the label is not hidden behind Center";
  EXPECT_LT(panel->AFCButton->GetRight(), panel->StepLabel->GetLeft());
  EXPECT_EQ(panel->AFCButton->GetLeft(), center->GetLeft());
  // The mode list may have no drop button; its own right edge then is the limit that Center must
  // clear.
  const Tmy_Btn2* drop = panel->UDMModeList->GetButton();
  EXPECT_GT(center->GetLeft(), drop ? drop->GetRight() : panel->UDMModeList->GetRight());
}

TEST_F(PanelConstructionTest, SettingsTabHeadersAreSizedAfterTheLastPage) {
  Build();
  Tmy_TabControl* tabs = panel->SettingsTabs;
  ASSERT_EQ(tabs->GetTabCount(), 8);
  const char* captions[8] = {"Tuning", "Audio", "Memory", "Notch", "Squelch", "Gain", "Noise blanker", "Pause"};
  // x carries the right edge of the header before, so a gap or an overlap fails at the header
  // where it begins. The first six are 50 wide, which puts header 6 at the first one's left + 300.
  int x = tabs->GetTabButton(0)->GetLeft();
  for (unsigned i = 0; i < 8; ++i) {
    Tmy_Btn2* header = tabs->GetTabButton(i);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->GetCaption().GetText(), captions[i]) << i;
    EXPECT_EQ(header->GetLeft(), x) << "left to right, each keeping its width: " << i;
    EXPECT_EQ(header->GetBoundsHeight(), 20) << i;
    if (i < 6) {
      EXPECT_EQ(header->GetBoundsWidth(), 50) << i;
    }
    x = header->GetRight();
  }
  EXPECT_GT(tabs->GetTabButton(6)->GetBoundsWidth(), 50) << "its caption's width plus 20";
  EXPECT_EQ(tabs->GetTabButton(7)->GetRight(), tabs->GetBoundsWidth() - tabs->GetBorderWidth())
      << "the last header fills the row";
  EXPECT_EQ(tabs->GetHeaderHeight(), 21);
}

TEST_F(PanelConstructionTest, StatesRightAfterConstruction) {
  Build();
  EXPECT_EQ(panel->SettingsTabs->GetActiveTab(), 0);
  EXPECT_EQ(panel->DDCViews->GetActiveTab(), 0);
  EXPECT_EQ(panel->DemodViews->GetActiveTab(), 0);
  struct Down {
    const char* name;
    Tmy_Btn2* button;
    bool down;
  } const downs[] = {
      // The load's "Peak" takes the microvolt scale with it.
      {"dBm", panel->SMeterUnitDBm, false},       {"S", panel->SMeterUnitS, false},
      {"uV", panel->SMeterUnitMicroVolt, true},
      {"Peak", panel->SMeterPeak, true},          {"RMS", panel->SMeterRMS, false},
      {"AVG", panel->SMeterAverage, false},       {"step 5", panel->StepButtons[0], true},
      {"step 9", panel->StepButtons[1], false},   {"User", panel->UserListButton, true},
      {"HFCC", panel->HFCCButton, false},         {"VSC Audio", panel->VSCAudioButton, true},
      {"VSC IF", panel->VSCIFButton, false},      {"DRM 1", panel->DRMChannelButtons[0], true},
      {"DRM 2", panel->DRMChannelButtons[1], false},
  };
  for (const Down& d : downs) EXPECT_EQ(d.button->IsDown(), d.down) << d.name;

  TmyControl* const disabled[] = {panel->VSCButton,        panel->LeftButton,       panel->RightButton,
                                  panel->VSCAudioButton,   panel->VSCIFButton,      panel->SampleExcessEdit,
                                  panel->SampleExcessLabel, panel->ADCThresholdEdit, panel->ADCThresholdLabel};
  // The controls have no name in this table, so the left edge is printed to tell which one failed.
  for (TmyControl* c : disabled) EXPECT_FALSE(c->IsEnabled()) << c->GetLeft();
  TmyControl* const hidden[] = {panel->AddChannelButton,   panel->UDMModeLabel,       panel->UDMModeList,
                                panel->UpperSidebandButton, panel->LowerSidebandButton, panel->DRMTextLabel,
                                panel->DRMStatusLabel,      panel->StationGrid,        panel->SINADReadout,
                                panel->AGCGainLabel};
  for (TmyControl* c : hidden) EXPECT_TRUE(c->IsHidden()) << c->GetLeft();
  EXPECT_FALSE(panel->SidebandLabel->IsHidden()) << "only the two buttons of the sideband pair are hidden";

  // The squelch edits follow their buttons before any set-up ran.
  EXPECT_FALSE(panel->SquelchLevelEdit->IsEnabled());
  EXPECT_FALSE(panel->SquelchNoiseEdit->IsEnabled());
  EXPECT_FALSE(panel->SquelchVoiceEdit->IsEnabled());
  // The edit must be enabled as soon as SetDown returns: no message is dispatched between the two
  // lines, so a handler that only posted a request would fail here.
  panel->SquelchLevelButton->SetDown(1, 0);
  EXPECT_TRUE(panel->SquelchLevelEdit->IsEnabled());

  // The count is asserted before the loop, so that a shorter list ends the test instead of being
  // read past its end.
  ASSERT_EQ(panel->AGCSpeedList->GetCount(), 6u);
  const char* speeds[6] = {"Slow", "Medium", "Fast", "User 1", "User 2", "User 3"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(panel->AGCSpeedList->GetItem(i).GetText(), speeds[i]) << i;
  ASSERT_EQ(panel->UDMModeList->GetCount(), 5u);
  const char* udm[5] = {"AM", "LSB", "USB", "CW", "FM"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(panel->UDMModeList->GetItem(i).GetText(), udm[i]) << i;

  struct Value {
    const char* name;
    Tmy_IntEdit* edit;
    int64_t value, min, max;
  } const values[] = {
      // The window's wide-band set-up gave it the receiver's range.
      {"frequency", panel->FrequencyEdit, 10000, 0, 32000000},
      {"PB tuning", panel->PBTuningEdit, 0, -10000, 10000},
      {"audio high", panel->AudioHighEdit, 15999, 1, 24000},
      {"de-emphasis", panel->DeEmphasisEdit, 0, -99, 0},
      {"volume", panel->VolumeEdit, 31, 0, 31},
      {"notch width", panel->NotchWidthEdit[1], 1000, 10, 2000},
      {"squelch level", panel->SquelchLevelEdit, -100, -140, 0},
      {"AGC attack", panel->AGCAttackEdit, 25, 1, 10000},
      {"max gain", panel->MaxGainEdit, 150, 0, 150},
      {"sample excess", panel->SampleExcessEdit, 140, 1, 400},
      {"max buffer time", panel->MaxBufferTimeEdit, 60, 60, 86400},
      {"IF bandwidth", panel->IFBandwidthEdit, 10, 1, 40000},
      {"audio bandwidth", panel->AudioBandwidthEdit, 10, 1, 16000},
  };
  for (const Value& v : values) {
    EXPECT_EQ(v.edit->GetValue(), v.value) << v.name;
    EXPECT_EQ(v.edit->GetMin(), v.min) << v.name;
    EXPECT_EQ(v.edit->GetMax(), v.max) << v.name;
  }
  // The bar's maximum differs from the edit's, 35 against 31; the two share the position, not the
  // range.
  EXPECT_EQ(panel->VolumeBar->GetMax(), 35);
  EXPECT_EQ(panel->VolumeBar->GetPosition(), 31) << "the volume edit's value";

  // The audio resolution list holds the bin widths of a 48 kHz rate.
  const char* audio[8] = {"190 Hz", "94 Hz", "47 Hz", "23 Hz", "12 Hz", "6 Hz", "3 Hz", "1 Hz"};
  // Each entry halves the one before: 48000 / 256 = 187.5 appears as "190 Hz", 48000 / 512 = 93.75
  // as "94 Hz", and so on down to 48000 / 32768 = 1.46 as "1 Hz".
  ASSERT_EQ(panel->AudioResolutionList->GetCount(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(panel->AudioResolutionList->GetItem(i).GetText(), audio[i]) << i;
  // One DDC type item per type of the receiver, mirrored by the waterfall's.
  const TK418windowData* data = window->GetData();
  ASSERT_EQ(panel->DDCBandwidthList->GetCount(), data->DeviceInfo.DDCTypeCount);
  EXPECT_EQ(panel->WaterfallBandwidthList->GetCount(), data->DeviceInfo.DDCTypeCount);
  EXPECT_STREQ(panel->DDCBandwidthList->GetItem(2).GetText(), "100 kHz");
}

TEST_F(PanelConstructionTest, PadlocksAreNineByTwelve) {
  Build();
  // The casts give the list one element type; the pictures are reached through their common base
  // class.
  for (TmyBitmapBase* picture : {static_cast<TmyBitmapBase*>(panel->PadlockViolet[0]),
                                 static_cast<TmyBitmapBase*>(panel->PadlockViolet[1]),
                                 static_cast<TmyBitmapBase*>(panel->PadlockBlue),
                                 static_cast<TmyBitmapBase*>(panel->PadlockRed)}) {
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 9);
    EXPECT_EQ(picture->GetHeight(), 12);
  }
  // The mask drops the top byte of the 32-bit pixel, so only the colour is compared.
  EXPECT_EQ(panel->PadlockRed->GetPixel(0, 0) & 0xFFFFFF, 0u) << "the corner is the black background";
}

TEST_F(PanelConstructionTest, AReceiverWithoutChannelsBuildsCompletely) {
  Build(0);
  EXPECT_EQ(window->GetData()->DeviceInfo.ChannelCount, 0u);
  EXPECT_NE(panel->AudioScope, nullptr) << "the last control of the constructor";
  EXPECT_EQ(panel->GetChannelButton(0), nullptr);
  EXPECT_FALSE(panel->AddChannel(false)) << "no room for a channel";
  EXPECT_EQ(window->GetData()->RXCount, 0u);
}

TEST_F(PanelConstructionTest, LoadsTheBandsAndPrefersTheUsersSchedules) {
  LoadTextTable();
  Prepare("hxpbands", false);
  StartWithoutChannels();
  // A program folder with its Defs, and a user data folder with its own
  // HFCC schedule: the user's is taken, EiBi falls back to the Defs one.
  const std::string program = documents + "\\program", defs = program + "\\Defs\\";
  const std::string user = documents + "\\Quellant\\Halvex\\";
  // Parents come before their subfolders, as CreateDirectoryA makes only the last part of a path.
  for (const std::string& folder : {program, program + "\\Defs", documents + "\\Quellant", user})
    CreateDirectoryA(folder.c_str(), nullptr);
  SetProgramFolder(program.c_str());
  auto write = [](const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD wrote = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    CloseHandle(file);
  };
  // Builds a fixed-column line of 125 characters: the frequency from column 0, the station from
  // column 113. Each replace swaps as many characters as it inserts, so the columns behind it do
  // not move.
  auto hfccLine = [](const char* khz, const char* station) {
    std::string line(125, ' ');
    line.replace(0, strlen(khz), khz);
    line.replace(113, strlen(station), station);
    return line + "\n";
  };
  write(defs + "Bands.csv", "Start,End,Name\n7.0,7.2,40 m\n9.4,9.9,31 m\n");
  write(defs + "hfcc.txt", ";shipped\n" + hfccLine("9500", "DEFS") + std::string(130, ' ') + "\n");
  // Two stations here against one in the shipped file, so the count alone shows which file was
  // loaded. The ";" line and the blank last line give no entries.
  write(user + "hfcc.txt", ";own\n" + hfccLine("9510", "USER") + hfccLine("9520", "USER") + std::string(130, ' ') + "\n");
  window = new TK418window(device);
  panel = window->GetPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->GetBands().GetCount(), 2);
  // The table is in MHz, the query in Hz: 9650000 lies within 9.4 to 9.9, the second row, hence
  // index 1. 8000000 falls between the two bands and gives -1.
  EXPECT_EQ(panel->FindBand(9650000, 0, 1), 1);
  EXPECT_EQ(panel->FindBand(8000000, 0, 1), -1);
  ASSERT_NE(panel->GetHFCCDatabase(), nullptr);
  ASSERT_EQ(panel->GetHFCCDatabase()->GetCount(), 2);
  EXPECT_EQ(panel->GetHFCCDatabase()->GetItem(0)->columnA.View(), "USER");
  ASSERT_NE(panel->GetEiBiDatabase(), nullptr);
  EXPECT_EQ(panel->GetEiBiDatabase()->GetCount(), 0) << "no file in either folder: empty";
  // The files go first, because RemoveDirectoryA removes only empty folders.
  for (const std::string& file : {defs + "Bands.csv", defs + "hfcc.txt", user + "hfcc.txt"}) DeleteFileA(file.c_str());
  RemoveDirectoryA((program + "\\Defs").c_str());
  RemoveDirectoryA(program.c_str());
}

TEST_F(PanelConstructionTest, SetupRequestsBeforeTheLoopPostOneMessageEach) {
  Build();
  // The constructor's own request is pending; more requests join it.
  panel->PostSetupUI();
  panel->PostSetupUI();
  // TakeQueue also dispatches message 8, which ends the pending state; without that the requests
  // below would join the old one and post nothing.
  std::vector<MSG> queue = TakeQueue();
  EXPECT_EQ(Count(queue, kControlMessage + 8), 1);
  EXPECT_TRUE(panel->IsUIIdle()) << "message 8 makes the request idle again";

  // The two kinds are merged separately: four calls leave one message 7 and one message 8.
  panel->PostSetupScopes();
  panel->PostSetupScopes();
  panel->PostSetupUI();
  panel->PostSetupUI();
  queue = TakeQueue();
  EXPECT_EQ(Count(queue, kControlMessage + 7), 1);
  EXPECT_EQ(Count(queue, kControlMessage + 8), 1);
  EXPECT_TRUE(panel->IsScopesIdle());
}

TEST_F(PanelConstructionTest, ScopeRequestDuringARemoteUpdateIsBracketedBy2026) {
  Build();
  // Emptied twice, once of the construction's messages and once of those from BeginRemoteUpdate,
  // so that what follows comes from the scope request alone.
  TakeQueue();
  window->BeginRemoteUpdate();
  TakeQueue();
  ASSERT_EQ(window->GetRemoteUpdateCount(), 1);
  panel->PostSetupScopes();
  std::vector<UINT> order;
  std::vector<WPARAM> params;
  for (const MSG& m : TakeQueue()) {
    if (m.message != 2026 && m.message != kControlMessage + 7) continue;
    order.push_back(m.message);
    params.push_back(m.wParam);
  }
  // Asserted before params is indexed: both vectors grow together, so three messages guarantee
  // params[0] and params[2]. The wParam tells the two 2026 messages apart, 1 for the opening one
  // and 0 for the closing one.
  ASSERT_EQ(order, (std::vector<UINT>{2026, kControlMessage + 7, 2026}));
  EXPECT_EQ(params[0], 1u);
  EXPECT_EQ(params[2], 0u);
  EXPECT_EQ(window->GetRemoteUpdateCount(), 1) << "raised until message 7 ran, then back";
}
