// Tests of TmyWString: where its capacities and growth differ from the
// narrow class, sharing, conversions, wide printf and the path rules.
#include "mywstring.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The wide class keeps the same header type in front of its text as the narrow one, so the same
// step back reaches it.
const TmyStringBlock* BlockOf(const TmyWString& s) {
  return reinterpret_cast<const TmyStringBlock*>(s.GetText()) - 1;
}

std::wstring Str(const TmyWString& s) { return std::wstring(s.GetText(), s.GetLength()); }

struct SizeCase {
  const char* name;
  std::function<TmyWString()> build;
  // Both numbers count wchar_t units, not bytes, and the capacity includes the terminator.
  unsigned length, capacity;
  const wchar_t* text;
};

class WideStringSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(WideStringSizes, BlockIsSizedAsTheWideRulesSay) {
  const SizeCase& c = GetParam();
  TmyWString s = c.build();
  EXPECT_EQ(s.GetLength(), c.length);
  EXPECT_EQ(s.GetCapacity(), c.capacity);
  EXPECT_EQ(Str(s), std::wstring(c.text, c.length));
  // Checked apart from the text, since Str copies by length and would not notice a missing
  // terminator.
  EXPECT_EQ(s.GetText()[s.GetLength()], 0);
}

// A reserve of n gives n + 1 cells with no minimum, so 2 gives 3. Appending keeps a larger block:
// "ab" in a reserve of 256 stays at 257, where the narrow class drops to 3. Unshare does not
// shrink a private block, so 101 stays 101 after a request for 5. Narrow text converted with
// length -1 has its terminator counted and one cell added, so "abc" needs 3 + 1 + 1 = 5, while two
// counted characters need 3. In the invalid case 0xC3 demands a continuation byte and 0x28 is
// none, so the conversion yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Wide, WideStringSizes,
    testing::Values(
        SizeCase{"Default", [] { return TmyWString(); }, 0, 17, L""},
        SizeCase{"Reserve16", [] { return TmyWString(16); }, 0, 17, L""},
        SizeCase{"ReserveHasNoMinimum", [] { return TmyWString(2); }, 0, 3, L""},
        SizeCase{"NullText", [] { return TmyWString((const wchar_t*)nullptr); }, 0, 1, L""},
        SizeCase{"ReserveKeptWhileTextFits",
                 [] { TmyWString s(256); s += L"ab"; return s; }, 2, 257, L"ab"},
        SizeCase{"UnsharePrivateNeverShrinks",
                 [] { TmyWString s(100); s.Unshare(5); return s; }, 0, 101, L""},
        SizeCase{"UnshareSharedCopiesWithTheRequest",
                 [] { TmyWString a(L"ab"); TmyWString b(a); b.Unshare(9); return b; },
                 2, 9, L"ab"},
        SizeCase{"GrowsExactlyPastCapacity",
                 [] { TmyWString s(L"ab"); s += L"cde"; return s; }, 5, 6, L"abcde"},
        SizeCase{"FormatKeepsLargerReserve",
                 [] { TmyWString s(64); s.Format(L"%d", 12345); return s; }, 5, 65, L"12345"},
        SizeCase{"FromNarrowCountsTheNul",
                 [] { return TmyWString("abc", 0, -1); }, 3, 5, L"abc"},
        SizeCase{"FromNarrowCounted",
                 [] { return TmyWString("abcdef", 0, 2); }, 2, 3, L"ab"},
        SizeCase{"FromNarrowInAnsiCodePage",
                 [] { return TmyWString("Caf\xE9 \x80", 0, -1); }, 6, 8, L"Caf\u00e9 \u20ac"},
        SizeCase{"InvalidSequenceGivesEmpty",
                 [] { return TmyWString("a\xC3\x28", CP_UTF8, -1); }, 0, 1, L""},
        SizeCase{"Utf8Converts",
                 [] { return TmyWString("\xC3\xA9", CP_UTF8, -1); }, 1, 3, L"\u00e9"},
        SizeCase{"PadRightWithSpaces",
                 [] { TmyWString s(L"ab"); s.PadRight(5); return s; }, 5, 6, L"ab   "},
        SizeCase{"InsertChar",
                 [] { TmyWString s(L"abc"); s.InsertChar(L'x', 1); return s; }, 4, 5, L"axbc"},
        SizeCase{"SelfAppend",
                 [] { TmyWString s(L"ab"); s += s; return s; }, 4, 5, L"abab"},
        SizeCase{"DeleteFirstAndLast",
                 [] { TmyWString s(L"abcdef"); s.DeleteFirst(1); s.DeleteLast(2); return s; },
                 3, 7, L"bcd"},
        SizeCase{"NarrowPlusWide",
                 [] { return "x\xE9" + TmyWString(L"yz"); }, 4, 5, L"x\u00e9yz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WideStringSharing, GetCharNeverUnshares) {
  TmyWString a(L"abc");
  TmyWString b(a);
  EXPECT_EQ(b.GetChar(1), L'b');
  // For "abc" the capacity is 4, so index 4 is the first outside the block. GetChar answers 0
  // there and, as it returns a value and no reference, can leave the block shared.
  EXPECT_EQ(b.GetChar(b.GetCapacity()), 0);
  EXPECT_EQ(b.GetChar(1000), 0);
  EXPECT_EQ(a.GetText(), b.GetText());
  EXPECT_EQ(BlockOf(a)->refCount, 2);
}

TEST(WideStringSharing, ChangesOfACopyLeaveTheOriginal) {
  TmyWString a(L" a.b ");
  TmyWString b(a);
  // The replacement goes into a new string; b still shares its block with a until Trim changes it.
  TmyWString r = b.ReplaceChar(L'.', L'-');
  EXPECT_EQ(Str(r), L" a-b ");
  b.Trim();
  b += L'!';
  b.SetTag(3);
  EXPECT_EQ(Str(a), L" a.b ");
  EXPECT_EQ(Str(b), L"a.b!");
  EXPECT_EQ(a.GetTag(), 0);
  // By now b has its own block and r never shared one with a, so a is the single holder.
  EXPECT_EQ(BlockOf(a)->refCount, 1);
}

TEST(WideStringText, TrimCompareAndCase) {
  TmyWString t(L" \u00e9t\u00e9\t ");
  EXPECT_EQ(Str(t.Trim()), L"\u00e9t\u00e9");  // U+00E9 is kept
  // U+FF21 is 65313 and 'z' is 122. Read as a signed 16-bit number the first would be -223 and
  // sort in front.
  EXPECT_GT(TmyWString(L"\uff21").Compare(L"z"), 0);  // code units, unsigned
  EXPECT_LT(TmyWString(L"ab").Compare(TmyWString(L"abc")), 0);
  EXPECT_TRUE(TmyWString(L"x") == L"x");
  EXPECT_EQ(Str(TmyWString(L"\u00c4Bc").ToLower()), L"\u00c4bc");
  EXPECT_EQ(Str(TmyWString(L"\u00e4bC").ToUpper()), L"\u00e4BC");
  EXPECT_EQ(TmyWString(L"x\u00e4").FindNoCase(L"\u00c4", 1, 0), -1);
  EXPECT_EQ(TmyWString(L"xABc").FindNoCase(L"abC", 3, 0), 1);
  EXPECT_EQ(TmyWString(L"abab").FindLast(L"ab", 2, ~0u), 2);
  EXPECT_EQ(TmyWString(L"abab").FindChar(L'b', 2), 3);
  EXPECT_EQ(TmyWString(L"abab").Find(TmyWString(L"ba"), 0), 1);
  EXPECT_EQ(Str(TmyWString(L"abcde").SubString(3, 100)), L"de");
  // Three characters from position 1, "bcd", give way to the single dash.
  EXPECT_EQ(Str(TmyWString(L"abcde").Replace(1, 3, TmyWString(L"-"))), L"a-e");
}

TEST(WideStringText, QuotingRoundTrips) {
  TmyWString q = TmyWString(L"say \"hi\"").Quoted(L'"');
  EXPECT_EQ(Str(q), L"\"say \"\"hi\"\"\"");
  // The doubled quote inside the token becomes one quote, the single one after b closes it, and
  // the comma stays in the list.
  TmyWString list(L"\"a\"\"b\",x");
  EXPECT_EQ(Str(list.TakeQuoted(L'"')), L"a\"b");
  EXPECT_EQ(Str(list), L",x");
}

TEST(WideStringPaths, ExtensionFollowsTheNarrowRule) {
  // A dot counts as the start of an extension only behind the last backslash, and of several dots
  // the last one decides: "a.b.c" has the extension "c".
  struct {
    const wchar_t *in, *path, *name, *ext, *noExt;
  } cases[] = {
      {L"D:\\dir.x\\file", L"D:\\dir.x", L"file", L"", L"D:\\dir.x\\file"},
      {L"D:\\dir\\file.txt", L"D:\\dir", L"file.txt", L"txt", L"D:\\dir\\file"},
      {L"noext", L"", L"noext", L"", L"noext"},
      {L"a.b.c", L"", L"a.b.c", L"c", L"a.b"},
  };
  for (auto& c : cases) {
    TmyWString s(c.in);
    EXPECT_EQ(Str(s.ExtractFilePath()), c.path);
    EXPECT_EQ(Str(s.ExtractFileName()), c.name);
    // Kept in a variable because its capacity is checked as well as its text.
    TmyWString ext = s.ExtractFileExt();
    EXPECT_EQ(Str(ext), c.ext);
    if (!*c.ext) {
      // A missing extension comes back with the 17 cells of a default string; a found one is sized
      // by its own text, so the check applies to empty results.
      EXPECT_EQ(ext.GetCapacity(), 17u);
    }
    EXPECT_EQ(Str(s.RemoveFileExt()), c.noExt);
  }
  EXPECT_EQ(Str(TmyWString(L"Q:\\no\\such\\file").GetLongPathName()), L"");
  // The existing Windows directory serves as the positive case. Its long name depends on the
  // machine, so just a non-empty result is required.
  wchar_t dir[MAX_PATH];
  GetWindowsDirectoryW(dir, MAX_PATH);
  TmyWString resolved = TmyWString(dir).GetLongPathName();
  EXPECT_GT(resolved.GetLength(), 0u);
}

TEST(WideStringNumbers, ToIntAndToDouble) {
  // The flag selects base 16, with or without a 0x prefix. 9876543210 does not fit into 32 bits,
  // so it proves that ToInt returns the full 64-bit value.
  struct {
    const wchar_t* text;
    bool hex;
    int64_t value;
  } cases[] = {
      {L"-12", false, -12},
      {L"9876543210", false, 9876543210LL},
      {L"0x1f", true, 31},
      {L"1F", true, 31},
      {L"abc", false, 0},
      {L"", true, 0},
  };
  for (auto& c : cases) EXPECT_EQ(TmyWString(c.text).ToInt(c.hex), c.value);
  EXPECT_DOUBLE_EQ(TmyWString(L" 2.5x").ToDouble(), 2.5);
  EXPECT_DOUBLE_EQ(TmyWString(L"-").ToDouble(), 0.0);
}

TEST(WideStringConversions, FormatAndNarrowing) {
  TmyWString s;
  // In a wide format string %s takes a wide text under the Windows convention. The 13 characters
  // are "n=-5", a blank and the eight digits of %p.
  EXPECT_EQ(s.Format(L"%s=%I64d %p", L"n", -5LL, (void*)0xBEEF), 13);
  EXPECT_EQ(Str(s), L"n=-5 0000BEEF");
  TmyWString src(L"tail");
  // The first argument points into the text being replaced, so it must be read before the old
  // block is changed or released.
  src.Format(L"%s/%s", src.GetText(), L"x");
  EXPECT_EQ(Str(src), L"tail/x");
  TmyString narrow = TmyWString(L"Caf\u00e9").ToNarrow();
  // Reads up to the zero byte, and the next check compares the stored length: together they show
  // that the terminator is in place and is not counted.
  EXPECT_EQ(std::string(narrow.GetText()), "Caf\xE9");
  EXPECT_EQ(narrow.GetLength(), 4u);
  EXPECT_EQ(TmyWString(L"").ToNarrow().GetLength(), 0u);
  wchar_t buf[3];
  // The buffer has no cell left for a terminator, so the text below is built with an explicit
  // count.
  EXPECT_EQ(TmyWString(L"abcd").CopyTo(buf, 3), 3u);
  EXPECT_EQ(std::wstring(buf, 3), L"abc");
}

}  // namespace
