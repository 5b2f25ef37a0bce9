// Coherent sets of chained receivers through the kernel driver on simulated
// cards: the set list's one block, the first chain opened in chain order,
// power-on with the synchronisation status the cards report, the
// synchronisation records and trigger the set sends, and the rendezvous
// carrying every card's running count cycle by cycle.
#include <string.h>

#include "cardsfixture.h"
#include "cohdeviceset.h"
#include "cpufeatures.h"
#include "enumerator.h"
#include "kerneltables.h"

using namespace cards;

namespace {

// Reads nine characters at most, so a field without a terminating zero does not run on into what
// follows.
std::string Serial(const HalvexDeviceInfo& r) { return std::string(r.SerialNumber, strnlen(r.SerialNumber, 9)); }

// Checks, in each set callback, that every member's block carries the
// running count of the same cycle.
class TCountChecker : public ICohHalvexDeviceSetCallback {
 public:
  // Auto-reset: several callbacks can merge into one signal, so WaitFor goes by calls_ and uses
  // the event just to sleep between looks.
  TCountChecker() : event_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  ~TCountChecker() { CloseHandle(event_); }
  void Halvex_CohDDC1StreamCallback(ICohHalvexDeviceSet*, uint32_t n, const void* const* buffers, uint32_t count,
                                    uint32_t) override {
    const uint32_t k = calls_.load();
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t first = 0;
      memcpy(&first, buffers[i], 4);
      // A pair advances the card's count by two, so call k must start at k * 2 * count: with 1024
      // pairs, call 0 expects 0 and call 3 expects 6144. A lost, repeated or shifted block in one
      // member shows as a mismatch.
      if (first != k * 2 * count) ++bad_;
    }
    members_ = n;
    // The count rises before the event is set, so a waiter that wakes finds the new value.
    calls_ = k + 1;
    SetEvent(event_);
  }
  void Halvex_CohIFCallback(ICohHalvexDeviceSet*, uint32_t, const int16_t*, uint32_t, uint16_t, uint32_t) override {}
  void Halvex_CohDDC2StreamCallback(ICohHalvexDeviceSet*, uint32_t, const float*, uint32_t) override {}
  void Halvex_CohDDC2PreprocessedStreamCallback(ICohHalvexDeviceSet*, uint32_t, const float*, uint32_t, float,
                                                float) override {}
  void Halvex_CohAudioStreamCallback(ICohHalvexDeviceSet*, uint32_t, uint32_t, const float*, uint32_t) override {}
  bool WaitFor(uint32_t calls) {
    while (calls_.load() < calls)
      if (WaitForSingleObject(event_, 60000) != WAIT_OBJECT_0) return false;
    return true;
  }
  std::atomic<uint32_t> bad_{0};
  uint32_t members_ = 0;

 private:
  HANDLE event_;
  std::atomic<uint32_t> calls_{0};
};

class CohCards : public Cards {
 protected:
  // Chooses the kernel tables once for the suite, with the call DllMain makes when the library
  // loads.
  static void SetUpTestSuite() { InitKernelTables(dsp::GetCpuFeatures()); }
  void TearDown() override {
    // The pump stops first, then the set goes while the simulated cards are still behind the
    // device-I/O boundary; the base class afterwards removes that boundary and checks the
    // simulator for violations.
    sim.StopPump();
    if (set) set->Release();
    Cards::TearDown();
  }
  // Cards chained in the order added, from serial "13E000<first>" on.
  void AddChain(uint32_t n, uint32_t first, card::CardConfig config = {}) {
    size_t prev = 0;
    for (uint32_t i = 0; i < n; ++i) {
      char serial[9];
      snprintf(serial, sizeof serial, "13E000%02u", first + i);
      // `config` goes to the last card alone, the others keep the defaults. Eight serial
      // characters and the terminator fill the nine bytes: first = 11 and i = 2 give 13E00013.
      const size_t c = AddCard({.Serial = serial}, i == n - 1 ? config : card::CardConfig{});
      if (i) sim.Link(prev, c);
      prev = c;
    }
  }
  // The SetSyncConfig records sent, as (card, reference flag, position).
  std::vector<std::tuple<size_t, uint32_t, uint8_t>> SyncRecords() {
    std::vector<std::tuple<size_t, uint32_t, uint8_t>> out;
    for (const auto& r : Sent(IOCTL_HALVEX_SET_SYNC_CONFIG)) {
      HalvexSyncConfig c{};
      // A record of another size leaves c zeroed and still gets an entry, so the number of records
      // stays true to what was sent.
      if (r.Input.size() == sizeof c) memcpy(&c, r.Input.data(), sizeof c);
      out.emplace_back(r.Card, c.Mode, c.Position);
    }
    return out;
  }
  TCohDeviceSet* set = nullptr;
};

TEST_F(CohCards, TheSetListIsOneBlockWithEachSetsMembersInChainOrder) {
  AddChain(2, 1);
  AddChain(3, 11);
  // Cards 0 and 1 form one chain, 2 to 4 the other. This listing mixes the chains and puts 3 ahead
  // of 2, so copying the listing's order would fail the comparison below.
  sim.SetListingOrder({3, 0, 4, 2, 1});
  HalvexDeviceSetList* list = BuildDeviceSetList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_EQ(list->DeviceSetCount, 2u);
  const auto* base = reinterpret_cast<const uint8_t*>(list);
  const HalvexDeviceSetInfo* sets = list->DeviceSets;
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(sets), base + sizeof(HalvexDeviceSetList));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(sets[0].DeviceInfos), base + sizeof(HalvexDeviceSetList) + 2 * sizeof(HalvexDeviceSetInfo));
  std::vector<std::vector<std::string>> seen;
  for (uint32_t s = 0; s < 2; ++s) {
    std::vector<std::string> members;
    for (uint32_t i = 0; i < sets[s].DeviceCount; ++i) members.push_back(Serial(sets[s].DeviceInfos[i]));
    seen.push_back(members);
  }
  const size_t first = seen[0].size();
  // One device record takes 287 bytes: a first set of two puts the second set's members 574 bytes
  // further on, a first set of three 861.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(sets[1].DeviceInfos) - reinterpret_cast<const uint8_t*>(sets[0].DeviceInfos),
            ptrdiff_t(first * 287));
  // Sorting by size leaves open which chain comes first in the list; the order inside a chain is
  // still compared.
  std::sort(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.size() < b.size(); });
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"13E00001", "13E00002"}, {"13E00011", "13E00012", "13E00013"}}));
  FreeDeviceSetList(list);
}

TEST_F(CohCards, TheFirstChainOpensInChainOrderAndRunsOneCyclePerBlock) {
  AddChain(3, 1);
  sim.SetListingOrder({2, 0, 1});
  set = new TCohDeviceSet();
  ASSERT_TRUE(set->Open(HALVEX_FIRST_AVAILABLE_DEVICE, 0)) << GetLastError();
  HalvexDeviceInfo infos[3];
  uint32_t n = 3;
  ASSERT_TRUE(set->CohGetDeviceInfos(infos, &n));
  ASSERT_EQ(n, 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Serial(infos[i]), "13E0000" + std::to_string(i + 1));
  EXPECT_EQ(set->ReferenceIndex(), 1u);
  ASSERT_TRUE(set->CohSetPower(1)) << GetLastError();
  EXPECT_EQ(set->ReferenceIndex(), 0u);  // every card is synchronisation capable

  TCountChecker checker;
  // Attached before the start because the checker expects its first call to carry count 0; a
  // missed first cycle would put the later comparisons off by one block.
  set->SetCallback(&checker);
  sim.ClearIssued();
  ASSERT_TRUE(set->CohStartDDC1(1024)) << GetLastError();
  // The reference (member 0, card 0, position 2) first, then the others in
  // order; then one trigger, through the reference, with its position.
  using R = std::tuple<size_t, uint32_t, uint8_t>;
  EXPECT_EQ(SyncRecords(), (std::vector<R>{R{0, 1, 2}, R{1, 0, 1}, R{2, 0, 0}}));
  const auto triggers = Sent(IOCTL_HALVEX_TRIGGER);
  ASSERT_EQ(triggers.size(), 1u);
  EXPECT_EQ(triggers[0].Card, 0u);
  EXPECT_EQ(triggers[0].Input, std::vector<uint8_t>{2});
  for (size_t c = 0; c < 3; ++c) sim.Service(c, true, 1, 25000.0 / 1024);
  sim.StartPump();
  ASSERT_TRUE(checker.WaitFor(50));
  EXPECT_EQ(checker.members_, 3u);
  EXPECT_EQ(checker.bad_.load(), 0u);

  // Tuning sends the records again and triggers once more.
  sim.ClearIssued();
  ASSERT_TRUE(set->CohSetDDC1Frequency(10000000)) << GetLastError();
  EXPECT_EQ(SyncRecords().size(), 3u);
  EXPECT_EQ(Sent(IOCTL_HALVEX_TRIGGER).size(), 1u);
  ASSERT_TRUE(set->CohStopDDC1());
  sim.StopPump();
  // The checker is a local while the set lives until TearDown, so the set has to let go of it
  // here.
  set->SetCallback(nullptr);
}

TEST_F(CohCards, CardsThatDisagreeOnSynchronisationAreAllPoweredOffAgain) {
  card::CardConfig unsynced;
  unsynced.syncLoopback = false;
  // Member 0 keeps the default and member 1 has the loopback off, which makes the two cards report
  // differently.
  AddChain(2, 1, unsynced);
  set = new TCohDeviceSet();
  ASSERT_TRUE(set->Open(HALVEX_FIRST_AVAILABLE_DEVICE, 0)) << GetLastError();
  uint32_t n = 0;
  ASSERT_TRUE(set->CohGetDeviceCount(&n));
  ASSERT_EQ(n, 2u);
  EXPECT_FALSE(set->CohSetPower(1));
  EXPECT_EQ(GetLastError(), 1306u);
  for (size_t c = 0; c < 2; ++c) EXPECT_FALSE(sim.Card(c).SupplyOn()) << c;
  // Starts at 1 so that the 0 expected below has to come from the call.
  uint32_t p = 1;
  ASSERT_TRUE(set->CohGetPower(&p));
  EXPECT_EQ(p, 0u);
}

}  // namespace
