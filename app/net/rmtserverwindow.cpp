// The network server window (see rmtserverwindow.h).
#include "rmtserverwindow.h"

#include <winsock2.h>

#include <cstring>

#include "appfolders.h"
#include "k418hostlink.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mainmenu.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydatetime.h"
#include "mydrawing.h"
#include "myedit.h"
#include "myfile.h"
#include "myformat.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mymsgbox.h"
#include "mypanel.h"
#include "myregistry.h"
#include "mystringgrid.h"
#include "mystyles.h"
#include "mysysinfo.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "rmtauth.h"
#include "rmtlocaladdresses.h"
#include "rmtloggrid.h"
#include "rmtserver.h"
#include "texttable.h"

namespace {

// Set through SetServerWindowHook and read twice, when ShowServerWindow decides whether to start
// the timer and again when the timer fires, so either may find it null.
TK418ServerWindowHook gWindowHook = nullptr;
TK418RMTwindow* gHookedWindow = nullptr;

// Runs from the message loop of ShowModal, when the window is already up. A thread timer repeats
// until it is killed, so it is killed first: a hook that runs a message loop of its own would
// otherwise be entered again.
void CALLBACK RunWindowHook(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (gWindowHook && gHookedWindow) gWindowHook(gHookedWindow);
}

enum : unsigned {
  kTextClient = 95,
  kTextHelpMissing = 115,
  kTextClose = 153,
  kTextCaption = 165,
  kTextPort = 166,
  kTextActivate = 167,
  kTextAutoDisconnect = 168,
  kTextNever = 169,
  kTextMin = 170,
  kTextHour = 171,
  kTextHidePanel = 172,
  kTextMute = 173,
  kTextAudioFormat = 174,
  kTextCompression = 175,
  kTextMaxConnections = 176,
  kTextInfo = 177,
  kTextEventLog = 178,
  kTextClients = 179,
  kTextDisconnect = 181,
  kTextMaxClientsExceeded = 261,
  kTextFirstFigure = 182,  // caption texts 182, 184, 185 ... 191
  kTextNotConnected = 183,
  kTextSaveLog = 192,
  kTextOneClient = 193,
  kTextClientsConnected = 194,
  kTextNoClient = 195,
  kTextLocalIP = 197,
  kTextShowPanel = 200,
  kTextHelp = 73,
  kTextPassword = 599,
  kTextSetPassword = 600,
  kTextLoopbackOnly = 601,
  kTextPasswordSet = 602,
};

constexpr int kRow = 20;
constexpr int kColumn2 = 130;  // the edits' and lists' left edge
constexpr int kColumn3 = 240;  // the first button column
constexpr int kColumn4 = 340;  // the second button column
constexpr int kButtonWidth = 80;
constexpr int kTabsWidth = kColumn4 + kButtonWidth - TK418RMTwindow::kMargin;
constexpr int kTabsHeight = 230;
constexpr int kFigureRow = 18;
constexpr int kFigureValueWidth = 150;
constexpr unsigned kFigureCaptions[TK418RMTwindow::kFigureCount] = {182, 184, 185, 186, 187, 188, 189, 190, 191};
// Runs parallel to kFigureCaptions, one start text per row. The first is null because its text
// comes from the text table in ResetFigures, whose loop therefore begins at 1.
const char* const kFigureInitial[TK418RMTwindow::kFigureCount] = {nullptr,  "0 B/s", "0 B/s", "0 B",     "0 B",
                                                                  "0 B/s", "0 B/s", "0 ms",  "00:00:00"};
constexpr int kAnchorAll = 0x01 | 0x02 | 0x10 | 0x20;
// Each toggle adds its own number (1 to 3), so that no two of them share a group.
constexpr int kToggleGroupBase = 0x5200;
constexpr UINT_PTR kHookDelay = USER_TIMER_MINIMUM;

// An entry that the current scheme lacks leaves the control with the style it has.
void UseScheme(TmyControl* control, const char* entry) {
  if (TmyStyleRef* style = gCurrentStyles.Find(entry)) control->SetStyle(style);
}

void MakeToggle(Tmy_Btn* button, int group) {
  button->SetGroup(group);
  button->SetAllowAllUp(1);
}

// The cast is unchecked: whatever is stored in data->Server must be a TK418RMT_Server. Null stays
// null, which is why the methods below test Server before use.
TK418RMT_Server* ServerOf(TK418windowData* data) { return static_cast<TK418RMT_Server*>(data->Server); }

// Rounds to a whole number first, then to three significant digits, so the display does not
// flicker in its last places: 1236.7 becomes 1237 and then 1240. A negative rate is shown as 0,
// since the unsigned conversion would turn it into a huge amount.
TmyString Rate(double perSecond) {
  const int64_t rounded = RoundToSignificantDigits(int64_t(perSecond + 0.5), 3);
  return ByteSizeToStr(uint64_t(rounded > 0 ? rounded : 0), false, false) + "/s";
}

TmyString Amount(uint64_t bytes) {
  return ByteSizeToStr(uint64_t(RoundToSignificantDigits(int64_t(bytes), 3)), false, false);
}

}  // namespace

void SetServerWindowHook(TK418ServerWindowHook hook) { gWindowHook = hook; }

// Builds the controls from the stored settings, then binds the events, and only then passes the
// format to the server and starts listening if asked. Data and Server are set in the initialiser
// list because BuildControls already reads Data. OnClientsChanged is left out here; OnActivate
// binds it.
TK418RMTwindow::TK418RMTwindow(TK418windowData* data, bool activate)
    : TmyComponent(TableText(kTextCaption), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN,
                   WS_EX_APPWINDOW, -1, -1, 300, 200, data->Window ? data->Window->GetHandle() : nullptr),
      Data(data),
      Server(ServerOf(data)) {
  RegisterTypeId(this, 0, "RMTwindow");
  if (Data->Window) {
    HWND main = Data->Window->GetHandle();
    if (LRESULT icon = SendMessageA(main, WM_GETICON, ICON_BIG, 0)) SendMessageA(handle, WM_SETICON, ICON_BIG, icon);
    SetFont(reinterpret_cast<HFONT>(SendMessageA(main, WM_GETFONT, 0, 0)));
  }
  // Without a main window, or when that window reports no font, the window makes its own. Only
  // this one is kept in Font, so the destructor does not delete a font borrowed from the main
  // window.
  if (!GetOwnFont()) {
    Font = MakeFont(-11, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
    SetFont(Font);
  }
  SetSkinned(true);
  UseScheme(this, "Panel");
  BuildControls();
  // Looked up now, so that Info usually finds the answer in.
  LocalAddresses = std::make_unique<TK418RMT_LocalAddresses>(handle, kLocalAddressesMessage);
  LocalAddresses->Start();

  if (Server) {
    Server->OnClientNameChanged.Bind(&TK418RMTwindow::DoOnClientNameChanged, this);
    Server->OnAudioFormatRequest.Bind(&TK418RMTwindow::DoOnAudioFormatRequest, this);
  }
  Data->ServerLog.OnChange.Bind(&TK418RMTwindow::DoOnLogChanged, this);
  ClientList->SetEnabled(false);
  DisconnectButton->SetEnabled(false);
  FiguresPanel->SetEnabled(false);
  Tabs->GetTabButton(1)->SetEnabled(false);
  ResetFigures();
  ShowLogLines(LogGrid, &Data->ServerLog);

  // The stored format once, as a change of the sample-rate list: the
  // bit-rate list is built for it at the position the settings keep.
  const int rate = Data->RMT_AudioSRindex < unsigned(kSampleRateCount) ? int(Data->RMT_AudioSRindex) : 0;
  // Filling makes DoOnControlChange return at once; otherwise selecting the rate would rebuild the
  // bit-rate list and apply a format before the stored position is back.
  Filling = true;
  SampleRateList->SetItemIndex(rate);
  Filling = false;
  FillBitrates(rate, 0);
  Filling = true;
  // In the settings RMT_Audio_kbps holds a position in the bit-rate list, not a rate, so it has a
  // meaning only together with the sample rate stored beside it. A position past the end leaves
  // the first entry that FillBitrates chose.
  if (Data->RMT_Audio_kbps < BitrateList->GetCount()) BitrateList->SetItemIndex(int(Data->RMT_Audio_kbps));
  Filling = false;
  BitrateList->SetEnabled(CompressionBox->IsDown());
  ApplyAudioFormat();

  if (activate) Activate();
  Data->ServerWindowOpen = 1;
  // The height as built becomes the minimum that AdjustBounds enforces. Until this line it falls
  // back on the tab control's current height.
  TabsHeight = Tabs->GetBoundsHeight();
  // Goes through the button, so that the caption and gHostLink follow as they do for a click.
  if (Data->HidePanel) HidePanelButton->PerformClick();
  // Must be read before SetDDCRefresh changes it; the destructor puts this value back.
  SavedDDCRefresh = Data->DDC1Refresh;
  if (Data->Window) Data->Window->SetDDCRefresh(20);
}

TK418RMTwindow::~TK418RMTwindow() {
  TK418window* main = Data->Window;
  // Read before the click below makes the main window visible again: the stored HidePanel has to
  // tell how the user left it.
  const bool hidden = main && !main->IsVisible();
  Data->HidePanel = hidden ? 1 : 0;
  if (hidden) HidePanelButton->PerformClick();
  KillTimer(kTimer);
  // The events live in the server and in Data, not in this window, so the bindings are taken off
  // before the object they point to is gone.
  if (Server) {
    Server->OnClientNameChanged.Reset();
    Server->OnAudioFormatRequest.Reset();
    Server->OnClientsChanged.Reset();
  }
  Data->ServerLog.OnChange.Reset();
  Data->ServerWindowOpen = 0;
  if (main) main->SetDDCRefresh(SavedDDCRefresh);
  else Data->DDC1Refresh = SavedDDCRefresh;
  if (Font) DeleteObject(Font);
  // The controls go with the base; their last notifications find nothing.
  Filling = true;
}

// Made with no size, then moved down by half the height the row leaves over: a label 14 high in a
// row of 20 sits 3 lower, level with the edit beside it.
Tmy_Label* TK418RMTwindow::AddLabel(unsigned text, TmyControl* parent, int x, int y) {
  auto* label = new Tmy_Label(TableText(text), parent, x, y, 0, 0);
  label->Move(x, y + (kRow - label->GetBoundsHeight()) / 2);
  return label;
}

// Text 0 gives a button without a caption, as the compression box needs. The click is bound to
// DoOnControlChange, so a new button also needs a branch there.
Tmy_Btn2* TK418RMTwindow::AddButton(unsigned text, int x, int y, int width) {
  auto* button = new Tmy_Btn2(text ? TableText(text) : "", this, x, y, width, kRow);
  UseScheme(button, "Buttons");
  button->OnClick.Bind(&TK418RMTwindow::DoOnControlChange, this);
  return button;
}

// The width includes the drop button: a list asked for at 90 gets a box of 70, and kRow stays free
// beside it.
Tmy_ComboBox* TK418RMTwindow::AddList(int x, int y, int width) {
  auto* list = new Tmy_ComboBox(this, x, y, width - kRow, kRow);
  UseScheme(list, "Edits");
  UseScheme(list->GetButton(), "Combo buttons");
  list->OnChange.Bind(&TK418RMTwindow::DoOnControlChange, this);
  return list;
}

// Lays the rows out from top to bottom, with y as the running top edge. Rows are built in turn, so
// an event raised on the way could meet controls that do not exist yet; start values are therefore
// set under Filling or before a handler is bound.
void TK418RMTwindow::BuildControls() {
  int y = kMargin;
  // A stored port of 0 stands for none and is shown as 2000.
  PortLabel = AddLabel(kTextPort, this, kMargin, y);
  // Every port a system takes, 80 as well as 2000 (the settings allow 1 to
  // 65535, and a stored port is used as it stands).
  PortEdit = new Tmy_IntEdit(this, kColumn2, y, 60, kRow, 0, Data->ServerPort ? Data->ServerPort : 2000, 1, 65535, 1, 1);
  UseScheme(PortEdit, "Edits");
  ActivateButton = AddButton(kTextActivate, kColumn3, y, kButtonWidth);
  MakeToggle(ActivateButton, kToggleGroupBase + 1);
  CloseButton = AddButton(kTextClose, kColumn4, y, kButtonWidth);

  y += kRow + 10;
  AutoDisconnectLabel = AddLabel(kTextAutoDisconnect, this, kMargin, y);
  AutoDisconnectList = AddList(kColumn2, y, 90);
  // The order of the entries has to match kAutoDisconnectMinutes, because ApplyAudioFormat looks
  // the minutes up by list position and the settings store the position too.
  AutoDisconnectList->AddItem(TableText(kTextNever));
  for (const char* entry : {"5 ", "10 ", "30 "}) AutoDisconnectList->AddItem(TmyString(entry) + TableText(kTextMin));
  AutoDisconnectList->AddItem(TmyString("1 ") + TableText(kTextHour));
  // A change of this list would make DoOnControlChange read SampleRateList, which is built only in
  // the next row.
  Filling = true;
  AutoDisconnectList->SetItemIndex(Data->RMT_AutoDisconnect < unsigned(kAutoDisconnectCount) ? int(Data->RMT_AutoDisconnect) : 0);
  Filling = false;
  HidePanelButton = AddButton(kTextHidePanel, kColumn3, y, kButtonWidth);
  MuteButton = AddButton(kTextMute, kColumn4, y, kButtonWidth);
  MakeToggle(MuteButton, kToggleGroupBase + 2);
  MuteButton->SetDown(Data->MuteServer ? 1 : 0, 0);

  y += kRow + 10;
  AudioLabel = AddLabel(kTextAudioFormat, this, kMargin, y);
  SampleRateList = AddList(kColumn2, y, 90);
  for (unsigned rate : kSampleRates) SampleRateList->AddItem(IntToStr(rate / 1000, 0, 0) + " kHz");
  CompressionBox = AddButton(0, kColumn3, y, kRow);
  MakeToggle(CompressionBox, kToggleGroupBase + 3);
  CompressionBox->SetDown(Data->RMT_AudioCompression ? 1 : 0, 0);
  CompressionLabel = AddLabel(kTextCompression, this, kColumn3 + kRow + 5, y);
  BitrateList = AddList(kColumn4, y, kButtonWidth);

  y += kRow + 10;
  MaxLabel = AddLabel(kTextMaxConnections, this, kMargin, y);
  MaxEdit = new Tmy_IntEdit(this, kColumn2, y, 60, kRow, 0,
                            Data->MaxClientsCount >= 1 && Data->MaxClientsCount <= 100 ? Data->MaxClientsCount : 100, 1,
                            100, 1, 1);
  UseScheme(MaxEdit, "Edits");
  // Bound after the edit has its start value, so that building the window cannot drop clients
  // through DropClientsBeyond.
  MaxEdit->OnValueChange.Bind(&TK418RMTwindow::DoOnControlChange, this);
  HelpButton = AddButton(kTextHelp, kColumn3, y, kButtonWidth);
  InfoButton = AddButton(kTextInfo, kColumn4, y, kButtonWidth);

  // The server password: typed in a masked edit that never shows what is
  // stored; "Set" seals it into the settings (an empty edit clears it).
  y += kRow + 10;
  PasswordLabel = AddLabel(kTextPassword, this, kMargin, y);
  PasswordEdit = new Tmy_Edit(this, kColumn2, y, 90, kRow, 0x41);
  UseScheme(PasswordEdit, "Edits");
  PasswordEdit->SetPasswordChar('*');
  PasswordEdit->SetMaxLength(256);
  PasswordButton = AddButton(kTextSetPassword, kColumn3, y, kButtonWidth);
  y += kRow + 2;
  PasswordState = new Tmy_Label("", this, kColumn2, y, kColumn4 + kButtonWidth - kColumn2, kRow);
  PasswordState->SetAlignment(0x41);
  // Stays false when there is no settings key, the key does not open or the secret does not load.
  // The secret is read only for its set flag and goes out of scope here.
  bool stored = false;
  if (Data->SettingsKey.GetLength() > 0) {
    TmyRegistry key(HKEY_CURRENT_USER, KEY_READ);
    TK418RMT_ServerSecret secret;
    stored = key.OpenKey(Data->SettingsKey, 0, KEY_READ) && RMTLoadServerSecret(key, &secret) && secret.set;
  }
  ShowPasswordState(stored);

  // Sized to the controls before the tab control anchors itself to the
  // window's edges.
  y += kRow + 10;
  SetClientSize(kColumn4 + kButtonWidth + kMargin, y + kTabsHeight + kMargin);
  Tabs = new Tmy_TabControl(this, kMargin, y, kTabsWidth, kTabsHeight);
  UseScheme(Tabs, "Tab header");
  // The order fixes the page numbers: the log is tab 0 and the clients are tab 1, as the
  // constructor and RefreshClients address them.
  Tmy_Tab* logPage = Tabs->AddTab(TableText(kTextEventLog), 0, unsigned(-1));
  Tmy_Tab* clientsPage = Tabs->AddTab(TableText(kTextClients), 0, unsigned(-1));
  UseScheme(logPage, "Panel");
  UseScheme(clientsPage, "Panel");
  Tabs->SetHeaderHeight(kRow + 1);
  for (unsigned i = 0; i < 2; ++i)
    if (Tmy_Btn2* header = Tabs->GetTabButton(i)) UseScheme(header, "Tab buttons");
  Tabs->SetAnchors(kAnchorAll);
  LogGrid = BuildLogGrid(logPage, GetTextHeight());
  UseScheme(LogGrid, "Edits");
  LogGrid->OnDrawCell.Bind(&TK418RMTwindow::OnLogCell, this);
  LogGrid->OnRightDown.Bind(&TK418RMTwindow::DoOnLogRightClick, this);

  ClientLabel = AddLabel(kTextClient, clientsPage, 5, 5);
  // Has no change handler: DoOnTimer reads the selection on each tick, so the figures of a newly
  // chosen client appear with the next one.
  ClientList = new Tmy_ComboBox(clientsPage, 60, 5, 230, kRow);
  UseScheme(ClientList, "Edits");
  UseScheme(ClientList->GetButton(), "Combo buttons");
  // Starts one kRow further right than the list's own width, past its drop button.
  DisconnectButton = new Tmy_Btn2(TableText(kTextDisconnect), clientsPage, 60 + 230 + kRow + 8, 5, 70, kRow);
  UseScheme(DisconnectButton, "Buttons");
  DisconnectButton->OnClick.Bind(&TK418RMTwindow::DoOnControlChange, this);
  FiguresPanel = new Tmy_Panel(clientsPage, 5, 5 + kRow + 8, kTabsWidth - 10, kFigureCount * kFigureRow + 8);
  UseScheme(FiguresPanel, "Panel");
  for (int i = 0; i < kFigureCount; ++i) {
    const int top = 4 + i * kFigureRow;
    new Tmy_Label(TableText(kFigureCaptions[i]), FiguresPanel, 5, top, 180, kFigureRow);
    Figures[i] = new Tmy_Label("", FiguresPanel, 190, top, kFigureValueWidth, kFigureRow);
  }
}

void TK418RMTwindow::ShowPasswordState(bool set) {
  PasswordState->SetText(TableText(set ? kTextPasswordSet : kTextLoopbackOnly), false);
}

// The button holds the state. Pressing it with notification leads through DoOnControlChange to
// OnActivate, and if listening fails the button is up again on return, so IsActive then tells
// whether it worked.
void TK418RMTwindow::Activate() { ActivateButton->SetDown(1, 1); }

bool TK418RMTwindow::IsActive() const { return ActivateButton->IsDown(); }

// In kbps, with 0 for uncompressed. The list shows only the slice of kBitrates allowed for the
// sample rate, so BitrateFirst is added: with a slice starting at entry 3, position 2 means
// kBitrates[5]. No selection counts as the first entry.
unsigned TK418RMTwindow::ChosenBitrate() const {
  if (!CompressionBox->IsDown()) return 0;
  const int position = BitrateList->GetItemIndex();
  const int entry = BitrateFirst + (position < 0 ? 0 : position);
  return entry < kBitrateCount ? kBitrates[entry] : 0;
}

int TK418RMTwindow::ChosenBitratePosition() const {
  const int position = BitrateList->GetItemIndex();
  return position < 0 ? 0 : position;
}

// Lists the rates allowed at a sample rate and selects kbps if it is among them. A rate above the
// largest selects the last entry, and one that is lower or falls between two selects the first: if
// 32, 48 and 64 were allowed, 96 would give 64 and 40 would give 32. The index is not checked
// here, so callers must pass one below kSampleRateCount.
void TK418RMTwindow::FillBitrates(int sampleRateIndex, unsigned kbps) {
  const int first = kAllowedFirst[sampleRateIndex], count = kAllowedCount[sampleRateIndex];
  Filling = true;
  BitrateList->Clear();
  int chosen = 0;
  for (int i = 0; i < count; ++i) {
    BitrateList->AddItem(IntToStr(kBitrates[first + i], 0, 0) + " kbps");
    if (kBitrates[first + i] == kbps) chosen = i;
  }
  if (kbps > kBitrates[first + count - 1]) chosen = count - 1;
  // Has to change together with the list's content, since ChosenBitrate combines the two.
  BitrateFirst = first;
  BitrateList->SetItemIndex(chosen);
  Filling = false;
}

// Hands the whole choice to the server at once, the time-out included. Positions outside the
// tables are read as entry 0, so an empty selection still gives a valid format.
void TK418RMTwindow::ApplyAudioFormat() {
  if (!Server) return;
  const int rate = SampleRateList->GetItemIndex();
  const int minutes = AutoDisconnectList->GetItemIndex();
  Server->ApplySettings(kSampleRates[rate >= 0 && rate < kSampleRateCount ? rate : 0], ChosenBitrate(),
                        kAutoDisconnectMinutes[minutes >= 0 && minutes < kAutoDisconnectCount ? minutes : 0]);
}

void TK418RMTwindow::DoOnControlChange(TmyControl* sender) {
  if (Filling || !sender) return;
  if (sender == SampleRateList || sender == AutoDisconnectList || sender == CompressionBox || sender == BitrateList) {
    const int rate = SampleRateList->GetItemIndex();
    // Selecting entry 0 raises a change of its own, which comes back here with a valid rate and
    // does the rest.
    if (rate >= kSampleRateCount || rate < 0) {
      SampleRateList->SetItemIndex(0);
      return;
    }
    // The bit rate shown so far, read with the old list's first position.
    if (sender == SampleRateList) FillBitrates(rate, ChosenBitrate());
    // The second condition keeps the list locked while clients are connected: RefreshClients
    // disables the box then, yet a request from a client still passes through here.
    BitrateList->SetEnabled(CompressionBox->IsDown() && CompressionBox->IsEnabled());
    ApplyAudioFormat();
  } else if (sender == MaxEdit) {
    Data->MaxClientsCount = uint32_t(MaxEdit->GetValue());
    DropClientsBeyond(Data->MaxClientsCount);
  } else if (sender == ActivateButton) {
    OnActivate(ActivateButton->IsDown());
  } else if (sender == HelpButton) {
    ShowHelp();
  } else if (sender == CloseButton) {
    // Posted, so that this click handler returns before the window begins to close. WndProc then
    // stores the settings and stops the server.
    PostMessageA(handle, WM_CLOSE, 0, 0);
  } else if (sender == InfoButton) {
    ShowInfo();
  } else if (sender == DisconnectButton) {
    // The list position serves as the link's index, which holds because RefreshClients rebuilds
    // the list in the server's order.
    if (Server && ClientList->GetItemIndex() >= 0) Server->DisconnectClient(ClientList->GetItemIndex());
  } else if (sender == MuteButton) {
    Data->MuteServer = MuteButton->IsDown() ? 1 : 0;
  } else if (sender == HidePanelButton) {
    ToggleMainWindow();
  } else if (sender == PasswordButton) {
    SetServerPassword();
  }
}

// With 5 clients and a maximum of 3, the links at 4 and 3 go and the three oldest stay. The notice
// is sent before the disconnect, while the link can still carry it.
void TK418RMTwindow::DropClientsBeyond(unsigned maximum) {
  if (!Server) return;
  // From the end, so that dropping one does not move the next one to drop.
  for (int i = Server->GetClientCount() - 1; i >= int(maximum); --i) {
    if (TK418RMT_Connection* link = Server->GetClient(i)) {
      link->SendNotice(TableText(kTextMaxClientsExceeded));
      link->Disconnect(0);
    }
  }
}

// Follows the state of the Activate button. When stopping, the server drops its links before the
// list and the caption are refreshed.
void TK418RMTwindow::OnActivate(bool down) {
  PortEdit->SetEnabled(!down);
  if (!Server) return;
  if (down) {
    // Bound before Listen, so that the first client to connect already shows up in the list.
    Server->OnClientsChanged.Bind(&TK418RMTwindow::RefreshClients, this);
    if (SampleRateList->GetItemIndex() >= kSampleRateCount || SampleRateList->GetItemIndex() < 0) {
      Filling = true;
      SampleRateList->SetItemIndex(0);
      Filling = false;
      FillBitrates(0, ChosenBitrate());
    }
    if (AutoDisconnectList->GetItemIndex() >= kAutoDisconnectCount || AutoDisconnectList->GetItemIndex() < 0) {
      Filling = true;
      AutoDisconnectList->SetItemIndex(0);
      Filling = false;
    }
    if (!Server->Listen(uint16_t(PortEdit->GetValue()))) {
      // The log says why (the socket or the port); the switch springs back.
      ActivateButton->SetDown(0, 1);
      return;
    }
    ApplyAudioFormat();
    // The tick also drives the server's CheckTimeouts, so links time out only while this timer
    // runs.
    SetTimer(kTimer, kTimerMs);
  } else {
    Server->Disconnect(0);
    KillTimer(kTimer);
    // One last tick by hand: with no link left it resets the figures and disables the Disconnect
    // button, which the stopped timer would no longer do.
    DoOnTimer(kTimer);
  }
  RefreshClients(Server);
}

void TK418RMTwindow::ShowHelp() {
  const TmyString file = GetProgramFolder() + "\\Halvex_RMT.chm::/serverintro.htm";
  if (!OpenHelpFile(Data, handle, file.GetText()))
    ShowMessageBox(handle, TableText(kTextHelpMissing), "", MB_ICONEXCLAMATION | MB_TOPMOST);
}

// Works in two passes when the addresses are not known: the first only marks InfoWaiting and
// starts the look-up, and the second comes from WndProc when the answer arrives.
void TK418RMTwindow::ShowInfo() {
  if (!LocalAddresses->IsKnown()) {
    // The resolver may take seconds: the box comes with its answer.
    InfoWaiting = true;
    LocalAddresses->Start();
    return;
  }
  // Cleared before the box opens. The look-up restarted below may answer while the box runs its
  // message loop, and WndProc would then open a second box on top of it.
  InfoWaiting = false;
  const TmyString addresses = LocalAddresses->GetText();
  // The next press shows the addresses as they are then.
  LocalAddresses->Start();
  const TmyString text =
      addresses.GetLength() ? TmyString("\r\n") + TableText(kTextLocalIP) + ": " + addresses : TmyString("");
  TmyMsgBox box(handle, 1, TableText(kTextInfo));
  box.GetPanel()->SetText(text);
  box.GetPanel()->FitToText();
  const int t = box.GetTextHeight();
  // Adds one text height of margin on each side of the fitted text.
  box.GetPanel()->Resize(box.GetPanel()->GetBoundsWidth() + 2 * t, box.GetPanel()->GetBoundsHeight() + 2 * t);
  box.SetButtonText(0, TableText(98), kRow);
  box.SetDefaultButton(0);
  box.SetCancelButton(0);
  RunMenuDialog(&box);
}

// Takes the state from the main window itself rather than from a flag. The button's caption names
// what the next click will do.
void TK418RMTwindow::ToggleMainWindow() {
  TK418window* main = Data->Window;
  if (!main) return;
  if (main->IsVisible()) {
    main->SetVisible(false);
    HidePanelButton->SetCaption(TableText(kTextShowPanel));
    gHostLink.keepMainHidden = true;
  } else {
    main->SetVisible(true);
    HidePanelButton->SetCaption(TableText(kTextHidePanel));
    gHostLink.keepMainHidden = false;
  }
}

// An empty edit skips RMTMakeServerSecret and stores the secret as constructed, which clears the
// password.
void TK418RMTwindow::SetServerPassword() {
  TmyString typed = PasswordEdit->GetText();
  TK418RMT_ServerSecret secret;
  bool made = typed.GetLength() == 0 || RMTMakeServerSecret(typed, &secret);
  // The typed text is overwritten and the edit emptied before the first return, so that a failure
  // further down leaves neither behind.
  RMTWipe(const_cast<char*>(typed.GetText()), typed.GetLength());
  PasswordEdit->SetText("");
  if (!made || Data->SettingsKey.GetLength() == 0) return;
  TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  // Stored first, and only then given to the server: if the registry refuses, the running server
  // and the label both keep the old state.
  if (!key.OpenKey(Data->SettingsKey, 1, KEY_ALL_ACCESS) || !RMTStoreServerSecret(key, secret)) return;
  // Links that come later are checked against it; those up stay.
  if (Server) Server->SetSecret(secret);
  ShowPasswordState(secret.set);
}

// Rebuilds everything that depends on the set of links: the list, the tab, the format controls and
// the caption. It is called by the server's event, after a name change and by OnActivate.
void TK418RMTwindow::RefreshClients(TK418RMT_Server* sender) {
  (void)sender;
  TraceDebug(this, 0, "RMT server connection list refreshing");
  // Taken before Clear, which empties the list. The client is found again by its text, as its
  // index may have moved when another one left.
  const TmyString remembered = ClientList->GetItemIndex() >= 0 ? ClientList->GetText() : TmyString("");
  ClientList->Clear();
  const int count = Server ? Server->GetClientCount() : 0;
  int chosen = -1;
  for (int i = 0; i < count; ++i) {
    const TmyString name = Server->GetClientName(i);
    const TmyString address = IPAddressToStr(Server->GetClientAddress(i), false);
    const TmyString port = IntToStr(Server->GetClientPort(i), 0, 0);
    const TmyString entry = name == address ? TmyString("[ ") + name + ":" + port + " ]"
                                            : name + "   [ " + address + " : " + port + " ]";
    ClientList->AddItem(entry);
    const unsigned n = entry.GetLength(), r = remembered.GetLength();
    // An entry matches when it ends with the remembered text; if several do, the last one wins.
    // Without a match the first client is selected.
    if (r > 0 && n >= r && std::strcmp(entry.GetText() + (n - r), remembered.GetText()) == 0) chosen = i;
  }
  FiguresPanel->SetEnabled(count > 0);
  Tabs->GetTabButton(1)->SetEnabled(count > 0);
  // The clients page is about to be unreachable through its disabled header, so the window goes
  // back to the log.
  if (count == 0 && Tabs->GetActiveTab() == 1) Tabs->SetActiveTab(0, 0);
  ClientList->SetEnabled(count > 0);
  if (count > 0) ClientList->SetItemIndex(chosen >= 0 ? chosen : 0);
  // The format can be changed by hand only while nobody is connected. With clients up, a change
  // comes through DoOnAudioFormatRequest.
  const bool free = count == 0;
  SampleRateList->SetEnabled(free);
  CompressionBox->SetEnabled(free);
  BitrateList->SetEnabled(free && CompressionBox->IsDown());

  TmyString host = Server ? Server->GetLocalName() : TmyString("");
  if (host.GetLength() == 0 && Server && Server->IsActive()) {
    // Listening on every local address: the name of 0.0.0.0 is this host's.
    char name[256] = {};
    if (gethostname(name, sizeof name) == 0) host = name;
  }
  TmyString caption(TableText(kTextCaption));
  if (host.GetLength() > 0) {
    TmyString state = count == 1 ? TmyString("1 ") + TableText(kTextOneClient)
                      : count == 0 ? TmyString(TableText(kTextNoClient))
                                   : IntToStr(count, 0, 0) + " " + TableText(kTextClientsConnected);
    caption += TmyString(": ") + host + " [" + state + "]";
  }
  SetWindowText(caption.GetText());
  // The last link gone: under the host program its recording ends with it.
  if (count == 0 && ShownClients > 0 && gHostLink.hosted && Data->Window && Data->Window->GetPanel())
    if (TK418Recorder* recorder = Data->Window->GetPanel()->GetRecorder()) recorder->StopRecordingOnUIThread();
  ShownClients = count;
}

void TK418RMTwindow::DoOnClientNameChanged(TK418RMT_Server* sender, int index) {
  Data->AddNetworkLog(true, TmyString(TableText(kTextClient)) + " " +
                                IPAddressToStr(sender->GetClientAddress(index), false) + ": " +
                                sender->GetClientName(index));
  RefreshClients(sender);
}

// Leaves Filling off on purpose, since each change has to reach DoOnControlChange to take effect.
// The rate goes first because it rebuilds the bit-rate list, and compressionIndex is a position in
// the new list. A request of (1, 2) selects rate 1, presses the box if it is up, then picks the
// third bit rate; -1 means uncompressed.
void TK418RMTwindow::DoOnAudioFormatRequest(TK418RMT_Server* sender, int sampleRateIndex, int compressionIndex) {
  (void)sender;
  SampleRateList->SetItemIndex(sampleRateIndex);
  const bool on = compressionIndex != -1;
  if (CompressionBox->IsDown() != on) CompressionBox->SetDown(on ? 1 : 0, 1);
  if (on) BitrateList->SetItemIndex(compressionIndex);
}

void TK418RMTwindow::ResetFigures() {
  Figures[0]->SetText(TableText(kTextNotConnected), false);
  for (int i = 1; i < kFigureCount; ++i) Figures[i]->SetText(kFigureInitial[i], false);
}

// Shows the figures of the selected client and keeps the server's time-outs going, even when no
// client is selected.
void TK418RMTwindow::DoOnTimer(int timerId) {
  if (timerId != kTimer) return;
  const int chosen = ClientList->GetItemIndex();
  TK418RMT_Connection* link = Server && chosen >= 0 ? Server->GetClient(chosen) : nullptr;
  if (link) {
    TK418RMT_Statistics* s = link->GetStatistics();
    Figures[0]->SetText(link->GetRemoteName(), false);
    Figures[1]->SetText(Rate(s->sendRate.GetRate()), false);
    Figures[2]->SetText(Rate(s->receiveRate.GetRate()), false);
    Figures[3]->SetText(Amount(s->bytesSent), false);
    Figures[4]->SetText(Amount(s->bytesReceived), false);
    Figures[5]->SetText(Rate(s->audioRate.GetRate()), false);
    Figures[6]->SetText(Rate(s->spectrumRate.GetRate()), false);
    Figures[7]->SetText(IntToStr(s->latency, 0, 0) + " ms", false);
    const uint32_t now = uint32_t(TmyDateTime(MainNow(true)).GetSecondsSince2000());
    // Zero without a connect time, or if the clock has been set back, as the unsigned difference
    // would wrap round. Connected at 1000 and now at 1075 gives 75 s, passed on as 75000 ms.
    const uint64_t seconds = s->connectTime && now > s->connectTime ? now - s->connectTime : 0;
    Figures[8]->SetText(DurationToStr(seconds * 1000, false, true), false);
    // A silent stream shows a falling rate.
    s->sendRate.AddSamples(0);
    s->receiveRate.AddSamples(0);
    s->audioRate.AddSamples(0);
    s->spectrumRate.AddSamples(0);
  } else {
    ResetFigures();
  }
  for (Tmy_Label* figure : Figures) figure->Invalidate();
  // The server runs uncompressed although the box asks for compression, so the box is released to
  // show what is really sent.
  if (Server && CompressionBox->IsDown() && Server->GetBitrate() == 0) CompressionBox->SetDown(0, 1);
  DisconnectButton->SetEnabled(link != nullptr);
  // Comes last because it can drop links: the pointer read above must not be used after it.
  if (Server) Server->CheckTimeouts();
}

void TK418RMTwindow::DoOnLogChanged(TmyObject* sender) {
  (void)sender;
  ShowLogLines(LogGrid, &Data->ServerLog);
}

void TK418RMTwindow::OnLogCell(TmyControl* sender, TmyGridCellInfo* info) {
  (void)sender;
  LogCellText(&Data->ServerLog, info);
}

void TK418RMTwindow::DoOnLogRightClick(TmyControl* sender, int keys, int x, int y) {
  (void)sender, (void)keys, (void)x, (void)y;
  if (ChooseSaveLogItem(handle, kTextSaveLog)) SaveLogAs(handle, &Data->ServerLog, Data->UserDataFolder, "ServerLog.txt");
}

// The base goes first, so that the log column is fitted to the new width.
void TK418RMTwindow::DoOnResize() {
  TmyComponent::DoOnResize();
  FitLogColumn(LogGrid);
}

// Keeps the window from shrinking below its button rows and the tab control's built height. The
// minimum is worked out in client coordinates, so the frame's share, outer size less client size,
// is added. It can be called before the controls exist, hence the first test.
void TK418RMTwindow::AdjustBounds(int* x, int* y, int* width, int* height) {
  (void)x, (void)y;
  if (!CloseButton || !Tabs) return;
  const int frameWidth = GetBoundsWidth() - GetWidth(), frameHeight = GetBoundsHeight() - GetHeight();
  const int minWidth = CloseButton->GetRight() + kMargin + frameWidth;
  const int minHeight = Tabs->GetTop() + (TabsHeight ? TabsHeight : Tabs->GetBoundsHeight()) + kMargin + frameHeight;
  if (*width < minWidth) *width = minWidth;
  if (*height < minHeight) *height = minHeight;
}

void TK418RMTwindow::DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) {
  (void)keyFlags;
  // While the server runs, neither key does anything here, so Escape cannot end the service by
  // closing the window.
  if (IsActive()) return;
  if (*key == VK_RETURN) {
    // Enter in the password edit sets the password, not the server going.
    if (child == PasswordEdit) PasswordButton->PerformClick();
    else Activate();
  } else if (*key == VK_ESCAPE) {
    CloseButton->PerformClick();
  }
}

// Left empty so that the wheel does not reach the base class's handling.
void TK418RMTwindow::DoOnMouseWheel(int wheelParam, TmyControl* sender) { (void)wheelParam, (void)sender; }

// Writes what the constructor and BuildControls read back, in the same units: list positions for
// sample rate, bit rate and time-out. The client limit and mute are written as they change, and
// HidePanel by the destructor.
void TK418RMTwindow::StoreSettings() {
  Data->ServerPort = uint32_t(PortEdit->GetValue());
  Data->RMT_AudioCompression = CompressionBox->IsDown() ? 1 : 0;
  const int rate = SampleRateList->GetItemIndex();
  Data->RMT_AudioSRindex = rate >= 0 ? uint32_t(rate) : 0;
  Data->RMT_Audio_kbps = uint32_t(ChosenBitratePosition());
  const int minutes = AutoDisconnectList->GetItemIndex();
  Data->RMT_AutoDisconnect = minutes >= 0 ? uint32_t(minutes) : 0;
}

LRESULT TK418RMTwindow::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGING) KeepHiddenForHost(handle, reinterpret_cast<WINDOWPOS*>(lParam));
  // The settings are read from the controls, so this must happen before the base handles the
  // close. The server is stopped while its events are still bound, which lets the list and the
  // recorder follow.
  if (message == WM_CLOSE) {
    StoreSettings();
    if (Server) Server->Disconnect(0);
    KillTimer(kTimer);
  }
  if (message == kLocalAddressesMessage) {
    // Take stands before InfoWaiting so that the answer is fetched even when nobody waits for it;
    // the early look-up from the constructor depends on that.
    if (LocalAddresses && LocalAddresses->Take() && InfoWaiting) ShowInfo();
    return 0;
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}

// ---- The main window's command ------------------------------------------------

void TK418window::ShowServerWindow() {
  // One server window at a time: the slot stays filled until ShowModal returns.
  if (ToolWindows[kToolNetworkServer]) return;
  auto* window = new TK418RMTwindow(&data, false);
  SetToolWindow(kToolNetworkServer, window);
  // Centred over the main window.
  RECT main, own;
  GetWindowRect(handle, &main);
  GetWindowRect(window->GetHandle(), &own);
  window->Move(main.left + (main.right - main.left - (own.right - own.left)) / 2,
               main.top + (main.bottom - main.top - (own.bottom - own.top)) / 2);
  // Done after the window has its slot and its place, which is why the constructor was told not to
  // activate.
  window->Activate();
  // Saved and put back, so that a nested call leaves the outer window's hook target as it was.
  TK418RMTwindow* outer = gHookedWindow;
  gHookedWindow = window;
  const UINT_PTR timer = gWindowHook ? ::SetTimer(nullptr, 0, kHookDelay, RunWindowHook) : 0;
  window->ShowModal(handle);
  // Covers a window closed before the timer fired: RunWindowHook must not run later with a deleted
  // window.
  if (timer) ::KillTimer(nullptr, timer);
  gHookedWindow = outer;
  // Emptied before the delete, so that nothing finds a dying window through the slot.
  ToolWindows[kToolNetworkServer] = nullptr;
  delete window;
}
