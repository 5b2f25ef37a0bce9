// The scheduler task editor (see k418scheduleredit.h): the controls in rows
// of 20 pixels, labels left of their controls, SetData and GetData in the
// record's terms, and the enable rules.
#include "k418scheduleredit.h"

#include <cstring>

#include "k418modes.h"
#include "k418recorder.h"
#include "k418schedulerfile.h"
#include "k418schedulerreceiver.h"
#include "k418windowdata.h"
#include "demodUnit.h"
#include "mainUnit.h"
#include "mybrowsebtn.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydateedit.h"
#include "mydrawing.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mystyles.h"
#include "panelUnit.h"
#include "texttable.h"

namespace {

constexpr int kRowHeight = 20;
// The pitch is the 20-pixel row plus a 2-pixel gap: the first row sits at y = 8, the second at 30.
constexpr int kStep = 22;
constexpr int kLeft = 8;
constexpr int kField = 96;  // where the controls of a labelled row start
// Buttons that share one of these numbers form a radio set. The check buttons draw theirs from
// nextGroup, which has to stay clear of these three, or a check button would join a radio set.
constexpr int kRunOnceGroup = 1;
constexpr int kTypeGroup = 2;
constexpr int kModeGroup = 3;

// Pairs of shown text and pattern, each closed by a NUL, with an empty string ending the list.
// Code that handled this as a plain C string would stop after the first text.
const char kExecutables[] = "Executables\0*.exe\0\0";
const char kAudioFiles[] = "WAV files\0*.WAV\0WWV files\0*.wwv\0\0";
const char kDDCFiles[] = "DDC files\0*.ddc\0RXW files\0*.rxw\0\0";

// Seconds since 2000 and the pickers' local date values.
int64_t DateValue(uint32_t seconds) {
  TmyDateTime date(0);
  date.SetSecondsSince2000(seconds);
  return date.GetTicks(true);
}
uint32_t DateSeconds(int64_t value) {
  const int64_t seconds = TmyDateTime(value).GetSecondsSince2000();
  // A date before 2000 gives a negative count, which the cast alone would turn into a time far in
  // the future; it becomes 0 instead.
  return seconds < 0 ? 0 : static_cast<uint32_t>(seconds);
}

// Copies a text into a field of the record, cut to the field less its NUL.
template <size_t N>
void PutText(char (&field)[N], const TmyString& text, size_t limit) {
  // The whole field is cleared first, so nothing of a longer former text stays in the record and
  // the byte after the copied text is already its NUL.
  std::memset(field, 0, N);
  size_t length = text.GetLength();
  if (length > limit) length = limit;
  // This second bound holds even if a caller passes a limit larger than the field: the last byte
  // stays the NUL that the memset wrote.
  if (length > N - 1) length = N - 1;
  std::memcpy(field, text.GetText(), length);
}

Tmy_Label* Label(unsigned text, TmyControl* parent, int x, int y, int width) {
  auto* label = new Tmy_Label(TableText(text), parent, x, y, width, kRowHeight);
  label->SetAlignment(kAlignLeft | kAlignVCenter);
  return label;
}

Tmy_IntEdit* IntEdit(TmyControl* parent, int x, int y, int width, int64_t value, int64_t min, int64_t max,
                     const char* unit) {
  auto* edit = new Tmy_IntEdit(parent, x, y, width, kRowHeight, 0, value, min, max, 1, 3);
  if (unit) edit->SetUnit(unit);
  return edit;
}

}  // namespace

CK418SchedulerDlg::CK418SchedulerDlg(const char* caption, HWND parent, TK418windowData* state, int x, int y)
    : TmyComponent(caption, WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_CLIPCHILDREN, WS_EX_NOPARENTNOTIFY,
                   x, y, kWidth, kHeight, parent),
      data(state) {
  RegisterTypeId(this, 0x4B, "SchedDlg");
  // The list window runs and deletes the editor; a close ends the run only.
  deleteWhenDestroyed = false;
  // The main window's own font: its window does not answer WM_GETFONT, and
  // the system font that a null answer leaves is too wide for the fields.
  if (data->Window) SetFont(data->Window->GetFont());
  if (parent) {
    // The icon handle stays the parent's and is merely shown here too, so the editor must not
    // destroy it. When the parent answers with none, the window keeps what it has.
    HICON icon = reinterpret_cast<HICON>(SendMessageA(parent, WM_GETICON, ICON_BIG, 0));
    if (icon) SendMessageA(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  SetStyle(gCurrentStyles.Find("Panel"));
  SetSkinned(true);
  BuildControls();
  // This has to follow BuildControls, because the rules read and switch the controls created
  // there. It gives the default settings a matching enabled state before a task is loaded.
  UpdateControls(nullptr);
}

CK418SchedulerDlg::~CK418SchedulerDlg() = default;

// A toggle made from a radio button: a group number of its own leaves it no partner to release,
// and allowing all buttons up lets a second click release it.
Tmy_Btn2* CK418SchedulerDlg::CheckButton(const char* caption, int x, int y, int width) {
  auto* button = new Tmy_Btn2(caption, this, x, y, width, kRowHeight);
  button->SetGroup(nextGroup++);
  button->SetAllowAllUp(1);
  return button;
}

// y moves down row by row, and the final SetClientSize takes the window's height from where it
// ends. A row inserted here therefore shifts the rows below it and enlarges the window without
// further changes. The order of the blocks is the order on screen.
void CK418SchedulerDlg::BuildControls() {
  int y = 8;
  // 1: description and "Enabled".
  DescriptionLabel = Label(396, this, kLeft, y, 84);
  DescriptionEdit = new Tmy_Edit(this, kField, y, 210, kRowHeight, 0x41);
  // The same 63 characters that GetData passes to PutText for the description, so the user cannot
  // type more than the record takes.
  DescriptionEdit->SetMaxLength(63);
  DescriptionEdit->SetText(TableText(397));
  EnabledButton = CheckButton(TableText(398), 320, y, 86);
  EnabledButton->SetDown(1, 0);
  // 2: frequency.
  y += kStep;
  FrequencyLabel = Label(399, this, kLeft, y, 84);
  // The frequency is in hertz. Its upper bound of 20 GHz does not fit 32 bits, hence the LL suffix
  // and the 64-bit casts in SetData and GetData.
  FrequencyEdit = new Tmy_FrequencyEdit(this, kField, y, 130, kRowHeight, 6000000, 9000, 20000000000LL);
  FrequencyEdit->SetMaxLength(16);
  FrequencyEdit->SetStep(1000);
  FrequencyEdit->SetSnapToStep(1, 0);
  FrequencyEdit->SetSpinStyle(3);
  // 3: start time and date.
  y += kStep;
  StartTimeLabel = Label(400, this, kLeft, y, 84);
  StartTimeEdit = new Tmy_TimeEdit(this, kField, y, 70, kRowHeight, 0, 1, 3, 1);
  StartDateLabel = Label(401, this, 200, y, 66);
  StartDatePicker = new Tmy_DatePicker(this, 270, y, 110, kRowHeight);
  // 4: once or repeated, the period and "Until".
  y += kStep;
  RunOnceButton = new Tmy_Btn2(TableText(402), this, kLeft, y, 80, kRowHeight);
  RepeatButton = new Tmy_Btn2(TableText(403), this, kLeft + 84, y, 70, kRowHeight);
  RunOnceButton->SetGroup(kRunOnceGroup);
  RepeatButton->SetGroup(kRunOnceGroup);
  // "Repeat" is the default although the three period fields start at 0. GetData stores a zero
  // period as a single run, so the user must enter a period to get a repeating task.
  RepeatButton->SetDown(1, 0);
  UntilButton = CheckButton(TableText(408), 200, y, 66);
  UntilDatePicker = new Tmy_DatePicker(this, 270, y, 110, kRowHeight);
  y += kStep;
  EveryLabel = Label(404, this, kLeft, y, 40);
  // Hours end at 23 and minutes at 59, so a period has one spelling and SetData can split it again
  // by division. The longest, 366 days 23 hours 59 minutes, is 31708740 seconds and fits the
  // record's 32 bits.
  DaysEdit = IntEdit(this, 52, y, 90, 0, 0, 366, TableText(405));
  HoursEdit = IntEdit(this, 164, y, 90, 0, 0, 23, TableText(406));
  MinutesEdit = IntEdit(this, 276, y, 100, 0, 0, 59, TableText(407));
  // 5: the days.
  y += kStep;
  WeekDaysLabel = Label(409, this, kLeft, y, 400);
  y += kStep;
  for (int i = 0; i < 7; ++i) {
    // Button i stands for bit i of weekDays. SchedulerClockOf gives a Monday bit 1, so bit 0 is
    // Sunday and the seven texts from 389 on have to begin with Sunday. The days start pressed
    // because the engine does not start a task on a day whose bit is clear.
    DayButtons[i] = CheckButton(TableText(389 + i), kLeft + i * 46, y, 42);
    DayButtons[i]->SetDown(1, 0);
  }
  // 6, 7: the plug-in and the program.
  y += kStep;
  ActionLabel = Label(410, this, kLeft, y, 84);
  PluginButton = CheckButton(TableText(411), kField, y, 80);
  PluginList = new Tmy_ComboBox(this, kField + 86, y, 190, kRowHeight);
  const TK418SchedulerPluginLink& plugins = GetSchedulerPluginLink();
  // The link's function pointers may be unset. The count is then 0, the loop does not run and
  // pluginName is not called, which leaves an empty list.
  const int count = plugins.pluginCount ? plugins.pluginCount(data) : 0;
  for (int i = 0; i < count; ++i) PluginList->GetItems()->AddSorted(plugins.pluginName(data, i).GetText());
  y += kStep;
  AppButton = CheckButton(TableText(412), kField, y, 80);
  AppEdit = new Tmy_Edit(this, kField + 86, y, 156, kRowHeight, 0x41);
  AppEdit->SetMaxLength(255);
  AppBrowse = new TmyBrowseBtn(AppEdit, kExecutables, TmyBrowseBtn::kOpen, 50);
  // 8, 9: the recording and its file.
  y += kStep;
  RecordButton = CheckButton(TableText(413), kField, y, 80);
  FileEdit = new Tmy_Edit(this, kField + 86, y, 156, kRowHeight, 0x41);
  FileEdit->SetMaxLength(63);
  FileEdit->SetText(data->SchedulerDirectory + "Schedule.wav");
  // Both browse buttons fill the same FileEdit and differ in their file types. UpdateControls
  // shows the one that fits the chosen kind of recording, so exactly one is visible once the rules
  // have run.
  AudioBrowse = new TmyBrowseBtn(FileEdit, kAudioFiles, TmyBrowseBtn::kSave, 50);
  DDCBrowse = new TmyBrowseBtn(FileEdit, kDDCFiles, TmyBrowseBtn::kSave, 50);
  y += kStep;
  TmyString note = TableText(414);
  NoteLabel = new Tmy_Label(note, this, kLeft, y, 400, 2 * kRowHeight - 6);
  NoteLabel->SetAlignment(kAlignLeft | kAlignTop);
  // 10 to 12: the kind of recording, its bandwidth and mode.
  y += 2 * kRowHeight - 2;
  TypeLabel = Label(415, this, kLeft, y, 88);
  AudioButton = new Tmy_Btn2(TableText(217), this, kField, y, 60, kRowHeight);
  DDCButton = new Tmy_Btn2(TableText(215), this, kField + 64, y, 60, kRowHeight);
  AudioButton->SetGroup(kTypeGroup);
  DDCButton->SetGroup(kTypeGroup);
  AudioButton->SetDown(1, 0);
  BandwidthLabel = Label(416, this, 230, y, 60);
  BandwidthEdit = new Tmy_FrequencyEdit(this, 292, y, 96, kRowHeight, 6000, 1, 64000);
  BandwidthEdit->SetStep(50);
  BandwidthEdit->SetSnapToStep(1, 0);
  BandwidthEdit->SetSpinStyle(3);
  // This list takes the same place as BandwidthEdit, and UpdateControls shows one or the other.
  // Its entries must keep the order of DDCBandwidths, unsorted, because the selected position
  // itself is stored as the task's bandwidth and used by the engine as the DDC type.
  DDCBandwidthList = new Tmy_ComboBox(this, 292, y, 96, kRowHeight);
  for (int i = 0; i < data->DDCBandwidths.GetCount(); ++i)
    DDCBandwidthList->AddItem(FrequencyToStr(data->DDCBandwidths.GetValue(static_cast<unsigned>(i)), true, -1));
  DDCBandwidthList->SetVisible(false);
  y += kStep;
  ModeLabel = Label(417, this, kLeft, y, 40);
  for (int i = 0; i < kModeCount; ++i) {
    // The buttons follow kModeTable, so a button's position is the modeIndex stored in the task.
    // Reordering the table would change the mode that stored tasks mean.
    ModeButtons[i] = new Tmy_Btn2(kModeTable[i].Name, this, 50 + i * 33, y, 32, kRowHeight);
    ModeButtons[i]->SetGroup(kModeGroup);
    // The DRM button is found by its mode code rather than by a fixed position, so the filter rule
    // in UpdateControls still holds if the table changes.
    if (kModeTable[i].Code == kCodeDRM) DRMButton = i;
  }
  ModeButtons[0]->SetDown(1, 0);
  // 13: the squelch override.
  y += kStep;
  SquelchLabel = Label(418, this, kLeft, y, 52);
  const unsigned squelchTexts[3] = {419, 420, 421};
  // Each row is start value, minimum and maximum, in the order level, noise, voice. The same order
  // is used for the buttons, the edits and the squelch fields in SetData and GetData.
  const int64_t squelchRange[3][3] = {{-140, -140, 0}, {0, 0, 100}, {0, 0, 100}};
  const char* squelchUnits[3] = {TableText(79), "% ", "% "};
  // The level's edit is wider, for "-140 dBm"; each edit's drop button
  // follows it, and the last ends where the row did before.
  const int buttonX[3] = {62, 186, 300}, editX[3] = {106, 230, 344}, editWidth[3] = {60, 50, 50};
  for (int i = 0; i < 3; ++i) {
    SquelchButtons[i] = CheckButton(TableText(squelchTexts[i]), buttonX[i], y, 42);
    SquelchEdits[i] = IntEdit(this, editX[i], y, editWidth[i], squelchRange[i][0], squelchRange[i][1], squelchRange[i][2],
                              squelchUnits[i]);
    SquelchEdits[i]->SetMaxLength(3);
  }
  // 14: the audio filter.
  y += kStep;
  FilterButton = CheckButton(TableText(422), kLeft, y, 80);
  FilterLabels[0] = Label(423, this, 96, y, 66);
  LowEdit = new Tmy_FrequencyEdit(this, 162, y, 70, kRowHeight, 0, 0, 15999);
  FilterLabels[1] = Label(424, this, 240, y, 70);
  HighEdit = new Tmy_FrequencyEdit(this, 310, y, 70, kRowHeight, 8000, 1, 16000);
  y += kStep;
  FilterLabels[2] = Label(425, this, 96, y, 66);
  DeEmphasisEdit = new Tmy_FloatEdit(this, 162, y, 90, kRowHeight, 1, 0, -99, 0);
  DeEmphasisEdit->SetUnit("dB/oct ");
  // 15: the limits.
  y += kStep;
  StopLabel = Label(426, this, kLeft, y, 100);
  y += kStep;
  LimitButtons[0] = CheckButton(TableText(427), kLeft, y, 200);
  // The limit is in seconds, and the engine counts it from the scheduled start, not from the
  // moment recording began. With a start at 10:00:00 and 60 here, a recording that began late, at
  // 10:00:30, is still ended once the clock has passed 10:01:00.
  TimeLimitEdit = new Tmy_TimeEdit(this, 214, y, 70, kRowHeight, 60, 1, 3, 1);
  y += kStep;
  LimitButtons[1] = CheckButton(TableText(428), kLeft, y, 200);
  // The minimum of 1 keeps 0 free, which means "no size limit" in the record. The engine compares
  // this number with the file size divided by 1048576.
  SizeLimitEdit = IntEdit(this, 214, y, 90, 100, 1, 1000000, "MB");
  y += kStep;
  LimitButtons[2] = CheckButton(TableText(429), kLeft, y, 200);
  SquelchLimitEdit = new Tmy_TimeEdit(this, 214, y, 70, kRowHeight, 60, 1, 3, 1);
  // 16, 17.
  y += kStep;
  DeleteWhenEndedButton = CheckButton(TableText(430), kLeft, y, 240);
  y += kStep + 6;
  OKButton = new Tmy_Btn2(TableText(98), this, kWidth / 2 - 110, y, 90, kRowHeight + 2);
  CancelButton = new Tmy_Btn2(TableText(14), this, kWidth / 2 + 14, y, 90, kRowHeight + 2);
  OKButton->SetCommand(kResultOK);
  CancelButton->SetCommand(kResultCancel);
  SetClientSize(kWidth - 6, y + kRowHeight + 12);

  // A held button draws its caption in the face colour of its own scheme:
  // every button takes the buttons' one.
  if (TmyStyleRef* buttons = gCurrentStyles.Find("Buttons")) {
    Tmy_Btn2* all[] = {EnabledButton, RunOnceButton, RepeatButton, UntilButton, PluginButton, AppButton, RecordButton,
                       AudioButton, DDCButton, FilterButton, DeleteWhenEndedButton, OKButton, CancelButton,
                       AppBrowse, AudioBrowse, DDCBrowse};
    for (Tmy_Btn2* button : all) button->SetStyle(buttons);
    for (Tmy_Btn2* button : DayButtons) button->SetStyle(buttons);
    for (Tmy_Btn2* button : ModeButtons) button->SetStyle(buttons);
    for (Tmy_Btn2* button : SquelchButtons) button->SetStyle(buttons);
    for (Tmy_Btn2* button : LimitButtons) button->SetStyle(buttons);
  }

  // Every radio and check button runs the rules, except "Enabled", the
  // days, "Until" (its picker only) and "Delete task from list when ended".
  Tmy_Btn2* ruled[] = {RunOnceButton, RepeatButton, PluginButton, AppButton, RecordButton, AudioButton, DDCButton,
                       FilterButton, SquelchButtons[0], SquelchButtons[1], SquelchButtons[2], LimitButtons[0],
                       LimitButtons[1], LimitButtons[2]};
  // The handler ignores which button was clicked and works everything out afresh, so one function
  // serves them all and the order of clicks does not matter.
  for (Tmy_Btn2* button : ruled) button->OnClick.Bind(&CK418SchedulerDlg::UpdateControls, this);
  // The mode buttons need the rules as well, since choosing DRM, or leaving it, switches the audio
  // filter's availability.
  for (Tmy_Btn2* button : ModeButtons) button->OnClick.Bind(&CK418SchedulerDlg::UpdateControls, this);
  UntilButton->OnClick.Bind(&CK418SchedulerDlg::OnUntilClick, this);
}

void CK418SchedulerDlg::OnUntilClick(TmyControl*) {
  // The same condition closes UpdateControls; change both together, or the picker's state will
  // depend on which button was clicked last.
  UntilDatePicker->SetEnabled(RepeatButton->IsDown() && UntilButton->IsDown());
}

// Derives every enabled and visible state from the buttons that are down, so it can be run at any
// time and repeatedly. Greyed controls keep their values and GetData still reads them: "Until" may
// be stored as set for a task that runs once, which does no harm because the engine heeds it just
// for repeating tasks.
void CK418SchedulerDlg::UpdateControls(TmyControl*) {
  const bool record = RecordButton->IsDown();
  const bool ddc = DDCButton->IsDown();
  const bool drm = DRMButton >= 0 && ModeButtons[DRMButton]->IsDown();
  const bool audio = record && !ddc;
  ModeLabel->SetEnabled(audio);
  for (Tmy_Btn2* button : ModeButtons) button->SetEnabled(audio);
  SquelchLabel->SetEnabled(audio);
  for (int i = 0; i < 3; ++i) {
    SquelchButtons[i]->SetEnabled(audio);
    SquelchEdits[i]->SetEnabled(audio && SquelchButtons[i]->IsDown());
  }
  // DRM excludes the audio filter. The button is released before its state is read for the
  // filter's fields below, so they turn grey in the same pass. Choosing another mode later makes
  // the button available again but does not press it.
  if (drm && FilterButton->IsDown()) FilterButton->SetDown(0, 1);
  FilterButton->SetEnabled(audio && !drm);
  const bool filter = audio && FilterButton->IsDown();
  for (Tmy_Label* label : FilterLabels) label->SetEnabled(filter);
  LowEdit->SetEnabled(filter);
  HighEdit->SetEnabled(filter);
  DeEmphasisEdit->SetEnabled(filter);
  BandwidthEdit->SetEnabled(record);
  BandwidthEdit->SetVisible(!ddc);
  DDCBandwidthList->SetEnabled(record);
  DDCBandwidthList->SetVisible(ddc);
  BandwidthLabel->SetEnabled(record);
  BandwidthLabel->SetText(TableText(ddc ? 431 : 416), false);
  AudioBrowse->SetEnabled(record);
  AudioBrowse->SetVisible(!ddc);
  TK418RecorderNetLink* link = GetRecorderNetLink(data);
  // Either sign of a client connection counts, and the link object may be null. For a client the
  // engine cuts the DDC file name to its last part, so a folder picked on this machine would be
  // lost; the name can still be typed.
  const bool client = data->ClientLinkConnected != 0 || (link && link->IsClientLinkUp());
  DDCBrowse->SetEnabled(record && !client);
  DDCBrowse->SetVisible(ddc);
  TmyControl* recordOnly[] = {FileEdit, NoteLabel, TypeLabel, AudioButton, DDCButton, StopLabel,
                              LimitButtons[0], LimitButtons[1], LimitButtons[2]};
  for (TmyControl* control : recordOnly) control->SetEnabled(record);
  TimeLimitEdit->SetEnabled(record && LimitButtons[0]->IsDown());
  SizeLimitEdit->SetEnabled(record && LimitButtons[1]->IsDown());
  SquelchLimitEdit->SetEnabled(record && LimitButtons[2]->IsDown());
  AppEdit->SetEnabled(AppButton->IsDown());
  AppBrowse->SetEnabled(AppButton->IsDown());
  PluginList->SetEnabled(PluginButton->IsDown());
  const bool repeat = RepeatButton->IsDown();
  TmyControl* repeatOnly[] = {EveryLabel, DaysEdit, HoursEdit, MinutesEdit, UntilButton, WeekDaysLabel};
  for (TmyControl* control : repeatOnly) control->SetEnabled(repeat);
  for (Tmy_Btn2* day : DayButtons) day->SetEnabled(repeat);
  UntilDatePicker->SetEnabled(repeat && UntilButton->IsDown());
}

// Loads a task into the controls and leaves the record unchanged. The buttons are set one after
// another, and the rules run once at the end, when they can see the complete state.
void CK418SchedulerDlg::SetData(const TK418SchedulerEvent* task) {
  EnabledButton->SetDown(task->enabled != 0, 0);
  StartTimeEdit->SetValue(task->startTime);
  StartDatePicker->SetDate(DateValue(task->startDate));
  UntilDatePicker->SetDate(DateValue(task->untilDate));
  for (int i = 0; i < 7; ++i) DayButtons[i]->SetDown((task->weekDays >> i) & 1, 0);
  LimitButtons[0]->SetDown(task->maxRecordTime != 0, 0);
  // A stored 0 means "no limit". The edit then keeps its former value, 60 in a fresh editor, so
  // pressing the button later offers a usable number instead of 0. Size and squelch time are
  // treated alike.
  if (task->maxRecordTime) TimeLimitEdit->SetValue(task->maxRecordTime);
  LimitButtons[1]->SetDown(task->maxFileSize != 0, 0);
  if (task->maxFileSize) SizeLimitEdit->SetValue(task->maxFileSize);
  FrequencyEdit->SetValue(static_cast<int64_t>(task->frequency));
  RecordButton->SetDown((task->actions & kTaskRecord) != 0, 0);
  PluginButton->SetDown((task->actions & kTaskPlugin) != 0, 0);
  AppButton->SetDown((task->actions & kTaskProgram) != 0, 0);
  (task->repeat ? RepeatButton : RunOnceButton)->SetDown(1, 0);
  UntilButton->SetDown(task->useUntil != 0, 0);
  // The period is split into whole days, hours and minutes: 93780 seconds give 1 day, 7380 / 3600
  // = 2 hours and 180 / 60 = 3 minutes. Seconds beyond a full minute are not shown and are dropped
  // when the task is stored again.
  const uint32_t period = task->repeatPeriod;
  DaysEdit->SetValue(period / 86400);
  HoursEdit->SetValue(period % 86400 / 3600);
  MinutesEdit->SetValue(period % 3600 / 60);
  DeleteWhenEndedButton->SetDown(task->deleteWhenEnded != 0, 0);
  LimitButtons[2]->SetDown(task->maxSquelchTime != 0, 0);
  if (task->maxSquelchTime) SquelchLimitEdit->SetValue(task->maxSquelchTime);
  AppEdit->SetText(TaskText(task->appPath));
  FileEdit->SetText(TaskText(task->fileName));
  // Adding the task's plug-in name yields the position to select, even if that plug-in was not
  // among those listed when the editor was built. GetData then stores the name again instead of
  // losing it.
  const int entry = PluginList->GetItems()->AddSorted(TaskText(task->pluginName).GetText());
  PluginList->SetItemIndex(entry);
  // Mode -1 marks a DDC task, whose bandwidth is a position in the DDC list and not a width in
  // hertz. The hidden BandwidthEdit is filled from a demodulator's mode settings instead, for a
  // user who switches to audio; if a link in that chain is null, it keeps its value.
  if (task->modeIndex == -1) {
    DDCButton->SetDown(1, 1);
    TK418Panel* panel = data->Window ? data->Window->GetPanel() : nullptr;
    TK418virtDemod* active = panel ? panel->GetDemod(-1) : nullptr;
    const TK418ModeSettings* mode = active ? active->GetModeSettings(-1) : nullptr;
    if (mode) BandwidthEdit->SetValue(mode->Bandwidth);
    // A stored type beyond the end of the list, as after a change of receiver, selects nothing
    // rather than a wrong width.
    DDCBandwidthList->SetItemIndex(task->bandwidth < DDCBandwidthList->GetCount() ? static_cast<int>(task->bandwidth)
                                                                                  : -1);
  } else {
    // A mode outside the table leaves the mode buttons as they were, instead of indexing past the
    // array.
    if (task->modeIndex >= 0 && task->modeIndex < kModeCount) ModeButtons[task->modeIndex]->SetDown(1, 0);
    DDCButton->SetDown(0, 0);
    AudioButton->SetDown(1, 0);
    BandwidthEdit->SetValue(task->bandwidth);
    DDCBandwidthList->SetItemIndex(static_cast<int>(data->DDCType));
  }
  // Level, noise and voice are bits 0, 1 and 8, so the third one needs its own shift: flags of
  // 0x101 press level and voice and release noise. GetData builds the same bits.
  for (int i = 0; i < 3; ++i) SquelchButtons[i]->SetDown((task->squelchFlags >> (i == 2 ? 8 : i)) & 1, 0);
  SquelchEdits[0]->SetValue(task->levelSquelch);
  SquelchEdits[1]->SetValue(task->noiseSquelch);
  SquelchEdits[2]->SetValue(task->voiceSquelch);
  FilterButton->SetDown(task->audioFilterOn != 0, 0);
  LowEdit->SetValue(task->audioFilterLow);
  HighEdit->SetValue(task->audioFilterHigh);
  DeEmphasisEdit->SetValue(task->deEmphasis / 10.0);
  DescriptionEdit->SetText(TaskText(task->description));
  UpdateControls(nullptr);
}

// Writes the controls into the caller's record and returns that same pointer; nothing is
// allocated. The record's runState is not touched here.
TK418SchedulerEvent* CK418SchedulerDlg::GetData(TK418SchedulerEvent* task) {
  task->enabled = EnabledButton->IsDown() ? 1 : 0;
  task->startDate = DateSeconds(StartDatePicker->GetDate());
  task->untilDate = DateSeconds(UntilDatePicker->GetDate());
  task->maxSquelchTime = LimitButtons[2]->IsDown() ? static_cast<uint32_t>(SquelchLimitEdit->GetValue()) : 0;
  task->startTime = static_cast<uint32_t>(StartTimeEdit->GetValue());
  task->weekDays = 0;
  for (int i = 0; i < 7; ++i)
    if (DayButtons[i]->IsDown()) task->weekDays |= 1u << i;
  task->maxRecordTime = LimitButtons[0]->IsDown() ? static_cast<uint32_t>(TimeLimitEdit->GetValue()) : 0;
  task->maxFileSize = LimitButtons[1]->IsDown() ? static_cast<uint32_t>(SizeLimitEdit->GetValue()) : 0;
  task->frequency = static_cast<uint64_t>(FrequencyEdit->GetValue());
  task->modeIndex = 0;
  // Button 0 needs no test, because mode 0 is the answer when no later button is down.
  for (int i = 1; i < kModeCount; ++i)
    if (ModeButtons[i]->IsDown()) {
      task->modeIndex = i;
      break;
    }
  task->bandwidth = static_cast<uint32_t>(BandwidthEdit->GetValue());
  if (DDCButton->IsDown()) {
    task->modeIndex = -1;
    // This replaces the hertz value stored just above with the list position. With nothing
    // selected, a position of -1 becomes 4294967295, which the engine's check against the number
    // of DDC types turns down, so nothing is recorded.
    task->bandwidth = static_cast<uint32_t>(DDCBandwidthList->GetItemIndex());
  }
  // DRM is stored with a fixed 10 kHz, whatever the edit shows. The test stands after the DDC
  // block so that a mode of -1 is never looked up.
  if (task->modeIndex >= 0 && ModeCodeOf(task->modeIndex) == kCodeDRM) task->bandwidth = 10000;
  task->repeat = RepeatButton->IsDown() ? 1 : 0;
  task->useUntil = UntilButton->IsDown() ? 1 : 0;
  // The reverse of the split in SetData: 1 day, 2 hours and 3 minutes give ((24 + 2) * 60 + 3) *
  // 60 = 93780 seconds.
  task->repeatPeriod =
      static_cast<uint32_t>(((DaysEdit->GetValue() * 24 + HoursEdit->GetValue()) * 60 + MinutesEdit->GetValue()) * 60);
  // A repeating task needs a period to advance by, so a period of 0 is stored as a single run.
  if (task->repeatPeriod == 0) task->repeat = 0;
  // Starting from 0 also clears the engine's marks for a plug-in or program already started, so an
  // edited task may start them again.
  task->actions = 0;
  if (RecordButton->IsDown()) task->actions |= kTaskRecord;
  if (PluginButton->IsDown()) task->actions |= kTaskPlugin;
  if (AppButton->IsDown()) task->actions |= kTaskProgram;
  PutText(task->pluginName, PluginList->GetText(), 127);
  PutText(task->appPath, AppEdit->GetText(), 255);
  PutText(task->fileName, FileEdit->GetText(), 127);
  // 0 tells the engine to plan afresh: its next pass sets the time to startDate plus startTime.
  // Keeping the old value would let the task run by its former schedule.
  task->nextTime = 0;
  task->deleteWhenEnded = DeleteWhenEndedButton->IsDown() ? 1 : 0;
  task->squelchFlags = (SquelchButtons[0]->IsDown() ? 1u : 0u) | (SquelchButtons[1]->IsDown() ? 2u : 0u) |
                       (SquelchButtons[2]->IsDown() ? 0x100u : 0u);
  task->levelSquelch = static_cast<int32_t>(SquelchEdits[0]->GetValue());
  task->noiseSquelch = static_cast<uint32_t>(SquelchEdits[1]->GetValue());
  task->voiceSquelch = static_cast<uint32_t>(SquelchEdits[2]->GetValue());
  task->audioFilterOn = FilterButton->IsDown() ? 1 : 0;
  task->audioFilterLow = static_cast<uint32_t>(LowEdit->GetValue());
  task->audioFilterHigh = static_cast<uint32_t>(HighEdit->GetValue());
  // The cast reads the whole number behind the displayed decimal, which is the record's unit of
  // tenths: -6.0 dB/oct is stored as -60. SetData and the engine divide by 10.
  task->deEmphasis = static_cast<int32_t>(static_cast<Tmy_IntEdit*>(DeEmphasisEdit)->GetValue());
  PutText(task->description, DescriptionEdit->GetText(), 63);
  task->checksum = 0;
  TraceDebug(this, 0, "Scheduler GetData item %p checksum=%x", static_cast<void*>(task), task->checksum);
  return task;
}
