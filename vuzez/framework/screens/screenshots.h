// What every screenshot program shares: the output folder from its command
// line, saving a picture there as BMP (scripts/screens converts it), and the
// exit code that says whether every picture was written. A picture of one
// colour (nothing drawn) or a file that is not there afterwards counts as a
// failure, so the test that runs the program catches a broken rendering.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/pumpmessages.h"
#include "mybitmap.h"

namespace screens {

inline std::string& Folder() {
  static std::string folder = ".";
  return folder;
}

inline int& Failures() {
  static int failures = 0;
  return failures;
}

inline std::vector<std::string>& Written() {
  static std::vector<std::string> written;
  return written;
}

// True when some pixel differs from the first one (the top byte of 32-bit
// pixels is no colour and is ignored).
inline bool HasTwoColours(TmyBitmapBase* bitmap) {
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w <= 0 || h <= 0) return false;
  DIBSECTION dib = {};
  const bool isDib = bitmap->GetBits() && GetObjectA(bitmap->GetHandle(), sizeof dib, &dib) == sizeof dib;
  const int bitCount = isDib ? dib.dsBm.bmBitsPixel : 0;
  if (bitCount == 32 || bitCount == 24) {
    const int bytes = bitCount / 8;
    const uint8_t* first = bitmap->GetScanLine(0);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = bitmap->GetScanLine(static_cast<unsigned>(y));
      for (int x = 0; x < w; ++x) {
        for (int k = 0; k < 3; ++k) {
          if (row[bytes * x + k] != first[k]) return true;
        }
      }
    }
    return false;
  }
  // Other bitmaps are read through their DC, on a grid fine enough for any
  // control drawn in them.
  HDC dc = bitmap->GetDC();
  const COLORREF first = ::GetPixel(dc, 0, 0);
  for (int y = 0; y < h; y += 2) {
    for (int x = 0; x < w; x += 2) {
      if (::GetPixel(dc, x, y) != first) return true;
    }
  }
  return false;
}

inline void Save(TmyBitmapBase* bitmap, const char* name) {
  GdiFlush();
  const std::string path = Folder() + "\\" + name + ".bmp";
  if (!HasTwoColours(bitmap)) {
    std::fprintf(stderr, "screens: %s is of a single colour\n", name);
    ++Failures();
  }
  if (!bitmap->SaveBMP(path.c_str())) {
    std::fprintf(stderr, "screens: cannot write %s\n", path.c_str());
    ++Failures();
    return;
  }
  Written().push_back(path);
}

// Runs the messages waiting for this thread, so windows paint: the tests'
// own pump, under the name the screenshot programs use.
using ::Pump;

// A part of the screen as it stands, after every window has painted: for
// pictures that hold more than one window (a pop-up over its owner).
inline void CaptureRect(const RECT& r, const char* name) {
  Pump();
  GdiFlush();
  TmyBitmap32 bitmap(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(bitmap.GetDC(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  Save(&bitmap, name);
}

inline void RedrawNow(HWND window) {
  Pump();
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
}

// The whole window, frame and children, as it has drawn itself. It is read
// from the window's own DC rather than from the screen: what reaches the
// screen lags behind the drawing until the thread next waits for messages,
// so a screen copy taken straight after painting may still show nothing.
inline void CaptureWindow(HWND window, const char* name) {
  RedrawNow(window);
  GdiFlush();
  RECT r;
  GetWindowRect(window, &r);
  TmyBitmap32 bitmap(r.right - r.left, r.bottom - r.top);
  HDC source = GetWindowDC(window);
  BitBlt(bitmap.GetDC(), 0, 0, r.right - r.left, r.bottom - r.top, source, 0, 0, SRCCOPY);
  ReleaseDC(window, source);
  Save(&bitmap, name);
}

// The window's place on the screen, painted to the end first, with whatever
// stands over it.
inline void CaptureWindowOnScreen(HWND window, const char* name) {
  RedrawNow(window);
  RECT r;
  GetWindowRect(window, &r);
  CaptureRect(r, name);
}

inline void Begin(int argc, char** argv) {
  if (argc > 1) Folder() = argv[1];
}

// Every picture saved must still be there, and a program must save one.
inline int End() {
  if (Written().empty()) {
    std::fprintf(stderr, "screens: no picture was written\n");
    ++Failures();
  }
  for (const std::string& path : Written()) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) || (data.nFileSizeLow == 0 && data.nFileSizeHigh == 0)) {
      std::fprintf(stderr, "screens: %s is missing\n", path.c_str());
      ++Failures();
    }
  }
  return Failures() ? 1 : 0;
}

}  // namespace screens
