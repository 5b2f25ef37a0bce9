// The receiver panel's settings under "Panel1": its view state, the DDC
// centre and type, and its channels, each of which keeps its own values in
// the subkey "Demod <position>".
#include <algorithm>
#include <cstring>

#include "demodUnit.h"
#include "k418memory.h"
#include "k418windowdata.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "mypanel.h"
#include "myregistry.h"
#include "myscope3d.h"
#include "mystringlist.h"
#include "mysplitter.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "panelbuild.h"
#include "panelrecorders.h"

namespace {

TmyString ChannelKey(unsigned position) {
  char name[32];
  wsprintfA(name, "Demod %u", position);
  return name;
}

// A stored size of the layout is taken only when it fits on the screens;
// otherwise its default. The scopes lay out and draw their scales over what
// they are given: a width of a billion pixels (what a damaged value reads
// as) kept the program drawing labels at start, with no window shown.
int StoredSize(int value, int screen, int fallback) { return value > 0 && value <= screen ? value : fallback; }

}  // namespace

void panelbuild::SelectQuietly(Tmy_ComboBox* list, int index) {
  auto handler = list->OnChange;
  list->OnChange.Reset();
  list->SetItemIndex(index);
  list->OnChange = handler;
}

void TK418Panel::SaveSettings(TmyRegistry* key) {
  if (!key) return;
  key->WriteInteger("ActiveChannel", State->ActiveChannel);
  key->WriteInteger("Waterfall", DDCViews->GetActiveTab());
  key->WriteInteger("IFTabs", DemodViews->GetActiveTab());
  const uint64_t centre = State->DDCFrequency;
  key->WriteBinary("DDC1Frequency", &centre, sizeof centre, REG_BINARY);
  key->WriteString("Palette", PaletteList->GetItemIndex() >= 0 ? PaletteList->GetText() : TmyString("Gray"));
  key->WriteInteger("PalBottom", Waterfall->GetBottomLevel());
  key->WriteInteger("PalGravity", Waterfall->GetGravityLevel());
  key->WriteInteger("PalTop", Waterfall->GetTopLevel());
  key->WriteInteger("PalGravityEnabled", Waterfall->GetCurve());
  key->WriteInteger("DDCindex", DDCBandwidthList->GetItemIndex());
  key->WriteInteger("DDC_RBW", DDCResolutionList->GetItemIndex());
  key->WriteInteger("IF_RBW", IFResolutionList->GetItemIndex());
  key->WriteInteger("AudioRBW", AudioResolutionList->GetItemIndex());
  key->WriteInteger("DDC_AVG", static_cast<int>(DDCAverageEdit->Tmy_IntEdit::GetValue()));
  key->WriteInteger("IF_AVG", static_cast<int>(IFAverageEdit->Tmy_IntEdit::GetValue()));
  key->WriteInteger("AudioAVG", static_cast<int>(AudioAverageEdit->Tmy_IntEdit::GetValue()));
  const int unit = SMeterUnitDBm->IsDown() ? 1 : SMeterUnitS->IsDown() ? 2 : SMeterUnitMicroVolt->IsDown() ? 3 : 0;
  key->WriteInteger("SMeterUnit", unit);
  key->WriteInteger("SMeterPeak", SMeterPeak->IsDown() ? 1 : 0);
  key->WriteInteger("SMeterAvg", SMeterAverage->IsDown() ? 1 : 0);
  key->WriteInteger("StepBtn", StepButtons[0]->IsDown() ? 0 : StepButtons[1]->IsDown() ? 1 : 2);

  key->WriteInteger("DemodsCount", static_cast<int>(State->RXCount));
  for (unsigned p = 0; p < State->RXCount; ++p) {
    TmyRegistry* sub = key->OpenSubKey(ChannelKey(p), 1, KEY_ALL_ACCESS);
    if (!sub) continue;
    // A channel outside the band comes back at its centre.
    if (!ChannelCanStream(p, State->DDCFrequency, false)) ResetChannelShift(p);
    Channels[p]->SaveSettings(sub);
    delete sub;
  }

  const char* const strips[4] = {"DDCSpectSetPanel", "DDCWatSetPanel", "IFSetPanel", "AudioSetPanel"};
  for (int i = 0; i < 4; ++i) key->WriteInteger(strips[i], SettingsButtons[i]->IsDown() ? 1 : 0);
  const int align = ScopeSplitter->GetAlign();
  if (align == 1 || align == 2 || align == 5 || align == 6) StoredDemodHeight = DemodSide->GetBoundsHeight();
  else StoredDDCWidth = DDCSide->GetBoundsWidth();
  key->WriteInteger("IFHeight", StoredDemodHeight);
  key->WriteInteger("DDCwidth", StoredDDCWidth);
}

void TK418Panel::BringFilterShiftsIntoLimits() {
  for (unsigned p = 0; p < State->RXCount; ++p) {
    TK418virtDemod* channel = Channels[p];
    const int32_t shift = channel->GetSettings()->PBShift;
    const int32_t low = channel->GetMinDemodOffset(), high = channel->GetMaxDemodOffset();
    if (low > high) continue;
    const int32_t kept = std::clamp(shift, low, high);
    if (kept != shift) channel->SetFilterShift(kept);
  }
}

void TK418Panel::LoadSettings(TmyRegistry* key) {
  if (!key) return;
  TmyDebugObject trace(this, "TK418Panel::LoadSettings");
  ++SettingsLoading;
  DDCSpectrumBuffer.SetSpectraPerSecond(State->DDC1Refresh);

  const int unit = key->ReadInteger("SMeterUnit", 1);
  if (Tmy_Btn2* button = unit == 1 ? SMeterUnitDBm : unit == 2 ? SMeterUnitS : unit == 3 ? SMeterUnitMicroVolt : nullptr) {
    button->SetDown(1, 0);
    button->PerformClick();
  }
  const uint32_t steps[3] = {State->TuneStep0, State->TuneStep1, State->TuneStep2};
  for (int i = 0; i < 3; ++i) {
    char caption[16];
    wsprintfA(caption, "%u", steps[i] / 1000);
    StepButtons[i]->Tag = static_cast<int>(steps[i]);
    StepButtons[i]->SetCaption(caption);
  }
  Tmy_Btn2* meter = key->ReadInteger("SMeterPeak", 0) ? SMeterPeak : SMeterRMS;
  meter->SetDown(1, 0);
  meter->PerformClick();
  SMeterAverage->SetDown(key->ReadInteger("SMeterAvg", 0) ? 1 : 0, 0);

  // The stored name alone in the list, then chosen: the palette loads even
  // when the list already showed it.
  PaletteList->Clear();
  PaletteList->AddItem(key->ReadString("Palette", "Gray"));
  PaletteList->SetItemIndex(0);
  const int curve = key->ReadInteger("PalGravityEnabled", 0);
  const int gravity = key->ReadInteger("PalGravity", 127);
  const int bottom = key->ReadInteger("PalBottom", 0);
  const int top = key->ReadInteger("PalTop", 255);
  Waterfall->SetColorMapping(static_cast<uint8_t>(top), static_cast<uint8_t>(bottom), static_cast<uint8_t>(gravity),
                             static_cast<uint8_t>(curve));

  State->DDCFrequency = 0;
  uint64_t centre = 10000000;
  uint64_t stored = 0;
  unsigned type = 0;
  if (key->ReadBinary("DDC1Frequency", &stored, sizeof stored, &type) == sizeof stored && type == REG_BINARY) centre = stored;
  SetDDCFrequency(centre);

  int count = key->ReadInteger("DemodsCount", 3);
  if (count < 0) count = 0;
  if (static_cast<uint32_t>(count) > State->DeviceInfo.ChannelCount) count = static_cast<int>(State->DeviceInfo.ChannelCount);
  while (State->RXCount > static_cast<uint32_t>(count))
    if (!RemoveChannel(State->RXCount - 1)) break;
  while (State->RXCount < static_cast<uint32_t>(count))
    if (!AddChannel(false)) break;
  for (unsigned p = 0; p < State->RXCount; ++p) {
    TmyRegistry* sub = key->OpenSubKey(ChannelKey(p), 1, KEY_ALL_ACCESS);
    if (!sub) continue;
    Channels[p]->LoadSettings(sub);
    delete sub;
  }

  // Ten empty items each: their texts come with the DDC type below, and
  // these two selections apply nothing by themselves.
  for (Tmy_ComboBox* list : {IFResolutionList, DDCResolutionList}) {
    auto handler = list->OnChange;
    list->OnChange.Reset();
    list->Clear();
    for (int i = 0; i < 10; ++i) list->AddItem("");
    list->SetItemIndex(key->ReadInteger(list == IFResolutionList ? "IF_RBW" : "DDC_RBW", 3));
    list->OnChange = handler;
  }

  // The type is applied even when it did not change.
  State->DDCType = static_cast<uint32_t>(-1);
  panelbuild::SelectQuietly(DDCBandwidthList, -1);
  // An index no item has is ignored: the default type runs (or the first,
  // on a receiver without it), never none.
  int ddcIndex = key->ReadInteger("DDCindex", 1);
  if (!IsDDCIndex(ddcIndex)) ddcIndex = IsDDCIndex(1) ? 1 : 0;
  DDCBandwidthList->SetItemIndex(ddcIndex);
  BringFilterShiftsIntoLimits();

  // A position past the channels is ignored as well: the first channel is
  // active, as without a stored value.
  int active = key->ReadInteger("ActiveChannel", 0);
  if (active < 0 || static_cast<unsigned>(active) >= State->RXCount) active = 0;
  SetActiveChannel(static_cast<unsigned>(active));

  StoredDemodHeight = StoredSize(key->ReadInteger("IFHeight", 160), GetSystemMetrics(SM_CYVIRTUALSCREEN), 160);
  StoredDDCWidth = StoredSize(key->ReadInteger("DDCwidth", 505), GetSystemMetrics(SM_CXVIRTUALSCREEN), 505);
  DDCSide->Resize(StoredDDCWidth, DDCSide->GetBoundsHeight());
  panelrec::Attach(DDCRecorderPanel, DDCRecorder);
  FillMemoryGroups();

  SettingsLoaded = true;
  SettingsTabs->SetFadeOnClick(State->TabAnimation);
  DDCViews->SetActiveTab(static_cast<unsigned>(key->ReadInteger("Waterfall", 0) ? 1 : 0), 0);
  DemodViews->SetActiveTab(static_cast<unsigned>(key->ReadInteger("IFTabs", 0) ? 1 : 0), 0);
  int step = key->ReadInteger("StepBtn", 0);
  if (step < 0 || step > 2) step = 0;
  StepButtons[step]->SetDown(1, 0);
  AudioResolutionList->SetItemIndex(key->ReadInteger("AudioRBW", 3));
  DDCAverageEdit->Tmy_IntEdit::SetValue(key->ReadInteger("DDC_AVG", 0));
  IFAverageEdit->Tmy_IntEdit::SetValue(key->ReadInteger("IF_AVG", 0));
  AudioAverageEdit->Tmy_IntEdit::SetValue(key->ReadInteger("AudioAVG", 0));

  const char* const strips[4] = {"DDCSpectSetPanel", "DDCWatSetPanel", "IFSetPanel", "AudioSetPanel"};
  for (int i = 0; i < 4; ++i) {
    const bool open = key->ReadInteger(strips[i], 0) != 0;
    SettingsButtons[i]->SetDown(open ? 1 : 0, 0);
    if (ToolStrips[i]) ToolStrips[i]->Tag = open ? 1 : 0;
  }
  if (SlideTimer == -1) SlideTimer = StartTimer(20);
  PostSetupUI();
  --SettingsLoading;
  ScopesIdle = true;
}

void TK418Panel::FillMemoryGroups() {
  panelbuild::SelectQuietly(MemoryGroupList, -1);
  MemoryGroupList->Clear();
  MemoryGroupIds.clear();
  if (State->Memory) {
    TmyStringList paths(16, 0);
    SortFoldersByName(State->Memory->GetRoot(), "", &paths, &MemoryGroupIds);
    for (unsigned i = 0; i < static_cast<unsigned>(paths.GetCount()); ++i)
      if (const TmyString* path = paths.GetString(i)) MemoryGroupList->AddItem(*path);
  }
  panelbuild::SelectQuietly(MemoryGroupList, -1);
}

void TK418Panel::SetADCNoiseBlanker(bool enable, int percent) {
  IHalvexDevice* device = State->Device;
  if (!device) return;
  if ((State->NB_ADC_Enable != 0) != enable) {
    device->SetADCNoiseBlanker(enable ? 1 : 0);
    // What the receiver reports back is stored; without an answer, the
    // value asked for.
    uint32_t on = enable ? 1 : 0;
    if (!device->GetADCNoiseBlanker(&on)) on = enable ? 1 : 0;
    State->NB_ADC_Enable = on ? 1 : 0;
  }
  if (State->NB_ADC_Threshold != static_cast<uint32_t>(percent)) {
    const uint16_t asked = static_cast<uint16_t>(percent * 327);
    uint16_t t = asked;
    device->SetADCNoiseBlankerThreshold(asked);
    if (!device->GetADCNoiseBlankerThreshold(&t)) t = asked;
    State->NB_ADC_Threshold = t / 327u;
  }
}
