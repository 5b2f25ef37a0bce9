// The exported device functions: a table of open receivers behind integer
// handles 1024 to 1087, and TDeviceObject, the device that turns its own
// callback slots into calls of the host's plain functions. DLL only.
#define HALVEXAPI_BUILDING
#include <new>
#include <string.h>

#include "HalvexAPI.h"
#include "apicore.h"
#include "device.h"
#include "enumerator.h"
#include "handletable.h"
#include "readwritelock.h"

namespace halvex {

TReadWriteLock& DeviceTableLock();

namespace {

constexpr int32_t kFirstHandle = 1024;
constexpr uint32_t kTableSize = 64;
constexpr uint32_t kRecordSize = sizeof(HalvexDeviceInfo);

// A receiver opened through the exports. Its device slots are TDevice's;
// it is its own callback and forwards every slot to the host's function of
// the same place, with the user value last.
class TDeviceObject final : public TDevice, public IHalvexDeviceCallback, public TTableUse {
 public:
  TDeviceObject() {
    callbackLock_.Create();
    TDevice::SetCallback(this);
  }
  // Closing first ends every thread that could still be calling out
  // through the lock.
  ~TDeviceObject() override {
    Close();
    callbackLock_.Destroy();
  }

  // True when the calling thread runs one of this device's callbacks.
  bool InOwnCallback() const { return TCallout::Of(this) != nullptr; }

  // Replaces all seven functions (null: removes them) and the user value;
  // returns when no callback of this device runs the old ones any more.
  void SetCallbacks(const HalvexCallbacks* callbacks, uintptr_t user) {
    TExclusiveLock hold(callbackLock_);
    if (callbacks)
      callbacks_ = *callbacks;
    else
      memset(&callbacks_, 0, sizeof callbacks_);
    user_ = user;
  }

  void Halvex_IFCallback(IHalvexDevice*, const int16_t* buffer, uint32_t count, uint16_t maxADCAmplitude,
                         uint32_t ADCSamplingRate) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.IFCallback) callbacks_.IFCallback(buffer, count, maxADCAmplitude, ADCSamplingRate, user_);
  }
  void Halvex_DDC1StreamCallback(IHalvexDevice*, const void* buffer, uint32_t count,
                                 uint32_t bitsPerSample) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.DDC1StreamCallback) callbacks_.DDC1StreamCallback(buffer, count, bitsPerSample, user_);
  }
  // Without a host function the block is silence and the playback ends.
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void* buffer, uint32_t count,
                                         uint32_t bitsPerSample) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.DDC1PlaybackStreamCallback)
      return callbacks_.DDC1PlaybackStreamCallback(buffer, count, bitsPerSample, user_);
    memset(buffer, 0, static_cast<size_t>(uint64_t(count) * 2 * bitsPerSample / 8));
    return FALSE;
  }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t channel, const float* buffer, uint32_t count) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.DDC2StreamCallback) callbacks_.DDC2StreamCallback(channel, buffer, count, user_);
  }
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t channel, const float* buffer, uint32_t count,
                                             float peak, float rms) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.DDC2PreprocessedStreamCallback)
      callbacks_.DDC2PreprocessedStreamCallback(channel, buffer, count, peak, rms, user_);
  }
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t channel, uint32_t type, const float* buffer,
                                  uint32_t count) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.AudioStreamCallback) callbacks_.AudioStreamCallback(channel, type, buffer, count, user_);
  }
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t channel, float* buffer,
                                          uint32_t count) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.AudioPlaybackStreamCallback)
      return callbacks_.AudioPlaybackStreamCallback(channel, buffer, count, user_);
    memset(buffer, 0, static_cast<size_t>(count) * sizeof(float));
    return FALSE;
  }

 private:
  TReadWriteLock callbackLock_;  // guards callbacks_ and user_: shared while calling out
  HalvexCallbacks callbacks_ = {};
  uintptr_t user_ = 0;
};

// The open receivers; the lock is the library's device-table lock (shared
// while an export uses an entry, exclusive to change the table or count).
TDeviceObject* gDeviceTable[kTableSize] = {};
// Entries in use plus OpenDevice calls under way (a place is reserved first).
uint32_t gOpenDeviceCount = 0;

// Runs `op` on the device behind `handle`, counted in as one of its uses;
// the operation's last-error code outlives the count's release.
template <typename Op>
BOOL WithDevice(HalvexDeviceHandle handle, Op op) {
  return WithTableEntry(DeviceTableLock(), gDeviceTable, kFirstHandle, handle, op);
}

void ReleasePlace() {
  TExclusiveLock hold(DeviceTableLock());
  --gOpenDeviceCount;
}

// Serial numbers are ASCII: letter case is folded for A to Z only, whatever
// the locale's rules for other characters. The record's field is terminated
// within its size, so a longer serial never matches.
bool SameSerial(const char* serial, const char (&record)[sizeof(HalvexDeviceInfo::SerialNumber)]) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (size_t i = 0; i < sizeof record; ++i) {
    if (fold(serial[i]) != fold(record[i])) return false;
    if (!record[i]) return true;
  }
  return false;
}

// The enumerator's record whose serial number is `serial` (ASCII letter case
// ignored): true with the record copied, false with last error 20 or 14.
bool FindBySerial(const char* serial, HalvexDeviceInfo* found) {
  TEnumerator* list = new (std::nothrow) TEnumerator();
  if (!list) {
    SetLastError(ERROR_OUTOFMEMORY);
    return false;
  }
  bool match = false;
  for (uint32_t i = 0; i < list->GetCount() && !match; ++i)
    match = list->GetDeviceInfo(i, found, kRecordSize) && SameSerial(serial, found->SerialNumber);
  list->Release();
  if (!match) SetLastError(ERROR_BAD_UNIT);
  return match;
}

}  // namespace

}  // namespace halvex

using namespace halvex;

HALVEXAPI_EXPORT uint32_t HALVEXAPI_CALL GetDeviceList(HalvexDeviceInfo* buffer, uint32_t bufferSize) {
  if (!buffer && bufferSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0xFFFFFFFF;
  }
  TEnumerator* list = new (std::nothrow) TEnumerator();
  if (!list) {
    SetLastError(ERROR_OUTOFMEMORY);
    return 0xFFFFFFFF;
  }
  const uint32_t n = list->GetCount();
  uint32_t result = n;
  if (n && bufferSize) {
    result = 0;
    auto* out = reinterpret_cast<uint8_t*>(buffer);
    while (result < n && bufferSize - result * kRecordSize >= kRecordSize) {
      list->GetDeviceInfo(result, reinterpret_cast<HalvexDeviceInfo*>(out + size_t(result) * kRecordSize),
                          kRecordSize);
      ++result;
    }
  }
  list->Release();
  SetLastError(ERROR_SUCCESS);
  return result;
}

HALVEXAPI_EXPORT HalvexDeviceHandle HALVEXAPI_CALL OpenDevice(const char* serialNumber) {
  {
    TExclusiveLock hold(DeviceTableLock());
    if (gOpenDeviceCount >= kTableSize) {
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      return -1;
    }
    ++gOpenDeviceCount;
  }
  DWORD code = ERROR_SUCCESS;
  TDeviceObject* device = nullptr;
  try {
    device = new TDeviceObject();
  } catch (const std::bad_alloc&) {
    code = ERROR_OUTOFMEMORY;
  }
  if (device) {
    HalvexDeviceInfo record;
    const bool special = !serialNumber || serialNumber == HALVEX_FIRST_AVAILABLE_SERIAL;
    bool opened = false;
    if (special)
      opened = device->Open(reinterpret_cast<const HalvexDeviceInfo*>(serialNumber));
    else if (FindBySerial(serialNumber, &record))
      opened = device->Open(&record);
    if (opened) {
      int32_t handle = -1;
      {
        TExclusiveLock hold(DeviceTableLock());
        for (uint32_t i = 0; i < kTableSize && handle < 0; ++i)
          if (!gDeviceTable[i]) {
            gDeviceTable[i] = device;
            handle = kFirstHandle + static_cast<int32_t>(i);
          }
      }
      if (handle >= 0) {
        SetLastError(ERROR_SUCCESS);
        return handle;
      }
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    }
    code = GetLastError();
    delete device;
  }
  ReleasePlace();
  SetLastError(code);
  return -1;
}

HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL CloseDevice(HalvexDeviceHandle handle) {
  TDeviceObject* device = TakeTableEntry(DeviceTableLock(), gDeviceTable, kFirstHandle, handle, gOpenDeviceCount);
  if (!device) return FALSE;
  // No export reaches the device any more, and none runs on it (the
  // take waited for them).
  device->SetPower(0);
  delete device;
  return Succeed();
}

HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL SetCallbacks(HalvexDeviceHandle handle, const HalvexCallbacks* callbacks,
                                                  uintptr_t user) {
  return WithDevice(handle, [&](TDeviceObject* d) {
    // From inside one of the device's callbacks the exclusive hold would
    // wait for the caller's own shared one.
    if (d->InOwnCallback()) return Fail(ERROR_BUSY);
    d->SetCallbacks(callbacks, user);
    return Succeed();
  });
}

#define HALVEX_DEFINE_DEVICE_FUNCTION(name, params, args)                            \
  HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL name params {                                 \
    return WithDevice(handle, [&](TDeviceObject* d) { return d->name args; });      \
  }
HALVEX_DEVICE_FUNCTIONS(HALVEX_DEFINE_DEVICE_FUNCTION)
#undef HALVEX_DEFINE_DEVICE_FUNCTION
