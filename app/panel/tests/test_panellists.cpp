// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The memory page over the state block's database: the group list kept in
// step with every change, the item list following its group through a
// rename, a deletion and a load, a group tuning to its first memory, wrapping
// navigation, recall showing its item, "Store" and "Edit" through the item
// dialog; the memory search window near 0 Hz; the frequency-name label from
// the memories and the band table with its report to the host program; and
// the station grid from the user's schedule files.
#include <string>
#include <vector>

#include "appfolders.h"
#include "k418hostlink.h"
#include "mainclock.h"
#include "memoryitemedit.h"
#include "myapplication.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "mylabel.h"
#include "mystringgrid.h"
#include "panelfixture.h"

namespace {

std::string Columns(std::initializer_list<std::pair<int, std::string>> fields, int width) {
  std::string line(static_cast<size_t>(width), ' ');
  for (const auto& [column, text] : fields) line.replace(static_cast<size_t>(column), text.size(), text);
  return line;
}
// An HFCC record: frequency at 0, columns 113 and 117 shown.
std::string HFCC(const std::string& khz, const std::string& a, const std::string& b) {
  return Columns({{0, khz}, {56, "ENG"}, {113, a}, {117, b}}, 125) + "\n";
}
// An EiBi record: columns count from the frequency's first digit.
std::string EiBi(const std::string& khz, const std::string& a, const std::string& b) {
  return Columns({{0, khz}, {30, a}, {34, b}, {63, "E"}}, 67) + "\n";
}

void WriteFile(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD wrote = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
  CloseHandle(file);
}

// The item dialog's answer: a new callsign (empty: as it stands), then OK
// or Cancel; the titles it was opened with.
struct TDialogScript {
  bool ok = true;
  std::string callsign;
  std::vector<std::string> titles;
} gDialog;
void AnswerDialog(TmyComponent* dialog) {
  auto* edit = static_cast<TMemoryItemEditWindow*>(dialog);
  char title[64] = {};
  GetWindowTextA(edit->GetHandle(), title, sizeof title);
  gDialog.titles.push_back(title);
  if (!gDialog.callsign.empty()) edit->GetCallsign()->SetText(gDialog.callsign.c_str());
  if (gDialog.ok) edit->GetOkButton()->PerformClick();
  else edit->Cancel();
}

// The host program's window: the WM_COPYDATA records it was sent.
std::vector<std::pair<ULONG_PTR, std::string>> gCopies;
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    gCopies.emplace_back(copy->dwData, std::string(static_cast<const char*>(copy->lpData), copy->cbData));
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A window whose message names the frequency to the host, and the thread
// that sends it that message (waiting at most 5 s).
TK418Panel* gNamer = nullptr;
LRESULT CALLBACK NamerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    gNamer->SendNameToHost();
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
DWORD WINAPI SendFromThread(void* window) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(static_cast<HWND>(window), WM_APP, 0, 0, SMTO_NORMAL, 5000, &result);
  return 0;
}

class PanelListsTest : public TPanelSimFixture {
protected:
  void BeforeWindow() override {
    // A program folder whose Defs hold a band table of the test's own.
    program = documents + "\\program";
    CreateDirectoryA(program.c_str(), nullptr);
    CreateDirectoryA((program + "\\Defs").c_str(), nullptr);
    WriteFile(program + "\\Defs\\Bands.csv", "Start,End,Name\n0.1485,0.2835,LW\n9.4,9.9,31 m broadcast\n");
    SetProgramFolder(program.c_str());
    user = documents + "\\Quellant\\Halvex\\";
    CreateDirectoryA((documents + "\\Quellant").c_str(), nullptr);
    CreateDirectoryA(user.c_str(), nullptr);
    // Consecutive duplicates are one record; the same pair apart are two.
    WriteFile(user + "hfcc.txt", ";HFCC fixture\n" + HFCC("9494", "AAA", "B1") + HFCC("9495", "BBC", "ENG") +
                                     HFCC("9500", "RFI", "FRA") + HFCC("9500", "RFI", "FRA") + HFCC("9505", "VOA", "USA") +
                                     HFCC("9506", "DW", "GER") + std::string(130, ' ') + "\n");
    WriteFile(user + "eibi.txt",
              std::string("EiBi fixture\n") + std::string(77, '=') + "\nkHz:75 Time(UTC):93 Station:201\n" +
                  std::string(77, '=') + "\n\n" + EiBi("9500", "CHN", "China Radio") +
                  EiBi("9510", "ROU", "Radio Romania") + std::string(70, ' ') + "\n");
  }
  void SetUp() override {
    TPanelSimFixture::SetUp();
    // An earlier test's main window ended the application's loops.
    gApplication.ClearTerminated();
    memory = data->Memory;
    ASSERT_NE(memory, nullptr);
    SetMemoryDialogHook(&AnswerDialog);
    gDialog = TDialogScript();
    gCopies.clear();
    Place(9550000, 0, 6000);
  }
  void TearDown() override {
    SetMemoryDialogHook(nullptr);
    SetMainClockSeam(nullptr);
    if (host) DestroyWindow(host);
    gHostLink.hosted = false;
    gHostLink.hostWindow = nullptr;
    TPanelSimFixture::TearDown();
    for (const char* name : {"hfcc.txt", "eibi.txt"}) DeleteFileA((user + name).c_str());
    DeleteFileA((program + "\\Defs\\Bands.csv").c_str());
    RemoveDirectoryA((program + "\\Defs").c_str());
    RemoveDirectoryA(program.c_str());
  }
  TMemoryItem* Add(TMemoryFolder* folder, uint64_t hz, const char* callsign, const char* description = "") {
    TMemoryItemData d = {};
    d.frequency = hz;
    SetMemoryText(d.callsign, 32, callsign);
    SetMemoryText(d.description, 64, description);
    return memory->AddItem(folder, &d, true);
  }
  // Two groups below the root: three broadcast memories, one amateur one.
  void Fill() {
    broadcast = memory->CreateFolder(nullptr, "Broadcast", true);
    ham = memory->CreateFolder(nullptr, "Ham", true);
    Add(broadcast, 9500000, "BBC");
    Add(broadcast, 9600000, "", "Relay");
    Add(broadcast, 9700000, "");
    Add(ham, 7100000, "W1AW");
  }
  std::vector<std::string> Texts(Tmy_ComboBox* list) {
    std::vector<std::string> texts;
    for (unsigned i = 0; i < list->GetCount(); ++i) texts.push_back(list->GetItem(static_cast<int>(i)).GetText());
    return texts;
  }
  void Press(Tmy_Btn2* button) {
    button->SetDown(1, 0);
    button->PerformClick();
  }
  // Shows f in the frequency edit without tuning, then names it.
  std::string NameOf(uint64_t f) {
    panel->FrequencyEdit->SetValue(static_cast<int64_t>(f));
    panel->UpdateFrequencyInfo();
    return panel->FrequencyInfoLabel->GetText().GetText();
  }
  void Host() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "HxListsHost";
    RegisterClassA(&wc);
    host = CreateWindowExA(0, "HxListsHost", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    gHostLink.hosted = true;
    gHostLink.hostWindow = host;
  }

  TMemory* memory = nullptr;
  TMemoryFolder* broadcast = nullptr;
  TMemoryFolder* ham = nullptr;
  std::string user, program;
  HWND host = nullptr;
};

TEST_F(PanelListsTest, GroupsFollowTheDatabaseAndAGroupTunesToItsFirstMemory) {
  Fill();
  EXPECT_EQ(Texts(panel->MemoryGroupList), (std::vector<std::string>{"Memory", "Memory/Broadcast", "Memory/Ham"}));
  panel->MemoryGroupList->SetItemIndex(1);
  EXPECT_EQ(Texts(panel->MemoryItemList),
            (std::vector<std::string>{"BBC", "Relay", FrequencyToStr(9700000, true, -1).GetText()}))
      << "callsign, else description, else the frequency";
  EXPECT_EQ(panel->MemoryItemList->GetItemIndex(), 0);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9500000u);

  panel->SetFreq(9550000);
  panel->MemoryGroupList->SetItemIndex(1);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9550000u) << "the same group again does nothing";
  panel->MemoryItemList->SetItemIndex(2);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9700000u);

  // A change elsewhere lists the groups anew and keeps the one shown,
  // without tuning.
  panel->SetFreq(9550000);
  TMemoryFolder* utility = memory->CreateFolder(nullptr, "Utility", true);
  Add(utility, 4625000, "UVB");
  EXPECT_EQ(Texts(panel->MemoryGroupList).size(), 4u);
  EXPECT_STREQ(panel->MemoryGroupList->GetText().GetText(), "Memory/Broadcast");
  EXPECT_EQ(Texts(panel->MemoryItemList).size(), 3u);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9550000u);
  memory->DeleteFolder(broadcast);
  EXPECT_EQ(Texts(panel->MemoryGroupList), (std::vector<std::string>{"Memory", "Memory/Ham", "Memory/Utility"}));
  EXPECT_EQ(panel->MemoryGroupList->GetItemIndex(), -1) << "the group shown is gone";
}

// The item list follows the group it shows: a renamed group keeps its
// entries under its new path, a deleted one empties both lists, and no
// entry ever recalls a memory of another group (the root's, say).
TEST_F(PanelListsTest, TheItemListFollowsItsGroupThroughRenameAndDelete) {
  Fill();
  Add(nullptr, 15000000, "RootA");
  panel->MemoryGroupList->SetItemIndex(2);  // Memory/Ham
  ASSERT_EQ(Texts(panel->MemoryItemList), (std::vector<std::string>{"W1AW"}));
  panel->SetFreq(9550000);

  ASSERT_TRUE(memory->RenameFolder(ham, "Amateur"));
  EXPECT_STREQ(panel->MemoryGroupList->GetText().GetText(), "Memory/Amateur");
  EXPECT_EQ(Texts(panel->MemoryItemList), (std::vector<std::string>{"W1AW"}));
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9550000u) << "a rename tunes nothing";
  panel->MemoryItemNextButton->PerformClick();
  EXPECT_EQ(panel->GetActiveRXFrequency(), 7100000u) << "the renamed group's own memory";

  panel->SetFreq(9550000);
  memory->DeleteFolder(ham);
  EXPECT_EQ(panel->MemoryGroupList->GetItemIndex(), -1);
  EXPECT_TRUE(Texts(panel->MemoryItemList).empty()) << "no entry of the deleted group is left";
  panel->MemoryItemNextButton->PerformClick();
  panel->MemoryItemList->SetItemIndex(0);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9550000u) << "nothing recalled, the root's memory least of all";
}

// A file read in is a tree of its own: the group shown is found again by
// its path, not by an id that names another group there.
TEST_F(PanelListsTest, AfterALoadTheGroupShownIsFoundAgainByItsPath) {
  Fill();
  panel->MemoryGroupList->SetItemIndex(2);  // Memory/Ham
  const uint32_t hamId = ham->GetId();
  const std::string file = user + "other.k4m";
  {
    TMemory other;
    TMemoryFolder* first = other.CreateFolder(nullptr, "Zulu", false);
    TMemoryFolder* second = other.CreateFolder(nullptr, "Other", false);
    ASSERT_TRUE(first->GetId() == hamId || second->GetId() == hamId);
    TMemoryItemData d = {};
    d.frequency = 7050000;
    SetMemoryText(d.callsign, 32, "K1");
    other.AddItem(other.CreateFolder(nullptr, "Ham", false), &d, false);
    ASSERT_TRUE(other.Save(file.c_str()));
  }
  ASSERT_TRUE(memory->Load(file.c_str()));
  EXPECT_STREQ(panel->MemoryGroupList->GetText().GetText(), "Memory/Ham");
  EXPECT_EQ(Texts(panel->MemoryItemList), (std::vector<std::string>{"K1"}));
  DeleteFileA(file.c_str());
}

// A group whose name holds the path separator (a file of an older version
// may bring one) is still its own group in the lists.
TEST_F(PanelListsTest, AGroupNameHoldingASlashIsListedAndRecalledAsItself) {
  Add(nullptr, 15000000, "RootA");
  TMemoryFolder* amfm = memory->CreateFolder(nullptr, "AM/FM", true);
  Add(amfm, 9810000, "FM1");
  ASSERT_EQ(Texts(panel->MemoryGroupList), (std::vector<std::string>{"Memory", "Memory/AM/FM"}));
  panel->MemoryGroupList->SetItemIndex(0);
  ASSERT_EQ(panel->GetActiveRXFrequency(), 15000000u);
  panel->MemoryGroupNextButton->PerformClick();
  EXPECT_EQ(Texts(panel->MemoryItemList), (std::vector<std::string>{"FM1"}));
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9810000u);
  // A change elsewhere keeps it shown.
  memory->CreateFolder(nullptr, "Zulu", true);
  EXPECT_STREQ(panel->MemoryGroupList->GetText().GetText(), "Memory/AM/FM");
  EXPECT_EQ(Texts(panel->MemoryItemList), (std::vector<std::string>{"FM1"}));
}

TEST_F(PanelListsTest, NavigationWrapsAtBothEndsOfBothLists) {
  Fill();
  panel->MemoryGroupList->SetItemIndex(1);
  struct Case {
    Tmy_Btn2* button;
    Tmy_ComboBox* list;
    int from, to;
  } cases[] = {
      {panel->MemoryItemPrevButton, panel->MemoryItemList, 0, 2},
      {panel->MemoryItemNextButton, panel->MemoryItemList, 2, 0},
      {panel->MemoryItemNextButton, panel->MemoryItemList, 0, 1},
      {panel->MemoryItemPrevButton, panel->MemoryItemList, 1, 0},
      {panel->MemoryGroupNextButton, panel->MemoryGroupList, 1, 2},
      {panel->MemoryGroupNextButton, panel->MemoryGroupList, 2, 0},
      {panel->MemoryGroupPrevButton, panel->MemoryGroupList, 0, 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.list->GetItemIndex(), c.from);
    c.button->PerformClick();
    EXPECT_EQ(c.list->GetItemIndex(), c.to) << c.from;
  }
  EXPECT_EQ(panel->GetActiveRXFrequency(), 7100000u) << "moving to a group tunes to its first memory";
}

TEST_F(PanelListsTest, ARecalledMemoryShowsItsGroupAndItem) {
  Fill();
  panel->TuneToMemoryItem(broadcast->GetItem(1));
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9600000u);
  EXPECT_STREQ(panel->MemoryGroupList->GetText().GetText(), "Memory/Broadcast");
  EXPECT_EQ(panel->MemoryItemList->GetItemIndex(), 1);
  panel->TuneToMemoryItem(nullptr);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9600000u);
}

TEST_F(PanelListsTest, TheMemorySearchWindowHasBothEdgesAndNoWrapNearZero) {
  TMemoryItem* low = Add(nullptr, 2000, "LOW");
  ham = memory->CreateFolder(nullptr, "Ham", true);
  TMemoryItem* mid = Add(ham, 9500000, "MID");
  struct Case {
    uint64_t f;
    unsigned width;
    TMemoryFolder* folder;
    TMemoryItem* found;
  } cases[] = {
      {0, 10000, nullptr, low},       {7000, 10000, nullptr, low},    {7001, 10000, nullptr, nullptr},
      {9495000, 10000, nullptr, mid}, {9505000, 10000, nullptr, mid}, {9494999, 10000, nullptr, nullptr},
      {9505001, 10000, nullptr, nullptr}, {9500000, 0, nullptr, mid}, {9500001, 0, nullptr, nullptr},
      {2000, 10000, ham, nullptr},    {9500000, 10000, ham, mid},
  };
  for (const Case& c : cases)
    EXPECT_EQ(panel->FindMemoryItemAt(c.f, c.folder, c.width), c.found) << c.f << " width " << c.width;
}

TEST_F(PanelListsTest, TheFrequencyIsNamedAfterAMemoryElseItsBandAndReportedToTheHost) {
  const TmyTypeList<Band>& bands = panel->GetBands();
  ASSERT_EQ(bands.GetCount(), 2);
  const Band& first = *bands.Get(0);
  ASSERT_GT(bands.Get(1)->start, first.end + 1);
  Fill();
  data->MemorySearchRange = 5000;
  struct Case {
    uint64_t f;
    const char* name;
  } cases[] = {
      {first.start, first.name.GetText()}, {first.end, first.name.GetText()}, {first.end + 1, ""},
      {9504000, "BBC"}, {9605000, "Relay"}, {9505001, "31 m broadcast"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameOf(c.f), c.name) << c.f;

  // Tuning by the knob names the new frequency on the next slow tick.
  panel->SetFreq(9505000);
  Pump();
  panel->DoOnTimer(panel->GetSlowTimer());
  EXPECT_STREQ(panel->FrequencyInfoLabel->GetText().GetText(), "BBC") << "the window's upper edge";
  panel->StepFrequency(true);
  Pump();
  ASSERT_GT(panel->FrequencyEdit->GetValue(), 9505000);
  panel->DoOnTimer(panel->GetSlowTimer());
  EXPECT_STREQ(panel->FrequencyInfoLabel->GetText().GetText(), "31 m broadcast");

  // The item list shows the memory on the frequency.
  panel->MemoryGroupList->SetItemIndex(2);
  EXPECT_EQ(NameOf(9600000), "Relay");
  EXPECT_STREQ(panel->MemoryGroupList->GetText().GetText(), "Memory/Broadcast") << "found in another group";
  EXPECT_EQ(panel->MemoryItemList->GetItemIndex(), 1);
  NameOf(9650000);
  EXPECT_EQ(panel->MemoryItemList->GetItemIndex(), -1);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 7100000u) << "naming tunes nothing: the group chosen tuned once";

  // The host hears each name, without a terminating zero.
  NameOf(9504000);
  EXPECT_TRUE(gCopies.empty()) << "not hosted";
  Host();
  NameOf(first.start);
  ASSERT_EQ(gCopies.size(), 1u);
  EXPECT_EQ(gCopies[0].first, 1031u);
  EXPECT_EQ(gCopies[0].second, first.name.GetText());
}

TEST_F(PanelListsTest, InsideASentMessageTheNameWaitsForTheHostReportTimer) {
  Host();
  NameOf(9504000);
  gCopies.clear();
  // A message another thread sends: the report inside it is put off.
  gNamer = panel;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &NamerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "HxListsSender";
  RegisterClassA(&wc);
  HWND receiver = CreateWindowExA(0, "HxListsSender", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &SendFromThread, receiver, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, 5000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) Pump();
  CloseHandle(thread);
  DestroyWindow(receiver);
  EXPECT_TRUE(gCopies.empty()) << "not while the sender waits";
  const int timer = panel->GetHostReportTimer();
  ASSERT_NE(timer, -1);
  panel->DoOnTimer(timer);
  EXPECT_EQ(panel->GetHostReportTimer(), -1);
  ASSERT_EQ(gCopies.size(), 1u);
  EXPECT_EQ(gCopies[0].first, 1031u);
}

DWORD gTick = 1000;
DWORD Tick() { return gTick; }

TEST_F(PanelListsTest, TheHostHearsTheShownLevelAndTheSquelch) {
  TK418ClockSeam seam = {};
  seam.tickCount = &Tick;
  SetMainClockSeam(&seam);
  device->StopDDC1();
  Pump();
  TK418virtDemod* channel = panel->GetDemod(-1);
  auto report = [&](DWORD tick, float level, int closed) {
    gTick = tick;
    channel->GetResults()->RMSLevel = channel->GetResults()->PeakLevel = level;
    channel->GetResults()->SquelchClosed = closed;
    panel->UpdateLevelReadouts();
    std::vector<std::pair<WPARAM, LPARAM>> found;
    MSG msg;
    while (host && PeekMessageA(&msg, host, 1030, 1030, PM_REMOVE)) found.emplace_back(msg.wParam, msg.lParam);
    return found;
  };
  panel->SetSMeterLevel(-73.0f);
  report(2000, -73.0f, 0);
  Host();
  const auto first = report(2100, -73.0f, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(panel->GetSMeterLevel(), -73.0f, 0.01f);
  EXPECT_EQ(static_cast<int>(first[0].first), static_cast<int>(panel->GetSMeterLevel() * 100.0f))
      << "hundredths of the shown level";
  EXPECT_EQ(first[0].second, 1);
  EXPECT_TRUE(report(2110, -50.0f, 0).empty()) << "within 20 ms of the last";
  const auto next = report(2130, -50.0f, 0);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(static_cast<int>(next[0].first), static_cast<int>(panel->GetSMeterLevel() * 100.0f));
  EXPECT_EQ(next[0].second, 0);
}

TEST_F(PanelListsTest, TheStationGridListsTheSchedulesNearTheFrequency) {
  data->TextDB_SearchRange = 5000;
  panel->FrequencyEdit->SetValue(9500000);
  Press(panel->HFCCButton);
  EXPECT_FALSE(panel->StationGrid->IsHidden());
  EXPECT_TRUE(panel->MemoryGroupList->IsHidden());
  EXPECT_FALSE(panel->StoreButton->IsEnabled());
  ASSERT_EQ(panel->GetStationRows().GetCount(), 3) << "9495, 9500 once, 9505; not 9494 or 9506";
  EXPECT_EQ(panel->StationGrid->GetRowCount(), 4u) << "at least four rows";
  auto cell = [&](int row, int col) {
    TmyGridCellInfo info = {};
    info.row = row;
    info.col = col;
    panel->GetStationCell(panel->StationGrid, &info);
    return std::string(info.text.GetText());
  };
  EXPECT_EQ(cell(0, 0), "9495");
  EXPECT_EQ(cell(0, 1), "BBC");
  EXPECT_EQ(cell(0, 2), "ENG");
  EXPECT_EQ(cell(2, 1), "VOA");
  EXPECT_EQ(cell(3, 0), "") << "a row past the records";

  Press(panel->EiBiButton);
  ASSERT_EQ(panel->GetStationRows().GetCount(), 1);
  EXPECT_EQ(cell(0, 2), "China Radio");
  panel->FrequencyEdit->SetValue(9508000);
  panel->UpdateFrequencyInfo();
  ASSERT_EQ(panel->GetStationRows().GetCount(), 1);
  EXPECT_EQ(cell(0, 1), "ROU");

  // A double click on a row tunes to its station.
  panel->StationGrid->SelectRow(0);
  panel->StationGrid->DoOnDblClick(5, 5);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9510000u);

  Press(panel->UserListButton);
  EXPECT_TRUE(panel->StationGrid->IsHidden());
  EXPECT_FALSE(panel->MemoryGroupList->IsHidden());
  EXPECT_TRUE(panel->StoreButton->IsEnabled());
}

TEST_F(PanelListsTest, StoreAndEditGoThroughTheItemDialog) {
  Fill();
  panel->MemoryGroupList->SetItemIndex(2);  // Ham, tuned to 7.1 MHz
  panel->SetFreq(7150000);
  gDialog.callsign = "NEW";
  panel->StoreButton->PerformClick();
  ASSERT_EQ(gDialog.titles.size(), 1u);
  ASSERT_EQ(ham->GetItemCount(), 2);
  EXPECT_EQ(ham->GetItem(1)->Data.frequency, 7150000u);
  EXPECT_STREQ(ham->GetItem(1)->GetCallsign().GetText(), "NEW");
  EXPECT_EQ(Texts(panel->MemoryItemList).size(), 2u) << "the list follows the change";

  gDialog.ok = false;
  panel->StoreButton->PerformClick();
  EXPECT_EQ(ham->GetItemCount(), 2) << "cancelled";

  gDialog.ok = true;
  gDialog.callsign = "EDITED";
  panel->MemoryItemList->SetItemIndex(0);
  panel->EditMemoryButton->PerformClick();
  EXPECT_STREQ(ham->GetItem(0)->GetCallsign().GetText(), "EDITED");
  EXPECT_EQ(ham->GetItem(0)->Data.frequency, 7100000u);
  ASSERT_EQ(gDialog.titles.size(), 3u);
  EXPECT_EQ(gDialog.titles[0], "Store frequency");
  EXPECT_EQ(gDialog.titles[2], "Edit frequency");

  // A group text naming no folder: Store into the root, Edit nothing.
  panel->MemoryGroupList->SetItemIndex(-1);
  panel->MemoryGroupList->SetText("Gone");
  gDialog.callsign = "ROOT";
  panel->StoreButton->PerformClick();
  ASSERT_EQ(memory->GetRoot()->GetItemCount(), 1);
  EXPECT_STREQ(memory->GetRoot()->GetItem(0)->GetCallsign().GetText(), "ROOT");
  gDialog.titles.clear();
  panel->EditMemoryButton->PerformClick();
  EXPECT_TRUE(gDialog.titles.empty());
}

}  // namespace
