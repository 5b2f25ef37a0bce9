// Colour schemes of the main window: ".csc" files read and written (the
// live entries by name, the display-colour record whole), the record put on
// the scopes, meters and knob, and the menu's "Select skin" entries and
// scheme commands.
#include <cmath>
#include <cstring>

#include "k418colorschemes.h"
#include "mainUnit.h"
#include "mycolorsdialog.h"
#include "mydrawing.h"
#include "myfile.h"
#include "myknob.h"
#include "myscope.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mysmeter.h"
#include "mystyles.h"
#include "panelUnit.h"
#include "texttable.h"

// Moves one set of colours between three places: the shared style entries, the display-colour
// record in data, and the scope, meter and knob controls. Saving first pulls the controls' colours
// into the record, then writes style records, the record and text shadows; loading reads them in
// that same sequence and pushes the record back out to the controls. A file has no names or tags
// in it, so position alone says what a value belongs to, and the order of these name tables is
// part of the format. The menu code ties a file to its entry by the file name without its
// extension.
const char* const kSchemeEntryNames[kSchemeEntryCount] = {
    "Edits",        "Frequency edit", "Band edit",     "Buttons",      "Icon buttons",       "Mode buttons",
    "S-Meter buttons", "Combo buttons", "Tab buttons", "Scroll bar buttons", "RX buttons",     "Panel",
    "Top panel",    "DDC panel",      "IF panel",      "HF panel",     "Bottom panel",       "DRM label",
    "S-Meter",      "Tab header",     "HF scope",      "DDC scope",    "IF scope",           "Audio scope",
    "HF waterfall", "String lists",   "DDC waterfall", "Knob",         "Outer border",       "Inner border",
};

// The sixteen entries stored ahead of the display-colour record, in file order. Moving a name here
// makes existing files load their colours into the wrong entries.
const char* const kSchemePartA[kSchemePartACount] = {
    "Edits",    "Buttons",  "Combo buttons", "Panel",        "S-Meter",       "Tab header", "Scroll bar buttons",
    "HF scope", "DDC scope", "IF scope",     "Audio scope",  "HF waterfall",  "DDC waterfall", "Knob",
    "Outer border", "Inner border",
};

// The fourteen entries stored after the display-colour record. With the sixteen before it they
// cover the thirty rows of kSchemeEntryNames, each once.
const char* const kSchemePartC[kSchemePartCCount] = {
    "Mode buttons", "S-Meter buttons", "Top panel",    "DDC panel", "IF panel",       "HF panel",  "Bottom panel",
    "DRM label",    "RX buttons",      "Icon buttons", "Frequency edit", "Band edit", "Tab buttons", "String lists",
};

namespace {

// Seven 32-bit values make a record of 28 bytes, so the sixteen records of the first part take
// 448. Another count would shift everything behind the first record.
constexpr int kEntryValues = 7;  // face, back, text, disabled, size, style, shadow
// What the colour dialog lets a user set; a shared file may hold anything.
constexpr int kMaxBorderStyle = 13, kMaxBorderSize = 10;
constexpr int kMinTextShadow = -128, kMaxTextShadow = 127;

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// ReadFile also succeeds at the end of a file, with fewer bytes or none, so the count has to be
// compared as well.
bool ReadAll(HANDLE file, void* bytes, DWORD size) {
  DWORD got = 0;
  return ReadFile(file, bytes, size, &got, nullptr) && got == size;
}

// An entry that is not found is written as seven zeros, which keeps the records behind it at their
// places. The first failed write ends the loop.
bool WriteEntries(TmyFileReplacement* file, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    int32_t record[kEntryValues] = {};
    if (TmyStyleRef* entry = gCurrentStyles.Find(names[i]))
      for (int v = 0; v < kEntryValues; ++v) record[v] = entry->GetValue(v);
    if (!file->Write(record, sizeof record)) return false;
  }
  return true;
}

// Each whole record goes into its entry and every control sharing it; the
// entry's other values (text shadow, extra colour, the list colours) stay.
void ReadEntries(HANDLE file, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    int32_t record[kEntryValues];
    // The record is read before the entry is looked up, so a name without an entry still uses up
    // its 28 bytes and the next name gets its own record. In a file cut short this read and those
    // after it fail, and the entries concerned keep their values.
    if (!ReadAll(file, record, sizeof record)) continue;
    TmyStyleRef* entry = gCurrentStyles.Find(names[i]);
    if (!entry) continue;
    // A size of 50 becomes 10 and one of -3 becomes 0.
    record[kStyleBorderSize] = Clamp(record[kStyleBorderSize], 0, kMaxBorderSize);
    // Only the low byte counts: 0x10D gives 13 and stays, while -1 gives 255 and is brought down
    // to 13.
    record[kStyleBorderStyle] = Clamp(record[kStyleBorderStyle] & 0xFF, 0, kMaxBorderStyle);
    record[kStyleShadow] &= 0xFF;
    // The copy starts from all the entry's present values and then lays the seven from the file
    // over the front, so the entry must hold at least seven.
    const int n = entry->GetValueCount();
    int* values = new int[static_cast<size_t>(n)];
    std::memcpy(values, entry->GetValues(), sizeof(int) * static_cast<size_t>(n));
    std::memcpy(values, record, sizeof record);
    TmyStyleRef block(n, values, entry->GetName().GetText());
    delete[] values;
    entry->AssignGroup(&block, false);
  }
}

// Sets trace 0 only; a second trace is the caller's business. A null scope is accepted, so a
// lookup's result can be passed straight in.
void SetScopeColours(TmyScope* scope, COLORREF cursor, COLORREF grid, COLORREF trace, int32_t solid) {
  if (!scope) return;
  scope->SetReadoutColor(cursor);
  scope->SetGridColor(grid);
  scope->SetTraceColor(0, trace);
  scope->SetSolidGrid(solid);
}

void SetLabelColours(TmyScope* scope, COLORREF colour) {
  if (!scope) return;
  // The colour is written directly into each label, hence the explicit Invalidate after the loop.
  for (unsigned i = 0; i < kScopeLabelCount; ++i) scope->GetFrequencyLabel(i)->colour = colour;
  scope->Invalidate();
}

// Without a scope the three targets stay as they are, so the record keeps its last colours for a
// control that does not exist.
void TakeScopeColours(TmyScope* scope, uint32_t* cursor, uint32_t* grid, uint32_t* trace) {
  if (!scope) return;
  *cursor = scope->GetReadoutColor();
  *grid = scope->GetGridColor();
  *trace = scope->GetTraceColor(0);
}

}  // namespace

// A row is an index into kSchemeEntryNames, the same order in which the text shadows stand at the
// end of a file. Rows out of range give null.
TmyStyleRef* SchemeEntry(int row) {
  return row >= 0 && row < kSchemeEntryCount ? gCurrentStyles.Find(kSchemeEntryNames[row]) : nullptr;
}

TmyStyleRef* SchemeDefault(int row) {
  return row >= 0 && row < kSchemeEntryCount ? gDefaultStyles.Find(kSchemeEntryNames[row]) : nullptr;
}

// Empty user slots are passed over. One control can stand for the whole group when its colours are
// read; null means no entry, no block or no user.
TmyControl* FirstSchemeUser(const char* name) {
  TmyStyleRef* entry = gCurrentStyles.Find(name);
  if (!entry || !entry->GetBlock()) return nullptr;
  for (int i = 0; i < entry->GetBlock()->GetUserCount(); ++i)
    if (TmyControl* user = entry->GetUser(i)) return user;
  return nullptr;
}

// ---- Files ---------------------------------------------------------------------

int TK418window::SaveColorScheme(const TmyString& path) {
  // Beside the old file, which a full disk or a cut write leaves as it was.
  TmyFileReplacement file(path);
  // Has to come before the writes, since the record goes out as it stands in memory and would
  // otherwise miss colours changed on the controls themselves.
  TakeDisplayColors();
  bool ok = WriteEntries(&file, kSchemePartA, kSchemePartACount) &&
            file.Write(&data.DisplayColors, sizeof data.DisplayColors) &&
            WriteEntries(&file, kSchemePartC, kSchemePartCCount);
  // One value for each row, after both parts, because the seven-value records do not include the
  // text shadow. A missing entry writes 0 to hold its place.
  for (int i = 0; ok && i < kSchemeEntryCount; ++i) {
    TmyStyleRef* entry = SchemeEntry(i);
    const int32_t shadow = entry ? entry->GetValue(kStyleTextShadow) : 0;
    ok = file.Write(&shadow, sizeof shadow);
  }
  // Commit is reached only when every write succeeded.
  return ok && file.Commit() ? 1 : 0;
}

// The result says whether the file could be opened, not whether it was complete: a short file
// still gives 1, and what it lacks keeps its present value.
int TK418window::LoadColorScheme(const TmyString& path) {
  int result = 0;
  HANDLE file = CreateFileA(path.GetText(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ReadEntries(file, kSchemePartA, kSchemePartACount);
    TK418DisplayColors record;
    // Read into a local first, so a partial read leaves data.DisplayColors untouched. The size of
    // the structure is part of the file format.
    if (ReadAll(file, &record, sizeof record)) {
      // Values the painters take as they are: nothing but finite numbers.
      const TK418DisplayColors defaults;
      // The lower limit in ApplyDisplayColors would not stop a NaN, because comparing it with 10
      // is false; it would go on into the meter's scale.
      if (!std::isfinite(record.SMeterCurve10)) record.SMeterCurve10 = defaults.SMeterCurve10;
      if (!std::isfinite(record.KnobMinShadow100)) record.KnobMinShadow100 = defaults.KnobMinShadow100;
      // Keeps a file's bytes in this area from being carried into the next save, which writes the
      // record whole.
      std::memset(record.Reserved, 0, sizeof record.Reserved);
      data.DisplayColors = record;
    }
    ReadEntries(file, kSchemePartC, kSchemePartCCount);
    for (int i = 0; i < kSchemeEntryCount; ++i) {
      int32_t shadow = 0;
      // Rows beyond the end of a short file keep the shadow they have.
      if (!ReadAll(file, &shadow, sizeof shadow)) break;
      if (TmyStyleRef* entry = SchemeEntry(i))
        entry->SetValue(kStyleTextShadow, Clamp(shadow, kMinTextShadow, kMaxTextShadow), false);
    }
    CloseHandle(file);
    result = 1;
  }
  ApplyDisplayColors();
  // The cast relies on this slot holding nothing but a TmyColorsDialog, as ShowColorsDialog fills
  // it. Rebuilding follows ApplyDisplayColors because that call still changes the list colours in
  // the style entries.
  if (auto* dialog = static_cast<TmyColorsDialog*>(ToolWindows[kToolColours])) dialog->Rebuild();
  RefreshScopeRanges();
  if (Panel) Panel->PostSetupScopes();
  RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  View.Skin = path.ExtractFileName();
  // "Dark.csc" has its last dot at 4 and becomes "Dark", the form the menu captions have; a name
  // without a dot is kept whole.
  const int dot = View.Skin.FindLastChar('.', ~0u);
  if (dot >= 0) View.Skin = View.Skin.SubString(0, static_cast<unsigned>(dot));
  CheckSkinEntry(View.Skin);
  // The band's edit always shows its own back colour as its face.
  if (TmyStyleRef* band = gCurrentStyles.Find("Band edit")) band->SetValue(kStyleFace, band->GetValue(kStyleBack), false);
  return result;
}

void TK418window::RefreshScopeRanges() { UpdateDDCBandMarkers(nullptr); }

// The counterpart of TakeDisplayColors: a colour that can be changed on its control needs a line
// in both, or the next save brings back the old one.
void TK418window::ApplyDisplayColors() {
  TK418DisplayColors& c = data.DisplayColors;
  if (TmyScope* ddc = FirstSchemeUserAs<TmyScope>("DDC scope")) {
    SetScopeColours(ddc, c.DDCScopeCursor, c.DDCScopeGrid, c.DDCScopeTrace, c.SolidGrid);
    ddc->SetMarkerColor(c.DDCScopeMarker);
    SetLabelColours(ddc, c.DDCLabels);
  }
  if (TmyScope* wide = FirstSchemeUserAs<TmyScope>("HF scope")) {
    SetScopeColours(wide, c.HFScopeCursor, c.HFScopeGrid, c.HFScopeTrace, c.SolidGrid);
    SetLabelColours(wide, c.HFLabels);
  }
  // Here every scope sharing the entry is set, not just the first user. Users that are not scopes
  // fail the cast and are skipped.
  if (TmyStyleRef* entry = gCurrentStyles.Find("IF scope")) {
    // The second trace's colour is derived, so it is never read back; the record keeps
    // IFBandMarker itself.
    const COLORREF second = BlendColors(c.IFScopeTrace, c.IFBandMarker, 130);
    for (int i = 0; entry->GetBlock() && i < entry->GetBlock()->GetUserCount(); ++i) {
      TmyScope* scope = dynamic_cast<TmyScope*>(entry->GetUser(i));
      if (!scope) continue;
      SetScopeColours(scope, c.IFScopeCursor, c.IFScopeGrid, c.IFScopeTrace, c.SolidGrid);
      scope->SetTraceColor(1, second);
    }
  }
  SetScopeColours(FirstSchemeUserAs<TmyScope>("Audio scope"), c.AudioScopeCursor, c.AudioScopeGrid, c.AudioScopeTrace,
                  c.SolidGrid);
  if (HFScope) {
    TmyScopeMarker* preselector = HFScope->GetMarker(1);
    preselector->colourLower = preselector->colourUpper = c.InactiveRXMarker;
    HFScope->Invalidate();
  }
  if (TmyScope3D* waterfall = FirstSchemeUserAs<TmyScope3D>("HF waterfall")) waterfall->SetTickColor(c.HFWaterfallAxes);
  if (TmyScope3D* waterfall = FirstSchemeUserAs<TmyScope3D>("DDC waterfall")) waterfall->SetTickColor(c.DDCWaterfallAxes);
  if (Tmy_Knob* knob = FirstSchemeUserAs<Tmy_Knob>("Knob")) {
    // The record holds hundredths: 35 gives a shading of 0.35.
    knob->SetShading(c.KnobMinShadow100 / 100.0f);
    knob->SetDimpleRingColor(0, c.KnobDimple);
  }
  if (Tmy_SMeter* meter = FirstSchemeUserAs<Tmy_SMeter>("S-Meter")) {
    // c is a reference, so the limit also corrects the stored record. A value of 5 becomes 10 and
    // gives a scale length of 1.0, while 25 gives 2.5.
    if (c.SMeterCurve10 < 10.0f) c.SMeterCurve10 = 10.0f;
    meter->SetScaleLength(c.SMeterCurve10 / 10.0f);
    meter->SetSquelchColor(c.SMeterSquelch);
    meter->SetAltColor(c.SMeterSquelchDefault);
  }
  if (TmyStyleRef* lists = gCurrentStyles.Find("String lists")) {
    // Values 9 to 11 lie beyond the seven of a style record, so a scheme file carries them only in
    // the display-colour record. TakeDisplayColors must use the same three indexes.
    lists->SetValue(9, static_cast<int>(c.ListSelected), false);
    lists->SetValue(10, static_cast<int>(c.ListHeading), false);
    lists->SetValue(11, static_cast<int>(c.ListIcons), false);
  }
}

// Brings the record up to date from the controls. Fields whose control is missing, and those with
// no line here such as InactiveRXMarker, keep their value.
void TK418window::TakeDisplayColors() {
  TK418DisplayColors& c = data.DisplayColors;
  TakeScopeColours(FirstSchemeUserAs<TmyScope>("Audio scope"), &c.AudioScopeCursor, &c.AudioScopeGrid, &c.AudioScopeTrace);
  if (TmyScope* ddc = FirstSchemeUserAs<TmyScope>("DDC scope")) {
    // Label 0 speaks for all of them, as SetLabelColours gives every label the same colour.
    c.DDCLabels = ddc->GetFrequencyLabel(0)->colour;
    TakeScopeColours(ddc, &c.DDCScopeCursor, &c.DDCScopeGrid, &c.DDCScopeTrace);
    c.DDCScopeMarker = ddc->GetMarkerColor();
  }
  TakeScopeColours(FirstSchemeUserAs<TmyScope>("IF scope"), &c.IFScopeCursor, &c.IFScopeGrid, &c.IFScopeTrace);
  if (TmyScope* wide = FirstSchemeUserAs<TmyScope>("HF scope")) {
    c.HFLabels = wide->GetFrequencyLabel(0)->colour;
    TakeScopeColours(wide, &c.HFScopeCursor, &c.HFScopeGrid, &c.HFScopeTrace);
  }
  if (TmyScope3D* waterfall = FirstSchemeUserAs<TmyScope3D>("HF waterfall")) c.HFWaterfallAxes = waterfall->GetTickColor();
  if (TmyScope3D* waterfall = FirstSchemeUserAs<TmyScope3D>("DDC waterfall")) c.DDCWaterfallAxes = waterfall->GetTickColor();
  if (Tmy_Knob* knob = FirstSchemeUserAs<Tmy_Knob>("Knob")) {
    // Scaled only when the control moved: a value scaled down and up again
    // need not come back to the same float.
    if (knob->GetBaseShading() != c.KnobMinShadow100 / 100.0f) c.KnobMinShadow100 = knob->GetBaseShading() * 100.0f;
    // CLR_INVALID is no colour, so the record's own value stays.
    if (knob->GetDimpleRingColor(0) != CLR_INVALID) c.KnobDimple = knob->GetDimpleRingColor(0);
  }
  if (Tmy_SMeter* meter = FirstSchemeUserAs<Tmy_SMeter>("S-Meter")) {
    if (meter->GetScaleLength() != c.SMeterCurve10 / 10.0f) c.SMeterCurve10 = meter->GetScaleLength() * 10.0f;
    c.SMeterSquelch = meter->GetSquelchColor();
    c.SMeterSquelchDefault = meter->GetAltColor();
  }
  if (TmyStyleRef* lists = gCurrentStyles.Find("String lists")) {
    c.ListHeading = static_cast<uint32_t>(lists->GetValue(10));
    c.ListSelected = static_cast<uint32_t>(lists->GetValue(9));
    c.ListIcons = static_cast<uint32_t>(lists->GetValue(11));
  }
  // One flag serves all the scopes, and the wide-band scope is the one it is read from.
  if (HFScope) c.SolidGrid = HFScope->GetSolidGrid();
}

// ---- The menu --------------------------------------------------------------------

void TK418window::ShowColorsDialog() {
  // The dialog is created only while its slot is empty, and works on pointers to the live record
  // and style collections. Later calls bring the same window forward.
  if (!ToolWindows[kToolColours])
    SetToolWindow(kToolColours, new TmyColorsDialog(this, &data.DisplayColors, &gCurrentStyles, &gDefaultStyles,
                                                    kSchemeEntryCount));
  TmyComponent* dialog = ToolWindows[kToolColours];
  dialog->SetVisible(true);
  SetActiveWindow(dialog->GetHandle());
  SetWindowPos(dialog->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

// Goes through all entries so that the earlier tick is cleared in the same pass. A name that
// matches no caption leaves the menu without a tick.
void TK418window::CheckSkinEntry(const TmyString& name) {
  HMENU menu = SubMenus[kSubMenuSkin].GetHandle();
  if (!menu) return;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char caption[MAX_PATH] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), caption, sizeof caption, MF_BYPOSITION);
    const bool same = name == TmyString(caption);
    CheckMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (same ? MF_CHECKED : MF_UNCHECKED));
  }
}

// Gives the caption of the first ticked entry, or an empty string when there is no menu or nothing
// is ticked.
TmyString TK418window::GetCheckedSkin() {
  HMENU menu = SubMenus[kSubMenuSkin].GetHandle();
  for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
    if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED)) continue;
    char caption[MAX_PATH] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), caption, sizeof caption, MF_BYPOSITION);
    return caption;
  }
  return "";
}

void TK418window::SelectSkin(const TmyMenuItem& item) {
  char caption[MAX_PATH] = {};
  GetMenuStringA(item.GetHandle(), item.GetId(), caption, sizeof caption, MF_BYCOMMAND);
  // The parts are joined without a separator, so DefsFolder must end with its own. The tick is
  // moved by LoadColorScheme.
  if (!LoadColorScheme(data.DefsFolder + caption + ".csc")) MessageBox(TableText(116), MB_OK);
}

namespace {
// Pairs of caption and pattern, each ended by a null, with an empty string closing the list. It
// stays a plain array because code that stops at the first null would lose the pattern.
const char kSchemeFilter[] = "Color schemes\0*.csc\0\0";
}  // namespace

void TK418window::SaveSchemeCommand() {
  const TmyString path = SaveFileDialog(handle, kSchemeFilter, "", "Save color scheme", "CSC", kFileSaveFlags);
  // An empty path, as when the dialog is cancelled, does nothing and shows no message.
  if (path.GetLength() && !SaveColorScheme(path)) MessageBox("Saving color scheme failed.", MB_OK);
}

void TK418window::LoadSchemeCommand() {
  const TmyString path = OpenFileDialog(handle, kSchemeFilter, "", "Load color scheme", "CSC", kFileOpenFlags);
  if (path.GetLength() && !LoadColorScheme(path)) MessageBox("Loading color scheme failed.", MB_OK);
}
