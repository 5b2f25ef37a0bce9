// Containers of the class library: growable byte buffers (heap and reserved
// virtual memory), a byte ring, pointer and 32-bit value lists, the owning
// typed list, bit sets, and sorting through callbacks. None of them locks.
#pragma once

#include <cstdint>

#include "myobject.h"

// Growable byte block with an optional maximum size. Every size query and
// every change of the block goes through the virtual operations, so a class
// that replaces Reserve changes how all users grow.
class TmyBuffer : public TmyObject {
public:
  TmyBuffer();
  TmyBuffer(unsigned initialSize, unsigned maxSize);
  ~TmyBuffer() override;
  // The block has one owner.
  TmyBuffer(const TmyBuffer&) = delete;
  TmyBuffer& operator=(const TmyBuffer&) = delete;

  virtual unsigned Reserve(unsigned capacity);
  virtual unsigned SetSize(unsigned size);
  virtual int Delete(unsigned position, unsigned length);
  virtual unsigned GetSize() const { return size; }
  virtual unsigned GetMaxSize() const { return maxSize; }
  virtual unsigned GetCapacity() const { return capacity; }
  virtual unsigned GetFree() const { return capacity - size; }

  // No check: the caller keeps the offset inside the block.
  uint8_t* GetPointer(unsigned offset = 0) const { return data + offset; }

protected:
  // Twice the capacity, saturated so that doubling never wraps.
  static unsigned Doubled(unsigned c) { return c > 0x7FFFFFFFu ? 0xFFFFFFFFu : c * 2; }

  uint8_t* data;
  unsigned capacity;     // bytes allocated
  unsigned size;         // bytes in use
  unsigned maxSize;      // 0: no limit
  unsigned minCapacity;  // the capacity never shrinks below it
};

// A buffer on a fixed reserved address range that is committed page by page,
// so the data pointer never moves while it grows and shrinks.
class TmyBufferVirtual : public TmyBuffer {
public:
  // Throws the text "No memory" when the first commit fails.
  TmyBufferVirtual(unsigned initialSize, unsigned maxSize);
  ~TmyBufferVirtual() override;
  unsigned Reserve(unsigned capacity) override;
  unsigned GetPageSize() const { return pageSize; }

private:
  unsigned pageSize;
};

// Fixed ring of bytes; writes wrap around at the end.
class TmyCircularBuffer : public TmyObject {
public:
  explicit TmyCircularBuffer(unsigned size);
  ~TmyCircularBuffer() override;
  TmyCircularBuffer(const TmyCircularBuffer&) = delete;
  TmyCircularBuffer& operator=(const TmyCircularBuffer&) = delete;
  void Write(const void* source, unsigned length);
  const uint8_t* GetData() const { return data; }
  unsigned GetSize() const { return size; }
  unsigned GetWritePosition() const { return writePos; }

private:
  uint8_t* data;
  unsigned size;
  unsigned writePos;
};

// List of pointers on a TmyBuffer; does not own its items.
class TmyList : public TmyBuffer {
public:
  TmyList();
  TmyList(unsigned initialCount, unsigned maxCount);
  ~TmyList() override;

  // An index past the end (-1 included) appends. Returns the index used, or
  // -1 when the list cannot grow (the caller still owns the item).
  virtual int Insert(void* item, unsigned index);
  // Takes the item out (it is not destroyed); null past the end.
  virtual void* Remove(unsigned index);

  int GetCount() const { return static_cast<int>(GetSize() / sizeof(void*)); }
  // No check: the caller keeps the index below the count.
  void* GetItem(unsigned index) const { return GetItems()[index]; }
  void** GetItems() const { return reinterpret_cast<void**>(data); }
  // Removes from the end through Remove until at most `keep` remain, then
  // shrinks the block as far as allowed.
  void Clear(unsigned keep = 0);
  // Highest index holding the pointer (the search runs from the end), -1.
  int IndexOf(const void* item) const;
  void Swap(unsigned i, unsigned j);
};

// Owning typed list: removing an item through Remove or Clear destroys it;
// Extract hands it to the caller instead.
template <class T>
class TmyTypeList : public TmyList {
public:
  TmyTypeList() = default;
  TmyTypeList(unsigned initialCount, unsigned maxCount) : TmyList(initialCount, maxCount) {}
  ~TmyTypeList() override {
    for (int i = GetCount() - 1; i >= 0; --i) Delete(static_cast<unsigned>(i));
  }

  T* Get(unsigned index) const {
    return index < static_cast<unsigned>(GetCount()) ? static_cast<T*>(GetItem(index)) : nullptr;
  }
  // The list's own Remove: destroys the item; always gives null.
  void* Remove(unsigned index) override {
    Delete(index);
    return nullptr;
  }
  virtual int Delete(unsigned index) {
    if (index < static_cast<unsigned>(GetCount())) delete Extract(index);
    return 0;
  }
  virtual T* Extract(unsigned index) {
    if (index >= static_cast<unsigned>(GetCount())) return nullptr;
    return static_cast<T*>(TmyList::Remove(index));
  }
};

// List of 32-bit values.
class TmyDwordList : public TmyList {
public:
  TmyDwordList() = default;
  virtual int Insert(uint32_t value, unsigned index);
  // 0xFFFFFFFF (-1) past the end.
  uint32_t GetValue(unsigned index) const;
  // Nothing past the end.
  void SetValue(unsigned index, uint32_t value);
};

// Bit set over the indexes low..high inclusive. Up to 32 indexes live in the
// object itself; larger sets keep a heap array of words.
class TmySet : public TmyObject {
public:
  TmySet(unsigned low, unsigned high);
  explicit TmySet(unsigned size);  // indexes 0..size
  TmySet(const TmySet& other, bool copyBits = true);
  ~TmySet() override;

  // Throws the integer 0 for a span above 1,048,576 bits.
  void Allocate(unsigned span, bool clear);
  void SetBit(unsigned index);
  void ClearBit(unsigned index);
  int TestBit(unsigned index) const;
  bool IsEmpty() const;
  void ClearAll();
  int FindFirstSet() const;
  int FindFirstClear() const;
  bool operator==(const TmySet& other) const;
  bool operator!=(const TmySet& other) const { return !(*this == other); }
  TmySet& operator=(const TmySet& other);

  unsigned GetLow() const { return low; }
  unsigned GetHigh() const { return high; }
  unsigned GetWordCount() const { return wordCount; }
  bool IsInline() const { return wordCount < 2; }

private:
  uint32_t* Words() { return wordCount < 2 ? &bits.word : bits.array; }
  const uint32_t* Words() const { return wordCount < 2 ? &bits.word : bits.array; }
  void Release();
  // Bits of the last word that lie inside the range.
  uint32_t LastWordMask() const;

  union {
    uint32_t word;
    uint32_t* array;
  } bits;
  unsigned wordCount;
  unsigned low;
  unsigned high;
};

// Sorts the elements first..last (inclusive) of a collection that only the
// callbacks know. compare(context, i, j) is non-zero when element i belongs
// before element j in ascending order; swap(context, i, j) exchanges them.
using QuickSortCompare = int (*)(void* context, int i, int j);
using QuickSortSwap = void (*)(void* context, int i, int j);
void QuickSort(void* context, QuickSortCompare compare, QuickSortSwap swap, int last, int first, int descending);

uint32_t FillDwords(void* destination, uint32_t value, unsigned count);
