// The scheduler engine on a driven clock and a receiver double: each case
// is one task and a list of ticks with what the engine must do at each and
// the task's state after it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mainclock.h"
#include "mydatetime.h"
#include "schedulerdouble.h"

namespace {

// Drives a TK418SchedulerEngine by calling Tick with made-up clocks and compares the text log of a
// TSchedulerDouble, the tasks' runState and nextTime, and the list length with literal
// expectations. The table kCases feeds one loop that builds a new double, list and engine for each
// row, so state carries over between the ticks of a row but not between rows. The later tests
// cover what a single-task row cannot show: several tasks competing for channels, re-entry through
// the double's onStart hook, a task leaving the list during its own start, and the end of a
// squelch override. Times are seconds since 2000-01-01 00:00 in 32 bits, and are turned into
// 64-bit ticks just before they become a scheduler clock.
constexpr uint32_t kDay = 86400;
// 9858 whole days after 2000-01-01. That day was a Saturday and 9858 leaves 2 when divided by 7,
// so this is a Monday; the weekday cases depend on it.
constexpr uint32_t kMonday = 851731200;  // 2026-12-28 00:00
// Serves both as a time of day and as a length: H(22, 0) is 79200 s after midnight, and H(2, 0) is
// a repeat period of 7200 s.
constexpr uint32_t H(uint32_t h, uint32_t m, uint32_t s = 0) { return h * 3600 + m * 60 + s; }
// Works as a marker because no row expects a real next time of 1. The other columns of such a tick
// are still checked.
constexpr uint32_t kAny = 1;  // a next time the case does not check
// The nextTime of a task that will not run again. It is the largest 32-bit value, so a computed
// start must never wrap or land on it by accident.
constexpr uint32_t kEnded = 0xFFFFFFFF;

// The seconds are widened to 64 bits before the multiplication, so that values near the top of the
// 32-bit range, as in the last table row, still give a correct tick count.
TK418SchedulerClock ClockAt(uint32_t seconds) {
  return SchedulerClockOf(TmyDateTime::Ticks2000 + int64_t(seconds) * TmyDateTime::TicksPerSecond);
}

// One step of a case. Steps run in order on the same task and engine, so the expected values of a
// step depend on those before it.
struct Tick {
  uint32_t at;
  // Runs before the engine's tick at this time, so the engine sees the change in the same step.
  // Null means that nothing but the time has changed.
  void (*poke)(TSchedulerDouble& rx, TK418SchedulerEvent& task);
  // The full log since the previous step, compared exactly. An empty string therefore asserts that
  // the engine neither started nor stopped anything.
  const char* log;
  // 0 while the task waits, the channel index plus one during an audio recording (1 for channel 0,
  // 2 for channel 1), and 4 during a DDC recording.
  uint32_t runState;
  uint32_t next;
  int count = 1;  // tasks in the list afterwards
};

struct EngineCase {
  const char* name;
  // Plain function pointers, so the lambdas in the table cannot capture. Whatever a case needs has
  // to be set through the two arguments.
  void (*setup)(TK418SchedulerEvent& task, TSchedulerDouble& rx);
  std::vector<Tick> ticks;
};

// What the double logs when a task with MakeTask's audio settings starts on channel 0. The
// settings come before the record entry, and limits or repeats leave no trace here, so many rows
// can share it.
const char* const kAM = "mode 1; bandwidth 6000; squelch 0 0 0 0; filter -1 0 0.0; record 0 C:\\rec\\task.wav";

// A daily 22:00 task with a 60 s limit planned for 22:00 two days ago.
void DailyTen(TK418SchedulerEvent& t, TSchedulerDouble&) {
  t = MakeTask(kMonday - 10 * kDay, H(22, 0));
  t.repeat = 1;
  t.repeatPeriod = kDay;
  t.maxRecordTime = 60;
  // Set after MakeTask so that the plan is two periods behind Monday 22:00. The engine has to move
  // it on by whole days rather than start from the stale time.
  t.nextTime = kMonday - 2 * kDay + H(22, 0);
}

// A daily 22:00 task from Monday "Until" Tuesday with a 60 s limit.
void DailyUntilTuesday(TK418SchedulerEvent& t, TSchedulerDouble&) {
  t = MakeTask(kMonday, H(22, 0));
  t.repeat = 1;
  t.repeatPeriod = kDay;
  t.useUntil = 1;
  // The "Until" day is exclusive: Monday 22:00 is the last valid start, because the next one would
  // fall on Tuesday itself.
  t.untilDate = kMonday + kDay;
  t.maxRecordTime = 60;
}

// Limits are exceeded strictly: with 60 s from 22:00:00 the recording still runs at 22:01:00 and
// stops at 22:01:01. Catching up is strict as well: in the second row the plan stays on Monday
// 22:00 at Tuesday 22:00:00, exactly one period later, and moves on at 22:00:01.
const EngineCase kCases[] = {
    {"a daily task started at 22:00:30 catches up twice and records until 22:01:00",
     DailyTen,
     {{kMonday + H(22, 0, 30), nullptr, kAM, 1, kMonday + H(22, 0)},
      {kMonday + H(22, 1, 0), nullptr, "", 1, kMonday + H(22, 0)},
      {kMonday + H(22, 1, 1), nullptr, "stop 0", 0, kMonday + kDay + H(22, 0)}}},
    {"the same task started at 22:05 waits for tomorrow's window",
     DailyTen,
     {{kMonday + H(22, 5), nullptr, "", 0, kMonday + H(22, 0)},
      {kMonday + kDay + H(22, 0), nullptr, "", 0, kMonday + H(22, 0)},
      {kMonday + kDay + H(22, 0, 1), nullptr, kAM, 1, kMonday + kDay + H(22, 0)}}},
    {"a missed one-time task whose window passed stays waiting, also with delete-when-ended",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday - 3 * kDay, H(8, 0));
       // The limit also closes the start window: 600 s from 08:00 was over by 08:10 three days
       // ago, so nothing starts. The task has never run, so it does not count as ended and
       // delete-when-ended leaves it in the list.
       t.maxRecordTime = 600;
       t.deleteWhenEnded = 1;
     },
     {{kMonday + H(9, 0), nullptr, "", 0, kMonday - 3 * kDay + H(8, 0)},
      {kMonday + 5 * kDay, nullptr, "", 0, kMonday - 3 * kDay + H(8, 0)}}},
    {"a missed one-time task without a time limit records at once and ends when stopped",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) { t = MakeTask(kMonday - 3 * kDay, H(8, 0)); },
     {{kMonday + H(9, 0), nullptr, kAM, 1, kMonday - 3 * kDay + H(8, 0)},
      {kMonday + H(9, 1), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.channels[0].recording = false; }, "",
       0, kEnded}}},
    {"a Monday-only task started at 23:30 with two hours stops at Tuesday's first tick",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday, H(23, 30));
       // Bit 0 is Sunday, so bit 1 is Monday. The day is tested during a recording too: 23:30 plus
       // 7200 s would last until 01:30, yet the tick at Tuesday 00:00 stops it. Tuesday 23:30 then
       // starts nothing.
       t.weekDays = 1u << 1;
       t.maxRecordTime = 7200;
       t.repeat = 1;
       t.repeatPeriod = kDay;
     },
     {{kMonday + H(23, 30), nullptr, kAM, 1, kMonday + H(23, 30)},
      {kMonday + H(23, 59, 59), nullptr, "", 1, kMonday + H(23, 30)},
      {kMonday + kDay, nullptr, "stop 0", 0, kMonday + kDay + H(23, 30)},
      {kMonday + kDay + H(23, 30), nullptr, "", 0, kMonday + kDay + H(23, 30)}}},
    {"\"Until\" D: the last recording is on the day before, then the task ends and is removed",
     [](TK418SchedulerEvent& t, TSchedulerDouble& rx) {
       DailyUntilTuesday(t, rx);
       // After the stop the next start would be Tuesday 22:00, on the "Until" day, so the task
       // ends and is removed in that same tick. The list is empty, hence the count of 0 and the
       // unchecked next time.
       t.deleteWhenEnded = 1;
     },
     {{kMonday + H(22, 0), nullptr, kAM, 1, kMonday + H(22, 0)},
      {kMonday + H(22, 1, 1), nullptr, "stop 0", 0, kAny, 0}}},
    {"\"Until\" without delete-when-ended switches the task off",
     DailyUntilTuesday,
     // The window was missed on Monday; Tuesday's catch-up reaches D 22:00,
     // past the "Until" day: the task is switched off and starts nothing.
     {{kMonday + H(22, 1, 1), nullptr, "", 0, kMonday + H(22, 0)},
      {kMonday + kDay + H(21, 0), nullptr, "", 0, kMonday + H(22, 0)},
      {kMonday + kDay + H(22, 0, 1), nullptr, "", 0, kEnded},
      {kMonday + kDay + H(22, 0, 2), nullptr, "", 0, kEnded}}},
    {"the same with delete-when-ended: removed without starting a recording nothing would stop",
     [](TK418SchedulerEvent& t, TSchedulerDouble& rx) {
       DailyUntilTuesday(t, rx);
       t.deleteWhenEnded = 1;
       // Two actions, so that the empty log at the last step proves that neither of them started.
       // A recording begun here would lose the task that holds its time limit.
       t.actions = kTaskRecord | kTaskPlugin;
       std::strcpy(t.pluginName, "Decoder");
     },
     {{kMonday + H(22, 1, 1), nullptr, "", 0, kMonday + H(22, 0)},
      {kMonday + kDay + H(22, 0, 1), nullptr, "", 0, kAny, 0}}},
    {"a recording task past its \"Until\" day keeps its time limit and is removed once it stops",
     [](TK418SchedulerEvent& t, TSchedulerDouble& rx) {
       DailyUntilTuesday(t, rx);
       // Removal must wait for the recording to stop. The nextTime also has to stay at 22:00 until
       // then, since the 60 s limit is counted from it.
       t.deleteWhenEnded = 1;
     },
     {{kMonday + H(22, 0), nullptr, kAM, 1, kMonday + H(22, 0)},
      // The "Until" day moved to today while it records: the recording goes
      // on, its scheduled start kept for the limit, and the task stays.
      {kMonday + H(22, 0, 30), [](TSchedulerDouble&, TK418SchedulerEvent& t) { t.untilDate = kMonday; }, "", 1,
       kMonday + H(22, 0)},
      {kMonday + H(22, 1, 1), nullptr, "stop 0", 0, kAny, 0}}},
    {"a repeating task with delete-when-ended but no \"Until\" is never removed",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday, H(1, 0));
       t.repeat = 1;
       t.repeatPeriod = kDay;
       // A date already in the past, with useUntil not set here, must have no effect. If the
       // engine looked at the date alone, the task would be removed after its first run.
       t.untilDate = kMonday - kDay;
       t.deleteWhenEnded = 1;
       // A plug-in task has no recording to wait for: its start is its whole run, so runState is 0
       // again and the plan has moved on within the same tick.
       t.actions = kTaskPlugin;
       std::strcpy(t.pluginName, "Decoder");
     },
     {{kMonday + H(1, 0), nullptr, "plugin Decoder", 0, kMonday + kDay + H(1, 0)},
      {kMonday + kDay + H(1, 0), nullptr, "plugin Decoder", 0, kMonday + 2 * kDay + H(1, 0)}}},
    {"a one-time plug-in task with delete-when-ended runs once and is removed",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday, H(1, 0));
       t.deleteWhenEnded = 1;
       t.actions = kTaskPlugin;
       std::strcpy(t.pluginName, "Decoder");
     },
     {{kMonday + H(1, 0), nullptr, "plugin Decoder", 0, kAny, 0}}},
    {"a size limit of 1 MB stops at the first tick with 1,048,576 bytes",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday, H(1, 0));
       // The unit is 1,048,576 bytes and the comparison includes the limit itself: 1,048,575 bytes
       // go on, one more byte stops. The time and squelch limits differ in that they must be
       // exceeded.
       t.maxFileSize = 1;
     },
     {{kMonday + H(1, 0), nullptr, kAM, 1, kMonday + H(1, 0)},
      {kMonday + H(1, 1), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.channels[0].size = 1048575; }, "", 1,
       kMonday + H(1, 0)},
      {kMonday + H(1, 2), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.channels[0].size = 1048576; },
       "stop 0", 0, kEnded}}},
    {"a squelch limit of 60 s counts from each closing",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday, H(1, 0));
       // Closed at 01:01:00, open at 01:01:50 and closed again at 01:02:00. The opening discards
       // the first 50 s, so the count restarts at 01:02:00, still holds at 01:03:00 and stops at
       // 01:03:01. Adding up the closed time would stop too early.
       t.maxSquelchTime = 60;
     },
     {{kMonday + H(1, 0), nullptr, kAM, 1, kAny},
      {kMonday + H(1, 1), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.channels[0].squelchClosed = true; },
       "", 1, kAny},
      {kMonday + H(1, 1, 50), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.channels[0].squelchClosed = false; },
       "", 1, kAny},
      {kMonday + H(1, 2), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.channels[0].squelchClosed = true; }, "",
       1, kAny},
      {kMonday + H(1, 3), nullptr, "", 1, kAny},
      {kMonday + H(1, 3, 1), nullptr, "stop 0", 0, kEnded}}},
    {"a manual stop of a repeating task plans the next start one period after the scheduled one",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday, H(6, 0));
       t.repeat = 1;
       // The recording begins late, at 06:30, and is stopped at 07:00, yet the next start is
       // 08:00: 06:00 plus two hours. Counting from the real start or the stop would make the
       // schedule drift.
       t.repeatPeriod = H(2, 0);
     },
     {{kMonday + H(6, 30), nullptr, kAM, 1, kMonday + H(6, 0)},
      {kMonday + H(7, 0), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.channels[0].recording = false; }, "", 0,
       kMonday + H(8, 0)}}},
    {"record, plug-in and program start in one tick, the plug-in and program once per recording",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday, H(6, 0));
       // The plug-in and the program are logged ahead of the channel settings and the recording.
       // The tick at 06:00:30 has an empty log because the two must not start again while the same
       // recording runs.
       t.actions = kTaskRecord | kTaskPlugin | kTaskProgram;
       t.repeat = 1;
       t.repeatPeriod = H(1, 0);
       t.maxRecordTime = 60;
       std::strcpy(t.pluginName, "Decoder");
       std::strcpy(t.appPath, "C:\\Tools\\app.exe -x");
     },
     {{kMonday + H(6, 0), nullptr,
       "plugin Decoder; program C:\\Tools\\app.exe -x; mode 1; bandwidth 6000; squelch 0 0 0 0; filter -1 0 0.0; "
       "record 0 C:\\rec\\task.wav",
       1, kMonday + H(6, 0)},
      {kMonday + H(6, 0, 30), nullptr, "", 1, kAny},
      {kMonday + H(6, 1, 1), nullptr, "stop 0", 0, kMonday + H(7, 0)},
      {kMonday + H(7, 0), nullptr,
       "plugin Decoder; program C:\\Tools\\app.exe -x; mode 1; bandwidth 6000; squelch 0 0 0 0; filter -1 0 0.0; "
       "record 0 C:\\rec\\task.wav",
       1, kMonday + H(7, 0)}}},
    {"the audio settings reach the channel, DRM at its code, the filter in tenths",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday, H(6, 0));
       // List index 8 becomes mode code 18 in the log, so an index must not be passed to the
       // channel unchanged.
       t.modeIndex = 8;
       t.bandwidth = 10000;
       // 0x103 appears as 259, all bits kept. The three values after it come in the order level,
       // noise, voice, and all differ so that a swapped pair would show.
       t.squelchFlags = 0x103;
       t.levelSquelch = -90;
       t.noiseSquelch = 40;
       t.voiceSquelch = 70;
       t.audioFilterOn = 1;
       t.audioFilterLow = 300;
       t.audioFilterHigh = 2700;
       // In tenths, so -25 reaches the channel as -2.5.
       t.deEmphasis = -25;
     },
     {{kMonday + H(6, 0), nullptr,
       "mode 18; bandwidth 10000; squelch 259 -90 40 70; filter 300 2700 -2.5; record 0 C:\\rec\\task.wav", 1,
       kAny}}},
    {"a failed tuning leaves the task waiting and tries again",
     [](TK418SchedulerEvent& t, TSchedulerDouble& rx) {
       t = MakeTask(kMonday, H(6, 0));
       // The refusal must leave no half-started state: the task keeps runState 0 and its planned
       // 06:00, and the next tick makes a complete new attempt.
       rx.refuseTuning = true;
     },
     {{kMonday + H(6, 0), nullptr, "", 0, kMonday + H(6, 0)},
      {kMonday + H(6, 1), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.refuseTuning = false; }, kAM, 1,
       kMonday + H(6, 0)}}},
    {"nothing starts or stops while scanning, serving clients or powered off",
     [](TK418SchedulerEvent& t, TSchedulerDouble& rx) {
       t = MakeTask(kMonday, H(6, 0));
       t.maxRecordTime = 60;
       // The scanner blocks the start at 06:00, and the task begins at 06:00:01 once it is idle.
       // From 06:02 the 60 s limit is already exceeded, but scanning, serving and power-off each
       // hold back the stop. It comes at 06:05, the first tick without any of them.
       rx.scanner = 2;
     },
     {{kMonday + H(6, 0), nullptr, "", 0, kAny},
      {kMonday + H(6, 0, 1), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.scanner = 0; }, kAM, 1, kAny},
      {kMonday + H(6, 2), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.scanner = 3; }, "", 1, kAny},
      {kMonday + H(6, 3), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.scanner = 0, rx.serving = true; }, "",
       1, kAny},
      {kMonday + H(6, 4), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.serving = false, rx.powered = false; },
       "", 1, kAny},
      {kMonday + H(6, 5), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.powered = true; }, "stop 0", 0,
       kEnded}}},
    {"disabling a running task, or a DDC playback, stops its recording",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday, H(6, 0));
       // Repeating, so that a forced stop can be told from an end: the task keeps a plan one hour
       // on and starts again at 07:00 when enabled.
       t.repeat = 1;
       t.repeatPeriod = H(1, 0);
     },
     {{kMonday + H(6, 0), nullptr, kAM, 1, kAny},
      {kMonday + H(6, 1), [](TSchedulerDouble&, TK418SchedulerEvent& t) { t.enabled = 0; }, "stop 0", 0,
       kMonday + H(7, 0)},
      {kMonday + H(7, 0), [](TSchedulerDouble&, TK418SchedulerEvent& t) { t.enabled = 1; }, kAM, 1, kAny},
      {kMonday + H(7, 1), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.ddcPlaying = true; }, "stop 0", 0,
       kMonday + H(8, 0)}}},
    {"a DDC task is clamped into the receiver's first range",
     [](TK418SchedulerEvent& t, TSchedulerDouble& rx) {
       t = MakeTask(kMonday, H(6, 0));
       t.modeIndex = -1;
       t.bandwidth = 2;  // 2 MHz
       std::strcpy(t.fileName, "C:\\rec\\band.ddc");
       rx.displayOffset = 125000000;
       rx.maxFrequency = 200000000;
       // Just 10 kHz above the lower edge at 125 MHz. A 2 MHz band needs 1 MHz on either side of
       // its centre, so the centre is moved up to 126000000.
       t.frequency = 125000000 + 10000;
     },
     {{kMonday + H(6, 0), nullptr, "ddc type 2; ddc at 126000000; record ddc C:\\rec\\band.ddc", 4, kAny}}},
    {"a DDC task at the top of the range, as a network client with the bare file name",
     [](TK418SchedulerEvent& t, TSchedulerDouble& rx) {
       t = MakeTask(kMonday, H(6, 0));
       t.modeIndex = -1;
       t.bandwidth = 1;  // 100 kHz
       // Half of the 100 kHz band would reach 32040000. The centre is moved down to 31950000,
       // which puts the upper edge at 32000000.
       t.frequency = 31990000;
       std::strcpy(t.fileName, "C:\\rec\\band.ddc");
       // When connected as a client, the directory is dropped and the log shows band.ddc alone.
       rx.clientConnected = true;
     },
     {{kMonday + H(6, 0), nullptr, "ddc type 1; ddc at 31950000; record ddc band.ddc", 4, kAny},
      {kMonday + H(6, 1), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.ddcRecording = false; }, "", 0,
       kEnded}}},
    {"a DDC task outside what the DDC type can reach, or with the DDC recorder busy, waits silently",
     [](TK418SchedulerEvent& t, TSchedulerDouble& rx) {
       t = MakeTask(kMonday, H(6, 0));
       t.modeIndex = -1;
       t.bandwidth = 1;
       rx.minFrequency = 7000000;
       // Two obstacles removed one at a time: at 06:01 the recorder is free but 6000000 still lies
       // below the minimum of 7000000, and at 06:02 both are gone. The middle step proves that the
       // range check holds by itself.
       rx.ddcRecording = true;
     },
     {{kMonday + H(6, 0), nullptr, "", 0, kMonday + H(6, 0)},
      {kMonday + H(6, 1), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.ddcRecording = false; }, "", 0,
       kMonday + H(6, 0)},
      {kMonday + H(6, 2), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.minFrequency = 0; },
       "ddc type 1; ddc at 6000000; record ddc C:\\rec\\task.wav", 4, kAny}}},
    {"a mode index outside the list or a DDC type past the list records nothing",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday, H(6, 0));
       // An index of 11 is past the mode list. The second step uses -1, which selects a DDC
       // recording, with a DDC type of 3, past that list. Both leave the task waiting with its
       // plan unchanged.
       t.modeIndex = 11;
     },
     {{kMonday + H(6, 0), nullptr, "", 0, kMonday + H(6, 0)},
      {kMonday + H(6, 1), [](TSchedulerDouble&, TK418SchedulerEvent& t) { t.modeIndex = -1, t.bandwidth = 3; }, "",
       0, kMonday + H(6, 0)}}},
    {"a loaded repeating task with period 0 runs once like a one-time task",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(kMonday - 30 * kDay, H(6, 0));
       t.repeat = 1;
       // Adding a zero period never moves a plan forward, so a catch-up loop with it could not
       // finish. The task has to take the one-time path and end with kEnded.
       t.repeatPeriod = 0;
     },
     {{kMonday + H(6, 0), nullptr, kAM, 1, kMonday - 30 * kDay + H(6, 0)},
      {kMonday + H(6, 1), [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.channels[0].recording = false; }, "",
       0, kEnded},
      {kMonday + H(7, 0), nullptr, "", 0, kEnded}}},
    {"near the end of the 32-bit range nothing wraps: the task starts, then ends",
     [](TK418SchedulerEvent& t, TSchedulerDouble&) {
       t = MakeTask(0, 0);
       t.nextTime = 0xFFFF0000u;
       t.repeat = 1;
       // 0xFFFF0000 plus 0x20000 would wrap to 0x10000, a time long past, and the task would start
       // again at once. It must end instead.
       t.repeatPeriod = 0x20000u;
       // 0xFFFF0000 plus 0xFFFFFFF0 wraps to 0xFFFEFFF0, which is before the first tick. A limit
       // tested by that sum would count as exceeded immediately; the same holds for the squelch
       // limit below.
       t.maxRecordTime = 0xFFFFFFF0u;
       t.maxSquelchTime = 0xFFFFFFF0u;
     },
     {{0xFFFF1000u, nullptr, kAM, 1, 0xFFFF0000u},
      {0xFFFF2000u, [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.channels[0].squelchClosed = true; }, "", 1,
       0xFFFF0000u},
      {0xFFFF3000u, [](TSchedulerDouble& rx, TK418SchedulerEvent&) { rx.channels[0].recording = false; }, "", 0,
       kEnded}}},
};

// The weekday bits run from Sunday at bit 0 to Saturday at bit 6. Second 0 checks the start of the
// scale, where no earlier day exists to count from.
TEST(SchedulerClock, DayWeekdayAndSecondsFromTheLocalTime) {
  const TK418SchedulerClock monday = ClockAt(kMonday + H(23, 30, 5));
  EXPECT_EQ(monday.todayStart, kMonday);
  EXPECT_EQ(monday.secondsOfDay, H(23, 30, 5));
  EXPECT_EQ(monday.weekdayBit, 1u << 1);
  EXPECT_EQ(ClockAt(kMonday + 6 * kDay).weekdayBit, 1u << 0);  // Sunday
  EXPECT_EQ(ClockAt(0).weekdayBit, 1u << 6);                    // 2000-01-01, a Saturday
}

TEST(SchedulerEngine, RunsEachCaseOnTheDrivenClock) {
  for (const EngineCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TSchedulerDouble rx;
    TK418SchedulerList tasks;
    auto* task = new TK418SchedulerEvent;
    c.setup(*task, rx);
    // The index ~0u appends. The list holds the task from here on; the raw pointer is kept to read
    // its state and is valid while the task remains in the list.
    tasks.Insert(task, ~0u);
    TK418SchedulerEngine engine(&rx, nullptr);
    for (const Tick& tick : c.ticks) {
      SCOPED_TRACE(tick.at);
      if (tick.poke) tick.poke(rx, *task);
      engine.Tick(&tasks, ClockAt(tick.at));
      EXPECT_EQ(rx.Take(), tick.log);
      // A fatal check, because the lines below read through the task pointer. With an unexpected
      // count the task might be gone.
      ASSERT_EQ(tasks.GetCount(), tick.count);
      // The task was removed in this tick, so neither its fields nor a later poke may touch it.
      if (tick.count == 0) break;
      EXPECT_EQ(task->runState, tick.runState);
      if (tick.next != kAny) {
        EXPECT_EQ(task->nextTime, tick.next);
      }
      // The run-time marks live only with a recording.
      if (task->runState == 0) {
        EXPECT_EQ(task->actions & ~kTaskPlannedActions, 0u);
      }
    }
  }
}

// The search starts at the active channel and wraps: the first task takes channel 1, channel 2 is
// reserved, and the second takes channel 0.
TEST(SchedulerEngine, TwoTasksDueTogetherTakeTwoFreeChannelsFromTheActiveOne) {
  TSchedulerDouble rx;
  rx.active = 1;
  rx.channels[2].reserved = true;  // a locked or pausing channel is skipped
  TK418SchedulerList tasks;
  for (int i = 0; i < 3; ++i) {
    auto* t = new TK418SchedulerEvent(MakeTask(kMonday, H(6, 0)));
    // Distinct frequencies of 7000000, 7001000 and 7002000 tell which task tuned a channel last,
    // since the second and third both report runState 1.
    t->frequency = 7000000 + 1000u * i;
    tasks.Insert(t, ~0u);
  }
  TK418SchedulerEngine engine(&rx, nullptr);
  engine.Tick(&tasks, ClockAt(kMonday + H(6, 0)));
  EXPECT_EQ(tasks.Get(0)->runState, 2u);
  EXPECT_EQ(tasks.Get(1)->runState, 1u);
  // No channel is free for the third: it takes the active one, channel 0,
  // which the second task made active.
  EXPECT_EQ(tasks.Get(2)->runState, 1u);
  EXPECT_EQ(rx.channels[1].frequency, 7000000u);
  // The third task's frequency on channel 0 shows that it really retuned the channel the second
  // had been given.
  EXPECT_EQ(rx.channels[0].frequency, 7002000u);
  EXPECT_GE(rx.changes, 3);
}

// A start that runs a message loop (the overwrite question, a plug-in's
// question) runs timer 1 inside it. Here the double's start runs the tick
// again, later, while the recorder is not yet recording: the inner tick
// does nothing, so the outer start decides the task's state once it has
// returned, and every occurrence is handled once.
TEST(SchedulerEngine, TheTickDoesNothingInsideAStartItMade) {
  struct Case {
    const char* name;
    uint32_t actions;
    bool ddc;
    uint32_t repeat;
    uint32_t deleteWhenEnded;
    const char* log;          // of the outer tick, the inner ones included
    uint32_t runState;        // of the first task afterwards
    uint32_t next;            // of the first task afterwards
    int count;                // tasks left
  } cases[] = {
      {"an audio task asked about its file while the next falls due", kTaskRecord, false, 0, 0, kAM, 1,
       kMonday + H(6, 0), 2},
      {"a DDC task asked about its file while the next falls due", kTaskRecord, true, 0, 0,
       "ddc type 1; ddc at 6000000; record ddc C:\\rec\\task.wav", 4, kMonday + H(6, 0), 2},
      {"an hourly plug-in task whose plug-in asks in its start", kTaskPlugin, false, 1, 0, "plugin P", 0,
       kMonday + H(7, 0), 2},
      {"a one-time plug-in task deleted when ended", kTaskPlugin, false, 0, 1, "plugin P", 0, kAny, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSchedulerDouble rx;
    TK418SchedulerList tasks;
    auto* first = new TK418SchedulerEvent(MakeTask(kMonday, H(6, 0)));
    first->actions = c.actions;
    if (c.ddc) first->modeIndex = -1, first->bandwidth = 1;
    first->repeat = c.repeat;
    first->repeatPeriod = c.repeat ? 3600 : 0;
    first->deleteWhenEnded = c.deleteWhenEnded;
    std::strcpy(first->pluginName, "P");
    tasks.Insert(first, ~0u);
    // The second task falls due 10 s later, while the first one's start runs.
    auto* second = new TK418SchedulerEvent(MakeTask(kMonday, H(6, 0, 10)));
    second->frequency = 7000000;
    tasks.Insert(second, ~0u);
    TK418SchedulerEngine engine(&rx, nullptr);
    int inner = 0;
    // The double calls this from within a start. The counter lets the first call do the nested
    // ticks, and a final value of 1 proves that they caused no further start.
    rx.onStart = [&] {
      if (inner++) return;
      // The flags are put back after the nested ticks so that the outer start returns to the state
      // it had left.
      const bool wasRecording = rx.channels[0].recording, ddcWasRecording = rx.ddcRecording;
      // The question is still open.
      rx.channels[0].recording = rx.ddcRecording = false;
      for (uint32_t s : {10u, 15u, 20u}) engine.Tick(&tasks, ClockAt(kMonday + H(6, 0, s)));
      // Process is called directly as well, because the block against re-entry has to hold below
      // the level of Tick.
      engine.Process(first, kMonday, H(6, 0, 20), ClockAt(kMonday).weekdayBit);
      rx.channels[0].recording = wasRecording;
      rx.ddcRecording = ddcWasRecording;
    };
    engine.Tick(&tasks, ClockAt(kMonday + H(6, 0)));
    EXPECT_EQ(rx.Take(), c.log);
    EXPECT_EQ(inner, 1) << "one start for one occurrence";
    ASSERT_EQ(tasks.GetCount(), c.count);
    // With one task left the first has been removed, and its pointer must not be read.
    if (c.count == 2) {
      EXPECT_EQ(first->runState, c.runState);
      EXPECT_EQ(first->nextTime, c.next);
    }
    EXPECT_EQ(tasks.Get(static_cast<unsigned>(c.count - 1))->runState, 0u) << "the second waits for its own tick";
    // The next tick takes the second task, on a channel of its own.
    rx.onStart = nullptr;
    engine.Tick(&tasks, ClockAt(kMonday + H(6, 0, 21)));
    // An audio recording of the first task occupies channel 0, so the second gets channel 1 and
    // runState 2. After a plug-in or DDC start channel 0 is still free, which gives 1.
    EXPECT_EQ(tasks.Get(static_cast<unsigned>(c.count - 1))->runState, c.actions == kTaskRecord && !c.ddc ? 2u : 1u);
  }
}

// The task list lets a task go while the engine is inside its start: the
// engine frees it once the start has returned, and goes on with the next.
TEST(SchedulerEngine, ATaskLetGoDuringItsStartIsFreedByTheEngineAfterIt) {
  TSchedulerDouble rx;
  TK418SchedulerList tasks;
  auto* first = new TK418SchedulerEvent(MakeTask(kMonday, H(6, 0)));
  first->actions = kTaskPlugin;
  std::strcpy(first->pluginName, "P");
  tasks.Insert(first, ~0u);
  tasks.Insert(new TK418SchedulerEvent(MakeTask(kMonday, H(6, 0))), ~0u);
  bool handedOver = false;
  rx.onStart = [&] {
    // The second task's start calls the hook too. By then the first has left the list, and without
    // this check the second would be extracted as well.
    if (!tasks.GetCount() || tasks.Get(0) != first) return;
    TK418SchedulerEvent* gone = tasks.Extract(0);
    // True means that the engine now owns the task and frees it later; the caller must then not
    // delete it. On false the ownership stays with the caller, as for the idle task at the end.
    handedOver = HandOverSchedulerTask(gone);
    if (!handedOver) delete gone;
  };
  TK418SchedulerEngine engine(&rx, nullptr);
  engine.Tick(&tasks, ClockAt(kMonday + H(6, 0)));
  EXPECT_TRUE(handedOver);
  ASSERT_EQ(tasks.GetCount(), 1);
  EXPECT_EQ(tasks.Get(0)->runState, 1u) << "the next task still had its turn";
  // Outside a start nobody takes a task over.
  auto* idle = new TK418SchedulerEvent(MakeTask(kMonday, H(6, 0)));
  EXPECT_FALSE(HandOverSchedulerTask(idle));
  delete idle;
}

// A channel that plays a file, or whose recording is being started (its
// question open), is never taken: the task would record the file or start
// inside that start. With no other channel the task waits.
TEST(SchedulerEngine, AChannelThatPlaysOrIsBeingStartedIsNeverTaken) {
  // Busy rules a channel out altogether, while recording merely makes it a second choice. In the
  // second row the fallback is the active channel, which is busy, so the task waits rather than
  // take over a recording on another channel.
  struct Case {
    const char* name;
    bool busy[3];
    bool recording[3];
    uint32_t runState;  // 0: the task waits
  } cases[] = {
      {"the active channel plays: the next free one", {true, false, false}, {false, false, false}, 2},
      {"the active plays and the others record: the task waits", {true, false, false}, {false, true, true}, 0},
      {"all record: the active one, as ever", {false, false, false}, {true, true, true}, 1},
      {"the free ones play or start: the task waits", {true, true, true}, {false, false, false}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSchedulerDouble rx;
    for (unsigned i = 0; i < 3; ++i) {
      rx.channels[i].busy = c.busy[i];
      rx.channels[i].recording = c.recording[i];
    }
    TK418SchedulerList tasks;
    tasks.Insert(new TK418SchedulerEvent(MakeTask(kMonday, H(6, 0))), ~0u);
    TK418SchedulerEngine engine(&rx, nullptr);
    engine.Tick(&tasks, ClockAt(kMonday + H(6, 0)));
    EXPECT_EQ(tasks.Get(0)->runState, c.runState);
    EXPECT_EQ(rx.Take().find("record") != std::string::npos, c.runState != 0);
  }
  // The DDC recorder being started makes a DDC task wait too.
  TSchedulerDouble rx;
  // This flag is separate from ddcRecording: the recorder is not recording yet, but a start is
  // already in progress.
  rx.ddcStarting = true;
  TK418SchedulerList tasks;
  auto* ddc = new TK418SchedulerEvent(MakeTask(kMonday, H(6, 0)));
  ddc->modeIndex = -1;
  ddc->bandwidth = 1;
  tasks.Insert(ddc, ~0u);
  TK418SchedulerEngine engine(&rx, nullptr);
  engine.Tick(&tasks, ClockAt(kMonday + H(6, 0)));
  EXPECT_EQ(ddc->runState, 0u);
  EXPECT_EQ(rx.Take(), "");
}

// Whichever way a task's audio recording ends, its squelch override on
// that channel ends with it.
TEST(SchedulerEngine, ATasksSquelchOverrideEndsWithItsRecording) {
  struct Case {
    const char* name;
    void (*end)(TSchedulerDouble& rx);
    uint32_t at;
  } cases[] = {
      {"stopped by its time limit", [](TSchedulerDouble&) {}, H(6, 1, 1)},
      {"stopped by hand", [](TSchedulerDouble& rx) { rx.channels[1].recording = false; }, H(6, 0, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSchedulerDouble rx;
    // A channel other than 0, so that the recorded index 1 cannot be mistaken for a default or for
    // the task's runState, which is 2 here.
    rx.active = 1;
    TK418SchedulerList tasks;
    auto* task = new TK418SchedulerEvent(MakeTask(kMonday, H(6, 0)));
    task->maxRecordTime = 60;
    tasks.Insert(task, ~0u);
    TK418SchedulerEngine engine(&rx, nullptr);
    engine.Tick(&tasks, ClockAt(kMonday + H(6, 0)));
    ASSERT_EQ(task->runState, 2u);
    EXPECT_TRUE(rx.squelchEnded.empty());
    c.end(rx);
    engine.Tick(&tasks, ClockAt(kMonday + c.at));
    EXPECT_EQ(task->runState, 0u);
    // Exactly one entry: the override ends once, on the channel the task used, even when the
    // engine merely finds the recording already over.
    EXPECT_EQ(rx.squelchEnded, std::vector<unsigned>{1});
  }
}

TEST(SchedulerEngine, TheTickReadsTheMainClock) {
  // Static because the seam takes a plain function pointer, and a lambda without captures can
  // reach a static variable but not a local one.
  static int64_t now;
  now = TmyDateTime::Ticks2000 + int64_t(kMonday + H(6, 0, 1)) * TmyDateTime::TicksPerSecond;
  TK418ClockSeam seam{};
  seam.now = [](bool) { return now; };
  SetMainClockSeam(&seam);
  const TK418SchedulerClock clock = SchedulerClockOf(MainNow(true));
  // The seam is global and points to a local object, so it is cleared before the function returns.
  // The clock was computed beforehand and no longer depends on it.
  SetMainClockSeam(nullptr);
  EXPECT_EQ(clock.todayStart, kMonday);
  EXPECT_EQ(clock.secondsOfDay, H(6, 0, 1));
}

}  // namespace
