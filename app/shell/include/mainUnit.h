// TK418window, the program's one main window: it holds the state block,
// registers itself as the receiver's callback interface, builds the
// wide-band area and the front-end bar, and on destruction stops the
// streams and switches the receiver off.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "HalvexAPI.h"
#include "k418windowdata.h"
#include "mainmenu.h"
#include "mainsettings.h"
#include "mymenu.h"
#include "mycomponent.h"
#include "myevent.h"
#include "mylist.h"
#include "mylocks.h"
#include "ruzodu.h"

// The plug-in side's types.
class TmyCustomKVPserver;
class TmyMenuItem;

class Tmy_Btn2;
class Tmy_ComboBox;
class TK418RMT_Server;
class Tmy_FloatEdit;
class Tmy_IntEdit;
class Tmy_Label;
class Tmy_Panel;
class Tmy_Splitter;
class Tmy_Tab;
class TmyStringList;
struct TK418DeviceReads;
class Tmy_TabControl;
class TmyAveragingRing;
class TmyLogo;
class TmyBitmapBase;
class TmyScope;
class TmyScope3D;
class TmyScopeZoomed;
class TK418MarkerMenu;
class TK418Panel;
class TK418RMT_Client;
class TK418RMT_ClientDialog;
class TK418RMT_RecorderLink;
class TK418virtDemod;
class TMemoryWindow;
struct TK418HandoffRecord;
struct TK418TuneRequest;
class TScannerWindow;
struct TScannerItem;

// The receiver's two tuning ranges (the second with its 50 MHz extension),
// and the middle of the wide-band view, whose band is the whole extended range.
constexpr uint32_t kRange32 = 32000000;
constexpr uint32_t kRange50 = HALVEX_MAX_FREQUENCY;
constexpr uint32_t kRange50Centre = kRange50 / 2;

// The resolution bandwidths of the wide-band spectrum, one per transform
// size from 1024 to 65536 points: 100 MHz / size, rounded to two figures.
constexpr int kRBWCount = 7;
uint32_t RBWForTransformSize(uint32_t points);

// Pictures of the wide-band view are drawn into 32-bit bitmaps made here; a
// test replaces the maker to refuse some of them. It returns null when the
// bitmap cannot be had. Null restores the real one.
using TK418PictureAllocator = TmyBitmapBase* (*)(int width, int height);
void SetPictureAllocator(TK418PictureAllocator make);
// A bitmap from the maker in use; null when it cannot be had.
TmyBitmapBase* MakePicture(int width, int height);
// The wide-band and the DDC views' pictures, offered in the save dialog
// under the default name (the owner is the dialog's). A scope's picture is
// `width` wide and as high as the scope, halved while a bitmap of that
// width cannot be had (never below 2 pixels): false when none came. A
// waterfall never painted paints once off-screen first for its scales; a
// picture it cannot paint is reported with text 129 (false).
bool SaveScopePicture(TmyScopeZoomed* scope, int width, HWND owner, const char* name);
bool SaveWaterfallPicture(TmyScope3D* waterfall, HWND owner, const char* name);

class TK418window : public TmyComponent, public IHalvexDeviceCallback {
public:
  // The window with the opened receiver; WinMain keeps the device's own
  // reference and releases it after the window is gone.
  explicit TK418window(IHalvexDevice* device);
  ~TK418window() override;

  TK418windowData* GetData() { return &data; }
  bool IsDestroying() const { return Destroying; }

  // Settings of this receiver (mainsettings.cpp): read at the end of
  // construction and for the factory defaults (restoreDefaults deletes the
  // key tree first), written once by the destructor.
  void LoadSettings(bool restoreDefaults, bool keepPlacement);
  void SaveSettings();
  // The maximised place and size (WM_GETMINMAXINFO): the primary screen's
  // work area with the sizing frame outside it, the caption on the screen.
  void SetMaximisedPlacement(MINMAXINFO* info);
  TK418ViewSettings* GetViewSettings() { return &View; }

  // The children cover the whole client area: nothing is erased.
  int DoOnEraseBackground(HDC dc) override;
  // After the children are aligned: the receiver panel takes half the
  // window when the wide-band scope is squeezed under 10 pixels, and never
  // less than 140.
  void DoOnResize() override;

  // The controls, for the handlers and the tests.
  Tmy_Panel* GetMainPanel() const { return MainPanel; }
  TK418Panel* GetPanel() const { return Panel; }
  Tmy_Splitter* GetSplitter() const { return Splitter; }
  Tmy_Panel* GetHFArea() const { return HFArea; }
  Tmy_TabControl* GetHFTabs() const { return HFTabs; }
  Tmy_Panel* GetBottomBar() const { return BottomBar; }
  Tmy_Panel* GetSpectrumBar() const { return SpectrumBar; }
  Tmy_Panel* GetWaterfallBar() const { return WaterfallBar; }
  Tmy_Panel* GetSpectrumStrip() const { return SpectrumStrip; }
  Tmy_Panel* GetWaterfallStrip() const { return WaterfallStrip; }
  Tmy_Btn2* GetWaterfallButton() const { return WaterfallButton; }
  Tmy_Btn2* GetSpectrumButton() const { return SpectrumButton; }
  Tmy_Btn2* GetSpectrumStripButton() const { return SpectrumStripButton; }
  Tmy_Btn2* GetWaterfallStripButton() const { return WaterfallStripButton; }
  Tmy_Btn2* GetFreezeButton() const { return FreezeButton; }
  Tmy_Btn2* GetStripGlyphButton(int page, int index) const { return StripGlyphs[page][index]; }
  Tmy_Btn2* GetAttenButton() const { return AttenButton; }
  Tmy_Btn2* GetAutoAttenButton() const { return AutoAttenButton; }
  Tmy_Btn2* GetPreampButton() const { return PreampButton; }
  Tmy_Btn2* GetRFFilterButton() const { return RFFilterButton; }
  Tmy_Btn2* GetPreselAutoButton() const { return PreselAutoButton; }
  Tmy_Btn2* GetPowerButton() const { return PowerButton; }
  TmyLogo* GetLogo(int index) const { return Logos[index]; }
  TmyAveragingRing* GetIFAverage() const { return IFAverage; }
  TmyScopeZoomed* GetHFScope() const { return HFScope; }
  TmyScope3D* GetHFWaterfall() const { return HFWaterfall; }
  Tmy_ComboBox* GetSpectrumRBW() const { return SpectrumRBW; }
  Tmy_ComboBox* GetWaterfallRBW() const { return WaterfallRBW; }
  Tmy_ComboBox* GetPalette() const { return Palette; }
  Tmy_IntEdit* GetSpectrumMinLevel() const { return SpectrumMinLevel; }
  Tmy_FloatEdit* GetSpectrumAverage() const { return SpectrumAverage; }
  Tmy_IntEdit* GetWaterfallMinLevel() const { return WaterfallMinLevel; }
  Tmy_IntEdit* GetWaterfallSpeed() const { return WaterfallSpeed; }
  Tmy_IntEdit* GetAttenEdit() const { return AttenEdit; }
  Tmy_ComboBox* GetPreselLow() const { return PreselLow; }
  Tmy_ComboBox* GetPreselHigh() const { return PreselHigh; }

  // The wide-band path (maincallbacks.cpp). ProcessIFBlock runs on the
  // library's IF thread: one transform into the averaging ring under
  // "Main section", then the waterfall line and message 32 (posted) outside
  // it. SetupIFSpectrum re-sizes everything for the RBW list's index and
  // restarts the IF stream; sender is the list that changed, or null.
  void ProcessIFBlock(uint16_t peak, const int16_t* samples, uint32_t count, uint32_t samplingRate);
  void OnIFSpectrum(float* spectrum, uint32_t bins);
  // A network client's wide-band line from its server: byte + offset dB
  // per bin, taken as the next frame (the server corrected it already); a
  // count other than the transform's bin count is ignored.
  void AddRemoteIFSpectrum(const unsigned char* values, uint32_t count, int offset);
  void SetupIFSpectrum(TmyControl* sender);
  // SetupIFSpectrum without its last step, the band tuned again at its
  // frequency inside the new range; false when nothing was set up (the
  // waterfall's list hands over to the spectrum's, or no resolution).
  bool ResizeIFSpectrum(TmyControl* sender);
  // The GUI thread's half of message 32: the averaged trace, the automatic
  // attenuator and the processor load.
  void OnIFRedraw();
  void UpdateCPULoad();
  // The wide-band view (mainview.cpp): the palette list filled from the
  // Defs folder's ".pal" files and the chosen one given to the waterfall,
  // the page buttons and the freeze toggle.
  void OnPaletteListOpen(TmyControl* sender, TmyStringList* items);
  void OnPaletteChanged(TmyControl* sender);
  void OnPageButton(TmyControl* sender);
  void OnFreezeButton(TmyControl* sender);

  // ---- Wide-band view interaction (mainview.cpp, mainmarkers.cpp) ----
  // The mouse over either scope (flags: bit 0 left click, bit 1 right
  // click, 0 for a readout only): the frequency snapped to 100 Hz with Ctrl,
  // then to 1 kHz with Shift; a right click opens the marker menu, a left
  // click tunes, and the cursor readouts follow in every case.
  void OnScopeCursor(TmyControl* scope, int64_t frequency, uint32_t flags);
  // Marker word: index << 16 | part (1 lower edge, 2 whole, 3 upper edge).
  void OnMarkerDrag(TmyScope* scope, uint32_t marker, int64_t delta);
  void OnZoomToRange(TmyControl* scope, int64_t low, int64_t high);
  void OnZoomButton(TmyControl* sender);
  // The waterfall page's edit hands its value to the spectrum page's; that
  // one (or the attenuator edit) sets both scopes' level ranges.
  void OnMinLevelChanged(TmyControl* sender);
  void OnSaveImageButton(TmyControl* sender);
  // The spectrum scope's view changed: the last average drawn again.
  void RedrawIFSpectrum(TmyScopeZoomed* sender);
  // Message 32's cursor readouts and marker levels, after the trace.
  void RefreshReadouts();
  // The active channel to that frequency, the band moved as far as needed
  // (nothing without an active channel).
  virtual void TuneToFrequency(int64_t frequency);
  // The frequency of the strongest bin of the latest spectrum within a few
  // pixels' width of frequency on that scope.
  int64_t FindNearestPeak(TmyControl* scope, int64_t frequency);
  // The marker menu for a frequency from the labels and the reference, for
  // the caller to track (and delete); RunMarkerCommand carries out the
  // item chosen from it.
  TK418MarkerMenu* BuildMarkerMenu(int64_t frequency);
  void RunMarkerCommand(const TK418MarkerMenu& menu, uint16_t chosenId, TmyControl* scope);
  // The frequency labels, always the same on both scopes.
  void PlaceMarker(int64_t frequency);
  void RemoveMarker(unsigned slot);
  void ClearMarkers();
  void SetMarkerReference(unsigned slot);
  void CancelMarkerReference();

  // Timers (maintimers.cpp): 1 supervises the receiver every 500 ms, 10
  // watches the host program, 11 re-applies a frame change, 12 traces the
  // temperature.
  void DoOnTimer(int timerId) override;
  void SuperviseDevice();
  // The averaging edit's tenths of a second set the ring's average count
  // (two frames a tenth); the speed edit sets the spectrum up again.
  void OnAverageChanged(TmyControl* sender);
  void OnSpeedChanged(TmyControl* sender);
  // The power button's click: the receiver on with its spectrum, or off.
  void OnPower(TmyControl* sender);
  uint32_t GetShownBinCount() const { return IFShownBins; }
  uint32_t GetIFSpectrumCount() const { return IFSpectrumCount; }
  const float* GetIFSpectrum() const { return IFSpectrum; }
  IRuzOduFFT* GetIFTransform() const { return IFTransform; }
  TK418RMT_Server* GetNetServer() const { return NetServer; }

  // Window procedure and user messages (mainmessages.cpp). 2024 is a
  // recorder's request, 2025 the batch of queued plug-in notifications,
  // 2026 a remote update beginning (wparam 1) or ending (0); user message 32
  // redraws the wide-band spectrum and 40 refreshes the title and mode.
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override;
  // Every plug-in notification of the window passes here; the plug-in host
  // takes them from OnPluginNotify. Stream threads raise notices while the
  // GUI thread may bind it again, hence the shared event.
  void NotifyPlugins(uint32_t code, int32_t a, int32_t b, void* p);
  TmySharedEvent<void(uint32_t code, int32_t a, int32_t b, void* p)> OnPluginNotify;
  // Any thread: sets bit `bit` of the pending word; the caller that found
  // the word empty posts message 2025.
  void QueueNotification(int bit);
  void BeginRemoteUpdate();
  void EndRemoteUpdate();
  int GetRemoteUpdateCount() const { return RemoteUpdateCount; }
  // The network client link (data.Client points to it).
  TK418RMT_Client* GetNetClient() const { return NetClient; }
  // A recorder's timer thread: message 2024 sent with a 2000 ms limit, then
  // without waiting.
  BOOL CallOnUIThread(WPARAM wParam, LPARAM lParam);
  // Raised around the network client's own modal operations; WM_CLOSE
  // waits while it is not 0.
  void SetBusyCount(int count) { BusyCount = count; }
  // Lowers the count by one; at 0 with a close deferred meanwhile, posts
  // WM_CLOSE again and says true.
  bool LowerBusyCount();
  int GetBusyCount() const { return BusyCount; }
  bool IsClosing() const { return Closing; }
  void RefreshTitle();
  // The clock at the right end of the menu bar, in window coordinates.
  void InvalidateClock();
  void DrawClock(HDC dc);
  TmyString FormatDateTime(int64_t time);

  // IHalvexDeviceCallback. The streams start only with the settings load;
  // until their handlers are bound a block is dropped.
  void Halvex_IFCallback(IHalvexDevice* device, const int16_t* buffer, uint32_t count, uint16_t maxADCAmplitude,
                         uint32_t ADCSamplingRate) override;
  void Halvex_DDC1StreamCallback(IHalvexDevice* device, const void* buffer, uint32_t count,
                                 uint32_t bitsPerSample) override;
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice* device, void* buffer, uint32_t count,
                                         uint32_t bitsPerSample) override;
  void Halvex_DDC2StreamCallback(IHalvexDevice* device, uint32_t channel, const float* buffer,
                                 uint32_t count) override;
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice* device, uint32_t channel, const float* buffer,
                                             uint32_t count, float peak, float rms) override;
  void Halvex_AudioStreamCallback(IHalvexDevice* device, uint32_t channel, uint32_t type, const float* buffer,
                                  uint32_t count) override;
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice* device, uint32_t channel, float* buffer,
                                          uint32_t count) override;

  // ---- Front end, power, keys and host state (mainfrontend.cpp) ----------
  // The attenuator: its two buttons, the edit's change (a value that is not
  // a multiple of 3 dB is brought down to one), the host report.
  void OnAttenuatorButton(TmyControl* sender);
  void ApplyAttenuator(TmyControl* sender);
  void ReportAttenuationToHost();
  void ClearAutoAttenuator();
  void SetAttenuator(int dB);  // 0 releases "Atten"
  void SetAttenuation(int dB);
  int64_t GetAttenuation();
  // "RF filter", the preselector "Auto" and "Preamp".
  void OnFrontEndButton(TmyControl* sender);
  // The bandwidth of the state block's DDC type; 0 for a type the receiver
  // did not list.
  uint32_t DDCBandwidth() const;
  // The receiver panel calls this with the frequency it shows.
  void UpdatePreampAvailability(TmyControl* sender, uint64_t frequency);
  // The preselector lists; re-entered through the selections it makes.
  void OnPreselectorList(TmyControl* sender);
  // The DDC band's markers from the state block's DDC frequency and type,
  // and with the preselector "Auto" the lists that cover that band.
  void UpdateDDCBandMarkers(TmyControl* sender);
  void SetPreselectorRange(int low, int high);
  void GetPreselectorRange(int* low, int* high);
  void SetRange50MHz(bool on);
  void ApplyDisplayOffset(uint64_t previous);
  void SetHFRBWIndex(int index);
  int GetHFRBWIndex();
  // Bit 0 power, 2 preselector "Auto", 3 "RF filter", 5 "Preamp",
  // 6 attenuator "Auto", 7 "Atten".
  unsigned GetFrontEndFlags();
  void SetFrontEndFlags(unsigned flags);
  // The front-end state for the network peers; the network option sends it.
  void SendFrontEndToPeers();
  // The filter length and AMS ranges every channel shares.
  void SendDemodCommonToPeers();
  // Keys forwarded from the children: the short-cut table.
  void DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) override;
  // A wheel turn no control took steps the receiver panel's tuning.
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  void RunShortCut(int index);
  // ---- Memories (mainmemory.cpp) ---------------------------------------------
  // "Memory.k4m" in the user data folder: read at construction, written at
  // destruction (not over a file that the start could not read while the
  // database stayed empty).
  void LoadMemories();
  void SaveMemories();
  // The box of a save of "Memory.k4m" that did not reach the file: text 609
  // and the file.
  TmyString MemorySaveFailedText() const;
  // The CSV form of the whole database, and memories added from one.
  void ExportMemoryCSV(const TmyString& fileName);
  void ImportMemoryCSV(const TmyString& fileName);
  // What "Save Memories" and "Load Memories" do with the chosen file: the
  // CSV form for the extension "csv" in any case, else the memory file;
  // after a load or import an open memory window shows the database anew.
  // An empty name does nothing. False when the file could not be written,
  // or the memory file was refused (the database then stays as it was).
  bool SaveMemoriesTo(const TmyString& fileName);
  bool LoadMemoriesFrom(const TmyString& fileName);
  // The File and Networking menus' commands (mainfiles.cpp): the memory
  // file's dialogs with their failure messages, the server's recordings
  // folder, and the wide-band spectrum's (false) or waterfall's picture
  // as their save buttons make it.
  void SaveMemoriesCommand();
  void LoadMemoriesCommand();
  void ChooseServerRecordingFolder();
  void SaveWideBandPicture(bool waterfall);
  // True while the power button is down.
  bool IsPowerOn();
  // "Show user memory" (also message 33): the one memory manager window,
  // made when there is none, shown, restored and brought to the front.
  void ShowMemoryWindow();
  TMemoryWindow* GetMemoryWindow() const { return MemoryWindow; }
  // The "Scanner" command: the one scanner window, made when there is none,
  // else shown and brought to the top.
  void ShowScannerWindow();
  TScannerWindow* GetScannerWindow() const { return ScannerWindow; }
  // A network scan list, found signal and scan step for the scanner.
  void ReceiveScanList(int count, const TScannerItem* items, int direction, unsigned flags);
  // A client's scanner hands its list to the server in chunks.
  void SendScanListToServer(const TScannerItem* items, int count, int direction, unsigned flags);
  // A serving scanner's clients get the active channel's squelch as it tunes
  // and its results at once on a hit.
  void SendScannerSquelch();
  void SendScannerResults();
  // The scanner's state for the peers: a client's to its server, a
  // server's (a found signal) to every client.
  void SendScanStateToPeers(uint32_t state, int index);
  void ReceiveScanSignal(int index);
  void ReceiveScanStep(int index);
  // ---- Network windows (app/net) --------------------------------------------
  // "Start network server": the server window, active at once, run modally
  // over the main window and deleted when it closes.
  void ShowServerWindow();
  // "Show connection log" / "Hide connection log": the one log window made,
  // or deleted; OpenConnectionLog only makes it when there is none.
  void ToggleConnectionLog();
  void OpenConnectionLog();
  // ---- The connection set-up dialog (app/net) -------------------------------
  // "Connect to remote server": the one dialog, made when there is none,
  // shown and brought to the top; "Restore factory defaults" is grayed
  // while it exists.
  void ShowConnectDialog();
  TK418RMT_ClientDialog* GetConnectDialog() const { return data.ClientSetupDialog; }
  // The panel's DDC type changed: the band's markers and the dialog's
  // resolution lists follow.
  void OnDDCTypeChanged(TmyControl* sender);
  // A resolution list of the panel changed: the open dialog's lists show it.
  void RefreshConnectDialogResolutions();
  // ---- The host program and sibling receiver programs (mainhostlink.cpp) --
  void ShowHostedWindows(bool visible);
  // The sibling receiver programs' windows into HandoffWindows, and into
  // the "Hand-off receiver" sub-menu once the menu has given it: "Refresh
  // list", then a separator and one item per sibling (position p stands for
  // sibling p - 2).
  void BuildHandoffList();
  const TmyList& GetHandoffWindows() const { return HandoffWindows; }
  void SetHandoffMenu(HMENU menu) { HandoffMenu = menu; }
  // The item text of a sibling's caption; empty for a caption of 18
  // characters or fewer, which gets no item.
  static TmyString HandoffItemText(const TmyString& caption);
  // The active channel's tuning into a record, and the record to sibling
  // `index` of the list (dropped after 1000 ms without an answer).
  void FillHandoff(TK418HandoffRecord* record);
  void HandOff(unsigned index);
  // A sibling's record on the active channel: mode (an unlisted code keeps
  // it), bandwidth, frequency, gain, squelch and, unless kept, the AGC.
  void ApplyHandoff(const TK418HandoffRecord* record);
  // The host program's messages 1025, 1027, 1036 and 1043: true when the
  // message is one of them (its result is 0); ignored unless hosted.
  bool HandleHostMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // "Network client" on a client that is not connected, else the
  // receiver's serial number.
  void SendTitleToHost();
  // Another program's tune request (WM_COPYDATA 4, or 7 with `retry`):
  // 1 applied, 0 refused or failed. Refused while the network server
  // window is open, while the scanner runs, on a network client that is not
  // connected and on any connected client that is not in control; the
  // power is switched on first. With retry, up to five attempts with every
  // playback and recording stopped between.
  int OnTuneRequest(const TK418TuneRequest* request, bool retry);
  bool ServerWindowIsOpen() const;
  // A client connection (from the command line or the menu) is up.
  bool ClientLinkIsUp() const;

  // Scanner glue and the state reported to the host program.
  void ReportStateToHost();
  int GetScannerState();
  void OnScannerStateChanged();
  void ResetScannerState();
  // The settings strips' buttons; timer 2 slides the strips.
  void OnSettingsStripButton(TmyControl* sender);
  bool IsSpectrumStripOpen() const { return SpectrumStripOpen; }
  bool IsWaterfallStripOpen() const { return WaterfallStripOpen; }
  // The preselector tables by list entry: nominal values order the lists,
  // edges go to the receiver.
  static constexpr int kPreselCount = 5;
  static const uint32_t kPreselLowNominal[kPreselCount];
  static const uint32_t kPreselLowEdge[kPreselCount];
  static const uint32_t kPreselHighNominal[kPreselCount];
  static const uint32_t kPreselHighEdge[kPreselCount];
  // ---- end of the front-end block ------------------------------------------

  // ---- Scheduler (app/scheduler) --------------------------------------------
  // Appends a scheduler file's valid tasks (a chosen file's program tasks
  // asked about), writes every task (text 91 when that fails, the old file
  // kept), timer 1's tick and the engine for one task.
  void LoadScheduler(TmyString path, bool chosenFile = false);
  void SaveScheduler(TmyString path);
  // The end's save of "Scheduler.k4s"; a file kept since the start is left
  // as it is, with a word when the tasks changed meanwhile.
  void SaveSchedulerAtEnd();
  void SchedulerTick();
  void ProcessSchedulerTask(TK418SchedulerEvent* task, uint32_t todayStart, uint32_t secondsOfDay,
                            uint32_t weekdayBit);
  // The menu's commands: "Load scheduler", "Save scheduler as", "Show task
  // list" and "Recording directory"; and the task list's closing.
  void LoadSchedulerCommand();
  void SaveSchedulerAsCommand();
  void ShowTaskList();
  void ChooseSchedulerDirectory();
  void DestroyTaskList();
  void ForgetTaskList(TmyControl* sender);

  // ---- Colour schemes (mainschemes.cpp) --------------------------------------
  // A ".csc" file: 1 when it could be opened (a short file loads what it
  // holds), 0 otherwise; either way the display colours go onto the
  // controls again, the scheme's name (the file name without its folder and
  // extension) is kept and its "Select skin" entry checked. Saving takes the
  // display colours from the controls first; 0 when the file cannot be
  // created or a write falls short.
  int LoadColorScheme(const TmyString& path);
  int SaveColorScheme(const TmyString& path);
  // The display colours onto the scopes, waterfalls, knob, S-meter and the
  // lists' entry, and back from them.
  void ApplyDisplayColors();
  void TakeDisplayColors();
  // The DDC band's markers again, after a colour change.
  void RefreshScopeRanges();
  const TmyString& GetSchemeName() const { return View.Skin; }
  // The "Select skin" entry of that caption checked, every other one not;
  // the caption of the checked one ("" when none is).
  void CheckSkinEntry(const TmyString& name);
  TmyString GetCheckedSkin();
  // The menu's "Select skin" entries and the Service menu's load and save.
  void SelectSkin(const TmyMenuItem& item);
  void SaveSchemeCommand();
  void LoadSchemeCommand();
  // "&UI colors": the one colour dialog, made when there is none, else
  // shown and brought to the top.
  void ShowColorsDialog();

  // ---- The plug-in side (app/plugins/mainplugins.cpp) ----------------------
  // The host with its events and the description, the modules of the
  // registered folder (unless "/nokvp"), the menus filled and the plug-ins
  // marked for it started; at the end the plug-ins unloaded and the
  // description freed, the host itself deleted last.
  void SetUpPlugins();
  void LoadPluginModules();
  void StartPluginsAtStart();
  void ShutDownPlugins();
  void DeletePluginHost();
  void OnPluginLoading(TmyCustomKVPserver* sender, const TmyString& path, int32_t* accept);
  // The 720-byte description, filled into the one block of the run and
  // sent with notification 0x4005; the range's top follows "50 MHz".
  void FillRadioDescription();
  void SetDescriptionRange(bool range50MHz);
  void GetRadioDescription(TmyCustomKVPserver* sender, int32_t* out);
  // The receiver commands and queries the plug-ins send.
  void DoPluginCommand(TmyCustomKVPserver* sender, int32_t code, int32_t a, int32_t b, void* p, int32_t* result);
  void DoPluginQuery(TmyCustomKVPserver* sender, int32_t code, int32_t size, void* p, int32_t* result);
  // The main menu hands over its Plugins menu and the five category menus
  // in the order of their captions 68 to 72 (General purpose, Signal
  // processing, Trunking, Decoders, Demodulators); FillPluginMenus lists
  // the plug-ins there and grays the empty ones, and the menu's dispatcher
  // passes every chosen item to RunPluginMenuCommand, which answers false
  // for an item of another menu.
  void SetPluginMenus(HMENU plugins, const HMENU categories[5]);
  void FillPluginMenus();
  bool RunPluginMenuCommand(const TmyMenuItem& item);
  void CheckPluginEntries(TmyCustomKVPserver* sender, const TmyString& name);
  void UncheckPluginEntries(TmyCustomKVPserver* sender, const TmyString& name);
  // The scheduler reaches the plug-ins of whichever state block it runs on
  // through a link the program installs once, before its main window
  // (app/shell/mainplugintasks.cpp).
  static void LinkPluginsToScheduler();

  // ---- The main menu (mainmenu.cpp) ---------------------------------------
  // Runs the command of a chosen item (id 0 and unknown items do nothing).
  void DoOnMenuCommand(TmyMenuItem item);
  void RunMenuCommand(TK418MenuCommand command) { DoOnMenuCommand(MenuItems[command]); }
  TmyMainMenu* GetMainMenu() const { return MainMenu; }
  TmyMenuItem GetMenuItem(TK418MenuCommand command) const { return MenuItems[command]; }
  TmyMenuItems GetKeptMenu(TK418SubMenu which) const { return SubMenus[which]; }
  bool IsMenuChecked(TK418MenuCommand command) const;
  void SetMenuChecked(TK418MenuCommand command, bool checked);
  void SetMenuEnabled(TK418MenuCommand command, bool enabled);
  // The items a network client may not use: grayed while connected, the
  // two server items enabled again only without "/netclient".
  void SetClientMenuState(bool connected);
  // The tool windows the menu keeps; the destroy event of each is bound to
  // OnChildWindowDestroyed, which forgets it.
  TmyComponent* GetToolWindow(TK418ToolWindow which) const { return ToolWindows[which]; }
  void SetToolWindow(TK418ToolWindow which, TmyComponent* window);
  void OnChildWindowDestroyed(TmyControl* window);
  // The commands whose windows and files other parts of the program build
  // (memories, scheduler, scanner, network, colour schemes, file commands)
  // run the handler their code binds here; an unbound one does nothing.
  TmyEvent<void(TmyMenuItem item)> MenuCommands[kMenuCommandCount];
  // Items of the hand-off sub-menu.
  TmyEvent<void(TmyMenuItem item)> OnHandoffMenuCommand;
  // Raised after the AMS ranges and the filter length dialog: the
  // demodulator settings common to every channel go to the network peers.
  TmyEvent<void(TmyControl* sender)> OnCommonDemodSettings;
  // The panel's DDC spectra per second (the waterfall resolution dialog).
  void SetDDCRefresh(uint32_t spectraPerSecond);

  // Window geometry at construction.
  static constexpr int kClientWidth = 1024;
  static constexpr int kHeight = 600;
  static constexpr int kIconResource = 122;

  static constexpr int kPanelHeight = 300;
  // The wide-band spectrum's points and the frames its averaging keeps.
  static constexpr uint32_t kIFPoints = 4096;
  static constexpr uint32_t kIFFrames = 200;
  static constexpr int kRow = 20;  // the height of buttons, edits and bars
  // Ids more than one file uses: the user message each IF block posts for
  // the redraw, the strips' slide timer, the power's plug-in notification.
  static constexpr int kRedrawMessage = 32;
  static constexpr int kMemoryWindowMessage = 33;
  static constexpr int kStreamEndMessage = 35;
  static constexpr int kTitleMessage = 40;
  // "/netserver": the server window, once the window is built.
  static constexpr int kStartServerMessage = 41;
  // A file the start could not read completely: the box that says where it
  // is kept, once the message loop runs (the splash is gone by then).
  static constexpr int kKeptFileMessage = 42;
  // A save of "Memory.k4m" that did not reach the file (its turn not given
  // in time, a failed write) or that a kept file refused: the box that says
  // so.
  static constexpr int kMemorySaveFailedMessage = 43;
  static constexpr unsigned kMemoryNotSavedText = 609;
  static constexpr int kStripTimer = 2;
  // The "Hand-off receiver" sub-menu's commands: "Refresh list" and one per
  // sibling, in the order of HandoffWindows.
  static constexpr UINT kHandoffRefreshCommand = 0x7000;
  static constexpr UINT kHandoffFirstCommand = 0x7001;
  static constexpr uint32_t kNotifyPower = 0x0100;

private:
  // The window's normal placement and the receiver panel's height (what its
  // splitter holds) into View, while the window still exists: at its
  // destruction and again by SaveSettings when the handle is still there.
  void TakePlacement();
  // A stored normal rectangle (placement coordinates) brought onto the
  // screens there are now, at least the window's minimum tracking size.
  RECT FitPlacementToScreens(const RECT& normal);
  // The receiver panel takes half the window when the wide-band scope is
  // squeezed under 10 pixels, and never less than 140.
  void KeepPanelInRoom();
  void BuildLayout();
  void BuildSpectrumPage(Tmy_Tab* page);
  void BuildWaterfallPage(Tmy_Tab* page);
  void BuildBottomBar();
  Tmy_Panel* BuildSettingsStrip(Tmy_Tab* page, Tmy_Btn2** glyphs);
  Tmy_ComboBox* BuildList(TmyControl* parent, int* x, int width);
  // The waterfall's right button does nothing here.
  void OnWaterfallRightUp(TmyControl* sender, int keys, int x, int y);
  void BindLiveHandlers();
  // An integer edit with a drop button at x; x moves past the button.
  Tmy_IntEdit* BuildIntEdit(TmyControl* parent, int* x, int width, int64_t value, int64_t min, int64_t max);
  Tmy_IntEdit* BuildMinLevel(TmyControl* parent, int* x);
  // A page's bar along its top, as both pages start it: the button to the
  // other page, the resolution list and the minimum-level edit, each with
  // its label; x is left past the edit.
  Tmy_Panel* BuildPageBar(Tmy_Tab* page, unsigned otherPageText, Tmy_Btn2** otherPage, Tmy_ComboBox** rbw,
                          Tmy_IntEdit** minLevel, int* x);
  void BindViewHandlers();
  // Wide-band view interaction.
  void OnSpectrumCursor(TmyScope* scope, int64_t frequency, uint32_t flags);
  void OnSpectrumRange(TmyScope* scope, int64_t low, int64_t high);
  // Marker 0's drags (part 1 lower edge, 2 whole, 3 upper edge).
  void DragDDCBand(uint32_t part, int64_t delta);
  // Callbacks 3 to 6: the panel's channel that bears the device channel's
  // number, with its position; called inside the channel-list lock.
  TK418virtDemod* LockedChannel(uint32_t deviceChannel, int32_t* position);
  // Per device channel, what its DDC2 block reads of the device (used only
  // on that channel's processing thread; made at its first block).
  struct TDeviceReadsDeleter {
    void operator()(TK418DeviceReads* reads) const;
  };
  std::unique_ptr<TK418DeviceReads, TDeviceReadsDeleter> DDC2Reads[kChannelMapSize];
  void RunMarkerMenu(TmyControl* scope, int64_t frequency);
  // Trace 0 from the average (bin 0 left out), under MainSection.
  void DrawAverageTrace(const float* average);
  // A label's second text: its frequency, with the distance to the
  // reference when there is one ("R " before the reference's own).
  TmyString MarkerText(int64_t frequency, bool reference);
  void SetLabelPair(unsigned slot, int64_t frequency, const TmyString& level, const TmyString& text);
  Tmy_Label* BuildLabel(TmyControl* parent, int* x, unsigned text, int gap);
  void FillRBWList(Tmy_ComboBox* list);

  TK418windowData data;
  TK418ViewSettings View;
  HFONT Font = nullptr;
  IRuzOduFFT* IFTransform = nullptr;
  TK418RMT_Server* NetServer = nullptr;  // owned; data.Server points to it
  TmyAveragingRing* IFAverage = nullptr;
  // Level correction of the wide-band spectrum, one value a bin; guarded,
  // with the transform, the ring and the shown bins, by MainSection.
  float* IFSpectrum = nullptr;
  uint32_t IFSpectrumCount = 0;
  uint32_t IFShownBins = 2;
  uint32_t WaterfallLineCount = 0;
  std::atomic<uint32_t> WaterfallDivider{6};  // spectra a waterfall line, read on the IF thread
  volatile LONG PendingNotifications = 0;
  int RemoteUpdateCount = 0;
  TK418RMT_Client* NetClient = nullptr;  // owned
  TK418RMT_RecorderLink* RecorderLink = nullptr;  // owned; data.RecorderLink points to it
  int BusyCount = 0;
  int TemperatureCountdown = 1;  // ticks of timer 1 to the next reading
  bool GetClockRect(RECT* r);
  float IFLevelOffset = 0.0f;
  unsigned ClockTimerId = 1;
  unsigned StripTimerId = 2;
  bool Destroying = false;
  bool Closing = false;
  TmyCriticalSection MainSection;
  TmyList HandoffWindows;
  HMENU HandoffMenu = nullptr;
  HFONT ClockFont = nullptr;

  Tmy_Panel* MainPanel = nullptr;
  TK418Panel* Panel = nullptr;  // the receiver panel
  Tmy_Splitter* Splitter = nullptr;
  Tmy_Panel* HFArea = nullptr;
  Tmy_TabControl* HFTabs = nullptr;
  Tmy_Panel* SpectrumBar = nullptr;
  Tmy_Btn2* WaterfallButton = nullptr;
  Tmy_ComboBox* SpectrumRBW = nullptr;
  Tmy_IntEdit* SpectrumMinLevel = nullptr;
  Tmy_FloatEdit* SpectrumAverage = nullptr;
  TmyScopeZoomed* HFScope = nullptr;
  Tmy_Panel* SpectrumStrip = nullptr;
  Tmy_Btn2* SpectrumStripButton = nullptr;
  Tmy_Panel* WaterfallBar = nullptr;
  Tmy_Btn2* SpectrumButton = nullptr;
  Tmy_ComboBox* WaterfallRBW = nullptr;
  Tmy_IntEdit* WaterfallMinLevel = nullptr;
  Tmy_IntEdit* WaterfallSpeed = nullptr;
  Tmy_ComboBox* Palette = nullptr;
  TmyScope3D* HFWaterfall = nullptr;
  Tmy_Panel* WaterfallStrip = nullptr;
  Tmy_Btn2* FreezeButton = nullptr;
  Tmy_Btn2* WaterfallStripButton = nullptr;
  // The save, zoom-in and zoom-out buttons of each page's strip.
  Tmy_Btn2* StripGlyphs[2][3] = {};
  Tmy_Panel* BottomBar = nullptr;
  Tmy_Btn2* AttenButton = nullptr;
  Tmy_IntEdit* AttenEdit = nullptr;
  Tmy_Btn2* AutoAttenButton = nullptr;
  Tmy_Btn2* PreampButton = nullptr;
  Tmy_Btn2* RFFilterButton = nullptr;
  Tmy_ComboBox* PreselLow = nullptr;
  Tmy_Label* PreselDash = nullptr;
  Tmy_ComboBox* PreselHigh = nullptr;
  Tmy_Btn2* PreselAutoButton = nullptr;
  TmyLogo* Logos[2] = {};
  Tmy_Btn2* PowerButton = nullptr;

  // ---- The main menu (mainmenu.cpp, menudialogs.cpp) ------------------------
  void BuildMenu();
  void RunHelp();
  void RevealServiceMenu();
  void ToggleWideView();
  void ToggleExternalReference();
  void RestoreFactoryDefaults();
  void RunAudioBufferingDialog();
  void RunTuningStepDialog();
  void RunAudioOutputDialog();
  void RunAMSRangeDialog();
  void RunDisplayOffsetDialog();
  void RunVSCSetupDialog();
  void RunMemorySearchDialog();
  void RunAboutBox();
  void RunOptionDialog(TK418MenuCommand command);
  TmyMainMenu* MainMenu = nullptr;
  TmyMenuItem MenuItems[kMenuCommandCount];
  TmyMenuItems SubMenus[kSubMenuCount];
  TmyComponent* ToolWindows[kToolWindowCount] = {};

  // ---- Front-end state (mainfrontend.cpp) ----------------------------------
  void BindFrontEndHandlers();
  // The automatic attenuator's step of message 32.
  void StepAutoAttenuator();
  // IFSpectrum refilled from the receiver after a front-end change or a new
  // size, under MainSection (its holder may call it); zeros where the
  // receiver has none.
  void RefillIFSpectrum();
  // The controls that follow the power switch and the scanner's gate, and
  // the preselector's own group (its Auto button, both lists with their drop
  // buttons, the dash) that follows "RF filter" as well.
  void EnableReceiverControls(bool on);
  void EnablePreselectorControls(bool on);
  bool PreselectorBusy = false;  // the lists' re-entry flag
  void MarkPluginEntries(const TmyString& name, UINT state);
  HMENU PluginMenuBar = nullptr;
  HMENU PluginMenus[5] = {};
  bool SpectrumStripOpen = false;
  bool WaterfallStripOpen = false;
  bool KeepSchedulerFile = false;  // "Scheduler.k4s" cut but not set aside
  uint64_t TasksPrintAtStart = 0;  // the tasks as the start read them
  // Tells the user once the loop runs that path did not read completely and
  // is kept as keptAs.
  void NoteKeptFile(const TmyString& path, const TmyString& keptAs);
  TmyString KeptFileNotice;  // the texts not shown yet
  TMemoryWindow* MemoryWindow = nullptr;  // forgotten on its destroy event
  TScannerWindow* ScannerWindow = nullptr;  // likewise
  void OnMemoryWindowDestroyed(TmyControl* sender);
  bool AttenStepped = false;  // false until the first automatic step time
  DWORD AttenStepTime = 0;
};
