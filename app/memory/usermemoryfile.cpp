// Every save of the user's "Memory.k4m" passes here (see usermemoryfile.h).
#include "usermemoryfile.h"

#include <vector>

#include "k418memory.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mycomponent.h"
#include "myfile.h"

// Saves the memory database to one file in the user's data folder, unless MemoryFileKept forbids
// replacing what is there. A save during the run hands over an image, and one at the end writes
// directly; either success lifts the restriction.
TmyString UserMemoryFileName(const TK418windowData* state) { return state->UserDataFolder + "Memory.k4m"; }

// Builds the whole file image on every call; equal prints suggest equal content but do not prove
// it.
uint64_t MemoryImagePrint(const TMemory* memory) {
  const std::vector<uint8_t> image = memory->FileImage();
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (uint8_t b : image) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  return hash ^ image.size();
}

namespace {

void TellMainWindow(TK418windowData* state) {
  if (state->Window && state->Window->GetHandle())
    PostMessageA(state->Window->GetHandle(), kMsgUserFirst + TK418window::kMemorySaveFailedMessage, 0, 0);
}

}  // namespace

bool SaveUserMemoryFile(TK418windowData* state, bool atEnd) {
  TMemory* memory = state ? state->Memory : nullptr;
  if (!memory) return false;
  if (state->MemoryFileKept == kMemoryFileCut) {
    // Told once, at the first change the kept file cannot take; the main
    // window's end tells again only when nothing was said before.
    if (!atEnd && !state->MemoryKeptNoticeGiven) {
      state->MemoryKeptNoticeGiven = true;
      TellMainWindow(state);
    }
    return false;
  }
  // An empty database never replaces a refused file; one item or folder under the root lets the
  // save through.
  if (state->MemoryFileKept == kMemoryFileRefused && !memory->GetRoot()->GetItemCount() &&
      !memory->GetRoot()->GetFolderCount())
    return false;
  const TmyString file = UserMemoryFileName(state);
  bool saved;
  if (atEnd) {
    FinishQueuedSaves();
    saved = memory->Save(file);
  } else {
    // A later failure is posted to the main window, so any result but Failed counts as saved.
    const std::vector<uint8_t> image = memory->FileImage();
    const HWND notify = state->Window ? state->Window->GetHandle() : nullptr;
    saved = ReplaceFileContentsInTurn(file, image.data(), image.size(), notify,
                                      kMsgUserFirst + TK418window::kMemorySaveFailedMessage) != TmySaveResult::Failed;
  }
  // From here even an emptied database is written.
  if (saved) state->MemoryFileKept = kMemoryFileRead;
  return saved;
}
