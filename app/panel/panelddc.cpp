// The receiver panel's DDC1 stream and its control: the block intake on the
// DDC1 thread, the DDC type change (stop, set, start), the DDC centre with
// its level correction, the ADC level from the IF thread and control
// messages 4 to 6 (see panelUnit.h).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "k418netclient.h"
#include "k418netserver.h"
#include "k418windowdata.h"
#include "mainclock.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myintedit.h"
#include "mylabel.h"
#include "myregistry.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "panelUnit.h"
#include "texttable.h"

namespace {

constexpr uint32_t kNotifyStream = 0x0E07;
constexpr uint32_t kNotifyDDCFrequency = 0x0D0B;
constexpr uint32_t kNotifyLevel = 0x0B05;
constexpr uint32_t kNotifySMeter = 0x0B00;
constexpr int kStreamKind = 9;
// The wait before a picked type is applied. A further pick within it restarts the timer, so
// running through the list does not stop and start the DDC at each item.
constexpr int kDDCTypeDelayMs = 170;
constexpr DWORD kStationRefreshMs = 500;
// The size of the coarse correction curve asked from the device. InterpolateDDCCorrection reads it
// as 31 intervals, so the two must change together.
constexpr int kCorrectionPoints = 32;

}  // namespace

// Copies the block behind a header the panel owns, then hands it to the plug-ins, the recorder and
// the spectrum in that order. The header block is kept between calls and replaced when rate, count
// or sample size differ.
void TK418Panel::OnDDC1Stream(const void* samples, uint32_t count, bool wide) {
  DDCRateMeter.AddSamples(count);
  const unsigned type = State->DDCType;
  const uint32_t rate = type < static_cast<unsigned>(State->DDCSampleRates.GetCount()) ? State->DDCSampleRates.GetValue(type) : 0;
  const uint32_t bits = wide ? 32 : 16;
  const uint32_t sampleBytes = count * (wide ? 8u : 4u);
  // A sample is a pair of values, 4 bytes at 16 bits and 8 at 32. The 20 bytes are the header,
  // which must match the size of KvpStreamBlock because the samples start right after it: 1024
  // wide samples need 8192 + 20 = 8212 bytes.
  const uint32_t size = sampleBytes + 20;
  if (!StreamBlock || StreamBlock->SampleRate != rate || StreamBlock->Count != count ||
      StreamBlock->BitsPerSample != bits) {
    free(StreamBlock);
    StreamBlock = static_cast<KvpStreamBlock*>(malloc(size));
    StreamBlockBytes = StreamBlock ? size : 0;
    // Without memory the block is dropped before anyone sees it. The pointer is now null, so the
    // next block tries the allocation again.
    if (!StreamBlock) return;
    StreamBlock->SampleRate = rate;
    StreamBlock->BitsPerSample = bits;
    StreamBlock->Channels = 2;
    StreamBlock->Count = count;
  }
  uint8_t* copy = reinterpret_cast<uint8_t*>(StreamBlock + 1);
  if (sampleBytes) std::memcpy(copy, samples, sampleBytes);
  if (State->Window) State->Window->NotifyPlugins(kNotifyStream, kStreamKind, static_cast<int32_t>(size), StreamBlock);
  WriteToDDCRecorder(copy, count);
  ProcessDDC(copy, count, wide);
}

// The sample width is not needed here: SetDDCIndex gives the spectrum buffer its format when the
// type changes.
void TK418Panel::ProcessDDC(const void* samples, uint32_t count, bool wide) {
  (void)wide;
  TmyProfilerScope profile(__LINE__, __FILE__, "TK418Panel::ProcessDDC");
  DDCSpectrumBuffer.AddSamples(samples, count);
}

void TK418Panel::OnDDCTypeSelected(TmyControl* sender) {
  if (sender && sender == WaterfallBandwidthList) {
    // The waterfall's list only mirrors the first one, whose own change
    // event comes back here.
    DDCBandwidthList->SetItemIndex(WaterfallBandwidthList->GetItemIndex());
    return;
  }
  // A running delay is cancelled first, so at most one timer is pending and its full delay counts
  // from the latest pick.
  if (DDCTypeTimer) {
    StopTimer(DDCTypeTimer);
    DDCTypeTimer = 0;
  }
  // While settings load or the panel is not ready the type is applied at once, so what follows in
  // the start-up already finds it set.
  if (SettingsLoading != 0 || !Ready) {
    ApplyDDCTypeSelection();
    return;
  }
  DDCTypeTimer = StartTimer(kDDCTypeDelayMs);
}

void TK418Panel::ApplyDDCTypeSelection() {
  const int index = DDCBandwidthList->GetItemIndex();
  // A negative index means nothing is selected, and the running type stays.
  if (index < 0) return;
  if (WaterfallBandwidthList->GetItemIndex() != index) WaterfallBandwidthList->SetItemIndex(index);
  SetDDCIndex(index);
}

void TK418Panel::SetDDCRefresh(unsigned perSecond) {
  State->DDC1Refresh = perSecond;
  DDCSpectrumBuffer.SetSpectraPerSecond(perSecond);
  if (Waterfall) Waterfall->SetLineRate(static_cast<float>(perSecond));
  // The average is entered as a time but the buffer counts spectra, so a new rate needs a new
  // count: 20 tenths at 25 a second give 20 * 25 / 10 = 50.
  if (DDCAverageEdit)
    DDCSpectrumBuffer.SetAverageCount(static_cast<uint32_t>(DDCAverageEdit->Tmy_IntEdit::GetValue()) * perSecond / 10);
}

// Both the device's type count and the loaded bandwidth table must cover the index, since
// SetDDCIndex reads the table with it.
bool TK418Panel::IsDDCIndex(int index) const {
  return index >= 0 && static_cast<unsigned>(index) < State->DeviceInfo.DDCTypeCount &&
         static_cast<unsigned>(index) < static_cast<unsigned>(State->DDCBandwidths.GetCount());
}

// Changes the running DDC type, or settles on another when locked channels or a playback forbid
// it. The order matters: stop the stream, set the type, give the buffers and the recorder the new
// format, then start again. It calls itself to try another index.
void TK418Panel::SetDDCIndex(int index) {
  if (!IsDDCIndex(index)) return;
  // Shown before the equality test, so the lists are put right even when the type already runs.
  ShowDDCType(index);
  if (static_cast<uint32_t>(index) == State->DDCType) return;
  // The recorder is given the new rate and bits further down, so a recording in the old format has
  // to end first.
  if (DDCRecorderRecording()) StopDDCRecordingFromStrip();
  const bool playing = DDCRecorderPlaying();
  if (playing && index != State->PlaybackDDCType) {
    // While a DDC recording plays only its own type may run.
    ShowDDCType(State->PlaybackDDCType);
    return;
  }
  uint64_t low = 0, high = 0;
  // The type must be wide enough for the span of the locked channels. With a span of 800000, a
  // 500000 type is refused and the next index is tried, until one fits, the running type is
  // reached or the table ends.
  if (LockedSpan(&low, &high) && high - low > State->DDCBandwidths.GetValue(static_cast<unsigned>(index))) {
    if (playing) {
      TraceDebug(this, 0, "Incorrect playback DDC BW (locked RXes): %u Hz",
                 State->DDCBandwidths.GetValue(static_cast<unsigned>(index)));
      StopDDCPlayback();
      // Once playback is stopped the same index is tried again, and this time the search may move
      // on to the next type.
      SetDDCIndex(index);
    } else if (!IsDDCIndex(index + 1)) {
      // No wider type: the refused one is not shown as if it ran.
      ShowDDCType(static_cast<int>(State->DDCType));
    } else {
      SetDDCIndex(index + 1);
    }
    return;
  }

  TraceDebug(this, 0, "Stopping DDC by SetIndex");
  IHalvexDevice* device = State->Device;
  if (device) device->StopDDC1();
  // The channels' streaming state belongs to the stopped stream and is cleared before the type
  // changes.
  ClearChannelStreaming();
  State->DDCType = static_cast<uint32_t>(index);
  if (device) {
    device->SetDDC1(State->DDCType);
    uint32_t ddc2 = State->DDC2Type;
    // The device is asked which DDC2 type it has after the DDC1 change, and the stored one
    // follows. If the call fails the old value stays.
    if (device->GetDDC2(&ddc2, nullptr)) State->DDC2Type = ddc2;
  }
  ShowDDCType(index);
  if (Waterfall) Waterfall->Clear();
  const uint32_t rate = State->DDCSampleRates.GetValue(State->DDCType);
  const uint32_t bits = State->DDCBitsPerSample.GetValue(State->DDCType);
  // Turns the sample size into the buffer's format number: 16 bits give 0 and 32 bits give 1.
  DDCSpectrumBuffer.SetFormat(2, static_cast<int32_t>(bits / 16) - 1);
  DDCSpectrumBuffer.SetSampleRate(rate);
  SetDDCRecorderFormat(rate, bits);

  // During playback the device's stream is not started; the type is set and the buffers are
  // prepared all the same.
  if (!DDCRecorderPlaying()) {
    // A fiftieth of the rate is 20 ms of samples, for example 40000 at 2000000 a second.
    const uint32_t block = rate / 50;
    TraceDebug(this, 0, "Starting DDC1 %d", static_cast<int>(rate));
    if (State->Server && State->Server->HasClients()) State->Server->SendDDC1Index(index);
    // A connected client's DDC runs on its server: the index goes there.
    if (State->ClientLinkConnected && State->Client) State->Client->SendDDC1Index(index);
    else if (!State->NetClientMode && device) {
      if (device->StartDDC1(block)) TraceDebug(this, 0, "StartDDC succsessfull");
      else TraceDebug(this, 0, "StartDDC failed");
    }
  }
  // Read before the reset below, so the trace shows the speed of the type just left.
  const double measured = DDCRateMeter.GetRate();
  TraceDebug(this, 0, "DDC speed was %s",
             FrequencyToStr(static_cast<int64_t>(std::floor(measured + 0.5)), false, -1).GetText());
  DDCRateMeter.Reset();
  // The counters start from zero, otherwise the first figures would mix data of the old and new
  // rates.
  for (uint32_t& r : DataRates) r = 0;
  DataCounter = 0;

  if (TK418virtDemod* active = GetActiveChannel()) (void)active, TuneActiveChannel(GetActiveRXFrequency(), false);
  PostSetupUI();
  OnDDCChanged.Invoke(this);
  UpdateChannelSampleRates();
  TuneDDC(State->DDCFrequency, false);
  FillResolutionLists();
  PostSetupUI();
  if (State->Window) {
    State->Window->QueueNotification(1);
    State->Window->QueueNotification(2);
  }
}

void TK418Panel::ShowDDCType(int index) {
  // Showing a type is not a choice: the lists' change events stay quiet.
  // The waterfall's list mirrors the first one.
  for (Tmy_ComboBox* list : {DDCBandwidthList, WaterfallBandwidthList}) {
    if (!list || list->GetItemIndex() == index) continue;
    // With the handler in place, setting the index would reach OnDDCTypeSelected and start the
    // delay for a type nobody picked. It is put back right after.
    auto saved = list->OnChange;
    list->OnChange.Reset();
    list->SetItemIndex(index);
    list->OnChange = saved;
  }
}

// Tunes the DDC to the centre nearest the request within the present limits and returns false if
// it had to be moved. With a minimum of 500000 a request of 100000 tunes to 500000 and returns
// false.
bool TK418Panel::SetDDCFrequency(uint64_t requested) {
  uint64_t centre = requested;
  bool inside = true;
  const uint64_t minimum = GetMinFrequency(static_cast<unsigned>(-1));
  const uint64_t maximum = GetMaxFrequency(static_cast<unsigned>(-1));
  if (centre < minimum) centre = minimum, inside = false;
  if (centre > maximum) centre = maximum, inside = false;
  // The channels are marked for the frequency that was asked for, not the clamped one, which none
  // of them would block.
  if (!inside && GetActiveChannel()) MarkBlockingChannels(requested);
  if (centre != State->DDCFrequency) {
    State->DDCFrequency = centre;
    IHalvexDevice* device = State->Device;
    // The device knows nothing of the display offset. A shown centre of 144100000 with an offset
    // of 116000000 is 28100000 at the device.
    const uint64_t deviceFrequency = centre - State->DisplayOffset;
    if (device) device->SetDDC1Frequency(static_cast<uint32_t>(deviceFrequency));
    const uint32_t rate = static_cast<unsigned>(State->DDCSampleRates.GetCount()) > State->DDCType
                              ? State->DDCSampleRates.GetValue(State->DDCType)
                              : 0;
    if (DDCRecorderPlaying()) {
      DDCSpectrumBuffer.Lock();
      const uint32_t bins = DDCSpectrumBuffer.GetBinCount();
      // In playback the bin offsets are worked out from the stored coarse curve instead of being
      // asked from the device for this centre. The buffer stays locked while they are written.
      if (float* offsets = DDCSpectrumBuffer.GetOffsets())
        InterpolateDDCCorrection(0, static_cast<int>(rate), offsets, static_cast<int>(bins));
      DDCSpectrumBuffer.Unlock();
    } else if (device) {
      LoadDDCOffsets(static_cast<uint32_t>(deviceFrequency), rate);
      // Besides the offsets per bin, the 32 coarse points are refreshed, which
      // InterpolateDDCCorrection works from.
      device->GetSpectrumCompensation(static_cast<uint32_t>(deviceFrequency), rate, State->LevelCorrection,
                                      kCorrectionPoints);
      if (State->SpectrumCompensation) State->SpectrumCompensation->SetCompensation(nullptr, 0);
    }
    TraceDebug(this, 0, "DDC Freq=%s [ref: %s]", FrequencyToStr(static_cast<int64_t>(centre), false, -1).GetText(),
               FrequencyToStr(ADCRate, false, -1).GetText());
    // The reserved word puts the frequency at byte 8 and the whole at 16 bytes, the size passed
    // with the notice.
    struct {
      uint32_t kind;
      uint32_t reserved;
      uint64_t frequency;
    } record = {1, 0, deviceFrequency};
    static_assert(sizeof record == 16, "the plug-ins read 16 bytes");
    if (TK418window* window = State->Window) {
      window->NotifyPlugins(kNotifyDDCFrequency, 0, 16, &record);
      window->QueueNotification(1);
      window->QueueNotification(2);
    }
    OnDDCChanged.Invoke(this);
    PostSetupUI();
  }
  // Set even when the centre did not change, so a level update follows any call.
  LevelUpdate.exchange(1);
  return inside;
}

void TK418Panel::LoadDDCOffsets(uint32_t deviceFrequency, uint32_t rate) {
  IHalvexDevice* device = State->Device;
  if (!device) return;
  DDCSpectrumBuffer.Lock();
  const uint32_t bins = DDCSpectrumBuffer.GetBinCount();
  // The lock is given up while the device computes the curve, so the spectrum is not held up by
  // that call. The bin count can therefore change in between.
  DDCSpectrumBuffer.Unlock();
  if (!bins) return;
  std::vector<float> values(bins);
  if (!device->GetSpectrumCompensation(deviceFrequency, rate, values.data(), bins)) return;
  DDCSpectrumBuffer.Lock();
  float* offsets = DDCSpectrumBuffer.GetOffsets();
  // If the bin count is no longer the one the curve was made for, the curve is dropped; copying it
  // could write past the end of the offsets.
  if (offsets && DDCSpectrumBuffer.GetBinCount() == bins) std::memcpy(offsets, values.data(), bins * sizeof(float));
  DDCSpectrumBuffer.Unlock();
}

// Spreads the 32 coarse points evenly over the sample rate and reads them at count places across
// width, centred on the same middle. With rate and width 3101, start 0 and position 150, the index
// is 150 * 31 / 3100 = 1.5, the mean of points 1 and 2.
void TK418Panel::InterpolateDDCCorrection(int start, int width, float* values, int count) {
  if (!values || count <= 0) return;
  const unsigned type = State->DDCType;
  const double r = type < static_cast<unsigned>(State->DDCSampleRates.GetCount()) ? State->DDCSampleRates.GetValue(type) : 0;
  double x = start - (width - r) * 0.5;
  const double step = count > 1 ? (width - 1.0) / (count - 1) : 0.0;
  // An unknown rate gives scale 0, so all values take the first point and nothing is divided by
  // zero.
  const double scale = r > 1 ? 31.0 / (r - 1) : 0.0;
  const float* points = State->LevelCorrection;
  for (int n = 0; n < count; ++n) {
    const double e = x * scale;
    const int i = static_cast<int>(e);
    const double f = e - i;
    // Indexes below 0 take the first point and those from 31 on the last, which also keeps
    // points[i + 1] inside the table when the width exceeds the rate.
    if (i < 0) values[n] = points[0];
    else if (i >= 31) values[n] = points[31];
    else values[n] = static_cast<float>(points[i] * (1 - f) + points[i + 1] * f);
    x += step;
  }
}

void TK418Panel::UpdateADCLevel(uint16_t peak, uint32_t rate) {
  ADCRate = rate;
  // The first reading is taken as it is, later ones count one eighth: 1000 followed by 1800 gives
  // (7000 + 1800) / 8 = 1100. The 64-bit product keeps high rates from wrapping.
  SmoothedADCRate = SmoothedADCRate == 0 ? rate : static_cast<uint32_t>((uint64_t(SmoothedADCRate) * 7 + rate) / 8);
  // The sum covers the last ten peaks. The slot's old value must be taken off before the new one
  // replaces it.
  ADCPeakSum -= ADCPeaks[ADCPeakIndex];
  ADCPeaks[ADCPeakIndex] = peak;
  ADCPeakSum += peak;
  ADCPeakIndex = (ADCPeakIndex + 1) % 10;
  State->ADCLevel = peak;
  uint16_t largest = 0;
  for (uint16_t p : ADCPeaks) largest = p > largest ? p : largest;
  // The message carries the largest of the ten kept peaks, so a short one stays visible for ten
  // readings, while State holds the newest. Posting leaves the display work to the receiver of the
  // message.
  PostControlMessage(this, kMsgADC, largest);
}

void TK418Panel::SetLevelOffset(int dB) {
  LevelOffset = dB;
  // The floor follows the calibration and not the offset: a calibration of 10 gives -160.
  const int floor = -static_cast<int>(LevelCalibration) - 150;
  DDCSpectrumBuffer.SetFloorLevel(static_cast<int16_t>(floor));
  if (Waterfall) Waterfall->SetLevelRange(static_cast<int16_t>(floor), 0);
  if (DDCScope) DDCScope->SetLevelRange(-150, dB);
  if (IFScope) IFScope->SetLevelRange(-150, dB);
  ResetChannelSpectra(static_cast<float>(dB) + LevelCalibration);
  // A forced refresh: the setter returns early on an unchanged centre.
  const uint64_t centre = State->DDCFrequency;
  State->DDCFrequency = centre + 1;
  SetDDCFrequency(centre);
  PostSetupScopes();
}

void TK418Panel::RefreshADCLabels() {
  if (CurrentADCLevelReadout) {
    char digits[16];
    // Full scale is 32768, so a level of 16384 reads 50%.
    MsvcrtSnprintf(digits, sizeof digits, " %u%%", static_cast<unsigned>(State->ADCLevel * 100 / 32768));
    const TmyString text = TmyString(TableText(501)) + digits;
    // The text is set only when it differs, which spares a repaint on updates that change nothing.
    if (CurrentADCLevelReadout->GetText() != text) CurrentADCLevelReadout->SetText(text, true);
  }
  if (CurrentExcessReadout && GetActiveChannel()) {
    char digits[16];
    MsvcrtSnprintf(digits, sizeof digits, " %d%%", static_cast<int>(ActiveNoiseBlankerExcess()));
    const TmyString text = TmyString(TableText(498)) + digits;
    if (CurrentExcessReadout->GetText() != text) CurrentExcessReadout->SetText(text, true);
  }
}

void TK418Panel::ShowLevels(int level) {
  if (TK418window* window = State->Window) {
    window->NotifyPlugins(kNotifyLevel, level, 0, nullptr);
    // The level comes in tenths and the meter counts from -150, so -730 gives -73 + 150 = 77.
    // Anything lower than the scale is sent as 0.
    const int meter = level / 10 + 150;
    window->NotifyPlugins(kNotifySMeter, meter > 0 ? meter : 0, 0, nullptr);
  }
  // The station grid shows the records of the last look-up anew twice a
  // second; it repaints only when one of them is new.
  const DWORD now = MainTickCount();
  // Unsigned subtraction keeps the interval right when the tick counter wraps: from 0xFFFFFF00 to
  // 100 is 356, still short of the wait.
  if (now - LastStationRefresh > kStationRefreshMs) {
    LastStationRefresh = now;
    RefreshStationGrid();
  }
  ShowActiveChannelLevels();
  ShowPauseReadouts();
}

void TK418Panel::OnRecorderButton(TmyControl* sender) {
  Tmy_Btn2* pressed = static_cast<Tmy_Btn2*>(sender);
  // The buttons work in two pairs, 0 with 1 for the DDC recorder and 2 with 3 for the other. The
  // partner is brought to the pressed button's state so both show whether their strip is open.
  const bool ddcPair = pressed == RecorderButtons[0] || pressed == RecorderButtons[1];
  Tmy_Btn2* pair[2] = {RecorderButtons[ddcPair ? 0 : 2], RecorderButtons[ddcPair ? 1 : 3]};
  const bool down = pressed && pressed->IsDown();
  for (Tmy_Btn2* button : pair)
    if (button && button != pressed && button->IsDown() != down) button->SetDown(down ? 1 : 0, 0);
  ShowRecorderStrip(ddcPair, down);
  // A value of -1 means no slide timer runs. A press during a slide uses the running timer instead
  // of starting a second one.
  if (SlideTimer == -1) SlideTimer = StartTimer(20);
}
