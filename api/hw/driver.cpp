// TDriver base: factory, power and stream state checks, stream threads.
#include "driver.h"

#include <string.h>

#include "HalvexIoctl.h"
#include "ddctables.h"
#include "deviceio.h"
#include "driverdemo.h"
#include "driverhw.h"

namespace halvex {

const char kDriverMismatchText[] =
    "Mismatched Halvex device driver detected.\nPlease be sure both driver and API are from the same release.";
const char kApiCaption[] = "HalvexAPI";


TDriver::TDriver(TDriverOwner* owner) : Owner(owner) {
  Info.ChannelCount = HALVEX_CHANNEL_COUNT;
  Info.DDCTypeCount = HALVEX_DDC_TYPE_COUNT;
  for (int i = 0; i < 2; ++i) {
    TDriverStream& s = Streams[i];
    s.Owner = this;
    s.Index = i;
    s.DDCType = i == 0 ? 0 : 19;
    s.SampleRate = HalvexDDCTypeTable[s.DDCType].SampleRate;
    s.Bandwidth = HalvexDDCTypeTable[s.DDCType].Bandwidth;
    s.BitsPerSample = HalvexDDCTypeTable[s.DDCType].BitsPerSample;
  }
  Wideband.SampleRate = HalvexDDCTypeTable[22].SampleRate;
  Wideband.Bandwidth = HalvexDDCTypeTable[22].Bandwidth;
}

TDriver::~TDriver() = default;

TDriver* TDriver::Create(TDriverOwner* owner, const char* path) {
  TDriver* driver = nullptr;
  if (!path) {
    driver = new (std::nothrow) TDriverDemo(owner);
    if (!driver) {
      SetLastError(ERROR_OUTOFMEMORY);
      return nullptr;
    }
  } else {
    IDeviceIo& io = DeviceIo();
    HANDLE h = io.Open(path, true);
    if (h == INVALID_HANDLE_VALUE) return nullptr;  // the open's error stays
    uint32_t version = 0;
    if (WaitedControl(h, IOCTL_HALVEX_GET_INTERFACE_VERSION, nullptr, 0, &version, sizeof version, true) != 0 ||
        version != HALVEX_INTERFACE_VERSION) {
      ShowMessageBox(nullptr, kDriverMismatchText, kApiCaption,
                     MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST);
      io.Close(h);
      SetLastError(kErrorInvalidDriver);
      return nullptr;
    }
    uint8_t type = 0xFF;
    DWORD err = WaitedControl(h, IOCTL_HALVEX_GET_INTERFACE_TYPE, nullptr, 0, &type, sizeof type, true);
    if (err != 0 || type != HALVEX_INTERFACE_TYPE_PCIE) {
      io.Close(h);
      SetLastError(err ? err : ERROR_BAD_DEVICE);
      return nullptr;
    }
    driver = new (std::nothrow) TDriverPci(owner, h, path);
    if (!driver) {
      io.Close(h);
      SetLastError(ERROR_OUTOFMEMORY);
      return nullptr;
    }
  }
  DWORD code = driver->ReadDeviceInfo();
  if (code != 0) {
    delete driver;
    SetLastError(code);
    return nullptr;
  }
  return driver;
}

BOOL TDriver::SetPower(uint32_t on) {
  uint32_t want = on != 0;
  if (Powered == want) return Succeed();
  PowerLost.store(0);
  if (!want) {
    if (IFRunning) StopIFStream();
    StopOutput();
    for (TDriverStream& s : Streams)
      if (s.Running.load(std::memory_order_relaxed)) StopDDC1Stream(&s);
    if (Wideband.Running) StopWidebandStream();
  }
  DWORD code = SwitchPower(want != 0);
  if (code != 0) return Fail(code);
  Powered = want;
  return Succeed();
}

BOOL TDriver::StartIF(uint16_t period) {
  if (!Powered) return Fail(ERROR_NOT_READY);
  if (IFRunning) {
    if (IFPeriod == period) return Succeed();
    StopIFStream();
  }
  return FromCode(StartIFStream(period));
}

BOOL TDriver::StartDDC1(uint32_t index, uint32_t ddcType, uint32_t samplesPerBlock) {
  if (!Powered) return Fail(ERROR_NOT_READY);
  if (index > 1 || ddcType >= HALVEX_DDC_TYPE_COUNT) return Fail(ERROR_INVALID_PARAMETER);
  if (index == 1 && Wideband.Running) return Fail(ERROR_BUSY);
  TDriverStream& s = Streams[index];
  if (s.Running.load(std::memory_order_relaxed)) {
    if (s.DDCType == static_cast<int32_t>(ddcType) && s.SamplesPerBlock == samplesPerBlock) return Succeed();
    StopDDC1Stream(&s);
  }
  s.DDCType = static_cast<int32_t>(ddcType);
  s.SampleRate = HalvexDDCTypeTable[ddcType].SampleRate;
  s.Bandwidth = HalvexDDCTypeTable[ddcType].Bandwidth;
  s.BitsPerSample = HalvexDDCTypeTable[ddcType].BitsPerSample;
  s.SamplesPerBlock = samplesPerBlock;
  return FromCode(StartDDC1Stream(&s));
}

BOOL TDriver::StopDDC1(uint32_t index) {
  if (index <= 1 && Streams[index].Running.load(std::memory_order_relaxed)) StopDDC1Stream(&Streams[index]);
  return Succeed();
}

BOOL TDriver::StartWideband(uint32_t ddcType, uint32_t inputSamples, uint32_t outputSamples) {
  if (!Powered) return Fail(ERROR_NOT_READY);
  if (Streams[1].Running.load(std::memory_order_relaxed)) return Fail(ERROR_BUSY);
  if (ddcType < kWidebandFirstType || ddcType >= HALVEX_DDC_TYPE_COUNT) return Fail(ERROR_INVALID_PARAMETER);
  TDriverWideband& w = Wideband;
  if (w.Running) {
    if (w.DDCType == static_cast<int32_t>(ddcType) && w.InputSamples == inputSamples &&
        w.OutputSamples == outputSamples)
      return Succeed();
    StopWidebandStream();
  }
  w.DDCType = static_cast<int32_t>(ddcType);
  w.SampleRate = HalvexDDCTypeTable[ddcType].SampleRate;
  w.Bandwidth = HalvexDDCTypeTable[ddcType].Bandwidth;
  w.BitsPerSample = 16;
  w.InputSamples = inputSamples;
  w.OutputSamples = outputSamples;
  w.OutputFill = 0;
  return FromCode(StartWidebandStream());
}

bool TDriver::PushWidebandInput(const void* block, HANDLE stopEvent) {
  TDriverWideband& w = Wideband;
  void* buffer = w.FreeRing.Pop();
  while (!buffer) {
    HANDLE waits[2] = {stopEvent, w.FreeRing.Event()};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) return false;
    buffer = w.FreeRing.Pop();
  }
  memcpy(buffer, block, static_cast<size_t>(w.InputSamples) * 4);
  w.FilledRing.Push(buffer);
  return true;
}

// --- base slots ---------------------------------------------------------------

BOOL TDriver::WriteFlash(uint32_t, const uint8_t*, uint32_t) { return Fail(ERROR_NOT_SUPPORTED); }
BOOL TDriver::EraseFlash(uint32_t, uint32_t) { return Fail(ERROR_NOT_SUPPORTED); }
BOOL TDriver::ReadFlash(uint32_t, uint8_t*, uint32_t) { return Fail(ERROR_NOT_SUPPORTED); }
BOOL TDriver::GetFPGAIds(uint32_t*, uint32_t*) { return Fail(ERROR_NOT_SUPPORTED); }

BOOL TDriver::SetWidebandFrequency(uint32_t hz) {
  Wideband.Frequency = hz;
  return Succeed();
}

BOOL TDriver::SetDDC1Phase(uint32_t stream, double degrees) {
  if (stream > 1) return Fail(ERROR_INVALID_PARAMETER);
  Streams[stream].Phase = degrees;
  return Succeed();
}

BOOL TDriver::SetDDC1Frequency(uint32_t stream, uint32_t hz) {
  if (stream > 1) return Fail(ERROR_INVALID_PARAMETER);
  Streams[stream].Frequency.store(hz, std::memory_order_relaxed);
  return Succeed();
}

DWORD TDriver::StartIFStream(uint16_t period) {
  IFRunning = 1;
  IFPeriod = period;
  DWORD err = IFThread.Start(&TDriver::IFThreadEntry, this, THREAD_PRIORITY_NORMAL);
  if (err) IFRunning = 0;
  return err;
}

void TDriver::StopIFStream() {
  IFThread.Stop();
  IFRunning = 0;
}

DWORD TDriver::StartDDC1Stream(TDriverStream* s) {
  s->StartedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!s->StartedEvent) return GetLastError();
  // The thread sets and closes its own handle; the starter waits on a duplicate.
  HANDLE mine = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), s->StartedEvent, GetCurrentProcess(), &mine, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    DWORD err = GetLastError();
    CloseHandle(s->StartedEvent);
    s->StartedEvent = nullptr;
    return err;
  }
  s->Running.store(1, std::memory_order_relaxed);
  DWORD err = s->Thread.Start(&TDriver::DDC1ThreadEntry, s, THREAD_PRIORITY_ABOVE_NORMAL);
  if (err) {
    s->Running.store(0, std::memory_order_relaxed);
    CloseHandle(s->StartedEvent);
    s->StartedEvent = nullptr;
    CloseHandle(mine);
    return err;
  }
  if (ControlMode != 0) WaitForSingleObject(mine, INFINITE);
  CloseHandle(mine);
  return 0;
}

void TDriver::StopDDC1Stream(TDriverStream* s) {
  s->Thread.Stop();
  s->Running.store(0, std::memory_order_relaxed);
}

void TDriver::DeliverDDC1Block(const TDriverStream* s, const void* block) {
  if (static_cast<uint32_t>(s->Index) == Owner->ActiveDDC1Stream())
    Owner->ProcessDDC1Block(block, s->SamplesPerBlock);
  else
    Owner->QueueAuxDDC1Block(static_cast<const int32_t*>(block), s->SamplesPerBlock);
}

void TDriver::IFThreadEntry(void* self) { static_cast<TDriver*>(self)->RunIFStream(); }

void TDriver::DDC1ThreadEntry(void* stream) {
  auto* s = static_cast<TDriverStream*>(stream);
  s->Owner->RunDDC1Stream(s);
}

void TDriver::WidebandThreadEntry(void* self) { static_cast<TDriver*>(self)->RunWidebandStream(); }

}  // namespace halvex
