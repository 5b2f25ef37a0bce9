// The PCM wave file writers and readers: the 48-byte header with its sizes
// after any pieces of data, through the unbuffered and the plain writer;
// reading the format back; refused writes leave the sizes alone. The files
// written here are kept in VUZEZ_WAVE_DIR when it is set, for sox to read
// natively afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mywavefile.h"

namespace {

std::vector<char> ReadWhole(const std::string& file) {
  std::vector<char> out;
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  out.resize(GetFileSize(h, nullptr));
  DWORD done = 0;
  if (!out.empty()) ReadFile(h, out.data(), DWORD(out.size()), &done, nullptr);
  out.resize(done);
  CloseHandle(h);
  return out;
}

void WriteWhole(const std::string& file, const void* bytes, size_t n) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  WriteFile(h, bytes, DWORD(n), &done, nullptr);
  CloseHandle(h);
}

// Lengthens the file to `length` bytes without writing them.
bool Extend(const std::string& file, uint64_t length) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = LONGLONG(length);
  bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  return ok;
}

uint32_t U32(const std::vector<char>& f, size_t at) {
  uint32_t v;
  memcpy(&v, f.data() + at, 4);
  return v;
}
uint16_t U16(const std::vector<char>& f, size_t at) {
  uint16_t v;
  memcpy(&v, f.data() + at, 2);
  return v;
}

// A 16-bit stereo sine-ish ramp, so sox's decoding can be compared byte for byte.
std::vector<char> Samples(size_t bytes) {
  std::vector<char> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = char((i * 37 + i / 4) & 0xFF);
  return out;
}

class WaveFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* kept = getenv("VUZEZ_WAVE_DIR");
    if (kept && *kept) {
      folder = kept;
      keep = true;
    } else {
      char base[MAX_PATH];
      GetTempPathA(MAX_PATH, base);
      folder = std::string(base) + "vzwave" + std::to_string(GetCurrentProcessId());
    }
    CreateDirectoryA(folder.c_str(), nullptr);
  }
  void TearDown() override {
    if (keep) return;
    for (const auto& f : made) DeleteFileA(f.c_str());
    RemoveDirectoryA(folder.c_str());
  }
  std::string At(const std::string& name) {
    made.push_back(folder + "\\" + name);
    return made.back();
  }
  std::string folder;
  bool keep = false;
  std::vector<std::string> made;
};

void ExpectHeader(const std::vector<char>& f, uint32_t dataBytes) {
  ASSERT_EQ(f.size(), 48 + dataBytes);
  EXPECT_EQ(std::string(f.data(), 4), "RIFF");
  EXPECT_EQ(U32(f, 4), 40 + dataBytes);
  EXPECT_EQ(std::string(f.data() + 8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(f, 16), 20u);
  EXPECT_EQ(U16(f, 20), 1u);
  EXPECT_EQ(U16(f, 22), 2u);
  EXPECT_EQ(U32(f, 24), 48000u);
  EXPECT_EQ(U32(f, 28), 192000u);
  EXPECT_EQ(U16(f, 32), 4u);
  EXPECT_EQ(U16(f, 34), 16u);
  EXPECT_EQ(U16(f, 36), 0u);
  EXPECT_EQ(uint8_t(f[38]), 0xDE);
  EXPECT_EQ(uint8_t(f[39]), 0xAD);
  EXPECT_EQ(std::string(f.data() + 40, 4), "data");
  EXPECT_EQ(U32(f, 44), dataBytes);
}

struct WriteCase {
  const char* name;
  bool direct;
  unsigned dataBytes;
  unsigned piece;  // bytes per write
};

class WaveWriters : public WaveFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WaveWriters, AnyPiecesGiveTheHeaderWithTheirSizes) {
  const WriteCase& c = GetParam();
  auto data = Samples(c.dataBytes);
  std::string file = At(std::string(c.name) + ".wav");
  if (c.direct) {
    TmyWaveFilePCM w(file.c_str(), 48000, 2, 16, 8192);
    ASSERT_NE(w.GetHandle(), nullptr);
    EXPECT_EQ(w.GetHeaderSize(), 48u);
    for (unsigned at = 0; at < c.dataBytes; at += c.piece) {
      unsigned n = std::min(c.piece, c.dataBytes - at);
      // Larger than the transfer buffer: WriteAll cuts it into pieces.
      if (n > w.GetBufferRoom()) {
        ASSERT_TRUE(w.WriteAll(data.data() + at, n));
        continue;
      }
      ASSERT_GE(w.WriteAsync(n, data.data() + at), 0);
      if (w.IsPending()) {
        ASSERT_GE(w.WaitForAsync(-1), 0);
      }
    }
    EXPECT_EQ(w.GetDataSize(), c.dataBytes);
    EXPECT_EQ(w.GetSampleCount(), c.dataBytes / 4);
  } else {
    TmyWaveFilePCM2 w(file.c_str(), 48000, 2, 16);
    ASSERT_NE(w.GetHandle(), nullptr);
    for (unsigned at = 0; at < c.dataBytes; at += c.piece) {
      unsigned n = std::min(c.piece, c.dataBytes - at);
      ASSERT_EQ(w.Write(data.data() + at, int(n)), int(n));
    }
    EXPECT_EQ(w.GetDataSize(), c.dataBytes);
  }
  auto f = ReadWhole(file);
  ExpectHeader(f, c.dataBytes);
  EXPECT_EQ(std::string(f.data() + 48, f.size() - 48), std::string(data.data(), data.size()));
  // The raw samples beside the file, for the native check.
  if (keep) WriteWhole(folder + "\\" + c.name + ".raw", data.data(), data.size());
}

INSTANTIATE_TEST_SUITE_P(Pieces, WaveWriters,
                         ::testing::Values(WriteCase{"pcm_whole", true, 19200, 19200},
                                           WriteCase{"pcm_pieces", true, 19200, 1000},
                                           WriteCase{"pcm_blocks", true, 19200, 4096},
                                           WriteCase{"pcm_small", true, 2000, 300},
                                           WriteCase{"pcm2_whole", false, 19200, 19200},
                                           WriteCase{"pcm2_pieces", false, 19200, 777}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveFileTest, BothReadersReportTheFormatAndTheSampleCount) {
  std::string file = At("read.wav");
  {
    TmyWaveFilePCM2 w(file.c_str(), 48000, 2, 16);
    auto data = Samples(19200);
    w.Write(data.data(), 19200);
  }
  TmyWaveFilePCM2 plain(file.c_str());
  TmyWaveFilePCM direct(file.c_str(), 65536);
  ASSERT_NE(plain.GetHandle(), nullptr);
  ASSERT_NE(direct.GetHandle(), nullptr);
  for (TmyWaveHeaderAccess* r : {static_cast<TmyWaveHeaderAccess*>(&plain), static_cast<TmyWaveHeaderAccess*>(&direct)}) {
    EXPECT_EQ(r->GetSampleRate(), 48000u);
    EXPECT_EQ(r->GetChannels(), 2u);
    EXPECT_EQ(r->GetBitsPerSample(), 16u);
    EXPECT_EQ(r->GetSampleCount(), 4800u);
    EXPECT_EQ(r->GetHeaderSize(), 48u);
  }
  // The data start behind the header.
  char first[4];
  direct.Seek(direct.GetHeaderSize());
  ASSERT_EQ(direct.Read(first, 4), 4);
  EXPECT_EQ(std::string(first, 4), std::string(Samples(4).data(), 4));
}

TEST_F(WaveFileTest, AFileShorterThanTheHeaderGivesANullHandle) {
  std::string file = At("short.wav");
  WriteWhole(file, "RIFF0000WAVEfmt ", 16);
  TmyWaveFilePCM2 plain(file.c_str());
  TmyWaveFilePCM direct(file.c_str(), 65536);
  EXPECT_EQ(plain.GetHandle(), nullptr);
  EXPECT_EQ(direct.GetHandle(), nullptr);
  TmyWaveFilePCM2 missing(At("missing.wav").c_str());
  EXPECT_EQ(missing.GetHandle(), nullptr);
  EXPECT_EQ(missing.GetDataSize(), 0u);
  EXPECT_EQ(missing.GetSampleCount(), 0u);
}

// A file for the readers: a header of this layout with its fields as the
// case sets them, then `dataBytes` bytes.
struct HeaderCase {
  const char* name;
  void (*edit)(TmyWaveHeader& h, std::vector<char>& file);
  bool holds;
};

std::vector<char> WaveOf(unsigned dataBytes) {
  TmyWaveHeader h;
  h.Init(48000, 2, 16);
  h.riffSize = 40 + dataBytes;
  h.dataSize = dataBytes;
  std::vector<char> file(reinterpret_cast<const char*>(&h), reinterpret_cast<const char*>(&h) + sizeof h);
  auto data = Samples(dataBytes);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

class WaveReaders : public WaveFileTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(WaveReaders, RefuseAHeaderThatDoesNotHoldInTheFile) {
  const HeaderCase& c = GetParam();
  std::vector<char> bytes = WaveOf(400);
  TmyWaveHeader h;
  memcpy(&h, bytes.data(), sizeof h);
  c.edit(h, bytes);
  memcpy(bytes.data(), &h, sizeof h);
  std::string file = At(std::string(c.name) + ".wav");
  WriteWhole(file, bytes.data(), bytes.size());
  {
    TmyWaveFilePCM2 plain(file.c_str());
    TmyWaveFilePCM direct(file.c_str(), 65536);
    for (TmyFile* f : {static_cast<TmyFile*>(&plain), static_cast<TmyFile*>(&direct)}) {
      EXPECT_EQ(f->GetHandle() != nullptr, c.holds) << (f == &plain ? "plain" : "direct");
    }
    for (TmyWaveHeaderAccess* r :
         {static_cast<TmyWaveHeaderAccess*>(&plain), static_cast<TmyWaveHeaderAccess*>(&direct)}) {
      // Nothing a refused header claims is reported.
      EXPECT_EQ(r->GetDataSize(), c.holds ? h.dataSize : 0u);
      EXPECT_EQ(r->GetHeaderSize(), c.holds ? 48u : 0u);
      EXPECT_EQ(r->GetSampleCount(), c.holds ? h.dataSize / 4 : 0u);
    }
  }
  // Readers never change the file.
  EXPECT_EQ(ReadWhole(file), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, WaveReaders,
    ::testing::Values(
        HeaderCase{"Written", [](TmyWaveHeader&, std::vector<char>&) {}, true},
        // A writer that has not ended yet: sizes 40 and 0, data behind them.
        HeaderCase{"StillBeingWritten",
                   [](TmyWaveHeader& h, std::vector<char>&) {
                     h.riffSize = 40;
                     h.dataSize = 0;
                   },
                   true},
        // More chunks behind the data, inside the RIFF chunk.
        HeaderCase{"ChunkBehindTheData",
                   [](TmyWaveHeader& h, std::vector<char>& f) {
                     h.riffSize += 12;
                     f.insert(f.end(), {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'});
                   },
                   true},
        // Both sizes near 4 GB in a 448-byte file (the header size would wrap to 12).
        HeaderCase{"SizesPastThe448ByteFile",
                   [](TmyWaveHeader& h, std::vector<char>&) {
                     h.fmtSize = 0xFFFFFFF0u;
                     h.dataSize = 0xFFFFFFF0u;
                     h.riffSize = 0xFFFFFFF0u;
                   },
                   false},
        HeaderCase{"DataOneBytePastTheFile",
                   [](TmyWaveHeader& h, std::vector<char>&) {
                     h.dataSize += 1;
                     h.riffSize += 1;
                   },
                   false},
        HeaderCase{"RiffPastTheFile", [](TmyWaveHeader& h, std::vector<char>&) { h.riffSize += 1; }, false},
        HeaderCase{"DataPastItsRiffChunk", [](TmyWaveHeader& h, std::vector<char>&) { h.riffSize -= 1; }, false},
        HeaderCase{"FormatChunkOfAnotherSize", [](TmyWaveHeader& h, std::vector<char>&) { h.fmtSize = 18; }, false},
        HeaderCase{"NotRiff", [](TmyWaveHeader& h, std::vector<char>&) { memcpy(h.riffId, "RIFX", 4); }, false},
        HeaderCase{"NotWave", [](TmyWaveHeader& h, std::vector<char>&) { memcpy(h.waveId, "AVI ", 4); }, false},
        HeaderCase{"NoDataChunk", [](TmyWaveHeader& h, std::vector<char>&) { memcpy(h.dataId, "fact", 4); }, false},
        // The common 44-byte header that other programs write: a 16-byte
        // format chunk, the data chunk at 36.
        HeaderCase{"StandardFortyFourByteHeader",
                   [](TmyWaveHeader& h, std::vector<char>& f) {
                     f.erase(f.begin() + 36, f.begin() + 40);
                     memcpy(f.data() + 36, "data", 4);
                     uint32_t data = uint32_t(f.size() - 44);
                     memcpy(f.data() + 40, &data, 4);
                     memcpy(&h, f.data(), sizeof h);
                     h.fmtSize = 16;
                     h.riffSize = 36 + data;
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveFileTest, FailedAndRefusedWritesLeaveTheSizesAlone) {
  std::string file = At("fail.wav");
  {
    TmyWaveFilePCM2 w(file.c_str(), 48000, 2, 16);
    auto data = Samples(400);
    w.Write(data.data(), 400);
  }
  {
    // A reader's handle refuses writes: nothing is counted, the file stays.
    TmyWaveFilePCM2 reader(file.c_str());
    EXPECT_EQ(reader.Write("abcd", 4), 0);
    EXPECT_EQ(reader.GetDataSize(), 400u);
  }
  ExpectHeader(ReadWhole(file), 400);
  {
    TmyWaveFilePCM w(file.c_str(), 48000, 2, 16, 4096);
    std::vector<char> huge(4 * 4096);
    EXPECT_EQ(w.WriteAsync(unsigned(huge.size()), huge.data()), -1);  // past the transfer buffer
    EXPECT_EQ(w.GetDataSize(), 0u);
    EXPECT_TRUE(w.WriteAll(huge.data(), 100));
    EXPECT_EQ(w.GetDataSize(), 100u);
  }
  ExpectHeader(ReadWhole(file), 100);
}

TEST_F(WaveFileTest, SizesThatWouldPassThirtyTwoBitsAreRefused) {
  // A header claiming almost 4 GB of data, as a long recording would reach,
  // in a file that long (sparse: only the header takes room on the disk).
  TmyWaveHeader h;
  h.Init(48000, 2, 16);
  h.dataSize = 0xFFFFFFFFu - 40 - 64;
  h.riffSize = 0xFFFFFFFFu - 64;
  std::string file = At("full.wav");
  WriteWhole(file, &h, sizeof h);
  ASSERT_TRUE(Extend(file, uint64_t(h.riffSize) + 8));
  {
    TmyWaveFilePCM2 plain(file.c_str());
    EXPECT_EQ(plain.Write("x", 1), 0);  // read-only anyway, but refused before
    TmyWaveFilePCM direct(file.c_str(), 65536);
    ASSERT_NE(direct.GetHandle(), nullptr);
    std::vector<char> piece(100);
    EXPECT_EQ(direct.WriteAsync(100, piece.data()), -1);
    EXPECT_EQ(direct.GetDataSize(), 0xFFFFFFFFu - 40 - 64);
    EXPECT_EQ(direct.WriteBufferAsync(4096, piece.data()), 0);
    EXPECT_FALSE(direct.IsPending());
    EXPECT_EQ(direct.GetDataSize(), 0xFFFFFFFFu - 40 - 64);
  }
  // Not one for sox, nor a 4 GB file to leave in a kept folder.
  EXPECT_TRUE(DeleteFileA(file.c_str()));
}

}  // namespace
