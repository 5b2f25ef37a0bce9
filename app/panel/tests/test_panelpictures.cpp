// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The DDC waterfall's palettes from the Defs folder and the pictures of the
// panel's four scopes: as wide as their data with a floor, the waterfall
// with its scales, each through the picture seam and the save dialog and
// read back from the file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mybitmap.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfile.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mystringlist.h"
#include "panelfixture.h"
#include "picturehooks.h"

namespace {

class PanelPictureTest : public TPanelSimFixture {
protected:
  void SetUp() override {
    TPanelSimFixture::SetUp();
    InstallPictureHooks(documents + "\\picture.bmp");
    defs = documents + "\\Defs\\";
    CreateDirectoryA(defs.c_str(), nullptr);
    data->DefsFolder = defs.c_str();
  }
  void TearDown() override {
    RemovePictureHooks();
    for (const char* name : {"Gray.pal", "night.PAL", "readme.txt"}) DeleteFileA((defs + name).c_str());
    RemoveDirectoryA((defs + "Folder.pal").c_str());
    RemoveDirectoryA(defs.c_str());
    TPanelSimFixture::TearDown();
  }
  void Write(const char* name, const std::string& text) {
    FILE* f = std::fopen((defs + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  SIZE Saved() { return SavedPicture(); }
  std::string defs;
};

TEST_F(PanelPictureTest, PaletteFilesFillTheListAndColourTheDDCWaterfall) {
  std::string night = "255 0 0\r\n300 -1 16\r\n";
  for (int i = 2; i < 300; ++i) night += (i < 256 ? "0 0 9" : "200 200 200") + std::string("\r\n");
  Write("night.PAL", night);
  Write("Gray.pal", "1 2 3\r\n");
  Write("readme.txt", "9 9 9\r\n");
  CreateDirectoryA((defs + "Folder.pal").c_str(), nullptr);

  Tmy_ComboBox* list = panel->PaletteList;
  list->AddItem("stale");
  list->OnDropDown.Invoke(list, list->GetItems());
  ASSERT_EQ(list->GetCount(), 2u) << "the folder and the text file are left out, the old items removed";
  EXPECT_STREQ(list->GetItem(0).GetText(), "Gray");
  EXPECT_STREQ(list->GetItem(1).GetText(), "night") << "an upper-case extension counts";

  // The waterfall's table under the settings' mapping: the colours the
  // palette gives, compared with those the same palette builds directly.
  auto table = [&](const uint32_t user[256], int entry) {
    uint32_t t[256];
    BuildWaterfallColorTable(user, panel->Waterfall->GetTopLevel(), panel->Waterfall->GetBottomLevel(),
                             panel->Waterfall->GetGravityLevel(), panel->Waterfall->GetCurve() != 0, t);
    return t[entry];
  };
  list->SetItemIndex(1);
  struct Case {
    int entry;
    uint32_t colour;
  } cases[] = {{255, 0xFF0000}, {254, 0x2CFF10}, {0, 0x000009}, {100, 0x000009}};
  uint32_t user[256];
  for (uint32_t& c : user) c = 0x000009;
  user[255] = 0xFF0000;
  user[254] = 0x2CFF10;
  for (const Case& c : cases) {
    EXPECT_EQ(c.colour, user[c.entry]);
    EXPECT_EQ(panel->Waterfall->GetColorTable()[c.entry], table(user, c.entry)) << c.entry;
  }
  // A palette that cannot be read is black all through.
  list->Clear();
  list->AddItem("missing");
  list->SetItemIndex(0);
  const uint32_t black[256] = {};
  EXPECT_EQ(panel->Waterfall->GetColorTable()[255], table(black, 255));
}

TEST_F(PanelPictureTest, SpectrumPicturesAreAsWideAsTheirDataWithAFloor) {
  Place(7100000, 2, 2400);
  const int height = panel->DDCScope->GetBoundsHeight();
  struct Case {
    int resolution;
    uint32_t bins;
    int width;
  } cases[] = {{0, 256, 300}, {4, 4096, 2048}};
  for (const Case& c : cases) {
    panel->SetSpectrumRBW(0, c.resolution);
    Pump();
    ASSERT_EQ(panel->GetDDCSpectrumBuffer()->GetBinCount(), c.bins);
    gPictures.asked.clear();
    gPictures.names.clear();
    panel->SaveImageButtons[0]->PerformClick();
    ASSERT_EQ(gPictures.asked.size(), 1u);
    EXPECT_EQ(gPictures.asked[0].cx, c.width);
    const SIZE saved = Saved();
    EXPECT_EQ(saved.cx, c.width);
    EXPECT_EQ(saved.cy, height);
    ASSERT_EQ(gPictures.names.size(), 1u);
    EXPECT_EQ(gPictures.names[0], "DDCspectrum");
  }

  // The demodulator picture is the IF buffer's bin count wide, the audio
  // picture half its transform; both through the menu's index too.
  TK418virtDemod* channel = panel->GetDemod(-1);
  const int ifWidth = std::max<int>(300, static_cast<int>(channel->GetSpectrumBuffer(0)->GetBinCount()));
  const int audioWidth = std::max<int>(300, static_cast<int>(channel->GetSpectrumBuffer(1)->GetFFTSize() / 2));
  struct Scope {
    unsigned index;
    TmyScopeZoomed* scope;
    int width;
    const char* name;
  } scopes[] = {{2, panel->IFScope, ifWidth, "DemodSpectrum"}, {3, panel->AudioScope, audioWidth, "AudioSpectrum"}};
  for (const Scope& s : scopes) {
    gPictures.names.clear();
    panel->SaveScopeImage(s.index);
    const SIZE saved = Saved();
    EXPECT_EQ(saved.cx, s.width) << s.name;
    EXPECT_EQ(saved.cy, s.scope->GetBoundsHeight()) << s.name;
    ASSERT_EQ(gPictures.names.size(), 1u);
    EXPECT_EQ(gPictures.names[0], s.name);
  }

  // A refused bitmap is asked for again at half the width.
  gPictures.refusals = 1;
  gPictures.asked.clear();
  panel->SaveScopeImage(0);
  ASSERT_EQ(gPictures.asked.size(), 2u);
  EXPECT_EQ(gPictures.asked[1].cx, gPictures.asked[0].cx / 2);
  EXPECT_EQ(Saved().cx, gPictures.asked[1].cx);

  gPictures.asked.clear();
  panel->SaveScopeImage(4);
  EXPECT_TRUE(gPictures.asked.empty()) << "no scope of that index";
  EXPECT_TRUE(gPictures.boxes.empty());
}

TEST_F(PanelPictureTest, TheWaterfallSavedBeforeItWasShownPaintsItsScalesFirst) {
  TmyScope3D* waterfall = panel->Waterfall;
  ASSERT_EQ(waterfall->GetLayerBitmap(1), nullptr) << "never painted yet";
  panel->SaveImageButtons[1]->PerformClick();
  ASSERT_NE(waterfall->GetLayerBitmap(1), nullptr) << "painted once off-screen for its scales";
  // The picture's own painting resized the scales: the control's size
  // brings back those the picture was measured from.
  TmyBitmapDD scratch(waterfall->GetBoundsWidth(), waterfall->GetBoundsHeight());
  waterfall->DoPaint(scratch.GetDC());
  const int width = waterfall->GetBitmapWidth() + waterfall->GetLayerBitmap(1)->GetWidth() +
                    waterfall->GetLayerBitmap(2)->GetWidth();
  const int height = waterfall->GetBitmapHeight() + waterfall->GetLayerBitmap(0)->GetHeight() +
                     waterfall->GetLayerBitmap(3)->GetHeight() - 2;
  ASSERT_EQ(gPictures.asked.size(), 1u);
  EXPECT_EQ(gPictures.asked[0].cx, width);
  EXPECT_EQ(gPictures.asked[0].cy, height);
  const SIZE saved = Saved();
  EXPECT_EQ(saved.cx, width);
  EXPECT_EQ(saved.cy, height);
  ASSERT_EQ(gPictures.names.size(), 1u);
  EXPECT_EQ(gPictures.names[0], "DDCwaterfall");

  gPictures.refusals = 1;
  panel->SaveScopeImage(1);
  ASSERT_EQ(gPictures.boxes.size(), 1u);
  EXPECT_EQ(gPictures.boxes[0], "Not enough memory to save this RBW.");
  EXPECT_EQ(gPictures.names.size(), 1u) << "nothing offered";
  EXPECT_EQ(Saved().cx, 0);
}

}  // namespace
