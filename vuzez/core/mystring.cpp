// TmyString: the narrow copy-on-write string of the class library. Block
// handling shared with TmyWString lives in mystringcore.h.
//
// printf and scanf go to the system C run time (msvcrt's _vscprintf,
// _vsnprintf, _snscanf), never to mingw's ANSI stdio emulation, which libstdc++
// switches on for the plain names: the program's texts rely on the Windows
// conventions ("%I64d", "%p" as upper-case hex of pointer width).
#include "mystring.h"

#include <cstdio>
#include <new>

#include "mydatetime.h"
#include "mystringcore.h"

using mystr::NewBlock;

// Stands in for any position at or past a block's capacity: operator[] and GetCharPtr hand out
// this one cell, shared by all strings, instead of an address outside the block.
char TmyString::sDummyCell = 0;

namespace {

uint32_t Len(const char* text) { return mystr::TextLength(text); }

}  // namespace

// ---- construction and lifetime ---------------------------------------------

TmyString::TmyString() : fBlock(NewBlock<char>(nullptr, 0, 17)) {}

// Asks for room for at least 16 characters plus one cell for the NUL: 5 gives 17 cells, 100 gives
// 101.
TmyString::TmyString(int capacity)
    : fBlock(NewBlock<char>(nullptr, 0,
                            (unsigned(capacity) > 16u ? unsigned(capacity) : 16u) + 1)) {}

TmyString::TmyString(const char* text) : fBlock(mystr::TextBlock(text)) {}

// A negative length counts as zero; converted to unsigned as it stands, it would ask for a huge
// block.
TmyString::TmyString(const char* buffer, int length)
    : fBlock(NewBlock<char>(buffer, length > 0 ? uint32_t(length) : 0, 0)) {}

TmyString::TmyString(const wchar_t* text, int codePage, int count) {
  // The first call only measures. With count -1 the system counts the terminating NUL too, with an
  // explicit count it converts just that many characters, so the block below gets one cell more
  // than measured. L"abc" with -1 in a single-byte code page measures 4 and gets 5 cells.
  int size = text ? WideCharToMultiByte(codePage, 0, text, count, nullptr, 0,
                                        nullptr, nullptr)
                  : 0;
  // A null text and a failed measurement both end here as 0 and give an empty string in a one-cell
  // block.
  if (size <= 0) size = 0;
  fBlock = NewBlock<char>(nullptr, 0, uint32_t(size) + 1);
  if (size > 0 &&
      WideCharToMultiByte(codePage, 0, text, count, GetText(), size, nullptr,
                          nullptr) > 0)
    UpdateLength();
  else
    GetText()[0] = 0;
}

TmyString::TmyString(const TmyString& other) : fBlock(mystr::Share(other.fBlock)) {}

TmyString::~TmyString() { Release(); }

void TmyString::Release() { mystr::ReleaseBlock(fBlock); }

TmyString& TmyString::operator=(const TmyString& other) {
  mystr::Assign(fBlock, other.fBlock);
  return *this;
}

TmyString& TmyString::operator=(const char* text) {
  mystr::Rebind(fBlock, mystr::TextBlock(text));
  return *this;
}

// ---- access ------------------------------------------------------------------

unsigned TmyString::UpdateLength() { return mystr::UpdateLength<char>(fBlock); }

void TmyString::Unshare(unsigned capacity) { mystr::Unshare<char>(fBlock, capacity); }

char& TmyString::operator[](unsigned position) {
  // The bound is the capacity, not the length, so the cells behind the text can be reached too.
  // Writing through the reference leaves the stored length as it was; UpdateLength must follow
  // when the end of the text has moved.
  if (position >= fBlock->capacity) return sDummyCell;
  // The reference can be written through, so the block must be private first, even if the caller
  // only reads. GetText comes after this call because another block may then be behind fBlock.
  Unshare(0);
  return GetText()[position];
}

// Does not unshare, so the pointer may lead into a block that other strings use as well; it is for
// reading only.
const char* TmyString::GetCharPtr(unsigned position) const {
  return position >= fBlock->capacity ? &sDummyCell : GetText() + position;
}

bool TmyString::IsDigitAt(unsigned position) const {
  return mystr::IsDigitAt<char>(fBlock, position);
}

unsigned TmyString::CopyTo(char* buffer, unsigned size) const {
  return mystr::CopyTo(fBlock, buffer, size);
}

void TmyString::SetTag(int32_t tag) {
  // The tag is kept in the block, not in the string object. Without this step, every string
  // sharing the block would get the new tag.
  Unshare(0);
  fBlock->tag = tag;
}

// ---- building and changing ----------------------------------------------------

TmyString TmyString::operator+(const TmyString& other) const {
  return TmyString(mystr::Concat<char>(GetText(), fBlock->length, other.GetText(),
                                       other.fBlock->length));
}

TmyString TmyString::operator+(const char* text) const {
  return TmyString(mystr::Concat<char>(GetText(), fBlock->length, text, Len(text)));
}

TmyString operator+(const char* text, const TmyString& s) {
  return TmyString(mystr::Concat<char>(text, Len(text), s.GetText(), s.fBlock->length));
}

TmyString& TmyString::operator+=(const TmyString& other) {
  mystr::Append(fBlock, other.GetText(), other.fBlock->length);
  return *this;
}

TmyString& TmyString::operator+=(const char* text) {
  mystr::Append(fBlock, text, Len(text));
  return *this;
}

TmyString& TmyString::operator+=(char c) {
  mystr::Append(fBlock, &c, 1);
  return *this;
}

int TmyString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatV(format, args);
  va_end(args);
  return n;
}

int TmyString::FormatV(const char* format, va_list args) {
  va_list measure;
  // Measuring uses up an argument list, and the arguments are needed again for the writing pass,
  // so it works on a copy. "%d" with 1234 measures 4, and 5 cells are requested to hold the NUL.
  va_copy(measure, args);
  int n = _vscprintf(format, measure);
  va_end(measure);
  if (n < 0) n = 0;  // a malformed format gives the empty text
  TmyStringBlock* target = mystr::FormatTarget<char>(fBlock, uint32_t(n) + 1);
  // With n at 0, for an empty result or a malformed format, the format is not run a second time
  // and FinishFormat is told of 0 characters.
  int written =
      n > 0 ? _vsnprintf(target->Cells<char>(), target->capacity, format, args) : 0;
  return mystr::FinishFormat<char>(fBlock, target, written);
}

void TmyString::PadRight(unsigned length) { mystr::PadRight<char>(fBlock, length); }

void TmyString::InsertChar(char c, unsigned position) {
  mystr::InsertChar(fBlock, c, position);
}

TmyString& TmyString::DeleteLast(int count) {
  mystr::DeleteLast<char>(fBlock, count);
  return *this;
}

void TmyString::DeleteFirst(unsigned count) { mystr::DeleteFirst<char>(fBlock, count); }

TmyString& TmyString::Trim() {
  mystr::Trim<char>(fBlock);
  return *this;
}

// ---- comparison --------------------------------------------------------------

bool TmyString::operator==(const TmyString& other) const { return Compare(other) == 0; }
bool TmyString::operator==(const char* text) const { return Compare(text) == 0; }
int TmyString::Compare(const TmyString& other) const {
  // Copies that still share a block are equal without a look at the text. Otherwise only the two
  // pointers are passed, no lengths, so the comparison depends on the terminating NUL.
  return fBlock == other.fBlock ? 0 : mystr::CompareText(GetText(), other.GetText());
}
int TmyString::Compare(const char* text) const {
  return mystr::CompareText<char>(GetText(), text);
}

// ---- search --------------------------------------------------------------------

int TmyString::Find(const char* pattern, int length, int start) const {
  // The last argument selects the case rule: false here and in FindLast, true in the two NoCase
  // variants.
  return mystr::Find(fBlock, pattern, length, start, false);
}
int TmyString::Find(const TmyString& pattern, int start) const {
  return mystr::Find<char>(fBlock, pattern.GetText(), int(pattern.GetLength()),
                           start, false);
}
int TmyString::FindNoCase(const char* pattern, int length, int start) const {
  return mystr::Find(fBlock, pattern, length, start, true);
}
int TmyString::FindLast(const char* pattern, int length, unsigned start) const {
  return mystr::FindLast(fBlock, pattern, length, start, false);
}
int TmyString::FindLastNoCase(const char* pattern, int length, unsigned start) const {
  return mystr::FindLast(fBlock, pattern, length, start, true);
}
int TmyString::FindChar(char c, unsigned start) const {
  return mystr::FindChar(fBlock, c, start);
}
int TmyString::FindLastChar(char c, unsigned start) const {
  return mystr::FindLastChar(fBlock, c, start);
}

// ---- pieces and transforms -------------------------------------------------------

TmyString TmyString::SubString(unsigned start, unsigned count) const {
  return TmyString(mystr::SubBlock<char>(fBlock, start, count));
}

TmyString TmyString::Replace(unsigned start, unsigned count,
                             const TmyString& replacement) const {
  // Limits start and count to the text before they are used; the subtraction for the tail below is
  // unsigned and would wrap otherwise. "abcdef" with start 2, count 3 and "XY" joins "ab", "XY"
  // and the 6 - 2 - 3 = 1 last character to "abXYf".
  mystr::ClipRange(fBlock->length, start, count);
  return TmyString(mystr::Concat<char>(GetText(), start, replacement.GetText(),
                                       replacement.GetLength(),
                                       GetText() + start + count,
                                       fBlock->length - start - count));
}

TmyString TmyString::ReplaceChar(char from, char to) const {
  return TmyString(mystr::MapCopy<char>(fBlock, [=](char c) { return c == from ? to : c; }));
}

TmyString TmyString::ToLower() const {
  return TmyString(mystr::MapCopy<char>(fBlock, mystr::FoldAscii<char>));
}

TmyString TmyString::ToUpper() const {
  return TmyString(mystr::MapCopy<char>(fBlock, mystr::UpperAscii<char>));
}

TmyString TmyString::Quoted(char c) const { return TmyString(mystr::Quoted(fBlock, c)); }

TmyString TmyString::TakeQuoted(char c) { return TmyString(mystr::TakeQuoted(fBlock, c)); }

TmyString TmyString::QuotedAt(char c, unsigned start, unsigned end, unsigned* after) const {
  uint32_t past = 0;
  TmyString token(mystr::QuotedAt(fBlock, start, end, c, &past));
  // The caller may pass null when the position behind the token is of no interest.
  if (after) *after = past;
  return token;
}

// ---- paths ---------------------------------------------------------------------

TmyString TmyString::ExtractFilePath() const {
  int p = mystr::LastBackslash<char>(fBlock);
  // The backslash itself is left out: "C:\dir\a.txt" gives "C:\dir", but "C:\a.txt" gives just
  // "C:". A name without a backslash has an empty path.
  return p < 0 ? TmyString("") : SubString(0, unsigned(p));
}

TmyString TmyString::ExtractFileName() const {
  int p = mystr::LastBackslash<char>(fBlock);
  // A count of ~0u means everything up to the end. Without a backslash the whole string is the
  // name; a path that ends in one has an empty name.
  return p < 0 ? *this : SubString(unsigned(p) + 1, ~0u);
}

TmyString TmyString::ExtractFileExt() const {
  int dot = mystr::ExtensionDot<char>(fBlock);
  // The extension comes without its dot, "txt" for "a.txt", while RemoveFileExt cuts before the
  // dot and gives "a".
  return dot < 0 ? TmyString(16) : SubString(unsigned(dot) + 1, ~0u);
}

TmyString TmyString::RemoveFileExt() const {
  int dot = mystr::ExtensionDot<char>(fBlock);
  return dot < 0 ? *this : SubString(0, unsigned(dot));
}

namespace {

// Shared by the long and short path queries, whose system functions have the same signature. The
// first call returns the size needed including the NUL, the second the length without it. A path
// that does not exist makes the system return 0, and the result is empty.
template <DWORD (WINAPI* Resolve)(LPCSTR, LPSTR, DWORD)>
TmyString ResolvePath(const char* path) {
  DWORD size = Resolve(path, nullptr, 0);
  if (size == 0) return TmyString("");
  TmyString r{int(size)};
  DWORD n = Resolve(path, r.GetText(), r.GetCapacity());
  // A return value not below the capacity is a new size request, not a length: the path's form
  // grew between the two calls and the buffer holds no usable text.
  if (n == 0 || n >= r.GetCapacity()) return TmyString("");
  // The system wrote straight into the block, so the stored length must be brought up to date.
  r.UpdateLength();
  return r;
}

}  // namespace

TmyString TmyString::GetLongPathName() const {
  return ResolvePath<::GetLongPathNameA>(GetText());
}

TmyString TmyString::GetShortPathName() const {
  return ResolvePath<::GetShortPathNameA>(GetText());
}

// ---- conversions ---------------------------------------------------------------

int64_t TmyString::ToInt64(bool hex) const {
  if (hex) {
    unsigned long long v = 0;
    // Scanned as unsigned so that all 64 bits can be given: sixteen F digits yield -1. Text that
    // does not start with a number gives 0, the same as a real zero; what follows the number is
    // ignored, so "12abc" read as decimal is 12.
    return _snscanf(GetText(), fBlock->length, "%I64x", &v) == 1 ? int64_t(v) : 0;
  }
  long long v = 0;
  return _snscanf(GetText(), fBlock->length, "%I64d", &v) == 1 ? v : 0;
}

double TmyString::ToDouble() const {
  double v = 0.0;
  if (_snscanf(GetText(), fBlock->length, "%lf", &v) != 1) return 0.0;
  return v;
}

int TmyString::ToWide(wchar_t* buffer, int size, int codePage) const {
  if (size <= 0) return -1;  // 0 would turn the call into a size query
  // The length passed includes the NUL, so the output is terminated and the result is one less
  // than the count: "abc" converts 4 cells and returns 3. A buffer that is too small gives -1, and
  // its contents must not be used. The flag depends on the code page because the system refuses
  // MB_PRECOMPOSED for some, UTF-8 among them.
  int n = MultiByteToWideChar(codePage, mystr::ComposeFlag(codePage, MB_PRECOMPOSED), GetText(),
                              int(fBlock->length) + 1, buffer, size);
  return n > 0 ? n - 1 : -1;
}

TmyString TmyString::ConvertCodePage(int sourceCodePage, int targetCodePage) const {
  int len = int(fBlock->length);
  if (len == 0) return TmyString("");
  // Converts by way of UTF-16, since the system has no direct step between two code pages. Lengths
  // are explicit throughout, so no NUL is counted or converted.
  int wn = MultiByteToWideChar(sourceCodePage, 0, GetText(), len, nullptr, 0);
  if (wn <= 0) return TmyString("");
  auto* wide = static_cast<wchar_t*>(std::malloc(size_t(wn) * sizeof(wchar_t)));
  if (!wide) throw std::bad_alloc();
  wn = MultiByteToWideChar(sourceCodePage, 0, GetText(), len, wide, wn);
  DWORD flags = mystr::ComposeFlag(targetCodePage, WC_COMPOSITECHECK);
  int n = wn > 0 ? WideCharToMultiByte(targetCodePage, flags, wide, wn, nullptr,
                                       0, nullptr, nullptr)
                 : 0;
  TmyString r(NewBlock<char>(nullptr, 0, uint32_t(n > 0 ? n : 0) + 1));
  if (n > 0 && WideCharToMultiByte(targetCodePage, flags, wide, wn, r.GetText(),
                                   n, nullptr, nullptr) == n) {
    // The conversion was given no NUL, so it wrote none; the terminator goes into the extra cell
    // before UpdateLength measures the text. If either pass fails, the result stays empty.
    r.GetText()[n] = 0;
    r.UpdateLength();
  }
  std::free(wide);
  return r;
}

// Reads two year digits, a month letter, two day digits and a three-digit number: "24C15007" is 15
// March 2024, number 7. Characters after the eighth are ignored. The result is the date in seconds
// since 2000, or -1 when refused, in which case number is left untouched.
int32_t TmyString::ParseDateCode(int* number) const {
  if (fBlock->length <= 7) return -1;
  static const unsigned kDigits[] = {0, 1, 3, 4, 5, 6, 7};
  for (unsigned p : kDigits)
    if (!IsDigitAt(p)) return -1;
  const char* t = GetText();
  SYSTEMTIME st = {};
  st.wYear = WORD(2000 + (t[0] - '0') * 10 + (t[1] - '0'));
  // 'A' is 65 and gives 1, 'L' gives 12. Other characters fall outside 1 to 12 and are refused
  // below: 'c' gives 35, and '0' wraps to 65520.
  st.wMonth = WORD((unsigned char)t[2] - 64);
  st.wDay = WORD((t[3] - '0') * 10 + (t[4] - '0'));
  // The date is checked here: not every system's conversion refuses a day
  // that the month does not have (29 February of a common year).
  static const WORD kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = st.wYear % 4 == 0 && (st.wYear % 100 != 0 || st.wYear % 400 == 0);
  // The month is tested first because it indexes kDays, which allows 29 days for February; the
  // leap year test then settles that one day.
  if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > kDays[st.wMonth - 1] ||
      (st.wMonth == 2 && st.wDay == 29 && !leap))
    return -1;
  TmyDateTime date(0);
  if (!date.FromSystemTime(st)) return -1;
  if (number) *number = (t[5] - '0') * 100 + (t[6] - '0') * 10 + (t[7] - '0');
  return int32_t(date.GetSecondsSince2000());
}
