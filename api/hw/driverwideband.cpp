// The wide-band offload path: the base's host stages, buffers and
// re-blocking, and the simulated receiver's software device stage.
#include <string.h>

#include "ddctables.h"
#include "driver.h"
#include "driverdemo.h"
#include "fir_f32_2ch.h"

namespace halvex {

namespace {

std::unique_ptr<dsp::TFIR_F32_2CH> MakeLowpassStage() {
  auto f = std::make_unique<dsp::TFIR_F32_2CH>();
  f->SetType(dsp::FIR_LOWPASS);
  f->SetWindow(11);  // Blackman-Nuttall
  f->Redesign(true);
  return f;
}

// Ratio (1, 1), rate, length, ratio, cut-off: the order keeps each step's
// clamping independent of the previous stage's ratio.
void SetupStage(dsp::TFIR_F32_2CH& f, double rate, const HalvexFilterStage& st) {
  f.SetRatio(1, 1);
  f.SetSampleRate(rate);
  f.SetLength(st.Taps);
  f.SetRatio(static_cast<uint32_t>(st.Interpolation), static_cast<uint32_t>(st.Decimation));
  f.SetHighCut(st.CutOff);
}
}  // namespace

TDriverWideband::TDriverWideband() {
  FreeRing.Create(2, true);
  FilledRing.Create(2, true);
  Stage1 = MakeLowpassStage();
  Stage2 = MakeLowpassStage();
}

TDriverWideband::~TDriverWideband() {
  Thread.Stop();
  for (void*& b : InputBuffers) PageFree(b);
  PageFree(Output);
}

DWORD TDriver::StartWidebandStream() {
  TDriverWideband& w = Wideband;
  const HalvexWidebandPlanRow& row = HalvexWidebandPlan[w.DDCType - kWidebandFirstType];
  w.Stage1Runs = row.Host1.Interpolation != row.Host1.Decimation;
  w.Stage2Runs = false;
  if (w.Stage1Runs) {
    SetupStage(*w.Stage1, w.SampleRate * 0.05, row.Host1);
    w.Stage2Runs = row.Host2.Interpolation != row.Host2.Decimation;
    if (w.Stage2Runs) SetupStage(*w.Stage2, w.Stage1->GetOutputRate(), row.Host2);
  }
  w.Output = static_cast<float*>(PageAllocArray(w.OutputSamples, 8));
  if (!w.Output) return ERROR_OUTOFMEMORY;
  w.OutputFill = 0;
  w.FreeRing.Clear();
  w.FilledRing.Clear();
  for (void*& b : w.InputBuffers) {
    b = PageAllocArray(w.InputSamples, 8);
    if (!b) {
      for (void*& x : w.InputBuffers) PageFree(x);
      PageFree(w.Output);
      w.FreeRing.Clear();
      return ERROR_OUTOFMEMORY;
    }
    w.FreeRing.Push(b);
  }
  w.Running = 1;
  DWORD err = w.Thread.Start(&TDriver::WidebandThreadEntry, this, THREAD_PRIORITY_ABOVE_NORMAL);
  if (err) {
    w.Running = 0;
    for (void*& x : w.InputBuffers) PageFree(x);
    PageFree(w.Output);
    w.FreeRing.Clear();
  }
  return err;
}

void TDriver::StopWidebandStream() {
  TDriverWideband& w = Wideband;
  w.Thread.Stop();
  w.Running = 0;
  w.FreeRing.Clear();
  w.FilledRing.Clear();
  for (void*& b : w.InputBuffers) PageFree(b);
  PageFree(w.Output);
}

void TDriver::DeliverWidebandOutput(float* block, uint32_t count) {
  TDriverWideband& w = Wideband;
  if (w.Stage1Runs) {
    count = w.Stage1->Filter(block, block, count);
    if (w.Stage2Runs) count = w.Stage2->Filter(block, block, count);
  }
  if (!w.Output || !w.OutputSamples) return;
  while (count > 0) {
    uint32_t space = w.OutputSamples - w.OutputFill;
    if (count < space) {
      memcpy(w.Output + 2 * w.OutputFill, block, static_cast<size_t>(count) * 8);
      w.OutputFill += count;
      return;
    }
    memcpy(w.Output + 2 * w.OutputFill, block, static_cast<size_t>(space) * 8);
    w.OutputFill = 0;
    Owner->QueueWidebandBlock(w.Output, w.OutputSamples);
    block += 2 * space;
    count -= space;
  }
}

// --- simulated device stage ------------------------------------------------------

DWORD TDriverDemo::StartWidebandStream() {
  if (!deviceStage_) deviceStage_ = MakeLowpassStage();
  TDriverWideband& w = Wideband;
  const HalvexWidebandPlanRow& row = HalvexWidebandPlan[w.DDCType - kWidebandFirstType];
  deviceStage_->SetRatio(1, 1);
  deviceStage_->Reset();
  deviceStage_->SetSampleRate(GetExactSampleRate(w.SampleRate));
  deviceStage_->SetLength(row.Device.Taps);
  deviceStage_->SetRatio(static_cast<uint32_t>(row.Device.Interpolation),
                         static_cast<uint32_t>(row.Device.Decimation));
  deviceStage_->SetHighCut(row.Device.CutOff);
  uint32_t rate = w.SampleRate > 2 ? w.SampleRate : 2;
  if (mixer_.SampleRate != rate) {
    mixer_.SampleRate = rate;
    mixer_.Retune(true);
  }
  int32_t f = -static_cast<int32_t>(w.Frequency);
  if (mixer_.Frequency != f) {
    mixer_.Frequency = f;
    mixer_.Retune(false);
  }
  if (!mixerLockLive_) {
    InitializeCriticalSection(&mixerLock_);
    mixerLockLive_ = true;
  }
  DWORD err = TDriver::StartWidebandStream();
  if (err) {
    DeleteCriticalSection(&mixerLock_);
    mixerLockLive_ = false;
  }
  return err;
}

void TDriverDemo::StopWidebandStream() {
  TDriver::StopWidebandStream();
  if (mixerLockLive_) DeleteCriticalSection(&mixerLock_);
  mixerLockLive_ = false;
}

BOOL TDriverDemo::SetWidebandFrequency(uint32_t hz) {
  if (Wideband.Running && mixerLockLive_) {
    EnterCriticalSection(&mixerLock_);
    int32_t f = -static_cast<int32_t>(hz);
    if (mixer_.Frequency != f) {
      mixer_.Frequency = f;
      mixer_.Retune(false);
    }
    LeaveCriticalSection(&mixerLock_);
  }
  Wideband.Frequency = hz;
  return Succeed();
}

DWORD TDriverDemo::RunWidebandStream() {
  TDriverWideband& w = Wideband;
  HANDLE waits[2] = {w.Thread.StopEvent(), w.FilledRing.Event()};
  for (;;) {
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) break;
    void* buffer = w.FilledRing.Pop();
    if (!buffer) continue;
    // Widen 16-bit I/Q to float in place, from the end so nothing is
    // overwritten before it is read.
    const int16_t* in = static_cast<const int16_t*>(buffer);
    float* iq = static_cast<float*>(buffer);
    for (uint32_t i = w.InputSamples * 2; i-- > 0;) iq[i] = in[i] * (1.0f / 32768.0f);
    EnterCriticalSection(&mixerLock_);
    dsp::OscillatorMixKernel(&mixer_, iq, static_cast<int32_t>(w.InputSamples));
    LeaveCriticalSection(&mixerLock_);
    uint32_t n = deviceStage_->Filter(iq, iq, w.InputSamples);
    DeliverWidebandOutput(iq, n);
    w.FreeRing.Push(buffer);
  }
  return 0;
}

}  // namespace halvex
