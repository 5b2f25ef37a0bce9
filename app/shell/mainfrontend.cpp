// The main window's receiver-wide front end: the attenuator with its
// automatic mode, the preamplifier, the preselectors (by hand and following
// the DDC band), the 32/50 MHz range, the display offset, the short-cut keys,
// the scanner glue, the state reported to the host program and the sliding
// settings strips.
#include <cstdint>

#include "demodUnit.h"
#include "k418hostlink.h"
#include "k418netclient.h"
#include "kvpcodes.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myinput.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mylocks.h"
#include "mypanel.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "shared64.h"
#include "sidestrip.h"

namespace {

// Plug-in notification codes.
constexpr uint32_t kNotifyAttenuator = 0x0C01;
constexpr uint32_t kNotifyPreamp = 0x0C02;
constexpr uint32_t kNotifyDDCInfo = 0x0D0C;
constexpr uint32_t kNotifyScannerState = 0x0F00;

// Messages to the host program.
constexpr UINT kHostState = 1029;
constexpr UINT kHostAttenuation = 1035;

constexpr UINT kStripPeriod = 20;
constexpr int kAttenStep = 3;
// The ADC peak from which the automatic attenuator steps, and how long it
// waits between steps (a network client's steps take a round trip).
constexpr uint32_t kOverloadLevel = 32000;
constexpr DWORD kAutoStepLocal = 100;
constexpr DWORD kAutoStepClient = 1500;
// Below this frequency, with a DDC band this narrow, the preamplifier is
// not offered.
constexpr uint64_t kPreampLowest = 15000;
constexpr uint32_t kPreampNarrowBand = 24000;
// The DDC band marker's style: both edges and the centre line.
constexpr int32_t kDDCBandStyle = 7;

// Sets a toggle button; the click action runs only when the state changes.
void SetToggle(Tmy_Btn* button, bool down) { button->SetDown(down ? 1 : 0, 1); }

}  // namespace

const uint32_t TK418window::kPreselLowNominal[kPreselCount] = {0, 1000000, 3000000, 7000000, 15000000};
const uint32_t TK418window::kPreselLowEdge[kPreselCount] = {0, 850000, 2400000, 5400000, 11800000};
const uint32_t TK418window::kPreselHighNominal[kPreselCount] = {2500000, 5000000, 10000000, 15000000, kRange50};
const uint32_t TK418window::kPreselHighEdge[kPreselCount] = {3100000, 5400000, 11800000, 23300000, kRange50};

void TK418window::BindFrontEndHandlers() {
  AttenButton->OnClick.Bind(&TK418window::OnAttenuatorButton, this);
  AutoAttenButton->OnClick.Bind(&TK418window::OnAttenuatorButton, this);
  AttenEdit->OnValueChange.Bind(&TK418window::ApplyAttenuator, this);
  RFFilterButton->OnClick.Bind(&TK418window::OnFrontEndButton, this);
  PreselAutoButton->OnClick.Bind(&TK418window::OnFrontEndButton, this);
  PreampButton->OnClick.Bind(&TK418window::OnFrontEndButton, this);
  PreselLow->OnChange.Bind(&TK418window::OnPreselectorList, this);
  PreselHigh->OnChange.Bind(&TK418window::OnPreselectorList, this);
  SpectrumStripButton->OnClick.Bind(&TK418window::OnSettingsStripButton, this);
  WaterfallStripButton->OnClick.Bind(&TK418window::OnSettingsStripButton, this);
}

void TK418window::SendFrontEndToPeers() {
  if (data.Server) data.Server->SendFrontEnd();
  if (data.Client) data.Client->SendFrontEnd();
}

void TK418window::SendDemodCommonToPeers() {
  if (data.Server) data.Server->SendDemodCommon();
  if (data.Client) data.Client->SendDemodCommon();
}

// ---- Attenuator -------------------------------------------------------------

void TK418window::OnAttenuatorButton(TmyControl* sender) {
  if (sender == AutoAttenButton) {
    if (AutoAttenButton->IsDown()) {
      // The automatic mode starts from 0 dB and steps up from there.
      AttenButton->SetDown(0, 0);
      AttenEdit->SetValue(kAttenStep);
      AttenButton->PerformClick();
    }
  } else if (sender == AttenButton) {
    AttenEdit->SetEnabled(AttenButton->IsDown());
    ApplyAttenuator(AttenButton);
  }
  SendFrontEndToPeers();
}

void TK418window::ApplyAttenuator(TmyControl*) {
  const int64_t value = AttenEdit->GetValue() / kAttenStep * kAttenStep;
  // Writing the value back runs this handler again with it.
  if (value != AttenEdit->GetValue()) {
    AttenEdit->SetValue(value);
    if (AttenEdit->GetValue() == value) return;
  }
  const uint32_t effective = AttenButton->IsDown() ? static_cast<uint32_t>(AttenEdit->GetValue()) : 0;
  IHalvexDevice* device = data.Device;
  if (device) {
    device->SetAttenuator(effective);
    uint32_t applied = 0;
    device->GetAttenuator(&applied);
  }
  RefillIFSpectrum();
  NotifyPlugins(kNotifyAttenuator, static_cast<int32_t>(effective), 0, nullptr);
  SendFrontEndToPeers();
  if (Panel) Panel->SetLevelOffset(static_cast<int>(effective) - (PreampButton->IsDown() ? 10 : 0));
  // The wide-band scales move with the attenuation.
  OnMinLevelChanged(AttenEdit);
  ReportAttenuationToHost();
  QueueNotification(1);
  QueueNotification(2);
}

void TK418window::RefillIFSpectrum() {
  IHalvexDevice* device = data.Device;
  TmyLockGuard lock(MainSection);
  if (!IFSpectrum || !IFSpectrumCount) return;
  // A failed fill leaves no correction rather than a half-written one.
  if (!device || !device->GetSpectrumCompensation(kRange50Centre, kRange50, IFSpectrum, IFSpectrumCount))
    for (uint32_t i = 0; i < IFSpectrumCount; ++i) IFSpectrum[i] = 0.0f;
}

void TK418window::ReportAttenuationToHost() {
  if (!gHostLink.hosted || !gHostLink.hostWindow) return;
  PostMessageA(gHostLink.hostWindow, kHostAttenuation, static_cast<WPARAM>(GetAttenuation()), 0);
}

void TK418window::ClearAutoAttenuator() { SetToggle(AutoAttenButton, false); }

void TK418window::SetAttenuator(int dB) {
  if (dB == 0) {
    SetToggle(AttenButton, false);
    return;
  }
  AttenEdit->SetValue(dB);
  SetToggle(AttenButton, true);
}

void TK418window::SetAttenuation(int dB) { AttenEdit->SetValue(dB); }

int64_t TK418window::GetAttenuation() { return AttenButton->IsDown() ? AttenEdit->GetValue() : 0; }

void TK418window::StepAutoAttenuator() {
  const DWORD now = MainTickCount();
  const DWORD wait = data.NetClientMode ? kAutoStepClient : kAutoStepLocal;
  if (data.ADCLevel >= kOverloadLevel && AutoAttenButton->IsDown()) {
    // The step time only lags while the overload lasts.
    if (AttenStepped && now - AttenStepTime <= wait) return;
    if (!AttenButton->IsDown()) {
      AttenEdit->SetValue(kAttenStep);
      AttenButton->SetDown(1, 0);
      AttenButton->PerformClick();
    } else {
      AttenEdit->SetValue(AttenEdit->GetValue() + kAttenStep);
    }
  }
  AttenStepTime = now;
  AttenStepped = true;
}

// ---- Front-end buttons ------------------------------------------------------

void TK418window::EnableReceiverControls(bool on) {
  for (TmyControl* c : {static_cast<TmyControl*>(Panel), static_cast<TmyControl*>(HFWaterfall),
                        static_cast<TmyControl*>(HFScope), static_cast<TmyControl*>(SpectrumStrip),
                        static_cast<TmyControl*>(WaterfallStrip), static_cast<TmyControl*>(AttenButton),
                        static_cast<TmyControl*>(AttenEdit), static_cast<TmyControl*>(AutoAttenButton),
                        static_cast<TmyControl*>(PreampButton), static_cast<TmyControl*>(RFFilterButton),
                        static_cast<TmyControl*>(PreselDash)})
    if (c) c->SetEnabled(on);
}

void TK418window::EnablePreselectorControls(bool on) {
  for (TmyControl* c : {static_cast<TmyControl*>(PreselAutoButton), static_cast<TmyControl*>(PreselLow),
                        static_cast<TmyControl*>(PreselLow->GetButton()), static_cast<TmyControl*>(PreselHigh),
                        static_cast<TmyControl*>(PreselHigh->GetButton()), static_cast<TmyControl*>(PreselDash)})
    if (c) c->SetEnabled(on);
}

void TK418window::OnFrontEndButton(TmyControl* sender) {
  IHalvexDevice* device = data.Device;
  if (sender == RFFilterButton) {
    uint32_t power = 0;
    if (!device || !device->GetPower(&power)) power = 0;
    const bool shown = RFFilterButton->IsDown() && power;
    if (TmyScopeMarker* band = HFScope->GetMarker(1)) band->used = shown ? 1 : 0;
    HFScope->InvalidateGrid();
    EnablePreselectorControls(shown);
    if (RFFilterButton->IsDown()) {
      OnPreselectorList(PreselLow);
      PreselAutoButton->PerformClick();
    } else if (!data.NetClientMode && device) {
      // The preselector open over the whole range.
      device->SetPreselectors(0, kRange50);
    }
  } else if (sender == PreselAutoButton) {
    UpdateDDCBandMarkers(PreselAutoButton);
  } else if (sender == PreampButton) {
    const bool on = PreampButton->IsDown();
    if (device) device->SetPreamp(on ? 1 : 0);
    RefillIFSpectrum();
    NotifyPlugins(kNotifyPreamp, on ? 1 : 0, 0, nullptr);
    if (Panel)
      Panel->SetLevelOffset((AttenButton->IsDown() ? static_cast<int>(AttenEdit->GetValue()) : 0) - (on ? 10 : 0));
    OnMinLevelChanged(AttenEdit);
    QueueNotification(1);
    QueueNotification(2);
  }
  SendFrontEndToPeers();
}

uint32_t TK418window::DDCBandwidth() const {
  const unsigned type = data.DDCType;
  return type < static_cast<unsigned>(data.DDCBandwidths.GetCount()) ? data.DDCBandwidths.GetValue(type) : 0;
}

void TK418window::UpdatePreampAvailability(TmyControl*, uint64_t frequency) {
  const uint32_t bandwidth = DDCBandwidth();
  if (frequency < kPreampLowest && bandwidth <= kPreampNarrowBand) {
    SetToggle(PreampButton, false);
    PreampButton->SetEnabled(false);
    return;
  }
  PreampButton->SetEnabled(PowerButton->IsDown() && data.ScannerState != 1 && data.ScannerState != 2);
}

// ---- Preselectors -----------------------------------------------------------

void TK418window::OnPreselectorList(TmyControl* sender) {
  if (PreselectorBusy) return;
  int low = PreselLow->GetItemIndex(), high = PreselHigh->GetItemIndex();
  if (low < 0 || high < 0 || low >= kPreselCount || high >= kPreselCount) return;
  PreselectorBusy = true;
  // The band never closes: the other list gives way.
  if (sender == PreselLow) {
    while (high < kPreselCount - 1 && kPreselLowNominal[low] >= kPreselHighNominal[high])
      PreselHigh->SetItemIndex(++high);
  } else if (sender == PreselHigh) {
    while (low > 0 && kPreselHighNominal[high] <= kPreselLowNominal[low]) PreselLow->SetItemIndex(--low);
  }
  const int64_t lowEdge = kPreselLowEdge[low], highEdge = kPreselHighEdge[high];
  if (TmyScopeMarker* band = HFScope->GetMarker(1)) {
    band->centre = (lowEdge + highEdge) / 2 + static_cast<int64_t>(data.DisplayOffset);
    band->width = highEdge - lowEdge;
  }
  HFScope->InvalidateGrid();
  if (RFFilterButton->IsDown()) {
    TraceDebug(this, 0, "Setting preselector %s - %s", FrequencyToStr(lowEdge, true, -1).GetText(),
               FrequencyToStr(highEdge, true, -1).GetText());
    if (!data.NetClientMode && data.Device)
      data.Device->SetPreselectors(static_cast<uint32_t>(lowEdge), static_cast<uint32_t>(highEdge));
    SendFrontEndToPeers();
  }
  PreselectorBusy = false;
}

void TK418window::UpdateDDCBandMarkers(TmyControl*) {
  const uint32_t width = DDCBandwidth();
  const int64_t centre = static_cast<int64_t>(data.DDCFrequency);
  const COLORREF colour = data.DisplayColors.DDCBandMarker;
  HFScope->SetMarker(0, centre, width, "", colour, kDDCBandStyle);
  HFWaterfall->SetMarker(0, centre, width, "", colour);
  if (RFFilterButton->IsDown() && PreselAutoButton->IsDown()) {
    // Signed: a band reaching below the display offset has a negative edge.
    const int64_t offset = static_cast<int64_t>(data.DisplayOffset);
    int64_t low = centre - width / 2 - offset;
    const int64_t high = centre + width / 2 - offset;
    if (low < 0 || low > static_cast<int64_t>(kRange50)) low = 0;
    int lowIndex = 0;
    for (int i = kPreselCount - 1; i >= 0; --i)
      if (kPreselLowNominal[i] <= low) {
        lowIndex = i;
        break;
      }
    int highIndex = kPreselCount - 1;
    for (int i = 0; i < kPreselCount; ++i)
      if (kPreselHighNominal[i] >= high) {
        highIndex = i;
        break;
      }
    PreselLow->SetItemIndex(lowIndex);
    PreselHigh->SetItemIndex(highIndex);
  }
  // The plug-ins are told the type's sample rate, not its width.
  const uint32_t type = data.DDCType;
  uint32_t info[2] = {1, type < static_cast<uint32_t>(data.DDCSampleRates.GetCount()) ? data.DDCSampleRates.GetValue(type) : 0};
  NotifyPlugins(kNotifyDDCInfo, 0, sizeof info, info);
}

void TK418window::SetPreselectorRange(int low, int high) {
  PreselLow->SetItemIndex(low);
  PreselHigh->SetItemIndex(high);
}

void TK418window::GetPreselectorRange(int* low, int* high) {
  if (low) *low = PreselLow->GetItemIndex();
  if (high) *high = PreselHigh->GetItemIndex();
}

// ---- Range, display offset, resolution, flags --------------------------------

void TK418window::SetRange50MHz(bool on) {
  SetMenuChecked(kMenuRange50, on);
  SetMenuChecked(kMenuRange32, !on);
  data.Range50MHz = on ? 1 : 0;
  HFWaterfall->Clear();
  SetupIFSpectrum(nullptr);
  SetDescriptionRange(on);
  SendFrontEndToPeers();
}

void TK418window::ApplyDisplayOffset(uint64_t previous) {
  // The band and every channel keep their places on the receiver's own
  // scale: only the shown frequencies move by the change. The spectrum is
  // set up for the new ranges without tuning the band there, which would
  // clamp its old shown frequency into the new range and move it.
  ResizeIFSpectrum(nullptr);
  if (data.Device) data.Device->SetInverted(data.SignalInverted ? 1 : 0);
  if (Panel) {
    const int64_t delta = static_cast<int64_t>(data.DisplayOffset) - static_cast<int64_t>(previous);
    auto moved = [delta](uint64_t shown) {
      const int64_t v = static_cast<int64_t>(shown) + delta;
      return v < 0 ? int64_t(0) : v;
    };
    // The channels first, so that the band's limits (the locked and the
    // recording channels) are read on the new scale. Each keeps its place
    // in the band, a channel outside the band too, and its notches, which
    // a channel's move would otherwise carry along.
    for (unsigned p = 0; p < data.RXCount; ++p)
      if (TK418virtDemod* demod = Panel->GetDemod(static_cast<int>(p))) {
        TK418DemodSettings* s = demod->GetSettings();
        const int32_t notch = s->NotchFreq, notch2 = s->NotchFreq2;
        demod->SetFreq(moved(static_cast<uint64_t>(LoadShared(s->Freq))), demod->GetRelativeFrequency(), false);
        if (s->NotchFreq != notch) demod->SetNotchFrequency(notch);
        if (s->NotchFreq2 != notch2) demod->SetNotch2Frequency(notch2);
      }
    Panel->SetDDCFrequency(static_cast<uint64_t>(moved(data.DDCFrequency)));
    // The plug-ins hear the active channel's new shown frequency, as after
    // every tuning of the band.
    if (TK418virtDemod* active = Panel->GetDemod(-1))
      NotifyPlugins(KVP_NOTIFY_FREQUENCY, static_cast<int32_t>(LoadShared(active->GetSettings()->Freq) & 0xFFFFFFFF), 0,
                    nullptr);
  }
  if (data.Server) data.Server->SendDisplayOffset();
  if (data.Client) data.Client->SendDisplayOffset();
}

void TK418window::SetHFRBWIndex(int index) { SpectrumRBW->SetItemIndex(index); }
int TK418window::GetHFRBWIndex() { return SpectrumRBW->GetItemIndex(); }

unsigned TK418window::GetFrontEndFlags() {
  unsigned flags = 0;
  if (PowerButton->IsDown()) flags |= 1u << 0;
  if (PreselAutoButton->IsDown()) flags |= 1u << 2;
  if (RFFilterButton->IsDown()) flags |= 1u << 3;
  if (PreampButton->IsDown()) flags |= 1u << 5;
  if (AutoAttenButton->IsDown()) flags |= 1u << 6;
  if (AttenButton->IsDown()) flags |= 1u << 7;
  return flags;
}

void TK418window::SetFrontEndFlags(unsigned flags) {
  SetToggle(PowerButton, flags & (1u << 0));
  SetToggle(PreselAutoButton, flags & (1u << 2));
  SetToggle(RFFilterButton, flags & (1u << 3));
  SetToggle(PreampButton, flags & (1u << 5));
  SetToggle(AutoAttenButton, flags & (1u << 6));
  SetToggle(AttenButton, flags & (1u << 7));
}

// ---- Keys ---------------------------------------------------------------------

void TK418window::DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) {
  TmyComponent::DoOnChildKeyDown(child, key, keyFlags);
  // F1 runs Help, F2 to F12 recall the memory that holds the key, both
  // without modifier keys.
  if (*key == VK_F1 && !GetModifierKeys()) RunMenuCommand(kMenuHelp);
  if (*key >= VK_F2 && *key <= VK_F12 && !GetModifierKeys() && Panel && data.Memory)
    Panel->TuneToMemoryItem(data.Memory->GetHotkeyItem(static_cast<unsigned>(*key)));
  if (Panel) {
    // Arrows step the tuning and the volume whatever the modifiers.
    switch (*key) {
      case VK_DOWN: Panel->StepFrequency(false); break;
      case VK_UP: Panel->StepFrequency(true); break;
      case VK_LEFT: Panel->StepVolume(false); break;
      case VK_RIGHT: Panel->StepVolume(true); break;
      default: break;
    }
    // A digit starts a frequency entry in the panel's edit.
    int digit = -1;
    if (*key >= '0' && *key <= '9') digit = *key - '0';
    else if (*key >= VK_NUMPAD0 && *key <= VK_NUMPAD9) digit = *key - VK_NUMPAD0;
    if (digit >= 0 && GetModifierKeys() == 0 && child != Panel->FrequencyEdit) {
      Panel->FrequencyEdit->SetFocus();
      // The key press made its own character already (the message loop
      // translates before it dispatches), queued for the window that had
      // the keys: it is taken back, so the digit reaches the edit once,
      // through the character posted here, whichever window held the focus.
      MSG queued;
      if (PeekMessageA(&queued, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE | PM_NOYIELD) &&
          queued.wParam == static_cast<WPARAM>('0' + digit))
        PeekMessageA(&queued, queued.hwnd, WM_CHAR, WM_CHAR, PM_REMOVE | PM_NOYIELD);
      PostMessageA(GetHandle(), WM_CHAR, static_cast<WPARAM>('0' + digit), static_cast<LPARAM>(keyFlags));
    }
  }
  if (!data.ShortCutsEnabled || !PowerButton->IsDown()) return;
  const uint32_t word = (static_cast<uint32_t>(GetModifierKeys()) << 16) | (static_cast<uint32_t>(*key) & 0xFF);
  // Every entry bound to the key runs.
  for (int i = 0; i < kShortCutCount; ++i)
    if (data.ShortCuts[i] == word) RunShortCut(i);
}

void TK418window::DoOnMouseWheel(int wheelParam, TmyControl* sender) {
  (void)sender;
  const int delta = static_cast<int16_t>(static_cast<uint32_t>(wheelParam) >> 16);
  if (Panel) Panel->StepFrequency(delta > 0);
}

void TK418window::RunShortCut(int index) {
  switch (index) {
    case 0:
      (HFTabs->GetActiveTab() == 0 ? WaterfallButton : SpectrumButton)->PerformClick();
      break;
    case 30:
      SetToggle(AttenButton, true);
      break;
    case 31:
      SetToggle(AttenButton, false);
      break;
    case 32:
      SetToggle(AttenButton, true);
      AttenEdit->SetValue(AttenEdit->GetValue() + AttenEdit->GetStep());
      break;
    case 33:
      AttenEdit->SetValue(AttenEdit->GetValue() - AttenEdit->GetStep());
      break;
    case 34:
      SetToggle(AutoAttenButton, true);
      break;
    case 93:
      RunMenuCommand(kMenuTimestamps);
      break;
    case 94:
      RunMenuCommand(kMenuShowDataRates);
      break;
    case 95:
      RunMenuCommand(kMenuShowMeasurements);
      break;
    default:
      if (Panel) Panel->ExecuteShortcut(index);
      break;
  }
}

// ---- Scanner and host state -----------------------------------------------------

void TK418window::ReportStateToHost() {
  if (!gHostLink.hosted || !gHostLink.hostWindow) return;
  WPARAM code = 0;
  if (!PowerButton->IsDown()) {
    code = 6;
  } else if (Panel && Panel->IsAnyRecording()) {
    code = 4;
  } else {
    switch (data.ScannerState) {
      case 1:
      case 2:
        code = 1;
        break;
      case 3:
        code = 5;
        break;
      case 4:
        code = 3;
        break;
      default:
        code = 0;
    }
  }
  PostMessageA(gHostLink.hostWindow, kHostState, code, 0);
}

int TK418window::GetScannerState() {
  switch (data.ScannerState) {
    case 1:
    case 2:
      return 1;
    case 3:
    case 4:
      return 2;
    default:
      return 0;
  }
}

void TK418window::OnScannerStateChanged() {
  ReportStateToHost();
  NotifyPlugins(kNotifyScannerState, GetScannerState(), 0, nullptr);
  const bool free = PowerButton->IsDown() && data.ScannerState != 1 && data.ScannerState != 2;
  // The panel keeps its DDC running while the scanner holds it.
  if (Panel) Panel->RaiseEnableGuard();
  EnableReceiverControls(free);
  if (Panel) Panel->LowerEnableGuard();
  const bool preselector = free && RFFilterButton->IsDown();
  EnablePreselectorControls(preselector);
  AttenEdit->SetEnabled(free && AttenButton->IsDown());
}

void TK418window::ResetScannerState() {
  if (data.ScannerState == 0) return;
  data.ScannerState = 0;
  // A network client's scan runs on its server: it stops there too.
  if (data.Client && data.Client->IsLinkUp()) data.Client->SendScanState(0, 0);
}

// ---- Settings strips ----------------------------------------------------------

void TK418window::OnSettingsStripButton(TmyControl* sender) {
  if (sender == SpectrumStripButton) SpectrumStripOpen = SpectrumStripButton->IsDown();
  if (sender == WaterfallStripButton) WaterfallStripOpen = WaterfallStripButton->IsDown();
  SetTimer(kStripTimer, kStripPeriod);
}
