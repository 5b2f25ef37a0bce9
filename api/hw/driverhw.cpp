// TDriverHw, control side: control requests on the device-I/O boundary, the
// EEPROM copy and what is derived from it, power-on with the FPGA upload, the
// front-end control register, frequency and phase words, calibration, level
// correction, the configuration flash and the driver's device event.
#include "driverhw.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "apicore.h"
#include "deviceio.h"
#include "ddctables.h"

namespace halvex {

const char kFpgaDebugFileName[] = "fpga_debug.rbf";

namespace {

constexpr uint32_t kNominalCalibration = 1000000000;
constexpr DWORD kErrorNoFpgaImage = 1359;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t SetBits(uint32_t value, uint32_t mask, uint32_t bits) { return (value & ~mask) | (bits & mask); }
uint32_t Bit(uint32_t n, bool on) { return on ? 1u << n : 0u; }

// The line through two entries at hz; equal frequencies give the first's value.
float Line(const TLevelEntry& a, const TLevelEntry& b, double hz) {
  if (a.Frequency == b.Frequency) return a.Value;
  return static_cast<float>(a.Value + (b.Value - a.Value) * (hz - a.Frequency) / (double(b.Frequency) - a.Frequency));
}

}  // namespace

// --- free helpers ---------------------------------------------------------------------

void ParseLevelTables(const uint8_t* image, std::vector<TLevelEntry> tables[2]) {
  tables[0].clear();
  tables[1].clear();
  if (U32(image + 256) != 2) return;
  size_t pos = 260;
  for (int t = 0; t < 2; ++t) {
    if (pos + 2 > HALVEX_EEPROM_SIZE) return;
    const uint32_t n = U16(image + pos);
    const size_t first = pos + 2;
    pos = first + 3 * size_t(n);  // the next table follows the whole count
    for (uint32_t i = 0; i < n && first + 3 * (i + 1) <= HALVEX_EEPROM_SIZE; ++i) {
      const uint8_t* e = image + first + 3 * i;
      tables[t].push_back({int32_t(U16(e)) * 1000, static_cast<int8_t>(e[2]) / 3.0f});
    }
  }
}

uint32_t DDC1FrequencyWord(uint32_t hz, uint32_t reference, bool inverted) {
  // An inverted spectrum is mirrored at the ADC's Nyquist frequency.
  const int64_t f = inverted ? int64_t(HALVEX_ADC_SAMPLING_RATE / 2) - hz : -int64_t(hz);
  return static_cast<uint32_t>(f * (int64_t(1) << 32) * 10 / int64_t(reference));
}

uint32_t DDC1PhaseWord(double degrees) { return static_cast<uint32_t>(static_cast<int64_t>(degrees * 11930464.711111112)); }

// --- life ------------------------------------------------------------------------------

TDriverHw::TDriverHw(TDriverOwner* owner, HANDLE device, const char* path) : TDriver(owner), Device(device) {
  InitializeCriticalSectionAndSpinCount(&controlLock_, 3000);
  controlRequest_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  strncpy(Info.DevicePath, path, sizeof Info.DevicePath - 1);
  Info.InterfaceType = HALVEX_INTERFACE_TYPE_PCIE;
}

TDriverHw::~TDriverHw() {
  StopNotificationThread();
  if (Device != INVALID_HANDLE_VALUE) DeviceIo().Close(Device);
  if (controlRequest_.hEvent) CloseHandle(controlRequest_.hEvent);
  DeleteCriticalSection(&controlLock_);
}

DWORD TDriverHw::DeviceControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
  IDeviceIo& io = DeviceIo();
  // The first caller takes the shared slot; a concurrent one gets a private
  // request so that no control call waits for another.
  const bool shared = controlRequest_.hEvent && TryEnterCriticalSection(&controlLock_);
  OVERLAPPED own{};
  OVERLAPPED* request = &controlRequest_;
  if (!shared) {
    own.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!own.hEvent) return GetLastError();
    request = &own;
  }
  DWORD err = io.Control(Device, code, in, inSize, out, outSize, request, nullptr);
  if (err == ERROR_IO_PENDING) err = io.Result(Device, request, true, nullptr);
  if (shared) LeaveCriticalSection(&controlLock_);
  else CloseHandle(own.hEvent);
  return err;
}

// --- device information and the EEPROM copy ----------------------------------------------

DWORD TDriverHw::ReadDeviceInfo() {
  auto info = std::make_unique<HalvexDriverDeviceInfo>();
  if (DWORD err = DeviceControl(IOCTL_HALVEX_GET_DEVICE_INFO, nullptr, 0, info.get(), sizeof *info)) return err;
  if (info->EEPROM[1] != 6) return ERROR_NOT_SUPPORTED;  // not this receiver model
  memcpy(Info.SerialNumber, info->SerialNumber, 8);
  Info.SerialNumber[8] = 0;
  memcpy(EEPROM, info->EEPROM, sizeof EEPROM);
  ParseEEPROM();
  ControlRegister = SetBits(ControlRegister, 1u << 14, Bit(14, !(Info.Flags & HALVEX_DEVICE_FLAG_BUILT_IN_TEST)));
  return 0;
}

void TDriverHw::ParseEEPROM() {
  Info.EEPROMVersion = EEPROM[0];
  Info.HWVersion = U16(EEPROM + 2);
  Info.FWVersion = U16(EEPROM + 4);
  Info.Flags = EEPROM[20];
  if (Info.FWVersion < 773) Info.Flags &= ~static_cast<uint32_t>(HALVEX_DEVICE_FLAG_COHERENT);
  CalibrationWord = U32(EEPROM + 16);
  if (CalibrationWord == 0) CalibrationWord = kNominalCalibration;
  ADCRate = CalibrationWord / 10;
  ResendRunningFrequencies();
  ParseLevelTables(EEPROM, LevelTables);
}

BOOL TDriverHw::ReadEEPROM(uint16_t offset, void* buffer, uint16_t length) {
  if (uint32_t(offset) + length > HALVEX_EEPROM_SIZE || (length && !buffer)) return Fail(ERROR_INVALID_PARAMETER);
  if (length) memcpy(buffer, EEPROM + offset, length);
  return Succeed();
}

BOOL TDriverHw::WriteEEPROM(uint16_t offset, const void* data, uint16_t length) {
  HalvexEEPROMRequest range{offset, length};
  if (DWORD err = DeviceControl(IOCTL_HALVEX_WRITE_EEPROM, &range, sizeof range, const_cast<void*>(data), length))
    return Fail(err);
  // The read-back goes through a copy, so that a failed one leaves the cache
  // as it was; its failure is the operation's (the write's outcome is unknown).
  std::unique_ptr<uint8_t[]> back(new (std::nothrow) uint8_t[length ? length : 1]);
  if (!back) return Fail(ERROR_OUTOFMEMORY);
  if (DWORD err = DeviceControl(IOCTL_HALVEX_READ_EEPROM, &range, sizeof range, back.get(), length)) return Fail(err);
  memcpy(EEPROM + offset, back.get(), length);
  ParseEEPROM();
  return Succeed();
}

// --- power and the FPGA ------------------------------------------------------------------

DWORD TDriverHw::SwitchPower(bool on) {
  uint32_t value = on ? 1 : 0;
  if (on) {
    if (DWORD err = StartNotificationThread()) return err;
  }
  if (DWORD err = DeviceControl(IOCTL_HALVEX_SET_POWER, &value, 4, nullptr, 0)) {
    if (on) StopNotificationThread();
    return err;
  }
  if (!on) {
    StopNotificationThread();
    return 0;
  }
  const uint32_t off = 0;
  FPGAFileAccepted = 0;
  if (DWORD err = LoadFPGA()) {
    DeviceControl(IOCTL_HALVEX_SET_POWER, &off, 4, nullptr, 0);
    StopNotificationThread();
    return err;
  }
  Powered = 1;
  WriteControlRegister(ControlRegister);
  Pause(100);
  if (ControlMode == 0) return 0;
  if (DWORD err = LoadFPGA()) {
    Powered = 0;
    DeviceControl(IOCTL_HALVEX_SET_POWER, &off, 4, nullptr, 0);
    StopNotificationThread();
    return err;
  }
  Pause(10);
  WriteControlRegister(ControlRegister);
  Pause(100);
  return 0;
}

DWORD TDriverHw::LoadFPGA() {
  // A developer's image beside the host program takes precedence once the
  // user agrees. It is opened for reading with read sharing only, so it
  // cannot change between the size check and the read.
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  char* slash = n && n < MAX_PATH ? strrchr(path, '\\') : nullptr;
  if (slash && size_t(slash + 1 - path) + sizeof kFpgaDebugFileName <= MAX_PATH) {
    memcpy(slash + 1, kFpgaDebugFileName, sizeof kFpgaDebugFileName);
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER size{};
      bool use = GetFileSizeEx(file, &size) && size.QuadPart == HALVEX_FPGA_IMAGE_SIZE;
      if (use && !FPGAFileAccepted) {
        char caption[64];
        snprintf(caption, sizeof caption, "HalvexAPI - %s", Info.SerialNumber);
        use = ShowMessageBox(nullptr, "Do you want to use fpga_debug.rbf?", caption,
                             MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST) == IDYES;
      }
      if (use) {
        FPGAFileAccepted = 1;
        void* image = PageAlloc(HALVEX_FPGA_IMAGE_SIZE);
        DWORD err = image ? 0 : ERROR_OUTOFMEMORY;
        DWORD got = 0;
        if (!err && !ReadFile(file, image, HALVEX_FPGA_IMAGE_SIZE, &got, nullptr)) err = GetLastError();
        if (!err && got != HALVEX_FPGA_IMAGE_SIZE) err = ERROR_HANDLE_EOF;
        CloseHandle(file);
        if (!err) err = DeviceControl(IOCTL_HALVEX_LOAD_FPGA, nullptr, 0, image, HALVEX_FPGA_IMAGE_SIZE);
        PageFree(image);
        return err;
      }
      CloseHandle(file);
    }
  }
  HMODULE module = LibraryModule();
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(GetFPGAResourceId()), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (!found || SizeofResource(module, found) != HALVEX_FPGA_IMAGE_SIZE) return kErrorNoFpgaImage;
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return GetLastError();
  void* image = LockResource(loaded);
  if (!image) return ERROR_OUTOFMEMORY;
  return DeviceControl(IOCTL_HALVEX_LOAD_FPGA, nullptr, 0, image, HALVEX_FPGA_IMAGE_SIZE);
}

// --- the device event ------------------------------------------------------------------

DWORD TDriverHw::StartNotificationThread() {
  return notificationThread_.Start(&TDriverHw::NotificationEntry, this, THREAD_PRIORITY_NORMAL);
}

void TDriverHw::StopNotificationThread() { notificationThread_.Stop(); }

void TDriverHw::NotificationEntry(void* self) { static_cast<TDriverHw*>(self)->WaitNotification(); }

void TDriverHw::WaitNotification() {
  IDeviceIo& io = DeviceIo();
  OVERLAPPED request{};
  request.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!request.hEvent) return;
  DWORD err = io.Control(Device, IOCTL_HALVEX_WAIT_NOTIFICATION, nullptr, 0, nullptr, 0, &request, nullptr);
  if (err == 0) {
    PowerLost.store(1);
  } else if (err == ERROR_IO_PENDING) {
    HANDLE waits[2] = {notificationThread_.StopEvent(), request.hEvent};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
      io.CancelThreadIo(Device);
      io.Result(Device, &request, true, nullptr);
    } else {
      io.Result(Device, &request, true, nullptr);
      PowerLost.store(1);  // whatever the status: the driver has switched the receiver off
    }
  }
  CloseHandle(request.hEvent);
}

// --- front end -------------------------------------------------------------------------

DWORD TDriverHw::WriteControlRegister(uint32_t value) {
  if (!Powered) {
    ControlRegister = value;  // reaches the hardware at power-on
    return 0;
  }
  const uint32_t code = Info.HWVersion < 266 ? IOCTL_HALVEX_WRITE_CONTROL : IOCTL_HALVEX_WRITE_CONTROL2;
  if (DWORD err = DeviceControl(code, &value, 4, nullptr, 0)) return err;
  ControlRegister = value;
  return 0;
}

DWORD TDriverHw::SetAttenuator(uint32_t level) {
  return WriteControlRegister(SetBits(ControlRegister, 7u << 2, (level & 7) << 2));
}

DWORD TDriverHw::SetPreamp(bool on) { return WriteControlRegister(SetBits(ControlRegister, 1u << 1, Bit(1, on))); }

DWORD TDriverHw::SetPreselectors(uint32_t bits) {
  return WriteControlRegister(SetBits(ControlRegister, 0xFFu << 5, (bits & 0xFF) << 5));
}

DWORD TDriverHw::SetExternalReference(uint32_t on) {
  if (!(Info.Flags & HALVEX_DEVICE_FLAG_EXTERNAL_REFERENCE)) return on ? ERROR_NOT_SUPPORTED : 0;
  uint32_t v = SetBits(ControlRegister, 1u, Bit(0, on && ControlMode != 2));
  if (!(Info.Flags & HALVEX_DEVICE_FLAG_BUILT_IN_TEST)) v = SetBits(v, 1u << 14, Bit(14, !on && ControlMode != 2));
  return WriteControlRegister(v);
}

DWORD TDriverHw::SetBuiltInTest(uint32_t on) {
  if (!(Info.Flags & HALVEX_DEVICE_FLAG_BUILT_IN_TEST)) return on ? ERROR_NOT_SUPPORTED : 0;
  return WriteControlRegister(SetBits(ControlRegister, 1u << 14, Bit(14, on)));
}

DWORD TDriverHw::SetControlMode(uint32_t mode) {
  uint32_t v = SetBits(ControlRegister, 1u, Bit(0, ExternalReference && mode != 2));
  v = SetBits(v, 1u << 13, Bit(13, mode != 2));
  if (!(Info.Flags & HALVEX_DEVICE_FLAG_BUILT_IN_TEST)) v = SetBits(v, 1u << 14, Bit(14, !ExternalReference && mode != 2));
  if (DWORD err = WriteControlRegister(v)) return err;
  Pause(2);
  return 0;
}

DWORD TDriverHw::SetADCNoiseBlanker(uint16_t threshold) {
  return DeviceControl(IOCTL_HALVEX_SET_ADC_NOISE_BLANKER, &threshold, 2, nullptr, 0);
}

// --- frequency and phase words ---------------------------------------------------------

uint32_t TDriverHw::Reference() const {
  return (ExternalReference || ControlMode != 0) ? kNominalCalibration : CalibrationWord;
}

uint32_t TDriverHw::WidebandFrequencyWord(uint32_t hz) const {
  return static_cast<uint32_t>(-(int64_t(hz) * (int64_t(1) << 32) / int64_t(Wideband.SampleRate)));
}

DWORD TDriverHw::SendDDC1Frequency(uint32_t stream, uint32_t hz) {
  const uint32_t word = DDC1FrequencyWord(hz, Reference(), Inverted != 0);
  return DeviceControl(IOCTL_HALVEX_SET_DDC1_FREQUENCY + stream * HALVEX_DDC1_STREAM2_OFFSET, &word, 4, nullptr, 0);
}

void TDriverHw::ResendRunningFrequencies() {
  for (uint32_t i = 0; i < 2; ++i)
    if (Streams[i].Running) SendDDC1Frequency(i, Streams[i].Frequency);
}

BOOL TDriverHw::SetDDC1Frequency(uint32_t stream, uint32_t hz) {
  if (stream > 1) return Fail(ERROR_INVALID_PARAMETER);
  if (Streams[stream].Running) {
    if (DWORD err = SendDDC1Frequency(stream, hz)) return Fail(err);
  }
  Streams[stream].Frequency = hz;
  return Succeed();
}

BOOL TDriverHw::SetDDC1Phase(uint32_t stream, double degrees) {
  if (stream > 1) return Fail(ERROR_INVALID_PARAMETER);
  if (Streams[stream].Running) {
    const uint32_t word = DDC1PhaseWord(degrees);
    if (DWORD err = DeviceControl(IOCTL_HALVEX_SET_DDC1_PHASE + stream * HALVEX_DDC1_STREAM2_OFFSET, &word, 4,
                                  nullptr, 0))
      return Fail(err);
  }
  Streams[stream].Phase = degrees;
  return Succeed();
}

BOOL TDriverHw::SetInverted(uint32_t on) {
  Inverted = on;
  ResendRunningFrequencies();
  return Succeed();
}

void TDriverHw::ApplyFrequencies() { ResendRunningFrequencies(); }

BOOL TDriverHw::SetWidebandFrequency(uint32_t hz) {
  if (Wideband.Running) {
    const uint32_t word = WidebandFrequencyWord(hz);
    if (DWORD err = DeviceControl(IOCTL_HALVEX_SET_WIDEBAND_FREQUENCY, &word, 4, nullptr, 0)) return Fail(err);
  }
  Wideband.Frequency = hz;
  return Succeed();
}

// --- calibration -------------------------------------------------------------------------

BOOL TDriverHw::ApplyCalibrationWord(uint64_t word, uint32_t store) {
  uint32_t w = static_cast<uint32_t>(word);
  if (w == 0) w = kNominalCalibration;
  CalibrationWord = w;
  ADCRate = w / 10;
  ResendRunningFrequencies();
  if (store) {
    const uint8_t bytes[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    if (!WriteEEPROM(16, bytes, 4)) return FALSE;  // the new word stays active
    memcpy(EEPROM + 16, bytes, 4);
    CalibrationWord = w;
    ADCRate = w / 10;
  }
  return Succeed();
}

BOOL TDriverHw::SetCalibration(double ppm, uint32_t store) {
  return ApplyCalibrationWord(static_cast<uint64_t>(int64_t(kNominalCalibration) + llround(ppm * 1000)), store);
}

BOOL TDriverHw::CalibrateFrequency(int32_t offsetHz, uint32_t measuredAtHz, uint32_t store) {
  // Scales the word in use (a stored 0 stands for the nominal one).
  const int64_t f = measuredAtHz ? measuredAtHz : 1;
  const int64_t measured = f + offsetHz > 0 ? f + offsetHz : 0;
  return ApplyCalibrationWord(uint64_t(CalibrationWord) * uint64_t(measured) / uint64_t(f), store);
}

BOOL TDriverHw::GetCalibration(double* ppm) {
  if (!ppm) return Fail(ERROR_INVALID_PARAMETER);
  *ppm = (int64_t(CalibrationWord) - int64_t(kNominalCalibration)) * 0.001;
  return Succeed();
}

// --- level correction ----------------------------------------------------------------------

float TDriverHw::GetLevelCalibration(uint32_t hz) {
  if (hz > HALVEX_MAX_FREQUENCY) hz = HALVEX_MAX_FREQUENCY;
  const std::vector<TLevelEntry>& t = ActiveLevelTable();
  const float base = 3.0f * Attenuator;
  if (t.empty()) return Preamp ? base - 10.0f : base;
  if (t.size() == 1) return base + t[0].Value;
  size_t i = 0;
  while (i < t.size() && t[i].Frequency <= int64_t(hz)) ++i;
  if (i == 0) i = 1;  // below the first entry: the line through the first two
  if (i == t.size()) i = t.size() - 1;  // at or above the last: through the last two
  return base + Line(t[i - 1], t[i], hz);
}

BOOL TDriverHw::GetSpectrumCompensation(uint32_t centreHz, uint32_t spanHz, float* out, uint32_t count) {
  if (!out || count == 0) return Succeed();
  const std::vector<TLevelEntry>& t = ActiveLevelTable();
  const float base = 3.0f * Attenuator - ((Preamp && t.empty()) ? 10.0f : 0.0f);
  auto put = [&](uint32_t k, float v) { out[Inverted ? count - 1 - k : k] = v; };
  const double lo = centreHz - spanHz / 2.0, hi = centreHz + spanHz / 2.0, step = double(spanHz) / count;
  for (uint32_t k = 0; k < count; ++k) {
    float v = base;
    if (t.size() == 1 || (!t.empty() && t.front().Frequency >= hi)) {
      v = base + t.front().Value;
    } else if (!t.empty() && t.back().Frequency <= lo) {
      v = base + t.back().Value;
    } else if (!t.empty()) {
      const double x = lo + k * step;
      if (x <= t.front().Frequency) {
        v = base + t.front().Value;  // held, not extended
      } else if (x >= t.back().Frequency) {
        v = base + t.back().Value;
      } else {
        size_t j = 0;
        while (j + 2 < t.size() && t[j + 1].Frequency <= x) ++j;
        v = base + (t[j].Value == t[j + 1].Value ? t[j].Value : Line(t[j], t[j + 1], x));
      }
    }
    put(k, v);
  }
  return Succeed();
}

// --- readings and synchronisation --------------------------------------------------------

BOOL TDriverHw::GetPower() {
  uint32_t word = 0;
  if (DWORD err = DeviceControl(IOCTL_HALVEX_GET_POWER, nullptr, 0, &word, 4)) return Fail(err);
  SetLastError(0);
  return static_cast<BOOL>(word);
}

BOOL TDriverHw::GetTemperature(uint32_t* value) {
  if (!value) return Fail(ERROR_INVALID_PARAMETER);
  if (!Powered) return Fail(ERROR_NOT_READY);  // no request while off
  return FromCode(DeviceControl(IOCTL_HALVEX_GET_TEMPERATURE, nullptr, 0, value, 4));
}

BOOL TDriverHw::GetDeviceState(uint32_t* flags) {
  if (!flags) return Fail(ERROR_INVALID_PARAMETER);
  return FromCode(DeviceControl(IOCTL_HALVEX_GET_DEVICE_STATE, nullptr, 0, flags, 4));
}

BOOL TDriverHw::GetFPGAIds(uint32_t* id0, uint32_t* id1) {
  if (!id0 || !id1) return Fail(ERROR_INVALID_PARAMETER);
  uint32_t ids[2] = {};
  if (DWORD err = DeviceControl(IOCTL_HALVEX_GET_FPGA_IDS, nullptr, 0, ids, 8)) return Fail(err);
  *id0 = ids[0];
  *id1 = ids[1];
  return Succeed();
}

BOOL TDriverHw::GetTimestampCounters(uint32_t stream, double* scaled, uint64_t* raw) {
  if (stream > 1) return Fail(ERROR_INVALID_PARAMETER);
  uint64_t value = 0;
  if (DWORD err = DeviceControl(IOCTL_HALVEX_GET_DDC1_TIMESTAMP + stream * HALVEX_DDC1_STREAM2_OFFSET, nullptr, 0,
                                &value, 8))
    return Fail(err);
  value &= ~(uint64_t(1) << 63);
  if (raw) *raw = value;
  // Periods of the 100 MHz ADC clock, as samples of the stream.
  if (scaled) *scaled = GetExactSampleRate(Streams[stream].SampleRate) * 1e-8 * double(value);
  return Succeed();
}

DWORD TDriverHw::SetSyncConfig(uint32_t value, uint8_t flag) {
  const HalvexSyncConfig config{value, flag};
  return DeviceControl(IOCTL_HALVEX_SET_SYNC_CONFIG, &config, sizeof config, nullptr, 0);
}

DWORD TDriverHw::Trigger(uint8_t chainPosition) {
  return DeviceControl(IOCTL_HALVEX_TRIGGER, &chainPosition, 1, nullptr, 0);
}

uint32_t TDriverHw::GetSyncStatus() {
  uint32_t status = 0;
  return DeviceControl(IOCTL_HALVEX_GET_SYNC_STATUS, nullptr, 0, &status, 4) ? 0 : status;
}

// --- configuration flash -------------------------------------------------------------------
// SPI behind three codes; addresses go out as three bytes, high byte first.

namespace {
struct TFlashAddress {
  uint8_t Bytes[4];
  TFlashAddress(uint8_t command, uint32_t address)
      : Bytes{command, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)} {}
};
}  // namespace

DWORD TDriverHw::FlashCommand(const uint8_t* bytes, uint32_t count) {
  return DeviceControl(IOCTL_HALVEX_SPI_WRITE, bytes, count, nullptr, 0);
}

// Chip select: 0 asserts, 1 releases.
static DWORD Select(TDriverHw* d, bool on) {
  const uint8_t v = on ? 0 : 1;
  return d->DeviceControl(IOCTL_HALVEX_SPI_SELECT, &v, 1, nullptr, 0);
}

DWORD TDriverHw::WaitFlashReady() {
  if (DWORD err = Select(this, true)) return err;
  const uint8_t readStatus = 0x05;
  DWORD err = FlashCommand(&readStatus, 1);
  // A flash that stays busy is given up on after a few seconds.
  IApiClock& clock = ApiClock();
  const int64_t deadline = clock.Now() + clock.Frequency() * kFlashBusyLimitMs / 1000;
  while (!err) {
    uint8_t status = 0;
    err = DeviceControl(IOCTL_HALVEX_SPI_READ, nullptr, 0, &status, 1);
    if (err || !(status & 1)) break;
    if (clock.Now() >= deadline) err = ERROR_TIMEOUT;
  }
  const DWORD released = Select(this, false);
  return err ? err : released;
}

DWORD TDriverHw::FlashWriteEnable() {
  if (DWORD err = Select(this, true)) return err;
  const uint8_t enable = 0x06;
  const DWORD err = FlashCommand(&enable, 1);
  const DWORD released = Select(this, false);
  return err ? err : released;
}


BOOL TDriverHw::ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length) {
  if (DWORD err = Select(this, true)) return Fail(err);
  const TFlashAddress command(0x03, address);
  DWORD err = FlashCommand(command.Bytes, 4);
  if (!err && length) err = DeviceControl(IOCTL_HALVEX_SPI_READ, nullptr, 0, buffer, length);
  const DWORD released = Select(this, false);
  return FromCode(err ? err : released);
}

BOOL TDriverHw::WriteFlash(uint32_t address, const uint8_t* data, uint32_t length) {
  for (uint32_t done = 0; done < length; done += 256) {
    if (DWORD err = FlashWriteEnable()) return Fail(err);
    if (DWORD err = Select(this, true)) return Fail(err);
    const TFlashAddress command(0x02, address + done);
    DWORD err = FlashCommand(command.Bytes, 4);
    if (!err) err = FlashCommand(data + done, 256);
    const DWORD released = Select(this, false);
    if (err || released) return Fail(err ? err : released);
    if (DWORD e = WaitFlashReady()) return Fail(e);
  }
  return Succeed();
}

BOOL TDriverHw::EraseFlash(uint32_t address, uint32_t length) {
  for (uint32_t done = 0; done < length; done += 65536) {
    if (DWORD err = FlashWriteEnable()) return Fail(err);
    if (DWORD err = Select(this, true)) return Fail(err);
    const TFlashAddress command(0xD8, address + done);
    const DWORD err = FlashCommand(command.Bytes, 4);
    const DWORD released = Select(this, false);
    if (err || released) return Fail(err ? err : released);
    Pause(50);
    if (DWORD e = WaitFlashReady()) return Fail(e);
  }
  return Succeed();
}

}  // namespace halvex
