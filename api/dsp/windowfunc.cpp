// Window functions (see windowfunc.h). Values are the textbook ones, not
// normalised: the designs scale their filters themselves.
#include "windowfunc.h"

#include <cmath>
#include <numbers>

namespace halvex::dsp {

uint32_t MakeWindow(const double* params, uint32_t type, double* out, uint32_t N) {
  if (N == 0 || type >= WINDOW_TYPE_COUNT) return 0;
  const uint32_t h = (N + 1) / 2;
  const double pi = std::numbers::pi;
  const double M = double(N) - 1.0;
  const double halfM = M / 2.0;
  const double halfN = double(N) / 2.0;
  const double twoPiM = 2.0 * pi / M;
  const double alpha = (type == WINDOW_BLACKMAN) ? params[0] : 0.0;
  const double sigma = (type == WINDOW_GAUSSIAN) ? params[1] : 0.0;
  const double gaussScale = (type == WINDOW_GAUSSIAN) ? 1.0 / (sigma * halfM) : 0.0;

  auto cosk = [&](int k, double i) { return std::cos(k * twoPiM * i); };

  for (uint32_t k = 0; k < h; ++k) {
    const double i = double(h - 1 - k);
    double w = 0.0;
    switch (type) {
      case WINDOW_RECTANGULAR: w = 1.0; break;
      case WINDOW_TRIANGULAR: w = (halfN - std::fabs(i - halfM)) * (2.0 / double(N)); break;
      case WINDOW_SINE: w = std::sin(pi / M * i); break;
      case WINDOW_HAMMING: w = 0.54 - 0.46 * cosk(1, i); break;
      case WINDOW_BLACKMAN: w = (1.0 - alpha) / 2.0 - 0.5 * cosk(1, i) + (alpha / 2.0) * cosk(2, i); break;
      case WINDOW_HANN: w = 0.5 * (1.0 - cosk(1, i)); break;
      case WINDOW_LANCZOS: {
        const double x = pi * ((2.0 / M) * i - 1.0);
        w = (x == 0.0) ? 1.0 : std::sin(x) / x;
        break;
      }
      case WINDOW_GAUSSIAN: {
        const double t = (i - halfM) * gaussScale;
        w = std::exp(-0.5 * t * t);
        break;
      }
      case WINDOW_BARTLETT_HANN: w = 0.62 - 0.48 * std::fabs(i * (1.0 / M) - 0.5) - 0.38 * cosk(1, i); break;
      case WINDOW_NUTTALL:
        w = 0.355768 - 0.487396 * cosk(1, i) + 0.144232 * cosk(2, i) - 0.012604 * cosk(3, i);
        break;
      case WINDOW_BLACKMAN_HARRIS:
        w = 0.35875 - 0.48829 * cosk(1, i) + 0.14128 * cosk(2, i) - 0.01168 * cosk(3, i);
        break;
      case WINDOW_BLACKMAN_NUTTALL:
        w = 0.3635819 - 0.4891775 * cosk(1, i) + 0.1365995 * cosk(2, i) - 0.0106411 * cosk(3, i);
        break;
      case WINDOW_FLAT_TOP:
        w = 1.0 - 1.93 * cosk(1, i) + 1.29 * cosk(2, i) - 0.388 * cosk(3, i) + 0.032 * cosk(4, i);
        break;
    }
    out[k] = w;
  }
  return h;
}

}  // namespace halvex::dsp
