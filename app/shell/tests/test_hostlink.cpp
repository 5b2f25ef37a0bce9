// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main window with the host program and with sibling receiver programs,
// each stood for by a window of the test's own that records what it gets:
// the title sent once per change, hiding and showing with the window order
// and the sound, closing, the frame, host messages ignored when not hosted;
// the sibling list and its item texts, a hand-off record's bytes, and a
// received record applied to the active channel; the hand-off menu's
// commands reaching the sibling program's stand-in and a second Halvex run
// by the host program's stand-in, each a process of its own on this desktop.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <functional>
#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "fakeclientlink.h"
#include "k418handoff.h"
#include "k418hostlink.h"
#include "k418modes.h"
#include "k418recorder.h"
#include "k418tunerequest.h"
#include "mainUnit.h"
#include "mainmenu.h"
#include "mybutton.h"
#include "panelUnit.h"
#include "processfolder.h"
#include "startupglobals.h"
#include "windowfixture.h"

namespace {

// What a stand-in window received: every message number, and the records
// of WM_COPYDATA with their codes.
struct TReceived {
  std::vector<UINT> messages;
  std::vector<LPARAM> params;  // the lparam of each of `messages`
  std::vector<std::pair<ULONG_PTR, std::string>> records;
  std::vector<WPARAM> states;  // the wparams of 1029, posted or sent
};

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* seen = reinterpret_cast<TReceived*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (seen && message >= WM_USER) {
    seen->messages.push_back(message);
    seen->params.push_back(lParam);
  }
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

// A program the test runs beside its own main window; killed when the test
// leaves it running.
class TProcess {
public:
  TProcess(const std::string& line, const std::string& folder) {
    std::string command = line;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi) != 0;
    EXPECT_TRUE(started) << line;
  }
  ~TProcess() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // The exit code, or -1 when it is still running after ms; the test's own
  // windows keep taking their messages meanwhile.
  long Exit(DWORD ms) {
    if (!started || !WaitPumping(pi.hProcess, ms)) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<long>(code);
  }
  static bool WaitPumping(HANDLE handle, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
      const DWORD spent = GetTickCount() - start;
      if (spent >= ms) return false;
      if (MsgWaitForMultipleObjects(1, &handle, FALSE, ms - spent, QS_ALLINPUT) == WAIT_OBJECT_0) return true;
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
  }

  bool started = false;
  PROCESS_INFORMATION pi = {};
};

struct TCaptionSearch {
  std::string prefix;
  HWND found = nullptr;
};

BOOL CALLBACK FindByCaption(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<TCaptionSearch*>(lParam);
  char caption[256] = {};
  GetWindowTextA(window, caption, sizeof caption);
  if (std::string(caption).rfind(search->prefix, 0) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

// The position of the item with that text in a menu, -1 when none has it.
int ItemPosition(HMENU menu, const std::string& text) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char item[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), item, sizeof item, MF_BYPOSITION);
    if (text == item) return i;
  }
  return -1;
}

// The lparam of the last such message, or -1 when none came.
LPARAM LastParam(const TReceived& seen, UINT message) {
  for (size_t i = seen.messages.size(); i-- > 0;)
    if (seen.messages[i] == message) return seen.params[i];
  return -1;
}

// A request that keeps everything but the frequency of the active channel.
TK418TuneRequest TuneTo(uint64_t frequency) {
  TK418TuneRequest r;
  std::memset(&r, 0, sizeof r);
  r.Frequency = frequency;
  r.Mode = r.ManualGain = r.Attenuator = r.Offset = static_cast<int32_t>(0x80000000u);
  r.Bandwidth = 0x80000000u;
  r.AGC = -1;
  r.AudioFilter = -1;
  r.SquelchFlags = r.SquelchValue = 0xFFFF;
  return r;
}

std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

class HostLinkTest : public TK418WindowFixture {
protected:
  void SetUp() override { Prepare("hxhost", false); }
  void TearDown() override {
    Pump();
    gNetClientMode = false;
    if (window) window->GetData()->Client = nullptr;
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
  // The hand-off menu's commands as the user's clicks give them: "Refresh
  // list", then the item of the sibling with that text.
  void HandOffThroughTheMenu(const std::string& sibling) {
    const TmyMenuItem refresh = window->GetMenuItem(kMenuRefreshHandoff);
    Send(WM_COMMAND, refresh.GetId(), 0);
    HMENU menu = refresh.GetHandle();
    const int position = ItemPosition(menu, sibling);
    ASSERT_GE(position, 2) << sibling << " listed after the refresh item and the separator";
    Send(WM_COMMAND, GetMenuItemID(menu, position), 0);
  }
  LRESULT Request(const TK418TuneRequest& r, ULONG_PTR code = 4) {
    COPYDATASTRUCT copy = {code, sizeof r, const_cast<TK418TuneRequest*>(&r)};
    const LRESULT result = Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    Pump();
    return result;
  }
  void HandOver(const TK418HandoffRecord& r) {
    COPYDATASTRUCT copy = {kHandoffCode, sizeof r, const_cast<TK418HandoffRecord*>(&r)};
    Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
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

  // Windows added while hidden go to the end of the list, a listed one too.
  HWND later = StandIn("HxToolStandIn", "later window", &ignored);
  standIns.push_back(later);
  gHostLink.AddWindow(later);
  EXPECT_EQ(gHostLink.GetWindows()->GetCount(), 0) << "while shown nothing is kept";
  Send(1025, 0, 1);
  gHostLink.AddWindow(later);
  gHostLink.AddWindow(tool);
  const unsigned n = static_cast<unsigned>(gHostLink.GetWindows()->GetCount());
  ASSERT_GE(n, 2u);
  EXPECT_EQ(gHostLink.GetWindows()->GetItem(n - 2), later);
  EXPECT_EQ(gHostLink.GetWindows()->GetItem(n - 1), tool);
  Send(1025, 1, 0);
  EXPECT_TRUE(IsWindowVisible(later));
  EXPECT_TRUE(IsWindowVisible(tool));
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
  s->SquelchValid = 1;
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

TEST_F(HostLinkTest, TheHandOffMenuSendsTheRecordByteForByteToASiblingProgram) {
  Open();
  TK418virtDemod* channel = window->GetPanel()->GetActiveChannel();
  ASSERT_NE(channel, nullptr);
  window->GetPanel()->SetFreq(7123456);
  channel->SetMode(kModeLSB);
  channel->SetBandwidth(2700);
  TK418DemodSettings* s = channel->GetSettings();
  s->IsAGC = 0;
  s->ManGain = 25;
  s->LSquelch = -101;
  s->SquelchValid = 1;
  s->SquelchFlags = 1;
  window->GetPanel()->SetLevelOffset(12);
  const std::string tag = "hxsibling" + std::to_string(GetCurrentProcessId());
  const std::string log = documents + "\\sibling.log";
  DeleteFileA(log.c_str());
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (tag + "-ready").c_str());
  HANDLE record = CreateEventA(nullptr, FALSE, FALSE, (tag + "-record").c_str());
  {
    TProcess sibling("\"" + BinFolder() + "\\SiblingWindow.exe\" Quellant_Drosul \"Quellant Drosul  #DRS00042 model\" \"" +
                         log + "\" " + tag,
                     BinFolder());
    ASSERT_TRUE(TProcess::WaitPumping(ready, 30000)) << "the sibling's window";
    ASSERT_NO_FATAL_FAILURE(HandOffThroughTheMenu("Drosul: DRS00042"));
    ASSERT_TRUE(TProcess::WaitPumping(record, 10000)) << "the record reached the sibling";
    TCaptionSearch search{"Quellant Drosul  #DRS00042"};
    EnumWindows(FindByCaption, reinterpret_cast<LPARAM>(&search));
    PostMessageA(search.found, WM_CLOSE, 0, 0);
    EXPECT_EQ(sibling.Exit(10000), 0);
  }
  CloseHandle(ready);
  CloseHandle(record);
  std::ifstream in(log);
  std::string verb, code, size, hex;
  in >> verb >> code >> size >> hex;
  DeleteFileA(log.c_str());
  EXPECT_EQ(code, "1037");
  ASSERT_EQ(size, "5200");
  // The layout peers read, offset by offset; every other byte is zero.
  std::vector<unsigned char> expected(5200, 0);
  auto put = [&](size_t at, const void* value, size_t n) { std::memcpy(&expected[at], value, n); };
  const uint64_t frequency = 7123456;
  const int32_t mode = 4, bandwidth = 2700, gain = 25, high = 1, agc = 0, minus = -1;
  const double squelch = -101.0;
  const uint16_t flags = 1;
  put(1048, &frequency, 8);
  put(1056, &mode, 4);
  put(1060, &bandwidth, 4);
  put(1064, &gain, 4);
  put(1068, &high, 4);
  put(1072, &agc, 4);
  put(1080, &squelch, 8);
  put(1088, &minus, 4);
  put(1092, &minus, 4);
  put(1100, &flags, 2);
  const std::vector<unsigned char> got = FromHex(hex);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "byte " << i;
}

// The second program runs hidden under the host's stand-in, which learns
// its tuning from its channel report: the script ends only when that report
// carries the frequency handed over.
TEST_F(HostLinkTest, AHandOffTunesASecondHalvexProgram) {
  Open();
  TK418virtDemod* channel = window->GetPanel()->GetActiveChannel();
  ASSERT_NE(channel, nullptr);
  channel->SetMode(kModeUSB);
  window->GetPanel()->SetFreq(9876543);
  const uint64_t frequency = window->GetPanel()->GetActiveRXFrequency();
  ASSERT_EQ(frequency, 9876543u);
  // A receiver of its own: the program keeps its tuning under the serial
  // number's key, and a stored frequency would be reported before the hand-off.
  char serial[16];
  wsprintfA(serial, "HO%06u", static_cast<unsigned>(GetCurrentProcessId() % 1000000));
  const std::string stored = std::string("Software\\Quellant\\Halvex\\") + serial;
  RegDeleteTreeA(HKEY_CURRENT_USER, stored.c_str());
  TPreparedFolder folder("handoff");
  folder.Standard(std::string("receiver ") + serial);
  folder.Copy(BinFolder() + "\\ZtqHub.exe", "ZtqHub.exe");
  folder.Write("host-script.txt", "start /nosplash\nwait title\nwait 1028 " + std::to_string(frequency) +
                                      "\nsend 1027 0 0\nwait exit\n");
  const std::string log = folder.path + "\\host-log.txt";
  folder.files.push_back(log);
  TProcess hub("\"" + folder.path + "\\ZtqHub.exe\" \"" + log + "\" \"" + folder.path + "\\host-script.txt\"", folder.path);
  TCaptionSearch search{std::string("VQ-Halvex - #") + serial};
  for (int round = 0; round < 600 && !search.found; ++round) {
    EnumWindows(FindByCaption, reinterpret_cast<LPARAM>(&search));
    // The hub's own end (or 50 ms) paces the look-ups.
    if (!search.found && TProcess::WaitPumping(hub.pi.hProcess, 50)) break;
  }
  if (search.found) {
    ASSERT_NO_FATAL_FAILURE(HandOffThroughTheMenu(std::string("Halvex: ") + serial));
  }
  const long code = hub.Exit(60000);
  std::ifstream in(log);
  std::string all, last1028;
  for (std::string line; std::getline(in, line);) {
    all += line + "\n";
    if (line.rfind("1028 ", 0) == 0) last1028 = line;
  }
  ASSERT_NE(search.found, nullptr) << "the second program's window; the host's log:\n" << all;
  EXPECT_EQ(code, 0) << all;
  EXPECT_EQ(last1028, "1028 " + std::to_string(frequency) + " 5") << "its active channel at the frequency, in USB";
  RegDeleteTreeA(HKEY_CURRENT_USER, stored.c_str());
}

// A press of the power button's click while it is up would run the off
// path: the request must find the receiver on, and tuned.
TEST_F(HostLinkTest, ATuneRequestWithTheReceiverOffSwitchesItOnBeforeTuning) {
  Open();
  window->GetPowerButton()->SetDown(0, 1);
  uint32_t power = 1;
  ASSERT_TRUE(device->GetPower(&power));
  ASSERT_EQ(power, 0u);
  Request(TuneTo(7100000));
  EXPECT_TRUE(window->GetPowerButton()->IsDown());
  ASSERT_TRUE(device->GetPower(&power));
  EXPECT_EQ(power, 1u) << "the receiver is on";
  EXPECT_EQ(window->GetPanel()->GetActiveRXFrequency(), 7100000u) << "and tuned";
}

// Another program may retune the receiver only while nobody else steers
// it: no open server window, no client connection (from the command line
// or the menu) that does not hold control. The host's step message obeys
// the server window alike.
TEST_F(HostLinkTest, TuneRequestsAndStepsAreRefusedWhileServingOrSteeredByAnotherClient) {
  OpenHosted();
  TK418Panel* panel = window->GetPanel();
  TK418windowData* data = window->GetData();
  TFakeClientLink client;
  TmyComponent server("server", WS_POPUP, 0, 0, 0, 10, 10, nullptr);
  struct Case {
    const char* name;
    bool serverOpen, clientUp;
    int32_t master;
    bool clientMode, applied;
  } const cases[] = {
      {"the server window open", true, false, 0, false, false},
      {"connected through the menu, without control", false, true, 0, false, false},
      {"connected through the menu, in control", false, true, 1, false, true},
      {"a network client not connected", false, false, 0, true, false},
      {"a network client without control", false, true, 0, true, false},
      {"a network client in control", false, true, 1, true, true},
      {"the local receiver", false, false, 0, false, true},
  };
  uint64_t frequency = 7000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->SetToolWindow(kToolNetworkServer, c.serverOpen ? &server : nullptr);
    data->Client = c.clientUp ? &client : nullptr;
    data->ClientIsMaster = c.master;
    gNetClientMode = c.clientMode;
    const uint64_t before = panel->GetActiveRXFrequency();
    frequency += 10000;
    Request(TuneTo(frequency));
    EXPECT_EQ(panel->GetActiveRXFrequency(), c.applied ? frequency : before);
  }
  data->Client = nullptr;
  gNetClientMode = false;
  for (bool open : {true, false}) {
    window->SetToolWindow(kToolNetworkServer, open ? &server : nullptr);
    const uint64_t before = panel->GetActiveRXFrequency();
    Send(1036, 2, 1);  // one tuning step up
    Pump();
    EXPECT_EQ(panel->GetActiveRXFrequency() != before, !open) << (open ? "server window open" : "closed");
  }
}

TEST_F(HostLinkTest, TheTitleSaysNetworkClientOnlyUntilTheClientIsConnected) {
  OpenHosted();
  gNetClientMode = true;
  window->SendTitleToHost();
  ASSERT_FALSE(Titles().empty());
  EXPECT_EQ(Titles().back(), "Network client");
  TFakeClientLink client;
  window->GetData()->Client = &client;
  window->SendTitleToHost();
  EXPECT_EQ(Titles().back(), "WIDE0032") << "connected: the receiver's serial number";
}

// The level squelch is handed off and reported to the host only while the
// channel's squelch is on; its kinds alone say nothing.
TEST_F(HostLinkTest, ASquelchThatIsOffIsHandedOffAndReportedAsOff) {
  OpenHosted();
  TReceived seen;
  standIns.push_back(StandIn("TTarselform", "VQ-Halvex - #SIBL0002", &seen));
  window->BuildHandoffList();
  const int sibling = window->GetHandoffWindows().IndexOf(standIns.back());
  ASSERT_GE(sibling, 0);
  TK418DemodSettings* s = window->GetPanel()->GetActiveChannel()->GetSettings();
  s->LSquelch = -95;
  s->NSquelch = 40;
  struct Case {
    int32_t on;
    uint32_t kinds;
    uint16_t handed;
    LPARAM reported;
  } const cases[] = {
      {0, 1, 0, 0}, {0, 1 | 2, 0, 0}, {1, 1, 1, 1}, {1, 1 | 2, 1, 1 | 2 | (40 << 16)}, {1, 2, 0, 2 | (40 << 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("squelch " + std::string(c.on ? "on" : "off") + ", kinds " + std::to_string(c.kinds));
    s->SquelchValid = c.on;
    s->SquelchFlags = c.kinds;
    seen.records.clear();
    window->HandOff(static_cast<unsigned>(sibling));
    ASSERT_EQ(seen.records.size(), 1u);
    TK418HandoffRecord r;
    std::memcpy(&r, seen.records[0].second.data(), sizeof r);
    EXPECT_EQ(r.SquelchFlags, c.handed);
    EXPECT_EQ(r.SquelchLevel, -95.0);
    hostSeen.messages.clear();
    hostSeen.params.clear();
    window->GetPanel()->ReportChannelStateToHost();
    Pump();
    EXPECT_EQ(LastParam(hostSeen, 1041), c.reported);
  }
}

// A level that is no number names no threshold and leaves the channel's
// squelch alone; infinite and huge ones are clamped into the level
// squelch's range instead of reaching an integer conversion.
TEST_F(HostLinkTest, AHandedOffSquelchLevelThatIsNoNumberIsRefusedAndAnInfiniteOneClamped) {
  Open();
  TK418Panel* panel = window->GetPanel();
  TK418virtDemod* channel = panel->GetActiveChannel();
  ASSERT_NE(channel, nullptr);
  const TK418DemodSettings* s = channel->GetSettings();
  TK418SquelchRecord start = {};
  start.Level = -95;
  panel->SetSquelchOverride(&start, 1);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double level;
    int32_t stored;
  } const cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), -95}, {-kInf, -140}, {kInf, 0}, {-1e12, -140}, {1e12, 0},
      {-80.9, -80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    TK418HandoffRecord r;
    r.Frequency = panel->GetActiveRXFrequency();
    r.Mode = 99;  // no mode's code: the mode stays
    r.Bandwidth = channel->GetModeSettings(-1)->Bandwidth;
    r.Gain = s->ManGain;
    r.AGC = kHandoffKeep;
    r.SquelchLevel = c.level;
    r.SquelchFlags = 1;
    HandOver(r);
    EXPECT_EQ(s->LSquelch, c.stored);
    EXPECT_EQ(s->SquelchValid, 1);
    EXPECT_EQ(s->SquelchFlags, 1u);
  }
}
