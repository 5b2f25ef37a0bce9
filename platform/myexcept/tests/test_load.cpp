// "myExcept.dll" loads by name, as the program loads it at start, and frees.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(MyExcept, LoadsByNameAndFrees) {
  for (int round = 0; round < 2; ++round) {
    HMODULE module = LoadLibraryA("myExcept.dll");
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_EQ(GetProcAddress(module, "CreateInstance"), nullptr);  // nothing to call
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("myExcept.dll"), nullptr);
  }
}

}  // namespace
