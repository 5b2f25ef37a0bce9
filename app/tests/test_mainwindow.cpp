// HALVEX_GUI_TEST: the main window is a real window on the shared desktop.
// The main window on the scripted receiver: its size and place, what it
// asks of the device while it is built (the callback first) and torn down
// (the stream stopped, the power off, both auxiliary objects released, the
// device itself left to its creator), the state block it fills and the
// channel limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "apidouble.h"
#include "appfolders.h"
#include "k418hostlink.h"
#include "mainUnit.h"
#include "myapplication.h"
#include "startup.h"

namespace {

// The device is opened once per test and belongs to the fixture, while each test creates and
// deletes its own window. That order lets TearDown check that releasing the device leaves no
// scripted object alive.
class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps the folder, and below the mutex prefix, apart from those of another
    // test process running at the same time.
    documents = std::string(temp) + "hxmain" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(documents.c_str(), nullptr);
    SetDocumentsFolder(documents.c_str());
    SetProgramFolder("C:\\Program Files\\Halvex");
    gHalvexCreateInstance = &DoubleCreateInstance;
    TDoubleScript script;
    script.mutexPrefix = "hxmain" + std::to_string(GetCurrentProcessId());
    script.receivers.push_back({"WIDE0032", false, 32});
    SetDoubleScript(script);
    ASSERT_TRUE(DoubleCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&device)));
    HalvexDeviceInfo info = {};
    std::strcpy(info.SerialNumber, "WIDE0032");
    ASSERT_TRUE(device->Open(&info));
    // Drops the calls made by the set-up, so that entry 0 of the recorded list is the window's own
    // first call.
    ClearDoubleCalls();
  }
  void TearDown() override {
    if (device) device->Release();
    // An expectation rather than an assertion, so a leaked object is reported and the folders and
    // globals are still reset.
    EXPECT_EQ(LiveDoubleObjects(), 0);
    RemoveDirectoryA((documents + "\\Quellant\\Halvex").c_str());
    RemoveDirectoryA((documents + "\\Quellant").c_str());
    RemoveDirectoryA(documents.c_str());
    SetDocumentsFolder("");
    SetProgramFolder("");
    gHalvexCreateInstance = nullptr;
  }

  std::string documents;
  IHalvexDevice* device = nullptr;
};

}  // namespace

TEST_F(MainWindowTest, ConstructionRegistersTheCallbackFirstAndReadsTheReceiver) {
  TK418window* window = new TK418window(device);
  std::vector<std::string> calls = DoubleCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "SetCallback") << "before anything a callback could reach exists";
  // The cast matters: a base class subobject can lie at another address than the window itself,
  // and the device holds the interface pointer.
  EXPECT_EQ(device->GetCallback(), static_cast<IHalvexDeviceCallback*>(window));
  EXPECT_EQ(calls[1], "GetDeviceInfo");
  // Entries 2 to 4 are one query per DDC type, in index order; the lists checked below are indexed
  // by the same type number.
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.begin() + 5),
            (std::vector<std::string>{"GetDDCInfo 0", "GetDDCInfo 1", "GetDDCInfo 2"}));

  TK418windowData* data = window->GetData();
  EXPECT_EQ(data->Device, device);
  EXPECT_EQ(data->Window, window);
  EXPECT_EQ(data->DeviceInfo.ChannelCount, 20u) << "32 reported channels are held at 20";
  EXPECT_EQ(std::string(data->DeviceInfo.SerialNumber), "WIDE0032");
  ASSERT_EQ(data->DDCBandwidths.GetCount(), 3);
  EXPECT_EQ(data->DDCBandwidths.GetValue(2), 100000u);
  EXPECT_EQ(data->DDCSampleRates.GetValue(1), 64000u);
  EXPECT_EQ(data->DDCBitsPerSample.GetValue(2), 32u);
  EXPECT_NE(data->EEPROM, nullptr);
  EXPECT_NE(data->SpectrumCompensation, nullptr);
  EXPECT_EQ(data->EEPROM->GetDevice(), device);
  EXPECT_GE(data->ProcessorCount, 1u);
  EXPECT_EQ(std::string(data->UserDataFolder.GetText()), documents + "\\Quellant\\Halvex\\");
  EXPECT_EQ(std::string(data->DefsFolder.GetText()), "C:\\Program Files\\Halvex\\Defs\\");
  EXPECT_NE(GetFileAttributesA(data->UserDataFolder.GetText()), INVALID_FILE_ATTRIBUTES) << "created";
  // The map has an entry for each of the 20 allowed channels, and -1 marks every one as unassigned
  // at the start.
  for (int n = 0; n < 20; ++n) EXPECT_EQ(data->ChannelMap[n], -1);

  HWND handle = window->GetHandle();
  char caption[64] = {};
  GetWindowTextA(handle, caption, sizeof caption);
  EXPECT_STREQ(caption, "VQ-Halvex");
  RECT r;
  GetWindowRect(handle, &r);
  // Only the width allows for the sizing frame: with a frame of 4 pixels the window is 1032 wide,
  // while its height is 600 in all.
  EXPECT_EQ(r.right - r.left, 1024 + 2 * GetSystemMetrics(SM_CXSIZEFRAME));
  EXPECT_EQ(r.bottom - r.top, 600);
  // Both halves are integer divisions, so an odd width or screen size may shift the middle by one
  // pixel.
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1) << "centred";
  const DWORD style = DWORD(GetWindowLongA(handle, GWL_STYLE));
  // Each value is compared whole, not just tested for non-zero, because WS_CAPTION consists of two
  // bits and one alone would not make a caption.
  for (DWORD bit : {DWORD(WS_POPUP), DWORD(WS_CLIPCHILDREN), DWORD(WS_CAPTION), DWORD(WS_SYSMENU),
                    DWORD(WS_THICKFRAME), DWORD(WS_MINIMIZEBOX), DWORD(WS_MAXIMIZEBOX)})
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  EXPECT_TRUE(IsWindowVisible(handle)) << "not hosted: shown at once";
  EXPECT_NE(SendMessageA(handle, WM_GETICON, ICON_BIG, 0), 0) << "the program icon";
  EXPECT_EQ(gHostLink.mainWindow, window);
  EXPECT_EQ(gApplication.GetMainWindow(), window);
  // A non-zero answer tells Windows that the background is dealt with, so it is not erased before
  // painting.
  EXPECT_EQ(window->DoOnEraseBackground(nullptr), 1);

  ClearDoubleCalls();
  delete window;
  calls = DoubleCalls();
  // The order is part of the check: the stream stops before the power goes off, and only then are
  // the auxiliary objects released. Each of them holds a device reference, so the count falls from
  // 3 to 2 and then to 1, the last one being the fixture's, which TearDown gives back.
  EXPECT_EQ(calls, (std::vector<std::string>{"StopIF", "SetPower 0", "EEPROM Release", "Release 2",
                                              "Compensation Release", "Release 1"}))
      << "each auxiliary object gives back its own reference; the device stays";
  EXPECT_EQ(gHostLink.mainWindow, nullptr);
  EXPECT_TRUE(gApplication.IsTerminated()) << "the message loop ends with the window";
}

TEST_F(MainWindowTest, WithoutAuxiliaryObjectsTheWindowStillStands) {
  TDoubleScript script;
  script.noAux = true;
  script.mutexPrefix = "hxmain" + std::to_string(GetCurrentProcessId());
  // The new script replaces the one from SetUp after the device was opened, so it affects only
  // what the window asks for from here on.
  SetDoubleScript(script);
  TK418window* window = new TK418window(device);
  EXPECT_EQ(window->GetData()->EEPROM, nullptr);
  EXPECT_EQ(window->GetData()->SpectrumCompensation, nullptr);
  ClearDoubleCalls();
  delete window;
  // With both pointers null the destructor makes no release calls at all, which also shows that
  // the window gives back no device reference of its own.
  EXPECT_EQ(DoubleCalls(), (std::vector<std::string>{"StopIF", "SetPower 0"}));
}

TEST_F(MainWindowTest, AHostedWindowStartsHidden) {
  // The flag must be cleared before construction, since the constructor decides whether to show
  // the window. It is global, so it is set back at the end for the tests that follow; the check
  // between is an EXPECT, which lets a failing run reach that line.
  gHostLink.windowsVisible = false;
  TK418window* window = new TK418window(device);
  EXPECT_FALSE(IsWindowVisible(window->GetHandle()));
  delete window;
  gHostLink.windowsVisible = true;
}
