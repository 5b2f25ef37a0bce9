// The link on the in-memory socket: the type table's shape, framing with
// its header checks and texts, the send queue's rounds, coalescing, the
// spectrum, results and audio flow control, the time-outs on the main
// clock seam, closing with its deferred release, and the state gate.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "RMTunit.h"
#include "k418windowdata.h"
#include "mainclock.h"
#include "mysysinfo.h"
#include "mysocket.h"
#include "rmtmemsocket.h"
#include "texttable.h"

namespace {

uint32_t gTicks = 1000;
DWORD Ticks() { return gTicks; }
int64_t Noon(bool) { return TmyDateTime::Ticks2000 + 43200 * TmyDateTime::TicksPerSecond; }

using Bytes = std::vector<uint8_t>;

Bytes MakePacket(int type, int channel, uint32_t length, uint8_t fill = 0) {
  Bytes b(length < 12 ? 12 : length, fill);
  TK418RMT_Header h{uint8_t(type), 0, 0, uint8_t(channel), length, 0};
  memcpy(b.data(), &h, sizeof h);
  return b;
}

// A link that records what reaches its dispatcher and can close on the
// k-th packet; its destruction is seen through a flag the test owns.
class TProbeLink : public TK418RMT_Connection {
public:
  using TK418RMT_Connection::TK418RMT_Connection;
  ~TProbeLink() override {
    if (destroyed) *destroyed = true;
  }
  bool ProcessPacket(const TK418RMT_Packet* p) override {
    seen.emplace_back(p->Bytes(), p->Bytes() + p->header.totalLength);
    if (int(seen.size()) == closeAt) {
      Disconnect(p->header.type);
      return false;
    }
    return dispatch ? TK418RMT_Connection::ProcessPacket(p) : true;
  }
  void SetState(int s) { linkState = s; }
  std::vector<Bytes> seen;
  int closeAt = -1;
  bool dispatch = false;
  bool* destroyed = nullptr;
};

class LinkTest : public ::testing::Test {
public:
  void SetUp() override {
    if (gTextTable.GetString(250)->GetLength() == 0) LoadTextTable();
    TK418ClockSeam seam;
    seam.tickCount = Ticks;
    seam.now = Noon;
    seam.processTimes = [](int64_t* k, int64_t* u) -> BOOL {
      *k = *u = 0;
      return TRUE;
    };
    SetMainClockSeam(&seam);
    gTicks = 1000;
    data.DeviceInfo.ChannelCount = 3;  // N
    data.RXCount = 2;                  // channels open
    data.NetworkLogDetails = 1;        // close lines carry their code
    ResetLastRMTPacket();
  }
  void TearDown() override {
    delete link;
    SetMainClockSeam(nullptr);
  }
  TProbeLink* Make(int role) {
    socket = new TMemSocket(&record);
    link = new TProbeLink(socket, &data, role);
    return link;
  }
  // The last line of a log without its time stamp.
  std::string LastLine(bool server) {
    TmyStringList& log = server ? data.ServerLog : data.ClientLog;
    if (log.GetCount() == 0) return "";
    std::string line = log.GetString(unsigned(log.GetCount() - 1))->GetText();
    size_t blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
  }
  int LogCount(bool server) { return (server ? data.ServerLog : data.ClientLog).GetCount(); }
  // Lets go of a link closed by its own handling (released in OnStateChanged).
  void ReleaseOnClose() { link->OnStateChanged.Bind(&LinkTest::Released, this); }
  void Released(TK418RMT_Connection* l) {
    l->Release();
    link = nullptr;
  }

  TK418windowData data;
  TMemSocketRecord record;
  TMemSocket* socket = nullptr;
  TProbeLink* link = nullptr;
};

TEST(RMTTables, EveryTypeInOrderWithItsShape) {
  ASSERT_EQ(kRMTPacketTypeCount, 43);
  struct Row {
    int type;
    uint32_t minimum;
    TK418RMT_ChannelKind channel;
    TK418RMT_Coalesce coalesce;
  };
  const Row rows[] = {
      {0, 20, TK418RMT_ChannelKind::Receiver, TK418RMT_Coalesce::None},
      {1, 1200, TK418RMT_ChannelKind::Receiver, TK418RMT_Coalesce::None},
      {2, 1332, TK418RMT_ChannelKind::Receiver, TK418RMT_Coalesce::None},
      {3, 26, TK418RMT_ChannelKind::ChannelOrReceiver, TK418RMT_Coalesce::PerLink},
      {5, 21, TK418RMT_ChannelKind::Channel, TK418RMT_Coalesce::Channel},
      {7, 16, TK418RMT_ChannelKind::AsRequest, TK418RMT_Coalesce::None},
      {9, 76, TK418RMT_ChannelKind::Receiver, TK418RMT_Coalesce::Receiver},
      {10, 12, TK418RMT_ChannelKind::Channel, TK418RMT_Coalesce::AnyChannel},
      {13, 80, TK418RMT_ChannelKind::Channel, TK418RMT_Coalesce::Channel},
      {18, 24, TK418RMT_ChannelKind::Channel, TK418RMT_Coalesce::QueueLimit},
      {21, 17, TK418RMT_ChannelKind::Receiver, TK418RMT_Coalesce::Receiver},
      {30, 57, TK418RMT_ChannelKind::Receiver, TK418RMT_Coalesce::Receiver},
      {38, 13, TK418RMT_ChannelKind::Receiver, TK418RMT_Coalesce::None},
      {39, 29, TK418RMT_ChannelKind::Receiver, TK418RMT_Coalesce::None},
      {40, 12, TK418RMT_ChannelKind::None, TK418RMT_Coalesce::None},
      {42, 32, TK418RMT_ChannelKind::Channel, TK418RMT_Coalesce::None},
  };
  for (int i = 0; i < kRMTPacketTypeCount; ++i) {
    EXPECT_EQ(kRMTTypes[i].type, i);
    EXPECT_GE(kRMTTypes[i].minimumLength, kRMTHeaderSize) << i;
    EXPECT_EQ(kRMTTypes[i].direction == TK418RMT_Direction::Unused, i == 40) << i;
    for (int j = 0; j < i; ++j)
      if (i != 40 && j != 40) {
        EXPECT_STRNE(kRMTTypes[i].name, kRMTTypes[j].name);
      }
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(kRMTTypes[r.type].minimumLength, r.minimum);
    EXPECT_EQ(kRMTTypes[r.type].channel, r.channel);
    EXPECT_EQ(kRMTTypes[r.type].coalesce, r.coalesce);
  }
  EXPECT_EQ(kRMTCloseBadTypeOrShort, -1);
  EXPECT_EQ(kRMTCloseTooBig, -2);
  EXPECT_EQ(kRMTCloseErrorFlag, -3);
  EXPECT_EQ(kRMTCloseBadChannel, -4);
  EXPECT_EQ(kRMTCloseMismatch, -5);
  EXPECT_EQ(RMTStateSize(1), 1180u);
}

TEST_F(LinkTest, HeaderAndBodyWaitForTheirBytesAndThreePacketsGoInOneRead) {
  Make(1);
  Bytes a = MakePacket(RMT_PKT_PING, 3, 12), b = MakePacket(RMT_PKT_NOTICE, 3, 40, 'x'),
        c = MakePacket(RMT_PKT_SPECTRUM_RATE, 3, 20);
  socket->Feed(b.data(), 5);
  socket->Feed(b.data() + 5, 6);
  EXPECT_EQ(link->seen.size(), 0u);
  EXPECT_EQ(socket->input.size(), 11u);  // nothing taken before the header is whole
  socket->Feed(b.data() + 11, 20);
  EXPECT_EQ(link->seen.size(), 0u);
  socket->Feed(b.data() + 31, 9);
  ASSERT_EQ(link->seen.size(), 1u);
  EXPECT_EQ(link->seen[0], b);
  Bytes three = a;
  three.insert(three.end(), b.begin(), b.end());
  three.insert(three.end(), c.begin(), c.end());
  socket->Feed(three);
  ASSERT_EQ(link->seen.size(), 4u);
  EXPECT_EQ(link->seen[1], a);
  EXPECT_EQ(link->seen[2], b);
  EXPECT_EQ(link->seen[3], c);
  EXPECT_EQ(link->GetStatistics()->bytesReceived, 40u + 12 + 40 + 20);
  EXPECT_EQ(GetLastRMTPacket().type, uint32_t(RMT_PKT_SPECTRUM_RATE));
  EXPECT_EQ(GetLastRMTPacket().length, 20u);
}

TEST_F(LinkTest, EveryTypeSplitAtEveryByteDecodesTheSame) {
  Make(1);
  for (int type = 0; type < kRMTPacketTypeCount; ++type) {
    uint32_t length = kRMTTypes[type].minimumLength + 7;
    Bytes p = MakePacket(type, type % 4, length);
    for (uint32_t i = 12; i < length; ++i) p[i] = uint8_t(i * 7 + type);
    for (uint32_t cut = 1; cut < length; ++cut) {
      link->seen.clear();
      socket->Feed(p.data(), cut);
      socket->Feed(p.data() + cut, length - cut);
      ASSERT_EQ(link->seen.size(), 1u) << type << " cut " << cut;
      ASSERT_EQ(link->seen[0], p) << type << " cut " << cut;
    }
  }
  EXPECT_EQ(socket->input.size(), 0u);
}

TEST_F(LinkTest, HeaderErrorsCloseWithTheirCodesAndTexts) {
  struct Case {
    int type, channel, flag;
    uint32_t length;
    int role;
    const char* line;  // empty: accepted
  };
  // Last packet before each case: a 20-byte type 37.
  const Case cases[] = {
      {43, 3, 0, 20, 1, "Packet unknown, ID=43, size=20, LastID=37, LastSize=20"},
      {6, 3, 0, 11, 1, "Packet size too small, ID=6, size=11, LastID=37"},
      {6, 3, 0, 131097, 1, "Packet size too big, ID=6, size=131097, LastID=37"},
      {6, 3, 1, 12, 1, "Disconnecting 127.0.0.1, error code = -3: "},
      {6, 4, 0, 12, 1, "Disconnecting 127.0.0.1, error code = -4: "},
      {6, 4, 0, 12, 0, "Disconnecting from the server (error code = -4: "},
      {38, 3, 0, 131096, 0, ""},
      {6, 3, 0, 12, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Make(c.role);
    link->SetState(2);
    socket->Feed(MakePacket(RMT_PKT_SPECTRUM_RATE, 3, 20));
    bool server = c.role == 1;
    int before = LogCount(server);
    Bytes p = MakePacket(c.type, c.channel, c.length);
    p[2] = uint8_t(c.flag);
    if (c.length < 12 || c.length > kRMTMaxPacket) p.resize(12);
    socket->Feed(p);
    if (*c.line == 0) {
      EXPECT_TRUE(link->IsReady());
      EXPECT_EQ(link->seen.size(), 2u);
      EXPECT_EQ(LogCount(server), before);
    } else {
      EXPECT_FALSE(link->IsReady());
      EXPECT_EQ(link->GetLinkState(), 0);
      EXPECT_EQ(link->seen.size(), 1u);
      ASSERT_GT(LogCount(server), before);
      // The framing text, then the closing line with the code.
      std::string first = (server ? data.ServerLog : data.ClientLog).GetString(unsigned(before))->GetText();
      EXPECT_NE(first.find(c.line), std::string::npos) << first;
      EXPECT_TRUE(record.destroyed);
    }
    delete link;
    link = nullptr;
    record = {};
  }
  // The header codes themselves, with /rmtlog off: the -1 and -2 lines.
  data.NetworkLogDetails = 0;
  Make(1);
  socket->Feed(MakePacket(43, 3, 20));
  EXPECT_EQ(LastLine(true), "Disconnecting 127.0.0.1");
}

TEST_F(LinkTest, QueueRoundsStopPast100000BytesAndOnARefusal) {
  Make(1);
  EXPECT_EQ(socket->buffered, false);
  socket->writeWaiting = true;  // a write in progress: queueing does not flush
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(link->QueuePacket(NewRMTPacket(RMT_PKT_AUDIO, 0, 4000), nullptr));
  EXPECT_EQ(record.sends, 0);
  socket->writeWaiting = false;
  // Whole packets, four (16000 bytes) to a send: 26 in the first round,
  // whose last send asks for the write notification.
  socket->RaiseWrite();
  EXPECT_EQ(record.sends, 7);
  EXPECT_EQ(socket->output.size(), 104000u);
  EXPECT_EQ(link->GetQueueCount(), 4);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(record.noPost[size_t(i)]) << i;
  EXPECT_FALSE(record.noPost[6]);
  socket->RaiseWrite();
  EXPECT_EQ(record.sends, 8);
  EXPECT_TRUE(record.noPost[7]) << "an emptied queue needs no write notification";
  EXPECT_EQ(link->GetQueueCount(), 0);
  EXPECT_EQ(link->GetStatistics()->bytesSent, 120000u);
  ASSERT_EQ(socket->output.size(), 120000u);
  // In order: each packet's header where its 4000 bytes begin.
  for (size_t at = 0; at < socket->output.size(); at += 4000) {
    uint32_t length;
    memcpy(&length, socket->output.data() + at + 4, 4);
    ASSERT_EQ(socket->output[at], RMT_PKT_AUDIO) << at;
    ASSERT_EQ(length, 4000u) << at;
  }

  // A refused packet stays at the head, the round ends with a zero-length
  // send; a packet larger than the room does the same.
  socket->refuse = true;
  ASSERT_TRUE(link->QueuePacket(NewRMTPacket(RMT_PKT_PING, 3, 12), nullptr));
  EXPECT_EQ(link->GetQueueCount(), 1);
  EXPECT_EQ(record.zeroSends, 1);
  socket->refuse = false;
  socket->outputFree = 100;
  ASSERT_TRUE(link->QueuePacket(NewRMTPacket(RMT_PKT_NOTICE, 3, 200), nullptr));
  EXPECT_EQ(record.sends, 9);  // the ping went, the notice waits for room
  EXPECT_EQ(socket->output.size(), 120012u);
  EXPECT_EQ(link->GetQueueCount(), 1);
  EXPECT_EQ(record.zeroSends, 2);

  // A refused send of several packets puts them all back at the head, in
  // their order, and they go together once the socket takes them.
  socket->outputFree = 1u << 20;
  socket->writeWaiting = true;
  for (int type : {RMT_PKT_PING, RMT_PKT_AUDIO, RMT_PKT_SPECTRUM})
    ASSERT_TRUE(link->QueuePacket(NewRMTPacket(type, 0, 40), nullptr));
  socket->writeWaiting = false;
  socket->refuse = true;
  socket->RaiseWrite();
  EXPECT_EQ(record.zeroSends, 3);
  TK418RMT_Header h[4];
  ASSERT_EQ(link->GetQueuedHeaders(h, 4), 4);
  EXPECT_EQ(h[0].type, RMT_PKT_NOTICE);
  EXPECT_EQ(h[1].type, RMT_PKT_PING);
  EXPECT_EQ(h[3].type, RMT_PKT_SPECTRUM);
  socket->refuse = false;
  socket->RaiseWrite();
  EXPECT_EQ(record.sends, 10);
  EXPECT_EQ(link->GetQueueCount(), 0);
  ASSERT_EQ(socket->output.size(), 120012u + 200 + 3 * 40);
  EXPECT_EQ(socket->output[120012], RMT_PKT_NOTICE);
  EXPECT_EQ(socket->output[120212 + 80], RMT_PKT_SPECTRUM);
}

TEST_F(LinkTest, ClosedLinkQueuesNothingAndCoalescingKeepsOthers) {
  TK418RMT_Connection idle(nullptr, nullptr, 0);
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_PING, 3, 12);
  EXPECT_FALSE(idle.QueuePacket(p, nullptr));
  FreeRMTPacket(p);
  EXPECT_EQ(idle.GetQueueCount(), 0);
  idle.Disconnect(0);  // no owner: only traced
  EXPECT_EQ(idle.GetLinkState(), 0);

  Make(1);
  socket->writeWaiting = true;
  const int queued[][2] = {{11, 0}, {11, 1}, {12, 0}, {11, 0}, {11, 2}, {12, 1}};
  for (auto& q : queued) ASSERT_TRUE(link->QueuePacket(NewRMTPacket(q[0], q[1], 20), nullptr));
  link->RemoveQueued(11, 0);
  link->RemoveQueued(12, -1);
  TK418RMT_Header h[8];
  ASSERT_EQ(link->GetQueuedHeaders(h, 8), 2);
  EXPECT_EQ(h[0].channel, 1);
  EXPECT_EQ(h[1].channel, 2);
  uint32_t stamp = 99;
  ASSERT_TRUE(link->QueuePacket(NewRMTPacket(6, 3, 12), &stamp));
  link->GetQueuedHeaders(h, 8);
  EXPECT_EQ(h[2].sendTime, stamp);
}

TEST_F(LinkTest, SpectraThinByTheDividerAndFoldSkippedLines) {
  Make(3);
  link->SetState(2);
  link->SetSpectrumStream(2, {1, 0, 3});
  socket->writeWaiting = true;
  Bytes line = MakePacket(RMT_PKT_SPECTRUM, 1, 26 + 10);
  auto* l = reinterpret_cast<TK418RMT_SpectrumLine*>(line.data());
  l->kind = 0;
  l->dataLength = 10;
  for (int i = 1; i <= 9; ++i) link->RelaySpectrum(reinterpret_cast<TK418RMT_Packet*>(line.data()));
  TK418RMT_Header h[8];
  ASSERT_EQ(link->GetQueuedHeaders(h, 8), 3);  // the 1st, 5th and 9th
  socket->writeWaiting = false;
  socket->RaiseWrite();
  ASSERT_EQ(socket->output.size(), 3u * 36);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(socket->output[size_t(i) * 36 + 24], 4);
  socket->output.clear();
  // Five older lines of the stream waiting (counts 1 to 5) and one of
  // another kind: the 4th and 5th go, their counts fold into the new one.
  socket->writeWaiting = true;
  for (int i = 1; i <= 6; ++i) {
    TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_SPECTRUM, 1, 36);
    auto* q = reinterpret_cast<TK418RMT_SpectrumLine*>(p);
    q->kind = i == 6 ? 1 : 0;
    q->lineCount = uint8_t(i);
    ASSERT_TRUE(link->QueuePacket(p, nullptr));
  }
  link->SetSpectrumStream(2, {1, 0, 3});
  gTicks += 5000;
  link->RelaySpectrum(reinterpret_cast<TK418RMT_Packet*>(line.data()));
  ASSERT_EQ(link->GetQueuedHeaders(h, 8), 5);
  socket->writeWaiting = false;
  socket->RaiseWrite();
  ASSERT_EQ(socket->output.size(), 5u * 36);
  const uint8_t* out = socket->output.data();
  const int counts[] = {1, 2, 3, 6, 4 + 4 + 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i * 36 + 24], counts[i]) << i;
  EXPECT_EQ(out[4 * 36 + 25], 1);
  EXPECT_EQ(out[2 * 36 + 25], 0);
  EXPECT_EQ(LastLine(true).rfind("Skipped spectrum buffer to 127.0.0.1 (", 0), 0u) << LastLine(true);
  // Disabled streams and other kinds are not relayed.
  link->SetSpectrumStream(2, {0, 0, 0});
  l->kind = 7;
  link->RelaySpectrum(reinterpret_cast<TK418RMT_Packet*>(line.data()));
  EXPECT_EQ(link->GetQueueCount(), 0);
}

TEST_F(LinkTest, ResultsGoSecondThenEveryFourthAndAudioStopsPast1000) {
  Make(3);
  link->SetState(2);
  socket->writeWaiting = true;
  Bytes results = MakePacket(RMT_PKT_DEMOD_RESULTS, 1, 121);
  std::vector<int> relayed;
  for (int i = 1; i <= 10; ++i) {
    int before = record.sends;
    socket->writeWaiting = false;
    link->RelayDemodResults(reinterpret_cast<TK418RMT_Packet*>(results.data()), false);
    if (record.sends > before) relayed.push_back(i);
  }
  EXPECT_EQ(relayed, (std::vector<int>{2, 6, 10}));
  int before = record.sends;
  link->RelayDemodResults(reinterpret_cast<TK418RMT_Packet*>(results.data()), true);
  EXPECT_EQ(record.sends, before + 1);

  socket->writeWaiting = true;
  Bytes audio = MakePacket(RMT_PKT_AUDIO, 0, 24 + 40);
  for (int i = 0; i < 1001; ++i) link->RelayAudio(reinterpret_cast<TK418RMT_Packet*>(audio.data()));
  EXPECT_EQ(link->GetQueueCount(), 1001);
  int lines = LogCount(true);
  gTicks += 5000;
  for (int i = 0; i < 5; ++i) link->RelayAudio(reinterpret_cast<TK418RMT_Packet*>(audio.data()));
  EXPECT_EQ(link->GetQueueCount(), 1001);
  EXPECT_EQ(LogCount(true), lines + 1);
  EXPECT_EQ(LastLine(true), "Skipped audio data to 127.0.0.1");
  gTicks += 1001;
  link->RelayAudio(reinterpret_cast<TK418RMT_Packet*>(audio.data()));
  EXPECT_EQ(LogCount(true), lines + 2);
}

TEST_F(LinkTest, TimeOutsOnTheMainClockAcrossTheWrap) {
  struct Case {
    uint32_t start;
    uint32_t elapsed;
    int state;
    uint32_t thresholdBack;  // threshold = now - back; 0: off
    bool closes;
    const char* notice;
  };
  const Case cases[] = {
      {1000, 30000, 1, 0, false, ""},
      {1000, 30001, 1, 0, true, "Timeout while connecting"},
      {0xFFFFF000u, 30001, 1, 0, true, "Timeout while connecting"},
      {0xFFFFF000u, 29000, 1, 0, false, ""},
      {1000, 3600000, 2, 0, false, ""},
      {0xFFFFFF00u, 600000, 2, 300000, true, "Timeout inactivity"},
      {1000, 200000, 2, 300000, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    gTicks = c.start;
    Make(1);
    link->SetState(c.state);
    gTicks = c.start + c.elapsed;
    bool destroyed = false;
    link->destroyed = &destroyed;
    ReleaseOnClose();
    uint32_t threshold = c.thresholdBack ? gTicks - c.thresholdBack : 0;
    bool kept = link->CheckTimeouts(threshold);
    EXPECT_EQ(kept, !c.closes);
    EXPECT_EQ(destroyed, c.closes);
    if (c.closes) {
      EXPECT_TRUE(record.destroyed);
      std::string line = LastLine(true);
      EXPECT_EQ(line, "Disconnecting 127.0.0.1, error code = 0: " + std::string(GetErrorText(0).GetText()));
      std::string logged = data.ServerLog.GetString(unsigned(LogCount(true) - 2))->GetText();
      EXPECT_NE(logged.find(c.state == 1 ? "127.0.0.1 Timeout while connecting" : "127.0.0.1 timeout"),
                std::string::npos);
    } else {
      delete link;
    }
    link = nullptr;
    record = {};
  }
}

TEST_F(LinkTest, NoticeReachesThePeerBeforeTheClose) {
  Make(1);
  TMemSocket* s = socket;
  gTicks += 30001;
  bool destroyed = false;
  link->destroyed = &destroyed;
  Bytes seen;
  struct Spy {
    Bytes* out;
    TMemSocket* s;
    void Changed(TK418RMT_Connection*) { *out = s->output; }
  } spy{&seen, s};
  link->OnStateChanged.Bind(&Spy::Changed, &spy);
  EXPECT_FALSE(link->CheckTimeouts(0));
  ASSERT_EQ(seen.size(), 13u + strlen("Timeout while connecting"));
  EXPECT_EQ(seen[0], RMT_PKT_NOTICE);
  EXPECT_EQ(seen[3], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(seen.data()) + 12), "Timeout while connecting");
}

TEST_F(LinkTest, CloseInTheMiddleOfAReadReleasesAfterTheNotification) {
  Make(1);
  link->SetState(2);
  link->closeAt = 2;
  bool destroyed = false;
  link->destroyed = &destroyed;
  bool destroyedInHandler = true;
  size_t watchedSeen = 0;
  struct Owner {
    LinkTest* test;
    bool* flag;
    bool* inHandler;
    size_t* seen;
    void Changed(TK418RMT_Connection* l) {
      *seen = static_cast<TProbeLink*>(l)->seen.size();
      l->Release();
      *inHandler = *flag;
      test->link = nullptr;
    }
  } owner{this, &destroyed, &destroyedInHandler, &watchedSeen};
  link->OnStateChanged.Bind(&Owner::Changed, &owner);
  Bytes three;
  for (int i = 0; i < 3; ++i) {
    Bytes p = MakePacket(RMT_PKT_PING, 3, 12);
    three.insert(three.end(), p.begin(), p.end());
  }
  socket->Feed(three);
  EXPECT_FALSE(destroyedInHandler);  // still alive while its handler ran
  EXPECT_EQ(watchedSeen, 2u);         // the third packet was never dispatched
  EXPECT_TRUE(destroyed);            // gone once the notification returned
  EXPECT_TRUE(record.destroyed);
  EXPECT_EQ(link, nullptr);
}

TEST_F(LinkTest, PeerCloseAndStaleCloseAndPendingLookUp) {
  Make(1);
  int changes = 0;
  struct Count {
    int* n;
    void Changed(TK418RMT_Connection*) { ++*n; }
  } count{&changes};
  link->OnStateChanged.Bind(&Count::Changed, &count);
  // A close from a socket that is no longer the link's: state 0, the event,
  // nothing deleted.
  TMemSocketRecord otherRecord;
  TMemSocket other(&otherRecord);
  link->OnClose(&other, 0);
  EXPECT_EQ(link->GetLinkState(), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(link->IsReady());
  EXPECT_FALSE(record.destroyed);
  EXPECT_FALSE(otherRecord.destroyed);
  // The peer closes: the socket goes after its own notification. A server
  // link looks its peer up only once its hello is accepted: none pending.
  socket->RaiseClose(10054);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(link->IsReady());
  EXPECT_TRUE(record.destroyed);
  EXPECT_EQ(record.lookupsStarted, 0);
  EXPECT_EQ(LastLine(true).rfind("Socket to 127.0.0.1 closed, err=10054: ", 0), 0u) << LastLine(true);
  // A link deleted while its look-up is pending cancels it.
  delete link;
  record = {};
  gTicks = 100000;  // the places earlier tests' look-ups held are free
  Make(0);
  delete link;
  link = nullptr;
  EXPECT_TRUE(record.lookupCancelled);
  EXPECT_TRUE(record.destroyed);
}

// Name look-ups run two at a time in the process; the next waiting one
// starts when one of them answers, a link that goes leaves the line, and a
// cancelled one (the system may go on) keeps its place for 10 s.
TEST_F(LinkTest, LookUpsRunTwoAtATime) {
  gTicks = 1000000;  // past the places earlier tests' look-ups held
  TK418RMT_Connection::StartLookups();
  TMemSocketRecord records[4];
  std::vector<TK418RMT_Connection*> links;
  for (TMemSocketRecord& r : records) links.push_back(new TK418RMT_Connection(new TMemSocket(&r), &data, 0));
  EXPECT_EQ(records[0].lookupsStarted + records[1].lookupsStarted, 2);
  EXPECT_EQ(records[2].lookupsStarted + records[3].lookupsStarted, 0);
  links[2]->Release();  // waiting: only leaves the line
  EXPECT_FALSE(records[2].lookupCancelled);
  links[0]->Release();  // running: cancelled, its place still held
  EXPECT_TRUE(records[0].lookupCancelled);
  EXPECT_EQ(records[3].lookupsStarted, 0);
  gTicks += 10000;
  TK418RMT_Connection::StartLookups();
  EXPECT_EQ(records[3].lookupsStarted, 1);
  links[1]->Release();
  links[3]->Release();
  gTicks += 10000;
  TK418RMT_Connection::StartLookups();
}

// Look-up buffers from the test's own blocks, so that it sees when one is
// given back.
struct TLookupBlocks {
  struct Block {
    std::vector<char> bytes;
    bool released = false;
  };
  std::deque<Block> blocks;
  static char* Allocate(void* self, unsigned size) {
    auto& b = static_cast<TLookupBlocks*>(self)->blocks.emplace_back();
    b.bytes.assign(size, char(0xA5));
    return b.bytes.data();
  }
  static void Release(void* self, char* buffer) {
    for (Block& b : static_cast<TLookupBlocks*>(self)->blocks)
      if (b.bytes.data() == buffer) b.released = true;
  }
};

// The system's cancel does not stop a running look-up, which writes its
// answer into the buffer later: a link that goes while its look-up runs
// leaves the buffer until no look-up can still write it (two minutes on
// the driven tick); a link whose look-up answered gives it back as it goes.
TEST_F(LinkTest, ALinkThatGoesWhileItsLookUpRunsLeavesItsBufferUntilNoAnswerCanCome) {
  TLookupBlocks blocks;
  const TmyLookupBufferSeam seam{&blocks, &TLookupBlocks::Allocate, &TLookupBlocks::Release};
  SetRMTLookupBufferSeam(&seam);
  gTicks = 2000000;  // past the places earlier tests' look-ups held
  TK418RMT_Connection::StartLookups();
  Make(0);
  ASSERT_EQ(record.lookupsStarted, 1);
  ASSERT_EQ(blocks.blocks.size(), 1u);
  delete link;
  link = nullptr;
  EXPECT_TRUE(record.lookupCancelled);
  EXPECT_FALSE(blocks.blocks[0].released) << "the look-up may still write it";
  gTicks += 119999;
  TK418RMT_Connection::StartLookups();
  EXPECT_FALSE(blocks.blocks[0].released);
  gTicks += 1;
  TK418RMT_Connection::StartLookups();
  EXPECT_TRUE(blocks.blocks[0].released);

  record = {};
  gTicks += 20000;
  Make(0);
  ASSERT_EQ(blocks.blocks.size(), 2u);
  socket->OnGetHost.Invoke(socket, WPARAM(0x4711), LPARAM(WSAHOST_NOT_FOUND) << 16);
  delete link;
  link = nullptr;
  EXPECT_TRUE(blocks.blocks[1].released) << "answered: given back with the link";
  SetRMTLookupBufferSeam(nullptr);
}

TEST_F(LinkTest, StateGateBeforeTheHello) {
  // A server link in state 1 takes the ping and closes on anything else
  // with the type as its code.
  Make(1);
  link->dispatch = true;
  socket->Feed(MakePacket(RMT_PKT_PING, 3, 12));
  EXPECT_TRUE(link->IsReady());
  EXPECT_EQ(socket->output.size(), 16u);  // the reply
  socket->Feed(MakePacket(RMT_PKT_SPECTRUM_RATE, 3, 20));
  EXPECT_FALSE(link->IsReady());
  EXPECT_EQ(LastLine(true).rfind("Disconnecting 127.0.0.1, error code = 37: ", 0), 0u);
  delete link;
  // A client link in state 1 ignores what does not set it up.
  Make(0);
  link->dispatch = true;
  Bytes notice = MakePacket(RMT_PKT_NOTICE, 3, 12 + 5);
  memcpy(notice.data() + 12, "hello", 5);  // no NUL: up to its second-to-last byte
  socket->Feed(MakePacket(RMT_PKT_PING_REPLY, 3, 16));
  socket->Feed(notice);
  EXPECT_TRUE(link->IsReady());
  EXPECT_EQ(LastLine(false), "hell");
}

// 100,000 pings before the hello (1.2 MB, no password needed) are framed a
// bounded part per read notification, each turn asking for the next: a
// second link's ping is answered between two turns, and turn after turn
// every ping is taken, none lost, the link still waiting for its hello.
TEST_F(LinkTest, APingFloodIsFramedInBoundedTurnsWithOtherLinksServedBetween) {
  Make(1);
  link->dispatch = true;
  socket->laterReads = false;
  constexpr size_t kPings = 100000;
  Bytes flood;
  flood.reserve(kPings * 12);
  const Bytes ping = MakePacket(RMT_PKT_PING, 3, 12);
  for (size_t i = 0; i < kPings; ++i) flood.insert(flood.end(), ping.begin(), ping.end());
  socket->Feed(flood);
  ASSERT_GT(link->seen.size(), 0u);
  EXPECT_LE(link->seen.size(), 1000u) << "one turn's share";
  EXPECT_EQ(record.readRequests, 1);
  EXPECT_EQ(socket->GetInputSize(), (kPings - link->seen.size()) * 12);

  TMemSocketRecord otherRecord;
  auto* otherSocket = new TMemSocket(&otherRecord);
  TProbeLink other(otherSocket, &data, 3);
  other.dispatch = true;
  otherSocket->Feed(ping);
  EXPECT_EQ(other.seen.size(), 1u);
  EXPECT_EQ(otherSocket->output.size(), 16u) << "its reply";

  int turns = 1;
  while (socket->readWanted && turns < int(kPings)) {
    const size_t before = link->seen.size();
    socket->RaiseRead();
    ++turns;
    ASSERT_GT(link->seen.size(), before);
    ASSERT_LE(link->seen.size() - before, 1000u);
  }
  EXPECT_EQ(link->seen.size(), kPings);
  EXPECT_EQ(socket->GetInputSize(), 0u);
  EXPECT_EQ(record.readRequests, turns - 1);
  EXPECT_GT(turns, 100);
  EXPECT_TRUE(link->IsReady());
  EXPECT_FALSE(link->IsConnected());
}

TEST_F(LinkTest, StreamPacketsSetTheirStreamsAndCheckTheirNumbers) {
  struct Case {
    int type;
    uint32_t first, spectrum;
    int closeCode;  // 0: kept
  };
  const Case cases[] = {
      {RMT_PKT_SPECTRUM_RATE, 5, 3, 0},
      {RMT_PKT_SPECTRUM_RATE, 5, 4, 37},
      {RMT_PKT_SPECTRUM_ENABLE, 1, 1, 0},
      {RMT_PKT_SPECTRUM_ENABLE, 1, 9, 35},
  };
  for (const Case& c : cases) {
    Make(3);
    link->dispatch = true;
    link->SetState(2);
    link->SetSpectrumStream(3, {0, 2, 0});
    Bytes p = MakePacket(c.type, 3, 20);
    auto* v = reinterpret_cast<TK418RMT_TwoValues*>(p.data());
    v->first = c.first;
    v->second = c.spectrum;
    socket->Feed(p);
    EXPECT_EQ(link->IsReady(), c.closeCode == 0);
    if (c.closeCode == 0 && c.type == RMT_PKT_SPECTRUM_RATE) {
      EXPECT_EQ(link->GetSpectrumStream(3).divider, 5u);
      EXPECT_EQ(link->GetSpectrumStream(4).divider, 5u);
      EXPECT_EQ(link->GetSpectrumStream(3).countdown, 2);
    }
    if (c.closeCode == 0 && c.type == RMT_PKT_SPECTRUM_ENABLE) {
      EXPECT_EQ(link->GetSpectrumStream(1).enabled, 1u);
    }
    if (c.closeCode) {
      std::string expect = "error code = " + std::to_string(c.closeCode) + ":";
      EXPECT_NE(LastLine(true).find(expect), std::string::npos) << LastLine(true);
    }
    delete link;
    link = nullptr;
  }
}

TEST_F(LinkTest, RecordingListNamesTheDDCRecordingsAndOneReplyWaits) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string folder = std::string(temp) + "hxrmtlist" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const char* name : {"a.DDC", "b.rxw", "c.wav"}) {
    HANDLE f = CreateFileA((folder + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
  }
  data.ServerRecDir = folder.c_str();
  for (int role : {1, 3}) {
    Make(role);
    link->dispatch = true;
    link->SetState(2);
    Bytes request = MakePacket(RMT_PKT_RECORDING_LIST_REQUEST, 3, 17);
    memcpy(request.data() + 12, "ddc", 3);
    socket->Feed(request);
    ASSERT_EQ(socket->output.size(), 26u) << role;
    EXPECT_EQ(socket->output[0], RMT_PKT_RECORDING_LIST);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(socket->output.data()) + 12, 14), "a.DDC\r\nb.rxw\r\n");
    // A peer that never reads: one list and one ping reply wait, the newest.
    socket->writeWaiting = true;
    Bytes ping = MakePacket(RMT_PKT_PING, 3, 12);
    for (int i = 0; i < 50; ++i) {
      socket->Feed(request);
      socket->Feed(ping);
    }
    EXPECT_EQ(link->GetQueueCount(), 2);
    delete link;
    link = nullptr;
  }
  for (const char* name : {"a.DDC", "b.rxw", "c.wav"}) DeleteFileA((folder + "\\" + name).c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST_F(LinkTest, CompressedAudioCarriesTheVorbisPacketAndStopsPast1000) {
  Make(3);
  link->SetState(2);
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  TK418RMT_VorbisPacket v{bytes, 5, 1, 0, 0x123456789ll, 7};
  link->SendAudio(1, 32000, 64 * 1024, v);
  ASSERT_EQ(socket->output.size(), 60u);
  auto* a = reinterpret_cast<TK418RMT_AudioVorbis*>(socket->output.data());
  EXPECT_EQ(a->header.type, RMT_PKT_AUDIO);
  EXPECT_EQ(a->header.channel, 1);
  EXPECT_EQ(a->sampleRate, 32000u);
  EXPECT_EQ(a->count, 33u);
  EXPECT_EQ(a->bitRate, 65536u);
  EXPECT_EQ(a->bytes, 5u);
  EXPECT_EQ(a->beginOfStream, 1u);
  EXPECT_EQ(a->granulePosition, 0x123456789ll);
  EXPECT_EQ(a->packetNumber, 7);
  EXPECT_EQ(memcmp(socket->output.data() + 52, bytes, 5), 0);
  EXPECT_EQ(socket->output[57] | socket->output[58] | socket->output[59], 0);
  socket->writeWaiting = true;
  for (int i = 0; i < 1010; ++i) link->SendAudio(1, 32000, 65536, v);
  EXPECT_EQ(link->GetQueueCount(), 1001);
}

TEST_F(LinkTest, AQueuePastSixteenMebibytesTakesNothingMoreAndClosesAtTheNextCheck) {
  Make(3);
  link->SetState(2);
  ReleaseOnClose();
  socket->writeWaiting = true;
  const unsigned size = 100000;
  int taken = 0;
  for (int i = 0; i < 200; ++i) {
    TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_SPECTRUM_RATE, 3, size);
    if (link->QueuePacket(p, nullptr)) {
      ++taken;
    } else {
      FreeRMTPacket(p);
    }
  }
  EXPECT_EQ(taken, int((16u << 20) / size));
  EXPECT_TRUE(link->IsQueueCapped());
  EXPECT_LE(link->GetQueuedBytes(), uint64_t(16u << 20));
  EXPECT_FALSE(link->CheckTimeouts(0));
  EXPECT_EQ(link, nullptr);  // released from its close
  EXPECT_NE(LastLine(true).find("error code = 0"), std::string::npos) << LastLine(true);
}

}  // namespace
