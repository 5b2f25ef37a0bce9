// The main menu's file commands that the shell carries out itself: the
// memory database saved and loaded (its own format or the CSV form), the
// server's recordings folder, and the wide-band view's two pictures. The
// task file's commands live with the scheduler, the schemes' in
// mainschemes.cpp.
#include "k418memory.h"
#include "mainUnit.h"
#include "memorywindow.h"
#include "mybutton.h"
#include "myfile.h"

namespace {

const char kMemorySaveFilter[] = "Memories\0*.k4m\0CSV export\0*.csv\0\0";
const char kMemoryLoadFilter[] = "Memories\0*.k4m\0CSV import\0*.csv\0\0";

}  // namespace

void TK418window::SaveMemoriesCommand() {
  const TmyString path = SaveFileDialog(handle, kMemorySaveFilter, "", "Save Memories", "k4m", kFileSaveFlags);
  if (path.GetLength() && !SaveMemoriesTo(path)) MessageBox("Saving memories failed.", MB_OK);
}

void TK418window::LoadMemoriesCommand() {
  const TmyString path = OpenFileDialog(handle, kMemoryLoadFilter, "", "Load Memories", "k4m", kFileOpenFlags);
  // A refused file leaves the database as it was; the user is told.
  if (path.GetLength() && !LoadMemoriesFrom(path)) MessageBox("Loading memories failed.", MB_OK);
}

void TK418window::ChooseServerRecordingFolder() {
  // Kept as the dialog gives it: the server adds its own separator.
  const TmyString folder = BrowseForFolder(handle, data.ServerRecDir, kFolderDialogFlags, "");
  if (folder.GetLength()) data.ServerRecDir = folder;
}

void TK418window::SaveWideBandPicture(bool waterfall) { OnSaveImageButton(StripGlyphs[waterfall ? 1 : 0][0]); }
