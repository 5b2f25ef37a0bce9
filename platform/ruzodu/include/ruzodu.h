// ruzodu.h: the public face of the maker's DSP library "ruzodu.dll", which
// the program loads by name: the object ids of CreateInstance, the codes its
// operations take, and the four interfaces. Both the program and the library
// include this header and nothing else of each other.
//
// Interfaces are tables of virtual operations called by slot number, so the
// order below is the binary contract; the slot number stands in a comment.
// Every object is reference counted (slot 0 adds a reference, slot 1 drops
// one and destroys the object at zero); its creator holds the first one.
// Operations that can fail return non-zero for success and zero for failure,
// and set the thread's last-error code in both cases (0, or 87 for a value
// out of range, 14 when memory runs out).
#pragma once

#include <windows.h>
#include <stdint.h>

#define RUZODU_CALL __stdcall

// --- object ids of CreateInstance ---------------------------------------------
enum : uint32_t {
  RUZODU_ID_FFT = 1,                 // IRuzOduFFT, single-precision transform
  RUZODU_ID_FFT_PRECISE = 2,         // IRuzOduFFT, double-precision transform
  RUZODU_ID_FILTER_REAL = 0x10000,   // IRuzOduFilter over real samples
  RUZODU_ID_FILTER_IQ = 0x10001,     // IRuzOduFilter over interleaved I/Q pairs
  RUZODU_ID_VOICE_DETECTOR = 0x40002,
  RUZODU_ID_AUDIO_ANALYZER = 0x40003,
};

// --- window codes (IRuzOduFFT::SetWindow, IRuzOduFilter::SetWindow) -------------
enum : int32_t {
  RUZODU_WINDOW_RECTANGULAR = 0,
  RUZODU_WINDOW_TRIANGULAR = 1,
  RUZODU_WINDOW_SINE = 2,
  RUZODU_WINDOW_HAMMING = 3,
  RUZODU_WINDOW_BLACKMAN = 4,
  RUZODU_WINDOW_HANN = 5,
  RUZODU_WINDOW_LANCZOS = 6,
  RUZODU_WINDOW_GAUSSIAN = 7,
  RUZODU_WINDOW_BARTLETT_HANN = 8,
  RUZODU_WINDOW_NUTTALL = 9,
  RUZODU_WINDOW_BLACKMAN_HARRIS = 10,
  RUZODU_WINDOW_BLACKMAN_NUTTALL = 11,
  RUZODU_WINDOW_FLAT_TOP = 12,
};

// --- filter types (IRuzOduFilter::SetType) ---------------------------------------
enum : int32_t {
  RUZODU_FILTER_RESAMPLER = 0,  // low-pass to half the lower of the two rates; a delay at 1:1
  RUZODU_FILTER_HIGHPASS = 2,   // passes above the low cut-off
  RUZODU_FILTER_BANDSTOP = 4,   // stops between the low and the high cut-off
};

// FFT sizes: powers of two in this range.
enum : uint32_t { RUZODU_FFT_MIN_SIZE = 16, RUZODU_FFT_MAX_SIZE = 262144 };

// Levels: a full-scale tone reads 0 dB in its bin (full scale: 32768 for
// 16-bit samples, 2^31 for 32-bit samples, 1.0 for floats); a real tone of
// amplitude A reads 20 log10(A / full scale), and so does an I/Q tone of
// magnitude A. No bin goes below the floor level.
//
// Bin order: a real block of N points gives N/2 bins, bin k at k x rate / N
// (bin 0 is the mean). An I/Q block of N pairs gives N bins from -rate/2 to
// rate/2 - rate/N: bin k at (k - N/2) x rate / N, so 0 Hz is bin N/2.
class IRuzOduFFT {
 protected:
  ~IRuzOduFFT() = default;

 public:
  /*  0 */ virtual uint32_t AddRef() = 0;
  /*  1 */ virtual uint32_t Release() = 0;
  // Each reads GetSize() points from in (pairs for the IQ forms) and writes
  // the bin count to out; returns that count, 0 for a null pointer.
  /*  2 */ virtual uint32_t SpectrumFromInt16(float* out, const void* in) = 0;
  /*  3 */ virtual uint32_t SpectrumFromInt16IQ(float* out, const void* in) = 0;
  /*  4 */ virtual uint32_t SpectrumFromInt32(float* out, const void* in) = 0;
  /*  5 */ virtual uint32_t SpectrumFromInt32IQ(float* out, const void* in) = 0;
  /*  6 */ virtual uint32_t SpectrumFromFloat(float* out, const void* in) = 0;
  /*  7 */ virtual uint32_t SpectrumFromFloatIQ(float* out, const void* in) = 0;
  /*  8 */ virtual BOOL SetFloorLevel(int32_t dB) = 0;  // default -200
  /*  9 */ virtual uint32_t GetSize() = 0;
  /* 10 */ virtual BOOL SetSize(uint32_t points) = 0;   // default 1024
  /* 11 */ virtual BOOL SetWindow(int32_t code) = 0;    // default 4
};

// A FIR filter or sample-rate converter. Process and ProcessInt16 take count
// points (real samples, or I/Q pairs for RUZODU_ID_FILTER_IQ) and return the
// points written: about count x up / down, never more than
// ceil(count x up / down). The state runs on from call to call, so a stream
// cut into blocks gives the same output as in one piece.
class IRuzOduFilter {
 protected:
  ~IRuzOduFilter() = default;

 public:
  /*  0 */ virtual uint32_t AddRef() = 0;
  /*  1 */ virtual uint32_t Release() = 0;
  /*  2 */ virtual BOOL SetSampleRate(double hz) = 0;  // input rate, default 48000
  /*  3 */ virtual double GetSampleRate() = 0;
  /*  4 */ virtual BOOL SetRatio(uint32_t up, uint32_t down) = 0;  // default 1, 1
  /*  5 */ virtual BOOL GetRatio(uint32_t* up, uint32_t* down) = 0;  // the pair as last set
  /*  6 */ virtual double GetOutputRate() = 0;
  // Taps of the prototype filter at the up-sampled rate (a multiple of 4;
  // others are rounded up). Until it is called, a resampler takes
  // 100 x max(up, down) of the reduced ratio and other filters 128.
  /*  7 */ virtual BOOL SetLength(uint32_t taps) = 0;
  /*  8 */ virtual BOOL SetType(int32_t type) = 0;  // RUZODU_FILTER_*, default 0
  /*  9 */ virtual BOOL SetHighCutoff(double hz) = 0;  // default 5000
  /* 10 */ virtual BOOL SetLowCutoff(double hz) = 0;   // default 300
  // Factor of ProcessInt16 only (default 32767): output = round(y x scale),
  // saturated to 16 bits. Process gives y itself.
  /* 11 */ virtual BOOL SetOutputScale(double scale) = 0;
  /* 12 */ virtual BOOL SetWindow(int32_t code) = 0;  // default 11
  // In place (out == in) is allowed.
  /* 13 */ virtual uint32_t Process(float* out, const float* in, uint32_t count) = 0;
  // One int16 per real point, an int16 I/Q pair per I/Q point.
  /* 14 */ virtual uint32_t ProcessInt16(int16_t* out, const float* in, uint32_t count) = 0;
};

// Voice content of a float audio stream: GetLevel gives 0 (none: silence,
// steady noise, a steady tone) to 100 (speech-like: energy in the voice band
// that rises and falls at syllable rate), over the last second of input.
class IRuzOduVoiceDetector {
 protected:
  ~IRuzOduVoiceDetector() = default;

 public:
  /* 0 */ virtual uint32_t AddRef() = 0;
  /* 1 */ virtual uint32_t Release() = 0;
  /* 2 */ virtual BOOL SetSampleRate(double hz) = 0;  // default 48000
  /* 3 */ virtual void Process(const float* in, uint32_t count) = 0;
  /* 4 */ virtual double GetLevel() = 0;
};

// Tone quality of a float audio stream, measured on its strongest tone over
// frames of 8192 samples; both values hold until the next frame is complete
// (0 before the first one and for silence).
class IRuzOduAudioAnalyzer {
 protected:
  ~IRuzOduAudioAnalyzer() = default;

 public:
  /* 0 */ virtual uint32_t AddRef() = 0;
  /* 1 */ virtual uint32_t Release() = 0;
  /* 2 */ virtual BOOL SetSampleRate(double hz) = 0;  // default 48000
  /* 3 */ virtual void Process(const float* in, uint32_t count) = 0;
  // SINAD in dB: all power above 20 Hz over the power that is not the tone.
  /* 4 */ virtual double GetFirstMeasure() = 0;
  // THD in percent: the harmonics' RMS sum over the tone's RMS, x 100.
  /* 5 */ virtual double GetSecondMeasure() = 0;
};

// --- library entry ---------------------------------------------------------------
// "CreateInstance" (undecorated name, __stdcall): CreateInstance(id, &object)
// returns non-zero with *object holding the new object (reference count 1),
// or zero with *object null and the last-error code 87 (unknown id or null
// object pointer) or 14 (no memory). Hosts find it with GetProcAddress.
extern "C" {
typedef BOOL(RUZODU_CALL* PRUZODU_CREATE_INSTANCE)(uint32_t id, void** object);
#ifdef RUZODU_BUILDING
__declspec(dllexport) BOOL RUZODU_CALL CreateInstance(uint32_t id, void** object);
#endif
}
