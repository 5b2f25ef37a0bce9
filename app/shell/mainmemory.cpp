// The main window's memories: the memory file at start and exit, the CSV
// export and import, and the receiver's power state the scanner asks for.
#include "k418memory.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "myfile.h"

void TK418window::LoadMemories() {
  const TmyString file = data.UserDataFolder + "Memory.k4m";
  // A file that is there but refused (a newer version, another file) is
  // kept: the exit save leaves it alone while nothing was stored meanwhile.
  KeepMemoryFile = !data.Memory->Load(file) && FileExists(file) && !data.Memory->GetRoot()->GetItemCount() &&
                   !data.Memory->GetRoot()->GetFolderCount();
}

void TK418window::SaveMemories() {
  if (!data.Memory) return;
  if (KeepMemoryFile && !data.Memory->GetRoot()->GetItemCount() && !data.Memory->GetRoot()->GetFolderCount())
    return;
  data.Memory->Save(data.UserDataFolder + "Memory.k4m");
}

void TK418window::ExportMemoryCSV(const TmyString& fileName) { ExportMemoryCSVFile(data.Memory, fileName); }

void TK418window::ImportMemoryCSV(const TmyString& fileName) { ImportMemoryCSVFile(data.Memory, fileName); }

bool TK418window::IsPowerOn() { return PowerButton && PowerButton->IsDown(); }
