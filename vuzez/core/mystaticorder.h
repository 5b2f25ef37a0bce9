// The one order in which the program's static objects are built before
// WinMain runs (and, in reverse, destroyed at normal exit). Each definition
// names its place here with init_priority, whatever library it lives in:
//
//   TmyTimeCounter gTraceClock __attribute__((init_priority(kStaticTraceClock)));
#pragma once

enum TmyStaticOrder : int {
  kStaticDefaultStyles = 1010,       // the default colour scheme
  kStaticCurrentStyles = 1020,       // the current colour scheme, copies of the defaults
  kStaticTextTable = 1030,           // the text table, narrow then wide
  kStaticRecorders = 1040,           // the list of live recorders
  kStaticHostLink = 1050,            // the link to the multi-receiver host program
  kStaticTraceClock = 1060,          // the clock of the trace lines
  kStaticModalDisable = 1070,        // the modal-disable event (no destructor)
  kStaticModalWindows = 1080,        // the stack of modal windows
  kStaticComponentInvalidate = 1090, // the "ComponentInvalidate" lock
  kStaticEmptyWString = 1100,        // the string lists' shared empty strings
  kStaticEmptyString = 1110,
  kStaticApplication = 1120,         // gApplication
  kStaticPluginHosts = 1130,         // the list of plug-in hosts
};
