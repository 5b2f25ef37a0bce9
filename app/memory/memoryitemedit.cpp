// The memory item edit dialog (see memoryitemedit.h).
#include "memoryitemedit.h"

#include <cstring>

#include "k418modes.h"
#include "mainclock.h"
#include "memorylook.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydrawing.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mypanel.h"
#include "mystyles.h"
#include "texttable.h"

namespace {

// Edits one memory record in a modal dialog and writes the result back into the caller's record.
// The constructor fills the controls from the record, the click handlers keep SelectedMode and the
// enabled states in step, and OnOkClick stores the fields before it ends the dialog with result 1.
// Execute wraps that life: create, post the hook message, run modally, delete, and tell whether OK
// ended it. The hook below also serves the group dialogs, which call RunMemoryDialogHook on the
// same message; while it is null nothing happens.
TMemoryDialogHook gDialogHook = nullptr;

constexpr int kRow = 20;
constexpr int kMargin = 10;
constexpr int kFieldX = 80;          // where the edits of the first rows start
constexpr int kModeWidth = 36;
// With 11 modes this is 80 + 11 * 36 = 476: the row of mode buttons sets the width, and the fields
// above it end at the same x.
constexpr int kRightEdge = kFieldX + TMemoryItemEditWindow::kModeCount * kModeWidth;
constexpr int kRightColumn = 260;    // the filter group, under the bandwidth
constexpr int kButtonWidth = 65;
// 100-ns ticks from 1601-01-01 to 2000-01-01 00:00 UTC.
constexpr int64_t kTicks2000 = 125911584000000000LL;

using memlook::UseScheme;

}  // namespace

void SetMemoryDialogHook(TMemoryDialogHook hook) { gDialogHook = hook; }
void RunMemoryDialogHook(TmyComponent* dialog) {
  if (gDialogHook) gDialogHook(dialog);
}

// Index i means the same mode here and in kModeCaptions, and also the button's place from the
// left, so both tables must change together. The codes are what the record stores; 0 is a real
// mode (CW), not a mark for "none".
const uint32_t TMemoryItemEditWindow::kModeCodes[kModeCount] = {1, 8, 4, 5, 0, 2, 14, 13, 18, 7, 20};
const char* const TMemoryItemEditWindow::kModeCaptions[kModeCount] = {"AM",  "AMS", "LSB", "USB", "CW", "FM",
                                                                       "ISB", "DSB", "DRM", "FSK", "UDM"};

// SelectedMode starts from the record, so a mode without a button survives OK unless the user
// clicks one. The flags and the text ends are put in order in the caller's record right here,
// before any button is pressed.
TMemoryItemEditWindow::TMemoryItemEditWindow(TMemory* memory, TMemoryItemData* record, TmyString title, HWND owner)
    : TmyComponent(title.GetText(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                   WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME, -1, -1, 490, 379, owner),
      Record(record), Memory(memory), SelectedMode(record->mode) {
  // A dialog lives on the caller's stack or heap; its destruction is the
  // caller's, not the window's.
  deleteWhenDestroyed = false;
  Font = memlook::StartWindow(this, owner);

  // What the dialog stores is fixed: mode, bandwidth, squelch and filter,
  // and the lockout as the user sets it; both texts end inside their fields.
  record->flags = (record->flags & kMemoryScanLockout) | 0x1B;
  record->callsign[31] = 0;
  record->description[63] = 0;

  // Must exist before the first AddLabel or AddCheck, since both put their controls on it.
  Content = new Tmy_Panel(this, 0, 0, 0, 0);
  UseScheme(Content, "Panel");
  Content->SetAlign(7);

  int y = kMargin;
  AddLabel(554, kMargin, y);
  // Its drop button (a row square) lies right of the list's own width and
  // ends where the other fields end.
  HotKey = new Tmy_ComboBox(Content, kRightEdge - 45 - kRow, y, 45, kRow);
  UseScheme(HotKey, "Edits");
  UseScheme(HotKey->GetButton(), "Combo buttons");
  Tmy_Label* hotLabel = AddLabel(560, 0, y);
  // The label's width is known only once it exists, so it is made at x 0 and then moved to end 5
  // pixels left of the list. Callsign takes the room that remains, so it has to come after this
  // move.
  hotLabel->Move(HotKey->GetLeft() - 5 - hotLabel->GetBoundsWidth(), hotLabel->GetTop());
  Callsign = new Tmy_Edit(Content, kFieldX, y, hotLabel->GetLeft() - 10 - kFieldX, kRow, 0x41);
  Callsign->SetMaxLength(31);
  Callsign->SetText(MemoryText(record->callsign, 32));
  HotKey->AddItem(TableText(561));
  for (int n = 2; n <= 12; ++n) {
    // F2 gives 2 + 111 = 113, which is VK_F2, and F12 gives 123.
    const unsigned key = static_cast<unsigned>(n + 111);
    TMemoryItem* holder = memory ? memory->GetHotkeyItem(key) : nullptr;
    TmyString entry;
    // A star marks a key that some memory holds, except the record's own key, which would
    // otherwise look taken by itself. A marked key can still be picked. Without a memory no key is
    // marked.
    entry.Format("%sF%d", holder && record->hotKey != key ? "* " : "", n);
    HotKey->AddItem(entry);
  }
  HotKey->SetItemIndex(0);
  // Item 0 is the entry for no key, so F2 (113) is item 1 and F12 (123) item 11; OnOkClick adds
  // the 112 back.
  if (IsMemoryHotKey(record->hotKey)) HotKey->SetItemIndex(static_cast<int>(record->hotKey - 112));

  y += kRow + 5;
  AddLabel(396, kMargin, y);
  Description = new Tmy_Edit(Content, kFieldX, y, kRightEdge - kFieldX, kRow, 0x41);
  Description->SetMaxLength(63);
  Description->SetText(MemoryText(record->description, 64));

  y += kRow + 5;
  AddLabel(399, kMargin, y);
  Frequency = new Tmy_FrequencyEdit(Content, kFieldX, y, 100, kRow, static_cast<int64_t>(record->frequency), 1000,
                                    20000000000LL);
  Frequency->SetCommitOnFocusLoss(1);
  Bandwidth = new Tmy_FrequencyEdit(Content, kRightEdge - 70, y, 70, kRow, record->bandwidth, 10, 64000);
  Bandwidth->SetCommitOnFocusLoss(0);
  Tmy_Label* bwLabel = AddLabel(443, 0, y);
  bwLabel->Move(Bandwidth->GetLeft() - 5 - bwLabel->GetBoundsWidth(), bwLabel->GetTop());

  y += kRow + 5;
  AddLabel(417, kMargin, y);
  for (int i = 0; i < kModeCount; ++i) {
    ModeButtons[i] = new Tmy_Btn2(kModeCaptions[i], Content, kFieldX + i * kModeWidth, y, kModeWidth, kRow);
    UseScheme(ModeButtons[i], "Buttons");
    // One group for all the modes, without SetAllowAllUp, unlike the checks, which each get a
    // group of their own.
    ModeButtons[i]->SetGroup(0x4D00);
    // OnModeClick learns the mode from this Tag alone, so it must hold the stored code and not the
    // index i: button 1 (AMS) carries 8.
    ModeButtons[i]->Tag = static_cast<int>(kModeCodes[i]);
    ModeButtons[i]->OnClick.Bind(&TMemoryItemEditWindow::OnModeClick, this);
  }

  // The squelch group on the left, the filter group on the right.
  y += kRow + 15;
  // Kept so that the filter column can start level with the squelch column. Both are four rows
  // high, so squelchBottom serves as the lower end of either.
  const int groupTop = y;
  AddLabel(418, kMargin, y);
  SquelchOn = AddCheck(398, kFieldX, y, 70);
  y += kRow + 5;
  LevelOn = AddCheck(419, kMargin, y, 60);
  Level = new Tmy_IntEdit(Content, kFieldX, y, 80, kRow, 0, record->levelSquelch, -140, 0, 1, 3);
  Level->SetUnit(TableText(79));
  y += kRow + 5;
  NoiseOn = AddCheck(420, kMargin, y, 60);
  Noise = new Tmy_IntEdit(Content, kFieldX, y, 80, kRow, 0, record->noiseSquelch, 0, 100, 1, 3);
  Noise->SetUnit("%");
  y += kRow + 5;
  VoiceOn = AddCheck(421, kMargin, y, 60);
  Voice = new Tmy_IntEdit(Content, kFieldX, y, 80, kRow, 0, record->voiceSquelch, 0, 100, 1, 3);
  Voice->SetUnit("%");
  const int squelchBottom = y + kRow;

  y = groupTop;
  AddLabel(461, kRightColumn, y);
  FilterOn = AddCheck(398, kRightColumn + 70, y, 70);
  y += kRow + 5;
  LowLabel = AddLabel(462, kRightColumn, y);
  Low = new Tmy_IntEdit(Content, kRightColumn + 70, y, 80, kRow, 0, record->audioFilterLow, 0, 16000, 1, 3);
  Low->SetUnit("Hz");
  y += kRow + 5;
  HighLabel = AddLabel(463, kRightColumn, y);
  High = new Tmy_IntEdit(Content, kRightColumn + 70, y, 80, kRow, 0, record->audioFilterHigh, 0, 16000, 1, 3);
  High->SetUnit("Hz");
  y += kRow + 5;
  DeEmphasisLabel = AddLabel(464, kRightColumn, y);
  DeEmphasis = new Tmy_FloatEdit(Content, kRightColumn + 70, y, 90, kRow, 1, record->deEmphasis, -99, 0);
  DeEmphasis->SetUnit("dB/oct");
  for (Tmy_IntEdit* edit : {Level, Noise, Voice, Low, High, static_cast<Tmy_IntEdit*>(DeEmphasis)}) {
    UseScheme(edit, "Edits");
    // The button is optional, hence the test before it is styled.
    if (Tmy_Btn2* button = edit->GetButton()) UseScheme(button, "Combo buttons");
    edit->SetCommitOnFocusLoss(0);
  }
  UseScheme(Callsign, "Edits");
  UseScheme(Description, "Edits");
  UseScheme(Frequency, "Edits");
  UseScheme(Bandwidth, "Edits");

  y = squelchBottom + 15;
  // Text 0 gives an empty caption: a bare square of one row, with its wording in the label beside
  // it.
  Lockout = AddCheck(0, kMargin, y, kRow);
  Tmy_Label* lockLabel = AddLabel(590, Lockout->GetRight() + 5, y);
  (void)lockLabel;

  y += kRow + 15;
  // Made before OK, which takes its place from Cancel's left edge: Cancel at 476 - 65 = 411, OK at
  // 411 - 65 - 5 = 341.
  CancelButton = new Tmy_Btn2(TableText(14), Content, kRightEdge - kButtonWidth, y, kButtonWidth, kRow);
  OkButton = new Tmy_Btn2(TableText(98), Content, CancelButton->GetLeft() - kButtonWidth - 5, y, kButtonWidth, kRow);
  UseScheme(OkButton, "Buttons");
  UseScheme(CancelButton, "Buttons");
  OkButton->OnClick.Bind(&TMemoryItemEditWindow::OnOkClick, this);
  CancelButton->OnClick.Bind(&TMemoryItemEditWindow::OnCancelClick, this);

  // The record's states, then the mode button as if clicked.
  SquelchOn->SetDown(record->squelchFlags & 1 ? 1 : 0, 0);
  // One bit per check: 1 the squelch as a whole, 2 level, 4 noise, 8 voice. Flags of 5 thus show
  // the squelch on with noise alone chosen. OnOkClick writes the same bits.
  LevelOn->SetDown(record->squelchFlags & 2 ? 1 : 0, 0);
  NoiseOn->SetDown(record->squelchFlags & 4 ? 1 : 0, 0);
  VoiceOn->SetDown(record->squelchFlags & 8 ? 1 : 0, 0);
  FilterOn->SetDown(record->audioFilterOn ? 1 : 0, 0);
  Lockout->SetDown(record->flags & kMemoryScanLockout ? 1 : 0, 0);
  for (int i = 0; i < kModeCount; ++i)
    if (kModeCodes[i] == record->mode) {
      ModeButtons[i]->SetDown(1, 0);
      // Called by hand so that SelectedMode and the filter button follow the record. FilterOn must
      // already have its state, because a DRM record stored with a filter has it lifted here.
      OnModeClick(ModeButtons[i]);
    }

  SetClientSize(kRightEdge + kMargin, y + kRow + kMargin);
  CenterOnMonitor();
  // Needed for a record whose mode matches no button: OnModeClick, which would end with the same
  // call, has not run then.
  UpdateEnables();
}

TMemoryItemEditWindow::~TMemoryItemEditWindow() {
  if (Font) DeleteObject(Font);
}

// The label is created first because its height is needed to centre it in the row: one 14 pixels
// high moves down by (20 - 14) / 2 = 3.
Tmy_Label* TMemoryItemEditWindow::AddLabel(unsigned text, int x, int y) {
  Tmy_Label* label = new Tmy_Label(TableText(text), Content, x, y, 0, 0);
  label->Move(x, y + (kRow - label->GetBoundsHeight()) / 2);
  return label;
}

Tmy_Btn2* TMemoryItemEditWindow::AddCheck(unsigned text, int x, int y, int width) {
  // Static, so the numbers run on from one dialog to the next. The first check gets 0x4D11, as the
  // counter is raised before use, and so stays clear of the modes' 0x4D00.
  static int nextGroup = 0x4D10;
  Tmy_Btn2* button = new Tmy_Btn2(text ? TableText(text) : "", Content, x, y, width, kRow);
  UseScheme(button, "Buttons");
  // A group of its own that may be all up: it toggles.
  button->SetGroup(++nextGroup);
  button->SetAllowAllUp(1);
  button->OnClick.Bind(&TMemoryItemEditWindow::OnCheckClick, this);
  return button;
}

// True only for result 1, which OnOkClick sets; the record then holds the new values. The dialog
// is deleted here because deleteWhenDestroyed is off.
bool TMemoryItemEditWindow::Execute(TMemory* memory, TMemoryItemData* record, TmyString title, HWND owner) {
  TMemoryItemEditWindow* dialog = new TMemoryItemEditWindow(memory, record, title, owner);
  // Posted rather than called, so the hook runs once the modal loop takes messages and the dialog
  // is up.
  dialog->PostUserMessage(kMemoryDialogHookMessage, 0, 0);
  const int result = dialog->ShowModal(owner);
  delete dialog;
  return result == 1;
}

// Two levels: the squelch check frees the three checks below it, and each edit needs both the
// squelch and its own check. FilterOn itself is left alone, because its state depends on the mode
// and belongs to OnModeClick.
void TMemoryItemEditWindow::UpdateEnables() {
  const bool squelch = SquelchOn->IsDown();
  LevelOn->SetEnabled(squelch);
  NoiseOn->SetEnabled(squelch);
  VoiceOn->SetEnabled(squelch);
  Level->SetEnabled(squelch && LevelOn->IsDown());
  Noise->SetEnabled(squelch && NoiseOn->IsDown());
  Voice->SetEnabled(squelch && VoiceOn->IsDown());
  const bool filter = FilterOn->IsDown();
  for (TmyControl* c : {static_cast<TmyControl*>(LowLabel), static_cast<TmyControl*>(HighLabel),
                        static_cast<TmyControl*>(DeEmphasisLabel), static_cast<TmyControl*>(Low),
                        static_cast<TmyControl*>(High), static_cast<TmyControl*>(DeEmphasis)})
    c->SetEnabled(filter);
}

void TMemoryItemEditWindow::OnCheckClick(TmyControl* sender) {
  (void)sender;
  UpdateEnables();
}

// Runs for a user's click and from the constructor. Leaving DRM makes the filter button usable
// again but does not press it: a filter that DRM switched off stays off.
void TMemoryItemEditWindow::OnModeClick(TmyControl* sender) {
  SelectedMode = static_cast<uint32_t>(sender->Tag);
  if (SelectedMode == 18) {
    // DRM brings its own audio path: no audio filter.
    if (FilterOn->IsDown()) {
      FilterOn->SetDown(0, 0);
      OnCheckClick(FilterOn);
    }
    FilterOn->SetEnabled(false);
  } else {
    FilterOn->SetEnabled(true);
  }
  UpdateEnables();
}

// Stores the whole record in place. Numbers go in even when their check is up, so a level survives
// being switched off and on again in a later edit.
void TMemoryItemEditWindow::OnOkClick(TmyControl* sender) {
  (void)sender;
  TMemoryItemData& d = *Record;
  // Cleared in full first, so no bytes of a longer old text remain behind a shorter new one.
  std::memset(d.callsign, 0, sizeof d.callsign);
  std::memset(d.description, 0, sizeof d.description);
  // At most 31 and 63 characters with their terminator.
  SetMemoryText(d.callsign, 31, Callsign->GetText());
  SetMemoryText(d.description, 63, Description->GetText());
  d.reserved8 = 0;
  d.frequency = static_cast<uint64_t>(Frequency->GetValue());
  // A plain assignment that drops the old flags; it has to stay ahead of the |= lines below, or
  // their bits would be lost.
  d.flags = kMemoryHasBandwidth | (Lockout->IsDown() ? kMemoryScanLockout : 0);
  d.bandwidth = static_cast<uint32_t>(Bandwidth->GetValue());
  const int hot = HotKey->GetItemIndex();
  // Item 1 becomes 113 (F2). Item 0, or a negative index for no choice, is stored as 0.
  d.hotKey = hot > 0 ? static_cast<uint32_t>(hot + 112) : 0;
  // Whole seconds since 2000: 864000000000 ticks past the base give 86400, one day.
  d.timeStamp = static_cast<uint32_t>((MainNow(false) - kTicks2000) / 10000000);
  d.flags |= kMemoryHasMode;
  d.mode = SelectedMode;
  d.flags |= kMemoryHasSquelch;
  d.squelchFlags = SquelchOn->IsDown() ? 1 : 0;
  d.levelSquelch = static_cast<int16_t>(Level->GetValue());
  if (LevelOn->IsDown()) d.squelchFlags |= 2;
  d.noiseSquelch = static_cast<uint16_t>(Noise->GetValue());
  if (NoiseOn->IsDown()) d.squelchFlags |= 4;
  d.voiceSquelch = static_cast<uint16_t>(Voice->GetValue());
  if (VoiceOn->IsDown()) d.squelchFlags |= 8;
  d.reserved248[0] = d.reserved248[1] = 0;
  d.flags |= kMemoryHasFilter;
  d.audioFilterOn = FilterOn->IsDown() ? 1 : 0;
  d.audioFilterLow = static_cast<uint32_t>(Low->GetValue());
  d.audioFilterHigh = static_cast<uint32_t>(High->GetValue());
  // Read through the Tmy_IntEdit base, because the record keeps this value as a whole int32_t and
  // the constructor handed it over in that form.
  d.deEmphasis = static_cast<int32_t>(static_cast<Tmy_IntEdit*>(DeEmphasis)->GetValue());
  EndModal(1);
}

void TMemoryItemEditWindow::OnCancelClick(TmyControl* sender) {
  (void)sender;
  EndModal(2);
}

void TMemoryItemEditWindow::DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) {
  if (id == static_cast<int>(kMemoryDialogHookMessage)) RunMemoryDialogHook(this);
  else TmyComponent::DoOnUserMessage(id, wParam, lParam);
}

// Goes through the button, so this way out ends in OnCancelClick like Escape and the click.
void TMemoryItemEditWindow::Cancel() { CancelButton->PerformClick(); }

void TMemoryItemEditWindow::DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) {
  // The base comes first and gets the key by pointer; the tests below then see whatever it left
  // there.
  TmyComponent::DoOnChildKeyDown(child, key, keyFlags);
  if (*key == VK_RETURN) OkButton->PerformClick();
  else if (*key == VK_ESCAPE) CancelButton->PerformClick();
}
