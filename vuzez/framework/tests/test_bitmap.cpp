// Tests of the off-screen bitmaps: strides and scan-line order, colour
// tables, pixel access and fills, blits and tinting, BMP files read back
// byte for byte, and saving through Wine's GDI+ encoders.
#include <gtest/gtest.h>

#include <objidl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using std::max;
using std::min;
#include <gdiplus.h>

#include "mybitmap.h"
#include "mydrawing.h"
#include "myfile.h"
#include "mystringlist.h"

namespace {

// The tests put known values into small bitmaps and read them back by another route: pixel memory,
// GDI's GetPixel, the bytes of a saved file or GDI+. GDI may batch its drawing, so GdiFlush stands
// between a GDI call and a look at pixel memory. Two colour orders meet here: a 32-bit pixel holds
// red in its third byte, a COLORREF in its lowest, so 0x00112233 in memory is RGB(0x11, 0x22,
// 0x33) to GDI. Files go to the temp folder under names with the process id, so that parallel runs
// do not collide, and are deleted after use.
std::string TempPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + "vuzez_bitmap_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// A file that cannot be opened reads as empty, so callers check the size before they index or
// compare the bytes.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Reads a little-endian number, as BMP headers store them; at + 3 must lie inside the vector. The
// top byte is cast before its shift because a value of 0x80 or more moved up by 24 does not fit an
// int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Fills a 32-bit bitmap with a pattern that differs in every pixel.
void Paint(TmyBitmap32& b) {
  // Blue holds x * 23, green y * 19 and red (x + y) * 7, so pixel (3, 2) is 0x00232645. A channel
  // must stay below 256 or it would spill into the next one, which holds for x up to 11 and y up
  // to 13.
  for (int y = 0; y < b.GetHeight(); ++y)
    for (int x = 0; x < b.GetWidth(); ++x)
      b.SetPixel(x, y, static_cast<DWORD>((x * 23) | ((y * 19) << 8) | (((x + y) * 7) << 16)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Layout in memory

TEST(BitmapLayout, StridesAtWidthFive) {
  TmyBitmap8 b8(5, 3, nullptr);
  TmyBitmap24 b24(5, 3);
  TmyBitmap32 b32(5, 3);
  TmyBitmapDD dd(5, 3);
  // DIB rows are padded to a multiple of four bytes: five pixels need 5, 15 and 20 bytes and so
  // take 8, 16 and 20.
  EXPECT_EQ(b8.GetStride(), 8);
  EXPECT_EQ(b24.GetStride(), 16);
  EXPECT_EQ(b32.GetStride(), 20);
  EXPECT_EQ(dd.GetStride(), 5);
  EXPECT_EQ(dd.GetBits(), nullptr);
  EXPECT_EQ(dd.GetScanLine(0), nullptr) << "no pixel access on a device-dependent bitmap";
  EXPECT_NE(dd.GetHandle(), nullptr);
}

TEST(BitmapLayout, ScanLinesRunBottomUpInMemory) {
  TmyBitmap32 b(4, 6);
  ASSERT_NE(b.GetBits(), nullptr);
  // The lowest row comes first in memory, so row 5 of six is at the very start and row 0 begins
  // five strides in.
  EXPECT_EQ(b.GetScanLine(5), b.GetBits());
  EXPECT_EQ(b.GetScanLine(0), b.GetBits() + 5 * b.GetStride());
  EXPECT_EQ(b.GetScanLine(6), nullptr);
  // Row 0 in memory order is the picture's top row for GDI as well.
  b.SetPixel(1, 0, 0x00112233);
  EXPECT_EQ(GetPixel(b.GetDC(), 1, 0), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(b.GetPixel(1, 0), 0x00112233u);
  // Column 4 and row 6 are one past the end. The write reports the refusal, but the read gives 0,
  // which looks the same as a black pixel.
  EXPECT_FALSE(b.SetPixel(4, 0, 1));
  EXPECT_FALSE(b.SetPixel(0, 6, 1));
  EXPECT_EQ(b.GetPixel(4, 0), 0u);
}

TEST(BitmapLayout, PixelsOfEightAndTwentyFourBits) {
  TmyBitmap8 b8(3, 2, nullptr);
  EXPECT_TRUE(b8.SetPixel(2, 1, 200));
  EXPECT_EQ(b8.GetPixel(2, 1), 200);
  EXPECT_EQ(b8.GetScanLine(1)[2], 200);
  EXPECT_FALSE(b8.SetPixel(3, 0, 1));
  EXPECT_EQ(GetPixel(b8.GetDC(), 2, 1), RGB(200, 200, 200)) << "the grey ramp";

  TmyBitmap24 b24(3, 2);
  EXPECT_TRUE(b24.SetPixel(1, 0, 0x00AABBCC));
  // A pixel takes three bytes in the order blue, green, red, so pixel 1 starts at byte 3.
  const uint8_t* p = b24.GetScanLine(0) + 3;
  EXPECT_EQ(p[0], 0xCC);
  EXPECT_EQ(p[1], 0xBB);
  EXPECT_EQ(p[2], 0xAA);
  EXPECT_EQ(GetPixel(b24.GetDC(), 1, 0), RGB(0xAA, 0xBB, 0xCC));
}

TEST(BitmapLayout, ColourTableFromPaletteThenGrey) {
  TmyBitmap8 grey(2, 2, nullptr);
  RGBQUAD table[256];
  ASSERT_EQ(GetDIBColorTable(grey.GetDC(), 0, 256, table), 256u);
  for (int i : {0, 1, 127, 255}) {
    EXPECT_EQ(table[i].rgbRed, i);
    EXPECT_EQ(table[i].rgbBlue, i);
    EXPECT_EQ(table[i].rgbReserved, 0);
  }

  // A palette of two entries: only those two are read, grey follows.
  struct {
    // The same layout as a LOGPALETTE, whose own declaration has room for one entry only; the cast
    // below relies on the two matching.
    WORD version, count;
    PALETTEENTRY entries[2];
  } palette = {0x300, 2, {{10, 20, 30, 0}, {40, 50, 60, 0}}};
  TmyBitmap8 coloured(2, 2, reinterpret_cast<LOGPALETTE*>(&palette));
  ASSERT_EQ(GetDIBColorTable(coloured.GetDC(), 0, 256, table), 256u);
  // PALETTEENTRY runs red, green, blue and RGBQUAD blue, green, red. Entries copied byte for byte
  // would give 30 for red here.
  EXPECT_EQ(table[0].rgbRed, 10);
  EXPECT_EQ(table[0].rgbGreen, 20);
  EXPECT_EQ(table[0].rgbBlue, 30);
  EXPECT_EQ(table[1].rgbBlue, 60);
  EXPECT_EQ(table[2].rgbRed, 2);
  EXPECT_EQ(table[200].rgbGreen, 200);

  coloured.SetColorTableEntry(5, 1, 2, 3);
  // Two entries starting at index 6 fill 6 and 7, so the check of entry 7 shows that the second
  // one was taken too.
  RGBQUAD rest[2] = {{9, 9, 9, 0}, {8, 8, 8, 0}};
  EXPECT_EQ(coloured.SetColorTable(6, 2, rest), 2u);
  GetDIBColorTable(coloured.GetDC(), 0, 256, table);
  EXPECT_EQ(table[5].rgbRed, 1);
  EXPECT_EQ(table[5].rgbBlue, 3);
  EXPECT_EQ(table[7].rgbGreen, 8);
}

// ---------------------------------------------------------------------------
// Fills

TEST(BitmapFills, RowsAndColumnsWithValuesAndPatterns) {
  const DWORD pattern[4] = {1, 2, 3, 4};
  TmyBitmap32 b(8, 8);
  // The arguments are x, y, count and value: three pixels from x 1 end at x 3. The reads at 0 and
  // 4 show that neither end runs over.
  b.FillRow(1, 2, 3, 7);
  EXPECT_EQ(b.GetPixel(0, 2), 0u);
  EXPECT_EQ(b.GetPixel(1, 2), 7u);
  EXPECT_EQ(b.GetPixel(3, 2), 7u);
  EXPECT_EQ(b.GetPixel(4, 2), 0u);

  b.FillRowPattern(1, 3, 6, pattern);
  // The pattern begins with its first value at the start of the run, not at x 0, and wraps after
  // four: x 1 to 6 get 1, 2, 3, 4, 1, 2.
  const DWORD row[8] = {0, 1, 2, 3, 4, 1, 2, 0};
  for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(b.GetPixel(x, 3), row[x]) << "x " << x;
  b.FillRowPattern(0, 4, 3, pattern);
  EXPECT_EQ(b.GetPixel(2, 4), 3u);
  EXPECT_EQ(b.GetPixel(3, 4), 0u) << "fewer than four: only those";

  // Three pixels from row 7 cover rows 7, 6 and 5.
  b.FillColumn(6, 7, 3, 9);
  EXPECT_EQ(b.GetPixel(6, 7), 9u);
  EXPECT_EQ(b.GetPixel(6, 5), 9u);
  EXPECT_EQ(b.GetPixel(6, 4), 0u) << "the column runs up from row y";
  b.FillColumn(5, 7, 0, 9);
  EXPECT_EQ(b.GetPixel(5, 7), 0u) << "count 0 writes nothing";

  b.FillColumnPattern(7, 6, 6, pattern);
  // Six pixels from row 6 end at row 1, so value i is expected at row 6 - i and row 0 stays clear.
  const DWORD column[7] = {1, 2, 3, 4, 1, 2, 0};  // rows 6, 5, ... 0
  for (int i = 0; i < 7; ++i) EXPECT_EQ(b.GetPixel(7, static_cast<unsigned>(6 - i)), column[i]) << "row " << 6 - i;
  EXPECT_EQ(b.GetPixel(7, 7), 0u);

  TmyBitmap32 untouched(4, 4);
  // The rows 4, -1 and 9 lie outside 0 to 3, and a fill that starts there is dropped whole. That
  // holds even for the last column, which runs upward from row 4 and would otherwise reach rows 3
  // to 1.
  untouched.FillRow(0, 4, 4, 5);
  untouched.FillColumn(0, -1, 2, 5);
  untouched.FillRowPattern(0, 9, 4, pattern);
  untouched.FillColumnPattern(0, 4, 4, pattern);
  for (unsigned y = 0; y < 4; ++y)
    for (unsigned x = 0; x < 4; ++x) EXPECT_EQ(untouched.GetPixel(x, y), 0u) << "row outside: nothing";
}

// ---------------------------------------------------------------------------
// Blits and tinting

TEST(BitmapBlits, DrawStretchAndCopyConstructors) {
  TmyBitmap32 source(4, 4);
  Paint(source);
  TmyBitmap32 target(10, 10);
  // The 4 x 4 source lands on x 2 to 5 and y 3 to 6, so the two reads below check its first and
  // last pixel.
  ASSERT_TRUE(source.Draw(target.GetDC(), 2, 3, nullptr, SRCCOPY));
  GdiFlush();
  EXPECT_EQ(target.GetPixel(2, 3), source.GetPixel(0, 0));
  EXPECT_EQ(target.GetPixel(5, 6), source.GetPixel(3, 3));
  // Right and bottom are excluded, so this part is the 2 x 2 block whose first pixel is (1, 1).
  RECT part = {1, 1, 3, 3};
  ASSERT_TRUE(source.Draw(target.GetDC(), 0, 0, &part, SRCCOPY));
  GdiFlush();
  EXPECT_EQ(target.GetPixel(0, 0), source.GetPixel(1, 1));

  // Twice the source's size: target x 2 comes from source x 1, and target (7, 7) from source (3,
  // 3).
  RECT big = {0, 0, 8, 8};
  ASSERT_TRUE(source.StretchDraw(target.GetDC(), &big, nullptr, SRCCOPY));
  GdiFlush();
  EXPECT_EQ(target.GetPixel(7, 7), source.GetPixel(3, 3));
  EXPECT_EQ(target.GetPixel(2, 0), source.GetPixel(1, 0));

  // A bitmap is selected into one DC at a time: the source's own lets go.
  source.ReleaseDC();
  TmyBitmap32 copy(source.GetHandle());
  EXPECT_EQ(copy.GetWidth(), 4);
  EXPECT_EQ(copy.GetPixel(3, 2), source.GetPixel(3, 2));
  TmyBitmapDD dd(source.GetHandle());
  TmyBitmap32 back(4, 4);
  ASSERT_TRUE(dd.Draw(back.GetDC(), 0, 0, nullptr, SRCCOPY));
  GdiFlush();
  // The trip through a device-dependent bitmap need not keep the top byte, so only the colour is
  // compared.
  EXPECT_EQ(back.GetPixel(2, 1) & 0xFFFFFF, source.GetPixel(2, 1));
}

TEST(BitmapBlits, MemoryDCIsRemadeAfterRelease) {
  TmyBitmap32 b(4, 4);
  b.ReleaseDC();
  RECT r = {0, 0, 2, 2};
  // GetDC has to make a new memory DC with the bitmap selected into it again, or this fill would
  // not reach the pixels read below.
  FillRectColor(b.GetDC(), &r, RGB(1, 2, 3));
  GdiFlush();
  EXPECT_EQ(b.GetPixel(1, 1), 0x00010203u);
}

TEST(BitmapBlits, TransparentDrawLeavesTheKeyOutAndSizesAsAsked) {
  TmyBitmap32 sprite(4, 4);
  // Rows 2 and 3 are never filled and stay black, which is not the key and must therefore be
  // drawn.
  sprite.FillRow(0, 0, 4, 0x00FF00FF);  // key colour, magenta
  sprite.FillRow(0, 1, 4, 0x000000FF);  // blue
  // Magenta has equal red and blue, so it is the same number as a pixel and as a COLORREF.
  const COLORREF key = RGB(255, 0, 255);
  TmyBitmap32 canvas(30, 30);
  RECT all = {0, 0, 30, 30};
  FillRectColor(canvas.GetDC(), &all, RGB(0, 100, 0));
  // Two zeros ask for the sprite's own size. Its key row falls on y 1, the blue row on y 2 and the
  // black rows on y 3 and 4, so y 5 is already outside.
  ASSERT_TRUE(sprite.TransparentDraw(canvas.GetDC(), 1, 1, key, 0, 0));
  GdiFlush();
  EXPECT_EQ(canvas.GetPixel(1, 1), 0x00006400u) << "the key shows the canvas";
  EXPECT_EQ(canvas.GetPixel(1, 2), 0x000000FFu);
  EXPECT_EQ(canvas.GetPixel(1, 3), 0u) << "own size: the black rows are drawn";
  EXPECT_EQ(canvas.GetPixel(1, 5), 0x00006400u);

  // At double size the blue row covers y 12 and 13 and the sprite ends at x 17, so (17, 13) is its
  // last blue pixel.
  sprite.TransparentDraw(canvas.GetDC(), 10, 10, key, 8, 8);
  GdiFlush();
  EXPECT_EQ(canvas.GetPixel(17, 13), 0x000000FFu) << "stretched to 8 x 8";
  sprite.TransparentDraw(canvas.GetDC(), 20, 20, key, 20, 0);
  GdiFlush();
  EXPECT_EQ(canvas.GetPixel(21, 20), 0x00006400u) << "20 x 0 draws nothing";
}

TEST(BitmapBlits, AlphaBlendsConstantAndPerPixel) {
  TmyBitmap32 white(2, 2);
  white.FillRow(0, 0, 2, 0x00FFFFFF);
  white.FillRow(0, 1, 2, 0x00FFFFFF);
  TmyBitmap32 canvas(2, 2);
  ASSERT_TRUE(white.AlphaDraw(canvas.GetDC(), 128, nullptr, nullptr));
  GdiFlush();
  // White over black at 128 of 255 comes to about 128; the bounds of 126 and 129 leave room for
  // rounding.
  const DWORD half = canvas.GetPixel(0, 0) & 0xFF;
  EXPECT_GE(half, 0x7E);
  EXPECT_LE(half, 0x81);

  TmyBitmap32 glass(2, 2);
  glass.FillRow(0, 0, 2, 0x00000000);  // fully transparent
  // Premultiplied colours are added as they are, and the target is scaled by 1 - alpha. Over red
  // this gives 128 + 255 * 127 / 255 = 255 for red and 128 + 0 for blue.
  glass.FillRow(0, 1, 2, 0x80808080);  // premultiplied half-transparent grey
  TmyBitmap32 red(2, 2);
  red.FillRow(0, 0, 2, 0x00FF0000);
  red.FillRow(0, 1, 2, 0x00FF0000);
  // A constant alpha of 255 leaves each pixel's own alpha as the only factor.
  ASSERT_TRUE(glass.AlphaDrawPerPixel(red.GetDC(), 255, nullptr, nullptr));
  GdiFlush();
  EXPECT_EQ(red.GetPixel(0, 0) & 0xFFFFFF, 0x00FF0000u) << "alpha 0 leaves the destination";
  const DWORD mixed = red.GetPixel(0, 1);
  EXPECT_GE((mixed >> 16) & 0xFF, 0xFEu);  // 0x80 + 0xFF * (1 - 0.5)
  EXPECT_GE(mixed & 0xFF, 0x7Fu);
  EXPECT_LE(mixed & 0xFF, 0x81u);
}

TEST(BitmapBlits, TintMapsOnlyTheKeyColourToBlack) {
  TmyBitmap32 source(4, 1), out(4, 1);
  source.SetPixel(0, 0, 0x00FF00FF);  // the key
  source.SetPixel(1, 0, 0x00FFFFFF);
  source.SetPixel(2, 0, 0x00000000);
  source.SetPixel(3, 0, 0x00FF00FF);
  const COLORREF colour = RGB(0, 0, 200);
  EXPECT_EQ(out.TintFrom(&source, colour, true), 1);
  GdiFlush();
  HDC dc = out.GetDC();
  EXPECT_EQ(GetPixel(dc, 0, 0), 0u);
  EXPECT_EQ(GetPixel(dc, 3, 0), 0u);
  // The expected levels follow the sum s of the three channels as s * 2 / 3 - 255: white has 765
  // and gives 255, black has 0 and gives -255.
  EXPECT_EQ(GetPixel(dc, 1, 0), ShadeColor(colour, 255)) << "white: level +255";
  EXPECT_EQ(GetPixel(dc, 2, 0), ShadeColor(colour, -255)) << "black: level -255";
  out.TintFrom(&source, 0, true);
  GdiFlush();
  EXPECT_EQ(GetPixel(dc, 2, 0), 0x010101u) << "a shade of 0 is lifted off the key colour";
  EXPECT_EQ(GetPixel(dc, 0, 0), 0u);

  // With the key switched off, magenta is shaded like other colours: 510 * 2 / 3 - 255 = 85.
  out.TintFrom(&source, colour, false);
  GdiFlush();
  // Magenta: s = 510, level 85.
  EXPECT_EQ(GetPixel(dc, 0, 0), ShadeColor(colour, 85));
}

// ---------------------------------------------------------------------------
// Lines drawn into pixel memory

namespace {

// One drawing to compare. Points 0 and 1 make the first segment, 2 and 3 the second, so a segment
// does not start where the one before it ended. The clip leaves out its right and bottom edges.
struct TSegmentCase {
  const char* what;
  std::vector<POINT> points;  // pairs
  RECT clip;
};

// The pixels of the segments as the system's one-pixel pen draws them
// (each its own polyline, so the end point stays out) and as DrawSegments
// writes them, on the same background; the clip applies to both.
void ExpectSameLines(const TSegmentCase& c, int w, int h) {
  TmyBitmap32 system(w, h), own(w, h);
  HDC dc = system.GetDC();
  HRGN region = CreateRectRgnIndirect(&c.clip);
  SelectClipRgn(dc, region);
  // SelectClipRgn works with a copy, so the region can go at once.
  DeleteObject(region);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DC_PEN));
  SetDCPenColor(dc, RGB(10, 200, 30));
  for (size_t i = 0; i + 1 < c.points.size(); i += 2) {
    MoveToEx(dc, c.points[i].x, c.points[i].y, nullptr);
    LineTo(dc, c.points[i + 1].x, c.points[i + 1].y);
  }
  SelectObject(dc, old);
  SelectClipRgn(dc, nullptr);
  GdiFlush();
  // DrawSegments takes the number of segments, which is half the number of points. A failed
  // assertion leaves only this helper, and the calling test goes on.
  ASSERT_TRUE(own.DrawSegments(c.points.data(), static_cast<uint32_t>(c.points.size() / 2), RGB(10, 200, 30), &c.clip));
  // Only the first three differing pixels are listed, while the count includes them all, so a
  // badly wrong line does not flood the output.
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (system.GetPixel(x, y) != own.GetPixel(x, y) && differ++ < 3)
        ADD_FAILURE() << c.what << ": pixel " << x << "," << y << " system " << std::hex << system.GetPixel(x, y)
                      << " own " << own.GetPixel(x, y);
  EXPECT_EQ(differ, 0) << c.what;
}

}  // namespace

TEST(BitmapLines, EveryDirectionAndLengthAsTheSystemPenDrawsIt) {
  // From the centre of a 41 x 41 bitmap to every point of a 33 x 33 square
  // around it: all eight octants, their borders and every tie.
  TSegmentCase all{"fan", {}, {0, 0, 41, 41}};
  // The end points run from 4 to 36 and stay inside the bitmap, so clipping plays no part here.
  // The offset 0, 0 is among them: a line without length.
  for (int dy = -16; dy <= 16; ++dy)
    for (int dx = -16; dx <= 16; ++dx) {
      TSegmentCase one{"one line", {{20, 20}, {20 + dx, 20 + dy}}, {0, 0, 41, 41}};
      ExpectSameLines(one, 41, 41);
      // The helper returns nothing, so the test's own failure state is asked. Stopping at the
      // first bad line keeps the report to one direction instead of up to 1089.
      if (HasFailure()) {
        ADD_FAILURE() << "first line that differs: to " << dx << "," << dy;
        return;
      }
    }
}

TEST(BitmapLines, ClippedLinesKeepTheirPixelsInsideTheClip) {
  // Columns 7 to 32 and rows 9 to 29 are inside. The edge cases below run along the last line
  // inside and the first outside: 32 and 33, 29 and 30.
  const RECT clip = {7, 9, 33, 30};
  // A clipped line must hit exactly the pixels the whole line would have hit. Restarting it from a
  // rounded point on the clip's edge would change its slope slightly and shift pixels further on,
  // which the distant end points bring out.
  const std::vector<TSegmentCase> cases = {
      {"crossing the whole clip, shallow", {{-1000, 3}, {1000, 37}}, clip},
      {"crossing the whole clip, steep", {{2, -1000}, {39, 1000}}, clip},
      {"entering from the left", {{-50, 40}, {20, 12}}, clip},
      {"leaving at the bottom", {{15, 15}, {26, 300}}, clip},
      {"right to left through the corner", {{60, 2}, {0, 35}}, clip},
      {"bottom to top", {{30, 39}, {10, 0}}, clip},
      {"beside the clip", {{0, 0}, {6, 40}}, clip},
      {"above the clip", {{0, 8}, {40, 8}}, clip},
      {"vertical columns at the edges", {{7, 0}, {7, 40}, {32, 40}, {32, 0}, {33, 0}, {33, 40}}, clip},
      {"horizontal rows at the edges", {{0, 9}, {40, 9}, {40, 29}, {0, 29}, {0, 30}, {40, 30}}, clip},
      {"a clip past the bitmap", {{-5, -5}, {50, 47}, {45, 0}, {0, 45}}, {-20, -20, 80, 80}},
      {"a point", {{12, 12}, {12, 12}}, clip},
      {"coordinates the walk leaves to the system", {{-(1 << 30), 10}, {(1 << 30), 25}, {20, -2000000000}, {21, 2000000000}}, clip},
  };
  // The bitmaps are 40 x 40, so the clip from -20 to 80 must also be cut to the bitmap before a
  // pixel is written.
  for (const TSegmentCase& c : cases) ExpectSameLines(c, 40, 40);
}

TEST(BitmapLines, RefusedWithoutThirtyTwoBitPixels) {
  const POINT p[2] = {{0, 0}, {5, 5}};
  TmyBitmap24 b24(8, 8);
  TmyBitmapDD device(8, 8);
  EXPECT_FALSE(b24.DrawSegments(p, 1, 0, nullptr));
  EXPECT_FALSE(device.DrawSegments(p, 1, 0, nullptr));
  // Made with true, a TmyBitmapDD has pixels that can be reached directly, and the lines are
  // accepted.
  TmyBitmapDD withPixels(8, 8, true);
  EXPECT_TRUE(withPixels.DrawSegments(p, 1, RGB(1, 2, 3), nullptr));
  EXPECT_EQ(withPixels.GetPixel(2, 2), 0x010203u) << "DIB order: red in the third byte";
  EXPECT_EQ(GetPixel(withPixels.GetDC(), 2, 2), RGB(1, 2, 3)) << "the system sees the same pixel";
}

// ---------------------------------------------------------------------------
// BMP files

TEST(BitmapFiles, TenByTenBMPsReadBackByteForByte) {
  // Each size is a 14-byte file header, a 40-byte info header, 256 colours of 4 bytes, together
  // 1078, and ten padded rows: 10 * 12 more gives 1198, 10 * 32 gives 1398 and 10 * 40 gives 1478.
  // The colour table is expected at 24 and 32 bits too.
  struct Case {
    const char* name;
    int bits;
    size_t size;
  } cases[] = {{"b8.bmp", 8, 1198}, {"b24.bmp", 24, 1398}, {"b32.bmp", 32, 1478}};
  for (const Case& c : cases) {
    TmyBitmapBase* b;
    if (c.bits == 8) b = new TmyBitmap8(10, 10, nullptr);
    else if (c.bits == 24) b = new TmyBitmap24(10, 10);
    else b = new TmyBitmap32(10, 10);
    // The run covers whole strides, so the padding bytes get values as well and the comparison
    // with the file includes them.
    for (int i = 0; i < b->GetStride() * 10; ++i) b->GetBits()[i] = static_cast<uint8_t>(i * 7 + 1);
    // GDI drawing still pending must be in the file: flushed first.
    RECT corner = {0, 0, 1, 1};
    FillRectColor(b->GetDC(), &corner, RGB(9, 9, 9));
    const std::string path = TempPath(c.name);
    ASSERT_TRUE(b->SaveBMP(path.c_str())) << c.name;
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_EQ(file.size(), c.size) << c.name;
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file, 2), c.size);
    EXPECT_EQ(U32(file, 6), 0u) << "reserved";
    EXPECT_EQ(U32(file, 10), 1078u);
    EXPECT_EQ(U32(file, 14), 40u);
    EXPECT_EQ(U32(file, 18), 10u);
    EXPECT_EQ(U32(file, 22), 10u) << "positive height: bottom-up";
    EXPECT_EQ(file[26] | (file[27] << 8), 1);
    EXPECT_EQ(file[28] | (file[29] << 8), c.bits);
    EXPECT_EQ(U32(file, 30), 0u) << "BI_RGB";
    EXPECT_EQ(U32(file, 46), 256u) << "used colours";
    // Entry i starts at byte 54 + 4 * i with blue, green and red all equal to i: entry 128 is at
    // byte 566 and reads 0x00808080.
    for (int i : {0, 1, 128, 255}) EXPECT_EQ(U32(file, 54 + 4 * i), static_cast<uint32_t>(i * 0x010101)) << "grey " << i;
    EXPECT_TRUE(std::equal(file.begin() + 1078, file.end(), b->GetBits())) << c.name << ": rows as in memory";
    delete b;
    DeleteFileA(path.c_str());
  }
}

TEST(BitmapFiles, DeviceDependentBitmapAndBadPathsAreRefused) {
  TmyBitmapDD dd(10, 10);
  const std::string path = TempPath("dd.bmp");
  EXPECT_FALSE(dd.SaveBMP(path.c_str()));
  EXPECT_FALSE(Exists(path));
  TmyBitmap32 b(2, 2);
  EXPECT_FALSE(b.SaveBMP((TempPath("missing") + "\\folder\\x.bmp").c_str()));
  // NUL can be opened and accepts what is written to it, so neither step would fail by itself.
  EXPECT_FALSE(b.SaveBMP("NUL")) << "not a disk file";
}

// The number of writes that still go through whole. Each call counts it down, so it is set anew
// before every save.
int gBitmapWritesLeft = 0;
// Stands in for the real write. Once the count is used up it writes half the bytes yet still
// returns WriteFile's success, so a saver notices only by comparing the written count with what it
// asked for.
BOOL ShortBitmapWrite(HANDLE file, const void* data, DWORD bytes, DWORD* written) {
  if (gBitmapWritesLeft-- > 0) return WriteFile(file, data, bytes, written, nullptr);
  return WriteFile(file, data, bytes / 2, written, nullptr);
}

TEST(BitmapFiles, AFailedSaveKeepsTheOldPictureAndMakesNoNewOne) {
  TmyBitmap32 b(16, 16);
  const std::string path = TempPath("kept.bmp"), fresh = TempPath("fresh.bmp");
  ASSERT_TRUE(b.SaveBMP(path.c_str()));
  const std::vector<uint8_t> old = ReadFile(path);
  // An unreadable file would read as empty, and the comparisons below could then pass on two empty
  // vectors.
  ASSERT_GT(old.size(), 1000u);
  // Its file is smaller than that of the 16 x 16 picture, so even a complete overwrite of the old
  // one would be noticed.
  TmyBitmap32 other(4, 4);
  // The first, second and third write are cut in turn, so the save breaks with nothing, one piece
  // or two pieces already written.
  for (int left : {0, 1, 2}) {
    gBitmapWritesLeft = left;
    SetFileWriteSeam(&ShortBitmapWrite);
    EXPECT_FALSE(other.SaveBMP(path.c_str())) << left;
    gBitmapWritesLeft = left;
    EXPECT_FALSE(other.SaveBMP(fresh.c_str())) << left;
    // The real write comes back before the results are checked, and tests that run later are not
    // affected.
    SetFileWriteSeam(nullptr);
    EXPECT_EQ(ReadFile(path), old) << "the old picture stays whole after " << left << " writes";
    EXPECT_FALSE(Exists(fresh)) << "no cut new picture after " << left << " writes";
  }
  DeleteFileA(path.c_str());
}

// ---------------------------------------------------------------------------
// Saving through the encoders

namespace {

// Reads a picture file back through GDI+ as 0xAARRGGBB pixels.
std::vector<uint32_t> ReadPicture(const std::string& path, int* width, int* height) {
  // Stays empty when GDI+ does not start or the file does not open; width and height are then left
  // as the caller set them.
  std::vector<uint32_t> pixels;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return pixels;
  // Widens byte by byte, which gives the right name for plain ASCII paths.
  std::wstring wide(path.begin(), path.end());
  Gdiplus::GpBitmap* image = nullptr;
  if (Gdiplus::DllExports::GdipCreateBitmapFromFile(wide.c_str(), &image) == Gdiplus::Ok) {
    UINT w = 0, h = 0;
    Gdiplus::DllExports::GdipGetImageWidth(image, &w);
    Gdiplus::DllExports::GdipGetImageHeight(image, &h);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    // Pixels are stored row by row from the top, so (x, y) is found at y * width + x.
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        Gdiplus::ARGB argb = 0;
        Gdiplus::DllExports::GdipBitmapGetPixel(image, static_cast<INT>(x), static_cast<INT>(y), &argb);
        pixels.push_back(argb);
      }
    // GDI+ may hold the file open as long as the image lives, and the caller wants to delete it.
    // The image must also go before GdiplusShutdown.
    Gdiplus::DllExports::GdipDisposeImage(image);
  }
  Gdiplus::GdiplusShutdown(token);
  return pixels;
}

std::string gFilter;
std::string gChosen;
// Takes the place of the system's file dialog: it records the filter it was offered and answers at
// once, so no window waits for a user.
BOOL AnswerSaveDialog(OPENFILENAMEA* record, bool saving) {
  gFilter.clear();
  // The filter is a row of null-terminated strings closed by an empty one; the pair "bmp files"
  // and "*.bmp" becomes "bmp files|*.bmp|".
  for (const char* p = record->lpstrFilter; *p; p += strlen(p) + 1) gFilter += std::string(p) + "|";
  if (!saving || gChosen.empty()) return FALSE;
  // Copies at most nMaxFile - 1 characters and ends them with a null, so a long path is cut and
  // cannot overrun the record's buffer.
  lstrcpynA(record->lpstrFile, gChosen.c_str(), static_cast<int>(record->nMaxFile));
  return TRUE;
}

}  // namespace

TEST(BitmapEncoders, WinesEncodersAreListed) {
  TmyStringList types(16, 0);
  ASSERT_TRUE(ListImageEncoders(&types));
  bool png = false, jpeg = false;
  for (int i = 0; i < types.GetCount(); ++i) {
    png = png || *types.GetString(static_cast<unsigned>(i)) == "image/png";
    jpeg = jpeg || *types.GetString(static_cast<unsigned>(i)) == "image/jpeg";
  }
  EXPECT_TRUE(png);
  EXPECT_TRUE(jpeg);
}

TEST(BitmapEncoders, PngSavesAndReadsBackPixelForPixel) {
  TmyBitmap32 b(6, 5);
  Paint(b);
  TmyString name = TempPath("picture.png").c_str();
  // The last argument asks for the dialog; with false the name is used as given. The tests expect
  // 1 for a saved picture, 0 for a failure and -1 when there is no name, be it empty or cancelled.
  ASSERT_EQ(b.SaveAs(nullptr, &name, false), 1);
  int w = 0, h = 0;
  const std::vector<uint32_t> back = ReadPicture(name.GetText(), &w, &h);
  ASSERT_EQ(w, 6);
  ASSERT_EQ(h, 5);
  // Both sides hold blue in the lowest byte, so the colours compare directly. Alpha is masked out
  // because the painted pixels have 0 there, whatever the file says.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(back[static_cast<size_t>(y * 6 + x)] & 0xFFFFFF, b.GetPixel(x, y)) << x << "," << y;
  EXPECT_NE(b.GetDC(), nullptr) << "the DC released for GDI+ comes back";
  DeleteFileA(name.GetText());
}

TEST(BitmapEncoders, SaveAsByExtension) {
  TmyBitmap32 b(8, 8);
  Paint(b);
  // The capitals show that the extension's case does not matter.
  TmyString jpg = TempPath("photo.JPG").c_str();
  EXPECT_EQ(b.SaveAs(nullptr, &jpg, false), 1) << "jpg names the JPEG encoder";
  const std::vector<uint8_t> jpeg = ReadFile(jpg.GetText());
  ASSERT_GE(jpeg.size(), 2u);
  // A JPEG file begins with the bytes FF D8, so this tells the format from the content and not
  // from the name.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  DeleteFileA(jpg.GetText());

  TmyString bmp = TempPath("plain.bmp").c_str();
  EXPECT_EQ(b.SaveAs(nullptr, &bmp, false), 1) << "a saved BMP reports success";
  // Eight rows of 32 bytes make the 256 after the headers and colour table.
  EXPECT_EQ(ReadFile(bmp.GetText()).size(), 1078u + 256u);
  DeleteFileA(bmp.GetText());

  TmyString failed = (TempPath("missing") + "\\folder\\x.bmp").c_str();
  EXPECT_EQ(b.SaveAs(nullptr, &failed, false), 0);
  EXPECT_EQ(failed.GetLength(), 0u) << "a failed BMP clears the name";

  // No encoder goes by this extension, so the save fails and must not leave an empty file behind.
  TmyString unknown = TempPath("data.xyz").c_str();
  EXPECT_EQ(b.SaveAs(nullptr, &unknown, false), 0);
  EXPECT_FALSE(Exists(unknown.GetText()));

  TmyString empty;
  EXPECT_EQ(b.SaveAs(nullptr, &empty, false), -1);
}

TEST(BitmapEncoders, SaveDialogOffersBmpAndTheEncodersFormats) {
  SetFileDialogHook(&AnswerSaveDialog);
  TmyBitmap32 b(4, 4);
  TmyString name = "HFscope";
  gChosen.clear();
  EXPECT_EQ(b.SaveAs(nullptr, &name, true), -1) << "cancelled";
  // A search with rfind from position 0 can match only at the very start, so this requires BMP to
  // be the first format offered.
  EXPECT_EQ(gFilter.rfind("bmp files|*.bmp|", 0), 0u) << gFilter;
  EXPECT_NE(gFilter.find("png files|*.png|"), std::string::npos) << gFilter;
  EXPECT_NE(gFilter.find("jpeg files|*.jpeg|"), std::string::npos) << gFilter;
  EXPECT_EQ(gFilter.find("gif"), std::string::npos);
  EXPECT_EQ(gFilter.find("tiff"), std::string::npos);
  // The encoders are listed by types such as "image/png"; only the part after the slash may reach
  // the user.
  EXPECT_EQ(gFilter.find("image/"), std::string::npos);

  gChosen = TempPath("chosen.png");
  name = "HFscope";
  EXPECT_EQ(b.SaveAs(nullptr, &name, true), 1);
  // The path picked in the dialog is handed back through the name argument.
  EXPECT_TRUE(name == gChosen.c_str());
  EXPECT_TRUE(Exists(gChosen));
  DeleteFileA(gChosen.c_str());
  // The hook is global, and left in place it would answer the dialogs of later tests.
  SetFileDialogHook(nullptr);
}
