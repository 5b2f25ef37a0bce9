// HALVEX_GUI_TEST: the client link runs in a real main window on the scripted receiver.
// The seeded mutation run over what only a client takes: spectrum lines raw
// and packed, audio blocks raw and Vorbis (real encoder packets, mutated and
// random payloads), recording lists, challenges and initialisations, fed to a
// client link connecting or connected, as master or listener, in chunks.
// No input may crash or run unbounded; a close carries a code the protocol
// names; what reaches the channel stays finite and the decoders' rates stay
// those a resampler serves. The seed is printed on failure.
#include <gtest/gtest.h>

#include <vorbis/codec.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../channels/tests/channelfixture.h"
#include "RMTunit.h"
#include "mainUnit.h"
#include "panelUnit.h"
#include "rmtauth.h"
#include "rmtclient.h"
#include "rmtmemsocket.h"
#include "rmtvorbis.h"
#include "ruzodu.h"
#include "windowfixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a zeroed packet of length bytes, header included, with the header at the front, so length
// must be at least the header's size. Callers fill in the other fields.
Bytes Packet(int type, int channel, uint32_t length) {
  Bytes b(length, 0);
  TK418RMT_Header h{uint8_t(type), 0, 0, uint8_t(channel), length, 0};
  memcpy(b.data(), &h, sizeof h);
  return b;
}
// A write that would run past the end is dropped. The mutations depend on this, since they hit any
// kind of packet: a four-byte value at 24 needs 28 bytes, but the recording list has only 12 + 14
// = 26.
template <class T> void Put(Bytes& b, size_t at, T value) {
  if (at + sizeof value <= b.size()) memcpy(b.data() + at, &value, sizeof value);
}

class ClientMutationTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxclm", true);
    LoadTextTable();
    SetAudioSinkFactory(&TFakeSink::Make);
    window = new TK418window(device);
    data = window->GetData();
    data->NetworkLogDetails = 1;
    window->OnPluginNotify.Bind(&ClientMutationTest::Notified, this);
    client = window->GetNetClient();
    // N is the channel byte of the receiver-wide packets built in Samples, held to 20 at most.
    N = int(data->DeviceInfo.ChannelCount < 20 ? data->DeviceInfo.ChannelCount : 20);
  }
  void TearDown() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    delete window;
    SetAudioSinkFactory(nullptr);
    TK418WindowFixture::TearDown();
  }
  // Counts bad samples instead of failing, so one total is checked after the last round. The
  // floats begin 16 bytes in and (b - 20) / 4 of them are read: b = 660 gives 160.
  void Notified(uint32_t code, int32_t a, int32_t b, void* p) {
    if (code != 0x0E07 || a != 8 || !p || b <= 20) return;
    const float* f = reinterpret_cast<const float*>(static_cast<uint8_t*>(p) + 16);
    for (int i = 0; i < (b - 20) / 4; ++i)
      if (!std::isfinite(f[i])) ++nonFinite;
  }

  // Valid packets of the kinds a client takes.
  std::vector<Bytes> Samples(std::mt19937& rng) {
    // The order matters: challenge, master initialisation and notice must stay the last three, as
    // the test finds the first two by counting back from the end. MakeVorbis has to run earlier,
    // or its packets are missing here.
    std::vector<Bytes> out;
    const uint32_t bins = data->Window->GetPanel()->GetDemod(0)->GetSpectrumBuffer(0)->GetBinCount();
    Bytes values(bins);
    for (auto& v : values) v = uint8_t(rng());
    Bytes raw = Packet(RMT_PKT_SPECTRUM, 0, 26 + bins);
    Put<uint32_t>(raw, 20, bins);
    raw[24] = 1;
    memcpy(raw.data() + 26, values.data(), bins);
    out.push_back(raw);
    TmyPackedStream packer(65536, 16777216, 6);
    Bytes flat(bins, 90);
    packer.Write(flat.data(), bins);
    packer.FinishPack();
    Bytes packed(packer.GetSize());
    packer.Read(packed.data(), unsigned(packed.size()), true);
    Bytes line = Packet(RMT_PKT_SPECTRUM, N, uint32_t(26 + packed.size()));
    Put<uint32_t>(line, 16, bins);
    Put<uint32_t>(line, 20, uint32_t(packed.size()));
    line[24] = 2;
    memcpy(line.data() + 26, packed.data(), packed.size());
    out.push_back(line);

    Bytes audio = Packet(RMT_PKT_AUDIO, 0, 24 + 4 * 160);
    Put<uint32_t>(audio, 12, 8000);
    Put<uint32_t>(audio, 16, 160);
    for (int i = 0; i < 160; ++i) Put<float>(audio, 24 + 4 * i, float(sin(i * 0.3)));
    out.push_back(audio);
    for (const Bytes& v : vorbis) out.push_back(v);

    Bytes list = Packet(RMT_PKT_RECORDING_LIST, N, 12 + 14);
    memcpy(list.data() + 12, "a.ddc\r\nb.rxw\r\n", 14);
    out.push_back(list);
    TK418RMT_ServerSecret none;
    uint8_t nonce[kRMTNonceSize];
    Bytes challenge = Packet(RMT_PKT_AUTH_CHALLENGE, N, sizeof(TK418RMT_AuthChallenge));
    RMTFillChallenge(reinterpret_cast<TK418RMT_AuthChallenge*>(challenge.data()), none, nonce);
    out.push_back(challenge);
    Bytes master = Packet(RMT_PKT_INIT_MASTER, N, 20);
    memcpy(master.data() + 12, "SRV00001", 8);
    out.push_back(master);
    Bytes notice = Packet(RMT_PKT_NOTICE, N, 20);
    memcpy(notice.data() + 12, "hello", 5);
    out.push_back(notice);
    return out;
  }
  // Some Vorbis packets of the server's encoder at 32 kHz, 32 kbps.
  void MakeVorbis() {
    TK418RMT_VorbisState s;
    ASSERT_TRUE(RMTVorbisEncoderInit(&s, 32000, 32768, nullptr));
    for (int block = 0; block < 20; ++block) {
      float** buffer = vorbis_analysis_buffer(&s.dsp, 640);
      for (int i = 0; i < 640; ++i) buffer[0][i] = float(0.4 * sin((block * 640 + i) * 0.1));
      vorbis_analysis_wrote(&s.dsp, 640);
      // The encoder holds samples back, so one write may give no block or several; each analysed
      // block may likewise release no packet or more than one.
      while (vorbis_analysis_blockout(&s.dsp, &s.block) == 1) {
        vorbis_analysis(&s.block, nullptr);
        vorbis_bitrate_addblock(&s.block);
        ogg_packet op;
        while (vorbis_bitrate_flushpacket(&s.dsp, &op)) {
          uint32_t b = uint32_t(op.bytes);
          // The payload starts at byte 52 and three bytes follow it. The length at 16 counts from
          // byte 24: for b = 100 the packet has 155 bytes and the field holds 128, the 28 bytes of
          // fields plus the payload.
          Bytes p = Packet(RMT_PKT_AUDIO, 0, b + 55);
          Put<uint32_t>(p, 12, 32000);
          Put<uint32_t>(p, 16, b + 28);
          Put<uint32_t>(p, 20, 32768);
          Put<uint32_t>(p, 24, b);
          Put<uint32_t>(p, 28, uint32_t(op.b_o_s));
          Put<int64_t>(p, 36, op.granulepos);
          Put<int64_t>(p, 44, op.packetno);
          memcpy(p.data() + 52, op.packet, b);
          vorbis.push_back(p);
        }
      }
    }
    RMTVorbisClear(&s);
  }

  TK418window* window = nullptr;
  TK418windowData* data = nullptr;
  TK418RMT_Client* client = nullptr;
  std::vector<Bytes> vorbis;
  int N = 0;
  int nonFinite = 0;
};

TEST_F(ClientMutationTest, SeededMutationsOfTheClientsPackets) {
  MakeVorbis();
  ASSERT_GE(vorbis.size(), 3u);
  // A fixed seed brings the same rounds again, and the traces name the round that failed.
  const unsigned seed = 0x47C1u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<Bytes> valid = Samples(rng);
  int closes = 0, kept = 0;
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TMemSocketRecord record;
    auto* socket = new TMemSocket(&record);
    client->Start(socket, data, "10.1.2.3", 2000);
    client->OnSocketConnected();
    socket->writeWaiting = rng() % 2 == 0;
    // Connecting, or initialised as master or listener.
    int stage = int(rng() % 3);
    // Stage 0 leaves the link connecting, so the mutated packet arrives before any challenge. The
    // other stages feed the challenge and then the initialisation, after which the link must count
    // as connected.
    if (stage > 0) {
      socket->Feed(valid[valid.size() - 3]);  // the challenge
      Bytes init = stage == 1 ? valid[valid.size() - 2] : Bytes();
      if (stage == 2) {
        // A listener's initialisation with this receiver's own state.
        TK418RMT_Connection probe(nullptr, data, 3);
        const unsigned n = data->RXCount;
        init = Packet(RMT_PKT_INIT_LISTENER, N, uint32_t(20 + RMTStateSize(n)));
        memcpy(init.data() + 12, "SRV00002", 8);
        probe.FillReceiverState(reinterpret_cast<TK418RMT_ReceiverState*>(init.data() + 20));
      }
      socket->Feed(init);
      ASSERT_TRUE(client->IsConnected());
    }

    Bytes p = valid[rng() % valid.size()];
    int mutation = int(rng() % 9);
    switch (mutation) {
      case 0: Put<uint32_t>(p, 16, rng()); break;                     // unpacked length or count
      case 1: Put<uint32_t>(p, 20, rng() % 3 ? rng() % 70000 : rng()); break;  // data length or bit rate
      case 2: Put<uint32_t>(p, 24, rng()); break;                     // line count, Vorbis bytes
      case 3: Put<uint32_t>(p, 12, rng() % 2 ? rng() : rng() % 200000); break;  // kind, rate, version
      case 4: for (size_t i = 26; i < p.size(); ++i) p[i] = uint8_t(rng()); break;
      // Cuts the packet to between 12 and size - 1 bytes, so the header survives: a 26-byte list
      // keeps 12 to 25.
      case 5: if (p.size() > 13) p.resize(12 + rng() % (p.size() - 12)); break;
      case 6: p[3] = uint8_t(rng() % (N + 2)); break;
      case 7: for (int k = 0; k < 4; ++k) p[12 + rng() % (p.size() - 12)] ^= uint8_t(1 << (rng() % 8)); break;
      default: break;
    }
    // Set to the real size after the mutation, or a shortened packet would swallow the start of
    // the next one.
    reinterpret_cast<TK418RMT_Header*>(p.data())->totalLength = uint32_t(p.size());
    Bytes stream = p;
    for (int i = int(rng() % 3); i > 0; --i) {
      const Bytes& next = valid[rng() % valid.size()];
      stream.insert(stream.end(), next.begin(), next.end());
    }
    size_t at = 0;
    int feeds = 0;
    while (at < stream.size() && client->IsReady()) {
      // About half the chunks have at most 16 bytes and the others up to 4000, so packets arrive
      // both split and joined. The minimum of 1 keeps the loop moving.
      size_t chunk = 1 + rng() % (rng() % 2 ? 16 : 4000);
      if (chunk > stream.size() - at) chunk = stream.size() - at;
      socket->Feed(stream.data() + at, chunk);
      at += chunk;
      ASSERT_LT(++feeds, 100000);
    }
    ASSERT_LE(client->GetQueueCount(), 16);
    if (!client->IsReady()) {
      ++closes;
      std::string line = data->ClientLog.GetString(unsigned(data->ClientLog.GetCount() - 1))->GetText();
      size_t code = line.find("error code = ");
      if (code != std::string::npos) {
        // 13 is the length of the search text, so atoi starts at the number itself.
        int value = atoi(line.c_str() + code + 13);
        ASSERT_TRUE(value >= -5 && value <= 42) << line;
      } else {
        // A close by the peer's socket is not one of these rounds.
        ASSERT_EQ(line.find("closed"), std::string::npos) << line;
      }
    } else {
      ++kept;
      client->Disconnect(0);
    }
    for (unsigned ch = 0; ch < client->GetDecoderCount(); ++ch) {
      // Checked after a close too, since a mutated rate field can hold any 32-bit value and must
      // not reach the resampler unchecked.
      IRuzOduFilter* r = client->GetDecoder(ch)->resampler;
      ASSERT_GE(r->GetSampleRate(), 1000.0);
      ASSERT_LE(r->GetSampleRate(), 384000.0);
    }
    // Trimmed at the end of the round, once the close line has been read above.
    if (data->ClientLog.GetCount() > 1000) data->ClientLog.Clear();
  }
  EXPECT_EQ(nonFinite, 0);
  // Both outcomes must occur more than 50 times in 1500 rounds, which shows that the mutations
  // neither break every link nor leave every link untouched.
  EXPECT_GT(closes, 50);
  EXPECT_GT(kept, 50);
}

}  // namespace
