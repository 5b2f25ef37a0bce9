// Window functions for the FIR designs: thirteen symmetric tapers, computed
// in double precision and stored as a half window, centre first.
#pragma once
#include <cstdint>

namespace halvex::dsp {

enum WindowType : uint32_t {
  WINDOW_RECTANGULAR = 0,
  WINDOW_TRIANGULAR = 1,
  WINDOW_SINE = 2,
  WINDOW_HAMMING = 3,
  WINDOW_BLACKMAN = 4,
  WINDOW_HANN = 5,
  WINDOW_LANCZOS = 6,
  WINDOW_GAUSSIAN = 7,
  WINDOW_BARTLETT_HANN = 8,
  WINDOW_NUTTALL = 9,
  WINDOW_BLACKMAN_HARRIS = 10,
  WINDOW_BLACKMAN_NUTTALL = 11,
  WINDOW_FLAT_TOP = 12,
  WINDOW_TYPE_COUNT = 13,
};

// params points to {alpha, sigma}: alpha is read by the Blackman window only,
// sigma by the Gaussian only (it may be null for the other types).
// out receives (N + 1) / 2 values: element k is w((N + 1) / 2 - 1 - k), so
// the centre comes first and the end point w(0) last.
// Returns the count written; 0 (and nothing written) for N = 0 or an unknown type.
uint32_t MakeWindow(const double* params, uint32_t type, double* out, uint32_t N);

}  // namespace halvex::dsp
