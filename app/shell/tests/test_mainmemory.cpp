// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main window's memories: "Memory.k4m" read at construction, rewritten
// by the receiver panel after every change and by the destructor, a refused
// file kept, a cut one set aside whole, the user told of both and of group
// names holding "/"; F2 to F12 recalling the memory that holds the key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "k418memory.h"
#include "keptfiles.h"
#include "mainUnit.h"
#include "memorywindow.h"
#include "messagepump.h"
#include "myfile.h"
#include "myinput.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  DWORD size = GetFileSize(file, nullptr), got = 0;
  bytes.resize(size);
  if (size) ReadFile(file, bytes.data(), size, &got, nullptr);
  CloseHandle(file);
  return bytes;
}

std::vector<std::string> gBoxes;
int RecordBox(HWND, const char* text, const char*, UINT) {
  gBoxes.push_back(text);
  return IDOK;
}

SHORT NoKeysDown(int) { return 0; }
SHORT ShiftDown(int key) { return key == VK_SHIFT ? SHORT(0x8000) : SHORT(0); }

class MainMemoryTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxmem", false, 3);
    LoadTextTable();
    folder = documents + "\\Quellant\\Halvex\\";
    CreateDirectoryA((documents + "\\Quellant").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    file = folder + "Memory.k4m";
  }
  void TearDown() override {
    SetInputSeam(nullptr);
    TK418WindowFixture::TearDown();
  }
  // A file of two memories, the second holding F5.
  void StoreTwoMemories() {
    TMemory memory;
    TMemoryItemData a = {}, b = {};
    SetMemoryText(a.callsign, 32, "first");
    a.frequency = 5000000;
    SetMemoryText(b.callsign, 32, "second");
    b.frequency = 7100000;
    b.hotKey = VK_F5;
    memory.AddItem(nullptr, &a, false);
    memory.AddItem(memory.CreateFolder(nullptr, "G", false), &b, false);
    ASSERT_TRUE(memory.Save(file.c_str()));
  }
  std::string folder, file;
};

TEST_F(MainMemoryTest, TheFileIsReadAtStartRewrittenOnEveryChangeAndAtExit) {
  StoreTwoMemories();
  TK418window* window = new TK418window(device);
  TMemory* memory = window->GetData()->Memory;
  ASSERT_NE(memory, nullptr);
  ASSERT_EQ(memory->GetRoot()->GetItemCount(), 1);
  EXPECT_EQ(memory->GetRoot()->GetItem(0)->GetCallsign(), "first");
  ASSERT_NE(memory->GetHotkeyItem(VK_F5), nullptr);

  TMemoryItemData c = {};
  SetMemoryText(c.callsign, 32, "third");
  memory->AddItem(nullptr, &c, true);
  TMemory onDisk;
  ASSERT_TRUE(onDisk.Load(file.c_str()));
  EXPECT_EQ(onDisk.GetRoot()->GetItemCount(), 2) << "the panel saved the change at once";

  // Without a notification (an import's items), only the exit save writes.
  memory->AddItem(nullptr, &c, false);
  delete window;
  ASSERT_TRUE(onDisk.Load(file.c_str()));
  EXPECT_EQ(onDisk.GetRoot()->GetItemCount(), 3);
}

TEST_F(MainMemoryTest, AFileTheStartRefusesIsNotOverwrittenByAnEmptyDatabase) {
  const std::string newer = std::string("\x91\xB2\x51\xE6\x03\x00\x01\x00", 8) + std::string(24, '\0');
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done;
  WriteFile(h, newer.data(), DWORD(newer.size()), &done, nullptr);
  CloseHandle(h);
  gBoxes.clear();
  SetMessageBoxHook(&RecordBox);
  TK418window* refusing = new TK418window(device);
  testpump::Pump();
  EXPECT_EQ(gBoxes, std::vector<std::string>{FileKeptText(file.c_str(), file.c_str()).GetText()})
      << "the user is told, the file kept where it is";
  delete refusing;
  SetMessageBoxHook(nullptr);
  const std::vector<uint8_t> after = FileBytes(file);
  EXPECT_EQ(std::string(after.begin(), after.end()), newer);

  // Once something is stored, the database is written.
  TK418window* window = new TK418window(device);
  TMemoryItemData d = {};
  window->GetData()->Memory->AddItem(nullptr, &d, false);
  delete window;
  TMemory onDisk;
  EXPECT_TRUE(onDisk.Load(file.c_str()));
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

TEST_F(MainMemoryTest, AFileCutByOneChangedByteIsSetAsideWholeAndTheUserIsTold) {
  // 54 memories in 16 groups: six in the root, three in each group.
  {
    TMemory memory;
    TMemoryItemData d = {};
    int n = 0;
    auto add = [&](TMemoryFolder* folder) {
      SetMemoryText(d.callsign, 32, ("M" + std::to_string(n)).c_str());
      d.frequency = 1000000u + 1000u * static_cast<unsigned>(n++);
      memory.AddItem(folder, &d, false);
    };
    for (int i = 0; i < 6; ++i) add(nullptr);
    for (int g = 0; g < 8; ++g) {
      TMemoryFolder* group = memory.CreateFolder(nullptr, ("Band " + std::to_string(g)).c_str(), false);
      TMemoryFolder* sub = memory.CreateFolder(group, "Stations", false);
      for (int i = 0; i < 3; ++i) add(group);
      for (int i = 0; i < 3; ++i) add(sub);
    }
    ASSERT_TRUE(memory.Save(file.c_str()));
  }
  const std::vector<uint8_t> good = FileBytes(file);
  ASSERT_EQ(WordAt(good, 24), 6u);
  ASSERT_EQ(WordAt(good, 28), 8u);
  struct Case {
    const char* name;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"the root's item count raised", 24, 7},   // the read runs past the end
      {"the root's group count lowered", 28, 2},  // six groups are left after the tree
  };
  const std::string aside = folder + "Memory (damaged).k4m";
  SetMessageBoxHook(&RecordBox);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    bytes[c.offset] = c.value;
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(h);
    gBoxes.clear();
    TK418window* window = new TK418window(device);
    testpump::Pump();
    EXPECT_EQ(gBoxes, std::vector<std::string>{FileKeptText(file.c_str(), aside.c_str()).GetText()}) << c.name;
    // A change, which the panel saves at once, and the exit save.
    TMemoryItemData e = {};
    window->GetData()->Memory->AddItem(nullptr, &e, true);
    delete window;
    EXPECT_EQ(FileBytes(aside), bytes) << c.name << ": the original bytes survive";
    TMemory onDisk;
    EXPECT_TRUE(onDisk.Load(file.c_str())) << c.name << ": what was read is the new file";
    DeleteFileA(aside.c_str());
  }
  SetMessageBoxHook(nullptr);
}

// A cut file that cannot be set aside (another program reads it without
// sharing its deletion) is kept as it is by every save of the run, the
// panel's after a change as well as the exit save; the first change it
// refuses tells the user that the memories are not saved.
TEST_F(MainMemoryTest, ACutFileThatCannotBeSetAsideIsKeptByEverySaveAndTheUserIsTold) {
  {
    TMemory memory;
    TMemoryItemData d = {};
    for (int g = 0; g < 4; ++g) {
      TMemoryFolder* group = memory.CreateFolder(nullptr, ("Band " + std::to_string(g)).c_str(), false);
      for (int i = 0; i < 3; ++i) memory.AddItem(group, &d, false);
    }
    ASSERT_TRUE(memory.Save(file.c_str()));
  }
  std::vector<uint8_t> bytes = FileBytes(file);
  bytes[28] = 2;  // the root's group count lowered: two groups are left after the tree
  {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(h);
  }
  for (bool changed : {true, false}) {
    const char* name = changed ? "changed" : "unchanged";
    HANDLE reader = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    gBoxes.clear();
    SetMessageBoxHook(&RecordBox);
    TK418window* window = new TK418window(device);
    CloseHandle(reader);  // the holder lets go once the start is past
    testpump::Pump();
    EXPECT_EQ(gBoxes, std::vector<std::string>{FileKeptText(file.c_str(), file.c_str()).GetText()}) << name;
    const std::string refused = "The memories could not be saved to the file:\r\n" + file;
    EXPECT_EQ(window->MemorySaveFailedText().GetText(), refused);
    if (changed) {
      TMemoryItemData e = {};
      window->GetData()->Memory->AddItem(nullptr, &e, true);
      window->GetData()->Memory->AddItem(nullptr, &e, true);
      testpump::Pump();
      EXPECT_EQ(FileBytes(file), bytes) << "the panel's save keeps it";
    }
    delete window;
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(FileBytes(file), bytes) << name << ": every byte kept";
    std::vector<std::string> told = {FileKeptText(file.c_str(), file.c_str()).GetText()};
    if (changed) told.push_back(refused);
    EXPECT_EQ(gBoxes, told) << name << ": once, at the first change";
  }
}

// Another instance of the program in the middle of its own save of the
// file: a change is saved without holding the window for the file's turn,
// reaches the file once the turn is free, and a save that then fails is
// told.
TEST_F(MainMemoryTest, AChangeWhileAnotherInstanceSavesTheFileReachesItOnceTheTurnIsFree) {
  StoreTwoMemories();
  TK418window* window = new TK418window(device);
  TMemory* memory = window->GetData()->Memory;
  gBoxes.clear();
  SetMessageBoxHook(&RecordBox);
  for (bool fails : {false, true}) {
    HANDLE holding = CreateEventA(nullptr, TRUE, FALSE, nullptr), release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
      TmyFileReplacement save{TmyString(file.c_str())};
      SetEvent(holding);
      WaitForSingleObject(release, INFINITE);
    });
    WaitForSingleObject(holding, INFINITE);
    TMemoryItemData c = {};
    SetMemoryText(c.callsign, 32, fails ? "lost" : "third");
    memory->AddItem(nullptr, &c, true);
    TMemory onDisk;
    ASSERT_TRUE(onDisk.Load(file.c_str()));
    EXPECT_EQ(onDisk.GetRoot()->GetItemCount(), fails ? 2 : 1) << "the turn is the other's";
    if (fails) SetFileWriteSeam([](HANDLE, const void*, DWORD, DWORD* written) -> BOOL {
        *written = 0;
        return FALSE;
      });
    SetEvent(release);
    other.join();
    CloseHandle(holding);
    CloseHandle(release);
    FinishQueuedSaves();
    SetFileWriteSeam(nullptr);
    ASSERT_TRUE(onDisk.Load(file.c_str()));
    EXPECT_EQ(onDisk.GetRoot()->GetItemCount(), 2) << (fails ? "the file as it was" : "the change reached the file");
    testpump::Pump();
    EXPECT_EQ(gBoxes, fails ? std::vector<std::string>{"The memories could not be saved to the file:\r\n" + file}
                            : std::vector<std::string>{})
        << fails;
  }
  delete window;
  SetMessageBoxHook(nullptr);
  TMemory onDisk;
  ASSERT_TRUE(onDisk.Load(file.c_str()));
  EXPECT_EQ(onDisk.GetRoot()->GetItemCount(), 3) << "the exit save wrote what failed";
}

TEST_F(MainMemoryTest, FunctionKeysRecallTheMemoryHoldingThem) {
  StoreTwoMemories();
  TK418window* window = new TK418window(device);
  TK418Panel* panel = window->GetPanel();
  ASSERT_NE(panel->GetActiveChannel(), nullptr);
  TmyInputSeam seam = {};
  seam.asyncKeyState = NoKeysDown;
  SetInputSeam(&seam);
  const uint64_t before = panel->GetActiveRXFrequency();
  ASSERT_NE(before, 7100000u);
  struct Case { int key; SHORT (*keys)(int); uint64_t expected; };
  const Case cases[] = {
      {VK_F6, NoKeysDown, before},   // no memory holds F6
      {VK_F5, ShiftDown, before},    // with a modifier key
      {VK_F5, NoKeysDown, 7100000},
  };
  for (const Case& c : cases) {
    seam.asyncKeyState = c.keys;
    SetInputSeam(&seam);
    int key = c.key;
    window->DoOnChildKeyDown(panel, &key, 0);
    EXPECT_EQ(panel->GetActiveRXFrequency(), c.expected) << c.key;
  }
  delete window;
}

TEST_F(MainMemoryTest, Message33OpensTheOneMemoryWindowWhichTheCloseTakesFirst) {
  StoreTwoMemories();
  TK418window* window = new TK418window(device);
  window->PostUserMessage(TK418window::kMemoryWindowMessage, 0, 0);
  testpump::Pump();
  TMemoryWindow* memoryWindow = window->GetMemoryWindow();
  ASSERT_NE(memoryWindow, nullptr);
  EXPECT_TRUE(IsWindowVisible(memoryWindow->GetHandle()));
  window->ShowMemoryWindow();
  EXPECT_EQ(window->GetMemoryWindow(), memoryWindow) << "at most one";

  // Its function keys recall through the receiver panel.
  int key = VK_F5;
  memoryWindow->DoOnChildKeyDown(memoryWindow->GetContent(), &key, 0);
  EXPECT_EQ(window->GetPanel()->GetActiveRXFrequency(), 7100000u);

  // The close request closes the memory window and asks again.
  const HWND memoryHandle = memoryWindow->GetHandle();
  EXPECT_EQ(SendMessageA(window->GetHandle(), WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window->GetHandle()));
  MSG msg;
  while (PeekMessageA(&msg, memoryHandle, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(window->GetMemoryWindow(), nullptr) << "forgotten on its destroy event";
  EXPECT_FALSE(IsWindow(memoryHandle));
  EXPECT_TRUE(PeekMessageA(&msg, window->GetHandle(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "the main window's next pass";
  delete window;
}

// A group name holding "/" (written by an older version) is read as it
// stands and its path named to the user, at the start and on a load from
// the menu, rather than split by the next CSV export without a word.
TEST_F(MainMemoryTest, GroupNamesHoldingASlashAreNamedToTheUserWhenRead) {
  {
    TMemory memory;
    TMemoryFolder* band = memory.CreateFolder(nullptr, "Band", false);
    memory.CreateFolder(band, "AM/FM", false);
    memory.CreateFolder(nullptr, "Plain", false);
    ASSERT_TRUE(memory.Save(file.c_str()));
  }
  const std::string told = std::string(kMemoryFolderSlashNotice) + "\r\n\"Memory/Band/AM/FM\"";
  SetMessageBoxHook(&RecordBox);
  gBoxes.clear();
  TK418window* window = new TK418window(device);
  testpump::Pump();
  EXPECT_EQ(gBoxes, std::vector<std::string>{told});
  TMemoryFolder* band = window->GetData()->Memory->GetRoot()->FindSubFolder("Band");
  ASSERT_NE(band, nullptr);
  ASSERT_EQ(band->GetFolderCount(), 1);
  EXPECT_EQ(band->GetFolder(0)->GetName(), "AM/FM") << "kept as it stands";

  gBoxes.clear();
  const std::string other = folder + "other.k4m";
  ASSERT_TRUE(window->GetData()->Memory->Save(other.c_str()));
  EXPECT_TRUE(window->LoadMemoriesFrom(other.c_str()));
  EXPECT_EQ(gBoxes, std::vector<std::string>{told});
  // Renamed, nothing is told any more.
  window->GetData()->Memory->RenameFolder(window->GetData()->Memory->GetRoot()->GetFolder(0)->GetFolder(0), "AM-FM");
  ASSERT_TRUE(window->GetData()->Memory->Save(other.c_str()));
  gBoxes.clear();
  EXPECT_TRUE(window->LoadMemoriesFrom(other.c_str()));
  EXPECT_TRUE(gBoxes.empty());
  DeleteFileA(other.c_str());
  delete window;
  SetMessageBoxHook(nullptr);
}

TEST_F(MainMemoryTest, SaveAndLoadChooseTheFormByTheExtension) {
  StoreTwoMemories();
  TK418window* window = new TK418window(device);
  TMemory* memory = window->GetData()->Memory;
  struct Case { const char* name; bool csv; };
  for (const Case& c : {Case{"out.CSV", true}, Case{"out.csv", true}, Case{"out.txt", false}, Case{"out.k4m", false}}) {
    const std::string path = folder + c.name;
    window->SaveMemoriesTo(path.c_str());
    const std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_GE(bytes.size(), 6u) << c.name;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6) == "Folder", c.csv) << c.name;
    DeleteFileA(path.c_str());
  }
  window->SaveMemoriesTo("");  // nothing

  window->ShowMemoryWindow();
  const std::string csv = folder + "in.csv";
  const std::string lines = "Folder,Callsign\r\nMemory/New,added\r\n";
  HANDLE h = CreateFileA(csv.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done;
  WriteFile(h, lines.data(), DWORD(lines.size()), &done, nullptr);
  CloseHandle(h);
  window->LoadMemoriesFrom(csv.c_str());
  TMemoryFolder* added = FindMemoryFolder(memory->GetRoot(), "Memory/New", true);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetItemCount(), 1);
  EXPECT_NE(window->GetMemoryWindow()->GetTree()->FindFolderNode(added), nullptr) << "the window shows it";
  DeleteFileA(csv.c_str());
  delete window;
}

}  // namespace
