// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main window with the host program and with sibling receiver programs,
// each stood for by a window of the test's own that records what it gets:
// the title sent once per change, hiding and showing with the window order
// and the sound, closing, the frame, host messages ignored when not hosted;
// the sibling list and its item texts, a hand-off record's bytes, and a
// received record applied to the active channel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418handoff.h"
#include "k418hostlink.h"
#include "k418modes.h"
#include "k418recorder.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "panelUnit.h"
#include "startupglobals.h"
#include "windowfixture.h"

namespace {

// What a stand-in window received: every message number, and the records
// of WM_COPYDATA with their codes.
struct TReceived {
  std::vector<UINT> messages;
  std::vector<std::pair<ULONG_PTR, std::string>> records;
  std::vector<WPARAM> states;  // the wparams of 1029, posted or sent
};

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* seen = reinterpret_cast<TReceived*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (seen && message >= WM_USER) seen->messages.push_back(message);
  if (seen && message == 1029) seen->states.push_back(wParam);
  if (seen && message == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    seen->records.emplace_back(copy->dwData, std::string(static_cast<const char*>(copy->lpData), copy->cbData));
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND StandIn(const char* className, const char* caption, TReceived* seen) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  RegisterClassA(&wc);  // a second registration of a name fails harmlessly
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, className, caption, WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                                wc.hInstance, nullptr);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(seen));
  return window;
}

int Count(const std::vector<UINT>& messages, UINT message) {
  int n = 0;
  for (UINT m : messages) n += m == message;
  return n;
}

class HostLinkTest : public TK418WindowFixture {
protected:
  void SetUp() override { Prepare("hxhost", false); }
  void TearDown() override {
    Pump();
    delete window;
    window = nullptr;
    // The recorders' writers lived in the wave library.
    gVmqWaveCreateInstance = nullptr;
    if (wave) FreeLibrary(wave);
    for (HWND w : standIns) DestroyWindow(w);
    gHostLink.hosted = false;
    gHostLink.hostWindow = nullptr;
    gHostLink.windowsVisible = true;
    gHostLink.keepMainHidden = false;
    gHostLink.lastTitle = "";
    gHostLink.muted = false;
    TK418WindowFixture::TearDown();
  }
  // Started by the host, as start-up leaves a hosted run: hidden.
  void OpenHosted() {
    host = StandIn("HxHostStandIn", "host", &hostSeen);
    standIns.push_back(host);
    gHostLink.hosted = true;
    gHostLink.hostWindow = host;
    gHostLink.windowsVisible = false;
    window = new TK418window(device);
    Pump();
  }
  void Open() {
    window = new TK418window(device);
    Pump();
  }
  // Posted messages reach the stand-ins and the window's own queue runs.
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(window->GetHandle(), message, wParam, lParam);
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const auto& [code, text] : hostSeen.records)
      if (code == 1024) titles.push_back(text);
    return titles;
  }

  TK418window* window = nullptr;
  HMODULE wave = nullptr;
  HWND host = nullptr;
  TReceived hostSeen;
  std::vector<HWND> standIns;
};

}  // namespace

TEST_F(HostLinkTest, AHostedWindowSendsItsTitleOnceAndItsAttenuation) {
  OpenHosted();
  EXPECT_EQ(Titles(), std::vector<std::string>{"WIDE0032"}) << "construction and the title refresh: one message";
  EXPECT_GE(Count(hostSeen.messages, 1035), 1) << "the attenuation after construction";
  EXPECT_FALSE(IsWindowVisible(window->GetHandle())) << "a hosted start stays hidden";
  // Each set-up of the panel reports the DDC and the active channel, in order.
  hostSeen.messages.clear();
  window->GetPanel()->SetupUI();
  Pump();
  EXPECT_EQ(hostSeen.messages, (std::vector<UINT>{1042, 1028, 1041, 1033, 1034}));
  gHostLink.SendTitle("WIDE0032");
  EXPECT_EQ(Titles().size(), 1u) << "the same text is not sent again";
  gHostLink.SendTitle("Network client");
  EXPECT_EQ(Titles().back(), "Network client");
  EXPECT_EQ(gHostLink.GetLastTitle(), "Network client");
}

TEST_F(HostLinkTest, TheHostHearsIdleRecordingScanningOffAndARecordingsEnd) {
  wave = LoadLibraryA("vmqwave.dll");
  ASSERT_NE(wave, nullptr);
  gVmqWaveCreateInstance =
      reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
  OpenHosted();
  TK418Recorder* ddc = window->GetPanel()->GetRecorder();
  const std::string file = documents + "\\hosted.rxw";
  DeleteFileA(file.c_str());
  TK418windowData* data = window->GetData();
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<WPARAM> heard;
  } const steps[] = {
      {"idle", [&] { window->ReportStateToHost(); }, {0}},
      {"recording", [&] { ASSERT_TRUE(ddc->StartRecording(file.c_str())); }, {4}},
      // The end of a recording comes first, sent, then the new state.
      {"the recording stops", [&] { ddc->StopRecording(); }, {0x10000, 0}},
      {"scanning", [&] { data->ScannerState = 1; window->OnScannerStateChanged(); }, {1}},
      {"scan paused on a signal", [&] { data->ScannerState = 3; window->OnScannerStateChanged(); }, {5}},
      {"scan over", [&] { data->ScannerState = 0; window->OnScannerStateChanged(); }, {0}},
      {"powered off", [&] { window->GetPowerButton()->SetDown(0, 0); window->ReportStateToHost(); }, {6}},
  };
  for (const Step& step : steps) {
    hostSeen.states.clear();
    step.act();
    Pump();
    EXPECT_EQ(hostSeen.states, step.heard) << step.name;
  }
  window->GetPowerButton()->SetDown(1, 0);
  gHostLink.hosted = false;
  hostSeen.states.clear();
  DeleteFileA(file.c_str());
  ASSERT_TRUE(ddc->StartRecording(file.c_str()));
  ddc->StopRecording();
  Pump();
  EXPECT_TRUE(hostSeen.states.empty()) << "not hosted: nothing";
  DeleteFileA(file.c_str());
}

TEST_F(HostLinkTest, ShowAndHideKeepTheWindowOrderAndTheSoundAsAsked) {
  OpenHosted();
  TReceived ignored;
  HWND tool = StandIn("HxToolStandIn", "tool window", &ignored);
  standIns.push_back(tool);
  HWND main = window->GetHandle();
  Send(1025, 1, 0);  // show
  EXPECT_TRUE(IsWindowVisible(main));
  ShowWindow(tool, SW_SHOWNOACTIVATE);
  Send(1025, 0, 1);  // hide, keep the sound
  EXPECT_FALSE(IsWindowVisible(tool)) << "the thread's other windows are hidden";
  EXPECT_TRUE(IsWindowVisible(main)) << "the main window is left as the host has it";
  EXPECT_FALSE(gHostLink.IsMuted());
  Send(1025, 1, 0);
  Send(1025, 0, 0);  // hide and mute
  EXPECT_TRUE(gHostLink.IsMuted());
  Send(1025, 1, 0);
  EXPECT_FALSE(gHostLink.IsMuted()) << "showing unmutes";
  EXPECT_TRUE(IsWindowVisible(tool)) << "and shows the hidden windows again";
  EXPECT_EQ(GetWindow(main, GW_HWNDNEXT), tool) << "placed directly after the main window";
  EXPECT_EQ(gHostLink.GetWindows()->GetCount(), 0);
}

TEST_F(HostLinkTest, FrameAndCloseFromTheHostAndNothingWhenNotHosted) {
  Open();
  HWND main = window->GetHandle();
  const LONG framed = GetWindowLongA(main, GWL_STYLE);
  ASSERT_TRUE(framed & WS_CAPTION);
  EXPECT_EQ(Send(1043, 1, 0), 0);
  EXPECT_EQ(GetWindowLongA(main, GWL_STYLE), framed) << "not hosted: ignored";
  gHostLink.hosted = true;
  Send(1043, 1, 0);
  EXPECT_FALSE(GetWindowLongA(main, GWL_STYLE) & WS_CAPTION);
  EXPECT_FALSE(GetWindowLongA(main, GWL_STYLE) & WS_THICKFRAME);
  Send(1043, 0, 0);
  EXPECT_EQ(GetWindowLongA(main, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), WS_CAPTION | WS_THICKFRAME);
  Send(1027, 0, 0);
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, main, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "the host's close posts WM_CLOSE";
  EXPECT_EQ(Send(1037, 0, 0), 0);
}

TEST_F(HostLinkTest, SiblingsAreListedByClassAndCaption) {
  struct Case {
    const char* className;
    const char* caption;
    bool listed;
    const char* item;
  } cases[] = {
      {"TTarselform", "Quellant Pemo receiver #PEMO0001", true, "Pemo: PEMO0001"},
      {"quellant_drosul", "Quellant Drosul  #DRS12345 x", true, "Drosul: DRS12345"},
      {"TTARSELFORM", "VQ-Halvex - #HALV0002", true, "Halvex: HALV0002"},
      {"TTarselform", "VQ-Halvex - #12345", false, ""},  // 18 characters: too short
      {"OtherClass", "VQ-Halvex - #HALV0003", false, "Halvex: HALV0003"},
      {"TTarselform", "Some other program window", false, "Halvex: "},
  };
  Open();
  std::vector<TReceived> seen(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    standIns.push_back(StandIn(cases[i].className, cases[i].caption, &seen[i]));
    EXPECT_EQ(TK418window::HandoffItemText(cases[i].caption), cases[i].item) << cases[i].caption;
  }
  window->BuildHandoffList();
  const TmyList& list = window->GetHandoffWindows();
  EXPECT_LT(list.IndexOf(window->GetHandle()), 0) << "the main window's own caption matches, and is removed";
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(list.IndexOf(standIns[i]) >= 0, cases[i].listed) << cases[i].caption;
  EXPECT_EQ(list.GetCount(), 3);

  // The sub-menu: "Refresh list", a separator, one item per sibling.
  HMENU menu = CreatePopupMenu();
  window->SetHandoffMenu(menu);
  window->BuildHandoffList();
  EXPECT_EQ(GetMenuItemCount(menu), 5);
  char text[64] = {};
  GetMenuStringA(menu, 2, text, sizeof text, MF_BYPOSITION);
  EXPECT_EQ(TK418window::HandoffItemText(
                [&] {
                  char caption[128] = {};
                  GetWindowTextA(static_cast<HWND>(list.GetItem(0)), caption, sizeof caption);
                  return TmyString(caption);
                }()),
            text)
      << "position 2 is sibling 0";
  for (HWND w : standIns) ShowWindow(w, SW_HIDE);
  for (HWND w : standIns) DestroyWindow(w);
  standIns.clear();
  window->BuildHandoffList();
  EXPECT_EQ(GetMenuItemCount(menu), 1) << "no siblings: the refresh item alone";
  window->SetHandoffMenu(nullptr);
  DestroyMenu(menu);
}

TEST_F(HostLinkTest, AHandOffCarriesTheActiveChannelInItsRecord) {
  Open();
  TReceived seen;
  standIns.push_back(StandIn("TTarselform", "VQ-Halvex - #SIBL0001", &seen));
  window->BuildHandoffList();
  const int sibling = window->GetHandoffWindows().IndexOf(standIns[0]);
  ASSERT_GE(sibling, 0);
  TK418virtDemod* channel = window->GetPanel()->GetActiveChannel();
  ASSERT_NE(channel, nullptr);
  channel->SetMode(kModeUSB);
  channel->SetBandwidth(2400);
  TK418DemodSettings* s = channel->GetSettings();
  s->IsAGC = 1;
  s->SAGCindex = 1;
  s->ManGain = 30;
  s->LSquelch = -95;
  s->SquelchFlags = 1;
  window->HandOff(static_cast<unsigned>(sibling));
  ASSERT_EQ(seen.records.size(), 1u);
  ASSERT_EQ(seen.records[0].first, kHandoffCode);
  const std::string& bytes = seen.records[0].second;
  ASSERT_EQ(bytes.size(), 5200u);
  TK418HandoffRecord r;
  std::memcpy(&r, bytes.data(), sizeof r);
  EXPECT_EQ(r.Frequency, window->GetPanel()->GetActiveRXFrequency());
  EXPECT_EQ(r.Mode, 5) << "USB's code";
  EXPECT_EQ(r.Bandwidth, 2400);
  EXPECT_EQ(r.Gain, 30);
  EXPECT_EQ(r.AGC, 2) << "speed 1 plus 1";
  EXPECT_EQ(r.SquelchLevel, -95.0);
  EXPECT_EQ(r.SquelchFlags, 1);
  EXPECT_EQ(r.Word1088, -1);
  EXPECT_EQ(r.Word1092, -1);
  // Every byte the record does not name is zero.
  TK418HandoffRecord blank;
  std::memcpy(&blank, bytes.data(), sizeof blank);
  blank.Frequency = 0;
  blank.Mode = blank.Bandwidth = blank.Gain = blank.LevelOffsetHigh = blank.AGC = 0;
  blank.SquelchLevel = 0;
  blank.Word1088 = blank.Word1092 = 0;
  blank.SquelchFlags = 0;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&blank), sizeof blank), std::string(5200, '\0'));
}

TEST_F(HostLinkTest, AReceivedRecordTunesTheActiveChannel) {
  Open();
  TK418virtDemod* channel = window->GetPanel()->GetActiveChannel();
  ASSERT_NE(channel, nullptr);
  channel->SetMode(kModeAM);
  const int modeBefore = channel->GetSettings()->ModeIndex;
  const int32_t agcBefore = channel->GetSettings()->IsAGC;
  TK418HandoffRecord r;
  r.Frequency = window->GetPanel()->GetActiveRXFrequency() + 5000;
  r.Mode = 99;  // no mode's code
  r.Bandwidth = 3300;
  r.Gain = 12;
  r.AGC = kHandoffKeep;
  r.SquelchLevel = -80.0;
  r.SquelchFlags = 1;
  COPYDATASTRUCT copy = {kHandoffCode, sizeof r - 1, &r};
  EXPECT_EQ(Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), 0);
  EXPECT_NE(window->GetPanel()->GetActiveRXFrequency(), r.Frequency) << "5199 bytes change nothing";
  copy.cbData = sizeof r;
  Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
  const TK418DemodSettings* s = channel->GetSettings();
  EXPECT_EQ(s->ModeIndex, modeBefore) << "an unlisted code keeps the mode";
  EXPECT_EQ(channel->GetModeSettings(-1)->Bandwidth, 3300);
  EXPECT_EQ(window->GetPanel()->GetActiveRXFrequency(), r.Frequency);
  EXPECT_EQ(s->ManGain, 12);
  EXPECT_EQ(s->LSquelch, -80);
  EXPECT_EQ(s->SquelchFlags, 1u);
  EXPECT_EQ(s->IsAGC, agcBefore) << "the kept AGC";
}
