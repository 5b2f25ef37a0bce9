// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The panel's settings under "Panel1" on the scripted receiver, loaded and
// saved by the main window: the defaults of an empty key, a round trip,
// a channel outside the band stored at the centre, more stored channels
// than the receiver has, and none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "mypanel.h"
#include "myscope3d.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "shared64.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

class PanelSettingsTest : public TK418WindowFixture {
protected:
  void SetUp() override { LoadTextTable(); }
  void Open(uint32_t channels = 32) {
    if (key.empty()) Prepare("hxpset", false, channels);
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
  }
  void Close() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    delete window;
    window = nullptr;
  }
  void TearDown() override {
    Close();
    TK418WindowFixture::TearDown();
  }
  std::string Panel1() const { return key + "\\Panel1"; }
  void Store(const std::string& path, const char* name, DWORD value) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
  }
  DWORD Stored(const std::string& path, const char* name, DWORD missing = 0xA5A5A5A5) {
    DWORD value = missing, size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
      return missing;
    return value;
  }
  bool KeyExists(const std::string& path) {
    HKEY k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
};

}  // namespace

TEST_F(PanelSettingsTest, AnEmptyKeyGivesTheDefaults) {
  Open();
  ASSERT_TRUE(panel->IsSettingsLoaded());
  EXPECT_EQ(data->RXCount, 3u);
  EXPECT_EQ(data->ActiveChannel, 0);
  EXPECT_TRUE(panel->GetChannelButton(0)->IsDown());
  EXPECT_EQ(data->DDCFrequency, 10000000u);
  EXPECT_EQ(data->DDCType, 1u);
  EXPECT_EQ(panel->DDCBandwidthList->GetItemIndex(), 1);
  EXPECT_STREQ(panel->PaletteList->GetText().GetText(), "Gray");
  EXPECT_EQ(panel->Waterfall->GetBottomLevel(), 0);
  EXPECT_EQ(panel->Waterfall->GetGravityLevel(), 127);
  EXPECT_EQ(panel->Waterfall->GetTopLevel(), 255);
  EXPECT_EQ(panel->Waterfall->GetCurve(), 0);
  EXPECT_EQ(panel->DDCResolutionList->GetItemIndex(), 3);
  EXPECT_EQ(panel->IFResolutionList->GetItemIndex(), 3);
  EXPECT_EQ(panel->AudioResolutionList->GetItemIndex(), 3);
  EXPECT_TRUE(panel->SMeterUnitDBm->IsDown());
  EXPECT_TRUE(panel->SMeterRMS->IsDown());
  EXPECT_FALSE(panel->SMeterAverage->IsDown());
  EXPECT_TRUE(panel->StepButtons[0]->IsDown());
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(panel->SettingsButtons[i]->IsDown()) << i;
    EXPECT_EQ(panel->ToolStrips[i]->Tag, 0) << i;
  }
  EXPECT_EQ(panel->GetStoredDemodHeight(), 160);
  EXPECT_EQ(panel->GetStoredDDCWidth(), 505);
  EXPECT_EQ(panel->DDCSide->GetBoundsWidth(), 505);
  // The step buttons carry the main window's steps.
  EXPECT_EQ(panel->StepButtons[1]->Tag, 9000);
  EXPECT_STREQ(panel->StepButtons[2]->GetCaption().GetText(), "10");
  EXPECT_NE(panel->GetSlideTimer(), -1) << "the strips slide to their states";
}

TEST_F(PanelSettingsTest, WhatIsSavedComesBack) {
  Open();
  // Peak readings go with the microvolt scale (the unit buttons' rules).
  panel->SMeterUnitMicroVolt->SetDown(1, 0);
  panel->SMeterPeak->SetDown(1, 0);
  panel->SMeterAverage->SetDown(1, 0);
  panel->StepButtons[2]->SetDown(1, 0);
  panel->DDCViews->SetActiveTab(1, 0);
  panel->DemodViews->SetActiveTab(1, 0);
  panel->DDCAverageEdit->Tmy_IntEdit::SetValue(15);
  panel->AudioResolutionList->SetItemIndex(5);
  panel->SettingsButtons[2]->SetDown(1, 0);
  panel->Waterfall->SetColorMapping(200, 20, 90, 1);
  panel->SetDDCIndex(2);
  panel->SetActiveChannel(2);
  ASSERT_TRUE(panel->RemoveChannel(0));
  // A tab's click tunes the band to its channel: the band is placed after.
  panel->SetDDCFrequency(7200000);
  panel->GetDemod(0)->SetFreq(7205000, 5000, false);
  // The active channel in the band beside it: selecting it at the next
  // start keeps the band where it was.
  panel->GetDemod(1)->SetFreq(7195000, -5000, false);
  Close();

  EXPECT_EQ(Stored(Panel1(), "DemodsCount"), 2u);
  EXPECT_EQ(Stored(Panel1(), "ActiveChannel"), 1u);
  for (const char* sub : {"\\Demod 0", "\\Demod 1", "\\Demod 2"})
    EXPECT_TRUE(KeyExists(Panel1() + sub)) << sub << ": the third from the first start stays";

  Open();
  EXPECT_EQ(data->RXCount, 2u);
  EXPECT_EQ(data->ActiveChannel, 1);
  EXPECT_EQ(data->DDCType, 2u);
  EXPECT_EQ(data->DDCFrequency, 7200000u);
  EXPECT_EQ(LoadShared(panel->GetDemod(0)->GetSettings()->Freq), 7205000);
  EXPECT_EQ(panel->GetDemod(0)->GetRelativeFrequency(), 5000);
  EXPECT_TRUE(panel->SMeterUnitMicroVolt->IsDown());
  EXPECT_TRUE(panel->SMeterPeak->IsDown());
  EXPECT_TRUE(panel->SMeterAverage->IsDown());
  EXPECT_TRUE(panel->StepButtons[2]->IsDown());
  EXPECT_EQ(panel->DDCViews->GetActiveTab(), 1);
  EXPECT_EQ(panel->DemodViews->GetActiveTab(), 1);
  EXPECT_EQ(panel->DDCAverageEdit->Tmy_IntEdit::GetValue(), 15);
  EXPECT_EQ(panel->AudioResolutionList->GetItemIndex(), 5);
  EXPECT_TRUE(panel->SettingsButtons[2]->IsDown());
  EXPECT_EQ(panel->ToolStrips[2]->Tag, 1) << "its strip slides open";
  EXPECT_EQ(panel->Waterfall->GetTopLevel(), 200);
  EXPECT_EQ(panel->Waterfall->GetBottomLevel(), 20);
  EXPECT_EQ(panel->Waterfall->GetGravityLevel(), 90);
  EXPECT_EQ(panel->Waterfall->GetCurve(), 1);
}

// Stored layout sizes that do not fit on the screens give the defaults.
// The last width is what a damaged value read as in a start that never
// showed its window: without the bound this test does not end.
TEST_F(PanelSettingsTest, StoredLayoutSizesBeyondTheScreensGiveTheDefaults) {
  const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  ASSERT_GT(screenWidth, 600);
  struct Case {
    DWORD width, height;
    int wantWidth, wantHeight;
  };
  const Case cases[] = {
      {DWORD(screenWidth - 100), DWORD(screenHeight - 100), screenWidth - 100, screenHeight - 100},  // kept
      {DWORD(screenWidth + 1), DWORD(screenHeight + 1), 505, 160},
      {0, 0, 505, 160},
      {DWORD(-40), DWORD(-40), 505, 160},
      {1034204481, 1034204481, 505, 160},
  };
  Prepare("hxpset", false, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Store(Panel1(), "DDCwidth", c.width);
    Store(Panel1(), "IFHeight", c.height);
    Open();
    EXPECT_EQ(panel->GetStoredDDCWidth(), c.wantWidth);
    EXPECT_EQ(panel->GetStoredDemodHeight(), c.wantHeight);
    EXPECT_LE(panel->DDCSide->GetBoundsWidth(), screenWidth);
    Close();
  }
}

TEST_F(PanelSettingsTest, AChannelOutsideTheBandIsStoredAtTheCentre) {
  Open();
  panel->SetDDCFrequency(7000000);
  panel->GetDemod(0)->SetFreq(7004000, 4000, false);
  // The second channel's offsets no longer put it at its frequency.
  panel->GetDemod(1)->SetFreq(7006000, 6000, false);
  StoreShared(panel->GetDemod(1)->GetSettings()->Freq, int64_t{9000000});
  Close();
  const std::string first = Panel1() + "\\Demod 0", second = Panel1() + "\\Demod 1";
  EXPECT_NE(static_cast<int32_t>(Stored(first, "IFShift")) + static_cast<int32_t>(Stored(first, "IFShift2")), 0)
      << "inside: kept";
  EXPECT_EQ(Stored(second, "IFShift"), 0u);
  EXPECT_EQ(Stored(second, "IFShift2"), 0u);
}

TEST_F(PanelSettingsTest, MoreStoredChannelsThanTheReceiverHasLeaveTheRestAlone) {
  Prepare("hxpset", false, 3);
  Store(Panel1(), "DemodsCount", 5);
  Store(Panel1() + "\\Demod 3", "Marker", 33);
  Store(Panel1() + "\\Demod 4", "Marker", 44);
  Open();
  EXPECT_EQ(data->RXCount, 3u);
  Close();
  EXPECT_EQ(Stored(Panel1(), "DemodsCount"), 3u);
  EXPECT_EQ(Stored(Panel1() + "\\Demod 3", "Marker"), 33u);
  EXPECT_EQ(Stored(Panel1() + "\\Demod 4", "Marker"), 44u);
  EXPECT_EQ(Stored(Panel1() + "\\Demod 3", "IFShift"), 0xA5A5A5A5u) << "never written";
}

TEST_F(PanelSettingsTest, NoStoredChannelLeavesNoneActive) {
  Prepare("hxpset", false);
  Store(Panel1(), "DemodsCount", 0);
  Store(Panel1(), "ActiveChannel", 1);
  Open();
  EXPECT_EQ(data->RXCount, 0u);
  EXPECT_EQ(data->ActiveChannel, -1);
  EXPECT_EQ(panel->GetDemod(-1), nullptr);
}
