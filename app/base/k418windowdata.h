// TK418windowData: the main window's state block, handed by plain pointer
// to the receiver panel, the channels, the network option, the scanner and
// the dialogs. It holds the receiver's objects, its description and DDC
// type tables, the channel bookkeeping, the user's folders and most of the
// settings; it lives exactly as long as the main window.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "HalvexAPI.h"
#include "k418displaycolors.h"
#include "k418netserver.h"
#include "k418schedulerevent.h"
#include "k418shortcuts.h"
#include "mydatetime.h"
#include "mylist.h"
#include "mystring.h"
#include "mystringlist.h"

class TK418window;
class TK418NetClientLink;
class TK418RMT_ClientDialog;
class TK418RecorderNetLink;
class TMemory;
class CK418SchedulerListDlg;
class TmyKVPserver;
struct KvpRadioDescription;

// One recorder kind's settings (DDC or audio); the registry names carry the
// prefix "DDC" or "Audio".
struct TK418RecorderSettings {
  TmyString FileName;
  int32_t RecAction = 0;     // 0 ask, 1 overwrite, 2 increment the name
  int32_t PreBuffer = 0;     // ms
  int32_t LoopPlayback = 0;
  int32_t StoreFreq = 0;
  int32_t SplitLarge = 0;
};

// A client connection profile in the order of its fourteen stored values:
// per stream kind (wide band, DDC, demodulator, audio) the start-up
// resolution index, the refresh index (1, 2, 5, 10, 20 lines a second) and
// whether it is wanted, then the audio sample-rate index and the item of
// that rate's bit-rate list (all ones, -1, for uncompressed audio).
struct TK418ClientProfile {
  static constexpr int kValueCount = 14;
  uint32_t RBW[4];
  uint32_t Speed[4];
  uint32_t Enable[4];
  uint32_t AudioSampleRate;
  uint32_t AudioCompression;
  // The value at a position of the stored order (0 to 13).
  uint32_t& Value(int position) {
    if (position < 4) return RBW[position];
    if (position < 8) return Speed[position - 4];
    if (position < 12) return Enable[position - 8];
    return position == 12 ? AudioSampleRate : AudioCompression;
  }
};
static_assert(sizeof(TK418ClientProfile) == 4 * TK418ClientProfile::kValueCount);
static_assert(offsetof(TK418ClientProfile, Speed) == 16 && offsetof(TK418ClientProfile, Enable) == 32 &&
              offsetof(TK418ClientProfile, AudioSampleRate) == 48 && offsetof(TK418ClientProfile, AudioCompression) == 52);

// The most channels the main window uses, whatever the receiver reports.
constexpr uint32_t kMaxChannels = 20;
constexpr int kChannelMapSize = 1024;
constexpr int kClientProfileCount = 6;

class TK418windowData {
public:
  // The owned objects in their order, the default shortcuts, a free channel
  // map; every other field is the main window's and the settings' to set.
  TK418windowData();
  // Owned objects in reverse order; saves and releases nothing.
  ~TK418windowData();
  TK418windowData(const TK418windowData&) = delete;
  TK418windowData& operator=(const TK418windowData&) = delete;

  // The network windows' logs: each line starts with the time of day (12 or
  // 24 hours by Time12, universal time marked " (UTC)" by UTC) and a blank;
  // server lines go to ServerLog, the client's to ClientLog.
  TmyString FormatLogTime() const;
  void AddNetworkLog(bool server, const TmyString& text);
  // The channel number of the receiver-wide network packets (wide-band and
  // DDC lines): the receiver's channel capacity, at most kMaxChannels.
  int NetReceiverWide() const {
    return int(DeviceInfo.ChannelCount < kMaxChannels ? DeviceInfo.ChannelCount : kMaxChannels);
  }

  // Receiver objects and receiver channels.
  IHalvexDevice* Device = nullptr;
  IHalvexEEPROM* EEPROM = nullptr;
  IHalvexSpectrumCompensation* SpectrumCompensation = nullptr;
  // Entry n: the panel's array position of the channel numbered n ("RX"
  // n + 1), -1 while the number is free. Changed under the panel's
  // channel-list lock, as is RXCount.
  int32_t ChannelMap[kChannelMapSize];
  uint32_t RXCount = 0;
  HMODULE HelpModule = nullptr;
  int32_t HelpInitialised = 0;

  // The memory database: made by the main window before anything that reads
  // it and deleted after everything else (the database sits above this
  // block's folder).
  TMemory* Memory = nullptr;

  // Owned objects.
  TK418RecorderSettings DDCRecording;
  TK418RecorderSettings AudioRecording;
  TK418DisplayColors DisplayColors;
  TmyString UserDataFolder;
  // How the start left "Memory.k4m" (usermemoryfile.h's kMemoryFile...),
  // which every save of it consults; whether the user was told that a kept
  // file refused a change; the fingerprint of what the start read.
  int MemoryFileKept = 0;
  bool MemoryKeptNoticeGiven = false;
  uint64_t MemoryPrintAtStart = 0;
  TmyString SettingsKey;
  TmyString SchedulerDirectory;
  TmyString DefsFolder;
  TmyDwordList DDCBandwidths;
  TmyDwordList DDCSampleRates;
  TmyDwordList DDCBitsPerSample;
  HalvexDeviceInfo DeviceInfo;
  struct {
    uint32_t LoggerRXflags = 0;
    uint32_t LoggerMinTime = 0;
    TmyString LoggerRecFile;
    // The signal log open for appending from the logger's Run to its Stop.
    HANDLE File = INVALID_HANDLE_VALUE;
  } Logger;
  TmyStringList ServerLog;
  TmyStringList ClientLog;
  TmyString RemoteAddress;
  TmyString ServerRecDir;
  TmyStringList ProfileHosts;
  TmyDwordList ProfilePorts;
  // The scheduler's tasks (owned) and its task list window while it is open.
  TK418SchedulerList Tasks;
  CK418SchedulerListDlg* TaskListWindow = nullptr;

  // Plain settings and state.
  uint32_t TextDB_SearchRange = 0;
  uint32_t MemorySearchRange = 0;
  uint32_t DemodTaps = 0;
  int32_t UTC = 0;
  int32_t Time12 = 0;
  uint32_t AudioMinBlocks = 0;
  uint32_t AudioMaxBlocks = 0;
  uint32_t ShortCuts[kShortCutCount];
  int32_t ShortCutsEnabled = 0;
  uint32_t VSC_SR_IF = 0;
  uint32_t VSC_SR_Audio = 0;
  uint32_t VSC_BuffSize = 0;
  uint32_t VSC_BuffCount = 0;
  int32_t AudioMixSwitch = 0;
  int32_t Range50MHz = 0;
  int32_t TabAnimation = 0;
  uint64_t DisplayOffset = 0;
  int32_t SignalInverted = 0;
  uint32_t AMSrangeTune = 0;
  uint32_t AMSrangeLock = 0;
  int32_t NB_ADC_Enable = 0;
  uint32_t NB_ADC_Threshold = 0;
  uint32_t ADCLevel = 0;
  bool ShowDBuV = false;
  float LevelCorrection[32] = {};
  // Two receiver-state bytes the DDC recorder stores with every block
  // (metadata items 4 and 5); nothing reads them back.
  uint8_t RecorderStateItems[2] = {};
  TmyDateTime CPUKernelTime{0};
  TmyDateTime CPUUserTime{0};
  TmyDateTime CPUWallTime{0};
  uint32_t CPULoad = 0;
  int32_t PlaybackDDCType = -1;
  uint32_t ProcessorCount = 0;
  uint32_t DDC1Refresh = 0;
  uint32_t ScannerState = 0;
  uint32_t ScannerFoundAction = 0;
  uint32_t ScannerResumeAction = 0;
  uint32_t ScannerDelayTime = 0;
  uint32_t DDCType = 0;
  uint32_t DDC2Type = 0;
  uint64_t DDCFrequency = 0;
  int32_t ActiveChannel = -1;
  uint32_t TuneStep0 = 0;
  uint32_t TuneStep1 = 0;
  uint32_t TuneStep2 = 0;
  TK418window* Window = nullptr;
  // The plug-in host and the radio description it hands out: the main
  // window makes both and frees them (the description once for the run,
  // refilled in place).
  TmyKVPserver* PluginHost = nullptr;
  KvpRadioDescription* RadioDescription = nullptr;
  // The network server (made and owned by the main window); null before it
  // and after it is gone.
  TK418NetServer* Server = nullptr;
  int32_t WaterfallsTimeStamps = 0;
  int32_t NetClientMode = 0;
  // 1 while this client operates the server's receiver, 0 as a listener.
  int32_t ClientIsMaster = 0;
  // The network client link (k418netclient.h; made and owned by the main
  // window); null before it and after it is gone.
  TK418NetClientLink* Client = nullptr;
  // The recorders' network link of this window (k418recorder.h; made and
  // owned by the main window beside the client link); null without one.
  TK418RecorderNetLink* RecorderLink = nullptr;
  int32_t NetworkLogDetails = 0;
  uint32_t ServerPort = 0;
  uint32_t ClientPort = 0;
  uint32_t RMT_AudioSRindex = 0;
  uint32_t RMT_Audio_kbps = 0;
  uint32_t RMT_AudioCompression = 0;
  uint32_t RMT_AutoDisconnect = 0;
  uint32_t RMT_AutoReconnect = 0;
  uint32_t MuteServer = 0;
  // Set by the network option while the server's window is open, and while
  // the client link is connected to a server; the channels read them.
  int32_t ServerWindowOpen = 0;
  int32_t ClientLinkConnected = 0;
  uint32_t HidePanel = 0;
  uint32_t MaxClientsCount = 0;
  // The connection set-up dialog while it is open (made and deleted by the
  // main window, which forgets it on its destroy event).
  TK418RMT_ClientDialog* ClientSetupDialog = nullptr;
  // "ClientLogX", "ClientLogY", "ClientLogW", "ClientLogH", "ClientConnectX",
  // "ClientConnectY", "ClientConnectW", "ClientConnectH".
  int32_t ClientWindowRects[8] = {};
  uint32_t ExtraClientAudioBuffer = 0;
  uint32_t ClientProfileIndex = 0;
  // All ones: no reference frequency.
  uint64_t HFLabelReference = ~0ull;
  uint64_t DDCLabelReference = ~0ull;
  uint64_t AudioLabelReference = ~0ull;
  TK418ClientProfile ClientProfiles[kClientProfileCount] = {};
};
