// The memory database: ids, groups, hot keys, the listeners' calls in their
// groups, and the memory file with its older layouts, its refusals and a
// save that never loses the previous file.
#include <gtest/gtest.h>

#include "memorytesting.h"
#include "myfile.h"
#include "mystringlist.h"

using namespace memtest;

namespace {

// GoogleTest builds a fresh fixture for each test, so a test starts with an empty database and an
// empty log. The member order matters: `file` is built from `folder`, so `folder` has to be
// declared first. The tests hand `log` to their listeners, which append one line per call, so a
// comparison of `log` checks the order of calls as well as their content.
class Database : public ::testing::Test {
protected:
  std::string folder = ScratchFolder("db");
  std::string file = folder + "Memory.k4m";
  TMemory memory;
  std::vector<std::string> log;
};

TEST_F(Database, ANewDatabaseSavesThe32ByteFile) {
  ASSERT_TRUE(memory.Save(file.c_str()));
  // A 20-byte header and the root's 12-byte folder record make the 32 bytes. The next folder id is
  // already 1 because the root holds id 0, while the item ids start at 0.
  const std::vector<uint8_t> expected = Bytes().header(0x00010002, 1, 0).folder(0, 0, 0).data;
  EXPECT_EQ(ReadAll(file), expected);
  // The wildcard stands for the varying part of the temporary name, so a leftover is found
  // whatever that part is.
  EXPECT_FALSE(FileExists((file + ".~*.tmp").c_str())) << "no temporary file stays";
}

TEST_F(Database, IdsComeFromTheirCountersAndAreNeverGivenTwice) {
  TMemoryItemData d = Record("a", 1);
  d.id = 77;  // the caller's id is ignored
  TMemoryItem* first = memory.AddItem(nullptr, &d, false);
  TMemoryFolder* group = memory.CreateFolder(nullptr, "G", false);
  EXPECT_EQ(first->Data.id, 0u);
  EXPECT_EQ(group->GetId(), 1u);
  // Deletion must not wind the counters back. Item 0 and group 1 are gone, yet the next ones get 1
  // and 2, so a stale id cannot come to mean a newer object.
  memory.DeleteItem(first);
  memory.DeleteFolder(group);
  EXPECT_EQ(memory.AddItem(nullptr, &d, false)->Data.id, 1u);
  EXPECT_EQ(memory.CreateFolder(nullptr, "G", false)->GetId(), 2u);
  // A copy is a new record and draws its own id: items 0 and 1 were given out before, so it gets
  // 2.
  TMemoryItem* copy = memory.CopyItem(nullptr, memory.GetRoot()->GetItem(0));
  EXPECT_EQ(copy->Data.id, 2u);

  // The counters come from the file's header and not from the ids found in the tree. With 40 and
  // 90 stored, the next item gets 90 although the file holds a single item.
  WriteAll(file, Bytes().header(0x00010002, 40, 90).folder(0, 1, 0).item(Record("x", 5)).data);
  ASSERT_TRUE(memory.Load(file.c_str()));
  EXPECT_EQ(memory.GetNextFolderId(), 40u);
  EXPECT_EQ(memory.GetNextItemId(), 90u);
  EXPECT_EQ(memory.AddItem(nullptr, &d, false)->Data.id, 90u);
}

TEST_F(Database, SiblingNamesAreUniqueWithoutRegardToCase) {
  // A null parent means the root, here and in the other calls that take a group.
  TMemoryFolder* group = memory.CreateFolder(nullptr, "GROUP", false);
  EXPECT_EQ(memory.CreateFolder(nullptr, "Group", false), nullptr);
  EXPECT_NE(memory.CreateFolder(group, "Group", false), nullptr) << "another parent";
  TMemoryFolder* other = memory.CreateFolder(nullptr, "Other", false);
  // The clash check leaves out the group being renamed. "Other" cannot become "group" beside
  // "GROUP", but "GROUP" may change its own spelling to "Group".
  EXPECT_FALSE(memory.RenameFolder(other, "group"));
  EXPECT_TRUE(memory.RenameFolder(group, "Group"));
  EXPECT_EQ(group->GetName(), "Group");
  // A group that belongs to another database is refused, both as a parent and as the target of a
  // rename.
  TMemory elsewhere;
  EXPECT_EQ(memory.CreateFolder(elsewhere.GetRoot(), "X", false), nullptr);
  EXPECT_FALSE(memory.RenameFolder(elsewhere.GetRoot(), "X"));
}

TEST_F(Database, GroupsNestNoDeeperThanTheLimit) {
  TMemoryFolder* folder = memory.GetRoot();
  // The root counts as depth 0, so the loop fills depths 1 to kMemoryMaxDepth and the next
  // creation has to return null. Save and Load must share this limit, or the database could write
  // a file it then refuses to read.
  for (int depth = 1; depth <= kMemoryMaxDepth; ++depth) {
    folder = memory.CreateFolder(folder, "d", false);
    ASSERT_NE(folder, nullptr) << depth;
  }
  EXPECT_EQ(memory.CreateFolder(folder, "d", false), nullptr);
  EXPECT_TRUE(memory.Save(file.c_str()));
  TMemory again;
  EXPECT_TRUE(again.Load(file.c_str())) << "the deepest group the database makes reads back";
}

TEST_F(Database, HotKeysFollowTheirRules) {
  const TMemoryItemData ra = Record("A", 1), rb = Record("B", 2, VK_F5);
  TMemoryItem* a = memory.AddItem(nullptr, &ra, false);
  TMemoryItem* b = memory.AddItem(nullptr, &rb, false);
  EXPECT_EQ(memory.GetHotkeyItem(VK_F5), b);
  EXPECT_EQ(memory.GetHotkeyItem(VK_F1), nullptr);
  // A key just past F12 has no entry and must give null instead of reading beyond the table.
  EXPECT_EQ(memory.GetHotkeyItem(VK_F12 + 1), nullptr);

  LogListener listener(&log, "L");
  memory.AddListener(&listener);
  // The edit is made on a copy of the record and handed to UpdateItem, which can then compare old
  // and new keys and take F5 away from its holder. Writing to `a->Data` directly would bypass that
  // and the listeners' calls.
  TMemoryItemData d = a->Data;
  d.hotKey = VK_F5;
  memory.UpdateItem(a, &d);
  EXPECT_EQ(memory.GetHotkeyItem(VK_F5), a);
  EXPECT_EQ(b->Data.hotKey, 0u);
  // The item that loses the key is reported first with its own group, then the updated item with
  // its group. One Modified closes the whole operation, even though two records changed.
  const std::vector<std::string> expected = {"L:ItemChanged(B)", "L:ContentChanged(Memory)", "L:ItemChanged(A)",
                                             "L:ContentChanged(Memory)", "L:Modified"};
  EXPECT_EQ(log, expected);

  // A copy leaves the key with the source, also after a save and a load
  // (the group, read after the root's own items, would otherwise win).
  TMemoryFolder* group = memory.CreateFolder(nullptr, "G", false);
  TMemoryItem* copy = memory.CopyItem(group, a);
  EXPECT_EQ(copy->Data.hotKey, 0u);
  EXPECT_EQ(memory.GetHotkeyItem(VK_F5), a);
  ASSERT_TRUE(memory.Save(file.c_str()));
  ASSERT_TRUE(memory.Load(file.c_str()));
  // Load builds the tree from the file, so the holder is looked up again and not reached through
  // the pointers taken before the load.
  TMemoryItem* loaded = memory.GetHotkeyItem(VK_F5);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetFolder(), memory.GetRoot());
  EXPECT_EQ(loaded->GetCallsign(), "A");

  // Deleting the holder empties the entry.
  memory.DeleteItem(loaded);
  EXPECT_EQ(memory.GetHotkeyItem(VK_F5), nullptr);
}

// One memory holds a key: a new memory given a held key takes it, in the
// running program and in the file, and its old holder is reported changed.
TEST_F(Database, ANewMemoryTakesItsHotKeyFromTheOldHolder) {
  const TMemoryItemData rb = Record("B", 2, VK_F2);
  TMemoryFolder* later = memory.CreateFolder(nullptr, "Later", false);
  // B sits in a sub-group on purpose. If its record kept F2 in the file, it would be read after A
  // and win the key back at the next load.
  TMemoryItem* b = memory.AddItem(later, &rb, false);  // read after the root's items
  LogListener listener(&log, "L");
  memory.AddListener(&listener);
  const TMemoryItemData ra = Record("A", 1, VK_F2);
  TMemoryItem* a = memory.AddItem(nullptr, &ra, true);
  EXPECT_EQ(memory.GetHotkeyItem(VK_F2), a);
  EXPECT_EQ(a->Data.hotKey, static_cast<uint32_t>(VK_F2));
  EXPECT_EQ(b->Data.hotKey, 0u);
  // The old holder's loss comes before the addition, so a listener never sees two items with F2
  // while it handles ItemAdded(A).
  const std::vector<std::string> expected = {"L:ItemChanged(B)", "L:ContentChanged(Later)", "L:ItemAdded(A)",
                                             "L:ContentChanged(Memory)", "L:Modified"};
  EXPECT_EQ(log, expected);
  memory.RemoveListener(&listener);

  // After a restart the key still recalls A, and only A's record holds it.
  ASSERT_TRUE(memory.Save(file.c_str()));
  TMemory again;
  ASSERT_TRUE(again.Load(file.c_str()));
  TMemoryItem* holder = again.GetHotkeyItem(VK_F2);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->GetCallsign(), "A");
  // This is B, the only item of the group "Later": its cleared key has to reach the file, not just
  // the running table.
  EXPECT_EQ(again.GetRoot()->GetFolder(0)->GetItem(0)->Data.hotKey, 0u);

  // Unannounced additions (the import's) move the key all the same.
  const TMemoryItemData rc = Record("C", 3, VK_F2);
  // The last argument only controls the announcement. With false the listeners hear nothing of the
  // addition, but F2 still moves from A to C.
  TMemoryItem* c = memory.AddItem(later, &rc, false);
  EXPECT_EQ(memory.GetHotkeyItem(VK_F2), c);
  EXPECT_EQ(a->Data.hotKey, 0u);
}

TEST_F(Database, EachListenerGetsAWholeGroupOfCallsBeforeTheNext) {
  LogListener first(&log, "1"), second(&log, "2");
  memory.AddListener(&first);
  memory.AddListener(&second);
  memory.AddListener(&first);  // already registered: stays first
  TMemoryFolder* g = memory.CreateFolder(nullptr, "G", true);
  TMemoryItemData d = Record("x", 1);
  memory.AddItem(g, &d, true);
  // Each operation is one group of three calls: the change, the content of its parent, then
  // Modified. Listener 1 gets all three before listener 2 gets its first, and the second operation
  // starts only after both are served.
  const std::vector<std::string> expected = {
      "1:FolderAdded(G)", "1:ContentChanged(Memory)", "1:Modified", "2:FolderAdded(G)", "2:ContentChanged(Memory)",
      "2:Modified",       "1:ItemAdded(x)",           "1:ContentChanged(G)", "1:Modified", "2:ItemAdded(x)",
      "2:ContentChanged(G)", "2:Modified"};
  EXPECT_EQ(log, expected);

  log.clear();
  {
    // A listener belongs to one database at a time, so adding it here removes it from `memory`.
    // The inner scope then destroys `other` while the listener lives on, and its back pointer must
    // be null by then or it would dangle.
    TMemory other;
    other.AddListener(&second);  // leaves the first database
    EXPECT_EQ(second.GetMemory(), &other);
  }
  EXPECT_EQ(second.GetMemory(), nullptr) << "a destroyed database detaches its listeners";
  memory.AddItem(g, &d, true);
  // The three calls are ItemAdded, ContentChanged and Modified for the first listener. Six would
  // mean that the second was still registered.
  EXPECT_EQ(log.size(), 3u) << "only the first listener is left";
}

TEST_F(Database, DeletingAGroupReportsItsContentsDepthFirst) {
  TMemoryFolder* f = memory.CreateFolder(nullptr, "F", false);
  TMemoryFolder* s1 = memory.CreateFolder(f, "S1", false);
  TMemoryFolder* s2 = memory.CreateFolder(f, "S2", false);
  TMemoryItemData one = Record("i1", 1), two = Record("i2", 2);
  memory.AddItem(s1, &one, false);
  memory.AddItem(s2, &two, false);
  LogListener a(&log, "a"), b(&log, "b");
  memory.AddListener(&a);
  memory.AddListener(&b);
  memory.DeleteFolder(f);
  // Here the listeners alternate object by object, unlike the grouped calls of other operations.
  // Items go before the group that holds them, and sub-groups before their parent, so S1 is
  // reported after i1 and F after S2. The closing group then names F once more, followed by
  // Modified, for one listener at a time; each listener therefore hears FolderDeleted(F) twice.
  const std::vector<std::string> expected = {
      "a:ItemDeleted(i1)", "b:ItemDeleted(i1)", "a:FolderDeleted(S1)", "b:FolderDeleted(S1)",
      "a:ItemDeleted(i2)", "b:ItemDeleted(i2)", "a:FolderDeleted(S2)", "b:FolderDeleted(S2)",
      "a:FolderDeleted(F)", "b:FolderDeleted(F)", "a:FolderDeleted(F)", "a:Modified",
      "b:FolderDeleted(F)", "b:Modified"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(memory.GetRoot()->GetFolderCount(), 0);
}

TEST_F(Database, MovingKeepsTheRecordAndRefusesItsOwnGroup) {
  TMemoryFolder* g = memory.CreateFolder(nullptr, "G", false);
  TMemoryItemData d = Record("m", 7, VK_F3);
  TMemoryItem* item = memory.AddItem(nullptr, &d, false);
  LogListener l(&log, "L");
  memory.AddListener(&l);
  // Null stands for the root, where the item already is, so the move ends without a call to any
  // listener.
  memory.MoveItem(nullptr, item);
  EXPECT_TRUE(log.empty()) << "its own group: nothing";
  memory.MoveItem(g, item);
  // Listeners see a move as a deletion from the old group and an addition to the new one, closed
  // by a single Modified. The object itself survives: the same pointer keeps its id 0 and its F3
  // entry, so a listener must not take ItemDeleted to mean that the item is gone for good.
  const std::vector<std::string> expected = {"L:ItemDeleted(m)", "L:ContentChanged(Memory)", "L:ItemAdded(m)",
                                             "L:ContentChanged(G)", "L:Modified"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(item->GetFolder(), g);
  EXPECT_EQ(item->Data.id, 0u);
  EXPECT_EQ(memory.GetHotkeyItem(VK_F3), item);
  EXPECT_TRUE(g->ContainsItem(item));
  // ContainsItem and FindItemByFrequency search the sub-groups too, so the root still finds an
  // item that now lies in G. IsAncestorOf is strict: a group is not its own ancestor.
  EXPECT_TRUE(memory.GetRoot()->ContainsItem(item));
  EXPECT_TRUE(memory.GetRoot()->IsAncestorOf(g));
  EXPECT_FALSE(g->IsAncestorOf(g));
  EXPECT_EQ(memory.GetRoot()->FindItemByFrequency(7), item);
}

TEST_F(Database, OlderLayoutsLoadThroughTheirFieldMaps) {
  // Version 0x00010001: 256-byte items with the texts already UTF-16.
  uint8_t v1[256] = {};
  // Copies the low `n` bytes of the value to an offset that may be unaligned, such as the 8-byte
  // frequency at 201. This relies on little-endian order, as on Windows. Negative values are cast
  // to the field's width first: -80 in two bytes is 0xFFB0, stored as B0 FF.
  auto put = [](uint8_t* p, int at, uint64_t v, int n) { std::memcpy(p + at, &v, static_cast<size_t>(n)); };
  put(v1, 0, 5, 4);
  put(v1, 4, 0x1B, 4);
  // The fields are packed without padding. The callsign takes 32 UTF-16 units from offset 9, so
  // the description starts at 9 + 64 = 73, and its 64 units end at 201, where the frequency
  // begins.
  v1[8] = 0x42;
  v1[9] = 'K';  // "K1" in UTF-16
  v1[11] = '1';
  v1[73] = 'd';
  put(v1, 201, 14200000, 8);
  put(v1, 209, 5, 4);
  put(v1, 213, 2700, 4);
  put(v1, 217, 123456, 4);  // the old time stamp is dropped
  put(v1, 221, 0xCAFE, 4);
  v1[225] = 0x03;           // squelch flags, then the five 16-bit values
  put(v1, 226, static_cast<uint16_t>(-80), 2);
  put(v1, 236, 1, 4);       // the audio filter block
  put(v1, 240, 300, 4);
  put(v1, 244, 2800, 4);
  put(v1, 248, static_cast<uint32_t>(-60), 4);
  put(v1, 252, VK_F4, 4);
  // Version 0: 160-byte items with ANSI texts.
  uint8_t v0[160] = {};
  put(v0, 0, 6, 4);
  std::memcpy(v0 + 9, "\xE9t\xE9", 3);  // code page 1252: "été"
  std::memcpy(v0 + 41, "old text", 8);
  // With one byte per character the two texts take 32 + 64 bytes instead of twice that, so each
  // later field lies 96 bytes lower than in the 256-byte record: the frequency moves from 201 to
  // 105, the hot key from 252 to 156.
  put(v0, 105, 7000000, 8);
  put(v0, 113, 4, 4);
  put(v0, 117, 2400, 4);
  put(v0, 125, 9, 4);
  v0[129] = 0x05;
  // The second of the five 16-bit values, which start at 130; it is checked below as
  // `noiseSquelch`.
  put(v0, 132, 30, 2);
  put(v0, 140, 1, 4);
  put(v0, 156, VK_F2, 4);

  struct Case { uint32_t version; const uint8_t* record; size_t size; };
  // Versions 0 and 0x00010000 share the 160-byte layout. All three cases load into the same
  // database, so the counts of 1 below also show that a load replaces the earlier content and does
  // not add to it.
  for (const Case& c : {Case{0x00010001, v1, 256}, Case{0x00010000, v0, 160}, Case{0, v0, 160}}) {
    Bytes file_;
    file_.header(c.version, 3, 9).folder(0, 1, 1).raw(c.record, c.size);
    // The group name follows the text form of its version: a UTF-16 field for 0x00010001, 32
    // zero-padded ANSI bytes for the older two. A wrong width would shift the folder record behind
    // it.
    if (c.version == 0x00010001) file_.name("Group");
    else file_.raw("Group\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32);
    file_.folder(2, 0, 0);
    WriteAll(file, file_.data);
    ASSERT_TRUE(memory.Load(file.c_str())) << c.version;
    ASSERT_EQ(memory.GetRoot()->GetItemCount(), 1);
    ASSERT_EQ(memory.GetRoot()->GetFolderCount(), 1);
    EXPECT_EQ(memory.GetRoot()->GetFolder(0)->GetName(), "Group");
    EXPECT_EQ(memory.GetRoot()->GetFolder(0)->GetId(), 2u);
    const TMemoryItemData& d = memory.GetRoot()->GetItem(0)->Data;
    EXPECT_EQ(d.timeStamp, 0u);
    // Fields that the older records do not have must come out as zero, not as leftovers from a
    // buffer or from the case before.
    for (uint32_t r : d.reserved225) EXPECT_EQ(r, 0u);
    if (c.size == 256) {
      EXPECT_EQ(d.id, 5u);
      EXPECT_EQ(d.flags, 0x1Bu);
      EXPECT_EQ(d.reserved8, 0x42);
      EXPECT_EQ(memory.GetRoot()->GetItem(0)->GetCallsign(), "K1");
      EXPECT_EQ(memory.GetRoot()->GetItem(0)->GetDescription(), "d");
      EXPECT_EQ(d.frequency, 14200000u);
      EXPECT_EQ(d.mode, 5u);
      EXPECT_EQ(d.bandwidth, 2700u);
      EXPECT_EQ(d.reserved221, 0xCAFEu);
      EXPECT_EQ(d.squelchFlags, 3);
      EXPECT_EQ(d.levelSquelch, -80);
      EXPECT_EQ(d.audioFilterOn, 1u);
      EXPECT_EQ(d.audioFilterLow, 300u);
      EXPECT_EQ(d.audioFilterHigh, 2800u);
      EXPECT_EQ(d.deEmphasis, -60);
      EXPECT_EQ(memory.GetHotkeyItem(VK_F4), memory.GetRoot()->GetItem(0));
    } else {
      EXPECT_EQ(d.id, 6u);
      EXPECT_EQ(memory.GetRoot()->GetItem(0)->GetCallsign(), "\xE9t\xE9");
      EXPECT_EQ(memory.GetRoot()->GetItem(0)->GetDescription(), "old text");
      EXPECT_EQ(d.frequency, 7000000u);
      EXPECT_EQ(d.mode, 4u);
      EXPECT_EQ(d.bandwidth, 2400u);
      EXPECT_EQ(d.reserved221, 9u);
      EXPECT_EQ(d.squelchFlags, 5);
      EXPECT_EQ(d.noiseSquelch, 30u);
      EXPECT_EQ(d.audioFilterOn, 1u);
      EXPECT_EQ(d.hotKey, static_cast<uint32_t>(VK_F2));
    }
  }
}

TEST_F(Database, LongTextsAreCutToTheirFieldsWithoutATerminator) {
  const std::string name40(40, 'n');
  memory.CreateFolder(nullptr, name40.c_str(), false);
  ASSERT_TRUE(memory.Save(file.c_str()));
  const std::vector<uint8_t> bytes = ReadAll(file);
  // The empty file's 32 bytes, then 64 for the name field and 12 for the new group's record. The
  // 40-character name is cut to 32 units that fill the field.
  ASSERT_EQ(bytes.size(), 32u + 64 + 12);
  // Checks the low byte of each UTF-16 unit. The last one, at 32 + 62 = 94, is still 'n', so no
  // terminator was forced in and readers must stop at the field's length.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(bytes[32 + 2 * i], 'n') << i;
  ASSERT_TRUE(memory.Load(file.c_str()));
  EXPECT_EQ(memory.GetRoot()->GetFolder(0)->GetName(), std::string(32, 'n').c_str());

  TMemoryItemData d = {};
  SetMemoryText(d.callsign, 32, std::string(32, 'c').c_str());
  // With 32 characters the last unit holds text, so GetCallsign cannot rely on a zero to find the
  // end.
  EXPECT_NE(d.callsign[31], 0);
  TMemoryItem* item = memory.AddItem(nullptr, &d, false);
  EXPECT_EQ(item->GetCallsign(), std::string(32, 'c').c_str());
}

TEST_F(Database, SaveLoadSaveGivesTheSameBytes) {
  TMemoryFolder* a = memory.CreateFolder(nullptr, "A", false);
  TMemoryFolder* b = memory.CreateFolder(a, "B", false);
  memory.CreateFolder(nullptr, "C", false);
  for (int i = 0; i < 5; ++i) {
    TMemoryItemData d = Record(("s" + std::to_string(i)).c_str(), 1000000u * i, i == 2 ? VK_F9 : 0);
    // The reserved fields and flags get values other than zero, so a field that is dropped or
    // cleared on the way through the file shows up as a difference in the bytes.
    d.flags = 0x1001B;
    d.reserved8 = 3;
    d.reserved221 = 0x12345678;
    d.deEmphasis = -i;
    // Items 0 and 1 go to A, 2 and 3 to B inside A, and 4 to the root, so records are read back at
    // three depths.
    memory.AddItem(i < 2 ? a : i < 4 ? b : nullptr, &d, false);
  }
  ASSERT_TRUE(memory.Save(file.c_str()));
  const std::vector<uint8_t> first = ReadAll(file);
  TMemory other;
  ASSERT_TRUE(other.Load(file.c_str()));
  EXPECT_EQ(Image(&other, folder), first);
}

// Writes that fail once `budget` bytes went out.
int gBudget = 0;
// Stands in for the real write and behaves like a disk that fills up. With 100 bytes left and 150
// asked for, it writes 100, reports 100 as written and returns false; the budget is then 0 and any
// later write that has data fails. A request that just fits still succeeds.
BOOL BudgetedWrite(HANDLE file, const void* data, DWORD bytes, DWORD* written) {
  const DWORD allowed = static_cast<DWORD>(gBudget) < bytes ? static_cast<DWORD>(gBudget) : bytes;
  gBudget -= static_cast<int>(allowed);
  WriteFile(file, data, allowed, written, nullptr);
  return allowed == bytes;
}

TEST_F(Database, AFailedWriteLeavesThePreviousFileAsItWas) {
  TMemoryItemData d = Record("keep", 1);
  memory.AddItem(nullptr, &d, false);
  ASSERT_TRUE(memory.Save(file.c_str()));
  const std::vector<uint8_t> previous = ReadAll(file);
  // A large database whose image fails deep inside a sub-folder, past the
  // first chunk.
  TMemoryFolder* deep = memory.CreateFolder(memory.CreateFolder(nullptr, "A", false), "B", false);
  for (int i = 0; i < 600; ++i) memory.AddItem(deep, &d, false);
  SetFileWriteSeam(&BudgetedWrite);
  // The budgets stop the save before the first byte, early in the image, and at two points far
  // into it. In each case the target must keep its old bytes, which holds only if it is replaced
  // after the complete image was written, and the temporary file must be removed.
  for (int budget : {0, 100, 70000, 150000}) {
    gBudget = budget;
    EXPECT_FALSE(memory.Save(file.c_str())) << budget;
    EXPECT_EQ(ReadAll(file), previous) << budget;
    EXPECT_FALSE(FileExists((file + ".~*.tmp").c_str())) << budget;
  }
  // The seam is shared by the whole program, so it has to be reset, or the saves of later tests
  // would run out of budget too.
  SetFileWriteSeam(nullptr);
  EXPECT_TRUE(memory.Save(file.c_str()));
  EXPECT_GT(ReadAll(file).size(), previous.size());
}

TEST_F(Database, ARefusedFileLeavesTheDatabaseAndItsListenersUntouched) {
  TMemoryItemData d = Record("kept", 9, VK_F6);
  memory.AddItem(memory.CreateFolder(nullptr, "G", false), &d, false);
  const std::vector<uint8_t> before = Image(&memory, folder);
  LogListener l(&log, "L");
  memory.AddListener(&l);
  // Nested one group past the limit.
  Bytes tooDeep;
  tooDeep.header(0x00010002, 1, 0).folder(0, 0, 1);
  // Each group up to the limit announces one child and the last announces none. With a limit of 3,
  // depths 1 to 3 would have a child and depth 4 would end the chain, so the file is well formed
  // and only its depth can be the reason for refusal.
  for (int depth = 1; depth <= kMemoryMaxDepth + 1; ++depth) tooDeep.name("d").folder(depth, 0, depth <= kMemoryMaxDepth);
  struct Case { const char* what; std::vector<uint8_t> bytes; bool exists; };
  const Case cases[] = {
      {"missing", {}, false},
      {"short header", Bytes().u32(kMemoryFileMagic).u32(0x00010002).data, true},
      {"other magic", Bytes().u32(0x12345678).u32(0x00010002).u32(1).u32(0).u32(0).folder(0, 0, 0).data, true},
      {"newer version", Bytes().header(0x00010003, 1, 0).folder(0, 0, 0).data, true},
      {"too deep", tooDeep.data, true},
  };
  for (const Case& c : cases) {
    // Removes the file of the previous case, which would otherwise make "missing" depend on its
    // place in the list.
    DeleteFileA(file.c_str());
    if (c.exists) WriteAll(file, c.bytes);
    EXPECT_FALSE(memory.Load(file.c_str())) << c.what;
    // Comparing whole images covers the ids, counters and records at once. The hot-key table is
    // not part of the image, so it gets its own check.
    EXPECT_EQ(Image(&memory, folder), before) << c.what;
    EXPECT_NE(memory.GetHotkeyItem(VK_F6), nullptr) << c.what;
    EXPECT_TRUE(log.empty()) << c.what;
  }
}

TEST_F(Database, ATreeThatEndsEarlyIsTakenWithWhatItHeld) {
  LogListener l(&log, "L");
  memory.AddListener(&l);
  // The root's first item is whole, the second cut; the group never comes.
  std::vector<uint8_t> bytes =
      Bytes().header(0x00010002, 5, 6).folder(0, 2, 1).item(Record("whole", 1)).item(Record("cut", 2)).data;
  // Ten bytes less leaves the second item incomplete while the header and the first item stay
  // whole.
  bytes.resize(bytes.size() - 10);
  WriteAll(file, bytes);
  // False does not mean "unchanged" here. Once the header is accepted, the load replaces the
  // content with the complete records, takes the counters from the header and tells the listeners;
  // a refused file does none of this.
  EXPECT_FALSE(memory.Load(file.c_str()));
  ASSERT_EQ(memory.GetRoot()->GetItemCount(), 1);
  EXPECT_EQ(memory.GetRoot()->GetItem(0)->GetCallsign(), "whole");
  EXPECT_EQ(memory.GetRoot()->GetFolderCount(), 0);
  EXPECT_EQ(memory.GetNextItemId(), 6u);
  const std::vector<std::string> expected = {"L:Modified", "L:Loaded"};
  EXPECT_EQ(log, expected);
}

TEST(MemoryTexts, ModeNamesHaveOneAccessor) {
  EXPECT_STREQ(MemoryModeName(0), "CW");
  EXPECT_STREQ(MemoryModeName(2), "FMN");
  // 20 is the last valid mode. Anything above it gives "?", up to the largest unsigned value, so a
  // mode number from a damaged file cannot index past the names.
  EXPECT_STREQ(MemoryModeName(20), "UDM");
  EXPECT_STREQ(MemoryModeName(21), "?");
  EXPECT_STREQ(MemoryModeName(0xFFFFFFFFu), "?");
}

TEST(MemoryPaths, GroupsListByNameAndFindByPath) {
  TMemory memory;
  TMemoryFolder* b = memory.CreateFolder(nullptr, "b", false);
  TMemoryFolder* a = memory.CreateFolder(nullptr, "A", false);
  TMemoryFolder* sub = memory.CreateFolder(a, "Sub", false);
  TMemoryItemData d = Record("x", 1);
  memory.AddItem(sub, &d, false);
  memory.AddItem(b, &d, false);
  memory.AddItem(nullptr, &d, false);
  TmyStringList list(16, 0);
  EXPECT_EQ(SortFoldersByName(memory.GetRoot(), "", &list), 3);
  // The start folder is listed as well, so three groups give four entries. "b" was created before
  // "A", yet A comes first, and a parent stands directly before its own sub-groups.
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(*list.GetString(0), "Memory");
  EXPECT_EQ(*list.GetString(1), "Memory/A");
  EXPECT_EQ(*list.GetString(2), "Memory/A/Sub");
  EXPECT_EQ(*list.GetString(3), "Memory/b");
  // A miss gives null when the caller asks for it, else the folder the search
  // started from.
  TMemoryFolder* root = memory.GetRoot();
  // A path has to begin with the name of the folder the search starts from and match whole names:
  // "A/Sub" fails from the root, and "MemoryA" is not "Memory" followed by "A". Letter case counts
  // here, although sibling names may not differ by case alone.
  const struct {
    const char* path;
    TMemoryFolder* found;
  } cases[] = {
      {"Memory", root}, {"Memory/A/Sub", sub}, {"Memory/b", b},
      {"Memory/a/Sub", nullptr},  // with regard to case
      {"MemoryA", nullptr}, {"A/Sub", nullptr}, {"Memory/A/Sub/X", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindMemoryFolder(root, c.path, true), c.found) << c.path;
    EXPECT_EQ(FindMemoryFolder(root, c.path, false), c.found ? c.found : root) << c.path;
  }
  // From A the path starts with "A" itself, so the text that missed from the root now finds the
  // group.
  EXPECT_EQ(FindMemoryFolder(a, "A/Sub", true), sub) << "a search may start below the root";
  EXPECT_EQ(FindMemoryFolder(a, "A/Nothing", false), a);
  EXPECT_EQ(GetMemoryFolderPath(nullptr, sub), "Memory/A/Sub");
  EXPECT_EQ(GetMemoryFolderPath(nullptr, memory.GetRoot()), "Memory");
}

}  // namespace
