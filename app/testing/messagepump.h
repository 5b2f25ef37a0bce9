// Message pumping for tests that play the GUI thread's part: deliver what is
// queued, wait with the queue served until a condition holds (about 10 s at
// most, so a hang fails instead of blocking), and run work on a thread of
// its own (a stream thread) while this one serves what that thread sends.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

namespace testpump {

inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

template <class Done>
bool PumpUntil(Done done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Pump();
  }
  return done();
}

template <class Fn>
void RunPumping(Fn fn) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    fn();
    done = true;
  });
  while (!done) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Pump();
  }
  other.join();
}

}  // namespace testpump
