// TK418RMT_ClientDialog: the modeless connection set-up dialog through which
// the user runs the network client: the server's address, port and
// password, the connection profile (which FFT lines come, how often, at
// which start-up resolution, and the audio format), Connect and Disconnect.
// It also owns the client's reaction to the link's state changes: the
// client log, the local receiver's streams while connected, and the
// automatic reconnection, which waits on a timer of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "k418windowdata.h"
#include "mycomponent.h"
#include "mystring.h"

class TK418windowData;
class TK418RMT_Connection;
class TK418RMT_Client;
class TK418RMT_LocalAddresses;
class Tmy_Btn2;
class Tmy_ComboBox;
class Tmy_Edit;
class Tmy_FloatEdit;
class Tmy_IntEdit;
class Tmy_Label;
class Tmy_Panel;
class TmyStringList;

// The bit rates of the network audio (kbps; bits per second = kbps x 1024)
// and, per sample-rate index, the run of them its list offers.
constexpr int kRMTBitRateCount = 6;
extern const uint32_t kRMTBitRates[kRMTBitRateCount];
struct TK418RMT_BitRateRun {
  int first;
  int count;
};
extern const TK418RMT_BitRateRun kRMTBitRateRuns[4];
// The texts of a resolution list's entries: the wide-band list (seven
// transform sizes) and the eight of a stream at sampleRate.
TmyString RMTWideBandRBWText(int index);
TmyString RMTStreamRBWText(uint32_t sampleRate, int index);

// How the dialog starts a connection: the client's own Connect, unless a
// test hands its own (which attaches an in-memory socket). Null restores it.
using TK418RMT_Connector = bool (*)(TK418RMT_Client* client, const TmyString& host, uint16_t port,
                                    TK418windowData* owner);
void SetClientDialogConnector(TK418RMT_Connector connector);

class TK418RMT_ClientDialog : public TmyComponent {
public:
  static constexpr unsigned kReconnectMs = 1000;
  static constexpr UINT kAutoConnectMessage = WM_APP + 1000;
  // Posted to the dialog when the local addresses' look-up has answered.
  static constexpr UINT kLocalAddressesMessage = WM_APP + 1001;
  // Posted to the dialog when the server refused the password: the user is
  // told once the link's own handling has returned.
  static constexpr UINT kPasswordRefusedMessage = WM_APP + 1002;

  // Builds and shows the dialog from the owner's settings.
  explicit TK418RMT_ClientDialog(TK418windowData* owner);
  // Stores the settings and ends a connection.
  ~TK418RMT_ClientDialog() override;

  void AdjustBounds(int* x, int* y, int* width, int* height) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DoOnTimer(int timerId) override;

  // The DDC and demodulator resolution lists for the receiver's current
  // DDC types, with the profile's (or, for a user profile, the receiver's)
  // entries selected.
  void UpdateRBWLists();
  // The one click and change handler of every control.
  void DoOnControlChange(TmyControl* sender);
  void DoOnStateChanged(TK418RMT_Connection* link);
  void DoOnRemoteName(TK418RMT_Connection* link);
  void ShowKnownServers(TmyControl* sender);
  void PaintGrid(TmyControl* sender, HDC dc);

  // For the tests and the pictures.
  Tmy_Edit* GetAddressEdit() const { return addressEdit; }
  Tmy_IntEdit* GetPortEdit() const { return portEdit; }
  Tmy_Edit* GetPasswordEdit() const { return passwordEdit; }
  Tmy_Btn2* GetKnownServersButton() const { return knownServersButton; }
  Tmy_Btn2* GetAutoReconnect() const { return autoReconnect; }
  Tmy_Btn2* GetConnectButton() const { return connectButton; }
  Tmy_Btn2* GetInfoButton() const { return infoButton; }
  Tmy_Btn2* GetHelpButton() const { return helpButton; }
  Tmy_Btn2* GetCloseButton() const { return closeButton; }
  Tmy_ComboBox* GetProfileList() const { return profileList; }
  Tmy_ComboBox* GetRBWList(int i) const { return rbwList[i]; }
  Tmy_ComboBox* GetSampleRateList() const { return sampleRateList; }
  Tmy_ComboBox* GetRefreshList(int i) const { return refreshList[i]; }
  Tmy_ComboBox* GetBitRateList() const { return bitRateList; }
  Tmy_FloatEdit* GetAudioBufferEdit() const { return audioBufferEdit; }
  Tmy_Btn2* GetCompression() const { return compression; }
  Tmy_Btn2* GetEnable(int i) const { return enable[i]; }
  Tmy_Panel* GetGrid() const { return grid; }
  // The DDC types the DDC and demodulator lists were filled for.
  uint32_t GetListedDDCType() const { return listedDDCType; }
  uint32_t GetListedDDC2Type() const { return listedDDC2Type; }
  // The reconnect timer's id while a reconnection waits, else 0.
  int GetReconnectTimer() const { return reconnectTimer; }
  int GetNesting() const { return nesting; }
  // The known-server pop-up's halves: its rows ("address:port", newest
  // first) and what choosing row r does.
  TmyStringList* KnownServerRows(TmyStringList* rows) const;
  void ChooseKnownServer(int row);
  // Info's line: text 197 with this machine's IPv4 addresses as their
  // last look-up found them, "" without.
  TmyString LocalAddressesText() const;

  // The dialog's own message pumps (its modal pop-ups, the recording-list
  // wait) are counted; WM_CLOSE is deferred while the count is up and
  // carried out when it is back at 0. The main window's busy count rises
  // and falls with it. LeavePump is true when it re-posted a close (the
  // dialog's or the main window's).
  void EnterPump();
  bool LeavePump();

private:
  void BuildControls();
  Tmy_Label* AddLabel(TmyControl* parent, unsigned text, int x, int y);
  Tmy_ComboBox* AddList(TmyControl* parent, int x, int y, int width, int height);
  Tmy_Btn2* AddToggle(TmyControl* parent, const char* caption, int x, int y, int width, int height);
  bool IsUserProfile() const;
  // The active profile record (index brought into the table).
  TK418ClientProfile& Profile() const;
  TK418RMT_Client* Client() const;
  bool LinkInitialised() const;
  void SelectProfile();
  void OnCompression(TmyControl* sender);
  void OnSampleRate();
  void FillBitRates(int sampleRate, uint32_t keepKbps);
  void OnEnable(int spectrum);
  void OnRefresh(int spectrum);
  void OnRBW(int spectrum);
  void SetFixedSelection(Tmy_ComboBox* list, int index);
  void ConnectClicked();
  void DisconnectClicked();
  // A password typed into the field goes to the client and the settings
  // (an emptied field clears it); the field keeps nothing.
  void TakeTypedPassword(TK418RMT_Client* client);
  void TellPasswordRefused();
  // Info's box; while the addresses' look-up runs, the box waits for its
  // answer and the dialog goes on serving.
  void ShowInfo();
  void ShowHelp();
  // Which of the address, known-server and port controls, and the profile
  // controls, take input now.
  void EnableAddressControls(bool on);
  void EnableProfileControls(bool master);
  void SetConnectState(int tag);
  void Log(const TmyString& text);
  void PostTitleRefresh();
  // The reconnect timer: armed once after a dropped link, cancelled by a
  // Disconnect click, auto-reconnect switched off or the dialog's end.
  void ArmReconnect();
  void CancelReconnect();
  void Reconnect();
  bool StartConnection(TK418RMT_Client* client, const TmyString& host, uint16_t port);
  // What a closed link leaves: the log line, the local receiver's
  // description and streams again, no recording running.
  void AfterClose();
  void RestoreLocalReceiver();
  void StopRecordings();

  TK418windowData* owner;
  HFONT font = nullptr;
  HFONT gridFont = nullptr;
  Tmy_Panel* grid = nullptr;
  Tmy_Edit* addressEdit = nullptr;
  Tmy_IntEdit* portEdit = nullptr;
  Tmy_Edit* passwordEdit = nullptr;
  Tmy_Btn2* knownServersButton = nullptr;
  Tmy_Btn2* autoReconnect = nullptr;
  Tmy_Btn2* connectButton = nullptr;
  Tmy_Btn2* infoButton = nullptr;
  Tmy_Btn2* helpButton = nullptr;
  Tmy_Btn2* closeButton = nullptr;
  Tmy_ComboBox* profileList = nullptr;
  Tmy_ComboBox* rbwList[4] = {};
  Tmy_ComboBox* sampleRateList = nullptr;
  Tmy_ComboBox* refreshList[4] = {};
  Tmy_ComboBox* bitRateList = nullptr;
  Tmy_FloatEdit* audioBufferEdit = nullptr;
  Tmy_Btn2* compression = nullptr;
  Tmy_Btn2* enable[4] = {};
  Tmy_Label* gridHeader = nullptr;
  int nesting = 0;
  bool closePending = false;
  int reconnectTimer = 0;
  uint32_t listedDDCType = ~0u;
  uint32_t listedDDC2Type = ~0u;
  bool passwordTyped = false;
  // Set once the constructor has shown the profile: until then the lists'
  // selections come from code and leave the receiver as the user had it.
  bool built = false;
  uint32_t savedDDCRefresh = 0;
  std::unique_ptr<TK418RMT_LocalAddresses> localAddresses;
  bool infoWaiting = false;  // Info was pressed before the addresses were known
};
