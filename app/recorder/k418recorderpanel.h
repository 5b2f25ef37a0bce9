// TK418RecorderPanel: the control strip of one recorder (record, pause,
// stop, play, loop, the time and size or position readout, the position
// bar, the options and the file path). The receiver panel holds two: one for
// its DDC recorder, one for the active channel's audio recorder.
#pragma once

#include "k418recorder.h"
#include "mypanel.h"
#include "mystringlist.h"

class Tmy_Btn2;
class Tmy_Edit;
class Tmy_FloatEdit;
class Tmy_Label;
class Tmy_ScrollBar;
class TmyFloatingSelection;

// The overwrite question: tests answer it here instead of a person (the
// index of the button pressed, 0 "Yes"). Null restores the dialog.
using TK418OverwriteQuestionHook = int (*)(HWND owner, const TmyString& title, const TmyString& text);
void SetOverwriteQuestionHook(TK418OverwriteQuestionHook hook);

class TK418RecorderPanel : public Tmy_Panel {
public:
  // Three rows of R, the height the receiver panel opens the strip to.
  static constexpr int kHeight = 60;

  TK418RecorderPanel(TmyControl* parent, const char* name, bool audio, TK418windowData* state);
  ~TK418RecorderPanel() override;

  // Attaches the recorder when it is another one, then refreshes every
  // control; null detaches the attached one (its events unbound) and
  // refreshes nothing.
  void UpdateStatus(TK418Recorder* recorder);
  void DoOnControlMessage(int id, int param) override;
  void DoOnResize() override;
  // Places every control for the strip's width.
  void Layout();
  void OnRecorderChange(TK418Recorder* sender);
  void OnRecordingStarted(TK418Recorder* sender);
  void AskOverwrite(TK418Recorder* sender, TmyString fileName, void* result);
  // The overwrite question's message text for a file name.
  static TmyString OverwriteText(const TmyString& fileName);

  // Programmatic commands: each acts only on an enabled button that is up
  // (Stop only when enabled).
  bool StartRecording();
  void StartPlayback();
  void Stop();
  void SetPause(bool on);
  void SetFrequency(uint64_t hz);
  uint64_t GetFrequency();

  TK418Recorder* GetRecorder() const { return recorder; }
  bool IsAudio() const { return audio; }
  Tmy_Btn2* GetRecordButton() const { return record; }
  Tmy_Btn2* GetPauseButton() const { return pause; }
  Tmy_Btn2* GetStopButton() const { return stop; }
  Tmy_Btn2* GetPlayButton() const { return play; }
  Tmy_Btn2* GetLoopButton() const { return loop; }
  Tmy_Label* GetStatusLabel() const { return status; }
  Tmy_ScrollBar* GetPositionBar() const { return position; }
  Tmy_FloatEdit* GetPreBufferEdit() const { return preBuffer; }
  Tmy_Btn2* GetInsertFDTButton() const { return insertFDT; }
  Tmy_Btn2* GetSplitButton() const { return split; }
  Tmy_Btn2* GetIncrementButton() const { return increment; }
  Tmy_Btn2* GetOverwriteButton() const { return overwrite; }
  Tmy_Btn2* GetAskButton() const { return ask; }
  Tmy_Btn2* GetBrowseButton() const { return browse; }
  Tmy_Edit* GetFilePathEdit() const { return filePath; }
  // The open list of the server's recordings (a client's DDC strip), else null.
  TmyFloatingSelection* GetRecordingList() const { return recordingList; }

private:
  void OnRecordClick(TmyControl* sender);
  void OnPlayClick(TmyControl* sender);
  void OnPauseClick(TmyControl* sender);
  void OnStopClick(TmyControl* sender);
  void OnLoopClick(TmyControl* sender);
  void OnInsertFDTClick(TmyControl* sender);
  void OnSplitClick(TmyControl* sender);
  void OnActionClick(TmyControl* sender);
  void OnBrowseClick(TmyControl* sender);
  void OnPositionChange(TmyControl* sender);
  void OnFilePathChange(TmyControl* sender);
  void OnPreBufferChange(TmyControl* sender);
  void RecordingText(TmyControl* sender, int index, TmyString* out);
  void RecordingChosen(TmyControl* sender, int index);
  void RecordingListClosed(TmyControl* sender);
  // After a click or an edit: the options to the server (a client's DDC
  // strip), then the refresh.
  void Finish(bool refresh);
  bool ClientLinkUp() const;
  void SendToClients();
  Tmy_Btn2* Button(int x, int y, int width, int kind, const char* caption, int group);

  TK418Recorder* recorder = nullptr;
  bool audio;
  TK418windowData* state;
  uint64_t frequency = 0;
  bool refreshing = false;

  Tmy_Btn2* record;
  Tmy_Btn2* pause;
  Tmy_Btn2* stop;
  Tmy_Btn2* play;
  Tmy_Btn2* loop;
  Tmy_Label* status;
  Tmy_ScrollBar* position;
  Tmy_Label* preBufferLabel;
  Tmy_FloatEdit* preBuffer;
  Tmy_Btn2* insertFDT;
  Tmy_Btn2* split;
  Tmy_Btn2* increment;
  Tmy_Btn2* overwrite;
  Tmy_Btn2* ask;
  Tmy_Label* ifExistsLabel;
  Tmy_Btn2* browse;
  Tmy_Edit* filePath;
  Tmy_Label* filePathLabel;
  // The server's recordings while their list is open; the list deletes
  // itself when it closes.
  TmyStringList remoteRecordings{1024, 0x40000};
  TmyFloatingSelection* recordingList = nullptr;
};
