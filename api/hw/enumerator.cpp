// Receiver enumeration through SetupAPI and the driver's control codes, and
// the coherent chains found by driving one synchronisation link at a time.
#include "enumerator.h"

#include <windows.h>
#include <setupapi.h>
#include <string.h>

#include "apicore.h"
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

GUID InterfaceClass() {
  GUID g;
  memcpy(&g, &HALVEX_INTERFACE_CLASS, sizeof g);
  return g;
}

bool SyncControl(HANDLE h, uint32_t code, const void* in, DWORD inSize, void* out, DWORD outSize) {
  DWORD got = 0;
  return DeviceIoControl(h, code, const_cast<void*>(in), inSize, out, outSize, &got, nullptr) != 0;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void BuildDeviceInfo(const char* path, const HalvexDriverDeviceInfo& d, HalvexDeviceInfo* out) {
  memset(out, 0, sizeof *out);
  strncpy(out->DevicePath, path, sizeof out->DevicePath - 1);
  out->InterfaceType = d.InterfaceType;
  memcpy(out->SerialNumber, d.SerialNumber, 8);
  out->SerialNumber[8] = static_cast<char>(d.Terminator);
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
  GUID cls = InterfaceClass();
  HDEVINFO list = SetupDiGetClassDevsA(&cls, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (list == INVALID_HANDLE_VALUE) return FALSE;  // SetupAPI's error stays
  std::vector<HalvexDeviceInfo> found;
  {
    TNamedMutex hold;
    SP_DEVICE_INTERFACE_DATA item{};
    item.cbSize = sizeof item;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(list, nullptr, &cls, i, &item); ++i) {
      DWORD size = 0;
      if (SetupDiGetDeviceInterfaceDetailA(list, &item, nullptr, 0, &size, nullptr) ||
          GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        continue;
      std::vector<uint8_t> buffer(size + 1, 0);
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
      if (!SetupDiGetDeviceInterfaceDetailA(list, &item, detail, size, nullptr, nullptr)) continue;
      HANDLE h = CreateFileA(detail->DevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      uint32_t version = 0;
      if (!SyncControl(h, IOCTL_HALVEX_GET_INTERFACE_VERSION, nullptr, 0, &version, 4) ||
          version != HALVEX_INTERFACE_VERSION) {
        ShowMessageBox(nullptr, kDriverMismatchText, kApiCaption,
                       MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST);
        CloseHandle(h);
        continue;
      }
      auto info = std::make_unique<HalvexDriverDeviceInfo>();
      if (SyncControl(h, IOCTL_HALVEX_GET_DEVICE_INFO, nullptr, 0, info.get(), sizeof *info)) {
        HalvexDeviceInfo r;
        BuildDeviceInfo(detail->DevicePath, *info, &r);
        found.push_back(r);
      }
      CloseHandle(h);
    }
    SetupDiDestroyDeviceInfoList(list);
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
    HANDLE h = CreateFileA(r.DevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    kept.push_back({h, r});
  }
  all->Release();
  if (kept.empty()) return Succeed();

  uint32_t zero = 0, one = 1;
  for (Entry& e : kept) SyncControl(e.Handle, IOCTL_HALVEX_SET_CHAIN_PROBE, &zero, 4, nullptr, 0);
  for (size_t i = 0; i < kept.size(); ++i) {
    SyncControl(kept[i].Handle, IOCTL_HALVEX_SET_CHAIN_PROBE, &one, 4, nullptr, 0);
    Sleep(5);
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
  for (Entry& e : kept) CloseHandle(e.Handle);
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
