// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The panel's timers ticked by hand through the timer seam on the scripted
// receiver: the tab strip's widths approaching their targets, the hovered
// tab and its fall-back, the tuning row for many channels, the strips
// sliding to their states, and the two recorder strips open at the
// smallest and a wide window.
#include <gtest/gtest.h>

#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418recorderpanel.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mycombobox.h"
#include "myedit.h"
#include "myscrollbar.h"
#include "mystyles.h"
#include "mytabcontrol.h"
#include "mybutton.h"
#include "myfloatedit.h"
#include "myinput.h"
#include "myknob.h"
#include "mylabel.h"
#include "mypanel.h"
#include "mysmeter.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

int gNextTimer = 7000;
POINT gCursor = {-1000, -1000};
int StartTimerSeam(TmyControl*, int) { return ++gNextTimer; }
void StopTimerSeam(TmyControl*, int) {}
BOOL CursorSeam(POINT* p) {
  *p = gCursor;
  return TRUE;
}

class PanelTimersTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxptim", false);
    TmyInputSeam seam = {};
    seam.startTimer = &StartTimerSeam;
    seam.stopTimer = &StopTimerSeam;
    seam.cursorPos = &CursorSeam;
    SetInputSeam(&seam);
    gCursor = {-1000, -1000};
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
  }
  void TearDown() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    delete window;
    SetInputSeam(nullptr);
    TK418WindowFixture::TearDown();
  }
  void Fast(int ticks) {
    for (int i = 0; i < ticks; ++i) panel->DoOnTimer(panel->GetFastTimer());
  }
  std::vector<int> Widths() {
    std::vector<int> w;
    for (unsigned p = 0; p < data->RXCount; ++p) w.push_back(panel->GetChannelButton(p)->GetBoundsWidth());
    return w;
  }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
};

}  // namespace

TEST_F(PanelTimersTest, TabWidthsApproachTheirShareAndTheHoveredTabTakesTwo) {
  ASSERT_EQ(data->RXCount, 3u) << "a first start's three channels";
  const int left = panel->FrequencyEdit->GetLeft(), end = panel->FrequencyEdit->GetRight();
  const int share = (end - left) / 3;
  Fast(1);
  EXPECT_EQ(Widths()[0], 20 + (share - 20) / 5) << "a fifth of the distance a tick";
  Fast(60);
  EXPECT_EQ(Widths(), (std::vector<int>{share, share, share}));
  for (unsigned p = 0; p < 3; ++p) EXPECT_EQ(panel->GetChannelButton(p)->GetLeft(), left + static_cast<int>(p) * share);

  // With the "+" tab the highlighted channel (the active one) is double.
  panel->AddChannelButton->SetVisible(true);
  const int w = (end - left - panel->AddChannelButton->GetBoundsWidth()) / 4;
  Fast(60);
  EXPECT_EQ(Widths(), (std::vector<int>{2 * w, w, w}));
  EXPECT_EQ(panel->AddChannelButton->GetLeft(), left + 4 * w);
  EXPECT_EQ(panel->AddChannelButton->GetBottom(), panel->FrequencyEdit->GetTop());

  panel->OnChannelButtonHover(panel->GetChannelButton(2), 0, 0, 0);
  Fast(60);
  EXPECT_EQ(Widths(), (std::vector<int>{w, w, 2 * w}));
  // The mouse over the hovered tab keeps it; elsewhere the next slow tick
  // gives the active channel back.
  Tmy_Btn2* hovered = panel->GetChannelButton(2);
  POINT over = {0, 0};
  hovered->GetScreenPosition(&over, true);
  gCursor = {over.x + 3, over.y + 3};
  panel->DoOnTimer(panel->GetSlowTimer());
  EXPECT_EQ(panel->GetHighlightedChannel(), 2);
  gCursor = {-1000, -1000};
  panel->DoOnTimer(panel->GetSlowTimer());
  EXPECT_EQ(panel->GetHighlightedChannel(), 0);
  Fast(60);
  EXPECT_EQ(Widths(), (std::vector<int>{2 * w, w, w}));
}

// The tab strip's window area that a fast tick left to repaint, in the
// main window's client coordinates (empty when none).
TEST_F(PanelTimersTest, AFastTickRepaintsATabOnlyWhenWhatItShowsChanged) {
  HWND hwnd = window->GetHandle();
  ASSERT_TRUE(hwnd);
  Fast(60);  // the widths in place
  UpdateWindow(hwnd);
  Tmy_Btn2* tab = panel->GetChannelButton(1);
  POINT origin = {0, 0};
  tab->GetScreenPosition(&origin, false);
  ScreenToClient(hwnd, &origin);
  const RECT tabArea = {origin.x, origin.y, origin.x + tab->GetBoundsWidth(), origin.y + tab->GetBoundsHeight()};
  auto tabWaits = [&] {
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    const bool waits = GetUpdateRgn(hwnd, update, FALSE) != NULLREGION && RectInRegion(update, &tabArea);
    DeleteObject(update);
    return waits;
  };
  ValidateRect(hwnd, nullptr);
  Fast(3);
  EXPECT_FALSE(tabWaits()) << "nothing changed: nothing to repaint";

  // Locking the channel puts the padlock on its tab.
  panel->GetDemod(1)->GetSettings()->Locked = 1;
  Fast(1);
  EXPECT_TRUE(tabWaits()) << "the padlock is new";
  UpdateWindow(hwnd);
  ValidateRect(hwnd, nullptr);
  Fast(2);
  EXPECT_FALSE(tabWaits()) << "and once painted it stays";
  panel->GetDemod(1)->GetSettings()->Locked = 0;
  Fast(1);
  EXPECT_TRUE(tabWaits()) << "the padlock goes";
}

TEST_F(PanelTimersTest, TenAndFifteenChannelsMoveTheKnobAndTheMeterUp) {
  Tmy_Knob* knob = panel->TuningKnob;
  Tmy_SMeter* meter = panel->SMeter;
  const int built = knob->GetBoundsWidth(), meterHeight = meter->GetBoundsHeight();
  const int editRight = panel->FrequencyEdit->GetRight(), editTop = panel->FrequencyEdit->GetTop();
  const int h = panel->FrequencyEdit->GetBoundsHeight() + panel->FrequencyInfoLabel->GetBoundsHeight();
  auto resize = [&](unsigned n) {
    while (data->RXCount < n) ASSERT_TRUE(panel->AddChannel(false));
    while (data->RXCount > n) ASSERT_TRUE(panel->RemoveChannel(data->RXCount - 1));
    Fast(1);
  };
  struct Step {
    unsigned channels;
    int knobLeft, knobTop, knobSide;
    bool meterUp;  // the meter beside the knob at its top, 20 lower
  } const steps[] = {
      {3, editRight, 10, built, false},
      {10, editRight + 10, editTop, h, false},
      {9, editRight, 10, h + 20, false},
      {15, editRight + 10, editTop, h, true},
      {9, editRight, 10, h + 20, false},
  };
  for (const Step& st : steps) {
    resize(st.channels);
    EXPECT_EQ(knob->GetLeft(), st.knobLeft) << st.channels;
    EXPECT_EQ(knob->GetTop(), st.knobTop) << st.channels;
    EXPECT_EQ(knob->GetBoundsWidth(), st.knobSide) << st.channels;
    EXPECT_EQ(knob->GetBoundsHeight(), st.knobSide) << st.channels;
    if (st.meterUp) {
      EXPECT_EQ(meter->GetTop(), knob->GetTop()) << st.channels;
      EXPECT_EQ(meter->GetLeft(), knob->GetRight() + 10) << st.channels;
      EXPECT_EQ(meter->GetBoundsHeight(), meterHeight - 20) << st.channels;
    } else {
      EXPECT_EQ(meter->GetTop(), 10) << st.channels;
      EXPECT_EQ(meter->GetBoundsHeight(), meterHeight) << st.channels;
    }
    const int side = knob->GetBoundsWidth();
    Fast(1);
    EXPECT_EQ(knob->GetBoundsWidth(), side) << st.channels << ": in place, nothing more";
  }
}

TEST_F(PanelTimersTest, TheSlideTimerStopsOnceEveryStripIsInPlace) {
  const int slide = panel->GetSlideTimer();
  ASSERT_NE(slide, -1) << "started by the settings load";
  panel->DoOnTimer(slide);
  EXPECT_EQ(panel->GetSlideTimer(), -1) << "all closed already: the first tick stops it";

  panel->SettingsButtons[0]->SetDown(1, 0);
  panel->SettingsButtons[0]->PerformClick();
  const int opening = panel->GetSlideTimer();
  ASSERT_NE(opening, -1);
  std::vector<int> widths;
  while (panel->GetSlideTimer() != -1 && widths.size() < 20) {
    panel->DoOnTimer(opening);
    widths.push_back(panel->ToolStrips[0]->GetBoundsWidth());
  }
  EXPECT_EQ(widths, (std::vector<int>{4, 8, 12, 16, 17, 18, 19, 20, 20}));
}

namespace {

// A control's rectangle on the screen.
RECT ScreenRect(TmyControl* c) {
  POINT p = {0, 0};
  c->GetScreenPosition(&p, false);
  return {p.x, p.y, p.x + c->GetBoundsWidth(), p.y + c->GetBoundsHeight()};
}
bool Overlap(const RECT& a, const RECT& b) {
  RECT i;
  return IntersectRect(&i, &a, &b) != 0;
}
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

// Both recorder strips open, at the smallest width the main window allows
// and at a wide one: each lies at the foot of its side, below the scopes,
// as wide as the side, every one of its controls inside it; the scope
// headers, their "Recorder" buttons among them, stay clear of them, and a
// mouse click on a "Recorder" button closes its strip again.
TEST_F(PanelTimersTest, BothRecorderStripsOpenBelowTheScopesAtEveryWindowWidth) {
  MINMAXINFO limits = {};
  SendMessageA(window->GetHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const int smallest = limits.ptMinTrackSize.x;
  ASSERT_GT(smallest, 0);
  const int wide = std::max(smallest + 300, std::min(1900, GetSystemMetrics(SM_CXSCREEN)));
  auto slide = [&] {
    for (int i = 0; i < 40 && panel->GetSlideTimer() != -1; ++i) panel->DoOnTimer(panel->GetSlideTimer());
  };
  for (int width : {smallest, wide}) {
    SetWindowPos(window->GetHandle(), nullptr, 0, 0, width, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    for (Tmy_Btn2* b : {panel->RecorderButtons[0], panel->RecorderButtons[2]}) {
      if (b->IsDown()) continue;
      b->SetDown(1, 0);
      b->PerformClick();
    }
    slide();
    struct TSide {
      TK418RecorderPanel* strip;
      TmyControl* side;
      Tmy_TabControl* views;
      int page;
    } sides[] = {{panel->DDCRecorderPanel, panel->DDCSide, panel->DDCViews, 0},
                 {panel->AudioRecorderPanel, panel->DemodSide, panel->DemodViews, 2}};
    for (const TSide& s : sides) {
      const RECT strip = ScreenRect(s.strip), side = ScreenRect(s.side), views = ScreenRect(s.views);
      EXPECT_EQ(s.strip->GetBoundsHeight(), 60) << width;
      EXPECT_EQ(s.strip->GetBoundsWidth(), s.side->GetBoundsWidth()) << width;
      EXPECT_EQ(strip.bottom, side.bottom) << width << ": at the foot of its side";
      EXPECT_LE(views.bottom, strip.top) << width << ": the scopes end above it";
      for (TmyControl* c = s.strip->GetFirstChild(); c; c = c->GetNextSibling())
        EXPECT_TRUE(Inside(ScreenRect(c), strip)) << width << ": control at " << c->GetLeft() << "," << c->GetTop()
                                                  << " of " << c->GetBoundsWidth() << " x " << c->GetBoundsHeight();
      const RECT header = ScreenRect(panel->PageHeaders[s.page]);
      EXPECT_FALSE(Overlap(header, strip)) << width;
      EXPECT_TRUE(Inside(ScreenRect(panel->RecorderButtons[s.page]), header)) << width;
    }
    // The IF header's controls: none covered.
    for (TmyControl* c : {static_cast<TmyControl*>(panel->ShowAudioButton), static_cast<TmyControl*>(panel->IFBandwidthEdit),
                          static_cast<TmyControl*>(panel->IFResolutionList)})
      for (const TSide& s : sides) EXPECT_FALSE(Overlap(ScreenRect(c), ScreenRect(s.strip))) << width;
  }
  // The DDC strip's own "Recorder" button, clicked as the mouse does.
  Tmy_Btn2* button = panel->RecorderButtons[0];
  const RECT r = ScreenRect(button);
  POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(window->GetHandle(), &at);
  gCursor = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  SendMessageA(window->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  SendMessageA(window->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  EXPECT_FALSE(button->IsDown());
  slide();
  EXPECT_EQ(panel->DDCRecorderPanel->GetBoundsHeight(), 0) << "closed by its button";
}

// The strip's buttons wear the scheme's "Buttons": the pressed "Ask" of
// "If file exists" shows the face of the pressed "Recorder" button beside
// it, and follows a change of the entry.
TEST_F(PanelTimersTest, TheRecorderStripsButtonsTakeTheButtonsEntryOfTheScheme) {
  Tmy_Btn2* recorder = panel->RecorderButtons[2];
  recorder->SetDown(1, 0);
  recorder->PerformClick();
  for (int i = 0; i < 40 && panel->GetSlideTimer() != -1; ++i) panel->DoOnTimer(panel->GetSlideTimer());
  Tmy_Btn2* ask = panel->AudioRecorderPanel->GetAskButton();
  ASSERT_TRUE(ask->IsDown()) << "the strip's default answer";
  // A pixel of the face as the window shows it, inside the frame, off the
  // caption.
  auto face = [&](Tmy_Btn2* b) {
    RedrawWindow(window->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    const RECT r = ScreenRect(b);
    POINT p = {r.left + 4, (r.top + r.bottom) / 2};
    HWND shown = WindowFromPoint(p);
    ScreenToClient(shown, &p);
    HDC dc = GetDC(shown);
    const COLORREF c = GetPixel(dc, p.x, p.y) & 0xFFFFFF;
    ReleaseDC(shown, dc);
    return c;
  };
  EXPECT_EQ(face(ask), face(recorder)) << "both pressed, both \"Buttons\"";
  TmyStyleRef* entry = gCurrentStyles.Find("Buttons");
  ASSERT_NE(entry, nullptr);
  const int back = entry->GetValue(1);
  entry->SetValue(1, 0x00FF00, false);
  EXPECT_EQ(face(ask), face(recorder)) << "a changed entry reaches both";
  entry->SetValue(1, back, false);
}
