// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The panel's live readouts on a real channel over the simulated receiver:
// the S-meter's throttle, smoothing, under-range mark and unit buttons,
// the carrier-lock mark, the recorder strips' slide, the arrow, digit and
// wheel input the main window passes on, and the enable guard the scanner
// state raises.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "demodUnit.h"
#include "fakeclientlink.h"
#include "k418netclient.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mylogo.h"
#include "myformat.h"
#include "mycombobox.h"
#include "myscopezoomed.h"
#include "mypanel.h"
#include "mysmeter.h"
#include "mysplitter.h"
#include "mystringlist.h"
#include "panelUnit.h"
#include "panelfixture.h"
#include "shared64.h"

namespace {

// The tick count the panel reads through the clock seam. It is a global, so its value outlives a
// test: SetUp puts it back to 1000, and time stands still until a test assigns a new value.
DWORD gTick = 1000;
DWORD Tick() { return gTick; }

class PanelReadoutsTest : public TPanelSimFixture {
protected:
  void SetUp() override {
    // The base set-up has to come first, because the device and the panel used below come from it.
    TPanelSimFixture::SetUp();
    TK418ClockSeam seam = {};
    seam.tickCount = &Tick;
    SetMainClockSeam(&seam);
    gTick = 1000;
    channel = Place(7100000, 0, 2400);
    // The channel's results stay as the tests write them: no blocks come.
    device->StopDDC1();
    Pump();
  }
  // One level update at that tick with the channel measuring level dBm.
  float Update(DWORD tick, float level) {
    // The tick is set before the update, since the throttle measures from it. RMS and peak get the
    // same level, so the result does not depend on which of the two buttons is down.
    gTick = tick;
    channel->GetResults()->RMSLevel = level;
    channel->GetResults()->PeakLevel = level;
    panel->UpdateLevelReadouts();
    return panel->GetSMeterLevel();
  }
  void Click(Tmy_Btn2* button, bool down) {
    // The state is set before the click, so that the click's handler already finds the button in
    // its new position.
    button->SetDown(down ? 1 : 0, 0);
    button->PerformClick();
  }
  TK418virtDemod* channel = nullptr;
};

TEST_F(PanelReadoutsTest, TheSMeterMovesAtMostEvery20Milliseconds) {
  // Starting 40 dB away keeps every accepted update visible: smoothing covers only part of the
  // remaining distance, so two accepted updates in a row still give different values.
  panel->SetSMeterLevel(-100.0f);
  int changes = 0;
  float last = panel->GetSMeterLevel();
  // Forty calls from 2000 to 2195. With a gap of at least 20 ms only every fourth may change the
  // level, which gives 200 / 20 = 10 changes.
  for (DWORD t = 2000; t < 2200; t += 5) {
    const float now = Update(t, -60.0f);
    if (now != last) ++changes;
    last = now;
  }
  EXPECT_EQ(changes, 10) << "200 ms of updates every 5 ms";
  // The meter control must show the panel's own smoothed value, not the raw -60 it was fed.
  EXPECT_EQ(panel->SMeter->GetLevel(), last);
  // A stored tick just before the wrap starts again from 0.
  Update(0xFFFFF800u, -60.0f);
  // Plain unsigned subtraction would not do here: from 0xFFFFF800 to 5 it yields 2048 + 5 = 2053
  // ms, and the update at tick 5 would pass. Counting from 0 instead gives 5 ms, which is held
  // back, and then 25 ms, which passes.
  const float before = panel->GetSMeterLevel();
  EXPECT_EQ(Update(5, -20.0f), before) << "5 ms after the restart";
  EXPECT_NE(Update(25, -20.0f), before);
}

TEST_F(PanelReadoutsTest, SmoothingWeightsAndTheMicrovoltRise) {
  // Each case starts the meter at from, feeds level once and expects shown. The normal weight
  // gives -100 + 0.4 * 40 = -84, averaging gives -100 + 0.05 * 40 = -98, and the microvolt fall
  // gives -60 - 0.4 * 40 = -76. In the last case smoothing from -1.0e6 would still leave about
  // -600028, so the level has to be taken over whole.
  struct {
    bool average, microVolt;
    float from, level, shown;
  } const cases[] = {
      {false, false, -100.0f, -60.0f, -84.0f},   // 40 % of the way
      {true, false, -100.0f, -60.0f, -98.0f},    // 5 %
      {false, true, -100.0f, -60.0f, -60.0f},    // rising at once
      {false, true, -60.0f, -100.0f, -76.0f},    // falling smoothly
      {false, false, -1.0e6f, -70.0f, -70.0f},   // restarted
  };
  // Steps of 100 ms keep each case's single update clear of the 20 ms throttle.
  DWORD t = 5000;
  for (const auto& c : cases) {
    // The unit is clicked before the other buttons are set, because a unit's handler can switch
    // Peak and RMS itself, as the S unit does. The states set afterwards are the ones that count.
    if (c.microVolt) Click(panel->SMeterUnitMicroVolt, true);
    else Click(panel->SMeterUnitDBm, true);
    panel->SMeterAverage->SetDown(c.average ? 1 : 0, 0);
    panel->SMeterPeak->SetDown(0, 0);
    panel->SMeterRMS->SetDown(1, 0);
    panel->SetSMeterLevel(c.from);
    EXPECT_NEAR(Update(t += 100, c.level), c.shown, 0.01f) << c.from << " to " << c.level;
  }
}

TEST_F(PanelReadoutsTest, TheUnderRangeMarkNeedsAnOffsetAndALowLevel) {
  // The cases stand on both sides of each limit. With an offset of 10, RMS is marked at -118 but
  // not at -117, and peak at -128.5 but not at -127.5. With offset 0 even -130 stays unmarked.
  struct {
    int offset;
    bool rms;
    float level;
    int mark;
  } const cases[] = {{10, true, -118.0f, 1}, {10, true, -117.0f, 0}, {10, false, -128.5f, 1},
                     {10, false, -127.5f, 0}, {0, true, -130.0f, 0}};
  DWORD t = 9000;
  for (const auto& c : cases) {
    panel->SetLevelOffset(c.offset);
    panel->SMeterRMS->SetDown(c.rms ? 1 : 0, 0);
    panel->SMeterPeak->SetDown(c.rms ? 0 : 1, 0);
    panel->SMeterAverage->SetDown(0, 0);
    // The meter starts at the level it is about to measure, so smoothing has nothing to move and
    // the mark is judged on exactly c.level.
    panel->SetSMeterLevel(c.level);
    Update(t += 100, c.level);
    EXPECT_EQ(panel->SMeter->GetUnderRange(), c.mark) << c.offset << " " << c.level;
  }
}

TEST_F(PanelReadoutsTest, UnitButtonsKeepPeakAndRMSConsistent) {
  // Peak is allowed with microvolts, so choosing it must leave the unit alone.
  Click(panel->SMeterUnitMicroVolt, true);
  Click(panel->SMeterPeak, true);
  EXPECT_TRUE(panel->SMeterUnitMicroVolt->IsDown());
  // The S unit works with RMS only: its click presses RMS, releases Peak and disables Peak so that
  // it cannot be chosen.
  Click(panel->SMeterUnitS, true);
  EXPECT_TRUE(panel->SMeterRMS->IsDown());
  EXPECT_FALSE(panel->SMeterPeak->IsDown());
  EXPECT_FALSE(panel->SMeterPeak->IsEnabled());
  // Leaving the S unit has to enable Peak again, or it would stay locked out for the other units.
  Click(panel->SMeterUnitMicroVolt, true);
  EXPECT_TRUE(panel->SMeterPeak->IsEnabled());
  EXPECT_TRUE(panel->SMeterRMS->IsEnabled());
}

TEST_F(PanelReadoutsTest, TheCarrierLockMarkFollowsTheLockInSynchronousAM) {
  channel->SetMode(1);  // AMS
  uint32_t lock = 1;
  // The lock is the 32-bit value in the first bytes of State1. It is copied in as bytes, so the
  // test does not depend on the field's declared type.
  std::memcpy(channel->GetResults()->State1, &lock, sizeof lock);
  panel->DoOnTimer(panel->GetFastTimer());
  // The edit's Tag carries the mark from the fast timer to the edit: 1 with a lock, 0 without. The
  // second tick shows that a lost lock clears it.
  EXPECT_EQ(panel->FrequencyEdit->Tag, 1);
  lock = 0;
  std::memcpy(channel->GetResults()->State1, &lock, sizeof lock);
  panel->DoOnTimer(panel->GetFastTimer());
  EXPECT_EQ(panel->FrequencyEdit->Tag, 0);
}

TEST_F(PanelReadoutsTest, TheLockMarkIsDrawnInTheEditsTextColourOnlyForALockInSynchronousAM) {
  Tmy_FrequencyEdit* edit = panel->FrequencyEdit;
  TmyBitmap32* mark = panel->PadlockViolet[1];
  ASSERT_NE(mark, nullptr);
  // The mark's left and top edge inside the edit, one pixel in from the border. The pixel check
  // below uses it for both directions.
  const int b = edit->GetBorderWidth() + 1;
  const COLORREF text = static_cast<COLORREF>(edit->GetTextColor());
  // Both conditions are needed for the mark: the second case lacks the lock, the third has a lock
  // reading but the wrong mode.
  struct Case {
    const char* name;
    unsigned mode;
    uint32_t lock;
    bool drawn;
  } const cases[] = {
      {"AMS locked", 1, 1, true},
      {"AMS without lock", 1, 0, false},
      {"AM with a lock reading", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    channel->SetMode(c.mode);
    std::memcpy(channel->GetResults()->State1, &c.lock, sizeof c.lock);
    // The edit's own paint handler over a white picture of the edit.
    TmyBitmap32 picture(edit->GetBoundsWidth(), edit->GetBoundsHeight());
    HDC dc = picture.GetDC();
    RECT all = {0, 0, picture.GetWidth(), picture.GetHeight()};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The handler is called directly with the picture's device context, so no window message or
    // visible window takes part in the drawing.
    edit->OnPaint.Invoke(edit, dc);
    // The device context is given back before the pixels are read.
    picture.ReleaseDC();
    int inText = 0, outside = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
      for (int x = 0; x < picture.GetWidth(); ++x) {
        // The top byte is masked off, so that a white pixel compares equal to 0xFFFFFF whatever
        // that byte holds.
        const DWORD p = picture.GetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)) & 0xFFFFFF;
        if (p == 0xFFFFFF) continue;
        const bool within = x >= b && x < b + mark->GetWidth() && y >= b && y < b + mark->GetHeight();
        // A picture pixel keeps blue in its low byte while a COLORREF keeps red there, so the
        // comparison swaps the two: pixel 0xFF8000 becomes COLORREF 0x0080FF. Pixels within the
        // mark in another colour count for neither total.
        if (!within) ++outside;
        else if (RGB(GetBValue(p), GetGValue(p), GetRValue(p)) == text) ++inText;
      }
    EXPECT_EQ(inText > 0, c.drawn) << inText << " pixels of the text colour";
    EXPECT_EQ(outside, 0) << "nothing beside the mark";
  }
}

TEST_F(PanelReadoutsTest, TheDRMStatusShowsTheSNRAndTheSelectedServiceLine) {
  // The DRM mode's index, set as the channel keeps it: its results stay as
  // the test writes them.
  channel->GetSettings()->ModeIndex = 8;
  // A reference into the channel's results: clearing and filling it below changes just what the
  // panel reads at its next update.
  HalvexDRMStatus& status = channel->GetResults()->DRMStatus;
  auto text = [](wchar_t* field, const wchar_t* value) { std::wcscpy(field, value); };
  // The line is built from the selected service's content flags, its texts from Texts[2] down to
  // Texts[0], and the label. Flags 1 + 2 give "Audio+Text", 4 + 8 give "Mmedia+Data", and a flag
  // of 1 or 2 missing leaves no such word. Empty texts leave no comma behind, as "Second" shows.
  struct Case {
    const char* name;
    uint32_t valid;
    uint8_t flags[4];
    int selected;
    double snr;
    const char* shownStatus;
    const char* line;
  } const cases[] = {
      {"no fresh status", 0, {1, 0, 0, 0}, 0, 9.0, "No signal", ""},
      {"active, nothing decoded", 1, {0, 0, 0, 0}, 0, 9.0, "No signal", "  Country, Lang, Name   News     "},
      {"audio and text", 1, {3, 0, 0, 0}, 0, 12.34, "SNR = 12.3 dB", "Audio+Text Country, Lang, Name   News     "},
      {"multimedia and data", 1, {1, 12, 0, 0}, 1, -2.0, "SNR = -2.0 dB", "Mmedia+Data Second   News     "},
      {"a service without content", 1, {1, 0, 0, 0}, 2, 3.0, "SNR = 3.0 dB", "  News     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&status, 0, sizeof status);
    status.Valid = c.valid;
    // The SNR is read as a double from the bytes at H1. It is shown with one decimal, so 12.34
    // becomes 12.3.
    std::memcpy(&status.H1, &c.snr, sizeof c.snr);
    for (int n = 0; n < 4; ++n) status.Services[n].Flags = c.flags[n];
    text(status.Services[0].Texts[0], L"Name");
    text(status.Services[0].Texts[1], L"Lang");
    text(status.Services[0].Texts[2], L"Country");
    text(status.Services[1].Texts[0], L"Second");
    text(status.Label, L"News");
    channel->GetModeSettings(-1)->DRMchannel = c.selected;
    // Time moves on by 100 ms for every case, or the throttle could keep the readouts of the case
    // before.
    gTick += 100;
    panel->UpdateLevelReadouts();
    EXPECT_EQ(std::string(panel->DRMStatusLabel->GetText().GetText()), c.shownStatus);
    EXPECT_EQ(std::string(panel->DRMTextLabel->GetText().GetText()), c.line);
    // The buttons are checked only with a fresh status. A service's button is enabled when its
    // flags are not zero, whichever service is selected.
    for (int n = 0; c.valid && n < 4; ++n)
      EXPECT_EQ(panel->DRMChannelButtons[n]->IsEnabled(), c.flags[n] != 0) << "service " << n;
  }
  // Outside DRM the readouts stay as they are.
  channel->GetSettings()->ModeIndex = 0;
  // In DRM mode a status that is not valid would show "No signal". The text of the last case still
  // standing proves that the update left the DRM labels alone.
  status.Valid = 0;
  gTick += 100;
  panel->UpdateLevelReadouts();
  EXPECT_EQ(std::string(panel->DRMStatusLabel->GetText().GetText()), "SNR = 3.0 dB");
}

TEST_F(PanelReadoutsTest, TheSlideTimerOpensTheRecorderStripAndStopsWhenAllArePlaced) {
  // The click does not open the strip at once. It starts a timer, and each of its ticks moves the
  // strip a step further.
  Click(panel->RecorderButtons[0], true);
  const int timer = panel->GetSlideTimer();
  ASSERT_NE(timer, -1);
  // The strip is used only for its height, through the base class. The cast holds as long as
  // TmyControl lies at the start of the object.
  TmyControl* strip = reinterpret_cast<TmyControl*>(panel->DDCRecorderPanel);
  std::vector<int> heights;
  // The limit of 20 ticks ends the loop even if the timer never stops itself.
  for (int i = 0; i < 20 && panel->GetSlideTimer() != -1; ++i) {
    panel->DoOnTimer(timer);
    heights.push_back(strip->GetBoundsHeight());
  }
  // The check below reads the element before the last. With fewer than two heights its unsigned
  // index would wrap around.
  ASSERT_GE(heights.size(), 2u);
  EXPECT_EQ(heights[0], 12);
  // The last tick finds nothing to move and only stops the timer, so the entry before it belongs
  // to the last tick that was still sliding.
  EXPECT_EQ(heights[heights.size() - 2], 60) << "open at three rows";
  EXPECT_EQ(panel->GetSlideTimer(), -1) << "stopped on the first tick with nothing to move";
  EXPECT_TRUE(panel->DDCRecorderGap->IsVisible());
}

TEST_F(PanelReadoutsTest, ArrowsDigitsAndTheWheelReachThePanel) {
  const int64_t before = LoadShared(channel->GetSettings()->Freq);
  int key = VK_UP;
  // The key arrives as if the volume edit had the focus. The up arrow must still tune the channel,
  // and the left arrow below must lower the volume by one.
  window->DoOnChildKeyDown(panel->VolumeEdit, &key, 0);
  EXPECT_GT(LoadShared(channel->GetSettings()->Freq), before);
  const int32_t volume = channel->GetModeSettings(-1)->Volume;
  key = VK_LEFT;
  window->DoOnChildKeyDown(panel->VolumeEdit, &key, 0);
  EXPECT_EQ(channel->GetModeSettings(-1)->Volume, volume - 1);
  const int64_t stepped = LoadShared(channel->GetSettings()->Freq);
  // The wheel over the window with nothing focused that takes it.
  SendMessageA(window->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_LT(LoadShared(channel->GetSettings()->Freq), stepped);
  // A digit focuses the frequency edit and starts an entry there.
  key = '7';
  // A digit's virtual key code equals its character, so '7' serves as the key.
  window->DoOnChildKeyDown(panel->VolumeEdit, &key, 0);
  Pump();
  EXPECT_TRUE(panel->FrequencyEdit->HasFocus());
}

TEST_F(PanelReadoutsTest, TheScannerStateDisablesThePanelWithoutStoppingItsDDC) {
  // Streaming is set by hand so that the panel's disable handler would have something to stop. The
  // guard must keep that handler from running while the scanner state turns the panel off.
  data->ScannerState = 2;
  channel->GetSettings()->Streaming = 1;
  window->OnScannerStateChanged();
  EXPECT_FALSE(panel->IsEnabled());
  EXPECT_EQ(channel->GetSettings()->Streaming, 1) << "the disable handler stayed out";
  data->ScannerState = 0;
  window->OnScannerStateChanged();
  EXPECT_TRUE(panel->IsEnabled());
}

TEST_F(PanelReadoutsTest, OverlayLinesAndTheStreamRate) {
  // Returns the overlay's lines for one mode code as plain strings, from a new list each time so
  // that no earlier lines remain.
  auto lines = [this](int code) {
    TmyStringList out(8, 0);
    panel->MeasurementLines(channel, code, &out);
    std::vector<std::string> texts;
    for (unsigned i = 0; i < static_cast<unsigned>(out.GetCount()); ++i) texts.push_back(out.GetString(i)->GetText());
    return texts;
  };
  // The level is shown as a share of 32767 in whole percent: 16384 / 32767 is just over 50 %.
  struct {
    uint32_t adc;
    const char* shown;
  } const levels[] = {{32767, ": 100%"}, {0, ": 0%"}, {16384, ": 50%"}};
  for (const auto& c : levels) {
    data->ADCLevel = c.adc;
    EXPECT_EQ(lines(1)[0], std::string(TableText(528)) + c.shown);
  }
  EXPECT_EQ(lines(1).size(), 5u) << "AM shows its depth";
  EXPECT_EQ(lines(2).size(), 5u) << "FM its deviation";
  EXPECT_EQ(lines(4).size(), 4u);

  // The same call opens the overlay and, the second time, removes it, so that GetOverlay returns
  // null again.
  panel->ToggleScopeOverlay(false);
  ASSERT_NE(panel->GetOverlay(false), nullptr);
  // Time moves on by a second before the slow timer's tick, so that the overlay's update is due.
  gTick += 1000;
  panel->DoOnTimer(panel->GetSlowTimer());
  // Four pixels of the height are not text. What remains has to divide evenly among the five lines
  // this AM channel shows.
  const int rows = panel->GetOverlay(false)->GetHeight() - 4;
  EXPECT_GT(rows, 0);
  EXPECT_EQ(rows % 5, 0) << "five lines of one height";
  panel->ToggleScopeOverlay(false);
  EXPECT_EQ(panel->GetOverlay(false), nullptr);

  // The DDC stream with the card's other streams, 16-bit at 2 MHz.
  const unsigned type = data->DDCType;
  data->DDCSampleRates.SetValue(type, 2000000);
  data->DDCBitsPerSample.SetValue(type, 16);
  // 2000000 * 2 * 2 + 2621440 + 640000 = 11261440. In the second set-up 32 bits count as 3, not 4,
  // and the last summand drops out: 600000 + 2621440 = 3221440.
  EXPECT_EQ(panel->StreamRate(), 2000000ull * 2 * 2 + 2621440 + 640000);
  data->DDCSampleRates.SetValue(type, 100000);
  data->DDCBitsPerSample.SetValue(type, 32);
  EXPECT_EQ(panel->StreamRate(), 100000ull * 2 * 3 + 2621440);
  TmyStringList out(8, 0);
  panel->DataRateLines(channel, &out);
  EXPECT_EQ(panel->GetSmoothedStreamRate(), panel->StreamRate()) << "the first takes the rate as it is";
  data->DDCSampleRates.SetValue(type, 2000000);
  data->DDCBitsPerSample.SetValue(type, 16);
  // One sixteenth of the new rate enters each time, in whole numbers: (15 * 3221440 + 11261440) /
  // 16 = 3723940.
  const uint64_t before = panel->GetSmoothedStreamRate();
  panel->DataRateLines(channel, &out);
  EXPECT_EQ(panel->GetSmoothedStreamRate(), (15 * before + panel->StreamRate()) / 16);
}

// A network client's link as far as the data-rate overlay reads it.
class TFiguresLink : public TFakeClientLink {
public:
  // The figures are copied at each call, so a test may change them between two overlays and the
  // next one shows the new values.
  bool GetLinkFigures(TK418NetLinkFigures* out) override {
    *out = figures;
    return true;
  }
  TK418NetLinkFigures figures;
};

// 2026-12-28 12:00:00 in 100 ns units since 1601.
int64_t Noon(bool) { return 134429328000000000LL; }
// The moment Noon returns, in seconds since 2000: 9858 * 86400 + 43200. Connection times are given
// on this scale, so the two constants must change together.
constexpr uint32_t kNoonSince2000 = 851774400;

TEST_F(PanelReadoutsTest, ANetworkClientsOverlayShowsItsLinksFiguresInsteadOfTheCardsStreams) {
  TK418ClockSeam seam = {};
  // The tick count is given again, because this seam takes the place of the one from SetUp.
  seam.tickCount = &Tick;
  seam.now = &Noon;
  SetMainClockSeam(&seam);
  TFiguresLink link;
  link.figures.bytesReceived = 1234567;
  link.figures.audioSampleRate = 48000;
  link.figures.audioBitRate = 64000;
  link.figures.latencyMs = 35;
  // 86400 + 3600 + 60 + 1 = 90061 seconds, so that days, hours, minutes and seconds all appear in
  // the duration.
  link.figures.connectTime = kNoonSince2000 - 90061;  // 1 day, 1 h, 1 min, 1 s ago
  // The panel's client pointer is kept and put back at the end, since link is a local object that
  // does not outlive the test.
  TK418NetClientLink* own = data->Client;
  data->Client = &link;
  auto texts = [&] {
    TmyStringList out(8, 0);
    panel->DataRateLines(channel, &out);
    std::vector<std::string> lines;
    for (unsigned i = 0; i < static_cast<unsigned>(out.GetCount()); ++i) lines.push_back(out.GetString(i)->GetText());
    return lines;
  };
  // 64000 / 1024 = 62.5 is shown as 62 kbps. A bit rate of 0 leaves that part out, comma included.
  struct {
    uint32_t bitRate;
    const char* audio;
  } const cases[] = {{64000, ": 48 kHz, 62 kbps"}, {0, ": 48 kHz"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audio);
    link.figures.audioBitRate = c.bitRate;
    const std::vector<std::string> lines = texts();
    // The count must be certain before the loop pairs each line with its entry in ids.
    ASSERT_EQ(lines.size(), 13u) << "nine lines of the link, then the four of every overlay";
    const unsigned ids[] = {534, 535, 536, 537, 538, 539, 217, 540, 541, 546, 547, 548, 549};
    // rfind from position 0 can match only at the start, so this asks whether the line begins with
    // its table text.
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].rfind(std::string(TableText(ids[i])) + ": ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[6], std::string(TableText(217)) + c.audio);
    EXPECT_EQ(lines[7], std::string(TableText(540)) + ": 35 ms");
    EXPECT_EQ(lines[8], std::string(TableText(541)) + ": " + DurationToStr(90061000ull, false, true).GetText());
  }
  // The client is still set but its link is down, so the choice depends on the link's state and
  // not on the pointer alone. The total of 8 is four lines for the card plus the four common ones.
  link.up = false;
  const std::vector<std::string> local = texts();
  ASSERT_EQ(local.size(), 8u);
  EXPECT_EQ(local[0].rfind(std::string(TableText(542)) + ": ", 0), 0u) << "a link that is down shows the card's streams";
  data->Client = own;
}

TEST_F(PanelReadoutsTest, TheWideLayoutPutsTheDemodulatorAreaAboveAndBack) {
  // The width is taken before the switch, because the wide layout gives the DDC side other bounds.
  // The panel stores it for the way back.
  const int width = panel->DDCSide->GetBoundsWidth();
  // The two sides swap roles: the demodulator area gets the fixed size, now a stored height, and
  // the DDC side takes the remaining room below it.
  panel->SetWideLayout(true);
  EXPECT_EQ(panel->DemodSide->GetAlign(), 5);
  EXPECT_EQ(panel->DDCSide->GetAlign(), 7);
  EXPECT_EQ(panel->ScopeSplitter->GetAlign(), 5);
  EXPECT_EQ(panel->DemodSide->GetBoundsHeight(), panel->GetStoredDemodHeight());
  EXPECT_EQ(panel->DemodSide->GetTop(), 0) << "the demodulator area comes first";
  EXPECT_GE(panel->DDCSide->GetTop(), panel->DemodSide->GetBottom());
  EXPECT_EQ(panel->GetStoredDDCWidth(), width);
  panel->SetWideLayout(false);
  EXPECT_EQ(panel->DDCSide->GetAlign(), 3);
  EXPECT_EQ(panel->DemodSide->GetAlign(), 7);
  EXPECT_EQ(panel->DDCSide->GetBoundsWidth(), width);
  EXPECT_EQ(panel->DDCSide->GetLeft(), 0);
}

class PanelLoadTest : public TPanelSimFixture {
protected:
  // The values must be stored before the window exists, because the panel reads them while it
  // loads.
  void BeforeWindow() override {
    // The simulated receiver's own settings key.
    HalvexDeviceInfo info = {};
    // The settings key is named by the receiver's serial number, so the device has to be asked for
    // it before anything is stored.
    ASSERT_TRUE(device->GetDeviceInfo(&info, sizeof info));
    key = root + "\\" + info.SerialNumber;
    StoreDword("NB_ADC_Enable", 1);
    StoreDword("NB_ADC_Threshold", 50);
  }
};

TEST_F(PanelLoadTest, TheLoadGivesTheReceiverItsADCNoiseBlankerAndListsTheMemoryGroups) {
  uint32_t on = 0;
  uint16_t threshold = 0;
  ASSERT_TRUE(device->GetADCNoiseBlanker(&on));
  ASSERT_TRUE(device->GetADCNoiseBlankerThreshold(&threshold));
  EXPECT_EQ(on, 1u);
  // The device takes the threshold on a larger scale than the settings: 50 becomes 50 * 327 =
  // 16350, while data keeps the plain 50.
  EXPECT_EQ(threshold, 50 * 327);
  EXPECT_EQ(data->NB_ADC_Enable, 1);
  EXPECT_EQ(data->NB_ADC_Threshold, 50u);
  ASSERT_NE(data->Memory, nullptr);
  ASSERT_GE(panel->MemoryGroupList->GetCount(), 1u);
  EXPECT_EQ(std::string(panel->MemoryGroupList->GetItem(0).GetText()), "Memory");
  // The groups are listed but none is chosen after the load.
  EXPECT_EQ(panel->MemoryGroupList->GetItemIndex(), -1);
  EXPECT_TRUE(panel->IsScopesIdle());
}

}  // namespace
