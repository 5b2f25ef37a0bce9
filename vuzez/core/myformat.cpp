// Number and size formatting (myformat.h) and the wide forms that are static
// members of TmyWString. Floating-point text comes from the system C run
// time through TmyString::Format, so it rounds as the program's other
// printf output does.
#include "myformat.h"

#include <cstring>

#include "mywstring.h"

namespace {

// Decimal digits of a magnitude, most significant first; returns the count.
unsigned Digits(uint64_t v, char* out) {
  char tmp[20];
  unsigned n = 0;
  do {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  for (unsigned i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

TmyString UnsignedToStr(uint64_t v) {
  char digits[20];
  return TmyString(digits, int(Digits(v, digits)));
}

bool EndsWith(const TmyString& s, char c) {
  return s.GetLength() > 0 && s.GetText()[s.GetLength() - 1] == c;
}

// Removes trailing c characters, at most `limit`, never the first character.
void StripTrailing(TmyString& s, char c, unsigned limit = ~0u) {
  unsigned n = 0, len = s.GetLength();
  while (n < limit && len - n > 1 && s.GetText()[len - n - 1] == c) ++n;
  if (n) s.DeleteLast(int(n));
}

void StripPoint(TmyString& s) {
  if (EndsWith(s, '.')) s.DeleteLast(1);
}

// Inserts a "." so that `decimals` digits follow it, padding with zeros in
// front when there are not enough digits for one before the point.
void InsertPoint(TmyString& digits, unsigned decimals) {
  while (digits.GetLength() <= decimals) digits.InsertChar('0', 0);
  digits.InsertChar('.', digits.GetLength() - decimals);
}

// Exponent form in at most 16 characters, mantissa zeros removed
// ("1e+020"): used where cutting the fixed-point text would change the number.
TmyString ExponentForm(double value) {
  TmyString t;
  for (int precision = 15; precision >= 0; --precision)
    if (t.Format("%.*e", precision, value) <= 16) break;
  int e = t.FindChar('e', 0);
  if (e > 0 && t.FindChar('.', 0) >= 0) {
    unsigned end = unsigned(e);
    while (end > 1 && t.GetText()[end - 1] == '0') --end;
    if (t.GetText()[end - 1] == '.') --end;
    t = t.Replace(end, unsigned(e) - end, TmyString(""));
  }
  return t;
}

// The wide form of formatter output: ASCII as it stands, anything else
// (pattern literals) through code page 0.
TmyWString Widen(const TmyString& s) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(s.GetText());
  unsigned len = s.GetLength();
  for (unsigned i = 0; i < len; ++i)
    if (text[i] >= 128) return TmyWString(s.GetText(), 0, int(len));
  TmyWString w{int(len)};
  wchar_t* out = w.GetText();
  for (unsigned i = 0; i < len; ++i) out[i] = wchar_t(text[i]);
  out[len] = 0;
  w.UpdateLength();
  return w;
}

const uint64_t kPow1000[] = {1, 1000, 1000000, 1000000000, 1000000000000ULL};

// Powers of 1000 without rounding: the byte count with a "." inserted so
// that 3 x exponent digits follow it, trailing zeros and a bare "." removed.
TmyString DecimalUnits(uint64_t bytes, unsigned exponent) {
  TmyString number = UnsignedToStr(bytes);
  if (exponent) {
    InsertPoint(number, exponent);
    StripTrailing(number, '0');
    StripPoint(number);
  }
  return number;
}

}  // namespace

TmyString IntToStr(int64_t value, unsigned minDigits, unsigned width) {
  char buf[20];
  uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  unsigned n = Digits(magnitude, buf);
  unsigned sign = value < 0 ? 1 : 0;
  unsigned zeros = minDigits > n ? minDigits - n : 0;
  unsigned spaces = width > sign + zeros + n ? width - (sign + zeros + n) : 0;
  TmyString s(StringOfChar(' ', int(spaces)));
  if (sign) s += '-';
  s += StringOfChar('0', int(zeros));
  s += TmyString(buf, int(n));
  return s;
}

TmyString IntToHex(uint64_t value, unsigned minDigits) {
  char out[16];
  unsigned n = 0;
  for (int nibble = 15; nibble >= 0; --nibble) {
    unsigned d = unsigned(value >> (nibble * 4)) & 15;
    if (n || d || unsigned(nibble) < minDigits || nibble == 0)
      out[n++] = "0123456789abcdef"[d];
  }
  return TmyString(out, int(n));
}

TmyString StringOfChar(char c, int count) {
  if (count < 0) count = 0;
  TmyString s(count + 1);
  std::memset(s.GetText(), c, size_t(count));
  s.GetText()[count] = 0;
  s.UpdateLength();
  return s;
}

TmyString FloatToStr(double value, int decimals, unsigned extraDecimals) {
  int places = decimals + int(extraDecimals);
  if (places < 0) places = 0;
  TmyString t;
  unsigned length = unsigned(t.Format("%.*f", places, value));
  if (length <= 17) {
    StripTrailing(t, '0', extraDecimals);
    StripPoint(t);
  }
  if (t.GetLength() <= 16) return t;
  // Cutting only fraction digits keeps the number; cutting into the
  // integer part would not.
  int point = t.FindChar('.', 0);
  unsigned integerPart = point < 0 ? t.GetLength() : unsigned(point);
  return integerPart <= 16 ? t.SubString(0, 16) : ExponentForm(value);
}

TmyString FrequencyToStr(int64_t hz, bool stripZeros, int unitExponent) {
  uint64_t magnitude = hz < 0 ? 0 - uint64_t(hz) : uint64_t(hz);
  const char* unit;
  unsigned e;
  switch (unitExponent) {
    case -1:
      if (magnitude >= 1000000000) unit = " GHz", e = 9;
      else if (magnitude >= 1000000) unit = " MHz", e = 6;
      else if (magnitude >= 1000) unit = " kHz", e = 3;
      else unit = " Hz", e = 0;
      break;
    case 3: unit = "kHz", e = 3; break;
    case 6: unit = "MHz", e = 6; break;
    case 9: unit = "GHz", e = 9; break;
    default: unit = "Hz", e = 0; break;
  }
  TmyString number = UnsignedToStr(magnitude);
  if (e) {
    InsertPoint(number, e);
    if (stripZeros) StripTrailing(number, '0');
  }
  StripPoint(number);
  return (hz < 0 ? TmyString("-") : TmyString("")) + number + unit;
}

TmyString ByteSizeToStr(uint64_t bytes, bool wholeUnits, bool base1024) {
  static const char* const kUnits[] = {" B", " kB", " MB", " GB", " TB"};
  unsigned exponent = 0;
  if (base1024) {
    while (exponent < 4 && bytes >= (uint64_t(1) << (10 * (exponent + 1)))) ++exponent;
    uint64_t divisor = uint64_t(1) << (10 * exponent);
    uint64_t b = bytes;
    if (wholeUnits) b = b > ~uint64_t(0) - divisor / 2 ? ~uint64_t(0) : b + divisor / 2;
    TmyString number = FloatToStr(double(b) / double(divisor), 0, 30);
    if (wholeUnits) {
      int point = number.FindChar('.', 1);
      if (point > 0) number.DeleteLast(int(number.GetLength()) - point - 1);
    } else {
      StripTrailing(number, '0');
    }
    StripPoint(number);
    return number + kUnits[exponent];
  }
  while (exponent < 4 && bytes >= kPow1000[exponent + 1]) ++exponent;
  uint64_t divisor = kPow1000[exponent];
  if (wholeUnits) {
    // (bytes + divisor / 2) / divisor without overflow (divisor is 1 or even).
    uint64_t rounded = bytes / divisor + (divisor > 1 && bytes % divisor >= divisor / 2);
    return UnsignedToStr(rounded) + kUnits[exponent];
  }
  return DecimalUnits(bytes, 3 * exponent) + kUnits[exponent];
}

TmyString DurationToStr(uint64_t milliseconds, bool withMilliseconds, bool withDays) {
  int ms = int(milliseconds % 1000);
  int seconds = int((milliseconds / 1000) % 60);
  int minutes = int((milliseconds / 60000) % 60);
  uint64_t hours = milliseconds / 3600000;
  uint64_t days = hours / 24;
  TmyString s;
  if (withDays && days) {
    const char* word = days == 1 ? "day" : "days";
    int h = int(hours % 24);
    if (withMilliseconds)
      s.Format(" %d %s %d:%02d:%02d.%03d", int(days), word, h, minutes, seconds, ms);
    else
      s.Format("%d %s %d:%02d:%02d", int(days), word, h, minutes, seconds);
  } else if (withMilliseconds) {
    s.Format("%d:%02d:%02d.%03d", int(hours), minutes, seconds, ms);
  } else {
    s.Format("%d:%02d:%02d", int(hours), minutes, seconds);
  }
  return s;
}

TmyString IPAddressToStr(uint32_t address, bool lowFirst) {
  unsigned b[4];
  for (int i = 0; i < 4; ++i) b[i] = (address >> (8 * (lowFirst ? i : 3 - i))) & 0xFF;
  TmyString s;
  s.Format("%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return s;
}

TmyString BytesToHex(const void* data, unsigned length, unsigned group) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  TmyString s(int(2 * length + (group ? length / group : 0) + 1));
  char* out = s.GetText();
  unsigned k = 0;
  for (unsigned i = 0; i < length; ++i) {
    out[k++] = "0123456789abcdef"[bytes[i] >> 4];
    out[k++] = "0123456789abcdef"[bytes[i] & 15];
    if (group && (i + 1) % group == 0) out[k++] = ' ';
  }
  out[k] = 0;
  s.UpdateLength();
  return s;
}

TmyString IntToPatternStr(int64_t value, const TmyString& pattern, bool hex) {
  const char* p = pattern.GetText();
  auto isDigit = [&](int i) { return p[i] >= '0' && p[i] <= '9'; };
  TmyString result("");
  int i = int(pattern.GetLength()) - 1, j = i;
  while (i >= 0) {
    while (i >= 0 && !isDigit(i)) --i;
    result = pattern.SubString(unsigned(i + 1), unsigned(j - i)) + result;
    j = i;
    if (i < 0) break;
    while (i >= 0 && isDigit(i)) --i;
    TmyString run = pattern.SubString(unsigned(i + 1), unsigned(j - i));
    int64_t radix = run.ToInt64(hex);
    if (radix <= 0) break;
    unsigned width = run.GetText()[0] == '0' ? run.GetLength() - 1 : 0;
    int64_t digit = value % radix;
    result = (hex ? IntToHex(uint64_t(digit), width) : IntToStr(digit, width)) + result;
    value /= radix;
    if (value == 0) break;
    j = i;
  }
  if (value > 0 && !isDigit(0))
    result = (hex ? IntToHex(uint64_t(value)) : IntToStr(value)) + result;
  return result;
}

// ---- wide forms ----------------------------------------------------------------

TmyWString TmyWString::IntToStr(int64_t value, unsigned minDigits, unsigned width) {
  return Widen(::IntToStr(value, minDigits, width));
}

TmyWString TmyWString::IntToHex(uint64_t value, unsigned minDigits) {
  return Widen(::IntToHex(value, minDigits));
}

TmyWString TmyWString::Repeat(wchar_t c, int count) {
  if (count < 0) count = 0;
  TmyWString s(count + 1);
  wchar_t* out = s.GetText();
  for (int i = 0; i < count; ++i) out[i] = c;
  out[count] = 0;
  s.UpdateLength();
  return s;
}

TmyWString TmyWString::FloatToStr(double value, int decimals, unsigned extraDecimals) {
  return Widen(::FloatToStr(value, decimals, extraDecimals));
}

TmyWString TmyWString::FrequencyToStr(int64_t hz, bool stripZeros, int unitExponent) {
  return Widen(::FrequencyToStr(hz, stripZeros, unitExponent));
}

TmyWString TmyWString::ByteSizeToStr(uint64_t bytes, bool wholeUnits) {
  static const char* const kUnits[] = {" B", " kB", " MB", " GB"};
  unsigned exponent = 0;
  while (exponent < 3 && bytes >= kPow1000[exponent + 1]) ++exponent;
  TmyString number = wholeUnits ? UnsignedToStr(bytes / kPow1000[exponent])
                                : DecimalUnits(bytes, 3 * exponent);
  return Widen(number + kUnits[exponent]);
}

TmyWString TmyWString::DurationToStr(uint64_t milliseconds, bool withMilliseconds) {
  int ms = int(milliseconds % 1000);
  int seconds = int((milliseconds / 1000) % 60);
  int minutes = int((milliseconds / 60000) % 60);
  int hours = int(milliseconds / 3600000);
  TmyWString s;
  if (withMilliseconds)
    s.Format(L"%d:%02d:%02d.%03d", hours, minutes, seconds, ms);
  else
    s.Format(L"%d:%02d:%02d", hours, minutes, seconds);
  return s;
}

TmyWString TmyWString::BytesToHex(const void* data, unsigned length, unsigned group) {
  return Widen(::BytesToHex(data, length, group));
}

TmyWString TmyWString::IntToPatternStr(int64_t value, const TmyString& pattern, bool hex) {
  return Widen(::IntToPatternStr(value, pattern, hex));
}
