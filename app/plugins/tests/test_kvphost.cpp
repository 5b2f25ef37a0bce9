// The plug-in host on real plug-in modules: loading from a folder or the
// registered search path, starting and stopping, the broadcast under the
// masks, and the host callbacks, each seen from the plug-ins' own logs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kvpfolder.h"
#include "kvphost.h"
#include "kvpradio.h"
#include "mycontrol.h"

namespace {

int gBoxes = 0;
std::string gBoxText;
int CountBox(HWND, const char* text, const char* caption, UINT type) {
  ++gBoxes;
  gBoxText = std::string(caption) + "|" + text;
  EXPECT_EQ(type & (MB_ICONWARNING | MB_TOPMOST), static_cast<UINT>(MB_ICONWARNING | MB_TOPMOST));
  return IDOK;
}

bool Has(const std::vector<int32_t>& codes, int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

class KvpHostTest : public ::testing::Test {
public:
  void SetUp() override {
    gBoxes = 0;
    SetMessageBoxHook(&CountBox);
    host = new TmyKVPserver(kKvpHostIdentification);
    host->OnPluginStopped.Bind(&KvpHostTest::Stopped, this);
    host->OnPluginStarted.Bind(&KvpHostTest::Started, this);
  }
  void TearDown() override {
    delete host;
    SetMessageBoxHook(nullptr);
  }
  void Load() { host->LoadPlugins(folder.path.c_str(), ".kvp"); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < host->GetPluginCount(); ++i) names.push_back(host->GetPluginName(i).GetText());
    return names;
  }
  void Stopped(TmyCustomKVPserver*, const TmyString& name) { stopped.push_back(name.GetText()); }
  void Started(TmyCustomKVPserver*, const TmyString& name) { started.push_back(name.GetText()); }
  void Refuse(TmyCustomKVPserver*, const TmyString& path, int32_t* accept) {
    if (std::strstr(path.GetText(), "Refused")) *accept = 0;
  }
  void Answer(TmyCustomKVPserver*, int32_t code, int32_t a, void*, int32_t* result) {
    if (a == 7) *result = code;
  }
  void AnswerSet(TmyCustomKVPserver*, int32_t code, int32_t b, void*, int32_t* result) {
    if (b == 4) *result = code;
  }
  void StartRequest(TmyCustomKVPserver*, const TmyString& name) { requested.push_back(name.GetText()); }

  TKvpFolder folder{"hxkvp"};
  TmyKVPserver* host = nullptr;
  std::vector<std::string> stopped, started, requested;
};

TEST_F(KvpHostTest, TheCodeTablesKeepTheirValues) {
  EXPECT_EQ(kKvpNotHandled, static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(KVP_NOTIFY_STREAM, 0x0E07);
  EXPECT_EQ(KVP_NOTIFY_RADIO_DESCRIPTION, 0x4005);
  EXPECT_EQ(KVP_CB_ENUM_PLUGINS, 0x4200);
  EXPECT_EQ(KVP_CMD_STREAM_BLOCK, 0x110A);
  EXPECT_EQ(KVP_QUERY_CORRECTION, 0x0E30);
  EXPECT_EQ(sizeof kKvpHostIdentification - 1, 25u);
  EXPECT_EQ(PackFrequency32(3000000000ull), 0x80000000u | 300000000u);
  EXPECT_EQ(PackFrequency32(2000000000ull), 2000000000u);
}

TEST_F(KvpHostTest, OnlyAcceptedCompleteModulesLoadSortedByName) {
  folder.Plugin("Zeta.kvp");
  folder.Plugin("alpha.kvp");
  folder.Plugin("Beta.KVP");
  folder.Plugin("Refused.kvp");
  folder.Plugin("Shy.kvp")->flags = 0;                  // kvpPluginInit says no
  folder.Plugin("Partial.kvp", "partialplugin.kvp");    // no kvpPluginNotify
  folder.Plugin("Other.dll");
  folder.Folder("Folder.kvp");
  host->OnLoadPlugin.Bind(&KvpHostTest::Refuse, this);
  SetErrorMode(0);
  Load();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Beta", "Zeta", "alpha"}));
  EXPECT_EQ(GetErrorMode(), 0u) << "the error mode is restored";
  EXPECT_EQ(gBoxes, 0);
  EXPECT_EQ(host->GetPluginFlags("Nobody"), 0);
  EXPECT_EQ(host->GetPluginName(-1), "");
  EXPECT_EQ(host->GetPluginHandle("Beta"), kKvpNotHandled);
}

TEST_F(KvpHostTest, OnlyRegularFilesNamedLikeAPluginAreCandidates) {
  // A real plug-in file's entry as the folder listing gives it, then the
  // same with the attributes of a link: Wine cannot make a reparse point
  // for a file, and reports a linked folder as a folder with that bit.
  folder.Plugin("Real.kvp");
  WIN32_FIND_DATAA real = {};
  HANDLE find = FindFirstFileA((folder.path + "\\Real.kvp").c_str(), &real);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  struct Case {
    const char* name;
    DWORD attributes;
    bool candidate;
  } const cases[] = {
      {"Real.kvp", real.dwFileAttributes, true},
      {"UPPER.KVP", FILE_ATTRIBUTE_ARCHIVE, true},
      {"Linked.kvp", real.dwFileAttributes | FILE_ATTRIBUTE_REPARSE_POINT, false},
      {"Linked folder.kvp", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, false},
      {"Folder.kvp", FILE_ATTRIBUTE_DIRECTORY, false},
      {"Real.kvp.bak", FILE_ATTRIBUTE_ARCHIVE, false},
      {"kvp", FILE_ATTRIBUTE_ARCHIVE, false},
  };
  for (const Case& c : cases) {
    WIN32_FIND_DATAA entry = real;
    entry.dwFileAttributes = c.attributes;
    std::strcpy(entry.cFileName, c.name);
    EXPECT_EQ(IsPluginCandidate(entry, ".kvp"), c.candidate) << c.name;
  }
}

TEST_F(KvpHostTest, InitSeesTheVersionTheIdentificationAndSilentErrors) {
  TKvpFixtureState* s = folder.Plugin("One.kvp");
  Load();
  EXPECT_EQ(s->version, 0x100);
  EXPECT_EQ(s->nameSize, 64);
  EXPECT_STREQ(s->identification, kKvpHostIdentification);
  EXPECT_EQ(s->errorModeAtInit & (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX),
            static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
}

TEST_F(KvpHostTest, ASecondModuleOfATakenNameIsIgnoredWithABoxOnlyFromAnotherLibrary) {
  std::strcpy(folder.Plugin("First.kvp")->name, "Same");
  Load();
  Load();  // the same library again: ignored without a box
  EXPECT_EQ(Names(), std::vector<std::string>{"Same"});
  EXPECT_EQ(gBoxes, 0);
  std::strcpy(folder.Plugin("Second.kvp")->name, "Same");
  Load();
  ASSERT_EQ(Names(), std::vector<std::string>{"Same"});
  EXPECT_EQ(host->GetPluginFileName("Same"), (folder.path + "\\First.kvp").c_str());
  EXPECT_EQ(gBoxes, 1);
  EXPECT_EQ(gBoxText, "KVP server|Two plugins named 'Same' found !\nThe second one is ignored.");
}

TEST_F(KvpHostTest, TheRegisteredSearchPathIsUsedOnlyWhenAbsolute) {
  folder.Plugin("Listed.kvp");
  struct Case {
    const char* value;  // null: no value at all
    bool loads;
  } cases[] = {{nullptr, false}, {"", false}, {"relative\\plugins", false}, {folder.path.c_str(), true}};
  for (const Case& c : cases) {
    // A 32-bit program reads the 32-bit view; this test is one.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\KVP");
    if (c.value) {
      HKEY key;
      ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\KVP", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
      RegSetValueExA(key, "SearchPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.value),
                     static_cast<DWORD>(std::strlen(c.value) + 1));
      RegCloseKey(key);
    }
    host->LoadPlugins("", ".kvp");
    EXPECT_EQ(host->GetPluginCount(), c.loads ? 1 : 0) << (c.value ? c.value : "no value");
    host->UnloadPlugins();
  }
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\KVP");
  EXPECT_EQ(gBoxes, 0);
}

TEST_F(KvpHostTest, ADependencyLoadsFromBesideThePluginNeverFromTheCurrentFolder) {
  // Only in the current folder: the plug-in does not load.
  TKvpFolder current("hxkvpcwd"), beside("hxkvpdep");
  current.Copy("kvpdep.dll", "kvpdep.dll");
  folder.Copy("depplugin.kvp", "Dep.kvp");
  char previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  SetCurrentDirectoryA(current.path.c_str());
  Load();
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(host->GetPluginCount(), 0);
  // Beside it: it does.
  beside.Copy("depplugin.kvp", "Dep.kvp");
  beside.Copy("kvpdep.dll", "kvpdep.dll");
  host->LoadPlugins(beside.path.c_str(), ".kvp");
  EXPECT_EQ(Names(), std::vector<std::string>{"Dep"});
  host->UnloadPlugins();
}

TEST_F(KvpHostTest, AStartTellsTheOthersAndAFailedOneLeavesThePluginLoaded) {
  TKvpFixtureState* a = folder.Plugin("A.kvp");
  TKvpFixtureState* b = folder.Plugin("B.kvp");
  folder.Plugin("Minus.kvp")->startResult = -1;
  folder.Plugin("Unhandled.kvp")->startResult = kKvpNotHandled;
  a->flags = 0x0123;
  Load();
  const int32_t handleA = host->StartPlugin("A");
  EXPECT_EQ(handleA, a->handle);
  EXPECT_EQ(a->hostHandle, host->GetHostHandle());
  EXPECT_FALSE(Has(TKvpFolder::Codes(a), KVP_NOTIFY_PLUGIN_STARTED)) << "not to the one started";
  host->StartPlugin("B");
  const TKvpFixtureCall* told = TKvpFolder::Last(a, KVP_NOTIFY_PLUGIN_STARTED);
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(told->a, b->flags);
  EXPECT_EQ(told->b, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(told->p), 1), "B");
  EXPECT_EQ(host->StartPlugin("A"), 0x0123 | 0x10000) << "already running";
  EXPECT_EQ(host->StartPlugin("Nobody"), 0);
  for (const char* failing : {"Minus", "Unhandled"}) {
    EXPECT_EQ(host->StartPlugin(failing), kKvpNotHandled);
    EXPECT_EQ(host->GetPluginHandle(failing), kKvpNotHandled);
    EXPECT_EQ(host->GetPluginFlags(failing), 1) << "still loaded";
  }
  EXPECT_EQ(host->GetRunningCount(), 2);
  EXPECT_EQ(started, (std::vector<std::string>{"A", "B"}));
}

TEST_F(KvpHostTest, AStopReachesThatPluginAloneAndEndsOnlyWhenItConfirms) {
  TKvpFixtureState* a = folder.Plugin("A.kvp");
  TKvpFixtureState* b = folder.Plugin("B.kvp");
  TKvpFixtureState* c = folder.Plugin("C.kvp");
  b->neverConfirm = 1;
  Load();
  for (const char* name : {"A", "B", "C"}) host->StartPlugin(name);
  TKvpFolder::Clear(a), TKvpFolder::Clear(b), TKvpFolder::Clear(c);

  EXPECT_TRUE(host->StopPlugin("A"));
  EXPECT_TRUE(Has(TKvpFolder::Codes(a), KVP_NOTIFY_STOP));
  EXPECT_FALSE(Has(TKvpFolder::Codes(c), KVP_NOTIFY_STOP));
  EXPECT_TRUE(Has(TKvpFolder::Codes(c), KVP_NOTIFY_PLUGIN_STOPPED)) << "the others hear of the confirmed stop";
  EXPECT_FALSE(Has(TKvpFolder::Codes(a), KVP_NOTIFY_PLUGIN_STOPPED));
  EXPECT_FALSE(host->StopPlugin("A")) << "no longer running";

  EXPECT_TRUE(host->StopPlugin("B"));
  EXPECT_EQ(host->GetPluginHandle("B"), b->handle) << "runs until it confirms";
  EXPECT_EQ(host->GetPluginStartTick("B"), 0u);
  TKvpFolder::Clear(b);
  host->Notify(KVP_NOTIFY_VOLUME, 5, 0, nullptr);
  EXPECT_TRUE(Has(TKvpFolder::Codes(b), KVP_NOTIFY_VOLUME)) << "and still hears notifications";
  EXPECT_FALSE(Has(TKvpFolder::Codes(a), KVP_NOTIFY_VOLUME));

  stopped.clear();
  host->StartPlugin("A");
  host->UnloadPlugins();  // asks C, then A (B never answers): the last started first
  EXPECT_EQ(stopped, (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(host->GetPluginCount(), 0);
}

namespace {

// One audio stream block broadcast from a thread of its own.
struct TStreamBlock {
  TmyKVPserver* host;
  uint8_t block[36];
  static DWORD WINAPI Send(void* p) {
    auto* t = static_cast<TStreamBlock*>(p);
    t->host->Notify(KVP_NOTIFY_STREAM, 8, sizeof t->block, t->block);
    return 0;
  }
};

// A window of the GUI thread that counts the messages sent to it.
LRESULT CALLBACK CountSent(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NULL) SetWindowLongPtrA(window, GWLP_USERDATA, GetWindowLongPtrA(window, GWLP_USERDATA) + 1);
  return DefWindowProcA(window, message, w, l);
}

}  // namespace

TEST_F(KvpHostTest, TheUnloadAnswersAPluginThatSendsTheGUIThreadFromAStreamBlock) {
  WNDCLASSA kind = {};
  kind.lpfnWndProc = &CountSent;
  kind.hInstance = GetModuleHandleA(nullptr);
  kind.lpszClassName = "hxkvpsent";
  RegisterClassA(&kind);
  HWND window = CreateWindowA("hxkvpsent", "", 0, 0, 0, 10, 10, nullptr, nullptr, kind.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  HANDLE inside = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  TKvpFixtureState* s = folder.Plugin("Sender.kvp");
  s->streamInside = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(inside));
  s->streamGo = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(go));
  s->streamWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
  Load();
  ASSERT_NE(host->StartPlugin("Sender"), kKvpNotHandled);

  TStreamBlock stream = {host, {}};
  HANDLE thread = CreateThread(nullptr, 0, &TStreamBlock::Send, &stream, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(inside, 5000), WAIT_OBJECT_0) << "the stream block is inside the plug-in";
  // The plug-in confirms a stop of its own, so the unload has nothing to
  // ask and handles no message before it waits for the stream thread.
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_PLUGIN_ENDED, 0, 0, nullptr), 0);
  SetEvent(go);
  host->UnloadPlugins();
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), 1) << "its message was answered during the wait";
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(host->GetPluginCount(), 0);
  CloseHandle(thread);
  CloseHandle(go);
  CloseHandle(inside);
  DestroyWindow(window);
  UnregisterClassA("hxkvpsent", kind.hInstance);
}

TEST_F(KvpHostTest, MasksSuppressTheirCodesUpTo3FFF) {
  struct Case {
    uint32_t mask;
    int32_t code;
    bool heard;
  } cases[] = {
      {1u << 14, KVP_NOTIFY_STREAM, false}, {1u << 14, KVP_NOTIFY_RADIO_DESCRIPTION, true},
      {1u << 0, KVP_NOTIFY_SHARED_VALUE, false}, {1u << 0, 0x2000, false},
      {1u << 1, 0x2100, false}, {1u << 1, KVP_NOTIFY_SHARED_VALUE, true},
      {1u << 8, KVP_NOTIFY_FREQUENCY, false}, {0, KVP_NOTIFY_STREAM, true},
  };
  TKvpFixtureState* s = folder.Plugin("Masked.kvp");
  Load();
  for (const Case& c : cases) {
    s->startMask = c.mask;
    host->StartPlugin("Masked");
    EXPECT_EQ(host->GetPluginMask("Masked"), c.mask);
    TKvpFolder::Clear(s);
    host->Notify(static_cast<uint32_t>(c.code), 0, 0, nullptr);
    EXPECT_EQ(Has(TKvpFolder::Codes(s), c.code), c.heard) << std::hex << c.mask << " " << c.code;
    host->StopPlugin("Masked");
  }
  // The mask set by a call back; a restart clears it.
  s->startMask = 0;
  host->StartPlugin("Masked");
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_SET_NOTIFY_MASK, 1 << 13, 0, nullptr), 0);
  TKvpFolder::Clear(s);
  host->Notify(KVP_NOTIFY_BANDWIDTH, 0, 0, nullptr);
  host->Notify(KVP_NOTIFY_MODE, 0, 0, nullptr);
  EXPECT_EQ(TKvpFolder::Codes(s), std::vector<int32_t>{KVP_NOTIFY_MODE});
}

TEST_F(KvpHostTest, CallsFromAnotherThreadAnUnknownHandleOrAStoppedPluginChangeNothing) {
  TKvpFixtureState* s = folder.Plugin("Caller.kvp");
  TKvpFixtureState* quiet = folder.Plugin("Quiet.kvp");
  quiet->neverConfirm = 0;
  Load();
  host->StartPlugin("Caller");
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_SET_SHARED_VALUE, 5, 0, nullptr, true), kKvpNotHandled);
  EXPECT_EQ(KvpHostCallbackEntry(0x12345, KVP_CB_SET_SHARED_VALUE, 6, 0, nullptr), kKvpNotHandled);
  // A stream block from another thread passes the host's own test and then
  // meets the base one.
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CMD_STREAM_BLOCK, 8, 0, nullptr, true), kKvpNotHandled);
  host->StartPlugin("Quiet");
  host->StopPlugin("Quiet");
  EXPECT_EQ(TKvpFolder::Call(quiet, KVP_CB_SET_SHARED_VALUE, 7, 0, nullptr), kKvpNotHandled);
  EXPECT_EQ(host->GetSharedValue(), 0);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_SET_SHARED_VALUE, 3, 0, nullptr), 0);
  EXPECT_EQ(host->GetSharedValue(), 3);
}

TEST_F(KvpHostTest, TheHostsOwnCallbacksActAndTellTheRunningPlugins) {
  TKvpFixtureState* s = folder.Plugin("Caller.kvp");
  TKvpFixtureState* other = folder.Plugin("Other.kvp");
  other->startCallCode = KVP_CB_SET_SHARED_VALUE;  // while its start runs, with handle 0
  other->startCallA = 9;
  Load();
  host->StartPlugin("Caller");
  host->StartPlugin("Other");
  EXPECT_EQ(other->startCallResult, 0);
  EXPECT_EQ(host->GetSharedValue(), 9);
  host->OnGetValue.Bind(&KvpHostTest::Answer, this);
  host->OnSetValue.Bind(&KvpHostTest::AnswerSet, this);
  uint8_t record[464] = {1, 2, 3};
  struct Case {
    int32_t code, a, b;
    int32_t result;
    int32_t told;  // the notification the others hear, -1: none
    int32_t toldA, toldB;
  } cases[] = {
      {KVP_CB_SET_SHARED_VALUE, 2, 0, 0, KVP_NOTIFY_SHARED_VALUE, 2, 0},
      {KVP_CB_WINDOW_STATE, 1, 0, 0, -1, 0, 0},
      {KVP_CB_WINDOW_VISIBLE, 0, 0, 0, -1, 0, 0},
      {KVP_CB_RADIO_DESCRIPTION, 0, 720, 0, KVP_NOTIFY_RADIO_DESCRIPTION, 0, 720},
      {0x4100, 7, 0, 0x4100, KVP_NOTIFY_VALUE_GET, 7, 0},
      {0x4100, 8, 0, kKvpNotHandled, -1, 0, 0},
      {0x4101, 7, 0, 0x4101, KVP_NOTIFY_VALUE_GET_DATA, 7, 464},
      {0x4104, 7, 0, 0x4104, -1, 0, 0},
      {0x4106, 0, 4, 0x4106, KVP_NOTIFY_VALUE_SET, 0, 4},
      {0x4105, 0, 4, 0x4105, -1, 0, 0},
      {0x4106, 0, 5, kKvpNotHandled, -1, 0, 0},
      {0x3333, 0, 0, kKvpNotHandled, -1, 0, 0},
  };
  for (const Case& c : cases) {
    TKvpFolder::Clear(other);
    EXPECT_EQ(TKvpFolder::Call(s, c.code, c.a, c.b, record), c.result) << std::hex << c.code;
    const std::vector<int32_t> heard = TKvpFolder::Codes(other);
    if (c.told >= 0) {
      const TKvpFixtureCall* n = TKvpFolder::Last(other, c.told);
      ASSERT_NE(n, nullptr) << std::hex << c.code;
      EXPECT_EQ(n->a, c.toldA);
      EXPECT_EQ(n->b, c.toldB);
    } else {
      EXPECT_TRUE(heard.empty()) << std::hex << c.code;
    }
  }
  EXPECT_EQ(host->GetWindowState(), 1);
  EXPECT_EQ(host->GetWindowVisible(), 0);
  // Queries through 0x4002.
  char name[] = "Other";
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_QUERY, KVP_QUERY_SHARED_VALUE, 0, nullptr), 2);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_QUERY, KVP_QUERY_PLUGIN_RUNNING, 6, name), 1);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_QUERY, KVP_QUERY_PLUGIN_STOPPED, 6, name), 0);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_QUERY, KVP_QUERY_MINIMIZED, 0, nullptr), 1);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_QUERY, KVP_QUERY_VISIBLE, 0, nullptr), 0);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_QUERY, 0x0D00, 0, nullptr), kKvpNotHandled) << "no receiver, no window";
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_QUERY, 0x0300, 6, const_cast<char*>("Nobod")), kKvpNotHandled);
}

TEST_F(KvpHostTest, EnumerationStartAndStopByName) {
  TKvpFixtureState* s = folder.Plugin("Alpha.kvp");
  folder.Plugin("Beta.kvp")->flags = 0x0402;
  folder.Plugin("Gamma.kvp")->flags = 0x0480;  // category 4 with bit 7
  Load();
  host->StartPlugin("Alpha");
  host->OnStartRequest.Bind(&KvpHostTest::StartRequest, this);
  char buffer[64] = "";
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_ENUM_PLUGINS, 0, 64, buffer), 1 | 0x10000);
  EXPECT_STREQ(buffer, "Alpha");
  std::strcpy(buffer, " Alpha ");
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_ENUM_PLUGINS, 0, 64, buffer), 0x0402);
  EXPECT_STREQ(buffer, "Beta");
  std::strcpy(buffer, "Gamma");
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_ENUM_PLUGINS, 0, 64, buffer), kKvpNotHandled) << "the last";
  std::strcpy(buffer, "Nobody");
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_ENUM_PLUGINS, 0, 64, buffer), kKvpNotHandled);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_ENUM_PLUGINS, 0, 64, nullptr), kKvpNotHandled);
  char small[4] = "Alp";  // three bytes of text: "Alp" names nothing...
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_ENUM_PLUGINS, 0, 3, small), kKvpNotHandled);
  char tiny[4] = {0, 'x', 'x', 'x'};  // ...an empty one the first, cut to fit
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_ENUM_PLUGINS, 0, 3, tiny), 1 | 0x10000);
  EXPECT_EQ(std::string(tiny, 4), std::string("Al\0x", 4));

  // Names end at a NUL within their first b bytes.
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_START_PLUGIN, 0, 4, const_cast<char*>("Betaxyz")), 0);
  EXPECT_NE(host->GetPluginHandle("Beta"), kKvpNotHandled);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_START_PLUGIN, 0, 9, const_cast<char*>("Beta\0zzz")), 1) << "runs already";
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_START_PLUGIN, 0, 5, const_cast<char*>("Gamma")), kKvpNotHandled);
  EXPECT_EQ(requested, std::vector<std::string>{"Gamma"}) << "handed to the host, which started nothing";
  EXPECT_EQ(host->GetPluginHandle("Gamma"), kKvpNotHandled);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_START_PLUGIN, 0, 6, const_cast<char*>("Nobody")), kKvpNotHandled);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_STOP_PLUGIN, 0, 5, const_cast<char*>("Gamma")), 1) << "not running";
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_STOP_PLUGIN, 0, 4, const_cast<char*>("Beta")), 0);
  EXPECT_EQ(host->GetPluginHandle("Beta"), kKvpNotHandled);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_STOP_PLUGIN, 0, 6, const_cast<char*>("Nobody")), kKvpNotHandled);
}

// A start by name answers 0 only when the plug-in runs afterwards: a start
// that failed is reported, and one that gave the handle 0 is a success.
TEST_F(KvpHostTest, StartByNameReportsAFailedStartAndTakesTheHandleZero) {
  TKvpFixtureState* s = folder.Plugin("Caller.kvp");
  folder.Plugin("Minus.kvp")->startResult = -1;
  folder.Plugin("Unhandled.kvp")->startResult = kKvpNotHandled;
  folder.Plugin("Zero.kvp")->startZero = 1;
  Load();
  host->StartPlugin("Caller");
  struct Case {
    const char* name;
    int32_t answer;
    bool running;
  } cases[] = {{"Minus", kKvpNotHandled, false}, {"Unhandled", kKvpNotHandled, false}, {"Zero", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int length = static_cast<int>(std::strlen(c.name));
    EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_START_PLUGIN, 0, length, const_cast<char*>(c.name)), c.answer);
    EXPECT_EQ(host->GetPluginHandle(c.name) != kKvpNotHandled, c.running);
  }
  EXPECT_EQ(host->GetPluginHandle("Zero"), 0);
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CB_START_PLUGIN, 0, 4, const_cast<char*>("Zero")), 1) << "runs already";
}

TEST(KvpDescriptionCopy, RefusesRecordsOutsideItsSizesAndMovesOnlyInnerPointers) {
  std::vector<uint8_t> record(720, 0);
  auto put = [&](uint32_t offset, uint32_t value) { std::memcpy(&record[offset], &value, 4); };
  auto get = [](const void* p, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
    return v;
  };
  EXPECT_EQ(CopyRadioDescription(nullptr), nullptr);
  for (uint32_t size : {0u, 387u, 65537u}) {
    put(0, size);
    EXPECT_EQ(CopyRadioDescription(record.data()), nullptr) << size;
  }
  put(0, 720);
  const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record.data()));
  put(0xE0, base + 400);   // inside: moves
  put(0x180, base + 719);  // the last byte inside: moves
  put(0xEC, base + 720);   // just past the end: stays
  put(0x108, 0x1000);      // the plug-in's own memory: stays
  void* copy = CopyRadioDescription(record.data());
  ASSERT_NE(copy, nullptr);
  const uint32_t to = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(copy));
  EXPECT_EQ(get(copy, 0xE0), to + 400);
  EXPECT_EQ(get(copy, 0x180), to + 719);
  EXPECT_EQ(get(copy, 0xEC), base + 720);
  EXPECT_EQ(get(copy, 0x108), 0x1000u);
  EXPECT_EQ(get(copy, 0xAC), 0u);
  FreeRadioDescription(copy);
  FreeRadioDescription(nullptr);
  put(0, 388);  // the shortest record reaching past its last pointer
  copy = CopyRadioDescription(record.data());
  EXPECT_NE(copy, nullptr);
  FreeRadioDescription(copy);
}
