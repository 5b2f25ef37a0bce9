// Orders from other programs: a tune request tunes the DDC or the active
// channel, sets mode, bandwidth, squelch, AGC, gain, attenuator and audio
// filter, and starts a recording; and the channel state the panel reports
// to the host program at every set-up.
#include <windows.h>

#include <cstdlib>

#include "demodUnit.h"
#include "k418hostlink.h"
#include "k418modes.h"
#include "k418recorder.h"
#include "k418tunerequest.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "myapplication.h"
#include "mybutton.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "panelUnit.h"

namespace {

constexpr int32_t kKeep = static_cast<int32_t>(0x80000000u);
constexpr uint32_t kKeepBandwidth = 0x80000000u;
constexpr uint32_t kWidestChannelDDC = 64000;  // Hz: a channel request never asks for a wider DDC type

constexpr UINT kHostTuning = 1028;
constexpr UINT kHostBandwidth = 1033;
constexpr UINT kHostAGC = 1034;
constexpr UINT kHostSquelch = 1041;
constexpr UINT kHostDDC = 1042;

// 0 off, speeds 0 to 2 as 1 to 3, any other speed the keep value.
uint32_t AGCCode(const TK418DemodSettings* s) {
  if (!s->IsAGC) return 0;
  return s->SAGCindex >= 0 && s->SAGCindex <= 2 ? static_cast<uint32_t>(s->SAGCindex + 1) : 0x80000000u;
}

}  // namespace

bool TK418Panel::ApplyTuneRequest(TK418TuneRequest r) {
  TK418virtDemod* channel = GetActiveChannel();
  if (!channel) return false;
  // A request never disturbs a recording or a playback.
  if (IsAnyRecording() || (DDCRecorder && DDCRecorder->IsPlaying())) return false;
  for (unsigned p = 0; p < State->RXCount; ++p) {
    TK418virtDemod* demod = GetDemod(static_cast<int>(p));
    TK418Recorder* recorder = demod ? demod->GetRecorder() : nullptr;
    if (recorder && recorder->IsPlaying()) return false;
  }
  const bool ddc = r.TargetDDC != 0;
  const uint64_t f = r.Offset == kKeep ? r.Frequency : r.Frequency + static_cast<uint64_t>(static_cast<int64_t>(r.Offset));
  const unsigned active = static_cast<unsigned>(State->ActiveChannel);
  auto channelOffset = [&] {
    const TK418DemodSettings* s = channel->GetSettings();
    return static_cast<int64_t>(s->IFShift) + s->IFShift2;
  };

  // 1. First tuning; whatever it reaches, the steps below correct.
  if (ddc) {
    if (SetDDCFrequency(f) && State->DDCFrequency == f) SetFreq(f);
  } else {
    SetFreq(f);
    if (ChannelFrequency(active) == f) channel->UpdateStreaming(static_cast<int64_t>(State->DDCFrequency), true);
  }

  // 2. Mode: a code outside the table changes nothing.
  if (r.Mode != kKeep)
    for (int index = 0; index < kModeCount; ++index)
      if (ModeCodeOf(index) == static_cast<uint32_t>(r.Mode)) {
        if (!channel->SetMode(static_cast<unsigned>(index)) || channel->GetSettings()->ModeIndex != index) return false;
        break;
      }

  // 3. Bandwidth.
  const unsigned types = static_cast<unsigned>(State->DDCBandwidths.GetCount());
  if (r.Bandwidth != kKeepBandwidth) {
    if (ddc) {
      unsigned nearest = 0;
      uint64_t best = ~0ull;
      for (unsigned t = 0; t < types; ++t) {
        const uint32_t width = State->DDCBandwidths.GetValue(t);
        const uint64_t distance = width > r.Bandwidth ? width - r.Bandwidth : r.Bandwidth - width;
        if (distance < best) best = distance, nearest = t;
        if (distance == 0) break;
      }
      if (types > 0) {
        SetDDCIndex(static_cast<int>(nearest));
        if (State->DDCType != nearest) return false;
      }
    } else {
      uint32_t bandwidth = r.Bandwidth;
      if (bandwidth < 1) bandwidth = 1;
      if (bandwidth > kWidestChannelDDC) bandwidth = kWidestChannelDDC;
      // Up from type 1, the last type of at most 64 kHz, stopping at the
      // first that is twice the channel's bandwidth.
      unsigned chosen = 0;
      for (unsigned t = 1; t < types && State->DDCBandwidths.GetValue(t) <= kWidestChannelDDC; ++t) {
        chosen = t;
        if (State->DDCBandwidths.GetValue(t) >= 2ull * bandwidth) break;
      }
      if (chosen > State->DDCType) {
        SetDDCIndex(static_cast<int>(chosen));
        if (State->DDCType != chosen) return false;
      }
      if (IFBandwidthEdit) IFBandwidthEdit->SetValue(bandwidth);
      channel->SetBandwidth(static_cast<int32_t>(bandwidth));
      const TK418ModeSettings* mode = channel->GetModeSettings(-1);
      if (!mode || mode->Bandwidth != static_cast<int32_t>(bandwidth)) return false;
    }
  }

  // 4. Second tuning: a new DDC type may have moved the centre.
  if (ddc) {
    if (State->DDCFrequency != f) {
      if (!SetDDCFrequency(f) || State->DDCFrequency != f) return false;
      SetFreq(f);
    }
  } else {
    if (static_cast<int64_t>(State->DDCFrequency) + channelOffset() != static_cast<int64_t>(f)) SetFreq(f);
    if (ChannelFrequency(active) != f) return false;
    if (!channel->UpdateStreaming(static_cast<int64_t>(State->DDCFrequency), true)) return false;
  }

  // 5. Squelch, unless both flag words say keep with a level that is not negative.
  const bool keepSquelch = r.SquelchFlags == 0xFFFF && r.SquelchValue == 0xFFFF && !(r.SquelchLevel < 0);
  if (!keepSquelch) {
    TK418SquelchRecord squelch = {};
    unsigned flags = 0;
    // NaN is not negative and so names no level; -inf takes the lowest.
    if (r.SquelchLevel < 0 && (r.SquelchFlags & 1) && SquelchLevelFromRecord(r.SquelchLevel, &squelch.Level))
      flags |= 1;
    if (r.SquelchFlags & 2) {
      flags |= 2;
      squelch.Noise = r.SquelchValue;
    } else if (r.SquelchFlags & 0x100) {
      flags |= 0x100;
      squelch.Voice = r.SquelchValue;
    }
    SetSquelchOverride(&squelch, flags);
  }

  // 6. AGC, gain, attenuator.
  if (r.AGC >= 0 && r.AGC <= 3) SetAGC(r.AGC);
  if (r.ManualGain != kKeep && ManualGainEdit) ManualGainEdit->SetValue(r.ManualGain);
  if (r.Attenuator != kKeep && State->Window) {
    State->Window->ClearAutoAttenuator();
    State->Window->SetAttenuator(r.Attenuator);
  }

  // 7. Audio filter.
  if (FilterButton && r.AudioFilter == 0) {
    if (FilterButton->IsDown()) FilterButton->PerformClick();
  } else if (FilterButton && r.AudioFilter == 2) {
    if (r.AudioFilterSize >= 8) {
      if (AudioLowEdit) AudioLowEdit->SetValue(r.AudioFilterLow);
      if (AudioHighEdit) AudioHighEdit->SetValue(r.AudioFilterHigh);
    }
    if (r.AudioFilterSize >= 12 && DeEmphasisEdit) DeEmphasisEdit->SetValue(r.DeEmphasis);
    if (!FilterButton->IsDown()) FilterButton->PerformClick();
  }

  // 8. The recording: the channel's streams start on the messages first.
  if (ddc) return DDCRecorder && DDCRecorder->StartScheduledRecording(&r, false);
  for (int i = 0; i < 5; ++i) {
    Sleep(4);
    gApplication.ProcessMessages();
  }
  channel = GetActiveChannel();
  TK418Recorder* recorder = channel ? channel->GetRecorder() : nullptr;
  return recorder && recorder->StartScheduledRecording(&r, true);
}

void TK418Panel::ReportChannelStateToHost() {
  if (!gHostLink.hosted || !gHostLink.hostWindow) return;
  const unsigned type = State->DDCType;
  const uint32_t ddcWidth =
      type < static_cast<unsigned>(State->DDCBandwidths.GetCount()) ? State->DDCBandwidths.GetValue(type) : 0;
  gHostLink.PostToHost(kHostDDC, ddcWidth, static_cast<LPARAM>(static_cast<uint32_t>(State->DDCFrequency)));
  TK418virtDemod* channel = GetActiveChannel();
  if (!channel || State->ActiveChannel < 0 || static_cast<unsigned>(State->ActiveChannel) >= State->RXCount) return;
  const TK418DemodSettings* s = channel->GetSettings();
  const uint32_t code = ModeCodeOf(s->ModeIndex);
  gHostLink.PostToHost(kHostTuning, static_cast<WPARAM>(static_cast<uint32_t>(GetActiveRXFrequency())),
                       static_cast<LPARAM>(code));
  uint32_t word = 0;
  if (s->SquelchValid && s->SquelchFlags) {
    if (s->SquelchFlags & 1) word |= 1;
    if (s->SquelchFlags & 2) word |= 2 | (s->NSquelch & 0xFFFF) << 16;
    else if (s->SquelchFlags & 0x100) word |= 0x100 | (s->VSquelch & 0xFFFF) << 16;
  }
  gHostLink.PostToHost(kHostSquelch, static_cast<WPARAM>(s->LSquelch * 100), static_cast<LPARAM>(word));
  const TK418ModeSettings* mode = channel->GetModeSettings(-1);
  gHostLink.PostToHost(kHostBandwidth, static_cast<WPARAM>(mode ? mode->Bandwidth : 0), 0);
  gHostLink.PostToHost(kHostAGC, AGCCode(s), static_cast<LPARAM>(s->ManGain));
}
