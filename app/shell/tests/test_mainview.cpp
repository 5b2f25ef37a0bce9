// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The wide-band view's palettes (the list from the Defs folder's ".pal"
// files, a file's first 256 lines, components cut to 8 bits, a missing file
// black), the stored palette loaded at start, the page switch and freezing;
// dragging the preselector band's edges, zooming by buttons and by range,
// the minimum-level edits, the redraw on a view change and the pictures of
// both pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myscope3d.h"
#include "mystringlist.h"
#include "mytabcontrol.h"
#include "picturehooks.h"
#include "windowfixture.h"
#include "viewfixture.h"
#include "myintedit.h"
#include "mycontrol.h"
#include "myfile.h"

namespace {

// Tests of the palettes and the page buttons. Palette files are written to a Defs folder below the
// fixture's documents folder, and the window is made by each test itself, since one of them needs
// the files in place before the constructor runs.
class MainViewTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxview", false);
    // The closing backslash lets file names be appended directly, here and in the window's
    // DefsFolder. Prepare has to come first, as the path is built on documents.
    defs = documents + "\\Defs\\";
    CreateDirectoryA(defs.c_str(), nullptr);
  }
  void TearDown() override {
    // The window goes before the base class takes down what it was built on. Deleting a null
    // pointer is harmless, so a test that stopped before making one ends the same way.
    delete window;
    // One list serves every test, and a file that was not written is simply not found.
    // RemoveDirectory works on empty folders alone, so a new test file has to be added here or the
    // Defs folder stays behind.
    for (const char* name : {"Gray.pal", "Long.pal", "Odd.PAL", "notes.txt"}) DeleteFileA((defs + name).c_str());
    RemoveDirectoryA((defs + "Dir.pal").c_str());
    RemoveDirectoryA(defs.c_str());
    TK418WindowFixture::TearDown();
  }
  void Write(const char* name, const std::string& text) {
    // Binary mode keeps the "\r\n" of the test texts as it is. In text mode each would reach the
    // file as "\r\r\n".
    FILE* f = std::fopen((defs + name).c_str(), "wb");
    // A failed assertion leaves this helper but not the calling test, which goes on without the
    // file.
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // The waterfall's colour table for user colours under the default
  // mapping.
  static uint32_t Expected(const uint32_t user[256], int index) {
    uint32_t table[256];
    // The expected colour comes from the same function that builds the waterfall's table. The
    // tests therefore check which user colours are read from a file, not how they are mapped.
    BuildWaterfallColorTable(user, 255, 0, 127, false, table);
    return table[index];
  }
  void Open() {
    window = new TK418window(device);
    // Set after the constructor, so files in this folder count from the next palette selection on,
    // not for the palette loaded at start.
    window->GetData()->DefsFolder = defs.c_str();
  }
  std::string defs;
  TK418window* window = nullptr;
};

TEST_F(MainViewTest, PaletteFilesFillTheListAndColourTheWaterfall) {
  std::string gray, longer;
  // Line i holds the grey value 255 - i, so the first line is white and the last black. That makes
  // the direction of filling visible.
  for (int i = 0; i < 256; ++i) gray += std::to_string(255 - i) + " " + std::to_string(255 - i) + " " + std::to_string(255 - i) + "\r\n";
  for (int i = 0; i < 300; ++i) longer += (i < 256 ? "1 2 3" : "200 200 200") + std::string("\r\n");
  Write("Gray.pal", gray);
  Write("Long.pal", longer);
  // Components cut to 8 bits; numbers far past the int range stand at its
  // ends (all ones, all zeros); a line stops at its first non-number.
  Write("Odd.PAL",
        "300 -1 16\r\n"
        "99999999999999999999999999 -99999999999999999999999999 2147483648\r\n"
        "\t+7  x 9\r\n"
        "5 6\r\n");
  Write("notes.txt", "1 1 1\r\n");
  CreateDirectoryA((defs + "Dir.pal").c_str(), nullptr);
  Open();

  Tmy_ComboBox* list = window->GetPalette();
  TmyStringList items(8, 0);
  window->OnPaletteListOpen(list, &items);
  // Five entries were made. "Odd.PAL" counts despite its capitals, and the names are listed
  // without their extension.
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
               {"Odd", 254, 0xFF00FF},  {"Odd", 253, 0x070000},  {"Odd", 252, 0x050600},
               {"Odd", 251, 0},         {"Missing", 255, 0}};
  for (const Case& c : cases) {
    // The list is reduced to the one name, so that selecting index 0 loads that palette. "Missing"
    // comes last, after "Odd" has left a colour in entry 255, and so shows that a failed load
    // clears the table and does not keep the old one.
    list->Clear();
    list->AddItem(c.name);
    list->SetItemIndex(0);
    uint32_t user[256] = {};
    // Setting one entry is enough as long as the default mapping takes a table entry from the user
    // colour of the same index.
    user[c.entry] = c.user;
    EXPECT_EQ(window->GetHFWaterfall()->GetColorTable()[c.entry], Expected(user, c.entry)) << c.name << " " << c.entry;
  }
}

TEST_F(MainViewTest, TheStoredPaletteIsLoadedAndSaved) {
  std::string gray;
  for (int i = 0; i < 256; ++i) gray += std::to_string(255 - i) + " " + std::to_string(255 - i) + " " + std::to_string(255 - i) + "\r\n";
  Write("Gray.pal", gray);
  // This palette is loaded by the constructor, so the folder must be set before it. Changing
  // DefsFolder afterwards, as Open does, would be too late.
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
  // The state is set by hand and the click then runs the handler, which is expected to follow that
  // state: down freezes, up releases.
  window->GetFreezeButton()->SetDown(1, 0);
  window->GetFreezeButton()->PerformClick();
  EXPECT_TRUE(window->GetHFWaterfall()->IsFrozen());
  window->GetFreezeButton()->SetDown(0, 0);
  window->GetFreezeButton()->PerformClick();
  EXPECT_FALSE(window->GetHFWaterfall()->IsFrozen());
}

}  // namespace

namespace {

// Helpers that act on the wide-band view as a user does, through mouse messages and button clicks,
// and read back what the scope and the waterfall made of them.
class ViewInputTest : public TViewFixture {
protected:
  void SetUp() override { Open("hxinput"); }
  // The preselector band from low entry lo to high entry hi, as the
  // preselector handler leaves it.
  void Band(int lo, int hi) {
    window->GetPreselLow()->SetItemIndex(lo);
    window->GetPreselHigh()->SetItemIndex(hi);
    // The marker takes a middle and a width, not two edges. For entry 2 on both sides, 2.4 to 11.8
    // MHz, that is 7.1 MHz and 9.4 MHz.
    const int64_t low = TK418window::kPreselLowEdge[lo], high = TK418window::kPreselHighEdge[hi];
    window->GetHFScope()->SetMarker(1, (low + high) / 2, high - low, "", 0xFF, 5);
  }
  // A left-button drag of the edge at `edge` Hz by about delta Hz.
  void DragEdge(int64_t edge, int64_t delta) {
    TmyScopeZoomed* scope = window->GetHFScope();
    // Plot positions are counted from inside the border, while the mouse point is counted from the
    // control's corner, so the border is added in both directions.
    const int b = scope->GetBorderWidth();
    const int y = b + scope->GetPlotTop() + scope->GetPlotHeight() / 2;
    const double perPixel =
        static_cast<double>(scope->GetVisibleHigh() - scope->GetVisibleLow()) / scope->GetPlotWidth();
    const int x = b + scope->FrequencyToX(edge);
    // The cast cuts towards zero, so half a pixel is added in the direction of the drag to round
    // to the nearest one: -2.6 becomes -3.1 and then -3. The drag can therefore miss delta by up
    // to half a pixel, and the cases have to keep clear of the exact half-way points.
    const int moved = x + static_cast<int>(static_cast<double>(delta) / perPixel + (delta < 0 ? -0.5 : 0.5));
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(scope, x, y));
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(scope, moved, y));
    Mouse(WM_LBUTTONUP, 0, ClientPoint(scope, moved, y));
  }
  int TraceLength() {
    TmyScopeZoomed* scope = window->GetHFScope();
    // The trace is read under the scope's lock, and the count is copied so that it can be returned
    // after the unlock.
    scope->Lock();
    const int n = static_cast<int>(scope->GetTrace(0)->pointCount);
    scope->Unlock();
    return n;
  }
  // The colour index the waterfall gives a line of -50 dB everywhere.
  int WaterfallIndexOfMinus50() {
    TmyScope3D* waterfall = window->GetHFWaterfall();
    std::vector<float> line(512, -50.0f);
    waterfall->AddLine(line.data(), 512);
    const int rows = waterfall->GetHistory()->GetHeight();
    // The write row is the one the next line will use, so the newest line is the row before it.
    // Adding rows first keeps the result from going negative: with 100 rows and write row 0 it is
    // row 99. The first pixel stands for the whole row, as every bin has the same level.
    return waterfall->GetHistory()->GetScanLine(static_cast<unsigned>((waterfall->GetWriteRow() + rows - 1) % rows))[0];
  }
};

TEST_F(ViewInputTest, DraggingAPreselectorEdgeSelectsTheNearestEntry) {
  // Both edges start at entry 2, and the edge that is not dragged must stay there. In the last
  // case 2.4 + 0.5 = 2.9 MHz is still closer to 2.4 than to 5.4.
  struct Case {
    int part;  // 1 lower edge, 3 upper edge
    int64_t delta;
    int low, high;  // the entries chosen
  } cases[] = {
      {3, 1000000, 2, 2},    // 11.8 MHz + 1 MHz: 11.8 is still nearest
      {3, 6000000, 2, 3},    // 17.8 MHz: 23.3 is nearer than 11.8
      {3, -6000000, 2, 1},   // 5.8 MHz: 5.4
      {1, 2000000, 3, 2},    // 2.4 MHz + 2 MHz: 5.4 is nearer than 2.4
      {1, -3000000, 0, 2},   // below 0 Hz: the first entry
      {1, 500000, 2, 2},
  };
  for (const Case& c : cases) {
    // Puts the band back for each case, since the drag before may have changed the selection and
    // with it the edge to take hold of.
    Band(2, 2);
    DragEdge(c.part == 1 ? TK418window::kPreselLowEdge[2] : TK418window::kPreselHighEdge[2], c.delta);
    EXPECT_EQ(window->GetPreselLow()->GetItemIndex(), c.low) << c.part << " " << c.delta;
    EXPECT_EQ(window->GetPreselHigh()->GetItemIndex(), c.high) << c.part << " " << c.delta;
  }
  // Exactly half-way between 11.8 and 23.3 MHz: the upper entry.
  Band(2, 2);
  // The second argument packs the marker's number into the upper 16 bits and the part into the
  // lower ones. The handler is called directly because 11.8 + 5.75 = 17.55 MHz has to be hit
  // exactly, which a drag in whole pixels cannot promise.
  window->OnMarkerDrag(window->GetHFScope(), 1 << 16 | 3, 5750000);
  EXPECT_EQ(window->GetPreselHigh()->GetItemIndex(), 3);
  // The DDC band (marker 0) and a zero change select nothing.
  Band(2, 2);
  // 6 MHz on the upper edge moved marker 1 to entry 3 above, so an unchanged entry 2 shows that
  // the marker's number is looked at.
  window->OnMarkerDrag(window->GetHFScope(), 0 << 16 | 3, 6000000);
  window->OnMarkerDrag(window->GetHFScope(), 1 << 16 | 3, 0);
  EXPECT_EQ(window->GetPreselHigh()->GetItemIndex(), 2);
}

TEST_F(ViewInputTest, ZoomButtonsDoubleAndHalveWithin1To256) {
  TmyScopeZoomed* scope = window->GetHFScope();
  TmyScope3D* waterfall = window->GetHFWaterfall();
  // The cases build on one another and their order matters. The scope goes from 1 to 2, nine more
  // doublings would give 1024 and stop at 256, three halvings give 32, and nine more stop at 1.
  // The waterfall, page 1, has a zoom of its own and starts at 1 again.
  struct Case {
    int page, button, clicks;
    float zoom;
  } cases[] = {{0, 1, 1, 2.0f}, {0, 1, 9, 256.0f}, {0, 2, 3, 32.0f}, {0, 2, 9, 1.0f},
               {1, 1, 2, 4.0f}, {1, 1, 9, 256.0f}, {1, 2, 1, 128.0f}, {1, 2, 9, 1.0f}};
  for (const Case& c : cases) {
    for (int i = 0; i < c.clicks; ++i) window->GetStripGlyphButton(c.page, c.button)->PerformClick();
    EXPECT_FLOAT_EQ(c.page == 0 ? scope->GetFrequencyZoom() : waterfall->GetZoom(), c.zoom)
        << c.page << " " << c.button << " " << c.clicks;
  }
}

TEST_F(ViewInputTest, ARangeSelectionZoomsOntoItsMiddle) {
  TmyScopeZoomed* scope = window->GetHFScope();
  const int b = scope->GetBorderWidth();
  // Four pixels below the plot lies the frequency axis, where a right-button drag selects a range.
  const int axis = b + scope->GetPlotTop() + scope->GetPlotHeight() + 4;
  const int x1 = b + scope->GetPlotLeft() + 200, x2 = x1 + 100;
  Mouse(WM_RBUTTONDOWN, MK_RBUTTON, ClientPoint(scope, x1, axis));
  Mouse(WM_MOUSEMOVE, MK_RBUTTON, ClientPoint(scope, x2, axis));
  // Read while the button is still down, because its release ends the selection and changes the
  // zoom. The span below is the one before zooming for the same reason.
  const int64_t low = scope->GetSelectionStart(), high = scope->GetSelectionEnd();
  ASSERT_LT(low, high);
  const double span = static_cast<double>(scope->GetVisibleHigh() - scope->GetVisibleLow());
  Mouse(WM_RBUTTONUP, 0, ClientPoint(scope, x2, axis));
  // The right button also opens the context menu, so the release after a drag has to be told apart
  // from a plain click.
  EXPECT_EQ(gMenuAnswer.tracked, 0) << "a selection opens no menu";
  // The zoom follows the selection directly and is not rounded to a power of two: a selection of
  // an eighth of the span gives 8.
  EXPECT_NEAR(scope->GetFrequencyZoom(), span / static_cast<double>(high - low), 0.01);
  const double perPixel = span / scope->GetFrequencyZoom() / scope->GetPlotWidth();
  // The middle may be off by two pixels, measured at the new zoom, since mouse and view both work
  // in whole pixels.
  EXPECT_NEAR((scope->GetVisibleLow() + scope->GetVisibleHigh()) / 2.0, (low + high) / 2.0, 2 * perPixel);

  // The zoom is the full 32 MHz divided by the range: 8 MHz gives 4 and 2 MHz gives 16. A range of
  // 1 kHz would give 32000 and is held at 256.
  struct Case {
    TmyControl* on;
    int64_t low, high;
    float zoom;
  } cases[] = {
      {scope, 10000000, 10001000, 256.0f},   // narrower than 1/256: clamped
      {window->GetHFWaterfall(), 4000000, 12000000, 4.0f},
      {window->GetHFWaterfall(), 5000000, 5000000 + 2000000, 16.0f},
  };
  // The waterfall scrolls once it has painted its axis.
  TmyBitmapDD scratch(window->GetHFWaterfall()->GetBoundsWidth(), window->GetHFWaterfall()->GetBoundsHeight());
  window->GetHFWaterfall()->DoPaint(scratch.GetDC());
  for (const Case& c : cases) {
    // Each range is then judged from the unzoomed waterfall, not from the result of the case
    // before.
    window->GetHFWaterfall()->SetZoom(1.0f);
    window->OnZoomToRange(c.on, c.low, c.high);
    const bool isScope = c.on == scope;
    EXPECT_FLOAT_EQ(isScope ? scope->GetFrequencyZoom() : window->GetHFWaterfall()->GetZoom(), c.zoom) << c.low;
  }
  TmyScope3D* waterfall = window->GetHFWaterfall();
  const int64_t middle = (waterfall->GetVisibleLowFrequency() + waterfall->GetVisibleHighFrequency()) / 2;
  // The last range was 5 to 7 MHz. At a zoom of 16 the waterfall shows 2 MHz, and the tolerance is
  // a hundredth of that, 20 kHz.
  EXPECT_NEAR(static_cast<double>(middle), 6000000.0, 32000000.0 / 16 / 100) << "scrolled to the range's middle";

  // The same by the waterfall's own right-button selection below its plot.
  waterfall->SetZoom(1.0f);
  // The mouse messages go through the main window, so the waterfall's page has to be the one shown
  // for them to reach it.
  window->GetHFTabs()->SetActiveTab(1, 0);
  const int wb = waterfall->GetBorderWidth();
  // Aims at the middle of layer 0, the scale below the plot. The width of layer 1, the scale on
  // the left, is skipped in the same way for x.
  const int wy = waterfall->GetBoundsHeight() - wb - waterfall->GetLayerBitmap(0)->GetHeight() / 2;
  const int wx = wb + waterfall->GetLayerBitmap(1)->GetWidth() + 300;
  Mouse(WM_RBUTTONDOWN, MK_RBUTTON, ClientPoint(waterfall, wx, wy));
  Mouse(WM_MOUSEMOVE, MK_RBUTTON, ClientPoint(waterfall, wx + 60, wy));
  const int64_t anchor = waterfall->GetSelectionAnchor(), end = waterfall->GetSelectionEnd();
  ASSERT_LT(anchor, end);
  const double wideSpan =
      static_cast<double>(waterfall->GetVisibleHighFrequency() - waterfall->GetVisibleLowFrequency());
  Mouse(WM_RBUTTONUP, 0, ClientPoint(waterfall, wx + 60, wy));
  EXPECT_EQ(gMenuAnswer.tracked, 0);
  EXPECT_NEAR(waterfall->GetZoom(), wideSpan / static_cast<double>(end - anchor), 0.01);
}

TEST_F(ViewInputTest, MinimumLevelsSetBothScopesWithTheAttenuation) {
  window->GetWaterfallMinLevel()->SetValue(-100);
  EXPECT_EQ(window->GetSpectrumMinLevel()->GetValue(), -100) << "the waterfall's edit hands its value on";
  EXPECT_EQ(window->GetHFScope()->GetLevelMin(), -100);
  EXPECT_EQ(window->GetHFScope()->GetLevelMax(), 0);
  // The level is scaled to 0 .. 255 and rounded: 50 x 255 / 100 = 127.5 gives 128.
  EXPECT_EQ(WaterfallIndexOfMinus50(), 128) << "-50 dB half-way up -100 .. 0 (127.5)";

  // The attenuator's handler sets the scales again.
  window->GetAttenEdit()->SetValue(18);
  // The value in the edit counts only while the button is down, so both are set before the click
  // runs the handler. The upper end of the scale then rises from 0 to 18, which makes the range
  // 118 dB.
  window->GetAttenButton()->SetDown(1, 0);
  window->GetAttenButton()->PerformClick();
  EXPECT_EQ(window->GetHFScope()->GetLevelMin(), -100);
  EXPECT_EQ(window->GetHFScope()->GetLevelMax(), 18);
  EXPECT_EQ(WaterfallIndexOfMinus50(), 108) << "the waterfall takes the scope's range (50 x 255 / 118)";

  window->GetSpectrumMinLevel()->SetValue(-120);
  EXPECT_EQ(window->GetWaterfallMinLevel()->GetValue(), -120) << "and back";
  EXPECT_EQ(window->GetHFScope()->GetLevelMin(), -120);
  window->GetAttenButton()->SetDown(0, 0);
  window->GetAttenButton()->PerformClick();
  // The edit still holds 18 here, so the button's state alone takes the attenuation out again.
  EXPECT_EQ(window->GetHFScope()->GetLevelMax(), 0) << "no attenuation while \"Atten\" is up";
}

TEST_F(ViewInputTest, AViewChangeDrawsTheLastAverageAgain) {
  Commit([](uint32_t i) { return -static_cast<float>(i % 50); });
  window->OnIFRedraw();
  ASSERT_GT(TraceLength(), 0);
  // Empties the trace by hand. Any points found after the click must then come from a redraw, not
  // from the first drawing.
  window->GetHFScope()->PaintGraph(0, nullptr, 0);
  ASSERT_EQ(TraceLength(), 0);
  window->GetStripGlyphButton(0, 1)->PerformClick();
  EXPECT_GT(TraceLength(), 0) << "zooming redraws the trace";
  window->GetData()->NetClientMode = 1;
  window->GetStripGlyphButton(0, 2)->PerformClick();
  // The trace had points just before, so 0 means that the redraw emptied it and did not merely
  // leave it alone.
  EXPECT_EQ(TraceLength(), 0) << "an unconnected network client has nothing to draw";
}

class PictureTest : public ViewInputTest {
protected:
  void SetUp() override {
    // The window is opened first and the hooks go in afterwards. TearDown takes them down in the
    // reverse order, so they do not outlast the window they serve.
    ViewInputTest::SetUp();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id in the file name keeps test runs side by side from writing to the same
    // picture.
    InstallPictureHooks(std::string(temp) + "hxpicture" + std::to_string(GetCurrentProcessId()) + ".bmp");
  }
  void TearDown() override {
    RemovePictureHooks();
    ViewInputTest::TearDown();
  }
  SIZE Saved() { return SavedPicture(); }
};

TEST_F(PictureTest, TheSpectrumPictureIsAQuarterOfTheTransformWideAndHalvesWhileRefused) {
  const int height = window->GetHFScope()->GetBoundsHeight();
  // refusals is the number of picture sizes turned down before one is accepted, and -1 turns down
  // every one. With 2, 256 and 128 are refused and 64 is saved. The height stays the same
  // throughout.
  struct Case {
    int refusals;
    std::vector<int> widths;  // asked, in order
    int saved;                // 0: nothing saved
  } cases[] = {
      {0, {256}, 256},
      {2, {256, 128, 64}, 64},
      {-1, {256, 128, 64, 32, 16, 8, 4, 2}, 0},  // never below 2
  };
  for (const Case& c : cases) {
    gPictures.refusals = c.refusals;
    // The records grow with every picture, so they are emptied for each case before the click.
    gPictures.asked.clear();
    gPictures.names.clear();
    window->GetStripGlyphButton(0, 0)->PerformClick();
    // The loop below reads asked by index, so a shorter list must stop the test first.
    ASSERT_EQ(gPictures.asked.size(), c.widths.size()) << c.refusals;
    for (size_t i = 0; i < c.widths.size(); ++i) {
      EXPECT_EQ(gPictures.asked[i].cx, c.widths[i]);
      EXPECT_EQ(gPictures.asked[i].cy, height);
    }
    const SIZE saved = Saved();
    // The case before this one may have saved a picture, so the last case also relies on a picture
    // already read not being reported a second time.
    EXPECT_EQ(saved.cx, c.saved) << c.refusals;
    if (c.saved) {
      EXPECT_EQ(saved.cy, height);
      ASSERT_EQ(gPictures.names.size(), 1u);
      EXPECT_EQ(gPictures.names[0], "HFscope");
    } else {
      EXPECT_TRUE(gPictures.names.empty()) << "no dialog without a picture";
    }
  }
  // Even when every width was refused the spectrum shows no message, unlike the waterfall in the
  // next test.
  EXPECT_TRUE(gPictures.boxes.empty());
}

TEST_F(PictureTest, TheWaterfallPictureIsPaintedFirstAndReportsARefusal) {
  TmyScope3D* waterfall = window->GetHFWaterfall();
  // The waterfall's page has not been shown in this test, so its scales do not exist yet. The
  // picture needs their sizes, and the click has to get them made.
  ASSERT_EQ(waterfall->GetLayerBitmap(1), nullptr) << "never painted yet";
  window->GetStripGlyphButton(1, 0)->PerformClick();
  ASSERT_NE(waterfall->GetLayerBitmap(1), nullptr) << "painted once off-screen for its scales";
  // The picture's own painting resized the scales: the control's size
  // brings back those the picture was measured from.
  TmyBitmapDD scratch(waterfall->GetBoundsWidth(), waterfall->GetBoundsHeight());
  waterfall->DoPaint(scratch.GetDC());
  // The picture is larger than the waterfall's bitmap: layers 1 and 2 add to its width, layers 0
  // and 3 to its height. These sizes are read after the repaint above, otherwise they would be
  // those of the picture.
  const int width = waterfall->GetBitmapWidth() + waterfall->GetLayerBitmap(1)->GetWidth() +
                    waterfall->GetLayerBitmap(2)->GetWidth();
  const int height = waterfall->GetBitmapHeight() + waterfall->GetLayerBitmap(0)->GetHeight() +
                     waterfall->GetLayerBitmap(3)->GetHeight() - 2;
  EXPECT_EQ(waterfall->GetBitmapWidth(), 327) << "one column a shown bin";
  ASSERT_EQ(gPictures.asked.size(), 1u);
  EXPECT_EQ(gPictures.asked[0].cx, width);
  EXPECT_EQ(gPictures.asked[0].cy, height);
  const SIZE saved = Saved();
  EXPECT_EQ(saved.cx, width);
  EXPECT_EQ(saved.cy, height);
  ASSERT_EQ(gPictures.names.size(), 1u);
  EXPECT_EQ(gPictures.names[0], "HFwaterfall");
  EXPECT_TRUE(gPictures.boxes.empty());

  // A single refusal is enough to show that no narrower picture is tried: a second attempt would
  // be accepted and saved.
  gPictures.refusals = 1;
  window->GetStripGlyphButton(1, 0)->PerformClick();
  ASSERT_EQ(gPictures.boxes.size(), 1u);
  EXPECT_EQ(gPictures.boxes[0], "Not enough memory to save this RBW.");
  // The one name is that of the first picture, as the records are not emptied in between.
  EXPECT_EQ(gPictures.names.size(), 1u) << "nothing saved";
  EXPECT_EQ(Saved().cx, 0);
}

}  // namespace
