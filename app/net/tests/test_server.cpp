// HALVEX_GUI_TEST: the server runs in the test process beside a real main
// window on the scripted receiver; its peers are in-memory sockets that
// speak the protocol.
// The server: roles and the master's hand-over, refusals without a wait,
// the FFT line bytes and their packing, results, raw and Vorbis audio with
// encoders rebuilt on a change, auto-disconnect on the driven tick, the
// scanner's silence, stopping, and the setting packets from the master
// through the server to a listener.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RMTunit.h"
#include "apidouble.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "myregistry.h"
#include "panelUnit.h"
#include "rmtauth.h"
#include "rmtmemsocket.h"
#include "rmtserver.h"
#include "scannerwindow.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t gTicks = 1000;
DWORD Ticks() { return gTicks; }

// A peer of the server: its socket (owned by the server's link) and what
// became of it.
struct TPeer {
  TMemSocketRecord record;
  TMemSocket* socket = nullptr;
  bool Alive() const { return !record.destroyed; }
  // The packets the server sent so far, taken from the output.
  // (what a socket that went had not handed on yet, once).
  std::vector<Bytes> Take() {
    std::vector<Bytes> out;
    std::vector<uint8_t>& bytes = Alive() ? socket->output : record.output;
    size_t at = 0;
    while (at + 12 <= bytes.size()) {
      uint32_t length;
      memcpy(&length, bytes.data() + at + 4, 4);
      if (length < 12 || at + length > bytes.size()) break;
      out.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + length));
      at += length;
    }
    bytes.clear();
    return out;
  }
  static int Count(const std::vector<Bytes>& packets, int type) {
    int n = 0;
    for (const Bytes& p : packets) n += p[0] == type;
    return n;
  }
  static const Bytes* Find(const std::vector<Bytes>& packets, int type) {
    for (const Bytes& p : packets)
      if (p[0] == type) return &p;
    return nullptr;
  }
};

class ServerTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxrmtsrv", true);
    TK418ClockSeam seam;
    seam.tickCount = Ticks;
    SetMainClockSeam(&seam);
    gTicks = 1000;
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    data->MaxClientsCount = 10;
    data->NetworkLogDetails = 1;
    server = new TK418RMT_Server();
    server->Init(data);
    server->ApplySettings(48000, 0, -1);
  }
  void TearDown() override {
    delete server;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // The window's own server may still hold links whose sockets write
    // into the peers' records as they go: the peers go last.
    delete window;
    for (TPeer* p : peers) delete p;
    SetMainClockSeam(nullptr);
    TK418WindowFixture::TearDown();
  }
  TPeer* Connect(uint32_t address = 0x7F000001) {
    auto* peer = new TPeer();
    peer->socket = new TMemSocket(&peer->record);
    peer->socket->address = address;
    peers.push_back(peer);
    server->AcceptSocket(peer->socket);
    return peer;
  }
  Bytes State() {
    Bytes b(size_t(RMTStateSize(data->RXCount)));
    TK418RMT_Connection probe(nullptr, data, 3);
    probe.FillReceiverState(reinterpret_cast<TK418RMT_ReceiverState*>(b.data()));
    return b;
  }
  Bytes Hello() {
    Bytes state = State();
    Bytes b(152 + state.size(), 0);
    auto* h = reinterpret_cast<TK418RMT_ClientHello*>(b.data());
    h->header = {RMT_PKT_CLIENT_HELLO, 0, 0, uint8_t(N()), uint32_t(b.size()), 0};
    h->sampleRateIndex = 3;
    h->compressionIndex = -1;
    for (int i = 0; i < 4; ++i) h->wanted[i] = 1;
    memcpy(b.data() + 152, state.data(), state.size());
    return b;
  }
  // Connects and completes the hello; the answer is taken.
  TPeer* Join(uint32_t address = 0x7F000001) {
    TPeer* p = Connect(address);
    p->socket->Feed(Hello());
    p->Take();
    return p;
  }
  unsigned N() const { return data->DeviceInfo.ChannelCount; }
  std::string LastLine() {
    if (data->ServerLog.GetCount() == 0) return "";
    std::string line = data->ServerLog.GetString(unsigned(data->ServerLog.GetCount() - 1))->GetText();
    return line.substr(line.find(' ') + 1);
  }
  bool Logged(const std::string& text) {
    for (int i = 0; i < data->ServerLog.GetCount(); ++i)
      if (std::string(data->ServerLog.GetString(unsigned(i))->GetText()).find(text) != std::string::npos) return true;
    return false;
  }
  static Bytes Packet(int type, int channel, uint32_t length) {
    Bytes b(length, 0);
    TK418RMT_Header h{uint8_t(type), 0, 0, uint8_t(channel), length, 0};
    memcpy(b.data(), &h, sizeof h);
    return b;
  }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
  TK418RMT_Server* server = nullptr;
  std::vector<TPeer*> peers;
};

TEST_F(ServerTest, FirstIsMasterLaterListenersAndTheNextTakesOverWhenTheMasterLeaves) {
  TPeer* a = Connect(0x7F000001);
  TPeer* b = Connect(0x7F000002);
  ASSERT_EQ(server->GetClientCount(), 2);
  EXPECT_EQ(server->GetClient(0)->GetRole(), 1);
  EXPECT_EQ(server->GetClient(1)->GetRole(), 3);
  EXPECT_EQ(LastLine(), "127.0.0.2 connected");
  a->socket->Feed(Hello());
  b->socket->Feed(Hello());
  EXPECT_EQ(TPeer::Count(a->Take(), RMT_PKT_INIT_MASTER), 1);
  EXPECT_EQ(TPeer::Count(b->Take(), RMT_PKT_INIT_LISTENER), 1);
  panel->GetDemod(0)->GetSettings()->RemoteListener = 1;
  a->socket->RaiseClose(0);
  EXPECT_TRUE(a->record.destroyed);
  ASSERT_EQ(server->GetClientCount(), 1);
  EXPECT_EQ(server->GetClient(0)->GetRole(), 1);
  EXPECT_EQ(TPeer::Count(b->Take(), RMT_PKT_INIT_MASTER), 1);
  EXPECT_EQ(LastLine(), "127.0.0.2 has became a master");
  EXPECT_EQ(panel->GetDemod(0)->GetSettings()->RemoteListener, 0);
  // A waiting link first in the list is the master only once its hello is
  // accepted: no INIT_MASTER before.
  TPeer* c = Connect(0x7F000003);
  b->socket->RaiseClose(0);
  ASSERT_EQ(server->GetClientCount(), 1);
  EXPECT_EQ(server->GetClient(0)->GetRole(), 1);
  EXPECT_EQ(TPeer::Count(c->Take(), RMT_PKT_INIT_MASTER), 0);
  c->socket->Feed(Hello());
  EXPECT_EQ(TPeer::Count(c->Take(), RMT_PKT_INIT_MASTER), 1);
}

TEST_F(ServerTest, FullServerAndTooManyWaitingRefuseWithOneNoticeAndNoWait) {
  data->MaxClientsCount = 2;
  TPeer* a = Join();
  TPeer* b = Join();
  TPeer* c = Connect();
  EXPECT_EQ(server->GetClientCount(), 2);
  std::vector<Bytes> got = c->Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][0], RMT_PKT_NOTICE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[0].data()) + 12), "Max clients count exceeded");
  EXPECT_EQ(got[0].size(), 13u + 26u);
  EXPECT_TRUE(c->socket->shutDown);
  EXPECT_EQ(LastLine(), "Client from 127.0.0.1 exceeds max number of clients");
  EXPECT_TRUE(a->Alive() && b->Alive());
  // The refused socket closes when its peer does, or at the next tick.
  TPeer* d = Connect();
  c->socket->RaiseClose(0);
  EXPECT_TRUE(c->record.destroyed);
  EXPECT_FALSE(d->record.destroyed);
  server->CheckTimeouts();
  EXPECT_TRUE(d->record.destroyed);
  EXPECT_EQ(server->GetRefusedCount(), 0);
  // At most four links of one address wait for their hello.
  data->MaxClientsCount = 20;
  std::vector<TPeer*> waiting;
  for (int i = 0; i < 5; ++i) waiting.push_back(Connect(0x7F000009));
  EXPECT_EQ(server->GetClientCount(), 6);
  EXPECT_TRUE(waiting[4]->socket->shutDown);
  TPeer* other = Connect(0x7F00000A);
  EXPECT_FALSE(other->socket->shutDown);
}

TEST_F(ServerTest, LineBytesAndPacking) {
  TPeer* p = Join();
  struct Case {
    float value;
    uint8_t byte;
  };
  const Case cases[] = {{-150.4f, 0}, {-0.5f, 150}, {-200.0f, 0}, {-149.6f, 0}, {0.0f, 150},
                        {105.0f, 255}, {106.0f, 0}, {NAN, 0}};
  std::vector<float> values;
  for (const Case& c : cases) values.push_back(c.value);
  // The wide-band line (channel N, kind 1) with noise-like values that do
  // not deflate smaller: sent raw.
  for (int i = 0; i < 200; ++i) values.push_back(float((i * 7919) % 251) - 150.0f);
  server->SendSpectrum(int(N()), 1, values.data(), unsigned(values.size()));
  std::vector<Bytes> got = p->Take();
  ASSERT_EQ(got.size(), 1u);
  auto* line = reinterpret_cast<const TK418RMT_SpectrumLine*>(got[0].data());
  EXPECT_EQ(line->header.channel, N());
  EXPECT_EQ(line->kind, 1);
  EXPECT_EQ(line->unpackedLength, 0u);
  EXPECT_EQ(line->dataLength, values.size());
  EXPECT_EQ(got[0].size(), values.size() + 26);
  EXPECT_EQ(line->lineCount, 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got[0][26 + i], cases[i].byte) << cases[i].value;
  // A flat line deflates: one whole zlib stream of its own at +26.
  std::vector<float> flat(32768, -80.0f);
  server->SendSpectrum(int(N()), 1, flat.data(), unsigned(flat.size()));
  got = p->Take();
  ASSERT_EQ(got.size(), 1u);
  line = reinterpret_cast<const TK418RMT_SpectrumLine*>(got[0].data());
  EXPECT_EQ(line->unpackedLength, 32768u);
  EXPECT_EQ(got[0].size(), line->dataLength + 27u);
  std::vector<uint8_t> unpacked(32768);
  uLongf size = uLongf(unpacked.size());
  ASSERT_EQ(uncompress(unpacked.data(), &size, got[0].data() + 26, line->dataLength), Z_OK);
  EXPECT_EQ(size, 32768u);
  EXPECT_EQ(unpacked[100], 70);
}

TEST_F(ServerTest, ResultsAreAlwaysPackedAndEveryFourthGoes) {
  TPeer* p = Join();
  int sent = 0;
  for (int i = 0; i < 6; ++i) {
    server->SendDemodResults(0, false);
    for (const Bytes& b : p->Take()) {
      ASSERT_EQ(b[0], RMT_PKT_DEMOD_RESULTS);
      auto* r = reinterpret_cast<const TK418RMT_Results*>(b.data());
      EXPECT_EQ(r->rawLength, 100u);
      EXPECT_EQ(b.size(), r->packedLength + 21u);
      ++sent;
    }
  }
  EXPECT_EQ(sent, 2);  // the second and the sixth
  server->SendDemodResults(0, true);
  EXPECT_EQ(TPeer::Count(p->Take(), RMT_PKT_DEMOD_RESULTS), 1);
}

TEST_F(ServerTest, AudioRawThenVorbisAndEncodersRebuiltOnAChange) {
  TPeer* p = Join();
  std::vector<float> tone(960);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0));
  server->ApplySettings(16000, 0, -1);
  server->SendAudioBuffer(0, tone.data(), unsigned(tone.size()));
  std::vector<Bytes> got = p->Take();
  ASSERT_EQ(got.size(), 1u);
  auto* raw = reinterpret_cast<const TK418RMT_AudioRaw*>(got[0].data());
  EXPECT_EQ(raw->sampleRate, 16000u);
  EXPECT_EQ(raw->bitRate, 0u);
  EXPECT_NEAR(double(raw->count), 320.0, 2.0);
  EXPECT_EQ(got[0].size(), 24 + 4 * size_t(raw->count));
  // Compressed: the encoder starts on the next block and its packets carry
  // the bit rate.
  server->ApplySettings(16000, 32, -1);
  EXPECT_EQ(LastLine(), "Audio bitrate 32 kbps");
  int vorbis = 0;
  for (int i = 0; i < 20; ++i) {
    server->SendAudioBuffer(0, tone.data(), unsigned(tone.size()));
    for (const Bytes& b : p->Take()) {
      auto* v = reinterpret_cast<const TK418RMT_AudioVorbis*>(b.data());
      ASSERT_EQ(v->bitRate, 32u * 1024);
      EXPECT_EQ(b.size(), v->bytes + 55u);
      ++vorbis;
    }
  }
  EXPECT_GT(vorbis, 0);
  TK418RMT_EncoderSlot* slot = server->GetEncoderSlot(0);
  ASSERT_TRUE(slot->ready);
  EXPECT_EQ(slot->info.rate, 16000);
  server->ApplySettings(32000, 32, -1);
  server->SendAudioBuffer(0, tone.data(), unsigned(tone.size()));
  EXPECT_EQ(slot->info.rate, 32000);
  server->ApplySettings(32000, 64, -1);
  server->SendAudioBuffer(0, tone.data(), unsigned(tone.size()));
  EXPECT_EQ(slot->info.bitrate_nominal, 64 * 1024);
  // An encoder that cannot be set up turns compression off for the server.
  server->ApplySettings(32000, 4000, -1);
  server->SendAudioBuffer(0, tone.data(), unsigned(tone.size()));
  EXPECT_EQ(server->GetBitrate(), 0u);
  p->Take();
  server->SendAudioBuffer(0, tone.data(), unsigned(tone.size()));
  got = p->Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(reinterpret_cast<const TK418RMT_AudioRaw*>(got[0].data())->bitRate, 0u);
  // Stopping drops every link and clears every encoder.
  server->ApplySettings(32000, 64, -1);
  server->SendAudioBuffer(0, tone.data(), unsigned(tone.size()));
  ASSERT_TRUE(slot->ready);
  server->Disconnect(0);
  EXPECT_FALSE(slot->ready);
  EXPECT_EQ(server->GetClientCount(), 0);
  EXPECT_TRUE(p->record.destroyed);
}

TEST_F(ServerTest, AutoDisconnectOnTheDrivenTick) {
  struct Case {
    int minutes;
    uint32_t idle;
    bool dropped;
  };
  const Case cases[] = {{-1, 4000000000u, false}, {5, 300000, false}, {5, 300001, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    gTicks = 10000000;
    server->ApplySettings(48000, 0, c.minutes);
    TPeer* p = Join();
    gTicks += c.idle;
    server->CheckTimeouts();
    EXPECT_EQ(p->record.destroyed, c.dropped);
    server->Disconnect(0);
  }
  EXPECT_TRUE(Logged("Auto-disconnect disabled"));
  EXPECT_TRUE(Logged("Auto-disconnect in 5 minutes"));
}

TEST_F(ServerTest, WhileTheScannerRunsOnlySettingsReachTheClients) {
  TPeer* p = Join();
  data->ScannerState = 2;
  std::vector<float> line(512, -90.0f), audio(960, 0.1f);
  server->SendSpectrum(int(N()), 0, line.data(), 512);
  server->SendDemodResults(0, true);
  server->SendAudioBuffer(0, audio.data(), 960);
  server->SendDemodMode(0, 3);
  std::vector<Bytes> got = p->Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][0], RMT_PKT_DEMOD_MODE);
}

// The master set the scanner running and its link then goes without a
// close of its own: by a protocol error, at the inactivity time-out, or
// dropped from the window's list. The scanner state is reset each time, so
// the link that stays (the next master) gets its spectra again.
TEST_F(ServerTest, TheScannerStateIsResetWhenTheServerDropsTheMaster) {
  struct Case {
    const char* what;
    std::function<void(TK418RMT_Server*, TPeer*)> drop;
  };
  const Case cases[] = {
      {"a packet of an unknown type",
       [](TK418RMT_Server*, TPeer* p) { p->socket->Feed(Packet(kRMTPacketTypeCount + 5, 0, 12)); }},
      {"the inactivity time-out",
       [](TK418RMT_Server* s, TPeer*) {
         gTicks += 100001;
         s->CheckTimeouts();
       }},
      {"a link's own disconnect", [](TK418RMT_Server* s, TPeer*) { s->GetClient(0)->Disconnect(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gTicks = 10000000;
    server->ApplySettings(48000, 0, 5);
    TPeer* master = Join();
    gTicks += 200000;
    TPeer* next = Join(0x7F000002);
    data->ScannerState = 2;
    c.drop(server, master);
    EXPECT_FALSE(master->Alive());
    ASSERT_EQ(server->GetClientCount(), 1);
    EXPECT_EQ(data->ScannerState, 0);
    next->Take();
    std::vector<float> line(512, -90.0f);
    server->SendSpectrum(int(N()), 1, line.data(), 512);
    EXPECT_EQ(TPeer::Count(next->Take(), RMT_PKT_SPECTRUM), 1);
    server->Disconnect(0);
  }
}

// Every setting type once from the master through the server to a
// listener: applied on the server, broadcast to the listener; a listener's
// own change is refused and answered with the server's value.
TEST_F(ServerTest, SettingsFromTheMasterReachTheListenerAndAListenersAreAnswered) {
  TPeer* master = Join(0x7F000001);
  TPeer* listener = Join(0x7F000002);
  ASSERT_EQ(server->GetClient(1)->GetRole(), 3);
  TK418virtDemod* demod = panel->GetDemod(0);
  // The server's setters broadcast a change; here the test does, as the
  // wiring of the setters into the server is checked end to end elsewhere.
  struct Case {
    int type;
    uint32_t length;
    uint32_t compared;  // payload bytes from +12 the device keeps as sent
    void (*fill)(Bytes&);
    bool (*applied)(TK418windowData*, TK418virtDemod*);
    void (*broadcast)(TK418RMT_Server*);
  };
  const Case cases[] = {
      {RMT_PKT_DEMOD_MODE, 20, 20, [](Bytes& b) { b[12] = 3; b[16] = 5; },
       [](TK418windowData*, TK418virtDemod* d) { return d->GetSettings()->ModeIndex == 3; },
       [](TK418RMT_Server* s) { s->SendDemodMode(0, 3); }},
      {RMT_PKT_AGC, 80, 20,
       [](Bytes& b) {
         auto* a = reinterpret_cast<TK418RMT_AGC*>(b.data());
         a->IsAGC = 1;
         a->SAGCindex = 2;
         a->RefLevel = -40;
         a->MaxGain = 50;
         a->ManGain = 20;
       },
       [](TK418windowData*, TK418virtDemod* d) { return d->GetSettings()->ManGain == 20 && d->GetSettings()->SAGCindex == 2; },
       [](TK418RMT_Server* s) { s->SendAGC(0); }},
      {RMT_PKT_DEMOD_COMMON, 24, 24,
       [](Bytes& b) {
         auto* c = reinterpret_cast<TK418RMT_DemodCommon*>(b.data());
         c->DemodTaps = 2048;
         c->AMSrangeTune = 111;
         c->AMSrangeLock = 22;
       },
       [](TK418windowData* w, TK418virtDemod*) { return w->AMSrangeTune == 111 && w->DemodTaps == 2048; },
       [](TK418RMT_Server* s) { s->SendDemodCommon(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Bytes b = Packet(c.type, kRMTTypes[c.type].channel == TK418RMT_ChannelKind::Channel ? 0 : int(N()), c.length);
    c.fill(b);
    master->socket->Feed(b);
    EXPECT_TRUE(c.applied(data, demod));
    c.broadcast(server);
    std::vector<Bytes> got = listener->Take();
    const Bytes* sent = TPeer::Find(got, c.type);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(memcmp(sent->data() + 12, b.data() + 12, c.compared - 12), 0);
    master->Take();
  }
  // A listener's squelch changes nothing and is answered with the server's.
  demod->GetSettings()->LSquelch = -77;
  Bytes q = Packet(RMT_PKT_SQUELCH, 0, 32);
  reinterpret_cast<TK418RMT_Squelch*>(q.data())->LSquelch = uint32_t(-20);
  listener->socket->Feed(q);
  EXPECT_EQ(demod->GetSettings()->LSquelch, -77);
  const std::vector<Bytes> answer = listener->Take();
  const Bytes* reply = TPeer::Find(answer, RMT_PKT_SQUELCH);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(int32_t(reinterpret_cast<const TK418RMT_Squelch*>(reply->data())->LSquelch), -77);
  // The master's squelch is applied.
  master->socket->Feed(q);
  EXPECT_EQ(demod->GetSettings()->LSquelch, -20);
  // A listener's DDC type and RBW: refused and answered, an index outside
  // its list ignored on the master's link.
  uint32_t type = data->DDCType;
  Bytes ddc = Packet(RMT_PKT_DDC1_INDEX, int(N()), 20);
  ddc[12] = uint8_t(type + 1);
  listener->socket->Feed(ddc);
  EXPECT_EQ(data->DDCType, type);
  EXPECT_EQ(TPeer::Count(listener->Take(), RMT_PKT_DDC1_INDEX), 1);
  ddc[12] = 200;
  master->socket->Feed(ddc);
  EXPECT_EQ(data->DDCType, type);
  Bytes rbw = Packet(RMT_PKT_SPECTRUM_RBW, int(N()), 20);
  rbw[12] = 9;
  int before = window->GetHFRBWIndex();
  master->socket->Feed(rbw);
  EXPECT_EQ(window->GetHFRBWIndex(), before);
}

TEST_F(ServerTest, TuningFromTheMasterIsNotEchoedAndAListenersIsAnswered) {
  TPeer* master = Join(0x7F000001);
  TPeer* listener = Join(0x7F000002);
  Bytes t = Packet(RMT_PKT_TUNING, int(N()), 76);
  auto* tuning = reinterpret_cast<TK418RMT_Tuning*>(t.data());
  tuning->DDC1Frequency = data->DDCFrequency;
  tuning->ChannelCount = 1;
  const TK418DemodSettings* s = panel->GetDemod(0)->GetSettings();
  tuning->Blocks()[0] = {LoadShared(s->Freq) + 1000, s->IFShift, s->IFShift2 + 1000, s->PBShift,
                         uint32_t(s->Notch), uint32_t(s->Notch2), s->NotchFreq, s->NotchFreq2,
                         uint32_t(s->NotchBW), uint32_t(s->NotchBW2),
                         uint32_t(panel->GetDemod(0)->GetModeSettings(-1)->Bandwidth), uint32_t(s->SideBands)};
  const int64_t was = LoadShared(s->Freq);
  master->socket->Feed(t);
  EXPECT_EQ(LoadShared(s->Freq), was + 1000);
  EXPECT_EQ(TPeer::Count(master->Take(), RMT_PKT_TUNING), 0);
  // A listener's tuning: the server's own goes back.
  tuning->Blocks()[0].Freq = was + 5000;
  listener->socket->Feed(t);
  EXPECT_EQ(LoadShared(s->Freq), was + 1000);
  std::vector<Bytes> got = listener->Take();
  const Bytes* reply = TPeer::Find(got, RMT_PKT_TUNING);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reinterpret_cast<const TK418RMT_Tuning*>(reply->data())->Blocks()[0].Freq, was + 1000);
}

// The main window's own server: the channels' setters, their final audio
// stage and the main window's front end and display offset reach the
// links through it, and a master's change comes back to the listener by
// the same setters.
TEST_F(ServerTest, TheWindowsServerCarriesTheSettersAndTheAudio) {
  TK418RMT_Server* own = window->GetNetServer();
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(static_cast<TK418NetServer*>(own), data->Server);
  std::swap(server, own);  // Connect and Join use the window's server
  own->Disconnect(0);
  server->ApplySettings(48000, 0, -1);
  TPeer* master = Join(0x7F000001);
  TPeer* listener = Join(0x7F000002);
  TK418virtDemod* demod = panel->GetDemod(0);
  struct Case {
    const char* what;
    int type;
    void (*act)(TK418window*, TK418virtDemod*);
  };
  const Case cases[] = {
      {"mode", RMT_PKT_DEMOD_MODE, [](TK418window*, TK418virtDemod* d) { d->SetMode(5); }},
      {"AGC", RMT_PKT_AGC, [](TK418window*, TK418virtDemod* d) { d->SetGain(12); }},
      {"audio filter", RMT_PKT_AUDIO_FILTER, [](TK418window*, TK418virtDemod* d) { d->SetAudioGain(3); }},
      {"noise blanker", RMT_PKT_NOISE_BLANKER, [](TK418window*, TK418virtDemod* d) { d->SetNoiseBlanker(true); }},
      {"front end", RMT_PKT_FRONT_END, [](TK418window* w, TK418virtDemod*) { w->SendFrontEndToPeers(); }},
      {"display offset", RMT_PKT_DISPLAY_OFFSET,
       [](TK418window* w, TK418virtDemod*) { w->ApplyDisplayOffset(w->GetData()->DisplayOffset); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act(window, demod);
    EXPECT_GE(TPeer::Count(listener->Take(), c.type), 1);
    master->Take();
  }
  std::vector<float> block(960, 0.25f);
  demod->ProcessFinalAudio(block.data(), unsigned(block.size()));
  EXPECT_EQ(TPeer::Count(listener->Take(), RMT_PKT_AUDIO), 1);
  // The master's mode change is applied and reaches the listener by the
  // channel's own broadcast.
  Bytes mode = Packet(RMT_PKT_DEMOD_MODE, 0, 20);
  mode[12] = 2;
  mode[16] = uint8_t(demod->GetModeSettings(2)->DemodIndex);
  master->socket->Feed(mode);
  EXPECT_EQ(demod->GetSettings()->ModeIndex, 2);
  std::vector<Bytes> got = listener->Take();
  const Bytes* sent = TPeer::Find(got, RMT_PKT_DEMOD_MODE);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ((*sent)[12], 2);
  std::swap(server, own);
}

// The server's own mode change goes to every link before the new mode's
// audio filter and AGC, so a listener stores those in the new mode's record.
TEST_F(ServerTest, AModeChangeReachesTheLinksBeforeTheNewModesValues) {
  TK418RMT_Server* own = window->GetNetServer();
  std::swap(server, own);
  own->Disconnect(0);
  server->ApplySettings(48000, 0, -1);
  TPeer* listener = Join(0x7F000002);
  TK418virtDemod* demod = panel->GetDemod(0);
  listener->Take();
  demod->SetMode(demod->GetSettings()->ModeIndex == kModeFM ? kModeAM : kModeFM);
  std::vector<int> types;
  for (const Bytes& b : listener->Take()) {
    const int type = b[0];
    if (type == RMT_PKT_DEMOD_MODE || type == RMT_PKT_AUDIO_FILTER || type == RMT_PKT_AGC) types.push_back(type);
  }
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), RMT_PKT_DEMOD_MODE);
  EXPECT_NE(std::find(types.begin(), types.end(), RMT_PKT_AUDIO_FILTER), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), RMT_PKT_AGC), types.end());
  std::swap(server, own);
}

// What the main window, the panel and a serving scanner produce reaches the
// clients: the wide-band and DDC lines as receiver-wide lines of their
// kinds, the tuning, active channel, DDC type, every resolution list with
// its number, the common demodulator values, and a hit's squelch and
// forced results.
TEST_F(ServerTest, TheWindowPanelAndScannerSendTheirLinesAndChanges) {
  TK418RMT_Server* own = window->GetNetServer();
  std::swap(server, own);
  own->Disconnect(0);
  server->ApplySettings(48000, 0, -1);
  TPeer* listener = Join(0x7F000002);
  if (data->RXCount < 2) {
    ASSERT_TRUE(panel->AddChannel(true));
  }
  auto pump = [] {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  };
  pump();
  listener->Take();
  const uint32_t bins = window->GetIFTransform()->GetSize() / 2;
  const Bytes level(bins, 140);
  TmySpectrumBuffer* ddc = panel->GetDDCSpectrumBuffer();
  const Bytes ddcLevel(ddc->GetBinCount(), 100);
  auto next = [](int index) { return index == 0 ? 1 : 0; };
  struct Case {
    const char* what;
    std::function<void()> act;
    int type;
    int at16;  // the expected u16 at +12 (kind) or u32 at +16, -1: not read
  };
  const Case cases[] = {
      {"wide-band line", [&] { window->AddRemoteIFSpectrum(level.data(), bins, -150); }, RMT_PKT_SPECTRUM, 1},
      {"DDC line", [&] { ddc->AddSpectrumBytes(ddcLevel.data(), ddc->GetBinCount(), -150); }, RMT_PKT_SPECTRUM, 0},
      {"tuning", [&] { panel->PostSetupScopes(); pump(); }, RMT_PKT_TUNING, -1},
      {"active channel", [&] { panel->SetActiveChannel(unsigned(next(data->ActiveChannel))); }, RMT_PKT_ACTIVE_CHANNEL, -1},
      {"DDC type", [&] { panel->SetDDCIndex(next(int(data->DDCType))); }, RMT_PKT_DDC1_INDEX, -1},
      {"wide-band resolution", [&] { window->SetHFRBWIndex(next(window->GetHFRBWIndex())); }, RMT_PKT_SPECTRUM_RBW, 0},
      {"DDC resolution", [&] { panel->SetSpectrumRBW(0, next(panel->GetSpectrumRBW(0))); }, RMT_PKT_SPECTRUM_RBW, 1},
      {"demodulator resolution", [&] { panel->SetSpectrumRBW(1, next(panel->GetSpectrumRBW(1))); }, RMT_PKT_SPECTRUM_RBW, 2},
      {"audio resolution", [&] { panel->SetSpectrumRBW(2, next(panel->GetSpectrumRBW(2))); }, RMT_PKT_SPECTRUM_RBW, 3},
      {"common demodulator values", [&] { window->SendDemodCommonToPeers(); }, RMT_PKT_DEMOD_COMMON, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    std::vector<Bytes> got = listener->Take();
    const Bytes* p = TPeer::Find(got, c.type);
    ASSERT_NE(p, nullptr);
    if (c.type == RMT_PKT_SPECTRUM) {
      EXPECT_EQ((*p)[3], N()) << "receiver-wide";
      EXPECT_EQ((*p)[12], c.at16);
    } else if (c.at16 >= 0) {
      EXPECT_EQ((*p)[16], c.at16);
    }
    if (c.type == RMT_PKT_ACTIVE_CHANNEL) {
      EXPECT_EQ((*p)[3], data->ActiveChannel);
    }
    if (c.type == RMT_PKT_DDC1_INDEX) {
      EXPECT_EQ((*p)[12], data->DDCType);
    }
  }
  // A serving scanner's hit: the squelch it tuned with and the results at
  // once, forced past the every-fourth rule.
  data->ServerWindowOpen = 1;
  TScannerItem item{};
  item.frequency = uint32_t(panel->GetActiveRXFrequency() - data->DisplayOffset);
  item.mode = 5;
  item.bandwidth = 2400;
  window->ReceiveScanList(1, &item, 1, 3u | (200u << 16));
  TScannerWindow* scanner = window->GetScannerWindow();
  ASSERT_NE(scanner, nullptr);
  ASSERT_TRUE(scanner->IsServerMode());
  listener->Take();
  for (int hit = 0; hit < 2; ++hit) {
    scanner->OnSignalFound(0);
    std::vector<Bytes> got = listener->Take();
    EXPECT_EQ(TPeer::Count(got, RMT_PKT_SQUELCH), 1) << hit;
    EXPECT_EQ(TPeer::Count(got, RMT_PKT_DEMOD_RESULTS), 1) << hit;
  }
  data->ServerWindowOpen = 0;
  std::swap(server, own);
}

// The shared-secret check: a challenge at accept, the hello's token
// checked before anything of the hello is read, loopback only without a
// password, and the back-off of an address that failed.
TEST_F(ServerTest, AuthenticationRightWrongWithoutAPasswordAndTheBackOff) {
  // No password: another machine is refused, this one challenged without
  // a salt.
  TPeer* remote = Connect(0x0A000001);
  std::vector<Bytes> got = remote->Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[0].data()) + 12), "Server password not set");
  EXPECT_TRUE(remote->socket->shutDown);
  EXPECT_EQ(server->GetClientCount(), 0);
  TPeer* local = Connect(0x7F000001);
  got = local->Take();
  ASSERT_EQ(got.size(), 1u);
  auto* plain = reinterpret_cast<const TK418RMT_AuthChallenge*>(got[0].data());
  EXPECT_EQ(plain->header.type, RMT_PKT_AUTH_CHALLENGE);
  EXPECT_EQ(got[0].size(), 68u);
  EXPECT_EQ(plain->flags, 0u);
  server->Disconnect(0);

  TK418RMT_ServerSecret secret;
  ASSERT_TRUE(RMTMakeServerSecret("s3cret pass", &secret));
  server->SetSecret(secret);
  uint8_t key[kRMTKeySize];
  ASSERT_TRUE(RMTDeriveKey(RMTAnsiToUtf8("s3cret pass"), secret.salt, key));
  // A hello answering the peer's challenge with the key (or a wrong one).
  auto answer = [&](TPeer* p, bool right) {
    std::vector<Bytes> in = p->Take();
    const Bytes* c = TPeer::Find(in, RMT_PKT_AUTH_CHALLENGE);
    EXPECT_NE(c, nullptr);
    Bytes hello = Hello();
    reinterpret_cast<TK418RMT_ClientHello*>(hello.data())->state.AMSrangeLock = 4242;
    auto* field = reinterpret_cast<TK418RMT_HelloAuth*>(reinterpret_cast<TK418RMT_ClientHello*>(hello.data())->authentication);
    field->present = 1;
    if (c) {
      auto* challenge = reinterpret_cast<const TK418RMT_AuthChallenge*>(c->data());
      EXPECT_EQ(challenge->flags, 1u);
      EXPECT_EQ(memcmp(challenge->salt, secret.salt, kRMTSaltSize), 0);
      RMTHmacSha256(key, sizeof key, challenge->nonce, kRMTNonceSize, field->token);
    }
    if (!right) field->token[5] ^= 1;
    p->socket->Feed(hello);
    return p->Take();
  };
  data->AMSrangeLock = 7;
  TPeer* wrong = Connect(0x0A000002);
  got = answer(wrong, false);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[0].data()) + 12), "Authentication failed");
  EXPECT_TRUE(wrong->record.destroyed);
  EXPECT_EQ(data->AMSrangeLock, 7u);  // nothing of the hello applied
  EXPECT_TRUE(Logged("10.0.0.2 failed authentication"));
  for (int i = 0; i < data->ServerLog.GetCount(); ++i)
    EXPECT_EQ(std::string(data->ServerLog.GetString(unsigned(i))->GetText()).find("s3cret"), std::string::npos);
  EXPECT_EQ(server->GetClientCount(), 0);
  // The right answer from another machine: the master.
  TPeer* right = Connect(0x0A000003);
  got = answer(right, true);
  EXPECT_EQ(TPeer::Count(got, RMT_PKT_INIT_MASTER), 1);
  EXPECT_EQ(data->AMSrangeLock, 4242u);
  // Back-off of the failed address: 1 s, then 2 s, on the driven tick; a
  // success forgets it.
  struct Step {
    uint32_t advance;
    bool accepted;
    bool fail;  // answers wrongly when accepted
  };
  const Step steps[] = {{0, false, false},    {1001, true, true}, {1001, false, false},
                        {1000, true, false},  {0, true, true},    {1001, true, false}};
  for (const Step& st : steps) {
    gTicks += st.advance;
    TPeer* p = Connect(0x0A000002);
    const bool accepted = !p->socket->shutDown;
    EXPECT_EQ(accepted, st.accepted) << gTicks;
    if (accepted) answer(p, !st.fail);
  }
}

TEST_F(ServerTest, ListeningTakesThePasswordTheSettingsHoldSealed) {
  EXPECT_FALSE(server->HasPassword());
  TK418RMT_ServerSecret secret;
  ASSERT_TRUE(RMTMakeServerSecret("another one", &secret));
  {
    TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    ASSERT_TRUE(key.OpenKey(data->SettingsKey, 1, KEY_ALL_ACCESS));
    ASSERT_TRUE(RMTStoreServerSecret(key, secret));
  }
  ASSERT_TRUE(server->Listen(0));
  EXPECT_TRUE(server->IsActive());
  EXPECT_TRUE(server->HasPassword());
  EXPECT_TRUE(Logged("Server listening"));
  server->Disconnect(0);
  EXPECT_FALSE(server->IsActive());
}

}  // namespace
