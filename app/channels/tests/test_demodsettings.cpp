// The channel's records and settings: the wire record's layout, the mode
// table, the first-start defaults, what a stored value does on load (and
// the ranges a bad value is brought into), and what a save writes.
#include <cmath>
#include <cstddef>

#include "channelfixture.h"
#include "mypausebuffer.h"

// The row number is the mode index used by SetMode and the stored ModeIndex. Code and DefaultDemod
// agree except for FSK and UDM, whose codes are 7 and 20 while their default demodulator is 0.
TEST(ModeTable, HasElevenModesWithTheirCodesNamesAndDemodulators) {
  // Fatal on purpose: the loop reads eleven rows and would run past a shorter table.
  ASSERT_EQ(kModeCount, 11);
  const uint32_t codes[11] = {1, 8, 4, 5, 0, 2, 14, 13, 18, 7, 20};
  const char* names[11] = {"AM", "AMS", "LSB", "USB", "CW", "FM", "ISB", "DSB", "DRM", "FSK", "UDM"};
  const int32_t demods[11] = {1, 8, 4, 5, 0, 2, 14, 13, 18, 0, 0};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(kModeTable[i].Code, codes[i]) << i;
    EXPECT_STREQ(kModeTable[i].Name, names[i]) << i;
    EXPECT_EQ(kModeTable[i].DefaultDemod, demods[i]) << i;
    EXPECT_EQ(ModeCodeOf(i), codes[i]);
  }
  // An index past either end gives all ones, because 0 is already a real code, that of CW.
  EXPECT_EQ(ModeCodeOf(11), 0xFFFFFFFFu);
  EXPECT_EQ(ModeCodeOf(-1), 0xFFFFFFFFu);
}

TEST(DemodRecords, ResultsKeepTheirWireLayoutAndEightByteAlignment) {
  EXPECT_EQ(sizeof(TK418DemodResults), 8840u);
  EXPECT_EQ(sizeof(TK418ModeSettings), 108u);
  // An offset divisible by 8 aligns the field only if the record itself starts on such an address,
  // so NBExcess is checked below by its real address in an allocated record.
  EXPECT_EQ(offsetof(TK418DemodSettings, Freq) % 8, 0u);
  EXPECT_EQ(offsetof(TK418DemodSettings, OverlayDDC2Centre) % 8, 0u);
  // The doubles the other threads read are 8-aligned inside the channel.
  TK418DemodResults* r = new TK418DemodResults();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&r->NBExcess) % 8, 0u);
  delete r;
}

using DemodSettingsTest = ChannelFixture;

// Nothing is stored beforehand, so each value checked here is the one LoadSettings falls back to.
TEST_F(DemodSettingsTest, FirstStartGivesTheDefaults) {
  TK418virtDemod* d = Make();
  const TK418DemodSettings* s = d->GetSettings();
  EXPECT_EQ(s->ModeIndex, 0);
  EXPECT_EQ(LoadShared(s->Freq), 10000000);
  EXPECT_EQ(s->IsAGC, 1);
  EXPECT_EQ(s->SAGCindex, 1);
  EXPECT_EQ(s->Notch, 0);
  EXPECT_EQ(s->Notch2, 0);
  EXPECT_EQ(s->NotchBW, 1000);
  EXPECT_EQ(s->NotchBW2, 1000);
  EXPECT_EQ(s->MaxPauseLengthSecs, 3600u);
  EXPECT_EQ(s->LSquelch, -100);
  EXPECT_EQ(s->NSquelch, 100u);
  EXPECT_EQ(s->SideBands, 3);
  EXPECT_EQ(s->NBthreshold, 140u);
  EXPECT_EQ(s->RefLevel, -10);
  EXPECT_EQ(s->MaxGain, 150);
  EXPECT_EQ(s->AGCattack[0], 15u);
  EXPECT_EQ(s->AGCattack[3], 5u);
  EXPECT_EQ(s->AGCdecay[0], 4000u);
  EXPECT_EQ(s->AGCdecay[1], 2000u);
  EXPECT_EQ(s->AGCdecay[5], 200u);
  EXPECT_EQ(s->SecWaveOutIndex, -1);
  EXPECT_STREQ(s->WaveOut, "");
  // Index -1 means the current mode, here AM at index 0.
  const TK418ModeSettings* am = d->GetModeSettings(-1);
  EXPECT_EQ(am->DemodIndex, 1);
  EXPECT_EQ(am->Bandwidth, 6000);
  EXPECT_EQ(am->Volume, 20);
  EXPECT_EQ(am->BWbtns[0], 3000);
  EXPECT_EQ(am->BWbtns[14], 10000);
  // The defaults that differ by mode.
  struct Row {
    // preset0 and preset14 are the first and last of the fifteen bandwidth buttons; for DRM both
    // are 10000.
    int index;
    int32_t bandwidth, tone, preset0, preset14;
    float deEmph;
  } rows[] = {{kModeCW, 500, 800, 20, 2500, 0.0f},    {kModeFSK, 2000, 1900, 20, 2500, 0.0f},
              {kModeUDM, 2000, 800, 20, 2500, 0.0f},  {kModeLSB, 2300, 0, 1900, 3300, 0.0f},
              {kModeFM, 10000, 0, 1000, 15000, -6.0f}, {kModeDRM, 10000, 0, 10000, 10000, 0.0f}};
  for (const Row& r : rows) {
    const TK418ModeSettings* m = d->GetModeSettings(r.index);
    EXPECT_EQ(m->Bandwidth, r.bandwidth) << r.index;
    EXPECT_EQ(m->ToneFreq, r.tone) << r.index;
    EXPECT_EQ(m->BWbtns[0], r.preset0) << r.index;
    EXPECT_EQ(m->BWbtns[14], r.preset14) << r.index;
    EXPECT_FLOAT_EQ(m->DeEmph, r.deEmph) << r.index;
  }
  // The sound card on the default device, no virtual sound card.
  TFakeSink* card = SoundCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->device, -1);
  EXPECT_EQ(card->bits, 16);
  EXPECT_FALSE(d->IsVSCOn(true));
  EXPECT_FALSE(d->IsVSCOn(false));
  // The records were pushed to the device and read back from it.
  EXPECT_EQ(Channel()->mode, 1u);
  EXPECT_EQ(Channel()->bandwidth, 6000u);
  EXPECT_EQ(Channel()->agc, 1u);
  // The pause file's name.
  EXPECT_EQ(std::string(d->GetPauseBuffer()->GetFileName().GetText()), folder + "$_pause-RX1.tmp");
}

TEST_F(DemodSettingsTest, StoredValuesLoadWithTheirRules) {
  // Values are stored before Make(), since the channel reads them while it is being made.
  StoreDword("AM", "DemodIndex", 3);
  StoreDword("UDM", "DemodIndex", 4);
  StoreDword("DSB", "DemodIndex", 300);
  // De-emphasis is stored in tenths as a signed number inside a DWORD: -60 loads as -6.0.
  StoreDword("FM", "DeEmph", static_cast<DWORD>(-60));
  // Below the minimum of 60 seconds, so it is raised to 60 and not replaced by the default of
  // 3600.
  StoreDword("", "MaxPauseLengthSecs", 10);
  // Three entries are 12 bytes, so buttons 0 to 2 are replaced and button 3 keeps the USB default
  // of 2200.
  const int32_t presets[3] = {111, 222, 333};
  StoreBinary("USB", "BWbtns", presets, sizeof presets);
  const int64_t frequency = 7100123;
  StoreBinary("", "Freq", &frequency, sizeof frequency);
  StoreDword("", "VSC", 2);
  TK418virtDemod* d = Make();
  EXPECT_EQ(d->GetModeSettings(kModeAM)->DemodIndex, 1) << "only UDM keeps a stored demodulator";
  EXPECT_EQ(d->GetModeSettings(kModeUDM)->DemodIndex, 4);
  // Demodulator 4 is LSB's, so the first button is LSB's 1900 instead of the 20 that UDM has with
  // its own default.
  EXPECT_EQ(d->GetModeSettings(kModeUDM)->BWbtns[0], 1900) << "presets follow the stored demodulator";
  EXPECT_EQ(d->GetModeSettings(kModeFM)->DeEmph, -6.0f);
  EXPECT_EQ(d->GetSettings()->MaxPauseLengthSecs, 60u);
  const TK418ModeSettings* usb = d->GetModeSettings(kModeUSB);
  EXPECT_EQ(usb->BWbtns[0], 111);
  EXPECT_EQ(usb->BWbtns[2], 333);
  EXPECT_EQ(usb->BWbtns[3], 2200) << "a short value replaces only the bytes it holds";
  EXPECT_EQ(LoadShared(d->GetSettings()->Freq), 7100123);
  EXPECT_TRUE(d->IsVSCOn(true)) << "VSC 2 switches the audio-fed output on";
  EXPECT_FALSE(d->IsVSCOn(false));
}

// Unlike the 4 in the test above, 300 is out of range even for UDM, and the table's default of 0
// is used.
TEST_F(DemodSettingsTest, UdmDemodulatorAbove256FallsBackToItsDefault) {
  StoreDword("UDM", "DemodIndex", 300);
  EXPECT_EQ(Make()->GetModeSettings(kModeUDM)->DemodIndex, 0);
}

// Values outside their ranges would index past the records or overflow the
// output's gain: they load as the default or clamped.
TEST_F(DemodSettingsTest, OutOfRangeIndexesAndVolumesLoadSafely) {
  // An empty sub is the channel's own key, otherwise it names a mode's subkey. The two indexes
  // fall back to their defaults when out of range (11 gives mode 0, 6 gives SAGCindex 1), while a
  // volume is clamped to 0..31: 40 gives 31 and -3 gives 0, not the default of 20. The last valid
  // values 10, 5 and 31 must load unchanged.
  struct Case {
    const char* sub;
    const char* name;
    DWORD stored;
    int expected;
  } cases[] = {{"", "ModeIndex", 11, 0},        {"", "ModeIndex", static_cast<DWORD>(-1), 0},
               {"", "ModeIndex", 10, 10},       {"", "SAGCindex", 6, 1},
               {"", "SAGCindex", static_cast<DWORD>(-2), 1}, {"", "SAGCindex", 5, 5},
               {"AM", "Volume", 40, 31},        {"AM", "Volume", static_cast<DWORD>(-3), 0},
               {"AM", "Volume", 31, 31}};
  for (const Case& c : cases) {
    // Clears what the previous case stored, so that each channel loads with a single value set.
    RegDeleteTreeA(HKEY_CURRENT_USER, keyPath.c_str());
    StoreDword(c.sub, c.name, c.stored);
    TK418virtDemod* d = Make();
    int value = 0;
    if (std::string(c.name) == "ModeIndex") value = d->GetSettings()->ModeIndex;
    if (std::string(c.name) == "SAGCindex") value = d->GetSettings()->SAGCindex;
    if (std::string(c.name) == "Volume") value = d->GetModeSettings(kModeAM)->Volume;
    EXPECT_EQ(value, c.expected) << c.name << " " << static_cast<int>(c.stored);
  }
}

TEST_F(DemodSettingsTest, DeviceNamesKeep63CharactersAndTheirTerminator) {
  // Longer than the name fields hold: 63 characters stay, and strlen finding exactly 63 shows that
  // the terminator was written.
  const std::string longName(80, 'x');
  StoreString("WaveOut", longName.c_str());
  StoreString("SecWaveOut", longName.c_str());
  TK418virtDemod* d = Make();
  EXPECT_EQ(std::strlen(d->GetSettings()->WaveOut), 63u);
  EXPECT_EQ(std::strlen(d->GetSettings()->SecWaveOut), 63u);
  EXPECT_EQ(d->GetSettings()->SecWaveOutIndex, -1) << "a name no device has";
  EXPECT_EQ(SoundCard()->device, -1) << "the default device";
}

TEST_F(DemodSettingsTest, SaveWritesWhatLoadReadsBack) {
  TK418virtDemod* d = Make();
  // Times 10 this is about -60.5; truncation toward zero stores -60, where rounding down would
  // store -61.
  d->GetModeSettings(kModeFM)->DeEmph = -6.05f;
  d->SetMode(kModeUSB);
  d->UseVSC(true, true);
  d->GetSettings()->MaxPauseLengthSecs = 7200;
  Save();
  EXPECT_EQ(StoredDword("FM", "DeEmph"), static_cast<DWORD>(-60)) << "x 10, truncated";
  EXPECT_EQ(StoredDword("", "VSC"), 2u);
  // The index is saved, not the mode code, which would be 5 for USB.
  EXPECT_EQ(StoredDword("", "ModeIndex"), 3u);
  EXPECT_EQ(StoredDword("USB", "DRMchannel"), 0u);
  EXPECT_EQ(StoredDword("", "MaxPauseLengthSecs"), 7200u);
  d->UseVSC(false, true);
  Save();
  // Switching the other output on turns the stored 2 into 1, not 3: the value names one output and
  // is no set of bits.
  EXPECT_EQ(StoredDword("", "VSC"), 1u);
  // A second channel loads what the save wrote, which closes the round trip.
  d = Make();
  EXPECT_EQ(d->GetSettings()->ModeIndex, 3);
  // The addresses are compared: -1 must give the USB record itself and not a copy, so that a
  // change made through either reaches the same settings.
  EXPECT_EQ(d->GetModeSettings(-1), d->GetModeSettings(kModeUSB));
  EXPECT_TRUE(d->IsVSCOn(false));
  EXPECT_EQ(d->GetSettings()->MaxPauseLengthSecs, 7200u);
}

TEST_F(DemodSettingsTest, GetModeSettingsMinusOneFollowsSetMode) {
  TK418virtDemod* d = Make();
  // SetMode answers 1 when it takes the index and 0 when it refuses it; 11 is the first index past
  // the table.
  EXPECT_EQ(d->SetMode(3), 1);
  EXPECT_EQ(d->GetModeSettings(-1), d->GetModeSettings(kModeUSB));
  EXPECT_EQ(d->SetMode(11), 0);
  EXPECT_EQ(d->GetSettings()->ModeIndex, 3) << "an index of 11 changes nothing";
  // Index 2 still has a spectrum buffer; 3 gives null, which a caller has to check for.
  EXPECT_EQ(d->GetSpectrumBuffer(3), nullptr);
  EXPECT_NE(d->GetSpectrumBuffer(2), nullptr);
}
