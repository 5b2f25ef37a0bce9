// The plug-in hosts: KVPplugin wraps one loaded plug-in module, and
// TmyCustomKVPserver loads, starts and stops them, broadcasts notifications
// to the running ones and answers the calls they make back. Every host is in
// the program-wide list gPluginHosts from its construction to its
// destruction, where the plug-ins' host callback finds it; the list owns
// what is still in it at exit.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "kvpcodes.h"
#include "mylist.h"
#include "mylocks.h"
#include "myevent.h"
#include "myobject.h"
#include "mystring.h"

class KVPplugin : public TmyObject {
public:
  // Loads the module by its full path (dependencies from its own folder and
  // the system's, never from the current folder or PATH) and looks up the
  // entry points; the library is freed again when a required one is
  // missing. A module that loads, has them all and accepts kvpPluginInit
  // has a name and flags; any other leaves Module null.
  KVPplugin(const TmyString& path, const TmyString& identification);
  ~KVPplugin() override;

  bool IsRunning() const { return Handle != kKvpNotHandled; }

  TmyString FilePath;
  TmyString Name;
  int32_t Flags = 0;
  int32_t Handle = kKvpNotHandled;  // kvpPluginStart's result while it runs
  uint32_t StartTick = 0;
  uint32_t Mask = 0;  // bit n suppresses notifications up to 0x3FFF with (code >> 8) & 31 == n
  HMODULE Module = nullptr;
  KvpPluginInitFn Init = nullptr;
  KvpPluginDoneFn Done = nullptr;
  KvpPluginStartFn Start = nullptr;
  KvpPluginNotifyFn NotifyEntry = nullptr;
};

class TmyCustomKVPserver : public TmyObject {
public:
  explicit TmyCustomKVPserver(const TmyString& identification = TmyString());
  // Unloads every plug-in, then leaves the host list.
  ~TmyCustomKVPserver() override;

  // Virtual operations, in this order.
  virtual void SetRadioDescription(void* record);
  virtual void DoOnCallback(int32_t code, int32_t a, int32_t b, void* p, int32_t* result);
  virtual void DoOnPluginStarted(const TmyString& name);
  virtual void DoOnPluginStopped(const TmyString& name);
  virtual void DoOnSharedValueChanged();
  virtual void DoOnWindowStateChanged();
  virtual void DoOnWindowVisibleChanged();
  virtual void DoOnCommand1402();
  virtual int32_t DoOnGetValue(int32_t code, int32_t a, void* p);
  virtual int32_t DoOnSetValue(int32_t code, int32_t b, void* p);
  virtual int32_t Query(int32_t code, int32_t size, void* buffer);
  // One call of a plug-in (null: the handle named none of the running
  // ones). Answers kKvpNotHandled off the host's GUI thread, for null and
  // for a plug-in that is not running.
  virtual int32_t HostCallback(KVPplugin* plugin, int32_t code, int32_t a, int32_t b, void* p);
  // An empty folder is HKLM "Software\KVP" "SearchPath" (32-bit view);
  // only an absolute folder loads anything.
  virtual void LoadPlugins(const TmyString& folder, const TmyString& extension);
  virtual int32_t StartPlugin(const TmyString& name);
  virtual bool StopPlugin(const TmyString& name);
  virtual int32_t GetRadioDescription();

  void UnloadPlugins();
  // One notification to every running plug-in under its mask (any thread;
  // the stream blocks come from the stream threads).
  void Broadcast(int32_t code, int32_t a, int32_t b, void* p);
  void NotifyPlugin(const TmyString& name, int32_t code, int32_t a, int32_t b, void* p);

  int GetPluginCount() const { return Loaded.GetCount(); }
  TmyString GetPluginName(int index) const;
  int32_t GetPluginFlags(const TmyString& name) const;
  TmyString GetPluginFileName(const TmyString& name) const;
  int32_t GetPluginHandle(const TmyString& name) const;
  uint32_t GetPluginStartTick(const TmyString& name) const;
  uint32_t GetPluginMask(const TmyString& name) const;
  int GetRunningCount() const { return Running.GetCount(); }
  KVPplugin* GetRunning(int index) const { return Running.Get(static_cast<unsigned>(index)); }

  void SetSharedValue(int32_t a);
  void SetWindowState(int32_t a);
  void SetWindowVisible(int32_t a);
  int32_t GetSharedValue() const { return SharedValue; }
  int32_t GetWindowState() const { return WindowState; }
  int32_t GetWindowVisible() const { return WindowVisible; }
  int32_t GetHostHandle() const { return HostHandle; }
  DWORD GetGUIThread() const { return GUIThread; }
  const TmyString& GetIdentification() const { return Identification; }

  // The running plug-in of that handle (0: the one being started), or null.
  KVPplugin* FindRunning(int32_t handle);
  // The loaded plug-in of that exact name, searched from the end.
  KVPplugin* FindLoaded(const TmyString& name) const;

  TmyEvent<void(TmyCustomKVPserver* sender, int32_t code, int32_t a, int32_t b, void* p, int32_t* result)>
      OnCallback;
  TmyEvent<void(TmyCustomKVPserver* sender, int32_t code, int32_t size, void* buffer, int32_t* result)> OnQuery;
  TmyEvent<void(TmyCustomKVPserver* sender, int32_t* result)> OnGetRadioDescription;
  TmyEvent<void(TmyCustomKVPserver* sender, const TmyString& path, int32_t* accept)> OnLoadPlugin;
  TmyEvent<void(TmyCustomKVPserver* sender, const TmyString& name)> OnPluginStarted;
  TmyEvent<void(TmyCustomKVPserver* sender, const TmyString& name)> OnPluginStopped;
  TmyEvent<void(TmyCustomKVPserver* sender)> OnSharedValueChanged;
  TmyEvent<void(TmyCustomKVPserver* sender)> OnWindowStateChanged;
  TmyEvent<void(TmyCustomKVPserver* sender)> OnWindowVisibleChanged;
  TmyEvent<void(TmyCustomKVPserver* sender, int32_t code, int32_t a, void* p, int32_t* result)> OnGetValue;
  TmyEvent<void(TmyCustomKVPserver* sender, int32_t code, int32_t b, void* p, int32_t* result)> OnSetValue;
  TmyEvent<void(TmyCustomKVPserver* sender, const TmyString& name)> OnStartRequest;
  TmyEvent<void(TmyCustomKVPserver* sender)> OnCommand1402;
  TmyEvent<void(TmyCustomKVPserver* sender, void* p)> OnRadioDescription;

protected:
  // The plug-in's name as a caller gives it: up to the first NUL of the
  // first size bytes, at most 64, trimmed.
  static TmyString NameFrom(const void* p, int32_t size);
  void Enumerate(int32_t size, char* buffer, int32_t* result);

  TmyTypeList<KVPplugin> Loaded;   // owns them, sorted by name
  TmyTypeList<KVPplugin> Running;  // start order; references only
  KVPplugin* Starting = nullptr;
  int32_t SharedValue = 0;
  int32_t WindowState = 0;
  int32_t WindowVisible = 1;
  TmyString Identification;
  int32_t HostHandle = 0;
  DWORD GUIThread = 0;
  // Guards Running against the stream threads' broadcasts, which copy it
  // and call the plug-ins outside the lock (a plug-in may call back, and a
  // command may wait for a stream thread). Taken last, held briefly.
  mutable TmyCriticalSection RunningLock;
  // Broadcasts in flight on other threads than the GUI thread: the unload
  // waits for them before it frees a library.
  std::atomic<int> StreamBroadcasts{0};
  // Set while no such broadcast is in flight (changed under RunningLock).
  HANDLE BroadcastsIdle = nullptr;
};

extern TmyTypeList<TmyCustomKVPserver> gPluginHosts;

// Whether a folder entry is loaded as a plug-in: a regular file (no folder,
// no reparse point) whose name ends in the extension, in any case.
bool IsPluginCandidate(const WIN32_FIND_DATAA& found, const TmyString& extension);

// The function every plug-in is given: asks each host in turn, in the
// list's order, until one handles the call.
int32_t __stdcall KvpHostCallbackEntry(int32_t pluginHandle, int32_t code, int32_t a, int32_t b, void* p);
