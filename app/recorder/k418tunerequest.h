// TK418TuneRequest: the 5216-byte record another program sends (WM_COPYDATA
// codes 4 and 7) to tune this one and optionally record; the recorder reads
// its recording fields, the receiver panel the tuning ones.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct TK418TuneRequest {
  char FileName[1024];       // ANSI, zero-terminated
  uint32_t Increment;        // 0: overwrite an existing file, else increment the name
  uint32_t Reserved1028;
  uint32_t SizeLimitKB;      // 0: none
  uint32_t Split;            // non-zero: split large recordings
  uint32_t TargetDDC;        // non-zero: the DDC, 0: the active channel
  uint32_t Reserved1044;
  uint64_t Frequency;        // Hz
  int32_t Mode;              // 0x80000000 keeps
  uint32_t Bandwidth;        // 0x80000000 keeps
  int32_t ManualGain;        // 0x80000000 keeps
  int32_t Attenuator;        // dB; 0x80000000 keeps
  int32_t AGC;
  int32_t Offset;            // 0x80000000: none
  double SquelchLevel;       // applied when negative
  uint32_t Reserved1088;
  int32_t AudioFilter;
  uint32_t AudioFilterSize;
  uint16_t SquelchFlags;
  uint16_t SquelchValue;
  int32_t AudioFilterLow;
  int32_t AudioFilterHigh;
  int32_t DeEmphasis;
  uint8_t Reserved1116[5200 - 1116];
  uint32_t TimeLimit;        // seconds; 0: none
  uint32_t SquelchPauseTime; // seconds, audio recordings only
  uint32_t RecordingFlags;   // bit 0 or 1: store frequency, date and time
  uint32_t Reserved5212;
};
#pragma pack(pop)
static_assert(sizeof(TK418TuneRequest) == 5216);
static_assert(offsetof(TK418TuneRequest, Increment) == 1024);
static_assert(offsetof(TK418TuneRequest, SizeLimitKB) == 1032);
static_assert(offsetof(TK418TuneRequest, Split) == 1036);
static_assert(offsetof(TK418TuneRequest, TargetDDC) == 1040);
static_assert(offsetof(TK418TuneRequest, Frequency) == 1048);
static_assert(offsetof(TK418TuneRequest, SquelchLevel) == 1080);
static_assert(offsetof(TK418TuneRequest, AudioFilter) == 1092);
static_assert(offsetof(TK418TuneRequest, SquelchFlags) == 1100);
static_assert(offsetof(TK418TuneRequest, DeEmphasis) == 1112);
static_assert(offsetof(TK418TuneRequest, TimeLimit) == 5200);
static_assert(offsetof(TK418TuneRequest, SquelchPauseTime) == 5204);
static_assert(offsetof(TK418TuneRequest, RecordingFlags) == 5208);
