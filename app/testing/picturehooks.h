// The picture seams of the window tests: bitmaps refused while `refusals`
// lasts (every size asked is kept), the save dialog answered with the test's
// file, the message boxes kept; and the size of the picture saved there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mainUnit.h"
#include "mybitmap.h"
#include "mycontrol.h"
#include "myfile.h"

struct TPictureHooks {
  int refusals = 0;                // < 0: every bitmap refused
  std::vector<SIZE> asked;
  std::vector<std::string> names;  // default names the dialog was given
  std::string file;
  std::vector<std::string> boxes;
};
inline TPictureHooks gPictures;

inline TmyBitmapBase* RefusingAllocator(int width, int height) {
  gPictures.asked.push_back({width, height});
  if (gPictures.refusals != 0) {
    if (gPictures.refusals > 0) --gPictures.refusals;
    return nullptr;
  }
  return new TmyBitmap32(width, height);
}
inline BOOL AnswerSave(OPENFILENAMEA* record, bool saving) {
  if (!saving) return FALSE;
  gPictures.names.push_back(record->lpstrFile);
  lstrcpynA(record->lpstrFile, gPictures.file.c_str(), static_cast<int>(record->nMaxFile));
  return TRUE;
}
inline int AnswerBox(HWND, const char* text, const char*, UINT) {
  gPictures.boxes.push_back(text);
  return IDOK;
}

// Fresh records, the file to answer with, and the three hooks in place.
inline void InstallPictureHooks(const std::string& file) {
  gPictures = TPictureHooks();
  gPictures.file = file;
  SetPictureAllocator(&RefusingAllocator);
  SetFileDialogHook(&AnswerSave);
  SetMessageBoxHook(&AnswerBox);
}
inline void RemovePictureHooks() {
  SetPictureAllocator(nullptr);
  SetFileDialogHook(nullptr);
  SetMessageBoxHook(nullptr);
  DeleteFileA(gPictures.file.c_str());
}

// The saved bitmap file's picture size, 0 x 0 without one; the file is
// removed.
inline SIZE SavedPicture() {
  SIZE size = {0, 0};
  FILE* f = std::fopen(gPictures.file.c_str(), "rb");
  if (!f) return size;
  unsigned char header[26] = {};
  if (std::fread(header, 1, sizeof header, f) == sizeof header && header[0] == 'B' && header[1] == 'M') {
    int32_t w, h;
    std::memcpy(&w, header + 18, 4);
    std::memcpy(&h, header + 22, 4);
    size = {w, h < 0 ? -h : h};
  }
  std::fclose(f);
  DeleteFileA(gPictures.file.c_str());
  return size;
}
