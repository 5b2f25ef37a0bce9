// Block and text routines shared by TmyString (8-bit cells) and TmyWString
// (16-bit cells). Private to the two string classes and the formatters.
#pragma once

#include "mystring.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace mystr {

// A new block: `capacity` cells (at least length + 1), up to `length`
// characters of `source` copied (stopping after a NUL; may be null), every
// other cell 0, refCount 1, tag 0. The heap is not checked: running out of
// memory is fatal for the program anyway.
template <class C>
TmyStringBlock* NewBlock(const C* source, uint32_t length, uint32_t capacity) {
  if (capacity <= length) capacity = length + 1;
  auto* b = static_cast<TmyStringBlock*>(
      std::malloc(sizeof(TmyStringBlock) + size_t(capacity) * sizeof(C)));
  C* cells = b->Cells<C>();
  uint32_t copied = 0;
  if (source) {
    while (copied < length) {
      C c = source[copied];
      cells[copied++] = c;
      if (c == 0) break;
    }
  }
  std::memset(cells + copied, 0, (capacity - copied) * sizeof(C));
  b->tag = 0;
  b->length = length;
  b->capacity = capacity;
  b->refCount = 1;
  return b;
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
    b = static_cast<TmyStringBlock*>(
        std::realloc(b, sizeof(TmyStringBlock) + size_t(capacity) * sizeof(C)));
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
  Unshare<C>(block, len + n + 1);
  C* cells = block->Cells<C>();
  std::memcpy(cells + len, source, n * sizeof(C));
  cells[len + n] = 0;
  block->length = len + n;
}

// A new block of exactly na + nb + nc characters: a, b and c joined.
template <class C>
TmyStringBlock* Concat(const C* a, uint32_t na, const C* b, uint32_t nb,
                       const C* c = nullptr, uint32_t nc = 0) {
  TmyStringBlock* r = NewBlock<C>(nullptr, 0, na + nb + nc + 1);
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

}  // namespace mystr
