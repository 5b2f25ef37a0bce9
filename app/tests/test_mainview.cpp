// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The wide-band view's palettes (the list from the Defs folder's ".pal"
// files, a file's first 256 lines, components cut to 8 bits, a missing file
// black), the stored palette loaded at start, the page switch and freezing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myscope3d.h"
#include "mystringlist.h"
#include "mytabcontrol.h"
#include "windowfixture.h"

namespace {

// Each test gets a Defs folder of its own under the temporary documents folder. The window is
// built by the test, not by SetUp, because what the constructor finds depends on the folders set
// before it; TearDown then deletes it.
class MainViewTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxview", false);
    defs = documents + "\\Defs\\";
    CreateDirectoryA(defs.c_str(), nullptr);
  }
  // The window goes first because it works on the device that the base class releases. The Defs
  // folder must be emptied and removed before the base TearDown, since RemoveDirectoryA takes only
  // empty folders.
  void TearDown() override {
    delete window;
    for (const char* name : {"Gray.pal", "Long.pal", "Odd.PAL", "notes.txt"}) DeleteFileA((defs + name).c_str());
    RemoveDirectoryA((defs + "Dir.pal").c_str());
    RemoveDirectoryA(defs.c_str());
    TK418WindowFixture::TearDown();
  }
  // Binary mode keeps the "\r\n" line ends as given. A failed ASSERT leaves only this helper, not
  // the calling test.
  void Write(const char* name, const std::string& text) {
    FILE* f = std::fopen((defs + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // The waterfall's colour table for user colours under the default
  // mapping.
  static uint32_t Expected(const uint32_t user[256], int index) {
    uint32_t table[256];
    BuildWaterfallColorTable(user, 255, 0, 127, false, table);
    return table[index];
  }
  // DefsFolder is redirected after construction, so the constructor has not seen the test's files;
  // only later list openings and selections do.
  void Open() {
    window = new TK418window(device);
    window->GetData()->DefsFolder = defs.c_str();
  }
  std::string defs;
  TK418window* window = nullptr;
};

TEST_F(MainViewTest, PaletteFilesFillTheListAndColourTheWaterfall) {
  std::string gray, longer;
  for (int i = 0; i < 256; ++i) gray += std::to_string(255 - i) + " " + std::to_string(255 - i) + " " + std::to_string(255 - i) + "\r\n";
  for (int i = 0; i < 300; ++i) longer += (i < 256 ? "1 2 3" : "200 200 200") + std::string("\r\n");
  Write("Gray.pal", gray);
  Write("Long.pal", longer);
  // 300 is cut to 44 (0x2C), -1 to 0xFF and 16 stays 0x10, giving 0x2CFF10 with the first number
  // in the high byte. The single line fills entry 255 and leaves 254 black.
  Write("Odd.PAL", "300 -1 16\r\n");
  Write("notes.txt", "1 1 1\r\n");
  CreateDirectoryA((defs + "Dir.pal").c_str(), nullptr);
  Open();

  Tmy_ComboBox* list = window->GetPalette();
  TmyStringList items(8, 0);
  window->OnPaletteListOpen(list, &items);
  ASSERT_EQ(items.GetCount(), 3) << "the folder and the text file are left out";
  EXPECT_STREQ(items.GetString(0)->GetText(), "Gray");
  EXPECT_STREQ(items.GetString(1)->GetText(), "Long");
  EXPECT_STREQ(items.GetString(2)->GetText(), "Odd");

  struct Case {
    const char* name;
    int entry;
    uint32_t user;
  } cases[] = {{"Gray", 255, 0xFFFFFF}, {"Gray", 0, 0x000000}, {"Gray", 128, 0x808080},
               {"Long", 0, 0x010203},   {"Long", 255, 0x010203}, {"Odd", 255, 0x2CFF10},
               {"Odd", 254, 0},         {"Missing", 255, 0}};
  for (const Case& c : cases) {
    list->Clear();
    list->AddItem(c.name);
    // Selecting the item is what loads the palette; no other call comes before the colour table is
    // read.
    list->SetItemIndex(0);
    uint32_t user[256] = {};
    // One user colour is enough as long as the default mapping makes an entry depend only on the
    // user colour of the same index.
    user[c.entry] = c.user;
    EXPECT_EQ(window->GetHFWaterfall()->GetColorTable()[c.entry], Expected(user, c.entry)) << c.name << " " << c.entry;
  }
}

TEST_F(MainViewTest, TheStoredPaletteIsLoadedAndSaved) {
  std::string gray;
  for (int i = 0; i < 256; ++i) gray += std::to_string(255 - i) + " " + std::to_string(255 - i) + " " + std::to_string(255 - i) + "\r\n";
  Write("Gray.pal", gray);
  // Set before construction, because the window derives its Defs folder from the program folder
  // and loads its palette while being built. Open() would redirect the folder too late.
  SetProgramFolder(documents.c_str());
  window = new TK418window(device);
  EXPECT_STREQ(window->GetPalette()->GetText().GetText(), "Gray");
  uint32_t white[256] = {};
  white[255] = 0xFFFFFF;
  EXPECT_EQ(window->GetHFWaterfall()->GetColorTable()[255], Expected(white, 255)) << "the default \"Gray\", first line white";
}

TEST_F(MainViewTest, PageButtonsSwitchAndFreezeHoldsTheWaterfall) {
  Open();
  EXPECT_EQ(window->GetHFTabs()->GetActiveTab(), 0);
  window->GetWaterfallButton()->PerformClick();
  EXPECT_EQ(window->GetHFTabs()->GetActiveTab(), 1);
  window->GetSpectrumButton()->PerformClick();
  EXPECT_EQ(window->GetHFTabs()->GetActiveTab(), 0);
  // The button's position is set before each click, so the expected freeze state matches it: down
  // holds the waterfall, up lets it go.
  window->GetFreezeButton()->SetDown(1, 0);
  window->GetFreezeButton()->PerformClick();
  EXPECT_TRUE(window->GetHFWaterfall()->IsFrozen());
  window->GetFreezeButton()->SetDown(0, 0);
  window->GetFreezeButton()->PerformClick();
  EXPECT_FALSE(window->GetHFWaterfall()->IsFrozen());
}

}  // namespace
