// The plug-in hosts: every TmyCustomKVPserver is in the program-wide list
// from its construction to its destruction, where the plug-ins' host
// callback finds it. The list owns what is still in it at exit.
#pragma once

#include "mylist.h"
#include "myobject.h"

class TmyCustomKVPserver : public TmyObject {
public:
  TmyCustomKVPserver();
  ~TmyCustomKVPserver() override;
};

extern TmyTypeList<TmyCustomKVPserver> gPluginHosts;
