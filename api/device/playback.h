// TPlayback: the thread behind DDC1 and audio playback. It pulls the host's
// blocks into two buffers and hands them on at the stream's real-time rate,
// paced by the library's clock seam.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <atomic>

#include "apicore.h"

namespace halvex {

class TPlayback {
 public:
  enum TPull { PULL_MORE, PULL_LAST, PULL_NO_SOURCE };
  // What one playback pulls from and delivers to (called on its thread).
  class TSource {
   public:
    virtual TPull Pull(void* buffer) = 0;
    // False ends the thread (a hand-over refused while its channel stopped).
    virtual bool Deliver(void* buffer) = 0;

   protected:
    ~TSource() = default;
  };

  TPlayback() = default;
  TPlayback(const TPlayback&) = delete;
  TPlayback& operator=(const TPlayback&) = delete;
  ~TPlayback() { Stop(); }

  // Starts pulling blocks of `blockBytes` for `blockSamples` samples at
  // `rate` samples per second. 0, or 14 (buffers), the event's error or the
  // run-time library's thread error, with nothing left behind.
  DWORD Start(TSource* source, uint32_t rate, uint32_t blockSamples, uint64_t blockBytes);
  // Ends and joins the thread, frees the buffers. From the playback's own
  // thread (a callback it runs) it only asks the thread to end; the next
  // Start or Stop from elsewhere joins it.
  void Stop();
  void Pause();
  void Resume();
  bool Active() const { return thread_.Running(); }
  bool Paused() const { return paused_.load(); }
  bool OnOwnThread() const;
  uint32_t BlockSamples() const { return blockSamples_; }

 private:
  static void Entry(void* self);
  void Run();
  void Release();

  TWorkerThread thread_;
  TSource* source_ = nullptr;
  HANDLE resume_ = nullptr;            // manual reset: reset on pause, set on resume
  std::atomic<bool> paused_{false};
  // Counts pauses, so the thread also knows of one that a resume ended
  // before the thread came to wait in it.
  std::atomic<uint32_t> pauses_{0};
  std::atomic<bool> stopRequest_{false};
  void* buffers_[2] = {};
  uint32_t rate_ = 0;
  uint32_t blockSamples_ = 0;
};

}  // namespace halvex
