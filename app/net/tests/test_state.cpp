// HALVEX_GUI_TEST: the receiver state is filled from and applied to real
// main windows on the scripted receiver.
// The receiver state record and the packets that carry it: fill on one
// receiver and apply on another, the checks that refuse a record, the
// channel count following the sender, the squelch kept, the ranges a
// received index must lie in, the hello and the initialisations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "RMTunit.h"
#include "apidouble.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "panelUnit.h"
#include "rmtmemsocket.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Opens linkState to the tests, so a link can be put into a given state without running the hello
// exchange first.
class TStateLink : public TK418RMT_Connection {
public:
  using TK418RMT_Connection::TK418RMT_Connection;
  void SetState(int s) { linkState = s; }
};

// Holds one receiver window and at most one current link. The link is built on the window's data,
// so it has to be deleted before the window, which is the order TearDown and Reopen keep. Deleting
// a null link is harmless, so tests that end without one need no special case.
class StateTest : public TK418WindowFixture {
protected:
  // The text table and the prepared fixture come before Open, because Open constructs the window
  // on device.
  void SetUp() override {
    LoadTextTable();
    Prepare("hxrmt", false);
    Open();
  }
  void TearDown() override {
    delete link;
    link = nullptr;
    Close();
    TK418WindowFixture::TearDown();
  }
  void Open() {
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    data->NetworkLogDetails = 1;
  }
  // Dispatches whatever is still queued for this thread while the window exists, so no message
  // meant for it is left over for the next window.
  void Close() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    delete window;
    window = nullptr;
  }
  // A second receiver: the first window goes, its settings with it.
  void Reopen() {
    // Every pointer taken from the old window (panel, data, demodulators, settings) is dead after
    // this call and has to be fetched again. Byte buffers made by Fill are independent of the
    // window and stay usable. The registry tree goes after Close, so anything the old window
    // stores there while closing is removed too.
    delete link;
    link = nullptr;
    Close();
    RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());
    Open();
  }
  // Grows or shrinks the receiver to n channels. RemoveChannel gets n because index n is the first
  // one beyond the wanted count: going from 3 to 2 removes index 2. A refused call ends the loop
  // through ASSERT_TRUE, which returns from this helper but not from the test that called it.
  void Channels(unsigned n) {
    while (data->RXCount < n) ASSERT_TRUE(panel->AddChannel(false));
    while (data->RXCount > n) ASSERT_TRUE(panel->RemoveChannel(n));
  }
  // Roles as the tests use them: 0 is a client that is master and 2 a client that listens, while 1
  // is the server's link to a master and 3 its link to a listener. The initialisation packets can
  // change a client's role, as GetRole shows later.
  TStateLink* Link(int role) {
    socket = new TMemSocket(&record);
    link = new TStateLink(socket, data, role);
    return link;
  }
  // Builds the state record of the current window through a temporary link in role 3. The buffer
  // is exactly as long as the record for the current channel count, starts out zeroed, and
  // outlives the link. On return link is null, so a test has to call Link again before it applies
  // or feeds anything.
  Bytes Fill() {
    Link(3);
    Bytes b(size_t(RMTStateSize(data->RXCount)));
    link->FillReceiverState(reinterpret_cast<TK418RMT_ReceiverState*>(b.data()));
    delete link;
    link = nullptr;
    return b;
  }
  // A view into the vector, not a copy: writes through it change b, and it is valid only as long
  // as b is not reallocated.
  static TK418RMT_ReceiverState* State(Bytes& b) { return reinterpret_cast<TK418RMT_ReceiverState*>(b.data()); }
  // Returns the newest log line without its prefix, which ends at the first space. A line without
  // a space comes back whole, since npos + 1 wraps to 0. An empty log gives an empty string, so a
  // failed search prints nothing instead of reading index -1.
  std::string LastLine(bool server) {
    TmyStringList& log = server ? data->ServerLog : data->ClientLog;
    if (log.GetCount() == 0) return "";
    std::string line = log.GetString(unsigned(log.GetCount() - 1))->GetText();
    return line.substr(line.find(' ') + 1);
  }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
  TMemSocketRecord record;
  // Handed to the link and never deleted here; the tests touch it only while the link made with it
  // exists.
  TMemSocket* socket = nullptr;
  TStateLink* link = nullptr;
};

TEST_F(StateTest, FilledOnOneReceiverAppliedOnAnother) {
  Channels(2);
  TK418virtDemod* second = panel->GetDemod(1);
  // The values set from here on differ from one another, so a field copied into the wrong place
  // shows up. They sit in the second channel, so finding them again also proves the step from one
  // channel block to the next.
  second->GetSettings()->ModeIndex = 3;
  second->GetSettings()->SAGCindex = 4;
  second->GetSettings()->RefLevel = -17;
  second->GetSettings()->AudioMix = 5;
  second->GetModeSettings(10)->DemodIndex = 200;
  second->GetModeSettings(3)->Bandwidth = 2700;
  second->GetSettings()->LSquelch = -90;
  second->GetSettings()->SquelchFlags = 3;
  data->AMSrangeTune = 777;
  data->DemodTaps = 4096;
  data->NB_ADC_Threshold = 55;
  data->AudioMixSwitch = 1;
  Bytes sent = Fill();
  TK418RMT_ReceiverState* s = State(sent);
  ASSERT_EQ(s->ChannelCount, 2u);
  EXPECT_EQ(s->DDCTypeCount, uint32_t(data->DDCBandwidths.GetCount()));
  EXPECT_EQ(s->Channels()[1].ModeIndex, 3u);
  EXPECT_EQ(s->Channels()[1].ModeCount, 11u);
  EXPECT_EQ(s->Channels()[1].Modes[10].DemodIndex, 200u);
  EXPECT_EQ(s->Channels()[1].LSquelch, -90);

  // second points into the old window and must not be used below; s still points into sent and
  // stays good.
  Reopen();
  Channels(3);
  // Differs from the -90 in the record, so the check below can tell a kept squelch from an applied
  // one.
  panel->GetDemod(1)->GetSettings()->LSquelch = -60;
  Link(2);
  ASSERT_TRUE(link->ApplyReceiverState(State(sent)));
  EXPECT_EQ(data->RXCount, 2u);  // the third channel removed
  // The result is read back as a record, so fill and apply are checked against each other and the
  // two records can be compared block by block.
  Bytes got = Fill();
  TK418RMT_ReceiverState* g = State(got);
  EXPECT_EQ(g->AMSrangeTune, 777u);
  EXPECT_EQ(g->DemodTaps, 4096u);
  EXPECT_EQ(g->NBThreshold, 55u);
  EXPECT_EQ(g->AudioMixSwitch, 1u);
  EXPECT_EQ(g->Channels()[1].SAGCindex, 4u);
  EXPECT_EQ(g->Channels()[1].RefLevel, -17);
  EXPECT_EQ(g->Channels()[1].AudioMix, 5u);
  EXPECT_EQ(g->Channels()[1].Modes[10].DemodIndex, 200u);
  EXPECT_EQ(g->Channels()[1].Modes[3].Bandwidth, 2700u);
  EXPECT_EQ(g->Channels()[1].LSquelch, -60);  // the receiver keeps its own squelch
  // Each channel block otherwise as sent, squelch fields aside.
  for (unsigned k = 0; k < 2; ++k) {
    // Copies, so that clearing the squelch fields leaves both records as they were. memcmp looks
    // at every byte of the block: a new field that the receiver keeps for itself has to be cleared
    // here as well.
    TK418RMT_ChannelBlock a = s->Channels()[k], b = g->Channels()[k];
    a.SquelchValid = b.SquelchValid = a.SquelchFlags = b.SquelchFlags = 0;
    a.LSquelch = b.LSquelch = 0;
    a.NSquelch = b.NSquelch = a.VSquelch = b.VSquelch = 0;
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << k;
  }
  // Fewer channels than the sender: gained until both have as many.
  Reopen();
  Channels(1);
  Link(2);
  ASSERT_TRUE(link->ApplyReceiverState(State(sent)));
  EXPECT_EQ(data->RXCount, 2u);
}

TEST_F(StateTest, RecordsThatDoNotFitCloseWithMinus5AndChangeNothing) {
  Channels(1);
  Bytes good = Fill();
  struct Case {
    const char* what;
    void (*spoil)(TK418RMT_ReceiverState*);
  };
  // Each entry spoils one thing in an otherwise good record, so a refusal can be traced to a
  // single check. With ChannelCount 33 the buffer still holds one block, so the count has to be
  // refused before the blocks are walked.
  const Case cases[] = {
      {"more channels than the receiver has", [](TK418RMT_ReceiverState* s) { s->ChannelCount = 33; }},
      {"no channel at all", [](TK418RMT_ReceiverState* s) { s->ChannelCount = 0; }},
      {"channel block without 11 modes", [](TK418RMT_ReceiverState* s) { s->Channels()[0].ModeCount = 10; }},
      {"33 DDC types against 32", [](TK418RMT_ReceiverState* s) { s->DDCTypeCount += 1; }},
      {"a bandwidth", [](TK418RMT_ReceiverState* s) { s->DDCBandwidths[2] += 1; }},
      {"a sample width", [](TK418RMT_ReceiverState* s) { s->DDCBits[0] += 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    // A marker in a field that is valid by itself. If it reached data, the record would have been
    // applied in part before the check that refuses it.
    State(bad)->AMSrangeTune = 4242;
    c.spoil(State(bad));
    Link(2);
    link->SetState(1);
    EXPECT_FALSE(link->ApplyReceiverState(State(bad)));
    EXPECT_FALSE(link->IsReady());
    EXPECT_NE(LastLine(false).find("error code = -5"), std::string::npos) << LastLine(false);
    EXPECT_NE(data->AMSrangeTune, 4242u);
    EXPECT_EQ(data->RXCount, 1u);
    delete link;
    link = nullptr;
  }
}

TEST_F(StateTest, ReceivedIndexesOutsideTheirRangesKeepTheChannelsOwn) {
  Channels(1);
  TK418virtDemod* demod = panel->GetDemod(0);
  demod->GetSettings()->ModeIndex = 2;
  demod->GetSettings()->SAGCindex = 1;
  demod->GetModeSettings(10)->DemodIndex = 20;
  demod->GetModeSettings(8)->DRMchannel = 1;
  uint32_t type = data->DDCType;
  Bytes b = Fill();
  // Refers into b's storage; b is not resized in this test, so the same reference serves for the
  // second apply.
  TK418RMT_ChannelBlock& block = State(b)->Channels()[0];
  // Each index here is one past the last accepted value: modes run 0 to 10, SAGCindex 0 to 5,
  // DemodIndex 0 to 256 and DRMchannel 0 to 3. Unlike a wrong count, such an index does not refuse
  // the record; the apply succeeds and that one setting stays as it was.
  block.ModeIndex = 11;
  block.SAGCindex = 6;
  block.Modes[10].DemodIndex = 257;
  block.Modes[8].DRMchannel = 4;
  State(b)->DDCIndex = State(b)->DDCTypeCount;
  Link(2);
  ASSERT_TRUE(link->ApplyReceiverState(State(b)));
  EXPECT_EQ(demod->GetSettings()->ModeIndex, 2);
  EXPECT_EQ(demod->GetSettings()->SAGCindex, 1);
  EXPECT_EQ(demod->GetModeSettings(10)->DemodIndex, 20);
  EXPECT_EQ(demod->GetModeSettings(8)->DRMchannel, 1);
  EXPECT_EQ(data->DDCType, type);
  // The edges themselves are taken.
  block.ModeIndex = 10;
  block.SAGCindex = 5;
  block.Modes[10].DemodIndex = 256;
  block.Modes[8].DRMchannel = 3;
  // DDCIndex is still out of range in this second record, and the other indexes are taken all the
  // same.
  ASSERT_TRUE(link->ApplyReceiverState(State(b)));
  EXPECT_EQ(demod->GetSettings()->ModeIndex, 10);
  EXPECT_EQ(demod->GetSettings()->SAGCindex, 5);
  EXPECT_EQ(demod->GetModeSettings(10)->DemodIndex, 256);
  EXPECT_EQ(demod->GetModeSettings(8)->DRMchannel, 3);
}

// Builds a client hello with the state record starting at byte 152. A length of 0 means the full
// size for the given channels; another value cuts or extends the packet, and the header carries
// that same length. A nonzero length must be at least 152, or the subtraction in the copy wraps.
// state may be null, which leaves zeros, but otherwise has to hold a whole record for channels.
Bytes Hello(TK418RMT_ReceiverState* state, uint32_t channels, uint32_t length = 0) {
  uint64_t full = 152 + RMTStateSize(channels);
  Bytes b(length ? length : size_t(full), 0);
  auto* h = reinterpret_cast<TK418RMT_ClientHello*>(b.data());
  h->header = {RMT_PKT_CLIENT_HELLO, 0, 0, 20, uint32_t(b.size()), 0};
  h->sampleRateIndex = 3;
  h->compressionIndex = 1;
  for (int i = 0; i < 4; ++i) h->wanted[i] = 1;
  // The refresh rate shown for a stream is 20 / (divider + 1), so these four give 20, 10, 5 and 1.
  const uint32_t dividers[4] = {0, 1, 3, 19};
  memcpy(h->divider, dividers, sizeof dividers);
  if (state) memcpy(b.data() + 152, state, std::min<size_t>(size_t(RMTStateSize(channels)), b.size() - 152));
  return b;
}

TEST_F(StateTest, ResolutionIndexesTravelAndOnesOutsideTheirListsAreNotApplied) {
  Channels(1);
  window->SetHFRBWIndex(2);
  panel->SetSpectrumRBW(0, 1);
  panel->SetSpectrumRBW(1, 5);
  panel->SetSpectrumRBW(2, 6);
  Bytes b = Fill();
  EXPECT_EQ(State(b)->HFRBWIndex, 2u);
  EXPECT_EQ(State(b)->DDCRBWIndex, 1u);
  EXPECT_EQ(State(b)->DemodRBWIndex, 5u);
  EXPECT_EQ(State(b)->AudioRBWIndex, 6u);
  Reopen();
  Channels(1);
  Link(2);
  ASSERT_TRUE(link->ApplyReceiverState(State(b)));
  EXPECT_EQ(window->GetHFRBWIndex(), 2);
  EXPECT_EQ(panel->GetSpectrumRBW(0), 1);
  EXPECT_EQ(panel->GetSpectrumRBW(1), 5);
  EXPECT_EQ(panel->GetSpectrumRBW(2), 6);
  // Past the lists (7 wide-band entries, 8 in each of the panel's).
  State(b)->HFRBWIndex = 7;
  State(b)->DDCRBWIndex = 8;
  // As a signed int this is -1, which a check of the upper bound alone would let through.
  State(b)->DemodRBWIndex = 0xFFFFFFFFu;
  State(b)->AudioRBWIndex = 8;
  ASSERT_TRUE(link->ApplyReceiverState(State(b)));
  EXPECT_EQ(window->GetHFRBWIndex(), 2);
  EXPECT_EQ(panel->GetSpectrumRBW(0), 1);
  EXPECT_EQ(panel->GetSpectrumRBW(1), 5);
  EXPECT_EQ(panel->GetSpectrumRBW(2), 6);
  // The master takes its profile's four indexes.
  delete link;
  Link(2);
  data->ClientProfileIndex = 1;
  // Each value differs from the one in force (2, 1, 5, 6), so every one of the four has to change.
  // The first is the wide-band index, the other three follow the panel's list order.
  const uint32_t rbw[4] = {3, 2, 4, 0};
  memcpy(data->ClientProfiles[1].RBW, rbw, sizeof rbw);
  Bytes master(20, 0);
  *reinterpret_cast<TK418RMT_Header*>(master.data()) = {RMT_PKT_INIT_MASTER, 0, 0, 20, 20, 0};
  socket->Feed(master);
  EXPECT_EQ(window->GetHFRBWIndex(), 3);
  EXPECT_EQ(panel->GetSpectrumRBW(0), 2);
  EXPECT_EQ(panel->GetSpectrumRBW(1), 4);
  EXPECT_EQ(panel->GetSpectrumRBW(2), 0);
}

// Mutated state records through a listener's initialisation and the
// master's hello: whatever arrives, every index a channel or list keeps
// lies within its range afterwards.
TEST_F(StateTest, MutatedStateRecordsLeaveEverySettingInRange) {
  // A fixed seed makes each run produce the same records, so the round number in a failure is
  // enough to repeat it.
  const unsigned seed = 0x4701u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  uint32_t rng = seed;
  // A linear congruential generator modulo 2^32. The low bits of such a generator repeat after
  // short periods, so they are shifted out before callers take small remainders.
  auto next = [&rng]() {
    rng = rng * 1664525u + 1013904223u;
    return rng >> 8;
  };
  Channels(2);
  Bytes good = Fill();
  const unsigned types = unsigned(data->DDCBandwidths.GetCount());
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Bytes b = good;
    // Random bytes over the receiver part's settings and the channel
    // blocks; the checked fields mostly kept, so most records apply.
    for (int k = 0; k < 40; ++k) {
      // Bytes below 516 stay as filled. The channel count is left out of the random bytes because
      // a random 32-bit count would nearly always be refused; it gets its own small change further
      // down.
      size_t at = 516 + next() % (b.size() - 516);
      if (at >= 588 && at < 592) continue;  // the channel count
      b[at] = uint8_t(next());
    }
    TK418RMT_ReceiverState* s = State(b);
    // Restores the mode count in three of four draws per channel, so both blocks are valid in at
    // least 9 of 16 records on average and the rest exercise the refusal.
    for (unsigned c = 0; c < 2; ++c)
      if (next() % 4) s->Channels()[c].ModeCount = 11;
    // In one record of eight the count becomes 0 to 24, while the buffer keeps its two blocks.
    if (next() % 8 == 0) s->ChannelCount = next() % 25;
    // For a count of 1 the listener packet shrinks to one block. For 24 it is capped at the two
    // blocks that exist, so the packet claims more channels than it carries. The hello below is
    // always sized for two.
    uint64_t bytes = std::min<uint64_t>(RMTStateSize(s->ChannelCount), b.size());
    bool master = next() % 2 == 0;
    Bytes packet;
    if (master) {
      packet = Hello(s, 2);
      reinterpret_cast<TK418RMT_ClientHello*>(packet.data())->state.ChannelCount = s->ChannelCount;
      Link(1);
    } else {
      packet.resize(20 + size_t(bytes));
      auto* p = reinterpret_cast<TK418RMT_InitListener*>(packet.data());
      p->header = {RMT_PKT_INIT_LISTENER, 0, 0, 20, uint32_t(packet.size()), 0};
      memcpy(&p->state, b.data(), size_t(bytes));
      Link(0);
    }
    // Whether the packet was accepted is deliberately not checked: a refused record and an applied
    // one must both leave the settings within their ranges. The window is the same in all rounds,
    // so settings carry over from one to the next.
    socket->Feed(packet);
    ASSERT_LT(data->DDCType, types);
    ASSERT_LE(data->RXCount, data->DeviceInfo.ChannelCount);
    ASSERT_LT(window->GetHFRBWIndex(), 7);
    for (int list = 0; list < 3; ++list) ASSERT_LT(panel->GetSpectrumRBW(list), 8) << list;
    for (unsigned c = 0; c < data->RXCount; ++c) {
      TK418virtDemod* demod = panel->GetDemod(int(c));
      ASSERT_NE(demod, nullptr);
      // The cast turns a negative index into a huge one, so a single comparison covers both ends
      // of the range.
      ASSERT_LT(unsigned(demod->GetSettings()->ModeIndex), 11u);
      ASSERT_LT(unsigned(demod->GetSettings()->SAGCindex), 6u);
      for (int m = 0; m < 11; ++m) {
        ASSERT_LE(unsigned(demod->GetModeSettings(m)->DemodIndex), 256u);
        ASSERT_LT(unsigned(demod->GetModeSettings(m)->DRMchannel), 4u);
      }
    }
    delete link;
    link = nullptr;
    // A record with another count can have changed the number of channels; the next round starts
    // from two again, like good.
    if (data->RXCount != 2) Channels(2);
  }
}

// A display offset from a peer, in its state record or in its setting
// packet, is stored no larger than the display-offset dialog allows (12 GHz);
// one within the bound is stored as it came.
TEST_F(StateTest, ADisplayOffsetFromAPeerIsBoundedAsTheDialogBoundsIt) {
  Channels(1);
  Bytes good = Fill();
  // The offset is sent signed and stored unsigned. That is why -1 ends at the upper bound: read as
  // unsigned it is 2^64 - 1, far above 12000000000.
  struct Case {
    int64_t sent;
    uint64_t stored;
  };
  const Case cases[] = {{8000000000000000000ll, 12000000000ull},
                        {-1, 12000000000ull},
                        {12000000001ll, 12000000000ull},
                        {12000000000ll, 12000000000ull},
                        {7000000, 7000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    data->DisplayOffset = 0;
    Bytes b = good;
    State(b)->DisplayOffset = c.sent;
    Link(2);
    ASSERT_TRUE(link->ApplyReceiverState(State(b)));
    EXPECT_EQ(data->DisplayOffset, c.stored) << "state record";
    delete link;
    link = nullptr;

    // Cleared again, so the packet's result cannot be the value the state record left behind.
    data->DisplayOffset = 0;
    Link(1);
    // State 2 is set by hand in place of a hello, so the link takes setting packets at once.
    link->SetState(2);
    Bytes packet(sizeof(TK418RMT_DisplayOffset), 0);
    auto* d = reinterpret_cast<TK418RMT_DisplayOffset*>(packet.data());
    // The fourth header field, which holds a channel index in the results packets, is here the
    // device's channel count, one past the last index.
    d->header = {RMT_PKT_DISPLAY_OFFSET, 0, 0, uint8_t(data->DeviceInfo.ChannelCount), uint32_t(packet.size()), 0};
    d->DisplayOffset = c.sent;
    socket->Feed(packet);
    // An offset that is too large is limited, not treated as a protocol error, so the link stays
    // up.
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(data->DisplayOffset, c.stored) << "setting packet";
    delete link;
    link = nullptr;
  }
  data->DisplayOffset = 0;
}

TEST_F(StateTest, InversionIsToldAgainWhenTheRecordIsBuilt) {
  data->SignalInverted = 1;
  // Drops the calls recorded while the window opened, so a SetInverted found below can only come
  // from building the record.
  ClearDoubleCalls();
  Bytes b = Fill();
  std::vector<std::string> calls = DoubleCalls();
  // rfind with position 0 matches only at the start of the string, which makes this a prefix test.
  EXPECT_NE(std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("SetInverted", 0) == 0; }),
            calls.end());
  EXPECT_EQ(State(b)->SpectrumInverted, 1u);
}

TEST_F(StateTest, HelloFromTheMasterAndFromAListener) {
  Channels(1);
  Bytes state = Fill();
  // Changed in the record only, so 999 in data can come from nowhere but the hello.
  State(state)->AMSrangeLock = 999;
  // The master's hello: its state applied, INIT_MASTER answered.
  Link(1);
  int formats = 0;
  // Adds rate * 10 + compression for each call. The hello's indexes 3 and 1 give 31, a second call
  // would give 62, and 0 means the callback never ran.
  struct Spy {
    int* n;
    void Format(TK418RMT_Connection*, int rate, int compression) { *n += rate * 10 + compression; }
  } spy{&formats};
  link->OnAudioFormat.Bind(&Spy::Format, &spy);
  socket->Feed(Hello(State(state), 1));
  EXPECT_TRUE(link->IsConnected());
  EXPECT_EQ(formats, 31);
  EXPECT_EQ(data->AMSrangeLock, 999u);
  ASSERT_EQ(socket->output.size(), 20u);
  EXPECT_EQ(socket->output[0], RMT_PKT_INIT_MASTER);
  // The serial takes bytes 12 to 19 of the reply with no terminating zero, hence the explicit
  // length of 8.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(socket->output.data()) + 12, 8), "WIDE0032");
  EXPECT_EQ(data->ServerLog.GetString(unsigned(data->ServerLog.GetCount() - 1))->GetText() + 9,
            std::string("Profile from 127.0.0.1: 48 kHz/64 kbps, refresh: 20, 10, 5, 1"));
  // Stream 4 has the fourth divider of the hello, dividers[3].
  EXPECT_EQ(link->GetSpectrumStream(4).divider, 19u);
  delete link;
  // A listener's hello: INIT_LISTENER with the server's state; its format unused.
  data->AMSrangeLock = 5;
  Link(3);
  formats = 0;
  link->OnAudioFormat.Bind(&Spy::Format, &spy);
  // The same hello still carries 999 while the server holds 5, so the checks below show both that
  // the listener's state is ignored and that the reply carries the server's.
  socket->Feed(Hello(State(state), 1));
  EXPECT_TRUE(link->IsConnected());
  EXPECT_EQ(formats, 0);
  EXPECT_EQ(data->AMSrangeLock, 5u);
  ASSERT_EQ(socket->output.size(), 20u + size_t(RMTStateSize(1)));
  EXPECT_EQ(socket->output[0], RMT_PKT_INIT_LISTENER);
  EXPECT_EQ(reinterpret_cast<TK418RMT_InitListener*>(socket->output.data())->state.AMSrangeLock, 5u);
  delete link;
  // A hello of 1331 bytes closes with code 2.
  Link(1);
  socket->Feed(Hello(State(state), 1, 1331));
  EXPECT_FALSE(link->IsReady());
  EXPECT_NE(LastLine(true).find("error code = 2:"), std::string::npos) << LastLine(true);
}

TEST_F(StateTest, InitialisationsOnTheClientAndOnAServerLink) {
  Channels(1);
  Bytes state = Fill();
  Bytes init(20 + state.size());
  auto* p = reinterpret_cast<TK418RMT_InitListener*>(init.data());
  p->header = {RMT_PKT_INIT_LISTENER, 0, 0, 20, uint32_t(init.size()), 0};
  memcpy(p->serial, "SRV00042", 8);
  memcpy(&p->state, state.data(), state.size());
  // init already has its own copy of the record, so this does not reach the packet; 31337 is the
  // value to look for.
  State(state)->AMSrangeTune = 1;
  p->state.AMSrangeTune = 31337;
  // On a server link in state 2 it changes neither role nor receiver.
  Link(1);
  link->SetState(2);
  socket->Feed(init);
  EXPECT_EQ(link->GetRole(), 1);
  EXPECT_NE(data->AMSrangeTune, 31337u);
  delete link;
  // On a client link it initialises as a listener.
  Link(0);
  socket->Feed(init);
  EXPECT_TRUE(link->IsConnected());
  EXPECT_EQ(link->GetRole(), 2);
  EXPECT_EQ(data->AMSrangeTune, 31337u);
  EXPECT_STREQ(data->DeviceInfo.SerialNumber, "SRV00042");
  EXPECT_EQ(LastLine(false), "Initialized as a listener of SRV00042");
  delete link;
  // Too short for its channel blocks: code 1.
  Link(0);
  init.resize(init.size() - 1);
  // The header is made to agree with the shortened packet, so it arrives as a complete one and is
  // refused for its content, not left waiting for a last byte.
  reinterpret_cast<TK418RMT_Header*>(init.data())->totalLength = uint32_t(init.size());
  socket->Feed(init);
  EXPECT_FALSE(link->IsReady());
  EXPECT_NE(LastLine(false).find("error code = 1:"), std::string::npos) << LastLine(false);
  delete link;
  // INIT_MASTER: role 0, the serial, the log line.
  Link(2);
  // Twenty bytes are the whole packet: a 12-byte header and the 8-byte serial. No state record
  // follows.
  Bytes master(20, 0);
  *reinterpret_cast<TK418RMT_Header*>(master.data()) = {RMT_PKT_INIT_MASTER, 0, 0, 20, 20, 0};
  memcpy(master.data() + 12, "MAST0001", 8);
  socket->Feed(master);
  EXPECT_TRUE(link->IsConnected());
  EXPECT_EQ(link->GetRole(), 0);
  EXPECT_EQ(data->ClientIsMaster, 1);
  EXPECT_EQ(LastLine(false), "Initialized as a master of MAST0001");
}

TEST_F(StateTest, ResultsOnTheClient) {
  Channels(2);
  struct Case {
    int channel;
    uint32_t packed, raw, length;
    bool kept;
  };
  // With packed 0 the accepted length is 21 + raw: 121 for 100 and 9021 for 9000. In the third
  // case 21 + 0xFFFFFFFF wraps to 20 in 32 bits, exactly the length sent, so a 32-bit sum would
  // accept it.
  const Case cases[] = {
      {2, 0, 100, 121, false},          // channel 2 of two open
      {0, 0, 100, 120, false},          // length off by one
      {0, 0xFFFFFFFFu, 100, 20, false},  // a packed length whose sum wraps in 32 bits
      {0, 0, 9000, 9021, true},         // raw 9000: nothing copied
      {0, 0, 100, 121, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Link(0);
    link->SetState(2);
    Bytes b(c.length < 20 ? 20 : c.length, 0xAB);
    auto* r = reinterpret_cast<TK418RMT_Results*>(b.data());
    r->header = {RMT_PKT_DEMOD_RESULTS, 0, 0, uint8_t(c.channel), c.length, 0};
    r->packedLength = c.packed;
    r->rawLength = c.raw;
    if (c.length < 20) b.resize(c.length);
    TK418DemodResults* results = panel->GetDemod(0)->GetResults();
    // Zeroed for each case, so bytes copied by an earlier one cannot be taken for this one's.
    memset(results, 0, sizeof *results);
    socket->Feed(b);
    EXPECT_EQ(link->IsReady(), c.kept);
    const uint8_t* block = reinterpret_cast<const uint8_t*>(results);
    // Bytes 0 and 99 from the packet's 0xAB filling and byte 100 still zero mean that the copy
    // covered the 100 raw bytes and stopped there.
    bool copied = block[0] == 0xAB && block[99] == 0xAB && block[100] == 0;
    EXPECT_EQ(copied, c.kept && c.raw == 100);
    if (!c.kept) {
      EXPECT_NE(LastLine(false).find("error code = 5:"), std::string::npos);
    }
    delete link;
    link = nullptr;
  }
}

// Needs no window, only the text table. A star marks a stream that is not wanted. An unknown
// compression index replaces just the bit rate with a question mark, an unknown rate index the
// whole format. With divider 0xFFFFFFFF the refresh is 0, so adding one must not wrap to a
// division by zero.
TEST(RMTProfile, TheProfileLine) {
  struct Case {
    uint32_t rate;
    int32_t compression;
    uint32_t wanted[4];
    uint32_t divider[4];
    const char* line;
  };
  const Case cases[] = {
      {3, 1, {1, 1, 1, 1}, {0, 1, 3, 19}, "Profile from peer: 48 kHz/64 kbps, refresh: 20, 10, 5, 1"},
      {3, 1, {1, 0, 1, 1}, {0, 1, 3, 19}, "Profile from peer: 48 kHz/64 kbps, refresh: 20, 10*, 5, 1"},
      {0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}, "Profile from peer: 8 kHz/8 kbps, refresh: 20, 20, 20, 20"},
      {3, 4, {1, 1, 1, 1}, {0, 0, 0, 0}, "Profile from peer: 48 kHz/? kbps, refresh: 20, 20, 20, 20"},
      {7, -1, {0, 1, 1, 1}, {0xFFFFFFFFu, 0, 0, 0}, "Profile from peer: ?, refresh: 0*, 20, 20, 20"},
  };
  // Loads the table only if string 243 is still empty, so the test works alone as well as after
  // tests that have loaded it.
  if (gTextTable.GetString(243)->GetLength() == 0) LoadTextTable();
  for (const Case& c : cases) EXPECT_EQ(std::string(RMTProfileLine("peer", c.rate, c.compression, c.wanted, c.divider).GetText()), c.line);
}

}  // namespace
