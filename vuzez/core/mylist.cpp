// Buffers, lists, bit sets and callback sorting of the class library.
#include "mylist.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// TmyBuffer

TmyBuffer::TmyBuffer() : data(nullptr), capacity(0), size(0), maxSize(0), minCapacity(0) {
  RegisterTypeId(this, 71, "Buffer");
}

TmyBuffer::TmyBuffer(unsigned initialSize, unsigned maxSize_)
    : data(nullptr), capacity(0), size(0), maxSize(maxSize_), minCapacity(0) {
  if (initialSize) {
    data = static_cast<uint8_t*>(malloc(initialSize));
    if (data) capacity = minCapacity = initialSize;
  }
  RegisterTypeId(this, 71, "Buffer");
}

TmyBuffer::~TmyBuffer() { free(data); }

unsigned TmyBuffer::Reserve(unsigned request) {
  if (maxSize && request > maxSize) request = maxSize;
  if (minCapacity && request < minCapacity) request = minCapacity;
  if (request < size) request = size;
  if (request < 4) request = 4;
  if (request != capacity) {
    // When the heap cannot give the new size the old block and capacity
    // stay; callers see that the capacity did not change.
    void* block = realloc(data, request);
    if (block) {
      data = static_cast<uint8_t*>(block);
      capacity = request;
    }
  }
  return capacity;
}

unsigned TmyBuffer::SetSize(unsigned request) {
  unsigned limit = GetMaxSize();
  if (limit && request > limit) request = limit;
  while (GetCapacity() < request) {
    unsigned before = GetCapacity();
    if (Reserve(Doubled(before)) <= before) break;  // cannot grow any more
  }
  if (request > GetCapacity()) request = GetCapacity();
  size = request;
  return size;
}

int TmyBuffer::Delete(unsigned position, unsigned length) {
  unsigned used = GetSize();
  if (position > used) position = used;
  if (length > used - position) length = used - position;
  memmove(data + position, data + position + length, used - position - length);
  size = used - length;
  return 1;
}

// ---------------------------------------------------------------------------
// TmyBufferVirtual

namespace {
unsigned RoundUpToPages(unsigned bytes, unsigned page) {
  uint64_t r = (static_cast<uint64_t>(bytes) + page - 1) / page * page;
  return r > 0xFFFFFFFFu ? 0xFFFFFFFFu / page * page : static_cast<unsigned>(r);
}
}  // namespace

TmyBufferVirtual::TmyBufferVirtual(unsigned initialSize, unsigned maxSize_) : TmyBuffer() {
  RegisterTypeId(this, 72, "BufferVirtual");
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  pageSize = si.dwPageSize ? si.dwPageSize : 4096;

  unsigned want = RoundUpToPages(initialSize > maxSize_ ? initialSize : maxSize_, pageSize);
  if (want < pageSize) want = pageSize;
  void* range = nullptr;
  for (; want >= pageSize; want -= pageSize) {
    range = VirtualAlloc(nullptr, want, MEM_RESERVE | MEM_TOP_DOWN, PAGE_NOACCESS);
    if (range) break;
  }
  if (!range) throw "No memory";
  data = static_cast<uint8_t*>(range);
  maxSize = want;
  unsigned initial = RoundUpToPages(initialSize, pageSize);
  if (initial > want) initial = want;
  if (initial) {
    if (!VirtualAlloc(range, initial, MEM_COMMIT, PAGE_READWRITE)) {
      VirtualFree(range, 0, MEM_RELEASE);
      data = nullptr;
      throw "No memory";
    }
  }
  capacity = minCapacity = initial;
}

TmyBufferVirtual::~TmyBufferVirtual() {
  if (data) VirtualFree(data, 0, MEM_RELEASE);
  data = nullptr;  // the base destructor must not free it
}

unsigned TmyBufferVirtual::Reserve(unsigned request) {
  if (request < minCapacity) request = minCapacity;
  if (request > maxSize) request = maxSize;
  if (request < size) request = size;
  request = RoundUpToPages(request, pageSize);
  if (request > maxSize) request = maxSize;
  BOOL ok = TRUE;
  if (request > capacity)
    ok = VirtualAlloc(data + capacity, request - capacity, MEM_COMMIT, PAGE_READWRITE) != nullptr;
  else if (request < capacity)
    ok = VirtualFree(data + request, capacity - request, MEM_DECOMMIT);
  if (ok) capacity = request;
  return capacity;
}

// ---------------------------------------------------------------------------
// TmyCircularBuffer

TmyCircularBuffer::TmyCircularBuffer(unsigned size_) : data(nullptr), size(size_), writePos(0) {
  RegisterTypeId(this, 73, "CircularBuffer");
  if (size) data = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE));
  if (!data) size = 0;
}

TmyCircularBuffer::~TmyCircularBuffer() {
  if (data) VirtualFree(data, 0, MEM_RELEASE);
}

void TmyCircularBuffer::Write(const void* source, unsigned length) {
  if (!size || !length) return;
  const uint8_t* src = static_cast<const uint8_t*>(source);
  // A block longer than the ring leaves its last `size` bytes, as if every
  // byte had been written in turn.
  if (length > size) {
    unsigned skip = length - size;
    writePos = static_cast<unsigned>((writePos + static_cast<uint64_t>(skip)) % size);
    src += skip;
    length = size;
  }
  unsigned first = size - writePos < length ? size - writePos : length;
  memcpy(data + writePos, src, first);
  memcpy(data, src + first, length - first);
  writePos = static_cast<unsigned>((writePos + static_cast<uint64_t>(length)) % size);
}

// ---------------------------------------------------------------------------
// TmyList

TmyList::TmyList() : TmyBuffer() { RegisterTypeId(this, 74, "List"); }

TmyList::TmyList(unsigned initialCount, unsigned maxCount)
    : TmyBuffer(initialCount * static_cast<unsigned>(sizeof(void*)), maxCount * static_cast<unsigned>(sizeof(void*))) {
  RegisterTypeId(this, 74, "List");
}

// Runs as a plain list: a derived owning list has already destroyed its
// items, and here Remove is this class's own.
TmyList::~TmyList() { Clear(0); }

int TmyList::Insert(void* item, unsigned index) {
  if (GetSize() + sizeof(void*) > GetCapacity()) {
    Reserve(Doubled(GetCapacity()));
    if (GetSize() + sizeof(void*) > GetCapacity()) return -1;
  }
  unsigned count = static_cast<unsigned>(GetCount());
  if (index > count) index = count;
  void** items = GetItems();
  memmove(items + index + 1, items + index, (count - index) * sizeof(void*));
  items[index] = item;
  size += sizeof(void*);
  return static_cast<int>(index);
}

void* TmyList::Remove(unsigned index) {
  unsigned count = static_cast<unsigned>(GetCount());
  if (index >= count) return nullptr;
  size -= sizeof(void*);
  void** items = GetItems();
  void* item = items[index];
  memmove(items + index, items + index + 1, (count - index - 1) * sizeof(void*));
  return item;
}

void TmyList::Clear(unsigned keep) {
  while (static_cast<unsigned>(GetCount()) > keep) {
    unsigned before = static_cast<unsigned>(GetCount());
    Remove(before - 1);
    if (static_cast<unsigned>(GetCount()) >= before) break;  // a Remove that keeps the item
  }
  Reserve(0);
}

int TmyList::IndexOf(const void* item) const {
  void** items = GetItems();
  for (int i = GetCount() - 1; i >= 0; --i)
    if (items[i] == item) return i;
  return -1;
}

void TmyList::Swap(unsigned i, unsigned j) {
  void** items = GetItems();
  void* t = items[i];
  items[i] = items[j];
  items[j] = t;
}

// ---------------------------------------------------------------------------
// TmyDwordList

int TmyDwordList::Insert(uint32_t value, unsigned index) {
  return TmyList::Insert(reinterpret_cast<void*>(static_cast<uintptr_t>(value)), index);
}

uint32_t TmyDwordList::GetValue(unsigned index) const {
  if (index >= static_cast<unsigned>(GetCount())) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetItem(index)));
}

void TmyDwordList::SetValue(unsigned index, uint32_t value) {
  if (index < static_cast<unsigned>(GetCount())) GetItems()[index] = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

// ---------------------------------------------------------------------------
// TmySet

TmySet::TmySet(unsigned low_, unsigned high_) : wordCount(0), low(low_), high(high_ < low_ ? low_ : high_) {
  bits.array = nullptr;
  Allocate(high - low, true);
  RegisterTypeId(this, 69, "Set");
}

TmySet::TmySet(unsigned size_) : wordCount(0), low(0), high(size_) {
  bits.array = nullptr;
  Allocate(high - low, true);
}

TmySet::TmySet(const TmySet& other, bool copyBits) : TmyObject(), wordCount(0), low(other.low), high(other.high) {
  bits.array = nullptr;
  Allocate(high - low, !copyBits);
  if (copyBits) memcpy(Words(), other.Words(), wordCount * sizeof(uint32_t));
}

TmySet::~TmySet() { Release(); }

void TmySet::Release() {
  if (wordCount >= 2) delete[] bits.array;
  bits.array = nullptr;
  wordCount = 0;
}

void TmySet::Allocate(unsigned span, bool clear) {
  if (span > 1048576u) throw 0;
  Release();
  wordCount = span / 32 + 1;
  if (wordCount >= 2) bits.array = new uint32_t[wordCount];
  if (clear) memset(Words(), 0, wordCount * sizeof(uint32_t));
}

uint32_t TmySet::LastWordMask() const {
  unsigned used = (high - low) % 32 + 1;
  return used == 32 ? 0xFFFFFFFFu : (1u << used) - 1;
}

void TmySet::SetBit(unsigned index) {
  if (index < low || index > high) return;
  unsigned i = index - low;
  Words()[i / 32] |= 1u << (i % 32);
}

void TmySet::ClearBit(unsigned index) {
  if (index < low || index > high) return;
  unsigned i = index - low;
  Words()[i / 32] &= ~(1u << (i % 32));
}

int TmySet::TestBit(unsigned index) const {
  if (index < low || index > high) return 0;
  unsigned i = index - low;
  return (Words()[i / 32] >> (i % 32)) & 1;
}

bool TmySet::IsEmpty() const { return FindFirstSet() < 0; }

void TmySet::ClearAll() { memset(Words(), 0, wordCount * sizeof(uint32_t)); }

int TmySet::FindFirstSet() const {
  const uint32_t* w = Words();
  for (unsigned k = 0; k < wordCount; ++k) {
    uint32_t v = k + 1 == wordCount ? w[k] & LastWordMask() : w[k];
    if (v) return static_cast<int>(low + k * 32 + __builtin_ctz(v));
  }
  return -1;
}

int TmySet::FindFirstClear() const {
  const uint32_t* w = Words();
  for (unsigned k = 0; k < wordCount; ++k) {
    uint32_t v = ~w[k];
    if (k + 1 == wordCount) v &= LastWordMask();
    if (v) return static_cast<int>(low + k * 32 + __builtin_ctz(v));
  }
  return -1;
}

bool TmySet::operator==(const TmySet& other) const {
  return low == other.low && high == other.high && wordCount == other.wordCount &&
         memcmp(Words(), other.Words(), wordCount * sizeof(uint32_t)) == 0;
}

TmySet& TmySet::operator=(const TmySet& other) {
  // Assigning a set to itself must not give up the array it is about to
  // copy from.
  if (this == &other) return *this;
  Allocate(other.high - other.low, false);
  low = other.low;
  high = other.high;
  memcpy(Words(), other.Words(), wordCount * sizeof(uint32_t));
  return *this;
}

// ---------------------------------------------------------------------------
// Free functions

void QuickSort(void* context, QuickSortCompare compare, QuickSortSwap swap, int last, int first, int descending) {
  while (last > first) {
    int i = first, j = last, p = first + (last - first) / 2;
    while (i <= j) {
      if (!descending) {
        while (i != p && compare(context, i, p)) ++i;
        while (j != p && compare(context, p, j)) --j;
      } else {
        while (i != p && compare(context, p, i)) ++i;
        while (j != p && compare(context, j, p)) --j;
      }
      if (i <= j) {
        if (i != j) swap(context, i, j);
        if (i == p) p = j;
        else if (j == p) p = i;
        ++i;
        --j;
      }
    }
    // Recurse into the smaller part and loop over the larger one, so the
    // stack stays logarithmic whatever the data.
    if (j - first < last - i) {
      if (first < j) QuickSort(context, compare, swap, j, first, descending);
      first = i;
    } else {
      if (i < last) QuickSort(context, compare, swap, last, i, descending);
      last = j;
    }
  }
}

uint32_t FillDwords(void* destination, uint32_t value, unsigned count) {
  uint32_t* d = static_cast<uint32_t*>(destination);
  for (unsigned k = 0; k < count; ++k) d[k] = value;
  return value;
}
