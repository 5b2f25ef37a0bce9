// Files that no recorder writes but a user may open: a container whose
// metadata items and blocks alternate for megabytes, and files made of
// hundreds of thousands of empty records. The probe opens each (nothing
// thrown comes out of the library, nothing is read record by record) and
// the player gives the right items back.
#include "vmqwave_testing.h"

#include <cstdio>
#include <memory>

using namespace vmqwave_test;

namespace {

// Writes files of raw records in large pieces.
class TRawFile {
 public:
  explicit TRawFile(const std::wstring& path) : f_(_wfopen(path.c_str(), L"wb")) {}
  ~TRawFile() { Close(); }
  bool Ok() const { return f_ != nullptr; }
  void Put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    buffer_.insert(buffer_.end(), b, b + n);
    if (buffer_.size() >= (1u << 20)) Flush();
  }
  template <class T>
  void PutValue(const T& v) {
    Put(&v, sizeof v);
  }
  void Record(const char (&tag)[5], uint32_t size) {
    Put(tag, 4);
    PutValue(size);
  }
  void Close() {
    if (!f_) return;
    Flush();
    fclose(f_);
    f_ = nullptr;
  }

 private:
  void Flush() {
    if (!buffer_.empty()) fwrite(buffer_.data(), 1, buffer_.size(), f_);
    buffer_.clear();
  }
  FILE* f_;
  std::vector<uint8_t> buffer_;
};

// The container's 64-byte header for mono 32-bit float audio at 48 kHz.
void PutContainerHeader(TRawFile& f) {
  uint8_t h[64] = {};
  std::memcpy(h, "VMQW", 4);
  const uint16_t version = 1, size = 64, bits = 32;
  std::memcpy(h + 4, &version, 2);
  std::memcpy(h + 6, &size, 2);
  h[8] = VMQ_CLASS_AUDIO;
  h[9] = VMQ_CODE_MONO;
  h[10] = 1;  // channels
  h[11] = 1;  // float samples
  std::memcpy(h + 12, &bits, 2);
  const uint64_t word = kAudio.Word();
  std::memcpy(h + 16, &word, 8);
  const uint32_t rate = kAudio.rate;
  std::memcpy(h + 24, &rate, 4);
  f.Put(h, sizeof h);
}

void PutItem(TRawFile& f, int32_t item, const void* value, uint32_t size) {
  f.Record("ITEM", 4 + size);
  f.PutValue(item);
  f.Put(value, size);
}

void PutBlock(TRawFile& f, uint32_t points, float first) {
  f.Record("BLCK", 12 + 4 * points);
  const uint64_t time = 0;
  f.PutValue(time);
  f.PutValue(points);
  for (uint32_t p = 0; p < points; ++p) f.PutValue(first + float(p));
}

// Opens the probe on `path` on a thread of its own and waits for it: a
// bound many times what the open takes, so a probe that reads the file
// record by record (a minute or more for these files) fails instead of
// holding CI.
// On a time-out the probe and its thread are left to the process's end.
struct TGuardedOpen {
  BOOL result = FALSE;
  DWORD error = 0;
  bool finished = false;
};
struct TOpenJob {
  IVmqWaveFileInfo* probe;
  std::wstring path;
  BOOL result = FALSE;
  DWORD error = 0;
};
DWORD WINAPI RunOpen(void* p) {
  auto* j = static_cast<TOpenJob*>(p);
  j->result = j->probe->Open(j->path.c_str(), 0);
  j->error = GetLastError();
  return 0;
}
TGuardedOpen OpenWithinGuard(IVmqWaveFileInfo* probe, const std::wstring& path) {
  auto* job = new TOpenJob{probe, path};
  HANDLE thread = CreateThread(nullptr, 0, RunOpen, job, 0, nullptr);
  TGuardedOpen out;
  if (!thread) return out;
  constexpr DWORD kHangGuardMs = 30000;
  out.finished = WaitForSingleObject(thread, kHangGuardMs) == WAIT_OBJECT_0;
  CloseHandle(thread);
  if (!out.finished) {
    probe->AddRef();  // still in use on that thread
    return out;
  }
  out.result = job->result;
  out.error = job->error;
  delete job;
  return out;
}

}  // namespace

// Items 0 to 15 set once at full size, then one short item change before
// every one-point block: a probe that copies every item for every block
// needs some 4 KiB a block, 3 GiB for this file, and ran out of memory.
TEST(CraftedRecording, AlternatingItemsAndBlocksOpenAndPlayWithTheirItems) {
  const std::wstring path = TestFolder() + L"Alternating.wwv";
  constexpr uint32_t kPairs = 800000;
  {
    TRawFile f(path);
    ASSERT_TRUE(f.Ok());
    PutContainerHeader(f);
    std::vector<uint8_t> full(VMQ_MAX_ITEM_SIZE, 0x5A);
    for (int32_t i = 2; i < int32_t(VMQ_MAX_ITEMS); ++i) PutItem(f, i, full.data(), uint32_t(full.size()));
    for (uint32_t k = 0; k < kPairs; ++k) {
      const uint64_t frequency = 1000000 + k;
      PutItem(f, VMQ_ITEM_FREQUENCY, &frequency, 8);
      PutBlock(f, 1, float(k));
    }
  }
  TObject<IVmqWaveFileInfo> probe(VMQWAVE_ID_FILE_INFO);
  const TGuardedOpen opened = OpenWithinGuard(probe.get(), path);
  ASSERT_TRUE(opened.finished);
  ASSERT_TRUE(opened.result) << opened.error;
  VmqWaveInfo info;
  ASSERT_TRUE(probe->GetInfo(0, &info));
  EXPECT_EQ(info.Points, kPairs);

  TPlayerCallback cb;
  TObject<IVmqWavePlayer> player(VMQWAVE_ID_PLAYER);
  ASSERT_TRUE(player->SetCallback(&cb));
  ASSERT_TRUE(player->SetSource(probe.get()));
  const uint32_t first = 0;
  ASSERT_TRUE(player->Select(&first, 1));
  ASSERT_TRUE(player->Start(0, 0));
  // Each point comes with the frequency written before its block, and the
  // items set once at the start hold throughout.
  const uint64_t positions[] = {0, 1, 12345, kPairs / 2, kPairs - 1};
  for (uint64_t point : positions) {
    ASSERT_TRUE(player->SetPosition(point * 10000000 / kAudio.rate + 1)) << point;
    float x = -1;
    uint32_t read = 0, flags = 0;
    ASSERT_TRUE(player->Read(&x, 1, 0, &read, &flags)) << point;
    EXPECT_EQ(x, float(point));
    uint64_t frequency = 0;
    ASSERT_TRUE(player->GetMetadata(VMQ_ITEM_FREQUENCY, &frequency, 8)) << point;
    EXPECT_EQ(frequency, 1000000 + point);
    uint8_t item15[VMQ_MAX_ITEM_SIZE] = {};
    ASSERT_TRUE(player->GetMetadata(15, item15, sizeof item15)) << point;
    EXPECT_EQ(item15[0], 0x5A);
    EXPECT_EQ(item15[VMQ_MAX_ITEM_SIZE - 1], 0x5A);
  }
  EXPECT_TRUE(player->Stop());
  player.Reset();
  probe.Reset();
  DeleteFileW(path.c_str());
}

// Millions of records that hold nothing (100 MB of them): zero-point
// blocks in a container, empty chunks before the data of a wave file. Read
// one at a time these took a minute or more to open; in large pieces,
// under a second.
struct TEmptyCase {
  const char* name;
  const wchar_t* file;
  bool container;
  uint32_t empty;  // records
};

class CraftedEmptyRecords : public ::testing::TestWithParam<TEmptyCase> {};

TEST_P(CraftedEmptyRecords, OpenWithinTheHangGuardAndPlayTheirPoints) {
  const TEmptyCase c = GetParam();
  const std::wstring path = TestFolder() + c.file;
  const uint32_t kEmpty = c.empty;
  constexpr uint32_t kPoints = 100;
  {
    TRawFile f(path);
    ASSERT_TRUE(f.Ok());
    if (c.container) {
      PutContainerHeader(f);
      PutBlock(f, kPoints / 2, 0.0f);
      for (uint32_t k = 0; k < kEmpty; ++k) PutBlock(f, 0, 0.0f);
      PutBlock(f, kPoints / 2, float(kPoints / 2));
    } else {
      const uint32_t riffSize = 4 + 8 + 16 + kEmpty * 8 + 8 + kPoints * 2;
      f.Put("RIFF", 4);
      f.PutValue(riffSize);
      f.Put("WAVE", 4);
      f.Record("fmt ", 16);
      const uint16_t pcm = 1, channels = 1, align = 2, bits = 16;
      const uint32_t rate = 48000, bytesPerSecond = 96000;
      f.PutValue(pcm), f.PutValue(channels), f.PutValue(rate), f.PutValue(bytesPerSecond), f.PutValue(align),
          f.PutValue(bits);
      for (uint32_t k = 0; k < kEmpty; ++k) f.Record("junk", 0);
      f.Record("data", kPoints * 2);
      for (uint32_t p = 0; p < kPoints; ++p) f.PutValue(int16_t(p * 100));
    }
  }
  TObject<IVmqWaveFileInfo> probe(VMQWAVE_ID_FILE_INFO);
  const TGuardedOpen opened = OpenWithinGuard(probe.get(), path);
  ASSERT_TRUE(opened.finished) << "the open outlasted the hang guard";
  ASSERT_TRUE(opened.result) << opened.error;
  VmqWaveInfo info;
  ASSERT_TRUE(probe->GetInfo(0, &info));
  EXPECT_EQ(info.Points, kPoints);

  TPlayerCallback cb;
  cb.deliver = {1, 32};  // floats, whatever the file holds
  TObject<IVmqWavePlayer> player(VMQWAVE_ID_PLAYER);
  const uint32_t first = 0;
  ASSERT_TRUE(player->SetCallback(&cb));
  ASSERT_TRUE(player->SetSource(probe.get()));
  ASSERT_TRUE(player->Select(&first, 1));
  ASSERT_TRUE(player->Start(0, 0));
  float x[kPoints] = {};
  uint32_t read = 0, flags = 0;
  ASSERT_TRUE(player->Read(x, kPoints, 0, &read, &flags));
  EXPECT_EQ(read, kPoints);
  for (uint32_t p = 0; p < kPoints; ++p)
    EXPECT_EQ(x[p], c.container ? float(p) : float(p * 100) / 32768.0f) << p;
  EXPECT_TRUE(player->Stop());
  player.Reset();
  probe.Reset();
  DeleteFileW(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, CraftedEmptyRecords,
                         ::testing::Values(TEmptyCase{"ContainerOfEmptyBlocks", L"Empty.wwv", true, 5000000},
                                           TEmptyCase{"WaveOfEmptyChunks", L"Empty.wav", false, 12500000}),
                         [](const ::testing::TestParamInfo<TEmptyCase>& i) { return i.param.name; });
