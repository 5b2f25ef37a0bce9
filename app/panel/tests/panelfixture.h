// The receiver panel's window tests on the receiver library's simulated
// receiver: the main window built over it with the input seam (keys,
// cursor, timers that tick only when a test ticks them), popup menus
// answered through the tracking hook, and one channel placed at will.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../vuzez/framework/tests/inputfixture.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mymenu.h"
#include "myregistry.h"
#include "panelUnit.h"
#include "startupglobals.h"
#include "texttable.h"
#include "windowfixture.h"

// What the tracking hook saw and what it picks (a prefix of an item's text).
struct TPanelMenuPick {
  std::string item;
  int tracked = 0;
  std::vector<std::string> texts;
};
inline TPanelMenuPick gPick;

inline UINT FindPanelMenuItem(HMENU menu, const std::string& prefix) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      if (UINT id = FindPanelMenuItem(sub, prefix)) return id;
      continue;
    }
    char text[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (!prefix.empty() && std::strncmp(text, prefix.c_str(), prefix.size()) == 0) return GetMenuItemID(menu, i);
  }
  return 0;
}

inline UINT AnswerPanelMenu(HMENU menu, UINT, int, int, HWND) {
  ++gPick.tracked;
  gPick.texts.clear();
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    gPick.texts.push_back(text);
  }
  return FindPanelMenuItem(menu, gPick.item);
}

class TPanelSimFixture : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxpsim", false);
    device->Release();
    device = nullptr;
    api = LoadLibraryA("HalvexAPI.dll");
    ASSERT_NE(api, nullptr);
    gHalvexCreateInstance =
        reinterpret_cast<PHALVEX_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(api, "CreateInstance")));
    ASSERT_NE(gHalvexCreateInstance, nullptr);
    ASSERT_TRUE(gHalvexCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&device)));
    ASSERT_TRUE(device->Open(nullptr));
    input = std::make_unique<TInputFixture>();
    SetTrackPopupHook(&AnswerPanelMenu);
    gPick = TPanelMenuPick();
    BeforeWindow();
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    // One channel, kept for the whole test: the others go before any of
    // them streams (channels removed while their audio runs have tests of
    // their own).
    while (data->RXCount > 1) panel->RemoveChannel(data->RXCount - 1);
    Pump();
  }
  void TearDown() override {
    Pump();
    delete window;
    SetTrackPopupHook(nullptr);
    SetMainClockSeam(nullptr);
    input.reset();
    TK418WindowFixture::TearDown();
    if (api) FreeLibrary(api);
  }
  // Settings stored before the window loads them.
  virtual void BeforeWindow() {}
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // The channel at f with its defaults on a band centred on it, in the
  // mode of that index with that bandwidth; the scopes and controls set up
  // from it.
  TK418virtDemod* Place(uint64_t f, int modeIndex, int bandwidth) {
    panel->SetDDCFrequency(f);
    TmyRegistry scratch(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    scratch.OpenKey((root + "\\scratch").c_str(), 1, KEY_ALL_ACCESS);
    if (data->RXCount == 0) panel->AddChannel(false);
    TK418virtDemod* channel = panel->GetDemod(0);
    channel->LoadSettings(&scratch);
    channel->SetFreq(static_cast<int64_t>(f), 0, false);
    panel->SetActiveChannel(0);
    channel->SetMode(static_cast<unsigned>(modeIndex));
    channel->SetBandwidth(bandwidth);
    SetUpScopes();
    return channel;
  }
  void SetUpScopes() {
    Pump();
    panel->PostSetupScopes();
    Pump();
  }
  uint32_t Rate() { return data->DDCSampleRates.GetValue(data->DDCType); }
  int64_t Ddc() { return static_cast<int64_t>(data->DDCFrequency); }

  HMODULE api = nullptr;
  std::unique_ptr<TInputFixture> input;
  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
};
