// HALVEX_GUI_TEST: the main window with its plug-ins on the library's simulated receiver.
// The radio side of the plug-in host: the description the plug-ins get,
// the five plug-in menus with their check marks, the close a plug-in holds
// back, and the receiver commands and queries carried out through the
// panel, each sent from a real plug-in module.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demodUnit.h"
#include "k418audiosink.h"
#include "k418schedulerreceiver.h"
#include "k418windowdata.h"
#include "kvpfolder.h"
#include "kvphost.h"
#include "kvpradio.h"
#include "mainUnit.h"
#include "myapplication.h"
#include "mybutton.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mymenu.h"
#include "panelUnit.h"
#include "shared64.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// Copies the bytes out instead of casting the pointer, so any offset works whatever its alignment:
// At<int64_t>(info, 8) reads the third and fourth words of a uint32_t array as one value. Nothing
// is bounds-checked; offset plus sizeof(T) must stay inside the buffer.
template <class T>
T At(const void* p, int offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof v);
  return v;
}

// A sound card that keeps what it is given.
class TRecordingSink : public TK418AudioSink {
public:
  // Each sink enters itself in the shared list, because the factory gives the test no other way to
  // reach the sinks made for the window.
  TRecordingSink() {
    std::lock_guard<std::mutex> hold(Lock());
    Live().push_back(this);
  }
  // Takes the sink off the list before its memory goes, or heard and play would follow a dead
  // pointer. The loop leaves right after erase, which invalidates its iterator.
  ~TRecordingSink() override {
    std::lock_guard<std::mutex> hold(Lock());
    for (auto it = Live().begin(); it != Live().end(); ++it)
      if (*it == this) {
        Live().erase(it);
        break;
      }
  }
  // Has the signature the sink factory asks for and ignores the format arguments. The caller owns
  // the new sink.
  static TK418AudioSink* Make(int, int, int, int, unsigned, int) { return new TRecordingSink; }
  // One lock covers both the list and the samples of every sink. It is not recursive, so nobody
  // may hold it while a sink is made, written or deleted.
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<TRecordingSink*>& Live() {
    static std::vector<TRecordingSink*> live;
    return live;
  }
  // The length is in bytes and the samples are 16 bits wide, so 8 bytes append 4 samples. The lock
  // is needed because blocks come from a channel thread while the test thread reads.
  bool Write(const void* data, unsigned bytes) override {
    std::lock_guard<std::mutex> hold(Lock());
    const int16_t* p = static_cast<const int16_t*>(data);
    samples.insert(samples.end(), p, p + bytes / 2);
    return true;
  }
  int GetQueued() override { return 0; }
  unsigned GetBufferCount() override { return 128; }
  bool Reset() override { return true; }
  void ResetRateMeter() override {}
  double GetMeasuredRate() override { return 0.0; }
  std::vector<int16_t> samples;
};

}  // namespace

// Builds a real main window on a device from HalvexAPI.dll, with recording sinks for sound and a
// folder of test modules. A test first puts modules in the folder and sets their flags, then calls
// StartAsTheProgramDoes, and after that talks to the window through a module or through the menus.
class MainPluginsTest : public TK418WindowFixture {
public:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxplugwin", false);
    // The device held so far gives way to one created by the library. Clearing the pointer keeps a
    // released object from staying behind if an assertion below ends the set-up early.
    device->Release();
    device = nullptr;
    api = LoadLibraryA("HalvexAPI.dll");
    ASSERT_NE(api, nullptr);
    gHalvexCreateInstance =
        reinterpret_cast<PHALVEX_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(api, "CreateInstance")));
    ASSERT_TRUE(gHalvexCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&device)));
    ASSERT_TRUE(device->Open(nullptr));
    // The factory is set before the window exists, so sinks made from its construction onwards are
    // recording ones.
    SetAudioSinkFactory(&TRecordingSink::Make);
    window = new TK418window(device);
    // Data and panel are borrowed from the window and are not deleted here; they must not be used
    // once the window is gone.
    data = window->GetData();
    panel = window->GetPanel();
  }
  void TearDown() override {
    // Messages still queued are served while the window exists. A test whose window closed itself
    // sets the pointer to null, which skips this loop and makes the delete below do nothing.
    MSG msg;
    while (window && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // The menu was built on the window, so it goes first.
    delete menu;
    delete window;
    SetAudioSinkFactory(nullptr);
    TK418WindowFixture::TearDown();
    // The library is unloaded last, because the code of the device it created lives in it.
    if (api) FreeLibrary(api);
  }
  // The modules of the folder loaded as at start, with the menus the main
  // menu hands over.
  void StartAsTheProgramDoes(bool withMenus) {
    // Without menus the category handles stay null, so Entries, Grayed and Choose are of use only
    // after a start with menus.
    if (withMenus) BuildMenus();
    // Loading and starting are separate steps: a module with 0x20 in its flags runs after the
    // second one, while one without it is loaded but stays stopped.
    data->PluginHost->LoadPlugins(plugins.path.c_str(), ".kvp");
    window->StartPluginsAtStart();
  }
  void BuildMenus() {
    bar = CreateMenu();
    pluginsMenu = CreatePopupMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(pluginsMenu), "Plugins");
    const char* captions[5] = {"General purpose", "Signal processing", "Trunking", "Decoders", "Demodulators"};
    // The position in this list is the index that Entries, Grayed and Choose take: 2 is Trunking
    // and 3 is Decoders.
    for (int i = 0; i < 5; ++i) {
      categories[i] = CreatePopupMenu();
      AppendMenuA(pluginsMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(categories[i]), captions[i]);
    }
    menu = new TmyMainMenu(window, bar, 0, 0, 0);
    // Closes the path of a click: the WM_COMMAND reaches the menu object, which calls Chosen, and
    // that hands the item to the window.
    menu->OnClick.Bind(&MainPluginsTest::Chosen, this);
    window->SetPluginMenus(pluginsMenu, categories);
  }
  void Chosen(TmyMenuItem item) { window->RunPluginMenuCommand(item); }
  // The entries of a category: caption and checked.
  std::vector<std::pair<std::string, bool>> Entries(int index) {
    std::vector<std::pair<std::string, bool>> entries;
    for (int i = 0; i < GetMenuItemCount(categories[index]); ++i) {
      char text[80] = {};
      // Filled anew for each entry, because GetMenuItemInfo overwrites cch with the length of the
      // caption it returned; a reused value would cut the next caption short.
      MENUITEMINFOA info = {};
      info.cbSize = sizeof info;
      info.fMask = MIIM_STRING | MIIM_STATE | MIIM_ID;
      info.dwTypeData = text;
      info.cch = sizeof text;
      GetMenuItemInfoA(categories[index], static_cast<UINT>(i), TRUE, &info);
      entries.push_back({text, (info.fState & MFS_CHECKED) != 0});
    }
    return entries;
  }
  // A category is itself an entry of the Plugins menu, so its grayed state is read from that
  // parent by position, not from the category's own menu.
  bool Grayed(int index) {
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    GetMenuItemInfoA(pluginsMenu, static_cast<UINT>(index), TRUE, &info);
    return (info.fState & MFS_GRAYED) != 0;
  }
  // Acts as a user's click: finds the entry by caption, posts its command and empties the message
  // queue, so the plug-in has been started or stopped on return. An unknown caption is reported as
  // a failure, but the test goes on.
  void Choose(int index, const char* caption) {
    for (int i = 0; i < GetMenuItemCount(categories[index]); ++i) {
      char text[80] = {};
      GetMenuStringA(categories[index], static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      if (std::string(text) == caption) {
        PostMessageA(window->GetHandle(), WM_COMMAND, GetMenuItemID(categories[index], i), 0);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        return;
      }
    }
    ADD_FAILURE() << "no entry " << caption;
  }

  HMODULE api = nullptr;
  TK418window* window = nullptr;
  TK418windowData* data = nullptr;
  TK418Panel* panel = nullptr;
  // Made together with the fixture, before any SetUp runs, which lets StartLoadTest place a module
  // in it ahead of the window.
  TKvpFolder plugins{"hxplugwin"};
  HMENU bar = nullptr, pluginsMenu = nullptr, categories[5] = {};
  TmyMainMenu* menu = nullptr;
};

// The main window's own load at start from the registered search path,
// which holds one plug-in; the ctest entry plugins_nokvp runs it again with
// "/NoKvp" on the command line.
class StartLoadTest : public MainPluginsTest {
public:
  // The module and the registry value must be in place before the base set-up, since the window
  // built there does the load this test looks at.
  void SetUp() override {
    plugins.Plugin("Listed.kvp");
    HKEY key;
    // A 32-bit program reads the 32-bit view; this test is one.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\KVP", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
    // The size of a REG_SZ value counts the terminating null, hence the one added to the length.
    RegSetValueExA(key, "SearchPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(plugins.path.c_str()),
                   static_cast<DWORD>(plugins.path.size() + 1));
    RegCloseKey(key);
    MainPluginsTest::SetUp();
  }
  // The window goes first and the key after it, so later tests find no registered search path.
  void TearDown() override {
    MainPluginsTest::TearDown();
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\KVP");
  }
  // "/nokvp" in any case among the program's arguments.
  static bool NoKvpGiven() {
    // Counting starts at 1, so entry 0 is not compared with the switch.
    for (unsigned i = 1; i < TmyApplication::GetParamCountOf(GetCommandLineA()); ++i)
      if (TmyApplication::GetParamOf(GetCommandLineA(), i).ToLower() == "/nokvp") return true;
    return false;
  }
};

TEST_F(StartLoadTest, TheRegisteredPluginsLoadAtStartUnlessNokvpIsGiven) {
  // The same body serves both runs: the command line decides whether no plug-in or exactly one is
  // expected.
  const bool off = NoKvpGiven();
  EXPECT_EQ(data->PluginHost->GetPluginCount(), off ? 0 : 1) << (off ? "with /nokvp" : "without /nokvp");
  if (!off) {
    EXPECT_EQ(data->PluginHost->GetPluginName(0), "Listed");
  }
}

// Checks the record at fixed byte offsets rather than through its fields, since plug-ins built
// elsewhere read it by layout. The words, texts and tables are compared first, and then the
// remaining bytes must be zero.
TEST_F(MainPluginsTest, TheDescriptionIsTheRecordPluginsReadByteForByte) {
  const KvpRadioDescription* r = data->RadioDescription;
  ASSERT_NE(r, nullptr);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(r);
  struct Word {
    int offset;
    uint32_t value;
  } words[] = {{0, 720},     {4, 400},        {8, 12},         {156, 0x100},  {164, 1},   {168, 0x0F},
               {172, 0},     {192, 0x3005},   {200, 0x103},    {204, static_cast<uint32_t>(-140)},
               {208, 0},     {220, 1},        {228, 11},       {232, 28},     {240, 1},   {244, 21},
               {248, 3},     {260, 7},        {268, 0},        {272, 150},    {276, 31},  {280, 1},
               {292, 0},     {388, 0x380160}, {400, 0},        {404, 32000},  {408, 1}};
  for (const Word& w : words) EXPECT_EQ(At<uint32_t>(p, w.offset), w.value) << "byte " << w.offset;
  // The word at 224 holds an absolute 32-bit address. Taking off the record's own address leaves
  // the offset: the range table starts at 400 and its three words end at 412, where the mode table
  // begins.
  EXPECT_EQ(At<uint32_t>(p, 224) - reinterpret_cast<uintptr_t>(p), 400u) << "the range table, inside the record";
  EXPECT_EQ(At<uint32_t>(p, 236) - reinterpret_cast<uintptr_t>(p), 412u) << "the mode table";
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 12), "Velmora");
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 44), "Halvex");
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 92), "Halvex");
  // Compared as exactly 8 characters, so the check does not depend on a terminator after the
  // serial number.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 76), 8), std::string(data->DeviceInfo.SerialNumber, 8));
  // The order is that of the mode index: index 3 has code 5, which is also what the mode query
  // answers when ModeIndex is 3.
  const uint32_t codes[11] = {1, 8, 4, 5, 0, 2, 14, 13, 18, 7, 20};
  for (int i = 0; i < 11; ++i) {
    // Each entry is seven words, 28 bytes, and only the code differs. Eleven of them fill 412 + 11
    // * 28 = 720, the end of the record.
    const uint32_t entry[7] = {codes[i], 100, 0, 60000, 1, 30000, 0};
    EXPECT_EQ(std::memcmp(p + 412 + 28 * i, entry, 28), 0) << "mode entry " << i;
  }
  // Every byte not listed is zero.
  std::vector<bool> listed(720, false);
  for (const Word& w : words) for (int i = 0; i < 4; ++i) listed[w.offset + i] = true;
  for (int i = 0; i < 4; ++i) listed[224 + i] = listed[236 + i] = true;
  // The whole text area counts as listed; bytes behind a text's terminator are therefore not
  // examined.
  for (int i = 12; i < 156; ++i) listed[i] = true;
  for (int i = 412; i < 720; ++i) listed[i] = true;
  int stray = -1;
  for (int i = 0; i < 720 && stray < 0; ++i)
    if (!listed[i] && p[i] != 0) stray = i;
  EXPECT_EQ(stray, -1) << "the first non-zero byte that no field names";
}

// A plug-in keeps the bare address of the description, so a change of range has to rewrite the
// record where it lies. A newly allocated one would leave the plug-in with a stale address.
TEST_F(MainPluginsTest, TheFiftyMegahertzRangeRefillsTheSameRecordAndSendsItAgain) {
  TKvpFixtureState* s = plugins.Plugin("Watcher.kvp");
  s->flags = 0x20;
  StartAsTheProgramDoes(false);
  ASSERT_EQ(s->radioDescription, static_cast<int32_t>(reinterpret_cast<uintptr_t>(data->RadioDescription)));
  const KvpRadioDescription* kept = data->RadioDescription;
  // Clearing the recorded calls before each step means that a notification found afterwards was
  // sent by that step.
  TKvpFolder::Clear(s);
  window->FillRadioDescription();
  EXPECT_EQ(data->RadioDescription, kept) << "refilled in place";
  ASSERT_NE(TKvpFolder::Last(s, KVP_NOTIFY_RADIO_DESCRIPTION), nullptr) << "sent after each fill";
  // Both directions are needed: the word at 404 must rise to 50000 and also fall back to 32000.
  for (bool on : {true, false}) {
    TKvpFolder::Clear(s);
    window->SetRange50MHz(on);
    const TKvpFixtureCall* sent = TKvpFolder::Last(s, KVP_NOTIFY_RADIO_DESCRIPTION);
    ASSERT_NE(sent, nullptr);
    // The notification carries the size of the record in b.
    EXPECT_EQ(sent->b, 720);
    EXPECT_EQ(At<uint32_t>(data->RadioDescription, 404), on ? 50000u : 32000u);
    EXPECT_EQ(s->radioDescription, static_cast<int32_t>(reinterpret_cast<uintptr_t>(data->RadioDescription)))
        << "the address the plug-in kept still holds it";
  }
}

// The high byte of the flags picks the category: 1 goes to index 2, 3 to index 3, and 9, which has
// no menu of its own, to index 0. The test then follows the check marks while entries are chosen.
TEST_F(MainPluginsTest, PluginsAreListedByCategoryAndTheirEntriesFollowStartAndStop) {
  plugins.Plugin("Trunky.kvp")->flags = 0x0120;  // Trunking, started at start
  plugins.Plugin("Hidden.kvp")->flags = 0x0040;  // no entry
  plugins.Plugin("Decoder.kvp")->flags = 0x0320;
  plugins.Plugin("Plain.kvp")->flags = 0x0901;   // any other category: General purpose
  StartAsTheProgramDoes(true);
  using E = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(Entries(0), (E{{"Plain", false}}));
  EXPECT_EQ(Entries(1), E{});
  EXPECT_EQ(Entries(2), (E{{"Trunky", true}}));
  EXPECT_EQ(Entries(3), (E{{"Decoder", true}}));
  EXPECT_EQ(Entries(4), E{});
  // Only the two categories without entries are grayed.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Grayed(i), i == 1 || i == 4) << i;
  EXPECT_EQ(data->PluginHost->GetPluginCount(), 4) << "the hidden one is loaded all the same";

  Choose(2, "Trunky");  // checked: stops it
  // A plug-in that is loaded but not running has no handle, so kKvpNotHandled here means stopped,
  // not unknown.
  EXPECT_EQ(data->PluginHost->GetPluginHandle("Trunky"), kKvpNotHandled);
  EXPECT_EQ(Entries(2), (E{{"Trunky", false}}));
  Choose(0, "Plain");  // unchecked: starts it
  EXPECT_NE(data->PluginHost->GetPluginHandle("Plain"), kKvpNotHandled);
  EXPECT_EQ(Entries(0), (E{{"Plain", true}}));
}

TEST_F(MainPluginsTest, WithoutPluginsEveryCategoryIsGrayed) {
  StartAsTheProgramDoes(true);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Grayed(i)) << i;
}

// Bits count from zero, so bit one is the value 2. While it is set a close request is remembered,
// as IsClosing shows, but the window is not destroyed.
TEST_F(MainPluginsTest, APluginSettingBitOneOfTheSharedValueHoldsTheWindowOpen) {
  TKvpFixtureState* s = plugins.Plugin("Keeper.kvp");
  s->flags = 0x20;
  StartAsTheProgramDoes(false);
  ASSERT_EQ(TKvpFolder::Call(s, KVP_CB_SET_SHARED_VALUE, 2, 0, nullptr), 0);
  // Sent, not posted, so the close has been handled by the time the checks run.
  SendMessageA(window->GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window->GetHandle()));
  EXPECT_TRUE(window->IsClosing());
  // Lifts the hold before TearDown serves messages and deletes the window.
  ASSERT_EQ(TKvpFolder::Call(s, KVP_CB_SET_SHARED_VALUE, 0, 0, nullptr), 0);
}

namespace {

// The question a plug-in asks in its start: while it is open the host's
// close comes (the host watch posts it), and the question's loop serves it.
struct TStartQuestion {
  HWND main;
  // Stays false unless the question's loop ran to its end and the window was still there.
  bool mainAfterLoop = false;
};
void __stdcall AskWhileTheHostCloses(void* context) {
  auto* question = static_cast<TStartQuestion*>(context);
  // Posted, so that the loop below receives it while the plug-in's start is still on the call
  // stack, which is the nesting under test.
  PostMessageA(question->main, WM_CLOSE, 0, 0);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  question->mainAfterLoop = IsWindow(question->main) != FALSE;
}

}  // namespace

// Two phases: during the start the close may only be noted, and after the start has returned the
// queued messages must carry it out, stopping the plug-in on the way.
TEST_F(MainPluginsTest, ACloseWhileAPluginAsksInItsStartWaitsAndThePluginIsStoppedBeforeItGoes) {
  TKvpFixtureState* s = plugins.Plugin("Asker.kvp");
  StartAsTheProgramDoes(false);
  const HWND main = window->GetHandle();
  TStartQuestion question{main};
  s->startQuestion = &AskWhileTheHostCloses;
  s->startQuestionContext = &question;
  // As a task or the Plugins menu starts it.
  EXPECT_NE(data->PluginHost->StartPlugin("Asker"), kKvpNotHandled);
  // The question lives on this test's stack, so the plug-in must not be left with a way back to
  // it.
  s->startQuestion = nullptr;
  EXPECT_TRUE(question.mainAfterLoop) << "the window stays while the start is running";
  ASSERT_TRUE(IsWindow(main));
  EXPECT_TRUE(window->IsClosing());
  EXPECT_NE(data->PluginHost->GetPluginHandle("Asker"), kKvpNotHandled) << "the plug-in started";
  // Calls up to here belong to the start; only later ones can show the stop.
  const long before = s->count;
  MSG msg;
  // Ends as soon as the window is gone, and after 100 messages at the latest, so a close that
  // never happens fails the test instead of hanging it.
  for (int i = 0; i < 100 && IsWindow(main) && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&msg);
  EXPECT_FALSE(IsWindow(main)) << "the close is carried out once the start has returned";
  if (!IsWindow(main)) window = nullptr;  // gone with its close
  // Takes out a quit message left by the close and resets the terminated state, as later tests run
  // in the same process and thread.
  PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  gApplication.ClearTerminated();
  bool stopped = false;
  for (long i = before; i < s->count; ++i)
    stopped = stopped || (s->calls[i].entry == TKvpFixtureState::kEntryNotify && s->calls[i].code == KVP_NOTIFY_STOP);
  EXPECT_TRUE(stopped) << "asked to stop before its module was let go";
}

// Every call leaves from the module's own callback, so it passes through the host to the panel.
// Commands come first and are checked by queries or on the controls; then the channel's settings
// are written directly, which tests the queries apart from the commands.
TEST_F(MainPluginsTest, ReceiverCommandsAndQueriesGoThroughThePanel) {
  TKvpFixtureState* s = plugins.Plugin("Remote.kvp");
  s->flags = 0x20;
  StartAsTheProgramDoes(false);
  ASSERT_NE(panel->GetDemod(-1), nullptr) << "an active channel";
  auto command = [&](int32_t code, int32_t a, int32_t b = 0, void* p = nullptr) {
    return TKvpFolder::Call(s, code, a, b, p);
  };
  // A query is itself a callback: its code travels in a and the buffer size in b.
  auto query = [&](int32_t code, int32_t size = 0, void* p = nullptr) {
    return TKvpFolder::Call(s, KVP_CB_QUERY, code, size, p);
  };
  // Commands: the ones the panel and the front end carry out at once are
  // read back; the panel's own controls take the others (their effect on
  // the channel is the panel's).
  struct Case {
    const char* name;
    int32_t code, a;
    int32_t result;
    int32_t query;   // read back with this query (-1: none)...
    int32_t answer;  // ...which answers this
  } cases[] = {
      {"tune", KVP_CMD_FREQUENCY, 7100000, 0, KVP_QUERY_FREQUENCY, 7100000},
      {"agc", KVP_CMD_AGC, 2, 0, KVP_QUERY_AGC, 2},
      {"attenuator", KVP_CMD_ATTENUATOR, 9, 0, KVP_QUERY_ATTENUATOR, 9},
      {"attenuator off", KVP_CMD_ATTENUATOR, 0, 0, KVP_QUERY_ATTENUATOR, 0},
      {"preamp", KVP_CMD_PREAMP, 1, 0, KVP_QUERY_PREAMP, 10},
      {"preamp off", KVP_CMD_PREAMP, 0, 0, KVP_QUERY_PREAMP, 0},
      {"power off", KVP_CMD_POWER, 0, 0, KVP_QUERY_POWER, 0},
      {"power on", KVP_CMD_POWER, 1, 0, KVP_QUERY_POWER, 1},
      {"mode", KVP_CMD_MODE, 5, 0, -1, 0},
      {"bandwidth", KVP_CMD_BANDWIDTH, 2400, 0, -1, 0},
      {"volume", KVP_CMD_VOLUME, 12, 0, -1, 0},
      {"mute", KVP_CMD_MUTE, 1, 0, -1, 0},
      {"audio filter off", KVP_CMD_AUDIO_FILTER, 0, 0, -1, 0},
      {"audio filter, other a", KVP_CMD_AUDIO_FILTER, 1, kKvpNotHandled, -1, 0},
  };
  // The cases run in order on one receiver and build on each other; power is switched off and on
  // again so that the rest run with it on. A preamp set to 1 reads back as 10.
  for (const Case& c : cases) {
    EXPECT_EQ(command(c.code, c.a), c.result) << c.name;
    if (c.query >= 0) {
      EXPECT_EQ(query(c.query), c.answer) << c.name;
    }
  }
  EXPECT_EQ(panel->IFBandwidthEdit->GetValue(), 2400);
  EXPECT_EQ(panel->VolumeEdit->GetValue(), 12);
  EXPECT_TRUE(panel->MuteButton->IsDown());
  EXPECT_FALSE(panel->FilterButton->IsDown());
  // The audio filter: the values from the record as far as it reaches.
  int32_t filter[3] = {300, 3000, -15};
  // Eight bytes reach over two words only, so the third, -15, must be ignored; with twelve bytes
  // it counts and gives -1.5.
  EXPECT_EQ(command(KVP_CMD_AUDIO_FILTER, 2, 8, filter), 0);
  EXPECT_TRUE(panel->FilterButton->IsDown());
  EXPECT_EQ(panel->AudioLowEdit->GetValue(), 300);
  EXPECT_EQ(panel->AudioHighEdit->GetValue(), 3000);
  EXPECT_DOUBLE_EQ(panel->DeEmphasisEdit->GetValue(), 0.0) << "no de-emphasis word: 0.0";
  EXPECT_EQ(command(KVP_CMD_AUDIO_FILTER, 2, 12, filter), 0);
  EXPECT_DOUBLE_EQ(panel->DeEmphasisEdit->GetValue(), -1.5) << "the record's tenths";
  EXPECT_EQ(command(KVP_CMD_AUDIO_FILTER, 2), 0);
  EXPECT_EQ(panel->AudioLowEdit->GetValue(), 0) << "the defaults without a record";
  EXPECT_EQ(panel->AudioHighEdit->GetValue(), 16000);

  // Queries of the active channel's state.
  TK418virtDemod* demod = panel->GetDemod(-1);
  TK418DemodSettings* settings = demod->GetSettings();
  settings->ModeIndex = 3;  // USB
  // Must be the settings of the same index as ModeIndex, since the queries answer from the active
  // mode.
  TK418ModeSettings* mode = demod->GetModeSettings(3);
  mode->Bandwidth = 2400;
  mode->Volume = 12;
  mode->Mute = 1;
  mode->EnableAudioFilter = 0;
  EXPECT_EQ(query(KVP_QUERY_MODE), 5);
  EXPECT_EQ(query(KVP_QUERY_BANDWIDTH), 2400);
  EXPECT_EQ(query(KVP_QUERY_VOLUME), 12);
  EXPECT_EQ(query(KVP_QUERY_MUTE), 1);
  EXPECT_EQ(query(KVP_QUERY_AUDIO_FILTER), 0);
  mode->EnableAudioFilter = 1;
  mode->AudioLow = 300;
  mode->AudioHigh = 3000;
  mode->DeEmph = 1.56f;
  int32_t back[3] = {-1, -1, -1};
  // The value 1.56 is 15.6 tenths and comes back as 15 once the buffer has room for the third
  // word.
  EXPECT_EQ(query(KVP_QUERY_AUDIO_FILTER, 8, back), 2);
  EXPECT_EQ(back[0], 300);
  EXPECT_EQ(back[1], 3000);
  EXPECT_EQ(back[2], -1) << "an 8-byte buffer gets two words";
  EXPECT_EQ(query(KVP_QUERY_AUDIO_FILTER, 12, back), 2);
  EXPECT_EQ(back[2], 15) << "tenths, truncated";
  settings->IFShift = -1234;
  settings->IFShift2 = 567;
  // The first word selects what is asked, here 2 for IFShift and 3 for IFShift2, and the answer is
  // a 64-bit number at byte 8. A negative shift must fill its upper half too.
  uint32_t offsets[4] = {2, 0, 0, 0};
  EXPECT_EQ(query(KVP_QUERY_FREQUENCY_INFO, 16, offsets), 0);
  EXPECT_EQ(At<int64_t>(offsets, 8), -1234) << "sign-extended";
  offsets[0] = 3;
  EXPECT_EQ(query(KVP_QUERY_FREQUENCY_INFO, 16, offsets), 0);
  EXPECT_EQ(At<int64_t>(offsets, 8), 567);

  // The level, truncated toward zero.
  panel->GetDemod(-1)->GetResults()->RMSLevel = -160.7f;
  // The whole-number answer lies 150 higher: -160.7 + 150 = -10.7 gives -10, where rounding down
  // would give -11. The tenths have no such offset.
  EXPECT_EQ(query(KVP_QUERY_LEVEL), -10);
  EXPECT_EQ(query(KVP_QUERY_LEVEL_TENTHS), -1607);

  // The squelch record only into a buffer that holds it.
  uint8_t small[8];
  std::memset(small, 0xAB, sizeof small);
  // The flags are answered whether or not the record fits, so the same result is expected below
  // with the full 28 bytes.
  const int32_t flags = query(KVP_QUERY_SQUELCH, 8, small);
  EXPECT_EQ(small[0], 0xAB) << "an 8-byte buffer is left alone";
  TK418SquelchRecord record = {};
  EXPECT_EQ(query(KVP_QUERY_SQUELCH, 28, &record), flags);

  // Frequency records and the DDC rate.
  uint32_t info[4] = {1, 0, 0, 0};
  EXPECT_EQ(query(KVP_QUERY_FREQUENCY_INFO, 16, info), 0);
  EXPECT_EQ(At<int64_t>(info, 8), static_cast<int64_t>(data->DDCFrequency));
  info[0] = 4;
  EXPECT_EQ(query(KVP_QUERY_FREQUENCY_INFO, 16, info), kKvpNotHandled);
  uint32_t rate[2] = {1, 0};
  EXPECT_EQ(query(KVP_QUERY_DDC_RATE, 8, rate), 0);
  EXPECT_EQ(rate[1], data->DDCSampleRates.GetValue(data->DDCType));
  // One byte short of the two words is refused, even though the pointer is good.
  EXPECT_EQ(query(KVP_QUERY_DDC_RATE, 7, rate), kKvpNotHandled);
  EXPECT_EQ(query(KVP_QUERY_ACTIVE_CHANNEL), data->ActiveChannel);
  EXPECT_EQ(query(0x0D09), kKvpNotHandled);
  EXPECT_EQ(command(KVP_CMD_SELECT_CHANNEL, 0), kKvpNotHandled) << "acts, but answers nothing";
}

TEST_F(MainPluginsTest, ARateHalfwayBetweenTwoTypesTakesTheLowerIndexedOne) {
  TKvpFixtureState* s = plugins.Plugin("Rate.kvp");
  s->flags = 0x20;
  StartAsTheProgramDoes(false);
  // Two neighbouring types whose rates have an even sum.
  unsigned low = 0;
  // The sum must be even for the midpoint to be a whole number, and the rates must differ or there
  // would be no tie. With rates of 100 and 200 the request is 150, which is 50 from both.
  while (low + 1 < static_cast<unsigned>(data->DDCSampleRates.GetCount()) &&
         ((data->DDCSampleRates.GetValue(low) + data->DDCSampleRates.GetValue(low + 1)) % 2 != 0 ||
          data->DDCSampleRates.GetValue(low) == data->DDCSampleRates.GetValue(low + 1)))
    ++low;
  // Fails here if no such pair exists, before the search index is used to read past the last type.
  ASSERT_LT(low + 1, static_cast<unsigned>(data->DDCSampleRates.GetCount()));
  uint32_t ask[2] = {1, (data->DDCSampleRates.GetValue(low) + data->DDCSampleRates.GetValue(low + 1)) / 2};
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CMD_DDC_RATE, 0, 8, ask), 0);
  // Of equal distances the first: the first type of the lower rate.
  unsigned first = 0;
  while (data->DDCSampleRates.GetValue(first) != data->DDCSampleRates.GetValue(low)) ++first;
  // Several types may share one rate and so lie equally near; the lowest index among them wins.
  EXPECT_EQ(data->DDCType, first);
  ask[0] = 2;
  EXPECT_EQ(TKvpFolder::Call(s, KVP_CMD_DDC_RATE, 0, 8, ask), kKvpNotHandled) << "kind 1 only";
}

TEST_F(MainPluginsTest, StreamBlocksFromAChannelThreadReachAPluginThereAndItsChangeIsHeard) {
  TKvpFixtureState* s = plugins.Plugin("Listener.kvp");
  s->flags = 0x20;
  s->silenceAudio = 1;
  StartAsTheProgramDoes(false);
  TK418virtDemod* demod = panel->GetDemod(-1);
  ASSERT_NE(demod, nullptr);
  // This thread stands in for the channel's: the receiver's own DDC
  // stream, which feeds the channels, stops first.
  data->Device->StopDDC1();
  // Runs one block of each kind through the channel on a fresh thread and returns that thread's
  // id. Samples are cleared first, so what is heard afterwards comes from after this point.
  auto play = [&]() {
    DWORD thread = 0;
    {
      // Held in its own scope: Write takes the same lock on the channel thread, and keeping it
      // across the join would block both threads for good.
      std::lock_guard<std::mutex> hold(TRecordingSink::Lock());
      for (TRecordingSink* sink : TRecordingSink::Live()) sink->samples.clear();
    }
    std::thread channel([&] {
      thread = GetCurrentThreadId();
      std::vector<float> iq(2 * 640, 0.25f);
      demod->ProcessDDC2(iq.data(), 640);
      std::vector<float> audio(960, 0.5f);
      demod->ProcessFinalAudio(audio.data(), 960);
    });
    channel.join();
    return thread;
  };
  TKvpFolder::Clear(s);
  const DWORD thread = play();
  // The blocks of this thread (a block already under way may still come).
  std::vector<int32_t> kinds;
  // Only calls made by this thread count, which keeps blocks from other threads out of the exact
  // comparison.
  for (long i = 0; i < s->count; ++i)
    if (s->calls[i].code == KVP_NOTIFY_STREAM && s->calls[i].entry == TKvpFixtureState::kEntryNotify &&
        s->calls[i].thread == thread)
      kinds.push_back(s->calls[i].a);
  EXPECT_EQ(kinds, (std::vector<int32_t>{5, 8})) << "the DDC2 and the audio block, on the channel's own thread";
  auto heard = [] {
    std::lock_guard<std::mutex> hold(TRecordingSink::Lock());
    size_t frames = 0, loud = 0;
    for (TRecordingSink* sink : TRecordingSink::Live())
      for (int16_t v : sink->samples) ++frames, loud += v != 0;
    return std::make_pair(frames, loud);
  };
  auto silenced = heard();
  // Without this check an empty recording would pass as silence.
  ASSERT_GT(silenced.first, 0u) << "the sound card got the block";
  EXPECT_EQ(silenced.second, 0u) << "silence, as the plug-in made it";
  s->silenceAudio = 0;
  // The same constant input now has to leave non-zero samples, which shows that the silence came
  // from the plug-in.
  play();
  EXPECT_GT(heard().second, 0u);
}

// The scheduler knows the window only through a table of functions that take its data pointer. The
// test calls them as the scheduler would.
TEST_F(MainPluginsTest, TheSchedulerStartsPluginsByNameAndKeepsToTheDescribedRange) {
  plugins.Plugin("Logger.kvp");
  StartAsTheProgramDoes(false);
  TK418window::LinkPluginsToScheduler();  // as start-up does before the main window
  const TK418SchedulerPluginLink& link = GetSchedulerPluginLink();
  ASSERT_TRUE(link.startPlugin && link.pluginCount && link.pluginName && link.radioRange);
  EXPECT_EQ(link.pluginCount(data), 1);
  EXPECT_EQ(link.pluginName(data, 0), "Logger");
  link.startPlugin(data, "Logger");
  EXPECT_NE(data->PluginHost->GetPluginHandle("Logger"), kKvpNotHandled);
  // A name that no plug-in has must be put up with quietly; there is no result to check.
  link.startPlugin(data, "Nobody");
  // Both start at values other than the expected ones, so the call must really write them. The
  // answer is the range in the description, whose upper end is 50000 after the switch.
  uint32_t low = 1, high = 0;
  window->SetRange50MHz(true);
  ASSERT_TRUE(link.radioRange(data, &low, &high));
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 50000u);
  // The link is shared by the whole process and is taken back so that later tests start without
  // it.
  SetSchedulerPluginLink(nullptr);
}
