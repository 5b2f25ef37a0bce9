// Screenshot program of the application's windows: the splash, the "No
// receiver" box and its help window, "Choose receiver" and the main window
// live on the simulated receiver, each saved as <name>.bmp in the folder
// given as the first argument (scripts/screens makes PNGs of them).
// Dialogs are captured from inside their modal runs, which then end
// themselves.
#include <windows.h>

#include <cstdio>

#include "mainUnit.h"
#include "mainsettings.h"
#include "mycombobox.h"
#include "myintedit.h"
#include "mybitmap.h"
#include "mytabcontrol.h"
#include "screenshots.h"
#include "startupdialogs.h"
#include "startup.h"
#include "texttable.h"

namespace {

using screens::CaptureWindowOnScreen;
using screens::Pump;

// The help window opened by the link: captured and closed from a thread
// timer once it is active (its modal loop runs the timer).
HWND gActivated = nullptr;
HHOOK gHook = nullptr;

void CALLBACK CaptureHelp(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (!gActivated) return;
  CaptureWindowOnScreen(gActivated, "no_receiver_help");
  PostMessageA(gActivated, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK WatchActivation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    char caption[32] = {};
    GetWindowTextA(reinterpret_cast<HWND>(wParam), caption, sizeof caption);
    if (lstrcmpA(caption, "Help") == 0 && !gActivated) {
      gActivated = reinterpret_cast<HWND>(wParam);
      SetTimer(nullptr, 0, 10, CaptureHelp);
    }
  }
  return CallNextHookEx(gHook, code, wParam, lParam);
}

class TShotNoReceiver : public TNoReceiverBox {
public:
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    if (id == 1) {
      CaptureWindowOnScreen(GetHandle(), "no_receiver");
      gHook = SetWindowsHookExA(WH_CBT, WatchActivation, nullptr, GetCurrentThreadId());
      ShowNoReceiverHelp(GetLink(), 0, 0, 0);
      UnhookWindowsHookEx(gHook);
      EndModal(3);
    }
    TNoReceiverBox::DoOnUserMessage(id, wParam, lParam);
  }
};

class TShotChoose : public TChooseReceiverDialog {
public:
  explicit TShotChoose(const TmyStringList& serials) : TChooseReceiverDialog(serials) {}
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    if (id == 1) {
      CaptureWindowOnScreen(GetHandle(), "choose_receiver");
      EndModal(3);
    }
    TChooseReceiverDialog::DoOnUserMessage(id, wParam, lParam);
  }
};

void RenderChooseReceiver() {
  TmyStringList serials(0, 0);
  serials.Add("AB000123", -1);
  serials.Add("AB000456", -1);
  TShotChoose dialog(serials);
  dialog.PostUserMessage(1, 0, 0);
  dialog.Run();
}

// The main window counting the redraws of its wide-band view (message
// 32), so that each picture waits for real spectra of the receiver.
class TShotWindow : public TK418window {
public:
  explicit TShotWindow(IHalvexDevice* device) : TK418window(device) {}
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    TK418window::DoOnUserMessage(id, wParam, lParam);
    if (id == 32) ++redraws;
  }
  // Runs the thread's messages until `count` more redraws have run; false
  // when they have not within 10 s.
  bool WaitForRedraws(unsigned count) {
    const unsigned target = redraws + count;
    const ULONGLONG end = GetTickCount64() + 10000;
    while (redraws < target) {
      const ULONGLONG now = GetTickCount64();
      if (now >= end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
      Pump();
    }
    return true;
  }
  unsigned redraws = 0;
};

// The window after `count` more redraws; a stream that stays silent is a
// failure, and the picture is taken all the same.
void CaptureAfterRedraws(TShotWindow* window, unsigned count, const char* name) {
  if (!window->WaitForRedraws(count)) {
    std::fprintf(stderr, "screens: %s: the wide-band view was not redrawn %u times\n", name, count);
    ++screens::Failures();
  }
  CaptureWindowOnScreen(window->GetHandle(), name);
}

// The main window of a first start on the simulated receiver, live: the
// spectrum page at the coarsest and the finest resolution, the waterfall
// after five seconds of a line a spectrum, and the 50 MHz range.
void RenderMainWindowStates(TShotWindow* window) {
  CaptureAfterRedraws(window, 10, "main_spectrum");
  window->GetSpectrumRBW()->SetItemIndex(0);
  CaptureAfterRedraws(window, 10, "main_spectrum_98kHz");
  window->GetSpectrumRBW()->SetItemIndex(kRBWCount - 1);
  CaptureAfterRedraws(window, 10, "main_spectrum_1500Hz");

  window->GetSpectrumRBW()->SetItemIndex(4);
  window->GetWaterfallSpeed()->SetValue(window->GetWaterfallSpeed()->GetMax());
  window->GetHFTabs()->SetActiveTab(1, 0);
  CaptureAfterRedraws(window, 100, "main_waterfall");
  window->GetHFTabs()->SetActiveTab(0, 0);

  window->GetData()->Range50MHz = 1;
  window->SetupIFSpectrum(nullptr);
  CaptureAfterRedraws(window, 10, "main_spectrum_50MHz");
  window->GetData()->Range50MHz = 0;
}

// The program's own start-up with "/demo" over the library beside the
// program; its message loop is the pictures'. Settings come from a root of
// this program's own, empty at each run, so every run starts as a first
// start does.
class TShotSystem : public TStartupSystem {
public:
  void GetArguments(TmyStringList* arguments) override {
    arguments->Add("Halvex.exe", -1);
    arguments->Add("/demo", -1);
    arguments->Add("/nosplash", -1);
  }
  TK418window* CreateMainWindow(IHalvexDevice* device) override {
    window = new TShotWindow(device);
    return window;
  }
  void RunMessageLoop() override {
    if (!window) {
      ++screens::Failures();
      return;
    }
    RenderMainWindowStates(window);
    delete window;
    window = nullptr;
  }

private:
  TShotWindow* window = nullptr;
};

void RenderMainWindow() {
  const char* root = "Software\\Quellant\\HalvexScreens";
  RegDeleteTreeA(HKEY_CURRENT_USER, root);
  SetSettingsRoot("Software\\Quellant\\HalvexScreens\\");
  TShotSystem system;
  RunStartup(&system);
  SetSettingsRoot(nullptr);
  RegDeleteTreeA(HKEY_CURRENT_USER, root);
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  LoadTextTable();
  TStartupSystem system;
  system.CreateSplash();
  CaptureWindowOnScreen(gSplashPanel->GetHandle(), "splash");
  system.DeleteSplash();
  TShotNoReceiver box;
  box.PostUserMessage(1, 0, 0);
  box.Run();
  RenderChooseReceiver();
  RenderMainWindow();
  return screens::End();
}
