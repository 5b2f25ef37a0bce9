// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main window's timers on the scripted receiver: the temperature read
// every 60 ticks, a lost receiver closing the window, one over-temperature
// warning that switches the receiver off, the host watch, and the closes
// that these and the host post while the warning is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "k418hostlink.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "messagepump.h"
#include "mycontrol.h"
#include "myapplication.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

struct TBox {
  std::string text;
  UINT type;
  bool ownerAfterLoop = true;  // the owner still there when the box's loop had run
};
std::vector<TBox> gBoxes;
// What the box's own message loop meets while it is open; the queue is then
// served as that loop serves it.
std::function<void()> gWhileOpen;
int AnswerBox(HWND owner, const char* text, const char*, UINT type) {
  gBoxes.push_back({text, type});
  if (gWhileOpen) {
    std::function<void()> work = gWhileOpen;
    gWhileOpen = nullptr;
    work();
    testpump::Pump();
    gBoxes.back().ownerAfterLoop = IsWindow(owner) != FALSE;
  }
  return IDOK;
}

class MainTimersTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxtim", false);
    LoadTextTable();
    gBoxes.clear();
    gWhileOpen = nullptr;
    SetMessageBoxHook(&AnswerBox);
  }
  void TearDown() override {
    delete window;
    gWhileOpen = nullptr;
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

TEST_F(MainTimersTest, ACloseThatComesWhileTheWarningIsOpenIsCarriedOutOnceItHasReturned) {
  // Each source posts its close from where the warning's loop runs it: the
  // next device tick, the host watch, the host's own request. The tick that
  // shows the warning goes on after it (the clock, the scheduler) in a
  // window that must still be there.
  HWND host = nullptr;
  const struct {
    const char* source;
    std::function<void(TK418window*, IHalvexDevice*)> close;
  } cases[] = {
      {"the receiver lost",
       [](TK418window* w, IHalvexDevice* d) {
         d->Close();
         SendMessageA(w->GetHandle(), WM_TIMER, 1, 0);
       }},
      {"the host gone",
       [&host](TK418window* w, IHalvexDevice*) {
         host = CreateWindowA("STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
         gHostLink.hostWindow = host;
         DestroyWindow(host);
         SendMessageA(w->GetHandle(), WM_TIMER, 10, 0);
       }},
      {"the host's close request",
       [](TK418window* w, IHalvexDevice*) {
         gHostLink.hosted = true;
         SendMessageA(w->GetHandle(), 1027, 0, 0);
         gHostLink.hosted = false;
       }},
      {"a close from outside", [](TK418window* w, IHalvexDevice*) { PostMessageA(w->GetHandle(), WM_CLOSE, 0, 0); }},
  };
  TDoubleScript script;
  script.mutexPrefix = "hxtim" + std::to_string(GetCurrentProcessId());
  script.receivers.push_back({"WIDE0032", false, 32});
  script.deviceState = 1;
  SetDoubleScript(script);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    if (!device->IsOpen()) {
      HalvexDeviceInfo info = {};
      std::strcpy(info.SerialNumber, "WIDE0032");
      ASSERT_TRUE(device->Open(&info));
    }
    // Each starts powered, as on a first start (a case before it saved the
    // switch-off).
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    gApplication.ClearTerminated();
    gBoxes.clear();
    window = new TK418window(device);
    ASSERT_TRUE(window->GetPowerButton()->IsDown());
    const HWND main = window->GetHandle();
    TK418window* w = window;
    IHalvexDevice* d = device;
    gWhileOpen = [&c, w, d] { c.close(w, d); };
    Tick(1);
    ASSERT_EQ(gBoxes.size(), 1u) << "the warning";
    EXPECT_TRUE(gBoxes[0].ownerAfterLoop) << "the window stays while the warning is open";
    ASSERT_TRUE(IsWindow(main));
    EXPECT_TRUE(window->IsClosing());
    // Back in the program's own loop the close is carried out.
    testpump::Pump();
    EXPECT_FALSE(IsWindow(main)) << "closed once the warning has returned";
    if (!IsWindow(main)) window = nullptr;  // the window went with its close
    gHostLink.hostWindow = nullptr;
    delete window;
    window = nullptr;
  }
  gApplication.ClearTerminated();
}

}  // namespace
