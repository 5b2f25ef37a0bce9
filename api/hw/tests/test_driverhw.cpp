// The hardware driver access without a device: frequency and phase words,
// the EEPROM image and its level tables, level and spectrum correction,
// calibration, and the DDC engine tables with their coefficient sets (their
// filter properties measured here, not their bytes).
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "ddcengine.h"
#include "ddctables.h"
#include "driverhw.h"
#include "enumerator.h"

using namespace halvex;

namespace {

// Exercises the driver access object and its free helper functions on data built in memory, so no
// receiver is needed. Image makes a full EEPROM image, PutTables adds level tables to it, and
// Offline::Load copies the result into a TDriverPci and parses it; the tests then set fields such
// as Attenuator or Inverted directly and read back computed values. The later tests walk kEngines,
// rebuild each row's full filter with Prototype and measure it with ResponseDb. NoOwner supplies
// the callbacks the driver object requires, with empty bodies.
class NoOwner : public TDriverOwner {
 public:
  void ProcessDDC1Block(const void*, uint32_t) override {}
  void QueueAuxDDC1Block(const int32_t*, uint32_t) override {}
  void QueueWidebandBlock(const float*, uint32_t) override {}
  uint32_t ActiveDDC1Stream() override { return 0; }
  void DeliverIFBlock(const int16_t*, uint32_t, uint16_t, uint32_t) override {}
};

// An EEPROM image: model 6, the given versions and flags, optional tables.
std::vector<uint8_t> Image(uint16_t fw = 773, uint8_t flags = 0x17, uint32_t calibration = 1000000000) {
  std::vector<uint8_t> e(HALVEX_EEPROM_SIZE, 0xFF);
  e[0] = 1;
  e[1] = 6;
  e[2] = 0x00;
  e[3] = 0x02;
  // Low byte first: 773 is 0x0305 and is stored as 05 03.
  e[4] = uint8_t(fw);
  e[5] = uint8_t(fw >> 8);
  memcpy(e.data() + 8, "13E01001", 8);
  memcpy(e.data() + 16, &calibration, 4);
  e[20] = flags;
  // Zero is not the table format 2, so an image that has not been through PutTables parses to two
  // empty tables.
  memset(e.data() + 256, 0, 4);
  return e;
}
// Writes level tables: format 2 at 256, the two tables from 260.
void PutTables(std::vector<uint8_t>& e, const std::vector<std::pair<uint16_t, int8_t>> tables[2]) {
  const uint32_t format = 2;
  memcpy(e.data() + 256, &format, 4);
  // Each table is a 2-byte count followed by 3-byte entries (kHz in two bytes, a signed value in
  // one), without padding. The second starts where the first ends: with two entries in the first,
  // at 260 + 2 + 6 = 268.
  size_t pos = 260;
  for (int t = 0; t < 2; ++t) {
    const uint16_t n = uint16_t(tables[t].size());
    memcpy(e.data() + pos, &n, 2);
    pos += 2;
    for (auto [khz, v] : tables[t]) {
      memcpy(e.data() + pos, &khz, 2);
      // The cast keeps the two's complement bits: -6 is stored as 250.
      e[pos + 2] = uint8_t(v);
      pos += 3;
    }
  }
}

// A hardware driver object that never issues a request: no stream runs and
// it is not powered.
struct Offline : ::testing::Test {
  // Stands in for reading the device. The image must hold HALVEX_EEPROM_SIZE bytes; a test may
  // call this again to replace the parsed values.
  void Load(const std::vector<uint8_t>& image) {
    memcpy(d.EEPROM, image.data(), HALVEX_EEPROM_SIZE);
    d.ParseEEPROM();
  }
  // Declared before d, which is given its address, so that it is destroyed after d.
  NoOwner owner;
  TDriverPci d{&owner, INVALID_HANDLE_VALUE, "\\\\?\\test"};
};

// The host's record of a receiver: its serial ends with 0 whatever byte
// the driver's record puts after the eight characters.
TEST(DeviceRecord, TheSerialEndsWithZeroWhateverTheDriversTerminator) {
  HalvexDriverDeviceInfo driver = {};
  memcpy(driver.SerialNumber, "13E01001", 8);
  driver.Terminator = 'X';
  HalvexDeviceInfo record;
  // The non-zero fill makes a byte that BuildDeviceInfo leaves unwritten show up in the
  // comparison.
  memset(&record, 0x55, sizeof record);
  BuildDeviceInfo("\\\\?\\test", driver, &record);
  // The explicit lengths make the comparison cover the ninth byte; a string built from a plain
  // char pointer would stop at the 0.
  EXPECT_EQ(std::string(record.SerialNumber, sizeof record.SerialNumber), std::string("13E01001\0", 9));
}

// --- words ---------------------------------------------------------------------------

TEST(Words, FrequencyWordsAtFifteenMegahertzPlainAndInverted) {
  // The word is the tuned fraction of the 100 MHz rate in units of 2^-32, negated: 0.15 * 2^32 is
  // 644245094, which becomes 3650722202 as an unsigned word. Inverted, the expected word is
  // positive and stands for 50 - 15 = 35 MHz.
  const int64_t plain = -(int64_t(15000000) * (int64_t(1) << 32) / 100000000);
  EXPECT_EQ(DDC1FrequencyWord(15000000, 1000000000, false), static_cast<uint32_t>(plain));
  EXPECT_EQ(DDC1FrequencyWord(15000000, 1000000000, true),
            static_cast<uint32_t>(int64_t(35000000) * (int64_t(1) << 32) / 100000000));
  EXPECT_EQ(DDC1FrequencyWord(0, 1000000000, false), 0u);
  // A calibration 1500 above nominal changes the word.
  EXPECT_NE(DDC1FrequencyWord(15000000, 1000001500, false), static_cast<uint32_t>(plain));
}

TEST(Words, PhaseWords) {
  // A full turn is 2^32, so 90 degrees is 2^30. Negative angles wrap: -90 gives the same word as
  // 270.
  EXPECT_EQ(DDC1PhaseWord(90), 1073741824u);
  EXPECT_EQ(DDC1PhaseWord(180), 2147483648u);
  EXPECT_EQ(DDC1PhaseWord(-90), static_cast<uint32_t>(-1073741824));
}

TEST_F(Offline, ExternalReferenceOrAControlModeUseTheNominalReference) {
  Load(Image(773, 0x17, 1000001500));
  EXPECT_EQ(d.Reference(), 1000001500u);
  d.ExternalReference = 1;
  EXPECT_EQ(d.Reference(), 1000000000u);
  // Cleared again so that ControlMode is tested on its own.
  d.ExternalReference = 0;
  d.ControlMode = 1;
  EXPECT_EQ(d.Reference(), 1000000000u);
}

// --- the EEPROM image ----------------------------------------------------------------------

TEST_F(Offline, ImageGivesVersionsFlagsAndCalibration) {
  Load(Image(772, 0x17, 0));
  EXPECT_EQ(d.Info.HWVersion, 0x200);
  EXPECT_EQ(d.Info.FWVersion, 772);
  // Flag 0x04 is dropped from 0x17 for firmware 772; the second Load shows that it survives with
  // 773.
  EXPECT_EQ(d.Info.Flags, 0x13u);  // coherent operation needs firmware 773
  EXPECT_EQ(d.CalibrationWord, 1000000000u);  // a stored 0 is nominal
  EXPECT_EQ(d.ADCRate, 100000000u);
  Load(Image(773, 0x17, 1000000020));
  EXPECT_EQ(d.Info.Flags, 0x17u);
  // The rate is a tenth of the calibration word: 1000000020 gives 100000002 Hz.
  EXPECT_EQ(d.ADCRate, 100000002u);
}

TEST(LevelTables, TwoTablesFollowEachOtherAndEntriesPastTheImageAreDropped) {
  std::vector<uint8_t> e = Image();
  std::vector<std::pair<uint16_t, int8_t>> t[2] = {{{1000, 3}, {10000, -6}}, {{500, 30}}};
  PutTables(e, t);
  std::vector<TLevelEntry> out[2];
  ParseLevelTables(e.data(), out);
  ASSERT_EQ(out[0].size(), 2u);
  EXPECT_EQ(out[0][1].Frequency, 10000000);
  // Stored values are thirds of a dB, so -6 reads as -2 dB and 30 as 10 dB. Frequencies go from
  // kHz to Hz.
  EXPECT_FLOAT_EQ(out[0][1].Value, -2.0f);
  ASSERT_EQ(out[1].size(), 1u);
  EXPECT_FLOAT_EQ(out[1][0].Value, 10.0f);
  // A count reaching beyond the image: only the entries inside it, and no
  // second table.
  const uint16_t huge = 4000;
  memcpy(e.data() + 260, &huge, 2);
  ParseLevelTables(e.data(), out);
  // The entries begin at 262, after the count. The 7930 bytes left hold 2643 whole entries, and
  // the one byte over is not made into an entry.
  EXPECT_EQ(out[0].size(), (8192u - 262u) / 3u);
  EXPECT_TRUE(out[1].empty());
  // Another format: no tables.
  e[256] = 1;
  ParseLevelTables(e.data(), out);
  EXPECT_TRUE(out[0].empty());
}

TEST_F(Offline, EmptyTablesGiveTheAttenuatorAndTheAmplifiersGain) {
  Load(Image());
  d.Attenuator = 2;
  // Each attenuator step adds 3 dB, so step 2 gives 6. With its table empty, the amplifier counts
  // as a fixed 10 dB that is subtracted: 6 - 10 = -4.
  EXPECT_FLOAT_EQ(d.GetLevelCalibration(15000000), 6.0f);
  d.Preamp = 1;
  EXPECT_FLOAT_EQ(d.GetLevelCalibration(15000000), -4.0f);
}

TEST_F(Offline, LevelCorrectionInterpolatesAndExtendsTheEndLines) {
  std::vector<uint8_t> e = Image();
  // In dB the first table is 0, 1 and 3 at 1, 2 and 4 MHz, which makes both of its segments rise 1
  // dB per MHz. The second table applies when Preamp is set.
  std::vector<std::pair<uint16_t, int8_t>> t[2] = {{{1000, 0}, {2000, 3}, {4000, 9}}, {{1000, 6}}};
  PutTables(e, t);
  Load(e);
  struct Case {
    uint32_t hz;
    float dB;
  };
  // Outside the table the nearest segment is extended: 0.5 MHz gives 0 - 0.5 and 5 MHz gives 3 +
  // 1. For 60 MHz the expected value is that of the line at 50 MHz, 46 MHz past the last entry.
  for (const Case& c : {Case{1500000, 0.5f}, Case{3000000, 2.0f}, Case{500000, -0.5f}, Case{5000000, 4.0f},
                        Case{4000000, 3.0f}, Case{60000000, 3.0f + 46 * 1.0f}})
    EXPECT_NEAR(d.GetLevelCalibration(c.hz), c.dB, 1e-4) << c.hz;
  d.Preamp = 1;
  d.Attenuator = 1;
  // The entry's 6 thirds give 2 dB and the attenuator step 3 dB. The fixed 10 dB of the
  // empty-table case plays no part here.
  EXPECT_FLOAT_EQ(d.GetLevelCalibration(123), 5.0f);  // one entry: its value
}

TEST_F(Offline, CompensationHoldsTheEndsAndIsReversedUnderInversion) {
  std::vector<uint8_t> e = Image();
  std::vector<std::pair<uint16_t, int8_t>> t[2] = {{{1000, 0}, {3000, 6}}, {}};
  PutTables(e, t);
  Load(e);
  float out[4], rev[4];
  // The points start at centre minus half the width and step by width / 4, so the upper edge, 4
  // MHz, is not among them.
  ASSERT_TRUE(d.GetSpectrumCompensation(2000000, 4000000, out, 4));  // 0, 1, 2, 3 MHz
  EXPECT_FLOAT_EQ(out[0], 0.0f);  // before the first entry: held
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  EXPECT_FLOAT_EQ(out[3], 2.0f);  // at the last entry
  d.Inverted = 1;
  ASSERT_TRUE(d.GetSpectrumCompensation(2000000, 4000000, rev, 4));
  // The whole array is mirrored, so the first point under inversion is the last one without it.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rev[i], out[3 - i]);
}

// --- calibration ------------------------------------------------------------------------------

TEST_F(Offline, CalibrationOfOneAndAHalfPpmRoundTrips) {
  Load(Image());
  ASSERT_TRUE(d.SetCalibration(1.5, 0));
  EXPECT_EQ(d.CalibrationWord, 1000001500u);
  EXPECT_EQ(d.ADCRate, 100000150u);
  double ppm = 0;
  ASSERT_TRUE(d.GetCalibration(&ppm));
  EXPECT_DOUBLE_EQ(ppm, 1.5);
  // Here the word's offset is -0.5. The rounding applies to the offset, which becomes -1; rounding
  // the full word 999999999.5 away from zero would give 1000000000 instead.
  ASSERT_TRUE(d.SetCalibration(-0.0005, 0));  // halves away from zero
  EXPECT_EQ(d.CalibrationWord, 999999999u);
}

TEST_F(Offline, CalibratingFromAStoredZeroScalesTheNominalWord) {
  Load(Image(773, 0x17, 0));
  ASSERT_TRUE(d.CalibrateFrequency(15, 10000000, 0));
  EXPECT_EQ(d.CalibrationWord, 1000001500u);
  ASSERT_TRUE(d.CalibrateFrequency(-15, 10000000, 0));  // from the word now in use
  // The division truncates, so the opposite correction does not lead back to the nominal word:
  // 999999999.998 becomes 999999999. The product is near 10^16 and needs 64 bits.
  EXPECT_EQ(d.CalibrationWord, uint32_t(uint64_t(1000001500) * 9999985 / 10000000));
}

// --- engine tables and coefficient sets ----------------------------------------------------------

struct Engine {
  uint32_t engine, first, count;
};
// Engine 0 has types 0 to 23 and engine 1 types 19 to 32, so types 19 to 23 are checked on both.
constexpr Engine kEngines[] = {{0, 0, 24}, {1, 19, 14}};

// A stage that passes its input through leaves the rate alone and counts as a factor of 1.
uint32_t Factor(uint16_t w) { return StagePasses(w) ? 1 : StageFactor(w); }

TEST(EngineTables, StagesDivideTheADCRateDownToEachTypeAndShiftsFollowTheFactors) {
  for (const Engine& g : kEngines)
    for (uint32_t t = g.first; t < g.first + g.count; ++t) {
      const HalvexEngineRow& r = *EngineRow(g.engine, t);
      const bool interpolates = r.Words[3] & HALVEX_DDC_STAGE_INTERPOLATE;
      // An interpolating final stage doubles the rate before it divides, hence the halving.
      const double product = double(Factor(r.Words[1])) * Factor(r.Words[2]) * Factor(r.Words[3]) / (interpolates ? 2 : 1);
      EXPECT_NEAR(product, 1e8 / HalvexDDCTypeTable[t].SampleRate, 0.01) << g.engine << " " << t;
      if (!StagePasses(r.Words[1])) {
        // The first stage grows the signal by its factor cubed, the second by the fifth power, and
        // the shift covers that growth in whole bits. The 1e-9 stops rounding noise from lifting
        // an exact power of two: factor 8 gives 9, plus 1, so 10.
        EXPECT_EQ(StageShift(r.Words[1]), uint32_t(ceil(3 * log2(Factor(r.Words[1])) - 1e-9)) + 1) << t;
      }
      // On engine 0, when the first stage passes, its additional bit of shift moves to the second
      // stage.
      const uint32_t extra = g.engine == 0 && StagePasses(r.Words[1]) ? 1 : 0;
      if (!StagePasses(r.Words[2])) {
        EXPECT_EQ(StageShift(r.Words[2]), uint32_t(ceil(5 * log2(Factor(r.Words[2])) - 1e-9)) + extra) << t;
      }
      EXPECT_EQ(r.Words[0] & 0x10, HalvexDDCTypeTable[t].BitsPerSample == 32 ? 0x10 : 0) << t;
    }
  EXPECT_EQ(EngineRow(0, 24), nullptr);
  EXPECT_EQ(EngineRow(1, 18), nullptr);
  EXPECT_EQ(EngineCoefficientCount(0, 0), 228u);
  EXPECT_EQ(EngineCoefficientCount(1, 32), 120u);
  EXPECT_EQ(EngineCoefficientCount(1, 23), 240u);
}

// The whole symmetric prototype of a row, as the engine's final stage uses it.
std::vector<double> Prototype(uint32_t engine, uint32_t t, double* rate) {
  const HalvexEngineRow& r = *EngineRow(engine, t);
  const int32_t* set = EngineCoefficients(engine, t);
  std::vector<double> h;
  const bool interpolates = r.Words[3] & HALVEX_DDC_STAGE_INTERPOLATE;
  *rate = 1e8 / (Factor(r.Words[1]) * Factor(r.Words[2])) * (interpolates ? 2 : 1);
  if (engine == 0) {
    const uint32_t half = r.Words[4] / 2;
    // Engine 0 stores the first half of the taps. Mirroring uses the last stored tap twice in the
    // middle, so the length is even.
    for (uint32_t k = 0; k < half; ++k) h.push_back(set[k]);
    for (uint32_t k = half; k-- > 0;) h.push_back(set[k]);
  } else if (interpolates) {
    // The set holds two phases of n taps, the even-numbered taps first; interleaving them restores
    // the prototype's order.
    const uint32_t n = r.Words[4];
    for (uint32_t k = 0; k < n; ++k) {
      h.push_back(set[k]);
      h.push_back(set[n + k]);
    }
  } else {
    // Shorter prototypes are padded with zeros; zero end taps change nothing.
    uint32_t begin = 0, end = EngineCoefficientCount(engine, t);
    while (end > 0 && set[end - 1] == 0) --end;
    while (begin < end && set[begin] == 0) ++begin;
    h.assign(set + begin, set + end);
  }
  return h;
}

// Evaluates the Fourier sum at the single frequency f and divides by the sum of the taps, so 0 Hz
// reads 0 dB. The 1e-30 keeps the logarithm finite where the response is exactly zero.
double ResponseDb(const std::vector<double>& h, double rate, double f) {
  double re = 0, im = 0, dc = 0;
  for (size_t k = 0; k < h.size(); ++k) {
    re += h[k] * cos(2 * M_PI * f * k / rate);
    im += h[k] * sin(2 * M_PI * f * k / rate);
    dc += h[k];
  }
  return 20 * log10(sqrt(re * re + im * im) / fabs(dc) + 1e-30);
}

TEST(CoefficientSets, EveryPrototypeMeetsItsPassBandStopBandAndGain) {
  for (const Engine& g : kEngines)
    for (uint32_t t = g.first; t < g.first + g.count; ++t) {
      SCOPED_TRACE(::testing::Message() << "engine " << g.engine << " type " << t);
      double rate = 0;
      const std::vector<double> h = Prototype(g.engine, t, &rate);
      const HalvexEngineRow& r = *EngineRow(g.engine, t);
      const double half = HalvexDDCTypeTable[t].Bandwidth / 2.0, sr = HalvexDDCTypeTable[t].SampleRate;
      for (size_t k = 0; k < h.size(); ++k) {
        ASSERT_EQ(h[k], h[h.size() - 1 - k]) << k;  // linear phase
        ASSERT_LT(fabs(h[k]), 131072.0) << k;      // 18-bit signed
      }
      for (int i = 0; i <= 200; ++i) ASSERT_LT(fabs(ResponseDb(h, rate, 0.8 * half * i / 200)), 0.27) << i;
      // Negated, so this is a positive attenuation. At most 2.95 dB at the band edge and more than
      // 3 dB at 1.05 times it puts the -3 dB point just outside the band.
      const double atHalf = -ResponseDb(h, rate, half);
      EXPECT_GE(atHalf, 1.6);
      EXPECT_LE(atHalf, 2.95);
      EXPECT_LT(ResponseDb(h, rate, 1.05 * half), -3.0);
      for (int i = 0; i <= 2000; ++i) {
        // The stop band starts at sr - half because a tone there folds onto the band edge once the
        // rate is reduced to sr; it runs to half the filter's own rate.
        const double f = (sr - half) + (rate / 2 - (sr - half)) * i / 2000;
        ASSERT_LT(ResponseDb(h, rate, f), -93.0) << f;
      }
      double sum = 0;
      for (double v : h) sum += v;
      const bool interpolates = r.Words[3] & HALVEX_DDC_STAGE_INTERPOLATE;
      // When interpolating, an output uses one of the two phases and so sees half of the tap sum.
      const double dc = interpolates ? sum / 2 : sum;
      const uint32_t s1 = StagePasses(r.Words[1]) ? 0 : StageShift(r.Words[1]);
      const uint32_t s2 = StagePasses(r.Words[2]) ? 0 : StageShift(r.Words[2]);
      const uint32_t s3 = StageShift(r.Words[3]);
      EXPECT_EQ(lround(log2(dc)) - 17, long(s3));
      const double gain = dc * pow(Factor(r.Words[1]), 3) * pow(Factor(r.Words[2]), 5) / ldexp(1.0, int(s1 + s2 + s3 + 17));
      // The limits enclose the targets the generator scales to, 0.495 for engine 0 and 1.0 for
      // engine 1.
      if (g.engine == 0) {
        EXPECT_GE(gain, 0.49);
        EXPECT_LE(gain, 0.50);
      } else {
        EXPECT_GE(gain, 0.98);
        EXPECT_LE(gain, 1.02);
      }
    }
}

TEST(StreamConfig, RecordCarriesTheRowTheWordsAndMaskedCoefficients) {
  HalvexDDCStreamConfig c;
  ASSERT_TRUE(BuildStreamConfig(0, 0, HALVEX_DDC_CONTROL_MODE, 200000, 0x12345678, 0x40000000, &c));
  EXPECT_EQ(c.ByteRate, 200000u);
  EXPECT_EQ(c.ControlWord0, 0x4011);
  EXPECT_EQ(c.ControlWord3, 0x04A0);
  EXPECT_EQ(c.ControlWord4, 456);
  EXPECT_EQ(c.CoefficientCount, 228u);
  EXPECT_EQ(c.FrequencyWord, 0x12345678u);
  EXPECT_EQ(c.PhaseWord, 0x40000000u);
  // The mask keeps the low 18 bits of a negative tap: -1 is stored as 0x3FFFF.
  for (uint32_t i = 0; i < 228; ++i) ASSERT_EQ(c.Coefficients[i], uint32_t(EngineCoefficients(0, 0)[i]) & 0x3FFFF);
  // The record was not initialised above, so this zero has to come from BuildStreamConfig.
  EXPECT_EQ(c.Coefficients[228], 0u);
  ASSERT_TRUE(BuildStreamConfig(1, kWidebandEngineType, HALVEX_DDC_CONTROL_WIDEBAND | HALVEX_DDC_CONTROL_32BIT, 0, 0, 0,
                                &c));
  EXPECT_EQ(c.ControlWord0, 0x8011);
  EXPECT_EQ(c.CoefficientCount, 240u);
  EXPECT_FALSE(BuildStreamConfig(0, 24, 0, 0, 0, 0, &c));
}

}  // namespace
