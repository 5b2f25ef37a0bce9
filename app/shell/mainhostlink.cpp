// The program's links to other programs through window messages: the host
// program that runs it hidden and shows, steps and frames it, and the
// sibling receiver programs that the active channel's tuning is handed to
// and taken from. The host link's operations live here, beside the main
// window they drive.
#include <algorithm>
#include <cstring>

#include "demodUnit.h"
#include "k418handoff.h"
#include "k418hostlink.h"
#include "k418modes.h"
#include "k418netclient.h"
#include "k418tunerequest.h"
#include "mainUnit.h"
#include "myapplication.h"
#include "mybutton.h"
#include "myfloatedit.h"
#include "myobject.h"
#include "panelUnit.h"
#include "startupglobals.h"
#include "texttable.h"

namespace {

constexpr UINT kHostShow = 1025;
constexpr UINT kHostClose = 1027;
constexpr UINT kHostStep = 1036;
constexpr UINT kHostFrame = 1043;
// Goes into the dwData field of a WM_COPYDATA record, so the receiver can tell a title from other
// copied data; it is not a window message number.
constexpr ULONG_PTR kTitleCode = 1024;
constexpr UINT kFrameTimer = 11;
// Both waits are in milliseconds and block the calling thread, so a hung receiver can hold this
// program up for as long as 5 seconds, or 1 second on a handoff.
constexpr DWORD kHostWait = 5000;
constexpr DWORD kHandoffWait = 1000;
// A sibling's caption names its program in front and its serial number
// after "#"; shorter captions are no receiver program's.
constexpr unsigned kShortestCaption = 18;

// Carried through the LPARAM of EnumThreadWindows. It can live on the caller's stack because the
// enumeration finishes before that call returns.
struct ThreadWindows {
  HWND skip;
  TmyList* list;
};

// Windows that are already hidden are not listed, so a later show does not bring up a window that
// was hidden for its own reasons.
BOOL CALLBACK HideThreadWindow(HWND window, LPARAM context) {
  auto* windows = reinterpret_cast<ThreadWindows*>(context);
  if (window != windows->skip && IsWindowVisible(window)) {
    windows->list->Insert(window, ~0u);
    ShowWindow(window, SW_HIDE);
  }
  return TRUE;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A window must pass two tests: one of the three class names, compared without case, and one of
// the three caption beginnings, compared with case. Returning TRUE for a window that fails keeps
// the enumeration going.
BOOL CALLBACK CollectSibling(HWND window, LPARAM context) {
  char className[64] = {}, caption[256] = {};
  GetClassNameA(window, className, sizeof className);
  if (lstrcmpiA(className, "TTarselform") != 0 && lstrcmpiA(className, "TmyComponent") != 0 &&
      lstrcmpiA(className, "Quellant_Drosul") != 0)
    return TRUE;
  const int length = GetWindowTextA(window, caption, sizeof caption);
  if (length <= static_cast<int>(kShortestCaption)) return TRUE;
  if (StartsWith(caption, "Quellant Pemo") || StartsWith(caption, "VQ-Halvex") || StartsWith(caption, "Quellant Drosul"))
    reinterpret_cast<TmyList*>(context)->Insert(window, ~0u);
  return TRUE;
}

// The caption of a window, cut to the 128 characters an item shows.
TmyString CaptionOf(HWND window) {
  char caption[129] = {};
  GetWindowTextA(window, caption, sizeof caption);
  return caption;
}

}  // namespace

// ---------------------------------------------------------------------------
// The host link

bool TK418HostLink::PostToHost(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a window PostMessage would post to this thread's own queue.
  return hostWindow && PostMessageA(hostWindow, message, wParam, lParam);
}

// True means the host took the message within the wait; its reply value is dropped. The call is
// synchronous, so lParam may point to the caller's local data.
bool TK418HostLink::SendToHost(UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  return hostWindow && SendMessageTimeoutA(hostWindow, message, wParam, lParam, SMTO_NORMAL, kHostWait, &result);
}

// For a window of another thread this returns without waiting, so lParam must not point to memory
// that the caller soon releases.
bool TK418HostLink::NotifyHost(UINT message, WPARAM wParam, LPARAM lParam) {
  return hostWindow && SendNotifyMessageA(hostWindow, message, wParam, lParam);
}

// Sends a title only when it differs from the last one delivered. lastTitle changes after a
// successful send, so a title lost to a timeout goes out again on the next call with the same
// text.
void TK418HostLink::SendTitle(const TmyString& text) {
  if (!hostWindow || text == lastTitle) return;
  COPYDATASTRUCT record = {kTitleCode, text.GetLength(), text.GetText()};
  const WPARAM from = reinterpret_cast<WPARAM>(mainWindow ? mainWindow->GetHandle() : nullptr);
  if (SendToHost(WM_COPYDATA, from, reinterpret_cast<LPARAM>(&record))) lastTitle = text;
}

// Hiding records the visible windows of the calling thread and hides them; showing brings back
// exactly that list, then empties it. Repeating the current state does nothing, so a second hide
// cannot disturb the list. The main window is kept out of the list because the show path treats it
// separately.
void TK418HostLink::SetVisible(bool visible) {
  if (visible == windowsVisible) return;
  windowsVisible = visible;
  HWND main = mainWindow ? mainWindow->GetHandle() : nullptr;
  if (!visible) {
    ThreadWindows windows = {main, &hiddenWindows};
    EnumThreadWindows(GetCurrentThreadId(), HideThreadWindow, reinterpret_cast<LPARAM>(&windows));
    return;
  }
  if (main && !keepMainHidden) {
    SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(main, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    UpdateWindow(main);
  }
  // Each window is placed below the one before it, so the list order becomes the stacking order:
  // with A, B and C listed, the result from the top is main, A, B, C.
  HWND after = keepMainHidden || !main ? HWND_TOP : main;
  for (int i = 0; i < hiddenWindows.GetCount(); ++i) {
    HWND window = static_cast<HWND>(hiddenWindows.GetItem(static_cast<unsigned>(i)));
    // With the main window staying hidden the first of them takes its place.
    const UINT activation = i == 0 && keepMainHidden ? 0 : SWP_NOACTIVATE;
    SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | activation);
    UpdateWindow(window);
    after = window;
  }
  if (main && keepMainHidden) ShowWindow(main, SW_HIDE);
  hiddenWindows.Clear();
}

// For a window that turns up while the program is hidden: it is noted here and appears with the
// next show. An earlier entry is removed first, so a window is listed once.
void TK418HostLink::AddWindow(HWND window) {
  if (windowsVisible) return;
  const int at = hiddenWindows.IndexOf(window);
  if (at >= 0) hiddenWindows.Remove(static_cast<unsigned>(at));
  hiddenWindows.Insert(window, ~0u);
}

void TK418HostLink::SetMuted(bool on) {
  if (on == muted) return;
  // Stored before the panel is asked to apply the volumes again, so the new state is already in
  // place during that call.
  muted = on;
  if (mainWindow && mainWindow->GetPanel()) mainWindow->GetPanel()->ApplyVolumeToChannels();
}

// ---------------------------------------------------------------------------
// The main window's side

void TK418window::ShowHostedWindows(bool visible) { gHostLink.SetVisible(visible); }

void TK418window::SendTitleToHost() {
  if (!gHostLink.hosted) return;
  // One byte more than is copied: the zero fill ends the string even when all eight characters of
  // the serial number are used.
  char serial[9] = {};
  std::memcpy(serial, data.DeviceInfo.SerialNumber, 8);
  gHostLink.SendTitle(gNetClientMode && !ClientLinkIsUp() ? TmyString("Network client") : TmyString(serial));
}

bool TK418window::ServerWindowIsOpen() const { return ToolWindows[kToolNetworkServer] != nullptr; }

bool TK418window::ClientLinkIsUp() const { return data.Client && data.Client->IsLinkUp(); }

// Returns true when the message is one of the four host commands, even if it is ignored because
// the program is not hosted or is being destroyed. False leaves the message to the caller.
bool TK418window::HandleHostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kHostShow && message != kHostClose && message != kHostStep && message != kHostFrame) return false;
  if (!gHostLink.hosted || Destroying) return true;
  switch (message) {
    case kHostShow:
      if (!wParam) {
        gHostLink.SetMuted(lParam == 0);  // lparam: keep the sound
        gHostLink.SetVisible(false);
      } else {
        gHostLink.SetVisible(true);
        gHostLink.SetMuted(false);
        SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetActiveWindow(handle);
        SetForegroundWindow(handle);
        UpdateWindow(handle);
      }
      break;
    case kHostClose:
      // Posted, not sent, so this handler returns to the host before the close begins.
      PostMessageA(handle, WM_CLOSE, 0, 0);
      break;
    case kHostStep:
      if (Panel && !ServerWindowIsOpen()) Panel->StepCommand(static_cast<int>(wParam), static_cast<int>(lParam));
      break;
    case kHostFrame: {
      LONG style = GetWindowLongA(handle, GWL_STYLE);
      // A nonzero wParam strips the caption and sizing border, zero restores them. Windows caches
      // the frame, so the new style needs the SWP_FRAMECHANGED call that follows.
      style = wParam ? style & ~(WS_CAPTION | WS_THICKFRAME) : style | WS_CAPTION | WS_THICKFRAME;
      SetWindowLongA(handle, GWL_STYLE, style);
      SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
      ::InvalidateRect(handle, nullptr, TRUE);
      SetTimer(kFrameTimer, 500);  // applied once more when the host has settled
      break;
    }
    default:
      break;
  }
  return true;
}

// Makes the short menu text from a caption: "VQ-Halvex Receiver #AB12CD34" becomes "Halvex:
// AB12CD34". A caption without "#" keeps just the program name, and one of 18 characters or fewer
// gives an empty text, which BuildHandoffList skips.
TmyString TK418window::HandoffItemText(const TmyString& caption) {
  const char* text = caption.GetText();
  const unsigned length = caption.GetLength();
  if (length <= kShortestCaption) return "";
  if (std::strstr(text, "Drosul")) return TmyString("Drosul: ") + TmyString(text + kShortestCaption, static_cast<int>(std::min(8u, length - kShortestCaption)));
  TmyString item = std::strstr(text, "Pemo") ? "Pemo: " : "Halvex: ";
  if (const char* hash = std::strchr(text, '#')) {
    // The index just past the "#". It is at most the caption's length, so the unsigned subtraction
    // below cannot wrap.
    const unsigned after = static_cast<unsigned>(hash + 1 - text);
    item += TmyString(hash + 1, static_cast<int>(std::min(8u, length - after)));
  }
  return item;
}

void TK418window::BuildHandoffList() {
  HandoffWindows.Clear();
  EnumWindows(CollectSibling, reinterpret_cast<LPARAM>(&HandoffWindows));
  const int self = HandoffWindows.IndexOf(handle);
  // Our own window passes the same tests as a sibling. It must leave the list before the menu is
  // built, since menu commands are numbered by list position.
  if (self >= 0) HandoffWindows.Remove(static_cast<unsigned>(self));
  if (!HandoffMenu) return;
  while (GetMenuItemCount(HandoffMenu) > 0) DeleteMenu(HandoffMenu, 0, MF_BYPOSITION);
  const TmyString refresh = *gTextTable.GetString(52);
  AppendMenuA(HandoffMenu, MF_STRING, kHandoffRefreshCommand, refresh.GetText());
  if (HandoffWindows.GetCount() > 0) AppendMenuA(HandoffMenu, MF_SEPARATOR, 0, nullptr);
  for (int i = 0; i < HandoffWindows.GetCount(); ++i) {
    const TmyString item = HandoffItemText(CaptionOf(static_cast<HWND>(HandoffWindows.GetItem(static_cast<unsigned>(i)))));
    if (item.GetLength() == 0) continue;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID;
    info.fType = MFT_RADIOCHECK;
    // The command number carries the position in HandoffWindows, the index that HandOff looks up.
    // A skipped window therefore leaves a gap: the third window gets first command + 2 even if the
    // second has no item.
    info.wID = kHandoffFirstCommand + static_cast<UINT>(i);
    info.dwTypeData = const_cast<char*>(item.GetText());
    InsertMenuItemA(HandoffMenu, static_cast<UINT>(GetMenuItemCount(HandoffMenu)), TRUE, &info);
  }
}

// Without an active channel the record keeps its default values.
void TK418window::FillHandoff(TK418HandoffRecord* record) {
  *record = TK418HandoffRecord();
  TK418virtDemod* channel = Panel ? Panel->GetActiveChannel() : nullptr;
  if (!channel) return;
  const TK418DemodSettings* s = channel->GetSettings();
  const TK418ModeSettings* mode = channel->GetModeSettings(-1);
  record->Frequency = Panel->GetActiveRXFrequency();
  const uint32_t code = ModeCodeOf(s->ModeIndex);
  record->Mode = code == 0xFFFFFFFFu ? 0 : static_cast<int32_t>(code);
  record->Bandwidth = mode ? mode->Bandwidth : 0;
  record->Gain = s->ManGain;
  record->LevelOffsetHigh = Panel->GetLevelOffset() >= 12 ? 1 : 0;
  // 0 stands for AGC off and 1 to 3 for the indexes 0 to 2, so index 1 is sent as 2. Another index
  // is sent as kHandoffKeep, which makes ApplyHandoff leave the AGC alone.
  if (!s->IsAGC) record->AGC = 0;
  else record->AGC = s->SAGCindex >= 0 && s->SAGCindex <= 2 ? s->SAGCindex + 1 : kHandoffKeep;
  record->SquelchLevel = static_cast<double>(s->LSquelch);
  // The level squelch counts only while the channel's squelch is on.
  record->SquelchFlags = s->SquelchValid && (s->SquelchFlags & 1) ? 1 : 0;
}

// The index refers to the list as last built. The record can stay on the stack because WM_COPYDATA
// is sent synchronously.
void TK418window::HandOff(unsigned index) {
  if (index >= static_cast<unsigned>(HandoffWindows.GetCount())) return;
  HWND sibling = static_cast<HWND>(HandoffWindows.GetItem(index));
  TK418HandoffRecord record;
  FillHandoff(&record);
  COPYDATASTRUCT copy = {kHandoffCode, sizeof record, &record};
  DWORD_PTR result = 0;
  // A sibling that does not answer in time loses the record; nothing is said.
  SendMessageTimeoutA(sibling, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, kHandoffWait, &result);
}

void TK418window::ApplyHandoff(const TK418HandoffRecord* record) {
  TK418virtDemod* channel = Panel ? Panel->GetActiveChannel() : nullptr;
  if (!channel || !record) return;
  // The mode is set before the bandwidth, which belongs to the settings of a mode. A code that
  // matches no mode leaves the current one in place, and the remaining values are still applied.
  for (int index = 0; index < kModeCount; ++index)
    if (ModeCodeOf(index) == static_cast<uint32_t>(record->Mode)) {
      channel->SetMode(static_cast<unsigned>(index));
      break;
    }
  channel->SetBandwidth(record->Bandwidth);
  // Tuned as a typed entry: the frequency edit's own change handler applies
  // it, with the band rules of a user's entry.
  Panel->RaiseForcedEdit();
  Panel->FrequencyEdit->SetValue(static_cast<int64_t>(record->Frequency));
  Panel->LowerForcedEdit();
  channel->SetGain(record->Gain);
  // A NaN level names no threshold: the channel's squelch stays as it is.
  TK418SquelchRecord squelch = {};
  if (TK418Panel::SquelchLevelFromRecord(record->SquelchLevel, &squelch.Level))
    Panel->SetSquelchOverride(&squelch, record->SquelchFlags);
  if (record->AGC != kHandoffKeep) Panel->SetAGC(record->AGC);
  Panel->PostSetupUI();
}

// Returns 1 when the request was applied and 0 when it was refused or failed. The refusals come
// before the power button is touched, so a refused request does not switch the receiver on.
int TK418window::OnTuneRequest(const TK418TuneRequest* request, bool retry) {
  if (!Panel || !request) return 0;
  // The receiver serves clients, waits for a server, or is steered by
  // another client: another program must not retune it.
  if (ServerWindowIsOpen()) return 0;
  const bool connected = ClientLinkIsUp();
  if (gNetClientMode && !connected) return 0;
  if (connected && !data.ClientIsMaster) return 0;
  // Scanner states 1 to 4 all give a nonzero value here, so a request is refused in each of them.
  if (GetScannerState() != 0) return 0;
  // Pressed down first: a click on a button that is up runs the off path.
  if (PowerButton && !PowerButton->IsDown()) PowerButton->SetDown(1, 1);
  if (!retry) return Panel->ApplyTuneRequest(*request) ? 1 : 0;
  // Up to five tries. After each failure playback is stopped and the waiting messages are
  // processed before the next try, so other handlers of this window can run inside the loop.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (Panel->ApplyTuneRequest(*request)) return 1;
    Panel->StopAllPlayback();
    gApplication.ProcessMessages();
  }
  return 0;
}
