// String lists: line splitting, text files with exact bytes, CR LF text,
// sorted lists, comma text and the change event.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "myfile.h"
#include "mystringlist.h"

namespace {

// The entries of either list as standard strings of its character type.
template <class List>
auto Entries(const List& list) {
  using Char = std::remove_cv_t<std::remove_pointer_t<decltype(list.GetString(0)->GetText())>>;
  std::vector<std::basic_string<Char>> out;
  for (int i = 0; i < list.GetCount(); ++i) {
    const auto* s = list.GetString(unsigned(i));
    out.emplace_back(s->GetText(), s->GetLength());
  }
  return out;
}

// Bytes as the UTF-16 code units of the same values.
std::wstring Widen(const std::string& s) {
  std::wstring w;
  for (char ch : s) w += wchar_t(static_cast<unsigned char>(ch));
  return w;
}
std::vector<std::wstring> Widen(const std::vector<std::string>& v) {
  std::vector<std::wstring> w;
  for (const std::string& s : v) w.push_back(Widen(s));
  return w;
}

void Fill(TmyStringList& list, std::initializer_list<const char*> items) {
  for (const char* s : items) list.Add(TmyString(s), -1);
}

struct ChangeCounter {
  int count = 0;
  TmyObject* lastSender = nullptr;
  void Changed(TmyObject* sender) {
    ++count;
    lastSender = sender;
  }
};

// A folder of its own under the temporary folder, removed with its files.
class TempFolder {
public:
  TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    path = std::string(base) + "vzsl" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
  }
  ~TempFolder() {
    for (const std::string& f : created) DeleteFileA(f.c_str());
    RemoveDirectoryA(path.c_str());
  }
  std::string File(const char* name) {
    std::string f = path + "\\" + name;
    created.push_back(f);
    return f;
  }
  std::string path;
  std::vector<std::string> created;
};

std::string ReadBytes(const std::string& file) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(h, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(h, &bytes[0], DWORD(bytes.size()), &got, nullptr);
  CloseHandle(h);
  return bytes;
}

void WriteBytes(const std::string& file, const std::string& bytes) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  if (!bytes.empty()) WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
  CloseHandle(h);
}

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

const SplitCase kSplitCases[] = {
    {"CrLfEndsOneLine", "a\r\nb", {"a", "b"}},
    {"TrailingCrLfAddsNoEmptyLine", "a\r\n", {"a"}},
    {"TwoLfGiveEmptyLine", "a\n\nb", {"a", "", "b"}},
    {"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
    {"TwoCrGiveEmptyLine", "a\r\rb", {"a", "", "b"}},
    {"LoneCrIsOneEmptyLine", "\r", {""}},
    {"LoneLfIsOneEmptyLine", "\n", {""}},
    {"LastLineWithoutEnd", "x\ry\nz\r\nw", {"x", "y", "z", "w"}},
    {"EmptyBlockAddsNothing", "", {}},
    {"HighBytesStayAsTheyAre", "\xe9t\xe9\r\n\xff", {"\xe9t\xe9", "\xff"}},
    {"NulInsideALineKeepsWhatFollows", std::string("a\0b\r\n\0", 6), {std::string("a\0b", 3), std::string(1, '\0')}},
};

class StringListSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StringListSplit, NarrowAddTextSplitsAtCrLfAndLoneEnds) {
  const SplitCase& c = GetParam();
  TmyStringList list(16, 0);
  ChangeCounter counter;
  list.OnChange.Bind(&ChangeCounter::Changed, &counter);
  list.AddText(c.text.data(), unsigned(c.text.size()));
  EXPECT_EQ(Entries(list), c.lines);
  EXPECT_EQ(counter.count, 1) << "one change per block, also for an empty one";
}

TEST_P(StringListSplit, WideAddTextSplitsTheSameWay) {
  const SplitCase& c = GetParam();
  std::wstring wide = Widen(c.text);
  TmyWStringList list(16, 0);
  list.AddText(wide.data(), unsigned(wide.size()));
  EXPECT_EQ(Entries(list), Widen(c.lines));
}

INSTANTIATE_TEST_SUITE_P(Cases, StringListSplit, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(StringListFile, SaveWritesCrLfAfterEveryLineWithoutMark) {
  TempFolder tmp;
  std::string file = tmp.File("narrow.txt");
  TmyStringList list(16, 0);
  Fill(list, {"one", "", "t\xe9o", ""});
  ASSERT_EQ(list.SaveToFile(TmyString(file.c_str()), false), 1);
  EXPECT_EQ(ReadBytes(file), std::string("one\r\n\r\nt\xe9o\r\n\r\n"));

  TmyStringList back(16, 0);
  ASSERT_EQ(back.LoadFromFile(TmyString(file.c_str())), 1);
  EXPECT_EQ(Entries(back), (std::vector<std::string>{"one", "", "t\xe9o", ""}));
}

TEST(StringListFile, SaveAppendsOnlyWhenAsked) {
  TempFolder tmp;
  std::string file = tmp.File("append.txt");
  WriteBytes(file, "old\r\n");
  TmyStringList list(16, 0);
  Fill(list, {"new"});
  ASSERT_EQ(list.SaveToFile(TmyString(file.c_str()), true), 1);
  EXPECT_EQ(ReadBytes(file), "old\r\nnew\r\n");
  ASSERT_EQ(list.SaveToFile(TmyString(file.c_str()), false), 1);
  EXPECT_EQ(ReadBytes(file), "new\r\n");
}

TEST(StringListFile, LoadAcceptsEveryLineEndAndReplacesContents) {
  TempFolder tmp;
  std::string file = tmp.File("mixed.txt");
  WriteBytes(file, "a\rb\nc\r\nlast");
  TmyStringList list(16, 0);
  Fill(list, {"stale", "entries"});
  ChangeCounter counter;
  list.OnChange.Bind(&ChangeCounter::Changed, &counter);
  ASSERT_EQ(list.LoadFromFile(TmyString(file.c_str())), 1);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b", "c", "last"}));
  EXPECT_EQ(counter.count, 3) << "one per entry cleared, then one for the text";
}

TEST(StringListFile, MissingFileLoadsNothingAndFailsEmptyFileIsAnEmptyList) {
  TempFolder tmp;
  std::string empty = tmp.File("empty.txt");
  WriteBytes(empty, "");
  TmyStringList list(16, 0);
  Fill(list, {"x"});
  EXPECT_EQ(list.LoadFromFile(TmyString((tmp.path + "\\missing.txt").c_str())), 0);
  EXPECT_EQ(list.GetCount(), 0);
  Fill(list, {"x"});
  EXPECT_EQ(list.LoadFromFile(TmyString(empty.c_str())), 1);
  EXPECT_EQ(list.GetCount(), 0);
  std::wstring wempty(empty.begin(), empty.end());
  TmyWStringList wide(16, 0);
  wide.Add(TmyWString(L"x"), -1);
  EXPECT_EQ(wide.LoadFromFile(TmyWString(wempty.c_str())), 1);
  EXPECT_EQ(wide.GetCount(), 0);
}

TEST(StringListFile, SaveIntoMissingFolderFails) {
  TempFolder tmp;
  TmyStringList list(16, 0);
  Fill(list, {"x"});
  EXPECT_EQ(list.SaveToFile(TmyString((tmp.path + "\\no\\such.txt").c_str()), false), 0);
}

// Writes that stop once `budget` bytes went out (a disk that fills up).
int gWriteBudget = 0;
BOOL BudgetedWrite(HANDLE file, const void* data, DWORD bytes, DWORD* written) {
  const DWORD allowed = DWORD(gWriteBudget) < bytes ? DWORD(gWriteBudget) : bytes;
  gWriteBudget -= int(allowed);
  WriteFile(file, data, allowed, written, nullptr);
  return allowed == bytes;
}

TEST(StringListFile, AFailedSaveKeepsTheOldFileAndMakesNoNewOne) {
  TempFolder tmp;
  const std::string file = tmp.File("kept.txt"), fresh = tmp.File("fresh.txt");
  tmp.File("kept.txt.tmp");
  tmp.File("fresh.txt.tmp");
  TmyStringList list(16, 0);
  Fill(list, {"first line", "second line", "third"});
  std::wstring wfile(file.begin(), file.end()), wfresh(fresh.begin(), fresh.end());
  TmyWStringList wide(16, 0);
  wide.Add(TmyWString(L"wide line"), -1);
  SetFileWriteSeam(&BudgetedWrite);
  for (int budget : {0, 5, 12, 20}) {
    for (bool append : {false, true}) {
      WriteBytes(file, "old\r\n");
      gWriteBudget = budget;
      EXPECT_EQ(list.SaveToFile(TmyString(file.c_str()), append), 0) << budget << append;
      EXPECT_EQ(ReadBytes(file), "old\r\n") << budget << append;
      gWriteBudget = budget;
      EXPECT_EQ(wide.SaveToFile(TmyWString(wfile.c_str()), append), 0) << budget << append;
      EXPECT_EQ(ReadBytes(file), "old\r\n") << budget << append;
      gWriteBudget = budget;
      EXPECT_EQ(list.SaveToFile(TmyString(fresh.c_str()), append), 0) << budget << append;
      gWriteBudget = budget;
      EXPECT_EQ(wide.SaveToFile(TmyWString(wfresh.c_str()), append), 0) << budget << append;
      EXPECT_EQ(ReadBytes(fresh), "<missing>") << "no cut or empty new file: " << budget << append;
      EXPECT_FALSE(FileExists(TmyString((file + ".~*.tmp").c_str()))) << "no file beside it stays";
      EXPECT_FALSE(FileExists(TmyString((fresh + ".~*.tmp").c_str())));
    }
  }
  SetFileWriteSeam(nullptr);
  ASSERT_EQ(list.SaveToFile(TmyString(file.c_str()), true), 1);
  EXPECT_EQ(ReadBytes(file), "old\r\nfirst line\r\nsecond line\r\nthird\r\n");
}

TEST(WStringListFile, SaveWritesUtf16LittleEndianWithCrLf) {
  TempFolder tmp;
  std::string file = tmp.File("wide.txt");
  std::wstring wfile(file.begin(), file.end());
  TmyWStringList list(16, 0);
  list.Add(TmyWString(L"\u00e4\u20ac"), -1);
  list.Add(TmyWString(L""), -1);
  ASSERT_EQ(list.SaveToFile(TmyWString(wfile.c_str()), false), 1);
  EXPECT_EQ(ReadBytes(file), std::string("\xe4\x00\xac\x20\r\x00\n\x00\r\x00\n\x00", 12));

  TmyWStringList back(16, 0);
  ASSERT_EQ(back.LoadFromFile(TmyWString(wfile.c_str())), 1);
  EXPECT_EQ(Entries(back), (std::vector<std::wstring>{L"\u00e4\u20ac", L""}));
}

TEST(WStringListFile, LoadKeepsByteOrderMarkAndIgnoresOddByte) {
  TempFolder tmp;
  std::string file = tmp.File("bom.txt");
  WriteBytes(file, std::string("\xff\xfe" "a\x00\n\x00" "b\x00" "c", 9));
  std::wstring wfile(file.begin(), file.end());
  TmyWStringList list(16, 0);
  ASSERT_EQ(list.LoadFromFile(TmyWString(wfile.c_str())), 1);
  EXPECT_EQ(Entries(list), (std::vector<std::wstring>{L"\ufeffa", L"b"}));
}

TEST(StringListText, CopyTextCountsAndCutsAtTheSize) {
  TmyStringList list(16, 0);
  Fill(list, {"ab", "", "cde"});
  EXPECT_EQ(list.CopyText(nullptr, 1000), 2 + 2 + 0 + 2 + 3 + 2);
  struct Cut {
    unsigned size;
    std::string text;
  };
  const Cut cuts[] = {
      {1, "a"}, {2, "ab"}, {3, "ab\r"}, {4, "ab\r\n"}, {5, "ab\r\n\r"}, {8, "ab\r\n\r\ncd"}, {100, "ab\r\n\r\ncde\r\n"},
  };
  for (const Cut& c : cuts) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    int n = list.CopyText(buffer, c.size);
    EXPECT_EQ(std::string(buffer, unsigned(n)), c.text) << "size " << c.size;
    EXPECT_EQ(buffer[n], '#') << "nothing written past the text, no NUL";
  }
}

TEST(StringListSorted, SortOrdersByBytesAndSearchFindsExactOrPrefix) {
  TmyStringList list(16, 0);
  Fill(list, {"abcd", "\xe9", "abc", "b", "ab", "abc"});
  list.Sort();
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"ab", "abc", "abc", "abcd", "b", "\xe9"}));
  int exact = list.BinarySearch("abc");
  EXPECT_TRUE(exact == 1 || exact == 2);
  EXPECT_EQ(list.BinarySearch("abcd"), 3);
  EXPECT_EQ(list.BinarySearch("abx"), -1);
  int prefix = list.BinarySearch("abzz", 2);
  ASSERT_GE(prefix, 0);
  EXPECT_EQ(list.GetString(unsigned(prefix))->SubString(0, 2), "ab");
  TmyStringList empty(4, 0);
  EXPECT_EQ(empty.BinarySearch("a"), -1);
}

TEST(StringListSorted, WideSearchMatchesWhenOneTextIsPrefixOfTheOther) {
  TmyWStringList list(16, 0);
  list.Add(TmyWString(L"abcd"), -1);
  EXPECT_EQ(list.BinarySearch(L"abc"), 0);
  EXPECT_EQ(list.BinarySearch(L"abd"), -1);
}

TEST(StringListSorted, AddSortedInsertsBeforeEqualEntries) {
  TmyStringList list(16, 0);
  EXPECT_EQ(list.AddSorted(TmyString("c")), 0);
  EXPECT_EQ(list.AddSorted(TmyString("a")), 0);
  ChangeCounter counter;
  list.OnChange.Bind(&ChangeCounter::Changed, &counter);
  EXPECT_EQ(list.AddSorted(TmyString("b")), 1);
  EXPECT_EQ(counter.count, 2) << "Add plus one more for a new string";
  list.GetString(2)->SetTag(7);  // marks the old "c"
  EXPECT_EQ(list.AddSorted(TmyString("c")), 2);
  EXPECT_EQ(counter.count, 3) << "only the Add for a string already present";
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b", "c", "c"}));
  EXPECT_EQ(list.GetString(3)->GetTag(), 7) << "the new copy goes before the equal one";
}

TEST(StringListSorted, RemoveDuplicatesDropsOnlyAdjacentRepeats) {
  TmyStringList list(16, 0);
  Fill(list, {"a", "a", "b", "a"});
  ChangeCounter counter;
  list.OnChange.Bind(&ChangeCounter::Changed, &counter);
  list.RemoveDuplicates();
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(counter.count, 2);
}

struct CommaCase {
  const char* name;
  std::string text;
  std::vector<std::string> items;
};

const CommaCase kCommaCases[] = {
    {"QuotedItemsWithDoubledQuote", "\"a\",\"b\"\"c\",\"\"", {"a", "b\"c", ""}},
    {"TrailingCommaAddsEmptyItem", "x,y,", {"x", "y", ""}},
    {"UnquotedItemKeepsSpaceBeforeComma", " a , b", {"a ", "b"}},
    {"LeadingTabDropped", "\tz", {"z"}},
    {"LeadingHighByteKept", "\xe9t\xe9,x", {"\xe9t\xe9", "x"}},
    {"TextAfterClosingQuoteIsOwnItem", "\"a\"b,c", {"a", "b", "c"}},
    {"EmptyTextGivesNoItem", "", {}},
    {"BlanksOnlyGiveNoItem", "  \t ", {}},
    {"NulInsideItemsIsKept", std::string("\"a\0b\",c\0d,\"\0\"", 13),
     {std::string("a\0b", 3), std::string("c\0d", 3), std::string(1, '\0')}},
    // The rest is trimmed at both ends only after the first item.
    {"OnlyItemKeepsTrailingBlanks", "ab  ", {"ab  "}},
    {"LaterItemLosesTrailingBlanks", "a, b  ", {"a", "b"}},
    {"UnclosedQuoteRunsToTheEnd", "\"xy  ", {"xy  "}},
    {"LaterUnclosedQuoteEndsAtTheTrimmedEnd", "a,\"x\"\"y  ", {"a", "x\"y"}},
    {"CommaBeforeBlanksAddsEmptyItem", "a,  ", {"a", ""}},
    {"TwoCommasGiveAnEmptyItem", "a, ,b", {"a", "", "b"}},
};

class StringListComma : public ::testing::TestWithParam<CommaCase> {};

TEST_P(StringListComma, SetCommaTextSplitsItems) {
  const CommaCase& c = GetParam();
  TmyStringList list(16, 0);
  Fill(list, {"old"});
  list.SetCommaText(TmyString(c.text.data(), int(c.text.size())));
  EXPECT_EQ(Entries(list), c.items);
}

TEST_P(StringListComma, WideSetCommaTextSplitsTheSameWay) {
  const CommaCase& c = GetParam();
  TmyWStringList list(16, 0);
  std::wstring wide = Widen(c.text);
  list.SetCommaText(TmyWString(wide.data(), int(wide.size())));
  EXPECT_EQ(Entries(list), Widen(c.items));
}

INSTANTIATE_TEST_SUITE_P(Cases, StringListComma, ::testing::ValuesIn(kCommaCases),
                         [](const ::testing::TestParamInfo<CommaCase>& info) { return std::string(info.param.name); });

TEST(StringListComma, GetCommaTextQuotesEveryItemAndRoundTrips) {
  TmyStringList list(16, 0);
  EXPECT_EQ(list.GetCommaText(), "");
  Fill(list, {""});
  EXPECT_EQ(list.GetCommaText(), "\"\"");
  list.Delete(0);
  Fill(list, {"a", "b\"c", "", "d, e"});
  TmyString text = list.GetCommaText();
  EXPECT_EQ(text, "\"a\",\"b\"\"c\",\"\",\"d, e\"");
  TmyStringList back(16, 0);
  back.SetCommaText(text);
  EXPECT_EQ(Entries(back), Entries(list));
}

TEST(StringListComma, EntriesWithNulRoundTripWhole) {
  TmyStringList list(16, 0);
  list.Add(TmyString("x\0y", 3), -1);
  list.Add(TmyString("\0", 1), -1);
  list.Add(TmyString("z"), -1);
  TmyString text = list.GetCommaText();
  EXPECT_EQ(std::string(text.GetText(), text.GetLength()), std::string("\"x\0y\",\"\0\",\"z\"", 13));
  TmyStringList back(16, 0);
  back.SetCommaText(text);
  EXPECT_EQ(Entries(back), Entries(list));
}

// A long comma text (about 200 KB of seeded items, quoted and not) gives
// entries whose blocks are the size of their own text, not of the text that
// was left when they were taken, and reads back what was written.
TEST(StringListComma, LongTextGivesEntriesSizedToTheirText) {
  std::mt19937 rng(77);
  TmyStringList list(1024, 0);
  size_t total = 0;
  while (total < 200000) {
    std::string item(rng() % 12, 'a');
    for (char& ch : item) ch = "abc\" ,x"[rng() % 7];
    list.Add(TmyString(item.data(), int(item.size())), -1);
    total += item.size() + 3;
  }
  TmyString text = list.GetCommaText();
  ASSERT_GT(text.GetLength(), 200000u);
  TmyStringList back(1024, 0);
  back.SetCommaText(text);
  ASSERT_EQ(Entries(back), Entries(list));
  uint64_t cells = 0;
  for (int i = 0; i < back.GetCount(); ++i) {
    const TmyString* e = back.GetString(unsigned(i));
    ASSERT_EQ(e->GetCapacity(), e->GetLength() + 1) << "entry " << i;
    cells += e->GetCapacity();
  }
  EXPECT_LT(cells, 2 * uint64_t(text.GetLength()));

  // The unquoted form: the last item takes the rest of the text.
  TmyStringList plain(1024, 0);
  std::string raw(100000, 'p');
  raw += ",tail";
  plain.SetCommaText(TmyString(raw.c_str()));
  ASSERT_EQ(plain.GetCount(), 2);
  EXPECT_EQ(plain.GetString(1)->GetCapacity(), 5u);
}

TEST(StringListEntries, OutOfRangeGivesSharedEmptyAndChangesNothing) {
  TmyStringList list(16, 0);
  Fill(list, {"a", "b"});
  EXPECT_EQ(list.GetString(2), list.GetString(unsigned(-1)));
  EXPECT_EQ(list.GetString(2)->GetLength(), 0u);
  EXPECT_EQ(list.SetString(2, TmyString("x")), 0);
  EXPECT_EQ(list.SetString(1, TmyString("x")), 1);
  list.Delete(2);
  list.Delete(-1);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "x"}));
}

TEST(StringListEntries, AddInsertsCopiesAtIndexAndRespectsMaximum) {
  TmyStringList list(1, 2);
  TmyString s("b");
  list.Add(s, -1);
  list.Add(TmyString("a"), 0);
  list.Add(TmyString("c"), -1);  // over the maximum: dropped
  s = "changed";
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringListEvents, ChangeFiresWithListAsSenderAndNotOnDestruction) {
  ChangeCounter counter;
  {
    TmyStringList list(16, 0);
    list.OnChange.Bind(&ChangeCounter::Changed, &counter);
    Fill(list, {"b", "a"});
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(counter.lastSender, &list);
    list.Sort();
    EXPECT_EQ(counter.count, 3);
    list.SetString(0, TmyString("z"));
    list.CopyText(nullptr, 100);
    list.GetCommaText();
    EXPECT_EQ(counter.count, 3) << "reading and SetString fire nothing";
    list.SetCommaText(TmyString("p,q,r"));
    EXPECT_EQ(counter.count, 3 + 2 + 3 + 1) << "per removal, per item, once at the end";
    list.Delete(0);
    EXPECT_EQ(counter.count, 10);
  }
  EXPECT_EQ(counter.count, 10);
}

}  // namespace
