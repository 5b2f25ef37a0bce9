// Native (Linux) yardsticks of the first DDC stage at its widest type: a
// decimator of 272 real taps by 50 on complex float pairs, built from VOLK's
// complex-by-real dot-product kernels (each implementation called by name,
// and the one its dispatcher picks called through it)
// and from liquid-dsp's firdecim_crcf, on the same input block size as
// bench_fir's Stage1 case. Prints M input pairs per second, best of rounds.
// Built and run by bench/stage1-yardstick beside bench_fir under Wine.
#include <complex>

#include <volk/volk.h>
#include <liquid/liquid.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <algorithm>
#include <vector>

namespace {

constexpr unsigned kTaps = 272, kDecimation = 50;
constexpr unsigned kPairs = 16384;  // input pairs per call, as bench_fir's case and the channel thread

std::vector<float> Taps() {
  std::vector<float> h(kTaps);
  for (unsigned i = 0; i < kTaps; ++i) {
    const double t = double(i) - (kTaps - 1) / 2.0;
    const double sinc = t == 0 ? 1.0 : std::sin(M_PI * t / kDecimation) / (M_PI * t / kDecimation);
    h[i] = float(sinc * (0.42 - 0.5 * std::cos(2 * M_PI * i / (kTaps - 1)) + 0.08 * std::cos(4 * M_PI * i / (kTaps - 1))));
  }
  return h;
}

// Whether this processor runs a VOLK implementation, from its name (the
// library does not export its own test).
bool Runs(const std::string& name) {
  if (name.find("neon") != std::string::npos) return false;
  if (name.find("avx512") != std::string::npos) return __builtin_cpu_supports("avx512f");
  if (name.find("fma") != std::string::npos) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (name.find("avx2") != std::string::npos) return __builtin_cpu_supports("avx2");
  if (name.find("avx") != std::string::npos) return __builtin_cpu_supports("avx");
  if (name.find("sse") != std::string::npos) return __builtin_cpu_supports("sse3");
  return true;
}

// Input pairs per second of f over one call's block: the best of seven
// rounds of at least 20 ms each.
template <class F>
double BestPairsPerSecond(F&& f) {
  using clock = std::chrono::steady_clock;
  double best = 0;
  for (int round = 0; round < 7; ++round) {
    uint64_t pairs = 0;
    double s = 0;
    const auto t0 = clock::now();
    do {
      f();
      pairs += uint64_t(kPairs / kDecimation) * kDecimation;  // the inputs the outputs consume
      s = std::chrono::duration<double>(clock::now() - t0).count();
    } while (s < 0.02);
    best = std::max(best, double(pairs) / s);
  }
  return best;
}

}  // namespace

int main() {
  // VOLK's own aligned allocations (its aligned kernels, which the
  // dispatcher may pick for the first call, need them).
  const std::vector<float> designed = Taps();
  float* h = static_cast<float*>(volk_malloc(kTaps * sizeof(float), volk_get_alignment()));
  std::memcpy(h, designed.data(), kTaps * sizeof(float));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  // History of kTaps - 1 pairs ahead of each block, as a decimator keeps it.
  auto* x = static_cast<lv_32fc_t*>(volk_malloc((kPairs + kTaps) * sizeof(lv_32fc_t), volk_get_alignment()));
  for (unsigned i = 0; i < kPairs + kTaps; ++i) x[i] = lv_32fc_t(d(rng), d(rng));
  const unsigned outputs = kPairs / kDecimation;
  auto* y = static_cast<lv_32fc_t*>(volk_malloc((outputs + 1) * sizeof(lv_32fc_t), volk_get_alignment()));

  // VOLK: every implementation that takes unaligned input (the windows of a
  // decimator start at any pair), by name.
  const volk_func_desc_t desc = volk_32fc_32f_dot_prod_32fc_get_func_desc();
  std::string bestName;
  double best = 0;
  for (size_t i = 0; i < desc.n_impls; ++i) {
    if (desc.impl_alignment[i]) continue;
    const char* name = desc.impl_names[i];
    if (!Runs(name)) continue;
    const double r = BestPairsPerSecond([&] {
      for (unsigned o = 0; o < outputs; ++o)
        volk_32fc_32f_dot_prod_32fc_manual(&y[o], &x[size_t(o) * kDecimation], h, kTaps, name);
    });
    std::printf("volk %-12s %8.1f Mpairs/s\n", name, r / 1e6);
    if (r > best) best = r, bestName = name;
  }
  // The same through VOLK's own dispatcher for unaligned input, which picks
  // an implementation once: the call by name looks the name up on every
  // call, which on windows this short is a good part of the work.
  {
    const double r = BestPairsPerSecond([&] {
      for (unsigned o = 0; o < outputs; ++o)
        volk_32fc_32f_dot_prod_32fc_u(&y[o], &x[size_t(o) * kDecimation], h, kTaps);
    });
    std::printf("volk %-12s %8.1f Mpairs/s\n", "dispatched", r / 1e6);
    if (r > best) best = r, bestName = "dispatched";
  }
  std::printf("volk_best %s %.1f\n", bestName.c_str(), best / 1e6);

  // liquid-dsp: its decimator over the same block (it keeps its own history).
  std::vector<float> hl(designed);
  firdecim_crcf q = firdecim_crcf_create(kDecimation, hl.data(), kTaps);
  std::vector<liquid_float_complex> xl(kPairs), yl(outputs + 1);
  for (unsigned i = 0; i < kPairs; ++i) xl[i] = liquid_float_complex(x[i].real(), x[i].imag());
  const double lr = BestPairsPerSecond([&] { firdecim_crcf_execute_block(q, xl.data(), outputs, yl.data()); });
  firdecim_crcf_destroy(q);
  volk_free(h);
  volk_free(x);
  volk_free(y);
  std::printf("liquid firdecim_crcf %.1f\n", lr / 1e6);
  return 0;
}
