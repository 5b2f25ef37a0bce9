// Screenshot program of the network windows: the server window active with
// two clients on its "Clients" page, and the connection log with a
// connection's lines; saved as server-window.bmp and connection-log.bmp in
// the folder given as the first argument.
#include <windows.h>

#include "../tests/rmtmemsocket.h"
#include "clientlogwindow.h"
#include "k418windowdata.h"
#include "myapplication.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mytabcontrol.h"
#include "rmtauth.h"
#include "rmtserver.h"
#include "rmtserverwindow.h"
#include "screenshots.h"
#include "texttable.h"

namespace {

void ShootServerWindow(TK418windowData* data) {
  TK418RMT_Server server;
  server.Init(data);
  data->Server = &server;
  // A password, so that peers of other machines are taken.
  TK418RMT_ServerSecret secret;
  RMTMakeServerSecret("picture", &secret);
  server.SetSecret(secret);
  data->ServerPort = 47311;
  auto* window = new TK418RMTwindow(data, false);
  window->Activate();
  server.SetSecret(secret);  // listening read the (empty) settings
  TMemSocket* peers[2] = {new TMemSocket(), new TMemSocket()};
  peers[0]->address = 0xC0A80117;  // 192.168.1.23
  peers[1]->address = 0x0A000007;  // 10.0.0.7
  for (TMemSocket* peer : peers) server.AcceptSocket(peer);
  window->GetClientList()->SetItemIndex(1);
  window->DoOnTimer(TK418RMTwindow::kTimer);
  window->GetTabs()->SetActiveTab(1, 0);
  window->SetVisible(true);
  screens::CaptureWindow(window->GetHandle(), "server-window");
  SendMessageA(window->GetHandle(), WM_CLOSE, 0, 0);
  data->Server = nullptr;
}

void ShootConnectionLog(TK418windowData* data) {
  data->ClientWindowRects[0] = 20;
  data->ClientWindowRects[1] = 20;
  data->ClientWindowRects[2] = 400;
  data->ClientWindowRects[3] = 200;
  for (const char* line : {"Connecting to 192.168.1.23:2000", "Connected", "Server: WIDE0032",
                           "Audio 48 kHz, 64 kbps", "Connection profile: LAN", "Disconnecting from the server",
                           "Connecting to 192.168.1.23:2000", "Connected"})
    data->AddNetworkLog(false, line);
  auto* log = new TClientLogWindow(data);
  screens::CaptureWindow(log->GetHandle(), "connection-log");
  delete log;
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  LoadTextTable();
  {
    TK418windowData data;
    data.DeviceInfo.ChannelCount = 3;
    data.MaxClientsCount = 100;
    data.RMT_AudioSRindex = 3;
    data.RMT_Audio_kbps = 1;
    data.RMT_AudioCompression = 1;
    for (const char* line : {"Creating server socket", "Server listening", "192.168.1.23 connected",
                             "10.0.0.7 connected"})
      data.AddNetworkLog(true, line);
    ShootServerWindow(&data);
    ShootConnectionLog(&data);
  }
  return screens::End();
}
