// Objects, the class registry (red-black tree) and the debug trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "myobject.h"
#include "tracecapture.h"

namespace {

// Classes that register the way library classes do: after their bases.
class TLabelLike : public TmyObject {
public:
  // While this body runs the object's dynamic type is TLabelLike, even if a derived object is
  // being built. The entry is therefore made for TLabelLike, and a derived class has none unless
  // its own constructor registers it.
  TLabelLike() { RegisterTypeId(this, 19, "Label"); }
};
class TAppWindowLike : public TLabelLike {};  // registers nothing
class TNamelessLike : public TmyObject {
public:
  // A registered id without a name; the trace then has to show the number instead.
  TNamelessLike() { RegisterTypeId(this, 55, nullptr); }
};
class TFirstWins : public TmyObject {
public:
  // Id and name come from the caller, so two objects of this one class can try to register
  // different values.
  explicit TFirstWins(int id, const char* name) { RegisterTypeId(this, id, name); }
};


// Takes the digits before the first colon; stoul skips the blanks that pad short numbers.
unsigned LineNumber(const std::string& line) { return static_cast<unsigned>(std::stoul(line.substr(0, line.find(':')))); }

// Every trace test starts at indentation 0: a line with a large negative
// delta is written at the current indentation and leaves 0 behind it.
void ResetIndent(TmyObject* o) { TraceDebug(o, -100000, "reset"); }

class TraceTest : public ::testing::Test {
protected:
  // An object copies gDebugFlags when it is built, so the flag is set here to make tracer write
  // whatever the global value was.
  void SetUp() override { tracer.traceFlags = 1; }

  // The order of these members matters. The registry must exist before tracer is built, because
  // its constructor registers the class, and members are destroyed in reverse order, so tracer
  // goes before the registry and the capture.
  ScopedTypeRegistry registry;
  TraceCapture capture;
  TLabelLike tracer;
};

}  // namespace

// ---------------------------------------------------------------------------
// Formatting through the system run time

struct FormatCase {
  const char* expected;
  // A plain function pointer is enough, as the lambdas in the table capture nothing.
  std::string (*make)();
};

TEST(MsvcrtFormat, FollowsTheWindowsRunTimeConventions) {
  const FormatCase cases[] = {
      {"000012AB", [] { char b[32]; MsvcrtSnprintf(b, sizeof b, "%p", reinterpret_cast<void*>(0x12ab)); return std::string(b); }},
      {"-5000000000000", [] { char b[32]; MsvcrtSnprintf(b, sizeof b, "%I64d", -5000000000000LL); return std::string(b); }},
      {"18446744073709551615", [] { char b[32]; MsvcrtSnprintf(b, sizeof b, "%I64u", ~0ULL); return std::string(b); }},
      {"ffffffffff", [] { char b[32]; MsvcrtSnprintf(b, sizeof b, "%I64x", 0xffffffffffULL); return std::string(b); }},
      {"    ab|  1f", [] { char b[32]; MsvcrtSnprintf(b, sizeof b, "%6s|%4x", "ab", 0x1f); return std::string(b); }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.make(), c.expected);
}

TEST(MsvcrtFormat, CutsToTheBufferAndTerminates) {
  char b[6];
  // A cut result is reported as -1 and not as the length that would have been needed. Six cells
  // hold five characters and the terminator.
  EXPECT_EQ(MsvcrtSnprintf(b, sizeof b, "%s", "abcdefgh"), -1);
  EXPECT_STREQ(b, "abcde");
  EXPECT_EQ(MsvcrtSnprintf(b, sizeof b, "%d", 123456), -1);  // one past: no room for the NUL
  EXPECT_STREQ(b, "12345");
  EXPECT_EQ(MsvcrtSnprintf(b, sizeof b, "%d", 12345), 5);  // exactly full
}

// ---------------------------------------------------------------------------
// Class registry

TEST(TypeRegistry, ObjectsRegisterTheirFinalClassAndEveryRegisteringBase) {
  ScopedTypeRegistry registry;
  TLabelLike label;
  TmyObject plain;
  const char* name = "untouched";
  EXPECT_EQ(GetTypeId(&label, &name), 19);
  EXPECT_STREQ(name, "Label");
  EXPECT_EQ(plain.GetTypeId(), 36);
  EXPECT_EQ(GetTypeId(&plain, &name), 36);
  EXPECT_STREQ(name, "Object");
  // Two objects were built and the TmyObject constructor ran twice, yet there is one entry per
  // class: TLabelLike and TmyObject.
  EXPECT_EQ(gTypeRegistry->GetCount(), 2);
}

TEST(TypeRegistry, AClassThatNeverRegisteredYieldsZeroEvenWhenItsBasesDid) {
  ScopedTypeRegistry registry;
  TAppWindowLike window;
  const char* name = "untouched";
  // The lookup goes by the object's final class and does not fall back to TLabelLike, although
  // that base has registered itself. A failed lookup returns 0 and leaves the caller's name
  // pointer alone.
  EXPECT_EQ(GetTypeId(&window, &name), 0);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(window.GetTypeId(), 0);
}

TEST(TypeRegistry, TheFirstRegistrationOfAClassIsKept) {
  ScopedTypeRegistry registry;
  TFirstWins a(40, "_Label");
  TFirstWins b(41, "_SMeter");
  const char* name = nullptr;
  // The object asked is b, whose own attempt with 41 came second, so the answer shows that the id
  // belongs to the class and not to the object.
  EXPECT_EQ(GetTypeId(&b, &name), 40);
  EXPECT_STREQ(name, "_Label");
}

TEST(TypeRegistry, WithoutARegistryNothingIsRecordedOrFound) {
  // The test depends on no registry being installed. A leftover one would accept the class and
  // make the checks below meaningless, so the test stops here.
  ASSERT_EQ(gTypeRegistry, nullptr);
  TLabelLike label;
  const char* name = "untouched";
  EXPECT_EQ(GetTypeId(&label, &name), 0);
  EXPECT_STREQ(name, "untouched");
}

template <int N>
class TManyLike : public TmyObject {
public:
  // Each N makes a distinct class with its own registry entry, so TManyLike<17> gets id 217.
  TManyLike() { RegisterTypeId(this, 200 + N, "Many"); }
};

template <int... N>
void BuildAll(std::integer_sequence<int, N...>) {
  (void)std::initializer_list<int>{(TManyLike<N>(), 0)...};
}

TEST(TypeRegistry, ThreadsRegisteringNewClassesAtOnceKeepOneEntryEach) {
  ScopedTypeRegistry registry;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      // Eight threads, 20 rounds and 40 classes make 6,400 constructions competing for the same 40
      // entries. A lookup and insertion that were not one locked step could add a class twice or
      // damage the tree.
      for (int round = 0; round < 20; ++round) BuildAll(std::make_integer_sequence<int, 40>());
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(gTypeRegistry->GetCount(), 41);  // 40 classes and TmyObject itself
  TManyLike<17> probe;
  EXPECT_EQ(probe.GetTypeId(), 217);
}

// ---------------------------------------------------------------------------
// Red-black tree

namespace {

// Checks every red-black rule and the links; returns the black height.
int CheckSubtree(const TmyBinaryTreeNode* n, const TmyBinaryTreeNode* parent, uintptr_t lo, uintptr_t hi, bool* ok) {
  // An empty link counts as black height 1. A black node with two red leaves thus has height 2:
  // each leaf passes on 1 and the black node adds one.
  if (!n) return 1;
  // The bounds are inclusive and inherited from all ancestors, so a key that is right for its
  // parent but wrong for a grandparent is found too.
  if (n->parent != parent || n->key < lo || n->key > hi) *ok = false;
  // Color 1 is red and 0 is black. A red node must not have a red child.
  if (n->color == 1 && ((n->left && n->left->color == 1) || (n->right && n->right->color == 1))) *ok = false;
  // A left subtree may hold keys up to one less than this one. Key 0 is handled apart, because 0 -
  // 1 would wrap to the largest value and permit everything.
  int l = CheckSubtree(n->left, n, lo, n->key ? n->key - 1 : 0, ok);
  int r = CheckSubtree(n->right, n, n->key + 1, hi, ok);
  // Both sides must have the same number of black nodes on the way down, which is what keeps the
  // tree shallow.
  if (l != r) *ok = false;
  return l + (n->color == 0);
}

struct TreeCase {
  const char* name;
  std::vector<uintptr_t> (*keys)();
};

std::vector<uintptr_t> Ascending() {
  std::vector<uintptr_t> k(1000);
  for (size_t i = 0; i < k.size(); ++i) k[i] = 0x400000 + i * 4;  // like class keys
  return k;
}
std::vector<uintptr_t> Descending() {
  auto k = Ascending();
  std::reverse(k.begin(), k.end());
  return k;
}
std::vector<uintptr_t> Shuffled() {
  auto k = Ascending();
  // The fixed seed gives the same order on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  std::shuffle(k.begin(), k.end(), rng);
  return k;
}
std::vector<uintptr_t> ZigZag() {
  std::vector<uintptr_t> k;
  // Yields 1000, 999, 1001, 998 and so on: the inserts alternate between the two ends of the key
  // range, down to 500 and up to 1499.
  for (uintptr_t i = 0; i < 500; ++i) {
    k.push_back(1000 + i);
    k.push_back(1000 - 1 - i);
  }
  return k;
}

class TreeBalance : public ::testing::TestWithParam<TreeCase> {};

}  // namespace

TEST_P(TreeBalance, StaysARedBlackTreeAndShallow) {
  const auto keys = GetParam().keys();
  TmyBinaryTree tree;
  // The stored value is the key plus one, so a lookup that returned the key by mistake would be
  // noticed, and no value is null, which Find returns for an absent key.
  for (uintptr_t k : keys) ASSERT_EQ(tree.Insert(k, reinterpret_cast<void*>(k + 1)), 1);
  EXPECT_EQ(tree.GetCount(), static_cast<int>(keys.size()));

  // CheckSubtree only ever clears this flag, so it has to start out true.
  bool ok = true;
  ASSERT_NE(tree.GetRoot(), nullptr);
  EXPECT_EQ(tree.GetRoot()->color, 0);
  CheckSubtree(tree.GetRoot(), nullptr, 0, ~uintptr_t(0), &ok);
  EXPECT_TRUE(ok);
  // A red-black tree of n keys is at most 2 * log2(n + 1) levels deep. Cutting the fraction off
  // loses nothing, as a depth is a whole number.
  const int bound = static_cast<int>(2 * std::log2(keys.size() + 1.0));  // 19 for 1,000 keys
  EXPECT_LE(tree.GetDepth(), bound);

  for (uintptr_t k : keys) ASSERT_EQ(tree.Find(k), reinterpret_cast<void*>(k + 1));
  // The null value is deliberate: had the second insert replaced the stored value, the next lookup
  // would return null.
  EXPECT_EQ(tree.Insert(keys[0], nullptr), 0);  // present: nothing changes
  EXPECT_EQ(tree.Find(keys[0]), reinterpret_cast<void*>(keys[0] + 1));
  EXPECT_EQ(tree.GetCount(), static_cast<int>(keys.size()));

  TmyList walked;
  // The walk adds the stored values to the list and returns how many nodes it visited. It must go
  // in ascending key order, whatever the order of insertion, which the comparison with the sorted
  // keys checks.
  EXPECT_EQ(tree.ForEach(&walked, nullptr), static_cast<int>(keys.size()));
  auto sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(walked.GetCount(), static_cast<int>(sorted.size()));
  for (size_t i = 0; i < sorted.size(); ++i)
    ASSERT_EQ(walked.GetItem(static_cast<unsigned>(i)), reinterpret_cast<void*>(sorted[i] + 1));

  tree.Clear();
  EXPECT_EQ(tree.GetCount(), 0);
  EXPECT_EQ(tree.GetRoot(), nullptr);
  EXPECT_EQ(tree.GetDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(KeyOrders, TreeBalance,
                         ::testing::Values(TreeCase{"Ascending", Ascending}, TreeCase{"Descending", Descending},
                                           TreeCase{"Shuffled", Shuffled}, TreeCase{"ZigZag", ZigZag}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryTree, FindNodeGivesTheNodeOrWhereTheKeyWouldHang) {
  TmyBinaryTree tree;
  EXPECT_EQ(tree.FindNode(5), nullptr);
  EXPECT_EQ(tree.Find(5), nullptr);
  for (uintptr_t k : {20, 10, 30}) tree.Insert(k, nullptr);
  EXPECT_EQ(tree.FindNode(10)->key, 10u);
  // The search for 15 goes left from 20 to 10 and finds no right child there. FindNode therefore
  // may return a node with another key, and a caller must compare the key, as the result of Find
  // for 15 shows.
  EXPECT_EQ(tree.FindNode(15)->key, 10u);  // would become 10's right child
  EXPECT_EQ(tree.FindNode(35)->key, 30u);
  EXPECT_EQ(tree.Find(15), nullptr);
}

TEST(BinaryTree, CountsEmptyLinksOfInnerNodesAndMeasuresDepth) {
  TmyBinaryTree tree;
  EXPECT_EQ(tree.CountEmptyLinks(), 0);
  tree.Insert(10, nullptr);
  EXPECT_EQ(tree.CountEmptyLinks(), 0);  // a leaf counts nothing
  EXPECT_EQ(tree.GetDepth(), 1);
  tree.Insert(20, nullptr);
  EXPECT_EQ(tree.CountEmptyLinks(), 1);  // the root lacks its left child
  EXPECT_EQ(tree.GetDepth(), 2);
  tree.Insert(30, nullptr);              // rotates into a full tree of three
  EXPECT_EQ(tree.CountEmptyLinks(), 0);
  EXPECT_EQ(tree.GetDepth(), 2);
  // Inserted in rising order, the keys would form a chain; the third insert lifts 20 above 10 and
  // 30.
  EXPECT_EQ(tree.GetRoot()->key, 20u);
}

TEST(BinaryTree, DumpWritesRightSubtreeNodeThenLeftSubtree) {
  ScopedTypeRegistry registry;
  TraceCapture capture;
  TmyBinaryTree tree;
  tree.traceFlags = 1;
  for (uintptr_t k : {1, 2, 3}) tree.Insert(k, nullptr);
  // The reset line brings the indentation to 0 but is itself captured, so it is cleared before the
  // dump starts.
  ResetIndent(&tree);
  capture.debugLines.clear();
  tree.Dump(nullptr, 0);
  std::vector<std::string> got;
  for (const auto& l : capture.debugLines) got.push_back(TraceCapture::MessageOf(l));
  // The indentation grows by five blanks per level, and a red node carries the word RED while the
  // black root has nothing after its key. The rows of R and L mark the empty right and left links
  // of the two leaves.
  const std::vector<std::string> expected = {
      "          - RRRRRRRRRR\r\n", "     - 3 RED\r\n", "          - LLLLLLLLLL\r\n", "- 2 \r\n",
      "          - RRRRRRRRRR\r\n", "     - 1 RED\r\n", "          - LLLLLLLLLL\r\n",
  };
  EXPECT_EQ(got, expected);
}

// ---------------------------------------------------------------------------
// Trace

TEST_F(TraceTest, LineHasNumberElapsedClassAddressAndMessage) {
  // Starts the fake counter at the trace clock's own start value, so elapsed time begins at 0 and
  // moves only when the test moves it.
  FakePerfCounter clock(static_cast<int64_t>(gTraceClock.GetFrequency()), static_cast<int64_t>(gTraceClock.GetStart()));
  ResetIndent(&tracer);
  // The division drops a fraction of a tick, which could leave the time just short of 1234 ms; the
  // extra tick makes up for it. At 3,579,545 ticks per second the exact value is 4,417,158.53, so
  // 4,417,158 would still read as 1233.
  FakePerfCounter::now += static_cast<int64_t>(gTraceClock.GetFrequency()) * 1234 / 1000 + 1;  // 1234 ms later
  TraceDebug(&tracer, 0, "value %d", 42);
  ASSERT_EQ(capture.debugLines.size(), 2u);
  const std::string& line = capture.debugLines[1];
  // Line numbers run on from earlier traces, so the expected number is derived from the line
  // before.
  const unsigned n = LineNumber(capture.debugLines[0]) + 1;
  char expected[128];
  std::snprintf(expected, sizeof expected, "%4u: [    1234]\t<     Label:%s>\tvalue 42\r\n", n, Hex8(&tracer).c_str());
  EXPECT_EQ(line, expected);
  // The same line goes to the log file, whatever the object's bit 0.
  ASSERT_EQ(capture.logLines.size(), 2u);
  EXPECT_EQ(capture.logLines[1], line);
}

TEST_F(TraceTest, ClassNameFallsBackToTypeIdThenUnknown) {
  TNamelessLike nameless;
  TAppWindowLike window;
  nameless.traceFlags = window.traceFlags = 1;
  TraceDebug(&nameless, 0, "a");
  TraceDebug(&window, 0, "b");
  ASSERT_EQ(capture.debugLines.size(), 2u);
  // The name column is ten characters wide and padded on the left, so three blanks stand before
  // the seven characters of "Type:55" and of "unknown".
  EXPECT_NE(capture.debugLines[0].find("\t<   Type:55:" + Hex8(&nameless) + ">\t"), std::string::npos);
  EXPECT_NE(capture.debugLines[1].find("\t<   unknown:" + Hex8(&window) + ">\t"), std::string::npos);
}

TEST_F(TraceTest, AnObjectWithoutTraceFlagsChangesNothing) {
  TLabelLike silent;
  silent.traceFlags = 0;
  ResetIndent(&tracer);
  TraceDebug(&tracer, 0, "before");
  // Neither the delta of 10 nor the line itself may count: the next visible line continues the
  // numbering and stays at indentation 0.
  TraceDebug(&silent, 10, "hidden %d", 1);
  TraceDebug(&tracer, 0, "after");
  ASSERT_EQ(capture.debugLines.size(), 3u);
  EXPECT_EQ(LineNumber(capture.debugLines[2]), LineNumber(capture.debugLines[1]) + 1);
  EXPECT_EQ(TraceCapture::MessageOf(capture.debugLines[2]), "after\r\n");  // no indentation either
}

TEST_F(TraceTest, BitOneAloneWritesOnlyTheLogFile) {
  tracer.traceFlags = 2;
  TraceDebug(&tracer, 0, "log only");
  EXPECT_TRUE(capture.debugLines.empty());
  ASSERT_EQ(capture.logLines.size(), 1u);
  // This test does not reset the indentation, so leading blanks are skipped before the text is
  // compared.
  EXPECT_EQ(TraceCapture::MessageOf(capture.logLines[0]).substr(TraceCapture::MessageOf(capture.logLines[0]).find_first_not_of(' ')),
            "log only\r\n");
}

struct IndentCase {
  const char* name;
  std::vector<int> deltas;
  std::vector<int> blanks;  // indentation of each line
};

// The parameter comes in through WithParamInterface because TraceTest already derives from Test;
// TestWithParam would bring in a second Test base.
class TraceIndent : public TraceTest, public ::testing::WithParamInterface<IndentCase> {};

TEST_P(TraceIndent, PositiveDeltaIndentsItsLineNegativeTheNext) {
  ResetIndent(&tracer);
  capture.debugLines.clear();
  // One line is written per delta, so deltas and blanks must have the same number of entries.
  for (int d : GetParam().deltas) TraceDebug(&tracer, d, "x");
  ASSERT_EQ(capture.debugLines.size(), GetParam().blanks.size());
  for (size_t i = 0; i < capture.debugLines.size(); ++i)
    EXPECT_EQ(TraceCapture::MessageOf(capture.debugLines[i]), std::string(GetParam().blanks[i], ' ') + "x\r\n") << "line " << i;
}

// A positive delta is added before its line is written, a negative one after it. With {600, 0,
// -100, 0} the indentation is held at 500, the line with -100 still stands at 500, and the next
// one at 400. In {4, -10, 0} the sum would be -6 and is held at 0.
INSTANTIATE_TEST_SUITE_P(
    Deltas, TraceIndent,
    ::testing::Values(IndentCase{"ThreeStepsOfTwo", {2, 2, 2, 0, 0}, {2, 4, 6, 6, 6}},
                      IndentCase{"LimitedTo500", {600, 0, -100, 0}, {500, 500, 500, 400}},
                      IndentCase{"NegativeAfterTheLine", {4, -10, 0}, {4, 4, 0}},
                      IndentCase{"NeverBelowZero", {-3, 0, 2, 0}, {0, 0, 2, 2}},
                      IndentCase{"ScopePair", {0, 2, 0, -2, 0}, {0, 2, 2, 2, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceTest, DebugObjectFramesTheBodyAtOneIndentation) {
  ResetIndent(&tracer);
  capture.debugLines.clear();
  TraceDebug(&tracer, 0, "outside");
  {
    // The constructor writes the IN line two blanks further in, and the destructor writes OUT at
    // that same depth before going back. The inner braces end its life so that the last line is
    // outside again.
    TmyDebugObject scope(&tracer, "DoWork");
    TraceDebug(&tracer, 0, "body");
  }
  TraceDebug(&tracer, 0, "outside");
  std::vector<std::string> got;
  for (const auto& l : capture.debugLines) got.push_back(TraceCapture::MessageOf(l));
  const std::vector<std::string> expected = {"outside\r\n", "  DoWork IN\r\n", "  body\r\n", "  DoWork OUT\r\n",
                                             "outside\r\n"};
  EXPECT_EQ(got, expected);
  // The IN and OUT lines carry the name and address of the owner, not those of the scope object.
  for (const auto& l : capture.debugLines) EXPECT_NE(l.find("<     Label:" + Hex8(&tracer) + ">"), std::string::npos);
}

TEST_F(TraceTest, DebugObjectWithoutOwnerTracesAsUnknownThroughItself) {
  gDebugFlags = 1;  // the scope object takes its flags from here
  {
    TmyDebugObject scope(nullptr, "Lonely");
    // The flags were copied when scope was built, so its OUT line is still written although the
    // global value is 0 by then.
    gDebugFlags = 0;
  }
  ASSERT_EQ(capture.debugLines.size(), 2u);
  EXPECT_NE(capture.debugLines[0].find("<   unknown:"), std::string::npos);
  EXPECT_NE(capture.debugLines[0].find("Lonely IN\r\n"), std::string::npos);
  EXPECT_NE(capture.debugLines[1].find("Lonely OUT\r\n"), std::string::npos);
}

TEST_F(TraceTest, ObjectsTakeTheDebugFlagsOfTheirConstruction) {
  // Both bits are set here, and changing the global value later does not affect an object that
  // exists already.
  gDebugFlags = 3;
  TmyObject early;
  gDebugFlags = 0;
  TmyObject late;
  EXPECT_EQ(early.traceFlags, 3u);
  EXPECT_EQ(late.traceFlags, 0u);
  EXPECT_EQ(early.Tag, 0);
}

TEST_F(TraceTest, AnOverlongMessageIsCutButKeepsItsLineEnd) {
  ResetIndent(&tracer);
  const std::string big(3000, 'q');
  TraceDebug(&tracer, 300, "%s", big.c_str());
  // The negative delta brings the indentation back to 0, so the 300 blanks do not carry over into
  // later tests.
  TraceDebug(&tracer, -300, "done");
  ASSERT_EQ(capture.debugLines.size(), 3u);
  const std::string msg = TraceCapture::MessageOf(capture.debugLines[1]);
  // After 300 blanks and the two line-end characters there is room for 721 of the 3,000 letters.
  // The cut must come out of the text: losing the line end would run the next line into this one.
  EXPECT_EQ(msg.size(), 1023u);  // 300 blanks, the cut text, CR LF
  EXPECT_EQ(msg.substr(msg.size() - 2), "\r\n");
  EXPECT_EQ(msg.find_first_not_of(' '), 300u);
}
