// The auxiliary objects made by CreateInstance: EEPROM, debug and spectrum
// compensation access to an attached device, and the diagnostic report.
// They share one device attachment; every slot from 4 on fails with 6 while
// no device is attached. Their device operations come with the hardware
// access layer; until then they are refused with 50.
#pragma once

#include "HalvexAPI.h"
#include "apicore.h"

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
  BOOL NotBuilt() { return device_ ? Fail(ERROR_NOT_SUPPORTED) : Fail(ERROR_INVALID_HANDLE); }

 private:
  uint32_t refCount_ = 1;
  IHalvexDevice* device_ = nullptr;
};

class THalvexEEPROM final : public TAuxObject<IHalvexEEPROM> {
 public:
  BOOL ReadEEPROM(uint16_t, void*, uint16_t) override { return NotBuilt(); }
  BOOL WriteEEPROM(uint16_t, const void*, uint16_t) override { return NotBuilt(); }
  BOOL Reserved6() override { return NotBuilt(); }
  BOOL CalibrateFrequency(int32_t, uint32_t) override { return NotBuilt(); }
  BOOL SetCalibration(double, uint32_t) override { return NotBuilt(); }
  BOOL GetCalibration(double*) override { return NotBuilt(); }
};

class THalvexDebug final : public TAuxObject<IHalvexDebug> {
 public:
  BOOL SetControlMode(uint32_t) override { return NotBuilt(); }
  BOOL GetControlMode(uint32_t*) override { return NotBuilt(); }
  BOOL ReadConfigFlash(uint32_t, void*, uint32_t) override { return NotBuilt(); }
  BOOL EraseConfigFlash(uint32_t, uint32_t) override { return NotBuilt(); }
  BOOL WriteConfigFlash(uint32_t, const void*, uint32_t) override { return NotBuilt(); }
  BOOL GetFPGAIds(uint32_t*, uint32_t*) override { return NotBuilt(); }
};

class THalvexSpectrumCompensation final : public TAuxObject<IHalvexSpectrumCompensation> {
 public:
  BOOL SetCompensation(const float*, uint32_t) override { return NotBuilt(); }
};

class TTarselDiag final : public ITarselDiag {
 public:
  uint32_t AddRef() override { return ++refCount_; }
  uint32_t Release() override {
    uint32_t n = --refCount_;
    if (n == 0) delete this;
    return n;
  }
  uint32_t WriteReport(char*, uint32_t) override {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  virtual ~TTarselDiag() = default;

 private:
  uint32_t refCount_ = 1;
};

}  // namespace halvex
