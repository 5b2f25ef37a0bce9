// The byte queue between threads and its zlib-compressed form.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mystream.h"
#include "tracecapture.h"

namespace {

std::string Queued(TmyStream& s) {
  uint8_t* p = s.LockRead();
  std::string text(reinterpret_cast<char*>(p), s.GetSize());
  s.UnlockRead(0);
  return text;
}

// Text-like data that compresses but not trivially.
std::vector<uint8_t> SampleData(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  static const char* words[] = {"receiver ", "spectrum ", "waterfall ", "DDC ", "channel ", "audio ", "\r\n"};
  std::vector<uint8_t> d;
  while (d.size() < n) {
    const char* w = words[rng() % 7];
    d.insert(d.end(), w, w + strlen(w));
    d.push_back(static_cast<uint8_t>(rng()));
  }
  d.resize(n);
  return d;
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> d(n);
  for (auto& b : d) b = static_cast<uint8_t>(rng());
  return d;
}

// Moves every queued byte of one stream into another the way a receiver of
// network packets does: LockWrite, copy, UnlockWrite.
void MoveQueued(TmyStream& from, TmyStream& to) {
  uint8_t* src = from.LockRead();
  unsigned n = from.GetSize();
  uint8_t* dst = to.LockWrite(n);
  ASSERT_GE(to.GetFree(), n);
  memcpy(dst, src, n);
  to.UnlockWrite(n);
  from.UnlockRead(n);
}

}  // namespace

// ---------------------------------------------------------------------------
// TmyStream

struct LimitCase {
  const char* name;
  unsigned maximum, before, write;
  int taken;
  const char* message;  // the trace line's message, null for none
};

class StreamLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(StreamLimit, TakesOnlyWhatFitsAndSaysSo) {
  const auto& c = GetParam();
  TraceCapture capture;
  TmyStream s(16, c.maximum);
  s.traceFlags = 1;
  std::vector<uint8_t> bytes(c.before + c.write, 0x33);
  ASSERT_EQ(s.Write(bytes.data(), c.before), static_cast<int>(c.before));
  EXPECT_EQ(s.Write(bytes.data(), c.write), c.taken);
  EXPECT_EQ(s.GetSize(), c.before + static_cast<unsigned>(c.taken));
  if (c.message) {
    ASSERT_EQ(capture.debugLines.size(), 1u);
    EXPECT_EQ(TraceCapture::MessageOf(capture.debugLines[0]).substr(
                  TraceCapture::MessageOf(capture.debugLines[0]).find_first_not_of(' ')),
              c.message);
  } else {
    EXPECT_TRUE(capture.debugLines.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamLimit,
    ::testing::Values(LimitCase{"PartOfAWrite", 100, 90, 20, 10, "Stream max size exceeded 5a+14>64\r\n"},
                      LimitCase{"ExactlyFull", 100, 90, 10, 10, nullptr},
                      LimitCase{"AlreadyFull", 100, 100, 1, 0, "Stream max size exceeded 64+1>64\r\n"},
                      LimitCase{"NoLimit", 0, 70000, 70000, 70000, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stream, ReadCopiesAndRemovesOnlyWhenAsked) {
  TmyStream s(4, 0);
  s.Write("abcdef", 6);
  char out[8] = {};
  EXPECT_EQ(s.Read(out, 3, false), 3);
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_EQ(s.Read(out, 3, false), 3);  // the same bytes again
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_EQ(s.Read(out, 4, true), 4);
  EXPECT_EQ(std::string(out, 4), "abcd");
  EXPECT_EQ(Queued(s), "ef");
  EXPECT_EQ(s.Read(out, 3, true), 0);  // more than queued: nothing
  EXPECT_EQ(Queued(s), "ef");
  EXPECT_EQ(s.Read(nullptr, 1, true), 1);  // discard without a destination
  EXPECT_EQ(Queued(s), "f");
}

TEST(Stream, UnlockReadRemovesAtMostWhatIsQueued) {
  TmyStream s(4, 0);
  s.Write("abcdef", 6);
  s.LockRead();
  EXPECT_EQ(s.UnlockRead(2), 1);
  EXPECT_EQ(Queued(s), "cdef");
  s.LockRead();
  s.UnlockRead(100);
  EXPECT_EQ(s.GetSize(), 0u);
}

TEST(Stream, LockWriteGrowsByDoublingUpToTheMaximum) {
  TmyStream s(16, 100);
  uint8_t* p = s.LockWrite(50);
  EXPECT_EQ(s.GetCapacity(), 64u);
  memset(p, 'x', 50);
  s.UnlockWrite(50);
  EXPECT_EQ(s.GetSize(), 50u);
  p = s.LockWrite(200);
  EXPECT_EQ(s.GetCapacity(), 100u);
  EXPECT_EQ(s.GetFree(), 50u);
  memset(p, 'y', s.GetFree());
  s.UnlockWrite(200);  // limited by the maximum
  EXPECT_EQ(s.GetSize(), 100u);
}

TEST(Stream, ClearEmptiesAndShrinksToTheInitialSize) {
  TmyStream s(32, 0);
  std::vector<uint8_t> big(1000, 1);
  s.Write(big.data(), 1000);
  EXPECT_EQ(s.GetCapacity(), 1024u);
  s.Clear();
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.GetCapacity(), 32u);
}

// A consumer that takes small records from the front of a long queue: each
// take leaves the rest where it is (the next byte is read where it lay), so
// it costs the same at any fill.
TEST(Stream, TakingFromTheFrontLeavesTheRestInPlace) {
  TmyStream s(16384, 0x1000000);
  const auto bytes = RandomBytes(1 << 20, 3);
  ASSERT_EQ(s.Write(bytes.data(), unsigned(bytes.size())), int(bytes.size()));
  uint8_t record[12];
  for (unsigned taken = 0; taken < 4096 * sizeof record; taken += sizeof record) {
    const uint8_t* front = s.LockRead();
    s.UnlockRead(0);
    ASSERT_EQ(s.Read(record, sizeof record, true), int(sizeof record));
    ASSERT_EQ(memcmp(record, bytes.data() + taken, sizeof record), 0);
    const uint8_t* next = s.LockRead();
    s.UnlockRead(0);
    ASSERT_EQ(next, front + sizeof record) << "after " << taken << " bytes";
  }
}

// Takes from the front and writes at the back in every mix of sizes: what
// comes out is what went in, in order, and the room stays within a few
// times the most ever queued (the room the front gives back is used
// again).
TEST(Stream, AQueueTakenFromTheFrontAndFilledAtTheBackKeepsItsBytesAndItsRoom) {
  struct Case {
    unsigned fill, take, put, maximum;
  };
  const Case cases[] = {
      {100000, 12, 12, 0x1000000}, {100000, 12, 700, 0x1000000}, {5000, 3000, 2999, 0x1000000},
      {1 << 16, 1200, 1200, 1 << 16},  // at the maximum: the front's room is all there is
      {0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fill << "/" << c.take << "/" << c.put);
    TmyStream s(4096, c.maximum);
    const auto bytes = RandomBytes(1 << 20, 11);
    size_t in = 0, out = 0;
    unsigned most = 0;
    auto put = [&](unsigned n) {
      if (c.maximum && s.GetSize() + n > c.maximum) n = c.maximum - s.GetSize();
      if (n % 2) {
        ASSERT_EQ(s.Write(bytes.data() + in, n), int(n));
      } else {
        uint8_t* p = s.LockWrite(n);
        ASSERT_GE(s.GetFree(), n);
        memcpy(p, bytes.data() + in, n);
        s.UnlockWrite(n);
      }
      in += n;
      most = std::max(most, s.GetSize());
    };
    put(c.fill);
    std::vector<uint8_t> got(c.take);
    while (in + c.put + c.take <= bytes.size()) {
      if (s.GetSize() < c.take) put(c.take);
      ASSERT_EQ(s.Read(got.data(), c.take, true), int(c.take));
      ASSERT_EQ(memcmp(got.data(), bytes.data() + out, c.take), 0) << "at " << out;
      out += c.take;
      put(c.put);
    }
    EXPECT_EQ(size_t(s.GetSize()), in - out);
    EXPECT_LE(s.GetCapacity(), 4 * most + 8192);
  }
}

TEST(Stream, CarriesBytesFromAProducerToAConsumerWithoutLoss) {
  const size_t total = 4 << 20;
  const auto data = RandomBytes(total, 7);
  TmyStream s(4096, 1 << 16);
  std::atomic<bool> timedOut{false};
  const ULONGLONG deadline = GetTickCount64() + 60000;

  std::thread producer([&] {
    std::mt19937 rng(1);
    size_t sent = 0;
    bool direct = false;
    while (sent < total && !timedOut) {
      unsigned chunk = static_cast<unsigned>(std::min<size_t>(1 + rng() % 3000, total - sent));
      if (direct) {
        uint8_t* p = s.LockWrite(chunk);
        unsigned n = std::min(chunk, s.GetFree());
        memcpy(p, data.data() + sent, n);
        s.UnlockWrite(n);
        sent += n;
      } else {
        sent += static_cast<unsigned>(s.Write(data.data() + sent, chunk));
      }
      direct = !direct;
      if (GetTickCount64() > deadline) timedOut = true;
      std::this_thread::yield();
    }
  });

  std::vector<uint8_t> got;
  got.reserve(total);
  std::mt19937 rng(2);
  bool direct = false;
  while (got.size() < total && !timedOut) {
    if (direct) {
      uint8_t* p = s.LockRead();
      unsigned n = std::min<unsigned>(s.GetSize(), 1 + rng() % 5000);
      got.insert(got.end(), p, p + n);
      s.UnlockRead(n);
    } else {
      uint8_t buf[512];
      unsigned n = 1 + rng() % 512;
      if (s.Read(buf, n, true) == static_cast<int>(n)) {
        got.insert(got.end(), buf, buf + n);
      } else {
        // Fewer bytes wait than asked: take what is there. Only this thread
        // removes bytes, so the size read without the lock can only grow.
        n = std::min<unsigned>(n, s.GetSize());
        if (n && s.Read(buf, n, true) == static_cast<int>(n)) got.insert(got.end(), buf, buf + n);
      }
    }
    direct = !direct;
    if (GetTickCount64() > deadline) timedOut = true;
  }
  producer.join();
  ASSERT_FALSE(timedOut);
  ASSERT_EQ(got.size(), total);
  EXPECT_TRUE(got == data);
}

// ---------------------------------------------------------------------------
// TmyPackedStream

// Lets a test ask whether the stream's lock is free without waiting for it.
class ProbedPackedStream : public TmyPackedStream {
public:
  using TmyPackedStream::TmyPackedStream;
  bool LockIsFreeForOthers() { return OtherThreadCanEnter(lock.GetSystemLock()); }
};

class PackedStream : public ::testing::Test {
protected:
  // The network option's sizes and level.
  TmyPackedStream sender{65536, 16777216, 6};
  ProbedPackedStream receiver{65536, 16777216, 6};

  void Pack(const std::vector<uint8_t>& data, size_t chunk) {
    for (size_t off = 0; off < data.size(); off += chunk) {
      unsigned n = static_cast<unsigned>(std::min(chunk, data.size() - off));
      ASSERT_EQ(sender.Write(data.data() + off, n), static_cast<int>(n));
    }
    ASSERT_TRUE(sender.FinishPack());
  }
};

TEST_F(PackedStream, RoundTripsThroughASecondStream) {
  const auto data = SampleData(300000, 3);
  ASSERT_NO_FATAL_FAILURE(Pack(data, 7000));
  EXPECT_LT(sender.GetSize(), data.size() / 2);
  // One zlib stream at the default level: CMF 0x78 (deflate, 32 KiB window),
  // FLG 0x9C.
  ASSERT_GE(sender.GetSize(), 2u);
  EXPECT_EQ(sender.GetPointer()[0], 0x78);
  EXPECT_EQ(sender.GetPointer()[1], 0x9C);
  ASSERT_NO_FATAL_FAILURE(MoveQueued(sender, receiver));
  EXPECT_EQ(sender.GetSize(), 0u);

  std::vector<uint8_t> out(data.size() + 10);
  EXPECT_EQ(receiver.FinishUnpack(out.data(), static_cast<unsigned>(out.size())), static_cast<int>(data.size()));
  out.resize(data.size());
  EXPECT_TRUE(out == data);
  EXPECT_EQ(receiver.GetSize(), 0u);  // every compressed byte consumed
}

TEST_F(PackedStream, FinishUnpackIntoTooSmallARoomAsksForMoreAndContinues) {
  const auto data = SampleData(50000, 4);
  ASSERT_NO_FATAL_FAILURE(Pack(data, data.size()));
  ASSERT_NO_FATAL_FAILURE(MoveQueued(sender, receiver));

  std::vector<uint8_t> out(data.size());
  const unsigned room = 20000;
  EXPECT_EQ(receiver.FinishUnpack(out.data(), room), static_cast<int>(room + 1));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + room, data.begin()));
  EXPECT_EQ(receiver.FinishUnpack(out.data() + room, room), static_cast<int>(room + 1));
  EXPECT_EQ(receiver.FinishUnpack(out.data() + 2 * room, room), static_cast<int>(data.size() - 2 * room));
  EXPECT_TRUE(out == data);
}

// A stream cut short is an error, not a call for more room: a caller that
// grows its room on every "room + 1" comes to the -1 after a few calls, with
// what the bytes that did arrive hold in its buffer. Cuts are seeded.
TEST(PackedStreamTruncated, FinishUnpackReportsTheTruncationAsAnError) {
  const auto data = SampleData(60000, 11);
  TmyPackedStream sender(65536, 16777216, 6);
  ASSERT_EQ(sender.Write(data.data(), unsigned(data.size())), int(data.size()));
  ASSERT_TRUE(sender.FinishPack());
  const std::string packed(reinterpret_cast<const char*>(sender.GetPointer()), sender.GetSize());
  std::mt19937 rng(2024);
  std::vector<size_t> cuts = {0, 1, 2, packed.size() - 1, packed.size() / 2};
  for (int i = 0; i < 8; ++i) cuts.push_back(rng() % packed.size());
  for (size_t cut : cuts) {
    for (unsigned room0 : {256u, 100000u}) {
      SCOPED_TRACE("cut " + std::to_string(cut) + " of " + std::to_string(packed.size()) + ", room " +
                   std::to_string(room0));
      TmyPackedStream receiver(65536, 16777216, 6);
      uint8_t* dst = receiver.LockWrite(unsigned(cut));
      memcpy(dst, packed.data(), cut);
      receiver.UnlockWrite(unsigned(cut));
      std::vector<uint8_t> out;
      unsigned room = room0;
      int result = 0, calls = 0;
      for (; calls < 40; ++calls) {
        std::vector<uint8_t> piece(room);
        result = receiver.FinishUnpack(piece.data(), room);
        if (result == int(room) + 1) {
          out.insert(out.end(), piece.begin(), piece.end());
          room *= 2;
          continue;
        }
        if (result >= 0) out.insert(out.end(), piece.begin(), piece.begin() + result);
        break;
      }
      EXPECT_EQ(result, -1);
      EXPECT_LT(calls, 40);
      ASSERT_LE(out.size(), data.size());
      EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << "what did arrive is right";
    }
  }
}

TEST_F(PackedStream, UnpackDeliversInPiecesAsTheCompressedBytesArrive) {
  const auto data = SampleData(100000, 5);
  ASSERT_NO_FATAL_FAILURE(Pack(data, 4096));
  // Hand the compressed bytes over in small packets and unpack after each.
  std::vector<uint8_t> out;
  std::vector<uint8_t> piece(3000);
  while (sender.GetSize() > 0) {
    unsigned n = std::min(sender.GetSize(), 777u);
    uint8_t* dst = receiver.LockWrite(n);
    sender.Read(dst, n, true);
    receiver.UnlockWrite(n);
    int got;
    while ((got = receiver.Unpack(piece.data(), static_cast<unsigned>(piece.size()))) > 0)
      out.insert(out.end(), piece.begin(), piece.begin() + got);
    ASSERT_GE(got, 0);
  }
  EXPECT_TRUE(out == data);
}

TEST_F(PackedStream, CorruptInputGivesMinusOneAndReleasesTheLock) {
  const uint8_t garbage[] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 1, 2, 3, 4};
  uint8_t* dst = receiver.LockWrite(sizeof garbage);
  memcpy(dst, garbage, sizeof garbage);
  receiver.UnlockWrite(sizeof garbage);
  uint8_t out[64];
  EXPECT_EQ(receiver.Unpack(out, sizeof out), -1);
  EXPECT_TRUE(receiver.LockIsFreeForOthers());
  EXPECT_EQ(receiver.FinishUnpack(out, sizeof out), -1);
  EXPECT_TRUE(receiver.LockIsFreeForOthers());
}

TEST_F(PackedStream, ClearStartsFreshStreamsInBothDirections) {
  const auto first = SampleData(1000, 8);
  ASSERT_NO_FATAL_FAILURE(Pack(first, first.size()));
  sender.Clear();
  EXPECT_EQ(sender.GetSize(), 0u);
  const auto second = SampleData(2000, 9);
  ASSERT_NO_FATAL_FAILURE(Pack(second, second.size()));
  ASSERT_NO_FATAL_FAILURE(MoveQueued(sender, receiver));
  std::vector<uint8_t> out(second.size());
  ASSERT_EQ(receiver.FinishUnpack(out.data(), static_cast<unsigned>(out.size())), static_cast<int>(second.size()));
  EXPECT_TRUE(out == second);

  receiver.Clear();
  // A finished stream takes no more data until Clear starts a new one.
  EXPECT_EQ(sender.Write(first.data(), 10), -1);
  sender.Clear();
  ASSERT_NO_FATAL_FAILURE(Pack(first, 100));
  ASSERT_NO_FATAL_FAILURE(MoveQueued(sender, receiver));
  out.assign(first.size(), 0);
  EXPECT_EQ(receiver.FinishUnpack(out.data(), static_cast<unsigned>(out.size())), static_cast<int>(first.size()));
  EXPECT_TRUE(std::equal(out.begin(), out.end(), first.begin()));
}

TEST(PackedStreamLimits, AFullStreamTakesOnlyPartOfTheInput) {
  TmyPackedStream s(64, 256, 6);
  // Incompressible, and more than zlib keeps back in its window.
  const auto noise = RandomBytes(300000, 11);
  int taken = s.Write(noise.data(), static_cast<unsigned>(noise.size()));
  EXPECT_GE(taken, 0);
  EXPECT_LT(taken, static_cast<int>(noise.size()));
  EXPECT_EQ(s.GetSize(), 256u);
  EXPECT_FALSE(s.FinishPack());  // no room left to end the stream
}

struct LevelCase {
  int level;
  uint8_t flg;  // the zlib header's second byte for that level
};

TEST(PackedStreamLimits, TheLevelGivenIsTheLevelUsed) {
  const auto data = SampleData(20000, 12);
  const LevelCase cases[] = {{0, 0x01}, {1, 0x01}, {6, 0x9C}, {9, 0xDA}};
  unsigned stored = 0, best = 0;
  for (const auto& c : cases) {
    TmyPackedStream s(1024, 0, c.level);
    ASSERT_EQ(s.Write(data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
    ASSERT_TRUE(s.FinishPack());
    EXPECT_EQ(s.GetPointer()[1], c.flg) << "level " << c.level;
    if (c.level == 0) stored = s.GetSize();
    if (c.level == 9) best = s.GetSize();
  }
  EXPECT_GT(stored, data.size());  // level 0 stores
  EXPECT_LT(best, data.size() / 2);
}

TEST(PackedStreamLimits, AnInvalidLevelFailsEveryPackingCall) {
  TmyPackedStream s(64, 0, 42);
  EXPECT_EQ(s.Write("abc", 3), -1);
  EXPECT_FALSE(s.FinishPack());
  EXPECT_EQ(s.GetSize(), 0u);
}

TEST(TypeIds, StreamsRegisterTheirClasses) {
  ScopedTypeRegistry registry;
  TmyStream s(0, 0);
  TmyPackedStream p(0, 0, 6);
  EXPECT_EQ(s.GetTypeId(), 75);
  EXPECT_EQ(p.GetTypeId(), 64);
}
