// Screenshot program of the memory windows: the memory manager (tree with
// "Show all" down, the list with a locked memory), the item dialog, the
// group name dialog and the group chooser, saved as memory-manager.bmp,
// memory-item.bmp, memory-group-name.bmp and memory-chooser.bmp in the
// folder given as the first argument; then, over the program on its
// simulated receiver, the scanner paused on a signal with its countdown
// (scanner.bmp) and its options dialog (scanner-options.bmp).
#include <windows.h>

#include <string>

#include "demodUnit.h"
#include "demostartup.h"
#include "k418windowdata.h"
#include "mainclock.h"
#include "memoryitemedit.h"
#include "memorytree.h"
#include "memorywindow.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "myedit.h"
#include "mystringgrid.h"
#include "mytreeview.h"
#include "mycombobox.h"
#include "panelUnit.h"
#include "scannerwindow.h"
#include "screenshots.h"
#include "texttable.h"

namespace {

using screens::Pump;

// The window as the screen shows it, frame and caption included.
void Shoot(TmyComponent* window, const char* name) {
  HWND handle = window->GetHandle();
  SetWindowPos(handle, HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  for (int i = 0; i < 5; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    Pump();
  }
  GdiFlush();
  RECT r;
  GetWindowRect(handle, &r);
  TmyBitmap32 picture(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(picture.GetDC(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  screens::Save(&picture, name);
  SetWindowPos(handle, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_HIDEWINDOW);
}

TMemoryItem* Add(TMemory* memory, TMemoryFolder* folder, const char* callsign, const char* text, uint64_t hz,
                 uint32_t mode, uint32_t bandwidth, uint32_t extra) {
  TMemoryItemData d = {};
  SetMemoryText(d.callsign, 32, callsign);
  SetMemoryText(d.description, 64, text);
  d.frequency = hz;
  d.mode = mode;
  d.bandwidth = bandwidth;
  d.flags = 0x1B | extra;
  d.squelchFlags = 0x07;
  d.levelSquelch = -90;
  d.noiseSquelch = 40;
  return memory->AddItem(folder, &d, false);
}

// The scanner's clock, driven here so that the countdown and the blink
// stand still for the picture.
uint32_t gNowMs = 100000;
DWORD ShotTicks() { return gNowMs; }
int64_t ShotMonotonic() { return static_cast<int64_t>(gNowMs) * 10000; }

void ShootOptions(TmyComponent* dialog) {
  Shoot(dialog, "scanner-options");
  static_cast<TScannerOptions*>(dialog)->GetButton(1)->PerformClick();
}

void ShootScanner(TK418window* window) {
  TK418windowData* data = window->GetData();
  TMemoryFolder* group = data->Memory->CreateFolder(nullptr, "Broadcast", true);
  for (uint64_t hz : {5000000ull, 6070000ull, 7200000ull}) {
    TMemoryItemData d = {};
    d.frequency = hz;
    d.mode = 1;
    d.bandwidth = 8000;
    d.flags = 0x1B;
    d.squelchFlags = 0x03;
    d.levelSquelch = -60;
    data->Memory->AddItem(group, &d, true);
  }
  TK418ClockSeam seam;
  seam.tickCount = ShotTicks;
  seam.monotonic = ShotMonotonic;
  SetMainClockSeam(&seam);
  window->ShowScannerWindow();
  TScannerWindow* scanner = window->GetScannerWindow();
  Tmy_ComboBox* list = scanner->GetGroupList();
  for (unsigned i = 0; i < list->GetCount(); ++i)
    if (list->GetItem(static_cast<int>(i)) == "Memory/Broadcast") list->SetItemIndex(static_cast<int>(i));
  scanner->GetScanUpButton()->PerformClick();
  auto tick = [&](uint32_t ms) {
    gNowMs += ms;
    scanner->DoOnTimer(scanner->GetTimerId());
  };
  tick(50);
  if (TK418virtDemod* active = window->GetPanel()->GetActiveChannel()) {
    active->GetResults()->RMSLevel = -40.0f;
    active->GetResults()->NoiseContent = 10;
    active->GetResults()->VoiceLevel = 50;
  }
  tick(50);
  tick(50);
  // A second into the pause: four seconds left, the glyph in its shown phase.
  tick(1000);
  Shoot(scanner, "scanner");
  SetMemoryDialogHook(ShootOptions);
  scanner->GetOptionsButton()->PerformClick();
  SetMemoryDialogHook(nullptr);
  scanner->GetStopButton()->PerformClick();
  tick(50);
  SetMainClockSeam(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  LoadTextTable();
  TK418windowData data;
  data.SettingsKey = "Software\\HalvexMemoryScreens";
  RegDeleteTreeA(HKEY_CURRENT_USER, data.SettingsKey.GetText());
  {
    TMemory memory;
    TMemoryFolder* broadcast = memory.CreateFolder(nullptr, "Broadcast", false);
    TMemoryFolder* utility = memory.CreateFolder(nullptr, "Utility", false);
    memory.CreateFolder(utility, "Aviation", false);
    Add(&memory, broadcast, "BBC", "World Service", 9410000, 1, 9000, 0);
    Add(&memory, broadcast, "RNZ", "Pacific", 11725000, 8, 8000, kMemoryScanLockout);
    Add(&memory, broadcast, "", "Time signal", 10000000, 1, 6000, 0);
    Add(&memory, utility, "Volmet", "Weather", 5505000, 5, 2700, 0);

    TMemoryWindow* window = new TMemoryWindow(&memory, nullptr, &data);
    window->GetTree()->GetShowAllButton()->SetDown(1, 1);
    window->GetTree()->FindFolderNode(broadcast)->SetExpanded(true);
    window->GetTree()->FindFolderNode(utility)->SetExpanded(true);
    window->GetTree()->SelectFolder(broadcast);
    window->GetContent()->GetGrid()->SelectRow(1);
    Shoot(window, "memory-manager");
    delete window;

    TMemoryItemData record = broadcast->GetItem(0)->Data;
    auto* item = new TMemoryItemEditWindow(&memory, &record, TableText(555), nullptr);
    Shoot(item, "memory-item");
    delete item;

    auto* name = new TFolderEditWindow(nullptr, memory.GetRoot(), TableText(564), nullptr);
    name->GetEdit()->SetText("Maritime");
    Shoot(name, "memory-group-name");
    delete name;

    auto* chooser = new TMemoryTreeWindow(&memory, utility, TableText(558), nullptr, &data);
    Shoot(chooser, "memory-chooser");
    delete chooser;
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, data.SettingsKey.GetText());

  bool shot = false;
  RunDemoProgram<TK418window>("Software\\Quellant\\HalvexMemoryScreens", [&shot](TK418window* window) {
    shot = true;
    ShootScanner(window);
  });
  if (!shot) ++screens::Failures();
  return screens::End();
}
