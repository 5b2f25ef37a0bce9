// The memory CSV: the export's header and fields, the import's folder paths,
// numbers and texts, long group names cut to the file's, a mixed database
// exported and imported back, a large import, and an export that fails
// part-way.
#include <gtest/gtest.h>

#include <cstdio>

#include "memorytesting.h"
#include "myfile.h"
#include "mystringlist.h"

using namespace memtest;

namespace {

// Compared byte for byte, so the uneven spacing and the small "v" in "voice squelch" are part of
// the format.
const char kHeader[] =
    "Folder,Callsign,Description,Frequency,Mode,Bandwidth,Level squelch,Noise squelch,voice squelch,"
    "Audio filter low, Audio filter high, Audio filter de-emphasis";

// GoogleTest builds a new fixture for each test, so each one starts with an emptied folder and its
// own database. The folder is declared before the file because members are initialised in that
// order and the file's path is built from it.
class Csv : public ::testing::Test {
protected:
  std::string folder = ScratchFolder("csv");
  std::string file = folder + "memories.csv";
  TMemory memory;

  std::string Export() {
    EXPECT_TRUE(ExportMemoryCSVFile(&memory, file.c_str()));
    const std::vector<uint8_t> bytes = ReadAll(file);
    return std::string(bytes.begin(), bytes.end());
  }
  // The lines as a file, then imported; the memories added.
  int Import(const std::string& text) {
    // The CSV file is replaced but the database isn't cleared, so memories from several calls in
    // one test add up.
    WriteAll(file, text);
    return ImportMemoryCSVFile(&memory, file.c_str());
  }
  // Searches the whole tree, not just the root, so a memory placed in a wrong group is still found
  // and one too many is reported. Returns null when there is none, which callers must check before
  // using it.
  TMemoryItem* Only() {
    TmyList items;
    memory.GetRoot()->CollectItems(&items, true, true);
    EXPECT_EQ(items.GetCount(), 1);
    return items.GetCount() ? static_cast<TMemoryItem*>(items.GetItem(0)) : nullptr;
  }
};

TEST_F(Csv, AnEmptyDatabaseExportsTheHeaderAlone) {
  EXPECT_EQ(Export(), std::string(kHeader) + "\r\n");
}

TEST_F(Csv, EachFieldIsWrittenInItsForm) {
  struct Case { const char* what; TMemoryItemData data; const char* line; };
  // Frequency and bandwidth are in Hz and the mode is an index: 14200000, 5 and 2700 are written
  // as "14.2MHz", "USB" and "2.7kHz".
  auto rec = [](uint64_t hz, uint32_t mode, uint32_t bw) {
    TMemoryItemData d = {};
    d.frequency = hz;
    d.mode = mode;
    d.bandwidth = bw;
    return d;
  };
  TMemoryItemData squelch = rec(14200000, 5, 2700);
  squelch.flags = kMemoryHasSquelch;
  squelch.squelchFlags = 0x0B;  // on, level, voice
  squelch.levelSquelch = -80;
  squelch.noiseSquelch = 30;    // its bit is clear: not written
  squelch.voiceSquelch = 12;
  TMemoryItemData squelchOff = squelch;
  // Only bit 0, the on switch, is cleared relative to the three value bits: level, noise and voice
  // are all set, and still the three fields must come out empty.
  squelchOff.squelchFlags = 0x0E;
  TMemoryItemData notStored = squelch;
  // The squelch values and their bits remain, but without kMemoryHasSquelch in flags they don't
  // count and nothing is written.
  notStored.flags = 0;
  TMemoryItemData filter = rec(7000000, 4, 500);
  filter.flags = kMemoryHasFilter;
  filter.audioFilterOn = 1;
  filter.audioFilterLow = 300;
  filter.audioFilterHigh = 2850;
  // De-emphasis is held in tenths of a dB, so -60 is written as "-6.0". The filter edges are in
  // Hz: 2850 becomes "2.85kHz".
  filter.deEmphasis = -60;
  TMemoryItemData filterOff = filter;
  filterOff.audioFilterOn = 0;
  TMemoryItemData half = filter;
  // The awkward case for the sign: -5 has a whole part of 0, which carries no minus, yet the text
  // must be "-0.5".
  half.deEmphasis = -5;
  // A quote inside a field is doubled, while a comma needs nothing more than the quotes around the
  // field. Mode 20 still has a name; 21, in the last case, doesn't and gives "?".
  TMemoryItemData quote = rec(123456, 20, 0);
  SetMemoryText(quote.callsign, 32, "say \"hi\"");
  SetMemoryText(quote.description, 64, "a,b");
  const Case cases[] = {
      {"squelch", squelch, "\"Memory\",\"\",\"\",\"14.2MHz\",\"USB\",\"2.7kHz\",\"-80\",\"\",\"12\",\"\",\"\",\"\""},
      {"squelch off", squelchOff, "\"Memory\",\"\",\"\",\"14.2MHz\",\"USB\",\"2.7kHz\",\"\",\"\",\"\",\"\",\"\",\"\""},
      {"squelch not stored", notStored,
       "\"Memory\",\"\",\"\",\"14.2MHz\",\"USB\",\"2.7kHz\",\"\",\"\",\"\",\"\",\"\",\"\""},
      {"filter", filter, "\"Memory\",\"\",\"\",\"7MHz\",\"LSB\",\"0.5kHz\",\"\",\"\",\"\",\"0.3kHz\",\"2.85kHz\",\"-6.0\""},
      {"filter off", filterOff, "\"Memory\",\"\",\"\",\"7MHz\",\"LSB\",\"0.5kHz\",\"\",\"\",\"\",\"\",\"\",\"\""},
      {"half a dB", half, "\"Memory\",\"\",\"\",\"7MHz\",\"LSB\",\"0.5kHz\",\"\",\"\",\"\",\"0.3kHz\",\"2.85kHz\",\"-0.5\""},
      {"quotes", quote,
       "\"Memory\",\"say \"\"hi\"\"\",\"a,b\",\"0.123456MHz\",\"UDM\",\"0kHz\",\"\",\"\",\"\",\"\",\"\",\"\""},
      {"no mode name", rec(1, 21, 1), "\"Memory\",\"\",\"\",\"0.000001MHz\",\"?\",\"0.001kHz\",\"\",\"\",\"\",\"\",\"\",\"\""},
  };
  for (const Case& c : cases) {
    // A null folder puts the item in the root, which is why each expected line starts with
    // "Memory".
    TMemoryItem* item = memory.AddItem(nullptr, &c.data, false);
    EXPECT_EQ(MemoryItemToCSV(nullptr, item), c.line) << c.what;
    memory.DeleteItem(item);
  }
}

// One record fills each column and sits two groups deep, the other has just the basic fields and
// sits in the root. The first also holds a scan lockout and a hot key, for which the CSV has no
// column.
TEST_F(Csv, AMixedDatabaseComesBackWithEverythingTheExportCarries) {
  TMemoryFolder* a = memory.CreateFolder(nullptr, "A", false);
  TMemoryFolder* b = memory.CreateFolder(a, "B", false);
  TMemoryItemData d = {};
  SetMemoryText(d.callsign, 32, "DL \"1\"");
  SetMemoryText(d.description, 64, "comma, and \xE9");
  d.frequency = 14123456;
  d.mode = 2;  // "FMN": a name of the table, so it comes back
  d.bandwidth = 12500;
  d.flags = kMemoryHasMode | kMemoryHasBandwidth | kMemoryHasSquelch | kMemoryHasFilter | kMemoryScanLockout;
  d.squelchFlags = 0x0F;
  d.levelSquelch = -120;
  d.noiseSquelch = 40;
  d.voiceSquelch = 7;
  d.audioFilterOn = 1;
  d.audioFilterLow = 250;
  d.audioFilterHigh = 3100;
  d.deEmphasis = -75;
  d.hotKey = VK_F7;
  memory.AddItem(b, &d, false);
  // Its flags are left at 0, yet it comes back with the mode and bandwidth flags set, because the
  // import sets them from the fields it reads.
  TMemoryItemData plain = {};
  plain.frequency = 123456;
  plain.mode = 1;
  plain.bandwidth = 6000;
  memory.AddItem(nullptr, &plain, false);
  const std::string text = Export();

  // A second, empty database, so that what is found there can only have come from the file.
  TMemory back;
  WriteAll(file, text);
  EXPECT_EQ(ImportMemoryCSVFile(&back, file.c_str()), 2);
  ASSERT_EQ(back.GetRoot()->GetItemCount(), 1);
  const TMemoryItemData& p = back.GetRoot()->GetItem(0)->Data;
  EXPECT_EQ(p.frequency, 123456u);
  EXPECT_EQ(p.mode, 1u);
  EXPECT_EQ(p.bandwidth, 6000u);
  EXPECT_EQ(p.flags, kMemoryHasMode | kMemoryHasBandwidth);
  TMemoryFolder* gb = FindMemoryFolder(back.GetRoot(), "Memory/A/B", true);
  ASSERT_NE(gb, nullptr);
  ASSERT_EQ(gb->GetItemCount(), 1);
  const TMemoryItem* item = gb->GetItem(0);
  const TMemoryItemData& e = item->Data;
  EXPECT_EQ(item->GetCallsign(), "DL \"1\"");
  EXPECT_EQ(item->GetDescription(), "comma, and \xE9");
  EXPECT_EQ(e.frequency, d.frequency);
  EXPECT_EQ(e.mode, d.mode);
  EXPECT_EQ(e.bandwidth, d.bandwidth);
  EXPECT_EQ(e.squelchFlags, d.squelchFlags);
  EXPECT_EQ(e.levelSquelch, d.levelSquelch);
  EXPECT_EQ(e.noiseSquelch, d.noiseSquelch);
  EXPECT_EQ(e.voiceSquelch, d.voiceSquelch);
  EXPECT_EQ(e.audioFilterOn, 1u);
  EXPECT_EQ(e.audioFilterLow, d.audioFilterLow);
  EXPECT_EQ(e.audioFilterHigh, d.audioFilterHigh);
  EXPECT_EQ(e.deEmphasis, d.deEmphasis);
  EXPECT_EQ(e.flags, kMemoryHasMode | kMemoryHasBandwidth | kMemoryHasSquelch | kMemoryHasFilter)
      << "the scan lockout is not carried";
  EXPECT_EQ(e.hotKey, 0u) << "nor the hot key";
  // Exported again, the same text.
  const std::string again = folder + "again.csv";
  ASSERT_TRUE(ExportMemoryCSVFile(&back, again.c_str()));
  const std::vector<uint8_t> bytes = ReadAll(again);
  // Equal text means that the order of groups and memories and the form of each number survive the
  // round trip, beyond the fields compared above.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}

TEST_F(Csv, TheFolderFieldPlacesTheMemory) {
  // The name of the root is matched with its case: "Memory" and an empty field mean the root, but
  // "memory/A" makes a group called memory below it. A path that doesn't start with the root's
  // name, such as "A/C", is taken as lying below the root and continues into the A made by the
  // third line.
  EXPECT_EQ(Import("\"Memory\",\"root\"\r\n\"\",\"empty\"\r\nMemory/A/B,deep\r\nmemory/A,other case\r\n"
                   "Memory/A/B,again\r\nA/C,no root name\r\n"),
            6);
  TMemoryFolder* root = memory.GetRoot();
  ASSERT_EQ(root->GetItemCount(), 2);
  EXPECT_EQ(root->GetItem(0)->GetCallsign(), "root");
  EXPECT_EQ(root->GetItem(1)->GetCallsign(), "empty");
  TMemoryFolder* b = FindMemoryFolder(root, "Memory/A/B", true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetItemCount(), 2) << "an existing path is found";
  TMemoryFolder* other = FindMemoryFolder(root, "Memory/memory/A", true);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetItemCount(), 1);
  EXPECT_NE(FindMemoryFolder(root, "Memory/A/C", true), nullptr);
}

TEST_F(Csv, APathPartDifferingOnlyInCaseContinuesIntoThatSibling) {
  // Unlike the root's name, the parts below it match without regard to case: "test" goes on into
  // "Test", which keeps its spelling, and only Sub is new.
  TMemoryFolder* test = memory.CreateFolder(nullptr, "Test", false);
  EXPECT_EQ(Import("Memory/test/Sub,x\r\n"), 1);
  ASSERT_EQ(memory.GetRoot()->GetFolderCount(), 1);
  ASSERT_EQ(test->GetFolderCount(), 1);
  EXPECT_EQ(test->GetFolder(0)->GetName(), "Sub");
  EXPECT_EQ(test->GetFolder(0)->GetItemCount(), 1);
}

// The tree the program shows is the one the memory file keeps: a group
// name is cut to the file's 32 characters where the import makes it, and
// two long names that share those are one group, before and after a save
// and a load.
TEST_F(Csv, LongGroupNamesAreCutToTheFileAndMeetInOneGroup) {
  // Exactly the limit. The two endings used below are eight characters each, so both full names
  // are 40 long and differ only in the part that is cut off.
  const std::string shared(32, 'g');
  EXPECT_EQ(Import("Memory/" + shared + "-first-8,a\r\nMemory/" + shared + "-second8/Sub,b\r\nMemory/" + shared +
                   ",c\r\n"),
            3);
  TMemoryFolder* root = memory.GetRoot();
  ASSERT_EQ(root->GetFolderCount(), 1) << "no two sibling groups of one name";
  TMemoryFolder* group = root->GetFolder(0);
  EXPECT_EQ(std::string(group->GetName().GetText()), shared);
  // The lines "a" and "c" land in the group itself, while "b" goes one level down into Sub.
  EXPECT_EQ(group->GetItemCount(), 2);
  ASSERT_EQ(group->GetFolderCount(), 1);
  EXPECT_EQ(group->GetFolder(0)->GetItemCount(), 1);
  EXPECT_EQ(FindMemoryFolder(root, ("Memory/" + shared).c_str(), true), group);

  const std::string saved = folder + "Memory.k4m";
  ASSERT_TRUE(memory.Save(saved.c_str()));
  TMemory again;
  ASSERT_TRUE(again.Load(saved.c_str()));
  ASSERT_EQ(again.GetRoot()->GetFolderCount(), 1);
  EXPECT_EQ(again.GetRoot()->GetFolder(0)->GetItemCount(), 2);
  // The database itself cuts names it is given, so a long name typed or
  // passed in meets the cut one too.
  EXPECT_EQ(memory.CreateFolder(nullptr, (shared + "-another").c_str(), false), nullptr);
  TMemoryFolder* other = memory.CreateFolder(nullptr, "Other", false);
  // 33 characters are cut to 32 and so meet the existing group; the rename is refused, just as the
  // creation above is.
  EXPECT_FALSE(memory.RenameFolder(other, (shared + "x").c_str()));
}

TEST_F(Csv, ImportedGroupsAreAnnouncedAndTheItemsAreNot) {
  std::vector<std::string> log;
  LogListener l(&log, "L");
  memory.AddListener(&l);
  Import("Memory/G,a\r\nMemory/G,b\r\nMemory,c\r\n");
  // The second line finds G already there, so the group is announced once, followed by its
  // parent's change. Three memories are added without an ItemAdded, and Modified comes last.
  const std::vector<std::string> expected = {"L:FolderAdded(G)", "L:ContentChanged(Memory)", "L:Modified"};
  EXPECT_EQ(log, expected);
}

TEST_F(Csv, TheHeaderIsSkippedInAnyCaseAndOnlyThere) {
  // The first field alone marks the header, with leading blanks and case ignored; the rest of the
  // line can be anything.
  Import("  FOLDER,whatever\r\nMemory,first\r\n");
  EXPECT_EQ(memory.GetRoot()->GetItemCount(), 1);
  // The memory of the first import is still there, so the root goes from one to two, while the
  // line starting with "folder" puts its memory in a new group.
  Import("Memory,no header\r\nfolder,second line\r\n");
  EXPECT_EQ(memory.GetRoot()->GetItemCount(), 2) << "\"folder\" in a later line is a folder path";
  EXPECT_NE(FindMemoryFolder(memory.GetRoot(), "Memory/folder", true), nullptr);
}

// Each row gives one CSV line and the record it must become. A number that can't be read or
// doesn't fit becomes 0 and the line is still imported; even an empty line makes a memory, in the
// root with frequency 0.
TEST_F(Csv, FieldsReadAsTheirNumbersOrAsZero) {
  struct Case {
    const char* line;
    uint64_t frequency;
    uint32_t mode, bandwidth, flags;
    uint8_t squelchFlags;
    int16_t level;
    uint16_t noise;
    uint32_t low, high;
    int32_t deEmphasis;
  };
  // The bandwidth flag is set in each row, even for an empty field. The mode flag needs a known
  // name: "USB" and "AM" have one, "FM" doesn't and leaves mode 0. The squelch and filter flags
  // need a filled field of their group, readable or not: "x" as level gives squelchFlags 0x03, on
  // and level, with level 0. In the row with 99999 the noise bit is set too, giving 0x07, but the
  // value is too large for 16 bits and becomes 0.
  const uint32_t bw = kMemoryHasBandwidth, sq = kMemoryHasSquelch, fi = kMemoryHasFilter, mo = kMemoryHasMode;
  const Case cases[] = {
      {"Memory,,,14.2MHz,USB,2.7kHz", 14200000, 5, 2700, mo | bw, 0, 0, 0, 0, 0, 0},
      {"Memory,,,0.123456MHz,FM,,", 123456, 0, 0, bw, 0, 0, 0, 0, 0, 0},
      {"Memory,,,1e30,AM,1e30", 0, 1, 0, mo | bw, 0, 0, 0, 0, 0, 0},
      {"Memory,,,-5,,-2", 0, 0, 0, bw, 0, 0, 0, 0, 0, 0},
      {"Memory,,,MHz,,x", 0, 0, 0, bw, 0, 0, 0, 0, 0, 0},
      {"Memory,,,7,,,-80,99999,", 7000000, 0, 0, bw | sq, 0x07, -80, 0, 0, 0, 0},
      {"Memory,,,7,,,x", 7000000, 0, 0, bw | sq, 0x03, 0, 0, 0, 0, 0},
      {"Memory,,,7,,,,,,0.3kHz,,-6.0", 7000000, 0, 0, bw | fi, 0, 0, 0, 300, 0, -60},
      {"Memory,,,7,,,,,,,1e30,1e30", 7000000, 0, 0, bw | fi, 0, 0, 0, 0, 0, 0},
      {"", 0, 0, 0, bw, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Without this the memories of earlier rows would pile up and Only would find more than one.
    memory.Clear();
    ASSERT_EQ(Import(std::string(c.line) + "\r\n"), 1) << c.line;
    TMemoryItem* item = Only();
    ASSERT_NE(item, nullptr) << c.line;
    EXPECT_EQ(item->GetFolder(), memory.GetRoot()) << c.line;
    const TMemoryItemData& d = item->Data;
    EXPECT_EQ(d.frequency, c.frequency) << c.line;
    EXPECT_EQ(d.mode, c.mode) << c.line;
    EXPECT_EQ(d.bandwidth, c.bandwidth) << c.line;
    EXPECT_EQ(d.flags, c.flags) << c.line;
    EXPECT_EQ(d.squelchFlags, c.squelchFlags) << c.line;
    EXPECT_EQ(d.levelSquelch, c.level) << c.line;
    EXPECT_EQ(d.noiseSquelch, c.noise) << c.line;
    // The import switches the filter on whenever it stores one; the CSV has no column for a filter
    // that is stored but off.
    EXPECT_EQ(d.audioFilterOn, (c.flags & fi) ? 1u : 0u) << c.line;
    EXPECT_EQ(d.audioFilterLow, c.low) << c.line;
    EXPECT_EQ(d.audioFilterHigh, c.high) << c.line;
    EXPECT_EQ(d.deEmphasis, c.deEmphasis) << c.line;
    EXPECT_EQ(d.timeStamp, 0u);
    EXPECT_EQ(d.hotKey, 0u);
  }
}

TEST_F(Csv, TextsAreCutToTheirFields) {
  // 40 characters are cut to the callsign's 32 and 70 to the description's 64; the import goes on
  // instead of rejecting the line.
  Import("Memory," + std::string(40, 'c') + "," + std::string(70, 'd') + "\r\n");
  TMemoryItem* item = Only();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetCallsign(), std::string(32, 'c').c_str());
  EXPECT_EQ(item->GetDescription(), std::string(64, 'd').c_str());
}

}  // namespace

// ---- large inputs and failed writes -------------------------------------------

// The import on a thread of its own, waited for far longer than it takes:
// a hang guard, not a measure.
int ImportWithinGuard(TMemory* memory, TmyStringList* lines) {
  // Shared with the thread but living on this function's stack, so the function must not return
  // while the thread still runs.
  struct Job {
    TMemory* memory;
    TmyStringList* lines;
    int added;
  } job = {memory, lines, -1};
  struct Run {
    // A local struct with a static member, because C++ has no local functions and CreateThread
    // needs a plain function with the WINAPI calling convention.
    static DWORD WINAPI Import(void* p) {
      auto* j = static_cast<Job*>(p);
      j->added = ImportMemoryCSVLines(j->memory, j->lines);
      return 0;
    }
  };
  HANDLE thread = CreateThread(nullptr, 0, &Run::Import, &job, 0, nullptr);
  // -1 can't be mistaken for a number of imported memories, so the caller's comparison fails.
  if (!thread) return -1;
  constexpr DWORD kGuardMs = 120000;
  if (WaitForSingleObject(thread, kGuardMs) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "the import did not end within the hang guard\n");
    std::fflush(stderr);
    // Ends the whole process, since returning would leave the thread working on a dead stack frame
    // and on a database about to be destroyed. The message is flushed first because
    // TerminateProcess skips the normal exit work.
    TerminateProcess(GetCurrentProcess(), 3);
  }
  CloseHandle(thread);
  return job.added;
}

TEST_F(Csv, ManyGroupsAndAVeryLongLineImportWithinTheHangGuard) {
  constexpr int kGroups = 100000;
  TmyStringList lines(1024, 0x40000);
  for (int i = 0; i < kGroups; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "\"Memory/Band %d/Sub\",\"C%d\",\"\",\"%d.5MHz\",\"USB\",\"2.7kHz\"", i / 2, i,
                  i);
    lines.Add(line, -1);
  }
  // One line of four megabytes: a long callsign field, then 200,000 quoted
  // and 1,500,000 bare short fields that the split goes through one after
  // another.
  std::string longLine = "\"Memory/Long\",\"" + std::string(1000000, 'x') + "\",\"d\",\"7.1MHz\"";
  for (int i = 0; i < 200000; ++i) longLine += ",\"y\"";
  for (int i = 0; i < 1500000; ++i) longLine += ",z";
  lines.Add(TmyString(longLine.c_str(), static_cast<int>(longLine.size())), -1);
  // One memory for each generated line and one for the long line.
  ASSERT_EQ(ImportWithinGuard(&memory, &lines), kGroups + 1);

  TMemoryFolder* root = memory.GetRoot();
  // 50,000 bands and the group Long; the Sub groups lie one level lower and don't count here.
  ASSERT_EQ(root->GetFolderCount(), kGroups / 2 + 1);
  // The first, one in between and the last band.
  for (int band : {0, 1234, kGroups / 2 - 1}) {
    char path[48];
    std::snprintf(path, sizeof path, "Memory/Band %d/Sub", band);
    TMemoryFolder* sub = FindMemoryFolder(root, path, true);
    ASSERT_NE(sub, nullptr) << path;
    ASSERT_EQ(sub->GetItemCount(), 2) << path;
    EXPECT_EQ(std::string(sub->GetItem(1)->GetCallsign().GetText()), "C" + std::to_string(2 * band + 1)) << path;
    EXPECT_EQ(sub->GetItem(1)->Data.frequency, uint64_t(2 * band + 1) * 1000000 + 500000) << path;
  }
  TMemoryFolder* longGroup = FindMemoryFolder(root, "Memory/Long", true);
  ASSERT_NE(longGroup, nullptr);
  ASSERT_EQ(longGroup->GetItemCount(), 1);
  const TMemoryItemData& d = longGroup->GetItem(0)->Data;
  EXPECT_EQ(std::string(longGroup->GetItem(0)->GetCallsign().GetText()), std::string(32, 'x'));
  EXPECT_EQ(longGroup->GetItem(0)->GetDescription(), "d");
  EXPECT_EQ(d.frequency, 7100000u);
}

TEST_F(Csv, ManyNewGroupsAreEachAnnouncedAndTheDatabaseModifiedOnce) {
  // Made before the listener is added, so it doesn't appear in the log.
  memory.CreateFolder(nullptr, "Old", false);
  std::vector<std::string> log;
  LogListener l(&log, "L");
  memory.AddListener(&l);
  Import("Memory/A,1\r\nMemory/old/B,2\r\nMemory/A/C,3\r\nMemory,4\r\n");
  // Each new group gives a pair, the group and then its parent's change. "Memory/old/B" reports
  // "Old", the stored spelling, since the path continues into the existing group. Modified comes
  // once at the end, not once for each group.
  const std::vector<std::string> expected = {
      "L:FolderAdded(A)", "L:ContentChanged(Memory)", "L:FolderAdded(B)", "L:ContentChanged(Old)",
      "L:FolderAdded(C)", "L:ContentChanged(A)",      "L:Modified"};
  EXPECT_EQ(log, expected);
  log.clear();
  Import("Memory/A,5\r\n");
  EXPECT_TRUE(log.empty()) << "no group made, nothing announced";
}

// Bytes that may still be written. It runs down over all writes of an export, so it must be set
// again before each one.
int gWriteBudget = 0;
// Stands in for a disk that fills up: it writes what the budget still allows and then reports
// failure. With 100 left and a write of 4096, 100 bytes reach the file, the budget drops to 0 and
// the result is FALSE.
BOOL BudgetedWrite(HANDLE file, const void* data, DWORD bytes, DWORD* written) {
  const DWORD allowed = static_cast<DWORD>(gWriteBudget) < bytes ? static_cast<DWORD>(gWriteBudget) : bytes;
  gWriteBudget -= static_cast<int>(allowed);
  WriteFile(file, data, allowed, written, nullptr);
  return allowed == bytes;
}

TEST_F(Csv, AnExportThatFailsKeepsTheOldFileAndMakesNoNewOne) {
  TMemoryItemData d = {};
  d.frequency = 7100000;
  for (int i = 0; i < 400; ++i) memory.AddItem(nullptr, &d, false);
  WriteAll(file, std::string("an older export\r\n"));
  const std::string fresh = folder + "fresh.csv";
  // From here the exports write through BudgetedWrite until the seam is reset; WriteAll calls
  // WriteFile itself and isn't affected.
  SetFileWriteSeam(&BudgetedWrite);
  // Failure at the very first byte, early on, and after much of the text has been written.
  for (int budget : {0, 100, 12000}) {
    gWriteBudget = budget;
    EXPECT_FALSE(ExportMemoryCSVFile(&memory, file.c_str())) << budget;
    const std::vector<uint8_t> kept = ReadAll(file);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older export\r\n") << budget;
    // Filled again because the failed export before it used the budget up; otherwise this one
    // would always fail at its first byte.
    gWriteBudget = budget;
    EXPECT_FALSE(ExportMemoryCSVFile(&memory, fresh.c_str())) << budget;
    EXPECT_EQ(GetFileAttributesA(fresh.c_str()), INVALID_FILE_ATTRIBUTES) << "no cut or empty new file";
    // Neither target may have a temporary file left beside it after a failure.
    EXPECT_FALSE(FileExists((file + ".~*.tmp").c_str()));
    EXPECT_FALSE(FileExists((fresh + ".~*.tmp").c_str()));
  }
  SetFileWriteSeam(nullptr);
  // With the seam gone the same database exports over the old file, so the failures above came
  // from the budget alone.
  EXPECT_TRUE(ExportMemoryCSVFile(&memory, file.c_str()));
  // Shows that the largest budget really stopped the export part-way: the complete file is longer
  // than 12000 bytes.
  EXPECT_GT(ReadAll(file).size(), 12000u);
  DeleteFileA(fresh.c_str());
}
