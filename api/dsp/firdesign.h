// TFIRBase: the design half of every FIR filter object of HalvexAPI.
// It keeps a filter's design settings, designs odd-length linear-phase taps in
// double precision whenever it changes, and hands them to its subclass.
#pragma once
#include <cstdint>

namespace halvex::dsp {

enum FirType : uint32_t {
  FIR_NONE = 0,             // impulse; a low-pass to the band limit when resampling
  FIR_LOWPASS = 1,
  FIR_HIGHPASS = 2,         // a band-pass from the low edge to the band limit when resampling
  FIR_BANDPASS = 3,
  FIR_BANDSTOP = 4,
  FIR_HILBERT = 5,
  FIR_MOVING_AVERAGE = 6,
  FIR_CUSTOM_RESPONSE = 7,  // frequency sampling from MagnitudeTable
};

// Last-operation codes kept in TFIRBase::LastError (Win32 error numbers).
enum : uint32_t {
  FIR_ERROR_NONE = 0,
  FIR_ERROR_NOT_ENOUGH_MEMORY = 8,
  FIR_ERROR_INVALID_PARAMETER = 87,
};

// A filter of N taps (N a multiple of 4, at least 4) carries its design in
// taps 0 .. N-2, symmetric (antisymmetric for the Hilbert type) about the
// centre c = N/2 - 1; tap N-1 is always 0 so the run-time kernels can work in
// whole groups of four. A resampling filter (L or M above 1) is designed at
// the up-sampled rate and band-limited to half the lower of its two rates.
//
// No operation locks: an owner that filters on one thread and changes the
// design settings on another serialises both itself.
class TFIRBase {
 public:
  TFIRBase();
  TFIRBase(const TFIRBase&) = delete;
  TFIRBase& operator=(const TFIRBase&) = delete;

  // Slot 0: converts the designed taps (N doubles) into the subclass's
  // run-time layout; with reset it also puts the run-time position back to
  // the start (the delay line is never cleared here).
  virtual void LoadCoefficients(const double* taps, bool reset) = 0;
  // Slot 1: frees the design block.
  virtual ~TFIRBase();
  // Slot 2: (re)allocates the design block and computes the half window.
  // Subclasses extend it with their run-time block and call the base first.
  virtual bool Allocate();

  // Setters. Out-of-range values are clamped, not refused; see each one.
  void SetType(uint32_t type);
  bool SetLength(int32_t taps);
  void SetWindow(uint32_t windowType);
  bool SetRatio(uint32_t interpolation, uint32_t decimation);
  bool SetSampleRate(double inputRate);
  void SetBand(double lowEdge, double highEdge, double tilt);
  void SetHighCut(double frequency);
  void SetLowCut(double frequency);

  // Designs the taps for the current design settings and hands them to
  // LoadCoefficients. Does nothing while the object holds no design block
  // (after a failed allocation).
  void Redesign(bool reset);

  uint32_t GetType() const { return type_; }
  uint32_t GetLength() const { return taps_; }
  double GetGain() const { return gain_; }
  double GetDesignGain() const { return designGain_; }
  double GetInputRate() const { return inputRate_; }
  double GetOutputRate() const { return outputRate_; }
  double GetDesignRate() const { return designRate_; }
  double GetLowEdge() const { return lowEdge_; }
  double GetHighEdge() const { return highEdge_; }
  double GetTilt() const { return tilt_; }
  uint32_t GetInterpolation() const { return interpolation_; }
  uint32_t GetDecimation() const { return decimation_; }
  uint32_t GetWindow() const { return windowType_; }
  // The designed taps (N doubles), or null without a design block.
  const double* GetTaps() const { return tapArray_; }

 protected:
  uint32_t type_ = FIR_BANDPASS;
  uint32_t taps_ = 128;
  double gain_ = 1.0;
  double designGain_ = 1.0;   // gain * L when L >= 2, else gain
  double inputRate_ = 32000;  // Hz
  double outputRate_ = 32000; // input rate * L / M
  double designRate_ = 32000; // input rate * L when L >= 2, else the input rate
  double lowEdge_ = 300;      // Hz
  double highEdge_ = 5000;    // Hz
  double tilt_ = 0;           // dB per octave, -9.9 .. 0
  uint32_t interpolation_ = 1;  // L, reduced
  uint32_t decimation_ = 1;     // M, reduced
  int64_t decimationPhase_ = 0; // countdown of the decimating kernels (M may exceed 2^31)

 public:
  // Fields that owners read or write directly.
  double BandLimit = 16000;  // half the lower of input and output rate
 protected:
  uint32_t windowType_ = 10;
 public:
  uint32_t LastError = FIR_ERROR_NONE;     // 0, 8 or 87
  double WindowParams[2] = {0.16, 0.4};    // Blackman alpha, Gaussian sigma
  // N doubles, N/2 used: target magnitudes of FIR_CUSTOM_RESPONSE, set to
  // 1.0 whenever the design block is allocated; null without one.
  double* MagnitudeTable = nullptr;

 protected:
  // The design block is one allocation of 5*N doubles: taps, response,
  // magnitudes, cosine table and half window, in that order; tapArray_ owns it.
  double* tapArray_ = nullptr;
  double* responseTable_ = nullptr;  // magnitude samples of the frequency-sampling designs
  double* cosineTable_ = nullptr;    // cos(2*pi*k/(N-1)), k = 0 .. N-1
  double* halfWindow_ = nullptr;     // N/2 values from MakeWindow, centre first
  bool cosineTableValid_ = false;

  void FreeDesignBlock();

 private:
  void ComputeHalfWindow();
  void UpdateBandLimit();
  void DesignWindowedSinc();
  void DesignResamplingBandStop();
  void DesignTilt();
  void FrequencySampling();
};

}  // namespace halvex::dsp
