// Local-address look-ups for the Info tests: a forward resolver that holds
// its answer until the test opens a gate, one that answers at once, and a
// probe that opens the gate only once a window's thread has answered a
// message sent to it (or a generous hang guard has passed).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "mysocket.h"

namespace rmtresolver {

// What both resolvers answer, and how the Info boxes list it.
inline std::vector<uint32_t> Answer() { return {0x0A000001, 0xC0A80102}; }
inline const char* AnswerText() { return "10.0.0.1, 192.168.1.2"; }

inline HANDLE Gate() {
  static const HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return gate;
}

inline std::vector<uint32_t> Gated(const char*) {
  WaitForSingleObject(Gate(), 60000);
  return Answer();
}
inline std::vector<uint32_t> Instant(const char*) { return Answer(); }

// Installs a resolver for a test's span; on leaving, the gate is open and
// the system's resolver back.
class TResolverScope {
public:
  explicit TResolverScope(TmyForwardLookupFunction lookup) {
    ResetEvent(Gate());
    SetForwardLookupFunction(lookup);
  }
  ~TResolverScope() {
    SetEvent(Gate());
    SetForwardLookupFunction(nullptr);
  }
};

// Sends the window a message from a thread of its own; whatever comes of
// it (answered, or the guard passed because the window's thread was held),
// the gate opens afterwards, so the resolver answers only after the probe.
class TResponsivenessProbe {
public:
  explicit TResponsivenessProbe(HWND window)
      : thread([this, window] {
          DWORD_PTR result = 0;
          answered = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 15000, &result) != 0;
          SetEvent(Gate());
        }) {}
  ~TResponsivenessProbe() { thread.join(); }
  bool Answered() const { return answered; }

private:
  std::atomic<bool> answered{false};
  std::thread thread;
};

}  // namespace rmtresolver
