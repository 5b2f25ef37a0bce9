// The main window's registry values without a window: defaults of a first
// run, every value with its registry type, a round trip with every value
// changed, the stored values the load corrects or ignores, and the
// environment overrides of a hosted network start.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "k418windowdata.h"
#include "mainsettings.h"
#include "myregistry.h"

namespace {

// The fixture gives each test a registry key of its own and the objects that the load fills: Read
// takes the key's values into data and view, WriteSettingsValues stores such objects under the
// key, and Values lists what the registry then holds. SetUp has to open the key and set the user
// data folder before the first Read, since default paths are built on that folder. Nothing resets
// data and view between two reads in one test, and some checks depend on that. The later tests
// need no key: they call the functions for ports, environment variables, window placement and key
// names with plain values.
class SettingsValuesTest : public ::testing::Test {
protected:
  // The process id in the root keeps two test programs running at the same time apart. The tree is
  // deleted first because an aborted run with the same id may have left values there. After that,
  // the open can succeed only by making the key.
  void SetUp() override {
    root = "Software\\HalvexValues" + std::to_string(GetCurrentProcessId());
    // The two closing blanks are part of the key name, as in the serial of the simulated receiver.
    path = root + "\\DEMO  ";
    RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());
    key = new TmyRegistry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    ASSERT_TRUE(key->OpenKey(path.c_str(), 1, KEY_ALL_ACCESS));
    // The closing backslash matters: the expected defaults are this folder with a file name such
    // as logFile.csv put directly behind it.
    data.UserDataFolder = "C:\\Users\\me\\Quellant\\Halvex\\";
  }
  // GoogleTest also runs this after a failed assertion in SetUp, so the tree is removed in that
  // case too.
  void TearDown() override {
    delete key;
    RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());
  }

  // Every value of the key: name to registry type and size.
  std::map<std::string, std::pair<DWORD, DWORD>> Values() {
    // The listing opens its own handle instead of going through key, so the checks on type and
    // size do not depend on the class that wrote the values. A key that cannot be opened gives an
    // empty map.
    std::map<std::string, std::pair<DWORD, DWORD>> out;
    HKEY k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k)) return out;
    for (DWORD i = 0;; ++i) {
      char name[256];
      // nameSize must be set again in each round: the call takes it as the room in name and
      // overwrites it with the length found. Declared outside the loop, it would shrink to the
      // last name's length and a longer name would then fail.
      DWORD nameSize = sizeof name, type = 0, size = 0;
      // With no data buffer the call still reports the size in bytes, which for a text includes
      // the stored NUL. The first nonzero result ends the loop, normally the one for an index past
      // the last value.
      if (RegEnumValueA(k, i, name, &nameSize, nullptr, &type, nullptr, &size)) break;
      out[name] = {type, size};
    }
    RegCloseKey(k);
    return out;
  }
  // The size is the screen area in which a window without a stored position is centred. The old
  // contents of data and view stay in place before the load, which lets a test see which fields
  // are reset and which are kept.
  void Read() { ReadSettingsValues(*key, data, view, SIZE{1600, 1160}); }

  std::string root, path;
  TmyRegistry* key = nullptr;
  TK418windowData data;
  TK418ViewSettings view;
};

TEST_F(SettingsValuesTest, AFirstRunReadsTheDefaultsAndWritesNothing) {
  Read();
  EXPECT_TRUE(Values().empty()) << "the load writes no value of its own";
  // Centring the default 1024 x 600 window in 1600 x 1160 gives 288 from the left and 280 from the
  // top.
  EXPECT_EQ(view.Left, (1600 - 1024) / 2);
  EXPECT_EQ(view.Top, (1160 - 600) / 2);
  EXPECT_EQ(view.Width, 1024);
  EXPECT_EQ(view.Height, 600);
  EXPECT_EQ(view.Power, 1);
  EXPECT_EQ(view.PreSelAuto, 1);
  EXPECT_STREQ(view.Palette.GetText(), "Gray");
  EXPECT_STREQ(view.Skin.GetText(), "Blue-Default");
  EXPECT_EQ(view.HFminLevel, -110);
  EXPECT_EQ(view.HFRBWindex, 4);
  EXPECT_EQ(view.PreSelHigh, 4);
  EXPECT_EQ(view.PalTop, 255);
  EXPECT_EQ(view.PalGravity, 127);
  // The flag tells a missing calibration from a stored one, which a number alone could not do.
  EXPECT_FALSE(view.HasPPM);
  EXPECT_EQ(data.ShortCutsEnabled, 1);
  EXPECT_EQ(data.ShortCuts[0], kDefaultShortCuts[0]);
  EXPECT_EQ(data.DemodTaps, 200u);
  EXPECT_EQ(data.ServerPort, 2000u);
  EXPECT_EQ(data.MaxClientsCount, 100u);
  EXPECT_EQ(data.RMT_AutoReconnect, 1u);
  EXPECT_EQ(data.ExtraClientAudioBuffer, 2u);
  EXPECT_EQ(data.ClientWindowRects[2], 400);
  EXPECT_EQ(data.ClientWindowRects[7], 100);
  EXPECT_EQ(data.NB_ADC_Threshold, 100u);
  EXPECT_EQ(data.VSC_SR_IF, 32000u);
  // Both folders start from UserDataFolder, but this one keeps the closing backslash and the
  // server's recording folder loses it.
  EXPECT_STREQ(data.SchedulerDirectory.GetText(), "C:\\Users\\me\\Quellant\\Halvex\\");
  EXPECT_STREQ(data.ServerRecDir.GetText(), "C:\\Users\\me\\Quellant\\Halvex") << "its closing backslash cut";
  EXPECT_STREQ(data.Logger.LoggerRecFile.GetText(), "C:\\Users\\me\\Quellant\\Halvex\\logFile.csv");
  EXPECT_STREQ(data.DDCRecording.FileName.GetText(), "C:\\Users\\me\\Quellant\\Halvex\\Rec.ddc");
  EXPECT_STREQ(data.AudioRecording.FileName.GetText(), "C:\\Users\\me\\Quellant\\Halvex\\Rec.wav");
  EXPECT_EQ(data.ProfileHosts.GetCount(), 0);
  // Fixed profiles and the defaults of the stored ones.
  EXPECT_EQ(data.ClientProfiles[0].RBW[0], 1u);
  EXPECT_EQ(data.ClientProfiles[0].Speed[3], 0u);
  EXPECT_EQ(data.ClientProfiles[1].RBW[1], 3u);
  EXPECT_EQ(data.ClientProfiles[2].AudioCompression, 3u);
  EXPECT_EQ(data.ClientProfiles[1].AudioSampleRate, 3u);
  // Profiles 3 to 5 are the ones kept in the registry. One entry of each array is looked at, with
  // a different index for each array.
  for (int n = 3; n < 6; ++n) {
    EXPECT_EQ(data.ClientProfiles[n].RBW[2], 3u);
    EXPECT_EQ(data.ClientProfiles[n].Speed[0], 3u);
    EXPECT_EQ(data.ClientProfiles[n].Enable[1], 1u);
    EXPECT_EQ(data.ClientProfiles[n].AudioSampleRate, 2u);
    EXPECT_EQ(data.ClientProfiles[n].AudioCompression, 1u);
  }
}

TEST_F(SettingsValuesTest, EveryValueIsWrittenWithItsType) {
  // Reading the empty key first fills data and view with the defaults, from which the sizes
  // expected below follow.
  Read();
  // A remembered server is a host and a port at the same index of two lists, so both must grow
  // together. The position -1 appends, and this pair becomes entry 0.
  data.ProfileHosts.Add("alpha", -1);
  data.ProfilePorts.Insert(2001, static_cast<unsigned>(-1));
  WriteSettingsValues(*key, data, view);
  auto values = Values();
  // The text sizes count the NUL: "Blue-Default" has 12 characters and takes 13 bytes, the empty
  // address takes 1, and the server folder has 27 characters and takes 28. The shortcut table is
  // 96 entries of 4 bytes, 384 in all.
  const std::map<std::string, std::pair<DWORD, DWORD>> texts = {
      {"Skin", {REG_SZ, 13}},          {"Palette", {REG_SZ, 5}},          {"RemoteAddress", {REG_SZ, 1}},
      {"ShortCuts", {REG_BINARY, 384}}, {"PPM", {REG_BINARY, 8}},         {"DisplayOffset", {REG_BINARY, 8}},
      {"RMT_Host_0", {REG_SZ, 6}},     {"ServerRecDir", {REG_SZ, 28}}};
  for (const auto& [name, expected] : texts) {
    // The test must stop here on a missing name, because values[name] would insert it with type 0
    // and spoil the counts that follow.
    ASSERT_TRUE(values.count(name)) << name;
    EXPECT_EQ(values[name], expected) << name << ": texts keep their NUL";
  }
  // Each value has to fall into one of three groups. A REG_DWORD whose size is not four bytes ends
  // in the failure branch as well.
  int strings = 0, binaries = 0, dwords = 0;
  for (const auto& [name, typeSize] : values) {
    if (typeSize.first == REG_SZ) ++strings;
    else if (typeSize.first == REG_BINARY) ++binaries;
    else if (typeSize.first == REG_DWORD && typeSize.second == 4) ++dwords;
    else ADD_FAILURE() << name << " has type " << typeSize.first;
  }
  EXPECT_EQ(strings, 9) << "Skin, SchedulerDirectory, LoggerRecFile, ServerRecDir, RemoteAddress, RMT_Host_0, "
                           "two recorder files, Palette";
  // These are ShortCuts, PPM and DisplayOffset. PPM is among them although HasPPM is false after
  // reading an empty key, so the save writes the calibration without regard to that flag.
  EXPECT_EQ(binaries, 3);
  // 6 placement, 74 values of the rest of the window, 10 recorder flags,
  // 42 of the three stored profiles, one remembered port.
  EXPECT_EQ(dwords, 6 + 74 + 10 + 42 + 1);
  // The digit at the end of a profile's value name is the profile's index, so names ending in 3 to
  // 5 exist and one ending in 0 must not.
  EXPECT_EQ(values.count("ClientProfileRBW_Audio5"), 1u);
  EXPECT_EQ(values.count("ClientProfileEnable_Dem3"), 1u);
  EXPECT_EQ(values.count("DDCpreBuffer"), 1u);
  EXPECT_EQ(values.count("AudioSplitLarge"), 1u);
  EXPECT_EQ(values.count("ClientProfileRBW_HF0"), 0u) << "fixed profiles are never stored";
}

TEST_F(SettingsValuesTest, ARoundTripKeepsEveryChangedValue) {
  // The changed values live in objects separate from data and view, so a field the load forgets
  // cannot pass by still holding what was written.
  TK418windowData in;
  TK418ViewSettings v;
  // Every field moved off its default, each to a value of its own.
  int32_t* viewInts[] = {&v.Left, &v.Top, &v.Width, &v.Height, &v.PlacementFlags, &v.PlacementCmd,
                         &v.RecHeight, &v.ScopeHeight, &v.SimpleUI, &v.Waterfall, &v.SpectSetPanel,
                         &v.WatSetPanel, &v.PalTop, &v.PalBottom, &v.PalGravity, &v.PalGravityEnabled,
                         &v.ShowMeasurements, &v.ShowDataRates, &v.HFminLevel, &v.HFRBWindex, &v.Avg, &v.Speed,
                         &v.Power, &v.Atten, &v.AttenBtn, &v.AutoAtten, &v.Preamp, &v.PreSel, &v.PreSelAuto,
                         &v.PreSelLow, &v.PreSelHigh, &v.ExtRef};
  // One counter runs through all the number lists of this test, so two settings whose names are
  // swapped in the load or the save come back with each other's number and fail. The 32 view
  // values take 11 to 42.
  int32_t next = 11;
  for (int32_t* p : viewInts) *p = next++;
  // A negative level shows that the sign survives storage as a 32-bit registry number.
  v.HFminLevel = -77;
  v.Skin = "Dark";
  v.Palette = "Fire";
  // -1.25 has an exact binary form, so the value read back can be compared for equality. HasPPM is
  // not set here: the load has to set it on finding the eight bytes.
  v.PPM = -1.25;
  uint32_t* dataUints[] = {&in.TextDB_SearchRange, &in.MemorySearchRange, &in.DemodTaps, &in.AudioMinBlocks,
                           &in.AudioMaxBlocks, &in.VSC_SR_IF, &in.VSC_SR_Audio, &in.VSC_BuffSize, &in.VSC_BuffCount,
                           &in.AMSrangeTune, &in.AMSrangeLock, &in.NB_ADC_Threshold, &in.DDC1Refresh,
                           &in.ScannerFoundAction, &in.ScannerResumeAction, &in.ScannerDelayTime, &in.TuneStep0,
                           &in.TuneStep1, &in.TuneStep2, &in.ServerPort, &in.ClientPort, &in.RMT_AudioSRindex,
                           &in.RMT_Audio_kbps, &in.RMT_AudioCompression, &in.RMT_AutoDisconnect,
                           &in.RMT_AutoReconnect, &in.MuteServer, &in.HidePanel, &in.MaxClientsCount,
                           &in.ExtraClientAudioBuffer, &in.ClientProfileIndex, &in.Logger.LoggerRXflags,
                           &in.Logger.LoggerMinTime};
  // Order matters in this list, because some fields are limited on load. DemodTaps gets 45,
  // VSC_BuffSize 50 and VSC_BuffCount 51, all accepted as they are. VSC_BuffSize sits exactly on
  // its lower limit: with one field fewer before it, it would get 49, come back as 50 and fail.
  for (uint32_t* p : dataUints) *p = static_cast<uint32_t>(next++);
  // The two rates within what the VSC set-up allows (the numbering above
  // gives them 48 and 49 Hz).
  in.VSC_SR_IF = 44100;
  in.VSC_SR_Audio = 22050;
  int32_t* dataInts[] = {&in.UTC, &in.Time12, &in.ShortCutsEnabled, &in.Range50MHz, &in.SignalInverted,
                         &in.NB_ADC_Enable, &in.WaterfallsTimeStamps};
  for (int32_t* p : dataInts) *p = next++;
  for (int i = 0; i < 8; ++i) in.ClientWindowRects[i] = next++;
  // The loop starts at 3 because the profiles below that are fixed and not stored, so changes to
  // them would not come back.
  for (int n = 3; n < 6; ++n) {
    TK418ClientProfile& p = in.ClientProfiles[n];
    p.AudioSampleRate = static_cast<uint32_t>(next++);
    p.AudioCompression = static_cast<uint32_t>(next++);
    for (int s = 0; s < 4; ++s) p.RBW[s] = static_cast<uint32_t>(next++);
    for (int s = 0; s < 4; ++s) p.Speed[s] = static_cast<uint32_t>(next++);
    for (int s = 0; s < 4; ++s) p.Enable[s] = static_cast<uint32_t>(next++);
  }
  TK418RecorderSettings* recs[] = {&in.DDCRecording, &in.AudioRecording};
  for (TK418RecorderSettings* r : recs) {
    // Different files, and different numbers below, show up a load that mixes the two recorders.
    r->FileName = r == &in.DDCRecording ? "D:\\a.ddc" : "D:\\b.wav";
    r->PreBuffer = next++;
    r->RecAction = next++;
    r->LoopPlayback = next++;
    r->StoreFreq = next++;
    r->SplitLarge = next++;
  }
  // Each entry carries its own index, such as 0x40005 for entry 5, so a shifted or reordered table
  // is noticed. The values need more than 16 bits.
  for (int i = 0; i < kShortCutCount; ++i) in.ShortCuts[i] = 0x40000u + static_cast<uint32_t>(i);
  // This offset needs 33 bits. Cut to 32 bits it would come back as 0x23456789.
  in.DisplayOffset = 0x123456789ull;
  in.SchedulerDirectory = "E:\\sched";
  in.Logger.LoggerRecFile = "E:\\log.csv";
  in.RemoteAddress = "remote.example";
  // The folder is given without a closing backslash, since the load would cut one off and the
  // texts would differ.
  in.ServerRecDir = "E:\\srv";
  in.ProfileHosts.Add("one", -1);
  in.ProfilePorts.Insert(1001, static_cast<unsigned>(-1));
  in.ProfileHosts.Add("two", -1);
  in.ProfilePorts.Insert(1002, static_cast<unsigned>(-1));

  WriteSettingsValues(*key, in, v);
  Read();

  for (size_t i = 0; i < std::size(viewInts); ++i) {
    const int32_t expected = *viewInts[i];
    // The pointers in the list lead into v, so the same field of view is found by its byte
    // distance from the start of v, added to the start of view. This works because both objects
    // have the same type. The number in a failure message is the position in the list, for example
    // 12 for PalTop.
    const int32_t got = *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&view) +
                                                   (reinterpret_cast<char*>(viewInts[i]) - reinterpret_cast<char*>(&v)));
    EXPECT_EQ(got, expected) << "view value " << i;
  }
  for (size_t i = 0; i < std::size(dataUints); ++i) {
    // The same step from in to data also reaches the two Logger fields, as Logger lies inside the
    // object.
    const uint32_t got = *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&data) +
                                                     (reinterpret_cast<char*>(dataUints[i]) - reinterpret_cast<char*>(&in)));
    EXPECT_EQ(got, *dataUints[i]) << "state value " << i;
  }
  for (size_t i = 0; i < std::size(dataInts); ++i) {
    const int32_t got = *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&data) +
                                                   (reinterpret_cast<char*>(dataInts[i]) - reinterpret_cast<char*>(&in)));
    EXPECT_EQ(got, *dataInts[i]) << "state flag " << i;
  }
  EXPECT_EQ(std::memcmp(data.ClientWindowRects, in.ClientWindowRects, sizeof in.ClientWindowRects), 0);
  // The profiles are compared byte by byte, which holds as long as the structure has neither
  // padding nor pointers.
  for (int n = 3; n < 6; ++n)
    EXPECT_EQ(std::memcmp(&data.ClientProfiles[n], &in.ClientProfiles[n], sizeof(TK418ClientProfile)), 0) << n;
  // The recorder settings hold a string object, whose text counts and not its bytes, so they are
  // compared member by member.
  for (int r = 0; r < 2; ++r) {
    const TK418RecorderSettings& a = r ? in.AudioRecording : in.DDCRecording;
    const TK418RecorderSettings& b = r ? data.AudioRecording : data.DDCRecording;
    EXPECT_STREQ(b.FileName.GetText(), a.FileName.GetText());
    EXPECT_EQ(b.PreBuffer, a.PreBuffer);
    EXPECT_EQ(b.RecAction, a.RecAction);
    EXPECT_EQ(b.LoopPlayback, a.LoopPlayback);
    EXPECT_EQ(b.StoreFreq, a.StoreFreq);
    EXPECT_EQ(b.SplitLarge, a.SplitLarge);
  }
  EXPECT_EQ(std::memcmp(data.ShortCuts, in.ShortCuts, sizeof in.ShortCuts), 0);
  EXPECT_EQ(data.DisplayOffset, 0x123456789ull);
  EXPECT_TRUE(view.HasPPM);
  EXPECT_EQ(view.PPM, -1.25);
  EXPECT_STREQ(view.Skin.GetText(), "Dark");
  EXPECT_STREQ(view.Palette.GetText(), "Fire");
  EXPECT_STREQ(data.SchedulerDirectory.GetText(), "E:\\sched");
  EXPECT_STREQ(data.Logger.LoggerRecFile.GetText(), "E:\\log.csv");
  EXPECT_STREQ(data.RemoteAddress.GetText(), "remote.example");
  EXPECT_STREQ(data.ServerRecDir.GetText(), "E:\\srv");
  // The test must stop on a wrong count, because entry 1 is fetched next.
  ASSERT_EQ(data.ProfileHosts.GetCount(), 2);
  EXPECT_STREQ(data.ProfileHosts.GetString(1)->GetText(), "two");
  EXPECT_EQ(data.ProfilePorts.GetValue(1), 1002u);
}

// Stored values the load corrects or leaves out.
TEST_F(SettingsValuesTest, StoredValuesAreCorrectedOrIgnored) {
  // The upper limit of 20000 is itself accepted. A stored -3 also ends at 20000: read as unsigned
  // it is 4294967293, far above the limit.
  struct Case {
    const char* name;
    int32_t stored;
    uint32_t loaded;
  } taps[] = {{"DemodTaps", 25000, 20000}, {"DemodTaps", -3, 20000}, {"DemodTaps", 20000, 20000}, {"DemodTaps", 64, 64}};
  for (const Case& c : taps) {
    key->WriteInteger(c.name, c.stored);
    Read();
    EXPECT_EQ(data.DemodTaps, c.loaded) << c.stored;
  }

  // The VSC values within the set-up dialog's limits, compared unsigned.
  struct Vsc {
    const char* name;
    // A pointer to member lets one loop check a different field of data for each row. The unsigned
    // comparison shows in the last row, where -5 becomes 4294967291 and is cut to the upper limit
    // 100 instead of raised to 3.
    uint32_t TK418windowData::*field;
    int32_t stored;
    uint32_t loaded;
  } vsc[] = {{"VSC_SR_Audio", &TK418windowData::VSC_SR_Audio, 0x7fffffff, 96000},
             {"VSC_SR_Audio", &TK418windowData::VSC_SR_Audio, -1, 96000},
             {"VSC_SR_Audio", &TK418windowData::VSC_SR_Audio, 999, 1000},
             {"VSC_SR_Audio", &TK418windowData::VSC_SR_Audio, 48000, 48000},
             {"VSC_SR_IF", &TK418windowData::VSC_SR_IF, 0, 1000},
             {"VSC_SR_IF", &TK418windowData::VSC_SR_IF, 96001, 96000},
             {"VSC_BuffSize", &TK418windowData::VSC_BuffSize, 1000000, 1000},
             {"VSC_BuffSize", &TK418windowData::VSC_BuffSize, 49, 50},
             {"VSC_BuffSize", &TK418windowData::VSC_BuffSize, 450, 450},
             {"VSC_BuffCount", &TK418windowData::VSC_BuffCount, 101, 100},
             {"VSC_BuffCount", &TK418windowData::VSC_BuffCount, 2, 3},
             {"VSC_BuffCount", &TK418windowData::VSC_BuffCount, -5, 100}};
  for (const Vsc& c : vsc) {
    key->WriteInteger(c.name, c.stored);
    Read();
    EXPECT_EQ(data.*c.field, c.loaded) << c.name << " " << c.stored;
    // The value is removed so that later reads find this setting absent again.
    key->DeleteValue(c.name);
  }

  struct Dir {
    // The load cuts the whole run of closing backslashes, which can leave an empty text. An empty
    // text that is stored stays empty: the default folder is for a missing value.
    const char* stored;
    const char* loaded;
  } dirs[] = {{"C:\\rec\\\\\\", "C:\\rec"}, {"\\\\\\", ""}, {"C:\\rec", "C:\\rec"}, {"", ""}};
  for (const Dir& d : dirs) {
    key->WriteString("ServerRecDir", d.stored);
    Read();
    EXPECT_STREQ(data.ServerRecDir.GetText(), d.loaded) << d.stored;
  }

  // A table of the wrong length, a calibration and offset of four bytes,
  // a number stored as text: the current table, no calibration, offset 0,
  // the default.
  uint32_t shortTable[95] = {};
  // This is one entry short, 380 bytes instead of 384. The load must not take over part of such a
  // table.
  key->WriteBinary("ShortCuts", shortTable, sizeof shortTable, REG_BINARY);
  // A float has four bytes where the calibration is a double of eight.
  float ppm = 3.0f;
  key->WriteBinary("PPM", &ppm, sizeof ppm, REG_BINARY);
  uint32_t offset = 5;
  key->WriteBinary("DisplayOffset", &offset, sizeof offset, REG_BINARY);
  key->WriteString("Speed", "9");
  // Both fields are set to odd values before the read to tell keeping from resetting: the shortcut
  // stays at 0x1234, the offset falls from 77 to 0.
  data.ShortCuts[3] = 0x1234;
  data.DisplayOffset = 77;
  Read();
  EXPECT_EQ(data.ShortCuts[3], 0x1234u);
  EXPECT_FALSE(view.HasPPM);
  EXPECT_EQ(data.DisplayOffset, 0u);
  // The text "9" is not converted to a number, so the default 5 applies.
  EXPECT_EQ(view.Speed, 5);
  // 0x1F0 is 496, and its low eight bits are 0xF0, or 240. For -1 all bits are set, so 0xFF
  // remains.
  key->WriteInteger("PalTop", 0x1F0);
  key->WriteInteger("PalBottom", -1);
  Read();
  EXPECT_EQ(view.PalTop, 0xF0) << "cut to 8 bits";
  EXPECT_EQ(view.PalBottom, 0xFF);
}

TEST_F(SettingsValuesTest, RememberedServersStopAtAGapAndSkipRepeats) {
  const struct {
    const char* host;
    int port;
  } entries[] = {{"a", 1}, {"b", 2}, {"a", 1}, {"a", 3}, {"", 0}, {"late", 9}};
  for (int n = 0; n < 6; ++n) {
    // Entry 4 has no host and is not written at all, which makes the gap in front of entry 5.
    if (!*entries[n].host) continue;
    key->WriteString(("RMT_Host_" + std::to_string(n)).c_str(), entries[n].host);
    key->WriteInteger(("RMT_Port_" + std::to_string(n)).c_str(), entries[n].port);
  }
  // An entry already in the lists shows that the load empties them first: otherwise four hosts
  // would be counted.
  data.ProfileHosts.Add("stale", -1);
  data.ProfilePorts.Insert(7, static_cast<unsigned>(-1));
  Read();
  ASSERT_EQ(data.ProfileHosts.GetCount(), 3) << "the repeat of a:1 skipped, entry 5 past the gap unread";
  EXPECT_STREQ(data.ProfileHosts.GetString(0)->GetText(), "a");
  EXPECT_STREQ(data.ProfileHosts.GetString(1)->GetText(), "b");
  EXPECT_STREQ(data.ProfileHosts.GetString(2)->GetText(), "a");
  // The same host with another port is a server of its own. Its port at index 2 also shows that
  // the skipped repeat left hosts and ports lined up.
  EXPECT_EQ(data.ProfilePorts.GetValue(2), 3u);

  // A host with port 0 ends the list too.
  key->WriteInteger("RMT_Port_1", 0);
  Read();
  // Entry 0 alone remains, although entries 2 and 3 are still stored behind the one with port 0.
  EXPECT_EQ(data.ProfileHosts.GetCount(), 1);
}

// A result of 0 means that the text gives no usable port. Leading blanks and a plus sign are
// accepted, but anything after the digits, even a blank, rejects the whole text. 65535 is the
// largest port.
TEST(SettingsOverrides, PortTextsAsATable) {
  const struct {
    const char* text;
    uint32_t port;
  } cases[] = {{"2001", 2001}, {"  2001", 2001}, {"+80", 80},   {"65535", 65535}, {"65536", 0},
               {"0", 0},       {"-5", 0},        {"2001x", 0}, {"20 01", 0},     {"", 0},
               {"2001 ", 0},   {"99999999999", 0}, {"0x10", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseOverridePort(c.text), c.port) << '"' << c.text << '"';
}

TEST(SettingsOverrides, VariablesActOnlyInTheirMode) {
  // Server mode takes the server port, client mode takes the host and its port. The host loses
  // blanks, tabs and carriage returns at its ends. In the fourth row both modes are on but no
  // value is usable, as 70000 exceeds 65535, so the settings stay as they were.
  struct Case {
    bool server, client;
    const char *serverPort, *host, *clientPort;
    uint32_t wantServer, wantClient;
    const char* wantHost;
  } cases[] = {
      {true, false, "2001", " far.host\t", "3001", 2001, 2000, "old"},
      {false, true, "2001", " far.host\t\r", "3001", 2000, 3001, "far.host"},
      {false, false, "2001", "far.host", "3001", 2000, 2000, "old"},
      {true, true, "70000", "", "abc", 2000, 2000, "old"},
      {true, true, nullptr, nullptr, nullptr, 2000, 2000, "old"},
  };
  for (const Case& c : cases) {
    // A null value removes the variable, so the last row runs without any of the three and sees
    // nothing from the row before.
    SetEnvironmentVariableA("RMT_SERVER_PORT", c.serverPort);
    SetEnvironmentVariableA("RMT_REMOTE_HOST", c.host);
    SetEnvironmentVariableA("RMT_REMOTE_PORT", c.clientPort);
    TK418windowData data;
    data.ServerPort = data.ClientPort = 2000;
    data.RemoteAddress = "old";
    ApplyEnvironmentOverrides(data, c.server, c.client);
    EXPECT_EQ(data.ServerPort, c.wantServer);
    EXPECT_EQ(data.ClientPort, c.wantClient);
    EXPECT_STREQ(data.RemoteAddress.GetText(), c.wantHost);
  }
  // Too long a value is ignored, the longest allowed is used.
  std::string host(2047, 'h');
  // At 2047 characters the host is ignored and the old address stays. One character fewer is used
  // in full.
  SetEnvironmentVariableA("RMT_REMOTE_HOST", host.c_str());
  TK418windowData data;
  data.RemoteAddress = "old";
  ApplyEnvironmentOverrides(data, false, true);
  EXPECT_STREQ(data.RemoteAddress.GetText(), "old");
  host.pop_back();
  SetEnvironmentVariableA("RMT_REMOTE_HOST", host.c_str());
  ApplyEnvironmentOverrides(data, false, true);
  EXPECT_EQ(data.RemoteAddress.GetLength(), 2046u);
  // The variables belong to the whole process and would reach later tests if left set.
  for (const char* name : {"RMT_SERVER_PORT", "RMT_REMOTE_HOST", "RMT_REMOTE_PORT"})
    SetEnvironmentVariableA(name, nullptr);
}

TEST(SettingsPlacement, AStoredWindowIsBroughtOntoTheNearestScreen) {
  // The minimum is 8 wider than the small screen, which is why the expected window there hangs
  // over by 4 on each side: it runs from -4 to 1028. A window 1180 wide is cut to this minimum,
  // not to the screen's 1024.
  const SIZE minimum = {1032, 500};
  const RECT small = {0, 0, 1024, 700};
  const RECT low = {0, 0, 1600, 400};
  const RECT pair[2] = {{0, 0, 1600, 1000}, {1600, 0, 2880, 1024}};
  // A window that fits on its screen is moved but keeps its size: on the second screen, 720 high
  // with the bottom at 1024 puts the top at 304, and 1180 wide with the right edge at 2880 puts
  // the left at 1700. On the low screen the minimum height 500 exceeds 400, and the excess hangs
  // over at the bottom.
  const struct {
    const char* what;
    const RECT* areas;
    int count;
    RECT stored;
    RECT expected;
  } cases[] = {
      {"fits: kept", pair, 2, {10, 20, 1042, 620}, {10, 20, 1042, 620}},
      {"from a larger screen: cut to the minimum, the side frames off", &small, 1, {200, 100, 1380, 820},
       {-4, 0, 1028, 700}},
      {"from a larger screen, far off", &small, 1, {1700, 1200, 3620, 2280}, {-4, 0, 1028, 700}},
      {"off to the left and above", pair, 2, {-300, -50, 732, 550}, {0, 0, 1032, 600}},
      {"across two screens: kept", pair, 2, {1000, 100, 2200, 800}, {1000, 100, 2200, 800}},
      {"off the bottom of the second screen", pair, 2, {1700, 600, 2880, 1320}, {1700, 304, 2880, 1024}},
      {"beyond the second screen: onto it, the size kept", pair, 2, {3000, 100, 4180, 820}, {1700, 100, 2880, 820}},
      {"a screen lower than the minimum: the caption at its top", &low, 1, {0, -100, 1032, 900}, {0, 0, 1032, 500}},
      {"no screen: unchanged", &small, 0, {5000, 5000, 6000, 6000}, {5000, 5000, 6000, 6000}},
  };
  for (const auto& c : cases) {
    // With a count of 0 the screen list is not to be used and the stored rectangle comes back as
    // it is.
    const RECT r = FitWindowToScreens(c.stored, c.areas, c.count, minimum);
    EXPECT_EQ(r.left, c.expected.left) << c.what;
    EXPECT_EQ(r.top, c.expected.top) << c.what;
    EXPECT_EQ(r.right, c.expected.right) << c.what;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
  }
}

// The serial is cut to eight characters, so AB123456XYZ becomes AB123456, while closing blanks
// within those eight are kept.
TEST(SettingsKeys, TheSerialKeepsItsBlanksBelowTheRoot) {
  EXPECT_STREQ(SettingsKeyFor("DEMO  ").GetText(), "Software\\Quellant\\Halvex\\DEMO  ");
  EXPECT_STREQ(SettingsKeyFor("AB123456XYZ").GetText(), "Software\\Quellant\\Halvex\\AB123456");
  SetSettingsRoot("Software\\Elsewhere\\");
  EXPECT_STREQ(SettingsKeyFor("DEMO  ").GetText(), "Software\\Elsewhere\\DEMO  ");
  // Null brings the default root back. The root outlasts this test, so leaving the other one set
  // would change later key names.
  SetSettingsRoot(nullptr);
  EXPECT_STREQ(GetSettingsRoot().GetText(), "Software\\Quellant\\Halvex\\");
}

}  // namespace
