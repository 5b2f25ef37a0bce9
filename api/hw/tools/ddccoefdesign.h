// The design of the coefficient sets of the receiver's two DDC engines with
// the library's own FIR design, and the text of the data file
// api/hw/ddccoefficients.inc that holds them. Every set is a linear-phase
// low-pass for the engine's final stage, scaled so that each engine's gain
// is the same for every type, and checked against the pass-band, stop-band
// and gain limits. Shared by the generator and the test that keeps the
// committed file equal to what the generator writes.
#pragma once

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "ddcengine.h"
#include "ddcprototype.h"
#include "ddctables.h"
#include "firdesign.h"
#include "windowfunc.h"

namespace halvex::ddcgen {

// A design object that only keeps what it designs.
class TCapture final : public dsp::TFIRBase {
 public:
  void LoadCoefficients(const double* taps, bool) override { taps_.assign(taps, taps + GetLength()); }
  std::vector<double> taps_;
};

// An even-length symmetric low-pass of `n` taps at rate fs: the library
// designs odd lengths, so it designs at twice the rate and the taps at
// half-sample offsets from the centre are kept.
inline std::vector<double> DesignEven(uint32_t n, double fs, double cutoff, uint32_t window) {
  TCapture d;
  d.SetType(dsp::FIR_LOWPASS);
  d.SetWindow(window);
  d.SetRatio(1, 1);
  d.SetSampleRate(2 * fs);
  d.SetLength(static_cast<int32_t>(2 * n + 4));  // designs 2n + 3 taps, centre n + 1
  d.SetHighCut(cutoff);
  d.Redesign(true);
  std::vector<double> out(n);
  for (uint32_t k = 0; k < n; ++k) out[k] = d.taps_[2 + 2 * k];
  return out;
}

struct Design {
  std::vector<int32_t> taps;  // the whole prototype
  TPrototypeCheck check;
};

inline bool DesignRow(uint32_t engine, uint32_t type, Design* best, FILE* trace) {
  const TPrototypeSpec spec = PrototypeSpec(engine, type);
  static const uint32_t windows[] = {dsp::WINDOW_BLACKMAN_NUTTALL, dsp::WINDOW_NUTTALL, dsp::WINDOW_BLACKMAN_HARRIS};
  bool found = false;
  for (uint32_t w : windows) {
    // The cut-off that puts the response at BW/2 in the middle of its
    // allowed range, found by bisection on the unquantised design.
    double lo = 0.3 * spec.Bandwidth, hi = 0.8 * spec.Bandwidth;
    std::vector<double> taps;
    for (int it = 0; it < 60; ++it) {
      const double fc = 0.5 * (lo + hi);
      taps = DesignEven(spec.Taps, spec.DesignRate, fc, w);
      const double dB = PrototypeResponseDb(taps.data(), spec.Taps, spec.DesignRate, spec.Bandwidth / 2.0);
      if (dB < -2.3) lo = fc;
      else hi = fc;
    }
    double sum = 0;
    for (double t : taps) sum += t;
    Design d;
    d.taps.resize(spec.Taps);
    for (uint32_t k = 0; k < spec.Taps; ++k) d.taps[k] = static_cast<int32_t>(lround(taps[k] * spec.TapSum / sum));
    d.check = CheckPrototype(engine, type, d.taps.data(), spec.Taps);
    if (trace)
      fprintf(trace, "engine %u type %2u window %2u: pass %.3f dB, at BW/2 %.2f dB, -3 dB at %.4f, stop %.1f dB, gain %.4f%s\n",
            engine, type, w, d.check.PassRippleDb, d.check.AtHalfBandwidthDb, d.check.MinusThreeDbRatio,
            d.check.StopAttenuationDb, d.check.Gain, d.check.Ok ? "" : "  (fails)");
    if (d.check.Ok && (!found || d.check.StopAttenuationDb > best->check.StopAttenuationDb)) {
      *best = d;
      found = true;
    }
  }
  return found;
}

// The set as the engine stores it.
inline std::vector<int32_t> StoredSet(uint32_t engine, uint32_t type, const std::vector<int32_t>& proto) {
  std::vector<int32_t> set(engine == 0 ? kEngine0SetWords : kEngine1SetWords, 0);
  if (engine == 0) {
    for (size_t k = 0; k < proto.size() / 2; ++k) set[k] = proto[k];
  } else if (type == 32) {
    for (size_t k = 0; k < proto.size() / 2; ++k) {
      set[k] = proto[2 * k];
      set[proto.size() / 2 + k] = proto[2 * k + 1];
    }
  } else {
    for (size_t k = 0; k < proto.size(); ++k) set[k] = proto[k];
  }
  return set;
}

inline void Print(std::string& out, const char* name, uint32_t first, uint32_t count, uint32_t words,
                  const std::vector<std::vector<int32_t>>& sets) {
  char text[64];
  snprintf(text, sizeof text, "const int32_t %s[%u][%u] = {\n", name, count, words);
  out += text;
  for (uint32_t r = 0; r < count; ++r) {
    snprintf(text, sizeof text, "    // type %u\n    {", first + r);
    out += text;
    for (uint32_t k = 0; k < words; ++k) {
      snprintf(text, sizeof text, "%s%d", k == 0 ? "" : (k % 12 == 0 ? ",\n     " : ", "), sets[r][k]);
      out += text;
    }
    out += "},\n";
  }
  out += "};\n";
}

// The whole data file; `ok` is false when some row has no design within the
// limits (its set is written as zeros). Each design tried is reported to
// `trace` when it is given.
inline std::string CoefficientFile(bool* ok, FILE* trace) {
  std::vector<std::vector<int32_t>> sets[2];
  *ok = true;
  for (uint32_t engine = 0; engine < 2; ++engine) {
    const uint32_t first = engine == 0 ? kEngine0FirstType : kEngine1FirstType;
    const uint32_t count = engine == 0 ? kEngine0Types : kEngine1Types;
    for (uint32_t t = first; t < first + count; ++t) {
      Design d;
      if (!DesignRow(engine, t, &d, trace)) {
        if (trace) fprintf(trace, "engine %u type %u: no design meets the limits\n", engine, t);
        *ok = false;
        sets[engine].push_back(std::vector<int32_t>(engine == 0 ? kEngine0SetWords : kEngine1SetWords, 0));
        continue;
      }
      sets[engine].push_back(StoredSet(engine, t, d.taps));
    }
  }
  std::string out;
  out += "// Coefficient sets of the two DDC engines, written by api/hw/tools/ddccoefgen\n";
  out += "// from the library's FIR design; regenerate rather than edit.\n\n";
  Print(out, "HalvexEngine0Coefficients", kEngine0FirstType, kEngine0Types, kEngine0SetWords, sets[0]);
  out += "\n";
  Print(out, "HalvexEngine1Coefficients", kEngine1FirstType, kEngine1Types, kEngine1SetWords, sets[1]);
  return out;
}

}  // namespace halvex::ddcgen

