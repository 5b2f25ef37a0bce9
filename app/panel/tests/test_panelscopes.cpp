// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The panel's scopes on real channels over the simulated receiver: the
// spans around the DDC centre, the channel, passband, notch and filter
// markers by mode, mouse tuning with Ctrl and Shift, the label menus and
// their reference, the peak search, zoom, marker drags, the resolution
// lists and the waterfall's time stamps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demodUnit.h"
#include "k418markermenu.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myintedit.h"
#include "mymenu.h"
#include "myregistry.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mysmeter.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "shared64.h"
#include "startupglobals.h"
#include "texttable.h"
#include "windowfixture.h"
#include "panelfixture.h"

namespace {

constexpr UINT kGrayed = MF_GRAYED;
// The time FixedNow hands out, whichever kind of time its argument asks for.
int64_t gNow = 0;
int64_t FixedNow(bool) { return gNow; }

// Expected texts go through the same formatter as the labels, so the label tests check how a text
// is put together and not how a number is written.
std::string Text(int64_t hz) { return FrequencyToStr(hz, true, -1).GetText(); }

class PanelScopesTest : public TPanelSimFixture {
protected:
  // The DDC buffer's newest spectrum: every bin at -100 dB but the given ones.
  void Spectrum(std::initializer_list<std::pair<uint32_t, float>> peaks) {
    // The level list is as long as the buffer has bins, and the given bins index it directly, so
    // each must be below GetBinCount().
    TmySpectrumBuffer* buffer = panel->GetDDCSpectrumBuffer();
    std::vector<float> levels(buffer->GetBinCount(), -100.0f);
    for (auto [bin, level] : peaks) levels[bin] = level;
    buffer->AddSpectrum(levels.data(), static_cast<uint32_t>(levels.size()));
  }
  void Run(bool audio, int64_t f, TmyMenuItem TK418MarkerMenu::*item) {
    // The menu is built for position f and one of its commands is run by its identifier, without
    // opening a popup. The member pointer picks the item, and the menu is destroyed when the
    // helper returns.
    std::unique_ptr<TK418MarkerMenu> menu(panel->BuildLabelMenu(audio, f));
    panel->RunLabelCommand(*menu, ((*menu).*item).GetId(), audio ? static_cast<TmyControl*>(panel->AudioScope)
                                                                 : static_cast<TmyControl*>(panel->DDCScope), audio);
  }
  std::string LabelText(unsigned slot) { return panel->DDCScope->GetFrequencyLabel(slot)->text.GetText(); }
};

// ---- Markers by mode -------------------------------------------------------

struct TModeCase {
  // Also the name of the test instance, so it may hold only letters, digits and underscores.
  const char* name;
  int modeIndex;
  // A one-sided mode has twice its bandwidth here: the marker stays centred on the channel and
  // only one half of it is meant to be seen.
  int64_t ddcWidth;     // the DDC marker
  // A hidden half is not left out but drawn in the scope's background colour.
  bool lowerHidden, upperHidden;
  // The waterfall marker covers just the received sideband, so its centre moves by half the
  // bandwidth: 2400 / 2 = 1200 down for LSB, up for USB.
  int64_t fallOffset;   // the waterfall marker's centre from the channel
  int64_t fallWidth;
  // AM has 23. LSB has 4 less, where the upper half is hidden, and USB has 1 less, where the lower
  // half is.
  int32_t passbandStyle;
};

class PanelScopeModes : public PanelScopesTest, public ::testing::WithParamInterface<TModeCase> {};

TEST_P(PanelScopeModes, ChannelAndPassbandMarkersFollowTheSideband) {
  const TModeCase& c = GetParam();
  // All modes get the same bandwidth of 2400, so differences between the cases come from the mode
  // alone.
  Place(7100000, c.modeIndex, 2400);
  const COLORREF back = static_cast<COLORREF>(panel->DDCScope->GetBackColor());
  const TK418DisplayColors& colours = data->DisplayColors;
  const TmyScopeMarker* marker = panel->DDCScope->GetMarker(0);
  // For LSB the DDC marker runs from 7097600 to 7102400 with its upper half hidden, which leaves
  // 7097600 to 7100000. The waterfall marker, centred on 7098800 with a width of 2400, covers the
  // same stretch.
  EXPECT_EQ(marker->centre, 7100000);
  EXPECT_EQ(marker->width, c.ddcWidth);
  EXPECT_EQ(marker->colourLower, c.lowerHidden ? back : colours.ActiveRXMarker);
  EXPECT_EQ(marker->colourUpper, c.upperHidden ? back : colours.ActiveRXMarker);
  EXPECT_EQ(marker->style, 2) << "the active channel's centre drags";
  EXPECT_EQ(panel->DDCScope->GetActiveMarker(), 0);
  const TmyScope3DMarker* fall = panel->Waterfall->GetMarker(0);
  EXPECT_EQ(fall->centre, 7100000 + c.fallOffset);
  EXPECT_EQ(fall->width, c.fallWidth);
  const TmyScopeMarker* passband = panel->IFScope->GetMarker(0);
  EXPECT_EQ(passband->style, c.passbandStyle);
  EXPECT_EQ(passband->width, c.ddcWidth);
  // The IF scope has a background colour of its own. Hiding a half with the DDC scope's colour
  // would leave it visible wherever the two differ.
  const COLORREF ifBack = static_cast<COLORREF>(panel->IFScope->GetBackColor());
  EXPECT_EQ(passband->colourLower, c.lowerHidden ? ifBack : colours.IFBandMarker);
  EXPECT_EQ(passband->colourUpper, c.upperHidden ? ifBack : colours.IFBandMarker);
}

// The modes cover the three forms a marker takes: only the lower side, only the upper side, and
// both.
INSTANTIATE_TEST_SUITE_P(Modes, PanelScopeModes,
                         ::testing::Values(TModeCase{"LSB", 2, 4800, false, true, -1200, 2400, 19},
                                           TModeCase{"USB", 3, 4800, true, false, 1200, 2400, 22},
                                           TModeCase{"AM", 0, 2400, false, false, 0, 2400, 23}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelScopesTest, TwoSidedModesColourTheSuppressedSidebandByTheChoice) {
  const TK418DisplayColors& k = data->DisplayColors;
  // In the choice 1 stands for the lower sideband, 2 for the upper and 3 for both. The sideband
  // that is not chosen gets the AMS colour instead of disappearing.
  struct {
    int sides;
    COLORREF ddcLower, ddcUpper, ifLower, ifUpper;
  } const cases[] = {
      {1, k.ActiveRXMarker, k.DDCAMSMarker, k.IFBandMarker, k.IFAMSMarker},
      {2, k.DDCAMSMarker, k.ActiveRXMarker, k.IFAMSMarker, k.IFBandMarker},
      {3, k.ActiveRXMarker, k.ActiveRXMarker, k.IFBandMarker, k.IFBandMarker},
  };
  for (int modeIndex : {1, 6, 7}) {  // AMS, ISB, DSB
    // These modes use both sides, so the marker is as wide as the bandwidth itself: 5000, not
    // 10000.
    TK418virtDemod* channel = Place(7100000, modeIndex, 5000);
    for (const auto& c : cases) {
      // The choice is written straight into the settings, so the markers have to be set up again
      // before they show it.
      channel->GetSettings()->SideBands = c.sides;
      SetUpScopes();
      SCOPED_TRACE(testing::Message() << "mode " << modeIndex << ", sidebands " << c.sides);
      EXPECT_EQ(panel->DDCScope->GetMarker(0)->colourLower, c.ddcLower);
      EXPECT_EQ(panel->DDCScope->GetMarker(0)->colourUpper, c.ddcUpper);
      EXPECT_EQ(panel->IFScope->GetMarker(0)->colourLower, c.ifLower);
      EXPECT_EQ(panel->IFScope->GetMarker(0)->colourUpper, c.ifUpper);
      EXPECT_EQ(panel->IFScope->GetMarker(0)->width, 5000);
      EXPECT_EQ(panel->IFScope->GetMarker(0)->style, 23);
    }
  }
}

TEST_F(PanelScopesTest, SpansNotchesFilterAndTheTunedFrequencyFollowTheChannel) {
  TK418virtDemod* channel = Place(10000000, 0, 6000);
  TK418DemodSettings* s = channel->GetSettings();
  // The first notch is on and the second off. The notch's frequency is an offset from the centre
  // of the IF view, not a frequency of its own.
  s->Notch = 1;
  s->NotchFreq = 500;
  s->NotchBW = 200;
  s->Notch2 = 0;
  TK418ModeSettings* mode = channel->GetModeSettings(-1);
  // The filter's edges 300 and 2700 become a marker with centre (300 + 2700) / 2 = 1500 and width
  // 2700 - 300 = 2400.
  mode->AudioLow = 300;
  mode->AudioHigh = 2700;
  mode->EnableAudioFilter = 1;
  SetUpScopes();
  // F is the DDC centre, B the usable bandwidth and R the sample rate. The scopes span B, while
  // the waterfall's data spans R, so the two must not be mixed up.
  const int64_t F = Ddc(), B = data->DDCBandwidths.GetValue(data->DDCType), R = Rate();
  EXPECT_EQ(panel->DDCScope->GetFrequencyLow(), F - B / 2);
  EXPECT_EQ(panel->DDCScope->GetFrequencyHigh(), F + B / 2);
  EXPECT_EQ(panel->Waterfall->GetLowFrequency(), F - B / 2);
  EXPECT_EQ(panel->Waterfall->GetHighFrequency(), F + B / 2);
  EXPECT_EQ(panel->Waterfall->GetDataSpan(), static_cast<uint64_t>(R));
  // The IF view is moved by the channel's IF shift D, and everything drawn in it, such as the
  // notch at F + D + 500, moves along.
  const int64_t B2 = data->DDCBandwidths.GetValue(data->DDC2Type), D = s->IFShift;
  EXPECT_EQ(panel->IFScope->GetFrequencyLow(), F + D - B2 / 2);
  EXPECT_EQ(panel->IFScope->GetFrequencyHigh(), F + D + B2 / 2);
  const TmyScopeMarker* notch = panel->IFScope->GetMarker(1);
  EXPECT_TRUE(notch->used);
  EXPECT_EQ(notch->centre, F + D + 500);
  EXPECT_EQ(notch->width, 200);
  EXPECT_EQ(notch->style, 7);
  EXPECT_EQ(notch->colourLower, data->DisplayColors.NotchMarker);
  EXPECT_FALSE(panel->IFScope->GetMarker(2)->used);
  EXPECT_EQ(panel->AudioScope->GetFrequencyLow(), 0);
  EXPECT_EQ(panel->AudioScope->GetFrequencyHigh(), 24000);
  const TmyScopeMarker* filter = panel->AudioScope->GetMarker(0);
  EXPECT_TRUE(filter->used);
  EXPECT_EQ(filter->centre, 1500);
  EXPECT_EQ(filter->width, 2400);
  // Style 5 lacks the 2 of the notch's 7, the value that lets a marker's centre be dragged.
  EXPECT_EQ(filter->style, 5);
  EXPECT_EQ(panel->FrequencyEdit->GetValue(), LoadShared(s->Freq));
  mode->EnableAudioFilter = 0;
  SetUpScopes();
  EXPECT_FALSE(panel->AudioScope->GetMarker(0)->used);

  // The S-meter's range by the front-end's level offset.
  struct {
    // The values sit on both sides of each step: 15 and up, 6 to 14, and 5 and below. The range
    // shifts by 10 dB per step and stays 140 dB wide.
    int offset, low, high;
  } const ranges[] = {{15, -120, 20}, {14, -130, 10}, {6, -130, 10}, {5, -140, 0}, {0, -140, 0}};
  for (const auto& r : ranges) {
    panel->SetLevelOffset(r.offset);
    SetUpScopes();
    EXPECT_EQ(panel->SMeter->GetLevelMin(), r.low) << r.offset;
    EXPECT_EQ(panel->SMeter->GetLevelMax(), r.high) << r.offset;
  }
}

TEST_F(PanelScopesTest, SetUpRequestsCoalesceAndADirectCallWithoutOneDoesNothing) {
  Place(7100000, 0, 2400);
  // The second request finds the first still waiting and must not post another message.
  panel->PostSetupScopes();
  panel->PostSetupScopes();
  MSG msg;
  int queued = 0;
  // The queue is emptied by hand so that the set-up messages can be counted. Each message is still
  // dispatched, since handling it is what makes the scopes idle again.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == 31129 + TK418Panel::kMsgSetupScopes) ++queued;
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(queued, 1);
  EXPECT_TRUE(panel->IsScopesIdle());
  // The width of 1 is a marker value: any set-up that really ran would replace it with the
  // channel's bandwidth.
  panel->DDCScope->GetMarker(0)->width = 1;
  panel->SetupScopes();
  EXPECT_EQ(panel->DDCScope->GetMarker(0)->width, 1) << "no request pending";
}

// ---- Mouse --------------------------------------------------------------------

TEST_F(PanelScopesTest, ClicksTuneTheActiveChannelSnappedByCtrlAndShift) {
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  // In keys, 1 stands for Ctrl, which rounds to 100 Hz, and 2 for Shift, which rounds to 1000 Hz.
  // With both, 7101450 first becomes 7101500 and then 7102000. Rounding to 1000 Hz alone would
  // give 7101000, so the order matters.
  struct {
    int keys;  // VK_CONTROL and VK_SHIFT held
    int64_t at, tuned;
  } const cases[] = {
      {0, 7101234, 7101234},
      {1, 7101249, 7101200},
      {2, 7101499, 7101000},
      {3, 7101450, 7102000},  // 100 Hz first, then 1000 Hz
  };
  for (const auto& c : cases) {
    // Keys held in the case before would otherwise still count as pressed.
    input->keys.clear();
    if (c.keys & 1) input->PressKey(VK_CONTROL);
    if (c.keys & 2) input->PressKey(VK_SHIFT);
    panel->OnScopeClick(panel->DDCScope, c.at, 1);
    EXPECT_EQ(LoadShared(channel->GetSettings()->Freq), c.tuned) << c.at;
    // The readout takes the snapped frequency, not the position of the click.
    EXPECT_EQ(panel->DDCScope->GetCursorFrequency(), c.tuned);
  }
  input->keys.clear();
  // A move without a button only moves the readout.
  panel->OnScopeClick(panel->DDCScope, 7103000, 0);
  EXPECT_EQ(LoadShared(channel->GetSettings()->Freq), 7102000);
  EXPECT_EQ(panel->DDCScope->GetCursorFrequency(), 7103000);
  // The waterfall tunes the same way and moves its own cursor.
  panel->OnScopeClick(panel->Waterfall, 7099000, 1);
  EXPECT_EQ(LoadShared(channel->GetSettings()->Freq), 7099000);
  EXPECT_EQ(panel->Waterfall->GetCursorFrequency(), 7099000);
}

TEST_F(PanelScopesTest, AMouseClickInTheDDCScopeTunesAndARightClickOpensTheLabelMenu) {
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  // The DDC scope's tab is brought to the front and the messages handled, so that the scope has
  // its final size before positions are worked out from it.
  panel->DDCViews->SetActiveTab(0, 0);
  Pump();
  TmyScopeZoomed* scope = panel->DDCScope;
  ASSERT_GT(scope->GetPlotWidth(), 100);
  POINT at, origin = {0, 0};
  // The scope's position is in screen coordinates but mouse messages carry client coordinates, so
  // the window's client origin is subtracted.
  scope->GetScreenPosition(&at, true);
  ClientToScreen(window->GetHandle(), &origin);
  const int b = scope->GetBorderWidth();
  // A quarter across the plot and half-way down. The border and the plot's own offset are added
  // because the plot does not begin at the control's corner.
  const POINT p = {at.x - origin.x + b + scope->GetPlotLeft() + scope->GetPlotWidth() / 4,
                   at.y - origin.y + b + scope->GetPlotTop() + scope->GetPlotHeight() / 2};
  // The simulated cursor is kept in screen coordinates, so the origin is added back and both
  // describe the same point.
  input->cursor = {p.x + origin.x, p.y + origin.y};
  SendMessageA(window->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  SendMessageA(window->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  const int64_t tuned = LoadShared(channel->GetSettings()->Freq);
  EXPECT_LT(tuned, 7100000) << "a quarter across lies below the centre";
  EXPECT_EQ(tuned, scope->GetCursorFrequency());

  // The item to pick is named before the right click, because the menu opens and is answered while
  // the messages are handled.
  gPick.item = TableText(123);  // "Place marker at "
  SendMessageA(window->GetHandle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
  SendMessageA(window->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  Pump();
  EXPECT_EQ(gPick.tracked, 1);
  // Seven items in the DDC scope's menu, against five in the audio scope's, which cannot tune.
  ASSERT_EQ(gPick.texts.size(), 7u);
  EXPECT_EQ(gPick.texts[0], TableText(122));
  EXPECT_TRUE(scope->GetFrequencyLabel(0)->used);
  EXPECT_TRUE(panel->Waterfall->GetFrequencyLabel(0)->used);
  // One command places the label in both views, in the same slot and at the same frequency.
  EXPECT_EQ(panel->Waterfall->GetFrequencyLabel(0)->frequency, scope->GetFrequencyLabel(0)->frequency);
  EXPECT_EQ(std::string(scope->GetFrequencyLabel(0)->text2.GetText()), std::string("X ") + TableText(79));
}

// ---- Labels ---------------------------------------------------------------------

TEST_F(PanelScopesTest, LabelsTakeTheirDistanceToTheReference) {
  Place(7100000, 0, 2400);
  Run(false, 7100000, &TK418MarkerMenu::place);
  EXPECT_EQ(LabelText(0), Text(7100000));
  {
    // A new menu is needed here: its reference items are made from the labels present when it is
    // built, and now there is one.
    std::unique_ptr<TK418MarkerMenu> menu(panel->BuildLabelMenu(false, 7100000));
    ASSERT_EQ(menu->GetReferenceCount(), 1u);
    panel->RunLabelCommand(*menu, menu->referenceItems[0].GetId(), panel->DDCScope, false);
  }
  // The reference is kept as a frequency and not as a label's slot, which is why it can outlast
  // its label.
  EXPECT_EQ(data->DDCLabelReference, 7100000u);
  EXPECT_EQ(LabelText(0), "R " + Text(7100000));
  Run(false, 7102500, &TK418MarkerMenu::place);
  Run(false, 7099000, &TK418MarkerMenu::place);
  EXPECT_EQ(LabelText(1), Text(7102500) + " (+" + Text(2500) + ")");
  EXPECT_EQ(LabelText(2), Text(7099000) + " (" + Text(-1000) + ")");
  EXPECT_EQ(std::string(panel->Waterfall->GetFrequencyLabel(2)->text.GetText()), LabelText(2));

  // Removing the reference's label re-texts the others plainly, but the
  // reference stays for labels placed later.
  Run(false, 7100000, &TK418MarkerMenu::remove);
  EXPECT_FALSE(panel->DDCScope->GetFrequencyLabel(0)->used);
  EXPECT_FALSE(panel->Waterfall->GetFrequencyLabel(0)->used);
  EXPECT_EQ(LabelText(1), Text(7102500));
  EXPECT_EQ(data->DDCLabelReference, 7100000u);
  // The new label takes slot 0, the first free one, and shows its distance although no label
  // stands at 7100000 any more.
  Run(false, 7101000, &TK418MarkerMenu::place);
  EXPECT_EQ(LabelText(0), Text(7101000) + " (+" + Text(1000) + ")");
  Run(false, 7101000, &TK418MarkerMenu::cancelReference);
  // All bits set means that there is no reference. 0 would not serve, as it could be read as a
  // frequency.
  EXPECT_EQ(data->DDCLabelReference, ~0ull);
  EXPECT_EQ(LabelText(0), Text(7101000));
  Run(false, 7101000, &TK418MarkerMenu::clearAll);
  for (unsigned i = 0; i < kScopeLabelCount; ++i) EXPECT_FALSE(panel->DDCScope->GetFrequencyLabel(i)->used);
}

TEST_F(PanelScopesTest, LabelMenusDisableWhatCannotBeDone) {
  Place(7100000, 0, 2400);
  {
    // Without any label, each command that needs one is grayed and only placing is left.
    std::unique_ptr<TK418MarkerMenu> none(panel->BuildLabelMenu(false, 7100000));
    EXPECT_TRUE(none->referenceMenu.GetState() & kGrayed);
    EXPECT_TRUE(none->cancelReference.GetState() & kGrayed);
    EXPECT_TRUE(none->remove.GetState() & kGrayed);
    EXPECT_TRUE(none->tuneToMarker.GetState() & kGrayed);
    EXPECT_TRUE(none->clearAll.GetState() & kGrayed);
    EXPECT_FALSE(none->place.GetState() & kGrayed);
    EXPECT_EQ(std::string(none->remove.GetText().GetText()), TableText(126)) << "no frequency follows";
  }
  // Sixteen labels from 7090000 to 7105000 fill every slot.
  for (int i = 0; i < 16; ++i) Run(false, 7090000 + 1000 * i, &TK418MarkerMenu::place);
  std::unique_ptr<TK418MarkerMenu> full(panel->BuildLabelMenu(false, 7100000));
  // The slot count itself, one past the last valid slot, means that none is free. It must not be
  // used as an index.
  EXPECT_EQ(full->GetFreeSlot(), kScopeLabelCount);
  EXPECT_TRUE(full->place.GetState() & kGrayed);
  EXPECT_EQ(full->GetReferenceCount(), 16u);
  // The audio scope's menu has no tune items and labels of its own.
  std::unique_ptr<TK418MarkerMenu> audio(panel->BuildLabelMenu(true, 1000));
  EXPECT_EQ(GetMenuItemCount(audio->GetPopup()->GetMenu()->GetHandle()), 5);
  EXPECT_EQ(audio->GetFreeSlot(), 0u);
  // The audio scope's labels and reference are separate: slot 0 is free there although the DDC
  // scope is full, and placing a label sets no reference.
  Run(true, 1000, &TK418MarkerMenu::place);
  EXPECT_TRUE(panel->AudioScope->GetFrequencyLabel(0)->used);
  EXPECT_EQ(data->AudioLabelReference, ~0ull);
}

TEST_F(PanelScopesTest, ThePeakSearchStaysInsideTheBins) {
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  // Without the DSP library's transform the stream makes no spectra of its
  // own: the test's are the only ones.
  const uint32_t n = panel->GetDDCSpectrumBuffer()->GetBinCount();
  ASSERT_GT(n, 16u);
  const int64_t S = Rate();
  // At the upper band edge the window reaches past the last bin.
  Spectrum({{n - 1, -10.0f}});
  // A bin's frequency is bin * S / n above the lower end of the band, Ddc() - S / 2. The last bin
  // thus lies one bin width below the upper edge, where the search began.
  EXPECT_EQ(panel->FindNearestPeak(panel->DDCScope, Ddc() + S / 2), (n - 1) * S / n + Ddc() - S / 2);
  // Two equal peaks: the lower bin wins.
  Spectrum({{n / 2 + 1, -20.0f}, {n / 2 + 2, -20.0f}});
  // Bin n / 2 + 1 lies one bin width S / n above the DDC centre. The product is formed before the
  // division, so that the fraction is lost only once.
  const int64_t peak = (n / 2 + 1) * S / n + Ddc() - S / 2;
  EXPECT_EQ(panel->FindNearestPeak(panel->DDCScope, Ddc()), peak);
  // The menu's command uses the same search and tunes the channel to its result.
  Run(false, Ddc(), &TK418MarkerMenu::nearestPeak);
  EXPECT_EQ(LoadShared(channel->GetSettings()->Freq), peak);
  // The level readout: bin n/2 lies at the DDC centre.
  EXPECT_EQ(panel->GetDDCLevelAt(static_cast<uint64_t>(Ddc() + 3 * S / (2 * n))), -20.0f);
  // The readout before this one lies 1.5 bin widths above the centre, in the middle of bin n / 2 +
  // 1 and its -20. The centre itself belongs to bin n / 2, which is still at -100.
  EXPECT_EQ(panel->GetDDCLevelAt(static_cast<uint64_t>(Ddc())), -100.0f);
}

// ---- Drags, zoom, resolution, stamps -------------------------------------------

TEST_F(PanelScopesTest, DragsKeepNotchesTenHertzWideAndAudioEdgesEven) {
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  TK418DemodSettings* s = channel->GetSettings();
  TK418ModeSettings* mode = channel->GetModeSettings(-1);
  // An id holds the marker's number in its upper 16 bits and the dragged part below: 1 the lower
  // edge, 2 the centre, 3 the upper edge. An edge moves both sides, so the width changes by twice
  // the distance: 150 + 2 * 20 = 190, while 150 - 2 * 100 = -50 is raised to 10.
  struct {
    TmyScope* scope;
    uint32_t id;
    int64_t delta;
    int32_t TK418DemodSettings::*field;
    int32_t start, expected;
  } const notches[] = {
      {panel->IFScope, (1u << 16) | 1, 100, &TK418DemodSettings::NotchBW, 150, 10},
      {panel->IFScope, (1u << 16) | 3, 20, &TK418DemodSettings::NotchBW, 150, 190},
      {panel->IFScope, (2u << 16) | 3, -100, &TK418DemodSettings::NotchBW2, 150, 10},
      {panel->IFScope, (1u << 16) | 2, 300, &TK418DemodSettings::NotchFreq, 100, 400},
  };
  for (const auto& c : notches) {
    // Every case starts from the same values, since each drag changes the settings for good.
    s->NotchBW = s->NotchBW2 = 150;
    s->NotchFreq = 100;
    panel->OnScopeMarkerMoved(c.scope, c.id, c.delta);
    EXPECT_EQ(s->*(c.field), c.expected) << std::hex << c.id;
  }
  mode->AudioLow = 300;
  mode->AudioHigh = 2700;
  // 300 + 55 = 355 is lowered to the even 354. Unlike a notch, the audio filter moves only the
  // dragged edge, as the unchanged lower edge shows after the upper one went to 2732.
  panel->OnScopeMarkerMoved(panel->AudioScope, 1, 55);
  EXPECT_EQ(mode->AudioLow, 354);
  panel->OnScopeMarkerMoved(panel->AudioScope, 3, 33);
  EXPECT_EQ(mode->AudioHigh, 2732);
  EXPECT_EQ(mode->AudioLow, 354);
  // The active channel's DDC marker moves the channel.
  panel->OnScopeMarkerMoved(panel->DDCScope, 2, 1500);
  // The distance is relative to the DDC centre, where the channel stood before, so a drag of 1500
  // gives 1500.
  EXPECT_EQ(channel->GetRelativeFrequency(), 1500);
  EXPECT_EQ(panel->TakeFrequencyInfo(), 1);
}

TEST_F(PanelScopesTest, ZoomStaysBetweenOneAnd256) {
  Place(7100000, 0, 2400);
  TmyScopeZoomed* scope = panel->DDCScope;
  struct {
    float from;
    bool in;
    float to;
  } const cases[] = {{1, true, 2}, {256, true, 256}, {2, false, 1}, {1, false, 1}};
  for (const auto& c : cases) {
    // The zoom is set anew before each click, so the cases do not depend on one another. Button 0
    // belongs to the DDC scope and button 1 to the waterfall.
    scope->SetFrequencyZoom(c.from);
    (c.in ? panel->ZoomInButtons[0] : panel->ZoomOutButtons[0])->PerformClick();
    EXPECT_EQ(scope->GetFrequencyZoom(), c.to) << c.from << (c.in ? " in" : " out");
    panel->Waterfall->SetZoom(c.from);
    (c.in ? panel->ZoomInButtons[1] : panel->ZoomOutButtons[1])->PerformClick();
    EXPECT_EQ(panel->Waterfall->GetZoom(), c.to) << "waterfall " << c.from;
  }
  scope->SetFrequencyZoom(1);
  const int64_t low = scope->GetVisibleLow(), high = scope->GetVisibleHigh();
  // A three-hundredth of the visible span would need a zoom of about 300, which is more than
  // allowed, so the selection ends at 256.
  const int64_t narrow = (high - low) / 300;
  panel->OnScopeRangeSelected(scope, 7100000, 7100000 + narrow);
  EXPECT_EQ(scope->GetFrequencyZoom(), 256.0f);
  scope->SetFrequencyZoom(1);
  // An eighth of the span on each side is a quarter in all, hence a zoom of 4. The span was read
  // at zoom 1, so the zoom goes back to 1 first.
  panel->OnScopeRangeSelected(scope, 7100000 - (high - low) / 8, 7100000 + (high - low) / 8);
  EXPECT_NEAR(scope->GetFrequencyZoom(), 4.0f, 0.01f);
  // The button's state is set before the click, whose handler freezes or releases the waterfall by
  // it.
  panel->WaterfallFreezeButton->SetDown(1, 0);
  panel->WaterfallFreezeButton->PerformClick();
  EXPECT_TRUE(panel->Waterfall->IsFrozen());
  panel->WaterfallFreezeButton->SetDown(0, 0);
  panel->WaterfallFreezeButton->PerformClick();
  EXPECT_FALSE(panel->Waterfall->IsFrozen());
}

TEST_F(PanelScopesTest, ResolutionListsSizeTheBufferAndTheWaterfall) {
  Place(7100000, 0, 2400);
  // An entry stands for a size of 256 * 2^index: 7 gives 32768, 2 gives 1024 and 5 gives 8192. The
  // waterfall's bitmap is as wide as that size.
  panel->DDCResolutionList->SetItemIndex(7);
  EXPECT_EQ(panel->GetDDCSpectrumBuffer()->GetFFTSize(), 32768u);
  EXPECT_EQ(panel->Waterfall->GetBitmapWidth(), 32768);
  EXPECT_EQ(panel->Waterfall->GetBitmapHeight(), 2000);
  EXPECT_EQ(panel->WaterfallResolutionList->GetItemIndex(), 7);
  // The two lists follow each other: choosing in one moves the other and resizes the shared
  // buffer.
  panel->WaterfallResolutionList->SetItemIndex(2);
  EXPECT_EQ(panel->DDCResolutionList->GetItemIndex(), 2);
  EXPECT_EQ(panel->GetDDCSpectrumBuffer()->GetFFTSize(), 1024u);
  // The IF list sizes the channel's own spectrum buffer and not the one of the DDC.
  panel->IFResolutionList->SetItemIndex(5);
  EXPECT_EQ(panel->GetDemod(0)->GetSpectrumBuffer(0)->GetFFTSize(), 8192u);

  // The qualified name calls the base class's SetValue directly, without going through an override
  // in the edit's own class.
  panel->DDCAverageEdit->Tmy_IntEdit::SetValue(15);
  // The new rate reaches the settings, the buffer and the waterfall's lines. The average is
  // recounted with it: 15 * 40 / 10 = 60 spectra, which is 1.5 s at 40 per second.
  panel->SetDDCRefresh(40);
  EXPECT_EQ(data->DDC1Refresh, 40u);
  EXPECT_EQ(panel->GetDDCSpectrumBuffer()->GetSpectraPerSecond(), 40u);
  EXPECT_EQ(panel->GetDDCSpectrumBuffer()->GetAverageCount(), 60u);
  EXPECT_EQ(panel->Waterfall->GetLineRate(), 40.0f);
}

TEST_F(PanelScopesTest, WaterfallLinesAreStampedOnlyWhenAsked) {
  Place(7100000, 0, 2400);
  TK418ClockSeam seam = {};
  seam.now = &FixedNow;
  SetMainClockSeam(&seam);
  // The clock stands 1234 s after the start of 2000, and the stamp must give back just these whole
  // seconds.
  gNow = TmyDateTime::Ticks2000 + 1234 * TmyDateTime::TicksPerSecond;
  data->WaterfallsTimeStamps = 0;
  // 0 means that a line has no stamp, whatever the clock shows.
  EXPECT_EQ(panel->LineTimeStamp(), 0u);
  data->WaterfallsTimeStamps = 1;
  data->UTC = 1;
  EXPECT_EQ(panel->LineTimeStamp(), 1234u);
}

}  // namespace
