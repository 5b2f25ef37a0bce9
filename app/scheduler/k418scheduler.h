// The scheduler's engine: every 500 ms the main window's tick hands each
// pending or running task to TK418SchedulerEngine::Process, which plans its
// next start, starts its plug-in, program and recording, and ends the
// recording on time, size, squelch, a disabled task or a day it may not run.
// The engine reaches the receiver only through TK418SchedulerReceiver, so
// its rules run the same on the receiver panel and on a test's double.
#pragma once

#include <cstdint>

#include "k418schedulerevent.h"
#include "mystring.h"

class TmyObject;
struct TK418SquelchRecord;

// What the engine asks of the receiver, the recorders and the neighbours.
// Channels are open channel positions (0 .. OpenChannels() - 1).
class TK418SchedulerReceiver {
public:
  virtual ~TK418SchedulerReceiver() = default;

  // The tick's gates.
  virtual bool ServingClients() = 0;
  virtual bool PoweredOn() = 0;
  // The engine's gates.
  virtual uint32_t ScannerState() = 0;
  virtual bool DDCPlaying() = 0;

  // N: the receiver's channel count, taken as at most 20.
  virtual uint32_t MaxChannels() = 0;
  virtual uint32_t OpenChannels() = 0;
  virtual int ActiveChannel() = 0;
  virtual bool ChannelRecording(unsigned channel) = 0;
  // The channel's PauseRecording or Locked setting is set.
  virtual bool ChannelReserved(unsigned channel) = 0;
  // The channel's recorder plays a file, or a recording of it is being
  // started (a question about its file open).
  virtual bool ChannelBusy(unsigned channel) = 0;
  // False when the channel is not open.
  virtual bool ChannelSquelchClosed(unsigned channel, bool* closed) = 0;
  virtual uint64_t ChannelRecordedSize(unsigned channel) = 0;
  virtual void StopChannelRecording(unsigned channel) = 0;
  // With the audio recorders' StoreFreq set to 1 for the start.
  virtual void StartChannelRecording(unsigned channel, const TmyString& fileName) = 0;

  // The active channel, as the receiver panel's setters do it.
  virtual void SetActiveChannel(unsigned channel) = 0;
  virtual void SetFreq(uint64_t hz) = 0;
  virtual uint64_t GetActiveRXFrequency() = 0;
  virtual void SetMode(uint32_t code) = 0;
  virtual void SetBandwidth(int hz) = 0;
  // The active channel's squelch as a task sets it; the channel's own
  // squelch comes back with EndSquelchOverride when the task's recording
  // there ends.
  virtual void SetSquelchOverride(const TK418SquelchRecord* record, unsigned flags) = 0;
  virtual void EndSquelchOverride(unsigned channel) = 0;
  virtual void SetAudioFilter(int low, int high, double deEmphasis) = 0;

  // The DDC.
  virtual bool DDCRecording() = 0;
  // A DDC recording is being started (a question about its file open).
  virtual bool DDCStarting() = 0;
  virtual uint64_t DDCRecordedSize() = 0;
  virtual void StopDDCRecording() = 0;
  // With the DDC recorder's StoreFreq set to 1 for the start; the name is
  // the task's as it stands (the engine cuts it for a network client).
  virtual void StartDDCRecording(const TmyString& fileName) = 0;
  virtual uint32_t DDCTypeCount() = 0;
  virtual uint32_t DDCBandwidth(unsigned type) = 0;
  virtual uint64_t GetMinFrequency(unsigned type) = 0;
  virtual uint64_t GetMaxFrequency(unsigned type) = 0;
  virtual void SetDDCIndex(unsigned type) = 0;
  virtual void SetDDCFrequency(uint64_t hz) = 0;
  virtual uint64_t DDCFrequency() = 0;
  // The active channel's shifts reset and its frequency set to hz.
  virtual void CentreActiveChannel(uint64_t hz) = 0;
  // The first frequency range of the plug-ins' radio description, kHz.
  virtual void RadioRange(uint32_t* lowKHz, uint32_t* highKHz) = 0;
  virtual uint64_t DisplayOffset() = 0;
  virtual bool ClientConnected() = 0;
  virtual void PostSetupUI() = 0;

  // The other actions.
  virtual void StartPlugin(const TmyString& name) = 0;
  virtual void StartProgram(const TmyString& commandLine) = 0;

  // The task list window, when open: a task's state changed (redraw) or
  // tasks were removed (rows).
  virtual void TaskChanged() = 0;
  virtual void TasksRemoved() = 0;
};

// Local wall-clock seconds since 2000 as the engine takes them.
struct TK418SchedulerClock {
  uint32_t todayStart;
  uint32_t secondsOfDay;
  uint32_t weekdayBit;
};
// From a local time value (100-ns ticks since 1601).
TK418SchedulerClock SchedulerClockOf(int64_t localTicks);

// For whoever takes a task out of the list: true when the engine is
// working on that task (inside a start that runs a message loop) and frees
// it itself once it is done; false when the caller frees it.
bool HandOverSchedulerTask(TK418SchedulerEvent* task);

class TK418SchedulerEngine {
public:
  // trace: the object whose trace lines the engine writes (may be null).
  TK418SchedulerEngine(TK418SchedulerReceiver* receiver, TmyObject* trace) : rx(receiver), tracer(trace) {}

  // One tick over the list (nothing while clients are served or the
  // receiver is off); ended tasks marked for deletion are removed. Both
  // do nothing inside a tick or a Process, as a start's message loop
  // would run them.
  void Tick(TK418SchedulerList* tasks, const TK418SchedulerClock& clock);
  void Process(TK418SchedulerEvent* task, uint32_t todayStart, uint32_t secondsOfDay, uint32_t weekdayBit);

private:
  // The steps for one task; false when the task was handed over during
  // them and is freed.
  bool Work(TK418SchedulerEvent* task, uint32_t todayStart, uint32_t secondsOfDay, uint32_t weekdayBit);
  void Steps(TK418SchedulerEvent* task, uint32_t todayStart, uint32_t secondsOfDay, uint32_t weekdayBit);
  void Trace(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
  void CatchUp(TK418SchedulerEvent* task, uint64_t now);
  static void Advance(TK418SchedulerEvent* task);
  bool RecordingParametersValid(const TK418SchedulerEvent* task);
  void WatchRecording(TK418SchedulerEvent* task, bool run);
  void StopRecording(TK418SchedulerEvent* task, bool ddc, unsigned channel);
  void StartDDC(TK418SchedulerEvent* task, uint32_t now);
  void StartAudio(TK418SchedulerEvent* task, uint32_t now);
  uint32_t DDCRunState();

  TK418SchedulerReceiver* rx;
  TmyObject* tracer;
};
