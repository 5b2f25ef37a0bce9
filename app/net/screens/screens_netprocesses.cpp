// The network option from the command line, as two programs on this
// machine: "Halvex.exe /demo /netserver /ll" serves on the stored port with
// a password, "Halvex.exe /netclient /ll" opens its set-up dialog,
// whose Connect button is pressed by its message. The client's title names
// the server, its DDC, demodulator and wide-band views draw the server's
// lines, both "/ll" logs show the link and the audio coding, and the
// client's main window is saved as netclient-main.bmp. Every wait is bounded; the programs are closed (and,
// if they do not end, ended) afterwards.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mainsettings.h"
#include "myapplication.h"
#include "mybitmap.h"
#include "myregistry.h"
#include "rmtauth.h"
#include "rmtclientdialog.h"
#include "screenshots.h"

namespace {

std::string BinFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path);
  return p.substr(0, p.find_last_of('\\'));
}

bool Fail(const char* what) {
  std::fprintf(stderr, "screens: %s\n", what);
  ++screens::Failures();
  return false;
}

// The programs and the libraries they load by name, in a folder of their
// own; each program under its own name, so that each writes its own log.
struct TProgramFolder {
  std::string path;
  std::vector<std::string> files;
  TProgramFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    path = std::string(temp) + "hxnet" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
    const std::string bin = BinFolder();
    Copy(bin + "\\Halvex.exe", "HalvexServer.exe");
    Copy(bin + "\\Halvex.exe", "HalvexClient.exe");
    for (const char* dll : {"HalvexAPI.dll", "vmqwave.dll", "ruzodu.dll", "myExcept.dll"}) Copy(bin + "\\" + dll, dll);
  }
  ~TProgramFolder() {
    for (const std::string& f : files) DeleteFileA(f.c_str());
    RemoveDirectoryA(path.c_str());
  }
  void Copy(const std::string& from, const char* as) {
    const std::string to = path + "\\" + as;
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) Fail(("cannot copy " + from).c_str());
    files.push_back(to);
  }
};

struct TFind {
  DWORD process;
  const char* prefix;
  HWND window;
};

BOOL CALLBACK FindProc(HWND window, LPARAM lParam) {
  auto* find = reinterpret_cast<TFind*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char caption[256] = {};
  GetWindowTextA(window, caption, sizeof caption);
  if (pid == find->process && IsWindowVisible(window) && std::string(caption).rfind(find->prefix, 0) == 0) {
    find->window = window;
    return FALSE;
  }
  return TRUE;
}

// A running program.
class TProgram {
public:
  TProgram(const std::string& folder, const char* exe, const char* arguments) {
    std::string line = "\"" + folder + "\\" + exe + "\" " + arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi) != 0;
    if (!started) Fail(("cannot start " + line).c_str());
  }
  ~TProgram() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // Its visible window whose caption starts with prefix; null when the
  // program ends or limitMs pass first.
  HWND WaitWindow(const char* prefix, DWORD limitMs) {
    const DWORD start = GetTickCount();
    while (started && GetTickCount() - start < limitMs) {
      TFind find{pi.dwProcessId, prefix, nullptr};
      EnumWindows(FindProc, reinterpret_cast<LPARAM>(&find));
      if (find.window) return find.window;
      // The program's own end (or 50 ms) paces the look-ups.
      if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
  }
  // Closes its main window and waits up to 30 s for the end.
  bool Close(HWND main) {
    if (!started) return false;
    if (main) PostMessageA(main, WM_CLOSE, 0, 0);
    return WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
  }
  bool started = false;
  PROCESS_INFORMATION pi = {};
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits until the file holds every text (the program writes its log as it
// runs); false after limitMs.
bool WaitForLines(const std::string& path, const std::vector<const char*>& texts, DWORD limitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    const std::string log = ReadFile(path);
    bool all = true;
    for (const char* t : texts) all = all && log.find(t) != std::string::npos;
    if (all) return true;
    if (GetTickCount() - start >= limitMs) {
      for (const char* t : texts)
        if (log.find(t) == std::string::npos) std::fprintf(stderr, "screens: %s lacks \"%s\"\n", path.c_str(), t);
      return false;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
}

// The window as it has drawn itself.
std::unique_ptr<TmyBitmap32> Capture(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  auto picture = std::make_unique<TmyBitmap32>(r.right - r.left, r.bottom - r.top);
  HDC source = GetWindowDC(window);
  BitBlt(picture->GetDC(), 0, 0, r.right - r.left, r.bottom - r.top, source, 0, 0, SRCCOPY);
  ReleaseDC(window, source);
  GdiFlush();
  return picture;
}

// Pixels of the traces' light yellow in a part of the window: x and y from
// and to, in halves of its width and quarters of its height.
int TracePixels(TmyBitmap32* picture, int x0, int x1, int y0, int y1) {
  int n = 0;
  const int w = picture->GetWidth(), h = picture->GetHeight();
  for (int y = y0 * h / 4; y < y1 * h / 4; ++y)
    for (int x = 40 + x0 * w / 2; x < x1 * w / 2; ++x) {
      const COLORREF c = GetPixel(picture->GetDC(), x, y);
      n += GetRValue(c) > 180 && GetGValue(c) > 180 && GetBValue(c) < 170;
    }
  return n;
}

// Lines in the DDC view (upper left), the demodulator view (upper right) and
// the wide-band view (the lower half).
bool EveryViewTraced(TmyBitmap32* picture) {
  return TracePixels(picture, 0, 1, 1, 2) > 100 && TracePixels(picture, 1, 2, 1, 2) > 100 &&
         TracePixels(picture, 0, 2, 2, 4) > 100;
}

void Run() {
  const uint16_t port = uint16_t(43000 + GetCurrentProcessId() % 20000);
  // Both demo programs read the one demo receiver's settings.
  const TmyString key = SettingsKeyFor("DEMO  ");
  RegDeleteTreeA(HKEY_CURRENT_USER, key.GetText());
  {
    TmyRegistry settings(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    if (!settings.OpenKey(key, 1, KEY_ALL_ACCESS)) {
      Fail("no settings key");
      return;
    }
    settings.WriteInteger("ServerPort", port);
    settings.WriteInteger("ClientPort", port);
    settings.WriteString("RemoteAddress", "127.0.0.1");
    settings.WriteInteger("ClientProfileIndex", 1);  // 48 kHz, 64 kbps, every view
    settings.WriteInteger("RMT_AutoReconnect", 0);
    TK418RMT_ServerSecret secret;
    if (!RMTMakeServerSecret("two programs", &secret) || !RMTStoreServerSecret(settings, secret) ||
        !RMTStoreClientPassword(settings, "two programs")) {
      Fail("cannot seal the passwords");
      return;
    }
  }
  TmyString documents;
  GetMyDocumentsPath(documents);
  const std::string logs = std::string(documents.GetText()) + "\\Quellant\\";
  DeleteFileA((logs + "HalvexServer.log").c_str());
  DeleteFileA((logs + "HalvexClient.log").c_str());

  TProgramFolder folder;
  TProgram server(folder.path, "HalvexServer.exe", "/demo /nosplash /netserver /ll");
  HWND serverMain = server.WaitWindow("VQ-Halvex", 30000);
  if (!serverMain) Fail("the server program shows no main window");
  bool ok = serverMain && WaitForLines(logs + "HalvexServer.log", {"Server listening"}, 30000);
  if (!ok) Fail("the server does not listen");
  TProgram client(folder.path, "HalvexClient.exe", "/nosplash /netclient /ll");
  HWND dialog = ok ? client.WaitWindow("Connection Set-up", 30000) : nullptr;
  HWND clientMain = ok ? client.WaitWindow("VQ-Halvex", 30000) : nullptr;
  if (ok && (!dialog || !clientMain)) ok = Fail("the client program shows no set-up dialog or main window");
  if (ok) PostMessageA(dialog, TK418RMT_ClientDialog::kAutoConnectMessage, 0, 0);
  // The title names the server once the client is its master.
  const DWORD start = GetTickCount();
  char title[256] = {};
  while (ok && GetTickCount() - start < 30000) {
    GetWindowTextA(clientMain, title, sizeof title);
    if (std::string(title).find("remotely connected to") != std::string::npos) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  if (ok && std::string(title).find("#DEMO") == std::string::npos) ok = Fail("no server's serial number in the title");
  if (ok && std::string(title).find("remotely connected to") == std::string::npos)
    ok = Fail("the client's title does not name the server");
  if (ok && !WaitForLines(logs + "HalvexClient.log", {"Client connected", "Client Init Active",
                                                      "Initializing vorbis decoder for 48 kHz, 64 kbps"},
                          30000))
    ok = Fail("the client's log lacks the link or its audio");
  if (ok && !WaitForLines(logs + "HalvexServer.log",
                          {"Server OnAccept", "Initializing vorbis encoder for 48 kHz, 64 kbps"}, 30000))
    ok = Fail("the server's log lacks the client or its audio");
  if (ok) {
    // The server's lines reach the client's three views.
    SetWindowPos(clientMain, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    std::unique_ptr<TmyBitmap32> picture;
    bool traced = false;
    const DWORD drawn = GetTickCount();
    while (!traced && GetTickCount() - drawn < 30000) {
      RedrawWindow(clientMain, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT);
      picture = Capture(clientMain);
      traced = EveryViewTraced(picture.get());
    }
    if (!traced) Fail("the client's views do not all draw the server's lines");
    screens::Save(picture.get(), "netclient-main");
  }
  if (!client.Close(clientMain)) Fail("the client program did not end");
  if (!server.Close(serverMain)) Fail("the server program did not end");
  RegDeleteTreeA(HKEY_CURRENT_USER, key.GetText());
  DeleteFileA((logs + "HalvexServer.log").c_str());
  DeleteFileA((logs + "HalvexClient.log").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  Run();
  return screens::End();
}
