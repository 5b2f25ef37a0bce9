// The receiver panel's four scopes: their set-up from the channels (spans
// around the DDC frequency, channel, passband, notch and filter markers),
// the DDC spectrum callback, the trace requests, marker drags, mouse
// tuning with the cursor readouts, the frequency-label menus, range zoom,
// the zoom buttons and the resolution lists.
#include <memory>
#include <utility>

#include "demodUnit.h"
#include "k418markermenu.h"
#include "k418netclient.h"
#include "k418netserver.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydatetime.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myinput.h"
#include "myintedit.h"
#include "myregistry.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "myscrollbar.h"
#include "mysmeter.h"
#include "panelUnit.h"
#include "panelrecorders.h"
#include "shared64.h"
#include "texttable.h"

namespace {

// GetModifierKeys bits and the scopes' mouse flags.
constexpr int kShift = 2, kCtrl = 4;
constexpr uint32_t kLeftButton = 1, kRightButton = 2;
// Marker styles (the scope's drag bits): inactive channel, active channel
// (its centre drags), audio filter (both edges), notch (edges and centre),
// LSB, USB and two-sided passbands.
constexpr int32_t kStyleInactive = 0, kStyleActive = 2, kStyleFilter = 5, kStyleNotch = 7, kStyleLSB = 19,
                  kStyleUSB = 22, kStyleBand = 23;
// Parts of a marker drag.
constexpr uint32_t kLowerEdge = 1, kCentre = 2, kUpperEdge = 3, kWholeBand = 5;
// Dragging a notch edge inwards takes twice the drag off the width, so a long drag would reach
// zero or turn negative; OnScopeMarkerMoved stops at this width instead.
constexpr int64_t kMinNotchWidth = 10;
// Upper end of the zoom range 1 to 256 that the range selection and the zoom buttons keep to;
// selecting an empty range also gives this value.
constexpr float kMaxZoom = 256.0f;
// Mode codes of the mode table.
constexpr int kAMS = 8, kLSB = 4, kUSB = 5, kISB = 14, kDSB = 13;
// The audio scope spans the channels' 48 kHz audio.
constexpr int64_t kAudioSpan = 24000;

// Frequencies are stored unsigned, but a lower band edge or an offset from the centre may fall
// below zero. Signed arithmetic keeps such a difference negative where unsigned would wrap to a
// huge value.
int64_t Signed(uint64_t v) { return static_cast<int64_t>(v); }
// A DDC type table's entry; 0 past its end.
int64_t At(const TmyDwordList& list, unsigned i) { return i < static_cast<unsigned>(list.GetCount()) ? list.GetValue(i) : 0; }
TmyString FrequencyText(int64_t hz) { return FrequencyToStr(hz, true, -1); }

// A label's text against the reference: "R " before the reference's own,
// the distance after every other's.
TmyString LabelText(int64_t frequency, uint64_t reference, bool isReference) {
  // With a reference of 7100000, a label at 7105000 shows its own frequency followed by the
  // distance 5000 in brackets with a plus. A distance of zero gets no sign from here.
  const TmyString plain = FrequencyText(frequency);
  if (isReference) return "R " + plain;
  if (reference == kNoMarkerReference) return plain;
  const int64_t distance = frequency - static_cast<int64_t>(reference);
  return plain + " (" + (distance > 0 ? "+" : "") + FrequencyText(distance) + ")";
}

}  // namespace

// Returns -1 for an index outside the mode table. That equals none of the codes the callers
// compare with, so such a channel is drawn like any other two-sided mode.
int TK418Panel::EffectiveModeCode(TK418virtDemod* channel) {
  const int index = channel->GetSettings()->ModeIndex;
  if (index < 0 || index >= kPanelModeCount) return -1;
  const int code = kPanelModeCodes[index];
  TK418ModeSettings* current = channel->GetModeSettings(-1);
  if (code != 20 || !current) return code;
  // UDM runs one of the other modes' demodulators: the first record that
  // starts with the same code names it.
  for (int j = 0; j < kPanelModeCount; ++j) {
    // The search goes upwards from 0, so when several records share a demodulator index the lowest
    // one decides. Without a match the channel keeps code 20.
    TK418ModeSettings* record = channel->GetModeSettings(j);
    if (record && record->DemodIndex == current->DemodIndex) return kPanelModeCodes[j];
  }
  return code;
}

// A non-zero recording frequency takes the place of the tuned one, and zero means there is none.
// SetupScopes places its ranges and markers around this value, so they stay aligned with the
// spectrum on show.
uint64_t TK418Panel::ShownDDCCentre() {
  const uint64_t recorded = RecordingFrequency();
  return recorded ? recorded : State->DDCFrequency;
}

// Does its work only while ScopesIdle is false, that is, while a request is outstanding. Both ways
// out below set it again; a new early return has to do the same, or the request would count as
// pending for good.
void TK418Panel::SetupScopes() {
  if (ScopesIdle) return;
  TK418virtDemod* a = State->ActiveChannel == -1 ? nullptr : GetActiveChannel();
  if (!a) {
    // Nothing to show: the request is spent, so the next one posts again.
    ScopesIdle = true;
    return;
  }
  TmyProfilerScope profile(__LINE__, __FILE__, "TK418Panel::SetupScopes");
  const unsigned active = static_cast<unsigned>(State->ActiveChannel);
  TK418DemodSettings* s = a->GetSettings();
  TK418ModeSettings* mode = a->GetModeSettings(-1);
  const TK418DisplayColors& colours = State->DisplayColors;

  // The strips get the tuned frequencies, not the shown centre. The audio strip adds both shifts
  // of the active channel: 10000000 with shifts of 20000 and -500 gives 10019500.
  panelrec::SetStripFrequency(DDCRecorderPanel, State->DDCFrequency);
  panelrec::SetStripFrequency(AudioRecorderPanel,
                              static_cast<uint64_t>(Signed(State->DDCFrequency) + s->IFShift + s->IFShift2));

  const int64_t F = Signed(ShownDDCCentre());
  const unsigned type = State->DDCType;
  const int64_t B = At(State->DDCBandwidths, type);
  const int64_t R = At(State->DDCSampleRates, type);

  // This runs at every refresh, so the earlier binding is dropped before the new one is made, and
  // the trace request has one handler however often the set-up repeats.
  DDCScope->OnViewChanged.Reset();
  DDCScope->OnViewChanged.Bind(&TK418Panel::OnScopeTraceRequest, this);
  // The range is the usable bandwidth around the centre: F 10000000 and B 80000 give 9960000 to
  // 10040000. The sample rate goes along separately because the spectrum's bins are spread over
  // the rate, not over the bandwidth.
  DDCScope->SetFullRange(F - B / 2, F + B / 2, F, R);
  DDCScope->SetLevelOffset(LevelCalibration);
  Waterfall->SetFrequencyRange(F - B / 2, F + B / 2, static_cast<uint64_t>(R), F);

  const COLORREF ddcBack = static_cast<COLORREF>(DDCScope->GetBackColor());
  for (unsigned i = 0; i < State->RXCount; ++i) {
    TK418virtDemod* channel = Channels[i];
    const int code = EffectiveModeCode(channel);
    TK418ModeSettings* record = channel->GetModeSettings(-1);
    int64_t W = record ? record->Bandwidth : 0;
    // A marker is centred on its frequency, but LSB and USB use one side only. The width is
    // doubled so that the used half has the full bandwidth, and the other half is painted in the
    // scope's background colour below. A bandwidth of 3000 gives a marker of 6000.
    if (code == kLSB || code == kUSB) W *= 2;
    const COLORREF K = i == active ? colours.ActiveRXMarker : colours.InactiveRXMarker;
    const int64_t at = F + channel->GetRelativeFrequency();
    DDCScope->SetMarker(i, at, W, channel->GetName(), K, i == active ? kStyleActive : kStyleInactive);
    TmyScopeMarker* marker = DDCScope->GetMarker(i);
    if (code == kLSB) marker->colourUpper = ddcBack;
    if (code == kUSB) marker->colourLower = ddcBack;
    // Set after SetMarker, so that the streaming test has the last word: a channel that cannot
    // stream at this centre keeps its marker's place but is not shown.
    marker->used = channel->UpdateStreaming(F, true) ? 1 : 0;

    // The waterfall gets no separate half colours, so here the marker covers just the real
    // sideband. For LSB at 7000000 with a bandwidth of 3000, W is 6000, the marker's centre
    // 6998500 and its width 3000, which ends at 7000000.
    if (code == kLSB) Waterfall->SetMarker(i, at - (W / 2) / 2, W / 2, channel->GetName(), K);
    else if (code == kUSB) Waterfall->SetMarker(i, at + (W / 2) / 2, W / 2, channel->GetName(), K);
    else Waterfall->SetMarker(i, at, W, channel->GetName(), K);
    Waterfall->GetMarker(i)->used = channel->UpdateStreaming(F, true) ? 1 : 0;
    if (ChannelButtons[i]) ChannelButtons[i]->Invalidate();
  }
  // Slots of channels that are gone show nothing.
  for (unsigned i = State->RXCount; i < PossibleChannels() && i < kScopeMarkerCount; ++i) {
    DDCScope->GetMarker(i)->used = 0;
    if (TmyScope3DMarker* gone = Waterfall->GetMarker(i)) gone->used = 0;
  }
  DDCScope->SetActiveMarker(static_cast<int32_t>(active));

  const unsigned type2 = State->DDC2Type;
  const int64_t B2 = At(State->DDCBandwidths, type2);
  const int64_t R2 = At(State->DDCSampleRates, type2);
  const int64_t D = s->IFShift;
  IFScope->OnViewChanged.Reset();
  IFScope->OnViewChanged.Bind(&TK418Panel::OnScopeTraceRequest, this);
  // The IF scope is centred on the second DDC, IFShift away from the first. OnScopeClick subtracts
  // the same shift again to get back to the DDC centre.
  IFScope->SetFullRange(F + D - B2 / 2, F + D + B2 / 2, F + D, R2);
  IFScope->SetLevelOffset(LevelCalibration);

  const int64_t bandwidth = mode ? mode->Bandwidth : 0;
  // Slot 0 is the passband, and the notches follow in slots 1 and 2; OnScopeMarkerMoved relies on
  // these numbers. The filter shift moves only the marker: with F + D at 10020000, IFShift2 at
  // -500 and PBShift at 200 it stands at 10019700.
  IFScope->SetMarker(0, F + D + s->IFShift2 + s->PBShift, bandwidth, s->PBShift != 0 ? "PBT" : "",
                     colours.IFBandMarker, kStyleBand);
  const int notchOn[2] = {s->Notch, s->Notch2};
  const int32_t notchAt[2] = {s->NotchFreq, s->NotchFreq2}, notchWidth[2] = {s->NotchBW, s->NotchBW2};
  for (unsigned n = 0; n < 2; ++n) {
    if (notchOn[n]) IFScope->SetMarker(1 + n, F + D + notchAt[n], notchWidth[n], "", colours.NotchMarker, kStyleNotch);
    else IFScope->GetMarker(1 + n)->used = 0;
  }

  // From here on the markers placed above are corrected in place for the active mode. This has to
  // follow the SetMarker calls, which give one colour, and for the passband the plain two-sided
  // style and width.
  TmyScopeMarker* passband = IFScope->GetMarker(0);
  TmyScopeMarker* own = DDCScope->GetMarker(active);
  const COLORREF ifBack = static_cast<COLORREF>(IFScope->GetBackColor());
  const int code = EffectiveModeCode(a);
  if (code == kAMS || code == kISB || code == kDSB) {
    passband->style = kStyleBand;
    passband->width = bandwidth;
    // The suppressed sideband takes its own colour on both scopes.
    if (s->SideBands == 1 || s->SideBands == 2) {
      // SideBands 1 keeps the lower sideband and 2 the upper; with other values both halves are
      // drawn alike.
      const bool lowerKept = s->SideBands == 1;
      own->colourLower = lowerKept ? colours.ActiveRXMarker : colours.DDCAMSMarker;
      own->colourUpper = lowerKept ? colours.DDCAMSMarker : colours.ActiveRXMarker;
      passband->colourLower = lowerKept ? colours.IFBandMarker : colours.IFAMSMarker;
      passband->colourUpper = lowerKept ? colours.IFAMSMarker : colours.IFBandMarker;
    } else {
      own->colourLower = own->colourUpper = colours.ActiveRXMarker;
      passband->colourLower = passband->colourUpper = colours.IFBandMarker;
    }
  } else if (code == kUSB) {
    passband->colourLower = ifBack;
    passband->colourUpper = colours.IFBandMarker;
    // Twice the bandwidth, for the same reason as on the DDC scope. OnScopeMarkerMoved halves an
    // edge drag in these two modes to match, so the two places must change together.
    passband->width = 2 * bandwidth;
    passband->style = kStyleUSB;
  } else if (code == kLSB) {
    passband->colourLower = colours.IFBandMarker;
    passband->colourUpper = ifBack;
    passband->width = 2 * bandwidth;
    passband->style = kStyleLSB;
  } else {
    passband->colourLower = passband->colourUpper = colours.IFBandMarker;
    passband->width = bandwidth;
    passband->style = kStyleBand;
  }
  IFScope->InvalidateGrid();
  DDCScope->InvalidateGrid();

  AudioScope->SetFullRange(0, kAudioSpan, 0, 0);
  if (mode) {
    TmyScopeMarker* filter = AudioScope->GetMarker(0);
    // The flag is read before SetMarker and written after it, so the grid is redrawn for the
    // filter only when it has been switched on or off.
    const int32_t wasShown = filter->used;
    AudioScope->SetMarker(0, (mode->AudioLow + mode->AudioHigh) / 2, mode->AudioHigh - mode->AudioLow, "",
                          colours.FilterMarker, kStyleFilter);
    filter->used = mode->EnableAudioFilter ? 1 : 0;
    if (filter->used != wasShown) AudioScope->InvalidateGrid();
  }

  // The event at the end reports the value read back from this edit, so its listeners get what the
  // edit holds, and the edit must be set before that.
  FrequencyEdit->SetValue(F + a->GetRelativeFrequency());

  // The thresholds are tested from the highest down. Each step moves the whole 140 wide range by
  // 10: an offset of 10 fails the first test, passes the second and gives -130 to 10.
  if (LevelOffset >= 15) SMeter->SetRange(-120, 20);
  else if (LevelOffset >= 6) SMeter->SetRange(-130, 10);
  else SMeter->SetRange(-140, 0);

  // Marked idle before the tuning goes out and the listeners run, so that a set-up requested by
  // one of them counts as a new request and is not lost in this one.
  ScopesIdle = true;
  // The tuning goes to the peers; a link applying a peer's tuning (its
  // remote depth, the main window's remote-update count) sends nothing back.
  // While a scan runs it is the server's scanner that tunes: a client's
  // refresh only shows what the server sent, and sending that back would
  // reach a scanner that has moved on and pull it back.
  if (State->Server) State->Server->SendTuning();
  if (State->Client && State->ScannerState != 2 /* running */) State->Client->SendTuning();
  OnFrequencyChanged.Invoke(this, static_cast<uint64_t>(FrequencyEdit->GetValue()));
}

// The scope gets the averaged spectrum, while the waterfall and the network clients get the single
// new one. Buffers other than the DDC's are ignored.
void TK418Panel::OnSpectrumReady(TmySpectrumBuffer* sender, float* spectrum, uint32_t count) {
  if (sender != &DDCSpectrumBuffer) return;
  DDCScope->PaintGraph(0, DDCSpectrumBuffer.GetAveragedSpectrum(), count);
  // A line fits only when the bitmap has one column for each bin. While a change of resolution has
  // reached one of them and not the other, the line is dropped, and the clients do not get it
  // either.
  if (static_cast<uint32_t>(Waterfall->GetBitmapWidth()) == count) {
    Waterfall->AddLine(spectrum, count);
    Waterfall->SetLineTime(static_cast<int>(LineTimeStamp()));
    if (TK418NetServer* server = State->Server; server && server->HasClients())
      server->SendSpectrum(State->NetReceiverWide(), 0, spectrum, count);
  }
  PostControlMessage(this, kMsgMarkers, 0);
}

// Gives seconds since 2000, or 0 when the time stamps are switched off. During playback the
// recorded time counts, not the clock, so old recordings show their own time.
uint32_t TK418Panel::LineTimeStamp() {
  if (!State->WaterfallsTimeStamps) return 0;
  const bool utc = State->UTC != 0;
  bool playing = false;
  const uint32_t recorded = panelrec::PlaybackTime(DDCRecorder, &playing);
  if (playing) {
    // A recorded time is taken as UTC and converted only for a local display. Zero is returned as
    // it is, since converting it would turn "no time" into a plausible one.
    if (recorded == 0 || utc) return recorded;
    TmyDateTime t;
    t.SetSecondsSince2000(recorded);
    t.ToLocalTime();
    return static_cast<uint32_t>(t.GetSecondsSince2000());
  }
  return static_cast<uint32_t>((MainNow(!utc) - TmyDateTime::Ticks2000) / TmyDateTime::TicksPerSecond);
}

bool TK418Panel::WaitingForRemote() const { return State->NetClientMode && !State->ClientLinkConnected; }

// True only for a pause of the recording without a pause of the playback. OnScopeTraceRequest then
// blanks the IF and audio traces, but the DDC trace goes on.
bool TK418Panel::PauseHoldsAudio(TK418virtDemod* channel) {
  const TK418DemodSettings* s = channel->GetSettings();
  return s->PauseRecording && !s->PausePlaying;
}

void TK418Panel::OnScopeTraceRequest(TmyScopeZoomed* scope) {
  if (scope == DDCScope) {
    if (WaitingForRemote()) {
      // A null trace with a count of 0 clears the graph, so that no old spectrum stays on show
      // while the link is down.
      DDCScope->PaintGraph(0, nullptr, 0);
      return;
    }
    // The lock is held until PaintGraph returns: the average is a pointer into the buffer, and it
    // must keep matching the bin count while it is drawn.
    DDCSpectrumBuffer.Lock();
    DDCScope->PaintGraph(0, DDCSpectrumBuffer.GetAverage(), DDCSpectrumBuffer.GetBinCount());
    DDCSpectrumBuffer.Unlock();
    return;
  }
  TK418virtDemod* a = GetActiveChannel();
  if (!a) return;
  const bool silent = WaitingForRemote() || PauseHoldsAudio(a);
  auto paint = [](TmyScopeZoomed* target, uint32_t trace, TmySpectrumBuffer* buffer) {
    buffer->Lock();
    target->PaintGraph(trace, buffer->GetAverage(), buffer->GetBinCount());
    buffer->Unlock();
  };
  if (scope == IFScope) {
    if (silent) IFScope->PaintGraph(0, nullptr, 0);
    else paint(IFScope, 0, a->GetSpectrumBuffer(0));
  } else if (scope == AudioScope) {
    TK418ModeSettings* mode = a->GetModeSettings(-1);
    if (silent) {
      AudioScope->PaintGraph(0, nullptr, 0);
      AudioScope->PaintGraph(1, nullptr, 0);
      return;
    }
    paint(AudioScope, 0, a->GetSpectrumBuffer(2));
    // Trace 1 shows the filter's spectrum. It is cleared when the filter is off, or its last curve
    // would stay on the scope.
    if (mode && mode->EnableAudioFilter) paint(AudioScope, 1, a->GetSpectrumBuffer(1));
    else AudioScope->PaintGraph(1, nullptr, 0);
  }
}

void TK418Panel::OnScopeMarkerMoved(TmyScope* scope, uint32_t id, int64_t delta) {
  if (delta == 0) return;
  TK418virtDemod* a = GetActiveChannel();
  if (!a) return;
  TK418DemodSettings* s = a->GetSettings();
  TK418ModeSettings* mode = a->GetModeSettings(-1);
  // The id holds the marker's slot in the upper 16 bits and the dragged part in the lower:
  // 0x00020003 is the upper edge of slot 2.
  const uint32_t slot = id >> 16, part = id & 0xFFFF;
  const int64_t ddc = Signed(State->DDCFrequency);
  // The channel's relative frequency moved by delta, within its limits.
  auto moveChannel = [&](bool ddc2) {
    // The sum is limited while still 64 bits wide, before it is narrowed for SetFreq. The absolute
    // frequency is built from the limited value, so both arguments name the same place.
    int64_t rel = a->GetRelativeFrequency() + delta;
    if (rel < a->GetMinRelativeFrequency()) rel = a->GetMinRelativeFrequency();
    if (rel > a->GetMaxRelativeFrequency()) rel = a->GetMaxRelativeFrequency();
    a->SetFreq(ddc + rel, static_cast<int32_t>(rel), ddc2);
    NotifyFrequency(static_cast<unsigned>(State->ActiveChannel));
  };
  if (scope == DDCScope) {
    if (part == kCentre) moveChannel(false);
  } else if (scope == IFScope) {
    if (slot == 1 || slot == 2) {
      const bool first = slot == 1;
      const int64_t width = first ? s->NotchBW : s->NotchBW2;
      int64_t newWidth = width;
      if (part == kCentre) {
        const int64_t at = (first ? s->NotchFreq : s->NotchFreq2) + delta;
        if (first) a->SetNotchFrequency(static_cast<int32_t>(at));
        else a->SetNotch2Frequency(static_cast<int32_t>(at));
      } else if (part == kLowerEdge || part == kUpperEdge) {
        // A notch stays centred while an edge is dragged, so the width changes by twice the
        // movement. Moving the lower edge of a 100 wide notch up by 20 leaves 60; moving it up by
        // 50 would leave 0 and gives 10.
        newWidth = part == kLowerEdge ? width - 2 * delta : width + 2 * delta;
        if (newWidth < kMinNotchWidth) newWidth = kMinNotchWidth;
        if (first) a->SetNotchBandwidth(static_cast<int32_t>(newWidth));
        else a->SetNotch2Bandwidth(static_cast<int32_t>(newWidth));
      }
    } else if (slot == 0 && (IFMarkerMode & 1)) {
      const int code = EffectiveModeCode(a);
      // For USB with a bandwidth of 3000, dragging the upper edge by 200 gives d 100 and a new
      // bandwidth of 3200. Drawn at 6400 around the centre, the edge lies 200 further out, under
      // the mouse.
      int64_t d = delta;
      if (part == kLowerEdge || part == kUpperEdge) {
        // A one-sided passband is drawn twice as wide as its bandwidth.
        if (code == kLSB || code == kUSB) d /= 2;
        if (mode) IFBandwidthEdit->SetValue(part == kLowerEdge ? mode->Bandwidth - 2 * d : mode->Bandwidth + 2 * d);
      } else if (part == kCentre || part == kWholeBand) {
        moveChannel(true);
      }
    } else if (slot == 0 && (IFMarkerMode & 2) && part == kCentre) {
      PBTuningEdit->SetValue(s->PBShift + delta);
    }
  } else if (scope == AudioScope) {
    if (mode && (part == kLowerEdge || part == kUpperEdge)) {
      // Clearing the lowest bit rounds the dragged cut-off down: 300 moved by 51 gives 351 and
      // becomes 350. The other cut-off is passed on as it was.
      int64_t low = mode->AudioLow, high = mode->AudioHigh;
      (part == kLowerEdge ? low : high) += delta;
      // The filter takes even cut-offs only.
      if (part == kLowerEdge) low &= ~int64_t(1);
      else high &= ~int64_t(1);
      a->SetAudioFilterParams(static_cast<int32_t>(low), static_cast<int32_t>(high), mode->DeEmph);
    }
  }
  // The markers are not moved here. The set-up requested now places them anew from the channel's
  // values, so a drag that was limited or refused springs back to what is in force.
  PostSetupUI();
  FrequencyInfoPending.exchange(1);
}

void TK418Panel::TuneFromScope(int64_t f, int64_t centre, bool ddc2) {
  TK418virtDemod* a = GetActiveChannel();
  if (!a) return;
  const int64_t rel = f - centre;
  a->SetFreq(f, static_cast<int32_t>(rel), ddc2);
  // A relative frequency the channel could not take comes back clamped.
  const int32_t taken = a->GetRelativeFrequency();
  // With a centre of 10000000, a click at 10060000 asks for 60000. If the channel comes back with
  // 50000, the second call sets 10050000, so that the absolute and the relative frequency agree
  // again.
  if (taken != rel) a->SetFreq(taken + centre, taken, ddc2);
  NotifyFrequency(static_cast<unsigned>(State->ActiveChannel));
  FrequencyInfoPending.exchange(1);
  PostSetupUI();
}

void TK418Panel::OnScopeClick(TmyControl* scope, int64_t f, uint32_t flags) {
  if (State->ActiveChannel < 0 || static_cast<unsigned>(State->ActiveChannel) >= State->RXCount) return;
  TK418virtDemod* a = Channels[State->ActiveChannel];
  const int keys = GetModifierKeys();
  // Both roundings go to the nearest step, a half upwards. Held together they apply in turn:
  // 7123460 becomes 7123500 with Ctrl and then 7124000 with Shift, whereas Shift alone gives
  // 7123000.
  if (keys & kCtrl) f = (f + 50) / 100 * 100;
  if (keys & kShift) f = (f + 500) / 1000 * 1000;
  if (scope == DDCScope || scope == Waterfall) {
    if (flags & kRightButton) RunLabelMenu(scope, f, false);
    // The centre is the middle of the scope's full range, which SetupScopes laid around the shown
    // centre. During playback this may differ from State->DDCFrequency.
    if (flags & kLeftButton) TuneFromScope(f, (DDCScope->GetFrequencyLow() + DDCScope->GetFrequencyHigh()) / 2, false);
    if (scope == DDCScope) DDCScope->SetCursorLine(f, GetDDCLevelAt(static_cast<uint64_t>(f)));
    else Waterfall->SetCursorFrequency(f);
  } else if (scope == IFScope) {
    if (flags & kLeftButton)
      TuneFromScope(f, (IFScope->GetFrequencyLow() + IFScope->GetFrequencyHigh()) / 2 - a->GetSettings()->IFShift, true);
    IFScope->SetCursorLine(f, a->GetSpectrumLevelAt(f - Signed(State->DDCFrequency), false));
  } else if (scope == AudioScope) {
    AudioScope->SetCursorLine(f, a->GetSpectrumLevelAt(f, true));
    if (flags & kRightButton) RunLabelMenu(scope, f, true);
  }
}

void TK418Panel::OnScopeMouse(TmyScope* scope, int64_t f, uint32_t flags) { OnScopeClick(scope, f, flags); }

float TK418Panel::GetDDCLevelAt(uint64_t f) {
  const int64_t centre = (DDCScope->GetFrequencyLow() + DDCScope->GetFrequencyHigh()) / 2;
  const unsigned type = State->DDCType;
  const int64_t rate = At(State->DDCSampleRates, type);
  float level = 0.0f;
  DDCSpectrumBuffer.Lock();
  const int64_t n = DDCSpectrumBuffer.GetBinCount();
  const float* latest = DDCSpectrumBuffer.GetLatestSpectrum();
  if (latest && n > 0 && rate > 0) {
    // Bin n / 2 lies at the centre. With 1000 bins over a rate of 100000, a frequency 10000 above
    // it falls into bin 600. The product comes before the division to keep the precision, and
    // frequencies outside the spectrum take its first or last bin.
    int64_t bin = n / 2 + (Signed(f) - centre) * n / rate;
    if (bin < 0) bin = 0;
    if (bin > n - 1) bin = n - 1;
    level = latest[bin];
  }
  DDCSpectrumBuffer.Unlock();
  return level + LevelCalibration;
}

// ---- Frequency labels --------------------------------------------------------

TK418MarkerMenu* TK418Panel::BuildLabelMenu(bool audio, int64_t frequency) {
  // The menu is given copies of all the label slots with their positions unchanged, so the slot
  // numbers it returns can be used on the scope directly. The caller owns the new menu.
  TmyScope* scope = audio ? static_cast<TmyScope*>(AudioScope) : DDCScope;
  TmyScopeLabel labels[kScopeLabelCount];
  for (unsigned i = 0; i < kScopeLabelCount; ++i) labels[i] = *scope->GetFrequencyLabel(i);
  return new TK418MarkerMenu(labels, audio ? State->AudioLabelReference : State->DDCLabelReference, frequency, !audio);
}

void TK418Panel::RunLabelMenu(TmyControl* scope, int64_t frequency, bool audio) {
  std::unique_ptr<TK418MarkerMenu> menu(BuildLabelMenu(audio, frequency));
  POINT cursor = {0, 0};
  InputCursorPos(&cursor);
  // A drag in progress ends before the menu takes the mouse: the button's
  // release goes to the top-level window at the cursor.
  if (HWND top = GetAncestor(GetHandle(), GA_ROOT)) {
    POINT client = cursor;
    // The posted message needs client coordinates, while TrackPopup below is given the screen
    // position, so a copy is converted. The menu object must live until RunLabelCommand has
    // compared its ids.
    ScreenToClient(top, &client);
    PostMessageA(top, WM_RBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  }
  const TmyMenuItem chosen = menu->GetPopup()->TrackPopup(cursor.x, cursor.y, 0);
  RunLabelCommand(*menu, chosen.GetId(), scope, audio);
}

void TK418Panel::SetLabel(bool audio, unsigned slot, int64_t frequency, const TmyString& text) {
  const COLORREF colour = State->DisplayColors.DDCLabels;
  const TmyString level = TmyString("X ") + TableText(79);
  if (audio) {
    AudioScope->SetFrequencyLabel(slot, frequency, text, level, colour);
    AudioScope->InvalidateTraces();
    return;
  }
  DDCScope->SetFrequencyLabel(slot, frequency, text, level, colour);
  // The DDC scope and the waterfall show the same labels under the same slot numbers. Whatever
  // changes one, here and in the label commands, has to change the other.
  Waterfall->SetFrequencyLabel(slot, frequency, text, level, colour);
  // The DDC scope draws its labels with the traces.
  DDCScope->InvalidateTraces();
}

void TK418Panel::RetextLabels(bool audio, bool plain) {
  TmyScope* scope = audio ? static_cast<TmyScope*>(AudioScope) : DDCScope;
  const uint64_t reference = audio ? State->AudioLabelReference : State->DDCLabelReference;
  for (unsigned i = 0; i < kScopeLabelCount; ++i) {
    TmyScopeLabel* label = scope->GetFrequencyLabel(i);
    if (!label->used) continue;
    const bool isReference = !plain && static_cast<uint64_t>(label->frequency) == reference;
    // With plain set, no label counts as the reference and none is passed on, so each text shrinks
    // to the bare frequency.
    const TmyString text = LabelText(label->frequency, plain ? kNoMarkerReference : reference, isReference);
    label->text = text;
    if (!audio) Waterfall->GetFrequencyLabel(i)->text = text;
  }
  scope->InvalidateTraces();
  if (!audio) Waterfall->Invalidate();
}

void TK418Panel::RunLabelCommand(const TK418MarkerMenu& menu, uint16_t id, TmyControl* scope, bool audio) {
  if (id == 0) return;
  TmyScope* labelScope = audio ? static_cast<TmyScope*>(AudioScope) : DDCScope;
  // Bound to the stored reference itself, so the assignments below change the panel's state.
  // RetextLabels reads that state again, which is why it is called after the assignment.
  uint64_t& reference = audio ? State->AudioLabelReference : State->DDCLabelReference;
  const int nearest = menu.GetNearestSlot();
  const int64_t f = menu.GetFrequency();
  const int64_t ddc = Signed(State->DDCFrequency);
  if (menu.place.HasId(id)) {
    // A free slot equal to the slot count means that all are taken, and then nothing is placed.
    if (menu.GetFreeSlot() < kScopeLabelCount) SetLabel(audio, menu.GetFreeSlot(), f, LabelText(f, reference, false));
  } else if (menu.cancelReference.HasId(id)) {
    reference = kNoMarkerReference;
    RetextLabels(audio, true);
  } else if (menu.remove.HasId(id) && nearest >= 0) {
    TmyScopeLabel* label = labelScope->GetFrequencyLabel(static_cast<unsigned>(nearest));
    // The label is switched off first, so RetextLabels passes over it. Its frequency stays
    // readable in the slot for the comparison with the reference.
    label->used = 0;
    if (!audio) Waterfall->GetFrequencyLabel(static_cast<unsigned>(nearest))->used = 0;
    // The reference stays set: labels placed later still show their
    // distance to it.
    if (static_cast<uint64_t>(label->frequency) == reference) RetextLabels(audio, true);
    labelScope->InvalidateTraces();
    if (!audio) Waterfall->Invalidate();
  } else if (menu.clearAll.HasId(id)) {
    for (unsigned i = 0; i < kScopeLabelCount; ++i) {
      labelScope->GetFrequencyLabel(i)->used = 0;
      if (!audio) Waterfall->GetFrequencyLabel(i)->used = 0;
    }
    labelScope->InvalidateTraces();
    if (!audio) Waterfall->Invalidate();
  } else if (!audio && menu.tuneToMarker.HasId(id) && nearest >= 0) {
    const int64_t at = DDCScope->GetFrequencyLabel(static_cast<unsigned>(nearest))->frequency;
    TuneActiveChannel(static_cast<uint64_t>(at), false);
    // The DDC frequency is read anew instead of using ddc from above, so that a DDC moved by the
    // call before this one is taken into account.
    TuneFromScope(at, Signed(State->DDCFrequency), false);
  } else if (!audio && menu.nearestPeak.HasId(id)) {
    const int64_t peak = FindNearestPeak(scope, f);
    TuneFromScope(peak, ddc, false);
  } else {
    for (unsigned k = 0; k < menu.GetReferenceCount(); ++k) {
      if (!menu.referenceItems[k].HasId(id)) continue;
      reference = static_cast<uint64_t>(labelScope->GetFrequencyLabel(menu.GetReferenceSlot(k))->frequency);
      RetextLabels(audio, false);
    }
  }
}

int64_t TK418Panel::FindNearestPeak(TmyControl* scope, int64_t f) {
  const unsigned type = State->DDCType;
  const int64_t S = At(State->DDCSampleRates, type);
  const int64_t ddc = Signed(State->DDCFrequency);
  int64_t pixels;
  if (scope == Waterfall) {
    const Tmy_ScrollBar* bar = Waterfall->GetScrollBar(false);
    pixels = static_cast<int64_t>(Waterfall->GetZoom() * static_cast<float>(bar ? bar->GetPageSize() : 0));
  } else {
    pixels = static_cast<int64_t>(DDCScope->GetFrequencyZoom() * static_cast<float>(DDCScope->GetPlotWidth()));
  }
  // The pixel count is a divisor below, and a view without a size would make it zero.
  if (pixels < 1) pixels = 1;
  DDCSpectrumBuffer.Lock();
  const int64_t N = DDCSpectrumBuffer.GetBinCount();
  const float* latest = DDCSpectrumBuffer.GetLatestSpectrum();
  int64_t peak = -1;
  if (latest && N > 0 && S > 0) {
    // Takes 15 pixels to each side, converted to bins. With S 100000, N 1000, 1000 pixels and f
    // 10000 above the centre, b is 600 and h 15, so bins 585 to 615 are searched; at zoom 4 h is
    // 3.
    const int64_t b = (f - ddc + S / 2) * N / S;
    const int64_t h = 15 * N / pixels;
    int64_t lo = b - h < 0 ? 0 : b - h;
    const int64_t hi = b + h > N - 1 ? N - 1 : b + h;
    float best = -1000.0f;
    for (int64_t i = lo; i <= hi; ++i) {
      // Of equally strong bins the lowest wins. When there is no spectrum, or no bin above the
      // starting level, peak stays -1 and the caller gets its own frequency back.
      if (latest[i] > best) {
        best = latest[i];
        peak = i;
      }
    }
  }
  DDCSpectrumBuffer.Unlock();
  if (peak < 0) return f;
  return peak * S / N + ddc - S / 2;
}

// ---- Zoom, resolution, refresh -----------------------------------------------

void TK418Panel::OnScopeRangeSelected(TmyControl* scope, int64_t a, int64_t b) {
  // A range drawn from right to left arrives with its ends exchanged; the zoom below needs a
  // positive width.
  if (b < a) std::swap(a, b);
  const int64_t middle = (a + b) / 2;
  auto zoomFor = [&](int64_t low, int64_t high, float current) {
    if (b == a) return kMaxZoom;
    // The selection is to fill the view, so the zoom grows by the ratio of the visible width to
    // it: 100000 visible at zoom 2 with 20000 selected gives 10.
    float z = static_cast<float>(static_cast<double>(high - low) * current / static_cast<double>(b - a));
    return z < 1.0f ? 1.0f : (z > kMaxZoom ? kMaxZoom : z);
  };
  if (scope == Waterfall) {
    Waterfall->SetZoom(zoomFor(Waterfall->GetVisibleLowFrequency(), Waterfall->GetVisibleHighFrequency(), Waterfall->GetZoom()));
    Waterfall->ScrollToFrequency(middle);
    return;
  }
  for (TmyScopeZoomed* zoomed : {DDCScope, IFScope, AudioScope}) {
    if (scope != zoomed) continue;
    zoomed->SetFrequencyZoom(zoomFor(zoomed->GetVisibleLow(), zoomed->GetVisibleHigh(), zoomed->GetFrequencyZoom()));
    // Centring comes after the zoom, since the part that can be brought to the middle depends on
    // how much is visible.
    zoomed->SetCenterFrequency(middle);
  }
}

void TK418Panel::OnScopeRange(TmyScope* scope, int64_t a, int64_t b) { OnScopeRangeSelected(scope, a, b); }

void TK418Panel::OnZoomButton(TmyControl* sender) {
  if (!sender) return;
  if (sender == WaterfallFreezeButton) {
    if (WaterfallFreezeButton->IsDown()) Waterfall->Freeze();
    else Waterfall->Unfreeze();
    return;
  }
  // Page 1 is the waterfall, which is of another class; its entry is null, and both uses below
  // test the page before they touch the array.
  TmyScopeZoomed* const zoomed[4] = {DDCScope, nullptr, IFScope, AudioScope};
  for (int page = 0; page < 4; ++page) {
    const bool in = sender == ZoomInButtons[page], out = sender == ZoomOutButtons[page];
    if (!in && !out) continue;
    const float z = page == 1 ? Waterfall->GetZoom() : zoomed[page]->GetFrequencyZoom();
    float next = in ? z * 2.0f : z / 2.0f;
    next = next < 1.0f ? 1.0f : (next > kMaxZoom ? kMaxZoom : next);
    if (page == 1) Waterfall->SetZoom(next);
    else zoomed[page]->SetFrequencyZoom(next);
  }
}

void TK418Panel::OnResolutionSelected(TmyControl* sender) {
  if (!sender) return;
  // The network client's set-up dialog, when open, shows the new choice.
  if (State->Window && State->ClientSetupDialog) State->Window->RefreshConnectDialogResolutions();
  Tmy_ComboBox* list = static_cast<Tmy_ComboBox*>(sender);
  const int i = list->GetItemIndex();
  if (i < 0) return;
  // Each step doubles the size: index 0 is 256, index 3 is 2048 and index 9 is 131072.
  const unsigned size = 256u << i;
  // The peers' numbering: 1 DDC, 2 demodulator, 3 audio.
  const int kind = sender == DDCResolutionList ? 1 : sender == IFResolutionList ? 2 : sender == AudioResolutionList ? 3 : 0;
  if (kind) {
    // Server and client take the same two values in opposite order. The waterfall's list has kind
    // 0 and sends nothing itself; its choice is passed to the DDC list.
    if (State->Server) State->Server->SendSpectrumRBW(i, kind);
    if (State->Client) State->Client->SendSpectrumRBW(kind, i);
  }
  if (sender == IFResolutionList) {
    for (unsigned p = 0; p < State->RXCount; ++p) Channels[p]->SetSpectrumSize(0, size);
    if (TK418virtDemod* a = GetActiveChannel()) StoreShared(a->GetSettings()->OverlayDDC2Centre, int64_t(0));
    OnControlChanged(IFAverageEdit);
  } else if (sender == AudioResolutionList) {
    for (unsigned p = 0; p < State->RXCount; ++p) Channels[p]->SetSpectrumSize(1, size);
    OnControlChanged(AudioAverageEdit);
  } else if (sender == WaterfallResolutionList) {
    DDCResolutionList->SetItemIndex(i);
  } else if (sender == DDCResolutionList) {
    // The two lists follow each other, and a selection by code raises the change event too.
    // Without this comparison each would keep setting the other.
    if (WaterfallResolutionList->GetItemIndex() != i) WaterfallResolutionList->SetItemIndex(i);
    // The new size comes first, because the bin count and the line rate below are read back from
    // the buffer. The history then gets one column for each bin, the width that OnSpectrumReady
    // compares with.
    DDCSpectrumBuffer.SetFFTSize(size);
    const unsigned type = State->DDCType;
    const uint32_t rate = At(State->DDCSampleRates, type);
    LoadDDCOffsets(static_cast<uint32_t>(State->DDCFrequency - State->DisplayOffset), rate);
    DDCSpectrumBuffer.Lock();
    const uint32_t bins = DDCSpectrumBuffer.GetBinCount();
    DDCSpectrumBuffer.Unlock();
    Waterfall->SetLineRate(static_cast<float>(DDCSpectrumBuffer.GetSpectraPerSecond()));
    Waterfall->SetHistorySize(static_cast<int>(bins), 2000);
  }
}

// Indexes other than 0 to 2 give null, which RepaintScope accepts and ignores.
TmyScopeZoomed* TK418Panel::GetSpectrumScope(int index) {
  switch (index) {
    case 0: return DDCScope;
    case 1: return IFScope;
    case 2: return AudioScope;
    default: return nullptr;
  }
}

void TK418Panel::RepaintScope(int index) {
  if (TmyScopeZoomed* scope = GetSpectrumScope(index)) scope->InvalidateTraces();
}

void TK418Panel::ClearScopeTraces(int index) {
  if (index == 0) DDCScope->PaintGraph(0, nullptr, 0);
  else if (index == 1) IFScope->PaintGraph(0, nullptr, 0);
  else if (index == 2) {
    AudioScope->PaintGraph(0, nullptr, 0);
    AudioScope->PaintGraph(1, nullptr, 0);
  }
}
