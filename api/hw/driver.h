// TDriver: the driver access object a device owns. The base keeps the state
// shared by the hardware and simulated receivers, runs the stream threads and
// checks state in its non-virtual operations before calling the virtual slots
// that the subclasses implement.
#pragma once

#include <windows.h>
#include <atomic>
#include <memory>
#include <stdint.h>

#include "HalvexAPI.h"
#include "apicore.h"
#include "blockring.h"
#include "fir_f32_2ch.h"
#include "readwritelock.h"

namespace halvex {


class TDriver;

// What the stream threads need of the device that owns the driver.
class TDriverOwner {
 public:
  // A block of the active DDC1 stream, in its own format.
  virtual void ProcessDDC1Block(const void* block, uint32_t pairs) = 0;
  // A block of the other hardware DDC1 stream (32-bit I/Q).
  virtual void QueueAuxDDC1Block(const int32_t* block, uint32_t pairs) = 0;
  // A block of the wide-band path (float I/Q at 80000 per second).
  virtual void QueueWidebandBlock(const float* block, uint32_t pairs) = 0;
  // Which hardware DDC1 stream carries DDC1 (0 or 1).
  virtual uint32_t ActiveDDC1Stream() = 0;
  // Calls the host's IF callback, holding the callback lock shared.
  virtual void DeliverIFBlock(const int16_t* block, uint32_t count, uint16_t maxADCAmplitude,
                              uint32_t ADCSamplingRate) = 0;

 protected:
  ~TDriverOwner() = default;
};

// One DDC1 stream's state. Running and Frequency are written by control
// calls and read by the stream threads (and Running by other control
// threads): atomics, relaxed, since no other memory is published through them.
struct TDriverStream {
  TDriver* Owner = nullptr;
  int32_t Index = 0;
  std::atomic<uint8_t> Running{0};
  int32_t DDCType = 0;
  uint32_t SampleRate = 0;
  uint32_t Bandwidth = 0;
  uint32_t BitsPerSample = 32;
  std::atomic<uint32_t> Frequency{0};  // DDC1 centre, Hz
  double Phase = 0;        // degrees
  uint32_t SamplesPerBlock = 0;
  TWorkerThread Thread;    // with its manual-reset stop event
  HANDLE StartedEvent = nullptr;  // set by the thread once its first requests are queued
};

// The wide-band offload path (DDC types 22 to 32).
struct TDriverWideband {
  TDriverWideband();
  ~TDriverWideband();

  uint8_t Running = 0;
  int32_t DDCType = 22;
  uint32_t SampleRate = 0;
  uint32_t Bandwidth = 0;
  uint32_t BitsPerSample = 16;
  uint32_t Frequency = 0;
  uint32_t InputSamples = 0;   // I/Q pairs per input block
  uint32_t OutputSamples = 0;  // I/Q pairs per output block
  TWorkerThread Thread;
  TBlockRing FreeRing;    // input buffers ready for the producer
  TBlockRing FilledRing;  // input buffers waiting for the wide-band thread
  void* InputBuffers[2] = {};
  std::unique_ptr<dsp::TFIR_F32_2CH> Stage1, Stage2;  // host stages
  bool Stage1Runs = false, Stage2Runs = false;
  float* Output = nullptr;  // OutputSamples float pairs
  uint32_t OutputFill = 0;
};

class TDriver {
 public:
  // NULL path: the simulated receiver; else the receiver at that path.
  // NULL with the last-error code set on failure.
  static TDriver* Create(TDriverOwner* owner, const char* devicePath);

  // Flag results (non-zero success, last error set).
  BOOL SetPower(uint32_t on);
  BOOL StartIF(uint16_t period);
  BOOL StartDDC1(uint32_t stream, uint32_t ddcType, uint32_t samplesPerBlock);
  BOOL StopDDC1(uint32_t stream);
  BOOL StartWideband(uint32_t ddcType, uint32_t inputSamples, uint32_t outputSamples);
  bool PushWidebandInput(const void* block, HANDLE stopEvent);
  // Runs a device-stage block through the host stages and re-blocks it.
  void DeliverWidebandOutput(float* block, uint32_t count);

  // --- virtual slots, in order ---
  /*  0 */ virtual BOOL WriteFlash(uint32_t address, const uint8_t* data, uint32_t length);
  /*  1 */ virtual BOOL EraseFlash(uint32_t address, uint32_t length);
  /*  2 */ virtual BOOL ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length);
  /*  3 */ virtual BOOL GetFPGAIds(uint32_t* id0, uint32_t* id1);
  /*  4 */ virtual BOOL GetTimestampCounters(uint32_t stream, double* scaled, uint64_t* raw) = 0;
  /*  5 */ virtual DWORD SetSyncConfig(uint32_t value, uint8_t flag) = 0;
  /*  6 */ virtual DWORD Trigger(uint8_t chainPosition) = 0;
  /*  7 */ virtual uint32_t GetSyncStatus() = 0;
  /*  8 */ virtual DWORD StartOutput() = 0;
  /*  9 */ virtual DWORD StopOutput() = 0;
  /* 10 */ virtual DWORD RunOutputStream(const void* samples, uint32_t count, OVERLAPPED* request) = 0;
  /* 11 */ virtual bool WaitIo(OVERLAPPED* request) = 0;
  /* 12 */ virtual void CancelIo() = 0;
  /* 13 */ virtual BOOL GetTemperature(uint32_t* value) = 0;
  /* 14 */ virtual BOOL GetDeviceState(uint32_t* flags) = 0;
  /* 15 */ virtual bool IsDemo() = 0;
  /* 16 */ virtual BOOL SetWidebandFrequency(uint32_t hz);
  /* 17 */ virtual BOOL SetDDC1Phase(uint32_t stream, double degrees);
  /* 18 */ virtual BOOL SetDDC1Frequency(uint32_t stream, uint32_t hz);
  /* 19 */ virtual float GetLevelCalibration(uint32_t hz) = 0;
  /* 20 */ virtual BOOL GetSpectrumCompensation(uint32_t centreHz, uint32_t spanHz, float* out, uint32_t count) = 0;
  /* 21 */ virtual BOOL GetPower() = 0;
  /* 22 */ virtual DWORD SetADCNoiseBlanker(uint16_t threshold) = 0;
  /* 23 */ virtual BOOL SetInverted(uint32_t on) = 0;
  /* 24 */ virtual void Reserved24() {}
  /* 25 */ virtual BOOL ReadEEPROM(uint16_t offset, void* buffer, uint16_t length) = 0;
  /* 26 */ virtual BOOL WriteEEPROM(uint16_t offset, const void* data, uint16_t length) = 0;
  /* 27 */ virtual BOOL CalibrateFrequency(int32_t offsetHz, uint32_t measuredAtHz, uint32_t store) = 0;
  /* 28 */ virtual BOOL SetCalibration(double ppm, uint32_t store) = 0;
  /* 29 */ virtual BOOL GetCalibration(double* ppm) = 0;
  /* 30 */ virtual ~TDriver();
  /* 31 */ virtual DWORD ReadDeviceInfo() = 0;
  /* 32 */ virtual DWORD SwitchPower(bool on) = 0;
  /* 33 */ virtual DWORD SetAttenuator(uint32_t level) = 0;
  /* 34 */ virtual DWORD SetPreamp(bool on) = 0;
  /* 35 */ virtual DWORD SetPreselectors(uint32_t bits) = 0;
  /* 36 */ virtual DWORD SetExternalReference(uint32_t on) = 0;
  /* 37 */ virtual DWORD SetBuiltInTest(uint32_t on) = 0;
  /* 38 */ virtual DWORD SetControlMode(uint32_t mode) = 0;
  /* 39 */ virtual void ApplyFrequencies() = 0;
  /* 40 */ virtual DWORD StartIFStream(uint16_t period);
  /* 41 */ virtual void StopIFStream();
  /* 42 */ virtual DWORD RunIFStream() = 0;
  /* 43 */ virtual DWORD StartDDC1Stream(TDriverStream* stream);
  /* 44 */ virtual DWORD ArmDDC1Stream(TDriverStream* stream) = 0;
  /* 45 */ virtual void StopDDC1Stream(TDriverStream* stream);
  /* 46 */ virtual DWORD RunDDC1Stream(TDriverStream* stream) = 0;
  /* 47 */ virtual DWORD StartWidebandStream();
  /* 48 */ virtual void StopWidebandStream();
  /* 49 */ virtual DWORD RunWidebandStream() = 0;

  // Hands a completed block of stream `index` to the device.
  void DeliverDDC1Block(const TDriverStream* stream, const void* block);

  TDriverOwner* Owner;
  HalvexDeviceInfo Info{};
  uint32_t Powered = 0;
  std::atomic<uint32_t> PowerLost{0};  // set by the notification thread, cleared by the device
  std::atomic<uint32_t> Inverted{0};  // written by slot 23, read by the stream threads (relaxed)
  uint32_t Attenuator = 0;  // 0..7, steps of 3 dB
  uint32_t Preamp = 0;
  uint32_t Preselectors = 0;  // the preselector word last sent
  uint32_t ExternalReference = 0;
  uint32_t BuiltInTest = 0;
  uint32_t ControlMode = 0;
  TDriverStream Streams[2];
  TDriverWideband Wideband;
  uint8_t IFRunning = 0;
  uint16_t IFPeriod = 0;
  TWorkerThread IFThread;

 protected:
  explicit TDriver(TDriverOwner* owner);

 private:
  static void IFThreadEntry(void* self);
  static void DDC1ThreadEntry(void* stream);
  static void WidebandThreadEntry(void* self);
};

// The text and caption of the driver version mismatch prompt.
extern const char kDriverMismatchText[];
extern const char kApiCaption[];

}  // namespace halvex
