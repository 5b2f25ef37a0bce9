// The main window's menu bar: the tree with its captions, looks and grayed
// rules, the dispatcher that runs a chosen item's command, the commands the
// shell carries out itself (time, range, overlays, wide view, external
// reference, Help, factory defaults) and the dialogs' modal-run seam.
#include <cstring>

#include "appfolders.h"
#include "demodUnit.h"
#include "k418hostlink.h"
#include "k418netclient.h"
#include "k418recorder.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycontrol.h"
#include "mymsgbox.h"
#include "mypanel.h"
#include "myscope3d.h"
#include "mysplitter.h"
#include "panelUnit.h"
#include "myfftbuffer.h"
#include "myinput.h"
#include "mystringlist.h"
#include "mystyles.h"
#include "startup.h"
#include "texttable.h"

namespace {

TK418HelpSeam gHelpSeam;
TK418DialogHook gDialogHook = nullptr;
TmyMsgBox* gHookedDialog = nullptr;

constexpr UINT kHelpDisplayToc = 0x0001;
constexpr UINT kHelpInitialize = 0x001C;

HMODULE LoadHelpLibrary(const char* path) {
  if (gHelpSeam.loadLibrary) return gHelpSeam.loadLibrary(path);
  return LoadLibraryA(path);
}

void CALLBACK RunDialogHook(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (gDialogHook && gHookedDialog) gDialogHook(gHookedDialog);
}

constexpr TK418SubMenu kPluginMenus[] = {kSubMenuGeneral, kSubMenuSignalProcessing, kSubMenuTrunking, kSubMenuDecoders,
                                        kSubMenuDemodulators};

}  // namespace

void SetHelpSeam(const TK418HelpSeam* seam) { gHelpSeam = seam ? *seam : TK418HelpSeam(); }

TK418HtmlHelpFn FindHtmlHelp(HMODULE module) {
  if (gHelpSeam.findHtmlHelp) return gHelpSeam.findHtmlHelp(module);
  if (!module) return nullptr;
  return reinterpret_cast<TK418HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpA")));
}

void SetDialogHook(TK418DialogHook hook) { gDialogHook = hook; }

int RunMenuDialog(TmyMsgBox* dialog) {
  TmyMsgBox* outer = gHookedDialog;
  gHookedDialog = dialog;
  const UINT_PTR timer = gDialogHook ? SetTimer(nullptr, 0, USER_TIMER_MINIMUM, RunDialogHook) : 0;
  const int result = dialog->Execute(false, true);
  if (timer) KillTimer(nullptr, timer);
  gHookedDialog = outer;
  return result;
}

// ---- The tree ----------------------------------------------------------------

void TK418window::BuildMenu() {
  MainMenu = new TmyMainMenu(this);
  MainMenu->OnClick.Bind(&TK418window::DoOnMenuCommand, this);
  TmyMenuItems bar = *static_cast<TmyMenuItems*>(MainMenu);
  auto sub = [](TmyMenuItems parent, unsigned text) {
    TmyMenuItem item = parent.InsertItem(TableText(text), -1, 0, nullptr);
    return item.CreateSubMenu();
  };
  auto add = [this](TmyMenuItems menu, TK418MenuCommand command, const char* caption, UINT type = MFT_STRING) {
    MenuItems[command] = menu.InsertItem(caption, -1, 0, nullptr);
    if (type != MFT_STRING) MenuItems[command].SetType(type);
  };
  auto text = [&add](TmyMenuItems menu, TK418MenuCommand command, unsigned id, UINT type = MFT_STRING) {
    add(menu, command, TableText(id), type);
  };
  auto separator = [](TmyMenuItems menu) { menu.InsertItem(nullptr, -1, 0, nullptr); };

  TmyMenuItems file = sub(bar, 16);
  text(file, kMenuSaveMemories, 17);
  text(file, kMenuLoadMemories, 18);
  separator(file);
  text(file, kMenuSaveTasks, 19);
  text(file, kMenuLoadTasks, 20);
  separator(file);
  const TK418MenuCommand images[] = {kMenuSaveWideSpectrum, kMenuSaveWideWaterfall, kMenuSaveDDCSpectrum,
                                     kMenuSaveDDCWaterfall, kMenuSaveDemodSpectrum, kMenuSaveAudioSpectrum};
  for (unsigned i = 0; i < 6; ++i) text(file, images[i], 21 + i);
  separator(file);
  text(file, kMenuExit, gHostLink.hosted ? 576 : 27);

  TmyMenuItems options = SubMenus[kSubMenuOptions] = sub(bar, 28);
  TmyMenuItems range = sub(options, 29);
  text(range, kMenuRange32, 30, MFT_RADIOCHECK);
  text(range, kMenuRange50, 31, MFT_RADIOCHECK);
  SetMenuChecked(kMenuRange32, true);
  text(options, kMenuWideView, 573);
  text(options, kMenuFilterLength, 32);
  text(options, kMenuDisplayOffset, 34);
  TmyMenuItems time = sub(options, 35);
  text(time, kMenuUTC, 36, MFT_RADIOCHECK);
  text(time, kMenuLocalTime, 37, MFT_RADIOCHECK);
  separator(time);
  text(time, kMenu12Hour, 38, MFT_RADIOCHECK);
  text(time, kMenu24Hour, 39, MFT_RADIOCHECK);
  text(options, kMenuShortcuts, 40);
  text(options, kMenuVSCSetup, 41);
  text(options, kMenuBuffering, 42);
  text(options, kMenuAMSRange, 43);
  text(options, kMenuAudioOutput, 44);
  text(options, kMenuTuningStep, 45);
  text(options, kMenuWaterfallResolution, 46);
  separator(options);
  text(options, kMenuShowMeasurements, 47);
  text(options, kMenuShowDataRates, 48);
  text(options, kMenuTimestamps, 49);
  separator(options);
  text(options, kMenuCalibration, 50);
  SubMenus[kSubMenuHandoff] = sub(options, 51);
  text(SubMenus[kSubMenuHandoff], kMenuRefreshHandoff, 52);
  SetHandoffMenu(SubMenus[kSubMenuHandoff].GetHandle());
  SubMenus[kSubMenuSkin] = sub(options, 53);
  separator(options);
  text(options, kMenuExternalReference, 574);
  SetMenuEnabled(kMenuExternalReference, (data.DeviceInfo.Flags & 1) != 0);
  separator(options);
  text(options, kMenuFactoryDefaults, 54);

  TmyMenuItems memory = sub(bar, 55);
  text(memory, kMenuMemoryWindow, 56);
  text(memory, kMenuMemorySearch, 57);
  TmyMenuItems scheduler = sub(bar, 58);
  text(scheduler, kMenuTaskList, 59);
  text(scheduler, kMenuRecordingFolder, 60);
  text(bar, kMenuScanner, 577);
  text(bar, kMenuLogger, 61);
  TmyMenuItems network = sub(bar, 62);
  text(network, kMenuNetworkServer, 63);
  text(network, kMenuServerFolder, 64);
  separator(network);
  text(network, kMenuConnect, 65);
  text(network, kMenuConnectionLog, 66);
  SetClientMenuState(false);
  TmyMenuItems plugins = sub(bar, 67);
  HMENU categories[5];
  for (unsigned i = 0; i < 5; ++i) {
    SubMenus[kPluginMenus[i]] = sub(plugins, 68 + i);
    categories[i] = SubMenus[kPluginMenus[i]].GetHandle();
  }
  // The plug-in side fills the five menus once the plug-ins are loaded.
  SetPluginMenus(plugins.GetHandle(), categories);
  TmyMenuItems help = sub(bar, 73);
  text(help, kMenuHelp, 73);
  text(help, kMenuAbout, 74);

  // The skins: every ".csc" file of the Defs folder by name, without its
  // extension.
  TmyStringList names(0, 0);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((data.DefsFolder + "*").GetText(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      names.Add(found.cFileName, -1);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  names.Sort();
  for (unsigned i = 0; i < static_cast<unsigned>(names.GetCount()); ++i) {
    const char* name = names.GetString(i)->GetText();
    const char* dot = strrchr(name, '.');
    if (!dot || lstrcmpiA(dot, ".csc") != 0) continue;
    const TmyString caption = TmyString(name).SubString(0, static_cast<unsigned>(dot - name));
    TmyMenuItem item = SubMenus[kSubMenuSkin].InsertItem(caption.GetText(), -1, 0, nullptr);
    item.SetType(MFT_RADIOCHECK);
  }
  MainMenu->DrawMenuBar();
}

bool TK418window::IsMenuChecked(TK418MenuCommand command) const {
  const UINT state = MenuItems[command].GetState();
  return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

void TK418window::SetMenuChecked(TK418MenuCommand command, bool checked) {
  const TmyMenuItem& item = MenuItems[command];
  CheckMenuItem(item.GetHandle(), item.GetId(), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void TK418window::SetMenuEnabled(TK418MenuCommand command, bool enabled) {
  const TmyMenuItem& item = MenuItems[command];
  EnableMenuItem(item.GetHandle(), item.GetId(), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void TK418window::SetClientMenuState(bool connected) {
  SetMenuEnabled(kMenuCalibration, !connected);
  SetMenuEnabled(kMenuWaterfallResolution, !connected);
  const bool server = !connected && !gNetClientMode;
  SetMenuEnabled(kMenuNetworkServer, server);
  SetMenuEnabled(kMenuServerFolder, server);
}

void TK418window::SetToolWindow(TK418ToolWindow which, TmyComponent* window) {
  ToolWindows[which] = window;
  if (window) window->OnDestroy.Bind(&TK418window::OnChildWindowDestroyed, this);
}

void TK418window::OnChildWindowDestroyed(TmyControl* window) {
  for (int i = 0; i < kToolWindowCount; ++i) {
    if (!window || static_cast<TmyControl*>(ToolWindows[i]) != window) continue;
    ToolWindows[i] = nullptr;
    if (i == kToolConnectionLog) MenuItems[kMenuConnectionLog].SetText(TableText(66));
    if (i == kToolConnectionSetup) SetMenuEnabled(kMenuFactoryDefaults, true);
  }
}

// ---- Dispatch ----------------------------------------------------------------

void TK418window::DoOnMenuCommand(TmyMenuItem item) {
  if (item.GetId() == 0) return;
  // The hand-off list's refresh rebuilds the sub-menu with ids of its own:
  // "Refresh list", then one per sibling in the order of the list.
  const UINT id = item.GetId();
  if (id == kHandoffRefreshCommand) {
    BuildHandoffList();
    return;
  }
  if (id >= kHandoffFirstCommand && id < kHandoffFirstCommand + static_cast<UINT>(HandoffWindows.GetCount())) {
    HandOff(id - kHandoffFirstCommand);
    return;
  }
  int command = -1;
  for (int c = 0; c < kMenuCommandCount && command < 0; ++c)
    if (item.IsSame(MenuItems[c])) command = c;
  if (command < 0) {
    if (RunPluginMenuCommand(item)) return;
    if (item.BelongsTo(SubMenus[kSubMenuSkin])) SelectSkin(item);
    else if (item.BelongsTo(SubMenus[kSubMenuHandoff])) OnHandoffMenuCommand.Invoke(item);
    return;
  }
  if (MenuCommands[command].IsBound()) {
    MenuCommands[command].Invoke(item);
    return;
  }
  switch (command) {
    case kMenuCalibration:
    case kMenuLogger:
    case kMenuWaterfallResolution:
    case kMenuShortcuts:
    case kMenuFilterLength:
      RunOptionDialog(static_cast<TK418MenuCommand>(command));
      break;
    case kMenuBuffering: RunAudioBufferingDialog(); break;
    case kMenuTuningStep: RunTuningStepDialog(); break;
    case kMenuAudioOutput: RunAudioOutputDialog(); break;
    case kMenuAMSRange: RunAMSRangeDialog(); break;
    case kMenuDisplayOffset: RunDisplayOffsetDialog(); break;
    case kMenuVSCSetup: RunVSCSetupDialog(); break;
    case kMenuMemorySearch: RunMemorySearchDialog(); break;
    case kMenuAbout:
      RunAboutBox();
      RevealServiceMenu();
      break;
    case kMenuWideView: ToggleWideView(); break;
    case kMenuShowMeasurements:
    case kMenuShowDataRates: {
      const bool rates = command == kMenuShowDataRates;
      if (Panel) Panel->ToggleScopeOverlay(rates);
      SetMenuChecked(static_cast<TK418MenuCommand>(command), !IsMenuChecked(static_cast<TK418MenuCommand>(command)));
      break;
    }
    case kMenuTimestamps:
      SetMenuChecked(kMenuTimestamps, !IsMenuChecked(kMenuTimestamps));
      data.WaterfallsTimeStamps = IsMenuChecked(kMenuTimestamps) ? 1 : 0;
      break;
    case kMenuUTC:
    case kMenuLocalTime:
    case kMenu12Hour:
    case kMenu24Hour:
      if (command == kMenuUTC || command == kMenuLocalTime) data.UTC = command == kMenuUTC ? 1 : 0;
      else data.Time12 = command == kMenu12Hour ? 1 : 0;
      SetMenuChecked(kMenuUTC, data.UTC != 0);
      SetMenuChecked(kMenuLocalTime, data.UTC == 0);
      SetMenuChecked(kMenu12Hour, data.Time12 != 0);
      SetMenuChecked(kMenu24Hour, data.Time12 == 0);
      InvalidateClock();
      break;
    case kMenuMemoryWindow: ShowMemoryWindow(); break;
    case kMenuRefreshHandoff: BuildHandoffList(); break;
    case kMenuScanner: ShowScannerWindow(); break;
    case kMenuNetworkServer: ShowServerWindow(); break;
    case kMenuConnectionLog: ToggleConnectionLog(); break;
    case kMenuLoadTasks: LoadSchedulerCommand(); break;
    case kMenuSaveTasks: SaveSchedulerAsCommand(); break;
    case kMenuTaskList: ShowTaskList(); break;
    case kMenuRecordingFolder: ChooseSchedulerDirectory(); break;
    case kMenuExternalReference: ToggleExternalReference(); break;
    case kMenuExit: PostMessageA(handle, WM_CLOSE, 0, 0); break;
    case kMenuHelp: RunHelp(); break;
    case kMenuRange32: SetRange50MHz(false); break;
    case kMenuRange50: SetRange50MHz(true); break;
    case kMenuFactoryDefaults: RestoreFactoryDefaults(); break;
    case kMenuConnect: ShowConnectDialog(); break;
    case kMenuSaveScheme: SaveSchemeCommand(); break;
    case kMenuUIColours: ShowColorsDialog(); break;
    case kMenuSaveMemories: SaveMemoriesCommand(); break;
    case kMenuLoadMemories: LoadMemoriesCommand(); break;
    case kMenuServerFolder: ChooseServerRecordingFolder(); break;
    case kMenuSaveWideSpectrum: SaveWideBandPicture(false); break;
    case kMenuSaveWideWaterfall: SaveWideBandPicture(true); break;
    case kMenuSaveDDCSpectrum:
    case kMenuSaveDDCWaterfall:
    case kMenuSaveDemodSpectrum:
    case kMenuSaveAudioSpectrum:
      if (Panel) Panel->SaveScopeImage(unsigned(command - kMenuSaveDDCSpectrum));
      break;
    case kMenuLoadScheme: LoadSchemeCommand(); break;
    default:
      // Bound by the windows and files that carry them out.
      break;
  }
}

// ---- Commands ----------------------------------------------------------------

void TK418window::RevealServiceMenu() {
  if (SubMenus[kSubMenuService].GetHandle() || !(GetModifierKeys() & 3)) return;
  TmyMenuItems bar = *static_cast<TmyMenuItems*>(MainMenu);
  TmyMenuItem holder = bar.InsertItem("&Service", 2, 0, nullptr);
  TmyMenuItems service = SubMenus[kSubMenuService] = holder.CreateSubMenu();
  MenuItems[kMenuSaveScheme] = service.InsertItem("&Save color scheme", -1, 0, nullptr);
  MenuItems[kMenuLoadScheme] = service.InsertItem("&Load color scheme", -1, 0, nullptr);
  MenuItems[kMenuUIColours] = service.InsertItem("&UI colors", -1, 0, nullptr);
  MainMenu->DrawMenuBar();
}

void TK418window::ToggleWideView() {
  if (!Panel) return;
  if (IsMenuChecked(kMenuWideView)) {
    SetMenuChecked(kMenuWideView, false);
    const int height = MainPanel->GetHeight() - 2 * MainPanel->GetBorderWidth() - HFArea->GetBoundsHeight() -
                       BottomBar->GetBoundsHeight();
    Panel->SetAlign(1);
    Panel->Resize(Panel->GetBoundsWidth(), height > 140 ? height : 140);
    HFArea->SetAlign(7);
    HFArea->SetVisible(true);
    Splitter->SetVisible(true);
    Panel->SetWideLayout(false);
  } else {
    SetMenuChecked(kMenuWideView, true);
    HFArea->SetAlign(0);
    HFArea->SetVisible(false);
    Splitter->SetVisible(false);
    Panel->SetWideLayout(true);
    Panel->SetAlign(7);
  }
  MainPanel->AlignChildren();
}

// The mark shows what the receiver answers after the request, not what was
// asked: a receiver without the input stays unchecked.
void TK418window::ToggleExternalReference() {
  if (!data.Device) return;
  uint32_t on = 0;
  if (!data.Device->GetExternalReference(&on)) on = 0;
  data.Device->SetExternalReference(on ? 0 : 1);
  uint32_t now = 0;
  if (!data.Device->GetExternalReference(&now)) now = 0;
  SetMenuChecked(kMenuExternalReference, now != 0);
}

bool OpenHelpFile(TK418windowData* data, HWND owner, const char* file) {
  if (!data->HelpModule) {
    // From the system folder only: a library of that name beside the
    // program or in the current folder is never taken.
    char folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    data->HelpModule = LoadHelpLibrary((TmyString(folder) + "\\hhctrl.ocx").GetText());
  }
  TK418HtmlHelpFn help = FindHtmlHelp(data->HelpModule);
  if (!data->HelpModule || !help) return false;
  if (!data->HelpInitialised) {
    DWORD cookie = 0;
    help(nullptr, nullptr, kHelpInitialize, reinterpret_cast<DWORD_PTR>(&cookie));
    data->HelpInitialised = 1;
  }
  return help(owner, file, kHelpDisplayToc, 0) != nullptr;
}

void TK418window::RunHelp() {
  const TmyString file = GetProgramFolder() + "\\Halvex.chm";
  if (!OpenHelpFile(&data, handle, file.GetText()) && data.HelpModule && FindHtmlHelp(data.HelpModule))
    ShowMessageBox(handle, TableText(115), "", MB_ICONEXCLAMATION | MB_TOPMOST);
}

void TK418window::RestoreFactoryDefaults() {
  if (Panel) {
    if (TK418Recorder* recorder = Panel->GetRecorder()) {
      if (recorder->IsPlaying()) recorder->StopPlayback();
      if (recorder->IsRecording()) recorder->StopRecording();
    }
    for (unsigned p = 0; p < data.RXCount; ++p)
      if (TK418virtDemod* demod = Panel->GetDemod(static_cast<int>(p)))
        if (TK418Recorder* recorder = demod->GetRecorder()) {
          recorder->StopPlayback();
          recorder->StopRecordingOnUIThread();
        }
  }
  // Every shared style block back to its default, each control with it.
  for (int i = 0; i < TmyStyleScheme::kCount; ++i) {
    TmyStyleRef* entry = gCurrentStyles.Get(i);
    if (TmyStyleRef* original = entry ? gDefaultStyles.Find(entry->GetName().GetText()) : nullptr)
      entry->AssignGroup(original, false);
  }
  if (data.ClientLinkConnected) {
    // Cleared like any other change of the offset: the band and the
    // channels stay where they are on the receiver's scale, the inversion
    // goes to the receiver and the cleared offset to the server.
    const uint64_t previous = data.DisplayOffset;
    data.DisplayOffset = 0;
    data.SignalInverted = 0;
    ApplyDisplayOffset(previous);
  }
  // No file: only the defaults now in memory go onto the controls.
  data.DisplayColors = TK418DisplayColors();
  LoadColorScheme("");
  LoadSettings(true, false);
  RFFilterButton->PerformClick();
  RunMenuCommand(kMenuRange32);
  SetVisible(true);
  SetForegroundWindow(handle);
  SetActiveWindow(handle);
}

void TK418window::SetDDCRefresh(uint32_t spectraPerSecond) {
  if (Panel) Panel->SetDDCRefresh(spectraPerSecond);
  else data.DDC1Refresh = spectraPerSecond;
}
