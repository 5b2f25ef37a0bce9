// HALVEX_GUI_TEST: two real main windows on the scripted receivers, one serving, one a client, on loopback.
// End to end on real loopback sockets: a demo main window serves through
// its server's start operation, a second main window's client link
// connects through its connect operation, answers the challenge and becomes
// the master; the server's serial number, its channel's FFT lines and its
// channel's audio, Vorbis-coded and decoded, reach the client's channel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../../channels/tests/channelfixture.h"
#include "demodUnit.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "panelUnit.h"
#include "rmtclient.h"
#include "rmtserver.h"
#include "windowfixture.h"

namespace {

std::mutex gTraceLock;
std::vector<std::string> gTrace;
void CaptureTrace(void*, const char* text, unsigned length) {
  std::lock_guard<std::mutex> hold(gTraceLock);
  gTrace.emplace_back(text, length);
}
bool Traced(const char* text) {
  std::lock_guard<std::mutex> hold(gTraceLock);
  for (const std::string& line : gTrace)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Counts the lines a spectrum buffer delivers.
class TLineCounter : public TmyBufferCallback {
public:
  void OnSpectrumReady(TmySpectrumBuffer*, float*, uint32_t) override { ++lines; }
  int lines = 0;
};

class EndToEndTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    // Both receivers with three channels, so both ends agree on the
    // receiver-wide channel byte.
    Prepare("hxe2e", true, 3);
    LoadTextTable();
    SetAudioSinkFactory(&TFakeSink::Make);
    SetDebugOutputSink(&CaptureTrace, nullptr);
    ASSERT_TRUE(DoubleCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&demo)));
    ASSERT_TRUE(demo->Open(nullptr));  // the simulated receiver
    server = new TK418window(demo);
    client = new TK418window(device);
    client->OnPluginNotify.Bind(&EndToEndTest::Heard, this);
  }
  void TearDown() override {
    delete client;
    delete server;
    Pump(0, [] { return false; });
    if (demo) demo->Release();
    SetDebugOutputSink(nullptr, nullptr);
    SetAudioSinkFactory(nullptr);
    TK418WindowFixture::TearDown();
  }
  void Heard(uint32_t code, int32_t a, int32_t b, void* p) {
    if (code == 0x0E07 && a == 8 && p && b > 20) heard += (b - 20) / 4;
  }
  // Dispatches the thread's messages until done() or the limit passes; it
  // waits for messages, never sleeps.
  template <class F> bool Pump(DWORD limitMs, F done) {
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (done()) return true;
      const DWORD waited = GetTickCount() - start;
      if (waited >= limitMs) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, limitMs - waited < 50 ? limitMs - waited : 50, QS_ALLINPUT);
    }
  }

  IHalvexDevice* demo = nullptr;
  TK418window* server = nullptr;
  TK418window* client = nullptr;
  int heard = 0;
};

TEST_F(EndToEndTest, ClientOfADemoServerGetsItsSerialLinesAndAudio) {
  const uint16_t port = uint16_t(41000 + GetCurrentProcessId() % 20000);
  TK418RMT_Server* s = server->GetNetServer();
  s->ApplySettings(48000, 64, -1);
  ASSERT_TRUE(s->Listen(port));

  TK418windowData* data = client->GetData();
  data->ClientProfileIndex = 1;  // 48 kHz, 64 kbps, every spectrum
  client->GetPanel()->ShowAudioButton->PerformClick();
  TK418RMT_Client* link = client->GetNetClient();
  // Traced as a run with "/ll" traces every object.
  link->traceFlags = 1;
  s->traceFlags = 1;
  ASSERT_TRUE(link->Connect("127.0.0.1", port, data));
  ASSERT_TRUE(Pump(10000, [&] { return link->IsConnected(); }));
  EXPECT_EQ(data->ClientIsMaster, 1);
  char serial[9] = {};
  memcpy(serial, server->GetData()->DeviceInfo.SerialNumber, 8);
  EXPECT_EQ(std::string(data->DeviceInfo.SerialNumber, 8), std::string(serial, 8));
  EXPECT_TRUE(Traced("Client connected"));
  EXPECT_TRUE(Traced("Client Init Active"));

  // The server's channel 0 produces audio as the device's tap 1 gives it;
  // its output FFT lines travel as the second audio spectrum.
  TLineCounter lines;
  TmySpectrumBuffer* output = client->GetPanel()->GetDemod(0)->GetSpectrumBuffer(2);
  output->SetCallback(&lines);
  std::vector<float> tone(960);
  uint64_t phase = 0;
  ASSERT_TRUE(Pump(15000, [&] {
    for (float& x : tone) x = float(0.5 * sin(2 * M_PI * 1000.0 * double(phase++) / 48000.0));
    server->Halvex_AudioStreamCallback(demo, 0, 1, tone.data(), 960);
    return heard > 48000 && lines.lines > 2;
  }));
  EXPECT_EQ(link->GetAudioSampleRate(), 48000u);
  // The server joined the known servers.
  ASSERT_GT(data->ProfileHosts.GetCount(), 0);
  EXPECT_STREQ(data->ProfileHosts.GetString(unsigned(data->ProfileHosts.GetCount() - 1))->GetText(), "127.0.0.1");
  EXPECT_EQ(link->GetAudioBitRate(), 64u * 1024);
  output->SetCallback(client->GetPanel()->GetDemod(0));
  link->Disconnect(0);
  s->Disconnect(0);
}

}  // namespace
