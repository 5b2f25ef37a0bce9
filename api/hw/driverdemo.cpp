// TDriverDemo: the simulated receiver's slots, IF and DDC1 streams.
#include "driverdemo.h"

#include <atomic>
#include <math.h>
#include <string.h>

#include "HalvexIoctl.h"
#include "ddctables.h"

namespace halvex {

const TDemoCarrier kDemoCarriers[3] = {{14999000, 8}, {15000000, 6}, {15001000, 8}};

namespace {

std::atomic<uint32_t> gNoiseState{0xAA55};
constexpr uint32_t kLcgA = 214013, kLcgC = 2531011;

// Multiplier and increment of k steps of the generator.
void LcgJump(uint32_t k, uint32_t* a, uint32_t* c) {
  uint32_t ra = 1, rc = 0, ba = kLcgA, bc = kLcgC;
  while (k) {
    if (k & 1) {
      ra = ra * ba;
      rc = rc * ba + bc;
    }
    bc = bc * ba + bc;
    ba = ba * ba;
    k >>= 1;
  }
  *a = ra;
  *c = rc;
}


}  // namespace

void DemoNoise(int32_t* out, uint32_t count) {
  if (!count) return;
  uint32_t a, c;
  LcgJump(count, &a, &c);
  uint32_t x = gNoiseState.load(std::memory_order_relaxed);
  while (!gNoiseState.compare_exchange_weak(x, x * a + c, std::memory_order_relaxed)) {
  }
  for (uint32_t i = 0; i < count; ++i) {
    x = x * kLcgA + kLcgC;
    out[i] = static_cast<int32_t>((x >> 16) & 0x7FFF) - 16384;
  }
}

void ResetDemoNoise(uint32_t seed) { gNoiseState.store(seed); }

void PackInt32To16(void* buffer, uint32_t values) {
  const int32_t* in = static_cast<const int32_t*>(buffer);
  int16_t* out = static_cast<int16_t*>(buffer);
  for (uint32_t i = 0; i < values; ++i) {
    int32_t v = in[i];
    int32_t r = (v >> 16) + ((v >> 15) & 1);
    out[i] = static_cast<int16_t>(r > 32767 ? 32767 : r);  // the top value would wrap
  }
}

TDriverDemo::TDriverDemo(TDriverOwner* owner) : TDriver(owner) { Info.InterfaceType = 0; }

TDriverDemo::~TDriverDemo() {
  // The device powers off before destroying the driver; this only frees
  // what a stream left behind.
  if (IFRunning) StopIFStream();
  for (TDriverStream& s : Streams)
    if (s.Running.load(std::memory_order_relaxed) || s.Thread.Running()) StopDDC1Stream(&s);
  if (Wideband.Running) StopWidebandStream();
}

BOOL TDriverDemo::GetTimestampCounters(uint32_t, double* scaled, uint64_t* raw) {
  if (scaled) *scaled = 0;
  if (raw) *raw = 0;
  return Succeed();
}

BOOL TDriverDemo::GetTemperature(uint32_t* value) {
  if (value) *value = 0;
  return Succeed();
}

BOOL TDriverDemo::GetDeviceState(uint32_t* flags) {
  if (flags) *flags = 0;
  return Succeed();
}

BOOL TDriverDemo::GetSpectrumCompensation(uint32_t, uint32_t, float* out, uint32_t count) {
  if (out)
    for (uint32_t i = 0; i < count; ++i) out[i] = 0.0f;
  return Succeed();
}

BOOL TDriverDemo::SetInverted(uint32_t on) {
  Inverted.store(on, std::memory_order_relaxed);
  return Succeed();
}

BOOL TDriverDemo::ReadEEPROM(uint16_t, void* buffer, uint16_t length) {
  if (buffer) memset(buffer, 0, length);
  return Succeed();
}

BOOL TDriverDemo::GetCalibration(double* ppm) {
  if (ppm) *ppm = 0.0;
  return Succeed();
}

DWORD TDriverDemo::ReadDeviceInfo() {
  memset(&Info, 0, sizeof Info);
  Info.InterfaceType = 0;
  memcpy(Info.SerialNumber, "DEMO  ", 7);
  Info.ChannelCount = HALVEX_CHANNEL_COUNT;
  Info.DDCTypeCount = HALVEX_DDC_TYPE_COUNT;
  return 0;
}

// --- IF stream --------------------------------------------------------------------

DWORD TDriverDemo::StartIFStream(uint16_t period) {
  IFMemory = static_cast<int16_t*>(PageAlloc(0x40000));
  if (!IFMemory) return ERROR_OUTOFMEMORY;
  DWORD err = TDriver::StartIFStream(period);
  if (err) {
    PageFree(IFMemory);
    IFMemory = nullptr;
  }
  return err;
}

void TDriverDemo::StopIFStream() {
  TDriver::StopIFStream();
  PageFree(IFMemory);
  IFMemory = nullptr;
}

DWORD TDriverDemo::RunIFStream() {
  int16_t* block = IFMemory;
  int16_t* table = IFMemory + HALVEX_IF_BLOCK_SAMPLES;
  for (uint32_t n = 0; n < HALVEX_IF_BLOCK_SAMPLES; ++n) {
    double t = 0;
    for (const TDemoCarrier& c : kDemoCarriers)
      t += cos(2.0 * M_PI * c.Frequency * n * 1e-8) * ((1 << (15 - c.Attenuation)) - 1);
    table[n] = static_cast<int16_t>(static_cast<int32_t>(t));
  }
  IApiClock& clock = ApiClock();
  const int64_t freq = clock.Frequency();
  int64_t reference = clock.Now() + static_cast<int64_t>(IFPeriod) * freq / 1000;
  for (;;) {
    int64_t ahead = (reference - clock.Now()) * 1000 / freq;
    int64_t wait = IFPeriod + ahead;
    if (wait < 0) wait = 0;
    if (clock.WaitFor(IFThread.StopEvent(), static_cast<DWORD>(wait)) != WAIT_TIMEOUT) break;
    reference = clock.Now();
    int32_t noise[1024];
    for (uint32_t base = 0; base < HALVEX_IF_BLOCK_SAMPLES; base += 1024) {
      DemoNoise(noise, 1024);
      for (uint32_t i = 0; i < 1024; ++i)  // 16-bit wrap-around addition
        block[base + i] = static_cast<int16_t>(static_cast<uint16_t>(noise[i] >> 11) +
                                               static_cast<uint16_t>(table[base + i]));
    }
    Owner->DeliverIFBlock(block, HALVEX_IF_BLOCK_SAMPLES, kDemoIFPeak, HALVEX_ADC_SAMPLING_RATE);
  }
  return 0;
}

// --- DDC1 streams ---------------------------------------------------------------------

DWORD TDriverDemo::StartDDC1Stream(TDriverStream* s) {
  int32_t*& buffer = DDC1Buffers[s->Index];
  buffer = static_cast<int32_t*>(PageAllocArray(s->SamplesPerBlock, 8));
  if (!buffer) return ERROR_OUTOFMEMORY;
  DWORD err = TDriver::StartDDC1Stream(s);
  if (err) {
    PageFree(buffer);
    buffer = nullptr;
  }
  return err;
}

void TDriverDemo::StopDDC1Stream(TDriverStream* s) {
  TDriver::StopDDC1Stream(s);
  PageFree(DDC1Buffers[s->Index]);
  DDC1Buffers[s->Index] = nullptr;
}

void TDriverDemo::ProduceDDC1Block(TDriverStream* s, int32_t* block, dsp::TOscillator* carriers, bool* inBand,
                                   uint32_t* lastFrequency, uint32_t* lastInverted, bool* tuned) {
  const uint32_t pairs = s->SamplesPerBlock;
  DemoNoise(block, pairs * 2);
  for (uint32_t i = 0; i < pairs * 2; ++i) block[i] *= 16;
  const uint32_t f0 = s->Frequency.load(std::memory_order_relaxed);
  const uint32_t inverted = Inverted.load(std::memory_order_relaxed);
  if (!*tuned || f0 != *lastFrequency || inverted != *lastInverted) {
    const int64_t half = s->Bandwidth / 2;
    for (int k = 0; k < 3; ++k) {
      const int64_t f = kDemoCarriers[k].Frequency;
      inBand[k] = static_cast<int64_t>(f0) - half <= f && f <= static_cast<int64_t>(f0) + half;
      if (inBand[k]) {
        carriers[k].Frequency = static_cast<int32_t>(static_cast<int64_t>(f0) - f);
        carriers[k].Retune(true);
      }
    }
    *lastFrequency = f0;
    *lastInverted = inverted;
    *tuned = true;
  }
  for (int k = 0; k < 3; ++k)
    if (inBand[k])
      dsp::OscillatorToneKernel(&carriers[k], block, static_cast<int32_t>(pairs),
                                ldexpf(1.0f, -kDemoCarriers[k].Attenuation));
  if (s->BitsPerSample == 16) PackInt32To16(block, pairs * 2);
}

DWORD TDriverDemo::RunDDC1Stream(TDriverStream* s) {
  dsp::TOscillator carriers[3];
  bool inBand[3] = {};
  for (dsp::TOscillator& o : carriers) {
    o.SampleRate = s->SampleRate > 2 ? s->SampleRate : 2;
    o.Frequency = 0;
    o.Retune(true);
  }
  uint32_t lastFrequency = 0, lastInverted = 0;
  bool tuned = false;
  SetEvent(s->StartedEvent);
  CloseHandle(s->StartedEvent);
  s->StartedEvent = nullptr;

  int32_t* block = DDC1Buffers[s->Index];
  IApiClock& clock = ApiClock();
  const double freq = static_cast<double>(clock.Frequency());
  const double rate = s->SampleRate;
  double credit = 0;
  int64_t last = clock.Now();
  while (clock.WaitFor(s->Thread.StopEvent(), 5) == WAIT_TIMEOUT) {
    int64_t now = clock.Now();
    credit += static_cast<double>(now - last) / freq * rate;
    last = now;
    while (credit > 2 * rate) credit -= 2 * rate;
    while (credit >= s->SamplesPerBlock && s->SamplesPerBlock) {
      credit -= s->SamplesPerBlock;
      ProduceDDC1Block(s, block, carriers, inBand, &lastFrequency, &lastInverted, &tuned);
      DeliverDDC1Block(s, block);
    }
  }
  return 0;
}

}  // namespace halvex
