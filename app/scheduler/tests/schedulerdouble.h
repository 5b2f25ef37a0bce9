// A receiver for the scheduler engine's tests: three channels (or as many
// as set), a DDC, recorders that record when told, and a log of every
// action the engine takes, one word line each.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "k418scheduler.h"
#include "panelUnit.h"

// Tests set the plain fields, the engine reads them through the overrides, and starts and stops
// write back into them. Tuning the active channel, selecting it and centring it change state
// without a log line, so a test checks those by the fields.
struct TSchedulerDouble : TK418SchedulerReceiver {
  struct Channel {
    bool recording = false;
    bool reserved = false;
    bool squelchClosed = false;
    bool busy = false;  // plays a file, or a start of its recording runs
    uint64_t size = 0;
    uint64_t frequency = 0;
  };

  TSchedulerDouble() : channels(3) {}

  bool ServingClients() override { return serving; }
  bool PoweredOn() override { return powered; }
  uint32_t ScannerState() override { return scanner; }
  bool DDCPlaying() override { return ddcPlaying; }
  uint32_t MaxChannels() override { return maxChannels; }
  // Follows the size of channels, while MaxChannels answers its own field; a test that resizes one
  // sets the other itself if the two should agree.
  uint32_t OpenChannels() override { return static_cast<uint32_t>(channels.size()); }
  int ActiveChannel() override { return active; }
  bool ChannelRecording(unsigned c) override { return c < channels.size() && channels[c].recording; }
  bool ChannelReserved(unsigned c) override { return c < channels.size() && channels[c].reserved; }
  bool ChannelBusy(unsigned c) override { return c < channels.size() && channels[c].busy; }
  // For a channel that is not open the answer is false and *closed stays as the caller left it.
  bool ChannelSquelchClosed(unsigned c, bool* closed) override {
    if (c >= channels.size()) return false;
    *closed = channels[c].squelchClosed;
    return true;
  }
  uint64_t ChannelRecordedSize(unsigned c) override { return c < channels.size() ? channels[c].size : 0; }
  // Logged even for a channel that is not recording or not open, so a needless stop shows up in
  // the log. The recorded size is kept.
  void StopChannelRecording(unsigned c) override {
    Log("stop " + std::to_string(c));
    if (c < channels.size()) channels[c].recording = false;
  }
  void StartChannelRecording(unsigned c, const TmyString& name) override {
    Log("record " + std::to_string(c) + " " + name.GetText());
    // Set before onStart runs, so an engine tick made from inside the start already sees this
    // channel recording.
    if (c < channels.size()) channels[c].recording = true;
    if (onStart) onStart();
  }
  void SetActiveChannel(unsigned c) override {
    // An index past the open channels is ignored and the former channel stays active.
    if (c < channels.size()) active = static_cast<int>(c);
  }
  void SetFreq(uint64_t hz) override {
    // With refuseTuning the channel lands 1 Hz off: 6000000 reads back as 6000001, which a
    // comparison with the frequency asked for notices. A negative active means no channel; any
    // other value must be below channels.size().
    if (active >= 0) channels[static_cast<unsigned>(active)].frequency = refuseTuning ? hz + 1 : hz;
  }
  uint64_t GetActiveRXFrequency() override {
    return active >= 0 ? channels[static_cast<unsigned>(active)].frequency : 0;
  }
  void SetMode(uint32_t code) override { Log("mode " + std::to_string(code)); }
  void SetBandwidth(int hz) override { Log("bandwidth " + std::to_string(hz)); }
  void SetSquelchOverride(const TK418SquelchRecord* r, unsigned flags) override {
    Log("squelch " + std::to_string(flags) + " " + std::to_string(r->Level) + " " + std::to_string(r->Noise) + " " +
        std::to_string(r->Voice));
  }
  // Counted, not logged: the cases' logs stay about what the engine asks.
  void EndSquelchOverride(unsigned c) override { squelchEnded.push_back(c); }
  void SetAudioFilter(int low, int high, double deEmphasis) override {
    char line[64];
    // One decimal keeps the line stable: 300, 3100 and -3.5 give "filter 300 3100 -3.5".
    std::snprintf(line, sizeof line, "filter %d %d %.1f", low, high, deEmphasis);
    Log(line);
  }
  bool DDCRecording() override { return ddcRecording; }
  bool DDCStarting() override { return ddcStarting; }
  uint64_t DDCRecordedSize() override { return ddcSize; }
  void StopDDCRecording() override {
    Log("stop ddc");
    ddcRecording = false;
  }
  void StartDDCRecording(const TmyString& name) override {
    Log(std::string("record ddc ") + name.GetText());
    // As with a channel, the state changes before onStart, so a nested tick finds the DDC
    // recording.
    ddcRecording = true;
    if (onStart) onStart();
  }
  uint32_t DDCTypeCount() override { return static_cast<uint32_t>(ddcBandwidths.size()); }
  uint32_t DDCBandwidth(unsigned type) override { return type < ddcBandwidths.size() ? ddcBandwidths[type] : 0; }
  uint64_t GetMinFrequency(unsigned) override { return minFrequency; }
  uint64_t GetMaxFrequency(unsigned) override { return maxFrequency; }
  void SetDDCIndex(unsigned type) override { Log("ddc type " + std::to_string(type)); }
  void SetDDCFrequency(uint64_t hz) override {
    Log("ddc at " + std::to_string(hz));
    // The log holds the frequency asked for, the field the one reached, which differs by 1 Hz
    // under refuseTuning.
    ddcFrequency = refuseTuning ? hz + 1 : hz;
  }
  uint64_t DDCFrequency() override { return ddcFrequency; }
  void CentreActiveChannel(uint64_t hz) override {
    // Takes the exact frequency even when refuseTuning is set.
    if (active >= 0) channels[static_cast<unsigned>(active)].frequency = hz;
  }
  void RadioRange(uint32_t* low, uint32_t* high) override {
    *low = rangeLowKHz;
    *high = rangeHighKHz;
  }
  uint64_t DisplayOffset() override { return displayOffset; }
  bool ClientConnected() override { return clientConnected; }
  void PostSetupUI() override {}
  void StartPlugin(const TmyString& name) override {
    Log(std::string("plugin ") + name.GetText());
    // A plug-in start runs onStart as the recordings do; StartProgram does not.
    if (onStart) onStart();
  }
  void StartProgram(const TmyString& line) override { Log(std::string("program ") + line.GetText()); }
  void TaskChanged() override { ++changes; }
  void TasksRemoved() override { ++removals; }

  void Log(const std::string& line) { log.push_back(line); }
  // The log since the last call, lines joined by "; ".
  std::string Take() {
    // Gives for example "stop 0; record 0 C:\rec\task.wav", or an empty text when nothing was
    // logged. Clearing the log lets each step of a test check only its own actions.
    std::string all;
    for (const std::string& line : log) all += (all.empty() ? "" : "; ") + line;
    log.clear();
    return all;
  }

  std::vector<Channel> channels;
  // Signed, since a negative value stands for no active channel.
  int active = 0;
  uint32_t maxChannels = 3;
  bool serving = false;
  bool powered = true;
  uint32_t scanner = 0;
  bool ddcPlaying = false;
  bool ddcRecording = false;
  bool ddcStarting = false;
  // Run inside each start, as a question's message loop runs the timer.
  std::function<void()> onStart;
  // Channels in the order of the calls, repeats included; Take does not clear it.
  std::vector<unsigned> squelchEnded;
  uint64_t ddcSize = 0;
  uint64_t ddcFrequency = 0;
  // The index is the DDC type: type 1 answers 100000, and type 3, past the end, answers 0.
  std::vector<uint32_t> ddcBandwidths = {20000, 100000, 2000000};
  uint64_t minFrequency = 0;
  uint64_t maxFrequency = 50000000;
  uint32_t rangeLowKHz = 0;
  uint32_t rangeHighKHz = 32000;
  uint64_t displayOffset = 0;
  bool clientConnected = false;
  bool refuseTuning = false;
  int changes = 0;
  int removals = 0;
  std::vector<std::string> log;
};

// A task as the editor leaves it: enabled, every day, recording AM at
// 6 MHz with a 6 kHz bandwidth into "C:\rec\task.wav".
inline TK418SchedulerEvent MakeTask(uint32_t startDate, uint32_t startTime) {
  TK418SchedulerEvent t;
  // Zeroes every field not set below, so the task has no run state, no limits and no repeat. It
  // also zeroes the texts behind their closing null, which the editor test's comparison byte by
  // byte relies on.
  std::memset(&t, 0, sizeof t);
  t.enabled = 1;
  t.startDate = startDate;
  t.startTime = startTime;
  // Has no effect by itself as an end date in use: useUntil stays 0 until a test sets it.
  t.untilDate = startDate + 86400;
  t.weekDays = 0x7F;
  t.frequency = 6000000;
  t.bandwidth = 6000;
  t.modeIndex = 0;
  t.audioFilterHigh = 4000;
  t.actions = kTaskRecord;
  std::strcpy(t.description, "Task");
  std::strcpy(t.fileName, "C:\\rec\\task.wav");
  return t;
}
