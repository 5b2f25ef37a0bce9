// The memory scanner: TScannerWindow steps the active channel through the
// memories of one group, listens on each for the dwell time, pauses on the
// first whose squelch opens and resumes by one of four rules; its options
// dialog TScannerOptions. With the network option the scan can run on a
// server for a client (scan list chunks and scan states).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "k418memory.h"
#include "mycomponent.h"
#include "mymsgbox.h"

class TK418windowData;
class Tmy_Btn2;
class Tmy_ComboBox;
class Tmy_IntEdit;
class Tmy_Label;

// One scan-list entry, also the element of the network's scan-list packet.
#pragma pack(push, 1)
struct TScannerItem {
  uint32_t frequency;  // receiver frequency (memory minus display offset), 0: skipped
  uint16_t bandwidth;
  uint8_t mode;
  uint8_t squelchFlags;
  int16_t levelSquelch;
  uint8_t noiseSquelch;
  uint8_t voiceSquelch;
};
#pragma pack(pop)
static_assert(sizeof(TScannerItem) == 12);
static_assert(offsetof(TScannerItem, bandwidth) == 4);
static_assert(offsetof(TScannerItem, mode) == 6);
static_assert(offsetof(TScannerItem, squelchFlags) == 7);
static_assert(offsetof(TScannerItem, levelSquelch) == 8);
static_assert(offsetof(TScannerItem, noiseSquelch) == 10);
static_assert(offsetof(TScannerItem, voiceSquelch) == 11);

// Scanner states (the state block's ScannerState).
enum : uint32_t { kScanStopped = 0, kScanStarting = 1, kScanRunning = 2, kScanPausedOnSignal = 3, kScanPausedByHand = 4 };

// A scan list cut into the network's chunks of at most 1000 entries: each
// chunk's flags are (dwell << 16), bit 0 on the first, bit 1 on the last.
struct TScanListChunk {
  int first;
  int count;
  uint32_t flags;
};
std::vector<TScanListChunk> SplitScanList(int count, unsigned dwellMs);

class TScannerWindow : public TmyComponent, public TMemoryCallback {
public:
  explicit TScannerWindow(TK418windowData* owner);
  ~TScannerWindow() override;

  void DoOnResize() override;
  void DoOnTimer(int timerId) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnMemoryModified(TMemory* memory) override;
  // After a file is read in the group is found again by its path: the new
  // tree's ids may name other groups.
  void OnMemoryLoaded(TMemory* memory) override;

  bool BuildScanList(int direction);
  void BeginScan(int direction);
  void RestartRound();
  void Step(bool force);
  bool NextItem(int* index);
  void TuneToItem(int index, bool keepLevel);
  bool IsSquelched(int index);
  void OnSignalFound(int index);
  void CheckResume();
  int Resume();
  void ShowPauseTime(unsigned milliseconds);
  void UpdateStatus();
  void AddRemoteItems(int count, const TScannerItem* items, int direction, unsigned flags);
  void OnButtonClick(TmyControl* sender);

  // The network's sends, bound by the network option (a client's scan list
  // and scan states, a server's scan state, squelch and results).
  TmyEvent<void(const TScannerItem* items, int count, int direction, unsigned flags)> OnSendScanList;
  TmyEvent<void(uint32_t state, int index)> OnSendScanState;
  TmyEvent<void()> OnSendSquelch;
  TmyEvent<void()> OnSendResults;

  // For the tests.
  int GetCount() const { return static_cast<int>(Round.size()); }
  int GetCurrent() const { return Current; }
  int GetDirection() const { return Direction; }
  const std::vector<TScannerItem>& GetScanList() const { return ScanList; }
  const std::vector<TScannerItem>& GetRoundList() const { return Round; }
  Tmy_ComboBox* GetGroupList() const { return GroupList; }
  Tmy_IntEdit* GetDwell() const { return Dwell; }
  Tmy_Btn2* GetScanDownButton() const { return ScanDown; }
  Tmy_Btn2* GetScanUpButton() const { return ScanUp; }
  Tmy_Btn2* GetStopButton() const { return StopButton; }
  Tmy_Btn2* GetPauseButton() const { return PauseButton; }
  Tmy_Btn2* GetOptionsButton() const { return OptionsButton; }
  Tmy_Btn2* GetCloseButton() const { return CloseButton; }
  Tmy_Btn2* GetPrevGroupButton() const { return PrevGroup; }
  Tmy_Btn2* GetNextGroupButton() const { return NextGroup; }
  Tmy_Label* GetStatus() const { return Status; }
  bool IsClientMode() const { return ClientMode; }
  bool IsServerMode() const { return ServerMode; }
  bool IsTimerRunning() const { return TimerId != -1; }
  // The 50 ms timer's id while it runs (the control timers' seam lets a
  // test tick it through DoOnTimer).
  int GetTimerId() const { return TimerId; }
  static constexpr int kTimerMs = 50;

private:
  void BuildControls();
  // The group list anew: the entry of the group with selectId, else the one
  // reading select, else the first.
  void RebuildGroups(const TmyString& select, uint32_t selectId = 0xFFFFFFFFu);
  TMemoryFolder* SelectedGroup() const;
  void SetState(uint32_t state);
  void StartScanTimer();
  void StopScanTimer();
  void RestorePreselectors();
  void RestoreSquelch();
  void ShowDirection(bool pauseDown);
  void EnableScanControls(bool scanning);
  double Now() const;
  uint32_t Ticks() const;

  TK418windowData* Owner;
  std::vector<TScannerItem> ScanList;
  std::vector<TScannerItem> Round;
  std::vector<TMemoryItemData> Records;
  int Current = 0;
  int Direction = 1;
  int StartCounter = 0;
  double SettleTime = 0;
  uint32_t FoundTick = 0;
  uint32_t ResumeDeadline = 0;
  uint32_t SavedLow = 0, SavedHigh = 0;
  bool PreselectorsChanged = false;
  unsigned SavedTypes = 0;
  int32_t SavedLevel = 0, SavedNoise = 0, SavedVoice = 0;
  bool SavedOn = false;
  // The channel's own squelch is held from a scan's start to its end; the
  // rounds in between find the entries' squelch on the channel.
  bool SquelchSaved = false;
  bool ClientMode = false, ServerMode = false;
  uint32_t ShownState = 0xFFFFFFFFu;
  int TimerId = -1;
  int MinWidth = 0, MinHeight = 0;
  HFONT Font = nullptr;

  Tmy_Label* GroupLabel = nullptr;
  Tmy_ComboBox* GroupList = nullptr;
  std::vector<uint32_t> GroupIds;  // of GroupList's entries, in order
  TmyString ShownGroupText;        // GroupList's text before the last rebuild
  Tmy_Btn2* PrevGroup = nullptr;
  Tmy_Btn2* NextGroup = nullptr;
  Tmy_Label* DwellLabel = nullptr;
  Tmy_IntEdit* Dwell = nullptr;
  Tmy_Btn2* ScanDown = nullptr;
  Tmy_Btn2* StopButton = nullptr;
  Tmy_Btn2* PauseButton = nullptr;
  Tmy_Btn2* ScanUp = nullptr;
  Tmy_Btn2* OptionsButton = nullptr;
  Tmy_Label* StatusLabel = nullptr;
  Tmy_Label* Status = nullptr;
  Tmy_Btn2* CloseButton = nullptr;
};

class TScannerOptions : public TmyMsgBox {
public:
  TScannerOptions(TScannerWindow* parent, TK418windowData* owner);
  ~TScannerOptions() override;
  // The three options from the controls, only while the scanner is stopped.
  void Apply();
  void OnFirstGroupClick(TmyControl* sender);
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override;

  Tmy_Btn2* GetFoundButton(int action) const { return Found[action]; }
  Tmy_Btn2* GetResumeButton(int rule) const { return ResumeRule[rule]; }
  Tmy_IntEdit* GetDelay() const { return Delay; }

private:
  void UpdateEnables();
  TK418windowData* Owner;
  HFONT Font = nullptr;
  Tmy_Btn2* Found[2] = {};
  Tmy_Btn2* ResumeRule[4] = {};
  Tmy_IntEdit* Delay = nullptr;
  Tmy_Label* DelayLabel = nullptr;
};
