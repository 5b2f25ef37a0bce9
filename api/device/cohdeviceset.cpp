// TCohDeviceSet: opening and powering the members together, their places in
// the chain, the synchronised DDC1 start and the rendezvous that joins the
// members' blocks into one set callback per cycle.
#include "cohdeviceset.h"

#include <new>

#include "enumerator.h"

namespace halvex {

namespace {
// Runs several receivers as one: Open creates the members, CohSetPower powers them and picks the
// reference, and CohStartDDC1 prepares, synchronises and arms them before the trigger. From then
// on each member's stream thread brings its DDC1 block to SynchronizeDDC1Block, where the last to
// arrive makes one callback for the whole set. Operations serialise on a recursive control mutex,
// while callbacks run under a separate shared lock. A thread-local list of active callouts tells
// an operation that it was called from a callback, where waiting for member threads would
// deadlock.
const char kOpenMutexName[] = "__HalvexAPI_MUTEX__";
constexpr DWORD kErrorSyncMismatch = 1306;    // members disagree about synchronisation
constexpr DWORD kErrorTooManyUnsynced = 1238;  // more than 8 members without synchronisation

// Innermost callout of this thread; the others hang on it through Outer.
thread_local TSetCallout* tSetCallout = nullptr;

// Turns the exception into null, which Open reports as ERROR_OUTOFMEMORY after releasing the
// members made so far.
TCohDevice* MakeMember(TCohDeviceSet* set, uint32_t index) {
  try {
    return new TCohDevice(set, index);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
TCohMemberFactory gMemberFactory = &MakeMember;

// Clearing the handle makes a second call harmless, and a null one is skipped, so clean-up also
// works when just some of the handles were created.
void CloseIfSet(HANDLE& h) {
  if (h) CloseHandle(h);
  h = nullptr;
}

// The named mutex of enumeration and opening, held for the object's life.
class TOpenMutex {
 public:
  TOpenMutex() : mutex_(CreateMutexA(nullptr, FALSE, kOpenMutexName)) {
    if (mutex_) WaitForSingleObject(mutex_, INFINITE);
  }
  ~TOpenMutex() {
    if (!mutex_) return;
    // This runs after Open has set its result, so the error code is kept across the unlock.
    const DWORD code = GetLastError();
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    SetLastError(code);
  }
  TOpenMutex(const TOpenMutex&) = delete;
  TOpenMutex& operator=(const TOpenMutex&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace

void SetCohMemberFactory(TCohMemberFactory factory) { gMemberFactory = factory ? factory : &MakeMember; }

// --- members' callbacks --------------------------------------------------------------------

void TCohDevice::Halvex_IFCallback(IHalvexDevice*, const int16_t* buffer, uint32_t count, uint16_t maxADCAmplitude,
                                   uint32_t ADCSamplingRate) {
  Set->CallOut([&](ICohHalvexDeviceSetCallback* cb) {
    cb->Halvex_CohIFCallback(Set, Index, buffer, count, maxADCAmplitude, ADCSamplingRate);
  });
}

// Unlike the other callbacks this one does not go straight to the host: the thread is held until
// the cycle's set callback is done.
void TCohDevice::Halvex_DDC1StreamCallback(IHalvexDevice*, const void* buffer, uint32_t count, uint32_t bits) {
  Set->SynchronizeDDC1Block(Index, buffer, count, bits);
}

// The channel number is dropped, since the set works with channel 0 of each member (see
// ToChannel).
void TCohDevice::Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t, const float* buffer, uint32_t count) {
  Set->CallOut([&](ICohHalvexDeviceSetCallback* cb) { cb->Halvex_CohDDC2StreamCallback(Set, Index, buffer, count); });
}

void TCohDevice::Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t, const float* buffer, uint32_t count,
                                                       float peak, float rms) {
  Set->CallOut([&](ICohHalvexDeviceSetCallback* cb) {
    cb->Halvex_CohDDC2PreprocessedStreamCallback(Set, Index, buffer, count, peak, rms);
  });
}

void TCohDevice::Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t, uint32_t type, const float* buffer,
                                            uint32_t count) {
  Set->CallOut([&](ICohHalvexDeviceSetCallback* cb) {
    cb->Halvex_CohAudioStreamCallback(Set, Index, type, buffer, count);
  });
}

// --- callouts and the control lock ---------------------------------------------------------

TSetCallout::TSetCallout(const TCohDeviceSet* set) : Set(set), Outer(tSetCallout) { tSetCallout = this; }
TSetCallout::~TSetCallout() { tSetCallout = Outer; }
// Walks the whole list, because a callback of one set may be running inside a callback of another
// on the same thread.
bool TSetCallout::Active(const TCohDeviceSet* set) {
  for (const TSetCallout* c = tSetCallout; c; c = c->Outer)
    if (c->Set == set) return true;
  return false;
}

TCohDeviceSet::TControl::TControl(TCohDeviceSet& set, bool joins) : set_(set) {
  DWORD r;
  if (!set.InCallback()) {
    r = WaitForSingleObject(set.controlLock_, INFINITE);
  } else {
    // When both are signalled the lower index wins, so a free lock is taken even while stopping_
    // is set. Otherwise stopping_ ends the wait, and the callback can return to the thread that is
    // waiting to join it.
    const HANDLE waits[2] = {set.controlLock_, set.stopping_};
    r = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  }
  held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
  // Only the outermost hold marks the stop, so an inner one leaves it set.
  joins_ = held_ && joins && WaitForSingleObject(set.stopping_, 0) == WAIT_TIMEOUT;
  if (joins_) SetEvent(set.stopping_);
}

TCohDeviceSet::TControl::~TControl() {
  if (!held_) return;
  const DWORD code = GetLastError();  // the operation's result outlives the unlock
  // The event is reset while the mutex is still held. After the release, the next stopping
  // operation could find the event set, not mark itself as its owner, and then have it cleared
  // under it.
  if (joins_) ResetEvent(set_.stopping_);
  ReleaseMutex(set_.controlLock_);
  SetLastError(code);
}

bool TCohDeviceSet::InCallback() const { return TSetCallout::Active(this); }

bool TCohDeviceSet::RefusedInCallback() const {
  if (!InCallback()) return false;
  SetLastError(ERROR_BUSY);
  return true;
}

bool TCohDeviceSet::Prologue(const TControl& control) const {
  if (!control.Held()) {
    SetLastError(ERROR_BUSY);
    return false;
  }
  if (members_.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

// --- life ------------------------------------------------------------------------------------

TCohDeviceSet::TCohDeviceSet() {
  controlLock_ = CreateMutexA(nullptr, FALSE, nullptr);
  // Manual reset, so that every callback thread waiting in TControl sees the stop, not just one.
  stopping_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!controlLock_ || !stopping_) {
    // A constructor that throws gets no destructor call, so the handle that was created is closed
    // here.
    CloseIfSet(controlLock_);
    CloseIfSet(stopping_);
    throw std::bad_alloc();
  }
  callbackLock_.Create();
}

TCohDeviceSet::~TCohDeviceSet() {
  // Close takes the control lock and lets member callbacks finish, so both locks must outlive it.
  Close();
  callbackLock_.Destroy();
  CloseIfSet(controlLock_);
  CloseIfSet(stopping_);
}

uint32_t TCohDeviceSet::Release() {
  // The count is copied first because the object may be gone by the time it is returned.
  const uint32_t n = --refCount_;
  if (n == 0) delete this;
  return n;
}

void TCohDeviceSet::DestroyMembers() {
  for (TCohDevice*& m : members_) m->Release();
  members_.clear();
}

BOOL TCohDeviceSet::Open(const HalvexDeviceInfo* devices, uint32_t count) {
  if (RefusedInCallback()) return FALSE;
  const TControl control(*this, true);
  if (!control.Held()) return Fail(ERROR_BUSY);
  // Close takes the control lock again on this thread, which the mutex allows. Its own TControl
  // finds stopping_ set and so leaves it set for the rest of Open.
  Close();
  if (count > kMaxMembers) count = kMaxMembers;
  std::vector<HalvexDeviceInfo> found;
  const bool first = devices == HALVEX_FIRST_AVAILABLE_DEVICE;
  if (!first && count == 0) return Fail(ERROR_INVALID_PARAMETER);
  // Members on receivers open under the system-wide mutex, as single devices do.
  TOpenMutex mutex;
  if (first) {
    TCohEnumerator* e = new (std::nothrow) TCohEnumerator();
    if (!e) return Fail(ERROR_OUTOFMEMORY);
    uint32_t n = 0;
    // The first call asks for the number of members, the second fills the array; a failure of the
    // second counts as nothing found.
    if (e->GetCount() > 0) e->GetDeviceSetInfo(0, nullptr, &n);
    if (n) {
      try {
        found.resize(n);
      } catch (const std::bad_alloc&) {
        e->Release();
        return Fail(ERROR_OUTOFMEMORY);
      }
      if (!e->GetDeviceSetInfo(0, found.data(), &n)) n = 0;
      found.resize(n);
    }
    e->Release();
    if (found.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    devices = found.data();
    count = static_cast<uint32_t>(found.size());
  }
  try {
    // Room for all members is made now, so push_back below cannot throw and lose a member that was
    // just created.
    members_.reserve(count);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_OUTOFMEMORY);
  }
  for (uint32_t i = 0; i < count; ++i) {
    TCohDevice* m = gMemberFactory(this, i);
    if (!m) {
      DestroyMembers();
      return Fail(ERROR_OUTOFMEMORY);
    }
    // Added before it is opened, so DestroyMembers also releases a member whose Open fails.
    members_.push_back(m);
    if (!m->Open(devices ? &devices[i] : nullptr)) {
      // Read before DestroyMembers, whose calls may overwrite it.
      const DWORD err = GetLastError();
      DestroyMembers();
      return Fail(err);
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    TCohDevice* m = members_[i];
    // Written again because a factory set through SetCohMemberFactory may have filled in other
    // values.
    m->Set = this;
    m->Index = i;
    // Members are driven by the chain's synchronisation (control mode 2);
    // a receiver that cannot be is left in its mode without complaint.
    if (TDriver* d = m->Driver(); d && d->ControlMode != 2 && d->SetControlMode(2) == 0) {
      d->ControlMode = 2;
      d->ApplyFrequencies();
    }
    m->SetCallback(m);
    m->cohReference_ = 0;
  }
  AssignChainPositions();
  // A provisional choice: CohSetPower picks the reference anew once it knows which members are
  // synchronised.
  referenceIndex_ = count / 2;
  members_[referenceIndex_]->cohReference_ = 1;
  return Succeed();
}

void TCohDeviceSet::Close() {
  if (RefusedInCallback()) return;
  const TControl control(*this, true);
  if (!control.Held()) {
    SetLastError(ERROR_BUSY);
    return;
  }
  if (!members_.empty()) {
    // Stops DDC1 and powers the members off while they still exist; their stream threads use the
    // set until then.
    CohSetPower(0);
    DestroyMembers();
  }
  // The chain parameters and the callback are not reset, so they carry over to the next Open.
  mode_ = 0;
  power_ = 0;
  referenceIndex_ = 0;
  SetLastError(ERROR_SUCCESS);
}

BOOL TCohDeviceSet::IsOpen() {
  SetLastError(ERROR_SUCCESS);
  return !members_.empty();
}

BOOL TCohDeviceSet::CohGetDeviceCount(uint32_t* count) {
  if (!count) return Fail(ERROR_INVALID_PARAMETER);
  // Does without Prologue, so a closed set answers 0 instead of failing.
  const TControl control(*this, false);
  if (!control.Held()) return Fail(ERROR_BUSY);
  *count = static_cast<uint32_t>(members_.size());
  return Succeed();
}

BOOL TCohDeviceSet::CohIsConnected() {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  for (TCohDevice* m : members_)
    if (!m->IsDeviceConnected()) return FALSE;
  return Succeed();
}

void TCohDeviceSet::SetCallback(ICohHalvexDeviceSetCallback* callback) {
  // A set callback holds the lock shared: taking it exclusively there would
  // wait for itself.
  if (RefusedInCallback()) return;
  // Waits until running callbacks have ended. Once this returns, the former callback object is no
  // longer called by the set.
  TExclusiveLock hold(callbackLock_);
  callback_ = callback;
  SetLastError(ERROR_SUCCESS);
}

BOOL TCohDeviceSet::CohGetDeviceInfo(uint32_t member, HalvexDeviceInfo* info) {
  return ToMember(false, member, &TDevice::GetDeviceInfo, info, static_cast<uint32_t>(sizeof(HalvexDeviceInfo)));
}

BOOL TCohDeviceSet::CohGetDeviceInfos(HalvexDeviceInfo* buffer, uint32_t* count) {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  if (!count) return Fail(ERROR_INVALID_PARAMETER);
  const uint32_t n = static_cast<uint32_t>(members_.size());
  // A count of 0 thus serves as a size query, even with a null buffer: for four members it fails
  // with *count set to 4.
  if (*count < n) {
    *count = n;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
  for (uint32_t i = 0; i < n; ++i)
    if (!members_[i]->GetDeviceInfo(&buffer[i], sizeof(HalvexDeviceInfo))) return FALSE;
  *count = n;
  return Succeed();
}

// --- chain, power and configuration ------------------------------------------------------------

void TCohDeviceSet::AssignChainPositions() {
  const uint32_t n = static_cast<uint32_t>(members_.size());
  if (mode_ == 0) {
    // Four members get the positions 3, 2, 1, 0, so the last one in the list has position 0.
    for (uint32_t i = 0; i < n; ++i) members_[i]->cohChainPosition_ = static_cast<uint8_t>(n - 1 - i);
    return;
  }
  if (n == 0) return;
  const uint8_t step = static_cast<uint8_t>(chainStep_);
  const uint8_t length = static_cast<uint8_t>(chainLength_), index = static_cast<uint8_t>(chainIndex_);
  // In mode 1 the sole member's place comes from the chain parameters: step 2, length 4, index 1
  // gives 2 * (4 - 1 - 1) = 4. A step of 0xFFFFFFFE is held as -2 and gives position 2 directly.
  // Results are cut to 8 bits.
  members_[0]->cohChainPosition_ =
      chainStep_ > 0 ? static_cast<uint8_t>(step * static_cast<uint8_t>(length - index - 1))
                     : static_cast<uint8_t>(-chainStep_);
}

void TCohDeviceSet::MoveReference(uint32_t index) {
  if (index == referenceIndex_) return;
  members_[referenceIndex_]->cohReference_ = 0;
  referenceIndex_ = index;
  members_[index]->cohReference_ = 1;
}

void TCohDeviceSet::PowerOffMembers() {
  for (TCohDevice* m : members_) m->SetPower(0);
}

namespace {
struct TPowerJob {
  TCohDevice* Member;
  DWORD Result;
  TWorkerThread Thread;
};
void PowerOnEntry(void* arg) {
  auto* job = static_cast<TPowerJob*>(arg);
  // The last error belongs to the thread, so it has to be read here and carried back in Result.
  job->Result = job->Member->SetPower(1) ? 0 : GetLastError();
  if (job->Result == 0 && !job->Member->SetPower(1)) job->Result = ERROR_GEN_FAILURE;
}
}  // namespace

// Every member's SetPower(1) on a thread of its own, all at once: 0, or the
// first failing member's error (in member order) with every member off.
DWORD TCohDeviceSet::PowerOnMembers() {
  const size_t n = members_.size();
  std::vector<TPowerJob> jobs;
  try {
    // Sized once and not changed afterwards, because the running threads hold pointers to its
    // elements.
    jobs = std::vector<TPowerJob>(n);
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
  std::vector<HANDLE> threads;
  threads.reserve(n);
  DWORD startError = 0;
  for (size_t i = 0; i < n; ++i) {
    jobs[i].Member = members_[i];
    jobs[i].Result = 0;
    startError = jobs[i].Thread.Start(&PowerOnEntry, &jobs[i], THREAD_PRIORITY_NORMAL);
    if (startError) break;
    threads.push_back(jobs[i].Thread.Handle());
  }
  // A failed start ends the loop early, yet the threads already running must finish before jobs
  // goes out of scope. The wait is skipped without handles, as it would fail on a count of 0.
  if (!threads.empty()) WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (TPowerJob& j : jobs) j.Thread.Stop();
  DWORD result = startError;
  for (size_t i = 0; !result && i < n; ++i) result = jobs[i].Result;
  if (result) PowerOffMembers();
  return result;
}

BOOL TCohDeviceSet::CohSetPower(uint32_t power) {
  if (RefusedInCallback()) return FALSE;
  const TControl control(*this, true);
  if (!Prologue(control)) return FALSE;
  const uint32_t want = power != 0;
  if (want == power_) return Succeed();
  if (!want) {
    StopDDC1Locked();
    PowerOffMembers();
    power_ = 0;
    return Succeed();
  }
  if (const DWORD err = PowerOnMembers()) return Fail(err);
  const uint32_t n = static_cast<uint32_t>(members_.size());
  uint32_t synced = 0;
  // Synchronisation can be judged only after power-on. In mode 0 the members must agree: all
  // synchronised makes member 0 the reference, none makes it n / 2, and 3 out of 4 is refused with
  // everything switched off.
  for (TCohDevice* m : members_)
    if (m->Driver()->GetSyncStatus()) ++synced;
  if (mode_ == 1) {
    if (!synced) {
      members_[0]->SetPower(0);
      return Fail(kErrorSyncMismatch);
    }
    referenceIndex_ = 0;
    // The member is the reference only at the head of the chain; at other places the reference
    // lies outside this set.
    members_[0]->cohReference_ = chainIndex_ == 0 ? 1 : 0;
  } else if (synced == n) {
    MoveReference(0);
  } else if (synced) {
    PowerOffMembers();
    return Fail(kErrorSyncMismatch);
  } else {
    if (n > 8) {
      PowerOffMembers();
      return Fail(kErrorTooManyUnsynced);
    }
    MoveReference(n / 2);
  }
  // Set last, so a refused power-on leaves the set marked as off.
  power_ = 1;
  return Succeed();
}

BOOL TCohDeviceSet::CohGetPower(uint32_t* power) {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  if (!power) return Fail(ERROR_INVALID_PARAMETER);
  *power = power_;
  return Succeed();
}

BOOL TCohDeviceSet::CohSetConfiguration(uint32_t mode) {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  // Tested first, so asking for the present mode succeeds even while powered. A real change needs
  // power off, and mode 1 needs a set of one member.
  if (mode == mode_) return Succeed();
  if (mode > 1) return Fail(ERROR_INVALID_PARAMETER);
  if (mode == 1 && members_.size() > 1) return Fail(ERROR_NOT_SUPPORTED);
  if (power_) return Fail(ERROR_BUSY);
  mode_ = mode;
  AssignChainPositions();
  return Succeed();
}

BOOL TCohDeviceSet::CohGetConfiguration(uint32_t* mode) {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  if (!mode) return Fail(ERROR_INVALID_PARAMETER);
  *mode = mode_;
  return Succeed();
}

BOOL TCohDeviceSet::CohSetExtendedConfigurationParams(uint32_t index, uint32_t length, uint32_t step) {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  if (!length || !step || index >= length) return Fail(ERROR_INVALID_PARAMETER);
  if (power_) return Fail(ERROR_BUSY);
  chainIndex_ = index;
  chainLength_ = length;
  chainStep_ = static_cast<int32_t>(step);
  // In mode 0 the values are just stored; CohSetConfiguration works out the position when it
  // switches to mode 1.
  if (mode_ == 1) AssignChainPositions();
  return Succeed();
}

BOOL TCohDeviceSet::CohGetExtendedConfigurationParams(uint32_t* index, uint32_t* length, uint32_t* step) {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  if (index) *index = chainIndex_;
  if (length) *length = chainLength_;
  if (step) *step = static_cast<uint32_t>(chainStep_);
  return Succeed();
}

// --- synchronised streams ----------------------------------------------------------------------

void TCohDeviceSet::SetUpSync() {
  TCohDevice& ref = Reference();
  // The reference is configured before the others; the flags and positions chosen earlier reach
  // the drivers here and not before.
  ref.Driver()->SetSyncConfig(ref.cohReference_, ref.cohChainPosition_);
  for (TCohDevice* m : members_)
    if (m != &ref) m->Driver()->SetSyncConfig(m->cohReference_, m->cohChainPosition_);
}

void TCohDeviceSet::TriggerReference() {
  TCohDevice& ref = Reference();
  ref.Driver()->Trigger(ref.cohChainPosition_);
}

BOOL TCohDeviceSet::CohTrigger() {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  // In mode 1 the start is left to the host, and just the set at index 0 of the chain may give it.
  // In mode 0 CohStartDDC1 triggers by itself.
  if (mode_ != 1 || chainIndex_ != 0) return Fail(ERROR_NOT_SUPPORTED);
  if (!power_) return Fail(ERROR_NOT_READY);
  members_[0]->Driver()->Trigger(members_[0]->cohChainPosition_);
  return Succeed();
}

void TCohDeviceSet::StopDDC1Locked() {
  if (!ddc1Running_) return;
  // Every member held in the rendezvous leaves it without a callback, so
  // each stream thread can be joined.
  SetEvent(stop_);
  for (TCohDevice* m : members_) m->StopDDC1();
  ddc1Running_ = 0;
  // The rendezvous reads the table and the events without a lock, so they go only after the last
  // StopDDC1 has returned.
  delete[] blocks_;
  blocks_ = nullptr;
  CloseIfSet(gate_);
  CloseIfSet(release_);
  CloseIfSet(stop_);
}

BOOL TCohDeviceSet::CohStopDDC1() {
  if (RefusedInCallback()) return FALSE;
  const TControl control(*this, true);
  if (!Prologue(control)) return FALSE;
  StopDDC1Locked();
  return Succeed();
}

BOOL TCohDeviceSet::CohStartDDC1(uint32_t samplesPerBuffer) {
  if (RefusedInCallback()) return FALSE;
  const TControl control(*this, true);
  if (!Prologue(control)) return FALSE;
  if (ddc1Running_) {
    // A repeated start with the same block length leaves the streams running; another length
    // restarts them.
    if (members_[0]->DDC1BlockLength() == samplesPerBuffer) return Succeed();
    StopDDC1Locked();
  }
  const size_t n = members_.size();
  blocks_ = new (std::nothrow) std::atomic<const void*>[n];
  if (!blocks_) return Fail(ERROR_OUTOFMEMORY);
  for (size_t i = 0; i < n; ++i) blocks_[i] = nullptr;
  arrivals_ = 0;
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The gate starts open and the release closed, ready for the first cycle. Manual reset lets one
  // SetEvent pass all waiting members.
  gate_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Set before the events are checked, because StopDDC1Locked returns at once without it and would
  // leave the partial set-up behind.
  ddc1Running_ = 1;
  if (!stop_ || !gate_ || !release_) {
    const DWORD err = GetLastError();
    StopDDC1Locked();
    return Fail(err ? err : ERROR_OUTOFMEMORY);
  }
  for (TCohDevice* m : members_)
    if (!m->PrepareDDC1(samplesPerBuffer)) {
      const DWORD err = GetLastError();
      StopDDC1Locked();
      return Fail(err);
    }
  // The order matters: all members are prepared, then configured, then armed, and the trigger
  // comes last so that none is still unready when it fires.
  SetUpSync();
  for (TCohDevice* m : members_) m->ArmDDC1();
  if (mode_ == 0) TriggerReference();
  return Succeed();
}

// Applies a tuning value to every member between the synchronisation set-up
// and the trigger. Every member gets it even past one that refuses, so the
// others stay tuned together; the first refusal is then reported.
BOOL TCohDeviceSet::CohSetDDC1Frequency(uint32_t hz) {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  SetUpSync();
  DWORD first = 0;
  for (TCohDevice* m : members_)
    if (!m->SetDDC1Frequency(hz) && !first) first = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
  // Sent even after a refusal, so the synchronisation set up above is completed for the members
  // that accepted.
  if (mode_ == 0) TriggerReference();
  return FromCode(first);
}

BOOL TCohDeviceSet::CohSetInverted(uint32_t inverted) {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  SetUpSync();
  DWORD first = 0;
  for (TCohDevice* m : members_)
    if (!m->SetInverted(inverted) && !first) first = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
  if (mode_ == 0) TriggerReference();
  return FromCode(first);
}

BOOL TCohDeviceSet::CohGetTimestampCounters(double* scaled, uint64_t* raw) {
  const TControl control(*this, false);
  if (!Prologue(control)) return FALSE;
  TCohDevice& ref = Reference();
  // The counters belong to a running stream, so without one there is nothing to read.
  if (!ref.DDC1Running()) return Fail(ERROR_NOT_READY);
  return ref.Driver()->GetTimestampCounters(ref.ActiveDDC1Stream(), scaled, raw);
}

// --- the rendezvous --------------------------------------------------------------------------

void TCohDeviceSet::SynchronizeDDC1Block(uint32_t index, const void* buffer, uint32_t count, uint32_t bits) {
  // The events and the table live while the set's DDC1 runs, which outlasts
  // every member stream thread that can be here.
  if (!blocks_ || index >= members_.size()) return;
  const uint32_t n = static_cast<uint32_t>(members_.size());
  // Stored before the gate wait. This cannot disturb the former cycle, since a member comes back
  // only after that cycle's callback has ended.
  blocks_[index].exchange(buffer);
  const HANDLE gateWaits[2] = {stop_, gate_};
  // stop_ comes first in the array and so wins when both are signalled; the block is then dropped.
  if (WaitForMultipleObjects(2, gateWaits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
  // With three members, the first two see 1 and 2 and wait below, while the third sees 3 and makes
  // the callback on its own thread.
  if (arrivals_.fetch_add(1) + 1 == n) {
    // Closed until the last member has left, so a fast member cannot enter the next cycle while
    // others are still leaving this one.
    ResetEvent(gate_);
    {
      const TSetCallout callout(this);
      const TSharedLock hold(callbackLock_);
      if (callback_)
        callback_->Halvex_CohDDC1StreamCallback(this, n, reinterpret_cast<const void* const*>(blocks_), count, bits);
    }
    SetEvent(release_);
  } else {
    const HANDLE releaseWaits[2] = {stop_, release_};
    if (WaitForMultipleObjects(2, releaseWaits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
      // Stopping: withdraw from the cycle, unless its last member has
      // arrived, whose callback is then waited for.
      uint32_t a = arrivals_.load();
      // With a equal to n the callback may be reading this member's block, so the thread must
      // stay. Otherwise it takes back its arrival, and the count can no longer reach n. A failed
      // exchange reloads a and tests again.
      while (a != n)
        if (arrivals_.compare_exchange_weak(a, a - 1)) return;
      WaitForSingleObject(release_, INFINITE);
      return;
    }
  }
  if (arrivals_.fetch_sub(1) == 1) {
    // The release closes before the gate opens; the other way round, a member of the new cycle
    // could pass on the old release.
    ResetEvent(release_);
    SetEvent(gate_);
  }
}

}  // namespace halvex
