// HALVEX_GUI_TEST: the client link runs in a real main window on the scripted receiver.
// The network client on the in-memory socket: the hello sent on the
// server's challenge (lengths, answer, dividers, page flags), spectrum lines
// (raw, packed, refused, repeated), audio (a tone from an encoder set up as
// the server's heard at the channel stage at its frequency and level, raw
// blocks, the rate and compression log lines, the length checks in 64
// bits), the echo and ping spacing, the recording list's wait and the scan
// list's cut.
#include <gtest/gtest.h>

#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "../../channels/tests/channelfixture.h"
#include "RMTunit.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybutton.h"
#include "mydateedit.h"
#include "myintedit.h"
#include "mytabcontrol.h"
#include "mystringlist.h"
#include "panelUnit.h"
#include "rmtauth.h"
#include "rmtclient.h"
#include "rmtmemsocket.h"
#include "rmtvorbis.h"
#include "ruzodu.h"
#include "windowfixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The client under test reads this as its tick count through the clock seam that SetUp installs.
// With gTickStep at 0, time stands still until a test moves it, so spacing rules can be checked to
// the millisecond.
uint32_t gTicks = 100000;
uint32_t gTickStep = 0;  // added at every read: a clock that runs by itself
// Returns the time before the step is added, so the first read after setting gTickStep still gives
// the old time. With a step of 700, a wait of 5000 ms is passed at the eighth read after that one
// (7 * 700 = 4900, 8 * 700 = 5600).
DWORD Ticks() {
  uint32_t now = gTicks;
  gTicks += gTickStep;
  return now;
}

// Zero-filled packet with its header in front: type at byte 0, channel at byte 3, total length at
// byte 4, a 32-bit time at byte 8, payload from byte 12. The vector's size and the header's length
// are the same number, so a test that needs a bad length field writes it elsewhere in the payload.
// length must cover at least the header, which is copied in whole.
Bytes Packet(int type, int channel, uint32_t length) {
  Bytes b(length, 0);
  TK418RMT_Header h{uint8_t(type), 0, 0, uint8_t(channel), length, 0};
  memcpy(b.data(), &h, sizeof h);
  return b;
}
// Fields are written through memcpy because some lie at offsets their type is not aligned to, such
// as the 64-bit value at 44. T fixes how many bytes are written, so callers name it where the
// value's own type is another. The caller keeps at plus the size of T inside the vector.
template <class T> void Put(Bytes& b, size_t at, T value) { memcpy(b.data() + at, &value, sizeof value); }
template <class T> T Get(const Bytes& b, size_t at) {
  T v;
  memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// A stream of Vorbis packets as the server's encoder makes them, wrapped in
// audio packets of channel 0.
class TServerEncoder {
public:
  // A constructor cannot return the result of the setup, so it is kept in ok, to be checked before
  // Tone is used. bitRate is in bits per second, with 1024 to the kbps: 16 kbps is passed as
  // 16384.
  TServerEncoder(uint32_t rate, uint32_t bitRate) : rate(rate), bitRate(bitRate) {
    ok = RMTVorbisEncoderInit(&state, rate, bitRate, nullptr);
  }
  ~TServerEncoder() { RMTVorbisClear(&state); }
  // count samples of a tone; the audio packets that came out.
  std::vector<Bytes> Tone(double hz, double amplitude, unsigned count) {
    // phase counts samples over all calls, so a tone made block by block runs on without a jump at
    // the block borders. A call may return no packet at all, since the encoder holds samples back
    // until it has a whole block. count must not be 0: libvorbis takes a write of zero samples as
    // the end of the stream.
    std::vector<Bytes> out;
    float** buffer = vorbis_analysis_buffer(&state.dsp, int(count));
    for (unsigned i = 0; i < count; ++i, ++phase) buffer[0][i] = float(amplitude * sin(2 * M_PI * hz * phase / rate));
    vorbis_analysis_wrote(&state.dsp, int(count));
    while (vorbis_analysis_blockout(&state.dsp, &state.block) == 1) {
      // With no packet given here, the coded block goes through the bit rate management instead:
      // addblock hands it over and flushpacket gives out what is ready, which need not be one
      // packet for each block.
      vorbis_analysis(&state.block, nullptr);
      vorbis_bitrate_addblock(&state.block);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&state.dsp, &op)) out.push_back(Wrap(op));
    }
    return out;
  }
  Bytes Wrap(const ogg_packet& op) {
    // Layout for a Vorbis packet of 100 bytes: its data lies at 52 to 151, and three zero bytes
    // follow, giving 155 in all. The length at 16 counts from byte 24 to the end of the data, so
    // it is 28 + 100 = 128, while the one at 24 is the bare 100. The data is copied, as op points
    // into memory of the encoder.
    uint32_t b = uint32_t(op.bytes);
    Bytes p = Packet(RMT_PKT_AUDIO, 0, b + 55);
    Put<uint32_t>(p, 12, rate);
    Put<uint32_t>(p, 16, b + 28);
    Put<uint32_t>(p, 20, bitRate);
    Put<uint32_t>(p, 24, b);
    Put<uint32_t>(p, 28, uint32_t(op.b_o_s));
    Put<uint32_t>(p, 32, uint32_t(op.e_o_s));
    Put<int64_t>(p, 36, op.granulepos);
    Put<int64_t>(p, 44, op.packetno);
    memcpy(p.data() + 52, op.packet, b);
    return p;
  }
  bool ok = false;
  uint32_t rate, bitRate;
  uint64_t phase = 0;
  TK418RMT_VorbisState state;
};

// The raw form: the bit rate at byte 20 stays 0, and the floats start at 24. The field at 16
// counts samples here, not bytes as in the compressed form. A block of 960 samples makes a packet
// of 24 + 3840 = 3864 bytes.
Bytes RawAudio(uint32_t rate, const std::vector<float>& samples, int channel = 0) {
  Bytes p = Packet(RMT_PKT_AUDIO, channel, uint32_t(24 + 4 * samples.size()));
  Put<uint32_t>(p, 12, rate);
  Put<uint32_t>(p, 16, uint32_t(samples.size()));
  // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
  if (!samples.empty()) memcpy(p.data() + 24, samples.data(), 4 * samples.size());
  return p;
}

// The link tested is the one the main window owns, so what it receives runs on into the real
// panel, channels and log. A test brings it up with Attach or Connect, feeds packets to the socket
// and then looks at the socket's output, the link's queue or the log.
class ClientTest : public TK418WindowFixture {
protected:
  // The sink factory and the clock are in place before the window is made, so its construction
  // already runs on them. The tick variables are global and keep what the test before left in
  // them, hence the reset.
  void SetUp() override {
    Prepare("hxcli", true);
    LoadTextTable();
    SetAudioSinkFactory(&TFakeSink::Make);
    TK418ClockSeam seam;
    seam.tickCount = Ticks;
    seam.now = [](bool) -> int64_t { return TmyDateTime::Ticks2000; };
    seam.processTimes = [](int64_t* k, int64_t* u) -> BOOL {
      *k = *u = 0;
      return TRUE;
    };
    SetMainClockSeam(&seam);
    gTicks = 100000;
    gTickStep = 0;
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    // Brings extra lines into the log. A test that counts lines or relies on which one is last has
    // to set this back to 0.
    data->NetworkLogDetails = 1;
    window->OnPluginNotify.Bind(&ClientTest::Notified, this);
    // The main window's own client link.
    client = window->GetNetClient();
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(data->Client, client);
  }
  // Messages still posted are delivered while the window exists, since their handlers work on it.
  // The window goes before the clock and the sink factory are taken back, so its destruction still
  // runs on the scripted ones.
  void TearDown() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    delete window;
    SetMainClockSeam(nullptr);
    SetAudioSinkFactory(nullptr);
    TK418WindowFixture::TearDown();
  }
  void Notified(uint32_t code, int32_t a, int32_t b, void* p) {
    // The channel's audio block: a 16-byte stream header, then the floats.
    if (code == 0x0E07 && a == 8 && p && b > 20) {
      // The 20 bytes taken off the size are the 16 of the header and 4 more that are not read as
      // samples: a block of 3860 bytes gives 960 floats. The test on b keeps the count from going
      // negative.
      const float* f = reinterpret_cast<const float*>(static_cast<uint8_t*>(p) + 16);
      heard.insert(heard.end(), f, f + (b - 20) / 4);
    }
  }
  // Brings the panel to n channels. Removal passes n itself, the first index past the channels to
  // keep: from 3 channels to 1 it is called twice with 1. A failed assertion returns from this
  // helper, so the loop cannot spin, but the calling test goes on.
  void Channels(unsigned n) {
    while (data->RXCount < n) ASSERT_TRUE(panel->AddChannel(false));
    while (data->RXCount > n) ASSERT_TRUE(panel->RemoveChannel(n));
  }
  // Connected at the socket level, before the challenge.
  void Attach() {
    // Each call makes a new socket and points the fixture at it; no test deletes one. Once the
    // link has let a socket go, the pointer is stale until the next Attach, so after a close the
    // tests ask the client or the log. The record is shared by all sockets of a test, and its
    // counts run on.
    socket = new TMemSocket(&record);
    client->Start(socket, data, "10.1.2.3", 2000);
    client->OnSocketConnected();
  }
  // The nonce comes back to the caller, who needs it to check the answer in the hello. It is
  // written to a buffer of kRMTNonceSize bytes. EXPECT is used because ASSERT cannot stand in a
  // function that returns a value.
  Bytes Challenge(const TK418RMT_ServerSecret& secret, uint8_t nonce[kRMTNonceSize]) {
    Bytes c = Packet(RMT_PKT_AUTH_CHALLENGE, N(), sizeof(TK418RMT_AuthChallenge));
    EXPECT_TRUE(RMTFillChallenge(reinterpret_cast<TK418RMT_AuthChallenge*>(c.data()), secret, nonce));
    return c;
  }
  // Attached, challenged without a password and made the master.
  void Connect() {
    // The order is the protocol's: socket up, challenge, hello, then the init packet that makes
    // the link connected. The init is 12 header bytes and 8 of serial number without a closing
    // zero. The output is emptied at the end, so Sent starts with what the test itself causes.
    Attach();
    TK418RMT_ServerSecret none;
    uint8_t nonce[kRMTNonceSize];
    socket->Feed(Challenge(none, nonce));
    Bytes init = Packet(RMT_PKT_INIT_MASTER, N(), 20);
    memcpy(init.data() + 12, "SRV00001", 8);
    socket->Feed(init);
    ASSERT_TRUE(client->IsConnected());
    socket->output.clear();
  }
  // The channel number in packets that concern the whole receiver: the device's channel count,
  // capped at 20. With 8 channels it is 8, one past the last channel's index; with 32 it is 20.
  // Spectrum lines sent under it go to the DDC or the wide-band display instead of a channel.
  int N() const { return int(data->DeviceInfo.ChannelCount < 20 ? data->DeviceInfo.ChannelCount : 20); }
  // The packets the client sent, split from its socket's output.
  std::vector<Bytes> Sent() {
    // Steps from header to header by the length at byte 4, so it relies on each packet stating its
    // true size: a hello of 1332 bytes puts the next header at 1332. Packets the link still holds
    // in its queue do not show here; tests that set writeWaiting read those with GetQueuedHeaders.
    std::vector<Bytes> out;
    for (size_t at = 0; at + 12 <= socket->output.size();) {
      uint32_t length = Get<uint32_t>(socket->output, at + 4);
      out.emplace_back(socket->output.begin() + long(at), socket->output.begin() + long(at + length));
      at += length;
    }
    return out;
  }
  int SentOf(int type) {
    int n = 0;
    for (const Bytes& p : Sent()) n += p[0] == type;
    return n;
  }
  // Cuts off the first word of the last line, up to and including the space. Without a space, find
  // gives npos, and npos + 1 wraps to 0, so the whole line comes back.
  std::string LastLog() {
    if (data->ClientLog.GetCount() == 0) return "";
    std::string line = data->ClientLog.GetString(unsigned(data->ClientLog.GetCount() - 1))->GetText();
    return line.substr(line.find(' ') + 1);
  }
  // Searches every line, for messages that other lines may have followed, where LastLog would miss
  // them.
  bool Logged(const std::string& text) {
    for (int i = 0; i < data->ClientLog.GetCount(); ++i)
      if (std::string(data->ClientLog.GetString(unsigned(i))->GetText()).find(text) != std::string::npos) return true;
    return false;
  }
  // The number the link logged when it closed. The 13 is the length of the text searched for, so
  // atoi starts at the digits and stops behind them. 9999 means that the last line is no close
  // line, so this has to be asked before anything else is logged.
  int CloseCode() {
    std::string line = LastLog();
    size_t at = line.find("error code = ");
    return at == std::string::npos ? 9999 : atoi(line.c_str() + at + 13);
  }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
  TK418RMT_Client* client = nullptr;
  // Sockets write to it as they are destroyed. It is a member of the fixture, so it is still there
  // when TearDown deletes the window and its link.
  TMemSocketRecord record;
  TMemSocket* socket = nullptr;
  std::vector<float> heard;
};

TEST_F(ClientTest, HelloGoesOnTheChallengeWithItsLengthAndTheAnswer) {
  TK418RMT_ServerSecret secret;
  // Made once, outside the loop, so that all three connections are challenged with the same salt.
  // The count of one key derivation at the end depends on it.
  ASSERT_TRUE(RMTMakeServerSecret("pass word", &secret));
  client->SetPassword("pass word");
  // The hello grows by 588 bytes a channel over a common part of 744: 744 + 588 = 1332, 744 + 2 *
  // 588 = 1920, 744 + 3 * 588 = 2508.
  const unsigned lengths[] = {1332, 1920, 2508};
  for (unsigned n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    Channels(n);
    Attach();
    EXPECT_TRUE(socket->output.empty());  // nothing before the challenge
    uint8_t nonce[kRMTNonceSize];
    Bytes challenge = Challenge(secret, nonce);
    socket->Feed(challenge);
    socket->Feed(challenge);  // a repeated challenge sends no second hello
    std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0][0], RMT_PKT_CLIENT_HELLO);
    EXPECT_EQ(sent[0].size(), lengths[n - 1]);
    EXPECT_EQ(Get<uint32_t>(sent[0], 4), lengths[n - 1]);
    TK418RMT_HelloAuth answer;
    memcpy(&answer, sent[0].data() + 52, sizeof answer);
    EXPECT_TRUE(RMTCheckHelloAuth(secret, nonce, answer));
    // State 1 is reached with the hello sent; the link counts as connected only after the server's
    // init packet, which this test does not feed.
    EXPECT_EQ(client->GetLinkState(), 1);
    client->Disconnect(0);
  }
  // One derivation for the one salt, however many connections.
  EXPECT_EQ(client->GetKeyDerivations(), 1u);
}

TEST_F(ClientTest, HelloCarriesTheProfileWithDividersAndPageFlags) {
  TK418ClientProfile& profile = data->ClientProfiles[data->ClientProfileIndex];
  profile.AudioSampleRate = 2;
  profile.AudioCompression = 1;
  for (int i = 0; i < 4; ++i) profile.Enable[i] = 1;
  // The profile holds an index and the hello carries the divider it stands for: 0 gives 19, 1
  // gives 9, 2 gives 3 and 4 gives 0. No index equals its divider and the order is mixed, so a
  // hello that copied the index or swapped two spectra would fail.
  const uint32_t speeds[4] = {0, 4, 2, 1}, dividers[4] = {19, 0, 3, 9};
  memcpy(profile.Speed, speeds, sizeof speeds);
  const uint32_t rbw[4] = {1, 2, 0, 3};
  memcpy(profile.RBW, rbw, sizeof rbw);
  struct Case {
    bool audioPage;
    uint32_t demodWanted, audioWanted;
  } cases[] = {{false, 1, 0}, {true, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audioPage);
    // The page as the user's click on its switch button leaves it.
    (c.audioPage ? panel->ShowAudioButton : panel->ShowIFButton)->PerformClick();
    ASSERT_EQ(panel->IsAudioSpectrumPage(), c.audioPage);
    Attach();
    TK418RMT_ServerSecret none;
    uint8_t nonce[kRMTNonceSize];
    socket->Feed(Challenge(none, nonce));
    std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const Bytes& h = sent[0];
    EXPECT_EQ(Get<uint32_t>(h, 12), 2u);
    EXPECT_EQ(Get<int32_t>(h, 16), 1);
    EXPECT_EQ(Get<uint32_t>(h, 20), 1u);
    EXPECT_EQ(Get<uint32_t>(h, 24), 1u);
    // All four Enable values of the profile are 1, yet these two flags depend on the page shown: 1
    // and 0 on the IF page, 0 and 1 on the audio page. The two fields before them stay 1 on both.
    EXPECT_EQ(Get<uint32_t>(h, 28), c.demodWanted);
    EXPECT_EQ(Get<uint32_t>(h, 32), c.audioWanted);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Get<uint32_t>(h, 36 + 4 * i), dividers[i]) << i;
    // No password asked for: the answer field is zero.
    EXPECT_EQ(Bytes(h.begin() + 52, h.begin() + 152), Bytes(100, 0));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Get<uint32_t>(h, 152 + 536 + 4 * i), rbw[i]) << i;
    client->Disconnect(0);
  }
}

TEST_F(ClientTest, ChallengesThatCannotBeAnsweredClose) {
  // One fault at a time: the first challenge is a byte short with a version that is accepted, the
  // second has the length but another version. Both must close the link with code 40 and not be
  // answered.
  struct Case {
    uint32_t length, version;
  } cases[] = {{67, 1}, {68, 2}};
  for (const Case& c : cases) {
    Attach();
    Bytes bad = Packet(RMT_PKT_AUTH_CHALLENGE, N(), c.length);
    if (c.length >= 16) Put<uint32_t>(bad, 12, c.version);
    socket->Feed(bad);
    EXPECT_FALSE(client->IsReady());
    EXPECT_EQ(CloseCode(), 40);
  }
  // A password asked for and none set: the hello goes with zeros.
  TK418RMT_ServerSecret secret;
  ASSERT_TRUE(RMTMakeServerSecret("x", &secret));
  Attach();
  uint8_t nonce[kRMTNonceSize];
  socket->Feed(Challenge(secret, nonce));
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Bytes(sent[0].begin() + 52, sent[0].begin() + 152), Bytes(100, 0));
}

// The title refresh the link's state changes post (message 40), as the
// main window's message loop delivers it.
std::string TitleAfterRefresh(TK418window* window) {
  // Takes just the title message from the queue and leaves all others there, so nothing else the
  // window has posted runs at this point. Several pending refreshes are all delivered, and the
  // title read afterwards is the newest one.
  MSG msg;
  while (PeekMessageA(&msg, window->GetHandle(), WM_USER + 40, WM_USER + 40, PM_REMOVE)) DispatchMessageA(&msg);
  char text[256] = {};
  GetWindowTextA(window->GetHandle(), text, sizeof text);
  return text;
}

// Whether message 40 left the four local-receiver items of the menu grayed.
std::vector<bool> LocalItemsGrayed(TK418window* window) {
  std::vector<bool> grayed;
  for (TK418MenuCommand c : {kMenuCalibration, kMenuWaterfallResolution, kMenuNetworkServer, kMenuServerFolder}) {
    const TmyMenuItem item = window->GetMenuItem(c);
    grayed.push_back((item.GetState() & MF_GRAYED) != 0);
  }
  return grayed;
}

TEST_F(ClientTest, TitleMenusAndDDCRateFollowTheLink) {
  // Clears refreshes left from the window's creation, so the titles read below come from the
  // link's changes.
  TitleAfterRefresh(window);
  panel->SetDDCRefresh(10);
  Attach();
  // The refresh for the connecting state is posted by the test. After the init packet and after
  // the disconnect none is posted here, so those two titles also show that the link posts its own.
  window->PostUserMessage(TK418window::kTitleMessage, 0, 0);
  EXPECT_EQ(TitleAfterRefresh(window), "VQ-Halvex - #WIDE0032 connecting to a server");
  EXPECT_EQ(data->DDC1Refresh, 10u);
  EXPECT_EQ(LocalItemsGrayed(window), std::vector<bool>(4, false));
  TK418RMT_ServerSecret none;
  uint8_t nonce[kRMTNonceSize];
  socket->Feed(Challenge(none, nonce));
  // A listener: the server's state and serial number.
  Bytes init = Packet(RMT_PKT_INIT_LISTENER, N(), uint32_t(20 + RMTStateSize(data->RXCount)));
  memcpy(init.data() + 12, "SRV00002", 8);
  // The state is filled from the client's own receiver and sized for its present channel count, so
  // the listener is handed a state that fits the channels it already has.
  client->FillReceiverState(reinterpret_cast<TK418RMT_ReceiverState*>(init.data() + 20));
  socket->Feed(init);
  ASSERT_TRUE(client->IsConnected());
  // Asked from the link and not written out in the expected title, as the name shown may be
  // another text than the address it was started with.
  const std::string name = client->GetRemoteName().GetText();
  EXPECT_EQ(TitleAfterRefresh(window), "VQ-Halvex - #SRV00002 remotely connected to " + name + " in listening mode");
  EXPECT_EQ(data->DDC1Refresh, 20u);
  EXPECT_EQ(panel->GetDDCSpectrumBuffer()->GetSpectraPerSecond(), 20u);
  EXPECT_EQ(LocalItemsGrayed(window), std::vector<bool>(4, true));
  client->Disconnect(0);
  // The local receiver again: its own serial number, its menu items back.
  EXPECT_EQ(TitleAfterRefresh(window), "VQ-Halvex - #WIDE0032");
  EXPECT_EQ(LocalItemsGrayed(window), std::vector<bool>(4, false));
}

TEST_F(ClientTest, StateChangesKeepTheChannelsFlagAndTellTheMainWindow) {
  // The list may hold servers already, so the new entry is looked for behind this count. Hosts and
  // ports are parallel lists: the same index serves both.
  const int known = data->ProfileHosts.GetCount();
  Connect();
  EXPECT_EQ(data->ClientLinkConnected, 1);
  EXPECT_EQ(data->ClientIsMaster, 1);
  EXPECT_EQ(std::string(data->DeviceInfo.SerialNumber, 8), "SRV00001");
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, window->GetHandle(), WM_USER + 40, WM_USER + 40, PM_NOREMOVE));
  // Removed without being dispatched, so that the peek after the close can only find a message
  // posted by the close itself.
  while (PeekMessageA(&msg, window->GetHandle(), WM_USER + 40, WM_USER + 40, PM_REMOVE)) {}
  socket->RaiseClose(0);
  EXPECT_EQ(data->ClientLinkConnected, 0);
  EXPECT_TRUE(PeekMessageA(&msg, window->GetHandle(), WM_USER + 40, WM_USER + 40, PM_NOREMOVE));
  // The server joined the known servers, once however often it is connected to.
  Connect();
  ASSERT_EQ(data->ProfileHosts.GetCount(), known + 1);
  EXPECT_STREQ(data->ProfileHosts.GetString(unsigned(known))->GetText(), "10.1.2.3");
  EXPECT_EQ(data->ProfilePorts.GetValue(unsigned(known)), 2000u);
}

TEST_F(ClientTest, ChannelLatencyAllowsFiveMoreBlocksAUnitWhileTheLinkIsUp) {
  // Without a link the limit is the 20 blocks set here; with one it is 20 + 5 * 2 = 30. The steps
  // sit on both sides of each limit: 19 queued passes and 20 resets the card, then 29 passes and
  // 30 resets. The resets expected are running totals.
  data->AudioMaxBlocks = 20;
  data->ExtraClientAudioBuffer = 2;
  TK418virtDemod* demod = panel->GetDemod(0);
  std::vector<float> block(960, 0.1f);
  // The channel's sound card: the output its audio is written to.
  for (TFakeSink* s : TFakeSink::Live()) s->ClearWritten();
  // One block is played to find the card: with the records cleared just before, the stereo sink
  // that has a write is the channel's.
  demod->ProcessFinalAudio(block.data(), 960);
  TFakeSink* card = nullptr;
  for (TFakeSink* s : TFakeSink::Live())
    if (s->writes > 0 && s->channels == 2) card = s;
  ASSERT_NE(card, nullptr);
  // Finding the card has already played a block through it, so the count starts afresh here.
  card->resets = 0;
  struct Step {
    bool linkUp;
    int queued, resets;
  } steps[] = {{false, 19, 0}, {false, 20, 1}, {true, 29, 1}, {true, 30, 2}};
  for (const Step& s : steps) {
    if (s.linkUp && !client->IsConnected()) Connect();
    card->queued = s.queued;
    if (s.linkUp)
      socket->Feed(RawAudio(48000, block));
    else
      demod->ProcessFinalAudio(block.data(), 960);
    EXPECT_EQ(card->resets, s.resets) << s.queued;
  }
}

// A mode change queues the mode first and the new mode's audio filter and
// AGC after it: the server applies those to the mode they belong to.
TEST_F(ClientTest, AModeChangeQueuesTheModeBeforeTheNewModesValues) {
  Connect();
  socket->writeWaiting = true;  // what is sent stays in the queue to be read
  TK418virtDemod* demod = panel->GetDemod(0);
  // Drops whatever connecting has queued, type by type, so that the order read below is that of
  // the mode change alone.
  for (int type = 0; type < kRMTPacketTypeCount; ++type) client->RemoveQueued(type, -1);
  // Picks a mode other than the present one; FM goes to AM and anything else to FM, so there is a
  // change to send.
  demod->SetMode(demod->GetSettings()->ModeIndex == kModeFM ? kModeAM : kModeFM);
  TK418RMT_Header queued[32];
  const int n = client->GetQueuedHeaders(queued, 32);
  std::vector<int> types;
  for (int i = 0; i < n; ++i)
    if (queued[i].type == RMT_PKT_DEMOD_MODE || queued[i].type == RMT_PKT_AUDIO_FILTER || queued[i].type == RMT_PKT_AGC)
      types.push_back(queued[i].type);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), RMT_PKT_DEMOD_MODE);
  EXPECT_EQ(std::count(types.begin(), types.end(), RMT_PKT_AUDIO_FILTER), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), RMT_PKT_AGC), 1);
}

TEST_F(ClientTest, ChangesMadeOnTheClientGoToItsServer) {
  Connect();
  socket->writeWaiting = true;  // what is sent stays in the queue to be read
  TK418virtDemod* demod = panel->GetDemod(0);
  // Each case makes one change and lists the packets it must queue, in order. Lambdas that choose
  // between two values take the one not in force, so that they make a real change whatever the
  // cases before them left behind.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<int> types;
  } cases[] = {
      {"mode", [&] { demod->SetMode(demod->GetSettings()->ModeIndex == kModeUSB ? kModeAM : kModeUSB); },
       {RMT_PKT_DEMOD_MODE}},
      {"AGC", [&] { demod->SetAGC(!demod->GetSettings()->IsAGC); }, {RMT_PKT_AGC}},
      {"squelch", [&] {
         TK418SquelchRecord r{-80, 0, {}, 0, 0};
         panel->SetSquelchOverride(&r, 1);
       },
       {RMT_PKT_SQUELCH}},
      {"audio page", [&] { panel->ShowAudioButton->PerformClick(); },
       {RMT_PKT_SPECTRUM_ENABLE, RMT_PKT_SPECTRUM_ENABLE}},
      {"attenuator", [&] { window->SetAttenuation(window->GetAttenuation() == 10 ? 20 : 10); }, {RMT_PKT_FRONT_END}},
      {"display offset", [&] { window->ApplyDisplayOffset(data->DisplayOffset); }, {RMT_PKT_DISPLAY_OFFSET}},
      {"tuning", [&] {
         panel->PostSetupScopes();
         MSG msg;
         while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
       },
       {RMT_PKT_TUNING}},
      {"active channel", [&] { panel->SetActiveChannel(data->ActiveChannel == 0 ? 1u : 0u); }, {RMT_PKT_ACTIVE_CHANNEL}},
      {"DDC type", [&] { panel->SetDDCIndex(data->DDCType == 0 ? 1 : 0); }, {RMT_PKT_DDC1_INDEX}},
      {"wide-band resolution", [&] { window->SetHFRBWIndex(window->GetHFRBWIndex() == 0 ? 1 : 0); },
       {RMT_PKT_SPECTRUM_RBW}},
      {"channel resolutions", [&] {
         for (int which = 0; which < 3; ++which) panel->SetSpectrumRBW(which, panel->GetSpectrumRBW(which) == 0 ? 1 : 0);
       },
       {RMT_PKT_SPECTRUM_RBW, RMT_PKT_SPECTRUM_RBW, RMT_PKT_SPECTRUM_RBW}},
      {"common demodulator values", [&] { window->SendDemodCommonToPeers(); }, {RMT_PKT_DEMOD_COMMON}},
  };
  // The active channel case switches between channels 0 and 1 and needs both. Adding the channel
  // before the loop keeps its own packets out of the cases, as each one starts by emptying the
  // queue.
  if (data->RXCount < 2) {
    ASSERT_TRUE(panel->AddChannel(true));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int type = 0; type < kRMTPacketTypeCount; ++type) client->RemoveQueued(type, -1);
    c.change();
    TK418RMT_Header queued[16];
    int n = client->GetQueuedHeaders(queued, 16);
    // What the change sends among what it brings along (a mode brings its
    // filter and AGC, a tuning may follow).
    std::vector<int> types;
    for (int i = 0; i < n; ++i)
      if (std::find(c.types.begin(), c.types.end(), queued[i].type) != c.types.end()) types.push_back(queued[i].type);
    // Order and number must both match: the page switch has to queue two enable packets, while a
    // second AGC packet for the AGC case would fail.
    EXPECT_EQ(types, c.types);
  }
  // A connected client's DDC runs on its server: no local start.
  ClearDoubleCalls();
  panel->SetDDCIndex(data->DDCType == 0 ? 1 : 0);
  // rfind with position 0 tests for a prefix: it gives 0 when the call begins with StartDDC1 and
  // npos otherwise.
  for (const std::string& call : DoubleCalls()) EXPECT_NE(call.rfind("StartDDC1", 0), 0u) << call;
  // Down, the link sends nothing.
  client->Disconnect(0);
  demod->SetAGC(!demod->GetSettings()->IsAGC);
  EXPECT_EQ(client->GetQueueCount(), 0);
}

TEST_F(ClientTest, ThePanelsPauseNoiseBlankerAndMixChangesGoToTheServerWithTheirValues) {
  Connect();
  ASSERT_TRUE(data->ClientLinkConnected);
  TK418virtDemod* demod = panel->GetDemod(data->ActiveChannel);
  ASSERT_NE(demod, nullptr);
  const int active = data->ActiveChannel;
  // The packets of one type the client sent, each from its header on.
  auto of = [&](int type) {
    std::vector<Bytes> found;
    for (const Bytes& p : Sent())
      if (p[0] == type) found.push_back(p);
    return found;
  };
  // The button is put into the wanted state first and clicked then. The values expected below rest
  // on the click leaving that state as it is.
  auto click = [](Tmy_Btn2* button, bool down) {
    button->SetDown(down ? 1 : 0, 0);
    button->PerformClick();
  };

  socket->output.clear();
  panel->MaxBufferTimeEdit->SetValue(7200);
  std::vector<Bytes> pause = of(RMT_PKT_PAUSE_STATE);
  ASSERT_EQ(pause.size(), 1u);
  EXPECT_EQ(pause[0][3], active);
  EXPECT_EQ(Get<uint32_t>(pause[0], 12), uint32_t(demod->GetSettings()->PauseRecording));
  EXPECT_EQ(Get<uint32_t>(pause[0], 16), uint32_t(demod->GetSettings()->PausePlaying));
  EXPECT_EQ(Get<uint32_t>(pause[0], 20), 0u) << "no skip";
  EXPECT_EQ(Get<uint32_t>(pause[0], 24), 7200u) << "the new maximum";

  socket->output.clear();
  panel->ADCThresholdEdit->SetValue(40);
  std::vector<Bytes> blanker = of(RMT_PKT_NOISE_BLANKER);
  ASSERT_EQ(blanker.size(), 1u) << "the threshold edit";
  EXPECT_EQ(blanker[0][3], active);
  EXPECT_EQ(Get<uint32_t>(blanker[0], 24), data->NB_ADC_Threshold);
  EXPECT_EQ(data->NB_ADC_Threshold, 40u);

  socket->output.clear();
  // Only the button changes here, but the packet carries the threshold too: the 40 entered before
  // must go along with the new switch state.
  click(panel->ADCThresholdButton, !panel->ADCThresholdButton->IsDown());
  blanker = of(RMT_PKT_NOISE_BLANKER);
  ASSERT_EQ(blanker.size(), 1u) << "the threshold button";
  EXPECT_EQ(Get<uint32_t>(blanker[0], 20), uint32_t(data->NB_ADC_Enable));
  EXPECT_EQ(Get<uint32_t>(blanker[0], 24), 40u);

  // The bits add up from case to case, so the order matters: Mix is 1, Left 2 and Right 4, giving
  // 1, 3, 7 and, with Mix released, 7 - 1 = 6. The separate mix switch follows the Mix button
  // alone.
  struct Case {
    Tmy_Btn2* button;
    bool down;
    uint32_t bits, mixSwitch;
  } const cases[] = {
      {panel->MixButton, true, 1, 1},
      {panel->LeftButton, true, 3, 1},
      {panel->RightButton, true, 7, 1},
      {panel->MixButton, false, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    socket->output.clear();
    click(c.button, c.down);
    std::vector<Bytes> mix = of(RMT_PKT_AUDIO_MIX);
    ASSERT_EQ(mix.size(), 1u);
    EXPECT_EQ(mix[0][3], active);
    EXPECT_EQ(Get<uint32_t>(mix[0], 12), c.bits);
    EXPECT_EQ(Get<uint32_t>(mix[0], 16), c.mixSwitch);
  }

  // The audio page of a connected client: no IF for the virtual sound card.
  demod->UseVSC(true, true);
  panel->SettingsTabs->SetActiveTab(1, 0);
  // The buttons are set up from a posted message, so the queue has to be run before their state is
  // checked.
  panel->PostSetupUI();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  ASSERT_TRUE(panel->VSCButton->IsDown());
  EXPECT_FALSE(panel->VSCIFButton->IsEnabled());
  EXPECT_TRUE(panel->VSCAudioButton->IsEnabled());
  demod->UseVSC(true, false);
}

// Counts the spectra a buffer delivers.
class TLineCounter : public TmyBufferCallback {
public:
  // Keeps the first value of the latest line for the level checks; an empty line has none to read
  // and counts as 0.
  void OnSpectrumReady(TmySpectrumBuffer*, float* spectrum, uint32_t count) override {
    ++lines;
    first = count ? spectrum[0] : 0;
  }
  int lines = 0;
  float first = 0;
};

TEST_F(ClientTest, SpectrumLinesReachTheirBufferOnlyWhenWhole) {
  Connect();
  TK418virtDemod* demod = panel->GetDemod(0);
  TmySpectrumBuffer* buffer = demod->GetSpectrumBuffer(0);
  const uint32_t bins = buffer->GetBinCount();
  ASSERT_GT(bins, 0u);
  TLineCounter counter;
  // Takes the demodulator's place as the buffer's callback. The counter is a local, so the
  // demodulator is put back at the end, before the counter goes out of scope.
  buffer->SetCallback(&counter);
  Bytes values(bins, 100);  // -50 dB
  // The packed form as the server makes it: one zlib stream of its own.
  TmyPackedStream packer(65536, 16777216, 6);
  packer.Write(values.data(), bins);
  // The stream must be ended before its size is taken, since zlib holds output back until then and
  // the copy would lack its tail.
  packer.FinishPack();
  Bytes packed(packer.GetSize());
  packer.Read(packed.data(), unsigned(packed.size()), true);
  ASSERT_LT(packed.size(), values.size());

  // An unpacked size of 0 marks the raw form. In the packed form the declared size must be the
  // buffer's bin count: one more, or 40000, delivers nothing.
  struct Case {
    const char* name;
    bool packedForm;
    uint32_t unpacked;  // declared
    int corrupt;        // byte of the packed data flipped, -1 none
    uint8_t lineCount, kind;
    int lines;
  } cases[] = {
      {"raw", false, 0, -1, 1, 0, 1},
      {"raw twice", false, 0, -1, 2, 0, 2},
      {"packed", true, bins, -1, 1, 0, 1},
      {"packed, corrupt", true, bins, 4, 1, 0, 0},
      {"declared length differs", true, bins + 1, -1, 1, 0, 0},
      {"declared beyond the buffer", true, 40000, -1, 1, 0, 0},
      {"kind above 2", false, 0, -1, 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes payload = c.packedForm ? packed : values;
    if (c.corrupt >= 0) payload[size_t(c.corrupt)] ^= 0xFF;
    Bytes p = Packet(RMT_PKT_SPECTRUM, 0, uint32_t(26 + payload.size()));
    Put<uint16_t>(p, 12, c.kind);
    Put<uint32_t>(p, 16, c.unpacked);
    Put<uint32_t>(p, 20, uint32_t(payload.size()));
    // The number of times the one payload is to be shown: a count of 2 delivers the same line
    // twice.
    p[24] = c.lineCount;
    memcpy(p.data() + 26, payload.data(), payload.size());
    counter.lines = 0;
    socket->Feed(p);
    // A line that cannot be used is dropped and the link stays up, unlike a length that does not
    // fit the packet, which closes it.
    ASSERT_TRUE(client->IsConnected());
    EXPECT_EQ(counter.lines, c.lines);
    if (c.lines) {
      EXPECT_FLOAT_EQ(counter.first, -50.0f);
    }
  }
  buffer->SetCallback(demod);
}

TEST_F(ClientTest, SpectrumLengthChecksHoldIn64Bits) {
  // The packet has 30 bytes, 26 before the data, so 4 are left. A length of 5 is one too many.
  // 0xFFFFFFF0 + 26 would wrap to 10 in 32 bits and seem to fit, so the sum has to be formed in 64
  // bits. Both close the link with code 3.
  for (uint32_t dataLength : {5u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(dataLength);
    Connect();
    Bytes p = Packet(RMT_PKT_SPECTRUM, 0, 30);
    Put<uint32_t>(p, 20, dataLength);
    p[24] = 1;
    socket->Feed(p);
    EXPECT_FALSE(client->IsReady());
    EXPECT_EQ(CloseCode(), 3);
  }
}

TEST_F(ClientTest, WideBandAndDDCLinesGoToTheMainWindowAndThePanel) {
  Connect();
  const uint32_t bins = window->GetIFTransform()->GetSize() / 2;
  TmyAveragingRing* ring = window->GetIFAverage();
  const uint32_t before = ring->GetWriteIndex();
  Bytes p = Packet(RMT_PKT_SPECTRUM, N(), 26 + bins);
  // Under the receiver's channel number, kind 1 is the wide-band line for the main window and kind
  // 0, left in the line further down, is the DDC line for the panel. The field at 14 carries the
  // ADC level.
  Put<uint16_t>(p, 12, 1);
  Put<uint16_t>(p, 14, 1234);
  Put<uint32_t>(p, 20, bins);
  p[24] = 1;
  memset(p.data() + 26, 130, bins);
  socket->Feed(p);
  EXPECT_NE(ring->GetWriteIndex(), before);
  // A byte stands for its value less 150 in dB: 130 gives -20, and the 150 used below gives 0. All
  // bins are equal, so any index would do.
  EXPECT_FLOAT_EQ(ring->GetLatestFrame()[7], -20.0f);
  EXPECT_EQ(data->ADCLevel, 1234u);
  // Another size than the transform's is ignored.
  Bytes odd = Packet(RMT_PKT_SPECTRUM, N(), 26 + 100);
  Put<uint16_t>(odd, 12, 1);
  Put<uint32_t>(odd, 20, 100);
  odd[24] = 1;
  const uint32_t after = ring->GetWriteIndex();
  socket->Feed(odd);
  EXPECT_EQ(ring->GetWriteIndex(), after);

  TmySpectrumBuffer* ddc = panel->GetDDCSpectrumBuffer();
  TLineCounter counter;
  ddc->SetCallback(&counter);
  const uint32_t ddcBins = ddc->GetBinCount();
  Bytes line = Packet(RMT_PKT_SPECTRUM, N(), 26 + ddcBins);
  Put<uint32_t>(line, 20, ddcBins);
  line[24] = 1;
  line[25] = 1;  // the server skipped lines: noted once a second
  memset(line.data() + 26, 150, ddcBins);
  socket->Feed(line);
  // The clock does not move between the two feeds, so both lines fall in the same second and just
  // one note may appear.
  socket->Feed(line);
  EXPECT_EQ(counter.lines, 2);
  EXPECT_FLOAT_EQ(counter.first, 0.0f);
  int notes = 0;
  for (int i = 0; i < data->ClientLog.GetCount(); ++i)
    notes += std::string(data->ClientLog.GetString(unsigned(i))->GetText()).find("Skipped spectrum packets detected (") !=
             std::string::npos;
  EXPECT_EQ(notes, 1);
  ddc->SetCallback(panel);
}

// The peak of a stretch of 48 kHz samples: its frequency and level (a
// full-scale tone reads 0 dB).
struct TPeak {
  double hz, dB;
};
// Reads one transform length of samples from the given start, so the caller makes sure that many
// are there. The search begins at bin 1 to leave out a constant offset. A bin k stands for k *
// 48000 / size Hz, about 5.86 Hz a step at 8192 points.
TPeak Peak(IRuzOduFFT* fft, const std::vector<float>& samples, size_t from) {
  const uint32_t size = fft->GetSize();
  std::vector<float> bins(size / 2);
  fft->SpectrumFromFloat(bins.data(), samples.data() + from);
  size_t best = 1;
  for (size_t k = 1; k < bins.size(); ++k)
    if (bins[k] > bins[best]) best = k;
  return {double(best) * 48000.0 / size, bins[best]};
}

TEST_F(ClientTest, ToneFromTheServersEncoderIsHeardAtItsFrequencyAndLevel) {
  Connect();
  void* object = nullptr;
  ASSERT_TRUE(gRuzOduCreateInstance(RUZODU_ID_FFT, &object));
  IRuzOduFFT* fft = static_cast<IRuzOduFFT*>(object);
  fft->SetSize(8192);
  // On a bin of the 8192-point transform at 48 kHz, so the window's level is exact.
  const double tone = 171 * 48000.0 / 8192;
  struct Case {
    uint32_t rate, kbps;
  } cases[] = {{8000, 16}, {32000, 32}, {48000, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    heard.clear();
    TServerEncoder encoder(c.rate, c.kbps * 1024);
    ASSERT_TRUE(encoder.ok);
    // One second in 20-ms blocks, each block's packets as they come.
    for (int block = 0; block < 50; ++block)
      for (const Bytes& p : encoder.Tone(tone, 0.5, c.rate / 50)) socket->Feed(p);
    ASSERT_TRUE(client->IsConnected());
    EXPECT_EQ(client->GetAudioSampleRate(), c.rate);
    EXPECT_EQ(client->GetAudioBitRate(), c.kbps * 1024);
    // Whatever the rate sent, the channel stage gets 48 kHz, so one second is about 48000 samples.
    // The stretch measured runs from 19904 to 28096, in the middle of the tone and away from its
    // start and end; this check makes sure it exists.
    ASSERT_GT(heard.size(), size_t(24000 + 8192));
    TPeak peak = Peak(fft, heard, 24000 - 8192 / 2);
    EXPECT_NEAR(peak.hz, tone, 1.0);
    // Half of full scale is 20 * log10(0.5), about -6.02 dB; 1 dB is left for the loss in coding.
    EXPECT_NEAR(peak.dB, 20 * log10(0.5), 1.0);
  }
  fft->Release();
}

TEST_F(ClientTest, RateAndCompressionChangesAreLogged) {
  Connect();
  data->NetworkLogDetails = 0;  // the channel's refills are logged only with "/rmtlog"
  const int start = data->ClientLog.GetCount();
  socket->Feed(RawAudio(48000, std::vector<float>(960, 0.1f)));
  EXPECT_EQ(data->ClientLog.GetCount(), start);  // nothing new at 48 kHz raw
  socket->Feed(RawAudio(8000, std::vector<float>(160, 0.1f)));
  EXPECT_EQ(LastLog(), "Audio sample rate 8 kHz");
  uint32_t up = 0, down = 0;
  // From 8 kHz to the 48 kHz of the channel stage is a ratio of 6 to 1.
  client->GetDecoder(0)->resampler->GetRatio(&up, &down);
  EXPECT_EQ(up, 6u);
  EXPECT_EQ(down, 1u);

  TServerEncoder first(8000, 32768), second(8000, 16384);
  for (const Bytes& p : first.Tone(500, 0.3, 4000)) socket->Feed(p);
  EXPECT_TRUE(Logged("Audio compression 32 kbps"));
  EXPECT_EQ(client->GetDecoder(0)->vorbis.GetBitRate(), 32768u);
  // Packets of a second encoder follow directly, with no raw block between: the decoder has to be
  // set up anew on the changed bit rate alone.
  for (const Bytes& p : second.Tone(500, 0.3, 4000)) socket->Feed(p);
  EXPECT_TRUE(Logged("Audio compression 16 kbps"));
  EXPECT_EQ(client->GetDecoder(0)->vorbis.GetBitRate(), 16384u);
  socket->Feed(RawAudio(8000, std::vector<float>(160, 0.1f)));
  EXPECT_EQ(LastLog(), "Audio compression off");
  // Going back to raw blocks also releases the Vorbis decoder, so a later compressed stream starts
  // from a fresh one.
  EXPECT_FALSE(client->GetDecoder(0)->vorbis.IsReady());
  EXPECT_TRUE(client->IsConnected());
}

TEST_F(ClientTest, AudioThatDoesNotFitClosesWithItsType) {
  // The faults are as small as they can be. The closed channel's packet fits exactly, 24 + 4 * 4 =
  // 40. Five raw samples need 44 of 40 bytes. Four times 0x40000001 wraps to 4 in 32 bits and
  // would seem to fit. A compressed header needs 52 bytes and gets 40. In the last case 28 + 13 =
  // 41 exceeds the stated 40.
  struct Case {
    const char* name;
    int channel;
    uint32_t count, bitRate, vorbisBytes, length;
  } cases[] = {
      {"a channel not open", 2, 4, 0, 0, 40},
      {"raw, short", 0, 5, 0, 0, 40},
      {"raw, four times the count wraps", 0, 0x40000001u, 0, 0, 40},
      {"compressed, data beyond the packet", 0, 0xFFFFFFF0u, 32768, 0, 80},
      {"compressed, header cut", 0, 10, 32768, 0, 40},
      {"compressed, packet beyond its data", 0, 40, 32768, 13, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves channel 0 alone open, so that channel 2 of the first case does not exist. The link is
    // made again for each case because the one before closed it.
    Channels(1);
    Connect();
    Bytes p = Packet(RMT_PKT_AUDIO, c.channel, c.length);
    Put<uint32_t>(p, 12, 8000);
    Put<uint32_t>(p, 16, c.count);
    Put<uint32_t>(p, 20, c.bitRate);
    if (c.length >= 28) Put<uint32_t>(p, 24, c.vorbisBytes);
    socket->Feed(p);
    EXPECT_FALSE(client->IsReady());
    EXPECT_EQ(CloseCode(), 18);
  }
}

TEST_F(ClientTest, EchoAndPingGoAtMostEvery500ms) {
  Connect();
  Bytes block = RawAudio(48000, std::vector<float>(960, 0.0f));
  Put<uint32_t>(block, 8, 4242);  // the server's send time, echoed
  // The wait must be more than 500 ms: at 100 and 500 nothing goes, at 501 both do. Another 499
  // brings it to 500 since then, again too early, and 2 more send the next pair. Echoes pile up in
  // the queue, while a new ping replaces the waiting one, so its count stays 1.
  struct Step {
    uint32_t advance;
    int echoes, pings;
  } steps[] = {{100, 0, 0}, {400, 0, 0}, {1, 1, 1}, {499, 1, 1}, {2, 2, 1}};
  // The socket holds what is queued: pings not yet sent are replaced.
  socket->writeWaiting = true;
  for (const Step& s : steps) {
    gTicks += s.advance;
    socket->Feed(block);
    TK418RMT_Header queued[32];
    int n = client->GetQueuedHeaders(queued, 32), echoes = 0, pings = 0;
    for (int i = 0; i < n; ++i) {
      echoes += queued[i].type == RMT_PKT_AUDIO_ECHO;
      pings += queued[i].type == RMT_PKT_PING;
    }
    EXPECT_EQ(echoes, s.echoes) << s.advance;
    EXPECT_EQ(pings, s.pings) << s.advance;
  }
}

// A list that arrives while the client waits: fed from a timer the wait's
// message dispatch runs.
TMemSocket* gListSocket = nullptr;
// The list and its socket are globals because a timer procedure has no parameter to pass them in.
Bytes gList;
// The timer would repeat, so it is stopped before the feed and the list arrives once.
void CALLBACK FeedList(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (gListSocket) gListSocket->Feed(gList);
}

TEST_F(ClientTest, RecordingListIsWaitedForUpTo5Seconds) {
  TmyStringList list(16, 1024);
  // Attached but not challenged, the link refuses at once: no wait and no request sent.
  Attach();
  EXPECT_FALSE(client->RequestRecordingList(&list));  // still connecting
  EXPECT_EQ(SentOf(RMT_PKT_RECORDING_LIST_REQUEST), 0);
  client->Disconnect(0);

  Connect();
  gList = Packet(RMT_PKT_RECORDING_LIST, N(), 12 + 14);
  memcpy(gList.data() + 12, "a.ddc\r\nb.rxw\r\n", 14);
  gListSocket = socket;
  // The timer runs only when messages are dispatched, so the list can arrive only if the wait does
  // that. The driven clock stands still meanwhile, so the wait cannot run out before the timer
  // fires.
  SetTimer(nullptr, 0, 1, FeedList);
  EXPECT_TRUE(client->RequestRecordingList(&list));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_STREQ(list.GetString(1)->GetText(), "b.rxw");
  // The wait dispatches the program's messages: other sends (a scope
  // refresh's tuning) may go beside the request.
  std::vector<Bytes> sent = Sent();
  auto request = std::find_if(sent.begin(), sent.end(), [](const Bytes& b) { return b[0] == RMT_PKT_RECORDING_LIST_REQUEST; });
  ASSERT_NE(request, sent.end());
  EXPECT_EQ(request->size(), 17u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request->data() + 12)), "ddc");

  // No answer: the driven clock passes 5000 ms; a late list is ignored.
  list.Clear();
  // Makes each look at the clock cost 700 ms, so the 5 seconds pass in a few reads and without
  // real waiting. It is set back to 0 straight after.
  gTickStep = 700;
  EXPECT_FALSE(client->RequestRecordingList(&list));
  gTickStep = 0;
  // The caller's list must be forgotten once the wait has failed: by now it could be gone, and a
  // late answer may not write to it.
  socket->Feed(gList);
  EXPECT_EQ(list.GetCount(), 0);
  gListSocket = nullptr;
}

TEST_F(ClientTest, ScanListIsCutTo10922Items) {
  Connect();
  socket->writeWaiting = true;
  struct Case {
    unsigned count, sent;
    bool noted;
  } cases[] = {{3, 3, false}, {10922, 10922, false}, {10923, 10922, true}};
  // An item takes 12 bytes after 29 of header and fields: 3 items make 65 bytes, 10922 make
  // 131093. One item more is cut to the same 131093 and noted in the log; a list of exactly 10922
  // goes whole and without a note.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const int lines = data->ClientLog.GetCount();
    std::vector<uint8_t> items(size_t(c.count) * 12, 0x5A);
    client->SendScanList(c.count, items.data(), 7, 9);
    TK418RMT_Header queued[64];
    int n = client->GetQueuedHeaders(queued, 64);
    ASSERT_GT(n, 0);
    EXPECT_EQ(queued[n - 1].type, RMT_PKT_SCAN_LIST);
    EXPECT_EQ(queued[n - 1].totalLength, 29 + 12 * c.sent);
    EXPECT_EQ(data->ClientLog.GetCount() > lines, c.noted);
    if (c.noted) {
      EXPECT_EQ(LastLog(), "Scanning too much items");
    }
  }
}

}  // namespace
