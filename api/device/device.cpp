// TDevice: life cycle, the control lock and callouts, prologue, power, front
// end, IF and DDC1 control.
#include "device.h"

#include <math.h>
#include <new>
#include <process.h>
#include <string.h>

#include "apicore.h"
#include "ddctables.h"
#include "enumerator.h"

namespace halvex {

namespace {
// Both tables must stay in ascending order: SetPreselectors takes the first low-pass edge at or
// above the wanted top and, scanning down, the first high-pass edge at or below the wanted bottom.
const uint32_t kLowPassEdges[4] = {3100000, 5400000, 11800000, 23300000};
const uint32_t kHighPassEdges[4] = {850000, 2400000, 5400000, 11800000};
const char kOpenMutexName[] = "__HalvexAPI_MUTEX__";

// The innermost callout of the calling thread (a chain through TCallout::Outer).
thread_local TCallout* tCallout = nullptr;

// Takes the handle by reference and nulls it, so a second call on the same handle does nothing.
void CloseIfSet(HANDLE& h) {
  if (h) CloseHandle(h);
  h = nullptr;
}

}  // namespace

// --- callouts and the control lock --------------------------------------------------

TCallout::TCallout(const TDevice* device, TCalloutThread thread, uint32_t channel, bool holdsProcessingLock)
    : Device(device), Thread(thread), Channel(channel), HoldsProcessingLock(holdsProcessingLock), Outer(tCallout) {
  // Outer has already saved the previous head of the chain, so callouts nest; they must be
  // destroyed in reverse order on the same thread, as scoped objects are.
  tCallout = this;
}

TCallout::~TCallout() { tCallout = Outer; }

// Searches outwards from the innermost callout. A callback of one device that calls into another,
// whose own callback then calls back, is therefore still recognised for both devices.
const TCallout* TCallout::Of(const TDevice* device) {
  for (const TCallout* c = tCallout; c; c = c->Outer)
    if (c->Device == device) return c;
  return nullptr;
}

// Takes the control lock for one operation. Outside a callback it waits without limit; inside one
// it may give up, because the thread that holds the lock may be waiting for this very thread to
// end. Callers must test Held(), which Prologue does.
TDevice::TControl::TControl(TDevice& device) : device_(device) {
  const TCallout* c = TCallout::Of(&device);
  DWORD r;
  if (!c) {
    r = WaitForSingleObject(device.controlLock_, INFINITE);
  } else {
    // The lock comes first in the list: a free (or already held) lock is
    // taken even while a stop is under way.
    const HANDLE waits[3] = {device.controlLock_, device.stopping_, device.contended_};
    // With several handles signalled the lowest index wins. The contended event is watched when
    // the callout holds the processing lock, since the lock's owner may then be waiting for that
    // processing lock.
    r = WaitForMultipleObjects(c->HoldsProcessingLock ? 3 : 2, waits, FALSE, INFINITE);
  }
  // An abandoned mutex (its owner thread ended without releasing it) still passes to the waiter,
  // so it counts as held and must be released. A result for the second or third handle leaves
  // held_ false.
  held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
  if (held_) ++ControlLocksHeld();
}

// The mutex is recursive, so operations that call one another, such as SetPower and StopDDC1, nest
// their controls and each release undoes one acquisition.
TDevice::TControl::~TControl() {
  if (!held_) return;
  --ControlLocksHeld();
  const DWORD code = GetLastError();  // the operation's result outlives the unlock
  ReleaseMutex(device_.controlLock_);
  SetLastError(code);
}

// Signals callbacks waiting in TControl to give up, so that the stopping thread can wait for
// theirs to end. Stops nest (SetPower calls StopIF and StopDDC1), hence the count: the outermost
// sets the event. With active false the object does nothing.
TDevice::TStopping::TStopping(TDevice& device, bool active) : device_(device), active_(active) {
  if (active_ && device_.stopDepth_++ == 0) SetEvent(device_.stopping_);
}

// The event is manual-reset and stays signalled until the outermost stop ends. The last error is
// carried across the reset, as in ~TControl.
TDevice::TStopping::~TStopping() {
  if (!active_ || --device_.stopDepth_ != 0) return;
  const DWORD code = GetLastError();
  ResetEvent(device_.stopping_);
  SetLastError(code);
}

// True, with ERROR_BUSY set, when the caller is inside a callback of one of the given thread kinds
// and so would wait for itself. The channel mask matters for channel callbacks alone: with mask 5
// (binary 101) a callback of channel 2 is refused, one of channel 1 is not.
bool TDevice::RefusedOnOwnThread(uint32_t threads, uint32_t channels) const {
  const TCallout* c = TCallout::Of(this);
  if (!c || !(c->Thread & threads)) return false;
  if (c->Thread == CALLOUT_CHANNEL && !(channels >> c->Channel & 1)) return false;
  SetLastError(ERROR_BUSY);
  return true;
}

// --- life -----------------------------------------------------------------------------

TDevice::TDevice() {
  // The mutex starts unowned; both events are manual-reset and start unsignalled, so one signal
  // releases all the callbacks waiting on it.
  controlLock_ = CreateMutexA(nullptr, FALSE, nullptr);
  stopping_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  contended_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!controlLock_ || !stopping_ || !contended_) {
    CloseIfSet(controlLock_);
    CloseIfSet(stopping_);
    CloseIfSet(contended_);
    throw std::bad_alloc();
  }
  callbackLock_.Create();
  InitializeCriticalSection(&feedLock_);
  for (uint32_t i = 0; i < HALVEX_CHANNEL_COUNT; ++i) {
    audioSources_[i].Device = this;
    audioSources_[i].Channel = i;
  }
  ddc1Source_.Device = this;
  InitializeCriticalSection(&handOverLock_);
  // A channel that cannot be built must not strand the ones before it, the
  // feed lock, the semaphores or the handles: the destructor does not run
  // for an object whose constructor throws, so undo here what was made and
  // pass it on.
  try {
    for (uint32_t i = 0; i < HALVEX_CHANNEL_COUNT; ++i) {
      channels_[i] = new TDDC2Channel(this, i);
      // The chain borrows this handle; the device owns it and closes it after the channels are
      // deleted.
      channels_[i]->Chain.ContendedEvent = contended_;
    }
  } catch (...) {
    for (TDDC2Channel*& c : channels_) {
      delete c;
      c = nullptr;
    }
    DeleteCriticalSection(&handOverLock_);
    DeleteCriticalSection(&feedLock_);
    callbackLock_.Destroy();
    CloseIfSet(controlLock_);
    CloseIfSet(stopping_);
    CloseIfSet(contended_);
    throw;
  }
  // Made after the channels, so the catch block above has no DAC locks to undo. Anything added
  // here that can throw would need its own clean-up.
  dacLock_.Create();
  for (TDACQueue& q : dacQueues_) InitializeCriticalSection(&q.Lock);
}

TDevice::~TDevice() {
  // A driver is still present when Close was not called or was refused. Audio is stopped
  // separately because SetPower returns early when the power is already off.
  if (driver_) {
    SetPower(0);
    for (uint32_t c = 0; c < HALVEX_CHANNEL_COUNT; ++c) StopAudio(c);
    delete driver_;
    driver_ = nullptr;
  }
  // Needs the feed lock and walks the channels' input blocks, so it must run before either is
  // destroyed.
  FreeDDC1Buffers();
  delete[] spectrumCompensation_;
  for (uint32_t c = 0; c < HALVEX_CHANNEL_COUNT; ++c) FreeDACQueue(c, true);
  for (TDACQueue& q : dacQueues_) DeleteCriticalSection(&q.Lock);
  dacLock_.Destroy();
  DeleteCriticalSection(&handOverLock_);
  DeleteCriticalSection(&feedLock_);
  for (TDDC2Channel*& c : channels_) {
    delete c;
    c = nullptr;
  }
  callbackLock_.Destroy();
  CloseIfSet(controlLock_);
  CloseIfSet(stopping_);
  CloseIfSet(contended_);
}

// The common entry check: control held, device open, and a pending power loss dealt with. On false
// the last error is already set and the caller just returns.
bool TDevice::Prologue(const TControl& control) {
  if (!control.Held()) {
    SetLastError(ERROR_BUSY);
    return false;
  }
  if (!driver_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  uint32_t lost = 1;
  // The exchange clears the flag before SetPower(0) runs, so the Prologue calls nested in it find
  // 0 and do not recurse. Inside a callback the power-off would be refused, so the flag is left
  // set for the next call from outside.
  if (!TCallout::Of(this) && driver_->PowerLost.compare_exchange_strong(lost, 0)) SetPower(0);
  return true;
}

// The device is checked before the channel, so a bad channel on a closed device reports
// ERROR_INVALID_HANDLE.
bool TDevice::Prologue(const TControl& control, uint32_t channel) {
  if (!Prologue(control)) return false;
  if (channel >= HALVEX_CHANNEL_COUNT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Reports ERROR_NOT_SUPPORTED on an open device; if the prologue fails, its own error stands.
BOOL TDevice::NotBuilt() {
  const TControl control(*this);
  return Prologue(control) ? Fail(ERROR_NOT_SUPPORTED) : FALSE;
}
BOOL TDevice::NotBuilt(uint32_t channel) {
  const TControl control(*this);
  return Prologue(control, channel) ? Fail(ERROR_NOT_SUPPORTED) : FALSE;
}

uint32_t TDevice::AddRef() { return ++refCount_; }

uint32_t TDevice::Release() {
  // The count is kept in a local because the object may be gone by the time it is returned.
  uint32_t n = --refCount_;
  if (n == 0) {
    if (TCallout::Of(this)) {
      // The last reference went inside one of the device's own callbacks:
      // closing here would join the calling thread, and the callback returns
      // into the device. A thread of its own closes and destroys it once the
      // device's threads have ended. Without one the device is left as it is
      // (kept, not destroyed under a running thread).
      const uintptr_t h = _beginthreadex(nullptr, 0, &TDevice::CloseAndDestroy, this, 0, nullptr);
      // Closing the handle does not end the thread; it merely gives up this reference to it.
      if (h) CloseHandle(reinterpret_cast<HANDLE>(h));
      return 0;
    }
    Close();
    delete this;
  }
  return n;
}

// Runs on a fresh thread whose callout chain is empty, so Close is not refused here and waits for
// the control lock as long as it takes.
unsigned __stdcall TDevice::CloseAndDestroy(void* device) {
  auto* d = static_cast<TDevice*>(device);
  d->Close();
  delete d;
  return 0;
}

BOOL TDevice::Open(const HalvexDeviceInfo* device) {
  const TControl control(*this);
  if (!control.Held()) return Fail(ERROR_BUSY);
  // Closing from inside a callback would stop the calling thread.
  if (driver_ && RefusedOnOwnThread(kAnyCalloutThread)) return FALSE;
  // Reopening starts from a closed device. The control lock is already held and is taken again
  // recursively.
  Close();
  // A named mutex is shared between processes, so two of them opening devices at once take turns
  // through enumeration and driver creation. If it cannot be created, opening goes on without it.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, kOpenMutexName);
  if (mutex) WaitForSingleObject(mutex, INFINITE);
  auto leave = [mutex]() {
    if (mutex) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
  };
  TDriver* driver = nullptr;
  // Tries the enumerated devices in order until a driver can be created, so one that cannot be
  // opened is passed over. If none works the error is ERROR_FILE_NOT_FOUND, whatever the single
  // attempts reported.
  if (device == HALVEX_FIRST_AVAILABLE_DEVICE) {
    TEnumerator* e = new (std::nothrow) TEnumerator();
    if (e) {
      HalvexDeviceInfo info;
      for (uint32_t i = 0; !driver && i < e->GetCount(); ++i)
        if (e->GetDeviceInfo(i, &info, sizeof info)) driver = TDriver::Create(this, info.DevicePath);
      e->Release();
    }
    if (!driver) {
      leave();
      return Fail(ERROR_FILE_NOT_FOUND);
    }
  } else {
    driver = TDriver::Create(this, device ? device->DevicePath : nullptr);
    if (!driver) {
      // Read before leave(), whose ReleaseMutex and CloseHandle calls could change the last error.
      DWORD err = GetLastError();
      leave();
      return Fail(err);
    }
  }
  leave();
  driver_ = driver;
  open_ = true;

  // Settings return to their defaults on each open; nothing carries over from the device opened
  // before. Both DDC types start at row 0, which is why the channels below start with the direct
  // feed.
  power_ = 0;
  adcNoiseBlanker_ = 0;
  adcNoiseBlankerThreshold_ = 32767;
  preselectorLow_ = 0;
  preselectorHigh_ = HALVEX_MAX_FREQUENCY;
  ddc1Running_ = 0;
  playbackActive_ = 0;
  ddcTypeCount_ = HALVEX_DDC_TYPE_COUNT;
  ddc1Type_ = 0;
  ddc1Info_ = HalvexDDCTypeTable[0];
  ddc1Frequency_ = 15000000;
  ddc1Phase_ = 0;
  ddc1Stream_ = 0;
  exactDDC1Rate_ = 25000.0;
  driver_->SetDDC1Frequency(0, ddc1Frequency_);
  ddc2Type_ = 0;
  ddc2Info_ = HalvexDDCTypeTable[0];
  stage1Active_ = stage2Active_ = 0;
  resampleRow_ = &HalvexDDC2ResampleTable[0];
  for (TDDC2Channel* c : channels_) {
    c->FeedMode = FEED_DIRECT;
    c->DDC2Frequency = 0;
    c->FeedMixer.SampleRate = ddc1Info_.SampleRate;
    c->FeedMixer.Frequency = 0;
    c->FeedMixer.Retune(true);
    ResetChannel(*c);
  }
  dacRouting_ = 0;
  UpdateLevelCorrection();
  return Succeed();
}

void TDevice::Close() {
  const TControl control(*this);
  // From inside a callback the device's threads (the caller's among them)
  // cannot be stopped, nor the driver that runs them destroyed: refused, the
  // last error says so and the device stays open.
  if (!control.Held()) {
    SetLastError(ERROR_BUSY);
    return;
  }
  if (driver_) {
    if (RefusedOnOwnThread(kAnyCalloutThread)) return;
    // Raised before the first wait, so callbacks blocked on the control lock fail with ERROR_BUSY
    // instead of holding up the stops.
    const TStopping stopping(*this);
    SetPower(0);
    // Audio playback needs no power, so power-off may have left it running.
    for (uint32_t c = 0; c < HALVEX_CHANNEL_COUNT; ++c) StopAudio(c);
    // IsOpen reads this flag without the control lock, so it is cleared before the driver is
    // destroyed.
    open_ = false;
    delete driver_;
    driver_ = nullptr;
  }
  // Done even when no driver was open. A count of 0 also lets SetAttenuator and SetPreamp
  // recompute the level correction again.
  delete[] spectrumCompensation_;
  spectrumCompensation_ = nullptr;
  spectrumCompensationCount_ = 0;
}

// Takes no lock, so it does not wait for a long operation. Clearing the last error lets a host
// tell "not open" from a failure.
BOOL TDevice::IsOpen() {
  SetLastError(ERROR_SUCCESS);
  return open_.load();
}

BOOL TDevice::IsDeviceConnected() {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  return driver_->GetPower();
}

void TDevice::SetCallback(IHalvexDeviceCallback* callback) {
  // A callback holds the callback lock shared: taking it exclusively there
  // would wait for itself. Refused, the last error says so.
  if (TCallout::Of(this)) {
    SetLastError(ERROR_BUSY);
    return;
  }
  // Exclusive ownership waits until callbacks holding the lock shared have returned, so the IF
  // callback is no longer inside the old object afterwards. A null callback is allowed:
  // DeliverIFBlock skips it.
  TExclusiveLock hold(callbackLock_);
  callback_ = callback;
}

IHalvexDeviceCallback* TDevice::GetCallback() { return callback_; }

BOOL TDevice::GetDeviceInfo(HalvexDeviceInfo* info, uint32_t size) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  // A larger buffer is accepted, and just the known structure is written.
  if (!info || size < sizeof(HalvexDeviceInfo)) return Fail(ERROR_INVALID_PARAMETER);
  memcpy(info, &driver_->Info, sizeof(HalvexDeviceInfo));
  return Succeed();
}

// Power-off stops IF, DAC, audio and DDC1 before the driver is switched; power-on restores
// settings made while it was off. Repeating the current state succeeds at once, even from a
// callback.
BOOL TDevice::SetPower(uint32_t on) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  const uint32_t want = on != 0;
  if (want == power_) return Succeed();
  if (!want && RefusedOnOwnThread(kAnyCalloutThread)) return FALSE;
  const TStopping stopping(*this, !want);
  if (!want) {
    StopIF();
    SetDAC(0);
    for (uint32_t c = 0; c < HALVEX_CHANNEL_COUNT; ++c) StopAudio(c);
    StopDDC1();
  }
  // power_ changes after the driver has agreed. If power-off fails here, the streams are already
  // stopped but power_ stays 1, so a later SetPower(0) tries again.
  if (!driver_->SetPower(want)) return FALSE;
  power_ = want;
  if (want) {
    // A switched-off blanker is expressed as the threshold 32767, the highest value that
    // SetADCNoiseBlankerThreshold lets through.
    driver_->SetADCNoiseBlanker(adcNoiseBlanker_ ? adcNoiseBlankerThreshold_ : 32767);
    // Power-on restarts every demodulator and clears its FM measurements.
    for (TDDC2Channel* c : channels_) {
      // The demodulator may be touched only under its chain's processing lock, which is taken for
      // one channel at a time.
      TDDC2Chain::Lock lock(c->Chain);
      c->Chain.Demodulator.Configure(true);
    }
  }
  return Succeed();
}

BOOL TDevice::GetPower(uint32_t* power) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!power) return Fail(ERROR_INVALID_PARAMETER);
  *power = driver_->Powered;
  return Succeed();
}

// --- front end --------------------------------------------------------------------------

BOOL TDevice::SetAttenuator(uint32_t dB) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  // Steps of 3 dB, rounded down and capped at step 7: 20 dB gives step 6 and reads back as 18,
  // while 21 and anything above give 21.
  uint32_t step = dB < 22 ? dB / 3 : 7;
  if (step != driver_->Attenuator) {
    DWORD code = driver_->SetAttenuator(step);
    if (code) return Fail(code);
    driver_->Attenuator = step;
    if (!spectrumCompensationCount_) UpdateLevelCorrection();  // the calibration depends on it
  }
  return Succeed();
}

BOOL TDevice::GetAttenuator(uint32_t* dB) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!dB) return Fail(ERROR_INVALID_PARAMETER);
  *dB = driver_->Attenuator * 3;
  return Succeed();
}

// Picks the narrowest filter edges that still contain low to high and stores those edges, not the
// request. With 3000000 to 5000000 the low-pass edge is 5400000 (bit 1) and the high-pass edge
// 2400000 (bit 5), so the word is 0x22 and GetPreselectors returns 2400000 and 5400000.
BOOL TDevice::SetPreselectors(uint32_t low, uint32_t high) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (low > high) return Fail(ERROR_INVALID_PARAMETER);
  if (low == preselectorLow_ && high == preselectorHigh_) return Succeed();
  // These defaults remain when no edge fits: a top above 23300000 sets no low-pass bit, a bottom
  // under 850000 no high-pass bit.
  uint32_t word = 0, highEdge = HALVEX_MAX_FREQUENCY, lowEdge = 0;
  for (int i = 0; i < 4; ++i)
    if (kLowPassEdges[i] >= high) {
      word |= 1u << i;
      highEdge = kLowPassEdges[i];
      break;
    }
  for (int j = 3; j >= 0; --j)
    if (kHighPassEdges[j] <= low) {
      word |= 1u << (j + 4);
      lowEdge = kHighPassEdges[j];
      break;
    }
  if (word != driver_->Preselectors) {
    DWORD code = driver_->SetPreselectors(word);
    if (code) return Fail(code);
    driver_->Preselectors = word;
  }
  preselectorLow_ = lowEdge;
  preselectorHigh_ = highEdge;
  return Succeed();
}

BOOL TDevice::GetPreselectors(uint32_t* low, uint32_t* high) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  // Either pointer may be null when the host wants just one edge.
  if (low) *low = preselectorLow_;
  if (high) *high = preselectorHigh_;
  return Succeed();
}

BOOL TDevice::SetPreamp(uint32_t on) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  uint32_t want = on != 0;
  if (want != driver_->Preamp) {
    DWORD code = driver_->SetPreamp(want != 0);
    if (code) return Fail(code);
    driver_->Preamp = want;
    if (!spectrumCompensationCount_) UpdateLevelCorrection();
  }
  return Succeed();
}

BOOL TDevice::GetPreamp(uint32_t* on) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!on) return Fail(ERROR_INVALID_PARAMETER);
  *on = driver_->Preamp;
  return Succeed();
}

BOOL TDevice::SetInverted(uint32_t on) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  uint32_t want = on != 0;
  if (driver_->Inverted.load(std::memory_order_relaxed) != want) driver_->SetInverted(want);
  return Succeed();
}

BOOL TDevice::GetInverted(uint32_t* on) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!on) return Fail(ERROR_INVALID_PARAMETER);
  *on = driver_->Inverted.load(std::memory_order_relaxed);
  return Succeed();
}

BOOL TDevice::SetADCNoiseBlanker(uint32_t on) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  uint32_t want = on != 0;
  if (want != adcNoiseBlanker_) {
    adcNoiseBlanker_ = want;
    // While the power is off the choice is merely stored; SetPower sends it at power-on.
    if (power_) driver_->SetADCNoiseBlanker(want ? adcNoiseBlankerThreshold_ : 32767);
  }
  return Succeed();
}

BOOL TDevice::GetADCNoiseBlanker(uint32_t* on) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!on) return Fail(ERROR_INVALID_PARAMETER);
  *on = adcNoiseBlanker_;
  return Succeed();
}

BOOL TDevice::SetADCNoiseBlankerThreshold(uint16_t threshold) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  uint16_t t = threshold > 32767 ? 32767 : threshold;
  if (t != adcNoiseBlankerThreshold_) {
    adcNoiseBlankerThreshold_ = t;
    // Sent at once only with power and blanker both on; otherwise it takes effect when the later
    // of the two is switched on.
    if (power_ && adcNoiseBlanker_) driver_->SetADCNoiseBlanker(t);
  }
  return Succeed();
}

BOOL TDevice::GetADCNoiseBlankerThreshold(uint16_t* threshold) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!threshold) return Fail(ERROR_INVALID_PARAMETER);
  *threshold = adcNoiseBlankerThreshold_;
  return Succeed();
}

// --- IF -------------------------------------------------------------------------------------

BOOL TDevice::StartIF(uint16_t period) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  // A period of 0 is treated as 1, so 0 and 1 do not count as different periods in the restart
  // test.
  const uint16_t p = period ? period : 1;
  // Another period restarts the IF thread, which cannot be done on it.
  const bool restart = driver_->IFRunning && driver_->IFPeriod != p;
  // A call from the IF callback with the running period is let through, as it needs no restart.
  if (restart && RefusedOnOwnThread(CALLOUT_IF)) return FALSE;
  const TStopping stopping(*this, restart);
  return driver_->StartIF(p);
}

BOOL TDevice::StopIF() {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (driver_->IFRunning) {
    if (RefusedOnOwnThread(CALLOUT_IF)) return FALSE;
    const TStopping stopping(*this);
    driver_->StopIFStream();
  }
  return Succeed();
}

void TDevice::DeliverIFBlock(const int16_t* block, uint32_t count, uint16_t maxADCAmplitude,
                             uint32_t ADCSamplingRate) {
  // Marks this thread for as long as the callback runs, so device methods called from it know
  // where they are. No processing lock is held here, so their TControl watches the stopping event
  // but not the contended one.
  const TCallout callout(this, CALLOUT_IF, 0, false);
  TSharedLock hold(callbackLock_);
  if (callback_) callback_->Halvex_IFCallback(this, block, count, maxADCAmplitude, ADCSamplingRate);
}

// --- DDC types and DDC1 ----------------------------------------------------------------------

BOOL TDevice::GetDDCInfo(uint32_t ddcType, HalvexDDCInfo* info) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (ddcType >= ddcTypeCount_ || !info) return Fail(ERROR_INVALID_PARAMETER);
  *info = HalvexDDCTypeTable[ddcType];
  return Succeed();
}

BOOL TDevice::GetDDC1Count(uint32_t* count) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!count) return Fail(ERROR_INVALID_PARAMETER);
  *count = ddcTypeCount_;
  return Succeed();
}

// Chooses the software feed of a channel and brings its mixer up to date. Equal DDC1 and DDC2
// types need no rate change and feed directly. The hardware feed is not chosen here but in
// PrepareDDC1.
void TDevice::SetFeedMode(TDDC2Channel& c) {
  c.FeedMode = ddc1Type_ != ddc2Type_ ? FEED_RESAMPLE : FEED_DIRECT;
  EnterCriticalSection(&c.FeedMixerLock);
  uint32_t rate = ddc1Info_.SampleRate > 2 ? ddc1Info_.SampleRate : 2;
  if (c.FeedMixer.SampleRate != rate) {
    c.FeedMixer.SampleRate = rate;
    c.FeedMixer.Retune(true);
  }
  // The mixer shifts by the negated offset, which brings the channel's frequency to 0 Hz: an
  // offset of 5000 needs a shift of -5000. The rate is handled first, because a retune depends on
  // it.
  if (c.FeedMixer.Frequency != -c.DDC2Frequency) {
    c.FeedMixer.Frequency = -c.DDC2Frequency;
    c.FeedMixer.Retune(false);
  }
  LeaveCriticalSection(&c.FeedMixerLock);
}

BOOL TDevice::SetDDC1(uint32_t ddcType) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (ddcType >= ddcTypeCount_) return Fail(ERROR_INVALID_PARAMETER);
  // A running stream has buffers, phasors and rates laid out for the current type, so it must be
  // stopped first.
  if (ddc1Running_) return Fail(ERROR_BUSY);
  if (ddcType == ddc1Type_) return Succeed();
  ddc1Type_ = ddcType;
  ddc1Info_ = HalvexDDCTypeTable[ddcType];
  exactDDC1Rate_ = GetExactSampleRate(ddc1Info_.SampleRate);
  // DDC2 follows the DDC1 type up to row 5 and stays there above it: type 3 gives 3, type 12 gives
  // 5. From type 6 on the two differ, and the software feed resamples.
  uint32_t t2 = ddcType < 5 ? ddcType : 5;
  if (t2 != ddc2Type_) {
    // Every channel pipeline is re-rated for the new row.
    ddc2Type_ = t2;
    ddc2Info_ = HalvexDDCTypeTable[t2];
    OnDDC2TypeChanged();
  }
  // Types from 19 on run on driver stream 1, which leaves stream 0 free to serve as channel 0's
  // hardware DDC2.
  ddc1Stream_ = ddcType >= 19 ? 1 : 0;
  // Must follow the updates of both types, which it compares. Channel 0 is left to PrepareDDC1,
  // where its feed may be the hardware one.
  SetFeedMode(*channels_[1]);
  SetFeedMode(*channels_[2]);
  resampleRow_ = &HalvexDDC2ResampleTable[ddcType];
  // Equal interpolation and decimation mean a ratio of 1, so the stage is skipped. The second
  // stage counts only when the first is active.
  stage1Active_ = resampleRow_->Stage1.Interpolation != resampleRow_->Stage1.Decimation;
  stage2Active_ = stage1Active_ && resampleRow_->Stage2.Interpolation != resampleRow_->Stage2.Decimation;
  return Succeed();
}

BOOL TDevice::GetDDC1(uint32_t* ddcType, HalvexDDCInfo* info) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (ddcType) *ddcType = ddc1Type_;
  if (info) *info = ddc1Info_;
  return Succeed();
}

void TDevice::FreeDDC1Buffers() {
  // Every channel has stopped: no thread reads a feed block any more, and
  // input blocks still queued no longer point at them.
  EnterCriticalSection(&feedLock_);
  // The queued descriptors point into the feed blocks freed just below, so they are cleared first,
  // under the same lock. The null test covers channel slots that are empty.
  for (TDDC2Channel* c : channels_)
    if (c)
      for (TBlockDescriptor& d : c->InputBlocks) d.Source = nullptr, d.Data = nullptr;
  for (auto& b : feedBlocks_) PageFree(b->Data);
  feedBlocks_.clear();
  LeaveCriticalSection(&feedLock_);
  PageFree(ddc1Float_);
  PageFree(phasors_);
}

// The first half of a start: tunes the driver, allocates the buffers and prepares the stream.
// ArmDDC1 is the second half, and StartDDC1 runs both.
BOOL TDevice::PrepareDDC1(uint32_t samplesPerBuffer) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  const uint64_t rounded = RoundDDC1BlockLength(samplesPerBuffer);
  // A length the buffers can never hold is a bad argument, as in playback,
  // and is refused before anything running is touched.
  if (rounded > kMaxDDC1BlockLength) return Fail(ERROR_INVALID_PARAMETER);
  const uint32_t length = uint32_t(rounded);
  if (ddc1Running_) {
    // Same length and live input: the running stream is kept. During playback the stream is
    // stopped and set up anew even for an equal length.
    if (length == ddc1BlockLength_ && !playbackActive_) return Succeed();
    if (!StopDDC1()) return FALSE;  // refused on one of the threads it stops
  }
  TDDC2Channel& c0 = *channels_[0];
  if (ddc1Type_ < 19) {
    SetFeedMode(c0);
  } else {
    c0.FeedMode = FEED_HARDWARE;
    driver_->SetDDC1Phase(0, 0.0);
    // The offset may be negative; its cast wraps, and the unsigned sum wraps back: 15000000 plus
    // -5000 gives 14995000.
    driver_->SetDDC1Frequency(0, ddc1Frequency_ + static_cast<uint32_t>(c0.DDC2Frequency));
  }
  driver_->SetDDC1Phase(ddc1Stream_, ddc1Phase_);
  driver_->SetDDC1Frequency(ddc1Stream_, ddc1Frequency_);
  if (!AllocateDDC1Buffers(length)) return FALSE;
  ddc1Running_ = 1;
  if (!driver_->StartDDC1(ddc1Stream_, ddc1Type_, length)) {
    // Saved before the buffers are freed, as that may change the last error.
    DWORD err = GetLastError();
    ddc1Running_ = 0;
    FreeDDC1Buffers();
    return Fail(err);
  }
  return Succeed();
}

// Rounds up to a multiple of 1024 samples above 4 MHz of bandwidth, otherwise of 64; 0 gives one
// step. With step 64, 100 becomes 128. The sum is 64-bit so that 4294967295 rounds to 4294967296
// instead of wrapping to 0, and the caller's limit check can reject it.
uint64_t TDevice::RoundDDC1BlockLength(uint32_t samplesPerBuffer) const {
  const uint64_t step = ddc1Info_.Bandwidth > 4000000 ? 1024 : 64;
  return samplesPerBuffer == 0 ? step : (uint64_t(samplesPerBuffer) + step - 1) / step * step;
}

bool TDevice::AllocateDDC1Buffers(uint32_t length) {
  ddc1Float_ = static_cast<float*>(PageAllocArray(length, 8));
  if (!ddc1Float_) return Fail(ERROR_OUTOFMEMORY);
  ddc1BlockLength_ = length;
  // One phasor per hertz of the DDC2 rate, so a shift of f Hz is a walk through the table in steps
  // of f, modulo the rate. The sine is negated: a quarter of the way in, the pair is (0, -1).
  const uint32_t n = ddc2Info_.SampleRate;
  phasors_ = static_cast<float*>(PageAllocArray(n, 8));
  if (!phasors_) {
    PageFree(ddc1Float_);
    return Fail(ERROR_OUTOFMEMORY);
  }
  for (uint32_t i = 0; i < n; ++i) {
    double w = 2.0 * M_PI * i / n;
    phasors_[2 * i] = static_cast<float>(cos(w));
    phasors_[2 * i + 1] = static_cast<float>(-sin(w));
  }
  return true;
}

BOOL TDevice::ArmDDC1() {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  // Nothing prepared counts as success, so the call is harmless on a stopped DDC1.
  if (!ddc1Running_) return Succeed();
  TDriverStream* s = &driver_->Streams[ddc1Stream_];
  DWORD code = driver_->ArmDDC1Stream(s);
  if (code) {
    // The stream must have stopped before its buffers are freed. The failure code was saved first
    // and is what the caller gets.
    if (s->Running.load(std::memory_order_relaxed)) driver_->StopDDC1Stream(s);
    ddc1Running_ = 0;
    FreeDDC1Buffers();
    return Fail(code);
  }
  return Succeed();
}

BOOL TDevice::StartDDC1(uint32_t samplesPerBuffer) {
  if (!PrepareDDC1(samplesPerBuffer)) return FALSE;
  return ArmDDC1();
}

BOOL TDevice::StopDDC1() {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (ddc1Running_) {
    // Called from a DDC1 or channel callback this would wait for its own thread. The IF callback
    // runs on another thread and may stop DDC1.
    if (RefusedOnOwnThread(CALLOUT_DDC1 | CALLOUT_CHANNEL)) return FALSE;
    const TStopping stopping(*this);
    // The order matters: the channels stop reading first, then the source that fills the feed
    // blocks stops, and only then are the buffers freed.
    for (uint32_t c = 0; c < HALVEX_CHANNEL_COUNT; ++c) StopDDC2(c);
    TDriverStream* s = &driver_->Streams[ddc1Stream_];
    if (s->Running.load(std::memory_order_relaxed)) driver_->StopDDC1Stream(s);
    if (playbackActive_) StopDDC1Playback();
    ddc1Running_ = 0;
    FreeDDC1Buffers();
  }
  return Succeed();
}

BOOL TDevice::SetDDC1Frequency(uint32_t hz) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (hz != ddc1Frequency_) {
    // When stopped or in playback the frequency is just remembered; PrepareDDC1 sends it at the
    // next start. If the driver refuses, the old value stays in force.
    if (ddc1Running_ && !playbackActive_) {
      if (!driver_->SetDDC1Frequency(ddc1Stream_, hz)) return FALSE;
      // A hardware-fed channel 0 has its own tuner, which must move along to keep its offset from
      // DDC1.
      if (channels_[0]->FeedMode == FEED_HARDWARE)
        driver_->SetDDC1Frequency(0, hz + static_cast<uint32_t>(channels_[0]->DDC2Frequency));
    }
    ddc1Frequency_ = hz;
    // Every carrier has moved: the synchronous detectors search afresh.
    for (TDDC2Channel* c : channels_) c->Chain.OnDDC2FrequencyChanged();
    UpdateLevelCorrection();
  }
  return Succeed();
}

BOOL TDevice::GetDDC1Frequency(uint32_t* hz) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!hz) return Fail(ERROR_INVALID_PARAMETER);
  *hz = ddc1Frequency_;
  return Succeed();
}

BOOL TDevice::SetDDC1PhaseShift(double degrees) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!isfinite(degrees)) return Fail(ERROR_INVALID_PARAMETER);
  // fmod keeps the sign of its argument, so a negative result is lifted by a turn: -90 is stored
  // as 270, and GetDDC1PhaseShift returns it as -90. Infinities were rejected above because fmod
  // would turn them into NaN.
  double p = fmod(degrees, 360.0);
  if (p < 0) p += 360.0;
  if (p != ddc1Phase_) {
    if (ddc1Running_ && !playbackActive_ && !driver_->SetDDC1Phase(ddc1Stream_, p)) return FALSE;
    ddc1Phase_ = p;
  }
  return Succeed();
}

BOOL TDevice::GetDDC1PhaseShift(double* degrees) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!degrees) return Fail(ERROR_INVALID_PARAMETER);
  *degrees = ddc1Phase_ > 180.0 ? ddc1Phase_ - 360.0 : ddc1Phase_;
  return Succeed();
}

BOOL TDevice::GetSpectrumCompensation(uint32_t frequency, uint32_t span, float* buffer, uint32_t count) {
  const TControl control(*this);
  if (!Prologue(control)) return FALSE;
  if (!span || !count || !buffer) return Fail(ERROR_INVALID_PARAMETER);
  return driver_->GetSpectrumCompensation(frequency, span, buffer, count);
}

// Splits one absolute frequency over three tuners: DDC1 takes as much as its limits allow, DDC2
// the remaining offset, the demodulator what is left. The control lock is held throughout, so no
// other thread can retune in between.
BOOL TDevice::SetFrequency(uint32_t channel, uint32_t f) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  const TDDC2Channel& c = *channels_[channel];
  // The pass band's sides come from the chain's live mode and bandwidth.
  const uint32_t mode = c.Chain.Demodulator.Mode;
  const uint32_t bw = c.Chain.DemodulatorBandwidth;
  uint32_t below, above;
  if (mode == DEMODULATOR_MODE_LSB) {
    below = bw;
    above = 0;
  } else if (mode == DEMODULATOR_MODE_USB) {
    below = 0;
    above = bw;
  } else {
    above = bw / 2;
    below = bw - above;
  }
  // Keeps the pass band's lower side at or above 0 Hz, and the next line its upper side at or
  // below the maximum. USB has nothing below the carrier.
  if (mode != DEMODULATOR_MODE_USB && f < below) f = below;
  if (f > HALVEX_MAX_FREQUENCY - above) f = HALVEX_MAX_FREQUENCY - above;
  auto clamp = [](int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
  const int64_t half1 = ddc1Info_.Bandwidth / 2;
  // Suppose both bandwidths are 20000 and an AM signal 10000 wide is wanted at 5000. DDC1 cannot
  // go below 10000, the offset of -5000 finds no room in DDC2 (span 0), and the demodulator takes
  // it: 10000 + 0 - 5000 = 5000.
  SetDDC1Frequency(static_cast<uint32_t>(clamp(f, half1, HALVEX_MAX_FREQUENCY - half1)));
  // Uses the DDC1 frequency actually in force, so if the driver refused the change, the following
  // tuners make up as much of the difference as they can.
  const int64_t d = static_cast<int64_t>(f) - ddc1Frequency_;
  // Half the difference of the bandwidths is how far DDC2's band can move and still lie inside
  // DDC1's.
  const int64_t span2 = (static_cast<int64_t>(ddc1Info_.Bandwidth) - ddc2Info_.Bandwidth) / 2;
  SetDDC2Frequency(channel, static_cast<int32_t>(clamp(d, -span2, span2)));
  const int64_t r = d - c.DDC2Frequency;
  // The limits keep the demodulator's pass band inside the DDC2 band; they are asymmetric for LSB
  // and USB.
  const int64_t half2 = ddc2Info_.Bandwidth / 2;
  SetDemodulatorFrequency(channel, static_cast<int32_t>(clamp(r, static_cast<int64_t>(below) - half2,
                                                              half2 - static_cast<int64_t>(above))));
  return Succeed();
}

BOOL TDevice::GetFrequency(uint32_t channel, uint32_t* hz) {
  const TControl control(*this);
  if (!Prologue(control, channel)) return FALSE;
  if (!hz) return Fail(ERROR_INVALID_PARAMETER);
  // The inverse of SetFrequency: the sum of the three tuners. Negative offsets wrap as unsigned
  // values, and the sum wraps back to the right result.
  const TDDC2Channel& c = *channels_[channel];
  *hz = static_cast<uint32_t>(c.Chain.DemodulatorFrequency) + ddc1Frequency_ + static_cast<uint32_t>(c.DDC2Frequency);
  return Succeed();
}

// --- operations whose pipelines come later ----------------------------------------------------
BOOL TDevice::Reserved96() { return NotBuilt(); }
BOOL TDevice::Reserved97() { return NotBuilt(); }

}  // namespace halvex
