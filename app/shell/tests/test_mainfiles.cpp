// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The File, Scheduler and Networking menus' file commands on the scripted
// receiver, answered through the file-dialog, folder and message-box hooks:
// each dialog's title, filter, extension and flags, the memory export's
// exact bytes, the refused memory file that leaves database and file alone,
// the task file appended to the tasks, the two recording folders and the
// wide-band pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "k418memory.h"
#include "k418schedulerevent.h"
#include "mainUnit.h"
#include "mainmenu.h"
#include "myfile.h"
#include "mystyles.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// Binary mode keeps the "\r\n" pairs as they are on disk, so exact text and size comparisons hold.
// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One file dialog as the program asked for it. The texts are copied into strings of its own, so
// the checks do not depend on the caller's record once the hook has returned.
struct TDialog {
  std::string title, filter, extension;
  DWORD flags = 0;
  bool saving = false;
};
// The hooks are plain function pointers without a context argument, so they log into globals.
// SetUp empties the logs, otherwise the counts of one test would run on into the next.
std::vector<TDialog> gDialogs;
std::string gChosen;
// Plays the user in both the open and the save dialog. The request is logged first, so a cancelled
// dialog is on record too. An empty gChosen means cancel: FALSE is returned and lpstrFile stays
// untouched.
BOOL AnswerFileDialog(OPENFILENAMEA* record, bool saving) {
  // The filter is a run of null-terminated strings closed by an empty one, so strlen on the whole
  // would stop after the first. The walk hops from string to string and ends on the closing null,
  // which is left out of the copied length.
  const char* end = record->lpstrFilter;
  while (*end) end += std::strlen(end) + 1;
  gDialogs.push_back({record->lpstrTitle ? record->lpstrTitle : "",
                      std::string(record->lpstrFilter, size_t(end - record->lpstrFilter)),
                      record->lpstrDefExt ? record->lpstrDefExt : "", record->Flags, saving});
  if (gChosen.empty()) return FALSE;
  std::strcpy(record->lpstrFile, gChosen.c_str());
  return TRUE;
}

struct TFolderCall {
  std::string initial, title;
  unsigned flags;
};
std::vector<TFolderCall> gFolders;
std::string gFolderAnswer;
// Logs the starting folder, title and flags, then returns gFolderAnswer, where an empty text
// stands for a cancelled choice. SetUp does not clear gFolderAnswer, so a test has to set it
// before running a folder command.
TmyString AnswerFolder(HWND, TmyString initial, unsigned flags, TmyString title) {
  gFolders.push_back({initial.GetText(), title.GetText(), flags});
  return gFolderAnswer.c_str();
}

std::vector<std::string> gBoxes;
// Keeps the text and answers OK at once, because a real modal box would hold up the test until
// somebody closed it.
int RecordBox(HWND, const char* text, const char*, UINT) {
  gBoxes.push_back(text);
  return IDOK;
}

class FileCommandTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxfiles", false);
    StartWithoutChannels();
    // The three hooks are in place before the window exists, so no command of the window can open
    // a real dialog.
    SetFileDialogHook(&AnswerFileDialog);
    SetBrowseFolderHook(&AnswerFolder);
    SetMessageBoxHook(&RecordBox);
    gDialogs.clear();
    gFolders.clear();
    gBoxes.clear();
    gChosen.clear();
    window = new TK418window(device);
    memory = window->GetData()->Memory;
  }
  void TearDown() override {
    // The window goes first, while the hooks still answer for it, and the base fixture is taken
    // down last. Deleting a listed file that was never made just fails, and the result is ignored.
    delete window;
    for (const std::string& f : files) DeleteFileA(f.c_str());
    SetFileDialogHook(nullptr);
    SetBrowseFolderHook(nullptr);
    SetMessageBoxHook(nullptr);
    TK418WindowFixture::TearDown();
  }
  // Creates nothing: it builds a path in the documents folder and lists it for deletion in
  // TearDown. It returns a copy, so the name stays valid when the list grows later.
  std::string File(const std::string& name) {
    files.push_back(documents + "\\" + name);
    return files.back();
  }
  // Chooses path in the next dialog and runs the command.
  void Run(TK418MenuCommand command, const std::string& path) {
    // The answer has to be set before the command runs, since the hook reads it during the
    // command. An empty path makes this a cancelled dialog.
    gChosen = path;
    window->RunMenuCommand(command);
  }
  // Sets just the mode and bandwidth flags. The squelch and filter columns of the export therefore
  // stay empty until a test adds those flags with UpdateItem, while a bandwidth of 0 still counts
  // as given and is written as "0kHz".
  TMemoryItem* Add(TMemoryFolder* folder, const char* callsign, uint64_t hz, uint32_t mode, uint32_t bandwidth) {
    TMemoryItemData d = {};
    SetMemoryText(d.callsign, 32, callsign);
    d.frequency = hz;
    d.mode = mode;
    d.bandwidth = bandwidth;
    d.flags = kMemoryHasMode | kMemoryHasBandwidth;
    return memory->AddItem(folder, &d, false);
  }

  TK418window* window = nullptr;
  // Borrowed from the window's data and gone once the window is deleted.
  TMemory* memory = nullptr;
  std::vector<std::string> files;
};

}  // namespace

TEST_F(FileCommandTest, TheMemoryExportWritesTheHeaderAndOneQuotedLinePerMemory) {
  // The upper-case extension still has to select the CSV form, so the check of the header below
  // also covers the comparison ignoring case.
  const std::string csv = File("empty.CSV");
  Run(kMenuSaveMemories, csv);
  ASSERT_EQ(gDialogs.size(), 1u);
  EXPECT_EQ(gDialogs[0].title, "Save Memories");
  // The explicit length is needed because the literal has nulls inside: a plain conversion would
  // stop after "Memories". The four strings with their nulls take 9 + 6 + 11 + 6 = 32 characters.
  EXPECT_EQ(gDialogs[0].filter, std::string("Memories\0*.k4m\0CSV export\0*.csv\0", 32));
  EXPECT_EQ(gDialogs[0].extension, "k4m");
  EXPECT_EQ(gDialogs[0].flags, 0x800Cu);
  EXPECT_TRUE(gDialogs[0].saving);
  const std::string header =
      "Folder,Callsign,Description,Frequency,Mode,Bandwidth,Level squelch,Noise squelch,voice squelch,"
      "Audio filter low, Audio filter high, Audio filter de-emphasis\r\n";
  EXPECT_EQ(ReadText(csv), header) << "an empty database: the header alone";

  TMemoryItem* quoted = Add(nullptr, "Say \"hi\"", 14200000, 5, 2400);
  // UpdateItem takes a whole record, so the test edits a copy of the current one and adds flags
  // with |=. A plain assignment would drop the mode and bandwidth flags, which the expected line
  // still needs.
  TMemoryItemData d = quoted->Data;
  SetMemoryText(d.description, 64, "net, evenings");
  d.flags |= kMemoryHasFilter;
  d.audioFilterOn = 1;
  d.audioFilterLow = 300;
  d.audioFilterHigh = 2700;
  // The value counts tenths: 75 is exported as "7.5". The filter edges are in hertz and exported
  // in kHz, 300 as "0.3kHz".
  d.deEmphasis = 75;
  memory->UpdateItem(quoted, &d);
  TMemoryFolder* sub = memory->CreateFolder(nullptr, "Sub", false);
  TMemoryItem* squelched = Add(sub, "", 7000000, 1, 0);
  d = squelched->Data;
  d.flags |= kMemoryHasSquelch;
  d.squelchFlags = 0x0F;
  d.levelSquelch = -90;
  d.noiseSquelch = 20;
  d.voiceSquelch = 30;
  memory->UpdateItem(squelched, &d);
  Add(sub, "NOSQ", 9500000, 2, 12500);

  // The same file is written a second time and must then hold one header and three lines, so an
  // export replaces the old contents. The expected text also fixes the order, the root's memory
  // before those of "Sub", and the doubling of quotes inside a quoted field.
  Run(kMenuSaveMemories, csv);
  EXPECT_EQ(ReadText(csv), header +
                               "\"Memory\",\"Say \"\"hi\"\"\",\"net, evenings\",\"14.2MHz\",\"USB\",\"2.4kHz\",\"\",\"\",\"\","
                               "\"0.3kHz\",\"2.7kHz\",\"7.5\"\r\n"
                               "\"Memory/Sub\",\"\",\"\",\"7MHz\",\"AM\",\"0kHz\",\"-90\",\"20\",\"30\",\"\",\"\",\"\"\r\n"
                               "\"Memory/Sub\",\"NOSQ\",\"\",\"9.5MHz\",\"FMN\",\"12.5kHz\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");

  // Any other extension gets the database's own format.
  const std::string text = File("memories.txt");
  Run(kMenuSaveMemories, text);
  // Loading into a separate database shows that the file can be read back without the window's own
  // data hiding a fault. The count is 1 because the root's own items are counted, not the two in
  // "Sub".
  TMemory copy;
  EXPECT_TRUE(copy.Load(text.c_str()));
  EXPECT_EQ(copy.GetRoot()->GetItemCount(), 1);
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(FileCommandTest, ARefusedMemoryFileLeavesDatabaseAndFileAndSaysSo) {
  Add(nullptr, "KEEP", 6000000, 1, 9000);
  const std::string bad = File("bad.k4m");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the command reads it.
  std::ofstream(bad, std::ios::binary) << "not a memory file at all";
  Run(kMenuLoadMemories, bad);
  ASSERT_EQ(gDialogs.size(), 1u);
  EXPECT_EQ(gDialogs[0].title, "Load Memories");
  EXPECT_EQ(gDialogs[0].filter, std::string("Memories\0*.k4m\0CSV import\0*.csv\0", 32));
  EXPECT_EQ(gDialogs[0].flags, 0x100Cu);
  EXPECT_FALSE(gDialogs[0].saving);
  EXPECT_EQ(gBoxes, std::vector<std::string>{"Loading memories failed."});
  ASSERT_EQ(memory->GetRoot()->GetItemCount(), 1);
  EXPECT_EQ(memory->GetRoot()->GetItem(0)->GetCallsign(), TmyString("KEEP"));
  EXPECT_EQ(ReadText(bad), "not a memory file at all");

  // A good file replaces the database, a CSV file adds to it.
  const std::string good = File("good.k4m");
  TMemory other;
  TMemoryItemData d = {};
  d.frequency = 1000000;
  // The same record is added twice and both copies count, which gives this database two memories.
  other.AddItem(nullptr, &d, false);
  other.AddItem(nullptr, &d, false);
  ASSERT_TRUE(other.Save(good.c_str()));
  // The two loaded memories take the place of "KEEP", so the count is 2 and not 3. The CSV import
  // further down adds its two to them, which makes 4.
  Run(kMenuLoadMemories, good);
  EXPECT_EQ(memory->GetRoot()->GetItemCount(), 2);
  const std::string csv = File("add.csv");
  ASSERT_TRUE(ExportMemoryCSVFile(&other, csv.c_str()));
  Run(kMenuLoadMemories, csv);
  EXPECT_EQ(memory->GetRoot()->GetItemCount(), 4);
  // Still the one box of the refused file: a load that works shows no message.
  EXPECT_EQ(gBoxes.size(), 1u);

  // Saving where no file can be made, in either form.
  for (const char* name : {"\\none\\m.k4m", "\\none\\m.csv"}) {
    // The folder "none" does not exist below the documents folder, so the file cannot be created.
    gBoxes.clear();
    Run(kMenuSaveMemories, documents + name);
    EXPECT_EQ(gBoxes, std::vector<std::string>{"Saving memories failed."}) << name;
  }
  gBoxes.clear();
  Run(kMenuLoadMemories, "");  // cancelled
  Run(kMenuSaveMemories, "");
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(memory->GetRoot()->GetItemCount(), 4);
}

TEST_F(FileCommandTest, TaskFilesAreAppendedAndAFileThatCannotBeMadeIsReported) {
  TK418SchedulerList& tasks = window->GetData()->Tasks;
  auto* task = new TK418SchedulerEvent();
  std::memset(task, 0, sizeof *task);
  task->startDate = 1234;
  tasks.Insert(task, ~0u);
  const std::string path = File("tasks.k4s");
  // Listed for deletion as well, although no check here looks at it.
  files.push_back(path + ".new");
  Run(kMenuSaveTasks, path);
  ASSERT_EQ(gDialogs.size(), 1u);
  EXPECT_EQ(gDialogs[0].title, "Save Scheduler");
  EXPECT_EQ(gDialogs[0].filter, std::string("Scheduler\0*.k4s\0", 16));
  EXPECT_EQ(gDialogs[0].extension, "k4s");
  EXPECT_EQ(gDialogs[0].flags, 0x800Cu);
  // One task makes a file of exactly 700 bytes, so a change of the stored layout shows up here.
  EXPECT_EQ(ReadText(path).size(), 700u);
  Run(kMenuLoadTasks, path);
  ASSERT_EQ(gDialogs.size(), 2u);
  EXPECT_EQ(gDialogs[1].title, "Load scheduler");
  EXPECT_EQ(gDialogs[1].flags, 0x100Cu);
  // The file holds the one task that is still listed, so loading it gives 1 + 1 = 2 entries, and
  // the second carries the saved start date.
  ASSERT_EQ(tasks.GetCount(), 2) << "appended to the task already listed";
  EXPECT_EQ(tasks.Get(1)->startDate, 1234u);
  EXPECT_TRUE(gBoxes.empty());
  Run(kMenuSaveTasks, documents + "\\none\\tasks.k4s");
  EXPECT_EQ(gBoxes, std::vector<std::string>{"Unable to save the scheduler."}) << "text 91";
}

TEST_F(FileCommandTest, TheRecordingFolderGetsABackslashTheServersFolderStaysAsChosen) {
  // The rows build on each other: a row starts at the folder kept by an earlier row for the same
  // command. The two cancelled rows at the end therefore expect the folders of rows two and four,
  // and reordering the table breaks it.
  struct Case {
    TK418MenuCommand command;
    const char* chosen;
    const char* kept;
  } cases[] = {
      {kMenuRecordingFolder, "D:\\Rec", "D:\\Rec\\"},
      {kMenuRecordingFolder, "D:\\Rec2\\", "D:\\Rec2\\"},
      {kMenuServerFolder, "E:\\srv", "E:\\srv"},
      {kMenuServerFolder, "E:\\srv2\\", "E:\\srv2\\"},
      {kMenuRecordingFolder, "", "D:\\Rec2\\"},  // cancelled
      {kMenuServerFolder, "", "E:\\srv2\\"},
  };
  TK418windowData* data = window->GetData();
  for (const Case& c : cases) {
    // Copied as text before the command runs, because the command may replace the member it is
    // read from.
    const std::string before =
        (c.command == kMenuRecordingFolder ? data->SchedulerDirectory : data->ServerRecDir).GetText();
    gFolderAnswer = c.chosen;
    window->RunMenuCommand(c.command);
    ASSERT_FALSE(gFolders.empty());
    EXPECT_EQ(gFolders.back().initial, before) << "starts at the current folder";
    EXPECT_EQ(gFolders.back().title, "");
    EXPECT_EQ(gFolders.back().flags, 0x41u);
    const TmyString& now = c.command == kMenuRecordingFolder ? data->SchedulerDirectory : data->ServerRecDir;
    EXPECT_STREQ(now.GetText(), c.kept) << c.chosen;
  }
  EXPECT_EQ(gFolders.size(), 6u);
}

TEST_F(FileCommandTest, TheSixPicturesAreSavedThroughTheFileDialog) {
  for (TK418MenuCommand command : {kMenuSaveWideSpectrum, kMenuSaveWideWaterfall, kMenuSaveDDCSpectrum,
                                   kMenuSaveDDCWaterfall, kMenuSaveDemodSpectrum, kMenuSaveAudioSpectrum}) {
    // The command's number goes into the name, so the six pictures do not overwrite one another
    // and an empty result cannot be hidden by an earlier picture.
    const std::string path = File("picture" + std::to_string(int(command)) + ".bmp");
    gDialogs.clear();
    Run(command, path);
    ASSERT_EQ(gDialogs.size(), 1u) << command;
    EXPECT_TRUE(gDialogs[0].saving);
    const std::string picture = ReadText(path);
    // A bitmap file starts with a 14-byte file header and a 40-byte info header, so more than 54
    // bytes means that there is picture data behind them.
    ASSERT_GT(picture.size(), 54u) << command;
    EXPECT_EQ(picture.substr(0, 2), "BM");
  }
}
