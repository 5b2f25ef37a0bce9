// The main window's construction and destruction (see mainUnit.h).
#include "mainUnit.h"

#include <cstring>
#include <iterator>

#include "appfolders.h"
#include "k418memory.h"
#include "memorywindow.h"
#include "scannerwindow.h"
#include "k418hostlink.h"
#include "myapplication.h"
#include "myaveragingring.h"
#include "mydrawing.h"
#include "myfile.h"
#include "mypanel.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mylogo.h"
#include "mysplitter.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mystyles.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "programfont.h"
#include "rmtclient.h"
#include "rmtclientdialog.h"
#include "rmtrecorderlink.h"
#include "rmtserver.h"
#include "startup.h"
#include "texttable.h"

namespace {

constexpr DWORD kMainStyle =
    WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

int MainWidth() { return TK418window::kClientWidth + 2 * GetSystemMetrics(SM_CXSIZEFRAME); }

void UseScheme(TmyControl* control, const char* entry) {
  if (TmyStyleRef* style = gCurrentStyles.Find(entry)) control->SetStyle(style);
}

// Edits take "Edits", their drop buttons "Combo buttons".
template <class Edit>
void UseEditSchemes(Edit* edit) {
  UseScheme(edit, "Edits");
  if (Tmy_Btn2* button = edit->GetButton()) UseScheme(button, "Combo buttons");
}

// Each toggle button is a group of its own that may be all up.
void MakeToggle(Tmy_Btn* button) {
  static int nextGroup = 0x4B00;
  button->SetGroup(++nextGroup);
  button->SetAllowAllUp(1);
}

constexpr int kAnchorRightTop = 0x02 | 0x10;
// Resources of the glyph buttons and logos.
constexpr int kGlyphZoomIn = 101, kGlyphZoomOut = 103, kGlyphSave = 105, kGlyphStrip = 140;
constexpr int kLogoLeft = 123, kLogoRight = 129;
// The freeze button's two vertical bars.
constexpr int kKindPause = 12;

Tmy_Btn2* GlyphButton(TmyControl* parent, int x, int y, int resource) {
  Tmy_Btn2* button = new Tmy_Btn2("", parent, x, y, TK418window::kRow, TK418window::kRow);
  button->LoadGlyph(MAKEINTRESOURCEA(resource), reinterpret_cast<HINSTANCE>(-1));
  UseScheme(button, "Icon buttons");
  return button;
}

}  // namespace

uint32_t RBWForTransformSize(uint32_t points) {
  uint32_t value = (100000000u + points / 2) / points;
  auto round = [](uint32_t v, uint32_t unit) { return (v + unit / 2) / unit * unit; };
  if (value > 10000) return round(value, 1000);
  if (value > 1000) return round(value, 100);
  if (value > 100) return round(value, 10);
  return value;
}

TK418window::TK418window(IHalvexDevice* device)
    : TmyComponent("VQ-Halvex", kMainStyle, 0, -1, -1, MainWidth(), kHeight, nullptr), MainSection("Main section") {
  RegisterTypeId(this, 0, "K418window");
  Destroying = false;
  Closing = false;
  gHostLink.mainWindow = this;
  gApplication.SetMainWindow(this);
  SetSkinned(true);
  if (TmyStyleRef* panel = gCurrentStyles.Find("Panel")) SetStyle(panel);

  SYSTEM_INFO system;
  GetSystemInfo(&system);
  data.ProcessorCount = system.dwNumberOfProcessors;
  data.Window = this;
  data.Device = device;
  data.Memory = new TMemory;
  // Registered before anything that a callback could reach exists; the
  // streams start only with the settings.
  device->SetCallback(this);
  device->GetDeviceInfo(&data.DeviceInfo, sizeof data.DeviceInfo);
  if (data.DeviceInfo.ChannelCount > kMaxChannels) data.DeviceInfo.ChannelCount = kMaxChannels;

  if (gHalvexCreateInstance) {
    gHalvexCreateInstance(IID_IHalvexEEPROM, reinterpret_cast<void**>(&data.EEPROM));
    gHalvexCreateInstance(IID_IHalvexSpectrumCompensation, reinterpret_cast<void**>(&data.SpectrumCompensation));
  }
  if (data.EEPROM) data.EEPROM->SetDevice(device);
  if (data.SpectrumCompensation) data.SpectrumCompensation->SetDevice(device);
  data.RXCount = 0;

  for (uint32_t type = 0; type < data.DeviceInfo.DDCTypeCount; ++type) {
    HalvexDDCInfo info = {};
    device->GetDDCInfo(type, &info);
    data.DDCBandwidths.Insert(info.Bandwidth, static_cast<unsigned>(-1));
    data.DDCSampleRates.Insert(info.SampleRate, static_cast<unsigned>(-1));
    data.DDCBitsPerSample.Insert(info.BitsPerSample, static_cast<unsigned>(-1));
  }

  // The network server, sized by the receiver's channel count; it listens
  // only while its window is active.
  NetServer = new TK418RMT_Server();
  NetServer->Init(&data);
  data.Server = NetServer;

  HICON icon = LoadIconA(gApplication.GetHInstance(), MAKEINTRESOURCEA(kIconResource));
  if (icon) SendMessageA(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

  IFAverage = new TmyAveragingRing(-140.0f);
  IFAverage->SetSize(kIFPoints, kIFFrames);
  Font = MakeProgramFont();
  SetFont(Font);

  data.UserDataFolder = GetDocumentsFolder() + "\\Quellant\\Halvex\\";
  data.DefsFolder = GetProgramFolder() + "\\Defs\\";
  CreateFolderTree(data.UserDataFolder);
  LoadScheduler(data.UserDataFolder + "Scheduler.k4s");
  LoadMemories();

  if (gRuzOduCreateInstance && gRuzOduCreateInstance(RUZODU_ID_FFT, reinterpret_cast<void**>(&IFTransform))) {
    IFTransform->SetWindow(RUZODU_WINDOW_BLACKMAN);
    IFTransform->SetFloorLevel(-200);
  }

  if (gSplashPanel) {
    gSplashPanel->SetVisible(true);
    gSplashPanel->Update();
  }

  // The title and mode, once the message loop runs.
  PostUserMessage(kTitleMessage, 0, 0);
  SetUpPlugins();
  // Before the panel: the bar takes its height from the client area.
  BuildMenu();
  // The layout is laid against the window's real client area, which the
  // first WM_SIZE may not have reported yet.
  UpdateBounds();
  BuildLayout();

  for (unsigned i = 1; i < gApplication.GetParamCount(); ++i) {
    TmyString arg = gApplication.GetParam(i).ToLower();
    if (arg == "/rmtlog") data.NetworkLogDetails = 1;
    else if (arg == "/dbuv") data.ShowDBuV = true;
  }

  SetTimer(ClockTimerId, 500);
  data.NetClientMode = gNetClientMode ? 1 : 0;
  // The network client link, idle until a connection is asked for.
  NetClient = new TK418RMT_Client();
  data.Client = NetClient;
  // The recorders reach the server and the client link through it.
  RecorderLink = new TK418RMT_RecorderLink(NetServer, NetClient);
  data.RecorderLink = RecorderLink;
  BindLiveHandlers();
  BindViewHandlers();
  BindFrontEndHandlers();
  LoadPluginModules();
  LoadSettings(false, false);
  StartPluginsAtStart();

  if (gHostLink.windowsVisible) {
    SetVisible(true);
    SetForegroundWindow(handle);
    SetActiveWindow(handle);
  }
  if (gHostLink.hosted) {
    SendTitleToHost();
    ReportAttenuationToHost();
    SetTimer(10, 1000);
  }
  Panel->SetReady(true);
  if (gDebugFlags) SetTimer(12, 1000);
  // "/netserver": the server window runs modally once the window is built
  // and the message loop runs.
  if (gNetServerMode) {
    delete gSplashPanel;
    gSplashPanel = nullptr;
    PostUserMessage(kStartServerMessage, 0, 0);
  // Started as a network client: the local receiver's streams stop and the
  // set-up dialog opens, connecting by itself under the host program.
  } else if (gNetClientMode) {
    delete gSplashPanel;
    gSplashPanel = nullptr;
    data.Device->StopIF();
    data.Device->StopDDC1();
    gHostLink.clientStart = gHostLink.hosted;
    RunMenuCommand(kMenuConnect);
    gHostLink.clientStart = false;
  }
}

TK418window::~TK418window() {
  Destroying = true;
  // The tool windows first.
  if (TmyComponent* log = ToolWindows[kToolConnectionLog]) {
    ToolWindows[kToolConnectionLog] = nullptr;
    delete log;
  }
  // The set-up dialog ends its connection while the client link is there.
  delete data.ClientSetupDialog;
  if (TScannerWindow* scannerWindow = ScannerWindow) {
    ScannerWindow = nullptr;
    delete scannerWindow;
  }
  if (TMemoryWindow* memoryWindow = MemoryWindow) {
    MemoryWindow = nullptr;
    delete memoryWindow;
  }
  DestroyTaskList();
  if (TmyComponent* colours = ToolWindows[kToolColours]) {
    ToolWindows[kToolColours] = nullptr;
    delete colours;
  }
  KillTimer(ClockTimerId);
  ClockTimerId = static_cast<unsigned>(-1);
  // The client link goes first, while the panel and channels it feeds are
  // still there.
  data.RecorderLink = nullptr;
  delete RecorderLink;
  RecorderLink = nullptr;
  data.Client = nullptr;
  delete NetClient;
  NetClient = nullptr;

  if (data.HelpModule) {
    TK418HtmlHelpFn help = FindHtmlHelp(data.HelpModule);
    constexpr UINT kCloseAll = 0x12, kUninitialize = 0x1D;
    if (help && data.HelpInitialised) {
      help(handle, nullptr, kCloseAll, 0);
      help(handle, nullptr, kUninitialize, 0);
    }
    FreeLibrary(data.HelpModule);
    data.HelpModule = nullptr;
  }
  if (NetServer) NetServer->Disconnect(0);

  ShutDownPlugins();
  if (data.Device) {
    data.Device->StopIF();
    if (data.Device->IsOpen()) SaveSettings();
    data.Device->SetPower(0);
  }
  // Each gives up its own reference to the device; the device's own
  // reference is WinMain's.
  if (data.EEPROM) data.EEPROM->Release();
  data.EEPROM = nullptr;
  if (data.SpectrumCompensation) data.SpectrumCompensation->Release();
  data.SpectrumCompensation = nullptr;
  SaveMemories();

  SaveSchedulerAtEnd();
  delete Panel;
  Panel = nullptr;
  // Last: every listener of the database has left it.
  delete data.Memory;
  data.Memory = nullptr;
  delete IFAverage;
  IFAverage = nullptr;
  delete[] IFSpectrum;
  IFSpectrum = nullptr;
  if (IFTransform) IFTransform->Release();
  IFTransform = nullptr;
  if (Font) DeleteObject(Font);
  Font = nullptr;
  // Last of the network option: the channels that fed it are gone.
  data.Server = nullptr;
  if (NetServer) NetServer->Init(nullptr);  // its last stop touches no window
  delete NetServer;
  NetServer = nullptr;

  // The streams are stopped and the panel gone: nothing broadcasts now.
  DeletePluginHost();
  if (gHostLink.hosted && gHostLink.hostWindow) PostMessageA(gHostLink.hostWindow, 1027, 0, 0);
  if (ClockFont) DeleteObject(ClockFont);
  ClockFont = nullptr;
  delete MainMenu;
  MainMenu = nullptr;
  if (data.Logger.File != INVALID_HANDLE_VALUE) CloseHandle(data.Logger.File);
  data.Logger.File = INVALID_HANDLE_VALUE;
  if (gHostLink.mainWindow == this) gHostLink.mainWindow = nullptr;
  if (gApplication.GetMainWindow() == this) gApplication.SetMainWindow(nullptr);
  gApplication.Terminate();
}

void TK418window::BuildLayout() {
  MainPanel = new Tmy_Panel(this, 0, 0, 0, 0);
  UseScheme(MainPanel, "Outer border");
  MainPanel->SetAlign(7);
  // The receiver panel docks itself between the side strips; here it is
  // the first top strip, so that the splitter comes under it.
  Panel = new TK418Panel(MainPanel, kPanelHeight, &data);
  Panel->SetAlign(1);
  Panel->OnDDCChanged.Bind(&TK418window::OnDDCTypeChanged, this);
  Panel->OnFrequencyChanged.Bind(&TK418window::UpdatePreampAvailability, this);
  Splitter = new Tmy_Splitter(MainPanel, 1, 4);
  UseScheme(Splitter, "Outer border");
  Splitter->SetMinFar(60);
  Splitter->SetMinNear(140);
  HFArea = new Tmy_Panel(MainPanel, 0, 0, 0, 0);
  UseScheme(HFArea, "Inner border");
  HFArea->SetAlign(7);
  HFTabs = new Tmy_TabControl(HFArea, 0, 0, 0, 0);
  UseScheme(HFTabs, "Tab header");
  HFTabs->SetHeaderHeight(0);
  HFTabs->SetAlign(7);
  Tmy_Tab* spectrum = HFTabs->AddTab(TableText(75), 0, static_cast<unsigned>(-1));
  Tmy_Tab* waterfall = HFTabs->AddTab(TableText(76), 0, static_cast<unsigned>(-1));
  UseScheme(spectrum, "Panel");
  UseScheme(waterfall, "Panel");
  BuildSpectrumPage(spectrum);
  BuildWaterfallPage(waterfall);
  BottomBar = new Tmy_Panel(MainPanel, 0, 0, 0, kRow);
  UseScheme(BottomBar, "Bottom panel");
  BottomBar->SetAlign(6);
  BuildBottomBar();
}

// A page's settings strip along its right edge, closed (0 wide) at start,
// with the save and zoom buttons stacked from the top.
Tmy_Panel* TK418window::BuildSettingsStrip(Tmy_Tab* page, Tmy_Btn2** glyphs) {
  Tmy_Panel* strip = new Tmy_Panel(page, 0, 0, 0, 0);
  UseScheme(strip, "HF panel");
  strip->SetAlign(4);
  const int resources[3] = {kGlyphSave, kGlyphZoomIn, kGlyphZoomOut};
  for (int i = 0; i < 3; ++i) glyphs[i] = GlyphButton(strip, 0, i * kRow, resources[i]);
  return strip;
}

void TK418window::BuildSpectrumPage(Tmy_Tab* page) {
  int x;
  SpectrumBar = BuildPageBar(page, 76, &WaterfallButton, &SpectrumRBW, &SpectrumMinLevel, &x);
  BuildLabel(SpectrumBar, &x, 80, 10);
  // Seconds in tenths: 0.0 to 2.0.
  SpectrumAverage = new Tmy_FloatEdit(SpectrumBar, x, 0, 40, kRow, 1, 0, 0, 20);
  SpectrumAverage->SetUnit("s");
  SpectrumAverage->SetSpinStyle(3);
  UseEditSchemes(SpectrumAverage);
  SpectrumStrip = BuildSettingsStrip(page, StripGlyphs[0]);
  SpectrumStripButton = GlyphButton(SpectrumBar, SpectrumBar->GetBoundsWidth() - kRow, 0, kGlyphStrip);
  MakeToggle(SpectrumStripButton);
  SpectrumStripButton->SetAnchors(kAnchorRightTop);

  HFScope = new TmyScopeZoomed(page, 0, 0, 0, 0, 1);
  UseScheme(HFScope, "HF scope");
  HFScope->SetAlign(7);
  for (Tmy_ScrollBar* bar : {HFScope->GetHorzScrollBar(), HFScope->GetVertScrollBar()}) {
    if (!bar) continue;
    UseScheme(bar, "Panel");
    for (int i = 0; i < 3; ++i)
      if (Tmy_Btn2* button = bar->GetButton(i)) UseScheme(button, "Scroll bar buttons");
  }
  HFScope->SetFullRange(0, kRange32, kRange32 / 2, kRange32);
  HFScope->SetTraceColor(0, 0xA4F2F4);
  HFScope->SetGridColor(0xFFB8B0);
  HFScope->SetReadoutColor(0x3E3EF0);
  HFScope->ShowCursorLine(1);
  HFScope->SetActiveMarker(0);
  HFScope->SetLevelOffset(IFLevelOffset);
}

void TK418window::BuildWaterfallPage(Tmy_Tab* page) {
  int x;
  WaterfallBar = BuildPageBar(page, 75, &SpectrumButton, &WaterfallRBW, &WaterfallMinLevel, &x);
  WaterfallBar->SetCursor(gApplication.GetDefaultCursor());
  BuildLabel(WaterfallBar, &x, 81, 10);
  WaterfallSpeed = BuildIntEdit(WaterfallBar, &x, 30, 1, 1, 10);
  BuildLabel(WaterfallBar, &x, 82, 10);
  Palette = BuildList(WaterfallBar, &x, 80);
  WaterfallStrip = BuildSettingsStrip(page, StripGlyphs[1]);
  FreezeButton = new Tmy_Btn2("", WaterfallStrip, 0, 3 * kRow, kRow, kRow);
  UseScheme(FreezeButton, "Icon buttons");
  FreezeButton->SetKind(kKindPause);
  MakeToggle(FreezeButton);
  WaterfallStripButton = GlyphButton(WaterfallBar, WaterfallBar->GetBoundsWidth() - kRow, 0, kGlyphStrip);
  MakeToggle(WaterfallStripButton);
  WaterfallStripButton->SetAnchors(kAnchorRightTop);

  HFWaterfall = new TmyScope3D(page, 0, 0, 0, 0, -140, 0);
  UseScheme(HFWaterfall, "HF waterfall");
  HFWaterfall->SetAlign(7);
  HFWaterfall->SetHistorySize(HFWaterfall->GetWidth() > 0 ? HFWaterfall->GetWidth() : 1, 2000);
  HFWaterfall->SetTickColor(0xFFAAAA);
  HFWaterfall->SetLineRate(10.0f);
  HFWaterfall->OnRightUp.Bind(&TK418window::OnWaterfallRightUp, this);
}

void TK418window::OnWaterfallRightUp(TmyControl* sender, int keys, int x, int y) {
  (void)sender, (void)keys, (void)x, (void)y;
}

Tmy_Label* TK418window::BuildLabel(TmyControl* parent, int* x, unsigned text, int gap) {
  Tmy_Label* label = new Tmy_Label(TableText(text), parent, *x + gap, 0, 0, 0);
  label->Move(label->GetLeft(), (kRow - label->GetBoundsHeight()) / 2);
  *x = label->GetRight() + 3;
  return label;
}

Tmy_IntEdit* TK418window::BuildIntEdit(TmyControl* parent, int* x, int width, int64_t value, int64_t min,
                                       int64_t max) {
  Tmy_IntEdit* edit = new Tmy_IntEdit(parent, *x, 0, width, kRow, 0, value, min, max, 1, 3);
  UseEditSchemes(edit);
  *x = edit->GetButton() ? edit->GetButton()->GetRight() : edit->GetRight();
  return edit;
}

// -140 to -20 dBm in steps of 5.
Tmy_Panel* TK418window::BuildPageBar(Tmy_Tab* page, unsigned otherPageText, Tmy_Btn2** otherPage,
                                      Tmy_ComboBox** rbw, Tmy_IntEdit** minLevel, int* x) {
  Tmy_Panel* bar = new Tmy_Panel(page, 0, 0, 0, kRow);
  UseScheme(bar, "HF panel");
  bar->SetAlign(1);
  *otherPage = new Tmy_Btn2(TableText(otherPageText), bar, 3, 0, 60, kRow);
  *x = (*otherPage)->GetRight();
  BuildLabel(bar, x, 77, 5);
  *rbw = BuildList(bar, x, 60);
  FillRBWList(*rbw);
  BuildLabel(bar, x, 78, 10);
  *minLevel = BuildMinLevel(bar, x);
  return bar;
}

Tmy_IntEdit* TK418window::BuildMinLevel(TmyControl* parent, int* x) {
  Tmy_IntEdit* edit = BuildIntEdit(parent, x, 60, -140, -140, -20);
  edit->SetStep(5);
  edit->SetUnit(TableText(79));
  return edit;
}

// A drop-down list at x; x moves past its drop button.
Tmy_ComboBox* TK418window::BuildList(TmyControl* parent, int* x, int width) {
  Tmy_ComboBox* list = new Tmy_ComboBox(parent, *x, 0, width, kRow);
  UseScheme(list, "Edits");
  UseScheme(list->GetButton(), "Combo buttons");
  *x = list->GetButton()->GetRight();
  return list;
}

void TK418window::FillRBWList(Tmy_ComboBox* list) {
  for (uint32_t points = 1024; points <= 65536; points *= 2)
    list->AddItem(FrequencyToStr(RBWForTransformSize(points), true, -1));
}

void TK418window::BuildBottomBar() {
  int x = 3;
  // Each control right after the one before it.
  auto place = [&x](TmyControl* control) {
    control->Move(x, 0);
    x = control->GetRight();
  };
  auto toggle = [&](unsigned text, int width) {
    Tmy_Btn2* button = new Tmy_Btn2(TableText(text), BottomBar, 0, 0, width, kRow);
    // Like the power button: with the bar's own colours a held toggle would
    // draw its caption in the bar's face colour on the same colour.
    UseScheme(button, "Buttons");
    MakeToggle(button);
    place(button);
    return button;
  };
  AttenButton = toggle(83, 40);
  // 3 to 21 dB in steps of 3; enabled with the attenuator.
  AttenEdit = BuildIntEdit(BottomBar, &x, 40, 3, 3, 21);
  AttenEdit->SetStep(3);
  AttenEdit->SetUnit(TableText(84));
  AttenEdit->SetEnabled(false);
  AutoAttenButton = toggle(85, 40);
  PreampButton = toggle(86, 50);
  RFFilterButton = toggle(88, 50);
  PreselLow = BuildList(BottomBar, &x, 60);
  for (uint32_t edge : kPreselLowEdge) PreselLow->AddItem(FrequencyToStr(edge, true, -1));
  PreselLow->SetItemIndex(0);
  PreselDash = new Tmy_Label(" -", BottomBar, 0, 0, 0, 0);
  place(PreselDash);
  PreselDash->Move(PreselDash->GetLeft(), (kRow - PreselDash->GetBoundsHeight()) / 2);
  PreselHigh = BuildList(BottomBar, &x, 60);
  for (uint32_t edge : kPreselHighEdge) PreselHigh->AddItem(FrequencyToStr(edge, true, -1));
  PreselHigh->SetItemIndex(kPreselCount - 1);
  PreselAutoButton = toggle(85, 50);

  const int border = BottomBar->GetBorderWidth();
  PowerButton = new Tmy_Btn2(TableText(90), BottomBar, BottomBar->GetBoundsWidth() - border - 50, 0, 50, kRow);
  UseScheme(PowerButton, "Buttons");
  MakeToggle(PowerButton);
  PowerButton->SetDown(1, 0);
  PowerButton->SetAnchors(kAnchorRightTop);

  // The logos side by side, centred between the front-end controls and the
  // power button.
  const COLORREF ink = static_cast<COLORREF>(BottomBar->GetTextColor());
  const int resources[2] = {kLogoLeft, kLogoRight};
  for (int i = 0; i < 2; ++i) {
    HBITMAP picture = LoadBitmapA(gApplication.GetHInstance(), MAKEINTRESOURCEA(resources[i]));
    if (!picture) continue;
    Logos[i] = new TmyLogo(BottomBar, 0, 0, picture, ink);
    DeleteObject(picture);
    UseScheme(Logos[i], "Bottom panel");
  }
  if (Logos[0] && Logos[1]) {
    const int left = PreselAutoButton->GetRight() + 10;
    const int both = Logos[0]->GetBoundsWidth() + Logos[1]->GetBoundsWidth();
    const int start = left + (PowerButton->GetLeft() - left - both) / 2;
    Logos[0]->Move(start, (kRow - Logos[0]->GetBoundsHeight()) / 2);
    Logos[1]->Move(Logos[0]->GetRight(), (kRow - Logos[1]->GetBoundsHeight()) / 2);
    Logos[0]->SetAnchors(kAnchorRightTop);
    Logos[1]->SetAnchors(kAnchorRightTop);
  }

  // The preselector range on the wide-band scope, in its display colour.
  const int64_t low = kPreselLowEdge[PreselLow->GetItemIndex()], high = kPreselHighEdge[PreselHigh->GetItemIndex()];
  HFScope->SetMarker(1, (low + high) / 2, high - low, "", data.DisplayColors.InactiveRXMarker, 5);
}

void TK418window::DoOnResize() {
  TmyComponent::DoOnResize();
  if (!IsVisible()) return;
  KeepPanelInRoom();
}

void TK418window::KeepPanelInRoom() {
  if (!Panel || !HFScope) return;
  if (HFScope->GetBoundsHeight() < 10) Panel->Resize(Panel->GetBoundsWidth(), GetHeight() / 2);
  if (Panel->GetBoundsHeight() < 140) Panel->Resize(Panel->GetBoundsWidth(), 140);
}

int TK418window::DoOnEraseBackground(HDC dc) {
  (void)dc;
  return 1;
}
