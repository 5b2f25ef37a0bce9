// The memory database, its tree and listeners, and the memory file (see
// k418memory.h).
#include "k418memory.h"

#include <windows.h>

#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "myfile.h"
#include "mystringlist.h"

const char* const gMemoryModeNames[kMemoryModeNameCount] = {
    "CW",  "AM",  "FMN", "FMW", "LSB", "USB", "FMM", "FSK",  "AMS",  "DAB", "FM3",
    "FM6", "AMN", "DSB", "ISB", "PM",  "AMSU", "AMSL", "DRM", "APCO", "UDM",
};

const char* MemoryModeName(uint32_t code) { return code < kMemoryModeNameCount ? gMemoryModeNames[code] : "?"; }

// The count bounds the read, because a full field carries no terminating zero; units may be at
// most 64, the buffer's size less one.
TmyString MemoryText(const uint16_t* field, int units) {
  wchar_t text[65] = {};
  std::memcpy(text, field, static_cast<size_t>(units) * 2);
  int length = 0;
  while (length < units && text[length]) ++length;
  if (!length) return TmyString();
  return TmyString(text, CP_ACP, length);
}

// The inverse of MemoryText, with the same limit of 64 units. A 40-letter name put into a 32-unit
// field keeps its first 32 letters and no terminating zero, which is why MemoryText goes by the
// count.
void SetMemoryText(uint16_t* field, int units, const TmyString& text) {
  // Room for a whole conversion: an ANSI byte gives at most one unit.
  std::vector<wchar_t> wide(text.GetLength() + 1, 0);
  int length = text.GetLength() ? text.ToWide(wide.data(), static_cast<int>(wide.size()), CP_ACP) : 0;
  // A failed conversion counts as empty text, so the field is zeroed and not left half written.
  if (length < 0) length = 0;
  if (length > units) length = units;
  wchar_t cut[64] = {};
  std::memcpy(cut, wide.data(), static_cast<size_t>(length) * 2);
  // Copies the full field and not just the text, so the zeros of cut wipe whatever a longer
  // earlier text left behind. It also keeps stray bytes out of the saved file, since records are
  // written raw.
  std::memcpy(field, cut, static_cast<size_t>(units) * 2);
}

namespace {

// An old layout's ANSI text of `bytes` bytes into a UTF-16 field.
void AnsiToField(const uint8_t* text, int bytes, uint16_t* field, int units) {
  // One byte more than the longest old field (64), so text that fills its field still ends in a
  // zero for TmyString.
  char copy[65] = {};
  std::memcpy(copy, text, static_cast<size_t>(bytes));
  SetMemoryText(field, units, TmyString(copy));
}

// What the two old layouts share; everything else stays 0.
void ConvertCommon(const uint8_t* old, TMemoryItemData* out, int frequency, int reserved, int squelch, int filter,
                   int hotKey) {
  // The int parameters are byte offsets in the old record; the fixed numbers below are offsets in
  // the present 272-byte one. Clearing first matters because bytes 217 to 220 and 225 to 240 have
  // no source in the old layouts.
  std::memset(out, 0, sizeof *out);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
  std::memcpy(bytes + 0, old + 0, 9);  // id, flags, the reserved byte
  std::memcpy(bytes + 201, old + frequency, 16);  // frequency, mode, bandwidth
  std::memcpy(bytes + 221, old + reserved, 4);
  std::memcpy(bytes + 241, old + squelch, 11);
  std::memcpy(bytes + 252, old + filter, 16);
  std::memcpy(bytes + 268, old + hotKey, 4);
}

}  // namespace

// The 256-byte layout. Its texts are already UTF-16 and sit at byte 9 as they do now, so callsign
// (64 bytes) and description (128 bytes) go over in one copy that ends where frequency begins, at
// 201.
void ConvertMemoryItemV1(const uint8_t* old, TMemoryItemData* out) {
  ConvertCommon(old, out, 201, 221, 225, 236, 252);
  std::memcpy(reinterpret_cast<uint8_t*>(out) + 9, old + 9, 64 + 128);
}

// The 160-byte layout with ANSI texts: 32 bytes of callsign at 9, then 64 of description at 41,
// which puts frequency at 105. Each text takes twice the bytes in the new record.
void ConvertMemoryItemV0(const uint8_t* old, TMemoryItemData* out) {
  ConvertCommon(old, out, 105, 125, 129, 140, 156);
  AnsiToField(old + 9, 32, out->callsign, 32);
  AnsiToField(old + 41, 64, out->description, 64);
}

// ---- listeners -------------------------------------------------------------------

TMemoryCallback::~TMemoryCallback() {
  // Memory is null when the listener was never added, or when the database went first: ~TMemory
  // clears it, so this does not reach into a destroyed object.
  if (Memory) Memory->RemoveListener(this);
}
// Empty bodies, so a listener overrides just the events it needs.
void TMemoryCallback::OnItemAdded(TMemoryItem*) {}
void TMemoryCallback::OnItemChanged(TMemoryItem*) {}
void TMemoryCallback::OnItemDeleted(TMemoryItem*) {}
void TMemoryCallback::OnFolderAdded(TMemoryFolder*) {}
void TMemoryCallback::OnFolderChanged(TMemoryFolder*) {}
void TMemoryCallback::OnFolderContentChanged(TMemoryFolder*) {}
void TMemoryCallback::OnFolderDeleted(TMemoryFolder*) {}
void TMemoryCallback::OnMemoryModified(TMemory*) {}
void TMemoryCallback::OnMemoryLoaded(TMemory*) {}

namespace {

// The slot decides what type the untyped argument of a Call must have: an item for the first
// three, a folder for the next four, the database for the last two. Deliver casts by it unchecked,
// so a new slot needs its case there.
enum Slot { kItemAdded, kItemChanged, kItemDeleted, kFolderAdded, kFolderChanged, kContentChanged, kFolderDeleted,
            kModified, kLoaded };

void Deliver(TMemoryCallback* listener, int slot, void* argument) {
  switch (slot) {
    case kItemAdded: listener->OnItemAdded(static_cast<TMemoryItem*>(argument)); break;
    case kItemChanged: listener->OnItemChanged(static_cast<TMemoryItem*>(argument)); break;
    case kItemDeleted: listener->OnItemDeleted(static_cast<TMemoryItem*>(argument)); break;
    case kFolderAdded: listener->OnFolderAdded(static_cast<TMemoryFolder*>(argument)); break;
    case kFolderChanged: listener->OnFolderChanged(static_cast<TMemoryFolder*>(argument)); break;
    case kContentChanged: listener->OnFolderContentChanged(static_cast<TMemoryFolder*>(argument)); break;
    case kFolderDeleted: listener->OnFolderDeleted(static_cast<TMemoryFolder*>(argument)); break;
    case kModified: listener->OnMemoryModified(static_cast<TMemory*>(argument)); break;
    case kLoaded: listener->OnMemoryLoaded(static_cast<TMemory*>(argument)); break;
  }
}

}  // namespace

// A listener receives the whole batch in order before the next one hears its first call. The calls
// hold bare pointers, so whoever deletes an item or folder must do it after Notify returns.
void TMemory::Notify(const Call* calls, int count) {
  // By index on the live list: a listener may leave while it is told.
  for (int i = 0; i < Listeners.GetCount(); ++i) {
    auto* listener = static_cast<TMemoryCallback*>(Listeners.GetItem(static_cast<unsigned>(i)));
    for (int c = 0; c < count; ++c) {
      Deliver(listener, calls[c].slot, calls[c].argument);
      // The listener may have removed or even deleted itself in that call. The pointer is
      // therefore only compared with the list, not dereferenced, and the rest of the batch is
      // dropped for it.
      if (i >= Listeners.GetCount() || Listeners.GetItem(static_cast<unsigned>(i)) != listener) break;
    }
  }
}

void TMemory::AddListener(TMemoryCallback* listener) {
  // Adding the same listener again does nothing, so it stands in the list once and is told once.
  if (!listener || listener->Memory == this) return;
  // A listener has a single Memory pointer and can follow one database at a time; without this the
  // former one would keep an entry that the listener's destructor no longer removes.
  if (listener->Memory) listener->Memory->RemoveListener(listener);
  listener->Memory = this;
  Listeners.Insert(listener, static_cast<unsigned>(-1));
}

void TMemory::RemoveListener(TMemoryCallback* listener) {
  if (!listener || listener->Memory != this) return;
  listener->Memory = nullptr;
  int index = Listeners.IndexOf(listener);
  if (index >= 0) Listeners.TmyList::Remove(static_cast<unsigned>(index));
}

// ---- items and folders ---------------------------------------------------------

TMemoryItem::TMemoryItem(TMemory* memory, TMemoryFolder* folder) : Memory(memory), Folder(folder) {
  std::memset(&Data, 0, sizeof Data);
}

TMemoryItem::~TMemoryItem() {
  // Only entries that point at this very item are cleared. LoadFile relies on it: the items of a
  // tree it rejects also carry this Memory, yet destroying them leaves the live hot keys alone.
  if (!Memory) return;
  for (TMemoryItem*& entry : Memory->HotKeys)
    if (entry == this) entry = nullptr;
}

TMemoryFolder::TMemoryFolder(TMemory* memory, TMemoryFolder* parent, const TmyString& name)
    : Memory(memory), Parent(parent), Name(name) {}

TMemoryFolder::~TMemoryFolder() { DeleteAll(); }

// Tells no listener. DeleteFolder goes through DeleteContents instead, which announces each memory
// and group before it is destroyed.
void TMemoryFolder::DeleteAll() {
  Items.Clear();
  Folders.Clear();
}

// The root has depth 0 and a group directly under it depth 1; AddFolder compares this with
// kMemoryMaxDepth.
int TMemoryFolder::GetDepth() const {
  int depth = 0;
  for (const TMemoryFolder* f = Parent; f; f = f->Parent) ++depth;
  return depth;
}

// Looks at direct subgroups only and ignores case by the user's locale, so "Air" and "AIR" cannot
// be created side by side through CreateFolder.
TMemoryFolder* TMemoryFolder::FindSubFolder(const TmyString& name) const {
  for (int i = 0; i < GetFolderCount(); ++i) {
    TMemoryFolder* folder = GetFolder(i);
    if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, folder->Name.GetText(),
                       static_cast<int>(folder->Name.GetLength()), name.GetText(),
                       static_cast<int>(name.GetLength())) == CSTR_EQUAL)
      return folder;
  }
  return nullptr;
}

// Turns a name into bytes that are equal when the names match under the locale and case rule of
// FindSubFolder, so names can be looked up in a map or set instead of compared pair by pair. The
// first call only measures; an empty name or a failure gives an empty key.
std::string FolderNameKey(const TmyString& name) {
  constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
  const int length = static_cast<int>(name.GetLength());
  const int size = LCMapStringA(LOCALE_USER_DEFAULT, kFlags, name.GetText(), length, nullptr, 0);
  std::string key(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) LCMapStringA(LOCALE_USER_DEFAULT, kFlags, name.GetText(), length, &key[0], size);
  return key;
}

// Own memories come first, then each subgroup's in turn. The recursive calls pass clearFirst as
// false, or each subgroup would wipe what was collected before it.
void TMemoryFolder::CollectItems(TmyList* items, bool recursive, bool clearFirst) const {
  if (clearFirst) items->Clear();
  for (int i = 0; i < GetItemCount(); ++i) items->Insert(GetItem(i), static_cast<unsigned>(-1));
  if (recursive)
    for (int i = 0; i < GetFolderCount(); ++i) GetFolder(i)->CollectItems(items, true, false);
}

// Strict: a group is not its own ancestor, and null has none. ContainsItem adds the equal case
// itself.
bool TMemoryFolder::IsAncestorOf(const TMemoryFolder* other) const {
  for (const TMemoryFolder* f = other ? other->Parent : nullptr; f; f = f->Parent)
    if (f == this) return true;
  return false;
}

bool TMemoryFolder::ContainsItem(const TMemoryItem* item) const {
  return item && item->Folder && (item->Folder == this || IsAncestorOf(item->Folder));
}

// Needs the exact frequency in Hz. A match in the group itself wins over one in a subgroup, and
// among several the first in list order is returned.
TMemoryItem* TMemoryFolder::FindItemByFrequency(uint64_t hz) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItem(i)->Data.frequency == hz) return GetItem(i);
  for (int i = 0; i < GetFolderCount(); ++i)
    if (TMemoryItem* found = GetFolder(i)->FindItemByFrequency(hz)) return found;
  return nullptr;
}

// ---- the database ----------------------------------------------------------------

TMemory::TMemory() : Root(new TMemoryFolder(this, nullptr, "Memory")) {}

TMemory::~TMemory() {
  Clear();
  delete Root;
  // Listeners may outlive the database; a pointer left set would make their destructors call
  // RemoveListener on freed memory.
  for (int i = 0; i < Listeners.GetCount(); ++i)
    static_cast<TMemoryCallback*>(Listeners.GetItem(static_cast<unsigned>(i)))->Memory = nullptr;
  Listeners.Clear();
}

// Sends no notification and leaves the id counters as they are. LoadFile sets the counters and
// tells the listeners itself.
void TMemory::Clear() {
  Root->DeleteAll();
  for (TMemoryItem*& entry : HotKeys) entry = nullptr;
}

TMemoryFolder* TMemoryFolder::FindFolder(uint32_t id) const {
  if (Id == id) return const_cast<TMemoryFolder*>(this);
  for (int i = 0; i < GetFolderCount(); ++i)
    if (TMemoryFolder* found = GetFolder(i)->FindFolder(id)) return found;
  return nullptr;
}

// The range test comes first because the key is turned into an index by subtraction; other keys
// give null, as does a key no memory holds.
TMemoryItem* TMemory::GetHotkeyItem(unsigned virtualKey) const {
  return IsMemoryHotKey(virtualKey) ? HotKeys[virtualKey - kMemoryFirstHotKey] : nullptr;
}

// Passes the name through the 32-unit field of the file, so a group is called the same before a
// save and after a load. Two 40-letter names that differ only in their last letters become equal
// here, and the clash checks then see it at once.
TmyString MemoryFolderName(const TmyString& name) {
  uint16_t units[32];
  SetMemoryText(units, 32, name);
  return MemoryText(units, 32);
}

// A null parent means the root. Returns null for a parent of another database, for a name already
// used among its subgroups, and at the depth limit.
TMemoryFolder* TMemory::CreateFolder(TMemoryFolder* parent, const TmyString& typed, bool notify) {
  if (!parent) parent = Root;
  const TmyString name = MemoryFolderName(typed);
  if (parent->Memory != this || parent->FindSubFolder(name)) return nullptr;
  TMemoryFolder* folder = AddFolder(parent, name);
  if (folder && notify) {
    const Call calls[] = {{kFolderAdded, folder}, {kContentChanged, parent}, {kModified, this}};
    Notify(calls, 3);
  }
  return folder;
}

// Does not look for a subgroup of the same name: the caller must have matched the names already.
// It also leaves out kModified even with announce set, so a run of additions can end in a single
// AnnounceModified.
TMemoryFolder* TMemory::CreateMatchedFolder(TMemoryFolder* parent, const TmyString& name, bool announce) {
  if (!parent) parent = Root;
  if (parent->Memory != this) return nullptr;
  TMemoryFolder* folder = AddFolder(parent, MemoryFolderName(name));
  if (folder && announce) {
    const Call calls[] = {{kFolderAdded, folder}, {kContentChanged, parent}};
    Notify(calls, 2);
  }
  return folder;
}

TMemoryFolder* TMemory::AddFolder(TMemoryFolder* parent, const TmyString& name) {
  // The deepest group allowed has depth kMemoryMaxDepth. ReadFolder applies the same bound, so a
  // tree grown here is not refused when its file is read again. No id is used up on refusal.
  if (parent->GetDepth() >= kMemoryMaxDepth) return nullptr;
  TMemoryFolder* folder = new TMemoryFolder(this, parent, name);
  folder->Id = NextFolderId++;
  parent->Folders.Insert(folder, static_cast<unsigned>(-1));
  return folder;
}

void TMemory::AnnounceModified() {
  const Call call = {kModified, this};
  Notify(&call, 1);
}

bool TMemory::RenameFolder(TMemoryFolder* folder, const TmyString& typed) {
  if (!folder || folder->Memory != this) return false;
  const TmyString name = MemoryFolderName(typed);
  TMemoryFolder* parent = folder->Parent ? folder->Parent : Root;
  TMemoryFolder* clash = parent->FindSubFolder(name);
  // Finding the folder itself is no clash, since the search ignores case; this lets "air" be
  // renamed to "Air".
  if (clash && clash != folder) return false;
  folder->Name = name;
  const Call calls[] = {{kFolderChanged, folder}, {kContentChanged, parent}, {kModified, this}};
  Notify(calls, 3);
  return true;
}

namespace {

// The whole list taken out in order, from its end: taking each first one
// out in turn would move all the rest every time, quadratic in a large
// group.
template <class T>
std::vector<T*> TakeAll(TmyTypeList<T>& list) {
  // Each object goes to the index it came from, so the order survives although the list is emptied
  // from the back. The caller owns the objects afterwards and must delete them.
  std::vector<T*> taken(static_cast<size_t>(list.GetCount()));
  for (int i = list.GetCount() - 1; i >= 0; --i) taken[static_cast<size_t>(i)] = list.Extract(static_cast<unsigned>(i));
  return taken;
}

}  // namespace

// Works from the deepest groups outwards. The folder itself is announced but not deleted; that is
// left to the caller, which still needs the pointer.
void TMemory::DeleteContents(TMemoryFolder* folder) {
  // The list is emptied before the first subgroup is destroyed, so a listener that walks the
  // folder meanwhile meets no freed group.
  for (TMemoryFolder* sub : TakeAll(folder->Folders)) {
    DeleteContents(sub);
    delete sub;
  }
  for (TMemoryItem* item : TakeAll(folder->Items)) {
    const Call call = {kItemDeleted, item};
    Notify(&call, 1);
    delete item;
  }
  const Call call = {kFolderDeleted, folder};
  Notify(&call, 1);
}

void TMemory::DeleteFolder(TMemoryFolder* folder) {
  if (!folder || folder->Memory != this || folder == Root) return;
  TMemoryFolder* parent = folder->Parent;
  int index = parent->Folders.IndexOf(folder);
  if (index < 0) return;
  // Out of the parent before anyone is told, so a listener that redraws from the tree no longer
  // finds the group. Its own Parent pointer stays set during the calls.
  parent->Folders.Extract(static_cast<unsigned>(index));
  DeleteContents(folder);
  const Call calls[] = {{kFolderDeleted, folder}, {kModified, this}};
  Notify(calls, 2);
  delete folder;
}

// Null data gives a zeroed record, a null folder the root. With notify false nothing is announced,
// not even that another memory lost its hot key; AnnounceModified can follow a batch.
TMemoryItem* TMemory::AddItem(TMemoryFolder* folder, const TMemoryItemData* data, bool notify) {
  if (!folder) folder = Root;
  if (folder->Memory != this) return nullptr;
  TMemoryItem* item = new TMemoryItem(this, folder);
  if (data) item->Data = *data;
  // Overrides any id in the record passed in, so a copied record does not bring a second memory
  // with the same id.
  item->Data.id = NextItemId++;
  folder->Items.Insert(item, static_cast<unsigned>(-1));
  // The key moves to the new memory: one record holds it, so that the file
  // recalls after a restart what the key recalls now.
  if (IsMemoryHotKey(item->Data.hotKey)) {
    TMemoryItem* holder = HotKeyEntry(item->Data.hotKey);
    HotKeyEntry(item->Data.hotKey) = item;
    if (holder && holder != item) {
      holder->Data.hotKey = 0;
      if (notify) {
        const Call calls[] = {{kItemChanged, holder}, {kContentChanged, holder->Folder}};
        Notify(calls, 2);
      }
    }
  }
  if (notify) {
    const Call calls[] = {{kItemAdded, item}, {kContentChanged, folder}, {kModified, this}};
    Notify(calls, 3);
  }
  return item;
}

void TMemory::UpdateItem(TMemoryItem* item, const TMemoryItemData* data) {
  if (!item || item->Memory != this || !data) return;
  const uint32_t oldKey = item->Data.hotKey;
  // The entry is released only if this item holds it. After a load two records may carry the same
  // key while the table names one; editing the other must not take the key from its holder.
  if (IsMemoryHotKey(oldKey) && HotKeyEntry(oldKey) == item) HotKeyEntry(oldKey) = nullptr;
  // The id is kept whatever the new record says, so selections remembered by id stay valid across
  // an edit.
  const uint32_t id = item->Data.id;
  item->Data = *data;
  item->Data.id = id;
  const uint32_t key = item->Data.hotKey;
  if (IsMemoryHotKey(key)) {
    TMemoryItem* holder = HotKeyEntry(key);
    if (holder && holder != item) {
      holder->Data.hotKey = 0;
      const Call calls[] = {{kItemChanged, holder}, {kContentChanged, holder->Folder}};
      Notify(calls, 2);
    }
    HotKeyEntry(key) = item;
  }
  const Call calls[] = {{kItemChanged, item}, {kContentChanged, item->Folder}, {kModified, this}};
  Notify(calls, 3);
}

void TMemory::DeleteItem(TMemoryItem* item) {
  if (!item || item->Memory != this || !item->Folder) return;
  TMemoryFolder* folder = item->Folder;
  int index = folder->Items.IndexOf(item);
  if (index < 0) return;
  // Removed from the list first, announced while the object still lives, deleted last. The hot key
  // entry goes with the destructor, so during the calls GetHotkeyItem can still return this item.
  folder->Items.Extract(static_cast<unsigned>(index));
  const Call calls[] = {{kItemDeleted, item}, {kContentChanged, folder}, {kModified, this}};
  Notify(calls, 3);
  delete item;
}

void TMemory::MoveItem(TMemoryFolder* target, TMemoryItem* item) {
  if (!target) target = Root;
  if (!item || target->Memory != this || item->Memory != this || target == item->Folder) return;
  TMemoryFolder* from = item->Folder;
  int index = from ? from->Items.IndexOf(item) : -1;
  if (index < 0) return;
  from->Items.Extract(static_cast<unsigned>(index));
  // A move is told as a deletion and an addition of the same pointer, with kModified once at the
  // end. The object, its id and its hot key survive, and item->Folder still names the old group
  // during the first two calls.
  const Call removed[] = {{kItemDeleted, item}, {kContentChanged, from}};
  Notify(removed, 2);
  target->Items.Insert(item, static_cast<unsigned>(-1));
  item->Folder = target;
  const Call added[] = {{kItemAdded, item}, {kContentChanged, target}, {kModified, this}};
  Notify(added, 3);
}

// Unlike MoveItem, it accepts the item's own group as target and then makes a duplicate there.
TMemoryItem* TMemory::CopyItem(TMemoryFolder* target, TMemoryItem* item) {
  if (!target) target = Root;
  if (!item || target->Memory != this || item->Memory != this) return nullptr;
  TMemoryItem* copy = new TMemoryItem(this, target);
  copy->Data = item->Data;
  copy->Data.id = NextItemId++;
  // The key stays with the source alone; a copy carrying it too would take
  // it over at the next load.
  copy->Data.hotKey = 0;
  target->Items.Insert(copy, static_cast<unsigned>(-1));
  const Call calls[] = {{kItemAdded, copy}, {kContentChanged, target}, {kModified, this}};
  Notify(calls, 3);
  return copy;
}

// Only fills entries, so the table must be cleared beforehand. When several records carry one key
// the last visited wins: with the same key on a memory in the root and on one in a subgroup, the
// subgroup's gets it.
void TMemory::RebuildHotKeys(TMemoryFolder* folder) {
  for (int i = 0; i < folder->GetItemCount(); ++i) {
    TMemoryItem* item = folder->GetItem(i);
    if (IsMemoryHotKey(item->Data.hotKey)) HotKeyEntry(item->Data.hotKey) = item;
  }
  for (int i = 0; i < folder->GetFolderCount(); ++i) RebuildHotKeys(folder->GetFolder(i));
}

// ---- the file --------------------------------------------------------------------

namespace {

constexpr unsigned kChunk = 64 * 1024;

// Reads the file through a buffer of its own: the tree is read in small
// pieces, and one system call each would dominate a large file.
class TReader {
public:
  explicit TReader(TmyFile* file) : File(file), Buffer(kChunk) {}
  // All or nothing by its result: false means fewer bytes were left, though out may be partly
  // written. A 272-byte record with 100 bytes left in the buffer takes those 100, refills, then
  // takes 172.
  bool Read(void* out, unsigned bytes) {
    auto* dst = static_cast<uint8_t*>(out);
    while (bytes) {
      if (Position == Filled) {
        if (Ended) return false;
        int got = File->Read(Buffer.data(), static_cast<int>(kChunk));
        // End of file and a read error are treated alike, and Ended makes the result final, so
        // later reads fail without asking the file again.
        if (got <= 0) {
          Ended = true;
          return false;
        }
        Position = 0;
        Filled = static_cast<unsigned>(got);
      }
      unsigned n = Filled - Position < bytes ? Filled - Position : bytes;
      std::memcpy(dst, Buffer.data() + Position, n);
      Position += n;
      dst += n;
      bytes -= n;
    }
    return true;
  }
  // True when nothing follows what was read.
  bool AtEnd() {
    // The test consumes a byte when there is one, so it belongs after the last Read.
    uint8_t next;
    return !Read(&next, 1);
  }

private:
  TmyFile* File;
  std::vector<uint8_t> Buffer;
  unsigned Position = 0, Filled = 0;
  bool Ended = false;
};

}  // namespace

// One folder block into folder (its name already set). Items and groups read
// before a cut stay; the one being read is dropped.
int TMemory::ReadFolder(void* reader, TMemoryFolder* folder, uint32_t version, int depth) {
  TReader& in = *static_cast<TReader*>(reader);
  // The folder's id, its count of memories and its count of subgroups, in the order WriteFolder
  // puts them.
  uint32_t header[3];
  if (!in.Read(header, sizeof header)) return kReadCut;
  folder->Id = header[0];
  // Every version from 0x00010002 on is read as 272 bytes, which holds because LoadFile refuses
  // files newer than kMemoryFileVersion. A new record size needs its own case here.
  const unsigned recordSize = version >= 0x00010002 ? 272 : version == 0x00010001 ? 256 : 160;
  uint8_t record[272];
  for (uint32_t n = 0; n < header[1]; ++n) {
    // Each memory is created only after its bytes have arrived, so a damaged, huge count ends at
    // the end of the file instead of reserving space for it.
    if (!in.Read(record, recordSize)) return kReadCut;
    TMemoryItem* item = new TMemoryItem(this, folder);
    if (recordSize == 272) std::memcpy(&item->Data, record, 272);
    else if (recordSize == 256) ConvertMemoryItemV1(record, &item->Data);
    else ConvertMemoryItemV0(record, &item->Data);
    folder->Items.Insert(item, static_cast<unsigned>(-1));
  }
  for (uint32_t n = 0; n < header[2]; ++n) {
    uint8_t name[64];
    TmyString text;
    if (version >= 0x00010001) {
      if (!in.Read(name, 64)) return kReadCut;
      text = MemoryText(reinterpret_cast<const uint16_t*>(name), 32);
    } else {
      if (!in.Read(name, 32)) return kReadCut;
      uint16_t wide[32];
      AnsiToField(name, 32, wide, 32);
      text = MemoryText(wide, 32);
    }
    // A group deeper than the limit refuses the whole file.
    if (depth >= kMemoryMaxDepth) return kReadTooDeep;
    // The subgroup joins its parent only once it was read whole; until then it must be deleted
    // here on each way out.
    auto* sub = new TMemoryFolder(this, folder, text);
    int result = ReadFolder(reader, sub, version, depth + 1);
    if (result == kReadTooDeep) {
      delete sub;
      return kReadTooDeep;
    }
    // The cut passes up through every level. If the file ends inside Memory/A/B, B is dropped,
    // then A with all its memories, while the root's own memories and the groups before A remain.
    if (result != kReadWhole) {
      delete sub;
      return kReadCut;
    }
    folder->Folders.Insert(sub, static_cast<unsigned>(-1));
  }
  return kReadWhole;
}

// False does not mean the database is unchanged: a cut file has already replaced it with the part
// that could be read. Callers that must tell the two apart use LoadFile.
bool TMemory::Load(const TmyString& fileName) { return LoadFile(fileName) == LoadResult::Whole; }

TMemory::LoadResult TMemory::LoadFile(const TmyString& fileName) {
  TmyFile file(fileName, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL);
  if (!file.GetHandle()) return LoadResult::Refused;
  TReader in(&file);
  // Magic, version, next folder id, next item id, and a fifth value that is written as 0 and not
  // looked at here.
  uint32_t header[5];
  if (!in.Read(header, sizeof header) || header[0] != kMemoryFileMagic || header[1] > kMemoryFileVersion)
    return LoadResult::Refused;
  // Read apart from the database: a refused file leaves it as it was.
  std::unique_ptr<TMemoryFolder> root(new TMemoryFolder(this, nullptr, Root->Name));
  int result = ReadFolder(&in, root.get(), header[1], 0);
  if (result == kReadTooDeep) return LoadResult::Refused;
  // Bytes after the root's block are memories a changed count has cut off:
  // the file did not read completely.
  if (result == kReadWhole && !in.AtEnd()) result = kReadCut;
  // The old tree dies without a deletion notice for its items and groups. By the time kModified
  // arrives the pointers a listener kept are dead, so its handler must not use them; kLoaded then
  // follows as the sign to rebuild.
  Clear();
  delete Root;
  Root = root.release();
  NextFolderId = header[2];
  NextItemId = header[3];
  RebuildHotKeys(Root);
  const Call calls[] = {{kModified, this}, {kLoaded, this}};
  Notify(calls, 2);
  return result == kReadWhole ? LoadResult::Whole : LoadResult::Cut;
}

// Writes the folder's numbers, its memories, then for each subgroup the name followed by its own
// block. The root's name is not written; LoadFile carries over the present one. Records go out as
// raw bytes, so any change to TMemoryItemData changes the file format.
void TMemory::WriteFolder(void* out, const TMemoryFolder* folder) const {
  auto& bytes = *static_cast<std::vector<uint8_t>*>(out);
  auto put = [&bytes](const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  };
  const uint32_t header[3] = {folder->Id, static_cast<uint32_t>(folder->GetItemCount()),
                              static_cast<uint32_t>(folder->GetFolderCount())};
  put(header, sizeof header);
  for (int i = 0; i < folder->GetItemCount(); ++i) put(&folder->GetItem(i)->Data, sizeof(TMemoryItemData));
  for (int i = 0; i < folder->GetFolderCount(); ++i) {
    const TMemoryFolder* sub = folder->GetFolder(i);
    uint16_t name[32];
    SetMemoryText(name, 32, sub->Name);
    put(name, sizeof name);
    WriteFolder(out, sub);
  }
}

// A root with two memories and one empty group gives 20 + 12 + 2 * 272 + 64 + 12 = 652 bytes.
std::vector<uint8_t> TMemory::FileImage() const {
  std::vector<uint8_t> image;
  const uint32_t header[5] = {kMemoryFileMagic, kMemoryFileVersion, NextFolderId, NextItemId, 0};
  image.insert(image.end(), reinterpret_cast<const uint8_t*>(header), reinterpret_cast<const uint8_t*>(header + 5));
  WriteFolder(&image, Root);
  return image;
}

bool TMemory::Save(const TmyString& fileName) {
  // The whole image first: it goes out in large writes beside the file,
  // and a failure anywhere in it leaves the old file as it was.
  const std::vector<uint8_t> image = FileImage();
  return ReplaceFileContents(fileName, image.data(), image.size());
}

// ---- paths -----------------------------------------------------------------------

int SortFoldersByName(TMemoryFolder* folder, const TmyString& prefix, TmyStringList* list) {
  return SortFoldersByName(folder, prefix, list, nullptr);
}

// Lists a group before its subgroups, each as a full path, and pushes its id in step, so ids and
// list run parallel. Returns the number of memories in the group and everything below it.
int SortFoldersByName(TMemoryFolder* folder, const TmyString& prefix, TmyStringList* list, std::vector<uint32_t>* ids) {
  const TmyString path = prefix.GetLength() ? prefix + "/" + folder->GetName() : folder->GetName();
  list->Add(path, -1);
  if (ids) ids->push_back(folder->GetId());
  std::vector<TMemoryFolder*> subs;
  // Sorts a copy of the pointers; the order in the database, and so in the file, stays as it is.
  // Equal names fall back to the id.
  for (int i = 0; i < folder->GetFolderCount(); ++i) subs.push_back(folder->GetFolder(i));
  std::stable_sort(subs.begin(), subs.end(), [](TMemoryFolder* a, TMemoryFolder* b) {
    int order = lstrcmpA(a->GetName().GetText(), b->GetName().GetText());
    return order != 0 ? order < 0 : a->GetId() < b->GetId();
  });
  int count = folder->GetItemCount();
  for (TMemoryFolder* sub : subs) count += SortFoldersByName(sub, path, list, ids);
  return count;
}

// Climbs from the group to the root and puts each name in front, giving for example
// "Memory/Air/Tower". A null folder gives an empty path, and out may be null.
TmyString GetMemoryFolderPath(TmyString* out, const TMemoryFolder* folder) {
  TmyString path;
  for (const TMemoryFolder* f = folder; f; f = f->GetParent())
    path = path.GetLength() ? f->GetName() + "/" + path : f->GetName();
  // The root's own name stands for the root, whatever a group is called.
  if (out) *out = path;
  return path;
}

TMemoryFolder* FindMemoryFolder(TMemoryFolder* root, const TmyString& path, bool nullWhenMissing) {
  if (!root) return nullptr;
  // What a failed search returns: null for callers that must notice, else the root as a usable
  // fallback.
  TMemoryFolder* const miss = nullWhenMissing ? nullptr : root;
  const TmyString name = root->GetName();
  if (path == name) return root;
  // The length test comes first so that the character after the root's name can be read. That
  // character must be the separator: "Memory2/Air" begins with "Memory" but has "2" there and is a
  // miss.
  if (path.GetLength() <= name.GetLength() || path.SubString(0, name.GetLength()) != name ||
      path.GetText()[name.GetLength()] != '/')
    return miss;
  TMemoryFolder* folder = root;
  unsigned start = name.GetLength() + 1;
  for (;;) {
    // For "Memory/Air/Tower" start is 7 and the slash is found at 10, so the part is "Air"; the
    // next round starts at 11, finds no slash and takes "Tower" as the last part. A group whose
    // name contains "/" cannot be reached this way.
    int slash = path.FindChar('/', start);
    unsigned end = slash < 0 ? path.GetLength() : static_cast<unsigned>(slash);
    const TmyString part = path.SubString(start, end - start);
    TMemoryFolder* next = nullptr;
    for (int i = 0; i < folder->GetFolderCount() && !next; ++i)
      if (folder->GetFolder(i)->GetName() == part) next = folder->GetFolder(i);
    if (!next) return miss;
    folder = next;
    if (slash < 0) return folder;
    start = end + 1;
  }
}

namespace {

void CollectSlashNames(const TMemoryFolder* folder, TmyString* list) {
  for (int i = 0; i < folder->GetFolderCount(); ++i) {
    const TMemoryFolder* sub = folder->GetFolder(i);
    // Adds the full path on a line of its own. The search goes on below such a group too, so
    // nested ones are listed as well.
    if (!IsMemoryFolderNameUsable(sub->GetName())) *list += "\r\n\"" + GetMemoryFolderPath(nullptr, sub) + "\"";
    CollectSlashNames(sub, list);
  }
}

}  // namespace

TmyString MemoryFolderSlashNotice(const TMemoryFolder* root) {
  TmyString list;
  if (root) CollectSlashNames(root, &list);
  // Empty when no name needs mention, so a caller can tell from the length whether there is
  // anything to show.
  if (!list.GetLength()) return list;
  return TmyString(kMemoryFolderSlashNotice) + list;
}
