// The channel's DDC2 intake on the device's channel thread: the time shift,
// the plug-ins' look at the block, and, for the active channel, the IF
// spectrum with its notch and level-correction overlays and the device's
// measurements; the squelch rule; the spectrum buffers' set-up and look-up.
#include <cmath>
#include <cstring>
#include <memory>

#include "demodUnit.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mypausebuffer.h"
#include "panelUnit.h"

namespace {

constexpr uint32_t kNotifyStream = 0x0E07;
constexpr uint32_t kNotifySquelch = 0x0B02;
// Marks an overlay that holds no notch. The value is the lowest 32-bit integer, which no real
// centre reaches, so ProcessDDC2 can clear a switched-off overlay once instead of on every block.
constexpr int32_t kOverlayNone = static_cast<int32_t>(0x80000000u);
// The copies in ProcessDDC2 put at most 65536 pairs, 524288 bytes, behind the 16-byte header in
// DDC2Block. Pairs beyond that in a larger block stay in samples as they came, without passing
// through the plug-ins.
constexpr uint32_t kMaxBlockPairs = 65536;

// Stands ahead of the samples in DDC2Block: four 32-bit fields, 16 bytes, so the first pair starts
// at offset 16. The plug-ins get a pointer to it, so they depend on its layout.
struct TStreamHeader {
  uint32_t sampleRate;
  uint32_t bits;
  uint32_t channels;
  uint32_t count;
};

// Power into 50 ohms relative to 1 mW: 1 V gives 1 / 50 * 1000 = 20 mW, about 13 dBm. Zero and
// negative inputs have no logarithm and read -200.
float LevelDBm(float volts) { return volts > 0 ? static_cast<float>(10.0 * std::log10(double(volts) * volts / 50.0 * 1000.0)) : -200.0f; }

}  // namespace

// Decides what to ask the device without asking it yet. An inactive channel plans nothing; an
// active one always wants its results, but the level correction only when the DDC2 centre has
// moved since the overlay was built.
void TK418virtDemod::PlanDeviceReads(TK418DeviceReads* reads) {
  reads->Reset();
  reads->Channel = static_cast<uint32_t>(ChannelIndex);
  if (!Active) return;
  reads->Results = true;
  reads->DRM = CurrentModeCode() == kCodeDRM;
  const uint32_t rate = DDC2SampleRate();
  // The absolute centre of the DDC2 band is the tuned frequency less the demodulator's offset:
  // 7100000 Hz with IFShift2 at 5000 gives 7095000.
  const int64_t centre = LoadShared(Settings.Freq) - Settings.IFShift2;
  TK418Panel* panel = Owner->Window ? Owner->Window->GetPanel() : nullptr;
  // A played DDC recording carries no live receiver level: the panel's own
  // correction curve applies to it, and the device is not asked.
  if (centre == LoadShared(Settings.OverlayDDC2Centre) || (panel && panel->IsDDCPlaying())) return;
  IFSpectrum.Lock();
  uint32_t bins = IFSpectrum.GetBinCount();
  IFSpectrum.Unlock();
  // ProcessDDC2 applies the same cap and takes the correction only if both bin counts agree, so
  // the two limits must stay equal.
  if (bins > kMaxPiece) bins = kMaxPiece;
  reads->Compensation = true;
  reads->CompensationCentre = centre;
  reads->CompensationStart = static_cast<uint32_t>(centre - static_cast<int64_t>(Owner->DisplayOffset));
  reads->CompensationSpan = rate;
  reads->CompensationBins = bins;
}

// Only the request switches and the Have flags are cleared. The value fields keep what they held,
// so none may be used unless its own flag is set.
void TK418DeviceReads::Reset() {
  Results = DRM = Compensation = false;
  HaveTuning = HaveState3 = HaveState1 = HaveState2 = HaveState6 = false;
  HaveGain = HaveExcess = HaveLevel = HaveCompensation = HaveDRM = false;
}

// Each answer has its own flag, so one failed call does not discard the others; TakeDeviceResults
// then keeps the previous value of whatever failed.
void TK418DeviceReads::Read(IHalvexDevice* device) {
  if (!device) return;
  if (Compensation)
    HaveCompensation = CompensationBins <= kMaxBins &&
                       device->GetSpectrumCompensation(CompensationStart, CompensationSpan, CompensationValues,
                                                       CompensationBins);
  if (!Results) return;
  const uint32_t ch = Channel;
  HaveTuning = device->GetDemodulatorState(ch, 4, &Tuning, 4);
  HaveState3 = device->GetDemodulatorState(ch, 3, &State3, 8);
  HaveState1 = device->GetDemodulatorState(ch, 1, State1, 4);
  HaveState2 = device->GetDemodulatorState(ch, 2, &State2, 8);
  HaveState6 = device->GetDemodulatorState(ch, 6, State6, 4);
  HaveGain = device->GetCurrentGain(ch, &Gain);
  HaveExcess = device->GetDDC2NoiseBlankerExcessValue(ch, &Excess);
  HaveLevel = device->GetSignalLevel(ch, &Peak, &Rms);
  if (DRM) {
    // The device fills the structure as raw bytes, so its size must match the block requested by
    // state 5.
    static_assert(sizeof(HalvexDRMStatus) == 8740);
    HaveDRM = device->GetDemodulatorState(ch, 5, reinterpret_cast<uint8_t*>(&DRMStatus), sizeof(HalvexDRMStatus));
  }
}

void TK418virtDemod::ProcessDDC2(float* samples, unsigned count) {
  // Large, so not on the stack of the device's thread.
  std::unique_ptr<TK418DeviceReads> reads(new TK418DeviceReads);
  PlanDeviceReads(reads.get());
  reads->Read(Owner->Device);
  ProcessDDC2(samples, count, *reads);
}

void TK418virtDemod::ProcessDDC2(float* samples, unsigned count, const TK418DeviceReads& reads) {
  DDC2Rate.AddSamples(count);
  const uint32_t rate = DDC2SampleRate();
  // Buffered bytes are turned into seconds with the current rate, so old and new samples must not
  // mix. The reset comes before the write below and also switches recording and playing off, so
  // this block passes through live.
  if (rate != Settings.SampleRate) {
    ResetPauseForRate(rate);
    IFSpectrum.SetSampleRate(rate);
  }
  Settings.SampleRate = rate;

  // Writing comes before reading: the live block must reach the buffer before Read puts the
  // delayed one in its place. A pair is two 32-bit floats, hence 8 bytes.
  if (Settings.PauseRecording && !PauseBuffer->Write(samples, count * 8)) {
    Settings.PauseRecording = 0;
    RaiseChange();
  }
  if (Settings.PausePlaying && !PauseBuffer->Read(samples, count * 8)) {
    Settings.PausePlaying = 0;
    RaiseChange();
  }

  // The plug-ins see the block (only the active channel's) and may change
  // it: what follows works on the block as they left it.
  const uint32_t pairs = count < kMaxBlockPairs ? count : kMaxBlockPairs;
  TStreamHeader header{rate, 32, 2, pairs};
  std::memcpy(DDC2Block, &header, sizeof header);
  std::memcpy(DDC2Block + sizeof header, samples, pairs * 8);
  if (Active) Notify(kNotifyStream, 5, static_cast<int32_t>(pairs * 8 + 20), DDC2Block);
  std::memcpy(samples, DDC2Block + sizeof header, pairs * 8);

  if (Active) {
    IFSpectrum.Lock();
    uint32_t bins = IFSpectrum.GetBinCount();
    if (bins > kMaxPiece) bins = kMaxPiece;
    bool changed = false;
    // The overlays are rebuilt only when what they were built for changed.
    struct TNotch {
      int32_t on, frequency, bandwidth;
      int32_t* centre;
      float* overlay;
    } notches[2] = {{Settings.Notch, Settings.NotchFreq, Settings.NotchBW, &Settings.Notch1OverlayCentre, Notch1Overlay},
                    {Settings.Notch2, Settings.NotchFreq2, Settings.NotchBW2, &Settings.Notch2OverlayCentre, Notch2Overlay}};
    for (TNotch& n : notches) {
      // Turns an offset from the band's middle into a position counted from its lower edge. At a
      // rate of 80000 a notch at 5000 Hz gets centre 45000. Only this centre is compared, so a new
      // bandwidth has to reset the stored one.
      const int32_t centre = static_cast<int32_t>(rate / 2) + n.frequency;
      if (n.on && centre != *n.centre) {
        *n.centre = centre;
        BuildNotchOverlay(n.overlay, centre, n.bandwidth, rate, bins);
        changed = true;
      } else if (!n.on && *n.centre != kOverlayNone) {
        std::memset(n.overlay, 0, bins * sizeof(float));
        *n.centre = kOverlayNone;
        changed = true;
      }
    }
    const int64_t centre = LoadShared(Settings.Freq) - Settings.IFShift2;
    if (centre != LoadShared(Settings.OverlayDDC2Centre)) {
      TK418Panel* panel = Owner->Window ? Owner->Window->GetPanel() : nullptr;
      if (panel && panel->IsDDCPlaying()) {
        StoreShared(Settings.OverlayDDC2Centre, centre);
        panel->InterpolateDDCCorrection(Settings.IFShift, static_cast<int>(rate), CorrectionOverlay,
                                        static_cast<int>(bins));
        changed = true;
      } else if (reads.Compensation && reads.CompensationCentre == centre && reads.CompensationBins == bins) {
        // Read for this very centre and size; else the next block asks again.
        StoreShared(Settings.OverlayDDC2Centre, centre);
        // A failed read counts as answered too: the correction becomes flat, and since the centre
        // is already stored the device is not asked again until the centre changes or
        // ResetIFSpectrum clears it.
        if (reads.HaveCompensation)
          std::memcpy(CorrectionOverlay, reads.CompensationValues, bins * sizeof(float));
        else
          std::memset(CorrectionOverlay, 0, bins * sizeof(float));
        changed = true;
      }
    }
    // The spectrum has one offset per bin, so the correction and both notches are summed. All
    // three overlays must be up to date first, as a change in one rewrites the whole sum.
    if (changed) {
      if (float* offsets = IFSpectrum.GetOffsets())
        for (uint32_t i = 0; i < bins; ++i) offsets[i] = CorrectionOverlay[i] + Notch1Overlay[i] + Notch2Overlay[i];
    }
    IFSpectrum.Unlock();
    if (reads.Results) TakeDeviceResults(reads);
    IFSpectrum.AddSamples(samples, count);
  }
  // Runs after TakeDeviceResults, so an active channel's squelch is judged by the level read for
  // this block.
  if (CurrentModeCode() == kCodeDRM) UpdateSquelch();
}

void TK418virtDemod::BuildNotchOverlay(float* overlay, int32_t centre, int32_t bandwidth, uint32_t rate, uint32_t bins) {
  if (!NotchFilter || !NotchFFT) return;
  // At twice the DDC2 rate the filter's usable range, zero to half its sample rate, is exactly as
  // wide as the DDC2 band, so the centre counted from the band's lower edge can be used directly
  // as a filter frequency.
  NotchFilter->SetSampleRate(2.0 * rate);
  NotchFilter->SetLowCutoff(centre - bandwidth / 2.0);
  NotchFilter->SetHighCutoff(centre + bandwidth / 2.0);
  // A real transform of 2 * bins points gives one value per spectrum bin. The size is read back
  // and capped, so the copy below takes the smaller of the two counts.
  NotchFFT->SetSize(2 * bins);
  uint32_t n = NotchFFT->GetSize();
  if (n > kOverlaySize) n = kOverlaySize;
  // An impulse of n/2 through the band-stop filter: its transform reads
  // 0 dB in the pass band and the notch's attenuation inside it.
  std::memset(Impulse, 0, n * sizeof(float));
  Impulse[0] = static_cast<float>(n / 2);
  NotchFilter->Process(Impulse, Impulse, n);
  NotchFFT->SpectrumFromFloat(ImpulseSpectrum, Impulse);
  const uint32_t copied = n / 2 < bins ? n / 2 : bins;
  std::memcpy(overlay, ImpulseSpectrum, copied * sizeof(float));
}

void TK418virtDemod::TakeDeviceResults(const TK418DeviceReads& reads) {
  if (reads.HaveTuning) Results.TuningOffset = reads.Tuning;
  if (reads.HaveState3) StoreShared(Results.State3, reads.State3);
  if (reads.HaveState1) std::memcpy(Results.State1, reads.State1, 4);
  if (reads.HaveState2) StoreShared(Results.State2, reads.State2);
  if (reads.HaveState6) std::memcpy(Results.State6, reads.State6, 4);
  if (reads.HaveGain) StoreShared(Results.CurrentGain, reads.Gain);
  // A running average that gives each new reading one tenth of the weight: from 0, a steady 10
  // yields 1, 1.9, 2.71 and so on.
  if (reads.HaveExcess) StoreShared(Results.NBExcess, 0.9 * LoadShared(Results.NBExcess) + 0.1 * reads.Excess);
  if (reads.HaveLevel) {
    Results.Peak = reads.Peak;
    Results.PeakLevel = LevelDBm(reads.Peak);
    Results.RMSLevel = LevelDBm(reads.Rms);
  }
  // The mode may have changed since the reads were planned; a DRM status is dropped once the
  // channel has left DRM.
  if (reads.HaveDRM && CurrentModeCode() == kCodeDRM) Results.DRMStatus = reads.DRMStatus;
}

void TK418virtDemod::UpdateSquelch() {
  bool closed = false;
  if (Settings.SquelchValid) {
    const uint32_t flags = Settings.SquelchFlags;
    // Each flag bit enables one test, and any enabled test that fails closes the squelch. Levels
    // lose their fraction before the compare: -99.7 becomes -99, which is not below a threshold of
    // -99, so the squelch stays open.
    if ((flags & 1) && static_cast<int32_t>(Results.RMSLevel) < Settings.LSquelch) closed = true;
    // The compares are unsigned, as the thresholds are.
    if ((flags & 2) && static_cast<uint32_t>(static_cast<int32_t>(LoadShared(Results.NoiseContent))) > Settings.NSquelch)
      closed = true;
    if ((flags & 0x100) && static_cast<uint32_t>(static_cast<int32_t>(LoadShared(Results.VoiceLevel))) < Settings.VSquelch)
      closed = true;
  }
  // Plug-ins hear of transitions only, not of every evaluation.
  if (static_cast<int32_t>(closed) != Results.SquelchClosed) {
    Results.SquelchClosed = closed ? 1 : 0;
    Notify(kNotifySquelch, closed ? 1 : 0, 0, nullptr);
  }
  // A recording pauses while the squelch is closed (on the GUI thread).
  if (Recorder->IsRecording() && Recorder->IsRecordingPaused(true) != closed)
    Recorder->SetPausedOnUIThread(closed, true);
}

void TK418virtDemod::UpdateSampleRate() {
  const uint32_t rate = DDC2SampleRate();
  IFSpectrum.SetSampleRate(rate);
  Settings.Streaming = 0;
  if (IsVSCOn(false)) UseVSC(false, true);
  if (rate != Settings.SampleRate) ResetPauseForRate(rate);
}

void TK418virtDemod::SetSpectrumSize(int kind, unsigned fftSize) {
  if (kind == 1) {
    AudioSpectrum.SetFFTSize(fftSize);
    AudioSpectrum.SetAverageCount(2 * AudioAveraging);
    OutputSpectrum.SetFFTSize(fftSize);
    OutputSpectrum.SetAverageCount(2 * AudioAveraging);
  } else if (kind == 0) {
    IFSpectrum.Lock();
    IFSpectrum.SetFFTSize(fftSize);
    IFSpectrum.SetAverageCount(2 * IFAveraging);
    // The overlays were computed for the old bin count. With this marker a notch that is on is
    // rebuilt on the next block, while one that is off already has the zeroed overlay it needs.
    // The lock keeps ProcessDDC2 out meanwhile.
    Settings.Notch1OverlayCentre = kOverlayNone;
    Settings.Notch2OverlayCentre = kOverlayNone;
    std::memset(Notch1Overlay, 0, kMaxPiece * sizeof(float));
    std::memset(Notch2Overlay, 0, kMaxPiece * sizeof(float));
    IFSpectrum.Unlock();
  }
}

void TK418virtDemod::SetSpectrumAveraging(int kind, unsigned count) {
  if (kind == 0) {
    IFAveraging = count;
    IFSpectrum.SetAverageCount(2 * count);
  } else if (kind == 1) {
    AudioAveraging = count;
    AudioSpectrum.SetAverageCount(2 * count);
    OutputSpectrum.SetAverageCount(2 * count);
  }
}

void TK418virtDemod::ResetIFSpectrum() {
  IFSpectrum.SetFloorLevel(-150);
  // Forgets which centre the correction belongs to, so the next block of an active channel fetches
  // it again.
  StoreShared(Settings.OverlayDDC2Centre, int64_t{0});
}

float TK418virtDemod::GetSpectrumLevelAt(int64_t frequency, bool audio) {
  TmySpectrumBuffer& buffer = audio ? OutputSpectrum : IFSpectrum;
  buffer.Lock();
  const int64_t bins = buffer.GetBinCount();
  int64_t bin = -1;
  if (audio) {
    // The audio bins cover 0 to 24000 Hz: with 1024 bins, 12000 Hz falls in bin 512.
    bin = 2 * bins * frequency / 48000;
  } else {
    const int64_t rate = Settings.SampleRate ? Settings.SampleRate : DDC2SampleRate();
    // The frequency is relative to the DDC1 centre, so IFShift is taken off to place it in the
    // DDC2 band. At rate 80000 with 1000 bins and IFShift 10000, a frequency of 10000 lands in the
    // middle, bin 500.
    if (rate > 0) bin = bins * (frequency + rate / 2 - Settings.IFShift) / rate;
  }
  float level = 0.0f;
  if (bin >= 0 && bin < bins) {
    const float* average = buffer.GetAverage();
    if (average) level = average[bin];
  }
  buffer.Unlock();
  return level;
}

void TK418virtDemod::OnSpectrumReady(TmySpectrumBuffer* sender, float* spectrum, uint32_t count) {
  const int kind = sender == &IFSpectrum ? 0 : (sender == &AudioSpectrum ? 1 : 2);
  OnSpectrum.Invoke(this, kind, spectrum, count);
  TK418NetServer* server = Owner->Server;
  if (!server || !server->HasClients()) return;
  // The channel's measurements go out with the IF spectrum only, so they follow its pace and are
  // not sent again for the two audio spectra.
  if (kind == 0) server->SendDemodResults(ChannelIndex, false);
  server->SendSpectrum(ChannelIndex, static_cast<uint16_t>(kind), spectrum, count);
}
