// TDriverDemo: the simulated receiver. Three carriers near 15 MHz over a
// shared noise generator, delivered as IF, DDC1 and wide-band streams at
// real-time pace; no EEPROM, flash, sensors or output stream.
#pragma once

#include <memory>

#include "driver.h"
#include "oscillator.h"

namespace halvex {

// One carrier of the simulated signal.
struct TDemoCarrier {
  uint32_t Frequency;  // Hz
  int32_t Attenuation; // a: IF amplitude 2^(15-a) - 1, DDC1 amplitude 2^-a of full scale
};
extern const TDemoCarrier kDemoCarriers[3];
constexpr uint32_t kDemoIFPeak = 1000;

// The library-wide noise generator, x <- x * 214013 + 2531011 from 0xAA55.
// Claims `count` consecutive states in one atomic step and writes their noise
// values n = ((x >> 16) & 0x7FFF) - 16384 (the sequence is exactly that of
// stepping one value at a time).
void DemoNoise(int32_t* out, uint32_t count);
// Restarts the generator (tests only).
void ResetDemoNoise(uint32_t seed = 0xAA55);

// The 32- to 16-bit I/Q conversion of the 16-bit types: upper half plus bit
// 15 of the lower half (to the nearest, halves upward), packed in place.
void PackInt32To16(void* buffer, uint32_t values);

class TDriverDemo : public TDriver {
 public:
  explicit TDriverDemo(TDriverOwner* owner);
  ~TDriverDemo() override;

  BOOL GetTimestampCounters(uint32_t stream, double* scaled, uint64_t* raw) override;
  DWORD SetSyncConfig(uint32_t, uint8_t) override { return 0; }
  DWORD Trigger(uint8_t) override { return 0; }
  uint32_t GetSyncStatus() override { return 1; }
  DWORD StartOutput() override { return ERROR_NOT_SUPPORTED; }
  DWORD StopOutput() override { return 0; }
  DWORD RunOutputStream(const void*, uint32_t, OVERLAPPED*) override { return ERROR_NOT_SUPPORTED; }
  bool WaitIo(OVERLAPPED*) override { return true; }
  void CancelIo() override {}
  BOOL GetTemperature(uint32_t* value) override;
  BOOL GetDeviceState(uint32_t* flags) override;
  bool IsDemo() override { return true; }
  BOOL SetWidebandFrequency(uint32_t hz) override;
  float GetLevelCalibration(uint32_t) override { return 0.0f; }
  BOOL GetSpectrumCompensation(uint32_t centreHz, uint32_t spanHz, float* out, uint32_t count) override;
  BOOL GetPower() override { return Succeed(); }
  DWORD SetADCNoiseBlanker(uint16_t) override { return 0; }
  BOOL SetInverted(uint32_t on) override;
  BOOL ReadEEPROM(uint16_t offset, void* buffer, uint16_t length) override;
  BOOL WriteEEPROM(uint16_t, const void*, uint16_t) override { return Succeed(); }
  BOOL CalibrateFrequency(int32_t, uint32_t, uint32_t) override { return Succeed(); }
  BOOL SetCalibration(double, uint32_t) override { return Succeed(); }
  BOOL GetCalibration(double* ppm) override;
  DWORD ReadDeviceInfo() override;
  DWORD SwitchPower(bool) override { return 0; }
  DWORD SetAttenuator(uint32_t) override { return 0; }
  DWORD SetPreamp(bool) override { return 0; }
  DWORD SetPreselectors(uint32_t) override { return 0; }
  DWORD SetExternalReference(uint32_t on) override { return on ? ERROR_NOT_SUPPORTED : 0; }
  DWORD SetBuiltInTest(uint32_t on) override { return on ? ERROR_NOT_SUPPORTED : 0; }
  DWORD SetControlMode(uint32_t mode) override { return mode ? ERROR_NOT_SUPPORTED : 0; }
  void ApplyFrequencies() override {}
  DWORD StartIFStream(uint16_t period) override;
  void StopIFStream() override;
  DWORD RunIFStream() override;
  DWORD StartDDC1Stream(TDriverStream* stream) override;
  DWORD ArmDDC1Stream(TDriverStream*) override { return 0; }
  void StopDDC1Stream(TDriverStream* stream) override;
  DWORD RunDDC1Stream(TDriverStream* stream) override;
  DWORD StartWidebandStream() override;
  void StopWidebandStream() override;
  DWORD RunWidebandStream() override;

  // Builds one DDC1 block of `stream` into `block` (SamplesPerBlock pairs in
  // the stream's format), retuning the carrier oscillators when the stream's
  // frequency or the inversion changed. Used by the stream thread.
  void ProduceDDC1Block(TDriverStream* stream, int32_t* block, dsp::TOscillator* carriers, bool* inBand,
                        uint32_t* lastFrequency, uint32_t* lastInverted, bool* tuned);

  // IF memory: the delivered block, then the carrier table.
  int16_t* IFMemory = nullptr;
  int32_t* DDC1Buffers[2] = {};

 private:
  std::unique_ptr<dsp::TFIR_F32_2CH> deviceStage_;  // wide-band device stage (decimation by 20)
  dsp::TOscillator mixer_;                          // wide-band mixer
  CRITICAL_SECTION mixerLock_{};                    // guards mixer_ between thread and control calls
  bool mixerLockLive_ = false;
};

}  // namespace halvex
