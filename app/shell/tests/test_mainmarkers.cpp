// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The wide-band view's cursor and markers: snapping by modifier keys, clicks
// on both scopes (tune, marker menu and the button release posted before
// it), the cursor readout's bin, the marker menu's items and states, its
// commands with the marker reference, the marker levels of message 32 and
// the nearest-peak search at both ends of the spectrum; the labels drawn on
// the spectrum as soon as they change.
#include <gtest/gtest.h>

#include "mainmarkers.h"
#include "myfloatedit.h"
#include "myscrollbar.h"
#include "mytabcontrol.h"
#include "myformat.h"
#include "mybutton.h"
#include "viewfixture.h"

namespace {

constexpr int64_t kOffset = 1000000;  // the display offset of these tests

class MarkerTest : public TViewFixture {
protected:
  void SetUp() override { Open("hxmark"); }
  TmyScopeLabel* Label(unsigned slot) { return window->GetHFScope()->GetFrequencyLabel(slot); }
  TmyScopeLabel* Twin(unsigned slot) { return window->GetHFWaterfall()->GetFrequencyLabel(slot); }
  // A right click at the plot's column, the menu answered with the item
  // whose text begins with pick.
  void RightClick(int column, const std::string& pick) {
    gMenuAnswer.pick = pick;
    const POINT p = PlotPoint(column);
    PutCursor(p);
    Mouse(WM_RBUTTONDOWN, MK_RBUTTON, p);
    Mouse(WM_RBUTTONUP, 0, p);
  }
  // The frequency a left click at the column tunes to.
  int64_t LeftClick(int column) {
    const POINT p = PlotPoint(column);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, p);
    Mouse(WM_LBUTTONUP, 0, p);
    return window->tunes.empty() ? -1 : window->tunes.back();
  }
  std::string Text2(unsigned slot) { return Label(slot)->text2.GetText(); }
};

TEST_F(MarkerTest, ModifierKeysSnapTheFrequencyFirstTo100HzThenTo1kHz) {
  struct Case {
    bool ctrl, shift;
    int64_t in, out;
  } cases[] = {
      {false, false, 12345449, 12345449},
      {true, false, 12345449, 12345400},
      {true, false, 12345450, 12345500},
      {false, true, 12345449, 12345000},
      {false, true, 12345500, 12346000},
      // 12 345 450 goes to 12 345 500 first, which rounds up to 12 346 000.
      {true, true, 12345450, 12346000},
      {false, true, 12345450, 12345000},
  };
  for (const Case& c : cases) {
    input.keys.clear();
    if (c.ctrl) input.PressKey(VK_CONTROL);
    if (c.shift) input.PressKey(VK_SHIFT);
    window->tunes.clear();
    window->OnScopeCursor(window->GetHFScope(), c.in, 1);
    ASSERT_EQ(window->tunes.size(), 1u);
    EXPECT_EQ(window->tunes[0], c.out) << c.in << " ctrl " << c.ctrl << " shift " << c.shift;
    EXPECT_EQ(window->GetHFScope()->GetCursorFrequency(), c.out);
    EXPECT_EQ(window->GetHFWaterfall()->GetCursorFrequency(), c.out) << "both scopes show the cursor";
  }
}

TEST_F(MarkerTest, ClicksOnEitherScopeTuneOrOpenTheMenuAfterPostingTheButtonRelease) {
  TmyScopeZoomed* scope = window->GetHFScope();
  ASSERT_GT(scope->GetPlotWidth(), 100);
  const int64_t tuned = LeftClick(200);
  ASSERT_EQ(window->tunes.size(), 1u) << "a left click tunes once";
  EXPECT_GE(tuned, scope->GetVisibleLow());
  EXPECT_LE(tuned, scope->GetVisibleHigh());
  EXPECT_EQ(gMenuAnswer.tracked, 0);

  MSG stale;
  while (PeekMessageA(&stale, window->GetHandle(), WM_RBUTTONUP, WM_RBUTTONUP, PM_REMOVE)) {
  }
  const POINT p = PlotPoint(300);
  PutCursor({p.x + 7, p.y + 3});
  gMenuAnswer.pick = "";
  Mouse(WM_RBUTTONDOWN, MK_RBUTTON, p);
  EXPECT_EQ(gMenuAnswer.tracked, 1);
  EXPECT_EQ(gMenuAnswer.at.x, input.cursor.x) << "tracked at the cursor";
  EXPECT_EQ(gMenuAnswer.at.y, input.cursor.y);
  MSG posted;
  ASSERT_TRUE(PeekMessageA(&posted, window->GetHandle(), WM_RBUTTONUP, WM_RBUTTONUP, PM_REMOVE))
      << "message 517 waits in the window's queue";
  EXPECT_EQ(posted.message, 517u);
  EXPECT_EQ(static_cast<int16_t>(LOWORD(posted.lParam)), p.x + 7) << "in the window's client coordinates";
  EXPECT_EQ(static_cast<int16_t>(HIWORD(posted.lParam)), p.y + 3);
  Mouse(WM_RBUTTONUP, 0, p);
  EXPECT_EQ(window->tunes.size(), 1u) << "a right click does not tune";

  // The waterfall's right button opens the same menu.
  window->GetHFTabs()->SetActiveTab(1, 0);
  TmyScope3D* waterfall = window->GetHFWaterfall();
  // The waterfall tracks the mouse once it has painted its scales.
  TmyBitmapDD scratch(waterfall->GetBoundsWidth(), waterfall->GetBoundsHeight());
  waterfall->DoPaint(scratch.GetDC());
  const POINT w = ClientPoint(waterfall, waterfall->GetBoundsWidth() / 2, waterfall->GetBoundsHeight() / 2);
  Mouse(WM_RBUTTONDOWN, MK_RBUTTON, w);
  Mouse(WM_RBUTTONUP, 0, w);
  EXPECT_EQ(gMenuAnswer.tracked, 2);
  ASSERT_FALSE(gMenuAnswer.texts.empty());
  EXPECT_EQ(gMenuAnswer.texts[0], "Tune to nearest peak");
}

TEST_F(MarkerTest, TheReadoutTakesTheBinUnderTheCursorClampedToTheShownBins) {
  window->GetData()->DisplayOffset = kOffset;
  window->SetupIFSpectrum(nullptr);
  ASSERT_EQ(window->GetShownBinCount(), 327u);
  Commit([](uint32_t i) { return -static_cast<float>(i); });
  Commit([](uint32_t i) { return -static_cast<float>(i) - 10.0f; });
  struct Case {
    int avg;  // tenths of a second
    int64_t f, cursor;
    float level;
  } cases[] = {
      {0, kOffset + 16000000, kOffset + 16000000, -174.0f},  // bin 164 of the latest frame
      {0, kOffset - 500000, kOffset - 500000, -10.0f},        // left of the range: bin 0, not a wrapped index
      {0, kOffset + 32000000, kOffset + 32000000, -336.0f},   // bin 327 rounds in, clamped to 326
      {0, kOffset + 45000000, kOffset + 45000000, -336.0f},
      {1, kOffset + 16000000, kOffset + 16000000, -169.0f},   // the average of the two frames
  };
  for (const Case& c : cases) {
    window->GetSpectrumAverage()->Tmy_IntEdit::SetValue(c.avg);
    window->GetIFAverage()->ComputeAverage();
    window->OnScopeCursor(window->GetHFScope(), c.f, 0);
    EXPECT_EQ(window->GetHFScope()->GetCursorFrequency(), c.cursor);
    EXPECT_FLOAT_EQ(window->GetHFScope()->GetCursorLevel(), c.level) << c.f << " avg " << c.avg;
  }
  EXPECT_TRUE(window->tunes.empty()) << "readouts never tune";
  EXPECT_EQ(gMenuAnswer.tracked, 0);
}

TEST_F(MarkerTest, TheMenuBuilderGraysWhatCannotBeDone) {
  auto menuAt = [&](int64_t f) { return std::unique_ptr<TK418MarkerMenu>(window->BuildMarkerMenu(f)); };
  {
    auto menu = menuAt(7000000);
    TmyMenu* m = menu->GetPopup()->GetMenu();
    ASSERT_EQ(m->GetItemCount(), 7);
    const char* texts[] = {"Tune to nearest peak", "Place marker at 7 MHz", "Set marker reference to",
                           "Cancel marker reference", "Remove marker at ", "Tune to marker at ", "Clear all markers"};
    const UINT grayed[] = {0, 0, 3, 3, 3, 3, 3};
    for (int i = 0; i < 7; ++i) {
      EXPECT_STREQ(m->GetItemAt(i).GetText().GetText(), texts[i]) << i;
      EXPECT_EQ(m->GetItemAt(i).GetState() & 3, grayed[i]) << texts[i] << ": nothing to remove, tune to or refer to";
    }
    EXPECT_EQ(menu->GetNearestSlot(), -1);
    EXPECT_EQ(menu->GetFreeSlot(), 0u);
  }

  // Two markers equally near 10 MHz: the first slot wins.
  window->PlaceMarker(9000000);
  window->PlaceMarker(11000000);
  window->PlaceMarker(20000000);
  window->SetMarkerReference(2);
  {
    auto menu = menuAt(10000000);
    EXPECT_EQ(menu->GetNearestSlot(), 0);
    EXPECT_STREQ(menu->remove.GetText().GetText(), "Remove marker at 9 MHz");
    EXPECT_STREQ(menu->tuneToMarker.GetText().GetText(), "Tune to marker at 9 MHz");
    EXPECT_EQ(menu->cancelReference.GetState() & 3, 0u) << "there is a reference to cancel";
    EXPECT_EQ(menu->referenceMenu.GetState() & 3, 0u);
    ASSERT_EQ(menu->GetReferenceCount(), 3u);
    const char* items[] = {"9 MHz", "11 MHz", "20 MHz"};
    for (unsigned k = 0; k < 3; ++k) {
      EXPECT_STREQ(menu->referenceItems[k].GetText().GetText(), items[k]);
      EXPECT_EQ((menu->referenceItems[k].GetState() & 8) != 0, k == 2) << "the reference carries the check mark";
    }
    EXPECT_EQ(menu->referenceMenu.GetSubMenu().GetItemCount(), 3);
  }

  // All 16 slots in use: nothing more can be placed.
  for (int i = 3; i < 16; ++i) window->PlaceMarker(25000000 + i * 100000);
  window->PlaceMarker(31000000);
  int used = 0;
  for (unsigned i = 0; i < kScopeLabelCount; ++i) used += Label(i)->used ? 1 : 0;
  EXPECT_EQ(used, 16);
  auto full = menuAt(31000000);
  EXPECT_EQ(full->GetFreeSlot(), kScopeLabelCount);
  EXPECT_EQ(full->place.GetState() & 3, 3u);
  EXPECT_EQ(full->GetReferenceCount(), 16u);
}

TEST_F(MarkerTest, MenuCommandsPlaceReferToRemoveAndClearTheLabelPairs) {
  ASSERT_GT(window->GetHFScope()->GetPlotWidth(), 750);
  const int64_t a = LeftClick(100), b = LeftClick(400), c = LeftClick(700);
  ASSERT_LT(a, b);
  ASSERT_LT(b, c);
  const std::string place = "Place marker at ";
  RightClick(100, place);
  RightClick(400, place);
  ASSERT_TRUE(Label(0)->used && Label(1)->used);
  EXPECT_EQ(Label(0)->frequency, a);
  EXPECT_EQ(Label(1)->frequency, b);
  EXPECT_STREQ(Label(0)->text.GetText(), "X dBm");
  EXPECT_EQ(Text2(0), FrequencyToStr(a, true, -1).GetText());
  EXPECT_EQ(Label(0)->colour, window->GetData()->DisplayColors.HFLabels);
  EXPECT_EQ(Twin(1)->frequency, b) << "the waterfall holds the same pair";
  EXPECT_STREQ(Twin(1)->text2.GetText(), Text2(1).c_str());

  // Reference: the second marker.
  RightClick(400, FrequencyToStr(b, true, -1).GetText());
  EXPECT_EQ(window->GetData()->HFLabelReference, static_cast<uint64_t>(b));
  EXPECT_EQ(Text2(1), "R " + std::string(FrequencyToStr(b, true, -1).GetText()));
  EXPECT_EQ(Text2(0), std::string(FrequencyToStr(a, true, -1).GetText()) + " (" + FrequencyToStr(a - b, true, -1).GetText() + ")")
      << "below the reference: no plus sign";
  RightClick(700, place);
  EXPECT_EQ(Text2(2), std::string(FrequencyToStr(c, true, -1).GetText()) + " (+" + FrequencyToStr(c - b, true, -1).GetText() + ")");
  EXPECT_STREQ(Twin(2)->text2.GetText(), Text2(2).c_str());

  // Clear all keeps the reference for markers placed afterwards.
  RightClick(700, "Clear all markers");
  for (unsigned i = 0; i < kScopeLabelCount; ++i) EXPECT_FALSE(Label(i)->used || Twin(i)->used) << i;
  EXPECT_EQ(window->GetData()->HFLabelReference, static_cast<uint64_t>(b));
  RightClick(100, place);
  EXPECT_EQ(Text2(0), std::string(FrequencyToStr(a, true, -1).GetText()) + " (" + FrequencyToStr(a - b, true, -1).GetText() + ")");
  RightClick(100, "Cancel marker reference");
  EXPECT_EQ(window->GetData()->HFLabelReference, kNoMarkerReference);
  EXPECT_EQ(Text2(0), FrequencyToStr(a, true, -1).GetText());

  // Removing the reference marker cancels the reference.
  RightClick(400, place);
  RightClick(700, place);
  RightClick(400, FrequencyToStr(b, true, -1).GetText());
  RightClick(400, "Remove marker at ");
  EXPECT_FALSE(Label(1)->used || Twin(1)->used) << "the nearest marker went";
  EXPECT_EQ(window->GetData()->HFLabelReference, kNoMarkerReference);
  EXPECT_EQ(Text2(0), FrequencyToStr(a, true, -1).GetText());
  EXPECT_EQ(Text2(2), FrequencyToStr(c, true, -1).GetText()) << "plain texts again";
  RightClick(400, place);
  EXPECT_EQ(Text2(1), FrequencyToStr(b, true, -1).GetText()) << "placed after: no distance";
  RightClick(400, "");
  EXPECT_EQ(gMenuAnswer.texts[3], "Cancel marker reference");
  std::unique_ptr<TK418MarkerMenu> menu(window->BuildMarkerMenu(b));
  EXPECT_EQ(menu->cancelReference.GetState() & 3, 3u);

  // Tune to marker: the nearest one's frequency.
  window->tunes.clear();
  RightClick(650, "Tune to marker at ");
  ASSERT_EQ(window->tunes.size(), 1u);
  EXPECT_EQ(window->tunes[0], c);
}

TEST_F(MarkerTest, Message32WritesTheMeasuredLevelIntoEveryLabelInItsBin) {
  window->GetData()->DisplayOffset = kOffset;
  window->SetupIFSpectrum(nullptr);
  window->PlaceMarker(kOffset + 25000000);  // bin 256 of 512
  window->PlaceMarker(kOffset - 500000);    // left of the display offset: no bin
  window->PlaceMarker(kOffset + 50000000);  // bin 512: past the last one
  window->GetSpectrumAverage()->Tmy_IntEdit::SetValue(1);
  Commit([](uint32_t i) { return -static_cast<float>(i) / 2.0f; });
  Commit([](uint32_t i) { return -static_cast<float>(i) / 2.0f - 1.0f; });
  window->OnIFRedraw();
  EXPECT_STREQ(Label(0)->text.GetText(), "-128 dBm") << "the average -128.5 truncated";
  EXPECT_STREQ(Twin(0)->text.GetText(), "-128 dBm");
  EXPECT_STREQ(Label(1)->text.GetText(), "X dBm");
  EXPECT_STREQ(Label(2)->text.GetText(), "X dBm");
  EXPECT_EQ(Text2(0), FrequencyToStr(kOffset + 25000000, true, -1).GetText()) << "the frequency text stays";
}

TEST_F(MarkerTest, MarkersAppearAndGoOnTheSpectrumWithoutWaitingForASpectrum) {
  TmyScopeZoomed* scope = window->GetHFScope();
  const COLORREF colour = window->GetData()->DisplayColors.HFLabels;
  const int64_t f = scope->GetVisibleLow() + (scope->GetVisibleHigh() - scope->GetVisibleLow()) / 3;
  window->OnScopeCursor(scope, f + 3000000, 0);  // the readout line elsewhere
  // A pixel of the label's line near the plot's bottom, below its texts.
  auto lineAt = [&](int dx) {
    TmyBitmapDD* layer = scope->GetTraceBitmap();
    return GetPixel(layer->GetDC(), scope->FrequencyToX(f) + dx, scope->GetPlotTop() + scope->GetPlotHeight() - 3);
  };
  ASSERT_NE(lineAt(0), colour) << "nothing there before";
  window->PlaceMarker(f);
  EXPECT_EQ(lineAt(0), colour);
  EXPECT_NE(lineAt(4), colour) << "a line, not a band";
  window->RemoveMarker(0);
  EXPECT_NE(lineAt(0), colour);
  window->PlaceMarker(f);
  window->ClearMarkers();
  EXPECT_NE(lineAt(0), colour);
}

// The peak search's window: h bins either side of the cursor's bin, from
// the scope's width and zoom, never past bin N/2 - 1.
class PeakTest : public MarkerTest {
protected:
  int64_t FrequencyOf(int64_t bin) { return bin * 100000000 / 1024 + kOffset; }
  int64_t BinOf(int64_t f) { return (f - kOffset) * 1024 / 100000000; }
  // Two committed frames: the older all at +50 dB (lying right after the
  // latest one in memory), the latest at -100 dB with the given peaks.
  void Spectrum(std::vector<std::pair<uint32_t, float>> peaks) {
    Commit([](uint32_t) { return 50.0f; });
    Commit([&](uint32_t i) {
      for (auto& p : peaks)
        if (p.first == i) return p.second;
      return -100.0f;
    });
  }
};

TEST_F(PeakTest, TheSearchStaysWithinTheWidthOfTheScopeAndTheSpectrum) {
  window->GetData()->DisplayOffset = kOffset;
  window->GetData()->Range50MHz = 1;
  window->SetupIFSpectrum(nullptr);
  TmyScopeZoomed* scope = window->GetHFScope();
  TmyScope3D* waterfall = window->GetHFWaterfall();
  TmyBitmapDD scratch(waterfall->GetBoundsWidth(), waterfall->GetBoundsHeight());
  waterfall->DoPaint(scratch.GetDC());
  const int64_t spectrumHalf = 7680 / scope->GetPlotWidth();
  const int64_t waterfallHalf = 7680 / waterfall->GetScrollBar(false)->GetPageSize();
  ASSERT_GE(spectrumHalf, 2);
  ASSERT_GE(waterfallHalf, 2);
  ASSERT_EQ(window->GetIFAverage()->GetBinCount(), 512u);

  struct Case {
    const char* what;
    TmyControl* on;
    int64_t f;
    std::vector<std::pair<uint32_t, float>> peaks;
    int64_t bin;
  } cases[] = {
      {"the edge of the spectrum scope's window", scope, FrequencyOf(200),
       {{uint32_t(200 + spectrumHalf), -20.0f}, {uint32_t(200 + spectrumHalf + 1), 0.0f}}, 200 + spectrumHalf},
      {"the lower edge", scope, FrequencyOf(200),
       {{uint32_t(200 - spectrumHalf), -20.0f}, {uint32_t(200 - spectrumHalf - 1), 0.0f}}, 200 - spectrumHalf},
      {"the first of equal maxima", scope, FrequencyOf(200), {{201, -20.0f}, {199, -20.0f}}, 199},
      {"the waterfall's window", waterfall, FrequencyOf(300),
       {{uint32_t(300 + waterfallHalf), -20.0f}, {uint32_t(300 + waterfallHalf + 1), 0.0f}}, 300 + waterfallHalf},
      {"near 0 Hz from bin 0", scope, kOffset, {{1, -30.0f}}, 1},
      {"left of the display offset", scope, kOffset - 100000, {{0, -30.0f}}, 0},
      {"near 50 MHz, never past bin 511", scope, kOffset + 50000000, {{510, -30.0f}}, 510},
  };
  for (const Case& c : cases) {
    Spectrum(c.peaks);
    EXPECT_EQ(window->FindNearestPeak(c.on, c.f), FrequencyOf(c.bin)) << c.what;
  }

  // Zoomed four times the window is a quarter as wide.
  scope->SetFrequencyZoom(4.0f);
  const int64_t zoomedHalf = 7680 / (scope->GetPlotWidth() * 4);
  Spectrum({{uint32_t(200 + zoomedHalf + 1), 0.0f}, {200, -50.0f}});
  EXPECT_EQ(window->FindNearestPeak(scope, FrequencyOf(200)), FrequencyOf(200));

  // The menu's first item tunes to the peak.
  scope->SetFrequencyZoom(1.0f);
  Spectrum({{uint32_t(BinOf(LeftClick(300)) + 1), -10.0f}});
  window->tunes.clear();
  RightClick(300, "Tune to nearest peak");
  ASSERT_EQ(window->tunes.size(), 1u);
  EXPECT_EQ(window->tunes[0], FrequencyOf(BinOf(LeftClick(300)) + 1));
}

}  // namespace
