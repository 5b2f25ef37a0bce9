// The host-program link object (see k418hostlink.h).
#include "k418hostlink.h"

#include "mystaticorder.h"

// The init priority fixes when this object is built relative to static objects in other source
// files, an order the language otherwise leaves open.
TK418HostLink gHostLink __attribute__((init_priority(kStaticHostLink)));

TK418HostLink::TK418HostLink()
    : hosted(false),
      hostWindow(nullptr),
      environmentFlag(false),
      mainWindow(nullptr),
      windowsVisible(true),
      keepMainHidden(false),
      clientStart(false),
      lastTitle(""),
      muted(false) {}

TK418HostLink::~TK418HostLink() = default;
