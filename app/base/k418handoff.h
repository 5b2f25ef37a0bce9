// The record that hands the active channel's tuning to a sibling receiver
// program (WM_COPYDATA code 1037): 5200 little-endian bytes, every byte not
// named here 0. The same program takes it from its siblings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr unsigned long kHandoffCode = 1037;
// The AGC word's value that leaves the receiving channel's AGC as it is.
constexpr int32_t kHandoffKeep = static_cast<int32_t>(0x80000000u);

#pragma pack(push, 1)
struct TK418HandoffRecord {
  uint8_t Reserved0[1048];
  uint64_t Frequency;          // Hz
  int32_t Mode;                // mode code
  int32_t Bandwidth;           // Hz, of the current mode
  int32_t Gain;                // the manual gain setting
  int32_t LevelOffsetHigh;     // 1 when the sender's level offset is 12 dB or more
  int32_t AGC;                 // 0 off, speed index 0 to 2 plus 1, else kHandoffKeep
  int32_t Reserved1076;
  double SquelchLevel;
  int32_t Word1088;            // -1
  int32_t Word1092;            // -1
  int32_t Reserved1096;
  uint16_t SquelchFlags;       // bit 0: level squelch on
  uint8_t Reserved1102[5200 - 1102];

  TK418HandoffRecord() {
    std::memset(this, 0, sizeof *this);
    Word1088 = Word1092 = -1;
  }
};
#pragma pack(pop)

static_assert(sizeof(TK418HandoffRecord) == 5200);
static_assert(offsetof(TK418HandoffRecord, Frequency) == 1048);
static_assert(offsetof(TK418HandoffRecord, Mode) == 1056);
static_assert(offsetof(TK418HandoffRecord, Bandwidth) == 1060);
static_assert(offsetof(TK418HandoffRecord, Gain) == 1064);
static_assert(offsetof(TK418HandoffRecord, LevelOffsetHigh) == 1068);
static_assert(offsetof(TK418HandoffRecord, AGC) == 1072);
static_assert(offsetof(TK418HandoffRecord, SquelchLevel) == 1080);
static_assert(offsetof(TK418HandoffRecord, Word1088) == 1088);
static_assert(offsetof(TK418HandoffRecord, Word1092) == 1092);
static_assert(offsetof(TK418HandoffRecord, SquelchFlags) == 1100);
