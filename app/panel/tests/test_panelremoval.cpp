// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// Channels removed while they stream on the simulated receiver: their
// audio reaches the system's wave output, the audio recorder strip shows
// the active channel's recorder, and channels go and come again and again
// with the GUI thread's messages handled in between.
#include <gtest/gtest.h>

#include "demodUnit.h"
#include "k418recorder.h"
#include "k418recorderpanel.h"
#include "k418windowdata.h"
#include "panelUnit.h"
#include "panelfixture.h"

namespace {

class PanelRemovalTest : public TPanelSimFixture {
protected:
  // Handles the GUI thread's messages until the channel at that position
  // has blocks in its wave output (its audio runs through the system's
  // output and its callback), at most 5 s.
  bool PumpUntilHeard(unsigned position) {
    HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    LARGE_INTEGER due;
    due.QuadPart = -100000;  // 10 ms
    SetWaitableTimer(timer, &due, 10, nullptr, nullptr, FALSE);
    bool heard = false;
    const DWORD start = GetTickCount();
    while (!heard && GetTickCount() - start < 5000) {
      MsgWaitForMultipleObjects(1, &timer, FALSE, 1000, QS_ALLINPUT);
      Pump();
      TK418virtDemod* channel = panel->GetDemod(static_cast<int>(position));
      heard = channel && channel->GetWaveOutQueued() > 0;
    }
    CancelWaitableTimer(timer);
    CloseHandle(timer);
    return heard;
  }
  TK418RecorderPanel* Strip() { return panel->AudioRecorderPanel; }
  // Channels up to three, added as the "+" tab adds them (with their wave
  // output), each tuned into the DDC band a few kHz apart.
  void FillUp() {
    while (data->RXCount < 3) ASSERT_TRUE(panel->AddChannel(true));
    for (unsigned p = 0; p < 3; ++p) {
      TK418virtDemod* channel = panel->GetDemod(static_cast<int>(p));
      const int32_t offset = 5000 * (static_cast<int32_t>(channel->GetChannelIndex()) - 1);
      channel->SetFreq(Ddc() + offset, offset, false);
      channel->UpdateStreaming(Ddc(), true);
    }
  }
};

}  // namespace

TEST_F(PanelRemovalTest, TheAudioStripNeverKeepsARemovedChannelsRecorder) {
  struct Case {
    const char* name;
    unsigned active;
    unsigned removed;
  } const cases[] = {
      {"the active channel", 1, 1},
      {"the active last channel", 2, 2},
      {"below the active one", 2, 0},
      {"above the active one", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillUp();
    panel->SetActiveChannel(c.active);
    Pump();
    ASSERT_TRUE(PumpUntilHeard(c.active));
    ASSERT_EQ(Strip()->GetRecorder(), panel->GetDemod(static_cast<int>(c.active))->GetRecorder())
        << "the strip shows the active channel's recorder";
    TK418Recorder* gone = panel->GetDemod(static_cast<int>(c.removed))->GetRecorder();
    ASSERT_TRUE(panel->RemoveChannel(c.removed));
    EXPECT_NE(Strip()->GetRecorder(), gone) << "before any message is handled";
    Pump();
    ASSERT_NE(panel->GetActiveChannel(), nullptr);
    EXPECT_EQ(Strip()->GetRecorder(), panel->GetActiveChannel()->GetRecorder()) << "after the set-up";
  }
  // The last channel: no recorder is left to show.
  while (data->RXCount > 1) ASSERT_TRUE(panel->RemoveChannel(data->RXCount - 1));
  panel->SetActiveChannel(0);
  Pump();
  ASSERT_TRUE(panel->RemoveChannel(0));
  Pump();
  EXPECT_EQ(Strip()->GetRecorder(), nullptr);
  ASSERT_TRUE(panel->AddChannel(true));
}

TEST_F(PanelRemovalTest, StreamingChannelsGoAndComeAgainAndAgain) {
  for (int round = 0; round < 12; ++round) {
    FillUp();
    const unsigned position = static_cast<unsigned>(round) % data->RXCount;
    // Every other round the removed channel is the active one, which
    // streams and plays.
    const unsigned active = round % 2 ? position : (position + 1) % data->RXCount;
    panel->SetActiveChannel(active);
    Pump();
    ASSERT_TRUE(PumpUntilHeard(active)) << "round " << round;
    // A strip refresh, as the recorder's own change posts it, is still
    // queued when the channel goes.
    Strip()->OnRecorderChange(Strip()->GetRecorder());
    ASSERT_TRUE(panel->RemoveChannel(position)) << "round " << round;
    Pump();
  }
  FillUp();
  EXPECT_EQ(data->RXCount, 3u);
  for (unsigned p = 0; p < 3; ++p)
    EXPECT_EQ(data->ChannelMap[panel->GetDemod(static_cast<int>(p))->GetChannelIndex()], static_cast<int32_t>(p));
}
