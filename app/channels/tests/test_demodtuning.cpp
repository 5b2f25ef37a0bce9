// The channel's tuning and device control against the receiver double,
// which clamps as the library does: the offset limits, the split of a
// tuning step, notch tracking, mode changes, the refused values, the host
// mute, the DDC2 stream's start and stop, and the timer's AFC.
#include "channelfixture.h"

// Runs a channel against a device double and checks both sides of each request: the value the
// channel stored and the value the double took. Ready scripts the double, makes the channel and
// hooks its change event to a counter; Place then sets a starting pair of offsets. Two offsets add
// up to the channel's place in the DDC1 band: IFShift moves the DDC2 band and IFShift2 the
// demodulator inside it. Tests often write settings directly to reach states the setters would
// clamp, and clear the recorded calls or the counter just before the step they measure.
class DemodTuningTest : public ChannelFixture {
protected:
  // A DDC2 band of 10 kHz inside the 100 kHz DDC1 band.
  TK418virtDemod* Ready() {
    // The same 10 kHz goes into the owner's bandwidth table and into the double's script. The
    // expected limits rest on it, so the two must change together.
    data.DDCBandwidths.SetValue(0, 10000);
    TDoubleScript script;
    script.mutexPrefix = "tuning";
    script.ddc2Bandwidth = 10000;
    SetDoubleScript(script);
    TK418virtDemod* d = Make();
    d->OnChange.Bind(&DemodTuningTest::Changed, this);
    return d;
  }
  void Changed(TK418virtDemod*) { ++changes; }
  void Place(TK418virtDemod* d, int32_t ddc2, int32_t demod) {
    // The tuned frequency is passed back unchanged, so only the offsets are new. The counter is
    // cleared last, which keeps this placing out of a test's count.
    d->SetTuning(LoadShared(d->GetSettings()->Freq), ddc2, demod);
    changes = 0;
  }
  int changes = 0;
};

TEST_F(DemodTuningTest, OffsetLimitsFollowModeAndBandwidth) {
  TK418virtDemod* d = Ready();
  struct Case {
    int mode;
    int32_t bandwidth, lowDemod, highDemod;
  } cases[] = {{kModeUSB, 3000, -5000, 2000}, {kModeLSB, 3000, -2000, 5000}, {kModeAM, 6000, -2000, 2000},
               // Wider than the band: the highest offset stays negative.
               {kModeAM, 12000, 1000, -1000}};
  for (const Case& c : cases) {
    d->SetMode(static_cast<unsigned>(c.mode));
    // Written past SetBandwidth, which would cut 12000 to the band's 10000 and lose the case of
    // crossed limits.
    d->GetModeSettings(-1)->Bandwidth = c.bandwidth;
    EXPECT_EQ(d->GetMinDemodOffset(), c.lowDemod) << c.mode << " " << c.bandwidth;
    EXPECT_EQ(d->GetMaxDemodOffset(), c.highDemod) << c.mode << " " << c.bandwidth;
    // Half the DDC1 band less half the DDC2 band, 50000 - 5000, whatever the mode.
    EXPECT_EQ(d->GetMinDDC2Offset(), -45000);
    EXPECT_EQ(d->GetMaxDDC2Offset(), 45000);
    EXPECT_EQ(d->GetMinRelativeFrequency(), -45000 + c.lowDemod);
    EXPECT_EQ(d->GetMaxRelativeFrequency(), 45000 + c.highDemod);
  }
  // Limits that cross: the lowest wins, as the clamp takes the highest first.
  d->SetTuningOffset(false, 5000);
  // AM at 12000 Hz is still set from the last case: 5000 is cut to the highest, -1000, then raised
  // to the lowest, 1000.
  EXPECT_EQ(d->GetSettings()->IFShift2, 1000);
  d->GetModeSettings(-1)->Bandwidth = 6000;
  d->GetSettings()->NotchBW = 1000;
  // Half the band less half the notch, 5000 - 500. The demodulator's 6000 Hz plays no part.
  EXPECT_EQ(d->GetMaxNotchFrequency(), 4500);
  EXPECT_EQ(d->GetMinNotchFrequency(), -4500);
  d->SetTuningOffset(false, 9000);
  EXPECT_EQ(d->GetSettings()->IFShift2, 2000) << "clamped to the highest";
  // The first argument picks the offset: true for the DDC2's, false for the demodulator's.
  d->SetTuningOffset(true, -90000);
  EXPECT_EQ(d->GetSettings()->IFShift, -45000) << "clamped to the lowest";
  EXPECT_EQ(Channel()->ddc2Frequency, -45000);
}

TEST_F(DemodTuningTest, SetFreqSplitsTheStepBetweenTheOffsets) {
  // In each row the two offsets after the step add up to the two before it plus delta; only the
  // split differs. With 0 and -1500 and a step of 5000, the demodulator uses 1500 to reach the
  // centre and the DDC2 takes 3500. With 44000 and 0 and a step of 3000, the DDC2 stops at 45000
  // and the demodulator takes 2000.
  struct Case {
    const char* what;
    bool demodFirst;
    int32_t ddc2, demod, delta;
    int32_t ddc2After, demodAfter;
  } cases[] = {
      {"the demodulator returns toward the centre", false, 0, -3000, 1000, 0, -2000},
      {"past the centre the DDC2 takes the rest", false, 0, -1500, 5000, 3500, 0},
      {"downward from a positive offset", false, 1000, 1500, -2000, 500, 0},
      {"the DDC2 follows", false, 1000, 0, 7000, 8000, 0},
      {"beyond the DDC2's range the demodulator takes the excess", false, 44000, 0, 3000, 45000, 2000},
      {"demodulator first", true, 0, 0, 1500, 0, 1500},
      {"demodulator first, the excess moves the DDC2", true, 0, 1000, 4000, 3000, 2000},
      {"demodulator first, downward", true, 500, 0, -3000, -500, -2000},
  };
  for (const Case& c : cases) {
    TK418virtDemod* d = Ready();  // AM, 6000 Hz: demodulator offsets -2000 to 2000
    Place(d, c.ddc2, c.demod);
    d->SetFilterShift(250);
    // Cleared again, so a notification from SetFilterShift cannot stand in for the one SetFreq
    // owes.
    changes = 0;
    const int64_t f = LoadShared(d->GetSettings()->Freq);
    // Absolute and relative frequency move by the same delta, which leaves the DDC1 centre where
    // it was.
    d->SetFreq(f + c.delta, c.ddc2 + c.demod + c.delta, c.demodFirst);
    EXPECT_EQ(d->GetSettings()->IFShift, c.ddc2After) << c.what;
    EXPECT_EQ(d->GetSettings()->IFShift2, c.demodAfter) << c.what;
    EXPECT_EQ(Channel()->ddc2Frequency, c.ddc2After) << c.what << ": read back from the device";
    EXPECT_EQ(Channel()->demodFrequency, c.demodAfter) << c.what;
    // An ordinary step keeps the passband shift; a demodulator-first step sets it back to 0.
    EXPECT_EQ(d->GetSettings()->PBShift, c.demodFirst ? 0 : 250) << c.what;
    EXPECT_GT(changes, 0) << c.what;
  }
}

TEST_F(DemodTuningTest, NotchesKeepTheirAbsoluteFrequency) {
  TK418virtDemod* d = Ready();
  d->SetNotchFrequency(1000);
  changes = 0;
  const int64_t f = LoadShared(d->GetSettings()->Freq);
  // Same relative frequency, new absolute one: the DDC2 centre moved by 600.
  d->SetFreq(f + 600, d->GetRelativeFrequency(), false);
  // The notch is stored relative to the DDC2 centre. The centre rose by 600, so staying on the
  // same signal takes 1000 - 600 = 400.
  EXPECT_EQ(d->GetSettings()->NotchFreq, 400);
  EXPECT_EQ(Channel()->notchFrequency[0], 400);
  EXPECT_EQ(LoadShared(d->GetSettings()->Freq), f + 600);
  EXPECT_EQ(d->GetSettings()->IFShift, 0) << "nothing else moves";
  // A step taken by the demodulator leaves the DDC2 centre, and the notch.
  d->SetFreq(f + 1600, d->GetRelativeFrequency() + 1000, true);
  EXPECT_EQ(d->GetSettings()->IFShift2, 1000);
  EXPECT_EQ(d->GetSettings()->NotchFreq, 400);
  // A step taken by the DDC2 moves the notch against it, within its limits.
  Place(d, 0, 0);
  d->SetNotchFrequency(-4000);
  // Following the centre would take the notch to -4000 - 2000 = -6000, outside its range.
  d->SetFreq(LoadShared(d->GetSettings()->Freq) + 2000, 2000, false);
  EXPECT_EQ(d->GetSettings()->IFShift, 2000);
  EXPECT_EQ(d->GetSettings()->NotchFreq, -4500) << "clamped to its lowest";
}

TEST_F(DemodTuningTest, ModeChangeKeepsTheDDC2Centre) {
  TK418virtDemod* d = Ready();
  d->SetMode(kModeCW);  // 500 Hz: the demodulator reaches 4750
  Place(d, 0, 4000);
  // The DDC2 centre is the tuned frequency less the demodulator's offset.
  const int64_t centre = LoadShared(d->GetSettings()->Freq) - 4000;
  d->SetMode(kModeAM);  // 6000 Hz: 2000 at most
  EXPECT_EQ(d->GetSettings()->IFShift2, 2000);
  // The new mode cuts the offset from 4000 to 2000, so the tuned frequency has to fall by the same
  // 2000. Keeping the frequency instead would move the DDC2 centre.
  EXPECT_EQ(LoadShared(d->GetSettings()->Freq), centre + 2000);
  EXPECT_EQ(Channel()->mode, 1u);
  EXPECT_EQ(Channel()->bandwidth, 6000u) << "the mode's values were applied";
  EXPECT_EQ(Channel()->filterLength, 200u) << "\"DemodTaps\"";
  EXPECT_EQ(Channel()->captureRange[0], 3000u) << "\"AMSrangeTune\"";
  EXPECT_EQ(Channel()->captureRange[1], 100u) << "\"AMSrangeLock\"";
}

TEST_F(DemodTuningTest, RefusedValuesChangeNothing) {
  TK418virtDemod* d = Ready();
  EXPECT_EQ(d->SetMode(11), 0);
  EXPECT_EQ(d->GetSettings()->ModeIndex, 0);
  ClearDoubleCalls();
  const uint32_t attack = d->GetSettings()->AGCattack[1];
  // The index 6 is what gets refused, and the reference level beside it is dropped too: RefLevel
  // stays at -10, so the request is not half applied.
  d->SetAGCParams(-20, 6);
  EXPECT_EQ(CallCount("SetAGCParams"), 0);
  EXPECT_EQ(d->GetSettings()->SAGCindex, 1);
  EXPECT_EQ(d->GetSettings()->RefLevel, -10);
  EXPECT_EQ(d->GetSettings()->AGCattack[1], attack);
  // A service above 3 would index past the DRM status's four entries.
  d->SetMode(kModeDRM);
  // SetMode may send demodulator parameters of its own; clearing here leaves only what
  // SetDRMChannel sends.
  ClearDoubleCalls();
  d->SetDRMChannel(4);
  EXPECT_EQ(CallCount("SetDemodulatorParam"), 0);
  EXPECT_EQ(d->GetModeSettings(-1)->DRMchannel, 0);
  // The user-defined mode with a demodulator the device refuses: the index
  // is kept and the rest applied, the result is 0 (1 on a network client).
  d->GetModeSettings(kModeUDM)->DemodIndex = 20;
  EXPECT_EQ(d->SetMode(kModeUDM), 0);
  EXPECT_EQ(d->GetSettings()->ModeIndex, kModeUDM);
  data.ClientLinkConnected = 1;
  EXPECT_EQ(d->SetMode(kModeUDM), 1);
}

// The setters get values outside the device's range, and the settings must end up with what the
// double made of them, not with the request.
TEST_F(DemodTuningTest, StoredValuesAreWhatTheDeviceReported) {
  TK418virtDemod* d = Ready();
  d->SetNotchBandwidth(5000);
  EXPECT_EQ(d->GetSettings()->NotchBW, 3000);
  d->SetNotch2Bandwidth(0);
  EXPECT_EQ(d->GetSettings()->NotchBW2, 1);
  d->SetNoiseBlankerThreshold(1000);
  EXPECT_EQ(d->GetSettings()->NBthreshold, 400u);
  d->SetBandwidth(50000);
  EXPECT_EQ(d->GetModeSettings(-1)->Bandwidth, 10000);
  // The zero goes straight into the settings; SetAGCParams sends the set for index 2 and stores
  // back the corrected attack.
  d->GetSettings()->AGCattack[2] = 0;
  d->SetAGCParams(-30, 2);
  EXPECT_EQ(d->GetSettings()->AGCattack[2], 1u) << "the device's shortest attack, 1 ms";
  EXPECT_EQ(d->GetSettings()->RefLevel, -30);
  EXPECT_EQ(d->GetSettings()->SAGCindex, 2);
  d->SetAudioFilterParams(50, 30000, 2.0);
  EXPECT_EQ(d->GetModeSettings(-1)->AudioHigh, 24000);
  EXPECT_EQ(d->GetModeSettings(-1)->DeEmph, 0.0f);
  d->SetMode(kModeAMS);
  d->SetSideBands(2);
  EXPECT_EQ(Channel()->params[1], 2) << "AMS takes its side bands as parameter 1";
  EXPECT_EQ(d->GetSettings()->SideBands, 2);
  d->SetToneFrequency(700);
  EXPECT_EQ(Channel()->params[3], 700);
  EXPECT_EQ(d->GetModeSettings(-1)->ToneFreq, 700);
  // DRM services: audio and data flags pick the parameters.
  d->SetMode(kModeDRM);
  // Bit 1 marks an audio service and bit 4 a data service. Parameter 4 takes the audio service and
  // parameter 5 the data service, both as index plus one, so service 2 is sent as 3 and 0 is left
  // to mean none.
  d->GetResults()->DRMStatus.Services[2].Flags = 1 | 4;
  d->SetDRMChannel(2);
  EXPECT_EQ(Channel()->params[4], 3);
  EXPECT_EQ(Channel()->params[5], 3);
  d->GetResults()->DRMStatus.Services[1].Flags = 1;
  d->SetDRMChannel(1);
  EXPECT_EQ(Channel()->params[4], 2);
  // The 0 must really be sent, as parameter 5 still holds 3 from the service before.
  EXPECT_EQ(Channel()->params[5], 0) << "no data service";
}

TEST_F(DemodTuningTest, HostMuteSendsZeroButKeepsTheVolume) {
  TK418virtDemod* d = Ready();
  gHostLink.muted = true;
  d->SetVolume(10, false);
  EXPECT_EQ(Channel()->volume, 0);
  EXPECT_EQ(d->GetModeSettings(-1)->Volume, 10);
  gHostLink.muted = false;
  // Sends the stored 10 again; had the mute overwritten the setting, there would be nothing to
  // restore.
  d->ApplyVolume();
  EXPECT_EQ(Channel()->volume, 10);
  // The second argument mutes the channel itself, with the host's mute off.
  d->SetVolume(12, true);
  EXPECT_EQ(Channel()->volume, 0);
}

TEST_F(DemodTuningTest, UpdateStreamingStartsAndStopsTheDDC2Stream) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain pointer, so a setup reaches the channel and
    // the owner's data only through its arguments.
    void (*setup)(TK418virtDemod*, TK418windowData*);
    // Two separate answers: inside is what UpdateStreaming returns, streaming is whether the
    // stream runs. A channel without a consumer is inside and still does not stream.
    bool inside, streaming;
  } cases[] = {
      {"no consumer", [](TK418virtDemod*, TK418windowData*) {}, true, false},
      {"active", [](TK418virtDemod* d, TK418windowData*) { d->SetActive(true); }, true, true},
      {"active outside the DDC1 band",
       [](TK418virtDemod* d, TK418windowData*) {
         d->SetActive(true);
         StoreShared(d->GetSettings()->Freq, int64_t{20000000});
       },
       false, false},
      {"heard by the mix switch",
       [](TK418virtDemod* d, TK418windowData* o) {
         d->GetSettings()->AudioMix = 1;
         o->AudioMixSwitch = 1;
       },
       true, true},
      {"mix bit without the switch", [](TK418virtDemod* d, TK418windowData*) { d->GetSettings()->AudioMix = 1; }, true,
       false},
      {"virtual sound card", [](TK418virtDemod* d, TK418windowData*) { d->UseVSC(true, true); }, true, true},
      {"time shift", [](TK418virtDemod* d, TK418windowData*) { d->GetSettings()->PauseRecording = 1; }, true, true},
      {"network listener", [](TK418virtDemod* d, TK418windowData*) { d->GetSettings()->RemoteListener = 1; }, true,
       true},
  };
  for (const Case& c : cases) {
    // The owner's data is shared by the cases. Left on by the mix switch case, the switch would
    // make the row after it stream.
    data.AudioMixSwitch = 0;
    TK418virtDemod* d = Ready();
    StoreShared(d->GetSettings()->Freq, static_cast<int64_t>(data.DDCFrequency));
    c.setup(d, &data);
    ClearDoubleCalls();
    EXPECT_EQ(d->UpdateStreaming(static_cast<int64_t>(data.DDCFrequency), true), c.inside) << c.what;
    EXPECT_EQ(d->GetSettings()->Streaming != 0, c.streaming) << c.what;
    EXPECT_EQ(Channel()->ddc2Running, c.streaming) << c.what;
    // SetActive can start the stream during the setup, before the calls were cleared. The
    // arguments are checked only when the start fell within UpdateStreaming.
    if (c.streaming && d->GetSettings()->Streaming && CallCount("StartDDC2") == 1) {
      const std::vector<std::string> calls = DoubleCalls();
      EXPECT_NE(std::find(calls.begin(), calls.end(), "StartDDC2 0 640"), calls.end()) << c.what << ": rate / 50";
      // 48000 / 50 = 960 samples, the same 20 ms as the DDC2's 640 pairs at 32 kHz.
      EXPECT_NE(std::find(calls.begin(), calls.end(), "StartAudio 0 960"), calls.end()) << c.what;
    }
  }
}

TEST_F(DemodTuningTest, UpdateStreamingStopsWithoutConsumersAndEndsTheTimeShift) {
  TK418virtDemod* d = Ready();
  StoreShared(d->GetSettings()->Freq, static_cast<int64_t>(data.DDCFrequency));
  d->GetSettings()->PauseRecording = 1;
  ASSERT_TRUE(d->UpdateStreaming(static_cast<int64_t>(data.DDCFrequency), true));
  ASSERT_EQ(d->GetSettings()->Streaming, 1);
  // The DDC1 centre moves away: no longer inside, the stream stops.
  ClearDoubleCalls();
  EXPECT_FALSE(d->UpdateStreaming(static_cast<int64_t>(data.DDCFrequency) + 5000, true));
  EXPECT_EQ(d->GetSettings()->Streaming, 0);
  // A stopped stream brings no more blocks to buffer, so the time shift ends with it.
  EXPECT_EQ(d->GetSettings()->PauseRecording, 0);
  EXPECT_EQ(CallCount("StopDDC2 0"), 1);
  // Without apply nothing is started or stopped.
  d->SetActive(false);
  d->GetSettings()->RemoteListener = 1;
  ClearDoubleCalls();
  // The listener would be reason enough to stream, yet with apply off the call only answers
  // whether the channel is inside.
  EXPECT_TRUE(d->UpdateStreaming(static_cast<int64_t>(data.DDCFrequency), false));
  EXPECT_EQ(CallCount("StartDDC2"), 0);
}

TEST_F(DemodTuningTest, UpdateStreamingCutsTheBandwidthAndResetsOffsetsOutOfRange) {
  TK418virtDemod* d = Ready();
  d->GetModeSettings(-1)->Bandwidth = 15000;
  d->GetSettings()->IFShift = 60000;  // beyond the DDC2 limits
  d->UpdateStreaming(static_cast<int64_t>(data.DDCFrequency), false);
  EXPECT_EQ(d->GetModeSettings(-1)->Bandwidth, 10000);
  // An offset out of range is not clamped to 45000: both offsets go back to the centre. This and
  // the bandwidth cut happen even with apply off.
  EXPECT_EQ(d->GetSettings()->IFShift, 0);
  EXPECT_EQ(d->GetSettings()->IFShift2, 0);
}

TEST_F(DemodTuningTest, AfcOnTheTimerFollowsTheMeasuredOffset) {
  TK418virtDemod* d = Ready();
  d->GetModeSettings(-1)->AFC = 1;
  data.ActiveChannel = 0;
  d->GetResults()->TuningOffset = 300;
  const int64_t f = LoadShared(d->GetSettings()->Freq);
  d->DoOnTimer(1);
  // The measured offset is subtracted, from the tuned and the relative frequency alike, so the
  // DDC1 centre stays.
  EXPECT_EQ(LoadShared(d->GetSettings()->Freq), f - 300);
  EXPECT_EQ(d->GetRelativeFrequency(), -300);
  // Not the owner's active channel, or AFC off: nothing.
  data.ActiveChannel = 1;
  // TuningOffset still holds 300, so a correction made here would show as -600.
  d->DoOnTimer(1);
  EXPECT_EQ(d->GetRelativeFrequency(), -300);
  data.ActiveChannel = 0;
  d->GetModeSettings(-1)->AFC = 0;
  d->DoOnTimer(1);
  EXPECT_EQ(d->GetRelativeFrequency(), -300);
  // A correction that would leave the range is not made.
  d->GetModeSettings(-1)->AFC = 1;
  d->GetResults()->TuningOffset = 100000;
  d->DoOnTimer(1);
  // The step would lead to -100300, far below the lowest relative frequency of -47000. It is
  // dropped whole, not cut to the limit.
  EXPECT_EQ(d->GetRelativeFrequency(), -300);
}
