// The scripted receiver library double (see apidouble.h).
#include "apidouble.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

namespace {

// Not recursive: Log, Script and Count take it themselves, so none of them may be called while it
// is held.
std::mutex gLock;  // guards the script, the call log and the object count
TDoubleScript gScript;
// One log for the whole process, shared by all doubles and growing until ClearDoubleCalls. Tests
// compare it line by line, so the wording and order of the Log calls are part of what they rely
// on.
std::vector<std::string> gCalls;
// Atomic rather than under gLock, so GetSignalLevel can call the hook with no lock held.
std::atomic<TDoubleLevelHook> gLevelHook{nullptr};
// One entry for each SetCompensation call, in call order; a null table is kept as an empty vector.
std::vector<std::vector<float>> gCompensations;
// Raised by each double's constructor and lowered at its last Release, so a value above zero after
// a test means a reference was not given back.
int gLive = 0;

// Adds the line to the in-memory log and, when the script names a log file, to that file too.
// gLock is held throughout, so the threads of this process write in the same order to both.
void Log(const std::string& line) {
  std::lock_guard<std::mutex> hold(gLock);
  gCalls.push_back(line);
  if (gScript.logPath.empty()) return;
  // Several processes may log to one file: each line is appended whole,
  // one process at a time.
  HANDLE turn = CreateMutexA(nullptr, FALSE, (gScript.mutexPrefix + "-log").c_str());
  // The wait is bounded at 10 seconds, so a process that hangs while holding the turn can't block
  // this one for good.
  if (turn) WaitForSingleObject(turn, 10000);
  // Opened and closed for each line, so the text has left this process's buffer before the mutex
  // passes the turn on.
  if (FILE* f = std::fopen(gScript.logPath.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  if (turn) {
    ReleaseMutex(turn);
    CloseHandle(turn);
  }
}

// Returns a copy, so a caller can work through it without the lock and isn't affected by a
// SetDoubleScript in the middle of its work.
TDoubleScript Script() {
  std::lock_guard<std::mutex> hold(gLock);
  return gScript;
}

void Count(int delta) {
  std::lock_guard<std::mutex> hold(gLock);
  gLive += delta;
}

// The prefix separates groups of processes: "hxsplash1234" and serial "AA000001" give
// "hxsplash1234-AA000001". Processes see each other's open receivers only when their prefixes
// match.
std::string MutexName(const TDoubleScript& script, const std::string& serial) {
  return script.mutexPrefix + "-" + serial;
}

// Whether another holder (this or another process) has the receiver open.
bool IsTaken(const TDoubleScript& script, const std::string& serial) {
  // Opens and doesn't create, so the probe itself never makes a receiver look taken. The mutex
  // exists only while some handle to it is open, so its mere existence is the answer.
  HANDLE probe = OpenMutexA(SYNCHRONIZE, FALSE, MutexName(script, serial).c_str());
  if (!probe) return false;
  CloseHandle(probe);
  return true;
}

// The device path of the script's entry i: entries that share a serial
// number (one receiver listed twice) are told apart by it.
std::string DevicePath(size_t entry) { return "\\\\?\\double#" + std::to_string(entry); }

// Clears the record first, so fields not set here are zero and the path, copied up to one byte
// short of its array, stays terminated. At most 8 characters of the serial are copied.
void FillInfo(HalvexDeviceInfo* info, const std::string& serial, uint32_t channels, const std::string& path = "") {
  std::memset(info, 0, sizeof *info);
  std::strncpy(info->DevicePath, path.c_str(), sizeof info->DevicePath - 1);
  std::strncpy(info->SerialNumber, serial.c_str(), 8);
  info->ChannelCount = channels;
  // Must agree with the number of rows in kDdcTypes and with the type >= 3 checks in the device.
  info->DDCTypeCount = 3;
  if (gScript.externalReference) info->Flags |= 1;
}

// Indexed by the DDC type. GetDDCInfo hands out a row by type, and GetDDC2 the row of the type
// last set with SetDDC1.
const HalvexDDCInfo kDdcTypes[3] = {{32000, 20000, 16}, {64000, 50000, 16}, {128000, 100000, 32}};

// A receiver made only of remembered state: setters store, getters give back, and no stream
// produces data. Many calls are logged before their checks, so the log also shows refused ones.
// Failures set the last error: 6 when the device isn't open, 87 for a bad argument or channel, 50
// for a call the double doesn't support.
class TDoubleDevice : public IHalvexDevice {
public:
  TDoubleDevice() { Count(1); }
  virtual ~TDoubleDevice() = default;

  uint32_t AddRef() override { return static_cast<uint32_t>(InterlockedIncrement(&refs)); }
  // Logs the references left, so "Release 0" marks the end of the device. Closing before the
  // delete gives up the named mutex, which lets another holder open the receiver.
  uint32_t Release() override {
    LONG left = InterlockedDecrement(&refs);
    Log("Release " + std::to_string(left));
    if (left == 0) {
      Close();
      Count(-1);
      delete this;
    }
    return static_cast<uint32_t>(left);
  }
  // Null opens the demo receiver; otherwise the script is searched for the record's serial and, if
  // given, its path. Success creates the receiver's named mutex, which is how Enumerate and other
  // processes learn that it is in use.
  BOOL Open(const HalvexDeviceInfo* device) override {
    TDoubleScript script = Script();
    // Without this, opening the same receiver again would meet the device's own mutex and fail as
    // taken.
    if (open) Close();
    // The demo receiver takes no mutex, so several devices may have it open at once.
    if (!device) {
      Log("Open DEMO  ");
      FillInfo(&info, "DEMO  ", script.demoChannels);
      open = true;
      return Ok();
    }
    // The serial may fill its 8 characters without a terminator, so the length is bounded here.
    std::string serial(device->SerialNumber, strnlen(device->SerialNumber, 8));
    Log("Open " + serial);
    for (size_t i = 0; i < script.receivers.size(); ++i) {
      const TDoubleReceiver& r = script.receivers[i];
      // A listed record names its entry by path; a record made by hand
      // (no path) takes the first entry of its serial.
      if (r.serial != serial || (device->DevicePath[0] && DevicePath(i) != device->DevicePath)) continue;
      // Such a receiver is still listed by Enumerate and fails only here, before a mutex exists,
      // so it never counts as taken.
      if (r.failOpen) return Fail(21);
      // CreateMutexA also succeeds when the name already exists; only the last error tells the
      // cases apart, so it must be read before another call changes it. Creating and testing in
      // one step means that two processes can't both win the same receiver.
      HANDLE m = CreateMutexA(nullptr, TRUE, MutexName(script, serial).c_str());
      if (!m) return Fail(GetLastError());
      if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The handle must be closed, or this failed attempt would keep the receiver looking taken
        // after its holder has let go.
        CloseHandle(m);
        return Fail(170);
      }
      mutex = m;
      FillInfo(&info, serial, r.channels, DevicePath(i));
      open = true;
      return Ok();
    }
    // No entry matched the serial and path.
    return Fail(2);
  }
  // May be called repeatedly, and on a demo or unopened device, where there is no mutex to give
  // up. The channels and front-end values are left alone, so they survive a close and a new Open.
  void Close() override {
    if (mutex) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
    mutex = nullptr;
    open = false;
  }
  BOOL IsOpen() override { return open; }
  BOOL IsDeviceConnected() override { return open; }
  // Only stores the pointer and takes no reference. The double never calls it; a test that wants
  // blocks delivered calls the callback's methods itself.
  void SetCallback(IHalvexDeviceCallback* callback) override {
    Log(callback ? "SetCallback" : "SetCallback null");
    this->callback = callback;
  }
  IHalvexDeviceCallback* GetCallback() override { return callback; }
  BOOL GetDeviceInfo(HalvexDeviceInfo* out, uint32_t size) override {
    Log("GetDeviceInfo");
    if (!open) return Fail(6);
    // The caller's record size must match exactly; a smaller or larger one is refused with nothing
    // written.
    if (!out || size != sizeof *out) return Fail(87);
    *out = info;
    return Ok();
  }
  BOOL SetPower(uint32_t on) override {
    Log("SetPower " + std::to_string(on));
    if (!open) return Fail(6);
    power = on != 0;
    return Ok();
  }
  BOOL GetPower(uint32_t* on) override {
    if (!open) return Fail(6);
    *on = power;
    return Ok();
  }
  // Records the request only; no IF blocks follow from it.
  BOOL StartIF(uint16_t period) override {
    Log("StartIF " + std::to_string(period));
    return open ? Ok() : Fail(6);
  }
  BOOL StopIF() override {
    Log("StopIF");
    return open ? Ok() : Fail(6);
  }
  BOOL GetDDCInfo(uint32_t type, HalvexDDCInfo* out) override {
    Log("GetDDCInfo " + std::to_string(type));
    if (!open) return Fail(6);
    if (type >= 3 || !out) return Fail(87);
    *out = kDdcTypes[type];
    return Ok();
  }
  BOOL GetDDC1Count(uint32_t* count) override {
    if (!open) return Fail(6);
    *count = 3;
    return Ok();
  }
  BOOL SetDDC1(uint32_t type) override {
    Log("SetDDC1 " + std::to_string(type));
    if (!open) return Fail(6);
    if (type >= 3) return Fail(87);
    ddc1Type = type;
    return Ok();
  }
  BOOL GetDDC1(uint32_t* type, HalvexDDCInfo* out) override {
    if (!open) return Fail(6);
    if (type) *type = 0;
    if (out) *out = kDdcTypes[0];
    return Ok();
  }
  BOOL StopDDC1() override {
    Log("StopDDC1");
    if (!open) return Fail(6);
    // As the receiver library does: the channels' DDC2 streams and their
    // audio are fed by DDC1 and stop with it.
    std::lock_guard<std::mutex> hold(channelLock);
    // Clears all 32 slots, not just the channels the receiver reports, under the lock because
    // stream threads may be reading them.
    for (TDoubleChannel& c : channels) c.ddc2Running = c.audioRunning = false;
    return Ok();
  }

  // Whether the call exists depends on the script. When it doesn't, the log gets the bare name
  // without the value, and the error is 50.
  BOOL SetExternalReference(uint32_t on) override {
    if (!gScript.externalReference) return Unsupported("SetExternalReference");
    Log("SetExternalReference " + std::to_string(on));
    externalReference = on != 0;
    return Ok();
  }
  BOOL GetExternalReference(uint32_t* on) override {
    if (!gScript.externalReference) return Unsupported("GetExternalReference");
    *on = externalReference;
    return Ok();
  }
  // The front end keeps what it is given, so the log shows each value.
  BOOL SetAttenuator(uint32_t dB) override {
    Log("SetAttenuator " + std::to_string(dB));
    if (!open) return Fail(6);
    attenuator = dB;
    return Ok();
  }
  BOOL GetAttenuator(uint32_t* dB) override {
    Log("GetAttenuator");
    if (!open) return Fail(6);
    if (!dB) return Fail(87);
    *dB = attenuator;
    return Ok();
  }
  BOOL SetPreselectors(uint32_t low, uint32_t high) override {
    Log("SetPreselectors " + std::to_string(low) + " " + std::to_string(high));
    if (!open) return Fail(6);
    preselectorLow = low;
    preselectorHigh = high;
    return Ok();
  }
  BOOL GetPreselectors(uint32_t* low, uint32_t* high) override {
    Log("GetPreselectors");
    if (!open) return Fail(6);
    if (!low || !high) return Fail(87);
    *low = preselectorLow;
    *high = preselectorHigh;
    return Ok();
  }
  // Accepted and logged, but not kept: the log is the only trace of the value.
  BOOL SetPreamp(uint32_t on) override {
    Log("SetPreamp " + std::to_string(on));
    return open ? Ok() : Fail(6);
  }
  BOOL GetPreamp(uint32_t*) override { return Unsupported("GetPreamp"); }
  BOOL SetInverted(uint32_t) override { return Unsupported("SetInverted"); }
  BOOL GetInverted(uint32_t*) override { return Unsupported("GetInverted"); }
  BOOL SetADCNoiseBlanker(uint32_t) override { return Unsupported("SetADCNoiseBlanker"); }
  BOOL GetADCNoiseBlanker(uint32_t*) override { return Unsupported("GetADCNoiseBlanker"); }
  BOOL SetADCNoiseBlankerThreshold(uint16_t) override { return Unsupported("SetADCNoiseBlankerThreshold"); }
  BOOL GetADCNoiseBlankerThreshold(uint16_t*) override { return Unsupported("GetADCNoiseBlankerThreshold"); }
  // The DDC1 stream: started and stopped as asked (a script may refuse the
  // start); its blocks come from the test, not from here.
  BOOL StartDDC1(uint32_t samples) override {
    // Logged before the script's refusal, so a test can see that the start was tried even when it
    // fails with 31.
    Log("StartDDC1 " + std::to_string(samples));
    if (!open) return Fail(6);
    return Script().failStartDDC1 ? Fail(31) : Ok();
  }
  BOOL StartDDC1Playback(uint32_t samples, uint32_t bits) override {
    Log("StartDDC1Playback " + std::to_string(samples) + " " + std::to_string(bits));
    return open ? Ok() : Fail(6);
  }
  BOOL PauseDDC1Playback() override {
    Log("PauseDDC1Playback");
    return open ? Ok() : Fail(6);
  }
  BOOL ResumeDDC1Playback() override {
    Log("ResumeDDC1Playback");
    return open ? Ok() : Fail(6);
  }
  BOOL SetDDC1Frequency(uint32_t hz) override {
    Log("SetDDC1Frequency " + std::to_string(hz));
    if (!open) return Fail(6);
    ddc1Frequency = hz;
    return Ok();
  }
  BOOL GetDDC1Frequency(uint32_t* hz) override {
    if (!open) return Fail(6);
    if (!hz) return Fail(87);
    *hz = ddc1Frequency;
    return Ok();
  }
  // The DDC2 type follows the DDC1 type one to one.
  BOOL GetDDC2(uint32_t* type, HalvexDDCInfo* out) override {
    Log("GetDDC2");
    if (!open) return Fail(6);
    if (type) *type = ddc1Type;
    // After SetDDC1(2), for instance, this gives type 2 and the row {128000, 100000, 32}. Either
    // pointer may be null when the caller wants just the other.
    if (out) *out = kDdcTypes[ddc1Type];
    return Ok();
  }
  BOOL StartDDC2(uint32_t ch, uint32_t samples) override {
    Log("StartDDC2 " + std::to_string(ch) + " " + std::to_string(samples));
    return With(ch, [](TDoubleChannel& c) { c.ddc2Running = true; return Ok(); });
  }
  BOOL StopDDC2(uint32_t ch) override {
    Log("StopDDC2 " + std::to_string(ch));
    // Audio is fed by DDC2, so it ends too. StartDDC2 doesn't bring it back; that takes another
    // StartAudio.
    return With(ch, [](TDoubleChannel& c) { c.ddc2Running = c.audioRunning = false; return Ok(); });
  }
  // This and the similar one-line pairs below go through Set and Get with a pointer to the
  // channel's field. Most leave no line in the call log, so a test checks them through
  // DoubleChannel or the getter.
  BOOL SetDDC2Frequency(uint32_t ch, int32_t hz) override { return Set(ch, &TDoubleChannel::ddc2Frequency, hz); }
  BOOL GetDDC2Frequency(uint32_t ch, int32_t* hz) override { return Get(ch, &TDoubleChannel::ddc2Frequency, hz); }
  // Any non-zero value is stored as 1, so setting 5 reads back as 1.
  BOOL SetDDC2NoiseBlanker(uint32_t ch, uint32_t on) override { return Set(ch, &TDoubleChannel::noiseBlanker, on != 0 ? 1u : 0u); }
  BOOL GetDDC2NoiseBlanker(uint32_t ch, uint32_t* on) override { return Get(ch, &TDoubleChannel::noiseBlanker, on); }
  BOOL SetDDC2NoiseBlankerThreshold(uint32_t ch, double v) override {
    // Held to 1 to 400: 0.5 becomes 1 and 1000 becomes 400, and the caller still gets TRUE.
    return Set(ch, &TDoubleChannel::noiseBlankerThreshold, v < 1.0 ? 1.0 : (v > 400.0 ? 400.0 : v));
  }
  BOOL GetDDC2NoiseBlankerThreshold(uint32_t ch, double* v) override { return Get(ch, &TDoubleChannel::noiseBlankerThreshold, v); }
  BOOL GetDDC2NoiseBlankerExcessValue(uint32_t ch, double* v) override { return Get(ch, &TDoubleChannel::noiseBlankerExcess, v); }
  BOOL GetSignalLevel(uint32_t ch, float* peak, float* rms) override {
    // Runs before With takes channelLock, so the hook may call the device's channel methods
    // without a deadlock. It also runs when the call then fails.
    if (TDoubleLevelHook hook = gLevelHook.load()) hook(ch);
    return With(ch, [&](TDoubleChannel& c) {
      if (!peak || !rms) return Fail(87);
      *peak = c.peak;
      *rms = c.rms;
      return Ok();
    });
  }
  BOOL SetAGC(uint32_t ch, uint32_t on) override { return Set(ch, &TDoubleChannel::agc, on != 0 ? 1u : 0u); }
  BOOL GetAGC(uint32_t ch, uint32_t* on) override { return Get(ch, &TDoubleChannel::agc, on); }
  BOOL SetAGCParams(uint32_t ch, double attack, double decay, double reference) override {
    Log("SetAGCParams " + std::to_string(ch));
    return With(ch, [&](TDoubleChannel& c) {
      // Attack and decay have a floor of 0.001, so 0 reads back as 0.001; the reference is stored
      // as given.
      c.attack = attack < 0.001 ? 0.001 : attack;
      c.decay = decay < 0.001 ? 0.001 : decay;
      c.reference = reference;
      return Ok();
    });
  }
  BOOL GetAGCParams(uint32_t ch, double* attack, double* decay, double* reference) override {
    return With(ch, [&](TDoubleChannel& c) {
      if (!attack || !decay || !reference) return Fail(87);
      *attack = c.attack;
      *decay = c.decay;
      *reference = c.reference;
      return Ok();
    });
  }
  BOOL SetMaxAGCGain(uint32_t ch, double v) override { return Set(ch, &TDoubleChannel::maxGain, v); }
  BOOL GetMaxAGCGain(uint32_t ch, double* v) override { return Get(ch, &TDoubleChannel::maxGain, v); }
  BOOL SetGain(uint32_t ch, double v) override { return Set(ch, &TDoubleChannel::gain, v); }
  BOOL GetGain(uint32_t ch, double* v) override { return Get(ch, &TDoubleChannel::gain, v); }
  BOOL GetCurrentGain(uint32_t ch, double* v) override { return Get(ch, &TDoubleChannel::currentGain, v); }
  BOOL SetNotchFilter(uint32_t ch, uint32_t notch, uint32_t on) override {
    // Notch checks the index before it runs the lambda, which is what keeps the array access in
    // range.
    return Notch(ch, notch, [&](TDoubleChannel& c) { c.notchOn[notch] = on != 0; });
  }
  BOOL GetNotchFilter(uint32_t ch, uint32_t notch, uint32_t* on) override {
    return Notch(ch, notch, [&](TDoubleChannel& c) { *on = c.notchOn[notch]; });
  }
  BOOL SetNotchFilterFrequency(uint32_t ch, uint32_t notch, int32_t hz) override {
    return Notch(ch, notch, [&](TDoubleChannel& c) { c.notchFrequency[notch] = hz; });
  }
  BOOL GetNotchFilterFrequency(uint32_t ch, uint32_t notch, int32_t* hz) override {
    return Notch(ch, notch, [&](TDoubleChannel& c) { *hz = c.notchFrequency[notch]; });
  }
  BOOL SetNotchFilterBandwidth(uint32_t ch, uint32_t notch, uint32_t hz) override {
    // Held to 1 to 3000: 0 becomes 1 and 5000 becomes 3000.
    return Notch(ch, notch, [&](TDoubleChannel& c) { c.notchBandwidth[notch] = hz == 0 ? 1 : (hz > 3000 ? 3000 : hz); });
  }
  BOOL GetNotchFilterBandwidth(uint32_t ch, uint32_t notch, uint32_t* hz) override {
    return Notch(ch, notch, [&](TDoubleChannel& c) { *hz = c.notchBandwidth[notch]; });
  }
  BOOL SetNotchFilterLength(uint32_t, uint32_t, uint32_t) override { return Unsupported("SetNotchFilterLength"); }
  BOOL GetNotchFilterLength(uint32_t, uint32_t, uint32_t*) override { return Unsupported("GetNotchFilterLength"); }
  BOOL SetDemodulatorMode(uint32_t ch, uint32_t mode) override {
    Log("SetDemodulatorMode " + std::to_string(ch) + " " + std::to_string(mode));
    return With(ch, [&](TDoubleChannel& c) {
      // Only the listed modes are taken. Another value fails with 87 and leaves the channel's mode
      // as it was.
      switch (mode) {
        case 0: case 1: case 2: case 4: case 5: case 8: case 13: case 14: case 18:
          c.mode = mode;
          return Ok();
        default:
          return Fail(87);
      }
    });
  }
  BOOL GetDemodulatorMode(uint32_t ch, uint32_t* mode) override { return Get(ch, &TDoubleChannel::mode, mode); }
  BOOL SetDemodulatorFrequency(uint32_t ch, int32_t hz) override { return Set(ch, &TDoubleChannel::demodFrequency, hz); }
  BOOL GetDemodulatorFrequency(uint32_t ch, int32_t* hz) override { return Get(ch, &TDoubleChannel::demodFrequency, hz); }
  BOOL SetDemodulatorFilterBandwidth(uint32_t ch, uint32_t hz) override {
    // Read before Set, so gLock isn't taken while channelLock is held. The width is held to 1 up
    // to this limit: with a limit of 20000, 25000 is stored as 20000 and 0 as 1.
    const uint32_t band = Script().ddc2Bandwidth;
    return Set(ch, &TDoubleChannel::bandwidth, hz == 0 ? 1u : (hz > band ? band : hz));
  }
  BOOL GetDemodulatorFilterBandwidth(uint32_t ch, uint32_t* hz) override { return Get(ch, &TDoubleChannel::bandwidth, hz); }
  BOOL SetDemodulatorFilterShift(uint32_t ch, int32_t hz) override { return Set(ch, &TDoubleChannel::filterShift, hz); }
  BOOL GetDemodulatorFilterShift(uint32_t ch, int32_t* hz) override { return Get(ch, &TDoubleChannel::filterShift, hz); }
  BOOL SetDemodulatorFilterLength(uint32_t ch, uint32_t taps) override { return Set(ch, &TDoubleChannel::filterLength, taps); }
  BOOL GetDemodulatorFilterLength(uint32_t ch, uint32_t* taps) override { return Get(ch, &TDoubleChannel::filterLength, taps); }
  BOOL SetDemodulatorParam(uint32_t ch, uint32_t code, const void* data, uint32_t size) override {
    Log("SetDemodulatorParam " + std::to_string(ch) + " " + std::to_string(code));
    // Param matches the size against the code before the lambda runs, so the copy can't run past
    // the field.
    return Param(ch, code, size, [&](void* field) { std::memcpy(field, data, size); });
  }
  BOOL GetDemodulatorParam(uint32_t ch, uint32_t code, void* data, uint32_t size) override {
    return Param(ch, code, size, [&](void* field) { std::memcpy(data, field, size); });
  }
  BOOL GetDemodulatorState(uint32_t ch, uint32_t code, void* data, uint32_t size) override {
    return With(ch, [&](TDoubleChannel& c) {
      // Each code has one exact size: code 5 the whole DRM status, codes 2 and 3 eight bytes,
      // codes 1, 4 and 6 four bytes. A different size fails with 87 and leaves the buffer
      // untouched.
      const uint32_t wanted = code == 5 ? sizeof(HalvexDRMStatus) : (code == 2 || code == 3 ? 8 : 4);
      if (!data || code < 1 || code > 6 || size != wanted) return Fail(87);
      // The reply starts as zeros. Only code 4 (the channel's tuning offset) and code 5 (the four
      // service flags) put scripted values in, so codes 1, 2, 3 and 6 read as zero.
      std::memset(data, 0, size);
      if (code == 4) std::memcpy(data, &c.tuningOffset, 4);
      if (code == 5) {
        HalvexDRMStatus* status = static_cast<HalvexDRMStatus*>(data);
        for (int i = 0; i < 4; ++i) status->Services[i].Flags = c.drmServiceFlags[i];
      }
      return Ok();
    });
  }
  BOOL StartAudio(uint32_t ch, uint32_t samples) override {
    Log("StartAudio " + std::to_string(ch) + " " + std::to_string(samples));
    // Sets only the audio flag; whether DDC2 is running isn't checked.
    return With(ch, [](TDoubleChannel& c) { c.audioRunning = true; return Ok(); });
  }
  BOOL StopAudio(uint32_t ch) override {
    Log("StopAudio " + std::to_string(ch));
    return With(ch, [](TDoubleChannel& c) { c.audioRunning = false; return Ok(); });
  }
  BOOL StartAudioPlayback(uint32_t ch, uint32_t samples) override {
    Log("StartAudioPlayback " + std::to_string(ch) + " " + std::to_string(samples));
    return With(ch, [](TDoubleChannel&) { return Ok(); });
  }
  BOOL PauseAudioPlayback(uint32_t ch) override {
    Log("PauseAudioPlayback " + std::to_string(ch));
    return With(ch, [](TDoubleChannel&) { return Ok(); });
  }
  BOOL ResumeAudioPlayback(uint32_t ch) override {
    Log("ResumeAudioPlayback " + std::to_string(ch));
    return With(ch, [](TDoubleChannel&) { return Ok(); });
  }
  BOOL SetAudioFilter(uint32_t ch, uint32_t on) override { return Set(ch, &TDoubleChannel::audioFilter, on != 0 ? 1u : 0u); }
  BOOL GetAudioFilter(uint32_t ch, uint32_t* on) override { return Get(ch, &TDoubleChannel::audioFilter, on); }
  BOOL SetAudioFilterParams(uint32_t ch, uint32_t low, uint32_t high, double tilt) override {
    return With(ch, [&](TDoubleChannel& c) {
      // Each edge is limited on its own: low to at most 23999, high to 1 to 24000. They aren't
      // compared, so a low edge above the high one is stored as given.
      c.audioLow = low > 23999 ? 23999 : low;
      c.audioHigh = high == 0 ? 1 : (high > 24000 ? 24000 : high);
      // Kept within -9.9 to 0: 3 becomes 0, -12 becomes -9.9 and -5 stays. The negated comparison
      // also catches NaN, which compares false with everything and so ends as -9.9.
      c.deEmphasis = tilt > 0 ? 0 : (!(tilt >= -9.9) ? -9.9 : tilt);
      return Ok();
    });
  }
  BOOL GetAudioFilterParams(uint32_t ch, uint32_t* low, uint32_t* high, double* tilt) override {
    return With(ch, [&](TDoubleChannel& c) {
      if (!low || !high || !tilt) return Fail(87);
      *low = c.audioLow;
      *high = c.audioHigh;
      *tilt = c.deEmphasis;
      return Ok();
    });
  }
  BOOL SetAudioFilterLength(uint32_t, uint32_t) override { return Unsupported("SetAudioFilterLength"); }
  BOOL GetAudioFilterLength(uint32_t, uint32_t*) override { return Unsupported("GetAudioFilterLength"); }
  BOOL SetAudioGain(uint32_t ch, double v) override { return Set(ch, &TDoubleChannel::audioGain, v); }
  BOOL GetAudioGain(uint32_t ch, double* v) override { return Get(ch, &TDoubleChannel::audioGain, v); }
  BOOL SetVolume(uint32_t ch, uint8_t v) override {
    // The log shows the value asked for, not the one stored: a volume of 40 is logged as 40 and
    // kept as 31.
    Log("SetVolume " + std::to_string(ch) + " " + std::to_string(v));
    return Set(ch, &TDoubleChannel::volume, static_cast<uint8_t>(v > 31 ? 31 : v));
  }
  BOOL GetVolume(uint32_t ch, uint8_t* v) override { return Get(ch, &TDoubleChannel::volume, v); }
  BOOL SetMute(uint32_t, uint32_t) override { return Unsupported("SetMute"); }
  BOOL GetMute(uint32_t, uint32_t*) override { return Unsupported("GetMute"); }
  BOOL Reserved96() override { return Unsupported("Reserved96"); }
  BOOL Reserved97() override { return Unsupported("Reserved97"); }
  // With a script's compensation ramp: point i of n is -3 + 6 i / (n - 1) dB
  // whatever the centre and width.
  BOOL GetSpectrumCompensation(uint32_t, uint32_t, float* buffer, uint32_t count) override {
    // Without the ramp the call is logged by Unsupported and fails with 50; with it the call
    // succeeds and leaves no log line.
    if (!Script().compensationRamp) return Unsupported("GetSpectrumCompensation");
    if (!open) return Fail(6);
    if (!buffer) return Fail(87);
    // Five points give -3, -1.5, 0, 1.5 and 3. A single point gets 0, which avoids dividing by
    // count - 1 = 0.
    for (uint32_t i = 0; i < count; ++i)
      buffer[i] = count > 1 ? -3.0f + 6.0f * static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
    return Ok();
  }
  BOOL SetFrequency(uint32_t, uint32_t) override { return Unsupported("SetFrequency"); }
  BOOL GetFrequency(uint32_t, uint32_t*) override { return Unsupported("GetFrequency"); }
  BOOL GetTemperature(uint32_t*) override { return Unsupported("GetTemperature"); }
  BOOL GetDeviceState(uint32_t* state) override {
    // A negative scripted state means the receiver doesn't offer the call; 0 and above is returned
    // as the state.
    const int scripted = Script().deviceState;
    if (scripted < 0 || !state) return Unsupported("GetDeviceState");
    Log("GetDeviceState");
    *state = static_cast<uint32_t>(scripted);
    return Ok();
  }
  // The DAC routing word: the low six bits are kept, as the receiver does.
  BOOL SetDAC(uint32_t word) override {
    Log("SetDAC " + std::to_string(word));
    // The log has the whole word and the field only its low six bits: 0xFF is logged as 255 and
    // reads back as 0x3F.
    dacWord = word & 0x3F;
    return Ok();
  }
  BOOL GetDAC(uint32_t* word) override {
    Log("GetDAC");
    if (!word) return Fail(87);
    *word = dacWord;
    return Ok();
  }
  BOOL SetBuiltInTest(uint32_t) override { return Unsupported("SetBuiltInTest"); }
  BOOL GetBuiltInTest(uint32_t*) override { return Unsupported("GetBuiltInTest"); }

private:
  // Clears the last error, so a code left by an earlier failure isn't taken for the result of this
  // call.
  static BOOL Ok() {
    SetLastError(0);
    return TRUE;
  }
  static BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
  }
  // Logs the bare name without arguments, then fails with 50, so a test can tell that the call was
  // made.
  static BOOL Unsupported(const char* name) {
    Log(name);
    return Fail(50);
  }

 public:
  // Null when the device is closed or the index is beyond the receiver's channels. The second
  // bound protects the array when a script asks for more than 32. Takes no lock: With calls it
  // with channelLock already held.
  TDoubleChannel* Channel(uint32_t ch) { return open && ch < info.ChannelCount && ch < kChannels ? &channels[ch] : nullptr; }

 private:
  static constexpr uint32_t kChannels = 32;
  // The common way to a channel's state: fails with 6 when closed and 87 for a bad channel, and
  // otherwise returns what f returns. f runs under channelLock, which isn't recursive, so it must
  // not call With, Get, Set or another channel method of the device.
  template <class F>
  BOOL With(uint32_t ch, F f) {
    if (!open) return Fail(6);
    std::lock_guard<std::mutex> hold(channelLock);
    TDoubleChannel* c = Channel(ch);
    if (!c) return Fail(87);
    return f(*c);
  }
  // The value has a type of its own, so a caller may pass something that is then converted to the
  // field's type; limits have to be applied before the call.
  template <class T, class V>
  BOOL Set(uint32_t ch, T TDoubleChannel::*field, V value) {
    return With(ch, [&](TDoubleChannel& c) {
      c.*field = static_cast<T>(value);
      return Ok();
    });
  }
  // The field and the output share one type, so a getter whose pointer doesn't match the field
  // fails to compile. A null pointer gives 87.
  template <class T>
  BOOL Get(uint32_t ch, T TDoubleChannel::*field, T* out) {
    return With(ch, [&](TDoubleChannel& c) {
      if (!out) return Fail(87);
      *out = c.*field;
      return Ok();
    });
  }
  // A channel has two notches, 0 and 1. A higher index fails with 87 before f runs, so f may index
  // the notch arrays directly.
  template <class F>
  BOOL Notch(uint32_t ch, uint32_t notch, F f) {
    return With(ch, [&](TDoubleChannel& c) {
      if (notch >= 2) return Fail(87);
      f(c);
      return Ok();
    });
  }
  // Parameters 1 and 3 to 7 hold 4 bytes, parameter 2 holds 8.
  template <class F>
  BOOL Param(uint32_t ch, uint32_t code, uint32_t size, F f) {
    // The code itself is the index into params, so code 7 needs an eighth slot; code 2 goes to
    // captureRange instead. A code with the wrong size fails with 87 and f isn't run.
    return With(ch, [&](TDoubleChannel& c) {
      if (code == 2 && size == 8) {
        f(c.captureRange);
        return Ok();
      }
      if (code >= 1 && code <= 7 && code != 2 && size == 4) {
        f(&c.params[code]);
        return Ok();
      }
      return Fail(87);
    });
  }

  std::mutex channelLock;  // the channels' state: set on the GUI thread, read on stream threads
  TDoubleChannel channels[kChannels];

  // The creator holds the first reference, so a single Release without any AddRef deletes the
  // object.
  volatile LONG refs = 1;
  uint32_t dacWord = 0;
  bool open = false;
  bool power = false;
  bool externalReference = false;
  uint32_t attenuator = 0;
  uint32_t preselectorLow = 0, preselectorHigh = 50000000;  // as the last SetPreselectors left them
  uint32_t ddc1Type = 0;
  uint32_t ddc1Frequency = 0;
  // Held from a successful Open to Close; stays null for the demo receiver.
  HANDLE mutex = nullptr;
  HalvexDeviceInfo info = {};
  // Not owned: no reference is taken or given back, so whoever sets it must keep it alive.
  IHalvexDeviceCallback* callback = nullptr;
};

// Serves a snapshot: the list is empty until Enumerate is called, and the count and indices refer
// to the last such call, even if receivers have been opened or closed since.
class TDoubleEnumerator : public IHalvexDeviceEnumerator {
public:
  TDoubleEnumerator() { Count(1); }
  virtual ~TDoubleEnumerator() = default;
  uint32_t AddRef() override { return static_cast<uint32_t>(InterlockedIncrement(&refs)); }
  uint32_t Release() override {
    LONG left = InterlockedDecrement(&refs);
    if (left == 0) {
      Count(-1);
      delete this;
    }
    return static_cast<uint32_t>(left);
  }
  BOOL Enumerate() override {
    Log("Enumerate");
    TDoubleScript script = Script();
    list.clear();
    for (size_t i = 0; i < script.receivers.size(); ++i) {
      const TDoubleReceiver& r = script.receivers[i];
      // Leaves out receivers in use by this or another process. The test goes by serial, so when
      // two entries share one, opening either hides both.
      if (IsTaken(script, r.serial)) continue;
      HalvexDeviceInfo info;
      // The path carries the position in the script, not in the list. If entry 0 is taken and
      // entry 1 is free, list item 0 gets the path ending in "#1", and Open finds the right entry
      // from it.
      FillInfo(&info, r.serial, r.channels, DevicePath(i));
      list.push_back(info);
    }
    SetLastError(0);
    return TRUE;
  }
  uint32_t GetCount() override { return static_cast<uint32_t>(list.size()); }
  BOOL GetDeviceInfo(uint32_t index, HalvexDeviceInfo* info, uint32_t size) override {
    // Before the first Enumerate every index fails here, since the list is empty.
    if (!info || size != sizeof *info || index >= list.size()) {
      SetLastError(87);
      return FALSE;
    }
    *info = list[index];
    SetLastError(0);
    return TRUE;
  }

private:
  volatile LONG refs = 1;
  std::vector<HalvexDeviceInfo> list;
};

// The EEPROM and compensation objects: they hold their device and fail
// everything else.
template <class I>
class TDoubleAux : public I {
public:
  // Keeps the pointer and not a copy, so the name must outlive the object; the classes below pass
  // string literals.
  explicit TDoubleAux(const char* name) : name(name) { Count(1); }
  virtual ~TDoubleAux() = default;
  uint32_t AddRef() override { return static_cast<uint32_t>(InterlockedIncrement(&refs)); }
  uint32_t Release() override {
    LONG left = InterlockedDecrement(&refs);
    if (left == 0) {
      Log(std::string(name) + " Release");
      // Gives back the reference on the device, which may be the last and delete it. The log then
      // shows this object's release first and the device's after it.
      SetDevice(nullptr);
      Count(-1);
      delete this;
    }
    return static_cast<uint32_t>(left);
  }
  void SetDevice(IHalvexDevice* next) override {
    // The new device is referenced before the old one is released. When both are the same, the
    // other order could delete it in between.
    if (next) next->AddRef();
    if (device) device->Release();
    device = next;
  }
  // Adds no reference, so the caller must not release the result unless it calls AddRef first.
  IHalvexDevice* GetDevice() override { return device; }

protected:
  static BOOL Fail() {
    SetLastError(50);
    return FALSE;
  }
  const char* name;
  volatile LONG refs = 1;
  IHalvexDevice* device = nullptr;
};

class TDoubleEEPROM : public TDoubleAux<IHalvexEEPROM> {
public:
  TDoubleEEPROM() : TDoubleAux("EEPROM") {}
  BOOL ReadEEPROM(uint16_t, void*, uint16_t) override { return Fail(); }
  BOOL WriteEEPROM(uint16_t, const void*, uint16_t) override { return Fail(); }
  BOOL Reserved6() override { return Fail(); }
  BOOL CalibrateFrequency(int32_t, uint32_t) override { return Fail(); }
  BOOL SetCalibration(double, uint32_t) override { return Fail(); }
  BOOL GetCalibration(double*) override { return Fail(); }
};

class TDoubleCompensation : public TDoubleAux<IHalvexSpectrumCompensation> {
public:
  TDoubleCompensation() : TDoubleAux("Compensation") {}
  BOOL SetCompensation(const float* table, uint32_t count) override {
    std::lock_guard<std::mutex> hold(gLock);
    // Recorded before the device check, so a test sees the table even when the call fails for want
    // of a device. For a null table the count is ignored.
    gCompensations.push_back(table ? std::vector<float>(table, table + count) : std::vector<float>());
    if (!device) {
      SetLastError(6);
      return FALSE;
    }
    return TRUE;
  }
};

}  // namespace

// Gives a test direct access to a channel's state. The cast yields null for a null pointer or a
// device of another class. No lock is taken, so the caller must see to it that no other thread
// changes the channel meanwhile.
TDoubleChannel* DoubleChannel(IHalvexDevice* device, uint32_t channel) {
  TDoubleDevice* d = dynamic_cast<TDoubleDevice*>(device);
  return d ? d->Channel(channel) : nullptr;
}

// Reads one setting per line, its first word choosing the field. Blank lines and unknown words are
// skipped, and what isn't mentioned keeps its default. The line receiver "AB 1" channels=2
// failopen adds a receiver with serial AB 1, two channels and a refused Open.
TDoubleScript TDoubleScript::Parse(const std::string& text) {
  TDoubleScript script;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // getline leaves the carriage return of a CR LF ending, which would otherwise become part of a
    // log path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "receiver") {
      TDoubleReceiver r;
      words >> std::ws;
      // Quotes keep the blanks inside a serial, such as trailing ones; an unquoted serial ends at
      // the first blank.
      if (words.peek() == '"') {
        words.get();
        std::getline(words, r.serial, '"');
      } else {
        words >> r.serial;
      }
      // The options may come in any order, and unknown ones are skipped. The text after
      // "channels=" must start with a number, as std::stoul throws otherwise.
      while (words >> word) {
        if (word == "failopen") r.failOpen = true;
        else if (word.rfind("channels=", 0) == 0) r.channels = static_cast<uint32_t>(std::stoul(word.substr(9)));
      }
      script.receivers.push_back(r);
    } else if (word == "nodevice") {
      script.noDevice = true;
    } else if (word == "noenumerator") {
      script.noEnumerator = true;
    } else if (word == "noaux") {
      script.noAux = true;
    } else if (word == "demochannels") {
      words >> script.demoChannels;
    } else if (word == "mutexprefix") {
      words >> script.mutexPrefix;
    } else if (word == "log") {
      words >> std::ws;
      // Takes the rest of the line, so the path may contain blanks.
      std::getline(words, script.logPath);
    }
  }
  return script;
}

// Replaces the whole script but leaves the call log, the recorded tables and living objects alone.
// Open devices see the new values at their next look at the script, while the device information
// filled in by Open stays as it was.
void SetDoubleScript(const TDoubleScript& script) {
  std::lock_guard<std::mutex> hold(gLock);
  gScript = script;
}

// Null removes the hook. A call that has already loaded the old one may still run it.
void SetDoubleLevelHook(TDoubleLevelHook hook) { gLevelHook.store(hook); }

// A copy, so the result doesn't change while a test searches it and later calls add lines.
std::vector<std::string> DoubleCalls() {
  std::lock_guard<std::mutex> hold(gLock);
  return gCalls;
}

void ClearDoubleCalls() {
  std::lock_guard<std::mutex> hold(gLock);
  gCalls.clear();
}

std::vector<std::vector<float>> DoubleCompensations() {
  std::lock_guard<std::mutex> hold(gLock);
  return gCompensations;
}

void ClearDoubleCompensations() {
  std::lock_guard<std::mutex> hold(gLock);
  gCompensations.clear();
}

int LiveDoubleObjects() {
  std::lock_guard<std::mutex> hold(gLock);
  return gLive;
}

// The library's factory function: makes the double for the interface id and hands it over with one
// reference, which the caller must release. An unknown id and one the script withholds look the
// same to the caller: a null object, error 87 and FALSE.
BOOL __stdcall DoubleCreateInstance(uint32_t id, void** object) {
  if (!object) {
    SetLastError(87);
    return FALSE;
  }
  *object = nullptr;
  TDoubleScript script = Script();
  switch (id) {
    case IID_IHalvexDevice:
      // Converted to the interface before it becomes a void pointer, because the caller turns that
      // pointer straight back into the interface.
      if (!script.noDevice) *object = static_cast<IHalvexDevice*>(new TDoubleDevice);
      break;
    case IID_IHalvexDeviceEnumerator:
      if (!script.noEnumerator) *object = static_cast<IHalvexDeviceEnumerator*>(new TDoubleEnumerator);
      break;
    case IID_IHalvexEEPROM:
      if (!script.noAux) *object = static_cast<IHalvexEEPROM*>(new TDoubleEEPROM);
      break;
    case IID_IHalvexSpectrumCompensation:
      if (!script.noAux) *object = static_cast<IHalvexSpectrumCompensation*>(new TDoubleCompensation);
      break;
    default:
      break;
  }
  // Set last, after the allocation and constructor, so nothing they call can overwrite the code
  // the caller reads.
  SetLastError(*object ? 0 : 87);
  return *object != nullptr;
}
