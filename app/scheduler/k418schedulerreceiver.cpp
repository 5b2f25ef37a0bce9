// The scheduler engine's receiver on the receiver panel (see
// k418schedulerreceiver.h). Channels are the panel's positions.
#include "k418schedulerreceiver.h"

#include "demodUnit.h"
#include "k418recorder.h"
#include "k418schedulerlist.h"
#include "k418taskprogram.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mystringgrid.h"
#include "panelUnit.h"

#include <vector>

namespace {

// One link serves the whole process rather than one window, which is why the calls through it pass
// the window's data as their first argument. Each callback is tested before use, so a link may
// leave some of them unset.
TK418SchedulerPluginLink gPluginLink;

// A channel's own squelch while a task's override holds it, given back when
// the task's recording there ends. Kept by channel object: the engine sees
// positions, which move when channels are removed.
struct TSavedSquelch {
  // The window and channel pointers serve only as keys to compare against. Nothing here reads
  // through them, so an entry may outlast its channel until it is cleared out.
  TK418windowData* window;
  TK418virtDemod* channel;
  // Copied from SquelchValid. Zero means the channel had its squelch off before the task, and
  // ending the override then switches it off again.
  int32_t on;
  uint32_t flags;
  int32_t level;
  uint32_t noise;
  uint32_t voice;
};
// Holds at most one entry per window and channel, because SetSquelchOverride looks for an existing
// one before it adds. An entry leaves when the override ends, when a later override finds its
// channel gone, or when its window is forgotten.
std::vector<TSavedSquelch> gSavedSquelch;

constexpr uint32_t kMaxTaskChannels = 20;

// Null when there is no panel, no channel at that position or no recorder on it. The callers turn
// that into false, zero or no action, so the engine may ask about a position that has just
// disappeared.
TK418Recorder* ChannelRecorder(TK418Panel* panel, unsigned channel) {
  TK418virtDemod* demod = panel ? panel->GetDemod(static_cast<int>(channel)) : nullptr;
  return demod ? demod->GetRecorder() : nullptr;
}

// A recording started with "store frequency, date and time" on, the
// setting put back afterwards.
void StartWithStoredFrequency(TK418Recorder* recorder, TK418RecorderSettings* settings, const TmyString& name) {
  if (!recorder) return;
  // The settings are the window's own, not a copy, so the user's choice must be put back after the
  // call. With StoreFreq at 0 it goes 0, 1, 0 around StartRecording.
  const int32_t previous = settings->StoreFreq;
  settings->StoreFreq = 1;
  recorder->StartRecording(name);
  settings->StoreFreq = previous;
}

}  // namespace

// Drops the window's entries without giving the kept squelch back to any channel.
void ForgetSchedulerSquelch(const TK418windowData* window) {
  // Runs backwards because erasing moves the later entries down, and those have already been
  // checked. On an empty list the test fails at once, before the unsigned index is used.
  for (size_t i = gSavedSquelch.size(); i-- > 0;)
    if (gSavedSquelch[i].window == window) gSavedSquelch.erase(gSavedSquelch.begin() + static_cast<std::ptrdiff_t>(i));
}

// The link is copied, so the caller's structure need not outlive the call. Null puts back a
// default link.
void SetSchedulerPluginLink(const TK418SchedulerPluginLink* link) {
  gPluginLink = link ? *link : TK418SchedulerPluginLink();
}
const TK418SchedulerPluginLink& GetSchedulerPluginLink() { return gPluginLink; }

// Looked up afresh on every call and not cached, since the main window may not exist. Every user
// has to allow for null.
TK418Panel* TK418PanelSchedulerReceiver::Panel() { return data->Window ? data->Window->GetPanel() : nullptr; }

bool TK418PanelSchedulerReceiver::ServingClients() {
  // The server itself says so; the recorders' link too where one is set.
  if (data->Server && data->Server->HasClients()) return true;
  TK418RecorderNetLink* link = GetRecorderNetLink(data);
  return link && link->IsServing();
}

// No device, a failed query and a reported zero all count as off.
bool TK418PanelSchedulerReceiver::PoweredOn() {
  uint32_t on = 0;
  return data->Device && data->Device->GetPower(&on) && on != 0;
}

uint32_t TK418PanelSchedulerReceiver::ScannerState() { return data->ScannerState; }

bool TK418PanelSchedulerReceiver::DDCPlaying() {
  TK418Panel* panel = Panel();
  return panel && panel->GetRecorder() && panel->GetRecorder()->IsPlaying();
}

// The device's channel count, capped: a count of 24 gives 20, a count of 4 stays 4.
uint32_t TK418PanelSchedulerReceiver::MaxChannels() {
  const uint32_t n = data->DeviceInfo.ChannelCount;
  return n > kMaxTaskChannels ? kMaxTaskChannels : n;
}

// Zero without a panel whatever RXCount says, so a loop over the open channels does not run then.
uint32_t TK418PanelSchedulerReceiver::OpenChannels() { return Panel() ? data->RXCount : 0; }
int TK418PanelSchedulerReceiver::ActiveChannel() { return data->ActiveChannel; }

bool TK418PanelSchedulerReceiver::ChannelRecording(unsigned channel) {
  TK418Recorder* recorder = ChannelRecorder(Panel(), channel);
  return recorder && recorder->IsRecording();
}

// A position without a channel counts as reserved, which keeps a task from picking it. This is the
// opposite of ChannelRecording and ChannelBusy, which answer false there.
bool TK418PanelSchedulerReceiver::ChannelReserved(unsigned channel) {
  TK418Panel* panel = Panel();
  TK418virtDemod* demod = panel ? panel->GetDemod(static_cast<int>(channel)) : nullptr;
  if (!demod) return true;
  const TK418DemodSettings* settings = demod->GetSettings();
  return settings->PauseRecording != 0 || settings->Locked != 0;
}

bool TK418PanelSchedulerReceiver::ChannelBusy(unsigned channel) {
  TK418Recorder* recorder = ChannelRecorder(Panel(), channel);
  return recorder && (recorder->IsPlaying() || recorder->IsStarting());
}

// The return value says whether the channel exists, and the squelch state goes to the out
// parameter. On false that parameter is left unwritten, so the caller must not rely on it.
bool TK418PanelSchedulerReceiver::ChannelSquelchClosed(unsigned channel, bool* closed) {
  TK418Panel* panel = Panel();
  TK418virtDemod* demod = panel ? panel->GetDemod(static_cast<int>(channel)) : nullptr;
  if (!demod) return false;
  *closed = demod->GetResults()->SquelchClosed != 0;
  return true;
}

uint64_t TK418PanelSchedulerReceiver::ChannelRecordedSize(unsigned channel) {
  TK418Recorder* recorder = ChannelRecorder(Panel(), channel);
  return recorder ? recorder->GetRecordedSize() : 0;
}

void TK418PanelSchedulerReceiver::StopChannelRecording(unsigned channel) {
  if (TK418Recorder* recorder = ChannelRecorder(Panel(), channel)) recorder->StopRecordingOnUIThread();
}

void TK418PanelSchedulerReceiver::StartChannelRecording(unsigned channel, const TmyString& fileName) {
  StartWithStoredFrequency(ChannelRecorder(Panel(), channel), &data->AudioRecording, fileName);
}

void TK418PanelSchedulerReceiver::SetActiveChannel(unsigned channel) {
  if (TK418Panel* panel = Panel()) panel->SetActiveChannel(channel);
}
void TK418PanelSchedulerReceiver::SetFreq(uint64_t hz) {
  if (TK418Panel* panel = Panel()) panel->SetFreq(hz);
}
uint64_t TK418PanelSchedulerReceiver::GetActiveRXFrequency() {
  TK418Panel* panel = Panel();
  return panel ? panel->GetActiveRXFrequency() : 0;
}
void TK418PanelSchedulerReceiver::SetMode(uint32_t code) {
  if (TK418Panel* panel = Panel()) panel->SetMode(static_cast<int>(code));
}
void TK418PanelSchedulerReceiver::SetBandwidth(int hz) {
  if (TK418Panel* panel = Panel()) panel->SetBandwidth(hz);
}
// Acts on the active channel, so the task's channel has to be made active first;
// EndSquelchOverride takes a position instead. The channel's own values are kept before the panel
// call, or the task's values would be kept in their place.
void TK418PanelSchedulerReceiver::SetSquelchOverride(const TK418SquelchRecord* record, unsigned flags) {
  TK418Panel* panel = Panel();
  TK418virtDemod* active = panel ? panel->GetActiveChannel() : nullptr;
  if (!active) return;
  // What was kept for a channel that has been removed since goes.
  for (size_t i = gSavedSquelch.size(); i-- > 0;) {
    // Channels of another window are not in this panel and would wrongly look removed, so their
    // entries are passed over.
    if (gSavedSquelch[i].window != data) continue;
    bool open = false;
    for (unsigned c = 0; c < OpenChannels() && !open; ++c)
      open = panel->GetDemod(static_cast<int>(c)) == gSavedSquelch[i].channel;
    if (!open) gSavedSquelch.erase(gSavedSquelch.begin() + static_cast<std::ptrdiff_t>(i));
  }
  bool saved = false;
  for (const TSavedSquelch& s : gSavedSquelch) saved = saved || (s.window == data && s.channel == active);
  // A task that takes over a channel from another task keeps what the
  // channel had before the first.
  if (!saved) {
    const TK418DemodSettings* s = active->GetSettings();
    // The values go in by position and must follow the field order of TSavedSquelch.
    gSavedSquelch.push_back({data, active, s->SquelchValid, s->SquelchFlags, s->LSquelch, s->NSquelch, s->VSquelch});
  }
  panel->SetSquelchOverride(record, flags);
}

// Gives back the squelch kept for this channel. Without an entry nothing changes, so a second
// call, or one for a channel that had no override, has no effect.
void TK418PanelSchedulerReceiver::EndSquelchOverride(unsigned channel) {
  TK418Panel* panel = Panel();
  TK418virtDemod* demod = panel ? panel->GetDemod(static_cast<int>(channel)) : nullptr;
  if (!demod) return;
  for (size_t i = 0; i < gSavedSquelch.size(); ++i) {
    if (gSavedSquelch[i].window != data || gSavedSquelch[i].channel != demod) continue;
    // A copy, because the erase below destroys the entry while its values are still needed.
    const TSavedSquelch saved = gSavedSquelch[i];
    gSavedSquelch.erase(gSavedSquelch.begin() + static_cast<std::ptrdiff_t>(i));
    // The restore calls the panel directly, not this class's SetSquelchOverride, which would store
    // the task's values as a new entry.
    if (demod == panel->GetActiveChannel()) {
      // Through the panel: its controls, the plug-ins and a server hear it.
      TK418SquelchRecord record = {};
      record.Level = saved.level;
      record.Noise = static_cast<int32_t>(saved.noise);
      record.Voice = static_cast<int32_t>(saved.voice);
      if (saved.on)
        panel->SetSquelchOverride(&record, saved.flags);
      else
        panel->SetSquelchOverride(nullptr, 0);
    } else {
      // Another channel than the one shown: its settings, which its audio
      // path reads at every block.
      TK418DemodSettings* s = demod->GetSettings();
      // Level, noise and voice come back here even if the squelch was off before the task.
      s->SquelchFlags = saved.flags;
      s->LSquelch = saved.level;
      s->NSquelch = saved.noise;
      s->VSquelch = saved.voice;
      s->SquelchValid = saved.on;
      panel->PostSetupUI();
    }
    // The search ends here, as a channel has no second entry and the erase has shifted the list.
    return;
  }
}
void TK418PanelSchedulerReceiver::SetAudioFilter(int low, int high, double deEmphasis) {
  if (TK418Panel* panel = Panel()) panel->SetAudioFilter(low, high, deEmphasis);
}

bool TK418PanelSchedulerReceiver::DDCRecording() {
  TK418Panel* panel = Panel();
  return panel && panel->GetRecorder() && panel->GetRecorder()->IsRecording();
}
bool TK418PanelSchedulerReceiver::DDCStarting() {
  TK418Panel* panel = Panel();
  return panel && panel->GetRecorder() && panel->GetRecorder()->IsStarting();
}
uint64_t TK418PanelSchedulerReceiver::DDCRecordedSize() {
  TK418Panel* panel = Panel();
  return panel && panel->GetRecorder() ? panel->GetRecorder()->GetRecordedSize() : 0;
}
void TK418PanelSchedulerReceiver::StopDDCRecording() {
  TK418Panel* panel = Panel();
  if (panel && panel->GetRecorder()) panel->GetRecorder()->StopRecordingOnUIThread();
}
void TK418PanelSchedulerReceiver::StartDDCRecording(const TmyString& fileName) {
  TK418Panel* panel = Panel();
  if (panel) StartWithStoredFrequency(panel->GetRecorder(), &data->DDCRecording, fileName);
}

uint32_t TK418PanelSchedulerReceiver::DDCTypeCount() { return static_cast<uint32_t>(data->DDCBandwidths.GetCount()); }
uint32_t TK418PanelSchedulerReceiver::DDCBandwidth(unsigned type) {
  // The type is an index into the bandwidth table, and one past its end gives 0.
  return type < DDCTypeCount() ? data->DDCBandwidths.GetValue(type) : 0;
}
uint64_t TK418PanelSchedulerReceiver::GetMinFrequency(unsigned type) {
  TK418Panel* panel = Panel();
  // Without a panel the lowest frequency is the largest 64-bit value and GetMaxFrequency gives 0.
  // The range is then empty and no frequency, 7100000 for instance, falls inside it.
  return panel ? panel->GetMinFrequency(type) : ~0ull;
}
uint64_t TK418PanelSchedulerReceiver::GetMaxFrequency(unsigned type) {
  TK418Panel* panel = Panel();
  return panel ? panel->GetMaxFrequency(type) : 0;
}
void TK418PanelSchedulerReceiver::SetDDCIndex(unsigned type) {
  if (TK418Panel* panel = Panel()) panel->SetDDCIndex(static_cast<int>(type));
}
void TK418PanelSchedulerReceiver::SetDDCFrequency(uint64_t hz) {
  if (TK418Panel* panel = Panel()) panel->SetDDCFrequency(hz);
}
uint64_t TK418PanelSchedulerReceiver::DDCFrequency() { return data->DDCFrequency; }

// Writes the frequency straight into the channel's settings instead of going through the panel's
// SetFreq. It does not post a control update itself; PostSetupUI is a separate call.
void TK418PanelSchedulerReceiver::CentreActiveChannel(uint64_t hz) {
  TK418Panel* panel = Panel();
  TK418virtDemod* demod = panel ? panel->GetDemod(-1) : nullptr;
  if (!demod) return;
  demod->ResetShift();
  demod->GetSettings()->Freq = static_cast<int64_t>(hz);
}

void TK418PanelSchedulerReceiver::RadioRange(uint32_t* lowKHz, uint32_t* highKHz) {
  // The plug-in's range wins if its callback returns true. Otherwise both limits are set below, in
  // kHz: 0 to 50000 with the 50 MHz range on, else 0 to 32000.
  if (gPluginLink.radioRange && gPluginLink.radioRange(data, lowKHz, highKHz)) return;
  *lowKHz = 0;
  *highKHz = data->Range50MHz ? 50000 : 32000;
}

uint64_t TK418PanelSchedulerReceiver::DisplayOffset() { return data->DisplayOffset; }

bool TK418PanelSchedulerReceiver::ClientConnected() {
  TK418RecorderNetLink* link = GetRecorderNetLink(data);
  return data->ClientLinkConnected != 0 || (link && link->IsClientLinkUp());
}

void TK418PanelSchedulerReceiver::PostSetupUI() {
  if (TK418Panel* panel = Panel()) panel->PostSetupUI();
}

// Without a callback in the link the request is dropped silently.
void TK418PanelSchedulerReceiver::StartPlugin(const TmyString& name) {
  if (gPluginLink.startPlugin) gPluginLink.startPlugin(data, name.GetText());
}

// A failed start is only traced, and only if there is a main window; the engine gets no result
// back.
void TK418PanelSchedulerReceiver::StartProgram(const TmyString& commandLine) {
  if (!StartTaskProgram(commandLine.GetText()) && data->Window)
    TraceDebug(data->Window, 0, "Scheduler found no program to start in: %s", commandLine.GetText());
}

void TK418PanelSchedulerReceiver::TaskChanged() {
  // The rows are the grid's: the window's own invalidation leaves out the
  // area of its child controls.
  if (data->TaskListWindow) data->TaskListWindow->GetGrid()->Invalidate();
}

// Removed tasks change the number of rows, so the list is refreshed, where TaskChanged only
// repaints the grid.
void TK418PanelSchedulerReceiver::TasksRemoved() {
  if (data->TaskListWindow) data->TaskListWindow->RefreshList();
}
