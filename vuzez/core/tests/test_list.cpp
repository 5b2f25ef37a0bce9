// Buffers, lists, the owning typed list, bit sets and callback sorting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mylist.h"
#include "tracecapture.h"

// ---------------------------------------------------------------------------
// TmyBuffer

struct GrowthCase {
  const char* name;
  unsigned initial, maximum;
  std::vector<unsigned> requests;   // SetSize calls in turn
  std::vector<unsigned> sizes;      // size after each
  std::vector<unsigned> capacities; // capacity after each
};

class BufferGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(BufferGrowth, SetSizeDoublesTheCapacityUpToTheMaximum) {
  const auto& c = GetParam();
  TmyBuffer b(c.initial, c.maximum);
  for (size_t i = 0; i < c.requests.size(); ++i) {
    EXPECT_EQ(b.SetSize(c.requests[i]), c.sizes[i]) << "request " << i;
    EXPECT_EQ(b.GetSize(), c.sizes[i]);
    EXPECT_EQ(b.GetCapacity(), c.capacities[i]) << "request " << i;
    EXPECT_EQ(b.GetFree(), c.capacities[i] - c.sizes[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferGrowth,
    ::testing::Values(GrowthCase{"FromNothingFourEightSixteen", 0, 0, {1, 5, 9, 17}, {1, 5, 9, 17}, {4, 8, 16, 32}},
                      GrowthCase{"MaximumCapsTheSize", 0, 100, {150}, {100}, {100}},
                      GrowthCase{"InitialSizeDoubles", 10, 0, {10, 11, 41}, {10, 11, 41}, {10, 20, 80}},
                      GrowthCase{"ShrinkingKeepsTheBlock", 16, 0, {16, 2}, {16, 2}, {16, 16}},
                      GrowthCase{"MaximumBetweenDoublings", 3, 10, {7, 11}, {7, 10}, {10, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Buffer, DefaultConstructedHasNoBlock) {
  TmyBuffer b;
  EXPECT_EQ(b.GetCapacity(), 0u);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetMaxSize(), 0u);
  EXPECT_EQ(b.GetPointer(0), nullptr);
}

struct ReserveCase {
  const char* name;
  unsigned initial, maximum, used, request, expected;
};

class BufferReserve : public ::testing::TestWithParam<ReserveCase> {};

TEST_P(BufferReserve, LimitsTheRequest) {
  const auto& c = GetParam();
  TmyBuffer b(c.initial, c.maximum);
  b.SetSize(c.used);
  EXPECT_EQ(b.Reserve(c.request), c.expected);
  EXPECT_EQ(b.GetCapacity(), c.expected);
  EXPECT_EQ(b.GetSize(), c.used);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferReserve,
    ::testing::Values(ReserveCase{"NeverBelowTheMinimumCapacity", 64, 0, 10, 0, 64},
                      ReserveCase{"NeverBelowTheBytesInUse", 0, 0, 20, 5, 20},
                      ReserveCase{"NeverBelowFour", 0, 0, 0, 1, 4},
                      ReserveCase{"NeverAboveTheMaximum", 8, 50, 0, 1000, 50},
                      ReserveCase{"GrowsToTheRequest", 8, 0, 0, 1000, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Buffer, DeleteMovesTheTailDownAndCutsTheLength) {
  TmyBuffer b;
  b.SetSize(10);
  for (int i = 0; i < 10; ++i) b.GetPointer()[i] = static_cast<uint8_t>('0' + i);
  EXPECT_EQ(b.Delete(2, 3), 1);
  EXPECT_EQ(b.GetSize(), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.GetPointer()), 7), "0156789");
  b.Delete(5, 100);  // cut to the size
  EXPECT_EQ(b.GetSize(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.GetPointer()), 5), "01567");
  b.Delete(99, 1);   // past the end: nothing
  EXPECT_EQ(b.GetSize(), 5u);
}

TEST(BufferVirtual, CommitsWholePagesWithoutMovingTheData) {
  TmyBufferVirtual b(100, 1 << 20);
  const unsigned page = b.GetPageSize();
  ASSERT_GT(page, 0u);
  EXPECT_EQ(b.GetCapacity(), page);
  EXPECT_EQ(b.GetMaxSize(), 1u << 20);
  uint8_t* start = b.GetPointer();
  EXPECT_EQ(b.SetSize(3 * page + 1), 3 * page + 1);
  EXPECT_EQ(b.GetCapacity(), 4 * page);
  EXPECT_EQ(b.GetPointer(), start);
  memset(b.GetPointer(), 0x5a, b.GetSize());  // committed and writable
  EXPECT_EQ(b.SetSize(2 << 20), 1u << 20);   // cut to the reserved range
  EXPECT_EQ(b.GetCapacity(), 1u << 20);
  b.SetSize(0);
  EXPECT_EQ(b.Reserve(0), page);  // back to what the constructor committed
  EXPECT_EQ(b.GetPointer(), start);
}

TEST(CircularBuffer, WritesWrapAroundAndLongBlocksKeepTheirTail) {
  TmyCircularBuffer ring(8);
  ring.Write("abcdef", 6);
  ring.Write("XYZ", 3);
  EXPECT_EQ(ring.GetWritePosition(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ring.GetData()), 8), "ZbcdefXY");
  ring.Write("0123456789", 10);  // as if written byte by byte
  EXPECT_EQ(ring.GetWritePosition(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ring.GetData()), 8), "78923456");
}

// ---------------------------------------------------------------------------
// TmyList

TEST(List, InsertAppendsPrependsAndStopsAtTheMaximum) {
  int a, b, c;
  TmyList list(1, 2);
  EXPECT_EQ(list.Insert(&a, static_cast<unsigned>(-1)), 0);
  EXPECT_EQ(list.Insert(&b, 0), 0);  // prepends
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetItem(0), &b);
  EXPECT_EQ(list.GetItem(1), &a);
  EXPECT_EQ(list.Insert(&c, 5), -1);  // full
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(List, GrowsByDoublingFromFourBytes) {
  TmyList list;
  std::vector<unsigned> capacities;
  for (int i = 0; i < 9; ++i) {
    list.Insert(&list, static_cast<unsigned>(-1));
    capacities.push_back(list.GetCapacity());
  }
  // One pointer is 4 bytes in this program.
  EXPECT_EQ(capacities, (std::vector<unsigned>{4, 8, 16, 16, 32, 32, 32, 32, 64}));
}

TEST(List, IndexOfSearchesFromTheEnd) {
  int a, b;
  TmyList list;
  list.Insert(&a, static_cast<unsigned>(-1));
  list.Insert(&b, static_cast<unsigned>(-1));
  list.Insert(&a, static_cast<unsigned>(-1));
  EXPECT_EQ(list.IndexOf(&a), 2);
  EXPECT_EQ(list.IndexOf(&b), 1);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(List, RemoveTakesTheItemOutAndSwapExchanges) {
  int v[4];
  TmyList list;
  for (int& x : v) list.Insert(&x, static_cast<unsigned>(-1));
  EXPECT_EQ(list.Remove(1), &v[1]);
  EXPECT_EQ(list.Remove(3), nullptr);  // past the end
  EXPECT_EQ(list.GetCount(), 3);
  list.Swap(0, 2);
  EXPECT_EQ(list.GetItem(0), &v[3]);
  EXPECT_EQ(list.GetItem(1), &v[2]);
  EXPECT_EQ(list.GetItem(2), &v[0]);
}

TEST(List, ClearKeepsTheFirstItemsAndShrinks) {
  int v[20];
  TmyList list;
  for (int& x : v) list.Insert(&x, static_cast<unsigned>(-1));
  EXPECT_EQ(list.GetCapacity(), 128u);
  list.Clear(3);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetItem(2), &v[2]);
  EXPECT_EQ(list.GetCapacity(), 12u);
  list.Clear(0);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 4u);
}

// ---------------------------------------------------------------------------
// TmyTypeList

namespace {

struct Counted {
  static inline int alive = 0;
  explicit Counted(int v) : value(v) { ++alive; }
  ~Counted() { --alive; }
  int value;
};

}  // namespace

TEST(TypeList, OwnsItsItemsUntilExtracted) {
  Counted::alive = 0;
  Counted* kept = nullptr;
  {
    TmyTypeList<Counted> list;
    for (int i = 0; i < 4; ++i) list.Insert(new Counted(i), static_cast<unsigned>(-1));
    EXPECT_EQ(Counted::alive, 4);
    EXPECT_EQ(list.Get(2)->value, 2);
    EXPECT_EQ(list.Get(4), nullptr);
    kept = list.Extract(1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->value, 1);
    EXPECT_EQ(list.Extract(9), nullptr);
    EXPECT_EQ(list.GetCount(), 3);
    list.Delete(7);  // past the end: nothing
    EXPECT_EQ(Counted::alive, 4);
    list.Delete(0);
    EXPECT_EQ(Counted::alive, 3);
    EXPECT_EQ(list.Remove(0), nullptr);  // Remove destroys in an owning list
    EXPECT_EQ(Counted::alive, 2);
  }
  EXPECT_EQ(Counted::alive, 1);  // the list destroyed what it still held
  delete kept;
}

TEST(TypeList, ClearDestroysEveryItem) {
  Counted::alive = 0;
  TmyTypeList<Counted> list;
  for (int i = 0; i < 5; ++i) list.Insert(new Counted(i), static_cast<unsigned>(-1));
  list.Clear(2);
  EXPECT_EQ(Counted::alive, 2);
  list.Clear(0);
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(DwordList, StoresValuesAndAnswersMinusOnePastTheEnd) {
  TmyDwordList list;
  EXPECT_EQ(list.Insert(7, static_cast<unsigned>(-1)), 0);
  EXPECT_EQ(list.Insert(0xDEADBEEF, static_cast<unsigned>(-1)), 1);
  EXPECT_EQ(list.Insert(3, 0), 0);
  EXPECT_EQ(list.GetValue(0), 3u);
  EXPECT_EQ(list.GetValue(2), 0xDEADBEEFu);
  EXPECT_EQ(list.GetValue(3), 0xFFFFFFFFu);
  list.SetValue(1, 8);
  list.SetValue(3, 9);  // past the end: nothing
  EXPECT_EQ(list.GetValue(1), 8u);
  EXPECT_EQ(list.GetCount(), 3);
}

// ---------------------------------------------------------------------------
// TmySet

struct SetCase {
  const char* name;
  unsigned low, high;
  std::vector<unsigned> set;    // bits set in turn
  std::vector<unsigned> clear;  // then cleared
  int firstSet, firstClear;
};

class SetSearch : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetSearch, FindsTheLowestSetAndClearIndexes) {
  const auto& c = GetParam();
  TmySet s(c.low, c.high);
  for (unsigned i : c.set) s.SetBit(i);
  for (unsigned i : c.clear) s.ClearBit(i);
  EXPECT_EQ(s.FindFirstSet(), c.firstSet);
  EXPECT_EQ(s.FindFirstClear(), c.firstClear);
  EXPECT_EQ(s.IsEmpty(), c.firstSet < 0);
}

std::vector<unsigned> Range(unsigned from, unsigned to) {
  std::vector<unsigned> v;
  for (unsigned i = from; i <= to; ++i) v.push_back(i);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetSearch,
    ::testing::Values(SetCase{"FreshSetStartsClearAtLow", 5, 10, {}, {}, -1, 5},
                      SetCase{"FullRangeHasNoClearIndex", 5, 10, Range(5, 10), {}, 5, -1},
                      SetCase{"IndexPastHighIsIgnored", 5, 10, {11, 4}, {}, -1, 5},
                      SetCase{"SingleIndexSet", 0, 0, {0}, {}, 0, -1},
                      SetCase{"ExactlyOneWord", 0, 31, Range(0, 30), {}, 0, 31},
                      SetCase{"SecondWord", 100, 200, Range(100, 140), {}, 100, 141},
                      SetCase{"LastWordTailNotReported", 0, 40, Range(0, 40), {}, 0, -1},
                      SetCase{"ClearedHoleFound", 0, 99, Range(0, 99), {77, 90}, 0, 77},
                      SetCase{"HighBitOnly", 3, 1000, {1000}, {}, 1000, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Set, SmallSetsKeepTheirBitsInTheObject) {
  TmySet zero(0u);
  EXPECT_EQ(zero.GetLow(), 0u);
  EXPECT_EQ(zero.GetHigh(), 0u);
  EXPECT_TRUE(zero.IsInline());
  TmySet word(0, 31);
  EXPECT_TRUE(word.IsInline());
  TmySet two(0, 32);
  EXPECT_FALSE(two.IsInline());
  EXPECT_EQ(two.GetWordCount(), 2u);
  TmySet raised(10, 3);  // high below low is raised to it
  EXPECT_EQ(raised.GetHigh(), 10u);
}

TEST(Set, TestBitAnswersZeroOutsideTheRange) {
  TmySet s(5, 10);
  s.SetBit(7);
  EXPECT_NE(s.TestBit(7), 0);
  EXPECT_EQ(s.TestBit(6), 0);
  EXPECT_EQ(s.TestBit(4), 0);
  EXPECT_EQ(s.TestBit(11), 0);
  s.ClearAll();
  EXPECT_TRUE(s.IsEmpty());
}

TEST(Set, CopyAndComparison) {
  TmySet a(0, 100);
  a.SetBit(3);
  a.SetBit(99);
  TmySet copy(a, true);
  TmySet blank(a, false);
  EXPECT_TRUE(copy == a);
  EXPECT_FALSE(blank == a);
  EXPECT_TRUE(blank.IsEmpty());
  EXPECT_EQ(blank.GetHigh(), 100u);
  TmySet other(1, 101);
  EXPECT_TRUE(other != a);
}

TEST(Set, AssignmentTakesBoundsAndBits) {
  TmySet big(0, 500);
  big.SetBit(321);
  TmySet small(2, 4);
  small = big;
  EXPECT_EQ(small.GetHigh(), 500u);
  EXPECT_EQ(small.FindFirstSet(), 321);
  EXPECT_TRUE(small == big);
  TmySet tiny(7, 9);
  tiny.SetBit(8);
  big = tiny;  // from a heap array back to bits in the object
  EXPECT_TRUE(big.IsInline());
  EXPECT_EQ(big.FindFirstSet(), 8);
}

TEST(Set, SelfAssignmentKeepsTheBits) {
  for (unsigned high : {20u, 5000u}) {  // bits in the object and on the heap
    TmySet s(0, high);
    s.SetBit(high);
    s.SetBit(3);
    TmySet& alias = s;
    s = alias;
    EXPECT_EQ(s.GetHigh(), high);
    EXPECT_NE(s.TestBit(high), 0);
    EXPECT_NE(s.TestBit(3), 0);
    EXPECT_EQ(s.FindFirstSet(), 3);
  }
}

TEST(Set, RefusesSpansAboveOneMebibit) {
  EXPECT_THROW(TmySet(0, 1048577), int);
  TmySet ok(0, 1048576);
  ok.SetBit(1048576);
  EXPECT_EQ(ok.FindFirstSet(), 1048576);
}

// ---------------------------------------------------------------------------
// QuickSort and FillDwords

namespace {

struct SortContext {
  std::vector<int> values;
  int compares = 0;
  int swaps = 0;
};

int Less(void* ctx, int i, int j) {
  auto* c = static_cast<SortContext*>(ctx);
  ++c->compares;
  return c->values[i] < c->values[j];
}
void SwapValues(void* ctx, int i, int j) {
  auto* c = static_cast<SortContext*>(ctx);
  ++c->swaps;
  std::swap(c->values[i], c->values[j]);
}

struct SortCase {
  const char* name;
  std::vector<int> input;
  int descending;
  std::vector<int> expected;
};

class QuickSortCases : public ::testing::TestWithParam<SortCase> {};

}  // namespace

TEST_P(QuickSortCases, SortsThroughTheCallbacks) {
  SortContext c{GetParam().input};
  QuickSort(&c, Less, SwapValues, static_cast<int>(c.values.size()) - 1, 0, GetParam().descending);
  EXPECT_EQ(c.values, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickSortCases,
    ::testing::Values(SortCase{"Ascending", {3, 1, 2}, 0, {1, 2, 3}}, SortCase{"Descending", {3, 1, 2}, 1, {3, 2, 1}},
                      SortCase{"Duplicates", {5, 1, 5, 1, 5, 2}, 0, {1, 1, 2, 5, 5, 5}},
                      SortCase{"AlreadySorted", {1, 2, 3, 4, 5, 6, 7}, 0, {1, 2, 3, 4, 5, 6, 7}},
                      SortCase{"ReverseDescending", {1, 2, 3, 4, 5, 6, 7, 8}, 1, {8, 7, 6, 5, 4, 3, 2, 1}},
                      SortCase{"AllEqual", {4, 4, 4, 4}, 0, {4, 4, 4, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuickSort, ZeroOrOneElementCallsNoCallback) {
  SortContext one{{42}};
  QuickSort(&one, Less, SwapValues, 0, 0, 0);
  SortContext none{{}};
  QuickSort(&none, Less, SwapValues, -1, 0, 0);
  EXPECT_EQ(one.compares + one.swaps + none.compares + none.swaps, 0);
}

TEST(QuickSort, SortsALargeShuffledRangeAndAPartOfIt) {
  SortContext c;
  for (int i = 0; i < 5000; ++i) c.values.push_back((i * 7919) % 5000);
  QuickSort(&c, Less, SwapValues, 4999, 0, 0);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(c.values[i], i);
  SortContext part{{9, 8, 7, 6, 5}};
  QuickSort(&part, Less, SwapValues, 3, 1, 0);  // first 1 to last 3 only
  EXPECT_EQ(part.values, (std::vector<int>{9, 6, 7, 8, 5}));
}

TEST(FillDwords, StoresTheValueCountTimes) {
  uint32_t words[5] = {1, 1, 1, 1, 1};
  EXPECT_EQ(FillDwords(words, 0xA5A5A5A5, 4), 0xA5A5A5A5u);
  EXPECT_EQ(words[3], 0xA5A5A5A5u);
  EXPECT_EQ(words[4], 1u);
}

TEST(TypeIds, ContainersRegisterTheirClasses) {
  ScopedTypeRegistry registry;
  TmyBuffer buffer;
  TmyList list;
  TmySet set(0, 3);
  TmyCircularBuffer ring(16);
  TmyBufferVirtual virt(0, 4096);
  const char* name = nullptr;
  EXPECT_EQ(GetTypeId(&buffer, &name), 71);
  EXPECT_STREQ(name, "Buffer");
  EXPECT_EQ(list.GetTypeId(), 74);
  EXPECT_EQ(set.GetTypeId(), 69);
  EXPECT_EQ(ring.GetTypeId(), 73);
  EXPECT_EQ(virt.GetTypeId(), 72);
}
