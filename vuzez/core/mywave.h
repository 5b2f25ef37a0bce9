// Wave audio through the multimedia library: TmyWaveOut plays PCM pushed in
// any chunks through a ring of fixed blocks, TmyWaveIn records into a ring
// of blocks, and TmySampleRateMeter measures a delivery rate over the last
// N deliveries (also used for network data rates).
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "myevent.h"
#include "mylocks.h"
#include "myobject.h"
#include "mystring.h"

class TmySampleRateMeter : public TmyObject {
public:
  explicit TmySampleRateMeter(int pointCount);
  ~TmySampleRateMeter() override;
  TmySampleRateMeter(const TmySampleRateMeter&) = delete;
  TmySampleRateMeter& operator=(const TmySampleRateMeter&) = delete;

  void Reset();
  // One delivery of `count` units. The first delivery after construction or
  // Reset only starts the window; its count is dropped.
  void AddSamples(unsigned count);
  // Units a second over the window; 0 before two time stamps exist.
  double GetRate();

private:
  int pointCount;
  uint32_t* counts;
  uint64_t* times;      // microseconds on the clock; 0 marks an empty entry
  uint64_t oldestTime;  // 0 while the meter has not been started
  uint64_t sum;         // of all counts
  int index;            // ring position of the newest time stamp
  TmyTimeCounter clock;
  TmyCriticalSection lock;  // guards the ring, the sum and the index
};

class TmyWaveOut : public TmyObject {
public:
  // A device that cannot be opened is not reported; later calls fail.
  TmyWaveOut(int deviceId, int samplesPerSecond, int channels, int bitsPerSample, unsigned bufferCount,
             int bufferBytes);
  ~TmyWaveOut() override;
  TmyWaveOut(const TmyWaveOut&) = delete;
  TmyWaveOut& operator=(const TmyWaveOut&) = delete;

  // Copies into the current block and plays each block once it is full. A
  // block still in the device gives false at once, or, when blocking, after
  // waiting up to 10 s for it; the bytes not yet taken are then not written.
  // Call from one thread at a time.
  bool Write(const void* data, unsigned bytes);
  // Drops the partly filled block and every queued one; the rate restarts.
  bool Reset();
  bool Pause();
  bool Restart();
  unsigned SetVolume(uint32_t volume);
  void SetBlocking(bool blocking) { this->blocking = blocking; }

  int GetQueued() const { return queued; }
  unsigned GetBufferCount() const { return bufferCount; }
  void ResetRateMeter() { rateMeter.Reset(); }
  // Bytes a second over the last 1000 returned blocks.
  double GetMeasuredRate() { return rateMeter.GetRate(); }

  // Runs on the system's audio thread, as do the OnBufferDone handlers.
  static void CALLBACK BufferDone(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                  DWORD_PTR param2);

  TmyEvent<void(TmyWaveOut* sender)> OnBufferDone;

protected:
  // How long a blocking Write waits for its block.
  DWORD blockWaitMs = 10000;

private:
  WAVEHDR** headers;
  volatile LONG* inDevice;  // per block: submitted and its return not yet handled
  unsigned bufferCount;     // at most 128
  unsigned current;         // the block being filled
  volatile LONG queued;     // blocks in the device
  bool blocking;
  HANDLE bufferReturned;    // manual reset
  TmySampleRateMeter rateMeter;
  WAVEFORMATEX format;
  HWAVEOUT device;
};

class TmyWaveIn : public TmyObject {
public:
  TmyWaveIn(int deviceId, int samplesPerSecond, int channels, int bitsPerSample, unsigned bufferCount,
            int bufferBytes);
  ~TmyWaveIn() override;
  TmyWaveIn(const TmyWaveIn&) = delete;
  TmyWaveIn& operator=(const TmyWaveIn&) = delete;

  bool Start();
  bool Stop();
  // Stops recording for good: the blocks come back and are not handed on again.
  bool Reset();
  unsigned GetBufferCount() const { return bufferCount; }
  double GetMeasuredRate() { return rateMeter.GetRate(); }

  static void CALLBACK BufferDone(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                  DWORD_PTR param2);

  // Each filled block, on the system's audio thread; the data are valid
  // during the call only.
  TmyEvent<void(TmyWaveIn* sender, const void* data, unsigned bytes)> OnData;

private:
  WAVEHDR** headers;
  unsigned bufferCount;
  TmySampleRateMeter rateMeter;
  WAVEFORMATEX format;
  HWAVEIN device;
  volatile bool stopping;
};

unsigned GetWaveOutDeviceCount();
// The device's product name; empty when it cannot be read.
TmyString GetWaveOutDeviceName(unsigned deviceId);
// The first device whose name holds the maker's brand, or -1.
int FindBrandWaveOutDevice();
unsigned GetWaveInDeviceCount();
TmyString GetWaveInDeviceName(unsigned deviceId);
