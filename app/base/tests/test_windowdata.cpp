// The main window's state block and its data: the 96 default shortcuts, the
// display-colour record as the colour-scheme file lays it out, the channel
// map and the fields the block starts with; the host link's fields.
#include <gtest/gtest.h>

#include <cstring>

#include "k418hostlink.h"
#include "k418windowdata.h"
#include "mainclock.h"
#include "mydatetime.h"

// Each row pins one index of the table to its exact key and modifiers, because an index is a
// command's number and a shifted entry would give commands the wrong keys. The loop after it
// checks the rules that hold for the whole table.
TEST(ShortCuts, TheDefaultTableHoldsNinetySixKeysWithTheirModifiers) {
  constexpr uint32_t S = kShortCutShift, C = kShortCutCtrl;
  struct Row { int index; uint32_t key; } rows[] = {
      {0, C | 'S'},       {3, 'D'},          {4, S | 'D'},      {5, VK_DELETE},   {7, VK_NEXT},
      {12, S | C | 'B'},  {15, 0xBC},        {16, S | 0xBC},    {20, S | 0xBF},   {25, 'C'},
      {28, 'K'},          {29, C | 'M'},     {31, S | C | 'A'}, {46, 0xBB},       {51, S | C | 'G'},
      {60, C | 0xC0},     {63, S | 0xC0},    {78, VK_INSERT},   {83, S | VK_PRIOR}, {84, C | 0xBA},
      {89, S | 0xDE},     {92, C | 'K'},     {93, S | C | 'T'}, {95, S | C | 'M'},
  };
  for (const Row& r : rows) EXPECT_EQ(kDefaultShortCuts[r.index], r.key) << r.index;
  for (int i = 0; i < kShortCutCount; ++i) {
    EXPECT_NE(kDefaultShortCuts[i], 0u) << i << ": every command has a key";
    // Clearing the low byte and the two modifier bits must leave nothing, so any other bit in an
    // entry fails here.
    EXPECT_EQ(kDefaultShortCuts[i] & ~(0xFFu | kShortCutShift | kShortCutCtrl), 0u) << i << ": no Alt, no stray bits";
    // Comparing with the entries before i covers each pair once; two commands on the same key
    // would fail.
    for (int j = 0; j < i; ++j) EXPECT_NE(kDefaultShortCuts[i], kDefaultShortCuts[j]) << i << " and " << j;
  }
  // 96 entries of 4 bytes make 384.
  EXPECT_EQ(sizeof kDefaultShortCuts, 384u);
}

// The record is read as raw bytes at fixed offsets, not by field name, so moving, inserting or
// resizing a field fails here even if the named fields still hold the right values.
TEST(DisplayColors, DefaultsSitAtTheirFileOffsets) {
  TK418DisplayColors colours;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&colours);
  // memcpy reads the four bytes without breaking the aliasing or alignment rules that a pointer
  // cast would.
  auto word = [&](int offset) {
    uint32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
  };
  auto real = [&](int offset) {
    float v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
  };
  struct Row { int offset; uint32_t value; } rows[] = {
      {0, 0x643333},   {4, 0xA4F2F4},   {8, 0x3E3EF0},   {36, 0x643333},  {44, 0x3E3EF0},
      {48, 0xFFB8B0},  {52, 0xFFB8B0},  {64, 0x0000CC},  {68, 0x0000CC},  {72, 0x3E3EF0},
      {76, 0xFF0000},  {80, 0x928282},  {88, 0x402424},  {92, 0x605050},  {100, 0xFF8080},
      {108, 0x928282}, {112, 0xFFAAAA}, {116, 0xFFAAAA}, {120, 1},        {124, 0xAA6666},
      {128, 0xFFFFFF}, {132, 0xFFAAAA}, {136, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(word(r.offset), r.value) << r.offset;
  // The fields at 56 and 60 are floats; read as words they would give their bit patterns, so they
  // are checked apart from the rows.
  EXPECT_EQ(real(56), 40.0f);
  EXPECT_EQ(real(60), 80.0f);
  // ASSERT stops at the first byte that is not zero instead of reporting up to 1004 failures.
  for (int offset = 140; offset < 1144; ++offset) ASSERT_EQ(bytes[offset], 0) << offset;
}

TEST(WindowData, StartsWithTheDefaultShortCutsAFreeChannelMapAndNoReferences) {
  TK418windowData data;
  EXPECT_EQ(std::memcmp(data.ShortCuts, kDefaultShortCuts, sizeof data.ShortCuts), 0);
  // A free entry is -1 because 0 could be a channel's index.
  for (int n = 0; n < kChannelMapSize; ++n) ASSERT_EQ(data.ChannelMap[n], -1) << n;
  EXPECT_EQ(data.RXCount, 0u);
  EXPECT_EQ(data.Device, nullptr);
  EXPECT_EQ(data.EEPROM, nullptr);
  EXPECT_EQ(data.SpectrumCompensation, nullptr);
  EXPECT_EQ(data.HelpModule, nullptr);
  EXPECT_EQ(data.ActiveChannel, -1);
  EXPECT_EQ(data.PlaybackDDCType, -1);
  EXPECT_FALSE(data.ShowDBuV);
  // All 64 bits set stands for no reference, which leaves 0 usable as a value.
  EXPECT_EQ(data.HFLabelReference, ~0ull);
  EXPECT_EQ(data.DDCLabelReference, ~0ull);
  EXPECT_EQ(data.AudioLabelReference, ~0ull);
  EXPECT_EQ(data.DDCBandwidths.GetCount(), 0);
  EXPECT_EQ(data.DisplayColors.HFScopeTrace, 0xA4F2F4u);
  // The odd size holds only while the record is packed, with no padding at its end.
  EXPECT_EQ(sizeof data.DeviceInfo, 287u);
}

// These checks read the global itself, so a test that changes gHostLink in the same process must
// put it back.
TEST(HostLink, StartsNotHostedWithItsWindowsVisible) {
  EXPECT_FALSE(gHostLink.hosted);
  EXPECT_EQ(gHostLink.hostWindow, nullptr);
  EXPECT_FALSE(gHostLink.environmentFlag);
  EXPECT_EQ(gHostLink.mainWindow, nullptr);
  EXPECT_TRUE(gHostLink.windowsVisible);
  EXPECT_FALSE(gHostLink.keepMainHidden);
  EXPECT_FALSE(gHostLink.clientStart);
  EXPECT_EQ(gHostLink.lastTitle, TmyString(""));
  EXPECT_EQ(gHostLink.hiddenWindows.GetCount(), 0);
  EXPECT_FALSE(gHostLink.muted);
}

namespace {
// The clock function below captures nothing and reads its time from here.
int64_t gLogNow;
}

TEST(NetworkLog, LinesStartWithTheTimeInTheChosenFormat) {
  // The members run year, month, weekday, day, hour, minute, second, millisecond, so the time is
  // 13:05:09.
  SYSTEMTIME st = {2026, 3, 0, 14, 13, 5, 9, 0};
  TmyDateTime t(0);
  t.FromSystemTime(st);
  gLogNow = t.GetValue();
  TK418ClockSeam seam;
  // The argument is ignored: both kinds of time give the same fixed moment.
  seam.now = [](bool) { return gLogNow; };
  SetMainClockSeam(&seam);
  TK418windowData data;
  // The tests run in universal time, so local and universal agree.
  struct Case {
    int time12, utc;
    bool server;
    const char* line;
  } cases[] = {
      {0, 0, true, "13:05:09 Listening"},
      {1, 0, false, "01:05:09 PM Listening"},
      {0, 1, true, "13:05:09 (UTC) Listening"},
      {1, 1, false, "01:05:09 PM (UTC) Listening"},
  };
  for (const Case& c : cases) {
    data.Time12 = c.time12;
    data.UTC = c.utc;
    data.AddNetworkLog(c.server, "Listening");
    const TmyStringList& log = c.server ? data.ServerLog : data.ClientLog;
    // The newest line is the last one, so the two cases that share a log do not disturb each
    // other.
    EXPECT_STREQ(log.GetString(static_cast<unsigned>(log.GetCount() - 1))->GetText(), c.line);
  }
  EXPECT_EQ(data.ServerLog.GetCount(), 2);
  EXPECT_EQ(data.ClientLog.GetCount(), 2);
  // The seam is a local, so the clock must let go of it before the test returns. The checks above
  // are EXPECTs, which carry on after a failure, so this line is still reached.
  SetMainClockSeam(nullptr);
}
