// The setting packets of a link: their senders, which coalesce so that only
// the newest value of a setting waits, and their cases of the dispatcher,
// which apply a received setting through the same channel, panel and main
// window setters a local change uses (roles 1 and 2), answer a listener
// with the server's value (role 3) or leave the master's own alone (role 0).
#include <cmath>
#include <cstring>

#include "RMTunit.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "panelUnit.h"

namespace {

// T must begin with the packet header and sizeof(T) counts it, because the size given to
// NewRMTPacket is that of the whole packet; SendActiveChannel passes the bare header size for the
// same reason. The result may be null, so each sender tests it before filling the fields.
template <class T>
T* NewSetting(TK418RMT_Connection*, int type, int channel) {
  return reinterpret_cast<T*>(NewRMTPacket(type, channel, sizeof(T)));
}

// Null stands for a missing owner, main window or panel as well as for whatever GetDemod itself
// returns, so a caller that tests the result needs no separate test of owner.
TK418virtDemod* ChannelOf(TK418windowData* owner, int channel) {
  if (!owner || !owner->Window || !owner->Window->GetPanel()) return nullptr;
  return owner->Window->GetPanel()->GetDemod(channel);
}

// The comparison is exact, with no tolerance. A NaN on either side counts as different, even
// against another NaN, so the audio-filter case then calls its setter rather than taking the
// values as unchanged.
bool SameFloat(float a, float b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

}  // namespace

// Queues a setting packet after removing the queued ones of its key.
bool TK418RMT_Connection::QueueSetting(TK418RMT_Packet* packet, int channelKey) {
  // The older packets go first; done after queueing, the removal would match the new packet too,
  // since it has the same type and key.
  RemoveQueued(packet->header.type, channelKey);
  // Ownership passes to the queue on success. On failure the packet is freed here, so in neither
  // case may the caller touch or free it afterwards.
  if (QueuePacket(packet, nullptr)) return true;
  FreeRMTPacket(packet);
  return false;
}

TK418virtDemod* TK418RMT_Connection::Channel(int channel) const { return ChannelOf(owner, channel); }

// ---- Senders ------------------------------------------------------------------

void TK418RMT_Connection::SendSpectrumRBW(int spectrum, int index) {
  if (!IsConnected()) return;
  auto* p = NewSetting<TK418RMT_TwoValues>(this, RMT_PKT_SPECTRUM_RBW, int(ReceiverChannel()));
  if (!p) return;
  // The order on the wire is the reverse of the parameters: the index is first and the spectrum
  // second. HandleSetting reads spectrum 0 as the main window's HF RBW and spectrum n as the
  // panel's spectrum n - 1.
  p->first = uint32_t(index);
  p->second = uint32_t(spectrum);
  {
    // The key is the spectrum at +16, not the channel byte.
    queueLock.Enter();
    // The scan runs from the end down, so deleting entry i moves only entries already looked at.
    // Counting up would skip the one that slides into the freed place.
    for (int i = queue.GetCount() - 1; i >= 0; --i) {
      auto* q = reinterpret_cast<const TK418RMT_TwoValues*>(queue.Get(unsigned(i)));
      if (q->header.type == RMT_PKT_SPECTRUM_RBW && q->second == uint32_t(spectrum)) queue.Delete(unsigned(i));
    }
    // The lock covers the whole scan, since positions found in it hold only while nobody else
    // changes the queue. It is released before QueuePacket is called.
    queueLock.Leave();
  }
  // QueueSetting would not do here: its key is the header's channel, and that is the receiver
  // channel for all spectra. A new value for spectrum 1 would then throw out one still waiting for
  // spectrum 0.
  if (!QueuePacket(reinterpret_cast<TK418RMT_Packet*>(p), nullptr)) FreeRMTPacket(reinterpret_cast<TK418RMT_Packet*>(p));
}

void TK418RMT_Connection::SendDDC1Index(int index) {
  if (!IsConnected()) return;
  auto* p = NewSetting<TK418RMT_TwoValues>(this, RMT_PKT_DDC1_INDEX, int(ReceiverChannel()));
  if (!p) return;
  p->first = uint32_t(index);
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), int(ReceiverChannel()));
}

void TK418RMT_Connection::SendTuning() {
  // Not while this link applies a received tuning (it would go back to its
  // sender), nor on the master's link while the main window applies one.
  if ((role == 0 || role == 1) && remoteTuningDepth != 0) return;
  // This counter belongs to the main window, while remoteTuningDepth belongs to the link.
  // ApplyTuning raises both on a role 1 link, and the setters it calls may lead back here.
  if (role == 1 && owner && owner->Window && owner->Window->GetRemoteUpdateCount() != 0) return;
  if (!IsConnected() || !owner) return;
  unsigned n = OpenChannelCount();
  // The fixed part takes 24 bytes, header included, and each open channel adds a block of 52: two
  // channels make 24 + 2 * 52 = 128. ApplyTuning works back from this length to the number of
  // blocks, so a change of either structure must be matched here.
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_TUNING, int(ReceiverChannel()), unsigned(24 + 52 * n));
  if (!p) return;
  auto* t = reinterpret_cast<TK418RMT_Tuning*>(p);
  t->DDC1Frequency = owner->DDCFrequency;
  t->ChannelCount = n;
  for (unsigned k = 0; k < n; ++k) {
    TK418virtDemod* demod = Channel(int(k));
    if (!demod) break;
    const TK418DemodSettings* s = demod->GetSettings();
    TK418RMT_TuningBlock& b = t->Blocks()[k];
    b.Freq = LoadShared(s->Freq);
    b.IFShift = s->IFShift;
    b.IFShift2 = s->IFShift2;
    b.PBShift = s->PBShift;
    b.Notch = uint32_t(s->Notch);
    b.Notch2 = uint32_t(s->Notch2);
    b.NotchFreq = s->NotchFreq;
    b.NotchFreq2 = s->NotchFreq2;
    b.NotchBW = uint32_t(s->NotchBW);
    b.NotchBW2 = uint32_t(s->NotchBW2);
    // The bandwidth is kept with the mode's settings and not with the channel's, so it is the one
    // field of the block that comes from GetModeSettings.
    b.Bandwidth = uint32_t(demod->GetModeSettings(-1)->Bandwidth);
    b.SideBands = uint32_t(s->SideBands);
  }
  QueueSetting(p, int(ReceiverChannel()));
}

void TK418RMT_Connection::SendActiveChannel(int channel) {
  if (!IsConnected()) return;
  // The packet has no payload: the header's channel field is itself the value sent.
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_ACTIVE_CHANNEL, channel, kRMTHeaderSize);
  // The channel cannot serve as the key, because here it is the value. With it, a waiting choice
  // of channel 0 would survive a later choice of channel 1 and both would be sent.
  if (p) QueueSetting(p, -1);
}

void TK418RMT_Connection::SendDemodMode(int channel, int mode) {
  if (!IsConnected()) return;
  TK418virtDemod* demod = Channel(channel);
  // The range test comes before GetModeSettings(mode) uses the number as an index; modes from 0 to
  // kRMTModeCount - 1 pass and others send nothing.
  if (!demod || mode < 0 || mode >= kRMTModeCount) return;
  auto* p = NewSetting<TK418RMT_TwoValues>(this, RMT_PKT_DEMOD_MODE, channel);
  if (!p) return;
  p->first = uint32_t(mode);
  // This is the demodulator index of the mode being sent, which need not be the mode the channel
  // is in at the moment.
  p->second = uint32_t(demod->GetModeSettings(mode)->DemodIndex);
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), channel);
}

void TK418RMT_Connection::SendAudioFilter(int channel) {
  if (!IsConnected()) return;
  TK418virtDemod* demod = Channel(channel);
  if (!demod) return;
  auto* p = NewSetting<TK418RMT_AudioFilter>(this, RMT_PKT_AUDIO_FILTER, channel);
  if (!p) return;
  const TK418ModeSettings* m = demod->GetModeSettings(-1);
  // The whole group travels in one packet even when a single field changed. Coalescing therefore
  // loses nothing: the newest packet also carries the fields that an older, removed one was sent
  // for.
  p->EnableAudioFilter = uint32_t(m->EnableAudioFilter);
  p->AudioLow = m->AudioLow;
  p->AudioHigh = m->AudioHigh;
  p->DeEmph = m->DeEmph;
  p->AudioGain = m->AudioGain;
  p->ToneFreq = m->ToneFreq;
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), channel);
}

void TK418RMT_Connection::SendAGC(int channel) {
  if (!IsConnected()) return;
  TK418virtDemod* demod = Channel(channel);
  if (!demod) return;
  auto* p = NewSetting<TK418RMT_AGC>(this, RMT_PKT_AGC, channel);
  if (!p) return;
  const TK418DemodSettings* s = demod->GetSettings();
  p->IsAGC = uint32_t(s->IsAGC);
  p->SAGCindex = uint32_t(s->SAGCindex);
  // The size is that of the packet's array here and that of the settings' array in HandleSetting,
  // so the two declarations must keep the same size.
  memcpy(p->AGCattack, s->AGCattack, sizeof p->AGCattack);
  memcpy(p->AGCdecay, s->AGCdecay, sizeof p->AGCdecay);
  p->RefLevel = s->RefLevel;
  p->MaxGain = s->MaxGain;
  p->ManGain = s->ManGain;
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), channel);
}

void TK418RMT_Connection::SendNoiseBlanker(int channel) {
  if (!IsConnected()) return;
  TK418virtDemod* demod = Channel(channel);
  if (!demod) return;
  auto* p = NewSetting<TK418RMT_NoiseBlanker>(this, RMT_PKT_NOISE_BLANKER, channel);
  if (!p) return;
  p->NBenabled = uint32_t(demod->GetSettings()->NBenabled);
  p->NBthreshold = demod->GetSettings()->NBthreshold;
  // The ADC pair belongs to the owner and is common to the channels, though the packet is
  // addressed to one of them. The owner needs no test here, since Channel returns null without
  // one.
  p->ADCEnable = uint32_t(owner->NB_ADC_Enable);
  p->ADCThreshold = owner->NB_ADC_Threshold;
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), channel);
}

void TK418RMT_Connection::SendDemodCommon() {
  if (!IsConnected() || !owner) return;
  auto* p = NewSetting<TK418RMT_DemodCommon>(this, RMT_PKT_DEMOD_COMMON, int(ReceiverChannel()));
  if (!p) return;
  // These three values hold for the whole receiver. The receiving side passes them on to each of
  // its open channels, so one packet is enough.
  p->DemodTaps = owner->DemodTaps;
  p->AMSrangeTune = owner->AMSrangeTune;
  p->AMSrangeLock = owner->AMSrangeLock;
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), int(ReceiverChannel()));
}

void TK418RMT_Connection::SendDisplayOffset() {
  if (!IsConnected() || !owner) return;
  auto* p = NewSetting<TK418RMT_DisplayOffset>(this, RMT_PKT_DISPLAY_OFFSET, int(ReceiverChannel()));
  if (!p) return;
  // The offset crosses the link as a signed 64-bit number, while the receiving case works with it
  // unsigned after RMTBoundedDisplayOffset has limited it.
  p->DisplayOffset = int64_t(owner->DisplayOffset);
  p->SignalInverted = owner->SignalInverted ? 1 : 0;
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), int(ReceiverChannel()));
}

void TK418RMT_Connection::SendDRMMultimedia(int channel, int service) {
  if (!IsConnected()) return;
  auto* p = NewSetting<TK418RMT_TwoValues>(this, RMT_PKT_DRM_MULTIMEDIA, channel);
  if (!p) return;
  // The receiving case compares this number with the mode's DRMchannel and hands it to
  // SetDRMChannel.
  p->first = uint32_t(service);
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), channel);
}

void TK418RMT_Connection::SendFrontEnd() {
  if (!IsConnected() || !owner || !owner->Window) return;
  auto* p = NewSetting<TK418RMT_FrontEnd>(this, RMT_PKT_FRONT_END, int(ReceiverChannel()));
  if (!p) return;
  TK418window* window = owner->Window;
  int low = 0, high = 0;
  // The range comes back through the two pointers, and both ends are sent together because the
  // receiver accepts or refuses them as a pair.
  window->GetPreselectorRange(&low, &high);
  p->Flags = window->GetFrontEndFlags();
  p->PreselectorLow = uint32_t(low);
  p->PreselectorHigh = uint32_t(high);
  p->Attenuation = uint32_t(window->GetAttenuation());
  p->Range50MHz = owner->Range50MHz ? 1 : 0;
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), int(ReceiverChannel()));
}

void TK418RMT_Connection::SendClientRecording(int channel, bool recording) {
  if (!IsConnected()) return;
  auto* p = NewSetting<TK418RMT_TwoValues>(this, RMT_PKT_CLIENT_RECORDING, channel);
  if (!p) return;
  // A role 1 receiver stores this in the channel's RemoteListener; other roles ignore the packet.
  p->first = recording ? 1 : 0;
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), channel);
}

void TK418RMT_Connection::SendAudioMix(int channel, int mixSwitch, unsigned bits) {
  if (!IsConnected()) return;
  auto* p = NewSetting<TK418RMT_TwoValues>(this, RMT_PKT_AUDIO_MIX, channel);
  if (!p) return;
  // As with the spectrum packet, the payload order differs from the parameters: the bits go first,
  // for the channel's AudioMix, and the switch second, for the owner's AudioMixSwitch.
  p->first = bits;
  p->second = uint32_t(mixSwitch);
  QueueSetting(reinterpret_cast<TK418RMT_Packet*>(p), channel);
}

// Besides reporting a local change, this is the answer HandleSetting gives when a role 3 link
// sends a squelch of its own.
void TK418RMT_Connection::SendSquelch(int channel) {
  TK418virtDemod* demod = Channel(channel);
  if (!demod) return;
  auto* p = NewSetting<TK418RMT_Squelch>(this, RMT_PKT_SQUELCH, channel);
  if (!p) return;
  const TK418DemodSettings* s = demod->GetSettings();
  p->SquelchValid = uint32_t(s->SquelchValid);
  p->SquelchFlags = s->SquelchFlags;
  p->LSquelch = uint32_t(s->LSquelch);
  p->NSquelch = s->NSquelch;
  p->VSquelch = s->VSquelch;
  if (!QueuePacket(reinterpret_cast<TK418RMT_Packet*>(p), nullptr)) FreeRMTPacket(reinterpret_cast<TK418RMT_Packet*>(p));
}

// ---- Dispatcher cases ---------------------------------------------------------

bool TK418RMT_Connection::IsSettingType(int type) {
  // The range test depends on the packet types from RMT_PKT_DDC1_INDEX to RMT_PKT_DRM_MULTIMEDIA
  // being numbered without a foreign type between them. A new setting outside that range must be
  // named here and also given a case in HandleSetting, whose default drops it silently.
  return type == RMT_PKT_SPECTRUM_RBW || (type >= RMT_PKT_DDC1_INDEX && type <= RMT_PKT_DRM_MULTIMEDIA) ||
         type == RMT_PKT_FRONT_END || type == RMT_PKT_CLIENT_RECORDING || type == RMT_PKT_AUDIO_MIX ||
         type == RMT_PKT_SQUELCH;
}

// Each path returns true, including those that ignore the packet, refuse a value or answer with
// the server's, so the result does not tell whether anything was applied.
bool TK418RMT_Connection::HandleSetting(const TK418RMT_Packet* packet) {
  const int type = packet->header.type;
  const int ch = packet->header.channel;
  if (!owner || !owner->Window || !owner->Window->GetPanel()) return true;
  TK418window* window = owner->Window;
  TK418Panel* panel = window->GetPanel();
  // The channel is looked up just for types whose table entry says that the header names one. For
  // the others demod is null, and their cases must not use it.
  TK418virtDemod* demod = kRMTTypes[type].channel == TK418RMT_ChannelKind::Channel ? Channel(ch) : nullptr;

  // Types with rules of their own.
  switch (type) {
    case RMT_PKT_CLIENT_RECORDING:
      if (role == 1) demod->GetSettings()->RemoteListener = int32_t(reinterpret_cast<const TK418RMT_TwoValues*>(packet)->first);
      return true;
    case RMT_PKT_AUDIO_MIX: {
      if (role != 1) return true;
      auto* v = reinterpret_cast<const TK418RMT_TwoValues*>(packet);
      demod->GetSettings()->AudioMix = v->first;
      owner->AudioMixSwitch = int32_t(v->second);
      // The mix switch is shared by the channels, so a packet for one channel makes all open ones
      // update their streaming. Both values are stored first so that the update finds them in
      // place.
      for (unsigned k = 0; k < OpenChannelCount(); ++k) Channel(int(k))->UpdateStreaming(int64_t(owner->DDCFrequency), true);
      return true;
    }
    case RMT_PKT_SQUELCH: {
      // A listener does not change the server's squelch (it would pause
      // recordings and mute everyone): it is answered with the server's.
      if (role == 3) {
        SendSquelch(ch);
        return true;
      }
      // The test for role 0 comes further down, so a squelch is applied on such a link too; the
      // same holds for the tuning case below.
      auto* q = reinterpret_cast<const TK418RMT_Squelch*>(packet);
      TK418DemodSettings* s = demod->GetSettings();
      s->SquelchValid = int32_t(q->SquelchValid);
      s->SquelchFlags = q->SquelchFlags;
      s->LSquelch = int32_t(q->LSquelch);
      s->NSquelch = q->NSquelch;
      s->VSquelch = q->VSquelch;
      return true;
    }
    case RMT_PKT_TUNING:
      if (role == 3) {
        SendTuning();
        return true;
      }
      ApplyTuning(reinterpret_cast<const TK418RMT_Tuning*>(packet));
      return true;
    default:
      break;
  }

  // Role 0 takes nothing from the types that follow: no value is applied and no answer is sent.
  if (role == 0) return true;
  // From here on a false value means answer: the case calls its own sender, which queues the
  // current setting back on this same link. Such an answered packet does not reach TouchActivity.
  const bool apply = role == 1 || role == 2;
  if (apply) TouchActivity();

  switch (type) {
    case RMT_PKT_SPECTRUM_RBW: {
      auto* v = reinterpret_cast<const TK418RMT_TwoValues*>(packet);
      if (apply) {
        // Spectrum 0 goes to the main window after a range check, and the rest are shifted down by
        // one for the panel: a second value of 3 sets its spectrum 2. There the index is limited
        // to 0x7FFFFFFF, so that the cast to int cannot turn it negative.
        if (v->second == 0) {
          if (RMTHFRBWInRange(window, v->first)) window->SetHFRBWIndex(int(v->first));
        } else if (v->first <= 0x7FFFFFFFu) {
          panel->SetSpectrumRBW(int(v->second - 1), int(v->first));
        }
      } else {
        // The reply uses the same numbering, and returns the spectrum number it was asked about so
        // that the other end can tell which one the index belongs to.
        int index = v->second == 0 ? window->GetHFRBWIndex() : panel->GetSpectrumRBW(int(v->second - 1));
        SendSpectrumRBW(int(v->second), index);
      }
      return true;
    }
    case RMT_PKT_DDC1_INDEX: {
      uint32_t index = reinterpret_cast<const TK418RMT_TwoValues*>(packet)->first;
      if (!apply) {
        // DDCType is an index into DDCBandwidths; a received index at or past the end of that list
        // is ignored, as is the one already in use.
        SendDDC1Index(int(owner->DDCType));
      } else if (index != owner->DDCType && index < unsigned(owner->DDCBandwidths.GetCount())) {
        panel->SetDDCIndex(int(index));
      }
      return true;
    }
    case RMT_PKT_ACTIVE_CHANNEL:
      if (!apply)
        SendActiveChannel(owner->ActiveChannel);
      else if (ch != owner->ActiveChannel)
        panel->SetActiveChannel(unsigned(ch));
      return true;
    case RMT_PKT_DEMOD_MODE: {
      auto* v = reinterpret_cast<const TK418RMT_TwoValues*>(packet);
      if (!apply) {
        SendDemodMode(ch, demod->GetSettings()->ModeIndex);
      } else if (v->first < uint32_t(kRMTModeCount)) {
        // This is the record of the mode received, which may differ from the current one. The
        // demodulator index is written into it before SetMode, so that the switch already finds it
        // there.
        TK418ModeSettings* m = demod->GetModeSettings(int(v->first));
        // A changed demodulator alone is enough to set the mode again. If the channel is in mode 3
        // with index 0, then 3 with 1 stores 1 and calls SetMode(3), while 3 with 300 leaves the 0
        // in place and still calls it.
        if (uint32_t(m->DemodIndex) != v->second || uint32_t(demod->GetSettings()->ModeIndex) != v->first) {
          // A demodulator index the registry load would refuse keeps the
          // record's own.
          if (v->second <= 256) m->DemodIndex = int32_t(v->second);
          demod->SetMode(v->first);
        }
      }
      return true;
    }
    case RMT_PKT_AUDIO_FILTER: {
      if (!apply) {
        SendAudioFilter(ch);
        return true;
      }
      auto* f = reinterpret_cast<const TK418RMT_AudioFilter*>(packet);
      const TK418ModeSettings* m = demod->GetModeSettings(-1);
      // Here and in the cases below a setter is called just for what differs, so a packet that
      // changed one field does not set the others anew.
      if (f->EnableAudioFilter != uint32_t(m->EnableAudioFilter)) demod->SetAudioFilter(f->EnableAudioFilter != 0);
      // The two limits and the de-emphasis share one setter, so a difference in any of them passes
      // all three.
      if (f->AudioLow != m->AudioLow || f->AudioHigh != m->AudioHigh || !SameFloat(f->DeEmph, m->DeEmph))
        demod->SetAudioFilterParams(f->AudioLow, f->AudioHigh, double(f->DeEmph));
      if (f->AudioGain != m->AudioGain) demod->SetAudioGain(f->AudioGain);
      if (f->ToneFreq != m->ToneFreq) demod->SetToneFrequency(f->ToneFreq);
      return true;
    }
    case RMT_PKT_AGC: {
      if (!apply) {
        SendAGC(ch);
        return true;
      }
      auto* a = reinterpret_cast<const TK418RMT_AGC*>(packet);
      TK418DemodSettings* s = demod->GetSettings();
      if (a->IsAGC != uint32_t(s->IsAGC)) demod->SetAGC(a->IsAGC != 0);
      // The attack and decay tables have no setter and are written straight into the live
      // settings. They are copied ahead of SetAGCParams, which therefore finds the new tables if
      // it is called.
      if (memcmp(a->AGCattack, s->AGCattack, sizeof s->AGCattack) != 0) memcpy(s->AGCattack, a->AGCattack, sizeof s->AGCattack);
      if (memcmp(a->AGCdecay, s->AGCdecay, sizeof s->AGCdecay) != 0) memcpy(s->AGCdecay, a->AGCdecay, sizeof s->AGCdecay);
      if (a->RefLevel != s->RefLevel || a->SAGCindex != uint32_t(s->SAGCindex)) demod->SetAGCParams(a->RefLevel, a->SAGCindex);
      if (a->MaxGain != s->MaxGain) demod->SetMaxAGCGain(a->MaxGain);
      if (a->ManGain != s->ManGain) demod->SetGain(a->ManGain);
      return true;
    }
    case RMT_PKT_NOISE_BLANKER: {
      if (!apply) {
        SendNoiseBlanker(ch);
        return true;
      }
      auto* n = reinterpret_cast<const TK418RMT_NoiseBlanker*>(packet);
      TK418DemodSettings* s = demod->GetSettings();
      if (n->NBenabled != uint32_t(s->NBenabled)) demod->SetNoiseBlanker(n->NBenabled != 0);
      if (n->NBthreshold != s->NBthreshold) demod->SetNoiseBlankerThreshold(n->NBthreshold);
      // The threshold is unsigned and is capped at 0xFFFF before it becomes an int: 70000 is
      // passed on as 65535.
      if (n->ADCEnable != uint32_t(owner->NB_ADC_Enable) || n->ADCThreshold != owner->NB_ADC_Threshold)
        panel->SetADCNoiseBlanker(n->ADCEnable != 0, int(n->ADCThreshold > 0xFFFF ? 0xFFFF : n->ADCThreshold));
      return true;
    }
    case RMT_PKT_DEMOD_COMMON: {
      if (!apply) {
        SendDemodCommon();
        return true;
      }
      auto* c = reinterpret_cast<const TK418RMT_DemodCommon*>(packet);
      if (c->DemodTaps != owner->DemodTaps || c->AMSrangeTune != owner->AMSrangeTune || c->AMSrangeLock != owner->AMSrangeLock) {
        // The owner's copies are replaced before the loop because the loop reads them. One
        // differing value brings both setters for each open channel.
        owner->DemodTaps = c->DemodTaps;
        owner->AMSrangeTune = c->AMSrangeTune;
        owner->AMSrangeLock = c->AMSrangeLock;
        for (unsigned k = 0; k < OpenChannelCount(); ++k) {
          Channel(int(k))->SetFilterLength(owner->DemodTaps);
          Channel(int(k))->SetAMSCaptureRange(owner->AMSrangeTune, owner->AMSrangeLock);
        }
      }
      return true;
    }
    case RMT_PKT_DISPLAY_OFFSET: {
      if (!apply) {
        SendDisplayOffset();
        return true;
      }
      auto* d = reinterpret_cast<const TK418RMT_DisplayOffset*>(packet);
      // The limit is applied before the comparison, so what is compared is the value that would be
      // stored, and an offset that is cut back to the present one counts as unchanged.
      const uint64_t offset = RMTBoundedDisplayOffset(d->DisplayOffset);
      if (offset != owner->DisplayOffset || d->SignalInverted != uint32_t(owner->SignalInverted)) {
        // The old offset is kept because ApplyDisplayOffset is called when the owner already holds
        // the new one and could not find the previous value there.
        uint64_t previous = owner->DisplayOffset;
        owner->DisplayOffset = offset;
        owner->SignalInverted = int32_t(d->SignalInverted);
        window->ApplyDisplayOffset(previous);
      }
      return true;
    }
    case RMT_PKT_DRM_MULTIMEDIA: {
      uint32_t service = reinterpret_cast<const TK418RMT_TwoValues*>(packet)->first;
      if (!apply)
        SendDRMMultimedia(ch, demod->GetModeSettings(-1)->DRMchannel);
      else if (service != uint32_t(demod->GetModeSettings(-1)->DRMchannel))
        demod->SetDRMChannel(service);
      return true;
    }
    case RMT_PKT_FRONT_END: {
      if (!apply) {
        SendFrontEnd();
        return true;
      }
      auto* f = reinterpret_cast<const TK418RMT_FrontEnd*>(packet);
      // The 50 MHz range is set first, and the preselector range is read only afterwards, so the
      // comparison below is made with the limits that hold after the switch.
      if (f->Range50MHz != uint32_t(owner->Range50MHz)) window->SetRange50MHz(f->Range50MHz != 0);
      int low = 0, high = 0;
      window->GetPreselectorRange(&low, &high);
      // A pair outside the allowed range is skipped whole, without ending the case: the
      // attenuation and the flags of the same packet are still applied.
      if ((f->PreselectorLow != uint32_t(low) || f->PreselectorHigh != uint32_t(high)) &&
          RMTPreselectorsInRange(window, f->PreselectorLow, f->PreselectorHigh))
        window->SetPreselectorRange(int(f->PreselectorLow), int(f->PreselectorHigh));
      if (int64_t(f->Attenuation) != window->GetAttenuation()) window->SetAttenuation(int(f->Attenuation));
      if (f->Flags != window->GetFrontEndFlags()) window->SetFrontEndFlags(f->Flags);
      return true;
    }
    default:
      return true;
  }
}

void TK418RMT_Connection::ApplyTuning(const TK418RMT_Tuning* t) {
  TouchActivity();
  TK418window* window = owner->Window;
  const bool echoes = role == 0 || role == 1;
  // The setters below can cause a tuning to be sent, and SendTuning stays silent on this link
  // while the depth is not zero. It is a count and not a flag, so a nested call does not lift the
  // block early.
  if (echoes) ++remoteTuningDepth;
  if (role == 1) window->BeginRemoteUpdate();
  // Blocks beyond the packet's length are not read, in 64 bits.
  const uint64_t room = (uint64_t(t->header.totalLength) - sizeof(TK418RMT_Tuning)) / sizeof(TK418RMT_TuningBlock);
  const unsigned open = OpenChannelCount();
  // The smallest of the three numbers ends the loop. With three channels open, a packet announcing
  // two blocks leaves channel 2 as it was, and one announcing five but holding two is read for
  // two.
  for (unsigned k = 0; k < open && k < t->ChannelCount && k < room; ++k) {
    const TK418RMT_TuningBlock& b = t->Blocks()[k];
    TK418virtDemod* demod = Channel(int(k));
    // The pointer leads to the live settings and not to a copy, so each comparison below sees what
    // the setters before it have left.
    const TK418DemodSettings* s = demod->GetSettings();
    demod->SetTuning(b.Freq, b.IFShift, b.IFShift2);
    if (int32_t(b.Bandwidth) != demod->GetModeSettings(-1)->Bandwidth) demod->SetBandwidth(int32_t(b.Bandwidth));
    if (int32_t(b.NotchBW) != s->NotchBW) demod->SetNotchBandwidth(int32_t(b.NotchBW));
    if (int32_t(b.NotchBW2) != s->NotchBW2) demod->SetNotch2Bandwidth(int32_t(b.NotchBW2));
    if (b.NotchFreq != s->NotchFreq) demod->SetNotchFrequency(b.NotchFreq);
    if (b.NotchFreq2 != s->NotchFreq2) demod->SetNotch2Frequency(b.NotchFreq2);
    if (int32_t(b.Notch) != s->Notch) demod->SetNotch(b.Notch != 0);
    if (int32_t(b.Notch2) != s->Notch2) demod->SetNotch2(b.Notch2 != 0);
    if (b.PBShift != s->PBShift) demod->SetFilterShift(b.PBShift);
    if (int32_t(b.SideBands) != s->SideBands) demod->SetSideBands(int32_t(b.SideBands));
  }
  window->GetPanel()->SetDDCFrequency(t->DDC1Frequency);
  // Both counters come down only after SetDDCFrequency, which may report a change as well. There
  // must be no return between raising and lowering them, or the link would stop sending its
  // tuning.
  if (echoes) --remoteTuningDepth;
  if (role == 1) window->EndRemoteUpdate();
}
