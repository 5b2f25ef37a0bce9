// Host program stand-in: built under the host's executable name, it starts
// Halvex.exe from its own folder with "/ztqhandle=" and its window's handle,
// writes every message the program sends or posts it to a log, and sends
// the program the host's messages on a script.
//   ZtqHub.exe <log file> <script file>
// Script lines (each waits at most 30 s; a step that times out ends the run
// with exit code 2 after a "timeout" line):
//   start <arguments>      start Halvex.exe with the handle and the arguments
//   wait title             until the program has sent its title (code 1024)
//   wait <message>         until a message of that number has come
//   wait <message> <w>     until one with that wparam has come
//   wait copy <code>       until a WM_COPYDATA record with that code has come
//   send <message> <w> <l> post the message to the program's main window
//   tune <code> <file>     send the file's bytes to the program's main window
//                          as WM_COPYDATA with that code (a tune request is 4
//                          or 7); logs "tune <the program's answer>"
//   destroy                destroy the host window (the host goes away)
//   wait exit              until the program has ended; logs "exit <code>"
// Log lines: "<message> <wparam> <lparam>" for a message, "copy <code>
// <text>" for a WM_COPYDATA record.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> gLog;
std::vector<std::pair<UINT, WPARAM>> gSeen;
std::vector<ULONG_PTR> gCopies;
bool gTitle = false;
HWND gProgramWindow = nullptr;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::string text(static_cast<const char*>(copy->lpData), copy->cbData);
    gLog.push_back("copy " + std::to_string(copy->dwData) + " " + text);
    gCopies.push_back(copy->dwData);
    if (copy->dwData == 1024) {
      gTitle = true;
      gProgramWindow = reinterpret_cast<HWND>(wParam);
    }
    return 1;
  }
  if (message >= WM_USER && message < 0xC000) {
    gSeen.emplace_back(message, wParam);
    gLog.push_back(std::to_string(message) + " " + std::to_string(static_cast<unsigned long>(wParam)) + " " +
                   std::to_string(static_cast<long>(lParam)));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// any: whatever the wparam.
bool Seen(UINT message, bool any, WPARAM wParam) {
  for (const auto& [m, w] : gSeen)
    if (m == message && (any || w == wParam)) return true;
  return false;
}

// Runs the window's messages until the condition holds, the process ends
// (when given) or 30 s pass.
template <class Condition>
bool Pump(HANDLE process, Condition done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > 30000) return false;
    const DWORD count = process ? 1 : 0;
    MsgWaitForMultipleObjects(count, &process, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  return true;
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path);
  return p.substr(0, p.find_last_of('\\'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ZtqHub.exe <log file> <script file>\n");
    return 1;
  }
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZtqHostStandIn";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, wc.lpszClassName, "host stand-in", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              wc.hInstance, nullptr);
  std::ifstream script(argv[2]);
  PROCESS_INFORMATION pi = {};
  int result = 0;
  std::string line;
  while (result == 0 && std::getline(script, line)) {
    std::istringstream words(line);
    std::string verb, what;
    words >> verb;
    if (verb == "start") {
      std::string arguments;
      std::getline(words, arguments);
      char handle[16];
      std::snprintf(handle, sizeof handle, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(host)));
      std::string command = "\"" + ProgramFolder() + "\\Halvex.exe\" /ztqhandle=" + handle + arguments;
      STARTUPINFOA si = {};
      si.cb = sizeof si;
      if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, ProgramFolder().c_str(), &si,
                          &pi)) {
        gLog.push_back("start failed " + std::to_string(GetLastError()));
        result = 3;
      }
    } else if (verb == "wait") {
      words >> what;
      bool ok;
      if (what == "title") {
        ok = Pump(pi.hProcess, [] { return gTitle; });
      } else if (what == "exit") {
        ok = Pump(nullptr, [&] { return !pi.hProcess || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; });
        DWORD code = 0;
        if (ok && pi.hProcess) GetExitCodeProcess(pi.hProcess, &code);
        if (ok) gLog.push_back("exit " + std::to_string(code));
      } else if (what == "copy") {
        unsigned long code = 0;
        words >> code;
        ok = Pump(pi.hProcess, [&] {
          for (ULONG_PTR c : gCopies)
            if (c == code) return true;
          return false;
        });
      } else {
        const UINT message = static_cast<UINT>(std::strtoul(what.c_str(), nullptr, 10));
        std::string w;
        const bool any = !(words >> w);
        const WPARAM wParam = any ? 0 : static_cast<WPARAM>(std::strtoul(w.c_str(), nullptr, 10));
        ok = Pump(pi.hProcess, [&] { return Seen(message, any, wParam); });
      }
      if (!ok) {
        gLog.push_back("timeout " + line);
        result = 2;
      }
    } else if (verb == "send") {
      unsigned long message = 0, w = 0;
      long l = 0;
      words >> message >> w >> l;
      PostMessageA(gProgramWindow, static_cast<UINT>(message), w, l);
    } else if (verb == "tune") {
      unsigned long code = 0;
      std::string file;
      words >> code >> std::ws;
      std::getline(words, file);
      std::ifstream in(file, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      COPYDATASTRUCT copy = {code, static_cast<DWORD>(bytes.size()), &bytes[0]};
      DWORD_PTR answer = 0;
      // The program's own sends to this window are answered meanwhile.
      if (SendMessageTimeoutA(gProgramWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(host),
                              reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 30000, &answer)) {
        gLog.push_back("tune " + std::to_string(static_cast<unsigned long>(answer)));
      } else {
        gLog.push_back("timeout " + line);
        result = 2;
      }
    } else if (verb == "destroy") {
      DestroyWindow(host);
      host = nullptr;
    }
  }
  // What the program posted just before it ended.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  if (pi.hProcess) {
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  std::ofstream log(argv[1]);
  for (const std::string& entry : gLog) log << entry << "\n";
  return result;
}
