// "vmqwave.dll" entry: CreateInstance, the one factory of its objects.
#include "vmqcommon.h"

using namespace vmqwave;

// Makes a writer, file info or player object by id. The caller's pointer is nulled before the id
// is looked at, so an unknown id or a failed factory leaves null there, with an error.
extern "C" BOOL VMQWAVE_CALL CreateInstance(uint32_t id, void** object) {
  return Guarded([&]() -> BOOL {
    if (!object) return Fail(ERROR_INVALID_PARAMETER);
    *object = nullptr;
    void* made = nullptr;
    switch (id) {
      case VMQWAVE_ID_WRITER: made = NewWriter(); break;
      case VMQWAVE_ID_FILE_INFO: made = NewFileInfo(); break;
      case VMQWAVE_ID_PLAYER: made = NewPlayer(); break;
      default: return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!made) return Fail(ERROR_OUTOFMEMORY);
    *object = made;
    return Succeed();
  });
}
