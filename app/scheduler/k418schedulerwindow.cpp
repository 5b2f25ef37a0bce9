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

}  // namespace

void TK418window::LoadScheduler(TmyString path, bool chosenFile) {
  bool whole = true;
  LoadSchedulerFile(path, &data.Tasks, chosenFile, this, &whole);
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
  CK418SchedulerListDlg* window = data.TaskListWindow;
  data.TaskListWindow = nullptr;
  delete window;
}
