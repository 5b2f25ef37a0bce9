// The program's own start-up as "Halvex.exe /demo /nosplash" runs it, over
// the receiver library's simulated receiver, for the programs that drive
// the real program in-process (the screenshot program, the benchmarks).
// Header only: the program itself never uses it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "appfolders.h"
#include "mainUnit.h"
#include "mainsettings.h"
#include "startup.h"

// The main window is a Window (TK418window or a class derived from it);
// in place of the message loop `run` gets it, and it is deleted afterwards
// as the loop's end would.
template <class Window>
class TDemoStartup : public TStartupSystem {
public:
  explicit TDemoStartup(std::function<void(Window*)> run) : run(std::move(run)) {}
  void GetArguments(TmyStringList* arguments) override {
    arguments->Add("Halvex.exe", -1);
    arguments->Add("/demo", -1);
    arguments->Add("/nosplash", -1);
  }
  TK418window* CreateMainWindow(IHalvexDevice* device) override {
    window = new Window(device);
    return window;
  }
  void RunMessageLoop() override {
    if (window) run(window);
    delete window;
    window = nullptr;
  }

private:
  std::function<void(Window*)> run;
  Window* window = nullptr;
};

// Removes a folder with everything below it (a folder of the caller's own).
inline void DeleteDemoFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteDemoFolder(path);
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// The start-up with the settings under HKEY_CURRENT_USER `root` (a key of
// the caller's own, without a trailing backslash) and a documents folder of
// its own in the temporary folder, both removed before and after, so that
// every run starts as a first start does and never reads or writes the
// user's memories, tasks, station lists or settings. `prepare` gets that
// documents folder before the program starts (to place files the program
// reads at start-up).
template <class Window>
void RunDemoProgram(const char* root, std::function<void(Window*)> run,
                    const std::function<void(const std::string&)>& prepare = {}) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string name = std::string(root).substr(std::string(root).find_last_of('\\') + 1);
  const std::string documents = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId());
  DeleteDemoFolder(documents);
  CreateDirectoryA(documents.c_str(), nullptr);
  SetDocumentsFolder(documents.c_str());
  RegDeleteTreeA(HKEY_CURRENT_USER, root);
  SetSettingsRoot((std::string(root) + "\\").c_str());
  if (prepare) prepare(documents);
  {
    TDemoStartup<Window> system(std::move(run));
    RunStartup(&system);
  }
  SetSettingsRoot(nullptr);
  RegDeleteTreeA(HKEY_CURRENT_USER, root);
  SetDocumentsFolder("");
  DeleteDemoFolder(documents);
}
