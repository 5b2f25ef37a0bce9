// The channel's DDC2 intake: overlays rebuilt only when what they were built
// for changes (counted DSP and compensation calls), the device's readings
// in the results, the squelch rule, the DRM extras, the spectrum set-up and
// look-up, and a DDC type change.
#include <cmath>

#include "channelfixture.h"
#include "dspspy.h"
#include "mypausebuffer.h"

// Feeds I/Q blocks to a channel's DDC2 intake and checks what was recomputed, by counting calls,
// and what ended up in the results, spectra and pause buffer. Block() synthesizes the input and
// sends it through ProcessDDC2. Notches() and Corrections() read two separate counters, one kept
// by the DSP spy and one by the test device, and Reset() clears both. The usual order is to change
// a setting, Reset(), send a block and then compare the counts, so that work done earlier is left
// out.
class DemodIntakeTest : public ChannelFixture {
protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    // After the fixture's set-up, because the library's entry must be in place before it can be
    // saved.
    TDspSpy::Install();
  }
  void TearDown() override {
    // The channel goes first, so its DSP objects are released before the spy and the fixture's
    // surroundings are taken down.
    demod.reset();
    TDspSpy::Remove();
    ChannelFixture::TearDown();
  }
  TK418virtDemod* Ready() {
    TK418virtDemod* d = Make();
    d->SetActive(true);
    return d;
  }
  // One block of count I/Q pairs of a quiet carrier.
  void Block(TK418virtDemod* d, unsigned count = 640) {
    std::vector<float> iq(2 * count);
    for (unsigned i = 0; i < count; ++i) {
      // The phase advances 0.3 rad a sample, about 1528 Hz above the centre at 32000 Hz. It starts
      // again at 0 in each block.
      iq[2 * i] = 0.01f * static_cast<float>(std::cos(0.3 * i));
      iq[2 * i + 1] = 0.01f * static_cast<float>(std::sin(0.3 * i));
    }
    d->ProcessDDC2(iq.data(), count);
  }
  // One run of the band-stop filter stands for one rebuilt notch overlay.
  int Notches() { return TDspSpy::Count("bandstop.Process"); }
  int Corrections() { return CallCount("GetSpectrumCompensation"); }
  void Reset() {
    TDspSpy::Clear();
    ClearDoubleCalls();
  }
};

TEST_F(DemodIntakeTest, OverlaysAreRebuiltOnlyWhenTheirInputsChange) {
  TK418virtDemod* d = Ready();
  d->SetNotchFrequency(0);
  d->SetNotch(true);
  Reset();
  Block(d);
  EXPECT_EQ(Notches(), 1);
  EXPECT_EQ(Corrections(), 1);
  TmySpectrumBuffer* ifBuffer = d->GetSpectrumBuffer(0);
  const uint32_t bins = ifBuffer->GetBinCount();
  // 32000 Hz over 256 bins makes 125 Hz a bin, with the DDC2 centre at bin 128.
  ASSERT_EQ(bins, 256u);
  // The notch sits at the DDC2 centre: the middle bin is attenuated, the edges not.
  EXPECT_LT(ifBuffer->GetOffsets()[bins / 2], -20.0f);
  // Bin 10 lies 14750 Hz below the centre, far outside the notch.
  EXPECT_GT(ifBuffer->GetOffsets()[10], -1.0f);
  Reset();
  Block(d);
  Block(d);
  EXPECT_EQ(Notches(), 0) << "nothing changed";
  EXPECT_EQ(Corrections(), 0);
  // A new notch frequency rebuilds notch 1 only.
  d->SetNotchFrequency(2000);
  Reset();
  Block(d);
  EXPECT_EQ(Notches(), 1);
  EXPECT_EQ(Corrections(), 0);
  EXPECT_LT(ifBuffer->GetOffsets()[bins / 2 + 16], -20.0f) << "2000 Hz is 16 bins of 125 Hz up";
  // A new DDC2 centre rebuilds the correction only.
  const int64_t f = LoadShared(d->GetSettings()->Freq);
  // The shifts stay as they are, so the centre moves by 3000 Hz. The notch is placed relative to
  // that centre, and its overlay remains valid.
  d->SetTuning(f + 3000, d->GetSettings()->IFShift, d->GetSettings()->IFShift2);
  Reset();
  Block(d);
  EXPECT_EQ(Notches(), 0);
  EXPECT_EQ(Corrections(), 1);
  // Notch 1 off: its overlay is cleared once; the offsets keep the rest.
  d->SetNotch(false);
  Reset();
  Block(d);
  EXPECT_EQ(Notches(), 0);
  // Exactly 0 also shows that the device's compensation adds nothing in this set-up.
  for (uint32_t i = 0; i < bins; ++i) ASSERT_EQ(ifBuffer->GetOffsets()[i], 0.0f) << i;
  // A new bandwidth rebuilds when the notch is on again; ResetIFSpectrum the correction.
  d->SetNotch2(true);
  Reset();
  Block(d);
  EXPECT_EQ(Notches(), 1);
  d->SetNotch2Bandwidth(2000);
  // Two unrelated changes before one block: each must cause its own rebuild, once.
  d->ResetIFSpectrum();
  Reset();
  Block(d);
  EXPECT_EQ(Notches(), 1);
  EXPECT_EQ(Corrections(), 1);
}

TEST_F(DemodIntakeTest, InactiveChannelSkipsOverlaysReadingsAndSpectrum) {
  TK418virtDemod* d = Make();
  d->SetNotch(true);
  Block(d);  // the first block takes the DDC2 rate
  d->GetSettings()->PauseRecording = 1;
  // Would read as about 13 dBm if it were taken, so the 0 below proves it was not.
  Channel()->rms = 1.0f;
  Reset();
  Block(d);
  EXPECT_EQ(Notches(), 0);
  EXPECT_EQ(Corrections(), 0);
  EXPECT_EQ(TDspSpy::Count("fft.SpectrumFromFloatIQ"), 0);
  EXPECT_EQ(d->GetResults()->RMSLevel, 0.0f) << "no readings";
  // 640 pairs of two floats, 8 bytes each. The first block came before PauseRecording was set and
  // is not in the count.
  EXPECT_EQ(d->GetPauseBuffer()->GetWrittenCount(), 640u * 8) << "the time shift still takes the block";
}

TEST_F(DemodIntakeTest, ReadingsGoToTheResults) {
  TK418virtDemod* d = Ready();
  TDoubleChannel* c = Channel();
  c->tuningOffset = -37;
  c->currentGain = 42.5;
  c->noiseBlankerExcess = 10.0;
  c->peak = 0.5f;
  c->rms = 1.0f;
  Block(d);
  const TK418DemodResults* r = d->GetResults();
  EXPECT_EQ(r->TuningOffset, -37);
  EXPECT_DOUBLE_EQ(LoadShared(r->CurrentGain), 42.5);
  EXPECT_DOUBLE_EQ(LoadShared(r->NBExcess), 1.0) << "smoothed: 0.9 x 0 + 0.1 x 10";
  EXPECT_FLOAT_EQ(r->Peak, 0.5f);
  // Power into 50 ohms in dBm: 1.0 squared / 50 x 1000 = 20, and 10 log10(20) = 13.01. The peak of
  // 0.5 gives 5, or 6.99 dBm.
  EXPECT_NEAR(r->RMSLevel, 13.0103, 1e-3);
  EXPECT_NEAR(r->PeakLevel, 10 * std::log10(0.25 / 50 * 1000), 1e-3);
  EXPECT_DOUBLE_EQ(d->GetTuningError(), -37.0);
  c->peak = 0.0f;
  // A negative reading must be caught like a zero one; both end at the floor of -200.
  c->rms = -1.0f;
  Block(d);
  EXPECT_EQ(r->PeakLevel, -200.0f) << "no logarithm of zero";
  EXPECT_EQ(r->RMSLevel, -200.0f);
}

TEST_F(DemodIntakeTest, SquelchRuleWithItsUnsignedCompares) {
  struct Case {
    const char* what;
    int32_t valid;
    // Bit 1 tests the level against LSquelch, bit 2 the noise against NSquelch and 0x100 the voice
    // against VSquelch. With several set, one that holds is enough to close.
    uint32_t flags;
    float rms;
    double noise, voice;
    // Unsigned thresholds: a voice level of -1 becomes 4294967295, is not below 10 and leaves the
    // squelch open. Readings lose their fraction first, so -100.5 counts as -100.
    uint32_t nsq, vsq;
    bool closed;
  } cases[] = {
      {"off", 0, 1, -150.0f, 0, 0, 100, 0, false},
      {"level truncated to -100 is not below -100", 1, 1, -100.5f, 0, 0, 100, 0, false},
      {"level below", 1, 1, -101.0f, 0, 0, 100, 0, true},
      {"noise truncated to 50 does not exceed 50", 1, 2, 0, 50.9, 0, 50, 0, false},
      {"noise above", 1, 2, 0, 51.2, 0, 50, 0, true},
      {"voice below", 1, 0x100, 0, 0, 9.9, 100, 10, true},
      {"voice at the threshold", 1, 0x100, 0, 0, 10.0, 100, 10, false},
      {"a negative voice level compares as a huge one", 1, 0x100, 0, 0, -1.0, 100, 10, false},
      {"any condition closes", 1, 0x103, -50.0f, 0, 20.0, 100, 10, false},
      {"any condition closes (noise)", 1, 0x103, -50.0f, 80.0, 20.0, 50, 10, true},
  };
  for (const Case& c : cases) {
    TK418virtDemod* d = Make();
    TK418DemodSettings* s = d->GetSettings();
    s->SquelchValid = c.valid;
    s->SquelchFlags = c.flags;
    s->LSquelch = -100;
    s->NSquelch = c.nsq;
    s->VSquelch = c.vsq;
    TK418DemodResults* r = d->GetResults();
    r->RMSLevel = c.rms;
    StoreShared(r->NoiseContent, c.noise);
    StoreShared(r->VoiceLevel, c.voice);
    // Called directly on results filled in by hand, so no block overwrites the readings.
    d->UpdateSquelch();
    EXPECT_EQ(r->SquelchClosed, c.closed ? 1 : 0) << c.what;
  }
}

TEST_F(DemodIntakeTest, DrmModeCarriesTheStatusAndEvaluatesTheSquelchPerBlock) {
  TK418virtDemod* d = Ready();
  d->SetMode(kModeDRM);
  Channel()->drmServiceFlags[1] = 5;
  TK418DemodSettings* s = d->GetSettings();
  s->SquelchValid = 1;
  s->SquelchFlags = 1;
  // The reading of -47 dBm is below 0, which closes the squelch.
  s->LSquelch = 0;
  Channel()->rms = 0.001f;  // -47 dBm
  Block(d);
  EXPECT_EQ(d->GetResults()->DRMStatus.Services[1].Flags, 5);
  EXPECT_EQ(d->GetResults()->SquelchClosed, 1) << "without any audio block";
  d->SetMode(kModeAM);
  // Cleared by hand while the level is still below the threshold: any evaluation in the next block
  // would set it to 1 again.
  d->GetResults()->SquelchClosed = 0;
  Block(d);
  EXPECT_EQ(d->GetResults()->SquelchClosed, 0) << "outside DRM only the audio path evaluates it";
}

TEST_F(DemodIntakeTest, SpectrumSetUpAndLookUp) {
  TK418virtDemod* d = Ready();
  d->SetSpectrumAveraging(0, 3);
  // The setting is doubled: 3 gives 6 averages. Index 1 sets buffers 1 and 2 together, here and
  // for the size below.
  EXPECT_EQ(d->GetSpectrumBuffer(0)->GetAverageCount(), 6u);
  d->SetSpectrumAveraging(1, 2);
  EXPECT_EQ(d->GetSpectrumBuffer(1)->GetAverageCount(), 4u);
  EXPECT_EQ(d->GetSpectrumBuffer(2)->GetAverageCount(), 4u);
  d->SetNotch(true);
  Block(d);
  d->SetSpectrumSize(0, 512);
  EXPECT_EQ(d->GetSpectrumBuffer(0)->GetFFTSize(), 512u);
  EXPECT_EQ(d->GetSpectrumBuffer(0)->GetAverageCount(), 6u);
  // The lowest int32 marks the overlay as built for no centre, which makes the next block rebuild
  // it.
  EXPECT_EQ(d->GetSettings()->Notch1OverlayCentre, static_cast<int32_t>(0x80000000u));
  Reset();
  Block(d);
  EXPECT_EQ(Notches(), 1) << "rebuilt for the new size";
  d->SetSpectrumSize(1, 1024);
  EXPECT_EQ(d->GetSpectrumBuffer(1)->GetFFTSize(), 1024u);
  EXPECT_EQ(d->GetSpectrumBuffer(2)->GetFFTSize(), 1024u);
  // Outside the spectra the level is 0.
  EXPECT_EQ(d->GetSpectrumLevelAt(24000, true), 0.0f);
  EXPECT_EQ(d->GetSpectrumLevelAt(-1, true), 0.0f);
  // At 32000 Hz the IF spectrum runs from -16000 up to, but not including, 16000.
  EXPECT_EQ(d->GetSpectrumLevelAt(16000, false), 0.0f) << "the band's top edge";
  EXPECT_EQ(d->GetSpectrumLevelAt(-20000, false), 0.0f);
}

TEST_F(DemodIntakeTest, NewDdcTypeResetsTheTimeShiftAndRebuildsTheIfFeed) {
  TK418virtDemod* d = Ready();
  Block(d);
  d->SetPauseRecording(true);
  Block(d);
  ASSERT_GT(d->GetPauseBuffer()->GetWrittenCount(), 0u);
  d->UseVSC(false, true);
  ASSERT_NE(SinkOf(2, 32000), nullptr);
  data.DDC2Type = 1;  // 64 kHz
  data.VSC_SR_IF = 0;
  d->UpdateSampleRate();
  EXPECT_EQ(d->GetSettings()->Streaming, 0);
  EXPECT_EQ(d->GetSettings()->PauseRecording, 0);
  EXPECT_EQ(d->GetPauseBuffer()->GetWrittenCount(), 0u);
  // With VSC_SR_IF at 0 the output follows the DDC2 rate, now 64000 Hz.
  EXPECT_NE(SinkOf(2, 64000), nullptr) << "the IF feed rebuilt for the new rate";
  // 7200 s at 128 kHz: the maximum is counted in 64 bits.
  d->GetSettings()->MaxPauseLengthSecs = 7200;
  data.DDC2Type = 2;
  // No UpdateSampleRate call this time: the block itself picks up the new type.
  Block(d);
  // 7372800000 bytes, more than 32 bits can hold.
  EXPECT_EQ(d->GetPauseBuffer()->GetMaxPauseBuffer(), 7200ull * 8 * 128000);
  EXPECT_EQ(d->GetSettings()->SampleRate, 128000u);
}

// The notch overlay's transform takes twice the IF size: at the largest IF
// size (32768) its 65536 points must fit the work arrays.
TEST_F(DemodIntakeTest, NotchOverlayFitsAtTheLargestIfSize) {
  TK418virtDemod* d = Ready();
  d->SetSpectrumSize(0, 32768);
  d->SetNotchFrequency(0);
  d->SetNotch(true);
  Reset();
  // As many pairs as the spectrum has points, so one block fills it.
  Block(d, 32768);
  EXPECT_EQ(Notches(), 1);
  TmySpectrumBuffer* ifBuffer = d->GetSpectrumBuffer(0);
  ASSERT_EQ(ifBuffer->GetBinCount(), 32768u);
  // Bin 16384 is the centre, where the notch at 0 Hz sits; bin 100 is close to the lower edge and
  // must stay untouched.
  EXPECT_LT(ifBuffer->GetOffsets()[16384], -20.0f);
  EXPECT_GT(ifBuffer->GetOffsets()[100], -1.0f);
}
