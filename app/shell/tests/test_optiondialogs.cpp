// HALVEX_GUI_TEST: the main window and its dialogs are real windows on the
// shared desktop.
// The option dialogs run from their menu items and answered from inside
// their modal loops: calibration live with OK storing and Cancel restoring
// (through an EEPROM double), the filter length on every channel, the
// shortcut dialog's key capture and duplicate marks, ShortcutToText as a
// table, the logger's lines and its unopenable file, and the waterfall
// resolution.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418shortcuts.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "myapplication.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mycontrol.h"
#include "mydatetime.h"
#include "mydrawing.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myinput.h"
#include "myfile.h"
#include "myintedit.h"
#include "mylabel.h"
#include "menudialogtesting.h"
#include "optiondialogs.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// An EEPROM object that keeps a correction and records the calls.
class TEEPROMDouble : public IHalvexEEPROM {
public:
  // No reference is counted. The object is a local of the test, so Release must not delete it,
  // whatever number of calls is made.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }
  void SetDevice(IHalvexDevice*) override {}
  IHalvexDevice* GetDevice() override { return nullptr; }
  BOOL ReadEEPROM(uint16_t, void*, uint16_t) override { return FALSE; }
  BOOL WriteEEPROM(uint16_t, const void*, uint16_t) override { return FALSE; }
  BOOL Reserved6() override { return FALSE; }
  // The error is a whole number and the correction kept is a tenth of it, so 40 is reported back
  // as 4.0.
  BOOL CalibrateFrequency(int32_t error, uint32_t store) override {
    calls.push_back("Calibrate " + std::to_string(error) + " " + std::to_string(store));
    ppm = error / 10.0;
    return TRUE;
  }
  // The value takes effect with store 0 as well as 1, and the recorded flag is what tells the two
  // apart. Three fixed decimals let the tests compare whole strings, such as "Set 2.250 0".
  BOOL SetCalibration(double value, uint32_t store) override {
    char text[64];
    std::snprintf(text, sizeof text, "Set %.3f %u", value, store);
    calls.push_back(text);
    ppm = value;
    return TRUE;
  }
  BOOL GetCalibration(double* out) override {
    *out = ppm;
    return TRUE;
  }
  // Not zero, so that a dialog which opened without asking for the correction would be noticed.
  double ppm = 1.5;
  std::vector<std::string> calls;
};

// The simulated receiver's own EEPROM object behind a recorder of the
// calls and their results.
class TEEPROMRecorder : public IHalvexEEPROM {
public:
  // The wrapped object is neither owned nor given a reference here. The test that created it
  // releases it, and must keep it alive as long as the recorder is in use.
  explicit TEEPROMRecorder(IHalvexEEPROM* real) : real(real) {}
  uint32_t AddRef() override { return real->AddRef(); }
  uint32_t Release() override { return real->Release(); }
  void SetDevice(IHalvexDevice* d) override { real->SetDevice(d); }
  IHalvexDevice* GetDevice() override { return real->GetDevice(); }
  BOOL ReadEEPROM(uint16_t o, void* b, uint16_t n) override { return real->ReadEEPROM(o, b, n); }
  BOOL WriteEEPROM(uint16_t o, const void* b, uint16_t n) override { return real->WriteEEPROM(o, b, n); }
  BOOL Reserved6() override { return real->Reserved6(); }
  // The call goes through first so that its result can end the entry: "Calibrate 0 0 1" is an
  // error of 0, not stored, and successful.
  BOOL CalibrateFrequency(int32_t error, uint32_t store) override {
    const BOOL ok = real->CalibrateFrequency(error, store);
    calls.push_back("Calibrate " + std::to_string(error) + " " + std::to_string(store) + " " + std::to_string(ok));
    return ok;
  }
  BOOL SetCalibration(double value, uint32_t store) override {
    const BOOL ok = real->SetCalibration(value, store);
    char text[64];
    std::snprintf(text, sizeof text, "Set %.3f %u %d", value, store, ok);
    calls.push_back(text);
    return ok;
  }
  BOOL GetCalibration(double* out) override { return real->GetCalibration(out); }
  IHalvexEEPROM* real;
  std::vector<std::string> calls;
};

int64_t gNow = 0;
DWORD gTick = 0;
int gModifiers = 0;
// Bit 1 of gModifiers stands for Alt, 2 for Shift and 4 for Ctrl, so 6 means Shift and Ctrl
// together. A key that is down is reported by the high bit, as Windows does, which makes the SHORT
// negative.
SHORT KeyState(int key) {
  const bool down = (key == VK_MENU && (gModifiers & 1)) || (key == VK_SHIFT && (gModifiers & 2)) ||
                    (key == VK_CONTROL && (gModifiers & 4));
  return down ? SHORT(0x8000) : SHORT(0);
}
std::vector<std::string> gBoxes;
// Takes the place of the message box, which would otherwise wait for a user and hold up the test.
// It keeps the text and answers OK at once.
int RecordBox(HWND, const char* text, const char*, UINT) {
  gBoxes.push_back(text);
  return IDOK;
}

class OptionDialogsTest : public TMenuDialogFixture {
protected:
  // Sets both clocks to fixed values before any window is opened, so elapsed times and logged
  // times can be foretold exactly. The time of day is 13:05:09, the one the logger test expects in
  // its lines.
  void SetUp() override {
    PrepareDialogs("hxopt");
    TK418ClockSeam clock;
    clock.tickCount = [] { return gTick; };
    clock.now = [](bool) { return gNow; };
    SetMainClockSeam(&clock);
    SYSTEMTIME st = {2026, 3, 0, 14, 13, 5, 9, 0};
    TmyDateTime t(0);
    t.FromSystemTime(st);
    gNow = t.GetValue();
    gTick = 1000;
  }
  // Runs after a test that stopped at a failed assertion too, so the hooks do not reach the next
  // test. The clock is released last, so the base class still closes everything under the test's
  // clock.
  void TearDown() override {
    SetInputSeam(nullptr);
    SetMessageBoxHook(nullptr);
    TMenuDialogFixture::TearDown();
    SetMainClockSeam(nullptr);
  }
};

}  // namespace

// The low part of the word is the virtual key and the modifiers are flags added to it. Their names
// appear in the order Alt, Shift, Ctrl. Some key names end in a space, which belongs to the text:
// the comparison is exact, so "Enter" without it would fail.
TEST(ShortcutText, NamesEachKeyWithItsModifiersInOrder) {
  struct Case {
    uint32_t word;
    const char* text;
  } cases[] = {
      {0, ""},
      {kShortCutShift | kShortCutCtrl | VK_F4, "Shift Ctrl F4"},
      {kShortCutAlt | kShortCutShift | kShortCutCtrl | 'K', "Alt Shift Ctrl K"},
      {'A', "A"},
      {kShortCutCtrl | '1', "Ctrl 1"},
      {8, "Backspace "},
      {9, "Tab "},
      {kShortCutAlt | 13, "Alt Enter "},
      {27, "Esc "},
      {45, "Ins "},
      {46, "Del "},
      {32, "Space "},
      {33, "PgUp"},
      {34, "PgDn"},
      {35, "End"},
      {36, "Home"},
      {37, "Left"},
      {38, "Up"},
      {39, "Right"},
      {40, "Down"},
      {96, "Num0"},
      {105, "Num9"},
      {112, "F1"},
      {135, "F24"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(ShortcutToText(c.word).GetText()), c.text) << std::hex << c.word;
}

// In each recorded call the last number is the store flag. Typing gives 0, which applies the value
// without storing it, and just OK gives 1.
TEST_F(OptionDialogsTest, CalibrationAppliesLiveStoresOnOKAndRestoresOnCancel) {
  Open(1);
  TK418windowData* data = window->GetData();
  IHalvexEEPROM* real = data->EEPROM;
  TEEPROMDouble eeprom;
  // The double is a local, so the window's own object has to be back in place before the test
  // ends.
  data->EEPROM = &eeprom;
  Run(kMenuCalibration, [&eeprom](TK418MenuDialog* d) {
    auto* edit = static_cast<Tmy_FloatEdit*>(d->GetControl(0));
    EXPECT_DOUBLE_EQ(edit->GetValue(), 1.5);
    Type(edit, "2.25");
    EXPECT_EQ(eeprom.calls.back(), "Set 2.250 0") << "applied at once, not stored";
    Cancel(d);
  });
  // Cancel is a further call, not the absence of one: the typed 2.25 is already in effect, so the
  // 1.5 read at the opening has to be sent again.
  EXPECT_EQ(eeprom.calls.back(), "Set 1.500 0") << "the opening value put back";
  eeprom.calls.clear();
  Run(kMenuCalibration, [&eeprom](TK418MenuDialog* d) {
    Type(static_cast<Tmy_FloatEdit*>(d->GetControl(0)), "-3.5");
    Ok(d);
  });
  // The whole list is compared, so OK may add just the one storing call after the one made by
  // typing.
  EXPECT_EQ(eeprom.calls, (std::vector<std::string>{"Set -3.500 0", "Set -3.500 1"}));

  // The peak offset follows the active channel's carrier offset; the
  // calibration to it goes to the EEPROM object and back into the edit.
  DoubleChannel(device, 0)->tuningOffset = 40;
  eeprom.calls.clear();
  Run(kMenuCalibration, [&eeprom](TK418MenuDialog* d) {
    auto* dialog = static_cast<TCalibrationWindow*>(d);
    // Calls the timer's handler directly, so ten measurements need no waiting.
    for (int i = 0; i < 10; ++i) dialog->DoOnTimer(TCalibrationWindow::kTimer);
    EXPECT_NEAR(dialog->GetPeakOffset(), -40.0, 0.01);
    EXPECT_EQ(std::string(dialog->GetPeakLabel()->GetText().GetText()), FrequencyToStr(-40, true, -1).GetText());
    Click(dialog->GetPeakButton());
    ASSERT_FALSE(eeprom.calls.empty());
    // The error passed on has the opposite sign of the peak offset: -40 becomes 40. The double
    // turns that into 4.0, which the dialog reads back into its edit and which OK then stores.
    EXPECT_EQ(eeprom.calls.front(), "Calibrate 40 0");
    EXPECT_DOUBLE_EQ(dialog->GetCorrectionEdit()->GetValue(), 4.0);
    Ok(d);
  });
  EXPECT_EQ(eeprom.calls.back(), "Set 4.000 1");
  data->EEPROM = real;
}

// The simulated receiver takes every correction and reports 0 ppm whatever
// it was given (it has no reference clock to correct): the dialog's calls
// all succeed on it, and what it shows is what the receiver reports.
TEST_F(OptionDialogsTest, CalibrationOnTheSimulatedReceiversOwnEEPROMObject) {
  Open(1);
  HMODULE api = LoadLibraryA("HalvexAPI.dll");
  ASSERT_NE(api, nullptr);
  // The cast goes by way of void* because GetProcAddress returns a general function pointer, and
  // compilers warn when one function type is cast directly to another.
  auto create = reinterpret_cast<PHALVEX_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(api, "CreateInstance")));
  ASSERT_NE(create, nullptr);
  IHalvexDevice* simulated = nullptr;
  IHalvexEEPROM* object = nullptr;
  ASSERT_TRUE(create(IID_IHalvexDevice, reinterpret_cast<void**>(&simulated)));
  ASSERT_TRUE(simulated->Open(nullptr));
  ASSERT_TRUE(create(IID_IHalvexEEPROM, reinterpret_cast<void**>(&object)));
  // The EEPROM object acts on the device it is given here, which is therefore opened first. This
  // receiver is separate from the double that the window runs on.
  object->SetDevice(simulated);
  TEEPROMRecorder eeprom(object);
  TK418windowData* data = window->GetData();
  IHalvexEEPROM* real = data->EEPROM;
  data->EEPROM = &eeprom;

  Run(kMenuCalibration, [](TK418MenuDialog* d) {
    auto* edit = static_cast<Tmy_FloatEdit*>(d->GetControl(0));
    EXPECT_DOUBLE_EQ(edit->GetValue(), 0.0) << "what the simulated receiver reports";
    Type(edit, "2.25");
    Cancel(d);
  });
  // The entries carry value, store flag and result, so the last 1 in each shows that the receiver
  // accepted the call.
  EXPECT_EQ(eeprom.calls, (std::vector<std::string>{"Set 2.250 0 1", "Set 0.000 0 1"}))
      << "applied live, then the opening value put back";
  eeprom.calls.clear();
  Run(kMenuCalibration, [](TK418MenuDialog* d) {
    Type(static_cast<Tmy_FloatEdit*>(d->GetControl(0)), "-3.5");
    Click(static_cast<TCalibrationWindow*>(d)->GetPeakButton());
    EXPECT_DOUBLE_EQ(static_cast<TCalibrationWindow*>(d)->GetCorrectionEdit()->GetValue(), 0.0)
        << "the receiver's correction after the calibration to the peak";
    Ok(d);
  });
  // Four calls are expected and three of them compared. The one between the calibration and OK is
  // covered by the count alone.
  ASSERT_EQ(eeprom.calls.size(), 4u);
  EXPECT_EQ(eeprom.calls[0], "Set -3.500 0 1");
  EXPECT_EQ(eeprom.calls[1], "Calibrate 0 0 1") << "no peak offset measured";
  EXPECT_EQ(eeprom.calls.back(), "Set 0.000 1 1") << "OK stores the value shown";
  // Starts at a value the receiver does not report, so a call that succeeds without writing its
  // result fails the next check.
  double ppm = 1.0;
  EXPECT_TRUE(object->GetCalibration(&ppm));
  EXPECT_DOUBLE_EQ(ppm, 0.0);

  // The order matters: the window lets go of the recorder first, then the EEPROM object is
  // released while its device is still there, and the library goes last because the code of both
  // objects lies in it.
  data->EEPROM = real;
  object->Release();
  simulated->Close();
  simulated->Release();
  FreeLibrary(api);
}

TEST_F(OptionDialogsTest, FilterLengthGoesToEveryChannelAndCancelRestoresIt) {
  Open(3);
  TK418windowData* data = window->GetData();
  // Read from the state and not written as a number, so the test does not depend on what the
  // length is by default.
  const uint32_t opening = data->DemodTaps;
  Run(kMenuFilterLength, [data](TK418MenuDialog* d) {
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(0)), "4321");
    EXPECT_EQ(data->DemodTaps, 4321u);
    Cancel(d);
  });
  EXPECT_EQ(data->DemodTaps, opening);
  Run(kMenuFilterLength, [](TK418MenuDialog* d) {
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(0)), "777");
    Ok(d);
  });
  EXPECT_EQ(data->DemodTaps, 777u);
  // The state block alone would not show that the length went further, so each channel of the
  // receiver double is asked for it as well.
  for (uint32_t ch = 0; ch < 3; ++ch) EXPECT_EQ(DoubleChannel(device, ch)->filterLength, 777u) << ch;
}

TEST_F(OptionDialogsTest, ShortcutKeysAreCapturedDuplicatesShownRedAndDefaultClearsThem) {
  Open(0);
  TK418windowData* data = window->GetData();
  data->ShortCutsEnabled = 0;
  TmyInputSeam seam = {};
  // Modifiers are taken from gModifiers through this function, so keys held on the real keyboard
  // cannot disturb the test.
  seam.asyncKeyState = KeyState;
  SetInputSeam(&seam);
  Run(kMenuShortcuts, [data](TK418MenuDialog* d) {
    auto* dialog = static_cast<TShortCutsDialog*>(d);
    EXPECT_EQ(std::string(dialog->GetKeyEdit(0)->GetText().GetText()), "Ctrl S");
    EXPECT_EQ(std::string(dialog->GetKeyEdit(46)->GetText().GetText()), ShortcutToText(0xBB).GetText());
    EXPECT_FALSE(dialog->IsEnabled());
    Tmy_Edit* edit = dialog->GetKeyEdit(3);
    ASSERT_TRUE(edit->SetFocus());
    EXPECT_EQ(edit->GetText().GetLength(), 0u) << "cleared on focus";
    // Goes to whichever window has the focus after SetFocus, as a real key would. SendMessageA
    // passes by the message loop that normally makes a WM_CHAR from a key, so the character is
    // sent by hand on the next line.
    SendMessageA(GetFocus(), WM_KEYDOWN, 'A', 1);
    SendMessageA(GetFocus(), WM_CHAR, 'a', 1);
    EXPECT_EQ(std::string(edit->GetText().GetText()), "A") << "the typed character is dropped";
    // 255 is pure red, since red is the lowest byte of a Windows colour. Both holders of the key
    // must turn red, the one just typed and the older one at index 21, while index 4 is the
    // control that stays as it was.
    EXPECT_EQ(edit->GetTextColor(), 255) << "the same key as \"Set AM mode\"";
    EXPECT_EQ(dialog->GetKeyEdit(21)->GetTextColor(), 255);
    EXPECT_NE(dialog->GetKeyEdit(4)->GetTextColor(), 255);
    Tmy_Edit* other = dialog->GetKeyEdit(5);
    ASSERT_TRUE(other->SetFocus());
    gModifiers = 6;
    // Pressing a real combination brings the modifier's own key first. It must not end the
    // capture: the edit still takes F4, with Shift and Ctrl read from the keyboard state.
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_SHIFT, 1);
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_F4, 1);
    gModifiers = 0;
    EXPECT_EQ(std::string(other->GetText().GetText()), "Shift Ctrl F4");
    Click(dialog->GetEnableButton());
    EXPECT_TRUE(dialog->IsEnabled());
    Ok(d);
  });
  // A duplicate is marked but not refused: OK stores 'A' here although index 21 holds the same
  // key.
  EXPECT_EQ(data->ShortCuts[3], uint32_t('A'));
  EXPECT_EQ(data->ShortCuts[5], kShortCutShift | kShortCutCtrl | VK_F4);
  EXPECT_EQ(data->ShortCutsEnabled, 1);

  Run(kMenuShortcuts, [](TK418MenuDialog* d) {
    auto* dialog = static_cast<TShortCutsDialog*>(d);
    EXPECT_EQ(dialog->GetKeyEdit(21)->GetTextColor(), 255) << "still a duplicate";
    // The defaults hold no key twice, so the marks must go from the whole list and not just from
    // the two edits that shared a key.
    Click(dialog->GetDefaultButton());
    for (int i = 0; i < kShortCutCount; ++i) EXPECT_NE(dialog->GetKeyEdit(i)->GetTextColor(), 255) << i;
    EXPECT_EQ(std::string(dialog->GetKeyEdit(3)->GetText().GetText()), "D");
    Cancel(d);
  });
  EXPECT_EQ(data->ShortCuts[3], uint32_t('A')) << "cancel keeps the table";
}

// Every label of the shortcut dialog is as wide as the widest, and so holds
// its whole text: painted where nothing clips it, no pixel of the text lies
// right of the label ("Audio filter off" ends in a glyph that reaches past
// its advance width).
TEST_F(OptionDialogsTest, TheShortcutLabelsTakeTheWidestWidthAndHoldTheirWholeText) {
  Open(0);
  Run(kMenuShortcuts, [](TK418MenuDialog* d) {
    std::vector<Tmy_Label*> labels;
    // Walks the panel's children and keeps the labels. Their number must equal the number of
    // shortcuts, which shows that none was missed and no other label got in.
    for (TmyControl* c = d->GetPanel()->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* label = dynamic_cast<Tmy_Label*>(c)) labels.push_back(label);
    ASSERT_EQ(labels.size(), static_cast<size_t>(kShortCutCount));
    bool audioFilterOff = false;
    for (Tmy_Label* label : labels) {
      const TmyString text = label->GetText();
      SCOPED_TRACE(text.GetText());
      const int width = label->GetBoundsWidth(), height = label->GetBoundsHeight();
      EXPECT_EQ(width, labels[0]->GetBoundsWidth()) << "the widest label's width";
      constexpr COLORREF kBeyond = RGB(0, 255, 0);
      // The picture is 20 pixels wider than the label and filled with a green that marks untouched
      // ground. Text that reaches past the label's edge lands on it instead of being clipped away
      // unseen.
      TmyBitmap32 picture(width + 20, height);
      RECT all = {0, 0, width + 20, height};
      FillRectColor(picture.GetDC(), &all, kBeyond);
      label->WMPaint(picture.GetDC());
      int spilled = 0;
      // Counts the pixels beyond the label that are no longer green. GetPixel returns all ones
      // when it fails, which after the mask is white, so a failed read counts as spilled and
      // cannot hide a fault.
      for (int x = width; x < width + 20; ++x)
        for (int y = 0; y < height; ++y) spilled += (GetPixel(picture.GetDC(), x, y) & 0xFFFFFF) != kBeyond;
      EXPECT_EQ(spilled, 0) << "text pixels right of the label";
      audioFilterOff |= text == "Audio filter off";
    }
    // Makes sure the label with the overhanging glyph was among those painted. Without it the test
    // could pass and miss the very case it is for.
    EXPECT_TRUE(audioFilterOff);
    Cancel(d);
  });
}

TEST_F(OptionDialogsTest, TheLoggerWritesOneLineATickForItsOneSelectedChannel) {
  Open(3);
  TK418windowData* data = window->GetData();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string file = std::string(temp) + "hxlog" + std::to_string(GetCurrentProcessId()) + ".csv";
  // The logger appends to an existing file, so one left by an earlier run with the same process id
  // would spoil the comparison of the contents.
  DeleteFileA(file.c_str());
  data->Logger.LoggerRecFile = file.c_str();
  data->Logger.LoggerRXflags = 2;  // channel 1 of three: the middle bit
  window->GetPanel()->SetActiveChannel(1);
  ClearDoubleCalls();
  std::string expected;
  Run(kMenuLogger, [&](TK418MenuDialog* d) {
    auto* logger = static_cast<TLoggerWindow*>(d);
    EXPECT_FALSE(logger->GetChannelToggle(0)->IsDown());
    EXPECT_TRUE(logger->GetChannelToggle(1)->IsDown());
    EXPECT_FALSE(logger->GetChannelToggle(2)->IsDown());
    // Typed in seconds and kept in milliseconds: 2.5 becomes 2500, both in the dialog and in the
    // state block, as soon as logging runs.
    Type(logger->GetIntervalEdit(), "2.5");
    Click(logger->GetRunButton());
    ASSERT_TRUE(logger->IsRunning());
    EXPECT_EQ(logger->GetLogPeriod(), 2500u);
    EXPECT_EQ(data->Logger.LoggerMinTime, 2500u);
    TK418virtDemod* demod = window->GetPanel()->GetDemod(1);
    for (int tick = 0; tick < 2; ++tick) logger->DoOnTimer(TLoggerWindow::kLogTimer);
    EXPECT_EQ(data->ActiveChannel, 1) << "the one selected channel stays active";
    // 3725000 ms is 3725 s, that is 3600 + 120 + 5, shown as 1:02:05. The tick count has stood
    // still since the start, so this step is the whole elapsed time.
    gTick += 3725000;
    logger->DoOnTimer(TLoggerWindow::kElapsedTimer);
    EXPECT_EQ(std::string(logger->GetElapsedLabel()->GetText().GetText()), "Elapsed time: 1:02:05");
    SYSTEMTIME st = {2026, 3, 0, 14, 13, 5, 9, 0};
    char date[64];
    // The date is formatted with the user's own locale, as the expected line needs it, so the test
    // does not depend on the language of the machine.
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date);
    // The logged frequency is the band's plus the channel's place in it, and the level is cut to a
    // whole number. The clock does not move between the ticks, so the two lines are identical.
    const std::string line = "\"RX2\",\"" + std::string(date) + "\",\"13:05:09\",\"" +
                             FrequencyToStr(int64_t(data->DDCFrequency) + demod->GetRelativeFrequency(), true, -1).GetText() +
                             "\",\"" + std::to_string(int(demod->GetResults()->RMSLevel)) + " dBm\"\r\n";
    expected = line + line;
    Click(logger->GetStopButton());
    EXPECT_FALSE(logger->IsRunning());
    EXPECT_EQ(logger->GetElapsedLabel()->GetText().GetLength(), 0u);
    Cancel(d);
  });
  // Binary mode keeps the "\r\n" of each line as it is in the file; text mode would turn it into
  // "\n" and the comparison would fail.
  FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(data->Logger.LoggerRXflags, 2u);
  EXPECT_EQ(data->Logger.File, INVALID_HANDLE_VALUE);
  DeleteFileA(file.c_str());
}

TEST_F(OptionDialogsTest, AnUnopenableLogFileIsReportedAndNothingIsLogged) {
  Open(1);
  TK418windowData* data = window->GetData();
  // The folder does not exist, so the file cannot be created and the run has to fail at its start.
  data->Logger.LoggerRecFile = "C:\\no such folder here\\log.csv";
  data->Logger.LoggerRXflags = 1;
  SetMessageBoxHook(RecordBox);
  gBoxes.clear();
  Run(kMenuLogger, [](TK418MenuDialog* d) {
    auto* logger = static_cast<TLoggerWindow*>(d);
    Click(logger->GetRunButton());
    EXPECT_FALSE(logger->IsRunning());
    // The button must come up again as well, or it would show a run that never began.
    EXPECT_FALSE(logger->GetRunButton()->IsDown());
    Cancel(d);
  });
  EXPECT_EQ(gBoxes, (std::vector<std::string>{TableText(159)}));
  EXPECT_EQ(data->Logger.File, INVALID_HANDLE_VALUE);
}

// A missing file gives a text that no log contains, so it cannot be mistaken for an empty one. The
// file may still be open in the logger when this is called.
std::string ReadLog(const std::string& file) {
  std::string bytes;
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return "<missing>";
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// The disk fills up in the middle of a line: part of it lands, and the
// write fails or reports the short count.
BOOL gFullDiskResult = FALSE;
// Writes half of the bytes for real and reports that count. gFullDiskResult then decides which
// failure the logger sees: FALSE is a failed call, TRUE is a call that succeeds with too few bytes
// written.
BOOL FullDiskWrite(HANDLE file, const void* data, DWORD bytes, DWORD* written) {
  WriteFile(file, data, bytes / 2, written, nullptr);
  return gFullDiskResult;
}

TEST_F(OptionDialogsTest, AFullDiskStopsTheLoggerAtItsLastWholeLineAndTheUserIsTold) {
  // Loaded before the window opens, since the message is compared with its literal wording further
  // down.
  LoadTextTable();
  Open(1);
  TK418windowData* data = window->GetData();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string file = std::string(temp) + "hxlogfull" + std::to_string(GetCurrentProcessId()) + ".csv";
  data->Logger.LoggerRecFile = file.c_str();
  data->Logger.LoggerRXflags = 1;
  SetMessageBoxHook(RecordBox);
  for (BOOL result : {FALSE, TRUE}) {
    const char* name = result ? "a short write" : "a failed write";
    DeleteFileA(file.c_str());
    gBoxes.clear();
    std::string firstLine;
    Run(kMenuLogger, [&](TK418MenuDialog* d) {
      auto* logger = static_cast<TLoggerWindow*>(d);
      Click(logger->GetRunButton());
      ASSERT_TRUE(logger->IsRunning());
      logger->DoOnTimer(TLoggerWindow::kLogTimer);
      // Taken while the run goes on, so it also shows that a line reaches the file at its own
      // tick. It is the state the file has to return to after the broken write.
      firstLine = ReadLog(file);
      gFullDiskResult = result;
      // In place for this one tick only. Half of the second line does reach the file, so the
      // logger has to cut it off again and not just stop.
      SetFileWriteSeam(&FullDiskWrite);
      logger->DoOnTimer(TLoggerWindow::kLogTimer);
      SetFileWriteSeam(nullptr);
      EXPECT_FALSE(logger->IsRunning()) << name << ": logging stopped";
      EXPECT_FALSE(logger->GetRunButton()->IsDown()) << name;
      logger->DoOnTimer(TLoggerWindow::kLogTimer);  // room again, but the run has ended
      EXPECT_EQ(ReadLog(file), firstLine) << name << ": the file ends at its last whole line";
      // A new run appends whole lines after it.
      Click(logger->GetRunButton());
      ASSERT_TRUE(logger->IsRunning());
      logger->DoOnTimer(TLoggerWindow::kLogTimer);
      Click(logger->GetStopButton());
      Cancel(d);
    });
    // Needed before the next check, where size() - 2 would wrap round for a shorter text. There
    // the first line end has to be the last two bytes, which rules out a second line.
    ASSERT_GT(firstLine.size(), 2u) << name;
    EXPECT_EQ(firstLine.find("\r\n"), firstLine.size() - 2) << name << ": one whole line";
    // Exactly one message for the run, although the timer's handler is called once more after the
    // failure.
    EXPECT_EQ(gBoxes, (std::vector<std::string>{
                          "Logging stopped: the log file could not be written. It ends at its last whole line."}))
        << name;
    const std::string bytes = ReadLog(file);
    // The clock is fixed, so the line from the new run is as long as the first one, and twice that
    // length leaves no room for a remnant of the broken line.
    ASSERT_EQ(bytes.size(), 2 * firstLine.size()) << name;
    EXPECT_EQ(bytes.substr(0, firstLine.size()), firstLine) << name;
    // The first six bytes are the channel field with its comma, "RX1" in quotes. Finding them
    // right after the first line shows that the new line is not stuck to a fragment.
    EXPECT_EQ(bytes.compare(firstLine.size(), 6, firstLine, 0, 6), 0) << name << ": the next line starts a line of its own";
  }
  SetMessageBoxHook(nullptr);
  DeleteFileA(file.c_str());
}

TEST_F(OptionDialogsTest, WaterfallResolutionAppliesAtOnceAndCancelReturnsToTheOpeningRate) {
  Open(0);
  TK418windowData* data = window->GetData();
  // The list shows the time for one line while the state holds lines per second: 100 is "10 ms",
  // and entry 1, "50 ms", is 20.
  window->SetDDCRefresh(100);
  Run(kMenuWaterfallResolution, [data](TK418MenuDialog* d) {
    auto* list = static_cast<Tmy_ComboBox*>(d->GetControl(0));
    EXPECT_EQ(std::string(list->GetText().GetText()), "10 ms");
    list->SetItemIndex(1);
    EXPECT_EQ(data->DDC1Refresh, 20u) << "applied at once";
    Cancel(d);
  });
  EXPECT_EQ(data->DDC1Refresh, 100u);
  Run(kMenuWaterfallResolution, [](TK418MenuDialog* d) {
    static_cast<Tmy_ComboBox*>(d->GetControl(0))->SetItemIndex(1);
    Ok(d);
  });
  EXPECT_EQ(data->DDC1Refresh, 20u);
  // Opens the dialog once more to show that it selects its entry from the rate in use, here the 20
  // kept by OK.
  Run(kMenuWaterfallResolution, [](TK418MenuDialog* d) {
    EXPECT_EQ(std::string(static_cast<Tmy_ComboBox*>(d->GetControl(0))->GetText().GetText()), "50 ms");
    Cancel(d);
  });
}
