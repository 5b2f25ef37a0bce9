// Start-up over its seam: the command line as a table, every failure of the
// library loading, the receiver selection loop with the scripted receiver
// library, the host check and the debugger's effects. No window, box or
// process: the seam records what start-up asks of the system.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "apidouble.h"
#include "k418hostlink.h"
#include "mycontrol.h"
#include "startup.h"
#include "texttable.h"

namespace {

// Start-up runs here against a scripted system that turns its requests into text events, together
// with a double of the receiver library that lists the calls it gets. A test sets the answers, Run
// installs the receivers and calls RunStartup, and the test then compares the events, the serial
// given to the main window and the library's calls. The API library leads to the double, while the
// other libraries get an entry point that refuses each request. The network modes, the host link
// and the double's script and calls are shared by the whole process, so the fixture resets them
// before a test.
BOOL __stdcall DummyCreateInstance(uint32_t, void**) { return FALSE; }

// A library's position in this array is also its module handle: LoadLibrary of the scripted system
// returns 0x1000 plus the index, and the index leads back to the name.
const char* kLibraries[4] = {kExceptLibrary, kWaveLibrary, kDspLibrary, kApiLibrary};

// The overrides record an event, answer from the fields a test has filled, or do both. Start-up
// thus meets a system whose failures and answers are fixed beforehand, and the order of its
// requests can be compared as one text.
class TScriptedSystem : public TStartupSystem {
public:
  std::vector<std::string> events;
  std::set<std::string> missing;  // libraries that cannot be loaded
  std::set<std::string> noEntry;  // libraries without "CreateInstance"
  // Entry 0 is the program's own path, as in a real command line. Tests add their options behind
  // it.
  std::vector<std::string> arguments{"C:\\Halvex\\Halvex.exe"};
  bool debugger = false;
  unsigned debugFlags = 0;
  bool parentKnown = false;
  std::string parentPath;
  std::set<uint32_t> windows;  // handles IsWindow accepts
  // The answers are used from front to back: 0 tries again, 1 starts demo mode, and 2 or -2 ends
  // the program.
  std::deque<int> boxAnswers;
  // This runs while the box counts as open, so a test can connect a receiver at that moment.
  std::function<void()> beforeBoxAnswer;
  // An answer is a zero-based index into the serials offered, and -1 stands for a cancelled
  // dialog.
  std::deque<int> chooseAnswers;
  std::vector<std::string> offered;  // the serials of the last "Choose receiver"
  std::string mainSerial;           // the device the main window got, "" when none

  // A semicolon closes each event, the last one too, so expected texts must end with one.
  std::string Joined() const {
    std::string all;
    for (const std::string& e : events) all += e + ";";
    return all;
  }
  // A run of whole events.
  bool Has(const std::string& e) const { return (";" + Joined()).find(";" + e + ";") != std::string::npos; }

  HMODULE LoadLibrary(const char* name) override {
    // A failed load leaves an event of its own, so the list shows that start-up got as far as
    // asking for this library.
    if (missing.count(name)) {
      events.push_back(std::string("load-fail ") + name);
      return nullptr;
    }
    events.push_back(std::string("load ") + name);
    // The handle is just a number that is never dereferenced: 0x1003 stands for the API library. A
    // name outside the table gives null, as if it could not be loaded.
    for (int i = 0; i < 4; ++i)
      if (std::string(name) == kLibraries[i]) return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1000 + i));
    return nullptr;
  }
  FARPROC GetProcAddress(HMODULE module, const char* name) override {
    // The handle must come from LoadLibrary above. Another value would index outside the table.
    const std::string library = kLibraries[reinterpret_cast<uintptr_t>(module) - 0x1000];
    // A library in noEntry loads normally and fails here, which separates the error for a missing
    // file from the one for a missing entry point.
    if (noEntry.count(library) || std::string(name) != "CreateInstance") return nullptr;
    if (library == kApiLibrary) return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&DoubleCreateInstance));
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&DummyCreateInstance));
  }
  void FreeLibrary(HMODULE module) override {
    events.push_back(std::string("free ") + kLibraries[reinterpret_cast<uintptr_t>(module) - 0x1000]);
  }
  void ShowError(const char* text, const char* caption) override {
    events.push_back(std::string("error ") + text + "|" + caption);
  }
  HANDLE CreateEnumMutex() override {
    events.push_back("mutex");
    // Start-up needs a non-null handle to go on. No mutex exists behind it: the events alone show
    // when it is taken and given back.
    return reinterpret_cast<HANDLE>(0x77);
  }
  void WaitMutex(HANDLE) override { events.push_back("wait"); }
  void ReleaseMutex(HANDLE) override { events.push_back("release"); }
  void CloseMutex(HANDLE) override { events.push_back("close"); }
  bool IsDebuggerPresent() override { return debugger; }
  // The handle is compared as a 32-bit number with the set, so no real window is needed.
  BOOL IsWindow(HWND window) override { return windows.count(uint32_t(reinterpret_cast<uintptr_t>(window))) != 0; }
  bool GetParentProcessPath(TmyString* path) override {
    if (!parentKnown) return false;
    *path = parentPath.c_str();
    return true;
  }
  unsigned GetDebugFlags() override { return debugFlags; }
  void SetCSMonitor(bool on, int timeoutMs) override {
    events.push_back("csmonitor " + std::to_string(on) + " " + std::to_string(timeoutMs));
  }
  void GetArguments(TmyStringList* list) override {
    for (const std::string& a : arguments) list->Add(a.c_str(), -1);
  }
  void CreateSplash() override { events.push_back("splash"); }
  // This is the one splash call without an event, so the number of repaints cannot change the
  // expected lists.
  void RepaintSplash() override {}
  void HideSplash() override { events.push_back("hide-splash"); }
  void DeleteSplash() override { events.push_back("delete-splash"); }
  int AskNoReceiver() override {
    events.push_back("box");
    // The hook comes before the answer is taken, so receivers it adds are there when start-up
    // looks again.
    if (beforeBoxAnswer) beforeBoxAnswer();
    // Without a scripted answer the box is cancelled. A selection loop that asks more often than a
    // test expects therefore ends instead of running on.
    int answer = boxAnswers.empty() ? 2 : boxAnswers.front();
    if (!boxAnswers.empty()) boxAnswers.pop_front();
    return answer;
  }
  int ChooseReceiver(const TmyStringList& serials) override {
    events.push_back("choose");
    // The list holds the serials of the latest dialog, not a collection over several.
    offered.clear();
    for (int i = 0; i < serials.GetCount(); ++i) offered.push_back(serials.GetString(unsigned(i))->GetText());
    int answer = chooseAnswers.empty() ? -1 : chooseAnswers.front();
    if (!chooseAnswers.empty()) chooseAnswers.pop_front();
    return answer;
  }
  TK418window* CreateMainWindow(IHalvexDevice* device) override {
    HalvexDeviceInfo info = {};
    // The serial is read back from the device itself, so the event shows which receiver was really
    // opened and not which one was asked for.
    device->GetDeviceInfo(&info, sizeof info);
    mainSerial = info.SerialNumber;
    events.push_back("main " + mainSerial);
    return nullptr;
  }
  void RunMessageLoop() override { events.push_back("loop"); }
};

// The process id in the prefix keeps the double's mutexes apart from those of another test
// program. The false marks a receiver that opens normally; tests that want a failing one add an
// entry with true.
TDoubleScript Receivers(std::vector<std::string> serials) {
  TDoubleScript script;
  script.mutexPrefix = "hxstart" + std::to_string(GetCurrentProcessId());
  for (const std::string& s : serials) script.receivers.push_back({s, false, 3});
  return script;
}

class StartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Start-up changes these globals and they outlast a test, so a network mode or hosted start
    // would otherwise reach the next one.
    gNetServerMode = gNetClientMode = false;
    gDDCSplitFileSize = gAudioSplitFileSize = 0;
    gHostLink.hosted = false;
    gHostLink.hostWindow = nullptr;
    gHostLink.environmentFlag = false;
    gHostLink.windowsVisible = true;
    gHostLink.mainWindow = nullptr;
    ClearDoubleCalls();
  }
  void TearDown() override {
    // The double counts its living objects. A device or enumerator kept on one of the failure
    // paths shows up here in whichever test took that path.
    EXPECT_EQ(LiveDoubleObjects(), 0) << "every object of the library released";
  }
  int Run(TScriptedSystem& system, const TDoubleScript& script) {
    // The script has to be in place first, because start-up asks the library for its receivers
    // during the run.
    SetDoubleScript(script);
    return RunStartup(&system);
  }
};

// This builds the same text that ShowError records, so a test can look for a failure by the number
// of its message.
std::string Error(unsigned id) {
  return std::string("error ") + gTextTable.GetString(id)->GetText() + "|Error";
}

}  // namespace

// --- command line -----------------------------------------------------------------

TEST(StartupCommandLine, ArgumentsAsATable) {
  LoadTextTable();
  // The option's name with its equals sign has 18 characters, so 217 zeros and the digit 7 make
  // 236 in all. That is the longest form accepted: one more zero and the option is ignored. The
  // audio option, with 20 characters in front, has its limit at 234.
  const std::string ddc236 = "/ddcsplitfilesize=" + std::string(236 - 18 - 1, '0') + "7";
  const std::string ddc237 = "/ddcsplitfilesize=" + std::string(237 - 18 - 1, '0') + "7";
  const std::string audio234 = "/audiosplitfilesize=" + std::string(234 - 20 - 1, '0') + "9";
  const std::string audio235 = "/audiosplitfilesize=" + std::string(235 - 20 - 1, '0') + "9";
  // A serial is put in capitals and cut to eight characters, and the last one given wins. Sizes
  // must be plain digits up to 2147483647: 4294967297 is rejected, where 32 bits would have
  // wrapped it to 1. Handles are hexadecimal, and 100001a2b must give 0, since its low 32 bits are
  // 0x1A2B, the one window that exists here.
  struct Case {
    std::string line;
    bool noSplash, demo;
    std::string serial;
    bool server, client;
    int32_t ddc, audio;
    uint32_t handle;
    bool hosted;
  } cases[] = {
      {"x.exe", false, false, "", false, false, 0, 0, 0, false},
      {"x.exe /NOSPLASH /Demo", true, true, "", false, false, 0, 0, 0, false},
      {"x.exe /#ab12cd34ef", false, false, "AB12CD34", false, false, 0, 0, 0, false},
      {"x.exe /#ab /#cd", false, false, "CD", false, false, 0, 0, 0, false},
      {"x.exe \"/#dem o\"", false, false, "DEM O", false, false, 0, 0, 0, false},
      {"x.exe /NetServer /netclient", false, false, "", true, true, 0, 0, 0, false},
      {"x.exe /ddcsplitfilesize=1000 /AudioSplitFileSize=2000", false, false, "", false, false, 1000, 2000, 0, false},
      {"x.exe " + ddc236, false, false, "", false, false, 7, 0, 0, false},
      {"x.exe " + ddc237, false, false, "", false, false, 0, 0, 0, false},
      {"x.exe " + audio234, false, false, "", false, false, 0, 9, 0, false},
      {"x.exe " + audio235, false, false, "", false, false, 0, 0, 0, false},
      {"x.exe /ddcsplitfilesize=10k /audiosplitfilesize=0", false, false, "", false, false, 0, 0, 0, false},
      {"x.exe /ddcsplitfilesize=-5 /audiosplitfilesize=", false, false, "", false, false, 0, 0, 0, false},
      {"x.exe /ddcsplitfilesize=2147483647 /audiosplitfilesize=2147483648", false, false, "", false, false,
       2147483647, 0, 0, false},
      {"x.exe /ddcsplitfilesize=4294967297", false, false, "", false, false, 0, 0, 0, false},
      {"x.exe /ztqhandle=1a2B", false, false, "", false, false, 0, 0, 0x1A2B, true},
      {"x.exe /ztqhandle=5", false, false, "", false, false, 0, 0, 5, false},
      {"x.exe /ztqhandle=0", false, false, "", false, false, 0, 0, 0, false},
      {"x.exe /ztqhandle=1a2g", false, false, "", false, false, 0, 0, 0, false},
      {"x.exe /ztqhandle=100001a2b", false, false, "", false, false, 0, 0, 0, false},
      {"x.exe /nokvp /l /dbuv /demox", false, false, "", false, false, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    TScriptedSystem system;
    // With this one window known, /ztqhandle=5 is still read as a handle but does not make the
    // start a hosted one.
    system.windows = {0x1A2B};
    TmyStringList arguments(0, 0);
    SplitCommandLine(c.line.c_str(), &arguments);
    TStartupOptions o;
    ReadStartupArguments(arguments, &system, &o);
    // The long split-size lines are cut to 60 characters to keep failure messages readable.
    SCOPED_TRACE(c.line.substr(0, 60));
    EXPECT_EQ(o.noSplash, c.noSplash);
    EXPECT_EQ(o.demo, c.demo);
    EXPECT_EQ(std::string(o.serial), c.serial);
    EXPECT_EQ(o.netServer, c.server);
    EXPECT_EQ(o.netClient, c.client);
    EXPECT_EQ(o.ddcSplitFileSize, c.ddc);
    EXPECT_EQ(o.audioSplitFileSize, c.audio);
    EXPECT_EQ(o.hostHandle, c.handle);
    EXPECT_EQ(o.hosted, c.hosted);
  }
}

// The last name also has ten characters, so the length alone does not decide.
TEST(StartupCommandLine, HostProgramNamesAreTenCharactersAndMatchInAnyCase) {
  EXPECT_TRUE(IsHostProgramName("ZtqHub.exe"));
  EXPECT_TRUE(IsHostProgramName("ZTQDSK.EXE"));
  EXPECT_FALSE(IsHostProgramName("ZtqHub.ex"));
  EXPECT_FALSE(IsHostProgramName("Halvex.exe"));
}

// --- failures before the main window ------------------------------------------------

TEST_F(StartupTest, EveryLoadingFailureShowsItsTextAndEndsWithZero) {
  // The expected texts come from this table through Error, so it is loaded before the cases are
  // compared.
  LoadTextTable();
  // The tail is compared as a whole, so an empty one states that nothing at all is freed after the
  // box. Where libraries are freed, the API library appears only once it has been loaded. Text 5
  // serves both for an API library without its entry point and for one that makes no device.
  struct Case {
    const char* name;
    std::set<std::string> missing, noEntry;
    bool noDevice, noEnumerator;
    std::vector<std::string> extra;
    unsigned text;
    std::string tail;  // what follows the box, in order
  } cases[] = {
      {"no wave library", {kWaveLibrary}, {}, false, false, {}, 0, ""},
      {"no DSP library", {kDspLibrary}, {}, false, false, {}, 1, ""},
      {"DSP without entry", {}, {kDspLibrary}, false, false, {}, 3, "free ruzodu.dll;free myExcept.dll;"},
      {"no API library", {kApiLibrary}, {}, false, false, {}, 4, "free ruzodu.dll;free myExcept.dll;"},
      {"API without entry", {}, {kApiLibrary}, false, false, {}, 5,
       "free ruzodu.dll;free myExcept.dll;free HalvexAPI.dll;"},
      {"no device object", {}, {}, true, false, {}, 5, "free ruzodu.dll;free myExcept.dll;free HalvexAPI.dll;"},
      {"no enumerator", {}, {}, false, true, {}, 6, "free ruzodu.dll;free myExcept.dll;free HalvexAPI.dll;"},
      {"serial not listed", {}, {}, false, false, {"/#NOTHERE1"}, 15,
       "free ruzodu.dll;free myExcept.dll;free HalvexAPI.dll;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedSystem system;
    system.missing = c.missing;
    system.noEntry = c.noEntry;
    for (const std::string& a : c.extra) system.arguments.push_back(a);
    TDoubleScript script = Receivers({"AA000001", "BB000002"});
    script.noDevice = c.noDevice;
    script.noEnumerator = c.noEnumerator;
    EXPECT_EQ(Run(system, script), 0);
    const std::string all = system.Joined();
    // The expected box is searched for as an event, and what follows it is compared with the tail.
    // The extra 1 skips the semicolon behind the box.
    const size_t box = all.find(Error(c.text) + ";");
    ASSERT_NE(box, std::string::npos) << all;
    EXPECT_EQ(all.substr(box + Error(c.text).size() + 1), c.tail) << all;
    EXPECT_EQ(system.mainSerial, "");
    // The last two rows fail while receivers are being looked for, and these leave no
    // delete-splash event. The earlier failures do.
    const bool splashKept = c.noEnumerator || c.text == 15;
    EXPECT_EQ(system.Has("delete-splash"), !splashKept) << all;
    // By then the mutex has been taken. If the box came first, anyone waiting for the mutex would
    // be held up until the user closed it.
    if (c.noEnumerator || c.text == 15) {
      EXPECT_NE(all.find("release;close;" + Error(c.text)), std::string::npos) << "mutex given back first: " << all;
    }
  }
}

TEST_F(StartupTest, LibrariesLoadInOrderAndAreFreedAfterTheDevice) {
  TScriptedSystem system;
  system.arguments.push_back("/demo");
  EXPECT_EQ(Run(system, Receivers({})), 0);
  // The whole list is compared, so an added or moved request fails as well. The mutex is given
  // back before the main window is made, and the libraries are freed after the loop.
  EXPECT_EQ(system.Joined(),
            "splash;load myExcept.dll;load vmqwave.dll;load ruzodu.dll;load HalvexAPI.dll;mutex;wait;release;close;"
            "main DEMO  ;delete-splash;loop;free ruzodu.dll;free myExcept.dll;free HalvexAPI.dll;");
  // The double keeps its calls in a list separate from the system's events: the device has to be
  // opened first and released last.
  std::vector<std::string> calls = DoubleCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "Open DEMO  ");
  EXPECT_EQ(calls.back(), "Release 0") << "the device goes after the message loop";
}

TEST(StartupSystem, FailureBoxesHaveNoOwnerAreTopmostAndGoThroughTheHook) {
  // The hook is a lambda without captures, so what it sees has to go into a static variable.
  static struct { HWND owner; std::string text, caption; UINT type; int calls; } seen;
  // A static keeps its contents when the tests are repeated in one process, so the call count must
  // start at 0 again.
  seen = {};
  SetMessageBoxHook([](HWND owner, const char* text, const char* caption, UINT type) {
    seen = {owner, text, caption, type, seen.calls + 1};
    return IDOK;
  });
  // This is the real system class, not the scripted one. The hook answers in place of the box, so
  // nothing appears on the screen.
  TStartupSystem system;
  system.ShowError("vmqwave.dll not found.", "Error");
  // The hook is taken out before the checks, so a later box does not end up in seen.
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_EQ(seen.text, "vmqwave.dll not found.");
  EXPECT_EQ(seen.caption, "Error");
  EXPECT_EQ(seen.type & MB_TOPMOST, UINT(MB_TOPMOST));
}

// --- the receiver selection loop -------------------------------------------------------

TEST_F(StartupTest, DemoOpensTheSimulatedReceiverWithoutAskingEvenWithoutReceivers) {
  // A network client has no receiver of its own and gets the simulated one, just as with /demo.
  // The two blanks belong to the serial.
  for (const char* option : {"/demo", "/netclient"}) {
    TScriptedSystem system;
    system.arguments.push_back(option);
    EXPECT_EQ(Run(system, Receivers({})), 0);
    EXPECT_EQ(system.mainSerial, "DEMO  ") << option;
    EXPECT_FALSE(system.Has("box")) << option;
  }
  // This looks at the second pass of the loop, the one with /netclient.
  EXPECT_TRUE(gNetClientMode);
  TScriptedSystem system;
  system.arguments.push_back("/demo");
  TDoubleScript script = Receivers({});
  script.noEnumerator = true;
  Run(system, script);
  EXPECT_TRUE(system.Has(Error(6))) << "the enumerator is still needed";
}

TEST_F(StartupTest, OneListedReceiverIsOpenedAtOnce) {
  TScriptedSystem system;
  system.arguments.push_back("/nosplash");
  EXPECT_EQ(Run(system, Receivers({"AB000001"})), 0);
  EXPECT_EQ(system.mainSerial, "AB000001");
  EXPECT_FALSE(system.Has("splash"));
  // The unbroken run of events shows that neither a box nor a dialog came between the search and
  // the main window.
  EXPECT_NE(system.Joined().find("mutex;wait;release;close;main AB000001;"), std::string::npos) << system.Joined();
}

TEST_F(StartupTest, ASerialNumberSelectsItsReceiverInAnyCase) {
  TScriptedSystem system;
  // Small letters are given on purpose: the argument is put in capitals before it is compared with
  // the listed serials.
  system.arguments.push_back("/#bb000002");
  EXPECT_EQ(Run(system, Receivers({"AA000001", "BB000002", "CC000003"})), 0);
  EXPECT_EQ(system.mainSerial, "BB000002");
  EXPECT_FALSE(system.Has("choose"));
}

TEST_F(StartupTest, AReceiverThatNeverOpensLeadsToTheNoReceiverBoxAfterThreeTries) {
  TScriptedSystem system;
  TDoubleScript script = Receivers({});
  // The true makes each attempt to open this receiver fail, although it is listed.
  script.receivers.push_back({"BAD00001", true, 3});
  system.boxAnswers = {1};
  EXPECT_EQ(Run(system, script), 0);
  int opens = 0;
  // The comparison adds 1 for a matching call and 0 otherwise.
  for (const std::string& call : DoubleCalls()) opens += call == "Open BAD00001";
  EXPECT_EQ(opens, 3);
  // The mutex is given back and the splash hidden before the box appears, and the mutex is taken
  // again when the search goes on after the answer.
  EXPECT_NE(system.Joined().find("release;hide-splash;box;wait;"), std::string::npos) << system.Joined();
  EXPECT_EQ(system.mainSerial, "DEMO  ") << "the box's demo answer";
}

TEST_F(StartupTest, TheNoReceiverBoxAnswers) {
  {
    SCOPED_TRACE("Try again after a receiver was connected");
    TScriptedSystem system;
    // The receiver appears while the box is open. The run starts with an empty list, so it can
    // only be found by a new search after the answer.
    system.beforeBoxAnswer = [] { SetDoubleScript(Receivers({"NEW00001"})); };
    system.boxAnswers = {0};
    EXPECT_EQ(Run(system, Receivers({})), 0);
    EXPECT_EQ(system.mainSerial, "NEW00001");
  }
  {
    SCOPED_TRACE("Try again twice, then demo mode");
    TScriptedSystem system;
    // Two repeats and the demo answer make three boxes, so the box comes back after each search
    // without a result.
    system.boxAnswers = {0, 0, 1};
    EXPECT_EQ(Run(system, Receivers({})), 0);
    EXPECT_EQ(system.mainSerial, "DEMO  ");
    size_t boxes = 0;
    for (const std::string& e : system.events) boxes += e == "box";
    EXPECT_EQ(boxes, 3u);
  }
  // Both numbers have to lead to the same quiet end, without a main window.
  for (int answer : {2, -2}) {
    SCOPED_TRACE(answer);
    TScriptedSystem system;
    system.boxAnswers = {answer};
    EXPECT_EQ(Run(system, Receivers({})), 0);
    EXPECT_EQ(system.mainSerial, "");
    // After the box comes close with no wait or release in between: the mutex was given back
    // before the box and is not taken again for a cancelled search.
    EXPECT_TRUE(system.Has("box;close;free ruzodu.dll;free myExcept.dll;free HalvexAPI.dll")) << system.Joined();
    EXPECT_FALSE(system.Has("error")) << "cancelling shows nothing";
  }
}

TEST_F(StartupTest, SeveralReceiversAreOfferedInEnumerationOrder) {
  TScriptedSystem system;
  // The index counts from 0, so 1 means the second serial offered.
  system.chooseAnswers = {1};
  EXPECT_EQ(Run(system, Receivers({"AA000001", "BB000002", "CC000003"})), 0);
  EXPECT_EQ(system.offered, (std::vector<std::string>{"AA000001", "BB000002", "CC000003"}));
  EXPECT_EQ(system.mainSerial, "BB000002");
  EXPECT_NE(system.Joined().find("release;choose;wait;"), std::string::npos) << "the mutex is free while asking";

  // No answer is scripted, so the dialog returns -1. Unlike after the no-receiver box, the mutex
  // is taken once more and released before it is closed.
  TScriptedSystem cancelled;
  EXPECT_EQ(Run(cancelled, Receivers({"AA000001", "BB000002"})), 0);
  EXPECT_EQ(cancelled.mainSerial, "");
  EXPECT_TRUE(cancelled.Has("choose;wait;release;close;free ruzodu.dll"));
}

TEST_F(StartupTest, EveryListedEntryOfTheChosenSerialIsTriedUntilOneOpens) {
  // One receiver listed twice, its first entry failing to open: by the
  // "Choose receiver" dialog and by a serial number on the command line.
  for (const bool byArgument : {false, true}) {
    SCOPED_TRACE(byArgument ? "/#bb000002" : "chosen");
    // Both passes run within one test, so the calls of the first must be cleared or the opens
    // would add up to 4.
    ClearDoubleCalls();
    TScriptedSystem system;
    TDoubleScript script = Receivers({"AA000001"});
    script.receivers.push_back({"BB000002", true, 3});
    script.receivers.push_back({"BB000002", false, 3});
    if (byArgument) system.arguments.push_back("/#bb000002");
    // Index 1 is the serial BB000002. In the pass with the command line the answer stays unused,
    // as the last check shows.
    system.chooseAnswers = {1};
    EXPECT_EQ(Run(system, script), 0);
    EXPECT_EQ(system.mainSerial, "BB000002");
    int opens = 0;
    for (const std::string& call : DoubleCalls()) opens += call == "Open BB000002";
    EXPECT_EQ(opens, 2) << "the failing entry, then the next";
    // A listed serial whose first entry fails must not be reported as missing while another entry
    // can still be tried.
    EXPECT_FALSE(system.Has(Error(15))) << system.Joined();
    size_t chosen = 0;
    for (const std::string& e : system.events) chosen += e == "choose";
    EXPECT_EQ(chosen, byArgument ? 0u : 1u) << "asked once at most";
  }
}

TEST_F(StartupTest, AReceiverOpenElsewhereIsNotListed) {
  TDoubleScript script = Receivers({"AA000001", "BB000002"});
  // The script is needed before Run here, because the other device is opened first. Run installs
  // the same script again, and the receiver still counts as open after that.
  SetDoubleScript(script);
  IHalvexDevice* other = nullptr;
  ASSERT_TRUE(DoubleCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&other)));
  HalvexDeviceInfo info = {};
  std::strcpy(info.SerialNumber, "AA000001");
  // Opening the device is what takes AA000001 off the list, so it has to stay open during the
  // whole run.
  ASSERT_TRUE(other->Open(&info));
  TScriptedSystem system;
  EXPECT_EQ(Run(system, script), 0);
  EXPECT_EQ(system.mainSerial, "BB000002") << "the one left is opened without asking";
  // The test holds this object itself and has to release it before TearDown counts the living
  // ones.
  other->Release();
}

// --- host check, debugger, tracing ------------------------------------------------------

TEST_F(StartupTest, AHostedStartEndsSilentlyUnlessTheParentIsTheHost) {
  TScriptedSystem stranger;
  // The window exists, so the handle is valid and the decision rests on the parent's program name
  // alone.
  stranger.windows = {0x4242};
  stranger.arguments.push_back("/ztqhandle=4242");
  stranger.parentKnown = true;
  stranger.parentPath = "C:\\windows\\explorer.exe";
  EXPECT_EQ(Run(stranger, Receivers({"AA000001"})), 0);
  EXPECT_EQ(stranger.Joined(), "") << "nothing loaded, nothing shown";

  TScriptedSystem hosted;
  hosted.windows = {0x4242};
  hosted.arguments = {"C:\\Halvex\\Halvex.exe", "/ztqhandle=4242", "/netserver"};
  hosted.parentKnown = true;
  // Just the file name at the end of the path counts, and its mixed case must not matter.
  hosted.parentPath = "C:\\Program Files\\Ztq\\ztqhub.EXE";
  EXPECT_EQ(Run(hosted, Receivers({"AA000001"})), 0);
  EXPECT_EQ(hosted.mainSerial, "AA000001");
  EXPECT_FALSE(hosted.Has("splash"));
  EXPECT_TRUE(gHostLink.hosted);
  EXPECT_FALSE(gHostLink.windowsVisible) << "hidden until the host shows it";
  EXPECT_TRUE(gHostLink.environmentFlag) << "a network mode was given";
  EXPECT_EQ(gHostLink.hostWindow, reinterpret_cast<HWND>(0x4242));

  // The hosted run has changed the host link, so the defaults are restored by hand before a third
  // run in the same test.
  SetUp();
  // No window is known to this system and no parent either. The start still goes through, since
  // the parent matters only when the handle is valid.
  TScriptedSystem notAWindow;
  notAWindow.arguments.push_back("/ztqhandle=4243");
  EXPECT_EQ(Run(notAWindow, Receivers({"AA000001"})), 0);
  EXPECT_EQ(notAWindow.mainSerial, "AA000001") << "an invalid handle is ignored";
  EXPECT_FALSE(gHostLink.hosted);
  EXPECT_TRUE(gHostLink.windowsVisible);
}

TEST_F(StartupTest, UnderADebuggerThereIsNoSplashAndNoLockMonitor) {
  // The lock monitor needs a debug flag and no debugger: flags of 1 turn it on, while flags of 3
  // under a debugger do not. The splash depends on the debugger alone.
  struct Case { bool debugger; unsigned flags; bool splash, monitor; } cases[] = {
      {false, 0, true, false}, {false, 1, true, true}, {true, 3, false, false}, {true, 0, false, false}};
  for (const Case& c : cases) {
    TScriptedSystem system;
    system.debugger = c.debugger;
    system.debugFlags = c.flags;
    // Demo mode takes each run to its end without a question, so just the debugger and the flags
    // differ between the rows.
    system.arguments.push_back("/demo");
    Run(system, Receivers({}));
    EXPECT_EQ(system.Has("splash"), c.splash) << c.debugger << c.flags;
    // The event text means switched on, with a limit of 5000 milliseconds.
    EXPECT_EQ(system.Has("csmonitor 1 5000"), c.monitor) << c.debugger << c.flags;
  }
}
