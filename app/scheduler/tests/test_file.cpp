// The scheduler file: the record's checksum, loading (bad records, short
// tails, zero records, appending), saving (byte for byte, a failed write
// keeping the old file), the question about program tasks of a chosen file,
// and a seeded mutation run of the loader and the engine over its tasks.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "k418schedulerfile.h"
#include "mycontrol.h"
#include "myfile.h"
#include "schedulerdouble.h"
#include "texttable.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string TempFolder() {
  // The process id in the name keeps two test runs at the same time out of each other's folder.
  // GetTempPathA ends its path with a backslash, and so does the result, so callers append a bare
  // file name.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "schedfile" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // An empty vector skips the write and leaves written at 0, which still equals the size, so an
  // empty file is a valid result.
  if (!bytes.empty()) WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
  // Checked after CloseHandle so that a failure does not leave the file open. A fatal assertion
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(written, bytes.size());
}

Bytes ReadBytes(const std::string& path) {
  Bytes bytes;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A file that cannot be opened gives the same empty result as an empty one, so tests of absence
  // ask for the file attributes instead.
  if (f == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(f, nullptr));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(f);
  bytes.resize(got);
  return bytes;
}

// A checksum-valid record with a distinct description and run state.
TK418SchedulerEvent Valid(int n) {
  // The number n makes the date, time, description and next time differ between records. The run
  // state is 2 so that a loader clearing it can be told from one that does not. The checksum comes
  // last because it covers the fields set before it.
  TK418SchedulerEvent t = MakeTask(100000u * n, 3600u * n);
  std::snprintf(t.description, sizeof t.description, "Task %d", n);
  t.runState = 2;
  t.nextTime = 5000u + n;
  t.checksum = SchedulerEventChecksum(&t);
  return t;
}

void Append(Bytes* bytes, const TK418SchedulerEvent& t) {
  const auto* p = reinterpret_cast<const unsigned char*>(&t);
  // The file layout is the struct's memory layout, 700 bytes a record with no header or separator.
  bytes->insert(bytes->end(), p, p + sizeof t);
}

class SchedulerFile : public ::testing::Test {
protected:
  void SetUp() override {
    folder = TempFolder();
    path = folder + "Scheduler.k4s";
  }
  // The hooks are global and would reach into the next test. Both files must go first, since
  // RemoveDirectoryA fails on a folder that is not empty.
  void TearDown() override {
    SetFileWriteSeam(nullptr);
    SetMessageBoxHook(nullptr);
    DeleteFileA(path.c_str());
    DeleteFileA((path + ".new").c_str());
    RemoveDirectoryA(folder.c_str());
  }
  std::string folder, path;
  TK418SchedulerList tasks;
};

TEST(SchedulerRecord, ChecksumSumsTheFirst174WordsWrapping) {
  EXPECT_EQ(SchedulerEventChecksum(nullptr), 0u);
  TK418SchedulerEvent t;
  std::memset(&t, 0, sizeof t);
  EXPECT_EQ(SchedulerEventChecksum(&t), 0u);
  t.enabled = 0xFFFFFFFF;
  // On a little-endian machine the low word, 2, comes first and the high word, 3, second; each is
  // added as a separate 32-bit number.
  t.frequency = 0x0000000300000002ull;  // words 9 and 10
  t.useUntil = 5;
  t.checksum = 77;  // never part of the sum
  // The sum wraps modulo 2^32: 0xFFFFFFFF + 2 + 3 + 5 gives 9.
  EXPECT_EQ(SchedulerEventChecksum(&t), 0xFFFFFFFFu + 2 + 3 + 5);
}

struct LoadCase {
  const char* name;
  Bytes (*build)();
  int loaded;
};

const LoadCase kLoadCases[] = {
    {"a changed byte drops only that record",
     [] {
       Bytes b;
       Append(&b, Valid(1));
       TK418SchedulerEvent bad = Valid(2);
       // "Task 2" ends at index 6, so the flipped bit lies behind the visible text. The text still
       // reads the same, yet one word of the sum changes and the record must be dropped.
       bad.description[10] ^= 1;
       Append(&b, bad);
       Append(&b, Valid(3));
       return b;
     },
     2},
    {"1500 bytes load two records and ignore the tail",
     [] {
       Bytes b;
       Append(&b, Valid(1));
       Append(&b, Valid(2));
       // Two records take 1400 bytes, so 100 filler bytes follow, too few for a third record.
       b.resize(1500, 0x5A);
       return b;
     },
     2},
    {"700 zero bytes are a disabled task without actions", [] { return Bytes(700, 0); }, 1},
    {"an empty file loads nothing", [] { return Bytes(); }, 0},
    {"699 bytes load nothing", [] { return Bytes(699, 0); }, 0},
};

TEST_F(SchedulerFile, LoadsTheRecordsWhoseChecksumHolds) {
  for (const LoadCase& c : kLoadCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.build());
    TK418SchedulerList list;
    EXPECT_EQ(LoadSchedulerFile(path.c_str(), &list, false, nullptr), c.loaded);
    // Fatal, because the loop below and its Get calls rely on this count.
    ASSERT_EQ(list.GetCount(), c.loaded);
    for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.Get(i)->runState, 0u);
  }
  // The first case kept the first and the third.
  WriteBytes(path, kLoadCases[0].build());
  ASSERT_EQ(LoadSchedulerFile(path.c_str(), &tasks, false, nullptr), 2);
  EXPECT_STREQ(tasks.Get(0)->description, "Task 1");
  EXPECT_STREQ(tasks.Get(1)->description, "Task 3");
  // A missing file counts as zero records and leaves the two tasks already in the list alone.
  EXPECT_EQ(LoadSchedulerFile((folder + "missing.k4s").c_str(), &tasks, false, nullptr), 0);
  EXPECT_EQ(tasks.GetCount(), 2);
}

TEST_F(SchedulerFile, SavesByteForByteAndLoadingAgainDoublesTheList) {
  // The index ~0u appends, so the tasks stand in the order 1, 2, 3.
  for (int n = 1; n <= 3; ++n) tasks.Insert(new TK418SchedulerEvent(Valid(n)), ~0u);
  tasks.Get(1)->checksum = 0;  // as the editor leaves it
  // Copies by value, taken before saving, so the comparison below does not depend on anything the
  // save or the load does to the listed tasks.
  const TK418SchedulerEvent before[3] = {*tasks.Get(0), *tasks.Get(1), *tasks.Get(2)};
  ASSERT_TRUE(SaveSchedulerFile(path.c_str(), &tasks));
  EXPECT_EQ(ReadBytes(path).size(), 2100u);
  // The save goes through a ".new" file beside the target; after a success it must be gone.
  EXPECT_EQ(GetFileAttributesA((path + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(LoadSchedulerFile(path.c_str(), &tasks, false, nullptr), 3);
  ASSERT_EQ(tasks.GetCount(), 6);
  for (int i = 0; i < 3; ++i) {
    TK418SchedulerEvent expected = before[i];
    expected.runState = 0;
    // The sum is taken over the record as saved, with run state 2. The loader clears the run state
    // after the check and does not sum again, so a loaded record keeps the stored checksum. For
    // the second task this also shows that saving replaced the 0.
    expected.checksum = SchedulerEventChecksum(&before[i]);
    EXPECT_EQ(std::memcmp(tasks.Get(3 + i), &expected, sizeof expected), 0) << i;
  }
}

int gWrites = 0;
BOOL FailSecondWrite(HANDLE file, const void* data, DWORD bytes, DWORD* written) {
  // Only the second call since gWrites was reset fails. It puts half of the data on disk first, so
  // the new file is really left incomplete, as on a full disk.
  if (++gWrites == 2) {
    *written = bytes / 2;
    WriteFile(file, data, bytes / 2, written, nullptr);
    return FALSE;
  }
  return WriteFile(file, data, bytes, written, nullptr);
}

TEST_F(SchedulerFile, AFailedWriteKeepsTheOldFile) {
  Bytes old;
  Append(&old, Valid(7));
  WriteBytes(path, old);
  for (int n = 1; n <= 3; ++n) tasks.Insert(new TK418SchedulerEvent(Valid(n)), ~0u);
  gWrites = 0;
  SetFileWriteSeam(&FailSecondWrite);
  EXPECT_FALSE(SaveSchedulerFile(path.c_str(), &tasks));
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(GetFileAttributesA((path + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
  // The write counter is already past 2 here, so the seam would let writes through; this failure
  // comes from the folder that does not exist.
  EXPECT_FALSE(SaveSchedulerFile((folder + "no folder\\Scheduler.k4s").c_str(), &tasks));
}

std::string gQuestion;
int gAnswer = IDNO;
int Answer(HWND, const char* text, const char*, UINT) {
  // Each call overwrites the text. Finding both command lines in it afterwards therefore means
  // that one question held them both.
  gQuestion = text;
  return gAnswer;
}

TEST_F(SchedulerFile, AChosenFileWithProgramTasksAsksOnceAndNoLoadsThemDisabled) {
  Bytes file;
  TK418SchedulerEvent program = Valid(1);
  program.actions = kTaskProgram | kTaskRecord;
  std::strcpy(program.appPath, "C:\\Tools\\run.exe -now");
  // Every change to a record needs a new checksum, or the loader would drop it before any question
  // arises.
  program.checksum = SchedulerEventChecksum(&program);
  Append(&file, program);
  Append(&file, Valid(2));
  TK418SchedulerEvent second = program;
  std::strcpy(second.appPath, "notepad.exe");
  second.checksum = SchedulerEventChecksum(&second);
  Append(&file, second);
  WriteBytes(path, file);
  SetMessageBoxHook(&Answer);
  struct {
    int answer;
    uint32_t programEnabled;
  } cases[] = {{IDNO, 0}, {IDYES, 1}};
  for (const auto& c : cases) {
    gQuestion.clear();
    gAnswer = c.answer;
    TK418SchedulerList list;
    // The answer does not change the count: "No" still loads all three tasks and only switches the
    // two program tasks off.
    ASSERT_EQ(LoadSchedulerFile(path.c_str(), &list, true, nullptr), 3);
    EXPECT_NE(gQuestion.find("C:\\Tools\\run.exe -now"), std::string::npos) << gQuestion;
    EXPECT_NE(gQuestion.find("notepad.exe"), std::string::npos);
    EXPECT_EQ(list.Get(0)->enabled, c.programEnabled);
    EXPECT_EQ(list.Get(1)->enabled, 1u);
    EXPECT_EQ(list.Get(2)->enabled, c.programEnabled);
    // Every other byte as stored.
    TK418SchedulerEvent expected = program;
    expected.runState = 0;
    // The checksum is not renewed here: a task disabled by the answer keeps the one stored in the
    // file.
    expected.enabled = c.programEnabled;
    EXPECT_EQ(std::memcmp(list.Get(0), &expected, sizeof expected), 0);
  }
  // The program's own file and a file without program tasks ask nothing.
  gQuestion.clear();
  TK418SchedulerList own;
  // With false as the third argument the same program tasks load without a question and stay
  // enabled, as the last check of this test shows.
  LoadSchedulerFile(path.c_str(), &own, false, nullptr);
  Bytes plain;
  Append(&plain, Valid(3));
  WriteBytes(path, plain);
  LoadSchedulerFile(path.c_str(), &own, true, nullptr);
  EXPECT_TRUE(gQuestion.empty());
  EXPECT_EQ(own.Get(0)->enabled, 1u);
}

// The question is the text table's: its opening line, the command lines
// (twelve at most, the rest counted) and its closing question.
TEST_F(SchedulerFile, TheProgramQuestionTakesItsTextsFromTheTextTable) {
  LoadTextTable();
  // With empty texts the checks on the opening and closing lines below would prove nothing, so the
  // test stops here.
  ASSERT_STRNE(TableText(604), "");
  ASSERT_STRNE(TableText(605), "");
  Bytes file;
  for (int n = 1; n <= 14; ++n) {
    TK418SchedulerEvent program = Valid(n);
    program.actions = kTaskProgram;
    std::snprintf(program.appPath, sizeof program.appPath, "prog%d.exe", n);
    program.checksum = SchedulerEventChecksum(&program);
    Append(&file, program);
  }
  WriteBytes(path, file);
  SetMessageBoxHook(&Answer);
  gQuestion.clear();
  gAnswer = IDYES;
  TK418SchedulerList list;
  ASSERT_EQ(LoadSchedulerFile(path.c_str(), &list, true, nullptr), 14);
  // A backward search from position 0 can match only at the start, so this tests that the question
  // begins with the opening line.
  EXPECT_EQ(gQuestion.rfind(std::string(TableText(604)) + "\r\n", 0), 0u) << gQuestion;
  const std::string closing = TableText(605);
  ASSERT_GE(gQuestion.size(), closing.size());
  EXPECT_EQ(gQuestion.substr(gQuestion.size() - closing.size()), closing) << gQuestion;
  EXPECT_NE(gQuestion.find("prog12.exe"), std::string::npos);
  EXPECT_EQ(gQuestion.find("prog13.exe"), std::string::npos);
  // Fourteen program tasks less the twelve listed leaves 2 for the counting line.
  EXPECT_NE(gQuestion.find("\r\n    ... and 2 more\r\n"), std::string::npos) << gQuestion;
}

// Reproducible pseudo-random numbers.
struct Lcg {
  uint32_t state;
  // The arithmetic wraps at 32 bits and the seed is fixed, so each run builds the same 200 files
  // and a failing round can be repeated.
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

TEST_F(SchedulerFile, MutatedFilesAddOnlyValidRecordsAndStartNothingOutOfRange) {
  Lcg random{20261228};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Bytes file;
    const int records = 1 + static_cast<int>(random.Below(5));
    for (int n = 0; n < records; ++n) {
      TK418SchedulerEvent t = Valid(n + 1);
      // Values 0 to 3 each bend a record in one way; 4 and 5 fall to the default and leave it as
      // Valid made it.
      switch (random.Below(6)) {
        case 0:  // fields out of range, checksum fixed
          t.modeIndex = static_cast<int32_t>(random.Next());
          t.bandwidth = random.Next();
          break;
        case 1:  // texts without terminators
          std::memset(t.description, 'D', sizeof t.description);
          std::memset(t.fileName, 'F', sizeof t.fileName);
          std::memset(t.pluginName, 'P', sizeof t.pluginName);
          std::memset(t.appPath, 'A', sizeof t.appPath);
          t.actions = kTaskRecord | kTaskPlugin | kTaskProgram;
          break;
        case 2:  // a DDC task with a type past the list
          t.modeIndex = -1;
          // Gives types 3 to 102, all past the limit of 3 that the log check below sets.
          t.bandwidth = 3 + random.Below(100);
          break;
        case 3:  // repeating with period 0, near the end of time
          t.repeat = 1;
          t.repeatPeriod = random.Below(2) ? 0 : random.Next();
          t.nextTime = 0xFFFFFFFF - random.Below(100);
          t.maxRecordTime = random.Next();
          t.maxSquelchTime = random.Next();
          break;
        default:
          break;
      }
      // Summed after the changes, so the loader accepts the odd values and they get as far as the
      // engine. The flips below come after it and so mostly make a record invalid.
      t.checksum = SchedulerEventChecksum(&t);
      Append(&file, t);
    }
    // Flipped bytes (sometimes in the checksum) and a cut tail.
    const int flips = static_cast<int>(random.Below(4));
    for (int i = 0; i < flips; ++i) file[random.Below(static_cast<uint32_t>(file.size()))] ^= 1u << random.Below(8);
    // Cuts 0 to 699 bytes, so at most the last record becomes a short tail and the file is never
    // empty.
    if (random.Below(3) == 0) file.resize(file.size() - random.Below(700));
    WriteBytes(path, file);

    // The oracle: every whole 700-byte block whose checksum holds.
    std::vector<TK418SchedulerEvent> expected;
    // With 1500 bytes the blocks at 0 and 700 are read; the one at 1400 would end at 2100 and is
    // left out. A bad block does not end the walk.
    for (size_t at = 0; at + 700 <= file.size(); at += 700) {
      TK418SchedulerEvent t;
      std::memcpy(&t, &file[at], 700);
      if (t.checksum != SchedulerEventChecksum(&t)) continue;
      t.runState = 0;
      expected.push_back(t);
    }
    TK418SchedulerList list;
    // This task is in the list beforehand with run state 2. Comparing it whole afterwards shows
    // that loading clears the run state of the new tasks only.
    const TK418SchedulerEvent listed = Valid(99);
    list.Insert(new TK418SchedulerEvent(listed), ~0u);
    ASSERT_EQ(LoadSchedulerFile(path.c_str(), &list, false, nullptr), static_cast<int>(expected.size()));
    ASSERT_EQ(std::memcmp(list.Get(0), &listed, sizeof listed), 0);
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(std::memcmp(list.Get(static_cast<unsigned>(i + 1)), &expected[i], 700), 0);

    // The engine over the loaded tasks: no mode code or DDC type outside
    // the tables reaches the receiver, and every text stays in its field.
    TSchedulerDouble rx;
    TK418SchedulerEngine engine(&rx, nullptr);
    for (int tick = 0; tick < 3; ++tick)
      engine.Tick(&list, TK418SchedulerClock{0xFFFF0000u, 86399, 1});
    for (const std::string& line : rx.log) {
      if (line.rfind("mode ", 0) == 0) {
        // The number starts behind the five characters of "mode ". A negative code in the log
        // would convert to a huge unsigned value and fail here too.
        EXPECT_LT(std::stoul(line.substr(5)), 21u) << line;
      }
      if (line.rfind("ddc type ", 0) == 0) {
        EXPECT_LT(std::stoul(line.substr(9)), 3u) << line;
      }
      // The fields filled to their last byte above have no terminator; reading one without a bound
      // would run into the fields behind it and make the line longer.
      EXPECT_LT(line.size(), 300u) << line;
    }
  }
}

}  // namespace
