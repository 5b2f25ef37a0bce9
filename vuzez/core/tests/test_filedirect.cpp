// Unbuffered asynchronous file I/O: the tail, block writes at the end of the
// file, reads of any byte range, request collection and time-outs, closing
// with a write in flight, and copying, packing and unpacking between two
// direct files. Every request handed to the system is checked for block
// alignment, which Wine itself does not enforce.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "myfiledirect.h"
#include "tracecapture.h"

namespace {

std::vector<char> Pattern(size_t n, unsigned seed = 1) {
  std::vector<char> out(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Runs of repeated bytes keep it compressible, the rest keeps it honest.
    out[i] = char((i / 7) % 3 == 0 ? 'a' + (i / 64) % 26 : int(x >> 24));
  }
  return out;
}

std::vector<char> ReadWhole(const std::string& file) {
  std::vector<char> out;
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  LARGE_INTEGER size;
  GetFileSizeEx(h, &size);
  out.resize(size_t(size.QuadPart));
  DWORD done = 0;
  if (!out.empty()) ReadFile(h, out.data(), DWORD(out.size()), &done, nullptr);
  out.resize(done);
  CloseHandle(h);
  return out;
}

void WriteWhole(const std::string& file, const std::vector<char>& bytes) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
  CloseHandle(h);
}

class FileDirectTest : public ::testing::Test {
protected:
  void SetUp() override {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    folder = std::string(base) + "vzfd" + std::to_string(GetCurrentProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(folder.c_str(), nullptr);
    SetFileDirectRequestHook(&FileDirectTest::Record, this);
  }
  void TearDown() override {
    SetFileDirectRequestHook(nullptr, nullptr);
    for (const auto& r : requests) {
      if (!expectMisaligned) {
        EXPECT_TRUE(r.aligned) << r.offset << " " << r.length << " " << r.address;
      }
      if (r.aligned) {
        EXPECT_EQ(r.offset % 4096, 0u);
        EXPECT_EQ(r.length % 4096, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.address) % 4096, 0u);
      }
    }
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do DeleteFileA((folder + "\\" + fd.cFileName).c_str());
      while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
  }
  static void Record(void* self, TmyDirectRequest& request) {
    auto* test = static_cast<FileDirectTest*>(self);
    if (request.write && test->shortWrite && request.length > test->shortWrite) request.length = test->shortWrite;
    test->requests.push_back(request);
  }
  int Writes() const {
    int n = 0;
    for (const auto& r : requests) n += r.write;
    return n;
  }
  int Reads() const { return int(requests.size()) - Writes(); }
  std::string At(const char* name) const { return folder + "\\" + name; }

  std::string folder;
  std::vector<TmyDirectRequest> requests;
  bool expectMisaligned = false;
  unsigned shortWrite = 0;  // non-zero: the device takes no more of a write
};

TEST_F(FileDirectTest, OpensWithPageBlocksAndFailsOnAMissingFileOrFolder) {
  TmyFileDirect file(At("a.bin").c_str(), false, true, 65536);
  ASSERT_NE(file.GetHandle(), nullptr);
  EXPECT_EQ(file.GetBlockSize(), 4096u);
  EXPECT_EQ(file.GetBufferRoom(), 65536u);
  EXPECT_EQ(file.GetSize(), 0u);
  TmyFileDirect missing(At("none.bin").c_str(), true, false, 65536);
  EXPECT_EQ(missing.GetHandle(), nullptr);
  EXPECT_EQ(missing.WriteAsync(10, "0123456789"), -1);
  EXPECT_EQ(missing.ReadAsync(10, nullptr), 0);
  TmyFileDirect noFolder(At("no\\such\\b.bin").c_str(), false, true, 65536);
  EXPECT_EQ(noFolder.GetHandle(), nullptr);
}

TEST_F(FileDirectTest, HundredBytesStayInTheTailUntilTheCloseWritesThem) {
  auto data = Pattern(100);
  {
    TmyFileDirect file(At("small.bin").c_str(), false, true, 65536);
    EXPECT_EQ(file.WriteAsync(100, data.data()), 1);
    EXPECT_FALSE(file.IsPending());
    EXPECT_EQ(file.GetSize(), 100u);
    EXPECT_EQ(file.GetPosition(), 100u);
    EXPECT_EQ(file.WaitForAsync(0), 0);  // nothing pending
  }
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(ReadWhole(At("small.bin")), data);
}

TEST_F(FileDirectTest, BlockMinusTailBytesStartOneWholeBlockWrite) {
  auto data = Pattern(4096 + 300);
  TmyFileDirect file(At("block.bin").c_str(), false, true, 65536);
  ASSERT_EQ(file.WriteAsync(100, data.data()), 1);
  ASSERT_EQ(file.WriteAsync(3996, data.data() + 100), 0);
  EXPECT_TRUE(file.IsPending());
  EXPECT_EQ(file.GetTailSize(), 0u);
  // One request at a time: a second write is refused, nothing taken.
  EXPECT_EQ(file.WriteAsync(5000, data.data()), -1);
  EXPECT_EQ(file.WaitForAsync(-1), 4096);
  EXPECT_EQ(file.GetWritten(), 4096u);
  ASSERT_EQ(Writes(), 1);
  EXPECT_EQ(requests[0].offset, 0u);
  EXPECT_EQ(requests[0].length, 4096u);
  EXPECT_EQ(file.WriteAsync(300, data.data() + 4096), 1);
  EXPECT_EQ(file.GetSize(), 4396u);
}

// A write the device takes only in part is a failure (-2); only its whole
// blocks count as written, so the next request starts on the block boundary
// behind them, and the tail stays as it was.
TEST_F(FileDirectTest, AShortWriteGivesMinusTwoAndKeepsOnlyItsWholeBlocks) {
  auto data = Pattern(3 * 4096, 9);
  TmyFileDirect file(At("short.bin").c_str(), false, true, 65536);
  shortWrite = 4096;
  ASSERT_EQ(file.WriteAsync(2 * 4096 + 100, data.data()), 0);  // two blocks asked, one taken
  EXPECT_EQ(file.WaitForAsync(-1), -2);
  shortWrite = 0;
  EXPECT_FALSE(file.IsPending());
  EXPECT_EQ(file.GetWritten(), 4096u);
  EXPECT_EQ(file.GetTailSize(), 100u);
  EXPECT_EQ(file.GetPosition(), 4096u + 100u);
  ASSERT_EQ(file.WriteAsync(3996, data.data() + 2 * 4096 + 100), 0);
  EXPECT_EQ(file.WaitForAsync(-1), 4096);
  ASSERT_EQ(Writes(), 2);
  EXPECT_EQ(requests[1].offset, 4096u);
  EXPECT_EQ(requests[1].length, 4096u);
  EXPECT_EQ(file.GetWritten(), 8192u);
}

TEST_F(FileDirectTest, ReopeningReadsBackTheTailAndAppendingContinuesBehindIt) {
  auto first = Pattern(10000, 3);
  WriteWhole(At("re.bin"), first);
  auto more = Pattern(5000, 4);
  {
    TmyFileDirect file(At("re.bin").c_str(), false, false, 65536);
    ASSERT_NE(file.GetHandle(), nullptr);
    EXPECT_EQ(file.GetWritten(), 8192u);
    EXPECT_EQ(file.GetTailSize(), 1808u);
    EXPECT_EQ(file.GetSize(), 10000u);
    EXPECT_TRUE(file.WriteAll(more.data(), unsigned(more.size())));
    EXPECT_EQ(file.GetSize(), 15000u);
  }
  ASSERT_EQ(Reads(), 1);  // the last partial block, at 8192
  EXPECT_EQ(requests[0].offset, 8192u);
  ASSERT_GE(Writes(), 1);
  EXPECT_EQ(requests[1].offset, 8192u);  // the first new block starts with the old tail
  first.insert(first.end(), more.begin(), more.end());
  EXPECT_EQ(ReadWhole(At("re.bin")), first);
}

TEST_F(FileDirectTest, ReadsDeliverExactlyTheWantedRange) {
  auto data = Pattern(10000, 5);
  WriteWhole(At("r.bin"), data);
  struct Case {
    uint64_t at;
    unsigned bytes;
    unsigned expected;
    unsigned headOffset;
    int diskReads;
  } cases[] = {
      {10, 100, 100, 10, 1},      // inside the first block
      {4090, 20, 20, 4090, 1},    // across a block boundary
      {8000, 500, 500, 3904, 1},  // the disk up to the whole blocks, the rest from the tail
      {8200, 50, 50, 8, 0},       // behind the whole blocks: from the tail alone
      {9990, 100, 10, 1798, 0},   // past the end: cut short
      {0, 10000, 10000, 0, 1},    // everything
  };
  for (bool intoTransferBuffer : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.at) + "+" + std::to_string(c.bytes) + (intoTransferBuffer ? " null" : ""));
      requests.clear();
      TmyFileDirect file(At("r.bin").c_str(), true, false, 65536);
      ASSERT_NE(file.GetHandle(), nullptr);
      requests.clear();
      file.Seek(c.at);
      std::vector<char> out(c.bytes + 16, '#');
      int got = file.ReadAsync(c.bytes, intoTransferBuffer ? nullptr : out.data());
      if (file.IsPending()) got = file.WaitForAsync(-1);
      ASSERT_EQ(got, int(c.expected));
      const char* delivered = intoTransferBuffer ? reinterpret_cast<const char*>(file.GetBufferPointer(file.GetHeadOffset()))
                                                 : out.data();
      if (!intoTransferBuffer) {
        EXPECT_EQ(out[c.expected], '#');  // nothing behind the wanted bytes
      }
      EXPECT_EQ(std::string(delivered, c.expected), std::string(data.data() + c.at, c.expected));
      EXPECT_EQ(file.GetHeadOffset(), c.headOffset);
      EXPECT_EQ(file.GetPosition(), c.at + c.expected);
      EXPECT_EQ(Reads(), c.diskReads);
    }
  }
}

TEST_F(FileDirectTest, ReadWaitsAndOversizedRequestsAreRefused) {
  auto data = Pattern(20000, 6);
  WriteWhole(At("big.bin"), data);
  TmyFileDirect file(At("big.bin").c_str(), true, false, 4096);
  std::vector<char> out(12000);
  EXPECT_EQ(file.Read(out.data(), 3000), 3000);
  EXPECT_EQ(std::string(out.data(), 3000), std::string(data.data(), 3000));
  // Three blocks fit the transfer buffer (room 4096 plus two blocks); four do not.
  file.Seek(0);
  EXPECT_EQ(file.ReadAsync(12289, out.data()), 0);
  EXPECT_FALSE(file.IsPending());
  TraceCapture capture;
  TmyFileDirect writer(At("w.bin").c_str(), false, true, 4096);
  writer.traceFlags = 1;
  std::vector<char> huge(3 * 4096 + 1);
  EXPECT_EQ(writer.WriteAsync(unsigned(huge.size()), huge.data()), -1);
  EXPECT_EQ(writer.GetSize(), 0u);
  bool traced = false;
  for (const auto& line : capture.debugLines) traced |= line.find("WriteAsync too big 12289") != std::string::npos;
  EXPECT_TRUE(traced);
  // WriteAll cuts the same bytes into pieces the buffer takes.
  EXPECT_TRUE(writer.WriteAll(huge.data(), unsigned(huge.size())));
  EXPECT_EQ(writer.GetSize(), huge.size());
}

TEST_F(FileDirectTest, ARequestIntoTheTransferBufferIsBoundedWithItsTailPart) {
  // Three whole blocks and 100 tail bytes; the transfer buffer holds three
  // blocks (room 4096 plus two), so the disk part fits it, but delivered at
  // the head offset 4000 the tail part would run past its end.
  auto data = Pattern(3 * 4096 + 100, 9);
  WriteWhole(At("tail.bin"), data);
  TmyFileDirect small(At("tail.bin").c_str(), true, false, 4096);
  ASSERT_NE(small.GetHandle(), nullptr);
  requests.clear();
  small.Seek(4000);
  EXPECT_EQ(small.ReadAsync(8388, nullptr), 0);
  EXPECT_FALSE(small.IsPending());
  EXPECT_EQ(Reads(), 0);
  EXPECT_EQ(small.GetPosition(), 4000u);
  // Into the caller's buffer the same request is served whole.
  std::vector<char> out(8388);
  EXPECT_EQ(small.Read(out.data(), 8388), 8388);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 4000));
  // And with one block more of room, into the transfer buffer too.
  TmyFileDirect large(At("tail.bin").c_str(), true, false, 8192);
  large.Seek(4000);
  int got = large.ReadAsync(8388, nullptr);
  if (large.IsPending()) got = large.WaitForAsync(-1);
  ASSERT_EQ(got, 8388);
  const char* delivered = reinterpret_cast<const char*>(large.GetBufferPointer(large.GetHeadOffset()));
  EXPECT_TRUE(std::equal(delivered, delivered + 8388, data.begin() + 4000));
}

TEST_F(FileDirectTest, MisalignedRequestsAreRefusedAsWindowsWould) {
  expectMisaligned = true;
  TmyFileDirect file(At("m.bin").c_str(), false, true, 65536);
  uint8_t* page = static_cast<uint8_t*>(VirtualAlloc(nullptr, 3 * 4096, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(file.WriteBufferAsync(4096, page + 1), 0);
  EXPECT_FALSE(file.IsPending());
  EXPECT_EQ(file.WriteBufferAsync(4000, page), 0);
  EXPECT_FALSE(file.IsPending());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].aligned);
  EXPECT_FALSE(requests[1].aligned);
  memset(page, 'z', 8192);
  EXPECT_EQ(file.WriteBufferAsync(8192, page), 0);
  EXPECT_TRUE(file.IsPending());
  EXPECT_EQ(file.WaitForAsync(-1), 8192);
  EXPECT_TRUE(requests.back().aligned);
  EXPECT_EQ(file.GetSize(), 8192u);
  VirtualFree(page, 0, MEM_RELEASE);
}

TEST_F(FileDirectTest, ClosingDuringABlockWriteKeepsEveryByteInOrder) {
  auto data = Pattern(10100, 7);
  {
    TmyFileDirect file(At("close.bin").c_str(), false, true, 65536);
    ASSERT_EQ(file.WriteAsync(100, data.data()), 1);
    ASSERT_EQ(file.WriteAsync(10000, data.data() + 100), 0);
    // Destroyed with the write of two blocks not collected.
  }
  EXPECT_EQ(ReadWhole(At("close.bin")), data);
}

// A pipe nobody reads holds a write back, so the wait can expire for real.
TEST_F(FileDirectTest, AnExpiredWaitGivesMinusOneAndTheRequestIsCollectedLater) {
  std::string pipe = "\\\\.\\pipe\\vzfd" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                   nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  auto data = Pattern(65536, 8);
  {
    TmyFileDirect file(pipe.c_str(), false, false, 65536);
    ASSERT_NE(file.GetHandle(), nullptr);
    ASSERT_EQ(file.WriteAsync(65536, data.data()), 0);
    EXPECT_EQ(file.WaitForAsync(0), -1);
    EXPECT_TRUE(file.IsPending());
    std::vector<char> got(65536);
    DWORD total = 0;
    while (total < got.size()) {
      DWORD n = 0;
      if (!ReadFile(server, got.data() + total, DWORD(got.size() - total), &n, nullptr) || n == 0) break;
      total += n;
    }
    EXPECT_EQ(file.WaitForAsync(-1), 65536);
    EXPECT_FALSE(file.IsPending());
    EXPECT_EQ(got, data);
  }
  CloseHandle(server);
}

TEST_F(FileDirectTest, CopyPackAndUnpackRoundTripSeveralMegabytes) {
  auto data = Pattern(3 * 1024 * 1024 + 123, 9);
  WriteWhole(At("src.bin"), data);
  {
    TmyFileDirect source(At("src.bin").c_str(), true, false, 256 * 1024);
    TmyFileDirect copy(At("copy.bin").c_str(), false, true, 128 * 1024);
    TmyFileDirect packed(At("packed.bin").c_str(), false, true, 256 * 1024);
    ASSERT_EQ(copy.WriteAsync(5, "head:"), 1);
    // From an odd position, so every piece starts inside a block.
    source.Seek(1000);
    EXPECT_TRUE(CopyFileDirect(&source, &copy, data.size()));
    EXPECT_EQ(copy.GetSize(), 5 + data.size() - 1000);
    EXPECT_TRUE(PackFileDirect(&source, &packed));
    EXPECT_LT(packed.GetSize(), data.size());
  }
  std::vector<char> expected = {'h', 'e', 'a', 'd', ':'};
  expected.insert(expected.end(), data.begin() + 1000, data.end());
  EXPECT_EQ(ReadWhole(At("copy.bin")), expected);
  {
    TmyFileDirect packed(At("packed.bin").c_str(), true, false, 64 * 1024);
    TmyFileDirect unpacked(At("unpacked.bin").c_str(), false, true, 128 * 1024);
    EXPECT_TRUE(UnpackFileDirect(&packed, &unpacked, packed.GetSize()));
    EXPECT_EQ(unpacked.GetSize(), data.size());
  }
  EXPECT_EQ(ReadWhole(At("unpacked.bin")), data);
}

}  // namespace
