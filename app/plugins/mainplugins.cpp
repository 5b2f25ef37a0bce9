// The main window as the radio plug-ins see: the host's set-up, loading and
// shutdown, the radio description, the receiver commands and queries, and
// the five plug-in menus with their check marks.
#include <cstdlib>
#include <cstring>

#include "demodUnit.h"
#include "k418modes.h"
#include "kvphost.h"
#include "kvpradio.h"
#include "mainUnit.h"
#include "myapplication.h"
#include "mybutton.h"
#include "myintedit.h"
#include "mymenu.h"
#include "panelUnit.h"

namespace {

// Ties the main window to a plug-in host object: the host calls the window for commands and
// queries, and the window sends its own news out through OnPluginNotify. SetUpPlugins must run
// first, because the later steps use the host it creates; LoadPluginModules comes before
// StartPluginsAtStart, which works from the host's list, and DeletePluginHost comes last. Commands
// act on the Panel or on the window's buttons, while queries read the active demodulator's
// settings and results. In both, a code that isn't handled leaves the result as the caller set it.
int32_t Address(const void* p) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p)); }

// The menu of a category: 1 Trunking, 2 Signal processing, 3 Decoders,
// 4 Demodulators, any other General purpose; the menus come in the order
// of their captions 68 to 72.
int MenuOfCategory(int category) {
  // The number can't serve as an index as it stands, since categories 1 and 2 trade places.
  // Anything outside 1 to 4 lands in menu 0, which keeps the result within the five entries of
  // PluginMenus.
  switch (category) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    case 4: return 4;
    default: return 0;
  }
}

// Sets a toggle button and runs its click, as a press would.
void SetAndClick(Tmy_Btn2* button, bool down) {
  // The state is set before the handler runs, so the handler finds the button in its new position.
  // It runs even when the button already stood that way.
  button->SetDown(down ? 1 : 0, 0);
  button->OnClick.Invoke(button);
}

// Copies byte by byte, so the target needn't be aligned for T. Callers check the room first: an
// int64_t at offset 8 needs a buffer of 16 bytes.
template <class T>
void Put(void* p, int offset, T value) {
  std::memcpy(static_cast<uint8_t*>(p) + offset, &value, sizeof value);
}
// The counterpart of Put. T has to be named at the call, as nothing in the arguments gives it
// away.
template <class T>
T Take(const void* p, int offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(p) + offset, sizeof value);
  return value;
}

}  // namespace

// ---- Set-up and shutdown -------------------------------------------------------

void TK418window::SetUpPlugins() {
  data.PluginHost = new TmyKVPserver(kKvpHostIdentification);
  // Filled before the handlers are bound, so GetRadioDescription has a block to hand out once the
  // host can ask for it.
  FillRadioDescription();
  TmyKVPserver* host = data.PluginHost;
  host->OnLoadPlugin.Bind(&TK418window::OnPluginLoading, this);
  host->OnPluginStarted.Bind(&TK418window::CheckPluginEntries, this);
  host->OnPluginStopped.Bind(&TK418window::UncheckPluginEntries, this);
  host->OnCallback.Bind(&TK418window::DoPluginCommand, this);
  host->OnGetRadioDescription.Bind(&TK418window::GetRadioDescription, this);
  host->OnQuery.Bind(&TK418window::DoPluginQuery, this);
  // The opposite direction to the binds above: here the window's event calls the host.
  // DeletePluginHost undoes it.
  OnPluginNotify.Bind(&TmyKVPserver::Notify, host);
}

void TK418window::LoadPluginModules() {
  // The option is compared in lower case, so /NoKVP works too. It skips only the loading; the host
  // object still exists and simply gets no modules from here.
  for (unsigned i = 1; i < gApplication.GetParamCount(); ++i)
    if (gApplication.GetParam(i).ToLower() == "/nokvp") return;
  data.PluginHost->LoadPlugins("", ".kvp");
}

void TK418window::StartPluginsAtStart() {
  // The menus come first so that an entry is there to be checked when the host reports a plug-in
  // as started.
  FillPluginMenus();
  TmyKVPserver* host = data.PluginHost;
  for (int i = 0; i < host->GetPluginCount(); ++i) {
    const TmyString name = host->GetPluginName(i);
    if (host->GetPluginFlags(name) & kKvpFlagAutoStart) host->StartPlugin(name);
  }
  // Windows doesn't repaint a menu bar by itself after its entries change.
  if (PluginMenuBar) ::DrawMenuBar(handle);
}

void TK418window::ShutDownPlugins() {
  // The host itself lives on to the end of the destructor: stream threads
  // may still broadcast, to nobody now.
  if (data.PluginHost) data.PluginHost->UnloadPlugins();
  // Freed only after the unloading, because plug-ins may have kept this address from
  // GetRadioDescription.
  FreeRadioDescription(data.RadioDescription);
  // With null here SetDescriptionRange returns at its first test and GetRadioDescription answers
  // 0.
  data.RadioDescription = nullptr;
}

void TK418window::DeletePluginHost() {
  // Must come before the delete, or the next notification would call into a freed object. An event
  // bound to some other target keeps its binding.
  if (OnPluginNotify.GetTarget() == data.PluginHost) OnPluginNotify.Reset();
  delete data.PluginHost;
  // A second call then passes null to delete, which does nothing.
  data.PluginHost = nullptr;
}

void TK418window::OnPluginLoading(TmyCustomKVPserver*, const TmyString&, int32_t*) {}

// ---- Radio description -------------------------------------------------------------

void TK418window::FillRadioDescription() {
  // One block for the whole run, refilled in place: an address a plug-in
  // kept stays good.
  if (!data.RadioDescription) {
    // If this fails the pointer stays null, nothing is announced, and the next call tries again.
    data.RadioDescription = static_cast<KvpRadioDescription*>(std::malloc(sizeof(KvpRadioDescription)));
    if (!data.RadioDescription) return;
  }
  FillKvpRadioDescription(data.RadioDescription, data.DeviceInfo.SerialNumber, KvpVersionDigits(),
                          data.Range50MHz != 0);
  // Sent after the refill, so a plug-in that reads through its pointer on this notice finds the
  // new contents.
  NotifyPlugins(KVP_NOTIFY_RADIO_DESCRIPTION, 0, kKvpDescriptionSize, data.RadioDescription);
}

void TK418window::SetDescriptionRange(bool range50MHz) {
  if (!data.RadioDescription) return;
  // The range is in kHz: 50000 for 50 MHz, 32000 for 32 MHz. Without a block nothing is lost,
  // since FillRadioDescription takes the range from data.Range50MHz when it makes one.
  data.RadioDescription->Range[1] = range50MHz ? 50000 : 32000;
  NotifyPlugins(KVP_NOTIFY_RADIO_DESCRIPTION, 0, kKvpDescriptionSize, data.RadioDescription);
}

// Hands out the block itself, not a copy, so a plug-in sees later changes through the same
// address.
void TK418window::GetRadioDescription(TmyCustomKVPserver*, int32_t* out) { *out = Address(data.RadioDescription); }

// ---- Receiver commands ------------------------------------------------------------

void TK418window::DoPluginCommand(TmyCustomKVPserver*, int32_t code, int32_t a, int32_t b, void* p,
                                  int32_t* result) {
  TK418virtDemod* active = Panel ? Panel->GetDemod(-1) : nullptr;
  // A result of 0 means the command was taken. Some cases, such as the frequency, answer 0 even
  // without a Panel; others, such as the mode, only when the Panel accepts the value.
  switch (code) {
    case KVP_CMD_POWER:
      SetAndClick(PowerButton, a != 0);
      *result = 0;
      break;
    case KVP_CMD_FREQUENCY:
      if (Panel) Panel->SetFreq(static_cast<uint32_t>(a));
      *result = 0;
      break;
    case KVP_CMD_DDC_FREQUENCY:
      if (Panel) Panel->TuneDDC(static_cast<uint32_t>(a), false);
      *result = 0;
      break;
    case KVP_CMD_MODE:
      if (Panel && Panel->SetMode(a)) *result = 0;
      break;
    case KVP_CMD_BANDWIDTH:
      if (Panel && Panel->SetBandwidth(a)) *result = 0;
      break;
    case KVP_CMD_DDC_RATE:
      // The buffer holds a selector, which must be 1, and the wanted rate at offset 4, hence the
      // minimum of 8 bytes.
      if (b >= 8 && p && Take<uint32_t>(p, 0) == 1) {
        const uint32_t rate = Take<uint32_t>(p, 4);
        const int count = data.DDCSampleRates.GetCount();
        // DDCType is tested against the list before it is used as an index. Asking for the rate
        // already in use changes nothing and still answers 0.
        if (data.DDCType < static_cast<uint32_t>(count) && rate != data.DDCSampleRates.GetValue(data.DDCType)) {
          int best = -1;
          uint64_t bestDistance = 0;
          for (int i = 0; i < count; ++i) {
            const uint32_t r = data.DDCSampleRates.GetValue(static_cast<unsigned>(i));
            // The values are unsigned, so the smaller is taken from the larger; the other way
            // round would wrap to a huge distance.
            const uint64_t distance = r > rate ? r - rate : rate - r;
            // Only a strictly smaller distance wins, so the earlier of two equally near rates
            // stays. With rates 100, 200 and 400 and a request for 300, the distances are 200, 100
            // and 100, and index 1 is kept.
            if (best < 0 || distance < bestDistance) best = i, bestDistance = distance;
          }
          if (best >= 0 && static_cast<uint32_t>(best) != data.DDCType && Panel) Panel->SetDDCIndex(best);
        }
        *result = 0;
      }
      break;
    case KVP_CMD_SQUELCH:
      if (Panel && Panel->SetSquelchOverride(static_cast<const TK418SquelchRecord*>(p), static_cast<unsigned>(a)))
        *result = 0;
      break;
    case KVP_CMD_PREAMP:
      SetAndClick(PreampButton, a != 0);
      *result = 0;
      break;
    case KVP_CMD_ATTENUATOR:
      // Button and edit are both set before the click handler runs, so it sees the new pair. An a
      // of 0 releases the button and leaves the edit's value alone.
      AttenButton->SetDown(a != 0 ? 1 : 0, 0);
      if (a != 0) AttenEdit->SetValue(a);
      AttenButton->OnClick.Invoke(AttenButton);
      *result = 0;
      break;
    case KVP_CMD_AGC:
      if (Panel && Panel->SetAGC(a)) *result = 0;
      break;
    case KVP_CMD_GAIN:
    case KVP_CMD_GAIN2:
      if (Panel && Panel->SetGain(a)) *result = 0;
      break;
    case KVP_CMD_FREQUENCY_INFO: {
      // Layout: a selector at offset 0 and a 64-bit value at offset 8, 16 bytes in all.
      // KVP_QUERY_FREQUENCY_INFO uses the same layout and the same selectors 0 to 3.
      if (b < 16 || !p) break;
      const uint32_t kind = Take<uint32_t>(p, 0);
      const int64_t value = Take<int64_t>(p, 8);
      if (kind == 0) {
        // The old offset is saved because data already holds the new one when ApplyDisplayOffset
        // needs both.
        const uint64_t previous = data.DisplayOffset;
        data.DisplayOffset = static_cast<uint64_t>(value);
        ApplyDisplayOffset(previous);
      } else if (kind == 1) {
        // Takes the full 64-bit value, where KVP_CMD_DDC_FREQUENCY is limited to the 32 bits of a.
        if (Panel) Panel->TuneDDC(static_cast<uint64_t>(value), false);
      } else if ((kind == 2 || kind == 3) && active) {
        TK418DemodSettings* s = active->GetSettings();
        // One shift is replaced and the other kept, and the tuned frequency is the sum. With the
        // DDC at 7,100,000, a new first shift of 5,000 and a second of -1,000, it becomes
        // 7,104,000.
        const int32_t ddc2 = kind == 2 ? static_cast<int32_t>(value) : s->IFShift;
        const int32_t demod = kind == 3 ? static_cast<int32_t>(value) : s->IFShift2;
        active->SetTuning(static_cast<int64_t>(data.DDCFrequency) + ddc2 + demod, ddc2, demod);
      }
      *result = 0;
      break;
    }
    case KVP_CMD_VOLUME:
      if (Panel && Panel->SetVolume(a)) *result = 0;
      break;
    case KVP_CMD_MUTE:
      if (Panel && Panel->SetMute(a != 0)) *result = 0;
      break;
    case KVP_CMD_AUDIO_FILTER:
      if (a == 2) {
        // These stand when the buffer is short or absent: 8 bytes give both edges, 12 also the
        // de-emphasis, which comes in tenths, so 500 means 50.0.
        int32_t low = 0, high = 16000;
        double deEmphasis = 0.0;
        if (b >= 8 && p) low = Take<int32_t>(p, 0), high = Take<int32_t>(p, 4);
        if (b >= 12 && p) deEmphasis = Take<int32_t>(p, 8) / 10.0;
        if (Panel) Panel->SetAudioFilter(low, high, deEmphasis);
        *result = 0;
      } else if (a == 0) {
        // The a of 0 matches the 0 that KVP_QUERY_AUDIO_FILTER answers for a disabled filter, as 2
        // matches an enabled one.
        if (Panel) Panel->SetAudioFilter(-1, 0, 0.0);
        *result = 0;
      }
      break;
    case KVP_CMD_SELECT_CHANNEL:
      // A negative number is dropped before the cast, which would turn -1 into 4294967295.
      if (Panel && a >= 0) Panel->SetActiveChannel(static_cast<unsigned>(a));
      break;
    case KVP_CB_WINDOW_STATE:
      ShowWindow(handle, a != 0 ? SW_RESTORE : SW_MINIMIZE);
      *result = 0;
      break;
    case KVP_CB_WINDOW_VISIBLE:
      ShowWindow(handle, a != 0 ? SW_SHOW : SW_HIDE);
      *result = 0;
      break;
    default:
      break;
  }
}

// ---- Queries ------------------------------------------------------------------------

void TK418window::DoPluginQuery(TmyCustomKVPserver*, int32_t code, int32_t size, void* p, int32_t* result) {
  // Each pointer depends on the one before, so without a Panel all three are null. A case
  // therefore tests just the pointer it reads.
  TK418virtDemod* active = Panel ? Panel->GetDemod(-1) : nullptr;
  TK418DemodSettings* s = active ? active->GetSettings() : nullptr;
  TK418ModeSettings* mode = active ? active->GetModeSettings(s->ModeIndex) : nullptr;
  const float level = active ? active->GetResults()->RMSLevel : -150.0f;
  switch (code) {
    case KVP_QUERY_POWER:
      *result = PowerButton->IsDown() ? 1 : 0;
      break;
    case KVP_QUERY_FREQUENCY:
      // Only the low 32 bits fit the answer: 4,500,000,000 Hz comes out as 205,032,704.
      if (Panel) *result = static_cast<int32_t>(Panel->GetActiveRXFrequency() & 0xFFFFFFFFu);
      break;
    case KVP_QUERY_MODE:
      if (s) *result = static_cast<int32_t>(ModeCodeOf(s->ModeIndex));
      break;
    case KVP_QUERY_LEVEL:
      // The cast cuts toward zero before the shift by 150, so -73.6 becomes -73 and answers 77.
      if (active) *result = static_cast<int32_t>(level) + 150;
      break;
    case KVP_QUERY_SQUELCH:
      if (Panel) {
        TK418SquelchRecord record = {};
        *result = static_cast<int32_t>(Panel->GetSquelchOverride(&record));
        // Only a buffer that holds the whole record is written.
        if (p && size >= static_cast<int32_t>(sizeof record)) std::memcpy(p, &record, sizeof record);
      }
      break;
    case KVP_QUERY_SQUELCH_STATE:
      if (Panel) {
        // Without a valid active channel the first channel answers instead. The sign is tested
        // before the cast, as -1 is a possible value.
        TK418virtDemod* channel =
            data.ActiveChannel >= 0 && static_cast<uint32_t>(data.ActiveChannel) < data.RXCount ? active
                                                                                                  : Panel->GetDemod(0);
        if (channel) *result = channel->GetResults()->SquelchClosed;
      }
      break;
    case KVP_QUERY_LEVEL_TENTHS:
      if (active) *result = static_cast<int32_t>(level * 10.0f);
      break;
    case KVP_QUERY_ATTENUATOR:
      *result = static_cast<int32_t>(GetAttenuation());
      break;
    case KVP_QUERY_PREAMP:
      *result = PreampButton->IsDown() ? 10 : 0;
      break;
    case KVP_QUERY_BANDWIDTH:
      if (mode) *result = mode->Bandwidth;
      break;
    case KVP_QUERY_AGC:
      // Shifted by one because 0 is taken for AGC off: index 0 answers 1.
      if (s) *result = s->IsAGC ? s->SAGCindex + 1 : 0;
      break;
    case KVP_QUERY_GAIN:
    case KVP_QUERY_GAIN2:
      if (s) *result = s->ManGain;
      break;
    case KVP_QUERY_FREQUENCY_INFO:
      if (size > 15 && p) {
        const uint32_t kind = Take<uint32_t>(p, 0);
        int64_t value = 0;
        // An unknown selector, or a shift without a demodulator, leaves before the write, so the
        // caller's buffer and result stay untouched.
        if (kind == 0) value = static_cast<int64_t>(data.DisplayOffset);
        else if (kind == 1) value = static_cast<int64_t>(data.DDCFrequency);
        else if (kind == 2 && s) value = s->IFShift;
        else if (kind == 3 && s) value = s->IFShift2;
        else break;
        Put(p, 8, value);
        *result = 0;
      }
      break;
    case KVP_QUERY_DDC_RATE:
      if (size > 7 && p && Take<uint32_t>(p, 0) == 1) {
        Put(p, 4, data.DDCSampleRates.GetValue(data.DDCType));
        *result = 0;
      }
      break;
    case KVP_QUERY_VOLUME:
      if (mode) *result = mode->Volume;
      break;
    case KVP_QUERY_MUTE:
      if (mode) *result = mode->Mute;
      break;
    case KVP_QUERY_AUDIO_FILTER:
      if (!mode) break;
      if (!mode->EnableAudioFilter) {
        *result = 0;
        break;
      }
      // Each word is written only if the buffer has room for it: with a size of 8 the caller gets
      // both edges but no de-emphasis.
      if (p && size > 3) Put(p, 0, mode->AudioLow);
      if (p && size > 7) Put(p, 4, mode->AudioHigh);
      if (p && size > 11) Put(p, 8, static_cast<int32_t>(mode->DeEmph * 10.0f));
      *result = 2;
      break;
    case KVP_QUERY_CORRECTION:
      if (size > 11 && p) {
        const uint32_t kind = Take<uint32_t>(p, 0);
        const uint32_t count = Take<uint32_t>(p, 4);
        // The values go to a separate array, whose 32-bit address is at offset 8 and whose length
        // in floats is at offset 4.
        float* values = reinterpret_cast<float*>(static_cast<uintptr_t>(Take<uint32_t>(p, 8)));
        // The upper limit keeps count within an int and the array below 128 MB.
        if (count == 0 || count >= 0x2000000 || !values || (kind != 1 && kind != 2) || !Panel) break;
        const uint32_t ddcRate = data.DDCSampleRates.GetValue(data.DDCType);
        // Kind 1 covers the whole DDC width with no offset; kind 2 covers the DDC2 width, moved by
        // the demodulator's first shift.
        const uint32_t width = kind == 1 ? ddcRate : data.DDCSampleRates.GetValue(data.DDC2Type);
        const int32_t offset = kind == 1 || !s ? 0 : s->IFShift;
        if (Panel->IsDDCPlaying()) {
          Panel->InterpolateDDCCorrection(offset, static_cast<int>(width), values, static_cast<int>(count));
        } else {
          // With no stream running the device is asked by absolute frequency, so the display
          // offset is taken off again. If there is no device or it has no answer, the array is
          // filled with 0.0.
          const int64_t start = static_cast<int64_t>(data.DDCFrequency) + offset -
                                static_cast<int64_t>(data.DisplayOffset);
          if (!data.Device || !data.Device->GetSpectrumCompensation(static_cast<uint32_t>(start), width, values, count))
            std::memset(values, 0, count * sizeof(float));
        }
        *result = 0;
      }
      break;
    case KVP_QUERY_SCANNER_STATE:
      *result = GetScannerState();
      break;
    case KVP_QUERY_ACTIVE_CHANNEL:
      *result = data.ActiveChannel;
      break;
    case KVP_QUERY_MINIMIZED:
      *result = IsIconic(handle) ? 1 : 0;
      break;
    case KVP_QUERY_VISIBLE:
      *result = IsWindowVisible(handle) ? 1 : 0;
      break;
    default:
      break;
  }
}

// ---- The plug-in menus ---------------------------------------------------------------

void TK418window::SetPluginMenus(HMENU plugins, const HMENU categories[5]) {
  // Must be called before StartPluginsAtStart, since FillPluginMenus returns at once without a
  // menu. The five handles have to come in the order MenuOfCategory counts them.
  PluginMenuBar = plugins;
  for (int i = 0; i < 5; ++i) PluginMenus[i] = categories[i];
}

void TK418window::FillPluginMenus() {
  if (!PluginMenuBar) return;
  TmyKVPserver* host = data.PluginHost;
  for (int i = 0; i < host->GetPluginCount(); ++i) {
    const TmyString name = host->GetPluginName(i);
    const int32_t flags = host->GetPluginFlags(name);
    // Such a plug-in stays out of the menus only; StartPluginsAtStart may still start it.
    if (flags & kKvpFlagNoMenu) continue;
    TmyMenuItems menu(PluginMenus[MenuOfCategory(KvpCategory(flags))], 0, false);
    TmyMenuItem item = menu.InsertItem(name.GetText(), -1, 0, nullptr);
    if (host->GetPluginHandle(name) != kKvpNotHandled) item.SetState(MFS_CHECKED);
  }
  // A category without plug-ins is grayed in the Plugins menu.
  const int count = GetMenuItemCount(PluginMenuBar);
  for (int position = 0; position < count; ++position) {
    HMENU sub = GetSubMenu(PluginMenuBar, position);
    // The submenus are recognised by handle, so other entries of the menu keep their state. They
    // are enabled or grayed by position because a submenu entry is not addressed by a command
    // number here.
    for (HMENU category : PluginMenus)
      if (sub && sub == category)
        EnableMenuItem(PluginMenuBar, static_cast<UINT>(position),
                       MF_BYPOSITION | (GetMenuItemCount(sub) > 0 ? MF_ENABLED : MF_GRAYED));
  }
}

// Finds entries by caption, which FillPluginMenus took from the host's name for the plug-in. A
// name without an entry, as with kKvpFlagNoMenu, changes nothing.
void TK418window::MarkPluginEntries(const TmyString& name, UINT state) {
  for (HMENU category : PluginMenus) {
    if (!category) continue;
    TmyMenuItems menu(category, 0, false);
    for (int i = 0; i < menu.GetItemCount(); ++i) {
      TmyMenuItem item = menu.GetItemAt(i);
      if (item.GetText() == name) item.SetState(state);
    }
  }
}

// Driven by the host's own report, so the mark is also right for a plug-in that was started
// without a menu click.
void TK418window::CheckPluginEntries(TmyCustomKVPserver*, const TmyString& name) { MarkPluginEntries(name, MFS_CHECKED); }
void TK418window::UncheckPluginEntries(TmyCustomKVPserver*, const TmyString& name) { MarkPluginEntries(name, 0); }

// Returns false when the item sits in none of the five menus, so the caller can go on looking.
bool TK418window::RunPluginMenuCommand(const TmyMenuItem& item) {
  bool ours = false;
  for (HMENU category : PluginMenus) ours = ours || (category && item.GetHandle() == category);
  if (!ours) return false;
  const TmyString name = item.GetText();
  // The check mark decides between stop and start, but isn't changed here. CheckPluginEntries and
  // UncheckPluginEntries do that, so an entry stays unchecked unless the host reports the start.
  if (item.GetState() & MFS_CHECKED) data.PluginHost->StopPlugin(name);
  else data.PluginHost->StartPlugin(name);
  return true;
}
