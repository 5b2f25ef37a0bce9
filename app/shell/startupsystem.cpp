// The system side of start-up's seam: safe library loading, the failure
// boxes, the enumeration mutex, the parent-process look-up, the splash and
// the two dialogs of the receiver choice.
#include <windows.h>

#include <algorithm>
#include <psapi.h>
#include <tlhelp32.h>

#include "appfolders.h"
#include "k418hostlink.h"
#include "mainUnit.h"
#include "myapplication.h"
#include "mydrawing.h"
#include "mymsgbox.h"
#include "mylabel.h"
#include "mystyles.h"
#include "startup.h"
#include "startupdialogs.h"
#include "texttable.h"

#ifndef LOAD_LIBRARY_SEARCH_APPLICATION_DIR
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#endif
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

// Only the program's own folder and the system folder: a library of the
// same name planted in the working folder or on the PATH is never taken.
constexpr DWORD kSafeSearch = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

void RestrictLibrarySearch() {
  static bool done = false;
  if (done) return;
  done = true;
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  auto set = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(::GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
  if (set) set(kSafeSearch);
}

}  // namespace

HMODULE TStartupSystem::LoadLibrary(const char* name) {
  RestrictLibrarySearch();
  return LoadLibraryExA(name, nullptr, kSafeSearch);
}

FARPROC TStartupSystem::GetProcAddress(HMODULE module, const char* name) { return ::GetProcAddress(module, name); }

void TStartupSystem::FreeLibrary(HMODULE module) { ::FreeLibrary(module); }

void TStartupSystem::ShowError(const char* text, const char* caption) {
  ShowMessageBox(nullptr, text, caption, MB_OK | MB_TOPMOST);
}

HANDLE TStartupSystem::CreateEnumMutex() { return CreateMutexA(nullptr, FALSE, kEnumMutexName); }

void TStartupSystem::WaitMutex(HANDLE mutex) {
  if (mutex) WaitForSingleObject(mutex, INFINITE);
}

void TStartupSystem::ReleaseMutex(HANDLE mutex) {
  if (mutex) ::ReleaseMutex(mutex);
}

void TStartupSystem::CloseMutex(HANDLE mutex) {
  if (mutex) CloseHandle(mutex);
}

bool TStartupSystem::IsDebuggerPresent() { return ::IsDebuggerPresent() != 0; }

BOOL TStartupSystem::IsWindow(HWND window) { return ::IsWindow(window); }

bool TStartupSystem::GetParentProcessPath(TmyString* path) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  DWORD parentId = 0;
  bool found = false;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parentId = entry.th32ParentProcessID;
      found = true;
      break;
    }
  }
  CloseHandle(snapshot);
  if (!found) return false;
  HANDLE parent = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, parentId);
  if (!parent) return false;
  char module[MAX_PATH] = {};
  char full[MAX_PATH] = {};
  bool ok = GetModuleFileNameExA(parent, nullptr, module, MAX_PATH) != 0 &&
            GetFullPathNameA(module, MAX_PATH, full, nullptr) != 0;
  CloseHandle(parent);
  if (ok) *path = full;
  return ok;
}

unsigned TStartupSystem::GetDebugFlags() { return gDebugFlags; }

void TStartupSystem::SetCSMonitor(bool on, int timeoutMs) { gApplication.SetCSMonitor(on, timeoutMs); }

void TStartupSystem::GetArguments(TmyStringList* arguments) {
  for (unsigned i = 0; i < gApplication.GetParamCount(); ++i) arguments->Add(gApplication.GetParam(i), -1);
}

// --- splash ------------------------------------------------------------------------

namespace {
constexpr int kSplashWidth = 402;
constexpr int kSplashHeight = 305;

// The splash can go without start-up asking for it: another program's
// WM_CLOSE or Alt+F4 destroys the window, and with it the object, while a
// start-up box runs its message loop. The global then must not keep
// pointing at it.
class TSplashPanel : public TmyPanel {
public:
  TSplashPanel() : TmyPanel("", nullptr, -1, -1, kSplashWidth, kSplashHeight, WS_POPUP, WS_EX_TOPMOST) {}
  ~TSplashPanel() override {
    if (gSplashPanel == this) gSplashPanel = nullptr;
  }
};
}  // namespace

void TStartupSystem::CreateSplash() {
  TmyPanel* splash = new TSplashPanel();
  splash->SetBorderStyle(0);
  // At full size: panels halve their pictures unless told otherwise.
  splash->SetHalfSizeBitmap(false);
  splash->LoadBitmap(MAKEINTRESOURCEA(kSplashBitmap), TmyPanel::ProgramModule());
  gSplashPanel = splash;
  splash->SetVisible(true);
  splash->Update();
}

void TStartupSystem::RepaintSplash() {
  if (gSplashPanel) gSplashPanel->Update();
}

void TStartupSystem::HideSplash() {
  if (gSplashPanel) gSplashPanel->SetVisible(false);
}

void TStartupSystem::DeleteSplash() {
  delete gSplashPanel;
  gSplashPanel = nullptr;
}

// --- "No receiver" --------------------------------------------------------------

void ShowNoReceiverHelp(TmyControl* sender, int keys, int x, int y) {
  (void)keys, (void)x, (void)y;
  TmyControl* top = sender ? sender->GetTopLevelWindow() : nullptr;
  HWND owner = top ? top->GetHandle() : nullptr;
  TmyString text = TmyString(TableText(134)) + "\r\n\r\n" + TableText(135);
  TmyHelpWindow help(owner);
  help.SetSkinned(true);
  RECT r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &r);
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  help.SetBounds(cx - 150, cy - 125, 300, 250);
  help.ShowText(text.GetText());
  help.ShowModal(owner);
}

namespace {

void StyleDialog(TmyMsgBox* box) {
  box->SetSkinned(true);
  if (TmyStyleRef* panel = gCurrentStyles.Find("Panel")) {
    box->SetStyle(panel);
    box->GetPanel()->SetStyle(panel);
  }
  if (TmyStyleRef* buttons = gCurrentStyles.Find("Buttons"))
    for (unsigned i = 0; i < box->GetButtonCount(); ++i) box->GetButton(int(i))->SetStyle(buttons);
}

}  // namespace

TNoReceiverBox::TNoReceiverBox() : TmyMsgBox(nullptr, 3, TableText(7)) {
  StyleDialog(this);
  font = MakeFont(14, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  linkFont = MakeFont(14, "Arial", false, 0, 1, 0, 0, DEFAULT_CHARSET, 0);
  SetFont(font);
  TmyPanel* content = GetPanel();
  first = new Tmy_Label(TableText(8), content, 20, 20, 0, 0);
  first->SetAlignment(kAlignHCenter | kAlignVCenter);
  const int row2 = first->GetBottom() + 10;
  second = new Tmy_Label(TableText(9), content, first->GetLeft(), row2, 0, 0);
  link = new Tmy_Label(TableText(10), content, second->GetRight(), row2, 0, 0);
  link->SetFont(linkFont);
  link->SetText(TableText(10), true);
  link->SetCursor(LoadCursorA(nullptr, IDC_HAND));
  link->OnMouseUp.Bind(&TNoReceiverBox::OnLinkUp, this);
  dot = new Tmy_Label(".", content, link->GetRight(), row2, 0, 0);
  last = new Tmy_Label(TableText(11), content, first->GetLeft(), link->GetBottom() + 10, 0, 0);
  content->AutoSize(20, 20);

  // The widths are the least each button takes: a caption the pinned font
  // draws wider (a translated text, a substitute for "Arial") widens its
  // button rather than being cut.
  static const int widths[3] = {70, 100, 70};
  for (unsigned i = 0; i < 3; ++i) {
    Tmy_Btn2* button = GetButton(int(i));
    button->SetCaption(TableText(12 + i));
    SIZE extent = {0, 0};
    button->GetTextExtent(button->GetCaption(), &extent);
    button->Resize(std::max(widths[i], int(extent.cx) + 12), 20);
  }
  const int buttonTop = content->GetBottom();
  Tmy_Btn2* tryAgain = GetButton(0);
  Tmy_Btn2* demo = GetButton(1);
  Tmy_Btn2* cancel = GetButton(2);
  tryAgain->Move(first->GetLeft(), buttonTop);
  cancel->Move(first->GetRight() - cancel->GetBoundsWidth(), buttonTop);
  demo->Move((tryAgain->GetRight() + cancel->GetLeft() - demo->GetBoundsWidth()) / 2, buttonTop);
  SetDefaultButton(0);
  SetCancelButton(2);
  SetKeyButton(VK_SPACE, 1);
}

void TNoReceiverBox::OnLinkUp(TmyControl* sender, int keys, int x, int y) { ShowNoReceiverHelp(sender, keys, x, y); }

TNoReceiverBox::~TNoReceiverBox() {
  DeleteObject(font);
  DeleteObject(linkFont);
}

int TNoReceiverBox::Run() {
  // Vertical margin 10 below the buttons, centred on the screen.
  return Execute(true, false);
}

TChooseReceiverDialog::TChooseReceiverDialog(const TmyStringList& serials) : TmyMsgBox(nullptr, 2, TableText(572)) {
  StyleDialog(this);
  font = MakeFont(-11, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  SetFont(font);
  TmyPanel* content = GetPanel();
  label = new Tmy_Label(TableText(572), content, 20, 20, 0, 0);
  // Vertically centred on the label, just right of it.
  list = new Tmy_ComboBox(content, label->GetRight() + 10, label->GetTop() + (label->GetBoundsHeight() - 20) / 2, 100, 20);
  if (TmyStyleRef* edits = gCurrentStyles.Find("Edits")) list->SetStyle(edits);
  if (TmyStyleRef* button = gCurrentStyles.Find("Combo buttons")) list->GetButton()->SetStyle(button);
  for (int i = 0; i < serials.GetCount(); ++i) list->AddItem(*serials.GetString(unsigned(i)));
  if (serials.GetCount() > 0) list->SetItemIndex(0);
  SetButtonText(0, TableText(98), 20);
  SetButtonText(1, TableText(14), 20);
  content->AutoSize(20, 20);
  SetDefaultButton(0);
  SetCancelButton(1);
}

TChooseReceiverDialog::~TChooseReceiverDialog() { DeleteObject(font); }

int TChooseReceiverDialog::Run() {
  const int button = Execute(true, true);
  return button == 0 ? list->GetItemIndex() : -1;
}

int TStartupSystem::AskNoReceiver() {
  TNoReceiverBox box;
  return box.Run();
}

int TStartupSystem::ChooseReceiver(const TmyStringList& serials) {
  TChooseReceiverDialog dialog(serials);
  return dialog.Run();
}

// --- main window -----------------------------------------------------------------

TK418window* TStartupSystem::CreateMainWindow(IHalvexDevice* device) {
  TK418window::LinkPluginsToScheduler();
  return new TK418window(device);
}

void TStartupSystem::RunMessageLoop() { gApplication.Run(); }
