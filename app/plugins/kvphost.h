// TmyKVPserver, the plug-in host the main window owns: the program's host
// on top of TmyCustomKVPserver, with the receiver codes routed to a
// receiver component when one is set, and the radio description taken from
// it (or from the main window).
#pragma once

#include "kvpserver.h"

class TmyReceiver;

// The host identification text every plug-in's kvpPluginInit is given.
constexpr char kKvpHostIdentification[] = "Halvex HF receiver host 1";
static_assert(sizeof kKvpHostIdentification == 26, "25 characters and the terminator");

class TmyKVPserver : public TmyCustomKVPserver {
public:
  explicit TmyKVPserver(const TmyString& identification);
  ~TmyKVPserver() override;

  void SetRadioDescription(void* record) override;
  int32_t Query(int32_t code, int32_t size, void* buffer) override;
  int32_t HostCallback(KVPplugin* plugin, int32_t code, int32_t a, int32_t b, void* p) override;
  int32_t GetRadioDescription() override;

  // The broadcast the rest of the program uses (any thread).
  void Notify(uint32_t code, int32_t a, int32_t b, void* p);
  // Replacing or removing a receiver unloads every plug-in first.
  void SetReceiver(TmyReceiver* receiver);
  TmyReceiver* GetReceiver() const { return Receiver; }

private:
  TmyReceiver* Receiver = nullptr;
};
