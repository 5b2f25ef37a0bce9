// The program's own start-up as "Halvex.exe /demo /nosplash" runs it, over
// the receiver library's simulated receiver, for the programs that drive
// the real program in-process (the screenshot program, the benchmarks).
// Header only: the program itself never uses it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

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

// The start-up with the settings under HKEY_CURRENT_USER `root` (a key of
// the caller's own, without a trailing backslash), deleted before and
// after, so that every run starts as a first start does.
template <class Window>
void RunDemoProgram(const char* root, std::function<void(Window*)> run) {
  RegDeleteTreeA(HKEY_CURRENT_USER, root);
  SetSettingsRoot((std::string(root) + "\\").c_str());
  TDemoStartup<Window> system(std::move(run));
  RunStartup(&system);
  SetSettingsRoot(nullptr);
  RegDeleteTreeA(HKEY_CURRENT_USER, root);
}
