// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The time shift on the panel's Pause page, over the scripted receiver (no
// stream runs, so the test alone fills the active channel's pause buffer):
// the readouts of the level message (disk space through the buffer's seam,
// delay, original and pause times), what they enable, the position bar's
// range, a drag and arrow presses of the bar through real mouse messages,
// and the refresh of the page after a change on the channel's own thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../../../vuzez/framework/tests/inputfixture.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mydateedit.h"
#include "mydatetime.h"
#include "mylabel.h"
#include "mypausebuffer.h"
#include "myregistry.h"
#include "myscrollbar.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// The channel's DDC2 rate in the tests: 8000 bytes a second in the buffer.
constexpr uint32_t kRate = 1000;
constexpr uint64_t kBytesPerSecond = kRate * 8;

uint64_t gFreeBytes = 0;
int gFreeAsked = 0;
uint64_t FreeBytes(const TmyString&) {
  ++gFreeAsked;
  return gFreeBytes;
}

// 2026-12-29 10:00:00 as the buffer keeps its start (local ticks).
int64_t StartTicks() {
  SYSTEMTIME t = {2026, 12, 2, 29, 10, 0, 0, 0};
  TmyDateTime d;
  d.FromSystemTime(t);
  return d.GetValue();
}
uint32_t StartSeconds() { return static_cast<uint32_t>(TmyDateTime(StartTicks()).GetSecondsSince2000()); }

class PanelPauseTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxpause", false);
    StartWithoutChannels();
    input = std::make_unique<TInputFixture>();
    TmyPauseBuffer::SetFreeSpaceSeam(&FreeBytes);
    gFreeBytes = 0;
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    channel = Channel();
    panel->SetActiveChannel(0);
    panel->SettingsTabs->SetActiveTab(7, 0);
    Pump();
  }
  void TearDown() override {
    Pump();
    delete window;
    TmyPauseBuffer::SetFreeSpaceSeam(nullptr);
    input.reset();
    TK418WindowFixture::TearDown();
  }
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  TK418virtDemod* Channel() {
    EXPECT_TRUE(panel->AddChannel(false));
    TK418virtDemod* c = panel->GetDemod(static_cast<int>(data->RXCount) - 1);
    TmyRegistry scratch(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    scratch.OpenKey((root + "\\scratch").c_str(), 1, KEY_ALL_ACCESS);
    c->LoadSettings(&scratch);
    c->GetSettings()->SampleRate = kRate;
    return c;
  }
  // The buffer as if `played` seconds of `held` were heard since the start.
  void Hold(uint32_t played, uint32_t held, bool recording, bool playing) {
    TmyPauseBuffer* buffer = channel->GetPauseBuffer();
    buffer->SetStartTime(StartTicks());
    buffer->SetCounters(played * kBytesPerSecond, held * kBytesPerSecond);
    channel->GetSettings()->PauseRecording = recording ? 1 : 0;
    channel->GetSettings()->PausePlaying = playing ? 1 : 0;
  }
  // Seconds of stream really in the buffer's file, heard from the start.
  void Fill(uint32_t held) {
    TmyPauseBuffer* buffer = channel->GetPauseBuffer();
    buffer->Clear();
    buffer->SetMaxPauseBuffer(static_cast<uint64_t>(held + 10) * kBytesPerSecond);
    const std::vector<uint8_t> second(kBytesPerSecond, 0x11);
    for (uint32_t s = 0; s < held; ++s) ASSERT_TRUE(buffer->Write(second.data(), static_cast<unsigned>(second.size())));
    buffer->SetStartTime(StartTicks());
    channel->GetSettings()->PauseRecording = 1;
    channel->GetSettings()->PausePlaying = 1;
  }
  void Levels() { panel->DoOnControlMessage(4, -1000); }
  std::string Text(Tmy_Label* label) { return label->GetText().GetText(); }
  std::string At(uint32_t seconds) {
    TmyDateTime t;
    t.SetSecondsSince2000(seconds);
    return window->FormatDateTime(t.GetValue()).GetText();
  }
  uint32_t PlaySecond() { return channel->GetPausePlayTime(); }
  // A point of a control in the main window's client coordinates.
  POINT Client(TmyControl* control, int dx, int dy) {
    POINT at = {0, 0}, origin = {0, 0};
    control->GetScreenPosition(&at, true);
    ClientToScreen(window->GetHandle(), &origin);
    return {at.x - origin.x + dx, at.y - origin.y + dy};
  }
  void Mouse(UINT message, WPARAM keys, POINT p) {
    input->cursor = {p.x, p.y};
    SendMessageA(window->GetHandle(), message, keys, MAKELPARAM(p.x, p.y));
  }

public:
  // The bar's position as the user's drag leaves it, before the release.
  void BarMoved(TmyControl*) { lastPosition = panel->DelayBar->GetPosition(); }

protected:
  std::unique_ptr<TInputFixture> input;
  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
  TK418virtDemod* channel = nullptr;
  int64_t lastPosition = -1;
};

}  // namespace

TEST_F(PanelPauseTest, TheDelayReadsInDaysHoursMinutesAndSeconds) {
  const std::string delay = std::string(TableText(508)) + " ";
  struct Case {
    uint32_t seconds;
    std::string shown;
  } const cases[] = {
      {90061, "1 " + std::string(TableText(514)) + ", 01:01:01"},
      {200000, "2 " + std::string(TableText(512)) + ", 07:33:20"},
      {172799, "1 " + std::string(TableText(514)) + ", 23:59:59"},
      {3599, "00:59:59"},
      {0, "00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(TK418Panel::FormatPauseDelay(c.seconds).GetText(), delay + c.shown) << c.seconds;
}

TEST_F(PanelPauseTest, TheLevelMessageFillsTheReadoutsAndRangesTheBar) {
  // Five and a half hours of stream fit on the drive.
  gFreeBytes = 19800 * kBytesPerSecond;
  Hold(3600, 3600 + 90061, true, true);
  Levels();
  EXPECT_EQ(Text(panel->DiskSpaceReadout), std::string(TableText(506)) + " 5 " + TableText(513));
  EXPECT_EQ(panel->MaxBufferTimeEdit->GetMax(), 19800);
  EXPECT_EQ(Text(panel->CurrentDelayReadout), TK418Panel::FormatPauseDelay(90061).GetText());
  const uint32_t play = StartSeconds() + 3600;
  EXPECT_EQ(panel->DelayBar->GetMin(), int64_t(play));
  EXPECT_EQ(panel->DelayBar->GetMax(), int64_t(play) + 90061);
  EXPECT_EQ(panel->DelayBar->GetPosition(), int64_t(play));
  EXPECT_EQ(Text(panel->OrigTimeReadout), std::string(TableText(510)) + ": " + At(play));
  // Playing from the buffer: the bar moves it, the maximum is fixed.
  EXPECT_TRUE(panel->DelayBar->IsEnabled());
  EXPECT_FALSE(panel->MaxBufferTimeEdit->IsEnabled());
  EXPECT_FALSE(panel->MaxBufferTimeLabel->IsEnabled());
  EXPECT_FALSE(panel->MaxBufferTimeUnit->IsEnabled());
  EXPECT_TRUE(panel->ResumeButton->IsEnabled());
  EXPECT_TRUE(panel->SkipButton->IsEnabled());
  EXPECT_TRUE(panel->OrigTimeReadout->IsEnabled());

  // Paused: the time the pause holds.
  Hold(3600, 3600 + 59, true, false);
  Levels();
  EXPECT_EQ(Text(panel->OrigTimeReadout), std::string(TableText(515)) + ": " + At(play));
  EXPECT_EQ(Text(panel->CurrentDelayReadout), std::string(TableText(508)) + " 00:00:59");
  EXPECT_FALSE(panel->DelayBar->IsEnabled());

  // Off, nothing held: nothing to resume or skip; the maximum may change.
  // The drive is asked only while the Pause page shows its answer.
  Hold(0, 0, false, false);
  panel->SettingsTabs->SetActiveTab(0, 0);
  const int asked = gFreeAsked;
  Levels();
  EXPECT_EQ(gFreeAsked, asked);
  panel->SettingsTabs->SetActiveTab(7, 0);
  Levels();
  EXPECT_GT(gFreeAsked, asked);
  EXPECT_FALSE(panel->ResumeButton->IsEnabled());
  EXPECT_FALSE(panel->SkipButton->IsEnabled());
  EXPECT_TRUE(panel->MaxBufferTimeEdit->IsEnabled());
  EXPECT_TRUE(panel->MaxBufferTimeLabel->IsEnabled());
  EXPECT_FALSE(panel->OrigTimeReadout->IsEnabled());
}

TEST_F(PanelPauseTest, PlayingThatCatchesUpWithLiveGoesLiveAndTheDriveBoundsTheMaximumOnlyOnScreen) {
  Fill(70);
  Hold(70, 70, true, true);
  Levels();
  EXPECT_EQ(channel->GetSettings()->PausePlaying, 0) << "caught up with live reception";
  EXPECT_EQ(channel->GetSettings()->PauseRecording, 0) << "live, not the silent pause";
  EXPECT_FALSE(channel->GetPauseBuffer()->IsOpen());
  EXPECT_FALSE(panel->OrigTimeReadout->IsEnabled()) << "no pause time shown";
  Pump();
  EXPECT_FALSE(panel->PauseButton->IsDown());
  EXPECT_FALSE(panel->ResumeButton->IsDown());

  // Half an hour left on the drive: the edit offers no more, the channel
  // keeps the user's two hours.
  channel->GetSettings()->MaxPauseLengthSecs = 7200;
  panel->PostSetupUI();
  Pump();
  ASSERT_EQ(panel->MaxBufferTimeEdit->GetValue(), 7200);
  gFreeBytes = 1850 * kBytesPerSecond;
  Levels();
  EXPECT_EQ(panel->MaxBufferTimeEdit->GetMax(), 1800) << "cut to whole minutes";
  EXPECT_EQ(panel->MaxBufferTimeEdit->GetValue(), 1800);
  EXPECT_EQ(channel->GetSettings()->MaxPauseLengthSecs, 7200u);
  // Nothing known about the drive: the bound stays; room again shows the
  // setting again.
  gFreeBytes = 0;
  Levels();
  EXPECT_EQ(panel->MaxBufferTimeEdit->GetMax(), 1800);
  gFreeBytes = 30 * kBytesPerSecond;
  Levels();
  EXPECT_EQ(panel->MaxBufferTimeEdit->GetMax(), 60) << "never below one minute";
  gFreeBytes = 86400 * kBytesPerSecond;
  Levels();
  EXPECT_EQ(panel->MaxBufferTimeEdit->GetValue(), 7200);
  EXPECT_EQ(channel->GetSettings()->MaxPauseLengthSecs, 7200u);
}

TEST_F(PanelPauseTest, ADragOfTheBarSkipsToWhereItPointsAndKeepsTheRest) {
  Fill(30);
  Levels();
  Pump();
  Tmy_ScrollBar* bar = panel->DelayBar;
  ASSERT_TRUE(bar->IsEnabled());
  ASSERT_GT(bar->GetBoundsWidth(), 60);
  bar->OnChange.Bind(&PanelPauseTest::BarMoved, this);
  // The thumb dragged three quarters of the way along the track.
  Tmy_Btn2* thumb = bar->GetButton(1);
  const int track = bar->GetBoundsWidth() - bar->GetButton(0)->GetBoundsWidth() - bar->GetButton(2)->GetBoundsWidth() -
                    thumb->GetBoundsWidth();
  const POINT from = Client(thumb, thumb->GetBoundsWidth() / 2, thumb->GetBoundsHeight() / 2);
  const POINT to = {from.x + track * 3 / 4, from.y};
  Mouse(WM_MOUSEMOVE, 0, from);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, from);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, to);
  Mouse(WM_LBUTTONUP, 0, to);
  ASSERT_GT(lastPosition, int64_t(StartSeconds())) << "the drag moved the bar";
  EXPECT_LT(lastPosition, int64_t(StartSeconds()) + 30);
  EXPECT_EQ(int64_t(PlaySecond()), lastPosition) << "playback goes on from the second the bar pointed at";
  TmyPauseBuffer* buffer = channel->GetPauseBuffer();
  EXPECT_TRUE(buffer->IsOpen()) << "the rest of the buffer stays";
  EXPECT_EQ(buffer->GetWrittenCount(), 30 * kBytesPerSecond);
  EXPECT_EQ(channel->GetSettings()->PausePlaying, 1);
  EXPECT_EQ(bar->GetMin(), int64_t(PlaySecond())) << "the bar starts where playback now is";
  EXPECT_EQ(bar->GetPosition(), int64_t(PlaySecond()));
}

// The thumb dragged past the bar's right end reaches the newest second:
// live audio, as the Skip button gives, not the paused state.
TEST_F(PanelPauseTest, ADragOfTheBarToItsLiveEndGoesLive) {
  Fill(30);
  Levels();
  Pump();
  Tmy_ScrollBar* bar = panel->DelayBar;
  ASSERT_TRUE(bar->IsEnabled());
  Tmy_Btn2* thumb = bar->GetButton(1);
  const POINT from = Client(thumb, thumb->GetBoundsWidth() / 2, thumb->GetBoundsHeight() / 2);
  const POINT to = {from.x + bar->GetBoundsWidth() + 40, from.y};
  Mouse(WM_MOUSEMOVE, 0, from);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, from);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, to);
  Mouse(WM_LBUTTONUP, 0, to);
  EXPECT_EQ(channel->GetSettings()->PausePlaying, 0);
  EXPECT_EQ(channel->GetSettings()->PauseRecording, 0) << "live, not the silent pause";
  EXPECT_FALSE(channel->GetPauseBuffer()->IsOpen()) << "no pause file grows";
  Levels();
  Pump();
  EXPECT_FALSE(panel->PauseButton->IsDown());
  EXPECT_FALSE(panel->ResumeButton->IsDown());
  EXPECT_FALSE(panel->OrigTimeReadout->IsEnabled());
  EXPECT_EQ(Text(panel->CurrentDelayReadout), std::string(TableText(508)) + " 00:00:00");
}

TEST_F(PanelPauseTest, ArrowPressesOfTheBarEachSkipOneSecond) {
  Fill(30);
  Levels();
  Pump();
  Tmy_Btn2* arrow = panel->DelayBar->GetButton(2);
  const POINT p = Client(arrow, arrow->GetBoundsWidth() / 2, arrow->GetBoundsHeight() / 2);
  for (int press = 0; press < 3; ++press) {
    Mouse(WM_MOUSEMOVE, 0, p);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, p);
    Mouse(WM_LBUTTONUP, 0, p);
  }
  EXPECT_EQ(PlaySecond(), StartSeconds() + 3);
  EXPECT_TRUE(channel->GetPauseBuffer()->IsOpen());
}

TEST_F(PanelPauseTest, AChangeOnTheChannelsOwnThreadRefreshesThePage) {
  Hold(0, 40, true, true);
  panel->PostSetupUI();
  Pump();
  ASSERT_TRUE(panel->ResumeButton->IsDown());
  // The buffer runs dry on the channel's thread: it plays live again.
  std::thread([this] { channel->SetPausePlaying(false); }).join();
  Pump();
  EXPECT_FALSE(panel->ResumeButton->IsDown());
  EXPECT_TRUE(panel->PauseButton->IsDown());
  // On the GUI thread as well.
  channel->SetPausePlaying(true);
  Pump();
  EXPECT_TRUE(panel->ResumeButton->IsDown());
  EXPECT_FALSE(panel->PauseButton->IsDown());
  // Another channel's change leaves the page as it is.
  TK418virtDemod* other = Channel();
  Pump();
  ASSERT_TRUE(panel->IsUIIdle());
  std::thread([other] { other->SetPausePlaying(true); }).join();
  other->SetPauseRecording(true);
  EXPECT_TRUE(panel->IsUIIdle()) << "no set-up asked for";
}
