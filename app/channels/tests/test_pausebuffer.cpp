// The time shift's disk ring against an in-memory model of the same ring
// (random writes, reads, skips and clears around the maximum), its file's
// life, and the channel's time-shift operations.
#include <random>

#include "channelfixture.h"
#include "myfile.h"
#include "mypausebuffer.h"

namespace {

// The ring as the buffer keeps it, in memory.
struct TModel {
  // Its size is the length of the file: it grows up to the maximum and does not shrink on a wrap,
  // so older bytes stay readable behind the writer.
  std::vector<uint8_t> file;
  // Positions wrap with the ring, while the counts are running totals that only Clear sets back.
  // Equal positions can mean an empty or a full ring; the counts tell which.
  uint64_t maximum = 0, readPos = 0, writePos = 0, readCount = 0, writtenCount = 0;
  bool open = false;

  // Works in pieces that end at the maximum. Each pass first moves the reader out of the way of
  // the coming bytes, then copies up to the ring's end and wraps for the rest.
  void Write(const uint8_t* data, uint64_t n) {
    if (!open) {
      open = true;
      file.clear();
      readPos = writePos = 0;
    }
    for (;;) {
      // The reader is in danger only when something is unread and it stands at or ahead of the
      // writer, in the old data about to be overwritten.
      if (writtenCount > 0 && readCount != writtenCount && readPos >= writePos) {
        const uint64_t end = writePos + n;
        if (end > readPos) {
          // Overrun bytes count as read. With the writer back at 0, the reader at 0 and 0x80000
          // bytes to come, both the position and the count of the reader go to 0x80000.
          readCount += end - readPos;
          readPos = end;
          if (readPos > maximum) readPos -= maximum;
        }
      }
      // Zero when the last write ended exactly at the maximum; that pass copies nothing and only
      // wraps.
      const uint64_t k = std::min(n, maximum - writePos);
      if (file.size() < writePos + k) file.resize(writePos + k);
      std::copy(data, data + k, file.begin() + static_cast<std::ptrdiff_t>(writePos));
      writePos += k;
      writtenCount += k;
      // Returns before the wrap, so a write that just fits leaves writePos at the maximum, not at
      // 0.
      if (k == n) return;
      writePos = 0;
      data += k;
      n -= k;
    }
  }
  // Runs on past the end of the file to its start and does not stop at the writer: a read longer
  // than the unread data goes on into older bytes.
  bool Read(uint8_t* data, uint64_t n) {
    if (!open) return false;
    bool wrapped = false;
    while (n > 0) {
      // The comparison keeps the unsigned difference from wrapping when the reader stands beyond
      // the end of the file.
      const uint64_t available = file.size() > readPos ? file.size() - readPos : 0;
      const uint64_t k = std::min(n, available);
      if (k > 0) {
        std::copy(file.begin() + static_cast<std::ptrdiff_t>(readPos),
                  file.begin() + static_cast<std::ptrdiff_t>(readPos + k), data);
        readPos += k;
        readCount += k;
        data += k;
        n -= k;
        wrapped = false;
        continue;
      }
      // Finding nothing at the start of the file as well, right after a wrap, means there is
      // nothing to read. Without this the loop would not end.
      if (wrapped) return false;
      readPos = 0;
      wrapped = true;
    }
    return true;
  }
  void Skip(uint64_t n) {
    if (!open) return;
    // An empty file would offer 0 bytes on every pass, so the loop has to stop on it.
    while (n > 0 && !file.empty()) {
      const uint64_t available = file.size() > readPos ? file.size() - readPos : 0;
      // A skip that lands exactly on the end stays there, as a read does; the next access wraps.
      if (n <= available) {
        readPos += n;
        readCount += n;
        return;
      }
      readCount += available;
      readPos = 0;
      n -= available;
    }
  }
  void Clear() {
    open = false;
    file.clear();
    readPos = writePos = readCount = writtenCount = 0;
  }
};

// Bytes depend on the seed and the index, so data left from another write or read from the wrong
// place shows up as a mismatch.
std::vector<uint8_t> Pattern(uint64_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint64_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((seed * 2654435761u + i * 40503u) >> 13);
  return v;
}

}  // namespace

// Tests the ring on its own, with its file in the fixture's folder and no channel involved.
class PauseBufferTest : public ChannelFixture {
protected:
  std::string Path() { return folder + "ring.tmp"; }
};

TEST_F(PauseBufferTest, MaximumHasAFloorOfOneMebibyte) {
  TmyPauseBuffer ring(Path().c_str());
  EXPECT_EQ(ring.GetMaxPauseBuffer(), 0x1000000u);
  // Half a mebibyte is raised to the floor, while 0x100000000 below needs 33 bits and must come
  // back whole.
  ring.SetMaxPauseBuffer(0x80000);
  EXPECT_EQ(ring.GetMaxPauseBuffer(), 0x100000u);
  ring.SetMaxPauseBuffer(0x100000000ull);
  EXPECT_EQ(ring.GetMaxPauseBuffer(), 0x100000000ull);
}

TEST_F(PauseBufferTest, FollowsTheModelThroughRandomOperations) {
  // The fixed seed repeats the same operations on every run, so a failing step number can be
  // reproduced.
  std::mt19937 random(39);
  TmyPauseBuffer ring(Path().c_str());
  // The smallest maximum allowed makes the ring wrap and overrun often within 400 steps.
  ring.SetMaxPauseBuffer(0x100000);
  TModel model;
  model.maximum = 0x100000;
  const uint64_t max = model.maximum;
  // Sizes that land on the ends exactly, around the maximum and well over it.
  const uint64_t sizes[] = {1, 8, 5120, 65536, max - 5120, max, max + 8, max / 2, (max * 3) / 2};
  for (int step = 0; step < 400; ++step) {
    // Of 20 values, 9 write, 7 read, 3 skip and 1 clears, so the ring usually fills well before it
    // is emptied.
    const int op = static_cast<int>(random() % 20);
    const uint64_t n = random() % 3 ? sizes[random() % 9] : (random() % 200000) + 1;
    if (op < 9) {
      std::vector<uint8_t> data = Pattern(n, static_cast<uint32_t>(step));
      ASSERT_TRUE(ring.Write(data.data(), static_cast<unsigned>(n))) << step;
      model.Write(data.data(), n);
    } else if (op < 16) {
      std::vector<uint8_t> got(n), expected(n);
      const bool ok = ring.Read(got.data(), static_cast<unsigned>(n));
      // The model reads even when the ring's read failed; otherwise the two would drift apart.
      ASSERT_EQ(ok, model.Read(expected.data(), n)) << step;
      if (ok) {
        ASSERT_TRUE(got == expected) << step << ": " << n << " bytes";
      }
    } else if (op < 19) {
      ring.Skip(n);
      model.Skip(n);
    } else {
      ring.Clear();
      model.Clear();
    }
    // Compared after every operation, so the first step that differs is the one reported.
    ASSERT_EQ(ring.GetWrittenCount(), model.writtenCount) << step;
    ASSERT_EQ(ring.GetReadCount(), model.readCount) << step;
    ASSERT_EQ(ring.GetReadPosition(), model.readPos) << step;
    ASSERT_EQ(ring.GetWritePosition(), model.writePos) << step;
  }
}

TEST_F(PauseBufferTest, WriterOverrunsTheReaderAndWrapsAtTheMaximum) {
  TmyPauseBuffer ring(Path().c_str());
  ring.SetMaxPauseBuffer(0x100000);
  const uint64_t max = 0x100000;
  std::vector<uint8_t> first = Pattern(max, 1);
  ASSERT_TRUE(ring.Write(first.data(), static_cast<unsigned>(max)));
  EXPECT_EQ(ring.GetWritePosition(), max) << "ends exactly at the maximum";
  std::vector<uint8_t> second = Pattern(max / 2, 2);
  ASSERT_TRUE(ring.Write(second.data(), static_cast<unsigned>(max / 2)));
  EXPECT_EQ(ring.GetWritePosition(), max / 2) << "the next write started at 0";
  EXPECT_EQ(ring.GetReadPosition(), max / 2) << "the reader was pushed past the newest data";
  EXPECT_EQ(ring.GetReadCount(), max / 2) << "the overrun bytes count as read";
  std::vector<uint8_t> got(16);
  ASSERT_TRUE(ring.Read(got.data(), 16));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), first.begin() + max / 2)) << "the oldest unplayed data";
}

TEST_F(PauseBufferTest, ClearDeletesTheFileAndAFileThatCannotBeMadeFailsTheWrite) {
  TmyPauseBuffer ring(Path().c_str());
  uint8_t bytes[64] = {};
  ASSERT_TRUE(ring.Write(bytes, sizeof bytes));
  EXPECT_TRUE(FileExists(Path().c_str()));
  ring.Clear();
  EXPECT_FALSE(FileExists(Path().c_str()));
  EXPECT_FALSE(ring.Read(bytes, 8)) << "no file";
  // The folder does not exist, and the write must fail rather than create it.
  TmyPauseBuffer nowhere((folder + "missing\\ring.tmp").c_str());
  EXPECT_FALSE(nowhere.Write(bytes, sizeof bytes));
  EXPECT_FALSE(nowhere.IsOpen());
}

// Feeds a channel numbered samples and looks at what comes back. Since ProcessDDC2 works in place,
// the first number left in a block tells whether it is live or played from the buffer.
class ChannelPauseTest : public ChannelFixture {
protected:
  TK418virtDemod* Ready() {
    TK418virtDemod* d = Make();
    d->OnChange.Bind(&ChannelPauseTest::Changed, this);
    Block(d);  // the first block takes the DDC2 rate (32 kHz)
    return d;
  }
  void Changed(TK418virtDemod*) { ++changes; }
  // A block of count pairs numbered from next.
  void Block(TK418virtDemod* d, unsigned count = 640) {
    std::vector<float> iq(2 * count);
    // Floats hold whole numbers exactly up to 2^24, and the tests stay far below that, so each
    // sample is unique.
    for (unsigned i = 0; i < 2 * count; ++i) iq[i] = static_cast<float>(next++);
    d->ProcessDDC2(iq.data(), count);
    // Copied after the call, to keep what the channel left in the block.
    last = iq;
  }
  int changes = 0;
  uint64_t next = 0;
  std::vector<float> last;
};

TEST_F(ChannelPauseTest, TimeShiftPlaysTheBufferedBlocksBack) {
  TK418virtDemod* d = Ready();
  d->SetPauseRecording(true);
  // 3600 s of pairs at 32 kHz, 8 bytes for a pair of floats.
  EXPECT_EQ(d->GetPauseBuffer()->GetMaxPauseBuffer(), 3600ull * 8 * 32000);
  const float firstShifted = static_cast<float>(next);
  Block(d);
  Block(d);
  d->SetPausePlaying(true);
  Block(d);
  EXPECT_EQ(last[0], firstShifted) << "the block replaced by the oldest buffered one";
  EXPECT_EQ(d->GetPauseBuffer()->GetWrittenCount(), 3u * 640 * 8);
  // The live block is buffered before the oldest is read: three blocks in, one out, 5120 bytes
  // each.
  EXPECT_EQ(d->GetPauseBuffer()->GetReadCount(), 1u * 640 * 8);
}

TEST_F(ChannelPauseTest, AFileThatCannotBeMadeEndsTheTimeShiftQuietly) {
  data.UserDataFolder = (folder + "missing\\").c_str();
  TK418virtDemod* d = Ready();
  d->SetPauseRecording(true);
  // Starting the time shift may notify as well; only the notification of the failed write is to be
  // counted.
  changes = 0;
  Block(d);
  EXPECT_EQ(d->GetSettings()->PauseRecording, 0);
  EXPECT_EQ(changes, 1);
}

TEST_F(ChannelPauseTest, SkipPastTheEndGoesLiveAndANewRateResets) {
  TK418virtDemod* d = Ready();
  d->SetPauseRecording(true);
  // 3200 pairs are 0.1 s at 32 kHz, so 60 blocks make 6 s.
  for (int i = 0; i < 60; ++i) Block(d, 32000 / 50 * 5);  // 6 s
  d->SetPausePlaying(true);
  const uint32_t play = d->GetPausePlayTime();
  EXPECT_EQ(d->GetPauseEndTime() - play, 6u);
  d->SkipPauseBuffer(2);
  EXPECT_EQ(d->GetPausePlayTime(), play + 2);
  EXPECT_EQ(d->GetSettings()->PausePlaying, 1);
  // Only 4 s are left after the first skip, so 10 goes past the newest data.
  d->SkipPauseBuffer(10);
  EXPECT_EQ(d->GetSettings()->PausePlaying, 0) << "back to live";
  EXPECT_FALSE(d->GetPauseBuffer()->IsOpen());
  EXPECT_EQ(d->GetSettings()->PauseRecording, 0) << "live, not paused: recording alone is the silent pause";
  Block(d);
  EXPECT_FALSE(d->GetPauseBuffer()->IsOpen()) << "nothing more is buffered";
  // A skip that lands exactly on the newest second is live as well.
  d->SetPauseRecording(true);
  for (int i = 0; i < 30; ++i) Block(d, 32000 / 50 * 5);  // 3 s
  d->SetPausePlaying(true);
  d->SkipPauseBuffer(d->GetPauseEndTime() - d->GetPausePlayTime());
  EXPECT_EQ(d->GetSettings()->PausePlaying, 0);
  EXPECT_EQ(d->GetSettings()->PauseRecording, 0);
  EXPECT_FALSE(d->GetPauseBuffer()->IsOpen());
  data.DDC2Type = 1;
  Block(d);
  EXPECT_EQ(d->GetSettings()->PauseRecording, 0);
  EXPECT_EQ(d->GetPauseBuffer()->GetWrittenCount(), 0u);
  // The block at 64 kHz resets the buffer for the new rate, and the same 3600 s now take twice the
  // bytes.
  EXPECT_EQ(d->GetPauseBuffer()->GetMaxPauseBuffer(), 3600ull * 8 * 64000);
}

TEST_F(ChannelPauseTest, ClientMirrorsTheServersPauseState) {
  TK418virtDemod* d = Ready();
  data.ClientLinkConnected = 1;
  const uint64_t second = 32000 * 8;
  d->SetRemotePauseState(3 * second, 10 * second + 5, 1234);
  EXPECT_EQ(d->GetPauseLength(), 1234u);
  EXPECT_EQ(d->GetPauseBuffer()->GetReadCount(), 3 * second);
  // Times are whole seconds: the 5 extra bytes are dropped and 10 - 3 leaves 7.
  EXPECT_EQ(d->GetPauseEndTime() - d->GetPausePlayTime(), 7u);
  data.ClientLinkConnected = 0;
  // Without the link: what the drive can take. Other programs write to the
  // drive meanwhile, so the two readings agree within a gibibyte's worth.
  const double local = d->GetPauseLength();
  EXPECT_NEAR(local, static_cast<double>(d->GetPauseBuffer()->GetFreeDiskSpace() / second),
              static_cast<double>((1ull << 30) / second));
}

// A reader that has caught up with the writer has nothing unread: the next
// write is all ahead of it, not an overrun that would skip it unread.
TEST_F(PauseBufferTest, AReaderLevelWithTheWriterReadsTheNextWrite) {
  TmyPauseBuffer ring(Path().c_str());
  std::vector<uint8_t> first = Pattern(100, 1), second = Pattern(50, 2), got(50);
  ASSERT_TRUE(ring.Write(first.data(), 100));
  std::vector<uint8_t> drained(100);
  ASSERT_TRUE(ring.Read(drained.data(), 100));
  // Reader and writer both stand at 100. Judged by position alone this write would push the reader
  // to 150, and its 50 bytes would count as read.
  ASSERT_TRUE(ring.Write(second.data(), 50));
  EXPECT_EQ(ring.GetReadCount(), 100u);
  ASSERT_TRUE(ring.Read(got.data(), 50));
  EXPECT_TRUE(got == second);
}

// Two hours at 128 kHz is 7.4 GB: neither the maximum (when the time shift
// starts or a new rate resets it) nor a skip may wrap at 32 bits.
TEST_F(ChannelPauseTest, LongShiftsDoNotWrapAt32Bits) {
  data.DDC2Type = 2;  // 128 kHz
  TK418virtDemod* d = Make();
  d->GetSettings()->MaxPauseLengthSecs = 7200;
  Block(d);  // the block sets the rate and resets for it
  const uint64_t expected = 7200ull * 8 * 128000;
  EXPECT_EQ(d->GetPauseBuffer()->GetMaxPauseBuffer(), expected);
  // Drops the maximum to the floor, so the value expected below can only come from
  // SetPauseRecording.
  d->GetPauseBuffer()->SetMaxPauseBuffer(0);
  d->SetPauseRecording(true);
  EXPECT_EQ(d->GetPauseBuffer()->GetMaxPauseBuffer(), expected);
  // A skip of 5000 s (5.1 GB) over a one-second file, with the counts of a
  // long shift behind it.
  Block(d, 128000);
  const uint64_t second = 128000 * 8;
  // Nothing read and 10000 s written: the skip of 5000 s stays inside the shift, though the file
  // holds a single second and is gone round again and again.
  d->GetPauseBuffer()->SetCounters(0, 10000 * second);
  d->SkipPauseBuffer(5000);
  EXPECT_EQ(d->GetSettings()->PausePlaying, 0);
  EXPECT_TRUE(d->GetPauseBuffer()->IsOpen()) << "inside the shift, not back to live";
  // 5,120,000,000 bytes; cut to 32 bits, the count would be 825,032,704.
  EXPECT_EQ(d->GetPauseBuffer()->GetReadCount(), 5000 * second);
}
