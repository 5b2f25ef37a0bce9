// What the memory tests share: a scratch folder, whole-file reads and
// writes, a listener that logs every call, and records built by field.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "k418memory.h"

namespace memtest {

// A folder of its own below the temporary folder, emptied on construction.
inline std::string ScratchFolder(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // GetTempPathA ends its path with a backslash, so the name follows directly. The process id
  // keeps two test programs running at once out of each other's files.
  std::string folder = std::string(temp) + "halvex-memory-" + name + "-" + std::to_string(GetCurrentProcessId());
  // The result is ignored because the folder may be left from an earlier run with the same process
  // id; the loop below then empties it.
  CreateDirectoryA(folder.c_str(), nullptr);
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // Just the files directly in the folder go. Subfolders stay, and the same check skips the
      // "." and ".." entries.
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + entry.cFileName).c_str());
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  // The closing backslash is part of the contract: callers append a bare file name, as in folder +
  // "memories.csv".
  return folder + "\\";
}

// A file that can't be opened gives an empty vector, the same as a file of no bytes, so a test
// that must tell them apart has to check for the file itself.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  DWORD size = GetFileSize(file, nullptr), got = 0;
  bytes.resize(size);
  if (size) ReadFile(file, bytes.data(), size, &got, nullptr);
  // Cut to what was really read, so a short or failed read leaves no zero bytes at the end that
  // could pass for file content.
  bytes.resize(got);
  CloseHandle(file);
  return bytes;
}

// Replaces the whole file: CREATE_ALWAYS drops old content, and a size of 0 leaves an empty file.
inline void WriteAll(const std::string& path, const void* data, size_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  if (size) WriteFile(file, data, static_cast<DWORD>(size), &done, nullptr);
  CloseHandle(file);
}
inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteAll(path, bytes.data(), bytes.size());
}
inline void WriteAll(const std::string& path, const std::string& text) { WriteAll(path, text.data(), text.size()); }

// Every call as "name:What(argument)", the argument a group's name or an
// item's callsign.
class LogListener : public TMemoryCallback {
public:
  // Keeps the pointer to the log, so the vector must outlive the listener's last call. Several
  // listeners can share one log, where the name before the colon tells them apart and the order of
  // calls between them shows.
  LogListener(std::vector<std::string>* log, const char* name) : Log(log), Name(name) {}
  void OnItemAdded(TMemoryItem* i) override { Add("ItemAdded", i); }
  void OnItemChanged(TMemoryItem* i) override { Add("ItemChanged", i); }
  void OnItemDeleted(TMemoryItem* i) override { Add("ItemDeleted", i); }
  void OnFolderAdded(TMemoryFolder* f) override { Add("FolderAdded", f); }
  void OnFolderChanged(TMemoryFolder* f) override { Add("FolderChanged", f); }
  void OnFolderContentChanged(TMemoryFolder* f) override { Add("ContentChanged", f); }
  void OnFolderDeleted(TMemoryFolder* f) override { Add("FolderDeleted", f); }
  void OnMemoryModified(TMemory*) override { Log->push_back(Name + ":Modified"); }
  void OnMemoryLoaded(TMemory*) override { Log->push_back(Name + ":Loaded"); }

private:
  // The callsign is copied into the log during the call, so entries stay readable after the item
  // is gone.
  void Add(const char* what, TMemoryItem* i) { Log->push_back(Name + ":" + what + "(" + i->GetCallsign().GetText() + ")"); }
  void Add(const char* what, TMemoryFolder* f) { Log->push_back(Name + ":" + what + "(" + f->GetName().GetText() + ")"); }
  std::vector<std::string>* Log;
  std::string Name;
};

// Fields not given stay zero, flags included, so the record marks no optional part as stored.
inline TMemoryItemData Record(const char* callsign, uint64_t hz, uint32_t hotKey = 0) {
  TMemoryItemData d = {};
  SetMemoryText(d.callsign, 32, callsign);
  d.frequency = hz;
  d.hotKey = hotKey;
  return d;
}

// The database's file image, through Save.
inline std::vector<uint8_t> Image(TMemory* memory, const std::string& folder) {
  // The folder must end in a backslash, as ScratchFolder returns it.
  const std::string path = folder + "image.k4m";
  memory->Save(path.c_str());
  std::vector<uint8_t> bytes = ReadAll(path);
  DeleteFileA(path.c_str());
  return bytes;
}

// Little-endian pieces of a hand-built file.
struct Bytes {
  std::vector<uint8_t> data;
  // Copies the integer's own bytes, which are little-endian on Windows. Each piece returns the
  // object, so a file can be written as one chain in file order.
  Bytes& u32(uint32_t v) { return raw(&v, 4); }
  Bytes& u64(uint64_t v) { return raw(&v, 8); }
  Bytes& raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
  Bytes& zeros(size_t n) {
    data.insert(data.end(), n, 0);
    return *this;
  }
  // Five 32-bit values, 20 bytes, the last one zero.
  Bytes& header(uint32_t version, uint32_t nextFolder, uint32_t nextItem) {
    return u32(kMemoryFileMagic).u32(version).u32(nextFolder).u32(nextItem).u32(0);
  }
  Bytes& folder(uint32_t id, uint32_t items, uint32_t folders) { return u32(id).u32(items).u32(folders); }
  // A name field of 32 UTF-16 units.
  Bytes& name(const char* text) {
    uint16_t units[32] = {};
    // The array starts zeroed, so a short name is padded, while one of 32 characters or more fills
    // the field with no terminator. The cast to uint8_t comes first so that a byte such as 0xE9
    // becomes 0x00E9 and isn't sign-extended to 0xFFE9.
    for (int i = 0; text[i] && i < 32; ++i) units[i] = static_cast<uint8_t>(text[i]);
    return raw(units, 64);
  }
  // The record goes in as it lies in memory, so a change to the layout of TMemoryItemData changes
  // these hand-built files too.
  Bytes& item(const TMemoryItemData& d) { return raw(&d, sizeof d); }
};

}  // namespace memtest
