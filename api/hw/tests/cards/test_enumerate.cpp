// Receivers listed and opened on the device-I/O boundary: the enumerators
// with cards present, open elsewhere and chained, the factory's record from
// the card's EEPROM, and the errors as the system maps the driver's statuses.
#include "cardsfixture.h"
#include "device.h"
#include "enumerator.h"

using namespace cards;

namespace {

// The cases put simulated cards into the fixture with AddCard, each with its own EEPROM contents
// and sometimes a controller configuration, then look at them through an enumerator, the factory
// or raw requests on a handle. Cards are numbered in the order they were added, and sim.Path(n)
// gives the path of card n. A card grants one handle at a time, so a handle from sim.Open keeps it
// busy for enumerators and factory until sim.Close. Enumerators and devices are made with new and
// end with Release.
std::string Serial(const HalvexDeviceInfo& r) { return std::string(r.SerialNumber); }

// The answer holds the firmware version as two nibbles: 0x34 is version 3.4, reported as 3 * 256 +
// 4 = 772, one below the 773 (3.5) that a card added without this configuration reports.
card::CardConfig Controller(uint8_t answer) {
  card::CardConfig c;
  c.controllerAnswer = answer;
  return c;
}

TEST_F(Cards, EnumeratorDescribesEveryCardFromItsEEPROM) {
  AddCard({.HardwareVersion = 0x0109, .Serial = "13E00001", .Flags = 0x17});
  AddCard({.Version = 3, .HardwareVersion = 0x0200, .Serial = "13E00002", .Flags = 0x05}, Controller(0x34));
  // The constructor already enumerates, so the count is valid without a call to Enumerate.
  TEnumerator* e = new TEnumerator();
  ASSERT_EQ(e->GetCount(), 2u);
  HalvexDeviceInfo r[2];
  ASSERT_TRUE(e->GetDeviceInfo(0, &r[0], sizeof r[0]));
  ASSERT_TRUE(e->GetDeviceInfo(1, &r[1], sizeof r[1]));
  EXPECT_EQ(Serial(r[0]), "13E00001");
  EXPECT_EQ(std::string(r[0].DevicePath), sim.Path(0));
  EXPECT_EQ(r[0].HWVersion, 0x0109);
  EXPECT_EQ(r[0].FWVersion, 773);  // the controller's version 3.5
  EXPECT_EQ(r[0].Flags, 0x17u);
  EXPECT_EQ(r[0].ChannelCount, 3u);
  EXPECT_EQ(r[0].DDCTypeCount, 33u);
  EXPECT_EQ(Serial(r[1]), "13E00002");
  EXPECT_EQ(r[1].EEPROMVersion, 3);
  EXPECT_EQ(r[1].FWVersion, 772);
  EXPECT_EQ(r[1].Flags, 0x01u);  // no coherent operation below firmware 773
  // With two records the valid indexes are 0 and 1; 2 is refused as an invalid parameter (87).
  EXPECT_FALSE(e->GetDeviceInfo(2, &r[0], sizeof r[0]));
  EXPECT_EQ(GetLastError(), 87u);
  e->Release();
  EXPECT_EQ(gPrompts.count, 0);
}

TEST_F(Cards, CardOpenElsewhereIsLeftOutOfTheList) {
  AddCard({.Serial = "13E00001"});
  AddCard({.Serial = "13E00002"});
  HANDLE held = sim.Open(sim.Path(0).c_str(), false);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sim.Open(sim.Path(0).c_str(), false), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 170u);  // the driver's single open: busy
  TEnumerator* e = new TEnumerator();
  ASSERT_EQ(e->GetCount(), 1u);
  HalvexDeviceInfo r;
  ASSERT_TRUE(e->GetDeviceInfo(0, &r, sizeof r));
  EXPECT_EQ(Serial(r), "13E00002");
  sim.Close(held);
  // Enumerate replaces the earlier list instead of adding to it: with card 0 free again the count
  // goes from 1 to 2, where appending would give 3.
  ASSERT_TRUE(e->Enumerate());
  EXPECT_EQ(e->GetCount(), 2u);
  e->Release();
}

// Collects the serial numbers of each set in member order. n goes in as the room in r, 8 records,
// and comes back as the set's member count. The check is an EXPECT because gtest's ASSERT cannot
// be used in a function that returns a value.
std::vector<std::vector<std::string>> Sets(TCohEnumerator* e) {
  std::vector<std::vector<std::string>> sets;
  for (uint32_t s = 0; s < e->GetCount(); ++s) {
    HalvexDeviceInfo r[8];
    uint32_t n = 8;
    EXPECT_TRUE(e->GetDeviceSetInfo(s, r, &n));
    std::vector<std::string> members;
    for (uint32_t i = 0; i < n; ++i) members.push_back(Serial(r[i]));
    sets.push_back(members);
  }
  return sets;
}

using Chain = std::vector<std::vector<std::string>>;

TEST_F(Cards, ChainedCardsFormOneSetInChainOrderWhateverTheListingOrder) {
  const size_t a = AddCard({.Serial = "13E00011"}), b = AddCard({.Serial = "13E00012"}),
               c = AddCard({.Serial = "13E00013"});
  sim.Link(a, b);
  sim.Link(b, c);
  // The links decide the order, not the listing: with c listed first the set still has to begin at
  // a, the head of the chain.
  for (const std::vector<size_t>& order : {std::vector<size_t>{a, b, c}, {c, a, b}, {b, c, a}}) {
    sim.SetListingOrder(order);
    TCohEnumerator* e = new TCohEnumerator();
    EXPECT_EQ(Sets(e), (Chain{{"13E00011", "13E00012", "13E00013"}}));
    uint32_t n = 0;
    // Without room for the set the call fails with 122 (insufficient buffer) but still writes the
    // needed count, 3, to n, so a caller can size its array.
    EXPECT_FALSE(e->GetDeviceSetInfo(0, nullptr, &n));
    EXPECT_EQ(GetLastError(), 122u);
    EXPECT_EQ(n, 3u);
    e->Release();
  }
  // The probe lines are left released.
  EXPECT_FALSE(sim.Card(a).ChainOut());
  EXPECT_FALSE(sim.Card(b).ChainOut());
}

TEST_F(Cards, UnlinkedCardsAreSetsOfOneAndOldFirmwareIsInNone) {
  AddCard({.Serial = "13E00011"});
  AddCard({.Serial = "13E00012"}, Controller(0x34));  // firmware 772
  AddCard({.Serial = "13E00013"});
  sim.Link(0, 1);  // the old card's links do not count: it is never probed
  TCohEnumerator* e = new TCohEnumerator();
  EXPECT_EQ(Sets(e), (Chain{{"13E00011"}, {"13E00013"}}));
  e->Release();
}

TEST_F(Cards, FactoryTakesTheRecordFromTheCardsEEPROM) {
  AddCard({.Version = 2, .HardwareVersion = 0x0109, .Serial = "13E01234", .Flags = 0x17}, Controller(0x34));
  TDriverHw* d = Open(0);
  ASSERT_NE(d, nullptr) << GetLastError();
  EXPECT_FALSE(d->IsDemo());
  EXPECT_EQ(std::string(d->Info.DevicePath), sim.Path(0));
  EXPECT_EQ(std::string(d->Info.SerialNumber), "13E01234");
  EXPECT_EQ(d->Info.InterfaceType, 0);
  EXPECT_EQ(d->Info.EEPROMVersion, 2);
  EXPECT_EQ(d->Info.HWVersion, 0x0109);
  EXPECT_EQ(d->Info.FWVersion, 772);
  EXPECT_EQ(d->Info.Flags, 0x13u);  // bit 2 cleared below firmware 773
  EXPECT_EQ(d->ControlRegister, 0x2000u);  // a built-in test receiver: bit 14 clear
  // While it is open no other handle gets the card.
  EXPECT_EQ(sim.Open(sim.Path(0).c_str(), true), INVALID_HANDLE_VALUE);
  // The fixture's driver owns the receiver that Open returned, so d is invalid from here on;
  // destroying it gives the card's single handle back.
  driver.reset();
  HANDLE again = sim.Open(sim.Path(0).c_str(), true);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  sim.Close(again);
}

TEST_F(Cards, FactoryRefusesAnotherModelAndClosesTheCard) {
  AddCard({.Model = 5});
  SetLastError(0);
  EXPECT_EQ(Open(0), nullptr);
  EXPECT_EQ(GetLastError(), 50u);
  // As the card takes one handle at a time, this succeeds only if the refused open closed its own.
  HANDLE again = sim.Open(sim.Path(0).c_str(), true);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  sim.Close(again);
}

TEST_F(Cards, FactoryOnACardOpenElsewhereFailsBusy) {
  AddCard();
  HANDLE held = sim.Open(sim.Path(0).c_str(), false);
  SetLastError(0);
  EXPECT_EQ(Open(0), nullptr);
  EXPECT_EQ(GetLastError(), 170u);
  EXPECT_EQ(gPrompts.count, 0);
  sim.Close(held);
}

// The driver's statuses reach the library as the system maps them.
TEST_F(Cards, DriverStatusesArriveAsWindowsErrors) {
  AddCard();
  HANDLE h = sim.Open(sim.Path(0).c_str(), true);
  uint8_t small[2];
  EXPECT_EQ(WaitedControl(h, IOCTL_HALVEX_GET_INTERFACE_VERSION, nullptr, 0, small, 2, true), 87u);
  const uint16_t period = 10;
  EXPECT_EQ(WaitedControl(h, IOCTL_HALVEX_START_IF, &period, 2, nullptr, 0, true), 21u);  // not configured
  EXPECT_EQ(WaitedControl(h, 0x222A7C, nullptr, 0, nullptr, 0, true), 1u);               // unknown code
  // A pending request cancelled by the thread that issued it.
  OVERLAPPED ov{};
  // Created signalled, so the timeout below proves that issuing the request reset it.
  ov.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_EQ(sim.Control(h, IOCTL_HALVEX_WAIT_NOTIFICATION, nullptr, 0, nullptr, 0, &ov, nullptr), 997u);
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // reset on issue
  // 996 means the request is still incomplete; after the cancel it ends with 995, operation
  // aborted. The event wait in between allows for a completion that arrives after CancelThreadIo
  // has returned.
  EXPECT_EQ(sim.Result(h, &ov, false, nullptr), 996u);
  sim.CancelThreadIo(h);
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(sim.Result(h, &ov, false, nullptr), 995u);
  CloseHandle(ov.hEvent);
  sim.Close(h);
}

TEST_F(Cards, CancellingReachesOnlyTheCallingThreadsRequests) {
  AddCard();
  HANDLE h = sim.Open(sim.Path(0).c_str(), true);
  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(sim.Control(h, IOCTL_HALVEX_WAIT_NOTIFICATION, nullptr, 0, nullptr, 0, &ov, nullptr), 997u);
  std::thread other([&] { sim.CancelThreadIo(h); });
  other.join();
  EXPECT_EQ(sim.Result(h, &ov, false, nullptr), 996u);  // still pending
  EXPECT_EQ(sim.Outstanding(IOCTL_HALVEX_WAIT_NOTIFICATION), 1u);
  sim.CancelThreadIo(h);
  // Waits for the completion, since ov and its event must outlive the pending request.
  EXPECT_EQ(sim.Result(h, &ov, true, nullptr), 995u);
  CloseHandle(ov.hEvent);
  sim.Close(h);
}

TEST_F(Cards, DeviceOpensTheFirstCardNobodyHolds) {
  AddCard({.Serial = "13E00021"});
  AddCard({.Serial = "13E00022"});
  HANDLE held = sim.Open(sim.Path(0).c_str(), false);
  TDevice* device = new TDevice();
  ASSERT_TRUE(device->Open(HALVEX_FIRST_AVAILABLE_DEVICE)) << GetLastError();
  HalvexDeviceInfo info;
  ASSERT_TRUE(device->GetDeviceInfo(&info, sizeof info));
  EXPECT_EQ(Serial(info), "13E00022");
  EXPECT_EQ(std::string(info.DevicePath), sim.Path(1));
  device->Release();
  sim.Close(held);
}

}  // namespace
