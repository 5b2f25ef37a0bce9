// HALVEX_GUI_TEST: the connection set-up dialog as a real window beside a real main window.
// The connection set-up dialog: its controls and profiles, the sample-rate
// changes with their compression item, the resolution lists and their
// texts, the known servers, the sends while the link is initialised, the
// password, Help and Info through their hooks, and the client's state
// changes with the reconnection on the driven timer (a dropped link, a
// Disconnect click, auto-reconnect off, a close during the wait, and sixty
// failed attempts at an unchanged stack depth); the recording-list wait
// inside the dialog's and the main window's counts; the receiver's
// resolutions left as they were by a dialog opened and closed unused; the
// channels sounding again however a link ends; a refused password, which
// stops the client, and the password field's text in the next try.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../channels/tests/channelfixture.h"
#include "RMTunit.h"
#include "k418hostlink.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "myapplication.h"
#include "messagepump.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myinput.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mymsgbox.h"
#include "myregistry.h"
#include "mystringlist.h"
#include "panelUnit.h"
#include "rmtauth.h"
#include "rmtclient.h"
#include "rmtclientdialog.h"
#include "rmtgatedresolver.h"
#include "rmthelpfile.h"
#include "rmtmemsocket.h"
#include "windowfixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t gTicks = 100000;
uint32_t gTickStep = 0;
DWORD Ticks() {
  const uint32_t now = gTicks;
  gTicks += gTickStep;
  return now;
}

// The controls' timers, handed out here: the test ticks them itself.
std::map<int, TmyControl*> gTimers;
int gNextTimer = 5000;
int StartTimer(TmyControl* control, int) {
  gTimers[++gNextTimer] = control;
  return gNextTimer;
}
void StopTimer(TmyControl*, int id) { gTimers.erase(id); }

// The dialog's connections go to an in-memory socket (or are refused).
TMemSocketRecord gRecord;
TMemSocket* gSocket = nullptr;
bool gRefuse = false;
std::string gConnectedTo;
bool Connector(TK418RMT_Client* client, const TmyString& host, uint16_t port, TK418windowData* owner) {
  gConnectedTo = std::string(host.GetText()) + ":" + std::to_string(port);
  if (gRefuse) return false;
  gSocket = new TMemSocket(&gRecord);
  client->Start(gSocket, owner, host, port);
  client->OnSocketConnected();
  return true;
}

std::vector<std::string> gBoxes;
int RecordBox(HWND, const char* text, const char*, UINT) {
  gBoxes.push_back(text);
  return IDOK;
}
HWND WINAPI NoHelpWindow(HWND, const char*, UINT, DWORD_PTR) { return nullptr; }

std::string gInfoText;
int gInfoBoxes = 0;
void ReadInfo(TmyMsgBox* box) {
  ++gInfoBoxes;
  for (TmyControl* c = box->GetPanel()->GetFirstChild(); c; c = c->GetNextSibling())
    if (auto* label = dynamic_cast<Tmy_Label*>(c)) gInfoText = label->GetText().GetText();
  box->EndModal(1);
}

// Where the log's change event ran: the stack depth at each line.
std::vector<uintptr_t> gDepths;
struct TDepthProbe : TmyObject {
  void Changed(TmyObject*) {
    volatile char here = 0;
    gDepths.push_back(reinterpret_cast<uintptr_t>(&here));
  }
};

Bytes Packet(int type, int channel, uint32_t length) {
  Bytes b(length, 0);
  TK418RMT_Header h{uint8_t(type), 0, 0, uint8_t(channel), length, 0};
  memcpy(b.data(), &h, sizeof h);
  return b;
}

class ClientDialogTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxcdl", true, 3);
    LoadTextTable();
    SetAudioSinkFactory(&TFakeSink::Make);
    TK418ClockSeam clock;
    clock.tickCount = Ticks;
    SetMainClockSeam(&clock);
    TmyInputSeam input = {};
    input.startTimer = StartTimer;
    input.stopTimer = StopTimer;
    SetInputSeam(&input);
    SetClientDialogConnector(Connector);
    gTicks = 100000;
    gTickStep = 0;
    gRefuse = false;
    gSocket = nullptr;
    gTimers.clear();
    window = new TK418window(device);
    data = window->GetData();
    client = window->GetNetClient();
    // An earlier main window's end ended the application's loop, and with
    // it every modal loop of a later test.
    gApplication.ClearTerminated();
  }
  void TearDown() override {
    delete window;
    Pump();
    SetClientDialogConnector(nullptr);
    SetInputSeam(nullptr);
    SetMainClockSeam(nullptr);
    SetAudioSinkFactory(nullptr);
    SetMessageBoxHook(nullptr);
    SetHelpSeam(nullptr);
    SetDialogHook(nullptr);
    TK418WindowFixture::TearDown();
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  TK418RMT_ClientDialog* Open() {
    window->RunMenuCommand(kMenuConnect);
    dialog = window->GetConnectDialog();
    return dialog;
  }
  void Close() {
    PostMessageA(dialog->GetHandle(), WM_CLOSE, 0, 0);
    Pump();
    dialog = nullptr;
  }
  // The server's answer on the in-memory socket: a challenge without a
  // password, then the master's initialisation with its serial number.
  void Accept(bool clearOutput = true) {
    ASSERT_NE(gSocket, nullptr);
    Bytes challenge = Packet(RMT_PKT_AUTH_CHALLENGE, N(), sizeof(TK418RMT_AuthChallenge));
    TK418RMT_ServerSecret none;
    uint8_t nonce[kRMTNonceSize];
    ASSERT_TRUE(RMTFillChallenge(reinterpret_cast<TK418RMT_AuthChallenge*>(challenge.data()), none, nonce));
    gSocket->Feed(challenge);
    Bytes init = Packet(RMT_PKT_INIT_MASTER, N(), 20);
    memcpy(init.data() + 12, "SRV00001", 8);
    gSocket->Feed(init);
    ASSERT_TRUE(client->IsConnected());
    if (clearOutput) gSocket->output.clear();
  }
  void ConnectAndAccept() {
    dialog->GetConnectButton()->PerformClick();
    Accept();
  }
  // The server's challenge for a password and what it does with a wrong
  // answer: its notice, then the close. The nonce of the challenge is kept
  // for the hello's check.
  void Challenge(const TK418RMT_ServerSecret& secret) {
    ASSERT_NE(gSocket, nullptr);
    Bytes challenge = Packet(RMT_PKT_AUTH_CHALLENGE, N(), sizeof(TK418RMT_AuthChallenge));
    ASSERT_TRUE(RMTFillChallenge(reinterpret_cast<TK418RMT_AuthChallenge*>(challenge.data()), secret, nonce));
    gSocket->Feed(challenge);
  }
  void Refuse() {
    const std::string text = TableText(kTextAuthenticationFailed);
    Bytes notice = Packet(RMT_PKT_NOTICE, N(), uint32_t(13 + text.size()));
    memcpy(notice.data() + 12, text.c_str(), text.size() + 1);
    gSocket->Feed(notice);
    gSocket->RaiseClose(0);
  }
  // Whether the hello the client sent last answers the kept nonce under
  // the secret.
  bool HelloAnswers(const TK418RMT_ServerSecret& secret) {
    const Bytes& o = gSocket->output;
    for (size_t at = 0; at + 12 <= o.size();) {
      uint32_t length;
      memcpy(&length, o.data() + at + 4, 4);
      if (o[at] == RMT_PKT_CLIENT_HELLO && length >= 152) {
        TK418RMT_HelloAuth answer;
        memcpy(&answer, o.data() + at + 52, sizeof answer);
        return RMTCheckHelloAuth(secret, nonce, answer);
      }
      at += length;
    }
    ADD_FAILURE() << "no hello sent";
    return false;
  }
  // The open channels whose DDC2 stream and audio run on the receiver.
  std::vector<unsigned> SoundingChannels() {
    std::vector<unsigned> out;
    for (unsigned p = 0; p < data->RXCount; ++p) {
      TK418virtDemod* demod = window->GetPanel()->GetDemod(int(p));
      TDoubleChannel* c = demod ? DoubleChannel(device, uint32_t(demod->GetChannelIndex())) : nullptr;
      if (c && c->ddc2Running && c->audioRunning && demod->GetSettings()->Streaming) out.push_back(p);
    }
    return out;
  }
  uint8_t nonce[kRMTNonceSize] = {};
  int N() const { return int(data->DeviceInfo.ChannelCount < 20 ? data->DeviceInfo.ChannelCount : 20); }
  // Type and the two values of each packet the client sent since the last
  // clear.
  std::vector<std::vector<uint32_t>> Sent(int type) {
    std::vector<std::vector<uint32_t>> out;
    const Bytes& o = gSocket->output;
    for (size_t at = 0; at + 12 <= o.size();) {
      uint32_t length;
      memcpy(&length, o.data() + at + 4, 4);
      if (o[at] == type && length >= 20) {
        uint32_t v[2];
        memcpy(v, o.data() + at + 12, 8);
        out.push_back({v[0], v[1]});
      }
      at += length;
    }
    return out;
  }
  int Logged(const std::string& text) {
    int n = 0;
    for (int i = 0; i < data->ClientLog.GetCount(); ++i)
      n += std::string(data->ClientLog.GetString(unsigned(i))->GetText()).find(text) != std::string::npos;
    return n;
  }
  void Tick() {
    const int id = dialog->GetReconnectTimer();
    ASSERT_NE(id, 0) << "no reconnection waits";
    dialog->DoOnTimer(id);
  }
  TK418ClientProfile& Profile(int n) { return data->ClientProfiles[n]; }

  TK418window* window = nullptr;
  TK418windowData* data = nullptr;
  TK418RMT_Client* client = nullptr;
  TK418RMT_ClientDialog* dialog = nullptr;
};

TEST_F(ClientDialogTest, MenuCommandOpensOneDialogAndGraysFactoryDefaultsWhileItLives) {
  struct Case {
    int known;
    int addressWidth;
  } cases[] = {{0, 260}, {2, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.known);
    data->ProfileHosts.Clear();
    data->ProfilePorts.Clear();
    for (int i = 0; i < c.known; ++i) {
      data->ProfileHosts.Add("127.0.0.1", -1);
      data->ProfilePorts.Insert(unsigned(3000 + i), unsigned(-1));
    }
    ASSERT_NE(Open(), nullptr);
    window->RunMenuCommand(kMenuConnect);
    EXPECT_EQ(window->GetConnectDialog(), dialog) << "the one dialog is activated";
    EXPECT_EQ(dialog->GetAddressEdit()->GetBoundsWidth(), c.addressWidth);
    EXPECT_EQ(dialog->GetKnownServersButton() != nullptr, c.known > 0);
    EXPECT_TRUE(IsWindowVisible(dialog->GetHandle()));
    char caption[64] = {};
    GetWindowTextA(dialog->GetHandle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Connection Set-up");
    EXPECT_EQ(window->GetMenuItem(kMenuFactoryDefaults).GetState() & MF_GRAYED, UINT(MF_GRAYED));
    Close();
    EXPECT_EQ(window->GetConnectDialog(), nullptr);
    EXPECT_EQ(window->GetMenuItem(kMenuFactoryDefaults).GetState() & MF_GRAYED, 0u);
  }
}

TEST_F(ClientDialogTest, AnAutomaticConnectionPressesConnectOnceTheDialogRuns) {
  data->RemoteAddress = "127.0.0.1";
  gHostLink.clientStart = true;  // as the hosted "/netclient" start asks
  Open();
  gHostLink.clientStart = false;
  EXPECT_EQ(dialog->GetConnectButton()->Tag, 0) << "not before the dialog's messages run";
  Pump();
  EXPECT_EQ(dialog->GetConnectButton()->Tag, 1);
  EXPECT_EQ(gConnectedTo, "127.0.0.1:2000");
  Accept();
  EXPECT_EQ(Logged("Connected to "), 1);
}

TEST_F(ClientDialogTest, AHostedClientStopsTheServersRecorderOnceAccepted) {
  for (bool hosted : {false, true}) {
    SCOPED_TRACE(hosted);
    Open();
    gHostLink.hosted = hosted;
    dialog->GetConnectButton()->PerformClick();
    Accept(false);
    gHostLink.hosted = false;
    const auto stops = Sent(RMT_PKT_RECORDER_STOP);
    ASSERT_EQ(stops.size(), hosted ? 1u : 0u);
    if (hosted) {
      EXPECT_EQ(stops[0][1], 1u);
    }
    dialog->GetConnectButton()->PerformClick();  // Disconnect
    Close();
  }
}

TEST_F(ClientDialogTest, FixedProfilesLockTheControlsAndUserProfilesOpenThem) {
  data->ClientProfileIndex = 3;
  Profile(3).Enable[1] = 0;
  Profile(3).AudioCompression = uint32_t(-1);
  Open();
  EXPECT_EQ(dialog->GetProfileList()->GetItem(0), TmyString("Mobile"));
  EXPECT_EQ(dialog->GetProfileList()->GetItem(3), TmyString("User 1"));
  // User 1: open, but not the lists of the disabled DDC stream nor the bit
  // rate without compression.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(dialog->GetEnable(i)->IsEnabled());
    EXPECT_EQ(dialog->GetRBWList(i)->IsEnabled(), i != 1);
    EXPECT_EQ(dialog->GetRefreshList(i)->IsEnabled(), i != 1);
  }
  EXPECT_FALSE(dialog->GetEnable(1)->IsDown());
  EXPECT_TRUE(dialog->GetSampleRateList()->IsEnabled());
  EXPECT_TRUE(dialog->GetCompression()->IsEnabled());
  EXPECT_FALSE(dialog->GetBitRateList()->IsEnabled());
  dialog->GetCompression()->SetDown(1, 1);
  EXPECT_TRUE(dialog->GetBitRateList()->IsEnabled());

  dialog->GetProfileList()->SetItemIndex(0);
  EXPECT_EQ(data->ClientProfileIndex, 0u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(dialog->GetEnable(i)->IsEnabled());
    EXPECT_FALSE(dialog->GetRBWList(i)->IsEnabled());
    EXPECT_FALSE(dialog->GetRefreshList(i)->IsEnabled());
  }
  EXPECT_FALSE(dialog->GetSampleRateList()->IsEnabled());
  EXPECT_FALSE(dialog->GetCompression()->IsEnabled());
  EXPECT_FALSE(dialog->GetBitRateList()->IsEnabled());
  EXPECT_EQ(dialog->GetSampleRateList()->GetText(), TmyString("8 kHz"));
  EXPECT_EQ(dialog->GetBitRateList()->GetText(), TmyString("8 kbps"));
  EXPECT_EQ(dialog->GetRefreshList(0)->GetText(), TmyString("5/sec"));
  EXPECT_EQ(dialog->GetRefreshList(3)->GetText(), TmyString("1/sec"));
}

TEST_F(ClientDialogTest, SampleRateChangeKeepsOrMovesTheBitRateAndStoresItsItem) {
  struct Case {
    int fromRate, fromItem, toRate;
    const char* shown;
    uint32_t item;
  } cases[] = {
      {3, 1, 0, "16 kbps", 1},  // 64 is past 8 kHz's largest: its last
      {0, 0, 3, "32 kbps", 0},  // 8 is under 48 kHz's run: its first
      {2, 1, 1, "64 kbps", 2},  // 64 is in 16 kHz's run too
  };
  data->ClientProfileIndex = 4;
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    dialog->GetCompression()->SetDown(1, 1);
    dialog->GetSampleRateList()->SetItemIndex(c.fromRate);
    dialog->GetBitRateList()->SetItemIndex(c.fromItem);
    dialog->GetSampleRateList()->SetItemIndex(c.toRate);
    EXPECT_EQ(dialog->GetBitRateList()->GetText(), TmyString(c.shown));
    EXPECT_EQ(Profile(4).AudioSampleRate, uint32_t(c.toRate));
    EXPECT_EQ(Profile(4).AudioCompression, c.item);
    EXPECT_EQ(dialog->GetBitRateList()->GetCount(), unsigned(kRMTBitRateRuns[c.toRate].count));
  }
}

TEST_F(ClientDialogTest, CompressionOffIsStoredAsMinusOneAndShownAgainThroughTheSettings) {
  data->ClientProfileIndex = 3;
  Open();
  dialog->GetCompression()->SetDown(1, 1);
  dialog->GetCompression()->SetDown(0, 1);
  EXPECT_FALSE(dialog->GetBitRateList()->IsEnabled());
  Close();
  EXPECT_EQ(int32_t(Profile(3).AudioCompression), -1);
  window->SaveSettings();
  Profile(3).AudioCompression = 2;
  window->LoadSettings(false, true);
  EXPECT_EQ(int32_t(Profile(3).AudioCompression), -1);
  Open();
  EXPECT_FALSE(dialog->GetCompression()->IsDown());
  EXPECT_EQ(int32_t(Profile(3).AudioCompression), -1);
}

TEST_F(ClientDialogTest, ResolutionListsReadAsTheirRatesAndFollowTheDDCType) {
  const char* wide[7] = {"98 kHz", "49 kHz", "24 kHz", "12 kHz", "6.1 kHz", "3.1 kHz", "1.5 kHz"};
  const char* audio[8] = {"190 Hz", "94 Hz", "47 Hz", "23 Hz", "12 Hz", "6 Hz", "3 Hz", "1 Hz"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(RMTWideBandRBWText(i), TmyString(wide[i])) << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RMTStreamRBWText(48000, i), TmyString(audio[i])) << i;

  data->ClientProfileIndex = 1;  // ADSL, fixed
  Open();
  EXPECT_EQ(dialog->GetRBWList(0)->GetCount(), 7u);
  EXPECT_EQ(dialog->GetRBWList(3)->GetText(), TmyString("47 Hz"));
  TK418Panel* panel = window->GetPanel();
  const int hf = window->GetHFRBWIndex(), ddc = panel->GetSpectrumRBW(0), demod = panel->GetSpectrumRBW(1);
  const uint32_t other = data->DDCType == 0 ? 1 : 0;
  ASSERT_LT(other, data->DeviceInfo.DDCTypeCount);
  panel->SetDDCIndex(int(other));
  ASSERT_EQ(data->DDCType, other);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(dialog->GetRBWList(1)->GetItem(i), RMTStreamRBWText(data->DDCSampleRates.GetValue(other), i));
    EXPECT_EQ(dialog->GetRBWList(2)->GetItem(i), RMTStreamRBWText(data->DDCSampleRates.GetValue(data->DDC2Type), i));
  }
  EXPECT_EQ(dialog->GetRBWList(1)->GetItemIndex(), 3) << "the fixed profile's own entry";
  EXPECT_EQ(window->GetHFRBWIndex(), hf);
  EXPECT_EQ(panel->GetSpectrumRBW(0), ddc) << "a fixed profile leaves the receiver alone";
  EXPECT_EQ(panel->GetSpectrumRBW(1), demod);
}

TEST_F(ClientDialogTest, TheReceiversResolutionChangesShowInTheOpenDialog) {
  data->ClientProfileIndex = 3;  // User 1: the receiver's own resolutions
  Open();
  TK418Panel* panel = window->GetPanel();
  // The panel's DDC, demodulator and audio lists are the dialog's lists 1 to 3.
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    const int other = panel->GetSpectrumRBW(which) == 2 ? 4 : 2;
    panel->SetSpectrumRBW(which, other);
    ASSERT_EQ(panel->GetSpectrumRBW(which), other);
    EXPECT_EQ(dialog->GetRBWList(which + 1)->GetItemIndex(), other);
    EXPECT_EQ(Profile(3).RBW[which + 1], uint32_t(other)) << "the user profile keeps it";
  }
}

TEST_F(ClientDialogTest, ListsSendWhileInitialisedAndConnectingLogsAndLocksTheAddress) {
  data->ClientProfileIndex = 3;
  data->RemoteAddress = "10.1.2.3";
  data->ClientPort = 80;  // a port under 1024 is used as it is
  Open();
  EXPECT_EQ(dialog->GetPortEdit()->GetValue(), 80);
  ConnectAndAccept();
  EXPECT_EQ(gConnectedTo, "10.1.2.3:80");
  EXPECT_EQ(Logged("Connecting to remote server 10.1.2.3:80"), 1);
  EXPECT_EQ(Logged("Connection pending"), 1);
  EXPECT_EQ(Logged("Connected to "), 1);
  EXPECT_EQ(dialog->GetConnectButton()->GetCaption(), TmyString("Disconnect"));
  EXPECT_FALSE(dialog->GetAddressEdit()->IsEnabled());
  EXPECT_FALSE(dialog->GetPortEdit()->IsEnabled());
  EXPECT_TRUE(dialog->GetProfileList()->IsEnabled());
  EXPECT_TRUE(dialog->GetSampleRateList()->IsEnabled()) << "the master of a user profile";

  struct Case {
    int item;
    uint32_t divider;
  } cases[] = {{2, 3}, {4, 0}};  // 5 and 20 lines a second
  for (const Case& c : cases) {
    gSocket->output.clear();
    dialog->GetRefreshList(1)->SetItemIndex(c.item);
    auto rates = Sent(RMT_PKT_SPECTRUM_RATE);
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_EQ(rates[0], (std::vector<uint32_t>{c.divider, 1}));
    EXPECT_EQ(Profile(3).Speed[1], uint32_t(c.item));
  }
  gSocket->output.clear();
  dialog->GetCompression()->SetDown(1, 1);
  dialog->GetSampleRateList()->SetItemIndex(3);
  auto formats = Sent(RMT_PKT_AUDIO_FORMAT);
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.back()[0], 3u);
  EXPECT_EQ(formats.back()[1], Profile(3).AudioCompression);
}

TEST_F(ClientDialogTest, KnownServersShowAddressesAndPortsNewestFirstAndFillTheFields) {
  data->ProfileHosts.Add("old.example", -1);
  data->ProfilePorts.Insert(2000, unsigned(-1));
  data->ProfileHosts.Add("127.0.0.1", -1);
  data->ProfilePorts.Insert(80, unsigned(-1));
  Open();
  TmyStringList rows(4, 0);
  dialog->KnownServerRows(&rows);
  ASSERT_EQ(rows.GetCount(), 2);
  EXPECT_STREQ(rows.GetString(0)->GetText(), "127.0.0.1:80");
  EXPECT_STREQ(rows.GetString(1)->GetText(), "old.example:2000");
  dialog->ChooseKnownServer(1);
  EXPECT_EQ(dialog->GetAddressEdit()->GetText(), TmyString("old.example"));
  EXPECT_EQ(dialog->GetPortEdit()->GetValue(), 2000);
  dialog->ChooseKnownServer(-1);  // cancelled
  EXPECT_EQ(dialog->GetAddressEdit()->GetText(), TmyString("old.example"));
}

TEST_F(ClientDialogTest, PasswordIsMaskedNeverShownAndSealedOnConnect) {
  TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.OpenKey(data->SettingsKey, 1, KEY_ALL_ACCESS));
  ASSERT_TRUE(RMTStoreClientPassword(key, "stored secret"));
  Open();
  EXPECT_EQ(dialog->GetPasswordEdit()->GetPasswordChar(), '*');
  EXPECT_EQ(dialog->GetPasswordEdit()->GetText(), TmyString("")) << "the stored one is never shown";
  dialog->GetPasswordEdit()->SetText("typed secret");
  dialog->GetAddressEdit()->SetText("127.0.0.1");
  dialog->GetConnectButton()->PerformClick();
  EXPECT_EQ(dialog->GetPasswordEdit()->GetText(), TmyString(""));
  EXPECT_EQ(RMTLoadClientPassword(key), TmyString("typed secret"));
  BYTE raw[512];
  DWORD size = sizeof raw, type = 0;
  ASSERT_EQ(RegQueryValueExA(key.GetKey(), kRMTClientPasswordValue, nullptr, &type, raw, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), size).find("typed secret"), std::string::npos);
  EXPECT_EQ(Logged("secret"), 0);
}

TEST_F(ClientDialogTest, HelpReportsAMissingFileAndInfoListsTheLocalAddresses) {
  rmtresolver::TResolverScope resolver(&rmtresolver::Instant);
  TK418HelpSeam seam;
  seam.loadLibrary = [](const char*) { return LoadLibraryA("kernel32.dll"); };
  seam.findHtmlHelp = [](HMODULE) { return &NoHelpWindow; };
  SetHelpSeam(&seam);
  SetMessageBoxHook(RecordBox);
  gBoxes.clear();
  Open();
  dialog->GetHelpButton()->PerformClick();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], TableText(115));
  SetDialogHook(ReadInfo);
  gInfoText.clear();
  gInfoBoxes = 0;
  dialog->GetInfoButton()->PerformClick();
  ASSERT_TRUE(testpump::PumpUntil([] { return gInfoBoxes == 1; }));
  EXPECT_EQ(gInfoText, std::string(TableText(197)) + ": " + rmtresolver::AnswerText());
  EXPECT_EQ(dialog->GetNesting(), 0);
}

// A resolver that holds its answer: Info pressed meanwhile leaves the
// dialog's thread serving messages (the probe's is answered while the
// resolver still waits), and the box comes with the answer.
TEST_F(ClientDialogTest, InfoWithASlowResolverKeepsTheDialogServingAndShowsTheAnswerWhenItComes) {
  rmtresolver::TResolverScope resolver(&rmtresolver::Gated);
  SetDialogHook(ReadInfo);
  gInfoText.clear();
  gInfoBoxes = 0;
  Open();
  {
    rmtresolver::TResponsivenessProbe probe(dialog->GetHandle());
    dialog->GetInfoButton()->PerformClick();
    ASSERT_TRUE(testpump::PumpUntil([] { return gInfoBoxes > 0; }));
    EXPECT_TRUE(probe.Answered()) << "the dialog's thread was held while the resolver waited";
  }
  EXPECT_EQ(gInfoText, std::string(TableText(197)) + ": " + rmtresolver::AnswerText());
  EXPECT_EQ(dialog->GetNesting(), 0);
}

// Help opens the client topic of the network option's help file, built and
// shipped beside the program.
TEST_F(ClientDialogTest, HelpOpensTheClientTopicOfTheHelpFileBesideTheProgram) {
  TK418HelpSeam seam;
  seam.loadLibrary = [](const char*) { return LoadLibraryA("kernel32.dll"); };
  seam.findHtmlHelp = [](HMODULE) { return &rmthelp::ShownHelp; };
  SetHelpSeam(&seam);
  SetMessageBoxHook(RecordBox);
  gBoxes.clear();
  rmthelp::Opened().clear();
  Open();
  dialog->GetHelpButton()->PerformClick();
  EXPECT_TRUE(gBoxes.empty());
  ASSERT_EQ(rmthelp::Opened(),
            std::vector<std::string>{std::string(GetProgramFolder().GetText()) + "\\Halvex_RMT.chm::/clientIntro.htm"});
  EXPECT_TRUE(rmthelp::HelpFileHasTopic(rmthelp::BuiltFolder() + "\\Halvex_RMT.chm::/clientIntro.htm"));
}

TEST_F(ClientDialogTest, DroppedLinkReconnectsOnTheTimerAndEachWayOfStoppingCancelsIt) {
  enum Stop { kDisconnect, kAutoOff, kCloseDialog, kCloseMain };
  for (Stop stop : {kDisconnect, kAutoOff, kCloseDialog, kCloseMain}) {
    SCOPED_TRACE(int(stop));
    data->ClientLog.Clear();
    data->RMT_AutoReconnect = 1;
    data->RemoteAddress = "127.0.0.1";
    Open();
    ConnectAndAccept();
    ClearDoubleCalls();
    gSocket->RaiseClose(10054);
    // The handler returned at once, with the one reconnection armed.
    ASSERT_NE(dialog->GetReconnectTimer(), 0);
    EXPECT_EQ(Logged("Reconnecting"), 0);
    EXPECT_EQ(dialog->GetConnectButton()->Tag, 1);
    if (stop == kDisconnect) {
      dialog->GetConnectButton()->PerformClick();
      EXPECT_EQ(dialog->GetConnectButton()->GetCaption(), TmyString("Connect"));
    } else if (stop == kAutoOff) {
      dialog->GetAutoReconnect()->SetDown(0, 1);
      EXPECT_EQ(data->RMT_AutoReconnect, 0u);
      EXPECT_EQ(dialog->GetConnectButton()->Tag, 0);
    } else {
      HWND target = stop == kCloseDialog ? dialog->GetHandle() : window->GetHandle();
      PostMessageA(target, WM_CLOSE, 0, 0);
      Pump();
      if (stop == kCloseMain) {
        // The main window closed itself after the dialog, and took its data
        // and client link with it: nothing of them may be read any more.
        EXPECT_FALSE(IsWindow(target));
        window = nullptr;
        data = nullptr;
        client = nullptr;
        dialog = nullptr;
      } else {
        EXPECT_EQ(window->GetConnectDialog(), nullptr);
      }
    }
    if (window) {
      EXPECT_TRUE(gTimers.empty() || !window->GetConnectDialog() || dialog->GetReconnectTimer() == 0);
      EXPECT_EQ(Logged("Reconnecting"), 0);
      EXPECT_FALSE(client->IsReady());
    }
    // The local receiver runs again.
    int started = 0;
    for (const std::string& call : DoubleCalls()) started += call == "StartIF 50";
    EXPECT_GE(started, 1);
    if (stop == kCloseMain) break;
    if (window->GetConnectDialog()) Close();
    data->RMT_AutoReconnect = 1;
  }
}

TEST_F(ClientDialogTest, SixtyFailedAttemptsOnTheDrivenTimerKeepTheStackDepth) {
  data->RMT_AutoReconnect = 1;
  data->RemoteAddress = "127.0.0.1";
  Open();
  TDepthProbe probe;
  data->ClientLog.OnChange.Bind(&TDepthProbe::Changed, &probe);
  dialog->GetConnectButton()->PerformClick();
  std::vector<uintptr_t> firstRound;
  for (int attempt = 0; attempt < 60; ++attempt) {
    SCOPED_TRACE(attempt);
    gDepths.clear();
    // Every other attempt cannot even start; the rest are refused.
    gRefuse = attempt % 2 == 1;
    if (attempt > 0) Tick();
    if (!gRefuse) gSocket->RaiseClose(10061);
    ASSERT_NE(dialog->GetReconnectTimer(), 0);
    if (attempt == 2) firstRound = gDepths;
    if (attempt > 2 && attempt % 2 == 0) {
      EXPECT_EQ(gDepths, firstRound);
    }
  }
  EXPECT_EQ(Logged("Reconnecting"), 59);
  EXPECT_EQ(dialog->GetConnectButton()->Tag, 1) << "unlimited attempts";
  data->ClientLog.OnChange.Reset();
}

TEST_F(ClientDialogTest, ClosedLinkRestartsTheLocalStreamsExceptUnderNetClient) {
  for (int netClient : {0, 1}) {
    SCOPED_TRACE(netClient);
    data->NetClientMode = netClient;
    data->RMT_AutoReconnect = 0;
    data->RemoteAddress = "127.0.0.1";
    Open();
    ConnectAndAccept();
    EXPECT_EQ(std::string(data->DeviceInfo.SerialNumber, 8), "SRV00001");
    ClearDoubleCalls();
    gSocket->RaiseClose(10054);
    EXPECT_EQ(Logged("Connection closed"), netClient + 1);
    EXPECT_EQ(dialog->GetConnectButton()->Tag, 0);
    EXPECT_TRUE(dialog->GetAddressEdit()->IsEnabled());
    EXPECT_EQ(std::string(data->DeviceInfo.SerialNumber, 8), "WIDE0032") << "the local receiver's again";
    int startIF = 0, startDDC = 0;
    for (const std::string& call : DoubleCalls()) {
      startIF += call == "StartIF 50";
      startDDC += call.rfind("StartDDC1 ", 0) == 0;
    }
    EXPECT_EQ(startIF, netClient ? 0 : 1);
    EXPECT_EQ(startDDC, netClient ? 0 : 1);
    Close();
  }
}

TEST_F(ClientDialogTest, CloseDuringTheRecordingListWaitIsCarriedOutAfterIt) {
  // The dialog's close, then the main window's (which closes the dialog
  // first, then itself).
  for (bool mainWindow : {false, true}) {
    SCOPED_TRACE(mainWindow);
    data->RemoteAddress = "127.0.0.1";
    Open();
    ConnectAndAccept();
    PostMessageA(mainWindow ? window->GetHandle() : dialog->GetHandle(), WM_CLOSE, 0, 0);
    TmyStringList list(4, 0);
    gTickStep = 10;
    EXPECT_FALSE(client->RequestRecordingList(&list));
    gTickStep = 0;
    EXPECT_NE(window->GetConnectDialog(), nullptr) << "not under the wait";
    EXPECT_EQ(window->GetBusyCount(), 0);
    EXPECT_EQ(dialog->GetNesting(), 0);
    EXPECT_FALSE(window->IsDestroying());
    if (mainWindow) {
      // The main window goes, and the fixture's window with it.
      HWND main = window->GetHandle();
      Pump();
      EXPECT_FALSE(IsWindow(main)) << "but right after it";
      window = nullptr;
      break;
    }
    Pump();
    EXPECT_EQ(window->GetConnectDialog(), nullptr) << "but right after it";
    EXPECT_FALSE(client->IsReady()) << "closing the dialog ended the connection";
  }
}

// Opening the dialog and closing it unused leaves every resolution of the
// receiver as the user had it, whatever profile is active; a list the user
// changes while it is open reaches the receiver.
TEST_F(ClientDialogTest, OpeningAndClosingTheDialogUnusedLeavesTheReceiversResolutions) {
  TK418Panel* panel = window->GetPanel();
  // None of these is a start-up resolution of any profile.
  window->SetHFRBWIndex(4);
  panel->SetSpectrumRBW(0, 6);
  panel->SetSpectrumRBW(1, 7);
  panel->SetSpectrumRBW(2, 1);
  auto resolutions = [&] {
    return std::vector<int>{window->GetHFRBWIndex(), panel->GetSpectrumRBW(0), panel->GetSpectrumRBW(1),
                            panel->GetSpectrumRBW(2)};
  };
  const std::vector<int> before = resolutions();
  ASSERT_EQ(before, (std::vector<int>{4, 6, 7, 1}));
  for (uint32_t profile : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(profile);
    data->ClientProfileIndex = profile;
    Open();
    EXPECT_EQ(resolutions(), before) << "while the dialog is open";
    Close();
    EXPECT_EQ(resolutions(), before) << "after it closed";
  }
  // A user profile shows the receiver's own and takes the user's change to
  // the receiver.
  data->ClientProfileIndex = 3;
  Open();
  EXPECT_EQ(dialog->GetRBWList(0)->GetItemIndex(), 4);
  EXPECT_EQ(Profile(3).RBW[0], 4u);
  dialog->GetRBWList(0)->SetItemIndex(2);
  EXPECT_EQ(window->GetHFRBWIndex(), 2);
  Close();
  window->SaveSettings();
  window->SetHFRBWIndex(5);
  window->LoadSettings(false, true);
  EXPECT_EQ(window->GetHFRBWIndex(), 2) << "the stored resolution is the user's";
}

// However the client link ends, each channel that sounded before it sounds
// again at once: its DDC2 stream and its audio run on the receiver again,
// not only after the user's next change of mode or frequency.
TEST_F(ClientDialogTest, EachOpenChannelSoundsAgainAsSoonAsTheLinkEnds) {
  enum End { kDisconnect, kCloseDialog, kServerGone, kRefused };
  struct Case {
    End end;
    uint32_t autoReconnect;
    const char* what;
  } const cases[] = {
      {kDisconnect, 1, "Disconnect"},
      {kCloseDialog, 1, "closing the dialog while connected"},
      {kServerGone, 0, "the server gone, auto-reconnect off"},
      {kRefused, 0, "a refused password, auto-reconnect off"},
      {kRefused, 1, "a refused password, auto-reconnect on"},
  };
  SetMessageBoxHook(RecordBox);
  const std::vector<unsigned> sounding = SoundingChannels();
  ASSERT_FALSE(sounding.empty()) << "the active channel sounds before any link";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data->RMT_AutoReconnect = c.autoReconnect;
    data->RemoteAddress = "127.0.0.1";
    Open();
    dialog->GetConnectButton()->PerformClick();
    if (c.end == kRefused) {
      TK418RMT_ServerSecret secret;
      ASSERT_TRUE(RMTMakeServerSecret("right", &secret));
      Challenge(secret);
    } else {
      Accept();
    }
    ASSERT_TRUE(SoundingChannels().empty()) << "the hello stopped the local receiver";
    switch (c.end) {
      case kDisconnect:
        dialog->GetConnectButton()->PerformClick();
        break;
      case kCloseDialog:
        Close();
        break;
      case kServerGone:
        gSocket->RaiseClose(10054);
        break;
      case kRefused:
        Refuse();
        break;
    }
    EXPECT_EQ(SoundingChannels(), sounding);
    if (window->GetConnectDialog()) Close();
    Pump();
  }
}

// A refused password is not a dropped link: with auto-reconnect on the
// client stops, tells the user and tries nothing more; the next Connect
// answers with the password the field holds. A password typed while a
// dropped link waits for its reconnection is the one that attempt uses.
TEST_F(ClientDialogTest, ARefusedPasswordStopsTheClientAndTheNextTryUsesTheField) {
  TK418RMT_ServerSecret secret;
  ASSERT_TRUE(RMTMakeServerSecret("right", &secret));
  SetMessageBoxHook(RecordBox);
  gBoxes.clear();
  data->RMT_AutoReconnect = 1;
  data->RemoteAddress = "127.0.0.1";
  Open();
  dialog->GetPasswordEdit()->SetText("wrong");
  dialog->GetConnectButton()->PerformClick();
  Challenge(secret);
  EXPECT_FALSE(HelloAnswers(secret));
  Refuse();
  EXPECT_EQ(dialog->GetReconnectTimer(), 0) << "no retry with the refused key";
  ASSERT_EQ(dialog->GetConnectButton()->Tag, 0);
  EXPECT_EQ(dialog->GetConnectButton()->GetCaption(), TmyString("Connect"));
  EXPECT_TRUE(dialog->GetPasswordEdit()->IsEnabled());
  EXPECT_EQ(Logged("Connection closed"), 1);
  EXPECT_TRUE(gBoxes.empty()) << "not inside the link's own handling";
  Pump();
  EXPECT_EQ(gBoxes, std::vector<std::string>{TableText(kTextAuthenticationFailed)});
  EXPECT_EQ(Logged("Reconnecting"), 0);
  EXPECT_EQ(dialog->GetNesting(), 0);
  EXPECT_EQ(data->RMT_AutoReconnect, 1u) << "the user's setting stays";

  // The corrected password, typed into the field, is the next try's.
  dialog->GetPasswordEdit()->SetText("right");
  dialog->GetConnectButton()->PerformClick();
  Challenge(secret);
  EXPECT_TRUE(HelloAnswers(secret));

  // A dropped link retries; a password typed during the wait goes with
  // the retry.
  Bytes init = Packet(RMT_PKT_INIT_MASTER, N(), 20);
  memcpy(init.data() + 12, "SRV00001", 8);
  gSocket->Feed(init);
  ASSERT_TRUE(client->IsConnected());
  gSocket->RaiseClose(10054);
  ASSERT_NE(dialog->GetReconnectTimer(), 0);
  TK418RMT_ServerSecret changed;
  ASSERT_TRUE(RMTMakeServerSecret("changed", &changed));
  dialog->GetPasswordEdit()->SetText("changed");
  Tick();
  EXPECT_EQ(Logged("Reconnecting"), 1);
  Challenge(changed);
  EXPECT_TRUE(HelloAnswers(changed));
  EXPECT_EQ(dialog->GetPasswordEdit()->GetText(), TmyString("")) << "the field keeps nothing";
  EXPECT_EQ(gBoxes.size(), 1u);
}

}  // namespace
