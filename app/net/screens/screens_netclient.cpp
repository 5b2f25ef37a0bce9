// Screenshot program of the network client: over the program on its
// simulated receiver, a second main window on a second simulated receiver
// connects through its set-up dialog (user profile, the Connect button) to
// the first one's server on loopback; the dialog while connected
// (connection-setup.bmp, its grid's lines read back at x = 80, 130 and 230).
#include <windows.h>

#include <cstdio>
#include <string>

#include "demostartup.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "mypanel.h"
#include "rmtclient.h"
#include "rmtclientdialog.h"
#include "rmtserver.h"
#include "screenshots.h"
#include "startup.h"

namespace {

using screens::Pump;

// Runs the thread's messages until done() holds or limitMs pass; false on
// the time-out. It waits for messages, and paces itself at 50 ms.
template <class F> bool PumpUntil(DWORD limitMs, F done) {
  const DWORD start = GetTickCount();
  for (;;) {
    Pump();
    if (done()) return true;
    const DWORD waited = GetTickCount() - start;
    if (waited >= limitMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

// The grid's lines in the dialog's picture: at x = 80, 130 and 230 of the
// grid the header row shows the line's colour, two pixels left of it the
// face.
bool GridLinesShown(TK418RMT_ClientDialog* dialog, TmyBitmap32& picture, const RECT& window) {
  Tmy_Panel* grid = dialog->GetGrid();
  POINT origin;
  grid->GetScreenPosition(&origin, false);
  const int y = origin.y - window.top + 4;
  bool ok = true;
  for (int x : {80, 130, 230}) {
    const int px = origin.x - window.left + x;
    const COLORREF line = GetPixel(picture.GetDC(), px, y) & 0xFFFFFF;
    const COLORREF face = GetPixel(picture.GetDC(), px - 2, y) & 0xFFFFFF;
    if (line == face) {
      std::fprintf(stderr, "screens: no grid line at x = %d (%06lx)\n", x, static_cast<unsigned long>(line));
      ok = false;
    }
  }
  return ok;
}

void ShootDialog(TK418RMT_ClientDialog* dialog) {
  HWND handle = dialog->GetHandle();
  SetWindowPos(handle, HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  screens::RedrawNow(handle);
  GdiFlush();
  RECT r;
  GetWindowRect(handle, &r);
  TmyBitmap32 picture(r.right - r.left, r.bottom - r.top);
  HDC source = GetWindowDC(handle);
  BitBlt(picture.GetDC(), 0, 0, r.right - r.left, r.bottom - r.top, source, 0, 0, SRCCOPY);
  ReleaseDC(handle, source);
  if (!GridLinesShown(dialog, picture, r)) ++screens::Failures();
  screens::Save(&picture, "connection-setup");
  SetWindowPos(handle, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}

void ShootClient(TK418window* server) {
  const uint16_t port = uint16_t(42000 + GetCurrentProcessId() % 20000);
  TK418RMT_Server* s = server->GetNetServer();
  s->ApplySettings(48000, 64, -1);
  if (!s->Listen(port)) {
    std::fprintf(stderr, "screens: the server does not listen on %u\n", unsigned(port));
    ++screens::Failures();
    return;
  }
  IHalvexDevice* device = nullptr;
  if (!gHalvexCreateInstance || !gHalvexCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&device)) ||
      !device->Open(nullptr)) {
    std::fprintf(stderr, "screens: no second simulated receiver\n");
    ++screens::Failures();
    if (device) device->Release();
    return;
  }
  auto* client = new TK418window(device);
  TK418windowData* data = client->GetData();
  data->ClientProfileIndex = 3;  // User 1
  data->RemoteAddress = "127.0.0.1";
  data->ClientPort = port;
  data->RMT_AutoReconnect = 0;
  client->SetVisible(true);
  client->RunMenuCommand(kMenuConnect);
  TK418RMT_ClientDialog* dialog = client->GetConnectDialog();
  TK418RMT_Client* link = client->GetNetClient();
  dialog->GetConnectButton()->PerformClick();
  // Connected, and the server's lines have come for a while.
  const bool connected = PumpUntil(15000, [&] { return link->IsConnected(); });
  const bool lines =
      connected && PumpUntil(15000, [&] { return link->GetStatistics()->bytesReceived > 100000; });
  if (!connected || !lines) {
    std::fprintf(stderr, "screens: the client did not connect (%d) or got no lines (%d, %u bytes)\n", int(connected),
                 int(lines), unsigned(link->GetStatistics()->bytesReceived));
    ++screens::Failures();
  }
  ShootDialog(dialog);
  delete client;
  s->Disconnect(0);
  Pump();
  device->Release();
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  RunDemoProgram<TK418window>("Software\\Quellant\\HalvexNetScreens", [](TK418window* window) {
    window->SetVisible(true);
    Pump();
    ShootClient(window);
  });
  return screens::End();
}
