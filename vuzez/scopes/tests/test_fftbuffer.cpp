// The spectrum buffer's own work, pinned exactly by a test double of the
// FFT object handed out through the program-wide "CreateInstance" pointer:
// framing at the spectrum rate, the transform chosen per format, offsets and
// floor, byte spectra, failures it survives, and a feeder racing the setters.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "myfftbuffer.h"
#include "tracecapture.h"

namespace {

// Each test builds a spectrum buffer around a fake transform, feeds it points and checks both
// ends: the frames handed to the fake and the spectra handed to the callback. The buffer asks for
// its transform through the program-wide pointer while it is being constructed, so the fixture
// sets that pointer first, and the fake has to outlive the buffer that releases it. Ramp input
// turns a position in the stream into a value, so framing can be checked from the recorded bytes
// alone. The last test adds a second thread and compares bin counts instead of recorded frames.
enum class TForm { Int16, Int16IQ, Int32, Int32IQ, Float, FloatIQ };

struct TFrameRecord {
  TForm form;
  std::vector<uint8_t> bytes;  // the whole frame the transform was given
  // Reads element i of type T, not point i: with two channels, point p begins at element 2p. The
  // copy through memcpy avoids alignment and aliasing trouble on the byte vector. The index is not
  // checked against the frame's length.
  template <class T>
  T Point(size_t i) const {
    T v;
    std::memcpy(&v, bytes.data() + i * sizeof(T), sizeof v);
    return v;
  }
};

// Writes `levels` (or `level` in every bin) and records which transform ran
// on which bytes. Only the buffer calls it, always under the buffer's lock.
class TFakeFFT final : public IRuzOduFFT {
 public:
  uint32_t AddRef() override { return ++refs; }
  // Counts down without deleting, since the fixture owns the object. The count can therefore still
  // be read after the buffer has gone, and must then be 0.
  uint32_t Release() override { return --refs; }
  uint32_t SpectrumFromInt16(float* out, const void* in) override { return Run(TForm::Int16, out, in, 2, 1); }
  uint32_t SpectrumFromInt16IQ(float* out, const void* in) override { return Run(TForm::Int16IQ, out, in, 2, 2); }
  uint32_t SpectrumFromInt32(float* out, const void* in) override { return Run(TForm::Int32, out, in, 4, 1); }
  uint32_t SpectrumFromInt32IQ(float* out, const void* in) override { return Run(TForm::Int32IQ, out, in, 4, 2); }
  uint32_t SpectrumFromFloat(float* out, const void* in) override { return Run(TForm::Float, out, in, 4, 1); }
  uint32_t SpectrumFromFloatIQ(float* out, const void* in) override { return Run(TForm::FloatIQ, out, in, 4, 2); }
  // The level is recorded but never applied in Run, so a floor seen in a spectrum comes from the
  // buffer's own work.
  BOOL SetFloorLevel(int32_t dB) override {
    floor = dB;
    return TRUE;
  }
  uint32_t GetSize() override { return size; }
  BOOL SetSize(uint32_t points) override {
    // A number with more than one bit set keeps a bit when ANDed with itself minus one: 100 & 99
    // is 96, refused, while 128 & 127 is 0, accepted. A refusal leaves the old size in force.
    if (onlyPowersOfTwo && (points & (points - 1))) return FALSE;
    size = points;
    return TRUE;
  }
  BOOL SetWindow(int32_t code) override {
    window = code;
    return TRUE;
  }

  uint32_t refs = 0;
  uint32_t size = 1024;
  int32_t window = -1;
  int32_t floor = 0;
  bool onlyPowersOfTwo = false;
  bool record = true;
  float level = -50.0f;
  // Has to hold at least as many entries as the transform has bins, because Run indexes it without
  // a check.
  std::vector<float> levels;  // when not empty: one per bin
  std::vector<TFrameRecord> frames;
  uint32_t lastBins = 0;

 private:
  // Stands behind all six transforms. I/Q input gives as many bins as points and real input half
  // as many, so 64 points give 64 or 32. The input length is worked out from the current size, so
  // the caller's frame must already match the last accepted SetSize.
  uint32_t Run(TForm form, float* out, const void* in, size_t sampleBytes, uint32_t channels) {
    const uint32_t bins = channels == 2 ? size : size / 2;
    if (record) {
      const auto* p = static_cast<const uint8_t*>(in);
      frames.push_back({form, std::vector<uint8_t>(p, p + size * channels * sampleBytes)});
    }
    for (uint32_t i = 0; i < bins; ++i) out[i] = levels.empty() ? level : levels[i];
    lastBins = bins;
    return bins;
  }
};

TFakeFFT* gFake = nullptr;
uint32_t gCreatedKind = 0;

// The id is stored before the failure check, so it is known even when creation fails. A null gFake
// plays a library that cannot make the object: null result, last error set, FALSE. On success the
// count restarts at 1, which is the caller's own reference and lets one fake serve several buffers
// in turn.
BOOL __stdcall FakeCreateInstance(uint32_t id, void** object) {
  gCreatedKind = id;
  if (!gFake) {
    *object = nullptr;
    SetLastError(ERROR_OUTOFMEMORY);
    return FALSE;
  }
  gFake->refs = 1;
  *object = static_cast<IRuzOduFFT*>(gFake);
  return TRUE;
}

// Copies the values during the callback, because the memory behind the pointer belongs to the
// buffer and may be reused for later spectra. The raw pointer is kept for comparison with
// GetLatestSpectrum, not for reading later.
struct TRecorder : TmyBufferCallback {
  struct TCall {
    TmySpectrumBuffer* sender;
    float* spectrum;
    std::vector<float> values;
  };
  std::vector<TCall> calls;
  void OnSpectrumReady(TmySpectrumBuffer* sender, float* spectrum, uint32_t count) override {
    calls.push_back({sender, spectrum, std::vector<float>(spectrum, spectrum + count)});
  }
};

// A ramp of points: point p of the stream holds p in every channel, so a
// recorded frame shows where it starts and whether it is contiguous.
template <class T>
struct TRamp {
  uint32_t channels = 1;
  uint32_t next = 0;
  // The second argument of AddSamples counts points, not single samples, so the vector is channels
  // times longer than the number passed. `next` carries on from call to call, which makes separate
  // blocks one unbroken stream.
  void Feed(TmySpectrumBuffer& buffer, uint32_t points) {
    std::vector<T> v(size_t(points) * channels);
    for (uint32_t p = 0; p < points; ++p)
      for (uint32_t c = 0; c < channels; ++c) v[size_t(p) * channels + c] = T(next + p);
    buffer.AddSamples(v.data(), points);
    next += points;
  }
};

// Every recorded frame is fftSize contiguous points starting at k x step.
void ExpectFramesAtSteps(const std::vector<TFrameRecord>& frames, uint32_t fftSize, uint32_t step) {
  for (size_t k = 0; k < frames.size(); ++k)
    for (uint32_t j = 0; j < fftSize; ++j)
      ASSERT_EQ(frames[k].Point<int32_t>(j), int32_t(k * step + j)) << "frame " << k << " point " << j;
}

// The buffers are locals of the test bodies, so they are destroyed before TearDown and before the
// fake and recorder members. That order lets the destructor release the fake while it still
// exists.
class SpectrumBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    gFake = &fake;
    gRuzOduCreateInstance = &FakeCreateInstance;
  }
  void TearDown() override {
    gRuzOduCreateInstance = nullptr;
    gFake = nullptr;
  }
  // Enabled, reporting to the recorder.
  std::unique_ptr<TmySpectrumBuffer> Make(uint32_t fftSize, uint32_t rate, int32_t format, uint32_t channels,
                                          uint32_t perSecond, int32_t kind = 0) {
    auto b = std::make_unique<TmySpectrumBuffer>(fftSize, rate, format, channels, perSecond, kind);
    b->SetCallback(&recorder);
    b->SetEnabled(1);
    return b;
  }

  TFakeFFT fake;
  TRecorder recorder;
};

}  // namespace

// ---------------------------------------------------------------------------
// Framing

struct TFramingCase {
  const char* name;
  uint32_t rate, perSecond, fftSize, total, block;
};

// The fixture already derives from Test, so the parameter comes from WithParamInterface. Using
// TestWithParam here would bring in a second Test base.
class SpectrumBufferFraming : public SpectrumBuffer, public ::testing::WithParamInterface<TFramingCase> {};

// Cuts one stream into blocks of the given size, the last one trimmed to fit, and expects the same
// frames whatever the cut. Each frame must also give exactly one callback.
TEST_P(SpectrumBufferFraming, OneFramePerStepWhateverTheBlocks) {
  const TFramingCase& c = GetParam();
  auto buffer = Make(c.fftSize, c.rate, 1, 1, c.perSecond);
  TRamp<int32_t> ramp;
  while (ramp.next < c.total) ramp.Feed(*buffer, std::min(c.block, c.total - ramp.next));
  const uint32_t step = c.rate / c.perSecond;
  // The first frame needs fftSize points and each later one another step. For the skip cases, 1 +
  // (64000 - 256) / 1600 is 40; for the overlap cases, 1 + (48000 - 256) / 240 is 199. The
  // comparison comes first because the unsigned subtraction would wrap for a stream shorter than a
  // frame.
  const size_t expected = c.total < c.fftSize ? 0 : 1 + (c.total - c.fftSize) / step;
  ASSERT_EQ(fake.frames.size(), expected);
  ASSERT_EQ(recorder.calls.size(), expected);
  ExpectFramesAtSteps(fake.frames, c.fftSize, step);
  for (const auto& call : recorder.calls) EXPECT_EQ(call.values.size(), c.fftSize / 2);
}

// The block sizes cover single points, a length that does not divide the step, exactly one step,
// several steps at once and the whole stream in one call. The test name is taken from the case, so
// each name must be unique and made of letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Cuts, SpectrumBufferFraming,
    ::testing::Values(
        // 1600-point step: 1344 points dropped between frames, 20 a second.
        TFramingCase{"Skip_Block1", 32000, 20, 256, 64000, 1},
        TFramingCase{"Skip_Block7", 32000, 20, 256, 64000, 7},
        TFramingCase{"Skip_Block1600", 32000, 20, 256, 64000, 1600},
        TFramingCase{"Skip_Block4096", 32000, 20, 256, 64000, 4096},
        TFramingCase{"Skip_Block32000", 32000, 20, 256, 64000, 32000},
        // 240-point step: each frame keeps the newest 16 points of the last.
        TFramingCase{"Overlap_Block1", 48000, 200, 256, 48000, 1},
        TFramingCase{"Overlap_Block7", 48000, 200, 256, 48000, 7},
        TFramingCase{"Overlap_Block240", 48000, 200, 256, 48000, 240},
        TFramingCase{"Overlap_Block4096", 48000, 200, 256, 48000, 4096},
        TFramingCase{"Overlap_Block48000", 48000, 200, 256, 48000, 48000},
        // Step equal to the size: adjacent frames.
        TFramingCase{"Adjacent_Block1", 25600, 100, 256, 25600, 1},
        TFramingCase{"Adjacent_Block1000", 25600, 100, 256, 25600, 1000},
        TFramingCase{"Adjacent_Block25600", 25600, 100, 256, 25600, 25600}),
    [](const auto& info) { return std::string(info.param.name); });

// The 20th frame of the first second starts at point 30400 and ends before 30656, well inside the
// 32000 points fed. Each further second adds exactly 20, with no drift at the block borders.
TEST_F(SpectrumBuffer, TwentySpectraComeOutOfEachSecondOfInput) {
  auto buffer = Make(256, 32000, 1, 1, 20);
  TRamp<int32_t> ramp;
  for (int second = 1; second <= 3; ++second) {
    ramp.Feed(*buffer, 32000);
    EXPECT_EQ(recorder.calls.size(), size_t(20 * second));
  }
}

TEST_F(SpectrumBuffer, ABlockShorterThanThePendingSkipOnlyShortensIt) {
  auto buffer = Make(256, 32000, 1, 1, 20);
  TRamp<int32_t> ramp;
  ramp.Feed(*buffer, 256);
  ASSERT_EQ(recorder.calls.size(), 1u);  // 1344 points to skip now
  // Neither a null block nor an empty one may count towards the skip. If the 100 null points did,
  // the second frame would start at point 1500 and come out during the 255-point feed below.
  buffer->AddSamples(nullptr, 100);
  int32_t unused = 0;
  buffer->AddSamples(&unused, 0);
  // 1000 + 343 + 1 uses up the 1344 points to skip, and 255 more leave the frame one point short.
  // The single point after the loop completes it, so the frame must start at 1600.
  for (uint32_t n : {1000u, 343u, 1u, 255u}) {
    ramp.Feed(*buffer, n);
    EXPECT_EQ(recorder.calls.size(), 1u) << "after " << ramp.next;
  }
  ramp.Feed(*buffer, 1);
  ASSERT_EQ(fake.frames.size(), 2u);
  EXPECT_EQ(fake.frames[1].Point<int32_t>(0), 1600);
}

TEST_F(SpectrumBuffer, WhileDisabledNothingIsWrittenOrCalledButTheFramePhaseRunsOn) {
  auto buffer = Make(256, 32000, 1, 1, 20);
  buffer->SetEnabled(0);
  TRamp<int32_t> ramp;
  // Frames begin every 1600 points even while disabled, so the next one after point 2500 is at
  // 3200. The 3900 points fed later end the stream at 6400, just before another frame would start.
  ramp.Feed(*buffer, 2500);  // the frames at 0 and 1600 pass unseen
  EXPECT_TRUE(fake.frames.empty());
  EXPECT_TRUE(recorder.calls.empty());
  // The latest spectrum is readable before any has been made, and reads as zeros.
  for (uint32_t i = 0; i < buffer->GetBinCount(); ++i) ASSERT_EQ(buffer->GetLatestSpectrum()[i], 0.0f);
  buffer->SetEnabled(1);
  ramp.Feed(*buffer, 3900);
  ASSERT_EQ(fake.frames.size(), 2u);
  EXPECT_EQ(fake.frames[0].Point<int32_t>(0), 3200);
  EXPECT_EQ(fake.frames[1].Point<int32_t>(0), 4800);
}

TEST_F(SpectrumBuffer, ACallbackThatResizesStartsTheFramingAfresh) {
  // A 128-point step: after the resize, frames of 128 points lie side by side.
  auto buffer = std::make_unique<TmySpectrumBuffer>(64, 12800, 1, 1, 100, 0);
  struct TResizer : TmyBufferCallback {
    std::vector<uint32_t> counts;
    void OnSpectrumReady(TmySpectrumBuffer* sender, float*, uint32_t count) override {
      counts.push_back(count);
      // Runs inside AddSamples, halfway through the caller's block, so the framing has to pick up
      // the new size and position when the callback returns. Only the first spectrum triggers it,
      // as later ones would restart the framing again.
      if (counts.size() == 1) sender->SetFFTSize(128);
    }
  } resizer;
  buffer->SetCallback(&resizer);
  buffer->SetEnabled(1);
  TRamp<int32_t> ramp;
  ramp.Feed(*buffer, 64 + 3 * 128);  // one block: the rest lands in the new frames
  ASSERT_EQ(resizer.counts, (std::vector<uint32_t>{32, 64, 64, 64}));
  // Frame 0 has the old size of 64 points, so the check starts at 1. Frame 1 starts at point 64
  // and not at 128, which shows that the skip pending from the old size was dropped.
  for (size_t k = 1; k < fake.frames.size(); ++k)
    for (uint32_t j = 0; j < 128; ++j) ASSERT_EQ(fake.frames[k].Point<int32_t>(j), int32_t(64 + (k - 1) * 128 + j));
}

// ---------------------------------------------------------------------------
// Transform, offsets and floor

TEST_F(SpectrumBuffer, TheConstructorMakesTheTransformOfTheKindAsked) {
  // Kind 0 asks the library for object 1 and any other kind for object 2; the 7 shows that the
  // value is not passed through. The ring depth of 60 is three seconds at 20 spectra a second.
  for (int32_t kind : {0, 1, 7}) {
    auto buffer = Make(512, 48000, 2, 2, 20, kind);
    EXPECT_EQ(gCreatedKind, kind ? 2u : 1u);
    EXPECT_EQ(fake.window, 4);
    EXPECT_EQ(fake.floor, -200);
    EXPECT_EQ(fake.size, 512u);
    EXPECT_EQ(buffer->GetBinCount(), 512u);
    EXPECT_EQ(buffer->GetRingDepth(), 60u);
    EXPECT_EQ(buffer->GetFault(), SPECTRUM_FAULT_NONE);
    buffer.reset();
    EXPECT_EQ(fake.refs, 0u) << "released by the destructor";
  }
}

struct TFormatCase {
  const char* name;
  int32_t format;
  uint32_t channels;
  TForm form;
  size_t sampleBytes;
};

class SpectrumBufferFormats : public SpectrumBuffer, public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(SpectrumBufferFormats, TheFormatsTransformRunsOnTheFramesBytes) {
  const TFormatCase& c = GetParam();
  // A rate of 64 x 20 makes the step equal to the frame, so one block of 64 points is exactly one
  // frame.
  auto buffer = Make(64, 64 * 20, c.format, c.channels, 20);
  std::vector<uint8_t> bytes(64 * c.channels * c.sampleBytes);
  // Neighbouring bytes differ, so a frame shifted by a byte or with swapped samples would not
  // compare equal. The pattern need not make sensible floats, because the fake copies the bytes
  // without interpreting them.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
  buffer->AddSamples(bytes.data(), 64);
  ASSERT_EQ(fake.frames.size(), 1u);
  EXPECT_EQ(fake.frames[0].form, c.form);
  EXPECT_EQ(fake.frames[0].bytes, bytes);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].values.size(), 64u * c.channels / 2);
  EXPECT_EQ(recorder.calls[0].sender, buffer.get());
  EXPECT_EQ(recorder.calls[0].spectrum, buffer->GetLatestSpectrum());
}

INSTANTIATE_TEST_SUITE_P(Formats, SpectrumBufferFormats,
                         ::testing::Values(TFormatCase{"Int16Real", 0, 1, TForm::Int16, 2},
                                           TFormatCase{"Int16IQ", 0, 2, TForm::Int16IQ, 2},
                                           TFormatCase{"Int32Real", 1, 1, TForm::Int32, 4},
                                           TFormatCase{"Int32IQ", 1, 2, TForm::Int32IQ, 4},
                                           TFormatCase{"FloatReal", 2, 1, TForm::Float, 4},
                                           TFormatCase{"FloatIQ", 2, 2, TForm::FloatIQ, 4},
                                           TFormatCase{"OtherCodeIsFloat", 9, 2, TForm::FloatIQ, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rounding only decides whether a bin is floored: if the nearest integer of level plus offset is
// at or below the floor, the floor comes out, otherwise the unrounded sum does. At floor -200 a
// level of -199.6 becomes -200, but at floor -201 it stays -199.6.
TEST_F(SpectrumBuffer, OffsetsAreAddedInDoubleAndTheNearestIntegerTiesToEvenAgainstTheFloor) {
  struct TBin {
    float level, offset;
    bool floorAt200, floorAt201;  // else the bin is level + offset
  };
  // 11 bins: two vector rounds of four and a scalar tail of three.
  const TBin bins[] = {
      {-199.6f, 0.0f, true, false},    // nearest -200
      {-199.4f, 0.0f, false, false},   // nearest -199
      {-190.0f, -9.6f, true, false},   // the offset takes it to -199.6
      {-199.5f, 0.0f, true, false},    // tie: -200, the even one
      {-200.5f, 0.0f, true, false},    // tie: -200 again, above -201
      {-201.5f, 0.0f, true, true},     // tie: -202
      {-10.0f, 5.25f, false, false},
      {-250.0f, 0.0f, true, true},
      {-198.5f, 0.0f, false, false},   // tie: -198
      {-100.0f, -100.5f, true, false}, // -200.5 in the tail: tie to -200
      {-201.0f, 0.4f, true, true},     // -200.6: nearest -201
  };
  auto buffer = Make(22, 22 * 20, 2, 1, 20);
  ASSERT_EQ(buffer->GetBinCount(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    fake.levels.push_back(bins[i].level);
    buffer->GetOffsets()[i] = bins[i].offset;
  }
  std::vector<float> silence(22, 0.0f);
  for (int16_t floor : {int16_t(-200), int16_t(-201)}) {
    buffer->SetFloorLevel(floor);
    buffer->AddSamples(silence.data(), 22);
    const std::vector<float>& out = recorder.calls.back().values;
    for (size_t i = 0; i < 11; ++i) {
      const bool floored = floor == -200 ? bins[i].floorAt200 : bins[i].floorAt201;
      // The sum is formed in double and narrowed once, as the buffer must do it, because the
      // comparison below is exact.
      const float expected = floored ? float(floor) : float(double(bins[i].level) + double(bins[i].offset));
      EXPECT_EQ(out[i], expected) << "bin " << i << " floor " << floor;
    }
  }
}

// With averaging on, offsets and floor are applied block by block as the
// frame enters the sums: every bin of a wide spectrum (several blocks and a
// tail) gets its own offset, and the sums hold the finished levels.
TEST_F(SpectrumBuffer, AWideAveragedSpectrumGetsEachBinsOwnOffsetAndFloorBeforeItIsSummed) {
  constexpr uint32_t kPoints = 2 * 2500 + 6;  // 2503 bins
  auto buffer = Make(kPoints, kPoints * 20, 2, 1, 20);
  const uint32_t bins = buffer->GetBinCount();
  ASSERT_EQ(bins, 2503u);
  buffer->SetFloorLevel(-150);
  buffer->SetAverageCount(3);
  // Offsets repeat every 7 bins and levels every 40, so a pair of them recurs only after 280 bins.
  // An offset taken from the wrong place in a block therefore shows up.
  for (uint32_t i = 0; i < bins; ++i) buffer->GetOffsets()[i] = float(i % 7) - 3.0f;
  std::vector<float> silence(kPoints, 0.0f);
  std::vector<double> sums(bins, 0.0);
  // Five spectra go through a window of three, so the first two must have left the sums again by
  // the time the mean is checked.
  for (int n = 0; n < 5; ++n) {
    fake.levels.assign(bins, 0.0f);
    for (uint32_t i = 0; i < bins; ++i) fake.levels[i] = -160.0f + float((i * 13 + n * 5) % 40);
    buffer->AddSamples(silence.data(), kPoints);
    const std::vector<float>& out = recorder.calls.back().values;
    for (uint32_t i = 0; i < bins; ++i) {
      const double v = double(fake.levels[i]) + double(buffer->GetOffsets()[i]);
      // Levels and offsets are whole numbers here, so no rounding or tie is involved. Bin 0 of the
      // first spectrum is -160 - 3 = -163 and comes out as -150.
      ASSERT_EQ(out[i], v > -150.0 ? float(v) : -150.0f) << "spectrum " << n << " bin " << i;
    }
  }
  // The mean of the last three finished spectra, exact for these levels.
  const float* avg = buffer->GetAveragedSpectrum();
  const size_t last = recorder.calls.size();
  for (uint32_t i = 0; i < bins; ++i) {
    double sum = 0;
    for (size_t c = last - 3; c < last; ++c) sum += recorder.calls[c].values[i];
    ASSERT_EQ(avg[i], float(sum / 3.0)) << "bin " << i;
  }
}

TEST_F(SpectrumBuffer, ByteSpectraBecomeLevelsWithoutOffsetsOrFloor) {
  auto buffer = Make(8, 8 * 20, 1, 2, 20);
  // The offsets and the floor are set so that applying either would show: byte 0 would become -110
  // with the offset and -100 with the floor, instead of -150.
  for (uint32_t i = 0; i < 8; ++i) buffer->GetOffsets()[i] = 40.0f;
  buffer->SetFloorLevel(-100);
  const uint8_t bytes[8] = {0, 1, 50, 150, 200, 255, 2, 3};
  // A level is the byte plus the base, so 255 gives 255 - 150 = 105. The count must equal the bin
  // count, which for I/Q input is the full 8.
  buffer->AddSpectrumBytes(bytes, 8, -150);
  ASSERT_EQ(recorder.calls.size(), 1u);
  const std::vector<float> expected = {-150.0f, -149.0f, -100.0f, 0.0f, 50.0f, 105.0f, -148.0f, -147.0f};
  EXPECT_EQ(recorder.calls[0].values, expected);
  EXPECT_EQ(recorder.calls[0].spectrum, buffer->GetLatestSpectrum());
  buffer->AddSpectrumBytes(bytes, 7, -150);  // a bin short
  buffer->AddSpectrumBytes(nullptr, 8, -150);
  EXPECT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(buffer->GetLatestSpectrum()[0], -150.0f);
}

TEST_F(SpectrumBuffer, WholeSpectraGoInAsTheyAreAndAShortOneIsIgnored) {
  auto buffer = Make(8, 8 * 20, 1, 1, 20);
  buffer->SetAverageCount(2);
  const std::vector<float> a = {-300.0f, -10.0f, -20.0f, -30.0f};
  const std::vector<float> b = {-100.0f, -30.0f, -40.0f, -50.0f};
  buffer->AddSpectrum(a.data(), 4);
  // One bin short, so it must reach neither the callback nor the average. Had it entered the sums,
  // the two-spectrum mean of the first bin would be -100 rather than (-300 - 100) / 2 = -200.
  buffer->AddSpectrum(b.data(), 3);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].values, a);  // below the floor, untouched
  buffer->AddSpectrum(b.data(), 4);
  const float* avg = buffer->GetAveragedSpectrum();
  EXPECT_EQ(std::vector<float>(avg, avg + 4), (std::vector<float>{-200.0f, -20.0f, -30.0f, -40.0f}));
  EXPECT_EQ(buffer->GetAverage(), avg);
  // With averaging off, both getters fall back to the latest spectrum instead of returning null or
  // an old mean.
  buffer->SetAverageCount(0);
  EXPECT_EQ(buffer->GetAverage(), buffer->GetLatestSpectrum());
  EXPECT_EQ(buffer->GetAveragedSpectrum(), buffer->GetLatestSpectrum());
}

// ---------------------------------------------------------------------------
// Faults it survives

TEST_F(SpectrumBuffer, ASampleRateBelowTheSpectrumRateStepsOnePointAtATime) {
  // 0 / 20 points: the frame would never empty and the feeder never return.
  auto buffer = Make(16, 0, 1, 1, 20);
  TRamp<int32_t> ramp;
  ramp.Feed(*buffer, 100);
  // With the step raised to 1, the first frame takes 16 points and each of the other 84 gives one
  // more. After SetSampleRate(10), 10 / 20 is 0 again and is raised likewise, and the points
  // already in the frame are kept, so 5 points give 5 frames.
  ASSERT_EQ(fake.frames.size(), 85u);
  ExpectFramesAtSteps(fake.frames, 16, 1);
  buffer->SetSampleRate(10);
  ramp.Feed(*buffer, 5);
  EXPECT_EQ(fake.frames.size(), 85u + 5u);
}

TEST_F(SpectrumBuffer, ZeroSpectraPerSecondCountsAsOne) {
  // One spectrum a second makes the step 32 / 1 = 32 points and the ring 3 x 1 = 3 deep. The
  // setter must apply the same limit as the constructor, hence the detour through 20 and back to
  // 0.
  auto buffer = Make(16, 32, 1, 1, 0);
  EXPECT_EQ(buffer->GetSpectraPerSecond(), 1u);
  EXPECT_EQ(buffer->GetRingDepth(), 3u);
  buffer->SetSpectraPerSecond(20);
  buffer->SetSpectraPerSecond(0);
  EXPECT_EQ(buffer->GetSpectraPerSecond(), 1u);
  EXPECT_EQ(buffer->GetRingDepth(), 3u);
  TRamp<int32_t> ramp;
  ramp.Feed(*buffer, 16 + 32 * 2);
  ASSERT_EQ(fake.frames.size(), 3u);
  ExpectFramesAtSteps(fake.frames, 16, 32);
}

TEST_F(SpectrumBuffer, TheAverageCountStaysBelowTheRingDepth) {
  auto buffer = Make(16, 320, 1, 1, 20);
  // A window as wide as the ring would lose the spectrum 60 back, which shares its slot with the
  // new one that overwrites it. With 59 the leaving spectrum still has a slot of its own.
  buffer->SetAverageCount(60);  // 3 s at 20 spectra a second
  EXPECT_EQ(buffer->GetAverageCount(), 59u);
  // A window of 59 over a ring of 60 slots stays a true mean.
  double sum = 0;
  for (int n = 0; n < 200; ++n) {
    std::vector<float> s(8, float(n % 10));
    buffer->AddSpectrum(s.data(), 8);
    // Only the last 59 of the 200 values count, n from 141 to 199. They add up to 270, so the mean
    // is about 4.58; by then the ring has wrapped three times.
    if (n >= 200 - 59) sum += n % 10;
  }
  EXPECT_FLOAT_EQ(buffer->GetAveragedSpectrum()[3], float(sum / 59));
}

TEST_F(SpectrumBuffer, AFormatWithAnotherChannelCountGetsNewZeroedOffsets) {
  auto buffer = Make(16, 320, 2, 1, 20);
  ASSERT_EQ(buffer->GetBinCount(), 8u);
  for (uint32_t i = 0; i < 8; ++i) buffer->GetOffsets()[i] = 3.0f;
  // SetFormat takes the channel count first and the format code second, the reverse of the
  // constructor and of Make. Both are plain integers, so a swapped call would compile.
  buffer->SetFormat(2, 2);
  ASSERT_EQ(buffer->GetBinCount(), 16u);
  for (uint32_t i = 0; i < 16; ++i) ASSERT_EQ(buffer->GetOffsets()[i], 0.0f) << i;
  // Marks the last bin, which exists only since the change to two channels. It has to survive the
  // next format change and turn -50 into -49 in the spectrum.
  buffer->GetOffsets()[15] = 1.0f;
  buffer->SetFormat(2, 0);  // same channels: the offsets stay
  EXPECT_EQ(buffer->GetOffsets()[15], 1.0f);
  std::vector<int16_t> pairs(32, 0);
  buffer->AddSamples(pairs.data(), 16);
  ASSERT_EQ(recorder.calls.size(), 1u);
  const std::vector<float>& out = recorder.calls[0].values;
  ASSERT_EQ(out.size(), 16u);
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(out[i], -50.0f);
  EXPECT_EQ(out[15], -49.0f);
  EXPECT_EQ(fake.frames[0].form, TForm::Int16IQ);
  buffer->SetFormat(3, 1);  // refused
  EXPECT_EQ(buffer->GetBinCount(), 16u);
  EXPECT_EQ(buffer->GetFault(), SPECTRUM_FAULT_NONE);
}

TEST_F(SpectrumBuffer, WithoutAnFFTObjectTheInputIsConsumedAndTheFaultTraced) {
  // The flags are program-wide, so they are saved here and put back at the end. The checks inside
  // the loop are EXPECTs, which do not leave the test before that happens.
  const unsigned flags = gDebugFlags;
  TraceCapture trace;
  gDebugFlags = 1;
  for (bool noEntry : {true, false}) {
    if (noEntry) {
      gRuzOduCreateInstance = nullptr;
    } else {
      gRuzOduCreateInstance = &FakeCreateInstance;
      gFake = nullptr;  // CreateInstance fails
    }
    // Cleared for each round, or the line traced in the first round would satisfy the second.
    trace.debugLines.clear();
    auto buffer = Make(64, 1280, 0, 2, 20);
    EXPECT_EQ(buffer->GetFault(), SPECTRUM_FAULT_NO_TRANSFORM);
    bool traced = false;
    for (const auto& line : trace.debugLines) traced = traced || line.find("No spectra") != std::string::npos;
    EXPECT_TRUE(traced);
    std::vector<int16_t> samples(2 * 1000, 0);
    buffer->AddSamples(samples.data(), 1000);
    EXPECT_TRUE(recorder.calls.empty());
    buffer->SetFFTSize(128);  // still no transform
    EXPECT_EQ(buffer->GetFault(), SPECTRUM_FAULT_NO_TRANSFORM);
    // Spectra that need no transform still go through.
    std::vector<uint8_t> bytes(128, 10);
    buffer->AddSpectrumBytes(bytes.data(), 128, -150);
    EXPECT_EQ(recorder.calls.size(), 1u);
    recorder.calls.clear();
  }
  gDebugFlags = flags;
}

TEST_F(SpectrumBuffer, AFrameOrRingThatCannotBeHadStopsTheSpectraUntilASizeThatCan) {
  auto buffer = Make(64, 1280, 1, 2, 20);
  // 2^31 points x 2 channels x 4 bytes.
  buffer->SetFFTSize(0x80000000u);  // 16 GB of frame
  EXPECT_EQ(buffer->GetFault(), SPECTRUM_FAULT_NO_MEMORY);
  std::vector<int32_t> samples(2 * 4096, 0);
  buffer->AddSamples(samples.data(), 4096);
  EXPECT_TRUE(recorder.calls.empty());
  buffer->SetFFTSize(64);
  EXPECT_EQ(buffer->GetFault(), SPECTRUM_FAULT_NONE);
  buffer->AddSamples(samples.data(), 64);
  EXPECT_EQ(recorder.calls.size(), 1u);

  // 2^30 slots of 64 bins at 4 bytes each come to 256 GB. No ring is left after the failure, so
  // the latest spectrum is null and callers have to check for it.
  buffer->SetRingDepth(1u << 30);
  EXPECT_EQ(buffer->GetFault(), SPECTRUM_FAULT_NO_MEMORY);
  EXPECT_EQ(buffer->GetLatestSpectrum(), nullptr);
  // 4096 points are 64 whole frames of 64. The next 64 points therefore complete exactly one
  // frame, whether or not the framing ran on during the fault.
  buffer->AddSamples(samples.data(), 4096);
  std::vector<float> spectrum(64, 0.0f);
  buffer->AddSpectrum(spectrum.data(), 64);
  EXPECT_EQ(recorder.calls.size(), 1u);
  buffer->SetRingDepth(0);  // refused
  buffer->SetRingDepth(10);
  EXPECT_EQ(buffer->GetFault(), SPECTRUM_FAULT_NONE);
  buffer->AddSamples(samples.data(), 64);
  EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(SpectrumBuffer, FFTSizeZeroIsRefusedAndASizeTheTransformRefusesStopsTheSpectra) {
  // A buffer built with size 0 exists but makes no spectra. Feeding it must return rather than
  // loop over a frame that can never fill, and a later valid size brings it to life.
  auto empty = Make(0, 1280, 1, 1, 20);
  EXPECT_EQ(empty->GetFault(), SPECTRUM_FAULT_BAD_SIZE);
  std::vector<int32_t> samples(4096, 0);
  empty->AddSamples(samples.data(), 4096);  // returns
  empty->SetFFTSize(64);
  EXPECT_EQ(empty->GetFault(), SPECTRUM_FAULT_NONE);
  empty->AddSamples(samples.data(), 64);
  EXPECT_EQ(recorder.calls.size(), 1u);

  // On a working buffer zero is turned down with nothing changed and no fault. A size the
  // transform refuses, like 100 below, does stop the spectra until a good one is set.
  empty->SetFFTSize(0);
  EXPECT_EQ(empty->GetFFTSize(), 64u);
  EXPECT_EQ(empty->GetFault(), SPECTRUM_FAULT_NONE);

  fake.onlyPowersOfTwo = true;
  empty->SetFFTSize(100);
  EXPECT_EQ(empty->GetFault(), SPECTRUM_FAULT_BAD_SIZE);
  empty->AddSamples(samples.data(), 4096);
  EXPECT_EQ(recorder.calls.size(), 1u);
  empty->SetFFTSize(128);
  EXPECT_EQ(empty->GetFault(), SPECTRUM_FAULT_NONE);
  empty->AddSamples(samples.data(), 128);
  EXPECT_EQ(recorder.calls.size(), 2u);
}

// ---------------------------------------------------------------------------
// A feeding thread against the setters

TEST_F(SpectrumBuffer, AFeederRacingTheSettersAlwaysReportsTheBinCountOfTheMoment) {
  // Frames are not recorded here, as the feeder runs without pause and the vector would keep
  // growing.
  fake.record = false;
  auto buffer = std::make_unique<TmySpectrumBuffer>(256, 48000, 0, 2, 20, 1);
  struct TChecker : TmyBufferCallback {
    std::atomic<int> calls{0};
    std::atomic<int> wrong{0};
    std::mutex mutex;
    std::condition_variable advanced;
    TFakeFFT* fft = nullptr;
    void OnSpectrumReady(TmySpectrumBuffer* sender, float* spectrum, uint32_t count) override {
      // The count passed, the buffer's own count and the bins the transform just wrote must agree,
      // and the pointer must be the latest spectrum. A setter slipping in between transform and
      // callback would break one of these.
      if (count != sender->GetBinCount() || count != fft->lastBins || spectrum != sender->GetLatestSpectrum() ||
          !sender->GetAverage())
        ++wrong;
      {
        // The count goes up under the mutex the main thread waits with. Otherwise the notification
        // could fall between that thread's test of the count and its going to sleep, and be lost.
        std::lock_guard<std::mutex> hold(mutex);
        ++calls;
      }
      advanced.notify_all();
    }
  } checker;
  checker.fft = &fake;
  buffer->SetCallback(&checker);
  buffer->SetEnabled(1);

  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    std::vector<int32_t> block(2 * 4096, 1000);  // room for the widest format
    while (!stop.load()) buffer->AddSamples(block.data(), 4096);
  });
  bool stalled = false;
  for (int i = 0; i < 400 && !stalled; ++i) {
    // Read before the setter runs, so the spectrum waited for below may still be one made before
    // the change.
    const int before = checker.calls.load();
    switch (i % 4) {
      case 0: buffer->SetFFTSize(64u << (i % 5)); break;
      case 1: buffer->SetFormat(1 + i % 2, i % 3); break;
      case 2: buffer->SetSpectraPerSecond(20 + (i % 7) * 30); break;
      case 3: buffer->SetAverageCount(uint32_t(i % 90)); break;
    }
    // The bin count and the pointer are taken under one hold of the lock, so that they belong
    // together. Reading the last bin checks that the whole stated length is there, and volatile
    // keeps the compiler from dropping a read whose value is not used.
    buffer->Lock();
    const uint32_t bins = buffer->GetBinCount();
    volatile float last = buffer->GetAverage()[bins - 1];
    (void)last;
    buffer->Unlock();
    // Let at least one spectrum through between changes.
    std::unique_lock<std::mutex> hold(checker.mutex);
    // The wait gives up the mutex while it sleeps, so the callback can get in. The time limit
    // turns a feeder that no longer delivers into a failed check instead of a hang.
    stalled = !checker.advanced.wait_for(hold, std::chrono::seconds(20), [&] { return checker.calls > before; });
  }
  // The feeder has to be stopped and joined before the function returns, because destroying a
  // joinable std::thread ends the program. Keep ASSERTs, which return early, out of the stretch
  // between its start and this point.
  stop = true;
  feeder.join();
  EXPECT_FALSE(stalled);
  // Each of the 400 rounds waited for at least one new spectrum.
  EXPECT_GE(checker.calls.load(), 400);
  EXPECT_EQ(checker.wrong.load(), 0);
}
