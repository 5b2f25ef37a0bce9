// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The tuning model on real channels over the simulated receiver of the
// receiver library (its own DDC type table): where SetFreq, ShiftFrequency
// and the knob steps leave the band and the channels, what plug-ins hear,
// and the setters that drive the panel's controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myinput.h"
#include "myintedit.h"
#include "myregistry.h"
#include "noticelog.h"
#include "panelUnit.h"
#include "shared64.h"
#include "startupglobals.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// Checks where the panel's tuning calls leave the band centre and each channel, using the receiver
// library's simulated device in a real main window. Place builds the starting scene for nearly
// every test: a band type, a centre, channels at given frequencies and an active one. A test then
// calls the panel and compares the frequencies, the controls and the notices recorded through the
// window's plug-in hook. Modifier keys come from the variable below by way of an input seam, so
// the keyboard's real state plays no part.
int gModifiers = 0;
// The bits of gModifiers are 1 for Alt, 2 for Shift and 4 for Ctrl, so 6 means Shift with Ctrl. A
// held key is reported as GetAsyncKeyState does it, with the top bit set; other keys are always
// up.
SHORT FakeKeyState(int key) {
  const int bit = key == VK_MENU ? 1 : key == VK_SHIFT ? 2 : key == VK_CONTROL ? 4 : 0;
  return (gModifiers & bit) ? static_cast<SHORT>(0x8000) : 0;
}

struct TNotice {
  uint32_t code;
  int32_t a, b;
};

class PanelTuningTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxtune", false);
    // The library's simulated receiver in place of the scripted one.
    device->Release();
    // Cleared at once, because an ASSERT below can end SetUp early and TearDown still runs: it
    // must not find the released pointer.
    device = nullptr;
    api = LoadLibraryA("HalvexAPI.dll");
    ASSERT_NE(api, nullptr);
    gHalvexCreateInstance =
        reinterpret_cast<PHALVEX_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(api, "CreateInstance")));
    ASSERT_NE(gHalvexCreateInstance, nullptr);
    ASSERT_TRUE(gHalvexCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&device)));
    ASSERT_TRUE(device->Open(nullptr));
    TmyInputSeam seam = {};
    seam.asyncKeyState = &FakeKeyState;
    SetInputSeam(&seam);
    gModifiers = 0;
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    // Bound once the window exists, so notices sent during its construction are not recorded.
    window->OnPluginNotify.Bind(&PanelTuningTest::Notice, this);
  }
  // The order matters: the window goes first, while the seam and the device are still there, and
  // the library last, because the device's code lives in it. The null checks cover a SetUp that
  // stopped halfway.
  void TearDown() override {
    MSG msg;
    while (window && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    delete window;
    SetInputSeam(nullptr);
    TK418WindowFixture::TearDown();
    if (api) FreeLibrary(api);
  }
  void Notice(uint32_t code, int32_t a, int32_t b, void*) { notices.Add({code, a, b}); }
  std::vector<TNotice> Notices(uint32_t code) const { return notices.Of(code); }

  // The band of that type at the centre and the channels where they are
  // asked to be (each from its defaults), the active one chosen.
  struct TPlaced {
    int64_t frequency;
    bool locked;
  };
  // Channels are placed by absolute frequency and by offset from the centre, and both are
  // verified. An ASSERT that fails in here ends Place only, not the test that called it.
  void Place(unsigned type, uint64_t centre, const std::vector<TPlaced>& channels, unsigned active) {
    while (data->RXCount) ASSERT_TRUE(panel->RemoveChannel(0));
    // Done with no channels left, since locked ones can make the panel choose a wider type than
    // the one asked for.
    panel->SetDDCIndex(static_cast<int>(type));
    ASSERT_EQ(data->DDCType, type);
    panel->SetDDCFrequency(centre);
    ASSERT_EQ(data->DDCFrequency, centre);
    // Nothing is written to this key here, so LoadSettings finds no stored values and each channel
    // starts from its defaults.
    TmyRegistry scratch(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    scratch.OpenKey((root + "\\scratch").c_str(), 1, KEY_ALL_ACCESS);
    for (const TPlaced& p : channels) {
      ASSERT_TRUE(panel->AddChannel(false));
      TK418virtDemod* channel = panel->GetDemod(static_cast<int>(data->RXCount) - 1);
      channel->LoadSettings(&scratch);
      // The offset is worked out in signed 64 bits before it is narrowed, because a channel may
      // lie below the centre: 6997000 in a band at 7000000 gives -3000.
      channel->SetFreq(p.frequency, static_cast<int32_t>(p.frequency - static_cast<int64_t>(centre)), false);
      ASSERT_EQ(LoadShared(channel->GetSettings()->Freq), p.frequency);
      ASSERT_EQ(channel->GetRelativeFrequency(), static_cast<int32_t>(p.frequency - static_cast<int64_t>(centre)));
      channel->GetSettings()->Locked = p.locked ? 1 : 0;
    }
    panel->SetActiveChannel(active);
    ASSERT_EQ(data->ActiveChannel, static_cast<int>(active));
    // The tab's click tunes the band to the active channel: the case's own
    // places come back.
    panel->SetDDCFrequency(centre);
    for (unsigned p = 0; p < channels.size(); ++p)
      panel->GetDemod(static_cast<int>(p))
          ->SetFreq(channels[p].frequency, static_cast<int32_t>(channels[p].frequency - static_cast<int64_t>(centre)),
                    false);
    ASSERT_EQ(data->DDCFrequency, centre);
    // Placing the channels sends notices too; they are dropped so that a test sees only those of
    // its own action.
    notices.Clear();
  }
  int64_t Frequency(unsigned position) { return LoadShared(panel->GetDemod(static_cast<int>(position))->GetSettings()->Freq); }

  HMODULE api = nullptr;
  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
  TNoticeLog<TNotice> notices;
};

// Types of the simulated receiver's table used here: 0 is 20 kHz wide,
// 7 is 100 kHz, 9 is 160 kHz and 12 is 320 kHz.
constexpr unsigned k20kHz = 0, k100kHz = 7, k160kHz = 9, k320kHz = 12;

}  // namespace

// Pins the type indexes to their widths. If the library's table changes, this test tells so
// directly, while the others would fail with puzzling frequencies.
TEST_F(PanelTuningTest, TheTypesUsedHereAreTheReceiversOwn) {
  EXPECT_EQ(data->DDCBandwidths.GetValue(k20kHz), 20000u);
  EXPECT_EQ(data->DDCBandwidths.GetValue(k100kHz), 100000u);
  EXPECT_EQ(data->DDCBandwidths.GetValue(k160kHz), 160000u);
  EXPECT_EQ(data->DDCBandwidths.GetValue(k320kHz), 320000u);
}

// The shift cases turn on whether the centre is crossed. From an offset of -3000, +1000 gives
// -2000 and the band stays; from -500 the channel reaches the centre after 500 Hz, and the other
// 500 Hz move the band to 7000500.
TEST_F(PanelTuningTest, WhereTheBandAndTheActiveChannelGo) {
  // ddc and freq: the centre and the active channel's frequency afterwards;
  // a centre of 0 means "at the highest centre the locked first channel
  // allows" and a frequency of 0 "as far above it as the active channel
  // reaches".
  struct Case {
    const char* name;
    unsigned type;
    uint64_t centre;
    std::vector<TPlaced> channels;
    unsigned active;
    // A plain function pointer, so the lambdas cannot capture anything; they reach the keys
    // through the global gModifiers.
    void (*act)(TK418Panel*);
    uint64_t ddc;
    int64_t freq;
    int32_t rel;
  } const cases[] = {
      {"a lone channel sits at the centre", k160kHz, 7000000, {{7000000, false}}, 0,
       [](TK418Panel* p) { p->SetFreq(7123456); }, 7123456, 7123456, 0},
      {"a shared band moves only the active channel", k160kHz, 7000000, {{7000000, false}, {7020000, false}}, 1,
       [](TK418Panel* p) { p->SetFreq(7030000); }, 7000000, 7030000, 30000},
      {"a locked channel clamps the reach", k100kHz, 7100000, {{7100000, true}, {7110000, false}}, 1,
       [](TK418Panel* p) { p->SetFreq(7300000); }, 0, 0, 0},
      {"+1000 Hz from 3000 Hz below walks towards the centre", k160kHz, 7000000, {{6997000, false}}, 0,
       [](TK418Panel* p) { p->ShiftFrequency(1000); }, 7000000, 6998000, -2000},
      {"+1000 Hz from 500 Hz below reaches the centre and moves the band", k160kHz, 7000000, {{6999500, false}}, 0,
       [](TK418Panel* p) { p->ShiftFrequency(1000); }, 7000500, 7000500, 0},
      {"a step up at the centre moves the band with the channel", k160kHz, 7000000, {{7000000, false}}, 0,
       [](TK418Panel* p) { p->ShiftFrequency(2500); }, 7002500, 7002500, 0},
      {"three knob steps with Shift are 30 Hz", k160kHz, 7000000, {{7000000, false}}, 0,
       [](TK418Panel* p) {
         // Shift makes a step 10 Hz, so three steps add 30.
         gModifiers = 2;
         p->StepByKnob(3);
       },
       7000030, 7000030, 0},
      {"two steps down with Ctrl and Shift are 2 Hz", k160kHz, 7000000, {{7000000, false}}, 0,
       [](TK418Panel* p) {
         gModifiers = 6;
         p->StepByKnob(-2);
       },
       6999998, 6999998, 0},
      {"a knob step with Alt is 100 Hz, without keys 1 kHz", k160kHz, 7000000, {{7000000, false}}, 0,
       [](TK418Panel* p) {
         // The keys are read at each call: 100 Hz with Alt and then 1000 Hz without keys add up to
         // 1100.
         gModifiers = 1;
         p->StepByKnob(1);
         gModifiers = 0;
         p->StepByKnob(1);
       },
       7001100, 7001100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gModifiers = 0;
    Place(c.type, c.centre, c.channels, c.active);
    std::vector<int64_t> before;
    for (unsigned p = 0; p < data->RXCount; ++p) before.push_back(Frequency(p));
    // What the locked first channel allows, for the clamped case.
    TK418virtDemod* first = panel->GetDemod(0);
    TK418virtDemod* active = panel->GetDemod(static_cast<int>(c.active));
    // The locked channel must stay within its lowest offset from the centre. If that were -45000,
    // a lock at 7100000 would let the centre rise to 7145000 and no further.
    const uint64_t highestCentre = static_cast<uint64_t>(c.channels[0].frequency - first->GetMinRelativeFrequency());
    // If the active channel's highest offset were 45000, it would get to 7190000 in that example,
    // short of the 7300000 asked for.
    const int64_t highestReach = static_cast<int64_t>(highestCentre) + active->GetMaxRelativeFrequency();
    c.act(panel);
    gModifiers = 0;
    EXPECT_EQ(data->DDCFrequency, c.ddc ? c.ddc : highestCentre);
    EXPECT_EQ(Frequency(c.active), c.freq ? c.freq : highestReach);
    // The clamped case gives no offset of its own, so its rel of 0 is not compared.
    if (c.freq) {
      EXPECT_EQ(active->GetRelativeFrequency(), c.rel);
    }
    // The rule that holds after every move: centre plus offset equals the channel's stored
    // frequency.
    EXPECT_EQ(static_cast<int64_t>(data->DDCFrequency) + active->GetRelativeFrequency(), Frequency(c.active))
        << "the channel is where its offsets put it";
    for (unsigned p = 0; p < data->RXCount; ++p) {
      if (p == c.active) continue;
      EXPECT_EQ(Frequency(p), before[p]) << "channel " << p << " keeps its frequency";
    }
    const std::vector<TNotice> heard = Notices(0x0800);
    ASSERT_FALSE(heard.empty());
    // Only the last notice counts, since an action may send several, as the case with two knob
    // calls can. The notice carries 32 bits, hence the cast; the frequencies used here fit.
    EXPECT_EQ(heard.back().a, static_cast<int32_t>(Frequency(c.active))) << "plug-ins hear where it ended";
  }
}

TEST_F(PanelTuningTest, ABlockedMoveMarksTheLockedChannel) {
  Place(k100kHz, 7100000, {{7100000, true}, {7110000, false}}, 1);
  TK418virtDemod* locked = panel->GetDemod(0);
  // Taken by reference, so the channel's own stamps are zeroed and a non-zero value afterwards can
  // only come from the blocked move.
  for (uint32_t& stamp : locked->GetSettings()->IndicatorTicks) stamp = 0;
  panel->SetFreq(7300000);
  EXPECT_NE(locked->GetSettings()->IndicatorTicks[0], 0u) << "the stamp its tab's padlock blinks on";
  EXPECT_EQ(locked->GetSettings()->IndicatorTicks[1], 0u) << "no recording to warn of";
  EXPECT_EQ(Frequency(0), 7100000);
}

TEST_F(PanelTuningTest, ANegativeTargetBecomesTheBottomOfTheRange) {
  // The 20 kHz band as low as it goes: its centre at 10 kHz.
  Place(k20kHz, 10000, {{10000, false}}, 0);
  // The target would be 10000 - 50000 = -40000, which as an unsigned number would turn into a huge
  // frequency. The centre cannot go lower either, being already half the band's width above zero.
  panel->ShiftFrequency(-50000);
  EXPECT_EQ(data->DDCFrequency, 10000u);
  EXPECT_GE(Frequency(0), 0);
  EXPECT_LE(Frequency(0), 10000) << "never wrapped past zero";
  const std::vector<TNotice> heard = Notices(0x0800);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().a, static_cast<int32_t>(Frequency(0)));
}

TEST_F(PanelTuningTest, TuneDDCKeepsEveryChannelsFrequency) {
  Place(k160kHz, 7000000, {{7010000, false}, {7030000, false}}, 0);
  panel->TuneDDC(7020000, false);
  EXPECT_EQ(data->DDCFrequency, 7020000u);
  EXPECT_EQ(Frequency(0), 7010000);
  EXPECT_EQ(Frequency(1), 7030000);
  // The offset makes up for the centre's move: 30000 above 7000000 becomes 10000 above 7020000.
  EXPECT_EQ(panel->GetDemod(1)->GetRelativeFrequency(), 10000);
  ASSERT_FALSE(Notices(0x0800).empty());
  // The notice names the active channel's frequency, not the new centre, even though that
  // frequency did not change.
  EXPECT_EQ(Notices(0x0800).back().a, 7010000);
  // Below the lowest centre: clamped there, the channels still in place.
  panel->TuneDDC(1000, false);
  EXPECT_EQ(data->DDCFrequency, 80000u) << "half the 160 kHz band";
  EXPECT_EQ(Frequency(1), 7030000);
}

TEST_F(PanelTuningTest, SettersGoThroughThePanelsControls) {
  Place(k160kHz, 7000000, {{7000000, false}}, 0);
  EXPECT_FALSE(panel->SetMode(3)) << "no mode of that code";
  EXPECT_TRUE(panel->SetMode(0));
  EXPECT_TRUE(panel->ModeButtons[4]->IsDown()) << "code 0 is CW";
  EXPECT_TRUE(panel->SetMode(20));
  EXPECT_TRUE(panel->ModeButtons[10]->IsDown()) << "code 20 is UDM";
  // SetMode reports failure for a disabled button even though this mode is already the selected
  // one.
  panel->ModeButtons[10]->SetEnabled(false);
  EXPECT_FALSE(panel->SetMode(20)) << "a disabled button";

  panel->SetAudioFilter(300, 2700, -3.0);
  EXPECT_TRUE(panel->FilterButton->IsDown());
  EXPECT_EQ(panel->AudioLowEdit->GetValue(), 300);
  EXPECT_EQ(panel->AudioHighEdit->GetValue(), 2700);
  EXPECT_DOUBLE_EQ(panel->DeEmphasisEdit->GetValue(), -3.0);
  // A negative low edge switches the filter off. The 5000 passed with it differs from the 2700 in
  // the edit, which shows that the other values are ignored.
  panel->SetAudioFilter(-1, 5000, 0.0);
  EXPECT_FALSE(panel->FilterButton->IsDown());
  EXPECT_EQ(panel->AudioLowEdit->GetValue(), 300) << "the edits stay";
  EXPECT_EQ(panel->AudioHighEdit->GetValue(), 2700);

  panel->SetVolume(12);
  EXPECT_EQ(panel->VolumeEdit->GetValue(), 12);
  panel->SetFrequencyEditRange(1000, 30000000);
  EXPECT_EQ(panel->FrequencyEdit->GetMin(), 1000);
  EXPECT_EQ(panel->FrequencyEdit->GetMax(), 30000000);
}

TEST_F(PanelTuningTest, TheSquelchOverrideIsHeardOncePerChange) {
  Place(k160kHz, 7000000, {{7000000, false}}, 0);
  const int32_t noiseBefore = static_cast<int32_t>(panel->GetDemod(0)->GetSettings()->NSquelch);
  TK418SquelchRecord record = {};
  record.Level = -90;
  // Differs from the channel's own value on purpose, so that reading the override back shows which
  // of the two was used.
  record.Noise = noiseBefore + 5;
  record.Voice = 7;
  // As the values read back show, flag 0x1 selects the level, 0x2 the noise and 0x100 the voice
  // value.
  EXPECT_TRUE(panel->SetSquelchOverride(&record, 0x1 | 0x100));
  EXPECT_TRUE(panel->SetSquelchOverride(&record, 0x1 | 0x100));
  std::vector<TNotice> heard = Notices(0x0B01);
  ASSERT_EQ(heard.size(), 1u) << "the same flags and values twice: once";
  EXPECT_EQ(heard[0].a, 0x101);
  EXPECT_EQ(heard[0].b, 28);
  TK418SquelchRecord read = {};
  EXPECT_EQ(panel->GetSquelchOverride(&read), 0x101u);
  EXPECT_EQ(read.Level, -90);
  EXPECT_EQ(read.Voice, 7);
  // For a value that is not flagged, the channel's own setting is returned.
  EXPECT_EQ(read.Noise, noiseBefore) << "the noise value was not flagged";

  record.Noise = noiseBefore + 6;
  panel->SetSquelchOverride(&record, 0x1 | 0x100);
  EXPECT_EQ(Notices(0x0B01).size(), 1u) << "an unflagged value does not count";
  // New flags replace the old ones and are not merged with them: the result is 0x2, not 0x103.
  panel->SetSquelchOverride(&record, 0x2);
  EXPECT_EQ(Notices(0x0B01).size(), 2u);
  EXPECT_EQ(panel->GetSquelchOverride(&read), 0x2u);
  EXPECT_EQ(read.Noise, noiseBefore + 6);

  // Flags of 0 end the override, and the record may then be null. Ending it counts as a change and
  // is told once.
  panel->SetSquelchOverride(nullptr, 0);
  EXPECT_EQ(Notices(0x0B01).size(), 3u);
  EXPECT_EQ(panel->GetSquelchOverride(&read), 0u) << "off";
  panel->SetSquelchOverride(nullptr, 0);
  EXPECT_EQ(Notices(0x0B01).size(), 3u) << "already off: nothing to tell";
}

TEST_F(PanelTuningTest, TwoLockedChannels120kHzApartTakeThe160kHzType) {
  // Placed in the 320 kHz band, then locked.
  Place(k320kHz, 7060000, {{7000000, false}, {7120000, false}}, 0);
  for (unsigned p = 0; p < 2; ++p) {
    // Each channel is 10 kHz wide, so together they span the 120 kHz between them plus 10 kHz, 130
    // kHz in all.
    panel->GetDemod(static_cast<int>(p))->GetModeSettings(-1)->Bandwidth = 10000;
    panel->GetDemod(static_cast<int>(p))->GetSettings()->Locked = 1;
  }
  panel->FrequencyEdit->SetValue(7000000);
  // Asks for a type too narrow for both locked channels; the panel moves up to the first one that
  // holds them.
  panel->SetDDCIndex(k100kHz);
  EXPECT_EQ(data->DDCType, k160kHz) << "a span of 130 kHz: the 100 and 125 kHz types are too narrow";
  EXPECT_EQ(data->DDCSampleRates.GetValue(data->DDCType), 200000u);
  // The list has to show the type actually running, not the one that was requested.
  EXPECT_EQ(panel->DDCBandwidthList->GetItemIndex(), static_cast<int>(k160kHz));
}
