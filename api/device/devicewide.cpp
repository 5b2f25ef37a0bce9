// Receiver-wide operations of TDevice: external reference, built-in test,
// readings, EEPROM, calibration, flash and control mode passed to the
// driver, spectrum compensation with the channels' level correction, the
// DDC1 timestamps, and the DAC output with its tap, mixing and thread.
#include <math.h>
#include <string.h>

#include <new>

#include "device.h"

namespace halvex {

namespace {
// Offset plus length may reach this size but not pass it: offset 8190 with length 2 is accepted,
// with length 3 refused.
constexpr uint32_t kEEPROMSize = 8192;
constexpr uint64_t kFlashSize = 0x2000000;  // 32 MiB
// Also the length of a channel's queue block, which holds one float per frame; MixDAC spreads it
// over the two values.
constexpr uint32_t kDACFrames = 2048;       // per output buffer: two signed 32-bit values each
constexpr uint32_t kDACBufferBytes = kDACFrames * 8;

// A mixed value as the converter takes it.
int32_t DACValue(float v) {
  // Written as a negated comparison so that a NaN, for which every ordered comparison is false, is
  // caught here and never reaches the integer cast.
  if (!(v >= -1.0f)) return int32_t(0x80000001u);  // below -1.0, or not a number
  // 1.0 times 2^31 is 2147483648, one more than an int32 holds, so full scale is handled before
  // the cast. 0.5 goes on to the last line and gives 1073741824.
  if (v >= 1.0f) return 0x7FFFFFFF;
  return static_cast<int32_t>(static_cast<double>(v) * 2147483648.0);
}
}  // namespace

int32_t TDevice::DACConvert(float v) { return DACValue(v); }

// --- flags the driver holds -----------------------------------------------------

BOOL TDevice::SetExternalReference(uint32_t enabled) {
  const TControl control(*this);
  // Prologue has to pass before driver_ is used; the calls below dereference it without a test.
  if (!Prologue(control)) return FALSE;
  // Any nonzero argument counts as 1, so that the comparison with the stored flag works for
  // callers passing other values.
  const uint32_t on = enabled != 0;
  if (on == driver_->ExternalReference) return Succeed();
  if (const DWORD code = driver_->SetExternalReference(on)) return Fail(code);
  // Stored only after the driver accepted the change. After a failure the getter still reports the
  // old state, and a repeated call reaches the driver again instead of stopping at the comparison
  // above.
  driver_->ExternalReference = on;
  driver_->ApplyFrequencies();  // the reference moves every synthesised frequency
  return Succeed();
}

BOOL TDevice::GetExternalReference(uint32_t* enabled) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!enabled) return Fail(ERROR_INVALID_PARAMETER);
  *enabled = driver_->ExternalReference;
  return Succeed();
}

BOOL TDevice::SetBuiltInTest(uint32_t enabled) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  const uint32_t on = enabled != 0;
  if (on == driver_->BuiltInTest) return Succeed();
  if (const DWORD code = driver_->SetBuiltInTest(on)) return Fail(code);
  driver_->BuiltInTest = on;
  return Succeed();
}

BOOL TDevice::GetBuiltInTest(uint32_t* enabled) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!enabled) return Fail(ERROR_INVALID_PARAMETER);
  *enabled = driver_->BuiltInTest;
  return Succeed();
}

BOOL TDevice::GetTemperature(uint32_t* temperature) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!temperature) return Fail(ERROR_INVALID_PARAMETER);
  // The driver's reading calls return a BOOL that is passed on as it is, unlike its setters, which
  // return an error code with 0 for success.
  return driver_->GetTemperature(temperature);
}

BOOL TDevice::GetDeviceState(uint32_t* state) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!state) return Fail(ERROR_INVALID_PARAMETER);
  return driver_->GetDeviceState(state);
}

BOOL TDevice::SetControlMode(uint32_t mode) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (mode > 2) return Fail(ERROR_INVALID_PARAMETER);
  if (mode == driver_->ControlMode) return Succeed();
  if (const DWORD code = driver_->SetControlMode(mode)) return Fail(code);
  driver_->ControlMode = mode;
  // Reached only when the mode really changed; an unchanged or refused mode leaves the frequencies
  // alone.
  driver_->ApplyFrequencies();
  return Succeed();
}

BOOL TDevice::GetControlMode(uint32_t* mode) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!mode) return Fail(ERROR_INVALID_PARAMETER);
  *mode = driver_->ControlMode;
  return Succeed();
}

// --- EEPROM, calibration, flash ----------------------------------------------------

BOOL TDevice::ReadEEPROM(uint16_t offset, void* buffer, uint16_t length) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  // Both operands are 16 bits wide and added in 32, so the sum cannot wrap.
  if (!buffer || uint32_t(offset) + length > kEEPROMSize) return Fail(ERROR_INVALID_PARAMETER);
  // An empty transfer succeeds without a driver call, but only after the checks above, so a null
  // buffer is refused even for length 0.
  if (length == 0) return Succeed();
  return driver_->ReadEEPROM(offset, buffer, length);
}

BOOL TDevice::WriteEEPROM(uint16_t offset, const void* data, uint16_t length) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!data || uint32_t(offset) + length > kEEPROMSize) return Fail(ERROR_INVALID_PARAMETER);
  if (length == 0) return Succeed();
  return driver_->WriteEEPROM(offset, data, length);
}

BOOL TDevice::CalibrateFrequency(int32_t frequencyError, uint32_t store) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  return driver_->CalibrateFrequency(frequencyError, ddc1Frequency_, store);
}

BOOL TDevice::SetCalibration(double ppm, uint32_t store) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  return driver_->SetCalibration(ppm, store);
}

BOOL TDevice::GetCalibration(double* ppm) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!ppm) return Fail(ERROR_INVALID_PARAMETER);
  return driver_->GetCalibration(ppm);
}

BOOL TDevice::ReadConfigFlash(uint32_t address, void* buffer, uint32_t length) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  // Added in 64 bits: address 0xFFFFFF00 with length 0x200 would wrap to 0x100 in 32 bits and pass
  // the test.
  if (!buffer || uint64_t(address) + length > kFlashSize) return Fail(ERROR_INVALID_PARAMETER);
  if (length == 0) return Succeed();
  return driver_->ReadFlash(address, static_cast<uint8_t*>(buffer), length);
}

BOOL TDevice::WriteConfigFlash(uint32_t address, const void* data, uint32_t length) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  // Writes must start on a multiple of 256 bytes and cover whole multiples: address 256 with
  // length 512 is accepted, address 100 is refused.
  if (!data || uint64_t(address) + length > kFlashSize || address % 256 || length % 256)
    return Fail(ERROR_INVALID_PARAMETER);
  if (length == 0) return Succeed();
  return driver_->WriteFlash(address, static_cast<const uint8_t*>(data), length);
}

BOOL TDevice::EraseConfigFlash(uint32_t address, uint32_t length) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  // Erasing works in steps of 64 KiB, coarser than the 256 bytes of a write, so an erase can clear
  // more than one write put there.
  if (uint64_t(address) + length > kFlashSize || address % 65536 || length % 65536)
    return Fail(ERROR_INVALID_PARAMETER);
  if (length == 0) return Succeed();
  return driver_->EraseFlash(address, length);
}

BOOL TDevice::GetFPGAIds(uint32_t* first, uint32_t* second) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!first || !second) return Fail(ERROR_INVALID_PARAMETER);
  return driver_->GetFPGAIds(first, second);
}

BOOL TDevice::GetTimestampCounters(double* scaled, uint64_t* raw) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!ddc1Running_) return Fail(ERROR_NOT_READY);
  return driver_->GetTimestampCounters(ddc1Stream_, scaled, raw);
}

// --- spectrum compensation and level correction --------------------------------------

BOOL TDevice::SetSpectrumCompensation(const float* table, uint32_t count) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!table || count == 0) {
    // With no table set there is nothing to recompute, so the channels' factors stay as they are.
    if (!spectrumCompensation_) return Succeed();
    delete[] spectrumCompensation_;
    spectrumCompensation_ = nullptr;
    spectrumCompensationCount_ = 0;
  } else {
    // The count comes from the caller: its bytes are worked out in 64 bits so
    // that a huge count cannot wrap the 32-bit build's allocation size.
    if (uint64_t(count) * sizeof(float) > SIZE_MAX / 2) return Fail(ERROR_INVALID_PARAMETER);
    float* copy = new (std::nothrow) float[count];
    // The old table goes before the allocation is tested. If it failed, the pointer is null and
    // the count 0, so UpdateLevelCorrection takes the driver's calibration rather than a stale
    // table.
    delete[] spectrumCompensation_;
    spectrumCompensation_ = copy;
    spectrumCompensationCount_ = 0;
    if (!copy) return Fail(ERROR_OUTOFMEMORY);
    memcpy(copy, table, size_t(count) * sizeof(float));
    spectrumCompensationCount_ = count;
  }
  UpdateLevelCorrection();
  return Succeed();
}

void TDevice::UpdateLevelCorrection() {
  for (uint32_t c = 0; c < HALVEX_CHANNEL_COUNT; ++c) UpdateLevelCorrection(c);
}

void TDevice::UpdateLevelCorrection(uint32_t channel) {
  // Without a driver there is no calibration to read, so the channel keeps its present factor.
  if (!driver_) return;
  TDDC2Channel& c = *channels_[channel];
  // The tuned position relative to the DDC1 centre, negative below it; summed in 64 bits so that
  // the three parts cannot overflow.
  const int64_t f = int64_t(c.DDC2Frequency) + c.Chain.DemodulatorFrequency + c.Chain.DemodulatorShift;
  double dB;
  if (const uint32_t n = spectrumCompensationCount_) {
    const double fs = HalvexDDCTypeTable[ddc1Type_].SampleRate;
    // Maps -fs/2 to entry 0 and spreads the n entries evenly over fs. With n = 100 and fs = 20
    // MHz, an offset of 0 gives 50 and an offset of 50 kHz gives 50.25, a quarter of the way from
    // entry 50 to 51.
    const double p = (fs / 2 + double(f)) * n / fs;
    if (p < 0) {
      dB = spectrumCompensation_[0];
    } else if (p >= double(n) - 1) {
      dB = spectrumCompensation_[n - 1];
    } else {
      // p is below n - 1 here, so i + 1 is at most the last index. Positions outside the table
      // took the end values above instead.
      const uint32_t i = uint32_t(floor(p));
      const double t = p - i;
      dB = spectrumCompensation_[i] + (spectrumCompensation_[i + 1] - spectrumCompensation_[i]) * t;
    }
  } else {
    // A channel tuned below 0 Hz reads the table at 0 Hz: cast as it is, the
    // negative sum would wrap to the top of the range.
    const int64_t hz = int64_t(ddc1Frequency_) + f;
    dB = driver_->GetLevelCalibration(static_cast<uint32_t>(hz < 0 ? 0 : hz > UINT32_MAX ? UINT32_MAX : hz));
  }
  // Converts decibels to an amplitude factor, with a fixed sqrt(0.1) on top: 0 dB gives 0.316 and
  // 10 dB gives 1.0.
  const float factor = static_cast<float>(pow(10.0, 0.05 * dB) * sqrt(0.1));
  // Taken only for the store, so the processing thread does not wait for the table lookup or the
  // driver.
  TDDC2Chain::Lock lock(c.Chain);
  c.Chain.LevelCorrection = factor;
}

// --- DAC output ---------------------------------------------------------------------

void TDevice::DACTap(uint32_t channel, const float* block, uint32_t count) {
  // Held shared for the whole call: SetDAC changes the routing under the exclusive lock, so the
  // routing cannot change halfway through a block.
  TSharedLock hold(dacLock_);
  if (!((dacRouting_ >> (2 * channel)) & 3)) return;
  TDACQueue& q = dacQueues_[channel];
  while (count > 0) {
    // The partial block survives between calls, which regroups audio blocks of any length into
    // blocks of kDACFrames. It is touched under the channel's chain lock, so q.Lock is needed only
    // for the ring.
    if (!q.Partial) {
      EnterCriticalSection(&q.Lock);
      const bool full = q.Count >= kDACQueueDepth;
      LeaveCriticalSection(&q.Lock);
      if (full) return;  // the converter is behind: the rest of this block is dropped
      q.Partial = new (std::nothrow) float[kDACFrames];
      if (!q.Partial) return;
      q.Fill = 0;
    }
    // With Fill at 1500 and 1000 samples to store, 548 complete this block and the other 452 start
    // the next one.
    const uint32_t n = count < kDACFrames - q.Fill ? count : kDACFrames - q.Fill;
    memcpy(q.Partial + q.Fill, block, size_t(n) * sizeof(float));
    q.Fill += n;
    block += n;
    count -= n;
    if (q.Fill == kDACFrames) {
      EnterCriticalSection(&q.Lock);
      if (q.Count < kDACQueueDepth) {
        q.Ring[q.Write] = q.Partial;
        q.Write = (q.Write + 1) % kDACQueueDepth;
        ++q.Count;
        // The ring owns the block now and MixDAC deletes it; clearing the pointer keeps the delete
        // below from freeing it too.
        q.Partial = nullptr;
      }
      LeaveCriticalSection(&q.Lock);
      if (q.Partial) delete[] q.Partial;  // no room after all
      q.Partial = nullptr;
      q.Fill = 0;
    }
  }
}

// Without queued, only the partial block is freed and the ring stays as it is. The caller must
// keep the tap out, by the chain lock or by having cleared the routing.
void TDevice::FreeDACQueue(uint32_t channel, bool queued) {
  TDACQueue& q = dacQueues_[channel];
  delete[] q.Partial;
  q.Partial = nullptr;
  q.Fill = 0;
  if (!queued) return;
  EnterCriticalSection(&q.Lock);
  while (q.Count) {
    delete[] q.Ring[q.Read];
    q.Read = (q.Read + 1) % kDACQueueDepth;
    --q.Count;
  }
  q.Read = q.Write = 0;
  LeaveCriticalSection(&q.Lock);
}

void TDevice::MixDAC(int32_t* frames) {
  float mix[2 * kDACFrames] = {};
  TSharedLock hold(dacLock_);
  // Output 1 is the first value of a frame from hardware version 286 on.
  const bool newOrder = driver_->Info.HWVersion >= 286;
  for (uint32_t c = 0; c < HALVEX_CHANNEL_COUNT; ++c) {
    const uint32_t field = (dacRouting_ >> (2 * c)) & 3;
    if (!field) continue;
    TDACQueue& q = dacQueues_[c];
    float* block = nullptr;
    // The lock covers only the removal from the ring; the block then belongs to this thread and is
    // mixed and deleted outside it.
    EnterCriticalSection(&q.Lock);
    if (q.Count) {
      block = q.Ring[q.Read];
      q.Read = (q.Read + 1) % kDACQueueDepth;
      --q.Count;
    }
    LeaveCriticalSection(&q.Lock);
    // A channel with nothing queued adds silence, so one that is late does not hold up the output.
    if (!block) continue;
    // Field 1 selects output 1, field 2 output 2 and field 3 both. On version 286 or later field 1
    // goes to the first value of the frame, on older hardware to the second, and field 2 the other
    // way round.
    const bool first = field == 3 || (field == 1) == newOrder;
    const bool second = field == 3 || (field == 1) != newOrder;
    for (uint32_t k = 0; k < kDACFrames; ++k) {
      if (first) mix[2 * k] += block[k];
      if (second) mix[2 * k + 1] += block[k];
    }
    delete[] block;
  }
  // Channels are summed without scaling, so 0.8 + 0.7 = 1.5 is limited to full scale by DACValue.
  for (uint32_t i = 0; i < 2 * kDACFrames; ++i) frames[i] = DACValue(mix[i]);
}

void TDevice::DACThreadEntry(void* self) { static_cast<TDevice*>(self)->RunDAC(); }

void TDevice::RunDAC() {
  const HANDLE stop = dacThread_.StopEvent();
  bool pending[kDACBuffers] = {};
  bool failed = false;
  // All buffers are submitted before the first wait, so the output has the others to play while
  // one is refilled.
  for (uint32_t b = 0; b < kDACBuffers && !failed; ++b) {
    MixDAC(dacBuffers_[b]);
    const DWORD r = driver_->RunOutputStream(dacBuffers_[b], kDACFrames, &dacRequests_[b]);
    // 0 means the request finished at once and ERROR_IO_PENDING that it is under way; any other
    // result ends the thread's loop.
    pending[b] = r == ERROR_IO_PENDING;
    failed = r != 0 && r != ERROR_IO_PENDING;
  }
  uint32_t b = 0;
  while (!failed) {
    // stop comes first because the wait reports the lowest signalled index, so a stop wins over a
    // finished buffer.
    const HANDLE waits[2] = {stop, dacRequests_[b].hEvent};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
    if (pending[b]) driver_->WaitIo(&dacRequests_[b]);
    MixDAC(dacBuffers_[b]);
    const DWORD r = driver_->RunOutputStream(dacBuffers_[b], kDACFrames, &dacRequests_[b]);
    pending[b] = r == ERROR_IO_PENDING;
    failed = r != 0 && r != ERROR_IO_PENDING;
    // Buffers are refilled in the order they were submitted, so the wait is on the oldest request.
    b = (b + 1) % kDACBuffers;
  }
  driver_->CancelIo();
  // A cancelled request may still use its buffer and OVERLAPPED until it completes, so each
  // pending one is waited for before the thread ends and FreeDACOutput releases them.
  for (uint32_t i = 0; i < kDACBuffers; ++i)
    if (pending[i]) driver_->WaitIo(&dacRequests_[i]);
}

void TDevice::FreeDACOutput() {
  for (uint32_t b = 0; b < kDACBuffers; ++b) {
    PageFree(dacBuffers_[b]);
    if (dacRequests_[b].hEvent) CloseHandle(dacRequests_[b].hEvent);
    // Clearing the handle keeps a later call from closing the same event twice.
    dacRequests_[b] = OVERLAPPED{};
  }
}

DWORD TDevice::StartDAC() {
  if (const DWORD code = driver_->StartOutput()) return code;
  DWORD code = 0;
  for (uint32_t b = 0; b < kDACBuffers && !code; ++b) {
    dacBuffers_[b] = static_cast<int32_t*>(PageAlloc(kDACBufferBytes));
    dacRequests_[b] = OVERLAPPED{};
    // Manual-reset, so the wait in RunDAC does not use up the signal before WaitIo is called on
    // the same request.
    dacRequests_[b].hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!dacBuffers_[b] || !dacRequests_[b].hEvent) code = ERROR_OUTOFMEMORY;
  }
  if (!code) code = dacThread_.Start(&TDevice::DACThreadEntry, this, THREAD_PRIORITY_ABOVE_NORMAL);
  // Any failure after StartOutput is undone here, so the caller sees either a running output or
  // none.
  if (code) {
    FreeDACOutput();
    driver_->StopOutput();
  }
  return code;
}

// The order matters: the thread must have ended before its buffers and requests are freed, and the
// queues are emptied last, when nothing takes blocks from them.
void TDevice::StopDAC() {
  driver_->StopOutput();
  dacThread_.Stop();
  FreeDACOutput();
  for (uint32_t c = 0; c < HALVEX_CHANNEL_COUNT; ++c) FreeDACQueue(c, true);
}

BOOL TDevice::SetDAC(uint32_t routing) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  // Six bits hold three 2-bit channel fields; higher bits are dropped, not refused. 0x0D means
  // field 1 for channel 0, field 3 for channel 1 and channel 2 off.
  routing &= 0x3F;
  if (routing == dacRouting_) return Succeed();
  {
    // Waits until running taps and mixes have left. A thread started under it blocks in its first
    // MixDAC until the new routing is stored.
    TExclusiveLock hold(dacLock_);
    if (routing && !dacRouting_)
      if (const DWORD code = StartDAC()) return Fail(code);
    dacRouting_ = routing;
  }
  // Done after dacLock_ is released: the output thread takes that lock in MixDAC, and stopping it
  // with the lock held exclusively could leave both waiting.
  if (!routing) {
    const TStopping stopping(*this);
    StopDAC();
  }
  // This too runs without dacLock_. The tap takes the chain lock first and dacLock_ second, so
  // taking them here in the opposite order could deadlock.
  for (uint32_t c = 0; c < HALVEX_CHANNEL_COUNT; ++c)
    if (!((routing >> (2 * c)) & 3)) {
      TDDC2Chain::Lock lock(channels_[c]->Chain);  // the tap fills the partial block under it
      FreeDACQueue(c, false);
    }
  return Succeed();
}

BOOL TDevice::GetDAC(uint32_t* routing) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!routing) return Fail(ERROR_INVALID_PARAMETER);
  *routing = dacRouting_;
  return Succeed();
}

}  // namespace halvex
