// Private to "vmqwave.dll": the worker thread every object sends its notifications from, the stream format
// and the names of a recording's files.
#pragma once
#define VMQWAVE_BUILDING
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "makerdll.h"
#include "vmqwave.h"

namespace vmqwave {

using makerdll::Fail;
using makerdll::Guarded;
using makerdll::MakeReady;
using makerdll::Succeed;
using makerdll::TRefCounted;

// Waits for a handle while delivering messages sent to this thread, so a
// notification handler that sends to the waiting (GUI) thread cannot
// deadlock against it.
void WaitDelivering(HANDLE handle);

// One thread that runs tasks in order. Its state is shared with the thread,
// so an owner may be destroyed from inside one of its own tasks: the thread
// then finishes that task and ends, dropping what was still queued.
class TWorker {
 public:
  TWorker() = default;
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;
  ~TWorker() { Stop(); }

  bool Start();
  void Post(std::function<void()> task);
  // Runs the task on the worker and returns when it is done; on the worker
  // itself it runs at once. What the task throws is thrown again here.
  void Call(const std::function<void()>& task);
  bool OnWorker() const;
  void Stop();

 private:
  struct TState;
  static DWORD WINAPI Main(void* state);
  std::shared_ptr<TState> state_;
};

// The layout of a stream's points.
struct TStreamFormat {
  uint8_t streamClass = 0;
  uint8_t code = 0;      // 75 or 55
  uint8_t channels = 0;  // 1 or 2; 0 until a format is set
  VmqSampleType sample = {0, 0};
  uint64_t word = 0;
  uint32_t rate = 0;
  uint32_t BytesPerPoint() const { return channels * (sample.BitsPerSample / 8u); }
  bool Valid() const { return channels != 0; }
  bool operator==(const TStreamFormat& o) const {
    return streamClass == o.streamClass && code == o.code && sample.FloatSamples == o.sample.FloatSamples &&
           sample.BitsPerSample == o.sample.BitsPerSample && word == o.word && rate == o.rate;
  }
};

// Checks SetFormat's arguments and builds the format; false for values the
// library does not take.
bool MakeStreamFormat(uint8_t streamClass, uint32_t code, const uint64_t* word, const VmqSampleType* sample,
                      TStreamFormat& out);

// Part n of a recording: the name itself for part 1, "<stem>.<nnn><ext>"
// (three digits at least) for the later parts.
std::wstring PartName(const std::wstring& path, uint32_t part);
// "<stem>_<n><ext>" for n = 1, 2, ...
std::wstring IncrementedName(const std::wstring& path, uint32_t n);
bool FileExists(const std::wstring& path);

// 100-ns units of a point count at a rate.
inline uint64_t PointsToTime(uint64_t points, uint32_t rate) {
  return rate ? uint64_t((long double)(points) * 10000000.0L / rate) : 0;
}

uint64_t NowFileTime();

// Factories of CreateInstance; null when memory or a thread cannot be had.
IVmqWaveFileWriter* NewWriter();
IVmqWaveFileInfo* NewFileInfo();
IVmqWavePlayer* NewPlayer();

}  // namespace vmqwave
