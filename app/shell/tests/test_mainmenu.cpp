// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main menu on the scripted receiver: the tree walked with
// GetMenuItemInfo (captions, separators, radio and check looks, start
// states, grayed rules), each command's effect chosen by caption through
// WM_COMMAND, the marks the settings keep, the Service menu, Help through
// its seam and the factory defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../../vuzez/framework/tests/modalguard.h"
#include "apidouble.h"
#include "fakeclientlink.h"
#include "k418hostlink.h"
#include "k418netclient.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainmenu.h"
#include "myapplication.h"
#include "mybutton.h"
#include "mycontrol.h"
#include "myinput.h"
#include "mymsgbox.h"
#include "mypanel.h"
#include "mysplitter.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// A snapshot of one menu entry as it stood when Items read it. It does not follow later changes,
// so the tests read an entry again after each command. A null sub marks a command or a separator.
struct TItem {
  std::string caption;
  UINT type = 0, state = 0;
  HMENU sub = nullptr;
  UINT id = 0;
};

// Reads the entries by position and in menu order, separators included, so a whole menu can be
// compared with one list. A null menu gives an empty list, because GetMenuItemCount returns -1 for
// it and the loop does not run.
std::vector<TItem> Items(HMENU menu) {
  std::vector<TItem> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[128] = {};
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_ID | MIIM_STRING;
    info.dwTypeData = text;
    // cch goes in as the size of the buffer and comes back as the length of the text, so info and
    // text are set up afresh for each entry. Otherwise a short caption would leave too little room
    // declared for the next one.
    info.cch = sizeof text;
    // A failure that does not end the test: the entry is still appended, so the positions of those
    // after it stay right.
    if (!GetMenuItemInfoA(menu, UINT(i), TRUE, &info)) ADD_FAILURE() << "item " << i << " error " << GetLastError();
    // A separator has no text of its own; "-" stands for it in the expected lists.
    out.push_back({(info.fType & MFT_SEPARATOR) ? "-" : text, info.fType, info.fState, info.hSubMenu, info.wID});
  }
  return out;
}

// The item of that caption anywhere under menu (depth first); with
// command, only an item without a sub-menu.
bool Find(HMENU menu, const std::string& caption, TItem* found, bool command = false) {
  for (const TItem& item : Items(menu)) {
    // "Help" names both a sub-menu on the bar and a command inside it. Without command the bar's
    // entry matches first; with command that entry is passed over because it has a sub-menu, and
    // the search goes down into it and finds the command.
    if (item.caption == caption && !(command && item.sub)) {
      *found = item;
      return true;
    }
    // The sub-menu is searched before the next sibling, so of two equal captions the upper one in
    // the tree wins. found is written only on a match.
    if (item.sub && Find(item.sub, caption, found, command)) return true;
  }
  return false;
}

std::vector<std::string> Captions(HMENU menu) {
  std::vector<std::string> out;
  for (const TItem& item : Items(menu)) out.push_back(item.caption);
  return out;
}

// The modifier keys held down, as bits: 1 Alt, 2 Shift, 4 Ctrl. A value of 6 is therefore Ctrl and
// Shift together.
int gModifiers = 0;
// Answers in the form of GetAsyncKeyState, where the high bit means that the key is down. It reads
// gModifiers at each call, so a test can change the keys without setting the seam again.
SHORT KeyState(int key) {
  if ((key == VK_SHIFT && (gModifiers & 2)) || (key == VK_MENU && (gModifiers & 1)) ||
      (key == VK_CONTROL && (gModifiers & 4)))
    return SHORT(0x8000);
  return 0;
}

// Help's calls, in order.
std::vector<std::string> gHelpCalls;
BOOL gHelpShows = TRUE;
// Logs the command number, then the file if there is one, then " owned" if an owner window was
// given. Opening the file (command 1) is the only call that can be made to fail, through
// gHelpShows; the others return a dummy non-null handle that is no real window.
HWND WINAPI FakeHelp(HWND owner, const char* file, UINT command, DWORD_PTR) {
  gHelpCalls.push_back(std::to_string(command) + (file ? std::string(" ") + file : "") + (owner ? " owned" : ""));
  return gHelpShows || command != 1 ? reinterpret_cast<HWND>(1) : nullptr;
}
std::string gLoadedPath;
std::vector<std::string> gBoxes;
// Answers OK without showing a box, so no test waits for a user. The " !" at the end of a text
// records the box's icon and topmost flags, which lets one string comparison cover both text and
// look.
int RecordBox(HWND, const char* text, const char*, UINT type) {
  gBoxes.push_back(std::string(text) + ((type & MB_ICONEXCLAMATION) && (type & MB_TOPMOST) ? " !" : ""));
  return IDOK;
}

// The window is not made in SetUp but by Open, called in the test itself. What the window reads
// while it is constructed, such as values put in place with StoreDword or the hosted flag, has to
// be set before that call.
class MainMenuTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    // The built-in English texts: the captions are read back.
    LoadTextTable();
    Prepare("hxmenu", false);
  }
  void Open(bool externalReference = false) {
    if (externalReference) {
      TDoubleScript script;
      // The process id keeps the prefix apart from that of another test process running at the
      // same time.
      script.mutexPrefix = "hxmenu" + std::to_string(GetCurrentProcessId()) + "x";
      script.receivers.push_back({"WIDE0032", false, 3});
      script.externalReference = true;
      SetDoubleScript(script);
      // The fixture's device is given up before the pointer is overwritten below; the new one
      // comes from the script just set, which therefore has to be in place first.
      device->Release();
      ASSERT_TRUE(DoubleCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&device)));
      HalvexDeviceInfo info = {};
      // The serial number has to be the one the script gives its receiver, since the device is
      // opened by it.
      strcpy(info.SerialNumber, "WIDE0032");
      ASSERT_TRUE(device->Open(&info));
    }
    StartWithoutChannels();
    gApplication.ClearTerminated();
    window = new TK418window(device);
    bar = GetMenu(window->GetHandle());
    ASSERT_NE(bar, nullptr);
  }
  void TearDown() override {
    // A test that has deleted the window itself sets the pointer to null, which makes this delete
    // do nothing. The seams and the hook are cleared only afterwards, so they still serve the
    // destructor, and none is left for the next test.
    delete window;
    SetInputSeam(nullptr);
    SetHelpSeam(nullptr);
    SetMessageBoxHook(nullptr);
    TK418WindowFixture::TearDown();
  }
  TItem Item(const std::string& caption) {
    TItem item;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A missing caption gives an empty item.
    EXPECT_TRUE(Find(bar, caption, &item)) << caption;
    return item;
  }
  void Choose(const std::string& caption) {
    TItem item;
    EXPECT_TRUE(Find(bar, caption, &item, true)) << caption;
    // SendMessage to a window of the same thread runs the handler before it returns, so the effect
    // can be checked on the next line. The id alone, with a zero high word and a zero last
    // argument, is the form a menu choice has.
    SendMessageA(window->GetHandle(), WM_COMMAND, item.id, 0);
  }
  bool Checked(const std::string& caption) { return (Item(caption).state & MFS_CHECKED) != 0; }
  bool Grayed(const std::string& caption) { return (Item(caption).state & MFS_GRAYED) != 0; }

  TK418window* window = nullptr;
  // Belongs to the window and goes with it: a test that makes a second window has to fetch the bar
  // again.
  HMENU bar = nullptr;
};

}  // namespace

TEST_F(MainMenuTest, TheTreeHoldsEveryCaptionLookAndStartState) {
  Open();
  EXPECT_EQ(Captions(bar), (std::vector<std::string>{"File", "Options", "Memory", "Scheduler", "Scanner", "Logger",
                                                      "Networking", "Plugins", "Help"}));
  struct Menu {
    const char* holder;
    std::vector<std::string> captions;
  } menus[] = {
      {"File",
       {"Save user memory as", "Load user memory", "-", "Save scheduler as", "Load scheduler", "-",
        "Save wideband spectrum", "Save wideband waterfall", "Save DDC spectrum", "Save DDC waterfall",
        "Save demodulator spectrum", "Save audio spectrum", "-", "Exit"}},
      {"Options",
       {"Frequency range", "DDC wide view", "Demodulator filter length", "Display offset", "Time",
        "Keyboard shortcuts", "VSC set-up", "Audio buffering", "AMS capture range", "Audio output",
        "Tuning step size", "DDC waterfall resolution", "-", "Show measurements", "Show data rates",
        "Show waterfall timestamps", "-", "Calibration", "Hand-off receiver", "Select skin", "-",
        "External reference", "-", "Restore factory defaults"}},
      {"Frequency range", {"32 MHz", "50 MHz"}},
      {"Time", {"UTC time", "Local time", "-", "12 hour", "24 hour"}},
      {"Hand-off receiver", {"Refresh list"}},
      {"Memory", {"Show user memory", "Memory search range"}},
      {"Scheduler", {"Show task list", "Recording directory"}},
      {"Networking",
       {"Start network server", "Server-side recordings directory", "-", "Connect to remote server",
        "Show connection log"}},
      {"Plugins", {"General purpose", "Signal processing", "Trunking", "Decoders", "Demodulators"}},
      {"Help", {"Help", "About"}},
  };
  for (const Menu& m : menus) {
    TItem holder = Item(m.holder);
    ASSERT_NE(holder.sub, nullptr) << m.holder;
    // Compares order and separators too, so an entry moved or added in a menu needs its list above
    // changed.
    EXPECT_EQ(Captions(holder.sub), m.captions) << m.holder;
  }
  EXPECT_EQ(Item("Scanner").sub, nullptr) << "a command on the bar";
  EXPECT_EQ(Item("Logger").sub, nullptr);
  // The radio look is part of an entry's type and is there whether or not the entry is marked; the
  // mark itself is in its state.
  for (const char* radio : {"32 MHz", "50 MHz", "UTC time", "Local time", "12 hour", "24 hour"})
    EXPECT_TRUE(Item(radio).type & MFT_RADIOCHECK) << radio;
  EXPECT_FALSE(Item("DDC wide view").type & MFT_RADIOCHECK);
  EXPECT_TRUE(Checked("32 MHz"));
  EXPECT_FALSE(Checked("50 MHz"));
  EXPECT_TRUE(Checked("Local time")) << "the settings' start: local time";
  EXPECT_TRUE(Checked("24 hour"));
  EXPECT_TRUE(Grayed("External reference")) << "the receiver announces no external reference input";
  for (const char* category : {"General purpose", "Signal processing", "Trunking", "Decoders", "Demodulators"}) {
    // A count of 0 also shows that the sub-menu exists, since GetMenuItemCount gives -1 for a null
    // handle.
    EXPECT_EQ(GetMenuItemCount(Item(category).sub), 0) << category;
    EXPECT_TRUE(Grayed(category)) << category;
  }
  for (const char* open : {"Calibration", "DDC waterfall resolution", "Start network server", "Restore factory defaults"})
    EXPECT_FALSE(Grayed(open)) << open;
  // Ids come from the program-wide counter: all distinct.
  std::vector<UINT> ids;
  // Walks the tree with a stack of menus still to be read. Holders of sub-menus and separators
  // give no id, as neither is chosen through WM_COMMAND.
  std::vector<HMENU> stack = {bar};
  while (!stack.empty()) {
    HMENU m = stack.back();
    stack.pop_back();
    for (const TItem& item : Items(m)) {
      if (item.sub) stack.push_back(item.sub);
      else if (item.caption != "-") ids.push_back(item.id);
    }
  }
  // WM_COMMAND carries nothing but the id, so two entries sharing one could not be told apart by
  // the handler.
  for (size_t i = 0; i < ids.size(); ++i)
    for (size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]);
}

TEST_F(MainMenuTest, ANetworkClientGraysItsFourItemsAndAHostedWindowClosesItsReceiver) {
  // The flag is global and is needed only while the window is built, so it is put back right after
  // Open; otherwise later tests would get the hosted caption instead of "Exit".
  gHostLink.hosted = true;
  Open();
  gHostLink.hosted = false;
  TItem exit;
  EXPECT_TRUE(Find(bar, "Close this receiver", &exit)) << "the hosted caption";
  EXPECT_FALSE(Find(bar, "Exit", &exit));
  window->SetClientMenuState(true);
  for (const char* c : {"Calibration", "DDC waterfall resolution", "Start network server", "Server-side recordings directory"})
    EXPECT_TRUE(Grayed(c)) << c;
  window->SetClientMenuState(false);
  for (const char* c : {"Calibration", "DDC waterfall resolution", "Start network server", "Server-side recordings directory"})
    EXPECT_FALSE(Grayed(c)) << c;
  // The connection set-up dialog grays the factory defaults until it goes.
  TmyComponent* setup = new TmyComponent("setup", WS_POPUP, 0, 0, 0, 10, 10, nullptr);
  window->SetToolWindow(kToolConnectionSetup, setup);
  window->SetMenuEnabled(kMenuFactoryDefaults, false);
  // Destroying the window, with no further call to the main window, has to be enough to empty its
  // slot and to enable the entry that was grayed by hand above.
  DestroyWindow(setup->GetHandle());
  EXPECT_EQ(window->GetToolWindow(kToolConnectionSetup), nullptr);
  EXPECT_FALSE(Grayed("Restore factory defaults"));
}

TEST_F(MainMenuTest, EachCommandHasItsEffect) {
  Open();
  TK418windowData* data = window->GetData();

  Choose("UTC time");
  EXPECT_EQ(data->UTC, 1);
  EXPECT_TRUE(Checked("UTC time"));
  EXPECT_FALSE(Checked("Local time"));
  Choose("12 hour");
  EXPECT_EQ(data->Time12, 1);
  EXPECT_TRUE(Checked("12 hour"));
  EXPECT_FALSE(Checked("24 hour"));
  // Back to the starting choices, which shows that each pair switches both ways.
  Choose("Local time");
  Choose("24 hour");
  EXPECT_EQ(data->UTC, 0);
  EXPECT_EQ(data->Time12, 0);
  EXPECT_TRUE(Checked("Local time") && Checked("24 hour"));

  Choose("50 MHz");
  EXPECT_EQ(data->Range50MHz, 1);
  EXPECT_TRUE(Checked("50 MHz"));
  EXPECT_FALSE(Checked("32 MHz"));
  Choose("32 MHz");
  EXPECT_EQ(data->Range50MHz, 0);
  EXPECT_TRUE(Checked("32 MHz"));

  Choose("Show measurements");
  // The argument picks the overlay: false the measurements, true the data rates. Each is checked
  // to come and go without the other.
  EXPECT_NE(window->GetPanel()->GetOverlay(false), nullptr);
  EXPECT_EQ(window->GetPanel()->GetOverlay(true), nullptr);
  Choose("Show data rates");
  EXPECT_NE(window->GetPanel()->GetOverlay(true), nullptr);
  EXPECT_TRUE(Checked("Show measurements") && Checked("Show data rates"));
  Choose("Show data rates");
  EXPECT_FALSE(Checked("Show data rates"));
  EXPECT_EQ(window->GetPanel()->GetOverlay(true), nullptr);

  Choose("Show waterfall timestamps");
  EXPECT_EQ(data->WaterfallsTimeStamps, 1);
  EXPECT_TRUE(Checked("Show waterfall timestamps"));
  Choose("Show waterfall timestamps");
  EXPECT_EQ(data->WaterfallsTimeStamps, 0);

  // The wide view hides the wide-band area and lets the panel fill the
  // client area; again, and both are back.
  window->SetVisible(true);
  Choose("DDC wide view");
  EXPECT_TRUE(Checked("DDC wide view"));
  EXPECT_FALSE(window->GetHFArea()->IsVisible());
  EXPECT_FALSE(window->GetSplitter()->IsVisible());
  // The value 7 changes hands: the panel has it in the wide view, and after the second choice the
  // wide-band area has it again while the panel is back at 1.
  EXPECT_EQ(window->GetPanel()->GetAlign(), 7);
  Choose("DDC wide view");
  EXPECT_FALSE(Checked("DDC wide view"));
  EXPECT_TRUE(window->GetHFArea()->IsVisible());
  EXPECT_EQ(window->GetHFArea()->GetAlign(), 7);
  EXPECT_EQ(window->GetPanel()->GetAlign(), 1);

  MSG msg;
  // Removes any close request already waiting, so that the one found below can only come from
  // Exit. Both loops take the message without dispatching it, so the window stays open until
  // TearDown.
  while (PeekMessageA(&msg, window->GetHandle(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) {}
  Choose("Exit");
  EXPECT_TRUE(PeekMessageA(&msg, window->GetHandle(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "Exit posts WM_CLOSE";
}

TEST_F(MainMenuTest, TheExternalReferenceMarkShowsWhatTheReceiverReportsAndIsSaved) {
  Open(true);
  EXPECT_FALSE(Grayed("External reference"));
  // Drops the calls made while the window started, leaving only those of the command.
  ClearDoubleCalls();
  Choose("External reference");
  EXPECT_TRUE(Checked("External reference"));
  EXPECT_EQ(DoubleCalls(), (std::vector<std::string>{"SetExternalReference 1"}));
  // Off and on again, so that the mark is set when the window is deleted and 1 is what gets
  // stored.
  Choose("External reference");
  EXPECT_FALSE(Checked("External reference"));
  Choose("External reference");
  Choose("DDC wide view");
  Choose("Show measurements");
  // The destructor writes the marks to the settings, so the stored values can be read only after
  // it.
  delete window;
  window = nullptr;
  EXPECT_EQ(StoredDword("ExtRef"), 1u);
  EXPECT_EQ(StoredDword("SimpleUI"), 1u);
  EXPECT_EQ(StoredDword("ShowMeasurements"), 1u);
  EXPECT_EQ(StoredDword("ShowDataRates"), 0u);
  // The next start re-establishes the marks through their commands.
  window = new TK418window(device);
  bar = GetMenu(window->GetHandle());
  EXPECT_TRUE(Checked("External reference"));
  EXPECT_TRUE(Checked("DDC wide view"));
  EXPECT_TRUE(Checked("Show measurements"));
  EXPECT_FALSE(window->GetHFArea()->IsVisible());
}

TEST_F(MainMenuTest, AStoredRequestOnAReceiverWithoutTheInputLeavesTheMarkOff) {
  StoreDword("ExtRef", 1);
  StoreDword("UTC", 1);
  StoreDword("Time12", 1);
  StoreDword("Range50MHz", 1);
  StoreDword("WaterfallsTimeStamps", 1);
  Open();
  EXPECT_FALSE(Checked("External reference")) << "the receiver refused";
  // These four were stored in the same way and do come through, so the missing mark above is not a
  // matter of settings left unread.
  EXPECT_TRUE(Checked("UTC time") && Checked("12 hour") && Checked("50 MHz") && Checked("Show waterfall timestamps"));
  EXPECT_EQ(window->GetData()->WaterfallsTimeStamps, 1);
  delete window;
  window = nullptr;
  // What is saved is the mark and not the earlier request: the stored 1 has become 0.
  EXPECT_EQ(StoredDword("ExtRef"), 0u);
}

TEST_F(MainMenuTest, TheServiceMenuComesOnlyAfterAboutWithShiftOrAltOnceAtTheThirdPlace) {
  Open();
  // Ends each message box as soon as it would wait, so that choosing About returns to the test.
  SetDialogHook([](TmyMsgBox* box) { box->EndModal(1); });
  TmyInputSeam seam = {};
  seam.asyncKeyState = KeyState;
  SetInputSeam(&seam);
  gModifiers = 0;
  {
    ModalGuard guard(nullptr, 10000);
    Choose("About");
  }
  EXPECT_EQ(GetMenuItemCount(bar), 9) << "no modifier: no Service menu";
  gModifiers = 2;
  // Shift first, then Alt: either is enough to add the menu, and the count of 10 instead of 11
  // shows that the second time adds nothing.
  Choose("About");
  gModifiers = 1;
  Choose("About");
  SetDialogHook(nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 10) << "added once";
  // The "&" that marks the access key is part of the text GetMenuItemInfo returns, so it stands in
  // the expected captions.
  EXPECT_EQ(Captions(bar)[2], "&Service");
  EXPECT_EQ(Captions(Items(bar)[2].sub), (std::vector<std::string>{"&Save color scheme", "&Load color scheme", "&UI colors"}));
}

TEST_F(MainMenuTest, HelpInitialisesOnceOpensTheProgramsFileAndReportsAMissingOne) {
  Open();
  TK418HelpSeam seam;
  seam.loadLibrary = [](const char* path) {
    gLoadedPath = path;
    // Gives a real module handle from a library present in every Windows process, so the test does
    // not depend on the help control being installed.
    return LoadLibraryA("kernel32.dll");
  };
  seam.findHtmlHelp = [](HMODULE) { return &FakeHelp; };
  SetHelpSeam(&seam);
  SetMessageBoxHook(RecordBox);
  gHelpCalls.clear();
  gBoxes.clear();
  gHelpShows = TRUE;
  Choose("Help");
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  EXPECT_EQ(gLoadedPath, std::string(system) + "\\hhctrl.ocx") << "from the system folder";
  const std::string file = std::string(GetProgramFolder().GetText()) + "\\Halvex.chm";
  EXPECT_EQ(gHelpCalls, (std::vector<std::string>{"28", "1 " + file + " owned"}));
  EXPECT_TRUE(gBoxes.empty());
  // From here on opening the file fails, which has to bring up the message.
  gHelpShows = FALSE;
  // F1 without modifiers runs Help too.
  int key = VK_F1;
  window->DoOnChildKeyDown(window->GetPanel(), &key, 0);
  // The three calls are 28, 1 and 1. Initialising again for the second request would have made
  // four.
  EXPECT_EQ(gHelpCalls.size(), 3u) << "initialised once";
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], std::string(TableText(115)) + " !");
  // The comparison above would hold for whatever text the table has; this one pins the wording
  // around the line break and shows that it arrives as a real CR LF.
  EXPECT_NE(gBoxes[0].find("missing.\r\nThere"), std::string::npos);
  gHelpCalls.clear();
  // Deleted here rather than in TearDown, while the local seam still exists and the calls the
  // destructor makes can be checked.
  delete window;
  window = nullptr;
  EXPECT_EQ(gHelpCalls, (std::vector<std::string>{"18 owned", "29 owned"})) << "closed and uninitialised at the end";
}

TEST_F(MainMenuTest, HelpWithoutTheLibraryDoesNothing) {
  Open();
  TK418HelpSeam seam;
  seam.loadLibrary = [](const char*) { return HMODULE(nullptr); };
  SetHelpSeam(&seam);
  gBoxes.clear();
  SetMessageBoxHook(RecordBox);
  Choose("Help");
  // The message is for a help file that does not open; a library that does not load is passed over
  // in silence.
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(window->GetData()->HelpModule, nullptr);
}

TEST_F(MainMenuTest, FactoryDefaultsDeleteTheKeyTreeClickRFFilterAndReturnTo32MHz) {
  // Values other than the defaults, so that the command has something to undo.
  StoreDword("Range50MHz", 1);
  StoreDword("UTC", 1);
  Open();
  ASSERT_TRUE(Checked("50 MHz"));
  ClearDoubleCalls();
  Choose("Restore factory defaults");
  EXPECT_TRUE(Checked("32 MHz"));
  EXPECT_TRUE(Checked("Local time"));
  EXPECT_EQ(window->GetData()->Range50MHz, 0);
  HKEY stored;
  // The key may be gone altogether or may have been made again without the value; both count as
  // deleted.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &stored) == ERROR_SUCCESS) {
    DWORD v, size = sizeof v;
    EXPECT_NE(RegQueryValueExA(stored, "Range50MHz", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS)
        << "the old values are gone";
    RegCloseKey(stored);
  }
  // In order: the settings read again (inversion first, the panel's
  // channels last), then the RF filter's click applying the preselectors,
  // then the 32 MHz range setting the wide-band stream up again.
  const std::vector<std::string> calls = DoubleCalls();
  // Index of the last call beginning with prefix, or -1 if there is none. The decrement in the
  // condition makes an unsigned index run down to 0 without wrapping: three calls are looked at as
  // 2, 1, 0.
  auto last = [&calls](const std::string& prefix) {
    for (size_t i = calls.size(); i-- > 0;)
      if (calls[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
  };
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "SetInverted");
  // If the call on the left was never made, its -1 cannot be greater, so a missing step fails here
  // as well as one out of order.
  EXPECT_GT(last("SetPreselectors"), last("SetDemodulatorMode"));
  EXPECT_GT(last("StartIF"), last("SetPreselectors"));
  EXPECT_EQ(calls.back(), "StartIF 50");
  EXPECT_FALSE(window->GetRFFilterButton()->IsDown()) << "the default: off";
}

namespace {

// A network client link that is up and counts the display offsets it
// sends, with the offset the state block held at each send.
class TOffsetLink : public TFakeClientLink {
public:
  explicit TOffsetLink(const TK418windowData* data) : data(data) {}
  // Reads the offset through the pointer at the moment of sending, which is what lets the test
  // tell a clear before the send from one after it.
  void SendDisplayOffset() override { sent.push_back(static_cast<int64_t>(data->DisplayOffset)); }
  const TK418windowData* data;
  std::vector<int64_t> sent;
};

}  // namespace

TEST_F(MainMenuTest, FactoryDefaultsOnANetworkClientSendTheClearedDisplayOffset) {
  Open();
  TK418windowData* data = window->GetData();
  // The window's own link is kept and put back at the end, because the local one is gone by the
  // time TearDown deletes the window.
  TK418NetClientLink* own = data->Client;
  TOffsetLink link(data);
  data->Client = &link;
  data->ClientLinkConnected = 1;
  // Not zero, so that a send ahead of the clearing would be recorded as 10000000.
  data->DisplayOffset = 10000000;
  data->SignalInverted = 1;
  Choose("Restore factory defaults");
  ASSERT_FALSE(link.sent.empty());
  EXPECT_EQ(link.sent.front(), 0) << "cleared before it is sent";
  EXPECT_EQ(data->DisplayOffset, 0u);
  EXPECT_EQ(data->SignalInverted, 0);
  data->ClientLinkConnected = 0;
  data->Client = own;
}

TEST_F(MainMenuTest, ShortcutKeysRunTheMenusTogglesAndHandTheOthersToThePanel) {
  Open();
  TK418windowData* data = window->GetData();
  data->ShortCutsEnabled = 1;
  ASSERT_TRUE(window->GetPowerButton()->IsDown());
  TmyInputSeam seam = {};
  seam.asyncKeyState = KeyState;
  SetInputSeam(&seam);
  struct Case {
    int modifiers, key;
    // The 6 is Shift (2) plus Ctrl (4) in gModifiers.
    const char* item;
  } cases[] = {{6, 'T', "Show waterfall timestamps"}, {6, 'D', "Show data rates"}, {6, 'M', "Show measurements"}};
  for (const Case& c : cases) {
    gModifiers = c.modifiers;
    // The handler takes the key by address, so it is given a copy and the table stays as it is.
    int key = c.key;
    window->DoOnChildKeyDown(window->GetPanel(), &key, 0);
    EXPECT_TRUE(Checked(c.item)) << c.item;
  }
  // "Set FM mode" (F) belongs to the receiver panel.
  gModifiers = 0;
  int key = 'F';
  window->DoOnChildKeyDown(window->GetPanel(), &key, 0);
  TK418Panel* panel = window->GetPanel();
  for (int i = 0; i < kPanelModeCount; ++i) {
    // The button is found by its mode code, the two arrays sharing one index, so the test does not
    // depend on where the FM button stands in the row.
    if (kPanelModeCodes[i] == 2) {
      EXPECT_TRUE(panel->ModeButtons[i]->IsDown());
    }
  }
}
