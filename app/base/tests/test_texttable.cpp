// The text table: the built-in English texts as the program carries them,
// and language files (written here as fixtures) with their edge cases.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "appfolders.h"
#include "texttable.h"
#include "texttable_english.h"

namespace {

// The highest id of the built-in table.
constexpr int kLastId = 609;

// Copies by the stored length, not up to a terminator. Tests also call it with ids past the
// table's end, so GetString must give a valid string there too.
std::string Entry(unsigned id) {
  const TmyString* s = gTextTable.GetString(id);
  return std::string(s->GetText(), s->GetLength());
}

// The index in the result is the id. Comparing two such snapshots therefore checks the number of
// entries as well as their texts.
std::vector<std::string> AllEntries() {
  std::vector<std::string> out;
  for (int id = 0; id < gTextTable.GetCount(); ++id) out.push_back(Entry(unsigned(id)));
  return out;
}

// UTF-16 little-endian bytes of a text, as a language file holds them.
std::string Utf16(const std::wstring& text) {
  std::string bytes;
  // The low byte goes first: U+00B1 becomes B1 00. No byte order mark is written, so the fixtures
  // start directly with their first key.
  for (wchar_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char((c >> 8) & 0xFF);
  }
  return bytes;
}

// A Defs folder of its own under the temporary folder, where a test writes
// the language file; the table reads from it while the fixture lives.
class TextTableTest : public ::testing::Test {
protected:
  // The order matters: the folder must be set and any language file gone before the load, or
  // english_ would hold something other than the built-in texts that later checks compare with.
  void SetUp() override {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // GetTempPathA returns a path ending in a backslash, so the name can follow directly. The
    // process id keeps test programs running at the same time out of each other's folder.
    root_ = std::string(base) + "hxtt" + std::to_string(GetCurrentProcessId());
    defs_ = root_ + "\\Defs\\";
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA(defs_.c_str(), nullptr);
    SetWorkingDefsFolder(TmyString(defs_.c_str()));
    // A run that was cut short may have left a file behind under the same process id.
    DeleteFileA(LanguageFile().c_str());
    LoadTextTable();
    english_ = AllEntries();
  }
  // Works from the inside out, because RemoveDirectoryA removes only empty folders. The table
  // itself keeps its last contents until the next SetUp loads it again.
  void TearDown() override {
    DeleteFileA(LanguageFile().c_str());
    RemoveDirectoryA(defs_.c_str());
    RemoveDirectoryA(root_.c_str());
    SetWorkingDefsFolder(TmyString(""));
  }

  std::string LanguageFile() const { return defs_ + "Language.txt"; }
  // CREATE_ALWAYS replaces the file of an earlier call. An ASSERT leaves only the function it
  // stands in, so callers wrap this one in ASSERT_NO_FATAL_FAILURE to stop as well.
  void WriteLanguage(const std::string& bytes) {
    HANDLE file = CreateFileA(LanguageFile().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    // Closed before the size is checked, so that a short write does not leave the handle open and
    // the file locked against the load and the deletion.
    CloseHandle(file);
    ASSERT_EQ(done, bytes.size());
  }
  void LoadLanguage(const std::wstring& text) {
    ASSERT_NO_FATAL_FAILURE(WriteLanguage(Utf16(text)));
    LoadTextTable();
  }
  // Entries first..last hold the built-in English texts.
  void ExpectEnglish(int first, int last) {
    // ASSERT stops at the first wrong id, so a shifted table gives one message instead of
    // hundreds. The range must stay within the built-in ids, since english_ is indexed without a
    // check.
    for (int id = first; id <= last; ++id) ASSERT_EQ(Entry(unsigned(id)), english_[size_t(id)]) << "id " << id;
  }
  void ExpectEmpty(int first, int last) {
    for (int id = first; id <= last; ++id) ASSERT_EQ(Entry(unsigned(id)), "") << "id " << id;
  }

  std::string root_, defs_;
  // The built-in table as SetUp found it, indexed by id.
  std::vector<std::string> english_;
};

// "id=Text id" lines for first..last.
std::wstring Lines(int first, int last, const wchar_t* lineEnd = L"\r\n") {
  // Lines(0, 1) gives "0=Text 0" and "1=Text 1", each followed by the line end, the last one too,
  // so further lines can be appended directly.
  std::wstring text;
  for (int id = first; id <= last; ++id) text += std::to_wstring(id) + L"=Text " + std::to_wstring(id) + lineEnd;
  return text;
}

TEST_F(TextTableTest, BuiltInTableEndsAtItsLastIdAndHasKnownRowsExactly) {
  // Ids start at 0, so a last id of 609 means 610 entries. Adding a built-in text at the end means
  // raising kLastId.
  ASSERT_EQ(gTextTable.GetCount(), kLastId + 1);
  EXPECT_EQ(Entry(0), "vmqwave.dll not found.");
  EXPECT_EQ(Entry(2), "Error");
  EXPECT_EQ(Entry(98), " OK ");  // the blanks pad the button caption
  // The table holds ANSI text: the plus-minus sign is the single byte B1 here.
  EXPECT_EQ(Entry(102), "Tune capture range \xB1");
  EXPECT_EQ(Entry(134),
            "If you have no receiver connected and only wish to run the software in demo mode, then simply click "
            "on the \"Run in demo mode\" button. The application will run and behave almost the same as if a real "
            "receiver was connected, but of course there will be no received signals. However, there will be a "
            "simulated signal at 15 MHz, AM-modulated with a 1 kHz tone.");
  EXPECT_EQ(Entry(135),
            "If you have a receiver connected,  please refer to the installation and troubleshooting sections in "
            "the User's Manual.");
  EXPECT_EQ(Entry(594), "Paused");
  // Line breaks, inner quotes and the typo as the program has always shown them.
  EXPECT_EQ(Entry(8),
            "No receiver was found.\r\n\r\nThis may mean that either no receiver is connected,\r\nor it is not "
            "powered, or its Windows driver was not\r\nloaded in time before this application was executed.");
  // The 71 characters are the 66 of the first line, 2 for the line break and 3 of the next word,
  // which pins the place of the break.
  EXPECT_EQ(Entry(147).substr(0, 71), "Warning: Signficant increase of the filter length will result in a\r\nsig");
  EXPECT_NE(Entry(147).find("sluggish or even \"freeze\", please"), std::string::npos);
  EXPECT_NE(Entry(148).find("or \"skipping\") may"), std::string::npos);
  EXPECT_NE(Entry(164).find("\r\n\"Filter length\" option"), std::string::npos);
  EXPECT_EQ(Entry(414),
            "Note: Date and time will be inserted into the file name (before the file\r\nname extension), in the "
            "format \"Filename-YYYY-MM-DD_HH:MM.xyz\"");
  // The first and last entry of each block: the three blocks join without a gap.
  EXPECT_EQ(Entry(218), "Connect");
  EXPECT_EQ(Entry(219), "Remote host name");
  EXPECT_EQ(Entry(371), "Show measurements");
  EXPECT_EQ(Entry(372), "Audio buffer overflow");
  // The network link's check: the leading blank follows the peer's address.
  EXPECT_EQ(Entry(595), "Authentication failed");
  EXPECT_EQ(Entry(596), " failed authentication");
  EXPECT_EQ(Entry(597), "Server password not set");
  // A refused record or playback name: the peer's name follows a blank.
  EXPECT_EQ(Entry(598), "Refused file name from");
  // The server window's password row.
  EXPECT_EQ(Entry(599), "Server password");
  EXPECT_EQ(Entry(602), "Password set: other machines' peers must give it");
  // The connection set-up dialog's password row.
  EXPECT_EQ(Entry(603), "Password");
  // The question on a chosen scheduler file's program tasks.
  EXPECT_EQ(Entry(604), "The file holds tasks that start these programs:");
  EXPECT_EQ(Entry(605), "Should these tasks stay enabled? \"No\" loads them disabled.");
  EXPECT_EQ(Entry(606), "... and %d more");
  // The logger stopped by a failed write; a save of the memories that failed.
  EXPECT_EQ(Entry(608), "Logging stopped: the log file could not be written. It ends at its last whole line.");
  EXPECT_EQ(Entry(609), "The memories could not be saved to the file:");
}

TEST_F(TextTableTest, AbsentAndEmptyIdsReadAsEmptyText) {
  // 136 is listed empty; 142 and 526 are not listed; past the last id lies beyond the table.
  for (unsigned id : {136u, 139u, 142u, 196u, 242u, 453u, 526u, 527u, unsigned(kLastId + 1), 999u, 100000u})
    EXPECT_EQ(Entry(id), "") << "id " << id;
  // The neighbours of the unlisted 142 have texts, so the gap is one entry wide and moves nothing
  // around it.
  EXPECT_NE(Entry(141), "");
  EXPECT_NE(Entry(143), "");
}

TEST_F(TextTableTest, EnglishBlocksAreUtf16LinesOfIds0To218And219To371And372To594And595To597And598And599To602And603And604To606And607And608To609) {
  struct Block {
    // One row per block, in the order of kEnglishTextBlocks. A new block needs its row here,
    // because a missing one would leave null pointers for the searches below.
    const wchar_t* first;
    const wchar_t* lastLine;
  } blocks[kEnglishTextBlockCount] = {{L"0=", L"218=Connect"},
                                      {L"219=", L"371=Show measurements"},
                                      {L"372=", L"594=Paused"},
                                      {L"595=", L"597=Server password not set"},
                                      {L"598=", L"598=Refused file name from"},
                                      {L"599=", L"602=Password set: other machines' peers must give it"},
                                      {L"603=", L"603=Password"},
                                      {L"604=", L"606=... and %d more"},
                                      {L"607=", L"607=The file could not be read completely. What could be read was loaded; the file itself is kept unchanged as:"},
                                      {L"608=", L"609=The memories could not be saved to the file:"}};
  for (int i = 0; i < kEnglishTextBlockCount; ++i) {
    std::wstring text(kEnglishTextBlocks[i].text, kEnglishTextBlocks[i].length);
    // Searching backwards from position 0 can match only at 0, so this is a plain "starts with"
    // test.
    EXPECT_EQ(text.rfind(blocks[i].first, 0), 0u) << "block " << i;
    // Must come before the substr below: with fewer than 2 characters the subtraction would wrap
    // round and substr would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n") << "block " << i;
    // A block of one line starts with its last line.
    const size_t before = text.rfind(L"\r\n", text.size() - 3);
    // The search began 3 characters before the end to pass over the final line break. For
    // "a=1\r\nb=2\r\n", 10 characters long, it starts at 7, finds the break at 3, and the last
    // line starts at 5.
    const size_t lastStart = before == std::wstring::npos ? 0 : before + 2;
    EXPECT_EQ(text.find(blocks[i].lastLine, lastStart), lastStart) << "block " << i;
  }
}

// The highest id in the file, 99, decides where the English texts take over.
TEST_F(TextTableTest, FileDefiningIds0To99KeepsEnglishFor100ToTheLastId) {
  LoadLanguage(Lines(0, 99));
  ASSERT_EQ(gTextTable.GetCount(), kLastId + 1);
  EXPECT_EQ(Entry(0), "Text 0");
  EXPECT_EQ(Entry(99), "Text 99");
  ExpectEnglish(100, kLastId);
}

TEST_F(TextTableTest, FileWithGapLeavesItEmptyAndEnglishOnlyBeyondItsHighestId) {
  LoadLanguage(Lines(0, 10) + L"500=Own 500\r\n");
  ASSERT_EQ(gTextTable.GetCount(), kLastId + 1);
  EXPECT_EQ(Entry(10), "Text 10");
  // These ids have English texts, yet they stay empty: the file reaches 500, and English fills in
  // only above that.
  ExpectEmpty(11, 499);
  EXPECT_EQ(Entry(500), "Own 500");
  ExpectEnglish(501, kLastId);
}

// 999 is the largest key of three digits. It lies above the last built-in id, so no English text
// remains at all. The lines stand in descending order to show that the table does not depend on
// their order.
TEST_F(TextTableTest, FileMayDefineIdsUpTo999AndLeavesUndefinedOnesBelowEmpty) {
  LoadLanguage(L"999=Last\r\n2=Two\r\n");
  ASSERT_EQ(gTextTable.GetCount(), 1000);
  EXPECT_EQ(Entry(999), "Last");
  EXPECT_EQ(Entry(2), "Two");
  ExpectEmpty(0, 1);
  ExpectEmpty(3, 998);
}

// One line of a language file and the entry it leaves for one id.
struct LineCase {
  // Shown when the case fails. The file is wide text, while expected holds the ANSI bytes the
  // table should give.
  const char* what;
  std::wstring file;
  unsigned id;
  std::string expected;
};

// Each case is a test of its own with its own SetUp, so no entry carries over from the case
// before.
class TextTableLineTest : public TextTableTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TextTableLineTest, StoresTheEntryTheLineDefines) {
  const LineCase& c = GetParam();
  LoadLanguage(c.file);
  EXPECT_EQ(Entry(c.id), c.expected) << c.what;
}

// The literals are split before "C" because a hex escape takes every hex digit that follows, and C
// is one. The names come from the index, since a test name may not contain the blanks of the
// descriptions.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextTableLineTest,
    ::testing::Values(
        LineCase{"[CRLF] joins two words with a line break", L"12=Hello[CRLF]World\r\n", 12, "Hello\r\nWorld"},
        LineCase{"several markers, side by side", L"12=[CRLF][CRLF]a[CRLF]\r\n", 12, "\r\n\r\na\r\n"},
        LineCase{"a line ending right after = is an empty text", L"7=\r\n8=x\r\n", 7, ""},
        LineCase{"a second = belongs to the text", L"5=a=b\r\n", 5, "a=b"},
        LineCase{"the later of two lines for an id wins", L"3=first\r\n3=second\r\n", 3, "second"},
        LineCase{"leading blanks of the key are skipped", L" 9=nine\r\n", 9, "nine"},
        LineCase{"digits end at the first other character", L"4x=four\r\n", 4, "four"},
        LineCase{"a key without digits reads as id 0", L"ab=zero\r\n1=one\r\n", 0, "zero"},
        LineCase{"blanks of the text stay", L"6=  padded  \r\n", 6, "  padded  "},
        LineCase{"a percent sign is text, never a format", L"6=100% %s %n %%\r\n", 6, "100% %s %n %%"},
        LineCase{"text is converted to the ANSI code page", L"6=\x00B1 5 \x00B0" L"C\r\n", 6, "\xB1 5 \xB0" "C"},
        LineCase{"the last line needs no line end", L"1=a\r\n2=tail", 2, "tail"},
        LineCase{"lines end at a lone CR", L"1=a\r2=b\r", 2, "b"},
        LineCase{"empty lines and lines without = are skipped", L"\r\n\r\nno key here\r\n2=b\r\n", 2, "b"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(TextTableTest, KeysOutsideTheRangeOrLongerThanThreeCharactersAreIgnored) {
  // Only the first line counts. 1000, 12345 and 0012 have more than three characters, and -5 is
  // out of range.
  LoadLanguage(L"1=one\r\n1000=X\r\n-5=Y\r\n12345=Z\r\n0012=W\r\n");
  ASSERT_EQ(gTextTable.GetCount(), kLastId + 1);
  // Empty because the file reaches id 1 without defining 0; it also shows that -5 was not read as
  // id 0.
  EXPECT_EQ(Entry(0), "");
  EXPECT_EQ(Entry(1), "one");
  // 0012 has the value 12 but is four characters long, so the English text stays.
  EXPECT_EQ(Entry(12), english_[12]);
  ExpectEnglish(2, kLastId);
}

TEST_F(TextTableTest, LfOnlyLineEndsLoadLikeCrLf) {
  // Starts with a second line for id 0 and includes an empty line and an empty text, so these
  // cases are compared under both line ends.
  std::wstring body = L"0=a\n5=b[CRLF]c\n\n7=\n300=d\n";
  LoadLanguage(Lines(0, 0, L"\n") + body);
  std::vector<std::string> lf = AllEntries();
  std::wstring crlf;
  // Turns each LF into CR LF and changes nothing else, so any difference between the two tables
  // comes from the line ends.
  for (wchar_t ch : Lines(0, 0, L"\n") + body) crlf += ch == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, ch);
  LoadLanguage(crlf);
  EXPECT_EQ(AllEntries(), lf);
  EXPECT_EQ(Entry(5), "b\r\nc");
  EXPECT_EQ(Entry(300), "d");
}

// With no id defined there is no highest one, so English fills the table from 0.
TEST_F(TextTableTest, EmptyFileGivesTheEnglishTable) {
  ASSERT_NO_FATAL_FAILURE(WriteLanguage(""));
  LoadTextTable();
  EXPECT_EQ(AllEntries(), english_);
}

TEST_F(TextTableTest, OddLastByteIsIgnored) {
  // The 11 characters make 22 bytes, and the "A" is a 23rd that forms no whole UTF-16 unit. The
  // last line has no line end, so a stray character would show up in entry 1.
  ASSERT_NO_FATAL_FAILURE(WriteLanguage(Utf16(L"0=Hi\r\n1=Bye") + "A"));
  LoadTextTable();
  EXPECT_EQ(Entry(0), "Hi");
  EXPECT_EQ(Entry(1), "Bye");
  ExpectEnglish(2, kLastId);
}

TEST_F(TextTableTest, LoadingAgainReplacesTheTable) {
  // 701 entries are more than the built-in 610, so the second load has to shrink the table as well
  // as replace its texts.
  LoadLanguage(Lines(0, 700));
  ASSERT_EQ(gTextTable.GetCount(), 701);
  DeleteFileA(LanguageFile().c_str());
  LoadTextTable();
  EXPECT_EQ(AllEntries(), english_);
}

// Runs without the fixture and changes a setting shared by the whole program, so it must put it
// back at the end. Its first check likewise relies on TearDown having reset the folder.
TEST(WorkingDefsFolder, IsDefsBelowTheWorkingFolderUnlessSet) {
  EXPECT_STREQ(GetWorkingDefsFolder().GetText(), ".\\Defs\\");
  SetWorkingDefsFolder(TmyString("C:\\x\\"));
  EXPECT_STREQ(GetWorkingDefsFolder().GetText(), "C:\\x\\");
  SetWorkingDefsFolder(TmyString(""));
  EXPECT_STREQ(GetWorkingDefsFolder().GetText(), ".\\Defs\\");
}

}  // namespace
