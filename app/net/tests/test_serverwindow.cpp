// HALVEX_GUI_TEST: the server window is a real window over a real main window on the scripted receiver.
// The network server window: the bit-rate list that follows the sample
// rate and the stored position, the audio controls that clients lock, the
// master's format request, a port in use springing Activate back, port 80
// kept, the maximum dropping the last clients, the close that stops the
// server and stores the settings, the figures, the caption, the saved log,
// Help's missing file, the sealed password, Hide panel, and the menu's and
// "/netserver"'s modal run.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apidouble.h"
#include "k418hostlink.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainmenu.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myapplication.h"
#include "myedit.h"
#include "myfile.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mymenu.h"
#include "mymsgbox.h"
#include "messagepump.h"
#include "myregistry.h"
#include "mysocket.h"
#include "mystringgrid.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "rmtgatedresolver.h"
#include "rmthelpfile.h"
#include "rmtmemsocket.h"
#include "rmtserver.h"
#include "rmtserverwindow.h"
#include "startup.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// Texts of the boxes raised through RecordBox, oldest first. The list outlives a fixture, so a
// test that counts boxes clears it first.
std::vector<std::string> gBoxes;
// Answers OK at once, so a warning is recorded instead of waiting for a user.
int RecordBox(HWND, const char* text, const char*, UINT) {
  gBoxes.emplace_back(text);
  return IDOK;
}

std::vector<std::string> gHelpFiles;
// Returns a null window, which is how an HtmlHelp call reports failure. Calls with command 1 leave
// their file in gHelpFiles, a null file as an empty string; other commands fail unrecorded.
HWND WINAPI MissingHelp(HWND, const char* file, UINT command, DWORD_PTR) {
  if (command == 1) gHelpFiles.emplace_back(file ? file : "");
  return nullptr;
}

// The path AnswerSave gives back; while it is empty the dialog counts as cancelled.
std::string gChosenFile;
DWORD gDialogFlags = 0;
std::string gDialogFile, gDialogTitle, gDialogFilter;
// Stands for the user in the save dialog. The proposed name has to be copied before the chosen
// path is written, because both use the same lpstrFile buffer. The filter is a list of
// null-separated strings, so the copy stops after its first one, the description.
BOOL AnswerSave(OPENFILENAMEA* record, bool saving) {
  EXPECT_TRUE(saving);
  gDialogFlags = record->Flags;
  gDialogFile = record->lpstrFile;
  gDialogTitle = record->lpstrTitle ? record->lpstrTitle : "";
  gDialogFilter = record->lpstrFilter ? record->lpstrFilter : "";
  if (gChosenFile.empty()) return FALSE;
  // At most nMaxFile - 1 characters are written, which leaves the buffer's last byte for the
  // terminator.
  std::strncpy(record->lpstrFile, gChosenFile.c_str(), record->nMaxFile - 1);
  return TRUE;
}

// Chooses the first item of any pop-up.
UINT ChooseFirst(HMENU menu, UINT, int, int, HWND) { return GetMenuItemID(menu, 0); }

// Reads in binary mode so that CR LF pairs arrive unchanged; a file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A port nobody listens on, and one held open by a socket of the test.
class PortHolder {
public:
  // Binds to port 0, which lets the system pick an unused port, then asks getsockname which one it
  // was. The socket listens, so another listener on that port is refused while the holder lives.
  PortHolder() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(s, 1);
    int n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    // The socket address holds the port in network byte order; the tests compare and type it in
    // host order.
    port = ntohs(a.sin_port);
  }
  // WSACleanup balances the constructor's WSAStartup, so holders can be nested or follow one
  // another.
  ~PortHolder() {
    closesocket(s);
    WSACleanup();
  }
  SOCKET s;
  uint16_t port = 0;
};

uint16_t FreePort() {
  PortHolder held;
  return held.port;  // released when the holder goes
}

// A resolver that answers only when the test opens its gate (one look-up
// in fifty waiting out 5 s is what a slow one does); a call on the GUI
// thread is counted and answered at once, so that a test of code that
// would wait there fails instead of hanging.
DWORD gGuiThread = 0;
// A manual-reset event: once set it stays open for every later look-up too. Being non-null also
// tells TearDown that the reverse look-up was replaced.
HANDLE gResolverGate = nullptr;
// Atomic because look-ups count on their own threads while the test reads the totals on the GUI
// thread.
std::atomic<int> gLookups{0}, gLookupsOnGui{0};
// The wait ends after 20 s even if the gate stays shut, so a failed test cannot leave a look-up
// thread waiting for good.
TmyString SlowResolver(uint32_t) {
  ++gLookups;
  if (GetCurrentThreadId() == gGuiThread)
    ++gLookupsOnGui;
  else
    WaitForSingleObject(gResolverGate, 20000);
  return TmyString("slow-resolver-host");
}

// Gives each test a main window with its data and server, and opens server windows over them on
// demand. The main window hands out data and server, so a test that replaces main must fetch both
// again.
class ServerWindowTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxsrvwin", true, 3);
    LoadTextTable();
    main = new TK418window(device);
    data = main->GetData();
    server = main->GetNetServer();
    // Ten clients, the same number as there are socket records for Connect.
    data->MaxClientsCount = 10;
    // An earlier main window's end ended the application's loop.
    gApplication.ClearTerminated();
  }
  // The server window goes before the main window whose data it was built on. Deleting a null
  // window is harmless, so tests that closed theirs need no special case. The queue is then
  // drained so that leftover messages do not reach the next test, and the process-wide hooks are
  // taken out.
  void TearDown() override {
    delete window;
    window = nullptr;
    delete main;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    SetMessageBoxHook(nullptr);
    SetFileDialogHook(nullptr);
    SetTrackPopupHook(nullptr);
    SetHelpSeam(nullptr);
    SetServerWindowHook(nullptr);
    if (gResolverGate) {
      // Lets a look-up that is still waiting at the gate finish.
      SetEvent(gResolverGate);
      SetReverseLookupFunction(nullptr);
    }
    TK418WindowFixture::TearDown();
  }
  // Overwrites the window pointer without deleting what it held, so a test that opens a second
  // window must delete or close the first.
  void Open() { window = new TK418RMTwindow(data, false); }
  // A link of the server on an in-memory socket (its hello never comes).
  void Connect(uint32_t address) {
    // Each socket writes into its own record, held by the fixture, so what was sent can still be
    // read after the server drops the client. A test can connect ten times at most, one per
    // record.
    auto* socket = new TMemSocket(&records[size_t(connected++)]);
    socket->address = address;
    server->AcceptSocket(socket);
  }
  // The window goes by its own close (it deletes itself outside a modal loop).
  void CloseWindow() {
    // Sent, not posted: the close has run and stored its settings when this returns. The pointer
    // is then cleared, or TearDown would delete the window a second time.
    SendMessageA(window->GetHandle(), WM_CLOSE, 0, 0);
    window = nullptr;
  }
  std::vector<std::string> BitrateEntries() {
    std::vector<std::string> out;
    for (unsigned i = 0; i < window->GetBitrateList()->GetCount(); ++i)
      out.emplace_back(window->GetBitrateList()->GetItem(int(i)).GetText());
    return out;
  }
  // The newest log line as a copy, or an empty string for an empty log.
  std::string LastLog() {
    const int n = data->ServerLog.GetCount();
    return n ? data->ServerLog.GetString(unsigned(n - 1))->GetText() : "";
  }

  TK418window* main = nullptr;
  TK418windowData* data = nullptr;
  TK418RMT_Server* server = nullptr;
  TK418RMTwindow* window = nullptr;
  std::vector<TMemSocketRecord> records = std::vector<TMemSocketRecord>(10);
  int connected = 0;
};

// One change of sample rate. The rates and fromPosition are list indexes, not kHz or kbps: sample
// rates 0 to 3 are 8, 16, 32 and 48 kHz, and fromPosition counts within the bit rates of fromRate.
// A serverKbps of 0 means the audio is not coded.
struct RateCase {
  const char* what;
  int fromRate;
  int fromPosition;
  bool compression;
  int toRate;
  std::vector<std::string> entries;
  const char* shown;
  unsigned serverRate;
  unsigned serverKbps;
};

// The list holds different bit rates for each sample rate, so a position cannot simply be carried
// over; the rate itself is looked for. In the first case position 0 at 32 kHz is 32 kbps, and 8
// kHz offers 8 and 16, so the nearest is the last, 16 kbps.
TEST_F(ServerWindowTest, BitrateListKeepsTheNearestAllowedRateForANewSampleRate) {
  const RateCase cases[] = {
      {"32 kbps is above both 8 kHz rates: the last", 2, 0, true, 0, {"8 kbps", "16 kbps"}, "16 kbps", 8000, 16},
      {"16 kbps is below every 48 kHz rate: the first", 1, 0, true, 3, {"32 kbps", "64 kbps", "128 kbps", "192 kbps"},
       "32 kbps", 48000, 32},
      {"64 kbps is there at 32 kHz: kept", 1, 2, true, 2, {"32 kbps", "64 kbps", "128 kbps"}, "64 kbps", 32000, 64},
      {"compression off: the first, nothing coded", 3, 3, false, 1, {"16 kbps", "32 kbps", "64 kbps"}, "16 kbps",
       16000, 0},
  };
  for (const RateCase& c : cases) {
    // The stored settings must be in place before Open, because the window takes its first
    // selection from them.
    data->RMT_AudioSRindex = uint32_t(c.fromRate);
    data->RMT_Audio_kbps = uint32_t(c.fromPosition);
    data->RMT_AudioCompression = c.compression ? 1 : 0;
    Open();
    // Choosing the item by code also runs the window's change handling, so the refilled list and
    // the server's new format can be checked straight away.
    window->GetSampleRateList()->SetItemIndex(c.toRate);
    EXPECT_EQ(BitrateEntries(), c.entries) << c.what;
    EXPECT_STREQ(window->GetBitrateList()->GetText().GetText(), c.shown) << c.what;
    EXPECT_EQ(window->GetBitrateList()->IsEnabled(), c.compression) << c.what;
    EXPECT_EQ(server->GetSampleRate(), c.serverRate) << c.what;
    // The server counts a kbps as 1024 bits per second: 16 kbps is 16384.
    EXPECT_EQ(server->GetBitrate(), c.serverKbps * 1024) << c.what;
    delete window;
    window = nullptr;
  }
}

TEST_F(ServerWindowTest, StoredBitratePositionIsRestoredAndStoredBackOnClose) {
  data->RMT_AudioSRindex = 3;
  data->RMT_Audio_kbps = 2;  // 128 kbps at 48 kHz
  data->RMT_AudioCompression = 1;
  // Position 3 of the list, which reads 30 min and reaches the server as 30 minutes.
  data->RMT_AutoDisconnect = 3;
  Open();
  EXPECT_STREQ(window->GetBitrateList()->GetText().GetText(), "128 kbps");
  EXPECT_STREQ(window->GetAutoDisconnectList()->GetText().GetText(), "30 min");
  EXPECT_EQ(server->GetBitrate(), 128u * 1024);
  EXPECT_EQ(server->GetAutoDisconnect(), 30);
  // 128 kbps is above all three rates, so the last is taken. The position stays 2 while its
  // meaning falls from 128 to 64 kbps.
  window->GetSampleRateList()->SetItemIndex(1);  // 16 kHz: 64 kbps, position 2 of 16/32/64
  window->GetAutoDisconnectList()->SetItemIndex(4);
  // Switching compression off sets the server's bit rate to 0 but leaves the list's choice alone,
  // which is why position 2 is still stored on close.
  window->GetCompressionBox()->SetDown(0, 1);
  EXPECT_EQ(server->GetBitrate(), 0u);
  EXPECT_FALSE(window->GetBitrateList()->IsEnabled());
  CloseWindow();
  EXPECT_EQ(data->RMT_AudioSRindex, 1u);
  EXPECT_EQ(data->RMT_Audio_kbps, 2u);
  EXPECT_EQ(data->RMT_AudioCompression, 0u);
  EXPECT_EQ(data->RMT_AutoDisconnect, 4u);
}

TEST_F(ServerWindowTest, PortInUseSpringsActivateBackAndAStoredLowPortIsKept) {
  // Keeps its socket listening until the test ends, so the activation below cannot get the port.
  PortHolder held;
  data->ServerPort = held.port;
  Open();
  window->Activate();
  EXPECT_FALSE(window->GetActivateButton()->IsDown());
  EXPECT_TRUE(window->GetPortEdit()->IsEnabled());
  EXPECT_FALSE(server->IsActive());
  // The refusal must also reach the event log, in the text table's words.
  EXPECT_NE(LastLog().find(TableText(260)), std::string::npos) << LastLog();
  // Typed ports run from 1: a stored 80 stays 80.
  delete window;
  data->ServerPort = 80;
  Open();
  EXPECT_EQ(window->GetPortEdit()->GetValue(), 80);
  window->GetPortEdit()->SetValue(1);
  EXPECT_EQ(window->GetPortEdit()->GetValue(), 1);
  // A value past the range is pulled to its nearest end: 70000 becomes 65535, the highest port.
  window->GetPortEdit()->SetValue(70000);
  EXPECT_EQ(window->GetPortEdit()->GetValue(), 65535);
  // Typed again after the range checks, because the close stores what the edit holds at that
  // moment.
  window->GetPortEdit()->SetValue(80);
  CloseWindow();
  EXPECT_EQ(data->ServerPort, 80u);
}

TEST_F(ServerWindowTest, ActiveServerShowsItsClientsAndLetsTheMasterChooseTheFormat) {
  data->ServerPort = FreePort();
  data->RMT_AudioSRindex = 3;
  data->RMT_Audio_kbps = 0;
  Open();
  // The initial figures, with nobody chosen.
  const std::vector<std::string> initial = {"Not connected", "0 B/s", "0 B/s", "0 B", "0 B",
                                            "0 B/s",         "0 B/s", "0 ms",  "00:00:00"};
  // One expected text per figure, in the window's order; a new figure needs an entry in the list
  // above as well.
  for (int i = 0; i < TK418RMTwindow::kFigureCount; ++i)
    EXPECT_STREQ(window->GetFigure(i)->GetText().GetText(), initial[size_t(i)].c_str()) << i;
  window->Activate();
  ASSERT_TRUE(server->IsActive());
  EXPECT_FALSE(window->GetPortEdit()->IsEnabled());
  // The listener's own name, or, bound to every address, this host's.
  std::string host = server->GetLocalName().GetText();
  char name[256] = {};
  if (host.empty() && gethostname(name, sizeof name) == 0) host = name;
  ASSERT_FALSE(host.empty());
  char caption[256];
  GetWindowTextA(window->GetHandle(), caption, sizeof caption);
  // The bracket has three forms: text 195 alone without clients, "1" with text 193 for a single
  // client, and the number with text 194 for more.
  EXPECT_EQ(std::string(caption), std::string(TableText(165)) + ": " + host + " [" + TableText(195) + "]");
  EXPECT_FALSE(window->GetTabs()->GetTabButton(1)->IsEnabled());

  Connect(0x7F000001);
  GetWindowTextA(window->GetHandle(), caption, sizeof caption);
  EXPECT_EQ(std::string(caption), std::string(TableText(165)) + ": " + host + " [1 " + TableText(193) + "]");
  EXPECT_TRUE(window->GetTabs()->GetTabButton(1)->IsEnabled());
  EXPECT_TRUE(window->GetClientList()->IsEnabled());
  EXPECT_EQ(window->GetClientList()->GetItemIndex(), 0);
  EXPECT_NE(std::string(window->GetClientList()->GetText().GetText()).find("127.0.0.1"), std::string::npos);
  // A connected client locks the three format controls, since from then on the format is the
  // master's to choose.
  for (TmyControl* c : {static_cast<TmyControl*>(window->GetSampleRateList()), static_cast<TmyControl*>(window->GetBitrateList()),
                        static_cast<TmyControl*>(window->GetCompressionBox())})
    EXPECT_FALSE(c->IsEnabled());
  // Calls the timer's handler directly, so the figures are refreshed without waiting for a real
  // tick.
  window->DoOnTimer(TK418RMTwindow::kTimer);
  EXPECT_STREQ(window->GetFigure(0)->GetText().GetText(), server->GetClientName(0).GetText());
  EXPECT_TRUE(window->GetDisconnectButton()->IsEnabled());

  // The master's request still changes the disabled controls: 8 kHz, the
  // second bit rate (16 kbps).
  server->OnAudioFormatRequest.Invoke(server, 0, 1);
  EXPECT_EQ(window->GetSampleRateList()->GetItemIndex(), 0);
  EXPECT_STREQ(window->GetBitrateList()->GetText().GetText(), "16 kbps");
  EXPECT_EQ(server->GetSampleRate(), 8000u);
  EXPECT_EQ(server->GetBitrate(), 16u * 1024);
  // Sample rate 9 is past the four entries and falls to index 3. A bit rate of -1 asks for uncoded
  // audio: the compression box comes up and the server's rate becomes 0.
  server->OnAudioFormatRequest.Invoke(server, 9, -1);
  EXPECT_EQ(window->GetSampleRateList()->GetItemIndex(), 3) << "past the end: the last";
  EXPECT_FALSE(window->GetCompressionBox()->IsDown());
  EXPECT_EQ(server->GetBitrate(), 0u);

  Connect(0x7F000002);
  GetWindowTextA(window->GetHandle(), caption, sizeof caption);
  EXPECT_EQ(std::string(caption), std::string(TableText(165)) + ": " + host + " [2 " + TableText(194) + "]");
  // The clients' tab is opened first, so that the fall back to tab 0 below is a visible change.
  window->GetTabs()->SetActiveTab(1, 0);
  // Releasing Activate stops the server, which drops both clients and unlocks the port and the
  // format controls.
  window->GetActivateButton()->SetDown(0, 1);
  EXPECT_EQ(server->GetClientCount(), 0);
  EXPECT_EQ(window->GetTabs()->GetActiveTab(), 0) << "no clients: back to the event log";
  EXPECT_STREQ(window->GetFigure(0)->GetText().GetText(), "Not connected");
  EXPECT_TRUE(window->GetPortEdit()->IsEnabled());
  EXPECT_TRUE(window->GetSampleRateList()->IsEnabled());
}

// A burst of clients with a resolver that does not answer: every change of
// the list refreshes the window, and none asks the resolver on the GUI
// thread; the listening socket's name is looked up once, elsewhere, and the
// caption takes it when it comes.
TEST_F(ServerWindowTest, ABurstOfClientsNeverWaitsOnTheResolverAndTheNameIsLookedUpOnce) {
  // Set before the resolver is installed, because SlowResolver compares its caller with this
  // thread to decide whether to wait.
  gGuiThread = GetCurrentThreadId();
  gResolverGate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  gLookups = 0;
  gLookupsOnGui = 0;
  SetReverseLookupFunction(&SlowResolver);
  data->ServerPort = FreePort();
  Open();
  window->Activate();
  ASSERT_TRUE(server->IsActive());
  for (uint32_t i = 1; i <= 8; ++i) Connect(0x7F000000 + i);
  ASSERT_EQ(server->GetClientCount(), 8);
  // Checked while the gate is still shut: eight refreshes have passed without a look-up on this
  // thread.
  EXPECT_EQ(gLookupsOnGui, 0);
  char caption[256];
  GetWindowTextA(window->GetHandle(), caption, sizeof caption);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host), 0);
  EXPECT_EQ(std::string(caption), std::string(TableText(165)) + ": " + host + " [8 " + TableText(194) + "]")
      << "this host's name meanwhile";

  SetEvent(gResolverGate);
  const std::string named = std::string(TableText(165)) + ": slow-resolver-host [8 " + TableText(194) + "]";
  // The answer comes from another thread some time after the gate opens, so messages are pumped
  // and the caption is read again until it carries the name.
  EXPECT_TRUE(testpump::PumpUntil([&] {
    GetWindowTextA(window->GetHandle(), caption, sizeof caption);
    return named == caption;
  })) << caption;
  // A ninth client, still under the maximum of ten, refreshes the window once more; the name is
  // known by now, so the count of look-ups stays at one.
  Connect(0x7F000009);
  EXPECT_EQ(gLookups, 1);
  EXPECT_EQ(gLookupsOnGui, 0);
}

TEST_F(ServerWindowTest, LoweringTheMaximumDropsTheLastClientsWithANotice) {
  data->ServerPort = FreePort();
  data->MaxClientsCount = 5;
  Open();
  window->Activate();
  for (uint32_t i = 1; i <= 4; ++i) Connect(0x7F000000 + i);
  ASSERT_EQ(server->GetClientCount(), 4);
  // The notice is the text table's (a translation's own words).
  gTextTable.SetString(261, TmyString("Zu viele Verbindungen"));
  // Takes effect at once on the setting and on the running server. With four clients and a maximum
  // of 2, indexes 2 and 3 go and the two that came first stay.
  window->GetMaxEdit()->SetValue(2);
  EXPECT_EQ(data->MaxClientsCount, 2u);
  ASSERT_EQ(server->GetClientCount(), 2);
  EXPECT_EQ(server->GetClientAddress(0), 0x7F000001u);
  EXPECT_EQ(server->GetClientAddress(1), 0x7F000002u);
  // Records 2 and 3 belong to the third and fourth sockets; the notice must have been written to
  // each before it was dropped.
  for (size_t i = 2; i < 4; ++i) {
    const std::string sent(records[i].output.begin(), records[i].output.end());
    EXPECT_NE(sent.find("Zu viele Verbindungen"), std::string::npos) << i;
  }
}

TEST_F(ServerWindowTest, ClosingWithClientsDropsThemAllAndStoresTheSettings) {
  data->ServerPort = FreePort();
  const uint32_t port = data->ServerPort;
  Open();
  window->Activate();
  Connect(0x7F000001);
  Connect(0x7F000002);
  // Mute reaches the stored settings as soon as it is pressed, without waiting for the close.
  window->GetMuteButton()->SetDown(1, 1);
  EXPECT_EQ(data->MuteServer, 1u);
  EXPECT_EQ(data->ServerWindowOpen, 1);
  // Spoils the stored port on purpose, so that finding the right one after the close proves it was
  // written back from the window.
  data->ServerPort = 1;
  CloseWindow();
  EXPECT_FALSE(server->IsActive());
  EXPECT_EQ(server->GetClientCount(), 0);
  EXPECT_EQ(data->ServerPort, port);
  EXPECT_EQ(data->ServerWindowOpen, 0);
}

TEST_F(ServerWindowTest, SaveLogWritesEveryLineWithCrLfReplacingTheFile) {
  Open();
  // Lines are added to the data's log, not to the grid, which has to follow on its own.
  data->ServerLog.Add("first line", -1);
  data->ServerLog.Add("second line", -1);
  EXPECT_EQ(window->GetLogGrid()->GetRowCount(), unsigned(data->ServerLog.GetCount()));
  EXPECT_EQ(window->GetLogGrid()->GetCurrentRow(), data->ServerLog.GetCount() - 1) << "the newest row in view";
  gChosenFile = documents + "\\server-saved.txt";
  {
    // The old file is 5000 bytes long, far more than the log, so a save that overwrote without
    // truncating would leave a tail of x. The block closes the stream before the window writes.
    std::ofstream old(gChosenFile, std::ios::binary);
    old << std::string(5000, 'x');
  }
  SetFileDialogHook(&AnswerSave);
  SetTrackPopupHook(&ChooseFirst);
  // The whole chain runs inside this call: the right click opens the pop-up, ChooseFirst picks its
  // first item, AnswerSave names the file and the log is written.
  window->DoOnLogRightClick(window->GetLogGrid(), MK_RBUTTON, 5, 5);
  std::string expected;
  for (int i = 0; i < data->ServerLog.GetCount(); ++i) expected += std::string(data->ServerLog.GetString(unsigned(i))->GetText()) + "\r\n";
  EXPECT_EQ(ReadFile(gChosenFile), expected);
  // Compares the low 16 bits of the flags; higher ones are left open.
  EXPECT_EQ(gDialogFlags & 0xFFFF, 0x800Cu);
  EXPECT_EQ(gDialogTitle, "Save file");
  EXPECT_EQ(gDialogFilter, "Text files");
  EXPECT_EQ(gDialogFile, std::string(data->UserDataFolder.GetText()) + "ServerLog.txt");
  DeleteFileA(gChosenFile.c_str());
}

TEST_F(ServerWindowTest, HelpWithoutTheRemoteHelpFileGivesText115) {
  TK418HelpSeam seam;
  // Any library that loads will do here, because findHtmlHelp ignores the module and hands out the
  // test's own function. The handle is real, so it can be freed below.
  seam.loadLibrary = [](const char*) { return LoadLibraryA("kernel32.dll"); };
  seam.findHtmlHelp = [](HMODULE) { return &MissingHelp; };
  SetHelpSeam(&seam);
  SetMessageBoxHook(&RecordBox);
  gBoxes.clear();
  gHelpFiles.clear();
  Open();
  window->GetHelpButton()->PerformClick();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], TableText(115));
  ASSERT_EQ(gHelpFiles.size(), 1u);
  EXPECT_EQ(gHelpFiles[0], std::string(GetProgramFolder().GetText()) + "\\Halvex_RMT.chm::/serverintro.htm");
  // No help library at all: the same warning.
  delete window;
  window = nullptr;
  // The data keeps the loaded help module beyond the window. It is freed and cleared here so that
  // the next window has to load it again and meets the failing loader.
  FreeLibrary(data->HelpModule);
  data->HelpModule = nullptr;
  seam.loadLibrary = [](const char*) { return HMODULE(nullptr); };
  SetHelpSeam(&seam);
  Open();
  window->GetHelpButton()->PerformClick();
  // The list was not cleared, so two means one more box than before.
  EXPECT_EQ(gBoxes.size(), 2u);
}

// Help opens the server topic of the network option's help file, built and
// shipped beside the program; the file holds both network topics.
TEST_F(ServerWindowTest, HelpOpensTheServerTopicOfTheHelpFileBesideTheProgram) {
  TK418HelpSeam seam;
  seam.loadLibrary = [](const char*) { return LoadLibraryA("kernel32.dll"); };
  seam.findHtmlHelp = [](HMODULE) { return &rmthelp::ShownHelp; };
  SetHelpSeam(&seam);
  SetMessageBoxHook(&RecordBox);
  gBoxes.clear();
  rmthelp::Opened().clear();
  Open();
  window->GetHelpButton()->PerformClick();
  EXPECT_TRUE(gBoxes.empty());
  // Comparing whole lists also proves that the click opened a single topic.
  ASSERT_EQ(rmthelp::Opened(),
            std::vector<std::string>{std::string(GetProgramFolder().GetText()) + "\\Halvex_RMT.chm::/serverintro.htm"});
  // The file as the build puts it beside the program.
  const std::string built = rmthelp::BuiltFolder() + "\\Halvex_RMT.chm";
  EXPECT_TRUE(rmthelp::HelpFileHasTopic(built + "::/serverintro.htm")) << built;
  EXPECT_TRUE(rmthelp::HelpFileHasTopic(built + "::/clientIntro.htm")) << built;
}

TEST_F(ServerWindowTest, PasswordIsSealedNeverShownAndClearedByAnEmptyEdit) {
  Open();
  EXPECT_STREQ(window->GetPasswordState()->GetText().GetText(), TableText(601));
  EXPECT_EQ(window->GetPasswordEdit()->GetPasswordChar(), '*');
  window->GetPasswordEdit()->SetText("s3cret-word");
  // Setting the password empties the edit and changes the state text from 601, none set, to 602,
  // set.
  window->GetPasswordButton()->PerformClick();
  EXPECT_TRUE(server->HasPassword());
  EXPECT_STREQ(window->GetPasswordEdit()->GetText().GetText(), "");
  EXPECT_STREQ(window->GetPasswordState()->GetText().GetText(), TableText(602));
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k), 0);
  std::vector<char> stored(4096);
  DWORD size = DWORD(stored.size()), type = 0;
  // The size goes in as the buffer's capacity and comes back as the number of bytes stored.
  ASSERT_EQ(RegQueryValueExA(k, "RMT_ServerKey", nullptr, &type, reinterpret_cast<BYTE*>(stored.data()), &size), 0);
  RegCloseKey(k);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  // The string is built with its length, because binary data may hold zero bytes that would
  // otherwise end the search early.
  EXPECT_EQ(std::string(stored.data(), size).find("s3cret"), std::string::npos) << "sealed, not in the clear";
  for (int i = 0; i < data->ServerLog.GetCount(); ++i)
    EXPECT_EQ(std::string(data->ServerLog.GetString(unsigned(i))->GetText()).find("s3cret"), std::string::npos);

  // A new window shows the state, never the value.
  delete window;
  Open();
  EXPECT_STREQ(window->GetPasswordEdit()->GetText().GetText(), "");
  EXPECT_STREQ(window->GetPasswordState()->GetText().GetText(), TableText(602));
  // Enter in the edit sets it, the server staying inactive.
  int enter = VK_RETURN;
  // Enter acts according to the edit it is pressed in: here it sets the password, while in the
  // port's edit it activates the server. The new window's edit is empty, so this clears the
  // password.
  window->DoOnChildKeyDown(window->GetPasswordEdit(), &enter, 0);
  EXPECT_FALSE(server->IsActive());
  EXPECT_FALSE(server->HasPassword()) << "an empty edit clears the password";
  EXPECT_STREQ(window->GetPasswordState()->GetText().GetText(), TableText(601));
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k), 0);
  // A nonzero result means the value is gone from the registry, not stored empty.
  EXPECT_NE(RegQueryValueExA(k, "RMT_ServerKey", nullptr, nullptr, nullptr, nullptr), 0);
  RegCloseKey(k);
}

TEST_F(ServerWindowTest, HidePanelHidesTheMainWindowUntilTheWindowGoes) {
  // The main window has to be visible first, or hiding it would prove nothing.
  main->SetVisible(true);
  Open();
  window->GetHidePanelButton()->PerformClick();
  EXPECT_FALSE(main->IsVisible());
  EXPECT_STREQ(window->GetHidePanelButton()->GetCaption().GetText(), TableText(200));
  // Deleting the window restores the main window but leaves the HidePanel setting at 1. The two
  // are separate, so the next window can hide it again.
  delete window;
  window = nullptr;
  EXPECT_TRUE(main->IsVisible()) << "shown again when the window goes";
  EXPECT_EQ(data->HidePanel, 1u) << "and hidden again by the next window";
  Open();
  EXPECT_FALSE(main->IsVisible());
  // The same button works both ways: the second press shows the main window and clears the
  // setting.
  window->GetHidePanelButton()->PerformClick();
  EXPECT_TRUE(main->IsVisible());
  delete window;
  window = nullptr;
  EXPECT_EQ(data->HidePanel, 0u);
}

TEST_F(ServerWindowTest, KeysPressActivateAndCloseOnlyWhileInactive) {
  data->ServerPort = FreePort();
  Open();
  int key = VK_RETURN;
  window->DoOnChildKeyDown(window->GetPortEdit(), &key, 0);
  EXPECT_TRUE(server->IsActive());
  key = VK_ESCAPE;
  window->DoOnChildKeyDown(window->GetPortEdit(), &key, 0);
  MSG msg;
  // The close is posted, so it would be waiting in the queue; the filter looks for that message
  // alone and leaves the queue untouched.
  EXPECT_FALSE(PeekMessageA(&msg, window->GetHandle(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) << "active: no close";
  window->GetActivateButton()->SetDown(0, 1);
  window->DoOnChildKeyDown(window->GetPortEdit(), &key, 0);
  // Taken out of the queue without being dispatched, so the window is not closed and the fixture's
  // pointer stays valid.
  EXPECT_TRUE(PeekMessageA(&msg, window->GetHandle(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

// The window a hook was given. It is gone by the time the tests look, so they compare the pointer
// with null and do not follow it.
TK418RMTwindow* gSeen = nullptr;
bool gSeenActive = false;
int gSeenOpen = 0;
int64_t gSeenPort = 0;
// Runs while the window is up and notes its state for the test to check later. The close is posted
// so that the hook returns before the window's loop handles it.
void CloseAtOnce(TK418RMTwindow* w) {
  gSeen = w;
  gSeenActive = w->IsActive();
  gSeenOpen = w->GetActivateButton() ? 1 : 0;
  gSeenPort = w->GetPortEdit()->GetValue();
  PostMessageA(w->GetHandle(), WM_CLOSE, 0, 0);
}

TEST_F(ServerWindowTest, MenuCommandRunsTheWindowModallyActiveAndDeletesIt) {
  data->ServerPort = FreePort();
  const uint32_t rate = data->DDC1Refresh;
  SetServerWindowHook(&CloseAtOnce);
  gSeen = nullptr;
  // Returns when the modal run is over, so the hook must already be in place; without its posted
  // close the test would wait here.
  main->RunMenuCommand(kMenuNetworkServer);
  ASSERT_NE(gSeen, nullptr);
  EXPECT_TRUE(gSeenActive);
  EXPECT_EQ(gSeenPort, data->ServerPort);
  EXPECT_FALSE(server->IsActive()) << "stopped with the window";
  EXPECT_EQ(main->GetToolWindow(kToolNetworkServer), nullptr);
  EXPECT_EQ(data->ServerWindowOpen, 0);
  // The running window may change this rate, so the value from before the command is compared with
  // the one after it.
  EXPECT_EQ(data->DDC1Refresh, rate) << "the DDC line rate given back";
}

void CloseTheMainWindow(TK418RMTwindow* w) {
  gSeen = w;
  // GetParent gives null for a window that is neither a child nor a pop-up, even if it has an
  // owner; the owner is then asked for directly.
  PostMessageA(GetParent(w->GetHandle()) ? GetParent(w->GetHandle()) : GetWindow(w->GetHandle(), GW_OWNER), WM_CLOSE, 0, 0);
}

bool gSeenVisible = true;
bool gSeenHanded = false;
void NoteVisibility(TK418RMTwindow* w) {
  gSeen = w;
  gSeenVisible = IsWindowVisible(w->GetHandle()) != FALSE;
  // An index of 0 or more means the host link's list holds this window's handle.
  gSeenHanded = gHostLink.GetWindows()->IndexOf(w->GetHandle()) >= 0;
  PostMessageA(w->GetHandle(), WM_CLOSE, 0, 0);
}

TEST_F(ServerWindowTest, StaysHiddenWhileTheHostKeepsTheWindowsHidden) {
  data->ServerPort = FreePort();
  SetServerWindowHook(&NoteVisibility);
  gSeen = nullptr;
  gHostLink.windowsVisible = false;
  main->RunMenuCommand(kMenuNetworkServer);
  // Put back before the first ASSERT, which would leave the test early and pass the hidden state
  // on to later tests.
  gHostLink.windowsVisible = true;
  gHostLink.GetWindows()->Clear();
  ASSERT_NE(gSeen, nullptr);
  EXPECT_FALSE(gSeenVisible);
  EXPECT_TRUE(gSeenHanded) << "handed to the host link";
}

TEST_F(ServerWindowTest, MainWindowsCloseEndsTheServerWindowFirst) {
  data->ServerPort = FreePort();
  // Kept because the main window object may be gone before the loop below ends, while a handle can
  // still be asked about.
  HWND mainHandle = main->GetHandle();
  SetServerWindowHook(&CloseTheMainWindow);
  gSeen = nullptr;
  main->RunMenuCommand(kMenuNetworkServer);
  ASSERT_NE(gSeen, nullptr);
  EXPECT_FALSE(server->IsActive());
  MSG msg;
  // At most 200 rounds of up to 20 ms each, about 4 s, so a main window that stays open fails the
  // test instead of hanging it.
  for (int i = 0; i < 200 && IsWindow(mainHandle); ++i) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (IsWindow(mainHandle)) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  ASSERT_FALSE(IsWindow(mainHandle));
  main = nullptr;  // it deleted itself
  // TearDown deletes main, so it is given a fresh one; the old data and server pointers went with
  // the old window.
  main = new TK418window(device);
  data = main->GetData();
  server = main->GetNetServer();
}

std::string gInfoShown;
int gInfoBoxes = 0;
// Reads the text while the box still exists, then ends it as if answered, so the press that opened
// it can return.
void ReadInfoBox(TmyMsgBox* box) {
  gInfoShown = box->GetPanel()->GetText().GetText();
  ++gInfoBoxes;
  box->EndModal(1);
}

TEST_F(ServerWindowTest, InfoListsTheLocalAddressesInAMessageDialog) {
  rmtresolver::TResolverScope resolver(&rmtresolver::Instant);
  SetDialogHook(ReadInfoBox);
  gInfoShown.clear();
  gInfoBoxes = 0;
  Open();
  window->GetInfoButton()->PerformClick();
  // The first press has to wait for the resolver's answer, so messages are pumped until the box
  // appears.
  ASSERT_TRUE(testpump::PumpUntil([] { return gInfoBoxes == 1; }));
  const std::string expected = std::string("\r\n") + TableText(197) + ": " + rmtresolver::AnswerText();
  EXPECT_EQ(gInfoShown, expected);
  // Known from then on: the next press shows them at once.
  gInfoShown.clear();
  window->GetInfoButton()->PerformClick();
  // Nothing is pumped between this press and the check, so the box must have come from the
  // addresses already known.
  EXPECT_EQ(gInfoBoxes, 2);
  EXPECT_EQ(gInfoShown, expected);
  SetDialogHook(nullptr);
}

// A resolver that holds its answer: Info pressed meanwhile leaves the
// window's thread serving messages (the probe's is answered while the
// resolver still waits), and the box comes with the answer.
TEST_F(ServerWindowTest, InfoWithASlowResolverKeepsTheWindowServingAndShowsTheAnswerWhenItComes) {
  rmtresolver::TResolverScope resolver(&rmtresolver::Gated);
  SetDialogHook(ReadInfoBox);
  gInfoShown.clear();
  gInfoBoxes = 0;
  data->ServerPort = FreePort();
  Open();
  window->Activate();
  ASSERT_TRUE(server->IsActive());
  {
    // Started before the presses, so that its message falls into the time the resolver is still
    // waiting.
    rmtresolver::TResponsivenessProbe probe(window->GetHandle());
    window->GetInfoButton()->PerformClick();
    window->GetInfoButton()->PerformClick();
    ASSERT_TRUE(testpump::PumpUntil([] { return gInfoBoxes > 0; }));
    EXPECT_TRUE(probe.Answered()) << "the window's thread was held while the resolver waited";
  }
  EXPECT_EQ(gInfoShown, std::string("\r\n") + TableText(197) + ": " + rmtresolver::AnswerText());
  // Gives a second box the chance to appear before the count is checked.
  testpump::Pump();
  EXPECT_EQ(gInfoBoxes, 1) << "two presses while waiting, one box";
  SetDialogHook(nullptr);
}

TEST_F(ServerWindowTest, NetserverStartsTheWindowOnTheEnvironmentsPort) {
  const uint16_t port = FreePort();
  // Set before the new main window is built, together with the two flags below, so that it starts
  // in this mode. The window made by SetUp was built without them and has to go first.
  SetEnvironmentVariableA("RMT_SERVER_PORT", std::to_string(port).c_str());
  delete main;
  gHostLink.environmentFlag = true;
  gNetServerMode = true;
  main = new TK418window(device);
  // Deleting the first main window ended the application's loop again, as noted in SetUp.
  gApplication.ClearTerminated();
  data = main->GetData();
  server = main->GetNetServer();
  // Early enough even after the constructor: the server window opens from the messages dispatched
  // in the loop below.
  SetServerWindowHook(&CloseAtOnce);
  gSeen = nullptr;
  MSG msg;
  for (int i = 0; i < 100 && !gSeen; ++i) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (!gSeen) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  // The mode, the flag and the variable are process-wide, so they are reset before an ASSERT can
  // end the test.
  gNetServerMode = false;
  gHostLink.environmentFlag = false;
  SetEnvironmentVariableA("RMT_SERVER_PORT", nullptr);
  ASSERT_NE(gSeen, nullptr);
  EXPECT_TRUE(gSeenActive);
  EXPECT_EQ(gSeenPort, port);
  // The environment's port replaces the stored one as well as filling the edit.
  EXPECT_EQ(data->ServerPort, port);
}

}  // namespace
