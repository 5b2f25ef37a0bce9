// The scheduler's way to the plug-in host: the link the main window
// installs at construction, so that tasks start plug-ins by name, the task
// editor lists them and the task's frequencies keep to the described range.
#include "k418schedulerreceiver.h"
#include "kvphost.h"
#include "kvpradio.h"
#include "mainUnit.h"

namespace {

void StartTaskPlugin(TK418windowData* state, const char* name) {
  if (state->PluginHost) state->PluginHost->StartPlugin(name);
}

int TaskPluginCount(TK418windowData* state) { return state->PluginHost ? state->PluginHost->GetPluginCount() : 0; }

TmyString TaskPluginName(TK418windowData* state, int index) {
  return state->PluginHost ? state->PluginHost->GetPluginName(index) : TmyString();
}

// The description's first frequency range, in kHz.
bool DescribedRange(TK418windowData* state, uint32_t* lowKHz, uint32_t* highKHz) {
  const KvpRadioDescription* r = state->RadioDescription;
  if (!r || r->RangeCount < 1) return false;
  *lowKHz = r->Range[0];
  *highKHz = r->Range[1];
  return true;
}

}  // namespace

void TK418window::LinkPluginsToScheduler() {
  TK418SchedulerPluginLink link;
  link.startPlugin = &StartTaskPlugin;
  link.pluginCount = &TaskPluginCount;
  link.pluginName = &TaskPluginName;
  link.radioRange = &DescribedRange;
  SetSchedulerPluginLink(&link);
}
