// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main window's front end on the scripted receiver: power, the
// attenuator and its automatic steps, preamplifier, preselectors by hand and
// following the DDC band, the front-end flags, short-cut keys, the state
// reported to the host program and the sliding settings strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "apidouble.h"
#include "k418hostlink.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myinput.h"
#include "myintedit.h"
#include "mypanel.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "windowfixture.h"

namespace {

// Finds the first exact match at or after from. Feeding one result into the next search checks the
// order of calls. A miss carries through: -1 as a start becomes the largest size_t, the loop does
// not run and the result is -1 again, so the later checks of the chain fail too.
int Find(const std::vector<std::string>& calls, const std::string& call, int from = 0) {
  for (size_t i = static_cast<size_t>(from); i < calls.size(); ++i)
    if (calls[i] == call) return static_cast<int>(i);
  return -1;
}

// The last call that starts with prefix, or "".
std::string Last(const std::vector<std::string>& calls, const std::string& prefix) {
  // Searches from the end, so the newest call wins and a test need not clear the log between
  // steps.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->compare(0, prefix.size(), prefix) == 0) return *it;
  return "";
}

// One notification from the window, with the data block behind its pointer copied as 32-bit words.
struct TNotice {
  uint32_t code;
  int32_t a, b;
  std::vector<uint32_t> record;
};
struct TNotices {
  std::vector<TNotice> seen;
  // For a notice with a pointer, b is taken as the size of the block in bytes: b = 8 copies two
  // words, and a remainder below four bytes is dropped. The copy is made here so that the checks
  // do not rely on the sender's memory.
  void Record(uint32_t code, int32_t a, int32_t b, void* p) {
    TNotice n{code, a, b, {}};
    if (p && b > 0) {
      const uint32_t* words = static_cast<const uint32_t*>(p);
      n.record.assign(words, words + b / 4);
    }
    seen.push_back(n);
  }
  // Returns the newest notice with that code, or null if there was none. The pointer leads into
  // the vector, so it must not be kept across an action that may record another notice.
  const TNotice* Find(uint32_t code) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->code == code) return &*it;
    return nullptr;
  }
};

// The window's clock. Time stands still until a test adds to it, which makes the waits of the
// automatic attenuator exact.
DWORD gTick = 0;
int gModifiers = 0;  // bit 0 Alt, 1 Shift, 2 Ctrl
// Answers as the system's asynchronous key query does, with the top bit set for a key that is
// held. Alt, Shift and Ctrl map to the values 1, 2 and 4, so gModifiers = 6 means Shift+Ctrl.
// Other keys report as up.
SHORT KeyState(int key) {
  const int bit = key == VK_MENU ? 1 : key == VK_SHIFT ? 2 : key == VK_CONTROL ? 4 : 0;
  return (gModifiers & bit) ? SHORT(0x8000) : SHORT(0);
}

class FrontEndTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxfront", false);
    // The DDC band at the bottom of the range, as its narrowest centre; the
    // active channel there too, so that selecting it keeps the band there.
    StorePanelDDCFrequency(0);
    // The window reads its settings from the registry when it is built, so the value has to be
    // written before Open.
    HKEY first;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (key + "\\Panel1\\Demod 0").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &first, nullptr),
              0);
    // Written as an eight-byte binary value, so the variable has to stay 64 bits wide.
    const int64_t bottom = 0;
    RegSetValueExA(first, "Freq", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&bottom), sizeof bottom);
    RegCloseKey(first);
    // Ticks come from gTick, the time of day is fixed and the process times are zero, so nothing
    // the window derives from them varies between runs.
    TK418ClockSeam seam;
    seam.tickCount = [] { return gTick; };
    seam.now = [](bool) { return int64_t(130000000000000000LL); };
    seam.processTimes = [](int64_t* kernel, int64_t* user) {
      *kernel = *user = 0;
      return TRUE;
    };
    SetMainClockSeam(&seam);
    TmyInputSeam input = {};
    input.asyncKeyState = &KeyState;
    SetInputSeam(&input);
    gModifiers = 0;
    gTick = 100000;
  }
  void TearDown() override {
    // The window is deleted while the clock, the input seam and the host window are still there
    // for it. Deleting null does nothing, which covers a test that stopped before Open. The host
    // link is global and has to be reset, or the next test would start as hosted.
    delete window;
    window = nullptr;
    if (host) DestroyWindow(host);
    gHostLink.hosted = false;
    gHostLink.hostWindow = nullptr;
    SetInputSeam(nullptr);
    SetMainClockSeam(nullptr);
    TK418WindowFixture::TearDown();
  }
  // Kept apart from SetUp so that a test can store settings first. The calls made while the window
  // is built are cleared, so the log starts with the test's own actions. Notices are bound after
  // construction, and those sent during it are not seen.
  void Open() {
    window = new TK418window(device);
    window->OnPluginNotify.Bind(&TNotices::Record, &notices);
    ClearDoubleCalls();
  }
  // A user's click in the middle of a windowless control of the window.
  void Click(TmyControl* control) {
    // A windowless control has no handle to send to, so its offset in the window is worked out and
    // the mouse messages go to the window itself. SendMessage returns after the handler, so the
    // effects can be checked straight away.
    POINT p = {0, 0};
    control->GetWindowOffset(&p);
    const LPARAM at = MAKELPARAM(p.x + control->GetBoundsWidth() / 2, p.y + control->GetBoundsHeight() / 2);
    SendMessageA(window->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(window->GetHandle(), WM_LBUTTONUP, 0, at);
  }
  void Redraw() { SendMessageA(window->GetHandle(), kMsgUserFirst + 32, 0, 0); }
  // One key press as the message loop delivers it: the key-down to the
  // window that holds the keyboard focus and the character its translation
  // queues behind it, both dispatched from the queue in their order.
  void Press(UINT key, char character) {
    // The focus is asked for anew at each key, because the key before may have moved it. Both
    // messages of one press go to the same window, even if handling the key-down moves the focus
    // on.
    HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr);
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_CHAR, WPARAM(static_cast<unsigned char>(character)), 1);
    Pump();
  }
  static void Pump() {
    // Dispatches without TranslateMessage. The characters come solely from the WM_CHAR that Press
    // posts, and translating the key-downs as well would produce them a second time.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // The keys of a text on the main keyboard into the emptied field that has
  // the focus, then Enter.
  void TypeAndEnter(const std::string& text) {
    Pump();  // the panel's pending refresh of the field comes first
    window->GetPanel()->FrequencyEdit->SetText("");
    // The virtual keys of letters and digits equal their upper-case character codes, so 'm' is
    // sent as key 'M'. The full stop has a key code of its own.
    for (char c : text) Press(c == '.' ? VK_OEM_PERIOD : UINT(toupper(static_cast<unsigned char>(c))), c);
    Press(VK_RETURN, '\r');

  }
  // A window of the test's own stands for the host program's.
  void Host() {
    // The window is not shown; it just has a message queue to receive what is posted to the host.
    // Both the flag and the handle are set, and TearDown resets them.
    host = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    gHostLink.hosted = true;
    gHostLink.hostWindow = host;
  }
  // The wparam of each message of that number posted to the host window.
  std::vector<WPARAM> HostMessages(UINT message) {
    // The filter takes out this one message number and leaves the others queued. Reading also
    // empties, so a second call returns just what has arrived since, and a call with its result
    // ignored serves as a reset.
    std::vector<WPARAM> found;
    MSG msg;
    while (PeekMessageA(&msg, host, message, message, PM_REMOVE)) found.push_back(msg.wParam);
    return found;
  }

  TK418window* window = nullptr;
  HWND host = nullptr;
  TNotices notices;
};

TEST_F(FrontEndTest, PowerSwitchesTheReceiverAndTheFrontEndControls) {
  Open();
  // With 0 as the second argument the button changes without running its click action. The check
  // for "SetAttenuator 3" below relies on this, as the log is not cleared in between.
  window->GetRFFilterButton()->SetDown(1, 0);
  window->GetAttenButton()->SetDown(1, 0);
  // The window starts with the power on, so the first click switches it off.
  Click(window->GetPowerButton());
  ASSERT_FALSE(window->GetPowerButton()->IsDown());
  std::vector<std::string> calls = DoubleCalls();
  EXPECT_GE(Find(calls, "SetPower 0"), 0);
  EXPECT_EQ(Find(calls, "SetAttenuator 3"), -1) << "nothing is re-applied when off";
  for (TmyControl* c : {static_cast<TmyControl*>(window->GetAttenButton()),
                        static_cast<TmyControl*>(window->GetAttenEdit()),
                        static_cast<TmyControl*>(window->GetPreselHigh()),
                        static_cast<TmyControl*>(window->GetPreselHigh()->GetButton()),
                        static_cast<TmyControl*>(window->GetPreselAutoButton()),
                        static_cast<TmyControl*>(window->GetSpectrumStrip()), static_cast<TmyControl*>(window->GetPanel())})
    EXPECT_FALSE(c->IsEnabled());
  ASSERT_NE(notices.Find(0x0100), nullptr);
  EXPECT_EQ(notices.Find(0x0100)->a, 0);

  ClearDoubleCalls();
  // A value other than 0 is needed to tell whether switching on leaves the scanner state alone.
  window->GetData()->ScannerState = 3;
  Click(window->GetPowerButton());
  calls = DoubleCalls();
  const int on = Find(calls, "SetPower 1");
  ASSERT_GE(on, 0);
  // Each search starts at the index found before it, so the chain proves the order: power,
  // spectrum, preselectors, attenuator.
  const int start = Find(calls, "StartIF 50", on);
  // The edges 0 and 3100000 are those of the lowest preselector pair, which fits the DDC band that
  // SetUp puts at the bottom of the range.
  const int preselector = Find(calls, "SetPreselectors 0 3100000", start);
  EXPECT_GT(start, on);
  EXPECT_GT(preselector, start) << "\"RF filter\" is clicked after the spectrum starts";
  EXPECT_GT(Find(calls, "SetAttenuator 3", preselector), preselector) << "then \"Atten\"";
  EXPECT_EQ(notices.Find(0x0100)->a, 1);
  EXPECT_TRUE(window->GetAttenEdit()->IsEnabled()) << "with \"Atten\" down";
  EXPECT_TRUE(window->GetPreselLow()->IsEnabled());
  EXPECT_TRUE(window->GetPanel()->IsEnabled());
  EXPECT_EQ(window->GetData()->ScannerState, 3u) << "only switching off resets the scanner";
  // With 1 as the second argument the click action runs, and this is what resets the scanner.
  window->GetPowerButton()->SetDown(0, 1);
  EXPECT_EQ(window->GetData()->ScannerState, 0u);
}

TEST_F(FrontEndTest, TheAttenuatorAppliesWholeStepsAndReportsThem) {
  Open();
  Host();
  // The table is the window's own and handed out as const. The cast lets the test plant a value
  // that the refill has to overwrite; without it a table of zeros would prove nothing.
  float* correction = const_cast<float*>(window->GetIFSpectrum());
  correction[3] = 5.0f;
  Click(window->GetAttenButton());
  ASSERT_TRUE(window->GetAttenButton()->IsDown());
  EXPECT_TRUE(window->GetAttenEdit()->IsEnabled());
  ClearDoubleCalls();
  // Steps are 3 dB wide and round down: 20 / 3 gives 6 whole steps, and 6 * 3 = 18 goes to the
  // receiver and back into the field.
  window->GetAttenEdit()->SetValue(20);
  EXPECT_EQ(window->GetAttenEdit()->GetValue(), 18) << "20 applied as 18 and shows 18";
  std::vector<std::string> calls = DoubleCalls();
  // A count of exactly one shows that writing 18 back into the field does not send it to the
  // receiver again.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetAttenuator 18"), 1);
  EXPECT_EQ(Last(calls, "SetAttenuator"), "SetAttenuator 18");
  // Both searches take the first match, so this also says that the attenuator is not read before
  // it has been set.
  EXPECT_GT(Find(calls, "GetAttenuator"), Find(calls, "SetAttenuator 18"));
  EXPECT_GE(Find(calls, "GetSpectrumCompensation"), 0) << "the correction is refilled";
  EXPECT_EQ(window->GetIFSpectrum()[3], 0.0f) << "and keeps zeros while the receiver cannot give it";
  EXPECT_EQ(notices.Find(0x0C01)->a, 18);
  EXPECT_EQ(HostMessages(1035).back(), WPARAM(18));
  EXPECT_EQ(window->GetAttenuation(), 18);

  // The automatic mode starts again from "Atten" up, at 3 dB.
  ClearDoubleCalls();
  // The click releases "Atten", which sends 0 to the receiver, while the field is set ready at 3
  // for the first automatic step.
  Click(window->GetAutoAttenButton());
  EXPECT_TRUE(window->GetAutoAttenButton()->IsDown());
  EXPECT_FALSE(window->GetAttenButton()->IsDown());
  EXPECT_FALSE(window->GetAttenEdit()->IsEnabled());
  EXPECT_EQ(window->GetAttenEdit()->GetValue(), 3);
  EXPECT_EQ(Last(DoubleCalls(), "SetAttenuator"), "SetAttenuator 0");
  EXPECT_EQ(notices.Find(0x0C01)->a, 0);
  EXPECT_EQ(HostMessages(1035).back(), WPARAM(0));

  // SetAttenuator moves the button and the field together: 0 releases "Atten", other values press
  // it and are rounded down to a multiple of 3, so 7 becomes 6.
  struct Case {
    int dB;
    bool down;
    int64_t attenuation;
  } cases[] = {{12, true, 12}, {0, false, 0}, {7, true, 6}, {21, true, 21}};
  for (const Case& c : cases) {
    window->SetAttenuator(c.dB);
    EXPECT_EQ(window->GetAttenButton()->IsDown(), c.down) << c.dB;
    EXPECT_EQ(window->GetAttenuation(), c.attenuation) << c.dB;
    EXPECT_EQ(Last(DoubleCalls(), "SetAttenuator"), "SetAttenuator " + std::to_string(c.attenuation)) << c.dB;
  }
  window->SetAttenuation(9);
  EXPECT_EQ(window->GetAttenuation(), 9);
  window->ClearAutoAttenuator();
  EXPECT_FALSE(window->GetAutoAttenButton()->IsDown());
}

TEST_F(FrontEndTest, TheAutomaticAttenuatorStepsAtMostOncePerWait) {
  struct Case {
    int client;
    DWORD period;  // between redraws
    std::vector<int64_t> edits;
  } cases[] = {
      // 100 ms: a step at once, then with the redraw after each wait.
      {0, 50, {3, 3, 3, 6, 6, 6, 9, 9, 9, 12}},
      {0, 60, {3, 3, 6, 6, 9, 9, 12, 12, 15, 15}},
      // 1500 ms on a network client.
      {1, 400, {3, 3, 3, 3, 6, 6, 6, 6, 9, 9}},
  };
  for (const Case& c : cases) {
    Open();
    window->GetData()->NetClientMode = c.client;
    Click(window->GetAutoAttenButton());
    // A level that counts as overload, held for the whole case so that every wait ends in a step.
    window->GetData()->ADCLevel = 32000;
    std::vector<int64_t> edits;
    for (size_t i = 0; i < c.edits.size(); ++i) {
      Redraw();
      // The field shows 3 even before the first step, so its value counts just while "Atten" is
      // down; otherwise 0 is noted.
      edits.push_back(window->GetAttenButton()->IsDown() ? window->GetAttenEdit()->GetValue() : 0);
      // The clock moves after the redraw, so the first redraw falls on the same tick as the click
      // and shows the immediate step.
      gTick += c.period;
    }
    EXPECT_EQ(edits, c.edits) << c.period;
    EXPECT_EQ(Last(DoubleCalls(), "SetAttenuator"), "SetAttenuator " + std::to_string(c.edits.back()));
    // The window writes settings when it is deleted, so it has to go before the registry tree is
    // removed, or its values would reach the next case.
    delete window;
    window = nullptr;
    RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());  // the next window starts afresh
  }

  // Without overload the step time follows the clock, so a new overload
  // waits; the edit's limit holds; "Auto" up stops the steps.
  Open();
  Click(window->GetAutoAttenButton());
  // A quiet redraw moves the time of the last step up to now. The overload that follows is 60 ms
  // old at the first redraw, which is too early, and 120 ms old at the second, which steps.
  window->GetData()->ADCLevel = 100;
  Redraw();
  window->GetData()->ADCLevel = 32767;
  gTick += 60;
  Redraw();
  EXPECT_FALSE(window->GetAttenButton()->IsDown()) << "60 ms after a quiet redraw";
  gTick += 60;
  Redraw();
  EXPECT_TRUE(window->GetAttenButton()->IsDown());
  // 101 ms is just over the wait, so each redraw may step. From 3 it takes six steps to reach 21,
  // and the other four redraws must leave it there.
  for (int i = 0; i < 10; ++i) {
    gTick += 101;
    Redraw();
  }
  EXPECT_EQ(window->GetAttenEdit()->GetValue(), 21);
  // The overload is still present and 500 ms are more than enough for a step, so a field that
  // stays at 9 shows that the released "Auto" is what stops it.
  window->GetAttenEdit()->SetValue(9);
  Click(window->GetAutoAttenButton());
  gTick += 500;
  Redraw();
  EXPECT_EQ(window->GetAttenEdit()->GetValue(), 9);
}

TEST_F(FrontEndTest, PreampAndRFFilterReachTheReceiver) {
  Open();
  Click(window->GetPreampButton());
  std::vector<std::string> calls = DoubleCalls();
  EXPECT_GE(Find(calls, "SetPreamp 1"), 0);
  // The correction depends on the front end in use, so it has to be read after the preamplifier
  // has switched, not before.
  EXPECT_GT(Find(calls, "GetSpectrumCompensation"), Find(calls, "SetPreamp 1"));
  EXPECT_EQ(notices.Find(0x0C02)->a, 1);
  Click(window->GetPreampButton());
  EXPECT_EQ(Last(DoubleCalls(), "SetPreamp"), "SetPreamp 0");
  EXPECT_EQ(notices.Find(0x0C02)->a, 0);

  window->SetPreselectorRange(1, 3);
  // With "Auto" down the lists would follow the DDC band and entries 1 and 3 would be lost when
  // the filter is switched on.
  window->GetPreselAutoButton()->SetDown(0, 0);
  ClearDoubleCalls();
  EXPECT_FALSE(window->GetPreselLow()->IsEnabled()) << "\"RF filter\" starts up";
  Click(window->GetRFFilterButton());
  EXPECT_TRUE(window->GetRFFilterButton()->IsDown());
  EXPECT_EQ(DoubleCalls().front(), "SetPreselectors 850000 23300000") << "the lists apply first";
  EXPECT_TRUE(window->GetHFScope()->GetMarker(1)->used);
  // Marker 1 shows the pass band of the preselectors: from 850000 to 23300000 the centre is
  // 12075000 and the width 22450000.
  EXPECT_EQ(window->GetHFScope()->GetMarker(1)->centre, (850000 + 23300000) / 2);
  EXPECT_EQ(window->GetHFScope()->GetMarker(1)->width, 23300000 - 850000);
  for (TmyControl* c : {static_cast<TmyControl*>(window->GetPreselLow()),
                        static_cast<TmyControl*>(window->GetPreselHigh()),
                        static_cast<TmyControl*>(window->GetPreselAutoButton())})
    EXPECT_TRUE(c->IsEnabled());
  ClearDoubleCalls();
  Click(window->GetRFFilterButton());
  // Comparing the whole log shows that releasing the button sends one call and nothing else.
  EXPECT_EQ(DoubleCalls(), std::vector<std::string>{"SetPreselectors 0 50000000"}) << "open over the whole range";
  EXPECT_FALSE(window->GetHFScope()->GetMarker(1)->used);
  EXPECT_FALSE(window->GetPreselHigh()->IsEnabled());

  // A network client leaves the preselectors to its server.
  window->GetData()->NetClientMode = 1;
  ClearDoubleCalls();
  window->GetRFFilterButton()->SetDown(1, 1);
  window->GetRFFilterButton()->SetDown(0, 1);
  window->SetPreselectorRange(0, 2);
  calls = DoubleCalls();
  EXPECT_EQ(Last(calls, "SetPreselectors"), "");
  // Starting at -1 shows that both values are really written. The entries are kept in the lists
  // even though a network client sends nothing to the receiver.
  int low = -1, high = -1;
  window->GetPreselectorRange(&low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 2);
}

TEST_F(FrontEndTest, ThePreampIsOfferedAboveTheLowestNarrowBand) {
  Open();
  // The preamplifier is refused at 14999 Hz with the narrowest DDC type; a wider type or 15000 Hz
  // is enough to offer it. Scanner state 2 and a switched-off receiver also disable the button but
  // leave it pressed, so the user's choice survives.
  struct Case {
    uint64_t frequency;
    uint32_t ddcType;  // the double's bandwidths: 20, 50 and 100 kHz
    bool power;
    uint32_t scanner;
    bool enabled, down;
  } cases[] = {
      {14999, 0, true, 0, false, false},  // released with its click
      {14999, 1, true, 0, true, true},
      {15000, 0, true, 0, true, true},
      {20000000, 2, true, 2, false, true},
      {20000000, 2, true, 3, true, true},
      {20000000, 2, false, 0, false, true},
  };
  for (const Case& c : cases) {
    window->GetPowerButton()->SetDown(c.power, 0);
    // Both are restored for each row, because the row before may have left the button disabled or
    // released.
    window->GetPreampButton()->SetEnabled(true);
    window->GetPreampButton()->SetDown(1, 0);
    window->GetData()->DDCType = c.ddcType;
    window->GetData()->ScannerState = c.scanner;
    ClearDoubleCalls();
    window->UpdatePreampAvailability(window->GetPanel(), c.frequency);
    EXPECT_EQ(window->GetPreampButton()->IsEnabled(), c.enabled) << c.frequency << " " << c.ddcType;
    EXPECT_EQ(window->GetPreampButton()->IsDown(), c.down) << c.frequency << " " << c.ddcType;
    // The receiver hears "SetPreamp 0" exactly in the rows where the button is released; merely
    // disabling it sends nothing.
    EXPECT_EQ(Find(DoubleCalls(), "SetPreamp 0") >= 0, !c.down);
  }
}

TEST_F(FrontEndTest, ThePreselectorListsKeepTheBandOpen) {
  Open();
  window->GetRFFilterButton()->SetDown(1, 0);
  window->GetPreselAutoButton()->SetDown(0, 0);
  // The rule is that the high edge stays above the low edge. The list the user changes keeps its
  // new entry, and the other one gives way if the pair no longer fits.
  struct Case {
    int low, high;     // starting entries
    bool lowChanges;   // else the high list changes
    int to;            // the entry chosen
    int wantLow, wantHigh;
  } cases[] = {
      // 15 MHz low over a 10 MHz high: the 15 MHz high entry is not above
      // it either, so the high list moves to 50 MHz.
      {0, 2, true, 4, 4, 4},
      {0, 4, true, 3, 3, 4},
      {3, 4, false, 1, 2, 1},  // a 5 MHz high pushes the 7 MHz low down to 3 MHz
      {2, 4, false, 0, 1, 0},  // 2.5 MHz stays above the 1 MHz low
      {1, 2, false, 3, 1, 3},
  };
  for (const Case& c : cases) {
    window->GetPreselLow()->SetItemIndex(c.low);
    window->GetPreselHigh()->SetItemIndex(c.high);
    // Setting the starting entries already sends calls of its own, so the log is cleared just
    // before the change under test.
    ClearDoubleCalls();
    (c.lowChanges ? window->GetPreselLow() : window->GetPreselHigh())->SetItemIndex(c.to);
    EXPECT_EQ(window->GetPreselLow()->GetItemIndex(), c.wantLow) << c.low << c.high << c.to;
    EXPECT_EQ(window->GetPreselHigh()->GetItemIndex(), c.wantHigh) << c.low << c.high << c.to;
    // Built from the window's own edge tables, so the check is about which entries are chosen and
    // not about the figures in them.
    const std::string sent = "SetPreselectors " + std::to_string(TK418window::kPreselLowEdge[c.wantLow]) + " " +
                             std::to_string(TK418window::kPreselHighEdge[c.wantHigh]);
    EXPECT_EQ(DoubleCalls(), std::vector<std::string>{sent}) << "one application for the pair";
  }
}

TEST_F(FrontEndTest, TheAutomaticPreselectorFollowsTheDDCBand) {
  Open();
  // The band reaches half the bandwidth to either side of the DDC frequency, here 50 kHz.
  window->GetData()->DDCType = 2;  // 100 kHz
  window->GetPreselAutoButton()->SetDown(1, 0);
  window->GetRFFilterButton()->SetDown(1, 1);
  // The offset is taken off before the band is compared with the edges: 16 MHz with an offset of 1
  // MHz gives the same entries as 15 MHz with none. At 30000 Hz the lower end would be -20000 and
  // counts as 0.
  struct Case {
    uint64_t offset, ddc;
    int low, high;
  } cases[] = {
      {0, 15000000, 3, 4},  // 14.95 to 15.05 MHz: 7 MHz and 50 MHz
      {1000000, 16000000, 3, 4},
      {0, 2000000, 1, 0},  // 1.95 to 2.05 MHz
      // A band starting below the display offset counts from 0, it does
      // not wrap to the top of the range.
      {0, 30000, 0, 0},
      {5000000, 5010000, 0, 0},
      {0, 49990000, 4, 4},
  };
  for (const Case& c : cases) {
    window->GetData()->DisplayOffset = c.offset;
    window->GetData()->DDCFrequency = c.ddc;
    // No row expects entry 2, so a result left over from here cannot pass for a choice made by
    // "Auto".
    window->GetPreselLow()->SetItemIndex(2);
    window->GetPreselHigh()->SetItemIndex(2);
    ClearDoubleCalls();
    Click(window->GetPreselAutoButton());
    Click(window->GetPreselAutoButton());  // up and down again: each click runs it
    ASSERT_TRUE(window->GetPreselAutoButton()->IsDown());
    EXPECT_EQ(window->GetPreselLow()->GetItemIndex(), c.low) << c.ddc;
    EXPECT_EQ(window->GetPreselHigh()->GetItemIndex(), c.high) << c.ddc;
    EXPECT_EQ(Last(DoubleCalls(), "SetPreselectors"),
              "SetPreselectors " + std::to_string(TK418window::kPreselLowEdge[c.low]) + " " +
                  std::to_string(TK418window::kPreselHighEdge[c.high]));
    const TmyScopeMarker* band = window->GetHFScope()->GetMarker(0);
    // The band marker stands at the DDC frequency as it is, offset included, whereas the
    // preselector edges have the offset added for their marker. In the second row that is (5400000
    // + 50000000) / 2 + 1000000 = 28700000.
    EXPECT_EQ(band->centre, int64_t(c.ddc));
    EXPECT_EQ(band->width, 100000);
    EXPECT_EQ(window->GetHFWaterfall()->GetMarker(0)->centre, int64_t(c.ddc));
    EXPECT_EQ(window->GetHFScope()->GetMarker(1)->centre,
              int64_t(TK418window::kPreselLowEdge[c.low] + TK418window::kPreselHighEdge[c.high]) / 2 +
                  int64_t(c.offset));
    ASSERT_NE(notices.Find(0x0D0C), nullptr);
    // The size of the data block in bytes, two 32-bit words, which TNotices::Record turns into the
    // record compared below.
    EXPECT_EQ(notices.Find(0x0D0C)->b, 8);
    const TK418windowData* data = window->GetData();
    EXPECT_EQ(notices.Find(0x0D0C)->record, (std::vector<uint32_t>{1, data->DDCSampleRates.GetValue(data->DDCType)}))
        << "the type's sample rate";
  }

  // The 14.9 to 15.1 MHz band.
  window->GetData()->DisplayOffset = 0;
  window->GetData()->DDCType = 1;
  // The bandwidth comes from the table entry of the current type, so changing the entry widens the
  // band without a new type. The upper end of 15.1 MHz needs the 50 MHz entry.
  window->GetData()->DDCBandwidths.SetValue(1, 200000);
  window->GetData()->DDCFrequency = 15000000;
  ClearDoubleCalls();
  window->UpdateDDCBandMarkers(window->GetPanel());
  EXPECT_EQ(window->GetPreselLow()->GetItemIndex(), 3);
  EXPECT_EQ(window->GetPreselHigh()->GetItemIndex(), 4);
  EXPECT_EQ(Last(DoubleCalls(), "SetPreselectors"), "SetPreselectors 5400000 50000000");

  // Without "Auto" only the markers move.
  window->GetPreselAutoButton()->SetDown(0, 0);
  // 2 MHz would call for entries 1 and 0, as in the table above, so lists that stay at 3 and 4
  // show that nothing followed the band.
  window->GetData()->DDCFrequency = 2000000;
  ClearDoubleCalls();
  window->UpdateDDCBandMarkers(window->GetPanel());
  EXPECT_EQ(window->GetPreselLow()->GetItemIndex(), 3);
  EXPECT_TRUE(DoubleCalls().empty());
  EXPECT_EQ(window->GetHFScope()->GetMarker(0)->centre, 2000000);
}

TEST_F(FrontEndTest, FrontEndFlagsRoundTripInTheirClickOrder) {
  Open();
  // Begins with everything released, so that each bit set afterwards causes a real click and its
  // call.
  window->SetFrontEndFlags(0);
  EXPECT_EQ(window->GetFrontEndFlags(), 0u);
  const unsigned all = 0x01 | 0x04 | 0x08 | 0x20 | 0x40 | 0x80;
  ClearDoubleCalls();
  window->SetFrontEndFlags(all | 0x12);
  EXPECT_EQ(window->GetFrontEndFlags(), all) << "bits 1 and 4 are not buttons";
  std::vector<std::string> calls = DoubleCalls();
  // A chain of searches, each from the last hit. If one call is missing or out of order, the later
  // indexes become -1 and the comparisons below fail.
  const int power = Find(calls, "SetPower 1");
  const int preselector = Find(calls, "SetPreselectors 0 3100000", power);
  const int preamp = Find(calls, "SetPreamp 1", preselector);
  // "Auto" sends 0 as it releases "Atten", and the click on "Atten" afterwards sends 3. In the
  // opposite order "Atten" would end up released and its bit would be missing from the flags read
  // back.
  const int automatic = Find(calls, "SetAttenuator 0", preamp);
  const int atten = Find(calls, "SetAttenuator 3", automatic);
  EXPECT_GE(power, 0);
  EXPECT_GT(preselector, power);
  EXPECT_GT(preamp, preselector);
  EXPECT_GT(automatic, preamp) << "the attenuator \"Auto\" releases \"Atten\"";
  EXPECT_GT(atten, automatic) << "and \"Atten\" comes last";

  ClearDoubleCalls();
  window->SetFrontEndFlags(0);
  EXPECT_EQ(window->GetFrontEndFlags(), 0u);
  calls = DoubleCalls();
  // Switching off follows the same order, with the preselectors opened to the whole range before
  // the preamplifier is released.
  const int off = Find(calls, "SetPower 0");
  const int open = Find(calls, "SetPreselectors 0 50000000", off);
  EXPECT_GE(off, 0);
  EXPECT_GT(open, off);
  EXPECT_GT(Find(calls, "SetPreamp 0", open), open);
  EXPECT_EQ(Last(calls, "SetAttenuator"), "SetAttenuator 0");
}

TEST_F(FrontEndTest, ShortCutKeysRunEveryEntryOfTheirKey) {
  Open();
  TmyControl* source = window->GetPowerButton();
  // The key is given to the power button, which has no use for it here and has to pass it on to
  // the window, where the short-cut table is searched.
  source->SetForwardKeysToOwner(true);
  struct Case {
    // The value for gModifiers in the same bits: 1 Alt, 2 Shift, 4 Ctrl. An entry matches the
    // exact combination, so Alt+Q does nothing although plain Q has an entry.
    int modifiers;
    int key;
    bool attenBefore;
    int64_t editBefore;
    bool attenAfter;
    int64_t editAfter;
    bool autoAfter;
  } cases[] = {
      {4, 'A', false, 9, true, 9, false},   // Ctrl+A presses "Atten"
      {6, 'A', true, 9, false, 9, false},   // Shift+Ctrl+A releases it
      {0, 'Q', false, 9, true, 12, false},  // Q presses it and raises the edit
      {2, 'Q', true, 9, true, 6, false},    // Shift+Q lowers the edit
      {4, 'Q', true, 9, false, 3, true},    // Ctrl+Q: the automatic mode
      {1, 'Q', false, 9, false, 9, false},  // Alt+Q: no entry
  };
  for (const Case& c : cases) {
    // "Auto" is released first and the field is set last, so that each row starts from its own
    // state and not from what the row before left behind.
    window->GetAutoAttenButton()->SetDown(0, 0);
    window->GetAttenButton()->SetDown(c.attenBefore, 0);
    window->GetAttenEdit()->SetValue(c.editBefore);
    gModifiers = c.modifiers;
    source->DoOnKeyDown(c.key, 0);
    EXPECT_EQ(window->GetAttenButton()->IsDown(), c.attenAfter) << c.modifiers << char(c.key);
    EXPECT_EQ(window->GetAttenEdit()->GetValue(), c.editAfter) << c.modifiers << char(c.key);
    EXPECT_EQ(window->GetAutoAttenButton()->IsDown(), c.autoAfter) << c.modifiers << char(c.key);
  }

  // Two entries on one key both run: Q presses "Atten" and raises the edit,
  // and as the lowering entry too it brings the edit back.
  gModifiers = 0;
  // Entry 33 is the one that lowers the edit. Given the plain key Q, it shares it with the entry
  // that presses and raises, so 9 goes to 12 and back to 9. The end value alone would look as if
  // nothing had run, hence the search for "SetAttenuator 12".
  window->GetData()->ShortCuts[33] = 'Q';
  window->GetAttenButton()->SetDown(0, 0);
  window->GetAttenEdit()->SetValue(9);
  ClearDoubleCalls();
  source->DoOnKeyDown('Q', 0);
  EXPECT_TRUE(window->GetAttenButton()->IsDown());
  EXPECT_EQ(window->GetAttenEdit()->GetValue(), 9);
  EXPECT_EQ(Last(DoubleCalls(), "SetAttenuator"), "SetAttenuator 9");
  EXPECT_GE(Find(DoubleCalls(), "SetAttenuator 12"), 0) << "the raise ran first";

  // Ctrl+S switches the page; nothing runs with the table off or the power off.
  gModifiers = 4;
  // The page is remembered instead of assumed. Two presses must lead back to it, and it then
  // serves to show that the disabled presses change nothing.
  const int page = window->GetHFTabs()->GetActiveTab();
  source->DoOnKeyDown('S', 0);
  EXPECT_NE(window->GetHFTabs()->GetActiveTab(), page);
  source->DoOnKeyDown('S', 0);
  EXPECT_EQ(window->GetHFTabs()->GetActiveTab(), page);
  window->GetData()->ShortCutsEnabled = 0;
  source->DoOnKeyDown('S', 0);
  EXPECT_EQ(window->GetHFTabs()->GetActiveTab(), page);
  window->GetData()->ShortCutsEnabled = 1;
  window->GetPowerButton()->SetDown(0, 1);
  source->DoOnKeyDown('S', 0);
  EXPECT_EQ(window->GetHFTabs()->GetActiveTab(), page);
}

TEST_F(FrontEndTest, ADigitTypedWithTheFocusElsewhereStartsTheFrequencyEntryOnce) {
  Open();
  Tmy_FrequencyEdit* edit = window->GetPanel()->FrequencyEdit;
  // The codes of the ten digits follow one another on both the main keys and the keypad, so the
  // first key plus the digit gives the virtual key. The typed number is in kHz: 7050 means 7050000
  // Hz.
  const struct {
    const char* keys;
    UINT firstKey;  // virtual key of each digit: the main keys' or the keypad's
    uint64_t hz;
  } cases[] = {{"7050", '0', 7050000}, {"14200", VK_NUMPAD0, 14200000}, {"0", '0', 0}};
  for (const auto& c : cases) {
    // Each row starts with the focus outside the field again, since the row before left it there.
    ASSERT_TRUE(window->GetPowerButton()->SetFocus());
    ASSERT_FALSE(edit->HasFocus());
    // The first digit goes to the power button and moves the focus; Press then sends the remaining
    // digits to the field itself. A first digit taken from both its key-down and its queued
    // character would appear twice.
    for (const char* k = c.keys; *k; ++k) Press(c.firstKey + UINT(*k - '0'), *k);
    EXPECT_TRUE(edit->HasFocus()) << c.keys;
    EXPECT_EQ(std::string(edit->GetText().GetText()), c.keys) << "each digit once";
    // The lone "0" tests the start of the entry and is not confirmed with Enter.
    if (c.hz == 0) continue;
    Press(VK_RETURN, '\r');
    EXPECT_EQ(window->GetPanel()->GetActiveRXFrequency(), c.hz) << c.keys;
  }
}

TEST_F(FrontEndTest, ANumberTooLongForTheTuningFieldIsRefusedAsTooLarge) {
  Open();
  TK418Panel* panel = window->GetPanel();
  ASSERT_TRUE(panel->FrequencyEdit->SetFocus());
  // The suffix "m" makes the number megahertz. 10 MHz serves as a starting point that none of the
  // refused texts could produce, even by wrapping.
  TypeAndEnter("10m");
  ASSERT_EQ(panel->GetActiveRXFrequency(), 10000000u);
  // Both once wrapped round 2^64 and tuned 7 and 15 MHz exactly; like any
  // value above the range they leave the channel where it is.
  for (const char* typed : {"99m", "18446744073716.551616m", "18446744073724.551616m"}) {
    TypeAndEnter(typed);
    EXPECT_EQ(panel->GetActiveRXFrequency(), 10000000u) << typed;
  }
}

TEST_F(FrontEndTest, TheHostHearsTheStateAndTheScannerGatesTheControls) {
  Open();
  window->ReportStateToHost();  // not hosted: nothing to post to
  Host();
  // One row per receiver state: the code posted to the host, the state given to plug-ins and
  // whether the controls are free. Scanner states 1 and 2 look alike from outside and lock the
  // controls; 3 and 4 leave them free but post different codes.
  struct Case {
    bool power;
    uint32_t scanner;
    WPARAM code;
    int pluginState;
    bool free;
  } cases[] = {
      {true, 0, 0, 0, true},  {true, 1, 1, 1, false}, {true, 2, 1, 1, false},
      {true, 3, 5, 2, true},  {true, 4, 3, 2, true},  {false, 0, 6, 0, false},
  };
  for (const Case& c : cases) {
    window->GetPowerButton()->SetDown(c.power, 0);
    window->GetRFFilterButton()->SetDown(1, 0);
    window->GetAttenButton()->SetDown(0, 0);
    window->GetData()->ScannerState = c.scanner;
    // Drops what setting up the row may have posted, so that the next read has to find exactly one
    // message.
    HostMessages(1029);
    window->OnScannerStateChanged();
    EXPECT_EQ(HostMessages(1029), std::vector<WPARAM>{c.code}) << c.scanner;
    EXPECT_EQ(window->GetScannerState(), c.pluginState);
    EXPECT_EQ(notices.Find(0x0F00)->a, c.pluginState);
    EXPECT_EQ(window->GetHFScope()->IsEnabled(), c.free) << c.scanner;
    EXPECT_EQ(window->GetRFFilterButton()->IsEnabled(), c.free);
    EXPECT_EQ(window->GetPreselLow()->IsEnabled(), c.free) << "\"RF filter\" is down";
    // Free controls still obey their own buttons: the attenuator's field stays locked while
    // "Atten" is up, even in the rows where the rest is enabled.
    EXPECT_FALSE(window->GetAttenEdit()->IsEnabled()) << "\"Atten\" is up";
  }
  window->GetPowerButton()->SetDown(1, 0);
  // The reverse of the rows above: the receiver is on and idle, but with "RF filter" up the lists
  // must stay locked, while the preamplifier depends on no such button.
  window->GetRFFilterButton()->SetDown(0, 0);
  window->GetData()->ScannerState = 0;
  window->OnScannerStateChanged();
  EXPECT_FALSE(window->GetPreselLow()->IsEnabled());
  EXPECT_TRUE(window->GetPreampButton()->IsEnabled());
  window->GetData()->ScannerState = 4;
  window->ResetScannerState();
  EXPECT_EQ(window->GetData()->ScannerState, 0u);
}

TEST_F(FrontEndTest, SettingsStripsSlideTickByTick) {
  StoreDword("WatSetPanel", 1);
  Open();
  // Plays one tick of the slide timer, whose id is 2, and returns the widths of the spectrum and
  // waterfall strips in that order. The real timer is not waited for, so the number of steps is
  // exact.
  auto tick = [&] {
    SendMessageA(window->GetHandle(), WM_TIMER, 2, 0);
    return std::make_pair(window->GetSpectrumStrip()->GetBoundsWidth(), window->GetWaterfallStrip()->GetBoundsWidth());
  };
  EXPECT_TRUE(window->GetWaterfallStripButton()->IsDown()) << "\"WatSetPanel\" opens the waterfall's strip";
  EXPECT_TRUE(window->IsWaterfallStripOpen());
  EXPECT_FALSE(window->IsSpectrumStripOpen());
  std::vector<int> widths;
  for (int i = 0; i < 9; ++i) widths.push_back(tick().second);
  // The strip grows by 4 up to 16, then by 1 up to 20. The ninth tick shows that it stops there.
  EXPECT_EQ(widths, (std::vector<int>{4, 8, 12, 16, 17, 18, 19, 20, 20}));

  // The user opens the spectrum's strip and closes the waterfall's: both
  // slide on the same ticks.
  Click(window->GetSpectrumStripButton());
  // A click is sent to a place in the window, so the button has to be on the visible page to
  // receive it.
  window->GetHFTabs()->SetActiveTab(1, 0);  // the waterfall's button is on its page
  Click(window->GetWaterfallStripButton());
  EXPECT_TRUE(window->IsSpectrumStripOpen());
  EXPECT_FALSE(window->IsWaterfallStripOpen());
  std::vector<std::pair<int, int>> both;
  for (int i = 0; i < 9; ++i) both.push_back(tick());
  // Closing mirrors opening: 20 drops by 4 as far as 4 and then by 1 to 0, so both strips finish
  // on the eighth tick and the ninth changes nothing.
  const std::vector<std::pair<int, int>> expected = {{4, 16},  {8, 12},  {12, 8},  {16, 4}, {17, 3},
                                                     {18, 2}, {19, 1}, {20, 0}, {20, 0}};
  EXPECT_EQ(both, expected);
  // The strip settings are read back after the window is gone, as its deletion stores them. The
  // pointer is cleared so that TearDown does not delete it again.
  delete window;
  window = nullptr;
  EXPECT_EQ(StoredDword("SpectSetPanel"), 1u);
  EXPECT_EQ(StoredDword("WatSetPanel"), 0u);
}

TEST_F(FrontEndTest, RangeOffsetAndResolutionSetTheSpectrumUpAgain) {
  // Has to be stored before Open, as the window takes the range over while it is being built.
  StoreDword("Range50MHz", 1);
  Open();
  EXPECT_EQ(window->GetHFScope()->GetFrequencyHigh(), 50000000) << "the stored range applies at start";
  window->SetRange50MHz(false);
  EXPECT_EQ(window->GetData()->Range50MHz, 0);
  EXPECT_EQ(window->GetHFScope()->GetFrequencyHigh(), 32000000);
  // The spectrum is started again after the range has changed, as the log shows.
  EXPECT_EQ(Last(DoubleCalls(), "StartIF"), "StartIF 50");

  ClearDoubleCalls();
  // The offset shifts both ends of the scale: 0 and 32 MHz become 1 and 33 MHz. Setting the value
  // has no effect on the scale until ApplyDisplayOffset is called.
  window->GetData()->DisplayOffset = 1000000;
  window->ApplyDisplayOffset(0);
  EXPECT_EQ(window->GetHFScope()->GetFrequencyLow(), 1000000);
  EXPECT_EQ(window->GetHFScope()->GetFrequencyHigh(), 33000000);
  EXPECT_GE(Find(DoubleCalls(), "SetInverted"), 0);

  // One index drives both resolution lists, and it also decides the number of spectrum points:
  // entry 2 gives 2048.
  window->SetHFRBWIndex(2);
  EXPECT_EQ(window->GetSpectrumRBW()->GetItemIndex(), 2);
  EXPECT_EQ(window->GetWaterfallRBW()->GetItemIndex(), 2);
  EXPECT_EQ(window->GetIFSpectrumCount(), 2048u);
}

}  // namespace
