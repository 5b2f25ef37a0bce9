// The surroundings of a channel under test: a state block on the scripted
// receiver double (DDC1 100 kHz wide, DDC2 32 kHz at 20 kHz bandwidth), the
// DSP library loaded, a registry key and a user data folder of the test's
// own, fake wave outputs that keep their blocks until the test releases
// them, a fake virtual-sound-card driver, a clock the test drives and a
// capture of the trace lines.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418audiosink.h"
#include "k418hostlink.h"
#include "k418windowdata.h"
#include "mainclock.h"
#include "myobject.h"
#include "myregistry.h"
#include "texttable.h"

// A wave output that plays nothing: full blocks stay queued until Release.
class TFakeSink : public TK418AudioSink {
public:
  TFakeSink(int device, int rate, int channels, int bits, unsigned count, int bytes)
      : device(device), rate(rate), channels(channels), bits(bits), count(count > 128 ? 128 : count), blockBytes(bytes) {
    std::lock_guard<std::mutex> hold(Lock());
    Live().push_back(this);
    ++Created();
  }
  ~TFakeSink() override {
    std::lock_guard<std::mutex> hold(Lock());
    Live().erase(std::find(Live().begin(), Live().end(), this));
    CloseHandle(reached);
  }
  // Waits (at most 10 s) until bytes have been written in all.
  bool WaitForBytes(size_t bytes) {
    {
      std::lock_guard<std::mutex> hold(Lock());
      if (written.size() >= bytes) return true;
      target = bytes;
      ResetEvent(reached);
    }
    return WaitForSingleObject(reached, 10000) == WAIT_OBJECT_0;
  }
  bool Write(const void* data, unsigned bytes) override {
    std::lock_guard<std::mutex> hold(Lock());
    ++writes;
    if (queued >= static_cast<int>(count)) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    written.insert(written.end(), p, p + bytes);
    if (target && written.size() >= target) SetEvent(reached);
    fill += bytes;
    while (blockBytes > 0 && fill >= static_cast<unsigned>(blockBytes)) {
      fill -= blockBytes;
      if (!Drains()) ++queued;
    }
    return true;
  }
  int GetQueued() override { return queued; }
  unsigned GetBufferCount() override { return count; }
  bool Reset() override {
    std::lock_guard<std::mutex> hold(Lock());
    queued = 0;
    fill = 0;
    ++resets;
    return true;
  }
  void ResetRateMeter() override {}
  double GetMeasuredRate() override { return 0; }
  // The device hands back n blocks.
  void Release(int n) {
    std::lock_guard<std::mutex> hold(Lock());
    queued = std::max(0, queued.load() - n);
  }
  std::vector<int16_t> Samples() {
    std::lock_guard<std::mutex> hold(Lock());
    std::vector<int16_t> s(written.size() / 2);
    std::memcpy(s.data(), written.data(), s.size() * 2);
    return s;
  }
  void ClearWritten() {
    std::lock_guard<std::mutex> hold(Lock());
    written.clear();
    writes = 0;
  }

  static TK418AudioSink* Make(int device, int rate, int channels, int bits, unsigned count, int bytes) {
    return new TFakeSink(device, rate, channels, bits, count, bytes);
  }
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  // While set, blocks are played at once: nothing stays queued.
  static bool& Drains() {
    static bool drains = false;
    return drains;
  }
  static std::vector<TFakeSink*>& Live() {
    static std::vector<TFakeSink*> list;
    return list;
  }
  static int& Created() {
    static int n = 0;
    return n;
  }

  const int device, rate, channels, bits;
  const unsigned count;
  const int blockBytes;
  std::atomic<int> queued{0};
  unsigned fill = 0;
  int resets = 0;
  int writes = 0;
  std::vector<uint8_t> written;
  size_t target = 0;
  HANDLE reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

class ChannelFixture : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string id = std::string("chan") + std::to_string(GetCurrentProcessId()) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder = std::string(temp) + id + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    keyPath = "Software\\" + id;
    RegDeleteTreeA(HKEY_CURRENT_USER, keyPath.c_str());

    dsp = LoadLibraryA("ruzodu.dll");
    ASSERT_NE(dsp, nullptr);
    gRuzOduCreateInstance =
        reinterpret_cast<PRUZODU_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(dsp, "CreateInstance")));
    SetAudioSinkFactory(&TFakeSink::Make);
    TK418VscDriver driver{&FakeOpenVsc, &FakeQueryVsc};
    SetVscDriver(&driver);
    TK418ClockSeam clock;
    clock.tickCount = &Tick;
    clock.now = [](bool) -> int64_t { return 0; };
    clock.processTimes = [](int64_t* k, int64_t* u) -> BOOL { *k = *u = 0; return TRUE; };
    SetMainClockSeam(&clock);
    gTick = 100000;
    SetDebugOutputSink(&CaptureTrace, nullptr);

    TDoubleScript script;
    script.mutexPrefix = id;
    SetDoubleScript(script);
    ASSERT_TRUE(DoubleCreateInstance(IID_IHalvexDevice, reinterpret_cast<void**>(&device)));
    ASSERT_TRUE(device->Open(nullptr));
    data.Device = device;
    data.UserDataFolder = folder.c_str();
    // DDC type 0: 32 kHz, 20 kHz wide; type 2: 128 kHz, 100 kHz wide.
    const uint32_t rates[3] = {32000, 64000, 128000}, widths[3] = {20000, 50000, 100000};
    for (int i = 0; i < 3; ++i) {
      data.DDCSampleRates.Insert(rates[i], static_cast<unsigned>(-1));
      data.DDCBandwidths.Insert(widths[i], static_cast<unsigned>(-1));
    }
    data.DDCType = 2;
    data.DDC2Type = 0;
    data.DDCFrequency = 10000000;
    data.AudioMinBlocks = 5;
    data.AudioMaxBlocks = 20;
    data.ExtraClientAudioBuffer = 2;
    data.VSC_SR_IF = 32000;
    data.VSC_SR_Audio = 32000;
    data.VSC_BuffSize = 200;
    data.VSC_BuffCount = 10;
    data.DemodTaps = 200;
    data.AMSrangeTune = 3000;
    data.AMSrangeLock = 100;
    gHostLink.muted = false;
    LoadTextTable();
    ClearDoubleCalls();
    ClearTrace();
  }

  void TearDown() override {
    demod.reset();
    SetDebugOutputSink(nullptr, nullptr);
    SetMainClockSeam(nullptr);
    SetVscDriver(nullptr);
    SetAudioSinkFactory(nullptr);
    if (device) device->Release();
    device = nullptr;
    gRuzOduCreateInstance = nullptr;
    if (dsp) FreeLibrary(dsp);
    dsp = nullptr;
    RegDeleteTreeA(HKEY_CURRENT_USER, keyPath.c_str());
    RemoveDirectoryA(folder.c_str());
    gHostLink.muted = false;
  }

  // A channel named "RX1" on channel 0, loaded from the test's key.
  TK418virtDemod* Make(int index = 0) {
    demod.reset(new TK418virtDemod(index == 0 ? "RX1" : "RX2", &data));
    demod->SetChannelIndex(index);
    TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    EXPECT_TRUE(key.OpenKey(keyPath.c_str(), 1, KEY_ALL_ACCESS));
    demod->LoadSettings(&key);
    return demod.get();
  }
  void Save() {
    TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    ASSERT_TRUE(key.OpenKey(keyPath.c_str(), 1, KEY_ALL_ACCESS));
    demod->SaveSettings(&key);
  }
  // Values under the channel's key (sub: a mode's subkey, or "").
  void StoreDword(const std::string& sub, const char* name, DWORD value) {
    HKEY k;
    const std::string path = sub.empty() ? keyPath : keyPath + "\\" + sub;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
  }
  void StoreBinary(const std::string& sub, const char* name, const void* bytes, DWORD size) {
    HKEY k;
    const std::string path = sub.empty() ? keyPath : keyPath + "\\" + sub;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    RegSetValueExA(k, name, 0, REG_BINARY, static_cast<const BYTE*>(bytes), size);
    RegCloseKey(k);
  }
  void StoreString(const char* name, const char* text) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(k);
  }
  DWORD StoredDword(const std::string& sub, const char* name, DWORD missing = 0xA5A5A5A5) {
    DWORD value = missing, size = sizeof value;
    const std::string path = sub.empty() ? keyPath : keyPath + "\\" + sub;
    if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
      return missing;
    return value;
  }

  // The fake outputs alive now, in the order they were made.
  static std::vector<TFakeSink*> Sinks() {
    std::lock_guard<std::mutex> hold(TFakeSink::Lock());
    return TFakeSink::Live();
  }
  static TFakeSink* SinkOf(int channels, int rate) {
    for (TFakeSink* s : Sinks())
      if (s->channels == channels && s->rate == rate) return s;
    return nullptr;
  }
  // The sound card's output: 48 kHz stereo, 3840-byte blocks.
  static TFakeSink* SoundCard() {
    for (TFakeSink* s : Sinks())
      if (s->blockBytes == 3840 && s->channels == 2 && s->rate == 48000) return s;
    return nullptr;
  }

  static DWORD Tick() { return gTick; }
  static bool FakeOpenVsc(HANDLE* first, HANDLE* second) {
    *first = *second = INVALID_HANDLE_VALUE;
    return false;
  }
  static int FakeQueryVsc(HANDLE) { return 4242; }
  static void CaptureTrace(void*, const char* text, unsigned length) {
    std::lock_guard<std::mutex> hold(TraceLock());
    Trace().emplace_back(text, length);
  }
  static std::mutex& TraceLock() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Trace() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void ClearTrace() {
    std::lock_guard<std::mutex> hold(TraceLock());
    Trace().clear();
  }
  static int TraceCount(const char* part) {
    std::lock_guard<std::mutex> hold(TraceLock());
    int n = 0;
    for (const std::string& line : Trace())
      if (line.find(part) != std::string::npos) ++n;
    return n;
  }
  static int CallCount(const std::string& prefix) {
    int n = 0;
    for (const std::string& c : DoubleCalls())
      if (c.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  TDoubleChannel* Channel(uint32_t ch = 0) { return DoubleChannel(device, ch); }

  static inline DWORD gTick = 0;
  TK418windowData data;
  IHalvexDevice* device = nullptr;
  HMODULE dsp = nullptr;
  std::string folder, keyPath;
  std::unique_ptr<TK418virtDemod> demod;
};
