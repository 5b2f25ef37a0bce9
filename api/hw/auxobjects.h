// The auxiliary objects made by CreateInstance: EEPROM, debug and spectrum
// compensation access to an attached device, and the diagnostic report.
// They share one device attachment; every slot from 4 on fails with 6 while
// no device is attached, and calls the device's receiver-wide operation on
// the caller's thread otherwise. Part of the DLL (it reaches TDevice).
#pragma once

#include "HalvexAPI.h"
#include "apicore.h"
#include "device.h"
#include "diagreport.h"

namespace halvex {

// The first four slots the three device-attached interfaces share
// (plain reference count: one thread at a time).
template <typename Interface>
class TAuxObject : public Interface {
 public:
  uint32_t AddRef() override { return ++refCount_; }
  uint32_t Release() override {
    uint32_t n = --refCount_;
    if (n == 0) {
      SetDevice(nullptr);
      delete this;
    }
    return n;
  }
  // The new device is referenced before the old one is released, so that
  // attaching the device already attached never frees it on the way.
  void SetDevice(IHalvexDevice* device) override {
    if (device) device->AddRef();
    IHalvexDevice* old = device_;
    device_ = device;
    if (old) old->Release();
  }
  IHalvexDevice* GetDevice() override { return device_; }
  virtual ~TAuxObject() = default;

 protected:
  // The attached device (every device this library makes is a TDevice), or
  // null with error 6.
  TDevice* Device() {
    if (!device_) SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<TDevice*>(device_);
  }

 private:
  uint32_t refCount_ = 1;
  IHalvexDevice* device_ = nullptr;
};

class THalvexEEPROM final : public TAuxObject<IHalvexEEPROM> {
 public:
  BOOL ReadEEPROM(uint16_t offset, void* buffer, uint16_t length) override {
    TDevice* d = Device();
    return d ? d->ReadEEPROM(offset, buffer, length) : FALSE;
  }
  BOOL WriteEEPROM(uint16_t offset, const void* data, uint16_t length) override {
    TDevice* d = Device();
    return d ? d->WriteEEPROM(offset, data, length) : FALSE;
  }
  // A reserved place: nothing behind it.
  BOOL Reserved6() override {
    TDevice* d = Device();
    return d ? Fail(ERROR_NOT_SUPPORTED) : FALSE;
  }
  BOOL CalibrateFrequency(int32_t frequencyError, uint32_t store) override {
    TDevice* d = Device();
    return d ? d->CalibrateFrequency(frequencyError, store) : FALSE;
  }
  BOOL SetCalibration(double ppm, uint32_t store) override {
    TDevice* d = Device();
    return d ? d->SetCalibration(ppm, store) : FALSE;
  }
  BOOL GetCalibration(double* ppm) override {
    TDevice* d = Device();
    return d ? d->GetCalibration(ppm) : FALSE;
  }
};

class THalvexDebug final : public TAuxObject<IHalvexDebug> {
 public:
  BOOL SetControlMode(uint32_t mode) override {
    TDevice* d = Device();
    return d ? d->SetControlMode(mode) : FALSE;
  }
  BOOL GetControlMode(uint32_t* mode) override {
    TDevice* d = Device();
    return d ? d->GetControlMode(mode) : FALSE;
  }
  BOOL ReadConfigFlash(uint32_t address, void* buffer, uint32_t length) override {
    TDevice* d = Device();
    return d ? d->ReadConfigFlash(address, buffer, length) : FALSE;
  }
  BOOL EraseConfigFlash(uint32_t address, uint32_t length) override {
    TDevice* d = Device();
    return d ? d->EraseConfigFlash(address, length) : FALSE;
  }
  BOOL WriteConfigFlash(uint32_t address, const void* data, uint32_t length) override {
    TDevice* d = Device();
    return d ? d->WriteConfigFlash(address, data, length) : FALSE;
  }
  BOOL GetFPGAIds(uint32_t* first, uint32_t* second) override {
    TDevice* d = Device();
    return d ? d->GetFPGAIds(first, second) : FALSE;
  }
};

class THalvexSpectrumCompensation final : public TAuxObject<IHalvexSpectrumCompensation> {
 public:
  BOOL SetCompensation(const float* table, uint32_t count) override {
    TDevice* d = Device();
    return d ? d->SetSpectrumCompensation(table, count) : FALSE;
  }
};

class TTarselDiag final : public ITarselDiag {
 public:
  uint32_t AddRef() override { return ++refCount_; }
  uint32_t Release() override {
    uint32_t n = --refCount_;
    if (n == 0) delete this;
    return n;
  }
  uint32_t WriteReport(char* buffer, uint32_t size) override { return WriteDiagnosticReport(buffer, size); }
  virtual ~TTarselDiag() = default;

 private:
  uint32_t refCount_ = 1;
};

}  // namespace halvex
