// Screenshot program of the application's windows: the splash, the "No
// receiver" box and its help window, "Choose receiver" and the main window,
// each saved as <name>.bmp in the folder given as the first argument
// (scripts/screens makes PNGs of them). Dialogs are captured from inside
// their modal runs, which then end themselves.
#include <windows.h>

#include "mainUnit.h"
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

// The main window on the simulated receiver of the library beside the
// program, on each page of the wide-band view.
void RenderMainWindow() {
  HMODULE api = LoadLibraryA(kApiLibrary);
  if (!api) {
    ++screens::Failures();
    return;
  }
  gHalvexCreateInstance = reinterpret_cast<PHALVEX_CREATE_INSTANCE>(
      reinterpret_cast<void*>(GetProcAddress(api, "CreateInstance")));
  IHalvexDevice* device = nullptr;
  if (!gHalvexCreateInstance || !gHalvexCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&device))) {
    ++screens::Failures();
    return;
  }
  device->Open(nullptr);
  TK418window* window = new TK418window(device);
  CaptureWindowOnScreen(window->GetHandle(), "main_spectrum");
  window->GetHFTabs()->SetActiveTab(1, 0);
  CaptureWindowOnScreen(window->GetHandle(), "main_waterfall");
  delete window;
  device->Release();
  FreeLibrary(api);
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
