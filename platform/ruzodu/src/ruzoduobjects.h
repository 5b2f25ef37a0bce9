// Private to "ruzodu.dll": the error helpers, the reference-counting base of
// every object and the factories that CreateInstance calls.
#pragma once
#define RUZODU_BUILDING
#include <atomic>

#include "ruzodu.h"

namespace ruzodu {

// Every operation that reports ends in one of these.
inline BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
inline BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Slots 0 and 1 of every interface. The object starts with one reference.
template <class Interface>
class TRefCounted : public Interface {
 public:
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  virtual ~TRefCounted() = default;

 private:
  std::atomic<uint32_t> refs_{1};
};

// Factories; null when memory runs out.
IRuzOduFFT* NewFFT(bool precise);
IRuzOduFilter* NewFilter(bool iq);
IRuzOduVoiceDetector* NewVoiceDetector();
IRuzOduAudioAnalyzer* NewAudioAnalyzer();

}  // namespace ruzodu
