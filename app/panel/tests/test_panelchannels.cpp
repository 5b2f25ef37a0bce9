// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The panel's channels on the scripted receiver: numbering and positions,
// the active channel after a removal, the two refusals (no free number, a
// position past the count), the "New" subkey, how a tab paints, the
// teardown's order, and channel streams from library threads while
// channels come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "mypanel.h"
#include "panelUnit.h"
#include "shared64.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

std::vector<std::string> gTrace;
void CaptureTrace(void*, const char* text, unsigned length) { gTrace.emplace_back(text, length); }

DWORD gTicks = 100000;
DWORD FakeTicks() { return gTicks; }

class PanelChannelsTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxchan", false);
    StartWithoutChannels();
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
  }
  void TearDown() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    delete window;
    SetMainClockSeam(nullptr);
    TK418WindowFixture::TearDown();
  }
  std::string Name(unsigned position) { return panel->GetDemod(static_cast<int>(position))->GetName().GetText(); }
  void Add(unsigned n) {
    for (unsigned i = 0; i < n; ++i) ASSERT_TRUE(panel->AddChannel(false));
  }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
};

}  // namespace

TEST_F(PanelChannelsTest, ANewChannelTakesTheLowestFreeNumberAndTheNextPosition) {
  Add(3);
  EXPECT_EQ(data->RXCount, 3u);
  EXPECT_EQ(Name(0), "RX1");
  EXPECT_EQ(Name(2), "RX3");
  EXPECT_EQ(panel->GetChannelButton(2)->Tag, 2);
  EXPECT_EQ(panel->GetChannelButton(2)->GetLeft(), 2 * 20 + 10);

  ASSERT_TRUE(panel->RemoveChannel(0));
  EXPECT_EQ(Name(0), "RX2");
  EXPECT_EQ(Name(1), "RX3");
  EXPECT_EQ(data->ChannelMap[0], -1);
  EXPECT_EQ(data->ChannelMap[1], 0);
  EXPECT_EQ(data->ChannelMap[2], 1);
  EXPECT_EQ(panel->GetChannelButton(2), nullptr) << "the last tab goes";

  ASSERT_TRUE(panel->AddChannel(false));
  EXPECT_EQ(Name(2), "RX1") << "number 1 was free again";
  EXPECT_EQ(panel->GetDemod(2)->GetChannelIndex(), 0);
  EXPECT_EQ(data->ChannelMap[0], 2);
  // Each audio recorder carries its channel's number, not its position.
  for (int p = 0; p < 3; ++p)
    EXPECT_EQ(panel->GetDemod(p)->GetRecorder()->Tag, panel->GetDemod(p)->GetChannelIndex()) << "position " << p;
  EXPECT_EQ(panel->GetDemod(0)->GetRecorder()->Tag, 1);
}

TEST_F(PanelChannelsTest, RemovingKeepsOrMovesTheActiveChannel) {
  struct Case {
    const char* name;
    unsigned count;
    int active;
    unsigned removed;
    int activeAfter;
    const char* activeName;  // the channel active afterwards
  } const cases[] = {
      {"the active last one: the new last one", 3, 2, 2, 1, "RX2"},
      {"below the active one: same channel, new position", 3, 2, 0, 1, "RX3"},
      {"above the active one: unchanged", 3, 0, 2, 0, "RX1"},
      {"the only one: none", 1, 0, 0, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (data->RXCount) panel->RemoveChannel(0);
    for (int32_t& entry : data->ChannelMap) entry = -1;
    Add(c.count);
    panel->SetActiveChannel(static_cast<unsigned>(c.active));
    ASSERT_TRUE(panel->RemoveChannel(c.removed));
    EXPECT_EQ(data->ActiveChannel, c.activeAfter);
    if (c.activeName) {
      EXPECT_EQ(Name(static_cast<unsigned>(c.activeAfter)), c.activeName);
      EXPECT_TRUE(panel->GetChannelButton(static_cast<unsigned>(c.activeAfter))->IsDown()) << "its tab is pressed";
      EXPECT_TRUE(panel->GetDemod(c.activeAfter)->IsActive());
    }
  }
}

TEST_F(PanelChannelsTest, APositionAtOrPastTheCountRemovesNothing) {
  Add(2);
  Tmy_Btn2* second = panel->GetChannelButton(1);
  TK418virtDemod* kept = panel->GetDemod(1);
  for (unsigned position : {2u, 3u, 100u}) {
    EXPECT_FALSE(panel->RemoveChannel(position)) << position;
    EXPECT_EQ(data->RXCount, 2u) << position;
    EXPECT_EQ(panel->GetChannelButton(1), second) << "the live channel's tab stays: " << position;
    EXPECT_EQ(panel->GetDemod(1), kept) << position;
  }
  ASSERT_TRUE(panel->RemoveChannel(1));
  EXPECT_EQ(panel->GetChannelSlot(1), nullptr) << "the vacated slot names no channel";
  EXPECT_FALSE(panel->RemoveChannel(1)) << "once more: nothing is deleted twice";
  ASSERT_TRUE(panel->RemoveChannel(0));
  EXPECT_FALSE(panel->RemoveChannel(0)) << "no channel left";
}

TEST_F(PanelChannelsTest, WithoutAFreeNumberNothingIsCreated) {
  Add(1);
  // Numbers that no live channel bears, but that are not free.
  const uint32_t possible = data->DeviceInfo.ChannelCount;
  for (uint32_t n = 1; n < possible; ++n) data->ChannelMap[n] = 7;
  EXPECT_FALSE(panel->AddChannel(false));
  EXPECT_EQ(data->RXCount, 1u);
  EXPECT_EQ(panel->GetChannelButton(1), nullptr);
  for (uint32_t n = 1; n < possible; ++n) data->ChannelMap[n] = -1;
  // At the maximum: refused as well.
  Add(possible - 1);
  EXPECT_FALSE(panel->AddChannel(false));
  EXPECT_EQ(data->RXCount, possible);
}

TEST_F(PanelChannelsTest, AChannelFromTheTabStripReadsTheNewSubkey) {
  const std::string newKey = key + "\\New";
  HKEY missing = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, newKey.c_str(), 0, KEY_READ, &missing), ERROR_SUCCESS);
  ASSERT_TRUE(panel->AddChannel(true));
  HKEY made;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, newKey.c_str(), 0, KEY_READ, &made), ERROR_SUCCESS)
      << "created empty when missing";
  RegCloseKey(made);
  EXPECT_EQ(panel->GetDemod(0)->GetSettings()->LSquelch, -100) << "the channel defaults";

  HKEY stored;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, newKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stored, nullptr),
            ERROR_SUCCESS);
  const DWORD level = static_cast<DWORD>(-77);
  RegSetValueExA(stored, "LSquelch", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof level);
  RegCloseKey(stored);
  ASSERT_TRUE(panel->AddChannel(true));
  EXPECT_EQ(panel->GetDemod(1)->GetSettings()->LSquelch, -77);
  ASSERT_TRUE(panel->AddChannel(false));
  EXPECT_NE(panel->GetDemod(2)->GetSettings()->LSquelch, -77) << "the settings load's channels do not read it";
}

namespace {

// A tab painted into a memory bitmap of its own size, white first.
struct TTabPicture {
  explicit TTabPicture(Tmy_Btn2* tab) : bitmap(tab->GetBoundsWidth(), tab->GetBoundsHeight()) {
    HDC dc = bitmap.GetDC();
    RECT all = {0, 0, bitmap.GetWidth(), bitmap.GetHeight()};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    tab->OnPaint.Invoke(tab, dc);
    bitmap.ReleaseDC();
  }
  // Pixels of exactly that colour in the rectangle.
  int Count(COLORREF colour, RECT r) {
    int n = 0;
    for (int y = r.top; y < r.bottom && y < bitmap.GetHeight(); ++y)
      for (int x = r.left; x < r.right && x < bitmap.GetWidth(); ++x) {
        const DWORD p = bitmap.GetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)) & 0xFFFFFF;
        n += RGB(GetBValue(p), GetGValue(p), GetRValue(p)) == colour;
      }
    return n;
  }
  TmyBitmap32 bitmap;
};

}  // namespace

TEST_F(PanelChannelsTest, TabsPaintRedOutOfBandAndTheirPadlockByLockState) {
  Add(1);
  Tmy_Btn2* tab = panel->GetChannelButton(0);
  tab->Resize(60, 30);
  TK418virtDemod* channel = panel->GetDemod(0);
  const RECT name = {0, 0, 24, 14}, lock = {48, 4, 57, 16};
  // The channel far from the DDC band: its name is red.
  StoreShared(channel->GetSettings()->Freq, int64_t(25000000));
  data->DDCFrequency = 1000000;
  EXPECT_GT(TTabPicture(tab).Count(0x0000CC, name), 0);
  // Its frequency in the lower half, every figure above the tab's frame.
  const int frame = tab->GetBorderWidth();
  EXPECT_GT(TTabPicture(tab).Count(0x0000CC, RECT{0, 15, 60, 30 - frame}), 0);
  EXPECT_EQ(TTabPicture(tab).Count(0x0000CC, RECT{0, 30 - frame, 60, 30}), 0);
  // In the band (at the centre): no red.
  StoreShared(channel->GetSettings()->Freq, static_cast<int64_t>(data->DDCFrequency) + channel->GetRelativeFrequency());
  channel->SetActive(true);
  EXPECT_EQ(TTabPicture(tab).Count(0x0000CC, name), 0);

  // Locked and not active, it holds the band against a move: within 2 s
  // of the refused move the red padlock blinks (on in the first 200 ms of
  // each 400).
  TK418ClockSeam seam;
  seam.tickCount = &FakeTicks;
  SetMainClockSeam(&seam);
  Add(1);
  StoreShared(panel->GetDemod(1)->GetSettings()->Freq, LoadShared(channel->GetSettings()->Freq));
  panel->SetActiveChannel(1);
  ASSERT_EQ(data->ActiveChannel, 1);
  channel->GetSettings()->Locked = 1;
  EXPECT_FALSE(panel->SetDDCFrequency(data->DDCFrequency + 5000000)) << "the locked channel holds the band";
  gTicks += 100;
  const COLORREF red = RGB(0xE0, 0x10, 0x10);
  EXPECT_GT(TTabPicture(tab).Count(red, lock), 10);
  gTicks += 200;
  EXPECT_EQ(TTabPicture(tab).Count(red, lock), 0) << "the blink's off half";
  // Afterwards: the light-violet picture in the tab's text colour (up) or
  // the dark-blue one in its face colour (down).
  gTicks += 3000;
  tab->SetDown(0, 0);
  const COLORREF text = static_cast<COLORREF>(tab->GetTextColor());
  EXPECT_GT(TTabPicture(tab).Count(text, lock), 10);
  tab->SetDown(1, 0);
  const COLORREF face = static_cast<COLORREF>(tab->GetFaceColor());
  EXPECT_GT(TTabPicture(tab).Count(face, lock), 10);
  channel->GetSettings()->Locked = 0;
  EXPECT_EQ(TTabPicture(tab).Count(face, lock), 0) << "no padlock once unlocked";
}

TEST_F(PanelChannelsTest, ATabsClickBringsTheBandToItsChannelAndTellsThePlugins) {
  Add(2);
  std::vector<std::pair<uint32_t, int32_t>> heard;
  struct TListener {
    std::vector<std::pair<uint32_t, int32_t>>* heard;
    void Notice(uint32_t code, int32_t a, int32_t, void*) { heard->push_back({code, a}); }
  } listener{&heard};
  window->OnPluginNotify.Bind(&TListener::Notice, &listener);
  panel->SetDDCFrequency(7000000);
  TK418virtDemod* distant = panel->GetDemod(1);
  StoreShared(panel->GetDemod(0)->GetSettings()->Freq, int64_t(7000000));
  StoreShared(distant->GetSettings()->Freq, int64_t(9500000));
  ASSERT_FALSE(distant->UpdateStreaming(static_cast<int64_t>(data->DDCFrequency), false)) << "outside today's band";
  Tmy_Btn2* tab = panel->GetChannelButton(1);
  tab->SetDown(1, 0);
  tab->PerformClick();
  EXPECT_EQ(data->ActiveChannel, 1);
  EXPECT_EQ(data->DDCFrequency, 9500000u) << "a lone channel takes the band's centre";
  EXPECT_TRUE(distant->UpdateStreaming(static_cast<int64_t>(data->DDCFrequency), false)) << "it can stream now";
  EXPECT_EQ(LoadShared(distant->GetSettings()->Freq), 9500000);
  EXPECT_EQ(LoadShared(panel->GetDemod(0)->GetSettings()->Freq), 7000000) << "the other keeps its frequency";
  std::vector<int32_t> active;
  for (const auto& [code, a] : heard)
    if (code == 0x0F02) active.push_back(a);
  EXPECT_EQ(active, std::vector<int32_t>{1}) << "the active-channel notice with the tab's position";
  window->OnPluginNotify.Reset();
}

TEST_F(PanelChannelsTest, TheTeardownStopsDDCThenDeletesTheChannelsInOrder) {
  Add(2);
  panel->traceFlags = 1;
  gTrace.clear();
  SetDebugOutputSink(&CaptureTrace, nullptr);
  ClearDoubleCalls();
  delete window;
  window = nullptr;
  SetDebugOutputSink(nullptr, nullptr);
  std::vector<std::string> order;
  for (const std::string& line : gTrace)
    for (const char* mark : {"TK418Panel::~TK418Panel IN", "Stopping DDC", "Stopping recorders", "Deleting RX #1",
                             "Deleting RX #2", "TK418Panel::~TK418Panel OUT"})
      if (line.find(mark) != std::string::npos) order.push_back(mark);
  EXPECT_EQ(order, (std::vector<std::string>{"TK418Panel::~TK418Panel IN", "Stopping DDC", "Stopping recorders",
                                             "Deleting RX #1", "Deleting RX #2", "TK418Panel::~TK418Panel OUT"}));
  const std::vector<std::string> calls = DoubleCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "StopDDC1"), calls.end());
}

TEST_F(PanelChannelsTest, StreamsFromLibraryThreadsNeverReachARemovedChannel) {
  Add(3);
  std::atomic<bool> stop{false};
  std::atomic<unsigned> delivered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      std::vector<float> block(2 * 256, 0.01f);
      while (!stop.load()) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
          if (t == 0) window->Halvex_DDC2StreamCallback(device, ch, block.data(), 256);
          else if (t == 1) window->Halvex_AudioStreamCallback(device, ch, 1, block.data(), 256);
          else window->Halvex_DDC2PreprocessedStreamCallback(device, ch, block.data(), 256, 0.0f, 0.0f);
        }
        delivered.fetch_add(1);
      }
    });
  }
  for (int round = 0; round < 60; ++round) {
    panel->RemoveChannel(static_cast<unsigned>(round % 3) % (data->RXCount ? data->RXCount : 1));
    panel->AddChannel(false);
  }
  stop.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_GT(delivered.load(), 0u);
  EXPECT_EQ(data->RXCount, 3u);
  for (unsigned p = 0; p < 3; ++p) EXPECT_EQ(data->ChannelMap[panel->GetDemod(static_cast<int>(p))->GetChannelIndex()],
                                             static_cast<int32_t>(p));
}

// The device calls back an audio block while it holds the channel's
// processing lock, and that callback takes the channel lock; its reads wait
// for the processing lock. Here the double's level read waits for a mutex
// that a second thread, standing for the audio playback thread, takes
// before it delivers an audio block of the same channel. Read under the
// channel lock, the DDC2 block and the audio block wait for each other for
// ever; the hang guard (many times what the two take) then breaks the wait.
namespace {
struct TLockOrderRun {
  std::atomic<DWORD> ddc2Thread{0};
  HANDLE done[2] = {};           // each thread at its end
  HANDLE processing = nullptr;   // the device's processing lock
  HANDLE inRead = nullptr;       // the DDC2 thread is in the level read
  HANDLE audioHolds = nullptr;   // the playback thread holds the processing lock
  HANDLE abort = nullptr;        // the hang guard fired
  std::atomic<bool> readWaitedOut{false};
};
TLockOrderRun* gOrderRun = nullptr;

void WaitForProcessingLock(uint32_t) {
  TLockOrderRun* run = gOrderRun;
  if (!run || GetCurrentThreadId() != run->ddc2Thread) return;
  SetEvent(run->inRead);
  const HANDLE audio[2] = {run->audioHolds, run->abort};
  WaitForMultipleObjects(2, audio, FALSE, INFINITE);
  const HANDLE lock[2] = {run->processing, run->abort};
  if (WaitForMultipleObjects(2, lock, FALSE, INFINITE) == WAIT_OBJECT_0) ReleaseMutex(run->processing);
  else run->readWaitedOut = true;
}
}  // namespace

TEST_F(PanelChannelsTest, TheDDC2BlockReadsTheDeviceWithTheChannelLockLeft) {
  Add(1);
  TK418virtDemod* demod = panel->GetDemod(0);
  demod->SetActive(true);  // only the active channel reads the device
  TLockOrderRun run;
  run.processing = CreateMutexA(nullptr, FALSE, nullptr);
  run.inRead = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  run.audioHolds = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  run.abort = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  for (HANDLE& h : run.done) h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  gOrderRun = &run;
  SetDoubleLevelHook(&WaitForProcessingLock);
  std::vector<float> block(2 * 256, 0.01f);
  std::thread ddc2([&] {
    run.ddc2Thread = GetCurrentThreadId();
    window->Halvex_DDC2StreamCallback(device, 0, block.data(), 256);
    SetEvent(run.done[0]);
  });
  std::thread playback([&] {
    const HANDLE seen[2] = {run.inRead, run.abort};
    WaitForMultipleObjects(2, seen, FALSE, INFINITE);
    WaitForSingleObject(run.processing, INFINITE);
    SetEvent(run.audioHolds);
    window->Halvex_AudioStreamCallback(device, 0, 1, block.data(), 256);
    ReleaseMutex(run.processing);
    SetEvent(run.done[1]);
  });
  // The hang guard: both take milliseconds.
  const bool finished = WaitForMultipleObjects(2, run.done, TRUE, 20000) == WAIT_OBJECT_0;
  if (!finished) SetEvent(run.abort);
  ddc2.join();
  playback.join();
  SetDoubleLevelHook(nullptr);
  gOrderRun = nullptr;
  EXPECT_TRUE(finished) << "the DDC2 block waited for the device while it held the channel lock";
  EXPECT_FALSE(run.readWaitedOut.load());
  EXPECT_EQ(WaitForSingleObject(run.inRead, 0), WAIT_OBJECT_0) << "the level was read";
  for (HANDLE h : {run.processing, run.inRead, run.audioHolds, run.abort, run.done[0], run.done[1]}) CloseHandle(h);
}
