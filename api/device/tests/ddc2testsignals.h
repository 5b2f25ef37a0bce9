// Synthetic signals and measurements shared by the DDC2 chain tests: tones
// and AM carriers as I/Q blocks, a phasor table, a tone meter and a sink
// that keeps what reaches the audio taps.
#pragma once

#include <math.h>

#include <vector>

#include "audiostage.h"
#include "cpufeatures.h"
#include "demodulatorkernels.h"
#include "fir_f32.h"
#include "fir_f32_2ch.h"
#include "kerneltables.h"
#include "oscillator.h"

namespace halvex::testsig {

inline void InitKernels() {
  InitKernelTables(dsp::GetCpuFeatures());
}

inline std::vector<float> Phasors(uint32_t n) {
  std::vector<float> p(2 * size_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    p[2 * i] = float(cos(2 * M_PI * i / n));
    p[2 * i + 1] = float(-sin(2 * M_PI * i / n));
  }
  return p;
}

// A continuous I/Q source: carriers at offsets (Hz) with amplitudes, the
// first optionally amplitude-modulated by a tone.
struct TSource {
  struct Carrier {
    double Frequency, Amplitude;
  };
  double Rate;
  std::vector<Carrier> Carriers;
  double ModDepth = 0, ModFrequency = 1000;
  uint64_t Sample = 0;

  void Fill(float* iq, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k, ++Sample) {
      const double t = double(Sample) / Rate;
      double i = 0, q = 0;
      for (size_t c = 0; c < Carriers.size(); ++c) {
        double a = Carriers[c].Amplitude;
        if (c == 0 && ModDepth != 0) a *= 1.0 + ModDepth * cos(2 * M_PI * ModFrequency * t);
        const double ph = 2 * M_PI * Carriers[c].Frequency * t;
        i += a * cos(ph);
        q += a * sin(ph);
      }
      iq[2 * k] = float(i);
      iq[2 * k + 1] = float(q);
    }
  }
};

// Amplitude of the component at f Hz of a real signal (Goertzel).
inline double ToneAmplitude(const float* x, size_t n, double f, double rate) {
  const double w = 2 * M_PI * f / rate, c = 2 * cos(w);
  double s1 = 0, s2 = 0;
  for (size_t k = 0; k < n; ++k) {
    const double s0 = x[k] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double re = s1 - s2 * cos(w), im = s2 * sin(w);
  return 2 * sqrt(re * re + im * im) / double(n);
}

inline double Rms(const float* x, size_t n) {
  double s = 0;
  for (size_t k = 0; k < n; ++k) s += double(x[k]) * x[k];
  return n ? sqrt(s / n) : 0;
}

// Keeps every block of the three audio taps.
struct TTapRecorder : TAudioSink {
  std::vector<float> Taps[3];
  uint32_t Blocks[3] = {};
  void OnAudio(uint32_t tap, const float* block, uint32_t count) override {
    if (tap > 2) return;
    Taps[tap].insert(Taps[tap].end(), block, block + count);
    ++Blocks[tap];
  }
};

}  // namespace halvex::testsig
