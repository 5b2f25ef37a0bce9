// Receiver enumeration through SetupAPI and the driver's control codes, and
// the coherent chains found by driving one synchronisation link at a time.
#include "enumerator.h"

#include <windows.h>
#include <string.h>

#include <memory>

#include "apicore.h"
#include "deviceio.h"
#include "driver.h"

namespace halvex {

namespace {

const char kOpenMutexName[] = "__HalvexAPI_MUTEX__";

class TNamedMutex {
 public:
  TNamedMutex() : h_(CreateMutexA(nullptr, FALSE, kOpenMutexName)) {
    if (h_) WaitForSingleObject(h_, INFINITE);
  }
  ~TNamedMutex() {
    if (h_) {
      ReleaseMutex(h_);
      CloseHandle(h_);
    }
  }

 private:
  HANDLE h_;
};

bool SyncControl(HANDLE h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
  return DeviceIo().Control(h, code, in, inSize, out, outSize, nullptr, nullptr) == 0;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void BuildDeviceInfo(const char* path, const HalvexDriverDeviceInfo& d, HalvexDeviceInfo* out) {
  memset(out, 0, sizeof *out);
  strncpy(out->DevicePath, path, sizeof out->DevicePath - 1);
  out->InterfaceType = d.InterfaceType;
  memcpy(out->SerialNumber, d.SerialNumber, 8);
  out->SerialNumber[8] = 0;  // whatever byte the driver's record ends the serial with
  out->HWVersion = U16(d.EEPROM + 2);
  out->FWVersion = U16(d.EEPROM + 4);
  out->EEPROMVersion = d.EEPROM[0];
  out->Flags = d.EEPROM[20];
  if (out->FWVersion < 773) out->Flags &= ~static_cast<uint32_t>(HALVEX_DEVICE_FLAG_COHERENT);
  out->ChannelCount = HALVEX_CHANNEL_COUNT;
  out->DDCTypeCount = HALVEX_DDC_TYPE_COUNT;
}

// --- TEnumerator ------------------------------------------------------------------------

TEnumerator::TEnumerator() { Enumerate(); }

uint32_t TEnumerator::Release() {
  uint32_t n = --refCount_;
  if (n == 0) delete this;
  return n;
}

BOOL TEnumerator::Enumerate() {
  records_.clear();
  IDeviceIo& io = DeviceIo();
  std::vector<std::string> paths;
  if (DWORD err = io.ListDevices(&paths)) return Fail(err);  // the listing's error
  std::vector<HalvexDeviceInfo> found;
  {
    TNamedMutex hold;
    for (const std::string& path : paths) {
      // A receiver another process holds open does not open here and is left out.
      HANDLE h = io.Open(path.c_str(), false);
      if (h == INVALID_HANDLE_VALUE) continue;
      uint32_t version = 0;
      if (!SyncControl(h, IOCTL_HALVEX_GET_INTERFACE_VERSION, nullptr, 0, &version, 4) ||
          version != HALVEX_INTERFACE_VERSION) {
        ShowMessageBox(nullptr, kDriverMismatchText, kApiCaption,
                       MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST);
        io.Close(h);
        continue;
      }
      auto info = std::make_unique<HalvexDriverDeviceInfo>();
      if (SyncControl(h, IOCTL_HALVEX_GET_DEVICE_INFO, nullptr, 0, info.get(), sizeof *info)) {
        HalvexDeviceInfo r;
        BuildDeviceInfo(path.c_str(), *info, &r);
        found.push_back(r);
      }
      io.Close(h);
    }
    records_ = std::move(found);
  }
  return Succeed();
}

BOOL TEnumerator::GetDeviceInfo(uint32_t index, HalvexDeviceInfo* info, uint32_t size) {
  if (size != sizeof(HalvexDeviceInfo) || index >= records_.size() || !info) return Fail(ERROR_INVALID_PARAMETER);
  *info = records_[index];
  return Succeed();
}

// --- TCohEnumerator -----------------------------------------------------------------------

TCohEnumerator::TCohEnumerator() { Enumerate(); }

uint32_t TCohEnumerator::Release() {
  uint32_t n = --refCount_;
  if (n == 0) delete this;
  return n;
}

BOOL TCohEnumerator::Enumerate() {
  sets_.clear();
  TNamedMutex hold;
  TEnumerator* all = new (std::nothrow) TEnumerator();
  if (!all) return Fail(ERROR_OUTOFMEMORY);
  struct Entry {
    HANDLE Handle;
    HalvexDeviceInfo Info;
    int Next = -1, Previous = -1;
  };
  std::vector<Entry> kept;
  HalvexDeviceInfo r;
  for (uint32_t i = 0; i < all->GetCount(); ++i) {
    if (!all->GetDeviceInfo(i, &r, sizeof r)) continue;
    if (r.FWVersion < 773 || !(r.Flags & HALVEX_DEVICE_FLAG_COHERENT)) continue;
    HANDLE h = DeviceIo().Open(r.DevicePath, false);
    if (h == INVALID_HANDLE_VALUE) continue;
    kept.push_back({h, r});
  }
  all->Release();
  if (kept.empty()) return Succeed();

  uint32_t zero = 0, one = 1;
  for (Entry& e : kept) SyncControl(e.Handle, IOCTL_HALVEX_SET_CHAIN_PROBE, &zero, 4, nullptr, 0);
  for (size_t i = 0; i < kept.size(); ++i) {
    SyncControl(kept[i].Handle, IOCTL_HALVEX_SET_CHAIN_PROBE, &one, 4, nullptr, 0);
    Pause(5);  // lets the line settle before the others read it
    for (size_t j = 0; j < kept.size(); ++j) {
      if (j == i || kept[j].Previous >= 0) continue;
      uint32_t seen = 0;
      SyncControl(kept[j].Handle, IOCTL_HALVEX_GET_CHAIN_PROBE, nullptr, 0, &seen, 4);
      if (seen) {
        kept[i].Next = static_cast<int>(j);
        kept[j].Previous = static_cast<int>(i);
        break;
      }
    }
    SyncControl(kept[i].Handle, IOCTL_HALVEX_SET_CHAIN_PROBE, &zero, 4, nullptr, 0);
  }
  for (Entry& e : kept) DeviceIo().Close(e.Handle);
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].Previous >= 0) continue;
    std::vector<HalvexDeviceInfo> chain;
    for (int k = static_cast<int>(i); k >= 0 && chain.size() <= kept.size(); k = kept[k].Next)
      chain.push_back(kept[k].Info);
    sets_.push_back(std::move(chain));
  }
  return Succeed();
}

BOOL TCohEnumerator::GetDeviceSetInfo(uint32_t setIndex, HalvexDeviceInfo* buffer, uint32_t* count) {
  if (setIndex >= sets_.size() || !count) return Fail(ERROR_INVALID_PARAMETER);
  const auto& set = sets_[setIndex];
  const uint32_t n = static_cast<uint32_t>(set.size());
  if (*count < n) {
    *count = n;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
  memcpy(buffer, set.data(), n * sizeof(HalvexDeviceInfo));
  *count = n;
  return Succeed();
}

}  // namespace halvex
