// The main window's settings in the registry of the current user: one key
// per receiver below the settings root, the values that live in the state
// block and those that belong to the window's controls and menus, the
// environment overrides of a hosted network start.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mystring.h"

class TK418windowData;
class TmyRegistry;

// The path below HKEY_CURRENT_USER that the receivers' keys hang from, with
// its closing backslash. Tests point it at a key of their own.
TmyString GetSettingsRoot();
void SetSettingsRoot(const char* root);  // null or "": the program's own

// The settings key of a receiver: the root and the 8-character serial, its
// blanks kept ("DEMO  " keeps two).
TmyString SettingsKeyFor(const char* serialNumber);

// The values the main window's controls, menus and the receiver panel's
// place hold: what the last load read and the next save writes.
struct TK418ViewSettings {
  // Normal window rectangle and placement; see Load's defaults.
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 1024;
  int32_t Height = 600;
  int32_t PlacementFlags = 0;
  int32_t PlacementCmd = 0;
  TmyString Skin;
  int32_t RecHeight = 300;
  int32_t ScopeHeight = 100;
  int32_t SimpleUI = 0;
  int32_t Waterfall = 0;
  int32_t SpectSetPanel = 0;
  int32_t WatSetPanel = 0;
  TmyString Palette;
  int32_t PalTop = 255;
  int32_t PalBottom = 0;
  int32_t PalGravity = 127;
  int32_t PalGravityEnabled = 0;
  int32_t ShowMeasurements = 0;
  int32_t ShowDataRates = 0;
  int32_t HFminLevel = -110;
  int32_t HFRBWindex = 4;
  int32_t Avg = 0;
  int32_t Speed = 5;
  int32_t Power = 1;
  int32_t Atten = 0;
  int32_t AttenBtn = 0;
  int32_t AutoAtten = 0;
  int32_t Preamp = 0;
  int32_t PreSel = 0;
  int32_t PreSelAuto = 1;
  int32_t PreSelLow = 0;
  int32_t PreSelHigh = 4;
  int32_t ExtRef = 0;
  // The stored frequency calibration; absent (or not 8 bytes) leaves the
  // receiver's own.
  bool HasPPM = false;
  double PPM = 0.0;
};

// What the VSC set-up dialog lets the user choose: the two rates in Hz, the
// buffer length in ms (the dialog's 0.05 to 1.00 s) and the buffer count. A
// stored value outside them is brought into them, since the output is
// created from them at start.
constexpr uint32_t kVSCRateMin = 1000, kVSCRateMax = 96000;
constexpr uint32_t kVSCBufferMsMin = 50, kVSCBufferMsMax = 1000;
constexpr uint32_t kVSCBufferCountMin = 3, kVSCBufferCountMax = 100;

// Reads every value of the open settings key into the state block and the
// view record, with the defaults of a missing or mistyped value. Client
// profiles 0 to 2 get their fixed values; remembered servers are appended
// to the (cleared) lists, skipping repeated pairs. fullScreen is the
// full-screen client area that centres the default window.
void ReadSettingsValues(TmyRegistry& key, TK418windowData& data, TK418ViewSettings& view, SIZE fullScreen);

// A window's normal rectangle brought onto the screens: kept as it is when
// each corner lies on one of the work areas (a window may span screens),
// otherwise fitted to the nearest one (the work area it overlaps most, else
// the closest): made no larger than that area but never smaller than the
// minimum, and moved to lie on it. A window still wider than the area is
// centred on it, so its two side frames are what the screen loses; one
// still taller keeps its caption at the area's top. No work area: unchanged.
RECT FitWindowToScreens(const RECT& window, const RECT* workAreas, int count, SIZE minimum);

// Writes every value, in the order the load takes them, whether or not it
// changed; write results are not examined.
void WriteSettingsValues(TmyRegistry& key, const TK418windowData& data, const TK418ViewSettings& view);

// The network overrides of a hosted start: with server mode
// "RMT_SERVER_PORT" replaces ServerPort, with client mode "RMT_REMOTE_HOST"
// (trimmed of blanks and control bytes) replaces RemoteAddress and
// "RMT_REMOTE_PORT" ClientPort. A variable that is unset, empty, longer
// than 2046 characters or (for a port) not a whole decimal number from 1 to
// 65535 is ignored.
void ApplyEnvironmentOverrides(TK418windowData& data, bool serverMode, bool clientMode);

// A port text as the overrides take it: leading blanks and a sign allowed,
// the whole text a decimal number from 1 to 65535; 0 when it is not.
uint32_t ParseOverridePort(const char* text);
