// Test support: "vmqwave.dll" loaded by name as the program loads it, its
// objects held for one test, callbacks that record every notification with
// its thread, a fresh folder per test, and recordings of known content.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "makerdll_testing.h"
#include "vmqwave.h"

namespace vmqwave_test {

inline PVMQWAVE_CREATE_INSTANCE CreateInstanceEntry() {
  static const PVMQWAVE_CREATE_INSTANCE entry = makerdll_test::LoadEntry("vmqwave.dll");
  return entry;
}

// One object of the library, released at the end of the scope.
template <class I>
struct TObject : makerdll_test::TObject<I> {
  explicit TObject(uint32_t id) : makerdll_test::TObject<I>(CreateInstanceEntry(), id) {}
};

using makerdll_test::SlotOf;

// One notification as it arrived.
struct TNote {
  TNote(int32_t c, DWORD t) : code(c), thread(t) {}
  int32_t code;
  DWORD thread;
  std::wstring name;      // codes 8 and 11
  uint64_t a = 0, b = 0;  // code 10: bytes and time; code 1: error and part; code 17: flags
  uint64_t formatWord = 0;  // code 16
};

class TNotes {
 public:
  void Add(TNote n) {
    std::lock_guard<std::mutex> g(m_);
    notes_.push_back(std::move(n));
    cv_.notify_all();
  }
  // Waits until a notification of `code` has arrived (at most 10 s).
  bool WaitFor(int32_t code, size_t count = 1) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::seconds(10), [&] { return Count(code) >= count; });
  }
  std::vector<TNote> All() {
    std::lock_guard<std::mutex> g(m_);
    return notes_;
  }
  std::vector<TNote> Of(int32_t code) {
    std::lock_guard<std::mutex> g(m_);
    std::vector<TNote> out;
    for (const TNote& n : notes_)
      if (n.code == code) out.push_back(n);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(m_);
    notes_.clear();
  }

 private:
  size_t Count(int32_t code) const {
    size_t n = 0;
    for (const TNote& x : notes_) n += x.code == code;
    return n;
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<TNote> notes_;
};

class TWriterCallback : public IVmqWaveFileWriterCallback {
 public:
  void Notify(IVmqWaveFileWriter*, int32_t code, void* p1, void* p2) override {
    TNote n{code, GetCurrentThreadId()};
    if (code == VMQ_NOTIFY_FILE_NAME || code == VMQ_NOTIFY_FILE_EXISTS) n.name = static_cast<const wchar_t*>(p1);
    if (code == VMQ_NOTIFY_SIZES) n.a = *static_cast<uint64_t*>(p1), n.b = *static_cast<uint64_t*>(p2);
    if (code == VMQ_NOTIFY_ERROR) n.a = uintptr_t(p1), n.b = uintptr_t(p2);
    if (code == VMQ_NOTIFY_FILE_EXISTS) std::memcpy(p1, &answer, 4);
    notes.Add(std::move(n));
  }
  uint32_t answer = 0;  // to notification 11
  TNotes notes;
};

class TPlayerCallback : public IVmqWavePlayerCallback {
 public:
  void Notify(IVmqWavePlayer*, int32_t code, uintptr_t p1, void* p2) override {
    TNote n{code, GetCurrentThreadId()};
    if (code == VMQ_NOTIFY_FILE_NAME) n.name = reinterpret_cast<const wchar_t*>(p1);
    if (code == VMQ_NOTIFY_FORMAT) {
      std::memcpy(&n.formatWord, reinterpret_cast<const uint8_t*>(p1) + 1, 8);  // unaligned, at byte 1
      if (deliver.BitsPerSample) std::memcpy(p2, &deliver, sizeof deliver);
    }
    if (code == VMQ_NOTIFY_METADATA) n.a = p1;
    notes.Add(std::move(n));
  }
  VmqSampleType deliver = {0, 0};  // the answer to notification 16; 0 bits: leave it
  TNotes notes;
};

// A fresh folder ".\out\<suite>.<test>" below the working directory.
inline std::wstring TestFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  CreateDirectoryW(L"out", nullptr);
  std::wstring dir = L"out\\" + std::wstring(name.begin(), name.end());
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring f = dir + L"\\" + fd.cFileName;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (fd.cFileName[0] != L'.') RemoveDirectoryW(f.c_str());
      } else {
        SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(f.c_str());
      }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir + L"\\";
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A stream as the recorders give it: kind, layout and rate.
struct TStream {
  uint32_t kind;     // VMQ_KIND_*
  uint32_t bits;     // of the format word
  uint32_t rate;
  VmqSampleType sample;
  uint32_t Channels() const { return kind == VMQ_KIND_DDC ? 2 : 1; }
  uint32_t BytesPerPoint() const { return Channels() * sample.BitsPerSample / 8; }
  uint64_t Word() const { return VmqFormatWord(kind, bits, rate); }
};
inline const TStream kAudio = {VMQ_KIND_AUDIO, 16, 48000, {1, 32}};
inline const TStream kDDC = {VMQ_KIND_DDC, 32, 50000, {0, 32}};

inline BOOL SetStreamFormat(IVmqWaveFileWriter* w, const TStream& s) {
  const uint64_t word = s.Word();
  return s.kind == VMQ_KIND_AUDIO ? w->SetFormat(VMQ_CLASS_AUDIO, 0, VMQ_CODE_MONO, &word, &s.sample)
                                  : w->SetFormat(VMQ_CLASS_DDC, 0, VMQ_CODE_IQ, &word, &s.sample);
}

// Sample bytes of point p (a pattern no two points share).
inline void FillPoint(const TStream& s, uint64_t p, uint8_t* out) {
  for (uint32_t c = 0; c < s.Channels(); ++c) {
    const uint32_t v = uint32_t(p * 2 + c);
    if (s.sample.FloatSamples) {
      const float f = float(int32_t(v % 20001) - 10000) / 10001.0f;
      std::memcpy(out + 4 * c, &f, 4);
    } else if (s.sample.BitsPerSample == 32) {
      const int32_t i = int32_t(v * 2654435761u);
      std::memcpy(out + 4 * c, &i, 4);
    } else {
      const int16_t i = int16_t(v * 40503u);
      std::memcpy(out + 2 * c, &i, 2);
    }
  }
}

// What a recording carries, block by block.
struct TRecorded {
  std::vector<uint8_t> samples;
  std::vector<uint64_t> blockFrequency;  // item 1 of each block
  std::vector<uint8_t> curve;            // item 2 (128 bytes), set once at the start
};

// Writes `blocks` blocks of `points` points with items 1, 2 and 3 set before
// every block (the frequency changes every 4 blocks), as a recorder does.
inline TRecorded WriteBlocks(IVmqWaveFileWriter* w, const TStream& s, uint32_t blocks, uint32_t points,
                             uint64_t firstPoint = 0) {
  TRecorded r;
  r.curve.resize(128);
  for (size_t i = 0; i < r.curve.size(); ++i) r.curve[i] = uint8_t(i * 7 + 1);
  std::vector<uint8_t> block(size_t(points) * s.BytesPerPoint());
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint32_t p = 0; p < points; ++p) FillPoint(s, firstPoint + uint64_t(b) * points + p, &block[p * s.BytesPerPoint()]);
    const uint64_t f = 7000000 + 1000 * (b / 4);
    const uint8_t mode = 5;
    w->SetMetadata(VMQ_ITEM_FREQUENCY, &f, 8);
    w->SetMetadata(VMQ_ITEM_CORRECTION, r.curve.data(), 128);
    w->SetMetadata(3, &mode, 1);
    w->Write(block.data(), points, 0);
    r.samples.insert(r.samples.end(), block.begin(), block.end());
    r.blockFrequency.push_back(f);
  }
  return r;
}

}  // namespace vmqwave_test
