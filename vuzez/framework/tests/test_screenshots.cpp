// The check every screenshot program ends with: a picture of one colour, a
// program that wrote none, or a picture gone from the folder fails the run.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "../screens/screenshots.h"

namespace {

class ScreenshotCheck : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash. The process id keeps test programs running at
    // the same time out of each other's folder.
    folder = std::string(temp) + "halvex_screens_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    // This state is global to the program, so each test starts by setting it anew.
    screens::Folder() = folder;
    screens::Failures() = 0;
    screens::Written().clear();
  }
  void TearDown() override {
    // The files go first, since RemoveDirectoryA only removes an empty folder.
    for (const std::string& path : screens::Written()) DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
    screens::Written().clear();
    screens::Failures() = 0;
  }
  std::string folder;
};

}  // namespace

TEST_F(ScreenshotCheck, APictureOfOneColourFailsAndOneWithADrawnPixelPasses) {
  struct Case {
    const char* name;
    int bits;
  } cases[] = {{"flat32", 32}, {"flat24", 24}};
  for (const Case& c : cases) {
    // The case before leaves the count at 1.
    screens::Failures() = 0;
    TmyBitmapBase* flat = c.bits == 32 ? static_cast<TmyBitmapBase*>(new TmyBitmap32(30, 20))
                                       : static_cast<TmyBitmapBase*>(new TmyBitmap24(30, 20));
    screens::Save(flat, c.name);
    EXPECT_EQ(screens::Failures(), 1) << c.name;
    // At 29,19 in a picture of 30 by 20, it is found only if the check reads through to the very
    // end.
    SetPixelV(flat->GetDC(), 29, 19, RGB(1, 0, 0));  // the last pixel in the picture
    screens::Save(flat, c.name);
    EXPECT_EQ(screens::Failures(), 1) << c.name << ": one pixel of another colour is a drawing";
    delete flat;
  }
  EXPECT_EQ(screens::End(), 1) << "the failure stays to the end";

  // A device bitmap is read through its DC.
  TmyBitmapDD screenLike(20, 20);
  RECT all = {0, 0, 20, 20};
  FillRect(screenLike.GetDC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_FALSE(screens::HasTwoColours(&screenLike));
  SetPixelV(screenLike.GetDC(), 4, 6, RGB(0, 0, 0));
  EXPECT_TRUE(screens::HasTwoColours(&screenLike));
}

TEST_F(ScreenshotCheck, EndFailsWithoutPicturesAndForAPictureThatIsGone) {
  EXPECT_EQ(screens::End(), 1) << "a program that saved nothing";
  // Cleared so that the next result rests on the two pictures alone.
  screens::Failures() = 0;
  TmyBitmap32 drawn(10, 10);
  // Gives the picture its second colour; without it each Save would count a failure.
  drawn.SetPixel(3, 3, 0xFFFFFF);
  screens::Save(&drawn, "one");
  screens::Save(&drawn, "two");
  EXPECT_EQ(screens::End(), 0);
  // Its path stays in the written list, which is how End notices the loss.
  DeleteFileA((folder + "\\two.bmp").c_str());
  EXPECT_EQ(screens::End(), 1);
}
