// Screenshot program of the scheduler's windows, in the font the main window
// gives them: the task editor with an audio task and with a DDC task, and
// the task list with tasks waiting, recording a channel, recording the DDC
// and ended; saved as task-editor-audio.bmp, task-editor-ddc.bmp and
// task-list.bmp in the folder given as the first argument.
#include <windows.h>

#include <cstring>

#include "k418scheduleredit.h"
#include "k418schedulerlist.h"
#include "k418windowdata.h"
#include "programfont.h"
#include "screenshots.h"
#include "texttable.h"

namespace {

constexpr uint32_t kMonday = 851731200;  // 2026-12-28

TK418SchedulerEvent Task(const char* description, uint32_t day, uint32_t time) {
  TK418SchedulerEvent t;
  std::memset(&t, 0, sizeof t);
  t.enabled = 1;
  t.startDate = kMonday + day * 86400;
  t.untilDate = t.startDate + 7 * 86400;
  t.startTime = time;
  t.weekDays = 0x7F;
  t.maxRecordTime = 3600;
  t.frequency = 9410000;
  t.bandwidth = 7000;
  t.modeIndex = 3;
  t.actions = 1;
  t.repeat = 1;
  t.repeatPeriod = 86400;
  t.audioFilterOn = 1;
  t.audioFilterLow = 300;
  t.audioFilterHigh = 3100;
  t.deEmphasis = -30;
  t.squelchFlags = 1;
  t.levelSquelch = -95;
  t.maxSquelchTime = 120;
  std::strcpy(t.description, description);
  std::strcpy(t.fileName, "C:\\Recordings\\news.wav");
  return t;
}

void ShootEditor(TK418windowData* data, const TK418SchedulerEvent& task, const char* name) {
  auto* editor = new CK418SchedulerDlg(TableText(436), nullptr, data, 20, 20);
  // There is no main window here to take the font from: the editor gets the
  // one the main window would give it, so it shows as in the program.
  HFONT font = MakeProgramFont();
  editor->SetFont(font);
  editor->SetData(&task);
  editor->SetVisible(true);
  screens::CaptureWindow(editor->GetHandle(), name);
  delete editor;
  DeleteObject(font);
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  LoadTextTable();
  {
    TK418windowData data;
    data.SchedulerDirectory = "C:\\Recordings\\";
    data.DeviceInfo.ChannelCount = 3;
    for (uint32_t bw : {20000u, 50000u, 100000u, 250000u, 500000u, 1000000u, 2000000u})
      data.DDCBandwidths.Insert(bw, ~0u);
    data.DDCType = 2;

    // The widest values the fields show: a start time of two-digit hours
    // and a squelch level of three digits and a sign.
    TK418SchedulerEvent audio = Task("Evening news", 0, 19 * 3600 + 46 * 60 + 38);
    audio.useUntil = 1;
    audio.levelSquelch = -140;
    ShootEditor(&data, audio, "task-editor-audio");
    TK418SchedulerEvent ddc = Task("Band watch", 1, 6 * 3600 + 30 * 60);
    ddc.modeIndex = -1;
    ddc.bandwidth = 6;
    ddc.maxFileSize = 2000;
    ddc.weekDays = 0x3E;
    std::strcpy(ddc.fileName, "C:\\Recordings\\band.ddc");
    ShootEditor(&data, ddc, "task-editor-ddc");

    TK418SchedulerEvent waiting = audio;
    waiting.nextTime = kMonday + 22 * 3600;
    TK418SchedulerEvent rx = Task("Utility net", 0, 18 * 3600);
    rx.runState = 2;
    rx.frequency = 8291000;
    rx.bandwidth = 2800;
    rx.modeIndex = 2;
    rx.weekDays = 0x41;
    TK418SchedulerEvent recordingDDC = ddc;
    recordingDDC.runState = 4;
    TK418SchedulerEvent ended = Task("Contest", 2, 12 * 3600);
    ended.repeat = 0;
    ended.nextTime = 0xFFFFFFFF;
    ended.enabled = 0;
    ended.actions = 2;
    for (const TK418SchedulerEvent* t : {&waiting, &rx, &recordingDDC, &ended})
      data.Tasks.Insert(new TK418SchedulerEvent(*t), ~0u);
    auto* list = new CK418SchedulerListDlg(TableText(112), &data, 20, 20);
    HFONT font = MakeProgramFont();
    list->SetFont(font);
    list->SetVisible(true);
    screens::CaptureWindow(list->GetHandle(), "task-list");
    delete list;
    DeleteObject(font);
  }
  return screens::End();
}
