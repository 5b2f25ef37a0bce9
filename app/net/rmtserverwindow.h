// TK418RMTwindow: the window through which the user runs the network
// server. It holds the server's settings (port, maximum connections, the
// network audio's format, automatic disconnection, the server password),
// starts and stops listening with its Activate switch, shows the server
// event log and, on its "Clients" page, the figures of a chosen link. The
// server listens only while this window exists and is active.
#pragma once

#include <cstdint>
#include <memory>

#include "mycomponent.h"
#include "mystring.h"

class TK418windowData;
class TK418RMT_LocalAddresses;
class TK418RMT_Server;
class TK418RMTwindow;
class Tmy_Btn2;
class Tmy_ComboBox;
class Tmy_Edit;
class Tmy_IntEdit;
class Tmy_Label;
class Tmy_Panel;
class Tmy_TabControl;
class TmyObject;
class TmyStringGrid;
struct TmyGridCellInfo;

// The window's modal run passes here once its loop runs (a thread timer of
// the loop), so a test reads and drives the window and closes it. Null:
// nothing is called.
using TK418ServerWindowHook = void (*)(TK418RMTwindow* window);
void SetServerWindowHook(TK418ServerWindowHook hook);

class TK418RMTwindow : public TmyComponent {
public:
  // The fixed tables: sample rates by index, the bit rates, and which of
  // them each sample rate allows (first table position and count).
  static constexpr int kSampleRateCount = 4;
  static constexpr unsigned kSampleRates[kSampleRateCount] = {8000, 16000, 32000, 48000};
  static constexpr int kBitrateCount = 6;
  static constexpr unsigned kBitrates[kBitrateCount] = {8, 16, 32, 64, 128, 192};
  static constexpr int kAllowedFirst[kSampleRateCount] = {0, 1, 2, 2};
  static constexpr int kAllowedCount[kSampleRateCount] = {2, 3, 3, 4};
  static constexpr int kAutoDisconnectCount = 5;
  static constexpr int kAutoDisconnectMinutes[kAutoDisconnectCount] = {-1, 5, 10, 30, 60};
  static constexpr int kMargin = 20;
  static constexpr int kFigureCount = 9;
  static constexpr int kTimer = 1;
  static constexpr unsigned kTimerMs = 200;
  // Posted to the window when the local addresses' look-up has answered.
  static constexpr UINT kLocalAddressesMessage = WM_APP + 1001;

  TK418RMTwindow(TK418windowData* data, bool activate);
  ~TK418RMTwindow() override;

  // Presses Activate from code (down, with its click): the server starts.
  void Activate();
  void DoOnControlChange(TmyControl* sender);
  // The client list, the enabling that follows the links and the caption.
  void RefreshClients(TK418RMT_Server* sender);
  // Timer 1: the chosen link's figures and the server's time-outs.
  void DoOnTimer(int timerId) override;
  void DoOnResize() override;
  void AdjustBounds(int* x, int* y, int* width, int* height) override;
  void DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) override;
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The right click's menu on the log with its one item, "Save log".
  void DoOnLogRightClick(TmyControl* sender, int keys, int x, int y);

  // The bit rate (kbps) the list shows, 0 while compression is off.
  unsigned ChosenBitrate() const;
  // The list position of the bit rate shown (what "RMT_Audio_kbps" keeps).
  int ChosenBitratePosition() const;
  bool IsActive() const;

  // The controls, for the tests and the pictures.
  Tmy_IntEdit* GetPortEdit() const { return PortEdit; }
  Tmy_Btn2* GetActivateButton() const { return ActivateButton; }
  Tmy_Btn2* GetCloseButton() const { return CloseButton; }
  Tmy_ComboBox* GetAutoDisconnectList() const { return AutoDisconnectList; }
  Tmy_Btn2* GetHidePanelButton() const { return HidePanelButton; }
  Tmy_Btn2* GetMuteButton() const { return MuteButton; }
  Tmy_ComboBox* GetSampleRateList() const { return SampleRateList; }
  Tmy_Btn2* GetCompressionBox() const { return CompressionBox; }
  Tmy_ComboBox* GetBitrateList() const { return BitrateList; }
  Tmy_IntEdit* GetMaxEdit() const { return MaxEdit; }
  Tmy_Btn2* GetHelpButton() const { return HelpButton; }
  Tmy_Btn2* GetInfoButton() const { return InfoButton; }
  Tmy_Edit* GetPasswordEdit() const { return PasswordEdit; }
  Tmy_Btn2* GetPasswordButton() const { return PasswordButton; }
  Tmy_Label* GetPasswordState() const { return PasswordState; }
  Tmy_TabControl* GetTabs() const { return Tabs; }
  TmyStringGrid* GetLogGrid() const { return LogGrid; }
  Tmy_ComboBox* GetClientList() const { return ClientList; }
  Tmy_Btn2* GetDisconnectButton() const { return DisconnectButton; }
  Tmy_Panel* GetFiguresPanel() const { return FiguresPanel; }
  Tmy_Label* GetFigure(int index) const { return index >= 0 && index < kFigureCount ? Figures[index] : nullptr; }

private:
  void BuildControls();
  Tmy_Label* AddLabel(unsigned text, TmyControl* parent, int x, int y);
  Tmy_Btn2* AddButton(unsigned text, int x, int y, int width);
  Tmy_ComboBox* AddList(int x, int y, int width);
  void OnClick(TmyControl* sender);
  void OnValueChange(TmyControl* sender);
  // The bit-rate list refilled for a sample-rate index, selecting the entry
  // equal to kbps, else the last when kbps is above them all, else the first.
  void FillBitrates(int sampleRateIndex, unsigned kbps);
  void ApplyAudioFormat();
  void OnActivate(bool down);
  void ShowHelp();
  // Info's box with the local addresses; while their look-up runs, the
  // box waits for its answer and the window goes on serving.
  void ShowInfo();
  void ToggleMainWindow();
  void DropClientsBeyond(unsigned maximum);
  void SetServerPassword();
  void ShowPasswordState(bool set);
  void ResetFigures();
  void DoOnClientNameChanged(TK418RMT_Server* sender, int index);
  void DoOnAudioFormatRequest(TK418RMT_Server* sender, int sampleRateIndex, int compressionIndex);
  void DoOnLogChanged(TmyObject* sender);
  void OnLogCell(TmyControl* sender, TmyGridCellInfo* info);
  void StoreSettings();

  TK418windowData* Data;
  TK418RMT_Server* Server;
  HFONT Font = nullptr;
  int TabsHeight = 0;  // the tab control's first height, kept as its minimum
  int BitrateFirst = 0;  // the table position of the bit-rate list's first entry
  uint32_t SavedDDCRefresh = 0;
  bool Filling = false;  // the bit-rate list is being refilled
  int ShownClients = 0;  // the links the last refresh listed
  std::unique_ptr<TK418RMT_LocalAddresses> LocalAddresses;
  bool InfoWaiting = false;  // Info was pressed before the addresses were known

  Tmy_Label* PortLabel = nullptr;
  Tmy_IntEdit* PortEdit = nullptr;
  Tmy_Btn2* ActivateButton = nullptr;
  Tmy_Btn2* CloseButton = nullptr;
  Tmy_Label* AutoDisconnectLabel = nullptr;
  Tmy_ComboBox* AutoDisconnectList = nullptr;
  Tmy_Btn2* HidePanelButton = nullptr;
  Tmy_Btn2* MuteButton = nullptr;
  Tmy_Label* AudioLabel = nullptr;
  Tmy_ComboBox* SampleRateList = nullptr;
  Tmy_Btn2* CompressionBox = nullptr;
  Tmy_Label* CompressionLabel = nullptr;
  Tmy_ComboBox* BitrateList = nullptr;
  Tmy_Label* MaxLabel = nullptr;
  Tmy_IntEdit* MaxEdit = nullptr;
  Tmy_Btn2* HelpButton = nullptr;
  Tmy_Btn2* InfoButton = nullptr;
  Tmy_Label* PasswordLabel = nullptr;
  Tmy_Edit* PasswordEdit = nullptr;
  Tmy_Btn2* PasswordButton = nullptr;
  Tmy_Label* PasswordState = nullptr;
  Tmy_TabControl* Tabs = nullptr;
  TmyStringGrid* LogGrid = nullptr;
  Tmy_Label* ClientLabel = nullptr;
  Tmy_ComboBox* ClientList = nullptr;
  Tmy_Btn2* DisconnectButton = nullptr;
  Tmy_Panel* FiguresPanel = nullptr;
  Tmy_Label* Figures[kFigureCount] = {};
};
