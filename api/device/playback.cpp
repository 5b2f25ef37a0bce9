// The playback thread: two pull buffers, credit-based pacing on the clock
// seam, pause without earning credit.
#include "playback.h"

namespace halvex {

DWORD TPlayback::Start(TSource* source, uint32_t rate, uint32_t blockSamples, uint64_t blockBytes) {
  Stop();
  resume_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!resume_) return GetLastError();
  for (void*& b : buffers_) {
    b = PageAllocArray(blockBytes, 1);
    if (!b) {
      Release();
      return ERROR_OUTOFMEMORY;
    }
  }
  source_ = source;
  rate_ = rate;
  blockSamples_ = blockSamples;
  paused_ = false;
  stopRequest_ = false;
  const DWORD code = thread_.Start(&TPlayback::Entry, this, THREAD_PRIORITY_ABOVE_NORMAL);
  if (code) Release();
  return code;
}

bool TPlayback::OnOwnThread() const {
  return thread_.Running() && GetThreadId(thread_.Handle()) == GetCurrentThreadId();
}

void TPlayback::Stop() {
  stopRequest_ = true;
  if (OnOwnThread()) {
    thread_.RequestStop();
    return;
  }
  thread_.Stop();
  Release();
}

void TPlayback::Release() {
  for (void*& b : buffers_) PageFree(b);
  if (resume_) CloseHandle(resume_);
  resume_ = nullptr;
  paused_ = false;
  blockSamples_ = 0;
}

void TPlayback::Pause() {
  if (!thread_.Running() || paused_) return;
  ResetEvent(resume_);
  paused_ = true;
  ++pauses_;
}

void TPlayback::Resume() {
  if (!thread_.Running() || !paused_) return;
  paused_ = false;
  SetEvent(resume_);
}

void TPlayback::Entry(void* self) { static_cast<TPlayback*>(self)->Run(); }

void TPlayback::Run() {
  IApiClock& clock = ApiClock();
  const HANDLE stop = thread_.StopEvent();
  const double frequency = static_cast<double>(clock.Frequency());
  int64_t t0 = clock.Now();
  double credit = blockSamples_;  // in samples; no upper bound, so a late thread catches up
  uint32_t fill = 0, deliver = 0, ready = 0;
  uint32_t pausesSeen = pauses_;
  bool more = true;
  for (;;) {
    if ((!more && ready == 0) || stopRequest_) return;
    while (ready > 0 && credit >= blockSamples_ && !stopRequest_) {
      if (!source_->Deliver(buffers_[deliver])) return;
      deliver ^= 1;
      --ready;
      credit -= blockSamples_;
    }
    if (more && ready < 2) {
      while (ready < 2 && !stopRequest_) {
        const TPull pulled = source_->Pull(buffers_[fill]);
        if (pulled == PULL_NO_SOURCE) return;
        fill ^= 1;
        ++ready;
        if (pulled == PULL_LAST) {
          more = false;
          break;
        }
      }
    } else if (clock.WaitFor(stop, 5) == WAIT_OBJECT_0) {
      return;
    }
    if (paused_) {
      const HANDLE waits[2] = {stop, resume_};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
      t0 = clock.Now();  // the pause earns no credit
    }
    // Nor does one that was over before the thread looked (paused and
    // resumed while it pulled). Read after the wait, so a pause that starts
    // in between is waited for at the next turn.
    if (const uint32_t pauses = pauses_; pauses != pausesSeen) {
      pausesSeen = pauses;
      t0 = clock.Now();
    }
    const int64_t t1 = clock.Now();
    credit += rate_ * static_cast<double>(t1 - t0) / frequency;
    t0 = t1;
  }
}

}  // namespace halvex
