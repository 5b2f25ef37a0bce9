// What every screenshot program shares: the output folder from its command
// line, saving a picture there as BMP (scripts/screens converts it), and the
// exit code that says whether every picture was written.
#pragma once

#include <cstdio>
#include <string>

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

inline void Save(TmyBitmapBase* bitmap, const char* name) {
  const std::string path = Folder() + "\\" + name + ".bmp";
  if (!bitmap->SaveBMP(path.c_str())) {
    std::fprintf(stderr, "screens: cannot write %s\n", path.c_str());
    ++Failures();
  }
}

inline void Begin(int argc, char** argv) {
  if (argc > 1) Folder() = argv[1];
}

inline int End() { return Failures() ? 1 : 0; }

}  // namespace screens
