// Off-screen bitmaps: the DIB sections and the device-dependent back buffer,
// blits, tinting, direct pixel fills, the BMP writer and saving through the
// GDI+ image encoders (loaded from the system folder for each save only).
#include "mybitmap.h"

#include <objidl.h>

#include <algorithm>
#include <cstring>
#include <memory>

// The GDI+ headers expect min and max as plain names.
using std::max;
using std::min;
#include <gdiplus.h>

#include "mydrawing.h"
#include "myfile.h"
#include "mylist.h"
#include "mystringlist.h"

// ---------------------------------------------------------------------------
// TmyBitmapBase

TmyBitmapBase::TmyBitmapBase()
    : bitmap(nullptr), memoryDC(nullptr), previousObject(nullptr), bits(nullptr), stride(0), width(0), height(0), pixelBits(0) {
  // Bitmap trace lines always reach the debugger output.
  traceFlags = 1;
}

// The DC has to go first: GDI does not delete a bitmap that is still selected into a DC.
TmyBitmapBase::~TmyBitmapBase() {
  ReleaseDC();
  if (bitmap) DeleteObject(bitmap);
  bitmap = nullptr;
}

// CreateDIB and Create leave a DC in place, so this makes one mainly after ReleaseDC. The new DC
// starts with default settings; colours, clip or modes set on the earlier one are gone. Callers do
// not own the handle and must not delete it.
HDC TmyBitmapBase::GetDC() {
  if (!memoryDC) {
    HDC screen = ::GetDC(nullptr);
    memoryDC = CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    // Keeps the object the DC was born with, which ReleaseDC must put back before deleting the DC.
    // Without a bitmap nothing is selected and there is nothing to restore.
    previousObject = memoryDC && bitmap ? SelectObject(memoryDC, bitmap) : nullptr;
  }
  return memoryDC;
}

// Safe to call repeatedly: a null memoryDC ends it at once. The bitmap and its pixels survive;
// only the selection and the DC go, so bits stays valid.
void TmyBitmapBase::ReleaseDC() {
  if (!memoryDC) return;
  if (previousObject) SelectObject(memoryDC, previousObject);
  DeleteDC(memoryDC);
  memoryDC = nullptr;
  previousObject = nullptr;
}

// The size is stored before anything can fail, so after a failure width and height are still set
// while bits is null and pixelBits is 0. Code that touches pixels must test bits, not the size.
void TmyBitmapBase::CreateDIB(int w, int h, int bitCount, const RGBQUAD* table) {
  width = w;
  height = h;
  // 8 bits give 256 table entries. 24 and 32 bits give 0, so the table is never read and callers
  // may pass null.
  const int colours = bitCount <= 8 ? 1 << bitCount : 0;
  const size_t infoBytes = sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<size_t>(colours);
  // The trailing parentheses zero the block, which leaves the header fields not set below at 0.
  std::unique_ptr<uint8_t[]> storage(new uint8_t[infoBytes]());
  BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(storage.get());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = w;
  // A positive height makes the DIB bottom-up: the first row in memory is the lowest of the
  // picture. GetScanLine, DrawSegments, the column fills and SaveBMP all rely on this order.
  info->bmiHeader.biHeight = h;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(bitCount);
  info->bmiHeader.biCompression = BI_RGB;
  if (colours) {
    info->bmiHeader.biClrUsed = static_cast<DWORD>(colours);
    memcpy(info->bmiColors, table, sizeof(RGBQUAD) * static_cast<size_t>(colours));
  }
  // DIB rows are padded to whole 4-byte units. At 24 bits and width 5: (120 + 31) / 32 = 4, times
  // 4 = 16 bytes, of which 15 hold pixels.
  stride = ((w * bitCount + 31) / 32) * 4;

  HDC screen = ::GetDC(nullptr);
  memoryDC = CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  void* pixels = nullptr;
  bitmap = CreateDIBSection(memoryDC, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  // A handle without pixel memory counts as a failure, so that a bitmap made here and a non-null
  // bits go together.
  if (bitmap && !pixels) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  if (!bitmap) {
    DeleteDC(memoryDC);
    memoryDC = nullptr;
    return;
  }
  bits = static_cast<uint8_t*>(pixels);
  pixelBits = bitCount;
  previousObject = SelectObject(memoryDC, bitmap);
  // Clears padding too. The picture starts black, or at index 0 with a colour table, and a 32-bit
  // one starts with alpha 0.
  memset(bits, 0, static_cast<size_t>(stride) * static_cast<size_t>(h));
}

// Copies at this bitmap's own size from the source's top-left corner, without scaling, so width
// and height should already match the source. BitBlt converts between colour formats. Without a
// memory DC nothing is copied.
void TmyBitmapBase::CopyPicture(HBITMAP source) {
  // Through a temporary DC, released on every path with its own bitmap
  // selected back.
  HDC screen = ::GetDC(nullptr);
  HDC temporary = CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(temporary, source);
  if (memoryDC) BitBlt(memoryDC, 0, 0, width, height, temporary, 0, 0, SRCCOPY);
  SelectObject(temporary, previous);
  DeleteDC(temporary);
}

// A short write counts as a failure, even when WriteFile itself reports success.
bool TmyBitmapBase::WriteToFile(HANDLE file, const void* data, int bytes) {
  DWORD written = 0;
  return WriteFile(file, data, static_cast<DWORD>(bytes), &written, nullptr) && written == static_cast<DWORD>(bytes);
}

// A null source draws the whole bitmap; otherwise the rectangle gives both the part to copy and
// the size drawn. Going through GetDC lets drawing work again after ReleaseDC.
BOOL TmyBitmapBase::Draw(HDC dest, int x, int y, const RECT* source, DWORD rop) {
  HDC dc = GetDC();
  if (source) {
    return BitBlt(dest, x, y, source->right - source->left, source->bottom - source->top, dc, source->left,
                  source->top, rop);
  }
  return BitBlt(dest, x, y, width, height, dc, 0, 0, rop);
}

BOOL TmyBitmapBase::StretchDraw(HDC dest, const RECT* destRect, const RECT* source, DWORD rop) {
  HDC dc = GetDC();
  RECT s = source ? *source : RECT{0, 0, width, height};
  return StretchBlt(dest, destRect->left, destRect->top, destRect->right - destRect->left,
                    destRect->bottom - destRect->top, dc, s.left, s.top, s.right - s.left, s.bottom - s.top, rop);
}

BOOL TmyBitmapBase::TransparentDraw(HDC dest, int x, int y, COLORREF key, int w, int h) {
  HDC dc = GetDC();
  // Only both being 0 selects the natural size; a single 0 is passed on as it stands.
  if (w == 0 && h == 0) {
    w = width;
    h = height;
  }
  // The source is always the whole bitmap, so any other w and h scale it. Pixels equal to key are
  // left out.
  return TransparentBlt(dest, x, y, w, h, dc, 0, 0, width, height, key);
}

// Works through GDI pixel calls rather than memory, so the two bitmaps may differ in depth and
// either may be device-dependent. The loops run over the source's size; pixels of this bitmap
// beyond it keep their values.
int TmyBitmapBase::TintFrom(TmyBitmapBase* source, COLORREF colour, bool keyTransparent) {
  HDC from = source->GetDC();
  HDC to = GetDC();
  const COLORREF key = ::GetPixel(from, 0, 0);
  for (int y = 0; y < source->height; ++y) {
    for (int x = 0; x < source->width; ++x) {
      const COLORREF c = ::GetPixel(from, x, y);
      const int s = GetRValue(c) + GetGValue(c) + GetBValue(c);
      // Maps the channel sum, 0 to 765, to a shade. The sum 765 gives 510 - 255 = 255, 0 gives
      // -255, and a middle grey with sum 384 gives 256 - 255 = 1, almost the plain colour.
      const int level = (2 * s) / 3 - 255;  // -255 black .. +255 white
      COLORREF out;
      if (keyTransparent && c == key) {
        out = 0;
      } else {
        // Pure black is kept for the transparent pixels alone.
        out = ShadeColor(colour, level);
        // The nearly black value keeps such pixels distinct from the key, so black can later serve
        // as the transparent colour. The replacement is made without keyTransparent as well.
        if (out == 0) out = 0x010101;
      }
      SetPixelV(to, x, y, out);
    }
  }
  return 1;
}

// One alpha for the whole picture: the last blend field is 0, so alpha bytes stored in the pixels
// are ignored. 255 is opaque, 128 about half. Different rectangle sizes stretch the picture.
BOOL TmyBitmapBase::AlphaDraw(HDC dest, BYTE alpha, const RECT* destRect, const RECT* source) {
  HDC dc = GetDC();
  RECT d = destRect ? *destRect : RECT{0, 0, width, height};
  RECT s = source ? *source : RECT{0, 0, width, height};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, 0};
  return AlphaBlend(dest, d.left, d.top, d.right - d.left, d.bottom - d.top, dc, s.left, s.top, s.right - s.left,
                    s.bottom - s.top, blend);
}

uint8_t* TmyBitmapBase::GetScanLine(unsigned row) {
  // A negative row turned into unsigned is a huge number, so this one test rejects rows on both
  // sides.
  if (!bits || row >= static_cast<unsigned>(height)) return nullptr;
  // Flips the row for bottom-up memory. With height 10, row 0 is at bits + 9 * stride and row 9 at
  // bits. Adding stride to the result therefore moves up the picture by one row.
  return bits + static_cast<size_t>(height - 1 - static_cast<int>(row)) * static_cast<size_t>(stride);
}

void TmyBitmapBase::SetColorTableEntry(int index, int red, int green, int blue) {
  // RGBQUAD stores blue first, the reverse of the argument order.
  RGBQUAD entry = {static_cast<BYTE>(blue), static_cast<BYTE>(green), static_cast<BYTE>(red), 0};
  SetDIBColorTable(GetDC(), static_cast<UINT>(index), 1, &entry);
}

// The table belongs to the DIB section selected into the DC, hence the call through GetDC. Returns
// the number of entries set, 0 on failure.
UINT TmyBitmapBase::SetColorTable(int start, int count, const RGBQUAD* entries) {
  return SetDIBColorTable(GetDC(), static_cast<UINT>(start), static_cast<UINT>(count), entries);
}

// Stores the value unchanged, so it is 0x00RRGGBB with blue in the low byte, not a COLORREF. The
// 8- and 24-bit classes hide this function with their own; it is not virtual, so a call through
// the base type takes this 4-byte version.
bool TmyBitmapBase::SetPixel(unsigned x, unsigned y, DWORD value) {
  uint8_t* row = GetScanLine(y);
  if (!row || x >= static_cast<unsigned>(width)) return false;
  reinterpret_cast<DWORD*>(row)[x] = value;
  return true;
}

// A result of 0 can also be a real pixel of value 0, so it does not prove that the point was
// outside.
DWORD TmyBitmapBase::GetPixel(unsigned x, unsigned y) {
  uint8_t* row = GetScanLine(y);
  if (!row || x >= static_cast<unsigned>(width)) return 0;
  return reinterpret_cast<DWORD*>(row)[x];
}

// ---------------------------------------------------------------------------
// Lines

namespace {

// The octant of a line from its start, 1 to 8 as the system numbers them
// (y grows downward): it gives the line's major axis, its directions and
// whether a tie of the error term steps the minor axis (the bias).
int LineOctant(int64_t dx, int64_t dy) {
  // Examples: (10, 3) is octant 1, (3, 10) is 2, (-10, 3) is 4. Exact diagonals count as y-major,
  // since the comparisons are strict. A zero-length line has no octant; WalkLine leaves before
  // asking.
  if (dy > 0) {
    if (dx > 0) return dx > dy ? 1 : 2;
    return -dx > dy ? 4 : 3;
  }
  if (dx < 0) return -dx > -dy ? 5 : 6;
  return dx > -dy ? 8 : 7;
}

// Bit n - 1 stands for octant n in these masks: 0x99 has bits 0, 3, 4 and 7 set.
constexpr unsigned kXMajorOctants = 0x99;     // 1, 4, 5, 8
constexpr unsigned kXRisingOctants = 0xC3;    // 1, 2, 7, 8
constexpr unsigned kYRisingOctants = 0x0F;    // 1 to 4
constexpr unsigned kBiasedOctants = 0xB4;     // 3, 5, 6, 8
// Beyond this, the closed form below could overflow 64 bits: such a line
// goes to the system's own pen.
constexpr int64_t kLongestLine = int64_t(1) << 30;

// Division in C++ rounds toward zero, but the step count needs rounding down: -1 / 20 is 0, while
// this returns -1.
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The pixel is already in memory order, and down is negative for a bottom-up DIB, so picture
// coordinates with y growing downward can be used directly.
struct TLineTarget {
  uint8_t* top;        // the picture's row 0 (the last row in memory)
  ptrdiff_t down;      // bytes to the row below
  uint32_t pixel;
  RECT clip;           // inside the bitmap, right and bottom excluded
};

// Bresenham's walk along the major axis, the end point excluded; only the
// steps whose major coordinate lies in the clip are walked, starting from
// the minor offset and error term they would have reached.
void WalkLine(const TLineTarget& t, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  // The end point is not drawn, so a line that ends where it starts has no pixels.
  if (adx == 0 && ady == 0) return;
  const unsigned octant = 1u << (LineOctant(dx, dy) - 1);
  const bool xMajor = (octant & kXMajorOctants) != 0;
  const int64_t xInc = (octant & kXRisingOctants) ? 1 : -1, yInc = (octant & kYRisingOctants) ? 1 : -1;
  const int64_t bias = (octant & kBiasedOctants) ? 1 : 0;
  const int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const int64_t majorInc = xMajor ? xInc : yInc, minorInc = xMajor ? yInc : xInc;
  // From here on, a is the coordinate along the major axis and b the one along the minor axis, so
  // a single loop serves all eight octants. x and y are put back only when a pixel is written.
  const int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  const int64_t aLow = xMajor ? t.clip.left : t.clip.top, aHigh = xMajor ? t.clip.right : t.clip.bottom;
  const int64_t bLow = xMajor ? t.clip.top : t.clip.left, bHigh = xMajor ? t.clip.bottom : t.clip.right;
  int64_t first, end;  // steps [first, end) fall into the clip's major range
  if (majorInc > 0) {
    // Step k lies at a0 + k, so a0 = -5 with aLow = 0 starts at step 5. The upper limit major
    // keeps the end point out even when the clip reaches further.
    first = std::max<int64_t>(0, aLow - a0);
    end = std::min<int64_t>(major, aHigh - a0);
  } else {
    // The same range for a falling coordinate, a0 - k. With a0 = 12 and a clip of 0 to 10, first
    // is 12 - 9 = 3, which lands on 9, the last column or row inside.
    first = std::max<int64_t>(0, a0 - (aHigh - 1));
    end = std::min<int64_t>(major, a0 - aLow + 1);
  }
  if (first >= end) return;
  // The minor axis steps after step i exactly when the error term
  // e0 + 2 minor i - 2 major m(i) reaches 1 - bias, m(i) being the steps
  // taken before: so after k steps m(k) = floor((e0 + 2 minor (k - 1) -
  // (1 - bias)) / (2 major)) + 1, and m(0) = 0.
  const int64_t e0 = 2 * minor - major;
  // For dx = 10, dy = 3 from step 4: e0 = 6 - 10 = -4, m = floor((-4 + 18 - 1) / 20) + 1 = 1, and
  // the error below is -4 + 24 - 20 = 0. Walking steps 0 to 3 one by one gives the same. A wrong
  // value here would make a line change shape with its clip.
  const int64_t m = first == 0 ? 0 : FloorDiv(e0 + 2 * minor * (first - 1) - (1 - bias), 2 * major) + 1;
  int64_t error = e0 + 2 * minor * first - 2 * major * m;
  int64_t a = a0 + first * majorInc, b = b0 + m * minorInc;
  for (int64_t k = first; k < end; ++k) {
    if (b >= bLow && b < bHigh) {
      const int64_t x = xMajor ? a : b, y = xMajor ? b : a;
      *reinterpret_cast<uint32_t*>(t.top + y * t.down + x * 4) = t.pixel;
    } else if (minorInc > 0 ? b >= bHigh : b < bLow) {
      break;  // the minor axis only moves on, away from the clip
    }
    // With bias 1 an error of exactly 0 steps too. A line of (4, 2) is octant 1 and starts at
    // error 0 without stepping; (4, -2) is octant 8 and steps at once.
    if (error + bias > 0) {
      b += minorInc;
      error += 2 * minor - 2 * major;
    } else {
      error += 2 * minor;
    }
    a += majorInc;
  }
}

}  // namespace

bool TmyBitmapBase::DrawSegments(const POINT* points, uint32_t segments, COLORREF colour, const RECT* clip) {
  if (!bits || pixelBits != 32) return false;
  // GDI may still hold batched drawing for this bitmap; it must land before memory is written
  // directly, or it could later cover the lines.
  GdiFlush();
  TLineTarget t;
  t.top = bits + static_cast<ptrdiff_t>(height - 1) * stride;
  t.down = -static_cast<ptrdiff_t>(stride);
  // Swaps red and blue, as a COLORREF has red in the low byte and the pixel has blue there. Pure
  // red 0x0000FF becomes 0xFF0000; the top byte is 0.
  t.pixel = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  t.clip = {0, 0, width, height};
  if (clip) {
    t.clip.left = std::max(t.clip.left, clip->left);
    t.clip.top = std::max(t.clip.top, clip->top);
    t.clip.right = std::min(t.clip.right, clip->right);
    t.clip.bottom = std::min(t.clip.bottom, clip->bottom);
  }
  // An empty clip is a success with nothing drawn. False is kept for bitmaps this method cannot
  // write to.
  if (t.clip.left >= t.clip.right || t.clip.top >= t.clip.bottom) return true;
  HDC dc = nullptr;
  for (uint32_t s = 0; s < segments; ++s) {
    const POINT& p = points[2 * s];
    const POINT& q = points[2 * s + 1];
    // A line whose box misses the clip draws nothing.
    if ((p.x < t.clip.left && q.x < t.clip.left) || (p.x >= t.clip.right && q.x >= t.clip.right) ||
        (p.y < t.clip.top && q.y < t.clip.top) || (p.y >= t.clip.bottom && q.y >= t.clip.bottom))
      continue;
    // Widened before subtracting, because the difference of two 32-bit coordinates may not fit 32
    // bits.
    const int64_t dx = int64_t(q.x) - p.x, dy = int64_t(q.y) - p.y;
    if (dx >= kLongestLine || -dx >= kLongestLine || dy >= kLongestLine || -dy >= kLongestLine) {
      // The DC is prepared once, at the first long line, and used for the later ones. SaveDC here
      // pairs with the RestoreDC after the loop, so no exit may be added between them without
      // restoring.
      if (!dc) {
        dc = GetDC();
        SaveDC(dc);
        // Drops a clip region left in the DC, so that only t.clip limits these lines, as it does
        // the ones written to memory.
        SelectClipRgn(dc, nullptr);
        IntersectClipRect(dc, t.clip.left, t.clip.top, t.clip.right, t.clip.bottom);
        SelectObject(dc, GetStockObject(DC_PEN));
        SetDCPenColor(dc, colour);
        SetROP2(dc, R2_COPYPEN);
      }
      MoveToEx(dc, p.x, p.y, nullptr);
      LineTo(dc, q.x, q.y);
      // The next segment may be written straight to memory. Flushing now keeps overlapping lines
      // in their given order.
      GdiFlush();
      continue;
    }
    WalkLine(t, p.x, p.y, q.x, q.y);
  }
  if (dc) RestoreDC(dc, -1);
  return true;
}

// ---------------------------------------------------------------------------
// BMP files

BITMAPINFO* TmyBitmapBase::BuildBitmapInfo(unsigned* infoBytes) {
  DIBSECTION dib;
  // GetObject fills a full DIBSECTION only for a DIB section; for a device-dependent bitmap it
  // returns a smaller size, which gives null here.
  if (!bitmap || GetObjectA(bitmap, sizeof dib, &dib) != static_cast<int>(sizeof dib)) return nullptr;
  const bool bitfields = dib.dsBmih.biCompression == BI_BITFIELDS;
  // With BI_BITFIELDS three 4-byte colour masks stand between the header and the table, so the
  // table starts 12 bytes later.
  const unsigned headerBytes = sizeof(BITMAPINFOHEADER) + (bitfields ? 12u : 0u);
  *infoBytes = headerBytes + 256u * sizeof(RGBQUAD);
  uint8_t* block = static_cast<uint8_t*>(operator new(*infoBytes));
  memset(block, 0, *infoBytes);
  BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(block);
  memcpy(&info->bmiHeader, &dib.dsBmih, sizeof(BITMAPINFOHEADER));
  if (bitfields) memcpy(block + sizeof(BITMAPINFOHEADER), dib.dsBitfields, 12);
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(block + headerBytes);
  const int bitCount = dib.dsBmih.biBitCount * dib.dsBmih.biPlanes;
  if (bitCount <= 8) {
    // The table is read from the DIB selected into the DC, so GetDC also puts the bitmap back in
    // after a ReleaseDC.
    GetDIBColorTable(GetDC(), 0, 1u << bitCount, table);
  } else {
    for (int i = 0; i < 256; ++i) table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // Deeper bitmaps get a grey ramp as their table, and the count must say so: SaveBMP works out
    // the table size and the pixel offset from biClrUsed.
    info->bmiHeader.biClrUsed = 256;
  }
  return info;
}

bool TmyBitmapBase::SaveBMP(const char* fileName) {
  GdiFlush();
  // A device-dependent bitmap has no DIB header or pixel memory to write.
  if (!bits) return false;
  // Beside the old picture, which a failed write leaves as it was; a device
  // name is refused there.
  TmyFileReplacement file{TmyString(fileName)};
  unsigned infoBytes = 0;
  BITMAPINFO* info = BuildBitmapInfo(&infoBytes);
  bool ok = false;
  if (info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const unsigned bitCount = static_cast<unsigned>(h.biBitCount) * h.biPlanes;
    // The same rounding as stride in CreateDIB, so this is exactly the size of the pixel block,
    // padding included.
    const unsigned imageBytes =
        ((bitCount * static_cast<unsigned>(h.biWidth) + 31) / 32) * 4 * static_cast<unsigned>(h.biHeight);
    unsigned entries = h.biClrUsed;
    if (!entries) entries = bitCount <= 8 ? 1u << bitCount : 0u;
    const unsigned tableBytes = 4 * entries + (h.biCompression == BI_BITFIELDS ? 12u : 0u);
    // File header, info header, then table. With 256 entries and no masks: 14 + 40 + 1024 = 1078.
    // A 24-bit picture of 5 by 4 adds 16 * 4 = 64 bytes, for a file of 1142.
    const unsigned offset = 14 + 40 + tableBytes;
    // The limit keeps the write from reading past the block BuildBitmapInfo allocated.
    const unsigned written = std::min(40 + tableBytes, infoBytes);

    uint8_t header[14] = {'B', 'M'};
    const unsigned fileSize = offset + imageBytes;
    // The fields at 2 and 10 are not aligned to 4 bytes, hence memcpy. The reserved bytes between
    // them stay 0.
    memcpy(header + 2, &fileSize, 4);
    memcpy(header + 10, &offset, 4);
    // Bits go out in one piece because BMP also stores its rows bottom-up with 4-byte padding. The
    // first failed write stops the chain, and Commit is then not called.
    ok = file.Write(header, 14) && file.Write(info, written) && file.Write(bits, imageBytes);
    operator delete(info);
  }
  return ok && file.Commit();
}

// ---------------------------------------------------------------------------
// GDI+ encoders

namespace {

// The flat GDI+ entry points, looked up in the library of the system folder.
struct GdiPlus {
  using Startup = Gdiplus::Status(WINAPI*)(ULONG_PTR*, const Gdiplus::GdiplusStartupInput*, void*);
  using Shutdown = void(WINAPI*)(ULONG_PTR);
  using CreateFromHBITMAP = Gdiplus::Status(WINAPI*)(HBITMAP, HPALETTE, void**);
  using SaveToFile = Gdiplus::Status(WINAPI*)(void*, const WCHAR*, const CLSID*, const void*);
  using EncodersSize = Gdiplus::Status(WINAPI*)(UINT*, UINT*);
  using Encoders = Gdiplus::Status(WINAPI*)(UINT, UINT, Gdiplus::ImageCodecInfo*);
  using Dispose = Gdiplus::Status(WINAPI*)(void*);

  // With images, the bitmap and file functions are needed as well.
  explicit GdiPlus(bool images) {
    library = LoadLibraryExA("gdiplus.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return;
    startup = Find<Startup>("GdiplusStartup");
    shutdown = Find<Shutdown>("GdiplusShutdown");
    encodersSize = Find<EncodersSize>("GdipGetImageEncodersSize");
    encoders = Find<Encoders>("GdipGetImageEncoders");
    bool all = startup && shutdown && encodersSize && encoders;
    if (images) {
      createFromHBITMAP = Find<CreateFromHBITMAP>("GdipCreateBitmapFromHBITMAP");
      saveToFile = Find<SaveToFile>("GdipSaveImageToFile");
      dispose = Find<Dispose>("GdipDisposeImage");
      all = all && createFromHBITMAP && saveToFile && dispose;
    }
    // One missing entry point makes the whole library unusable here; it is unloaded and library
    // becomes null, so later code needs no test of single pointers.
    if (!all) {
      FreeLibrary(library);
      library = nullptr;
      return;
    }
    Gdiplus::GdiplusStartupInput input;  // version 1, no callback, nothing suppressed
    started = startup(&token, &input, nullptr) == Gdiplus::Ok;
  }
  // Shutdown comes first because its code lies in the library being freed. It runs only after a
  // successful startup, which gave the token.
  ~GdiPlus() {
    if (started) shutdown(token);
    if (library) FreeLibrary(library);
  }
  // A copy would shut down the same token and free the same library a second time.
  GdiPlus(const GdiPlus&) = delete;
  GdiPlus& operator=(const GdiPlus&) = delete;

  bool Ready() const { return library && started; }

  // The encoder list, or null; freed with operator delete.
  Gdiplus::ImageCodecInfo* GetEncoders(UINT* count) {
    UINT size = 0;
    *count = 0;
    if (encodersSize(count, &size) != Gdiplus::Ok || *count == 0 || size == 0) return nullptr;
    // The size is in bytes and exceeds count structures: the strings they point to lie in the same
    // block. MimeType is therefore valid only until the list is deleted.
    auto* list = static_cast<Gdiplus::ImageCodecInfo*>(operator new(size));
    if (encoders(*count, size, list) != Gdiplus::Ok) {
      operator delete(list);
      *count = 0;
      return nullptr;
    }
    return list;
  }

  template <class Fn>
  Fn Find(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  }

  // These defaults are needed, because the constructor can return early and the destructor still
  // tests library and started.
  HMODULE library = nullptr;
  bool started = false;
  ULONG_PTR token = 0;
  Startup startup = nullptr;
  Shutdown shutdown = nullptr;
  CreateFromHBITMAP createFromHBITMAP = nullptr;
  SaveToFile saveToFile = nullptr;
  EncodersSize encodersSize = nullptr;
  Encoders encoders = nullptr;
  Dispose dispose = nullptr;
};

// Wide text of a narrow one in the ANSI code page, in a buffer of three
// times its length.
std::unique_ptr<wchar_t[]> Widen(const TmyString& text) {
  // The extra cell is for the terminating NUL: a text of 10 characters gets 31 cells.
  const int cells = 3 * static_cast<int>(text.GetLength()) + 1;
  std::unique_ptr<wchar_t[]> wide(new wchar_t[static_cast<size_t>(cells)]());
  MultiByteToWideChar(CP_ACP, 0, text.GetText(), -1, wide.get(), cells);
  return wide;
}

}  // namespace

bool TmyBitmapBase::SaveWithEncoder(TmyString fileName, TmyString mimeType) {
  // Declared first, so it is destroyed last: the image and the file object are finished with
  // before GDI+ shuts down and is unloaded.
  GdiPlus gdiplus(true);
  if (!gdiplus.Ready()) return false;
  ReleaseDC();  // GDI+ reads a bitmap that no DC holds
  void* image = nullptr;
  if (gdiplus.createFromHBITMAP(bitmap, nullptr, &image) != Gdiplus::Ok || !image) return false;
  bool saved = false;
  // The encoder writes the file beside the old picture by its name.
  TmyFileReplacement file(fileName);
  const std::wstring wideName = file.ReleaseForWriter();
  std::unique_ptr<wchar_t[]> wideMime = Widen(mimeType);
  UINT count = 0;
  Gdiplus::ImageCodecInfo* list = wideName.empty() ? nullptr : gdiplus.GetEncoders(&count);
  for (UINT i = 0; i < count; ++i) {
    // The match is exact, including case, so callers should pass a type as ListImageEncoders gives
    // it. An unknown type leaves saved false.
    if (!list[i].MimeType || wcscmp(list[i].MimeType, wideMime.get()) != 0) continue;
    saved = gdiplus.saveToFile(image, wideName.c_str(), &list[i].Clsid, nullptr) == Gdiplus::Ok;
  }
  operator delete(list);
  gdiplus.dispose(image);
  // Writing by name is not enough; the new file takes its place only through Commit, and only
  // after the encoder reported success.
  return saved && file.Commit();
}

// True means the library and its functions were found. The list can still be left unchanged, for
// example when GDI+ did not start.
bool ListImageEncoders(TmyStringList* list) {
  GdiPlus gdiplus(false);
  if (!gdiplus.library) return false;
  UINT count = 0;
  Gdiplus::ImageCodecInfo* encoders = gdiplus.started ? gdiplus.GetEncoders(&count) : nullptr;
  for (UINT i = 0; i < count; ++i) {
    if (encoders[i].MimeType) list->Add(TmyString(encoders[i].MimeType, CP_ACP, -1), -1);
  }
  operator delete(encoders);
  return true;
}

int TmyBitmapBase::SaveAs(HWND owner, TmyString* fileName, bool ask) {
  TmyStringList types(1024, 0x40000);
  // The result is not needed: without GDI+ the list is empty, and BMP remains available.
  ListImageEncoders(&types);

  if (ask) {
    // Pairs of description and pattern, each NUL-terminated, the list ending
    // in a second NUL; entries that would pass 1024 characters are left out.
    char filter[1024];
    unsigned used = 0;
    auto append = [&](const TmyString& description, const TmyString& pattern) {
      // Counts both terminators: "bmp files" and "*.bmp" need 9 + 1 + 5 + 1 = 16. The further 1 in
      // the test below reserves room for the closing NUL, so the final store stays inside the
      // buffer.
      const unsigned need = description.GetLength() + 1 + pattern.GetLength() + 1;
      if (used + need + 1 > sizeof filter) return;
      memcpy(filter + used, description.GetText(), description.GetLength() + 1);
      used += description.GetLength() + 1;
      memcpy(filter + used, pattern.GetText(), pattern.GetLength() + 1);
      used += pattern.GetLength() + 1;
    };
    append("bmp files", "*.bmp");
    for (int i = 0; i < types.GetCount(); ++i) {
      TmyString m = types.GetString(static_cast<unsigned>(i))->ToLower();
      // BMP already has its entry. GIF and TIFF are only left out of the dialog's list; a file
      // name with such an extension still finds its encoder below.
      if (m.Find("bmp", 0) >= 0 || m.Find("gif", 0) >= 0 || m.Find("tiff", 0) >= 0) continue;
      int at = m.Find("image/", 0);
      // Cuts "image/jpeg" down to "jpeg", which gives the entry "jpeg files" with the pattern
      // "*.jpeg".
      if (at >= 0) m.DeleteFirst(static_cast<unsigned>(at) + 6);
      append(m + " files", "*." + m);
    }
    filter[used] = '\0';
    *fileName = SaveFileDialog(owner, filter, *fileName, "Save file", "bmp", 0x800C);
  }
  if (fileName->GetLength() == 0) return -1;

  TmyString extension = fileName->ExtractFileExt().ToLower();
  if (extension.GetLength() > 0 && extension[0] == '.') extension.DeleteFirst(1);
  // BMP is handled before the encoder list, so it does not depend on GDI+. When it fails, the
  // caller's name is cleared as well, unlike after a failed encoder.
  if (extension == "bmp") {
    if (SaveBMP(fileName->GetText())) return 1;
    *fileName = "";
    return 0;
  }
  // "jpg" names the JPEG encoder, whose type says "jpeg".
  if (extension == "jpg") extension = "jpeg";
  // An empty extension cannot choose an encoder, so it must stop before the substring search.
  if (extension.GetLength() == 0) return 0;
  for (int i = 0; i < types.GetCount(); ++i) {
    TmyString m = *types.GetString(static_cast<unsigned>(i));
    // A part of the type is enough: "tif" finds "image/tiff". The first type that contains the
    // extension decides, and its result is final.
    if (m.ToLower().Find(extension, 0) >= 0) return SaveWithEncoder(*fileName, m) ? 1 : 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Derived classes

TmyBitmap8::TmyBitmap8(int w, int h, const LOGPALETTE* palette) {
  RGBQUAD table[256];
  // Entries the palette holds come from it (at most 256); grey fills the rest.
  const int fromPalette = palette ? std::min<int>(palette->palNumEntries, 256) : 0;
  for (int i = 0; i < 256; ++i) {
    if (i < fromPalette) {
      const PALETTEENTRY& e = palette->palPalEntry[i];
      // PALETTEENTRY runs red, green, blue, whereas RGBQUAD starts with blue, so the fields are
      // placed one by one.
      table[i] = {e.peBlue, e.peGreen, e.peRed, e.peFlags};
    } else {
      table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    }
  }
  CreateDIB(w, h, 8, table);
}

TmyBitmap8::~TmyBitmap8() = default;

// Writes a colour table index, not a colour. The width test also keeps writes out of the padding
// at the row's end.
bool TmyBitmap8::SetPixel(unsigned x, unsigned y, BYTE index) {
  uint8_t* row = GetScanLine(y);
  if (!row || x >= static_cast<unsigned>(width)) return false;
  row[x] = index;
  return true;
}

BYTE TmyBitmap8::GetPixel(unsigned x, unsigned y) {
  uint8_t* row = GetScanLine(y);
  if (!row || x >= static_cast<unsigned>(width)) return 0;
  return row[x];
}

TmyBitmap24::TmyBitmap24(int w, int h) { CreateDIB(w, h, 24, nullptr); }

TmyBitmap24::~TmyBitmap24() = default;

bool TmyBitmap24::SetPixel(unsigned x, unsigned y, DWORD value) {
  uint8_t* row = GetScanLine(y);
  if (!row || x >= static_cast<unsigned>(width)) return false;
  // Pixels are 3 bytes apart, so they are stored byte by byte; a 4-byte store would spill into the
  // next pixel. 0x112233 is stored as 33, 22, 11, and the top byte of value is dropped.
  uint8_t* p = row + 3 * x;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  return true;
}

TmyBitmap32::TmyBitmap32(int w, int h) { CreateDIB(w, h, 32, nullptr); }

TmyBitmap32::TmyBitmap32(HBITMAP source) {
  BITMAP info = {};
  GetObjectA(source, sizeof info, &info);
  CreateDIB(info.bmWidth, info.bmHeight, 32, nullptr);
  CopyPicture(source);
}

TmyBitmap32::~TmyBitmap32() = default;

// Unlike AlphaDraw, AC_SRC_ALPHA makes each pixel's own alpha count, further scaled by the alpha
// argument; 255 leaves it as stored.
BOOL TmyBitmap32::AlphaDrawPerPixel(HDC dest, BYTE alpha, const RECT* destRect, const RECT* source) {
  HDC dc = GetDC();
  RECT d = destRect ? *destRect : RECT{0, 0, width, height};
  RECT s = source ? *source : RECT{0, 0, width, height};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  return AlphaBlend(dest, d.left, d.top, d.right - d.left, d.bottom - d.top, dc, s.left, s.top, s.right - s.left,
                    s.bottom - s.top, blend);
}

// Only y and an empty count are checked. The caller must keep x and x + count within the width.
void TmyBitmap32::FillRow(int x, int y, int count, DWORD value) {
  uint8_t* row = GetScanLine(static_cast<unsigned>(y));
  if (!row || count <= 0) return;
  FillDwords(reinterpret_cast<DWORD*>(row) + x, value, static_cast<unsigned>(count));
}

// The pattern starts at x, not at the bitmap's left edge: pattern[0] always lands on the first
// pixel filled. Neighbouring rows line up only if the caller uses the same x or shifts the
// pattern.
void TmyBitmap32::FillRowPattern(int x, int y, int count, const DWORD pattern[4]) {
  uint8_t* row = GetScanLine(static_cast<unsigned>(y));
  if (!row || count <= 0) return;
  uint32_t* p = reinterpret_cast<uint32_t*>(row) + x;
  // Four pixels a step, as two 8-byte stores.
  uint64_t low, high;
  memcpy(&low, pattern, 8);
  memcpy(&high, pattern + 2, 8);
  // For count 10 this makes two steps of four pixels; p then stands at the ninth, and the loop
  // below adds pattern[0] and pattern[1].
  for (int i = 0; i < count / 4; ++i, p += 4) {
    memcpy(p, &low, 8);
    memcpy(p + 2, &high, 8);
  }
  for (int i = 0; i < count % 4; ++i) p[i] = pattern[i];
}

// y is the lowest pixel: y = 9 and count = 3 fill rows 9, 8 and 7. The caller must keep count at
// most y + 1 and x within the width.
void TmyBitmap32::FillColumn(int x, int y, int count, DWORD value) {
  uint8_t* row = GetScanLine(static_cast<unsigned>(y));
  if (!row) return;
  for (int i = 0; i < count; ++i, row += stride) reinterpret_cast<DWORD*>(row)[x] = value;
}

void TmyBitmap32::FillColumnPattern(int x, int y, int count, const DWORD pattern[4]) {
  uint8_t* row = GetScanLine(static_cast<unsigned>(y));
  if (!row) return;
  // The pattern is counted from the bottom pixel, so pattern[0] is at row y and pattern[1] just
  // above it.
  for (int i = 0; i < count; ++i, row += stride) reinterpret_cast<DWORD*>(row)[x] = pattern[i % 4];
}

TmyBitmapDD::TmyBitmapDD(int w, int h) { Create(w, h); }

TmyBitmapDD::TmyBitmapDD(int w, int h, bool pixelMemory) {
  if (pixelMemory) CreateDIB(w, h, 32, nullptr);
  else Create(w, h);
}

TmyBitmapDD::TmyBitmapDD(HBITMAP source) {
  BITMAP info = {};
  GetObjectA(source, sizeof info, &info);
  Create(info.bmWidth, info.bmHeight);
  CopyPicture(source);
}

TmyBitmapDD::~TmyBitmapDD() = default;

// Leaves bits null and pixelBits 0, so GetScanLine gives null and SetPixel, DrawSegments and
// SaveBMP return false. Such a bitmap is drawn on through its DC alone.
void TmyBitmapDD::Create(int w, int h) {
  width = w;
  height = h;
  stride = w;  // no pixel memory: the stride field holds the width
  HDC screen = ::GetDC(nullptr);
  // Made from the screen DC on purpose: a new memory DC holds a monochrome bitmap, and one
  // compatible with it would be monochrome too.
  bitmap = CreateCompatibleBitmap(screen, w, h);
  // The error code is read before further GDI calls can change it. The object remains usable as an
  // empty one, with its size set but no bitmap.
  if (!bitmap) TraceDebug(this, 0, "BitmapDD [%dx%d] not created, err=%d", w, h, static_cast<int>(GetLastError()));
  memoryDC = CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  if (memoryDC && bitmap) previousObject = SelectObject(memoryDC, bitmap);
}
