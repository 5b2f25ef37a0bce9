// HALVEX_GUI_TEST: two real main windows on the scripted receivers, one serving, one a client, on loopback.
// Remote operation end to end on real loopback sockets, the scanner ticked
// on a driven clock: the client scans a memory group on the server (the
// list in two chunks, the server tunes and reports the signal it finds,
// the client's resume rule moves the server on), records on the server and
// sees the recording's state and name, and time-shifts a channel there
// (pause, pause information, skip, clear).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../channels/tests/channelfixture.h"
#include "demodUnit.h"
#include "k418memory.h"
#include "k418recorder.h"
#include "k418recorderpanel.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myinput.h"
#include "mypausebuffer.h"
#include "mysocket.h"
#include "mystringlist.h"
#include "panelUnit.h"
#include "rmtclient.h"
#include "rmtserver.h"
#include "scannerwindow.h"
#include "vmqwave.h"
#include "windowfixture.h"

namespace {

uint32_t gNowMs = 1000;
DWORD Ticks() { return gNowMs; }
int64_t Monotonic() { return static_cast<int64_t>(gNowMs) * 10000; }
int gNextTimer = 9000;
int StartNoTimer(TmyControl*, int) { return ++gNextTimer; }
void StopNoTimer(TmyControl*, int) {}

class RemoteOperationTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxremop", true, 3);
    LoadTextTable();
    SetAudioSinkFactory(&TFakeSink::Make);
    wave = LoadLibraryA("vmqwave.dll");
    ASSERT_NE(wave, nullptr);
    gVmqWaveCreateInstance =
        reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
    TK418ClockSeam seam;
    seam.tickCount = Ticks;
    seam.monotonic = Monotonic;
    SetMainClockSeam(&seam);
    TmyInputSeam input = {};
    input.startTimer = StartNoTimer;
    input.stopTimer = StopNoTimer;
    SetInputSeam(&input);
    ASSERT_TRUE(DoubleCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&demo)));
    ASSERT_TRUE(demo->Open(nullptr));
    server = new TK418window(demo);
    client = new TK418window(device);
    folder = documents + "\\served";
    CreateDirectoryA(folder.c_str(), nullptr);
    server->GetData()->ServerRecDir = folder.c_str();
    // The server's window is what puts its scanner in server mode.
    server->GetData()->ServerWindowOpen = 1;
  }
  void TearDown() override {
    delete client;
    delete server;
    Pump(0, [] { return false; });
    if (demo) demo->Release();
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do DeleteFileA((folder + "\\" + found.cFileName).c_str());
      while (FindNextFileA(h, &found));
      FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
    SetInputSeam(nullptr);
    SetMainClockSeam(nullptr);
    gVmqWaveCreateInstance = nullptr;
    SetAudioSinkFactory(nullptr);
    TK418WindowFixture::TearDown();
  }
  // Dispatches the thread's messages until done() or the limit (real
  // time) passes; it waits for messages, never sleeps.
  template <class F> bool Pump(DWORD limitMs, F done) {
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (done()) return true;
      const DWORD waited = GetTickCount() - start;
      if (waited >= limitMs) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, limitMs - waited < 50 ? limitMs - waited : 50, QS_ALLINPUT);
    }
  }
  // As Pump, but done() is asked after every single message, so a test can
  // stop between two messages already queued.
  template <class F> bool PumpEach(DWORD limitMs, F done) {
    const DWORD start = GetTickCount();
    for (;;) {
      if (done()) return true;
      const DWORD waited = GetTickCount() - start;
      if (waited >= limitMs) return false;
      MSG msg;
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
      else
        MsgWaitForMultipleObjects(0, nullptr, FALSE, limitMs - waited < 50 ? limitMs - waited : 50, QS_ALLINPUT);
    }
  }
  // Both scanners' next tick after ms on the driven clock.
  void Tick(uint32_t ms) {
    gNowMs += ms;
    for (TK418window* w : {server, client})
      if (TScannerWindow* s = w->GetScannerWindow())
        if (s->IsTimerRunning()) s->DoOnTimer(s->GetTimerId());
  }
  void Connect() {
    const uint16_t port = uint16_t(43000 + GetCurrentProcessId() % 20000);
    TK418RMT_Server* s = server->GetNetServer();
    s->ApplySettings(48000, 0, -1);
    ASSERT_TRUE(s->Listen(port));
    link = client->GetNetClient();
    ASSERT_TRUE(link->Connect("127.0.0.1", port, client->GetData()));
    ASSERT_TRUE(Pump(10000, [&] { return link->IsConnected() && s->GetClientCount() == 1 && s->GetClient(0)->IsConnected(); }));
    ASSERT_EQ(client->GetData()->ClientIsMaster, 1);
  }

  HMODULE wave = nullptr;
  IHalvexDevice* demo = nullptr;
  TK418window* server = nullptr;
  TK418window* client = nullptr;
  TK418RMT_Client* link = nullptr;
  std::string folder;
};

TEST_F(RemoteOperationTest, ClientScansAMemoryGroupOnTheServer) {
  Connect();
  TK418windowData* cd = client->GetData();
  TK418windowData* sd = server->GetData();
  cd->ScannerResumeAction = 1;  // after the delay time
  cd->ScannerDelayTime = 1;
  // 1001 memories: the list goes in two chunks.
  TMemory* memory = cd->Memory;
  TMemoryFolder* group = memory->CreateFolder(nullptr, "Net", true);
  for (int i = 0; i < 1001; ++i) {
    TMemoryItemData d = {};
    d.frequency = 5000000 + uint64_t(i) * 1000;
    d.mode = 1;
    d.bandwidth = 6000;
    d.flags = 0x1B;
    memory->AddItem(group, &d, false);
  }
  client->ShowScannerWindow();
  TScannerWindow* mine = client->GetScannerWindow();
  Tmy_ComboBox* groups = mine->GetGroupList();
  for (unsigned i = 0; i < groups->GetCount(); ++i)
    if (groups->GetItem(int(i)) == "Memory/Net") groups->SetItemIndex(int(i));
  mine->GetScanUpButton()->PerformClick();
  EXPECT_TRUE(mine->IsClientMode());
  EXPECT_EQ(cd->ScannerState, 2u);

  // The server takes both chunks whole and starts its own scan.
  ASSERT_TRUE(Pump(10000, [&] {
    return server->GetScannerWindow() && server->GetScannerWindow()->GetScanList().size() == 1001 && sd->ScannerState != 0;
  }));
  TScannerWindow* theirs = server->GetScannerWindow();
  EXPECT_TRUE(theirs->IsServerMode());
  // The server tunes the first entry and, its squelch open, finds a signal
  // 100 ms later; the client hears of it.
  Tick(50);
  EXPECT_EQ(server->GetPanel()->GetActiveRXFrequency(), 5000000u);
  Tick(100);
  EXPECT_EQ(sd->ScannerState, 3u);
  ASSERT_TRUE(Pump(10000, [&] { return cd->ScannerState == 3; }));
  EXPECT_EQ(mine->GetCurrent(), 0);
  // The client recalls the memory it found on its own panel.
  EXPECT_EQ(client->GetPanel()->GetActiveRXFrequency(), 5000000u);
  // The server waits for the client: its own rules do not resume it.
  Tick(2000);
  EXPECT_EQ(sd->ScannerState, 3u);
  // The client's rule (1 s) resumes; the server moves to the next entry.
  Tick(1000);
  ASSERT_TRUE(Pump(10000, [&] { return theirs->GetCurrent() == 1; }));
  EXPECT_EQ(theirs->GetRoundList()[1].frequency, 5001000u);

  // Stop on the client stops the server's scan.
  mine->GetStopButton()->PerformClick();
  EXPECT_EQ(cd->ScannerState, 0u);
  ASSERT_TRUE(Pump(10000, [&] { return sd->ScannerState == 0; }));
}

TEST_F(RemoteOperationTest, AClientsScopeRefreshDuringItsScanLeavesTheServersScannerWhereItIs) {
  Connect();
  TK418windowData* sd = server->GetData();
  // Squelch thresholds no signal reaches: the server steps on after every
  // dwell time.
  TMemory* memory = client->GetData()->Memory;
  TMemoryFolder* group = memory->CreateFolder(nullptr, "Quiet", true);
  for (int i = 0; i < 3; ++i) {
    TMemoryItemData d = {};
    d.frequency = 6000000 + uint64_t(i) * 5000;
    d.mode = 1;
    d.bandwidth = 6000;
    d.flags = kMemoryHasMode | kMemoryHasBandwidth | kMemoryHasSquelch;
    d.squelchFlags = 3;
    d.levelSquelch = 100;
    memory->AddItem(group, &d, false);
  }
  client->ShowScannerWindow();
  TScannerWindow* scanner = client->GetScannerWindow();
  Tmy_ComboBox* groups = scanner->GetGroupList();
  for (unsigned i = 0; i < groups->GetCount(); ++i)
    if (groups->GetItem(int(i)) == "Memory/Quiet") groups->SetItemIndex(int(i));
  scanner->GetScanUpButton()->PerformClick();
  ASSERT_EQ(client->GetData()->ScannerState, 2u);
  ASSERT_TRUE(Pump(10000, [&] {
    return server->GetScannerWindow() && server->GetScannerWindow()->GetScanList().size() == 3 && sd->ScannerState != 0;
  }));
  TScannerWindow* theirs = server->GetScannerWindow();
  TK418Panel* mine = client->GetPanel();
  TK418Panel* served = server->GetPanel();
  Tick(50);
  ASSERT_EQ(served->GetActiveRXFrequency(), 6000000u);
  ASSERT_TRUE(Pump(10000, [&] {
    return mine->GetActiveRXFrequency() == 6000000u && mine->IsScopesIdle() && served->IsScopesIdle();
  }));

  // The client's scopes refresh (any control change asks for that) while
  // the server's scanner moves to the next entry; the refresh runs before
  // the server's new tuning reaches the client.
  mine->PostSetupScopes();
  for (int i = 0; i < 20 && theirs->GetCurrent() == 0; ++i) Tick(50);
  ASSERT_EQ(theirs->GetCurrent(), 1);
  ASSERT_EQ(served->GetActiveRXFrequency(), 6005000u);
  ASSERT_TRUE(PumpEach(10000, [&] { return mine->IsScopesIdle(); }));
  // Whatever the client has sent up to now, the server has applied.
  const uint64_t sent = static_cast<TK418RMT_Connection*>(link)->GetStatistics()->bytesSent;
  TK418RMT_Connection* peer = server->GetNetServer()->GetClient(0);
  ASSERT_NE(peer, nullptr);
  bool pulledBack = false;
  ASSERT_TRUE(PumpEach(10000, [&] {
    pulledBack = pulledBack || served->GetActiveRXFrequency() != 6005000u;
    return peer->GetStatistics()->bytesReceived >= sent;
  }));
  EXPECT_FALSE(pulledBack) << "the server went back to the entry the client last heard of";
  EXPECT_EQ(theirs->GetCurrent(), 1);
  mine->PostSetupScopes();
  ASSERT_TRUE(Pump(10000, [&] { return mine->IsScopesIdle() && mine->GetActiveRXFrequency() == 6005000u; }));

  // Once the scan is stopped, a refresh sends the client's tuning again.
  scanner->GetStopButton()->PerformClick();
  ASSERT_TRUE(Pump(10000, [&] { return sd->ScannerState == 0; }));
  const uint64_t before = static_cast<TK418RMT_Connection*>(link)->GetStatistics()->bytesSent;
  mine->PostSetupScopes();
  ASSERT_TRUE(Pump(10000, [&] { return mine->IsScopesIdle(); }));
  EXPECT_GT(static_cast<TK418RMT_Connection*>(link)->GetStatistics()->bytesSent, before);
}

TEST_F(RemoteOperationTest, ClientRecordsOnTheServerAndSeesItsStateAndName) {
  Connect();
  TK418RecorderPanel* strip = client->GetPanel()->DDCRecorderPanel;
  TK418Recorder* mine = client->GetPanel()->GetRecorder();
  TK418Recorder* theirs = server->GetPanel()->GetRecorder();
  ASSERT_NE(strip, nullptr);
  client->GetData()->DDCRecording.FileName = "C:\\my own\\folders\\remote-take.ddc";
  client->GetData()->DDCRecording.RecAction = 1;
  // On a client the strip's button follows the server's state, which
  // comes back later.
  strip->StartRecording();
  ASSERT_TRUE(Pump(10000, [&] { return theirs->IsRecording() && (mine->GetRemoteState() & 1); }));
  // The server records in its own folder under the name's last part.
  EXPECT_STRCASEEQ(theirs->GetFileName().GetText(), (folder + "\\remote-take.ddc").c_str());
  EXPECT_NE(GetFileAttributesA((folder + "\\remote-take.ddc").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(mine->IsRecording());
  EXPECT_STREQ(mine->GetFileName().GetText(), "remote-take.ddc");
  // The client's Stop ends it there.
  strip->Stop();
  ASSERT_TRUE(Pump(10000, [&] { return !theirs->IsRecording() && mine->GetRemoteState() == 0; }));
  EXPECT_FALSE(mine->IsRecording());
  // The strip's Browse on a client offers the server's recordings.
  TmyStringList list(16, 0);
  ASSERT_NE(client->GetData()->RecorderLink, nullptr);
  ASSERT_TRUE(client->GetData()->RecorderLink->RequestRecordingList(&list));
  bool listed = false;
  for (int i = 0; i < list.GetCount(); ++i) listed |= std::string(list.GetString(unsigned(i))->GetText()) == "remote-take.ddc";
  EXPECT_TRUE(listed);
}

TEST_F(RemoteOperationTest, ClientTimeShiftsAChannelOnTheServer) {
  Connect();
  TK418virtDemod* mine = client->GetPanel()->GetDemod(0);
  TK418virtDemod* theirs = server->GetPanel()->GetDemod(0);
  mine->SetPauseRecording(true);
  ASSERT_TRUE(Pump(10000, [&] { return theirs->GetSettings()->PauseRecording == 1; }));
  // 40 s of a slow stream reach the server's pause buffer; its channel's
  // timer tells the client the counts.
  theirs->GetSettings()->SampleRate = 1000;
  std::vector<uint8_t> block(8000 * 40);
  ASSERT_TRUE(theirs->GetPauseBuffer()->Write(block.data(), unsigned(block.size())));
  theirs->DoOnTimer(TK418virtDemod::kTimerId);
  ASSERT_TRUE(Pump(10000, [&] { return mine->GetPauseBuffer()->GetWrittenCount() == 8000u * 40; }));
  // The free length is the server's (its disk), not worked out here.
  EXPECT_GT(mine->GetPauseLength(), 0u);

  // A skip of 30 s moves the server's reading on and clears nothing there.
  mine->SkipPauseBuffer(30);
  ASSERT_TRUE(Pump(10000, [&] { return theirs->GetPauseBuffer()->GetReadCount() == 8000u * 30; }));
  EXPECT_EQ(theirs->GetPauseBuffer()->GetWrittenCount(), 8000u * 40);
  theirs->DoOnTimer(TK418virtDemod::kTimerId);
  ASSERT_TRUE(Pump(10000, [&] { return mine->GetPauseBuffer()->GetReadCount() == 8000u * 30; }));

  // Back to live with the pause off: the server's buffer is cleared.
  mine->SetPausePlaying(false);
  mine->SetPauseRecording(false);
  ASSERT_TRUE(Pump(10000, [&] {
    return theirs->GetSettings()->PauseRecording == 0 && theirs->GetPauseBuffer()->GetWrittenCount() == 0;
  }));
  theirs->DoOnTimer(TK418virtDemod::kTimerId);
  ASSERT_TRUE(Pump(10000, [&] { return mine->GetPauseBuffer()->GetWrittenCount() == 0; }));
}

// A mode change goes out before the new mode's values, so the peer stores
// them in the record of the mode they belong to: the master's switch from
// AM to FM leaves the server's AM record as it was and gives its FM record
// the master's FM values.
TEST_F(RemoteOperationTest, AMastersModeChangeLeavesTheServersOtherModeRecordAsItWas) {
  TK418virtDemod* mine = client->GetPanel()->GetDemod(0);
  TK418virtDemod* theirs = server->GetPanel()->GetDemod(0);
  mine->SetMode(kModeAM);
  theirs->SetMode(kModeAM);
  Connect();
  ASSERT_TRUE(Pump(10000, [&] { return mine->GetSettings()->ModeIndex == kModeAM; }));
  const TK418ModeSettings serverAM = *theirs->GetModeSettings(kModeAM);
  ASSERT_NE(serverAM.DeEmph, theirs->GetModeSettings(kModeFM)->DeEmph) << "the two records must differ";
  // The master's FM record carries a value of its own.
  mine->GetModeSettings(kModeFM)->AudioHigh = 3500;
  mine->SetMode(kModeFM);
  ASSERT_EQ(mine->GetModeSettings(kModeFM)->AudioHigh, 3500);
  ASSERT_TRUE(Pump(10000, [&] {
    return theirs->GetSettings()->ModeIndex == kModeFM &&
           (theirs->GetModeSettings(kModeFM)->AudioHigh == 3500 || theirs->GetModeSettings(kModeAM)->AudioHigh == 3500);
  }));
  EXPECT_EQ(theirs->GetModeSettings(kModeFM)->AudioHigh, 3500) << "the master's FM values in the server's FM record";
  EXPECT_EQ(theirs->GetModeSettings(kModeFM)->DeEmph, mine->GetModeSettings(kModeFM)->DeEmph);
  EXPECT_EQ(theirs->GetModeSettings(kModeAM)->AudioHigh, serverAM.AudioHigh) << "the server's AM record untouched";
  EXPECT_EQ(theirs->GetModeSettings(kModeAM)->DeEmph, serverAM.DeEmph);
}

// The server's own switch reaches a listener the same way: the listener's
// FM record keeps its values when the server goes from FM to AM.
TEST_F(RemoteOperationTest, AServersModeChangeLeavesAListenersOtherModeRecordAsItWas) {
  TK418virtDemod* mine = client->GetPanel()->GetDemod(0);
  TK418virtDemod* theirs = server->GetPanel()->GetDemod(0);
  mine->SetMode(kModeFM);
  theirs->SetMode(kModeFM);
  // A link that never says hello holds the master's place.
  const uint16_t port = uint16_t(43000 + GetCurrentProcessId() % 20000);
  TK418RMT_Server* s = server->GetNetServer();
  s->ApplySettings(48000, 0, -1);
  ASSERT_TRUE(s->Listen(port));
  auto* placeholder = new TmyClientSocket();
  ASSERT_TRUE(placeholder->Connect("127.0.0.1", port));
  ASSERT_TRUE(Pump(10000, [&] { return s->GetClientCount() == 1; }));
  link = client->GetNetClient();
  ASSERT_TRUE(link->Connect("127.0.0.1", port, client->GetData()));
  ASSERT_TRUE(Pump(10000, [&] { return link->IsConnected() && mine->GetSettings()->ModeIndex == kModeFM; }));
  ASSERT_EQ(client->GetData()->ClientIsMaster, 0);
  const TK418ModeSettings clientFM = *mine->GetModeSettings(kModeFM);
  ASSERT_NE(clientFM.DeEmph, theirs->GetModeSettings(kModeAM)->DeEmph) << "the two records must differ";
  // The server's AM record carries a value of its own.
  theirs->GetModeSettings(kModeAM)->AudioHigh = 3000;
  theirs->SetMode(kModeAM);
  ASSERT_TRUE(Pump(10000, [&] {
    return mine->GetSettings()->ModeIndex == kModeAM &&
           (mine->GetModeSettings(kModeAM)->AudioHigh == 3000 || mine->GetModeSettings(kModeFM)->AudioHigh == 3000);
  }));
  EXPECT_EQ(mine->GetModeSettings(kModeAM)->AudioHigh, 3000) << "the server's AM values in the listener's AM record";
  EXPECT_EQ(mine->GetModeSettings(kModeFM)->AudioHigh, clientFM.AudioHigh) << "the listener's FM record untouched";
  EXPECT_EQ(mine->GetModeSettings(kModeFM)->DeEmph, clientFM.DeEmph);
  delete placeholder;
}

}  // namespace
