// The scheduler engine (see k418scheduler.h). Its steps keep their order:
// gates, planning and catch-up, the time window, the day, "Until", the time
// limit, the squelch watch, the plug-in and the program, then the recording.
// Sums of times are taken in 64 bits, so that a task near the end of the
// 32-bit range cannot wrap into the past.
#include "k418scheduler.h"

#include <cstdarg>

#include "k418modes.h"
#include "k418schedulerfile.h"
#include "mydatetime.h"
#include "myobject.h"
#include "panelUnit.h"

namespace {

constexpr uint32_t kMaxTaskChannels = 20;
constexpr uint64_t kMegabyte = 1048576;
// Catch-up steps traced one by one; a longer gap is crossed in one jump.
constexpr uint64_t kTracedSteps = 100;

TmyString TimeText(uint32_t seconds) {
  TmyDateTime time(0);
  time.SetSecondsSince2000(seconds);
  return time.FormatDateTime();
}

uint32_t Clamp32(uint64_t seconds) { return seconds >= kTaskEnded ? kTaskEnded : static_cast<uint32_t>(seconds); }

// A start the engine makes may run a message loop (a plug-in's question,
// the overwrite question), and that loop runs timer 1, whose tick would
// judge the task before its start has returned: while the engine works,
// the tick and the engine do nothing.
bool gEngineBusy = false;
// The task whose start runs, and whether the list let it go meanwhile: the
// engine frees such a task once it is done with it.
TK418SchedulerEvent* gTaskInUse = nullptr;
bool gTaskReleased = false;

struct TBusy {
  TBusy() { gEngineBusy = true; }
  ~TBusy() { gEngineBusy = false; }
};

}  // namespace

bool HandOverSchedulerTask(TK418SchedulerEvent* task) {
  if (!task || task != gTaskInUse) return false;
  gTaskReleased = true;
  return true;
}

TK418SchedulerClock SchedulerClockOf(int64_t localTicks) {
  const int64_t day = localTicks / TmyDateTime::TicksPerDay;
  TK418SchedulerClock clock;
  clock.todayStart = static_cast<uint32_t>((day * TmyDateTime::TicksPerDay - TmyDateTime::Ticks2000) /
                                           TmyDateTime::TicksPerSecond);
  clock.secondsOfDay = static_cast<uint32_t>(localTicks % TmyDateTime::TicksPerDay / TmyDateTime::TicksPerSecond);
  // 1601-01-01 was a Monday.
  clock.weekdayBit = 1u << ((day + 1) % 7);
  return clock;
}

void TK418SchedulerEngine::Trace(const char* format, ...) {
  if (!tracer) return;
  va_list args;
  va_start(args, format);
  TraceDebugV(tracer, 0, format, args);
  va_end(args);
}

uint32_t TK418SchedulerEngine::DDCRunState() {
  const uint32_t n = rx->MaxChannels();
  return (n > kMaxTaskChannels ? kMaxTaskChannels : n) + 1;
}

// Rule A: one period on for a repeating task, else the task has ended. A
// period of 0 never repeats, and a start that would reach the end of the
// 32-bit range ends the task.
void TK418SchedulerEngine::Advance(TK418SchedulerEvent* task) {
  if (task->repeat == 1 && task->nextTime != kTaskEnded && task->repeatPeriod != 0)
    task->nextTime = Clamp32(uint64_t(task->nextTime) + task->repeatPeriod);
  else
    task->nextTime = kTaskEnded;
}

void TK418SchedulerEngine::CatchUp(TK418SchedulerEvent* task, uint64_t now) {
  const uint64_t period = task->repeatPeriod;
  uint64_t next = task->nextTime;
  if (period == 0 || next + period >= now) return;
  const uint64_t steps = (now - next - 1) / period;
  const TmyString description = TaskText(task->description);
  if (steps <= kTracedSteps) {
    for (uint64_t i = 0; i < steps && next < kTaskEnded; ++i) {
      next += period;
      Trace("Scheduler sets task %s repeating time to: %s", description.GetText(),
            TimeText(Clamp32(next)).GetText());
    }
  } else {
    next += steps * period;
    Trace("Scheduler sets task %s repeating time to: %s", description.GetText(), TimeText(Clamp32(next)).GetText());
  }
  task->nextTime = Clamp32(next);
}

void TK418SchedulerEngine::Tick(TK418SchedulerList* tasks, const TK418SchedulerClock& clock) {
  if (gEngineBusy) return;
  if (rx->ServingClients() || !rx->PoweredOn()) return;
  const TBusy busy;
  for (unsigned i = 0; i < static_cast<unsigned>(tasks->GetCount());) {
    TK418SchedulerEvent* task = tasks->Get(i);
    if (task->runState != 0 || task->nextTime != kTaskEnded) {
      if (!Work(task, clock.todayStart, clock.secondsOfDay, clock.weekdayBit)) continue;
      // The list may have been sorted or added to while a start ran.
      const int at = tasks->IndexOf(task);
      if (at < 0) continue;
      i = static_cast<unsigned>(at);
    }
    // A task whose recording runs stays until that recording has ended.
    if (task->deleteWhenEnded == 1 && task->runState == 0 &&
        (task->nextTime == kTaskEnded || (task->repeat == 1 && task->useUntil == 1 && task->nextTime > task->untilDate))) {
      tasks->Delete(i);
      rx->TasksRemoved();
      continue;
    }
    ++i;
  }
}

bool TK418SchedulerEngine::RecordingParametersValid(const TK418SchedulerEvent* task) {
  if (!TaskModeValid(*task)) {
    Trace("Task %s has no mode %d, nothing is recorded", TaskText(task->description).GetText(), task->modeIndex);
    return false;
  }
  if (TaskIsDDC(*task) && task->bandwidth >= rx->DDCTypeCount()) {
    Trace("Task %s has no DDC type %u, nothing is recorded", TaskText(task->description).GetText(), task->bandwidth);
    return false;
  }
  return true;
}

void TK418SchedulerEngine::Process(TK418SchedulerEvent* task, uint32_t todayStart, uint32_t secondsOfDay,
                                   uint32_t weekdayBit) {
  if (gEngineBusy) return;
  const TBusy busy;
  Work(task, todayStart, secondsOfDay, weekdayBit);
}

bool TK418SchedulerEngine::Work(TK418SchedulerEvent* task, uint32_t todayStart, uint32_t secondsOfDay,
                                uint32_t weekdayBit) {
  gTaskInUse = task;
  gTaskReleased = false;
  Steps(task, todayStart, secondsOfDay, weekdayBit);
  gTaskInUse = nullptr;
  if (!gTaskReleased) return true;
  gTaskReleased = false;
  delete task;
  return false;
}

void TK418SchedulerEngine::Steps(TK418SchedulerEvent* task, uint32_t todayStart, uint32_t secondsOfDay,
                                 uint32_t weekdayBit) {
  const uint64_t now = uint64_t(todayStart) + secondsOfDay;
  const TmyString description = TaskText(task->description);
  // 1, 2: the scanner freezes everything; a DDC playback lets nothing run.
  if (rx->ScannerState() != 0) return;
  bool run = task->enabled != 0;
  if (rx->DDCPlaying()) run = false;
  // 3, 4: planning and catch-up of a repeating task.
  if (task->nextTime == 0) task->nextTime = Clamp32(uint64_t(task->startDate) + task->startTime);
  if (task->runState == 0 && task->repeat == 1 && task->nextTime != kTaskEnded) CatchUp(task, now);
  // 5 to 8: the window, the day (today's, also after midnight), "Until",
  // and the time limit counted from the scheduled start.
  if (task->nextTime > now) run = false;
  if ((task->weekDays & weekdayBit) == 0) run = false;
  if (task->repeat == 1 && task->useUntil == 1) {
    if (task->untilDate < todayStart) run = false;
    // An occurrence past the "Until" day never starts. A recording that
    // runs keeps its scheduled start, which its time limit counts from:
    // the task is switched off once that recording has ended.
    if (task->nextTime > task->untilDate && task->nextTime != kTaskEnded && task->runState == 0) {
      task->nextTime = kTaskEnded;
      Trace("Scheduler switches off the task %s", description.GetText());
      run = false;
      rx->TaskChanged();
    }
  }
  if (task->nextTime != kTaskEnded && task->maxRecordTime != 0 && uint64_t(task->nextTime) + task->maxRecordTime < now)
    run = false;
  // 9: the squelch watch.
  const uint32_t ddcState = DDCRunState();
  if (task->runState != 0 && task->maxSquelchTime != 0) {
    const int active = rx->ActiveChannel();
    const bool ddc = task->runState >= ddcState;
    bool closed = false;
    if ((!ddc || active >= 0) &&
        rx->ChannelSquelchClosed(ddc ? static_cast<unsigned>(active) : task->runState - 1, &closed)) {
      if (closed && !task->squelched) task->squelchSince = static_cast<uint32_t>(now);
      task->squelched = closed ? 1 : 0;
      if (closed && now > uint64_t(task->squelchSince) + task->maxSquelchTime) run = false;
    }
  }
  // 10, 11: the plug-in and the program, once per recording. The
  // occurrence is marked before the start, which may take its time.
  if (run && (task->actions & (kTaskPlugin | kTaskPluginStarted)) == kTaskPlugin) {
    if (task->actions & kTaskRecord)
      task->actions |= kTaskPluginStarted;
    else
      Advance(task);
    rx->StartPlugin(TaskText(task->pluginName));
    Trace("Task %s started plugin %s, next time=%u", description.GetText(), TaskText(task->pluginName).GetText(),
          task->nextTime);
    rx->TaskChanged();
  }
  if (run && (task->actions & (kTaskProgram | kTaskProgramStarted)) == kTaskProgram) {
    if (task->actions & kTaskRecord)
      task->actions |= kTaskProgramStarted;
    else
      Advance(task);
    rx->StartProgram(TaskText(task->appPath));
    Trace("Task %s started application %s, next time=%u", description.GetText(), TaskText(task->appPath).GetText(),
          task->nextTime);
    rx->TaskChanged();
  }
  // 12, 13: the recording.
  if (!(task->actions & kTaskRecord)) return;
  if (task->runState != 0) {
    const bool ddc = task->runState >= ddcState;
    const unsigned channel = task->runState - 1;
    if (!ddc && task->runState > rx->OpenChannels()) return;
    if (!(ddc ? rx->DDCRecording() : rx->ChannelRecording(channel))) {
      task->runState = 0;
      if (!ddc) rx->EndSquelchOverride(channel);
      Advance(task);
      Trace("Task %s was stopped manually, next time=%d", description.GetText(), static_cast<int>(task->nextTime));
      task->actions &= kTaskPlannedActions;
      rx->TaskChanged();
      return;
    }
    if (run) {
      const uint64_t size = ddc ? rx->DDCRecordedSize() : rx->ChannelRecordedSize(channel);
      if (task->maxFileSize == 0 || size / kMegabyte < task->maxFileSize) return;
    }
    StopRecording(task, ddc, channel);
    return;
  }
  // 14 to 16: a start.
  if (!run || !RecordingParametersValid(task)) return;
  if (TaskIsDDC(*task))
    StartDDC(task, static_cast<uint32_t>(now));
  else
    StartAudio(task, static_cast<uint32_t>(now));
}

void TK418SchedulerEngine::StopRecording(TK418SchedulerEvent* task, bool ddc, unsigned channel) {
  if (ddc) {
    rx->StopDDCRecording();
  } else {
    rx->StopChannelRecording(channel);
    rx->EndSquelchOverride(channel);
  }
  task->runState = 0;
  Advance(task);
  rx->PostSetupUI();
  Trace("Task %s is stopped by the scheduler, next time=%d", TaskText(task->description).GetText(),
        static_cast<int>(task->nextTime));
  task->actions &= kTaskPlannedActions;
  rx->TaskChanged();
}

void TK418SchedulerEngine::StartDDC(TK418SchedulerEvent* task, uint32_t now) {
  const TmyString description = TaskText(task->description);
  // A recording being started there (its question open) is as busy.
  if (rx->DDCRecording() || rx->DDCStarting()) return;
  const unsigned type = task->bandwidth;
  if (task->frequency < rx->GetMinFrequency(type) || task->frequency > rx->GetMaxFrequency(type)) return;
  rx->SetDDCIndex(type);
  // The centre within the receiver's first range, the display offset and
  // half the DDC's width from each edge.
  uint32_t lowKHz = 0, highKHz = 0;
  rx->RadioRange(&lowKHz, &highKHz);
  const int64_t half = rx->DDCBandwidth(type) / 2;
  const int64_t offset = static_cast<int64_t>(rx->DisplayOffset());
  int64_t centre = task->frequency > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(task->frequency);
  const int64_t lowest = int64_t(lowKHz) * 1000 + offset + half;
  const int64_t highest = int64_t(highKHz) * 1000 + offset - half;
  if (centre < lowest) centre = lowest;
  if (centre > highest) centre = highest;
  if (centre < 0) centre = 0;
  const uint64_t hz = static_cast<uint64_t>(centre);
  rx->SetDDCFrequency(hz);
  rx->CentreActiveChannel(hz);
  if (rx->DDCFrequency() == hz) {
    TmyString file = TaskText(task->fileName);
    if (rx->ClientConnected()) file = file.ExtractFileName();
    rx->StartDDCRecording(file);
    // The task's state is set once its start has returned.
    task->runState = DDCRunState();
    task->squelchSince = now;
    task->squelched = 0;
    Trace("Task %s started DDC recording", description.GetText());
  } else {
    Trace("Task %s failed to tune the DDC", description.GetText());
  }
  rx->TaskChanged();
}

void TK418SchedulerEngine::StartAudio(TK418SchedulerEvent* task, uint32_t now) {
  const TmyString description = TaskText(task->description);
  const unsigned open = rx->OpenChannels();
  const int active = rx->ActiveChannel();
  if (open == 0 || active < 0) return;
  // The first free channel from the active one on, else the active one.
  // A channel that plays a file, or whose recording is being started (its
  // question open), is never taken: the task would record the file, or
  // start its recorder inside that start. With no other, the task waits.
  int chosen = -1;
  for (unsigned i = 0; i < open && chosen < 0; ++i) {
    const unsigned candidate = (static_cast<unsigned>(active) + i) % open;
    if (!rx->ChannelRecording(candidate) && !rx->ChannelReserved(candidate) && !rx->ChannelBusy(candidate))
      chosen = static_cast<int>(candidate);
  }
  if (chosen < 0) {
    if (rx->ChannelBusy(static_cast<unsigned>(active))) return;
    chosen = active;
  }
  const unsigned channel = static_cast<unsigned>(chosen);
  rx->SetActiveChannel(channel);
  rx->SetFreq(task->frequency);
  const uint64_t tuned = rx->GetActiveRXFrequency();
  if (tuned == task->frequency) {
    rx->SetMode(ModeCodeOf(task->modeIndex));
    rx->SetBandwidth(static_cast<int>(task->bandwidth));
    TK418SquelchRecord squelch = {};
    squelch.Level = task->levelSquelch;
    squelch.Noise = static_cast<int32_t>(task->noiseSquelch);
    squelch.Voice = static_cast<int32_t>(task->voiceSquelch);
    rx->SetSquelchOverride(&squelch, task->squelchFlags);
    if (task->audioFilterOn == 1)
      rx->SetAudioFilter(static_cast<int>(task->audioFilterLow), static_cast<int>(task->audioFilterHigh),
                         task->deEmphasis / 10.0);
    else
      rx->SetAudioFilter(-1, 0, 0.0);
    rx->StartChannelRecording(channel, TaskText(task->fileName));
    // The task's state is set once its start has returned.
    task->runState = channel + 1;
    Trace("Task %s started RX recording at %d", description.GetText(), static_cast<int>(task->frequency));
    task->squelchSince = now;
    task->squelched = 0;
  } else {
    Trace("Task %s failed to tune the RX to %d (%d)", description.GetText(), static_cast<int>(task->frequency),
          static_cast<int>(tuned));
  }
  rx->TaskChanged();
}
