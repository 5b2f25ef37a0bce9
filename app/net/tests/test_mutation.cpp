// A seeded mutation run over valid packets of every type, through links of
// every role and state on the in-memory socket: header bytes, lengths,
// channels and flags changed, packets cut and repeated, payloads random,
// fed in chunks from one byte to several packets. No input may crash or
// run unbounded; a changed header closes with its own code and line, other
// input is taken or closes with a code the protocol names; queues stay
// bounded. The seed is printed on failure; a failing input becomes a case
// of the framing tests.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RMTunit.h"
#include "k418windowdata.h"
#include "rmtmemsocket.h"
#include "texttable.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr unsigned kN = 3;

class TFuzzLink : public TK418RMT_Connection {
public:
  using TK418RMT_Connection::TK418RMT_Connection;
  void SetState(int s) { linkState = s; }
  bool ProcessPacket(const TK418RMT_Packet* p) override {
    ++dispatched;
    return TK418RMT_Connection::ProcessPacket(p);
  }
  int dispatched = 0;
};

Bytes Valid(std::mt19937& rng, int type) {
  uint32_t length = kRMTTypes[type].minimumLength + rng() % 64;
  Bytes b(length);
  for (uint32_t i = 12; i < length; ++i) b[i] = uint8_t(rng());
  int channel = kRMTTypes[type].channel == TK418RMT_ChannelKind::Channel ? int(rng() % 2) : int(kN);
  TK418RMT_Header h{uint8_t(type), 0, 0, uint8_t(channel), length, 0};
  memcpy(b.data(), &h, sizeof h);
  return b;
}

// The code a changed header must close with; 1 when the header is sound.
int HeaderCode(const Bytes& b) {
  TK418RMT_Header h;
  memcpy(&h, b.data(), sizeof h);
  if (h.type >= kRMTPacketTypeCount || h.totalLength < 12) return -1;
  if (h.totalLength > kRMTMaxPacket) return -2;
  if (h.totalLength > b.size()) return 1;  // waits for bytes that never come
  if (h.errorFlag) return -3;
  if (h.channel > kN) return -4;
  return 1;
}

TEST(RMTMutation, SeededMutationsThroughEveryRoleAndState) {
  if (gTextTable.GetString(250)->GetLength() == 0) LoadTextTable();
  const unsigned seed = 0x46A0u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  TK418windowData data;
  data.DeviceInfo.ChannelCount = kN;
  data.RXCount = 2;
  data.NetworkLogDetails = 1;
  int closes = 0, kept = 0;
  for (int round = 0; round < 4000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int role = int(rng() % 4), state = 1 + int(rng() % 2);
    TMemSocketRecord record;
    auto* socket = new TMemSocket(&record);
    TFuzzLink link(socket, &data, role);
    link.SetState(state);
    socket->writeWaiting = rng() % 2 == 0;  // a queue that cannot drain

    Bytes first = Valid(rng, int(rng() % kRMTPacketTypeCount));
    int mutation = int(rng() % 8);
    switch (mutation) {
      case 0: first[0] = uint8_t(rng()); break;
      case 1: reinterpret_cast<TK418RMT_Header*>(first.data())->totalLength = rng() % 2 ? rng() : rng() % 40; break;
      case 2: first[3] = uint8_t(rng() % 8); break;
      case 3: first[2] = uint8_t(rng()); break;
      case 4: first.resize(12 + rng() % (first.size() - 11)); break;  // cut
      case 5: for (size_t i = 12; i < first.size(); ++i) first[i] = uint8_t(rng()); break;
      case 6: first[1] = uint8_t(rng()); break;  // the reserved byte is not checked
      default: break;                             // valid
    }
    const int expected = HeaderCode(first);
    Bytes stream = first;
    int more = int(rng() % 3);
    for (int i = 0; i < more; ++i) {
      Bytes next = rng() % 3 == 0 ? first : Valid(rng, int(rng() % kRMTPacketTypeCount));
      stream.insert(stream.end(), next.begin(), next.end());
    }
    int lines = data.ServerLog.GetCount() + data.ClientLog.GetCount();
    size_t at = 0;
    int feeds = 0;
    while (at < stream.size() && link.IsReady()) {
      size_t chunk = 1 + rng() % (rng() % 2 ? 16 : 4000);
      if (chunk > stream.size() - at) chunk = stream.size() - at;
      socket->Feed(stream.data() + at, chunk);
      at += chunk;
      ASSERT_LT(++feeds, 100000);
    }
    ASSERT_LE(link.dispatched, 1 + more);
    ASSERT_LE(link.GetQueueCount(), 2 * (1 + more));
    if (expected != 1) {
      ASSERT_FALSE(link.IsReady()) << "mutation " << mutation;
      ASSERT_EQ(link.dispatched, 0);
    }
    if (!link.IsReady()) {
      ++closes;
      TmyStringList& log = (role == 1 || role == 3) ? data.ServerLog : data.ClientLog;
      ASSERT_GT(log.GetCount() + 0, 0);
      std::string line = log.GetString(unsigned(log.GetCount() - 1))->GetText();
      size_t at = line.find("error code = ");
      ASSERT_NE(at, std::string::npos) << line;
      int code = atoi(line.c_str() + at + 13);
      if (expected != 1) {
        ASSERT_EQ(code, expected) << line;
      } else {
        ASSERT_TRUE(code >= -5 && code <= 42) << line;
      }
      ASSERT_GT(data.ServerLog.GetCount() + data.ClientLog.GetCount(), lines);
    } else {
      ++kept;
    }
    // Keep the logs small across rounds.
    if (data.ServerLog.GetCount() > 1000) data.ServerLog.Clear();
    if (data.ClientLog.GetCount() > 1000) data.ClientLog.Clear();
  }
  EXPECT_GT(closes, 100);
  EXPECT_GT(kept, 100);
}

}  // namespace
