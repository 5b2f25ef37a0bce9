// The scheduler engine's receiver in the program: the receiver panel, its
// channels and recorders, the state block, the network link the recorders
// already use, and the plug-in host through a small link the host installs.
#pragma once

#include "k418scheduler.h"

class TK418windowData;
class TK418Panel;

// What the scheduler needs of the plug-in host: starting a plug-in by name
// (nothing for a name it does not hold or a plug-in that runs), the names
// for the editor, and the first frequency range of the radio description.
// Each field left null does nothing: no plug-ins, and the receiver's own
// range (0 to 32 MHz, or 50 MHz with the extended range).
struct TK418SchedulerPluginLink {
  void (*startPlugin)(TK418windowData* state, const char* name) = nullptr;
  int (*pluginCount)(TK418windowData* state) = nullptr;
  TmyString (*pluginName)(TK418windowData* state, int index) = nullptr;
  bool (*radioRange)(TK418windowData* state, uint32_t* lowKHz, uint32_t* highKHz) = nullptr;
};
// The link is copied; null removes it.
void SetSchedulerPluginLink(const TK418SchedulerPluginLink* link);
const TK418SchedulerPluginLink& GetSchedulerPluginLink();

// The channels' own squelch that tasks' overrides hold, of a window that
// goes: nothing of it is given back any more.
void ForgetSchedulerSquelch(const TK418windowData* window);

class TK418PanelSchedulerReceiver : public TK418SchedulerReceiver {
public:
  explicit TK418PanelSchedulerReceiver(TK418windowData* state) : data(state) {}

  bool ServingClients() override;
  bool PoweredOn() override;
  uint32_t ScannerState() override;
  bool DDCPlaying() override;
  uint32_t MaxChannels() override;
  uint32_t OpenChannels() override;
  int ActiveChannel() override;
  bool ChannelRecording(unsigned channel) override;
  bool ChannelReserved(unsigned channel) override;
  bool ChannelBusy(unsigned channel) override;
  bool ChannelSquelchClosed(unsigned channel, bool* closed) override;
  uint64_t ChannelRecordedSize(unsigned channel) override;
  void StopChannelRecording(unsigned channel) override;
  void StartChannelRecording(unsigned channel, const TmyString& fileName) override;
  void SetActiveChannel(unsigned channel) override;
  void SetFreq(uint64_t hz) override;
  uint64_t GetActiveRXFrequency() override;
  void SetMode(uint32_t code) override;
  void SetBandwidth(int hz) override;
  void SetSquelchOverride(const TK418SquelchRecord* record, unsigned flags) override;
  void EndSquelchOverride(unsigned channel) override;
  void SetAudioFilter(int low, int high, double deEmphasis) override;
  bool DDCRecording() override;
  bool DDCStarting() override;
  uint64_t DDCRecordedSize() override;
  void StopDDCRecording() override;
  void StartDDCRecording(const TmyString& fileName) override;
  uint32_t DDCTypeCount() override;
  uint32_t DDCBandwidth(unsigned type) override;
  uint64_t GetMinFrequency(unsigned type) override;
  uint64_t GetMaxFrequency(unsigned type) override;
  void SetDDCIndex(unsigned type) override;
  void SetDDCFrequency(uint64_t hz) override;
  uint64_t DDCFrequency() override;
  void CentreActiveChannel(uint64_t hz) override;
  void RadioRange(uint32_t* lowKHz, uint32_t* highKHz) override;
  uint64_t DisplayOffset() override;
  bool ClientConnected() override;
  void PostSetupUI() override;
  void StartPlugin(const TmyString& name) override;
  void StartProgram(const TmyString& commandLine) override;
  void TaskChanged() override;
  void TasksRemoved() override;

private:
  TK418Panel* Panel();
  TK418windowData* data;
};
