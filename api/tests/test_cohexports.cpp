// The exported coherent-set functions as a host program reaches them: by
// plain name from HalvexAPI.dll, with set handles from 2048 and plain
// callbacks, on sets of simulated receivers.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "HalvexAPI.h"
#include "exportstest.h"

namespace {

using exportstest::Library;
using exportstest::TForwarder;

// Each row holds a function's name and a captureless lambda that looks the export up only when
// called, so building the table does not load the library.
const TForwarder kForwarders[] = {HALVEX_COH_FUNCTIONS(HALVEX_FORWARDER)};

// What the plain callbacks saw, reached through the user value.
struct TSeen {
  TSeen() : Event(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  ~TSeen() { CloseHandle(Event); }
  // The counter decides, not the event: it resets itself after one wait, and two SetEvent calls
  // before a wait leave a single signal. The 30 seconds bound each wait, not the whole call.
  bool WaitFor(uint32_t calls) {
    while (Calls.load() < calls)
      if (WaitForSingleObject(Event, 30000) != WAIT_OBJECT_0) return false;
    return true;
  }
  HANDLE Event;
  uint32_t Members = 0;
  std::atomic<uint32_t> Calls{0};
  std::atomic<uint32_t> BadArgument{0};
};

// The loop runs only while ok holds, so a wrong member count never leads to reading past the
// buffers array. BadArgument is raised before Calls, so once WaitFor has seen a cycle its verdict
// is in too.
void HALVEXAPI_CALL OnDDC1(uint32_t n, const void* const* buffers, uint32_t count, uint32_t bits, uintptr_t user) {
  auto* seen = reinterpret_cast<TSeen*>(user);
  bool ok = n == seen->Members && count == 1024 && bits == 32;
  for (uint32_t i = 0; ok && i < n; ++i) ok = buffers[i] != nullptr;
  if (!ok) ++seen->BadArgument;
  ++seen->Calls;
  SetEvent(seen->Event);
}
const HalvexCohCallbacks kCallbacks = {&OnDDC1, nullptr, nullptr, nullptr, nullptr};

// Keeps the handles a test still has open and closes them in TearDown. A set left open would hold
// its place in the table and shift the numbers, such as 2048, that later tests expect.
class CohExports : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(Library(), nullptr); }
  void TearDown() override {
    for (HalvexDeviceSetHandle h : open_) API(CohCloseDeviceSet)(h);
  }
  HalvexDeviceSetHandle Open(uint32_t members = 2) {
    HalvexDeviceSetHandle h = API(CohOpenDeviceSet)(nullptr, members);
    if (h != -1) open_.push_back(h);
    return h;
  }
  // The handle leaves open_ at once because its number can be given out again; a stale entry could
  // make TearDown close the same number twice.
  void Close(HalvexDeviceSetHandle h) {
    EXPECT_TRUE(API(CohCloseDeviceSet)(h));
    std::erase(open_, h);
  }
  std::vector<HalvexDeviceSetHandle> open_;
};

TEST_F(CohExports, EverySetFunctionIsExportedByPlainName) {
  // Pins the length of the header's list, so adding or removing a forwarding function there needs
  // this number changed as well.
  EXPECT_EQ(sizeof kForwarders / sizeof kForwarders[0], 98u);
  for (const char* name : {"CohGetDeviceSetList", "CohFreeDeviceSetList", "CohOpenDeviceSet", "CohCloseDeviceSet",
                           "CohSetCallbacks"})
    EXPECT_NE(GetProcAddress(Library(), name), nullptr) << name;
  for (const char* name : {"CohOpen", "CohClose", "CohIsOpen", "CohSetCallback", "CohGetCallback", "Reserved92"})
    EXPECT_EQ(GetProcAddress(Library(), name), nullptr) << name;
}

TEST_F(CohExports, AListWithoutSetsIsAZeroedHeader) {
  SetLastError(1234);
  HalvexDeviceSetList* list = API(CohGetDeviceSetList)();
  ASSERT_NE(list, nullptr);
  // Success must overwrite the 1234 set above with 0, not just leave the last error alone.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(list->DeviceSetCount, 0u);
  EXPECT_EQ(list->DeviceSets, nullptr);
  API(CohFreeDeviceSetList)(list);
  API(CohFreeDeviceSetList)(nullptr);
}

TEST_F(CohExports, HandlesStartAt2048AndTheLowestFreeOneIsReused) {
  const HalvexDeviceSetHandle a = Open(), b = Open(1);
  EXPECT_EQ(a, 2048);
  EXPECT_EQ(b, 2049);
  Close(a);
  EXPECT_EQ(Open(3), 2048);
  uint32_t n = 0;
  // The reused 2048 must answer for the new set of 3 members, not for the closed one of 2.
  ASSERT_TRUE(API(CohGetDeviceCount)(2048, &n));
  EXPECT_EQ(n, 3u);
  // A set that does not open gives its error and no handle.
  SetLastError(0);
  EXPECT_EQ(API(CohOpenDeviceSet)(nullptr, 0), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // 2048 and 2049 are in use, so getting 2050 shows that the failed open above kept no place.
  EXPECT_EQ(Open(1), 2050);
}

TEST_F(CohExports, The33rdSetFailsWith4) {
  // Fills all 32 places, 2048 to 2079. After 2060 is closed it is the only free one, so the next
  // open must return it.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(Open(1), 2048 + i);
  SetLastError(0);
  EXPECT_EQ(API(CohOpenDeviceSet)(nullptr, 1), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_OPEN_FILES));
  Close(2060);
  EXPECT_EQ(Open(1), 2060);
}

TEST_F(CohExports, DeviceHandlesAndClosedSetsGive6InEveryFunction) {
  const HalvexDeviceHandle device = API(OpenDevice)(nullptr);
  ASSERT_EQ(device, 1024);
  const HalvexDeviceSetHandle closed = Open(), live = Open();
  ASSERT_EQ(live, 2049);
  Close(closed);
  // A device handle, a closed set, the numbers just below and just past the table (2048 + 32 =
  // 2080), and the value a failed open returns.
  for (HalvexDeviceSetHandle h : {device, closed, 2047, 2080, -1}) {
    for (const TForwarder& f : kForwarders) {
      // Reset before each call; otherwise the 6 left by the previous function would satisfy the
      // check for this one.
      SetLastError(0);
      EXPECT_FALSE(f.Call(h)) << f.Name << " " << h;
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)) << f.Name << " " << h;
    }
    SetLastError(0);
    EXPECT_FALSE(API(CohSetCallbacks)(h, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(API(CohCloseDeviceSet)(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
  // The device's own table is another one: its handle still works.
  uint32_t power = 7;
  EXPECT_TRUE(API(GetPower)(device, &power));
  EXPECT_TRUE(API(CloseDevice)(device));
}

TEST_F(CohExports, ForwardedOperationsKeepTheirResultAndLastError) {
  const HalvexDeviceSetHandle h = Open(2);
  ASSERT_NE(h, -1);
  SetLastError(1234);
  EXPECT_FALSE(API(CohSetConfiguration)(h, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(API(CohTrigger)(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  HalvexDeviceInfo infos[2];
  // In and out: the call is told there is room for 1 record, fails, and puts the needed count of 2
  // here.
  uint32_t n = 1;
  EXPECT_FALSE(API(CohGetDeviceInfos)(h, infos, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(n, 2u);
  // Members are numbered from 0, so in a set of 2 the index 2 is the first invalid one.
  EXPECT_FALSE(API(CohGetDeviceInfo)(h, 2, infos));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SetLastError(1234);
  EXPECT_TRUE(API(CohSetPower)(h, 1));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(API(CohSetAttenuator)(h, 6));
  uint32_t dB = 0;
  EXPECT_TRUE(API(CohGetAttenuator)(h, &dB));
  EXPECT_EQ(dB, 6u);
}

TEST_F(CohExports, SetCallbacksDeliverEachCycleWithTheUserValueAndNullSilencesThem) {
  const HalvexDeviceSetHandle h = Open(2);
  ASSERT_NE(h, -1);
  TSeen first, second;
  first.Members = second.Members = 2;
  ASSERT_TRUE(API(CohSetCallbacks)(h, &kCallbacks, reinterpret_cast<uintptr_t>(&first)));
  ASSERT_TRUE(API(CohSetPower)(h, 1));
  ASSERT_TRUE(API(CohStartDDC1)(h, 1024));
  ASSERT_TRUE(first.WaitFor(3));
  ASSERT_TRUE(API(CohSetCallbacks)(h, nullptr, reinterpret_cast<uintptr_t>(&first)));
  // Read only after the call that removed the callbacks has returned; a cycle delivered to first
  // after that would make the later comparison fail.
  const uint32_t frozen = first.Calls;
  // Cycles go on (seen through a second table installed later), and none
  // reaches the first functions once CohSetCallbacks(NULL) returned.
  ASSERT_TRUE(API(CohSetCallbacks)(h, &kCallbacks, reinterpret_cast<uintptr_t>(&second)));
  // Three more cycles prove that the stream is still running. Without them an unchanged count in
  // first could simply mean that nothing was being delivered.
  ASSERT_TRUE(second.WaitFor(3));
  EXPECT_EQ(first.Calls.load(), frozen);
  EXPECT_EQ(first.BadArgument.load(), 0u);
  EXPECT_EQ(second.BadArgument.load(), 0u);
  // Closing a running set stops it; its handle is then unknown.
  Close(h);
  SetLastError(0);
  EXPECT_FALSE(API(CohCloseDeviceSet)(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
