// Files, folder functions, version resources and the filter and extension
// rules of the file dialogs (the modal system calls are answered by a hook).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "myfile.h"
#include "mylist.h"
#include "mystringlist.h"

namespace {

std::string Str(const TmyString& s) { return std::string(s.GetText(), s.GetLength()); }

// Keeps the list's own order, so the comparisons below check the order of the entries as well as
// their names.
std::vector<std::string> Entries(const TmyStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(Str(*list.GetString(unsigned(i))));
  return out;
}

// Truncates a file that already exists, and closes it before returning so that the code under test
// can open or delete it.
void Touch(const std::string& file, const std::string& bytes = "x") {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
  CloseHandle(h);
}

// True for folders as well as files, since it only asks whether the path has attributes.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A fresh folder under the temporary folder; removed by the system's own
// shell-free walk so that a fault of DeleteFolderTree cannot hide itself.
class FileTest : public ::testing::Test {
protected:
  // The process id and the test's name go into the folder name, so two runs at once, or two tests
  // of one run, do not meet in the same folder. GetTempPathA ends its answer with a backslash,
  // which is why none is added.
  void SetUp() override {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    root = std::string(base) + "vzfile" + std::to_string(GetCurrentProcessId()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(root.c_str(), nullptr);
  }
  void TearDown() override { Remove(root); }
  static void Remove(const std::string& folder) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string name = fd.cFileName;
        // In a do-while loop, continue goes to the condition, so FindNextFileA still moves on.
        // Without this test "." would send the walk into the same folder again and ".." up out of
        // it.
        if (name == "." || name == "..") continue;
        std::string full = folder + "\\" + name;
        // Only a real folder is walked into. A link to a folder is taken away by RemoveDirectoryA,
        // which removes the link itself and leaves what it points at.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
          Remove(full);
        else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveDirectoryA(full.c_str());
        else
          DeleteFileA(full.c_str());
      } while (FindNextFileA(h, &fd));
      // The search keeps the folder open, so it has to be closed before the folder can be removed.
      FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
  }
  TmyString At(const std::string& rel) const { return TmyString((root + "\\" + rel).c_str()); }
  std::string root;
};

TEST_F(FileTest, ReadOnlyOpenNeverCreatesButWriteOpenDoes) {
  {
    // OPEN_ALWAYS would normally create a missing file; with read access alone the class must not
    // do so. The failed open shows as a null handle, not INVALID_HANDLE_VALUE, and reading or
    // asking the size then gives 0.
    TmyFile f(At("ro.bin"), GENERIC_READ, OPEN_ALWAYS, 0, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(f.GetHandle(), nullptr);
    EXPECT_EQ(f.Read(nullptr, 0), 0);
    EXPECT_EQ(f.GetSize(), 0u);
  }
  EXPECT_FALSE(Exists(root + "\\ro.bin"));
  {
    TmyFile f(At("rw.bin"), GENERIC_WRITE, OPEN_ALWAYS, 0, FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(f.GetHandle(), nullptr);
  }
  EXPECT_TRUE(Exists(root + "\\rw.bin"));
}

TEST_F(FileTest, WriteSeekReadAndSizes) {
  TmyFile f(At("data.bin"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, 0, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(f.GetHandle(), nullptr);
  EXPECT_EQ(f.Write("0123456789", 10), 10);
  EXPECT_EQ(f.GetSize(), 10u);
  EXPECT_EQ(f.GetPosition(), 10u);
  EXPECT_TRUE(f.Seek(4));
  char buf[8] = {};
  // Eight bytes are asked for at position 4 of 10, so the six that remain are read; the next read,
  // at the end, gives 0 and not an error.
  EXPECT_EQ(f.Read(buf, 8), 6);
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_EQ(f.Read(buf, 8), 0) << "at the end";
  // The low 32 bits of this position are zero, so a seek that lost the high half would land at 0
  // and the next check would see it.
  EXPECT_TRUE(f.Seek(uint64_t(5) << 32)) << "64-bit positions";
  EXPECT_EQ(f.GetPosition(), uint64_t(5) << 32);
  // Still 10: moving the position far past the end does not make the file longer until something
  // is written there.
  EXPECT_EQ(GetFileLength(At("data.bin")), 10u);
  EXPECT_EQ(GetFileLength(At("none.bin")), 0u);
}

std::string Bytes(const std::string& file) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A marker instead of an empty string, so that a missing file and an empty one compare
  // differently. The open does not share writing, so a file that someone still has open for
  // writing also reads as missing.
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(h, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(h, &bytes[0], DWORD(bytes.size()), &got, nullptr);
  CloseHandle(h);
  return bytes;
}

// The wide forms, for names past what the narrow calls take.
void TouchW(const std::wstring& file, const std::string& bytes) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
  CloseHandle(h);
}

std::string BytesW(const std::wstring& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(h, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(h, &bytes[0], DWORD(bytes.size()), &got, nullptr);
  CloseHandle(h);
  return bytes;
}

// Widens each char by itself, which is right only for plain ASCII text.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The files a save makes beside its target: the target's name, ".~", eight
// hex digits, ".tmp".
int SaveFilesBeside(const std::wstring& target) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((target + L".~*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  const size_t slash = target.find_last_of(L'\\');
  // The 14 added characters are ".~" (2), the hex digits (8) and ".tmp" (4). For a target named
  // "target.dat" of 10 characters the length is 24.
  const size_t length = target.size() - (slash == std::wstring::npos ? 0 : slash + 1) + 14;
  int count = 0;
  do {
    const std::wstring name = found.cFileName;
    // The search pattern also finds names such as "notes.txt.~notmine.tmp", so the shape is
    // checked exactly. The first character from length - 12 that is no hex digit must be the dot
    // at length - 4: for length 24, digits at 12 to 19 and the dot at 20.
    if (name.size() == length && name.find_first_not_of(L"0123456789abcdefABCDEF", length - 12) == length - 4) ++count;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

// Counts down in ShortAfterWrites, so each test sets it again before it installs the seam. With 1
// the first write passes and the second falls short; 1000 stands for no short write, as no test
// here writes that often.
int gWritesLeft = 0;
BOOL ShortAfterWrites(HANDLE file, const void* data, DWORD bytes, DWORD* written) {
  if (gWritesLeft-- > 0) return WriteFile(file, data, bytes, written, nullptr);
  // Reports success with only half the bytes written, so a caller that looks at the result alone
  // and not at the count would take the write as whole.
  return WriteFile(file, data, bytes / 2, written, nullptr);
}

TEST_F(FileTest, AReplacementTakesTheTargetsPlaceOnlyWhenWholeAndCommitted) {
  struct Case {
    const char* name;
    int writesLeft;   // writes before one falls short; -1 none does
    bool commit;
    bool blocked;     // a folder stands where the new file would go
    bool replaced;
  } cases[] = {
      {"whole and committed", -1, true, false, true},
      {"whole but abandoned", -1, false, false, false},
      {"first write short", 0, true, false, false},
      {"second write short", 1, true, false, false},
      {"new file cannot be made", -1, true, true, false},
  };
  for (const Case& c : cases) {
    for (bool existing : {true, false}) {
      // Blocked: a name so long that the name beside it passes what one
      // name in a folder may hold, so no file can be made there.
      const std::wstring target = Wide(root) + L"\\" + (c.blocked ? std::wstring(244, L'n') : L"target") + L".dat";
      DeleteFileW(target.c_str());
      // Each case runs over an existing file and again with no file, since a failed save must
      // neither harm the old bytes nor leave a new target behind.
      if (existing) TouchW(target, "old bytes");
      ASSERT_EQ(BytesW(target), existing ? "old bytes" : "<missing>") << c.name;
      gWritesLeft = c.writesLeft < 0 ? 1000 : c.writesLeft;
      SetFileWriteSeam(&ShortAfterWrites);
      {
        // The object lives in its own block so that its destructor, which ends an abandoned save,
        // has run before the folder is looked at.
        TmyFileReplacement file{TmyWString(target.c_str())};
        const bool written = file.Write("new ", 4) && file.Write("bytes", 5);
        EXPECT_EQ(written, c.writesLeft < 0 && !c.blocked) << c.name;
        if (c.commit) {
          // Commit is called even after a failed Write, and must then refuse by itself: the caller
          // may ignore what Write returned without losing the old file.
          EXPECT_EQ(file.Commit(), c.replaced) << c.name;
        }
      }
      SetFileWriteSeam(nullptr);
      const std::string expected = c.replaced ? "new bytes" : existing ? "old bytes" : "<missing>";
      EXPECT_EQ(BytesW(target), expected) << c.name << (existing ? ", over a file" : ", a new name");
      EXPECT_EQ(SaveFilesBeside(target), 0) << c.name;
      DeleteFileW(target.c_str());
    }
  }
}

// A user's own files beside the target, whatever their names, are not the
// save's: a save that succeeds, fails or is abandoned leaves them byte for
// byte; what a killed save left (its own name shape) the next save removes.
TEST_F(FileTest, ASaveLeavesTheUsersFilesBesideItAndRemovesWhatAKilledSaveLeft) {
  const std::string target = root + "\\notes.txt";
  // Each name misses the save's own shape in one way: no hex digits at all between the marks, an
  // ending after ".tmp", nine digits instead of eight, or no ".~" mark.
  const std::string own[] = {target + ".tmp", target + ".~notmine.tmp", target + ".~0123abcd.tmp.bak",
                             target + ".~0123abcde.tmp"};
  const std::string killed = target + ".~0123abcd.tmp";
  struct Case {
    const char* name;
    int writesLeft;  // -1 none falls short
    bool commit;
    const char* after;
  } cases[] = {
      {"a whole save", -1, true, "new"},
      {"a save cut by a full disk", 0, true, "old"},
      {"an abandoned save", -1, false, "old"},
  };
  for (const Case& c : cases) {
    Touch(target, "old");
    // Each file holds its own name, so a file lost, cut or swapped with another would show when it
    // is read back.
    for (const std::string& name : own) Touch(name, "the user's " + name);
    // Put back for every case, because a save that fails or is abandoned has to clear the remains
    // of a killed one just as a successful save does.
    Touch(killed, "half a save");
    gWritesLeft = c.writesLeft < 0 ? 1000 : c.writesLeft;
    SetFileWriteSeam(&ShortAfterWrites);
    {
      TmyFileReplacement file{TmyString(target.c_str())};
      EXPECT_EQ(file.Write("new", 3), c.writesLeft < 0) << c.name;
      if (c.commit) {
        EXPECT_EQ(file.Commit(), c.writesLeft < 0) << c.name;
      }
    }
    SetFileWriteSeam(nullptr);
    EXPECT_EQ(Bytes(target), c.after) << c.name;
    for (const std::string& name : own) EXPECT_EQ(Bytes(name), "the user's " + name) << c.name;
    EXPECT_FALSE(Exists(killed)) << c.name << ": what a killed save left is gone";
    EXPECT_EQ(SaveFilesBeside(Wide(target)), 0) << c.name;
  }
}

TEST_F(FileTest, AReadOnlyTargetIsNotReplaced) {
  const std::string target = root + "\\scheme.csc";
  Touch(target, "old");
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
  // The refusal has to leave three things as they were: the bytes, the read-only flag and a folder
  // with no half-made save in it.
  EXPECT_FALSE(ReplaceFileContents(TmyString(target.c_str()), "new", 3));
  EXPECT_EQ(Bytes(target), "old");
  EXPECT_NE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "its flag kept";
  EXPECT_EQ(SaveFilesBeside(Wide(target)), 0);
  // With the flag cleared the same call succeeds, which shows that the flag alone was the reason
  // for the refusal.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(ReplaceFileContents(TmyString(target.c_str()), "new", 3));
  EXPECT_EQ(Bytes(target), "new");
}

// Every save's bytes are flushed to the disk before the move, those a
// writer filled by its name too; a flush that fails is a failed save.
int gFlushes = 0;
bool gFlushFails = false;
// Counts the call before deciding whether to fail, so the tests see exactly one flush in the
// failing cases too.
BOOL CountedFlush(HANDLE file) {
  ++gFlushes;
  return gFlushFails ? FALSE : FlushFileBuffers(file);
}

TEST_F(FileTest, EverySaveIsFlushedBeforeItsMove) {
  const std::string target = root + "\\picture.png";
  SetFileFlushSeam(&CountedFlush);
  for (bool byName : {false, true}) {
    for (bool fails : {false, true}) {
      Touch(target, "old");
      gFlushes = 0;
      gFlushFails = fails;
      TmyFileReplacement file{TmyString(target.c_str())};
      if (byName) {
        const std::wstring name = file.ReleaseForWriter();
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        WriteFile(h, "new", 3, &done, nullptr);
        // Opened with no sharing, so the writer's handle must be closed before Commit needs the
        // file for its flush and move.
        CloseHandle(h);
      } else {
        ASSERT_TRUE(file.Write("new", 3));
      }
      // A failed flush makes Commit fail, and the old bytes then stay in place of the new ones.
      EXPECT_EQ(file.Commit(), !fails) << byName << fails;
      EXPECT_EQ(gFlushes, 1) << (byName ? "filled by its name" : "written here");
      EXPECT_EQ(Bytes(target), fails ? "old" : "new") << byName << fails;
    }
  }
  SetFileFlushSeam(nullptr);
  gFlushFails = false;
  EXPECT_EQ(SaveFilesBeside(Wide(target)), 0);
}

// A disk that fills up in the middle of a write: part of it lands, and the
// call fails or reports the short count.
BOOL gHalfWriteResult = FALSE;
// Of the five bytes of "two\r\n" two reach the file. gHalfWriteResult then chooses how that is
// told: FALSE as a failed call, TRUE as a success with a count of 2.
BOOL HalfWrite(HANDLE file, const void* data, DWORD bytes, DWORD* written) {
  WriteFile(file, data, bytes / 2, written, nullptr);
  return gHalfWriteResult;
}

TEST_F(FileTest, AnAppendThatFailsOrFallsShortLeavesTheFileEndingAtItsLastWholePiece) {
  const std::string path = root + "\\log.csv";
  for (BOOL result : {FALSE, TRUE}) {
    Touch(path, "one\r\n");
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    gHalfWriteResult = result;
    SetFileWriteSeam(&HalfWrite);
    EXPECT_FALSE(AppendWhole(h, "two\r\n", 5)) << (result ? "short" : "failed");
    SetFileWriteSeam(nullptr);
    // Read beside the open writer, as a user's viewer would.
    HANDLE viewer = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    char seen[16] = {};
    DWORD got = 0;
    ReadFile(viewer, seen, sizeof seen, &got, nullptr);
    CloseHandle(viewer);
    // The "tw" that did reach the disk has been cut off again, so a reader never finds half a line
    // at the end.
    EXPECT_EQ(std::string(seen, got), "one\r\n") << (result ? "short" : "failed");
    // The test never moves the file position of this handle, which began at 0, so AppendWhole must
    // find the end itself. Had the cut been left out, the file would now read "one", then
    // "twthree".
    EXPECT_TRUE(AppendWhole(h, "three\r\n", 7));
    CloseHandle(h);
    EXPECT_EQ(Bytes(path), "one\r\nthree\r\n") << "no piece glued to another";
  }
  EXPECT_FALSE(AppendWhole(INVALID_HANDLE_VALUE, "x", 1));
}

TEST_F(FileTest, AReplacementCanAppendAndLeaveTheWritingToAWriterByName) {
  const std::string target = root + "\\log.txt";
  Touch(target, "one\r\n");
  {
    // With true as the second argument the new file begins with the target's present bytes, so a
    // commit replaces the target by the old text plus the new.
    TmyFileReplacement file(TmyString(target.c_str()), true);
    ASSERT_TRUE(file.Write("two\r\n", 5));
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(Bytes(target), "one\r\ntwo\r\n");
  // The order matters: the first round leaves "picture" in the target, and the second, where the
  // writer makes nothing, must find it untouched.
  for (bool writerMakesIt : {true, false}) {
    TmyFileReplacement file{TmyString(target.c_str())};
    const std::wstring name = file.ReleaseForWriter();
    ASSERT_FALSE(name.empty());
    EXPECT_FALSE(file.Write("x", 1)) << "the writer writes by name now";
    // Removes whatever stands under the name handed out, so that in the second round Commit finds
    // no file there, as after a writer that failed.
    DeleteFileW(name.c_str());
    if (writerMakesIt) {
      HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD done = 0;
      WriteFile(h, "picture", 7, &done, nullptr);
      CloseHandle(h);
    }
    EXPECT_EQ(file.Commit(), writerMakesIt);
    EXPECT_EQ(Bytes(target), "picture") << "a writer that made nothing replaces nothing";
  }
}

// Two instances of the program share one data folder and save its files
// as they end, at the same moment; each save here is one writer's whole
// file of one repeated byte, written in two pieces.
TEST_F(FileTest, ReplacementsOfOneTargetAtOnceAllSucceedAndLeaveOneWholeFile) {
  const std::string target = root + "\\shared.dat";
  Touch(target, "old bytes");
  constexpr int kWriters = 4, kRounds = 25;
  constexpr unsigned kHalf = 16384;
  // A manual-reset event stays set, so a single SetEvent lets all the waiting writers start
  // together.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> failed{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      WaitForSingleObject(go, INFINITE);
      for (int round = 0; round < kRounds; ++round) {
        // Gives each of the 100 saves its own byte, from 65 up to 65 + 3 * 25 + 24 = 164, so a
        // file mixed from two saves could not pass as one.
        const std::string half(kHalf, char('A' + w * kRounds + round));
        TmyFileReplacement file{TmyString(target.c_str())};
        if (!file.Write(half.data(), kHalf) || !file.Write(half.data(), kHalf) || !file.Commit()) ++failed;
      }
    });
  }
  SetEvent(go);
  for (std::thread& t : writers) t.join();
  CloseHandle(go);
  EXPECT_EQ(failed.load(), 0) << "saves refused while another save of the file was under way";
  const std::string bytes = Bytes(target);
  ASSERT_EQ(bytes.size(), 2 * kHalf) << "one writer's whole file";
  // Which save came last is left open; all that is required is that the file holds 32768 equal
  // bytes, both halves of one save.
  EXPECT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "one writer's bytes only";
  EXPECT_EQ(SaveFilesBeside(Wide(target)), 0);
}

// Another instance's save of the target, holding its turn until released;
// it then gives up, leaving the target as it was.
class OtherInstanceSave {
public:
  explicit OtherInstanceSave(const std::string& target)
      : holding(CreateEventA(nullptr, TRUE, FALSE, nullptr)), release(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    // The target is captured by value, because the thread runs on after the constructor, and
    // perhaps the caller's string, is gone.
    other = std::thread([this, target] {
      TmyFileReplacement file{TmyString(target.c_str())};
      file.Write("other", 5);
      SetEvent(holding);
      WaitForSingleObject(release, INFINITE);
    });
    // The constructor returns only once the thread has its replacement open and written to, so the
    // test can count on the turn being taken from the next line on.
    WaitForSingleObject(holding, INFINITE);
  }
  void Release() {
    SetEvent(release);
    // Called by a test and again by the destructor; the joinable check makes the second call
    // harmless. The join also ends the thread's replacement, which was never committed, before the
    // handles it waits on are closed.
    if (other.joinable()) other.join();
  }
  ~OtherInstanceSave() {
    Release();
    CloseHandle(holding);
    CloseHandle(release);
  }

private:
  HANDLE holding, release;
  std::thread other;
};

TEST_F(FileTest, ASaveWhoseTurnIsTakenWaitsOnAWorkerAndItsNewestBytesReachTheFile) {
  const std::string target = root + "\\Memory.k4m";
  const TmyString name(target.c_str());
  Touch(target, "old");
  {
    OtherInstanceSave other(target);
    // The caller is not held: both come back while the turn is taken.
    EXPECT_EQ(ReplaceFileContentsInTurn(name, "first", 5, nullptr, 0), TmySaveResult::Queued);
    EXPECT_EQ(ReplaceFileContentsInTurn(name, "second", 6, nullptr, 0), TmySaveResult::Queued);
    EXPECT_EQ(Bytes(target), "old");
    // The other save has to give up its turn before the queued ones are finished, since they need
    // that turn to get through.
    other.Release();
    FinishQueuedSaves();
  }
  EXPECT_EQ(Bytes(target), "second") << "the newest bytes stand";
  EXPECT_EQ(ReplaceFileContentsInTurn(name, "third", 5, nullptr, 0), TmySaveResult::Saved) << "a free turn is taken";
  EXPECT_EQ(Bytes(target), "third");
  SetFileWriteSeam(&ShortAfterWrites);
  gWritesLeft = 0;
  // With the turn free the write is tried at once, so its failure comes back to the caller as
  // Failed and no message is needed.
  EXPECT_EQ(ReplaceFileContentsInTurn(name, "fourth", 6, nullptr, 0), TmySaveResult::Failed);
  SetFileWriteSeam(nullptr);

  // A queued save that fails in the end tells the window it names.
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  constexpr UINT kFailed = WM_APP + 7;
  {
    OtherInstanceSave other(target);
    EXPECT_EQ(ReplaceFileContentsInTurn(name, "fifth", 5, window, kFailed), TmySaveResult::Queued);
    // Set after the other save has done its own write and before it lets go, so the first write to
    // be cut short is the queued save's.
    SetFileWriteSeam(&ShortAfterWrites);
    gWritesLeft = 0;
    other.Release();
    FinishQueuedSaves();
    SetFileWriteSeam(nullptr);
  }
  MSG msg;
  // The queued save has ended by now, so its message already waits in this thread's queue and no
  // message loop is needed. The filter takes only this window and this message number.
  EXPECT_TRUE(PeekMessageA(&msg, window, kFailed, kFailed, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, window, kFailed, kFailed, PM_REMOVE)) << "once";
  EXPECT_EQ(Bytes(target), "third") << "the file as it was";
  EXPECT_EQ(SaveFilesBeside(Wide(target)), 0);
  DestroyWindow(window);
}

TEST_F(FileTest, ExistenceTestsTellFilesFromFolders) {
  Touch(root + "\\f.txt");
  CreateDirectoryA((root + "\\d").c_str(), nullptr);
  WIN32_FIND_DATAA fd;
  EXPECT_TRUE(FileExists(At("f.txt"), &fd));
  EXPECT_STREQ(fd.cFileName, "f.txt");
  // A pattern is accepted as well as a plain name and is true when some file matches it; a
  // folder's own name is not enough.
  EXPECT_TRUE(FileExists(At("*.txt")));
  EXPECT_FALSE(FileExists(At("d")));
  EXPECT_FALSE(FileExists(At("none")));
  EXPECT_TRUE(FolderExists(At("d")));
  EXPECT_TRUE(FolderExists(At("d\\")));
  EXPECT_FALSE(FolderExists(At("f.txt")));
  EXPECT_FALSE(FolderExists(At("none")));
  // The empty path counts as an existing folder, and a drive root is accepted with its backslash,
  // though neither names an entry that could be found inside a parent folder.
  EXPECT_TRUE(FolderExists(TmyString("")));
  EXPECT_TRUE(FolderExists(TmyString("C:\\")));
}

TEST_F(FileTest, CreateFolderTreeMakesEveryLevel) {
  EXPECT_TRUE(CreateFolderTree(At("one\\two\\three")));
  EXPECT_TRUE(FolderExists(At("one\\two\\three")));
  Touch(root + "\\file");
  // A file stands where a folder is needed on the way, so the call reports failure.
  EXPECT_FALSE(CreateFolderTree(At("file\\below")));
}

TEST_F(FileTest, ListFolderSkipsDotNamesAndSplitsFoldersFromFiles) {
  Touch(root + "\\b.txt");
  Touch(root + "\\a.txt");
  Touch(root + "\\.hidden");
  CreateDirectoryA((root + "\\sub").c_str(), nullptr);
  TmyStringList folders(8, 0), files(8, 0);
  EXPECT_TRUE(ListFolder(TmyString(root.c_str()), &folders, &files, true, true));
  // The ".hidden" entry is missing from the result, and the names come in alphabetical order
  // although b.txt was made first. The fourth argument chooses between full paths, as here, and
  // the bare names of the next call.
  EXPECT_EQ(Entries(files), (std::vector<std::string>{root + "\\a.txt", root + "\\b.txt"}));
  EXPECT_EQ(Entries(folders), (std::vector<std::string>{root + "\\sub"}));

  TmyStringList f2(8, 0), d2(8, 0);
  EXPECT_TRUE(ListFolder(TmyString((root + "\\").c_str()), &d2, &f2, false, true));
  EXPECT_EQ(Entries(f2), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_FALSE(ListFolder(At("missing"), &d2, &f2, false, false));

  TmyTypeList<WIN32_FIND_DATAA> records;
  EXPECT_TRUE(ListFolderEntries(TmyString(root.c_str()), &records));
  // The two text files and the folder "sub"; names that begin with a dot are left out here too.
  EXPECT_EQ(records.GetCount(), 3);
}

TEST_F(FileTest, ListFilesInTreeWalksDepthFirst) {
  CreateFolderTree(At("x\\y"));
  Touch(root + "\\top.txt");
  Touch(root + "\\x\\mid.txt");
  Touch(root + "\\x\\y\\low.txt");
  TmyStringList files(8, 0);
  ListFilesInTree(TmyString(root.c_str()), &files, true);
  // A folder's own files come before those of the folders below it: top, then x, then x\y.
  EXPECT_EQ(Entries(files), (std::vector<std::string>{root + "\\top.txt", root + "\\x\\mid.txt",
                                                     root + "\\x\\y\\low.txt"}));
}

TEST_F(FileTest, DeleteFolderTreeRemovesEverythingButDotNames) {
  CreateFolderTree(At("t\\a\\b"));
  Touch(root + "\\t\\1.txt");
  Touch(root + "\\t\\a\\b\\2.txt");
  EXPECT_TRUE(DeleteFolderTree(At("t")));
  EXPECT_FALSE(Exists(root + "\\t"));

  CreateFolderTree(At("k\\in"));
  Touch(root + "\\k\\in\\.keep");
  Touch(root + "\\k\\gone.txt");
  // The file .keep is passed over, so "in" and then "k" are not empty and cannot be removed, and
  // the result is false. The deletion still does what it can: gone.txt is taken.
  EXPECT_FALSE(DeleteFolderTree(At("k")));
  EXPECT_TRUE(Exists(root + "\\k\\in\\.keep"));
  EXPECT_FALSE(Exists(root + "\\k\\gone.txt"));
}

// A link to a folder outside the tree; skipped where the system cannot make one.
bool MakeFolderLink(const std::string& link, const std::string& target) {
  using Proc = BOOLEAN(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  // Looked up at run time, so the test program also starts on a system whose kernel32 lacks the
  // function; the null result then leads to a skipped test.
  Proc make = reinterpret_cast<Proc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
  if (!make || !make(link.c_str(), target.c_str(), 1 /* directory */)) return false;
  // Success of the call is not taken as proof: the new entry must really carry the reparse mark,
  // as the tree walks would otherwise meet an ordinary folder.
  DWORD a = GetFileAttributesA(link.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(FileTest, TreeWalksDoNotFollowFolderLinks) {
  // The same tree, tree\own.txt and tree\link pointing at outside with
  // outside\precious.txt, made by the test run where Wine cannot make it.
  std::string base = root;
  // The environment variable names a folder prepared beforehand with the link already in it;
  // without it the tree and the link are built in this test's own folder.
  if (const char* made = std::getenv("VUZEZ_LINK_TREE")) {
    // The files are put back on every run: an earlier run's deletion took
    // them, while the host link (which Wine cannot remove) stays.
    base = made;
    CreateFolderTree(TmyString((base + "\\tree").c_str()));
    Touch(base + "\\tree\\own.txt");
    Touch(base + "\\outside\\precious.txt");
  } else {
    CreateFolderTree(At("outside"));
    Touch(root + "\\outside\\precious.txt");
    CreateFolderTree(At("tree"));
    Touch(root + "\\tree\\own.txt");
    if (!MakeFolderLink(root + "\\tree\\link", root + "\\outside")) GTEST_SKIP() << "no folder links here";
  }
  const DWORD link = GetFileAttributesA((base + "\\tree\\link").c_str());
  ASSERT_NE(link, INVALID_FILE_ATTRIBUTES);
  // Without a real link the checks below would pass and prove nothing, so the test stops here
  // instead.
  ASSERT_TRUE(link & FILE_ATTRIBUTE_REPARSE_POINT);

  TmyStringList files(8, 0);
  ListFilesInTree(TmyString((base + "\\tree").c_str()), &files, false);
  // Only the file in the tree itself is listed; tree\link\precious.txt would mean that the walk
  // had gone through the link.
  EXPECT_EQ(Entries(files), (std::vector<std::string>{base + "\\tree\\own.txt"}));

  // Wine cannot remove a host link, so the tree may stay with only the link
  // in it; the result says whether the folder went. What matters is that the
  // deletion never reached through the link.
  const bool gone = DeleteFolderTree(TmyString((base + "\\tree").c_str()));
  EXPECT_EQ(gone, !Exists(base + "\\tree"));
  EXPECT_FALSE(Exists(base + "\\tree\\own.txt"));
  EXPECT_TRUE(Exists(base + "\\outside\\precious.txt")) << "the link's target is left alone";
}

TEST_F(FileTest, CurrentFolderIsTheProcesses) {
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, cwd);
  EXPECT_EQ(Str(GetCurrentFolder()), cwd);
}

// --- version resources --------------------------------------------------------------

// VS_VERSIONINFO with only its fixed part: header, key, padding, fixed info.
std::vector<uint8_t> VersionResource(WORD a, WORD b, WORD c, WORD d) {
  // The 92 bytes are three words of header (6), the key with its NUL (32), padding (2) and the
  // fixed info (52). The padding brings the fixed info to offset 40, a multiple of four, as the
  // format requires.
  std::vector<uint8_t> res(92, 0);
  auto put16 = [&](size_t at, WORD v) { std::memcpy(&res[at], &v, 2); };
  auto put32 = [&](size_t at, DWORD v) { std::memcpy(&res[at], &v, 4); };
  put16(0, 92);
  // The length of the value alone, without header and key; the type word of 0 after it marks the
  // value as binary, not text.
  put16(2, 52);
  put16(4, 0);
  const wchar_t key[] = L"VS_VERSION_INFO";
  std::memcpy(&res[6], key, sizeof key);  // 32 bytes with the NUL, then 2 of padding
  size_t f = 40;
  put32(f + 0, 0xFEEF04BD);
  put32(f + 4, 0x00010000);
  // Two version parts share a double word, the first in the high half: 1 and 2 give 0x00010002, 3
  // and 4 give 0x00030004. The file version is written first and the same numbers again as the
  // product version.
  put32(f + 8, (DWORD(a) << 16) | b);
  put32(f + 12, (DWORD(c) << 16) | d);
  put32(f + 16, (DWORD(a) << 16) | b);
  put32(f + 20, (DWORD(c) << 16) | d);
  put32(f + 24, 0x3F);
  put32(f + 32, VOS_NT_WINDOWS32);
  put32(f + 36, VFT_APP);
  return res;
}

TEST_F(FileTest, VersionTextOfAFileWithAVersionResource) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string copy = root + "\\versioned.exe";
  // The resource is added to a copy, since the file of a running program cannot be changed.
  ASSERT_TRUE(CopyFileA(self, copy.c_str(), FALSE));
  EXPECT_EQ(GetFileVersion(TmyString(copy.c_str())), 0u) << "the test program has no version resource";
  EXPECT_EQ(Str(GetFileVersionString(TmyString(copy.c_str()), false)), "");

  HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
  ASSERT_TRUE(update);
  std::vector<uint8_t> res = VersionResource(1, 2, 3, 4);
  ASSERT_TRUE(UpdateResourceA(update, RT_VERSION, MAKEINTRESOURCEA(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                              res.data(), DWORD(res.size())));
  // FALSE means that the changes are kept; they reach the file only with this call, so the version
  // can be read only after it.
  ASSERT_TRUE(EndUpdateResourceA(update, FALSE));

  // The four parts sit side by side, 16 bits each, with the first on top, so two versions can be
  // compared as plain numbers.
  EXPECT_EQ(GetFileVersion(TmyString(copy.c_str())), 0x0001000200030004ull);
  EXPECT_EQ(Str(GetFileVersionString(TmyString(copy.c_str()), false)), "1.2.3.4");
  // The short form runs the second and third parts together after the one dot and drops the
  // fourth.
  EXPECT_EQ(Str(GetFileVersionString(TmyString(copy.c_str()), true)), "1.23");
  EXPECT_EQ(Str(GetFileVersionString(At("missing.dll"), false)), "");
}

// --- dialogs ------------------------------------------------------------------------

const char kFilter[] = "Memories\0*.csc\0Texts\0*.txt;*.LOG\0All files\0*.*\0";

TEST(FileDialogRules, FilterExtensionsAreTheLowerCaseLastExtension) {
  TmyStringList ext(8, 0);
  GetFilterExtensions(kFilter, &ext);
  // "*.txt;*.LOG" gives "log": of several patterns the last one counts, in lower case. The pattern
  // "*.*" gives "*".
  EXPECT_EQ(Entries(ext), (std::vector<std::string>{"csc", "log", "*"}));
  struct Case {
    const char* initial;
    int index;
  };
  // The index counts from 1, as the dialog record does. Case is ignored, a dot in a folder name is
  // no extension, and a name with no or an unknown extension falls back to filter 1.
  const Case cases[] = {{"C:\\d\\x.CSC", 1}, {"x.log", 2}, {"x.*", 3}, {"x.wav", 1}, {"", 1}, {"C:\\a.b\\noext", 1}};
  for (const Case& c : cases) EXPECT_EQ(GetFilterIndexFor(&ext, TmyString(c.initial)), c.index) << c.initial;
}

TEST(FileDialogRules, OnlyAConcreteExtensionIsAppended) {
  struct Case {
    const char* chosen;
    const char* ext;
    const char* result;
  };
  // A name without an extension gets the given one, unless that is a wildcard or empty; a name
  // that already has an extension keeps it, even if it is another one.
  const Case cases[] = {
      {"C:\\d\\name", "csc", "C:\\d\\name.csc"},
      {"C:\\d\\name", "*", "C:\\d\\name"},
      {"C:\\d\\name", "", "C:\\d\\name"},
      {"C:\\d\\name.txt", "csc", "C:\\d\\name.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Str(CompleteDialogFileName(TmyString(c.chosen), TmyString(c.ext))), c.result)
        << c.chosen << " " << c.ext;
}

// The first three fields are what the hook answers with; the rest record how the dialog was
// started, for the test to look at afterwards.
struct DialogScript {
  BOOL answer = TRUE;
  const char* choose = "";
  DWORD chooseFilter = 1;
  // What the dialog was started with.
  DWORD startFilter = 0;
  std::string startFile, startFolder, title;
  bool defExtNull = false, saving = false;
};
// Global because the hook is a plain function and has no other way to reach a test's data.
DialogScript gScript;

BOOL ScriptedDialog(OPENFILENAMEA* record, bool saving) {
  gScript.saving = saving;
  gScript.startFilter = record->nFilterIndex;
  // Copied before the hook writes its answer: the same buffer carries the initial name in and the
  // chosen name out.
  gScript.startFile = record->lpstrFile;
  gScript.startFolder = record->lpstrInitialDir;
  gScript.title = record->lpstrTitle;
  gScript.defExtNull = record->lpstrDefExt == nullptr;
  // The size of the record in a 32-bit build, where it has 22 fields of four bytes each.
  EXPECT_EQ(record->lStructSize, 88u);
  EXPECT_EQ(record->nMaxFile, 260u);
  std::strcpy(record->lpstrFile, gScript.choose);
  record->nFilterIndex = gScript.chooseFilter;
  return gScript.answer;
}

class FileDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    // Starts each test from the defaults, so neither an answer nor a recorded value of the test
    // before is carried over.
    gScript = DialogScript();
    SetFileDialogHook(ScriptedDialog);
  }
  void TearDown() override { SetFileDialogHook(nullptr); }
};

TEST_F(FileDialogs, OpenStartsOnTheInitialFilesFilterAndCompletesTheName) {
  gScript.choose = "C:\\d\\picked";
  TmyString r = OpenFileDialog(nullptr, kFilter, TmyString("C:\\d\\Old.CSC"), TmyString("Open"), TmyString(""), 0);
  EXPECT_FALSE(gScript.saving);
  // The extension .CSC matches the filter's "csc" whatever the case, so the dialog starts on the
  // first filter.
  EXPECT_EQ(gScript.startFilter, 1u);
  EXPECT_EQ(gScript.startFile, "C:\\d\\Old.CSC");
  EXPECT_EQ(gScript.startFolder, "C:\\d");
  EXPECT_EQ(gScript.title, "Open");
  // An empty default extension reaches the dialog as a null pointer, not as an empty text. The
  // dialog therefore adds nothing itself, and the ".csc" below comes from the code around it.
  EXPECT_TRUE(gScript.defExtNull);
  EXPECT_EQ(Str(r), "C:\\d\\picked.csc") << "the chosen filter's extension completes a bare name";
}

TEST_F(FileDialogs, SaveAppendsTheChosenFiltersExtensionButNeverAWildcard) {
  gScript.choose = "C:\\d\\new";
  gScript.chooseFilter = 2;
  // The caller's default extension is csc, but the user changed to the second filter, so the name
  // gets that filter's "log".
  EXPECT_EQ(Str(SaveFileDialog(nullptr, kFilter, TmyString("C:\\d\\"), TmyString(""), TmyString("csc"), 0)),
            "C:\\d\\new.log");
  EXPECT_EQ(gScript.startFile, "") << "a folder alone gives no initial name";
  EXPECT_FALSE(gScript.defExtNull);
  gScript.chooseFilter = 3;
  EXPECT_EQ(Str(SaveFileDialog(nullptr, kFilter, TmyString(""), TmyString(""), TmyString(""), 0)), "C:\\d\\new");
}

TEST_F(FileDialogs, CancelGivesTheEmptyString) {
  gScript.answer = FALSE;
  // The hook still fills in a name although it answers FALSE, so the test shows that a cancelled
  // dialog's buffer is not used.
  gScript.choose = "C:\\ignored";
  EXPECT_EQ(Str(OpenFileDialog(nullptr, kFilter, TmyString(""), TmyString(""), TmyString(""), 0)), "");
  EXPECT_EQ(Str(SaveFileDialog(nullptr, kFilter, TmyString(""), TmyString(""), TmyString(""), 0)), "");
}

// Builds its answer from the initial folder, so the result shows both that the hook was called and
// that the folder reached it.
TmyString ScriptedBrowse(HWND, TmyString initial, unsigned, TmyString) { return initial + "\\chosen"; }

TEST(FolderDialog, BrowseGoesThroughItsHook) {
  SetBrowseFolderHook(ScriptedBrowse);
  EXPECT_EQ(Str(BrowseForFolder(nullptr, TmyString("C:\\start"), 0, TmyString("Pick"))), "C:\\start\\chosen");
  // The hook is global and outlives the test, so it is taken out again by hand; this test has no
  // fixture to do so.
  SetBrowseFolderHook(nullptr);
}

}  // namespace
