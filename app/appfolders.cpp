// The folders the program reads its definition files from (see appfolders.h).
#include "appfolders.h"

namespace {

// Set only by tests, before anything reads it; empty means the default.
TmyString& WorkingDefsOverride() {
  static TmyString folder;
  return folder;
}

}  // namespace

TmyString GetWorkingDefsFolder() {
  const TmyString& folder = WorkingDefsOverride();
  return folder.GetLength() ? folder : TmyString(".\\Defs\\");
}

void SetWorkingDefsFolder(const TmyString& folder) { WorkingDefsOverride() = folder; }
