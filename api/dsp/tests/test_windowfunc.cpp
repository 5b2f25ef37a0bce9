// Window functions against their closed forms, evaluated here independently
// over the full window, plus the fixed values the filter designs rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "windowfunc.h"

using namespace halvex::dsp;

namespace {

constexpr double kPi = std::numbers::pi;
const double kDefaultParams[2] = {0.16, 0.4};

// w(i) of the full window, written from the textbook definitions.
double Reference(uint32_t type, uint32_t N, double i, double alpha = 0.16, double sigma = 0.4) {
  const double M = N - 1.0;
  auto C = [&](int k) { return std::cos(2 * kPi * k * i / M); };
  switch (type) {
    case 0: return 1;
    case 1: return (N / 2.0 - std::fabs(i - M / 2)) * 2.0 / N;
    case 2: return std::sin(kPi * i / M);
    case 3: return 0.54 - 0.46 * C(1);
    case 4: return (1 - alpha) / 2 - 0.5 * C(1) + alpha / 2 * C(2);
    case 5: return 0.5 * (1 - C(1));
    case 6: {
      double x = kPi * (2 * i / M - 1);
      return x == 0 ? 1 : std::sin(x) / x;
    }
    case 7: {
      double t = (i - M / 2) / (sigma * M / 2);
      return std::exp(-0.5 * t * t);
    }
    case 8: return 0.62 - 0.48 * std::fabs(i / M - 0.5) - 0.38 * C(1);
    case 9: return 0.355768 - 0.487396 * C(1) + 0.144232 * C(2) - 0.012604 * C(3);
    case 10: return 0.35875 - 0.48829 * C(1) + 0.14128 * C(2) - 0.01168 * C(3);
    case 11: return 0.3635819 - 0.4891775 * C(1) + 0.1365995 * C(2) - 0.0106411 * C(3);
    case 12: return 1 - 1.93 * C(1) + 1.29 * C(2) - 0.388 * C(3) + 0.032 * C(4);
  }
  return NAN;
}

std::vector<double> Half(uint32_t type, uint32_t N, const double* params = kDefaultParams) {
  std::vector<double> out((N + 1) / 2 + 1, -999.0);  // one guard element
  EXPECT_EQ(MakeWindow(params, type, out.data(), N), (N + 1) / 2);
  EXPECT_EQ(out.back(), -999.0) << "wrote past the half window";
  out.pop_back();
  return out;
}

}  // namespace

class EveryWindow : public testing::TestWithParam<uint32_t> {};

TEST_P(EveryWindow, HalfWindowMatchesTheDefinitionCentreFirst) {
  const uint32_t type = GetParam();
  for (uint32_t N : {3u, 4u, 7u, 16u, 63u, 255u, 1024u}) {
    const auto half = Half(type, N);
    const uint32_t h = (N + 1) / 2;
    for (uint32_t k = 0; k < h; ++k) {
      const double i = h - 1 - k;
      // The definition is symmetric: the mirrored sample must agree too.
      EXPECT_NEAR(half[k], Reference(type, N, i), 1e-12) << "N=" << N << " k=" << k;
      EXPECT_NEAR(half[k], Reference(type, N, N - 1 - i), 1e-12) << "N=" << N << " k=" << k;
    }
  }
}

TEST_P(EveryWindow, OddLengthPeakIsTheCentre) {
  const uint32_t type = GetParam();
  const auto half = Half(type, 101);
  const double expectedPeak = (type == WINDOW_FLAT_TOP) ? 4.64 : 1.0;
  EXPECT_NEAR(half[0], expectedPeak, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Types, EveryWindow, testing::Range(0u, 13u));

struct ShortCase {
  uint32_t type, N;
  std::vector<double> expected;
};

class ShortWindows : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortWindows, GiveTheirKnownValues) {
  const ShortCase& c = GetParam();
  const auto half = Half(c.type, c.N);
  ASSERT_EQ(half.size(), c.expected.size());
  for (size_t k = 0; k < half.size(); ++k) EXPECT_NEAR(half[k], c.expected[k], 1e-15) << "k=" << k;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortWindows,
    testing::Values(ShortCase{WINDOW_HAMMING, 3, {1.0, 0.08}}, ShortCase{WINDOW_HANN, 3, {1.0, 0.0}},
                    ShortCase{WINDOW_RECTANGULAR, 3, {1.0, 1.0}}, ShortCase{WINDOW_TRIANGULAR, 3, {1.0, 1.0 / 3}},
                    // Even length: element 0 is the inner central sample w(N/2 - 1).
                    ShortCase{WINDOW_TRIANGULAR, 4, {0.75, 0.25}},
                    ShortCase{WINDOW_BLACKMAN, 3, {1.0, 0.0}}, ShortCase{WINDOW_LANCZOS, 3, {1.0, 0.0}}));

TEST(WindowFunctions, TriangularEndPointIsOneOverN) {
  for (uint32_t N : {5u, 8u, 127u}) EXPECT_NEAR(Half(WINDOW_TRIANGULAR, N).back(), 1.0 / N, 1e-15);
}

TEST(WindowFunctions, FlatTopShape) {
  const auto half = Half(WINDOW_FLAT_TOP, 1001);
  EXPECT_NEAR(half.front(), 4.64, 1e-12);
  EXPECT_NEAR(half.back(), 0.004, 1e-12);
  double low = 0;
  size_t negative = 0;
  for (double v : half) {
    low = std::min(low, v);
    negative += v < 0;
  }
  EXPECT_NEAR(low, -0.33, 0.02);
  EXPECT_NEAR(double(negative) / half.size(), 0.5, 0.1);
}

TEST(WindowFunctions, KnownSums) {
  // Sum of a periodic-like Hann over N points: (N - 1) / 2 for the symmetric form.
  const uint32_t N = 513;
  const auto half = Half(WINDOW_HANN, N);
  double sum = half[0];
  for (size_t k = 1; k < half.size(); ++k) sum += 2 * half[k];
  EXPECT_NEAR(sum, (N - 1) / 2.0, 1e-9);
  // Hamming: 0.54 N - 0.46 (sum of the cosine over the full symmetric window is 1).
  const auto ham = Half(WINDOW_HAMMING, N);
  double hs = ham[0];
  for (size_t k = 1; k < ham.size(); ++k) hs += 2 * ham[k];
  EXPECT_NEAR(hs, 0.54 * N - 0.46, 1e-9);
}

TEST(WindowFunctions, ParametersReachOnlyTheirOwnType) {
  const double changed[2] = {0.3, 0.2};
  for (uint32_t type = 0; type < WINDOW_TYPE_COUNT; ++type) {
    const auto a = Half(type, 31, kDefaultParams);
    const auto b = Half(type, 31, changed);
    const bool differs = a != b;
    EXPECT_EQ(differs, type == WINDOW_BLACKMAN || type == WINDOW_GAUSSIAN) << "type " << type;
  }
  // The other types never read the parameters at all.
  std::vector<double> out(16);
  EXPECT_EQ(MakeWindow(nullptr, WINDOW_HANN, out.data(), 31), 16u);
}

TEST(WindowFunctions, RefusesZeroLengthAndUnknownTypes) {
  std::vector<double> out(4, 7.0);
  EXPECT_EQ(MakeWindow(kDefaultParams, WINDOW_HANN, out.data(), 0), 0u);
  EXPECT_EQ(MakeWindow(kDefaultParams, 13, out.data(), 7), 0u);
  EXPECT_EQ(MakeWindow(kDefaultParams, 0xFFFFFFFFu, out.data(), 7), 0u);
  for (double v : out) EXPECT_EQ(v, 7.0);
}
