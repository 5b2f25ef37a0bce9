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
  bool failStartDDC1 = false;     // StartDDC1 fails
  bool compensationRamp = false;  // GetSpectrumCompensation gives a -3 to +3 dB ramp
  uint32_t ddc2Bandwidth = 20000;  // the DDC2 band a demodulator filter is cut to
  // Receivers with an external-reference input (device flag bit 0) keep
  // what they are set to; without it both calls fail.
  bool externalReference = false;

  // Lines: "receiver <serial> [failopen] [channels=<n>]" (a serial in double
  // quotes keeps its blanks), "nodevice", "noenumerator", "noaux",
  // "demochannels <n>", "mutexprefix <text>", "log <path>".
  static TDoubleScript Parse(const std::string& text);
};

// What the double keeps per demodulator channel, set by the channel
// operations (clamped as the receiver library clamps them) and read back by
// their get operations; a test may set the measured values and read the
// state directly.
struct TDoubleChannel {
  int32_t ddc2Frequency = 0;
  int32_t demodFrequency = 0;
  int32_t filterShift = 0;
  uint32_t mode = 1;
  uint32_t bandwidth = 10000;
  uint32_t filterLength = 0;
  uint32_t notchOn[2] = {};
  int32_t notchFrequency[2] = {};
  uint32_t notchBandwidth[2] = {1000, 1000};
  uint32_t noiseBlanker = 0;
  double noiseBlankerThreshold = 140;
  uint32_t agc = 1;
  double attack = 0.015, decay = 2.0, reference = -10.0;
  double maxGain = 150, gain = 0;
  uint32_t audioFilter = 0, audioLow = 10, audioHigh = 4000;
  double deEmphasis = 0, audioGain = 0;
  uint8_t volume = 20;
  int32_t params[8] = {};       // demodulator parameters 1 and 3 to 7
  uint32_t captureRange[2] = {};  // parameter 2
  bool ddc2Running = false;
  bool audioRunning = false;
  // Measured values the reads report.
  int32_t tuningOffset = 0;      // demodulator state 4
  double currentGain = 0, noiseBlankerExcess = 0;
  float peak = 0, rms = 0;
  uint8_t drmServiceFlags[4] = {};  // demodulator state 5's service flags
};
// The channel state of a double device; null for another device or a
// channel the receiver does not have.
TDoubleChannel* DoubleChannel(IHalvexDevice* device, uint32_t channel);

// Called at the start of every GetSignalLevel of a double device, on the
// calling thread (null: none): a test's stand-in for the receiver library's
// wait for the channel's processing lock.
using TDoubleLevelHook = void (*)(uint32_t channel);
void SetDoubleLevelHook(TDoubleLevelHook hook);

// The script the doubles follow from now on (copied).
void SetDoubleScript(const TDoubleScript& script);
// The calls made so far, one line each ("Open DEMO  ", "SetCallback",
// "SetPower 0", "Release 0" ...), and a fresh start.
std::vector<std::string> DoubleCalls();
void ClearDoubleCalls();
// How many double objects are alive.
int LiveDoubleObjects();
// The tables the spectrum-compensation objects were given, oldest first
// (an empty one for a removal), and a fresh start. Kept apart from the
// call lines, which many tests compare whole.
std::vector<std::vector<float>> DoubleCompensations();
void ClearDoubleCompensations();

// CreateInstance of the double.
BOOL __stdcall DoubleCreateInstance(uint32_t id, void** object);
