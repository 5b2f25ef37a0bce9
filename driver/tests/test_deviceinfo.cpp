// The device record while the EEPROM is written: a reader on another handle's
// thread sees either the old or the new bytes of the range, never the fill the
// driver puts there before its read-back.
#include <atomic>
#include <thread>

#include "cardbench.h"

using namespace cardbench;

namespace {

class DeviceInfo : public Bench {};

TEST_F(DeviceInfo, ReadersNeverSeeARangeHalfWayThroughItsWrite) {
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    auto info = std::make_unique<HalvexDriverDeviceInfo>();
    while (!done) {
      if (Ioctl(IOCTL_HALVEX_GET_DEVICE_INFO, nullptr, 0, info.get(), sizeof *info) != kSuccess) continue;
      ++reads;
      for (int i = 0; i < 64; ++i)
        if (info->EEPROM[1024 + i] == 0x7F) {
          ++torn;
          break;
        }
    }
  });
  HalvexEEPROMRequest range{1024, 64};
  uint8_t data[64];
  // Writes go on until the reader has looked often enough (bounded).
  for (int round = 0; round < 40 || (reads < 40 && round < 20000); ++round) {
    for (int i = 0; i < 64; ++i) data[i] = uint8_t((round & 1 ? 0x21 : 0x42) + (i & 1));  // never 0x7F
    ASSERT_EQ(Ioctl(IOCTL_HALVEX_WRITE_EEPROM, &range, 4, data, 64), kSuccess);
  }
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
