// TEnumerator and TCohEnumerator: the receivers present (SetupAPI listing of
// the driver's device interface class) and the coherent chains among them.
#pragma once

#include <atomic>
#include <vector>

#include "HalvexAPI.h"
#include "HalvexIoctl.h"

namespace halvex {

// The record of one receiver from the driver's device information.
void BuildDeviceInfo(const char* path, const HalvexDriverDeviceInfo& driverInfo, HalvexDeviceInfo* out);

class TEnumerator final : public IHalvexDeviceEnumerator {
 public:
  TEnumerator();  // enumerates once
  uint32_t AddRef() override { return ++refCount_; }
  uint32_t Release() override;
  BOOL Enumerate() override;
  uint32_t GetCount() override { return static_cast<uint32_t>(records_.size()); }
  BOOL GetDeviceInfo(uint32_t index, HalvexDeviceInfo* info, uint32_t size) override;

 private:
  ~TEnumerator() = default;
  std::atomic<uint32_t> refCount_{1};
  std::vector<HalvexDeviceInfo> records_;
};

class TCohEnumerator final : public ICohHalvexDeviceSetEnumerator {
 public:
  TCohEnumerator();  // enumerates once
  uint32_t AddRef() override { return ++refCount_; }
  uint32_t Release() override;
  BOOL Enumerate() override;
  uint32_t GetCount() override { return static_cast<uint32_t>(sets_.size()); }
  BOOL GetDeviceSetInfo(uint32_t setIndex, HalvexDeviceInfo* buffer, uint32_t* count) override;

 private:
  ~TCohEnumerator() = default;
  std::atomic<uint32_t> refCount_{1};
  std::vector<std::vector<HalvexDeviceInfo>> sets_;  // members in chain order
};

// The coherent sets found now, as the one heap block CohGetDeviceSetList
// returns (null with last error 14 when there is no memory); freed by
// FreeDeviceSetList, which accepts null.
HalvexDeviceSetList* BuildDeviceSetList();
void FreeDeviceSetList(HalvexDeviceSetList* list);

}  // namespace halvex
