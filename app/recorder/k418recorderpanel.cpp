// TK418RecorderPanel: the recorder strip's controls, their clicks and the
// refresh from the recorder's state. Everything here runs on the GUI
// thread; the recorder's change event reaches it as a posted control
// message.
#include "k418recorderpanel.h"

#include <algorithm>
#include <cstring>

#include "mybutton.h"
#include "mydatetime.h"
#include "myedit.h"
#include "myfile.h"
#include "myfloatedit.h"
#include "myfloatingselection.h"
#include "myformat.h"
#include "mylabel.h"
#include "mymsgbox.h"
#include "myscrollbar.h"
#include "mystringlist.h"
#include "mystyles.h"
#include "mysysinfo.h"
#include "texttable.h"

namespace {

// Null until a hook is set. It is shared by every panel, and AskOverwrite calls it in place of the
// message box, with the same meaning for the returned button index.
TK418OverwriteQuestionHook gQuestionHook = nullptr;

constexpr int kRow = 20;
constexpr int kGap = 2;
constexpr int kStatusWidth = 190;
// A COLORREF keeps red in its lowest byte, so 0xFF is full red without green or blue.
constexpr COLORREF kRecordRed = 0xFF;
constexpr int64_t kLineStep = 50000000;  // 5 s in 100-ns units

// "hh:mm:ss" of a time in 100-ns units, each part at least two digits.
TmyString Clock(uint64_t ticks) {
  // Fractions of a second are cut, not rounded. 36,619,999,999 ticks give 3661 s and "01:01:01".
  // Hours do not wrap at 24, so 100 hours show as "100:00:00".
  const uint64_t seconds = ticks / 10000000;
  return IntToStr(int64_t(seconds / 3600), 2) + ":" + IntToStr(int64_t(seconds / 60 % 60), 2) + ":" +
         IntToStr(int64_t(seconds % 60), 2);
}

}  // namespace

void SetOverwriteQuestionHook(TK418OverwriteQuestionHook hook) { gQuestionHook = hook; }

// A kind of 0 leaves the button's face alone, and group 0 leaves it a plain push button. Record,
// pause, play, loop, insertFDT and split each have a group of their own. Allowing all up lets such
// a lone button be released again, and the click handlers then read IsDown as the state the click
// has just produced.
Tmy_Btn2* TK418RecorderPanel::Button(int x, int y, int width, int kind, const char* caption, int group) {
  auto* b = new Tmy_Btn2(caption ? caption : "", this, x, y, width, kRow);
  // The buttons of the panels around the strip: their face, text and the
  // pressed state's colours follow the scheme.
  if (TmyStyleRef* look = gCurrentStyles.Find("Buttons")) b->SetStyle(look);
  if (kind) b->SetKind(kind);
  if (group) {
    b->SetGroup(group);
    b->SetAllowAllUp(1);
  }
  return b;
}

// Creates every control at the origin, binds the handlers and places everything at the end. No
// recorder is attached yet: until UpdateStatus is given one, the click handlers return without
// doing anything.
TK418RecorderPanel::TK418RecorderPanel(TmyControl* parent, const char* name, bool isAudio, TK418windowData* block)
    : Tmy_Panel(parent, 0, 0, 600, kHeight), audio(isAudio), state(block) {
  RegisterTypeId(this, 0, "RecorderPanel");
  (void)name;
  // Placed by Layout, for the strip's width.
  record = Button(0, 0, kRow, 9, nullptr, 1);
  record->SetIndicatorColor(kRecordRed);
  pause = Button(0, 0, kRow, 12, nullptr, 2);
  pause->SetEnabled(false);
  stop = Button(0, 0, kRow, 8, nullptr, 0);
  stop->SetEnabled(false);
  play = Button(0, 0, kRow, 4, nullptr, 3);
  loop = Button(0, 0, kRow, 0, nullptr, 4);
  loop->LoadGlyph(MAKEINTRESOURCEA(120), reinterpret_cast<HINSTANCE>(-1));
  status = new Tmy_Label("00:00:00 / 00:00:00", this, 0, 0, kStatusWidth, kRow);
  status->SetEnabled(false);
  position = new Tmy_ScrollBar(this, false, 0, 0, 100, kRow, 0);
  position->SetEnabled(false);

  preBufferLabel = new Tmy_Label(TableText(374), this, 0, 0, 0, 0);
  preBuffer = new Tmy_FloatEdit(this, 0, 0, 40, kRow, 1, 0, 0, 600);
  preBuffer->SetUnit("s");
  insertFDT = Button(0, 0, 70, 0, TableText(375), 6);
  split = Button(0, 0, 50, 0, TableText(376), 7);
  ifExistsLabel = new Tmy_Label(TableText(380), this, 0, 0, 0, 0);
  // These three share group 5, so they act as one choice. Unlike the other grouped buttons they
  // stand for the values of one setting, RecAction.
  increment = Button(0, 0, 70, 0, TableText(377), 5);
  overwrite = Button(0, 0, 70, 0, TableText(378), 5);
  ask = Button(0, 0, 50, 0, TableText(379), 5);
  ask->SetDown(1, 0);

  browse = Button(0, 0, 60, 0, TableText(381), 0);
  filePathLabel = new Tmy_Label(TableText(382), this, 0, 0, 0, 0);
  filePath = new Tmy_Edit(this, 0, 0, 300, kRow, 0x41);

  record->OnClick.Bind(&TK418RecorderPanel::OnRecordClick, this);
  play->OnClick.Bind(&TK418RecorderPanel::OnPlayClick, this);
  pause->OnClick.Bind(&TK418RecorderPanel::OnPauseClick, this);
  stop->OnClick.Bind(&TK418RecorderPanel::OnStopClick, this);
  loop->OnClick.Bind(&TK418RecorderPanel::OnLoopClick, this);
  insertFDT->OnClick.Bind(&TK418RecorderPanel::OnInsertFDTClick, this);
  split->OnClick.Bind(&TK418RecorderPanel::OnSplitClick, this);
  increment->OnClick.Bind(&TK418RecorderPanel::OnActionClick, this);
  overwrite->OnClick.Bind(&TK418RecorderPanel::OnActionClick, this);
  ask->OnClick.Bind(&TK418RecorderPanel::OnActionClick, this);
  browse->OnClick.Bind(&TK418RecorderPanel::OnBrowseClick, this);
  position->OnChange.Bind(&TK418RecorderPanel::OnPositionChange, this);
  filePath->OnChange.Bind(&TK418RecorderPanel::OnFilePathChange, this);
  preBuffer->OnValueChange.Bind(&TK418RecorderPanel::OnPreBufferChange, this);
  DoOnResize();
}

TK418RecorderPanel::~TK418RecorderPanel() {
  // The member is cleared before the delete, so code run by the list's closing finds no list to
  // handle. The strings the list reads are still alive at this point.
  TmyFloatingSelection* open = recordingList;
  recordingList = nullptr;
  delete open;
  // The recorder may outlive the strip, and its events must not call into a destroyed panel. In
  // turn, a recorder that goes first must be detached before that with UpdateStatus(nullptr), or
  // this would touch a dead object.
  if (recorder) {
    recorder->OnChange.Reset();
    recorder->OnFileExists.Reset();
    recorder->OnRecordingStarted.Reset();
  }
}

void TK418RecorderPanel::DoOnResize() {
  Tmy_Panel::DoOnResize();
  Layout();
}

// Three rows of R, which the receiver panel's strip height holds: the
// transport buttons with the readout and the position bar, which takes the
// rest of the row; the options; Browse and the file path, which takes the
// rest of its row. Placed for the strip's width whenever it changes, so
// nothing of a narrow strip lies past its edge but the bar's and the
// path's shortened rests.
void TK418RecorderPanel::Layout() {
  // filePath is the last control the constructor creates, so once it exists all the others do too.
  // A resize before that has nothing to place.
  if (!filePath) return;
  const int width = GetBoundsWidth();
  // Both helpers return the x of the next control, the gap included. An added kGap at a call
  // widens the space between two groups.
  auto place = [](TmyControl* c, int x, int y, int w) {
    c->SetBounds(x, y, w, kRow);
    return x + w + kGap;
  };
  // Labels keep their own height, centred on the row.
  auto label = [](Tmy_Label* l, int x, int y) {
    const int h = l->GetBoundsHeight();
    l->SetBounds(x, y + (kRow - h) / 2, l->GetBoundsWidth(), h);
    return x + l->GetBoundsWidth() + kGap;
  };
  // The five buttons stand at 2, 24, 46, 68 and 90, the readout at 114 and the bar at 306. In a
  // strip 600 wide the bar gets 600 - 306 - 2 = 292; in a very narrow one it keeps at least kRow.
  int x = kGap;
  for (Tmy_Btn2* b : {record, pause, stop, play, loop}) x = place(b, x, 0, kRow);
  x = place(status, x + kGap, 0, kStatusWidth);
  place(position, x, 0, std::max(width - x - kGap, kRow));

  x = label(preBufferLabel, kGap, kRow);
  x = place(preBuffer, x, kRow, 40) + kGap;
  x = place(insertFDT, x, kRow, 70);
  x = place(split, x, kRow, 50) + kGap;
  x = label(ifExistsLabel, x, kRow);
  x = place(increment, x, kRow, 70);
  x = place(overwrite, x, kRow, 70);
  place(ask, x, kRow, 50);

  x = place(browse, kGap, 2 * kRow, 60) + kGap;
  x = label(filePathLabel, x, 2 * kRow);
  place(filePath, x, 2 * kRow, std::max(width - x - kGap, 4 * kRow));
}

// False for an audio strip, whose commands are local. True also proves that the link exists, which
// is why callers use GetRecorderNetLink(state) right after it without a null check.
bool TK418RecorderPanel::ClientLinkUp() const {
  TK418RecorderNetLink* link = GetRecorderNetLink(state);
  return !audio && link && link->IsClientLinkUp();
}

// Attaches and refreshes in one call. A different recorder first takes over the three event
// handlers from the old one; passing the current recorder only refreshes. The controls are set
// from the recorder and its settings, so a button pressed for a command that failed comes up again
// here.
void TK418RecorderPanel::UpdateStatus(TK418Recorder* attach) {
  if (attach != recorder) {
    if (recorder) {
      recorder->OnChange.Reset();
      recorder->OnFileExists.Reset();
      recorder->OnRecordingStarted.Reset();
    }
    // Null detaches (the recorder is about to go): a refresh still posted
    // then finds none.
    recorder = attach;
    if (!recorder) return;
    recorder->OnChange.Bind(&TK418RecorderPanel::OnRecorderChange, this);
    recorder->OnFileExists.Bind(&TK418RecorderPanel::AskOverwrite, this);
    recorder->OnRecordingStarted.Bind(&TK418RecorderPanel::OnRecordingStarted, this);
  }
  if (!recorder) return;
  // Setting the edits below can run their change handlers. With this flag up those handlers return
  // at once, so a refresh is not stored as user input or sent to the server.
  refreshing = true;
  TK418RecorderSettings* s = recorder->GetSettings();
  const bool recording = recorder->IsRecording();
  const bool playing = recorder->IsPlaying();
  // The transport buttons are set before anything else because the enabling further down and
  // SendToClients read the state from them.
  record->SetDown(recording, 0);
  play->SetDown(playing, 0);
  // Only the user's pause presses the button while recording; a pause by squelch does not show
  // here.
  pause->SetDown(recorder->IsRecordingPaused(false) || recorder->IsPlaybackPaused(), 0);
  loop->SetDown(s->LoopPlayback != 0, 0);
  insertFDT->SetDown(s->StoreFreq != 0, 0);
  split->SetDown(s->SplitLarge != 0, 0);

  recorder->Lock();
  // The open file's name can differ from the one typed, since the extension rules may change it.
  // The field therefore shows the real name while a file is open and the stored setting otherwise.
  const TmyString shown = recording || playing ? recorder->GetFileName() : s->FileName;
  recorder->Unlock();
  if (filePath->GetText() != shown) filePath->SetText(shown);

  // The length is locked while the writer reports a buffer state. A setting of 2500 ms is shown as
  // 25 tenths; OnPreBufferChange multiplies by 100 to get back.
  preBuffer->SetEnabled(recorder->GetWriterBufferState() == 0);
  // The edit holds tenths of a second; the settings milliseconds.
  if (preBuffer->Tmy_IntEdit::GetValue() != s->PreBuffer / 100) preBuffer->Tmy_IntEdit::SetValue(s->PreBuffer / 100);
  // The same numbers as in OnActionClick: 1 overwrite, 2 increment, and ask for 0 or any other
  // value.
  Tmy_Btn2* action = s->RecAction == 1 ? overwrite : s->RecAction == 2 ? increment : ask;
  if (!action->IsDown()) action->SetDown(1, 0);

  const bool active = play->IsDown() || record->IsDown();
  pause->SetEnabled(active);
  stop->SetEnabled(active);
  // Recording and playback exclude each other, so each button is disabled while the other one is
  // down. The running one's own button stays enabled, because a click on it resumes from a pause.
  record->SetEnabled(!play->IsDown());
  loop->SetEnabled(!record->IsDown());
  play->SetEnabled(!record->IsDown());
  status->SetEnabled(active);
  position->SetEnabled(play->IsDown());
  filePath->SetEnabled(!active);
  browse->SetEnabled(!active);

  if (recording) {
    split->SetEnabled(false);
    insertFDT->SetEnabled(false);
    status->SetText(Clock(recorder->GetRecordedTime()) + "  [" +
                        ByteSizeToStr(uint64_t(RoundToSignificantDigits(int64_t(recorder->GetRecordedSize()), 2)),
                                      false, false) +
                        "]",
                    false);
  } else {
    split->SetEnabled(true);
    insertFDT->SetEnabled(true);
  }
  if (playing) {
    // Position, length and time stamp are read under one hold of the lock, so they belong
    // together. The lock is released before any control is touched.
    recorder->Lock();
    recorder->UpdatePlaybackPosition();
    const uint64_t at = recorder->GetPlaybackPosition();
    const uint64_t length = recorder->GetPlaybackLength();
    const uint32_t stamp = recorder->GetPlaybackTime();
    recorder->Unlock();
    TmyString text;
    // A recording with a time stamp shows the date and time, in UTC or local time as the window is
    // set. A stamp of 0 means there is none, and the position in the file is shown instead.
    if (stamp) {
      TmyDateTime t(0);
      t.SetSecondsSince2000(stamp);
      if (!state->UTC) t.ToLocalTime();
      text = t.FormatDate("yyyy'/'M'/'d") + ", " + t.FormatTime(state->Time12 ? "hh:mm:ss tt" : "HH:mm:ss");
    } else {
      text = Clock(at);
    }
    status->SetText(text + " / " + Clock(length), false);
    // While the user drags the bar it is left alone, or the refresh would pull it back to the
    // playing position.
    if (!position->IsTracking()) {
      // Set from code: the handler would send the position back.
      position->OnChange.Reset();
      position->SetRange(0, int64_t(length), 0, int64_t(at), 0, 0);
      position->SetLineStep(kLineStep);
      // A page is a thirtieth of the file: 10 minutes are 6,000,000,000 units, which gives
      // 200,000,000, or 20 s.
      position->SetPageStep(int64_t(length / 30));
      position->OnChange.Bind(&TK418RecorderPanel::OnPositionChange, this);
    }
  }
  TK418RecorderNetLink* link = GetRecorderNetLink(state);
  // A linked client cannot choose to be asked: the serving side answers yes in AskOverwrite
  // without showing a question.
  ask->SetEnabled(!(ClientLinkUp()));
  if (!audio && link && link->IsServing()) SendToClients();
  refreshing = false;
}

// Called by UpdateStatus after it has checked recorder and link and set the pause button. The
// state word has 1 for recording, 2 for playing and 4 added for paused, so a paused recording is 5
// and a paused playback 6. Idle goes out as a playback status of 0.
void TK418RecorderPanel::SendToClients() {
  TK418RecorderNetLink* link = GetRecorderNetLink(state);
  const uint32_t paused = pause->IsDown() ? 4 : 0;
  TK418RecorderSettings* s = recorder->GetSettings();
  if (recorder->IsRecording()) {
    link->SendRecordingStatus(1 | paused, recorder->GetRecordedSize(), recorder->GetRecordedTime(),
                              recorder->GetFileName(), uint32_t(s->PreBuffer), recorder->GetOpenFlags());
  } else if (recorder->IsPlaying()) {
    link->SendPlaybackStatus(2 | paused, recorder->GetPlaybackPosition(), recorder->GetPlaybackLength(),
                             recorder->GetPlaybackSampleRate(), recorder->GetPlaybackBits(), recorder->GetFileName(),
                             recorder->GetPlaybackTime(), recorder->GetPlaybackFrequency());
  } else {
    link->SendPlaybackStatus(0, 0, 0, 0, 0, recorder->GetFileName(), 0, 0);
  }
}

// The message carries no data; it only asks for a refresh. Several posted changes therefore do no
// harm, and one that arrives after a detach meets a null recorder.
void TK418RecorderPanel::DoOnControlMessage(int, int) { UpdateStatus(recorder); }

// Can run on any thread, so it touches no control and only posts.
void TK418RecorderPanel::OnRecorderChange(TK418Recorder* sender) {
  if (sender == recorder) PostControlMessage(this, 0, 0);
}

void TK418RecorderPanel::OnRecordingStarted(TK418Recorder* sender) {
  // The DDC recording's frequency holds the DDC where it is from its first
  // moment: whoever tunes next in the same breath (another task of the same
  // tick) meets it, not the frequency of the last scope refresh.
  if (sender == recorder && !audio) SetFrequency(state->DDCFrequency);
}

TmyString TK418RecorderPanel::OverwriteText(const TmyString& fileName) {
  return TmyString(TableText(386)) + " " + fileName + " " + TableText(387) + ".\r\n" + TableText(378) + " ?";
}

// The writer's Open waits for this answer, so it must be written before returning. The hook and
// the box both return a button index, where 0 is overwrite and anything else refuses.
void TK418RecorderPanel::AskOverwrite(TK418Recorder*, TmyString fileName, void* result) {
  uint32_t answer = 0;
  TK418RecorderNetLink* link = GetRecorderNetLink(state);
  if (link && link->IsServing()) {
    answer = 1;  // the server's user is not the one recording
  } else {
    const TmyString text = OverwriteText(fileName);
    HWND owner = GetHandle();
    int pressed;
    if (gQuestionHook) {
      pressed = gQuestionHook(owner, TableText(383), text);
    } else {
      TmyMsgBox box(owner, 2, TableText(383));
      box.SetButtonText(0, TableText(384), kRow);
      box.SetButtonText(1, TableText(385), kRow);
      box.SetDefaultButton(0);
      box.SetCancelButton(1);
      pressed = box.ShowMessage(text, false);
    }
    answer = pressed == 0 ? 1 : 0;
  }
  if (result) memcpy(result, &answer, 4);
}

// ---- clicks ------------------------------------------------------------------

void TK418RecorderPanel::OnRecordClick(TmyControl*) {
  if (!recorder) return;
  TK418RecorderSettings* s = recorder->GetSettings();
  if (!record->IsDown()) {
    // A click on a running recording resumes it; Stop ends it.
    record->SetDown(1, 0);
    if (pause->IsDown()) recorder->SetPausedOnUIThread(false, false);
  } else if (s->FileName.GetLength() == 0) {
    record->SetDown(0, 0);
    return;
  } else {
    recorder->StartRecording(s->FileName);
  }
  Finish(true);
}

void TK418RecorderPanel::OnPlayClick(TmyControl*) {
  if (!recorder) return;
  if (!play->IsDown()) {
    play->SetDown(1, 0);
    if (pause->IsDown()) recorder->PausePlayback(false);
  } else {
    recorder->StartPlayback(recorder->GetSettings()->FileName);
  }
  Finish(true);
}

// For a linked client the request only goes to the server and no refresh follows here. With
// nothing running neither branch acts, and the refresh in Finish releases the button again.
void TK418RecorderPanel::OnPauseClick(TmyControl*) {
  if (!recorder) return;
  if (ClientLinkUp() && (play->IsDown() || record->IsDown())) {
    GetRecorderNetLink(state)->SendRecorderPause(pause->IsDown(), record->IsDown());
    return;
  }
  if (play->IsDown())
    recorder->PausePlayback(pause->IsDown());
  else if (record->IsDown())
    recorder->SetPausedOnUIThread(pause->IsDown(), false);
  Finish(true);
}

void TK418RecorderPanel::OnStopClick(TmyControl*) {
  if (!recorder) return;
  if (play->IsDown())
    recorder->StopPlayback();
  else if (record->IsDown())
    recorder->StopRecordingOnUIThread();
  Finish(true);
}

// Goes through the recorder instead of writing the setting directly as the option buttons below
// do.
void TK418RecorderPanel::OnLoopClick(TmyControl*) {
  if (!recorder) return;
  recorder->SetLoopPlayback(loop->IsDown());
  Finish(true);
}

void TK418RecorderPanel::OnInsertFDTClick(TmyControl*) {
  if (!recorder) return;
  recorder->GetSettings()->StoreFreq = insertFDT->IsDown();
  Finish(true);
}

void TK418RecorderPanel::OnSplitClick(TmyControl*) {
  if (!recorder) return;
  recorder->GetSettings()->SplitLarge = split->IsDown();
  Finish(true);
}

void TK418RecorderPanel::OnActionClick(TmyControl* sender) {
  if (!recorder) return;
  recorder->GetSettings()->RecAction = sender == increment ? 2 : sender == overwrite ? 1 : 0;
  Finish(true);
}

void TK418RecorderPanel::OnBrowseClick(TmyControl*) {
  if (!recorder) return;
  if (ClientLinkUp()) {
    // The server's own recordings, in a list under the field; the one
    // chosen goes into the field.
    remoteRecordings.Clear();
    // One list at a time. A failed request or an empty answer opens nothing and leaves the field
    // as it is.
    if (!recordingList && GetRecorderNetLink(state)->RequestRecordingList(&remoteRecordings) &&
        remoteRecordings.GetCount() > 0) {
      POINT at;
      filePath->GetScreenPosition(&at, false);
      recordingList = new TmyFloatingSelection(filePath, at.x, at.y + filePath->GetBoundsHeight(),
                                               filePath->GetBoundsWidth(), 200, remoteRecordings.GetCount());
      recordingList->OnGetText.Bind(&TK418RecorderPanel::RecordingText, this);
      recordingList->OnSelect.Bind(&TK418RecorderPanel::RecordingChosen, this);
      recordingList->OnClose.Bind(&TK418RecorderPanel::RecordingListClosed, this);
      // The entry equal to the field's text is preselected; without a match it is the first one.
      int current = 0;
      for (int i = 0; i < remoteRecordings.GetCount(); ++i)
        if (*remoteRecordings.GetString(unsigned(i)) == filePath->GetText()) current = i;
      recordingList->Popup(current, 0x42);
    }
  } else {
    // The dialog runs its own message loop, so the button is disabled to keep a second click from
    // opening another. The refresh in Finish then sets its state again.
    browse->SetEnabled(false);
    // Pairs of description and pattern, separated by zero characters. The literal's own terminator
    // supplies the second zero that ends the list.
    const char* filter = audio ? "WAV files\0*.wav\0WWV files\0*.wwv\0" : "DDC files\0*.ddc\0RXW files\0*.rxw\0";
    const TmyString chosen = OpenFileDialog(GetHandle(), filter, filePath->GetText(), TableText(388), "", 0);
    browse->SetEnabled(true);
    // An empty result leaves the field's text unchanged.
    if (chosen.GetLength()) filePath->SetText(chosen);
  }
  Finish(true);
}

void TK418RecorderPanel::RecordingText(TmyControl*, int index, TmyString* out) {
  if (index >= 0 && index < remoteRecordings.GetCount()) *out = *remoteRecordings.GetString(unsigned(index));
}

void TK418RecorderPanel::RecordingChosen(TmyControl*, int index) {
  // The field's change handler stores the name and tells the server.
  if (index >= 0 && index < remoteRecordings.GetCount()) filePath->SetText(*remoteRecordings.GetString(unsigned(index)));
}

void TK418RecorderPanel::RecordingListClosed(TmyControl*) {
  // Forgetting the list lets the next Browse open a new one. The names are cleared only now
  // because RecordingText reads them while the list is shown.
  recordingList = nullptr;
  remoteRecordings.Clear();
}

void TK418RecorderPanel::OnPositionChange(TmyControl*) {
  // Moves made during a refresh are not seeks by the user. A client sends only the position,
  // without the options that Finish would add.
  if (!recorder || refreshing) return;
  if (ClientLinkUp()) {
    GetRecorderNetLink(state)->SendPlaybackPosition(uint64_t(position->GetPosition()));
    return;
  }
  if (recorder->IsPlaying()) recorder->SetPlaybackPosition(uint64_t(position->GetPosition()));
  Finish(true);
}

void TK418RecorderPanel::OnFilePathChange(TmyControl*) {
  if (!recorder || refreshing) return;
  recorder->GetSettings()->FileName = filePath->GetText();
  // No refresh is needed, as the field already shows what was stored.
  Finish(false);
}

void TK418RecorderPanel::OnPreBufferChange(TmyControl*) {
  if (!recorder || refreshing) return;
  recorder->SetPreBuffer(uint32_t(preBuffer->Tmy_IntEdit::GetValue()) * 100);
  Finish(false);
}

// Callers check the recorder first, since it is used here without a test. A client sends all five
// options whichever one changed; the refresh follows so that the strip shows the outcome.
void TK418RecorderPanel::Finish(bool refresh) {
  if (ClientLinkUp()) {
    TK418RecorderSettings* s = recorder->GetSettings();
    GetRecorderNetLink(state)->SendRecorderOptions(true, s->LoopPlayback, uint32_t(s->PreBuffer), s->StoreFreq,
                                              s->RecAction, s->SplitLarge);
  }
  if (refresh) UpdateStatus(recorder);
}

// ---- programmatic commands ------------------------------------------------------

bool TK418RecorderPanel::StartRecording() {
  if (record->IsEnabled() && !record->IsDown()) {
    // Must come before the button is pressed. A changed frequency runs a full refresh, which would
    // release the button because nothing records yet, and OnRecordClick would then take the call
    // for a resume instead of a start.
    SetFrequency(state->DDCFrequency);
    record->SetDown(1, 0);
    OnRecordClick(record);
  }
  // After the refresh the button shows the recorder's state, so with a recorder attached this is
  // false when the start failed and true when a recording was already running.
  return record->IsDown();
}

void TK418RecorderPanel::StartPlayback() {
  if (play->IsEnabled() && !play->IsDown()) {
    play->SetDown(1, 0);
    OnPlayClick(play);
  }
}

void TK418RecorderPanel::Stop() {
  // Stop is enabled only while something records or plays, so a call in the idle state does
  // nothing.
  if (stop->IsEnabled()) OnStopClick(stop);
}

void TK418RecorderPanel::SetPause(bool on) {
  // OnPauseClick reads the wanted state from the button, so it is set first.
  pause->SetDown(on, 0);
  OnPauseClick(pause);
}

// A new frequency is stored first and then the insertFDT handler is run with its button unchanged.
// That rewrites the same setting, but also sends the options from a client and refreshes, which
// passes the state on to a server's clients. An equal value does none of this.
void TK418RecorderPanel::SetFrequency(uint64_t hz) {
  if (hz == frequency) return;
  frequency = hz;
  if (recorder) OnInsertFDTClick(insertFDT);
}

uint64_t TK418RecorderPanel::GetFrequency() {
  if (!recorder) return 0;
  // The stored frequency counts only during a recording opened with at least one of these two
  // flags. In every other case, a recording without them included, the recorder's playback
  // frequency is returned; without a recorder it is 0.
  if (recorder->IsRecording() && (recorder->GetOpenFlags() & (VMQ_OPEN_PLAIN | VMQ_OPEN_STORE_FDT)))
    return frequency;
  return recorder->GetPlaybackFrequency();
}
