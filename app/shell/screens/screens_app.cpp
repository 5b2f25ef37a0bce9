// Screenshot program of the application's windows: the splash, the "No
// receiver" box and its help window, "Choose receiver", the main window
// live on the simulated receiver and its colour schemes, each saved as
// <name>.bmp in the folder given as the first argument (scripts/screens
// makes PNGs of them).
// Dialogs are captured from inside their modal runs, which then end
// themselves.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>

#include "appfolders.h"
#include "demodUnit.h"
#include "k418colorschemes.h"
#include "demostartup.h"
#include "k418hostlink.h"
#include "k418recorderpanel.h"
#include "mainUnit.h"
#include "mainmarkers.h"
#include "mainmenu.h"
#include "memorywindow.h"
#include "myinput.h"
#include "mymsgbox.h"
#include "optiondialogs.h"
#include "mybutton.h"
#include "mycolorsdialog.h"
#include "mystyles.h"
#include "mycombobox.h"
#include "myintedit.h"
#include "mybitmap.h"
#include "mypanel.h"
#include "myscopezoomed.h"
#include "myscrollbar.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "screenshots.h"
#include "sidestrip.h"
#include "startupdialogs.h"
#include "startup.h"
#include "k418windowdata.h"
#include "texttable.h"

namespace {

using screens::CaptureWindowOnScreen;
using screens::Pump;

// The help window opened by the link: captured and closed from a thread
// timer once it is active (its modal loop runs the timer).
HWND gActivated = nullptr;
HHOOK gHook = nullptr;

void CALLBACK CaptureHelp(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (!gActivated) return;
  CaptureWindowOnScreen(gActivated, "no_receiver_help");
  PostMessageA(gActivated, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK WatchActivation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    char caption[32] = {};
    GetWindowTextA(reinterpret_cast<HWND>(wParam), caption, sizeof caption);
    if (lstrcmpA(caption, "Help") == 0 && !gActivated) {
      gActivated = reinterpret_cast<HWND>(wParam);
      SetTimer(nullptr, 0, 10, CaptureHelp);
    }
  }
  return CallNextHookEx(gHook, code, wParam, lParam);
}

class TShotNoReceiver : public TNoReceiverBox {
public:
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    if (id == 1) {
      CaptureWindowOnScreen(GetHandle(), "no_receiver");
      gHook = SetWindowsHookExA(WH_CBT, WatchActivation, nullptr, GetCurrentThreadId());
      ShowNoReceiverHelp(GetLink(), 0, 0, 0);
      UnhookWindowsHookEx(gHook);
      EndModal(3);
    }
    TNoReceiverBox::DoOnUserMessage(id, wParam, lParam);
  }
};

class TShotChoose : public TChooseReceiverDialog {
public:
  explicit TShotChoose(const TmyStringList& serials) : TChooseReceiverDialog(serials) {}
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    if (id == 1) {
      CaptureWindowOnScreen(GetHandle(), "choose_receiver");
      EndModal(3);
    }
    TChooseReceiverDialog::DoOnUserMessage(id, wParam, lParam);
  }
};

void RenderChooseReceiver() {
  TmyStringList serials(0, 0);
  serials.Add("AB000123", -1);
  serials.Add("AB000456", -1);
  TShotChoose dialog(serials);
  dialog.PostUserMessage(1, 0, 0);
  dialog.Run();
}

// The marker menu, captured with the window under it from a thread timer
// once it stands on the screen (the menu's modal loop runs the timer), then
// dismissed; after 5 s without it the menu is dismissed as a failure.
HWND gMenuOwner = nullptr;
int gMenuTicks = 0;

const char* gMenuShot = "main_marker_menu";

void CALLBACK CaptureMenu(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = FindWindowA("#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) {
    if (++gMenuTicks < 500) return;
    std::fprintf(stderr, "screens: %s did not open\n", gMenuShot);
    ++screens::Failures();
  } else {
    RECT shot, r;
    GetWindowRect(gMenuOwner, &shot);
    GetWindowRect(menu, &r);
    UnionRect(&shot, &shot, &r);
    screens::RedrawNow(menu);
    screens::CaptureRect(shot, gMenuShot);
  }
  KillTimer(nullptr, id);
  EndMenu();
}

// The main window counting the redraws of its wide-band view (message
// 32), so that each picture waits for real spectra of the receiver.
class TShotWindow : public TK418window {
public:
  explicit TShotWindow(IHalvexDevice* device) : TK418window(device) {}
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    TK418window::DoOnUserMessage(id, wParam, lParam);
    if (id == 32) ++redraws;
  }
  // Runs the thread's messages until `count` more redraws have run and
  // `ready` (when given) holds; false when that has not come within 10 s.
  bool WaitForRedraws(unsigned count, const std::function<bool()>& ready) {
    const unsigned target = redraws + count;
    const ULONGLONG end = GetTickCount64() + 10000;
    while (redraws < target || (ready && !ready())) {
      const ULONGLONG now = GetTickCount64();
      if (now >= end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
      Pump();
    }
    return true;
  }
  unsigned redraws = 0;
};

// The window after `count` more redraws and once `ready` holds; a stream
// that stays silent is a failure, and the picture is taken all the same.
void CaptureAfterRedraws(TShotWindow* window, unsigned count, const char* name,
                         const std::function<bool()>& ready = nullptr) {
  if (!window->WaitForRedraws(count, ready)) {
    std::fprintf(stderr, "screens: %s: the wide-band view was not redrawn %u times\n", name, count);
    ++screens::Failures();
  }
  CaptureWindowOnScreen(window->GetHandle(), name);
}

// A toggle of the front-end bar or a strip put down (or up) and clicked,
// as the user's click leaves it.
void Toggle(Tmy_Btn2* button, bool down) {
  button->SetDown(down ? 1 : 0, 0);
  button->PerformClick();
}

// The main window of a first start on the simulated receiver, live: the
// spectrum page at the coarsest and the finest resolution, the waterfall
// after five seconds of a line a spectrum, both pages with their settings
// strips open, the attenuator and the RF filter on with the preselector's
// band around the signal, two labels with a reference and the marker menu
// over them, and the 50 MHz range.
void RenderMainWindowStates(TShotWindow* window) {
  CaptureAfterRedraws(window, 10, "main_scope");
  // The noise floor in view.
  window->GetSpectrumMinLevel()->SetValue(window->GetSpectrumMinLevel()->GetMin());
  window->GetSpectrumRBW()->SetItemIndex(0);
  CaptureAfterRedraws(window, 10, "main_scope_98kHz");
  // A minimum level between two labels' steps.
  window->GetSpectrumMinLevel()->SetValue(-130);
  CaptureAfterRedraws(window, 10, "main_scope_min130");
  window->GetSpectrumMinLevel()->SetValue(window->GetSpectrumMinLevel()->GetMin());
  window->GetSpectrumRBW()->SetItemIndex(kRBWCount - 1);
  CaptureAfterRedraws(window, 10, "main_scope_1500Hz");

  window->GetSpectrumRBW()->SetItemIndex(4);
  window->GetWaterfallSpeed()->SetValue(window->GetWaterfallSpeed()->GetMax());
  window->GetHFTabs()->SetActiveTab(1, 0);
  CaptureAfterRedraws(window, 100, "main_waterfall");

  // Timer 2 slides both strips open together.
  Toggle(window->GetSpectrumStripButton(), true);
  Toggle(window->GetWaterfallStripButton(), true);
  auto stripsOpen = [window] {
    return window->GetSpectrumStrip()->GetBoundsWidth() == kSideStripWidth &&
           window->GetWaterfallStrip()->GetBoundsWidth() == kSideStripWidth;
  };
  CaptureAfterRedraws(window, 2, "main_waterfall_strip", stripsOpen);
  window->GetHFTabs()->SetActiveTab(0, 0);
  CaptureAfterRedraws(window, 2, "main_scope_strip");
  Toggle(window->GetSpectrumStripButton(), false);
  Toggle(window->GetWaterfallStripButton(), false);
  auto stripsClosed = [window] {
    return window->GetSpectrumStrip()->GetBoundsWidth() == 0 && window->GetWaterfallStrip()->GetBoundsWidth() == 0;
  };

  // The preselector band chosen by hand: 5.4 to 23.3 MHz.
  Toggle(window->GetAttenButton(), true);
  Toggle(window->GetRFFilterButton(), true);
  Toggle(window->GetPreselAutoButton(), false);
  window->SetPreselectorRange(3, 3);
  CaptureAfterRedraws(window, 10, "main_scope_frontend", stripsClosed);
  Toggle(window->GetRFFilterButton(), false);
  Toggle(window->GetAttenButton(), false);

  // Labels at 10 and 15 MHz, the first the reference; the menu opened over
  // the 15 MHz signal.
  window->PlaceMarker(10000000);
  window->PlaceMarker(15000000);
  window->SetMarkerReference(0);
  CaptureAfterRedraws(window, 5, "main_scope_markers");
  std::unique_ptr<TK418MarkerMenu> menu(window->BuildMarkerMenu(15000000));
  TmyScopeZoomed* scope = window->GetHFScope();
  POINT at = {0, 0};
  scope->GetScreenPosition(&at, false);
  at.x += scope->FrequencyToX(15000000);
  at.y += scope->GetBoundsHeight() / 3;
  gMenuOwner = window->GetHandle();
  gMenuTicks = 0;
  SetTimer(nullptr, 0, 10, CaptureMenu);
  menu->GetPopup()->TrackPopup(at.x, at.y, 0);
  window->ClearMarkers();
  window->CancelMarkerReference();

  window->SetRange50MHz(true);
  CaptureAfterRedraws(window, 10, "main_scope_50MHz");
  window->SetRange50MHz(false);
}

// The top of the main window with one menu of the bar open under its
// caption: the window's upper part and the menu.
void CaptureBarMenu(TShotWindow* window, int position, const char* name) {
  HWND hwnd = window->GetHandle();
  HMENU bar = GetMenu(hwnd);
  HMENU sub = GetSubMenu(bar, position);
  RECT item;
  if (!sub || !GetMenuItemRect(hwnd, bar, static_cast<UINT>(position), &item)) {
    std::fprintf(stderr, "screens: no menu at %d for %s\n", position, name);
    ++screens::Failures();
    return;
  }
  gMenuOwner = hwnd;
  gMenuShot = name;
  gMenuTicks = 0;
  SetTimer(nullptr, 0, 10, CaptureMenu);
  TrackPopupMenuEx(sub, TPM_LEFTALIGN | TPM_TOPALIGN, item.left, item.bottom, hwnd, nullptr);
}

// Every dialog the menu runs is captured from inside its modal loop and
// cancelled.
const char* gDialogShot = nullptr;
void (*gDialogPrepare)(TmyMsgBox*) = nullptr;
void CaptureDialog(TmyMsgBox* dialog) {
  if (gDialogPrepare) gDialogPrepare(dialog);
  screens::RedrawNow(dialog->GetHandle());
  if (gDialogShot) CaptureWindowOnScreen(dialog->GetHandle(), gDialogShot);
  dialog->EndModal(2);
}

int gShotModifiers = 0;
SHORT ShotKeyState(int key) { return key == VK_SHIFT && (gShotModifiers & 2) ? SHORT(0x8000) : SHORT(0); }

// The menu bar with its clock, each of its menus open, the Service menu
// that About with Shift reveals, and the settings dialogs.
void RenderMenus(TShotWindow* window) {
  CaptureAfterRedraws(window, 2, "main_menu_bar");
  struct Menu {
    int position;
    const char* name;
  } menus[] = {{0, "menu_file"},      {1, "menu_options"},    {2, "menu_memory"}, {3, "menu_scheduler"},
               {6, "menu_networking"}, {7, "menu_plugins"}, {8, "menu_help"}};
  for (const Menu& m : menus) CaptureBarMenu(window, m.position, m.name);

  SetDialogHook(CaptureDialog);
  struct Dialog {
    TK418MenuCommand command;
    const char* name;
  } dialogs[] = {{kMenuBuffering, "dialog_audio_buffering"}, {kMenuTuningStep, "dialog_tuning_step"},
                 {kMenuAudioOutput, "dialog_audio_output"},   {kMenuAMSRange, "dialog_ams_range"},
                 {kMenuDisplayOffset, "dialog_display_offset"}, {kMenuVSCSetup, "dialog_vsc_setup"},
                 {kMenuMemorySearch, "dialog_memory_search"}};
  for (const Dialog& d : dialogs) {
    gDialogShot = d.name;
    window->RunMenuCommand(d.command);
  }
  // The VSC set-up with its status lines, while a VSC output is on.
  if (TK418virtDemod* demod = window->GetPanel()->GetDemod(0)) {
    demod->UseVSC(true, true);
    gDialogShot = "dialog_vsc_setup_running";
    window->RunMenuCommand(kMenuVSCSetup);
    demod->UseVSC(true, false);
  }
  // The option dialogs: the shortcut dialog with "A" given to a second
  // command (both in red), the logger running on the active channel.
  struct Option {
    TK418MenuCommand command;
    const char* name;
    void (*prepare)(TmyMsgBox*);
  } options[] = {
      {kMenuCalibration, "dialog_calibration", nullptr},
      {kMenuFilterLength, "dialog_filter_length", nullptr},
      {kMenuWaterfallResolution, "dialog_waterfall_resolution", nullptr},
      {kMenuShortcuts, "dialog_shortcuts",
       [](TmyMsgBox* box) {
         auto* dialog = static_cast<TShortCutsDialog*>(box);
         dialog->OnKeyDown(dialog->GetKeyEdit(3), 'A', 0);
       }},
      {kMenuLogger, "dialog_logger",
       [](TmyMsgBox* box) {
         auto* logger = static_cast<TLoggerWindow*>(box);
         if (logger->GetChannelToggle(0)) logger->GetChannelToggle(0)->SetDown(1, 0);
         logger->GetRunButton()->SetDown(1, 0);
         logger->GetRunButton()->PerformClick();
         logger->DoOnTimer(TLoggerWindow::kElapsedTimer);
       }},
  };
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string log = std::string(temp) + "halvex_screens_log.csv";
  window->GetData()->Logger.LoggerRecFile = log.c_str();
  for (const Option& o : options) {
    gDialogShot = o.name;
    gDialogPrepare = o.prepare;
    window->RunMenuCommand(o.command);
  }
  gDialogPrepare = nullptr;
  DeleteFileA(log.c_str());
  TmyInputSeam seam = {};
  seam.asyncKeyState = ShotKeyState;
  SetInputSeam(&seam);
  gShotModifiers = 2;
  gDialogShot = "dialog_about";
  window->RunMenuCommand(kMenuAbout);
  gShotModifiers = 0;
  SetInputSeam(nullptr);
  gDialogShot = nullptr;
  SetDialogHook(nullptr);
  CaptureBarMenu(window, 2, "menu_service");
}

// The DRM status of a decoded signal on the audio page: the SNR, the first
// service's line (audio and text, its texts and the station label) and the
// buttons of the services with content. The DDC stops meanwhile, so the
// channel's results stay as written here.
void RenderDRMStatus(TShotWindow* window) {
  TK418Panel* panel = window->GetPanel();
  TK418virtDemod* rx1 = panel->GetDemod(-1);
  if (!rx1) return;
  window->GetData()->Device->StopDDC1();
  HalvexDRMStatus& status = rx1->GetResults()->DRMStatus;
  std::memset(&status, 0, sizeof status);
  status.Valid = 1;
  const double snr = 18.46;
  std::memcpy(&status.H1, &snr, sizeof snr);
  status.Services[0].Flags = 3;
  status.Services[1].Flags = 8;
  std::wcscpy(status.Services[0].Texts[0], L"World Service");
  std::wcscpy(status.Services[0].Texts[1], L"English");
  std::wcscpy(status.Services[0].Texts[2], L"News");
  std::wcscpy(status.Label, L"Halvex test transmission");
  rx1->GetModeSettings(-1)->DRMchannel = 0;
  panel->SettingsTabs->SetActiveTab(1, 0);
  CaptureAfterRedraws(window, 3, "panel_drm_status");
  std::memset(&status, 0, sizeof status);
  panel->OnDDCTypeSelected(nullptr);
}

// The panel's scopes with the three channels of the first start: the DDC
// spectrum with the signal at the centre, two labels and the label menu,
// the waterfall after a few seconds, and the demodulator and audio scopes
// of RX1 in LSB with a notch and its audio filter on.
void RenderPanelScopes(TShotWindow* window) {
  TK418Panel* panel = window->GetPanel();
  // The demo's AM signal at 15 MHz with the three channels around it
  // (RX2 unlocked, so the band can leave it).
  if (TK418virtDemod* locked = panel->GetDemod(1)) locked->GetSettings()->Locked = 0;
  panel->SetDDCFrequency(15000000);
  const int64_t places[3] = {15000000, 15006000, 14993000};
  for (unsigned p = 0; p < 3; ++p)
    if (TK418virtDemod* channel = panel->GetDemod(static_cast<int>(p)))
      channel->SetFreq(places[p], static_cast<int32_t>(places[p] - 15000000), false);
  panel->PostSetupScopes();
  CaptureAfterRedraws(window, 30, "panel_ddc_am");

  std::unique_ptr<TK418MarkerMenu> place(panel->BuildLabelMenu(false, 15001000));
  panel->RunLabelCommand(*place, place->place.GetId(), panel->DDCScope, false);
  place.reset(panel->BuildLabelMenu(false, 14999000));
  panel->RunLabelCommand(*place, place->place.GetId(), panel->DDCScope, false);
  place.reset(panel->BuildLabelMenu(false, 15001000));
  panel->RunLabelCommand(*place, place->referenceItems[0].GetId(), panel->DDCScope, false);
  CaptureAfterRedraws(window, 20, "panel_ddc_labels");

  std::unique_ptr<TK418MarkerMenu> menu(panel->BuildLabelMenu(false, 15000000));
  TmyScopeZoomed* scope = panel->DDCScope;
  POINT at = {0, 0};
  scope->GetScreenPosition(&at, false);
  at.x += scope->FrequencyToX(15000000);
  at.y += scope->GetBoundsHeight() / 3;
  gMenuOwner = window->GetHandle();
  gMenuTicks = 0;
  gMenuShot = "panel_label_menu";
  SetTimer(nullptr, 0, 10, CaptureMenu);
  menu->GetPopup()->TrackPopup(at.x, at.y, 0);

  panel->DDCViews->SetActiveTab(1, 0);
  CaptureAfterRedraws(window, 150, "panel_ddc_waterfall");
  panel->DDCViews->SetActiveTab(0, 0);

  if (TK418virtDemod* rx1 = panel->GetDemod(0)) {
    rx1->SetMode(2);
    rx1->SetBandwidth(2400);
    TK418DemodSettings* s = rx1->GetSettings();
    s->Notch = 1;
    s->NotchFreq = -1500;
    s->NotchBW = 150;
    if (TK418ModeSettings* mode = rx1->GetModeSettings(-1)) {
      mode->AudioLow = 300;
      mode->AudioHigh = 2700;
      mode->EnableAudioFilter = 1;
    }
    panel->PostSetupUI();
  }
  CaptureAfterRedraws(window, 30, "panel_ddc_lsb_if");
  panel->DemodViews->SetActiveTab(1, 0);
  CaptureAfterRedraws(window, 30, "panel_audio_scope");

  // Both overlays, drawn by the slow timer.
  panel->ToggleScopeOverlay(true);
  panel->ToggleScopeOverlay(false);
  CaptureAfterRedraws(window, 40, "panel_overlays_audio");
  panel->DemodViews->SetActiveTab(0, 0);
  CaptureAfterRedraws(window, 20, "panel_overlays_if");
  panel->ToggleScopeOverlay(true);
  panel->ToggleScopeOverlay(false);

  // The S-meter in each unit.
  for (Tmy_Btn2* unit : {panel->SMeterUnitS, panel->SMeterUnitMicroVolt, panel->SMeterUnitDBm}) {
    Toggle(unit, true);
    const char* name = unit == panel->SMeterUnitS ? "panel_smeter_s"
                       : unit == panel->SMeterUnitDBm ? "panel_smeter_dbm" : "panel_smeter_uv";
    CaptureAfterRedraws(window, 10, name);
  }

  // The tab strip with the second tab under the mouse.
  if (Tmy_Btn2* tab = panel->GetChannelButton(1)) panel->OnChannelButtonHover(tab, 0, 0, 0);
  CaptureAfterRedraws(window, 20, "panel_tab_hover");

  // Every settings page for RX1 in LSB, DRM and UDM on USB.
  const char* const pages[TK418Panel::kPageCount] = {"tuning", "audio",   "memory",        "notch",
                                                     "squelch", "gain", "noise_blanker", "pause"};
  const struct {
    int mode;
    const char* name;
  } modes[] = {{2, "lsb"}, {8, "drm"}, {10, "udm"}};
  for (const auto& m : modes) {
    Toggle(panel->ModeButtons[m.mode], true);
    if (m.mode == 10) panel->UDMModeList->SetItemIndex(2);
    for (int page = 0; page < TK418Panel::kPageCount; ++page) {
      panel->SettingsTabs->SetActiveTab(static_cast<unsigned>(page), 0);
      CaptureAfterRedraws(window, 2, (std::string("panel_") + m.name + "_" + pages[page]).c_str());
    }
    if (m.mode == 8) RenderDRMStatus(window);
  }
  panel->SettingsTabs->SetActiveTab(0, 0);
  Toggle(panel->ModeButtons[0], true);
}

// An HFCC schedule of our own in the run's user data folder (a user's own
// file is read before the shipped one), for the station grid: stations
// around 9500 kHz.
void WriteStationFixture(const std::string& documents) {
  const std::string folder = documents + "\\Quellant\\Halvex\\";
  CreateDirectoryA((documents + "\\Quellant").c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  auto line = [](const char* khz, const char* a, const char* b) {
    std::string l(125, ' ');
    l.replace(0, std::strlen(khz), khz);
    l.replace(113, std::strlen(a), a);
    l.replace(117, std::strlen(b), b);
    return l + "\n";
  };
  const std::string text = ";HFCC schedule of the screenshots\n" + line("9499", "QRA", "ENG") + line("9500", "HVX", "FRA") +
                           line("9500", "TSR", "SPA") + line("9501", "NRD", "GER") + line("9505", "KLM", "POR") +
                           std::string(130, ' ') + "\n";
  const std::string file = folder + "hfcc.txt";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD wrote = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
  CloseHandle(h);
}

// The memory page over a group of our own (recalled: the frequency named
// after its memory), the station grid from the schedule, and the panel
// naming the band of a frequency no memory is near.
void RenderPanelLists(TShotWindow* window) {
  TK418Panel* panel = window->GetPanel();
  TMemory* memory = window->GetData()->Memory;
  if (!memory) return;
  TMemoryFolder* group = memory->CreateFolder(nullptr, "Shortwave", true);
  const struct {
    uint64_t hz;
    const char* callsign;
    const char* description;
  } items[] = {{9500000, "HVX", "Evening programme"}, {9650000, "", "Relay north"}, {9800000, "", ""}};
  for (const auto& item : items) {
    TMemoryItemData d = {};
    d.frequency = item.hz;
    SetMemoryText(d.callsign, 32, item.callsign);
    SetMemoryText(d.description, 64, item.description);
    memory->AddItem(group, &d, true);
  }
  panel->SettingsTabs->SetActiveTab(2, 0);
  for (unsigned i = 0; i < panel->MemoryGroupList->GetCount(); ++i)
    if (panel->MemoryGroupList->GetItem(static_cast<int>(i)) == "Memory/Shortwave")
      panel->MemoryGroupList->SetItemIndex(static_cast<int>(i));
  panel->UpdateFrequencyInfo();
  CaptureAfterRedraws(window, 10, "panel_memory_lists");
  Toggle(panel->HFCCButton, true);
  CaptureAfterRedraws(window, 10, "panel_station_grid");
  Toggle(panel->UserListButton, true);
  panel->SetFreq(11750000);
  panel->UpdateFrequencyInfo();
  CaptureAfterRedraws(window, 10, "panel_band_name");
  memory->DeleteFolder(group);
  panel->SettingsTabs->SetActiveTab(0, 0);
}

// The time shift of RX1 on the Pause page: a few seconds held by "Pause",
// then played back with "Resume": the disk space, the delay, the original
// time and the position bar's range filled; "Skip" goes back to live.
void RenderPauseBuffer(TShotWindow* window) {
  TK418Panel* panel = window->GetPanel();
  panel->SettingsTabs->SetActiveTab(7, 0);
  Toggle(panel->PauseButton, true);
  CaptureAfterRedraws(window, 60, "panel_pause_held", [panel] { return panel->ResumeButton->IsEnabled(); });
  Toggle(panel->ResumeButton, true);
  CaptureAfterRedraws(window, 10, "panel_pause_playing",
                      [panel] { return panel->DelayBar->IsEnabled() && panel->DelayBar->GetMax() > panel->DelayBar->GetMin(); });
  panel->SkipButton->PerformClick();
  panel->SettingsTabs->SetActiveTab(0, 0);
}

void RenderRecorderStrips(TShotWindow* window);

// The receiver panel: each of its eight settings pages, then the DDC
// waterfall page and the audio scope page of the scope area.
void RenderPanelPages(TShotWindow* window) {
  TK418Panel* panel = window->GetPanel();
  const char* const names[TK418Panel::kPageCount] = {"tuning", "audio",   "memory",        "notch",
                                                     "squelch", "gain", "noise_blanker", "pause"};
  for (int page = 0; page < TK418Panel::kPageCount; ++page) {
    panel->SettingsTabs->SetActiveTab(static_cast<unsigned>(page), 0);
    CaptureAfterRedraws(window, 2, (std::string("panel_") + names[page]).c_str());
  }
  panel->SettingsTabs->SetActiveTab(0, 0);
  panel->DDCViews->SetActiveTab(1, 0);
  panel->DemodViews->SetActiveTab(1, 0);
  CaptureAfterRedraws(window, 2, "panel_waterfall_audio");
  panel->DDCViews->SetActiveTab(0, 0);
  panel->DemodViews->SetActiveTab(0, 0);

  // The three channels of a first start on their tabs: RX1 active at the
  // centre, RX2 locked (its padlock past the first blink), RX3 outside the
  // band in red.
  TK418windowData* data = window->GetData();
  while (data->RXCount < 3 && panel->AddChannel(false)) {
  }
  panel->SetDDCFrequency(7100000);
  const int64_t places[3] = {7100000, 7105000, 9000000};
  for (unsigned p = 0; p < data->RXCount && p < 3; ++p) {
    TK418virtDemod* channel = panel->GetDemod(static_cast<int>(p));
    channel->SetFreq(places[p], static_cast<int32_t>(places[p] - 7100000), false);
  }
  if (TK418virtDemod* locked = panel->GetDemod(1)) {
    locked->GetSettings()->Locked = 1;
    locked->GetSettings()->IndicatorTicks[0] = GetTickCount() - 5000;
  }
  panel->SetActiveChannel(0);
  CaptureAfterRedraws(window, 30, "panel_channels");
  RenderPauseBuffer(window);
  RenderPanelScopes(window);
  RenderPanelLists(window);
  RenderRecorderStrips(window);
}

// Both recorder strips open at the smallest window the main window allows
// and at a wide one: every scope header and every button of the strips in
// view.
void RenderRecorderStrips(TShotWindow* window) {
  TK418Panel* panel = window->GetPanel();
  HWND hwnd = window->GetHandle();
  RECT before;
  GetWindowRect(hwnd, &before);
  MINMAXINFO limits = {};
  SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  Toggle(panel->RecorderButtons[0], true);
  Toggle(panel->RecorderButtons[2], true);
  auto open = [panel] {
    return panel->DDCRecorderPanel->GetBoundsHeight() == TK418RecorderPanel::kHeight &&
           panel->AudioRecorderPanel->GetBoundsHeight() == TK418RecorderPanel::kHeight;
  };
  const struct {
    int width;
    const char* name;
  } sizes[] = {{static_cast<int>(limits.ptMinTrackSize.x), "panel_recorders_smallest"},
               {std::min(1900, GetSystemMetrics(SM_CXSCREEN)), "panel_recorders_wide"}};
  for (const auto& size : sizes) {
    SetWindowPos(hwnd, nullptr, 0, 0, size.width, before.bottom - before.top, SWP_NOZORDER | SWP_NOACTIVATE);
    CaptureAfterRedraws(window, 10, size.name, open);
  }
  Toggle(panel->RecorderButtons[0], false);
  Toggle(panel->RecorderButtons[2], false);
  SetWindowPos(hwnd, nullptr, before.left, before.top, before.right - before.left, before.bottom - before.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  window->WaitForRedraws(2, [panel] {
    return panel->DDCRecorderPanel->GetBoundsHeight() == 0 && panel->AudioRecorderPanel->GetBoundsHeight() == 0;
  });
}

// Two sibling receiver programs' windows (the two other models), the
// hand-off sub-menu refreshed and open over the main window; then the
// window as the host program embeds it, without caption and frame.
void RenderHostedAndHandoff(TShotWindow* window) {
  struct Sibling {
    const char* className;
    const char* caption;
  } const siblings[] = {{"TTarselform", "Quellant Pemo receiver #PEMO0001"},
                        {"Quellant_Drosul", "Quellant Drosul  #DRS12345 model"}};
  HWND windows[2] = {};
  for (int i = 0; i < 2; ++i) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = siblings[i].className;
    RegisterClassA(&wc);
    windows[i] = CreateWindowExA(WS_EX_TOOLWINDOW, siblings[i].className, siblings[i].caption, WS_POPUP, 0, 0, 10,
                                 10, nullptr, nullptr, wc.hInstance, nullptr);
  }
  window->RunMenuCommand(kMenuRefreshHandoff);
  HWND hwnd = window->GetHandle();
  RECT r;
  GetWindowRect(hwnd, &r);
  gMenuOwner = hwnd;
  gMenuShot = "menu_handoff_two_siblings";
  gMenuTicks = 0;
  SetTimer(nullptr, 0, 10, CaptureMenu);
  TrackPopupMenuEx(window->GetMenuItem(kMenuRefreshHandoff).GetHandle(), TPM_LEFTALIGN | TPM_TOPALIGN, r.left + 200,
                   r.top + 60, hwnd, nullptr);
  for (HWND w : windows) DestroyWindow(w);
  window->RunMenuCommand(kMenuRefreshHandoff);

  gHostLink.hosted = true;
  SendMessageA(hwnd, 1043, 1, 0);
  CaptureAfterRedraws(window, 2, "main_hosted_frame_removed");
  SendMessageA(hwnd, 1043, 0, 0);
  gHostLink.hosted = false;
}

// The colour schemes: the "Color schemes" window, the platform colour
// dialog previewing a colour into the "Buttons" row, and the program under
// a scheme of our own (every colour with its green and blue swapped) loaded
// from its file.
void CaptureColourPicker(HWND dialog) {
  SetDlgItemInt(dialog, 706, 0x30, FALSE);
  SetDlgItemInt(dialog, 707, 0xA0, FALSE);
  SetDlgItemInt(dialog, 708, 0x40, FALSE);
  Pump();
  CaptureWindowOnScreen(dialog, "colour_dialog_platform");
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

COLORREF SwapGreenBlue(COLORREF c) {
  return (c & 0xFF0000FF) | ((c >> 8) & 0xFF00) | ((c & 0xFF00) << 8);
}

void RenderColourSchemes(TShotWindow* window) {
  window->ShowColorsDialog();
  auto* dialog = static_cast<TmyColorsDialog*>(window->GetToolWindow(kToolColours));
  Pump();
  CaptureWindowOnScreen(dialog->GetHandle(), "colour_dialog");
  SetColorDialogHook(CaptureColourPicker);
  if (Tmy_Btn2* pick = dialog->FindColorButton(3, 1)) pick->PerformClick();
  SetColorDialogHook(nullptr);
  SendMessageA(dialog->GetHandle(), WM_CLOSE, 0, 0);

  for (int i = 0; i < kSchemeEntryCount; ++i) {
    TmyStyleRef* entry = SchemeEntry(i);
    for (int v = 0; v < 4; ++v) entry->SetValue(v, static_cast<int>(SwapGreenBlue(static_cast<COLORREF>(entry->GetValue(v)))), false);
  }
  TK418DisplayColors& c = window->GetData()->DisplayColors;
  for (uint32_t* colour : {&c.HFScopeGrid, &c.HFScopeTrace, &c.DDCScopeGrid, &c.DDCScopeTrace, &c.IFScopeGrid,
                           &c.IFScopeTrace, &c.AudioScopeGrid, &c.AudioScopeTrace, &c.DDCBandMarker, &c.ActiveRXMarker,
                           &c.InactiveRXMarker})
    *colour = SwapGreenBlue(*colour);
  window->ApplyDisplayColors();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "Green.csc";
  window->SaveColorScheme(path.c_str());
  gCurrentStyles.CopyFrom(&gDefaultStyles);
  window->LoadColorScheme(path.c_str());
  DeleteFileA(path.c_str());
  CaptureAfterRedraws(window, 20, "main_second_scheme");
}

// The program's own start-up with "/demo" over the library beside the
// program, with a first start's settings; its message loop is the
// pictures'.
// The memory manager as its command opens it without a stored placement:
// over the main window, below its caption and menu bar.
void RenderMemoryManagerPlacement(TShotWindow* window) {
  const std::string key = std::string(window->GetData()->SettingsKey.GetText()) + "\\MemoryManager";
  RegDeleteKeyValueA(HKEY_CURRENT_USER, key.c_str(), "WindowPlacement");
  window->ShowMemoryWindow();
  TMemoryWindow* memoryWindow = window->GetMemoryWindow();
  if (!memoryWindow) return;
  screens::RedrawNow(memoryWindow->GetHandle());
  RECT r;
  GetWindowRect(window->GetHandle(), &r);
  screens::CaptureRect(r, "memory_manager_over_main_window");
  delete memoryWindow;
}

void RenderMainWindow() {
  bool rendered = false;
  RunDemoProgram<TShotWindow>(
      "Software\\Quellant\\HalvexScreens",
      [&rendered](TShotWindow* window) {
        rendered = true;
        RenderMainWindowStates(window);
        RenderMenus(window);
        RenderPanelPages(window);
        RenderMemoryManagerPlacement(window);
        RenderHostedAndHandoff(window);
        RenderColourSchemes(window);
      },
      WriteStationFixture);
  if (!rendered) {
    std::fprintf(stderr, "screens: the program did not start on the simulated receiver\n");
    ++screens::Failures();
  }
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  LoadTextTable();
  TStartupSystem system;
  system.CreateSplash();
  CaptureWindowOnScreen(gSplashPanel->GetHandle(), "splash");
  system.DeleteSplash();
  TShotNoReceiver box;
  box.PostUserMessage(1, 0, 0);
  box.Run();
  RenderChooseReceiver();
  RenderMainWindow();
  return screens::End();
}
