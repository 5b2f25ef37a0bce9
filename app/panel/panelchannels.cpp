// The receiver panel's channels: adding and removing them under the
// channel-list lock, their tab buttons and how a tab paints itself, the
// operations on all channels at once and the channel part of the teardown.
#include <new>

#include "demodUnit.h"
#include "k418netclient.h"
#include "k418netserver.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "kvpcodes.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "mydrawing.h"
#include "myformat.h"
#include "myregistry.h"
#include "mystyles.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "panelbuild.h"
#include "panelrecorders.h"
#include "shared64.h"
#include "texttable.h"

using namespace panelbuild;

namespace {

constexpr COLORREF kOutOfBand = 0x0000CC;
constexpr int kRadioTabs = 1;

}  // namespace

bool TK418Panel::AddChannel(bool loadNewDefaults) {
  const uint32_t possible = State->DeviceInfo.ChannelCount;
  if (State->RXCount >= possible) return false;
  LockChannels();
  unsigned number = 0;
  while (number < possible && State->ChannelMap[number] != -1) ++number;
  if (number >= possible) {
    // Cannot happen below the maximum; nothing was created.
    UnlockChannels();
    return false;
  }
  const unsigned position = State->RXCount;
  State->ChannelMap[number] = static_cast<int32_t>(position);
  char name[16];
  MsvcrtSnprintf(name, sizeof name, "%s%u", TableText(101), number + 1);
  TK418virtDemod* channel = new (std::nothrow) TK418virtDemod(name, State);
  if (!channel) {
    // The number stays free: a callback for it must not reach another channel.
    State->ChannelMap[number] = -1;
    UnlockChannels();
    return false;
  }
  Channels[position] = channel;
  channel->OnChange.Bind(&TK418Panel::OnChannelSettingsChanged, this);
  channel->OnPlaybackChange.Bind(&TK418Panel::OnChannelPlaybackChanged, this);
  channel->OnSpectrum.Bind(&TK418Panel::OnChannelSpectrum, this);
  channel->SetChannelIndex(static_cast<int32_t>(number));
  // The audio recorder names its channel by this number when it tells a
  // network client that a recording starts or stops.
  if (TK418Recorder* recorder = channel->GetRecorder()) recorder->Tag = static_cast<int>(number);
  if (loadNewDefaults) {
    // The program never writes "New": a channel added from the tab strip
    // starts from the channel defaults unless the user filled it.
    TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    if (key.OpenKey(State->SettingsKey + "\\New", 1, KEY_ALL_ACCESS)) channel->LoadSettings(&key);
  }
  Tmy_Btn2* tab = new Tmy_Btn2("", TuningArea, static_cast<int>(position) * kRow + 10, 1, kRow, 30);
  UseScheme(tab, "RX buttons");
  tab->SetTabStyle(1);
  ChannelButtons[position] = tab;
  tab->Tag = static_cast<int>(position);
  tab->SetGroup(kRadioTabs);
  tab->SetFont(SmallFont);
  tab->SetAlignment(0x24);
  tab->SetDoubleBuffered(1);
  tab->OnClick.Bind(&TK418Panel::OnChannelButton, this);
  tab->OnMouseMove.Bind(&TK418Panel::OnChannelButtonHover, this);
  tab->OnPaint.Bind(&TK418Panel::PaintChannelTab, this);
  ++State->RXCount;
  UnlockChannels();
  return true;
}

bool TK418Panel::RemoveChannel(unsigned position) {
  if (State->RXCount == 0) return false;
  // A position at or past the count names no channel; refusing it first
  // keeps the count and the tabs as they are.
  if (position >= State->RXCount) return false;
  LockChannels();
  const unsigned count = --State->RXCount;
  TK418virtDemod* channel = Channels[position];
  if (channel) {
    const int32_t number = channel->GetChannelIndex();
    if (number >= 0 && number < kChannelMapSize) State->ChannelMap[number] = -1;
    for (int32_t& entry : State->ChannelMap)
      if (entry != -1 && entry >= static_cast<int32_t>(position)) --entry;
    for (unsigned p = position; p < count; ++p) Channels[p] = Channels[p + 1];
    // The vacated last slot no longer names a channel.
    Channels[count] = nullptr;
    delete ChannelButtons[count];
    ChannelButtons[count] = nullptr;
  }
  UnlockChannels();
  // The audio strip shows the active channel's recorder until the next
  // set-up: it must not keep this one, which goes with the channel (its
  // refresh would unbind the events of freed memory and take its lock).
  if (channel) panelrec::Detach(AudioRecorderPanel, channel->GetRecorder());
  delete channel;

  int active = State->ActiveChannel;
  if (static_cast<int>(position) < active) --active;
  if (active >= static_cast<int>(count)) active = static_cast<int>(count) - 1;
  State->ActiveChannel = active;
  if (active != -1) {
    Tmy_Btn2* tab = ChannelButtons[active];
    tab->SetDown(1, 0);
    tab->PerformClick();
    PostSetupUI();
  }
  return channel != nullptr;
}

uint32_t TK418Panel::PossibleChannels() const { return Channels ? State->DeviceInfo.ChannelCount : 0; }

Tmy_Btn2* TK418Panel::GetChannelButton(unsigned position) const {
  return position < PossibleChannels() ? ChannelButtons[position] : nullptr;
}

bool TK418Panel::IsAnyRecording() {
  if (panelrec::IsRecording(DDCRecorder)) return true;
  for (unsigned p = 0; p < State->RXCount; ++p)
    if (panelrec::IsRecording(Channels[p]->GetRecorder())) return true;
  return false;
}

unsigned TK418Panel::ApplyVolumeToChannels() {
  for (unsigned p = 0; p < State->RXCount; ++p) Channels[p]->ApplyVolume();
  return State->RXCount;
}

unsigned TK418Panel::StopAllPlayback() {
  auto stop = [](TK418Recorder* recorder) {
    panelrec::StopRecordingOnUIThread(recorder);
    panelrec::StopPlayback(recorder);
  };
  stop(DDCRecorder);
  for (unsigned p = 0; p < State->RXCount; ++p) stop(Channels[p]->GetRecorder());
  return State->RXCount;
}

// A tab's click makes its channel the active one: the DDC follows it to its
// frequency (so a channel outside today's band can stream; a lone channel
// gets the band's centre) and the peers and plug-ins hear which channel it
// is. "+" adds a channel and selects it.
void TK418Panel::OnChannelButton(TmyControl* sender) {
  Tmy_Btn2* button = static_cast<Tmy_Btn2*>(sender);
  int position = button ? button->Tag : -1;
  if (position < 0) {
    if (State->RXCount >= State->DeviceInfo.ChannelCount || !AddChannel(true)) return;
    position = static_cast<int>(State->RXCount) - 1;
    ChannelButtons[position]->SetDown(1, 0);
  }
  if (static_cast<unsigned>(position) >= State->RXCount) return;
  State->ActiveChannel = position;
  if (State->Server) State->Server->SendActiveChannel(position);
  if (State->Client) State->Client->SendActiveChannel(position);
  for (unsigned p = 0; p < State->RXCount; ++p) Channels[p]->SetActive(static_cast<int>(p) == position);
  // While a DDC recording plays the band is the file's: a tune would only
  // pull the channel off its own frequency (the live band comes back when
  // the playback ends).
  if (!DDCRecorderPlaying()) SetFreq(ChannelFrequency(static_cast<unsigned>(position)));
  PostSetupUI();
  NotifyPlugins(KVP_NOTIFY_ACTIVE_CHANNEL, position);
}

// Channels raise their changes on the GUI thread and on their own threads
// (the pause buffer catching up with live reception or failing to take
// more, a skip back to live). The active channel's change is shown by a
// set-up on the GUI thread; from another thread the position is looked up
// under the channel-list lock and the set-up is posted without the
// coalescing flag, which only the GUI thread reads and writes (a request
// absorbed by a run that has already read the channel would be lost).
void TK418Panel::OnChannelSettingsChanged(TK418virtDemod* channel) {
  if (!channel) return;
  if (GetCurrentThreadId() == GuiThread) {
    if (channel == GetActiveChannel()) PostSetupUI();
    return;
  }
  LockChannels();
  const bool active = channel == GetActiveChannel();
  UnlockChannels();
  if (active) PostControlMessage(this, kMsgSetupUI, 0);
}

void TK418Panel::RecolorBitmap(TmyBitmapBase* bitmap, COLORREF* last, COLORREF colour) {
  if (!bitmap || (last && *last == colour)) return;
  if (last) *last = colour;
  // Colour reference order to the bitmap's pixel order: red and blue swap.
  const DWORD pixel = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  for (int y = 0; y < bitmap->GetHeight(); ++y) {
    DWORD* row = reinterpret_cast<DWORD*>(bitmap->GetScanLine(static_cast<unsigned>(y)));
    if (!row) return;
    for (int x = 0; x < bitmap->GetWidth(); ++x)
      if (row[x] & 0x00FFFFFF) row[x] = (row[x] & 0xFF000000) | pixel;
  }
}

bool TK418Panel::GetChannelTabFace(Tmy_Btn2* button, DWORD now, TChannelTabFace* face) {
  const unsigned position = static_cast<unsigned>(button->Tag);
  if (position >= State->RXCount || !Channels[position]) return false;
  TK418virtDemod* channel = Channels[position];
  TK418DemodSettings* settings = channel->GetSettings();
  face->name = channel->GetName();
  face->face = static_cast<COLORREF>(button->GetFaceColor());
  face->plain = static_cast<COLORREF>(button->GetTextColor());
  face->text = button->IsPressed() || button->IsDown() ? face->face : face->plain;
  if (!channel->UpdateStreaming(static_cast<int64_t>(State->DDCFrequency), false)) face->text = kOutOfBand;
  if (!IsEnabled()) face->text = static_cast<COLORREF>(button->GetDisabledTextColor());
  face->recordingMark = false;
  if (panelrec::IsRecording(channel->GetRecorder())) {
    const DWORD outOfBand = now - settings->IndicatorTicks[1];
    if (settings->IndicatorTicks[1] && outOfBand < 2000) {
      face->recordingMark = outOfBand % 200 < 100;
    } else {
      const DWORD blink = now - settings->IndicatorTicks[2];
      face->recordingMark = blink < 500;
      if (blink > 1000) settings->IndicatorTicks[2] = now;
    }
  }
  face->vsc = channel->IsVSCOn(true) || channel->IsVSCOn(false);
  face->padlock = 0;
  if (settings->Locked) {
    const DWORD locked = now - settings->IndicatorTicks[0];
    if (settings->IndicatorTicks[0] && locked < 2000) face->padlock = locked % 400 < 200 ? 1 : 0;
    else face->padlock = button->IsDown() ? 2 : 3;
  }
  face->frequency = FrequencyToStr(LoadShared(settings->Freq), true, -1);
  return true;
}

void TK418Panel::BlinkDDCRecorderButton(DWORD now) {
  if (DDCMoveStamp && now - DDCMoveStamp < 2000 && (now - DDCMoveStamp) % 200 < 100)
    if (Tmy_Btn2* recorderButton = GetDDCRecorderButton()) recorderButton->SetKind(0);
}

void TK418Panel::PaintChannelTab(TmyControl* sender, HDC dc) {
  Tmy_Btn2* button = static_cast<Tmy_Btn2*>(sender);
  const DWORD now = MainTickCount();
  TChannelTabFace face;
  if (!GetChannelTabFace(button, now, &face)) return;
  if (PaintedTabFaces) PaintedTabFaces[button->Tag] = face;
  // The button's client coordinates.
  const RECT r = {0, 0, button->GetBoundsWidth(), button->GetBoundsHeight()};
  HGDIOBJ oldFont = SelectObject(dc, SmallFont);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldText = ::SetTextColor(dc, face.text);
  SIZE size = {};
  GetTextExtentPoint32A(dc, face.name.GetText(), static_cast<int>(face.name.GetLength()), &size);
  const int x = r.right - r.left > size.cx + 3 ? r.left + 2 : r.left;
  TextOutA(dc, x, r.top, face.name.GetText(), static_cast<int>(face.name.GetLength()));

  if (face.recordingMark) {
    POINT at = {r.left + 24, r.top + 3};
    DrawGlyph(dc, &at, 7, kGlyphCircle, 0x0000FF);
  }
  if (face.vsc) TextOutA(dc, r.left + 40, r.top, TableText(469), 3);

  // Black is the pictures' background.
  auto draw = [&](TmyBitmapBase* picture) {
    if (picture) picture->TransparentDraw(dc, r.right - 12, 4, 0, picture->GetWidth(), picture->GetHeight());
  };
  if (face.padlock == 1) {
    draw(PadlockRed);
  } else if (face.padlock == 2) {
    RecolorBitmap(PadlockBlue, &PadlockColours[0], face.face);
    draw(PadlockBlue);
  } else if (face.padlock == 3) {
    RecolorBitmap(PadlockViolet[0], &PadlockColours[1], face.plain);
    draw(PadlockViolet[0]);
  }
  BlinkDDCRecorderButton(now);

  SIZE fsize = {};
  GetTextExtentPoint32A(dc, face.frequency.GetText(), static_cast<int>(face.frequency.GetLength()), &fsize);
  // Its figures end on the face's bottom row, above the tab's frame (the
  // text's descent, which figures do not use, may reach into the frame).
  if (fsize.cx < r.right - r.left)
    TextOutA(dc, r.left + (r.right - r.left - fsize.cx) / 2, r.bottom - button->GetBorderWidth() - fsize.cy + 2,
             face.frequency.GetText(), static_cast<int>(face.frequency.GetLength()));
  SetBkMode(dc, oldMode);
  ::SetTextColor(dc, oldText);
  SelectObject(dc, oldFont);
}

void TK418Panel::DestroyChannels() {
  panelrec::Attach(DDCRecorderPanel, nullptr);
  panelrec::Attach(AudioRecorderPanel, nullptr);
  TraceDebug(this, 0, "Stopping DDC");
  if (State->Device) State->Device->StopDDC1();
  TraceDebug(this, 0, "Stopping recorders");
  if (panelrec::IsPlaying(DDCRecorder)) panelrec::StopPlayback(DDCRecorder);
  if (panelrec::IsRecording(DDCRecorder)) panelrec::StopRecordingOnUIThread(DDCRecorder);
  // No callback reaches a channel once the count is 0.
  LockChannels();
  const unsigned count = State->RXCount;
  State->RXCount = 0;
  for (int32_t& entry : State->ChannelMap) entry = -1;
  UnlockChannels();
  for (unsigned p = 0; p < count; ++p) {
    TraceDebug(this, 0, "Deleting RX #%d", static_cast<int>(p + 1));
    delete Channels[p];
    Channels[p] = nullptr;
    delete ChannelButtons[p];
    ChannelButtons[p] = nullptr;
  }
  delete[] ChannelButtons;
  ChannelButtons = nullptr;
  delete[] PaintedTabFaces;
  PaintedTabFaces = nullptr;
  delete[] Channels;
  Channels = nullptr;
  delete DDCViews;
  DDCViews = nullptr;
  delete DemodViews;
  DemodViews = nullptr;
  panelrec::Delete(DDCRecorder);
  DDCRecorder = nullptr;
}
