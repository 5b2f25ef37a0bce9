// The radio description plug-ins are given: a size-prefixed little-endian
// record whose pointer fields hold addresses inside the record itself, so a
// copy must move them with it. The main window fills a 720-byte one; a
// plug-in may hand the host a record of its own (callback 0x4006).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvpcodes.h"

// A mode entry: the mode code and six words sent as they stand.
struct KvpModeEntry {
  uint32_t Mode;
  uint32_t Words[6];
};
static_assert(sizeof(KvpModeEntry) == 28, "seven 32-bit words");

#pragma pack(push, 1)
struct KvpRadioDescription {
  uint32_t Size;         // 0: record size in bytes
  uint32_t Word4;        // 4
  uint32_t Word8;        // 8
  char Maker[32];        // 12
  char Model[32];        // 44
  char Serial[16];       // 76
  char Name[64];         // 92
  uint32_t Version;      // 156: (major & 0xF) << 8 | (minor & 0xF) << 4 | (build & 0xF)
  uint32_t Gap160;       // 160
  uint32_t Word164;      // 164
  uint32_t Word168;      // 168
  uint32_t Pointer172;   // 172: pointer field, null here
  uint8_t Gap176[16];    // 176
  uint32_t Capabilities; // 192
  uint32_t Gap196;       // 196
  uint32_t Word200;      // 200
  int32_t LowestLevel;   // 204: dBm
  uint32_t Word208;      // 208
  uint8_t Gap212[8];     // 212
  uint32_t RangeCount;   // 220
  uint32_t Ranges;       // 224: address of Range
  uint32_t ModeCount;    // 228
  uint32_t ModeSize;     // 232
  uint32_t Modes;        // 236: address of ModeTable
  uint32_t Word240;      // 240
  uint32_t Word244;      // 244
  uint32_t Word248;      // 248
  uint8_t Gap252[8];     // 252
  uint32_t Word260;      // 260
  uint32_t Gap264;       // 264
  uint32_t Word268;      // 268
  uint32_t Word272;      // 272
  uint32_t HighestVolume; // 276
  uint32_t Word280;      // 280
  uint8_t Gap284[8];     // 284
  uint32_t Word292;      // 292
  uint8_t Gap296[92];    // 296
  uint32_t Word388;      // 388
  uint8_t Gap392[8];     // 392
  uint32_t Range[3];     // 400: lowest kHz, highest kHz, 1
  KvpModeEntry ModeTable[11];  // 412
};
#pragma pack(pop)
static_assert(sizeof(KvpRadioDescription) == 720, "the record plug-ins read");
static_assert(offsetof(KvpRadioDescription, Version) == 156 && offsetof(KvpRadioDescription, Capabilities) == 192,
              "fields plug-ins read");
static_assert(offsetof(KvpRadioDescription, Ranges) == 224 && offsetof(KvpRadioDescription, Modes) == 236,
              "the two table pointers");
static_assert(offsetof(KvpRadioDescription, HighestVolume) == 276 && offsetof(KvpRadioDescription, Word388) == 388,
              "volume and the last word before the tables");
static_assert(offsetof(KvpRadioDescription, Range) == 400 && offsetof(KvpRadioDescription, ModeTable) == 412,
              "the two tables");

// The byte offsets of the record's pointer fields, each an address inside
// the record (or null).
constexpr uint32_t kKvpDescriptionPointers[] = {0xAC,  0xB8,  0xBC,  0xC4,  0xE0,  0xEC, 0x108,
                                                0x134, 0x13C, 0x144, 0x150, 0x168, 0x180};
constexpr uint32_t kKvpDescriptionSize = 720;
// A record must reach past its last pointer field; larger than this is not
// a description.
constexpr uint32_t kKvpDescriptionMinSize = 0x180 + 4;
constexpr uint32_t kKvpDescriptionMaxSize = 65536;

// The program's mode list, by mode code, as the description carries it.
constexpr uint32_t kKvpModeCodes[11] = {1, 8, 4, 5, 0, 2, 14, 13, 18, 7, 20};

// A deep copy of a size-prefixed record: null for a null record, a size
// outside 388 to 65536 bytes or a failed allocation. A pointer field that
// points inside the source record moves with the copy; any other value
// (null, or an address elsewhere) is copied as it is.
void* CopyRadioDescription(const void* record);
void FreeRadioDescription(void* record);

// Fills a 720-byte block in place (zero first): maker "Velmora", model and
// name "Halvex", the serial text, the version digits, the range up to 32000
// or 50000 kHz and the eleven modes.
void FillKvpRadioDescription(KvpRadioDescription* record, const char* serial, uint32_t versionDigits,
                             bool range50MHz);
// The version digits of the program file's version resource.
uint32_t KvpVersionDigits();
