// HALVEX_GUI_TEST: the main window and the colour dialog are real windows.
// The "Color schemes" window on the scripted receiver: opened once and only
// hidden by its close box, every row's items, an edit recolouring the
// controls that share its entry, the platform colour dialog driven by
// messages (its live preview, Cancel and OK), the "Default" rows, the solid
// grid of the system menu and the rebuild after a scheme load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "k418colorschemes.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycolorsdialog.h"
#include "myintedit.h"
#include "mypanel.h"
#include "myscope.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mysmeter.h"
#include "mystyles.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

int Row(const char* name) {
  for (int i = 0; i < kSchemeEntryCount; ++i)
    if (std::strcmp(kSchemeEntryNames[i], name) == 0) return i;
  ADD_FAILURE() << name;
  return 0;
}
int Live(const char* name, int v) { return gCurrentStyles.Find(name)->GetValue(v); }

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// What the platform dialog's hook saw and does.
struct TPick {
  int red = 0, green = 0, blue = 0;
  int button = IDCANCEL;
  bool fields = false;    // 706 to 708 are edits
  int previewFace = -1;   // the entry's face while the dialog is up
  const char* entry = "Buttons";
} gPick;

bool IsEditField(HWND dialog, int id) {
  char kind[32] = {};
  HWND field = GetDlgItem(dialog, id);
  return field && GetClassNameA(field, kind, sizeof kind) && lstrcmpiA(kind, "Edit") == 0;
}

void DrivePlatformDialog(HWND dialog) {
  gPick.fields = IsEditField(dialog, 706) && IsEditField(dialog, 707) && IsEditField(dialog, 708);
  // As a user types into the three fields, one after the other.
  SetDlgItemInt(dialog, 706, UINT(gPick.red), FALSE);
  SetDlgItemInt(dialog, 707, UINT(gPick.green), FALSE);
  SetDlgItemInt(dialog, 708, UINT(gPick.blue), FALSE);
  gPick.previewFace = Live(gPick.entry, kStyleFace);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(gPick.button, BN_CLICKED), LPARAM(GetDlgItem(dialog, gPick.button)));
}

class ColorsDialogTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxcolours", false);
    StartWithoutChannels();
    window = new TK418window(device);
    window->ShowColorsDialog();
    dialog = static_cast<TmyColorsDialog*>(window->GetToolWindow(kToolColours));
    ASSERT_NE(dialog, nullptr);
  }
  void TearDown() override {
    delete window;
    gCurrentStyles.CopyFrom(&gDefaultStyles);
    SetColorDialogHook(nullptr);
    TK418WindowFixture::TearDown();
  }
  Tmy_IntEdit* Edit(const char* row, int code) {
    Tmy_IntEdit* edit = dialog->FindEdit(Row(row), code);
    EXPECT_NE(edit, nullptr) << row << " " << code;
    return edit;
  }

  TK418window* window = nullptr;
  TmyColorsDialog* dialog = nullptr;
};

}  // namespace

TEST_F(ColorsDialogTest, TheDialogOpensOnceAndItsCloseBoxOnlyHidesIt) {
  char caption[64] = {};
  GetWindowTextA(dialog->GetHandle(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Color schemes");
  EXPECT_TRUE(IsWindowVisible(dialog->GetHandle()));
  EXPECT_EQ(GetWindow(dialog->GetHandle(), GW_OWNER), window->GetHandle());
  ASSERT_EQ(dialog->GetRowCount(), 30);
  Edit("Edits", 1)->SetValue(0x123456);
  SendMessageA(dialog->GetHandle(), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_TRUE(IsWindow(dialog->GetHandle()));
  EXPECT_FALSE(IsWindowVisible(dialog->GetHandle()));
  window->ShowColorsDialog();
  EXPECT_EQ(window->GetToolWindow(kToolColours), dialog) << "the same window";
  EXPECT_TRUE(IsWindowVisible(dialog->GetHandle()));
  EXPECT_EQ(Edit("Edits", 1)->GetValue(), 0x123456) << "its rows as they were";
}

TEST_F(ColorsDialogTest, EachRowHoldsItsItemsWithTheirRanges) {
  struct Case {
    const char* row;
    int code;
    bool present;
    int64_t max;
  } cases[] = {
      {"Edits", 6, true, 13},         {"Edits", 5, true, 10},        {"Edits", 7, true, 255},
      {"Edits", 8, true, 127},        {"Panel", 6, false, 0},        {"Panel", 2, false, 0},
      {"Panel", 8, true, 127},        {"Knob", 3, false, 0},         {"Knob", 40, true, 100},
      {"Knob", 41, true, 0xFFFFFF},   {"Tab header", 2, false, 0},   {"Tab header", 3, false, 0},
      {"Icon buttons", 8, false, 0},  {"S-Meter", 30, true, 1000},   {"S-Meter", 32, true, 0xFFFFFF},
      {"HF scope", 14, true, 0xFFFFFF}, {"HF scope", 15, false, 0},  {"HF scope", 17, true, 0xFFFFFF},
      {"DDC scope", 16, true, 0xFFFFFF}, {"IF scope", 17, false, 0}, {"Audio scope", 14, true, 0xFFFFFF},
      {"HF waterfall", 20, true, 0xFFFFFF}, {"String lists", 50, true, 0xFFFFFF}, {"String lists", 6, false, 0},
  };
  for (const Case& c : cases) {
    Tmy_IntEdit* edit = dialog->FindEdit(Row(c.row), c.code);
    EXPECT_EQ(edit != nullptr, c.present) << c.row << " " << c.code;
    if (edit && c.present) {
      EXPECT_EQ(edit->GetMax(), c.max) << c.row << " " << c.code;
    }
  }
  EXPECT_EQ(Edit("Edits", 8)->GetMin(), -128);
  EXPECT_EQ(Edit("S-Meter", 30)->GetValue(), 40) << "the curve x 10";
  EXPECT_EQ(Edit("Knob", 40)->GetValue(), 80);
  EXPECT_EQ(Edit("HF scope", 10)->GetValue(), 0x643333) << "the scope's own grid";
  // Rows are stacked without overlapping, each with its "Default" button.
  for (int i = 1; i < dialog->GetRowCount(); ++i)
    EXPECT_GE(dialog->GetRow(i)->GetTop(), dialog->GetRow(i - 1)->GetBottom()) << i;
  EXPECT_LE(dialog->GetDefaultButton(Row("DDC scope"))->GetRight(), dialog->GetWidth());
}

TEST_F(ColorsDialogTest, AFaceEditRecoloursEveryControlSharingItsEntryAndItsButton) {
  Tmy_IntEdit* face = Edit("Edits", 1);
  face->SetValue(0xFF0000);
  EXPECT_EQ(Live("Edits", kStyleFace), 0xFF0000);
  EXPECT_EQ(window->GetSpectrumMinLevel()->GetFaceColor(), 0xFF0000);
  EXPECT_EQ(window->GetAttenEdit()->GetFaceColor(), 0xFF0000);
  EXPECT_EQ(dialog->FindColorButton(Row("Edits"), 1)->GetIndicatorColor(), 0xFF0000u);
  EXPECT_EQ(face->GetFaceColor(), 0x340707) << "the dialog itself keeps the default look";
  Edit("HF scope", 10)->SetValue(0x00FF00);
  EXPECT_EQ(window->GetHFScope()->GetGridColor(), 0x00FF00u);
  Edit("HF scope", 17)->SetValue(0x0000FF);
  EXPECT_EQ(window->GetHFScope()->GetFrequencyLabel(3)->colour, 0x0000FFu);
  EXPECT_EQ(window->GetHFWaterfall()->GetFrequencyLabel(3)->colour, 0x0000FFu);
  EXPECT_EQ(window->GetData()->DisplayColors.HFLabels, 0x0000FFu);
  Edit("HF scope", 14)->SetValue(0x112233);
  EXPECT_EQ(window->GetHFScope()->GetMarker(0)->colourLower, 0x112233u) << "the DDC band marker refreshed";
  Edit("S-Meter", 30)->SetValue(125);
  EXPECT_FLOAT_EQ(dynamic_cast<Tmy_SMeter*>(FirstSchemeUser("S-Meter"))->GetScaleLength(), 12.5f);
}

TEST_F(ColorsDialogTest, ThePlatformDialogPreviewsLiveAndCancelRestoresTheColour) {
  SetColorDialogHook(&DrivePlatformDialog);
  Tmy_Btn2* pick = dialog->FindColorButton(Row("Buttons"), 1);
  ASSERT_NE(pick, nullptr);
  gPick = TPick();
  gPick.red = 0x20, gPick.green = 0x80, gPick.blue = 0xF0;
  pick->PerformClick();
  EXPECT_TRUE(gPick.fields) << "red, green and blue are the fields 706, 707 and 708";
  EXPECT_EQ(gPick.previewFace, 0xF08020) << "the program recoloured while the dialog was up";
  EXPECT_EQ(Live("Buttons", kStyleFace), 0x701010) << "Cancel undid the preview";
  EXPECT_EQ(Edit("Buttons", 1)->GetValue(), 0x701010);
  EXPECT_EQ(pick->GetIndicatorColor(), 0x701010u);

  gPick.button = IDOK;
  gPick.red = 0x05, gPick.green = 0x06, gPick.blue = 0x07;
  pick->PerformClick();
  EXPECT_EQ(gPick.previewFace, 0x070605);
  EXPECT_EQ(Live("Buttons", kStyleFace), 0x070605) << "OK keeps the chosen colour";
  EXPECT_EQ(window->GetPowerButton()->GetFaceColor(), 0x070605);
  EXPECT_EQ(pick->GetIndicatorColor(), 0x070605u);
}

namespace {

// A scheme loaded from the main window while the platform dialog is up,
// then the dialog closed as the user chooses.
std::string gSchemePath;
TK418window* gSchemeWindow = nullptr;
void LoadSchemeWhilePicking(HWND picker) {
  gSchemeWindow->LoadColorScheme(gSchemePath.c_str());
  PostMessageA(picker, WM_COMMAND, MAKEWPARAM(gPick.button, BN_CLICKED), LPARAM(GetDlgItem(picker, gPick.button)));
}

}  // namespace

TEST_F(ColorsDialogTest, RowsBuiltByASchemeLoadWhileThePickerIsOpenAnswerAfterIt) {
  gSchemePath = documents + "\\picked.csc";
  gSchemeWindow = window;
  ASSERT_EQ(window->SaveColorScheme(gSchemePath.c_str()), 1);
  SetColorDialogHook(&LoadSchemeWhilePicking);
  for (int button : {IDCANCEL, IDOK}) {
    gPick = TPick();
    gPick.button = button;
    Tmy_Btn2* pick = dialog->FindColorButton(Row("Buttons"), 1);
    ASSERT_NE(pick, nullptr);
    pick->PerformClick();
    ASSERT_TRUE(IsWindowEnabled(dialog->GetHandle())) << "the picker gave the dialog back";
    for (int row = 0; row < kSchemeEntryCount; ++row)
      for (int code : {1, 2, 14, 30})
        if (Tmy_IntEdit* edit = dialog->FindEdit(row, code)) {
          EXPECT_TRUE(edit->IsEnabled()) << kSchemeEntryNames[row] << " " << code << " after " << button;
          EXPECT_TRUE(edit->GetParent()->IsEnabled()) << kSchemeEntryNames[row] << " after " << button;
        }
    // A row answers: its edit takes a colour typed as the user would.
    Tmy_IntEdit* face = Edit("Buttons", 1);
    ASSERT_TRUE(face->SetFocus());
    face->SetText("");
    for (char c : std::string("123456\r"))
      SendMessageA(GetFocus(), WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
    EXPECT_EQ(Live("Buttons", kStyleFace), 0x123456) << "after " << button;
  }
  DeleteFileA(gSchemePath.c_str());
}

TEST_F(ColorsDialogTest, DefaultRowsTakeTheEntryAndTheRecordsDefaults) {
  TK418DisplayColors& record = window->GetData()->DisplayColors;
  auto* meter = dynamic_cast<Tmy_SMeter*>(FirstSchemeUser("S-Meter"));
  ASSERT_NE(meter, nullptr);
  Edit("S-Meter", 30)->SetValue(300);
  Edit("S-Meter", 31)->SetValue(0x00FF00);
  Edit("S-Meter", 6)->SetValue(9);
  dialog->GetDefaultButton(Row("S-Meter"))->PerformClick();
  Pump();
  EXPECT_FLOAT_EQ(meter->GetScaleLength(), 4.0f);
  EXPECT_EQ(meter->GetSquelchColor(), 0x0000CCu);
  EXPECT_EQ(meter->GetAltColor(), 0xFF0000u);
  EXPECT_EQ(Live("S-Meter", kStyleBorderStyle), 1);
  EXPECT_EQ(Edit("S-Meter", 30)->GetValue(), 40) << "the row rebuilt";

  TmyScopeZoomed* wide = window->GetHFScope();
  Edit("HF scope", 1)->SetValue(0x010203);
  Edit("HF scope", 10)->SetValue(0x0A0A0A);
  Edit("HF scope", 11)->SetValue(0x0B0B0B);
  Edit("HF scope", 12)->SetValue(0x0C0C0C);
  Edit("HF scope", 14)->SetValue(0x0D0D0D);
  dialog->GetDefaultButton(Row("HF scope"))->PerformClick();
  Pump();
  EXPECT_EQ(Live("HF scope", kStyleFace), 0x701010);
  EXPECT_EQ(wide->GetGridColor(), 0x643333u);
  EXPECT_EQ(wide->GetTraceColor(0), 0xA4F2F4u);
  EXPECT_EQ(wide->GetReadoutColor(), 0x3E3EF0u);
  EXPECT_EQ(record.DDCBandMarker, 0x928282u);
  EXPECT_EQ(wide->GetMarker(0)->colourLower, 0x928282u);

  Edit("String lists", 51)->SetValue(0x111111);
  dialog->GetDefaultButton(Row("String lists"))->PerformClick();
  Pump();
  EXPECT_EQ(Live("String lists", 9), 0xAA6666) << "the record's defaults, not the entry's";
  EXPECT_EQ(Live("String lists", 10), 0xFFFFFF);
  EXPECT_EQ(Live("String lists", 11), 0xFFAAAA);
  EXPECT_EQ(Edit("String lists", 51)->GetValue(), 0xAA6666);
}

TEST_F(ColorsDialogTest, SolidGridTogglesEveryScopeAndIsSavedWithTheScheme) {
  TK418Panel* panel = window->GetPanel();
  ASSERT_NE(panel, nullptr);
  const HMENU system = GetSystemMenu(dialog->GetHandle(), FALSE);
  auto checked = [&] { return (GetMenuState(system, TmyColorsDialog::kSolidGridCommand, MF_BYCOMMAND) & MF_CHECKED) != 0; };
  EXPECT_FALSE(checked());
  SendMessageA(dialog->GetHandle(), WM_SYSCOMMAND, TmyColorsDialog::kSolidGridCommand, 0);
  EXPECT_TRUE(checked());
  EXPECT_EQ(window->GetHFScope()->GetSolidGrid(), 1);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(panel->GetSpectrumScope(s)->GetSolidGrid(), 1) << s;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "hxcolours-solid.csc";
  ASSERT_EQ(window->SaveColorScheme(path.c_str()), 1);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  int32_t solid = 0;
  DWORD got = 0;
  SetFilePointer(file, 448 + 136, nullptr, FILE_BEGIN);
  ReadFile(file, &solid, 4, &got, nullptr);
  CloseHandle(file);
  EXPECT_EQ(solid, 1);
  SendMessageA(dialog->GetHandle(), WM_SYSCOMMAND, TmyColorsDialog::kSolidGridCommand, 0);
  EXPECT_FALSE(checked());
  EXPECT_EQ(panel->GetSpectrumScope(2)->GetSolidGrid(), 0);

  // A scheme load rebuilds the rows from what it loaded.
  gCurrentStyles.Find("Edits")->SetValue(kStyleFace, 0x00AB00, false);
  window->LoadColorScheme(path.c_str());
  EXPECT_EQ(Edit("Edits", 1)->GetValue(), 0x340707);
  EXPECT_TRUE(checked()) << "the file's solid grid";
  DeleteFileA(path.c_str());
}
