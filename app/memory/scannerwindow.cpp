// The memory scanner window and its options dialog (see scannerwindow.h).
#include "scannerwindow.h"

#include <algorithm>

#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "memoryitemedit.h"
#include "memorylook.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydrawing.h"
#include "myintedit.h"
#include "mylabel.h"
#include "myregistry.h"
#include "mystringlist.h"
#include "mystyles.h"
#include "panelUnit.h"
#include "texttable.h"

namespace {

// kRow is the height of each row of controls and kGap the space between them, in pixels.
constexpr int kRow = 20, kGap = 5;
constexpr int kKindLeft = 3, kKindRight = 4, kKindSquare = 8, kKindPause = 12;
// The upper limit BeginScan sets, together with a lower one of 0, to turn the preselectors off.
constexpr uint32_t kPreselectorTop = 50000000;
// The largest number of entries in one message to the peer.
constexpr int kChunk = 1000;

using memlook::UseScheme;

Tmy_Btn2* GlyphButton(TmyControl* parent, int x, int y, int width, int kind) {
  auto* button = new Tmy_Btn2("", parent, x, y, width, kRow);
  UseScheme(button, "Buttons");
  button->SetKind(kind);
  return button;
}

Tmy_Label* RowLabel(unsigned text, TmyControl* parent, int x, int y) {
  auto* label = new Tmy_Label(TableText(text), parent, x, y, 0, 0);
  // The label is made first so that its height is known, then centred in the row. A height of 14
  // moves it down by 3.
  label->Move(x, y + (kRow - label->GetBoundsHeight()) / 2);
  return label;
}

}  // namespace

// Cuts a list into pieces that AddRemoteItems can join again. Bit 1 marks the first piece, bit 2
// the last, and the upper 16 bits carry the dwell time. 2500 entries give pieces of 1000, 1000 and
// 500 with marks 1, 0 and 2. A list that fits in one piece has both marks, and an empty list gives
// no pieces.
std::vector<TScanListChunk> SplitScanList(int count, unsigned dwellMs) {
  std::vector<TScanListChunk> chunks;
  for (int first = 0; first < count; first += kChunk) {
    const int n = std::min(kChunk, count - first);
    // The dwell time must fit in 16 bits; the input field holds it to 1000 at most.
    uint32_t flags = dwellMs << 16;
    if (first == 0) flags |= 1;
    if (first + n == count) flags |= 2;
    chunks.push_back({first, n, flags});
  }
  return chunks;
}

// ---- the window ------------------------------------------------------------------

TScannerWindow::TScannerWindow(TK418windowData* owner)
    : TmyComponent(TableText(577), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, -1, -1, 420, 120,
                   owner && owner->Window ? owner->Window->GetHandle() : nullptr),
      Owner(owner) {
  RegisterTypeId(this, 0, "ScannerWindow");
  Font = memlook::StartWindow(this, nullptr);
  // Must precede the settings, because it creates the controls and works out MinWidth and
  // MinHeight.
  BuildControls();

  TmyString group;
  int width = MinWidth;
  int64_t dwell = 200;
  TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  if (key.OpenKey(Owner->SettingsKey, 0, KEY_ALL_ACCESS)) {
    // A stored width below the minimum is raised to it, and the dwell time is held to the range of
    // its input field.
    width = std::max(MinWidth, key.ReadInteger("ScannerWidth", MinWidth));
    dwell = std::clamp(key.ReadInteger("ScannerDwellTime", 200), 100, 1000);
    group = key.ReadString("MemoryGroup", "");
  }
  Dwell->SetValue(dwell);
  SetClientSize(width, MinHeight);
  DoOnResize();
  // Selects the stored group by name; when it no longer exists, the first entry is chosen.
  RebuildGroups(group);
  CenterOnMonitor();
  Owner->ScannerState = kScanStopped;
  // Registered after the group list is filled, so a notice finds the window ready to rebuild it.
  if (Owner->Memory) Owner->Memory->AddListener(this);
  UpdateStatus();
  EnableScanControls(false);
  SetVisible(true);
}

TScannerWindow::~TScannerWindow() {
  // The timer goes first, so no tick can work on a window that is being taken apart.
  StopScanTimer();
  // A window that goes during a scan gives back what the scan changed, as
  // the stopped state's tick does.
  RestorePreselectors();
  if (SquelchSaved) RestoreSquelch();
  SquelchSaved = false;
  if (Owner->Window) Owner->Window->ResetScannerState();
  // The state lives in the owner and outlasts this window, so it must not be left saying that a
  // scan runs.
  Owner->ScannerState = kScanStopped;
  UpdateStatus();
  TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  if (key.OpenKey(Owner->SettingsKey, 1, KEY_ALL_ACCESS)) {
    key.WriteInteger("ScannerWidth", GetWidth());
    key.WriteInteger("ScannerDwellTime", static_cast<int>(Dwell->GetValue()));
    key.WriteString("MemoryGroup", GroupList->GetText());
  }
  if (Font) DeleteObject(Font);
}

// Each control is placed from the right edge of the one before it, so the order of creation is
// also the order of the layout.
void TScannerWindow::BuildControls() {
  int x = kGap, y = kGap;
  GroupLabel = RowLabel(578, this, x, y);
  GroupList = new Tmy_ComboBox(this, GroupLabel->GetRight() + kGap, y, 200, kRow);
  UseScheme(GroupList, "Edits");
  UseScheme(GroupList->GetButton(), "Combo buttons");
  PrevGroup = GlyphButton(this, GroupList->GetButton()->GetRight() + kGap, y, kRow, kKindLeft);
  NextGroup = GlyphButton(this, PrevGroup->GetRight(), y, kRow, kKindRight);

  y += kRow + kGap;
  DwellLabel = RowLabel(579, this, x, y);
  Dwell = new Tmy_IntEdit(this, GroupList->GetLeft(), y, 70, kRow, 0, 200, 100, 1000, 1, 3);
  Dwell->SetStep(50);
  Dwell->SetUnit("ms");
  UseScheme(Dwell, "Edits");
  if (Tmy_Btn2* drop = Dwell->GetButton()) UseScheme(drop, "Combo buttons");
  // The buttons start after the field's own button when it has one, else after the field itself.
  x = (Dwell->GetButton() ? Dwell->GetButton()->GetRight() : Dwell->GetRight()) + kGap;
  ScanDown = GlyphButton(this, x, y, 30, kKindLeft);
  StopButton = GlyphButton(this, ScanDown->GetRight(), y, 30, kKindSquare);
  PauseButton = GlyphButton(this, StopButton->GetRight(), y, 40, kKindPause);
  ScanUp = GlyphButton(this, PauseButton->GetRight(), y, 30, kKindRight);
  OptionsButton = new Tmy_Btn2(TableText(28), this, ScanUp->GetRight() + kGap, y, 60, kRow);
  UseScheme(OptionsButton, "Buttons");

  y += kRow + kGap;
  StatusLabel = RowLabel(591, this, kGap, y);
  Status = new Tmy_Label(TableText(592), this, StatusLabel->GetRight() + kGap, StatusLabel->GetTop(), 100,
                         StatusLabel->GetBoundsHeight());
  // The wider of the two upper rows sets the right edge, and Close is lined up with it.
  const int right = std::max(NextGroup->GetRight(), OptionsButton->GetRight());
  CloseButton = new Tmy_Btn2(TableText(153), this, right - 60, y, 60, kRow);
  UseScheme(CloseButton, "Buttons");
  for (Tmy_Btn2* b : {PrevGroup, NextGroup, ScanDown, StopButton, PauseButton, ScanUp, OptionsButton, CloseButton})
    b->OnClick.Bind(&TScannerWindow::OnButtonClick, this);
  // Set at the end, when the positions are known. WndProc applies no limits while MinWidth is
  // still zero. The height comes to 80: three rows of 20, the two gaps between them and one above
  // and below.
  MinWidth = right + kGap;
  MinHeight = y + kRow + kGap;
}

void TScannerWindow::DoOnResize() {
  TmyComponent::DoOnResize();
  // The base class may resize the window before the controls exist. Close is made last, so it
  // stands for all of them.
  if (!CloseButton) return;
  // The group list takes the extra width; its buttons and Close keep to
  // the right edge.
  const int w = GetWidth();
  // Placed from the right edge inwards: at a width of 420, NextGroup goes to 395 and PrevGroup to
  // 375.
  NextGroup->Move(w - kGap - kRow, NextGroup->GetTop());
  PrevGroup->Move(NextGroup->GetLeft() - kRow, PrevGroup->GetTop());
  // The list's drop button lies outside the list's own bounds, so its width is taken off as well.
  const int listWidth = PrevGroup->GetLeft() - kGap - GroupList->GetLeft() - GroupList->GetButton()->GetBoundsWidth();
  if (listWidth > 0) GroupList->SetBounds(GroupList->GetLeft(), GroupList->GetTop(), listWidth, kRow);
  CloseButton->Move(w - kGap - CloseButton->GetBoundsWidth(), CloseButton->GetTop());
}

LRESULT TScannerWindow::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETMINMAXINFO && MinWidth > 0) {
    RECT window, client;
    if (GetWindowRect(handle, &window) && ::GetClientRect(handle, &client)) {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const int frameX = (window.right - window.left) - client.right;
      const int frameY = (window.bottom - window.top) - client.bottom;
      // Adding the frame turns the client minimum into the outer size Windows expects. The height
      // has the same minimum and maximum, so the user can change the width alone.
      info->ptMinTrackSize.x = frameX + MinWidth;
      info->ptMinTrackSize.y = frameY + MinHeight;
      info->ptMaxTrackSize.y = frameY + MinHeight;
    }
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}

// The division turns the clock reading into milliseconds, the unit of the dwell time it is
// compared with.
double TScannerWindow::Now() const { return static_cast<double>(MainMonotonic()) / 10000.0; }
uint32_t TScannerWindow::Ticks() const { return MainTickCount(); }

// The state is kept in the owner, shared with the main window. Setting it does little at once; the
// next timer tick acts on it.
void TScannerWindow::SetState(uint32_t state) { Owner->ScannerState = state; }

void TScannerWindow::StartScanTimer() {
  // -1 means that no timer runs. A second call keeps the running one, so there are never two.
  if (TimerId == -1) TimerId = StartTimer(kTimerMs);
}

void TScannerWindow::StopScanTimer() {
  if (TimerId != -1) StopTimer(TimerId);
  TimerId = -1;
}

// Fills the list and picks an entry: by id first, then by name, then the first one. GroupIds is
// filled along with the paths, so an entry's index is also the index of its id.
void TScannerWindow::RebuildGroups(const TmyString& select, uint32_t selectId) {
  GroupList->Clear();
  GroupIds.clear();
  if (Owner->Memory) {
    TmyStringList paths(64, 0);
    SortFoldersByName(Owner->Memory->GetRoot(), "", &paths, &GroupIds);
    for (int i = 0; i < paths.GetCount(); ++i) GroupList->AddItem(*paths.GetString(static_cast<unsigned>(i)));
  }
  int index = -1;
  for (unsigned i = 0; i < GroupIds.size() && index < 0; ++i)
    if (GroupIds[i] == selectId) index = static_cast<int>(i);
  // Runs just when the id was not found. An empty name matches nothing and leads to the first
  // entry.
  for (unsigned i = 0; i < GroupList->GetCount() && index < 0; ++i)
    if (select.GetLength() && GroupList->GetItem(static_cast<int>(i)) == select) index = static_cast<int>(i);
  // An empty list gets no selection at all.
  if (GroupList->GetCount()) GroupList->SetItemIndex(index < 0 ? 0 : index);
}

TMemoryFolder* TScannerWindow::SelectedGroup() const {
  if (!Owner->Memory) return nullptr;
  // An entry names its group by id, so a name holding "/" is its own group.
  const int index = GroupList->GetItemIndex();
  if (index >= 0 && static_cast<size_t>(index) < GroupIds.size())
    return Owner->Memory->GetRoot()->FindFolder(GroupIds[static_cast<size_t>(index)]);
  // With no valid entry selected, the text in the box is looked up as a path instead.
  return FindMemoryFolder(Owner->Memory->GetRoot(), GroupList->GetText(), true);
}

void TScannerWindow::OnMemoryModified(TMemory* memory) {
  (void)memory;
  TraceDebug(this, 0, "Memory changed, re-reading groups to the combobox");
  // The group is looked up before the rebuild, which clears both the list and the ids. Its id
  // keeps the selection right even when the group was renamed.
  TMemoryFolder* shown = SelectedGroup();
  // Kept in a member because OnMemoryLoaded later uses this name to find the group again.
  ShownGroupText = GroupList->GetText();
  RebuildGroups(ShownGroupText, shown ? shown->GetId() : 0xFFFFFFFFu);
}

void TScannerWindow::OnMemoryLoaded(TMemory* memory) {
  (void)memory;
  RebuildGroups(ShownGroupText);
}

// Collects the selected group's memories for a scan. False means no scan can start; with the power
// off the old lists are left alone, while later failures leave them empty.
bool TScannerWindow::BuildScanList(int direction) {
  if (!Owner->Window || !Owner->Window->IsPowerOn()) return false;
  ScanList.clear();
  Round.clear();
  Records.clear();
  if (!Owner->Memory) return false;
  TMemoryFolder* folder = SelectedGroup();
  if (!folder) return false;
  // Whole records are copied, so editing or deleting a memory during the scan does not disturb it.
  // Memories with the lockout flag are left out.
  for (int i = 0; i < folder->GetItemCount(); ++i)
    if (!(folder->GetItem(i)->Data.flags & kMemoryScanLockout)) Records.push_back(folder->GetItem(i)->Data);
  if (Records.empty()) {
    TraceDebug(this, 0, "There are no memories to scan");
    return false;
  }
  // Direction 1 sorts upwards and any other value downwards. Memories with equal frequencies keep
  // their order in the folder.
  std::stable_sort(Records.begin(), Records.end(), [direction](const TMemoryItemData& a, const TMemoryItemData& b) {
    return direction == 1 ? a.frequency < b.frequency : a.frequency > b.frequency;
  });
  // ScanList gets its entries in the order of Records, so one index serves both. OnSignalFound
  // depends on this.
  for (const TMemoryItemData& d : Records) {
    TScannerItem e;
    // The offset is taken off so that the frequency is stored in 32 bits, and TuneToItem adds it
    // again. A result of zero marks an entry that NextItem passes over.
    e.frequency = static_cast<uint32_t>(d.frequency - Owner->DisplayOffset);
    e.bandwidth = static_cast<uint16_t>(d.bandwidth);
    e.mode = static_cast<uint8_t>(d.mode);
    e.squelchFlags = d.squelchFlags;
    e.levelSquelch = d.levelSquelch;
    e.noiseSquelch = static_cast<uint8_t>(d.noiseSquelch);
    e.voiceSquelch = static_cast<uint8_t>(d.voiceSquelch);
    ScanList.push_back(e);
  }
  return true;
}

// Starts a scan and also each new round of one, so whatever it saves must be protected from being
// saved twice.
void TScannerWindow::BeginScan(int direction) {
  TraceDebug(this, 0, "Scan %s, %d items, options %d,%d", direction == 1 ? "right" : "left",
             static_cast<int>(ScanList.size()), static_cast<int>(Owner->ScannerFoundAction),
             static_cast<int>(Owner->ScannerResumeAction));
  TK418Panel* panel = Owner->Window ? Owner->Window->GetPanel() : nullptr;
  TK418virtDemod* active = panel ? panel->GetActiveChannel() : nullptr;
  // A second round finds SquelchSaved set and keeps the user's values; otherwise it would save
  // those the scan itself had put in.
  if (active && !SquelchSaved) {
    SquelchSaved = true;
    TK418SquelchRecord values = {};
    SavedTypes = panel->GetSquelchOverride(&values);
    SavedLevel = values.Level;
    SavedNoise = values.Noise;
    SavedVoice = values.Voice;
    // Whether squelch was in force at all is saved too, since RestoreSquelch removes the override
    // when it was not.
    SavedOn = active->GetSettings()->SquelchValid != 0;
  }
  SetState(kScanStarting);
  Direction = direction;
  // Zero lets RestartRound go ahead on its first tick.
  StartCounter = 0;
  // The round works on its own copy, so the full list is there again for the next round.
  Round = ScanList;
  StartScanTimer();
  uint32_t low = 0, high = 0;
  // Nothing is saved or changed when the range is already fully open, and RestorePreselectors then
  // has nothing to undo.
  if (Owner->Device && Owner->Device->GetPreselectors(&low, &high) && !(low == 0 && high == kPreselectorTop)) {
    SavedLow = low;
    SavedHigh = high;
    PreselectorsChanged = true;
    TraceDebug(this, 0, "Preselectors turned off");
    Owner->Device->SetPreselectors(0, kPreselectorTop);
  }
  // With a client link, the peer does the scanning. This side sends the list, marks the start as
  // done and shows the running state.
  if (ClientMode) {
    for (const TScanListChunk& c : SplitScanList(static_cast<int>(ScanList.size()), static_cast<unsigned>(Dwell->GetValue())))
      OnSendScanList.Invoke(ScanList.data() + c.first, c.count, direction, c.flags);
    SetState(kScanRunning);
    StartCounter = -1;
  }
}

void TScannerWindow::RestorePreselectors() {
  if (!PreselectorsChanged) return;
  // Cleared at once, so further calls, such as one on each tick of a manual pause, do nothing.
  PreselectorsChanged = false;
  TraceDebug(this, 0, "Preselectors turned on");
  if (Owner->Device) Owner->Device->SetPreselectors(SavedLow, SavedHigh);
}

// Puts the saved values back but leaves SquelchSaved set, because Resume calls this in the middle
// of a scan. Code that ends the scan clears the flag itself.
void TScannerWindow::RestoreSquelch() {
  TK418Panel* panel = Owner->Window ? Owner->Window->GetPanel() : nullptr;
  if (!panel) return;
  if (SavedOn) {
    TK418SquelchRecord values = {};
    values.Level = SavedLevel;
    values.Noise = SavedNoise;
    values.Voice = SavedVoice;
    panel->SetSquelchOverride(&values, SavedTypes);
  } else {
    panel->SetSquelchOverride(nullptr, 0);
  }
}

void TScannerWindow::ShowDirection(bool pauseDown) {
  // The arguments follow Direction and not the last click, so a button pressed in vain does not
  // stay down.
  ScanUp->SetDown(Direction == 1 ? 1 : 0, 0);
  ScanDown->SetDown(Direction == 1 ? 0 : 1, 0);
  PauseButton->SetDown(pauseDown ? 1 : 0, 0);
}

// The group and the dwell time are locked during a scan. The two direction buttons are not
// touched, so they can start a new scan or resume a paused one.
void TScannerWindow::EnableScanControls(bool scanning) {
  GroupList->SetEnabled(!scanning);
  PrevGroup->SetEnabled(!scanning);
  NextGroup->SetEnabled(!scanning);
  Dwell->SetEnabled(!scanning);
  StopButton->SetEnabled(scanning);
  PauseButton->SetEnabled(scanning);
}

// Drives the scan. Buttons and peers set the owner's state, and each tick here brings the controls
// and the receiver into line with it. Other timers go to the base class.
void TScannerWindow::DoOnTimer(int timerId) {
  if (timerId != TimerId || TimerId == -1) {
    TmyComponent::DoOnTimer(timerId);
    return;
  }
  UpdateStatus();
  switch (Owner->ScannerState) {
    case kScanStopped:
      TraceDebug(this, 0, "Scan stopped");
      RestorePreselectors();
      if (SquelchSaved) RestoreSquelch();
      SquelchSaved = false;
      EnableScanControls(false);
      ScanUp->SetDown(0, 0);
      ScanDown->SetDown(0, 0);
      PauseButton->SetDown(0, 0);
      PauseButton->SetKind(kKindPause);
      PauseButton->SetCaption("");
      // With the timer gone, the clean-up above runs once and not on each tick.
      StopScanTimer();
      // Posted and not sent, so the window is closed after this tick has returned.
      if (ServerMode) PostMessageA(handle, WM_CLOSE, 0, 0);
      break;
    case kScanStarting:
      TraceDebug(this, 0, "Scan starting");
      ShowDirection(false);
      EnableScanControls(true);
      RestartRound();
      break;
    case kScanRunning:
      TraceDebug(this, 0, "Scan running");
      ShowDirection(false);
      EnableScanControls(true);
      PauseButton->SetCaption("");
      // May change the state or begin a new round, so it comes after the controls are set.
      Step(false);
      break;
    case kScanPausedOnSignal:
      TraceDebug(this, 0, "Scan paused on a signal");
      ShowDirection(true);
      EnableScanControls(true);
      CheckResume();
      break;
    case kScanPausedByHand:
      TraceDebug(this, 0, "Scan paused manually");
      RestorePreselectors();
      ShowDirection(true);
      EnableScanControls(true);
      PauseButton->SetKind(kKindPause);
      PauseButton->SetCaption("");
      break;
    default:
      break;
  }
}

void TScannerWindow::RestartRound() {
  // A counter of -1 means the start was already done: this tick is let pass, the counter becomes 0
  // and the next tick goes on. After BeginScan the counter is 0, so the first tick goes straight
  // through.
  if (StartCounter++ == -1) return;
  StartCounter = -1;
  Current = 0;
  // NextItem searches behind the given index, so entry 0 has to be tested here.
  if (Round.empty() || (Round[0].frequency == 0 && !NextItem(&Current))) {
    TraceDebug(this, 0, "No mems left for scanning, restarting scan");
    // The old timer is dropped first so that BeginScan starts a new one.
    StopScanTimer();
    BeginScan(Direction);
    return;
  }
  RestorePreselectors();
  SetState(kScanRunning);
  TuneToItem(Current, false);
}

// Decides on each tick whether to wait, stop on a signal or go on. With force set, both the
// waiting and the signal check are skipped, which is how Resume leaves a station that is still
// live.
void TScannerWindow::Step(bool force) {
  if (ClientMode) return;
  if (!force) {
    // Until SettleTime, the measurements may not yet belong to the new frequency.
    if (Now() < SettleTime) return;
    if (!IsSquelched(Current)) {
      OnSignalFound(Current);
      return;
    }
    // The dwell time counts from SettleTime, 100 ms after tuning. With 200 ms set, a quiet entry
    // is left at the first tick 300 ms or more after tuning.
    if (Now() - SettleTime < static_cast<double>(Dwell->GetValue())) return;
  }
  if (NextItem(&Current)) {
    TraceDebug(this, 0, "Scan next step [%d]", Current);
    TuneToItem(Current, false);
  } else {
    // The next round starts from the full list in the same direction.
    TraceDebug(this, 0, "End scan round");
    StopScanTimer();
    BeginScan(Direction);
  }
}

// Finds the next entry with a frequency. When there is none, *index keeps its value and the round
// is over.
bool TScannerWindow::NextItem(int* index) {
  for (int i = *index + 1; i < static_cast<int>(Round.size()); ++i)
    if (Round[static_cast<size_t>(i)].frequency != 0) {
      *index = i;
      return true;
    }
  return false;
}

// Sets the receiver to one entry. With keepLevel set, the measurements and SettleTime are left
// alone, for a signal that is already being received.
void TScannerWindow::TuneToItem(int index, bool keepLevel) {
  // A peer's index is taken only when it names an entry.
  if (ClientMode || index < 0 || index >= static_cast<int>(Round.size())) return;
  TK418Panel* panel = Owner->Window ? Owner->Window->GetPanel() : nullptr;
  if (!panel) return;
  const TScannerItem& e = Round[static_cast<size_t>(index)];
  panel->SetMode(e.mode);
  panel->SetBandwidth(e.bandwidth);
  // Added in 64 bits, since the sum can exceed what the stored 32-bit frequency holds.
  panel->SetFreq(static_cast<uint64_t>(e.frequency) + Owner->DisplayOffset);
  panel->SetSquelch(e.squelchFlags, e.levelSquelch, e.noiseSquelch, e.voiceSquelch);
  if (ServerMode) OnSendSquelch.Invoke();
  if (!keepLevel) {
    if (TK418virtDemod* active = panel->GetActiveChannel()) {
      // The results are set to silence: a very low level, full noise and no voice. Otherwise the
      // last station's readings could pass for a signal on the new frequency.
      TK418DemodResults* r = active->GetResults();
      r->SquelchClosed = 1;
      r->RMSLevel = -200.0f;
      r->NoiseContent = 100.0;
      r->VoiceLevel = 0.0;
    }
    SettleTime = Now() + 100.0;
  }
}

// Compares the channel's measurements with the entry's thresholds. An index outside the round
// counts as squelched, so the scan does not stop for it.
bool TScannerWindow::IsSquelched(int index) {
  if (index < 0 || index >= static_cast<int>(Round.size())) return true;
  const TScannerItem& e = Round[static_cast<size_t>(index)];
  // These starting values keep an unused threshold from closing the squelch. An entry without
  // thresholds therefore counts as live when the channel has none in force either.
  int level = -1000, noise = 255, voice = 0;
  TK418Panel* panel = Owner->Window ? Owner->Window->GetPanel() : nullptr;
  TK418virtDemod* active = panel ? panel->GetActiveChannel() : nullptr;
  if (e.squelchFlags & 1) {
    if (e.squelchFlags & 2) level = e.levelSquelch;
    if (e.squelchFlags & 4) noise = e.noiseSquelch;
    if (e.squelchFlags & 8) voice = e.voiceSquelch;
  } else if (active && active->GetSettings()->SquelchValid) {
    const TK418DemodSettings* s = active->GetSettings();
    if (s->SquelchFlags & 0x001) level = s->LSquelch;
    if (s->SquelchFlags & 0x002) noise = static_cast<int>(s->NSquelch);
    if (s->SquelchFlags & 0x100) voice = static_cast<int>(s->VSquelch);
  }
  int mLevel = -200, mNoise = 100, mVoice = 0;
  if (active) {
    const TK418DemodResults* r = active->GetResults();
    mLevel = static_cast<int>(r->RMSLevel);
    mNoise = static_cast<int>(r->NoiseContent) & 0xFF;
    mVoice = static_cast<int>(r->VoiceLevel) & 0xFF;
  }
  // One failed test is enough. With a level threshold of -90, a reading of -95 is squelched
  // however good noise and voice are.
  const bool squelched = mLevel < level || mNoise > noise || mVoice < voice;
  TraceDebug(this, 0, "Check squelched %d: %d [%d,%d,%d] -> [%d,%d,%d] => %s", index, static_cast<int>(e.frequency),
             level, noise, voice, mLevel, mNoise, mVoice, squelched ? "SQUELCHED" : "LIVE");
  return squelched;
}

void TScannerWindow::OnSignalFound(int index) {
  if (index < 0 || index >= static_cast<int>(Round.size())) return;
  // Applies the entry again but keeps its readings, so the signal just found is not wiped out.
  TuneToItem(index, true);
  Current = index;
  TraceDebug(this, 0, "Scan found signal [%d]", index);
  SetState(Owner->ScannerFoundAction == 1 ? kScanStopped : kScanPausedOnSignal);
  FoundTick = Ticks();
  // The delay is set in seconds and the ticks are in milliseconds: 5 puts the deadline 5000 ticks
  // after the find.
  ResumeDeadline = FoundTick + Owner->ScannerDelayTime * 1000;
  // A server pauses whatever the found action says, and reports the results and the index, because
  // its client decides how to go on.
  if (ServerMode) {
    OnSendResults.Invoke();
    SetState(kScanPausedOnSignal);
    OnSendScanState.Invoke(kScanPausedOnSignal, index);
  } else if (index < static_cast<int>(Records.size())) {
    if (TK418Panel* panel = Owner->Window ? Owner->Window->GetPanel() : nullptr)
      panel->ApplyMemoryData(&Records[static_cast<size_t>(index)]);
  }
}

// Called on each tick while the scan is paused on a signal. The resume action chooses what ends
// the pause.
void TScannerWindow::CheckResume() {
  if (ServerMode) {
    // The server shows no countdown, since it does not end the pause by itself.
    ShowPauseTime(static_cast<unsigned>(-1));
    return;
  }
  const uint32_t now = Ticks();
  const bool passed = now >= ResumeDeadline;
  switch (Owner->ScannerResumeAction) {
    case 0:
      TraceDebug(this, 0, "Check paused until disappears");
      // Waits for the signal to go, without a time limit.
      if (IsSquelched(Current)) Resume();
      else ShowPauseTime(static_cast<unsigned>(-1));
      break;
    case 1:
      TraceDebug(this, 0, "Check paused until delay time: %d", static_cast<int>(ResumeDeadline - now));
      // Goes on after the delay even when the signal is still there.
      if (passed) Resume();
      else ShowPauseTime(ResumeDeadline - now);
      break;
    case 2:
      TraceDebug(this, 0, "Check paused until disappears during delay time: %d", static_cast<int>(ResumeDeadline - now));
      // Whichever comes first, the end of the delay or of the signal.
      if (passed || IsSquelched(Current)) Resume();
      else ShowPauseTime(ResumeDeadline - now);
      break;
    case 3:
      TraceDebug(this, 0, "Check paused until no signal for: %d", static_cast<int>(ResumeDeadline - now));
      if (passed) {
        Resume();
      } else {
        // Each tick with a signal puts the deadline off again, so the delay measures unbroken
        // silence. With a delay of 5, a signal last heard at tick 1000 lets the scan go on at
        // about 6000.
        if (!IsSquelched(Current)) ResumeDeadline = now + Owner->ScannerDelayTime * 1000;
        ShowPauseTime(ResumeDeadline - now);
      }
      break;
    default:
      // No rule: the scan waits for a button.
      ShowPauseTime(static_cast<unsigned>(-1));
      break;
  }
}

// Leaves a pause and returns the state that results. It is read back from the owner because Step
// can change it again by beginning a new round.
int TScannerWindow::Resume() {
  SetState(kScanRunning);
  // Done before Step, which tunes the next entry and sets that entry's own squelch.
  RestoreSquelch();
  // A client asks its peer to go on and tunes nothing itself.
  if (ClientMode) OnSendScanState.Invoke(kScanRunning, Current);
  else Step(true);
  return static_cast<int>(Owner->ScannerState);
}

void TScannerWindow::ShowPauseTime(unsigned milliseconds) {
  // -1 stands for a pause without a known end, shown without a number.
  if (milliseconds == static_cast<unsigned>(-1)) {
    PauseButton->SetCaption("");
  } else {
    TmyString text;
    // Rounds up once 300 ms or more of a second remain: 5000 gives 5, 1300 gives 2 and 299 gives
    // 0.
    text.Format("  %u", (milliseconds + 700) / 1000);
    PauseButton->SetCaption(text);
    PauseButton->SetGlyphOffset(7, 0);
  }
  // The pause glyph blinks: it is off for the first 300 ms after the find, on for the next 300,
  // and so on.
  PauseButton->SetKind(((Ticks() - FoundTick) / 300) % 2 ? kKindPause : 0);
}

void TScannerWindow::UpdateStatus() {
  // Starting is shown as running, so the text does not flicker at the beginning of each round.
  const uint32_t shown = Owner->ScannerState == kScanStarting ? kScanRunning : Owner->ScannerState;
  // Called on each tick, so the main window is told just when the shown state changes.
  if (shown == ShownState) return;
  ShownState = shown;
  if (Owner->Window) Owner->Window->OnScannerStateChanged();
  const unsigned text = shown == kScanStopped ? 592 : shown == kScanRunning ? 593 : 594;
  Status->SetText(TableText(text), false);
}

// Takes a scan list from a peer in pieces, with the flags that SplitScanList makes. The scan
// begins with the piece marked as last, so the pieces must arrive in order.
void TScannerWindow::AddRemoteItems(int count, const TScannerItem* items, int direction, unsigned flags) {
  if (count <= 0 || !items) {
    TraceDebug(this, 0, "There are no memories to scan");
    return;
  }
  ClientMode = Owner->ClientLinkConnected != 0;
  ServerMode = Owner->ServerWindowOpen != 0;
  if (flags & 1) {
    // The first piece starts a new list. Records is emptied too, since its entries would no longer
    // match the indexes.
    ScanList.clear();
    Records.clear();
  }
  ScanList.insert(ScanList.end(), items, items + count);
  if (flags & 2) {
    // Flags of 0x00C80002 mean the last piece with a dwell time of 200. A value outside the
    // field's range is clamped.
    Dwell->SetValue(std::clamp<int64_t>(flags >> 16, 100, 1000));
    BeginScan(direction);
  }
}

void TScannerWindow::OnButtonClick(TmyControl* sender) {
  if (sender == ScanUp || sender == ScanDown) {
    const int direction = sender == ScanUp ? 1 : 0;
    // The same direction during a pause on a signal means go on; the other direction builds a new
    // list and starts over.
    if (Owner->ScannerState == kScanPausedOnSignal && direction == Direction) {
      Resume();
      return;
    }
    // The mode is read anew at each start, as a link may have opened or closed since the last
    // scan.
    ClientMode = Owner->ClientLinkConnected != 0;
    ServerMode = Owner->ServerWindowOpen != 0;
    if (BuildScanList(direction)) {
      BeginScan(direction);
    } else if (Owner->ScannerState == kScanStopped) {
      // A scan that did not start shows no direction.
      ScanUp->SetDown(0, 0);
      ScanDown->SetDown(0, 0);
    }
  } else if (sender == PauseButton) {
    if (Owner->ScannerState == kScanStopped) return;
    if (Owner->ScannerState == kScanPausedByHand) {
      // A pause made before the start was finished goes back to starting, since no entry has been
      // tuned yet.
      if (StartCounter == -1) Resume();
      else SetState(kScanStarting);
    } else {
      // The next tick restores the preselectors and updates the buttons.
      SetState(kScanPausedByHand);
      if (ClientMode) OnSendScanState.Invoke(kScanPausedByHand, Current);
    }
  } else if (sender == StopButton) {
    if (Owner->Window) Owner->Window->ResetScannerState();
    else SetState(kScanStopped);
  } else if (sender == PrevGroup || sender == NextGroup) {
    const int n = static_cast<int>(GroupList->GetCount());
    if (n == 0) return;
    int i = GroupList->GetItemIndex() + (sender == NextGroup ? 1 : -1);
    // The choice wraps at both ends. With 5 groups, going back from 0 gives -1 and so 4; going on
    // from 4 gives 5 and so 0.
    if (i < 0) i = n - 1;
    if (i >= n) i = 0;
    GroupList->SetItemIndex(i);
  } else if (sender == OptionsButton) {
    TScannerOptions options(this, Owner);
    // Posted before Execute, so the message is waiting when the dialog begins to handle messages.
    options.PostUserMessage(kMemoryDialogHookMessage, 0, 0);
    // 0 is the index of the default button set in the dialog's constructor. Any other result
    // discards the changes.
    if (options.Execute(true, true) == 0) options.Apply();
  } else if (sender == CloseButton) {
    SetState(kScanStopped);
    if (ClientMode) OnSendScanState.Invoke(kScanStopped, 0);
    // Posted, so this button's handler has returned before the window closes.
    PostMessageA(handle, WM_CLOSE, 0, 0);
  }
}

// ---- the options dialog -------------------------------------------------------------

TScannerOptions::TScannerOptions(TScannerWindow* parent, TK418windowData* owner)
    : TmyMsgBox(parent ? parent->GetHandle() : nullptr, 2, TableText(580)), Owner(owner) {
  SetSkinned(true);
  if (TmyStyleRef* panel = gCurrentStyles.Find("Panel")) {
    SetStyle(panel);
    GetPanel()->SetStyle(panel);
  }
  // The dialog owns this font and deletes it in its destructor.
  Font = MakeFont(-11, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  SetFont(Font);
  TmyControl* content = GetPanel();
  int y = 10;
  RowLabel(581, content, 10, y);
  y += kRow + 2;
  for (int i = 0; i < 2; ++i) {
    Found[i] = new Tmy_Btn2(TableText(582 + static_cast<unsigned>(i)), content, 20, y, 240, kRow);
    UseScheme(Found[i], "Buttons");
    // The two sets of choices get different group numbers, so a choice in one does not affect the
    // other.
    Found[i]->SetGroup(0x5C01);
    Found[i]->OnClick.Bind(&TScannerOptions::OnFirstGroupClick, this);
    y += kRow + 2;
  }
  y += 6;
  RowLabel(584, content, 10, y);
  y += kRow + 2;
  for (int i = 0; i < 4; ++i) {
    ResumeRule[i] = new Tmy_Btn2(TableText(585 + static_cast<unsigned>(i)), content, 20, y, 240, kRow);
    UseScheme(ResumeRule[i], "Buttons");
    ResumeRule[i]->SetGroup(0x5C02);
    y += kRow + 2;
  }
  y += 6;
  DelayLabel = RowLabel(589, content, 20, y);
  // The stored delay is clamped to the 1 to 60 seconds the field accepts.
  Delay = new Tmy_IntEdit(content, 120, y, 60, kRow, 0, std::clamp<int64_t>(owner->ScannerDelayTime, 1, 60), 1, 60, 1, 3);
  Delay->SetUnit("s");
  UseScheme(Delay, "Edits");
  if (Tmy_Btn2* drop = Delay->GetButton()) UseScheme(drop, "Combo buttons");

  Found[owner->ScannerFoundAction == 1 ? 1 : 0]->SetDown(1, 0);
  const uint32_t rule = owner->ScannerResumeAction;
  // The setting is used as an array index, so any value other than 0, 2 or 3 selects entry 1; a
  // stored 7 gives 1.
  ResumeRule[rule == 0 || rule == 2 || rule == 3 ? rule : 1]->SetDown(1, 0);
  SetButtonText(0, TableText(98), kRow);
  SetButtonText(1, TableText(14), kRow);
  SetDefaultButton(0);
  SetCancelButton(1);
  GetPanel()->AutoSize(20, 10);
  // Comes last because it reads which of the Found buttons is down.
  UpdateEnables();
}

TScannerOptions::~TScannerOptions() {
  if (Font) DeleteObject(Font);
}

// The choices can be changed just while no scan runs. The resume rules and the delay also need the
// first Found choice, since without a pause they have no effect.
void TScannerOptions::UpdateEnables() {
  const bool stopped = Owner->ScannerState == kScanStopped;
  for (Tmy_Btn2* b : Found) b->SetEnabled(stopped);
  const bool pause = stopped && Found[0]->IsDown();
  for (Tmy_Btn2* b : ResumeRule) b->SetEnabled(pause);
  Delay->SetEnabled(pause);
  DelayLabel->SetEnabled(pause);
}

void TScannerOptions::OnFirstGroupClick(TmyControl* sender) {
  (void)sender;
  UpdateEnables();
}

void TScannerOptions::Apply() {
  // A scan may have begun before the dialog was accepted; the settings it is using are then left
  // as they are.
  if (Owner->ScannerState != kScanStopped) return;
  Owner->ScannerDelayTime = static_cast<uint32_t>(Delay->GetValue());
  for (uint32_t i = 0; i < 4; ++i)
    if (ResumeRule[i]->IsDown()) Owner->ScannerResumeAction = i;
  // Stored as 0 for pausing and 1 for stopping, the value OnSignalFound tests.
  Owner->ScannerFoundAction = Found[0]->IsDown() ? 0 : 1;
}

void TScannerOptions::DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) {
  // This is the message posted before Execute; other numbers are left to the base class.
  if (id == static_cast<int>(kMemoryDialogHookMessage)) RunMemoryDialogHook(this);
  else TmyMsgBox::DoOnUserMessage(id, wParam, lParam);
}
