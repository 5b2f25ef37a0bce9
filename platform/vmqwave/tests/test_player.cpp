// The player of "vmqwave.dll": recordings back sample for sample with their
// items and change flags, the notifications around a playback, a split set
// in order, position, looping, Stop, and conversion to the type asked for.
#include "vmqwave_testing.h"

#include <deque>

using namespace vmqwave_test;

namespace {

// Records blocks of `points` points to path and closes the file.
TRecorded Record(const std::wstring& path, const TStream& s, uint32_t flags, uint32_t blocks, uint32_t points,
                 int32_t splitMegabytes = 0) {
  TObject<IVmqWaveFileWriter> w(VMQWAVE_ID_WRITER);
  EXPECT_TRUE(SetStreamFormat(w.get(), s));
  if (splitMegabytes) w->SetSplitSize(splitMegabytes);
  // As the recorder does: the items of the first block go out with an empty
  // block before the file is opened.
  const uint64_t f = 7000000;
  w->SetMetadata(VMQ_ITEM_FREQUENCY, &f, 8);
  EXPECT_TRUE(w->Write(nullptr, 0, 0));
  EXPECT_TRUE(w->Open(path.c_str(), flags | VMQ_OPEN_OVERWRITE));
  TRecorded r = WriteBlocks(w.get(), s, blocks, points);
  EXPECT_TRUE(w->Close());
  return r;
}

// A player on all recordings of path, started, delivering `deliver`.
struct TPlayback {
  TPlayback(const std::wstring& path, VmqSampleType deliver = {0, 0}) : probe(VMQWAVE_ID_FILE_INFO), player(VMQWAVE_ID_PLAYER) {
    cb.deliver = deliver;
    EXPECT_TRUE(probe->Open(path.c_str(), 1));
    EXPECT_TRUE(probe->GetCount(&count));
    std::vector<uint32_t> all(count);
    for (uint32_t i = 0; i < count; ++i) all[i] = i;
    EXPECT_TRUE(player->SetCallback(&cb));
    EXPECT_TRUE(player->SetSource(probe.get()));
    EXPECT_TRUE(player->Select(all.data(), count));
    probe.Reset();  // the player holds its own reference
  }
  TPlayerCallback cb;
  TObject<IVmqWaveFileInfo> probe;
  TObject<IVmqWavePlayer> player;
  uint32_t count = 0;
};

struct TCase {
  const char* name;
  TStream stream;
  const wchar_t* file;
  uint32_t flags;
  VmqSampleType deliver;  // what the recorder asks for in notification 16
};

class PlayerKinds : public ::testing::TestWithParam<TCase> {};

TEST_P(PlayerKinds, GivesTheRecordingBackSampleForSampleWithItsItems) {
  const TCase c = GetParam();
  const std::wstring path = TestFolder() + c.file;
  const TRecorded r = Record(path, c.stream, c.flags | VMQ_OPEN_STORE_FDT, 24, 960);
  const bool container = !(c.flags & VMQ_OPEN_PLAIN);
  TPlayback p(path, c.deliver);
  ASSERT_EQ(p.count, 1u);
  EXPECT_EQ(p.player->GetLength(), 24ull * 960 * 10000000 / c.stream.rate);
  ASSERT_TRUE(p.player->Start(0, 0));
  // Before the first samples: the format, and the curve when there is one.
  const auto before = p.cb.notes.All();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before[0].code, VMQ_NOTIFY_FORMAT);
  EXPECT_EQ(before[0].formatWord, c.stream.Word());
  EXPECT_NE(before[0].thread, GetCurrentThreadId());
  if (container) {
    ASSERT_TRUE(p.cb.notes.WaitFor(VMQ_NOTIFY_METADATA));
    EXPECT_EQ(p.cb.notes.Of(VMQ_NOTIFY_METADATA)[0].a, VMQ_META_CORRECTION_CHANGED);
  }

  const uint32_t bpp = c.stream.BytesPerPoint();
  const uint32_t chunk = 700;  // not a block's length, so reads straddle blocks
  std::vector<uint8_t> got, buffer(size_t(chunk) * bpp);
  uint64_t lastTime = 0;
  size_t previous = 0;  // first point of the read before
  for (uint32_t read = 0, flags = 0; got.size() < r.samples.size();) {
    const size_t at = got.size() / bpp;
    ASSERT_TRUE(p.player->Read(buffer.data(), chunk, 0, &read, &flags));
    uint64_t f = 0, t = 0;
    const BOOL hasFrequency = p.player->GetMetadata(VMQ_ITEM_FREQUENCY, &f, 8);
    const BOOL hasTime = p.player->GetMetadata(VMQ_ITEM_TIME, &t, 8);
    if (container) {
      // Items of the first point of the read; bit 1 exactly when the
      // frequency moved, bit 0 with every new time stamp.
      ASSERT_TRUE(hasFrequency && hasTime);
      EXPECT_EQ(f, r.blockFrequency[at / 960]) << at;
      const bool moved = at == 0 || r.blockFrequency[at / 960] != r.blockFrequency[previous / 960];
      EXPECT_EQ((flags & VMQ_READ_FREQUENCY_CHANGED) != 0, moved) << at;
      EXPECT_TRUE(flags & VMQ_READ_TIME_CHANGED);
      EXPECT_NE(t, lastTime);
      lastTime = t;
      std::vector<uint8_t> curve(128);
      ASSERT_TRUE(p.player->GetMetadata(VMQ_ITEM_CORRECTION, curve.data(), 128));
      EXPECT_EQ(curve, r.curve);
    } else {
      // A plain file keeps the frequency and the time its recording started.
      ASSERT_TRUE(hasFrequency && hasTime);
      EXPECT_EQ(f, r.blockFrequency[0]);
    }
    got.insert(got.end(), buffer.begin(), buffer.begin() + size_t(read) * bpp);
    previous = at;
    if (read < chunk) break;
  }
  ASSERT_EQ(got.size(), r.samples.size());
  EXPECT_TRUE(got == r.samples);
  // The end: notification 3 once, then reads fail.
  ASSERT_TRUE(p.cb.notes.WaitFor(VMQ_NOTIFY_END));
  uint32_t read = 1, flags = 0;
  EXPECT_FALSE(p.player->Read(buffer.data(), chunk, 0, &read, &flags));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));
  EXPECT_EQ(read, 0u);
  EXPECT_TRUE(p.player->Stop());
  EXPECT_EQ(p.cb.notes.Of(VMQ_NOTIFY_END).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    AudioAndDDC, PlayerKinds,
    ::testing::Values(TCase{"audio_wwv", kAudio, L"Rec.wwv", VMQ_OPEN_WWV, {1, 32}},
                      TCase{"audio_wav", kAudio, L"Rec.wav", VMQ_OPEN_PLAIN, {1, 32}},
                      TCase{"ddc_rxw", kDDC, L"Rec.rxw", 0, {0, 32}},
                      TCase{"ddc_ddc", kDDC, L"Rec.ddc", VMQ_OPEN_PLAIN, {0, 32}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(PlayerSet, SplitPartsPlayBackInOrderAsOneStream) {
  const std::wstring dir = TestFolder(), path = dir + L"Set.wav";
  const TRecorded r = Record(path, kAudio, VMQ_OPEN_PLAIN | VMQ_OPEN_SPLIT, 600, 960, 1);
  TPlayback p(path);
  ASSERT_EQ(p.count, 3u);
  ASSERT_TRUE(p.player->Start(0, 0));
  std::vector<uint8_t> got, buffer(4096 * 4);
  uint32_t read = 0, flags = 0;
  while (p.player->Read(buffer.data(), 4096, 0, &read, &flags) && read) {
    got.insert(got.end(), buffer.begin(), buffer.begin() + size_t(read) * 4);
    if (read < 4096) break;
  }
  EXPECT_TRUE(got == r.samples);
  // Each later part is announced with its name and format.
  ASSERT_TRUE(p.cb.notes.WaitFor(VMQ_NOTIFY_END));
  const auto names = p.cb.notes.Of(VMQ_NOTIFY_FILE_NAME);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].name, dir + L"Set.002.wav");
  EXPECT_EQ(names[1].name, dir + L"Set.003.wav");
  EXPECT_EQ(p.cb.notes.Of(VMQ_NOTIFY_FORMAT).size(), 3u);
}

TEST(PlayerPosition, SetPositionAndLoopingMoveThroughTheRecording) {
  const std::wstring path = TestFolder() + L"Loop.rxw";
  const TRecorded r = Record(path, kDDC, 0, 10, 1000);  // 10000 points, 0.2 s
  TPlayback p(path);
  ASSERT_TRUE(p.player->Start(0, 0));
  ASSERT_TRUE(p.player->SetPosition(1000000));  // 0.1 s: point 5000
  EXPECT_EQ(p.player->GetPosition(), 1000000u);
  std::vector<uint8_t> buffer(8000 * 8);
  uint32_t read = 0, flags = 0;
  ASSERT_TRUE(p.player->Read(buffer.data(), 100, 0, &read, &flags));
  EXPECT_EQ(0, std::memcmp(buffer.data(), r.samples.data() + 5000 * 8, 100 * 8));
  // Looping: reading past the end goes on from the start.
  ASSERT_TRUE(p.player->SetOption(1));
  EXPECT_EQ(p.player->GetOption(), 1);
  ASSERT_TRUE(p.player->Read(buffer.data(), 8000, 0, &read, &flags));
  EXPECT_EQ(read, 8000u);
  EXPECT_EQ(0, std::memcmp(buffer.data(), r.samples.data() + 5100 * 8, 4900 * 8));
  EXPECT_EQ(0, std::memcmp(buffer.data() + 4900 * 8, r.samples.data(), 3100 * 8));
  EXPECT_EQ(p.player->GetPosition(), 3100ull * 10000000 / 50000);
  EXPECT_TRUE(p.cb.notes.Of(VMQ_NOTIFY_END).empty());
}

TEST(PlayerStop, StopDeliversTheEndOnceBeforeItReturns) {
  const std::wstring path = TestFolder() + L"Stop.wwv";
  Record(path, kAudio, VMQ_OPEN_WWV, 10, 960);
  TPlayback p(path);
  ASSERT_TRUE(p.player->Start(0, 0));
  ASSERT_TRUE(p.player->Stop());
  EXPECT_EQ(p.cb.notes.Of(VMQ_NOTIFY_END).size(), 1u);
  ASSERT_TRUE(p.player->Stop());
  EXPECT_EQ(p.cb.notes.Of(VMQ_NOTIFY_END).size(), 1u);
  std::vector<float> buffer(100);
  uint32_t read = 0, flags = 0;
  EXPECT_FALSE(p.player->Read(buffer.data(), 100, 0, &read, &flags));
}

// The end goes out while the Read that reached it may still be finishing;
// repeated, since which of the two comes first is the scheduler's choice.
TEST(PlayerOwner, OwnerMayReleaseThePlayerInsideTheEndNotification) {
  struct TReleasing : TPlayerCallback {
    void Notify(IVmqWavePlayer* player, int32_t code, uintptr_t p1, void* p2) override {
      if (code == VMQ_NOTIFY_END) player->Release();
      TPlayerCallback::Notify(player, code, p1, p2);
    }
  };
  const std::wstring path = TestFolder() + L"Owner.wwv";
  Record(path, kAudio, VMQ_OPEN_WWV, 2, 960);
  TReleasing cb;  // outlives every player of the rounds
  TObject<IVmqWaveFileInfo> probe(VMQWAVE_ID_FILE_INFO);
  ASSERT_TRUE(probe->Open(path.c_str(), 1));
  std::vector<float> buffer(4000);
  for (size_t round = 1; round <= 100; ++round) {
    IVmqWavePlayer* player = nullptr;
    ASSERT_TRUE(CreateInstanceEntry()(VMQWAVE_ID_PLAYER, reinterpret_cast<void**>(&player)));
    const uint32_t first = 0;
    player->SetCallback(&cb);
    player->SetSource(probe.get());
    player->Select(&first, 1);
    ASSERT_TRUE(player->Start(0, 0));
    uint32_t read = 0, flags = 0;
    ASSERT_TRUE(player->Read(buffer.data(), 4000, 0, &read, &flags));
    EXPECT_EQ(read, 1920u);
    // The end comes from the player's thread, which drops the last reference.
    ASSERT_TRUE(cb.notes.WaitFor(VMQ_NOTIFY_END, round));
  }
}

// The owner lets go of the player while notifications are queued behind one
// being delivered: its last Release waits for that one and drops the rest, so
// the callback may go with the player. Repeated, since the delivery on the
// player's thread and the Release race each other.
TEST(PlayerOwner, NoNotificationReachesTheCallbackAfterTheLastRelease) {
  struct THeld : TPlayerCallback {
    void Notify(IVmqWavePlayer* player, int32_t code, uintptr_t p1, void* p2) override {
      ++inside;
      if (released) ++late;
      TPlayerCallback::Notify(player, code, p1, p2);
      // The first notification after Start waits for the owner's Release.
      if (code == VMQ_NOTIFY_FILE_NAME) WaitForSingleObject(go, 10000);
      --inside;
    }
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> inside{0}, late{0};
    std::atomic<bool> released{false};
  };
  const std::wstring path = TestFolder() + L"Release.wwv";
  Record(path, kAudio, VMQ_OPEN_WWV, 2, 960);
  TObject<IVmqWaveFileInfo> probe(VMQWAVE_ID_FILE_INFO);
  ASSERT_TRUE(probe->Open(path.c_str(), 1));
  std::vector<float> buffer(5000);
  // Every callback stays until the end, so a straggler of one round is
  // counted (not a crash) during the rounds after it.
  std::deque<THeld> held;
  for (int round = 0; round < 50; ++round) {
    THeld& cb = held.emplace_back();
    IVmqWavePlayer* player = nullptr;
    ASSERT_TRUE(CreateInstanceEntry()(VMQWAVE_ID_PLAYER, reinterpret_cast<void**>(&player)));
    const uint32_t twice[] = {0, 0};  // the second recording queues its name, format and then the end
    player->SetCallback(&cb);
    player->SetSource(probe.get());
    ASSERT_TRUE(player->Select(twice, 2));
    ASSERT_TRUE(player->Start(0, 0));
    uint32_t read = 0, flags = 0;
    ASSERT_TRUE(player->Read(buffer.data(), 5000, 0, &read, &flags));
    ASSERT_EQ(read, 3840u);
    SetEvent(cb.go);
    EXPECT_EQ(player->Release(), 0u);
    cb.released = true;
    ASSERT_EQ(cb.inside, 0) << round;
  }
  for (THeld& cb : held) {
    EXPECT_EQ(cb.late, 0);
    CloseHandle(cb.go);
  }
}

TEST(PlayerConversion, SixteenBitRecordingComesAsThirtyTwoBitWhenAskedFor) {
  const TStream ddc16 = {VMQ_KIND_DDC, 16, 4000000, {0, 16}};
  const std::wstring path = TestFolder() + L"Wide.rxw";
  const TRecorded r = Record(path, ddc16, 0, 3, 500);
  TPlayback p(path, {0, 32});
  ASSERT_TRUE(p.player->Start(0, 0));
  std::vector<int32_t> out(2 * 1500);
  uint32_t read = 0, flags = 0;
  ASSERT_TRUE(p.player->Read(out.data(), 1500, 0, &read, &flags));
  ASSERT_EQ(read, 1500u);
  for (size_t i = 0; i < out.size(); ++i) {
    int16_t v;
    std::memcpy(&v, &r.samples[2 * i], 2);
    ASSERT_EQ(out[i], int32_t(v) * 65536) << i;
  }
}

TEST(PlayerSettings, RefusesWhatItCannotPlay) {
  TObject<IVmqWavePlayer> player(VMQWAVE_ID_PLAYER);
  EXPECT_FALSE(player->Start(0, 0));  // nothing selected
  EXPECT_FALSE(player->SetSource(nullptr));
  const std::wstring path = TestFolder() + L"One.wwv";
  Record(path, kAudio, VMQ_OPEN_WWV, 1, 960);
  TObject<IVmqWaveFileInfo> probe(VMQWAVE_ID_FILE_INFO);
  ASSERT_TRUE(probe->Open(path.c_str(), 1));
  ASSERT_TRUE(player->SetSource(probe.get()));
  const uint32_t bad = 1, good = 0;
  EXPECT_FALSE(player->Select(&bad, 1));
  ASSERT_TRUE(player->Select(&good, 1));
  EXPECT_FALSE(player->Start(1, 0));
  uint32_t read = 0, flags = 0;
  float x[4];
  EXPECT_FALSE(player->Read(x, 4, 0, &read, &flags));  // not started
}

}  // namespace
