// The plug-in hosts (see kvpserver.h): loading, starting, stopping, the
// broadcast and the host callback.
#include "kvpserver.h"

#include <cstring>
#include <vector>

#include "mainclock.h"
#include "mycontrol.h"
#include "myfile.h"
#include "mynestedloop.h"
#include "myregistry.h"
#include "mystaticorder.h"

// Destroyed last to first at exit, each host taken out before it is deleted.
TmyTypeList<TmyCustomKVPserver> gPluginHosts __attribute__((init_priority(kStaticPluginHosts)));

namespace {

template <class Fn>
Fn Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A drive letter with its root, or a UNC name: the only paths a plug-in
// module is loaded from.
bool IsAbsoluteFolder(const TmyString& folder) {
  const char* s = folder.GetText();
  if (folder.GetLength() >= 3 && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && s[1] == ':' &&
      (s[2] == '\\' || s[2] == '/'))
    return true;
  return folder.GetLength() >= 3 && s[0] == '\\' && s[1] == '\\';
}

}  // namespace

bool IsPluginCandidate(const WIN32_FIND_DATAA& found, const TmyString& extension) {
  // Regular files only: a folder or a link named like a plug-in is not one.
  if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  const TmyString name(found.cFileName);
  const TmyString wanted = extension.ToLower();
  return name.GetLength() >= wanted.GetLength() &&
         name.SubString(name.GetLength() - wanted.GetLength(), wanted.GetLength()).ToLower() == wanted;
}

namespace {

std::wstring Wide(const TmyString& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.GetText(), static_cast<int>(text.GetLength()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.GetText(), static_cast<int>(text.GetLength()), &wide[0], n);
  return wide;
}

}  // namespace

KVPplugin::KVPplugin(const TmyString& path, const TmyString& identification) : FilePath(path) {
  RegisterTypeId(this, 0x54, "KVPplugin");
  // By full path, its dependencies from its own folder and the system's,
  // never from the current folder or PATH.
  Module = LoadLibraryExW(Wide(path).c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!Module) {
    TraceDebug(this, 0, "%s failed to load, err=%d", path.GetText(), static_cast<int>(GetLastError()));
    return;
  }
  Init = Entry<KvpPluginInitFn>(Module, "kvpPluginInit");
  Done = Entry<KvpPluginDoneFn>(Module, "kvpPluginDone");
  Start = Entry<KvpPluginStartFn>(Module, "kvpPluginStart");
  NotifyEntry = Entry<KvpPluginNotifyFn>(Module, "kvpPluginNotify");
  if (!Init || !Start || !NotifyEntry) {
    FreeLibrary(Module);
    Module = nullptr;
    return;
  }
  char name[kKvpNameSize] = {};
  TmyNestedLoop inPlugin;
  const int32_t flags = Init(kKvpInterfaceVersion, identification.GetText(), name, kKvpNameSize);
  if (flags == 0) {
    TraceDebug(this, 0, "%s kvpPluginInit returned zero", path.GetText());
    FreeLibrary(Module);
    Module = nullptr;
    return;
  }
  name[kKvpNameSize - 1] = 0;  // at most 63 characters, whatever the module wrote
  Flags = flags;
  Name = name;
}

KVPplugin::~KVPplugin() {
  if (Module) FreeLibrary(Module);
}

// ---------------------------------------------------------------------------

TmyCustomKVPserver::TmyCustomKVPserver(const TmyString& identification)
    : Identification(identification), RunningLock("KVP running") {
  RegisterTypeId(this, 0x55, "CustomKVPserver");
  HostHandle = static_cast<int32_t>(reinterpret_cast<intptr_t>(this));
  GUIThread = GetCurrentThreadId();
  BroadcastsIdle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  gPluginHosts.Insert(this, static_cast<unsigned>(-1));
}

TmyCustomKVPserver::~TmyCustomKVPserver() {
  UnloadPlugins();
  const int index = gPluginHosts.IndexOf(this);
  if (index >= 0) gPluginHosts.Extract(static_cast<unsigned>(index));
  CloseHandle(BroadcastsIdle);
}

void TmyCustomKVPserver::SetRadioDescription(void*) {}

void TmyCustomKVPserver::DoOnCallback(int32_t code, int32_t a, int32_t b, void* p, int32_t* result) {
  OnCallback.Invoke(this, code, a, b, p, result);
}

void TmyCustomKVPserver::DoOnPluginStarted(const TmyString& name) {
  KVPplugin* plugin = FindLoaded(name);
  Broadcast(KVP_NOTIFY_PLUGIN_STARTED, plugin ? plugin->Flags : 0, static_cast<int32_t>(name.GetLength()),
            name.GetText());
  OnPluginStarted.Invoke(this, name);
}

void TmyCustomKVPserver::DoOnPluginStopped(const TmyString& name) {
  KVPplugin* plugin = FindLoaded(name);
  Broadcast(KVP_NOTIFY_PLUGIN_STOPPED, plugin ? plugin->Flags : 0, static_cast<int32_t>(name.GetLength()),
            name.GetText());
  OnPluginStopped.Invoke(this, name);
}

void TmyCustomKVPserver::DoOnSharedValueChanged() { OnSharedValueChanged.Invoke(this); }
void TmyCustomKVPserver::DoOnWindowStateChanged() { OnWindowStateChanged.Invoke(this); }
void TmyCustomKVPserver::DoOnWindowVisibleChanged() { OnWindowVisibleChanged.Invoke(this); }
void TmyCustomKVPserver::DoOnCommand1402() { OnCommand1402.Invoke(this); }

int32_t TmyCustomKVPserver::DoOnGetValue(int32_t code, int32_t a, void* p) {
  int32_t result = kKvpNotHandled;
  OnGetValue.Invoke(this, code, a, p, &result);
  return result;
}

int32_t TmyCustomKVPserver::DoOnSetValue(int32_t code, int32_t b, void* p) {
  int32_t result = kKvpNotHandled;
  OnSetValue.Invoke(this, code, b, p, &result);
  return result;
}

int32_t TmyCustomKVPserver::Query(int32_t code, int32_t size, void* buffer) {
  int32_t result = kKvpNotHandled;
  switch (code) {
    case KVP_QUERY_SHARED_VALUE:
      return SharedValue;
    case 0x0200:
    case 0x0201:
    case 0x0202:
      OnQuery.Invoke(this, code, size, buffer, &result);
      return result;
    case KVP_QUERY_PLUGIN_RUNNING:
    case KVP_QUERY_PLUGIN_STOPPED: {
      KVPplugin* plugin = FindLoaded(NameFrom(buffer, size));
      if (!plugin) return kKvpNotHandled;
      const bool running = plugin->IsRunning();
      return (code == KVP_QUERY_PLUGIN_RUNNING) == running ? 1 : 0;
    }
    case KVP_QUERY_MINIMIZED:
      return WindowState;
    case KVP_QUERY_VISIBLE:
      return WindowVisible;
    case KVP_QUERY_RADIO_DESCRIPTION:
      return GetRadioDescription();
    default:
      return kKvpNotHandled;
  }
}

TmyString TmyCustomKVPserver::NameFrom(const void* p, int32_t size) {
  if (!p || size <= 0) return TmyString();
  const int32_t room = size < kKvpNameSize ? size : kKvpNameSize;
  const char* text = static_cast<const char*>(p);
  int32_t length = 0;
  while (length < room && text[length]) ++length;
  TmyString name(text, length);
  name.Trim();
  return name;
}

void TmyCustomKVPserver::Enumerate(int32_t size, char* buffer, int32_t* result) {
  *result = kKvpNotHandled;
  if (!buffer || Loaded.GetCount() == 0) return;
  const TmyString after = NameFrom(buffer, size);
  int index = 0;
  if (after.GetLength() != 0) {
    index = -1;
    for (int i = 0; i < Loaded.GetCount(); ++i)
      if (Loaded.Get(static_cast<unsigned>(i))->Name == after) index = i + 1;
    if (index < 0 || index >= Loaded.GetCount()) return;
  }
  KVPplugin* selected = Loaded.Get(static_cast<unsigned>(index));
  if (size >= 1) {
    // At most size - 1 characters and the terminator.
    const unsigned length = selected->Name.GetLength() < static_cast<unsigned>(size - 1)
                                ? selected->Name.GetLength()
                                : static_cast<unsigned>(size - 1);
    std::memcpy(buffer, selected->Name.GetText(), length);
    buffer[length] = 0;
  }
  *result = selected->Flags | (selected->IsRunning() ? kKvpFlagRunning : 0);
}

int32_t TmyCustomKVPserver::HostCallback(KVPplugin* plugin, int32_t code, int32_t a, int32_t b, void* p) {
  TraceDebug(this, 0, "KVP Callback %x %x started", static_cast<unsigned>(code), static_cast<unsigned>(a));
  if (GetCurrentThreadId() != GUIThread || !plugin || !plugin->IsRunning()) return kKvpNotHandled;
  int32_t result = kKvpNotHandled;
  DoOnCallback(code, a, b, p, &result);
  TraceDebug(this, 0, "KVP Callback %x processing", static_cast<unsigned>(code));
  switch (code) {
    case KVP_CB_COMMAND_1402:
      DoOnCommand1402();
      break;
    case KVP_CB_PLUGIN_ENDED: {
      const TmyString name = plugin->Name;
      RunningLock.Enter();
      plugin->Handle = kKvpNotHandled;
      const int index = Running.IndexOf(plugin);
      if (index >= 0) Running.Extract(static_cast<unsigned>(index));
      RunningLock.Leave();
      DoOnPluginStopped(name);
      result = 0;
      break;
    }
    case KVP_CB_SET_SHARED_VALUE:
      SharedValue = a;
      Broadcast(KVP_NOTIFY_SHARED_VALUE, a, 0, nullptr);
      DoOnSharedValueChanged();
      result = 0;
      break;
    case KVP_CB_QUERY:
      result = Query(a, b, p);
      break;
    case KVP_CB_SET_NOTIFY_MASK:
      plugin->Mask = static_cast<uint32_t>(a);
      result = 0;
      break;
    case KVP_CB_WINDOW_STATE:
      WindowState = a;
      DoOnWindowStateChanged();
      result = 0;
      break;
    case KVP_CB_WINDOW_VISIBLE:
      WindowVisible = a;
      DoOnWindowVisibleChanged();
      result = 0;
      break;
    case KVP_CB_RADIO_DESCRIPTION:
      SetRadioDescription(p);
      Broadcast(KVP_NOTIFY_RADIO_DESCRIPTION, 0, b, p);
      OnRadioDescription.Invoke(this, p);
      result = 0;
      break;
    case KVP_CB_ENUM_PLUGINS:
      Enumerate(b, static_cast<char*>(p), &result);
      break;
    case KVP_CB_START_PLUGIN: {
      const TmyString name = NameFrom(p, b);
      KVPplugin* target = FindLoaded(name);
      if (!target) result = kKvpNotHandled;
      else if (target->IsRunning()) result = 1;
      else if (KvpCategory(target->Flags) == 4 && (target->Flags & kKvpFlagStartByHost)) {
        OnStartRequest.Invoke(this, name);
        result = target->IsRunning() ? 0 : kKvpNotHandled;
      } else {
        // What became of the plug-in answers: a refused start is not
        // handled, a start that gave the handle 0 runs.
        StartPlugin(name);
        result = target->IsRunning() ? 0 : kKvpNotHandled;
      }
      break;
    }
    case KVP_CB_STOP_PLUGIN: {
      const TmyString name = NameFrom(p, b);
      KVPplugin* target = FindLoaded(name);
      if (!target) result = kKvpNotHandled;
      else if (!target->IsRunning()) result = 1;
      else result = StopPlugin(name) ? 0 : kKvpNotHandled;
      break;
    }
    default:
      if (code >= KVP_CB_GET_VALUE && code <= KVP_CB_GET_VALUE_LAST) {
        result = DoOnGetValue(code, a, p);
        if (result != kKvpNotHandled) {
          if (code == KVP_CB_GET_VALUE) Broadcast(KVP_NOTIFY_VALUE_GET, a, 0, nullptr);
          else if (code == KVP_CB_GET_VALUE + 1) Broadcast(KVP_NOTIFY_VALUE_GET_DATA, a, kKvpValueDataSize, p);
        }
      } else if (code == KVP_CB_SET_VALUE || code == KVP_CB_SET_VALUE_LAST) {
        result = DoOnSetValue(code, b, p);
        if (result != kKvpNotHandled && code == KVP_CB_SET_VALUE_LAST) Broadcast(KVP_NOTIFY_VALUE_SET, 0, b, p);
      }
      break;
  }
  TraceDebug(this, 0, "KVP Callback %x ended", static_cast<unsigned>(code));
  return result;
}

void TmyCustomKVPserver::LoadPlugins(const TmyString& folderGiven, const TmyString& extension) {
  TmyString folder = folderGiven;
  if (folder.GetLength() == 0) {
    TmyRegistry key(HKEY_LOCAL_MACHINE, KEY_READ);
    if (key.OpenKey("Software\\KVP", 0, KEY_READ)) folder = key.ReadString("SearchPath", "");
    folder.UpdateLength();
  }
  if (folder.GetLength() == 0 || !IsAbsoluteFolder(folder)) return;
  while (folder.GetLength() > 3 && folder.GetText()[folder.GetLength() - 1] == '\\') folder.DeleteLast(1);

  TmyList entries;
  ListFolderEntries(folder, &entries);
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  for (int i = 0; i < entries.GetCount(); ++i) {
    const WIN32_FIND_DATAA* found = static_cast<const WIN32_FIND_DATAA*>(entries.GetItem(static_cast<unsigned>(i)));
    if (!IsPluginCandidate(*found, extension)) continue;
    const TmyString name(found->cFileName);
    const TmyString path = (folder.GetText()[folder.GetLength() - 1] == '\\' ? folder : folder + "\\") + name;
    int32_t accept = 1;
    OnLoadPlugin.Invoke(this, path, &accept);
    if (accept == 0) {
      TraceDebug(this, 0, "KVP plugin file %s cancelled", path.GetText());
      continue;
    }
    KVPplugin* plugin = new KVPplugin(path, Identification);
    if (!plugin->Module) {
      delete plugin;
      continue;
    }
    KVPplugin* same = FindLoaded(plugin->Name);
    if (!same) {
      Loaded.Insert(plugin, static_cast<unsigned>(-1));
      TraceDebug(this, 0, "%s plugin loaded [%s]", plugin->Name.GetText(), path.GetText());
      continue;
    }
    if (same->Module != plugin->Module) {
      const TmyString text = TmyString("Two plugins named '") + plugin->Name + "' found !\nThe second one is ignored.";
      ShowMessageBox(nullptr, text.GetText(), "KVP server", MB_OK | MB_ICONWARNING | MB_TOPMOST);
    }
    delete plugin;
  }
  SetErrorMode(previousMode);
  for (int i = 0; i < entries.GetCount(); ++i)
    delete static_cast<WIN32_FIND_DATAA*>(entries.GetItem(static_cast<unsigned>(i)));

  // A stable exchange sort of neighbours, by byte order of the names.
  for (int end = Loaded.GetCount() - 1; end > 0; --end)
    for (int i = 0; i < end; ++i)
      if (std::strcmp(Loaded.Get(static_cast<unsigned>(i))->Name.GetText(),
                      Loaded.Get(static_cast<unsigned>(i + 1))->Name.GetText()) > 0)
        Loaded.Swap(static_cast<unsigned>(i), static_cast<unsigned>(i + 1));
}

int32_t TmyCustomKVPserver::StartPlugin(const TmyString& name) {
  KVPplugin* plugin = FindLoaded(name);
  if (!plugin) return 0;
  if (plugin->IsRunning()) return plugin->Flags | kKvpFlagRunning;
  plugin->Mask = 0;
  plugin->Handle = 0;
  Starting = plugin;
  int32_t handle;
  {
    // A plug-in may ask its user something in its start: a close that the
    // question's loop meets waits until the start has returned, so the
    // plug-in is in the running list, and is stopped, before its module is
    // freed.
    TmyNestedLoop inPlugin;
    handle = plugin->Start(HostHandle, GetRadioDescription(), &KvpHostCallbackEntry, &plugin->Mask);
  }
  Starting = nullptr;
  if (handle == -1 || handle == kKvpNotHandled) {
    plugin->Handle = kKvpNotHandled;
    return kKvpNotHandled;
  }
  plugin->Handle = handle;
  DoOnPluginStarted(plugin->Name);
  plugin->StartTick = MainTickCount();
  RunningLock.Enter();
  Running.Insert(plugin, static_cast<unsigned>(-1));
  RunningLock.Leave();
  return handle;
}

bool TmyCustomKVPserver::StopPlugin(const TmyString& name) {
  KVPplugin* plugin = FindLoaded(name);
  if (!plugin || !plugin->IsRunning()) return false;
  plugin->StartTick = 0;
  TmyNestedLoop inPlugin;
  plugin->NotifyEntry(HostHandle, KVP_NOTIFY_STOP, 0, 0, nullptr);
  return true;
}

int32_t TmyCustomKVPserver::GetRadioDescription() {
  int32_t result = 0;
  OnGetRadioDescription.Invoke(this, &result);
  return result;
}

void TmyCustomKVPserver::UnloadPlugins() {
  const bool asked = Running.GetCount() > 0;
  for (int i = Running.GetCount() - 1; i >= 0; --i) {
    KVPplugin* plugin = Running.Get(static_cast<unsigned>(i));
    if (plugin) StopPlugin(plugin->Name);
  }
  // The confirmations a plug-in posts itself arrive here; a quit request
  // met on the way stays for the message loop.
  MSG message;
  while (asked && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  RunningLock.Enter();
  while (Running.GetCount() > 0) Running.Extract(static_cast<unsigned>(Running.GetCount() - 1));
  RunningLock.Leave();
  // A stream thread may still be inside a plug-in it took before the list
  // was emptied; its library stays until that call returns. Messages sent
  // to this thread are answered meanwhile: the plug-in may be waiting in a
  // SendMessage to one of its windows here before it can return.
  while (StreamBroadcasts.load() > 0) {
    if (MsgWaitForMultipleObjects(1, &BroadcastsIdle, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
      MSG sent;
      PeekMessageA(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  while (Loaded.GetCount() > 0) Loaded.Delete(static_cast<unsigned>(Loaded.GetCount() - 1));
}

void TmyCustomKVPserver::Broadcast(int32_t code, int32_t a, int32_t b, void* p) {
  const bool stream = GetCurrentThreadId() != GUIThread;
  KVPplugin* fixed[16];
  std::vector<KVPplugin*> more;
  KVPplugin** targets = fixed;
  RunningLock.Enter();
  const int count = Running.GetCount();
  if (count > 16) {
    more.resize(static_cast<size_t>(count));
    targets = more.data();
  }
  for (int i = 0; i < count; ++i) targets[i] = Running.Get(static_cast<unsigned>(i));
  if (stream && StreamBroadcasts++ == 0) ResetEvent(BroadcastsIdle);
  RunningLock.Leave();
  TmyNestedLoop inPlugins;
  for (int i = 0; i < count; ++i) {
    KVPplugin* plugin = targets[i];
    if (plugin->Handle == kKvpNotHandled) continue;
    if (code <= kKvpLastMaskedCode && (plugin->Mask & (1u << ((code >> 8) & 31)))) continue;
    plugin->NotifyEntry(HostHandle, code, a, b, p);
  }
  if (stream) {
    RunningLock.Enter();
    if (--StreamBroadcasts == 0) SetEvent(BroadcastsIdle);
    RunningLock.Leave();
  }
}

void TmyCustomKVPserver::NotifyPlugin(const TmyString& name, int32_t code, int32_t a, int32_t b, void* p) {
  TmyNestedLoop inPlugin;
  if (KVPplugin* plugin = FindLoaded(name)) plugin->NotifyEntry(HostHandle, code, a, b, p);
}

KVPplugin* TmyCustomKVPserver::FindLoaded(const TmyString& name) const {
  for (int i = Loaded.GetCount() - 1; i >= 0; --i) {
    KVPplugin* plugin = Loaded.Get(static_cast<unsigned>(i));
    if (plugin->Name == name) return plugin;
  }
  return nullptr;
}

KVPplugin* TmyCustomKVPserver::FindRunning(int32_t handle) {
  if (handle == 0) return Starting;
  KVPplugin* found = nullptr;
  RunningLock.Enter();
  for (int i = 0; i < Running.GetCount() && !found; ++i)
    if (Running.Get(static_cast<unsigned>(i))->Handle == handle) found = Running.Get(static_cast<unsigned>(i));
  RunningLock.Leave();
  return found;
}

TmyString TmyCustomKVPserver::GetPluginName(int index) const {
  if (index < 0 || index >= Loaded.GetCount()) return TmyString();
  return Loaded.Get(static_cast<unsigned>(index))->Name;
}

int32_t TmyCustomKVPserver::GetPluginFlags(const TmyString& name) const {
  KVPplugin* plugin = FindLoaded(name);
  return plugin ? plugin->Flags : 0;
}

TmyString TmyCustomKVPserver::GetPluginFileName(const TmyString& name) const {
  KVPplugin* plugin = FindLoaded(name);
  return plugin ? plugin->FilePath : TmyString();
}

int32_t TmyCustomKVPserver::GetPluginHandle(const TmyString& name) const {
  KVPplugin* plugin = FindLoaded(name);
  return plugin ? plugin->Handle : kKvpNotHandled;
}

uint32_t TmyCustomKVPserver::GetPluginStartTick(const TmyString& name) const {
  KVPplugin* plugin = FindLoaded(name);
  return plugin ? plugin->StartTick : 0;
}

uint32_t TmyCustomKVPserver::GetPluginMask(const TmyString& name) const {
  KVPplugin* plugin = FindLoaded(name);
  return plugin ? plugin->Mask : 0;
}

void TmyCustomKVPserver::SetSharedValue(int32_t a) {
  SharedValue = a;
  Broadcast(KVP_NOTIFY_SHARED_VALUE, a, 0, nullptr);
  DoOnSharedValueChanged();
}

void TmyCustomKVPserver::SetWindowState(int32_t a) {
  WindowState = a;
  Broadcast(KVP_NOTIFY_WINDOW_STATE, a, 0, nullptr);
}

void TmyCustomKVPserver::SetWindowVisible(int32_t a) {
  WindowVisible = a;
  Broadcast(KVP_NOTIFY_WINDOW_VISIBLE, a, 0, nullptr);
}

int32_t __stdcall KvpHostCallbackEntry(int32_t pluginHandle, int32_t code, int32_t a, int32_t b, void* p) {
  int32_t result = kKvpNotHandled;
  for (int i = 0; i < gPluginHosts.GetCount() && result == kKvpNotHandled; ++i) {
    TmyCustomKVPserver* host = gPluginHosts.Get(static_cast<unsigned>(i));
    result = host->HostCallback(host->FindRunning(pluginHandle), code, a, b, p);
  }
  return result;
}
