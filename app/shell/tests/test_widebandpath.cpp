// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The wide-band path on the scripted receiver with the DSP library's
// transform: power from the settings, the power switch, the spectrum set-up
// for each resolution and range, an IF block of a 15 MHz tone through the
// ring to message 32 and the trace, and the processor load from injected
// times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "apidouble.h"
#include "appfolders.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "myaveragingring.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mycomponent.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "startup.h"
#include "windowfixture.h"

namespace {

int Count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// Index of the first `call` at or after `from`; -1 when missing.
int Find(const std::vector<std::string>& calls, const std::string& call, int from = 0) {
  for (size_t i = static_cast<size_t>(from); i < calls.size(); ++i)
    if (calls[i] == call) return static_cast<int>(i);
  return -1;
}

class WideBandTest : public TK418WindowFixture {
protected:
  void SetUp() override { Prepare("hxwide", true); }
  void TearDown() override {
    delete window;
    SetMainClockSeam(nullptr);
    TK418WindowFixture::TearDown();
  }
  void Open() { window = new TK418window(device); }
  // Takes the posted message 32 off the queue; true when there was one.
  bool TakeRedraw() {
    MSG msg;
    bool found = false;
    while (PeekMessageA(&msg, window->GetHandle(), kMsgUserFirst + 32, kMsgUserFirst + 32, PM_REMOVE)) {
      found = true;
      DispatchMessageA(&msg);
    }
    return found;
  }

  TK418window* window = nullptr;
};

TEST_F(WideBandTest, AFirstStartPowersTheReceiverAndStartsTheSpectrum) {
  Open();
  std::vector<std::string> calls = DoubleCalls();
  const int power = Find(calls, "SetPower 1");
  ASSERT_GE(power, 0) << "\"Power\" defaults to 1";
  const int stop = Find(calls, "StopIF", power);
  EXPECT_GT(stop, power);
  EXPECT_GT(Find(calls, "StartIF 50", stop), stop) << "the power-on set-up restarts the stream";
  EXPECT_TRUE(window->GetPowerButton()->IsDown());
  EXPECT_EQ(window->GetSpectrumRBW()->GetItemIndex(), 4);
  EXPECT_EQ(window->GetWaterfallRBW()->GetItemIndex(), 4) << "the lists mirror each other";
  EXPECT_EQ(window->GetIFTransform()->GetSize(), 16384u);
  for (TmyControl* c : {static_cast<TmyControl*>(window->GetAttenButton()),
                        static_cast<TmyControl*>(window->GetPreampButton()),
                        static_cast<TmyControl*>(window->GetHFScope())})
    EXPECT_TRUE(c->IsEnabled());

  ClearDoubleCalls();
  window->GetPowerButton()->SetDown(0, 0);
  window->GetPowerButton()->PerformClick();
  // The receiver panel, disabled with the power, stops DDC1 once more.
  EXPECT_EQ(DoubleCalls(), (std::vector<std::string>{"StopIF", "StopDDC1", "SetPower 0", "StopDDC1"}));
  for (TmyControl* c : {static_cast<TmyControl*>(window->GetAttenButton()),
                        static_cast<TmyControl*>(window->GetRFFilterButton()),
                        static_cast<TmyControl*>(window->GetPreselLow()),
                        static_cast<TmyControl*>(window->GetPreselAutoButton()),
                        static_cast<TmyControl*>(window->GetHFWaterfall())})
    EXPECT_FALSE(c->IsEnabled());
  delete window;
  window = nullptr;
  EXPECT_EQ(StoredDword("Power"), 0u) << "the button's state is saved";
}

TEST_F(WideBandTest, TheSetUpFollowsTheResolutionAndTheRange) {
  Open();
  struct Case {
    int index;
    int range50;
    uint32_t points, shown;
  } cases[] = {{6, 0, 65536, 20971}, {0, 0, 1024, 327}, {3, 0, 8192, 2621}, {6, 1, 65536, 32768}, {0, 1, 1024, 512}};
  for (const Case& c : cases) {
    window->GetData()->Range50MHz = c.range50;
    window->GetSpectrumRBW()->SetItemIndex(-1);
    ClearDoubleCalls();
    window->GetSpectrumRBW()->SetItemIndex(c.index);
    EXPECT_EQ(DoubleCalls(), (std::vector<std::string>{"StopIF", "GetSpectrumCompensation", "StartIF 50"}))
        << c.index;
    EXPECT_EQ(window->GetIFTransform()->GetSize(), c.points);
    EXPECT_EQ(window->GetShownBinCount(), c.shown) << "the scope gets bins 1 to " << c.shown - 1;
    EXPECT_EQ(window->GetIFAverage()->GetBinCount(), c.points / 2);
    EXPECT_EQ(window->GetIFAverage()->GetDepth(), 60u);
    EXPECT_EQ(window->GetIFSpectrumCount(), c.points / 2);
    EXPECT_EQ(window->GetHFScope()->GetFrequencyHigh(), c.range50 ? 50000000 : 32000000);
  }

  // The waterfall's list leads the spectrum's, and one set-up runs.
  ClearDoubleCalls();
  window->GetWaterfallRBW()->SetItemIndex(2);
  EXPECT_EQ(window->GetSpectrumRBW()->GetItemIndex(), 2);
  EXPECT_EQ(Count(DoubleCalls(), "StartIF 50"), 1);
  EXPECT_EQ(window->GetIFTransform()->GetSize(), 4096u);

  // The same size keeps the ring but refills the correction.
  float* correction = const_cast<float*>(window->GetIFSpectrum());
  correction[5] = 9.0f;
  window->GetIFAverage()->CommitFrame();
  const uint32_t filled = window->GetIFAverage()->GetFilledCount();
  window->SetupIFSpectrum(nullptr);
  EXPECT_EQ(window->GetIFAverage()->GetFilledCount(), filled);
  EXPECT_EQ(window->GetIFSpectrum()[5], 0.0f) << "a failed compensation leaves zeros";

  // A network client never restarts its own stream.
  window->GetData()->NetClientMode = 1;
  ClearDoubleCalls();
  window->SetupIFSpectrum(nullptr);
  EXPECT_EQ(Count(DoubleCalls(), "StopIF"), 1);
  EXPECT_EQ(Count(DoubleCalls(), "StartIF 50"), 0);
  window->GetData()->NetClientMode = 0;
}

TEST_F(WideBandTest, AToneAt15MHzPeaksInItsBinAndReachesTheTrace) {
  Open();
  TakeRedraw();
  window->GetSpectrumRBW()->SetItemIndex(6);
  std::vector<int16_t> block(65536);
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * pi * 15e6 * static_cast<double>(i) / 100e6)));
  // A correction of +20 dB at one bin shows in the frame, less 6 dB.
  float* correction = const_cast<float*>(window->GetIFSpectrum());
  window->Halvex_IFCallback(device, block.data(), 65536, 8000, 100000000);
  TmyAveragingRing* first = window->GetIFAverage();
  const float plain = first->GetLatestFrame()[20000];
  correction[20000] = 20.0f;
  window->Halvex_IFCallback(device, block.data(), 65536, 8000, 100000000);
  EXPECT_NEAR(first->GetLatestFrame()[20000], plain + 20.0f, 0.01f);
  correction[20000] = 0.0f;
  window->Halvex_IFCallback(device, block.data(), 65536, 8000, 100000000);
  EXPECT_EQ(window->GetData()->ADCLevel, 8000u);
  TmyAveragingRing* ring = window->GetIFAverage();
  const float* frame = ring->GetLatestFrame();
  const float* peak = std::max_element(frame, frame + 32768);
  const double expected = 15e6 * 65536 / 100e6;
  EXPECT_NEAR(static_cast<double>(peak - frame), expected, 1.0) << "within a bin of 15 MHz";
  EXPECT_TRUE(TakeRedraw()) << "message 32 is posted";
  EXPECT_GT(window->GetHFScope()->GetTrace(0)->pointCount, 0u) << "the average reaches the trace";

  // A block shorter than the transform is dropped.
  const uint32_t filled = ring->GetFilledCount();
  window->Halvex_IFCallback(device, block.data(), 1000, 1, 100000000);
  EXPECT_EQ(ring->GetFilledCount(), filled);
  EXPECT_FALSE(TakeRedraw());
}

TEST_F(WideBandTest, AveragingAndSpeedEditsReachTheRingAndTheWaterfall) {
  Open();
  Tmy_FloatEdit* average = window->GetSpectrumAverage();
  average->Tmy_IntEdit::SetValue(15);
  EXPECT_EQ(window->GetIFAverage()->GetAverageCount(), 30u) << "1.5 s at 20 spectra a second";
  average->Tmy_IntEdit::SetValue(0);
  EXPECT_EQ(window->GetIFAverage()->GetAverageCount(), 0u);
  ClearDoubleCalls();
  window->GetWaterfallSpeed()->SetValue(10);
  EXPECT_FLOAT_EQ(window->GetHFWaterfall()->GetLineRate(), 20.0f) << "every spectrum a line";
  EXPECT_EQ(Count(DoubleCalls(), "StartIF 50"), 1);
  window->GetWaterfallSpeed()->SetValue(1);
  EXPECT_FLOAT_EQ(window->GetHFWaterfall()->GetLineRate(), 2.0f) << "every tenth spectrum";
}

TEST_F(WideBandTest, StoredEditValuesLoadClampedAndAreSaved) {
  const struct {
    const char* name;
    DWORD value;
  } values[] = {{"HFminLevel", DWORD(-90)}, {"Speed", 7}, {"Avg", 12}, {"Atten", 0}};
  for (const auto& v : values) StoreDword(v.name, v.value);
  Open();
  EXPECT_EQ(window->GetSpectrumMinLevel()->GetValue(), -90);
  EXPECT_EQ(window->GetWaterfallSpeed()->GetValue(), 7);
  EXPECT_EQ(window->GetSpectrumAverage()->Tmy_IntEdit::GetValue(), 12);
  EXPECT_EQ(window->GetIFAverage()->GetAverageCount(), 24u);
  EXPECT_EQ(window->GetAttenEdit()->GetValue(), 3) << "the edit's minimum";
  window->GetWaterfallSpeed()->SetValue(4);
  delete window;
  window = nullptr;
  EXPECT_EQ(StoredDword("Speed"), 4u);
  EXPECT_EQ(StoredDword("Atten"), 3u);
}

int64_t gNow, gWall, gKernel, gUser;
TEST_F(WideBandTest, TheProcessorLoadComesFromTheProcessTimesOnceASecondOnTheMonotonicClock) {
  TK418ClockSeam seam;
  seam.tickCount = [] { return DWORD(1000); };
  seam.now = [](bool) { return gWall; };
  seam.monotonic = [] { return gNow; };
  seam.processTimes = [](int64_t* kernel, int64_t* user) {
    *kernel = gKernel;
    *user = gUser;
    return TRUE;
  };
  gNow = 0;  // a clock that starts at 0 counts as sampled too
  gWall = 130000000000000000LL;
  gKernel = 0;
  gUser = 0;
  SetMainClockSeam(&seam);
  Open();
  TK418windowData* data = window->GetData();
  data->ProcessorCount = 4;
  data->CPUWallTime.SetRaw(0);
  window->UpdateCPULoad();
  struct Step {
    int64_t elapsed, wall, kernel, user;
    uint32_t load;
  } steps[] = {
      {10000000, 10000000, 10000000, 20000000, 75},  // 1 s: a quarter and a half of four processors
      {5000000, 5000000, 40000000, 0, 75},           // inside the same second: not measured
      // The unmeasured half second counts in the next measurement: 4 s of
      // kernel and 0.4 s of user time over 2 s of four processors.
      {15000000, 15000000, 0, 4000000, 55},
      // The wall clock set back an hour: the figure goes on as before.
      {10000000, -36000000000LL, 4000000, 0, 10},
      {10000000, 10000000, 0, 8000000, 20},
  };
  for (const Step& s : steps) {
    gNow += s.elapsed;
    gWall += s.wall;
    gKernel += s.kernel;
    gUser += s.user;
    window->UpdateCPULoad();
    EXPECT_EQ(data->CPULoad, s.load) << s.wall;
  }
}

}  // namespace
