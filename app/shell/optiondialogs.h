// The option dialogs of the main menu: the reference-clock calibration, the
// demodulator filter length, the keyboard shortcuts, the signal logger and
// the DDC waterfall resolution. Each is a modal box run once by its menu
// command; calibration, filter length and resolution act while open and
// restore their opening value on cancel.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "HalvexAPI.h"
#include "menudialogbox.h"
#include "mystring.h"

class TK418window;
class TK418windowData;
class Tmy_Btn2;
class Tmy_ComboBox;
class Tmy_Edit;
class Tmy_FloatEdit;
class Tmy_IntEdit;
class Tmy_Label;

// The text of a shortcut key word: "Alt ", "Shift ", "Ctrl " as set, then
// the key's name ("Enter ", "PgUp", "F4", "Num5", a letter ...); codes
// without a name of their own take the system's name of the key.
TmyString ShortcutToText(uint32_t word);

class TCalibrationWindow : public TK418MenuDialog {
public:
  TCalibrationWindow(TK418window* parent, IHalvexEEPROM* eeprom);
  ~TCalibrationWindow() override;

  void OnCorrectionChanged(TmyControl* sender);
  void OnOK();
  void OnCancel();
  void OnCalibrateToPeak(TmyControl* sender);
  void DoOnTimer(int timerId) override;

  Tmy_FloatEdit* GetCorrectionEdit() const { return Correction; }
  Tmy_Label* GetPeakLabel() const { return PeakLabel; }
  Tmy_Btn2* GetPeakButton() const { return PeakButton; }
  double GetPeakOffset() const { return PeakOffset; }
  static constexpr int kTimer = 1;

private:
  TK418window* Window;
  IHalvexEEPROM* EEPROM;
  Tmy_FloatEdit* Correction = nullptr;
  Tmy_Label* PeakLabel = nullptr;
  Tmy_Btn2* PeakButton = nullptr;
  double OpeningCorrection = 0.0;
  double PeakOffset = 0.0;
};

class TFilterLengthWindow : public TK418MenuDialog {
public:
  TFilterLengthWindow(TK418window* parent, TK418windowData* data);
  ~TFilterLengthWindow() override;

  void OnLengthChanged(TmyControl* sender);
  void OnCancel();
  void DoOnTimer(int timerId) override;

  Tmy_IntEdit* GetLengthEdit() const { return Length; }
  Tmy_Label* GetLoadLabel() const { return LoadLabel; }

private:
  void ShowLoad();
  TK418windowData* Data;
  Tmy_IntEdit* Length = nullptr;
  Tmy_Label* LoadLabel = nullptr;
  uint32_t OpeningLength = 0;
};

class TShortCutsDialog : public TK418MenuDialog {
public:
  TShortCutsDialog(TK418window* parent, uint32_t* keys, int count, TK418windowData* data);
  ~TShortCutsDialog() override;

  void OnKeyDown(TmyControl* sender, int key, int flags);
  void OnKeyChar(TmyControl* sender, unsigned* character, int flags);
  void OnKeyFocus(TmyControl* sender, bool gained);
  void OnDefault(TmyControl* sender);
  void MarkDuplicates();
  bool IsEnabled() const;
  void SetEnabled(bool on);

  Tmy_Edit* GetKeyEdit(int index) const { return Edits[static_cast<size_t>(index)]; }
  Tmy_Btn2* GetEnableButton() const { return EnableButton; }
  Tmy_Btn2* GetDefaultButton() const { return DefaultButton; }

private:
  int IndexOf(TmyControl* edit) const;
  void ShowKey(int index);
  uint32_t* Keys;
  int Count;
  std::vector<Tmy_Edit*> Edits;
  Tmy_Btn2* EnableButton = nullptr;
  Tmy_Btn2* DefaultButton = nullptr;
  int NormalColour = -1;  // the edits' own text colour
};

class TLoggerWindow : public TK418MenuDialog {
public:
  explicit TLoggerWindow(TK418window* parent);
  ~TLoggerWindow() override;

  void OnClick(TmyControl* sender);
  void DoOnTimer(int timerId) override;
  // The close button ends the run: the settings are stored first.
  void OnClose();

  Tmy_Edit* GetFileEdit() const { return FileEdit; }
  Tmy_FloatEdit* GetIntervalEdit() const { return Interval; }
  Tmy_Btn2* GetChannelToggle(int i) const { return Toggles[static_cast<size_t>(i)]; }
  Tmy_Btn2* GetRunButton() const { return RunButton; }
  Tmy_Btn2* GetStopButton() const { return StopButton; }
  Tmy_Label* GetElapsedLabel() const { return Elapsed; }
  bool IsRunning() const { return Running; }
  // The period timer 1 runs at, ms (0 while stopped).
  uint32_t GetLogPeriod() const { return Running ? Period : 0; }
  static constexpr int kLogTimer = 1;
  static constexpr int kElapsedTimer = 2;

private:
  void Start();
  void Stop();
  void StoreSettings();
  uint32_t Mask() const;
  void WriteLine();
  TK418window* Window;
  TK418windowData* Data;
  Tmy_Edit* FileEdit = nullptr;
  Tmy_Btn2* Browse = nullptr;
  Tmy_FloatEdit* Interval = nullptr;
  std::vector<Tmy_Btn2*> Toggles;
  Tmy_Btn2* RunButton = nullptr;
  Tmy_Btn2* StopButton = nullptr;
  Tmy_Label* Elapsed = nullptr;
  DWORD StartTick = 0;
  uint32_t Period = 0;
  bool Running = false;
};

class TWaterfallRefreshWindow : public TK418MenuDialog {
public:
  TWaterfallRefreshWindow(TK418window* parent, TK418windowData* data);
  ~TWaterfallRefreshWindow() override;

  void OnRateChanged(TmyControl* sender);
  void OnCancel();
  void DoOnTimer(int timerId) override;

  Tmy_ComboBox* GetList() const { return List; }
  Tmy_Label* GetLoadLabel() const { return LoadLabel; }

private:
  TK418window* Window;
  TK418windowData* Data;
  Tmy_ComboBox* List = nullptr;
  Tmy_Label* LoadLabel = nullptr;
  uint32_t OpeningRate = 0;
};
