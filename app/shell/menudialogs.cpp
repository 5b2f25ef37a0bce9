// The main menu's settings dialogs, built in place on the program's dialog
// box: audio buffering (live, restored on cancel), tuning steps, audio
// outputs, AMS ranges, display offset, virtual sound card, memory search
// widths and the About box.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demodUnit.h"
#include "mainUnit.h"
#include "mainsettings.h"
#include "menudialogbox.h"
#include "mycombobox.h"
#include "mydrawing.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mylogo.h"
#include "mystyles.h"
#include "panelUnit.h"
#include "texttable.h"

// ---- The dialog box ----------------------------------------------------------

namespace {

// A scheme without this entry leaves the control in the style it already has.
void UseStyle(TmyControl* control, const char* entry) {
  if (TmyStyleRef* style = gCurrentStyles.Find(entry)) control->SetStyle(style);
}

}  // namespace

// Sets up what the dialogs share: styles, font and button texts. Button 0 is OK and, when there
// are two, button 1 is Cancel; the callers below take a result of 0 from Run as OK and leave or
// restore the settings on anything else.
TK418MenuDialog::TK418MenuDialog(HWND owner, unsigned buttonCount, const char* caption)
    : TmyMsgBox(owner, buttonCount, caption) {
  SetSkinned(true);
  if (TmyStyleRef* panel = gCurrentStyles.Find("Panel")) {
    SetStyle(panel);
    GetPanel()->SetStyle(panel);
  }
  for (unsigned i = 0; i < GetButtonCount(); ++i) UseStyle(GetButton(static_cast<int>(i)), "Buttons");
  Font = MakeFont(-11, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  SetFont(Font);
  SetButtonText(0, TableText(98), kRow);
  if (buttonCount > 1) {
    SetButtonText(1, TableText(14), kRow);
    SetCancelButton(1);
  }
  SetDefaultButton(0);
}

TK418MenuDialog::~TK418MenuDialog() {
  // The font made in the constructor belongs to the dialog and is released with it.
  if (Font) DeleteObject(Font);
}

Tmy_Label* TK418MenuDialog::AddLabel(const char* text, int row, int x) {
  Tmy_Label* label = new Tmy_Label(text, GetPanel(), x < 0 ? kMargin : x, 0, 0, 0);
  // The label is created first because centring needs its height. In row 1, whose top is 50, a
  // label 14 pixels high goes to 50 + (20 - 14) / 2 = 53.
  label->Move(label->GetLeft(), RowTop(row) + (kRow - label->GetBoundsHeight()) / 2);
  // Only labels in the standard column are recorded. One placed at an explicit x does not move the
  // control column.
  if (x < 0) Labels.push_back(label);
  return label;
}

// Must be called after the column's labels have been added, since later ones are not taken into
// account. With no labels it returns 20 + 10 = 30.
int TK418MenuDialog::ControlColumn() const {
  int right = kMargin;
  for (Tmy_Label* label : Labels)
    if (label->GetRight() > right) right = label->GetRight();
  return right + 10;
}

// The last step for the three kinds of edit. It gives the spin button, where there is one, its own
// style and appends the edit to Controls, so the order of the Add calls is the index order of
// GetControl.
template <class Edit>
Edit* TK418MenuDialog::Styled(Edit* edit) {
  UseStyle(edit, "Edits");
  if (Tmy_Btn2* button = edit->GetButton()) UseStyle(button, "Combo buttons");
  Controls.push_back(edit);
  return edit;
}

Tmy_IntEdit* TK418MenuDialog::AddIntEdit(int x, int row, int width, int64_t value, int64_t min, int64_t max,
                                         int64_t step, const char* unit) {
  Tmy_IntEdit* edit = new Tmy_IntEdit(GetPanel(), x, RowTop(row), width, kRow, 0, value, min, max, 1, 3);
  edit->SetStep(step);
  if (unit) edit->SetUnit(unit);
  return Styled(edit);
}

Tmy_FloatEdit* TK418MenuDialog::AddFloatEdit(int x, int row, int width, int decimals, int64_t value, int64_t min,
                                             int64_t max, const char* unit) {
  Tmy_FloatEdit* edit = new Tmy_FloatEdit(GetPanel(), x, RowTop(row), width, kRow, decimals, value, min, max);
  edit->SetSpinStyle(3);
  if (unit) edit->SetUnit(unit);
  return Styled(edit);
}

Tmy_FrequencyEdit* TK418MenuDialog::AddFrequencyEdit(int x, int row, int width, int64_t value, int64_t min,
                                                     int64_t max) {
  Tmy_FrequencyEdit* edit = new Tmy_FrequencyEdit(GetPanel(), x, RowTop(row), width, kRow, value, min, max);
  return Styled(edit);
}

// Takes y in pixels and not a row number, unlike the other Add methods, so callers pass RowTop
// themselves.
Tmy_ComboBox* TK418MenuDialog::AddList(int x, int y, int width) {
  Tmy_ComboBox* list = new Tmy_ComboBox(GetPanel(), x, y, width, kRow);
  UseStyle(list, "Edits");
  UseStyle(list->GetButton(), "Combo buttons");
  Controls.push_back(list);
  return list;
}

Tmy_Btn2* TK418MenuDialog::AddButton(const char* caption, int x, int row, int width) {
  Tmy_Btn2* button = new Tmy_Btn2(caption, GetPanel(), x, RowTop(row), width, kRow);
  UseStyle(button, "Buttons");
  Controls.push_back(button);
  return button;
}

// Belongs after the last control has been added, because the panel is fitted to what it holds at
// that moment.
void TK418MenuDialog::Finish() { GetPanel()->AutoSize(kMargin, kMargin); }

int TK418MenuDialog::Run() { return RunMenuDialog(this); }

// ---- Audio buffering ---------------------------------------------------------

namespace {

// Edits of milliseconds over counts of 20 ms blocks.
constexpr uint32_t kBlocksPerSecond = 50;

// Writes the changed values straight into the window's data while the dialog is open. It does not
// undo them itself; RunAudioBufferingDialog does that on cancel. The two handlers keep the minimum
// below the maximum by pushing the other edit along.
class TBufferingDialog : public TK418MenuDialog {
public:
  TBufferingDialog(HWND owner, TK418windowData* data) : TK418MenuDialog(owner, 2, TableText(42)), Data(data) {
    AddLabel(TableText(96), 0);
    AddLabel(TableText(97), 1);
    const int x = ControlColumn();
    // Five blocks are shown as 5 * 1000 / 50 = 100 ms.
    Min = AddIntEdit(x, 0, 70, Data->AudioMinBlocks * 1000 / kBlocksPerSecond, 0, 5000, 20, "ms");
    Max = AddIntEdit(x, 1, 70, Data->AudioMaxBlocks * 1000 / kBlocksPerSecond, 20, 5000, 20, "ms");
    // Bound only once both edits exist, because each handler may set the other edit.
    Min->OnValueChange.Bind(&TBufferingDialog::OnMinChanged, this);
    Max->OnValueChange.Bind(&TBufferingDialog::OnMaxChanged, this);
    Finish();
  }
  void OnMinChanged(TmyControl*) {
    // The division drops a partial block: 110 ms gives 5 blocks, the same as 100 ms.
    Data->AudioMinBlocks = static_cast<uint32_t>(Min->GetValue()) * kBlocksPerSecond / 1000;
    // With both at 10 blocks, the maximum is moved to 11 blocks, or 220 ms. Only the edit is set
    // here; the stored maximum follows through OnMaxChanged.
    if (Data->AudioMinBlocks >= Data->AudioMaxBlocks) Max->SetValue((Data->AudioMinBlocks + 1) * 1000 / kBlocksPerSecond);
  }
  void OnMaxChanged(TmyControl*) {
    Data->AudioMaxBlocks = static_cast<uint32_t>(Max->GetValue()) * kBlocksPerSecond / 1000;
    if (Data->AudioMaxBlocks <= Data->AudioMinBlocks) {
      // The counts are unsigned, so subtracting 1 from 0 would wrap round to a huge number.
      const uint32_t below = Data->AudioMaxBlocks > 0 ? Data->AudioMaxBlocks - 1 : 0;
      Min->SetValue(below * 1000 / kBlocksPerSecond);
    }
  }

private:
  TK418windowData* Data;
  Tmy_IntEdit* Min;
  Tmy_IntEdit* Max;
};

}  // namespace

void TK418window::RunAudioBufferingDialog() {
  // Copies taken before the dialog opens, since the edits overwrite the data as they change. A
  // result other than 0 puts them back.
  const uint32_t min = data.AudioMinBlocks, max = data.AudioMaxBlocks;
  TBufferingDialog dialog(handle, &data);
  if (dialog.Run() != 0) {
    data.AudioMinBlocks = min;
    data.AudioMaxBlocks = max;
  }
}

// ---- Tuning step size --------------------------------------------------------

namespace {

// Hz of a list entry's text ("0.05 kHz", "2.5 kHz", "12 kHz").
uint32_t StepOfText(const TmyString& text) {
  // The conversion stops at the unit after the number. Adding 0.5 rounds to whole Hz, so a product
  // just below a whole number is not cut down to the one before: "0.05 kHz" gives 50.
  return static_cast<uint32_t>(std::strtod(text.GetText(), nullptr) * 1000 + 0.5);
}

}  // namespace

// Three runs follow one another: 0.01 to 0.09 kHz, 0.1 to 9.9 kHz in tenths, and 1 to 50 kHz in
// whole numbers. They overlap, so 1000 Hz appears both as "1.0 kHz" and as "1 kHz".
void TuningStepEntries(TmyStringList* out) {
  char text[24];
  for (int d = 1; d <= 9; ++d) {
    std::snprintf(text, sizeof text, "0.0%d kHz", d);
    out->Add(text, -1);
  }
  for (int i = 1; i <= 99; ++i) {
    // Tenths are printed from integers, without floating point: 25 becomes "2.5 kHz" and 7 becomes
    // "0.7 kHz".
    std::snprintf(text, sizeof text, "%d.%d kHz", i / 10, i % 10);
    out->Add(text, -1);
  }
  for (int k = 1; k <= 50; ++k) {
    std::snprintf(text, sizeof text, "%d kHz", k);
    out->Add(text, -1);
  }
}

void TK418window::RunTuningStepDialog() {
  TK418MenuDialog dialog(handle, 2, TableText(45));
  TmyStringList entries(0, 0);
  TuningStepEntries(&entries);
  // Pointers to the three settings, so that the same index serves to preselect a list and to store
  // its result.
  uint32_t* steps[3] = {&data.TuneStep0, &data.TuneStep1, &data.TuneStep2};
  Tmy_ComboBox* lists[3];
  for (int i = 0; i < 3; ++i) {
    const int x = TK418MenuDialog::kMargin + i * 100;
    char caption[32];
    std::snprintf(caption, sizeof caption, "%s %d", TableText(100), i + 1);
    dialog.AddLabel(caption, 0, x);
    lists[i] = dialog.AddList(x, TK418MenuDialog::RowTop(1), 70);
    int selected = -1;
    for (int e = 0; e < entries.GetCount(); ++e) {
      lists[i]->AddItem(*entries.GetString(static_cast<unsigned>(e)));
      // The first match wins, so a step of 1000 Hz shows as "1.0 kHz". A stored step that is not
      // in the list, such as 75 Hz, leaves the selection at -1.
      if (selected < 0 && StepOfText(*entries.GetString(static_cast<unsigned>(e))) == *steps[i]) selected = e;
    }
    lists[i]->SetItemIndex(selected);
  }
  dialog.Finish();
  // Nothing has been written up to here, so cancelling needs no restoring.
  if (dialog.Run() != 0) return;
  // A list that shows no entry keeps its step: its empty text would give a
  // step of 0 Hz, which moves nothing.
  for (int i = 0; i < 3; ++i)
    if (lists[i]->GetItemIndex() >= 0) *steps[i] = StepOfText(lists[i]->GetText());
  if (Panel) Panel->PostSetupUI();
}

// ---- Audio output ------------------------------------------------------------

namespace {

// The mapper's name first, then every wave-output device's.
void WaveOutNames(TmyStringList* out) {
  // Entry 0 is the mapper and entry d + 1 is device d, so an entry minus 1 is the wave-output
  // number, with -1 for the mapper. RunAudioOutputDialog depends on this.
  WAVEOUTCAPSA caps = {};
  out->Add(waveOutGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps) == MMSYSERR_NOERROR ? caps.szPname : "", -1);
  const UINT count = waveOutGetNumDevs();
  for (UINT d = 0; d < count; ++d) {
    WAVEOUTCAPSA device = {};
    // A device that cannot be queried still gets an entry. Leaving it out would shift the devices
    // after it to wrong numbers.
    out->Add(waveOutGetDevCapsA(d, &device, sizeof device) == MMSYSERR_NOERROR ? device.szPname : "", -1);
  }
}

// The last entry of that name, else the mapper.
int EntryOfName(const TmyStringList& names, const char* name) {
  // Starts at the mapper's entry, which is the result when the stored name belongs to no present
  // device.
  int found = 0;
  for (int i = 0; i < names.GetCount(); ++i)
    if (*names.GetString(static_cast<unsigned>(i)) == TmyString(name)) found = i;
  return found;
}

}  // namespace

void TK418window::RunAudioOutputDialog() {
  if (!Panel) return;
  TK418MenuDialog dialog(handle, 2, TableText(44));
  TmyStringList names(0, 0);
  WaveOutNames(&names);
  const int channels = static_cast<int>(data.RXCount);
  std::vector<Tmy_ComboBox*> outputs, vscs;
  std::vector<TK418virtDemod*> demods;
  // Fetched once and used again after the dialog closes. An element may be null, which is why each
  // use below tests it.
  for (int p = 0; p < channels; ++p) demods.push_back(Panel->GetDemod(p));
  // Kind 0 is the first output of each channel and kind 1 the second. With four channels, kind 1
  // of channel 2 is in row 1 * 4 + 2 = 6. All labels are added before the lists, because the
  // control column depends on the widest of them.
  for (int kind = 0; kind < 2; ++kind)
    for (int p = 0; p < channels; ++p) {
      char caption[32];
      std::snprintf(caption, sizeof caption, "%s %d", TableText(kind == 0 ? 101 : 469), p + 1);
      dialog.AddLabel(caption, kind * channels + p);
    }
  const int x = dialog.ControlColumn();
  for (int kind = 0; kind < 2; ++kind)
    for (int p = 0; p < channels; ++p) {
      Tmy_ComboBox* list = dialog.AddList(x, TK418MenuDialog::RowTop(kind * channels + p), 250);
      for (int i = 0; i < names.GetCount(); ++i) list->AddItem(*names.GetString(static_cast<unsigned>(i)));
      TK418DemodSettings* settings = demods[static_cast<size_t>(p)] ? demods[static_cast<size_t>(p)]->GetSettings() : nullptr;
      // A channel without a demodulator shows the mapper's entry, and its choice is not stored
      // afterwards.
      list->SetItemIndex(settings ? EntryOfName(names, kind == 0 ? settings->WaveOut : settings->SecWaveOut) : 0);
      (kind == 0 ? outputs : vscs).push_back(list);
    }
  dialog.Finish();
  if (dialog.Run() != 0) return;
  // The list entry minus 1 is the device number, so entry 0 selects the mapper as -1.
  for (int p = 0; p < channels; ++p)
    if (TK418virtDemod* demod = demods[static_cast<size_t>(p)]) demod->SetWaveOutDevice(outputs[static_cast<size_t>(p)]->GetItemIndex() - 1);
  for (int p = 0; p < channels; ++p)
    if (TK418virtDemod* demod = demods[static_cast<size_t>(p)]) {
      TK418DemodSettings* settings = demod->GetSettings();
      const int entry = vscs[static_cast<size_t>(p)]->GetItemIndex();
      settings->SecWaveOutIndex = entry - 1;
      // Cleared first, and the copy below leaves out the last byte, so the name ends in a zero
      // even when it is cut short. The name is stored beside the index because the dialog finds
      // the entry by name when it is opened again.
      std::memset(settings->SecWaveOut, 0, sizeof settings->SecWaveOut);
      if (entry >= 0 && entry < names.GetCount())
        std::strncpy(settings->SecWaveOut, names.GetString(static_cast<unsigned>(entry))->GetText(), sizeof settings->SecWaveOut - 1);
    }
}

// ---- AMS capture range -------------------------------------------------------

void TK418window::RunAMSRangeDialog() {
  TK418MenuDialog dialog(handle, 2, TableText(43));
  dialog.AddLabel(TableText(102), 0);
  dialog.AddLabel(TableText(103), 1);
  const int x = dialog.ControlColumn();
  // The stored values are the full widths of the ± ranges shown.
  Tmy_IntEdit* tune = dialog.AddIntEdit(x, 0, 70, data.AMSrangeTune / 2, 250, 2500, 250, "Hz");
  // Halved for display and doubled again when stored: a stored 1000 Hz shows as 500 Hz to either
  // side.
  Tmy_IntEdit* lock = dialog.AddIntEdit(x, 1, 70, data.AMSrangeLock / 2, 50, 1500, 50, "Hz");
  dialog.Finish();
  if (dialog.Run() != 0) return;
  data.AMSrangeTune = static_cast<uint32_t>(tune->GetValue()) * 2;
  data.AMSrangeLock = static_cast<uint32_t>(lock->GetValue()) * 2;
  // Without a panel the new ranges are only stored. Otherwise they go to the existing
  // demodulators, then to the peers, and last to the listeners of the event.
  if (!Panel) return;
  for (unsigned p = 0; p < data.RXCount; ++p)
    if (TK418virtDemod* demod = Panel->GetDemod(static_cast<int>(p))) demod->SetAMSCaptureRange(data.AMSrangeTune, data.AMSrangeLock);
  SendDemodCommonToPeers();
  OnCommonDemodSettings.Invoke(this);
}

// ---- Display offset ----------------------------------------------------------

void TK418window::RunDisplayOffsetDialog() {
  TK418MenuDialog dialog(handle, 2, TableText(34));
  dialog.AddLabel(TableText(34), 0);
  // The data holds the size of the offset and its sign apart, the sign as SignalInverted. The
  // dialog joins them into one signed number.
  const int64_t shown = data.SignalInverted ? -static_cast<int64_t>(data.DisplayOffset) : static_cast<int64_t>(data.DisplayOffset);
  Tmy_FrequencyEdit* edit = dialog.AddFrequencyEdit(dialog.ControlColumn(), 0, 100, shown, -12000000000LL, 12000000000LL);
  dialog.Finish();
  if (dialog.Run() != 0) return;
  // Kept before it is overwritten, because ApplyDisplayOffset is given the old offset.
  const uint64_t previous = data.DisplayOffset;
  const int64_t v = edit->GetValue();
  // Entering -116000000 stores 116000000 with the signal inverted. Zero counts as not inverted.
  data.DisplayOffset = static_cast<uint64_t>(v < 0 ? -v : v);
  data.SignalInverted = v < 0 ? 1 : 0;
  SetMenuChecked(kMenuDisplayOffset, data.DisplayOffset != 0);
  ApplyDisplayOffset(previous);
}

// ---- VSC set-up --------------------------------------------------------------

namespace {

// Shows the stored values and, if a VSC output is on when the dialog opens, two status lines
// refreshed by a timer. It changes no settings: RunVSCSetupDialog reads the public edits after OK.
class TVSCDialog : public TK418MenuDialog {
public:
  TVSCDialog(HWND owner, TK418windowData* data, TK418Panel* panel)
      : TK418MenuDialog(owner, 2, TableText(41)), Data(data), Panel(panel) {
    AddLabel(TableText(104), 0);
    AddLabel(TableText(105), 1);
    AddLabel(TableText(106), 2);
    AddLabel(TableText(107), 3);
    const int x = ControlColumn();
    Audio = AddIntEdit(x, 0, 70, Data->VSC_SR_Audio, kVSCRateMin, kVSCRateMax, 1, "Hz");
    IF = AddIntEdit(x, 1, 70, Data->VSC_SR_IF, kVSCRateMin, kVSCRateMax, 1, "Hz");
    // The stored size is in milliseconds and the edit counts hundredths of a second, hence the
    // division by 10 for the value and both limits: 1500 becomes 150, shown as 1.50 s.
    Size = AddFloatEdit(x, 2, 70, 2, Data->VSC_BuffSize / 10, kVSCBufferMsMin / 10, kVSCBufferMsMax / 10, "s");
    Count = AddIntEdit(x, 3, 70, Data->VSC_BuffCount, kVSCBufferCountMin, kVSCBufferCountMax, 1, nullptr);
    // Decided once, at opening. If no output is on, the lines stay null, no timer is started, and
    // an output switched on later does not add them.
    if (Shown()) {
      Lines[0] = AddLabel(TableText(140), 4);
      Lines[1] = AddLabel(TableText(141), 5);
      Refresh();
      SetTimer(kTimer, 200);
    }
    Finish();
  }
  ~TVSCDialog() override {
    // The first line exists only if the timer was started, so it serves as the flag for stopping
    // it.
    if (Lines[0]) KillTimer(kTimer);
  }
  void DoOnTimer(int timerId) override {
    if (timerId == kTimer) Refresh();
    else TK418MenuDialog::DoOnTimer(timerId);
  }
  Tmy_Label* GetStatusLine(int i) const { return Lines[i]; }

  Tmy_IntEdit* Audio;
  Tmy_IntEdit* IF;
  Tmy_FloatEdit* Size;
  Tmy_IntEdit* Count;

private:
  static constexpr int kTimer = 1;
  // The last channel with a VSC output on, or null.
  TK418virtDemod* Shown() {
    TK418virtDemod* last = nullptr;
    // The test for the panel is in the loop condition, so without one the result is simply null.
    for (unsigned p = 0; Panel && p < Data->RXCount; ++p)
      if (TK418virtDemod* demod = Panel->GetDemod(static_cast<int>(p)))
        if (demod->IsVSCOn(true) || demod->IsVSCOn(false)) last = demod;
    return last;
  }
  void Refresh() {
    TK418virtDemod* demod = Shown();
    TmyString used, rate;
    // If the outputs go off while the dialog is open, or no status can be had, the lines keep
    // their last text.
    if (!demod || !demod->GetVSCStatusLines(&used, &rate)) return;
    Lines[0]->SetText(used, true);
    Lines[1]->SetText(rate, true);
  }

  TK418windowData* Data;
  TK418Panel* Panel;
  Tmy_Label* Lines[2] = {};
};

}  // namespace

void TK418window::RunVSCSetupDialog() {
  TVSCDialog dialog(handle, &data, Panel);
  if (dialog.Run() != 0) return;
  data.VSC_SR_IF = static_cast<uint32_t>(dialog.IF->GetValue());
  data.VSC_SR_Audio = static_cast<uint32_t>(dialog.Audio->GetValue());
  // The qualified call takes the edit's integer in hundredths of a second, and multiplying by 10
  // gives milliseconds again: 150 becomes 1500.
  data.VSC_BuffSize = static_cast<uint32_t>(dialog.Size->Tmy_IntEdit::GetValue()) * 10;
  data.VSC_BuffCount = static_cast<uint32_t>(dialog.Count->GetValue());
  // Switched on again, so the outputs take the new values.
  for (unsigned p = 0; Panel && p < data.RXCount; ++p)
    if (TK418virtDemod* demod = Panel->GetDemod(static_cast<int>(p))) {
      // The two outputs of a channel are tested separately, so one that was off stays off.
      if (demod->IsVSCOn(true)) demod->UseVSC(true, true);
      if (demod->IsVSCOn(false)) demod->UseVSC(false, true);
    }
}

// ---- Memory search range -----------------------------------------------------

void TK418window::RunMemorySearchDialog() {
  TK418MenuDialog dialog(handle, 2, TableText(57));
  Tmy_IntEdit* edits[2];
  uint32_t* widths[2] = {&data.TextDB_SearchRange, &data.MemorySearchRange};
  // Each width takes two rows: a heading in row 2 * i, and below it a line of label, edit and
  // label. Range 0 uses rows 0 and 1, range 1 rows 2 and 3.
  for (int i = 0; i < 2; ++i) {
    dialog.AddLabel(TableText(i == 0 ? 108 : 111), 2 * i, TK418MenuDialog::kMargin);
    Tmy_Label* within = dialog.AddLabel(TableText(109), 2 * i + 1, TK418MenuDialog::kMargin);
    // Placed from the right edge of its own label and not from ControlColumn, because the labels
    // here are given an explicit x and are not recorded for the column.
    edits[i] = dialog.AddIntEdit(within->GetRight() + 10, 2 * i + 1, 80, *widths[i], 0, 10000, 1, "Hz");
    // The closing label starts after the spin button where the edit has one, otherwise after the
    // edit itself, so that it does not cover the button.
    const int after = edits[i]->GetButton() ? edits[i]->GetButton()->GetRight() : edits[i]->GetRight();
    dialog.AddLabel(TableText(110), 2 * i + 1, after + 10);
  }
  dialog.Finish();
  if (dialog.Run() != 0) return;
  for (int i = 0; i < 2; ++i) *widths[i] = static_cast<uint32_t>(edits[i]->GetValue());
}

// ---- About -------------------------------------------------------------------

// "1.0.0.0" from the program file's version resource; empty without one.
TmyString ProgramVersionText() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (!size) return TmyString("");
  std::vector<char> block(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The path "\\" asks for the root block with the fixed file information. The pointer received
  // refers into block, so the text must be made before block goes out of scope.
  if (!GetFileVersionInfoA(path, 0, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info)
    return TmyString("");
  char text[48];
  std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(info->dwFileVersionMS)),
                static_cast<unsigned long>(LOWORD(info->dwFileVersionMS)), static_cast<unsigned long>(HIWORD(info->dwFileVersionLS)),
                static_cast<unsigned long>(LOWORD(info->dwFileVersionLS)));
  return TmyString(text);
}

namespace {

// A COLORREF is laid out as 0x00BBGGRR, so this is a dark blue and the text colour below a pale
// blue.
constexpr COLORREF kAboutFace = 0x340707;
constexpr COLORREF kAboutText = 0xFFCCCC;

// Returns null when the program has no such bitmap, so callers test the result before placing
// anything by it.
TmyBitmapControl* Picture(TmyControl* parent, int resource, int x, int y) {
  HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource));
  if (!bitmap) return nullptr;
  TmyBitmapControl* picture = new TmyBitmapControl(parent, x, y, bitmap);
  DeleteObject(bitmap);
  return picture;
}

}  // namespace

void TK418window::RunAboutBox() {
  TK418MenuDialog box(handle, 1, TableText(74));
  TmyPanel* panel = box.GetPanel();
  // The box shares the scheme's "Panel" entry with every panel of the
  // program: its own colours go to private copies (detached), never into
  // the shared entry.
  for (TmyControl* c : {static_cast<TmyControl*>(&box), static_cast<TmyControl*>(panel)}) {
    c->GetStyle()->SetValue(kStyleFace, kAboutFace, true);
    c->GetStyle()->SetValue(kStyleText, kAboutText, true);
  }
  constexpr int kWidth = 394, kHeight = 300, kButtonRow = 40;
  // The panel gets 260 of the 300 pixels, and the remaining 40 are for the row with the button.
  panel->Resize(kWidth, kHeight - kButtonRow);
  int x = 10;
  for (int resource : {130, 128}) {
    // A logo that is missing leaves x where it was, so the next one takes its place without a gap.
    if (TmyBitmapControl* logo = Picture(panel, resource, x, 10)) x = logo->GetRight() + 10;
  }
  TmyBitmapControl* picture = Picture(panel, 132, 10, 60);
  HFONT big = MakeFont(20, "Arial", true, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  HFONT small = MakeFont(14, "Arial", true, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  // The text goes 5 pixels below the picture, or to the picture's own top at 60 when there is
  // none.
  const int textTop = picture ? picture->GetBottom() + 5 : 60;
  TmyString text = TmyString(TableText(113)) + " " + ProgramVersionText() + "\r\n" + TableText(114) + " " +
                   TmyString(data.DeviceInfo.SerialNumber).SubString(0, 8);
  Tmy_Label* version = new Tmy_Label("", panel, 0, textTop, kWidth, 46);
  version->SetFont(big);
  version->SetAlignment(kAlignHCenter);
  version->SetText(text, false);
  Tmy_Label* notice = new Tmy_Label("", panel, 20, version->GetBottom() + 2, kWidth - 40, 18);
  notice->SetFont(small);
  notice->SetText("Receiver software for the Halvex wide-band HF receiver.", false);
  // The band stands 40 pixels above the bottom of the box.
  Picture(panel, 133, 10, kHeight - 40 - 12);
  for (Tmy_Label* label : {version, notice}) {
    label->GetStyle()->SetValue(kStyleFace, kAboutFace, true);
    label->GetStyle()->SetValue(kStyleText, kAboutText, true);
  }
  // These labels were not made through AddLabel, so the list is filled here: the version at index
  // 0, the notice at index 1.
  box.GetLabels() = {version, notice};
  Tmy_Btn2* ok = box.GetButton(0);
  ok->Resize(50, kRow);
  ok->SetBorderSize(2);
  ok->SetBorderStyle(8);
  ok->SetFaceColor(0x701010);
  box.SetKeyButton(VK_SPACE, 0);
  // The constructor names a cancel button only when there are two. Here the single button takes
  // that part as well.
  box.SetCancelButton(0);
  box.Run();
  DeleteObject(big);
  DeleteObject(small);
}
