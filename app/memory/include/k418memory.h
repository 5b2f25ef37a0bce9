// The memory database: a tree of named groups (TMemoryFolder) below one root,
// each holding an ordered list of stored frequencies (TMemoryItem, one fixed
// 272-byte record each), the F2 to F12 hot-key table, the listeners told of
// every change, and the memory file "Memory.k4m" it reads and writes. The
// receiver panel, the memory windows, the scanner and the CSV export use it,
// all on the GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mylist.h"
#include "mystring.h"

class TmyFile;
class TmyStringList;
class TMemory;
class TMemoryFolder;
class TMemoryItem;

// The stored record, both in memory and in the file (version 0x00010002):
// packed, little-endian, with unaligned fields (the callsign starts at byte
// 9). Never take the address of a field: copy texts out with the helpers.
#pragma pack(push, 1)
struct TMemoryItemData {
  uint32_t id;              // unique in the database, given by it
  uint32_t flags;           // kMemoryHas... bits and kMemoryScanLockout
  uint8_t reserved8;        // carried over from older layouts
  uint16_t callsign[32];    // UTF-16; no terminator when all 32 are used
  uint16_t description[64]; // UTF-16, the same rule
  uint64_t frequency;       // Hz
  uint32_t mode;            // mode code 0 to 20 (MemoryModeName)
  uint32_t bandwidth;       // Hz
  uint32_t timeStamp;       // seconds since 2000-01-01 00:00 UTC, 0 unset
  uint32_t reserved221;     // carried over, never interpreted
  uint32_t reserved225[4];
  uint8_t squelchFlags;     // bit 0 on, 1 level, 2 noise, 3 voice
  int16_t levelSquelch;     // dBm
  uint16_t noiseSquelch;    // noise content 0 to 100
  uint16_t voiceSquelch;    // voice level
  uint16_t reserved248[2];
  uint32_t audioFilterOn;   // 0 or 1
  uint32_t audioFilterLow;  // Hz
  uint32_t audioFilterHigh; // Hz
  int32_t deEmphasis;       // tenths of dB per octave
  uint32_t hotKey;          // 0 or VK_F2 to VK_F12
};
#pragma pack(pop)
static_assert(sizeof(TMemoryItemData) == 272, "the file's item record");
static_assert(offsetof(TMemoryItemData, callsign) == 9);
static_assert(offsetof(TMemoryItemData, description) == 73);
static_assert(offsetof(TMemoryItemData, frequency) == 201);
static_assert(offsetof(TMemoryItemData, mode) == 209);
static_assert(offsetof(TMemoryItemData, bandwidth) == 213);
static_assert(offsetof(TMemoryItemData, timeStamp) == 217);
static_assert(offsetof(TMemoryItemData, reserved221) == 221);
static_assert(offsetof(TMemoryItemData, reserved225) == 225);
static_assert(offsetof(TMemoryItemData, squelchFlags) == 241);
static_assert(offsetof(TMemoryItemData, levelSquelch) == 242);
static_assert(offsetof(TMemoryItemData, noiseSquelch) == 244);
static_assert(offsetof(TMemoryItemData, voiceSquelch) == 246);
static_assert(offsetof(TMemoryItemData, audioFilterOn) == 252);
static_assert(offsetof(TMemoryItemData, audioFilterLow) == 256);
static_assert(offsetof(TMemoryItemData, audioFilterHigh) == 260);
static_assert(offsetof(TMemoryItemData, deEmphasis) == 264);
static_assert(offsetof(TMemoryItemData, hotKey) == 268);

// flags: what a recall applies besides the frequency, and the scan lockout.
constexpr uint32_t kMemoryHasMode = 0x01;
constexpr uint32_t kMemoryHasBandwidth = 0x02;
constexpr uint32_t kMemoryHasSquelch = 0x08;
constexpr uint32_t kMemoryHasFilter = 0x10;
constexpr uint32_t kMemoryScanLockout = 0x10000;

constexpr uint32_t kMemoryFirstHotKey = 0x71;  // VK_F2
constexpr uint32_t kMemoryLastHotKey = 0x7B;   // VK_F12
constexpr int kMemoryHotKeyCount = 11;
inline bool IsMemoryHotKey(uint32_t key) { return key >= kMemoryFirstHotKey && key <= kMemoryLastHotKey; }

// The file: magic, the version written (any up to it is read), and how deep
// groups may nest below the root when read, created or imported: the
// readers and the tree walks recurse once per level.
constexpr uint32_t kMemoryFileMagic = 0xE651B291;
constexpr uint32_t kMemoryFileVersion = 0x00010002;
constexpr int kMemoryMaxDepth = 256;

// The 21 mode names by mode code; MemoryModeName gives "?" for any other
// code (older files and CSV imports may carry one).
constexpr int kMemoryModeNameCount = 21;
extern const char* const gMemoryModeNames[kMemoryModeNameCount];
const char* MemoryModeName(uint32_t code);

// Texts of a record: the units up to the first 0 within the field, in the
// system ANSI code page; and back, cut to the field (the rest zero-filled).
TmyString MemoryText(const uint16_t* field, int units);
void SetMemoryText(uint16_t* field, int units, const TmyString& text);
// The records written by the two older file versions (256 and 160 bytes),
// converted into the current one.
void ConvertMemoryItemV1(const uint8_t* old, TMemoryItemData* out);
void ConvertMemoryItemV0(const uint8_t* old, TMemoryItemData* out);

// A group name as the memory file holds it: its first 32 UTF-16 units.
// Every group is created and renamed under this name, so the tree shown is
// the one saved and read back.
TmyString MemoryFolderName(const TmyString& name);
// True when the name can stand in a group path: it holds no "/", the
// separator of the paths the panel, the scanner and the CSV files use.
inline bool IsMemoryFolderNameUsable(const TmyString& name) { return name.FindChar('/', 0) < 0; }
// What the user is told of groups whose names hold "/" (a file of an older
// version may bring them): the text, then each such group's path on a line
// of its own; empty when there are none. The groups keep their names.
inline constexpr const char kMemoryFolderSlashNotice[] =
    "These memory groups have a \"/\" in their names, which a group path cannot hold: a CSV export "
    "splits each into two groups. Rename them in the memory manager.";
TmyString MemoryFolderSlashNotice(const TMemoryFolder* root);

// A listener of the database: notified of every change, in registration
// order. The destructor unregisters it.
class TMemoryCallback {
public:
  TMemoryCallback() = default;
  TMemoryCallback(const TMemoryCallback&) = delete;
  TMemoryCallback& operator=(const TMemoryCallback&) = delete;
  virtual ~TMemoryCallback();
  virtual void OnItemAdded(TMemoryItem* item);
  virtual void OnItemChanged(TMemoryItem* item);
  virtual void OnItemDeleted(TMemoryItem* item);  // still valid during the call
  virtual void OnFolderAdded(TMemoryFolder* folder);
  virtual void OnFolderChanged(TMemoryFolder* folder);
  virtual void OnFolderContentChanged(TMemoryFolder* folder);
  virtual void OnFolderDeleted(TMemoryFolder* folder);  // still valid during the call
  virtual void OnMemoryModified(TMemory* memory);
  virtual void OnMemoryLoaded(TMemory* memory);
  TMemory* GetMemory() const { return Memory; }

private:
  friend class TMemory;
  TMemory* Memory = nullptr;  // the database it is registered with
};

class TMemoryItem {
public:
  TMemoryItem(TMemory* memory, TMemoryFolder* folder);
  // Clears the hot-key table's entry when it points here.
  ~TMemoryItem();
  TMemoryItem(const TMemoryItem&) = delete;
  TMemoryItem& operator=(const TMemoryItem&) = delete;

  TMemoryFolder* GetFolder() const { return Folder; }
  TMemory* GetMemory() const { return Memory; }
  TmyString GetCallsign() const { return MemoryText(Data.callsign, 32); }
  TmyString GetDescription() const { return MemoryText(Data.description, 64); }

  // Read freely; changed only through the database's operations.
  TMemoryItemData Data;

private:
  friend class TMemory;
  friend class TMemoryFolder;
  TMemory* Memory;
  TMemoryFolder* Folder;
};

class TMemoryFolder {
public:
  TMemoryFolder(TMemory* memory, TMemoryFolder* parent, const TmyString& name);
  ~TMemoryFolder();  // DeleteAll
  TMemoryFolder(const TMemoryFolder&) = delete;
  TMemoryFolder& operator=(const TMemoryFolder&) = delete;

  uint32_t GetId() const { return Id; }
  TMemoryFolder* GetParent() const { return Parent; }
  TMemory* GetMemory() const { return Memory; }
  TmyString GetName() const { return Name; }
  int GetFolderCount() const { return Folders.GetCount(); }
  TMemoryFolder* GetFolder(int index) const { return Folders.Get(static_cast<unsigned>(index)); }
  int GetItemCount() const { return Items.GetCount(); }
  TMemoryItem* GetItem(int index) const { return Items.Get(static_cast<unsigned>(index)); }
  // 0 for the root, 1 for its groups, and so on.
  int GetDepth() const;

  // The first direct sub-folder equal to name without regard to case
  // (CompareStringA, the user's locale, NORM_IGNORECASE).
  TMemoryFolder* FindSubFolder(const TmyString& name) const;
  // The folder's items in order, then (recursive) each sub-folder's, depth
  // first.
  void CollectItems(TmyList* items, bool recursive, bool clearFirst) const;
  bool IsAncestorOf(const TMemoryFolder* other) const;  // false for itself
  bool ContainsItem(const TMemoryItem* item) const;     // here or below
  TMemoryItem* FindItemByFrequency(uint64_t hz) const;
  // This folder or the one below it with that id; null when none has it.
  TMemoryFolder* FindFolder(uint32_t id) const;
  // Every item, then every sub-folder, without notification.
  void DeleteAll();

private:
  friend class TMemory;
  TMemory* Memory;
  TMemoryFolder* Parent;
  TmyString Name;
  TmyTypeList<TMemoryFolder> Folders;
  TmyTypeList<TMemoryItem> Items;
  uint32_t Id = 0;
};

class TMemory {
public:
  TMemory();
  // Clear; the listeners still registered are detached without a call.
  ~TMemory();
  TMemory(const TMemory&) = delete;
  TMemory& operator=(const TMemory&) = delete;

  // Every item and group below the root, the hot keys; no notification;
  // the counters stay.
  void Clear();
  TMemoryFolder* GetRoot() const { return Root; }
  // The item that holds VK_F2 to VK_F12; null for any other key.
  TMemoryItem* GetHotkeyItem(unsigned virtualKey) const;
  uint32_t GetNextItemId() const { return NextItemId; }
  uint32_t GetNextFolderId() const { return NextFolderId; }

  void AddListener(TMemoryCallback* listener);
  void RemoveListener(TMemoryCallback* listener);

  // A null parent or folder stands for the root; objects of another
  // database are refused (null, false or nothing). Names are cut to what
  // the file holds (MemoryFolderName) before they are compared.
  TMemoryFolder* CreateFolder(TMemoryFolder* parent, const TmyString& name, bool notify);
  // CreateFolder for a caller that has matched the name against the
  // parent's sub-folders itself (FolderNameKey, the CSV import's index), so
  // that nothing searches them. With announce each listener gets
  // OnFolderAdded and OnFolderContentChanged; the caller ends its run of
  // creations with one AnnounceModified.
  TMemoryFolder* CreateMatchedFolder(TMemoryFolder* parent, const TmyString& name, bool announce);
  void AnnounceModified();
  bool RenameFolder(TMemoryFolder* folder, const TmyString& name);
  void DeleteFolder(TMemoryFolder* folder);  // never the root
  // A new item with a hot key takes it from its holder, whose record is
  // cleared (with notify, reported changed before the new item is added).
  TMemoryItem* AddItem(TMemoryFolder* folder, const TMemoryItemData* data, bool notify);
  void UpdateItem(TMemoryItem* item, const TMemoryItemData* data);
  void DeleteItem(TMemoryItem* item);
  void MoveItem(TMemoryFolder* target, TMemoryItem* item);
  // The copy has no hot key: the source keeps it.
  TMemoryItem* CopyItem(TMemoryFolder* target, TMemoryItem* item);

  // The memory file. Load reads into a tree of its own: a file that cannot
  // be opened, a wrong header or groups nested too deep give false with the
  // database and its listeners untouched; a tree that ends early, or that
  // bytes follow, is taken with what it held (false), a whole one (true),
  // and both are announced as OnMemoryModified, then OnMemoryLoaded.
  bool Load(const TmyString& fileName);
  // The same load, telling the three outcomes apart.
  enum class LoadResult { Whole, Cut, Refused };
  LoadResult LoadFile(const TmyString& fileName);
  // Writes a file beside the named one and puts it in that one's place
  // only when every write succeeded: a failure leaves the old file as it
  // was.
  bool Save(const TmyString& fileName);
  // The bytes Save writes.
  std::vector<uint8_t> FileImage() const;

private:
  friend class TMemoryItem;
  friend class TMemoryFolder;
  // One notification: which slot, with which argument.
  struct Call {
    int slot;
    void* argument;
  };
  // The group of calls to each listener in turn.
  void Notify(const Call* calls, int count);
  // A new sub-folder of parent (its id from the counter), unannounced; null
  // past the depth limit.
  TMemoryFolder* AddFolder(TMemoryFolder* parent, const TmyString& name);
  void DeleteContents(TMemoryFolder* folder);
  // The file's folder blocks, read from a buffered reader and written into
  // a byte image.
  enum { kReadWhole, kReadCut, kReadTooDeep };
  int ReadFolder(void* reader, TMemoryFolder* folder, uint32_t version, int depth);
  void WriteFolder(void* image, const TMemoryFolder* folder) const;
  // The hot-key table refilled from the tree in file order (the last item
  // with a key wins).
  void RebuildHotKeys(TMemoryFolder* folder);
  TMemoryItem*& HotKeyEntry(uint32_t key) { return HotKeys[key - kMemoryFirstHotKey]; }

  uint32_t NextItemId = 0;
  uint32_t NextFolderId = 1;
  TMemoryFolder* Root;
  TMemoryItem* HotKeys[kMemoryHotKeyCount] = {};
  TmyList Listeners;  // TMemoryCallback*, not owned
};

// A key of a group name that two names share exactly when FindSubFolder
// takes them for the same (the locale's sort key without regard to case).
std::string FolderNameKey(const TmyString& name);

// The path of every group (the root's name first, "/" between names) into
// the list, sub-folders of a level by name (lstrcmpA), then id; returns the
// number of items in the folder and below it.
int SortFoldersByName(TMemoryFolder* folder, const TmyString& prefix, TmyStringList* list);
// The same, with each listed group's id into ids in the list's order: a
// list that keeps them knows its groups without reading its paths back.
int SortFoldersByName(TMemoryFolder* folder, const TmyString& prefix, TmyStringList* list, std::vector<uint32_t>* ids);
// The folder whose path from the root (names joined by "/", the root's name
// first, compared with regard to case) equals path. A path that names no
// folder gives null when nullWhenMissing, else root itself, so a caller that
// files something under the chosen group falls back to the top level.
TMemoryFolder* FindMemoryFolder(TMemoryFolder* root, const TmyString& path, bool nullWhenMissing);
// That path of a folder ("Memory" for the root) into out; returns it.
TmyString GetMemoryFolderPath(TmyString* out, const TMemoryFolder* folder);

// ---- CSV (memorycsv.cpp) ------------------------------------------------------
// One memory's line of the export: twelve quoted fields.
TmyString MemoryItemToCSV(TmyString* out, const TMemoryItem* item);
// One line per item of the folder in order, then each sub-folder's.
void ExportFolderCSV(const TMemoryFolder* folder, TmyStringList* lines);
// The header and every memory into the file, created anew; false when it
// cannot be written (nobody is told).
bool ExportMemoryCSVFile(TMemory* memory, const TmyString& fileName);
// Adds the file's memories to the database (the items silently; each group
// it creates announced as OnFolderAdded and OnFolderContentChanged, and one
// OnMemoryModified after the last, so that a listener that saves the file
// saves it once); nothing for a file that cannot be read. Linear in the
// file's size.
// Returns the number of memories added.
int ImportMemoryCSVFile(TMemory* memory, const TmyString& fileName);
// The lines of a CSV file, after its header, into the database.
int ImportMemoryCSVLines(TMemory* memory, TmyStringList* lines);
// Finds or creates the groups of a "/"-separated path below start, each part
// compared with regard to case. A part that only a sibling differing in case
// holds continues into that sibling; past the depth limit the path stops at
// the deepest group reached. The last argument is only passed on.
TMemoryFolder* CreateMemoryFolderPath(TMemory* memory, TMemoryFolder* start, const TmyString& path, int flag);
