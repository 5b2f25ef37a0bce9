// The writer and the probe of "vmqwave.dll": recordings of both kinds in
// both layouts read back through the probe, what happens to an existing
// file, splitting, pause, the pre-buffer, write failures, and the plain
// files that sox checks after this test.
#include "vmqwave_testing.h"

using namespace vmqwave_test;

namespace {

struct TWriter {
  TWriter() : w(VMQWAVE_ID_WRITER) {
    w->SetCallback(&cb);
    w->SetOption(VMQ_OPTION_SIZE_REPORTS);
  }
  TObject<IVmqWaveFileWriter> w;
  TWriterCallback cb;
};

VmqWaveInfo Probe(const std::wstring& path, uint32_t* count, uint32_t index = 0) {
  TObject<IVmqWaveFileInfo> probe(VMQWAVE_ID_FILE_INFO);
  VmqWaveInfo info = {};
  EXPECT_TRUE(probe->Open(path.c_str(), 1));
  EXPECT_TRUE(probe->GetCount(count));
  EXPECT_TRUE(probe->GetInfo(index, &info));
  return info;
}

struct TKindCase {
  const char* name;
  TStream stream;
  const wchar_t* file;
  uint32_t flags;
};

class WriterKinds : public ::testing::TestWithParam<TKindCase> {};

TEST_P(WriterKinds, RecordingWithMetadataOnEveryBlockReadsBackThroughTheProbe) {
  const TKindCase c = GetParam();
  const std::wstring path = TestFolder() + c.file;
  TWriter t;
  ASSERT_TRUE(SetStreamFormat(t.w.get(), c.stream));
  ASSERT_TRUE(t.w->Open(path.c_str(), c.flags | VMQ_OPEN_OVERWRITE | VMQ_OPEN_STORE_FDT));
  EXPECT_TRUE(t.w->IsOpen());
  const TRecorded r = WriteBlocks(t.w.get(), c.stream, 50, 960);
  ASSERT_TRUE(t.w->Close());
  EXPECT_FALSE(t.w->IsOpen());

  uint32_t count = 0;
  const VmqWaveInfo info = Probe(path, &count);
  EXPECT_EQ(count, 1u);
  uint64_t word, length;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&info) + 1, 8);
  std::memcpy(&length, reinterpret_cast<const uint8_t*>(&info) + 29, 8);
  EXPECT_EQ(word, c.stream.Word());
  EXPECT_EQ(length, 50ull * 960 * 10000000 / c.stream.rate);
  EXPECT_EQ(info.Points, 50u * 960);
  EXPECT_EQ(info.Channels, c.stream.Channels());
  EXPECT_EQ(info.Sample.FloatSamples, c.stream.sample.FloatSamples);
  EXPECT_EQ(info.Sample.BitsPerSample, c.stream.sample.BitsPerSample);
  EXPECT_EQ(info.Plain, (c.flags & VMQ_OPEN_PLAIN) ? 1 : 0);
  EXPECT_NE(info.StartTime, 0u);

  // Notifications: the file's name first, sizes after every block and at
  // Close, all from the writer's own thread.
  const auto notes = t.cb.notes.All();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front().code, VMQ_NOTIFY_FILE_NAME);
  EXPECT_EQ(notes.front().name, path);
  const auto sizes = t.cb.notes.Of(VMQ_NOTIFY_SIZES);
  ASSERT_EQ(sizes.size(), 51u);
  EXPECT_EQ(sizes.back().a, r.samples.size());
  EXPECT_EQ(sizes.back().b, length);
  for (const TNote& n : notes) EXPECT_NE(n.thread, GetCurrentThreadId()) << n.code;
}

INSTANTIATE_TEST_SUITE_P(
    AudioAndDDC, WriterKinds,
    ::testing::Values(TKindCase{"audio_wwv", kAudio, L"Rec.wwv", VMQ_OPEN_WWV},
                      TKindCase{"audio_wav", kAudio, L"Rec.wav", VMQ_OPEN_PLAIN},
                      TKindCase{"ddc_rxw", kDDC, L"Rec.rxw", 0},
                      TKindCase{"ddc_ddc", kDDC, L"Rec.ddc", VMQ_OPEN_PLAIN}),
    [](const auto& i) { return std::string(i.param.name); });

uint64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return 0;
  return uint64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
}

TEST(WriterExistingFile, OverwriteAskAndIncrementDoWhatTheyAsk) {
  const std::wstring dir = TestFolder(), path = dir + L"Take.wwv";
  TWriter t;
  ASSERT_TRUE(SetStreamFormat(t.w.get(), kAudio));
  auto record = [&](uint32_t flags, uint32_t blocks) {
    if (!t.w->Open(path.c_str(), flags | VMQ_OPEN_WWV)) return false;
    WriteBlocks(t.w.get(), kAudio, blocks, 960);
    return t.w->Close() != 0;
  };
  ASSERT_TRUE(record(0, 2));  // nothing there yet: no flag needed
  const uint64_t two = FileSize(path);

  // No rule, or asking and the owner says no: refused, the file untouched.
  EXPECT_FALSE(record(0, 5));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  t.cb.answer = 0;
  EXPECT_FALSE(record(VMQ_OPEN_ASK, 5));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  ASSERT_EQ(t.cb.notes.Of(VMQ_NOTIFY_FILE_EXISTS).size(), 1u);
  EXPECT_EQ(t.cb.notes.Of(VMQ_NOTIFY_FILE_EXISTS)[0].name, path);
  EXPECT_NE(t.cb.notes.Of(VMQ_NOTIFY_FILE_EXISTS)[0].thread, GetCurrentThreadId());
  EXPECT_EQ(FileSize(path), two);

  // Asking and the owner says yes, or overwrite: replaced.
  t.cb.answer = 1;
  ASSERT_TRUE(record(VMQ_OPEN_ASK, 5));
  EXPECT_GT(FileSize(path), two);
  ASSERT_TRUE(record(VMQ_OPEN_OVERWRITE, 2));
  EXPECT_EQ(FileSize(path), two);

  // Increment: the first free numbered name, announced by notification 8.
  t.cb.notes.Clear();
  ASSERT_TRUE(record(VMQ_OPEN_INCREMENT, 1));
  ASSERT_TRUE(record(VMQ_OPEN_INCREMENT, 1));
  const auto names = t.cb.notes.Of(VMQ_NOTIFY_FILE_NAME);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].name, dir + L"Take_1.wwv");
  EXPECT_EQ(names[1].name, dir + L"Take_2.wwv");
  EXPECT_TRUE(Exists(dir + L"Take_2.wwv"));
  EXPECT_EQ(FileSize(path), two);
}

TEST(WriterSplit, RecordingSplitsIntoPartsOfTheSplitSize) {
  const std::wstring dir = TestFolder(), path = dir + L"Long.wav";
  TWriter t;
  ASSERT_TRUE(SetStreamFormat(t.w.get(), kAudio));
  ASSERT_TRUE(t.w->SetSplitSize(1));  // 1 MiB of samples per part: 262144 float points
  ASSERT_TRUE(t.w->Open(path.c_str(), VMQ_OPEN_PLAIN | VMQ_OPEN_SPLIT));
  WriteBlocks(t.w.get(), kAudio, 820, 960);  // 787200 points: three full parts and 768 points
  ASSERT_TRUE(t.w->Close());
  const auto names = t.cb.notes.Of(VMQ_NOTIFY_FILE_NAME);
  ASSERT_EQ(names.size(), 4u);
  const wchar_t* expected[] = {L"Long.wav", L"Long.002.wav", L"Long.003.wav", L"Long.004.wav"};
  TObject<IVmqWaveFileInfo> probe(VMQWAVE_ID_FILE_INFO);
  ASSERT_TRUE(probe->Open(path.c_str(), 1));
  uint32_t count = 0;
  ASSERT_TRUE(probe->GetCount(&count));
  ASSERT_EQ(count, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(names[i].name, dir + expected[i]);
    VmqWaveInfo info;
    ASSERT_TRUE(probe->GetInfo(i, &info));
    EXPECT_EQ(info.Part, i + 1);
    EXPECT_EQ(info.Points, i < 3 ? 262144u : 768u);
    EXPECT_EQ(std::wstring(info.Path), dir + expected[i]);
  }
  // Mode 0 looks at the file alone.
  ASSERT_TRUE(probe->Open(path.c_str(), 0));
  ASSERT_TRUE(probe->GetCount(&count));
  EXPECT_EQ(count, 1u);
}

// A short recording over an older split one of the same name: what the probe
// (and so the player) takes under the name is the new recording alone,
// whether the old parts could be removed or not.
struct TOverSplitCase {
  const char* name;
  const wchar_t* file;
  uint32_t flags;
  // What becomes of the old recording before the new one starts: 0 left as
  // it was, 1 its second part made read-only (so it cannot be removed), 2 its
  // second part replaced by its third (a file of that name that is another
  // part), 3 its first part deleted (the new one replaces nothing).
  int oldSecond;
  bool secondStays;  // the old second part's name is still there afterwards
};

class WriterOverSplit : public ::testing::TestWithParam<TOverSplitCase> {};

TEST_P(WriterOverSplit, ARecordingOverAnOlderSplitOneIsReadAsItselfAlone) {
  const TOverSplitCase c = GetParam();
  const std::wstring dir = TestFolder(), path = dir + c.file;
  std::wstring stem = c.file, ext;
  ext = stem.substr(stem.rfind(L'.'));
  stem = stem.substr(0, stem.rfind(L'.'));
  const std::wstring second = dir + stem + L".002" + ext, third = dir + stem + L".003" + ext;
  TWriter t;
  ASSERT_TRUE(SetStreamFormat(t.w.get(), kAudio));
  ASSERT_TRUE(t.w->SetSplitSize(1));
  ASSERT_TRUE(t.w->Open(path.c_str(), c.flags | VMQ_OPEN_SPLIT | VMQ_OPEN_OVERWRITE));
  // Four parts of 262144 points, each starting with a block, so a part's
  // stored start time is the time its block was written.
  WriteBlocks(t.w.get(), kAudio, 800, 1024);
  ASSERT_TRUE(t.w->Close());
  uint32_t count = 0;
  Probe(path, &count);
  ASSERT_EQ(count, 4u) << "the old recording's own parts";
  if (c.oldSecond == 1) {
    ASSERT_TRUE(SetFileAttributesW(second.c_str(), FILE_ATTRIBUTE_READONLY));
  } else if (c.oldSecond == 2) {
    ASSERT_TRUE(CopyFileW(third.c_str(), second.c_str(), FALSE));
  } else if (c.oldSecond == 3) {
    ASSERT_TRUE(DeleteFileW(path.c_str()));
  }

  ASSERT_TRUE(t.w->Open(path.c_str(), c.flags | VMQ_OPEN_SPLIT | VMQ_OPEN_OVERWRITE));
  WriteBlocks(t.w.get(), kAudio, 2, 960);
  ASSERT_TRUE(t.w->Close());
  const VmqWaveInfo info = Probe(path, &count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(info.Points, 2u * 960);
  EXPECT_EQ(Exists(second), c.secondStays);
  SetFileAttributesW(second.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WriterOverSplit,
    ::testing::Values(TOverSplitCase{"wav", L"Take.wav", VMQ_OPEN_PLAIN, 0, false},
                      TOverSplitCase{"wwv", L"Take.wwv", VMQ_OPEN_WWV, 0, false},
                      TOverSplitCase{"wwv_fdt", L"Take.wwv", VMQ_OPEN_WWV | VMQ_OPEN_STORE_FDT, 0, false},
                      TOverSplitCase{"wav_fdt_kept", L"Take.wav", VMQ_OPEN_PLAIN | VMQ_OPEN_STORE_FDT, 1, true},
                      TOverSplitCase{"wwv_fdt_kept", L"Take.wwv", VMQ_OPEN_WWV | VMQ_OPEN_STORE_FDT, 1, true},
                      TOverSplitCase{"wav_other_part", L"Take.wav", VMQ_OPEN_PLAIN, 2, true},
                      TOverSplitCase{"wwv_fdt_first_gone", L"Take.wwv", VMQ_OPEN_WWV | VMQ_OPEN_STORE_FDT, 3, true}),
    [](const auto& i) { return std::string(i.param.name); });

// After a format change the recording's time counts each format's points at
// that format's rate: 1 s at 200 kHz and 1 s at 20 kHz is 2 s.
TEST(WriterFormatChange, TheRecordedTimeCountsEachFormatAtItsOwnRate) {
  const std::wstring path = TestFolder() + L"Change.rxw";
  const TStream fast = {VMQ_KIND_DDC, 32, 200000, {0, 32}}, slow = {VMQ_KIND_DDC, 32, 20000, {0, 32}};
  TWriter t;
  ASSERT_TRUE(SetStreamFormat(t.w.get(), fast));
  ASSERT_TRUE(t.w->Open(path.c_str(), VMQ_OPEN_OVERWRITE));
  WriteBlocks(t.w.get(), fast, 10, 20000);
  ASSERT_TRUE(SetStreamFormat(t.w.get(), slow));
  WriteBlocks(t.w.get(), slow, 10, 2000);
  ASSERT_TRUE(t.w->Close());
  const auto sizes = t.cb.notes.Of(VMQ_NOTIFY_SIZES);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().b, 20000000u) << "2 s in 100-ns units";
  EXPECT_EQ(sizes[9].b, 10000000u) << "the first format's second";
  EXPECT_EQ(sizes[10].b, 10000000u + 1000000u) << "a tenth of a second of the second format";
  uint32_t count = 0;
  Probe(path, &count);
  EXPECT_EQ(count, 2u) << "the new format in the next part";
}

TEST(WriterPause, BlocksWrittenWhilePausedOrBeforeTheFileAreLeftOut) {
  const std::wstring path = TestFolder() + L"Paused.rxw";
  TWriter t;
  ASSERT_TRUE(SetStreamFormat(t.w.get(), kDDC));
  WriteBlocks(t.w.get(), kDDC, 4, 100);  // no file, no pre-buffer
  ASSERT_TRUE(t.w->Open(path.c_str(), 0));
  WriteBlocks(t.w.get(), kDDC, 3, 100);
  ASSERT_TRUE(t.w->Pause());
  WriteBlocks(t.w.get(), kDDC, 5, 100);
  ASSERT_TRUE(t.w->Resume());
  WriteBlocks(t.w.get(), kDDC, 2, 100);
  ASSERT_TRUE(t.w->Close());
  uint32_t count = 0;
  EXPECT_EQ(Probe(path, &count).Points, 500u);
}

TEST(WriterPreBuffer, NextFileStartsWithThePreBufferedSamples) {
  const std::wstring path = TestFolder() + L"Pre.wwv";
  TWriter t;
  ASSERT_TRUE(SetStreamFormat(t.w.get(), kAudio));
  ASSERT_TRUE(t.w->SetPreBuffer(5));  // half a second
  WriteBlocks(t.w.get(), kAudio, 50, 960);  // one second while no file is open
  t.w->Close();  // nothing open: only waits for the queue
  EXPECT_EQ(t.w->GetBufferState(), 5u);
  EXPECT_TRUE(t.cb.notes.WaitFor(VMQ_NOTIFY_BUFFER_STATE));
  ASSERT_TRUE(t.w->Open(path.c_str(), VMQ_OPEN_WWV));
  EXPECT_EQ(t.w->GetBufferState(), 0u);
  ASSERT_TRUE(t.w->Close());
  uint32_t count = 0;
  const VmqWaveInfo info = Probe(path, &count);
  EXPECT_GE(info.Points, 24000u);
  EXPECT_LT(info.Points, 24000u + 960);
}

TEST(WriterFailures, AReadOnlyPlaceFailsTheOpenOrShowsInGetError) {
  const std::wstring dir = TestFolder();
  TWriter t;
  ASSERT_TRUE(SetStreamFormat(t.w.get(), kAudio));
  // The name is taken by a folder: nothing can be written there.
  ASSERT_TRUE(CreateDirectoryW((dir + L"Blocked.wav").c_str(), nullptr));
  EXPECT_FALSE(t.w->Open((dir + L"Blocked.wav").c_str(), VMQ_OPEN_PLAIN | VMQ_OPEN_OVERWRITE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(t.w->IsOpen());
  EXPECT_EQ(t.w->GetError(), 0u);  // no recording runs, so nothing to stop
  // A recording whose next part lands in such a place: the error shows in
  // GetError and notification 1 until Close; the first part is kept.
  ASSERT_TRUE(CreateDirectoryW((dir + L"Split.002.wav").c_str(), nullptr));
  ASSERT_TRUE(t.w->SetSplitSize(1));
  ASSERT_TRUE(t.w->Open((dir + L"Split.wav").c_str(), VMQ_OPEN_PLAIN | VMQ_OPEN_SPLIT));
  WriteBlocks(t.w.get(), kAudio, 300, 960);
  ASSERT_TRUE(t.cb.notes.WaitFor(VMQ_NOTIFY_ERROR));
  EXPECT_NE(t.w->GetError(), 0u);
  EXPECT_TRUE(t.w->IsOpen());
  const auto errors = t.cb.notes.Of(VMQ_NOTIFY_ERROR);
  EXPECT_EQ(errors[0].a, t.w->GetError());
  EXPECT_EQ(errors[0].b, 2u);
  ASSERT_TRUE(t.w->Close());
  EXPECT_EQ(t.w->GetError(), 0u);
  uint32_t count = 0;
  EXPECT_EQ(Probe(dir + L"Split.wav", &count).Points, 262144u);
}

TEST(WriterSettings, RefusesWhatItCannotWrite) {
  TWriter t;
  const std::wstring path = TestFolder() + L"x.wwv";
  EXPECT_FALSE(t.w->Open(path.c_str(), VMQ_OPEN_WWV));  // no format yet
  const uint64_t word = kAudio.Word();
  const VmqSampleType float16 = {1, 16}, int24 = {0, 24};
  EXPECT_FALSE(t.w->SetFormat(VMQ_CLASS_AUDIO, 0, 76, &word, &kAudio.sample));
  EXPECT_FALSE(t.w->SetFormat(VMQ_CLASS_AUDIO, 0, VMQ_CODE_MONO, &word, &float16));
  EXPECT_FALSE(t.w->SetFormat(VMQ_CLASS_AUDIO, 0, VMQ_CODE_MONO, &word, &int24));
  EXPECT_FALSE(t.w->SetFormat(VMQ_CLASS_AUDIO, 0, VMQ_CODE_MONO, nullptr, &kAudio.sample));
  ASSERT_TRUE(SetStreamFormat(t.w.get(), kAudio));
  EXPECT_FALSE(t.w->Open(path.c_str(), VMQ_OPEN_WWV | VMQ_OPEN_PLAIN));
  EXPECT_FALSE(t.w->SetMetadata(16, "x", 1));
  EXPECT_FALSE(t.w->SetMetadata(1, nullptr, 8));
  std::vector<uint8_t> big(VMQ_MAX_ITEM_SIZE + 1);
  EXPECT_FALSE(t.w->SetMetadata(2, big.data(), uint32_t(big.size())));
  TObject<IVmqWaveFileInfo> probe(VMQWAVE_ID_FILE_INFO);
  EXPECT_FALSE(probe->Open((path + L".missing").c_str(), 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// The plain files that the sox step reads after this test (see
// check_with_sox.sh for the values it expects).
TEST(WriterPlainFiles, WavAndDdcFilesForSox) {
  CreateDirectoryW(L"sox", nullptr);
  struct TFile {
    const wchar_t* name;
    TStream stream;
    uint32_t points;
  };
  for (const TFile& f : {TFile{L"sox\\audio.wav", kAudio, 4800}, TFile{L"sox\\iq.ddc", kDDC, 5000}}) {
    TWriter t;
    ASSERT_TRUE(SetStreamFormat(t.w.get(), f.stream));
    ASSERT_TRUE(t.w->Open(f.name, VMQ_OPEN_PLAIN | VMQ_OPEN_OVERWRITE | VMQ_OPEN_STORE_FDT));
    std::vector<uint8_t> block(size_t(f.points) * f.stream.BytesPerPoint());
    for (uint32_t i = 0; i < f.points; ++i) {
      if (f.stream.sample.FloatSamples) {
        const float v = float(int(i % 100) - 50) / 100.0f;  // a saw from -0.5 up
        std::memcpy(&block[4 * i], &v, 4);
      } else {
        const int32_t iv = int32_t(i) * 65536, qv = -int32_t(i) * 65536;
        std::memcpy(&block[8 * i], &iv, 4);
        std::memcpy(&block[8 * i + 4], &qv, 4);
      }
    }
    ASSERT_TRUE(t.w->Write(block.data(), f.points, 0));
    ASSERT_TRUE(t.w->Close());
  }
}

}  // namespace
