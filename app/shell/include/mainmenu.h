// The main menu's vocabulary: the fixed items the main window recognises,
// the sub-menus it fills or searches later, the tool windows it keeps, and
// the seams its commands reach the world through (HTML Help, the dialogs'
// modal runs), so that tests answer them instead of a person.
#pragma once

#include <windows.h>

class TmyMsgBox;
class TK418windowData;

// One entry per fixed item of the tree, in dispatch order. Items of the
// plug-in, skin and hand-off sub-menus are recognised by their menu.
enum TK418MenuCommand : int {
  kMenuCalibration,
  kMenuRefreshHandoff,
  kMenuScanner,
  kMenuBuffering,
  kMenuConnectionLog,
  kMenuServerFolder,
  kMenuConnect,
  kMenuNetworkServer,
  kMenuWideView,
  kMenuLogger,
  kMenuWaterfallResolution,
  kMenuTuningStep,
  kMenuAudioOutput,
  kMenuShowMeasurements,
  kMenuShowDataRates,
  kMenuTimestamps,
  kMenuAMSRange,
  kMenuUTC,
  kMenuLocalTime,
  kMenu12Hour,
  kMenu24Hour,
  kMenuShortcuts,
  kMenuMemoryWindow,
  kMenuDisplayOffset,
  kMenuVSCSetup,
  kMenuMemorySearch,
  kMenuRecordingFolder,
  kMenuTaskList,
  kMenuExternalReference,
  kMenuExit,
  kMenuAbout,
  kMenuSaveScheme,
  kMenuLoadScheme,
  kMenuHelp,
  kMenuUIColours,
  kMenuRange32,
  kMenuRange50,
  kMenuFactoryDefaults,
  kMenuFilterLength,
  kMenuSaveMemories,
  kMenuLoadMemories,
  kMenuSaveTasks,
  kMenuLoadTasks,
  kMenuSaveWideSpectrum,
  kMenuSaveWideWaterfall,
  kMenuSaveDDCSpectrum,
  kMenuSaveDDCWaterfall,
  kMenuSaveDemodSpectrum,
  kMenuSaveAudioSpectrum,
  kMenuCommandCount
};

// Sub-menus the window keeps the handle of.
enum TK418SubMenu : int {
  kSubMenuOptions,
  kSubMenuService,
  kSubMenuHandoff,
  kSubMenuSkin,
  kSubMenuGeneral,
  kSubMenuSignalProcessing,
  kSubMenuTrunking,
  kSubMenuDecoders,
  kSubMenuDemodulators,
  kSubMenuCount
};

// The tool windows the menu opens once and forgets on their destroy event.
enum TK418ToolWindow : int {
  kToolNetworkServer,
  kToolMemory,
  kToolTaskList,
  kToolColours,
  kToolConnectionLog,
  kToolConnectionSetup,
  kToolScanner,
  kToolWindowCount
};

// The Help command's way to HTML Help: the library is loaded from the
// system folder and its "HtmlHelpA" called. Tests replace both.
using TK418HtmlHelpFn = HWND(WINAPI*)(HWND owner, const char* file, UINT command, DWORD_PTR data);
struct TK418HelpSeam {
  HMODULE (*loadLibrary)(const char* path) = nullptr;
  TK418HtmlHelpFn (*findHtmlHelp)(HMODULE module) = nullptr;
};
void SetHelpSeam(const TK418HelpSeam* seam);  // null: the system's
// "HtmlHelpA" of a loaded help library, through the seam; null when missing.
TK418HtmlHelpFn FindHtmlHelp(HMODULE module);
// Opens a help file's contents (a path, "::/topic.htm" allowed) through the
// library the state block keeps, loading and initialising it on the first
// use of the run; false when the library, its entry or the file is missing.
bool OpenHelpFile(TK418windowData* data, HWND owner, const char* file);

// The flags of the menu's file dialogs: saving never over a read-only file,
// opening only an existing one, neither changing the current folder nor
// offering "read only" (OFN_NOREADONLYRETURN or OFN_FILEMUSTEXIST, with
// OFN_NOCHANGEDIR and OFN_HIDEREADONLY); and of its folder dialogs, file
// system folders in the new style (BIF_RETURNONLYFSDIRS, BIF_NEWDIALOGSTYLE).
constexpr unsigned kFileSaveFlags = 0x800C;
constexpr unsigned kFileOpenFlags = 0x100C;
constexpr unsigned kFolderDialogFlags = 0x41;

// Every dialog the menu runs passes here once its modal loop runs (a
// thread timer of the loop), so a test sets its controls by messages and
// ends it with EndModal. Null: nothing is called.
using TK418DialogHook = void (*)(TmyMsgBox* dialog);
void SetDialogHook(TK418DialogHook hook);
// Lays the dialog out, centres it on its owner and runs it; 0 is " OK ".
int RunMenuDialog(TmyMsgBox* dialog);
