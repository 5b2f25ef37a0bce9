// HALVEX_GUI_TEST: real windows on the shared desktop.
// The waterfall control: plot pixels through the colour table, the level
// stripe, the time axis ticks and clock labels, marker bands and the
// selection band read back from memory DCs; the colour-mapping panel, range
// selection and frequency tracking through real mouse messages; scrolling
// that renders only what comes into view; freezing; the mended faults; and
// lines arriving from a spectrum buffer's callback while the GUI works.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "mycomponent.h"
#include "mydrawing.h"
#include "myfftbuffer.h"
#include "myinput.h"
#include "myscope3d.h"
#include "myscrollbar.h"

namespace {

constexpr COLORREF kBack = RGB(0, 0, 40);
constexpr COLORREF kText = RGB(220, 220, 220);

// Timers through the seam: the test ticks the control itself.
int gNextTimer = 100;
// Id of the timer running now, 0 for none. The slide loops test it, so they end as soon as the
// control stops its timer.
int gRunningTimer = 0;
// Ids count up from 101 and are never reused, so a late stop for an earlier timer cannot clear the
// one that runs now.
int SeamStartTimer(TmyControl*, int) { return gRunningTimer = ++gNextTimer; }
void SeamStopTimer(TmyControl*, int id) {
  if (id == gRunningTimer) gRunningTimer = 0;
}
// The pointer position that the control is told through the seam, at first outside the window.
// Mouse messages sent by Send carry their own coordinates and leave this one as it is.
POINT gCursor = {-100, -100};
BOOL SeamCursor(POINT* p) {
  *p = gCursor;
  return TRUE;
}

// Entry i has red i, green 255 - i and blue the low byte of 7i, as 0xRRGGBB: Palette(2) is
// 0x02FD0E. No two entries are equal, so a pixel's colour tells which index it was drawn from.
uint32_t Palette(int i) { return static_cast<uint32_t>((i << 16) | ((255 - i) << 8) | ((i * 7) & 255)); }

// Records what the control reports, in order. frequencies and keys grow together, so keys[i] is
// the button state that came with frequencies[i].
struct Events {
  std::vector<int64_t> frequencies;
  std::vector<uint32_t> keys;
  std::vector<std::pair<int64_t, int64_t>> ranges;
  void Frequency(TmyControl*, int64_t f, uint32_t k) {
    frequencies.push_back(f);
    keys.push_back(k);
  }
  void Range(TmyControl*, int64_t low, int64_t high) { ranges.emplace_back(low, high); }
};

// The control sits at 0, 0 of its window and is painted into a surface of its own size, so message
// coordinates, control coordinates and surface pixels are the same numbers.
struct WaterfallWindow : ::testing::Test {
  WaterfallWindow()
      : window("waterfall", WS_POPUP | WS_VISIBLE, 0, 0, 0, 420, 260, nullptr),
        scope(nullptr),
        surface(400, 240) {
    TmyInputSeam seam = {};
    seam.startTimer = &SeamStartTimer;
    seam.stopTimer = &SeamStopTimer;
    seam.cursorPos = &SeamCursor;
    SetInputSeam(&seam);
    window.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    scope = new TmyScope3D(&window, 0, 0, 400, 240, -140, 0);
    scope->SetBorderStyle(0);
    scope->SetBackColor(kBack);
    scope->SetTextColor(kText);
    scope->SetDisabledTextColor(RGB(100, 100, 100));
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = Palette(i);
    scope->SetPalette(colours);
    // 300 lines are more than the 240 rows of the control, so the history reaches beyond the view
    // and can be scrolled.
    scope->SetHistorySize(128, 300);
    scope->OnFrequencyMouse.Bind(&Events::Frequency, &events);
    scope->OnRangeSelect.Bind(&Events::Range, &events);
    // The helpers below take their coordinates from the layers' sizes, so every test starts from a
    // painted control.
    Paint();
  }
  ~WaterfallWindow() override {
    // The body of a destructor runs before the members go, so the control is deleted while its
    // window still exists. The seam is taken away after that, which leaves it in place for
    // whatever the control does while it is destroyed.
    delete scope;
    SetInputSeam(nullptr);
  }

  // Draws into a memory DC, so windows lying over this one cannot spoil the pixels read back. GDI
  // may batch its drawing; the flush finishes it before PlotBytes reads bitmap memory directly.
  void Paint() {
    scope->WMPaint(surface.GetDC());
    GdiFlush();
  }
  COLORREF Pixel(int x, int y) { return ::GetPixel(surface.GetDC(), x, y); }
  static COLORREF LayerPixel(TmyBitmapBase* layer, int x, int y) { return ::GetPixel(layer->GetDC(), x, y); }
  // The plot starts where the level bar (layer 1) ends and below the title strip (layer 3). The
  // frequency axis (layer 0) lies right under it, at AxisTop. Layer 2 is the time axis.
  int PlotLeft() const { return scope->GetLayerBitmap(1)->GetWidth(); }
  int PlotTop() const { return scope->GetLayerBitmap(3)->GetHeight(); }
  int PlotWidth() const { return scope->GetPlot()->GetWidth(); }
  int PlotHeight() const { return scope->GetPlot()->GetHeight(); }
  int AxisTop() const { return PlotTop() + PlotHeight(); }

  // A line of one level index everywhere.
  void AddFlatLine(int index) {
    // The inverse of the step from level to history byte: index 234 gives -140 + 128.5 = -11.5 dB,
    // which is stored as 234 again. This holds only while the level range is the -140..0 given to
    // the constructor.
    std::vector<float> levels(static_cast<size_t>(scope->GetBitmapWidth()), -140.0f + index * 140.0f / 255.0f);
    scope->AddLine(levels.data(), static_cast<unsigned>(levels.size()));
  }
  // A linear congruential generator, so the same seed gives the same lines on every run. Levels go
  // from -140 to 255 x 0.55 - 140 = 0.25 dB, a little past the top of the range. The unsigned
  // arithmetic wraps by definition.
  void AddRandomLines(int count, unsigned seed) {
    std::vector<float> levels(static_cast<size_t>(scope->GetBitmapWidth()));
    for (int k = 0; k < count; ++k) {
      for (auto& v : levels) v = -140.0f + static_cast<float>((seed = seed * 1103515245u + 12345u) >> 16 & 0xFF) * 0.55f;
      scope->AddLine(levels.data(), static_cast<unsigned>(levels.size()));
    }
  }
  // A copy, so it can be compared with the plot after further paints. It holds whole strides:
  // pixel x of a row is at row * stride + x, not row * width + x.
  std::vector<uint8_t> PlotBytes() const {
    TmyBitmap8* plot = scope->GetPlot();
    return std::vector<uint8_t>(plot->GetBits(), plot->GetBits() + static_cast<size_t>(plot->GetStride()) * plot->GetHeight());
  }
  // SendMessage returns only after the window has handled the message, so a test can look at the
  // control and the recorded events right away.
  void Send(UINT message, WPARAM keys, int x, int y) {
    SendMessageA(window.GetHandle(), message, keys, MAKELPARAM(x, y));
  }
  // Frequencies in whole 50 kHz steps per plot column.
  void SetColumnFrequencies() {
    // The range is a whole multiple of the axis width, so column x stands for exactly x * 50000 Hz
    // at zoom 1, without rounding: column 200 is 10000000.
    scope->SetFrequencyRange(0, static_cast<int64_t>(scope->GetLayerBitmap(0)->GetWidth()) * 50000, 0, 0);
    Paint();
  }
  void Tick() { scope->DoOnTimer(gRunningTimer); }
  // Clicks the level bar and ticks until the slide has ended and the control has stopped its
  // timer. The limit of 100 ticks keeps a timer that never stops from hanging the test.
  void OpenPanel() {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 3, 60);
    Send(WM_LBUTTONUP, 0, 3, 60);
    for (int i = 0; i < 100 && gRunningTimer; ++i) Tick();
  }

  TmyComponent window;
  TmyScope3D* scope;
  TmyBitmap32 surface;
  Events events;
};

}  // namespace

TEST(WaterfallScales, AxisStepsAndUnitsWithTheDecimalsTheirStepNeeds) {
  // The step is the span of the asked number of pixels, rounded up to a round number: 32000000 /
  // 1000 x 60 = 1920000 becomes 2000000, and 100 pixels, 3200000, become 5000000. On 10 pixels a
  // gap of 100 would ask for 50, but the result stays at the span, 5.
  EXPECT_EQ(GetAxisStep(1000, 32000000, 60), 2000000);
  EXPECT_EQ(GetAxisStep(1000, 32000000, 100), 5000000);
  EXPECT_EQ(GetAxisStep(1000, 32000000, 0), 50000);
  EXPECT_EQ(GetAxisStep(10, 5, 100), 5);
  EXPECT_EQ(GetAxisStep(400, 0, 40), 1) << "an empty span still steps";
  // A larger unit starts only above its size: 1000000 still reads in k, 1000001 in M. The decimals
  // are those of the step in that unit: 500000 is 0.5 M and needs one, 20000 is 0.02 M and needs
  // two, 1 needs six.
  const struct {
    int64_t largest, step, divisor;
    const char* prefix;
    int decimals;
  } units[] = {{32000000, 2000000, 1000000, " M", 0}, {32000000, 500000, 1000000, " M", 1},
               {32000000, 20000, 1000000, " M", 2},   {1000000, 100000, 1000, " k", 0},
               {1000001, 1, 1000000, " M", 6},        {1000, 200, 1, " ", 0},
               {2000000000, 50000000, 1000000000, " G", 2}};
  for (const auto& u : units) {
    const TmyAxisUnit got = GetAxisUnit(u.largest, u.step);
    EXPECT_EQ(got.divisor, u.divisor) << u.largest;
    EXPECT_STREQ(got.prefix, u.prefix) << u.largest;
    EXPECT_EQ(got.decimals, u.decimals) << u.largest << " / " << u.step;
  }
}

TEST_F(WaterfallWindow, PlotPixelsAreTheColourTableEntriesOfTheirHistoryBytes) {
  EXPECT_EQ(scope->GetTypeId(), 29);
  // The cursor line would be drawn over plot pixels that are compared with the colour table below.
  scope->ShowCursorLine(0);
  for (int k = 0; k < 40; ++k) AddFlatLine(k * 6);
  Paint();
  const uint32_t* table = scope->GetColorTable();
  TmyBitmap8* plot = scope->GetPlot();
  int checked = 0;
  for (int y = 0; y < PlotHeight(); y += 7) {
    for (int x = 1; x < PlotWidth(); x += 23) {
      const uint8_t index = plot->GetScanLine(static_cast<unsigned>(y))[x];
      // Table entries are 0xRRGGBB while GetPixel returns a COLORREF with red in the low byte,
      // hence the swap.
      ASSERT_EQ(Pixel(PlotLeft() + x, PlotTop() + y), SwapRedBlue(table[index])) << x << ", " << y;
      ++checked;
    }
  }
  // Guards against a plot so small that the loops above compare next to nothing and the test
  // passes empty.
  EXPECT_GT(checked, 100);
  // Newest at the bottom: the last line (index 234), one above it 228.
  EXPECT_EQ(plot->GetScanLine(PlotHeight() - 1)[PlotWidth() / 2], 234);
  EXPECT_EQ(plot->GetScanLine(PlotHeight() - 2)[PlotWidth() / 2], 228);
  EXPECT_EQ(plot->GetScanLine(PlotHeight() - 41)[PlotWidth() / 2], 0) << "above the lines: the empty history";

  // A new palette recolours without rendering a line.
  uint32_t grey[256];
  // Multiplying by 0x10101 puts i into all three colour bytes: 234 becomes 0xEAEAEA, the grey
  // expected below.
  for (int i = 0; i < 256; ++i) grey[i] = static_cast<uint32_t>(i) * 0x10101u;
  // Equal bytes before and after show that the plot keeps indices and that only the table behind
  // them changed.
  const std::vector<uint8_t> before = PlotBytes();
  scope->SetPalette(grey);
  Paint();
  EXPECT_EQ(PlotBytes(), before);
  EXPECT_EQ(Pixel(PlotLeft() + 5, PlotTop() + PlotHeight() - 1), RGB(234, 234, 234));
}

TEST_F(WaterfallWindow, LevelStripeRunsFromEntry255AtTheTopToEntry0AtTheBottom) {
  TmyBitmapBase* bar = scope->GetLayerBitmap(1);
  ASSERT_NE(bar, nullptr);
  const int th = scope->GetTextHeight();
  const int lw = scope->GetLevelBarWidth() - 12;  // the label width: the bar is labels + 3 + 9
  // The stripe's height: the bar less one text height above it and one text height and 3 rows
  // below it.
  const int g = bar->GetHeight() - (2 * th + 3);
  const uint32_t* table = scope->GetColorTable();
  EXPECT_EQ(LayerPixel(bar, lw + 5, th), SwapRedBlue(table[255]));
  EXPECT_EQ(LayerPixel(bar, lw + 5, th + g - 1), SwapRedBlue(table[0]));
  // Stripe row j shows entry (g - j - 1) * 255 / (g - 1), which gives 255 for the first row and 0
  // for the last. With g = 101 the middle row 50 gives 50 x 255 / 100 = 127.
  EXPECT_EQ(LayerPixel(bar, lw + 5, th + g / 2), SwapRedBlue(table[(g - g / 2 - 1) * 255 / (g - 1)]));
  EXPECT_EQ(LayerPixel(bar, lw + 5, th + g + 1), kBack) << "below the stripe";

  scope->SetEnabled(false);
  Paint();
  bar = scope->GetLayerBitmap(1);
  EXPECT_EQ(LayerPixel(bar, lw + 5, th + 2), kBack) << "disabled: no stripe";
  EXPECT_EQ(Pixel(PlotLeft() + 10, PlotTop() + 10), kBack) << "disabled: the plot filled with the back colour";
}

TEST_F(WaterfallWindow, TimeAxisTicksStandAtWholeSecondsAndClockLabelsWidenIt) {
  // At 10 lines a second a row is a tenth of a second, so whole seconds fall on every tenth row,
  // counted up from the newest line at the bottom.
  scope->SetLineRate(10.0f);
  Paint();
  TmyBitmapBase* axis = scope->GetLayerBitmap(2);
  const int th = scope->GetTextHeight(), bottom = axis->GetHeight() - 1 - th - 3;
  for (int i : {0, 10, 20, 30}) EXPECT_EQ(LayerPixel(axis, 1, bottom - i), RGB(255, 255, 0)) << "tick at row " << i;
  for (int i : {5, 15}) EXPECT_EQ(LayerPixel(axis, 1, bottom - i), kBack) << "no tick at row " << i;
  // A label is some text beside its tick: every n-th tick, n = th / 10 + 1.
  auto labelled = [&](TmyBitmapBase* layer, int row) {
    for (int y = row - 2; y <= row + 2; ++y)
      for (int x = 4; x < layer->GetWidth(); ++x)
        if (LayerPixel(layer, x, y) != kBack) return true;
    return false;
  };
  // Keeps labels from overlapping: with a text height of 13 every second tick gets one, 20 rows
  // apart.
  const int every = th / 10 + 1;
  for (int tick = 0; tick < 6; ++tick)
    EXPECT_EQ(labelled(axis, bottom - 10 * tick), tick % every == 0) << "tick " << tick;

  // A line now lasts two seconds, so a tick for every second would need two in one row. The
  // control has to thin them out.
  scope->SetLineRate(0.5f);
  Paint();
  axis = scope->GetLayerBitmap(2);
  // Far enough below 0 that the first tick found meets the distance check.
  int last = -100;
  for (int i = 0; i < 60; ++i) {
    if (LayerPixel(axis, 1, bottom - i) != RGB(255, 255, 0)) continue;
    EXPECT_GE(i - last, 5) << "ticks at least 5 rows apart";
    last = i;
  }

  const int secondsWidth = axis->GetWidth();
  // One year plus 13:14:15, in seconds. A time this large is shown as a clock time instead of
  // seconds, so the axis must widen to hold the longer label.
  scope->SetLineTime(86400 * 365 + 3600 * 13 + 60 * 14 + 15);
  Paint();
  axis = scope->GetLayerBitmap(2);
  SIZE clock;
  scope->GetTextExtent("00:00:00", &clock);
  EXPECT_GT(axis->GetWidth(), secondsWidth);
  EXPECT_EQ(axis->GetWidth(), clock.cx + 3 + 1) << "as wide as an HH:mm:ss label and its tick";
}

TEST_F(WaterfallWindow, MarkersAreBandsOnTheFrequencyAxisAndAZeroWidthOneIsThreePixels) {
  SetColumnFrequencies();
  // Off the axis ticks (at round frequencies), which are drawn over bands.
  scope->SetMarker(0, 103 * 50000, 0, "zero", RGB(255, 0, 0));
  // 40 columns wide around column 200, so it covers about 180 to 220: columns 185 and 215 lie
  // inside, 177 outside.
  scope->SetMarker(1, 200 * 50000, 40 * 50000, "wide", RGB(0, 255, 0));
  // Column 5000, far to the right of the axis.
  scope->SetMarker(2, 500 * 50000 * 10, 50000, "outside", RGB(0, 0, 255));
  Paint();
  TmyBitmapBase* axis = scope->GetLayerBitmap(0);
  for (int x = 102; x <= 104; ++x) EXPECT_EQ(LayerPixel(axis, x, 1), RGB(255, 0, 0)) << x;
  EXPECT_NE(LayerPixel(axis, 101, 1), RGB(255, 0, 0));
  EXPECT_NE(LayerPixel(axis, 105, 1), RGB(255, 0, 0));
  EXPECT_EQ(LayerPixel(axis, 185, 1), RGB(0, 255, 0));
  EXPECT_EQ(LayerPixel(axis, 215, 1), RGB(0, 255, 0));
  EXPECT_NE(LayerPixel(axis, 177, 1), RGB(0, 255, 0));
  // Markers have the indices 0 to 31 and labels, checked below, 0 to 15. An index past the end
  // gives null.
  EXPECT_EQ(scope->GetMarker(32), nullptr);
  scope->SetFrequencyLabel(3, 5000000, "a", "", CLR_INVALID);
  scope->SetFrequencyLabel(4, 5000000, "b", "", CLR_INVALID);
  EXPECT_FALSE(scope->GetFrequencyLabel(4)->used) << "a frequency another label holds";
  EXPECT_EQ(scope->GetFrequencyLabel(3)->colour, 0xFFu) << "-1 keeps the red of a new label";
  EXPECT_EQ(scope->GetFrequencyLabel(16), nullptr);
}

TEST_F(WaterfallWindow, RightDragAlongTheAxisSelectsInvertedAndReportsTheOrderedRange) {
  SetColumnFrequencies();
  const int y = AxisTop() + 4, x10 = PlotLeft() + 200, x5 = PlotLeft() + 100;
  // Read before the press, because the inverted band is checked against these colours.
  const COLORREF before = Pixel(PlotLeft() + 150, y), beside = Pixel(PlotLeft() + 90, y);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, x10, y);
  EXPECT_EQ(scope->GetSelectionAnchor(), 10000000);
  Send(WM_MOUSEMOVE, MK_RBUTTON, x5, y);
  EXPECT_EQ(scope->GetSelectionEnd(), 5000000);
  Paint();
  // XOR with 0xFFFFFF flips the three colour bytes and leaves the top byte of the COLORREF at 0.
  EXPECT_EQ(Pixel(PlotLeft() + 150, y), before ^ 0xFFFFFFu) << "the band is inverted";
  EXPECT_EQ(Pixel(PlotLeft() + 90, y), beside) << "outside it nothing changes";
  Send(WM_RBUTTONUP, 0, x5, y);
  ASSERT_EQ(events.ranges.size(), 1u);
  // The drag went from 10 MHz down to 5 MHz, yet the range is reported with its low end first.
  EXPECT_EQ(events.ranges[0], std::make_pair(int64_t{5000000}, int64_t{10000000}));
  EXPECT_TRUE(events.frequencies.empty()) << "no tuning from the band";
}

TEST_F(WaterfallWindow, AfterARangeZoomTheColumnUnderThePointerReportsItsNewFrequency) {
  SetColumnFrequencies();
  // Takes the place of Events::Range, so events.ranges stays empty in this test. It changes zoom
  // and scroll position from inside the control's own callback, while the release of the button is
  // still being handled.
  struct Zoomer {
    TmyScope3D* scope;
    void OnRange(TmyControl*, int64_t low, int64_t high) {
      scope->SetZoom(2.0f);
      scope->ScrollToFrequency(low + (high - low) / 2);
    }
  } zoomer{scope};
  scope->OnRangeSelect.Bind(&Zoomer::OnRange, &zoomer);
  const int y = AxisTop() + 4, a = PlotLeft() + 100, b = PlotLeft() + 200;
  Send(WM_RBUTTONDOWN, MK_RBUTTON, a, y);
  Send(WM_MOUSEMOVE, MK_RBUTTON, b, y);
  // Kept before the release, because the zoom gives the same column another frequency.
  const int64_t before = scope->GetSelectionEnd();  // the column's frequency before the zoom
  Send(WM_RBUTTONUP, 0, b, y);
  ASSERT_EQ(events.frequencies.size(), 1u) << "reported without a move";
  EXPECT_NE(events.frequencies[0], before);
  EXPECT_EQ(events.keys[0], 0u) << "no click";
  // What a move over the plot reports for that column now.
  Send(WM_MOUSEMOVE, 0, b + 1, PlotTop() + 20);
  Send(WM_MOUSEMOVE, 0, b, PlotTop() + 20);
  EXPECT_EQ(events.frequencies.back(), events.frequencies[0]);
}

TEST_F(WaterfallWindow, ARightClickWithoutMovementClearsItsAnchorSoTrackingGoesOn) {
  SetColumnFrequencies();
  const int y = AxisTop() + 4;
  Send(WM_RBUTTONDOWN, MK_RBUTTON, PlotLeft() + 120, y);
  Send(WM_RBUTTONUP, 0, PlotLeft() + 120, y);
  EXPECT_TRUE(events.ranges.empty());
  // A frequency below the low end of the range stands for "no anchor". The same convention marks a
  // missing selection end further down.
  EXPECT_LT(scope->GetSelectionAnchor(), scope->GetLowFrequency());
  Send(WM_MOUSEMOVE, 0, PlotLeft() + 60, PlotTop() + 20);
  ASSERT_EQ(events.frequencies.size(), 1u);
  EXPECT_EQ(events.frequencies[0], 60 * 50000);

  // A right drag that starts over the plot selects nothing in the band.
  Send(WM_RBUTTONDOWN, MK_RBUTTON, PlotLeft() + 70, PlotTop() + 20);
  EXPECT_EQ(events.keys.back(), static_cast<uint32_t>(MK_RBUTTON)) << "a right press over the plot reports";
  Send(WM_MOUSEMOVE, MK_RBUTTON, PlotLeft() + 90, y);
  EXPECT_LT(scope->GetSelectionEnd(), scope->GetLowFrequency()) << "no end without an anchor";
  Send(WM_RBUTTONUP, 0, PlotLeft() + 90, y);
  EXPECT_TRUE(events.ranges.empty());
}

TEST_F(WaterfallWindow, FrequencyTrackingFiresOnNewColumnsAndOnceMoreForALeftClick) {
  SetColumnFrequencies();
  const int y = PlotTop() + 30;
  Send(WM_MOUSEMOVE, 0, PlotLeft() + 40, y);
  // Same column, another row: no report.
  Send(WM_MOUSEMOVE, 0, PlotLeft() + 40, y + 5);
  // Column 0 is not reported either, so only 40 and 41 are expected.
  Send(WM_MOUSEMOVE, 0, PlotLeft() + 0, y);
  Send(WM_MOUSEMOVE, 0, PlotLeft() + 41, y);
  EXPECT_EQ(events.frequencies, (std::vector<int64_t>{40 * 50000, 41 * 50000}));
  // The column is still 41, so the third report can only come from the click. It carries the left
  // button, which tells tuning from mere tracking.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, PlotLeft() + 41, y);
  Send(WM_LBUTTONUP, 0, PlotLeft() + 41, y);
  ASSERT_EQ(events.frequencies.size(), 3u);
  EXPECT_EQ(events.keys.back(), static_cast<uint32_t>(MK_LBUTTON));

  // With the mouse-row line on, tracking starts just below the title strip,
  // as without it, and the row is drawn at the next paint.
  scope->ShowMouseRowLine(1);
  Send(WM_MOUSEMOVE, 0, PlotLeft() + 50, PlotTop());
  ASSERT_EQ(events.frequencies.size(), 4u);
  Send(WM_MOUSEMOVE, 0, PlotLeft() + 51, PlotTop() + 40);
  Paint();
  EXPECT_EQ(scope->GetMouseRow(), PlotTop() + 40);
  EXPECT_EQ(Pixel(PlotLeft() + 5, PlotTop() + 40), RGB(0xF0, 0x3E, 0x3E)) << "the mouse-row line";
}

TEST_F(WaterfallWindow, PanelSlidesFifteenPixelsPerTickReversesAndClosesBehindTheBar) {
  const int hidden = scope->GetSlideOffset();
  // The offset is negative while the panel is hidden and 0 when it is fully open. More than 30
  // pixels are needed so that two ticks of 15 leave the panel still on its way and the next click
  // reverses a movement.
  ASSERT_LT(hidden, -30);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 3, 60);
  EXPECT_TRUE(scope->IsPanelOpen());
  ASSERT_NE(gRunningTimer, 0);
  Tick();
  EXPECT_EQ(scope->GetSlideOffset(), hidden + 15);
  Tick();
  EXPECT_EQ(scope->GetSlideOffset(), hidden + 30);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 3, 60);  // a click during the movement reverses it
  Tick();
  EXPECT_EQ(scope->GetSlideOffset(), hidden + 15);
  for (int i = 0; i < 5 && gRunningTimer; ++i) Tick();
  EXPECT_EQ(gRunningTimer, 0) << "closed: the timer stops";
  EXPECT_FALSE(scope->IsPanelOpen());
  EXPECT_EQ(scope->GetSlideOffset(), hidden);

  OpenPanel();
  EXPECT_TRUE(scope->IsPanelOpen());
  EXPECT_EQ(scope->GetSlideOffset(), 0);
  Paint();
  const TmyColorMapHandle* top = scope->GetColorMapHandle(kHandleTop);
  const RECT& box = top->labelRect;
  EXPECT_EQ(Pixel(box.right - 2, (box.top + box.bottom) / 2), kText) << "the Top flag in the text colour";
}

TEST_F(WaterfallWindow, HandlesPushEachOtherAndKeepTheirLimits) {
  OpenPanel();
  const TmyColorMapHandle* top = scope->GetColorMapHandle(kHandleTop);
  const TmyColorMapHandle* bottom = scope->GetColorMapHandle(kHandleBottom);
  // Moves to the handle without a button first, since a press takes hold of the handle being
  // hovered over. A failed ASSERT leaves only this lambda, not the test.
  auto drag = [&](const TmyColorMapHandle* h, int toY) {
    const int x = h->labelRect.left + 2;
    Send(WM_MOUSEMOVE, 0, x, h->y);
    ASSERT_EQ(scope->GetHoveredHandle(), static_cast<int>(h - scope->GetColorMapHandle(0)));
    // Copied because h points at the control's live handle, whose y changes during the drag.
    const int fromY = h->y;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, x, fromY);
    Send(WM_MOUSEMOVE, MK_LBUTTON, x, toY);
    Send(WM_LBUTTONUP, 0, x, toY);
  };
  drag(top, 5000);  // far below the bar
  EXPECT_EQ(scope->GetTopLevel(), 1) << "Top never goes below 1";
  EXPECT_EQ(scope->GetBottomLevel(), 0) << "Bottom pushed to one below";
  drag(bottom, -5000);
  EXPECT_EQ(scope->GetBottomLevel(), 254) << "Bottom never above 254";
  EXPECT_EQ(scope->GetTopLevel(), 255) << "Top pushed to one above";
  EXPECT_EQ(scope->GetGravityLevel(), 254) << "Gravity pushed along";

  // Starts afresh from known levels with the curve off, since the drags above left the handles at
  // their limits.
  scope->SetColorMapping(200, 50, 127, 0);
  uint32_t before[256];
  // GetColorTable returns a pointer to the control's table, so the entries must be copied to have
  // something to compare with.
  std::memcpy(before, scope->GetColorTable(), sizeof before);
  drag(scope->GetColorMapHandle(kHandleGravity), scope->GetColorMapHandle(kHandleGravity)->y - 10);
  EXPECT_NE(scope->GetGravityLevel(), 127);
  EXPECT_EQ(std::memcmp(before, scope->GetColorTable(), sizeof before), 0) << "Gravity alone with the curve off";

  // A left release inside the curve box toggles the curve, wherever the press was.
  const RECT* box = scope->GetCurveBox();
  // A point away from the handles, so that the press takes hold of none and only the place of the
  // release counts.
  Send(WM_MOUSEMOVE, 0, 200, 100);
  ASSERT_EQ(scope->GetHoveredHandle(), -1);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 200, 100);
  Send(WM_LBUTTONUP, 0, (box->left + box->right) / 2, (box->top + box->bottom) / 2);
  EXPECT_EQ(scope->GetCurve(), 1);
}

TEST_F(WaterfallWindow, ColourMappingIsClampedAndStored) {
  scope->SetColorMapping(0, 255, 90, 1);
  EXPECT_EQ(scope->GetTopLevel(), 1);
  EXPECT_EQ(scope->GetBottomLevel(), 0);
  // Top wins when the two cross: Bottom is brought to 10 - 1 = 9. Gravity keeps its 90 although
  // that lies outside 9..10.
  scope->SetColorMapping(10, 200, 90, 0);
  EXPECT_EQ(scope->GetBottomLevel(), 9);
  EXPECT_EQ(scope->GetGravityLevel(), 90);
}

TEST_F(WaterfallWindow, FrequencyRangeSetsTheWindowInsideTheLine) {
  // An empty range is widened to 1 Hz, and a data span of 0 takes the width of the range. The
  // window then fills the line, and its position is the neutral 0.5.
  scope->SetFrequencyRange(100, 100, 0, 0);
  EXPECT_EQ(scope->GetHighFrequency(), 101);
  EXPECT_EQ(scope->GetDataSpan(), 1u);
  EXPECT_DOUBLE_EQ(scope->GetWindowPosition(), 0.5);
  // The line is 2 MHz wide around 9 MHz, so it covers 8 to 10 MHz, and the window of 9 to 10 MHz
  // takes its upper half: (9 - 8) / (2 - 1) = 1.
  scope->SetFrequencyRange(9000000, 10000000, 2000000, 9000000);
  EXPECT_DOUBLE_EQ(scope->GetWindowPosition(), 1.0) << "the window's right edge at the line's";
  // Below the range, so it is clamped to the low end.
  scope->SetCursorFrequency(5);
  EXPECT_EQ(scope->GetCursorFrequency(), 9000000);
}

TEST_F(WaterfallWindow, ScrollingBackRendersOnlyTheExposedRowsAndMatchesAFullRender) {
  scope->SetHistorySize(128, 800);
  AddRandomLines(700, 5);
  Paint();
  Tmy_ScrollBar* bar = scope->GetScrollBar(true);
  // A mark in a row that only moves: scrolling back 30 lines carries it 30
  // rows down instead of rendering that row again.
  TmyBitmap8* plot = scope->GetPlot();
  // Written straight into the plot and not into the history, so rendering the row again would wipe
  // it out. Finding it in row 10 + 30 = 40 proves that the row was moved.
  plot->GetScanLine(10)[3] = 0xAB;
  // Goes back by 30, forward by 18, back by 28 and forward by 40, so rows are exposed at both
  // edges of the plot.
  for (int64_t position : {30, 12, 40, 0}) {
    bar->SetPosition(position);
    ASSERT_TRUE(scope->IsPlotValid());
    if (position == 30) {
      EXPECT_EQ(plot->GetScanLine(40)[3], 0xAB) << "moved, not rendered";
      // The mark must go before the bytes are compared. Any value other than the mark would do
      // here; the paints below put the right one in its place.
      plot->GetScanLine(40)[3] = scope->GetHistory()->GetScanLine(0)[0];  // leave no trace for the comparison
      scope->Freeze();
      Paint();
      const uint8_t rendered = scope->GetPlot()->GetScanLine(40)[3];
      scope->Unfreeze();
      Paint();
      plot = scope->GetPlot();
      ASSERT_EQ(plot->GetScanLine(40)[3], rendered);
    }
    const std::vector<uint8_t> scrolled = PlotBytes();
    // A paint after Freeze renders the whole plot anew, which gives the reference for the picture
    // put together by scrolling.
    scope->Freeze();  // the same lines, rendered in full
    Paint();
    EXPECT_EQ(PlotBytes(), scrolled) << "position " << position;
    scope->Unfreeze();
    Paint();
  }
  // A jump by a whole view or more moves nothing and renders in full next.
  bar->SetPosition(PlotHeight() + 5);
  EXPECT_FALSE(scope->IsPlotValid());
  Paint();
  const std::vector<uint8_t> jumped = PlotBytes();
  scope->Freeze();
  Paint();
  EXPECT_EQ(PlotBytes(), jumped);
  scope->Unfreeze();
}

TEST_F(WaterfallWindow, HorizontalScrollShiftsColumnsAndRendersTheExposedOnes) {
  AddRandomLines(100, 9);
  SetColumnFrequencies();
  const int64_t middle = (scope->GetVisibleLowFrequency() + scope->GetVisibleHighFrequency()) / 2;
  scope->SetZoom(4.0f);
  EXPECT_FALSE(scope->GetScrollBar(false)->IsHidden());
  Paint();
  Tmy_ScrollBar* bar = scope->GetScrollBar(false);
  EXPECT_EQ(bar->GetMax(), static_cast<int64_t>(PlotWidth() * 4));
  // The width in Hz of one column of the zoomed canvas. The centre may be off by two of them from
  // rounding.
  const int64_t pixel = (scope->GetHighFrequency() - scope->GetLowFrequency()) / (PlotWidth() * 4);
  EXPECT_NEAR((scope->GetVisibleLowFrequency() + scope->GetVisibleHighFrequency()) / 2, middle, 2 * pixel)
      << "zooming keeps the centre";
  scope->ScrollToFrequency(middle / 2);
  Paint();
  EXPECT_NEAR((scope->GetVisibleLowFrequency() + scope->GetVisibleHighFrequency()) / 2, middle / 2, 2 * pixel);
  const int64_t start = bar->GetPosition();
  for (int64_t d : {int64_t{17}, int64_t{-40}}) {
    bar->SetPosition(bar->GetPosition() + d);
    ASSERT_TRUE(scope->IsPlotValid());
    const std::vector<uint8_t> scrolled = PlotBytes();
    scope->Freeze();
    Paint();
    const std::vector<uint8_t> full = PlotBytes();
    scope->Unfreeze();
    Paint();
    // The exposed columns start their fixed-point walk afresh, so they may
    // round a level differently from a full row; nothing more.
    const int stride = scope->GetPlot()->GetStride();
    int worst = 0;
    // Stops at the plot's width, so padding bytes at the end of a stride are not compared.
    for (int row = 0; row < PlotHeight(); ++row)
      for (int x = 0; x < PlotWidth(); ++x) worst = std::max(worst, std::abs(scrolled[row * stride + x] - full[row * stride + x]));
    EXPECT_LE(worst, 1) << "scrolled by " << d;
  }
  EXPECT_NE(bar->GetPosition(), start);
  scope->SetZoom(1.0f);
  EXPECT_TRUE(scope->GetScrollBar(false)->IsHidden());
}

TEST_F(WaterfallWindow, FreezeHoldsThePictureWhileLinesArriveAndUnfreezeShowsThemAtOnce) {
  AddRandomLines(50, 3);
  Paint();
  scope->Freeze();
  Paint();
  const std::vector<uint8_t> frozen = PlotBytes();
  TmyBitmapBase* axis = scope->GetLayerBitmap(2);
  const COLORREF axisPixel = LayerPixel(axis, 1, axis->GetHeight() / 2);
  for (int k = 0; k < 20; ++k) AddFlatLine(200);
  Paint();
  EXPECT_EQ(PlotBytes(), frozen);
  EXPECT_EQ(LayerPixel(scope->GetLayerBitmap(2), 1, axis->GetHeight() / 2), axisPixel);
  scope->Unfreeze();
  Paint();
  EXPECT_EQ(scope->GetPlot()->GetScanLine(PlotHeight() - 1)[10], 200) << "the lines added meanwhile";
  // The 20 lines added while frozen fill the rows from PlotHeight() - 20 to PlotHeight() - 1; this
  // is the oldest of them.
  EXPECT_EQ(scope->GetPlot()->GetScanLine(PlotHeight() - 20)[10], 200);
}

TEST_F(WaterfallWindow, HistorySizeKeepsOrEmptiesTheLines) {
  for (int k = 0; k < 10; ++k) AddFlatLine(100 + k);
  scope->SetHistorySize(64, 300);
  EXPECT_EQ(scope->GetBitmapWidth(), 64);
  // Lines fill the history from row 0, so row 9 holds the tenth one, 100 + 9. Its neighbours in
  // the row have the same value, so halving the width leaves it unchanged.
  EXPECT_EQ(scope->GetHistory()->GetScanLine(9)[30], 109) << "same lines, resampled";
  EXPECT_EQ(scope->GetWriteRow(), 10u);
  scope->SetHistorySize(64, 20);
  EXPECT_EQ(scope->GetHistory()->GetScanLine(9)[30], 0) << "a new number of lines empties the history";
  EXPECT_EQ(scope->GetWriteRow(), 10u) << "kept while still below the lines";
  // Sizes below 1 count as 1. The write row of 10 no longer lies inside the history and goes back
  // to 0.
  scope->SetHistorySize(0, 0);
  EXPECT_EQ(scope->GetBitmapWidth(), 1);
  EXPECT_EQ(scope->GetBitmapHeight(), 1);
  EXPECT_EQ(scope->GetWriteRow(), 0u);
}

TEST_F(WaterfallWindow, MendedFaultsHoldTheirGround) {
  // A frozen copy's write row follows a smaller history.
  for (int k = 0; k < 250; ++k) AddFlatLine(50);
  scope->Freeze();
  scope->SetHistorySize(128, 40);
  EXPECT_LT(scope->GetFrozenWriteRow(), 40);
  Paint();
  TmyBitmap8* picture = scope->CreateHistoryImage();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetHeight(),
            40 + scope->GetLayerBitmap(0)->GetHeight() + scope->GetLayerBitmap(3)->GetHeight());
  // The image belongs to the caller.
  delete picture;
  scope->Unfreeze();

  // A line rate of 0 keeps the last positive one.
  scope->SetLineRate(0.0f);
  // No rate was set in this test, so this is also the rate a new control starts with.
  EXPECT_EQ(scope->GetLineRate(), 10.0f);
  Paint();

  // Before any paint the visible window is the unzoomed one.
  TmyScope3D fresh(&window, 0, 0, 100, 100, -140, 0);
  fresh.SetFrequencyRange(1000, 2000, 0, 0);
  EXPECT_EQ(fresh.GetVisibleLowFrequency(), 1000);
  EXPECT_EQ(fresh.GetVisibleHighFrequency(), 2000);
}

TEST_F(WaterfallWindow, AddLineReadsNoMoreThanItsCountAndFillsTheRestWithZero) {
  // Four levels at the very end of a readable page: reading a fifth faults.
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // Two pages in one reservation. The second becomes inaccessible, so reading even one float past
  // the four stops the test at once instead of returning stray memory.
  uint8_t* pages = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * info.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD old;
  VirtualProtect(pages + info.dwPageSize, info.dwPageSize, PAGE_NOACCESS, &old);
  float* levels = reinterpret_cast<float*>(pages + info.dwPageSize) - 4;
  // 0 dB is the top of the level range and is stored as 255, which stands out from the zeros
  // expected in the remaining columns.
  for (int i = 0; i < 4; ++i) levels[i] = 0.0f;
  scope->AddLine(levels, 4);
  const uint8_t* row = scope->GetHistory()->GetScanLine(0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(row[i], 255);
  for (int i = 4; i < scope->GetBitmapWidth(); ++i) ASSERT_EQ(row[i], 0) << i;
  VirtualFree(pages, 0, MEM_RELEASE);

  std::vector<float> many(1000, -140.0f + 140.0f * 100.0f / 255.0f);
  scope->AddLine(many.data(), 1000);
  EXPECT_EQ(scope->GetHistory()->GetScanLine(1)[127], 100) << "more levels than columns: the columns";
}

namespace {

// Hands spectra from the buffer's callback to the control. The count is atomic because the test
// thread reads it.
struct TFeeder : TmyBufferCallback {
  ~TFeeder() { CloseHandle(arrived); }
  TmyScope3D* scope = nullptr;
  std::atomic<int> lines{0};
  HANDLE arrived = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // a line went in since the last wait
  void OnSpectrumReady(TmySpectrumBuffer*, float* spectrum, uint32_t count) override {
    scope->AddLine(spectrum, count);
    ++lines;
    // The event resets itself, so one signal ends one wait. 60 waits that succeed therefore need
    // at least 60 lines, the number checked at the end.
    SetEvent(arrived);
  }
};

}  // namespace

TEST_F(WaterfallWindow, LinesFromASpectrumBufferMeetEveryGuiOperationWithoutDeadlock) {
  TmySpectrumBuffer buffer(1024, 48000, 2, 2, 50, 0);
  TFeeder feeder;
  feeder.scope = scope;
  buffer.SetCallback(&feeder);
  const uint32_t bins = buffer.GetBinCount();
  ASSERT_GT(bins, 0u);
  std::atomic<bool> stop{false};
  // Feeds without pause until stop is set. The levels, -140 to 255 x 0.5 - 140 = -12.5 dB, stay
  // inside the range.
  std::thread producer([&] {
    std::vector<float> spectrum(bins);
    unsigned seed = 1;
    while (!stop) {
      for (auto& v : spectrum) v = -140.0f + static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 24) * 0.5f;
      buffer.AddSpectrum(spectrum.data(), bins);
    }
  });
  uint32_t palette[256];
  // Every round meets a line that went in after the round before: a line
  // that waits on the window while the window waits on it never arrives,
  // and the wait's bound (minutes, where a line takes microseconds) is
  // what only that fault reaches.
  bool arriving = true;
  for (int round = 0; round < 60 && arriving; ++round) {
    // Every third round goes back to zoom 1 and the others use 2 to 6, so the horizontal bar keeps
    // appearing and vanishing.
    scope->SetZoom(round % 3 == 0 ? 1.0f : 2.0f + round % 5);
    scope->GetScrollBar(false)->SetPosition(round * 7);
    scope->GetScrollBar(true)->SetPosition(round % 11);
    if (round % 4 == 0) scope->Resize(400 - round % 3 * 40, 240 - round % 2 * 30);
    // Of every five rounds the first two are painted frozen and the other three live. The history
    // sizes below change every seventh round and so meet both states.
    if (round % 5 == 0) scope->Freeze();
    if (round % 5 == 2) scope->Unfreeze();
    if (round % 7 == 0) scope->SetHistorySize(64 + round, 100 + round * 3);
    for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>((i + round) % 256) * 0x10101u;
    scope->SetPalette(palette);
    scope->SetColorMapping(static_cast<uint8_t>(200 + round % 50), static_cast<uint8_t>(round % 50), 100, round % 2);
    scope->SetLevelRange(static_cast<int16_t>(-140 + round % 10), 0);
    Paint();
    arriving = WaitForSingleObject(feeder.arrived, 120000) == WAIT_OBJECT_0;
    // Not an ASSERT: leaving the test here would destroy a std::thread that has not been joined,
    // which ends the whole process. The flag ends the loop and lets the join below run.
    EXPECT_TRUE(arriving) << "no line arrived after round " << round;
  }
  stop = true;
  producer.join();
  EXPECT_GE(feeder.lines.load(), 60) << "lines kept arriving";
}

TEST_F(WaterfallWindow, LevelBarLabelsStepByTwentyWhenTheScaleHasRoomForSix) {
  // -130..0 on a scale of 8 text heights: 130, 65, 26 and 13 intervals are
  // too tight, 6 fit, so the labels (and their ticks) stand every 20 dB.
  const int th = scope->GetTextHeight();
  // The stripe is the control's height less 2 * th + 3, so this height leaves exactly 8 text
  // heights for the scale.
  TmyScope3D bar(&window, 0, 0, 200, 8 * th + 2 * th + 3, -130, 0);
  bar.SetBorderStyle(0);
  bar.SetHistorySize(64, 100);
  TmyBitmap32 picture(200, 8 * th + 2 * th + 3);
  bar.WMPaint(picture.GetDC());
  TmyBitmapBase* layer = bar.GetLayerBitmap(1);
  const int g = 8 * th, lw = bar.GetLevelBarWidth() - 12;
  auto tickAt = [&](int level) {
    // Level -130 stands in the stripe's last row and higher levels above it: with th = 13 and g =
    // 104, -110 is 20 x 104 / 130 = 16 rows further up.
    const int y = th + g - (level + 130) * g / 130 - 1;
    return LayerPixel(layer, lw + 2, y) == RGB(255, 255, 0);
  };
  // The steps count from the low end, so the labels read -130, -110 and so on to -10. Multiples of
  // 20 such as -120 carry none.
  for (int level = -130; level <= 0; level += 20) EXPECT_TRUE(tickAt(level)) << level;
  for (int level : {-120, -100, -60}) EXPECT_FALSE(tickAt(level)) << level;
}

TEST_F(WaterfallWindow, OverlayFadesInFiveStepsAPaintUnderTheMouseAndBackOutside) {
  TmyBitmap32 badge(20, 10);
  scope->SetOverlayBitmap(&badge, 4, 4, 100, 120, 0);
  gCursor = {10, PlotTop() + 8};  // the window sits at the screen's origin
  // From 100 to 120 takes four steps of five; the paints beyond that show that the alpha stops at
  // its maximum. Three steps lead from 115 back to 100 below.
  for (int i = 0; i < 6; ++i) Paint();
  EXPECT_EQ(scope->GetOverlayAlpha(), 120) << "up to its maximum";
  gCursor = {300, 200};
  Paint();
  EXPECT_EQ(scope->GetOverlayAlpha(), 115);
  for (int i = 0; i < 6; ++i) Paint();
  EXPECT_EQ(scope->GetOverlayAlpha(), 100) << "down to its minimum";
  // The badge is a local and goes before the fixture deletes the control, so the control must let
  // go of it here.
  scope->SetOverlayBitmap(nullptr, 0, 0, 0, 0, 0);
}
