// The application object gApplication: command line and debug switches, the
// log file, the class registry's lifetime, the window class "TmyComponent",
// the pool of x86-32 window-procedure entry thunks, and the message loops.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mylist.h"
#include "myobject.h"
#include "mystring.h"

class TmyComponent;
class TmyControl;
class TmyFile;
class TmyProfiler;
class TmyToolTip;
class TmyHoveringMonitor;
class TmyCriticalSectionsMonitor;

// Target of a thunk: a window or timer procedure whose first argument the
// thunk has replaced by its object pointer.
using TmyThunkTarget = LRESULT(CALLBACK*)(void* object, UINT message, WPARAM wParam, LPARAM lParam);

// Reads the next command-line token from `text` into *token and returns the
// position behind it. Blanks are codes 1 to 32; a pair of double quotes with
// nothing between is no argument; quoted parts join the token without their
// quotes; a token keeps its first 4095 characters and the rest is skipped.
const char* NextCommandLineToken(const char* text, TmyString* token);

// The target of freed thunks: writes "Message %x to non-existing control %x"
// to the debugger output and returns 0.
LRESULT CALLBACK OrphanThunkProc(void* object, UINT message, WPARAM wParam, LPARAM lParam);

// The shell's documents folder of the current user (created when missing),
// without a trailing backslash; empty when the query fails. Returns `path`.
TmyString& GetMyDocumentsPath(TmyString& path);

class TmyApplication : public TmyObject {
public:
  enum : unsigned {
    kThunkSize = 13,
    kThunkSlots = 5041,
    kThunkPoolBytes = 65536,
  };

  TmyApplication();
  ~TmyApplication() override;

  // Command line. Index 0: the program file's full path; n > 0: the n-th
  // token after the first, "" past the end.
  TmyString GetParam(unsigned index) const;
  unsigned GetParamCount() const;
  // The same over a given command-line text (index 0 is its first token).
  static TmyString GetParamOf(const char* commandLine, unsigned index);
  static unsigned GetParamCountOf(const char* commandLine);

  // Window-procedure entry thunks (13 bytes each, 5041 slots).
  void* AllocThunk(TmyThunkTarget target, void* object);
  void FreeThunk(void* thunk);
  // The object stored in a thunk of the pool; null (and a trace line) for an
  // address outside the pool or off the 13-byte grid.
  void* ControlByThunk(const void* thunk);
  const uint8_t* GetThunkPool() const { return thunkPool; }
  int GetHighestThunkSlot() const { return highestSlot; }

  // Message loops.
  int Run();
  // Dispatches what is waiting for the window (null: all windows of the
  // thread) and returns. A quit message ends it and is posted again, so the
  // loop that runs the program still sees it.
  void ProcessMessages(HWND window = nullptr);
  void Terminate() { quit = 1; }
  // Undoes Terminate, for a process that runs modal loops after its main
  // window is gone (the tests build one main window after another).
  void ClearTerminated() { quit = 0; }
  bool IsTerminated() const { return quit != 0; }
  MSG* GetMessageRecord() { return &message; }

  TmyComponent* GetMainWindow() const { return mainWindow; }
  void SetMainWindow(TmyComponent* window) { mainWindow = window; }
  TmyComponent* GetActiveComponent() const { return activeComponent; }
  void SetActiveComponent(TmyComponent* component) { activeComponent = component; }
  HCURSOR GetDefaultCursor() const { return defaultCursor; }
  HINSTANCE GetHInstance() const { return instance; }
  ATOM GetWindowClassAtom() const { return classAtom; }
  TmyFile* GetLogFile() const { return logFile; }
  TmyProfiler* GetProfiler() const { return profiler; }
  // The heartbeat: the tick count at which a message loop of the user-
  // interface thread last took a message. The critical-section monitor
  // reports a stall when it falls behind the tick count by its time-out.
  uint32_t GetHeartbeat() const { return heartbeat; }
  void Beat() { heartbeat = tickSource ? tickSource() : GetTickCount(); }
  // The clock of the heartbeat (null: the system tick count). Switching the
  // monitor on points it at the framework's time seam, which the monitor
  // reads as well.
  void SetTickSource(DWORD (*source)()) { tickSource = source; }

  // The window procedure behind the class "TmyComponent": the window
  // framework installs its initial procedure here before it creates its
  // first window (until then the class procedure is DefWindowProcA).
  void SetInitialWndProc(WNDPROC proc) { initialWndProc = proc; }
  WNDPROC GetInitialWndProc() const { return initialWndProc; }

  // Defined with their classes (tool tip, hover monitor, critical-section
  // monitor), which make the objects on first use and keep them below.
  TmyToolTip* GetToolTip();
  void TrackHover(TmyControl* control);
  void UntrackHover(TmyControl* control);
  void SetCSMonitor(bool on, int timeoutMs);
  TmyCriticalSectionsMonitor* GetCSMonitor() const;

  // Owned objects of other families (tool tip, hover monitor, critical-
  // section monitor). Their families make them and install them here; the
  // application deletes them in DeleteOwnedObjects.
  TmyObject* GetToolTipObject() const { return toolTip; }
  void SetToolTipObject(TmyObject* tip) { toolTip = tip; }
  TmyObject* GetHoverMonitorObject() const { return hoverMonitor; }
  void SetHoverMonitorObject(TmyObject* monitor) { hoverMonitor = monitor; }
  TmyObject* GetCSMonitorObject() const { return csMonitor; }
  void SetCSMonitorObject(TmyObject* monitor) { csMonitor = monitor; }

  // Clears the quit flag, stores the flags as the application's trace flags
  // and as gDebugFlags, and makes or deletes the profiler to match.
  void SetDebugFlags(unsigned flags);
  void DeleteOwnedObjects();

  // The path of the log file for a program file: <documents>\Quellant\<name
  // without extension>.log.
  static TmyString LogFilePathFor(TmyString programPath);
  // Writes the memory report of committed regions matching the mask to the
  // debugger output; returns the total size in bytes.
  static uint64_t ReportMemory(uint32_t mask);

private:
  static void WriteLogLine(void* context, const char* text, unsigned length);

  TmyProfiler* profiler;
  TmyObject* hoverMonitor;
  TmyObject* csMonitor;
  TmyFile* logFile;
  volatile uint32_t heartbeat;  // written by the loops, read by the monitor thread
  DWORD (*tickSource)();
  HCURSOR defaultCursor;
  ATOM classAtom;
  uint8_t* thunkPool;    // 65,536 bytes, readable, writable and executable
  // Slots 0..5040 exactly: a set of size 5041 would also offer slot 5041,
  // whose 13 bytes end past the 65,536-byte pool.
  TmySet usedSlots;
  int highestSlot;
  TmyComponent* mainWindow;
  TmyComponent* activeComponent;
  volatile LONG quit;
  HINSTANCE instance;
  TmyObject* toolTip;
  WNDPROC initialWndProc;
  MSG message;
};

extern TmyApplication gApplication;
