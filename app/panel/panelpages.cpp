// The receiver panel's eight settings pages (Tuning, Audio, Memory, Notch,
// Squelch, Gain, Noise blanker, Pause): their controls in creation order,
// each placed from the ones made before it, and the change events bound
// once every page exists.
#include <algorithm>

#include "k418windowdata.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydateedit.h"
#include "myfile.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mylayout.h"
#include "mylogo.h"
#include "myscrollbar.h"
#include "mystringgrid.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "panelbuild.h"
#include "texttable.h"

using namespace panelbuild;

namespace {

// The row height, which also serves as the unit of layout: square buttons are R wide, and gaps and
// second rows are counted in it.
constexpr int R = TK418Panel::kRow;
constexpr int kKindLeft = 3, kKindRight = 4;

// An edit may have no drop button, so the button is tested before it gets its own scheme.
void UseEditSchemes(Tmy_IntEdit* edit) {
  UseScheme(edit, "Edits");
  if (Tmy_Btn2* button = edit->GetButton()) UseScheme(button, "Combo buttons");
}

// The edits of the pages all open a pop-up from a drop button.
Tmy_IntEdit* IntEdit(TmyControl* page, int x, int y, int width, int64_t value, int64_t min, int64_t max,
                     const char* unit = nullptr) {
  Tmy_IntEdit* edit = new Tmy_IntEdit(page, x, y, width, R, 0, value, min, max, 1, 3);
  if (unit) edit->SetUnit(unit);
  UseEditSchemes(edit);
  return edit;
}

Tmy_FrequencyEdit* FreqEdit(TmyControl* page, int x, int y, int width, int64_t value, int64_t min,
                                 int64_t max) {
  Tmy_FrequencyEdit* edit = new Tmy_FrequencyEdit(page, x, y, width, R, value, min, max);
  edit->SetSpinStyle(3);
  UseEditSchemes(edit);
  return edit;
}

// The value and its limits are whole numbers, with the count of decimals passed separately, so a
// caller changing `decimals` has to look at all three again.
Tmy_FloatEdit* FloatEdit(TmyControl* page, int x, int y, int width, int decimals, int64_t value, int64_t min,
                         int64_t max, const char* unit) {
  Tmy_FloatEdit* edit = new Tmy_FloatEdit(page, x, y, width, R, decimals, value, min, max);
  edit->SetSpinStyle(3);
  edit->SetUnit(unit);
  UseEditSchemes(edit);
  return edit;
}

// The right edge of an edit including its drop button.
int RightOfDrop(Tmy_IntEdit* edit) { return edit->GetButton() ? edit->GetButton()->GetRight() : edit->GetRight(); }
// The same for a list, whose own right edge is used when it has no button. Controls placed after a
// list or edit start from here, or they would cover the button.
int RightOfDrop(Tmy_ComboBox* list) { return list->GetButton() ? list->GetButton()->GetRight() : list->GetRight(); }

// Carries no caption; the kind alone tells a left button from a right one.
Tmy_Btn2* IndicatorButton(TmyControl* page, int x, int y, int width, int kind) {
  Tmy_Btn2* button = Button(page, "", x, y, width);
  button->SetKind(kind);
  return button;
}

}  // namespace

// Positions are read from earlier controls at the moment of creation, so the order of the
// statements is part of the layout. A later Move does not carry along what was placed from the
// moved control.
void TK418Panel::BuildTuningPage(Tmy_Tab* page) {
  PBTuningLabel = Label(page, TableText(455), 3, 0);
  // Gets no change event here; BindLateEdits connects it.
  PBTuningEdit = FreqEdit(page, PBTuningLabel->GetRight() + 10, 10, 70, 0, -10000, 10000);
  ResetButton = Button(page, TableText(456), RightOfDrop(PBTuningEdit), PBTuningEdit->GetTop(), 40);
  ResetButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  // The mode label and list start at the same x as the sideband label and buttons, so the two sets
  // share one place and are meant to be shown in turn.
  UDMModeLabel = Label(page, TableText(417), ResetButton->GetRight() + 10, 0);
  UDMModeLabel->SetVisible(false);
  UDMModeList = List(page, UDMModeLabel->GetRight(), PBTuningEdit->GetTop(), 40);
  UDMModeList->SetVisible(false);
  // Entry 1 is left out, so a position in this list is not an index into kPanelModeNames: the
  // second item is entry 2, the fifth is entry 5.
  for (int entry : {0, 2, 3, 4, 5}) UDMModeList->AddItem(kPanelModeNames[entry]);
  UDMModeList->OnChange.Bind(&TK418Panel::OnControlChanged, this);
  SidebandLabel = Label(page, TableText(457), ResetButton->GetRight() + 10, PBTuningEdit->GetTop());
  // USB and LSB get numbers of their own, 1001 and 1002, whereas the step buttons below share 111.
  UpperSidebandButton = GroupButton(page, "USB", SidebandLabel->GetRight(), 0, 40, 1001, true, true);
  UpperSidebandButton->SetVisible(false);
  UpperSidebandButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  LowerSidebandButton = GroupButton(page, "LSB", UpperSidebandButton->GetLeft(), UpperSidebandButton->GetBottom(),
                                    UpperSidebandButton->GetBoundsWidth(), 1002, true, true);
  LowerSidebandButton->SetVisible(false);
  LowerSidebandButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  // Placed from the mode list even while that is hidden, so that Center and AFC stay put when the
  // list appears.
  CenterButton = Button(page, TableText(458), RightOfDrop(UDMModeList) + R + 10, 0, 50);
  CenterButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  AFCButton = GroupButton(page, TableText(459), CenterButton->GetLeft(), CenterButton->GetBottom(),
                          CenterButton->GetBoundsWidth(), 457, true);
  AFCButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  // This x is provisional: the label is moved once the step buttons it belongs to exist.
  StepLabel = Label(page, TableText(100), CenterButton->GetRight() + 18, 0);

  const char* const steps[3] = {"5", "9", "10"};
  int x = page->GetBoundsWidth() - 78;
  // x is carried from one button's right edge to the next, so the first can be wider than the
  // others without a gap or an overlap.
  for (int i = 0; i < 3; ++i) {
    StepButtons[i] = GroupButton(page, steps[i], x, 0, i == 0 ? 28 : 26, 111, false, i == 0);
    x = StepButtons[i]->GetRight();
  }
  // Sets the label flush against the first step button. Its width depends on the text from the
  // table, so its left edge has to be worked out from the right.
  StepLabel->Move(StepButtons[0]->GetLeft() - StepLabel->GetBoundsWidth(), 0);
  // On a page too narrow for both, Center and AFC move left to clear the
  // label, as far as the mode list allows.
  const int overlap = CenterButton->GetRight() + 4 - StepLabel->GetLeft();
  if (overlap > 0) {
    // With Center at 250 and an overlap of 14 the new left is 236, unless the mode list's button
    // ends beyond 232. Center started R + 10 past that button and stops 4 past it, so it can give
    // way by R + 6 at most.
    const int left = std::max(CenterButton->GetLeft() - overlap, RightOfDrop(UDMModeList) + 4);
    CenterButton->Move(left, CenterButton->GetTop());
    // AFC was placed from Center's old position and has to be moved by itself to stay beneath it.
    AFCButton->Move(left, AFCButton->GetTop());
  }
  // The two arrows act on OnPress, where the page's other buttons use OnClick.
  StepDownButton = IndicatorButton(page, StepButtons[0]->GetLeft(), StepButtons[0]->GetBottom(), 39, kKindLeft);
  StepDownButton->OnPress.Bind(&TK418Panel::OnStepButton, this);
  // Counted back from the last step button, so that the arrow ends at the same right edge as the
  // row above it.
  StepUpButton = IndicatorButton(page, StepButtons[2]->GetRight() - 39, R, 39, kKindRight);
  StepUpButton->OnPress.Bind(&TK418Panel::OnStepButton, this);

  PresetsLabel = Label(page, TableText(460), PBTuningLabel->GetLeft(), 0);
  // Works back from the page's inner right edge so that the row ends there. On a page 500 wide
  // with a border of 2, ten presets would start at 500 - 2 - 260 = 238.
  const int first = page->GetBoundsWidth() - page->GetBorderWidth() - kPresetCount * 26;
  for (int i = 0; i < kPresetCount; ++i) {
    PresetButtons[i] = GroupButton(page, "", first + 26 * i, StepDownButton->GetBottom(), 26, 123, true);
    PresetButtons[i]->Tag = 0;
    PresetButtons[i]->OnClick.Bind(&TK418Panel::OnBandwidthPreset, this);
  }
  // The labels were made at a provisional height. These calls name the row's main control first
  // and then the labels that go with it; the nullptr ends the list.
  AlignControls(0x40, PresetButtons[0], PresetsLabel, nullptr);
  AlignControls(0x40, UDMModeList, UDMModeLabel, nullptr);
  AlignControls(0x40, PBTuningEdit, SidebandLabel, StepLabel, PBTuningLabel, nullptr);
}

void TK418Panel::BuildAudioPage(Tmy_Tab* page) {
  FilterButton = GroupButton(page, TableText(461), 0, 0, 50, 1, true);
  FilterButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  AudioLowLabel = Label(page, TableText(462), FilterButton->GetRight() + 30, FilterButton->GetTop());
  // Placed at a fixed distance from the filter button, not from its label, so the label's text has
  // no influence on the columns to the right. The limits are one apart from those of the upper
  // edit, 0 to 23999 against 1 to 24000, which leaves room for the other value at either end.
  AudioLowEdit = IntEdit(page, FilterButton->GetRight() + 60, FilterButton->GetTop(), 60, 0, 0, 23999, "Hz");
  AudioLowEdit->SetStep(10);
  AudioLowEdit->SetSnapToStep(1, 0);
  AudioHighLabel = Label(page, TableText(463), RightOfDrop(AudioLowEdit) + 10, 0);
  AudioHighEdit = IntEdit(page, AudioHighLabel->GetRight() + 10, AudioLowEdit->GetTop(),
                          AudioLowEdit->GetBoundsWidth(), 15999, 1, 24000, "Hz");
  AudioHighEdit->SetStep(10);
  AudioHighEdit->SetSnapToStep(1, 0);
  DeEmphasisLabel = Label(page, TableText(464), RightOfDrop(AudioHighEdit) + 10, 0);
  // The range is negative, as de-emphasis lowers the level with rising frequency; 0, the start
  // value, is its upper limit.
  DeEmphasisEdit = FloatEdit(page, DeEmphasisLabel->GetRight() + 10, AudioHighEdit->GetTop(),
                             AudioHighEdit->GetBoundsWidth() + 10, 1, 0, -99, 0, "dB/oct");

  MixButton = GroupButton(page, TableText(465), FilterButton->GetLeft(), FilterButton->GetBottom() + 10, 50, 2, true);
  MixButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  LeftButton = GroupButton(page, TableText(466), FilterButton->GetRight(), FilterButton->GetBottom(),
                           MixButton->GetBoundsWidth(), 3, true);
  // Left, Right and the VSC buttons are created disabled and take no clicks until something
  // enables them.
  LeftButton->SetEnabled(false);
  LeftButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  RightButton = GroupButton(page, TableText(467), LeftButton->GetLeft(), LeftButton->GetBottom(),
                            MixButton->GetBoundsWidth(), 4, true);
  RightButton->SetEnabled(false);
  RightButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  ToneLabel = Label(page, TableText(468), AudioHighLabel->GetLeft(), MixButton->GetTop());
  // Takes its column and width from the upper audio edit, so that the two rows line up;
  // AudioGainEdit continues the column below.
  ToneEdit = FreqEdit(page, AudioHighEdit->GetLeft(), AudioHighEdit->GetBottom(),
                           AudioHighEdit->GetBoundsWidth(), 800, 0, 32000);
  ToneEdit->SetDisplayUnit(0);
  // The tone, volume and gain edits are bound at once, while AudioLowEdit, AudioHighEdit and
  // DeEmphasisEdit wait for BindLateEdits.
  ToneEdit->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
  VSCButton = GroupButton(page, TableText(469), LeftButton->GetRight() + 10, MixButton->GetTop(), 40, 656, true);
  VSCButton->SetEnabled(false);
  VSCButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  VSCAudioButton = GroupButton(page, TableText(217), VSCButton->GetRight(), LeftButton->GetTop(),
                               VSCButton->GetBoundsWidth(), 657, false, true);
  VSCAudioButton->SetEnabled(false);
  VSCAudioButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  // Shares number 657 with VSCAudioButton, as the two are alternatives; VSCButton has 656 to
  // itself.
  VSCIFButton = GroupButton(page, TableText(470), VSCButton->GetRight(), RightButton->GetTop(),
                            VSCButton->GetBoundsWidth(), 657, false);
  VSCIFButton->SetEnabled(false);
  VSCIFButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  VolumeLabel = Label(page, TableText(471), RightOfDrop(ToneEdit) + 10, 0);
  VolumeEdit = IntEdit(page, DeEmphasisEdit->GetLeft(), ToneEdit->GetTop(), 30, 31, 0, 31);
  VolumeEdit->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
  MuteButton = GroupButton(page, TableText(472), RightOfDrop(VolumeEdit), VolumeEdit->GetTop(), 40, 769, true);
  MuteButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  AudioGainLabel = Label(page, TableText(473), ToneLabel->GetLeft(), VolumeLabel->GetTop() + R);
  AudioGainEdit = IntEdit(page, ToneEdit->GetLeft(), ToneEdit->GetBottom(), ToneEdit->GetBoundsWidth(), 0, -50, 50,
                          TableText(84));
  AudioGainEdit->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
  // Spans the volume controls above it, from the label's left edge to the mute button's right, and
  // so has to be made after both.
  VolumeBar = new Tmy_ScrollBar(page, false, VolumeLabel->GetLeft(), MuteButton->GetBottom(),
                                MuteButton->GetRight() - VolumeLabel->GetLeft(), R, 0);
  UseScrollSchemes(VolumeBar, "Top panel");
  // Takes its position from VolumeEdit, so that bar and edit agree at 31 from the start. The upper
  // end of 35 exceeds the edit's maximum by the 4 passed next to it; a change to the edit's range
  // has to be matched here.
  VolumeBar->SetRange(0, 35, 4, VolumeEdit->GetValue(), 0, 0);
  VolumeBar->OnChange.Bind(&TK418Panel::OnControlChanged, this);

  for (int n = 0; n < 4; ++n) {
    // One digit and its terminator, enough for captions 1 to 4; the arithmetic would no longer
    // give digits from a tenth button on.
    const char caption[2] = {static_cast<char>('1' + n), 0};
    // The four squares end at the page's right edge: at a page width of 400 and an R of 20 they
    // start at 320, 340, 360 and 380.
    DRMChannelButtons[n] = GroupButton(page, caption, page->GetBoundsWidth() - 4 * R + n * R, FilterButton->GetTop(),
                                       R, 32, false, n == 0);
    // The tag counts from 0 while the caption counts from 1: the button marked 3 has tag 2. One
    // handler serves all four and can tell them apart by it.
    DRMChannelButtons[n]->Tag = n;
    DRMChannelButtons[n]->OnClick.Bind(&TK418Panel::OnDRMChannelButton, this);
  }
  // Starts 3 right of the filter button's left edge and is 5 narrower than the distance to the
  // first channel button, so it ends 2 short of that. It lies over the filter row and is therefore
  // hidden at first.
  DRMTextLabel = new TmyHorizScrollingLabel(page, "ABCD1234", 50, FilterButton->GetLeft() + 3, FilterButton->GetTop(),
                                            DRMChannelButtons[0]->GetLeft() - FilterButton->GetLeft() - 5);
  UseScheme(DRMTextLabel, "Panel");
  DRMTextLabel->SetText("");
  AlignControls(0x40, DRMChannelButtons[0], DRMTextLabel, nullptr);
  DRMTextLabel->SetVisible(false);
  // Lies exactly where the tone label is, so the two should not be visible together.
  DRMStatusLabel = Label(page, TableText(474), ToneLabel->GetLeft(), ToneLabel->GetTop());
  DRMStatusLabel->SetVisible(false);

  AlignControls(0x40, AudioLowEdit, AudioLowLabel, AudioHighEdit, AudioHighLabel, DeEmphasisEdit, DeEmphasisLabel,
                nullptr);
  AlignControls(0x40, ToneEdit, ToneLabel, VolumeLabel, VolumeEdit, MuteButton, nullptr);
  // Its row is the gain edit's, once the tone row is centred.
  AlignControls(0x40, AudioGainEdit, AudioGainLabel, nullptr);
}

void TK418Panel::BuildMemoryPage(Tmy_Tab* page) {
  StoreButton = Button(page, TableText(475), 3, 0, 50);
  RecallButton = Button(page, TableText(476), StoreButton->GetLeft(), StoreButton->GetBottom(), 50);
  EditMemoryButton = Button(page, TableText(433), StoreButton->GetLeft(), RecallButton->GetBottom(), 50);
  // The three list sources share number 1 and are alternatives, with the user's own list as the
  // starting choice.
  UserListButton = GroupButton(page, TableText(210), StoreButton->GetRight(), StoreButton->GetTop(), 50, 1, false, true);
  HFCCButton = GroupButton(page, "HFCC", StoreButton->GetRight(), UserListButton->GetBottom(), 50, 1, false);
  EiBiButton = GroupButton(page, "EIBI", StoreButton->GetRight(), HFCCButton->GetBottom(), 50, 1, false);
  for (Tmy_Btn2* button : {StoreButton, RecallButton, EditMemoryButton, UserListButton, HFCCButton, EiBiButton})
    button->OnClick.Bind(&TK418Panel::OnButtonClick, this);

  MemoryGroupLabel = Label(page, TableText(477), UserListButton->GetRight() + 10, UserListButton->GetTop());
  // Keeps 3 * R free on the right: one R for the list's drop button and two for the arrows. With a
  // page of 500, an R of 20 and the label ending at 150, the list is 280 wide and runs from 160 to
  // 440, and the arrows fill 460 to 500.
  const int listWidth = page->GetBoundsWidth() - 3 * R - MemoryGroupLabel->GetRight() - 10;
  MemoryGroupList = List(page, MemoryGroupLabel->GetRight() + 10, 10, listWidth);
  MemoryGroupList->SetText(TableText(478));
  MemoryGroupList->OnChange.Bind(&TK418Panel::OnMemoryListChanged, this);
  MemoryItemLabel = Label(page, TableText(479), UserListButton->GetRight() + 10, 0);
  // Takes left edge and width from the group list, so both lists and their arrows form straight
  // columns.
  MemoryItemList = List(page, MemoryGroupList->GetLeft(), MemoryGroupList->GetBottom(),
                        MemoryGroupList->GetBoundsWidth());
  MemoryItemList->SetText(TableText(480));
  MemoryItemList->OnChange.Bind(&TK418Panel::OnMemoryListChanged, this);
  AlignControls(0x40, MemoryItemList, MemoryItemLabel, nullptr);
  MemoryGroupPrevButton = IndicatorButton(page, MemoryGroupList->GetRight() + R, MemoryGroupList->GetTop(), R, kKindLeft);
  MemoryGroupNextButton = IndicatorButton(page, MemoryGroupPrevButton->GetRight(), MemoryGroupList->GetTop(), R,
                                          kKindRight);
  MemoryItemPrevButton = IndicatorButton(page, MemoryItemList->GetRight() + R, MemoryItemList->GetTop(), R, kKindLeft);
  MemoryItemNextButton = IndicatorButton(page, MemoryItemPrevButton->GetRight(), MemoryItemList->GetTop(), R,
                                         kKindRight);
  // One handler serves the four arrows, so it has to tell by the sender which list to move and in
  // which direction.
  for (Tmy_Btn2* button : {MemoryGroupPrevButton, MemoryGroupNextButton, MemoryItemPrevButton, MemoryItemNextButton})
    button->OnClick.Bind(&TK418Panel::OnMemoryNavButton, this);

  // The grid keeps no texts of its own: its cells come from the schedule
  // look-up when it asks for them.
  StationGrid = new TmyStringGrid(page, UserListButton->GetRight() + 3, 0,
                                  page->GetBoundsWidth() - UserListButton->GetRight() - 3, page->GetBoundsHeight(), 3, 4,
                                  100, 0, 0, 1, 0);
  UseScheme(StationGrid, "String lists");
  UseScrollSchemes(StationGrid->GetHorzScrollBar(), "Panel");
  UseScrollSchemes(StationGrid->GetVertScrollBar(), "Panel");
  // The first two of the three columns have fixed widths and the last takes what is left.
  StationGrid->SetColumnWidth(0, 60);
  StationGrid->SetColumnWidth(1, 50);
  StationGrid->SetStretchLastColumn(1);
  StationGrid->SetShowFocus(0);
  // The grid covers the area of the group and item lists, so it starts hidden and leaves the page
  // to them.
  StationGrid->SetVisible(false);
  StationGrid->OnDrawCell.Bind(&TK418Panel::GetStationCell, this);
  StationGrid->OnDblClick.Bind(&TK418Panel::OnStationDblClick, this);
  AlignControls(0x40, MemoryGroupList, MemoryGroupLabel, nullptr);
  // A schedule the user keeps in the data folder replaces the shipped one.
  auto schedule = [this](const char* name) {
    // The name is appended directly, so both folder strings have to end with a path separator.
    const TmyString own = State->UserDataFolder + name;
    return FileExists(own) ? own : State->DefsFolder + name;
  };
  // Both schedules are read while the page is built, so a file changed later has no effect until
  // it is built again. The look-up is made per file: a user's own EiBi list can go with the
  // shipped HFCC one.
  EiBiDatabase = TmyDB::ParseEiBi(schedule("eibi.txt").GetText());
  HFCCDatabase = TmyDB::ParseHFCC(schedule("hfcc.txt").GetText());
}

void TK418Panel::BuildNotchPage(Tmy_Tab* page) {
  for (int row = 0; row < 2; ++row) {
    // The second row is placed from the first, so NotchEnableButton[0] must be stored before the
    // next pass. The conditional evaluates just the branch it picks, so the first pass does not
    // read the unset pointer. Numbers 2 and 3 keep the two notches independent.
    Tmy_Btn2* enable =
        row == 0 ? GroupButton(page, TableText(151), 0, 10, 50, 2, true)
                 : GroupButton(page, TableText(151), NotchEnableButton[0]->GetLeft(), NotchEnableButton[0]->GetBottom(),
                               NotchEnableButton[0]->GetBoundsWidth(), 3, true);
    enable->OnClick.Bind(&TK418Panel::OnButtonClick, this);
    NotchEnableButton[row] = enable;
    // Reads from `enable`, the button of the current row, so the same code serves both rows.
    NotchCenterButton[row] = Button(page, TableText(458), enable->GetRight(), enable->GetTop(), enable->GetBoundsWidth());
    NotchCenterButton[row]->OnClick.Bind(&TK418Panel::OnButtonClick, this);
    NotchFrequencyLabel[row] = Label(page, TableText(399), NotchCenterButton[row]->GetRight() + R, enable->GetTop());
    AlignControls(0x40, NotchCenterButton[row], NotchFrequencyLabel[row], nullptr);
    // Covers 0 to 30 MHz in steps of 10 Hz. The width edit that follows runs from 10 to 2000 Hz,
    // so a notch cannot be set to zero width.
    NotchFrequencyEdit[row] =
        FreqEdit(page, NotchFrequencyLabel[row]->GetRight(), enable->GetTop(), 90, 0, 0, 30000000);
    NotchFrequencyEdit[row]->SetStep(10);
    NotchWidthLabel[row] =
        Label(page, TableText(482), RightOfDrop(NotchFrequencyEdit[row]) + R, NotchFrequencyLabel[row]->GetTop());
    NotchWidthEdit[row] = FreqEdit(page, NotchWidthLabel[row]->GetRight(), NotchFrequencyEdit[row]->GetTop(), 60,
                                        1000, 10, 2000);
    NotchWidthEdit[row]->SetStep(10);
  }
  // The second row's edits are bound at once; the first row's with the
  // late bindings.
  NotchFrequencyEdit[1]->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
  NotchWidthEdit[1]->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
}

void TK418Panel::BuildSquelchPage(Tmy_Tab* page) {
  // Stands one row down, level with the middle one of the three criteria in the next column.
  SquelchEnableButton = GroupButton(page, TableText(151), 3, R, 60, 234, true);
  SquelchLevelButton = GroupButton(page, TableText(419), SquelchEnableButton->GetRight() + 10, 0, 60, 1, true);
  SquelchNoiseButton = GroupButton(page, TableText(420), SquelchLevelButton->GetLeft(), SquelchLevelButton->GetBottom(),
                                   SquelchLevelButton->GetBoundsWidth(), 2, true);
  SquelchVoiceButton = GroupButton(page, TableText(421), SquelchLevelButton->GetLeft(), SquelchNoiseButton->GetBottom(),
                                   SquelchLevelButton->GetBoundsWidth(), 3, true);
  // These buttons report to OnControlChanged, like the edits beside them, and not to OnButtonClick
  // as on the other pages.
  for (Tmy_Btn2* button : {SquelchEnableButton, SquelchLevelButton, SquelchNoiseButton, SquelchVoiceButton})
    button->OnClick.Bind(&TK418Panel::OnControlChanged, this);
  SquelchLevelEdit = IntEdit(page, SquelchLevelButton->GetRight() + 10, SquelchLevelButton->GetTop(), 60, -100,
                             kSquelchLevelMin, kSquelchLevelMax, TableText(79));
  SquelchNoiseEdit = IntEdit(page, SquelchNoiseButton->GetRight() + 10, SquelchNoiseButton->GetTop(), 60, 0, 0, 100, "%");
  SquelchVoiceEdit = IntEdit(page, SquelchVoiceButton->GetRight() + 10, SquelchVoiceButton->GetTop(),
                             SquelchNoiseEdit->GetBoundsWidth(), 0, 0, 100, "%");
  // Ties each criterion to the edit holding its threshold, and so has to come after the edits are
  // made.
  SquelchLevelButton->SetLinkedControl(SquelchLevelEdit);
  SquelchNoiseButton->SetLinkedControl(SquelchNoiseEdit);
  SquelchVoiceButton->SetLinkedControl(SquelchVoiceEdit);
  for (Tmy_IntEdit* edit : {SquelchLevelEdit, SquelchNoiseEdit, SquelchVoiceEdit})
    edit->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
  // The readouts hold just a caption and a space for now. The noise and voice readouts take their
  // left edge from this one, so that the three form a column.
  SignalLevelReadout = Label(page, TmyString(TableText(483)) + " ", RightOfDrop(SquelchLevelEdit) + 10, 0);
  AlignControls(0x40, SquelchLevelEdit, SignalLevelReadout, nullptr);
  NoiseContentReadout = Label(page, TmyString(TableText(484)) + " ", SignalLevelReadout->GetLeft(), 0);
  AlignControls(0x40, SquelchNoiseEdit, NoiseContentReadout, nullptr);
  VoiceContentReadout = Label(page, TmyString(TableText(485)) + " ", SignalLevelReadout->GetLeft(), 0);
  AlignControls(0x40, SquelchVoiceEdit, VoiceContentReadout, nullptr);
  // The distance counts from the voice readout's right edge while that holds no value yet; the 50
  // is the room left for one.
  SINADReadout = Label(page, "SINAD: ", VoiceContentReadout->GetRight() + 50, 0);
  AlignControls(0x40, SquelchVoiceEdit, SINADReadout, nullptr);
  SINADReadout->SetVisible(false);
}

void TK418Panel::BuildGainPage(Tmy_Tab* page) {
  // Automatic and manual gain share number 455 as alternatives. Unlike the step buttons, neither
  // is given a starting state here.
  AGCOnButton = GroupButton(page, TableText(486), 3, 10, 50, 455, false);
  AGCManualButton = GroupButton(page, TableText(487), AGCOnButton->GetLeft(), AGCOnButton->GetBottom(),
                                AGCOnButton->GetBoundsWidth(), 455, false);
  AGCOnButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  AGCManualButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  AGCSpeedLabel = Label(page, TableText(81), AGCOnButton->GetRight() + 10, AGCOnButton->GetTop());
  AGCSpeedList = List(page, AGCSpeedLabel->GetRight(), AGCOnButton->GetTop(), 60);
  // The order fixes the list's indexes: 0 to 2 are the three named speeds, 3 to 5 the numbered
  // ones added by the next loop. Inserting an entry shifts those after it for any code that works
  // with the index.
  for (unsigned text : {488u, 489u, 490u}) AGCSpeedList->AddItem(TableText(text));
  for (const char* n : {" 1", " 2", " 3"}) AGCSpeedList->AddItem(TmyString(TableText(210)) + n);
  AGCSpeedList->OnChange.Bind(&TK418Panel::OnControlChanged, this);
  AGCAttackLabel = Label(page, TableText(491), RightOfDrop(AGCSpeedList) + 10, AGCSpeedList->GetTop());
  AGCAttackEdit = FloatEdit(page, AGCAttackLabel->GetRight() + 15, AGCSpeedList->GetTop(),
                            AGCSpeedList->GetBoundsWidth() - 5, 3, 25, 1, 10000, "s");
  AGCDecayLabel = Label(page, TableText(492), RightOfDrop(AGCAttackEdit) + 10, AGCSpeedList->GetTop());
  AGCDecayEdit = FloatEdit(page, AGCDecayLabel->GetRight() + 15, AGCSpeedList->GetTop(),
                           AGCAttackEdit->GetBoundsWidth(), 3, 25, 1, 10000, "s");
  ManualGainLabel = Label(page, TableText(473), AGCSpeedLabel->GetLeft(), 0);
  ManualGainEdit = IntEdit(page, AGCSpeedList->GetLeft(), AGCSpeedList->GetBottom(), AGCSpeedList->GetBoundsWidth(),
                           0, 0, 150, TableText(84));
  // Has the position and size of ManualGainEdit, so that one can take the other's place; the edit
  // is the one shown at first.
  AGCGainLabel = new Tmy_Label("", page, ManualGainEdit->GetLeft(), ManualGainEdit->GetTop(),
                               ManualGainEdit->GetBoundsWidth(), ManualGainEdit->GetBoundsHeight());
  AGCGainLabel->SetAlignment(0x24);
  AGCGainLabel->SetVisible(false);
  RefLevelLabel = Label(page, TableText(493), AGCAttackLabel->GetLeft(), 0);
  RefLevelEdit = IntEdit(page, AGCAttackEdit->GetLeft(), AGCAttackEdit->GetBottom(), AGCAttackEdit->GetBoundsWidth(),
                         0, -100, 0, "dB");
  MaxGainLabel = Label(page, TableText(494), AGCDecayLabel->GetLeft(), 0);
  // Starts at its maximum of 150, which is also the upper limit of ManualGainEdit.
  MaxGainEdit = IntEdit(page, AGCDecayEdit->GetLeft(), AGCDecayEdit->GetBottom(), AGCDecayEdit->GetBoundsWidth(), 150,
                        0, 150, "dB");
  // The element type is spelled out because the list mixes float and integer edits; from pointers
  // of different types the compiler could not deduce one.
  for (Tmy_IntEdit* edit : std::initializer_list<Tmy_IntEdit*>{AGCAttackEdit, AGCDecayEdit, ManualGainEdit,
                                                               RefLevelEdit, MaxGainEdit})
    edit->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
  AlignControls(0x40, AGCSpeedList, AGCSpeedLabel, AGCAttackLabel, AGCDecayLabel, nullptr);
  AlignControls(0x40, ManualGainEdit, ManualGainLabel, RefLevelLabel, MaxGainLabel, nullptr);
}

void TK418Panel::BuildNoiseBlankerPage(Tmy_Tab* page) {
  DDCNoiseBlankerButton = GroupButton(page, TableText(496), 0, 10, 140, 1, true);
  DDCNoiseBlankerButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  SampleExcessLabel = Label(page, TableText(497), DDCNoiseBlankerButton->GetRight() + 10, 0);
  // The label and its edit start disabled because the blanker's button starts released; the ADC
  // threshold pair below is treated alike.
  SampleExcessLabel->SetEnabled(false);
  SampleExcessEdit = IntEdit(page, SampleExcessLabel->GetRight(), DDCNoiseBlankerButton->GetTop(), 50, 140, 1, 400, "%");
  SampleExcessEdit->SetEnabled(false);
  SampleExcessEdit->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
  CurrentExcessReadout = Label(page, TmyString(TableText(498)) + " ", RightOfDrop(SampleExcessEdit) + 10, 0);
  AlignControls(0x40, SampleExcessEdit, SampleExcessLabel, CurrentExcessReadout, nullptr);
  ADCThresholdButton = GroupButton(page, TableText(499), DDCNoiseBlankerButton->GetLeft(),
                                   DDCNoiseBlankerButton->GetBottom(), DDCNoiseBlankerButton->GetBoundsWidth(), 2, true);
  ADCThresholdButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  // Relies on the alignment just above: before it, SampleExcessLabel still had its provisional top
  // of 0, and this label would land too high. The readout at the end of the page depends on it in
  // the same way.
  ADCThresholdLabel = Label(page, TableText(500), SampleExcessLabel->GetLeft(), SampleExcessLabel->GetTop() + R);
  ADCThresholdLabel->SetEnabled(false);
  ADCThresholdEdit = IntEdit(page, SampleExcessEdit->GetLeft(), DDCNoiseBlankerButton->GetBottom(),
                             SampleExcessEdit->GetBoundsWidth(), 100, 1, 100, "%");
  ADCThresholdEdit->SetEnabled(false);
  ADCThresholdEdit->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
  CurrentADCLevelReadout =
      Label(page, TableText(501), RightOfDrop(ADCThresholdEdit) + 10, CurrentExcessReadout->GetTop() + R);
}

void TK418Panel::BuildPausePage(Tmy_Tab* page) {
  // Pause and Resume have different numbers, 1 and 2, so they do not form a pair of alternatives.
  PauseButton = GroupButton(page, TableText(504), 0, 0, 70, 1, true);
  PauseButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  MaxBufferTimeLabel = Label(page, TableText(505), PauseButton->GetRight() + R, 0);
  AlignControls(0x40, PauseButton, MaxBufferTimeLabel, nullptr);
  MaxBufferTimeEdit = new Tmy_TimeEdit(page, MaxBufferTimeLabel->GetRight(), PauseButton->GetTop(), 50, R, 60, 1, 3, 0);
  // The edit counts in seconds although it shows hours and minutes: from 60, one minute, to 86400,
  // a full day, in steps of a minute. The limits are set before the value, so that this is checked
  // against the right range.
  MaxBufferTimeEdit->SetMin(60);
  MaxBufferTimeEdit->SetMax(86400);
  MaxBufferTimeEdit->SetValue(60);
  MaxBufferTimeEdit->SetStep(60);
  UseEditSchemes(MaxBufferTimeEdit);
  MaxBufferTimeEdit->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
  MaxBufferTimeUnit = Label(page, "hh:mm", RightOfDrop(MaxBufferTimeEdit), MaxBufferTimeLabel->GetTop());
  // Placed from the unit label, and in turn gives the delay readout below its left edge and its
  // height.
  DiskSpaceReadout =
      Label(page, TmyString(TableText(506)) + " ", MaxBufferTimeUnit->GetRight() + R, MaxBufferTimeLabel->GetTop());
  ResumeButton = GroupButton(page, TableText(507), PauseButton->GetLeft(), PauseButton->GetBottom(),
                             PauseButton->GetBoundsWidth(), 2, true);
  ResumeButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  // The width is chosen so that the bar ends beneath the right edge of the hh:mm label, which must
  // therefore exist first.
  DelayBar = new Tmy_ScrollBar(page, false, ResumeButton->GetRight() + R, ResumeButton->GetTop(),
                               MaxBufferTimeUnit->GetRight() - ResumeButton->GetRight() - R, R, 0);
  UseScrollSchemes(DelayBar, "Panel");
  // Bound to OnUserScroll, where VolumeBar on the audio page uses OnChange.
  DelayBar->OnUserScroll.Bind(&TK418Panel::OnControlChanged, this);
  CurrentDelayReadout = Label(page, TmyString(TableText(508)) + " 00:00", DiskSpaceReadout->GetLeft(),
                              DiskSpaceReadout->GetTop() + R);
  SkipButton = Button(page, TableText(509), PauseButton->GetLeft(), ResumeButton->GetBottom(),
                      PauseButton->GetBoundsWidth());
  SkipButton->OnClick.Bind(&TK418Panel::OnButtonClick, this);
  // Counts one row down from the delay readout, which itself stands one row below the disk space,
  // so the three keep equal distances.
  OrigTimeReadout = Label(page, TableText(510), SkipButton->GetRight() + R, CurrentDelayReadout->GetTop() + R);
}

// Uses the pointers without a test, so the tuning, audio and notch pages must be built and
// FrequencyEdit, which none of the page builders here creates, must exist. Until it has run, a
// change to these seven edits does not reach OnControlChanged. The notch edits listed are those of
// the first row.
void TK418Panel::BindLateEdits() {
  for (Tmy_IntEdit* edit : std::initializer_list<Tmy_IntEdit*>{PBTuningEdit, NotchFrequencyEdit[0], NotchWidthEdit[0],
                                                               FrequencyEdit, AudioLowEdit, AudioHighEdit,
                                                               DeEmphasisEdit})
    edit->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
}
