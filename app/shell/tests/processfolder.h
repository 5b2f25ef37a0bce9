// The program as a process in a folder of its own, for the tests that run
// Halvex.exe beside the maker's library stand-ins and the scripted receiver
// library (its script in "apidouble.txt"), with each receiver's mutex named
// after the folder.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

// The folder of the test's own executable, where the build puts the program.
inline std::string BinFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path);
  return p.substr(0, p.find_last_of('\\'));
}

// A folder of its own with the program, the stand-ins and the double.
class TPreparedFolder {
public:
  explicit TPreparedFolder(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    tag = "hxproc" + std::to_string(GetCurrentProcessId()) + "-" + name;
    path = std::string(temp) + tag;
    CreateDirectoryA(path.c_str(), nullptr);
  }
  ~TPreparedFolder() {
    for (const std::string& f : files) DeleteFileA(f.c_str());
    for (auto d = folders.rbegin(); d != folders.rend(); ++d) RemoveDirectoryA(d->c_str());
    RemoveDirectoryA(path.c_str());
  }
  // A folder inside, removed after its files.
  void MakeFolder(const std::string& name) {
    folders.push_back(path + "\\" + name);
    CreateDirectoryA(folders.back().c_str(), nullptr);
  }
  void Copy(const std::string& from, const std::string& as) {
    std::string to = path + "\\" + as;
    EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from;
    files.push_back(to);
  }
  // Everything the program needs; the script of the receiver library.
  void Standard(const std::string& script) {
    const std::string bin = BinFolder();
    Copy(bin + "\\Halvex.exe", "Halvex.exe");
    Copy(bin + "\\vmqwave.dll", "vmqwave.dll");
    Copy(bin + "\\ruzodu.dll", "ruzodu.dll");
    Copy(bin + "\\myExcept.dll", "myExcept.dll");
    Copy(DoubleLibrary(), "HalvexAPI.dll");
    Write("apidouble.txt", script + "\nmutexprefix " + tag + "\n");
  }
  void Remove(const std::string& name) { DeleteFileA((path + "\\" + name).c_str()); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(path + "\\" + name) << text;
    files.push_back(path + "\\" + name);
  }
  static std::string DoubleLibrary() { return BinFolder() + "\\..\\apidouble\\HalvexAPI.dll"; }

  std::string tag;
  std::string path;
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

