// Tests of the number and size formatters and their wide forms: each
// formatter's examples and edges as tables of input and exact text.
#include "myformat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mywstring.h"

namespace {

std::string Str(const TmyString& s) { return std::string(s.GetText(), s.GetLength()); }
std::wstring Str(const TmyWString& s) { return std::wstring(s.GetText(), s.GetLength()); }
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(FormatIntToStr, PadsDigitsThenWidth) {
  struct {
    int64_t v;
    unsigned digits, width;
    const char* text;
  } cases[] = {
      {-5, 3, 0, "-005"},   {5, 3, 6, "   005"}, {0, 0, 0, "0"},
      {42, 0, 5, "   42"},  {-42, 0, 5, "  -42"}, {123, 2, 0, "123"},
      {INT64_MIN, 0, 0, "-9223372036854775808"},
      {INT64_MAX, 0, 0, "9223372036854775807"},
      {-7, 2, 5, "  -07"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Str(IntToStr(c.v, c.digits, c.width)), c.text);
    EXPECT_EQ(Str(TmyWString::IntToStr(c.v, c.digits, c.width)), Widen(c.text));
  }
}

TEST(FormatIntToHex, WritesNibblesFromTheFirstSignificantOne) {
  struct {
    uint64_t v;
    unsigned digits;
    const char* text;
  } cases[] = {
      {255, 4, "00ff"},     {0, 0, "0"},        {~0ULL, 20, "ffffffffffffffff"},
      {0x1a, 0, "1a"},      {0, 3, "000"},      {0x12345, 2, "12345"},
      {0xABCDEF0123456789ULL, 0, "abcdef0123456789"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Str(IntToHex(c.v, c.digits)), c.text);
    EXPECT_EQ(Str(TmyWString::IntToHex(c.v, c.digits)), Widen(c.text));
  }
}

TEST(FormatStringOfChar, RepeatsWithCapacityOfCountPlusOne) {
  EXPECT_EQ(Str(StringOfChar('x', 3)), "xxx");
  EXPECT_EQ(Str(StringOfChar('x', 0)), "");
  EXPECT_EQ(StringOfChar('x', 20).GetCapacity(), 22u);
  TmyWString w = TmyWString::Repeat(L'-', 3);
  EXPECT_EQ(Str(w), L"---");
  EXPECT_EQ(w.GetCapacity(), 5u);
}

TEST(FormatFloatToStr, FixedPointWithExtraZerosRemoved) {
  struct {
    double v;
    int decimals;
    unsigned extra;
    const char* text;
  } cases[] = {
      {2.5, 1, 2, "2.5"},
      {2.0, 0, 3, "2"},
      {-0.05, 2, 0, "-0.05"},
      {1.5, 0, 30, "1.50000000000000"},  // fraction digits cut at 16 characters
      {-6.0, 1, 0, "-6.0"},
      {3.14159, 2, 2, "3.1416"},
      {2.5, 1, 3, "2.5"},
      {10.0, 0, 2, "10"},
      {100.0, 0, 0, "100"},
      {0.0, 0, 0, "0"},
      {123456789012.345678, 0, 6, "123456789012.345"},
      {1234567890123456.0, 0, 0, "1234567890123456"},
      // An integer part longer than 16 characters is not cut into another
      // number: it is written in exponent form.
      {1e20, 0, 0, "1e+020"},
      {-1e20, 0, 0, "-1e+020"},
      {12345678901234567.0, 0, 0, "1.23456789e+016"},
      {1.25e300, 2, 0, "1.25e+300"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Str(FloatToStr(c.v, c.decimals, c.extra)), c.text) << c.v;
    EXPECT_LE(FloatToStr(c.v, c.decimals, c.extra).GetLength(), 16u);
    EXPECT_EQ(Str(TmyWString::FloatToStr(c.v, c.decimals, c.extra)), Widen(c.text));
  }
}

TEST(FormatFrequencyToStr, PlacesThePointAtTheUnit) {
  struct {
    int64_t hz;
    bool strip;
    int unit;
    const char* text;
  } cases[] = {
      {7050000, true, -1, "7.05 MHz"},
      {7050000, false, -1, "7.050000 MHz"},
      {500, true, 3, "0.5kHz"},
      {0, true, -1, "0 Hz"},
      {-1500, true, -1, "-1.5 kHz"},
      {999, true, -1, "999 Hz"},
      {1000, true, -1, "1 kHz"},
      {1000, false, -1, "1.000 kHz"},
      {14200000000LL, true, -1, "14.2 GHz"},
      {5, false, 6, "0.000005MHz"},
      {10, true, 3, "0.01kHz"},
      {100, true, 0, "100Hz"},
      {7050000, true, 9, "0.00705GHz"},
      {INT64_MIN, true, -1, "-9223372036.854775808 GHz"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Str(FrequencyToStr(c.hz, c.strip, c.unit)), c.text) << c.hz;
    EXPECT_EQ(Str(TmyWString::FrequencyToStr(c.hz, c.strip, c.unit)), Widen(c.text));
  }
}

TEST(FormatByteSizeToStr, PowersOf1024And1000) {
  struct {
    uint64_t bytes;
    bool whole, base1024;
    const char* text;
  } cases[] = {
      {1536, false, true, "1.5 kB"},
      {1536, true, true, "2 kB"},
      {1500, false, false, "1.5 kB"},
      {999, false, false, "999 B"},
      {2500000000000ULL, true, false, "3 TB"},
      {0, false, true, "0 B"},
      {0, true, true, "0 B"},
      {0, false, false, "0 B"},
      {0, true, false, "0 B"},
      {1023, false, true, "1023 B"},
      {1024, false, true, "1 kB"},
      {1000, false, false, "1 kB"},
      {100, false, false, "100 B"},
      {1572864, false, true, "1.5 MB"},
      {1499, true, false, "1 kB"},
      {1500, true, false, "2 kB"},
      {1234567, false, false, "1.234567 MB"},
      {5ULL << 40, false, true, "5 TB"},
      {1ULL << 50, false, true, "1024 TB"},
      {~0ULL, true, false, "18446744 TB"},
  };
  for (auto& c : cases)
    EXPECT_EQ(Str(ByteSizeToStr(c.bytes, c.whole, c.base1024)), c.text) << c.bytes;
}

TEST(FormatByteSizeToStr, WideFormKnowsOnlyPowersOf1000UpToGB) {
  struct {
    uint64_t bytes;
    bool whole;
    const wchar_t* text;
  } cases[] = {
      {1500, false, L"1.5 kB"},
      {1999, true, L"1 kB"},  // cut toward zero
      {2500000000000ULL, false, L"2500 GB"},
      {999, true, L"999 B"},
      {0, false, L"0 B"},
  };
  for (auto& c : cases) EXPECT_EQ(Str(TmyWString::ByteSizeToStr(c.bytes, c.whole)), c.text);
}

TEST(FormatDurationToStr, ClockTextWithOptionalDays) {
  struct {
    uint64_t ms;
    bool withMs, withDays;
    const char* text;
  } cases[] = {
      {3723004, false, false, "1:02:03"},
      {3723004, true, false, "1:02:03.004"},
      {90000000, false, true, "1 day 1:00:00"},
      {90000000, false, false, "25:00:00"},
      {180000000, true, true, " 2 days 2:00:00.000"},
      {0, false, false, "0:00:00"},
      {23 * 3600000ULL, false, true, "23:00:00"},
  };
  for (auto& c : cases)
    EXPECT_EQ(Str(DurationToStr(c.ms, c.withMs, c.withDays)), c.text) << c.ms;
  EXPECT_EQ(Str(TmyWString::DurationToStr(90000000, false)), L"25:00:00");
  EXPECT_EQ(Str(TmyWString::DurationToStr(3723004, true)), L"1:02:03.004");
}

TEST(FormatIPAddressToStr, EitherByteOrder) {
  EXPECT_EQ(Str(IPAddressToStr(16777343, true)), "127.0.0.1");
  EXPECT_EQ(Str(IPAddressToStr(16777343, false)), "1.0.0.127");
  EXPECT_EQ(Str(IPAddressToStr(0xC0A80A01, false)), "192.168.10.1");
}

TEST(FormatBytesToHex, GroupsBySpaces) {
  const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
  struct {
    unsigned group;
    const char* text;
  } cases[] = {{0, "01abff"}, {1, "01 ab ff "}, {2, "01ab ff"}, {3, "01abff "}};
  for (auto& c : cases) {
    EXPECT_EQ(Str(BytesToHex(bytes, 3, c.group)), c.text);
    EXPECT_EQ(Str(TmyWString::BytesToHex(bytes, 3, c.group)), Widen(c.text));
  }
  EXPECT_EQ(Str(BytesToHex(bytes, 0, 4)), "");
}

TEST(FormatIntToPatternStr, MixedRadixFromTheEnd) {
  struct {
    int64_t v;
    const char* pattern;
    bool hex;
    const char* text;
  } cases[] = {
      {3725, ":060:060", false, "1:02:05"},
      {65, ":060:060", false, "01:05"},
      {5, ":060:060", false, "05"},
      {3725, "060:060", false, "02:05"},  // what the first radix leaves is dropped
      {0, ":060:060", false, "00"},
      {90061, " d 024:060:060", false, "1 d 01:01:01"},
      {125, "T 060", false, "2T 05"},
      {0x1234, "0100.0100", true, "012.034"},
      {77, "", false, "77"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Str(IntToPatternStr(c.v, TmyString(c.pattern), c.hex)), c.text)
        << c.v << " " << c.pattern;
    EXPECT_EQ(Str(TmyWString::IntToPatternStr(c.v, TmyString(c.pattern), c.hex)),
              Widen(c.text));
  }
}

}  // namespace
