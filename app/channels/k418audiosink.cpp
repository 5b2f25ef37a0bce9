// The wave-output seam of the channels and the virtual sound card's driver
// calls (see k418audiosink.h).
#include "k418audiosink.h"

#include <setupapi.h>

#include "demodUnit.h"
#include "mywave.h"

namespace {

// The system's wave output.
class TWaveOutSink : public TK418AudioSink {
public:
  TWaveOutSink(int device, int rate, int channels, int bits, unsigned count, int bytes)
      : out(device, rate, channels, bits, count, bytes) {}
  bool Write(const void* data, unsigned bytes) override { return out.Write(data, bytes); }
  int GetQueued() override { return out.GetQueued(); }
  unsigned GetBufferCount() override { return out.GetBufferCount(); }
  bool Reset() override { return out.Reset(); }
  void ResetRateMeter() override { out.ResetRateMeter(); }
  double GetMeasuredRate() override { return out.GetMeasuredRate(); }

private:
  TmyWaveOut out;
};

TK418AudioSink* SystemSink(int device, int rate, int channels, int bits, unsigned count, int bytes) {
  return new TWaveOutSink(device, rate, channels, bits, count, bytes);
}

TK418AudioSinkFactory gSinkFactory = &SystemSink;

// The virtual sound card's device interface class and its two sub-devices.
const GUID kVscInterface = {0xB029D310, 0x284D, 0x4F05, {0x9A, 0xFF, 0xD9, 0x93, 0x70, 0x7A, 0xED, 0xC4}};
constexpr DWORD kVscQueryCode = 0x222008;

bool SystemOpenVsc(HANDLE* first, HANDLE* second) {
  HDEVINFO set = SetupDiGetClassDevsA(&kVscInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return false;
  SP_DEVICE_INTERFACE_DATA data = {};
  data.cbSize = sizeof data;
  bool found = false;
  if (SetupDiEnumDeviceInterfaces(set, nullptr, &kVscInterface, 0, &data)) {
    // The detail record: its size word and a path of up to 261 characters.
    alignas(8) char buffer[265] = {};
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof buffer, nullptr, nullptr)) {
      found = true;
      TmyString path(detail->DevicePath);
      *first = CreateFileA((path + "\\b029d310-284d-4f05-9aff-d993707aedc4").GetText(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
      *second = CreateFileA((path + "\\0d13c528-a6fc-47f1-8fee-c5dd46f1fbb1").GetText(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

int SystemQueryVsc(HANDLE device) {
  if (device == INVALID_HANDLE_VALUE || device == nullptr) return 0;
  uint32_t in[2] = {3, 0};
  uint8_t out[100] = {};
  DWORD returned = 0;
  if (!DeviceIoControl(device, kVscQueryCode, in, sizeof in, out, sizeof out, &returned, nullptr)) return 0;
  uint32_t flag, value;
  memcpy(&flag, out + 76, 4);
  memcpy(&value, out + 40, 4);
  return flag != 0 ? static_cast<int>(value) : 0;
}

TK418VscDriver gVscDriver{&SystemOpenVsc, &SystemQueryVsc};

}  // namespace

void SetAudioSinkFactory(TK418AudioSinkFactory factory) { gSinkFactory = factory ? factory : &SystemSink; }

TK418AudioSink* CreateAudioSink(int device, int samplesPerSecond, int channels, int bits, unsigned bufferCount,
                                int bufferBytes) {
  return gSinkFactory(device, samplesPerSecond, channels, bits, bufferCount, bufferBytes);
}

void SetVscDriver(const TK418VscDriver* driver) {
  gVscDriver.open = driver && driver->open ? driver->open : &SystemOpenVsc;
  gVscDriver.query = driver && driver->query ? driver->query : &SystemQueryVsc;
}

bool TK418virtDemod::OpenVscDevices(HANDLE* first, HANDLE* second) { return gVscDriver.open(first, second); }

int TK418virtDemod::QueryVscDevice(HANDLE device) { return gVscDriver.query(device); }
