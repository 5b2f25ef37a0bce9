// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main window's timers on the scripted receiver: the temperature read
// every 60 ticks, a lost receiver closing the window, one over-temperature
// warning that switches the receiver off, and the host watch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "k418hostlink.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycontrol.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

struct TBox {
  std::string text;
  UINT type;
};
std::vector<TBox> gBoxes;
int AnswerBox(HWND, const char* text, const char*, UINT type) {
  gBoxes.push_back({text, type});
  return IDOK;
}

class MainTimersTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxtim", false);
    LoadTextTable();
    gBoxes.clear();
    SetMessageBoxHook(&AnswerBox);
  }
  void TearDown() override {
    delete window;
    SetMessageBoxHook(nullptr);
    TK418WindowFixture::TearDown();
  }
  void Tick(WPARAM id) { SendMessageA(window->GetHandle(), WM_TIMER, id, 0); }
  bool CloseQueued() {
    MSG msg;
    return PeekMessageA(&msg, window->GetHandle(), WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
  }
  TK418window* window = nullptr;
};

TEST_F(MainTimersTest, TheTemperatureIsReadEverySixtyTicks) {
  window = new TK418window(device);
  std::vector<int> reads;
  for (int tick = 1; tick <= 125; ++tick) {
    ClearDoubleCalls();
    Tick(1);
    std::vector<std::string> calls = DoubleCalls();
    if (std::find(calls.begin(), calls.end(), "GetTemperature") != calls.end()) reads.push_back(tick);
  }
  EXPECT_EQ(reads, (std::vector<int>{1, 61, 121}));
  EXPECT_FALSE(CloseQueued()) << "a connected receiver keeps the window";
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(MainTimersTest, ALostReceiverClosesTheWindow) {
  window = new TK418window(device);
  device->Close();
  Tick(1);
  EXPECT_TRUE(CloseQueued());
}

TEST_F(MainTimersTest, OverTemperatureSwitchesOffWithOneWarning) {
  TDoubleScript script;
  script.mutexPrefix = "hxtim" + std::to_string(GetCurrentProcessId());
  script.receivers.push_back({"WIDE0032", false, 32});
  script.deviceState = 1;
  SetDoubleScript(script);
  window = new TK418window(device);
  ASSERT_TRUE(window->GetPowerButton()->IsDown());
  ClearDoubleCalls();
  Tick(1);
  std::vector<std::string> calls = DoubleCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetPower 0"), calls.end());
  EXPECT_FALSE(window->GetPowerButton()->IsDown());
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].type, 0x40030u);
  EXPECT_EQ(gBoxes[0].text.rfind("WARNING: The receiver's temperature is too high.", 0), 0u);
  Tick(1);
  EXPECT_EQ(gBoxes.size(), 1u) << "with the power off nothing more is shown";
}

TEST_F(MainTimersTest, AVanishedHostClosesTheWindow) {
  window = new TK418window(device);
  HWND host = CreateWindowA("STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  gHostLink.hostWindow = host;
  Tick(10);
  EXPECT_FALSE(CloseQueued()) << "the host is still there";
  DestroyWindow(host);
  Tick(10);
  EXPECT_EQ(gHostLink.hostWindow, nullptr);
  EXPECT_TRUE(CloseQueued());
}

}  // namespace
