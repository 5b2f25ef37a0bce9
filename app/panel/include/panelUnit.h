// TK418Panel, the receiver panel: the DDC view below the wide-band area with
// its top area (tuning, S-meter, mode strip, eight settings pages), the DDC
// and demodulator scopes, the receiver channels and the DDC1 stream.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "k418memory.h"
#include "myevent.h"
#include "myfftbuffer.h"
#include "mylocks.h"
#include "mypanel.h"
#include "mywave.h"
#include "textdb.h"

class TK418windowData;
class TK418virtDemod;
struct TK418TuneRequest;
class TmyRegistry;
class TK418MarkerMenu;
class TK418Recorder;
class TK418RecorderPanel;
class Tmy_Btn;
class Tmy_Btn2;
class Tmy_ComboBox;
class Tmy_FloatEdit;
class Tmy_FrequencyEdit;
class Tmy_IntEdit;
class Tmy_Knob;
class Tmy_Label;
class Tmy_SMeter;
class Tmy_ScrollBar;
class Tmy_Splitter;
class Tmy_Tab;
class Tmy_TabControl;
class Tmy_TimeEdit;
class TmyBitmap32;
class TmyBitmapBase;
class TmyBitmapDD;
class TmyFloatingSelection2;
class TmyHorizScrollingLabel;
struct HalvexDRMStatus;
class TmyScope;
class TmyStringList;
class TmyScope3D;
class TmyScopeZoomed;
class TmyStringGrid;
struct TmyGridCellInfo;

// Waterfall palettes (panelpictures.cpp), read alike by the DDC and the
// wide-band waterfalls: 256 colours 0x00RRGGBB, entry 255 the strongest
// level and the file's first line.
constexpr int kPaletteEntries = 256;
// One "red green blue" line, each cut to its low 8 bits; what is missing
// or no number is 0, and so is what follows it.
uint32_t PaletteLineColour(const char* text);
// The file's first 256 lines from entry 255 down; entries without a line,
// and all of them for a file that cannot be read, are black.
void LoadPaletteFile(const TmyString& fileName, uint32_t colours[kPaletteEntries]);
// The folder's ".pal" files (the extension in any case) by name, without
// the extension.
void ListPalettes(const TmyString& folder, TmyStringList* names);

// The panel's eleven mode buttons in order and the demodulator code each
// stands for.
constexpr int kPanelModeCount = 11;
extern const char* const kPanelModeNames[kPanelModeCount];
extern const int kPanelModeCodes[kPanelModeCount];

// The block handed to plug-ins with every DDC1 block: four words, then the
// sample pairs.
struct KvpStreamBlock {
  uint32_t SampleRate;
  uint32_t BitsPerSample;
  uint32_t Channels;
  uint32_t Count;
  // the samples follow
};
static_assert(sizeof(KvpStreamBlock) == 16, "four 32-bit words before the samples");

// The squelch override as callers and plug-ins (notification 0xB01) pass
// it: only the level, noise and voice thresholds are read.
struct TK418SquelchRecord {
  int32_t Level;
  int32_t Noise;
  int32_t Reserved[3];
  int32_t Voice;
  int32_t Reserved2;
};
static_assert(sizeof(TK418SquelchRecord) == 28, "the plug-ins read 28 bytes");

class TK418Panel : public Tmy_Panel, public TmyBufferCallback, public TMemoryCallback {
public:
  // The main window gives its lower area, the height 300 and its state block.
  TK418Panel(TmyControl* parent, int height, TK418windowData* state);
  ~TK418Panel() override;

  // The frequency look-ups: the band table from the Defs folder and the two
  // broadcast schedules (the user data folder's file before the Defs
  // folder's). FindBand halves bands[first..last]; -1 when none holds f.
  const TmyTypeList<Band>& GetBands() const { return Bands; }
  int FindBand(uint32_t f, int first, int last) const { return ::FindBand(Bands, f, first, last); }
  TmyDB* GetEiBiDatabase() const { return EiBiDatabase; }
  TmyDB* GetHFCCDatabase() const { return HFCCDatabase; }

  void DoOnControlMessage(int id, int param) override;
  void DoOnTimer(int timerId) override;
  // Enabled: the chosen DDC type runs again; disabled: the DDC stops.
  // Nothing while the enable guard is raised.
  void DoOnEnabledChanged() override;
  // The demodulator area keeps its minimum width and the DDC area its
  // minimum height.
  void DoOnResize() override;
  void RaiseEnableGuard() { ++EnableGuard; }
  void LowerEnableGuard() { --EnableGuard; }

  // ---- Settings under "Panel1" (panelsettings.cpp) -------------------------
  void SaveSettings(TmyRegistry* key);
  void LoadSettings(TmyRegistry* key);
  bool IsSettingsLoaded() const { return SettingsLoaded; }
  // Each channel's filter shift into what its shift edit allows for the
  // running type and mode; a channel already inside is left untouched.
  void BringFilterShiftsIntoLimits();
  // The memory folders' paths into the group list, nothing selected.
  void FillMemoryGroups();
  // The receiver's ADC noise blanker and its threshold in per cent, each
  // sent only when it differs from the stored one.
  void SetADCNoiseBlanker(bool enable, int percent);
  int GetSlideTimer() const { return SlideTimer; }
  int GetFastTimer() const { return FastTimer; }
  int GetSlowTimer() const { return SlowTimer; }
  // The tab shown double width while the "+" tab is there: the hovered
  // one, else the active channel.
  int GetHighlightedChannel() const { return Highlighted; }
  int GetStoredDemodHeight() const { return StoredDemodHeight; }
  int GetStoredDDCWidth() const { return StoredDDCWidth; }
  // True while the channel spectrum pages show the audio page (page 1).
  bool IsAudioSpectrumPage() const;

  // Coalesced set-up requests: at most one message of each kind is queued.
  void PostSetupScopes();
  void PostSetupUI();
  // Control message 8: the controls show the active channel
  // (panelsetup.cpp).
  void SetupUI();
  // The DAC routing word: two bits a channel, left and right.
  uint32_t DACWord();
  bool IsUIIdle() const { return UIIdle; }
  bool IsScopesIdle() const { return ScopesIdle; }
  bool IsUpdatingControls() const { return UpdatingControls; }
  // The delay readout of the time shift: "Current delay:", whole days when
  // there are any, then hh:mm:ss.
  static TmyString FormatPauseDelay(uint32_t seconds);

  // Set by the main window at the end of its construction; a DDC type
  // choice before then is applied at once.
  void SetReady(bool ready) { Ready = ready; }
  bool IsReady() const { return Ready; }

  // ---- DDC data path and DDC control (panelddc.cpp) ------------------------
  // On the DDC1 thread: rate meter, plug-in block, DDC recorder, spectrum.
  void OnDDC1Stream(const void* samples, uint32_t count, bool wide);
  void ProcessDDC(const void* samples, uint32_t count, bool wide);
  void SetDDCIndex(int index);
  // The DDC spectrum's rate in spectra per second, kept in the state
  // block: the buffer, the waterfall's line rate and the averaging (the
  // average edit's tenths of a second at that rate).
  void SetDDCRefresh(unsigned perSecond);
  void OnDDCTypeSelected(TmyControl* sender);
  void ApplyDDCTypeSelection();
  bool SetDDCFrequency(uint64_t centre);
  // The device's level correction over the DDC spectrum into its buffer's
  // offsets: read with the buffer's lock left (the DDC1 callback takes it),
  // copied under it.
  void LoadDDCOffsets(uint32_t deviceFrequency, uint32_t rate);
  void InterpolateDDCCorrection(int start, int width, float* values, int count);
  bool MarkBlockingChannels(uint64_t requested);
  // On the IF thread: only posts control message 6.
  void UpdateADCLevel(uint16_t peak, uint32_t rate);
  void SetLevelOffset(int dB);
  void OnRecorderButton(TmyControl* sender);
  // The recorders' side of the device's playback pulls (on the playback
  // threads; the channel's under the channel-list lock): samples supplied,
  // 0 at the end.
  uint32_t PullDDCPlayback(void* buffer, uint32_t count, uint32_t format);
  uint32_t PullChannelPlayback(TK418virtDemod* channel, float* buffer, uint32_t count);
  bool IsDDCPlaying() { return DDCRecorderPlaying(); }
  void StopDDCPlayback();
  void StopChannelPlayback(TK418virtDemod* channel);
  const KvpStreamBlock* GetStreamBlock() const { return StreamBlock; }
  TmySampleRateMeter* GetDDCRateMeter() { return &DDCRateMeter; }
  TmySpectrumBuffer* GetDDCSpectrumBuffer() { return &DDCSpectrumBuffer; }
  // The selected entry of a spectrum's resolution list (0 DDC, 1
  // demodulator, any other value audio); a set outside the list changes
  // nothing.
  int GetSpectrumRBW(int which) const;
  void SetSpectrumRBW(int which, int index);
  int GetDDCTypeTimer() const { return DDCTypeTimer; }
  int GetLevelOffset() const { return LevelOffset; }
  uint32_t GetSmoothedADCRate() const { return SmoothedADCRate; }

  // ---- Channels (panelchannels.cpp) ----------------------------------------
  bool AddChannel(bool loadNewDefaults);
  bool RemoveChannel(unsigned position);
  void LockChannels() { ChannelLock.Enter(); }
  void UnlockChannels() { ChannelLock.Leave(); }
  TK418Recorder* GetRecorder() const { return DDCRecorder; }
  bool IsAnyRecording();
  unsigned ApplyVolumeToChannels();
  unsigned StopAllPlayback();
  void PaintChannelTab(TmyControl* sender, HDC dc);
  void OnChannelButton(TmyControl* sender);
  void OnChannelButtonHover(TmyControl* sender, int keys, int x, int y);
  void OnChannelSettingsChanged(TK418virtDemod* sender);
  void OnChannelPlaybackChanged(TK418virtDemod* sender);
  // Only the active channel's spectra are shown (kind 0 IF, 1 the second
  // audio trace, 2 audio).
  void OnChannelSpectrum(TK418virtDemod* sender, int kind, float* values, uint32_t count);
  // Every non-zero pixel takes the colour; a repeat of the last one does
  // nothing.
  static void RecolorBitmap(TmyBitmapBase* bitmap, COLORREF* last, COLORREF colour);
  Tmy_Btn2* GetChannelButton(unsigned position) const;
  // The channel array's entry, also past the count (for the tests).
  TK418virtDemod* GetChannelSlot(unsigned position) const {
    return position < PossibleChannels() ? Channels[position] : nullptr;
  }

  // ---- The memory database (panelmemory.cpp) --------------------------------
  // Registered with the state block's database at the end of construction:
  // every change rewrites "Memory.k4m" in the user data folder.
  void OnMemoryModified(TMemory* memory) override;
  // A file read in is a tree of its own, whose ids may name other groups:
  // the group shown before is found again by its path.
  void OnMemoryLoaded(TMemory* memory) override;
  // A memory recalled on the active channel: the frequency always, mode,
  // bandwidth, squelch and audio filter as its flags allow; nothing for null.
  void TuneToMemoryItem(TMemoryItem* item);
  void ApplyMemoryData(const TMemoryItemData* record);
  // Frequency, mode, bandwidth, audio filter and squelch of the active
  // channel into a record; flags, texts and hot key cleared, the rest kept.
  void FillMemoryData(TMemoryItemData* record);
  // With flags bit 0: the active channel's squelch on with the types of
  // bits 1 to 3 (level, noise, voice) and their thresholds; else unchanged.
  void SetSquelch(uint8_t flags, int16_t level, uint16_t noise, uint16_t voice);
  // The item shown in the two memory lists (its group selected, its place
  // in the group), nothing tuned.
  void SelectMemoryItem(TMemoryItem* item);
  // The first item, in the folder's order and then its sub-folders' (none:
  // the whole database), within width / 2 of f on either side (edges
  // included); null when none.
  TMemoryItem* FindMemoryItemAt(uint64_t f, TMemoryFolder* folder, unsigned width);
  // The station grid shows the last schedule look-up's records (at least
  // four rows); the number of records. Nothing unless "HFCC" or "EIBI" is
  // down.
  int RefreshStationGrid();
  const TmyList& GetStationRows() const { return StationRows; }
  const TmyList& GetStationMatches() const { return StationMatches; }
  // The frequency-name label's text to the host program (code 1031); while
  // inside a message sent to this program, retried by the 100 ms
  // host-report timer instead.
  void SendNameToHost();

  // ---- Palettes and pictures (panelpictures.cpp) ---------------------------
  void OnPaletteListOpen(TmyControl* sender, TmyStringList* items);
  void OnPaletteSelected(TmyControl* sender);
  // 0 DDC spectrum, 1 DDC waterfall, 2 demodulator, 3 audio: as a click on
  // that scope's save button; other indices nothing.
  void SaveScopeImage(unsigned index);

  // ---- Tuning and public setters (paneltuning.cpp) -------------------------
  uint64_t GetMinFrequency(unsigned type);
  uint64_t GetMaxFrequency(unsigned type);
  void TuneDDC(uint64_t centre, bool keepActive);
  void SetFreq(uint64_t frequency);
  void TuneActiveChannel(uint64_t frequency, bool centre);
  void ShiftFrequency(int32_t delta);
  void StepByKnob(int steps);
  void OnStepButton(TmyControl* sender);
  void StepCommand(int kind, int amount);
  bool SetMode(int code);
  bool SetVolume(int volume);
  bool SetMute(bool on);
  bool SetAudioFilter(int low, int high, double deEmphasis);
  bool SetGain(int gain);
  bool SetAGC(int mode);
  bool SetBandwidth(int hz);
  TK418virtDemod* GetDemod(int index);
  TK418virtDemod* GetActiveChannel();
  void SetActiveChannel(unsigned index);
  uint64_t GetActiveRXFrequency();
  void SetFrequencyEditRange(uint64_t minimum, uint64_t maximum);
  unsigned GetSquelchFlags();
  // The active channel's thresholds into the record; its flags while the
  // override is on, else 0.
  unsigned GetSquelchOverride(TK418SquelchRecord* out);
  // Flags: bit 0 level, bit 1 noise, bit 8 voice; no record switches the
  // override off.
  bool SetSquelchOverride(const TK418SquelchRecord* record, unsigned flags);
  // The level squelch's range in dBm, as its edit offers it.
  static constexpr int32_t kSquelchLevelMin = -140, kSquelchLevelMax = 0;
  // Another program's squelch level (a double from its record) as a
  // channel threshold: false for NaN, which names no level; any other value,
  // an infinite one included, truncated and clamped into the range above,
  // so that no out-of-range double is ever converted to an integer.
  static bool SquelchLevelFromRecord(double level, int32_t* out);
  // Shortcut command 1 to 92 (panelshortcuts.cpp): presses, releases or
  // clicks the control it names or moves its edit; other numbers do nothing.
  void ExecuteShortcut(int command);

  // ---- Orders from other programs (paneltunerequest.cpp) -------------------
  // A tune request on the DDC or the active channel: true when every
  // setting took effect and the recording it asks for started. Refused
  // while anything records or plays.
  bool ApplyTuneRequest(TK418TuneRequest request);
  // The DDC and the active channel's tuning, squelch, bandwidth and AGC to
  // the host program (only when hosted).
  void ReportChannelStateToHost();

  // Fired after every DDC type or frequency change, and with the frequency
  // the frequency edit shows.
  TmyEvent<void(TmyControl* sender)> OnDDCChanged;
  TmyEvent<void(TmyControl* sender, uint64_t frequency)> OnFrequencyChanged;

  // ---- Scopes (panelscopes.cpp) ---------------------------------------------
  // Control message 7: spans, markers and the tuned frequency from the
  // channels; only while a request is pending.
  void SetupScopes();
  // On the DDC1 thread: the DDC scope's trace, the waterfall's line, then
  // control message 5 for the readouts.
  void OnSpectrumReady(TmySpectrumBuffer* sender, float* spectrum, uint32_t count) override;
  void OnScopeTraceRequest(TmyScopeZoomed* scope);
  // id: the marker's slot in the high 16 bits, the dragged part below.
  void OnScopeMarkerMoved(TmyScope* scope, uint32_t id, int64_t delta);
  // flags: bit 0 left button, bit 1 right button.
  void OnScopeClick(TmyControl* scope, int64_t frequency, uint32_t flags);
  float GetDDCLevelAt(uint64_t frequency);
  void OnScopeRangeSelected(TmyControl* scope, int64_t a, int64_t b);
  void OnResolutionSelected(TmyControl* sender);
  void OnZoomButton(TmyControl* sender);
  // 0 DDC, 1 demodulator, 2 audio scope; null otherwise.
  TmyScopeZoomed* GetSpectrumScope(int index);
  void ClearScopeTraces(int index);
  // Draws the scope's traces again from what it holds (both of the audio
  // scope's); the same indexes.
  void RepaintScope(int index);
  // The label menus: built without tracking (the tests read them), tracked
  // at the cursor, and their commands. audio: the audio scope's labels,
  // else the DDC scope's and the waterfall's.
  TK418MarkerMenu* BuildLabelMenu(bool audio, int64_t frequency);
  void RunLabelMenu(TmyControl* scope, int64_t frequency, bool audio);
  void RunLabelCommand(const TK418MarkerMenu& menu, uint16_t id, TmyControl* scope, bool audio);
  int64_t FindNearestPeak(TmyControl* scope, int64_t frequency);
  // The mode code a channel runs; UDM gives the mode whose demodulator it
  // uses.
  static int EffectiveModeCode(TK418virtDemod* channel);
  // The centre the DDC views show: a recording's frequency, else the DDC's.
  uint64_t ShownDDCCentre();
  // A waterfall line's time stamp: 0 without stamps, seconds since 2000.
  uint32_t LineTimeStamp();
  // Taken by the slow timer: the tuned frequency changed.
  int TakeFrequencyInfo() { return FrequencyInfoPending.exchange(0); }

  // ---- Control-change handler (panelcontrols.cpp) --------------------------
  void OnControlChanged(TmyControl* sender);
  // The frequency edit's digit wheel covers the edit with the tuning range.
  void OnFrequencyEditPopup(TmyControl* sender, TmyFloatingSelection2* popup);
  // Raised around a frequency set from code that must tune like an entry.
  void RaiseForcedEdit() { ++ForcedEdit; }
  void LowerForcedEdit() { --ForcedEdit; }

  // ---- Button handlers (panelbuttons.cpp) ----------------------------------
  void OnButtonClick(TmyControl* sender);
  void OnModeButton(TmyControl* sender);
  void OnBandwidthPreset(TmyControl* sender);
  // The menu's "DDC wide view": the demodulator area as a strip over the
  // DDC area, or beside it.
  void SetWideLayout(bool wide);

  // ---- Readouts (panelreadouts.cpp) ----------------------------------------
  // The level timer's S-meter: at most every 20 ms, smoothed, then control
  // message 4.
  void UpdateLevelReadouts();
  // The DRM status label, the service line and the four service buttons
  // from the active channel's DRM status; service: the selected one.
  void ShowDRMStatus(const HalvexDRMStatus& status, int service);
  static void ShowScrollingText(TmyHorizScrollingLabel* label, const TmyString& text);
  void UpdateFrequencyInfo();
  void PaintSyncIndicator(TmyControl* sender, HDC dc);
  // True when the strip is at its height (open or closed).
  bool AnimateRecorderStrip(TK418RecorderPanel* strip, Tmy_Panel* gap);
  // The main window's arrow keys and wheel, and its volume keys.
  void StepFrequency(bool up);
  void StepVolume(bool up);
  float GetSMeterLevel() const { return SMeterSmoothed; }
  void SetSMeterLevel(float dB) { SMeterSmoothed = dB; }
  int GetLevelTimer() const { return LevelTimer; }
  int GetHostReportTimer() const { return HostReportTimer; }

  // ---- Overlays (paneloverlays.cpp) ----------------------------------------
  // The menu's "Show data rates" (true) and "Show measurements" (false):
  // the overlay comes when it is not there and goes when it is.
  void ToggleScopeOverlay(bool dataRates);
  TmyBitmapDD* GetOverlay(bool dataRates) const { return dataRates ? RatesOverlay : MeasureOverlay; }
  // The lines into the overlay, its height made to fit them.
  void RenderTextOverlay(TmyBitmapDD** slot, const TmyStringList& lines);
  // The DDC stream's bytes a second with the card's other streams.
  uint64_t StreamRate();
  uint64_t GetSmoothedStreamRate() const { return DataCounter; }
  // The overlays' lines: the active channel's measurements in its mode, and
  // the data rates (each call takes one smoothing step).
  void MeasurementLines(TK418virtDemod* active, int code, TmyStringList* lines);
  void DataRateLines(TK418virtDemod* active, TmyStringList* lines);

  // Handlers of the panel's timers and readouts, and of its memory lists.
  void OnSMeterButton(TmyControl* sender);
  void OnViewSwitch(TmyControl* sender);
  void OnSettingsStripButton(TmyControl* sender);
  void OnDRMChannelButton(TmyControl* sender);
  void OnMemoryListChanged(TmyControl* sender);
  void OnMemoryNavButton(TmyControl* sender);
  void OnSaveImageButton(TmyControl* sender);
  void GetStationCell(TmyControl* sender, TmyGridCellInfo* info);
  void OnStationDblClick(TmyControl* sender, int x, int y);
  void OnKnobTurn(TmyControl* sender, int speed, int* direction);

  // The DDC recorder's playback events (panelplayback.cpp, GUI thread):
  // the panel takes the played file's DDC type, format, frequency and level
  // correction while it plays and puts the live state back when it ends.
  virtual void OnPlaybackStarted(TK418Recorder* sender);
  virtual void OnPlaybackFormatChanged(TK418Recorder* sender, uint32_t rate, uint32_t bits);
  virtual void OnPlaybackFrequencyChanged(TK418Recorder* sender);
  virtual void OnPlaybackPaused(TK418Recorder* sender, bool paused);
  virtual void OnPlaybackStopped(TK418Recorder* sender);
  // A played DDC file's frequency (kind: 0 move the band keeping the
  // channels, 1 centre it with the active channel there, 2 tune the active
  // channel).
  void OnRecorderRetune(TK418Recorder* sender, uint64_t frequency, int kind);

  TK418windowData* GetState() const { return State; }
  uint32_t PossibleChannels() const;

  // ---- Controls, for the handlers and the tests ----------------------------
  static constexpr int kRow = 20;
  static constexpr int kTopHeight = 5 * kRow + 4;
  static constexpr int kPageCount = 8;
  static constexpr int kPresetCount = 15;
  // Control message ids.
  enum : int { kMsgLevels = 4, kMsgMarkers = 5, kMsgADC = 6, kMsgSetupScopes = 7, kMsgSetupUI = 8 };

  Tmy_Panel* TopArea = nullptr;
  Tmy_Panel* TuningArea = nullptr;
  Tmy_Btn2* AddChannelButton = nullptr;
  Tmy_FrequencyEdit* FrequencyEdit = nullptr;
  Tmy_Label* FrequencyInfoLabel = nullptr;
  Tmy_Knob* TuningKnob = nullptr;
  Tmy_SMeter* SMeter = nullptr;
  Tmy_Btn2* SMeterUnitDBm = nullptr;
  Tmy_Btn2* SMeterUnitS = nullptr;
  Tmy_Btn2* SMeterUnitMicroVolt = nullptr;
  Tmy_Btn2* SMeterPeak = nullptr;
  Tmy_Btn2* SMeterRMS = nullptr;
  Tmy_Btn2* SMeterAverage = nullptr;
  Tmy_Panel* ModeBar = nullptr;
  Tmy_Btn2* ModeButtons[kPanelModeCount] = {};
  Tmy_TabControl* SettingsTabs = nullptr;

  // Page 0, Tuning.
  Tmy_Label* PBTuningLabel = nullptr;
  Tmy_FrequencyEdit* PBTuningEdit = nullptr;
  Tmy_Btn2* ResetButton = nullptr;
  Tmy_Label* UDMModeLabel = nullptr;
  Tmy_ComboBox* UDMModeList = nullptr;
  Tmy_Label* SidebandLabel = nullptr;
  Tmy_Btn2* UpperSidebandButton = nullptr;
  Tmy_Btn2* LowerSidebandButton = nullptr;
  Tmy_Btn2* CenterButton = nullptr;
  Tmy_Btn2* AFCButton = nullptr;
  Tmy_Label* StepLabel = nullptr;
  Tmy_Btn2* StepButtons[3] = {};
  Tmy_Btn2* StepDownButton = nullptr;
  Tmy_Btn2* StepUpButton = nullptr;
  Tmy_Label* PresetsLabel = nullptr;
  Tmy_Btn2* PresetButtons[kPresetCount] = {};
  // Page 1, Audio.
  Tmy_Btn2* FilterButton = nullptr;
  Tmy_Label* AudioLowLabel = nullptr;
  Tmy_IntEdit* AudioLowEdit = nullptr;
  Tmy_Label* AudioHighLabel = nullptr;
  Tmy_IntEdit* AudioHighEdit = nullptr;
  Tmy_Label* DeEmphasisLabel = nullptr;
  Tmy_FloatEdit* DeEmphasisEdit = nullptr;
  Tmy_Btn2* MixButton = nullptr;
  Tmy_Btn2* LeftButton = nullptr;
  Tmy_Btn2* RightButton = nullptr;
  Tmy_Label* ToneLabel = nullptr;
  Tmy_FrequencyEdit* ToneEdit = nullptr;
  Tmy_Btn2* VSCButton = nullptr;
  Tmy_Btn2* VSCAudioButton = nullptr;
  Tmy_Btn2* VSCIFButton = nullptr;
  Tmy_Label* VolumeLabel = nullptr;
  Tmy_IntEdit* VolumeEdit = nullptr;
  Tmy_Btn2* MuteButton = nullptr;
  Tmy_Label* AudioGainLabel = nullptr;
  Tmy_IntEdit* AudioGainEdit = nullptr;
  Tmy_ScrollBar* VolumeBar = nullptr;
  Tmy_Btn2* DRMChannelButtons[4] = {};
  TmyHorizScrollingLabel* DRMTextLabel = nullptr;
  Tmy_Label* DRMStatusLabel = nullptr;
  // Page 2, Memory.
  Tmy_Btn2* StoreButton = nullptr;
  Tmy_Btn2* RecallButton = nullptr;
  Tmy_Btn2* EditMemoryButton = nullptr;
  Tmy_Btn2* UserListButton = nullptr;
  Tmy_Btn2* HFCCButton = nullptr;
  Tmy_Btn2* EiBiButton = nullptr;
  Tmy_Label* MemoryGroupLabel = nullptr;
  Tmy_ComboBox* MemoryGroupList = nullptr;
  Tmy_Label* MemoryItemLabel = nullptr;
  Tmy_ComboBox* MemoryItemList = nullptr;
  Tmy_Btn2* MemoryGroupPrevButton = nullptr;
  Tmy_Btn2* MemoryGroupNextButton = nullptr;
  Tmy_Btn2* MemoryItemPrevButton = nullptr;
  Tmy_Btn2* MemoryItemNextButton = nullptr;
  TmyStringGrid* StationGrid = nullptr;
  // Page 3, Notch: [0] and [1] are the two filters' rows.
  Tmy_Btn2* NotchEnableButton[2] = {};
  Tmy_Btn2* NotchCenterButton[2] = {};
  Tmy_Label* NotchFrequencyLabel[2] = {};
  Tmy_FrequencyEdit* NotchFrequencyEdit[2] = {};
  Tmy_Label* NotchWidthLabel[2] = {};
  Tmy_FrequencyEdit* NotchWidthEdit[2] = {};
  // Page 4, Squelch.
  Tmy_Btn2* SquelchEnableButton = nullptr;
  Tmy_Btn2* SquelchLevelButton = nullptr;
  Tmy_Btn2* SquelchNoiseButton = nullptr;
  Tmy_Btn2* SquelchVoiceButton = nullptr;
  Tmy_IntEdit* SquelchLevelEdit = nullptr;
  Tmy_IntEdit* SquelchNoiseEdit = nullptr;
  Tmy_IntEdit* SquelchVoiceEdit = nullptr;
  Tmy_Label* SignalLevelReadout = nullptr;
  Tmy_Label* NoiseContentReadout = nullptr;
  Tmy_Label* VoiceContentReadout = nullptr;
  Tmy_Label* SINADReadout = nullptr;
  // Page 5, Gain.
  Tmy_Btn2* AGCOnButton = nullptr;
  Tmy_Btn2* AGCManualButton = nullptr;
  Tmy_Label* AGCSpeedLabel = nullptr;
  Tmy_ComboBox* AGCSpeedList = nullptr;
  Tmy_Label* AGCAttackLabel = nullptr;
  Tmy_FloatEdit* AGCAttackEdit = nullptr;
  Tmy_Label* AGCDecayLabel = nullptr;
  Tmy_FloatEdit* AGCDecayEdit = nullptr;
  Tmy_Label* ManualGainLabel = nullptr;
  Tmy_IntEdit* ManualGainEdit = nullptr;
  Tmy_Label* AGCGainLabel = nullptr;
  Tmy_Label* RefLevelLabel = nullptr;
  Tmy_IntEdit* RefLevelEdit = nullptr;
  Tmy_Label* MaxGainLabel = nullptr;
  Tmy_IntEdit* MaxGainEdit = nullptr;
  // Page 6, Noise blanker.
  Tmy_Btn2* DDCNoiseBlankerButton = nullptr;
  Tmy_Label* SampleExcessLabel = nullptr;
  Tmy_IntEdit* SampleExcessEdit = nullptr;
  Tmy_Label* CurrentExcessReadout = nullptr;
  Tmy_Btn2* ADCThresholdButton = nullptr;
  Tmy_Label* ADCThresholdLabel = nullptr;
  Tmy_IntEdit* ADCThresholdEdit = nullptr;
  Tmy_Label* CurrentADCLevelReadout = nullptr;
  // Page 7, Pause.
  Tmy_Btn2* PauseButton = nullptr;
  Tmy_Label* MaxBufferTimeLabel = nullptr;
  Tmy_TimeEdit* MaxBufferTimeEdit = nullptr;
  Tmy_Label* MaxBufferTimeUnit = nullptr;
  Tmy_Label* DiskSpaceReadout = nullptr;
  Tmy_Btn2* ResumeButton = nullptr;
  Tmy_ScrollBar* DelayBar = nullptr;
  Tmy_Label* CurrentDelayReadout = nullptr;
  Tmy_Btn2* SkipButton = nullptr;
  Tmy_Label* OrigTimeReadout = nullptr;

  // Scope area.
  Tmy_Panel* TopSeparator = nullptr;
  Tmy_Panel* ScopeArea = nullptr;
  Tmy_Panel* DDCSide = nullptr;
  TK418RecorderPanel* DDCRecorderPanel = nullptr;
  Tmy_Panel* DDCRecorderGap = nullptr;
  Tmy_TabControl* DDCViews = nullptr;
  Tmy_Splitter* ScopeSplitter = nullptr;
  Tmy_Panel* DemodSide = nullptr;
  TK418RecorderPanel* AudioRecorderPanel = nullptr;
  Tmy_Panel* AudioRecorderGap = nullptr;
  Tmy_TabControl* DemodViews = nullptr;
  TmyScopeZoomed* DDCScope = nullptr;
  TmyScope3D* Waterfall = nullptr;
  TmyScopeZoomed* IFScope = nullptr;
  TmyScopeZoomed* AudioScope = nullptr;
  // Per page (0 DDC spectrum, 1 waterfall, 2 IF, 3 audio): header strip,
  // tool strip, settings button, recorder button, save, zoom in and out.
  Tmy_Panel* PageHeaders[4] = {};
  Tmy_Panel* ToolStrips[4] = {};
  Tmy_Btn2* ShowWaterfallButton = nullptr;
  Tmy_Btn2* ShowSpectrumButton = nullptr;
  Tmy_Btn2* ShowAudioButton = nullptr;
  Tmy_Btn2* ShowIFButton = nullptr;
  Tmy_ComboBox* DDCBandwidthList = nullptr;
  Tmy_ComboBox* WaterfallBandwidthList = nullptr;
  Tmy_ComboBox* DDCResolutionList = nullptr;
  Tmy_ComboBox* WaterfallResolutionList = nullptr;
  Tmy_ComboBox* IFResolutionList = nullptr;
  Tmy_ComboBox* AudioResolutionList = nullptr;
  Tmy_FloatEdit* DDCAverageEdit = nullptr;
  Tmy_FloatEdit* IFAverageEdit = nullptr;
  Tmy_FloatEdit* AudioAverageEdit = nullptr;
  Tmy_FrequencyEdit* IFBandwidthEdit = nullptr;
  Tmy_FrequencyEdit* AudioBandwidthEdit = nullptr;
  Tmy_Label* PaletteLabel = nullptr;
  Tmy_ComboBox* PaletteList = nullptr;
  Tmy_Btn2* IFLockButton = nullptr;
  Tmy_Btn2* AudioLockButton = nullptr;
  Tmy_Btn2* SettingsButtons[4] = {};
  Tmy_Btn2* RecorderButtons[4] = {};
  Tmy_Btn2* SaveImageButtons[4] = {};
  Tmy_Btn2* ZoomInButtons[4] = {};
  Tmy_Btn2* ZoomOutButtons[4] = {};
  Tmy_Btn2* WaterfallFreezeButton = nullptr;
  // The DDC spectrum header's recorder button.
  Tmy_Btn2* GetDDCRecorderButton() const { return RecorderButtons[0]; }

  // The padlock pictures: two light violet, dark blue, red.
  TmyBitmap32* PadlockViolet[2] = {};
  TmyBitmap32* PadlockBlue = nullptr;
  TmyBitmapDD* PadlockRed = nullptr;
  HFONT SmallFont = nullptr;
  // The colours last applied to the dark-blue and the first light-violet
  // padlock.
  COLORREF PadlockColours[2] = {CLR_INVALID, CLR_INVALID};
  // Stamped when the DDC centre moved while a DDC recording runs or plays.
  DWORD DDCMoveStamp = 0;

private:
  // Fast timer (paneltimers.cpp): the tuning row's places for the channel
  // count, giving the tab strip's right end, then the tab strip.
  int LayoutTuningRow();
  void LayoutTabStrip(int end);
  // What a channel tab shows besides its button face: PaintChannelTab
  // draws from it, and the fast timer repaints a tab only when it or the
  // tab's place changed since the tab was last painted.
  struct TChannelTabFace {
    TmyString name;
    TmyString frequency;
    COLORREF text = 0;
    COLORREF face = 0;   // the button's, for the dark-blue padlock
    COLORREF plain = 0;  // the button's text colour, for the violet one
    int padlock = 0;     // 0 none, 1 red, 2 dark blue, 3 light violet
    bool recordingMark = false;
    bool vsc = false;
    bool operator==(const TChannelTabFace& o) const {
      return name == o.name && frequency == o.frequency && text == o.text && face == o.face && plain == o.plain &&
             padlock == o.padlock && recordingMark == o.recordingMark && vsc == o.vsc;
    }
  };
  // False for a tab without its channel.
  bool GetChannelTabFace(Tmy_Btn2* tab, DWORD now, TChannelTabFace* face);
  // While a moved DDC records or plays, its recorder button blinks.
  void BlinkDDCRecorderButton(DWORD now);
  TChannelTabFace* PaintedTabFaces = nullptr;  // by channel position
  void BuildKnobRings();
  void ResetHover();
  void BuildTopArea();
  void BuildModeStrip();
  void BuildSettingsTabs();
  void BuildTuningPage(Tmy_Tab* page);
  void BuildAudioPage(Tmy_Tab* page);
  void BuildMemoryPage(Tmy_Tab* page);
  void BuildNotchPage(Tmy_Tab* page);
  void BuildSquelchPage(Tmy_Tab* page);
  void BuildGainPage(Tmy_Tab* page);
  void BuildNoiseBlankerPage(Tmy_Tab* page);
  void BuildPausePage(Tmy_Tab* page);
  void BindLateEdits();
  void SizeTabHeaders();
  void BuildScopeArea();
  void BuildDDCPages();
  void BuildDemodPages();
  void BuildToolStrip(int page, Tmy_Tab* tab, bool freeze);
  void BindScopeEvents();
  void LoadPadlocks();
  void FreePadlocks();
  void FillResolutionLists();
  Tmy_ComboBox* ResolutionListOf(int which) const;
  // Control messages 4 to 6.
  void ShowLevels(int level);
  void ShowMarkerReadouts();
  void RefreshADCLabels();
  // The destructor's channel part: recorders stopped, channels and their
  // tabs deleted in position order.
  void DestroyChannels();

  // ---- What the panel asks of its channels and recorders
  // (panelneighbours.cpp): every call into the channel and recorder classes
  // passes here, by channel position.
  uint64_t ChannelFrequency(unsigned position);
  int32_t ChannelRel(unsigned position);
  int32_t ChannelMinRel(unsigned position);
  int32_t ChannelMaxRel(unsigned position);
  bool ChannelLocked(unsigned position);
  bool ChannelRecording(unsigned position);
  uint32_t ChannelBandwidth(unsigned position);
  void RetuneChannel(unsigned position, uint64_t frequency, int32_t rel);
  bool ChannelCanStream(unsigned position, uint64_t ddcFrequency, bool apply);
  void ResetChannelShift(unsigned position);
  void ClearChannelStreaming();
  void UpdateChannelSampleRates();
  void ResetChannelSpectra(float conversion);
  double ActiveNoiseBlankerExcess();
  void ShowActiveChannelLevels();
  void ShowPauseReadouts();
  void ShowPausePosition(uint32_t play, uint32_t end);
  void SkipToPausePosition();
  void StampChannelOutOfBand(unsigned position, DWORD now, bool recording);
  bool DDCRecorderRecording();
  bool DDCRecorderPlaying();
  void StopDDCRecordingFromStrip();
  void SetDDCRecorderFormat(uint32_t rate, uint32_t bits);
  void WriteToDDCRecorder(const void* samples, uint32_t count);
  uint64_t RecordingFrequency();
  void ShowRecorderStrip(bool ddc, bool show);
  // The span the locked and recording channels need around the frequency
  // edit's value; false without an active channel.
  bool LockedSpan(uint64_t* low, uint64_t* high);
  void ShowDDCType(int index);
  // A type the receiver has.
  bool IsDDCIndex(int index) const;
  uint32_t RunningBandwidth(unsigned type);
  // The allowed DDC centre of a type without the pin of a running or
  // playing recording (GetMinFrequency and GetMaxFrequency add the pin).
  uint64_t BandMinimum(unsigned type);
  uint64_t BandMaximum(unsigned type);
  // Tuning helpers.
  void NotifyFrequency(unsigned position);
  void ShiftByModifiers(int steps);
  int32_t PressedStep();
  bool TuningAgain = false;
  // Scope helpers (panelscopes.cpp).
  void OnScopeMouse(TmyScope* scope, int64_t frequency, uint32_t flags);
  void OnScopeRange(TmyScope* scope, int64_t a, int64_t b);
  void TuneFromScope(int64_t frequency, int64_t centre, bool ddc2);
  void SetLabel(bool audio, unsigned slot, int64_t frequency, const TmyString& text);
  // Every label in use re-texted against the reference, or plain.
  void RetextLabels(bool audio, bool plain);
  bool WaitingForRemote() const;
  static bool PauseHoldsAudio(TK418virtDemod* channel);
  void ShowLabelLevels();
  void ShowReadoutLabels();
  void RefreshChannelReadouts();
  void UpdateCarrierLockMark(int code);
  DWORD LastSMeterUpdate = 0;
  void AttachOverlay(bool dataRates);
  void ShowMeasurements(TK418virtDemod* active, int code);
  void ShowDataRates(TK418virtDemod* active);
  TmyBitmapDD* MeasureOverlay = nullptr;
  TmyBitmapDD* RatesOverlay = nullptr;
  bool MeasureAttached = false;
  // The demodulator scope's passband marker: bit 0 its edges and centre
  // tune, bit 1 its centre shifts the passband.
  int IFMarkerMode = 1;
  std::atomic<int> FrequencyInfoPending{0};
  int ForcedEdit = 0;
  // Tick of the last audio spectrum (a channel's thread).
  std::atomic<DWORD> LastAudioSpectrum{0};
  void NotifyPlugins(uint32_t code, int32_t value);

  TK418windowData* State = nullptr;
  TmySampleRateMeter DDCRateMeter;
  // Its lock is taken by the DDC1 callback (the program's side of the
  // order below): the device is never called while it is held.
  TmySpectrumBuffer DDCSpectrumBuffer;
  TK418Recorder* DDCRecorder = nullptr;
  // Guards Channels, the state block's ChannelMap and RXCount against the
  // device's callback threads.
  //
  // The one lock order of the receiver library and the program, outermost
  // first:
  //   1. the program's locks held around device calls (a channel's
  //      "Device" lock), which no device callback takes;
  //   2. the library's locks, in its own order (callback lock, control
  //      lock, a channel's processing lock, then the feed and ring locks);
  //   3. the program's locks that a device callback takes: this lock, the
  //      spectrum buffers' and scopes' locks, "Main section", the channels'
  //      audio-side locks.
  // The library calls back holding its callback lock, and for the audio
  // callbacks also the channel's processing lock, which every device
  // operation on that channel waits for. So a thread that holds a lock of
  // rank 3 never calls into the device: the DDC2 callback reads the device
  // with this lock left (TK418DeviceReads).
  TmyCriticalSection ChannelLock;
  TmyTypeList<Band> Bands;
  TmyDB* EiBiDatabase = nullptr;
  TmyDB* HFCCDatabase = nullptr;
  // The schedule records of the last look-up, and those the grid shows,
  // neither owning them; the stamp of the grid's last refresh.
  TmyList StationMatches;
  TmyList StationRows;
  uint32_t StationStamp = 0;
  DWORD LastStationRefresh = 0;
  // The group of a memory list selection: the folder the group list names,
  // else the root.
  TMemoryFolder* SelectedMemoryFolder(bool rootWhenMissing);
  void FillMemoryItems(TMemoryFolder* folder);
  // The id of each group list entry's folder, in the list's order, and of
  // the folder whose memories the item list shows (kNoMemoryGroup when it
  // shows none): the lists follow their groups by id, through renames and
  // names a path cannot carry, and never recall another group's memory.
  static constexpr uint32_t kNoMemoryGroup = 0xFFFFFFFFu;
  std::vector<uint32_t> MemoryGroupIds;
  uint32_t ListedMemoryGroup = kNoMemoryGroup;
  TmyString MemoryGroupShownText;  // the group list's text before the last refill
  TMemoryFolder* MemoryGroupById(uint32_t id);
  void LookUpStations();
  Tmy_Btn2** ChannelButtons = nullptr;
  TK418virtDemod** Channels = nullptr;

  float SMeterSmoothed = -100.0f;
  float SMeterReading = 50.0f;
  float LevelCalibration = 0.0f;
  bool UpdatingControls = false;
  bool ScopesIdle = false;
  bool UIIdle = false;
  // The thread that built the panel, which runs its windows.
  DWORD GuiThread = 0;
  bool Ready = false;
  int FastTimer = 0;
  int SlowTimer = 0;
  int LevelTimer = 0;
  int SlideTimer = -1;
  int HostReportTimer = -1;
  int DDCTypeTimer = 0;
  int SettingsLoading = 0;
  bool SettingsLoaded = false;
  int EnableGuard = 0;
  int Highlighted = 0;
  // DemodSide's height in the wide layout and DDCSide's width in the
  // normal one, kept between layout changes.
  int StoredDemodHeight = 160;
  int StoredDDCWidth = 505;
  int LevelOffset = 0;
  std::atomic<int> LevelUpdate{0};
  // Raised when a shown channel spectrum changed (bit 0 IF, bit 1 audio);
  // the level timer refreshes the cursor readouts.
  std::atomic<int> Repaint{0};

  // DDC1 thread only.
  KvpStreamBlock* StreamBlock = nullptr;
  uint32_t StreamBlockBytes = 0;
  // IF thread: the ADC rate, its running average and the last ten peaks.
  uint32_t ADCRate = 0;
  uint32_t SmoothedADCRate = 0;
  uint16_t ADCPeaks[10] = {};
  unsigned ADCPeakIndex = 0;
  uint32_t ADCPeakSum = 0;
  // The data-rate statistics the panel's timer shows.
  uint32_t DataRates[4] = {};
  uint64_t DataCounter = 0;
  DWORD PlaybackMoveTime = 0;
  // The live state a DDC playback started from, put back when it stops.
  int32_t SavedDDCType = 0;
  uint64_t SavedDDCFrequency = 0;
  int32_t SavedActiveChannel = -1;
  // The active channel's absolute frequency at the start.
  uint64_t SavedChannelFrequency = 0;
  // Set at the start, cleared by the first format notification.
  bool FirstPlaybackFormat = false;
};
