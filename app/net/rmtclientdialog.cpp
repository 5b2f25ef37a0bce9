// The connection set-up dialog (rmtclientdialog.h): its controls and their
// one handler, the profile lists, the known servers, the client's state
// changes with the automatic reconnection on a timer, and the main window's
// command that opens it.
#include "rmtclientdialog.h"

#include <winsock2.h>

#include <cstring>

#include "appfolders.h"
#include "demodUnit.h"
#include "k418hostlink.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydrawing.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myfloatingselection.h"
#include "myformat.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mymsgbox.h"
#include "mypanel.h"
#include "myregistry.h"
#include "mystringlist.h"
#include "mystyles.h"
#include "mysysinfo.h"
#include "panelUnit.h"
#include "rmtauth.h"
#include "rmtclient.h"
#include "rmtlocaladdresses.h"
#include "startupglobals.h"
#include "texttable.h"

// Kilobits per second in rising order. The lists and profiles store positions, not rates: a list
// entry is an index into the run of its sample rate, so reordering this table changes what stored
// profiles mean.
const uint32_t kRMTBitRates[kRMTBitRateCount] = {8, 16, 32, 64, 128, 192};
// First index and count of the bit rates offered for each sample rate, in the order of
// kSampleRates. 16000 Hz has {1, 3}, which is 16, 32 and 64 kbps; 48000 Hz has {2, 4}, which is 32
// to 192 kbps. Each run is contiguous, which FillBitRates relies on when it looks for a
// replacement.
const TK418RMT_BitRateRun kRMTBitRateRuns[4] = {{0, 2}, {1, 3}, {2, 3}, {2, 4}};

namespace {

enum : unsigned {
  kTextCaption = 201,
  kTextAddress = 202,
  kTextPort = 204,
  kTextAutoReconnect = 205,
  kTextProfileName = 206,
  // The profile list reads three consecutive texts starting here, so 207 to 209 must stay together
  // in the table.
  kTextMobile = 207,
  kTextUser = 210,
  kTextAudioBuffer = 211,
  kTextStartupRBW = 212,
  kTextRefreshRate = 213,
  // The grid's four row names are read as this number plus the row, 214 to 217.
  kTextWideBand = 214,
  kTextRemoteHostName = 219,
  kTextConnectedTo = 220,
  kTextConnectionFailed = 221,
  kTextReconnecting = 222,
  kTextConnectionPending = 223,
  kTextConnectionClosed = 224,
  kTextConnectingTo = 225,
  kTextManuallyDisconnecting = 226,
  kTextConnect = 218,
  kTextDisconnect = 181,
  kTextAudioFormat = 174,
  kTextCompression = 175,
  kTextInfo = 177,
  kTextLocalIP = 197,
  kTextSpectrum = 75,
  kTextEnable = 151,
  kTextHelp = 73,
  kTextClose = 153,
  kTextPassword = 603,
};

constexpr int kUnit = 20;
constexpr int kRowStep = 30;
// The grid's columns: name, enable toggle, start-up RBW list, refresh list.
constexpr int kColumns[4] = {0, 80, 130, 230};
constexpr int kGridWidth = 350;
// A profile's Speed holds an index into this array, not the rate. OnRefresh divides 20 by the
// chosen entry, so a new entry has to divide 20 evenly to be sent exactly.
constexpr uint32_t kRefreshRates[5] = {1, 2, 5, 10, 20};
// Position is what a profile's AudioSampleRate stores and what selects the run in kRMTBitRateRuns,
// so both arrays need the same order and length.
constexpr uint32_t kSampleRates[4] = {8000, 16000, 32000, 48000};
constexpr uint32_t kAudioRate = 48000;
constexpr unsigned kDeviceInfoSize = 287;

// A scheme without the named entry leaves the control with the style it already has.
void UseScheme(TmyControl* control, const char* entry) {
  if (TmyStyleRef* style = gCurrentStyles.Find(entry)) control->SetStyle(style);
}

// Brings a stored index into 0 to count - 1. The value is unsigned, so a stored -1 also counts as
// too large: Clamp(7, 5) and Clamp(0xFFFFFFFF, 5) both give 4. The count must be at least 1.
int Clamp(uint32_t value, int count) { return value < uint32_t(count) ? int(value) : count - 1; }

// When set, it is called in place of the client's own Connect, for the first connection and for
// the retries alike; see StartConnection.
TK418RMT_Connector gConnector = nullptr;

}  // namespace

void SetClientDialogConnector(TK418RMT_Connector connector) { gConnector = connector; }

// Index 0 stands for a transform of 1024 points and each further step doubles it, so the seven
// entries of the wide band list end at 65536.
TmyString RMTWideBandRBWText(int index) {
  return FrequencyToStr(RBWForTransformSize(1024u << index), true, -1);
}

TmyString RMTStreamRBWText(uint32_t sampleRate, int index) {
  // The divisor doubles with each index, from 256 at index 0 to 32768 at index 7.
  const uint32_t decimation = 256u << index;
  // Adding half the divisor rounds the quotient to the nearest whole hertz, and the 64-bit sum
  // cannot wrap for a high rate. For 48000 and index 0 this is (48000 + 128) / 256 = 188, which is
  // then reduced to two significant digits. A rate of 0, used for an unknown DDC type, gives 0.
  const int64_t rbw = RoundToSignificantDigits(int64_t((uint64_t(sampleRate) + decimation / 2) / decimation), 2);
  return FrequencyToStr(rbw, true, -1);
}

// ---- the main window's command ------------------------------------------------

void TK418window::ShowConnectDialog() {
  // One dialog at a time: an existing one is shown again with its state, and its destructor clears
  // this pointer so that the next command builds a new one.
  TK418RMT_ClientDialog* dialog = data.ClientSetupDialog;
  if (!dialog) {
    dialog = new TK418RMT_ClientDialog(&data);
    // Stored only after the constructor has returned, so code running during construction still
    // finds no dialog here.
    data.ClientSetupDialog = dialog;
    SetToolWindow(kToolConnectionSetup, dialog);
    SetMenuEnabled(kMenuFactoryDefaults, false);
  }
  dialog->SetVisible(true);
  SetForegroundWindow(dialog->GetHandle());
  BringWindowToTop(dialog->GetHandle());
}

void TK418window::OnDDCTypeChanged(TmyControl* sender) {
  UpdateDDCBandMarkers(sender);
  // The panel raises its change for a new DDC frequency too: the lists are
  // refilled only for other types.
  TK418RMT_ClientDialog* dialog = data.ClientSetupDialog;
  if (dialog && (dialog->GetListedDDCType() != data.DDCType || dialog->GetListedDDC2Type() != data.DDC2Type))
    dialog->UpdateRBWLists();
}

void TK418window::RefreshConnectDialogResolutions() {
  if (TK418RMT_ClientDialog* dialog = data.ClientSetupDialog) dialog->UpdateRBWLists();
}

// ---- construction --------------------------------------------------------------

TK418RMT_ClientDialog::TK418RMT_ClientDialog(TK418windowData* ownerData)
    : TmyComponent(TableText(kTextCaption),
                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                   ownerData->ClientWindowRects[4], ownerData->ClientWindowRects[5], ownerData->ClientWindowRects[6],
                   ownerData->ClientWindowRects[7], ownerData->Window ? ownerData->Window->GetHandle() : nullptr),
      owner(ownerData) {
  // The dialog takes over the main window's icons; a window that has none answers 0 and the
  // dialog's icon is then left alone.
  RegisterTypeId(this, 0, "RMT_ClientDialog");
  if (owner->Window) {
    HWND main = owner->Window->GetHandle();
    if (LRESULT icon = SendMessageA(main, WM_GETICON, ICON_BIG, 0)) SendMessageA(handle, WM_SETICON, ICON_BIG, icon);
    if (LRESULT icon = SendMessageA(main, WM_GETICON, ICON_SMALL, 0))
      SendMessageA(handle, WM_SETICON, ICON_SMALL, icon);
  }
  SetSkinned(true);
  UseScheme(this, "Panel");
  font = MakeFont(-11, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  SetFont(font);
  gridFont = MakeFont(-12, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  BuildControls();
  // Looked up now, so that Info usually finds the answer in.
  localAddresses = std::make_unique<TK418RMT_LocalAddresses>(handle, kLocalAddressesMessage);
  // The answer arrives as kLocalAddressesMessage, which WndProc handles, so the start does not
  // hold up the construction.
  localAddresses->Start();
  // Selecting the profile sets every profile control.
  profileList->SetItemIndex(Clamp(owner->ClientProfileIndex, kClientProfileCount));
  // Must follow the profile selection: the two DDC resolution lists are still empty until here,
  // and without a selected profile the method fills them but selects nothing.
  UpdateRBWLists();
  AutoSize(20, 10);
  TK418Panel* panel = owner->Window ? owner->Window->GetPanel() : nullptr;
  // Read before the panel is switched to 20, because the destructor hands this value back to the
  // panel.
  savedDDCRefresh = owner->DDC1Refresh;
  if (panel) panel->SetDDCRefresh(20);
  // Until this is set, OnRBW records a resolution in the profile but does not pass it to the
  // receiver, so filling the controls above does not retune the displays.
  built = true;
  SetVisible(true);
  // Posted rather than called, so the automatic click runs from the message loop, after the
  // constructor has returned and ShowConnectDialog has stored the pointer.
  if (gHostLink.clientStart) PostMessageA(handle, kAutoConnectMessage, 0, 0);
}

Tmy_Label* TK418RMT_ClientDialog::AddLabel(TmyControl* parent, unsigned text, int x, int y) {
  Tmy_Label* label = new Tmy_Label(TableText(text), parent, x, 0, 0, 0);
  // Centres the text in a row of 20 pixels: a label 14 pixels high is moved down by 3.
  label->Move(x, y + (kUnit - label->GetBoundsHeight()) / 2);
  return label;
}

// The change handler is bound before the list has entries, so filling or selecting may call
// DoOnControlChange, which ignores such calls until a profile is selected.
Tmy_ComboBox* TK418RMT_ClientDialog::AddList(TmyControl* parent, int x, int y, int width, int height) {
  auto* list = new Tmy_ComboBox(parent, x, y, width, height);
  UseScheme(list, "Edits");
  if (list->GetButton()) UseScheme(list->GetButton(), "Combo buttons");
  list->OnChange.Bind(&TK418RMT_ClientDialog::DoOnControlChange, this);
  return list;
}

Tmy_Btn2* TK418RMT_ClientDialog::AddToggle(TmyControl* parent, const char* caption, int x, int y, int width,
                                           int height) {
  auto* button = new Tmy_Btn2(caption, parent, x, y, width, height);
  // The caller sets Tag where the handler needs it to find the grid row.
  UseScheme(button, "Buttons");
  // Alone in its group with all-up allowed: a check button.
  button->SetGroup(int(reinterpret_cast<uintptr_t>(button) & 0x7FFFFFFF));
  button->SetAllowAllUp(1);
  button->OnClick.Bind(&TK418RMT_ClientDialog::DoOnControlChange, this);
  return button;
}

// Creates the controls from top to bottom, with y moving one row at a time in step with the label
// loop. The order of the rows here must therefore match the order of the label array.
void TK418RMT_ClientDialog::BuildControls() {
  const unsigned labels[] = {kTextAddress, kTextPort,       kTextPassword,   kTextAutoReconnect,
                             kTextProfileName, kTextAudioFormat, kTextAudioBuffer};
  Tmy_Label* made[7];
  int column = 0;
  for (int i = 0; i < 7; ++i) {
    made[i] = AddLabel(this, labels[i], kUnit, kUnit + i * kRowStep);
    if (made[i]->GetRight() > column) column = made[i]->GetRight();
  }
  // The fields stand 40 pixels right of the longest label.
  const int x = column + 2 * kUnit;
  int y = kUnit;

  // Decided once, at construction: without known servers there is no drop-down button and
  // knownServersButton stays unset, which EnableAddressControls checks. The edit gives up 20
  // pixels for the button, 240 + 20, so both layouts end at the same right edge.
  const bool known = owner->ProfileHosts.GetCount() > 0;
  addressEdit = new Tmy_Edit(this, x, y, known ? 240 : 260, kUnit, 0x41);
  UseScheme(addressEdit, "Edits");
  addressEdit->SetText(owner->RemoteAddress);
  if (known) {
    knownServersButton = new Tmy_Btn2("", this, addressEdit->GetRight(), y, kUnit, kUnit);
    UseScheme(knownServersButton, "Combo buttons");
    knownServersButton->SetKind(1);
    knownServersButton->OnClick.Bind(&TK418RMT_ClientDialog::ShowKnownServers, this);
  }

  y += kRowStep;
  // Every TCP port a server may listen on: a stored port under 1024 is
  // used as it is, not raised.
  portEdit = new Tmy_IntEdit(this, x, y, 50, kUnit, 0, owner->ClientPort, 1, 65535, 1, 3);
  UseScheme(portEdit, "Edits");
  if (portEdit->GetButton()) UseScheme(portEdit->GetButton(), "Combo buttons");
  // A stored port outside 1 to 65535, such as 0, is shown as 2000.
  portEdit->SetValue(owner->ClientPort >= 1 && owner->ClientPort <= 65535 ? owner->ClientPort : 2000);
  portEdit->OnValueChange.Bind(&TK418RMT_ClientDialog::DoOnControlChange, this);

  y += kRowStep;
  // Never filled from the stored password: typing one replaces it (an
  // emptied field clears it) when Connect is pressed.
  passwordEdit = new Tmy_Edit(this, x, y, 160, kUnit, 0x41);
  UseScheme(passwordEdit, "Edits");
  passwordEdit->SetPasswordChar('*');
  passwordEdit->OnChange.Bind(&TK418RMT_ClientDialog::DoOnControlChange, this);

  y += kRowStep;
  autoReconnect = AddToggle(this, "", x, y, kUnit, kUnit);
  autoReconnect->SetDown(owner->RMT_AutoReconnect != 0, 0);

  y += kRowStep;
  profileList = AddList(this, x, y, 120, kUnit);
  // Entries 0 to 2 are the fixed profiles and the next three the user's own. IsUserProfile depends
  // on this split at index 3.
  for (unsigned i = 0; i < 3; ++i) profileList->AddItem(TableText(kTextMobile + i));
  for (int i = 1; i <= 3; ++i) {
    TmyString name;
    name.Format("%s %d", TableText(kTextUser), i);
    profileList->AddItem(name);
  }

  y += kRowStep;
  sampleRateList = AddList(this, x, y, 60, kUnit);
  for (uint32_t rate : kSampleRates) {
    TmyString text;
    text.Format("%u kHz", rate / 1000);
    sampleRateList->AddItem(text);
  }
  compression = AddToggle(this, TableText(kTextCompression), sampleRateList->GetButton()->GetRight() + 10, y, 90,
                          kUnit);
  bitRateList = AddList(this, compression->GetRight() + 10, y, 70, kUnit);
  for (uint32_t kbps : kRMTBitRates) {
    TmyString text;
    text.Format("%u kbps", kbps);
    bitRateList->AddItem(text);
  }
  // The list starts with all six rates and is narrowed to one run as soon as a sample rate is
  // chosen.
  bitRateList->SetItemIndex(0);
  // Tag is the table index of the list's first entry, so Tag plus the selection gives the index
  // into kRMTBitRates. FillBitRates keeps it current.
  bitRateList->Tag = 0;

  y += kRowStep;
  audioBufferEdit = new Tmy_FloatEdit(this, x, y, 50, kUnit, 1, owner->ExtraClientAudioBuffer, 0, 30);
  audioBufferEdit->SetSpinStyle(3);
  audioBufferEdit->SetUnit("s");
  UseScheme(audioBufferEdit, "Edits");
  if (audioBufferEdit->GetButton()) UseScheme(audioBufferEdit->GetButton(), "Combo buttons");
  // A stored buffer above 30 seconds is shown as 30; the stored value itself changes only through
  // the handler.
  audioBufferEdit->SetValue(owner->ExtraClientAudioBuffer <= 30 ? owner->ExtraClientAudioBuffer : 30);
  audioBufferEdit->OnValueChange.Bind(&TK418RMT_ClientDialog::DoOnControlChange, this);

  // The grid: a header row and a row per stream kind.
  y += kRowStep + 10;
  // Five rows of 20 pixels, the header and four streams, plus one pixel for the closing line at
  // the bottom.
  grid = new Tmy_Panel(this, kUnit, y, kGridWidth, kUnit * 5 + 1);
  UseScheme(grid, "Panel");
  grid->OnPaint.Bind(&TK418RMT_ClientDialog::PaintGrid, this);
  // The grid's labels in its own font, each as wide as its column.
  auto gridLabel = [this](unsigned text, int x, int y, int width) {
    auto* label = new Tmy_Label(TableText(text), grid, x, y, width, kUnit - 1);
    label->SetFont(gridFont);
    return label;
  };
  const unsigned headers[4] = {kTextSpectrum, kTextEnable, kTextStartupRBW, kTextRefreshRate};
  for (int c = 0; c < 4; ++c) {
    const int right = c < 3 ? kColumns[c + 1] : kGridWidth;
    // The text starts 4 pixels inside its column and ends 2 before the next line: the first column
    // gives 80 - 0 - 6 = 74 pixels, the last 350 - 230 - 6 = 114. This keeps the labels off the
    // lines PaintGrid draws.
    Tmy_Label* label = gridLabel(headers[c], kColumns[c] + 4, 0, right - kColumns[c] - 6);
    // Kept for PaintGrid, which takes the line colour from it.
    if (c == 0) gridHeader = label;
  }
  for (int i = 0; i < 4; ++i) {
    // One pixel below the row's upper edge: 21, 41, 61 and 81.
    const int top = kUnit * (i + 1) + 1;
    gridLabel(kTextWideBand + unsigned(i), 4, top, kColumns[1] - 6);
    enable[i] = AddToggle(grid, "", kColumns[1] + 16, top + 1, 18, kUnit - 3);
    // The Tag carries the row number: toggles use 1000 to 1003, resolution lists 1 to 4 and
    // refresh lists 100 to 103. DoOnControlChange subtracts the base and then compares the
    // pointer, since other controls use Tag for values of their own.
    enable[i]->Tag = 1000 + i;
    rbwList[i] = AddList(grid, kColumns[2] + 2, top + 1, 78, kUnit - 3);
    rbwList[i]->Tag = 1 + i;
    refreshList[i] = AddList(grid, kColumns[3] + 2, top + 1, 80, kUnit - 3);
    refreshList[i]->Tag = 100 + i;
    for (uint32_t rate : kRefreshRates) {
      TmyString text;
      text.Format("%u/sec", rate);
      refreshList[i]->AddItem(text);
    }
  }
  for (int r = 0; r < 7; ++r) rbwList[0]->AddItem(RMTWideBandRBWText(r));
  // The fourth stream's list depends on the fixed 48000 Hz audio rate and is filled once. The
  // second and third depend on the DDC types and are left to UpdateRBWLists.
  for (int r = 0; r < 8; ++r) rbwList[3]->AddItem(RMTStreamRBWText(kAudioRate, r));

  y = grid->GetBottom() + 10;
  const unsigned captions[4] = {kTextConnect, kTextInfo, kTextHelp, kTextClose};
  Tmy_Btn2** buttons[4] = {&connectButton, &infoButton, &helpButton, &closeButton};
  // Four buttons of 80 pixels with gaps of 10 start at 20, 110, 200 and 290, so the last ends at
  // 370, level with the right edge of the grid.
  int bx = kUnit;
  for (int b = 0; b < 4; ++b) {
    *buttons[b] = new Tmy_Btn2(TableText(captions[b]), this, bx, y, 80, kUnit);
    UseScheme(*buttons[b], "Buttons");
    (*buttons[b])->OnClick.Bind(&TK418RMT_ClientDialog::DoOnControlChange, this);
    bx += 80 + 10;
  }
  // Tag 0 means the next press connects, 1 that it disconnects. DoOnStateChanged and Reconnect
  // also read it as the user's wish to stay connected.
  connectButton->Tag = 0;
}

void TK418RMT_ClientDialog::AdjustBounds(int* x, int* y, int* width, int* height) {
  TmyComponent::AdjustBounds(x, y, width, height);
}

// ---- destruction ---------------------------------------------------------------

TK418RMT_ClientDialog::~TK418RMT_ClientDialog() {
  // The order in this destructor matters: the timer stops first, the controls are read while they
  // exist, the link's callbacks are detached, and only then is the link closed and the local
  // receiver brought back.
  CancelReconnect();
  if (handle) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    // The normal position is the restored one, so a dialog closed while minimised still stores its
    // usual place. Left, top, width and height go into the four entries the constructor reads.
    if (GetWindowPlacement(handle, &placement)) {
      const RECT& r = placement.rcNormalPosition;
      owner->ClientWindowRects[4] = r.left;
      owner->ClientWindowRects[5] = r.top;
      owner->ClientWindowRects[6] = r.right - r.left;
      owner->ClientWindowRects[7] = r.bottom - r.top;
    }
  }
  if (profileList->GetItemIndex() >= 0 && profileList->GetItemIndex() < kClientProfileCount) {
    // Must be set before Profile() is called, which looks the profile up by this index.
    owner->ClientProfileIndex = uint32_t(profileList->GetItemIndex());
    TK418ClientProfile& p = Profile();
    // A bit rate is stored as its position in the current run and -1 means uncompressed. With 16
    // kHz selected, position 2 stands for 64 kbps.
    p.AudioCompression = compression->IsDown() ? uint32_t(bitRateList->GetItemIndex()) : uint32_t(-1);
    p.AudioSampleRate = uint32_t(sampleRateList->GetItemIndex());
    for (int i = 0; i < 4; ++i) {
      p.Enable[i] = enable[i]->IsDown() ? 1 : 0;
      p.RBW[i] = uint32_t(rbwList[i]->GetItemIndex());
      p.Speed[i] = uint32_t(refreshList[i]->GetItemIndex());
    }
  }
  if (gridFont) DeleteObject(gridFont);
  gridFont = nullptr;
  TK418RMT_Client* client = Client();
  if (client) {
    // Detached before the disconnect below, so closing the link cannot call back into a dialog
    // that is being destroyed or arm a new reconnection.
    client->OnStateChanged.Reset();
    client->OnNameChanged.Reset();
  }
  if (connectButton->Tag == 1) DisconnectClicked();
  // Called directly because the detached handler no longer leads to AfterClose. It also runs when
  // the dialog never connected.
  RestoreLocalReceiver();
  StopRecordings();
  if (TK418Panel* panel = owner->Window ? owner->Window->GetPanel() : nullptr) panel->SetDDCRefresh(savedDDCRefresh);
  // Cleared only if it still names this dialog, so a different one would not be lost.
  if (owner->ClientSetupDialog == this) owner->ClientSetupDialog = nullptr;
  if (owner->Window) owner->Window->PostUserMessage(TK418window::kTitleMessage, 0, 0);
  if (font) DeleteObject(font);
}

// ---- helpers ---------------------------------------------------------------------

TK418RMT_Client* TK418RMT_ClientDialog::Client() const {
  // Asked for at each use and not kept; the callers must handle null, which is also the answer
  // without a main window.
  return owner->Window ? owner->Window->GetNetClient() : nullptr;
}

bool TK418RMT_ClientDialog::IsUserProfile() const { return owner->ClientProfileIndex >= 3; }

TK418ClientProfile& TK418RMT_ClientDialog::Profile() const {
  // An out-of-range stored index yields the last profile instead of reading past the array.
  return owner->ClientProfiles[Clamp(owner->ClientProfileIndex, kClientProfileCount)];
}

// The test to make before sending settings: a link that is still connecting or being set up does
// not count.
bool TK418RMT_ClientDialog::LinkInitialised() const {
  TK418RMT_Client* client = Client();
  return client && client->IsConnected();
}

void TK418RMT_ClientDialog::Log(const TmyString& text) { owner->AddNetworkLog(false, text); }

void TK418RMT_ClientDialog::PostTitleRefresh() {
  if (owner->Window) owner->Window->PostUserMessage(TK418window::kTitleMessage, 0, 0);
}

void TK418RMT_ClientDialog::SetConnectState(int tag) {
  // Caption and Tag change together here, so that what the button shows agrees with what a press
  // does.
  connectButton->Tag = tag;
  connectButton->SetCaption(TableText(tag ? kTextDisconnect : kTextConnect));
}

void TK418RMT_ClientDialog::EnableAddressControls(bool on) {
  addressEdit->SetEnabled(on);
  if (knownServersButton) knownServersButton->SetEnabled(on);
  portEdit->SetEnabled(on);
  passwordEdit->SetEnabled(on);
}

// Called with false when the server has another master: the profile, resolutions and audio format
// are then locked. With true, the fixed profiles still keep their values locked, and the bit rate
// list also needs compression to be on.
void TK418RMT_ClientDialog::EnableProfileControls(bool master) {
  profileList->SetEnabled(master);
  const bool user = master && IsUserProfile();
  for (Tmy_ComboBox* list : rbwList) list->SetEnabled(user);
  sampleRateList->SetEnabled(user);
  compression->SetEnabled(user);
  bitRateList->SetEnabled(user && compression->IsDown());
}

void TK418RMT_ClientDialog::SetFixedSelection(Tmy_ComboBox* list, int index) {
  // The handler is taken off during the selection, because OnRBW would otherwise write into the
  // profile and change the receiver's resolution.
  auto saved = list->OnChange;
  list->OnChange.Reset();
  list->SetItemIndex(index);
  list->OnChange = saved;
}

// Goes around each call that runs its own message loop, and must be paired with LeavePump. While
// the count is above zero WM_CLOSE is only noted, so the dialog cannot be destroyed beneath a
// method that is still on the stack.
void TK418RMT_ClientDialog::EnterPump() {
  ++nesting;
  if (owner->Window) owner->Window->SetBusyCount(owner->Window->GetBusyCount() + 1);
}

bool TK418RMT_ClientDialog::LeavePump() {
  // The dialog's count first, then the main window's, each re-posting the
  // close it deferred.
  bool reposted = false;
  if (nesting > 0) --nesting;
  // Only the outermost level posts the close again. True tells the caller that a window is about
  // to close and that it should not go on changing controls.
  if (nesting == 0 && closePending && handle) {
    PostMessageA(handle, WM_CLOSE, 0, 0);
    reposted = true;
  }
  if (owner->Window && owner->Window->LowerBusyCount()) reposted = true;
  return reposted;
}

// ---- the resolution lists --------------------------------------------------------

void TK418RMT_ClientDialog::UpdateRBWLists() {
  const unsigned types = unsigned(owner->DDCSampleRates.GetCount());
  // A DDC type beyond the table gives rate 0 instead of an invalid read.
  const uint32_t s1 = owner->DDCType < types ? owner->DDCSampleRates.GetValue(owner->DDCType) : 0;
  const uint32_t s2 = owner->DDC2Type < types ? owner->DDCSampleRates.GetValue(owner->DDC2Type) : 0;
  // Remembered for OnDDCTypeChanged, which compares them with the current types to decide whether
  // a refill is due.
  listedDDCType = owner->DDCType;
  listedDDC2Type = owner->DDC2Type;
  for (int i = 1; i <= 2; ++i) {
    Tmy_ComboBox* list = rbwList[i];
    const uint32_t rate = i == 1 ? s1 : s2;
    // Clearing and refilling must not look like a choice by the user, so the handler is off until
    // the list is complete.
    auto saved = list->OnChange;
    list->OnChange.Reset();
    list->Clear();
    for (int r = 0; r < 8; ++r) list->AddItem(RMTStreamRBWText(rate, r));
    list->OnChange = saved;
  }
  // Without a selected profile there is nothing to select in the lists.
  if (profileList->GetItemIndex() < 0) return;
  TK418window* window = owner->Window;
  TK418Panel* panel = window ? window->GetPanel() : nullptr;
  if (IsUserProfile()) {
    // The receiver's own resolutions; each change is the user profile's.
    if (window) rbwList[0]->SetItemIndex(window->GetHFRBWIndex());
    if (panel)
      for (int i = 1; i < 4; ++i) rbwList[i]->SetItemIndex(panel->GetSpectrumRBW(i - 1));
    // The two refilled lists had no selection: the profile keeps them.
    for (int i = 1; i <= 2; ++i) Profile().RBW[i] = uint32_t(rbwList[i]->GetItemIndex());
  } else {
    const TK418ClientProfile& p = Profile();
    // A fixed profile shows its own resolutions; neither the profile nor the receiver is changed
    // by showing them.
    for (int i = 0; i < 4; ++i) SetFixedSelection(rbwList[i], int(p.RBW[i]));
  }
}

// ---- the controls' handler -----------------------------------------------------

void TK418RMT_ClientDialog::DoOnControlChange(TmyControl* sender) {
  // Controls can report changes while BuildControls is still running, before the profile list
  // exists or has a selection. Such calls end here, so no half-built state is written to the
  // settings.
  const int profile = profileList ? profileList->GetItemIndex() : -1;
  if (profile < 0 || profile >= kClientProfileCount || !sender) return;
  if (sender == audioBufferEdit) {
    owner->ExtraClientAudioBuffer = uint32_t(audioBufferEdit->GetValue());
  } else if (sender == autoReconnect) {
    // Stored before the call to DoOnStateChanged below: that method reads it, and with 0 it takes
    // the closing path instead of arming the timer again.
    owner->RMT_AutoReconnect = autoReconnect->IsDown() ? 1 : 0;
    // Switched off during the wait: the link stays closed.
    if (!autoReconnect->IsDown() && reconnectTimer) {
      CancelReconnect();
      if (TK418RMT_Client* client = Client()) DoOnStateChanged(client);
    }
  } else if (sender == passwordEdit) {
    // Only a flag: the text stays in the field until TakeTypedPassword fetches it for the next
    // attempt.
    passwordTyped = true;
  } else if (sender == helpButton) {
    ShowHelp();
  } else if (sender == connectButton) {
    if (connectButton->Tag == 0) ConnectClicked();
    else DisconnectClicked();
  } else if (sender == closeButton) {
    // Posted, so the window is closed after the button's own click handling has returned.
    PostMessageA(handle, WM_CLOSE, 0, 0);
  } else if (sender == infoButton) {
    ShowInfo();
  } else if (sender == profileList) {
    SelectProfile();
  } else if (sender == compression || sender == bitRateList) {
    OnCompression(sender);
  } else if (sender == sampleRateList) {
    OnSampleRate();
  } else if (sender->Tag >= 1 && sender->Tag <= 4 && sender == rbwList[sender->Tag - 1]) {
    OnRBW(sender->Tag - 1);
  } else if (sender->Tag >= 1000 && sender->Tag <= 1003 && sender == enable[sender->Tag - 1000]) {
    OnEnable(sender->Tag - 1000);
  } else if (sender->Tag >= 100 && sender->Tag <= 103 && sender == refreshList[sender->Tag - 100]) {
    OnRefresh(sender->Tag - 100);
  }
}

void TK418RMT_ClientDialog::SelectProfile() {
  // Set first, because the handlers triggered below write through Profile() and must reach the new
  // profile, not the previous one.
  owner->ClientProfileIndex = uint32_t(profileList->GetItemIndex());
  TK418ClientProfile& p = Profile();
  const bool user = IsUserProfile();
  // The lists' own handlers may write into the profile: its values are
  // read first.
  const TK418ClientProfile wanted = p;
  for (int i = 0; i < 4; ++i) {
    rbwList[i]->SetItemIndex(int(wanted.RBW[i]));
    rbwList[i]->SetEnabled(user && wanted.Enable[i]);
    refreshList[i]->SetItemIndex(Clamp(wanted.Speed[i], 5));
    refreshList[i]->SetEnabled(user && wanted.Enable[i]);
    enable[i]->SetEnabled(user);
    enable[i]->SetDown(wanted.Enable[i] != 0, 1);
  }
  // Comes before the bit rate: OnSampleRate refills that list for the new rate, and the stored
  // position only makes sense in the right run. Rate 1 with position 2 is 64 kbps, while rate 3
  // with position 2 is 128.
  sampleRateList->SetItemIndex(Clamp(wanted.AudioSampleRate, 4));
  if (int32_t(wanted.AudioCompression) != -1) {
    compression->SetDown(1, 0);
    bitRateList->SetItemIndex(int(wanted.AudioCompression));
    // Stores what the list really selected, in case the saved position did not fit the run.
    p.AudioCompression = uint32_t(bitRateList->GetItemIndex());
  } else {
    compression->SetDown(0, 0);
    // Written again because OnSampleRate may have stored a bit rate while the toggle still showed
    // the previous profile's state.
    p.AudioCompression = uint32_t(-1);
  }
  sampleRateList->SetEnabled(user);
  compression->SetEnabled(user);
  bitRateList->SetEnabled(user && compression->IsDown());
}

void TK418RMT_ClientDialog::OnCompression(TmyControl* sender) {
  TK418ClientProfile& p = Profile();
  // The profile is updated with or without a link; the server is told only once the link is
  // initialised.
  p.AudioCompression = compression->IsDown() ? uint32_t(bitRateList->GetItemIndex()) : uint32_t(-1);
  if (sender == compression) bitRateList->SetEnabled(compression->IsDown());
  if (TK418RMT_Client* client = Client(); client && LinkInitialised())
    client->SendAudioFormat(int(p.AudioSampleRate), int32_t(p.AudioCompression));
}

// Refills the list for one sample rate and keeps the bit rate if the run has it, else takes the
// nearest end. Going from 48 kHz at 192 kbps to 8 kHz gives 16 kbps; going from 8 kHz at 8 kbps to
// 48 kHz gives 32. The index must be 0 to 3, which OnSampleRate checks.
void TK418RMT_ClientDialog::FillBitRates(int sampleRate, uint32_t keepKbps) {
  const TK418RMT_BitRateRun& run = kRMTBitRateRuns[sampleRate];
  auto saved = bitRateList->OnChange;
  bitRateList->OnChange.Reset();
  bitRateList->Clear();
  int selected = -1;
  for (int i = 0; i < run.count; ++i) {
    const uint32_t kbps = kRMTBitRates[run.first + i];
    TmyString text;
    text.Format("%u kbps", kbps);
    bitRateList->AddItem(text);
    if (kbps == keepKbps) selected = i;
  }
  bitRateList->Tag = run.first;
  // As a run has no gaps, a table rate it lacks lies above its last entry or below its first. A
  // rate of 0, meaning no selection, takes the first.
  if (selected < 0) selected = keepKbps > kRMTBitRates[run.first + run.count - 1] ? run.count - 1 : 0;
  bitRateList->SetItemIndex(selected);
  bitRateList->OnChange = saved;
}

void TK418RMT_ClientDialog::OnSampleRate() {
  TK418ClientProfile& p = Profile();
  const int rate = sampleRateList->GetItemIndex();
  if (rate < 0 || rate > 3) return;
  p.AudioSampleRate = uint32_t(rate);
  // Worked out before FillBitRates replaces both the entries and Tag. With 48 kHz, Tag 2 and
  // selection 1 give entry 3, which is 64 kbps; at 16 kHz that same rate is found at position 2.
  const int entry = bitRateList->Tag + bitRateList->GetItemIndex();
  const uint32_t kbps = bitRateList->GetItemIndex() >= 0 && entry < kRMTBitRateCount ? kRMTBitRates[entry] : 0;
  FillBitRates(rate, kbps);
  // Read after the refill, since the same bit rate can have another position in the new run.
  p.AudioCompression = compression->IsDown() ? uint32_t(bitRateList->GetItemIndex()) : uint32_t(-1);
  if (TK418RMT_Client* client = Client(); client && LinkInitialised())
    client->SendAudioFormat(int(p.AudioSampleRate), int32_t(p.AudioCompression));
}

void TK418RMT_ClientDialog::OnRBW(int spectrum) {
  const int selection = rbwList[spectrum]->GetItemIndex();
  // A list that was just cleared has no selection, and -1 must not reach the profile.
  if (selection < 0) return;
  Profile().RBW[spectrum] = uint32_t(selection);
  TK418window* window = owner->Window;
  if (!window || !built) return;
  // The wide band resolution belongs to the main window. Rows 1 to 3 are the panel's spectra 0 to
  // 2, hence the minus one.
  if (spectrum == 0) window->SetHFRBWIndex(selection);
  else if (TK418Panel* panel = window->GetPanel()) panel->SetSpectrumRBW(spectrum - 1, selection);
}

void TK418RMT_ClientDialog::OnEnable(int spectrum) {
  const bool down = enable[spectrum]->IsDown();
  Profile().Enable[spectrum] = down ? 1 : 0;
  TK418RMT_Client* client = Client();
  if (client && LinkInitialised()) {
    TK418Panel* panel = owner->Window ? owner->Window->GetPanel() : nullptr;
    const bool audioPage = panel && panel->IsAudioSpectrumPage();
    // Rows 2 and 3 depend on the panel's page: with the audio spectrum page open only row 3 can be
    // wanted, otherwise only row 2. The profile still records the toggle itself.
    bool wanted = down;
    if (spectrum == 2) wanted = down && !audioPage;
    if (spectrum == 3) wanted = down && audioPage;
    client->SendSpectrumEnable(spectrum, wanted);
  }
  refreshList[spectrum]->SetEnabled(IsUserProfile() && down);
}

void TK418RMT_ClientDialog::OnRefresh(int spectrum) {
  const int selection = refreshList[spectrum]->GetItemIndex();
  if (selection < 0 || selection > 4) return;
  Profile().Speed[spectrum] = uint32_t(selection);
  // The server is sent the divisor of 20 less one: 1, 2, 5, 10 and 20 per second become 19, 9, 3,
  // 1 and 0.
  if (TK418RMT_Client* client = Client(); client && LinkInitialised())
    client->SendSpectrumRate(spectrum, int(20 / kRefreshRates[selection]) - 1);
}

// ---- Connect and Disconnect ----------------------------------------------------------

void TK418RMT_ClientDialog::ConnectClicked() {
  TK418RMT_Client* client = Client();
  if (!client) return;
  CancelReconnect();
  // Set before the attempt starts, because DoOnStateChanged takes Tag 1 as the condition for
  // reconnecting after a failure.
  SetConnectState(1);
  const TmyString address = addressEdit->GetText();
  const uint16_t port = uint16_t(portEdit->GetValue());
  // Reconnect uses these stored values, not the fields, so a retry goes to the server of the last
  // press of Connect.
  owner->RemoteAddress = address;
  owner->ClientPort = port;
  owner->RMT_AutoReconnect = autoReconnect->IsDown() ? 1 : 0;
  // Before StartConnection, so that the key is in place when the server's challenge has to be
  // answered.
  TakeTypedPassword(client);
  TmyString line;
  line.Format("%s %s:%u", TableText(kTextConnectingTo), address.GetText(), unsigned(port));
  Log(line);
  // Bound before the start, so that the first state change already reaches the dialog.
  client->OnStateChanged.Bind(&TK418RMT_ClientDialog::DoOnStateChanged, this);
  client->OnNameChanged.Bind(&TK418RMT_ClientDialog::DoOnRemoteName, this);
  // True means only that the attempt is under way; its outcome arrives through DoOnStateChanged.
  if (StartConnection(client, address, port)) {
    Log(TableText(kTextConnectionPending));
  } else {
    // A start that fails at once is treated like a dropped link: with automatic reconnection on,
    // the handler arms the timer, otherwise it returns the button to Connect.
    Log(TableText(kTextConnectionFailed));
    client->Disconnect(0);
    // An idle link reports no change of its own.
    if (!client->IsReady()) DoOnStateChanged(client);
  }
  PostTitleRefresh();
}

void TK418RMT_ClientDialog::TakeTypedPassword(TK418RMT_Client* client) {
  // An untouched field keeps the password already in use; a field that was edited and left empty
  // counts as typed.
  if (!passwordTyped) return;
  // Sealed into the settings at once; the field keeps nothing.
  TmyString password = passwordEdit->GetText();
  client->SetPassword(password);
  TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  // Without a settings key the password still serves this client, but it is not stored.
  if (owner->SettingsKey.GetLength() && key.OpenKey(owner->SettingsKey, 1, KEY_ALL_ACCESS))
    RMTStoreClientPassword(key, password);
  // Last use of the local copy: both the client and the settings must have read it before its
  // characters are overwritten.
  RMTWipe(const_cast<char*>(password.GetText()), password.GetLength());
  passwordEdit->SetText("");
  // Reset after the field is emptied, because that change can run the handler, which sets the flag
  // again.
  passwordTyped = false;
}

void TK418RMT_ClientDialog::DisconnectClicked() {
  TK418RMT_Client* client = Client();
  // Taken before CancelReconnect clears the timer; it is needed below to recognise a press between
  // two attempts.
  const bool waiting = reconnectTimer != 0;
  CancelReconnect();
  if (client) {
    Log(TmyString(TableText(kTextManuallyDisconnecting)) + " " + client->GetRemoteName());
    const uint32_t saved = owner->RMT_AutoReconnect;
    // Disconnect can run DoOnStateChanged before it returns, while Tag is still 1. With the
    // setting left on, that would arm a reconnection for a link the user has just ended. The saved
    // value goes back afterwards, so the user's choice is kept.
    owner->RMT_AutoReconnect = 0;
    const bool had = client->IsReady();
    client->Disconnect(0);
    owner->RMT_AutoReconnect = saved;
    // Between two attempts the link was idle already: the local receiver
    // comes back here, as a closing link would bring it.
    if (!had && waiting) AfterClose();
  }
  if (owner->Device) {
    owner->Device->GetDeviceInfo(&owner->DeviceInfo, kDeviceInfoSize);
    if (owner->DeviceInfo.ChannelCount > kMaxChannels) owner->DeviceInfo.ChannelCount = kMaxChannels;
  }
  SetConnectState(0);
  PostTitleRefresh();
  EnableAddressControls(true);
}

// ---- the link's state ------------------------------------------------------------------

void TK418RMT_ClientDialog::DoOnRemoteName(TK418RMT_Connection* link) {
  // An empty name is no news for the log or the title.
  if (!link || link->GetRemoteName().GetLength() == 0) return;
  Log(TmyString(TableText(kTextRemoteHostName)) + " " + link->GetRemoteName());
  PostTitleRefresh();
}

// Sorts each change into three cases: connected, where the local receiver stops; ready but not
// connected, a failed attempt that is closed; and closed, which leads to a retry or to the full
// return to local operation.
void TK418RMT_ClientDialog::DoOnStateChanged(TK418RMT_Connection* link) {
  if (!link) return;
  if (owner->Window) owner->Window->ResetScannerState();
  PostTitleRefresh();
  TraceDebug(this, 0, "RMT connection with server changed: ready=%d, connected=%d", link->IsReady() ? 1 : 0,
             link->IsConnected() ? 1 : 0);
  if (link->IsConnected()) {
    TraceDebug(this, 0, "RMT connected to server");
    // A hosted program's recordings are the host's business: the server's
    // recorder stops rather than record on under a second controller.
    if (!gHostLink.IsNotHosted()) link->SendRecorderStop(1);
    TmyString line;
    line.Format("%s %s:%u", TableText(kTextConnectedTo), link->GetRemoteName().GetText(),
                unsigned(link->GetRemotePort()));
    Log(line);
    if (owner->Device) {
      // The local device's streams stop while the server supplies the data; RestoreLocalReceiver
      // starts them again.
      owner->Device->StopIF();
      owner->Device->StopDDC1();
    }
    TK418RecorderSettings& ddc = owner->DDCRecording;
    ddc.FileName = ddc.FileName.ExtractFileName();
    if (ddc.RecAction == 0) ddc.RecAction = 1;
    TK418Panel* panel = owner->Window ? owner->Window->GetPanel() : nullptr;
    if (panel)
      for (unsigned p = 0; p < owner->RXCount; ++p)
        if (TK418virtDemod* demod = panel->GetDemod(int(p))) demod->GetSettings()->RemoteListener = 0;
    // The local lines stay on the scopes until the server's first ones come.
    if (panel)
      for (int scope = 0; scope < 3; ++scope) panel->RepaintScope(scope);
    // The address, port and password stay locked until the link is given up.
    EnableAddressControls(false);
    EnableProfileControls(owner->ClientIsMaster != 0);
    // The plug-ins see the server's receiver now.
    if (owner->Window) owner->Window->FillRadioDescription();
    return;
  }
  if (link->IsReady()) {
    Log(TableText(kTextConnectionFailed));
    // The nested call finds the link no longer ready and does the closing work, so this one must
    // return without repeating it.
    link->Disconnect(0);  // runs this handler again without the socket
    return;
  }
  // A refused password is no dropped link: the same key would be refused
  // again (and lengthen the server's back-off), so the client stops here
  // and the user's next Connect brings the password the field holds.
  TK418RMT_Client* client = Client();
  // Tag 1 limits this to a connection the user still wants; after a Disconnect press the refusal
  // no longer matters.
  const bool refused = client && link == client && client->WasPasswordRefused() && connectButton->Tag == 1;
  if (refused) CancelReconnect();
  if (!refused && owner->RMT_AutoReconnect && connectButton->Tag == 1) {
    // Returning here leaves the button on Disconnect and the local receiver stopped during the
    // wait. If the user ends the wait, DisconnectClicked or the automatic reconnection toggle
    // brings the receiver back.
    ArmReconnect();
    return;
  }
  SetConnectState(0);
  EnableAddressControls(true);
  EnableProfileControls(true);
  AfterClose();
  // Posted, because the message box runs its own message loop and should open only after the link
  // has returned from this callback.
  if (refused && handle) PostMessageA(handle, kPasswordRefusedMessage, 0, 0);
}

void TK418RMT_ClientDialog::AfterClose() {
  Log(TableText(kTextConnectionClosed));
  RestoreLocalReceiver();
  StopRecordings();
  if (owner->Window) owner->Window->FillRadioDescription();
}

void TK418RMT_ClientDialog::RestoreLocalReceiver() {
  IHalvexDevice* device = owner->Device;
  if (!device) return;
  // Read from the local device again before the client mode test, so the description is renewed
  // even when the streams are not started.
  device->GetDeviceInfo(&owner->DeviceInfo, kDeviceInfoSize);
  if (owner->DeviceInfo.ChannelCount > kMaxChannels) owner->DeviceInfo.ChannelCount = kMaxChannels;
  // In pure client mode the local streams stay off.
  if (owner->NetClientMode) return;
  device->StartIF(50);
  const unsigned types = unsigned(owner->DDCSampleRates.GetCount());
  // DDC1 has to run before the channels below restart their own streams. The second step passes a
  // fiftieth of the sample rate: 2000000 would give 40000.
  if (owner->DDCType < types) device->StartDDC1(owner->DDCSampleRates.GetValue(owner->DDCType) / 50);
  TK418Panel* panel = owner->Window ? owner->Window->GetPanel() : nullptr;
  if (panel)
    for (unsigned p = 0; p < owner->RXCount; ++p)
      if (TK418virtDemod* demod = panel->GetDemod(int(p))) {
        // The hello stopped DDC1, and the device stopped every channel's
        // DDC2 and audio with it: each channel that wants its stream starts
        // it again now, not at the user's next change of mode or frequency.
        demod->GetSettings()->Streaming = 0;
        // With its Streaming mark cleared above, the channel no longer counts as running, so this
        // call can start it.
        demod->UpdateStreaming(int64_t(owner->DDCFrequency), true);
      }
}

// Stops the panel's recorder and those of the channels. Must run on the GUI thread, as the
// recorder's stop call says.
void TK418RMT_ClientDialog::StopRecordings() {
  TK418Panel* panel = owner->Window ? owner->Window->GetPanel() : nullptr;
  if (!panel) return;
  if (TK418Recorder* recorder = panel->GetRecorder(); recorder && recorder->IsRecording())
    recorder->StopRecordingOnUIThread();
  for (unsigned p = 0; p < owner->RXCount; ++p)
    if (TK418virtDemod* demod = panel->GetDemod(int(p)))
      if (TK418Recorder* recorder = demod->GetRecorder(); recorder && recorder->IsRecording())
        recorder->StopRecordingOnUIThread();
}

// ---- reconnection ---------------------------------------------------------------------

void TK418RMT_ClientDialog::ArmReconnect() {
  // A second call while the timer runs changes nothing, so several failure reports in a row lead
  // to one attempt.
  if (reconnectTimer || !handle) return;
  reconnectTimer = StartTimer(int(kReconnectMs));
}

void TK418RMT_ClientDialog::CancelReconnect() {
  if (reconnectTimer) StopTimer(reconnectTimer);
  // Zero means that no timer runs, which makes repeated calls harmless; DisconnectClicked and
  // DoOnControlChange also use it to tell whether a retry is pending.
  reconnectTimer = 0;
}

void TK418RMT_ClientDialog::DoOnTimer(int timerId) {
  if (reconnectTimer && timerId == reconnectTimer) {
    // One attempt a tick: the timer is armed again only by the next drop.
    CancelReconnect();
    Reconnect();
    return;
  }
  // Other timers belong to the base class.
  TmyComponent::DoOnTimer(timerId);
}

bool TK418RMT_ClientDialog::StartConnection(TK418RMT_Client* client, const TmyString& host, uint16_t port) {
  return gConnector ? gConnector(client, host, port, owner) : client->Connect(host, port, owner);
}

void TK418RMT_ClientDialog::Reconnect() {
  TK418RMT_Client* client = Client();
  // Closing windows, a Disconnect click or auto-reconnect switched off
  // since the link dropped: nothing more.
  if (!client || connectButton->Tag == 0 || !owner->RMT_AutoReconnect || closePending ||
      (owner->Window && owner->Window->IsClosing()))
    return;
  // The link already has a connection or an attempt in progress; starting another would disturb
  // it.
  if (client->IsReady()) return;
  Log(TableText(kTextReconnecting));
  SetConnectState(1);
  // A password typed during the wait is the one this attempt answers with.
  TakeTypedPassword(client);
  client->OnStateChanged.Bind(&TK418RMT_ClientDialog::DoOnStateChanged, this);
  client->OnNameChanged.Bind(&TK418RMT_ClientDialog::DoOnRemoteName, this);
  if (StartConnection(client, owner->RemoteAddress, uint16_t(owner->ClientPort))) {
    Log(TableText(kTextConnectionPending));
    return;
  }
  Log(TableText(kTextConnectionFailed));
  client->Disconnect(0);
  // Disconnect may already have armed the timer through the handler, in which case this does
  // nothing.
  ArmReconnect();
  // After a retry that could not even start, the local receiver returns while the next attempt is
  // pending.
  AfterClose();
}

// ---- known servers, Info, Help ------------------------------------------------------------

TmyStringList* TK418RMT_ClientDialog::KnownServerRows(TmyStringList* rows) const {
  const int count = owner->ProfileHosts.GetCount();
  // Newest first, and only where the servers are: nothing else is stored.
  for (int r = 0; r < count; ++r) {
    // The hosts are stored oldest first, so the rows run backwards: with three servers row 0 is
    // entry 2. ChooseKnownServer undoes the same mapping and must change together with this.
    const int n = count - 1 - r;
    TmyString row;
    row.Format("%s:%u", owner->ProfileHosts.GetString(unsigned(n))->GetText(),
               unsigned(owner->ProfilePorts.GetValue(unsigned(n))));
    rows->Add(row, -1);
  }
  return rows;
}

void TK418RMT_ClientDialog::ShowKnownServers(TmyControl*) {
  TmyStringList rows(16, 0);
  if (KnownServerRows(&rows)->GetCount() == 0) return;
  POINT at;
  addressEdit->GetScreenPosition(&at, false);
  auto* popup = new TmyFloatingSelection(addressEdit, at.x, at.y + addressEdit->GetBoundsHeight(),
                                         addressEdit->GetBoundsWidth(), 100, rows.GetCount());
  EnterPump();
  const int chosen = popup->Execute(handle, &rows, -1, 2);
  // The selection ran its own message loop. If a close was held back meanwhile, the choice is
  // dropped rather than written into fields that are about to go.
  const bool closing = LeavePump();
  if (!closing) ChooseKnownServer(chosen);
}

void TK418RMT_ClientDialog::ChooseKnownServer(int row) {
  const int count = owner->ProfileHosts.GetCount();
  // A negative row means that nothing was chosen.
  if (row < 0 || row >= count) return;
  const int n = count - 1 - row;
  addressEdit->SetText(*owner->ProfileHosts.GetString(unsigned(n)));
  portEdit->SetValue(owner->ProfilePorts.GetValue(unsigned(n)));
}

TmyString TK418RMT_ClientDialog::LocalAddressesText() const {
  const TmyString& list = localAddresses->GetText();
  if (list.GetLength() == 0) return "";
  return TmyString(TableText(kTextLocalIP)) + ": " + list;
}

void TK418RMT_ClientDialog::ShowInfo() {
  if (!localAddresses->IsKnown()) {
    // The resolver may take seconds: the box comes with its answer.
    infoWaiting = true;
    // The box is not opened now: kLocalAddressesMessage calls ShowInfo again when the answer is
    // in, and infoWaiting makes it do so.
    localAddresses->Start();
    return;
  }
  infoWaiting = false;
  // Copied before the next look-up starts, so the box shows one complete answer.
  const TmyString text = LocalAddressesText();
  // The next press shows the addresses as they are then.
  localAddresses->Start();
  auto* box = new TmyMsgBox(handle, 1, TableText(kTextInfo));
  box->SetSkinned(true);
  UseScheme(box, "Panel");
  UseScheme(box->GetPanel(), "Panel");
  UseScheme(box->GetButton(0), "Buttons");
  box->SetFont(font);
  box->SetButtonText(0, " OK ", kUnit);
  box->SetDefaultButton(0);
  box->SetCancelButton(0);
  // Created as a child of the box's panel, and before AutoSize, which fits the panel around it.
  auto* label = new Tmy_Label(text, box->GetPanel(), kUnit, kUnit, 0, 0);
  (void)label;
  box->GetPanel()->AutoSize(kUnit, kUnit);
  EnterPump();
  RunMenuDialog(box);
  LeavePump();
  // Deleted only after the dialog loop and LeavePump have finished with it.
  delete box;
}

void TK418RMT_ClientDialog::TellPasswordRefused() {
  EnterPump();
  ShowMessageBox(handle, TableText(kTextAuthenticationFailed), "", MB_ICONEXCLAMATION);
  LeavePump();
}

void TK418RMT_ClientDialog::ShowHelp() {
  // The count covers the message box below, during which a close must wait.
  EnterPump();
  const TmyString file = GetProgramFolder() + "\\Halvex_RMT.chm::/clientIntro.htm";
  // Without the library or its entry nothing happens; without the file the
  // user is told.
  if (!OpenHelpFile(owner, handle, file.GetText()) && owner->HelpModule && FindHtmlHelp(owner->HelpModule))
    ShowMessageBox(handle, TableText(115), "", MB_ICONEXCLAMATION | MB_TOPMOST);
  LeavePump();
}

// ---- painting and messages ---------------------------------------------------------------

void TK418RMT_ClientDialog::PaintGrid(TmyControl* sender, HDC dc) {
  (void)sender;
  // The disabled-text colour of the style the grid's labels share.
  HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(gridHeader ? gridHeader->GetDisabledTextColor() : 0x808080));
  // The previous pen is put back before the deletion at the end, because GDI does not delete an
  // object that is still selected.
  HGDIOBJ old = SelectObject(dc, pen);
  const int w = grid->GetBoundsWidth(), h = grid->GetBoundsHeight();
  MoveToEx(dc, 0, 0, nullptr);
  // The frame is drawn at w - 1 and h - 1, the last pixels inside the control. LineTo leaves out
  // its end point, which the next side then draws.
  LineTo(dc, w - 1, 0);
  LineTo(dc, w - 1, h - 1);
  LineTo(dc, 0, h - 1);
  LineTo(dc, 0, 0);
  // The line below the header row; the streams' rows have none between them.
  MoveToEx(dc, 0, kUnit, nullptr);
  LineTo(dc, w - 1, kUnit);
  for (int c = 1; c < 4; ++c) {
    MoveToEx(dc, kColumns[c], 0, nullptr);
    LineTo(dc, kColumns[c], h - 1);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

LRESULT TK418RMT_ClientDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Set even when the close has to wait: LeavePump reads it to post the message again, and
      // Reconnect to refrain from a new attempt.
      closePending = true;
      // Swallowed while a nested loop runs, so the base class does not act on the close yet.
      if (nesting != 0) return 0;
      CancelReconnect();
      break;
    case WM_WINDOWPOSCHANGING:
      // While the host keeps the windows hidden, a request to show this one is removed and the
      // window is handed to the host link instead. Stacking order and activation are kept
      // unchanged too.
      if (!gHostLink.windowsVisible) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (pos && (pos->flags & SWP_SHOWWINDOW)) {
          pos->flags &= ~SWP_SHOWWINDOW;
          gHostLink.AddWindow(handle);
        }
        if (pos) pos->flags |= SWP_NOZORDER | SWP_NOACTIVATE;
      }
      break;
    case kAutoConnectMessage:
      // Takes the same path as a press by the user, through DoOnControlChange.
      connectButton->PerformClick();
      return 0;
    case kPasswordRefusedMessage:
      TellPasswordRefused();
      return 0;
    case kLocalAddressesMessage:
      // Take comes before infoWaiting in the test, so the answer is collected even when nobody is
      // waiting for the box.
      if (localAddresses && localAddresses->Take() && infoWaiting) ShowInfo();
      return 0;
    default:
      break;
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}
