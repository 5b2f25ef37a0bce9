// Seeded mutations of a memory file and of a CSV export: bit flips, cut and
// inserted bytes, counts of 0, 1, 2^31 and 2^32 - 1, nesting past the
// limit. Every input ends, and the database is then either the previous
// one (a refused file) or exactly what the file's own bytes hold.
#include <gtest/gtest.h>

#include <random>

#include "memorytesting.h"
#include "mystringlist.h"

using namespace memtest;

namespace {

// An independent reading of a version 0x00010002 file: the image that the
// database saves after loading it (the tree as far as it is whole), or
// nothing when the file is refused.
struct Expected {
  bool refused = false;
  bool older = false;  // an older layout: read, but not compared here
  std::vector<uint8_t> image;
};

bool ReferenceFolder(const std::vector<uint8_t>& in, size_t* at, int depth, std::vector<uint8_t>* out, bool* tooDeep) {
  auto take = [&](size_t n, const uint8_t** p) {
    if (in.size() - *at < n) return false;
    *p = in.data() + *at;
    *at += n;
    return true;
  };
  const uint8_t* head;
  if (!take(12, &head)) {
    out->insert(out->end(), 12, 0);  // an empty block where the cut fell
    return false;
  }
  uint32_t id, items, folders;
  std::memcpy(&id, head, 4);
  std::memcpy(&items, head + 4, 4);
  std::memcpy(&folders, head + 8, 4);
  // Counts are patched in at the end with what was taken.
  const size_t headerAt = out->size();
  out->insert(out->end(), head, head + 12);
  uint32_t gotItems = 0, gotFolders = 0;
  bool whole = true;
  for (uint32_t n = 0; n < items && whole; ++n) {
    const uint8_t* record;
    if (!take(272, &record)) whole = false;
    else {
      out->insert(out->end(), record, record + 272);
      ++gotItems;
    }
  }
  for (uint32_t n = 0; n < folders && whole; ++n) {
    const uint8_t* name;
    if (!take(64, &name)) {
      whole = false;
      break;
    }
    if (depth >= kMemoryMaxDepth) {
      *tooDeep = true;
      return false;
    }
    // The name as the database keeps it: through the ANSI code page, up to
    // its first 0 unit, the rest of the field zero.
    uint16_t units[32], clean[32];
    std::memcpy(units, name, 64);
    SetMemoryText(clean, 32, MemoryText(units, 32));
    std::vector<uint8_t> sub;
    bool subWhole = ReferenceFolder(in, at, depth + 1, &sub, tooDeep);
    if (*tooDeep) return false;
    if (!subWhole) {
      whole = false;
      break;
    }
    const auto* cleanBytes = reinterpret_cast<const uint8_t*>(clean);
    out->insert(out->end(), cleanBytes, cleanBytes + 64);
    out->insert(out->end(), sub.begin(), sub.end());
    ++gotFolders;
  }
  std::memcpy(out->data() + headerAt + 4, &gotItems, 4);
  std::memcpy(out->data() + headerAt + 8, &gotFolders, 4);
  return whole;
}

Expected Reference(const std::vector<uint8_t>& file) {
  Expected e;
  uint32_t h[5];
  if (file.size() < 20) return e.refused = true, e;
  std::memcpy(h, file.data(), 20);
  if (h[0] != kMemoryFileMagic || h[1] > kMemoryFileVersion) return e.refused = true, e;
  if (h[1] != kMemoryFileVersion) return e.older = true, e;
  e.image.assign(file.begin(), file.begin() + 20);
  e.image[16] = e.image[17] = e.image[18] = e.image[19] = 0;
  std::memcpy(e.image.data() + 4, &kMemoryFileVersion, 4);
  size_t at = 20;
  bool tooDeep = false;
  std::vector<uint8_t> root;
  ReferenceFolder(file, &at, 0, &root, &tooDeep);
  if (tooDeep) return e.refused = true, e;
  e.image.insert(e.image.end(), root.begin(), root.end());
  return e;
}

std::vector<uint8_t> Seed() {
  Bytes b;
  b.header(0x00010002, 9, 30).folder(0, 2, 2);
  b.item(Record("R1", 1000000)).item(Record("R2", 2000000, VK_F3));
  b.name("A").folder(1, 1, 1).item(Record("A1", 3000000));
  b.name("AB").folder(2, 2, 0).item(Record("B1", 4000000)).item(Record("B2", 5000000));
  b.name("C").folder(3, 0, 0);
  return b.data;
}

// Offsets of the count words in the seed: root items, root folders, A's
// items, A's folders, AB's items.
constexpr size_t kCounts[] = {24, 28, 20 + 12 + 544 + 64 + 4, 20 + 12 + 544 + 64 + 8, 20 + 12 + 544 + 64 + 12 + 272 + 64 + 4};

TEST(MemoryFileMutations, EveryMutantIsRefusedOrReadForExactlyWhatItHolds) {
  const std::string folder = ScratchFolder("mutation");
  const std::string file = folder + "m.k4m";
  const std::vector<uint8_t> seed = Seed();
  std::mt19937 random(20261228);
  std::vector<std::vector<uint8_t>> inputs;
  for (size_t at : kCounts)
    for (uint32_t count : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
      std::vector<uint8_t> m = seed;
      std::memcpy(m.data() + at, &count, 4);
      inputs.push_back(m);
    }
  for (int n = 0; n < 400; ++n) {
    std::vector<uint8_t> m = seed;
    switch (n % 3) {
      case 0:
        for (int flips = 1 + static_cast<int>(random() % 4); flips; --flips)
          m[random() % m.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
      case 1: m.resize(random() % m.size()); break;
      case 2: {
        std::vector<uint8_t> extra(1 + random() % 300);
        for (uint8_t& byte : extra) byte = static_cast<uint8_t>(random());
        m.insert(m.begin() + static_cast<long>(random() % m.size()), extra.begin(), extra.end());
        break;
      }
    }
    // Keep the header readable in most mutants, so the tree is what varies.
    if (n % 5 && m.size() >= 8) {
      std::memcpy(m.data(), &kMemoryFileMagic, 4);
      std::memcpy(m.data() + 4, &kMemoryFileVersion, 4);
    }
    inputs.push_back(m);
  }
  // Nested far past the limit, and exactly at it.
  for (int levels : {kMemoryMaxDepth, kMemoryMaxDepth + 1, 5000}) {
    Bytes deep;
    deep.header(0x00010002, 1, 0).folder(0, 0, 1);
    for (int depth = 1; depth <= levels; ++depth) deep.name("d").folder(static_cast<uint32_t>(depth), 0, depth < levels);
    inputs.push_back(deep.data);
  }

  TMemory memory;
  TMemoryItemData keep = Record("previous", 42);
  int refused = 0, read = 0;
  for (size_t n = 0; n < inputs.size(); ++n) {
    memory.Clear();
    memory.AddItem(nullptr, &keep, false);
    const std::vector<uint8_t> before = Image(&memory, folder);
    WriteAll(file, inputs[n]);
    memory.Load(file.c_str());
    const Expected e = Reference(inputs[n]);
    const std::vector<uint8_t> after = Image(&memory, folder);
    if (e.refused) {
      ++refused;
      ASSERT_EQ(after, before) << "input " << n;
    } else if (!e.older) {
      ++read;
      ASSERT_EQ(after, e.image) << "input " << n;
    }
  }
  EXPECT_GE(refused, 3);
  EXPECT_GT(read, 100);
}

TEST(MemoryCsvMutations, EveryLineBecomesOneMemoryAndNothingElseChanges) {
  const std::string folder = ScratchFolder("csvmutation");
  const std::string file = folder + "m.csv";
  TMemory source;
  TMemoryFolder* g = source.CreateFolder(source.CreateFolder(nullptr, "A", false), "B", false);
  for (int i = 0; i < 6; ++i) {
    TMemoryItemData d = Record(("c\"" + std::to_string(i)).c_str(), 1000000u + 12345u * i);
    d.flags = 0x1B;
    d.squelchFlags = 0x0F;
    d.levelSquelch = static_cast<int16_t>(-10 * i);
    d.audioFilterOn = 1;
    d.deEmphasis = -i;
    source.AddItem(i % 2 ? g : nullptr, &d, false);
  }
  ASSERT_TRUE(ExportMemoryCSVFile(&source, file.c_str()));
  const std::vector<uint8_t> seed = ReadAll(file);
  std::mt19937 random(4711);
  const char alphabet[] = "\",\r\n/Memory019.-e+ \x01\xE9";
  for (int n = 0; n < 300; ++n) {
    std::vector<uint8_t> m = seed;
    for (int edits = 1 + static_cast<int>(random() % 6); edits; --edits) {
      size_t at = random() % m.size();
      switch (random() % 4) {
        case 0: m[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        case 1: m.erase(m.begin() + static_cast<long>(at)); break;
        case 2: m.insert(m.begin() + static_cast<long>(at), static_cast<uint8_t>(alphabet[random() % (sizeof alphabet - 1)])); break;
        case 3: m.insert(m.begin() + static_cast<long>(at), 40, '9'); break;
      }
      if (m.empty()) m.push_back('x');
    }
    // A path deeper than the groups may nest.
    if (n == 0) {
      std::string path = "\r\n";
      for (int d = 0; d < kMemoryMaxDepth + 20; ++d) path += "/d";
      m.insert(m.end(), path.begin(), path.end());
    }
    WriteAll(file, m);
    TmyStringList lines(1024, 0x40000);
    ASSERT_TRUE(lines.LoadFromFile(file.c_str()));
    TmyString first = *lines.GetString(0);
    first.Trim();
    const int expected = lines.GetCount() - (first.GetLength() >= 6 && first.SubString(0, 6).ToLower() == "folder");

    TMemory memory;
    TMemoryItemData keep = Record("previous", 42);
    memory.AddItem(nullptr, &keep, false);
    ASSERT_EQ(ImportMemoryCSVFile(&memory, file.c_str()), expected) << n;
    TmyList items;
    memory.GetRoot()->CollectItems(&items, true, true);
    ASSERT_EQ(items.GetCount(), expected + 1) << n;
    EXPECT_EQ(memory.GetRoot()->GetItem(0)->GetCallsign(), "previous");
    for (int i = 0; i < items.GetCount(); ++i) {
      const TMemoryItem* item = static_cast<TMemoryItem*>(items.GetItem(static_cast<unsigned>(i)));
      ASSERT_LE(item->GetFolder()->GetDepth(), kMemoryMaxDepth);
      ASSERT_EQ(item->Data.flags & ~0x1Bu, 0u) << n;
      ASSERT_EQ(item->Data.squelchFlags & ~0x0Fu, 0u) << n;
      ASSERT_LE(item->Data.audioFilterOn, 1u) << n;
    }
    // The database still saves and reads back whole.
    const std::string k4m = folder + "m.k4m";
    ASSERT_TRUE(memory.Save(k4m.c_str()));
    TMemory back;
    ASSERT_TRUE(back.Load(k4m.c_str())) << n;
  }
}

}  // namespace
