// Sibling receiver program stand-in: one top-level window of the class and
// caption given, which logs every WM_COPYDATA record it receives byte for
// byte and signals the test through two named events.
//   SiblingWindow.exe <class> <caption> <log file> <event prefix>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string gLogPath;
HANDLE gRecordEvent = nullptr;

void LogRecord(const COPYDATASTRUCT* copy) {
  static const char kHex[] = "0123456789abcdef";
  std::string line = "copy " + std::to_string(copy->dwData) + " " + std::to_string(copy->cbData) + " ";
  const auto* bytes = static_cast<const unsigned char*>(copy->lpData);
  for (DWORD i = 0; bytes && i < copy->cbData; ++i) {
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 15];
  }
  line += "\n";
  // Written and closed at once: the test reads the file while this runs.
  if (FILE* f = std::fopen(gLogPath.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

LRESULT CALLBACK SiblingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA:
      LogRecord(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      SetEvent(gRecordEvent);
      return 1;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: SiblingWindow.exe <class> <caption> <log file> <event prefix>\n");
    return 1;
  }
  gLogPath = argv[3];
  const std::string prefix = argv[4];
  gRecordEvent = CreateEventA(nullptr, FALSE, FALSE, (prefix + "-record").c_str());
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (prefix + "-ready").c_str());
  WNDCLASSA wc = {};
  wc.lpfnWndProc = SiblingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = argv[1];
  if (!RegisterClassA(&wc)) return 2;
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, argv[1], argv[2], WS_POPUP, 0, 0, 40, 20, nullptr, nullptr,
                                wc.hInstance, nullptr);
  if (!window) return 3;
  SetEvent(ready);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  CloseHandle(ready);
  CloseHandle(gRecordEvent);
  return 0;
}
