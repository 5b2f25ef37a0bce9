// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// Colour schemes on the scripted receiver: ".csc" files saved and loaded
// byte for byte (the record refreshed from the controls, short files, the
// clamps on shared files, the S-meter's curve floor), the shipped default
// scheme, the "Select skin" entries and the Service menu's commands through
// the file-dialog and message-box hooks, and the scheme at settings load,
// save and factory defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "k418colorschemes.h"
#include "mainUnit.h"
#include "mainmenu.h"
#include "mybutton.h"
#include "myfile.h"
#include "myintedit.h"
#include "myknob.h"
#include "myscope.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mysmeter.h"
#include "mystyles.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Binary mode keeps the bytes as stored, with no line-end translation. A file that cannot be
// opened gives an empty vector and no error, so callers compare sizes or contents to notice it.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncation matters because tests reuse one path: the 48-byte file of the short-file test
// replaces one of 1984 bytes, and leftover bytes would make it a longer scheme.
void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies instead of casting, since an offset in a byte vector promises no alignment. There is no
// bounds check: at + 4 must not pass the end, so tests assert the size before they walk a file.
int32_t Word(const Bytes& b, size_t at) {
  int32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
// Overwrites four bytes in place and never grows the vector, so the offset must lie inside an
// existing scheme.
void PutWord(Bytes& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
void PutFloat(Bytes& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }
float FloatAt(const Bytes& b, size_t at) {
  float v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// Part A starts at 0 with 28 bytes per entry, so its 448 bytes have room for 16 entries. Part B is
// the display colour record with reserved bytes behind it, part C holds 392 bytes of further
// 28-byte entries (room for 14), and part D has one text shadow word per entry up to the file's
// end at 2104.
constexpr size_t kPartB = 448, kPartC = 1592, kPartD = 1984;

// Offset of value v of a named entry in a scheme file.
size_t EntryOffset(const char* name, int v) {
  // Seven values of 4 bytes make one entry: value 5 of the second part A entry sits at 28 + 20 =
  // 48, and value 0 of the second part C entry at 1592 + 28 = 1620. v must stay within 0 to 6, or
  // the offset runs into the next entry.
  for (int i = 0; i < kSchemePartACount; ++i)
    if (std::strcmp(kSchemePartA[i], name) == 0) return size_t(i) * 28 + size_t(v) * 4;
  for (int i = 0; i < kSchemePartCCount; ++i)
    if (std::strcmp(kSchemePartC[i], name) == 0) return kPartC + size_t(i) * 28 + size_t(v) * 4;
  // An unknown name fails the test but does not stop it; the 0 returned is a valid offset, so the
  // caller goes on without reading out of bounds.
  ADD_FAILURE() << name;
  return 0;
}
// Text shadows are indexed by the list of all entries, not by the position within part A or C, so
// an entry's shadow offset cannot be derived from its EntryOffset.
size_t ShadowOffset(const char* name) {
  for (int i = 0; i < kSchemeEntryCount; ++i)
    if (std::strcmp(kSchemeEntryNames[i], name) == 0) return kPartD + size_t(i) * 4;
  ADD_FAILURE() << name;
  return 0;
}

// Reads the process-wide entry, not a control. The name has to be an existing one, because the
// result of Find is used directly.
int Live(const char* name, int v) { return gCurrentStyles.Find(name)->GetValue(v); }

// The path the next file dialog answers with; empty plays the user's cancel. The strings and flags
// below keep what the last dialog was opened with.
std::string gChosen;
std::string gTitle, gExtension, gFilter;
DWORD gFlags = 0;
BOOL AnswerFileDialog(OPENFILENAMEA* record, bool) {
  gTitle = record->lpstrTitle ? record->lpstrTitle : "";
  gExtension = record->lpstrDefExt ? record->lpstrDefExt : "";
  // The filter has zero bytes inside, so a plain assignment would stop after "Color schemes". 22
  // is 13 letters, a zero, the 5 characters of "*.csc", two zeros and the literal's own
  // terminator.
  gFilter.assign(record->lpstrFilter, 22);
  gFlags = record->Flags;
  if (gChosen.empty()) return FALSE;
  // The answer goes into the caller's own buffer, as the system dialog would do it, and must fit
  // there.
  std::strcpy(record->lpstrFile, gChosen.c_str());
  return TRUE;
}

std::vector<std::string> gBoxes;
// Answers at once without showing a box, so a failing command cannot block the test run; the
// collected texts tell how often and why the program complained.
int RecordBox(HWND, const char* text, const char*, UINT) {
  gBoxes.push_back(text);
  return IDOK;
}

// Number of writes that still go through whole. It has to be set again before each save, because
// every write counts it down.
int gWritesLeft = 0;
BOOL ShortWrite(HANDLE file, const void* data, DWORD bytes, DWORD* written) {
  if (gWritesLeft-- > 0) return WriteFile(file, data, bytes, written, nullptr);
  // Half the bytes are written while the call itself still succeeds, so only a caller comparing
  // the written count with the requested one notices. The counter keeps falling below zero, so all
  // later writes are short too.
  return WriteFile(file, data, bytes / 2, written, nullptr);
}

// Gives each test a program folder of its own inside the documents folder and replaces dialogs and
// boxes with the hooks above. The window is not created in SetUp: a test calls Open itself, after
// placing the files in Defs that the start should find.
class SchemeTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxscheme", false);
    // Prepare has to run first, as the program folder is built below the documents folder.
    program = documents + "\\program";
    CreateDirectoryA(program.c_str(), nullptr);
    CreateDirectoryA((program + "\\Defs").c_str(), nullptr);
    SetProgramFolder(program.c_str());
    SetMessageBoxHook(&RecordBox);
    SetFileDialogHook(&AnswerFileDialog);
    gBoxes.clear();
    gChosen.clear();
  }
  void TearDown() override {
    // The window is destroyed while the hooks are still installed, so a box or dialog it might
    // raise on the way out would not reach the screen. Tests that never opened one delete a null
    // pointer, which does nothing.
    delete window;
    window = nullptr;
    // The live entries are process-wide: every test starts from the defaults.
    gCurrentStyles.CopyFrom(&gDefaultStyles);
    SetFileWriteSeam(nullptr);
    SetFileDialogHook(nullptr);
    SetMessageBoxHook(nullptr);
    // RemoveDirectory takes only empty folders, so the files go first, then Defs, then its parent.
    // Deleting a listed file that was never written just fails.
    for (const std::string& f : files) DeleteFileA(f.c_str());
    RemoveDirectoryA((program + "\\Defs").c_str());
    RemoveDirectoryA(program.c_str());
    TK418WindowFixture::TearDown();
  }
  void Open() {
    StartWithoutChannels();
    window = new TK418window(device);
  }
  // Only names the file and books it for deletion in TearDown; nothing is created here.
  std::string File(const std::string& name) {
    files.push_back(documents + "\\" + name);
    return files.back();
  }
  std::string Defs(const std::string& name) {
    files.push_back(program + "\\Defs\\" + name);
    return files.back();
  }
  Bytes Saved(const std::string& name) {
    const std::string path = File(name);
    // A failed save is reported but the test goes on, and the bytes returned are then whatever the
    // path holds, possibly none.
    EXPECT_EQ(window->SaveColorScheme(path.c_str()), 1);
    return ReadFileBytes(path);
  }
  // Looks beside the running test executable, not in the program folder that SetUp made, so it
  // finds the shipped file whatever a test has put into Defs.
  std::string ShippedScheme() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    return folder.substr(0, folder.find_last_of('\\')) + "\\Defs\\Blue-Default.csc";
  }
  // A scheme of our own: every kind of value moved off its default.
  Bytes SecondScheme() {
    Bytes b = ReadFileBytes(ShippedScheme());
    EXPECT_EQ(b.size(), kSchemeFileSize);
    PutWord(b, EntryOffset("Edits", 0), 0x204060);
    PutWord(b, EntryOffset("Buttons", 1), 0x30A0D0);
    PutWord(b, EntryOffset("Band edit", 1), 0x113355);
    PutWord(b, EntryOffset("Band edit", 0), 0x113355);  // what every load makes of it
    PutWord(b, EntryOffset("Panel", 0), 0x402010);
    PutWord(b, EntryOffset("Tab buttons", 5), 3);
    PutWord(b, kPartB + 0, 0x00C000);    // wide-band grid
    PutWord(b, kPartB + 16, 0x0080FF);   // DDC trace
    PutWord(b, kPartB + 28, 0x102030);   // IF trace
    PutWord(b, kPartB + 96, 0x5060F0);   // "IF Band"
    PutWord(b, kPartB + 52, 0x00FFFF);   // DDC waterfall axes
    // The file keeps this curve times ten and the knob's shading times a hundred, both as floats:
    // 55 reaches the S-meter as 5.5 and 30 reaches the knob as 0.3.
    PutFloat(b, kPartB + 56, 55.0f);     // curve 5.5
    PutFloat(b, kPartB + 60, 30.0f);     // knob 0.3
    PutWord(b, kPartB + 68, 0x00AA00);   // dimple
    PutWord(b, kPartB + 112, 0x22EE22);  // DDC labels
    PutWord(b, kPartB + 128, 0x123456);  // "String lists" heading
    PutWord(b, kPartB + 136, 1);         // solid grid
    PutWord(b, ShadowOffset("Buttons"), -3);
    return b;
  }

  TK418window* window = nullptr;
  std::string program;
  std::vector<std::string> files;
};

}  // namespace

TEST_F(SchemeTest, AFreshProgramSavesTheShippedDefaultsAndTheRecordComesFromTheControls) {
  Open();
  const Bytes first = Saved("fresh.csc");
  ASSERT_EQ(first.size(), 2104u);
  EXPECT_EQ(first, ReadFileBytes(ShippedScheme())) << "Defs ships exactly what a fresh program saves";
  const TK418DisplayColors defaults;
  EXPECT_EQ(std::memcmp(&first[kPartB], &defaults, sizeof defaults), 0) << "part B: the record as loaded";
  for (size_t i = kPartB + 140; i < kPartC; ++i) ASSERT_EQ(first[i], 0) << "reserved byte " << i;
  EXPECT_EQ(Word(first, EntryOffset("Band edit", 0)), 0x701010) << "its face is its back";
  EXPECT_EQ(Word(first, ShadowOffset("Edits")), 127);
  EXPECT_EQ(Word(first, ShadowOffset("Icon buttons")), 0);

  // Colours changed on the controls themselves reach the next file.
  auto* wide = dynamic_cast<TmyScope*>(FirstSchemeUser("HF scope"));
  auto* meter = dynamic_cast<Tmy_SMeter*>(FirstSchemeUser("S-Meter"));
  ASSERT_TRUE(wide && meter);
  wide->SetGridColor(0x0A0B0C);
  wide->SetSolidGrid(1);
  // Stored times ten, so the 2.5 set here is expected as 25 in the file.
  meter->SetScaleLength(2.5f);
  // Value 10 lies past the seven values an entry has in parts A and C; it travels in part B, at
  // offset 128.
  gCurrentStyles.Find("String lists")->SetValue(10, 0x445566, false);
  const Bytes second = Saved("changed.csc");
  EXPECT_EQ(Word(second, kPartB + 0), 0x0A0B0C);
  EXPECT_EQ(Word(second, kPartB + 136), 1);
  EXPECT_EQ(FloatAt(second, kPartB + 56), 25.0f);
  EXPECT_EQ(Word(second, kPartB + 128), 0x445566);
}

TEST_F(SchemeTest, ASecondSchemeReachesEveryControlAndSavesBackToTheSameBytes) {
  Open();
  const std::string path = File("Second.csc");
  const Bytes mine = SecondScheme();
  WriteFileBytes(path, mine);
  ASSERT_EQ(window->LoadColorScheme(path.c_str()), 1);
  EXPECT_STREQ(window->GetSchemeName().GetText(), "Second");
  EXPECT_EQ(Live("Edits", kStyleFace), 0x204060);
  EXPECT_EQ(Live("Buttons", kStyleTextShadow), -3);
  // A load replaces only the values a file carries, so this one must survive it unchanged.
  EXPECT_EQ(Live("Edits", kStyleExtra), static_cast<int>(0xFF000000)) << "values past the record stay";
  EXPECT_EQ(window->GetSpectrumMinLevel()->GetFaceColor(), 0x204060) << "a control sharing the entry";
  EXPECT_EQ(window->GetPowerButton()->GetBackColor(), 0x30A0D0);
  EXPECT_EQ(window->GetHFScope()->GetGridColor(), 0x00C000u);
  EXPECT_EQ(window->GetHFScope()->GetSolidGrid(), 1);
  auto* ddc = dynamic_cast<TmyScope*>(FirstSchemeUser("DDC scope"));
  ASSERT_NE(ddc, nullptr);
  EXPECT_EQ(ddc->GetTraceColor(0), 0x0080FFu);
  // Labels count from 0, so 15 is the last; finding the colour there shows that the load did not
  // stop at the first.
  EXPECT_EQ(ddc->GetFrequencyLabel(15)->colour, 0x22EE22u) << "all sixteen labels";
  EXPECT_EQ(dynamic_cast<TmyScope3D*>(FirstSchemeUser("DDC waterfall"))->GetTickColor(), 0x00FFFFu);
  EXPECT_FLOAT_EQ(dynamic_cast<Tmy_SMeter*>(FirstSchemeUser("S-Meter"))->GetScaleLength(), 5.5f);
  auto* knob = dynamic_cast<Tmy_Knob*>(FirstSchemeUser("Knob"));
  ASSERT_NE(knob, nullptr);
  EXPECT_FLOAT_EQ(knob->GetBaseShading(), 0.3f);
  EXPECT_EQ(knob->GetDimpleRingColor(0), 0x00AA00u);
  EXPECT_EQ(Live("String lists", 10), 0x123456);
  const Bytes again = Saved("again.csc");
  ASSERT_EQ(again.size(), mine.size());
  // Comparing word by word names the offset that differs. The size was asserted just before
  // because Word does not check its bounds, and 2104 divides evenly by 4.
  for (size_t i = 0; i < mine.size(); i += 4)
    EXPECT_EQ(Word(again, i), Word(mine, i)) << "save, load, save: offset " << i;
}

TEST_F(SchemeTest, EveryIFScopeTakesTheTraceAndASecondTraceBlendedWithTheBandColour) {
  Open();
  auto* extra = new TmyScopeZoomed(window->GetMainPanel(), 0, 0, 60, 40, 2);
  // Sharing the entry makes this scope a second user of "IF scope", which is how the load is to
  // find it beside the window's own.
  extra->SetStyle(gCurrentStyles.Find("IF scope"));
  const std::string path = File("blend.csc");
  WriteFileBytes(path, SecondScheme());
  ASSERT_EQ(window->LoadColorScheme(path.c_str()), 1);
  auto* first = dynamic_cast<TmyScope*>(FirstSchemeUser("IF scope"));
  ASSERT_TRUE(first && first != extra);
  EXPECT_EQ(first->GetTraceColor(0), 0x102030u);
  EXPECT_EQ(extra->GetTraceColor(0), 0x102030u);
  // Red 0x30 + (0xF0 - 0x30) * 130 / 256 = 0x91, green 0x20 + 0x40 * 130 / 256
  // = 0x40, blue 0x10 + 0x40 * 130 / 256 = 0x30.
  EXPECT_EQ(extra->GetTraceColor(1), 0x304091u);
  // Deleted here, while the panel it was created on still exists; TearDown destroys the window
  // afterwards.
  delete extra;
}

TEST_F(SchemeTest, ShortFilesLoadWhatTheyHoldAndLeaveTheRest) {
  Open();
  const Bytes mine = SecondScheme();
  const std::string path = File("short.csc");
  // Up to part D: everything but the text shadows, and the result is 1.
  WriteFileBytes(path, Bytes(mine.begin(), mine.begin() + kPartD));
  ASSERT_EQ(window->LoadColorScheme(path.c_str()), 1);
  EXPECT_EQ(Live("Edits", kStyleFace), 0x204060);
  EXPECT_EQ(window->GetHFScope()->GetGridColor(), 0x00C000u);
  EXPECT_EQ(Live("Buttons", kStyleTextShadow), 127) << "text shadows unchanged";
  // Back to the defaults, so that what the next, shorter file does not carry can be told from what
  // the previous load left behind.
  gCurrentStyles.CopyFrom(&gDefaultStyles);

  // Cut inside the second record: the first entry only; no record, no part C.
  window->GetData()->DisplayColors = TK418DisplayColors();
  // 48 bytes hold the first entry whole and five of the second's seven values. The five complete
  // words are not applied, because an entry is taken whole or not at all.
  WriteFileBytes(path, Bytes(mine.begin(), mine.begin() + 28 + 20));
  ASSERT_EQ(window->LoadColorScheme(path.c_str()), 1);
  EXPECT_EQ(Live("Edits", kStyleFace), 0x204060);
  EXPECT_EQ(Live("Buttons", kStyleBack), 0xFFAAAA) << "a record cut short leaves its entry";
  EXPECT_EQ(window->GetData()->DisplayColors.HFScopeGrid, 0x643333u) << "and part B its record";
  EXPECT_EQ(Live("Panel", kStyleFace), 0x340707);

  // A file that is not there: 0, colours applied again, name kept all the same.
  EXPECT_EQ(window->LoadColorScheme((documents + "\\none\\Gone.csc").c_str()), 0);
  EXPECT_STREQ(window->GetSchemeName().GetText(), "Gone");
}

TEST_F(SchemeTest, OutsideValuesAreClampedToTheDialogsRanges) {
  Open();
  struct Case {
    const char* entry;
    int value;
    int32_t stored;
    int loaded;
  } cases[] = {
      {"Edits", kStyleBorderStyle, 300, 13},   // 300 & 0xFF = 44, past 13
      {"Buttons", kStyleBorderStyle, -1, 13},  // 0xFF
      {"Panel", kStyleBorderStyle, 0x107, 7},  // the low byte only
      {"Knob", kStyleBorderSize, 99, 10},
      {"Tab header", kStyleBorderSize, -5, 0},
      {"Mode buttons", kStyleShadow, 0x1FF, 0xFF},
      {"Tab buttons", kStyleShadow, -1, 0xFF},
  };
  Bytes b = ReadFileBytes(ShippedScheme());
  for (const Case& c : cases) PutWord(b, EntryOffset(c.entry, c.value), c.stored);
  // Text shadows range from -128 to 127. The third case stores the lower limit itself, which has
  // to come through unchanged.
  PutWord(b, ShadowOffset("Edits"), 1000);
  PutWord(b, ShadowOffset("Panel"), -1000);
  PutWord(b, ShadowOffset("Buttons"), -128);
  // Every ordered comparison with NaN is false, so a plain range check can let it through; it
  // needs its own case and ends as 40, a curve of 4.0. Infinity does compare, and stops at the
  // knob's upper limit of 80, a shading of 0.8.
  PutFloat(b, kPartB + 56, std::numeric_limits<float>::quiet_NaN());
  PutFloat(b, kPartB + 60, std::numeric_limits<float>::infinity());
  PutWord(b, EntryOffset("Edits", kStyleFace), static_cast<int32_t>(0x7F123456));  // colours stay as stored
  const std::string path = File("wild.csc");
  WriteFileBytes(path, b);
  ASSERT_EQ(window->LoadColorScheme(path.c_str()), 1);
  for (const Case& c : cases) EXPECT_EQ(Live(c.entry, c.value), c.loaded) << c.entry << " " << c.stored;
  EXPECT_EQ(Live("Edits", kStyleTextShadow), 127);
  EXPECT_EQ(Live("Panel", kStyleTextShadow), -128);
  EXPECT_EQ(Live("Buttons", kStyleTextShadow), -128);
  EXPECT_EQ(Live("Edits", kStyleFace), 0x7F123456);
  const TK418DisplayColors& record = window->GetData()->DisplayColors;
  EXPECT_EQ(record.SMeterCurve10, 40.0f) << "a curve that is no number takes the default";
  EXPECT_EQ(record.KnobMinShadow100, 80.0f);
  EXPECT_FLOAT_EQ(dynamic_cast<Tmy_SMeter*>(FirstSchemeUser("S-Meter"))->GetScaleLength(), 4.0f);
  EXPECT_FLOAT_EQ(dynamic_cast<Tmy_Knob*>(FirstSchemeUser("Knob"))->GetBaseShading(), 0.8f);
}

TEST_F(SchemeTest, ACurveBelowOneIsRaisedAndTheBandEditShowsItsBackAfterEveryLoad) {
  Open();
  Bytes b = ReadFileBytes(ShippedScheme());
  // A stored 5 means a curve of 0.5, below the floor of 1. The record is raised along with the
  // meter, so the next save writes 10 and not the 5 that was read.
  PutFloat(b, kPartB + 56, 5.0f);
  PutWord(b, EntryOffset("Band edit", 0), 0x0000FF);
  PutWord(b, EntryOffset("Band edit", 1), 0x00FF00);
  const std::string path = File("curve.csc");
  WriteFileBytes(path, b);
  ASSERT_EQ(window->LoadColorScheme(path.c_str()), 1);
  EXPECT_FLOAT_EQ(dynamic_cast<Tmy_SMeter*>(FirstSchemeUser("S-Meter"))->GetScaleLength(), 1.0f);
  EXPECT_EQ(window->GetData()->DisplayColors.SMeterCurve10, 10.0f);
  EXPECT_EQ(FloatAt(Saved("stored.csc"), kPartB + 56), 10.0f);
  EXPECT_EQ(Live("Band edit", kStyleFace), 0x00FF00);
  // Changes the face behind the load's back; the empty path below opens nothing, so only the step
  // that copies back to face can restore it.
  gCurrentStyles.Find("Band edit")->SetValue(kStyleFace, 0x123456, false);
  window->LoadColorScheme("");
  EXPECT_EQ(Live("Band edit", kStyleFace), 0x00FF00) << "also when no file opens";
}

TEST_F(SchemeTest, SavingReportsAFileThatCannotBeCreatedOrAWriteThatFallsShort) {
  Open();
  EXPECT_EQ(window->SaveColorScheme((documents + "\\none\\x.csc").c_str()), 0);
  const std::string path = File("full.csc");
  const std::string fresh = File("fresh.csc");
  ASSERT_EQ(window->SaveColorScheme(path.c_str()), 1);
  const Bytes old = ReadFileBytes(path);
  // Makes the new scheme differ from the saved one; without this, an overwritten file would look
  // the same as one left alone.
  gCurrentStyles.Find("Buttons")->SetValue(kStyleFace, 0x123456, false);
  // The write that falls short is the first, the 18th and the 61st, so the failure lands at
  // different depths of the file.
  for (int left : {0, 17, 60}) {
    gWritesLeft = left;
    SetFileWriteSeam(&ShortWrite);
    EXPECT_EQ(window->SaveColorScheme(path.c_str()), 0) << "a full disk after " << left << " writes";
    EXPECT_EQ(ReadFileBytes(path), old) << "the old scheme stays whole after " << left << " writes";
    // Refilled because the save above used the count up. This second target does not exist
    // beforehand, so the failed save must leave no file at all.
    gWritesLeft = left;
    EXPECT_EQ(window->SaveColorScheme(fresh.c_str()), 0) << left;
    EXPECT_EQ(GetFileAttributesA(fresh.c_str()), INVALID_FILE_ATTRIBUTES) << "no cut new scheme after " << left;
  }
  // Through the Service menu's command: its dialog and its message.
  gChosen = path;
  // The short-write seam is still installed from the loop, so the command's save fails at its
  // fourth write and raises the box.
  gWritesLeft = 3;
  window->SaveSchemeCommand();
  EXPECT_EQ(gTitle, "Save color scheme");
  EXPECT_EQ(gExtension, "CSC");
  EXPECT_EQ(gFilter, std::string("Color schemes\0*.csc\0\0", 22));
  EXPECT_EQ(gFlags, 0x800Cu);
  ASSERT_EQ(gBoxes, std::vector<std::string>{"Saving color scheme failed."});
  SetFileWriteSeam(nullptr);
  window->SaveSchemeCommand();
  EXPECT_EQ(ReadFileBytes(path).size(), 2104u);
  EXPECT_EQ(gBoxes.size(), 1u);
  // A read-only scheme is refused and kept, with its flag, as Windows does.
  const Bytes saved = ReadFileBytes(path);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // A new colour again, so that identical bytes afterwards prove that nothing was written.
  gCurrentStyles.Find("Buttons")->SetValue(kStyleFace, 0x654321, false);
  window->SaveSchemeCommand();
  EXPECT_EQ(gBoxes, (std::vector<std::string>{"Saving color scheme failed.", "Saving color scheme failed."}));
  EXPECT_EQ(ReadFileBytes(path), saved);
  EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // DeleteFile refuses a read-only file, so the flag has to go before TearDown cleans up.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  gChosen.clear();
  window->SaveSchemeCommand();  // cancelled: nothing
  EXPECT_EQ(gBoxes.size(), 2u);
}

TEST_F(SchemeTest, TheServiceMenuLoadsAnyFileAndTheSkinEntriesLoadFromDefs) {
  // Both schemes are in Defs before Open, since the skin menu is expected to list them as soon as
  // the window exists. Blue-Default takes position 0 and Second position 1.
  const std::string mine = Defs("Second.csc");
  WriteFileBytes(mine, SecondScheme());
  const Bytes shipped = ReadFileBytes(ShippedScheme());
  WriteFileBytes(Defs("Blue-Default.csc"), shipped);
  Open();
  const HMENU skins = window->GetKeptMenu(kSubMenuSkin).GetHandle();
  ASSERT_EQ(GetMenuItemCount(skins), 2);
  auto checked = [&](int position) { return (GetMenuState(skins, UINT(position), MF_BYPOSITION) & MF_CHECKED) != 0; };
  EXPECT_TRUE(checked(0)) << "the settings load took Blue-Default";
  EXPECT_FALSE(checked(1));

  // SendMessage returns only after the command has run, so the check marks and colours can be
  // tested right away.
  SendMessageA(window->GetHandle(), WM_COMMAND, GetMenuItemID(skins, 1), 0);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_FALSE(checked(0));
  EXPECT_TRUE(checked(1));
  EXPECT_EQ(Live("Edits", kStyleFace), 0x204060);
  EXPECT_STREQ(window->GetCheckedSkin().GetText(), "Second");

  // The same name from another folder checks its entry too.
  const std::string elsewhere = File("Blue-Default.csc");
  WriteFileBytes(elsewhere, shipped);
  gChosen = elsewhere;
  window->LoadSchemeCommand();
  EXPECT_EQ(gTitle, "Load color scheme");
  EXPECT_EQ(gFlags, 0x100Cu);
  EXPECT_TRUE(checked(0));
  EXPECT_FALSE(checked(1));
  EXPECT_EQ(Live("Edits", kStyleFace), 0x340707);

  // A name that matches no entry leaves none checked.
  const std::string other = File("Other.csc");
  WriteFileBytes(other, shipped);
  gChosen = other;
  window->LoadSchemeCommand();
  EXPECT_FALSE(checked(0));
  EXPECT_FALSE(checked(1));

  // Files that went away meanwhile.
  DeleteFileA(mine.c_str());
  SendMessageA(window->GetHandle(), WM_COMMAND, GetMenuItemID(skins, 1), 0);
  gChosen = documents + "\\none\\x.csc";
  window->LoadSchemeCommand();
  EXPECT_EQ(gBoxes, (std::vector<std::string>{"Loading color scheme failed.", "Loading color scheme failed."}));
}

TEST_F(SchemeTest, SettingsKeepTheCheckedSkinAndFactoryDefaultsResetEveryEntry) {
  WriteFileBytes(Defs("Second.csc"), SecondScheme());
  WriteFileBytes(Defs("Blue-Default.csc"), ReadFileBytes(ShippedScheme()));
  Open();
  const HMENU skins = window->GetKeptMenu(kSubMenuSkin).GetHandle();
  SendMessageA(window->GetHandle(), WM_COMMAND, GetMenuItemID(skins, 1), 0);
  // Destroying the window is what stores the settings, so the registry is read only after this.
  delete window;
  window = nullptr;
  // The entries outlive the window. Without this reset the second window would show the skin's
  // colours even if it had loaded nothing.
  gCurrentStyles.CopyFrom(&gDefaultStyles);
  HKEY stored;
  char skin[64] = {};
  DWORD size = sizeof skin;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &stored), 0);
  // The buffer starts zeroed and the result is not checked: a missing value leaves an empty
  // string, which the comparison with "Second" then reports.
  RegQueryValueExA(stored, "Skin", nullptr, nullptr, reinterpret_cast<BYTE*>(skin), &size);
  RegCloseKey(stored);
  EXPECT_STREQ(skin, "Second");

  window = new TK418window(device);
  EXPECT_EQ(Live("Edits", kStyleFace), 0x204060) << "the start loads the stored skin";
  EXPECT_EQ(window->GetHFScope()->GetSolidGrid(), 1);
  // SecondScheme leaves this entry at its default, so the change has to be made by hand to give
  // the factory defaults something to undo here.
  gCurrentStyles.Find("Inner border")->SetValue(kStyleFace, 0x0000FF, false);
  window->RunMenuCommand(kMenuFactoryDefaults);
  EXPECT_EQ(Live("Inner border", kStyleFace), 0x51180D) << "an entry no file holds differently";
  EXPECT_EQ(Live("Edits", kStyleFace), 0x340707);
  EXPECT_EQ(Live("Buttons", kStyleTextShadow), 127);
  EXPECT_EQ(window->GetHFScope()->GetSolidGrid(), 0);
  EXPECT_EQ(window->GetSpectrumMinLevel()->GetFaceColor(), 0x340707) << "the controls with their entries";
  EXPECT_STREQ(window->GetSchemeName().GetText(), "Blue-Default");
  EXPECT_STREQ(window->GetCheckedSkin().GetText(), "Blue-Default");
}
