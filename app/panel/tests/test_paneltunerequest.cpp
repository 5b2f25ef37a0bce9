// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// Tune requests from other programs, sent to the main window as a user's
// program would (WM_COPYDATA 4 and 7) on the scripted receiver, whose DDC
// types are 20, 50 and 100 kHz wide: the DDC type a channel or a DDC
// request chooses, the squelch rules, AGC, gain and attenuator at the
// receiver, the record sizes and the file name that fills its field.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418modes.h"
#include "k418tunerequest.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

constexpr int32_t kKeep = static_cast<int32_t>(0x80000000u);

// A request that keeps everything but the frequency.
TK418TuneRequest Keeping(uint64_t frequency, bool ddc) {
  TK418TuneRequest r;
  std::memset(&r, 0, sizeof r);
  r.TargetDDC = ddc ? 1 : 0;
  r.Frequency = frequency;
  r.Mode = kKeep;
  r.Bandwidth = 0x80000000u;
  r.ManualGain = kKeep;
  r.Attenuator = kKeep;
  r.AGC = -1;
  r.Offset = kKeep;
  r.SquelchLevel = 0;
  r.AudioFilter = -1;
  r.SquelchFlags = 0xFFFF;
  r.SquelchValue = 0xFFFF;
  return r;
}

class TuneRequestTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxtune", false);
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    Pump();
  }
  void TearDown() override {
    Pump();
    delete window;
    window = nullptr;
    TK418WindowFixture::TearDown();
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  LRESULT Request(const TK418TuneRequest& r, ULONG_PTR code = 4, DWORD size = sizeof(TK418TuneRequest)) {
    COPYDATASTRUCT copy = {code, size, const_cast<TK418TuneRequest*>(&r)};
    const LRESULT result = SendMessageA(window->GetHandle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    Pump();
    return result;
  }
  TK418virtDemod* Channel() { return panel->GetActiveChannel(); }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
};

}  // namespace

TEST_F(TuneRequestTest, AChannelRequestWidensTheDDCButNeverNarrowsIt) {
  ASSERT_NE(Channel(), nullptr);
  panel->SetDDCIndex(0);
  Pump();
  TK418TuneRequest r = Keeping(7100000, false);
  r.Bandwidth = 10000;  // twice that is first met by the 50 kHz type
  EXPECT_EQ(Request(r), 0) << "no file name: the settings apply, the recording does not start";
  EXPECT_TRUE(window->GetPowerButton()->IsDown()) << "the request switched the power on";
  EXPECT_EQ(data->DDCType, 1u);
  EXPECT_EQ(Channel()->GetModeSettings(-1)->Bandwidth, 10000);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 7100000u);
  panel->SetDDCIndex(2);
  Pump();
  r.Bandwidth = 3000;
  Request(r);
  EXPECT_EQ(data->DDCType, 2u) << "the wider running type stays";
  EXPECT_EQ(Channel()->GetModeSettings(-1)->Bandwidth, 3000);
}

TEST_F(TuneRequestTest, ADDCRequestTakesTheNearestTypeAndTheNarrowerOnATie) {
  struct Case {
    uint32_t bandwidth;
    uint32_t type;
  } cases[] = {{35000, 0}, {40000, 1}, {100000, 2}, {1000000, 2}, {1, 0}};
  for (const Case& c : cases) {
    TK418TuneRequest r = Keeping(9500000, true);
    r.Bandwidth = c.bandwidth;
    Request(r);
    EXPECT_EQ(data->DDCType, c.type) << c.bandwidth;
    EXPECT_EQ(data->DDCFrequency, 9500000u) << c.bandwidth;
  }
}

TEST_F(TuneRequestTest, TheSquelchFollowsItsRules) {
  ASSERT_NE(Channel(), nullptr);
  TK418DemodSettings* s = Channel()->GetSettings();
  const uint32_t flagsBefore = s->SquelchFlags;
  Request(Keeping(6000000, false));
  EXPECT_EQ(s->SquelchFlags, flagsBefore) << "both flag words 0xFFFF with a level of 0: kept";

  TK418TuneRequest r = Keeping(6000000, false);
  r.SquelchLevel = -95.7;
  r.SquelchFlags = 1;
  r.SquelchValue = 0;
  Request(r);
  EXPECT_EQ(s->SquelchFlags, 1u);
  EXPECT_EQ(s->LSquelch, -95) << "truncated";

  r.SquelchLevel = 3;  // not negative: the level is not taken
  r.SquelchFlags = 1 | 2;
  r.SquelchValue = 40;
  Request(r);
  EXPECT_EQ(s->SquelchFlags, 2u) << "only the noise squelch";
  EXPECT_EQ(s->NSquelch, 40u);

  // Levels past every range are clamped into the level squelch's; a level
  // that is no number is not negative and so not taken.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double level;
    uint32_t flags;
    int32_t stored;
  } const cases[] = {
      {-kInf, 1, -140}, {-1e300, 1, -140}, {-140.5, 1, -140}, {-60.2, 1, -60},
      {std::numeric_limits<double>::quiet_NaN(), 0, -60},
  };
  for (const Case& c : cases) {
    r.SquelchLevel = c.level;
    r.SquelchFlags = 1;
    r.SquelchValue = 0;
    Request(r);
    EXPECT_EQ(s->SquelchFlags, c.flags) << c.level;
    EXPECT_EQ(s->LSquelch, c.stored) << c.level;
  }
}

TEST_F(TuneRequestTest, ModeOffsetAndUnusableRecords) {
  ASSERT_NE(Channel(), nullptr);
  TK418TuneRequest r = Keeping(7000000, false);
  r.Mode = static_cast<int32_t>(ModeCodeOf(kModeLSB));
  r.Offset = -1500;
  Request(r);
  EXPECT_EQ(Channel()->GetSettings()->ModeIndex, kModeLSB);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 6998500u) << "the offset is added";

  const uint64_t before = panel->GetActiveRXFrequency();
  r = Keeping(8000000, false);
  EXPECT_EQ(Request(r, 4, sizeof r - 1), 0);
  EXPECT_EQ(Request(r, 7, sizeof r + 1), 0);
  EXPECT_EQ(panel->GetActiveRXFrequency(), before) << "a record of another size changes nothing";

  // A file name that fills its field has no terminator: no recording, and
  // nothing is read past the field.
  std::memset(r.FileName, 'A', sizeof r.FileName);
  r.TimeLimit = 0x41414141;
  EXPECT_EQ(Request(r, 7), 0) << "five attempts, none records";
  EXPECT_EQ(panel->GetActiveRXFrequency(), 8000000u) << "the settings were applied";
}

// AGC, gain and attenuator through the panel's own controls, down to the
// receiver's channel and front end; keep values and AGC codes outside 0 to
// 3 leave what is there.
TEST_F(TuneRequestTest, AGCGainAndAttenuatorReachTheReceiver) {
  ASSERT_NE(Channel(), nullptr);
  TDoubleChannel* receiver = DoubleChannel(device, static_cast<uint32_t>(Channel()->GetChannelIndex()));
  ASSERT_NE(receiver, nullptr);
  const TK418DemodSettings* s = Channel()->GetSettings();
  struct Case {
    int32_t agc, gain, attenuator;
    int32_t isAGC, speed, manGain;  // what the channel holds afterwards
    const char* attenuatorCall;     // the front end's last set, or "" for none
  } const cases[] = {
      {0, 30, kKeep, 0, -1, 30, ""},
      {2, kKeep, 12, 1, 1, 30, "SetAttenuator 12"},
      {3, 45, kKeep, 1, 2, 45, ""},
      {1, kKeep, 0, 1, 0, 45, "SetAttenuator 0"},
      {-1, kKeep, kKeep, 1, 0, 45, ""},
      {4, 20, kKeep, 1, 0, 20, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("AGC " + std::to_string(c.agc) + ", gain " + std::to_string(c.gain));
    TK418TuneRequest r = Keeping(7050000, false);
    r.AGC = c.agc;
    r.ManualGain = c.gain;
    r.Attenuator = c.attenuator;
    ClearDoubleCalls();
    Request(r);
    EXPECT_EQ(s->IsAGC, c.isAGC);
    EXPECT_EQ(receiver->agc, static_cast<uint32_t>(c.isAGC)) << "the receiver's channel";
    if (c.speed >= 0) {
      EXPECT_EQ(s->SAGCindex, c.speed);
    }
    EXPECT_EQ(s->ManGain, c.manGain);
    EXPECT_EQ(static_cast<int32_t>(receiver->gain), c.manGain) << "the receiver's channel";
    std::string last;
    for (const std::string& call : DoubleCalls())
      if (call.rfind("SetAttenuator", 0) == 0) last = call;
    EXPECT_EQ(last, c.attenuatorCall);
  }
}
