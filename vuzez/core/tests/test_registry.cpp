// Registry access against the real (Wine) registry below a test-only key of
// HKEY_CURRENT_USER that every test removes again, and the profiler's site
// table, timing and report with a driven performance counter.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "myapplication.h"
#include "myregistry.h"
#include "mystringlist.h"

namespace {

// Passes the length along, so a NUL inside the text would take part in a comparison instead of
// ending it.
std::string Str(const TmyString& s) { return std::string(s.GetText(), s.GetLength()); }

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id gives each running test process its own key, so two runs at once don't delete
    // each other's values.
    path = "Software\\VuzezTest" + std::to_string(GetCurrentProcessId());
    reg = new TmyRegistry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    // From here on reg stands at the test key, not at HKEY_CURRENT_USER. The plain names the tests
    // pass are therefore relative to the test key. The 1 asks for the key to be created.
    ASSERT_EQ(reg->OpenKey(TmyString(path.c_str()), 1, KEY_ALL_ACCESS), 1);
  }
  void TearDown() override {
    delete reg;
    // path is relative to HKEY_CURRENT_USER, so the removal needs an object at that root; reg
    // stood at the key being removed.
    TmyRegistry root(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    root.DeleteKey(TmyString(path.c_str()));
    HKEY left = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &left), ERROR_SUCCESS)
        << "the test key is cleaned up";
  }
  // The raw type and bytes of a value, read past the class under test.
  std::pair<DWORD, std::string> Raw(const char* name) {
    BYTE data[256];
    DWORD type = 0, size = sizeof data;
    if (RegQueryValueExA(reg->GetKey(), name, nullptr, &type, data, &size) != ERROR_SUCCESS) return {0, "<none>"};
    return {type, std::string(reinterpret_cast<char*>(data), size)};
  }
  std::string path;
  TmyRegistry* reg = nullptr;
};

TEST_F(RegistryTest, IntegerRoundTripIsDwordAndOtherTypesGiveDefault) {
  ASSERT_EQ(reg->WriteInteger(TmyString("Int"), -7), 1);
  // -7 is 0xFFFFFFF9, stored low byte first as f9 ff ff ff. The Raw helper gives the type as well,
  // so a right number under a wrong type still fails.
  EXPECT_EQ(Raw("Int"), (std::pair<DWORD, std::string>{REG_DWORD, std::string("\xf9\xff\xff\xff", 4)}));
  EXPECT_EQ(reg->ReadInteger(TmyString("Int"), 99), -7);
  EXPECT_EQ(reg->ReadInteger(TmyString("Missing"), 99), 99);
  const uint32_t four = 5;
  ASSERT_EQ(reg->WriteBinary(TmyString("Bin4"), &four, 4, REG_BINARY), 1);
  // The value has the four bytes of a DWORD, so only its type can lead to the default.
  EXPECT_EQ(reg->ReadInteger(TmyString("Bin4"), 99), 99) << "a 32-bit read of another type";
  reg->WriteString(TmyString("Text"), TmyString("12"));
  EXPECT_EQ(reg->ReadInteger(TmyString("Text"), 99), 99);
}

TEST_F(RegistryTest, StringRoundTripIsSzWithItsNul) {
  struct Case {
    const char* value;
  };
  const Case cases[] = {{""}, {"short"}, {"a text longer than sixteen characters, read in two queries"}, {"\xe9t\xe9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(reg->WriteString(TmyString("S"), TmyString(c.value)), 1);
    std::string stored(c.value);
    // REG_SZ data counts its terminator: "short" is stored as six bytes, and the empty text as
    // one.
    stored += '\0';
    EXPECT_EQ(Raw("S"), (std::pair<DWORD, std::string>{REG_SZ, stored}));
    EXPECT_EQ(Str(reg->ReadString(TmyString("S"), TmyString("dflt"))), c.value);
  }
  EXPECT_EQ(Str(reg->ReadString(TmyString("Missing"), TmyString("dflt"))), "dflt");
}

TEST_F(RegistryTest, ReadStringTakesAValueWithoutNulAsText) {
  const char raw[] = {'a', 'b', 'c'};
  // Written with the API directly because WriteString stores a terminator, and this value must
  // lack one.
  ASSERT_EQ(RegSetValueExA(reg->GetKey(), "NoNul", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), 3), ERROR_SUCCESS);
  EXPECT_EQ(Str(reg->ReadString(TmyString("NoNul"), TmyString("x"))), "abc");
}

TEST_F(RegistryTest, BinaryRoundTripKeepsBytesAndType) {
  // The members take 8 + 8 + 3 bytes and alignment pads the record to 24. The padding travels
  // through the registry with the rest, so comparing the whole record holds.
  struct Record {
    int64_t frequency;
    double level;
    uint8_t flags[3];
  } in = {7100000000LL, -12.5, {1, 2, 3}}, out = {};
  ASSERT_EQ(reg->WriteBinary(TmyString("Rec"), &in, sizeof in, REG_BINARY), 1);
  unsigned type = 0;
  EXPECT_EQ(reg->ReadBinary(TmyString("Rec"), &out, sizeof out, &type), int(sizeof in));
  EXPECT_EQ(type, unsigned(REG_BINARY));
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
  char small[4];
  // 24 bytes don't fit into 4, and the result is 0 as for a missing value; the caller can't tell
  // the two apart by it.
  EXPECT_EQ(reg->ReadBinary(TmyString("Rec"), small, sizeof small, nullptr), 0) << "larger than the room";
  EXPECT_EQ(reg->ReadBinary(TmyString("Missing"), &out, sizeof out, &type), 0);
}

TEST_F(RegistryTest, ValuesAreListedTestedAndDeleted) {
  reg->WriteInteger(TmyString("A"), 1);
  reg->WriteString(TmyString("B"), TmyString("b"));
  TmyStringList names(8, 0);
  // The listing returns the code that ended the enumeration, so ERROR_NO_MORE_ITEMS means it got
  // through all values.
  EXPECT_EQ(reg->GetValueNames(&names), ERROR_NO_MORE_ITEMS);
  // The registry promises no order for enumerated values, so sorting comes before access by index.
  names.Sort();
  ASSERT_EQ(names.GetCount(), 2);
  EXPECT_EQ(Str(*names.GetString(0)), "A");
  EXPECT_EQ(Str(*names.GetString(1)), "B");
  EXPECT_EQ(reg->ValueExists(TmyString("A")), 1);
  EXPECT_EQ(reg->DeleteValue(TmyString("A")), 1);
  EXPECT_EQ(reg->ValueExists(TmyString("A")), 0);
  EXPECT_EQ(reg->DeleteValue(TmyString("A")), 0);
}

TEST_F(RegistryTest, DeleteKeyRemovesNestedTreeAndReportsMissingKey) {
  TmyRegistry* deep = reg->OpenSubKey(TmyString("Tree\\One\\Two"), 1, KEY_ALL_ACCESS);
  ASSERT_TRUE(deep);
  deep->WriteInteger(TmyString("v"), 1);
  delete deep;
  // With these, One holds Two and Sibling, and Other holds Leaf. RegDeleteKey refuses a key that
  // has subkeys, so the deletion below has to work from the leaves up.
  for (const char* sub : {"Tree\\One\\Sibling", "Tree\\Other", "Tree\\Other\\Leaf"}) {
    TmyRegistry* k = reg->OpenSubKey(TmyString(sub), 1, KEY_ALL_ACCESS);
    ASSERT_TRUE(k) << sub;
    delete k;
  }
  TmyRegistry* tree = reg->OpenSubKey(TmyString("Tree"), 0, KEY_READ);
  ASSERT_TRUE(tree);
  TmyStringList keys(8, 0);
  EXPECT_EQ(tree->GetKeyNames(&keys), ERROR_NO_MORE_ITEMS);
  keys.Sort();
  // Just the direct children are listed; Two, Sibling and Leaf don't appear.
  EXPECT_EQ(Str(keys.GetCommaText()), "\"One\",\"Other\"");
  delete tree;

  // DeleteKey returns a Win32 error code, so 0 is success here, while OpenKey and DeleteValue
  // report success as 1.
  EXPECT_EQ(reg->DeleteKey(TmyString("Tree")), 0);
  EXPECT_EQ(reg->KeyExists(TmyString("Tree")), 0);
  EXPECT_EQ(reg->DeleteKey(TmyString("Tree")), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, OpenKeyCreatesOnlyWhenAskedAndKeepsKeyOnFailure) {
  HKEY before = reg->GetKey();
  EXPECT_EQ(reg->OpenKey(TmyString("Absent"), 0, KEY_ALL_ACCESS), 0);
  EXPECT_EQ(reg->GetKey(), before);
  EXPECT_EQ(reg->OpenSubKey(TmyString("Absent"), 0, KEY_ALL_ACCESS), nullptr);
  EXPECT_EQ(reg->KeyExists(TmyString("Absent")), 0);

  TmyRegistry parent(reg->GetKey(), KEY_ALL_ACCESS);
  // A successful OpenKey moves the object itself to the new key. reg stays at the test key and so
  // sees Made as its child.
  EXPECT_EQ(parent.OpenKey(TmyString("Made"), 1, KEY_ALL_ACCESS), 1);
  EXPECT_NE(parent.GetKey(), before);
  EXPECT_EQ(parent.WriteInteger(TmyString("x"), 3), 1);
  EXPECT_EQ(reg->KeyExists(TmyString("Made")), 1);
  EXPECT_EQ(parent.Close(), 1);
  EXPECT_EQ(parent.WriteInteger(TmyString("x"), 3), 0) << "no key after Close";
  EXPECT_EQ(parent.Open(reg->GetKey(), KEY_READ), 1);
  // Finding Made as a child shows that Open put the object back at the test key, not at Made,
  // where it stood before Close.
  EXPECT_EQ(parent.KeyExists(TmyString("Made")), 1);
}

TEST_F(RegistryTest, ReadAccessIsEnoughForMachineWideSettings) {
  // An account without elevation usually gets no write access to HKEY_LOCAL_MACHINE, so the test
  // asks for KEY_READ alone.
  TmyRegistry machine(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(machine.GetKey());
  EXPECT_EQ(machine.OpenKey(TmyString("Software"), 0, KEY_READ), 1);
  EXPECT_EQ(Str(machine.ReadString(TmyString("NoSuchValue"), TmyString(""))), "");
}

// --- profiler --------------------------------------------------------------------

// Drives the performance counter by hand.
uint64_t gNow = 0;
BOOL FakeFrequency(LARGE_INTEGER* v) {
  v->QuadPart = 1000000;  // 1 tick = 1 us
  return TRUE;
}
BOOL FakeCounter(LARGE_INTEGER* v) {
  v->QuadPart = LONGLONG(gNow);
  return TRUE;
}

class DebugCapture {
public:
  // The sink is a static function, so the object passes itself as the context. It must exist
  // before the output a test wants to see is written.
  DebugCapture() { SetDebugOutputSink(&DebugCapture::Sink, this); }
  ~DebugCapture() { SetDebugOutputSink(nullptr, nullptr); }
  std::vector<std::string> lines;

private:
  static void Sink(void* context, const char* text, unsigned length) {
    std::string line(text, length);
    size_t tab = line.rfind('\t');  // the message follows the trace prefix
    if (tab != std::string::npos) line = line.substr(tab + 1);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    static_cast<DebugCapture*>(context)->lines.push_back(line);
  }
};

class ProfilerTest : public ::testing::Test {
protected:
  void SetUp() override {
    gNow = 1000;
    SetPerfCounterSource({FakeFrequency, FakeCounter});
  }
  void TearDown() override {
    // Clearing the flags ends a profiler that a test left on, and its report reads the time, so
    // this comes before the driven counter is taken away.
    gApplication.SetDebugFlags(0);
    SetPerfCounterSource({nullptr, nullptr});
  }
};

const char kFileA[] = "a.cpp";
const char kFileB[] = "b.cpp";
const char kSite[] = "Site";

TEST_F(ProfilerTest, SitesAreKeptApartByNameLineAndFile) {
  TmyProfiler* p = new TmyProfiler;
  TmyProfilerEntry* a = p->FindEntry(10, kFileA, kSite);
  TmyProfilerEntry* b = p->FindEntry(10, kFileB, kSite);
  EXPECT_EQ(a, p->GetEntry(10));
  EXPECT_EQ(b, p->GetEntry(11)) << "the second site takes the next free entry";
  // Entry 10 is the starting point for both sites, so this lookup has to pass the entry of the
  // first file to reach 11.
  EXPECT_EQ(p->FindEntry(10, kFileB, kSite), b);
  EXPECT_EQ(p->FindEntry(10, kFileA, kSite), a);
  delete p;
}

TEST_F(ProfilerTest, ProbeStaysInsideTheTable) {
  TmyProfiler* p = new TmyProfiler;
  // The table has 5000 entries: 7123 - 5000 = 2123.
  EXPECT_EQ(p->FindEntry(7123, kFileA, kSite), p->GetEntry(2123)) << "lines past the table fold into it";
  EXPECT_EQ(p->FindEntry(4999, kFileA, kSite), p->GetEntry(4999));
  EXPECT_EQ(p->FindEntry(4999, kFileB, kSite), p->GetEntry(0)) << "the probe wraps at the end";
  static char names[TmyProfiler::kEntries][8];
  int claimed = 3;
  for (int i = 0; claimed < TmyProfiler::kEntries; ++i, ++claimed) ASSERT_TRUE(p->FindEntry(i, kFileA, names[i]));
  EXPECT_EQ(p->FindEntry(1, kFileB, "one too many"), nullptr) << "a full table refuses the site";
  EXPECT_TRUE(p->FindEntry(4999, kFileB, kSite)) << "known sites are still found";
  delete p;
}

TEST_F(ProfilerTest, NestedUseCountsEveryHitButWallTimeOnce) {
  gApplication.SetDebugFlags(1);
  ASSERT_TRUE(gApplication.GetProfiler());
  {
    TmyProfilerScope outer(20, kFileA, kSite);
    gNow += 100;
    {
      TmyProfilerScope inner(20, kFileA, kSite);
      gNow += 50;
    }
    gNow += 100;
  }
  const TmyProfilerEntry* e = gApplication.GetProfiler()->GetEntry(20);
  EXPECT_EQ(e->hits, 2);
  EXPECT_EQ(e->nesting, 0);
  // 100 + 50 + 100 ticks from the outer scope. Adding the inner scope's 50 again would give 300.
  EXPECT_EQ(e->totalTicks, 250u);
}

TEST_F(ProfilerTest, ScopesWithoutProfilerAreInert) {
  ASSERT_EQ(gApplication.GetProfiler(), nullptr);
  { TmyProfilerScope scope(30, kFileA, kSite); }
  gApplication.SetDebugFlags(1);
  {
    TmyProfilerScope scope(31, kFileA, kSite);
    // The scope's destructor runs after this, when the profiler it began with no longer exists.
    gApplication.SetDebugFlags(0);  // the profiler goes while the scope runs
  }
  EXPECT_EQ(gApplication.GetProfiler(), nullptr);
}

TEST_F(ProfilerTest, ReportListsSitesCheapestFirstBetweenDashes) {
  DebugCapture capture;
  gApplication.SetDebugFlags(1);
  TmyProfiler::sQueryProcessCycleTime = nullptr;  // the form without cycles
  {
    // The slow site has the lower line and runs first, so neither table order nor call order would
    // give the expected listing.
    TmyProfilerScope slow(40, kFileA, "Slow");
    gNow += 300;
  }
  {
    TmyProfilerScope fast(41, kFileA, "Fast");
    gNow += 100;
  }
  // Time outside both sites brings the run to 300 + 100 + 600 = 1000 ticks, or 0.001 seconds.
  // Shares are of that whole run: 100 ticks are 10%, not the 25% they would be of the profiled
  // time.
  gNow += 600;
  // Switching the flag off writes the report, so the lines are there to check right after it.
  gApplication.SetDebugFlags(0);
  ASSERT_EQ(capture.lines.size(), 5u);
  EXPECT_EQ(capture.lines[0], "Profiler report [running 0.001secs]");
  EXPECT_EQ(capture.lines[1], "----------------");
  EXPECT_EQ(capture.lines[2], "10.000% Fast, a.cpp[41] 1 hits, [0.000100sec] <100.000\xb5s/hit>");
  EXPECT_EQ(capture.lines[3], "30.000% Slow, a.cpp[40] 1 hits, [0.000300sec] <300.000\xb5s/hit>");
  EXPECT_EQ(capture.lines[4], "----------------");
}

TEST_F(ProfilerTest, ReportWithoutSitesWritesNothing) {
  DebugCapture capture;
  gApplication.SetDebugFlags(1);
  gApplication.SetDebugFlags(0);
  // Without a site even the heading and the dashes are left out.
  EXPECT_TRUE(capture.lines.empty());
}

}  // namespace
