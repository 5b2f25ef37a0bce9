// The radio description: the copy that moves its inner pointers, and the
// main window's own record (see kvpradio.h).
#include "kvpradio.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "myfile.h"

// Builds, copies and frees description records that hold 32-bit addresses of their own tables.
// FillKvpRadioDescription ties a record to the block it was filled in, so CopyRadioDescription has
// to rebase those addresses when it duplicates one. The copy comes from malloc and goes back
// through FreeRadioDescription.
void* CopyRadioDescription(const void* record) {
  if (!record) return nullptr;
  uint32_t size;
  std::memcpy(&size, record, 4);
  if (size < kKvpDescriptionMinSize || size > kKvpDescriptionMaxSize) return nullptr;
  auto* copy = static_cast<uint8_t*>(std::malloc(size));
  if (!copy) return nullptr;
  std::memcpy(copy, record, size);
  const uint32_t from = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
  const uint32_t to = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(copy));
  for (uint32_t offset : kKvpDescriptionPointers) {
    uint32_t value;
    std::memcpy(&value, copy + offset, 4);
    // Only addresses inside the source move; anything else is the
    // plug-in's own and stays as it was given.
    if (value == 0 || value < from || value - from >= size) continue;
    // The offset into the record is kept: with the source at 0x1000 and the copy at 0x5000, 0x1190
    // becomes 0x5190. Unsigned wrap-around makes this work for a copy at a lower address too.
    value = value - from + to;
    std::memcpy(copy + offset, &value, 4);
  }
  return copy;
}

void FreeRadioDescription(void* record) { std::free(record); }

namespace {

void CopyText(char* field, size_t room, const char* text) {
  std::strncpy(field, text, room - 1);
  // strncpy writes no terminator when the text fills the room, so a 32-byte field keeps at most 31
  // characters.
  field[room - 1] = 0;
}

}  // namespace

void FillKvpRadioDescription(KvpRadioDescription* r, const char* serial, uint32_t versionDigits, bool range50MHz) {
  std::memset(r, 0, sizeof *r);
  r->Size = kKvpDescriptionSize;
  r->Word4 = 400;
  r->Word8 = 12;
  CopyText(r->Maker, sizeof r->Maker, "Velmora");
  CopyText(r->Model, sizeof r->Model, "Halvex");
  // Sixteen bytes of text, not necessarily terminated.
  std::strncpy(r->Serial, serial ? serial : "", sizeof r->Serial);
  CopyText(r->Name, sizeof r->Name, "Halvex");
  r->Version = versionDigits;
  r->Word164 = 1;
  r->Word168 = 0x0F;
  r->Capabilities = 0x3005;
  r->Word200 = 0x103;
  r->LowestLevel = -140;
  r->RangeCount = 1;
  // An address inside this very block: a plain memcpy of the record would still point here.
  r->Ranges = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r->Range));
  r->ModeCount = 11;
  r->ModeSize = sizeof(KvpModeEntry);
  r->Modes = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r->ModeTable));
  r->Word240 = 1;
  r->Word244 = 21;
  r->Word248 = 3;
  r->Word260 = 7;
  r->Word272 = 150;
  r->HighestVolume = 31;
  r->Word280 = 1;
  r->Word388 = 0x380160;
  r->Range[0] = 0;
  r->Range[1] = range50MHz ? 50000 : 32000;
  r->Range[2] = 1;
  // The count must agree with ModeCount, kKvpModeCodes and ModeTable; every mode gets the same six
  // words.
  for (int i = 0; i < 11; ++i) r->ModeTable[i] = {kKvpModeCodes[i], {100, 0, 60000, 1, 30000, 0}};
}

uint32_t KvpVersionDigits() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const uint64_t v = GetFileVersion(path);
  // Four bits of each part are kept: version 1.2.3 gives 0x123, while a part of 18 wraps to 2.
  const uint32_t major = static_cast<uint32_t>(v >> 48) & 0xF;
  const uint32_t minor = static_cast<uint32_t>(v >> 32) & 0xF;
  const uint32_t build = static_cast<uint32_t>(v >> 16) & 0xF;
  return major << 8 | minor << 4 | build;
}
