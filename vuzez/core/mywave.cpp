// Wave output and input through waveOut and waveIn, and the delivery-rate
// meter. The device callbacks run on the system's audio thread, where only a
// few calls are allowed: their trace goes to the debugger output only.
#include "mywave.h"

#include <algorithm>
#include <cstring>

// --- TmySampleRateMeter ---------------------------------------------------------------

TmySampleRateMeter::TmySampleRateMeter(int points)
    : pointCount(points > 0 ? points : 1), counts(nullptr), times(nullptr), oldestTime(0), sum(0), index(0),
      lock("SampleRateMeter") {
  counts = new uint32_t[unsigned(pointCount)];
  times = new uint64_t[unsigned(pointCount)];
  Reset();
}

TmySampleRateMeter::~TmySampleRateMeter() {
  delete[] counts;
  delete[] times;
}

void TmySampleRateMeter::Reset() {
  TmyLockGuard hold(lock);
  memset(counts, 0, sizeof(uint32_t) * unsigned(pointCount));
  memset(times, 0, sizeof(uint64_t) * unsigned(pointCount));
  sum = 0;
  index = 0;
  oldestTime = 0;
}

void TmySampleRateMeter::AddSamples(unsigned count) {
  uint64_t now = clock.GetElapsed(1000000);
  if (oldestTime == 0) {
    // The first delivery only marks where the window starts.
    times[0] = oldestTime = clock.GetElapsed(1000000);
    return;
  }
  TmyLockGuard hold(lock);
  sum -= counts[index];
  counts[index] = count;
  sum += count;
  index = (index + 1) % pointCount;
  // Until the ring has wrapped, the window starts at the first stamp.
  oldestTime = times[index] ? times[index] : times[0];
  times[index] = now;
}

double TmySampleRateMeter::GetRate() {
  if (times[index] == 0) return 0;
  TmyLockGuard hold(lock);
  uint64_t newest = times[index];
  if (newest == oldestTime) return 0;
  return double(sum) * 1000000.0 / double(newest - oldestTime);
}

// --- blocks shared by output and input -----------------------------------------------------

namespace {

constexpr unsigned kMaxWaveBuffers = 128;

WAVEFORMATEX PcmFormat(int samplesPerSecond, int channels, int bitsPerSample) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = DWORD(samplesPerSecond);
  f.wBitsPerSample = WORD(bitsPerSample);
  f.nBlockAlign = WORD(channels * bitsPerSample / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  return f;
}

// Zeroed headers, each with its data block and its index in the user field.
WAVEHDR** NewHeaders(unsigned count, int bytes) {
  unsigned length = bytes > 0 ? unsigned(bytes) : 0;
  auto** list = new WAVEHDR*[count];
  for (unsigned i = 0; i < count; ++i) {
    list[i] = new WAVEHDR{};
    list[i]->lpData = new char[length ? length : 1];
    list[i]->dwBufferLength = length;
    list[i]->dwUser = i;
  }
  return list;
}

template <class Device>
void DeleteHeaders(WAVEHDR** list, unsigned count, Device device,
                   MMRESULT(WINAPI* unprepare)(Device, WAVEHDR*, UINT)) {
  for (unsigned i = 0; i < count; ++i) {
    if (list[i]->dwFlags & WHDR_PREPARED) unprepare(device, list[i], sizeof(WAVEHDR));
    delete[] list[i]->lpData;
    delete list[i];
  }
  delete[] list;
}

template <class Caps, class Query>
TmyString DeviceName(unsigned deviceId, Query query) {
  Caps caps{};
  if (query(deviceId, &caps, sizeof caps) != MMSYSERR_NOERROR) return TmyString();
  caps.szPname[sizeof caps.szPname - 1] = 0;
  return TmyString(caps.szPname);
}

}  // namespace

// --- TmyWaveOut ----------------------------------------------------------------------------

TmyWaveOut::TmyWaveOut(int deviceId, int samplesPerSecond, int channels, int bitsPerSample, unsigned count,
                       int bufferBytes)
    : headers(nullptr), inDevice(nullptr), bufferCount(std::min(count, kMaxWaveBuffers)), current(0), queued(0),
      blocking(false), bufferReturned(nullptr), rateMeter(1000),
      format(PcmFormat(samplesPerSecond, channels, bitsPerSample)), device(nullptr) {
  RegisterTypeId(this, 37, "WaveOut");
  bufferReturned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (waveOutOpen(&device, UINT(deviceId), &format, DWORD_PTR(&TmyWaveOut::BufferDone), DWORD_PTR(this),
                  CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
    device = nullptr;
  headers = NewHeaders(bufferCount, bufferBytes);
  inDevice = new LONG[bufferCount ? bufferCount : 1]();
  for (unsigned i = 0; i < bufferCount; ++i) {
    if (waveOutPrepareHeader(device, headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
      TraceDebug(this, 0, "myWAVEOUT cstr failed");
  }
}

TmyWaveOut::~TmyWaveOut() {
  if (device) waveOutReset(device);
  DeleteHeaders(headers, bufferCount, device, &waveOutUnprepareHeader);
  if (device) waveOutClose(device);
  delete[] inDevice;
  if (bufferReturned) CloseHandle(bufferReturned);
}

bool TmyWaveOut::Write(const void* data, unsigned bytes) {
  if (bufferCount == 0) return false;
  const char* source = static_cast<const char*>(data);
  for (;;) {
    WAVEHDR* h = headers[current];
    if (inDevice[current]) {
      TraceDebug(this, 0, "myWAVEOUT overbuffer");
      if (!blocking) return false;
      TraceDebug(this, 0, "myWAVEOUT Blocked, waiting...");
      ULONGLONG start = GetTickCount64();
      for (;;) {
        ResetEvent(bufferReturned);
        if (!inDevice[current]) break;
        ULONGLONG waited = GetTickCount64() - start;
        if (waited >= blockWaitMs) break;
        WaitForSingleObject(bufferReturned, DWORD(blockWaitMs - waited));
      }
      TraceDebug(this, 0, "myWAVEOUT signaled");
      // Still in the device: the block is not touched.
      if (inDevice[current]) return false;
    }
    unsigned n = std::min(bytes, unsigned(h->dwBufferLength - h->dwBytesRecorded));
    memcpy(h->lpData + h->dwBytesRecorded, source, n);
    h->dwBytesRecorded += n;
    if (h->dwBytesRecorded < h->dwBufferLength) return true;

    h->dwFlags &= ~WHDR_DONE;
    inDevice[current] = 1;
    InterlockedIncrement(&queued);
    if (waveOutWrite(device, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      InterlockedDecrement(&queued);
      inDevice[current] = 0;
      TraceDebug(this, 0, "myWAVEOUT Failed to play");
      return false;
    }
    current = (current + 1) % bufferCount;
    source += n;
    bytes -= n;
    if (bytes == 0) return true;
  }
}

void CALLBACK TmyWaveOut::BufferDone(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != WOM_DONE) return;
  auto* self = reinterpret_cast<TmyWaveOut*>(instance);
  auto* h = reinterpret_cast<WAVEHDR*>(param1);
  LONG left = InterlockedDecrement(&self->queued);
  self->rateMeter.AddSamples(h->dwBufferLength);
  if (left == 0 && self->traceFlags) DebugOutput("myWave empty\r\n");
  h->dwBytesRecorded = 0;
  // The producer may fill the block again from here on.
  InterlockedExchange(&self->inDevice[h->dwUser], 0);
  SetEvent(self->bufferReturned);
  self->OnBufferDone.Invoke(self);
}

bool TmyWaveOut::Reset() {
  DebugOutput("WaveOut Reset\r\n");
  if (bufferCount && !inDevice[current]) headers[current]->dwBytesRecorded = 0;
  bool ok = waveOutReset(device) == MMSYSERR_NOERROR;
  rateMeter.Reset();
  return ok;
}

bool TmyWaveOut::Pause() { return waveOutPause(device) == MMSYSERR_NOERROR; }

bool TmyWaveOut::Restart() { return waveOutRestart(device) == MMSYSERR_NOERROR; }

unsigned TmyWaveOut::SetVolume(uint32_t volume) { return waveOutSetVolume(device, volume); }

// --- TmyWaveIn -----------------------------------------------------------------------------

TmyWaveIn::TmyWaveIn(int deviceId, int samplesPerSecond, int channels, int bitsPerSample, unsigned count,
                     int bufferBytes)
    : headers(nullptr), bufferCount(std::min(count, kMaxWaveBuffers)), rateMeter(100),
      format(PcmFormat(samplesPerSecond, channels, bitsPerSample)), device(nullptr), stopping(false) {
  RegisterTypeId(this, 104, "WaveIn");
  if (waveInOpen(&device, UINT(deviceId), &format, DWORD_PTR(&TmyWaveIn::BufferDone), DWORD_PTR(this),
                 CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
    device = nullptr;
  headers = NewHeaders(bufferCount, bufferBytes);
  for (unsigned i = 0; i < bufferCount; ++i) {
    if (waveInPrepareHeader(device, headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveInAddBuffer(device, headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
      TraceDebug(this, 0, "myWAVEIN cstr failed");
  }
}

TmyWaveIn::~TmyWaveIn() {
  Reset();
  DeleteHeaders(headers, bufferCount, device, &waveInUnprepareHeader);
  if (device) waveInClose(device);
}

bool TmyWaveIn::Start() {
  stopping = false;
  return waveInStart(device) == MMSYSERR_NOERROR;
}

bool TmyWaveIn::Stop() { return waveInStop(device) == MMSYSERR_NOERROR; }

bool TmyWaveIn::Reset() {
  DebugOutput("WaveIn Reset\r\n");
  stopping = true;
  bool ok = waveInReset(device) == MMSYSERR_NOERROR;
  rateMeter.Reset();
  return ok;
}

void CALLBACK TmyWaveIn::BufferDone(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != WIM_DATA) return;
  auto* self = reinterpret_cast<TmyWaveIn*>(instance);
  auto* h = reinterpret_cast<WAVEHDR*>(param1);
  self->rateMeter.AddSamples(h->dwBytesRecorded);
  self->OnData.Invoke(self, h->lpData, h->dwBytesRecorded);
  h->dwBytesRecorded = 0;
  h->dwFlags &= ~WHDR_DONE;
  if (!self->stopping) waveInAddBuffer(device, h, sizeof(WAVEHDR));
}

// --- devices -------------------------------------------------------------------------------

unsigned GetWaveOutDeviceCount() { return waveOutGetNumDevs(); }

TmyString GetWaveOutDeviceName(unsigned deviceId) {
  return DeviceName<WAVEOUTCAPSA>(deviceId, [](unsigned id, WAVEOUTCAPSA* caps, UINT size) {
    return waveOutGetDevCapsA(id, caps, size);
  });
}

int FindBrandWaveOutDevice() {
  unsigned count = GetWaveOutDeviceCount();
  for (unsigned i = 0; i < count; ++i) {
    if (GetWaveOutDeviceName(i).Find("Quellant", 8, 0) >= 0) return int(i);
  }
  return -1;
}

unsigned GetWaveInDeviceCount() { return waveInGetNumDevs(); }

TmyString GetWaveInDeviceName(unsigned deviceId) {
  return DeviceName<WAVEINCAPSA>(deviceId, [](unsigned id, WAVEINCAPSA* caps, UINT size) {
    return waveInGetDevCapsA(id, caps, size);
  });
}
