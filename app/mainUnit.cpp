// The main window's construction and destruction (see mainUnit.h).
#include "mainUnit.h"

#include <cstring>

#include "appfolders.h"
#include "k418hostlink.h"
#include "myapplication.h"
#include "mydrawing.h"
#include "myfile.h"
#include "mypanel.h"
#include "mystyles.h"
#include "startup.h"

namespace {

constexpr DWORD kMainStyle =
    WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The client width plus the sizing border on both sides: with a 4-pixel border, 1024 + 2 * 4 =
// 1032.
int MainWidth() { return TK418window::kClientWidth + 2 * GetSystemMetrics(SM_CXSIZEFRAME); }

}  // namespace

// The order counts: data.DeviceInfo must be filled before the loop over its DDC types, and the
// window is shown near the end, once its state is in place.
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
  // Registered before anything that a callback could reach exists; the
  // streams start only with the settings.
  device->SetCallback(this);
  device->GetDeviceInfo(&data.DeviceInfo, sizeof data.DeviceInfo);
  // Caps what the device reports, so that code reading data.DeviceInfo sees at most kMaxChannels
  // channels.
  if (data.DeviceInfo.ChannelCount > kMaxChannels) data.DeviceInfo.ChannelCount = kMaxChannels;

  // The factory pointer may be null, and each interface is used only when its own pointer is set,
  // here and in the destructor.
  if (gHalvexCreateInstance) {
    gHalvexCreateInstance(IID_IHalvexEEPROM, reinterpret_cast<void**>(&data.EEPROM));
    gHalvexCreateInstance(IID_IHalvexSpectrumCompensation, reinterpret_cast<void**>(&data.SpectrumCompensation));
  }
  if (data.EEPROM) data.EEPROM->SetDevice(device);
  if (data.SpectrumCompensation) data.SpectrumCompensation->SetDevice(device);
  data.RXCount = 0;

  for (uint32_t type = 0; type < data.DeviceInfo.DDCTypeCount; ++type) {
    // Zeroed anew for each type: a call that fills nothing adds zeros, not the previous type's
    // values. The three lists grow together, so one type's bandwidth, rate and sample size share
    // an index.
    HalvexDDCInfo info = {};
    device->GetDDCInfo(type, &info);
    data.DDCBandwidths.Insert(info.Bandwidth, static_cast<unsigned>(-1));
    data.DDCSampleRates.Insert(info.SampleRate, static_cast<unsigned>(-1));
    data.DDCBitsPerSample.Insert(info.BitsPerSample, static_cast<unsigned>(-1));
  }

  HICON icon = LoadIconA(gApplication.GetHInstance(), MAKEINTRESOURCEA(kIconResource));
  if (icon) SendMessageA(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

  Font = MakeFont(-11, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  SetFont(Font);

  // Both folder names end in a backslash because a file name is appended directly, as
  // OnPaletteChanged does with DefsFolder.
  data.UserDataFolder = GetDocumentsFolder() + "\\Quellant\\Halvex\\";
  data.DefsFolder = GetProgramFolder() + "\\Defs\\";
  CreateFolderTree(data.UserDataFolder);

  // IFTransform stays null when the factory is absent, so it must be tested before use, as the
  // destructor does.
  if (gRuzOduCreateInstance && gRuzOduCreateInstance(RUZODU_ID_FFT, reinterpret_cast<void**>(&IFTransform))) {
    IFTransform->SetWindow(RUZODU_WINDOW_BLACKMAN);
    IFTransform->SetFloorLevel(-200);
  }

  if (gSplashPanel) {
    gSplashPanel->SetVisible(true);
    gSplashPanel->Update();
  }

  for (unsigned i = 1; i < gApplication.GetParamCount(); ++i) {
    // Lowered first, so "/DBUV" counts as "/dbuv"; an argument that matches neither is passed
    // over.
    TmyString arg = gApplication.GetParam(i).ToLower();
    if (arg == "/rmtlog") data.NetworkLogDetails = 1;
    else if (arg == "/dbuv") data.ShowDBuV = true;
  }

  SetTimer(ClockTimerId, 500);
  data.NetClientMode = gNetClientMode ? 1 : 0;

  if (gHostLink.windowsVisible) {
    SetVisible(true);
    SetForegroundWindow(handle);
    SetActiveWindow(handle);
  }
  if (gHostLink.hosted) SetTimer(10, 1000);
  if (gDebugFlags) SetTimer(12, 1000);
}

TK418window::~TK418window() {
  // Set first, so that IsDestroying answers true for the whole teardown.
  Destroying = true;
  KillTimer(ClockTimerId);
  ClockTimerId = static_cast<unsigned>(-1);

  if (data.HelpModule) {
    using HtmlHelpFn = HWND(WINAPI*)(HWND, const char*, UINT, DWORD_PTR);
    // Both help calls must come before FreeLibrary: the address points into the module, whose code
    // may be gone afterwards. If the export is not found, the null result skips them.
    auto help = reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(data.HelpModule, "HtmlHelpA")));
    constexpr UINT kCloseAll = 0x12, kUninitialize = 0x1D;
    if (help && data.HelpInitialised) {
      help(handle, nullptr, kCloseAll, 0);
      help(handle, nullptr, kUninitialize, 0);
    }
    FreeLibrary(data.HelpModule);
    data.HelpModule = nullptr;
  }

  // The IF stream stops and the power goes off while this object, the device's callback, still has
  // all its members.
  if (data.Device) {
    data.Device->StopIF();
    data.Device->SetPower(0);
  }
  // Each gives up its own reference to the device; the device's own
  // reference is WinMain's.
  if (data.EEPROM) data.EEPROM->Release();
  data.EEPROM = nullptr;
  if (data.SpectrumCompensation) data.SpectrumCompensation->Release();
  data.SpectrumCompensation = nullptr;

  if (IFTransform) IFTransform->Release();
  IFTransform = nullptr;
  if (Font) DeleteObject(Font);
  Font = nullptr;

  // Posted, not sent: the teardown does not wait for the host to handle the message. 1027 is
  // WM_USER + 3.
  if (gHostLink.hosted && gHostLink.hostWindow) PostMessageA(gHostLink.hostWindow, 1027, 0, 0);
  if (ClockFont) DeleteObject(ClockFont);
  ClockFont = nullptr;
  // The constructor put this window into both globals; each is cleared only if it still names this
  // one, so another window's registration survives.
  if (gHostLink.mainWindow == this) gHostLink.mainWindow = nullptr;
  if (gApplication.GetMainWindow() == this) gApplication.SetMainWindow(nullptr);
  gApplication.Terminate();
}

int TK418window::DoOnEraseBackground(HDC dc) {
  (void)dc;
  return 1;
}

void TK418window::Halvex_IFCallback(IHalvexDevice*, const int16_t*, uint32_t, uint16_t, uint32_t) {}
void TK418window::Halvex_DDC1StreamCallback(IHalvexDevice*, const void*, uint32_t, uint32_t) {}
// Like the other playback callback, leaves the buffer untouched and answers FALSE.
BOOL TK418window::Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) { return FALSE; }
void TK418window::Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t) {}
void TK418window::Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t, float,
                                                         float) {}
void TK418window::Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t, uint32_t, const float*, uint32_t) {}
BOOL TK418window::Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float*, uint32_t) { return FALSE; }
