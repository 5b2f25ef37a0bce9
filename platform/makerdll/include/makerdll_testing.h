// Test support shared by the stand-ins of the maker's DLLs: a DLL's
// "CreateInstance" found by name as the program finds it, one of its objects
// held for a test, and slot numbers of interface members.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace makerdll_test {

using PCreateInstance = BOOL(__stdcall*)(uint32_t id, void** object);

// "CreateInstance" of the DLL, which stays loaded for the whole test run.
inline PCreateInstance LoadEntry(const char* dll) {
  HMODULE module = LoadLibraryA(dll);
  return module ? reinterpret_cast<PCreateInstance>(reinterpret_cast<void*>(GetProcAddress(module, "CreateInstance")))
                : nullptr;
}

// One object of a library, released at the end of the scope.
template <class I>
class TObject {
 public:
  TObject(PCreateInstance create, uint32_t id) {
    if (create) create(id, reinterpret_cast<void**>(&p_));
  }
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  ~TObject() { Reset(); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  I* p_ = nullptr;
};

// Slots 0 and 1, which every object of these libraries has.
class IRefCountedSlots {
 protected:
  ~IRefCountedSlots() = default;

 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
};

// The entry makes every known id (reference count 1, last error 0) and
// refuses the others and a null object pointer (87, object null).
inline void ExpectEntryMakesOnly(PCreateInstance create, std::initializer_list<uint32_t> known,
                                 std::initializer_list<uint32_t> unknown) {
  ASSERT_NE(create, nullptr);
  for (uint32_t id : known) {
    void* object = nullptr;
    SetLastError(1234);
    ASSERT_TRUE(create(id, &object)) << id;
    EXPECT_EQ(GetLastError(), 0u);
    ASSERT_NE(object, nullptr);
    auto* o = static_cast<IRefCountedSlots*>(object);
    EXPECT_EQ(o->AddRef(), 2u);
    EXPECT_EQ(o->Release(), 1u);
    EXPECT_EQ(o->Release(), 0u);
  }
  for (uint32_t id : unknown) {
    void* object = &create;
    EXPECT_FALSE(create(id, &object)) << id;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_FALSE(create(*known.begin(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// Slot number of a virtual member (Itanium ABI: vtable offset + 1).
template <typename F>
size_t SlotOf(F f) {
  ptrdiff_t v;
  std::memcpy(&v, &f, sizeof v);
  return static_cast<size_t>(v - 1) / sizeof(void*);
}

// The first slot past the end of interface I, which is I's slot count.
template <class I>
struct TPastTheEnd : I {
  virtual void PastTheEnd() = 0;
};
template <class I>
size_t SlotCount() {
  return SlotOf(&TPastTheEnd<I>::PastTheEnd);
}

// Entry i of the list must be slot i: a member moved, dropped or added
// anywhere in an interface shows here.
inline void ExpectSlotsInOrder(std::initializer_list<size_t> slots) {
  size_t i = 0;
  for (size_t s : slots) EXPECT_EQ(s, i++);
}

}  // namespace makerdll_test
