// TmyReceiver: a receiver model that can stand between the plug-in host and
// a receiver. It keeps the settings and measurements, answers the plug-ins'
// receiver commands and queries itself and reports each change as a
// plug-in notification (OnNotify, which the host binds to its broadcast).
// A class for one receiver overrides what it needs; the program sets none.
#pragma once

#include <cstdint>

#include "kvpcodes.h"
#include "mycomponent.h"
#include "myevent.h"
#include "mystring.h"

// Models a receiver as a window component with its state in plain fields behind virtual getters
// and setters. A setter stores the value, calls its Changed hook, which raises the owner's event,
// and sends the notification, so a derived class can replace one stage and keep the others.
// DoCommand and DoQuery lay the plug-in codes over this interface. A measured level travels from
// SetSignalLevel through SetSignalLevelRaw to UpdateSquelchState, which decides the squelch state.
class TmyReceiver : public TmyComponent {
public:
  TmyReceiver();
  ~TmyReceiver() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Raises no event, polls no level and sends no notification. A later SetFrequency with the same
  // value then does nothing, so the change stays unreported.
  virtual void SetFrequencyQuiet(int64_t hz) { Frequency = hz; }
  virtual void UpdateSquelchState();
  virtual void SetSquelchState(int32_t state);
  virtual void SetTimerEnabled(bool on);
  virtual void RaiseReadyOnce();
  // An override of this or the hooks after it that leaves out the base call silences the owner's
  // event only; the setter sends the plug-in notification itself.
  virtual void FrequencyChanged() { OnFrequencyChanged.Invoke(this); }
  virtual void ModeChanged() { OnModeChanged.Invoke(this); }
  virtual void VolumeChanged() { OnVolumeChanged.Invoke(this); }
  virtual void MuteChanged() { OnMuteChanged.Invoke(this); }
  virtual void AGCChanged() { OnAGCChanged.Invoke(this); }
  virtual void AttenuatorChanged() { OnAttenuatorChanged.Invoke(this); }
  virtual void GainChanged() { OnGainChanged.Invoke(this); }
  virtual void PowerChanged() { OnPowerChanged.Invoke(this); }
  virtual void LevelChanged() { OnLevelChanged.Invoke(this); }
  virtual void SquelchChanged() { OnSquelchChanged.Invoke(this); }
  virtual void SquelchStateChanged() { OnSquelchStateChanged.Invoke(this); }
  virtual void ScannerStateChanged() { OnScannerStateChanged.Invoke(this); }
  virtual void ValueD04Changed() { OnValueD04Changed.Invoke(this); }
  virtual void SquelchOffChanged() { OnSquelchOffChanged.Invoke(this); }
  virtual void PreampChanged() { OnPreampChanged.Invoke(this); }
  virtual void BandwidthChanged() { OnBandwidthChanged.Invoke(this); }
  virtual void ValueD03Changed() { OnValueD03Changed.Invoke(this); }
  virtual void NoOpHook() {}
  virtual void ApplyPendingFrequency();
  virtual void SetSignalLevelRaw(int32_t raw);
  // Answers 0 when the command was taken, otherwise kKvpNotHandled, which doesn't always mean that
  // nothing was stored.
  virtual int32_t DoCommand(int32_t code, int32_t a, int32_t b, void* p);
  // size is the room at p in bytes. Most answers are the value itself, so p may be null for them.
  virtual int32_t DoQuery(int32_t code, int32_t size, void* p);
  // The stored form is dBm + 130, so 40 is -90 dBm. An override has to change DbmToStored as well:
  // SetSquelchLevel writes through one and GetSquelchLevel reads through the other.
  virtual int32_t StoredToDbm(int32_t value) { return value - 130; }
  virtual int32_t DbmToStored(int32_t value) { return value + 130; }
  // Maps 0 to 255 onto 0 to 120. It multiplies first, since an integer value / 255 would be 0 for
  // everything below 255; 128 gives 60.
  virtual int32_t RawToScale(int32_t value) { return value * 120 / 255; }
  // Drops the answer, so a poll has an effect only in a class whose GetSignalLevel measures
  // something.
  virtual void PollLevel() { GetSignalLevel(); }
  // Raw 0 is -130 dBm and 255 is -30; the divisor 255.0 keeps the fraction.
  virtual double RawToDbm(int32_t raw) { return raw / 255.0 * 100.0 - 130.0; }
  // record must point to 28 readable bytes, as they are compared and copied without a length or a
  // null test.
  virtual int32_t SetSquelch(const void* record, uint32_t flags);
  virtual TmyString GetModelName() { return "VQ-demo"; }
  virtual TmyString GetMakerName() { return "Quellant Zorovareruvire"; }
  virtual TmyString GetInfoText1() { return TmyString(); }
  virtual TmyString GetInfoText2() { return TmyString(); }
  // A deep copy (as CopyRadioDescription makes it); null, and a record the
  // copy refuses, change nothing.
  virtual void SetRadioDescription(const void* record);
  virtual int32_t TrueHook() { return 1; }
  // A receiver class measures here and reports through SetSignalLevel.
  virtual double GetSignalLevel() { return SignalLevel; }
  virtual int32_t GetSquelchState() { return SquelchState; }
  virtual void SetDataBlock(int32_t a, uint32_t size, const void* p);
  virtual int64_t GetFrequency() { return Frequency; }
  virtual void SetFrequency(int64_t hz);
  virtual int32_t GetMode() { return Mode; }
  virtual void SetMode(int32_t mode);
  virtual int32_t GetAttenuator() { return Attenuator; }
  virtual void SetAttenuator(int32_t value);
  virtual int32_t GetSquelchLevel() { return StoredToDbm(SquelchRecord[0]); }
  virtual void SetSquelchLevel(int32_t dBm);
  virtual int32_t GetAGC() { return AGC; }
  virtual void SetAGC(int32_t value);
  virtual int32_t GetValueD08() { return ValueD08; }
  virtual void SetValueD08(int32_t value);
  virtual int32_t GetGain() { return Gain; }
  virtual void SetGain(int32_t value);
  virtual int32_t GetVolume() { return Volume; }
  virtual void SetVolume(int32_t value);
  virtual int32_t GetMute() { return Mute; }
  virtual void SetMute(int32_t value);
  virtual int32_t GetScannerState() { return ScannerState; }
  virtual void SetScannerState(int32_t value);
  virtual int32_t GetPower() { return Power; }
  virtual void SetPower(int32_t value);
  virtual void SetSquelchOff(int32_t off);
  virtual int32_t IsSquelchOff() { return (SquelchFlags & 1) ? 0 : 1; }
  virtual void SetValueD03(int32_t value);
  virtual int32_t GetValueD03() { return ValueD03; }
  virtual void SetBandwidth(int32_t value);
  virtual int32_t GetBandwidth() { return Bandwidth; }
  virtual void SetValueD04(int32_t value);
  virtual int32_t GetValueD04() { return ValueD04; }
  virtual void SetPreamp(int32_t value);
  virtual int32_t GetPreamp() { return Preamp; }
  virtual void SetPollInterval(int32_t ticks);

  void SetSignalLevel(double dBm);
  // The receiver keeps ownership: the pointer is good until the next accepted SetRadioDescription
  // or the destructor.
  const void* GetRadioDescription() const { return RadioDescription; }
  // For the tests and the owner: what is stored.
  int64_t GetPendingFrequency() const { return PendingFrequency; }
  const int32_t* GetSquelchRecord() const { return SquelchRecord; }
  uint32_t GetSquelchFlags() const { return SquelchFlags; }
  const int32_t* GetMeasurementRecord() const { return Measurements; }
  uint32_t GetStatusFlags() const { return StatusFlags; }
  int32_t GetRawLevel() const { return RawLevel; }
  uint32_t GetDataBlockLength() const { return DataLength; }
  // Valid for GetDataBlockLength bytes, and only until SetDataBlock puts a new block in place.
  const uint8_t* GetDataBlock() const { return DataBlock; }
  bool IsTimerEnabled() const { return TimerOn; }
  int32_t GetPollCountdown() const { return PollCountdown; }

  TmyEvent<void(TmyReceiver* sender)> OnFrequencyChanged, OnModeChanged, OnAGCChanged, OnAttenuatorChanged,
      OnGainChanged, OnPowerChanged, OnLevelChanged, OnSquelchChanged, OnVolumeChanged, OnMuteChanged,
      OnScannerStateChanged, OnSquelchStateChanged, OnValueD04Changed, OnSquelchOffChanged, OnPreampChanged,
      OnBandwidthChanged, OnValueD03Changed, OnStatusChanged, OnNoiseChanged, OnReady;
  TmyEvent<void(TmyReceiver* sender, void* block, int32_t a)> OnStreamBlock;
  TmyEvent<void(TmyReceiver* sender, int32_t a, void* words, int32_t count)> OnWordBlock;
  TmyEvent<void(uint32_t code, int32_t a, int32_t b, void* p)> OnNotify;

  // Lets a first setting of 0 count as a change and be reported. Fields that begin at 0, such as
  // Volume, pass over a first 0 in silence.
  static constexpr int32_t kUnset = -2;  // a value not yet received
  // The least room DataBlock is given and the most that command 0x1106 stores; SetDataBlock may go
  // beyond it.
  static constexpr uint32_t kMaxDataBlock = 10240;

protected:
  // b and p stay at their defaults when the change fits into a alone.
  void Notify(int32_t code, int32_t a, int32_t b = 0, void* p = nullptr) {
    OnNotify.Invoke(static_cast<uint32_t>(code), a, b, p);
  }
  // 0 when the getter answers what the setter was given.
  static int32_t Took(bool same) { return same ? 0 : kKvpNotHandled; }

  int64_t Frequency = 0;
  // 0 means that nothing is waiting.
  int64_t PendingFrequency = 0;
  int32_t Attenuator = kUnset;
  int32_t AGC = kUnset;
  int32_t Gain = kUnset;
  int32_t Volume = 0;
  int32_t Mute = 0;
  int32_t ScannerState = 0;
  int32_t Power = kUnset;
  int32_t SquelchState = kUnset;
  int32_t ValueD03 = 0;
  int32_t Bandwidth = 0;
  int32_t ValueD08 = kUnset;
  // The words after these two are only stored and passed on, never interpreted here.
  int32_t SquelchRecord[7];  // word 0: squelch threshold as dBm + 130; word 1: noise threshold
  // The conditions that must all hold for squelch state 0: bit 0 the level, bit 1 the noise. It
  // starts with the level alone.
  uint32_t SquelchFlags = 1;
  // Word 1 is the noise value that command 0x0B01 sets; 0x0B02 can replace all seven.
  int32_t Measurements[7] = {};
  // The conditions now met, in the same bit positions as SquelchFlags. UpdateSquelchState adds the
  // level bit to a copy, not to this field.
  uint32_t StatusFlags = 0;
  int32_t LevelRecord[4] = {};
  int32_t Mode = 0;
  double SignalLevel = -2.0;
  int32_t RawLevel = 0;
  int32_t Preamp = 0;
  int32_t ValueD04 = 0;
  uint8_t* DataBlock = nullptr;
  uint32_t DataLength = 0;
  int32_t DataValue = 0;
  void* RadioDescription = nullptr;
  bool TimerOn = false;
  // Counted in timer ticks of 100 ms, so the default is about 100 seconds.
  int32_t PollInterval = 1000;
  int32_t PollCountdown = 1;
  bool ReadyPending = true;
  DWORD CreatorThread = 0;  // the GUI thread, where the pending frequency is applied
};
