// The option dialogs of the main menu (see optiondialogs.h) and the menu
// commands that run them.
#include "optiondialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "demodUnit.h"
#include "k418recorder.h"
#include "k418shortcuts.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybrowsebtn.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mycontrol.h"
#include "mydrawing.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myinput.h"
#include "myfile.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mystyles.h"
#include "panelUnit.h"
#include "texttable.h"

namespace {

// Each toggle is a group of its own that may be all up.
void MakeToggle(Tmy_Btn2* button) {
  // The counter is shared by every caller and is raised before use, so the first toggle gets
  // 0x4C01 and later ones, also those of a dialog opened again, get fresh numbers. Two toggles
  // with one number would form a group, and pressing one could release the other.
  static int nextGroup = 0x4C00;
  button->SetGroup(++nextGroup);
  button->SetAllowAllUp(1);
}

TmyString LoadText(const TK418windowData* data) {
  char text[48];
  // snprintf cuts the text at 47 characters, so a long translation of the caption loses its end,
  // the percentage first, but cannot overrun the buffer.
  std::snprintf(text, sizeof text, "%s: %u%%", TableText(146), static_cast<unsigned>(data->CPULoad));
  return TmyString(text);
}

}  // namespace

// The low byte of the word is a Windows virtual-key code and the modifier flags lie above it.
// Names are looked up from the specific to the general: fixed names, ranges, then the system's
// tables. Ctrl with key 115 gives "Ctrl F4".
TmyString ShortcutToText(uint32_t word) {
  TmyString text("");
  if (word & kShortCutAlt) text = text + "Alt ";
  if (word & kShortCutShift) text = text + "Shift ";
  if (word & kShortCutCtrl) text = text + "Ctrl ";
  const unsigned key = word & 0xFF;
  static const char* const kNavigation[] = {"Space ", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
  char buffer[32] = {};
  switch (key) {
    // A word of 0 means no shortcut and gives an empty text; modifiers without a key give just
    // their own names.
    case 0: return word ? text : TmyString("");
    case 8: return text + "Backspace ";
    case 9: return text + "Tab ";
    case 13: return text + "Enter ";
    case 27: return text + "Esc ";
    case 45: return text + "Ins ";
    case 46: return text + "Del ";
    default: break;
  }
  // The table follows the key codes from 32 (space) to 40 (down) without a gap, so key 33 takes
  // entry 1, "PgUp". Its order must stay that of the codes.
  if (key >= 32 && key <= 40) return text + kNavigation[key - 32];
  // Virtual-key codes of digits and letters equal their ASCII codes. The buffer starts zeroed, so
  // storing one character leaves a terminated string.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    buffer[0] = static_cast<char>(key);
    return text + buffer;
  }
  if (key >= 96 && key <= 105) {
    std::snprintf(buffer, sizeof buffer, "Num%u", key - 96);
    return text + buffer;
  }
  if (key >= 112 && key <= 135) {
    std::snprintf(buffer, sizeof buffer, "F%u", key - 111);
    return text + buffer;
  }
  const UINT scan = MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
  // GetKeyNameText expects a key message's lParam, which holds the scan code from bit 16 up, hence
  // the shift. A key without a scan code or a name falls through to its character.
  if (scan && GetKeyNameTextA(static_cast<LONG>(scan << 16), buffer, sizeof buffer) > 0) return text + buffer;
  // The mask drops the top bit, with which Windows marks dead keys. Below, a terminator is written
  // by hand because the failed name lookup may have left something in the buffer.
  const UINT character = MapVirtualKeyA(key, MAPVK_VK_TO_CHAR) & 0x7FFF;
  if (character >= 32 && character < 127) {
    buffer[0] = static_cast<char>(character);
    buffer[1] = 0;
    return text + buffer;
  }
  return text;
}

// ---- Calibration -------------------------------------------------------------

TCalibrationWindow::TCalibrationWindow(TK418window* parent, IHalvexEEPROM* eeprom)
    : TK418MenuDialog(parent->GetHandle(), 2, TableText(50)), Window(parent), EEPROM(eeprom) {
  AddLabel(TableText(143), 0);
  AddLabel(TableText(144), 1);
  const int x = ControlColumn();
  // With no EEPROM, or when reading fails, the dialog opens at 0. The field counts in thousandths,
  // so 1.25 ppm goes in as 1250 and its limits of 200000 stand for 200 ppm either way.
  if (EEPROM && !EEPROM->GetCalibration(&OpeningCorrection)) OpeningCorrection = 0.0;
  // Thousandths of a ppm.
  Correction = AddFloatEdit(x, 0, 80, 3, std::llround(OpeningCorrection * 1000), -200000, 200000, "ppm");
  PeakLabel = AddLabel("X", 1, x);
  PeakButton = AddButton(TableText(145), TK418MenuDialog::kMargin, 2, 120);
  // The handlers are bound after the field has its opening value, so building the dialog does not
  // write a calibration.
  Correction->OnValueChange.Bind(&TCalibrationWindow::OnCorrectionChanged, this);
  PeakButton->OnClick.Bind(&TCalibrationWindow::OnCalibrateToPeak, this);
  for (int i = 0; i < 2; ++i) GetButton(i)->Resize(50, kRow);
  Finish();
  SetTimer(kTimer, 10);
}

TCalibrationWindow::~TCalibrationWindow() { KillTimer(kTimer); }

// Each edit goes to the EEPROM interface at once with 0 as the second argument; OnOK passes the
// final value with 1. The two calls must keep that difference.
void TCalibrationWindow::OnCorrectionChanged(TmyControl*) {
  if (EEPROM) EEPROM->SetCalibration(Correction->GetValue(), 0);
}

void TCalibrationWindow::OnOK() {
  if (EEPROM) EEPROM->SetCalibration(Correction->GetValue(), 1);
}

// Nothing is written to the EEPROM here. The opening value can reach it just through the field's
// change event and OnCorrectionChanged, so that binding has to stay.
void TCalibrationWindow::OnCancel() { Correction->SetValue(OpeningCorrection); }

void TCalibrationWindow::OnCalibrateToPeak(TmyControl*) {
  if (!EEPROM) return;
  // The sign is turned back and the cast drops the fraction: an offset of -49.9 is passed on as
  // 49. The correction that results is then read back, so that the field shows what the EEPROM
  // interface reports and not a value worked out here.
  EEPROM->CalibrateFrequency(-static_cast<int32_t>(PeakOffset), 0);
  double ppm = 0.0;
  if (EEPROM->GetCalibration(&ppm)) Correction->SetValue(ppm);
}

void TCalibrationWindow::DoOnTimer(int timerId) {
  if (timerId != kTimer) {
    TK418MenuDialog::DoOnTimer(timerId);
    return;
  }
  TK418windowData* data = Window->GetData();
  TK418Panel* panel = Window->GetPanel();
  // Without a panel or an active channel there is nothing to measure, and the label keeps its last
  // text.
  TK418virtDemod* demod = panel && data->ActiveChannel >= 0 ? panel->GetDemod(data->ActiveChannel) : nullptr;
  if (!demod) return;
  // A smoothing of the carrier's measured offset, the other way round:
  // the offset the reference is wrong by.
  const double c = std::exp(-2 * M_PI * 0.995);
  // c is about 0.0019, so a new reading makes up about 99.8 % of the result. Starting from 0, a
  // tuning error of 50 gives about -49.9.
  PeakOffset = c * PeakOffset + (1 - c) * -demod->GetTuningError();
  PeakLabel->SetText(FrequencyToStr(std::llround(PeakOffset), true, -1), true);
}

// ---- Filter length -----------------------------------------------------------

TFilterLengthWindow::TFilterLengthWindow(TK418window* parent, TK418windowData* data)
    : TK418MenuDialog(parent->GetHandle(), 2, TableText(32)), Data(data), OpeningLength(data->DemodTaps) {
  AddLabel(TableText(32), 0);
  Length = AddIntEdit(ControlColumn(), 0, 60, Data->DemodTaps, 10, 20000, 1, nullptr);
  LoadLabel = AddLabel(LoadText(Data).GetText(), 1, kMargin);
  Tmy_Label* warning = AddLabel("", 2, kMargin);
  warning->SetText(TmyString(TableText(147)) + "\r\n\r\n" + TableText(148), true);
  Length->OnValueChange.Bind(&TFilterLengthWindow::OnLengthChanged, this);
  Finish();
  SetTimer(1, 1000);
}

TFilterLengthWindow::~TFilterLengthWindow() { KillTimer(1); }

// Applies the length while the dialog is open: first to the shared setting, then to each
// demodulator that exists. With no window or panel the loop does not run, but the setting is still
// stored.
void TFilterLengthWindow::OnLengthChanged(TmyControl*) {
  Data->DemodTaps = static_cast<uint32_t>(Length->GetValue());
  TK418Panel* panel = Data->Window ? Data->Window->GetPanel() : nullptr;
  for (unsigned p = 0; panel && p < Data->RXCount; ++p)
    if (TK418virtDemod* demod = panel->GetDemod(static_cast<int>(p))) demod->SetFilterLength(Data->DemodTaps);
}

// Restores through the field, so OnLengthChanged has to run for the setting and the demodulators
// to follow.
void TFilterLengthWindow::OnCancel() { Length->SetValue(OpeningLength); }

void TFilterLengthWindow::ShowLoad() { LoadLabel->SetText(LoadText(Data), true); }

void TFilterLengthWindow::DoOnTimer(int timerId) {
  if (timerId == 1) ShowLoad();
  else TK418MenuDialog::DoOnTimer(timerId);
}

// ---- Keyboard shortcuts ------------------------------------------------------

TShortCutsDialog::TShortCutsDialog(TK418window* parent, uint32_t* keys, int count, TK418windowData* data)
    : TK418MenuDialog(parent->GetHandle(), 2, TableText(40)), Keys(keys), Count(count) {
  // Every key is a shortcut key here: Enter and Esc do not end the run.
  SetDefaultButton(255);
  SetCancelButton(255);
  const uint32_t steps[3] = {data->TuneStep0, data->TuneStep1, data->TuneStep2};
  // Rounds up to fill three columns from top to bottom: 20 commands make 7 rows, and command 8
  // stands in column 1, row 1. With no commands the loops that divide by this number do not run.
  const int rows = (count + 2) / 3;
  std::vector<Tmy_Label*> labels;
  int widest = 0;
  for (int i = 0; i < count; ++i) {
    TmyString text(TableText(276 + static_cast<unsigned>(i)));
    // Commands 15 to 20 are three pairs, one pair for each tuning step, and their texts are built
    // from the current step sizes. Command 18 takes TuneStep1 ((18 - 15) / 2 = 1) and, being the
    // second of its pair, text 150.
    if (i >= 15 && i <= 20)
      text = TmyString(TableText(100)) + " " + FrequencyToStr(steps[(i - 15) / 2], true, -1) + " " +
             TableText((i - 15) % 2 == 0 ? 149 : 150);
    Tmy_Label* label = new Tmy_Label(text, GetPanel(), 0, 0, 0, 0);
    labels.push_back(label);
    if (label->GetBoundsWidth() > widest) widest = label->GetBoundsWidth();
  }
  // The positions need the widest label, so all labels are made and measured in a first pass and
  // placed in a second. A column is the label, a gap of 5, the edit of 100 and a margin of 20.
  const int columnWidth = widest + 5 + 100 + 20;
  for (int i = 0; i < count; ++i) {
    const int x = kMargin + (i / rows) * columnWidth, y = kMargin + (i % rows) * kRow;
    // Every label as wide as the widest: a text's last glyph may reach past
    // its advance width ("off"), which a label sized to its text would cut.
    Tmy_Label* label = labels[static_cast<size_t>(i)];
    label->Resize(widest, label->GetBoundsHeight());
    label->Move(x, y + (kRow - label->GetBoundsHeight()) / 2);
    Tmy_Edit* edit = new Tmy_Edit(GetPanel(), x + widest + 5, y, 100, kRow - 2, kAlignLeft | kAlignVCenter);
    if (TmyStyleRef* style = gCurrentStyles.Find("Edits")) edit->SetStyle(style);
    // Read after the style is set, so it is the styled colour that MarkDuplicates later puts back.
    NormalColour = edit->GetTextColor();
    edit->OnKeyDown.Bind(&TShortCutsDialog::OnKeyDown, this);
    edit->OnChar.Bind(&TShortCutsDialog::OnKeyChar, this);
    edit->OnFocus.Bind(&TShortCutsDialog::OnKeyFocus, this);
    // An edit's place in this list is the index of its key in Keys; IndexOf and ShowKey rely on
    // the two orders being the same.
    Edits.push_back(edit);
    Controls.push_back(edit);
  }
  const int bottom = kMargin + rows * kRow + kRow / 2;
  EnableButton = new Tmy_Btn2(TableText(151), GetPanel(), kMargin, bottom, 70, kRow);
  DefaultButton = new Tmy_Btn2(TableText(152), GetPanel(), kMargin + 80, bottom, 70, kRow);
  for (Tmy_Btn2* b : {EnableButton, DefaultButton})
    if (TmyStyleRef* style = gCurrentStyles.Find("Buttons")) b->SetStyle(style);
  MakeToggle(EnableButton);
  DefaultButton->OnClick.Bind(&TShortCutsDialog::OnDefault, this);
  for (int i = 0; i < count; ++i) ShowKey(i);
  MarkDuplicates();
  Finish();
}

TShortCutsDialog::~TShortCutsDialog() = default;

int TShortCutsDialog::IndexOf(TmyControl* edit) const {
  for (size_t i = 0; i < Edits.size(); ++i)
    if (Edits[i] == edit) return static_cast<int>(i);
  return -1;
}

void TShortCutsDialog::ShowKey(int index) { Edits[static_cast<size_t>(index)]->SetText(ShortcutToText(Keys[index])); }

void TShortCutsDialog::OnKeyDown(TmyControl* sender, int key, int) {
  const int index = IndexOf(sender);
  // The modifiers alone make no shortcut.
  if (index < 0 || key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return;
  // The modifiers go in from bit 16 and the key code in the low byte, so a plain A is stored as
  // 0x41. The word is written straight into the caller's array, which is why RunOptionDialog hands
  // over a copy. A duplicate is accepted and merely marked.
  Keys[index] = (static_cast<uint32_t>(GetModifierKeys()) << 16) | (static_cast<uint32_t>(key) & 0xFF);
  ShowKey(index);
  MarkDuplicates();
}

// Clears the character through the pointer, since OnKeyDown has already put the key's name into
// the edit and the typed letter should not join it.
void TShortCutsDialog::OnKeyChar(TmyControl* sender, unsigned* character, int) {
  (void)sender;
  *character = 0;
}

// The edit is emptied to await a key, while the stored shortcut stays as it is. Leaving without
// pressing one shows the old name again, so moving through the fields changes nothing.
void TShortCutsDialog::OnKeyFocus(TmyControl* sender, bool gained) {
  const int index = IndexOf(sender);
  if (index < 0) return;
  Tmy_Edit* edit = Edits[static_cast<size_t>(index)];
  if (gained) edit->SetText("");
  else if (edit->GetText().GetLength() == 0) ShowKey(index);
}

void TShortCutsDialog::OnDefault(TmyControl*) {
  // Bounded by both the caller's array and the table of defaults. The keys changed are the
  // dialog's working ones, so a cancel still drops them.
  for (int i = 0; i < Count && i < kShortCutCount; ++i) Keys[i] = kDefaultShortCuts[i];
  for (int i = 0; i < Count; ++i) ShowKey(i);
  MarkDuplicates();
}

// Goes over every edit again after each change, because a new key can end a clash elsewhere as
// well as start one. Both sides of a clash turn red (255 is red in a COLORREF). Commands with key
// 0 have no shortcut and do not clash.
void TShortCutsDialog::MarkDuplicates() {
  for (int i = 0; i < Count; ++i) {
    bool duplicate = false;
    for (int j = 0; j < Count && !duplicate; ++j) duplicate = j != i && Keys[i] != 0 && Keys[i] == Keys[j];
    Edits[static_cast<size_t>(i)]->SetTextColor(duplicate ? 255 : NormalColour);
  }
}

bool TShortCutsDialog::IsEnabled() const { return EnableButton->IsDown(); }
void TShortCutsDialog::SetEnabled(bool on) { EnableButton->SetDown(on ? 1 : 0, 0); }

// ---- Signal logger -----------------------------------------------------------

namespace {

// Pairs of description and pattern, each ended by a NUL, with an empty string closing the list.
// String functions that stop at the first NUL would see just the description.
const char kCsvFilter[] = "CSV files\0*.csv\0\0";
constexpr int kPerRow = 5;
// "Logging stopped: the log file could not be written. ..."
constexpr unsigned kLoggerStoppedText = 608;

}  // namespace

TLoggerWindow::TLoggerWindow(TK418window* parent)
    : TK418MenuDialog(parent->GetHandle(), 1, TableText(61)), Window(parent), Data(parent->GetData()) {
  SetButtonText(0, TableText(153), kRow);
  SetCancelButton(0);
  AddLabel(TableText(154), 0);
  AddLabel(TableText(155), 1);
  AddLabel(TableText(156), 2);
  const int x = ControlColumn();
  FileEdit = new Tmy_Edit(GetPanel(), x, RowTop(0), 250, kRow, kAlignLeft | kAlignVCenter);
  if (TmyStyleRef* style = gCurrentStyles.Find("Edits")) FileEdit->SetStyle(style);
  FileEdit->SetText(Data->Logger.LoggerRecFile);
  Controls.push_back(FileEdit);
  Browse = new TmyBrowseBtn(FileEdit, kCsvFilter, TmyBrowseBtn::kSave, 60);
  // The setting is in milliseconds and the field counts tenths of a second: 1500 becomes 15 and
  // reads 1.5 s. The limits stand for 1 s and 3600 s.
  Interval = AddFloatEdit(x, 1, 70, 1, Data->Logger.LoggerMinTime / 100, 10, 36000, "s");
  Interval->OnValueChange.Bind(&TLoggerWindow::OnClick, this);
  TK418Panel* panel = Window->GetPanel();
  const int count = panel ? static_cast<int>(Data->RXCount) : 0;
  for (int i = 0; i < count; ++i) {
    const int row = i / kPerRow;
    const int cx = x + (i % kPerRow) * 60, cy = RowTop(2) + row * kRow;
    Tmy_Btn2* toggle = new Tmy_Btn2("", GetPanel(), cx, cy + 3, 14, 14);
    MakeToggle(toggle);
    if (TmyStyleRef* style = gCurrentStyles.Find("Buttons")) toggle->SetStyle(style);
    TK418virtDemod* demod = panel->GetDemod(i);
    new Tmy_Label(demod ? demod->GetName() : TmyString(""), GetPanel(), cx + 17, cy + 3, 0, 0);
    // The first channel has the highest of the count bits, matching the order in which Mask shifts
    // them in. With three channels, flags of 4 (binary 100) press the first toggle.
    toggle->SetDown((Data->Logger.LoggerRXflags >> (count - 1 - i)) & 1 ? 1 : 0, 0);
    Toggles.push_back(toggle);
  }
  // The buttons go below the last row of toggles: 7 channels take two rows and put them in row 4.
  // Without channels they stand in row 3.
  const int buttonsRow = 3 + (count > 0 ? (count - 1) / kPerRow : 0);
  RunButton = AddButton(TableText(157), kMargin, buttonsRow, 60);
  StopButton = AddButton(TableText(158), kMargin + 70, buttonsRow, 60);
  MakeToggle(RunButton);
  RunButton->OnClick.Bind(&TLoggerWindow::OnClick, this);
  StopButton->OnClick.Bind(&TLoggerWindow::OnClick, this);
  // Placed by its own text's height, shown empty until the logger runs.
  Elapsed = AddLabel(TableText(160), buttonsRow, kMargin + 150);
  Elapsed->SetText("", false);
  Finish();
}

// Stops the timers of a run still going but leaves the log file open; RunOptionDialog closes it
// once the dialog is gone.
TLoggerWindow::~TLoggerWindow() {
  if (Running) {
    KillTimer(kLogTimer);
    KillTimer(kElapsedTimer);
  }
}

// Toggles down, up, down give binary 101, which is 5.
uint32_t TLoggerWindow::Mask() const {
  uint32_t mask = 0;
  for (Tmy_Btn2* toggle : Toggles) mask = (mask << 1) | (toggle->IsDown() ? 1u : 0u);
  return mask;
}

void TLoggerWindow::StoreSettings() {
  Data->Logger.LoggerRecFile = FileEdit->GetText();
  // The qualified call fetches the integer edit's raw count of tenths, not the float edit's own
  // value, so 15 becomes 1500 ms.
  Data->Logger.LoggerMinTime = static_cast<uint32_t>(Interval->Tmy_IntEdit::GetValue()) * 100;
  Data->Logger.LoggerRXflags = Mask();
}

void TLoggerWindow::OnClick(TmyControl* sender) {
  if (sender == RunButton) {
    // A click on the running logger's button keeps it down.
    if (Running) RunButton->SetDown(1, 0);
    else if (RunButton->IsDown()) Start();
  } else if (sender == StopButton) {
    Stop();
  } else if (sender == Interval && Running) {
    // A new interval takes effect at once during a run; the stored setting follows when OnClose
    // calls StoreSettings.
    Period = static_cast<uint32_t>(Interval->Tmy_IntEdit::GetValue()) * 100;
    SetTimer(kLogTimer, Period);
  }
}

// Ends the panel's and the channels' recordings and unlocks every channel before logging, since
// WriteLine will move the active channel from one to the next.
void TLoggerWindow::Start() {
  TK418Panel* panel = Window->GetPanel();
  if (panel) {
    if (TK418Recorder* recorder = panel->GetRecorder())
      if (recorder->IsRecording()) recorder->StopRecording();
    for (unsigned p = 0; p < Data->RXCount; ++p)
      if (TK418virtDemod* demod = panel->GetDemod(static_cast<int>(p))) {
        if (TK418Recorder* recorder = demod->GetRecorder())
          if (recorder->IsRecording()) recorder->StopRecording();
        demod->GetSettings()->Locked = 0;
      }
  }
  // Set before the file is opened, because a failed opening ends through the Stop button, and Stop
  // kills the timers just when Running is true.
  Running = true;
  Period = static_cast<uint32_t>(Interval->Tmy_IntEdit::GetValue()) * 100;
  SetTimer(kLogTimer, Period);
  SetTimer(kElapsedTimer, 200);
  StartTick = MainTickCount();
  // Must come before the file is opened: it copies the name in the edit to LoggerRecFile, which
  // CreateFile uses.
  StoreSettings();
  if (Data->Logger.File == INVALID_HANDLE_VALUE) {
    HANDLE file = CreateFileA(Data->Logger.LoggerRecFile.GetText(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // Read at once, before another system call can replace the error code.
      const DWORD error = GetLastError();
      char reason[256] = {};
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                     sizeof reason, nullptr);
      TraceDebug(this, 0, "Unable to create a log file %s, err=%d, %s", Data->Logger.LoggerRecFile.GetText(),
                 static_cast<int>(error), reason);
      // Ends the run before the message box opens, so the log timers do not keep ticking while it
      // waits for the user.
      StopButton->PerformClick();
      ShowMessageBox(GetHandle(), TableText(159), "", MB_ICONEXCLAMATION);
      return;
    }
    // OPEN_ALWAYS keeps what an existing file holds, and moving to its end makes a new run add to
    // it.
    SetFilePointer(file, 0, nullptr, FILE_END);
    Data->Logger.File = file;
  }
}

// May be called when nothing runs. Setting the handle to invalid after closing it keeps a second
// Stop, or RunOptionDialog's own check, from closing it twice.
void TLoggerWindow::Stop() {
  if (Running) {
    KillTimer(kLogTimer);
    KillTimer(kElapsedTimer);
  }
  Running = false;
  RunButton->SetDown(0, 0);
  Elapsed->SetText("", false);
  if (Data->Logger.File != INVALID_HANDLE_VALUE) CloseHandle(Data->Logger.File);
  Data->Logger.File = INVALID_HANDLE_VALUE;
}

void TLoggerWindow::OnClose() { StoreSettings(); }

// Logs the active channel if it is selected, then makes the next selected one active, so its
// receiver has a whole period to settle before its line. If the active channel is not selected,
// the tick just moves on.
void TLoggerWindow::WriteLine() {
  TK418Panel* panel = Window->GetPanel();
  const int active = Data->ActiveChannel;
  // The toggles were made when the dialog opened, so an active channel beyond them has none to
  // look up.
  if (!panel || active < 0 || active >= static_cast<int>(Toggles.size())) return;
  if (Toggles[static_cast<size_t>(active)]->IsDown()) {
    TK418virtDemod* demod = panel->GetDemod(active);
    if (demod && Data->Logger.File != INVALID_HANDLE_VALUE) {
      FILETIME stamp;
      const int64_t now = MainNow(Data->UTC == 0);
      // FILETIME holds the 64-bit time as two halves; the cast keeps the low 32 bits and the shift
      // below yields the high ones.
      stamp.dwLowDateTime = static_cast<DWORD>(now);
      stamp.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(now) >> 32);
      SYSTEMTIME st;
      FileTimeToSystemTime(&stamp, &st);
      char date[64] = {}, time[64] = {};
      GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date);
      // The colons are quoted so that they are taken literally whatever the user's locale.
      GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, Data->Time12 ? "hh':'mm':'ss tt" : "HH':'mm':'ss", time, sizeof time);
      const int64_t frequency = static_cast<int64_t>(Data->DDCFrequency) + demod->GetRelativeFrequency();
      const int level = static_cast<int>(demod->GetResults()->RMSLevel);
      char line[512];
      // Every field is quoted, so a comma in a name, date or frequency does not start a new
      // column.
      const int n = std::snprintf(line, sizeof line, "\"%s\",\"%s\",\"%s\",\"%s\",\"%d dBm\"\r\n",
                                  demod->GetName().GetText(), date, time,
                                  FrequencyToStr(frequency, true, -1).GetText(), level);
      // snprintf returns the length the whole text would have had, so the count is held to the 511
      // characters the buffer can contain.
      if (n > 0 && !AppendWhole(Data->Logger.File, line, static_cast<DWORD>(std::min(n, int(sizeof line) - 1)))) {
        // A full disk: the file keeps its whole lines only, and the run
        // ends here rather than leave gaps the user does not see.
        StopButton->PerformClick();
        ShowMessageBox(GetHandle(), TableText(kLoggerStoppedText), "", MB_ICONEXCLAMATION);
        return;
      }
    }
  }
  // The next selected channel takes its turn.
  const int count = static_cast<int>(Toggles.size());
  // Searches round from the channel after the active one: with four channels and 2 active it tries
  // 3, 0, 1. It stops short of the active channel, so a sole selected channel stays active.
  for (int step = 1; step < count; ++step) {
    const int next = (active + step) % count;
    if (Toggles[static_cast<size_t>(next)]->IsDown()) {
      panel->SetActiveChannel(static_cast<unsigned>(next));
      break;
    }
  }
}

void TLoggerWindow::DoOnTimer(int timerId) {
  // A tick that arrives after Stop finds Running false and goes to the base class, so no line is
  // written.
  if (timerId == kLogTimer && Running) {
    WriteLine();
  } else if (timerId == kElapsedTimer && Running) {
    // Adding 500 rounds to the nearest second: 1600 ms shows as 2. A total of 3725 s reads
    // 1:02:05.
    const DWORD seconds = (MainTickCount() - StartTick + 500) / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%s %lu:%02lu:%02lu", TableText(160), static_cast<unsigned long>(seconds / 3600),
                  static_cast<unsigned long>(seconds / 60 % 60), static_cast<unsigned long>(seconds % 60));
    Elapsed->SetText(text, true);
  } else {
    TK418MenuDialog::DoOnTimer(timerId);
  }
}

// ---- DDC waterfall resolution --------------------------------------------------

TWaterfallRefreshWindow::TWaterfallRefreshWindow(TK418window* parent, TK418windowData* data)
    : TK418MenuDialog(parent->GetHandle(), 2, TableText(163)), Window(parent), Data(data), OpeningRate(data->DDC1Refresh) {
  List = AddList(kMargin, RowTop(0), 70);
  List->AddItem("10 ms");
  List->AddItem("50 ms");
  // A refresh of 20 belongs to "50 ms" (1000 / 20) and 100 to "10 ms"; a value other than 20
  // selects the first entry. The change handler is bound later, so this does not set the rate.
  List->SetItemIndex(OpeningRate == 20 ? 1 : 0);
  LoadLabel = AddLabel(LoadText(Data).GetText(), 1, kMargin);
  Tmy_Label* warning = AddLabel("", 2, kMargin);
  warning->SetText(TableText(164), true);
  List->OnChange.Bind(&TWaterfallRefreshWindow::OnRateChanged, this);
  Finish();
  SetTimer(1, 1000);
}

TWaterfallRefreshWindow::~TWaterfallRefreshWindow() { KillTimer(1); }

void TWaterfallRefreshWindow::OnRateChanged(TmyControl*) { Window->SetDDCRefresh(List->GetItemIndex() == 1 ? 20 : 100); }

void TWaterfallRefreshWindow::OnCancel() { List->SetItemIndex(OpeningRate == 20 ? 1 : 0); }

void TWaterfallRefreshWindow::DoOnTimer(int timerId) {
  if (timerId == 1) LoadLabel->SetText(LoadText(Data), true);
  else TK418MenuDialog::DoOnTimer(timerId);
}

// ---- The menu's runs -----------------------------------------------------------

void TK418window::RunOptionDialog(TK418MenuCommand command) {
  switch (command) {
    case kMenuCalibration: {
      if (!data.EEPROM) return;
      TCalibrationWindow dialog(this, data.EEPROM);
      // Run returns 0 for the first button, OK; other results count as a cancel and put the
      // opening correction back.
      if (dialog.Run() == 0) dialog.OnOK();
      else dialog.OnCancel();
      break;
    }
    case kMenuFilterLength: {
      {
        TFilterLengthWindow dialog(this, &data);
        if (dialog.Run() != 0) dialog.OnCancel();
      }
      // Runs after a cancel too, since the length was already changed while the dialog was open.
      // The inner block destroys the dialog, and with it the load timer, first.
      SendDemodCommonToPeers();
      OnCommonDemodSettings.Invoke(this);
      break;
    }
    case kMenuShortcuts: {
      uint32_t copy[kShortCutCount];
      // The dialog edits this copy, so the live shortcuts stay untouched until OK copies it back;
      // a cancel needs no undoing.
      std::memcpy(copy, data.ShortCuts, sizeof copy);
      TShortCutsDialog dialog(this, copy, kShortCutCount, &data);
      dialog.SetEnabled(data.ShortCutsEnabled != 0);
      if (dialog.Run() == 0) {
        std::memcpy(data.ShortCuts, copy, sizeof copy);
        data.ShortCutsEnabled = dialog.IsEnabled() ? 1 : 0;
      }
      break;
    }
    case kMenuLogger: {
      {
        TLoggerWindow dialog(this);
        dialog.Run();
        // Reads the dialog's controls, so it has to run inside the block, while they exist. The
        // file is closed after the block, when the destructor has stopped the timers that write to
        // it.
        dialog.OnClose();
      }
      if (data.Logger.File != INVALID_HANDLE_VALUE) CloseHandle(data.Logger.File);
      data.Logger.File = INVALID_HANDLE_VALUE;
      break;
    }
    case kMenuWaterfallResolution: {
      TWaterfallRefreshWindow dialog(this, &data);
      if (dialog.Run() != 0) dialog.OnCancel();
      break;
    }
    default: break;
  }
}
