// The receiver panel's construction, its top area, mode strip and scope
// area, the coalesced set-up requests, the control messages and the timer
// dispatch (see panelUnit.h). The settings pages are panelpages.cpp.
#include "panelUnit.h"

#include "k418netclient.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "myapplication.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydrawing.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myintedit.h"
#include "myknob.h"
#include "mylabel.h"
#include "mylayout.h"
#include "myregistry.h"
#include "myscrollbar.h"
#include "mystyles.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mysmeter.h"
#include "mysplitter.h"
#include "mytabcontrol.h"
#include "panelbuild.h"
#include "panelrecorders.h"
#include "sidestrip.h"
#include "texttable.h"

// Position is the shared key: entry i here, entry i of kPanelModeCodes and ModeButtons[i] are the
// same mode, and the button's Tag holds i. A new mode needs an entry at the same place in both
// tables.
const char* const kPanelModeNames[kPanelModeCount] = {"AM",  "AMS", "LSB", "USB", "CW", "FM",
                                                      "ISB", "DSB", "DRM", "FSK", "UDM"};
// The codes are neither ascending nor equal to the position: "CW" stands at index 4 and has code
// 0, "LSB" at index 2 has code 4. A Tag must go through this table before it can serve as a mode
// code.
const int kPanelModeCodes[kPanelModeCount] = {1, 8, 4, 5, 0, 2, 14, 13, 18, 7, 20};

namespace {

constexpr int R = TK418Panel::kRow;
constexpr int kAnchorRightTop = 0x02 | 0x10;
constexpr int kGlyphZoomIn = 101, kGlyphZoomOut = 103, kGlyphSave = 105, kGlyphStrip = 140;
constexpr int kPadlockViolet = 124, kPadlockBlue = 126, kPadlockRed = 127;
constexpr int kKindPause = 12;
// Periods in milliseconds. The fast tick lays out the tuning row and tab strip, the slow one
// refreshes measurements and labels, and the level tick shows readings only when LevelUpdate is
// set.
constexpr int kFastMs = 10, kSlowMs = 200, kLevelMs = 50;

// The resolution text of an FFT of n points over a rate: the bin width
// rounded to two significant figures, halves away from zero.
TmyString ResolutionText(uint32_t rate, uint32_t n) {
  // The quotient is first rounded to whole Hz by adding half the divisor; the cast keeps that sum
  // from wrapping at 32 bits. For 48000 and 256 points this gives 48128 / 256 = 188. A rate of 0
  // gives 0, but n must not be 0.
  uint64_t value = (static_cast<uint64_t>(rate) + n / 2) / n;
  // The unit grows until the value has at most two digits above it. 188 gives unit 10, and any
  // value below 100 keeps unit 1 and so passes through the next step unchanged.
  uint64_t unit = 1;
  while (value >= 100 * unit) unit *= 10;
  // With value 188 and unit 10 this is 193 / 10 * 10 = 190. A carry works as well: 995 becomes
  // 1000.
  value = (value + unit / 2) / unit * unit;
  return FrequencyToStr(static_cast<int64_t>(value), true, -1);
}

}  // namespace

namespace panelbuild {

// A null control is skipped, and an entry that is not found leaves the control's look as it was.
// Callers may therefore pass the result of GetButton() or GetScrollBar() without testing it first.
void UseScheme(TmyControl* control, const char* entry) {
  if (control)
    if (TmyStyleRef* style = gCurrentStyles.Find(entry)) control->SetStyle(style);
}

void UseScrollSchemes(Tmy_ScrollBar* bar, const char* body) {
  if (!bar) return;
  UseScheme(bar, body);
  // The bar's buttons take their own scheme, apart from the body's; an index without a button is
  // passed over.
  for (int i = 0; i < 3; ++i)
    if (Tmy_Btn2* button = bar->GetButton(i)) UseScheme(button, "Scroll bar buttons");
}

// The height is fixed at one row, so callers choose only the width and stack rows in multiples of
// R.
Tmy_Btn2* Button(TmyControl* parent, TmyString caption, int x, int y, int width, const char* look) {
  Tmy_Btn2* button = new Tmy_Btn2(caption, parent, x, y, width, R);
  UseScheme(button, look);
  return button;
}

Tmy_Btn2* GroupButton(TmyControl* parent, TmyString caption, int x, int y, int width, int group, bool allUp,
                      bool down) {
  // No look is passed on, so the button gets the default one of Button's declaration. The group
  // and its all-up rule are in place before the button is pressed.
  Tmy_Btn2* button = Button(parent, caption, x, y, width);
  button->SetGroup(group);
  button->SetAllowAllUp(allUp ? 1 : 0);
  if (down) button->SetDown(1, 0);
  return button;
}

Tmy_Btn2* GlyphButton(TmyControl* parent, int x, int y, int resource) {
  Tmy_Btn2* button = new Tmy_Btn2("", parent, x, y, R, R);
  button->LoadGlyph(MAKEINTRESOURCEA(resource), reinterpret_cast<HINSTANCE>(-1));
  UseScheme(button, "Icon buttons");
  return button;
}

// The size is given as 0 by 0. Callers place the next control at the label's GetRight() and centre
// it by its height, so they depend on the label having taken the size of its text.
Tmy_Label* Label(TmyControl* parent, TmyString text, int x, int y) {
  return new Tmy_Label(text, parent, x, y, 0, 0);
}

// The drop button is a control of its own with its own scheme. It is also why positions to the
// right of a list must allow for the button, as RightOfList does.
Tmy_ComboBox* List(TmyControl* parent, int x, int y, int width) {
  Tmy_ComboBox* list = new Tmy_ComboBox(parent, x, y, width, R);
  UseScheme(list, "Edits");
  UseScheme(list->GetButton(), "Combo buttons");
  return list;
}

}  // namespace panelbuild

using namespace panelbuild;

TK418Panel::TK418Panel(TmyControl* parent, int height, TK418windowData* state)
    : Tmy_Panel(parent, 0, 0, 100, height),
      DDCRateMeter(1000),
      DDCSpectrumBuffer(256, 32000, 4, 2, 20, 1),
      ChannelLock("Channel list") {
  // Controls built below fire events into the handlers; requests made that
  // way post nothing.
  UIIdle = false;
  ScopesIdle = false;
  UpdatingControls = false;
  // Remembers the thread that builds the panel.
  GuiThread = GetCurrentThreadId();
  RegisterTypeId(this, 0, "K418Panel");
  TmyDebugObject trace(this, "TK418Panel::TK418Panel");

  // State must be set before any of the Build methods run, since they read the device's counts,
  // bandwidths and rates through it.
  State = state;
  State->ActiveChannel = -1;
  DDCRecorder = panelrec::CreateDDCRecorder(this, State);
  State->DDCType = 0;
  State->DDC2Type = 0;
  ADCRate = SmoothedADCRate = 0;
  ADCPeakIndex = 0;
  ADCPeakSum = 0;

  DDCSpectrumBuffer.SetCallback(this);
  DDCSpectrumBuffer.SetEnabled(1);
  LoadPadlocks();

  State->DDCFrequency = 0;
  SetAlign(5);
  State->PlaybackDDCType = -1;
  State->ADCLevel = 0;
  SMeterSmoothed = -100.0f;
  SMeterReading = 50.0f;
  LevelCalibration = 0.0f;
  // The result is not looked at: without the file the band table stays empty, and the panel is
  // built all the same.
  LoadBands((State->DefsFolder + "Bands.csv").GetText(), &Bands);

  BuildTopArea();
  BuildModeStrip();
  BuildSettingsTabs();
  // The parentheses after the array set every slot to null, so a slot without a demodulator can be
  // told from a used one. A device that reports 0 channels still gets one slot.
  const uint32_t possible = State->DeviceInfo.ChannelCount;
  Channels = new TK418virtDemod*[possible ? possible : 1]();
  BuildScopeArea();
  // Binds to scopes that BuildScopeArea has just created, so the two calls cannot change places.
  BindScopeEvents();

  AutoSize(0, 0);
  SetVisible(true);
  DoOnResize();
  LevelUpdate.store(0);

  FastTimer = StartTimer(kFastMs);
  SlowTimer = StartTimer(kSlowMs);
  LevelTimer = StartTimer(kLevelMs);
  // -1 means "not running" for these two timers, and DoOnTimer and OnSettingsStripButton test for
  // it. DDCTypeTimer uses 0 for the same purpose.
  SlideTimer = -1;
  HostReportTimer = -1;

  // Both flags must be raised before the request below, because PostSetupUI returns at once while
  // UIIdle is false. This one message makes up for the requests swallowed during construction.
  UIIdle = true;
  ScopesIdle = true;
  PostSetupUI();
  // The panel registers only after all its controls exist, so a notification cannot meet a
  // half-built panel.
  if (State->Memory) State->Memory->AddListener(this);
}

void TK418Panel::LoadPadlocks() {
  HINSTANCE module = gApplication.GetHInstance();
  // LoadBitmapA hands the handle to the caller, so each one is deleted below after its bitmap
  // object has been made. A failed load yields null, which still goes to the constructor but is
  // not deleted.
  auto load = [module](int id) { return LoadBitmapA(module, MAKEINTRESOURCEA(id)); };
  // Each slot gets an object of its own, so FreePadlocks can delete slot by slot without deleting
  // the same picture twice.
  for (TmyBitmap32*& violet : PadlockViolet) {
    HBITMAP picture = load(kPadlockViolet);
    violet = new TmyBitmap32(picture);
    if (picture) DeleteObject(picture);
  }
  HBITMAP blue = load(kPadlockBlue);
  PadlockBlue = new TmyBitmap32(blue);
  if (blue) DeleteObject(blue);
  HBITMAP red = load(kPadlockRed);
  PadlockRed = new TmyBitmapDD(red);
  if (red) DeleteObject(red);
}

void TK418Panel::FreePadlocks() {
  // Every pointer is cleared after its delete, which makes a second call harmless.
  for (TmyBitmap32*& violet : PadlockViolet) {
    delete violet;
    violet = nullptr;
  }
  delete PadlockBlue;
  PadlockBlue = nullptr;
  delete PadlockRed;
  PadlockRed = nullptr;
}

// The controls are placed from left to right and each takes its position from the bounds of the
// one before (edit, knob, meter, meter buttons). The order of creation is therefore part of the
// layout.
void TK418Panel::BuildTopArea() {
  TopArea = new Tmy_Panel(this, 0, 0, 100, kTopHeight);
  UseScheme(TopArea, "Top panel");
  TopArea->SetAlign(5);
  TuningArea = new Tmy_Panel(TopArea, 0, 0, 200, 100);
  UseScheme(TuningArea, "Top panel");
  TuningArea->SetAlign(3);

  // This font is kept by the panel and released in its destructor.
  SmallFont = MakeFont(-10, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, DEFAULT_QUALITY);
  const uint32_t possible = State->DeviceInfo.ChannelCount;
  // Sized like Channels, with at least one slot. The button pointers start as null.
  ChannelButtons = new Tmy_Btn2*[possible ? possible : 1]();
  PaintedTabFaces = new TChannelTabFace[possible ? possible : 1];

  AddChannelButton = Button(TuningArea, "+", 0, 1, R, "RX buttons");
  AddChannelButton->Resize(R, R);
  AddChannelButton->SetTabStyle(1);
  // -1 cannot be mistaken for a channel index. The button starts out hidden.
  AddChannelButton->Tag = -1;
  AddChannelButton->SetVisible(false);
  AddChannelButton->OnClick.Bind(&TK418Panel::OnChannelButton, this);

  FrequencyEdit = new Tmy_FrequencyEdit(TuningArea, 10, 30, 270, 47, 10000, 0, 30000000);
  UseScheme(FrequencyEdit, "Edits");
  // The digits fill the edit's inner height: with a height of 47 and a border of 1, for instance,
  // 47 - 2 - 4 = 41. The height is read back from the control, and after the scheme has been
  // applied, as both could affect it.
  const int fontHeight = FrequencyEdit->GetBoundsHeight() - 2 * FrequencyEdit->GetBorderWidth() - 4;
  FrequencyEdit->SetFont(MakeFont(-fontHeight, "Arial", true, 0, 0, 0, 0, DEFAULT_CHARSET, ANTIALIASED_QUALITY));
  FrequencyEdit->SetSmallDigitScale(800);
  FrequencyEdit->SetSpinStyle(4);
  FrequencyEdit->SetTraceFlags(1);
  FrequencyEdit->OnDigitWheelOpen.Bind(&TK418Panel::OnFrequencyEditPopup, this);
  FrequencyEdit->OnPaint.Bind(&TK418Panel::PaintSyncIndicator, this);

  FrequencyInfoLabel = new Tmy_Label("", TuningArea, FrequencyEdit->GetLeft(), FrequencyEdit->GetBottom(),
                                     FrequencyEdit->GetBoundsWidth(), R + 2);
  UseScheme(FrequencyInfoLabel, "Edits");
  FrequencyInfoLabel->SetAlignment(0x24);

  // The knob is square, two rows taller than the frequency edit.
  const int side = FrequencyEdit->GetBoundsHeight() + 2 * R;
  TuningKnob = new Tmy_Knob(TuningArea, FrequencyEdit->GetRight(), 10, side, side);
  UseScheme(TuningKnob, "Knob");
  BuildKnobRings();
  TuningKnob->SetShading(0.8f);
  TuningKnob->OnTurn.Bind(&TK418Panel::OnKnobTurn, this);

  // The meter is one row shorter than the knob beside it. The buttons placed at its bottom are one
  // row high, so their lower edge is level with the knob's.
  SMeter = new Tmy_SMeter(TuningArea, TuningKnob->GetRight(), TuningKnob->GetTop(), 180,
                          TuningKnob->GetBoundsHeight() - R, -140, 0);
  UseScheme(SMeter, "S-Meter");
  SMeter->SetFont(MakeFont(-11, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, DEFAULT_QUALITY));
  SMeter->SetScales(1, 0, 0);
  SMeter->SetScaleLength(4.0f);
  SMeter->SetSquelchColor(0x0000CC);

  // "µV" is written as wide text and converted to the ANSI code page.
  char microVolt[8] = {};
  // The length -1 makes the call convert the terminating zero too. Even where the code page is
  // UTF-8 the text needs only 4 bytes, since the micro sign takes two there.
  WideCharToMultiByte(CP_ACP, 0, L"\u00B5V", -1, microVolt, sizeof microVolt, nullptr, nullptr);
  struct {
    Tmy_Btn2** button;
    TmyString caption;
    int group;
    bool down;
    int allUp;  // -1: leave the group's setting alone
  } const meterButtons[] = {
      {&SMeterUnitDBm, TableText(79), 2, true, -1},  {&SMeterUnitS, "S", 2, false, -1},
      {&SMeterUnitMicroVolt, microVolt, 2, false, 0}, {&SMeterPeak, TableText(451), 5, true, -1},
      {&SMeterRMS, TableText(452), 5, false, 0},      {&SMeterAverage, TableText(80), 6, false, 1},
  };
  // Each button starts where the previous one ends. The table's first field points at the panel
  // member that receives the button, so adding an entry needs no change in the loop.
  int x = SMeter->GetLeft();
  for (const auto& entry : meterButtons) {
    Tmy_Btn2* button = Button(TuningArea, entry.caption, x, SMeter->GetBottom(), 30, "S-Meter buttons");
    button->SetGroup(entry.group);
    // In groups 2 and 5 only the last entry carries the setting, so it is applied once all members
    // of the group exist. Group 6 has a single button and allows all up, so that it can be
    // released again.
    if (entry.allUp >= 0) button->SetAllowAllUp(entry.allUp);
    if (entry.down) button->SetDown(1, 0);
    button->OnClick.Bind(&TK418Panel::OnSMeterButton, this);
    *entry.button = button;
    x = button->GetRight();
  }
  // Comes last, since the area is fitted around controls that must already be in place.
  TuningArea->AutoSize(10, 10);
}

void TK418Panel::BuildModeStrip() {
  ModeBar = new Tmy_Panel(TopArea, 0, 0, 100, R);
  ModeBar->SetAlign(5);
  for (int i = 0; i < kPanelModeCount; ++i) {
    Tmy_Btn2* button = Button(ModeBar, kPanelModeNames[i], 30 * i, 0, 30, "Mode buttons");
    // The Tag is the index into the two mode tables, not the mode code. No button is pressed here.
    button->Tag = i;
    button->SetGroup(1);
    button->SetAllowAllUp(0);
    button->OnClick.Bind(&TK418Panel::OnModeButton, this);
    ModeButtons[i] = button;
  }
}

void TK418Panel::BuildSettingsTabs() {
  SettingsTabs = new Tmy_TabControl(TopArea, 0, 0, 0, 4 * R + 3);
  UseScheme(SettingsTabs, "Tab header");
  SettingsTabs->SetHeaderHeight(R + 1);
  SettingsTabs->EqualTabWidths = 0;
  SettingsTabs->SetAlign(7);
  // Bound before the tabs are added. Should a change fire while the pages are being built,
  // OnViewSwitch only calls PostSetupUI, which ignores it as long as UIIdle is false.
  SettingsTabs->OnChange.Bind(&TK418Panel::OnViewSwitch, this);

  // Captions and builders are parallel: entry i of both describes page i. Moving a page means
  // moving both entries, and SizeTabHeaders also treats headers by index.
  const unsigned captions[kPageCount] = {454, 217, 55, 481, 418, 473, 495, 504};
  void (TK418Panel::*const builders[kPageCount])(Tmy_Tab*) = {
      &TK418Panel::BuildTuningPage,  &TK418Panel::BuildAudioPage,   &TK418Panel::BuildMemoryPage,
      &TK418Panel::BuildNotchPage,   &TK418Panel::BuildSquelchPage, &TK418Panel::BuildGainPage,
      &TK418Panel::BuildNoiseBlankerPage, &TK418Panel::BuildPausePage};
  for (int i = 0; i < kPageCount; ++i) {
    Tmy_Tab* page = SettingsTabs->AddTab(TableText(captions[i]), 0, static_cast<unsigned>(-1));
    UseScheme(page, "Top panel");
    if (Tmy_Btn2* header = SettingsTabs->GetTabButton(static_cast<unsigned>(i))) {
      // Only the first header looks up the scheme; the later ones copy its style, so it has to be
      // set up first.
      if (i == 0) UseScheme(header, "Tab buttons");
      else if (Tmy_Btn2* first = SettingsTabs->GetTabButton(0)) header->GetStyle()->Assign(first->GetStyle(), true);
    }
    (this->*builders[i])(page);
  }
  BindLateEdits();
  SizeTabHeaders();
}

void TK418Panel::SizeTabHeaders() {
  for (unsigned i = 0; i < 6; ++i)
    if (Tmy_Btn2* header = SettingsTabs->GetTabButton(i)) header->Resize(50, R);
  // The width grows from the current one, so every call adds another 20 pixels to this header.
  if (Tmy_Btn2* header = SettingsTabs->GetTabButton(6)) header->Resize(header->GetBoundsWidth() + 20, R);
  // The headers must be laid out with their new widths before GetRight() is read below.
  SettingsTabs->LayoutTabButtons();
  Tmy_Btn2* sixth = SettingsTabs->GetTabButton(6);
  if (Tmy_Btn2* last = SettingsTabs->GetTabButton(7); last && sixth) {
    // The last header takes what is left of the row. With a width of 500, a border of 1 and a
    // right edge of 420 it gets 79 pixels. A control too narrow for the others gives a negative
    // rest, which becomes 0.
    const int rest = SettingsTabs->GetBoundsWidth() - SettingsTabs->GetBorderWidth() - sixth->GetRight();
    last->Resize(rest > 0 ? rest : 0, R);
  }
}

// One header strip (top), one tool strip (right) and the scope between.
void TK418Panel::BuildScopeArea() {
  TopSeparator = new Tmy_Panel(this, 0, 0, 10, 6);
  UseScheme(TopSeparator, "Outer border");
  TopSeparator->SetAlign(5);
  ScopeArea = new Tmy_Panel(this, 0, 0, 100, 100);
  UseScheme(ScopeArea, "Panel");
  ScopeArea->SetAlign(7);

  DDCSide = new Tmy_Panel(ScopeArea, 0, 0, 505, 100);
  DDCSide->SetAlign(3);
  DDCSide->SetBorderStyle(0);
  // The flag tells the two strips apart: false here for the DDC recorder, true below for the audio
  // recorder. Each strip has a gap panel that starts hidden and is handed to AnimateRecorderStrip
  // along with it.
  DDCRecorderPanel = panelrec::CreateStrip(DDCSide, false, State);
  DDCRecorderGap = new Tmy_Panel(DDCSide, 0, 0, 100, 6);
  UseScheme(DDCRecorderGap, "Outer border");
  DDCRecorderGap->SetAlign(6);
  DDCRecorderGap->SetVisible(false);
  DDCViews = new Tmy_TabControl(DDCSide, 0, 0, 505, 100);
  UseScheme(DDCViews, "Tab header");
  // A header of height 0 leaves no tab buttons to click. The pages are changed by the button in
  // each page's own header, through OnViewSwitch; DemodViews works the same way.
  DDCViews->SetHeaderHeight(0);
  DDCViews->SetAlign(7);

  ScopeSplitter = new Tmy_Splitter(ScopeArea, 3, 6);
  UseScheme(ScopeSplitter, "Outer border");
  ScopeSplitter->SetMinFar(505);
  ScopeSplitter->SetMinNear(500);

  DemodSide = new Tmy_Panel(ScopeArea, 0, 0, 200, 200);
  DemodSide->SetAlign(7);
  AudioRecorderPanel = panelrec::CreateStrip(DemodSide, true, State);
  AudioRecorderGap = new Tmy_Panel(DemodSide, 0, 0, 100, 6);
  UseScheme(AudioRecorderGap, "Outer border");
  AudioRecorderGap->SetAlign(6);
  AudioRecorderGap->SetVisible(false);
  DemodViews = new Tmy_TabControl(DemodSide, 0, 0, 400, 400);
  UseScheme(DemodViews, "Tab header");
  DemodViews->SetHeaderHeight(0);
  DemodViews->SetAlign(7);

  // The DDC pages go first, because BuildDemodPages reads the width of RecorderButtons[0].
  BuildDDCPages();
  BuildDemodPages();
}

namespace {

// A scope's two scroll bars as every panel scope has them.
void UseScopeScrollSchemes(TmyScopeZoomed* scope) {
  // A scope without one of the bars is fine, as UseScrollSchemes ignores null.
  UseScrollSchemes(scope->GetHorzScrollBar(), "Panel");
  UseScrollSchemes(scope->GetVertScrollBar(), "Panel");
}

Tmy_Panel* PageHeader(Tmy_Tab* page, const char* look) {
  Tmy_Panel* header = new Tmy_Panel(page, 0, 0, 100, R);
  UseScheme(header, look);
  header->SetAlign(1);
  return header;
}

// A label at x, centred on the header row; x moves past it.
Tmy_Label* HeaderLabel(TmyControl* header, int x, unsigned text) {
  Tmy_Label* label = Label(header, TableText(text), x, 0);
  // Centring needs the label's real height, so the label is created first and moved afterwards. x
  // is passed by value; callers continue from the label's GetRight().
  label->Move(label->GetLeft(), (R - label->GetBoundsHeight()) / 2);
  return label;
}

// A float edit of tenths of a second with its drop button.
Tmy_FloatEdit* AverageEdit(TmyControl* header, int x) {
  Tmy_FloatEdit* edit = new Tmy_FloatEdit(header, x, 0, 40, R, 1, 0, 0, 20);
  edit->SetUnit("s");
  edit->SetSpinStyle(3);
  UseScheme(edit, "Edits");
  UseScheme(edit->GetButton(), "Combo buttons");
  return edit;
}

// The drop button stands to the right of the edit, so the next control must start after the
// button. Without a button the edit's own edge counts.
int RightOfEdit(Tmy_IntEdit* edit) { return edit->GetButton() ? edit->GetButton()->GetRight() : edit->GetRight(); }
int RightOfList(Tmy_ComboBox* list) { return list->GetButton() ? list->GetButton()->GetRight() : list->GetRight(); }

}  // namespace

void TK418Panel::BuildDDCPages() {
  Tmy_Tab* pages[2] = {DDCViews->AddTab(TableText(75), 0, static_cast<unsigned>(-1)),
                       DDCViews->AddTab(TableText(76), 0, static_cast<unsigned>(-1))};
  // The spectrum page (0) must be built before the waterfall page (1), whose bandwidth list is
  // copied from the first one.
  for (int i = 0; i < 2; ++i) {
    UseScheme(pages[i], "Panel");
    PageHeaders[i] = PageHeader(pages[i], "DDC panel");
    Tmy_Panel* header = PageHeaders[i];
    // The caption is the title of the page the button leads to: the page titled with text 75 shows
    // text 76, and the other way round.
    Tmy_Btn2* show = Button(header, TableText(i == 0 ? 76 : 75), 3, 0, 60);
    show->OnClick.Bind(&TK418Panel::OnViewSwitch, this);
    (i == 0 ? ShowWaterfallButton : ShowSpectrumButton) = show;
    Tmy_Label* label = HeaderLabel(header, show->GetRight() + 10, 431);
    Tmy_ComboBox* bandwidths = List(header, label->GetRight(), 0, 55);
    bandwidths->SetAlignment(0x42);
    if (i == 0) {
      const unsigned types = static_cast<unsigned>(State->DDCBandwidths.GetCount());
      // The device's type count and the table of bandwidths may differ in length, so the smaller
      // one ends the loop. The item index is the DDC type.
      for (unsigned type = 0; type < State->DeviceInfo.DDCTypeCount && type < types; ++type)
        bandwidths->AddItem(FrequencyToStr(State->DDCBandwidths.GetValue(type), true, -1));
    } else {
      // Copying item by item keeps both lists at the same indices, so an index means the same DDC
      // type on either page.
      for (unsigned item = 0; item < DDCBandwidthList->GetCount(); ++item)
        bandwidths->AddItem(DDCBandwidthList->GetItem(static_cast<int>(item)));
    }
    bandwidths->OnChange.Bind(&TK418Panel::OnDDCTypeSelected, this);
    (i == 0 ? DDCBandwidthList : WaterfallBandwidthList) = bandwidths;
    // R leaves room for the list's drop button, 10 is the gap after it.
    label = HeaderLabel(header, bandwidths->GetRight() + R + 10, 77);
    // The list stays empty here. FillResolutionLists fills it, as its texts depend on the sample
    // rate.
    Tmy_ComboBox* resolution = List(header, label->GetRight(), 0, 50);
    resolution->SetAlignment(0x42);
    resolution->OnChange.Bind(&TK418Panel::OnResolutionSelected, this);
    (i == 0 ? DDCResolutionList : WaterfallResolutionList) = resolution;
    if (i == 0) {
      label = HeaderLabel(header, resolution->GetRight() + R + 10, 80);
      DDCAverageEdit = AverageEdit(header, label->GetRight());
      DDCAverageEdit->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
    } else {
      PaletteLabel = HeaderLabel(header, resolution->GetRight() + R + 10, 82);
      PaletteList = List(header, PaletteLabel->GetRight(), 0, 60);
      PaletteList->OnDropDown.Bind(&TK418Panel::OnPaletteListOpen, this);
      PaletteList->OnChange.Bind(&TK418Panel::OnPaletteSelected, this);
    }
    const int border = header->GetBorderWidth();
    // Placed from the right edge of the header and anchored there; the recorder button below is
    // placed from this one.
    SettingsButtons[i] = GlyphButton(header, header->GetBoundsWidth() - border - R, 0, kGlyphStrip);
    // The settings buttons of all four pages carry this group number and the recorder buttons
    // carry 6543. Allowing all up lets a click release a pressed button, which closes its strip.
    SettingsButtons[i]->SetGroup(292);
    SettingsButtons[i]->SetAllowAllUp(1);
    SettingsButtons[i]->SetAnchors(kAnchorRightTop);
    SettingsButtons[i]->OnClick.Bind(&TK418Panel::OnSettingsStripButton, this);
    RecorderButtons[i] = Button(header, "Recorder", SettingsButtons[i]->GetLeft() - 60, 0, 60);
    RecorderButtons[i]->SetGroup(6543);
    RecorderButtons[i]->SetAllowAllUp(1);
    RecorderButtons[i]->SetAnchors(kAnchorRightTop);
    RecorderButtons[i]->OnClick.Bind(&TK418Panel::OnRecorderButton, this);
  }
  DDCScope = new TmyScopeZoomed(pages[0], 0, 0, 10, 10, 1);
  UseScheme(DDCScope, "DDC scope");
  DDCScope->SetAlign(7);
  UseScopeScrollSchemes(DDCScope);
  DDCScope->SetLevelRange(-150, 0);
  DDCScope->SetTraceColor(0, 0xA4F2F4);
  DDCScope->SetGridColor(0xFFB8B0);
  DDCScope->SetReadoutColor(0x3E3EF0);
  DDCScope->ShowCursorLine(1);
  DDCScope->SetMarkerColor(0x3E3EF0);
  DDCScope->SetLevelOffset(0.0f);
  BuildToolStrip(0, pages[0], false);

  Waterfall = new TmyScope3D(pages[1], 0, 0, 100, 100, -150, 0);
  UseScheme(Waterfall, "DDC waterfall");
  Waterfall->SetAlign(7);
  UseScrollSchemes(Waterfall->GetScrollBar(true), "Panel");
  Waterfall->SetTickColor(0xFFB8B0);
  Waterfall->ShowMouseRowLine(1);
  BuildToolStrip(1, pages[1], true);
}

// Tab 1 is the audio page. The null test makes this answer false before BuildScopeArea has created
// the views.
bool TK418Panel::IsAudioSpectrumPage() const { return DemodViews && DemodViews->GetActiveTab() == 1; }

void TK418Panel::BuildDemodPages() {
  Tmy_Tab* pages[2] = {DemodViews->AddTab("", 0, static_cast<unsigned>(-1)),
                       DemodViews->AddTab("", 0, static_cast<unsigned>(-1))};
  for (int i = 0; i < 2; ++i) {
    UseScheme(pages[i], "Panel");
    // The arrays over the four pages count on from the DDC pages: 0 spectrum, 1 waterfall, 2 IF, 3
    // audio. Tool strips and their buttons use the same numbers.
    PageHeaders[2 + i] = PageHeader(pages[i], "IF panel");
    Tmy_Panel* header = PageHeaders[2 + i];
    Tmy_Btn2* show = Button(header, TableText(i == 0 ? 217 : 511), 3, 0, 45);
    show->OnClick.Bind(&TK418Panel::OnViewSwitch, this);
    (i == 0 ? ShowAudioButton : ShowIFButton) = show;
    Tmy_Label* label = HeaderLabel(header, show->GetRight() + 10, 416);
    Tmy_FrequencyEdit* bandwidth = new Tmy_FrequencyEdit(header, label->GetRight(), 0, 70, R, 10, 1,
                                                         i == 0 ? 40000 : 16000);
    UseScheme(bandwidth, "Edits");
    bandwidth->SetSpinStyle(3);
    UseScheme(bandwidth->GetButton(), "Combo buttons");
    // Only the IF bandwidth is tied to steps of 50; the audio bandwidth keeps the edit's own
    // stepping.
    if (i == 0) {
      bandwidth->SetStep(50);
      bandwidth->SetSnapToStep(1, 0);
    }
    bandwidth->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
    (i == 0 ? IFBandwidthEdit : AudioBandwidthEdit) = bandwidth;
    label = HeaderLabel(header, RightOfEdit(bandwidth) + 10, 77);
    Tmy_ComboBox* resolution = List(header, label->GetRight(), 0, 50);
    resolution->SetAlignment(0x42);
    resolution->OnChange.Bind(&TK418Panel::OnResolutionSelected, this);
    (i == 0 ? IFResolutionList : AudioResolutionList) = resolution;
    label = HeaderLabel(header, RightOfList(resolution) + 10, 80);
    Tmy_FloatEdit* average = AverageEdit(header, label->GetRight());
    average->OnValueChange.Bind(&TK418Panel::OnControlChanged, this);
    (i == 0 ? IFAverageEdit : AudioAverageEdit) = average;
    Tmy_Btn2* lock = GlyphButton(header, RightOfEdit(average), 0, kPadlockViolet);
    lock->SetGroup(6511);
    lock->SetAllowAllUp(1);
    lock->OnClick.Bind(&TK418Panel::OnButtonClick, this);
    (i == 0 ? IFLockButton : AudioLockButton) = lock;
    const int border = header->GetBorderWidth();
    SettingsButtons[2 + i] = GlyphButton(header, header->GetBoundsWidth() - border - R, 0, kGlyphStrip);
    SettingsButtons[2 + i]->SetGroup(292);
    SettingsButtons[2 + i]->SetAllowAllUp(1);
    SettingsButtons[2 + i]->SetAnchors(kAnchorRightTop);
    SettingsButtons[2 + i]->OnClick.Bind(&TK418Panel::OnSettingsStripButton, this);
    // Taken from the first DDC page so that the recorder buttons are equally wide on all pages.
    const int recorderWidth = RecorderButtons[0]->GetBoundsWidth();
    RecorderButtons[2 + i] = Button(header, "Recorder", SettingsButtons[2 + i]->GetLeft() - recorderWidth, 0,
                                    recorderWidth);
    RecorderButtons[2 + i]->SetGroup(6543);
    RecorderButtons[2 + i]->SetAllowAllUp(1);
    RecorderButtons[2 + i]->SetAnchors(kAnchorRightTop);
    RecorderButtons[2 + i]->OnClick.Bind(&TK418Panel::OnRecorderButton, this);
  }
  // The audio rate is fixed at 48000, so this list is filled once and FillResolutionLists leaves
  // it alone. Its eight items run from 190 Hz at 256 points down to 1 Hz at 32768.
  for (uint32_t n = 256; n <= 32768; n *= 2) AudioResolutionList->AddItem(ResolutionText(48000, n));

  IFScope = new TmyScopeZoomed(pages[0], 0, 0, 10, 10, 1);
  UseScheme(IFScope, "IF scope");
  IFScope->SetAlign(7);
  UseScopeScrollSchemes(IFScope);
  IFScope->SetLevelRange(-150, 0);
  IFScope->SetTraceColor(0, 0xA4F2F4);
  IFScope->SetGridColor(0xFFAAAA);
  IFScope->SetReadoutColor(0x3E3EF0);
  IFScope->ShowCursorLine(1);
  IFScope->SetLevelOffset(0.0f);
  BuildToolStrip(2, pages[0], false);

  AudioScope = new TmyScopeZoomed(pages[1], 0, 0, 10, 10, 2);
  UseScheme(AudioScope, "Audio scope");
  AudioScope->SetAlign(7);
  UseScopeScrollSchemes(AudioScope);
  AudioScope->SetFullRange(0, 16000, 8000, 16000);
  AudioScope->SetLevelRange(-100, 0);
  AudioScope->SetTraceColor(0, 0xA4F2F4);
  AudioScope->SetTraceColor(1, 0x888888);
  AudioScope->SetGridColor(0xFFAAAA);
  AudioScope->ShowCursorLine(1);
  AudioScope->SetReadoutColor(0xFFAAAA);
  AudioScope->SetActiveMarker(0);
  AudioScope->SetTraceFlags(0);
  BuildToolStrip(3, pages[1], false);
}

// Builds the strip for one of the four pages. It starts with width 0, and its Tag is the open flag
// that the slide timer reads: 1 slides it open, anything else closed.
void TK418Panel::BuildToolStrip(int page, Tmy_Tab* tab, bool freeze) {
  Tmy_Panel* strip = new Tmy_Panel(tab, 0, 0, 0, 100);
  UseScheme(strip, page < 2 ? "DDC panel" : "IF panel");
  strip->SetAlign(4);
  ToolStrips[page] = strip;
  SaveImageButtons[page] = GlyphButton(strip, 0, 0, kGlyphSave);
  SaveImageButtons[page]->OnClick.Bind(&TK418Panel::OnSaveImageButton, this);
  ZoomInButtons[page] = GlyphButton(strip, 0, R, kGlyphZoomIn);
  ZoomInButtons[page]->OnClick.Bind(&TK418Panel::OnZoomButton, this);
  ZoomOutButtons[page] = GlyphButton(strip, 0, 2 * R, kGlyphZoomOut);
  ZoomOutButtons[page]->OnClick.Bind(&TK418Panel::OnZoomButton, this);
  // There is one WaterfallFreezeButton member, so only one strip may ask for it. It sits below the
  // three common buttons and shares the zoom buttons' handler.
  if (freeze) {
    WaterfallFreezeButton = Button(strip, "", 0, 3 * R, R);
    WaterfallFreezeButton->SetKind(kKindPause);
    WaterfallFreezeButton->SetGlyphSize(R / 3);
    WaterfallFreezeButton->SetGroup(1245);
    WaterfallFreezeButton->SetAllowAllUp(1);
    WaterfallFreezeButton->OnClick.Bind(&TK418Panel::OnZoomButton, this);
  }
}

// The trace requests are bound again at every scope set-up.
void TK418Panel::BindScopeEvents() {
  for (TmyScopeZoomed* scope : {DDCScope, IFScope, AudioScope}) {
    scope->OnMarkerDrag.Bind(&TK418Panel::OnScopeMarkerMoved, this);
    scope->OnFrequencyMouse.Bind(&TK418Panel::OnScopeMouse, this);
    scope->OnRangeSelect.Bind(&TK418Panel::OnScopeRange, this);
  }
  // Of the three zoomed scopes only the audio scope gets its view-change handler here.
  AudioScope->OnViewChanged.Bind(&TK418Panel::OnScopeTraceRequest, this);
  Waterfall->OnFrequencyMouse.Bind(&TK418Panel::OnScopeClick, this);
  Waterfall->OnRangeSelect.Bind(&TK418Panel::OnScopeRangeSelected, this);
}

TK418Panel::~TK418Panel() {
  TmyDebugObject trace(this, "TK418Panel::~TK418Panel");
  StopTimer(FastTimer);
  StopTimer(SlowTimer);
  if (LevelTimer) StopTimer(LevelTimer);
  if (DDCTypeTimer) StopTimer(DDCTypeTimer);
  // The idle value differs by timer: 0 for DDCTypeTimer, -1 for this one.
  if (SlideTimer != -1) StopTimer(SlideTimer);
  DestroyChannels();
  // The buffer is a member, so it outlives this destructor's body, and it holds the panel as its
  // callback. It is switched off and detached before the things below are freed.
  DDCSpectrumBuffer.SetEnabled(0);
  DDCSpectrumBuffer.SetCallback(nullptr);
  FreePadlocks();
  // Either database may be null, which delete accepts.
  delete EiBiDatabase;
  EiBiDatabase = nullptr;
  delete HFCCDatabase;
  HFCCDatabase = nullptr;
  // The scopes keep pointers to the overlays but draw nothing more: the
  // window around them is going.
  delete MeasureOverlay;
  delete RatesOverlay;
  MeasureOverlay = RatesOverlay = nullptr;
  if (SmallFont) DeleteObject(SmallFont);
  SmallFont = nullptr;
  // Released with free, so the block has to come from malloc or realloc and not from new.
  free(StreamBlock);
  StreamBlock = nullptr;
}

void TK418Panel::PostSetupUI() {
  // A false UIIdle means that a set-up is already pending or the panel is under construction. Many
  // requests in a row thus lead to one message; no further one is posted until the flag is true
  // again.
  if (!UIIdle) return;
  UIIdle = false;
  PostControlMessage(this, kMsgSetupUI, 0);
}

void TK418Panel::PostSetupScopes() {
  if (!ScopesIdle) return;
  TK418window* window = State->Window;
  // The count is read once and decides both the begin and the end of the remote update, so the two
  // calls stay paired even if the count changes in between. Without a window it is 0 and the
  // message is simply posted.
  const int remote = window ? window->GetRemoteUpdateCount() : 0;
  ScopesIdle = false;
  if (remote && window) window->BeginRemoteUpdate();
  PostControlMessage(this, kMsgSetupScopes, 0);
  if (remote && window) window->EndRemoteUpdate();
}

void TK418Panel::DoOnControlMessage(int id, int param) {
  TmyProfilerScope profile(__LINE__, __FILE__, "TK418Panel::DoOnControlMessage");
  switch (id) {
    case kMsgLevels: ShowLevels(param); break;
    case kMsgMarkers: ShowMarkerReadouts(); break;
    case kMsgADC: RefreshADCLabels(); break;
    case kMsgSetupScopes: SetupScopes(); break;
    case kMsgSetupUI: SetupUI(); break;
    default: break;
  }
}

void TK418Panel::DoOnTimer(int timerId) {
  // This timer is handled before the channel test below, since a pending DDC type must be applied
  // even when there is no channel. The test against 0 keeps an idle timer from matching.
  if (timerId != 0 && timerId == DDCTypeTimer) {
    StopTimer(DDCTypeTimer);
    // Cleared before the selection is applied, so that the timer already counts as idle if it is
    // started again from there.
    DDCTypeTimer = 0;
    ApplyDDCTypeSelection();
    return;
  }
  // An idle SlideTimer or HostReportTimer holds -1, which must not match an id. Ids that belong to
  // none of the panel's timers go to the base class.
  const bool ours = timerId == FastTimer || timerId == SlowTimer || timerId == LevelTimer ||
                    (timerId != -1 && (timerId == SlideTimer || timerId == HostReportTimer));
  if (!ours) {
    Tmy_Panel::DoOnTimer(timerId);
    return;
  }
  // Every other tick needs a channel to show.
  if (!GetDemod(-1)) return;
  uint32_t power = 0;
  // A missing device or a failed query counts as power off, whatever the call left in the
  // variable.
  if (!State->Device || !State->Device->GetPower(&power)) power = 0;
  if (timerId == LevelTimer) {
    // The exchange reads and clears the flag in one step. A level update that arrives afterwards
    // sets it again and is shown on the next tick instead of being lost.
    if (LevelUpdate.exchange(0)) {
      RefreshChannelReadouts();
      UpdateLevelReadouts();
    }
  } else if (timerId == FastTimer) {
    // The strip is laid out from the value the tuning row returns, so the row comes first. This
    // runs with the power off too; only the lock mark needs power.
    LayoutTabStrip(LayoutTuningRow());
    if (power) UpdateCarrierLockMark(EffectiveModeCode(GetDemod(-1)));
  } else if (timerId == SlowTimer) {
    if (power) {
      ResetHover();
      TK418virtDemod* active = GetDemod(-1);
      ShowMeasurements(active, EffectiveModeCode(active));
      ShowDataRates(active);
      ShowReadoutLabels();
    }
  } else if (timerId == SlideTimer) {
    // Every strip takes its step on every tick; an open flag is the
    // strip's tag.
    bool placed = true;
    for (Tmy_Panel* strip : ToolStrips)
      if (strip && !AnimateSidePanel(strip, strip->Tag == 1)) placed = false;
    if (!AnimateRecorderStrip(DDCRecorderPanel, DDCRecorderGap)) placed = false;
    if (!AnimateRecorderStrip(AudioRecorderPanel, AudioRecorderGap)) placed = false;
    // The timer runs only while something still moves. Setting it to -1 lets the next click on a
    // settings button start it again.
    if (placed) {
      StopTimer(SlideTimer);
      SlideTimer = -1;
    }
  } else if (timerId == HostReportTimer) {
    // Runs once: the timer is stopped on its first tick, before the name is sent.
    StopTimer(HostReportTimer);
    HostReportTimer = -1;
    SendNameToHost();
  }
}

void TK418Panel::DoOnEnabledChanged() {
  // A non-zero EnableGuard lets other code change the enabled state without starting or stopping
  // reception here.
  if (EnableGuard != 0) return;
  if (IsEnabled()) {
    // Enabling goes through the same path as choosing a DDC type, with null as the sender because
    // no list was used.
    OnDDCTypeSelected(nullptr);
    return;
  }
  // The recorders are stopped while the DDC still runs, then the DDC itself, then the channels'
  // streaming state is cleared.
  panelrec::Stop(DDCRecorderPanel);
  panelrec::Stop(AudioRecorderPanel);
  TraceDebug(this, 0, "Panel disabled, stopping DDC");
  if (State->Device) State->Device->StopDDC1();
  ClearChannelStreaming();
}

void TK418Panel::OnSettingsStripButton(TmyControl* sender) {
  // Only the strip that belongs to the sender changes its open flag; the movement itself happens
  // on the slide timer's ticks.
  for (int i = 0; i < 4; ++i)
    if (sender && sender == SettingsButtons[i] && ToolStrips[i]) ToolStrips[i]->Tag = SettingsButtons[i]->IsDown() ? 1 : 0;
  // A timer that is already running picks up the new flag by itself, so a second one is never
  // started.
  if (SlideTimer == -1) SlideTimer = StartTimer(20);
}

void TK418Panel::FillResolutionLists() {
  // The selections are read before the lists are cleared. With nothing selected yet, index 4 is
  // used, which is 256 * 2^4 = 4096 points.
  const int ddcSelection = DDCResolutionList->GetItemIndex() >= 0 ? DDCResolutionList->GetItemIndex() : 4;
  const int ifSelection = IFResolutionList->GetItemIndex() >= 0 ? IFResolutionList->GetItemIndex() : 4;
  DDCResolutionList->Clear();
  WaterfallResolutionList->Clear();
  IFResolutionList->Clear();
  const unsigned type = State->DDCType, type2 = State->DDC2Type;
  // A type beyond the table gives rate 0. The lists then still get all their items, with a
  // resolution of 0.
  const uint32_t rate = type < static_cast<unsigned>(State->DDCSampleRates.GetCount()) ? State->DDCSampleRates.GetValue(type) : 0;
  uint32_t rate2 = 0;
  HalvexDDCInfo info = {};
  if (State->Device && State->Device->GetDDCInfo(type2, &info)) rate2 = info.SampleRate;
  // Item k always stands for 256 * 2^k points, whatever the rate. That is why a saved index can be
  // restored: the FFT size stays and only the text changes.
  for (uint32_t n = 256; n <= 32768; n *= 2) {
    DDCResolutionList->AddItem(ResolutionText(rate, n));
    WaterfallResolutionList->AddItem(ResolutionText(rate, n));
    IFResolutionList->AddItem(ResolutionText(rate2, n));
  }
  DDCResolutionList->SetItemIndex(ddcSelection);
  IFResolutionList->SetItemIndex(ifSelection);
}

Tmy_ComboBox* TK418Panel::ResolutionListOf(int which) const {
  // 0 is the DDC, 1 the IF, and every other number falls to the audio list.
  return which == 0 ? DDCResolutionList : (which == 1 ? IFResolutionList : AudioResolutionList);
}

int TK418Panel::GetSpectrumRBW(int which) const {
  Tmy_ComboBox* list = ResolutionListOf(which);
  // -1 also stands for a list that has not been built yet.
  return list ? list->GetItemIndex() : -1;
}

void TK418Panel::SetSpectrumRBW(int which, int index) {
  Tmy_ComboBox* list = ResolutionListOf(which);
  // An index outside the list is ignored and the selection stays. The test for negative values
  // must come first, since the cast would turn them into large numbers.
  if (list && index >= 0 && unsigned(index) < list->GetCount()) list->SetItemIndex(index);
}

// Handlers of the panel's UI; the controls are bound to them already.
void TK418Panel::OnViewSwitch(TmyControl* sender) {
  if (!sender) return;
  // The fade applies to the DDC views only; the demodulator views below always switch without one.
  const int fade = State->TabAnimation ? 1 : 0;
  if (sender == ShowWaterfallButton) {
    DDCViews->SetActiveTab(1, fade);
  } else if (sender == ShowSpectrumButton) {
    DDCViews->SetActiveTab(0, fade);
  } else if (sender == ShowIFButton || sender == ShowAudioButton) {
    const bool audio = sender == ShowAudioButton;
    DemodViews->SetActiveTab(audio ? 1 : 0, 0);
    // A network client asks its server for the page's spectrum only.
    if (State->Client) {
      // The two requests are opposites, so exactly one of the two spectra is left enabled.
      State->Client->SendSpectrumEnable(2, !audio);
      State->Client->SendSpectrumEnable(3, audio);
    }
  } else if (sender == SettingsTabs) {
    // The page change only asks for a set-up, so several quick changes are merged into one by
    // PostSetupUI.
    PostSetupUI();
  }
}
void TK418Panel::OnChannelButtonHover(TmyControl* sender, int, int, int) {
  // The Tag is taken over as it is, and a null sender leaves the former highlight.
  if (sender) Highlighted = sender->Tag;
}
