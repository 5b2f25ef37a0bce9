// HALVEX_GUI_TEST: the scanner is a real window over a real main window.
// The scanner on a driven clock: which memories a scan takes (a group whose
// name holds "/" among them), the 300 ms an
// entry is listened to, the squelch decision, the four resume rules and one
// outside them, the scan buttons while paused, the found action "stop", the
// preselectors and squelch given back, the settings kept, a peer's index
// refused and the network's scan-list chunks. The timer is ticked by hand.
#include <gtest/gtest.h>

#include <functional>

#include "demodUnit.h"
#include "fakeserver.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "memorytesting.h"
#include "messagepump.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myinput.h"
#include "myintedit.h"
#include "panelUnit.h"
#include "scannerwindow.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// The driven clock: milliseconds for the tick count and the precise clock.
uint32_t gNowMs = 1000;
DWORD Ticks() { return gNowMs; }
int64_t Monotonic() { return static_cast<int64_t>(gNowMs) * 10000; }
// The controls' timers hand out ids and never tick by themselves.
int gNextTimer = 7000;
int StartNoTimer(TmyControl*, int) { return ++gNextTimer; }
void StopNoTimer(TmyControl*, int) {}

class ScannerTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxscan", false, 3);
    LoadTextTable();
    gNowMs = 1000;
    TK418ClockSeam seam;
    seam.tickCount = Ticks;
    seam.monotonic = Monotonic;
    SetMainClockSeam(&seam);
    TmyInputSeam input = {};
    input.startTimer = StartNoTimer;
    input.stopTimer = StopNoTimer;
    SetInputSeam(&input);
    window = new TK418window(device);
    data = window->GetData();
    memory = data->Memory;
    group = memory->CreateFolder(nullptr, "Scan", true);
  }
  void TearDown() override {
    delete window;
    SetMainClockSeam(nullptr);
    SetInputSeam(nullptr);
    TK418WindowFixture::TearDown();
  }
  TMemoryItem* Add(TMemoryFolder* folder, uint64_t hz, uint8_t squelch = 0, int16_t level = 0, uint32_t flags = 0x1B,
                   uint32_t bandwidth = 2700) {
    TMemoryItemData d = memtest::Record("", hz);
    d.flags = flags;
    d.mode = 1;
    d.bandwidth = bandwidth;
    d.squelchFlags = squelch;
    d.levelSquelch = level;
    return memory->AddItem(folder, &d, true);
  }
  TScannerWindow* Open(const char* path = "Memory/Scan") {
    window->ShowScannerWindow();
    TScannerWindow* scanner = window->GetScannerWindow();
    Tmy_ComboBox* list = scanner->GetGroupList();
    for (unsigned i = 0; i < list->GetCount(); ++i)
      if (list->GetItem(static_cast<int>(i)) == path) list->SetItemIndex(static_cast<int>(i));
    return scanner;
  }
  // Advances the clock by ms and ticks the scanner.
  void Tick(TScannerWindow* scanner, uint32_t ms = 50) {
    gNowMs += ms;
    scanner->DoOnTimer(scanner->GetTimerId());
  }
  TK418DemodResults* Results() { return window->GetPanel()->GetActiveChannel()->GetResults(); }
  // A signal at this level in dBm on the active channel.
  void Signal(float dBm) {
    Results()->RMSLevel = dBm;
    Results()->NoiseContent = 10;
    Results()->VoiceLevel = 50;
  }
  uint64_t Tuned() { return window->GetPanel()->GetActiveRXFrequency(); }

  TK418window* window = nullptr;
  TK418windowData* data = nullptr;
  TMemory* memory = nullptr;
  TMemoryFolder* group = nullptr;
};

TEST_F(ScannerTest, AScanTakesTheGroupsOwnMemoriesThatAreNotLockedOut) {
  Add(group, 7000000, 0, 0, 0x1B | kMemoryScanLockout);
  TMemoryFolder* sub = memory->CreateFolder(group, "Sub", true);
  Add(sub, 7100000);
  TScannerWindow* scanner = Open();
  scanner->GetScanUpButton()->PerformClick();
  EXPECT_EQ(data->ScannerState, 0u) << "every memory of the group is locked out, the sub-group's is not its own";
  EXPECT_FALSE(scanner->IsTimerRunning());

  data->DisplayOffset = 1000000;
  Add(group, 1000000);                     // at the display offset: frequency 0, skipped
  Add(group, 9000000, 0, 0, 0x1B, 70000);  // bandwidth past 16 bits
  Add(group, 8000000);
  scanner->GetScanDownButton()->PerformClick();
  EXPECT_EQ(data->ScannerState, 1u);
  ASSERT_EQ(scanner->GetCount(), 3);
  const auto& list = scanner->GetRoundList();
  EXPECT_EQ(list[0].frequency, 8000000u) << "descending, the display offset taken off";
  EXPECT_EQ(list[0].bandwidth, 70000u & 0xFFFF);
  EXPECT_EQ(list[1].frequency, 7000000u);
  EXPECT_EQ(list[2].frequency, 0u);
  // Refused: the receiver off.
  window->GetPowerButton()->SetDown(0, 0);
  EXPECT_FALSE(scanner->BuildScanList(1));
}

// A group whose name holds the path separator (a file of an older
// version may bring one) is scanned as itself, and stays chosen when the
// database changes.
TEST_F(ScannerTest, AGroupNameHoldingASlashIsScannedAsItself) {
  Add(memory->GetRoot(), 15000000);
  TMemoryFolder* amfm = memory->CreateFolder(nullptr, "AM/FM", true);
  Add(amfm, 9810000);
  TScannerWindow* scanner = Open("Memory/AM/FM");
  ASSERT_EQ(scanner->GetGroupList()->GetText(), "Memory/AM/FM");
  scanner->GetScanUpButton()->PerformClick();
  EXPECT_EQ(data->ScannerState, 1u);
  ASSERT_EQ(scanner->GetCount(), 1);
  EXPECT_EQ(scanner->GetRoundList()[0].frequency, 9810000u);
  scanner->GetStopButton()->PerformClick();
  memory->CreateFolder(nullptr, "AM", true);  // "Memory/AM" lists before it
  EXPECT_EQ(scanner->GetGroupList()->GetText(), "Memory/AM/FM");
  EXPECT_TRUE(scanner->BuildScanList(1)) << "its memory is found";
}

TEST_F(ScannerTest, ASilentEntryIsLeftAfterItsSettlingAndDwellTime) {
  Add(group, 7000000, 0x03, -50);  // its own level squelch at -50 dBm
  Add(group, 7100000, 0x03, -50);
  TScannerWindow* scanner = Open();
  ASSERT_EQ(scanner->GetDwell()->GetValue(), 200);
  scanner->GetScanUpButton()->PerformClick();
  Tick(scanner);  // the round starts: entry 0 tuned
  EXPECT_EQ(data->ScannerState, 2u);
  EXPECT_EQ(Tuned(), 7000000u);
  EXPECT_EQ(Results()->RMSLevel, -200.0f) << "no signal until measured";
  Results()->RMSLevel = -90;  // silent
  for (int t = 50; t < 300; t += 50) {
    Tick(scanner);
    EXPECT_EQ(Tuned(), 7000000u) << t << " ms after tuning";
  }
  Tick(scanner);
  EXPECT_EQ(Tuned(), 7100000u) << "300 ms after tuning";
  EXPECT_EQ(scanner->GetCurrent(), 1);
}

TEST_F(ScannerTest, WithoutAnySquelchTheFirstCheckFindsASignal) {
  Add(group, 7000000);
  Add(group, 7100000);
  TScannerWindow* scanner = Open();
  scanner->GetScanUpButton()->PerformClick();
  Tick(scanner);
  Tick(scanner);
  EXPECT_EQ(data->ScannerState, 2u) << "50 ms: still settling";
  Tick(scanner);
  EXPECT_EQ(data->ScannerState, 3u) << "100 ms: judged live at once";
  EXPECT_EQ(Tuned(), 7000000u);

  // With the channel's own level squelch on, an entry without squelch is
  // judged by it.
  scanner->GetStopButton()->PerformClick();
  Tick(scanner);
  TK418SquelchRecord channel = {};
  channel.Level = -70;
  window->GetPanel()->SetSquelchOverride(&channel, 0x001);
  scanner->GetScanUpButton()->PerformClick();
  Tick(scanner);
  Results()->RMSLevel = -80;
  Tick(scanner);
  Tick(scanner);
  EXPECT_EQ(data->ScannerState, 2u) << "-80 dBm under the channel's -70";
  Results()->RMSLevel = -60;
  Tick(scanner);
  EXPECT_EQ(data->ScannerState, 3u);
}

TEST_F(ScannerTest, TheResumeRulesDecideWhenAPausedScanGoesOn) {
  struct Case { uint32_t rule; bool signalStays; uint32_t afterSeconds; bool resumed; };
  const Case cases[] = {
      {0, false, 0, true},    // the signal went: on at once
      {0, true, 10, false},
      {1, true, 4, false},    // the delay time, signal or not
      {1, true, 6, true},
      {2, false, 0, true},    // whichever comes first
      {2, true, 6, true},
      {3, true, 60, false},   // a signal that stays holds it for ever
      {3, false, 6, true},
      {7, false, 60, false},  // no such rule: it waits for a button
  };
  Add(group, 7000000, 0x03, -50);
  Add(group, 7100000, 0x03, -50);
  TScannerWindow* scanner = Open();
  data->ScannerDelayTime = 5;
  for (const Case& c : cases) {
    data->ScannerResumeAction = c.rule;
    scanner->GetScanUpButton()->PerformClick();
    Tick(scanner);
    Signal(-40);
    Tick(scanner);
    Tick(scanner);
    ASSERT_EQ(data->ScannerState, 3u) << c.rule;
    if (!c.signalStays) Signal(-90);
    for (uint32_t ms = 0; ms < c.afterSeconds * 1000 + 50 && data->ScannerState == 3; ms += 50) Tick(scanner);
    EXPECT_EQ(data->ScannerState == 2, c.resumed) << "rule " << c.rule << " after " << c.afterSeconds << " s";
    if (c.resumed) {
      EXPECT_EQ(Tuned(), 7100000u) << "moved on to the next entry at once";
    }
    scanner->GetStopButton()->PerformClick();
    Tick(scanner);
  }
}

TEST_F(ScannerTest, TheScanButtonsWhilePausedResumeOrRestart) {
  Add(group, 7000000, 0x03, -50);
  Add(group, 7100000, 0x03, -50);
  Add(group, 7200000, 0x03, -50);
  TScannerWindow* scanner = Open();
  scanner->GetScanUpButton()->PerformClick();
  Tick(scanner);
  Signal(-40);
  Tick(scanner);
  Tick(scanner);
  ASSERT_EQ(data->ScannerState, 3u);
  scanner->GetScanUpButton()->PerformClick();
  EXPECT_EQ(data->ScannerState, 2u) << "its own direction resumes";
  EXPECT_EQ(Tuned(), 7100000u);
  Signal(-40);
  Tick(scanner);
  Tick(scanner);
  ASSERT_EQ(data->ScannerState, 3u);
  scanner->GetScanDownButton()->PerformClick();
  EXPECT_EQ(data->ScannerState, 1u) << "the other direction starts anew";
  EXPECT_EQ(scanner->GetRoundList()[0].frequency, 7200000u);
  // Paused by hand and back.
  Tick(scanner);
  scanner->GetPauseButton()->PerformClick();
  EXPECT_EQ(data->ScannerState, 4u);
  scanner->GetPauseButton()->PerformClick();
  EXPECT_EQ(data->ScannerState, 2u);
}

TEST_F(ScannerTest, FoundActionStopEndsTheScanAndGivesBackSquelchAndPreselectors) {
  Add(group, 7000000, 0x03, -50);
  TK418Panel* panel = window->GetPanel();
  TK418SquelchRecord before = {};
  before.Level = -100;
  panel->SetSquelchOverride(&before, 0x002);  // noise squelch on
  data->Device->SetPreselectors(2400000, 23300000);
  data->ScannerFoundAction = 1;
  TScannerWindow* scanner = Open();
  scanner->GetScanUpButton()->PerformClick();
  uint32_t low = 0, high = 0;
  data->Device->GetPreselectors(&low, &high);
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 50000000u) << "off while the round starts";
  Tick(scanner);
  data->Device->GetPreselectors(&low, &high);
  EXPECT_EQ(low, 2400000u) << "given back when the first entry is tuned";
  EXPECT_EQ(panel->GetActiveChannel()->GetSettings()->SquelchFlags, 0x001u) << "the entry's level squelch";
  Signal(-40);
  Tick(scanner);
  Tick(scanner);
  EXPECT_EQ(data->ScannerState, 0u);
  Tick(scanner);
  EXPECT_FALSE(scanner->IsTimerRunning());
  EXPECT_EQ(panel->GetActiveChannel()->GetSettings()->SquelchFlags, 0x002u) << "the channel's squelch again";
  EXPECT_EQ(scanner->GetStopButton()->IsEnabled(), false);
}

// The channel's own squelch is saved once per scan: rounds that begin anew
// after the entries set theirs keep it, and Stop gives it back.
TEST_F(ScannerTest, StopAfterSeveralRoundsGivesBackTheChannelsOwnSquelch) {
  Add(group, 7000000, 0x03, -50);
  Add(group, 7100000, 0x03, -50);
  TK418Panel* panel = window->GetPanel();
  TK418SquelchRecord before = {};
  before.Noise = 40;
  panel->SetSquelchOverride(&before, 0x002);  // noise squelch on
  TScannerWindow* scanner = Open();
  scanner->GetScanUpButton()->PerformClick();
  // Two silent rounds: each entry is left after 300 ms, then a round begins.
  for (int t = 0; t < 30; ++t) {
    Tick(scanner);
    Results()->RMSLevel = -90;
  }
  ASSERT_NE(data->ScannerState, 0u);
  EXPECT_EQ(panel->GetActiveChannel()->GetSettings()->SquelchFlags, 0x001u) << "an entry's squelch meanwhile";
  scanner->GetStopButton()->PerformClick();
  Tick(scanner);
  EXPECT_EQ(data->ScannerState, 0u);
  EXPECT_EQ(panel->GetActiveChannel()->GetSettings()->SquelchFlags, 0x002u) << "the channel's own squelch";
  TK418SquelchRecord now = {};
  panel->GetSquelchOverride(&now);
  EXPECT_EQ(now.Noise, 40);
}

// However the window goes while a scan runs, the squelch and the
// preselectors are given back.
TEST_F(ScannerTest, ClosingTheWindowDuringAScanGivesBackSquelchAndPreselectors) {
  Add(group, 7000000, 0x03, -50);
  TK418Panel* panel = window->GetPanel();
  struct Way {
    const char* name;
    void (*close)(TScannerWindow*);
  } ways[] = {
      {"Close button", [](TScannerWindow* s) { s->GetCloseButton()->PerformClick(); }},
      {"close box", [](TScannerWindow* s) { PostMessageA(s->GetHandle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TK418SquelchRecord before = {};
    before.Noise = 40;
    panel->SetSquelchOverride(&before, 0x002);
    data->Device->SetPreselectors(2400000, 23300000);
    TScannerWindow* scanner = Open();
    scanner->GetScanUpButton()->PerformClick();
    // The round ends on its only entry and a new one begins: the entry's
    // squelch is on and the preselectors are off.
    for (int t = 0; t < 7; ++t) {
      Tick(scanner);
      Results()->RMSLevel = -90;
    }
    ASSERT_EQ(data->ScannerState, 1u);
    uint32_t low = 0, high = 0;
    data->Device->GetPreselectors(&low, &high);
    ASSERT_EQ(high, 50000000u);
    ASSERT_EQ(panel->GetActiveChannel()->GetSettings()->SquelchFlags, 0x001u);
    way.close(scanner);
    ASSERT_TRUE(testpump::PumpUntil([&] { return window->GetScannerWindow() == nullptr; }));
    EXPECT_EQ(data->ScannerState, 0u);
    data->Device->GetPreselectors(&low, &high);
    EXPECT_EQ(low, 2400000u);
    EXPECT_EQ(high, 23300000u);
    EXPECT_EQ(panel->GetActiveChannel()->GetSettings()->SquelchFlags, 0x002u);
  }
}

TEST_F(ScannerTest, APeersIndexOutsideTheListIsIgnored) {
  Add(group, 7000000, 0x03, -50);
  TScannerWindow* scanner = Open();
  scanner->GetScanUpButton()->PerformClick();
  Tick(scanner);
  const uint64_t tuned = Tuned();
  scanner->TuneToItem(1, false);
  scanner->OnSignalFound(5);
  scanner->TuneToItem(-1, false);
  EXPECT_EQ(data->ScannerState, 2u);
  EXPECT_EQ(Tuned(), tuned);
}

TEST_F(ScannerTest, TheWindowKeepsItsWidthDwellTimeAndGroup) {
  memory->CreateFolder(nullptr, "Other", true);
  TScannerWindow* scanner = Open("Memory/Other");
  scanner->GetDwell()->SetValue(450);
  RECT client;
  GetClientRect(scanner->GetHandle(), &client);
  const int width = client.right + 40;
  scanner->SetClientSize(width, client.bottom);
  delete scanner;
  EXPECT_EQ(window->GetScannerWindow(), nullptr);
  window->ShowScannerWindow();
  scanner = window->GetScannerWindow();
  EXPECT_EQ(scanner->GetDwell()->GetValue(), 450);
  EXPECT_EQ(scanner->GetGroupList()->GetText(), "Memory/Other");
  GetClientRect(scanner->GetHandle(), &client);
  EXPECT_EQ(client.right, width);
  // A group renamed meanwhile leaves the first entry selected.
  delete scanner;
  memory->RenameFolder(memory->GetRoot()->GetFolder(1), "Renamed");
  window->ShowScannerWindow();
  EXPECT_EQ(window->GetScannerWindow()->GetGroupList()->GetItemIndex(), 0);
}

// The command shows the window in every case; it takes the foreground
// only while no network client is served. The active window of this
// thread is read, not the desktop's foreground, which other programs on the
// same desktop may take at any time.
TEST_F(ScannerTest, TheCommandTakesTheForegroundUnlessTheServerHasClients) {
  HWND main = window->GetHandle();
  static TFakeServer server;  // outlives the window, whatever the test's end
  data->Server = &server;
  for (bool clients : {true, false}) {
    SCOPED_TRACE(clients ? "clients connected" : "no clients");
    server.clients = clients;
    ShowWindow(main, SW_SHOW);
    SetActiveWindow(main);
    ASSERT_EQ(GetActiveWindow(), main);
    window->RunMenuCommand(kMenuScanner);
    ASSERT_NE(window->GetScannerWindow(), nullptr);
    HWND scanner = window->GetScannerWindow()->GetHandle();
    EXPECT_TRUE(IsWindowVisible(scanner));
    EXPECT_EQ(GetActiveWindow() == scanner, !clients);
  }
  data->Server = nullptr;
}

TEST(ScanListChunks, ListsGoInChunksOfAThousandWithFirstAndLastMarked) {
  struct Case { int count; std::vector<TScanListChunk> chunks; };
  const uint32_t d = 200u << 16;
  const Case cases[] = {
      {1, {{0, 1, d | 3}}},
      {1000, {{0, 1000, d | 3}}},
      {1001, {{0, 1000, d | 1}, {1000, 1, d | 2}}},
      {2500, {{0, 1000, d | 1}, {1000, 1000, d}, {2000, 500, d | 2}}},
  };
  for (const Case& c : cases) {
    const std::vector<TScanListChunk> got = SplitScanList(c.count, 200);
    ASSERT_EQ(got.size(), c.chunks.size()) << c.count;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.chunks[i].first) << c.count;
      EXPECT_EQ(got[i].count, c.chunks[i].count) << c.count;
      EXPECT_EQ(got[i].flags, c.chunks[i].flags) << c.count;
    }
  }
}

}  // namespace
