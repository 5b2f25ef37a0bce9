// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The panel's DDC1 stream on the scripted receiver: the device's stop, set,
// start sequence of a DDC type change and its refusals, the deferred choice,
// the plug-ins' stream block, control messages 4 to 6, the S-meter's texts
// and the level correction across the band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myinput.h"
#include "mylabel.h"
#include "myregistry.h"
#include "mysmeter.h"
#include "noticelog.h"
#include "panelUnit.h"
#include "shared64.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// One plug-in notification as the handler received it. The bytes are a copy because the panel
// reuses its stream block: a pointer kept from one notice would show the contents of a later one.
struct TNotice {
  uint32_t code;
  int32_t a, b;
  std::vector<uint8_t> bytes;
};

// The timers the panel starts once the seam is in: ids handed out here,
// nothing runs by itself.
std::vector<int> gStarted, gStopped;
// Ids count up from 9000 in call order, so the first start gives 9000 and the third 9002. They
// stay unique until UseTimerSeam empties the list.
int StartTimerSeam(TmyControl*, int) {
  gStarted.push_back(9000 + static_cast<int>(gStarted.size()));
  return gStarted.back();
}
// A stop is only recorded. The id stays in gStarted, so the newest entry there is the last timer
// started, whether or not it still runs.
void StopTimerSeam(TmyControl*, int id) { gStopped.push_back(id); }

// Each test calls Build itself instead of relying on SetUp, because the receiver's script must be
// settled before the window is constructed.
class PanelDDCTest : public TK418WindowFixture {
protected:
  // The stored type and the script are set before the window exists, so its construction already
  // meets both. The handler is bound last, which means notices raised during construction are not
  // in the log.
  void Build(bool failStart = false) {
    LoadTextTable();
    Prepare("hxddc", false);
    StartWithoutChannels();
    // The narrowest type runs from the start.
    StorePanelDword("DDCindex", 0);
    TDoubleScript script;
    // The process id keeps the names of two test processes running at the same time apart.
    script.mutexPrefix = "hxddc" + std::to_string(GetCurrentProcessId());
    script.receivers.push_back({"WIDE0032", false, 32});
    script.failStartDDC1 = failStart;
    script.compensationRamp = true;
    SetDoubleScript(script);
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    window->OnPluginNotify.Bind(&PanelDDCTest::Notice, this);
  }
  // The seam goes first, so a test that stopped at a failed ASSERT leaves no fake timers behind.
  // Messages still queued are dispatched while the window is alive, and the base fixture cleans up
  // after the window is gone. A null window means the test ended before Build created one.
  void TearDown() override {
    SetInputSeam(nullptr);
    MSG msg;
    while (window && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    delete window;
    TK418WindowFixture::TearDown();
  }
  void Notice(uint32_t code, int32_t a, int32_t b, void* p) {
    TNotice n{code, a, b, {}};
    // Only for this code is b taken as the byte length of p. For other codes the pointer is not
    // read.
    if (p && b > 0 && code == 0x0E07) n.bytes.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + b);
    notices.Add(std::move(n));
  }
  std::vector<TNotice> Notices(uint32_t code) const { return notices.Of(code); }
  // A channel with its defaults, tuned and with the given mode bandwidth.
  TK418virtDemod* Channel(uint64_t frequency, int32_t bandwidth, bool locked) {
    // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which a function
    // returning a pointer cannot do.
    EXPECT_TRUE(panel->AddChannel(false));
    TK418virtDemod* channel = panel->GetDemod(static_cast<int>(data->RXCount) - 1);
    TmyRegistry scratch(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    scratch.OpenKey((root + "\\scratch").c_str(), 1, KEY_ALL_ACCESS);
    // Loading comes before the assignments below, which would otherwise be overwritten by the
    // loaded values.
    channel->LoadSettings(&scratch);
    channel->GetModeSettings(-1)->Bandwidth = bandwidth;
    StoreShared(channel->GetSettings()->Freq, static_cast<int64_t>(frequency));
    channel->GetSettings()->Locked = locked ? 1 : 0;
    return channel;
  }
  // Call this after Build, so that the list holds only timers started by the test's own actions
  // and indexes into it are predictable.
  void UseTimerSeam() {
    gStarted.clear();
    gStopped.clear();
    TmyInputSeam seam = {};
    seam.startTimer = &StartTimerSeam;
    seam.stopTimer = &StopTimerSeam;
    SetInputSeam(&seam);
  }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
  TNoticeLog<TNotice> notices;
};

// The calls named (with or without arguments), in order.
std::vector<std::string> Only(const std::vector<std::string>& calls, std::initializer_list<const char*> prefixes) {
  std::vector<std::string> kept;
  // A name matches when it is the whole call or is followed by a space. "SetDDC1" therefore keeps
  // "SetDDC1 1" but not "SetDDC1Frequency 6999000".
  for (const std::string& c : calls)
    for (const char* p : prefixes)
      if (c == p || c.rfind(std::string(p) + " ", 0) == 0) kept.push_back(c);
  return kept;
}

}  // namespace

TEST_F(PanelDDCTest, ATypeChangeStopsSetsReadsBackAndStartsAtAFiftiethOfTheRate) {
  Build();
  // Forgets the calls made while the window was built, so that the exact sequence can be compared.
  ClearDoubleCalls();
  panel->SetDDCIndex(1);
  EXPECT_EQ(Only(DoubleCalls(), {"StopDDC1", "SetDDC1", "GetDDC2", "StartDDC1"}),
            (std::vector<std::string>{"StopDDC1", "SetDDC1 1", "GetDDC2", "StartDDC1 1280"}))
      << "64000 Hz / 50 pairs a block";
  EXPECT_EQ(data->DDCType, 1u);
  EXPECT_EQ(data->DDC2Type, 1u);
  EXPECT_EQ(panel->DDCBandwidthList->GetItemIndex(), 1);
  EXPECT_STREQ(panel->DDCResolutionList->GetItem(0).GetText(), "250 Hz") << "64 kHz over 256 points";
  EXPECT_EQ(panel->DDCResolutionList->GetItemIndex(), 3) << "the loaded choice stays";

  ClearDoubleCalls();
  panel->SetDDCIndex(1);
  EXPECT_TRUE(Only(DoubleCalls(), {"StopDDC1", "SetDDC1", "StartDDC1"}).empty()) << "the running type: nothing";
  // The valid types are 0 to 2, so 3 and -1 lie just outside on either side.
  panel->SetDDCIndex(3);
  panel->SetDDCIndex(-1);
  EXPECT_TRUE(Only(DoubleCalls(), {"StopDDC1", "SetDDC1", "StartDDC1"}).empty()) << "no such type";
}

TEST_F(PanelDDCTest, AFailedStartKeepsTheNewType) {
  Build(true);
  ClearDoubleCalls();
  panel->SetDDCIndex(2);
  // 2560 pairs a block is a fiftieth of 128000 Hz. The single entry also shows that the failed
  // start is not repeated, and the new type is not rolled back below.
  EXPECT_EQ(Only(DoubleCalls(), {"StartDDC1"}), (std::vector<std::string>{"StartDDC1 2560"}));
  EXPECT_EQ(data->DDCType, 2u);
  EXPECT_EQ(panel->DDCBandwidthList->GetItemIndex(), 2);
}

TEST_F(PanelDDCTest, LockedChannelsTooFarApartClimbToTheFirstTypeWideEnough) {
  Build();
  // Starts from a type other than 0, since asking for the running type does nothing and would
  // never reach the width check.
  panel->SetDDCIndex(2);
  Channel(7100000, 10000, true);
  Channel(7140000, 10000, true);
  panel->SetActiveChannel(1);
  // A value set by code does not tune, so the second channel keeps 7140000 and the two stay 40 kHz
  // apart.
  panel->FrequencyEdit->SetValue(7100000);
  ClearDoubleCalls();
  // A span of 40 kHz + 2 x 5 kHz = 50 kHz: more than the 20 kHz type.
  panel->SetDDCIndex(0);
  // The climb is settled before the device is touched: type 0 is never sent, not even briefly.
  EXPECT_EQ(Only(DoubleCalls(), {"SetDDC1"}), (std::vector<std::string>{"SetDDC1 1"}));
  EXPECT_EQ(data->DDCType, 1u) << "the 50 kHz type holds them exactly";
}

TEST_F(PanelDDCTest, AClimbPastTheWidestTypeShowsTheRunningTypeAgain) {
  Build();
  const unsigned last = data->DeviceInfo.DDCTypeCount - 1;
  const uint32_t widest = data->DDCBandwidths.GetValue(last);
  Channel(7000000, 10000, true);
  TK418virtDemod* second = Channel(7000000, 10000, true);
  panel->SetActiveChannel(1);
  // The centres are now a full widest bandwidth apart. With 5 kHz of each channel beyond its
  // centre the span is widest + 10 kHz, which no type can hold.
  StoreShared(second->GetSettings()->Freq, static_cast<int64_t>(7000000 + widest));
  panel->FrequencyEdit->SetValue(7000000);
  ASSERT_EQ(data->DDCType, 0u);
  UseTimerSeam();
  ClearDoubleCalls();
  // The user picks the widest type: still too narrow for the two.
  panel->DDCBandwidthList->SetItemIndex(static_cast<int>(last));
  ASSERT_FALSE(gStarted.empty());
  // Nothing fires the made-up ids, so the test plays the timer's expiry itself.
  panel->DoOnTimer(gStarted.back());
  EXPECT_TRUE(Only(DoubleCalls(), {"SetDDC1", "StopDDC1"}).empty()) << "nothing is applied";
  EXPECT_EQ(data->DDCType, 0u);
  EXPECT_EQ(panel->DDCBandwidthList->GetItemIndex(), 0) << "the running type is shown again";
  EXPECT_EQ(panel->WaterfallBandwidthList->GetItemIndex(), 0);
  SetInputSeam(nullptr);
}

TEST_F(PanelDDCTest, ChoicesInQuickSuccessionApplyOnlyTheLast) {
  Build();
  ASSERT_TRUE(panel->IsReady());
  UseTimerSeam();
  ClearDoubleCalls();
  panel->DDCBandwidthList->SetItemIndex(1);
  panel->WaterfallBandwidthList->SetItemIndex(2);  // mirrored into the first list
  panel->DDCBandwidthList->SetItemIndex(1);
  EXPECT_TRUE(Only(DoubleCalls(), {"SetDDC1"}).empty()) << "nothing before the 170 ms have passed";
  // Three choices give three starts: mirroring the second list into the first does not count as a
  // further choice.
  ASSERT_EQ(gStarted.size(), 3u) << "each choice restarts the one-shot";
  // Ids 9000 and 9001 were stopped, each by the choice after it, and only 9002 is pending.
  EXPECT_EQ(gStopped, (std::vector<int>{gStarted[0], gStarted[1]}));
  EXPECT_EQ(panel->GetDDCTypeTimer(), gStarted[2]);
  panel->DoOnTimer(gStarted[2]);
  EXPECT_EQ(Only(DoubleCalls(), {"SetDDC1"}), (std::vector<std::string>{"SetDDC1 1"}));
  EXPECT_EQ(panel->WaterfallBandwidthList->GetItemIndex(), 1) << "the second list follows";
  EXPECT_EQ(panel->GetDDCTypeTimer(), 0);
  SetInputSeam(nullptr);
}

TEST_F(PanelDDCTest, EachBlockReachesPluginsAsAStreamBlockReusedWhileItsShapeHolds) {
  Build();
  std::vector<int16_t> samples(2 * 1000);
  // The largest value is 1999 x 7 = 13993, which fits 16 bits, so no sample wraps.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7);
  panel->OnDDC1Stream(samples.data(), 1000, false);
  std::vector<TNotice> blocks = Notices(0x0E07);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].a, 9);
  EXPECT_EQ(blocks[0].b, 4020) << "4000 sample bytes + 20";
  // The block opens with four 32-bit words, rate, bits, channels and pairs, and the samples follow
  // at byte 16.
  uint32_t head[4];
  std::memcpy(head, blocks[0].bytes.data(), sizeof head);
  EXPECT_EQ(head[0], 32000u) << "the running type's rate";
  EXPECT_EQ(head[1], 16u);
  EXPECT_EQ(head[2], 2u);
  EXPECT_EQ(head[3], 1000u);
  EXPECT_EQ(std::memcmp(blocks[0].bytes.data() + 16, samples.data(), 4000), 0);

  const KvpStreamBlock* first = panel->GetStreamBlock();
  panel->OnDDC1Stream(samples.data(), 1000, false);
  EXPECT_EQ(panel->GetStreamBlock(), first) << "same rate, bits and count: the same block";
  // 500 pairs of two 32-bit values are 4000 bytes, the same as 1000 pairs of 16 bits. The size
  // alone cannot tell the shapes apart, so the bits and the count in the head must change.
  std::vector<int32_t> wide(2 * 500, 5);
  panel->OnDDC1Stream(wide.data(), 500, true);
  blocks = Notices(0x0E07);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[2].b, 4020) << "500 pairs of 8 bytes + 20";
  std::memcpy(head, blocks[2].bytes.data(), sizeof head);
  EXPECT_EQ(head[1], 32u);
  EXPECT_EQ(head[3], 500u);
}

TEST_F(PanelDDCTest, LevelMessageNotifiesTheMeterValueNeverBelowZero) {
  Build();
  // The meter value is the parameter in tenths plus 150, rounded and held at 0: -1205 gives -120.5
  // + 150 = 29.5, shown as 30, while -1600 would give -10 and becomes 0.
  struct Case {
    int param;
    int32_t meter;
  } const cases[] = {{-1205, 30}, {-1600, 0}, {-1500, 0}, {0, 150}};
  for (const Case& c : cases) {
    notices.Clear();
    panel->DoOnControlMessage(4, c.param);
    std::vector<TNotice> level = Notices(0x0B05), meter = Notices(0x0B00);
    ASSERT_EQ(level.size(), 1u) << c.param;
    EXPECT_EQ(level[0].a, c.param);
    ASSERT_EQ(meter.size(), 1u) << c.param;
    EXPECT_EQ(meter[0].a, c.meter) << c.param;
  }
}

TEST_F(PanelDDCTest, TheADCLevelLabelAndTheClippingReading) {
  Build();
  Channel(7100000, 5000, false);
  panel->SetActiveChannel(0);
  // The percentage is cut off, not rounded: 32700 is about 99.8% of full scale and reads 99%.
  // Clipping begins at 32700 itself, so the first two cases share a label but differ in the flag.
  struct Case {
    uint16_t peak;
    const char* label;
    bool clipping;
  } const cases[] = {{32700, "Current ADC level 99%", true}, {32699, "Current ADC level 99%", false},
                     {16384, "Current ADC level 50%", false}};
  for (const Case& c : cases) {
    panel->UpdateADCLevel(c.peak, 100000000);
    MSG msg;
    int posted = 0;
    // The filter takes this one message only, so other traffic in the queue cannot disturb the
    // count.
    while (PeekMessageA(&msg, window->GetHandle(), 31129 + 6, 31129 + 6, PM_REMOVE)) {
      ++posted;
      DispatchMessageA(&msg);
    }
    EXPECT_EQ(posted, 1) << c.peak;
    EXPECT_STREQ(panel->CurrentADCLevelReadout->GetText().GetText(), c.label);
    panel->DoOnControlMessage(5, 0);
    EXPECT_EQ(panel->SMeter->GetValueText() == TmyString(TableText(518)), c.clipping) << c.peak;
  }
  EXPECT_EQ(panel->GetSmoothedADCRate(), 100000000u);
}

TEST_F(PanelDDCTest, TheCorrectionOverTheWholeBandIsTheCurveItself) {
  Build();
  // A move fetches the 32-point curve for the new centre.
  panel->SetDDCFrequency(5000000);
  EXPECT_FLOAT_EQ(data->LevelCorrection[0], -3.0f);
  EXPECT_FLOAT_EQ(data->LevelCorrection[31], 3.0f);
  // The running type's rate is the width the curve spans, so offset 0 with this width asks for
  // exactly its 32 points.
  const int rate = static_cast<int>(data->DDCSampleRates.GetValue(data->DDCType));
  float values[32];
  panel->InterpolateDDCCorrection(0, rate, values, 32);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(values[i], data->LevelCorrection[i], 1e-4) << i;
  // Half the band in the middle: the middle half of the curve.
  float half[3];
  panel->InterpolateDDCCorrection(0, rate / 2, half, 3);
  // The centre of 32 points falls between indexes 15 and 16, hence the mean of the two.
  EXPECT_NEAR(half[1], (data->LevelCorrection[15] + data->LevelCorrection[16]) / 2, 1e-3);
  EXPECT_LT(half[0], half[2]);
  // Far outside: the end points.
  panel->InterpolateDDCCorrection(-10 * rate, rate, half, 3);
  // The request lies wholly below the band, where the first point is held and the slope is not
  // continued.
  for (float v : half) EXPECT_FLOAT_EQ(v, data->LevelCorrection[0]);
}

TEST_F(PanelDDCTest, AMoveIsSentToTheDeviceLessTheDisplayOffsetAndToPlugins) {
  Build();
  data->DisplayOffset = 1000;
  ClearDoubleCalls();
  notices.Clear();
  EXPECT_TRUE(panel->SetDDCFrequency(7000000));
  // The device gets 7000000 - 1000 = 6999000, while the panel's own data keeps the frequency with
  // the offset included.
  EXPECT_EQ(Only(DoubleCalls(), {"SetDDC1Frequency"}), (std::vector<std::string>{"SetDDC1Frequency 6999000"}));
  ASSERT_EQ(Notices(0x0D0B).size(), 1u);
  EXPECT_EQ(data->DDCFrequency, 7000000u);
  // False does not mean that nothing moved: the centre goes to the lowest one allowed, for the 20
  // kHz type 1000 + 10000 = 11000.
  EXPECT_FALSE(panel->SetDDCFrequency(1)) << "below the band's lowest centre: clamped";
  EXPECT_EQ(data->DDCFrequency, 1000u + data->DDCBandwidths.GetValue(data->DDCType) / 2);
}
