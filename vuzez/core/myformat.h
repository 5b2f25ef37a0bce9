// Number and size formatting of the class library: integers, fixed-point
// numbers, frequencies, byte sizes, durations, IPv4 addresses, hex dumps and
// the mixed-radix pattern formatter. Each returns a new TmyString and keeps
// no state; the wide forms are static members of TmyWString (mywstring.h).
#pragma once

#include "mystring.h"

// Decimal, "-" for negative values; zeros after the sign up to minDigits
// digits, then spaces in front up to `width` characters.
TmyString IntToStr(int64_t value, unsigned minDigits = 0, unsigned width = 0);
// Lower-case hex without prefix, at least minDigits digits (at most 16).
TmyString IntToHex(uint64_t value, unsigned minDigits = 0);
TmyString StringOfChar(char c, int count);
// Fixed point with decimals + extraDecimals digits after the point (rounded
// as printf "%.*f"), then up to extraDecimals trailing zeros and a bare "."
// removed. At most 16 characters: longer texts lose fraction digits, and a
// number whose integer part alone does not fit is written in exponent form.
TmyString FloatToStr(double value, int decimals, unsigned extraDecimals);
// Unit -1 picks " GHz", " MHz", " kHz" or " Hz" (with a space) by magnitude;
// 3, 6 or 9 give "kHz", "MHz", "GHz" without a space, anything else "Hz".
TmyString FrequencyToStr(int64_t hz, bool stripZeros, int unitExponent);
// " TB", " GB", " MB", " kB" or " B" in powers of 1024 or of 1000;
// wholeUnits rounds to the nearest whole unit.
TmyString ByteSizeToStr(uint64_t bytes, bool wholeUnits, bool base1024);
// "h:mm:ss" ("h:mm:ss.mmm"); with days and a day or more "d day(s) h:mm:ss".
TmyString DurationToStr(uint64_t milliseconds, bool withMilliseconds, bool withDays);
// Dotted decimal; lowFirst puts the least significant byte first.
TmyString IPAddressToStr(uint32_t address, bool lowFirst);
// Two lower-case digits per byte, a space after every group-th byte.
TmyString BytesToHex(const void* data, unsigned length, unsigned group);
// Mixed radix: the pattern is read from its end as literal runs and digit
// runs; each digit run is a radix ("060" = radix 60 with two digits). With
// ":060:060", 3725 gives "1:02:05". The value is 0 or more.
TmyString IntToPatternStr(int64_t value, const TmyString& pattern, bool hex);
