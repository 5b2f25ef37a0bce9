// The exported device and set functions on simulated cards: the device list
// in whole records, opening by serial number in any letter case (ASCII
// only), the first receiver that opens, and a set's DAC routing. The exports
// are linked into this test as into the DLL.
#pragma GCC diagnostic ignored "-Wdangling-pointer"  // GCC 12 on the card spec's default EEPROM
#include <string.h>

#include "HalvexAPI.h"
#include "cardsfixture.h"

namespace cards {
namespace {

class ExportsOnCards : public Cards {
 protected:
  void SetUp() override {
    Cards::SetUp();
    const sim::TEepromSpec a{.Serial = "13E01001"}, b{.Serial = "13E01002"};
    AddCard(a);
    AddCard(b);
  }
};

TEST_F(ExportsOnCards, TheDeviceListCopiesWholeRecords) {
  SetLastError(5);
  EXPECT_EQ(GetDeviceList(nullptr, 0), 2u);
  EXPECT_EQ(GetLastError(), 0u);
  HalvexDeviceInfo records[3];
  memset(records, 0, sizeof records);
  EXPECT_EQ(GetDeviceList(records, 300), 1u);
  EXPECT_STREQ(records[0].SerialNumber, "13E01001");
  EXPECT_EQ(records[1].SerialNumber[0], 0);
  EXPECT_EQ(GetDeviceList(records, 200), 0u);
  EXPECT_EQ(GetDeviceList(records, sizeof records), 2u);
  EXPECT_STREQ(records[1].SerialNumber, "13E01002");
}

TEST_F(ExportsOnCards, ASerialOpensInAnyLetterCaseAndAnUnknownOneKeepsTheCount) {
  SetLastError(0);
  EXPECT_EQ(OpenDevice("13E09999"), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_UNIT));
  const HalvexDeviceHandle h = OpenDevice("13e01002");
  ASSERT_EQ(h, 1024) << GetLastError();
  HalvexDeviceInfo info = {};
  ASSERT_TRUE(GetDeviceInfo(h, &info, sizeof info));
  EXPECT_STREQ(info.SerialNumber, "13E01002");
  const HalvexDeviceHandle first = OpenDevice(HALVEX_FIRST_AVAILABLE_SERIAL);
  EXPECT_EQ(first, 1025) << GetLastError();
  ASSERT_TRUE(GetDeviceInfo(first, &info, sizeof info));
  EXPECT_STREQ(info.SerialNumber, "13E01001");
  EXPECT_TRUE(CloseDevice(first));
  EXPECT_TRUE(CloseDevice(h));
  // The failed open left no place reserved: 64 opens of the simulation fit.
  HalvexDeviceHandle handles[64];
  for (HalvexDeviceHandle& d : handles) ASSERT_NE(d = OpenDevice(nullptr), -1);
  EXPECT_EQ(OpenDevice(nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_OPEN_FILES));
  for (HalvexDeviceHandle d : handles) CloseDevice(d);
}

// Serials are compared byte by byte with A to Z folded, never by the
// locale's rules, which skip a soft hyphen (0xAD) as if it were not there.
TEST_F(ExportsOnCards, SerialsMatchByASCIICaseFoldingAlone) {
  for (const char* other : {"13E01\xAD" "001", "13E01001\xAD", "13E010011"}) {
    SetLastError(0);
    EXPECT_EQ(OpenDevice(other), -1) << other;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_UNIT)) << other;
  }
  const HalvexDeviceHandle h = OpenDevice("13e01001");
  ASSERT_EQ(h, 1024) << GetLastError();
  EXPECT_TRUE(CloseDevice(h));
}

// A set member gets only channel 0's field of the routing: 7 arrives as 3.
TEST_F(Cards, SetDACOfASetOnCardsRoutesOnlyChannelZero) {
  const size_t a = AddCard({.Serial = "13E02001"}), b = AddCard({.Serial = "13E02002"});
  sim.Link(a, b);
  const HalvexDeviceSetHandle h = CohOpenDeviceSet(HALVEX_FIRST_AVAILABLE_DEVICE, 0);
  ASSERT_EQ(h, 2048) << GetLastError();
  ASSERT_TRUE(CohSetPower(h, 1)) << GetLastError();
  for (uint32_t member : {0u, 1u}) {
    ASSERT_TRUE(CohSetDAC(h, member, 7)) << GetLastError();
    uint32_t routing = 0;
    ASSERT_TRUE(CohGetDAC(h, member, &routing));
    EXPECT_EQ(routing, 3u) << member;
    ASSERT_TRUE(CohSetDAC(h, member, 0));
  }
  EXPECT_TRUE(CohCloseDeviceSet(h));
}

}  // namespace
}  // namespace cards
