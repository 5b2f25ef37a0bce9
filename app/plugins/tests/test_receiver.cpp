// The receiver component: its setters, level and squelch model, pending
// frequency, timer and command and query tables, alone and as the receiver
// the host routes a plug-in's receiver codes to.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "kvpfolder.h"
#include "kvphost.h"
#include "kvpradio.h"
#include "myreceiver.h"

namespace {

// One notification as it arrived, with the thread that delivered it.
struct TNotice {
  uint32_t code;
  int32_t a, b;
  DWORD thread;
};

// Counts the level polls.
class TPolledReceiver : public TmyReceiver {
public:
  // The base class's timer reaches this override through the virtual call, so its polls are
  // counted while the level itself stays the base's.
  double GetSignalLevel() override {
    ++polls;
    return TmyReceiver::GetSignalLevel();
  }
  int polls = 0;
};

}  // namespace

// Uses the receiver without a host: its notifications are bound to Notice and kept in order of
// arrival. ReceiverHostTest builds on this and lets a host take over the binding.
class ReceiverTest : public ::testing::Test {
public:
  void SetUp() override {
    receiver = new TPolledReceiver;
    receiver->OnNotify.Bind(&ReceiverTest::Notice, this);
  }
  void TearDown() override { delete receiver; }
  void Notice(uint32_t code, int32_t a, int32_t b, void*) { notices.push_back({code, a, b, GetCurrentThreadId()}); }
  // Keeps the order of arrival, so the last element is the latest notification of that code.
  std::vector<TNotice> Of(uint32_t code) {
    std::vector<TNotice> found;
    for (const TNotice& n : notices)
      if (n.code == code) found.push_back(n);
    return found;
  }
  void Stream(TmyReceiver*, void*, int32_t) { streamThread = GetCurrentThreadId(); }

  TPolledReceiver* receiver = nullptr;
  std::vector<TNotice> notices;
  // Zero means no stream block has come, since no Windows thread has the id 0.
  DWORD streamThread = 0;
};

// The answer, the stored value and the notification are checked separately because they can
// differ: a volume of 40 is answered as not handled yet stored and told as 31, and an attenuator
// of 10 is told as 10 but queried as 1.
TEST_F(ReceiverTest, CommandsAnswerAsTheirValuesTake) {
  struct Case {
    const char* name;
    int32_t code, a, b;
    int32_t result;
    int32_t query;   // read back with this query (-1: none)...
    int32_t answer;  // ...which answers this
    int32_t told;    // the notification that must follow (-1: none)
    int32_t toldA;
  } cases[] = {
      {"power", 0x0000, 1, 0, 0, 0x0100, 1, 0x0100, 1},
      {"mode", 0x0900, 5, 0, 0, 0x0900, 5, 0x0900, 5},
      {"tune at once", 0x0801, 7000000, 0, 0, 0x0800, 7000000, 0x0800, 7000000},
      {"packed 10 Hz units", 0x0801, static_cast<int32_t>(0x80000000u | 150000000u), 0, 0, 0x0800, 1500000000,
       0x0800, 1500000000},
      {"bandwidth", 0x0902, 2400, 0, 0, 0x0D00, 2400, 0x0D00, 2400},
      {"attenuator", 0x0D01, 10, 0, 0, 0x0C01, 1, 0x0C01, 10},
      {"agc", 0x0E00, 2, 0, 0, 0x0D01, 2, 0x0D01, 2},
      {"gain", 0x0E01, 30, 0, 0, 0x0D02, 30, 0x0D02, 30},
      {"value d08", 0x0E04, 4, 0, 0, 0x0D08, 4, 0x0D08, 4},
      {"value d03", 0x0F00, 3, 0, 0, 0x0D03, 3, 0x0D03, 3},
      {"value d04", 0x1000, 6, 0, 0, 0x0D04, 6, 0x0D04, 6},
      {"preamp", 0x0D00, 1, 0, kKvpNotHandled, 0x0C02, 1, 0x0C02, 1},
      {"volume", 0x1100, 20, 0, 0, 0x0E00, 20, 0x0E00, 20},
      {"volume past 31", 0x1100, 40, 0, kKvpNotHandled, 0x0E00, 31, 0x0E00, 31},
      {"mute", 0x1101, 1, 0, 0, 0x0E01, 1, 0x0E01, 1},
      {"level in tenths", 0x0B03, -735, 0, kKvpNotHandled, 0x0B05, -735, 0x0B05, -735},
      {"unknown", 0x0A00, 1, 0, kKvpNotHandled, -1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a notification found below was caused by this command.
    notices.clear();
    EXPECT_EQ(receiver->DoCommand(c.code, c.a, c.b, nullptr), c.result) << c.name;
    if (c.query >= 0) {
      EXPECT_EQ(receiver->DoQuery(c.query, 0, nullptr), c.answer) << c.name;
    }
    if (c.told >= 0) {
      // Has to stop the test when nothing was told, because back() on an empty vector is
      // undefined.
      ASSERT_FALSE(Of(static_cast<uint32_t>(c.told)).empty()) << c.name;
      EXPECT_EQ(Of(static_cast<uint32_t>(c.told)).back().a, c.toldA) << c.name;
    } else {
      EXPECT_TRUE(notices.empty()) << c.name;
    }
  }
  EXPECT_EQ(receiver->GetFrequency(), 1500000000);
  // The same value again changes and tells nothing.
  notices.clear();
  // Mode 5 is still in force from the second case of the table.
  EXPECT_EQ(receiver->DoCommand(0x0900, 5, 0, nullptr), 0);
  EXPECT_TRUE(notices.empty());
}

// Code 0x0800 only stores the frequency, while 0x0801 in the table above sets it at once. A burst
// of stored values therefore costs a single change, to the last one.
TEST_F(ReceiverTest, APendingFrequencyIsAppliedOnceBeforeTheNextCommandQueryOrTick) {
  EXPECT_EQ(receiver->DoCommand(0x0800, 5000000, 0, nullptr), 0);
  EXPECT_EQ(receiver->DoCommand(0x0800, 6000000, 0, nullptr), 0);
  EXPECT_TRUE(Of(0x0800).empty()) << "only stored";
  EXPECT_EQ(receiver->DoQuery(0x0800, 0, nullptr), 6000000);
  ASSERT_EQ(Of(0x0800).size(), 1u) << "one change, to the last value, told before the answer";
  EXPECT_EQ(Of(0x0800)[0].a, 6000000);
  receiver->DoCommand(0x0800, static_cast<int32_t>(0x80000000u | 150000000u), 0, nullptr);
  // The timer message is sent directly, which makes a tick happen now instead of after real time.
  // The low 31 bits hold 150000000, and times 10 that is 1500000000.
  SendMessageA(receiver->GetHandle(), WM_TIMER, 0, 0);
  EXPECT_EQ(receiver->GetFrequency(), 1500000000) << "bit 31: units of 10 Hz";
  // Zero stands for nothing pending, so the same frequency is not applied again.
  EXPECT_EQ(receiver->GetPendingFrequency(), 0);
}

// Even zero must be told the first time, though it may equal what a new receiver holds; the repeat
// is then silent.
TEST_F(ReceiverTest, TheFirstValueAlwaysCounts) {
  receiver->SetPower(0);
  receiver->SetPower(0);
  EXPECT_EQ(Of(0x0100).size(), 1u);
}

// A block of 20000 bytes is cut to 10240, and the notification's b carries the cut length. The
// query answers the number given with the block, 77, and copies as many bytes as the caller has
// room for.
TEST_F(ReceiverTest, DataBlocksAreCappedAndCopiedBack) {
  std::vector<uint8_t> block(20000, 0x5A);
  EXPECT_EQ(receiver->DoCommand(0x1106, 77, 20000, block.data()), 0);
  ASSERT_EQ(Of(0x0E06).size(), 1u);
  EXPECT_EQ(Of(0x0E06)[0].b, 10240);
  EXPECT_EQ(receiver->GetDataBlockLength(), 10240u);
  uint8_t back[16] = {};
  EXPECT_EQ(receiver->DoQuery(0x0E06, sizeof back, back), 77);
  EXPECT_EQ(back[15], 0x5A);
  EXPECT_EQ(receiver->DoQuery(0x0E06, 16, nullptr), kKvpNotHandled);
  // A small block set directly still leaves room for the command's.
  receiver->SetDataBlock(3, 4, block.data());
  EXPECT_EQ(receiver->DoCommand(0x1106, 1, 20000, block.data()), 0);
  EXPECT_EQ(receiver->GetDataBlockLength(), 10240u);
}

TEST_F(ReceiverTest, TheSquelchOpensAboveItsLevelOrWithoutAGC) {
  uint32_t record[7] = {};
  // Starts from the receiver's own record, so only the level word changes.
  std::memcpy(record, receiver->GetSquelchRecord(), sizeof record);
  // The level is stored with 130 added: -100 becomes 30. State 0 below means open, so -90 and -95
  // open the squelch and -110 and -120 close it.
  record[0] = static_cast<uint32_t>(-100 + 130);
  EXPECT_EQ(receiver->DoCommand(0x0B00, 1, 0, record), 0);
  receiver->SetAGC(1);
  struct Case {
    double level;
    int32_t state;
  } cases[] = {{-90.0, 0}, {-110.0, 1}, {-95.0, 0}, {-120.0, 1}};
  for (const Case& c : cases) {
    receiver->SetSignalLevel(c.level);
    EXPECT_EQ(receiver->GetSquelchState(), c.state) << c.level;
    EXPECT_EQ(receiver->DoQuery(0x0B02, 0, nullptr), c.state);
  }
  receiver->SetAGC(0);
  receiver->SetSignalLevel(-130.0);
  EXPECT_EQ(receiver->GetSquelchState(), 0) << "without AGC the squelch is open at any level";
  // With no condition asked the squelch is always open.
  receiver->SetAGC(1);
  receiver->DoCommand(0x0B00, 0, 0, record);
  receiver->SetSignalLevel(-130.0);
  EXPECT_EQ(receiver->GetSquelchState(), 0);
}

TEST_F(ReceiverTest, QueriesAnswerTheirEdgeCases) {
  receiver->SetSignalLevelRaw(255);
  EXPECT_EQ(receiver->DoQuery(0x0B00, 0, nullptr), 120);
  int32_t raw = 0;
  // With room for four bytes the raw value 255 is handed out as well, next to the converted answer
  // of 120.
  EXPECT_EQ(receiver->DoQuery(0x0B00, 4, &raw), 120);
  EXPECT_EQ(raw, 255);
  uint8_t level[16];
  EXPECT_EQ(receiver->DoQuery(0x0E09, 8, level), kKvpNotHandled);
  EXPECT_EQ(receiver->DoQuery(0x0E09, 16, level), 0);
  EXPECT_EQ(receiver->DoQuery(0x0E09, 16, nullptr), kKvpNotHandled);
  // The squelch record: the first size bytes, and a larger buffer all 28.
  uint8_t squelch[32];
  std::memset(squelch, 0, sizeof squelch);
  EXPECT_EQ(receiver->DoQuery(0x0B01, 4, squelch), 1);
  // Four bytes were asked for, so byte 3 is written and byte 4 keeps its zero. With 32 bytes the
  // copy ends after byte 27.
  EXPECT_EQ(squelch[3], 0xFE);
  EXPECT_EQ(squelch[4], 0);
  EXPECT_EQ(receiver->DoQuery(0x0B01, 32, squelch), 1);
  EXPECT_EQ(squelch[27], 0xFE);
  EXPECT_EQ(squelch[28], 0);
  EXPECT_EQ(receiver->DoQuery(0x0B01, 28, nullptr), 0) << "squelch not off";
  EXPECT_EQ(receiver->DoQuery(0x7777, 0, nullptr), kKvpNotHandled);
}

// The polls are 1001 ticks apart: 2, then 1003, then 2004. The next would come at 3005, beyond
// this loop.
TEST_F(ReceiverTest, TheTimerPollsOnTheSecondTickAndThenEvery1001) {
  std::vector<int> pollTicks;
  for (int tick = 1; tick <= 2100; ++tick) {
    const int before = receiver->polls;
    SendMessageA(receiver->GetHandle(), WM_TIMER, 0, 0);
    if (receiver->polls != before) pollTicks.push_back(tick);
  }
  EXPECT_EQ(pollTicks, (std::vector<int>{2, 1003, 2004}));
  receiver->SetScannerState(1);
  const int before = receiver->polls;
  // These ticks run past 3005, where a poll would be due, so an unchanged count shows that
  // scanning holds it back.
  for (int tick = 0; tick < 1100; ++tick) SendMessageA(receiver->GetHandle(), WM_TIMER, 0, 0);
  EXPECT_EQ(receiver->polls, before) << "not while scanning";
}

// The first word of a record is its own size, and it is judged before anything is taken over. The
// buffer here has 720 bytes, so believing 70000 would read far beyond it. A refused or null record
// leaves the held one in place.
TEST_F(ReceiverTest, TheDescriptionCopyRefusesShortAndHugeRecords) {
  std::vector<uint8_t> record(720, 0);
  uint32_t size = 720;
  std::memcpy(record.data(), &size, 4);
  receiver->SetRadioDescription(record.data());
  const void* held = receiver->GetRadioDescription();
  ASSERT_NE(held, nullptr);
  for (uint32_t bad : {100u, 70000u}) {
    std::memcpy(record.data(), &bad, 4);
    receiver->SetRadioDescription(record.data());
    EXPECT_EQ(receiver->GetRadioDescription(), held) << bad;
  }
  receiver->SetRadioDescription(nullptr);
  EXPECT_EQ(receiver->GetRadioDescription(), held);
}

// Adds a host with one running plug-in, so codes travel from module to host to receiver and the
// notifications travel back.
class ReceiverHostTest : public ReceiverTest {
public:
  void SetUp() override {
    ReceiverTest::SetUp();
    host = new TmyKVPserver(kKvpHostIdentification);
    state = folder.Plugin("Tuner.kvp");
    host->LoadPlugins(folder.path.c_str(), ".kvp");
    // The first receiver may be attached after loading, and the module stays usable; replacing a
    // receiver later unloads the plug-ins.
    host->SetReceiver(receiver);
    host->StartPlugin("Tuner");
  }
  void TearDown() override {
    // The host goes before the receiver it is attached to, which the base class deletes.
    delete host;
    ReceiverTest::TearDown();
  }
  TKvpFolder folder{"hxkvprx"};
  TmyKVPserver* host = nullptr;
  TKvpFixtureState* state = nullptr;
};

// Follows both directions: a command changes the receiver and its notification reaches the
// plug-in, and queries and refusals return to the module unaltered.
TEST_F(ReceiverHostTest, ReceiverCodesGoToTheReceiverAndItsNotificationsToThePlugins) {
  EXPECT_EQ(TKvpFolder::Call(state, 0x0900, 2, 0, nullptr), 0);
  EXPECT_EQ(receiver->GetMode(), 2);
  ASSERT_NE(TKvpFolder::Last(state, 0x0900), nullptr) << "the change reaches the plug-in";
  EXPECT_EQ(TKvpFolder::Last(state, 0x0900)->a, 2);
  EXPECT_EQ(TKvpFolder::Call(state, KVP_CB_QUERY, 0x0900, 0, nullptr), 2);
  EXPECT_EQ(TKvpFolder::Call(state, KVP_CB_QUERY, 0x0100, 0, nullptr), 1);
  EXPECT_EQ(TKvpFolder::Call(state, 0x1100, 40, 0, nullptr), kKvpNotHandled) << "the receiver's answer, as it is";
  // A description from the plug-in goes to the receiver, which the host
  // hands out from then on.
  std::vector<uint8_t> record(720, 0);
  uint32_t size = 720;
  std::memcpy(record.data(), &size, 4);
  EXPECT_EQ(TKvpFolder::Call(state, KVP_CB_RADIO_DESCRIPTION, 0, 720, record.data()), 0);
  ASSERT_NE(receiver->GetRadioDescription(), nullptr);
  // The address comes from the receiver, not from the plug-in's buffer.
  EXPECT_EQ(host->GetRadioDescription(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(receiver->GetRadioDescription())));
}

TEST_F(ReceiverHostTest, AStreamBlockFromAPluginThreadRunsThereAndLeavesTheFrequencyPending) {
  receiver->OnStreamBlock.Bind(&ReceiverTest::Stream, static_cast<ReceiverTest*>(this));
  EXPECT_EQ(TKvpFolder::Call(state, 0x0800, 8000000, 0, nullptr), 0);
  uint8_t block[36] = {};
  // The last argument makes the module call from a thread of its own. Only stream blocks are taken
  // there, and they run on that thread without applying the stored frequency.
  EXPECT_EQ(TKvpFolder::Call(state, KVP_CMD_STREAM_BLOCK, 8, sizeof block, block, true), 0);
  EXPECT_NE(streamThread, 0u);
  EXPECT_NE(streamThread, GetCurrentThreadId());
  const TKvpFixtureCall* heard = TKvpFolder::Last(state, KVP_NOTIFY_STREAM);
  ASSERT_NE(heard, nullptr) << "the block reaches the plug-ins";
  EXPECT_EQ(heard->thread, streamThread);
  EXPECT_EQ(receiver->GetPendingFrequency(), 8000000) << "applied on the GUI thread only";
  EXPECT_EQ(TKvpFolder::Call(state, 0x0900, 1, 0, nullptr, true), kKvpNotHandled) << "other codes: GUI thread only";
}

TEST_F(ReceiverHostTest, ReplacingTheReceiverUnloadsThePluginsAndRebinds) {
  // Lives on this test's stack and dies before TearDown, so the host must be detached from it
  // first, as the null receiver below does.
  TmyReceiver other;
  host->SetReceiver(&other);
  EXPECT_EQ(host->GetPluginCount(), 0);
  EXPECT_FALSE(receiver->OnNotify.IsBound()) << "the old receiver no longer reaches the host";
  EXPECT_EQ(other.OnNotify.GetTarget(), host);
  host->SetReceiver(nullptr);
  EXPECT_FALSE(other.OnNotify.IsBound());
  // Gives the first receiver back the binding it had before the host took it.
  receiver->OnNotify.Bind(&ReceiverTest::Notice, static_cast<ReceiverTest*>(this));
}
