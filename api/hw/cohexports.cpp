// The exported coherent-set functions: a table of open sets behind integer
// handles 2048 to 2079, and TDeviceSetObject, the set that turns its own
// callback slots into calls of the host's plain functions. DLL only.
#define HALVEXAPI_BUILDING
#include <new>
#include <string.h>

#include "HalvexAPI.h"
#include "apicore.h"
#include "cohdeviceset.h"
#include "enumerator.h"
#include "handletable.h"
#include "readwritelock.h"

namespace halvex {

TReadWriteLock& SetTableLock();

namespace {

constexpr int32_t kFirstSetHandle = 2048;
constexpr uint32_t kSetTableSize = 32;

// A set opened through the exports. Its set slots are TCohDeviceSet's; it
// is its own set callback and forwards every slot to the host's function of
// the same place, with the user value last.
class TDeviceSetObject final : public TCohDeviceSet, public ICohHalvexDeviceSetCallback, public TTableUse {
 public:
  TDeviceSetObject() {
    callbackLock_.Create();
    TCohDeviceSet::SetCallback(this);
  }
  // Closing first ends every member thread that could still be calling out
  // through the lock.
  ~TDeviceSetObject() override {
    Close();
    callbackLock_.Destroy();
  }

  // True when the calling thread runs one of this set's callbacks.
  bool InOwnCallback() const { return InCallback(); }

  // Replaces all five functions (null: removes them) and the user value;
  // returns when no callback of this set runs the old ones any more.
  void SetCallbacks(const HalvexCohCallbacks* callbacks, uintptr_t user) {
    TExclusiveLock hold(callbackLock_);
    if (callbacks)
      callbacks_ = *callbacks;
    else
      memset(&callbacks_, 0, sizeof callbacks_);
    user_ = user;
  }

  void Halvex_CohDDC1StreamCallback(ICohHalvexDeviceSet*, uint32_t deviceCount, const void* const* buffers,
                                    uint32_t count, uint32_t bitsPerSample) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.CohDDC1StreamCallback)
      callbacks_.CohDDC1StreamCallback(deviceCount, buffers, count, bitsPerSample, user_);
  }
  void Halvex_CohIFCallback(ICohHalvexDeviceSet*, uint32_t deviceIndex, const int16_t* buffer, uint32_t count,
                            uint16_t maxADCAmplitude, uint32_t ADCSamplingRate) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.CohIFCallback)
      callbacks_.CohIFCallback(deviceIndex, buffer, count, maxADCAmplitude, ADCSamplingRate, user_);
  }
  void Halvex_CohDDC2StreamCallback(ICohHalvexDeviceSet*, uint32_t deviceIndex, const float* buffer,
                                    uint32_t count) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.CohDDC2StreamCallback) callbacks_.CohDDC2StreamCallback(deviceIndex, buffer, count, user_);
  }
  void Halvex_CohDDC2PreprocessedStreamCallback(ICohHalvexDeviceSet*, uint32_t deviceIndex, const float* buffer,
                                                uint32_t count, float peak, float rms) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.CohDDC2PreprocessedStreamCallback)
      callbacks_.CohDDC2PreprocessedStreamCallback(deviceIndex, buffer, count, peak, rms, user_);
  }
  void Halvex_CohAudioStreamCallback(ICohHalvexDeviceSet*, uint32_t deviceIndex, uint32_t type,
                                     const float* buffer, uint32_t count) override {
    TSharedLock hold(callbackLock_);
    if (callbacks_.CohAudioStreamCallback)
      callbacks_.CohAudioStreamCallback(deviceIndex, type, buffer, count, user_);
  }

 private:
  TReadWriteLock callbackLock_;  // guards callbacks_ and user_: shared while calling out
  HalvexCohCallbacks callbacks_ = {};
  uintptr_t user_ = 0;
};

// The open sets; the lock is the library's set-table lock (shared while an
// export uses an entry, exclusive to change the table or count). It never
// waits for the device table's lock, nor that one for it.
TDeviceSetObject* gDeviceSetTable[kSetTableSize] = {};
// Entries in use plus CohOpenDeviceSet calls under way (a place is reserved first).
uint32_t gOpenDeviceSetCount = 0;

// Runs `op` on the set behind `handle`, counted in as one of its uses; the
// operation's last-error code outlives the count's release.
template <typename Op>
BOOL WithSet(HalvexDeviceSetHandle handle, Op op) {
  return WithTableEntry(SetTableLock(), gDeviceSetTable, kFirstSetHandle, handle, op);
}

}  // namespace

}  // namespace halvex

using namespace halvex;

HALVEXAPI_EXPORT HalvexDeviceSetList* HALVEXAPI_CALL CohGetDeviceSetList(void) { return BuildDeviceSetList(); }

HALVEXAPI_EXPORT void HALVEXAPI_CALL CohFreeDeviceSetList(HalvexDeviceSetList* list) { FreeDeviceSetList(list); }

HALVEXAPI_EXPORT HalvexDeviceSetHandle HALVEXAPI_CALL CohOpenDeviceSet(const HalvexDeviceInfo* devices,
                                                                       uint32_t count) {
  {
    TExclusiveLock hold(SetTableLock());
    if (gOpenDeviceSetCount >= kSetTableSize) {
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      return -1;
    }
    ++gOpenDeviceSetCount;
  }
  DWORD code = ERROR_OUTOFMEMORY;
  TDeviceSetObject* set = nullptr;
  try {
    set = new TDeviceSetObject();
  } catch (const std::bad_alloc&) {
  }
  if (set) {
    if (set->Open(devices, count)) {
      TExclusiveLock hold(SetTableLock());
      // A place was reserved, so one entry is free.
      for (uint32_t i = 0; i < kSetTableSize; ++i)
        if (!gDeviceSetTable[i]) {
          gDeviceSetTable[i] = set;
          SetLastError(ERROR_SUCCESS);
          return kFirstSetHandle + static_cast<int32_t>(i);
        }
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    }
    code = GetLastError();
    delete set;
  }
  {
    TExclusiveLock hold(SetTableLock());
    --gOpenDeviceSetCount;
  }
  SetLastError(code);
  return -1;
}

HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL CohCloseDeviceSet(HalvexDeviceSetHandle handle) {
  TDeviceSetObject* set =
      TakeTableEntry(SetTableLock(), gDeviceSetTable, kFirstSetHandle, handle, gOpenDeviceSetCount);
  if (!set) return FALSE;
  // No export reaches the set any more, and none runs on it (the take
  // waited for them).
  set->CohSetPower(0);
  delete set;
  return Succeed();
}

HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL CohSetCallbacks(HalvexDeviceSetHandle handle,
                                                     const HalvexCohCallbacks* callbacks, uintptr_t user) {
  return WithSet(handle, [&](TDeviceSetObject* s) {
    // From inside one of the set's callbacks the exclusive hold would wait
    // for the caller's own shared one.
    if (s->InOwnCallback()) return Fail(ERROR_BUSY);
    s->SetCallbacks(callbacks, user);
    return Succeed();
  });
}

#define HALVEX_DEFINE_COH_FUNCTION(name, params, args)                         \
  HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL name params {                           \
    return WithSet(handle, [&](TDeviceSetObject* s) { return s->name args; }); \
  }
HALVEX_COH_FUNCTIONS(HALVEX_DEFINE_COH_FUNCTION)
#undef HALVEX_DEFINE_COH_FUNCTION
