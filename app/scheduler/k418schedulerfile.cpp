// The scheduler file's loader and saver and the bounded readers of a
// task's fields (see k418schedulerfile.h).
#include "k418schedulerfile.h"

#include <cstring>
#include <new>

#include "k418modes.h"
#include "mycontrol.h"
#include "myfile.h"
#include "myformat.h"
#include "texttable.h"

namespace {

// The command lines listed in the question; the rest are counted.
constexpr int kListedPrograms = 12;
// The question's texts: its opening line, its closing question and the
// count of the command lines not listed.
constexpr unsigned kTextProgramTasks = 604, kTextKeepProgramTasks = 605, kTextMorePrograms = 606;

// Yes keeps the loaded program tasks enabled.
bool AskAboutPrograms(TmyControl* owner, const TK418SchedulerList& loaded, int first) {
  TmyString lines;
  int count = 0;
  for (int i = first; i < loaded.GetCount(); ++i) {
    const TK418SchedulerEvent* task = loaded.Get(static_cast<unsigned>(i));
    if (!task->enabled || !(task->actions & kTaskProgram)) continue;
    if (count++ < kListedPrograms) lines = lines + "\r\n    " + TaskText(task->appPath);
  }
  if (count == 0) return true;
  if (count > kListedPrograms) {
    // The count takes the text's "%d"; the text is never a format, so a
    // language file cannot make it read what is not there.
    TmyString more(TableText(kTextMorePrograms));
    const int at = more.Find("%d", 2, 0);
    const TmyString number = IntToStr(count - kListedPrograms);
    more = at >= 0 ? more.Replace(unsigned(at), 2, number) : more + " " + number;
    lines = lines + "\r\n    " + more;
  }
  const TmyString text =
      TmyString(TableText(kTextProgramTasks)) + "\r\n" + lines + "\r\n\r\n" + TableText(kTextKeepProgramTasks);
  const UINT type = MB_YESNO | MB_ICONWARNING;
  if (owner) return owner->MessageBox(text, type) == IDYES;
  return ShowMessageBox(nullptr, text.GetText(), "Halvex", type) == IDYES;
}

}  // namespace

bool TaskModeValid(const TK418SchedulerEvent& task) { return task.modeIndex >= -1 && task.modeIndex < kModeCount; }
bool TaskIsDDC(const TK418SchedulerEvent& task) { return task.modeIndex == -1; }

int LoadSchedulerFile(const TmyString& path, TK418SchedulerList* tasks, bool askAboutPrograms, TmyControl* owner,
                      bool* whole) {
  if (whole) *whole = true;
  HANDLE file = CreateFileA(path.GetText(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // The file's tasks are gathered apart first, so that the question (and
  // its answer) concerns only them, never the tasks already listed.
  TK418SchedulerList loaded;
  for (;;) {
    auto* task = new (std::nothrow) TK418SchedulerEvent;
    if (!task) break;
    DWORD got = 0;
    if (!ReadFile(file, task, sizeof *task, &got, nullptr) || got != sizeof *task) {
      // A tail shorter than a record, or a read that failed.
      if (whole && got != 0) *whole = false;
      delete task;
      break;
    }
    if (task->checksum != SchedulerEventChecksum(task)) {
      if (whole) *whole = false;
      delete task;
      continue;
    }
    task->runState = 0;
    if (loaded.Insert(task, ~0u) < 0) {
      delete task;
      break;
    }
  }
  CloseHandle(file);
  if (askAboutPrograms && !AskAboutPrograms(owner, loaded, 0)) {
    for (int i = 0; i < loaded.GetCount(); ++i) {
      TK418SchedulerEvent* task = loaded.Get(static_cast<unsigned>(i));
      if (task->actions & kTaskProgram) task->enabled = 0;
    }
  }
  int added = 0;
  while (loaded.GetCount() > 0) {
    TK418SchedulerEvent* task = loaded.Extract(0);
    if (tasks->Insert(task, ~0u) < 0) {
      delete task;
      continue;
    }
    ++added;
  }
  return added;
}

bool SaveSchedulerFile(const TmyString& path, TK418SchedulerList* tasks) {
  TmyFileReplacement file(path);
  for (int i = 0; i < tasks->GetCount(); ++i) {
    TK418SchedulerEvent* task = tasks->Get(static_cast<unsigned>(i));
    task->checksum = SchedulerEventChecksum(task);
    if (!file.Write(task, sizeof *task)) return false;
  }
  return file.Commit();
}
