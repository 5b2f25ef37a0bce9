// Start-up of the program: the globals it leaves for the rest of the
// program, the command line, the host check, library loading and the choice
// of the receiver. Everything that touches the system goes through one seam
// (TStartupSystem), so every path runs in a test without boxes or processes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "HalvexAPI.h"
#include "mystring.h"
#include "mystringlist.h"
#include "ruzodu.h"
#include "startupglobals.h"
#include "vmqwave.h"

class TmyControl;
class TmyPanel;
class TK418window;
class TStartupSystem;

// The names of the libraries the program loads at start.
constexpr const char* kExceptLibrary = "myExcept.dll";
constexpr const char* kWaveLibrary = "vmqwave.dll";
constexpr const char* kDspLibrary = "ruzodu.dll";
constexpr const char* kApiLibrary = "HalvexAPI.dll";
// Held by an instance while it picks its receiver.
constexpr const char* kEnumMutexName = "__VQ_Halvex_ENUM_MUTEX__";

// --- command line -------------------------------------------------------------
// What the start-up's own reader takes from the arguments.
struct TStartupOptions {
  bool noSplash = false;
  bool demo = false;
  char serial[9] = {};        // upper case, up to 8 characters; empty = none
  bool netServer = false;
  bool netClient = false;
  int32_t ddcSplitFileSize = 0;
  int32_t audioSplitFileSize = 0;
  bool hostHandleGiven = false;
  uint32_t hostHandle = 0;     // stored whether or not it names a window
  bool hosted = false;         // a non-zero handle that names a window
};

// Reads every argument of the list (the program path first) in lower case;
// the first row that matches an argument wins, unknown arguments are left
// to the other readers. The system tells whether a handle names a window
// (null: the real IsWindow).
void ReadStartupArguments(const TmyStringList& arguments, TStartupSystem* system, TStartupOptions* options);
// The arguments of a command-line text, split as the application splits its own.
void SplitCommandLine(const char* commandLine, TmyStringList* arguments);

// A decimal number > 0 that fills the whole text and fits 32 signed bits; 0
// for anything else (a unit letter, a sign, 0, too many digits).
int32_t ReadPositiveDecimal(const char* text);
// A hexadecimal number that fills the whole text and fits 32 bits; false
// for anything else.
bool ReadHexHandle(const char* text, uint32_t* value);

// The host program's executable names, compared with the parent process.
bool IsHostProgramName(const char* fileName);

// --- the seam -------------------------------------------------------------------
// Everything start-up asks of the system. The default members do the real
// thing; tests derive and script them.
class TStartupSystem {
public:
  virtual ~TStartupSystem() = default;

  // Libraries, searched for only in the program's folder and the system
  // folder, never in the working folder or on the PATH.
  virtual HMODULE LoadLibrary(const char* name);
  virtual FARPROC GetProcAddress(HMODULE module, const char* name);
  virtual void FreeLibrary(HMODULE module);
  // A failure box: no owner, topmost, through the framework's hook.
  virtual void ShowError(const char* text, const char* caption);
  virtual HANDLE CreateEnumMutex();
  virtual void WaitMutex(HANDLE mutex);
  virtual void ReleaseMutex(HANDLE mutex);
  virtual void CloseMutex(HANDLE mutex);
  virtual bool IsDebuggerPresent();
  virtual BOOL IsWindow(HWND window);
  // The full path of the parent process's program; false when the process
  // snapshot, the parent or its path cannot be had.
  virtual bool GetParentProcessPath(TmyString* path);
  virtual unsigned GetDebugFlags();
  virtual void SetCSMonitor(bool on, int timeoutMs);
  // The arguments, the program path first.
  virtual void GetArguments(TmyStringList* arguments);

  // The splash window (gSplashPanel).
  virtual void CreateSplash();
  virtual void RepaintSplash();
  virtual void HideSplash();
  virtual void DeleteSplash();

  // "No receiver": 0 "Try again", 1 "Run in demo mode", 2 "Cancel", -2 closed.
  virtual int AskNoReceiver();
  // "Choose receiver": the index of the chosen serial, -1 for Cancel, a
  // close or no selection.
  virtual int ChooseReceiver(const TmyStringList& serials);

  // The main window with the open device, and the message loop.
  virtual TK418window* CreateMainWindow(IHalvexDevice* device);
  virtual void RunMessageLoop();
};

// Runs start-up from the text table to the end of the message loop; the
// exit code (always 0).
int RunStartup(TStartupSystem* system);

// The host check: true when the parent process is the host program; then
// the host link's environment flag is set to the network modes.
bool IsHostParentProcess(TStartupSystem* system);

// The click handler of the "here" link of the "No receiver" box.
void ShowNoReceiverHelp(TmyControl* sender, int keys, int x, int y);
