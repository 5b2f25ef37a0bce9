// The receiver component (see myreceiver.h): setters that report each
// change, the level and squelch model, the pending frequency and the
// command and query tables.
#include "myreceiver.h"

#include <cstdlib>
#include <cstring>

#include "kvpradio.h"
#include "myfloatedit.h"

namespace {
// Holds a receiver's values and passes changes on twice, as an event for the owner and as a
// numbered notification. DoCommand turns a command code into a setter call, and DoQuery answers
// from the stored fields. A plain setter returns on an equal value, otherwise stores it, raises
// the event and notifies. A frequency command only parks its value, which the next timer tick,
// query or other command on the creating thread applies. Level and squelch are coupled: a new
// level, threshold, flag or status leads to UpdateSquelchState.
constexpr UINT kPollTimer = 0;
// The seven 32-bit words of SquelchRecord.
constexpr int kSquelchBytes = 28;
}  // namespace

TmyReceiver::TmyReceiver() : TmyComponent("TmyReceiver", WS_POPUP, 0, -100, -100, 0, 0, nullptr) {
  RegisterTypeId(this, 0x57, "Receiver");
  handsOnClose = true;
  // Each word then reads -16843010, which no real threshold equals, so the first SetSquelchLevel
  // passes its test for a change.
  std::memset(SquelchRecord, 0xFE, sizeof SquelchRecord);
  DataBlock = static_cast<uint8_t*>(std::malloc(kMaxDataBlock));
  // ApplyPendingFrequency compares against this, so the object has to be created on the GUI
  // thread.
  CreatorThread = GetCurrentThreadId();
}

TmyReceiver::~TmyReceiver() {
  SetTimerEnabled(false);
  std::free(DataBlock);
  FreeRadioDescription(RadioDescription);
}

LRESULT TmyReceiver::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kPollTimer) {
    ApplyPendingFrequency();
    // The test sees the value before the decrement: a countdown of 1 drops to 0 on one tick and
    // polls on the next. An interval of 10 thus polls on every 11th tick.
    if (PollCountdown-- == 0) {
      // No poll while scanning or switched off, though the countdown starts over all the same. A
      // power still at kUnset counts as on.
      if (ScannerState == 0 && Power != 0) PollLevel();
      PollCountdown = PollInterval;
    }
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}

void TmyReceiver::SetTimerEnabled(bool on) {
  if (on == TimerOn) return;
  TimerOn = on;
  if (on) SetTimer(kPollTimer, 100);
  else KillTimer(kPollTimer);
}

void TmyReceiver::SetPollInterval(int32_t ticks) {
  if (ticks == PollInterval) return;
  PollInterval = ticks;
  // Makes the new interval count from the second tick on, instead of after the old countdown has
  // run out.
  PollCountdown = 1;
}

void TmyReceiver::RaiseReadyOnce() {
  if (!ReadyPending) return;
  // Cleared before the event, so a handler that calls this method again doesn't raise it twice.
  ReadyPending = false;
  OnReady.Invoke(this);
}

void TmyReceiver::ApplyPendingFrequency() {
  // The GUI thread's work only: a stream block from another thread leaves
  // the frequency pending.
  if (GetCurrentThreadId() != CreatorThread || PendingFrequency == 0) return;
  // The pending value is still set while the handlers run. A query made from one of them comes
  // back here, finds the frequency already equal and returns from SetFrequency at once.
  SetFrequency(PendingFrequency);
  PendingFrequency = 0;
}

// ---- Setters --------------------------------------------------------------

void TmyReceiver::SetFrequency(int64_t hz) {
  if (hz == Frequency) return;
  // Stored before anything is reported, so handlers read the new frequency; the level is then
  // polled at that frequency, and the plug-ins hear last.
  Frequency = hz;
  FrequencyChanged();
  PollLevel();
  Notify(KVP_NOTIFY_FREQUENCY, static_cast<int32_t>(PackFrequency32(static_cast<uint64_t>(hz))));
}

void TmyReceiver::SetPower(int32_t value) {
  if (value == Power) return;
  Power = value;
  PowerChanged();
  Notify(KVP_NOTIFY_POWER, value);
}

void TmyReceiver::SetMode(int32_t mode) {
  if (mode == Mode) return;
  Mode = mode;
  ModeChanged();
  Notify(KVP_NOTIFY_MODE, mode);
}

void TmyReceiver::SetAttenuator(int32_t value) {
  if (value == Attenuator) return;
  Attenuator = value;
  AttenuatorChanged();
  PollLevel();
  // DoQuery knows the attenuator under this number too, but answers only 0 or 1, while the
  // notification carries the whole value.
  Notify(0x0C01, value);
}

void TmyReceiver::SetAGC(int32_t value) {
  if (value == AGC) return;
  AGC = value;
  AGCChanged();
  PollLevel();
  // As a notification or query 0x0D01 is the AGC; as a command the same number sets the
  // attenuator, and the AGC is 0x0E00.
  Notify(0x0D01, value);
}

void TmyReceiver::SetGain(int32_t value) {
  if (value == Gain) return;
  Gain = value;
  GainChanged();
  PollLevel();
  Notify(0x0D02, value);
}

void TmyReceiver::SetValueD08(int32_t value) {
  if (value == ValueD08) return;
  ValueD08 = value;
  PollLevel();
  Notify(0x0D08, value);
}

void TmyReceiver::SetVolume(int32_t value) {
  // Limited before the comparison, so 40 at a volume of 31 is no change. DoCommand then reports it
  // as not taken, because GetVolume answers 31, not 40.
  if (value < 0) value = 0;
  if (value > 31) value = 31;
  if (value == Volume) return;
  Volume = value;
  VolumeChanged();
  Notify(KVP_NOTIFY_VOLUME, value);
}

void TmyReceiver::SetMute(int32_t value) {
  if (value == Mute) return;
  Mute = value;
  MuteChanged();
  Notify(KVP_NOTIFY_MUTE, value);
}

void TmyReceiver::SetScannerState(int32_t value) {
  if (value == ScannerState) return;
  ScannerState = value;
  ScannerStateChanged();
  Notify(KVP_NOTIFY_SCANNER_STATE, value);
}

void TmyReceiver::SetPreamp(int32_t value) {
  if (value == Preamp) return;
  Preamp = value;
  PreampChanged();
  Notify(KVP_NOTIFY_PREAMP, value);
}

void TmyReceiver::SetBandwidth(int32_t value) {
  if (value == Bandwidth) return;
  Bandwidth = value;
  // Here and in SetValueD03 the plug-ins hear before the owner's event, the reverse of setters
  // such as SetPreamp.
  Notify(KVP_NOTIFY_BANDWIDTH, value);
  BandwidthChanged();
}

void TmyReceiver::SetValueD03(int32_t value) {
  if (value == ValueD03) return;
  ValueD03 = value;
  Notify(0x0D03, value);
  ValueD03Changed();
}

void TmyReceiver::SetValueD04(int32_t value) {
  if (value == ValueD04) return;
  ValueD04 = value;
  ValueD04Changed();
  Notify(0x0D04, value);
}

void TmyReceiver::SetSquelchState(int32_t state) {
  if (state == SquelchState) return;
  SquelchState = state;
  SquelchStateChanged();
  Notify(KVP_NOTIFY_SQUELCH_STATE, state);
}

void TmyReceiver::SetSquelchLevel(int32_t dBm) {
  // Compared in stored form: -90 dBm is 40.
  const int32_t stored = DbmToStored(dBm);
  if (stored == SquelchRecord[0]) return;
  SquelchRecord[0] = stored;
  SquelchChanged();
  // Sends the unchanged level through once more to test it against the new threshold; the level
  // notifications are repeated with it.
  SetSignalLevelRaw(RawLevel);
  Notify(KVP_NOTIFY_SQUELCH, static_cast<int32_t>(SquelchFlags), kSquelchBytes, SquelchRecord);
}

void TmyReceiver::SetSquelchOff(int32_t off) {
  // Bit 0 of SquelchFlags means the squelch is on, so switching off clears it. Any nonzero value
  // counts as off.
  if ((off != 0 ? 1 : 0) == IsSquelchOff()) return;
  if (off) SquelchFlags &= ~1u;
  else SquelchFlags |= 1u;
  SquelchOffChanged();
  SquelchChanged();
  SetSignalLevelRaw(RawLevel);
  // Two notifications share one code: the first carries the bare switch, the second the flags with
  // the 28-byte record, and the size and pointer tell them apart.
  Notify(KVP_NOTIFY_SQUELCH, off);
  Notify(KVP_NOTIFY_SQUELCH, static_cast<int32_t>(SquelchFlags), kSquelchBytes, SquelchRecord);
}

int32_t TmyReceiver::SetSquelch(const void* record, uint32_t flags) {
  // The top bit is dropped before both the comparison and the storing.
  const uint32_t f = flags & 0x7FFFFFFFu;
  if (std::memcmp(record, SquelchRecord, kSquelchBytes) == 0 && f == SquelchFlags) return 0;
  std::memcpy(SquelchRecord, record, kSquelchBytes);
  // Worked out before the old flags are overwritten. Going from 1 to 3 changes bit 1 only, so
  // SquelchOffChanged isn't called.
  const bool offChanged = ((f ^ SquelchFlags) & 1u) != 0;
  SquelchFlags = f;
  if (offChanged) SquelchOffChanged();
  SquelchChanged();
  Notify(KVP_NOTIFY_SQUELCH, static_cast<int32_t>(f), kSquelchBytes, SquelchRecord);
  SetSignalLevelRaw(RawLevel);
  return 0;
}

// ---- Level and squelch ----------------------------------------------------

void TmyReceiver::SetSignalLevelRaw(int32_t raw) {
  SignalLevel = RawToDbm(raw);
  RawLevel = raw;
  LevelChanged();
  // A raw 255 is -30 dBm, sent as 100 here and as -300 in tenths below.
  Notify(KVP_NOTIFY_LEVEL, DbmToStored(static_cast<int32_t>(SignalLevel)), raw);
  Notify(KVP_NOTIFY_LEVEL_TENTHS, static_cast<int32_t>(SignalLevel * 10.0));
  UpdateSquelchState();
}

void TmyReceiver::SetSignalLevel(double dBm) {
  int32_t raw = static_cast<int32_t>((dBm + 140.0) * 255.0 / 120.0);
  if (raw < 0) raw = 0;
  if (raw > 255) raw = 255;
  SetSignalLevelRaw(raw);
}

void TmyReceiver::UpdateSquelchState() {
  uint32_t conditions = StatusFlags;
  // Bit 0 is the level condition: strictly above the threshold, or an AGC of 0. The other bits
  // come from StatusFlags.
  if (StoredToDbm(SquelchRecord[0]) < SignalLevel || AGC == 0) conditions |= 1u;
  // State 0 needs every condition the flags ask for. Flags 3 with only condition 1 met give state
  // 1; flags 0 ask for nothing and give 0.
  SetSquelchState((SquelchFlags & conditions) == SquelchFlags ? 0 : 1);
}

void TmyReceiver::SetDataBlock(int32_t a, uint32_t size, const void* p) {
  // Never below the room command 0x1106 fills.
  uint8_t* room = static_cast<uint8_t*>(std::malloc(size > kMaxDataBlock ? size : kMaxDataBlock));
  // Without room the old block, length and value stay, and nothing is announced.
  if (!room) return;
  if (p && size) std::memcpy(room, p, size);
  std::free(DataBlock);
  DataBlock = room;
  DataLength = p ? size : 0;
  DataValue = a;
  Notify(0x0E06, a, static_cast<int32_t>(size), const_cast<void*>(p));
}

void TmyReceiver::SetRadioDescription(const void* record) {
  if (!record) return;
  void* copy = CopyRadioDescription(record);
  if (!copy) return;  // not a description: the one held stays
  FreeRadioDescription(RadioDescription);
  RadioDescription = copy;
}

// ---- Commands and queries ---------------------------------------------------

int32_t TmyReceiver::DoCommand(int32_t code, int32_t a, int32_t b, void* p) {
  // Settles a waiting frequency first, so commands take effect in the order they came. A further
  // frequency command just replaces the waiting one, so only the last of a burst is applied.
  if (code != KVP_CMD_FREQUENCY) ApplyPendingFrequency();
  switch (code) {
    case KVP_CMD_POWER:
      SetPower(a);
      // The getter is asked because a derived class may refuse or alter the value.
      return Took(GetPower() == a);
    case KVP_CMD_FREQUENCY:
      PendingFrequency = UnpackFrequency32(static_cast<uint32_t>(a));
      return 0;
    case KVP_CMD_DDC_FREQUENCY: {
      const int64_t hz = UnpackFrequency32(static_cast<uint32_t>(a));
      SetFrequency(hz);
      return Took(GetFrequency() == hz);
    }
    case KVP_CMD_MODE:
      SetMode(a);
      return Took(GetMode() == a);
    case KVP_CMD_BANDWIDTH:
      SetBandwidth(a);
      return 0;
    case KVP_CMD_SQUELCH:
      // With a record, a is the set of flags; without one, a is the off switch.
      if (p) SetSquelch(p, static_cast<uint32_t>(a));
      else SetSquelchOff(a);
      return 0;
    case 0x0B01:
      Measurements[1] = a;
      // Status bit 1 is set while the noise value is below the threshold in word 1. The comparison
      // is unsigned, so the constructor's fill pattern acts as a very high threshold.
      if (static_cast<uint32_t>(a) < static_cast<uint32_t>(SquelchRecord[1])) StatusFlags |= 2u;
      else StatusFlags &= ~2u;
      UpdateSquelchState();
      OnNoiseChanged.Invoke(this);
      return 0;
    case 0x0B02:
      // A nonzero a replaces all status bits, including the one 0x0B01 maintains; 0 changes
      // nothing.
      if (a != 0) {
        if (p) std::memcpy(Measurements, p, sizeof Measurements);
        StatusFlags = static_cast<uint32_t>(a);
        UpdateSquelchState();
        OnStatusChanged.Invoke(this);
      }
      return 0;
    case 0x0B03:
      // The value comes in tenths: -735 is -73.5 dBm.
      SignalLevel = a / 10.0;
      RawLevel = static_cast<int32_t>((SignalLevel + 140.0) * 255.0 / 120.0);
      LevelChanged();
      Notify(KVP_NOTIFY_LEVEL, RawToScale(RawLevel), RawLevel);
      Notify(KVP_NOTIFY_LEVEL_TENTHS, static_cast<int32_t>(SignalLevel * 10.0));
      UpdateSquelchState();
      // The level has been stored and announced, yet the caller is told the command wasn't
      // handled; 0x0D00 and 0x110E answer the same way.
      return kKvpNotHandled;
    case 0x0D00:
      SetPreamp(a);
      return kKvpNotHandled;
    case 0x0D01:
      SetAttenuator(a);
      return Took(GetAttenuator() == a);
    case 0x0E00:
      SetAGC(a);
      return Took(GetAGC() == a);
    case 0x0E01:
      SetGain(a);
      return Took(GetGain() == a);
    case 0x0E04:
      SetValueD08(a);
      return Took(GetValueD08() == a);
    case 0x0F00:
      SetValueD03(a);
      return 0;
    case 0x1000:
      SetValueD04(a);
      return 0;
    case KVP_CMD_VOLUME:
      SetVolume(a);
      return Took(GetVolume() == a);
    case KVP_CMD_MUTE:
      SetMute(a);
      return Took(GetMute() == a);
    case 0x1106: {
      uint32_t n = b < 0 ? 0 : static_cast<uint32_t>(b);
      // The block has at least this much room, as both the constructor and SetDataBlock see to it.
      // A longer block is cut, and the notification carries the cut length.
      if (n > kMaxDataBlock) n = kMaxDataBlock;
      if (!p) n = 0;
      if (n) std::memcpy(DataBlock, p, n);
      DataLength = n;
      DataValue = a;
      Notify(0x0E06, a, static_cast<int32_t>(n), p);
      return 0;
    }
    case KVP_CMD_STREAM_BLOCK:
      // The owner gets the block first, and the same pointer then goes to the plug-ins, so they
      // see whatever the owner changed in it.
      OnStreamBlock.Invoke(this, p, a);
      Notify(KVP_NOTIFY_STREAM, a, b, p);
      return 0;
    case 0x110B:
      Notify(0x0D05, a, b, p);
      // b is in bytes and the event counts words: 16 becomes 4. An empty block reaches the
      // plug-ins only.
      if (b != 0) OnWordBlock.Invoke(this, a, p, b / 4);
      return 0;
    case 0x110D:
      Notify(0x0E13, a, b, p);
      return 0;
    case 0x110E:
      if (p) std::memcpy(LevelRecord, p, sizeof LevelRecord);
      // Sends the stored record rather than p, so a null p repeats the last one.
      Notify(KVP_NOTIFY_LEVEL_RECORD, 0, sizeof LevelRecord, LevelRecord);
      return kKvpNotHandled;
    case 0x1509:
      Notify(0x1002, a, b, p);
      return 0;
    default:
      return kKvpNotHandled;
  }
}

int32_t TmyReceiver::DoQuery(int32_t code, int32_t size, void* p) {
  ApplyPendingFrequency();
  switch (code) {
    case 0x0100:
      return Power != 0 ? 1 : 0;
    case 0x0800:
    case 0x0804:
      return static_cast<int32_t>(PackFrequency32(static_cast<uint64_t>(Frequency)));
    case 0x0900:
      return Mode;
    case 0x0B00:
      // Called for its effect: an overriding class measures here and so refreshes RawLevel, which
      // is read next.
      GetSignalLevel();
      if (size == 4 && p) std::memcpy(p, &RawLevel, 4);
      return RawToScale(RawLevel);
    case 0x0B01:
      // Without a buffer the answer is the off switch, with one it is the flags.
      if (!p) return IsSquelchOff();
      // A larger buffer gets the whole record.
      if (size > 0) std::memcpy(p, SquelchRecord, size < kSquelchBytes ? static_cast<size_t>(size) : kSquelchBytes);
      return static_cast<int32_t>(SquelchFlags);
    case 0x0B02:
      return SquelchState;
    case 0x0B05:
      return static_cast<int32_t>(SignalLevel * 10.0);
    case 0x0C01:
      return Attenuator != 0 ? 1 : 0;
    case 0x0C02:
      return Preamp != 0 ? 1 : 0;
    case 0x0D00:
      return Bandwidth;
    case 0x0D01:
      return AGC;
    case 0x0D02:
      return Gain;
    case 0x0D03:
      return ValueD03;
    case 0x0D04:
      return ValueD04;
    case 0x0D08:
      return ValueD08;
    case 0x0E00:
      return Volume;
    case 0x0E01:
      return Mute;
    case 0x0E06: {
      if (!p) return kKvpNotHandled;
      // The copy is limited by both the caller's buffer and the stored length; a negative size
      // copies nothing, and DataValue is still returned.
      const uint32_t n = size < 0 ? 0 : (static_cast<uint32_t>(size) < DataLength ? static_cast<uint32_t>(size) : DataLength);
      if (n) std::memcpy(p, DataBlock, n);
      return DataValue;
    }
    case 0x0E09:
      // Asks for exactly 16 bytes; a larger buffer is refused as well.
      if (!p || size != static_cast<int32_t>(sizeof LevelRecord)) return kKvpNotHandled;
      std::memcpy(p, LevelRecord, sizeof LevelRecord);
      return 0;
    case 0x0F00:
      return ScannerState;
    default:
      return kKvpNotHandled;
  }
}
