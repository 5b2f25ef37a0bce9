// What the network windows' Help opens, for their tests: the help seam's
// HtmlHelp records the file and topic it was asked for and shows a window,
// and the built help file is read to see that it holds the topic.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rmthelp {

inline std::vector<std::string>& Opened() {
  static std::vector<std::string> files;
  return files;
}

// Display-topic calls are recorded and answered with a window, as a help
// viewer that found its topic does.
inline HWND WINAPI ShownHelp(HWND, const char* file, UINT command, DWORD_PTR) {
  if (command == 1) Opened().emplace_back(file ? file : "");
  return GetDesktopWindow();
}

// Whether "file.chm::/topic.htm" names a compiled help file that exists and
// whose directory lists the topic.
inline bool HelpFileHasTopic(const std::string& path) {
  const size_t split = path.find("::/");
  if (split == std::string::npos) return false;
  std::ifstream in(path.substr(0, split), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.compare(0, 4, "ITSF") == 0 && bytes.find(path.substr(split + 2)) != std::string::npos;
}

// The folder of the running program (the tests run beside the built
// program and its help files), without a trailing backslash.
inline std::string BuiltFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of('\\'));
}

}  // namespace rmthelp
