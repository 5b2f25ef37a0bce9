// Tests of TmyString: block sizes and growth, sharing, trimming, search,
// quoting, paths, number parsing, the run time's printf conventions, date
// codes, code-page conversions and copy-on-write across threads.
#include "mystring.h"
#include "mywstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// The block header sits right before the characters.
const TmyStringBlock* BlockOf(const TmyString& s) {
  // Stepping one TmyStringBlock back from the character pointer lands on the header, which lets
  // the tests read refCount directly. The pointer is good only while the string keeps that block,
  // so fetch it again after a change.
  return reinterpret_cast<const TmyStringBlock*>(s.GetText()) - 1;
}

// Copies by length, not up to the first zero byte, so a wrong length or a byte kept after a zero
// shows up in a comparison.
std::string Str(const TmyString& s) { return std::string(s.GetText(), s.GetLength()); }

// ---- capacities and growth ------------------------------------------------------

struct SizeCase {
  const char* name;
  // Building inside a function delays construction until the test runs, and lets a case perform
  // several steps before handing back the string whose block is measured.
  std::function<TmyString()> build;
  // The capacity counts the terminating zero: "hello" has length 5 and capacity 6.
  unsigned length, capacity;
  const char* text;
};

class StringSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(StringSizes, BlockIsSizedExactly) {
  const SizeCase& c = GetParam();
  TmyString s = c.build();
  EXPECT_EQ(s.GetLength(), c.length);
  EXPECT_EQ(s.GetCapacity(), c.capacity);
  // Reads exactly c.length bytes from the expected text, so zero bytes inside it are compared too.
  // The text must hold at least that many bytes, as the 64-byte kField does for length 64.
  EXPECT_EQ(Str(s), std::string(c.text, c.length));
  // The terminator must sit at the index equal to the length even when the text fills its block.
  // For the 64-byte field that is index 64 of a block of 65.
  EXPECT_EQ(s.GetText()[s.GetLength()], 0);
}

const char kField[64] = "abc";  // abc and 61 zero bytes

// A reserve of n gives max(n, 16) + 1 cells, so 3 becomes 17 and 256 becomes 257. The reserve is
// not kept for later text: appending "ab" to the empty string of 257 leaves 3. Unshare takes a
// capacity that includes the terminator, so 10 gives 10 and not 11, while a shared block is copied
// with room for at least its text: a request of 3 for "abcdef" gives 7. The shortening calls keep
// the block, as DeleteLast(2) does with 7 cells for 4 characters.
INSTANTIATE_TEST_SUITE_P(
    Narrow, StringSizes,
    testing::Values(
        SizeCase{"Default", [] { return TmyString(); }, 0, 17, ""},
        SizeCase{"NullText", [] { return TmyString((const char*)nullptr); }, 0, 1, ""},
        SizeCase{"FromText", [] { return TmyString("hello"); }, 5, 6, "hello"},
        SizeCase{"SmallReserveRaisedTo16", [] { return TmyString(3); }, 0, 17, ""},
        SizeCase{"Reserve256", [] { return TmyString(256); }, 0, 257, ""},
        SizeCase{"ReserveLostOnFirstAppend",
                 [] { TmyString s(256); s += "ab"; return s; }, 2, 3, "ab"},
        SizeCase{"AppendGrowsToExactSize",
                 [] { TmyString s("abc"); s += "de"; s += 'f'; return s; }, 6, 7, "abcdef"},
        SizeCase{"FormatShrinksReserve",
                 [] { TmyString s(256); s.Format("%010d", 7); return s; }, 10, 11, "0000000007"},
        SizeCase{"ZeroPaddedFieldKeepsLength",
                 [] { return TmyString(kField, 64); }, 64, 65, kField},
        SizeCase{"UpdateLengthTakesTextLength",
                 [] { TmyString s(kField, 64); s.UpdateLength(); return s; }, 3, 65, "abc"},
        SizeCase{"CopyByLengthKeepsBytesAfterNul",
                 [] { return TmyString("ab\0cd", 5); }, 5, 6, "ab\0cd"},
        SizeCase{"UnshareKeepsBytesAfterNul",
                 [] { TmyString a("ab\0cd", 5); TmyString s(a); s += 'e'; return s; }, 6, 7, "ab\0cde"},
        SizeCase{"AssignTextReplacesBlock",
                 [] { TmyString s(100); s = "xy"; return s; }, 2, 3, "xy"},
        SizeCase{"AssignFromOwnText",
                 [] { TmyString s("hello"); s = s.GetText() + 2; return s; }, 3, 4, "llo"},
        SizeCase{"SelfAppendAppendsOldTextOnce",
                 [] { TmyString s("ab"); s += s; return s; }, 4, 5, "abab"},
        SizeCase{"AppendOwnTail",
                 [] { TmyString s("abcd"); s += s.GetText() + 2; return s; }, 6, 7, "abcdcd"},
        SizeCase{"PadRight",
                 [] { TmyString s("ab"); s.PadRight(5); return s; }, 5, 6, "ab   "},
        SizeCase{"PadRightShorterChangesNothing",
                 [] { TmyString s("abcdef"); s.PadRight(3); return s; }, 6, 7, "abcdef"},
        SizeCase{"InsertChar",
                 [] { TmyString s("abc"); s.InsertChar('x', 1); return s; }, 4, 5, "axbc"},
        SizeCase{"InsertCharPastEndAppends",
                 [] { TmyString s("abc"); s.InsertChar('x', 99); return s; }, 4, 5, "abcx"},
        SizeCase{"DeleteLastKeepsCapacity",
                 [] { TmyString s("abcdef"); s.DeleteLast(2); return s; }, 4, 7, "abcd"},
        SizeCase{"DeleteLastTooMany",
                 [] { TmyString s("abc"); s.DeleteLast(5); return s; }, 0, 4, ""},
        SizeCase{"DeleteFirst",
                 [] { TmyString s("abcdef"); s.DeleteFirst(2); return s; }, 4, 7, "cdef"},
        SizeCase{"DeleteFirstTooMany",
                 [] { TmyString s("abc"); s.DeleteFirst(100); return s; }, 0, 4, ""},
        SizeCase{"UnsharePrivateReallocatesExactly",
                 [] { TmyString s("abc"); s.Unshare(10); return s; }, 3, 10, "abc"},
        SizeCase{"UnsharePrivateShrinksAReserve",
                 [] { TmyString s(100); s.Unshare(5); return s; }, 0, 5, ""},
        SizeCase{"UnshareZeroKeepsAPrivateCapacity",
                 [] { TmyString s(100); s.Unshare(0); return s; }, 0, 101, ""},
        SizeCase{"UnshareSharedCopiesWithRoomForTheText",
                 [] { TmyString a("abcdef"); TmyString b(a); b.Unshare(3); return b; },
                 6, 7, "abcdef"},
        SizeCase{"StringOfOperatorPlus",
                 [] { return TmyString("ab") + "cd"; }, 4, 5, "abcd"},
        SizeCase{"TextPlusString",
                 [] { return "ab" + TmyString("cd"); }, 4, 5, "abcd"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sharing -------------------------------------------------------------------

TEST(StringSharing, CopySharesAndAppendUnsharesOnlyTheCopy) {
  TmyString a("abc");
  TmyString b(a);
  EXPECT_EQ(a.GetText(), b.GetText());
  // The count is the number of strings holding the block, here a and b.
  EXPECT_EQ(BlockOf(a)->refCount, 2);
  // The address is kept to prove that the append moved b to a new block and left a where it was.
  const char* before = a.GetText();
  b += "d";
  EXPECT_EQ(a.GetText(), before);
  EXPECT_EQ(Str(a), "abc");
  EXPECT_EQ(Str(b), "abcd");
  EXPECT_NE(a.GetText(), b.GetText());
  // By appending, b gave up its hold on the old block, so a is its single owner again.
  EXPECT_EQ(BlockOf(a)->refCount, 1);
  EXPECT_EQ(BlockOf(b)->refCount, 1);
}

TEST(StringSharing, AssignmentSharesAndSelfAssignmentKeepsTheBlock) {
  // Here b starts with a block of its own, which the assignment has to give up before b shares the
  // block of a.
  TmyString a("abc"), b("x");
  b = a;
  EXPECT_EQ(a.GetText(), b.GetText());
  EXPECT_EQ(BlockOf(a)->refCount, 2);
  // The reference makes both sides of the assignment the same object. A self-assignment that took
  // a new hold without dropping the old one would leave the count at 3.
  TmyString& alias = b;
  b = alias;
  EXPECT_EQ(BlockOf(a)->refCount, 2);
  EXPECT_EQ(Str(b), "abc");
}

TEST(StringSharing, ChangingOperationsLeaveOtherHoldersUntouched) {
  // Each entry changes its argument in a different way, and must detach it from the shared block
  // first. The Format entry also reads its own old text as an argument, so that text has to
  // outlive the detaching.
  const std::function<void(TmyString&)> changes[] = {
      [](TmyString& s) { s[0] = 'X'; },
      [](TmyString& s) { s.Trim(); },
      [](TmyString& s) { s.DeleteFirst(1); },
      [](TmyString& s) { s.DeleteLast(1); },
      [](TmyString& s) { s.InsertChar('-', 0); },
      [](TmyString& s) { s.PadRight(20); },
      [](TmyString& s) { s.Format("%s!", s.GetText()); },
      [](TmyString& s) { s.SetTag(5); },
      [](TmyString& s) { s.TakeQuoted(' '); },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    // The blanks at both ends give Trim something to remove. They also serve as quotes for
    // TakeQuoted(' '), which takes "text" and leaves nothing behind.
    TmyString a(" text ");
    TmyString b(a);
    changes[i](b);
    EXPECT_EQ(Str(a), " text ") << "change " << i;
    // This guards the SetTag entry: the tag lives in the block, so writing it without detaching
    // would show through a as 5.
    EXPECT_EQ(a.GetTag(), 0) << "change " << i;
  }
}

TEST(StringSharing, ReplaceCharOnSharedStringLeavesOtherUnchanged) {
  TmyString a("a.b.c");
  TmyString b(a);
  // ReplaceChar builds its result in a new string, so b must keep its dots as well as a. Trim and
  // the Delete calls, by contrast, change the string they are called on.
  TmyString r = b.ReplaceChar('.', '\\');
  EXPECT_EQ(Str(r), "a\\b\\c");
  EXPECT_EQ(Str(a), "a.b.c");
  EXPECT_EQ(Str(b), "a.b.c");
}

TEST(StringSharing, TagStaysWithItsBlockAndIsZeroInPrivateCopies) {
  TmyString a("abc");
  a.SetTag(42);
  TmyString b(a);
  EXPECT_EQ(b.GetTag(), 42);
  // Because b shares its block with a, the append copies the text into a new block, and the new
  // block starts with tag 0 instead of 42.
  b += "d";
  EXPECT_EQ(b.GetTag(), 0);
  EXPECT_EQ(a.GetTag(), 42);
  a += "e";  // private: grows in place and keeps its tag
  EXPECT_EQ(a.GetTag(), 42);
}

TEST(StringSharing, PositionsAtOrPastCapacityGiveTheDummyCell) {
  TmyString a("abc");
  TmyString b(a);
  // "abc" has capacity 4, so indexes 0 to 3 lie in the block and 4 is the first one outside. Such
  // an index yields a reference to a separate cell, and writing there touches no text and does not
  // detach the string.
  char& cell = b[b.GetCapacity()];
  cell = 'Z';
  EXPECT_EQ(Str(b), "abc");
  EXPECT_EQ(a.GetText(), b.GetText());  // still shared
  // Out-of-range positions share one cell, whichever accessor is used, so a value written through
  // one can be read through another. Nothing should be stored there.
  EXPECT_EQ(b.GetCharPtr(1000), &cell);
  EXPECT_EQ(*b.GetCharPtr(1), 'b');
  EXPECT_EQ(&b[1000], &cell);
}

TEST(StringSharing, CopyToCutsAtSize) {
  TmyString s("abcd");
  char buf[8];
  // The filler makes untouched bytes visible: any '#' that survives was not written by CopyTo.
  std::memset(buf, '#', sizeof buf);
  // With room for the whole text the result counts the terminator: four characters and the zero
  // make 5.
  EXPECT_EQ(s.CopyTo(buf, 8), 5u);
  EXPECT_STREQ(buf, "abcd");
  std::memset(buf, '#', sizeof buf);
  // With a size of 4 the characters fill the buffer and no terminator is written, so a caller must
  // use the returned count and not treat the buffer as a C string. The '#' at index 4 proves that
  // the copy stopped in time.
  EXPECT_EQ(s.CopyTo(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 5), "abcd#");
}

// Copy-on-write under contention: threads copy one shared string, change
// their copies and drop them; the shared text stays intact and the count
// ends where it started.
TEST(StringSharing, CopiesOnManyThreadsKeepTheSharedBlockIntact) {
  TmyString shared("shared text");
  std::vector<std::thread> threads;
  // The shared string is captured by reference so that the threads work on one block. The thread
  // index is captured by value because the loop goes on changing it.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&shared, t] {
      for (int i = 0; i < 20000; ++i) {
        TmyString copy(shared);
        TmyString second = copy;
        // The cast matters because 'a' + t is an int; as a char it appends one letter, from 'a' to
        // 'd' depending on the thread. Every third round detaches copy and every fifth detaches
        // second, so round 15 does both while round 1 merely moves the count up and down.
        if (i % 3 == 0) copy += char('a' + t);
        if (i % 5 == 0) second.DeleteFirst(1);
        // Compares the first 11 characters, the length of "shared text", since copy may have one
        // letter more. If DeleteFirst on second had worked in the common block, copy would now
        // start with 'h'. A failed ASSERT leaves this lambda and ends just the one thread.
        ASSERT_EQ(std::strncmp(copy.GetText(), "shared text", 11), 0);
      }
    });
  // The count and text may be judged only after the joins, when no thread holds a copy any more.
  for (auto& th : threads) th.join();
  EXPECT_EQ(Str(shared), "shared text");
  EXPECT_EQ(BlockOf(shared)->refCount, 1);
}

// ---- trimming, comparison, case ---------------------------------------------------

TEST(StringTrim, RemovesOnlyCodesUpTo32) {
  // As a signed char, 0xE9 is -23 and 0xFF is -1, so a signed test for codes up to 32 would strip
  // them as blanks. The comparison has to be made on unsigned values.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Caf\xE9  ", "Caf\xE9"},
      {"   ", ""},
      {"plain", "plain"},
      {"\t\r\n x \x01", "x"},
      {"\xA0x\xFF", "\xA0x\xFF"},  // 160 and 255 are not blanks
      {"", ""},
  };
  for (auto& c : cases) {
    TmyString s(c.in);
    EXPECT_EQ(Str(s.Trim()), c.out) << c.in;
    // Trim shortens the string itself, so the terminator must have moved to the new length.
    EXPECT_EQ(s.GetText()[s.GetLength()], 0);
  }
}

TEST(StringCompare, IsOrdinalOnUnsignedBytes) {
  // Byte 0xE9 is 233 and 'z' is 122, so the first sorts later; as a signed char it would be -23
  // and sort earlier. When one text is a prefix of the other, the shorter comes first.
  struct {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"abc", "abc", 0}, {"ab", "abc", -1}, {"abc", "abd", -1},
      {"\xE9", "z", 1},  // byte 233 sorts after every ASCII letter
      {"B", "a", -1},     // case-sensitive: no folding
      {"", "", 0},       {"", "a", -1},
  };
  for (auto& c : cases) {
    TmyString a(c.a), b(c.b);
    int r = a.Compare(b);
    // Reduces the result to -1, 0 or 1, because the tests rely on its sign and not on its size.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    // The operators must agree with Compare. Some take a TmyString on the right and some a plain
    // text, so both kinds of operand are exercised.
    EXPECT_EQ(a == b, c.sign == 0);
    EXPECT_EQ(a == c.b, c.sign == 0);
    EXPECT_EQ(a < b, c.sign < 0);
    EXPECT_EQ(a > c.b, c.sign > 0);
    EXPECT_EQ(a <= b, c.sign <= 0);
    EXPECT_EQ(a >= c.b, c.sign >= 0);
  }
}

TEST(StringCase, FoldsOnlyAsciiLetters) {
  // The literal is split because a hex escape swallows every hex digit that follows it: "\xC4B"
  // would be read as one oversized escape, not as byte 0xC4 and the letter B.
  EXPECT_EQ(Str(TmyString("\xC4" "B").ToLower()), "\xC4" "b");
  EXPECT_EQ(Str(TmyString("\xE4" "b-Z").ToUpper()), "\xE4" "B-Z");
  TmyString s("MiXeD");
  s.ToLower();
  EXPECT_EQ(Str(s), "MiXeD");  // a new string; the receiver is unchanged
}

// ---- search --------------------------------------------------------------------

TEST(StringFind, PositionsOrMinusOne) {
  // The lower-case groups start at 0 and 3 and the upper-case one at 6. Find and FindLast take the
  // pattern, its length and the start position.
  TmyString s("abcabcABC");
  // An empty pattern matches right at the start position.
  EXPECT_EQ(TmyString("abcdef").Find("", 0, 3), 3);
  EXPECT_EQ(s.Find("abc", 3, 0), 0);
  EXPECT_EQ(s.Find("abc", 3, 1), 3);
  // From position 4 on, the remaining group is "ABC", which an exact search does not accept.
  EXPECT_EQ(s.Find("abc", 3, 4), -1);
  EXPECT_EQ(s.Find(TmyString("cA"), 0), 5);
  EXPECT_EQ(TmyString("ab").Find("abc", 3, 0), -1);  // pattern longer than text
  EXPECT_EQ(s.FindNoCase("ABC", 3, 1), 3);
  // For the backward searches the last argument is the highest position where a match may begin.
  // The largest unsigned value therefore searches from the end, while 2 rules out the match at 3
  // and leaves the one at 0.
  EXPECT_EQ(s.FindLast("abc", 3, ~0u), 3);
  EXPECT_EQ(s.FindLast("abc", 3, 2), 0);
  EXPECT_EQ(s.FindLastNoCase("abc", 3, ~0u), 6);
  // The pattern has 12 characters and the text 9. Their unsigned difference would wrap to a huge
  // position, so this case must be caught before a start position is worked out.
  EXPECT_EQ(s.FindLast("zzzzzzzzzzzz", 12, ~0u), -1);
  EXPECT_EQ(s.FindChar('c', 3), 5);
  // Position 9 equals the length, so there is nothing left to search.
  EXPECT_EQ(s.FindChar('a', 9), -1);
  EXPECT_EQ(s.FindChar('z', 0), -1);
  EXPECT_EQ(s.FindLastChar('a', ~0u), 3);
  EXPECT_EQ(s.FindLastChar('a', 2), 0);
  EXPECT_EQ(TmyString("").FindLastChar('a', ~0u), -1);
  // Folding covers A..Z only: 0xC4 and 0xE4 stay different.
  EXPECT_EQ(TmyString("x\xE4").FindNoCase("\xC4", 1, 0), -1);
}

// ---- pieces ----------------------------------------------------------------------

TEST(StringPieces, SubStringAndReplaceCutToTheText) {
  // A start past the end gives an empty piece, and a count is cut to what remains: from position 3
  // a count of 100 yields the two characters "de".
  TmyString s("abcde");
  EXPECT_EQ(Str(s.SubString(10, 2)), "");
  EXPECT_EQ(Str(s.SubString(3, 100)), "de");
  EXPECT_EQ(Str(s.SubString(1, 2)), "bc");
  EXPECT_EQ(Str(s.SubString(0, ~0u)), "abcde");
  EXPECT_EQ(Str(s.Replace(1, 2, TmyString("XYZ"))), "aXYZde");
  EXPECT_EQ(Str(s.Replace(3, 100, TmyString("!"))), "abc!");
  // A start past the end is taken as the end, so the replacement is appended and nothing is
  // removed.
  EXPECT_EQ(Str(s.Replace(100, 1, TmyString("!"))), "abcde!");
  EXPECT_EQ(Str(s), "abcde");
  EXPECT_TRUE(s.IsDigitAt(0) == false);
  TmyString d("a1");
  EXPECT_TRUE(d.IsDigitAt(1));
  // Index 2 is where the text "a1" ends, and it must give false rather than read on.
  EXPECT_FALSE(d.IsDigitAt(2));
}

// ---- quoting ----------------------------------------------------------------------

TEST(StringQuoting, QuotedDoublesTheCharacter) {
  // The result grows by two outer quotes and one more for each quote inside: the 8 characters of
  // the first case become 12.
  struct {
    const char *in, *out;
  } cases[] = {
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"", "\"\""},
      {"plain", "\"plain\""},
  };
  for (auto& c : cases) EXPECT_EQ(Str(TmyString(c.in).Quoted('"')), c.out);
}

TEST(StringQuoting, TakeQuotedTakesOneTokenOffTheFront) {
  // In the first case the opening quote is dropped, the doubled quote becomes one, and the single
  // quote after b ends the token, leaving ",x". Without a closing quote the rest of the text is
  // the token. Text that does not begin with the quote is left as it is and gives an empty token.
  struct {
    const char *in, *token, *rest;
  } cases[] = {
      {"\"a\"\"b\",x", "a\"b", ",x"},
      {"\"unclosed", "unclosed", ""},
      {"no quote", "", "no quote"},
      {"", "", ""},
      {"\"\",next", "", ",next"},
      {"\"a\"\"\"", "a\"", ""},
  };
  for (auto& c : cases) {
    TmyString s(c.in);
    // The token has to be taken before the remainder is checked, because the call cuts it off s.
    EXPECT_EQ(Str(s.TakeQuoted('"')), c.token) << c.in;
    EXPECT_EQ(Str(s), c.rest) << c.in;
  }
}

TEST(StringQuoting, QuotedTextRoundTrips) {
  TmyString original("x \"y\" \"\"z");
  TmyString q = original.Quoted('"');
  EXPECT_EQ(Str(q.TakeQuoted('"')), Str(original));
  EXPECT_EQ(q.GetLength(), 0u);
}

// ---- paths ----------------------------------------------------------------------

TEST(StringPaths, BackslashIsTheOnlySeparator) {
  // The extension starts after the last dot, but a dot in front of the last backslash belongs to a
  // directory, so "D:\dir.x\file" has none. A slash does not separate: in "a/b.c/d" the whole text
  // is the name and "c/d" its extension.
  struct {
    const char *in, *path, *name, *ext, *noExt;
  } cases[] = {
      {"D:\\dir.x\\file", "D:\\dir.x", "file", "", "D:\\dir.x\\file"},
      {"D:\\dir\\file.txt", "D:\\dir", "file.txt", "txt", "D:\\dir\\file"},
      {"file.txt", "", "file.txt", "txt", "file"},
      {"D:\\a.b\\c", "D:\\a.b", "c", "", "D:\\a.b\\c"},
      {"a/b.c/d", "", "a/b.c/d", "c/d", "a/b"},
      {"archive.tar.gz", "", "archive.tar.gz", "gz", "archive.tar"},
  };
  for (auto& c : cases) {
    TmyString s(c.in);
    EXPECT_EQ(Str(s.ExtractFilePath()), c.path) << c.in;
    EXPECT_EQ(Str(s.ExtractFileName()), c.name) << c.in;
    EXPECT_EQ(Str(s.ExtractFileExt()), c.ext) << c.in;
    EXPECT_EQ(Str(s.RemoveFileExt()), c.noExt) << c.in;
  }
  // Without an extension the result has the 17 cells of a default string, not a block of 1.
  EXPECT_EQ(TmyString("D:\\dir.x\\file").ExtractFileExt().GetCapacity(), 17u);
}

TEST(StringPaths, UnresolvablePathGivesEmpty) {
  EXPECT_EQ(Str(TmyString("Q:\\no\\such\\path\\here.txt").GetLongPathName()), "");
  EXPECT_EQ(Str(TmyString("Q:\\no\\such\\path\\here.txt").GetShortPathName()), "");
  char dir[MAX_PATH];
  // The Windows directory is a path that exists on the machine running the test. Its spelling
  // varies, so the checks below ask for some text and a proper terminator and not for a fixed
  // name.
  GetWindowsDirectoryA(dir, MAX_PATH);
  TmyString resolved = TmyString(dir).GetLongPathName();
  EXPECT_GT(resolved.GetLength(), 0u);
  EXPECT_EQ(resolved.GetText()[resolved.GetLength()], 0);
}

// ---- numbers ----------------------------------------------------------------------

TEST(StringNumbers, ToInt64ReadsDecimalAndHexWithPrefix) {
  // Reading stops at the first character that does not fit, and text without a leading number
  // gives 0. The ten hex digits fill 40 bits and 9876543210 exceeds 32 bits, so a result cut to 32
  // bits fails here.
  struct {
    const char* text;
    bool hex;
    int64_t value;
  } cases[] = {
      {"1F", true, 31},
      {"0x1f", true, 31},
      {"0X1F", true, 31},
      {"ffffffffff", true, 0xFFFFFFFFFFLL},
      {"abc", false, 0},
      {" -12x", false, -12},
      {"  42 43", false, 42},
      {"9876543210", false, 9876543210LL},
      {"-9223372036854775808", false, INT64_MIN},
      {"", false, 0},
      {"zz", true, 0},
  };
  for (auto& c : cases)
    EXPECT_EQ(TmyString(c.text).ToInt64(c.hex), c.value) << c.text;
}

TEST(StringNumbers, ToDoubleReadsLeadingNumber) {
  EXPECT_DOUBLE_EQ(TmyString(" 3.25 dB").ToDouble(), 3.25);
  EXPECT_DOUBLE_EQ(TmyString("-1e3").ToDouble(), -1000.0);
  EXPECT_DOUBLE_EQ(TmyString("x1").ToDouble(), 0.0);
  EXPECT_DOUBLE_EQ(TmyString("").ToDouble(), 0.0);
}

// ---- printf conventions of the Windows run time ---------------------------------------

TEST(StringFormat, FollowsTheWindowsRunTimeConventions) {
  TmyString s;
  // The return value is the number of characters without the terminator: a minus sign and 13
  // digits.
  EXPECT_EQ(s.Format("%I64d", -1234567890123LL), 14);
  EXPECT_EQ(Str(s), "-1234567890123");
  // These values need the 64-bit size prefix; taken as 32-bit arguments, each would be cut and the
  // ones after it read from the wrong place.
  s.Format("%I64x|%I64X|%I64u", 0xABCDEF0123ULL, 0xABCDEF0123ULL,
           18446744073709551615ULL);
  EXPECT_EQ(Str(s), "abcdef0123|ABCDEF0123|18446744073709551615");
  // The star takes the width 6 from the argument list ahead of the value, so 42 is padded to
  // "000042".
  s.Format(".%0*I64d", 6, 42LL);
  EXPECT_EQ(Str(s), ".000042");
  s.Format("%.3f|%02d|%5.1f|%-4d|", 1.23456, 7, -3.14159, 12);
  EXPECT_EQ(Str(s), "1.235|07| -3.1|12  |");
  s.Format("%p", (void*)0x12ab);
  EXPECT_EQ(Str(s), "000012AB");  // 8 upper-case digits in the 32-bit program
  s.Format("%c%s%%%o", 'x', "yz", 8);
  EXPECT_EQ(Str(s), "xyz%10");
  s.Format("%hd|%ld|%i", (short)-1, 123456L, 9);
  EXPECT_EQ(Str(s), "-1|123456|9");
}

TEST(StringFormat, ArgumentsMayPointIntoTheOwnText) {
  TmyString s("tail");
  // The arguments point into the block that receives the result, so the output must be complete
  // before that block is overwritten or released. Its 14 characters need 15 cells.
  s.Format("head-%s-%s", s.GetText(), s.GetText());
  EXPECT_EQ(Str(s), "head-tail-tail");
  EXPECT_EQ(s.GetCapacity(), 15u);
}

TEST(StringFormat, ShorterOutputKeepsCapacityOfAPrivateBlock) {
  TmyString s("a long text here");
  s.Format("%d", 5);
  EXPECT_EQ(Str(s), "5");
  // The output is shorter than the 16 characters already there, so the block stays at 17. In
  // FormatShrinksReserve the output is longer than the empty text, and there the reserve of 257
  // gives way to an exact 11.
  EXPECT_EQ(s.GetCapacity(), 17u);
}

// ---- date codes ----------------------------------------------------------------------

TEST(StringDateCode, ReadsYearMonthLetterDayAndNumber) {
  // Seconds are counted from 1 January 2000: 13 years and 4 leap days make 4749 days, and January,
  // February and 4 days of March add 63. The 4812 days give 415,756,800 seconds.
  const int32_t k20130305 = 13 * 365 * 86400 + 4 * 86400 /* leap days 00,04,08,12 */ +
                            (31 + 28 + 4) * 86400;
  // A code is two year digits, a month letter from A to L, two day digits and a three-digit
  // number; text after these eight characters is ignored. '@' is the character before 'A' and so
  // stands for month 0. Failure returns -1, because 0 is the valid result for 1 January 2000.
  struct {
    const char* text;
    int32_t seconds;
    int number;
  } cases[] = {
      {"13C05042", k20130305, 42},
      {"00A01000", 0, 0},
      {"00A02999tail", 86400, 999},
      {"13M05042", -1, -7},   // no 13th month
      {"13C3204x", -1, -7},   // not a digit at 7
      {"13C050", -1, -7},     // too short
      {"13B30001", -1, -7},   // 30 February
      {"13@05042", -1, -7},   // month 0
      {"13B29001", -1, -7},   // 29 February of a common year
      {"00B29001", (31 + 28) * 86400, 1},   // 2000 is a leap year
      {"12B29001", 12 * 365 * 86400 + 3 * 86400 + (31 + 28) * 86400, 1},
      {"13D31001", -1, -7},   // 31 April
      {"13L31001", 13 * 365 * 86400 + 4 * 86400 + 364 * 86400, 1},
      {"13A00001", -1, -7},   // day 0
      {"13A32001", -1, -7},   // day 32
  };
  for (auto& c : cases) {
    // The starting value of -7 cannot come from three digits, so finding it afterwards proves that
    // a rejected code leaves the number alone.
    int number = -7;
    EXPECT_EQ(TmyString(c.text).ParseDateCode(&number), c.seconds) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
  }
  EXPECT_EQ(TmyString("13C05042").ParseDateCode(nullptr), k20130305);
}

// ---- allocations ---------------------------------------------------------------------

// A block the heap cannot give, or a length past 32 bits, throws bad_alloc
// and leaves the string as it was, never a string over a missing block.
TEST(StringAllocation, ImpossibleBlocksThrowAndLeaveTheStringIntact) {
  TmyString s("abc");
  // One more cell for the terminator would wrap 0xFFFFFFFF to 0 in 32 bits and ask for a tiny
  // block, so the size must be checked before the addition is trusted.
  EXPECT_THROW(s.PadRight(0xFFFFFFFFu), std::bad_alloc);
  EXPECT_EQ(Str(s), "abc");
  EXPECT_THROW(s.Unshare(0x7FFFFFF0u), std::bad_alloc);  // 2 GB: more than a 32-bit heap gives
  EXPECT_EQ(Str(s), "abc");
  // The capacity of 4 shows that the old block was kept until a new one was there.
  EXPECT_EQ(s.GetCapacity(), 4u);
  EXPECT_THROW(TmyString(int(0x7FFFFFF0)), std::bad_alloc);
  TmyWString w(L"abc");
  EXPECT_THROW(w.PadRight(0xFFFFFFFFu), std::bad_alloc);
  EXPECT_THROW(TmyWString(int(0x7FFFFFF0)), std::bad_alloc);
}

// ---- code pages ------------------------------------------------------------------------

TEST(StringCodePages, ConvertsThroughTheAnsiCodePage) {
  // The expected bytes hold for this code page alone, where 0xE9 is é and 0x80 is the euro sign,
  // so on another system the test stops here instead of failing on each conversion.
  ASSERT_EQ(GetACP(), 1252u) << "tests pin the Western code page";
  // Code page 0 is the system's ANSI page, and a length of -1 reads up to the terminating zero.
  TmyString fromWide(L"Caf\u00e9 \u20ac", 0, -1);
  EXPECT_EQ(Str(fromWide), "Caf\xE9 \x80");
  EXPECT_EQ(fromWide.GetCapacity(), 8u);  // size query with NUL, + 1
  // With an explicit count no terminator is part of the input, and the conversion stops after
  // three characters.
  TmyString counted(L"abcdef", 0, 3);
  EXPECT_EQ(Str(counted), "abc");
  EXPECT_EQ(Str(TmyString((const wchar_t*)nullptr, 0, -1)), "");

  wchar_t wide[16];
  EXPECT_EQ(TmyString("Caf\xE9").ToWide(wide, 16, 0), 4);
  EXPECT_EQ(std::wstring(wide), L"Caf\u00e9");
  // Eight characters do not fit into four cells, and the answer is -1 instead of a shortened text.
  EXPECT_EQ(TmyString("too long").ToWide(wide, 4, 0), -1);
  // To the Windows conversion call a size of 0 means a query for the needed length, whose positive
  // answer would look like success; ToWide reports -1 instead.
  EXPECT_EQ(TmyString("x").ToWide(wide, 0, 0), -1);

  EXPECT_EQ(Str(TmyString("Caf\xE9").ConvertCodePage(0, CP_UTF8)), "Caf\xC3\xA9");
  EXPECT_EQ(Str(TmyString("Caf\xC3\xA9").ConvertCodePage(CP_UTF8, 0)), "Caf\xE9");
  // An unknown code page gives an empty string and no exception.
  EXPECT_EQ(Str(TmyString("x").ConvertCodePage(0, 12345678)), "");
}

}  // namespace
