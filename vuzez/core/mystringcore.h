// Block and text routines shared by TmyString (8-bit cells) and TmyWString
// (16-bit cells). Private to the two string classes and the formatters.
#pragma once

#include "mystring.h"

#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace mystr {

// Bytes of a block of `cells` cells, or 0 when that cannot be a block: a
// capacity must fit the 32-bit header and the size the address space.
template <class C> size_t BlockBytes(uint64_t cells) {
  if (cells == 0 || cells > UINT32_MAX) return 0;
  uint64_t bytes = sizeof(TmyStringBlock) + cells * sizeof(C);
  return bytes > SIZE_MAX / 2 ? 0 : size_t(bytes);
}

// Every block comes from here or from Unshare's reallocation. A request the
// heap cannot meet throws std::bad_alloc: no string is ever left pointing at
// nothing or at a block smaller than its header says.
template <class C> TmyStringBlock* AllocBlock(uint64_t cells) {
  size_t bytes = BlockBytes<C>(cells);
  void* b = bytes ? std::malloc(bytes) : nullptr;
  if (!b) throw std::bad_alloc();
  return static_cast<TmyStringBlock*>(b);
}

// A new block: `capacity` cells (at least length + 1), `length` characters
// of `source` copied (may be null; copied by length, so a NUL inside the
// text is kept with what follows it), every other cell 0, refCount 1, tag 0.
template <class C>
TmyStringBlock* NewBlock(const C* source, uint32_t length, uint32_t capacity) {
  uint64_t cells = capacity <= length ? uint64_t(length) + 1 : capacity;
  TmyStringBlock* b = AllocBlock<C>(cells);
  C* cells_ = b->Cells<C>();
  uint32_t copied = source ? length : 0;
  if (copied) std::memcpy(cells_, source, copied * sizeof(C));
  std::memset(cells_ + copied, 0, size_t(cells - copied) * sizeof(C));
  b->tag = 0;
  b->length = length;
  b->capacity = uint32_t(cells);
  b->refCount = 1;
  return b;
}

// Length + extra as a cell count, refused (std::bad_alloc) past 32 bits.
inline uint32_t GrownLength(uint32_t length, uint64_t extra) {
  uint64_t n = uint64_t(length) + extra;
  if (n >= UINT32_MAX) throw std::bad_alloc();
  return uint32_t(n);
}

inline TmyStringBlock* Share(TmyStringBlock* b) {
  InterlockedIncrement(&b->refCount);
  return b;
}

inline void ReleaseBlock(TmyStringBlock* b) {
  if (InterlockedDecrement(&b->refCount) == 0) std::free(b);
}

// Makes *block private with room for `capacity` cells. A shared block is
// copied first and released afterwards, so a holder that lets go at the same
// moment never frees it under the copy. A private block is reallocated to
// exactly `capacity` cells when that exceeds length + 1 in the narrow class
// (which therefore also shrinks a reserve) and only past the current capacity
// in the wide class; new cells from `length` on are 0.
template <class C> void Unshare(TmyStringBlock*& block, uint32_t capacity) {
  TmyStringBlock* b = block;
  uint32_t growPast = sizeof(C) == 1 ? b->length + 1 : b->capacity;
  if (b->refCount > 1) {
    block = NewBlock<C>(b->Cells<C>(), b->length, capacity);
    ReleaseBlock(b);
  } else if (capacity > growPast) {
    size_t bytes = BlockBytes<C>(capacity);
    void* grown = bytes ? std::realloc(b, bytes) : nullptr;
    if (!grown) throw std::bad_alloc();  // the old block stays, unchanged
    b = static_cast<TmyStringBlock*>(grown);
    b->capacity = capacity;
    std::memset(b->Cells<C>() + b->length, 0,
                (capacity - b->length) * sizeof(C));
    block = b;
  }
}

template <class C> uint32_t TextLength(const C* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

// A copy of NUL-terminated text sized for it; null gives "" in one cell.
template <class C> TmyStringBlock* TextBlock(const C* text) {
  return text ? NewBlock<C>(text, TextLength(text), 0) : NewBlock<C>(nullptr, 0, 1);
}

// *block = other, sharing; the new reference is taken before the old one
// is dropped, so assigning a string to itself or to a sharer is safe.
inline void Assign(TmyStringBlock*& block, TmyStringBlock* other) {
  Share(other);
  ReleaseBlock(block);
  block = other;
}

// *block = a new block made before the old one is released.
inline void Rebind(TmyStringBlock*& block, TmyStringBlock* made) {
  ReleaseBlock(block);
  block = made;
}

// NUL into the last cell, then the length of the text; never unshares.
template <class C> uint32_t UpdateLength(TmyStringBlock* b) {
  C* cells = b->Cells<C>();
  cells[b->capacity - 1] = 0;
  b->length = TextLength(cells);
  return b->length;
}

template <class C> bool IsDigitAt(TmyStringBlock* b, uint32_t position) {
  return position < b->length && b->Cells<C>()[position] >= C('0') &&
         b->Cells<C>()[position] <= C('9');
}

// Copies min(size, length + 1) cells: the text and its NUL when they fit.
template <class C> uint32_t CopyTo(TmyStringBlock* b, C* buffer, uint32_t size) {
  uint32_t n = b->length + 1;
  if (size < n) n = size;
  std::memcpy(buffer, b->Cells<C>(), n * sizeof(C));
  return n;
}

template <class C> C FoldAscii(C c) {
  return (c >= 'A' && c <= 'Z') ? C(c + ('a' - 'A')) : c;
}

// strcmp order: code units compared as unsigned values.
template <class C> int CompareText(const C* a, const C* b) {
  using U = std::make_unsigned_t<C>;
  for (;; ++a, ++b) {
    U x = U(*a), y = U(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// strncmp(text, pattern, n) == 0, optionally with A..Z folded.
template <class C>
bool MatchAt(const C* text, const C* pattern, int n, bool noCase) {
  for (int i = 0; i < n; ++i) {
    C t = text[i], p = pattern[i];
    if (noCase) {
      t = FoldAscii(t);
      p = FoldAscii(p);
    }
    if (t != p) return false;
    if (t == 0) return true;
  }
  return true;
}

template <class C>
int Find(const TmyStringBlock* b, const C* pattern, int n, int start,
         bool noCase) {
  const C* text = const_cast<TmyStringBlock*>(b)->Cells<C>();
  int last = int(b->length) - n;
  if (n < 0 || last < 0) return -1;
  for (int p = start < 0 ? 0 : start; p <= last; ++p)
    if (MatchAt(text + p, pattern, n, noCase)) return p;
  return -1;
}

template <class C>
int FindLast(const TmyStringBlock* b, const C* pattern, int n, uint32_t start,
             bool noCase) {
  const C* text = const_cast<TmyStringBlock*>(b)->Cells<C>();
  int last = int(b->length) - n;
  if (n < 0 || last < 0) return -1;
  int p = start < uint32_t(last) ? int(start) : last;
  for (; p >= 0; --p)
    if (MatchAt(text + p, pattern, n, noCase)) return p;
  return -1;
}

template <class C> int FindChar(const TmyStringBlock* b, C c, uint32_t start) {
  const C* text = const_cast<TmyStringBlock*>(b)->Cells<C>();
  for (uint32_t i = start; i < b->length; ++i)
    if (text[i] == c) return int(i);
  return -1;
}

template <class C>
int FindLastChar(const TmyStringBlock* b, C c, uint32_t start) {
  const C* text = const_cast<TmyStringBlock*>(b)->Cells<C>();
  if (b->length == 0) return -1;
  if (start >= b->length) start = b->length - 1;
  for (int i = int(start); i >= 0; --i)
    if (text[i] == c) return i;
  return -1;
}

// Cuts start and count to the text, as SubString and Replace do.
inline void ClipRange(uint32_t length, uint32_t& start, uint32_t& count) {
  if (start > length) start = length;
  if (count > length - start) count = length - start;
}

// Appends n cells of `source`. The source may be the string's own text or
// lie inside its block, which the append may move: it is copied aside first.
template <class C>
void Append(TmyStringBlock*& block, const C* source, uint32_t n) {
  C* oldCells = block->Cells<C>();
  if (source >= oldCells && source < oldCells + block->capacity) {
    TmyStringBlock* aside = NewBlock<C>(source, n, n + 1);
    Append<C>(block, aside->Cells<C>(), n);
    std::free(aside);
    return;
  }
  uint32_t len = block->length;
  Unshare<C>(block, GrownLength(len, uint64_t(n) + 1));
  C* cells = block->Cells<C>();
  std::memcpy(cells + len, source, n * sizeof(C));
  cells[len + n] = 0;
  block->length = len + n;
}

// A new block of exactly na + nb + nc characters: a, b and c joined.
template <class C>
TmyStringBlock* Concat(const C* a, uint32_t na, const C* b, uint32_t nb,
                       const C* c = nullptr, uint32_t nc = 0) {
  TmyStringBlock* r = NewBlock<C>(nullptr, 0, GrownLength(na, uint64_t(nb) + nc + 1));
  C* cells = r->Cells<C>();
  std::memcpy(cells, a, na * sizeof(C));
  std::memcpy(cells + na, b, nb * sizeof(C));
  if (nc) std::memcpy(cells + na + nb, c, nc * sizeof(C));
  r->length = na + nb + nc;
  cells[r->length] = 0;
  return r;
}

// Removes leading and trailing code units 0..32 (unsigned) in place.
template <class C> void Trim(TmyStringBlock*& block) {
  using U = std::make_unsigned_t<C>;
  const C* text = block->Cells<C>();
  uint32_t len = block->length, lead = 0, tail = len;
  while (lead < len && U(text[lead]) <= 32) ++lead;
  while (tail > lead && U(text[tail - 1]) <= 32) --tail;
  if (lead == 0 && tail == len) return;  // nothing to remove: keep sharing
  Unshare<C>(block, 0);
  C* cells = block->Cells<C>();
  std::memmove(cells, cells + lead, (tail - lead) * sizeof(C));
  cells[tail - lead] = 0;
  block->length = tail - lead;
}

template <class C> void PadRight(TmyStringBlock*& block, uint32_t length) {
  uint32_t len = block->length;
  if (len >= length) return;
  Unshare<C>(block, GrownLength(length, 1));
  C* cells = block->Cells<C>();
  for (uint32_t i = len; i < length; ++i) cells[i] = C(' ');
  cells[length] = 0;
  block->length = length;
}

template <class C>
void InsertChar(TmyStringBlock*& block, C c, uint32_t position) {
  uint32_t len = block->length;
  if (position > len) position = len;
  Unshare<C>(block, GrownLength(len, 2));
  C* cells = block->Cells<C>();
  std::memmove(cells + position + 1, cells + position,
               (len - position + 1) * sizeof(C));
  cells[position] = c;
  block->length = len + 1;
}

template <class C> void DeleteLast(TmyStringBlock*& block, int count) {
  int64_t n = int64_t(block->length) - count;
  uint32_t len = n > 0 ? uint32_t(n) : 0;
  Unshare<C>(block, len + 1);
  block->Cells<C>()[len] = 0;
  block->length = len;
}

template <class C> void DeleteFirst(TmyStringBlock*& block, uint32_t count) {
  Unshare<C>(block, block->length);
  C* cells = block->Cells<C>();
  uint32_t len = block->length;
  if (count > len) count = len;
  std::memmove(cells, cells + count, (len - count + 1) * sizeof(C));
  block->length = len - count;
}

// A private copy sized for the text, every code unit passed through map.
template <class C, class Map> TmyStringBlock* MapCopy(TmyStringBlock* b, Map map) {
  TmyStringBlock* r = NewBlock<C>(b->Cells<C>(), b->length, 0);
  C* cells = r->Cells<C>();
  for (uint32_t i = 0; i < r->length; ++i) cells[i] = map(cells[i]);
  return r;
}

template <class C> C UpperAscii(C c) {
  return (c >= 'a' && c <= 'z') ? C(c - ('a' - 'A')) : c;
}

// Up to count characters from start (cut to the text); "" past the end.
template <class C>
TmyStringBlock* SubBlock(TmyStringBlock* b, uint32_t start, uint32_t count) {
  if (start >= b->length) return NewBlock<C>(nullptr, 0, 1);
  ClipRange(b->length, start, count);
  return NewBlock<C>(b->Cells<C>() + start, count, 0);
}

// '"', the text with every c doubled, '"'.
template <class C> TmyStringBlock* Quoted(TmyStringBlock* b, C c) {
  const C* text = b->Cells<C>();
  uint32_t len = b->length, doubled = 0;
  for (uint32_t i = 0; i < len; ++i) doubled += text[i] == c;
  TmyStringBlock* r = NewBlock<C>(nullptr, 0, GrownLength(len, uint64_t(doubled) + 3));
  C* out = r->Cells<C>();
  uint32_t k = 0;
  out[k++] = C('"');
  for (uint32_t i = 0; i < len; ++i) {
    out[k++] = text[i];
    if (text[i] == c) out[k++] = c;
  }
  out[k++] = C('"');
  out[k] = 0;
  r->length = k;
  return r;
}

// The c-quoted token that starts at text[start] and ends by end at the
// latest (cc reads as one c; an unclosed token runs to end), and in *after
// the position past it; "" and *after = start without a c at start.
// The token is measured first and gets a block of its own size: it is kept
// by whoever takes it, long after the text is gone.
template <class C>
TmyStringBlock* QuotedAt(TmyStringBlock* block, uint32_t start, uint32_t end, C c, uint32_t* after) {
  if (end > block->length) end = block->length;
  *after = start;
  if (start >= end || block->Cells<C>()[start] != c) return NewBlock<C>(nullptr, 0, 1);
  const C* text = block->Cells<C>() + start;
  const uint32_t len = end - start;
  uint32_t k = 0, i = 1, consumed = len;
  for (; i < len; ++i, ++k) {
    if (text[i] != c) continue;
    if (i + 1 < len && text[i + 1] == c) {
      ++i;
      continue;
    }
    consumed = i + 1;
    break;
  }
  TmyStringBlock* token = NewBlock<C>(nullptr, 0, k + 1);
  C* out = token->Cells<C>();
  k = 0;
  for (i = 1; i < consumed && !(text[i] == c && i + 1 == consumed); ++i) {
    out[k++] = text[i];
    if (text[i] == c) ++i;  // the second of a doubled c
  }
  out[k] = 0;
  token->length = k;
  *after = start + consumed;
  return token;
}

// Takes a c-quoted token off the front of *block (as QuotedAt from 0).
template <class C> TmyStringBlock* TakeQuoted(TmyStringBlock*& block, C c) {
  uint32_t consumed = 0;
  TmyStringBlock* token = QuotedAt<C>(block, 0, block->length, c, &consumed);
  if (consumed) DeleteFirst<C>(block, consumed);
  return token;
}

// Code pages that refuse the MB_PRECOMPOSED and WC_COMPOSITECHECK flags.
inline DWORD ComposeFlag(int codePage, DWORD flag) {
  return (codePage == CP_UTF8 || codePage == CP_UTF7) ? 0 : flag;
}

// Path pieces: the backslash is the only separator.
template <class C> int LastBackslash(TmyStringBlock* b) {
  return FindLastChar<C>(b, C('\\'), ~0u);
}
// The position of the extension's "." or -1: the last "." when no
// backslash follows it.
template <class C> int ExtensionDot(TmyStringBlock* b) {
  int dot = FindLastChar<C>(b, C('.'), ~0u);
  return dot >= 0 && LastBackslash<C>(b) < dot ? dot : -1;
}

// The block that Format writes into: the capacity Unshare(want) would leave,
// but always a new block, so arguments that point into the old text stay
// valid while the output is written. A private block passes its tag on.
template <class C> TmyStringBlock* FormatTarget(TmyStringBlock* old, uint32_t want) {
  uint32_t keep = sizeof(C) == 1 ? old->length + 1 : old->capacity;
  uint32_t capacity;
  if (old->refCount > 1)
    capacity = want > old->length + 1 ? want : old->length + 1;
  else
    capacity = want > keep ? want : old->capacity;
  TmyStringBlock* b = NewBlock<C>(nullptr, 0, capacity);
  if (old->refCount == 1) b->tag = old->tag;
  return b;
}

// Finishes a Format: `written` characters (negative: none) in the new block,
// which replaces the old one.
template <class C>
int FinishFormat(TmyStringBlock*& block, TmyStringBlock* target, int written) {
  if (written < 0) written = 0;
  target->Cells<C>()[written] = 0;
  target->length = uint32_t(written);
  ReleaseBlock(block);
  block = target;
  return written;
}

}  // namespace mystr
