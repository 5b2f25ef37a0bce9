// Off-screen drawing surfaces: 8-, 24- and 32-bit DIB sections whose pixels
// code writes directly, and the device-dependent back buffer of double-
// buffered windows. Each holds its bitmap, a memory DC and the size; the
// base class blits, tints and saves (BMP by itself, other formats by GDI+).
#pragma once

#include <windows.h>

#include <cstdint>

#include "myobject.h"
#include "mystring.h"

class TmyStringList;

class TmyBitmapBase : public TmyObject {
public:
  TmyBitmapBase();
  ~TmyBitmapBase() override;
  TmyBitmapBase(const TmyBitmapBase&) = delete;
  TmyBitmapBase& operator=(const TmyBitmapBase&) = delete;

  // Virtual operations in their slot order.
  virtual bool WriteToFile(HANDLE file, const void* data, int bytes);
  virtual BOOL Draw(HDC dest, int x, int y, const RECT* source, DWORD rop);
  virtual BOOL StretchDraw(HDC dest, const RECT* destRect, const RECT* source, DWORD rop);
  // Width and height 0 draw at the bitmap's own size.
  virtual BOOL TransparentDraw(HDC dest, int x, int y, COLORREF key, int width, int height);
  // This bitmap becomes the source in shades of colour; with keyTransparent
  // the source's top-left colour maps to black and nothing else does.
  virtual int TintFrom(TmyBitmapBase* source, COLORREF colour, bool keyTransparent);
  virtual BOOL AlphaDraw(HDC dest, BYTE alpha, const RECT* destRect, const RECT* source);
  // Row 0 is the picture's top row, the last one in memory; null for a row
  // past the height or a bitmap without pixel memory.
  virtual uint8_t* GetScanLine(unsigned row);

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  uint8_t* GetBits() const { return bits; }
  // Bytes from one row to the next; the width in pixels for a TmyBitmapDD.
  int GetStride() const { return stride; }
  HBITMAP GetHandle() const { return bitmap; }

  // The memory DC, made on demand; ReleaseDC deletes it (GDI+ wants the
  // bitmap selected nowhere) and the next GetDC makes a new one.
  HDC GetDC();
  void ReleaseDC();

  void SetColorTableEntry(int index, int red, int green, int blue);
  UINT SetColorTable(int start, int count, const RGBQUAD* entries);
  // 32-bit pixels; false / 0 outside the bitmap or without pixel memory.
  bool SetPixel(unsigned x, unsigned y, DWORD value);
  DWORD GetPixel(unsigned x, unsigned y);
  // Lines one pixel wide written straight into 32-bit pixel memory, the
  // pixels the system's cosmetic pen draws for the same segments:
  // segment k joins points[2k] and points[2k + 1], its first point drawn
  // and its last not, clipped to clip and to the bitmap. Far cheaper than
  // the system's poly-polyline, which maps and clips every point on its
  // own. Runs GdiFlush first; false without 32-bit pixel memory.
  bool DrawSegments(const POINT* points, uint32_t segments, COLORREF colour, const RECT* clip);

  // BMP (".bmp", result 1 when saved) or a GDI+ encoder chosen by the
  // extension (1 saved, 0 not); -1 for an empty name. With ask the save
  // dialog offers the formats and replaces the name.
  int SaveAs(HWND owner, TmyString* fileName, bool ask);
  bool SaveBMP(const char* fileName);
  bool SaveWithEncoder(TmyString fileName, TmyString mimeType);

protected:
  // Makes the DIB section of the given bit count (with the colour table of
  // an 8-bit one) and selects it into a new memory DC.
  void CreateDIB(int w, int h, int bitCount, const RGBQUAD* table);
  // Copies the source's picture into this bitmap (the source must not be
  // selected into another DC).
  void CopyPicture(HBITMAP source);
  // The header and the 256-entry colour table of the file; null for a
  // bitmap that is no DIB section. Freed with operator delete.
  BITMAPINFO* BuildBitmapInfo(unsigned* infoBytes);

  HBITMAP bitmap;
  HDC memoryDC;
  HGDIOBJ previousObject;
  uint8_t* bits;
  int stride;
  int width;
  int height;
  int pixelBits;  // bits per pixel of the pixel memory; 0 without
};

class TmyBitmap8 : public TmyBitmapBase {
public:
  // The colour table takes the palette's entries (at most 256; grey beyond
  // them) or, without a palette, the grey ramp.
  TmyBitmap8(int w, int h, const LOGPALETTE* palette);
  ~TmyBitmap8() override;

  bool SetPixel(unsigned x, unsigned y, BYTE index);
  BYTE GetPixel(unsigned x, unsigned y);
};

class TmyBitmap24 : public TmyBitmapBase {
public:
  TmyBitmap24(int w, int h);
  ~TmyBitmap24() override;

  // value is 0x00RRGGBB: its bytes go to memory in blue, green, red order.
  bool SetPixel(unsigned x, unsigned y, DWORD value);
};

class TmyBitmap32 : public TmyBitmapBase {
public:
  TmyBitmap32(int w, int h);
  // A copy of the source's picture, at its size.
  explicit TmyBitmap32(HBITMAP source);
  ~TmyBitmap32() override;

  // Blends with the pixels' own premultiplied alpha.
  virtual BOOL AlphaDrawPerPixel(HDC dest, BYTE alpha, const RECT* destRect, const RECT* source);

  // Row fills run right from x; column fills run up from row y (one stride
  // forward in memory per pixel). Nothing when row y is outside.
  void FillRow(int x, int y, int count, DWORD value);
  void FillRowPattern(int x, int y, int count, const DWORD pattern[4]);
  void FillColumn(int x, int y, int count, DWORD value);
  void FillColumnPattern(int x, int y, int count, const DWORD pattern[4]);
};

class TmyBitmapDD : public TmyBitmapBase {
public:
  TmyBitmapDD(int w, int h);
  // With pixelMemory, a 32-bit DIB section in place of the device bitmap
  // (what the screen holds on a true-colour display), so that code may
  // also write its pixels (DrawSegments); the stride is then in bytes.
  TmyBitmapDD(int w, int h, bool pixelMemory);
  explicit TmyBitmapDD(HBITMAP source);
  ~TmyBitmapDD() override;

private:
  void Create(int w, int h);
};

// Appends the MIME type of every GDI+ image encoder; false without GDI+.
bool ListImageEncoders(TmyStringList* list);
