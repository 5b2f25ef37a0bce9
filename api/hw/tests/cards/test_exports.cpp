// The exported device functions on simulated cards: the device list in whole
// records, opening by serial number in any letter case, and the first
// receiver that opens. The exports are linked into this test as into the DLL.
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

}  // namespace
}  // namespace cards
