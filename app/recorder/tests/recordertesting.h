// Test support of the recorder tests: "vmqwave.dll" loaded by name behind a
// writer that logs every call before passing it on (the metadata before each
// block, the format, the open flags), a scripted network link, the timer
// seam, a folder of the test's own and a main window on the scripted
// receiver (message 2024 goes through it).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "k418recorder.h"
#include "messagepump.h"
#include "mainUnit.h"
#include "mystringlist.h"
#include "recorders.h"
#include "startupglobals.h"
#include "windowfixture.h"

namespace rectest {

using testpump::Pump;
using testpump::PumpUntil;
using testpump::RunPumping;

// Lets recorders run against the real wave library while a test reads what they did to it. The
// fixture installs LoggingCreate as the program's create function, so a writer made through it
// comes wrapped in TLoggingWriter, which adds a text line to gWriterLog before it calls the
// library. Timers go to two fake functions that just note periods and ids; a test fires one by
// handing its id to DispatchTimer. Blocks may be written on stream threads, so each log method
// takes the mutex, and lines and threads grow and clear together because one index serves both.
struct TLog {
  std::mutex m;
  std::vector<std::string> lines;
  std::vector<DWORD> threads;
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> g(m);
    lines.push_back(s);
    threads.push_back(GetCurrentThreadId());
  }
  // Returns a copy, so a test can walk the lines while another thread still adds to the log.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> g(m);
    return lines;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(m);
    lines.clear();
    threads.clear();
  }
  // Compares only the start of a line: "Open" counts every open whatever its path, and "Write 1"
  // would count "Write 16" too.
  int Count(const std::string& prefix) {
    std::lock_guard<std::mutex> g(m);
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // The thread of the first matching line, or 0 when none matches, which is no valid thread id.
  DWORD ThreadOf(const std::string& prefix) {
    std::lock_guard<std::mutex> g(m);
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return threads[i];
    return 0;
  }
};

inline TLog gWriterLog;
// LoggingCreate calls this without a null check, so SetUp fills it in before it installs
// LoggingCreate.
inline PVMQWAVE_CREATE_INSTANCE gRealCreate = nullptr;

// Two digits per byte in memory order, so the 64-bit frequency 14200000 (0xD8ACC0) reads
// "c0acd80000000000" on a little-endian machine.
inline std::string Hex(const void* data, uint32_t size) {
  std::string s;
  char b[4];
  for (uint32_t i = 0; i < size; ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(data)[i]);
    s += b;
  }
  return s;
}

inline std::string Narrow(const wchar_t* w) {
  char b[2048] = {};
  WideCharToMultiByte(CP_ACP, 0, w, -1, b, sizeof b, nullptr, nullptr);
  return b;
}

// The library's writer with every call logged first.
class TLoggingWriter final : public IVmqWaveFileWriter {
public:
  // Takes over the caller's reference without adding one; the wrapper keeps no count of its own.
  explicit TLoggingWriter(IVmqWaveFileWriter* real) : w(real) {}
  uint32_t AddRef() override { return w->AddRef(); }
  uint32_t Release() override {
    // The real writer's count decides for both objects: when it reaches 0 the wrapper goes with
    // it, so w must not be used after that.
    const uint32_t left = w->Release();
    if (left == 0) delete this;
    return left;
  }
  BOOL SetCallback(IVmqWaveFileWriterCallback* c) override { return w->SetCallback(c); }
  BOOL SetFormat(uint8_t cls, uint32_t reserved, uint32_t code, const uint64_t* word,
                 const VmqSampleType* sample) override {
    char b[160];
    std::snprintf(b, sizeof b, "SetFormat %u %u %u %016llx %u %u", cls, reserved, code,
                  static_cast<unsigned long long>(*word), sample->FloatSamples, sample->BitsPerSample);
    gWriterLog.Add(b);
    return w->SetFormat(cls, reserved, code, word, sample);
  }
  BOOL SetOption(uint32_t o) override {
    gWriterLog.Add("SetOption " + std::to_string(o));
    return w->SetOption(o);
  }
  BOOL SetPreBuffer(uint32_t t) override {
    gWriterLog.Add("SetPreBuffer " + std::to_string(t));
    return w->SetPreBuffer(t);
  }
  BOOL Open(const wchar_t* path, uint32_t flags) override {
    // Logged before the call, so an open that the library refuses still leaves its line.
    gWriterLog.Add("Open " + Narrow(path) + " " + std::to_string(flags));
    return w->Open(path, flags);
  }
  BOOL Close() override {
    gWriterLog.Add("Close");
    return w->Close();
  }
  // The state queries are passed on without a line, as tests compare exact line counts around a
  // block.
  BOOL IsOpen() override { return w->IsOpen(); }
  uint32_t GetBufferState() override { return w->GetBufferState(); }
  uint32_t GetError() override { return w->GetError(); }
  BOOL SetSplitSize(int32_t mb) override {
    gWriterLog.Add("SetSplitSize " + std::to_string(mb));
    return w->SetSplitSize(mb);
  }
  BOOL Write(const void* samples, uint32_t points, uint32_t reserved) override {
    gWriterLog.Add("Write " + std::to_string(points));
    return w->Write(samples, points, reserved);
  }
  BOOL Pause() override {
    gWriterLog.Add("Pause");
    return w->Pause();
  }
  BOOL Resume() override {
    gWriterLog.Add("Resume");
    return w->Resume();
  }
  BOOL SetMetadata(int32_t item, const void* data, uint32_t size) override {
    gWriterLog.Add("Item " + std::to_string(item) + " " + Hex(data, size));
    return w->SetMetadata(item, data, size);
  }

private:
  ~TLoggingWriter() = default;
  IVmqWaveFileWriter* w;
};

// Wraps writers only; other objects are handed out as the library made them.
inline BOOL __stdcall LoggingCreate(uint32_t id, void** object) {
  if (!gRealCreate(id, object)) return FALSE;
  if (id == VMQWAVE_ID_WRITER) *object = static_cast<IVmqWaveFileWriter*>(new TLoggingWriter(static_cast<IVmqWaveFileWriter*>(*object)));
  return TRUE;
}

// A network link that records what it was asked to send.
class TScriptedLink : public TK418RecorderNetLink {
public:
  bool client = false, serving = false;
  std::vector<std::string> sent;
  bool IsClientLinkUp() override { return client; }
  bool IsServing() override { return serving; }
  void SendRecordStart(const TmyString& f) override { sent.push_back(std::string("RecordStart ") + f.GetText()); }
  void SendRecorderStop(uint32_t v) override { sent.push_back("RecorderStop " + std::to_string(v)); }
  void SendPlaybackStart(const TmyString& f) override { sent.push_back(std::string("PlaybackStart ") + f.GetText()); }
  void SendRecorderPause(bool p, bool r) override {
    sent.push_back("RecorderPause " + std::to_string(p) + " " + std::to_string(r));
  }
  void SendPlaybackPosition(uint64_t p) override { sent.push_back("PlaybackPosition " + std::to_string(p)); }
  void SendClientRecording(int c, bool r) override {
    sent.push_back("ClientRecording " + std::to_string(c) + " " + std::to_string(r));
  }
  // The numbers keep the parameter order: "Options 0 0 0 0 1 0" is not to the server, loop off,
  // pre-buffer 0, fdt 0, action 1, split off.
  void SendRecorderOptions(bool toServer, int loop, uint32_t pre, int fdt, int action, int split) override {
    char b[96];
    std::snprintf(b, sizeof b, "Options %d %d %u %d %d %d", toServer, loop, pre, fdt, action, split);
    sent.push_back(b);
  }
  void SendRecordingStatus(uint32_t state, uint64_t, uint64_t, const TmyString&, uint32_t, uint32_t) override {
    sent.push_back("RecordingStatus " + std::to_string(state));
  }
  void SendPlaybackStatus(uint32_t state, uint64_t, uint64_t, uint32_t, uint32_t, const TmyString&, uint32_t,
                          uint64_t) override {
    sent.push_back("PlaybackStatus " + std::to_string(state));
  }
  std::vector<std::string> recordings{"Remote.rxw"};  // the server's list
  bool RequestRecordingList(TmyStringList* list) override {
    for (const std::string& name : recordings) list->Add(name.c_str(), -1);
    return true;
  }
};

// Timers: the periods asked for and the ids handed out; the test fires them.
inline std::vector<UINT> gTimerPeriods;
// Holds the timers started and not yet killed, while gTimerPeriods keeps every period asked for
// until it is cleared.
inline std::vector<UINT_PTR> gLiveTimers;
// Ids start at 1001 and are not reused between tests of one run, so an old id cannot match a newer
// timer.
inline UINT_PTR FakeSetTimer(UINT ms) {
  static UINT_PTR next = 1000;
  gTimerPeriods.push_back(ms);
  gLiveTimers.push_back(++next);
  return next;
}
inline void FakeKillTimer(UINT_PTR id) {
  // Ids are unique, so at most one entry goes; an unknown id changes nothing.
  for (size_t i = 0; i < gLiveTimers.size(); ++i)
    if (gLiveTimers[i] == id) gLiveTimers.erase(gLiveTimers.begin() + long(i));
}

class RecorderFixture : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxrec", false);
    wave = LoadLibraryA("vmqwave.dll");
    ASSERT_NE(wave, nullptr);
    gRealCreate = reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
    ASSERT_NE(gRealCreate, nullptr);
    // The create function and the timer seam must be in place before the window is made, because
    // the window brings a recorder of its own.
    gVmqWaveCreateInstance = &LoggingCreate;
    TK418RecorderTimerSeam seam{&FakeSetTimer, &FakeKillTimer};
    SetRecorderTimerSeam(&seam);
    gTimerPeriods.clear();
    gLiveTimers.clear();
    window = new TK418window(device);
    data = window->GetData();
    // The window's own DDC recorder (the receiver panel's) sets its writer
    // up too: each test sees only its own recorders.
    gWriterLog.Clear();
    folder = documents + "\\rec\\";
    CreateDirectoryA(folder.c_str(), nullptr);
  }
  void TearDown() override {
    // A scripted link is a local of the test body and is gone by now, so it is unhooked before the
    // window's recorder is deleted.
    SetRecorderNetLink(nullptr);
    delete window;
    Pump();
    SetRecorderTimerSeam(nullptr);
    gVmqWaveCreateInstance = nullptr;
    gDDCSplitFileSize = 0;
    // The folder and what the test left in it.
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string p = folder + f.cFileName;
        if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveDirectoryA(p.c_str());
        else
          DeleteFileA(p.c_str());
      } while (FindNextFileA(h, &f));
      // An open search handle keeps the folder in use, so it is closed before the folder is
      // removed.
      FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
    // The library stays loaded, as the program keeps it.
    TK418WindowFixture::TearDown();
  }

  // The DDC recorder as the receiver panel makes it, at a DDC type.
  TK418Recorder* MakeDDC(uint32_t rate = 32000, uint32_t bits = 16) {
    auto* r = new TK418Recorder(data, &data->DDCRecording, TK418Recorder::kDDC);
    // The third argument follows the width here: 1 for 32-bit samples, 0 for 16-bit ones.
    r->SetFormat(rate, bits, bits == 32 ? 1 : 0);
    return r;
  }
  // The test owns the recorder and deletes it before the window goes.
  TK418Recorder* MakeAudio() {
    auto* r = new TK418Recorder(data, &data->AudioRecording, TK418Recorder::kAudio);
    r->SetFormat(48000, 32, 2);
    return r;
  }
  std::string Path(const char* name) const { return folder + name; }

  HMODULE wave = nullptr;
  TK418window* window = nullptr;
  TK418windowData* data = nullptr;
  std::string folder;
};

}  // namespace rectest
