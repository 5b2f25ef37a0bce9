// TmyString: the narrow (system ANSI code page) copy-on-write string of the
// class library, and TmyStringBlock, the shared heap block behind it and
// behind its UTF-16 twin TmyWString (mywstring.h).
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdint>

// One heap allocation: four 32-bit header words, then `capacity` character
// cells (8-bit for TmyString, 16-bit for TmyWString). Invariants: length <
// capacity and the cell at `length` is NUL; a block with refCount > 1 is never
// changed by the string classes (they make it private first).
struct TmyStringBlock {
  int32_t tag;           // free word for the holder; 0 in every new block
  uint32_t length;       // characters before the terminator
  uint32_t capacity;     // cells, the terminator's included
  volatile LONG refCount;  // holders; changed only by Interlocked operations

  template <class C> C* Cells() { return reinterpret_cast<C*>(this + 1); }
};
static_assert(sizeof(TmyStringBlock) == 16, "four 32-bit header words");

// Value type: one pointer, never null (the empty string owns a block too).
// Copies share the block; a changing operation on a shared block first moves
// the changed string to a private copy. Exact-size blocks: growing the text
// reallocates to exactly the new size (no doubling), so a reserve made with
// the capacity constructor lasts only until the first append asks for less.
// Comparison and search are ordinal (unsigned bytes) and case-sensitive; the
// NoCase forms and ToLower/ToUpper fold only A to Z. Nothing reports errors:
// failed conversions give "", 0 or -1 and positions are cut to the text. A
// block the heap cannot give (or a length past 32 bits) throws std::bad_alloc.
// One object is not to be used by two threads at once; copies may live and die
// on different threads.
class TmyString {
 public:
  // Empty text with room for at least 16 characters (capacity 17).
  TmyString();
  // Empty text; capacity max(capacity, 16) + 1, compared unsigned.
  explicit TmyString(int capacity);
  // A copy of NUL-terminated text (capacity length + 1); null gives "" with
  // capacity 1.
  TmyString(const char* text);
  // `length` characters of a buffer that need not be NUL-terminated, copied
  // by length (a NUL inside is kept with what follows it): call UpdateLength
  // to take the length from a zero-padded field.
  TmyString(const char* buffer, int length);
  // WideCharToMultiByte(codePage, 0) of `count` UTF-16 units (-1: up to and
  // including the NUL); "" when the conversion fails. Callers pass code page 0.
  TmyString(const wchar_t* text, int codePage, int count);
  TmyString(const TmyString& other);  // shares the block
  ~TmyString();

  TmyString& operator=(const TmyString& other);
  // The source may lie inside this string's own text.
  TmyString& operator=(const char* text);

  // Access.
  unsigned GetLength() const { return fBlock->length; }
  unsigned GetCapacity() const { return fBlock->capacity; }
  // The first character, writable, without unsharing: the fill pattern is
  // TmyString s(n); SystemCall(s.GetText(), s.GetCapacity()); s.UpdateLength();
  char* GetText() const { return fBlock->Cells<char>(); }
  // NUL into the last cell, then length = strlen; does not unshare.
  unsigned UpdateLength();
  // Makes the block private with at least `capacity` cells; a private block
  // asked for more than length + 1 cells is reallocated to exactly that many
  // (also when that is fewer than it has), new cells from `length` on 0.
  void Unshare(unsigned capacity);
  // Unshares and returns the cell; at or past the capacity: a static dummy
  // cell that belongs to no string. Positions length..capacity-1 are allowed;
  // the caller then restores the NUL or calls UpdateLength.
  char& operator[](unsigned position);
  // The cell without unsharing; the dummy cell at or past the capacity.
  const char* GetCharPtr(unsigned position) const;
  bool IsDigitAt(unsigned position) const;
  // Copies min(size, length + 1) characters: no NUL when size <= length.
  unsigned CopyTo(char* buffer, unsigned size) const;
  void SetTag(int32_t tag);  // makes the block private first
  int32_t GetTag() const { return fBlock->tag; }

  // Building and changing.
  TmyString operator+(const TmyString& other) const;
  TmyString operator+(const char* text) const;
  friend TmyString operator+(const char* text, const TmyString& s);
  // Unshare with the new length + 1, then append. The operand may be this
  // string or lie inside its text (its old text is appended once).
  TmyString& operator+=(const TmyString& other);
  TmyString& operator+=(const char* text);
  TmyString& operator+=(char c);
  // printf-style output of the Windows run time ("%I64d", "%p" as 8 upper-
  // case hex digits in 32-bit code) replaces the text; returns the new length.
  // The arguments may point into this string's own text.
  int Format(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
  int FormatV(const char* format, va_list args)
      __attribute__((format(ms_printf, 2, 0)));
  void PadRight(unsigned length);  // spaces up to `length`
  void InsertChar(char c, unsigned position);  // position cut to the length
  TmyString& DeleteLast(int count);
  void DeleteFirst(unsigned count);  // more than the length empties the text
  // Removes leading and trailing codes 0 to 32 in place; bytes 128 to 255 stay.
  TmyString& Trim();

  // Comparison: byte by byte as unsigned values, as strcmp.
  bool operator==(const TmyString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const TmyString& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }
  int Compare(const TmyString& other) const;
  int Compare(const char* text) const;
  bool operator>(const TmyString& other) const { return Compare(other) > 0; }
  bool operator<(const TmyString& other) const { return Compare(other) < 0; }
  bool operator>=(const TmyString& other) const { return Compare(other) >= 0; }
  bool operator<=(const TmyString& other) const { return Compare(other) <= 0; }
  bool operator>(const char* text) const { return Compare(text) > 0; }
  bool operator<(const char* text) const { return Compare(text) < 0; }
  bool operator>=(const char* text) const { return Compare(text) >= 0; }
  bool operator<=(const char* text) const { return Compare(text) <= 0; }

  // Search: positions, -1 when not found. Find compares as strncmp at every
  // position from start to length - patternLength; an empty pattern is found
  // at start. FindLast starts at min(start, length - patternLength), so -1
  // searches from the end.
  int Find(const char* pattern, int length, int start) const;
  int Find(const TmyString& pattern, int start) const;
  int FindNoCase(const char* pattern, int length, int start) const;
  int FindLast(const char* pattern, int length, unsigned start) const;
  int FindLastNoCase(const char* pattern, int length, unsigned start) const;
  int FindChar(char c, unsigned start) const;
  int FindLastChar(char c, unsigned start) const;  // start past end: from end

  // Pieces and transforms: new strings, the receiver unchanged.
  TmyString SubString(unsigned start, unsigned count) const;
  TmyString Replace(unsigned start, unsigned count,
                    const TmyString& replacement) const;
  TmyString ReplaceChar(char from, char to) const;
  TmyString ToLower() const;
  TmyString ToUpper() const;
  // '"', the text with every c doubled, '"'.
  TmyString Quoted(char c) const;
  // Takes a c-quoted token (cc stands for c) off the front of the receiver;
  // "" and no change when the text does not start with c.
  TmyString TakeQuoted(char c);
  // The same token read where it stands: it starts at start and ends by end
  // at the latest; *after is the position past it (start without a c
  // there). The text is not changed.
  TmyString QuotedAt(char c, unsigned start, unsigned end, unsigned* after) const;

  // Paths: the backslash is the only separator.
  TmyString ExtractFilePath() const;
  TmyString ExtractFileName() const;
  TmyString ExtractFileExt() const;  // "" when a backslash follows the "."
  TmyString RemoveFileExt() const;
  TmyString GetLongPathName() const;   // "" when the path cannot be resolved
  TmyString GetShortPathName() const;

  // Conversions.
  // scanf "%I64x" (hex, "0x" allowed) or "%I64d"; 0 when nothing reads.
  int64_t ToInt64(bool hex) const;
  double ToDouble() const;  // scanf "%lf"; 0.0 when nothing reads
  // MultiByteToWideChar(codePage, MB_PRECOMPOSED) of the text and its NUL;
  // returns the wide characters without the NUL, -1 on failure.
  int ToWide(wchar_t* buffer, int size, int codePage) const;
  // Re-encodes through UTF-16; "" on failure.
  TmyString ConvertCodePage(int sourceCodePage, int targetCodePage) const;
  // "YYMDDNNN" (month letter A..L): seconds since 2000-01-01 00:00 of the
  // date and NNN into *number; -1 (number untouched) when malformed.
  int32_t ParseDateCode(int* number) const;

 private:
  explicit TmyString(TmyStringBlock* block) : fBlock(block) {}
  void Release();

  TmyStringBlock* fBlock;
  static char sDummyCell;
};
