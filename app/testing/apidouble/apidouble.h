// A scripted stand-in of the receiver library for the program's tests: the
// receivers it lists, their serial numbers, which of them fail to open and
// which objects cannot be made are set by the test, in-process or, for the
// DLL "HalvexAPI.dll" in a prepared folder, by the file "apidouble.txt"
// beside it. Each listed receiver is held by a named mutex while open, so
// two processes never open the same one, as with real receivers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "HalvexAPI.h"

struct TDoubleReceiver {
  std::string serial;     // up to 8 characters, blanks kept
  bool failOpen = false;  // listed, but every Open fails
  uint32_t channels = 3;
};

struct TDoubleScript {
  std::vector<TDoubleReceiver> receivers;
  bool noDevice = false;      // CreateInstance gives no device object
  bool noEnumerator = false;  // nor an enumerator
  bool noAux = false;         // nor EEPROM and compensation objects
  uint32_t demoChannels = 3;  // channels of the simulated receiver
  std::string mutexPrefix = "HalvexApiDouble";
  std::string logPath;        // every call appended as a line, when set
  int deviceState = -1;       // what GetDeviceState reports; -1: unsupported

  // Lines: "receiver <serial> [failopen] [channels=<n>]" (a serial in double
  // quotes keeps its blanks), "nodevice", "noenumerator", "noaux",
  // "demochannels <n>", "mutexprefix <text>", "log <path>".
  static TDoubleScript Parse(const std::string& text);
};

// The script the doubles follow from now on (copied).
void SetDoubleScript(const TDoubleScript& script);
// The calls made so far, one line each ("Open DEMO  ", "SetCallback",
// "SetPower 0", "Release 0" ...), and a fresh start.
std::vector<std::string> DoubleCalls();
void ClearDoubleCalls();
// How many double objects are alive.
int LiveDoubleObjects();

// CreateInstance of the double.
BOOL __stdcall DoubleCreateInstance(uint32_t id, void** object);
