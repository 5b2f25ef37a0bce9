// The main window's window procedure and user messages: the system
// messages it answers itself, the private messages other threads post or
// send (recorder requests, plug-in notifications, remote updates), the
// title refresh and the clock at the right end of the menu bar.
#include <cstring>

#include "demodUnit.h"
#include "k418handoff.h"
#include "k418hostlink.h"
#include "k418netclient.h"
#include "k418recorder.h"
#include "k418tunerequest.h"
#include "k418schedulerlist.h"
#include "kvphost.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "memorywindow.h"
#include "mydatetime.h"
#include "mynestedloop.h"
#include "myscopezoomed.h"
#include "panelUnit.h"
#include "rmtclientdialog.h"
#include "startup.h"
#include "texttable.h"

namespace {

constexpr UINT kRecorderRequest = 2024;
constexpr UINT kPluginNotify = 2025;
constexpr UINT kRemoteUpdate = 2026;
constexpr uint32_t kNotifyCorrectionChanged = 0x0E30;
constexpr DWORD kHandoffSize = sizeof(TK418HandoffRecord);
constexpr UINT kHostHandoff = 1037;  // the host's own, unused
constexpr DWORD kTuneRequestSize = sizeof(TK418TuneRequest);
constexpr int kClockWidth = 400;
constexpr int kClockInset = 16;

}  // namespace

LRESULT TK418window::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (HandleHostMessage(message, wParam, lParam)) return 0;
  switch (message) {
    case kHostHandoff:
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // The Alt key alone never activates the menu bar.
      if (wParam == VK_MENU) return 0;
      break;
    case WM_CLOSE:
      Closing = true;
      // Bit 1 of the plug-ins' shared value holds the program open.
      if (Destroying || BusyCount != 0 || (data.PluginHost && (data.PluginHost->GetSharedValue() & 2))) return 0;
      // A close that comes while a message box, a system dialog or a
      // plug-in's call is open (the host watch, a lost receiver and the
      // host post theirs from timers and messages that such a loop runs)
      // waits until it has returned: its callers still use the window and
      // what it owns.
      if (TmyNestedLoop::DeferClose(handle)) return 0;
      // The open tool windows close one a pass, the task list first, then
      // the main window.
      if (HWND tool = data.TaskListWindow ? data.TaskListWindow->GetHandle() : nullptr) {
        PostMessageA(tool, WM_CLOSE, 0, 0);
        PostMessageA(handle, WM_CLOSE, 0, 0);
        return 0;
      }
      if (HWND log = ToolWindows[kToolConnectionLog] ? ToolWindows[kToolConnectionLog]->GetHandle() : nullptr) {
        PostMessageA(log, WM_CLOSE, 0, 0);
        PostMessageA(handle, WM_CLOSE, 0, 0);
        return 0;
      }
      if (HWND setup = data.ClientSetupDialog ? data.ClientSetupDialog->GetHandle() : nullptr) {
        PostMessageA(setup, WM_CLOSE, 0, 0);
        PostMessageA(handle, WM_CLOSE, 0, 0);
        return 0;
      }
      if (MemoryWindow) {
        PostMessageA(MemoryWindow->GetHandle(), WM_CLOSE, 0, 0);
        PostMessageA(handle, WM_CLOSE, 0, 0);
        return 0;
      }
      if (HWND server = ToolWindows[kToolNetworkServer] ? ToolWindows[kToolNetworkServer]->GetHandle() : nullptr) {
        PostMessageA(server, WM_CLOSE, 0, 0);
        PostMessageA(handle, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_DESTROY:
      // The framework lets go of the handle here, before the destructor
      // saves the settings: the placement is taken while it still works.
      TakePlacement();
      break;
    case WM_ACTIVATE:
      if (!Destroying) {
        InvalidateClock();
        if (HDC dc = GetWindowDC(handle)) {
          DrawClock(dc);
          ::ReleaseDC(handle, dc);
        }
      }
      break;
    case WM_SIZE:
      if (wParam == SIZE_MAXIMIZED) {
        RECT r;
        GetWindowRect(handle, &r);
        const int width = r.right - r.left;
        RECT frame = {width - 300, -GetSystemMetrics(SM_CYMENU), width, 0};
        RedrawWindow(handle, &frame, nullptr, RDW_FRAME | RDW_INVALIDATE);
      }
      break;
    case WM_NCPAINT: {
      TmyComponent::WndProc(message, wParam, lParam);
      HDC dc = GetWindowDC(handle);
      if (!dc) return 0;
      if (wParam != 1) {
        RECT box, window;
        if (GetRgnBox(reinterpret_cast<HRGN>(wParam), &box) != ERROR && GetWindowRect(handle, &window)) {
          OffsetRect(&box, -window.left, -window.top);
          IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
        }
      }
      DrawClock(dc);
      ::ReleaseDC(handle, dc);
      return 0;
    }
    case WM_COPYDATA: {
      const COPYDATASTRUCT* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!record) return 0;
      // Records of the wrong size are refused and change nothing; the
      // hand-off and tune requests are applied by the host link.
      if (record->dwData == kHandoffCode) {
        if (record->cbData != kHandoffSize || !record->lpData) return 0;
        TK418HandoffRecord handoff;
        std::memcpy(&handoff, record->lpData, sizeof handoff);  // the sender's bytes, of any alignment
        if (!Destroying) ApplyHandoff(&handoff);
        break;
      }
      if (record->dwData == 4 || record->dwData == 7) {
        if (record->cbData != kTuneRequestSize || !record->lpData || Destroying) return 0;
        TK418TuneRequest request;
        std::memcpy(&request, record->lpData, sizeof request);
        return OnTuneRequest(&request, record->dwData == 7);
      }
      break;
    }
    case WM_WININICHANGE:
      if (ClockFont) DeleteObject(ClockFont);
      ClockFont = nullptr;
      break;
    case WM_GETMINMAXINFO: {
      MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (info) info->ptMinTrackSize = {2 * GetSystemMetrics(SM_CXFRAME) + 1024, 500};
      if (info) SetMaximisedPlacement(info);
      break;
    }
    case kRecorderRequest:
      TK418Recorder::HandleUIRequest(wParam, reinterpret_cast<TK418Recorder*>(lParam));
      return 0;
    case kPluginNotify:
      if (!Destroying) {
        const LONG bits = InterlockedExchange(&PendingNotifications, 0);
        if (bits & (1 << 1)) NotifyPlugins(kNotifyCorrectionChanged, 1, 0, nullptr);
        if (bits & (1 << 2)) NotifyPlugins(kNotifyCorrectionChanged, 2, 0, nullptr);
      }
      return 0;
    case kRemoteUpdate:
      RemoteUpdateCount += wParam ? 1 : -1;
      return 0;
    default:
      break;
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}

void TK418window::DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) {
  (void)wParam, (void)lParam;
  if (id < 32 || Destroying) return;
  switch (id) {
    case kRedrawMessage:
      if (Panel) OnIFRedraw();
      break;
    case kStreamEndMessage:
      // A playback the library found at its end: wparam 0 the DDC playback,
      // 1 to 3 the playback of the panel's channel at position wparam - 1.
      if (wParam == 0) {
        TraceDebug(this, 0, "Stopping DDC");
        if (Panel) Panel->StopDDCPlayback();
      } else if (wParam <= 3 && Panel) {
        if (TK418virtDemod* demod = Panel->GetDemod(static_cast<int>(wParam) - 1)) {
          const uint32_t number = static_cast<uint32_t>(demod->GetChannelIndex());
          data.Device->StopAudio(number);
          Panel->StopChannelPlayback(demod);
          data.Device->StartAudio(number, 960);
        }
      }
      break;
    case kMemoryWindowMessage:
      ShowMemoryWindow();
      break;
    case kTitleMessage:
      RefreshTitle();
      break;
    case kStartServerMessage:
      RunMenuCommand(kMenuNetworkServer);
      break;
    case kMemorySaveFailedMessage:
      MessageBox(MemorySaveFailedText(), MB_OK | MB_ICONWARNING);
      break;
    case kKeptFileMessage:
      if (KeptFileNotice.GetLength()) {
        const TmyString text = KeptFileNotice;
        KeptFileNotice = TmyString();
        MessageBox(text, MB_OK | MB_ICONWARNING);
      }
      break;
    default:
      break;
  }
}

void TK418window::RefreshTitle() {
  // The client link: up (the serial number is the server's), being set
  // up, or none.
  TK418NetClientLink* client = data.Client;
  const bool connected = client && client->IsLinkUp();
  const bool connecting = client && !connected && client->IsLinkReady();
  const bool local = !connected && !connecting && data.Device;
  // The local receiver again: its description re-read (at most 20
  // channels) before the title shows its serial number, not the server's.
  if (local) {
    data.Device->GetDeviceInfo(&data.DeviceInfo, sizeof data.DeviceInfo);
    if (data.DeviceInfo.ChannelCount > kMaxChannels) data.DeviceInfo.ChannelCount = kMaxChannels;
  }
  char serial[9] = {};
  std::memcpy(serial, data.DeviceInfo.SerialNumber, 8);
  TmyString title = TmyString("VQ-Halvex - #") + serial;
  if (connected) {
    title += TmyString(" ") + TableText(92) + " " + client->GetServerName();
    if (!data.ClientIsMaster) title += TmyString(" ") + TableText(93);
  } else if (connecting) {
    title += TmyString(" ") + TableText(94);
  } else if (gNetClientMode) {
    title = TmyString("VQ-Halvex - ") + *gTextTable.GetString(95);
  }
  TK418Recorder* ddcRecorder = Panel ? Panel->GetRecorder() : nullptr;
  // The DDC recorder's strip shows the (maybe changed) mode.
  if (ddcRecorder) ddcRecorder->OnChange.Invoke(ddcRecorder);
  if (connected) {
    // The server's spectra replace the local ones: the wide-band trace
    // waits for the first line from the server; what works only on the
    // local receiver is grayed.
    SetClientMenuState(true);
    if (HFScope) HFScope->ClearTraces();
    if (Panel) Panel->SetDDCRefresh(20);
  } else if (connecting) {
    if (!ToolWindows[kToolConnectionLog]) RunMenuCommand(kMenuConnectionLog);
  } else if (local) {
    // The recordings of the other receiver stopped and the local stream
    // restarted; the menu items grayed while connected back.
    SetClientMenuState(false);
    if (ddcRecorder && ddcRecorder->IsRecording()) ddcRecorder->StopRecordingOnUIThread();
    if (Panel)
      for (unsigned p = 0; p < data.RXCount; ++p) {
        TK418virtDemod* demod = Panel->GetDemod(static_cast<int>(p));
        TK418Recorder* recorder = demod ? demod->GetRecorder() : nullptr;
        if (recorder && recorder->IsRecording()) recorder->StopRecordingOnUIThread();
      }
    if (!gNetClientMode) data.Device->StartIF(50);
  }
  SetWindowText(title.GetText());
  SendTitleToHost();
}

void TK418window::NotifyPlugins(uint32_t code, int32_t a, int32_t b, void* p) { OnPluginNotify.Invoke(code, a, b, p); }

void TK418window::QueueNotification(int bit) {
  LONG seen = PendingNotifications;
  for (;;) {
    const LONG wanted = seen | static_cast<LONG>(1u << bit);
    const LONG found = InterlockedCompareExchange(&PendingNotifications, wanted, seen);
    if (found == seen) break;
    seen = found;
  }
  // Whoever found the word empty posts the one message of the batch.
  if (seen == 0) PostMessageA(handle, kPluginNotify, 0, 0);
}

void TK418window::BeginRemoteUpdate() { PostMessageA(handle, kRemoteUpdate, 1, 0); }
void TK418window::EndRemoteUpdate() { PostMessageA(handle, kRemoteUpdate, 0, 0); }

bool TK418window::LowerBusyCount() {
  if (BusyCount > 0) --BusyCount;
  if (BusyCount != 0 || !Closing || Destroying) return false;
  PostMessageA(handle, WM_CLOSE, 0, 0);
  return true;
}

BOOL TK418window::CallOnUIThread(WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutA(handle, kRecorderRequest, wParam, lParam, SMTO_BLOCK, 2000, &result)) return TRUE;
  return SendNotifyMessageA(handle, kRecorderRequest, wParam, lParam);
}

bool TK418window::GetClockRect(RECT* r) {
  MENUBARINFO bar = {};
  bar.cbSize = sizeof bar;
  if (!GetMenuBarInfo(handle, OBJID_MENU, 0, &bar)) return false;
  RECT window;
  GetWindowRect(handle, &window);
  *r = bar.rcBar;
  OffsetRect(r, -window.left, -window.top);
  return r->right > r->left;
}

void TK418window::InvalidateClock() {
  RECT r;
  if (!GetClockRect(&r)) return;
  // Client coordinates: the frame redraw takes the bar above the client.
  POINT origin = {0, 0};
  ClientToScreen(handle, &origin);
  RECT window;
  GetWindowRect(handle, &window);
  OffsetRect(&r, window.left - origin.x, window.top - origin.y);
  if (r.right - r.left > kClockWidth) r.left = r.right - kClockWidth;
  RedrawWindow(handle, &r, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

TmyString TK418window::FormatDateTime(int64_t time) {
  TmyDateTime t(time);
  if (data.UTC) t.ToUniversalTime();
  TmyString text = t.FormatDate(nullptr) + " " + t.FormatTime(data.Time12 ? "hh':'mm':'ss tt" : "HH':'mm':'ss");
  if (data.UTC) text += " (UTC)";
  return text;
}

void TK418window::DrawClock(HDC dc) {
  RECT r;
  if (!GetClockRect(&r)) return;
  if (!ClockFont) {
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      ClockFont = CreateFontIndirectA(&metrics.lfMenuFont);
  }
  const TmyString text = FormatDateTime(MainNow(true));
  OffsetRect(&r, -kClockInset, 0);
  HGDIOBJ oldFont = ClockFont ? SelectObject(dc, ClockFont) : nullptr;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour =
      ::SetTextColor(dc, GetSysColor(GetActiveWindow() == handle ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
  ::DrawTextA(dc, text.GetText(), static_cast<int>(text.GetLength()), &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  ::SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont) SelectObject(dc, oldFont);
}
