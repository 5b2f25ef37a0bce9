// The main window's timers: device supervision every 500 ms (temperature
// reading, a lost receiver closing the window, the over-temperature
// switch-off, the clock), the host watch, the deferred frame change and the
// traced temperature.
#include <cstdio>

#include "k418hostlink.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycontrol.h"
#include "myobject.h"
#include "mypanel.h"
#include "sidestrip.h"
#include "texttable.h"

namespace {

constexpr int kHostWatchTimer = 10;
constexpr int kFrameTimer = 11;
constexpr int kTraceTimer = 12;
constexpr int kTemperatureTicks = 60;  // one reading every 30 s
constexpr UINT kWarningStyle = 0x40030;

}  // namespace

// The clock timer is handled before the switch and returns there. Timer numbers not listed below
// go on to the base class.
void TK418window::DoOnTimer(int timerId) {
  IHalvexDevice* device = data.Device;
  if (timerId == static_cast<int>(ClockTimerId)) {
    SuperviseDevice();
    return;
  }
  switch (timerId) {
    case kTraceTimer: {
      uint32_t temperature = 0;
      if (device && device->GetTemperature(&temperature)) {
        char line[32];
        std::snprintf(line, sizeof line, "Temp = %3u\n", temperature);
        OutputDebugStringA(line);
      }
      return;
    }
    case kHostWatchTimer:
      if (gHostLink.hostWindow && !IsWindow(gHostLink.hostWindow)) {
        // Cleared before the close is posted, so later ticks see no host window and do not post
        // WM_CLOSE again.
        gHostLink.hostWindow = nullptr;
        PostMessageA(handle, WM_CLOSE, 0, 0);
      }
      return;
    case kStripTimer: {
      // Both strips step on every tick.
      const bool spectrumDone = AnimateSidePanel(SpectrumStrip, SpectrumStripOpen);
      // Called outside the condition below, because && would skip this strip for as long as the
      // spectrum strip is still moving.
      const bool waterfallDone = AnimateSidePanel(WaterfallStrip, WaterfallStripOpen);
      if (spectrumDone && waterfallDone) KillTimer(kStripTimer);
      return;
    }
    case kFrameTimer:
      // Stopped first, so the frame change happens once per start of the timer. The zero position
      // and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
      KillTimer(kFrameTimer);
      SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
      return;
    default:
      TmyComponent::DoOnTimer(timerId);
  }
}

void TK418window::SuperviseDevice() {
  IHalvexDevice* device = data.Device;
  if (!device) return;
  if (--TemperatureCountdown <= 0) {
    uint32_t temperature = 123456;
    if (device->GetTemperature(&temperature))
      TraceDebug(this, 0, "Temperature [#%.8s] %d", data.DeviceInfo.SerialNumber, static_cast<int>(temperature));
    else
      TraceDebug(this, 0, "Temperature failed !");
    // Reloaded after a failed reading too, so a failure is tried again 60 ticks later and does not
    // fill the trace.
    TemperatureCountdown = kTemperatureTicks;
  }
  if (!device->IsDeviceConnected()) {
    TraceDebug(this, 0, "Device disconnected, closing...");
    PostMessageA(handle, WM_CLOSE, 0, 0);
  }
  uint32_t state = 0;
  // The state is looked at only when the call succeeds, so a failed query cannot switch the
  // receiver off. Bit 0 alone is tested, and a button that is already up is left alone.
  if (device->GetDeviceState(&state) && (state & 1) && PowerButton->IsDown()) {
    PowerButton->SetDown(0, 0);
    PowerButton->PerformClick();
    MessageBox(*gTextTable.GetString(575), kWarningStyle);
  }
  InvalidateClock();
  SchedulerTick();
}
