// The exported coherent-set functions linked into the test itself, with
// test members put in place through the member factory: what a member
// receives through the exports and what a member's failure gives a host.
#include <gtest/gtest.h>

#include <atomic>

#include "HalvexAPI.h"
#include "cohdeviceset.h"
#include "readwritelock.h"

namespace halvex {
// The library entry creates the set-table lock at load; here the test does.
TReadWriteLock& SetTableLock() {
  static TReadWriteLock* lock = [] {
    auto* l = new TReadWriteLock();
    l->Create();
    return l;
  }();
  return *lock;
}
}  // namespace halvex

using namespace halvex;

namespace {

std::atomic<uint32_t> gRouting{~0u};
std::atomic<int> gFailOpen{-1};

class TRecordingMember final : public TCohDevice {
 public:
  using TCohDevice::TCohDevice;
  BOOL Open(const HalvexDeviceInfo* d) override {
    if (int(Index) == gFailOpen) return Fail(ERROR_BAD_UNIT);
    return TCohDevice::Open(d);
  }
  BOOL SetDAC(uint32_t routing) override {
    gRouting = routing;
    return Succeed();
  }
};

class CohExportsToMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCohMemberFactory([](TCohDeviceSet* set, uint32_t index) -> TCohDevice* {
      return new TRecordingMember(set, index);
    });
  }
  void TearDown() override {
    SetCohMemberFactory(nullptr);
    gFailOpen = -1;
  }
};

TEST_F(CohExportsToMembers, SetDACHandsTheMemberOnlyTheRoutingOfChannelZero) {
  const HalvexDeviceSetHandle h = CohOpenDeviceSet(nullptr, 2);
  ASSERT_EQ(h, 2048);
  struct Case {
    uint32_t routing, reaches;
  };
  for (const Case& c : {Case{7, 3}, Case{0x3D, 1}, Case{2, 2}, Case{0xFFFFFFFC, 0}}) {
    ASSERT_TRUE(CohSetDAC(h, 1, c.routing));
    EXPECT_EQ(gRouting.load(), c.reaches) << c.routing;
  }
  EXPECT_TRUE(CohCloseDeviceSet(h));
}

TEST_F(CohExportsToMembers, AMemberThatDoesNotOpenGivesItsErrorAndFreesThePlace) {
  gFailOpen = 1;
  SetLastError(0);
  EXPECT_EQ(CohOpenDeviceSet(nullptr, 3), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_UNIT));
  gFailOpen = -1;
  const HalvexDeviceSetHandle h = CohOpenDeviceSet(nullptr, 3);
  EXPECT_EQ(h, 2048);
  EXPECT_TRUE(CohCloseDeviceSet(h));
}

}  // namespace
