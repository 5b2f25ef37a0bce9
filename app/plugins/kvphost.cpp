// The program's plug-in host (see kvphost.h).
#include "kvphost.h"

#include "myreceiver.h"

// Passes plug-in queries and commands to one optional receiver, or to TmyCustomKVPserver when none
// is set or the code is not a receiver's. In the other direction, the receiver's OnNotify events
// reach the plug-ins through Notify and Broadcast. SetReceiver keeps the Receiver pointer and that
// binding in step.
TmyKVPserver::TmyKVPserver(const TmyString& identification) : TmyCustomKVPserver(identification) {
  RegisterTypeId(this, 0x56, "KVPserver");
  HostHandle = static_cast<int32_t>(reinterpret_cast<intptr_t>(this));
}

TmyKVPserver::~TmyKVPserver() {
  UnloadPlugins();
  // OnNotify is bound to this object, so the binding must be cleared before the object goes.
  if (Receiver) Receiver->OnNotify.Reset();
  Receiver = nullptr;
}

void TmyKVPserver::Notify(uint32_t code, int32_t a, int32_t b, void* p) {
  Broadcast(static_cast<int32_t>(code), a, b, p);
}

void TmyKVPserver::SetReceiver(TmyReceiver* receiver) {
  if (Receiver) {
    // Plug-ins unload while the old receiver is still set. Setting the same receiver again unloads
    // them too; setting a first one does not.
    UnloadPlugins();
    Receiver->OnNotify.Reset();
  }
  Receiver = receiver;
  if (Receiver) Receiver->OnNotify.Bind(&TmyKVPserver::Notify, this);
}

void TmyKVPserver::SetRadioDescription(void* record) {
  if (Receiver) Receiver->SetRadioDescription(record);
}

int32_t TmyKVPserver::GetRadioDescription() {
  if (Receiver) return static_cast<int32_t>(reinterpret_cast<intptr_t>(Receiver->GetRadioDescription()));
  return TmyCustomKVPserver::GetRadioDescription();
}

int32_t TmyKVPserver::Query(int32_t code, int32_t size, void* buffer) {
  // This preset lets a query that OnQuery leaves unanswered fall through to the routing below.
  int32_t result = kKvpNotHandled;
  OnQuery.Invoke(this, code, size, buffer, &result);
  if (result != kKvpNotHandled) return result;
  if ((code < kKvpReceiverFirst || code > 0x1001) && code != KVP_QUERY_POWER)
    return TmyCustomKVPserver::Query(code, size, buffer);
  return Receiver ? Receiver->DoQuery(code, size, buffer) : kKvpNotHandled;
}

int32_t TmyKVPserver::HostCallback(KVPplugin* plugin, int32_t code, int32_t a, int32_t b, void* p) {
  // A stream block may come from a plug-in's own thread; every other call
  // only from the GUI thread.
  if (GetCurrentThreadId() != GUIThread && code != KVP_CMD_STREAM_BLOCK) return kKvpNotHandled;
  if (!Receiver) return TmyCustomKVPserver::HostCallback(plugin, code, a, b, p);
  if (code == 0 || (code >= kKvpReceiverFirst && code <= kKvpReceiverLast)) {
    if (!plugin || !plugin->IsRunning()) return kKvpNotHandled;
    return Receiver->DoCommand(code, a, b, p);
  }
  return TmyCustomKVPserver::HostCallback(plugin, code, a, b, p);
}
