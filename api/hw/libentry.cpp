// HalvexAPI library entry: library-wide state made at load, the entry
// function that chooses every kernel table for the processor, and the one
// object factory CreateInstance.
#define HALVEXAPI_BUILDING
#include <new>

#include "HalvexAPI.h"
#include "apicore.h"
#include "auxobjects.h"
#include "cohdeviceset.h"
#include "cpufeatures.h"
#include "device.h"
#include "dsptables.h"
#include "enumerator.h"
#include "kerneltables.h"
#include "readwritelock.h"

namespace halvex {

// The handle-table locks of the exported device and set functions, made
// before the entry function runs and closed by the run-time's exit
// processing; then the DSP table registry.
namespace {
struct TLibraryState {
  TLibraryState() {
    DeviceTableLock.Create();
    SetTableLock.Create();
    dsp::InitFFTTableRegistry();
  }
  ~TLibraryState() {
    dsp::FreeFFTTableRegistry();
    SetTableLock.Destroy();
    DeviceTableLock.Destroy();
  }
  TReadWriteLock DeviceTableLock;  // guards the table of open device handles
  TReadWriteLock SetTableLock;     // guards the table of open set handles
};
TLibraryState gLibraryState;
}  // namespace

TReadWriteLock& DeviceTableLock() { return gLibraryState.DeviceTableLock; }
TReadWriteLock& SetTableLock() { return gLibraryState.SetTableLock; }

}  // namespace halvex

using namespace halvex;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  gModuleHandle = module;
  InitKernelTables(dsp::GetCpuFeatures());
  return TRUE;
}

namespace {
// The object of `id`, or null (last error 87 for an unknown id, 14 when
// there is no memory for it).
void* MakeObject(uint32_t id) {
  void* made = nullptr;
  switch (id) {
    case IID_IHalvexDeviceEnumerator:
      made = static_cast<IHalvexDeviceEnumerator*>(new (std::nothrow) TEnumerator());
      break;
    case IID_ICohHalvexDeviceSetEnumerator:
      made = static_cast<ICohHalvexDeviceSetEnumerator*>(new (std::nothrow) TCohEnumerator());
      break;
    case IID_IHalvexDevice:
      made = static_cast<IHalvexDevice*>(new (std::nothrow) TDevice());
      break;
    case IID_ICohHalvexDeviceSet:
      made = static_cast<ICohHalvexDeviceSet*>(new (std::nothrow) TCohDeviceSet());
      break;
    case IID_IHalvexEEPROM:
      made = static_cast<IHalvexEEPROM*>(new (std::nothrow) THalvexEEPROM());
      break;
    case IID_IHalvexDebug:
      made = static_cast<IHalvexDebug*>(new (std::nothrow) THalvexDebug());
      break;
    case IID_IHalvexSpectrumCompensation:
      made = static_cast<IHalvexSpectrumCompensation*>(new (std::nothrow) THalvexSpectrumCompensation());
      break;
    case IID_ITarselDiag:
      made = static_cast<ITarselDiag*>(new (std::nothrow) TTarselDiag());
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  if (!made) SetLastError(ERROR_OUTOFMEMORY);
  return made;
}
}  // namespace

extern "C" BOOL HALVEXAPI_CALL CreateInstance(uint32_t id, void** object) {
  if (!object) return Fail(ERROR_INVALID_PARAMETER);
  *object = nullptr;
  // An object's own members may run out of memory while it is built; that
  // must reach the host as error 14, never as an exception through this
  // plain C entry point.
  void* made = nullptr;
  try {
    made = MakeObject(id);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_OUTOFMEMORY);
  }
  if (!made) return FALSE;  // MakeObject set the code
  *object = made;
  return Succeed();
}
