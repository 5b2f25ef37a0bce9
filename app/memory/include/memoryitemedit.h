// TMemoryItemEditWindow, the modal dialog in which one memory record is
// edited before the caller stores it (callsign, description, hot key,
// frequency, bandwidth, mode, squelch, audio filter, scan lockout); and the
// hook through which tests answer the memory dialogs' modal runs.
#pragma once

#include "k418memory.h"
#include "mycomponent.h"

class Tmy_Btn2;
class Tmy_ComboBox;
class Tmy_Edit;
class Tmy_FloatEdit;
class Tmy_FrequencyEdit;
class Tmy_IntEdit;
class Tmy_Label;
class Tmy_Panel;

// Called with each memory dialog from inside its modal run (by a user
// message the dialog posts itself before the run): a test clicks, types or
// posts what answers it. Null: no hook.
using TMemoryDialogHook = void (*)(TmyComponent* dialog);
void SetMemoryDialogHook(TMemoryDialogHook hook);
void RunMemoryDialogHook(TmyComponent* dialog);
// The user message id the dialogs post themselves for the hook.
constexpr unsigned kMemoryDialogHookMessage = 700;

class TMemoryItemEditWindow : public TmyComponent {
public:
  // Builds the dialog from the record, which it edits in place on " OK ".
  TMemoryItemEditWindow(TMemory* memory, TMemoryItemData* record, TmyString title, HWND owner);
  ~TMemoryItemEditWindow() override;

  // Runs the dialog modally and deletes it: true when " OK " ended it.
  static bool Execute(TMemory* memory, TMemoryItemData* record, TmyString title, HWND owner);

  // Enter clicks " OK ", Escape "Cancel".
  void DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) override;
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override;
  void UpdateEnables();
  void OnModeClick(TmyControl* sender);
  void OnCheckClick(TmyControl* sender);
  void OnOkClick(TmyControl* sender);
  void OnCancelClick(TmyControl* sender);
  void Cancel();

  // The eleven mode buttons' codes, in the row's order.
  static constexpr int kModeCount = 11;
  static const uint32_t kModeCodes[kModeCount];
  static const char* const kModeCaptions[kModeCount];

  // The controls, for the tests.
  Tmy_Edit* GetCallsign() const { return Callsign; }
  Tmy_Edit* GetDescription() const { return Description; }
  Tmy_ComboBox* GetHotKey() const { return HotKey; }
  Tmy_FrequencyEdit* GetFrequency() const { return Frequency; }
  Tmy_FrequencyEdit* GetBandwidth() const { return Bandwidth; }
  Tmy_Btn2* GetModeButton(int index) const { return ModeButtons[index]; }
  Tmy_Btn2* GetSquelchOn() const { return SquelchOn; }
  Tmy_Btn2* GetLevelOn() const { return LevelOn; }
  Tmy_Btn2* GetNoiseOn() const { return NoiseOn; }
  Tmy_Btn2* GetVoiceOn() const { return VoiceOn; }
  Tmy_IntEdit* GetLevel() const { return Level; }
  Tmy_IntEdit* GetNoise() const { return Noise; }
  Tmy_IntEdit* GetVoice() const { return Voice; }
  Tmy_Btn2* GetFilterOn() const { return FilterOn; }
  Tmy_IntEdit* GetLow() const { return Low; }
  Tmy_IntEdit* GetHigh() const { return High; }
  Tmy_FloatEdit* GetDeEmphasis() const { return DeEmphasis; }
  Tmy_Btn2* GetLockout() const { return Lockout; }
  Tmy_Btn2* GetOkButton() const { return OkButton; }
  Tmy_Btn2* GetCancelButton() const { return CancelButton; }
  uint32_t GetSelectedMode() const { return SelectedMode; }

private:
  Tmy_Label* AddLabel(unsigned text, int x, int y);
  Tmy_Btn2* AddCheck(unsigned text, int x, int y, int width);

  TMemoryItemData* Record;
  TMemory* Memory;
  uint32_t SelectedMode;
  HFONT Font = nullptr;
  Tmy_Panel* Content = nullptr;
  Tmy_Edit* Callsign = nullptr;
  Tmy_Edit* Description = nullptr;
  Tmy_ComboBox* HotKey = nullptr;
  Tmy_FrequencyEdit* Frequency = nullptr;
  Tmy_FrequencyEdit* Bandwidth = nullptr;
  Tmy_Btn2* ModeButtons[kModeCount] = {};
  Tmy_Btn2* SquelchOn = nullptr;
  Tmy_Btn2* LevelOn = nullptr;
  Tmy_Btn2* NoiseOn = nullptr;
  Tmy_Btn2* VoiceOn = nullptr;
  Tmy_IntEdit* Level = nullptr;
  Tmy_IntEdit* Noise = nullptr;
  Tmy_IntEdit* Voice = nullptr;
  Tmy_Btn2* FilterOn = nullptr;
  Tmy_Label* LowLabel = nullptr;
  Tmy_Label* HighLabel = nullptr;
  Tmy_Label* DeEmphasisLabel = nullptr;
  Tmy_IntEdit* Low = nullptr;
  Tmy_IntEdit* High = nullptr;
  Tmy_FloatEdit* DeEmphasis = nullptr;
  Tmy_Btn2* Lockout = nullptr;
  Tmy_Btn2* OkButton = nullptr;
  Tmy_Btn2* CancelButton = nullptr;
};
