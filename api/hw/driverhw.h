// TDriverHw and TDriverPci: a real receiver reached through the kernel
// driver on the device-I/O boundary. The control side (FPGA loading, the
// EEPROM copy, the front-end control register, frequency and phase words,
// calibration, level tables, configuration flash, the device event) lives in
// driverhw.cpp, the stream side (DDC engine configuration and the request
// loops of every stream) in driverhwstreams.cpp.
#pragma once

#include <vector>

#include "HalvexIoctl.h"
#include "driver.h"

namespace halvex {

// One level-table entry: the correction at a frequency.
struct TLevelEntry {
  int32_t Frequency;  // Hz
  float Value;        // dB
};

// The two level tables of an EEPROM image (index 0 preamplifier off, 1 on),
// empty when the image holds none; entries beyond the image are dropped.
void ParseLevelTables(const uint8_t* image, std::vector<TLevelEntry> tables[2]);

// DDC1 frequency word for `hz` against reference `reference` (ten times the
// ADC clock in Hz), and the phase word for `degrees`.
uint32_t DDC1FrequencyWord(uint32_t hz, uint32_t reference, bool inverted);
uint32_t DDC1PhaseWord(double degrees);

// The bytes of one DDC1 stream request: `pairs` I/Q pairs of two samples of
// `bitsPerSample` each. Worked out in 64 bits for the start's buffers and
// every read alike: in 32 bits it wraps from 2^27 pairs of 32-bit samples on.
inline uint64_t DDC1RequestBytes(uint32_t bitsPerSample, uint32_t pairs) {
  return uint64_t(bitsPerSample) * pairs * 2 / 8;
}

// One overlapped request slot of a stream: its page-granular buffer and the
// OVERLAPPED with its manual-reset event.
struct TStreamIo {
  void* Buffer = nullptr;
  OVERLAPPED Request{};
  bool Pending = false;
};

class TDriverHw : public TDriver {
 public:
  ~TDriverHw() override;

  BOOL WriteFlash(uint32_t address, const uint8_t* data, uint32_t length) override;
  BOOL EraseFlash(uint32_t address, uint32_t length) override;
  BOOL ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length) override;
  BOOL GetFPGAIds(uint32_t* id0, uint32_t* id1) override;
  BOOL GetTimestampCounters(uint32_t stream, double* scaled, uint64_t* raw) override;
  DWORD SetSyncConfig(uint32_t value, uint8_t flag) override;
  DWORD Trigger(uint8_t chainPosition) override;
  uint32_t GetSyncStatus() override;
  DWORD StartOutput() override;
  DWORD StopOutput() override;
  bool WaitIo(OVERLAPPED* request) override;
  void CancelIo() override;
  BOOL GetTemperature(uint32_t* value) override;
  BOOL GetDeviceState(uint32_t* flags) override;
  bool IsDemo() override { return false; }
  BOOL SetWidebandFrequency(uint32_t hz) override;
  BOOL SetDDC1Phase(uint32_t stream, double degrees) override;
  BOOL SetDDC1Frequency(uint32_t stream, uint32_t hz) override;
  float GetLevelCalibration(uint32_t hz) override;
  BOOL GetSpectrumCompensation(uint32_t centreHz, uint32_t spanHz, float* out, uint32_t count) override;
  BOOL GetPower() override;
  DWORD SetADCNoiseBlanker(uint16_t threshold) override;
  BOOL SetInverted(uint32_t on) override;
  BOOL ReadEEPROM(uint16_t offset, void* buffer, uint16_t length) override;
  BOOL WriteEEPROM(uint16_t offset, const void* data, uint16_t length) override;
  BOOL CalibrateFrequency(int32_t offsetHz, uint32_t measuredAtHz, uint32_t store) override;
  BOOL SetCalibration(double ppm, uint32_t store) override;
  BOOL GetCalibration(double* ppm) override;
  DWORD ReadDeviceInfo() override;
  DWORD SwitchPower(bool on) override;
  DWORD SetAttenuator(uint32_t level) override;
  DWORD SetPreamp(bool on) override;
  DWORD SetPreselectors(uint32_t bits) override;
  DWORD SetExternalReference(uint32_t on) override;
  DWORD SetBuiltInTest(uint32_t on) override;
  DWORD SetControlMode(uint32_t mode) override;
  void ApplyFrequencies() override;
  DWORD StartIFStream(uint16_t period) override;
  void StopIFStream() override;
  DWORD StartDDC1Stream(TDriverStream* stream) override;
  DWORD ArmDDC1Stream(TDriverStream* stream) override;
  void StopDDC1Stream(TDriverStream* stream) override;
  DWORD RunDDC1Stream(TDriverStream* stream) override;
  DWORD StartWidebandStream() override;
  void StopWidebandStream() override;
  DWORD RunWidebandStream() override;
  /* 50 */ virtual uint16_t GetFPGAResourceId() = 0;
  /* 51 */ virtual uint32_t GetIFBlockSize() = 0;
  /* 52 */ virtual uint32_t GetDDC1BlockSize(TDriverStream* stream) = 0;

  // The single way of issuing a control code: 0 or the Windows error.
  DWORD DeviceControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize);
  DWORD LoadFPGA();
  void ParseEEPROM();
  DWORD SendDDC1Frequency(uint32_t stream, uint32_t hz);
  DWORD WriteControlRegister(uint32_t value);
  DWORD StartNotificationThread();
  void StopNotificationThread();
  void WaitNotification();
  DWORD WaitFlashReady();
  // Hands one IF block to the host's callback (odd samples negated under inversion).
  void DeliverIFBlock(int16_t* block, uint16_t peak);

  // The reference of the frequency words: nominal with the external
  // reference or a non-zero control mode, else the calibration.
  uint32_t Reference() const;
  uint32_t WidebandFrequencyWord(uint32_t hz) const;

  HANDLE Device;  // overlapped, exclusive; closed by the destructor
  uint8_t EEPROM[HALVEX_EEPROM_SIZE] = {};  // the cached copy
  uint32_t CalibrationWord = 1000000000;   // ten times the ADC clock in Hz
  uint32_t ADCRate = 100000000;
  std::vector<TLevelEntry> LevelTables[2];  // preamplifier off, on
  uint8_t FPGAFileAccepted = 0;             // cleared at every power-on
  uint32_t ControlRegister = 0x2000;        // shadow of the front-end register

  // Longest the configuration flash may stay busy before an operation gives up.
  static constexpr uint32_t kFlashBusyLimitMs = 3000;
  static constexpr uint32_t kMaxDDC1Requests = 32;

 protected:
  TDriverHw(TDriverOwner* owner, HANDLE device, const char* path);

  // Stream request slots.
  TStreamIo IFIo[2];
  TStreamIo DDC1Io[2][kMaxDDC1Requests];
  uint32_t DDC1IoCount[2] = {};
  TStreamIo WidebandReads[2];
  TStreamIo WidebandWrites[2];
  void* WidebandWriteBlock[2] = {};  // the input buffer each write slot carries

 private:
  DWORD FlashCommand(const uint8_t* bytes, uint32_t count);
  DWORD FlashWriteEnable();
  BOOL ApplyCalibrationWord(uint64_t word, uint32_t store);
  void ResendRunningFrequencies();
  const std::vector<TLevelEntry>& ActiveLevelTable() const { return LevelTables[Preamp ? 1 : 0]; }
  void ReleaseStreamIo(TStreamIo* io, uint32_t count);
  static void NotificationEntry(void* self);

  CRITICAL_SECTION controlLock_;  // guards controlRequest_, the shared control request slot
  OVERLAPPED controlRequest_{};
  TWorkerThread notificationThread_;
};

// The PCI Express receiver.
class TDriverPci final : public TDriverHw {
 public:
  TDriverPci(TDriverOwner* owner, HANDLE device, const char* path) : TDriverHw(owner, device, path) {}
  DWORD RunOutputStream(const void* samples, uint32_t count, OVERLAPPED* request) override;
  DWORD RunIFStream() override;
  uint16_t GetFPGAResourceId() override { return 201; }
  uint32_t GetIFBlockSize() override { return HALVEX_IF_BLOCK_BYTES; }
  uint32_t GetDDC1BlockSize(TDriverStream* stream) override { return stream->BitsPerSample; }
};

// The name of the FPGA file a developer may put beside the host program.
extern const char kFpgaDebugFileName[];

}  // namespace halvex
