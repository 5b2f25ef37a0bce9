// The list of coherent sets that CohGetDeviceSetList hands to a host: one
// heap block holding the header, the set records and every set's member
// records in chain order.
#include <stdlib.h>

#include <new>

#include "apicore.h"
#include "enumerator.h"

namespace halvex {

HalvexDeviceSetList* BuildDeviceSetList() {
  TCohEnumerator* e = new (std::nothrow) TCohEnumerator();
  if (!e) {
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  const uint32_t n = e->GetCount();
  // Each set's member count: the enumerator reports it (with error 122,
  // not passed on) when asked for no records.
  uint64_t total = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t count = 0;
    e->GetDeviceSetInfo(i, nullptr, &count);
    total += count;
  }
  const uint64_t bytes = sizeof(HalvexDeviceSetList) + uint64_t(n) * sizeof(HalvexDeviceSetInfo) +
                         total * sizeof(HalvexDeviceInfo);
  auto* block = bytes <= SIZE_MAX ? static_cast<uint8_t*>(calloc(1, static_cast<size_t>(bytes))) : nullptr;
  if (!block) {
    e->Release();
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  auto* list = reinterpret_cast<HalvexDeviceSetList*>(block);
  if (n) {
    auto* sets = reinterpret_cast<HalvexDeviceSetInfo*>(block + sizeof(HalvexDeviceSetList));
    auto* next = reinterpret_cast<HalvexDeviceInfo*>(reinterpret_cast<uint8_t*>(sets) + n * sizeof(HalvexDeviceSetInfo));
    list->DeviceSetCount = n;
    list->DeviceSets = sets;
    uint32_t free = static_cast<uint32_t>(total);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t count = free;  // the places still free; the members copied
      if (!e->GetDeviceSetInfo(i, next, &count)) count = 0;
      sets[i].DeviceInfos = next;
      sets[i].DeviceCount = count;
      next += count;
      free -= count;
    }
  }
  e->Release();
  SetLastError(ERROR_SUCCESS);
  return list;
}

void FreeDeviceSetList(HalvexDeviceSetList* list) { free(list); }

}  // namespace halvex
