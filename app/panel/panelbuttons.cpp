// The receiver panel's click handlers: the one most buttons of the settings
// pages share, the mode buttons and the bandwidth presets. While SetupUI
// fills the controls (UpdatingControls) they change only controls, never
// the channel or the device.
#include "demodUnit.h"
#include "k418netclient.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "memoryitemedit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mypanel.h"
#include "mysplitter.h"
#include "mystringgrid.h"
#include "panelUnit.h"
#include "shared64.h"
#include "texttable.h"

namespace {

constexpr uint32_t kNotifyFrequency = 0x0800, kNotifyMute = 0x0E01;
// The main window's user message that opens the memory window.
constexpr unsigned kShowMemory = 33;

void Usable(TmyControl* control, bool enabled) {
  if (control && control->IsEnabled() != enabled) control->SetEnabled(enabled);
}
// The control's own flag: a control on a page not shown is hidden or shown
// all the same.
void Visible(TmyControl* control, bool visible) {
  if (control && control->IsHidden() == visible) control->SetVisible(visible);
}
bool Down(Tmy_Btn2* button) { return button && button->IsDown() != 0; }
HWND OwnerOf(TmyControl* control) {
  TmyControl* top = control->GetTopLevelWindow();
  return top ? top->GetHandle() : nullptr;
}

}  // namespace

void TK418Panel::OnButtonClick(TmyControl* sender) {
  TK418virtDemod* a = GetDemod(-1);
  if (!a || !sender) return;
  TK418DemodSettings* s = a->GetSettings();
  const bool live = !UpdatingControls;
  const int64_t ddc = static_cast<int64_t>(State->DDCFrequency);

  if (sender == MixButton || sender == LeftButton || sender == RightButton) {
    const bool mix = Down(MixButton);
    Usable(LeftButton, mix);
    Usable(RightButton, mix);
    if (!live) return;
    // Released Left and Right keep their bits for the next time mix is on.
    s->AudioMix = (mix ? 1u : 0u) | (Down(LeftButton) ? 2u : 0u) | (Down(RightButton) ? 4u : 0u);
    for (unsigned p = 0; p < State->RXCount; ++p) {
      State->AudioMixSwitch = mix ? 1 : 0;
      Channels[p]->UpdateStreaming(ddc, true);
    }
    if (State->Client) State->Client->SendAudioMix(State->ActiveChannel, State->AudioMixSwitch, s->AudioMix);
    PostSetupUI();
  } else if (sender == DDCNoiseBlankerButton) {
    Usable(SampleExcessEdit, Down(DDCNoiseBlankerButton));
    Usable(SampleExcessLabel, Down(DDCNoiseBlankerButton));
    if (live) a->SetNoiseBlanker(Down(DDCNoiseBlankerButton));
  } else if (sender == ADCThresholdButton) {
    Usable(ADCThresholdEdit, Down(ADCThresholdButton));
    Usable(ADCThresholdLabel, Down(ADCThresholdButton));
    if (!live) return;
    if (IHalvexDevice* device = State->Device) {
      device->SetADCNoiseBlanker(Down(ADCThresholdButton) ? 1 : 0);
      uint32_t on = 0;
      if (device->GetADCNoiseBlanker(&on)) State->NB_ADC_Enable = on ? 1 : 0;
    }
    // The link sends only while it is connected.
    if (State->Client) State->Client->SendNoiseBlanker(State->ActiveChannel);
    PostSetupUI();
  } else if (sender == MuteButton) {
    if (live) a->SetVolume(static_cast<int32_t>(VolumeEdit->GetValue()), Down(MuteButton));
    NotifyPlugins(kNotifyMute, Down(MuteButton) ? 1 : 0);
    PostSetupUI();
  } else if (sender == ResetButton) {
    PBTuningEdit->SetValue(0);
  } else if (sender == FilterButton) {
    if (live) a->SetAudioFilter(Down(FilterButton));
    for (TmyControl* c : {static_cast<TmyControl*>(AudioLowLabel), static_cast<TmyControl*>(AudioLowEdit),
                          static_cast<TmyControl*>(AudioHighLabel), static_cast<TmyControl*>(AudioHighEdit),
                          static_cast<TmyControl*>(DeEmphasisLabel), static_cast<TmyControl*>(DeEmphasisEdit)})
      Usable(c, Down(FilterButton));
    PostSetupScopes();
  } else if (sender == NotchEnableButton[0] || sender == NotchEnableButton[1]) {
    if (!live) return;
    if (sender == NotchEnableButton[0]) a->SetNotch(Down(NotchEnableButton[0]));
    else a->SetNotch2(Down(NotchEnableButton[1]));
  } else if (sender == RecallButton) {
    if (State->Window) State->Window->PostUserMessage(kShowMemory, 0, 0);
  } else if (sender == UserListButton || sender == HFCCButton || sender == EiBiButton) {
    const bool user = Down(UserListButton);
    for (TmyControl* c : {static_cast<TmyControl*>(MemoryGroupLabel), static_cast<TmyControl*>(MemoryItemLabel),
                          static_cast<TmyControl*>(MemoryGroupList), static_cast<TmyControl*>(MemoryItemList),
                          static_cast<TmyControl*>(MemoryGroupPrevButton), static_cast<TmyControl*>(MemoryGroupNextButton),
                          static_cast<TmyControl*>(MemoryItemPrevButton), static_cast<TmyControl*>(MemoryItemNextButton)}) {
      Visible(c, user);
      Usable(c, user);
    }
    for (TmyControl* c : {static_cast<TmyControl*>(StoreButton), static_cast<TmyControl*>(EditMemoryButton),
                          static_cast<TmyControl*>(RecallButton)})
      Usable(c, user);
    Visible(StationGrid, !user);
    LookUpStations();
    RefreshStationGrid();
  } else if (sender == StoreButton) {
    if (!State->Memory) return;
    TMemoryFolder* folder = SelectedMemoryFolder(true);
    TMemoryItemData record = {};
    FillMemoryData(&record);
    if (TMemoryItemEditWindow::Execute(State->Memory, &record, TableText(524), OwnerOf(this)))
      State->Memory->AddItem(folder, &record, true);
  } else if (sender == EditMemoryButton) {
    TMemoryFolder* folder = SelectedMemoryFolder(false);
    const int index = MemoryItemList->GetItemIndex();
    if (!folder || index < 0 || index >= folder->GetItemCount()) return;
    TMemoryItem* item = folder->GetItem(index);
    TMemoryItemData record = item->Data;
    if (TMemoryItemEditWindow::Execute(State->Memory, &record, TableText(525), OwnerOf(this)))
      State->Memory->UpdateItem(item, &record);
  } else if (sender == VSCButton || sender == VSCIFButton || sender == VSCAudioButton) {
    const bool connected = State->ClientLinkConnected != 0;
    Usable(VSCIFButton, Down(VSCButton) && !connected);
    Usable(VSCAudioButton, Down(VSCButton));
    if (!live) return;
    // A network client has no IF of its own to give the sound card.
    if (connected && Down(VSCIFButton)) {
      VSCIFButton->SetDown(0, 0);
      VSCAudioButton->SetDown(1, 0);
    }
    a->UseVSC(false, Down(VSCButton) && Down(VSCIFButton));
    a->UseVSC(true, Down(VSCButton) && Down(VSCAudioButton));
  } else if (sender == CenterButton) {
    const int64_t f = FrequencyEdit->GetValue();
    a->ResetShift();
    TuneDDC(static_cast<uint64_t>(f), true);
    a->SetFreq(f, static_cast<int32_t>(f - static_cast<int64_t>(State->DDCFrequency)), false);
    NotifyPlugins(kNotifyFrequency, static_cast<int32_t>(LoadShared(s->Freq) & 0xFFFFFFFF));
    ResetButton->PerformClick();
    PostSetupScopes();
  } else if (sender == NotchCenterButton[0] || sender == NotchCenterButton[1]) {
    NotchFrequencyEdit[sender == NotchCenterButton[0] ? 0 : 1]->SetValue(FrequencyEdit->GetValue());
    PostSetupScopes();
  } else if (sender == IFLockButton) {
    if (Down(AudioLockButton) != Down(IFLockButton)) AudioLockButton->SetDown(Down(IFLockButton) ? 1 : 0, 0);
    if (live) s->Locked = Down(IFLockButton) ? 1 : 0;
    if (Tmy_Btn2* tab = GetChannelButton(static_cast<unsigned>(State->ActiveChannel))) tab->Invalidate();
  } else if (sender == AudioLockButton) {
    IFLockButton->SetDown(Down(AudioLockButton) ? 1 : 0, 0);
    IFLockButton->PerformClick();
  } else if (sender == AGCOnButton || sender == AGCManualButton) {
    if (live) a->SetAGC(Down(AGCOnButton));
  } else if (sender == UpperSidebandButton || sender == LowerSidebandButton) {
    // One side always stays.
    if (!Down(UpperSidebandButton) && !Down(LowerSidebandButton)) static_cast<Tmy_Btn2*>(sender)->SetDown(1, 0);
    const int code = (Down(LowerSidebandButton) ? 1 : 0) | (Down(UpperSidebandButton) ? 2 : 0);
    if (live) a->SetSideBands(code);
  } else if (sender == AFCButton) {
    if (TK418ModeSettings* mode = a->GetModeSettings(-1); mode && live) mode->AFC = Down(AFCButton) ? 1 : 0;
  } else if (sender == PauseButton || sender == ResumeButton) {
    Tmy_Btn2* button = static_cast<Tmy_Btn2*>(sender);
    // Neither lets go by a click.
    if (!Down(button)) {
      button->SetDown(1, 0);
      return;
    }
    if (!live) return;
    if (sender == ResumeButton) {
      a->SetPausePlaying(true);
      return;
    }
    a->SetPausePlaying(false);
    if (!s->PauseRecording) a->SetPauseRecording(true);
  } else if (sender == SkipButton) {
    if (!live) return;
    a->SetPausePlaying(false);
    a->SetPauseRecording(false);
    a->ClearPauseBuffer();
  }
}

void TK418Panel::OnModeButton(TmyControl* sender) {
  TK418virtDemod* a = GetDemod(-1);
  if (!a || !sender || UpdatingControls) return;
  if (a->GetSettings()->ModeIndex == sender->Tag) return;
  a->SetMode(static_cast<unsigned>(sender->Tag));
  PostSetupUI();
}

void TK418Panel::OnBandwidthPreset(TmyControl* sender) {
  Tmy_Btn2* preset = static_cast<Tmy_Btn2*>(sender);
  if (!preset) return;
  if (!preset->IsDown()) preset->SetDown(1, 0);
  IFBandwidthEdit->SetValue(preset->Tag);
}

void TK418Panel::SetWideLayout(bool wide) {
  // The splitter's far and near areas exchange their places: the DDC area
  // fills the rest below the demodulator strip, or stands left of it.
  for (TmyControl* c : {static_cast<TmyControl*>(DDCSide), static_cast<TmyControl*>(ScopeSplitter),
                        static_cast<TmyControl*>(DemodSide)})
    ScopeArea->RemoveChild(c);
  if (wide) {
    StoredDDCWidth = DDCSide->GetBoundsWidth();
    DemodSide->SetAlign(5);
    DDCSide->SetAlign(7);
    ScopeSplitter->SetAlign(5);
    ScopeSplitter->SetMinFar(80);
    ScopeSplitter->SetMinNear(80);
    for (TmyControl* c : {static_cast<TmyControl*>(DemodSide), static_cast<TmyControl*>(ScopeSplitter),
                          static_cast<TmyControl*>(DDCSide)})
      ScopeArea->AddChild(c);
    DemodSide->Resize(DemodSide->GetBoundsWidth(), StoredDemodHeight);
  } else {
    StoredDemodHeight = DemodSide->GetBoundsHeight();
    DDCSide->SetAlign(3);
    DemodSide->SetAlign(7);
    ScopeSplitter->SetAlign(3);
    ScopeSplitter->SetMinFar(505);
    ScopeSplitter->SetMinNear(500);
    for (TmyControl* c : {static_cast<TmyControl*>(DDCSide), static_cast<TmyControl*>(ScopeSplitter),
                          static_cast<TmyControl*>(DemodSide)})
      ScopeArea->AddChild(c);
    DDCSide->Resize(StoredDDCWidth, DDCSide->GetBoundsHeight());
  }
  ScopeArea->AlignChildren();
  ScopeArea->Invalidate();
}
