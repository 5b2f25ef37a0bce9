// A main window's surroundings for the window tests: temporary user-data
// and program folders, a settings root of the test's own (deleted before
// and after), the scripted receiver "WIDE0032" opened, and optionally the
// DSP library's transform.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apidouble.h"
#include "appfolders.h"
#include "mainsettings.h"
#include "startup.h"

class TK418WindowFixture : public ::testing::Test {
protected:
  // tag names the folders, the settings root and the receivers' mutexes.
  void Prepare(const char* tag, bool transform, uint32_t channels = 32) {
    const std::string id = std::string(tag) + std::to_string(GetCurrentProcessId());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    documents = std::string(temp) + id;
    CreateDirectoryA(documents.c_str(), nullptr);
    SetDocumentsFolder(documents.c_str());
    SetProgramFolder("C:\\Program Files\\Halvex");
    root = "Software\\" + id;
    key = root + "\\WIDE0032";
    RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());
    SetSettingsRoot((root + "\\").c_str());
    if (transform) {
      dsp = LoadLibraryA("ruzodu.dll");
      ASSERT_NE(dsp, nullptr);
      gRuzOduCreateInstance =
          reinterpret_cast<PRUZODU_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(dsp, "CreateInstance")));
      ASSERT_NE(gRuzOduCreateInstance, nullptr);
    }
    gHalvexCreateInstance = &DoubleCreateInstance;
    TDoubleScript script;
    script.mutexPrefix = id;
    script.receivers.push_back({"WIDE0032", false, channels});
    SetDoubleScript(script);
    ASSERT_TRUE(DoubleCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&device)));
    HalvexDeviceInfo info = {};
    std::strcpy(info.SerialNumber, "WIDE0032");
    ASSERT_TRUE(device->Open(&info));
    ClearDoubleCalls();
  }
  void TearDown() override {
    if (device) device->Release();
    device = nullptr;
    gRuzOduCreateInstance = nullptr;
    if (dsp) FreeLibrary(dsp);
    dsp = nullptr;
    // Every main window writes its memory and task files at the end.
    DeleteFileA((documents + "\\Quellant\\Halvex\\Memory.k4m").c_str());
    DeleteFileA((documents + "\\Quellant\\Halvex\\Scheduler.k4s").c_str());
    RemoveDirectoryA((documents + "\\Quellant\\Halvex").c_str());
    RemoveDirectoryA((documents + "\\Quellant").c_str());
    RemoveDirectoryA(documents.c_str());
    SetDocumentsFolder("");
    SetProgramFolder("");
    gHalvexCreateInstance = nullptr;
    RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());
    SetSettingsRoot(nullptr);
  }

  // A REG_DWORD under the receiver's key, stored before a window loads it or
  // read back after its destructor saved it (`missing` when absent).
  void StoreDword(const char* name, DWORD value) {
    HKEY stored;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stored, nullptr), 0);
    RegSetValueExA(stored, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(stored);
  }
  // A REG_DWORD under the receiver panel's key "Panel1", before a window
  // loads it.
  void StorePanelDword(const char* name, DWORD value) {
    HKEY stored;
    const std::string panel = key + "\\Panel1";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, panel.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stored, nullptr), 0);
    RegSetValueExA(stored, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(stored);
  }
  // The window starts without the three channels of a first start.
  void StartWithoutChannels() { StorePanelDword("DemodsCount", 0); }
  // The receiver panel's stored DDC centre ("DDC1Frequency", 8 bytes).
  void StorePanelDDCFrequency(uint64_t hz) {
    HKEY stored;
    const std::string panel = key + "\\Panel1";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, panel.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stored, nullptr), 0);
    RegSetValueExA(stored, "DDC1Frequency", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&hz), sizeof hz);
    RegCloseKey(stored);
  }
  DWORD StoredDword(const char* name, DWORD missing = 0xA5A5A5A5) {
    DWORD value = missing, size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
      return missing;
    return value;
  }

  std::string documents, root, key;
  HMODULE dsp = nullptr;
  IHalvexDevice* device = nullptr;
};
