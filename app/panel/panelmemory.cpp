// The receiver panel's side of the memory database and the schedules: the
// panel listens to the database and rewrites "Memory.k4m" after every
// change, keeps the memory page's group and item lists in step with it,
// recalls a memory on the active channel and fills a new record from it;
// it names the tuned frequency after a memory or a band, and lists the
// broadcast stations of the schedules near it.
#include <cstring>

#include "demodUnit.h"
#include "k418hostlink.h"
#include "k418memory.h"
#include "k418modes.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mystringgrid.h"
#include "mystringlist.h"
#include "panelUnit.h"
#include "panelbuild.h"
#include "usermemoryfile.h"

using panelbuild::SelectQuietly;

namespace {

// WM_COPYDATA code of the frequency-name report to the host program.
constexpr ULONG_PTR kHostName = 1031;
constexpr int kHostRetryMs = 100;
constexpr unsigned kStationColumns = 3;
constexpr unsigned kStationMinRows = 4;

bool Down(Tmy_Btn2* button) { return button && button->IsDown() != 0; }

// A list's item text selected, -1 when none has it.
int IndexOfText(Tmy_ComboBox* list, const TmyString& text) {
  for (unsigned i = 0; i < list->GetCount(); ++i)
    if (list->GetItem(static_cast<int>(i)) == text) return static_cast<int>(i);
  return -1;
}

// Runs with the item list's change handler unbound.
template <class F>
void WithItemListQuiet(Tmy_ComboBox* list, F f) {
  auto handler = list->OnChange;
  list->OnChange.Reset();
  f();
  list->OnChange = handler;
}

}  // namespace

void TK418Panel::OnMemoryModified(TMemory* memory) {
  if (!State) return;
  if (memory) SaveUserMemoryFile(State, false);
  // The groups listed anew, the one shown before chosen again without
  // tuning when it still exists: found by its id, so a renamed group is
  // shown under its new path, and a deleted one leaves both lists empty.
  const TmyString shownText = MemoryGroupList->GetText();
  MemoryGroupShownText = shownText;
  const int shownIndex = MemoryGroupList->GetItemIndex();
  const uint32_t shown = shownIndex >= 0 && static_cast<size_t>(shownIndex) < MemoryGroupIds.size()
                             ? MemoryGroupIds[static_cast<size_t>(shownIndex)]
                             : kNoMemoryGroup;
  FillMemoryGroups();
  int index = -1;
  if (shown != kNoMemoryGroup) {
    for (size_t i = 0; i < MemoryGroupIds.size() && index < 0; ++i)
      if (MemoryGroupIds[i] == shown) index = static_cast<int>(i);
  } else {
    index = IndexOfText(MemoryGroupList, shownText);
  }
  if (index < 0) {
    if (shown != kNoMemoryGroup) FillMemoryItems(nullptr);
    return;
  }
  WithItemListQuiet(MemoryItemList, [&] { MemoryGroupList->SetItemIndex(index); });
  UpdateFrequencyInfo();
}

void TK418Panel::OnMemoryLoaded(TMemory* memory) {
  (void)memory;
  if (!State) return;
  const int index = IndexOfText(MemoryGroupList, MemoryGroupShownText);
  if (index < 0) {
    SelectQuietly(MemoryGroupList, -1);
    FillMemoryItems(nullptr);
    return;
  }
  if (index == MemoryGroupList->GetItemIndex() &&
      ListedMemoryGroup == MemoryGroupIds[static_cast<size_t>(index)])
    return;
  SelectQuietly(MemoryGroupList, -1);
  WithItemListQuiet(MemoryItemList, [&] { MemoryGroupList->SetItemIndex(index); });
  UpdateFrequencyInfo();
}

void TK418Panel::TuneToMemoryItem(TMemoryItem* item) {
  if (!item) return;
  ApplyMemoryData(&item->Data);
  SelectMemoryItem(item);
}

void TK418Panel::SelectMemoryItem(TMemoryItem* item) {
  if (!item || !item->GetFolder()) return;
  TMemoryFolder* folder = item->GetFolder();
  TmyString path;
  GetMemoryFolderPath(&path, folder);
  int position = -1;
  for (int i = 0; i < folder->GetItemCount(); ++i)
    if (folder->GetItem(i) == item) position = i;
  int group = -1;
  for (size_t i = 0; i < MemoryGroupIds.size() && group < 0; ++i)
    if (MemoryGroupIds[i] == folder->GetId()) group = static_cast<int>(i);
  if (group < 0) group = IndexOfText(MemoryGroupList, path);
  WithItemListQuiet(MemoryItemList, [&] {
    // The group's change refills the item list.
    MemoryGroupList->SetItemIndex(group);
    MemoryItemList->SetItemIndex(position);
  });
}

TMemoryFolder* TK418Panel::MemoryGroupById(uint32_t id) {
  TMemory* memory = State ? State->Memory : nullptr;
  if (!memory || id == kNoMemoryGroup) return nullptr;
  return memory->GetRoot()->FindFolder(id);
}

TMemoryFolder* TK418Panel::SelectedMemoryFolder(bool rootWhenMissing) {
  TMemory* memory = State ? State->Memory : nullptr;
  if (!memory) return nullptr;
  // An entry of the list names its group by id; only a text that is no
  // entry is read as a path.
  const int index = MemoryGroupList->GetItemIndex();
  if (index >= 0 && static_cast<size_t>(index) < MemoryGroupIds.size()) {
    if (TMemoryFolder* folder = MemoryGroupById(MemoryGroupIds[static_cast<size_t>(index)])) return folder;
    return rootWhenMissing ? memory->GetRoot() : nullptr;
  }
  return FindMemoryFolder(memory->GetRoot(), MemoryGroupList->GetText(), !rootWhenMissing);
}

void TK418Panel::FillMemoryItems(TMemoryFolder* folder) {
  MemoryItemList->Clear();
  ListedMemoryGroup = folder ? folder->GetId() : kNoMemoryGroup;
  if (!folder) return;
  for (int i = 0; i < folder->GetItemCount(); ++i) {
    const TMemoryItem* item = folder->GetItem(i);
    TmyString text = item->GetCallsign();
    if (text.GetLength() == 0) text = item->GetDescription();
    if (text.GetLength() == 0) text = FrequencyToStr(static_cast<int64_t>(item->Data.frequency), true, -1);
    MemoryItemList->AddItem(text);
  }
}

void TK418Panel::OnMemoryListChanged(TmyControl* sender) {
  if (sender == MemoryItemList) {
    const int index = MemoryItemList->GetItemIndex();
    // The entries are those of the group they were filled from; one gone
    // recalls nothing.
    TMemoryFolder* folder = MemoryGroupById(ListedMemoryGroup);
    if (index == -1 || !folder || folder->GetItemCount() == 0) return;
    TuneToMemoryItem(folder->GetItem(index < folder->GetItemCount() ? index : 0));
  } else if (sender == MemoryGroupList) {
    if (MemoryGroupList->GetItemIndex() == -1) return;
    FillMemoryItems(SelectedMemoryFolder(true));
    // Tunes to the group's first memory, unless the caller unbound it.
    MemoryItemList->SetItemIndex(0);
  }
}

void TK418Panel::OnMemoryNavButton(TmyControl* sender) {
  const bool group = sender == MemoryGroupPrevButton || sender == MemoryGroupNextButton;
  if (!group && sender != MemoryItemPrevButton && sender != MemoryItemNextButton) return;
  Tmy_ComboBox* list = group ? MemoryGroupList : MemoryItemList;
  const int count = static_cast<int>(list->GetCount());
  if (count == 0) return;
  const int index = list->GetItemIndex();
  const bool back = sender == MemoryGroupPrevButton || sender == MemoryItemPrevButton;
  // Before the first comes the last, after the last the first.
  list->SetItemIndex(back ? (index <= 0 ? count - 1 : index - 1) : (index < 0 || index >= count - 1 ? 0 : index + 1));
}

TMemoryItem* TK418Panel::FindMemoryItemAt(uint64_t f, TMemoryFolder* folder, unsigned width) {
  if (!folder) folder = State && State->Memory ? State->Memory->GetRoot() : nullptr;
  if (!folder) return nullptr;
  const uint64_t half = width / 2;
  for (int i = 0; i < folder->GetItemCount(); ++i) {
    TMemoryItem* item = folder->GetItem(i);
    const uint64_t at = item->Data.frequency;
    // Both edges saturate: an item near 0 Hz (or near the top) keeps its
    // window instead of wrapping round.
    const uint64_t low = at > half ? at - half : 0;
    const uint64_t high = at > UINT64_MAX - half ? UINT64_MAX : at + half;
    if (f >= low && f <= high) return item;
  }
  for (int i = 0; i < folder->GetFolderCount(); ++i)
    if (TMemoryItem* found = FindMemoryItemAt(f, folder->GetFolder(i), width)) return found;
  return nullptr;
}

void TK418Panel::UpdateFrequencyInfo() {
  const uint64_t f = static_cast<uint64_t>(FrequencyEdit->GetValue());
  // The item list shows the memory on this frequency: first in the group
  // shown, else wherever it is kept.
  bool selected = false;
  if (TMemoryFolder* folder = SelectedMemoryFolder(false)) {
    for (int i = 0; i < folder->GetItemCount() && !selected; ++i) {
      if (folder->GetItem(i)->Data.frequency != f) continue;
      SelectQuietly(MemoryItemList, i);
      selected = true;
    }
  }
  if (!selected) {
    if (TMemoryItem* exact = FindMemoryItemAt(f, nullptr, 0)) SelectMemoryItem(exact);
    else SelectQuietly(MemoryItemList, -1);
  }
  TmyString name;
  if (TMemoryItem* nearby = FindMemoryItemAt(f, nullptr, 2 * State->MemorySearchRange)) {
    name = nearby->GetCallsign();
    if (name.GetLength() == 0) name = nearby->GetDescription();
  } else if (f <= UINT32_MAX) {
    const int band = FindBand(static_cast<uint32_t>(f), 0, Bands.GetCount() - 1);
    if (band >= 0) name = Bands.Get(static_cast<unsigned>(band))->name;
  }
  if (FrequencyInfoLabel->GetText() != name) FrequencyInfoLabel->SetText(name, true);
  SendNameToHost();
  LookUpStations();
  RefreshStationGrid();
}

void TK418Panel::SendNameToHost() {
  if (!gHostLink.hosted || !gHostLink.GetHostWindow()) return;
  if (InSendMessage()) {
    // The sender waits for this program: a send back now could deadlock,
    // so the report follows once the message is answered.
    if (HostReportTimer != -1) StopTimer(HostReportTimer);
    HostReportTimer = StartTimer(kHostRetryMs);
    return;
  }
  const TmyString text = FrequencyInfoLabel->GetText();
  COPYDATASTRUCT record = {kHostName, text.GetLength(), const_cast<char*>(text.GetText())};
  const WPARAM from = reinterpret_cast<WPARAM>(State->Window ? State->Window->GetHandle() : nullptr);
  gHostLink.SendToHost(WM_COPYDATA, from, reinterpret_cast<LPARAM>(&record));
}

void TK418Panel::LookUpStations() {
  // Frequencies beyond the schedules' 32 bits match no station.
  const int64_t value = FrequencyEdit->GetValue();
  const int f = value > INT32_MAX ? INT32_MAX : value < 0 ? 0 : static_cast<int>(value);
  const int range = State->TextDB_SearchRange > INT32_MAX ? INT32_MAX : static_cast<int>(State->TextDB_SearchRange);
  if (Down(EiBiButton) && EiBiDatabase) EiBiDatabase->Lookup(f, range, &StationMatches);
  else if (Down(HFCCButton) && HFCCDatabase) HFCCDatabase->Lookup(f, range, &StationMatches);
}

int TK418Panel::RefreshStationGrid() {
  if (!Down(HFCCButton) && !Down(EiBiButton)) return 0;
  const uint32_t previous = StationStamp;
  uint32_t stamp = MainTickCount();
  if (stamp == previous) ++stamp;
  StationStamp = stamp;
  StationRows.Clear();
  bool fresh = false;
  for (int i = 0; i < StationMatches.GetCount(); ++i) {
    auto* record = static_cast<TmyDB_Item*>(StationMatches.GetItem(static_cast<unsigned>(i)));
    if (record->stamp != previous) fresh = true;
    record->stamp = stamp;
    StationRows.Insert(record, static_cast<unsigned>(-1));
  }
  const unsigned count = static_cast<unsigned>(StationRows.GetCount());
  StationGrid->SetSize(count > kStationMinRows ? count : kStationMinRows, kStationColumns);
  if (fresh) StationGrid->Invalidate();
  return static_cast<int>(count);
}

void TK418Panel::GetStationCell(TmyControl*, TmyGridCellInfo* info) {
  if (!info || info->row < 0 || info->row >= StationRows.GetCount()) {
    if (info) info->text = "";
    return;
  }
  const auto* record = static_cast<const TmyDB_Item*>(StationRows.GetItem(static_cast<unsigned>(info->row)));
  const TmyDB_Text* columns[] = {&record->frequencyText, &record->columnA, &record->columnB, &record->columnC};
  info->text = info->col >= 0 && info->col < 4 ? columns[info->col]->String() : TmyString("");
}

void TK418Panel::OnStationDblClick(TmyControl*, int, int) {
  const int row = StationGrid->GetSelectedRow();
  if (row < 0 || row >= StationRows.GetCount()) return;
  const auto* record = static_cast<const TmyDB_Item*>(StationRows.GetItem(static_cast<unsigned>(row)));
  SetFreq(static_cast<uint64_t>(static_cast<uint32_t>(record->frequency)));
  PostSetupUI();
}

void TK418Panel::ApplyMemoryData(const TMemoryItemData* record) {
  if (!record || !GetActiveChannel()) return;
  const TMemoryItemData d = *record;
  SetFreq(d.frequency);
  if (d.flags & kMemoryHasMode) SetMode(static_cast<int>(d.mode));
  if (d.flags & kMemoryHasFilter) {
    if (d.audioFilterOn)
      SetAudioFilter(static_cast<int>(d.audioFilterLow), static_cast<int>(d.audioFilterHigh), d.deEmphasis / 10.0);
    else
      SetAudioFilter(-1, 0, 0.0);
  }
  if (d.flags & kMemoryHasBandwidth) {
    SetBandwidth(static_cast<int>(d.bandwidth));
    if (TK418virtDemod* active = GetActiveChannel()) active->SetBandwidth(static_cast<int32_t>(d.bandwidth));
  }
  if (d.flags & kMemoryHasSquelch) SetSquelch(d.squelchFlags, d.levelSquelch, d.noiseSquelch, d.voiceSquelch);
  PostSetupUI();
}

void TK418Panel::SetSquelch(uint8_t flags, int16_t level, uint16_t noise, uint16_t voice) {
  if (flags & 1) {
    // Bits 1 to 3 are the channel's level, noise and voice types.
    unsigned types = 0;
    if (flags & 2) types |= 0x001;
    if (flags & 4) types |= 0x002;
    if (flags & 8) types |= 0x100;
    TK418SquelchRecord values = {};
    GetSquelchOverride(&values);
    if (flags & 2) values.Level = level;
    if (flags & 4) values.Noise = noise;
    if (flags & 8) values.Voice = voice;
    SetSquelchOverride(&values, types);
  }
  PostSetupUI();
}

void TK418Panel::FillMemoryData(TMemoryItemData* record) {
  TK418virtDemod* active = GetActiveChannel();
  if (!record || !active) return;
  const TK418DemodSettings* s = active->GetSettings();
  const TK418ModeSettings* m = active->GetModeSettings(-1);
  record->flags = 0;
  record->frequency = State->DDCFrequency + static_cast<uint64_t>(static_cast<int64_t>(s->IFShift) + s->IFShift2);
  record->mode = ModeCodeOf(s->ModeIndex) == 0xFFFFFFFFu ? 0 : ModeCodeOf(s->ModeIndex);
  if (m) {
    record->audioFilterOn = m->EnableAudioFilter ? 1 : 0;
    record->audioFilterLow = static_cast<uint32_t>(m->AudioLow);
    record->audioFilterHigh = static_cast<uint32_t>(m->AudioHigh);
    record->deEmphasis = static_cast<int32_t>(m->DeEmph * 10.0f);
    record->bandwidth = static_cast<uint32_t>(m->Bandwidth);
  }
  record->callsign[0] = 0;
  record->description[0] = 0;
  record->hotKey = 0;
  uint8_t squelch = 0;
  if (s->SquelchValid) squelch |= 1;
  if (s->SquelchFlags & 0x001) squelch |= 2;
  if (s->SquelchFlags & 0x002) squelch |= 4;
  if (s->SquelchFlags & 0x100) squelch |= 8;
  record->squelchFlags = squelch;
  record->levelSquelch = static_cast<int16_t>(s->LSquelch);
  record->noiseSquelch = static_cast<uint16_t>(s->NSquelch);
  record->voiceSquelch = static_cast<uint16_t>(s->VSquelch);
}
