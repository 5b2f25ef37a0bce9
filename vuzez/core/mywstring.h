// TmyWString: the UTF-16 twin of TmyString (mystring.h), on the same shared
// TmyStringBlock with 16-bit cells, plus the wide forms of the number
// formatters (implemented with the narrow ones in myformat.cpp).
#pragma once

#include "mystring.h"

// Same copy-on-write design as TmyString; the differences: the capacity
// constructor has no minimum, and a private block grows only past its
// current capacity, so a reserve lasts until the text outgrows it. There is
// no writable access by position (GetChar reads, never unshares).
class TmyWString {
 public:
  TmyWString();                        // capacity 17
  explicit TmyWString(int capacity);   // capacity + 1 cells, no minimum
  TmyWString(const wchar_t* text);     // null gives "" with capacity 1
  // `length` code units, copied by length (a NUL inside is kept).
  TmyWString(const wchar_t* buffer, int length);
  // MultiByteToWideChar(codePage, MB_PRECOMPOSED | MB_ERR_INVALID_CHARS) of
  // `count` bytes (negative: up to and including the NUL); "" when the text
  // is invalid in the code page. Callers pass code page 0.
  TmyWString(const char* text, int codePage, int count);
  TmyWString(const TmyWString& other);  // shares the block
  ~TmyWString();

  TmyWString& operator=(const TmyWString& other);
  TmyWString& operator=(const wchar_t* text);  // may point into the own text

  unsigned GetLength() const { return fBlock->length; }
  unsigned GetCapacity() const { return fBlock->capacity; }
  wchar_t* GetText() const { return fBlock->Cells<wchar_t>(); }
  unsigned UpdateLength();
  void Unshare(unsigned capacity);
  wchar_t GetChar(unsigned position) const;  // 0 at or past the capacity
  bool IsDigitAt(unsigned position) const;
  unsigned CopyTo(wchar_t* buffer, unsigned size) const;
  void SetTag(int32_t tag);
  int32_t GetTag() const { return fBlock->tag; }

  TmyWString operator+(const TmyWString& other) const;
  TmyWString operator+(const wchar_t* text) const;
  friend TmyWString operator+(const wchar_t* text, const TmyWString& s);
  // The narrow text is converted with code page 0 first.
  friend TmyWString operator+(const char* text, const TmyWString& s);
  TmyWString& operator+=(const TmyWString& other);
  TmyWString& operator+=(const wchar_t* text);
  TmyWString& operator+=(wchar_t c);
  // Wide printf of the Windows run time (%s takes a wide string).
  int Format(const wchar_t* format, ...);
  int FormatV(const wchar_t* format, va_list args);
  void PadRight(unsigned length);
  void InsertChar(wchar_t c, unsigned position);
  TmyWString& DeleteLast(int count);
  void DeleteFirst(unsigned count);
  TmyWString& Trim();  // code units 0 to 32

  // Ordinal comparison of code units as unsigned values, as wcscmp.
  bool operator==(const TmyWString& other) const;
  bool operator==(const wchar_t* text) const;
  bool operator!=(const TmyWString& other) const { return !(*this == other); }
  bool operator!=(const wchar_t* text) const { return !(*this == text); }
  int Compare(const TmyWString& other) const;
  int Compare(const wchar_t* text) const;
  bool operator>(const TmyWString& other) const { return Compare(other) > 0; }
  bool operator<(const TmyWString& other) const { return Compare(other) < 0; }
  bool operator>=(const TmyWString& other) const { return Compare(other) >= 0; }
  bool operator<=(const TmyWString& other) const { return Compare(other) <= 0; }
  bool operator>(const wchar_t* text) const { return Compare(text) > 0; }
  bool operator<(const wchar_t* text) const { return Compare(text) < 0; }
  bool operator>=(const wchar_t* text) const { return Compare(text) >= 0; }
  bool operator<=(const wchar_t* text) const { return Compare(text) <= 0; }

  int Find(const wchar_t* pattern, int length, int start) const;
  int Find(const TmyWString& pattern, int start) const;
  int FindNoCase(const wchar_t* pattern, int length, int start) const;
  int FindLast(const wchar_t* pattern, int length, unsigned start) const;
  int FindLastNoCase(const wchar_t* pattern, int length, unsigned start) const;
  int FindChar(wchar_t c, unsigned start) const;
  int FindLastChar(wchar_t c, unsigned start) const;

  TmyWString SubString(unsigned start, unsigned count) const;
  TmyWString Replace(unsigned start, unsigned count,
                     const TmyWString& replacement) const;
  TmyWString ReplaceChar(wchar_t from, wchar_t to) const;
  TmyWString ToLower() const;  // A..Z only
  TmyWString ToUpper() const;
  TmyWString Quoted(wchar_t c) const;
  TmyWString TakeQuoted(wchar_t c);
  TmyWString QuotedAt(wchar_t c, unsigned start, unsigned end, unsigned* after) const;

  TmyWString ExtractFilePath() const;
  TmyWString ExtractFileName() const;
  // The narrow rule: "" (capacity 17) when there is no "." or a backslash
  // follows the last one.
  TmyWString ExtractFileExt() const;
  TmyWString RemoveFileExt() const;
  TmyWString GetLongPathName() const;
  TmyWString GetShortPathName() const;

  int64_t ToInt(bool hex) const;  // scanf "%I64x" / "%I64d"; 0 when nothing reads
  double ToDouble() const;        // scanf "%lf"
  TmyString ToNarrow() const;     // code page 0 over the whole length

  // Wide forms of the formatters of myformat.h, same texts character for
  // character; ByteSizeToStr knows only powers of 1000 up to GB and cuts
  // toward zero, DurationToStr has no day forms.
  static TmyWString IntToStr(int64_t value, unsigned minDigits = 0, unsigned width = 0);
  static TmyWString IntToHex(uint64_t value, unsigned minDigits = 0);
  static TmyWString Repeat(wchar_t c, int count);
  static TmyWString FloatToStr(double value, int decimals, unsigned extraDecimals);
  static TmyWString FrequencyToStr(int64_t hz, bool stripZeros, int unitExponent);
  static TmyWString ByteSizeToStr(uint64_t bytes, bool wholeUnits);
  static TmyWString DurationToStr(uint64_t milliseconds, bool withMilliseconds);
  static TmyWString BytesToHex(const void* data, unsigned length, unsigned group);
  static TmyWString IntToPatternStr(int64_t value, const TmyString& pattern, bool hex);

 private:
  explicit TmyWString(TmyStringBlock* block) : fBlock(block) {}
  void Release();

  TmyStringBlock* fBlock;
};
