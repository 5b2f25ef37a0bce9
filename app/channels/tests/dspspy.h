// A spy in front of the DSP library: every object the program makes through
// gRuzOduCreateInstance is the library's own, wrapped in a proxy that counts
// the calls made on it and the objects still alive, by kind.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "myfftbuffer.h"
#include "ruzodu.h"

// Replaces the library's factory pointer with Create, which calls the saved original and wraps
// what it returns in a proxy for one of four interfaces. The proxies forward to the real object
// and record selected calls and their own lifetime through Add, and tests read the totals back
// through Count. The saved pointer, the mutex and the map are function-local statics, so the whole
// process shares one set of counts. Install has to run before the objects to be counted are
// created, since those made earlier stay unwrapped. A proxy holds its own real pointer and so goes
// on forwarding and counting after Remove.
class TDspSpy {
public:
  // Puts the spy in front of the library's entry (which must be loaded).
  static void Install() {
    // The original has to be saved before the pointer is overwritten. Install and Remove must
    // alternate: a second Install in a row would save Create itself, which would then call itself
    // without end.
    Real() = gRuzOduCreateInstance;
    gRuzOduCreateInstance = &Create;
    Clear();
  }
  static void Remove() {
    // Without a saved entry the pointer is left as it is, so a Remove with no Install before it
    // does nothing.
    if (Real()) gRuzOduCreateInstance = Real();
    Real() = nullptr;
  }
  static void Clear() {
    std::lock_guard<std::mutex> hold(Lock());
    // This drops the live counts too, so they are relative to the last Clear: an FFT made before
    // it and released after it leaves "live.fft" at -1.
    Counts().clear();
  }
  // Calls by name ("bandstop.Process", "fft.SpectrumFromFloat", ...), and
  // live objects by kind ("live.filter", "live.fft", "live.voice", "live.analyzer").
  static int Count(const std::string& name) {
    std::lock_guard<std::mutex> hold(Lock());
    auto it = Counts().find(name);
    // Looks up with find so that asking does not insert a key. A name never counted gives 0, and
    // so does a misspelt one.
    return it == Counts().end() ? 0 : it->second;
  }
  static void Add(const std::string& name, int n = 1) {
    std::lock_guard<std::mutex> hold(Lock());
    // A new key starts from 0, so the first Add needs no set-up; the proxies pass -1 when they go.
    Counts()[name] += n;
  }

private:
  class Filter final : public IRuzOduFilter {
  public:
    // Takes over the reference that creation returned, without an AddRef of its own.
    explicit Filter(IRuzOduFilter* real) : real(real) { Add("live.filter"); }
    uint32_t AddRef() override { return real->AddRef(); }
    uint32_t Release() override {
      // The real object's count is the only one, so the proxy lives exactly until that reaches 0.
      // The result is kept in a local because no member may be touched after "delete this".
      const uint32_t left = real->Release();
      if (left == 0) {
        Add("live.filter", -1);
        delete this;
      }
      return left;
    }
    BOOL SetSampleRate(double hz) override { return real->SetSampleRate(hz); }
    double GetSampleRate() override { return real->GetSampleRate(); }
    BOOL SetRatio(uint32_t up, uint32_t down) override { return real->SetRatio(up, down); }
    BOOL GetRatio(uint32_t* up, uint32_t* down) override { return real->GetRatio(up, down); }
    double GetOutputRate() override { return real->GetOutputRate(); }
    BOOL SetLength(uint32_t taps) override { return real->SetLength(taps); }
    BOOL SetType(int32_t t) override {
      // Remembered for Name(), whatever the library answers to the call.
      type = t;
      return real->SetType(t);
    }
    BOOL SetHighCutoff(double hz) override { return real->SetHighCutoff(hz); }
    BOOL SetLowCutoff(double hz) override { return real->SetLowCutoff(hz); }
    BOOL SetOutputScale(double scale) override { return real->SetOutputScale(scale); }
    BOOL SetWindow(int32_t code) override { return real->SetWindow(code); }
    uint32_t Process(float* out, const float* in, uint32_t count) override {
      // Counted before forwarding, so a call that yields nothing counts too. The key is built per
      // call: after another SetType, later calls go under the new name.
      Add(Name() + ".Process");
      return real->Process(out, in, count);
    }
    uint32_t ProcessInt16(int16_t* out, const float* in, uint32_t count) override {
      Add(Name() + ".ProcessInt16");
      return real->ProcessInt16(out, in, count);
    }

  private:
    std::string Name() const {
      // Any type other than band-stop and high-pass is counted as "resampler".
      return type == RUZODU_FILTER_BANDSTOP ? "bandstop" : (type == RUZODU_FILTER_HIGHPASS ? "highpass" : "resampler");
    }
    IRuzOduFilter* real;
    int32_t type = 0;
  };

  class FFT final : public IRuzOduFFT {
  public:
    explicit FFT(IRuzOduFFT* real) : real(real) { Add("live.fft"); }
    uint32_t AddRef() override { return real->AddRef(); }
    uint32_t Release() override {
      const uint32_t left = real->Release();
      if (left == 0) {
        Add("live.fft", -1);
        delete this;
      }
      return left;
    }
    // The four integer variants are forwarded uncounted; just the two float ones below leave a
    // trace in the counts.
    uint32_t SpectrumFromInt16(float* o, const void* i) override { return real->SpectrumFromInt16(o, i); }
    uint32_t SpectrumFromInt16IQ(float* o, const void* i) override { return real->SpectrumFromInt16IQ(o, i); }
    uint32_t SpectrumFromInt32(float* o, const void* i) override { return real->SpectrumFromInt32(o, i); }
    uint32_t SpectrumFromInt32IQ(float* o, const void* i) override { return real->SpectrumFromInt32IQ(o, i); }
    uint32_t SpectrumFromFloat(float* o, const void* i) override {
      Add("fft.SpectrumFromFloat");
      return real->SpectrumFromFloat(o, i);
    }
    uint32_t SpectrumFromFloatIQ(float* o, const void* i) override {
      Add("fft.SpectrumFromFloatIQ");
      return real->SpectrumFromFloatIQ(o, i);
    }
    BOOL SetFloorLevel(int32_t dB) override { return real->SetFloorLevel(dB); }
    uint32_t GetSize() override { return real->GetSize(); }
    BOOL SetSize(uint32_t n) override { return real->SetSize(n); }
    BOOL SetWindow(int32_t code) override { return real->SetWindow(code); }

  private:
    IRuzOduFFT* real;
  };

  class Voice final : public IRuzOduVoiceDetector {
  public:
    explicit Voice(IRuzOduVoiceDetector* real) : real(real) { Add("live.voice"); }
    uint32_t AddRef() override { return real->AddRef(); }
    uint32_t Release() override {
      const uint32_t left = real->Release();
      if (left == 0) {
        Add("live.voice", -1);
        delete this;
      }
      return left;
    }
    BOOL SetSampleRate(double hz) override { return real->SetSampleRate(hz); }
    // Not counted: for this kind and the analyzer the spy tracks lifetime alone.
    void Process(const float* in, uint32_t count) override { real->Process(in, count); }
    double GetLevel() override { return real->GetLevel(); }

  private:
    IRuzOduVoiceDetector* real;
  };

  class Analyzer final : public IRuzOduAudioAnalyzer {
  public:
    explicit Analyzer(IRuzOduAudioAnalyzer* real) : real(real) { Add("live.analyzer"); }
    uint32_t AddRef() override { return real->AddRef(); }
    uint32_t Release() override {
      const uint32_t left = real->Release();
      if (left == 0) {
        Add("live.analyzer", -1);
        delete this;
      }
      return left;
    }
    BOOL SetSampleRate(double hz) override { return real->SetSampleRate(hz); }
    void Process(const float* in, uint32_t count) override { real->Process(in, count); }
    double GetFirstMeasure() override { return real->GetFirstMeasure(); }
    double GetSecondMeasure() override { return real->GetSecondMeasure(); }

  private:
    IRuzOduAudioAnalyzer* real;
  };

  static BOOL RUZODU_CALL Create(uint32_t id, void** object) {
    // On failure the caller's pointer is left as the library left it, and nothing is counted.
    if (!Real()(id, object)) return FALSE;
    switch (id) {
      case RUZODU_ID_FILTER_REAL:
      // The cast to the interface before the store matters: the caller turns the void* back into
      // an IRuzOduFilter*, so it must hold exactly that pointer. Both filter ids share one
      // interface and one proxy.
      case RUZODU_ID_FILTER_IQ: *object = static_cast<IRuzOduFilter*>(new Filter(static_cast<IRuzOduFilter*>(*object))); break;
      case RUZODU_ID_FFT:
      case RUZODU_ID_FFT_PRECISE: *object = static_cast<IRuzOduFFT*>(new FFT(static_cast<IRuzOduFFT*>(*object))); break;
      case RUZODU_ID_VOICE_DETECTOR:
        *object = static_cast<IRuzOduVoiceDetector*>(new Voice(static_cast<IRuzOduVoiceDetector*>(*object)));
        break;
      case RUZODU_ID_AUDIO_ANALYZER:
        *object = static_cast<IRuzOduAudioAnalyzer*>(new Analyzer(static_cast<IRuzOduAudioAnalyzer*>(*object)));
        break;
      // Other kinds reach the caller unwrapped and uncounted.
      default: break;
    }
    return TRUE;
  }
  // Returns a reference so that Install and Remove can assign through it; being a local static, it
  // needs no definition outside the header.
  static PRUZODU_CREATE_INSTANCE& Real() {
    static PRUZODU_CREATE_INSTANCE real = nullptr;
    return real;
  }
  // Not recursive: Clear, Count and Add each take it, so none of them may call another while
  // holding it.
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  // The reference may be used only while Lock() is held.
  static std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
  }
};
