// CK418SchedulerDlg, the modal editor of one scheduler task: when and how
// often it runs, on which days, its actions (record, plug-in, program), what
// it records and when the recording ends. It shows a task (SetData) and
// writes the controls back into one (GetData); it never touches the task
// list or the engine.
#pragma once

#include "k418schedulerevent.h"
#include "mycomponent.h"

class TK418windowData;
class Tmy_Btn2;
class Tmy_ComboBox;
class Tmy_DatePicker;
class Tmy_Edit;
class Tmy_FloatEdit;
class Tmy_FrequencyEdit;
class Tmy_IntEdit;
class Tmy_Label;
class Tmy_TimeEdit;
class TmyBrowseBtn;

class CK418SchedulerDlg : public TmyComponent {
public:
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 500;
  enum : int { kResultOK = 1, kResultCancel = -1 };

  // Builds every control, then applies the enable rules once. x = y = -1
  // lets the system place the window.
  CK418SchedulerDlg(const char* caption, HWND parent, TK418windowData* state, int x, int y);
  ~CK418SchedulerDlg() override;

  void SetData(const TK418SchedulerEvent* task);
  TK418SchedulerEvent* GetData(TK418SchedulerEvent* task);
  // The enable and visibility rules.
  void UpdateControls(TmyControl* sender);

  // The controls, top to bottom, for the list window and the tests.
  Tmy_Label* DescriptionLabel = nullptr;
  Tmy_Edit* DescriptionEdit = nullptr;
  Tmy_Btn2* EnabledButton = nullptr;
  Tmy_Label* FrequencyLabel = nullptr;
  Tmy_FrequencyEdit* FrequencyEdit = nullptr;
  Tmy_Label* StartTimeLabel = nullptr;
  Tmy_TimeEdit* StartTimeEdit = nullptr;
  Tmy_Label* StartDateLabel = nullptr;
  Tmy_DatePicker* StartDatePicker = nullptr;
  Tmy_Btn2* RunOnceButton = nullptr;
  Tmy_Btn2* RepeatButton = nullptr;
  Tmy_Label* EveryLabel = nullptr;
  Tmy_IntEdit* DaysEdit = nullptr;
  Tmy_IntEdit* HoursEdit = nullptr;
  Tmy_IntEdit* MinutesEdit = nullptr;
  Tmy_Btn2* UntilButton = nullptr;
  Tmy_DatePicker* UntilDatePicker = nullptr;
  Tmy_Label* WeekDaysLabel = nullptr;
  Tmy_Btn2* DayButtons[7] = {};
  Tmy_Label* ActionLabel = nullptr;
  Tmy_Btn2* PluginButton = nullptr;
  Tmy_ComboBox* PluginList = nullptr;
  Tmy_Btn2* AppButton = nullptr;
  Tmy_Edit* AppEdit = nullptr;
  TmyBrowseBtn* AppBrowse = nullptr;
  Tmy_Btn2* RecordButton = nullptr;
  Tmy_Edit* FileEdit = nullptr;
  TmyBrowseBtn* AudioBrowse = nullptr;
  TmyBrowseBtn* DDCBrowse = nullptr;
  Tmy_Label* NoteLabel = nullptr;
  Tmy_Label* TypeLabel = nullptr;
  Tmy_Btn2* AudioButton = nullptr;
  Tmy_Btn2* DDCButton = nullptr;
  Tmy_Label* BandwidthLabel = nullptr;
  Tmy_FrequencyEdit* BandwidthEdit = nullptr;
  Tmy_ComboBox* DDCBandwidthList = nullptr;
  Tmy_Label* ModeLabel = nullptr;
  Tmy_Btn2* ModeButtons[11] = {};
  Tmy_Label* SquelchLabel = nullptr;
  Tmy_Btn2* SquelchButtons[3] = {};  // level, noise, voice
  Tmy_IntEdit* SquelchEdits[3] = {};
  Tmy_Btn2* FilterButton = nullptr;
  Tmy_Label* FilterLabels[3] = {};  // cut-off low, cut-off high, de-emphasis
  Tmy_FrequencyEdit* LowEdit = nullptr;
  Tmy_FrequencyEdit* HighEdit = nullptr;
  Tmy_FloatEdit* DeEmphasisEdit = nullptr;
  Tmy_Label* StopLabel = nullptr;
  Tmy_Btn2* LimitButtons[3] = {};  // recording time, file size, squelched time
  Tmy_TimeEdit* TimeLimitEdit = nullptr;
  Tmy_IntEdit* SizeLimitEdit = nullptr;
  Tmy_TimeEdit* SquelchLimitEdit = nullptr;
  Tmy_Btn2* DeleteWhenEndedButton = nullptr;
  Tmy_Btn2* OKButton = nullptr;
  Tmy_Btn2* CancelButton = nullptr;
  int DRMButton = -1;  // the mode button of code 18

private:
  void BuildControls();
  void OnUntilClick(TmyControl* sender);
  Tmy_Btn2* CheckButton(const char* caption, int x, int y, int width);

  TK418windowData* data;
  HFONT font = nullptr;
  int nextGroup = 100;
};
