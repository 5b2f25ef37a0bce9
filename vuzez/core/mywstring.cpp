// TmyWString: the UTF-16 copy-on-write string, on the block routines of
// mystringcore.h with 16-bit cells. Its number formatters are in myformat.cpp.
// printf and scanf are msvcrt's wide entry points (_vscwprintf, _vsnwprintf,
// _snwscanf), for the same Windows conventions as the narrow class.
#include "mywstring.h"

#include <cstdio>
#include <cwchar>

#include "mystringcore.h"

using mystr::NewBlock;

namespace {

uint32_t Len(const wchar_t* text) { return mystr::TextLength(text); }

}  // namespace

// ---- construction and lifetime ---------------------------------------------

TmyWString::TmyWString() : fBlock(NewBlock<wchar_t>(nullptr, 0, 17)) {}

TmyWString::TmyWString(int capacity)
    : fBlock(NewBlock<wchar_t>(nullptr, 0, unsigned(capacity) + 1)) {}

TmyWString::TmyWString(const wchar_t* text) : fBlock(mystr::TextBlock(text)) {}

TmyWString::TmyWString(const wchar_t* buffer, int length)
    : fBlock(NewBlock<wchar_t>(buffer, length > 0 ? uint32_t(length) : 0, 0)) {}

TmyWString::TmyWString(const char* text, int codePage, int count) {
  DWORD flags = mystr::ComposeFlag(codePage, MB_PRECOMPOSED) | MB_ERR_INVALID_CHARS;
  if (count < 0) count = -1;
  int size = text && count != 0
                 ? MultiByteToWideChar(codePage, flags, text, count, nullptr, 0)
                 : 0;
  if (size < 0) size = 0;
  fBlock = NewBlock<wchar_t>(nullptr, 0, uint32_t(size) + 1);
  if (size > 0 && MultiByteToWideChar(codePage, flags, text, count, GetText(),
                                      int(fBlock->capacity) - 1) > 0)
    UpdateLength();
  else
    GetText()[0] = 0;
}

TmyWString::TmyWString(const TmyWString& other) : fBlock(mystr::Share(other.fBlock)) {}

TmyWString::~TmyWString() { Release(); }

void TmyWString::Release() { mystr::ReleaseBlock(fBlock); }

TmyWString& TmyWString::operator=(const TmyWString& other) {
  mystr::Assign(fBlock, other.fBlock);
  return *this;
}

TmyWString& TmyWString::operator=(const wchar_t* text) {
  mystr::Rebind(fBlock, mystr::TextBlock(text));
  return *this;
}

// ---- access ------------------------------------------------------------------

unsigned TmyWString::UpdateLength() { return mystr::UpdateLength<wchar_t>(fBlock); }

void TmyWString::Unshare(unsigned capacity) { mystr::Unshare<wchar_t>(fBlock, capacity); }

wchar_t TmyWString::GetChar(unsigned position) const {
  return position >= fBlock->capacity ? 0 : GetText()[position];
}

bool TmyWString::IsDigitAt(unsigned position) const {
  return mystr::IsDigitAt<wchar_t>(fBlock, position);
}

unsigned TmyWString::CopyTo(wchar_t* buffer, unsigned size) const {
  return mystr::CopyTo(fBlock, buffer, size);
}

void TmyWString::SetTag(int32_t tag) {
  Unshare(0);
  fBlock->tag = tag;
}

// ---- building and changing ----------------------------------------------------

TmyWString TmyWString::operator+(const TmyWString& other) const {
  return TmyWString(mystr::Concat<wchar_t>(GetText(), fBlock->length, other.GetText(),
                                           other.fBlock->length));
}

TmyWString TmyWString::operator+(const wchar_t* text) const {
  return TmyWString(mystr::Concat<wchar_t>(GetText(), fBlock->length, text, Len(text)));
}

TmyWString operator+(const wchar_t* text, const TmyWString& s) {
  return TmyWString(
      mystr::Concat<wchar_t>(text, Len(text), s.GetText(), s.fBlock->length));
}

TmyWString operator+(const char* text, const TmyWString& s) {
  TmyWString wide(text, 0, -1);
  return wide + s;
}

TmyWString& TmyWString::operator+=(const TmyWString& other) {
  mystr::Append(fBlock, other.GetText(), other.fBlock->length);
  return *this;
}

TmyWString& TmyWString::operator+=(const wchar_t* text) {
  mystr::Append(fBlock, text, Len(text));
  return *this;
}

TmyWString& TmyWString::operator+=(wchar_t c) {
  mystr::Append(fBlock, &c, 1);
  return *this;
}

int TmyWString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatV(format, args);
  va_end(args);
  return n;
}

int TmyWString::FormatV(const wchar_t* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int n = _vscwprintf(format, measure);
  va_end(measure);
  if (n < 0) n = 0;
  TmyStringBlock* target = mystr::FormatTarget<wchar_t>(fBlock, uint32_t(n) + 1);
  int written = n > 0 ? _vsnwprintf(target->Cells<wchar_t>(), target->capacity,
                                    format, args)
                      : 0;
  return mystr::FinishFormat<wchar_t>(fBlock, target, written);
}

void TmyWString::PadRight(unsigned length) { mystr::PadRight<wchar_t>(fBlock, length); }

void TmyWString::InsertChar(wchar_t c, unsigned position) {
  mystr::InsertChar(fBlock, c, position);
}

TmyWString& TmyWString::DeleteLast(int count) {
  mystr::DeleteLast<wchar_t>(fBlock, count);
  return *this;
}

void TmyWString::DeleteFirst(unsigned count) {
  mystr::DeleteFirst<wchar_t>(fBlock, count);
}

TmyWString& TmyWString::Trim() {
  mystr::Trim<wchar_t>(fBlock);
  return *this;
}

// ---- comparison --------------------------------------------------------------

bool TmyWString::operator==(const TmyWString& other) const { return Compare(other) == 0; }
bool TmyWString::operator==(const wchar_t* text) const { return Compare(text) == 0; }
int TmyWString::Compare(const TmyWString& other) const {
  return fBlock == other.fBlock ? 0 : mystr::CompareText(GetText(), other.GetText());
}
int TmyWString::Compare(const wchar_t* text) const {
  return mystr::CompareText<wchar_t>(GetText(), text);
}

// ---- search --------------------------------------------------------------------

int TmyWString::Find(const wchar_t* pattern, int length, int start) const {
  return mystr::Find(fBlock, pattern, length, start, false);
}
int TmyWString::Find(const TmyWString& pattern, int start) const {
  return mystr::Find<wchar_t>(fBlock, pattern.GetText(), int(pattern.GetLength()),
                              start, false);
}
int TmyWString::FindNoCase(const wchar_t* pattern, int length, int start) const {
  return mystr::Find(fBlock, pattern, length, start, true);
}
int TmyWString::FindLast(const wchar_t* pattern, int length, unsigned start) const {
  return mystr::FindLast(fBlock, pattern, length, start, false);
}
int TmyWString::FindLastNoCase(const wchar_t* pattern, int length,
                               unsigned start) const {
  return mystr::FindLast(fBlock, pattern, length, start, true);
}
int TmyWString::FindChar(wchar_t c, unsigned start) const {
  return mystr::FindChar(fBlock, c, start);
}
int TmyWString::FindLastChar(wchar_t c, unsigned start) const {
  return mystr::FindLastChar(fBlock, c, start);
}

// ---- pieces and transforms -------------------------------------------------------

TmyWString TmyWString::SubString(unsigned start, unsigned count) const {
  return TmyWString(mystr::SubBlock<wchar_t>(fBlock, start, count));
}

TmyWString TmyWString::Replace(unsigned start, unsigned count,
                               const TmyWString& replacement) const {
  mystr::ClipRange(fBlock->length, start, count);
  return TmyWString(mystr::Concat<wchar_t>(GetText(), start, replacement.GetText(),
                                           replacement.GetLength(),
                                           GetText() + start + count,
                                           fBlock->length - start - count));
}

TmyWString TmyWString::ReplaceChar(wchar_t from, wchar_t to) const {
  return TmyWString(
      mystr::MapCopy<wchar_t>(fBlock, [=](wchar_t c) { return c == from ? to : c; }));
}

TmyWString TmyWString::ToLower() const {
  return TmyWString(mystr::MapCopy<wchar_t>(fBlock, mystr::FoldAscii<wchar_t>));
}

TmyWString TmyWString::ToUpper() const {
  return TmyWString(mystr::MapCopy<wchar_t>(fBlock, mystr::UpperAscii<wchar_t>));
}

TmyWString TmyWString::Quoted(wchar_t c) const {
  return TmyWString(mystr::Quoted(fBlock, c));
}

TmyWString TmyWString::TakeQuoted(wchar_t c) {
  return TmyWString(mystr::TakeQuoted(fBlock, c));
}

TmyWString TmyWString::QuotedAt(wchar_t c, unsigned start, unsigned end, unsigned* after) const {
  uint32_t past = 0;
  TmyWString token(mystr::QuotedAt(fBlock, start, end, c, &past));
  if (after) *after = past;
  return token;
}

// ---- paths ---------------------------------------------------------------------

TmyWString TmyWString::ExtractFilePath() const {
  int p = mystr::LastBackslash<wchar_t>(fBlock);
  return p < 0 ? TmyWString(L"") : SubString(0, unsigned(p));
}

TmyWString TmyWString::ExtractFileName() const {
  int p = mystr::LastBackslash<wchar_t>(fBlock);
  return p < 0 ? *this : SubString(unsigned(p) + 1, ~0u);
}

// The narrow rule: a "." followed by a backslash belongs to a folder name,
// so "D:\dir.x\file" has no extension (not "x\file").
TmyWString TmyWString::ExtractFileExt() const {
  int dot = mystr::ExtensionDot<wchar_t>(fBlock);
  return dot < 0 ? TmyWString(16) : SubString(unsigned(dot) + 1, ~0u);
}

TmyWString TmyWString::RemoveFileExt() const {
  int dot = mystr::ExtensionDot<wchar_t>(fBlock);
  return dot < 0 ? *this : SubString(0, unsigned(dot));
}

namespace {

template <DWORD (WINAPI* Resolve)(LPCWSTR, LPWSTR, DWORD)>
TmyWString ResolvePath(const wchar_t* path) {
  DWORD size = Resolve(path, nullptr, 0);
  if (size == 0) return TmyWString(L"");
  TmyWString r{int(size)};
  DWORD n = Resolve(path, r.GetText(), r.GetCapacity());
  if (n == 0 || n >= r.GetCapacity()) return TmyWString(L"");
  r.UpdateLength();
  return r;
}

}  // namespace

TmyWString TmyWString::GetLongPathName() const {
  return ResolvePath<::GetLongPathNameW>(GetText());
}

TmyWString TmyWString::GetShortPathName() const {
  return ResolvePath<::GetShortPathNameW>(GetText());
}

// ---- conversions ---------------------------------------------------------------

int64_t TmyWString::ToInt(bool hex) const {
  if (hex) {
    unsigned long long v = 0;
    return _snwscanf(GetText(), fBlock->length, L"%I64x", &v) == 1 ? int64_t(v) : 0;
  }
  long long v = 0;
  return _snwscanf(GetText(), fBlock->length, L"%I64d", &v) == 1 ? v : 0;
}

double TmyWString::ToDouble() const {
  double v = 0.0;
  return _snwscanf(GetText(), fBlock->length, L"%lf", &v) == 1 ? v : 0.0;
}

TmyString TmyWString::ToNarrow() const { return TmyString(GetText(), 0, int(fBlock->length)); }
