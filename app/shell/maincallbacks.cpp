// The main window as the receiver's callback interface: the IF blocks made
// into the wide-band spectrum (transform, level correction, averaging ring,
// waterfall line, message 32), its set-up for the chosen resolution and
// range, the GUI thread's redraw and the power switch; the DDC1 blocks
// handed to the receiver panel and the channel streams to its channels.
#include <new>

#include "demodUnit.h"
#include "k418netclient.h"
#include "k418netserver.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "myaveragingring.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "mydatetime.h"
#include "mylabel.h"
#include "mypanel.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "panelUnit.h"

namespace {

constexpr uint32_t kBaseTransform = 1024;
constexpr uint32_t kRingFrames = 60;
constexpr uint16_t kIFPeriod = 50;

// The level correction of the input chain, less 6 dB, added to a block of
// a fresh frame's bins (values starts at bin first).
struct TCorrection {
  const float* levels;
  uint32_t count;
};
void Correct(float* values, uint32_t first, uint32_t count, const void* context) {
  const TCorrection* c = static_cast<const TCorrection*>(context);
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t bin = first + j;
    values[j] += (bin < c->count ? c->levels[bin] : 0.0f) - 6.0f;
  }
}

}  // namespace

void TK418window::BindLiveHandlers() {
  IFSpectrumCount = kIFPoints;
  IFSpectrum = new float[IFSpectrumCount]();
  PowerButton->OnClick.Bind(&TK418window::OnPower, this);
  SpectrumRBW->OnChange.Bind(&TK418window::SetupIFSpectrum, this);
  WaterfallRBW->OnChange.Bind(&TK418window::SetupIFSpectrum, this);
  SpectrumAverage->OnValueChange.Bind(&TK418window::OnAverageChanged, this);
  WaterfallSpeed->OnValueChange.Bind(&TK418window::OnSpeedChanged, this);
}

void TK418window::Halvex_IFCallback(IHalvexDevice*, const int16_t* buffer, uint32_t count, uint16_t maxADCAmplitude,
                                    uint32_t ADCSamplingRate) {
  ProcessIFBlock(maxADCAmplitude, buffer, count, ADCSamplingRate);
}

// ---- DDC and channel streams ---------------------------------------------------
// Every channel stream is routed under the panel's channel-list lock, so a
// channel the panel removes is never reached once the lock is left. The
// device is never called with that lock held: an audio callback takes it
// while the device holds the channel's processing lock, which the device's
// operations wait for (see the lock order at TK418Panel::ChannelLock).

void TK418window::TDeviceReadsDeleter::operator()(TK418DeviceReads* reads) const { delete reads; }

TK418virtDemod* TK418window::LockedChannel(uint32_t deviceChannel, int32_t* position) {
  if (deviceChannel >= static_cast<uint32_t>(kChannelMapSize)) return nullptr;
  const int32_t p = data.ChannelMap[deviceChannel];
  if (position) *position = p;
  return p < 0 ? nullptr : Panel->GetDemod(p);
}

void TK418window::Halvex_DDC1StreamCallback(IHalvexDevice*, const void* buffer, uint32_t count,
                                            uint32_t bitsPerSample) {
  if (Panel) Panel->OnDDC1Stream(buffer, count, bitsPerSample == 32);
}

BOOL TK418window::Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void* buffer, uint32_t count,
                                                    uint32_t bitsPerSample) {
  const uint32_t supplied = Panel ? Panel->PullDDCPlayback(buffer, count, bitsPerSample / 16 - 1) : 0;
  // The end of the recording: the GUI thread stops the DDC playback.
  if (!supplied) PostUserMessage(kStreamEndMessage, 0, 0);
  return static_cast<BOOL>(supplied);
}

void TK418window::Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t channel, const float* buffer, uint32_t count) {
  if (!Panel || channel >= static_cast<uint32_t>(kChannelMapSize)) return;
  // Only this channel's processing thread uses its reads.
  auto& reads = DDC2Reads[channel];
  if (!reads) reads.reset(new (std::nothrow) TK418DeviceReads);
  if (!reads) return;
  // What the channel needs of the device, read with the lock left.
  Panel->LockChannels();
  TK418virtDemod* demod = LockedChannel(channel, nullptr);
  if (demod) demod->PlanDeviceReads(reads.get());
  Panel->UnlockChannels();
  if (!demod) return;
  reads->Read(data.Device);
  Panel->LockChannels();
  // The channel may replace the samples in place; the block is the
  // library's for the length of the call.
  if ((demod = LockedChannel(channel, nullptr)) != nullptr)
    demod->ProcessDDC2(const_cast<float*>(buffer), count, *reads);
  Panel->UnlockChannels();
}

void TK418window::Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t channel, const float* buffer,
                                                         uint32_t count, float, float) {
  if (!Panel) return;
  Panel->LockChannels();
  if (TK418virtDemod* demod = LockedChannel(channel, nullptr)) demod->ProcessDDC2Preprocessed(buffer, count);
  Panel->UnlockChannels();
}

void TK418window::Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t channel, uint32_t type, const float* buffer,
                                             uint32_t count) {
  if (!Panel) return;
  Panel->LockChannels();
  if (TK418virtDemod* demod = LockedChannel(channel, nullptr)) {
    if (type == 0) demod->FeedAudioSpectrum(buffer, count);
    else if (type == 1) demod->QueueAudio(buffer, count);
    else if (type == 2) demod->DropAudio(buffer, count);
  }
  Panel->UnlockChannels();
}

BOOL TK418window::Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t channel, float* buffer,
                                                     uint32_t count) {
  if (!Panel) return FALSE;
  uint32_t supplied = 0;
  int32_t position = -1;
  bool owned = false;
  Panel->LockChannels();
  if (TK418virtDemod* demod = LockedChannel(channel, &position)) {
    owned = true;
    supplied = Panel->PullChannelPlayback(demod, buffer, count);
  }
  Panel->UnlockChannels();
  if (owned && !supplied) PostUserMessage(kStreamEndMessage, static_cast<WPARAM>(position + 1), 0);
  return static_cast<BOOL>(supplied);
}

void TK418window::ProcessIFBlock(uint16_t peak, const int16_t* samples, uint32_t count, uint32_t samplingRate) {
  data.ADCLevel = peak;
  if (Panel) Panel->UpdateADCLevel(peak, samplingRate);
  if (!IFTransform || !IFAverage || !samples) return;
  float* frame;
  uint32_t bins;
  {
    TmyLockGuard lock(MainSection);
    const uint32_t points = IFTransform->GetSize();
    bins = points / 2;
    // A block shorter than the transform, or a ring not yet sized for it,
    // would be read or written past its end.
    if (count < points || IFAverage->GetBinCount() < bins) return;
    frame = IFAverage->GetFrame(IFAverage->GetWriteIndex());
    IFTransform->SpectrumFromInt16(frame, samples);
    // The correction goes in block by block as the ring sums the frame.
    const TCorrection correction{IFSpectrum, IFSpectrumCount};
    IFAverage->CommitFrame(&Correct, &correction);
  }
  OnIFSpectrum(frame, bins);
}

void TK418window::AddRemoteIFSpectrum(const unsigned char* values, uint32_t count, int offset) {
  float* frame;
  {
    TmyLockGuard lock(MainSection);
    if (!IFTransform || !IFAverage || !values) return;
    const uint32_t bins = IFTransform->GetSize() / 2;
    if (count != bins || IFAverage->GetBinCount() < bins) return;
    frame = IFAverage->GetFrame(IFAverage->GetWriteIndex());
    for (uint32_t i = 0; i < count; ++i) frame[i] = static_cast<float>(values[i] + offset);
    IFAverage->CommitFrame();
  }
  OnIFSpectrum(frame, count);
}

void TK418window::OnIFSpectrum(float* spectrum, uint32_t bins) {
  // The server's clients get every line (it drops it without clients).
  if (data.Server) data.Server->SendSpectrum(data.NetReceiverWide(), 1, spectrum, bins);
  // While the DDC recorder plays no line is added and the count runs on.
  if (++WaterfallLineCount >= WaterfallDivider.load(std::memory_order_relaxed) && !(Panel && Panel->IsDDCPlaying())) {
    if (HFWaterfall) {
      HFWaterfall->AddLine(spectrum, bins);
      HFWaterfall->SetLineTime(
          data.WaterfallsTimeStamps ? static_cast<int>(TmyDateTime(MainNow(!data.UTC)).GetSecondsSince2000()) : 0);
    }
    WaterfallLineCount = 0;
  }
  PostUserMessage(kRedrawMessage, 0, 0);
}

void TK418window::SetupIFSpectrum(TmyControl* sender) {
  if (ResizeIFSpectrum(sender) && Panel) Panel->TuneDDC(data.DDCFrequency, false);
}

bool TK418window::ResizeIFSpectrum(TmyControl* sender) {
  // A new speed starts the history afresh.
  if (sender && sender == WaterfallSpeed) HFWaterfall->Clear();
  if (sender && sender == WaterfallRBW) {
    // Its change comes back here with the spectrum list as the sender.
    SpectrumRBW->SetItemIndex(WaterfallRBW->GetItemIndex());
    return false;
  }
  if (sender && sender == SpectrumRBW) WaterfallRBW->SetItemIndex(SpectrumRBW->GetItemIndex());
  const int k = SpectrumRBW->GetItemIndex();
  if (k < 0 || k >= kRBWCount) return false;

  IHalvexDevice* device = data.Device;
  device->StopIF();
  const uint32_t points = kBaseTransform << k;
  const uint32_t bins = points / 2;
  // Spectra per waterfall line: the speed edit's maximum less its value, + 1.
  const uint32_t divider = static_cast<uint32_t>(WaterfallSpeed->GetMax() - WaterfallSpeed->GetValue() + 1);
  {
    TmyLockGuard lock(MainSection);
    const uint64_t range = data.Range50MHz ? kRange50 : kRange32;
    IFShownBins = data.Range50MHz ? bins : static_cast<uint32_t>(uint64_t(points) * 32 / 100);
    const int64_t low = static_cast<int64_t>(data.DisplayOffset);
    const int64_t high = low + static_cast<int64_t>(range);
    HFScope->SetFullRange(low, high, low + static_cast<int64_t>(range / 2), static_cast<int64_t>(range));
    HFWaterfall->SetFrequencyRange(low, high, range, low + static_cast<int64_t>(range / 2));
    if (Panel) Panel->SetFrequencyEditRange(static_cast<uint64_t>(low), static_cast<uint64_t>(high));
    if (IFTransform) IFTransform->SetSize(points);
    HFWaterfall->SetHistorySize(static_cast<int>(IFShownBins), 2000);
    HFWaterfall->SetLineRate(1000.0f / (50.0f * static_cast<float>(divider)));
    WaterfallDivider.store(divider, std::memory_order_relaxed);
    // Sized before the stream restarts, so the IF thread never meets a ring
    // or correction array of the old size.
    IFAverage->SetSize(bins, kRingFrames);
    if (IFSpectrumCount != bins) {
      delete[] IFSpectrum;
      IFSpectrum = new float[bins]();
      IFSpectrumCount = bins;
    }
    RefillIFSpectrum();
  }
  // The peers take the new resolution; a network client takes its
  // spectrum from the server.
  if (data.Server) data.Server->SendSpectrumRBW(k, 0);
  if (data.Client) data.Client->SendSpectrumRBW(0, k);
  if (!data.NetClientMode && !data.ClientLinkConnected) device->StartIF(kIFPeriod);
  return true;
}

void TK418window::OnAverageChanged(TmyControl*) {
  TmyLockGuard lock(MainSection);
  // Tenths of a second at 20 spectra a second: two frames a tenth.
  IFAverage->SetAverageCount(static_cast<uint32_t>(2 * SpectrumAverage->Tmy_IntEdit::GetValue()));
}

void TK418window::OnSpeedChanged(TmyControl*) { SetupIFSpectrum(WaterfallSpeed); }

void TK418window::OnIFRedraw() {
  if (Destroying || !Panel || !HFScope || !IFAverage) return;
  // Only while the network server has no clients: none before the network
  // option exists.
  StepAutoAttenuator();
  {
    TmyLockGuard lock(MainSection);
    DrawAverageTrace(IFAverage->ComputeAverage());
  }
  RefreshReadouts();
  UpdateCPULoad();
}

void TK418window::UpdateCPULoad() {
  // Elapsed time on the monotonic clock: a wall clock set back would stop
  // the figure (no later second would come for a long time) and give a
  // negative difference. The sample's time is kept 1 higher, so that a
  // clock that starts at 0 still counts as sampled.
  const int64_t now = MainMonotonic() + 1;
  const int64_t previous = data.CPUWallTime.GetValue();
  const bool sampled = previous != 0;
  if (sampled && now / TmyDateTime::TicksPerSecond <= previous / TmyDateTime::TicksPerSecond) return;
  int64_t kernel = 0, user = 0;
  if (!MainProcessTimes(&kernel, &user)) return;
  if (sampled) {
    const uint64_t wall = static_cast<uint64_t>(now - previous) * (data.ProcessorCount ? data.ProcessorCount : 1);
    // The process times only grow; a smaller one (another seam) counts 0.
    const int64_t kernelDelta = kernel - data.CPUKernelTime.GetValue();
    const int64_t userDelta = user - data.CPUUserTime.GetValue();
    const uint64_t k = kernelDelta > 0 ? static_cast<uint64_t>(kernelDelta) : 0;
    const uint64_t u = userDelta > 0 ? static_cast<uint64_t>(userDelta) : 0;
    if (wall) data.CPULoad = static_cast<uint32_t>(k * 100 / wall + u * 100 / wall);
  }
  data.CPUWallTime.SetRaw(now);
  data.CPUKernelTime.SetRaw(kernel);
  data.CPUUserTime.SetRaw(user);
}

void TK418window::OnPower(TmyControl*) {
  IHalvexDevice* device = data.Device;
  const bool on = PowerButton->IsDown();
  if (on) {
    TraceDebug(this, 0, "Calling SetPower");
    device->SetPower(1);
    TraceDebug(this, 0, "SetPower returned");
    // Starts the IF stream.
    SetupIFSpectrum(nullptr);
    // The DDC restarts at its type: the stored index is made to differ so
    // that the panel applies it although it did not change.
    if (Panel) {
      const uint32_t type = data.DDCType;
      data.DDCType = static_cast<uint32_t>(-1);
      Panel->SetDDCIndex(static_cast<int>(type));
    }
  } else {
    ResetScannerState();
    device->StopIF();
    device->StopDDC1();
    device->SetPower(0);
    if (Panel)
      for (unsigned p = 0; p < data.RXCount; ++p)
        if (TK418virtDemod* demod = Panel->GetDemod(static_cast<int>(p))) {
          demod->SetPausePlaying(false);
          demod->SetPauseRecording(false);
          demod->ClearPauseBuffer();
        }
  }
  EnableReceiverControls(on);
  if (on) {
    // Re-applies the preselector.
    RFFilterButton->PerformClick();
  } else {
    EnablePreselectorControls(false);
  }
  SendFrontEndToPeers();
  // Re-applies the attenuator.
  if (on) AttenButton->PerformClick();
  NotifyPlugins(kNotifyPower, on ? 1 : 0, 0, nullptr);
  ReportStateToHost();
}
