// TK418SchedulerEvent: one scheduler task, a packed record of 700 bytes
// (175 little-endian words, the last a checksum over the others). The same
// bytes are the task in memory, in the editor and in "Scheduler.k4s", which
// is nothing but these records one after another: the offsets below are the
// file's format. The state block owns the task list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mylist.h"

#pragma pack(push, 1)
struct TK418SchedulerEvent {
  uint32_t enabled;          // 1 takes part in scheduling; 0 disabled (a running task stops)
  uint32_t runState;         // 0 idle; 1..N audio on channel runState - 1; N + 1 the DDC recording
  uint32_t reserved;
  uint32_t startDate;        // seconds since 2000 of the first day's 00:00
  uint32_t untilDate;        // seconds of the last day's 00:00 (repeat and useUntil)
  uint32_t startTime;        // seconds after 00:00
  uint32_t weekDays;         // bit 0 Sunday .. bit 6 Saturday
  uint32_t maxRecordTime;    // seconds after the scheduled start; 0 no limit
  uint32_t maxFileSize;      // MB of 1,048,576 bytes; 0 no limit
  uint64_t frequency;        // Hz
  uint32_t bandwidth;        // audio: Hz; DDC: index of the DDC type
  int32_t modeIndex;         // 0..10 mode list index; -1 a DDC recording
  uint32_t squelchFlags;     // bit 0 level, bit 1 noise, bit 8 voice
  int32_t levelSquelch;      // dBm
  uint32_t noiseSquelch;     // %
  uint32_t voiceSquelch;     // %
  uint32_t audioFilterOn;
  uint32_t audioFilterLow;   // Hz
  uint32_t audioFilterHigh;  // Hz
  int32_t deEmphasis;        // tenths of dB per octave
  char description[64];
  char fileName[128];
  uint32_t actions;          // bit 0 record, 1 plug-in, 2 program; 4, 5 run-time "started" marks
  char pluginName[128];
  char appPath[256];
  uint32_t nextTime;         // seconds of the next start; 0 not planned; 0xFFFFFFFF ended
  uint32_t deleteWhenEnded;
  uint32_t maxSquelchTime;   // seconds; 0 no limit
  uint32_t repeatPeriod;     // seconds
  uint32_t squelchSince;     // run-time: when the squelch last closed
  uint32_t squelched;        // run-time: the squelch state at the last tick
  uint32_t repeat;
  uint32_t useUntil;
  uint32_t checksum;         // sum of words 0..173, modulo 2^32
};
#pragma pack(pop)

static_assert(sizeof(TK418SchedulerEvent) == 700, "a task is 700 bytes on disk");
static_assert(offsetof(TK418SchedulerEvent, enabled) == 0);
static_assert(offsetof(TK418SchedulerEvent, runState) == 4);
static_assert(offsetof(TK418SchedulerEvent, reserved) == 8);
static_assert(offsetof(TK418SchedulerEvent, startDate) == 12);
static_assert(offsetof(TK418SchedulerEvent, untilDate) == 16);
static_assert(offsetof(TK418SchedulerEvent, startTime) == 20);
static_assert(offsetof(TK418SchedulerEvent, weekDays) == 24);
static_assert(offsetof(TK418SchedulerEvent, maxRecordTime) == 28);
static_assert(offsetof(TK418SchedulerEvent, maxFileSize) == 32);
static_assert(offsetof(TK418SchedulerEvent, frequency) == 36);
static_assert(offsetof(TK418SchedulerEvent, bandwidth) == 44);
static_assert(offsetof(TK418SchedulerEvent, modeIndex) == 48);
static_assert(offsetof(TK418SchedulerEvent, squelchFlags) == 52);
static_assert(offsetof(TK418SchedulerEvent, levelSquelch) == 56);
static_assert(offsetof(TK418SchedulerEvent, noiseSquelch) == 60);
static_assert(offsetof(TK418SchedulerEvent, voiceSquelch) == 64);
static_assert(offsetof(TK418SchedulerEvent, audioFilterOn) == 68);
static_assert(offsetof(TK418SchedulerEvent, audioFilterLow) == 72);
static_assert(offsetof(TK418SchedulerEvent, audioFilterHigh) == 76);
static_assert(offsetof(TK418SchedulerEvent, deEmphasis) == 80);
static_assert(offsetof(TK418SchedulerEvent, description) == 84);
static_assert(offsetof(TK418SchedulerEvent, fileName) == 148);
static_assert(offsetof(TK418SchedulerEvent, actions) == 276);
static_assert(offsetof(TK418SchedulerEvent, pluginName) == 280);
static_assert(offsetof(TK418SchedulerEvent, appPath) == 408);
static_assert(offsetof(TK418SchedulerEvent, nextTime) == 664);
static_assert(offsetof(TK418SchedulerEvent, deleteWhenEnded) == 668);
static_assert(offsetof(TK418SchedulerEvent, maxSquelchTime) == 672);
static_assert(offsetof(TK418SchedulerEvent, repeatPeriod) == 676);
static_assert(offsetof(TK418SchedulerEvent, squelchSince) == 680);
static_assert(offsetof(TK418SchedulerEvent, squelched) == 684);
static_assert(offsetof(TK418SchedulerEvent, repeat) == 688);
static_assert(offsetof(TK418SchedulerEvent, useUntil) == 692);
static_assert(offsetof(TK418SchedulerEvent, checksum) == 696);

// The action bits.
enum : uint32_t {
  kTaskRecord = 0x01,
  kTaskPlugin = 0x02,
  kTaskProgram = 0x04,
  kTaskPluginStarted = 0x10,   // for the current recording
  kTaskProgramStarted = 0x20,  // for the current recording
  kTaskPlannedActions = 0x07,
};
// nextTime of a task that will not start again.
constexpr uint32_t kTaskEnded = 0xFFFFFFFFu;

// The 32-bit sum of words 0..173; 0 for null.
inline uint32_t SchedulerEventChecksum(const TK418SchedulerEvent* task) {
  if (!task) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(task);
  uint32_t sum = 0;
  for (size_t i = 0; i < offsetof(TK418SchedulerEvent, checksum); i += 4)
    sum += uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
           uint32_t(bytes[i + 3]) << 24;
  return sum;
}

// The main window's tasks, in the order they are processed and saved.
using TK418SchedulerList = TmyTypeList<TK418SchedulerEvent>;
