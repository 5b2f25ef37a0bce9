// The "Color schemes" window: its rows built from the live entries and the
// display colours, the edits' effects on the program, the platform colour
// dialog with its live preview, the rows' defaults and the solid grid.
#include "mycolorsdialog.h"

#include <commdlg.h>

#include "k418colorschemes.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mydrawing.h"
#include "myintedit.h"
#include "myknob.h"
#include "mynestedloop.h"
#include "mylabel.h"
#include "mypanel.h"
#include "myscope.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mysmeter.h"
#include "mystyles.h"
#include "myupdown.h"
#include "panelUnit.h"

namespace {

constexpr int kRowHeight = 20;
constexpr int kFirstItemX = 110;
constexpr int kNameWidth = 90;
// A COLORREF holds blue, green and red from the high byte down, so 0x00FFFF is full red plus full
// green: yellow row names.
constexpr COLORREF kNameColour = 0x00FFFF;

// The rows by their place in kSchemeEntryNames.
enum : int {
  // These numbers must move with kSchemeEntryNames. The panel rows must stay a closed range, and
  // the four scope rows must stay consecutive, because kScopeFields is indexed by row -
  // kRowHFScope.
  kRowPanelsFirst = 11,
  kRowPanelsLast = 16,
  kRowDRMLabel = 17,
  kRowSMeter = 18,
  kRowTabHeader = 19,
  kRowHFScope = 20,
  kRowDDCScope = 21,
  kRowIFScope = 22,
  kRowAudioScope = 23,
  kRowHFWaterfall = 24,
  kRowLists = 25,
  kRowDDCWaterfall = 26,
  kRowKnob = 27,
};

// Decides whether a row gets the border, size and shadow edits. Rows 11 to 16, 25 and 27 do not; a
// row from 28 on gets them without being named here.
bool HasStyleValues(int row) {
  return row <= 10 || (row >= kRowDRMLabel && row <= kRowHFWaterfall) || row == kRowDDCWaterfall || row >= 28;
}
bool IsPanel(int row) { return row >= kRowPanelsFirst && row <= kRowPanelsLast; }
// Rows 0 to 3, 5, 6, 8 and 11 to 17 get the text shadow edit, so a name inserted among the first
// eleven shifts the meaning of these bare numbers.
bool HasTextShadow(int row) {
  return row <= 3 || row == 5 || row == 6 || row == 8 || (row >= kRowPanelsFirst && row <= kRowDRMLabel);
}
bool IsScope(int row) { return row >= kRowHFScope && row <= kRowAudioScope; }

// A scope row's marker colours: the item's caption and its record field.
struct TMarkerField {
  // A null caption ends the list when the row is built, so the used markers must come first in the
  // array.
  const char* caption;
  uint32_t TK418DisplayColors::*field;
};
struct TScopeFields {
  uint32_t TK418DisplayColors::*grid;
  uint32_t TK418DisplayColors::*trace;
  uint32_t TK418DisplayColors::*cursor;
  TMarkerField markers[3];
  uint32_t TK418DisplayColors::*labels;  // null: no "Markers" item
  const char* waterfall;                 // whose labels go with the scope's
};
// One element per scope row, in the row order HF, DDC, IF, audio: row 22 minus kRowHFScope gives
// element 2, the IF scope. The member pointers let the same code read and write whichever
// TK418DisplayColors record it is given.
const TScopeFields kScopeFields[4] = {
    {&TK418DisplayColors::HFScopeGrid, &TK418DisplayColors::HFScopeTrace, &TK418DisplayColors::HFScopeCursor,
     {{"DDC band", &TK418DisplayColors::DDCBandMarker}, {}, {}}, &TK418DisplayColors::HFLabels, "HF waterfall"},
    {&TK418DisplayColors::DDCScopeGrid, &TK418DisplayColors::DDCScopeTrace, &TK418DisplayColors::DDCScopeCursor,
     {{"Active RX", &TK418DisplayColors::ActiveRXMarker},
      {"Inact. RX", &TK418DisplayColors::InactiveRXMarker},
      {"AMS supp.", &TK418DisplayColors::DDCAMSMarker}},
     &TK418DisplayColors::DDCLabels, "DDC waterfall"},
    {&TK418DisplayColors::IFScopeGrid, &TK418DisplayColors::IFScopeTrace, &TK418DisplayColors::IFScopeCursor,
     {{"IF Band", &TK418DisplayColors::IFBandMarker},
      {"Notch", &TK418DisplayColors::NotchMarker},
      {"AMS supp.", &TK418DisplayColors::IFAMSMarker}},
     nullptr, nullptr},
    {&TK418DisplayColors::AudioScopeGrid, &TK418DisplayColors::AudioScopeTrace, &TK418DisplayColors::AudioScopeCursor,
     {{"Filter", &TK418DisplayColors::FilterMarker}, {}, {}}, nullptr, nullptr},
};

// The platform colour dialog's state: only one can be open at a time.
HWND gPickDialog = nullptr;
// The edit that receives the preview; null stops PickHook from writing. Rebuild and the destructor
// clear it when they take the edit away, which is how OnPickColor learns of it after the platform
// dialog returns.
Tmy_IntEdit* gPickEdit = nullptr;
TmyColorDialogHook gColorDialogHook = nullptr;
// Control ids of the number fields inside the platform's colour dialog, read by PickHook.
constexpr int kRedField = 706, kGreenField = 707, kBlueField = 708;

// Live preview: reads the three number fields while the dialog handles its messages and puts the
// combined colour into gPickEdit. Red 255, green 128, blue 0 gives 0 + 32768 + 255 = 33023, that
// is 0x0080FF in COLORREF order. Returning 0 leaves the message to the dialog's own handling.
UINT_PTR CALLBACK PickHook(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) gPickDialog = dialog;
  if (dialog != gPickDialog || !gPickEdit) return 0;
  BOOL red = FALSE, green = FALSE, blue = FALSE;
  const UINT r = GetDlgItemInt(dialog, kRedField, &red, FALSE);
  const UINT g = GetDlgItemInt(dialog, kGreenField, &green, FALSE);
  const UINT b = GetDlgItemInt(dialog, kBlueField, &blue, FALSE);
  // A field can be empty or half typed while the user works in it; the edit then keeps its last
  // complete colour.
  if (!red || !green || !blue || r > 255 || g > 255 || b > 255) return 0;
  const int64_t colour = static_cast<int64_t>(b) * 65536 + g * 256 + r;
  // The hook runs for many messages that change no colour, so the comparison avoids setting the
  // same value again and again.
  if (colour != gPickEdit->GetValue()) gPickEdit->SetValue(colour);
  return 0;
}

// Runs once from the open dialog's message loop: the timer has no window, so it is killed by its
// id before the hook is called. If no dialog has reported itself through PickHook by then, the
// hook is skipped.
void CALLBACK RunColorDialogHook(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (gColorDialogHook && gPickDialog) gColorDialogHook(gPickDialog);
}

}  // namespace

// Takes effect at the next colour pick, since OnPickColor starts the timer only if a hook is set
// when the dialog opens. Null switches it off.
void SetColorDialogHook(TmyColorDialogHook hook) { gColorDialogHook = hook; }

// The record and both schemes are kept as pointers and used by later edits and rebuilds, so they
// must outlive the dialog. The owner may be null, but the defaults are used at once and may not.
// Count is capped because each row number indexes kSchemeEntryNames.
TmyColorsDialog::TmyColorsDialog(TK418window* owner, TK418DisplayColors* colors, TmyStyleScheme* entries,
                                 TmyStyleScheme* defaults, int count)
    : TmyComponent("Color schemes", WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 0, 1000, 400,
                   owner ? owner->GetHandle() : nullptr),
      Owner(owner),
      Colors(colors),
      Entries(entries),
      DefaultScheme(defaults),
      Count(count < kSchemeEntryCount ? count : kSchemeEntryCount) {
  RegisterTypeId(this, 0, "ColorsDialog");
  SetSkinned(true);
  if (owner) SetFont(owner->GetFont());
  if (TmyStyleRef* panel = DefaultScheme->Find("Panel")) SetStyle(panel);
  // With FALSE the call gives this window its own copy of the system menu, which may be changed.
  // The solid grid item has to be appended before Rebuild, which sets its tick.
  SystemMenu = GetSystemMenu(handle, FALSE);
  AppendMenuA(SystemMenu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(SystemMenu, MF_STRING, kSolidGridCommand, "Solid grid in scopes");
  Rebuild();
}

// ItemOf limits this to an edit of this dialog, so a preview into another instance's edit goes on.
TmyColorsDialog::~TmyColorsDialog() {
  if (gPickEdit && ItemOf(gPickEdit)) gPickEdit = nullptr;
}

// The row must be a valid index into kSchemeEntryNames. A scheme may lack the entry, so callers
// test the result for null.
TmyStyleRef* TmyColorsDialog::LiveEntry(int row) const { return Entries->Find(kSchemeEntryNames[row]); }
TmyStyleRef* TmyColorsDialog::DefaultEntry(int row) const { return DefaultScheme->Find(kSchemeEntryNames[row]); }

// Finds the record behind a sender, whether it is the edit or the colour button. The pointer leads
// into Items and goes stale as soon as Rebuild clears that list.
const TmyColorsDialog::TItem* TmyColorsDialog::ItemOf(TmyControl* control) const {
  for (const TItem& item : Items)
    if (item.edit == control || item.button == control) return &item;
  return nullptr;
}

// Null when the row has no such item. For style values the code is the style index plus one; the
// other items use the kCode constants.
Tmy_IntEdit* TmyColorsDialog::FindEdit(int row, int code) const {
  for (const TItem& item : Items)
    if (item.row == row && item.code == code) return item.edit;
  return nullptr;
}

// Also null for an item that exists but holds a plain number, since AddValue stores no button.
Tmy_Btn2* TmyColorsDialog::FindColorButton(int row, int code) const {
  for (const TItem& item : Items)
    if (item.row == row && item.code == code) return item.button;
  return nullptr;
}

// ---- Building ---------------------------------------------------------------------

namespace {

// The label starts without a size, and callers read GetRight straight after to place the edit, so
// style and text must both be set before it is returned.
Tmy_Label* ItemLabel(TmyStyleScheme* defaults, TmyControl* parent, const char* caption, int x, int y) {
  Tmy_Label* label = new Tmy_Label(caption, parent, x, y, 0, 0);
  // Not the row's framed look: the plain panel's.
  if (TmyStyleRef* panel = defaults->Find("Panel")) label->SetStyle(panel);
  label->SetText(caption, true);
  return label;
}

}  // namespace

// Adds a caption with a number edit and moves x to the next item's place. The step is at least
// advance, but never less than 10 past the controls: from x 110 with advance 100, controls ending
// at 190 give 210, and controls ending at 205 give 215.
Tmy_IntEdit* TmyColorsDialog::AddValue(Tmy_Panel* panel, int row, int* x, int y, const char* caption, int code,
                                       int64_t value, int64_t min, int64_t max, int advance) {
  Tmy_Label* label = ItemLabel(DefaultScheme, panel, caption, *x, y + 3);
  auto* edit = new Tmy_IntEdit(panel, label->GetRight() + 4, y, 40, kRowHeight, 0, value, min, max, 1, 1);
  if (TmyStyleRef* edits = DefaultScheme->Find("Edits")) edit->SetStyle(edits);
  if (TmyStyleRef* buttons = DefaultScheme->Find("Combo buttons"))
    if (edit->GetUpDown()) edit->GetUpDown()->SetStyle(buttons);
  edit->OnValueChange.Bind(&TmyColorsDialog::OnValueChanged, this);
  // The null button marks a plain number: OnPickColor ignores such an item and OnValueChanged has
  // no indicator to recolour.
  Items.push_back({row, code, edit, nullptr});
  const int right = edit->GetUpDown() ? edit->GetUpDown()->GetRight() : edit->GetRight();
  *x = *x + advance > right + 10 ? *x + advance : right + 10;
  return edit;
}

// Like AddValue, with a colour button beside the edit and a fixed step of 130. The mask drops the
// top byte, so CLR_INVALID would show as white, 0xFFFFFF; callers have to replace it beforehand.
// The maximum of 0xFFFFFF is also what OnValueChanged checks before recolouring the button.
Tmy_IntEdit* TmyColorsDialog::AddColorRow(Tmy_Panel* panel, int row, int* x, int y, const char* caption, int code,
                                          COLORREF colour) {
  Tmy_Label* label = ItemLabel(DefaultScheme, panel, caption, *x, y + 3);
  auto* edit = new Tmy_IntEdit(panel, label->GetRight() + 4, y, 70, kRowHeight, 2, static_cast<int64_t>(colour & 0xFFFFFF),
                               0, 0xFFFFFF, 1, 0);
  if (TmyStyleRef* edits = DefaultScheme->Find("Edits")) edit->SetStyle(edits);
  auto* button = new Tmy_Btn2("", panel, edit->GetRight() + 2, y, kRowHeight, kRowHeight);
  if (TmyStyleRef* buttons = DefaultScheme->Find("Combo buttons")) button->SetStyle(buttons);
  button->SetKind(kGlyphSquare);
  button->SetIndicatorColor(colour & 0xFFFFFF);
  button->OnClick.Bind(&TmyColorsDialog::OnPickColor, this);
  edit->OnValueChange.Bind(&TmyColorsDialog::OnValueChanged, this);
  Items.push_back({row, code, edit, button});
  *x = *x + 130 > button->GetRight() + 10 ? *x + 130 : button->GetRight() + 10;
  return edit;
}

void TmyColorsDialog::Rebuild() {
  // While this is set OnValueChanged returns at once, so filling the new edits cannot write back
  // into the live entries.
  Building = true;
  // The platform dialog may be previewing into an edit about to go.
  if (gPickEdit && ItemOf(gPickEdit)) gPickEdit = nullptr;
  // Items and Defaults hold bare pointers to controls on these panels, so both lists are emptied
  // before the new rows are built.
  for (Tmy_Panel* row : Rows) delete row;
  Rows.clear();
  Defaults.clear();
  Items.clear();
  for (int i = 0; i < Count; ++i) BuildRow(i);
  AutoSize(0, 0);
  // Sets the menu tick from the record again, in case SolidGrid was changed by something other
  // than ToggleSolidGrid.
  CheckMenuItem(SystemMenu, kSolidGridCommand, MF_BYCOMMAND | (Colors->SolidGrid ? MF_CHECKED : MF_UNCHECKED));
  Building = false;
  Invalidate();
}

// Lays out one row from left to right with a running x and y. Exactly one panel goes into Rows and
// one button into Defaults per call, so with calls in row order a button's index in Defaults is
// its row, which OnDefault relies on.
void TmyColorsDialog::BuildRow(int i) {
  TmyStyleRef* entry = LiveEntry(i);
  auto* panel = new Tmy_Panel(this, 0, 0, GetWidth(), 2 * kRowHeight);
  panel->SetBorderStyle(7);
  panel->SetBorderSize(2);
  panel->SetAlign(5);
  Rows.push_back(panel);
  const int b = panel->GetBorderWidth();
  Tmy_Label* name = ItemLabel(DefaultScheme, panel, kSchemeEntryNames[i], 2 * b, 2 * b);
  name->SetText(kSchemeEntryNames[i], false);
  name->Resize(kNameWidth, kRowHeight);
  name->SetAlignment(kAlignRight | kAlignVCenter);
  name->SetTextColor(static_cast<int>(kNameColour));

  // A missing live entry shows as zeros; the row is still built, so the row numbering holds.
  auto value = [entry](int v) { return entry ? entry->GetValue(v) : 0; };
  int x = kFirstItemX, y = 2 * b;
  if (HasStyleValues(i)) {
    // The style index is passed plus one as the item's code, and OnValueChanged takes the one off
    // again before it calls SetValue.
    AddValue(panel, i, &x, y, "Border", kStyleBorderStyle + 1, value(kStyleBorderStyle), 0, 13, 100);
    AddValue(panel, i, &x, y, "size", kStyleBorderSize + 1, value(kStyleBorderSize), 0, 10, 100);
    AddValue(panel, i, &x, y, "Shadow", kStyleShadow + 1, value(kStyleShadow), 0, 255, 130);
  }
  AddColorRow(panel, i, &x, y, "Face", kStyleFace + 1, static_cast<COLORREF>(value(kStyleFace)));
  if (!IsPanel(i) && i != kRowTabHeader)
    AddColorRow(panel, i, &x, y, "Back", kStyleBack + 1, static_cast<COLORREF>(value(kStyleBack)));
  if (i != kRowKnob && i != kRowTabHeader) {
    AddColorRow(panel, i, &x, y, "Text", kStyleText + 1, static_cast<COLORREF>(value(kStyleText)));
    AddColorRow(panel, i, &x, y, "Disabled", kStyleDisabledText + 1, static_cast<COLORREF>(value(kStyleDisabledText)));
    x += 20;
  }
  if (HasTextShadow(i)) AddValue(panel, i, &x, y, "Txt. shadow", kStyleTextShadow + 1, value(kStyleTextShadow), -128, 127, 130);

  if (IsScope(i)) {
    const TScopeFields& f = kScopeFields[i - kRowHFScope];
    // The grid, trace, cursor and label colours come from the first live scope using this entry;
    // the record fills in only when there is none. The marker colours are read from the record in
    // either case.
    TmyScope* scope = FirstSchemeUserAs<TmyScope>(kSchemeEntryNames[i]);
    AddColorRow(panel, i, &x, y, "Grid", kCodeGrid, scope ? scope->GetGridColor() : Colors->*f.grid);
    // The remaining scope items start a second line under the first.
    x = kFirstItemX;
    y += kRowHeight;
    AddColorRow(panel, i, &x, y, "Trace", kCodeTrace, scope ? scope->GetTraceColor(0) : Colors->*f.trace);
    AddColorRow(panel, i, &x, y, "Cursor", kCodeCursor, scope ? scope->GetReadoutColor() : Colors->*f.cursor);
    // The marker codes must be consecutive, as the code is kCodeMarker1 plus the place in the
    // array. The HF and audio rows stop after one marker, at the null caption.
    for (int m = 0; m < 3 && f.markers[m].caption; ++m) {
      AddColorRow(panel, i, &x, y, f.markers[m].caption, kCodeMarker1 + m, Colors->*f.markers[m].field);
      x += 20;
    }
    if (f.labels)
      AddColorRow(panel, i, &x, y, "Markers", kCodeLabels,
                  scope ? scope->GetFrequencyLabel(0)->colour : Colors->*f.labels);
  } else if (i == kRowHFWaterfall || i == kRowDDCWaterfall) {
    TmyScope3D* waterfall = FirstSchemeUserAs<TmyScope3D>(kSchemeEntryNames[i]);
    const uint32_t axes = i == kRowHFWaterfall ? Colors->HFWaterfallAxes : Colors->DDCWaterfallAxes;
    AddColorRow(panel, i, &x, y, "Axes", kCodeAxes, waterfall ? waterfall->GetTickColor() : axes);
  } else if (i == kRowSMeter) {
    Tmy_SMeter* meter = FirstSchemeUserAs<Tmy_SMeter>("S-Meter");
    x = kFirstItemX;
    y += kRowHeight;
    // The edit holds whole tenths: a scale length of 1.5 shows as 15, and the range 10 to 1000
    // stands for 1.0 to 100.0. The cast cuts off finer fractions.
    const float curve = meter ? meter->GetScaleLength() * 10.0f : Colors->SMeterCurve10;
    AddValue(panel, i, &x, y, "Curve", kCodeCurve, static_cast<int64_t>(curve), 10, 1000, 130);
    AddColorRow(panel, i, &x, y, "Squelch", kCodeSquelch, meter ? meter->GetSquelchColor() : Colors->SMeterSquelch);
    x += 10;
    AddColorRow(panel, i, &x, y, "Sq def.", kCodeSquelchDefault,
                meter ? meter->GetAltColor() : Colors->SMeterSquelchDefault);
    x += 10;
  } else if (i == kRowKnob) {
    Tmy_Knob* knob = FirstSchemeUserAs<Tmy_Knob>("Knob");
    // Shown in hundredths, so a shading of 0.25 appears as 25.
    const float shadow = knob ? knob->GetBaseShading() * 100.0f : Colors->KnobMinShadow100;
    AddValue(panel, i, &x, y, "Min shadow", kCodeMinShadow, static_cast<int64_t>(shadow), 0, 100, 160);
    // Both a missing knob and a knob without a dimple colour give CLR_INVALID, and then the
    // record's colour is shown.
    COLORREF dimple = knob ? knob->GetDimpleRingColor(0) : CLR_INVALID;
    if (dimple == CLR_INVALID) dimple = Colors->KnobDimple;
    AddColorRow(panel, i, &x, y, "Dimple", kCodeDimple, dimple);
  } else if (i == kRowLists) {
    // The list colours sit in the entry's values 9 to 11, not in the order shown here;
    // OnValueChanged repeats the same mapping from code to index.
    AddColorRow(panel, i, &x, y, "Heading", kCodeHeading, static_cast<COLORREF>(value(10)));
    x += 20;
    AddColorRow(panel, i, &x, y, "Selected", kCodeSelected, static_cast<COLORREF>(value(9)));
    x += 20;
    AddColorRow(panel, i, &x, y, "Icons", kCodeIcons, static_cast<COLORREF>(value(11)));
    x += 20;
  }
  // Placed after the last item, which on the scope and S-Meter rows is on the second line.
  auto* reset = new Tmy_Btn2("Default", panel, x, y, 50, kRowHeight);
  if (TmyStyleRef* buttons = DefaultScheme->Find("Buttons")) reset->SetStyle(buttons);
  reset->OnClick.Bind(&TmyColorsDialog::OnDefault, this);
  Defaults.push_back(reset);
  panel->AutoSize(b, b);
  // The window only grows here, so after the last row it is wide enough for the longest one.
  if (GetWidth() < reset->GetRight() + 20) SetClientSize(reset->GetRight() + 20, GetHeight());
}

// ---- Edits ------------------------------------------------------------------------

void TmyColorsDialog::OnValueChanged(TmyControl* sender) {
  // Stops the writes that Rebuild would otherwise cause while it fills the edits.
  if (Building) return;
  const TItem* item = ItemOf(sender);
  if (!item) return;
  const int row = item->row;
  const int64_t v = item->edit->GetValue();
  const COLORREF colour = static_cast<COLORREF>(v);
  if (item->button && item->edit->GetMax() == 0xFFFFFF) item->button->SetIndicatorColor(colour);
  TmyStyleRef* entry = LiveEntry(row);
  const char* name = kSchemeEntryNames[row];
  switch (item->code) {
    // Codes 1 to 8 are style indexes plus one and go straight into the live entry.
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
      if (entry) entry->SetValue(item->code - 1, static_cast<int>(v), false);
      break;
    case kCodeGrid:
    case kCodeTrace:
    case kCodeCursor:
      // Set on the same first live scope that BuildRow reads, so a later rebuild shows the edited
      // colour.
      if (TmyScope* scope = FirstSchemeUserAs<TmyScope>(name)) {
        if (item->code == kCodeGrid) scope->SetGridColor(colour);
        else if (item->code == kCodeTrace) scope->SetTraceColor(0, colour);
        else scope->SetReadoutColor(colour);
      }
      break;
    case kCodeMarker1:
    case kCodeMarker2:
    case kCodeMarker3:
      if (IsScope(row)) {
        // The code's distance from kCodeMarker1 picks the marker. Elements without a caption have
        // a null field as well, hence the test before writing.
        const TMarkerField& m = kScopeFields[row - kRowHFScope].markers[item->code - kCodeMarker1];
        if (m.field) Colors->*m.field = colour;
        RefreshMarkers();
      }
      break;
    case kCodeLabels:
      if (IsScope(row) && kScopeFields[row - kRowHFScope].labels) {
        const TScopeFields& f = kScopeFields[row - kRowHFScope];
        // One colour serves all labels of the scope and of its paired waterfall: the record is
        // written first, then each label of both live controls, which are then invalidated. The IF
        // and audio rows have no label field and are excluded by the condition above.
        Colors->*f.labels = colour;
        if (TmyScope* scope = FirstSchemeUserAs<TmyScope>(name)) {
          for (unsigned l = 0; l < kScopeLabelCount; ++l) scope->GetFrequencyLabel(l)->colour = colour;
          scope->InvalidateTraces();
        }
        if (TmyScope3D* waterfall = FirstSchemeUserAs<TmyScope3D>(f.waterfall)) {
          for (unsigned l = 0; l < kScopeLabelCount; ++l) waterfall->GetFrequencyLabel(l)->colour = colour;
          waterfall->Invalidate();
        }
      }
      break;
    case kCodeAxes:
      if (TmyScope3D* waterfall = FirstSchemeUserAs<TmyScope3D>(name)) waterfall->SetTickColor(colour);
      break;
    case kCodeCurve:
      // Undoes the factor of ten from BuildRow: 15 in the edit becomes a scale length of 1.5.
      if (Tmy_SMeter* meter = FirstSchemeUserAs<Tmy_SMeter>(name)) meter->SetScaleLength(static_cast<float>(v) / 10.0f);
      break;
    case kCodeSquelch:
      if (Tmy_SMeter* meter = FirstSchemeUserAs<Tmy_SMeter>(name)) meter->SetSquelchColor(colour);
      break;
    case kCodeSquelchDefault:
      if (Tmy_SMeter* meter = FirstSchemeUserAs<Tmy_SMeter>(name)) meter->SetAltColor(colour);
      break;
    case kCodeMinShadow:
      if (Tmy_Knob* knob = FirstSchemeUserAs<Tmy_Knob>(name)) knob->SetShading(static_cast<float>(v) / 100.0f);
      break;
    case kCodeDimple:
      if (Tmy_Knob* knob = FirstSchemeUserAs<Tmy_Knob>(name)) knob->SetDimpleRingColor(0, colour);
      break;
    case kCodeHeading:
    case kCodeSelected:
    case kCodeIcons:
      if (entry) entry->SetValue(item->code == kCodeHeading ? 10 : item->code == kCodeSelected ? 9 : 11, static_cast<int>(v), false);
      break;
    default:
      break;
  }
  // Only marks the owner and its children for repainting; the painting itself waits for the
  // message loop, so quick edits in a row do not each force a full redraw.
  if (Owner) RedrawWindow(Owner->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// Markers are coloured through the record rather than on the scopes directly, so after a change
// the owner and its panel are told to set up their scopes again. Without an owner there is nothing
// to refresh.
void TmyColorsDialog::RefreshMarkers() {
  if (!Owner) return;
  Owner->RefreshScopeRanges();
  if (TK418Panel* panel = Owner->GetPanel()) panel->PostSetupScopes();
}

void TmyColorsDialog::OnPickColor(TmyControl* sender) {
  const TItem* item = ItemOf(sender);
  if (!item || !item->button) return;
  // Copied out because the item pointer does not survive a Rebuild, which can happen while the
  // platform dialog is open.
  Tmy_IntEdit* edit = item->edit;
  Tmy_Btn2* button = item->button;
  // Kept for a cancel, since the preview overwrites the edit while the dialog is open.
  const COLORREF before = static_cast<COLORREF>(edit->GetValue());
  // The platform dialog needs room for 16 custom colours. The array is local, so they start as
  // black at each opening and are not remembered.
  COLORREF custom[16] = {};
  CHOOSECOLORA choice = {};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = handle;
  choice.rgbResult = before;
  choice.lpCustColors = custom;
  // CC_RGBINIT makes the dialog start from rgbResult, CC_ENABLEHOOK is needed for lpfnHook to be
  // called, and CC_FULLOPEN opens the part with the number fields that PickHook reads.
  choice.Flags = CC_FULLOPEN | CC_ANYCOLOR | CC_ENABLEHOOK | CC_RGBINIT;
  choice.lpfnHook = PickHook;
  // Both globals must be set before ChooseColorA: PickHook stores the new window at WM_INITDIALOG
  // and then previews into this edit.
  gPickDialog = nullptr;
  gPickEdit = edit;
  const UINT_PTR timer = gColorDialogHook ? ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, RunColorDialogHook) : 0;
  BOOL chosen;
  {
    TmyNestedLoop loop;  // a close of this dialog or the main window waits for the choice
    chosen = ChooseColorA(&choice);
  }
  // Covers a dialog that ended before the timer fired; otherwise RunColorDialogHook has already
  // killed it.
  if (timer) ::KillTimer(nullptr, timer);
  // A rebuild meanwhile took the edit away.
  const bool alive = gPickEdit == edit;
  gPickDialog = nullptr;
  gPickEdit = nullptr;
  // The edit and button may be deleted here, and after the destructor the whole dialog too, so
  // nothing of them may be touched past this point.
  if (!alive) return;
  // On cancel the old colour is written back, which undoes whatever the preview has changed.
  const COLORREF after = chosen ? choice.rgbResult : before;
  edit->SetValue(static_cast<int64_t>(after));
  button->SetIndicatorColor(after);
}

// ---- Defaults and the system menu ---------------------------------------------------

void TmyColorsDialog::ApplyScopeRow(int row) {
  // Copies colours from the record into the live controls, so the caller must update the record
  // first. It is meant for scope and waterfall rows: outside the scopes, a row other than the HF
  // waterfall is given the DDC axes colour.
  const char* name = kSchemeEntryNames[row];
  if (IsScope(row)) {
    const TScopeFields& f = kScopeFields[row - kRowHFScope];
    auto apply = [&](TmyScope* scope) {
      scope->SetGridColor(Colors->*f.grid);
      scope->SetTraceColor(0, Colors->*f.trace);
      scope->SetReadoutColor(Colors->*f.cursor);
    };
    if (row == kRowIFScope) {
      // Every IF scope, each with its second trace.
      TmyStyleRef* entry = LiveEntry(row);
      for (int u = 0; entry && entry->GetBlock() && u < entry->GetBlock()->GetUserCount(); ++u)
        if (TmyScope* scope = dynamic_cast<TmyScope*>(entry->GetUser(u))) {
          apply(scope);
          // The second trace has no edit of its own; its colour is mixed from the IF trace and the
          // IF band marker.
          scope->SetTraceColor(1, BlendColors(Colors->IFScopeTrace, Colors->IFBandMarker, 130));
        }
    } else if (TmyScope* scope = FirstSchemeUserAs<TmyScope>(name)) {
      apply(scope);
    }
  } else if (TmyScope3D* waterfall = FirstSchemeUserAs<TmyScope3D>(name)) {
    waterfall->SetTickColor(row == kRowHFWaterfall ? Colors->HFWaterfallAxes : Colors->DDCWaterfallAxes);
  }
}

// Restores a row in two steps: the style values from the default scheme, then the row's extra
// colours from a freshly constructed record. The edits themselves are not touched; the rebuild
// posted at the end shows the new values.
void TmyColorsDialog::OnDefault(TmyControl* sender) {
  int row = -1;
  for (size_t i = 0; i < Defaults.size(); ++i)
    if (Defaults[i] == sender) row = static_cast<int>(i);
  if (row < 0) return;
  if (TmyStyleRef* entry = LiveEntry(row))
    if (TmyStyleRef* original = DefaultEntry(row)) entry->AssignGroup(original, false);
  // Its member initial values serve as the defaults for what the style scheme does not hold.
  const TK418DisplayColors fresh;
  const char* name = kSchemeEntryNames[row];
  if (row == kRowKnob) {
    if (Tmy_Knob* knob = FirstSchemeUserAs<Tmy_Knob>(name)) {
      // The record keeps this in hundredths and the knob takes a fraction, so 25 becomes 0.25.
      knob->SetShading(fresh.KnobMinShadow100 / 100.0f);
      knob->SetDimpleRingColor(0, fresh.KnobDimple);
    }
  } else if (row == kRowSMeter) {
    if (Tmy_SMeter* meter = FirstSchemeUserAs<Tmy_SMeter>(name)) {
      meter->SetScaleLength(fresh.SMeterCurve10 / 10.0f);
      meter->SetSquelchColor(fresh.SMeterSquelch);
      meter->SetAltColor(fresh.SMeterSquelchDefault);
    }
  } else if (IsScope(row)) {
    const TScopeFields& f = kScopeFields[row - kRowHFScope];
    Colors->*f.grid = fresh.*f.grid;
    Colors->*f.trace = fresh.*f.trace;
    Colors->*f.cursor = fresh.*f.cursor;
    for (const TMarkerField& m : f.markers)
      if (m.field) Colors->*m.field = fresh.*m.field;
    // Must follow the assignments above, because it reads the colours back out of the record.
    ApplyScopeRow(row);
  } else if (row == kRowHFWaterfall) {
    Colors->HFWaterfallAxes = fresh.HFWaterfallAxes;
    ApplyScopeRow(row);
  } else if (row == kRowDDCWaterfall) {
    Colors->DDCWaterfallAxes = fresh.DDCWaterfallAxes;
    ApplyScopeRow(row);
  } else if (row == kRowLists) {
    // The record's defaults, not the entry's.
    if (TmyStyleRef* lists = LiveEntry(row)) {
      // Comes after AssignGroup so that the record's values have the last word on these three.
      lists->SetValue(9, static_cast<int>(fresh.ListSelected), false);
      lists->SetValue(10, static_cast<int>(fresh.ListHeading), false);
      lists->SetValue(11, static_cast<int>(fresh.ListIcons), false);
    }
  }
  // Posted rather than called, because Rebuild deletes the very button whose click is still being
  // handled here.
  PostMessageA(handle, kRebuildMessage, 0, 0);
  RefreshMarkers();
  if (Owner) RedrawWindow(Owner->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// Flips the record and the menu tick first, so the choice is kept even without an owner, then
// passes it to the HF scope and the panel's three spectrum scopes as far as they exist.
void TmyColorsDialog::ToggleSolidGrid() {
  Colors->SolidGrid = Colors->SolidGrid ? 0 : 1;
  CheckMenuItem(SystemMenu, kSolidGridCommand, MF_BYCOMMAND | (Colors->SolidGrid ? MF_CHECKED : MF_UNCHECKED));
  if (!Owner) return;
  if (TmyScope* wide = Owner->GetHFScope()) wide->SetSolidGrid(Colors->SolidGrid);
  if (TK418Panel* panel = Owner->GetPanel())
    for (int s = 0; s < 3; ++s)
      if (TmyScope* scope = panel->GetSpectrumScope(s)) scope->SetSolidGrid(Colors->SolidGrid);
}

LRESULT TmyColorsDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Hidden, kept with its rows for the next "&UI colors".
      SetVisible(false);
      // Returning here keeps the message from the default handling, which would destroy the
      // window.
      return 0;
    case kRebuildMessage:
      Rebuild();
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command's wParam itself, so they are masked
      // off, and kSolidGridCommand must have them clear to match. The message still goes on to the
      // base class, which serves move, size and close.
      if ((wParam & 0xFFF0) == kSolidGridCommand) ToggleSolidGrid();
      break;
    default:
      break;
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}
