#include "kvpserver.h"

#include "mystaticorder.h"

// Destroyed last to first at exit, each host taken out before it is deleted.
TmyTypeList<TmyCustomKVPserver> gPluginHosts __attribute__((init_priority(kStaticPluginHosts)));

TmyCustomKVPserver::TmyCustomKVPserver() { gPluginHosts.Insert(this, static_cast<unsigned>(-1)); }

TmyCustomKVPserver::~TmyCustomKVPserver() {
  const int index = gPluginHosts.IndexOf(this);
  if (index >= 0) gPluginHosts.Extract(static_cast<unsigned>(index));
}
