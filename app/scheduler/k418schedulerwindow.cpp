// The main window's scheduler operations: the task file at start and exit
// and from the menu, timer 1's tick, the engine for one task, and the task
// list window's life (the menu creates it once; closing the main window
// closes it first).
#include <shlobj.h>

#include "k418schedulerfile.h"
#include "k418schedulerlist.h"
#include "k418schedulerreceiver.h"
#include "keptfiles.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "myfile.h"
#include "texttable.h"

namespace {

const char kSchedulerFilter[] = "Scheduler\0*.k4s\0\0";

// A fingerprint of the tasks as the user made them: what the engine marks
// as it runs them (the run state, the squelch watch, the "started" marks,
// the checksum) is left out.
uint64_t TasksPrint(TK418SchedulerList* tasks) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (int i = 0; i < tasks->GetCount(); ++i) {
    TK418SchedulerEvent task = *tasks->Get(static_cast<unsigned>(i));
    task.runState = 0;
    task.squelchSince = 0;
    task.squelched = 0;
    task.actions &= ~(kTaskPluginStarted | kTaskProgramStarted);
    task.checksum = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&task);
    for (size_t b = 0; b < sizeof task; ++b) {
      hash ^= bytes[b];
      hash *= 1099511628211ull;
    }
  }
  return hash ^ static_cast<uint64_t>(tasks->GetCount());
}

}  // namespace

void TK418window::LoadScheduler(TmyString path, bool chosenFile) {
  bool whole = true;
  LoadSchedulerFile(path, &data.Tasks, chosenFile, this, &whole);
  if (!chosenFile) TasksPrintAtStart = TasksPrint(&data.Tasks);
  if (whole || chosenFile) return;
  // The program's own file, which the exit save rewrites: the records that
  // did not read stay in the file, set aside.
  const TmyString aside = SetFileAside(path);
  if (!aside.GetLength()) KeepSchedulerFile = true;
  NoteKeptFile(path, aside.GetLength() ? aside : path);
}

void TK418window::SaveScheduler(TmyString path) {
  if (!SaveSchedulerFile(path, &data.Tasks)) MessageBox(TableText(91), MB_OK);
}

void TK418window::SaveSchedulerAtEnd() {
  const TmyString path = data.UserDataFolder + "Scheduler.k4s";
  if (!KeepSchedulerFile) {
    SaveScheduler(path);
    return;
  }
  // The file the start could not set aside stays as it is; tasks added or
  // changed since cannot go into it, and the user hears that they are not
  // saved.
  if (TasksPrint(&data.Tasks) != TasksPrintAtStart) MessageBox(TableText(91), MB_OK);
}

void TK418window::SchedulerTick() {
  TK418PanelSchedulerReceiver receiver(&data);
  TK418SchedulerEngine engine(&receiver, this);
  engine.Tick(&data.Tasks, SchedulerClockOf(MainNow(true)));
}

void TK418window::ProcessSchedulerTask(TK418SchedulerEvent* task, uint32_t todayStart, uint32_t secondsOfDay,
                                       uint32_t weekdayBit) {
  TK418PanelSchedulerReceiver receiver(&data);
  TK418SchedulerEngine engine(&receiver, this);
  engine.Process(task, todayStart, secondsOfDay, weekdayBit);
}

void TK418window::LoadSchedulerCommand() {
  const TmyString path = OpenFileDialog(handle, kSchedulerFilter, "", TableText(20), "k4s", kFileOpenFlags);
  if (path.GetLength() == 0) return;
  LoadScheduler(path, true);
  if (data.TaskListWindow) data.TaskListWindow->RefreshList();
}

void TK418window::SaveSchedulerAsCommand() {
  const TmyString path = SaveFileDialog(handle, kSchedulerFilter, "", "Save Scheduler", "k4s", kFileSaveFlags);
  if (path.GetLength() != 0) SaveScheduler(path);
}

void TK418window::ShowTaskList() {
  if (!data.TaskListWindow) {
    data.TaskListWindow = new CK418SchedulerListDlg(TableText(112), &data, -1, -1);
    data.TaskListWindow->OnDestroy.Bind(&TK418window::ForgetTaskList, this);
  }
  data.TaskListWindow->SetVisible(true);
  ShowWindow(data.TaskListWindow->GetHandle(), SW_RESTORE);
  SetForegroundWindow(data.TaskListWindow->GetHandle());
}

void TK418window::ChooseSchedulerDirectory() {
  TmyString folder = BrowseForFolder(handle, data.SchedulerDirectory, kFolderDialogFlags, "");
  if (folder.GetLength() == 0) return;
  if (folder.GetText()[folder.GetLength() - 1] != '\\') folder += "\\";
  data.SchedulerDirectory = folder;
}

void TK418window::ForgetTaskList(TmyControl* sender) {
  if (sender == data.TaskListWindow) data.TaskListWindow = nullptr;
}

void TK418window::DestroyTaskList() {
  ForgetSchedulerSquelch(&data);
  CK418SchedulerListDlg* window = data.TaskListWindow;
  data.TaskListWindow = nullptr;
  delete window;
}
