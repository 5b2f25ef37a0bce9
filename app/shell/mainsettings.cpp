// Reading and writing the main window's registry values (see
// mainsettings.h); the window's LoadSettings and SaveSettings put them into
// the controls and the receiver.
#include "mainsettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "k418hostlink.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myregistry.h"
#include "myscope3d.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "startup.h"

namespace {

constexpr const char* kProgramRoot = "Software\\Quellant\\Halvex\\";
TmyString& RootOverride() {
  static TmyString root;
  return root;
}

constexpr int kServerListLimit = 100000;
constexpr uint32_t kDemodTapsLimit = 20000;
constexpr unsigned kLongestVariable = 2046;

// The client windows' position and size values, in the state block's order.
const char* const kWindowNames[8] = {"ClientLogX",     "ClientLogY",     "ClientLogW",     "ClientLogH",
                                     "ClientConnectX", "ClientConnectY", "ClientConnectW", "ClientConnectH"};

// Fields of a client profile in their stored order, with the four stream
// kinds' suffixes.
const char* const kStreamSuffix[4] = {"HF", "DDC", "Dem", "Audio"};

// Profiles 0 to 2 are fixed: RBW, speed and enable of the four streams,
// then audio sample rate and compression.
constexpr TK418ClientProfile kFixedProfiles[3] = {
    {{1, 0, 0, 0}, {2, 2, 2, 0}, {1, 1, 1, 1}, 0, 0},
    {{2, 3, 2, 2}, {3, 3, 3, 3}, {1, 1, 1, 1}, 3, 1},
    {{5, 5, 5, 5}, {4, 4, 4, 4}, {1, 1, 1, 1}, 3, 3},
};

TmyString Numbered(const char* name, int n) {
  TmyString s;
  s.Format("%s%d", name, n);
  return s;
}

uint32_t U(TmyRegistry& key, const char* name, uint32_t value) {
  return static_cast<uint32_t>(key.ReadInteger(name, static_cast<int>(value)));
}
int32_t I(TmyRegistry& key, const char* name, int32_t value) { return key.ReadInteger(name, value); }
void W(TmyRegistry& key, const char* name, uint32_t value) { key.WriteInteger(name, static_cast<int>(value)); }
void W(TmyRegistry& key, const char* name, int32_t value) { key.WriteInteger(name, value); }

// The six names of a recorder set: file, pre-buffer, action, loop
// playback, stored frequency, split.
constexpr const char* kDDCNames[6] = {"DDCFileName",     "DDCpreBuffer", "DDCrecAction",
                                      "DDCloopPlayback", "DDCstoreFreq", "DDCsplitLarge"};
constexpr const char* kAudioNames[6] = {"AudioFileName",     "AudioPreBuffer", "AudioRecAction",
                                        "AudioLoopPlayback", "AudioStoreFreq", "AudioSplitLarge"};

void ReadRecorder(TmyRegistry& key, const char* const (&names)[6], const TmyString& file,
                  TK418RecorderSettings& rec) {
  rec.FileName = key.ReadString(names[0], file);
  rec.PreBuffer = I(key, names[1], 0);
  rec.RecAction = I(key, names[2], 0);
  rec.LoopPlayback = I(key, names[3], 0);
  rec.StoreFreq = I(key, names[4], 0);
  rec.SplitLarge = I(key, names[5], 0);
}

void WriteRecorder(TmyRegistry& key, const char* const (&names)[6], const TK418RecorderSettings& rec) {
  key.WriteString(names[0], rec.FileName);
  W(key, names[1], rec.PreBuffer);
  W(key, names[2], rec.RecAction);
  W(key, names[3], rec.LoopPlayback);
  W(key, names[4], rec.StoreFreq);
  W(key, names[5], rec.SplitLarge);
}

// A profile field's stored name: the field, the stream kind, the number.
TmyString ProfileName(const char* field, int stream, int n) {
  TmyString s;
  s.Format("ClientProfile%s_%s%d", field, kStreamSuffix[stream], n);
  return s;
}

void ReadProfile(TmyRegistry& key, int n, TK418ClientProfile& p) {
  p.AudioSampleRate = U(key, Numbered("ClientProfileAudioSR", n).GetText(), 2);
  p.AudioCompression = U(key, Numbered("ClientProfileAudioCompression", n).GetText(), 1);
  for (int s = 0; s < 4; ++s) p.RBW[s] = U(key, ProfileName("RBW", s, n).GetText(), 3);
  for (int s = 0; s < 4; ++s) p.Speed[s] = U(key, ProfileName("Speed", s, n).GetText(), 3);
  for (int s = 0; s < 4; ++s) p.Enable[s] = U(key, ProfileName("Enable", s, n).GetText(), 1);
}

void WriteProfile(TmyRegistry& key, int n, const TK418ClientProfile& p) {
  W(key, Numbered("ClientProfileAudioSR", n).GetText(), p.AudioSampleRate);
  W(key, Numbered("ClientProfileAudioCompression", n).GetText(), p.AudioCompression);
  for (int s = 0; s < 4; ++s) W(key, ProfileName("RBW", s, n).GetText(), p.RBW[s]);
  for (int s = 0; s < 4; ++s) W(key, ProfileName("Speed", s, n).GetText(), p.Speed[s]);
  for (int s = 0; s < 4; ++s) W(key, ProfileName("Enable", s, n).GetText(), p.Enable[s]);
}

// Leading and trailing bytes up to 32 (blanks and control characters) cut.
TmyString TrimControl(const char* text) {
  const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
  while (*start && *start <= 32) ++start;
  size_t length = std::strlen(reinterpret_cast<const char*>(start));
  while (length > 0 && start[length - 1] <= 32) --length;
  return TmyString(reinterpret_cast<const char*>(start), static_cast<int>(length));
}

// The variable's text when it is set, not empty and not too long.
bool ReadVariable(const char* name, char (&buffer)[kLongestVariable + 2]) {
  DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return length > 0 && length <= kLongestVariable;
}

bool InsideRect(const RECT& r, LONG x, LONG y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// How far a rectangle lies from another: 0 when they overlap, else the sum
// of the gaps across and down.
LONG Distance(const RECT& a, const RECT& b) {
  const LONG across = a.right < b.left ? b.left - a.right : b.right < a.left ? a.left - b.right : 0;
  const LONG down = a.bottom < b.top ? b.top - a.bottom : b.bottom < a.top ? a.top - b.bottom : 0;
  return across + down;
}

LONG Overlap(const RECT& a, const RECT& b) {
  RECT both;
  if (!IntersectRect(&both, &a, &b)) return 0;
  return (both.right - both.left) * (both.bottom - both.top);
}

// One axis of the fit: the size held between the minimum and the room,
// the start moved inside the room (centred when the size is more than the
// room, or at the room's start when keepStart is set).
void FitSpan(LONG* start, LONG* size, LONG low, LONG high, LONG minimum, bool keepStart) {
  const LONG room = high - low;
  if (*size > room) *size = room;
  if (*size < minimum) *size = minimum;
  if (*size > room) {
    *start = keepStart ? low : low - (*size - room) / 2;
    return;
  }
  if (*start < low) *start = low;
  if (*start + *size > high) *start = high - *size;
}

// The work areas of every screen, in screen coordinates.
BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(monitor, &info)) reinterpret_cast<std::vector<RECT>*>(list)->push_back(info.rcWork);
  return TRUE;
}

}  // namespace

RECT FitWindowToScreens(const RECT& window, const RECT* workAreas, int count, SIZE minimum) {
  if (count <= 0) return window;
  auto onScreen = [&](LONG x, LONG y) {
    for (int i = 0; i < count; ++i)
      if (InsideRect(workAreas[i], x, y)) return true;
    return false;
  };
  if (onScreen(window.left, window.top) && onScreen(window.right, window.top) && onScreen(window.left, window.bottom) &&
      onScreen(window.right, window.bottom))
    return window;
  int nearest = 0;
  for (int i = 1; i < count; ++i) {
    const LONG overlap = Overlap(window, workAreas[i]), best = Overlap(window, workAreas[nearest]);
    if (overlap > best || (overlap == best && best == 0 &&
                           Distance(window, workAreas[i]) < Distance(window, workAreas[nearest])))
      nearest = i;
  }
  const RECT& area = workAreas[nearest];
  LONG left = window.left, top = window.top;
  LONG width = window.right - window.left, height = window.bottom - window.top;
  FitSpan(&left, &width, area.left, area.right, minimum.cx, false);
  FitSpan(&top, &height, area.top, area.bottom, minimum.cy, true);
  return {left, top, left + width, top + height};
}

TmyString GetSettingsRoot() {
  TmyString& root = RootOverride();
  return root.GetLength() ? root : TmyString(kProgramRoot);
}

void SetSettingsRoot(const char* root) { RootOverride() = root ? root : ""; }

TmyString SettingsKeyFor(const char* serialNumber) {
  char serial[9] = {};
  std::strncpy(serial, serialNumber, 8);
  return GetSettingsRoot() + serial;
}

void ReadSettingsValues(TmyRegistry& key, TK418windowData& data, TK418ViewSettings& view, SIZE fullScreen) {
  view.Left = I(key, "Left", (fullScreen.cx - 1024) / 2);
  view.Top = I(key, "Top", (fullScreen.cy - 600) / 2);
  view.Width = I(key, "Width", 1024);
  view.Height = I(key, "Height", 600);
  view.PlacementFlags = I(key, "PlacementFlags", 0);
  view.PlacementCmd = I(key, "PlacementCmd", 0);
  view.Skin = key.ReadString("Skin", "Blue-Default");
  view.RecHeight = I(key, "RecHeight", 300);

  if (key.ValueExists("ShortCuts")) {
    uint32_t table[kShortCutCount];
    unsigned type = 0;
    if (key.ReadBinary("ShortCuts", table, sizeof table, &type) == static_cast<int>(sizeof table))
      std::memcpy(data.ShortCuts, table, sizeof table);
  }
  data.ShortCutsEnabled = I(key, "ShortCutsEnabled", 1);

  uint64_t offset = 0;
  unsigned type = 0;
  if (key.ReadBinary("DisplayOffset", &offset, sizeof offset, &type) != static_cast<int>(sizeof offset)) offset = 0;
  data.DisplayOffset = offset;
  data.SignalInverted = I(key, "SignalInverted", 0);
  data.Range50MHz = I(key, "Range50MHz", 0);

  data.AudioMinBlocks = U(key, "AudioMinBlocks", 5);
  data.AudioMaxBlocks = U(key, "AudioMaxBlocks", 20);
  data.DDC1Refresh = U(key, "DDC1Refresh", 20);
  // Compared as unsigned, so a negative stored value counts as too large.
  data.VSC_SR_IF = std::clamp(U(key, "VSC_SR_IF", 32000), kVSCRateMin, kVSCRateMax);
  data.VSC_SR_Audio = std::clamp(U(key, "VSC_SR_Audio", 32000), kVSCRateMin, kVSCRateMax);
  data.VSC_BuffSize = std::clamp(U(key, "VSC_BuffSize", 200), kVSCBufferMsMin, kVSCBufferMsMax);
  data.VSC_BuffCount = std::clamp(U(key, "VSC_BuffCount", 10), kVSCBufferCountMin, kVSCBufferCountMax);

  view.HFminLevel = I(key, "HFminLevel", -110);
  view.Speed = I(key, "Speed", 5);
  view.HFRBWindex = I(key, "HFRBWindex", 4);
  view.Avg = I(key, "Avg", 0);
  view.Preamp = I(key, "Preamp", 0);
  view.Atten = I(key, "Atten", 0);
  view.AttenBtn = I(key, "AttenBtn", 0);
  view.AutoAtten = I(key, "AutoAtten", 0);
  view.Waterfall = I(key, "Waterfall", 0);

  data.ScannerFoundAction = U(key, "ScannerFoundAction", 0);
  data.ScannerResumeAction = U(key, "ScannerResumeAction", 1);
  data.ScannerDelayTime = U(key, "ScannerDelayTime", 5);
  data.SchedulerDirectory = key.ReadString("SchedulerDirectory", data.UserDataFolder);
  data.UTC = I(key, "UTC", 0);
  data.Time12 = I(key, "Time12", 0);
  view.Power = I(key, "Power", 1);

  double ppm = 0.0;
  view.HasPPM = key.ReadBinary("PPM", &ppm, sizeof ppm, &type) == static_cast<int>(sizeof ppm);
  view.PPM = view.HasPPM ? ppm : 0.0;

  view.PreSel = I(key, "PreSel", 0);
  view.PreSelAuto = I(key, "PreSelAuto", 1);
  view.PreSelLow = I(key, "PreSelLow", 0);
  view.PreSelHigh = I(key, "PreSelHigh", 4);

  data.Logger.LoggerRecFile = key.ReadString("LoggerRecFile", data.UserDataFolder + "logFile.csv");
  data.Logger.LoggerMinTime = U(key, "LoggerMinTime", 5000);
  data.Logger.LoggerRXflags = U(key, "LoggerRXflags", 0);
  data.WaterfallsTimeStamps = I(key, "WaterfallsTimeStamps", 0);
  data.TuneStep0 = U(key, "TuneStep0", 5000);
  data.TuneStep1 = U(key, "TuneStep1", 9000);
  data.TuneStep2 = U(key, "TuneStep2", 10000);

  data.ServerPort = U(key, "ServerPort", 2000);
  data.ClientPort = U(key, "ClientPort", 2000);
  data.MuteServer = U(key, "MuteServer", 0);
  data.HidePanel = U(key, "HidePanel", 0);
  data.MaxClientsCount = U(key, "MaxClientsCount", 100);
  data.RemoteAddress = key.ReadString("RemoteAddress", "");
  TmyString dir = key.ReadString("ServerRecDir", data.UserDataFolder);
  unsigned cut = dir.GetLength();
  while (cut > 0 && dir.GetText()[cut - 1] == '\\') --cut;
  data.ServerRecDir = cut == dir.GetLength() ? dir : dir.SubString(0, cut);

  static const int32_t kWindowDefaults[8] = {0, 0, 400, 200, 100, 100, 100, 100};
  for (int i = 0; i < 8; ++i) data.ClientWindowRects[i] = I(key, kWindowNames[i], kWindowDefaults[i]);

  for (int n = 0; n < 3; ++n) data.ClientProfiles[n] = kFixedProfiles[n];
  for (int n = 3; n < kClientProfileCount; ++n) ReadProfile(key, n, data.ClientProfiles[n]);
  data.ClientProfileIndex = U(key, "ClientProfileIndex", 0);
  data.ExtraClientAudioBuffer = U(key, "ExtraClientAudioBuffer", 2);

  data.ProfileHosts.Clear();
  data.ProfilePorts.Clear();
  for (int n = 0; n < kServerListLimit; ++n) {
    TmyString host = key.ReadString(Numbered("RMT_Host_", n), "");
    if (host.GetLength() == 0) break;
    uint32_t port = U(key, Numbered("RMT_Port_", n).GetText(), 0);
    if (port == 0) break;
    bool repeated = false;
    for (int i = 0; i < data.ProfileHosts.GetCount() && !repeated; ++i)
      repeated = *data.ProfileHosts.GetString(i) == host && data.ProfilePorts.GetValue(i) == port;
    if (repeated) continue;
    data.ProfileHosts.Add(host, -1);
    data.ProfilePorts.Insert(port, static_cast<unsigned>(-1));
  }

  data.RMT_AudioSRindex = U(key, "RMT_AudioSRindex", 3);
  data.RMT_AudioCompression = U(key, "RMT_AudioCompression", 1);
  data.RMT_Audio_kbps = U(key, "RMT_Audio_kbps", 2);
  data.RMT_AutoDisconnect = U(key, "RMT_AutoDisconnect", 0);
  data.RMT_AutoReconnect = U(key, "RMT_AutoReconnect", 1);
  view.ShowMeasurements = I(key, "ShowMeasurements", 0);
  view.ShowDataRates = I(key, "ShowDataRates", 0);
  data.AMSrangeTune = U(key, "AMSrangeTune", 3000);
  data.AMSrangeLock = U(key, "AMSrangeLock", 100);

  ReadRecorder(key, kDDCNames, data.UserDataFolder + "Rec.ddc", data.DDCRecording);
  ReadRecorder(key, kAudioNames, data.UserDataFolder + "Rec.wav", data.AudioRecording);

  data.TextDB_SearchRange = U(key, "TextDB_SearchRange", 1000);
  data.MemorySearchRange = U(key, "MemorySearchRange", 1000);
  data.DemodTaps = U(key, "DemodTaps", 200);
  if (data.DemodTaps > kDemodTapsLimit) data.DemodTaps = kDemodTapsLimit;
  view.ExtRef = I(key, "ExtRef", 0);

  view.Palette = key.ReadString("Palette", "Gray");
  view.PalGravityEnabled = I(key, "PalGravityEnabled", 0);
  view.PalGravity = I(key, "PalGravity", 127) & 0xFF;
  view.PalBottom = I(key, "PalBottom", 0) & 0xFF;
  view.PalTop = I(key, "PalTop", 255) & 0xFF;

  view.ScopeHeight = I(key, "ScopeHeight", 100);
  data.NB_ADC_Enable = I(key, "NB_ADC_Enable", 0);
  data.NB_ADC_Threshold = U(key, "NB_ADC_Threshold", 100);
  view.SpectSetPanel = I(key, "SpectSetPanel", 0);
  view.WatSetPanel = I(key, "WatSetPanel", 0);
  view.SimpleUI = I(key, "SimpleUI", 0);
}

void WriteSettingsValues(TmyRegistry& key, const TK418windowData& data, const TK418ViewSettings& view) {
  W(key, "Left", view.Left);
  W(key, "Top", view.Top);
  W(key, "Width", view.Width);
  W(key, "Height", view.Height);
  W(key, "PlacementFlags", view.PlacementFlags);
  W(key, "PlacementCmd", view.PlacementCmd);
  key.WriteBinary("ShortCuts", data.ShortCuts, sizeof data.ShortCuts, REG_BINARY);
  W(key, "ShortCutsEnabled", data.ShortCutsEnabled);
  W(key, "VSC_SR_IF", data.VSC_SR_IF);
  W(key, "VSC_SR_Audio", data.VSC_SR_Audio);
  W(key, "VSC_BuffSize", data.VSC_BuffSize);
  W(key, "VSC_BuffCount", data.VSC_BuffCount);
  key.WriteString("Skin", view.Skin);
  double ppm = view.PPM;
  key.WriteBinary("PPM", &ppm, sizeof ppm, REG_BINARY);
  W(key, "Waterfall", view.Waterfall);
  W(key, "ScannerFoundAction", data.ScannerFoundAction);
  W(key, "ScannerResumeAction", data.ScannerResumeAction);
  W(key, "ScannerDelayTime", data.ScannerDelayTime);
  uint64_t offset = data.DisplayOffset;
  key.WriteBinary("DisplayOffset", &offset, sizeof offset, REG_BINARY);
  W(key, "Range50MHz", data.Range50MHz);
  W(key, "AudioMinBlocks", data.AudioMinBlocks);
  W(key, "AudioMaxBlocks", data.AudioMaxBlocks);
  W(key, "DDC1Refresh", data.DDC1Refresh);
  W(key, "RecHeight", view.RecHeight);
  W(key, "HFRBWindex", view.HFRBWindex);
  W(key, "HFminLevel", view.HFminLevel);
  W(key, "Speed", view.Speed);
  W(key, "Avg", view.Avg);
  W(key, "Preamp", view.Preamp);
  W(key, "Atten", view.Atten);
  W(key, "AttenBtn", view.AttenBtn);
  W(key, "AutoAtten", view.AutoAtten);
  W(key, "Power", view.Power);
  W(key, "UTC", data.UTC);
  W(key, "Time12", data.Time12);

  W(key, "ExtRef", view.ExtRef);
  key.WriteString("SchedulerDirectory", data.SchedulerDirectory);
  W(key, "SimpleUI", view.SimpleUI);
  W(key, "ScopeHeight", view.ScopeHeight);
  W(key, "PreSel", view.PreSel);
  W(key, "PreSelAuto", view.PreSelAuto);
  W(key, "PreSelLow", view.PreSelLow);
  W(key, "PreSelHigh", view.PreSelHigh);
  key.WriteString("LoggerRecFile", data.Logger.LoggerRecFile);
  W(key, "LoggerMinTime", data.Logger.LoggerMinTime);
  W(key, "LoggerRXflags", data.Logger.LoggerRXflags);
  W(key, "WaterfallsTimeStamps", data.WaterfallsTimeStamps);
  W(key, "TuneStep0", data.TuneStep0);
  W(key, "TuneStep1", data.TuneStep1);
  W(key, "TuneStep2", data.TuneStep2);
  key.WriteString("ServerRecDir", data.ServerRecDir);
  W(key, "MuteServer", data.MuteServer);
  W(key, "HidePanel", data.HidePanel);
  W(key, "MaxClientsCount", data.MaxClientsCount);
  key.WriteString("RemoteAddress", data.RemoteAddress);
  W(key, "ServerPort", data.ServerPort);
  W(key, "ClientPort", data.ClientPort);

  for (int n = 0; n < data.ProfileHosts.GetCount(); ++n) {
    key.WriteString(Numbered("RMT_Host_", n), *data.ProfileHosts.GetString(n));
    W(key, Numbered("RMT_Port_", n).GetText(), data.ProfilePorts.GetValue(n));
  }

  W(key, "RMT_AudioSRindex", data.RMT_AudioSRindex);
  W(key, "RMT_AudioCompression", data.RMT_AudioCompression);
  W(key, "RMT_Audio_kbps", data.RMT_Audio_kbps);
  W(key, "RMT_AutoDisconnect", data.RMT_AutoDisconnect);
  W(key, "RMT_AutoReconnect", data.RMT_AutoReconnect);
  for (int i = 0; i < 8; ++i) W(key, kWindowNames[i], data.ClientWindowRects[i]);
  for (int n = 3; n < kClientProfileCount; ++n) WriteProfile(key, n, data.ClientProfiles[n]);
  W(key, "ClientProfileIndex", data.ClientProfileIndex);
  W(key, "ExtraClientAudioBuffer", data.ExtraClientAudioBuffer);
  W(key, "NB_ADC_Enable", data.NB_ADC_Enable);
  W(key, "NB_ADC_Threshold", data.NB_ADC_Threshold);
  W(key, "ShowMeasurements", view.ShowMeasurements);
  W(key, "ShowDataRates", view.ShowDataRates);
  W(key, "AMSrangeTune", data.AMSrangeTune);
  W(key, "AMSrangeLock", data.AMSrangeLock);
  W(key, "SignalInverted", data.SignalInverted);
  WriteRecorder(key, kDDCNames, data.DDCRecording);
  WriteRecorder(key, kAudioNames, data.AudioRecording);
  W(key, "TextDB_SearchRange", data.TextDB_SearchRange);
  W(key, "MemorySearchRange", data.MemorySearchRange);
  W(key, "DemodTaps", data.DemodTaps);
  key.WriteString("Palette", view.Palette);
  W(key, "PalBottom", view.PalBottom & 0xFF);
  W(key, "PalGravity", view.PalGravity & 0xFF);
  W(key, "PalTop", view.PalTop & 0xFF);
  W(key, "PalGravityEnabled", view.PalGravityEnabled & 0xFF);
  W(key, "SpectSetPanel", view.SpectSetPanel);
  W(key, "WatSetPanel", view.WatSetPanel);
}

uint32_t ParseOverridePort(const char* text) {
  if (!text || !*text) return 0;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (errno || end == text || *end) return 0;
  return value > 0 && value <= 65535 ? static_cast<uint32_t>(value) : 0;
}

void ApplyEnvironmentOverrides(TK418windowData& data, bool serverMode, bool clientMode) {
  char buffer[kLongestVariable + 2];
  if (serverMode && ReadVariable("RMT_SERVER_PORT", buffer)) {
    if (uint32_t port = ParseOverridePort(buffer)) data.ServerPort = port;
  }
  if (clientMode) {
    if (ReadVariable("RMT_REMOTE_HOST", buffer)) data.RemoteAddress = TrimControl(buffer);
    if (ReadVariable("RMT_REMOTE_PORT", buffer)) {
      if (uint32_t port = ParseOverridePort(buffer)) data.ClientPort = port;
    }
  }
}

// ---- The main window's load and save --------------------------------------

void TK418window::LoadSettings(bool restoreDefaults, bool keepPlacement) {
  // The host program owns the geometry of a hosted window.
  if (gHostLink.hosted) keepPlacement = true;
  data.NB_ADC_Enable = 0;
  data.NB_ADC_Threshold = 100;
  if (IsIconic(handle) || IsZoomed(handle)) ShowWindow(handle, SW_RESTORE);

  TmyRegistry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  data.SettingsKey = SettingsKeyFor(data.DeviceInfo.SerialNumber);
  // The panel's and the channels' subkeys go with it.
  if (restoreDefaults) registry.DeleteKey(data.SettingsKey);
  registry.OpenKey(data.SettingsKey, 1, KEY_ALL_ACCESS);

  SIZE fullScreen = {GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)};
  ReadSettingsValues(registry, data, View, fullScreen);

  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  placement.flags = static_cast<UINT>(View.PlacementFlags);
  placement.showCmd = static_cast<UINT>(View.PlacementCmd);
  placement.rcNormalPosition = {View.Left, View.Top, View.Left + View.Width, View.Top + View.Height};
  if (!keepPlacement) {
    // A placement stored on larger or other screens would leave the close
    // box and the controls at the right off these.
    placement.rcNormalPosition = FitPlacementToScreens(placement.rcNormalPosition);
    View.Left = placement.rcNormalPosition.left;
    View.Top = placement.rcNormalPosition.top;
    View.Width = placement.rcNormalPosition.right - placement.rcNormalPosition.left;
    View.Height = placement.rcNormalPosition.bottom - placement.rcNormalPosition.top;
  }
  if (!keepPlacement) SetWindowPos(handle, nullptr, 0, 0, View.Width, View.Height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  LoadColorScheme(data.DefsFolder + View.Skin + ".csc");
  // The panel's height above the splitter; the window's own resize rules
  // hold for a stored value as for a dragged one.
  if (Panel) Panel->Resize(Panel->GetBoundsWidth(), View.RecHeight > 0 ? View.RecHeight : 0);
  KeepPanelInRoom();

  if (data.Device) data.Device->SetInverted(data.SignalInverted ? 1 : 0);
  SetMenuChecked(kMenuDisplayOffset, data.SignalInverted != 0 || data.DisplayOffset != 0);
  // 0 leaves the range as it is.
  if (data.Range50MHz) RunMenuCommand(kMenuRange50);
  data.TabAnimation = 1;
  // Through the controls, so their handlers reach the receiver.
  SpectrumMinLevel->SetValue(View.HFminLevel);
  WaterfallSpeed->SetValue(View.Speed);
  SpectrumRBW->SetItemIndex(View.HFRBWindex);
  SpectrumAverage->Tmy_IntEdit::SetValue(View.Avg);
  PreampButton->SetDown(View.Preamp != 0, 0);
  // The edit keeps the value inside its range: a stored 0 shows 3 dB.
  AttenEdit->SetValue(View.Atten);
  AttenButton->SetDown(View.AttenBtn != 0, 0);
  AutoAttenButton->SetDown(View.AutoAtten != 0, 0);
  AttenButton->PerformClick();
  PreampButton->PerformClick();
  HFTabs->SetActiveTab(View.Waterfall ? 1 : 0, 0);
  SetMenuChecked(kMenuUTC, data.UTC != 0);
  SetMenuChecked(kMenuLocalTime, data.UTC == 0);
  SetMenuChecked(kMenu12Hour, data.Time12 != 0);
  SetMenuChecked(kMenu24Hour, data.Time12 == 0);
  PowerButton->SetDown(View.Power != 0, 0);
  PowerButton->PerformClick();
  if (View.HasPPM) {
    if (data.EEPROM) data.EEPROM->SetCalibration(View.PPM, 0);
    // The calibrated reference moves the DDC: applied again although the
    // frequency is the same.
    if (Panel) {
      const uint64_t centre = data.DDCFrequency;
      data.DDCFrequency = centre + 1;
      Panel->SetDDCFrequency(centre);
    }
  }
  RFFilterButton->SetDown(View.PreSel != 0, 0);
  PreselAutoButton->SetDown(View.PreSelAuto != 0, 0);
  PreselLow->SetItemIndex(View.PreSelLow);
  PreselHigh->SetItemIndex(View.PreSelHigh);
  if (RFFilterButton->IsDown()) RFFilterButton->PerformClick();
  // The toggles run through their commands when the stored state differs
  // from the mark.
  if ((data.WaterfallsTimeStamps != 0) != IsMenuChecked(kMenuTimestamps)) RunMenuCommand(kMenuTimestamps);
  if ((View.ShowMeasurements != 0) != IsMenuChecked(kMenuShowMeasurements)) RunMenuCommand(kMenuShowMeasurements);
  if ((View.ShowDataRates != 0) != IsMenuChecked(kMenuShowDataRates)) RunMenuCommand(kMenuShowDataRates);
  // The mark shows what the receiver reports after the request.
  if (View.ExtRef && data.Device) {
    data.Device->SetExternalReference(1);
    uint32_t on = 0;
    if (!data.Device->GetExternalReference(&on)) on = 0;
    SetMenuChecked(kMenuExternalReference, on != 0);
  }
  // The list holds only the stored name until it is opened, so item 0 is
  // that name also when the defaults are restored after an opening.
  Palette->Clear();
  Palette->AddItem(View.Palette);
  Palette->SetItemIndex(-1);
  Palette->SetItemIndex(0);
  HFWaterfall->SetColorMapping(static_cast<uint8_t>(View.PalTop), static_cast<uint8_t>(View.PalBottom),
                               static_cast<uint8_t>(View.PalGravity), static_cast<uint8_t>(View.PalGravityEnabled != 0));

  // The strips open or close as their buttons' clicks would have them.
  SpectrumStripButton->SetDown(View.SpectSetPanel != 0, 0);
  WaterfallStripButton->SetDown(View.WatSetPanel != 0, 0);
  OnSettingsStripButton(SpectrumStripButton);
  OnSettingsStripButton(WaterfallStripButton);

  // The receiver panel keeps its values below; the key exists from the
  // first start on.
  if (TmyRegistry* panel = registry.OpenSubKey("Panel1", 1, KEY_ALL_ACCESS)) {
    const int32_t enable = data.NB_ADC_Enable;
    const uint32_t threshold = data.NB_ADC_Threshold;
    if (Panel) Panel->LoadSettings(panel);
    delete panel;
    // Both stored values are made to differ, so the receiver gets both.
    data.NB_ADC_Enable = enable == 0 ? 1 : 0;
    data.NB_ADC_Threshold = threshold == 0 ? 1 : 0;
    if (Panel) Panel->SetADCNoiseBlanker(enable != 0, static_cast<int>(threshold));
  }
  if (View.SimpleUI && !IsMenuChecked(kMenuWideView)) {
    RunMenuCommand(kMenuWideView);
    HFArea->Resize(HFArea->GetBoundsWidth(), View.ScopeHeight);
  }
  registry.Close();
  if (!keepPlacement) SetWindowPlacement(handle, &placement);

  // Once per run, whether or not a variable is used.
  if (gHostLink.environmentFlag) {
    gHostLink.environmentFlag = false;
    ApplyEnvironmentOverrides(data, gNetServerMode, gNetClientMode);
  }
}

RECT TK418window::FitPlacementToScreens(const RECT& normal) {
  std::vector<RECT> areas;
  EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
  // A placement's normal rectangle counts from the primary screen's work
  // area, not from the screen's corner.
  POINT origin = {0, 0};
  MONITORINFO primary = {};
  primary.cbSize = sizeof primary;
  if (GetMonitorInfoA(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &primary)) {
    origin.x = primary.rcWork.left - primary.rcMonitor.left;
    origin.y = primary.rcWork.top - primary.rcMonitor.top;
  }
  MINMAXINFO limits = {};
  SendMessageA(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT screen = normal;
  OffsetRect(&screen, origin.x, origin.y);
  RECT fitted = FitWindowToScreens(screen, areas.data(), static_cast<int>(areas.size()),
                                   {limits.ptMinTrackSize.x, limits.ptMinTrackSize.y});
  OffsetRect(&fitted, -origin.x, -origin.y);
  return fitted;
}

void TK418window::SetMaximisedPlacement(MINMAXINFO* info) {
  // Only the sizing frame lies off the screen, as for any sizable window
  // with a caption. Left to the system, Wine also lifts a popup window that
  // has a menu by the menu's height, which takes the caption with its
  // close and restore boxes off the screen.
  MONITORINFO primary = {};
  primary.cbSize = sizeof primary;
  if (!GetMonitorInfoA(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary)) return;
  const RECT& work = primary.rcWork;
  const LONG frameX = GetSystemMetrics(SM_CXFRAME), frameY = GetSystemMetrics(SM_CYFRAME);
  info->ptMaxPosition = {work.left - primary.rcMonitor.left - frameX, work.top - primary.rcMonitor.top - frameY};
  info->ptMaxSize = {work.right - work.left + 2 * frameX, work.bottom - work.top + 2 * frameY};
}

void TK418window::TakePlacement() {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (handle && GetWindowPlacement(handle, &placement)) {
    const RECT& r = placement.rcNormalPosition;
    View.Left = r.left;
    View.Top = r.top;
    View.Width = r.right - r.left;
    View.Height = r.bottom - r.top;
    View.PlacementFlags = static_cast<int32_t>(placement.flags);
    View.PlacementCmd = static_cast<int32_t>(placement.showCmd);
  }
  if (Panel) View.RecHeight = Panel->GetBoundsHeight();
}

void TK418window::SaveSettings() {
  TmyRegistry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  // A window closed by the user is gone by now and left its placement at
  // WM_DESTROY; one deleted from code still has its handle.
  TakePlacement();
  registry.OpenKey(data.SettingsKey, 1, KEY_ALL_ACCESS);
  // The controls' current states.
  View.HFRBWindex = SpectrumRBW->GetItemIndex();
  View.HFminLevel = static_cast<int32_t>(SpectrumMinLevel->GetValue());
  View.Speed = static_cast<int32_t>(WaterfallSpeed->GetValue());
  View.Avg = static_cast<int32_t>(SpectrumAverage->Tmy_IntEdit::GetValue());
  View.Atten = static_cast<int32_t>(AttenEdit->GetValue());
  View.Preamp = PreampButton->IsDown();
  View.AttenBtn = AttenButton->IsDown();
  View.AutoAtten = AutoAttenButton->IsDown();
  View.Power = PowerButton->IsDown();
  View.PreSel = RFFilterButton->IsDown();
  View.PreSelAuto = PreselAutoButton->IsDown();
  View.PreSelLow = PreselLow->GetItemIndex();
  View.PreSelHigh = PreselHigh->GetItemIndex();
  View.Waterfall = HFTabs->GetActiveTab() == 1;
  View.Palette = Palette->GetText();
  if (HFArea) View.ScopeHeight = HFArea->GetBoundsHeight();
  View.SpectSetPanel = SpectrumStripButton->IsDown();
  View.WatSetPanel = WaterfallStripButton->IsDown();
  // The marks are the only record of these four.
  View.ExtRef = IsMenuChecked(kMenuExternalReference) ? 1 : 0;
  View.SimpleUI = IsMenuChecked(kMenuWideView) ? 1 : 0;
  View.ShowMeasurements = IsMenuChecked(kMenuShowMeasurements) ? 1 : 0;
  View.ShowDataRates = IsMenuChecked(kMenuShowDataRates) ? 1 : 0;
  // Without an EEPROM object, or when it cannot tell, 0.0 is stored.
  double ppm = 0.0;
  if (data.EEPROM && !data.EEPROM->GetCalibration(&ppm)) ppm = 0.0;
  View.PPM = ppm;
  // The checked "Select skin" entry names the scheme, else the last one
  // loaded does.
  const TmyString skin = GetCheckedSkin();
  if (skin.GetLength()) View.Skin = skin;
  WriteSettingsValues(registry, data, View);
  {
    TmyRegistry second(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    second.OpenKey(data.SettingsKey, 1, KEY_ALL_ACCESS);
    if (TmyRegistry* panel = second.OpenSubKey("Panel1", 1, KEY_ALL_ACCESS)) {
      if (Panel) Panel->SaveSettings(panel);
      delete panel;
    }
    second.Close();
  }
  registry.Close();
}
